#!/usr/bin/python3
"""SOAP test peer of the client library's integration tests (python3-spyne, document/literal).

    /usr/bin/python3 soap_peer.py --port N [--soap 1.1|1.2] [--user NAME]

The password for the WS-Security check comes from the environment variable
QUENDARIX_PEER_PASSWORD, so that it never shows in a process list.
The shared runner lives in proxy/demo/spyne_server.py; PYTHONPATH points there.
"""

import base64
import binascii
import datetime
import hashlib
import hmac
import os
import threading
import time

from spyne import Array, ByteArray, Fault, Integer, Service, Unicode, rpc

import spyne_server

TNS = "urn:quendarix:peer"

WSSE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"
WSU = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"
TOKEN_PROFILE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
PASSWORD_TEXT = TOKEN_PROFILE + "#PasswordText"
PASSWORD_DIGEST = TOKEN_PROFILE + "#PasswordDigest"
BASE64_BINARY = ("http://docs.oasis-open.org/wss/2004/01/"
                 "oasis-200401-wss-soap-message-security-1.0#Base64Binary")

# How far wsu:Created may lie from the server's clock, as servers commonly allow.
CREATED_TOLERANCE = datetime.timedelta(minutes=5)
MAX_SLEEP_SECONDS = 600


class _Credentials:
    """The one user this peer knows, and the nonces it has seen (a replay is refused)."""

    def __init__(self, user, password):
        self.user = user
        self.password = password
        self._nonces = set()
        self._lock = threading.Lock()

    def first_use(self, nonce):
        with self._lock:
            if nonce in self._nonces:
                return False
            self._nonces.add(nonce)
            return True


CREDENTIALS = _Credentials(os.environ.get("QUENDARIX_PEER_USER", ""),
                           os.environ.get("QUENDARIX_PEER_PASSWORD", ""))


def _refuse(why):
    # The standard WS-Security failure; the reason names what was wrong, never the password.
    raise Fault("Client.FailedAuthentication",
                "The security token could not be authenticated or authorized",
                detail={"Reason": why})


def _child(parent, ns, name):
    return parent.find("{%s}%s" % (ns, name)) if parent is not None else None


def _check_username_token(header_elements):
    security = next((e for e in header_elements or [] if e.tag == "{%s}Security" % WSSE), None)
    if security is None:
        _refuse("no wsse:Security header")
    token = _child(security, WSSE, "UsernameToken")
    if token is None:
        _refuse("no wsse:UsernameToken")
    username = _child(token, WSSE, "Username")
    password = _child(token, WSSE, "Password")
    if username is None or password is None:
        _refuse("wsse:Username or wsse:Password missing")
    user = (username.text or "").strip()
    kind = password.get("Type", PASSWORD_TEXT)
    given = (password.text or "").strip()
    if kind == PASSWORD_TEXT:
        expected = CREDENTIALS.password
    elif kind == PASSWORD_DIGEST:
        nonce_element = _child(token, WSSE, "Nonce")
        created_element = _child(token, WSU, "Created")
        if nonce_element is None or created_element is None:
            _refuse("PasswordDigest needs wsse:Nonce and wsu:Created")
        if nonce_element.get("EncodingType", BASE64_BINARY) != BASE64_BINARY:
            _refuse("unknown nonce EncodingType")
        try:
            nonce = base64.b64decode((nonce_element.text or "").strip(), validate=True)
        except binascii.Error:
            _refuse("nonce is not base64")
        created = (created_element.text or "").strip()
        try:
            when = datetime.datetime.fromisoformat(created.replace("Z", "+00:00"))
        except ValueError:
            _refuse("wsu:Created is not a date and time")
        if when.tzinfo is None:
            _refuse("wsu:Created has no time zone")
        now = datetime.datetime.now(datetime.timezone.utc)
        if abs(now - when) > CREATED_TOLERANCE:
            _refuse("wsu:Created is not current")
        if not CREDENTIALS.first_use(nonce):
            _refuse("nonce already used")
        expected = base64.b64encode(hashlib.sha1(
            nonce + created.encode("utf-8") + CREDENTIALS.password.encode("utf-8")).digest()
        ).decode("ascii")
    else:
        _refuse("unknown password Type")
    if not (hmac.compare_digest(user.encode("utf-8"), CREDENTIALS.user.encode("utf-8"))
            and hmac.compare_digest(given.encode("utf-8"), expected.encode("utf-8"))):
        _refuse("wrong user name or password")
    return user, kind.rsplit("#", 1)[1]


class PeerService(Service):
    @rpc(Unicode, _returns=Unicode)
    def Echo(ctx, text):  # noqa: N802,N805 (operation names are the service's API)
        """Returns the text it got."""
        return text

    @rpc(_returns=(Unicode, Unicode, Array(Unicode)),
         _out_variable_names=("contentType", "soapAction", "headers"))
    def Inspect(ctx):  # noqa: N802,N805
        """What arrived besides the body: the HTTP content type and SOAPAction, and the SOAP
        header elements in order, each as {namespace}name."""
        environ = ctx.transport.req_env
        headers = ["%s" % e.tag for e in ctx.in_header_doc or [] if isinstance(e.tag, str)]
        return environ.get("CONTENT_TYPE", ""), environ.get("HTTP_SOAPACTION", ""), headers

    @rpc(Unicode(min_occurs=1, nillable=False), Unicode, Unicode(min_occurs=1, nillable=False),
         Unicode, _returns=Unicode)
    def RaiseFault(ctx, code, subcode, reason, detail):  # noqa: N802,N805
        """Answers with a fault: code "Client" or "Server" (Sender/Receiver in SOAP 1.2), an
        optional subcode, the reason (faultstring) and an optional detail text."""
        if code not in ("Client", "Server"):
            raise Fault("Client.BadCode", "code must be Client or Server")
        faultcode = code + ("." + subcode if subcode else "")
        raise Fault(faultcode, reason, detail={"Message": detail} if detail else None)

    @rpc(Integer(min_occurs=1, nillable=False), _returns=Integer)
    def Sleep(ctx, seconds):  # noqa: N802,N805
        """Answers after the given number of seconds (at most 600)."""
        seconds = max(0, min(int(seconds), MAX_SLEEP_SECONDS))
        time.sleep(seconds)
        return seconds

    @rpc(_returns=(Unicode, Unicode), _out_variable_names=("user", "passwordType"))
    def CheckUser(ctx):  # noqa: N802,N805
        """Checks the WS-Security UsernameToken of the SOAP header against the peer's user:
        PasswordText, or PasswordDigest with a fresh nonce and a current wsu:Created."""
        return _check_username_token(ctx.in_header_doc)

    @rpc(ByteArray, _returns=(Integer, Unicode),
         _out_variable_names=("length", "sha256"))
    def UploadAttachment(ctx, data):  # noqa: N802,N805
        """Takes binary data (MTOM/XOP or inline base64) and answers its length and SHA-256."""
        digest = hashlib.sha256()
        length = 0
        for chunk in data or []:
            digest.update(chunk)
            length += len(chunk)
        return length, digest.hexdigest()


def main():
    parser = spyne_server.arguments(__doc__.splitlines()[0], 0)
    args = parser.parse_args()
    app = spyne_server.application([PeerService], TNS, "PeerService", args.soap)
    spyne_server.serve(app, args.host, args.port)


if __name__ == "__main__":
    main()

"""Shared runner for the SOAP services built on python3-spyne.

Used by the demo service (proxy/demo/demo_service.py) and by the test peer of the client
library's integration tests (tests/proxy/peers/soap_peer.py). It serves one spyne application
over HTTP on a loopback address, one thread per request, with the WSDL at /?wsdl.

Run it with Debian's /usr/bin/python3: another python3 first on PATH may not see Debian's modules.
"""

import argparse
import io
import logging
import signal
import sys
from socketserver import ThreadingMixIn
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer, make_server

from spyne import Application
from spyne.protocol.soap import mime as _mime
from spyne.protocol.soap import soap11 as _soap11
from spyne.protocol.soap import Soap11, Soap12
from spyne.server.wsgi import WsgiApplication

PROTOCOLS = {"1.1": Soap11, "1.2": Soap12}

# Largest request body accepted; spyne's own default is 2 MiB.
MAX_CONTENT_LENGTH = 2 * 1024 * 1024 * 1024


def _as_bytes(text):
    # The email parser hands the MTOM root part over as text: decoded by its charset, or with
    # the original bytes as surrogate escapes. Either way lxml needs bytes to honour the XML
    # declaration (UTF-8 is the charset MTOM root parts use).
    return text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text


def _patch_mtom_decoding():
    """spyne's MTOM decoding feeds the root part to lxml as a Python str, which fails on an XML
    declaration with an encoding and on any non-ASCII text; give lxml the part's bytes instead."""
    join, collapse = _mime._join_attachment, _soap11.collapse_swa
    if getattr(collapse, "_bytes_patched", False):
        return

    def join_attachment(ns_soap_env, href_id, envelope, payload, prefix=True):
        return join(ns_soap_env, href_id, _as_bytes(envelope), payload, prefix)

    def collapse_swa(ctx, content_type, ns_soap_env):
        result = collapse(ctx, content_type, ns_soap_env)
        if isinstance(result, tuple):
            return tuple(_as_bytes(part) for part in result)
        return result

    collapse_swa._bytes_patched = True
    _mime._join_attachment = join_attachment
    _soap11.collapse_swa = collapse_swa


def _dechunked(app):
    """wsgiref hands a chunked request body over undecoded and spyne then fails; decode it here
    (spyne reads the whole body into memory anyway)."""

    def wrapped(environ, start_response):
        if environ.get("HTTP_TRANSFER_ENCODING", "").lower() == "chunked":
            stream, body = environ["wsgi.input"], io.BytesIO()
            while True:
                size = int(stream.readline(1024).split(b";", 1)[0].strip() or b"0", 16)
                if size == 0:
                    while stream.readline(1024).strip():  # trailer fields
                        pass
                    break
                body.write(stream.read(size))
                stream.readline(16)  # the CRLF after each chunk
            environ["CONTENT_LENGTH"] = str(body.tell())
            body.seek(0)
            environ["wsgi.input"] = body
            del environ["HTTP_TRANSFER_ENCODING"]
        return app(environ, start_response)

    return wrapped


class _ThreadingServer(ThreadingMixIn, WSGIServer):
    # A slow call must not hold up the others, and a stop must not wait for it.
    daemon_threads = True
    allow_reuse_address = True


class _Handler(WSGIRequestHandler):
    # HTTP/1.1 on the request side makes the server answer "Expect: 100-continue", which
    # libcurl sends before large bodies; under HTTP/1.0 the client would wait a second first.
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # noqa: A002 (signature of the base class)
        sys.stderr.write("%s\n" % (format % args))


def arguments(description, default_port):
    """The command line every service shares: address, port and SOAP version."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (default: 127.0.0.1)")
    parser.add_argument("--port", type=int, default=default_port,
                        help="port to listen on (default: %(default)s)")
    parser.add_argument("--soap", choices=sorted(PROTOCOLS), default="1.1",
                        help="SOAP version of the binding (default: 1.1)")
    return parser


def application(services, tns, name, soap_version):
    """A document/literal spyne application of the given SOAP version. Soft validation: a
    malformed call gets a Client fault (spyne's lxml validation breaks on SOAP 1.2 faults)."""
    protocol = PROTOCOLS[soap_version]
    return Application(services, tns=tns, name=name,
                       in_protocol=protocol(validator="soft"), out_protocol=protocol())


def serve(app, host, port):
    """Serves the application until SIGTERM or SIGINT."""
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    # A fault the caller asked for is an answer, not a server error worth a traceback.
    logging.getLogger("spyne.application.client").setLevel(logging.CRITICAL)
    _patch_mtom_decoding()
    server = make_server(host, port,
                         _dechunked(WsgiApplication(app, max_content_length=MAX_CONTENT_LENGTH)),
                         server_class=_ThreadingServer, handler_class=_Handler)

    def stop(_signum, _frame):
        # server_close() releases the port at once; worker threads are daemons.
        server.server_close()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    sys.stderr.write("listening on http://%s:%d/\n" % (host, server.server_port))
    sys.stderr.flush()
    server.serve_forever()

/* A strict WS-Addressing 1.0 server on 127.0.0.1, built from gSOAP (Debian's gsoap and
 * libgsoap-dev, with its WS-Addressing plugin) as a fixture of the client library's tests.
 *
 *   addressing_peer PORT USER PASSWORD
 *
 * Serves SOAP 1.1 and 1.2 at http://127.0.0.1:PORT/ and dispatches on the action. Each request
 * must carry wsa:Action (the operation's), wsa:To (exactly the URL above), a wsa:MessageID that
 * is an urn:uuid not seen before, and no wsa:ReplyTo other than the anonymous one; otherwise it
 * gets the WS-Addressing fault that says what is wrong. A wsse:Security header, when there is
 * one, must hold a UsernameToken of USER with PASSWORD as PasswordText. Answers carry
 * wsa:RelatesTo with the request's MessageID.
 *   Echo(text) -> text, user     the text, and the token's user (empty without one)
 *   Upload(data) -> length       the bytes of data, base64 inline or an MTOM attachment
 * Stops after 2000 connections, or when none came for 600 s. */

#include "soapH.h"
// The namespace table needs the declarations above.
#include "AddressingPeer.nsmap"
#include "wsaapi.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_CONNECTIONS 2000
#define MAX_SEEN 2000

struct peer {
    char to[64];
    const char* user;
    const char* password;
    char* seen[MAX_SEEN];
    int seenCount;
};

/* "urn:uuid:" and 8-4-4-4-12 hex digits. */
static int is_uuid_urn(const char* id) {
    static const char prefix[] = "urn:uuid:";
    size_t i;
    if (strncmp(id, prefix, sizeof prefix - 1) != 0)
        return 0;
    id += sizeof prefix - 1;
    if (strlen(id) != 36)
        return 0;
    for (i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (id[i] != '-')
                return 0;
        } else if (!isxdigit((unsigned char)id[i])) {
            return 0;
        }
    }
    return 1;
}

static int check(struct soap* soap, const char* action) {
    struct peer* peer = (struct peer*)soap->user;
    struct SOAP_ENV__Header* header = soap->header;
    int i;
    if (soap_wsa_check(soap))
        return soap->error;
    if (strcmp(header->wsa5__Action, action) != 0)
        return soap_wsa_error(soap, wsa5__ActionNotSupported, header->wsa5__Action);
    if (!header->wsa5__To)
        return soap_wsa_error(soap, wsa5__MessageAddressingHeaderRequired, "wsa:To");
    if (strcmp(header->wsa5__To, peer->to) != 0)
        return soap_wsa_error(soap, wsa5__InvalidAddressingHeader, "wsa:To");
    if (!header->wsa5__MessageID)
        return soap_wsa_error(soap, wsa5__MessageAddressingHeaderRequired, "wsa:MessageID");
    if (!is_uuid_urn(header->wsa5__MessageID))
        return soap_wsa_error(soap, wsa5__InvalidAddressingHeader, "wsa:MessageID");
    for (i = 0; i < peer->seenCount; ++i) {
        if (strcmp(peer->seen[i], header->wsa5__MessageID) == 0)
            return soap_wsa_error(soap, wsa5__DuplicateMessageID, header->wsa5__MessageID);
    }
    if (peer->seenCount < MAX_SEEN) {
        peer->seen[peer->seenCount] = strdup(header->wsa5__MessageID);
        if (peer->seen[peer->seenCount])
            ++peer->seenCount;
    }
    if (header->wsa5__ReplyTo &&
        (!header->wsa5__ReplyTo->Address ||
         strcmp(header->wsa5__ReplyTo->Address, soap_wsa_anonymousURI) != 0))
        return soap_wsa_error(soap, wsa5__InvalidAddress, "wsa:ReplyTo");
    if (header->wsse__Security) {
        const struct wsse__UsernameToken* token = header->wsse__Security->UsernameToken;
        if (!token || !token->Username || !token->Password || !token->Password->__item ||
            strcmp(token->Username, peer->user) != 0 ||
            strcmp(token->Password->__item, peer->password) != 0)
            return soap_sender_fault(soap, "wsse:FailedAuthentication", NULL);
    }
    return SOAP_OK;
}

/* The reply's addressing headers: a fresh MessageID, RelatesTo the request's. */
static int reply(struct soap* soap, const char* action) {
    return soap_wsa_reply(soap, soap_wsa_rand_uuid(soap), action);
}

int p__Echo(struct soap* soap, char* text, struct p__EchoResponse* response) {
    const struct SOAP_ENV__Header* header;
    if (check(soap, "urn:wsapeer:echo"))
        return soap->error;
    header = soap->header;
    response->text = text;
    response->user = header->wsse__Security && header->wsse__Security->UsernameToken
                         ? header->wsse__Security->UsernameToken->Username
                         : "";
    return reply(soap, "urn:wsapeer:echoResponse");
}

int p__Upload(struct soap* soap, struct xsd__base64Binary data,
              struct p__UploadResponse* response) {
    if (check(soap, "http://example.org/wsapeer/PeerPortType/UploadRequest"))
        return soap->error;
    response->length = data.__size;
    return reply(soap, "http://example.org/wsapeer/PeerPortType/UploadResponse");
}

/* A fault sent to the peer as a message (WS-Addressing's one-way fault): refused. */
int SOAP_ENV__Fault(struct soap* soap, char* faultcode, char* faultstring, char* faultactor,
                    struct SOAP_ENV__Detail* detail, struct SOAP_ENV__Code* code,
                    struct SOAP_ENV__Reason* reason, char* node, char* role,
                    struct SOAP_ENV__Detail* detail12) {
    (void)faultcode, (void)faultstring, (void)faultactor, (void)detail, (void)code, (void)reason;
    (void)node, (void)role, (void)detail12;
    return soap_sender_fault(soap, "A fault is no request", NULL);
}

int main(int argc, char** argv) {
    struct peer peer;
    struct soap* soap;
    int connections;
    int i;
    if (argc != 4) {
        fprintf(stderr, "usage: addressing_peer PORT USER PASSWORD\n");
        return 2;
    }
    memset(&peer, 0, sizeof peer);
    snprintf(peer.to, sizeof peer.to, "http://127.0.0.1:%d/", atoi(argv[1]));
    peer.user = argv[2];
    peer.password = argv[3];
    soap = soap_new1(SOAP_C_UTFSTRING);
    if (!soap)
        return 1;
    soap_register_plugin(soap, soap_wsa);
    soap->user = &peer;
    soap->bind_flags = SO_REUSEADDR;
    soap->accept_timeout = 600;
    soap->recv_timeout = 30;
    soap->send_timeout = 30;
    if (!soap_valid_socket(soap_bind(soap, "127.0.0.1", atoi(argv[1]), 16))) {
        soap_print_fault(soap, stderr);
        soap_free(soap);
        return 1;
    }
    fprintf(stderr, "addressing peer on %s\n", peer.to);
    for (connections = 0; connections < MAX_CONNECTIONS; ++connections) {
        if (!soap_valid_socket(soap_accept(soap)))
            break;
        if (soap_serve(soap) != SOAP_OK && soap->error != SOAP_EOF)
            soap_print_fault(soap, stderr);
        soap_destroy(soap);
        soap_end(soap);
    }
    for (i = 0; i < peer.seenCount; ++i)
        free(peer.seen[i]);
    soap_free(soap);
    return 0;
}

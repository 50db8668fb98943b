// The strict WS-Addressing peer's service, for gSOAP's soapcpp2 (-c -a: C, dispatch on the
// action). WS-Addressing 1.0 headers (import/wsa5.h), MTOM (import/xop.h) and the part of a
// WS-Security header the peer checks: a UsernameToken with its password.

#import "wsa5.h"
#import "xop.h"

//gsoap wsse schema namespace: http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd
//gsoap wsse schema elementForm: qualified
struct wsse__Password {
    char *__item;
    @char *Type;
};
struct wsse__UsernameToken {
    char *Username;
    struct wsse__Password *Password;
};
struct _wsse__Security {
    struct wsse__UsernameToken *UsernameToken;
};
mutable struct SOAP_ENV__Header {
    mustUnderstand struct _wsse__Security *wsse__Security 0;
};

// Binary data, inline as base64 or as an MTOM attachment.
struct xsd__base64Binary {
    unsigned char *__ptr;
    int __size;
    char *id;
    char *type;
    char *options;
};

//gsoap p service name: AddressingPeer
//gsoap p service namespace: http://example.org/wsapeer
//gsoap p service style: document
//gsoap p service encoding: literal
//gsoap p schema elementForm: unqualified

//gsoap p service method-header-part: Echo wsa5__MessageID
//gsoap p service method-header-part: Echo wsa5__RelatesTo
//gsoap p service method-header-part: Echo wsa5__From
//gsoap p service method-header-part: Echo wsa5__ReplyTo
//gsoap p service method-header-part: Echo wsa5__FaultTo
//gsoap p service method-header-part: Echo wsa5__To
//gsoap p service method-header-part: Echo wsa5__Action
//gsoap p service method-action: Echo urn:wsapeer:echo
//gsoap p service method-output-action: Echo urn:wsapeer:echoResponse
struct p__EchoResponse {
    char *text;
    char *user;
};
int p__Echo(char *text, struct p__EchoResponse *response);

//gsoap p service method-header-part: Upload wsa5__MessageID
//gsoap p service method-header-part: Upload wsa5__RelatesTo
//gsoap p service method-header-part: Upload wsa5__From
//gsoap p service method-header-part: Upload wsa5__ReplyTo
//gsoap p service method-header-part: Upload wsa5__FaultTo
//gsoap p service method-header-part: Upload wsa5__To
//gsoap p service method-header-part: Upload wsa5__Action
//gsoap p service method-action: Upload http://example.org/wsapeer/PeerPortType/UploadRequest
//gsoap p service method-output-action: Upload http://example.org/wsapeer/PeerPortType/UploadResponse
struct p__UploadResponse {
    int length;
};
int p__Upload(struct xsd__base64Binary data, struct p__UploadResponse *response);

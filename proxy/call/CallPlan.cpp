#include "call/CallPlan.h"

#include "call/CallErrors.h"
#include "catalogue/ListedNames.h"
#include "common/Files.h"
#include "common/HeaderValue.h"
#include "common/Text.h"
#include "soap/Addressing.h"
#include "transport/ClientCertificate.h"

namespace quendarix {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The transfer's settings: every value checked here, before anything else is decided.
struct Settings {
    explicit Settings(const Parameters& parameters)
        : timeoutSeconds(ParseTimeout(parameters.Value(Param::Timeout))),
          maxAnswerBytes(ParseMaxMessageSize(parameters.Value(Param::MaxMessageSize))),
          tls(ParseSecurityProtocol(parameters.Value(Param::SecurityProtocol))),
          verifyPeer(!ParseSwitch(Param::AllowUnstrustedSslCertificate,
                                  parameters.Value(Param::AllowUnstrustedSslCertificate))),
          security(ParsePasswordSecurity(parameters.Value(Param::PasswordSecurity))),
          useMtom(ParseSwitch(Param::UseMtom, parameters.Value(Param::UseMtom))),
          mtomFiles(ParseSwitch(Param::UseMtomFiles, parameters.Value(Param::UseMtomFiles))),
          thumbprint(Thumbprint(parameters.Value(Param::CertificateThumbprint))) {}

    long timeoutSeconds;
    std::uint64_t maxAnswerBytes;
    TlsVersion tls;
    bool verifyPeer;
    PasswordSecurity security;
    bool useMtom;
    bool mtomFiles;
    std::string thumbprint;

private:
    static std::string Thumbprint(std::string_view text) {
        const std::string_view trimmed = Trim(text);
        return trimmed.empty() ? std::string() : NormalizeThumbprint(trimmed);
    }
};

// The form's URL, else the port's address from the WSDL.
std::string ServiceUrl(const Interface& service, const Parameters& parameters) {
    std::string url(Trim(parameters.Value(Param::Url)));
    if (url.empty())
        url = service.address;
    if (url.empty())
        throw errors::NoAddress(service.name);
    return url;
}

// HTTP authentication, when the password goes in the HTTP headers rather than the SOAP header.
HttpAuth Authentication(PasswordSecurity security, const std::string& user) {
    HttpAuth auth;
    if (!user.empty() &&
        (security == PasswordSecurity::HttpBasic || security == PasswordSecurity::HttpDigest)) {
        auth.scheme = security == PasswordSecurity::HttpBasic ? HttpAuth::Scheme::Basic
                                                              : HttpAuth::Scheme::Digest;
        auth.user = user;
    }
    return auth;
}

UsernameToken Token(PasswordSecurity security, std::string_view user) {
    if (user.empty())
        return UsernameToken::None;
    switch (security) {
    case PasswordSecurity::PlainText:
        return UsernameToken::PasswordText;
    case PasswordSecurity::Hashed:
        return UsernameToken::PasswordDigest;
    case PasswordSecurity::HttpBasic:
    case PasswordSecurity::HttpDigest:
        break;
    }
    return UsernameToken::None;
}

// The ticket from the form's data, else from its file.
std::optional<XmlSource> Ticket(const Parameters& parameters) {
    const std::string& data = parameters.Value(Param::TicketData);
    const std::string& file = parameters.Value(Param::TicketFile);
    if (!data.empty())
        return XmlSource{data, {}, Info(Param::TicketData).field};
    if (!Trim(file).empty())
        return XmlSource{{}, file, Info(Param::TicketFile).field};
    return std::nullopt;
}

// The request from the form's data, else from its file.
XmlSource Request(const Parameters& parameters) {
    const std::string& data = parameters.Value(Param::RequestData);
    const std::string& file = parameters.Value(Param::InputFile);
    if (data.empty() && Trim(file).empty())
        throw errors::NoRequest();
    return data.empty() ? XmlSource{{}, file, Info(Param::InputFile).field}
                        : XmlSource{data, {}, Info(Param::RequestData).field};
}

// Attachments of an MTOM answer go as files beside the output file, named after it, when asked
// and when there is an output file; else inline.
MtomDecoding Attachments(bool asFiles, std::string_view outputPath) {
    MtomDecoding decoding;
    if (asFiles && !outputPath.empty()) {
        const std::filesystem::path output(outputPath);
        decoding.folder = output.has_parent_path() ? output.parent_path() : ".";
        decoding.stem = output.stem().string();
    }
    return decoding;
}

// A value from the WSDL or the form that would go into an HTTP header line is refused when it
// holds a control character: a line break there would end the header and could start another,
// or a second request on the same connection.
void CheckHeaderValues(const Interface& service, const Operation& operation,
                       const HttpRequest& http, bool urlFromWsdl) {
    if (HasControlCharacter(operation.soapAction) ||
        HasControlCharacter(operation.addressing.action))
        throw errors::ActionControlCharacter(service, operation.name);
    if (HasControlCharacter(http.url)) {
        if (urlFromWsdl)
            throw errors::AddressControlCharacter(service);
        throw errors::FieldControlCharacter(Param::Url);
    }
    if (HasControlCharacter(http.proxy))
        throw errors::FieldControlCharacter(Param::Proxy);
    // Digest sends the user name as it is (Basic sends it in base64).
    if (http.auth.scheme == HttpAuth::Scheme::Digest && HasControlCharacter(http.auth.user))
        throw errors::DigestUserControlCharacter();
}

} // namespace

const Operation& FindOperation(const Interface& service, std::string_view name) {
    std::vector<std::string> names;
    names.reserve(service.operations.size());
    for (const Operation& operation : service.operations)
        names.push_back(operation.name);
    const auto matches = MatchListed(ListedMethods(service), names, name, kMethodNameBytes);
    if (matches.size() == 1)
        return service.operations[matches.front()];
    if (name.empty())
        throw errors::NoMethodChosen();
    if (matches.size() > 1)
        throw errors::AmbiguousMethod(name, service.name);
    throw errors::UnknownMethod(name, service.name);
}

CallPlan PlanCall(const Interface* service, const Parameters& parameters) {
    if (service == nullptr)
        throw errors::NoInterfaceChosen();
    CallPlan plan;
    plan.service = service;
    plan.operation = &FindOperation(*service, parameters.Value(Param::Method));
    plan.portVersion = service->version;

    // Every parameter is checked before anything is read, written or sent.
    Settings settings(parameters);
    plan.http.url = ServiceUrl(*service, parameters);
    plan.http.proxy = std::string(Trim(parameters.Value(Param::Proxy)));
    plan.http.auth = Authentication(settings.security, parameters.Value(Param::User));
    CheckHeaderValues(*service, *plan.operation, plan.http,
                      Trim(parameters.Value(Param::Url)).empty());
    plan.http.tls = settings.tls;
    plan.http.verifyPeer = settings.verifyPeer;
    plan.http.timeoutSeconds = settings.timeoutSeconds;
    plan.http.maxAnswerBytes = settings.maxAnswerBytes;
    plan.http.soapAction = plan.operation->soapAction;
    if (plan.operation->addressing.version != AddressingVersion::None) {
        plan.wsaNamespace = plan.operation->addressing.version == AddressingVersion::W3c
                                ? kWsaNamespace
                                : kWsaSubmissionNamespace;
        plan.http.soapAction = plan.operation->addressing.action;
    }
    plan.request = Request(parameters);

    plan.binaryFile = std::string(Trim(parameters.Value(Param::RequestBinaryFile)));
    plan.binaryName =
        std::string(Info(Param::RequestBinaryFile).field) + " " + QuotedPath(plan.binaryFile);
    plan.path = plan.request.text.empty() && plan.binaryFile.empty() ? RequestPath::Streamed
                                                                     : RequestPath::Staged;
    plan.useMtom = settings.useMtom;

    plan.ticket = Ticket(parameters);
    plan.user = parameters.Value(Param::User);
    plan.usernameToken = Token(settings.security, plan.user);

    plan.certificateFile = std::string(Trim(parameters.Value(Param::CertificateFile)));
    plan.thumbprint = std::move(settings.thumbprint);

    plan.outputPath = parameters.Value(Param::OutputFile);
    plan.attachments = Attachments(settings.mtomFiles, plan.outputPath);
    plan.suggestCertificate = !plan.WantsCertificate() && StartsWithNoCase(plan.http.url, "https:");
    return plan;
}

std::string SoapContentType(SoapVersion version, const std::string& action) {
    if (version == SoapVersion::Soap11)
        return "text/xml; charset=utf-8";
    std::string type = "application/soap+xml; charset=utf-8";
    if (!action.empty())
        type += "; action=" + QuotedString(action);
    return type;
}

} // namespace quendarix

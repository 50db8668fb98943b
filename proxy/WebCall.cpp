#include "WebCall.h"

#include "Answer.h"
#include "Envelope.h"
#include "Files.h"
#include "LibraryError.h"
#include "Text.h"
#include "Transport.h"
#include "WsSecurity.h"

#include <optional>
#include <variant>

namespace quendarix {

namespace {

std::string Field(Param param) {
    return "„" + std::string(Info(param).field) + "“";
}

// Features that arrive with the MTOM and client-certificate work. A call that asks for one fails
// plainly rather than going out without it.
void RefuseUnbuiltFeatures(const Parameters& parameters) {
    const auto refuse = [](Param param) {
        throw LibraryError("Funkce " + Field(param) +
                               " zatím není v této verzi knihovny k dispozici; pro toto volání "
                               "ji vypněte nebo pole vyprázdněte.",
                           kTypeNotAvailable);
    };
    for (const Param param : {Param::UseMtom, Param::UseMtomFiles}) {
        if (ParseSwitch(param, parameters.Value(param)))
            refuse(param);
    }
    for (const Param param :
         {Param::RequestBinaryFile, Param::CertificateFile, Param::CertificateThumbprint}) {
        if (!Trim(parameters.Value(param)).empty())
            refuse(param);
    }
}

std::string ContentType(SoapVersion version, const std::string& action) {
    if (version == SoapVersion::Soap11)
        return "text/xml; charset=utf-8";
    std::string type = "application/soap+xml; charset=utf-8";
    if (!action.empty())
        type += "; action=\"" + action + "\"";
    return type;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Where the answer goes: the named output file, replaced atomically, or a nameless temporary.
class AnswerFile {
public:
    explicit AnswerFile(const std::string& path) {
        if (path.empty())
            target_ = AnonymousTempFile();
        else
            target_.emplace<AtomicOutput>(path, Info(Param::OutputFile).field);
    }
    [[nodiscard]] std::FILE* File() const {
        if (const auto* output = std::get_if<AtomicOutput>(&target_))
            return output->File();
        return std::get<UniqueFile>(target_).get();
    }
    void Keep() {
        if (auto* output = std::get_if<AtomicOutput>(&target_))
            output->Commit();
    }

private:
    std::variant<UniqueFile, AtomicOutput> target_;
};

std::string HttpStatusText(const HttpAnswer& answer) {
    std::string text = "HTTP " + std::to_string(answer.status);
    if (!answer.reasonPhrase.empty())
        text += " " + answer.reasonPhrase;
    return text;
}

[[noreturn]] void HttpFailure(const HttpAnswer& answer) {
    std::string message = "Služba odpověděla chybou " + HttpStatusText(answer) + ".";
    if (answer.status == 401) {
        message += " Přihlášení bylo odmítnuto: zkontrolujte pole " + Field(Param::User) + " a " +
                   Field(Param::Pwd) + " a zvolený způsob ověření.";
    } else if (answer.status == 407) {
        message += " Proxy server vyžaduje přihlášení: jméno a heslo lze uvést v poli " +
                   Field(Param::Proxy) + " ve tvaru http://jméno:heslo@server:port.";
    } else if (answer.status == 404) {
        message += " Zkontrolujte adresu v poli " + Field(Param::Url) + ".";
    }
    std::string technical = HttpStatusText(answer);
    if (!answer.contentType.empty())
        technical += "; Content-Type: " + answer.contentType;
    throw LibraryError(message, kTypeHttp, static_cast<std::int32_t>(answer.status), 0, technical);
}

[[noreturn]] void FaultFailure(const HttpAnswer& answer, const SoapFault& fault) {
    std::string message = "Služba vrátila chybu SOAP";
    if (!fault.reason.empty())
        message += ": " + fault.reason;
    else if (!fault.code.empty())
        message += " " + fault.code;
    message += ".";
    throw LibraryError(message, kTypeSoapFault, static_cast<std::int32_t>(answer.status), 0,
                       fault.Technical(), fault.reason);
}

// The header blocks, in their order: the ticket, then the UsernameToken.
std::string HeaderBlocks(const Parameters& parameters, PasswordSecurity security) {
    std::string blocks;
    const std::string& ticketData = parameters.Value(Param::TicketData);
    const std::string& ticketFile = parameters.Value(Param::TicketFile);
    if (!ticketData.empty()) {
        blocks += ReadTicket({ticketData, {}, Info(Param::TicketData).field});
    } else if (!Trim(ticketFile).empty()) {
        blocks += ReadTicket({{}, ticketFile, Info(Param::TicketFile).field});
    }
    const std::string& user = parameters.Value(Param::User);
    if (!user.empty()) {
        const std::string& password = parameters.Value(Param::Pwd);
        if (security == PasswordSecurity::PlainText) {
            blocks += UsernameTokenText(user, password);
        } else if (security == PasswordSecurity::Hashed) {
            blocks += UsernameTokenDigest(user, password, FreshNonce(),
                                          UtcTimestamp(std::chrono::system_clock::now()));
        }
    }
    return blocks;
}

} // namespace

const Operation& FindOperation(const Interface& service, std::string_view name) {
    const Operation* match = nullptr;
    int prefixMatches = 0;
    for (const Operation& operation : service.operations) {
        if (operation.name == name)
            return operation;
        if (!name.empty() && operation.name.starts_with(name)) {
            match = &operation;
            ++prefixMatches;
        }
    }
    if (prefixMatches == 1)
        return *match;
    if (name.empty()) {
        throw LibraryError("Není zvolena webová metoda (pole " + Field(Param::Method) + ").",
                           kTypeInput);
    }
    if (prefixMatches > 1) {
        throw LibraryError("Název metody „" + std::string(name) + "“ není v rozhraní „" +
                               service.name + "“ jednoznačný.",
                           kTypeInput);
    }
    throw LibraryError("Rozhraní „" + service.name + "“ nemá metodu „" + std::string(name) + "“.",
                       kTypeInput);
}

void CallWebMethod(const Interface* service, const Parameters& parameters) {
    if (service == nullptr) {
        throw LibraryError("Není zvoleno webové rozhraní: nejprve vyberte typ webového rozhraní "
                           "(jeho metody).",
                           kTypeInput);
    }
    const Operation& operation = FindOperation(*service, parameters.Value(Param::Method));

    // Every parameter is checked before anything is read, written or sent.
    HttpRequest http;
    http.timeoutSeconds = ParseTimeout(parameters.Value(Param::Timeout));
    http.maxAnswerBytes = ParseMaxMessageSize(parameters.Value(Param::MaxMessageSize));
    http.tls = ParseSecurityProtocol(parameters.Value(Param::SecurityProtocol));
    http.verifyPeer = !ParseSwitch(Param::AllowUnstrustedSslCertificate,
                                   parameters.Value(Param::AllowUnstrustedSslCertificate));
    const PasswordSecurity security =
        ParsePasswordSecurity(parameters.Value(Param::PasswordSecurity));
    RefuseUnbuiltFeatures(parameters);

    http.url = std::string(Trim(parameters.Value(Param::Url)));
    if (http.url.empty())
        http.url = service->address;
    if (http.url.empty()) {
        throw LibraryError("Není známa adresa služby: vyplňte pole " + Field(Param::Url) +
                               " (popis rozhraní „" + service->name + "“ ji neuvádí).",
                           kTypeInput);
    }
    http.proxy = std::string(Trim(parameters.Value(Param::Proxy)));

    const std::string& user = parameters.Value(Param::User);
    if (!user.empty() &&
        (security == PasswordSecurity::HttpBasic || security == PasswordSecurity::HttpDigest)) {
        http.auth.scheme = security == PasswordSecurity::HttpBasic ? HttpAuth::Scheme::Basic
                                                                   : HttpAuth::Scheme::Digest;
        http.auth.user = user;
        http.auth.password = parameters.Value(Param::Pwd);
    }
    const WipeGuard wipeAuth(http.auth.password);

    const std::string& requestData = parameters.Value(Param::RequestData);
    const std::string& inputFile = parameters.Value(Param::InputFile);
    if (requestData.empty() && Trim(inputFile).empty()) {
        throw LibraryError("Není zadán požadavek: vyplňte pole " + Field(Param::InputFile) + ".",
                           kTypeInput);
    }

    // The output folder is checked before the request goes out.
    AnswerFile answerFile(parameters.Value(Param::OutputFile));

    std::string blocks = HeaderBlocks(parameters, security);
    const WipeGuard wipeBlocks(blocks);
    const XmlSource source = requestData.empty()
                                 ? XmlSource{{}, inputFile, Info(Param::InputFile).field}
                                 : XmlSource{requestData, {}, Info(Param::RequestData).field};
    PreparedRequest request = PrepareRequest(source, service->version, !blocks.empty());

    http.contentType = ContentType(request.version, operation.soapAction);
    http.soapActionHeader = request.version == SoapVersion::Soap11;
    http.soapAction = operation.soapAction;
    http.body = request.body.get();
    http.bodySize = request.size;
    http.insertOffset = request.headerOffset;
    http.inserted = blocks;
    http.answer = answerFile.File();

    const HttpAnswer answer = Post(http);

    // A complete answer is kept whatever it says; only then is it judged.
    const bool multipart = StartsWithNoCase(answer.contentType, "multipart/");
    std::optional<AnswerScan> scan;
    if (answer.size > 0 && !multipart)
        scan = ScanAnswer(answerFile.File());
    answerFile.Keep();

    if (scan && scan->kind == AnswerScan::Kind::Fault)
        FaultFailure(answer, scan->fault);
    if (answer.status < 200 || answer.status >= 300)
        HttpFailure(answer);
    if (scan && scan->kind == AnswerScan::Kind::NotSoap) {
        throw LibraryError("Služba odpověděla (" + HttpStatusText(answer) +
                               "), ale odpověď není zpráva SOAP: " + scan->problem + ".",
                           kTypeAnswer, static_cast<std::int32_t>(answer.status), 0,
                           "Content-Type: " + answer.contentType);
    }
}

} // namespace quendarix

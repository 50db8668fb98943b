#include "call/WebCall.h"

#include "common/Files.h"
#include "common/HeaderValue.h"
#include "common/LibraryError.h"
#include "common/Text.h"
#include "common/Untrusted.h"
#include "mime/Mtom.h"
#include "mime/Multipart.h"
#include "mime/UploadBody.h"
#include "soap/Answer.h"
#include "soap/Envelope.h"
#include "soap/RequestStream.h"
#include "soap/WsSecurity.h"
#include "transport/ClientCertificate.h"
#include "transport/Transport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quendarix {

namespace {

// A server's header values (reason phrase, Content-Type) quoted in a message are cut here.
constexpr std::size_t kMaxHeaderText = 256;

std::string Field(Param param) {
    return "„" + std::string(Info(param).field) + "“";
}

std::string ContentType(SoapVersion version, const std::string& action) {
    if (version == SoapVersion::Soap11)
        return "text/xml; charset=utf-8";
    std::string type = "application/soap+xml; charset=utf-8";
    if (!action.empty())
        type += "; action=" + QuotedString(action);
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
        text += " " + Foreign(answer.reasonPhrase, kMaxHeaderText);
    return text;
}

[[noreturn]] void HttpFailure(const HttpAnswer& answer, bool hintCertificate) {
    std::string message = "Služba odpověděla chybou " + HttpStatusText(answer) + ".";
    if (answer.status == 401) {
        message += " Přihlášení bylo odmítnuto: zkontrolujte pole " + Field(Param::User) + " a " +
                   Field(Param::Pwd) + " a zvolený způsob ověření.";
    } else if (answer.status == 407) {
        message += " Proxy server vyžaduje přihlášení: jméno a heslo lze uvést v poli " +
                   Field(Param::Proxy) + " ve tvaru http://jméno:heslo@server:port.";
    } else if (answer.status == 404) {
        message += " Zkontrolujte adresu v poli " + Field(Param::Url) + ".";
    } else if (answer.status == 400 && hintCertificate) {
        // Servers that ask for a client certificate often answer its absence with a plain 400.
        message += " Pokud služba vyžaduje klientský certifikát, zadejte jej v poli " +
                   Field(Param::CertificateFile) + " nebo " + Field(Param::CertificateThumbprint) +
                   ".";
    }
    std::string technical = HttpStatusText(answer);
    if (!answer.contentType.empty())
        technical += "; Content-Type: " + Foreign(answer.contentType, kMaxHeaderText);
    throw LibraryError(message, kTypeHttp, static_cast<std::int32_t>(answer.status), 0, technical);
}

[[noreturn]] void FaultFailure(const HttpAnswer& answer, const SoapFault& fault) {
    std::string message = "Služba vrátila chybu SOAP";
    if (!fault.reason.empty())
        message += ": " + Foreign(fault.reason);
    else if (!fault.code.empty())
        message += " " + Foreign(fault.code);
    message += ".";
    // Each of the server's texts marked, between the library's labels.
    SoapFault marked = fault;
    for (std::string* text : {&marked.code, &marked.actor, &marked.detail})
        *text = Foreign(*text);
    for (std::string& subcode : marked.subcodes)
        subcode = Foreign(subcode);
    throw LibraryError(message, kTypeSoapFault, static_cast<std::int32_t>(answer.status), 0,
                       marked.Technical(), Foreign(fault.reason));
}

// A value from the WSDL or the form that would go into an HTTP header line is refused when it
// holds a control character: a line break there would end the header and could start another,
// or a second request on the same connection.
void CheckHeaderValues(const Interface& service, const Operation& operation,
                       const HttpRequest& http, bool urlFromWsdl) {
    const std::string wsdl =
        "Popis rozhraní „" + service.name + "“ (soubor " + QuotedPath(service.wsdlFile) + ")";
    const std::string control = "řídicí znak (například konec řádku), který nelze poslat v "
                                "hlavičce HTTP";
    if (HasControlCharacter(operation.soapAction)) {
        throw LibraryError(wsdl + " uvádí u metody „" + operation.name +
                               "“ akci SOAP (atribut soapAction) obsahující " + control +
                               ". Opravte soubor WSDL.",
                           kTypeCatalogue);
    }
    if (HasControlCharacter(http.url)) {
        if (urlFromWsdl) {
            throw LibraryError(wsdl + " uvádí adresu služby obsahující " + control +
                                   ". Zadejte adresu v poli " + Field(Param::Url) +
                                   " nebo opravte soubor WSDL.",
                               kTypeCatalogue);
        }
        throw LibraryError("Pole " + Field(Param::Url) + " obsahuje " + control + ".", kTypeInput);
    }
    if (HasControlCharacter(http.proxy))
        throw LibraryError("Pole " + Field(Param::Proxy) + " obsahuje " + control + ".",
                           kTypeInput);
    // Digest sends the user name as it is (Basic sends it in base64).
    if (http.auth.scheme == HttpAuth::Scheme::Digest && HasControlCharacter(http.auth.user)) {
        throw LibraryError("Pole " + Field(Param::User) + " obsahuje " + control +
                               " (ověření HTTP digest posílá jméno tak, jak je).",
                           kTypeInput);
    }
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
            // The token holds the password: appended, then wiped (the blocks are wiped later).
            std::string token = UsernameTokenText(user, password);
            blocks += token;
            Wipe(token);
        } else if (security == PasswordSecurity::Hashed) {
            blocks += UsernameTokenDigest(user, password, FreshNonce(),
                                          UtcTimestamp(std::chrono::system_clock::now()));
        }
    }
    return blocks;
}

// The envelope from its staging file, with the header blocks and the binary data spliced in at
// their places (header blocks first where both fall on one place).
void AddEnvelope(UploadBody& body, const PreparedRequest& request, std::string_view blocks,
                 const std::function<void()>& addBinary) {
    struct Splice {
        std::uint64_t at;
        std::function<void()> add;
    };
    std::vector<Splice> splices;
    if (!blocks.empty())
        splices.push_back({request.headerOffset, [&] { body.AddView(blocks); }});
    if (request.binaryOffset)
        splices.push_back({*request.binaryOffset, addBinary});
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.at < b.at; });
    const int fd = ::fileno(request.body.get());
    const std::string what = "dočasného souboru s požadavkem";
    std::uint64_t from = 0;
    for (const Splice& splice : splices) {
        body.AddFile(fd, from, splice.at - from, what);
        splice.add();
        from = splice.at;
    }
    body.AddFile(fd, from, request.size - from, what);
}

// Decodes an MTOM answer from `raw` into `decoded`; a broken package names what is wrong.
void DecodeAnswer(const HttpAnswer& answer, std::FILE* raw, std::FILE* decoded,
                  const MtomDecoding& decoding, AttachmentFiles& attachments) {
    try {
        DecodeMtomAnswer(::fileno(raw), answer.size, answer.contentType, decoded, decoding,
                         attachments);
    } catch (const LibraryError& error) {
        if (error.type != kTypeAnswer)
            throw;
        throw LibraryError("Služba odpověděla (" + HttpStatusText(answer) +
                               ") zprávou MTOM (multipart/related), kterou nelze rozložit: " +
                               Foreign(error.what()) +
                               ". Soubor s výstupními daty ani přílohy nebyly zapsány.",
                           kTypeAnswer, static_cast<std::int32_t>(answer.status), 0,
                           "Content-Type: " + Foreign(answer.contentType, kMaxHeaderText));
    }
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
    // The time-out covers the whole call: what is done before, during and after the transfer.
    http.deadline = Deadline(http.timeoutSeconds);
    http.maxAnswerBytes = ParseMaxMessageSize(parameters.Value(Param::MaxMessageSize));
    http.tls = ParseSecurityProtocol(parameters.Value(Param::SecurityProtocol));
    http.verifyPeer = !ParseSwitch(Param::AllowUnstrustedSslCertificate,
                                   parameters.Value(Param::AllowUnstrustedSslCertificate));
    const PasswordSecurity security =
        ParsePasswordSecurity(parameters.Value(Param::PasswordSecurity));
    const bool useMtom = ParseSwitch(Param::UseMtom, parameters.Value(Param::UseMtom));
    const bool mtomFiles = ParseSwitch(Param::UseMtomFiles, parameters.Value(Param::UseMtomFiles));
    const std::string binaryPath(Trim(parameters.Value(Param::RequestBinaryFile)));
    const std::string certificatePath(Trim(parameters.Value(Param::CertificateFile)));
    const std::string_view thumbprintText = Trim(parameters.Value(Param::CertificateThumbprint));
    const std::string thumbprint =
        thumbprintText.empty() ? std::string() : NormalizeThumbprint(thumbprintText);

    http.url = std::string(Trim(parameters.Value(Param::Url)));
    const bool urlFromWsdl = http.url.empty();
    if (urlFromWsdl)
        http.url = service->address;
    if (http.url.empty()) {
        throw LibraryError("Není známa adresa služby: vyplňte pole " + Field(Param::Url) +
                               " (popis rozhraní „" + service->name + "“ ji neuvádí).",
                           kTypeInput);
    }
    http.proxy = std::string(Trim(parameters.Value(Param::Proxy)));
    // Both may hold a password ("http://user:secret@host").
    const WipeGuard wipeUrl(http.url);
    const WipeGuard wipeProxy(http.proxy);

    const std::string& user = parameters.Value(Param::User);
    if (!user.empty() &&
        (security == PasswordSecurity::HttpBasic || security == PasswordSecurity::HttpDigest)) {
        http.auth.scheme = security == PasswordSecurity::HttpBasic ? HttpAuth::Scheme::Basic
                                                                   : HttpAuth::Scheme::Digest;
        http.auth.user = user;
        http.auth.password = parameters.Value(Param::Pwd);
    }
    const WipeGuard wipeAuth(http.auth.password);
    CheckHeaderValues(*service, operation, http, urlFromWsdl);

    const std::string& requestData = parameters.Value(Param::RequestData);
    const std::string& inputFile = parameters.Value(Param::InputFile);
    if (requestData.empty() && Trim(inputFile).empty()) {
        throw LibraryError("Není zadán požadavek: vyplňte pole " + Field(Param::InputFile) + ".",
                           kTypeInput);
    }

    // The output folder is checked before the request goes out.
    const std::string& outputPath = parameters.Value(Param::OutputFile);
    AnswerFile answerFile(outputPath);

    // So are the files the form names: the binary data and the client certificate.
    UniqueFile binary;
    std::uint64_t binarySize = 0;
    const std::string binaryName =
        std::string(Info(Param::RequestBinaryFile).field) + " " + QuotedPath(binaryPath);
    if (!binaryPath.empty()) {
        binary = OpenInputFile(binaryPath, Info(Param::RequestBinaryFile).field);
        binarySize = FileSize(binary.get());
    }
    std::unique_ptr<ClientCertificate> certificate;
    if (!certificatePath.empty() || !thumbprint.empty()) {
        certificate = LoadClientCertificate(certificatePath, thumbprint,
                                            parameters.Value(Param::Pwd), CertificateFolder());
    }

    std::string blocks = HeaderBlocks(parameters, security);
    const WipeGuard wipeBlocks(blocks);
    const XmlSource source = requestData.empty()
                                 ? XmlSource{{}, inputFile, Info(Param::InputFile).field}
                                 : XmlSource{requestData, {}, Info(Param::RequestData).field};
    const std::string markerWithoutFile = "Požadavek označuje místo pro binární data (<?" +
                                          std::string(kBinaryMarker) + "?>), ale pole " +
                                          Field(Param::RequestBinaryFile) + " je prázdné.";

    // A request file without binary data goes as it is, checked while it is sent; the others
    // are staged first (the marker's place must be known before the first byte goes out).
    std::optional<StreamedRequest> streamed;
    if (requestData.empty() && !binary)
        streamed = StreamRequestFile(source, service->version, !blocks.empty(), markerWithoutFile);
    PreparedRequest request;
    if (!streamed) {
        request = PrepareRequest(source, service->version, !blocks.empty());
        if (request.binaryOffset && !binary)
            throw LibraryError(markerWithoutFile, kTypeInput);
        if (binary && !request.binaryOffset) {
            throw LibraryError("Je zadán " + binaryName +
                                   ", ale požadavek neoznačuje, kam data patří: do prvku, který "
                                   "je má obsahovat, vložte značku <?" +
                                   std::string(kBinaryMarker) + "?>.",
                               kTypeInput);
        }
    }
    const SoapVersion version = streamed ? streamed->version : request.version;

    // The body: the envelope, or with MTOM the package of the envelope and the binary part.
    UploadBody body;
    std::optional<MtomRequest> mtom;
    if (useMtom) {
        mtom = MakeMtomRequest(version, operation.soapAction);
        body.AddView(mtom->rootHeader);
    }
    if (streamed) {
        AddStreamedRequest(body, *streamed, blocks, QuotedPath(source.file));
    } else {
        AddEnvelope(body, request, blocks, [&] {
            if (mtom)
                body.AddView(mtom->include);
            else
                body.AddBase64File(::fileno(binary.get()), 0, binarySize, binaryName);
        });
    }
    if (mtom) {
        if (binary) {
            body.AddView(mtom->attachmentHeader);
            body.AddFile(::fileno(binary.get()), 0, binarySize, binaryName);
        }
        body.AddView(mtom->closing);
    }

    http.contentType = mtom ? mtom->contentType : ContentType(version, operation.soapAction);
    http.soapActionHeader = version == SoapVersion::Soap11;
    http.soapAction = operation.soapAction;
    http.body = &body;
    http.certificate = certificate.get();
    http.answer = answerFile.File();

    // A request found broken while it was sent says so, whatever became of the transfer.
    http.deadline.Check();
    HttpAnswer answer;
    try {
        answer = Post(http);
    } catch (...) {
        if (streamed)
            streamed->check->Finish();
        throw;
    }
    if (streamed)
        streamed->check->Finish();

    // A complete answer is kept whatever it says; only then is it judged. An MTOM answer is
    // decoded first: its root part is the answer, its attachments go inline or into files.
    const std::string mediaType = ParseMediaType(answer.contentType).type;
    std::optional<AnswerScan> scan;
    if (answer.size > 0 && mediaType == "multipart/related") {
        AnswerFile decoded(outputPath);
        MtomDecoding decoding;
        decoding.deadline = http.deadline;
        if (mtomFiles && !outputPath.empty()) {
            const std::filesystem::path output(outputPath);
            decoding.folder = output.has_parent_path() ? output.parent_path() : ".";
            decoding.stem = output.stem().string();
        }
        AttachmentFiles attachments;
        DecodeAnswer(answer, answerFile.File(), decoded.File(), decoding, attachments);
        scan = ScanAnswer(decoded.File(), http.deadline);
        decoded.Keep();
        attachments.Keep();
    } else {
        if (answer.size > 0 && !mediaType.starts_with("multipart/"))
            scan = ScanAnswer(answerFile.File(), http.deadline);
        answerFile.Keep();
    }

    if (scan && scan->kind == AnswerScan::Kind::Fault)
        FaultFailure(answer, scan->fault);
    if (answer.status < 200 || answer.status >= 300)
        HttpFailure(answer, certificate == nullptr && StartsWithNoCase(http.url, "https:"));
    if (scan && scan->kind == AnswerScan::Kind::NotSoap) {
        throw LibraryError("Služba odpověděla (" + HttpStatusText(answer) +
                               "), ale odpověď není zpráva SOAP: " + Foreign(scan->problem) + ".",
                           kTypeAnswer, static_cast<std::int32_t>(answer.status), 0,
                           "Content-Type: " + Foreign(answer.contentType, kMaxHeaderText));
    }
}

} // namespace quendarix

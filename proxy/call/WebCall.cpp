#include "call/WebCall.h"

#include "call/CallErrors.h"
#include "call/CallPlan.h"
#include "common/Files.h"
#include "common/LibraryError.h"
#include "common/Text.h"
#include "mime/Mtom.h"
#include "mime/Multipart.h"
#include "mime/UploadBody.h"
#include "soap/Addressing.h"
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

// Where the answer goes: the named output file, replaced atomically, or a nameless temporary.
class AnswerFile {
public:
    explicit AnswerFile(std::string_view path) {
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

// The files the form names, opened before the request goes out: the answer's (its folder is
// checked), the binary data and the client certificate.
struct CallFiles {
    CallFiles(const CallPlan& plan, std::string_view password) : answer(plan.outputPath) {
        if (!plan.binaryFile.empty()) {
            binary = OpenInputFile(plan.binaryFile, Info(Param::RequestBinaryFile).field);
            binarySize = FileSize(binary.get());
        }
        if (plan.WantsCertificate()) {
            certificate = LoadClientCertificate(plan.certificateFile, plan.thumbprint, password,
                                                CertificateFolder());
        }
    }

    AnswerFile answer;
    UniqueFile binary;
    std::uint64_t binarySize = 0;
    std::unique_ptr<ClientCertificate> certificate;
};

// The WS-Addressing headers of an operation that uses addressing, those the request's envelope
// lacks; empty for others. `messageId` receives the one sent.
std::string AddressingBlocksOf(const CallPlan& plan, std::string& messageId) {
    if (plan.wsaNamespace.empty())
        return {};
    const EnvelopeLook look = LookAtRequest(plan.request);
    const std::string to = AddressOfUrl(plan.http.url);
    AddressingHeaders headers{plan.wsaNamespace, plan.http.soapAction, to, FreshMessageId()};
    if (!look.present.messageId)
        messageId = headers.messageId;
    return AddressingBlocks(headers, look.kept.value_or(plan.portVersion), look.present);
}

// The header blocks, in their order: the ticket, the addressing headers, then the UsernameToken
// (last, so that no copy of a password is left where the text grew).
std::string HeaderBlocks(const CallPlan& plan, std::string_view password, std::string& messageId) {
    std::string blocks;
    if (plan.ticket)
        blocks += ReadTicket(*plan.ticket);
    blocks += AddressingBlocksOf(plan, messageId);
    if (plan.usernameToken == UsernameToken::PasswordText) {
        // The token holds the password: appended, then wiped (the blocks are wiped later).
        std::string token = UsernameTokenText(plan.user, password);
        blocks += token;
        Wipe(token);
    } else if (plan.usernameToken == UsernameToken::PasswordDigest) {
        blocks += UsernameTokenDigest(plan.user, password, FreshNonce(),
                                      UtcTimestamp(std::chrono::system_clock::now()));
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
    const std::string what(errors::kStagedRequestFile);
    std::uint64_t from = 0;
    for (const Splice& splice : splices) {
        body.AddFile(fd, from, splice.at - from, what);
        splice.add();
        from = splice.at;
    }
    body.AddFile(fd, from, request.size - from, what);
}

// The request on its way out: the request file as it is or the staged envelope, with the header
// blocks and the binary data in their places, framed as MTOM when asked.
class OutgoingRequest {
public:
    OutgoingRequest(const CallPlan& plan, const CallFiles& files, std::string_view blocks) {
        Prepare(plan, files, !blocks.empty());
        if (plan.useMtom) {
            mtom_ = MakeMtomRequest(version_, plan.http.soapAction);
            body_.AddView(mtom_->rootHeader);
        }
        if (streamed_) {
            AddStreamedRequest(body_, *streamed_, blocks, QuotedPath(plan.request.file));
        } else {
            AddEnvelope(body_, staged_, blocks, [&] {
                if (mtom_)
                    body_.AddView(mtom_->include);
                else
                    body_.AddBase64File(::fileno(files.binary.get()), 0, files.binarySize,
                                        plan.binaryName);
            });
        }
        if (mtom_) {
            if (files.binary) {
                body_.AddView(mtom_->attachmentHeader);
                body_.AddFile(::fileno(files.binary.get()), 0, files.binarySize, plan.binaryName);
            }
            body_.AddView(mtom_->closing);
        }
        contentType_ = mtom_ ? mtom_->contentType : SoapContentType(version_, plan.http.soapAction);
    }

    [[nodiscard]] SoapVersion Version() const { return version_; }
    [[nodiscard]] const std::string& ContentType() const { return contentType_; }
    UploadBody& Body() { return body_; }

    // Waits for the check of a request file sent as it is: throws when it proved broken.
    void Finish() {
        if (streamed_)
            streamed_->check->Finish();
    }

private:
    void Prepare(const CallPlan& plan, const CallFiles& files, bool withBlocks) {
        if (plan.path == RequestPath::Streamed) {
            streamed_ = StreamRequestFile(plan.request, plan.portVersion, withBlocks,
                                          errors::MarkerWithoutFile().what());
        }
        if (streamed_) {
            version_ = streamed_->version;
            return;
        }
        staged_ = PrepareRequest(plan.request, plan.portVersion, withBlocks);
        if (staged_.binaryOffset && !files.binary)
            throw errors::MarkerWithoutFile();
        if (files.binary && !staged_.binaryOffset)
            throw errors::BinaryWithoutMarker(plan.binaryName);
        version_ = staged_.version;
    }

    std::optional<StreamedRequest> streamed_;
    PreparedRequest staged_;
    SoapVersion version_ = SoapVersion::Soap11;
    std::optional<MtomRequest> mtom_;
    UploadBody body_;
    std::string contentType_;
};

// Sends the request; a request found broken while it was sent says so, whatever became of the
// transfer.
HttpAnswer Send(const CallPlan& plan, std::string_view password, const Deadline& deadline,
                CallFiles& files, OutgoingRequest& request) {
    HttpRequest http = plan.http;
    // The URL and the proxy may hold a password ("http://user:secret@host").
    const WipeGuard wipeUrl(http.url);
    const WipeGuard wipeProxy(http.proxy);
    if (http.auth.scheme != HttpAuth::Scheme::None)
        http.auth.password = password;
    const WipeGuard wipeAuth(http.auth.password);
    http.deadline = deadline;
    http.contentType = request.ContentType();
    http.soapActionHeader = request.Version() == SoapVersion::Soap11;
    http.body = &request.Body();
    http.certificate = files.certificate.get();
    http.answer = files.answer.File();

    deadline.Check();
    HttpAnswer answer;
    try {
        answer = Post(http);
    } catch (...) {
        request.Finish();
        throw;
    }
    request.Finish();
    return answer;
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
        throw errors::BrokenMtomAnswer(answer, error.what());
    }
}

// A complete answer is kept whatever it says; it is judged afterwards. An MTOM answer is decoded
// first: its root part is the answer, its attachments go inline or into files. Returns what the
// answer is, when it has a body that can be SOAP.
std::optional<AnswerScan> KeepAnswer(const CallPlan& plan, const Deadline& deadline,
                                     AnswerFile& answerFile, const HttpAnswer& answer) {
    const std::string mediaType = ParseMediaType(answer.contentType).type;
    std::optional<AnswerScan> scan;
    if (answer.size > 0 && mediaType == "multipart/related") {
        AnswerFile decoded(plan.outputPath);
        AttachmentFiles attachments;
        MtomDecoding decoding = plan.attachments;
        decoding.deadline = deadline;
        DecodeAnswer(answer, answerFile.File(), decoded.File(), decoding, attachments);
        scan = ScanAnswer(decoded.File(), deadline);
        decoded.Keep();
        attachments.Keep();
    } else {
        if (answer.size > 0 && !mediaType.starts_with("multipart/"))
            scan = ScanAnswer(answerFile.File(), deadline);
        answerFile.Keep();
    }
    return scan;
}

// Throws for a SOAP fault, an HTTP error status, an answer that is not SOAP and an answer that
// says it replies to another message than `messageId` (when one was sent), in that order.
void Judge(const CallPlan& plan, const HttpAnswer& answer, const std::optional<AnswerScan>& scan,
           const std::string& messageId) {
    if (scan && scan->kind == AnswerScan::Kind::Fault)
        throw errors::SoapFaultAnswer(answer, scan->fault);
    if (answer.status < 200 || answer.status >= 300)
        throw errors::HttpStatusFailure(answer, plan.suggestCertificate);
    if (scan && scan->kind == AnswerScan::Kind::NotSoap)
        throw errors::NotSoapAnswer(answer, scan->problem);
    if (scan && !messageId.empty() && !scan->relatesTo.empty() &&
        std::find(scan->relatesTo.begin(), scan->relatesTo.end(), messageId) ==
            scan->relatesTo.end())
        throw errors::AnswerToOtherMessage(answer, scan->relatesTo, messageId);
}

} // namespace

void CallWebMethod(const Interface* service, const Parameters& parameters) {
    CallPlan plan = PlanCall(service, parameters);
    // The plan's URL and proxy may hold a password ("http://user:secret@host").
    const WipeGuard wipeUrl(plan.http.url);
    const WipeGuard wipeProxy(plan.http.proxy);
    // The time-out covers the whole call: what is done before, during and after the transfer.
    const Deadline deadline(plan.http.timeoutSeconds);
    const std::string& password = parameters.Value(Param::Pwd);
    CallFiles files(plan, password);
    std::string messageId;
    std::string blocks = HeaderBlocks(plan, password, messageId);
    const WipeGuard wipeBlocks(blocks);
    OutgoingRequest request(plan, files, blocks);
    const HttpAnswer answer = Send(plan, password, deadline, files, request);
    Judge(plan, answer, KeepAnswer(plan, deadline, files.answer, answer), messageId);
}

} // namespace quendarix

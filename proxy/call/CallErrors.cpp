#include "call/CallErrors.h"

#include "common/ErrorText.h"
#include "common/Files.h"
#include "common/Parameters.h"
#include "common/Untrusted.h"
#include "soap/Envelope.h"

namespace quendarix::errors {

namespace {

std::string Field(Param param) {
    return Quoted(Info(param).field);
}

// True when the server's text already ends a sentence, so the message does not end it twice
// ("… is not present.." ).
bool EndsSentence(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (last == std::string_view::npos)
        return false;
    // A text cut short ends with "…", which is not the end of its sentence.
    const char end = text[last];
    return end == '.' || end == '!' || end == '?';
}

LibraryError Input(const std::string& message) {
    return LibraryError(message, kTypeInput);
}

// A server's header values (reason phrase, Content-Type) quoted in a message are cut here.
constexpr std::size_t kMaxHeaderText = 256;

std::string HttpStatusText(const HttpAnswer& answer) {
    std::string text = "HTTP " + std::to_string(answer.status);
    if (!answer.reasonPhrase.empty())
        text += " " + Foreign(answer.reasonPhrase, kMaxHeaderText);
    return text;
}

// An answer that is not what was asked for: its status and Content-Type go with it.
LibraryError AnswerFailure(const std::string& message, const HttpAnswer& answer) {
    return LibraryError(message, kTypeAnswer, static_cast<std::int32_t>(answer.status), 0,
                        "Content-Type: " + Foreign(answer.contentType, kMaxHeaderText));
}

} // namespace

LibraryError NoInterfaceChosen() {
    return Input("Není zvoleno webové rozhraní: nejprve vyberte typ webového rozhraní (jeho "
                 "metody).");
}

LibraryError NoMethodChosen() {
    return Input("Není zvolena webová metoda (pole " + Field(Param::Method) + ").");
}

LibraryError AmbiguousMethod(std::string_view name, std::string_view service) {
    return Input("Název metody " + Quoted(name) + " není v rozhraní " + Quoted(service) +
                 " jednoznačný.");
}

LibraryError UnknownMethod(std::string_view name, std::string_view service) {
    return Input("Rozhraní " + Quoted(service) + " nemá metodu " + Quoted(name) + ".");
}

LibraryError NoAddress(std::string_view service) {
    return Input("Není známa adresa služby: vyplňte pole " + Field(Param::Url) +
                 " (popis rozhraní " + Quoted(service) + " ji neuvádí).");
}

LibraryError NoRequest() {
    return Input("Není zadán požadavek: vyplňte pole " + Field(Param::InputFile) + ".");
}

LibraryError MarkerWithoutFile() {
    return Input("Požadavek označuje místo pro binární data (<?" + std::string(kBinaryMarker) +
                 "?>), ale pole " + Field(Param::RequestBinaryFile) + " je prázdné.");
}

LibraryError BinaryWithoutMarker(std::string_view binaryName) {
    return Input("Je zadán " + std::string(binaryName) +
                 ", ale požadavek neoznačuje, kam data patří: do prvku, který je má obsahovat, "
                 "vložte značku <?" +
                 std::string(kBinaryMarker) + "?>.");
}

namespace {

std::string WsdlOf(const Interface& service) {
    return "Popis rozhraní „" + service.name + "“ (soubor " + QuotedPath(service.wsdlFile) + ")";
}

constexpr std::string_view kControl =
    "řídicí znak (například konec řádku), který nelze poslat v hlavičce HTTP";

} // namespace

LibraryError ActionControlCharacter(const Interface& service, std::string_view method) {
    return LibraryError(WsdlOf(service) + " uvádí u metody „" + std::string(method) +
                            "“ akci SOAP (atribut soapAction) obsahující " + std::string(kControl) +
                            ". Opravte soubor WSDL.",
                        kTypeCatalogue);
}

LibraryError AddressControlCharacter(const Interface& service) {
    return LibraryError(WsdlOf(service) + " uvádí adresu služby obsahující " +
                            std::string(kControl) + ". Zadejte adresu v poli " + Field(Param::Url) +
                            " nebo opravte soubor WSDL.",
                        kTypeCatalogue);
}

LibraryError FieldControlCharacter(Param param) {
    return Input("Pole " + Field(param) + " obsahuje " + std::string(kControl) + ".");
}

LibraryError DigestUserControlCharacter() {
    return Input("Pole " + Field(Param::User) + " obsahuje " + std::string(kControl) +
                 " (ověření HTTP digest posílá jméno tak, jak je).");
}

LibraryError HttpStatusFailure(const HttpAnswer& answer, bool suggestCertificate) {
    std::string message = "Služba odpověděla chybou " + HttpStatusText(answer) + ".";
    if (answer.status == 401) {
        message += " Přihlášení bylo odmítnuto: zkontrolujte pole " + Field(Param::User) + " a " +
                   Field(Param::Pwd) + " a zvolený způsob ověření.";
    } else if (answer.status == 407) {
        message += " Proxy server vyžaduje přihlášení: jméno a heslo lze uvést v poli " +
                   Field(Param::Proxy) + " ve tvaru http://jméno:heslo@server:port.";
    } else if (answer.status == 404) {
        message += " Zkontrolujte adresu v poli " + Field(Param::Url) + ".";
    } else if (answer.status == 400 && suggestCertificate) {
        // Servers that ask for a client certificate often answer its absence with a plain 400.
        message += " Pokud služba vyžaduje klientský certifikát, zadejte jej v poli " +
                   Field(Param::CertificateFile) + " nebo " + Field(Param::CertificateThumbprint) +
                   ".";
    }
    std::string technical = HttpStatusText(answer);
    if (!answer.contentType.empty())
        technical += "; Content-Type: " + Foreign(answer.contentType, kMaxHeaderText);
    return LibraryError(message, kTypeHttp, static_cast<std::int32_t>(answer.status), 0, technical);
}

LibraryError SoapFaultAnswer(const HttpAnswer& answer, const SoapFault& fault) {
    std::string message = "Služba vrátila chybu SOAP";
    bool ended = false;
    if (!fault.reason.empty()) {
        message += ": " + Foreign(fault.reason);
        ended = EndsSentence(fault.reason);
    } else if (!fault.code.empty()) {
        message += " " + Foreign(fault.code);
    }
    if (!ended)
        message += ".";
    // Each of the server's texts marked, between the library's labels.
    SoapFault marked = fault;
    for (std::string* text : {&marked.code, &marked.actor, &marked.detail})
        *text = Foreign(*text);
    for (std::string& subcode : marked.subcodes)
        subcode = Foreign(subcode);
    return LibraryError(message, kTypeSoapFault, static_cast<std::int32_t>(answer.status), 0,
                        marked.Technical(), Foreign(fault.reason));
}

LibraryError NotSoapAnswer(const HttpAnswer& answer, std::string_view problem) {
    return AnswerFailure("Služba odpověděla (" + HttpStatusText(answer) +
                             "), ale odpověď není zpráva SOAP: " + Foreign(problem) + ".",
                         answer);
}

LibraryError AnswerToOtherMessage(const HttpAnswer& answer,
                                  const std::vector<std::string>& relatesTo,
                                  std::string_view messageId) {
    std::string named;
    for (const std::string& id : relatesTo)
        named += (named.empty() ? "„" : ", „") + Foreign(id) + "“";
    return AnswerFailure("Služba odpověděla (" + HttpStatusText(answer) +
                             "), ale podle hlavičky wsa:RelatesTo je odpověď na jinou zprávu (" +
                             named + ") než na odeslanou (wsa:MessageID „" +
                             std::string(messageId) +
                             "“). Odpověď nemusí patřit k tomuto volání; byla uložena, jak přišla.",
                         answer);
}

LibraryError BrokenMtomAnswer(const HttpAnswer& answer, std::string_view detail) {
    return AnswerFailure(
        "Služba odpověděla (" + HttpStatusText(answer) +
            ") zprávou MTOM (multipart/related), kterou nelze rozložit: " + Foreign(detail) +
            ". Soubor s výstupními daty ani přílohy nebyly zapsány.",
        answer);
}

} // namespace quendarix::errors

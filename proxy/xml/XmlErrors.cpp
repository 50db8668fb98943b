/*
 * Builds each FileError from the path, the kind the file was read as and the details of the fault.
 * The kind chooses the wording through FileNamed and Reader, so the file's description and the
 * party refusing it agree within one message.
 */
#include "xml/XmlErrors.h"

#include "common/ErrorText.h"

namespace quendarix::errors {

namespace {

using xml::DescriptionKind;

// "Soubor WSDL „…“" or "Soubor schématu „…“".
std::string FileNamed(const std::filesystem::path& file, DescriptionKind kind) {
    // Both prefixes end in a space because the quoted name follows directly.
    return std::string(kind == DescriptionKind::Wsdl ? "Soubor WSDL " : "Soubor schématu ") +
           QuotedFile(file);
}

// Who refuses: the catalogue reads WSDL files, schemas are read for templates and imports.
std::string_view Reader(DescriptionKind kind) {
    return kind == DescriptionKind::Wsdl ? "katalog služeb" : "knihovna";
}

} // namespace

FileError ParseFailed(const std::filesystem::path& file, int line, std::string_view detail,
                      DescriptionKind kind) {
    // libxml2's own text is English and ends with a newline; it goes to the technical part.
    std::string technical(detail);
    // Strips any trailing mix of newlines and spaces; a detail of nothing else becomes empty.
    while (!technical.empty() && (technical.back() == '\n' || technical.back() == ' ')) {
        technical.pop_back();
    }
    std::string message =
        FileNamed(file, kind) + " není správně utvořený dokument XML" + OnLine(line);
    // Without a detail the colon is dropped too, so the sentence ends cleanly.
    if (!technical.empty()) {
        message += ": " + technical;
    }
    return {message + ".", technical, line};
}

FileError FileUnreadable(const std::filesystem::path& file, std::string_view reason,
                         DescriptionKind kind) {
    return {FileNamed(file, kind) + " nelze přečíst.", std::string(reason), 0};
}

FileError DoctypeRefused(const std::filesystem::path& file, int line, DescriptionKind kind) {
    // Reader returns a string_view, which must become a std::string before it can be joined with
    // +.
    return {FileNamed(file, kind) + " obsahuje deklaraci typu dokumentu (<!DOCTYPE>)" +
                OnLine(line) + ", která v souborech " +
                (kind == DescriptionKind::Wsdl ? "WSDL" : "schémat") +
                " není povolena: " + std::string(Reader(kind)) +
                " nikdy nerozvíjí entity ani nečte DTD. Deklaraci ze souboru odstraňte.",
            "DOCTYPE", line};
}

FileError FileTooLarge(const std::filesystem::path& file, std::uint64_t maxBytes,
                       DescriptionKind kind) {
    // The message gives the limit, not the file's own size, which is not passed in.
    return {FileNamed(file, kind) + " je větší než " + Mebibytes(maxBytes) + "; " +
                std::string(Reader(kind)) + " tak velké soubory nečte.",
            {},
            0};
}

} // namespace quendarix::errors

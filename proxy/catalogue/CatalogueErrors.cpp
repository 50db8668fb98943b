/*
 * Builds the errors that the catalogue raises, each with a finished Czech sentence for the user.
 * Faults inside a WSDL file become a FileError made of the message, a technical text and a line,
 * where 0 means that no line applies. Failures of a folder, a lookup or a whole listing become a
 * LibraryError through Failure, which gives them the one type kTypeCatalogue. The functions return
 * the error instead of throwing it, so a caller such as Throw in Wsdl.cpp can still set entryLine,
 * the line of the import in the listed file, before it throws.
 */
#include "catalogue/CatalogueErrors.h"

#include "common/ErrorText.h"

namespace quendarix::errors {

namespace {

LibraryError Failure(const std::string& message, std::string_view technical = {}) {
    return LibraryError(message, kTypeCatalogue, 0, 0, std::string(technical));
}

} // namespace

// `file` is the importing document; the oversized one appears only as `location`, so the user is
// sent to the import that has to change.
FileError ImportTooLarge(const std::filesystem::path& file, int line, std::string_view location,
                         std::uint64_t maxBytes) {
    return {"Soubor WSDL " + QuotedFile(file) + " importuje soubor " + Quoted(location) +
                ", který je větší než " + Mebibytes(maxBytes) +
                "; katalog služeb tak velké soubory nečte.",
            {},
            line};
}

FileError ImportsTooLarge(const std::filesystem::path& file, int line, std::uint64_t maxBytes) {
    return {"Soubor WSDL " + QuotedFile(file) +
                " je i se soubory, které importuje, dohromady větší než " + Mebibytes(maxBytes) +
                "; katalog služeb tak velké popisy nečte.",
            {},
            line};
}

// The limit counts the file together with its direct and indirect imports, so no single line is at
// fault and the line stays 0; Refuse in Wsdl.cpp adds the import's line as entryLine.
FileError ImportsTooMany(const std::filesystem::path& file, std::size_t maxFiles) {
    return {"Soubor WSDL " + QuotedFile(file) + " importuje i s dalšími importy víc než " +
                std::to_string(maxFiles) + " souborů; katalog služeb tak rozsáhlé popisy nečte.",
            {},
            0};
}

FileError NotWsdl(const std::filesystem::path& file, std::string_view rootNs,
                  std::string_view rootName) {
    // The namespace goes in braces before the local name, so that a root with a familiar name in
    // the wrong namespace can be told apart: urn:a and b give {urn:a}b, while no namespace gives
    // plain b.
    const std::string root = rootNs.empty()
                                 ? std::string(rootName)
                                 : "{" + std::string(rootNs) + "}" + std::string(rootName);
    return {"Soubor " + QuotedFile(file) + " není dokument WSDL 1.1 (kořenový prvek " +
                Quoted(root) + ").",
            {},
            0};
}

FileError RemoteImport(const std::filesystem::path& file, int line, std::string_view location) {
    return {"Soubor WSDL " + QuotedFile(file) + " importuje " + Quoted(location) +
                ", což není cesta k místnímu souboru; katalog služeb nic nestahuje a čte jen "
                "místní soubory.",
            {},
            line};
}

FileError ImportUnreadable(const std::filesystem::path& file, int line, std::string_view location) {
    return {"Soubor WSDL " + QuotedFile(file) + " importuje soubor " + Quoted(location) +
                ", který nelze přečíst.",
            {},
            line};
}

FileError InvalidName(const std::filesystem::path& file, int line, std::string_view element,
                      std::string_view name) {
    return {"Soubor WSDL " + QuotedFile(file) + ": prvek " + Quoted(element) +
                " nemá platný název (" + Quoted(name) + ").",
            {},
            line};
}

FileError UnknownBinding(const std::filesystem::path& file, int line, std::string_view service,
                         std::string_view port, std::string_view binding,
                         std::string_view undeclaredPrefix) {
    std::string message = "Soubor WSDL " + QuotedFile(file) + ": port " + Quoted(port) +
                          " služby " + Quoted(service) + " odkazuje na neznámou vazbu " +
                          Quoted(binding);
    // ChoosePort passes a prefix only when the binding's name could not be resolved; an empty one
    // means that it resolved but no document defines such a binding.
    if (!undeclaredPrefix.empty()) {
        message += " (prefix " + Quoted(undeclaredPrefix) + " v souboru není deklarován)";
    }
    // The full stop comes last so that the optional bracket stays inside the sentence.
    return {message + ".", {}, line};
}

FileError UndeclaredPrefix(const std::filesystem::path& file, int line,
                           std::string_view qualifiedName) {
    // The element's name is expected as written, prefix included: soap:body gives soap. Without a
    // colon, find returns npos and the whole name is taken.
    const std::string_view prefix = qualifiedName.substr(0, qualifiedName.find(':'));
    return {"Soubor WSDL " + QuotedFile(file) + OnLine(line) + ": prvek " + Quoted(qualifiedName) +
                " používá prefix " + Quoted(prefix) +
                ", který není deklarován, takže není jasné, jakou službu, port, vazbu nebo "
                "operaci popisuje.",
            "Namespace prefix " + std::string(prefix) + " is not defined", line};
}

LibraryError FolderUnreadable(const std::filesystem::path& folder, std::string_view reason) {
    // The reason travels as the technical text and stays out of the Czech sentence.
    return Failure("Složku služeb " + QuotedFile(folder) + " nelze přečíst.", reason);
}

LibraryError NothingUsable(const std::vector<std::string>& reasons) {
    // A single reason is already a full sentence naming its file, so it stands alone without the
    // summary and count.
    if (reasons.size() == 1) {
        return Failure(reasons.front());
    }
    std::string message = "Katalog služeb nemůže použít žádný ze souborů WSDL (" +
                          std::to_string(reasons.size()) + " vynecháno):";
    for (const std::string& reason : reasons) {
        // Reasons are joined by a space only, so each must bring its own punctuation.
        message += " " + reason;
    }
    return Failure(message);
}

LibraryError UnknownInterface(std::string_view name) {
    return Failure("Rozhraní " + Quoted(name) + " v katalogu služeb není.");
}

LibraryError AmbiguousInterface(std::string_view name, const std::vector<std::string>& matches) {
    std::string list;
    for (const std::string& match : matches) {
        // The separator goes before every match but the first: A and B give "A, B".
        list += (list.empty() ? "" : ", ") + match;
    }
    return Failure("Název rozhraní " + Quoted(name) + " není jednoznačný; odpovídá rozhraním " +
                   list + ".");
}

} // namespace quendarix::errors

#include "catalogue/CatalogueErrors.h"

namespace quendarix::errors {

namespace {

std::string Quoted(std::string_view text) {
    return "„" + std::string(text) + "“";
}

std::string QuotedFile(const std::filesystem::path& file) {
    return Quoted(std::string_view(file.native()));
}

std::string Mebibytes(std::uint64_t bytes) {
    return std::to_string(bytes / (std::uint64_t{1} << 20)) + " MiB";
}

LibraryError Failure(const std::string& message, std::string_view technical = {}) {
    return LibraryError(message, kTypeCatalogue, 0, 0, std::string(technical));
}

} // namespace

LibraryError ParseFailed(const std::filesystem::path& file, int line, std::string_view detail) {
    // libxml2's own text is English and ends with a newline; it goes to the technical part.
    std::string technical(detail);
    while (!technical.empty() && (technical.back() == '\n' || technical.back() == ' ')) {
        technical.pop_back();
    }
    std::string message = "Soubor WSDL " + QuotedFile(file) + " není správně utvořený dokument XML";
    if (line > 0) {
        message += " (řádek " + std::to_string(line) + ")";
    }
    if (!technical.empty()) {
        message += ": " + technical;
    }
    return Failure(message + ".", technical);
}

LibraryError FileUnreadable(const std::filesystem::path& file, std::string_view reason) {
    return Failure("Soubor WSDL " + QuotedFile(file) + " nelze přečíst.", reason);
}

LibraryError DoctypeRefused(const std::filesystem::path& file, int line) {
    std::string message =
        "Soubor WSDL " + QuotedFile(file) + " obsahuje deklaraci typu dokumentu (<!DOCTYPE>)";
    if (line > 0) {
        message += " (řádek " + std::to_string(line) + ")";
    }
    return Failure(message +
                       "; katalog služeb takové soubory nečte, aby nikdy nerozvinul entitu ani "
                       "nenačetl DTD. Deklaraci ze souboru odstraňte.",
                   "DOCTYPE");
}

LibraryError FileTooLarge(const std::filesystem::path& file, std::uint64_t maxBytes) {
    return Failure("Soubor WSDL " + QuotedFile(file) + " je větší než " + Mebibytes(maxBytes) +
                   "; katalog služeb tak velké soubory nečte.");
}

LibraryError ImportTooLarge(const std::filesystem::path& file, std::string_view location,
                            std::uint64_t maxBytes) {
    return Failure("Soubor WSDL " + QuotedFile(file) + " importuje soubor " + Quoted(location) +
                   ", který je větší než " + Mebibytes(maxBytes) +
                   "; katalog služeb tak velké soubory nečte.");
}

LibraryError ImportsTooLarge(const std::filesystem::path& file, std::uint64_t maxBytes) {
    return Failure("Soubor WSDL " + QuotedFile(file) +
                   " je i se soubory, které importuje, dohromady větší než " + Mebibytes(maxBytes) +
                   "; katalog služeb tak velké popisy nečte.");
}

LibraryError NotWsdl(const std::filesystem::path& file, std::string_view rootNs,
                     std::string_view rootName) {
    const std::string root = rootNs.empty()
                                 ? std::string(rootName)
                                 : "{" + std::string(rootNs) + "}" + std::string(rootName);
    return Failure("Soubor " + QuotedFile(file) + " není dokument WSDL 1.1 (kořenový prvek " +
                   Quoted(root) + ").");
}

LibraryError RemoteImport(const std::filesystem::path& file, std::string_view location) {
    return Failure("Soubor WSDL " + QuotedFile(file) + " importuje " + Quoted(location) +
                   ", což není cesta k místnímu souboru; katalog služeb nic nestahuje a čte jen "
                   "místní soubory.");
}

LibraryError ImportUnreadable(const std::filesystem::path& file, std::string_view location) {
    return Failure("Soubor WSDL " + QuotedFile(file) + " importuje soubor " + Quoted(location) +
                   ", který nelze přečíst.");
}

LibraryError InvalidName(const std::filesystem::path& file, std::string_view element,
                         std::string_view name) {
    return Failure("Soubor WSDL " + QuotedFile(file) + ": prvek " + Quoted(element) +
                   " nemá platný název (" + Quoted(name) + ").");
}

LibraryError UnknownBinding(const std::filesystem::path& file, std::string_view service,
                            std::string_view port, std::string_view binding) {
    return Failure("Soubor WSDL " + QuotedFile(file) + ": port " + Quoted(port) + " služby " +
                   Quoted(service) + " odkazuje na neznámou vazbu " + Quoted(binding) + ".");
}

LibraryError FolderUnreadable(const std::filesystem::path& folder, std::string_view reason) {
    return Failure("Složku služeb " + QuotedFile(folder) + " nelze přečíst.", reason);
}

LibraryError UnknownInterface(std::string_view name) {
    return Failure("Rozhraní " + Quoted(name) + " v katalogu služeb není.");
}

LibraryError AmbiguousInterface(std::string_view name, const std::vector<std::string>& matches) {
    std::string list;
    for (const std::string& match : matches) {
        list += (list.empty() ? "" : ", ") + match;
    }
    return Failure("Název rozhraní " + Quoted(name) + " není jednoznačný; odpovídá rozhraním " +
                   list + ".");
}

} // namespace quendarix::errors

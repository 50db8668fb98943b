#include "schema/SchemaErrors.h"

#include "common/ErrorText.h"

#include <string>

namespace quendarix::errors {

namespace {

LibraryError Failure(const std::string& message) {
    return LibraryError(message, kTypeCatalogue);
}

} // namespace

LibraryError SchemaFilesTooMany(const std::filesystem::path& file, std::size_t maxFiles) {
    return Failure("Popis služby " + QuotedFile(file) + " importuje víc než " +
                   std::to_string(maxFiles) +
                   " souborů WSDL a schémat; vzor požadavku z tak rozsáhlého popisu nevznikne.");
}

LibraryError SchemaFilesTooLarge(const std::filesystem::path& file, std::uint64_t maxBytes) {
    // The limit is shown in whole MiB, rounded down: 67108864 bytes read as 64.
    return Failure("Popis služby " + QuotedFile(file) +
                   " je i se soubory, které importuje, dohromady větší než " +
                   std::to_string(maxBytes >> 20) +
                   " MiB; vzor požadavku z tak rozsáhlého popisu nevznikne.");
}

} // namespace quendarix::errors

#pragma once
// The library's state behind the seven exports: the parameters, the last failure, the interface
// last asked for and the catalogue last read. Each member runs its work under one guard: every
// failure, a C++ exception of any kind, becomes the last error and the result 0.

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueFingerprint.h"
#include "common/Parameters.h"
#include "schema/AnswerValidation.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quendarix {

struct LastError {
    LastError() = default;
    LastError(std::string text, std::string errorType, std::int32_t errorCode = 0,
              std::int32_t additionalCode = 0, std::string technicalDescription = {},
              std::string userDescription = {})
        : message(std::move(text)), type(std::move(errorType)), code(errorCode),
          additional(additionalCode), technical(std::move(technicalDescription)),
          user(std::move(userDescription)) {}

    std::string message;
    std::string type;
    std::int32_t code = 0;
    std::int32_t additional = 0;
    std::string technical;
    std::string user;
};

class Library {
public:
    using CatalogueLoader = std::function<Catalogue()>;
    using FolderFinder = std::function<std::vector<std::filesystem::path>()>;
    using FolderLoader = std::function<Catalogue(const std::vector<std::filesystem::path>&)>;

    // The catalogue of the standard folders (Catalogue::DefaultFolders), kept as below.
    Library();
    // The folders are found at every listing and `load` reads them; what it read is kept and read
    // again only when the folders (their paths or anything in them) changed.
    Library(FolderFinder folders, FolderLoader load);
    // `loader` reads the catalogue at every listing; nothing is kept.
    explicit Library(CatalogueLoader loader);

    std::int32_t GetError(char* text, std::int32_t capacity);
    std::int32_t GetErrorProperties(char* message, std::int32_t messageCapacity, char* errorType,
                                    std::int32_t errorTypeCapacity, std::int32_t* errorCode,
                                    std::int32_t* additionalCode, char* technicalDescription,
                                    std::int32_t technicalDescriptionCapacity,
                                    char* userDescription, std::int32_t userDescriptionCapacity);
    std::int32_t GetParameter(const char* name, char* value, std::int32_t capacity);
    std::int32_t SetParameter(const char* name, const char* value);
    std::int32_t CallWebMethod();
    std::int32_t GetSupportedInterfaces(char* list, std::int32_t capacity);
    std::int32_t GetSupportedMethods(const char* interfaceName, char* list, std::int32_t capacity);

    // The optional exports (quendarix/QuendarixExtensions.h).
    std::int32_t GetCatalogueReport(char* report, std::int32_t capacity, std::int32_t* needed);
    std::int32_t ValidateAnswer(const char* interfaceName, const char* methodName,
                                const char* answerFile, char* reason, std::int32_t capacity,
                                std::int32_t* needed);
    std::int32_t GetRequestTemplate(const char* interfaceName, const char* methodName,
                                    std::int32_t flags, char* text, std::int32_t capacity,
                                    std::int32_t* needed);
    std::int32_t GetMethodAddressing(const char* interfaceName, const char* methodName, char* text,
                                     std::int32_t capacity, std::int32_t* needed);
    // `allowed`: the addresses on other servers that may be fetched, one per line (may be null).
    std::int32_t ImportService(const char* url, std::int32_t flags, const char* allowed,
                               char* interfaces, std::int32_t capacity, std::int32_t* needed);

private:
    // Runs `work`; a throw becomes the last error and 0.
    std::int32_t Guard(const std::function<void()>& work);
    void Record(LastError error);
    // The catalogue last read, read again when its folders changed; throws CatalogueUnusable when
    // they hold no usable file.
    const Catalogue& Current();
    // Current(), keeping the report of the listing (GetCatalogueReport).
    const Catalogue& List();

    // What the folders held at the last reading: its catalogue, or why none could be used.
    struct Kept {
        CatalogueFingerprint fingerprint;
        std::optional<Catalogue> catalogue;
        std::optional<CatalogueUnusable> unusable;
        std::string report; // CatalogueReport of the skipped files
        // The methods' output schemas compiled for ValidateAnswer, by interface and method; they
        // go with the catalogue they were read with.
        std::map<std::pair<std::string, std::string>, schema::AnswerSchema> answerSchemas;
    };

    CatalogueLoader loader_;
    FolderFinder folders_;
    FolderLoader load_;
    std::optional<Kept> kept_;
    Parameters parameters_;
    LastError last_;
    std::optional<Interface> current_;
    std::string report_; // the files the last listing skipped (CatalogueReport)
    std::mutex mutex_;
};

// The one instance behind the C exports, made on first use.
Library& TheLibrary();

} // namespace quendarix

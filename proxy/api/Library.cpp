#include "api/Library.h"

#include "call/CallPlan.h"
#include "call/WebCall.h"
#include "catalogue/Addressing.h"
#include "common/LibraryError.h"
#include "common/Text.h"
#include "common/Untrusted.h"
#include "import/ImportErrors.h"
#include "import/ServiceImport.h"
#include "quendarix/QuendarixExtensions.h"
#include "schema/AnswerValidation.h"
#include "template/RequestTemplate.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace quendarix {

namespace {

// Compiled output schemas kept at most; all are let go when a new one would pass the bound.
constexpr std::size_t kMaxCompiledAnswerSchemas = 64;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The password inside a URL ("http://user:secret@host"), as written and %-decoded.
void AddUrlPassword(SecretList& spellings, const std::string& text) {
    if (text.find('@') == std::string::npos)
        return;
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK)
        return;
    for (const unsigned int flags : {0U, static_cast<unsigned int>(CURLU_URLDECODE)}) {
        char* password = nullptr;
        if (curl_url_get(url.get(), CURLUPART_PASSWORD, &password, flags) != CURLUE_OK ||
            password == nullptr)
            continue;
        AddSpellings(spellings, password);
        WipeBytes(password, std::strlen(password));
        curl_free(password);
    }
}

void FitOrFail(const std::string& text, std::int32_t capacity, std::string_view what) {
    if (capacity < 1 || text.size() + 1 > static_cast<std::size_t>(capacity)) {
        throw LibraryError(std::string(what) + " (" + std::to_string(text.size() + 1) +
                               " bajtů i s koncovou nulou) se nevejde do vyrovnávací paměti o "
                               "velikosti " +
                               std::to_string(capacity) + " bajtů.",
                           kTypeCatalogue);
    }
}

bool Writable(const char* buffer, std::int32_t capacity) {
    return buffer != nullptr && capacity >= 1;
}

// The output rule of the optional exports: the whole text or a failure, `needed` told either way.
void WriteWhole(const std::string& text, char* buffer, std::int32_t capacity, std::int32_t* needed,
                std::string_view what) {
    if (Writable(buffer, capacity))
        buffer[0] = '\0';
    if (needed != nullptr)
        *needed = static_cast<std::int32_t>(
            std::min<std::size_t>(text.size() + 1, std::numeric_limits<std::int32_t>::max()));
    FitOrFail(text, capacity, what);
    if (buffer == nullptr)
        throw LibraryError("Chybí vyrovnávací paměť pro výsledek (" + std::string(what) + ").",
                           kTypeInput);
    CopyCut(buffer, capacity, text);
}

// How the listing after the import will name `names`, the interfaces of the staged service.
// Refuses a service that would hide one listed now, or that one listed now would hide.
std::vector<std::string> ListedAfterImport(const std::vector<std::string>& names,
                                           const StagedEntry& staged) {
    const std::vector<std::filesystem::path> folders = Catalogue::DefaultFolders();
    Catalogue before; // nothing usable now hides nothing
    try {
        before = Catalogue::Load(folders);
    } catch (const CatalogueUnusable&) {
    }
    const Catalogue after = Catalogue::Load(folders, &staged);
    if (const std::optional<HiddenService> hidden = FindHidden(
            before, after, names, staged.mainFile.parent_path(), staged.folder / staged.entry))
        throw errors::ImportHides(*hidden);
    const auto& items = after.Interfaces();
    std::vector<std::string> listed;
    for (const std::string& name : names) {
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const Interface& each) { return each.name == name; });
        if (item == items.end())
            continue; // the catalogue found the file unclear after all: not listed
        listed.push_back(after.ListedNames()[static_cast<std::size_t>(item - items.begin())]);
    }
    return listed;
}

} // namespace

Library::Library()
    : Library(Catalogue::DefaultFolders, [](const std::vector<std::filesystem::path>& folders) {
          return Catalogue::Load(folders);
      }) {}

Library::Library(FolderFinder folders, FolderLoader load)
    : folders_(std::move(folders)), load_(std::move(load)) {}

Library::Library(CatalogueLoader loader) : loader_(std::move(loader)) {}

std::int32_t Library::Guard(const std::function<void()>& work) {
    try {
        work();
        return 1;
    } catch (const LibraryError& error) {
        Record(
            {error.what(), error.type, error.code, error.additional, error.technical, error.user});
    } catch (const std::bad_alloc&) {
        Record({"Knihovně došla paměť.", kTypeOther});
    } catch (const std::exception& error) {
        Record({std::string("Neočekávaná chyba knihovny: ") + error.what(), kTypeOther});
    } catch (...) {
        Record({"Neočekávaná chyba knihovny.", kTypeOther});
    }
    return 0;
}

void Library::Record(LastError error) {
    // No secret of the form may show in an error. Texts from outside (a service that echoes the
    // request in its fault, libcurl's text) come marked, and are masked in every spelling; the
    // library's own words are never masked, or a masked word would give its secret away. The URL
    // and the proxy address that the library quotes are shown with their secrets masked.
    try {
        SecretList spellings;
        const std::string& password = parameters_.Value(Param::Pwd);
        AddSpellings(spellings, password);
        if (!password.empty()) {
            const std::string& user = parameters_.Value(Param::User);
            SecretString credentials;
            credentials.reserve(user.size() + 1 + password.size());
            credentials.append(user).append(":").append(password);
            AddSpellings(spellings, Base64Of(credentials));
        }
        for (const Param param : {Param::Url, Param::Proxy})
            AddUrlPassword(spellings, parameters_.Value(param));
        for (std::string* text : {&error.message, &error.technical, &error.user}) {
            *text = Disclose(*text, spellings);
            for (const Param param : {Param::Url, Param::Proxy}) {
                const std::string_view address = Trim(parameters_.Value(param));
                if (address.empty())
                    continue;
                const SecretString masked = Mask(address, spellings);
                for (std::size_t at = text->find(address);
                     masked != address && at != std::string::npos;
                     at = text->find(address, at + masked.size()))
                    text->replace(at, address.size(), masked);
            }
        }
        last_ = std::move(error);
    } catch (...) {
        last_ = LastError{"Knihovně došla paměť.", kTypeOther};
    }
}

std::int32_t Library::GetError(char* text, std::int32_t capacity) {
    const std::scoped_lock lock(mutex_);
    if (!Writable(text, capacity))
        return 0;
    CopyCut(text, capacity, last_.message);
    return 1;
}

std::int32_t Library::GetErrorProperties(char* message, std::int32_t messageCapacity,
                                         char* errorType, std::int32_t errorTypeCapacity,
                                         std::int32_t* errorCode, std::int32_t* additionalCode,
                                         char* technicalDescription,
                                         std::int32_t technicalDescriptionCapacity,
                                         char* userDescription,
                                         std::int32_t userDescriptionCapacity) {
    const std::scoped_lock lock(mutex_);
    if (!Writable(message, messageCapacity) || !Writable(errorType, errorTypeCapacity) ||
        errorCode == nullptr || additionalCode == nullptr ||
        !Writable(technicalDescription, technicalDescriptionCapacity) ||
        !Writable(userDescription, userDescriptionCapacity))
        return 0;
    CopyCut(message, messageCapacity, last_.message);
    CopyCut(errorType, errorTypeCapacity, last_.type);
    *errorCode = last_.code;
    *additionalCode = last_.additional;
    CopyCut(technicalDescription, technicalDescriptionCapacity, last_.technical);
    CopyCut(userDescription, userDescriptionCapacity, last_.user);
    return 1;
}

std::int32_t Library::GetParameter(const char* name, char* value, std::int32_t capacity) {
    const std::scoped_lock lock(mutex_);
    return Guard([&] {
        const std::string& text = parameters_.Get(name == nullptr ? "" : name);
        if (Writable(value, capacity))
            value[0] = '\0';
        if (capacity < 1 || text.size() + 1 > static_cast<std::size_t>(capacity)) {
            throw LibraryError("Hodnota parametru „" + std::string(name) + "“ (" +
                                   std::to_string(text.size() + 1) +
                                   " bajtů i s koncovou nulou) se nevejde do vyrovnávací paměti "
                                   "o velikosti " +
                                   std::to_string(capacity) + " bajtů.",
                               kTypeInput);
        }
        if (value == nullptr)
            throw LibraryError("Chybí vyrovnávací paměť pro hodnotu parametru.", kTypeInput);
        CopyCut(value, capacity, text);
    });
}

std::int32_t Library::SetParameter(const char* name, const char* value) {
    const std::scoped_lock lock(mutex_);
    return Guard([&] {
        if (name == nullptr)
            throw LibraryError("Chybí název parametru.", kTypeInput);
        parameters_.Set(name, value == nullptr ? "" : value);
    });
}

std::int32_t Library::CallWebMethod() {
    const std::scoped_lock lock(mutex_);
    return Guard([&] { quendarix::CallWebMethod(current_ ? &*current_ : nullptr, parameters_); });
}

std::int32_t Library::GetSupportedInterfaces(char* list, std::int32_t capacity) {
    const std::scoped_lock lock(mutex_);
    return Guard([&] {
        if (Writable(list, capacity))
            list[0] = '\0';
        const Catalogue& catalogue = List();
        const std::string text = JoinList(catalogue.ListedNames());
        FitOrFail(text, capacity, "Seznam webových rozhraní");
        if (list == nullptr)
            throw LibraryError("Chybí vyrovnávací paměť pro seznam rozhraní.", kTypeInput);
        CopyCut(list, capacity, text);
    });
}

std::int32_t Library::GetSupportedMethods(const char* interfaceName, char* list,
                                          std::int32_t capacity) {
    const std::scoped_lock lock(mutex_);
    return Guard([&] {
        if (Writable(list, capacity))
            list[0] = '\0';
        // A failed look-up leaves no interface chosen: a later call must not go to the previous
        // one.
        current_.reset();
        const Catalogue& catalogue = List();
        current_ = catalogue.Find(interfaceName == nullptr ? "" : interfaceName);
        const std::string text = JoinList(ListedMethods(*current_));
        FitOrFail(text, capacity, "Seznam metod rozhraní „" + current_->name + "“");
        if (list == nullptr)
            throw LibraryError("Chybí vyrovnávací paměť pro seznam metod.", kTypeInput);
        CopyCut(list, capacity, text);
    });
}

std::int32_t Library::GetCatalogueReport(char* report, std::int32_t capacity,
                                         std::int32_t* needed) {
    const std::scoped_lock lock(mutex_);
    return Guard([&] { WriteWhole(report_, report, capacity, needed, "Zpráva o katalogu"); });
}

const Catalogue& Library::Current() {
    // The folders are found anew each time (XDG_CONFIG_HOME may have changed) and walked before
    // they are read, so a change made while they are read is seen by the next listing.
    CatalogueFingerprint fingerprint;
    std::vector<std::filesystem::path> folders;
    if (folders_) {
        folders = folders_();
        fingerprint = CatalogueFingerprint::Take(folders);
    }
    if (!kept_ || !fingerprint.Same(kept_->fingerprint)) {
        kept_.reset();
        Kept kept;
        kept.fingerprint = std::move(fingerprint);
        try {
            kept.catalogue = folders_ ? load_(folders) : loader_();
            kept.report = CatalogueReport(kept.catalogue->Skipped());
        } catch (const CatalogueUnusable& error) {
            kept.unusable = error;
            kept.report = CatalogueReport(error.skipped);
        }
        kept_ = std::move(kept);
    }
    if (kept_->unusable)
        throw *kept_->unusable;
    return *kept_->catalogue;
}

const Catalogue& Library::List() {
    // The report is of the last listing, and of the same reading as its catalogue: a listing that
    // fails for something other than its files (memory) leaves none.
    report_.clear();
    try {
        const Catalogue& catalogue = Current();
        report_ = kept_->report;
        return catalogue;
    } catch (const CatalogueUnusable&) {
        report_ = kept_->report;
        throw;
    }
}

std::int32_t Library::GetRequestTemplate(const char* interfaceName, const char* methodName,
                                         std::int32_t flags, char* text, std::int32_t capacity,
                                         std::int32_t* needed) {
    const std::scoped_lock lock(mutex_);
    return Guard([&] {
        if (Writable(text, capacity))
            text[0] = '\0';
        if (needed != nullptr)
            *needed = 0;
        if ((flags & ~QUENDARIX_TEMPLATE_ENVELOPE) != 0)
            throw LibraryError("Neznámé příznaky vzoru požadavku (" + std::to_string(flags) +
                                   "); znám jen QUENDARIX_TEMPLATE_ENVELOPE (1).",
                               kTypeInput);
        // The interface chosen for CallWebMethod stays as it is.
        const Catalogue& catalogue = Current();
        const Interface& service = catalogue.Find(interfaceName == nullptr ? "" : interfaceName);
        const Operation& operation =
            FindOperation(service, methodName == nullptr ? "" : methodName);
        templates::TemplateOptions options;
        options.envelope = (flags & QUENDARIX_TEMPLATE_ENVELOPE) != 0;
        WriteWhole(templates::WriteRequestTemplate(service, operation, options), text, capacity,
                   needed, "Vzor požadavku");
    });
}

std::int32_t Library::ValidateAnswer(const char* interfaceName, const char* methodName,
                                     const char* answerFile, char* reason, std::int32_t capacity,
                                     std::int32_t* needed) {
    const std::scoped_lock lock(mutex_);
    return Guard([&] {
        if (Writable(reason, capacity))
            reason[0] = '\0';
        if (needed != nullptr)
            *needed = 0;
        if (answerFile == nullptr || *answerFile == '\0')
            throw LibraryError("Chybí soubor s odpovědí, kterou má knihovna ověřit podle schématu.",
                               kTypeInput);
        // The interface chosen for CallWebMethod stays as it is.
        const Catalogue& catalogue = Current();
        const Interface& service = catalogue.Find(interfaceName == nullptr ? "" : interfaceName);
        const Operation& operation =
            FindOperation(service, methodName == nullptr ? "" : methodName);
        // Read with the catalogue: a changed description is a new catalogue, compiled again.
        auto& compiled = kept_->answerSchemas;
        std::pair<std::string, std::string> key{service.name, operation.name};
        auto found = compiled.find(key);
        if (found == compiled.end()) {
            if (compiled.size() >= kMaxCompiledAnswerSchemas)
                compiled.clear();
            found =
                compiled.emplace(std::move(key), schema::AnswerSchema::Compile(service, operation))
                    .first;
        }
        WriteWhole(found->second.Judge(answerFile), reason, capacity, needed,
                   "Důvod neplatnosti odpovědi");
    });
}

std::int32_t Library::GetMethodAddressing(const char* interfaceName, const char* methodName,
                                          char* text, std::int32_t capacity, std::int32_t* needed) {
    const std::scoped_lock lock(mutex_);
    return Guard([&] {
        if (Writable(text, capacity))
            text[0] = '\0';
        if (needed != nullptr)
            *needed = 0;
        // The interface chosen for CallWebMethod stays as it is.
        const Catalogue& catalogue = Current();
        const Interface& service = catalogue.Find(interfaceName == nullptr ? "" : interfaceName);
        const Operation& operation =
            FindOperation(service, methodName == nullptr ? "" : methodName);
        WriteWhole(addressing::Line(operation.addressing), text, capacity, needed,
                   "Popis WS-Addressing");
    });
}

std::int32_t Library::ImportService(const char* url, std::int32_t flags, const char* allowed,
                                    char* interfaces, std::int32_t capacity, std::int32_t* needed) {
    const std::scoped_lock lock(mutex_);
    return Guard([&] {
        const auto clear = [&] {
            if (Writable(interfaces, capacity))
                interfaces[0] = '\0';
        };
        clear();
        // Every failure, also the ones found here before the import starts, ends with "Nic
        // nebylo přidáno." (once) and leaves the buffer empty.
        try {
            if (url == nullptr)
                throw errors::ImportUrlMissing();
            if ((flags & ~QUENDARIX_IMPORT_REPLACE) != 0)
                throw errors::ImportFlagsUnknown(flags);
            ImportOptions options;
            options.servicesFolder = ServicesFolder();
            options.replace = (flags & QUENDARIX_IMPORT_REPLACE) != 0;
            for (std::string_view rest = allowed == nullptr ? "" : allowed; !rest.empty();) {
                const std::size_t end = std::min(rest.find('\n'), rest.size());
                if (const std::string_view line = Trim(rest.substr(0, end)); !line.empty())
                    options.allowedElsewhere.emplace(line);
                rest.remove_prefix(std::min(end + 1, rest.size()));
            }
            // The names go out before the commit, spelled as the listing after the commit will
            // spell them: a list that does not fit, or a service that another file shadows, commits
            // nothing.
            options.beforeCommit = [&](const std::vector<std::string>& names,
                                       const std::filesystem::path& stagedMainFile,
                                       const std::string& entry) {
                const StagedEntry staged{options.servicesFolder, entry, stagedMainFile};
                const std::vector<std::string> listed = ListedAfterImport(names, staged);
                WriteWhole(JoinList(listed), interfaces, capacity, needed,
                           "Seznam rozhraní služby");
            };
            quendarix::ImportService(url, parameters_, options);
        } catch (const LibraryError& error) {
            clear();
            throw errors::ImportStopped(error);
        } catch (...) {
            clear();
            throw;
        }
    });
}

Library& TheLibrary() {
    static Library library;
    return library;
}

} // namespace quendarix

#include "import/ServiceImport.h"

#include "base/Descriptors.h"
#include "base/TempFolder.h"
#include "catalogue/Wsdl.h"
#include "common/Deadline.h"
#include "common/Files.h"
#include "common/HeaderValue.h"
#include "common/LibraryError.h"
#include "common/Text.h"
#include "common/Untrusted.h"
#include "import/ImportErrors.h"
#include "import/ImportNames.h"
#include "transport/ClientCertificate.h"
#include "transport/Transport.h"
#include "xml/DescriptionFiles.h"
#include "xml/XmlErrorRoute.h"
#include "xml/XmlTree.h"

#include "base/XdgFolders.h"

#include <fcntl.h>
#include <libxml/xmlsave.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace quendarix {

namespace {

namespace fs = std::filesystem;
using import::WebAddress;

using xml::kWsdlNs;
constexpr std::size_t kMaxServiceNameBytes = 64;
constexpr const char* kDownloadName = ".download"; // hidden: never taken for a document's name

using Fd = base::Descriptor;

// Flushes a folder's entries to the disk, so a rename in it survives a crash.
void SyncFolder(const fs::path& folder) {
    const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        static_cast<void>(::fsync(fd.Get()));
}

// The folder and the missing folders above it, each made with 0700.
void MakeFolders(const fs::path& folder) {
    fs::path path;
    for (const fs::path& part : folder) {
        path /= part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            throw errors::ImportFolderFailure("Vytvoření složky", path, errno);
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        throw errors::ImportFolderFailure("Vytvoření složky", folder, errno);
    if (!S_ISDIR(info.st_mode))
        throw errors::ImportFolderFailure("Vytvoření složky", folder, ENOTDIR);
}

// The work of one import, in a hidden folder of the services folder: removed with everything in
// it when the import fails, renamed into place when it succeeds (then released).
base::TempFolder NewStaging(const fs::path& servicesFolder) {
    std::optional<base::TempFolder> folder = base::TempFolder::Make(servicesFolder, ".import-");
    if (!folder)
        throw errors::ImportFolderFailure("Vytvoření dočasné složky ve složce", servicesFolder,
                                          errno);
    return std::move(*folder);
}

// The transfers of one import: the settings of a call, read from the parameters once, and the
// time-out over the whole import.
class Fetcher {
public:
    Fetcher(const Parameters& parameters, const WebAddress& start)
        : timeoutSeconds_(ParseTimeout(parameters.Value(Param::Timeout))),
          deadline_(timeoutSeconds_), origin_(start.origin),
          proxy_(Trim(parameters.Value(Param::Proxy))), user_(parameters.Value(Param::User)),
          password_(parameters.Value(Param::Pwd)),
          tls_(ParseSecurityProtocol(parameters.Value(Param::SecurityProtocol))),
          verifyPeer_(!ParseSwitch(Param::AllowUnstrustedSslCertificate,
                                   parameters.Value(Param::AllowUnstrustedSslCertificate))) {
        if (HasControlCharacter(proxy_))
            throw errors::ImportControlCharacter("pole „" + std::string(Info(Param::Proxy).field) +
                                                 "“");
        if (HasControlCharacter(user_))
            throw errors::ImportControlCharacter("pole „" + std::string(Info(Param::User).field) +
                                                 "“");
        const std::string file(Trim(parameters.Value(Param::CertificateFile)));
        const std::string_view thumbprint = Trim(parameters.Value(Param::CertificateThumbprint));
        if (!file.empty() || !thumbprint.empty()) {
            certificate_ = LoadClientCertificate(
                file, thumbprint.empty() ? std::string() : NormalizeThumbprint(thumbprint),
                password_, CertificateFolder());
        }
    }
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;
    ~Fetcher() { Wipe(password_); }

    // The document at `address` into `file`, at most `limit` bytes. Throws for a failed transfer
    // (as a call's), for an answer that is not a success and for the time-out; a too large
    // answer throws with `tooLarge`.
    HttpAnswer Fetch(const WebAddress& address, std::FILE* file, std::uint64_t limit,
                     const std::function<LibraryError()>& tooLarge) const {
        CheckTime();
        HttpRequest request;
        request.url = address.url;
        const WipeGuard wipeUrl(request.url); // it may hold a password ("https://u:p@host")
        request.proxy = proxy_;
        const WipeGuard wipeProxy(request.proxy);
        // The credentials go only where the service lives, and only when the server asks.
        if (!user_.empty() && address.origin == origin_) {
            request.auth.scheme = HttpAuth::Scheme::Asked;
            request.auth.user = user_;
            request.auth.password = password_;
        }
        const WipeGuard wipePassword(request.auth.password);
        request.tls = tls_;
        request.verifyPeer = verifyPeer_;
        request.certificate = certificate_.get();
        request.timeoutSeconds = timeoutSeconds_;
        request.deadline = deadline_;
        request.maxAnswerBytes = limit;
        request.answer = file;
        HttpAnswer answer;
        try {
            answer = Get(request);
        } catch (const LibraryError& error) {
            if (error.type == kTypeMessageSize)
                throw tooLarge();
            if (error.type == kTypeTimeout)
                throw TimedOut(error.technical);
            throw;
        }
        if (answer.status >= 300 && answer.status < 400)
            throw errors::ImportRedirected(address.display, answer.status, answer.redirect);
        if (answer.status < 200 || answer.status >= 300)
            throw errors::ImportHttpStatus(address.display, answer.status, answer.reasonPhrase);
        return answer;
    }

    // Throws once the import's time is up.
    void CheckTime() const {
        try {
            deadline_.Check();
        } catch (const LibraryError&) {
            throw TimedOut({});
        }
    }

private:
    [[nodiscard]] LibraryError TimedOut(const std::string& technical) const {
        LibraryError error = errors::ImportTimedOut(timeoutSeconds_);
        error.technical = technical;
        return error;
    }

    long timeoutSeconds_;
    Deadline deadline_;
    std::string origin_;
    std::string proxy_;
    std::string user_;
    std::string password_;
    TlsVersion tls_;
    bool verifyPeer_;
    std::unique_ptr<ClientCertificate> certificate_;
};

// A document found and not yet fetched.
struct Pending {
    WebAddress address;
    std::string localName;
    xml::DescriptionKind kind = xml::DescriptionKind::Wsdl; // as the element naming it says
};

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The staged copy of `text` with each staged file's path replaced by its address, so that a
// message names what the user knows.
std::string WithAddresses(std::string text, const fs::path& staging,
                          const std::map<std::string, std::string>& addressOf) {
    for (const auto& [localName, address] : addressOf) {
        const std::string path = (staging / localName).native();
        for (std::size_t at = text.find(path); at != std::string::npos;
             at = text.find(path, at + address.size()))
            text.replace(at, path.size(), address);
    }
    return text;
}

// One import from start to commit.
class Import {
public:
    Import(std::string_view url, const Parameters& parameters, const ImportOptions& options)
        : options_(options), start_(import::ParseStartAddress(url)), fetcher_(parameters, start_) {}

    ImportResult Run() {
        MakeFolders(options_.servicesFolder);
        base::TempFolder staging = NewStaging(options_.servicesFolder);
        staging_ = staging.Path();

        // The main document first: its first service names the folder and the main file.
        xml::DocPtr main = Download(start_, xml::DescriptionKind::Wsdl);
        const xmlNode* root = xmlDocGetRootElement(main.get());
        if (!xml::Is(root, kWsdlNs, "definitions"))
            throw errors::ImportNotWsdl(start_.display, xml::NamespaceOf(root),
                                        reinterpret_cast<const char*>(root->name));
        result_.name = ServiceName(root);
        result_.mainFile = result_.name + ".wsdl";
        names_.Reserve(result_.mainFile.native());
        Found(start_, result_.mainFile.native(), xml::DescriptionKind::Wsdl);
        Rewrite(main.get(), start_);
        Save(main.get(), result_.mainFile.native(), start_);
        main.reset();
        queue_.pop_front();

        // Then every document it reaches, breadth first, each address once.
        while (!queue_.empty()) {
            const Pending next = queue_.front();
            const xml::DocPtr document = Download(next.address, next.kind);
            Rewrite(document.get(), next.address);
            Save(document.get(), next.localName, next.address);
            queue_.pop_front();
        }
        // Documents elsewhere that the caller did not allow: none was fetched, all are named.
        if (!elsewhere_.empty())
            throw errors::ImportElsewhere(start_.display, elsewhere_);

        CheckInterfaces();
        if (options_.beforeCommit)
            options_.beforeCommit(result_.interfaces, staging_ / result_.mainFile, result_.name);
        result_.folder = options_.servicesFolder / result_.name;
        Commit(staging);
        result_.mainFile = result_.folder / result_.mainFile;
        return std::move(result_);
    }

private:
    // The folder's name: the main document's first service, else the address.
    std::string ServiceName(const xmlNode* root) const {
        std::string name;
        if (const xmlNode* service = xml::FirstChild(root, kWsdlNs, "service"))
            name = import::SafeName(xml::AttributeOr(service, "name"), kMaxServiceNameBytes);
        if (name.empty())
            name = import::NameFromAddress(start_);
        return name.empty() ? std::string("sluzba") : name;
    }

    // Notes a document to fetch under its local name.
    void Found(const WebAddress& address, const std::string& localName, xml::DescriptionKind kind) {
        if (localOf_.size() >= options_.limits.maxFiles)
            throw errors::ImportTooManyFiles(options_.limits.maxFiles);
        localOf_.emplace(address.url, localName);
        addressOf_.emplace(localName, address.display);
        queue_.push_back({address, localName, kind});
    }

    // Fetches and parses one document (no DTD, no entity, no network access of the parser).
    xml::DocPtr Download(const WebAddress& address, xml::DescriptionKind kind) {
        const std::uint64_t left = options_.limits.maxTotalBytes - result_.bytes;
        if (left == 0)
            throw errors::ImportTotalTooLarge(address.display, options_.limits.maxTotalBytes);
        const bool totalBinds = left < options_.limits.maxFileBytes;
        const std::uint64_t limit = totalBinds ? left : options_.limits.maxFileBytes;
        const fs::path download = staging_ / kDownloadName;
        xml::DocPtr document;
        {
            const Fd fd(::open(download.c_str(),
                               O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (fd.Get() < 0)
                throw errors::ImportFolderFailure("Zápis souboru", download, errno);
            const UniqueFile file(::fdopen(::dup(fd.Get()), "w+b"));
            if (!file)
                throw errors::ImportFolderFailure("Zápis souboru", download, errno);
            const HttpAnswer answer = fetcher_.Fetch(address, file.get(), limit, [&] {
                return totalBinds ? errors::ImportTotalTooLarge(address.display,
                                                                options_.limits.maxTotalBytes)
                                  : errors::ImportFileTooLarge(address.display,
                                                               options_.limits.maxFileBytes);
            });
            result_.bytes += answer.size;
            ++result_.files;
        }
        try {
            document = xml::ParseFile(
                download, limit, [this] { fetcher_.CheckTime(); }, kind);
        } catch (const LibraryError& error) {
            // The address and the parser's words are the server's: marked, so a password in them
            // is masked when the error is recorded.
            const std::map<std::string, std::string> self{
                {kDownloadName, Foreign(address.display)}};
            std::string message = WithAddresses(error.what(), staging_, self);
            if (const std::string detail = ": " + error.technical; !error.technical.empty()) {
                if (const std::size_t at = message.find(detail); at != std::string::npos)
                    message.replace(at, detail.size(), ": " + Foreign(error.technical));
            }
            LibraryError named(message, error.type, error.code, error.additional,
                               Foreign(error.technical), error.user);
            throw named;
        }
        std::error_code ignored;
        fs::remove(download, ignored);
        fetcher_.CheckTime();
        return document;
    }

    // Each import's and include's location: resolved against the document's address, noted to
    // fetch when new, and rewritten to the local copy's name.
    void Rewrite(xmlDoc* document, const WebAddress& address) {
        std::vector<xmlNode*> stack{xmlDocGetRootElement(document)};
        while (!stack.empty()) {
            xmlNode* node = stack.back();
            stack.pop_back();
            for (xmlNode* child = node->last; child != nullptr; child = child->prev) {
                if (child->type == XML_ELEMENT_NODE)
                    stack.push_back(child);
            }
            // Which elements name another document: the loader's table, at any depth here.
            const xml::ReferenceElement* reference = xml::ReferenceOf(node);
            if (reference == nullptr)
                continue;
            const char* attribute = reference->attribute;
            const std::optional<std::string> location = xml::Attribute(node, attribute);
            if (!location || IsBlank(*location))
                continue; // a namespace without a location names nothing to fetch
            const bool standard = xml::ImportsStandardSchema(node);
            std::optional<WebAddress> resolved;
            try {
                resolved = import::ResolveLocation(address, *location);
            } catch (const LibraryError&) {
                if (!standard)
                    throw;
            }
            // A standard schema elsewhere (its address on the internet) is built in: not
            // fetched, not asked about, its location kept. A copy on the service's own server is
            // fetched as any other document.
            if (standard && (!resolved || resolved->origin != start_.origin))
                continue;
            const WebAddress& target = *resolved;
            if (target.origin != start_.origin &&
                !options_.allowedElsewhere.contains(target.display)) {
                if (std::find(elsewhere_.begin(), elsewhere_.end(), target.display) ==
                    elsewhere_.end())
                    elsewhere_.push_back(target.display);
                continue; // not fetched; the import fails naming it
            }
            auto known = localOf_.find(target.url);
            if (known == localOf_.end()) {
                const xml::DescriptionKind kind = xml::KindOf(reference->kind);
                Found(target,
                      names_.For(target, kind == xml::DescriptionKind::Wsdl ? ".wsdl" : ".xsd"),
                      kind);
                known = localOf_.find(target.url);
            }
            if (xmlSetNsProp(node, nullptr, reinterpret_cast<const xmlChar*>(attribute),
                             reinterpret_cast<const xmlChar*>(known->second.c_str())) == nullptr)
                throw std::bad_alloc();
        }
    }

    // Writes the document, as UTF-8, to its local name in the staging folder. The copy is bounded
    // as the download is (and as the catalogue reads it): escaping can make it several times the
    // size of what was fetched ('"' in an attribute becomes "&quot;").
    void Save(xmlDoc* document, const std::string& localName, const WebAddress& address) {
        const fs::path path = staging_ / localName;
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.Get() < 0)
            throw errors::ImportFolderFailure("Zápis souboru", path, errno);
        BoundedWrite sink{fd.Get(), options_.limits.maxFileBytes,
                          options_.limits.maxTotalBytes - written_};
        // A refused write is reported here, not printed by libxml2 on standard error.
        const XmlErrorRoute route([](void* /*data*/, xmlErrorPtr /*error*/) {}, nullptr);
        xmlSaveCtxt* save = xmlSaveToIO(&BoundedWrite::Write, nullptr, &sink, "UTF-8", 0);
        if (save == nullptr)
            throw std::bad_alloc();
        const long written = xmlSaveDoc(save, document);
        const int closed = xmlSaveClose(save);
        if (sink.overFile)
            throw errors::ImportCopyTooLarge(address.display, options_.limits.maxFileBytes, false);
        if (sink.overTotal)
            throw errors::ImportCopyTooLarge(address.display, options_.limits.maxTotalBytes, true);
        if (written < 0 || closed < 0 || sink.error != 0 || ::fsync(fd.Get()) != 0 ||
            fd.Close() != 0)
            throw errors::ImportFolderFailure("Zápis souboru", path,
                                              sink.error != 0 ? sink.error
                                              : errno != 0    ? errno
                                                              : EIO);
        written_ += sink.bytes;
    }

    // libxml2's output to a descriptor, refused beyond the bounds of one copy and of all.
    struct BoundedWrite {
        int fd;
        std::uint64_t fileLimit;
        std::uint64_t totalLeft;
        std::uint64_t bytes = 0;
        bool overFile = false;
        bool overTotal = false;
        int error = 0;

        static int Write(void* context, const char* buffer, int length) {
            auto& self = *static_cast<BoundedWrite*>(context);
            const auto size = static_cast<std::uint64_t>(length);
            self.overFile = self.bytes + size > self.fileLimit;
            self.overTotal = !self.overFile && self.bytes + size > self.totalLeft;
            if (self.overFile || self.overTotal)
                return -1;
            std::size_t done = 0;
            while (done < size) {
                const ssize_t n = ::write(self.fd, buffer + done, size - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    self.error = n < 0 ? errno : EIO;
                    return -1;
                }
                done += static_cast<std::size_t>(n);
            }
            self.bytes += size;
            return length;
        }
    };

    // The staged main file as the catalogue reads it: at least one interface, or no import.
    void CheckInterfaces() {
        const fs::path mainFile = staging_ / result_.mainFile;
        std::vector<Interface> interfaces;
        try {
            interfaces = wsdl::ReadInterfaces(mainFile);
        } catch (const LibraryError& error) {
            LibraryError named = errors::ImportUnreadable(
                start_.display, WithAddresses(error.what(), staging_, addressOf_));
            named.technical = Foreign(error.technical);
            throw named;
        }
        if (interfaces.empty())
            throw errors::ImportNoInterfaces(start_.display);
        for (Interface& item : interfaces)
            result_.interfaces.push_back(std::move(item.name));
    }

    // Renames the staging folder into place at once; a folder already there is swapped out at
    // once too (when asked) and removed afterwards.
    void Commit(base::TempFolder& staging) const {
        const fs::path& target = result_.folder;
        SyncFolder(staging_);
        fetcher_.CheckTime();
        if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            staging.Release();
        } else if (errno == EEXIST || errno == ENOTEMPTY) {
            if (!options_.replace)
                throw errors::ImportServiceExists(result_.name, target);
            if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target.c_str(),
                            RENAME_EXCHANGE) != 0)
                throw errors::ImportFolderFailure("Nahrazení složky", target, errno);
            staging.Remove(); // now the old service
        } else if (errno == EINVAL || errno == ENOSYS) {
            CommitWithoutExchange(staging);
        } else {
            throw errors::ImportFolderFailure("Přesun služby do složky", target, errno);
        }
        SyncFolder(options_.servicesFolder);
    }

    // For a file system without renameat2's flags: the old folder is moved aside first and back
    // again when the new one cannot take its place.
    void CommitWithoutExchange(base::TempFolder& staging) const {
        const fs::path& target = result_.folder;
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) {
            if (::rename(staging_.c_str(), target.c_str()) != 0)
                throw errors::ImportFolderFailure("Přesun služby do složky", target, errno);
            staging.Release();
            return;
        }
        if (!options_.replace)
            throw errors::ImportServiceExists(result_.name, target);
        const fs::path aside = staging_.native() + ".old";
        if (::rename(target.c_str(), aside.c_str()) != 0)
            throw errors::ImportFolderFailure("Nahrazení složky", target, errno);
        if (::rename(staging_.c_str(), target.c_str()) != 0) {
            const int error = errno;
            static_cast<void>(::rename(aside.c_str(), target.c_str()));
            throw errors::ImportFolderFailure("Nahrazení složky", target, error);
        }
        staging.Release();
        std::error_code ignored;
        fs::remove_all(aside, ignored);
    }

    const ImportOptions& options_;
    WebAddress start_;
    Fetcher fetcher_;
    fs::path staging_;
    import::LocalNames names_;
    std::deque<Pending> queue_;
    std::map<std::string, std::string> localOf_;   // address -> local name
    std::map<std::string, std::string> addressOf_; // local name -> address as shown
    std::vector<std::string> elsewhere_;           // addresses on other servers, not allowed
    ImportResult result_;
    std::uint64_t written_ = 0; // bytes of the copies in the staging folder
};

} // namespace

std::filesystem::path ServicesFolder() {
    const fs::path config = base::XdgFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty())
        throw errors::ImportNoServicesFolder();
    return config / "Brelim" / "services";
}

ImportResult ImportService(std::string_view url, const Parameters& parameters,
                           const ImportOptions& options) {
    try {
        if (Trim(url).empty())
            throw errors::ImportUrlMissing();
        Import work(url, parameters, options);
        return work.Run();
    } catch (const LibraryError& error) {
        throw errors::ImportStopped(error);
    }
}

} // namespace quendarix

#include "DataProtection.h"
#include "LoadedLibrary.h"
#include "UserFolders.h"
#include "base/Descriptors.h"
#include "base/XdgFolders.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <span>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace plomik {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kHeaderSize = 1 + kNonceSize;
constexpr std::size_t kMinBlobSize = kHeaderSize + crypto_secretbox_MACBYTES;
static_assert(kKeySize == 32 && kNonceSize == 24 && crypto_secretbox_MACBYTES == 16);

// libsodium is loaded when a secret is first sealed or opened, not linked (LoadedLibrary.h): a
// start that reads no password loads none of it. The header gives the constants and the
// functions' types; the functions come from the library.
struct SodiumFunctions {
    decltype(&sodium_init) init = nullptr;
    decltype(&sodium_malloc) allocate = nullptr;
    decltype(&sodium_free) free = nullptr;
    decltype(&randombytes_buf) randomBytes = nullptr;
    decltype(&crypto_secretbox_easy) seal = nullptr;
    decltype(&crypto_secretbox_open_easy) open = nullptr;
};

constexpr std::tuple kSodiumFunctions{
    std::pair{"sodium_init", &SodiumFunctions::init},
    std::pair{"sodium_malloc", &SodiumFunctions::allocate},
    std::pair{"sodium_free", &SodiumFunctions::free},
    std::pair{"randombytes_buf", &SodiumFunctions::randomBytes},
    std::pair{"crypto_secretbox_easy", &SodiumFunctions::seal},
    std::pair{"crypto_secretbox_open_easy", &SodiumFunctions::open},
};

// Loaded once per process and kept to its end (guarded keys may be freed until then); null when
// libsodium cannot be loaded or does not start (sodium_init may be called from any thread).
const SodiumFunctions* LoadedSodium() {
    static const LoadedLibrary<SodiumFunctions> sodium("libsodium.so.23", kSodiumFunctions);
    static const bool started = sodium.Get() != nullptr && sodium.Get()->init() >= 0;
    return started ? sodium.Get() : nullptr;
}

// Key bytes live only in libsodium's guarded, locked allocation, which is wiped when freed.
struct SodiumFree {
    const SodiumFunctions* sodium = nullptr;
    void operator()(unsigned char* memory) const { sodium->free(memory); }
};
using SecretKey = std::unique_ptr<unsigned char, SodiumFree>;

SecretKey AllocateKey(const SodiumFunctions& sodium) {
    return {static_cast<unsigned char*>(sodium.allocate(kKeySize)), SodiumFree{&sodium}};
}

// Removes a temporary file unless it has been moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    [[nodiscard]] const char* Path() const { return path_.c_str(); }
    void Release() { path_.clear(); }

private:
    std::string path_;
};

enum class KeyState { Loaded, Missing, Unusable };

// Only a regular file of the current user that no one else may read, of exactly the key's size.
KeyState LoadKey(const fs::path& file, unsigned char* key) {
    // O_NONBLOCK: a FIFO put in the key's place must not hang the caller.
    const base::Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0)
        return errno == ENOENT ? KeyState::Missing : KeyState::Unusable;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(kKeySize))
        return KeyState::Unusable;
    const base::Transfer read =
        base::ReadAll(fd.Get(), std::as_writable_bytes(std::span(key, kKeySize)));
    return read.bytes == kKeySize ? KeyState::Loaded : KeyState::Unusable;
}

// Writes a new random key to a private temporary file beside `file`, then links it into place
// without ever replacing a key file that exists already: when another process wins the race, its
// key stands and ours is dropped.
bool CreateKeyFile(const fs::path& file, const SodiumFunctions& sodium) {
    const fs::path folder = file.parent_path();
    if (!CreatePrivateFolders(folder))
        return false;
    std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    // mkostemp opens with O_EXCL and mode 0600.
    base::Descriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    TemporaryFile temporary(pattern);
    const SecretKey key = AllocateKey(sodium);
    if (!key || ::fchmod(fd.Get(), 0600) != 0)
        return false;
    sodium.randomBytes(key.get(), kKeySize);
    if (base::WriteAll(fd.Get(), std::as_bytes(std::span(key.get(), kKeySize))).error != 0 ||
        ::fsync(fd.Get()) != 0 || fd.Close() != 0)
        return false;
    if (::link(temporary.Path(), file.c_str()) != 0 && errno != EEXIST) {
        // File systems without hard links: a rename that refuses to replace.
        if (::renameat2(AT_FDCWD, temporary.Path(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0)
            temporary.Release();
        else if (errno != EEXIST)
            return false;
    }
    SyncFolder(folder);
    return true;
}

} // namespace

fs::path DataProtection::DefaultKeyFile() {
    const fs::path dataHome = base::XdgFolder("XDG_DATA_HOME", fs::path(".local") / "share");
    return dataHome.empty() ? fs::path() : dataHome / "Brelim" / "data-protection.key";
}

DataProtection::DataProtection(fs::path keyFile) : keyFile_(std::move(keyFile)) {}

std::optional<std::vector<std::uint8_t>> DataProtection::Protect(std::string_view plain) const {
    if (keyFile_.empty() || plain.size() > crypto_secretbox_MESSAGEBYTES_MAX - kMinBlobSize)
        return std::nullopt;
    const SodiumFunctions* sodium = LoadedSodium();
    if (sodium == nullptr)
        return std::nullopt;
    const SecretKey key = AllocateKey(*sodium);
    if (!key)
        return std::nullopt;
    KeyState state = LoadKey(keyFile_, key.get());
    if (state == KeyState::Missing && CreateKeyFile(keyFile_, *sodium))
        state = LoadKey(keyFile_, key.get());
    if (state != KeyState::Loaded)
        return std::nullopt;

    std::vector<std::uint8_t> blob(kMinBlobSize + plain.size());
    blob[0] = kBlobVersion;
    sodium->randomBytes(blob.data() + 1, kNonceSize);
    static constexpr char kNothing = 0;
    const auto* text =
        reinterpret_cast<const unsigned char*>(plain.empty() ? &kNothing : plain.data());
    if (sodium->seal(blob.data() + kHeaderSize, text, plain.size(), blob.data() + 1, key.get()) !=
        0)
        return std::nullopt;
    return blob;
}

std::optional<std::string> DataProtection::Unprotect(std::span<const std::uint8_t> blob) const {
    if (keyFile_.empty() || blob.size() < kMinBlobSize || blob[0] != kBlobVersion)
        return std::nullopt;
    const SodiumFunctions* sodium = LoadedSodium();
    if (sodium == nullptr)
        return std::nullopt;
    const SecretKey key = AllocateKey(*sodium);
    if (!key || LoadKey(keyFile_, key.get()) != KeyState::Loaded)
        return std::nullopt;
    std::string plain(blob.size() - kMinBlobSize, '\0');
    if (sodium->open(reinterpret_cast<unsigned char*>(plain.data()), blob.data() + kHeaderSize,
                     blob.size() - kHeaderSize, blob.data() + 1, key.get()) != 0)
        return std::nullopt;
    return plain;
}

} // namespace plomik

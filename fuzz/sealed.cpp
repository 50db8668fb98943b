// The sealed-password blob: any bytes read back from the settings file as a stored password, and
// the round trip of any password. The key file holds a fixed key written at the start, so that
// the seeds (sealed with it) open and their mutations reach every check of the blob.

#include "DataProtection.h"
#include "FuzzSupport.h"

#include <fcntl.h>

#include <vector>

namespace {

// The fuzzing key, 32 bytes; seal-seeds.py seals the seeds with it.
constexpr std::string_view kKey = "Quendarix fuzz key - not secret!";
static_assert(kKey.size() == 32);

// Header (version, nonce) and MAC around the sealed text.
constexpr std::size_t kOverhead = 1 + 24 + 16;

std::filesystem::path WriteKey(const std::filesystem::path& folder) {
    std::filesystem::path file = folder / "data-protection.key";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    fuzz::Check(fd >= 0, "creating the key file", file.string());
    const bool written = ::write(fd, kKey.data(), kKey.size()) == std::ssize(kKey);
    fuzz::Check(::close(fd) == 0 && written, "writing the key file");
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::TempFolder folder;
    static const plomik::DataProtection protection(WriteKey(folder.Path()));
    const std::span<const std::uint8_t> input(data, size);

    // As a stored blob: it opens only when it was sealed with the key, and then holds all of it.
    if (const auto opened = protection.Unprotect(input))
        fuzz::Check(opened->size() + kOverhead == size, "an opened blob of the wrong length");

    // As a password: sealed, it opens to itself; cut or changed, it does not open.
    const std::string_view password = fuzz::Bytes(data, size);
    const auto blob = protection.Protect(password);
    fuzz::Check(blob.has_value(), "sealing failed");
    fuzz::Check(blob->size() == size + kOverhead, "a sealed blob of the wrong length");
    fuzz::Check(protection.Unprotect(*blob) == std::optional<std::string>(password),
                "the password does not open to itself");
    std::vector<std::uint8_t> changed = *blob;
    changed[size % changed.size()] ^= 0x01;
    fuzz::Check(!protection.Unprotect(changed), "a changed blob opened");
    fuzz::Check(!protection.Unprotect(std::span(*blob).first(blob->size() - 1)),
                "a cut blob opened");
    return 0;
}

#pragma once
// Per-user data protection: seals short secrets (the stored password) with libsodium's
// crypto_secretbox under a random 32-byte key kept in a per-user key file (mode 0600, in a folder
// created with mode 0700). The key file is created once and never replaced; the key is read for
// each call into guarded memory and wiped afterwards.
//
// Blob format, version 1: one version byte (1), a 24-byte random nonce, then the secretbox
// ciphertext (16-byte MAC followed by the encrypted text).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plomik {

class DataProtection {
public:
    static constexpr std::uint8_t kBlobVersion = 1;

    // $XDG_DATA_HOME (or ~/.local/share)/Brelim/data-protection.key
    static std::filesystem::path DefaultKeyFile();

    explicit DataProtection(std::filesystem::path keyFile = DefaultKeyFile());

    // Seals `plain` for the current user; creates the key file when it is missing. nullopt on
    // failure, also when the key file is not a private 32-byte file of the current user.
    std::optional<std::vector<std::uint8_t>> Protect(std::string_view plain) const;
    // Opens a blob; nullopt when the key file is missing or unusable, or the blob does not open
    // (another key, changed, cut short, unknown version). Never creates the key file.
    std::optional<std::string> Unprotect(std::span<const std::uint8_t> blob) const;

    [[nodiscard]] const std::filesystem::path& KeyFile() const { return keyFile_; }

private:
    std::filesystem::path keyFile_;
};

} // namespace plomik

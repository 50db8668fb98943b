#pragma once
// The per-user settings store: a typed, hierarchical store of keys and values in one SQLite
// database per user. Keys are named by their full path with "\" between the components; key and
// value names are compared without regard to case (Unicode simple case folding of UTF-8 names,
// ASCII-only folding for names that are not valid UTF-8). An empty component is a key with an
// empty name under its parent. The store never deletes keys or values, and it never writes into a
// file that is not a sound store of its own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace plomik {

namespace detail {
struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
} // namespace detail

// The stored codes are the registry's: REG_SZ 1, REG_BINARY 3, REG_DWORD 4.
enum class ValueType { String, DWord, Binary };

struct StoredValue {
    ValueType type;
    std::vector<std::uint8_t> data;

    friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

class SettingsKey;

class SettingsStore {
public:
    // $XDG_CONFIG_HOME (or ~/.config)/Brelim/user-settings.sqlite
    static std::filesystem::path DefaultPath();

    explicit SettingsStore(std::filesystem::path file = DefaultPath());

    // Creates or opens a key for writing, with every missing key on its path; creates the database
    // file (mode 0600) and its folders (mode 0700) when missing. nullopt on any failure: a folder
    // or file that cannot be written, a damaged file, a database of another program.
    std::optional<SettingsKey> CreateKey(std::string_view path);
    // Opens an existing key for reading. nullopt when the key or the database does not exist or
    // cannot be read. Never creates anything; the only write is SQLite rolling back a journal that
    // a crashed writer left, which restores the last committed state.
    std::optional<SettingsKey> OpenKey(std::string_view path) const;

    [[nodiscard]] const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
};

// An open key: it holds its own database connection, which is closed exactly once, by Close() or
// by the destructor. A key opened by OpenKey reads only; a key from CreateKey reads and writes.
class SettingsKey {
public:
    SettingsKey(SettingsKey&&) noexcept = default;
    SettingsKey& operator=(SettingsKey&&) noexcept = default;
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;
    ~SettingsKey() = default;

    // Reads a value; nullopt when it is missing or cannot be read, or when its data is larger than
    // `capacity` bytes (the whole value must fit).
    std::optional<StoredValue> ReadValue(std::string_view name, std::size_t capacity) const;
    // Writes a value, replacing one of the same name whatever its type. A DWord value must be 4
    // bytes. False on failure (also on a key opened for reading, or a closed key). The write is
    // committed to disk when it returns.
    bool WriteValue(std::string_view name, ValueType type, std::span<const std::uint8_t> data);

    // Reads a 32-bit number the way the registry's query into a DWORD buffer does: the value's
    // bytes, least significant first, the missing high bytes zero. nullopt when the value is
    // missing or longer than four bytes. The type is not looked at.
    std::optional<std::uint32_t> ReadDWord(std::string_view name) const;
    // Writes a DWord value: the four bytes of `value`, least significant first.
    bool WriteDWord(std::string_view name, std::uint32_t value);
    // Closes the key; further reads and writes fail. Idempotent.
    void Close() { db_.reset(); }

    [[nodiscard]] bool IsOpen() const { return db_ != nullptr; }
    [[nodiscard]] bool IsWritable() const { return db_ != nullptr && writable_; }

private:
    using Connection = std::unique_ptr<sqlite3, detail::SqliteCloser>;

    friend class SettingsStore;
    SettingsKey(Connection db, std::int64_t id, bool writable);

    Connection db_;
    std::int64_t id_ = 0;
    bool writable_ = false;
};

} // namespace plomik

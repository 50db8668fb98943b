#include "SettingsStore.h"
#include "UserFolders.h"
#include "base/XdgFolders.h"

#include <QString>
#include <QStringDecoder>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plomik {
namespace fs = std::filesystem;

namespace {

// Another copy of the tool may hold the lock for the few milliseconds of its write. The wait polls
// every millisecond, for at least five seconds: SQLite's own busy timeout backs off to 100 ms
// sleeps, and under steady contention one writer then starves the other for a second or more.
constexpr int kLockAttempts = 5000;
// "PLMK" in the database header marks a store of ours; user_version is the schema version.
constexpr int kApplicationId = 0x504C4D4B;
constexpr int kSchemaVersion = 1;
// A DWord value is exactly this long.
constexpr std::size_t kDWordSize = 4;

constexpr const char* kCreateSchema = R"sql(
CREATE TABLE settings_keys (
    id     INTEGER PRIMARY KEY,
    path   TEXT NOT NULL,
    folded TEXT NOT NULL UNIQUE
);
CREATE TABLE settings_values (
    key_id INTEGER NOT NULL REFERENCES settings_keys (id),
    name   TEXT NOT NULL,
    folded TEXT NOT NULL,
    type   INTEGER NOT NULL CHECK (type IN (1, 3, 4)),
    data   BLOB NOT NULL,
    PRIMARY KEY (key_id, folded)
) WITHOUT ROWID;
PRAGMA application_id = 1347177803;
PRAGMA user_version = 1;
)sql";
// The schema text spells both numbers out; keep them in step.
static_assert(kApplicationId == 1347177803 && kSchemaVersion == 1);

struct TypeCode {
    ValueType type;
    int code;
};
constexpr TypeCode kTypeCodes[] = {
    {ValueType::String, 1},
    {ValueType::Binary, 3},
    {ValueType::DWord, 4},
};

int CodeOf(ValueType type) {
    for (const auto& entry : kTypeCodes) {
        if (entry.type == type)
            return entry.code;
    }
    return 0;
}

std::optional<ValueType> TypeOf(int code) {
    for (const auto& entry : kTypeCodes) {
        if (entry.code == code)
            return entry.type;
    }
    return std::nullopt;
}

// ---- names

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The comparison form of a key path or value name: Unicode simple case folding of valid UTF-8;
// bytes that are not valid UTF-8 fold their ASCII letters only, so they never meet a valid name.
std::string Fold(std::string_view name) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(name.data(), std::ssize(name)));
    if (!decoder.hasError())
        return text.toCaseFolded().toStdString();
    std::string folded(name);
    for (char& c : folded)
        c = AsciiLower(c);
    return folded;
}

// Names cross the store as zero-terminated texts, so a zero byte cannot be part of one.
bool IsValidName(std::string_view name) {
    return name.find('\0') == std::string_view::npos && name.size() <= INT_MAX;
}

// ---- files and folders

// An empty file is an empty SQLite database; creating it ourselves gives it mode 0600, which its
// journal files then inherit.
bool CreateEmptyFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    SyncFolder(file.parent_path());
    return true;
}

// ---- SQLite

struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

bool BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // A null pointer would bind NULL; an empty name is an empty text.
    return sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(),
                             static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool BindBlob(sqlite3_stmt* statement, int index, std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t kNone = 0;
    return sqlite3_bind_blob(statement, index, data.empty() ? &kNone : data.data(),
                             static_cast<int>(data.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// Runs fixed SQL of our own (no outside input), one or more statements.
bool Execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<std::int64_t> QueryInteger(sqlite3* db, const char* sql) {
    const Statement statement = Prepare(db, sql);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}

bool QuickCheckPasses(sqlite3* db) {
    const Statement statement = Prepare(db, "PRAGMA quick_check(1)");
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return false;
    const auto* result = sqlite3_column_text(statement.get(), 0);
    return result && std::string_view(reinterpret_cast<const char*>(result)) == "ok";
}

enum class Content { Ours, Empty, Unusable };

// Only a sound store of ours is read or written; an empty database may become one. Anything else
// (damaged, another program's, a newer schema) is left as it is.
Content Inspect(sqlite3* db) {
    if (!QuickCheckPasses(db))
        return Content::Unusable;
    const auto applicationId = QueryInteger(db, "PRAGMA application_id");
    const auto version = QueryInteger(db, "PRAGMA user_version");
    const auto objects = QueryInteger(db, "SELECT count(*) FROM sqlite_master");
    if (!applicationId || !version || !objects)
        return Content::Unusable;
    if (*applicationId == kApplicationId && *version == kSchemaVersion)
        return Content::Ours;
    if (*applicationId == 0 && *version == 0 && *objects == 0)
        return Content::Empty;
    return Content::Unusable;
}

// BEGIN IMMEDIATE takes the write lock up front (waiting out another writer), so the transaction
// never has to upgrade a read lock, which SQLite cannot wait for. Rolls back unless committed.
class Transaction {
public:
    Transaction(sqlite3* db, bool write)
        : db_(db), active_(Execute(db, write ? "BEGIN IMMEDIATE" : "BEGIN")) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (active_)
            Execute(db_, "ROLLBACK");
    }
    [[nodiscard]] bool IsActive() const { return active_; }
    bool Commit() {
        if (!active_ || !Execute(db_, "COMMIT"))
            return false;
        active_ = false;
        return true;
    }

private:
    sqlite3* db_;
    bool active_;
};

// The folded path of every key from the top down to `path` itself.
std::vector<std::string_view> PathPrefixes(std::string_view path) {
    std::vector<std::string_view> prefixes;
    for (std::size_t end = path.find('\\'); end != std::string_view::npos;
         end = path.find('\\', end + 1))
        prefixes.push_back(path.substr(0, end));
    prefixes.push_back(path);
    return prefixes;
}

std::optional<std::int64_t> FindKey(sqlite3* db, std::string_view path) {
    const Statement select = Prepare(db, "SELECT id FROM settings_keys WHERE folded = ?1");
    const std::string folded = Fold(path);
    if (!select || !BindText(select.get(), 1, folded) || sqlite3_step(select.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(select.get(), 0);
}

bool InsertKeys(sqlite3* db, std::string_view path) {
    const Statement insert = Prepare(db, "INSERT INTO settings_keys (path, folded) VALUES (?1, ?2) "
                                         "ON CONFLICT (folded) DO NOTHING");
    if (!insert)
        return false;
    for (const std::string_view prefix : PathPrefixes(path)) {
        const std::string folded = Fold(prefix);
        if (!BindText(insert.get(), 1, prefix) || !BindText(insert.get(), 2, folded) ||
            sqlite3_step(insert.get()) != SQLITE_DONE)
            return false;
        sqlite3_reset(insert.get());
    }
    return true;
}

using Connection = std::unique_ptr<sqlite3, detail::SqliteCloser>;

int WaitForLock(void* /*unused*/, int attempt) {
    if (attempt >= kLockAttempts)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

// Opens a connection without URI interpretation of the name. A writable connection is refused
// when SQLite could only open the file for reading.
Connection Connect(const fs::path& file, bool writable) {
    sqlite3* raw = nullptr;
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    const int result = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Connection db(raw);
    if (result != SQLITE_OK || (writable && sqlite3_db_readonly(raw, "main") != 0))
        return nullptr;
    sqlite3_busy_handler(raw, WaitForLock, nullptr);
    // No schema trick of a foreign file may run SQL functions or corrupt the file on purpose.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // FULL: each commit is on disk before it returns. secure_delete: a replaced value's old bytes
    // are overwritten, so a value sealed now leaves no clear copy from before in the file (Debian
    // builds SQLite with it on; other builds may not). (Only writers need these; they read the
    // schema, which would hide a left-over journal from a reader's first check.)
    if (writable && !Execute(raw, "PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON; "
                                  "PRAGMA secure_delete = ON"))
        return nullptr;
    return db;
}

// SQLite rolls a left-over journal back when a writable connection first reads the file.
bool RollBackInterruptedWrite(const fs::path& file) {
    const Connection db = Connect(file, true);
    return db && QueryInteger(db.get(), "PRAGMA user_version").has_value();
}

} // namespace

void detail::SqliteCloser::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

// ---- SettingsStore

fs::path SettingsStore::DefaultPath() {
    const fs::path configHome = base::XdgFolder("XDG_CONFIG_HOME", ".config");
    return configHome.empty() ? fs::path() : configHome / "Brelim" / "user-settings.sqlite";
}

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) {}

std::optional<SettingsKey> SettingsStore::CreateKey(std::string_view path) {
    if (file_.empty() || !IsValidName(path))
        return std::nullopt;
    std::error_code error;
    if (!fs::exists(file_, error)) {
        if (error || !CreatePrivateFolders(file_.parent_path()) || !CreateEmptyFile(file_))
            return std::nullopt;
    }
    auto db = Connect(file_, true);
    if (!db)
        return std::nullopt;
    Transaction transaction(db.get(), true);
    if (!transaction.IsActive())
        return std::nullopt;
    switch (Inspect(db.get())) {
    case Content::Ours:
        break;
    case Content::Empty:
        if (!Execute(db.get(), kCreateSchema))
            return std::nullopt;
        break;
    case Content::Unusable:
        return std::nullopt;
    }
    if (!InsertKeys(db.get(), path))
        return std::nullopt;
    const auto id = FindKey(db.get(), path);
    if (!id || !transaction.Commit())
        return std::nullopt;
    return SettingsKey(std::move(db), *id, true);
}

std::optional<SettingsKey> SettingsStore::OpenKey(std::string_view path) const {
    if (file_.empty() || !IsValidName(path))
        return std::nullopt;
    // SQLite would not create the file either; asking first keeps a missing store cheap.
    std::error_code error;
    if (!fs::is_regular_file(file_, error))
        return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto db = Connect(file_, false);
        if (!db)
            return std::nullopt;
        Transaction transaction(db.get(), false);
        if (transaction.IsActive() && Inspect(db.get()) == Content::Ours) {
            const auto id = FindKey(db.get(), path);
            if (!id || !transaction.Commit())
                return std::nullopt;
            return SettingsKey(std::move(db), *id, false);
        }
        // A copy of the tool that died in the middle of a write left its journal behind. A
        // read-only connection cannot roll it back; without that the settings would look lost
        // until the next save, so let a writable connection restore the last committed state.
        if (sqlite3_extended_errcode(db.get()) != SQLITE_READONLY_ROLLBACK ||
            !RollBackInterruptedWrite(file_))
            return std::nullopt;
    }
    return std::nullopt;
}

// ---- SettingsKey

SettingsKey::SettingsKey(Connection db, std::int64_t id, bool writable)
    : db_(std::move(db)), id_(id), writable_(writable) {}

std::optional<StoredValue> SettingsKey::ReadValue(std::string_view name,
                                                  std::size_t capacity) const {
    if (!db_ || !IsValidName(name))
        return std::nullopt;
    const Statement select = Prepare(
        db_.get(), "SELECT type, data FROM settings_values WHERE key_id = ?1 AND folded = ?2");
    const std::string folded = Fold(name);
    if (!select || sqlite3_bind_int64(select.get(), 1, id_) != SQLITE_OK ||
        !BindText(select.get(), 2, folded) || sqlite3_step(select.get()) != SQLITE_ROW)
        return std::nullopt;
    const auto type = TypeOf(sqlite3_column_int(select.get(), 0));
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(select.get(), 1));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 1));
    if (!type || size > capacity || (size > 0 && !bytes))
        return std::nullopt;
    return StoredValue{*type, std::vector<std::uint8_t>(bytes, bytes + size)};
}

bool SettingsKey::WriteValue(std::string_view name, ValueType type,
                             std::span<const std::uint8_t> data) {
    if (!IsWritable() || !IsValidName(name) || data.size() > INT_MAX || CodeOf(type) == 0 ||
        (type == ValueType::DWord && data.size() != kDWordSize))
        return false;
    Transaction transaction(db_.get(), true);
    if (!transaction.IsActive())
        return false;
    const Statement upsert =
        Prepare(db_.get(), "INSERT INTO settings_values (key_id, name, folded, type, data) "
                           "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (key_id, folded) "
                           "DO UPDATE SET type = excluded.type, data = excluded.data");
    const std::string folded = Fold(name);
    if (!upsert || sqlite3_bind_int64(upsert.get(), 1, id_) != SQLITE_OK ||
        !BindText(upsert.get(), 2, name) || !BindText(upsert.get(), 3, folded) ||
        sqlite3_bind_int(upsert.get(), 4, CodeOf(type)) != SQLITE_OK ||
        !BindBlob(upsert.get(), 5, data) || sqlite3_step(upsert.get()) != SQLITE_DONE)
        return false;
    return transaction.Commit();
}

std::optional<std::uint32_t> SettingsKey::ReadDWord(std::string_view name) const {
    const auto value = ReadValue(name, kDWordSize);
    if (!value)
        return std::nullopt;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < value->data.size(); ++i)
        number |= std::uint32_t{value->data[i]} << (8 * i);
    return number;
}

bool SettingsKey::WriteDWord(std::string_view name, std::uint32_t value) {
    const std::array<std::uint8_t, kDWordSize> bytes{
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return WriteValue(name, ValueType::DWord, bytes);
}

} // namespace plomik

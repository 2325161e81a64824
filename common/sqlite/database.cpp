/*
 * Opens one SQLite connection, sets it up, and runs or prepares SQL on it, turning failures into
 * SqliteError. The static open builds the object only once SQLite has given it a usable handle,
 * and from then on the object owns that handle. Cached statements leave m_cache while in use and
 * come back through returnToCache, so a list holds idle ones only. Error codes are kept twice: the
 * low byte as the primary code, and the full extended code.
 */
#include "common/sqlite/database.h"

#include "common/sqlite/log_write_gathering.h"
#include "common/sqlite/statement.h"

#include <sqlite3.h>

#include <cctype>
#include <utility>

namespace qiro::common::sqlite {

bool SqliteError::isBusy() const noexcept { return m_code == SQLITE_BUSY || m_code == SQLITE_LOCKED; }

bool SqliteError::isConstraint() const noexcept { return m_code == SQLITE_CONSTRAINT; }

bool SqliteError::isDecodeError() const noexcept { return m_extendedCode == kDecodeCode; }

bool SqliteError::isNoRow() const noexcept { return m_extendedCode == kNoRowCode; }

Database::Database(sqlite3 *db, std::string path, Options options)
    : m_db(db), m_path(std::move(path)), m_options(options) {}

// The source's handle becomes null, so its destructor closes nothing.
Database::Database(Database &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_path(std::move(other.m_path)),
      m_options(other.m_options),
      m_cache(std::move(other.m_cache)) {}

Database &Database::operator=(Database &&other) noexcept {
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_options = other.m_options;
        m_cache = std::move(other.m_cache);
    }
    return *this;
}

Database::~Database() { close(); }

void Database::close() noexcept {
    if (!m_db) return;
    // Only idle statements are here. One still lent out keeps the connection alive inside SQLite
    // until it is finalized, which sqlite3_close_v2 permits.
    for (auto &[sql, list] : m_cache)
        for (sqlite3_stmt *stmt : list)
            sqlite3_finalize(stmt);
    m_cache.clear();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

namespace {

// SQLite's count of the memory it holds takes one process-wide mutex on every
// allocation: threads that write and read at the same time queued on it.
// Nothing here reads that count. Must run before the library starts (the
// first open); a library another part started already keeps its setting.
void configureLibraryOnce() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

} // namespace

Database Database::open(const std::string &path, const Options &options) {
    configureLibraryOnce();
    // SQLite takes no lock of its own on this connection, so callers must keep it to one thread at
    // a time.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (options.readOnly)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, flags, options.gatherLogWrites ? logWriteGatheringVfs() : nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle. It holds the message, so the text is copied
        // before the handle is closed.
        std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        const int ext = raw ? sqlite3_extended_errcode(raw) : rc;
        if (raw) sqlite3_close_v2(raw);
        throw SqliteError("unable to open database file \"" + path + "\": " + message, rc & 0xff, ext);
    }
    // Result codes now carry the detail in their upper bits: a unique violation arrives as 2067,
    // and 2067 & 0xff gives 19, SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(raw, 1);
    // From here db owns the handle, so a throw below closes it.
    Database db(raw, path, options);
    // Set before the journal mode, since that switch may have to wait for another connection's
    // lock.
    sqlite3_busy_timeout(raw, static_cast<int>(options.busyTimeout.count()));
    if (options.wal && !options.readOnly) {
        // SQLite answers with the mode now in force instead of failing: an in-memory database says
        // "memory", which is rejected below.
        const std::string mode = db.pragmaValue("journal_mode = WAL");
        std::string lower;
        for (char c : mode)
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (lower != "wal")
            throw SqliteError("could not switch \"" + path + "\" to WAL (journal mode is " + mode + ")", SQLITE_ERROR);
    }
    db.exec(options.foreignKeys ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
    if (options.queryOnly) db.exec("PRAGMA query_only = 1");
    return db;
}

void Database::throwLastError(int rc, std::string_view context) const {
    std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    const int ext = m_db ? sqlite3_extended_errcode(m_db) : rc;
    if (!context.empty()) message = std::string(context) + ": " + message;
    throw SqliteError(message, rc & 0xff, ext);
}

void Database::exec(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    std::string text(sql);
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(message, rc & 0xff, sqlite3_extended_errcode(m_db));
    }
}

Statement Database::prepare(std::string_view sql) {
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) throwLastError(rc);
    // Blank or comment-only text compiles without error but yields no statement.
    if (!stmt) throw SqliteError("empty statement", SQLITE_MISUSE);
    if (tail) {
        const char *end = sql.data() + sql.size();
        // Only spaces and semicolons may follow: "SELECT 1; " passes, while "SELECT 1; SELECT 2"
        // throws, as does a trailing comment.
        for (const char *p = tail; p < end; ++p) {
            if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
                sqlite3_finalize(stmt);
                throw SqliteError("more than one statement in: " + std::string(sql), SQLITE_MISUSE);
            }
        }
    }
    return Statement(this, stmt, std::string(sql), false);
}

Statement Database::prepareCached(std::string_view sql) {
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && !it->second.empty()) {
        // Taken out of the list, so a nested use of the same SQL gets a statement of its own.
        sqlite3_stmt *stmt = it->second.back();
        it->second.pop_back();
        return Statement(this, stmt, &it->first);
    }
    Statement fresh = prepare(sql);
    fresh.m_cached = true;
    return fresh;
}

void Database::returnToCache(const std::string &sql, sqlite3_stmt *stmt) noexcept {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // Storing may allocate and this function is noexcept, so on failure the statement is finalized
    // rather than leaked.
    try {
        m_cache[sql].push_back(stmt);
    } catch (...) {
        sqlite3_finalize(stmt);
    }
}

std::int64_t Database::changes() const { return sqlite3_changes64(m_db); }

std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

bool Database::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

std::string Database::pragmaValue(std::string_view pragma) {
    Statement st = prepare("PRAGMA " + std::string(pragma));
    if (!st.step()) return {};
    return st.textAt(0);
}

void Database::setForeignKeys(bool on) { exec(on ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF"); }

bool Database::foreignKeys() { return pragmaValue("foreign_keys") == "1"; }

} // namespace qiro::common::sqlite

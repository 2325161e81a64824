#pragma once

// One SQLite connection. Not thread-safe by itself: a connection is used by
// one thread at a time (ConnectionPool hands out exclusive leases).

#include "common/sqlite/sqlite_error.h"
#include "common/sqlite/statement.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qiro::common::sqlite {

class Database {
public:
    struct Options {
        bool create = true; // create the file when it does not exist
        bool readOnly = false;
        bool wal = true;         // PRAGMA journal_mode = WAL
        bool foreignKeys = true; // PRAGMA foreign_keys = ON
        bool queryOnly = false;  // PRAGMA query_only = 1 (reader connections)
        std::chrono::milliseconds busyTimeout{5000};
        // Extra tries of BEGIN / COMMIT that still report SQLITE_BUSY after the
        // busy timeout (WAL snapshot and recovery cases the handler does not see).
        int busyRetries = 5;
        // Open through logWriteGatheringVfs() (log_write_gathering.h).
        bool gatherLogWrites = false;
    };

    // Opens (and by default creates) the file and applies the options, the
    // journal mode first, then foreign keys. Throws SqliteError.
    static Database open(const std::string &path, const Options &options);
    static Database open(const std::string &path) { return open(path, Options{}); }
    static Database open(const QString &path, const Options &options) { return open(path.toStdString(), options); }

    Database(Database &&other) noexcept;
    Database &operator=(Database &&other) noexcept;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    ~Database();

    // Runs one or more statements that return no rows of interest.
    void exec(std::string_view sql);

    // A fresh prepared statement (one statement; trailing text is an error).
    Statement prepare(std::string_view sql);
    // A prepared statement kept by the connection and reused: it is reset and
    // its bindings cleared when the returned Statement goes out of scope.
    Statement prepareCached(std::string_view sql);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    std::int64_t lastInsertRowId() const;
    bool inTransaction() const;

    // Value of a pragma that returns one row, as text ("wal", "1", ...).
    std::string pragmaValue(std::string_view pragma);
    void setForeignKeys(bool on);
    bool foreignKeys();

    const std::string &path() const { return m_path; }
    const Options &options() const { return m_options; }
    sqlite3 *handle() const { return m_db; }

    // Throws SqliteError built from the connection's last error.
    [[noreturn]] void throwLastError(int rc, std::string_view context = {}) const;

private:
    friend class Statement;
    Database(sqlite3 *db, std::string path, Options options);
    void close() noexcept;
    void returnToCache(const std::string &sql, sqlite3_stmt *stmt) noexcept;

    // Looked up by the caller's text as it is: no copy of a statement's SQL
    // at every use.
    struct SqlHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view sql) const noexcept { return std::hash<std::string_view>{}(sql); }
    };

    sqlite3 *m_db = nullptr;
    std::string m_path;
    Options m_options;
    // Keys stay in place while the connection is open: a cached statement
    // points at its own.
    std::unordered_map<std::string, std::vector<sqlite3_stmt *>, SqlHash, std::equal_to<>> m_cache;
};

} // namespace qiro::common::sqlite

#include "common/sqlite/transaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace qiro::common::sqlite {

namespace {

// Runs a BEGIN or COMMIT, retrying SQLITE_BUSY that outlived the busy
// timeout a bounded number of times with a short, growing pause.
void runWithBusyRetry(Database &db, const char *sql) {
    const int tries = db.options().busyRetries + 1;
    for (int attempt = 1;; ++attempt) {
        char *error = nullptr;
        const int rc = sqlite3_exec(db.handle(), sql, nullptr, nullptr, &error);
        if (rc == SQLITE_OK) return;
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        const int primary = rc & 0xff;
        if ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && attempt < tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10 << std::min(attempt - 1, 5)));
            continue;
        }
        throw SqliteError(message, primary, sqlite3_extended_errcode(db.handle()));
    }
}

} // namespace

Transaction::Transaction(Database &db, Mode mode) : m_db(db) {
    const char *sql = mode == Mode::Immediate   ? "BEGIN IMMEDIATE"
                      : mode == Mode::Exclusive ? "BEGIN EXCLUSIVE"
                                                : "BEGIN DEFERRED";
    runWithBusyRetry(m_db, sql);
    m_open = true;
}

Transaction::~Transaction() {
    if (m_open) {
        // Best effort; the connection rolls back on its own if this fails.
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_open = false;
    }
}

void Transaction::commit() {
    if (!m_open) throw SqliteError("commit of a transaction that is not open", SQLITE_MISUSE);
    try {
        runWithBusyRetry(m_db, "COMMIT");
    } catch (...) {
        // A failed COMMIT can leave the transaction open; the destructor
        // rolls it back.
        if (!m_db.inTransaction()) m_open = false;
        throw;
    }
    m_open = false;
}

void Transaction::rollback() {
    if (!m_open) return;
    m_open = false;
    if (!m_db.inTransaction()) return; // SQLite already rolled back (e.g. after a failed COMMIT)
    m_db.exec("ROLLBACK");
}

} // namespace qiro::common::sqlite

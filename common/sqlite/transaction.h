#pragma once

// A transaction on one connection. Immediate by default: the write lock is
// taken at BEGIN, so a transaction that reads and then writes cannot fail
// half-way with SQLITE_BUSY under WAL. BEGIN and COMMIT retry SQLITE_BUSY a
// bounded number of times after the busy timeout. Destroying an open
// transaction rolls it back.

#include "common/sqlite/database.h"

namespace qiro::common::sqlite {

class Transaction {
public:
    enum class Mode { Deferred, Immediate, Exclusive };

    explicit Transaction(Database &db, Mode mode = Mode::Immediate);
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction();

    void commit();
    void rollback();
    bool isOpen() const { return m_open; }
    Database &db() { return m_db; }

private:
    Database &m_db;
    bool m_open = false;
};

} // namespace qiro::common::sqlite

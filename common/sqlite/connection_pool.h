#pragma once

// A small set of connections to one database file, safe to share between
// threads: one writer connection (all writes go through it, one at a time)
// and up to maxConnections - 1 reader connections (query_only). Each lease
// is exclusive; waiters are served in the order they asked and give up
// after acquireTimeout with a SqliteError (SQLITE_BUSY).

#include "common/sqlite/database.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qiro::common::sqlite {

class ConnectionPool {
public:
    struct Options {
        Database::Options database;
        int maxConnections = 5; // writer included; at least 1
        std::chrono::milliseconds acquireTimeout{5000};
        // A wait longer than this is reported through slowWaitHandler.
        std::chrono::milliseconds slowWaitThreshold{2000};
        std::function<void(std::chrono::milliseconds waited)> slowWaitHandler;
        // Page cache of each reader connection in KiB (0: SQLite's own 2 MiB).
        int readerCacheKib = 0;
        // A free reader unused this long is closed, one open this long is
        // replaced (zero: never); the writer stays open as the one kept.
        std::chrono::milliseconds readerIdleTimeout{0};
        std::chrono::milliseconds readerLifetime{0};
        // Each reader runs "SELECT 1" before it is handed out; one that fails
        // is replaced by a fresh connection.
        bool testReadersBeforeLease = false;
        // The pool's time (the steady clock when empty).
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    class Lease {
    public:
        Lease() = default;
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();

        Database &db() const { return *m_db; }
        Database *operator->() const { return m_db; }
        Database &operator*() const { return *m_db; }
        explicit operator bool() const { return m_db != nullptr; }

    private:
        friend class ConnectionPool;
        Lease(ConnectionPool *pool, Database *db, bool writer) : m_pool(pool), m_db(db), m_writer(writer) {}
        void release() noexcept;

        ConnectionPool *m_pool = nullptr;
        Database *m_db = nullptr;
        bool m_writer = false;
    };

    // Opens the writer connection at once (it creates the file). Throws
    // SqliteError when it cannot be opened.
    ConnectionPool(std::string path, Options options);
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;
    ~ConnectionPool();

    // The writer connection, exclusively. Use it for every write and for
    // reads that must see the state a following write replaces. A thread
    // that already holds it gets an error at once instead of waiting for
    // itself (pass the held connection down instead).
    Lease writer();
    // A reader connection (opened on first need). With maxConnections == 1
    // the writer serves reads too.
    Lease reader();

    const std::string &path() const { return m_path; }
    const Options &options() const { return m_options; }
    int openConnections() const;

private:
    struct Waiter {};
    Lease acquire(bool writer);
    void giveBack(Database *db, bool writer) noexcept;
    std::unique_ptr<Database> openConnection(bool writer);
    std::chrono::steady_clock::time_point now() const;
    // Takes the free readers past their idle time or lifetime out of the
    // pool (the caller closes them outside the lock).
    void retireReaders(std::vector<std::unique_ptr<Database>> &closing);
    std::unique_ptr<Database> takeReader(Database *db);

    std::string m_path;
    Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Waiter *> m_writerQueue;
    std::deque<Waiter *> m_readerQueue;
    std::unique_ptr<Database> m_writerDb;
    bool m_writerBusy = false;
    std::thread::id m_writerOwner;
    std::vector<std::unique_ptr<Database>> m_readers;
    std::vector<Database *> m_freeReaders;
    struct ReaderTimes {
        std::chrono::steady_clock::time_point opened, returned;
    };
    std::unordered_map<Database *, ReaderTimes> m_readerTimes;
    int m_openingReaders = 0;
};

} // namespace qiro::common::sqlite

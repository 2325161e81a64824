/*
 * Lends out SQLite connections as leases: one writer, opened with the pool, and up to
 * maxConnections - 1 query-only readers, opened on demand. acquire() queues callers by kind and
 * serves each queue in order of arrival; releasing the lease leads to giveBack(), which frees the
 * connection and wakes the waiters. The pool owns the connections and a lease only points at them,
 * so the pool must outlive its leases. Readers are opened, tested and closed outside the lock.
 */
#include "common/sqlite/connection_pool.h"

#include <string>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace qiro::common::sqlite {

// Emptying the source ensures that only one lease gives the connection back.
ConnectionPool::Lease::Lease(Lease &&other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr)),
      m_db(std::exchange(other.m_db, nullptr)),
      m_writer(other.m_writer) {}

ConnectionPool::Lease &ConnectionPool::Lease::operator=(Lease &&other) noexcept {
    if (this != &other) {
        release();
        m_pool = std::exchange(other.m_pool, nullptr);
        m_db = std::exchange(other.m_db, nullptr);
        m_writer = other.m_writer;
    }
    return *this;
}

ConnectionPool::Lease::~Lease() { release(); }

void ConnectionPool::Lease::release() noexcept {
    if (m_pool && m_db) m_pool->giveBack(m_db, m_writer);
    m_pool = nullptr;
    m_db = nullptr;
}

ConnectionPool::ConnectionPool(std::string path, Options options)
    : m_path(std::move(path)), m_options(std::move(options)) {
    m_options.maxConnections = std::max(1, m_options.maxConnections);
    m_writerDb = openConnection(true);
}

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<Database> ConnectionPool::openConnection(bool writer) {
    Database::Options opts = m_options.database;
    if (!writer) opts.queryOnly = true;
    auto db = std::make_unique<Database>(Database::open(m_path, opts));
    if (!writer && m_options.readerCacheKib > 0)
        db->exec("PRAGMA cache_size = -" + std::to_string(m_options.readerCacheKib));
    return db;
}

// Used for the ages of readers only; acquire() measures its deadline on the real clock.
std::chrono::steady_clock::time_point ConnectionPool::now() const {
    return m_options.now ? m_options.now() : std::chrono::steady_clock::now();
}

// Drops all records of a reader and passes its ownership to the caller, who can close it after
// unlocking. Needs m_mutex; null when the pool does not own `db`.
std::unique_ptr<Database> ConnectionPool::takeReader(Database *db) {
    m_readerTimes.erase(db);
    m_freeReaders.erase(std::remove(m_freeReaders.begin(), m_freeReaders.end(), db), m_freeReaders.end());
    const auto it = std::find_if(m_readers.begin(), m_readers.end(), [db](const auto &r) { return r.get() == db; });
    if (it == m_readers.end()) return nullptr;
    std::unique_ptr<Database> out = std::move(*it);
    m_readers.erase(it);
    return out;
}

// Runs under m_mutex when a lease is requested, not on a timer. Only free readers are looked at,
// so a leased one past its lifetime stays until it is back. A limit of zero or less is off.
void ConnectionPool::retireReaders(std::vector<std::unique_ptr<Database>> &closing) {
    const auto idle = m_options.readerIdleTimeout;
    const auto lifetime = m_options.readerLifetime;
    if (idle.count() <= 0 && lifetime.count() <= 0) return;
    const auto at = now();
    // A copy, because takeReader() erases from m_freeReaders during the loop.
    const std::vector<Database *> free = m_freeReaders;
    for (Database *db : free) {
        const ReaderTimes &t = m_readerTimes[db];
        if ((idle.count() > 0 && at - t.returned >= idle) || (lifetime.count() > 0 && at - t.opened >= lifetime))
            closing.push_back(takeReader(db));
    }
}

int ConnectionPool::openConnections() const {
    std::lock_guard lock(m_mutex);
    return 1 + static_cast<int>(m_readers.size());
}

ConnectionPool::Lease ConnectionPool::writer() { return acquire(true); }

// With a single connection there are no readers, so the writer is lent instead and its rules
// apply.
ConnectionPool::Lease ConnectionPool::reader() { return acquire(m_options.maxConnections <= 1); }

ConnectionPool::Lease ConnectionPool::acquire(bool writer) {
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + m_options.acquireTimeout;
    const int maxReaders = m_options.maxConnections - 1;

    // Declared before the lock, so that when an exception leaves this function the mutex is
    // released before these connections close.
    std::vector<std::unique_ptr<Database>> closing;
    std::unique_lock lock(m_mutex);
    if (!writer) retireReaders(closing);
    // The thread would be waiting for itself until the timeout, so it fails at once.
    if (writer && m_writerBusy && m_writerOwner == std::this_thread::get_id())
        throw SqliteError("the writer connection is already held by this thread", SQLITE_MISUSE);
    // Lives on this stack while the queue points to it, so each way out must first remove it from
    // the queue.
    Waiter self;
    auto &queue = writer ? m_writerQueue : m_readerQueue;
    queue.push_back(&self);

    auto ready = [&] {
        if (queue.front() != &self) return false;
        if (writer) return !m_writerBusy;
        // Readers still being opened count too. With maxConnections 4, two open and one opening
        // reach the limit of 3, and the caller waits.
        return !m_freeReaders.empty() || static_cast<int>(m_readers.size()) + m_openingReaders < maxReaders;
    };

    while (!ready()) {
        // Checked once more after the timeout, so a connection freed at the last moment is still
        // used.
        if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout && !ready()) {
            queue.erase(std::find(queue.begin(), queue.end(), &self));
            // The waiter behind this one may now be first in line.
            m_cv.notify_all();
            throw SqliteError("pool timed out while waiting for an open connection", SQLITE_BUSY);
        }
    }
    queue.pop_front();

    Database *db = nullptr;
    if (writer) {
        m_writerBusy = true;
        m_writerOwner = std::this_thread::get_id();
        db = m_writerDb.get();
    } else if (!m_freeReaders.empty()) {
        // The reader returned last goes out first, which lets surplus ones reach the idle timeout.
        db = m_freeReaders.back();
        m_freeReaders.pop_back();
    }
    if (!writer && db && m_options.testReadersBeforeLease) {
        // The reader has left the free list, so no other thread can get it while the lock is open.
        lock.unlock();
        bool sound = true;
        try {
            db->prepare("SELECT 1").step();
        } catch (...) {
            sound = false;
        }
        lock.lock();
        if (!sound) {
            closing.push_back(takeReader(db));
            db = nullptr;
        }
    }
    if (!writer && !db) {
        // Reserves the place before unlocking, so other threads cannot open readers past the
        // limit.
        ++m_openingReaders;
        lock.unlock();
        std::unique_ptr<Database> opened;
        try {
            opened = openConnection(false);
        } catch (...) {
            lock.lock();
            --m_openingReaders;
            // The reserved place is free again, and another waiter may use it.
            m_cv.notify_all();
            throw;
        }
        lock.lock();
        --m_openingReaders;
        db = opened.get();
        const auto at = now();
        m_readerTimes[db] = ReaderTimes{at, at};
        m_readers.push_back(std::move(opened));
    }
    // The next waiter of this kind may be servable too.
    m_cv.notify_all();
    lock.unlock();
    // Closed after unlocking, so that others need not wait for it.
    closing.clear();

    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The time includes testing and opening a reader, not just queueing.
    if (waited >= m_options.slowWaitThreshold && m_options.slowWaitHandler) m_options.slowWaitHandler(waited);
    return Lease(this, db, writer);
}

void ConnectionPool::giveBack(Database *db, bool writer) noexcept {
    // A lease never leaves a transaction open behind it.
    if (db->inTransaction()) sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    {
        std::lock_guard lock(m_mutex);
        if (writer) {
            m_writerBusy = false;
            m_writerOwner = {};
        } else {
            m_freeReaders.push_back(db);
            m_readerTimes[db].returned = now();
        }
    }
    // Both queues share one condition variable; waking a single thread could pick one that cannot
    // go on.
    m_cv.notify_all();
}

} // namespace qiro::common::sqlite

#include "db/log_sync.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qiro::agent {

LogSync::LogSync(std::string walPath, int syncers, SyncCall syncCall)
    : m_path(std::move(walPath)), m_syncers(std::max(1, syncers)), m_syncCall(std::move(syncCall)) {
    for (int i = 0; i < m_syncers; ++i)
        m_threads.emplace_back([this] {
            pthread_setname_np(pthread_self(), "log sync");
            run();
        });
}

LogSync::~LogSync() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void LogSync::after(Done done, bool needsSync, bool mayWait) {
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(Waiter{std::move(done), m_nextSeq++, needsSync, mayWait});
    }
    // A thread holding a sync for the queue's moves looks again as well.
    m_wake.notify_all();
}

void LogSync::holdWhile(std::function<bool()> holding, std::chrono::milliseconds most) {
    std::lock_guard lock(m_mutex);
    m_holding = std::move(holding);
    m_holdMost = most;
}

bool LogSync::uncovered() const {
    return std::any_of(m_waiting.rbegin(), m_waiting.rend(),
                       [&](const Waiter &w) { return w.seq > m_covered && w.needsSync; });
}

// Begun for the queue's own moves alone, a sync kept a client's job
// committed just after it waiting for that sync and then its own.
bool LogSync::onlyMayWaitUncovered() const {
    bool any = false;
    for (const Waiter &w : m_waiting) {
        if (w.seq <= m_covered || !w.needsSync) continue;
        if (!w.mayWait) return false;
        any = true;
    }
    return any;
}

bool LogSync::answerable() const {
    if (m_waiting.empty()) return false;
    const Waiter &w = m_waiting.front();
    return !w.needsSync || w.seq <= m_durable || w.seq <= m_failedUpTo;
}

void LogSync::answer(std::unique_lock<std::mutex> &lock) {
    m_answering = true;
    std::vector<std::pair<Waiter, std::optional<AgentError>>> ready;
    while (answerable()) {
        Waiter w = std::move(m_waiting.front());
        m_waiting.pop_front();
        std::optional<AgentError> failure;
        if (w.needsSync && w.seq > m_durable) failure = m_failure;
        ready.emplace_back(std::move(w), std::move(failure));
    }
    lock.unlock();
    for (auto &[w, failure] : ready)
        w.done(failure);
    ready.clear();
    lock.lock();
    m_answering = false;
    m_wake.notify_all();
}

// Whoever came while the last sync began shares the next one: no timer
// gathers them. A commit written while a sync runs starts another at once,
// on the next free thread; a sync that ends answers every waiter it covers
// that is still waiting, in order, whichever began first.
void LogSync::run() {
    // Opened before any sync: a disk error is told to every descriptor
    // opened before it, so no thread's sync passes over one that another's met.
    LogFile file;
    open(file);
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_answering && answerable()) {
            answer(lock);
            continue;
        }
        if (!m_starting && m_running < m_syncers && uncovered()) {
            m_starting = true;
            if (m_holding) {
                const auto until = std::chrono::steady_clock::now() + m_holdMost;
                while (!m_stopping && onlyMayWaitUncovered() && m_holding() && std::chrono::steady_clock::now() < until)
                    m_wake.wait_for(lock, std::chrono::milliseconds(1));
            }
            const std::uint64_t covers = m_nextSeq - 1;
            m_covered = covers;
            m_starting = false;
            ++m_running;
            m_started.fetch_add(1);
            lock.unlock();
            const int error = sync(file);
            lock.lock();
            --m_running;
            m_finished.fetch_add(1);
            if (error == 0) {
                m_durable = std::max(m_durable, covers);
            } else if (covers > m_failedUpTo) {
                m_failedUpTo = covers;
                m_failure = AgentError::database(QStringLiteral("the job store could not be synced to disk: %1")
                                                     .arg(QString::fromLocal8Bit(std::strerror(error))));
            }
            m_wake.notify_all();
            continue;
        }
        if (m_stopping && m_waiting.empty()) break;
        m_wake.wait(lock);
    }
    lock.unlock();
    if (file.fd >= 0) ::close(file.fd);
}

int LogSync::sync(LogFile &file) {
    // The log is only replaced after a checkpoint that copied every frame
    // into the database and synced it; a log replaced while we synced the
    // old one is synced again.
    for (int round = 0; round < 3; ++round) {
        errno = 0;
        if (!open(file)) return errno ? errno : EIO;
        int rc = 0;
        if (m_syncCall) {
            rc = m_syncCall(file.fd);
            if (rc != 0) return rc;
        } else {
            do {
                rc = ::fdatasync(file.fd);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) return errno;
        }
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0 && st.st_dev == file.dev && st.st_ino == file.ino) return 0;
    }
    return EAGAIN;
}

// file.fd is the file now at m_path. Each sync thread has its own: one may
// open the log anew while another syncs.
bool LogSync::open(LogFile &file) {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) return false;
    if (file.fd >= 0 && st.st_dev == file.dev && st.st_ino == file.ino) return true;
    if (file.fd >= 0) ::close(file.fd);
    file.fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return false;
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0) return false;
    file.dev = opened.st_dev;
    file.ino = opened.st_ino;
    return file.dev == st.st_dev && file.ino == st.st_ino;
}

} // namespace qiro::agent

#include "db/log_sync.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qiro::agent {

LogSync::LogSync(std::string walPath) : m_path(std::move(walPath)) {
    m_thread = std::thread([this] {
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
    m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
}

void LogSync::after(Done done, bool needsSync, bool mayWait) {
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(Waiter{std::move(done), needsSync, mayWait});
    }
    m_wake.notify_one();
}

void LogSync::holdWhile(std::function<bool()> holding, std::chrono::milliseconds most) {
    std::lock_guard lock(m_mutex);
    m_holding = std::move(holding);
    m_holdMost = most;
}

// Whoever came while the last sync ran shares the next one: no timer
// gathers them.
void LogSync::run() {
    for (;;) {
        std::deque<Waiter> ready;
        bool needsSync = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty()) return; // stopping with nothing left
            // Begun for the queue's own moves alone, a sync kept a client's
            // job committed just after it waiting for that sync and then its own.
            const auto onlyMayWait = [&] {
                bool any = false;
                for (const Waiter &w : m_waiting) {
                    if (w.needsSync && !w.mayWait) return false;
                    any = any || w.needsSync;
                }
                return any;
            };
            if (m_holding) {
                const auto until = std::chrono::steady_clock::now() + m_holdMost;
                while (!m_stopping && onlyMayWait() && m_holding() && std::chrono::steady_clock::now() < until)
                    m_wake.wait_for(lock, std::chrono::milliseconds(1));
            }
            ready.swap(m_waiting);
            for (const Waiter &w : ready)
                needsSync = needsSync || w.needsSync;
            if (needsSync) m_started.fetch_add(1);
        }
        std::optional<AgentError> failure;
        int error = 0;
        if (needsSync) {
            error = sync();
            m_finished.fetch_add(1);
        }
        if (error)
            failure = AgentError::database(QStringLiteral("the job store could not be synced to disk: %1")
                                               .arg(QString::fromLocal8Bit(std::strerror(error))));
        for (Waiter &w : ready)
            w.done(w.needsSync ? failure : std::nullopt);
    }
}

int LogSync::sync() {
    // The log is only replaced after a checkpoint that copied every frame
    // into the database and synced it; a log replaced while we synced the
    // old one is synced again.
    for (int round = 0; round < 3; ++round) {
        errno = 0;
        if (!open()) return errno ? errno : EIO;
        int rc = 0;
        do {
            rc = ::fdatasync(m_fd);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) return errno;
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino) return 0;
    }
    return EAGAIN;
}

// m_fd is the file now at m_path.
bool LogSync::open() {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) return false;
    if (m_fd >= 0 && st.st_dev == m_dev && st.st_ino == m_ino) return true;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat opened {};
    if (::fstat(m_fd, &opened) != 0) return false;
    m_dev = opened.st_dev;
    m_ino = opened.st_ino;
    return m_dev == st.st_dev && m_ino == st.st_ino;
}

} // namespace qiro::agent

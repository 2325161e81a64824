#include "lib/background_log_sink.h"

#include <pthread.h>

namespace qiro::agent {

bool isErrorLine(const QString &line) {
    // "[yyyy-MM-dd HH:mm:ss ERROR target] message"
    constexpr qsizetype kLevelAt = 21;
    return line.size() > kLevelAt + 6 && line.startsWith(u'[') &&
           QStringView(line).mid(kLevelAt, 6) == QLatin1String("ERROR ");
}

BackgroundLogSink::BackgroundLogSink(std::vector<std::shared_ptr<common::log::Sink>> sinks, std::size_t most)
    : m_sinks(std::move(sinks)), m_most(std::max<std::size_t>(most, 1)) {
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "log writer");
        run();
    });
}

BackgroundLogSink::~BackgroundLogSink() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_written.notify_all();
    m_thread.join();
}

void BackgroundLogSink::write(const QString &line) {
    std::unique_lock lock(m_mutex);
    if (isErrorLine(line)) {
        // After every line before it, and on disk before the caller goes on
        // (a fatal error aborts right after). The writer is idle meanwhile,
        // and the handler lets no other line in while this one is written.
        waitWritten(lock);
        for (const auto &sink : m_sinks)
            sink->write(line);
        return;
    }
    m_written.wait(lock, [&] { return m_lines.size() < m_most || m_stopping; });
    // Only a writer that sleeps needs a wake: one at work takes this line
    // with the others when it looks again (a wake for every line cost a
    // system call each).
    const bool wake = m_writerSleeps && m_lines.empty();
    m_lines.push_back(line);
    ++m_handedIn;
    lock.unlock();
    if (wake) m_wake.notify_one();
}

void BackgroundLogSink::flush() {
    std::unique_lock lock(m_mutex);
    waitWritten(lock);
}

void BackgroundLogSink::waitWritten(std::unique_lock<std::mutex> &lock) {
    const std::uint64_t upTo = m_handedIn;
    ++m_flushing;
    m_written.wait(lock, [&] { return m_done >= upTo; });
    --m_flushing;
}

void BackgroundLogSink::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_writerSleeps = true;
        m_wake.wait(lock, [&] { return m_stopping || !m_lines.empty(); });
        m_writerSleeps = false;
        if (m_lines.empty()) return; // stopping with nothing left
        std::deque<QString> lines;
        lines.swap(m_lines);
        const bool wasFull = lines.size() >= m_most;
        lock.unlock();
        if (wasFull) m_written.notify_all(); // room again
        for (const QString &line : lines)
            for (const auto &sink : m_sinks)
                sink->write(line);
        lock.lock();
        m_done += lines.size();
        if (m_flushing > 0) m_written.notify_all();
    }
}

} // namespace qiro::agent

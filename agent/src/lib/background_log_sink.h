#pragma once

// Writes the agent's log lines on a thread of its own. Every job logs a few
// lines (taken, started, sent), each a write to the terminal and one to the
// log file, under the one lock that keeps the lines in order: an answer to a
// client waited for the writes of every line logged before its own. Lines
// still reach the sinks whole and in the order they were logged; an error
// line is written before write() returns, after every line before it, so a
// fatal error's message is on disk before the process ends.

#include "common/log/log.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qiro::agent {

class BackgroundLogSink final : public common::log::Sink {
public:
    // `most`: lines waiting at most; past it a line waits for room, so a
    // stalled disk slows the loggers rather than filling the memory.
    explicit BackgroundLogSink(std::vector<std::shared_ptr<common::log::Sink>> sinks, std::size_t most = 8192);
    // Writes what is still waiting, then stops.
    ~BackgroundLogSink() override;
    BackgroundLogSink(const BackgroundLogSink &) = delete;
    BackgroundLogSink &operator=(const BackgroundLogSink &) = delete;

    void write(const QString &line) override;
    // Returns once every line handed in before the call is written.
    void flush();

private:
    void run();
    // Waits until the writer has written everything handed in; with the lock held.
    void waitWritten(std::unique_lock<std::mutex> &lock);

    std::vector<std::shared_ptr<common::log::Sink>> m_sinks;
    std::size_t m_most;
    std::mutex m_mutex;
    std::condition_variable m_wake;    // the writer: lines or a stop
    std::condition_variable m_written; // flushers and loggers waiting for room
    std::deque<QString> m_lines;
    std::uint64_t m_handedIn = 0;
    std::uint64_t m_done = 0;
    bool m_stopping = false;
    bool m_writerSleeps = false;
    int m_flushing = 0; // threads waiting for lines to be written
    std::thread m_thread;
};

// True for a line of common::log's format at the ERROR level (critical and fatal).
bool isErrorLine(const QString &line);

} // namespace qiro::agent

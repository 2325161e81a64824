// The agent's log lines written off the threads that log them.
#include "common/log/log.h"
#include "lib/background_log_sink.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace qiro::agent;
namespace logging = qiro::common::log;

namespace {

Q_LOGGING_CATEGORY(lcTest, "qiro_print_agent_lib::test")

// Keeps every line; while closed, the first write waits at the gate.
class GatedSink final : public logging::Sink {
public:
    void write(const QString &line) override {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
        lines.push_back(line);
    }
    void setOpen(bool value) {
        {
            std::lock_guard lock(mutex);
            open = value;
        }
        opened.notify_all();
    }
    qsizetype count() {
        std::lock_guard lock(mutex);
        return lines.size();
    }
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    QStringList lines;
};

} // namespace

class BackgroundLogTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { logging::uninstall(); }

    // Lines of many threads reach the log file whole, each thread's in its order.
    void linesOfManyThreadsReachTheFileInOrder() {
        QTemporaryDir dir;
        auto file = std::make_shared<logging::RotatingFileSink>(dir.path(), QStringLiteral("agent.log"));
        auto sink = std::make_shared<BackgroundLogSink>(std::vector<std::shared_ptr<logging::Sink>>{file});
        logging::Options options;
        options.toStderr = false;
        options.extraSinks = {sink};
        logging::install(options);
        constexpr int kThreads = 4, kLines = 500;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    qCInfo(lcTest).noquote() << QStringLiteral("thread %1 line %2 end").arg(t).arg(i);
            });
        for (auto &thread : threads)
            thread.join();
        sink->flush();
        QFile read(file->filePath());
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(read.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), kThreads * kLines);
        std::vector<int> next(kThreads, 0);
        for (const QString &line : lines) {
            const QStringList words = line.section(u']', 1).trimmed().split(u' ');
            QCOMPARE(words.size(), 5);
            QCOMPARE(words[4], QStringLiteral("end"));
            const int t = words[1].toInt();
            QCOMPARE(words[3].toInt(), next[t]++);
        }
    }

    // A sink that stalls (a busy disk) holds no thread that logs; an error
    // line still waits until it and every line before it are written.
    void aStalledSinkHoldsNoLoggerButAnErrorWaitsForItsLine() {
        auto gated = std::make_shared<GatedSink>();
        gated->setOpen(false);
        {
            auto sink = std::make_shared<BackgroundLogSink>(std::vector<std::shared_ptr<logging::Sink>>{gated});
            logging::Options options;
            options.toStderr = false;
            options.extraSinks = {sink};
            logging::install(options);
            for (int i = 0; i < 10; ++i)
                qCInfo(lcTest) << "taken" << i;
            QCOMPARE(gated->count(), 0); // all ten returned with the sink stalled

            qsizetype writtenWhenItReturned = -1;
            std::thread error([&] {
                qCCritical(lcTest) << "the store failed";
                writtenWhenItReturned = gated->count();
            });
            gated->setOpen(true);
            error.join();
            QCOMPARE(writtenWhenItReturned, 11);
            QVERIFY(isErrorLine(gated->lines.last()));
            QVERIFY(gated->lines.last().endsWith(QStringLiteral("the store failed")));
            QVERIFY(!isErrorLine(gated->lines.first()));

            gated->setOpen(false);
            qCInfo(lcTest) << "last words";
            logging::uninstall();
            gated->setOpen(true);
        } // the sink goes: what was left is written first
        QCOMPARE(gated->count(), 12);
    }
};

QTEST_GUILESS_MAIN(BackgroundLogTest)
#include "test_background_log.moc"

/*
 * Checks the log from formatted line to sink: level and target in the line, redaction of secrets,
 * file rotation by size and logging from several threads. Tests that go through the handler
 * install options, log with Qt's own macros, uninstall, and then look at what reached a sink or
 * file. The handler is process-wide state, so these tests must not overlap, and cleanup removes it
 * after each one. Formatting, redaction and the rotating sink are also called directly, without a
 * handler.
 */
#include "common/log/log.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

using namespace qiro::common;

Q_LOGGING_CATEGORY(testServerLog, "qiro.agent.server")

namespace {

// Keeps lines in memory without a lock. The test holds a shared_ptr to it, so the lines can still
// be read after the log is uninstalled.
class MemorySink final : public log::Sink {
public:
    void write(const QString &line) override { lines << line; }
    QStringList lines;
};

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class LogTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test, also when a check failed halfway with the handler still installed. It
    // follows tests that installed nothing as well, so uninstall must cope with that.
    void cleanup() { log::uninstall(); }

    void lineFormat() {
        const QDateTime at(QDate(2024, 5, 1), QTime(9, 8, 7, 654));
        QCOMPARE(log::formatLine(QtWarningMsg, "qiro.agent.server", "listening", at),
                 QStringLiteral("[2024-05-01 09:08:07 WARN qiro.agent.server] listening"));
        QCOMPARE(log::formatLine(QtCriticalMsg, "t", "m", at), QStringLiteral("[2024-05-01 09:08:07 ERROR t] m"));
        QCOMPARE(log::formatLine(QtInfoMsg, "t", "m", at), QStringLiteral("[2024-05-01 09:08:07 INFO t] m"));
        QCOMPARE(log::formatLine(QtDebugMsg, "t", "m", at), QStringLiteral("[2024-05-01 09:08:07 DEBUG t] m"));
    }

    void handlerWritesTargetLevelAndRedacts() {
        auto sink = std::make_shared<MemorySink>();
        log::Options options;
        options.toStderr = false;
        options.target = QStringLiteral("qiro_print_agent");
        // QtMsgType values do not rise with severity: QtDebugMsg is 0, QtWarningMsg is 1 and
        // QtInfoMsg is 4. Comparing the raw numbers would drop the warning that is expected below.
        options.minLevel = QtInfoMsg;
        options.extraSinks = {sink};
        log::install(options);
        qCInfo(testServerLog).noquote() << "auth header Bearer abc.def-ghi";
        qWarning("plain warning");
        qDebug("dropped below the minimum level");
        log::uninstall();
        qInfo("after uninstall");

        // The debug line is under the minimum level and the last qInfo came after uninstall, so
        // two of the four messages remain.
        QCOMPARE(sink->lines.size(), 2);
        const QRegularExpression shape(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (\w+) ([\w.]+)\] (.*)$)"));
        const auto first = shape.match(sink->lines[0]);
        QVERIFY2(first.hasMatch(), qPrintable(sink->lines[0]));
        QCOMPARE(first.captured(1), QStringLiteral("INFO"));
        QCOMPARE(first.captured(2), QStringLiteral("qiro.agent.server"));
        QCOMPARE(first.captured(3), QStringLiteral("auth header Bearer [REDACTED]"));
        const auto second = shape.match(sink->lines[1]);
        QCOMPARE(second.captured(1), QStringLiteral("WARN"));
        QCOMPARE(second.captured(2), QStringLiteral("qiro_print_agent"));
    }

    void redaction_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bearer") << "Authorization: Bearer eyJ0.eyJz-_x/+="
                                << "Authorization: Bearer [REDACTED]";
        QTest::newRow("bearer lower case") << "bearer abc123 rest"
                                           << "bearer [REDACTED] rest";
        for (const char *key :
             {"token", "secret", "password", "key", "refresh_token", "device_secret", "access_token"}) {
            // The value holds an escaped quote, s3cr\"et. Ending the match there would leave the
            // tail of the secret in the log, so redaction must run on to the real closing quote.
            QTest::addRow("key %s", key) << QStringLiteral("{\"%1\":\"s3cr\\\"et\",\"id\":1}").arg(key)
                                         << QStringLiteral(R"({"%1":"[REDACTED]","id":1})").arg(key);
        }
        QTest::newRow("spaces around colon") << R"({"password" :  "hunter2"})"
                                             << R"({"password" :  "[REDACTED]"})";
        QTest::newRow("several in one line")
            << R"(a {"token":"t1"} b {"refresh_token":"t2","name":"kafe"})"
            << R"(a {"token":"[REDACTED]"} b {"refresh_token":"[REDACTED]","name":"kafe"})";
        // QDebug escapes the inner quotes, so key and value are framed by \" instead of a bare
        // quote, and the replacement has to keep that framing.
        QTest::newRow("quoted by QDebug") << "\"{\\\"access_token\\\":\\\"abc\\\",\\\"x\\\":1}\""
                                          << "\"{\\\"access_token\\\":\\\"[REDACTED]\\\",\\\"x\\\":1}\"";
        QTest::newRow("number value kept") << R"({"key":42})"
                                           << R"({"key":42})";
        // The key name has to match whole: monkey ends in key, api_key_id contains it and tokens
        // begins with token, yet their values stay.
        QTest::newRow("other keys kept") << R"({"monkey":"m","api_key_id":"k","tokens":"t"})"
                                         << R"({"monkey":"m","api_key_id":"k","tokens":"t"})";
        QTest::newRow("plain text kept") << "token refresh failed: 401"
                                         << "token refresh failed: 401";
    }
    void redaction() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(log::redact(input), expected);
    }

    void rotationAtSizeBound() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath("logs"); // created on first write
        auto lineOf = [](int i) {
            return QStringLiteral("line %1 ").arg(i, 2, 10, QLatin1Char('0')).leftJustified(24, u'x');
        };
        {
            log::RotatingFileSink sink(folder, "agent.log", 100, 2);
            // 25 bytes per line with the newline: four fill a file to exactly 100 bytes.
            for (int i = 1; i <= 10; ++i)
                sink.write(lineOf(i));
            QCOMPARE(sink.filePath(), QDir(folder).filePath("agent.log"));
        }
        auto linesOf = [&](std::initializer_list<int> ids) {
            QByteArray out;
            for (int id : ids)
                out += lineOf(id).toUtf8() + '\n';
            return out;
        };
        QCOMPARE(readAll(folder + "/agent.log"), linesOf({9, 10}));
        QCOMPARE(readAll(folder + "/agent.log.1"), linesOf({5, 6, 7, 8}));
        QCOMPARE(readAll(folder + "/agent.log.2"), linesOf({1, 2, 3, 4}));
        QVERIFY(!QFile::exists(folder + "/agent.log.3"));

        // A new sink continues the existing file and counts its size.
        log::RotatingFileSink again(folder, "agent.log", 100, 2);
        again.write(lineOf(11));
        again.write(lineOf(12));
        again.write(lineOf(13));
        QCOMPARE(readAll(folder + "/agent.log"), linesOf({13}));
        QCOMPARE(readAll(folder + "/agent.log.1"), linesOf({9, 10, 11, 12}));
        QCOMPARE(readAll(folder + "/agent.log.2"), linesOf({5, 6, 7, 8}));
    }

    void installWithFile() {
        QTemporaryDir dir;
        log::Options options;
        options.toStderr = false;
        options.fileFolder = dir.path();
        log::install(options);
        qCWarning(testServerLog).noquote() << R"(body {"device_secret":"abc"})";
        log::uninstall();
        const QByteArray text = readAll(dir.filePath("agent.log"));
        QVERIFY2(text.endsWith(R"(WARN qiro.agent.server] body {"device_secret":"[REDACTED]"})"
                               "\n"),
                 text.constData());
    }

    // Lines are made outside the log's lock: a sink is still given one whole
    // line at a time, and each thread's lines in the order it logged them.
    void linesFromManyThreadsReachTheSinkWholeAndInOrder() {
        auto sink = std::make_shared<MemorySink>(); // not thread-safe by itself
        log::Options options;
        options.toStderr = false;
        options.extraSinks = {sink};
        log::install(options);
        constexpr int kThreads = 6;
        constexpr int kLines = 400;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    qCInfo(testServerLog).noquote() << QStringLiteral("thread %1 line %2 token=\"x\"").arg(t).arg(i);
            });
        // The threads are joined before uninstall because a line logged after it would not reach
        // the sink, and the count would fall short.
        for (std::thread &thread : threads)
            thread.join();
        log::uninstall();

        QCOMPARE(sink->lines.size(), kThreads * kLines);
        const QRegularExpression shape(
            QStringLiteral(R"(^\[[-\d :]{19} INFO qiro\.agent\.server\] thread (\d) line (\d+) token="x"$)"));
        // Entry t is the line number expected next from thread t. A lost, repeated or reordered
        // line breaks the match, while lines of different threads may mix freely. The pattern
        // takes one digit for the thread, so kThreads must not go above 10.
        std::vector<int> next(kThreads, 0);
        for (const QString &line : sink->lines) {
            const auto m = shape.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), next[size_t(t)]);
            ++next[size_t(t)];
        }
    }
};

QTEST_GUILESS_MAIN(LogTest)
#include "log_test.moc"

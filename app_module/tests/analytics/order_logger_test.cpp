/*
 * Pins the exact text OrderLogger produces: shortened ids, step, warning and timing lines, and
 * error entries with a trimmed stack trace. Most tests compare the strings returned by the line
 * builders; the last one swaps in a Qt message handler to count what is really written.
 */
#include <QtTest>

#include "core/logging/order_logger.h"

using qiro::app::OrderLogger;

namespace {
// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList captured;
void capture(QtMsgType, const QMessageLogContext &, const QString &message) { captured << message; }
} // namespace

class OrderLoggerTest : public QObject {
    Q_OBJECT
private slots:
    void shortId_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("shown");
        // 16 characters is the longest id shown whole.
        QTest::newRow("16 whole") << "abcdefghijklmnop"
                                  << "abcdefghijklmnop";
        // Keeps the first 8 and last 4 characters around an ellipsis: 8 + 1 + 4 = 13. The escape
        // ends after 2026, so "0123" is the tail of the id.
        QTest::newRow("21 shortened") << "offline_1700000000123"
                                      << "offline_\u20260123";
    }
    void shortId() {
        QFETCH(QString, id);
        QFETCH(QString, shown);
        QCOMPARE(OrderLogger::shortId(id), shown);
        if (id.size() > 16) QCOMPARE(OrderLogger::shortId(id).size(), 13);
    }

    void lines() {
        const OrderLogger log(QStringLiteral("SyncEngine"));
        QCOMPARE(log.stepLine("pushed", std::nullopt, {}), QStringLiteral("[SyncEngine] \u25B6 pushed"));
        // Fields keep the order given, and an invalid QVariant prints as null.
        QCOMPARE(log.stepLine("pushed", QStringLiteral("o1"), {{"rows", 3}, {"hub", true}, {"id", QVariant()}}),
                 QStringLiteral("[SyncEngine][#o1] \u25B6 pushed | rows=3, hub=true, id=null"));
        QCOMPARE(log.warnLine("slow", std::nullopt, {{"ms", 900}}),
                 QStringLiteral("[SyncEngine] \u26A0\uFE0F  slow | ms=900"));
        // 800 ms still counts as normal; the warning starts at 801.
        QCOMPARE(log.timingLine(800), QStringLiteral("[SyncEngine] \u23F1 waitForConnection: 800ms"));
        QCOMPARE(log.timingLine(801),
                 QStringLiteral("[SyncEngine] \u26A0\uFE0F waitForConnection: 801ms (above 800ms threshold)"));
    }

    void errorEntryKeepsFiveFrames() {
        const OrderLogger log(QStringLiteral("CloudTransport"));
        QStringList frames;
        for (int i = 1; i <= 20; ++i)
            frames << QStringLiteral("#%1 frame").arg(i);
        const QString entry = log.errorEntry("push failed", "timeout", frames.join(u'\n'), QStringLiteral("o9"));
        QCOMPARE(entry, QStringLiteral("[CloudTransport][#o9] \u274C push failed\n   Error: timeout\n"
                                       "   #1 frame\n   #2 frame\n   #3 frame\n   #4 frame\n   #5 frame"));
        // A trace shorter than five frames is kept whole, with the same indent.
        const QString shortTrace = log.errorEntry("x", "e", "a\nb\nc", std::nullopt);
        QVERIFY(shortTrace.endsWith(QStringLiteral("   a\n   b\n   c")));
    }

    void writesOneDebugCallPerEntry() {
        captured.clear();
        auto previous = qInstallMessageHandler(capture);
        qiro::app::order_loggers::hubTransport.error("send", std::make_exception_ptr(std::runtime_error("refused")),
                                                     "f1\nf2", QStringLiteral("o1"));
        qiro::app::order_loggers::hubTransport.step("ok");
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the capturing handler installed.
        qInstallMessageHandler(previous);
        // The error spans several lines but must arrive as one message, so two entries give two.
        QCOMPARE(captured.size(), 2);
        QVERIFY(captured[0].startsWith(QStringLiteral("[HubTransport][#o1] \u274C send\n   Error: refused")));
    }
};

QTEST_GUILESS_MAIN(OrderLoggerTest)
#include "order_logger_test.moc"

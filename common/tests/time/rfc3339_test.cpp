#include "common/time/rfc3339.h"

#include <QTimeZone>
#include <QtTest>

using namespace qiro::common::time;
using std::chrono::nanoseconds;

class Rfc3339Test : public QObject {
    Q_OBJECT

private slots:
    void formatDateTime_data() {
        QTest::addColumn<QDateTime>("input");
        QTest::addColumn<QString>("expected");
        const QDate date(2024, 5, 1);
        QTest::newRow("utc whole second")
            << QDateTime(date, QTime(10, 20, 30), QTimeZone::utc()) << "2024-05-01T10:20:30+00:00";
        QTest::newRow("milliseconds") << QDateTime(date, QTime(10, 20, 30, 123), QTimeZone::utc())
                                      << "2024-05-01T10:20:30.123+00:00";
        QTest::newRow("trailing zero ms kept at 3 digits")
            << QDateTime(date, QTime(10, 20, 30, 100), QTimeZone::utc()) << "2024-05-01T10:20:30.100+00:00";
        QTest::newRow("offset converted to utc")
            << QDateTime(date, QTime(1, 0, 0), QTimeZone(3 * 3600 + 1800)) << "2024-04-30T21:30:00+00:00";
        QTest::newRow("before epoch") << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc())
                                      << "1969-12-31T23:59:59.500+00:00";
    }
    void formatDateTime() {
        QFETCH(QDateTime, input);
        QFETCH(QString, expected);
        QCOMPARE(formatRfc3339(input), expected);
    }

    void formatNanos_data() {
        QTest::addColumn<qint64>("nanos");
        QTest::addColumn<QString>("expected");
        const qint64 base = 1714558830LL * 1000000000LL; // 2024-05-01T10:20:30Z
        QTest::newRow("zero fraction") << base << "2024-05-01T10:20:30+00:00";
        QTest::newRow("3 digits") << base + 5000000 << "2024-05-01T10:20:30.005+00:00";
        QTest::newRow("6 digits") << base + 2000 << "2024-05-01T10:20:30.000002+00:00";
        QTest::newRow("9 digits") << base + 1500 << "2024-05-01T10:20:30.000001500+00:00";
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00+00:00";
    }
    void formatNanos() {
        QFETCH(qint64, nanos);
        QFETCH(QString, expected);
        QCOMPARE(formatRfc3339(nanoseconds(nanos)), expected);
        QCOMPARE(formatRfc3339(std::chrono::system_clock::time_point(nanoseconds(nanos))), expected);
        QCOMPARE(parseRfc3339Nanos(expected).count(), nanos);
    }

    void formatInvalidThrows() { QVERIFY_THROWS_EXCEPTION(std::invalid_argument, formatRfc3339(QDateTime())); }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // ISO with ms, UTC
        QTest::newRow("Z") << "2024-05-01T10:20:30Z"
                           << "2024-05-01T10:20:30.000Z";
        QTest::newRow("lowercase") << "2024-05-01t10:20:30z"
                                   << "2024-05-01T10:20:30.000Z";
        QTest::newRow("space separator") << "2024-05-01 10:20:30Z"
                                         << "2024-05-01T10:20:30.000Z";
        QTest::newRow("+00:00") << "2024-05-01T10:20:30+00:00"
                                << "2024-05-01T10:20:30.000Z";
        QTest::newRow("+03:30") << "2024-05-01T10:20:30+03:30"
                                << "2024-05-01T06:50:30.000Z";
        QTest::newRow("-05:00 crosses day") << "2024-05-01T22:00:00-05:00"
                                            << "2024-05-02T03:00:00.000Z";
        QTest::newRow("1-digit fraction") << "2024-05-01T10:20:30.5Z"
                                          << "2024-05-01T10:20:30.500Z";
        QTest::newRow("9-digit fraction truncated") << "2024-05-01T10:20:30.123456789Z"
                                                    << "2024-05-01T10:20:30.123Z";
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z"
                                  << "2024-02-29T00:00:00.000Z";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const QDateTime parsed = parseRfc3339(text);
        QCOMPARE(parsed.timeSpec(), Qt::UTC);
        QCOMPARE(parsed.toString(Qt::ISODateWithMs), utc);
    }

    void parseErrors_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "empty text";
        QTest::newRow("short year") << "24-05-01T10:20:30Z"
                                    << "expected a 4-digit year";
        QTest::newRow("month 13") << "2024-13-01T10:20:30Z"
                                  << "month 13 out of range";
        QTest::newRow("day 32") << "2024-01-32T10:20:30Z"
                                << "day 32 out of range";
        QTest::newRow("no leap day") << "2023-02-29T10:20:30Z"
                                     << "day 29 out of range for 2023-02";
        QTest::newRow("date only") << "2024-05-01"
                                   << "missing time";
        QTest::newRow("bad separator") << "2024-05-01X10:20:30Z"
                                       << "expected 'T' between date and time";
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z"
                                 << "hour 24 out of range";
        QTest::newRow("minute 60") << "2024-05-01T10:60:00Z"
                                   << "minute 60 out of range";
        QTest::newRow("second 61") << "2024-05-01T10:20:61Z"
                                   << "second 61 out of range";
        QTest::newRow("no seconds") << "2024-05-01T10:20Z"
                                    << "expected ':' after the minute";
        QTest::newRow("missing zone") << "2024-05-01T10:20:30"
                                      << "missing time zone";
        QTest::newRow("missing zone after fraction") << "2024-05-01T10:20:30.25"
                                                     << "missing time zone";
        QTest::newRow("empty fraction") << "2024-05-01T10:20:30.Z"
                                        << "empty fraction";
        QTest::newRow("10-digit fraction") << "2024-05-01T10:20:30.1234567891Z"
                                           << "fraction longer than 9 digits";
        QTest::newRow("offset without colon") << "2024-05-01T10:20:30+0330"
                                              << "expected ':' in the time zone offset";
        QTest::newRow("offset hour") << "2024-05-01T10:20:30+24:00"
                                     << "offset hour 24 out of range";
        QTest::newRow("unknown zone") << "2024-05-01T10:20:30UTC"
                                      << "invalid time zone";
        QTest::newRow("trailing text") << "2024-05-01T10:20:30Zjunk"
                                       << "trailing text after the time zone";
    }
    void parseErrors() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        try {
            parseRfc3339(text);
            QFAIL("no error");
        } catch (const TimeParseError &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.endsWith(expected), qPrintable(message));
            QVERIFY2(message.contains(text), qPrintable(message));
        }
    }

    // Every four-digit year reads as itself; nanoseconds hold only about
    // 1678..2262 and say so instead of wrapping.
    void yearsAcrossTheRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<bool>("fitsNanos");
        auto at = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
        };
        QTest::newRow("0001") << "0001-01-01T00:00:00Z" << at(1, 1, 1, 0, 0, 0) << false;
        QTest::newRow("1000 leap-free century") << "1000-03-01T12:00:00Z" << at(1000, 3, 1, 12, 0, 0) << false;
        QTest::newRow("1677 before nanos") << "1677-09-21T00:12:43Z" << at(1677, 9, 21, 0, 12, 43) << false;
        QTest::newRow("1677 first nanos") << "1677-09-21T00:12:44Z" << at(1677, 9, 21, 0, 12, 44) << true;
        QTest::newRow("1969") << "1969-12-31T23:59:59.999Z" << at(1969, 12, 31, 23, 59, 59, 999) << true;
        QTest::newRow("2262 last nanos") << "2262-04-11T23:47:16Z" << at(2262, 4, 11, 23, 47, 16) << true;
        QTest::newRow("2262 after nanos") << "2262-04-11T23:47:17Z" << at(2262, 4, 11, 23, 47, 17) << false;
        QTest::newRow("2400 leap day") << "2400-02-29T06:00:00+03:30" << at(2400, 2, 29, 2, 30, 0) << false;
        QTest::newRow("9999 last second") << "9999-12-31T23:59:59Z" << at(9999, 12, 31, 23, 59, 59) << false;
        QTest::newRow("9999 fraction") << "9999-12-31T23:59:59.999999999Z" << at(9999, 12, 31, 23, 59, 59, 999)
                                       << false;
    }
    void yearsAcrossTheRange() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QFETCH(bool, fitsNanos);
        const QDateTime parsed = parseRfc3339(text);
        QCOMPARE(parsed.timeSpec(), Qt::UTC);
        QCOMPARE(parsed, expected);
        QCOMPARE(parsed.date().year(), expected.date().year());
        QCOMPARE(parseRfc3339(formatRfc3339(parsed)), parsed);
        if (fitsNanos) {
            QCOMPARE(parseRfc3339Nanos(text).count(), expected.toMSecsSinceEpoch() * 1'000'000);
        } else {
            try {
                parseRfc3339Nanos(text);
                QFAIL("a time past the nanosecond range was read");
            } catch (const TimeParseError &e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("outside the range")), e.what());
            }
        }
    }
};

QTEST_GUILESS_MAIN(Rfc3339Test)
#include "rfc3339_test.moc"

/*
 * Checks how dates, times and durations become Persian text. A slot whose name ends in _data fills
 * a table, and Qt Test runs the slot with the same base name once per row, where QFETCH reads the
 * columns. Relative texts are measured against a "now" passed in as an argument, so they don't
 * depend on the clock. Calendar results do depend on the process time zone, which initTestCase
 * checks before the other slots run.
 */
#include <QtTest>

#include "shared/utils/app_date_formatter.h"

using qiro::app::AppDateFormatter;
using qiro::app::JalaliDate;

// Runs with TZ=Asia/Tehran (UTC+03:30, no daylight saving).
class AppDateFormatterTest : public QObject {
    Q_OBJECT

    static QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        // Qt::LocalTime ties the value to the process time zone, the same zone the expected texts
        // are written for.
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
    }

private slots:
    void initTestCase() {
        // Midnight UTC must read 03:30 here. The date is in June, so a zone that adds a summer
        // hour fails too. When initTestCase fails, Qt Test runs none of the test slots, which
        // avoids a string of misleading date failures.
        QCOMPARE(QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC).toLocalTime().time(), QTime(3, 30));
    }

    void dates_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("fullDate");
        QTest::addColumn<QString>("monthDay");
        // 1 Farvardin 1403 is 20 March 2024, so 23 March is the 4th. Numeric forms pad to two
        // digits, while named forms show a bare ۴.
        QTest::newRow("local date-time") << QVariant(local(2024, 3, 23, 9, 5)) << "۱۴۰۳/۰۱/۰۴"
                                         << "۰۹:۰۵"
                                         << "شنبه، ۴ فروردین ۱۴۰۳"
                                         << "۴ فروردین";
        QTest::newRow("iso date only") << QVariant(QStringLiteral("2024-03-24")) << "۱۴۰۳/۰۱/۰۵"
                                       << "۰۰:۰۰"
                                       << "یک شنبه، ۵ فروردین ۱۴۰۳"
                                       << "۵ فروردین";
        // 21:00 UTC is 00:30 of the next day in Tehran: the shown day differs from the text.
        QTest::newRow("iso utc crosses midnight")
            << QVariant(QStringLiteral(" 2024-03-23T21:00:00.000Z ")) << "۱۴۰۳/۰۱/۰۵"
            << "۰۰:۳۰"
            << "یک شنبه، ۵ فروردین ۱۴۰۳"
            << "۵ فروردین";
        // 12:00 at +01:00 is 11:00 UTC, so 14:30 in Tehran. The year 1403 is a leap year, the only
        // kind in which Esfand has a 30th day.
        QTest::newRow("iso offset, space separator")
            << QVariant(QStringLiteral("2025-03-20 12:00:00+01:00")) << "۱۴۰۳/۱۲/۳۰"
            << "۱۴:۳۰"
            << "پنج شنبه، ۳۰ اسفند ۱۴۰۳"
            << "۳۰ اسفند";
        // 20:00 UTC becomes 23:30 on the same day, half an hour short of the next date. Six months
        // of 31 days after 20 March give 1 Mehr.
        QTest::newRow("utc date-time object")
            << QVariant(QDateTime(QDate(2024, 9, 22), QTime(20, 0), Qt::UTC)) << "۱۴۰۳/۰۷/۰۱"
            << "۲۳:۳۰"
            << "یک شنبه، ۱ مهر ۱۴۰۳"
            << "۱ مهر";
        // A JalaliDate carries no time of day, so its time reads as midnight, like the date-only
        // text above.
        QTest::newRow("jalali date") << QVariant::fromValue(JalaliDate{1402, 12, 29}) << "۱۴۰۲/۱۲/۲۹"
                                     << "۰۰:۰۰"
                                     << "سه شنبه، ۲۹ اسفند ۱۴۰۲"
                                     << "۲۹ اسفند";
    }
    void dates() {
        QFETCH(QVariant, value);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, fullDate);
        QFETCH(QString, monthDay);
        QCOMPARE(AppDateFormatter::formatDate(value), date);
        QCOMPARE(AppDateFormatter::formatTime(value), time);
        // The combined forms are built from the date and time columns, so a change to either part
        // has to show up in them as well.
        QCOMPARE(AppDateFormatter::formatDateTime(value), date + " - " + time);
        QCOMPARE(AppDateFormatter::formatFullDate(value), fullDate);
        QCOMPARE(AppDateFormatter::formatFullDateTime(value), fullDate + " - ساعت " + time);
        QCOMPARE(AppDateFormatter::formatJalaliMonthDay(value), monthDay);
        // Only the beginning is fixed here; the space demands that something follows the month
        // name.
        QVERIFY(AppDateFormatter::formatJalaliFullNamed(value).startsWith(monthDay + " "));
    }

    void noDate_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null") << QVariant();
        QTest::newRow("empty text") << QVariant(QStringLiteral("  "));
        QTest::newRow("garbage") << QVariant(QStringLiteral("yesterday"));
        QTest::newRow("bad month") << QVariant(QStringLiteral("2024-13-01"));
        // A bare number is not taken as a timestamp; it counts as no date.
        QTest::newRow("number") << QVariant(1711200000);
    }
    void noDate() {
        QFETCH(QVariant, value);
        const QDateTime now = local(2024, 3, 24, 12);
        QVERIFY(!AppDateFormatter::parseToDateTime(value));
        for (const QString &text :
             {AppDateFormatter::formatDate(value), AppDateFormatter::formatTime(value),
              AppDateFormatter::formatDateTime(value), AppDateFormatter::formatFullDate(value),
              AppDateFormatter::formatFullDateTime(value), AppDateFormatter::formatJalaliFullNamed(value),
              AppDateFormatter::formatJalaliMonthDay(value), AppDateFormatter::formatTimeAgo(value, now),
              AppDateFormatter::formatRemainingDuration(value, now)}) {
            // QString() equals any empty string, so null and empty results both pass.
            QCOMPARE(text, QString());
        }
    }

    void monthOutOfRangeHasNoName() {
        QCOMPARE(AppDateFormatter::monthName(0), QString());
        QCOMPARE(AppDateFormatter::monthName(13), QString());
        // Months count from 1: Aban is the eighth, and 0 and 13 fall just outside the range.
        QCOMPARE(AppDateFormatter::monthName(8), QStringLiteral("آبان"));
    }

    void timeAgo_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        // A negative age puts the value 120 seconds after now; it reads as "just now" rather than
        // as a negative count.
        QTest::newRow("future") << qint64(-120) << "همین الان";
        QTest::newRow("under a minute") << qint64(59) << "همین الان";
        QTest::newRow("one minute") << qint64(60) << "۱ دقیقه پیش";
        // Units are cut, not rounded: 3599 seconds is 59 whole minutes, and the 5 h 59 min row
        // below stays at 5 hours.
        QTest::newRow("59m59s") << qint64(59 * 60 + 59) << "۵۹ دقیقه پیش";
        QTest::newRow("hours") << qint64(5 * 3600 + 59 * 60) << "۵ ساعت پیش";
        QTest::newRow("exactly a day") << qint64(24 * 3600) << "۱ روز پیش";
        QTest::newRow("29 days") << qint64(29 * 86400 + 3600) << "۲۹ روز پیش";
    }
    void timeAgo() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now = local(2024, 3, 24, 12);
        QCOMPARE(AppDateFormatter::formatTimeAgo(now.addSecs(-secondsAgo), now), text);
    }
    void timeAgoAfterThirtyDaysIsTheDate() {
        const QDateTime now = local(2024, 4, 23, 12);
        // 30 days before 23 April is 24 March, or 1403/01/05. The 29-day row above still gets a
        // day count, so the switch to a plain date comes between the two.
        QCOMPARE(AppDateFormatter::formatTimeAgo(now.addDays(-30), now), QStringLiteral("۱۴۰۳/۰۱/۰۵"));
    }

    void remaining_data() {
        QTest::addColumn<qint64>("msAhead");
        QTest::addColumn<QString>("text");
        QTest::newRow("past") << qint64(-5000) << "منقضی شده";
        // Less than one whole second left already counts as expired.
        QTest::newRow("under a second") << qint64(999) << "منقضی شده";
        QTest::newRow("30 s") << qint64(30000) << "کمتر از ۱ دقیقه باقی‌مانده";
        QTest::newRow("45 min") << qint64(45 * 60000 + 10) << "۴۵ دقیقه باقی‌مانده";
        // 5,430,000 ms is 90 minutes and a half; the half minute is dropped, leaving 1 hour and 30
        // minutes.
        QTest::newRow("90.5 min") << qint64(90 * 60000 + 30000)
                                  << "۱ ساعت و ۳۰ دقیقه باقی‌مانده";
        // One millisecond under two hours gives 1 hour 59 minutes, never rounded up. A whole
        // number of hours, as in the next row, has no minutes part.
        QTest::newRow("2 h read a moment later")
            << qint64(2 * 3600000 - 1) << "۱ ساعت و ۵۹ دقیقه باقی‌مانده";
        QTest::newRow("3 h") << qint64(3 * 3600000) << "۳ ساعت باقی‌مانده";
        // 50 hours is 2 days and 2 hours; once days are shown, the hours are left out.
        QTest::newRow("days") << qint64(50 * 3600000) << "۲ روز باقی‌مانده";
    }
    void remaining() {
        QFETCH(qint64, msAhead);
        QFETCH(QString, text);
        const QDateTime now = local(2024, 3, 24, 12);
        QCOMPARE(AppDateFormatter::formatRemainingDuration(now.addMSecs(msAhead), now), text);
    }

    void session_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("allowed");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("text");
        // Both times are in minutes. With 15 left the wording differs from that with 20 left, so
        // these two rows hold the change of phrase between them.
        QTest::newRow("15 left") << false << 60 << 45 << "۱۵ دقیقه مانده";
        QTest::newRow("20 left") << false << 60 << 40 << "۲۰ دقیقه تا اتمام";
        // 60 - 130 is -70: an overrun of 1 whole hour, with the other 10 minutes dropped.
        QTest::newRow("overrun 70") << false << 60 << 130 << "+۱ ساعت اضافه";
        QTest::newRow("compact overrun") << true << 60 << 130 << "+۱ ساعت";
        // At exactly zero the compact form still shows a count, while the long form in the next
        // row says that time is up.
        QTest::newRow("compact end") << true << 60 << 60 << "۰ دقیقه";
        QTest::newRow("end") << false << 60 << 60 << "پایان زمان";
        QTest::newRow("days") << true << 3000 << 0 << "۲ روز";
        // 90000 minutes is 62.5 days, shown as 2 whole months.
        QTest::newRow("months") << false << 90000 << 0 << "۲ ماه تا اتمام";
    }
    void session() {
        QFETCH(bool, compact);
        QFETCH(int, allowed);
        QFETCH(int, elapsed);
        QFETCH(QString, text);
        QCOMPARE(AppDateFormatter::formatSessionRemainingDuration(compact, allowed, elapsed), text);
    }

    void timer_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("125") << qint64(125) << "۰۲:۰۵";
        QTest::newRow("75") << qint64(75) << "۰۱:۱۵";
        // 6000 / 60 is 100 minutes. Two digits are the minimum width, not a limit, and no hours
        // field appears.
        QTest::newRow("no wrap at an hour") << qint64(6000) << "۱۰۰:۰۰";
        QTest::newRow("zero") << qint64(0) << "۰۰:۰۰";
    }
    void timer() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(AppDateFormatter::formatTimerSeconds(seconds), text);
    }

    void jalaliRoundTrip() {
        const QDate nowruz(2024, 3, 20);
        const JalaliDate j = JalaliDate::fromDate(nowruz);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(j, (JalaliDate{1403, 1, 1}));
        QCOMPARE(j.toGregorian(), nowruz);
        QCOMPARE(AppDateFormatter::toJalali(QVariant::fromValue(j)), std::optional(j));
    }
};

// Runs on a QCoreApplication, as nothing here needs a window. The .moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AppDateFormatterTest)
#include "app_date_formatter_test.moc"

/*
 * Tests the Jalali calendar conversions, the date formatter built on them and the ordering of
 * Jalali date-times. The widest check sends one JSON request to a node script that answers for
 * jalaali-js, then compares the reply with JalaliCalendar entry by entry. Smaller tests pin known
 * dates, rejected parts and formatted text. The wide check needs node and the jalaali-js package
 * on the machine, and it fails rather than skips when either is absent.
 */
#include "qiro_test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "core/calendar/jalali_calendar.h"
#include "shared/utils/app_date_formatter.h"

using namespace qiro::app;

namespace {
QJsonArray triple(int a, int b, int c) { return QJsonArray{a, b, c}; }
} // namespace

class TstJalaliCalendar : public QObject {
    Q_OBJECT
private slots:
    // 2,000 days spread from 1300 to 1500, every year's leap flag and the
    // length of its last month, checked both ways against jalaali-js run by
    // node. The span holds the years from 1436 on where Qt's own Jalali
    // system places leap years one year early.
    void agreesWithJalaaliJs() {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        QVERIFY2(!node.isEmpty(), "node is not installed: run scripts/install-deps.sh (make deps)");
        const QString dir = qiro_test_paths::testDataDir() + QStringLiteral("/jalaali_js");
        QVERIFY2(QFile::exists(dir + "/node_modules/jalaali-js/package.json"),
                 "jalaali-js is not installed in app_module/tests/calendar/jalaali_js: run scripts/install-deps.sh");

        const QDate first = JalaliCalendar::toGregorian(1300, 1, 1);
        const QDate last = JalaliCalendar::toGregorian(1500, 12, JalaliCalendar::monthLength(1500, 12));
        QVERIFY(first.isValid() && last.isValid());
        const qint64 span = first.daysTo(last);
        constexpr int kDays = 2000;
        QJsonArray gregorian, jalali, years;
        QList<QDate> days;
        QList<JalaliDate> ours;
        // The span is about 73,400 days, so samples lie some 37 days apart, shifted by 0 to 4
        // days. The last index takes the span itself: with the shift it would add 1999 % 5 = 4
        // days and land past the end of 1500.
        for (int i = 0; i < kDays; ++i) {
            // Uneven steps so the days fall on every month and weekday, ends included.
            const QDate d = first.addDays(i == kDays - 1 ? span : span * i / (kDays - 1) + (i % 5));
            const JalaliDate j = JalaliCalendar::fromGregorian(d);
            QVERIFY(j.isValid());
            // days, ours, gregorian and jalali grow in step, so one index names the same day in
            // all four and in the reply. Whatever is appended to one must be appended to the
            // others.
            days << d;
            ours << j;
            gregorian.append(triple(d.year(), d.month(), d.day()));
            jalali.append(triple(j.year, j.month, j.day));
        }
        // The days around each year's end, where a misplaced leap year shows first.
        for (int y = 1300; y <= 1500; ++y) {
            years.append(y);
            for (int m : {12}) {
                // Gives days 28 and 29, and day 30 only when monthLength calls the year leap. A
                // leap year wrongly given 29 days would drop its day 30 here, and the loop over
                // years at the end of the test catches that.
                for (int d = 28; d <= JalaliCalendar::monthLength(y, m); ++d) {
                    const QDate g = JalaliCalendar::toGregorian(y, m, d);
                    days << g;
                    ours << JalaliDate{y, m, d};
                    gregorian.append(triple(g.year(), g.month(), g.day()));
                    jalali.append(triple(y, m, d));
                }
            }
        }
        const QByteArray request =
            QJsonDocument(QJsonObject{{"gregorian", gregorian}, {"jalali", jalali}, {"years", years}}).toJson();

        QProcess process;
        process.setWorkingDirectory(dir);
        process.start(node, {dir + "/convert.js"});
        QVERIFY2(process.waitForStarted(30000), qPrintable(process.errorString()));
        process.write(request);
        process.closeWriteChannel();
        QVERIFY2(process.waitForFinished(120000), "node did not finish");
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        const QJsonObject reply = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        const QJsonArray toJalali = reply.value("toJalali").toArray();
        const QJsonArray toGregorian = reply.value("toGregorian").toArray();
        const QJsonArray leap = reply.value("leap").toArray();
        const QJsonArray esfand = reply.value("esfandLength").toArray();
        // Output that is not valid JSON parses to an empty object and so to empty arrays, which
        // fail here rather than as thousands of wrong dates.
        QCOMPARE(toJalali.size(), days.size());
        QCOMPARE(toGregorian.size(), days.size());
        QCOMPARE(leap.size(), years.size());

        int mismatches = 0;
        QString firstMismatch;
        for (int i = 0; i < days.size(); ++i) {
            const QJsonArray rj = toJalali.at(i).toArray();
            const JalaliDate ref{rj.at(0).toInt(), rj.at(1).toInt(), rj.at(2).toInt()};
            const QJsonArray rg = toGregorian.at(i).toArray();
            const QDate refG(rg.at(0).toInt(), rg.at(1).toInt(), rg.at(2).toInt());
            // Compares the reference Jalali date with fromGregorian, the reference Gregorian date
            // with the day that was sent, and toGregorian with the reference. For the sampled days
            // the last part also closes the round trip, since their Jalali dates came from
            // fromGregorian.
            const bool ok = ref == JalaliCalendar::fromGregorian(days.at(i)) && refG == days.at(i) &&
                            JalaliCalendar::toGregorian(ours.at(i).year, ours.at(i).month, ours.at(i).day) == refG;
            // The counter rises only on a mismatch, and the text is built for the first one alone,
            // so a systematic error gives one readable line with a total.
            if (!ok && mismatches++ == 0)
                firstMismatch = QStringLiteral("%1: ours %2/%3/%4, jalaali-js %5/%6/%7 (back: %8)")
                                    .arg(days.at(i).toString(Qt::ISODate))
                                    .arg(ours.at(i).year)
                                    .arg(ours.at(i).month)
                                    .arg(ours.at(i).day)
                                    .arg(ref.year)
                                    .arg(ref.month)
                                    .arg(ref.day)
                                    .arg(refG.toString(Qt::ISODate));
        }
        QVERIFY2(mismatches == 0, qPrintable(QString::number(mismatches) + " days differ; first " + firstMismatch));
        for (int i = 0; i < years.size(); ++i) {
            const int y = years.at(i).toInt();
            QVERIFY2(JalaliCalendar::isLeapYear(y) == leap.at(i).toBool(), qPrintable(QString::number(y)));
            QCOMPARE(JalaliCalendar::monthLength(y, 12), esfand.at(i).toInt());
        }
    }

    void knownDays_data() {
        QTest::addColumn<QDate>("gregorian");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::newRow("nowruz 1403") << QDate(2024, 3, 20) << 1403 << 1 << 1;
        // 1403 has 6 * 31 + 5 * 30 + 30 = 366 days, so its last day falls 365 days after 20 March
        // 2024.
        QTest::newRow("leap day 1403") << QDate(2025, 3, 20) << 1403 << 12 << 30;
        QTest::newRow("nowruz 1404") << QDate(2025, 3, 21) << 1404 << 1 << 1;
        QTest::newRow("end of month 6") << QDate(2024, 9, 21) << 1403 << 6 << 31;
        QTest::newRow("first of month 7") << QDate(2024, 9, 22) << 1403 << 7 << 1;
        // From 2058 on Qt's own system moves these days by one.
        QTest::newRow("nowruz 1437") << QDate(2058, 3, 21) << 1437 << 1 << 1;
        QTest::newRow("last day of 1436") << QDate(2058, 3, 20) << 1436 << 12 << 30;
    }
    void knownDays() {
        QFETCH(QDate, gregorian);
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(JalaliCalendar::fromGregorian(gregorian), (JalaliDate{y, m, d}));
        QCOMPARE(JalaliCalendar::toGregorian(y, m, d), gregorian);
    }

    // Parts outside the calendar must give an invalid QDate, not roll over into the next month:
    // 1402/12/30 must not become 1403/1/1.
    void invalidParts() {
        QVERIFY(!JalaliCalendar::toGregorian(1403, 13, 1).isValid());
        QVERIFY(!JalaliCalendar::toGregorian(1402, 12, 30).isValid()); // 1402 is no leap year
        QVERIFY(!JalaliCalendar::toGregorian(1403, 7, 31).isValid());
        QVERIFY(!JalaliCalendar::toGregorian(1403, 1, 0).isValid());
        QCOMPARE(JalaliCalendar::monthLength(1403, 0), 0);
        // Outside the covered years nothing converts, and the formatter shows nothing.
        QVERIFY(!JalaliCalendar::fromGregorian(QDate(4000, 1, 1)).isValid());
        QCOMPARE(AppDateFormatter::formatDate(QVariant::fromValue(QDate(4000, 1, 1))), QString());
    }

    // The app's date texts go through this calendar.
    void formatterUsesTheCalendar() {
        // These two days are the turn from 1436 to 1437, so a formatter that used Qt's own Jalali
        // system would print other text here.
        QCOMPARE(AppDateFormatter::formatJalaliMonthDay(QVariant::fromValue(QDate(2058, 3, 20))),
                 QStringLiteral("۳۰ اسفند"));
        QCOMPARE(AppDateFormatter::formatDate(QVariant::fromValue(QDate(2058, 3, 21))), QStringLiteral("۱۴۳۷/۰۱/۰۱"));
    }

    void dateTimeOrderAndLocalTime() {
        // b and c set the date against the clock: c has the earlier time, 00:00 against 09:00, but
        // the later day, so the date has to be compared first.
        const JalaliDateTime a{{1403, 5, 10}, QTime(8, 0)};
        const JalaliDateTime b{{1403, 5, 10}, QTime(9, 0)};
        const JalaliDateTime c{{1403, 5, 11}, QTime(0, 0)};
        QVERIFY(a < b && b < c && !(b < a));
        const QDateTime local = b.toLocalDateTime();
        QCOMPARE(local.timeSpec(), Qt::LocalTime);
        QCOMPARE(JalaliDateTime::fromLocal(local), b);
    }
};

QTEST_GUILESS_MAIN(TstJalaliCalendar)
#include "tst_jalali_calendar.moc"

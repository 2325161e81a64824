#include "common/time/local_time_zone.h"

#include <QCalendar>
#include <QDateTime>
#include <QTimeZone>
#include <QtTest>

#include <ctime>

namespace {

// Local wall time, offset and Jalali date of instants across several years
// (both sides of any daylight-saving change the zone had), by Qt and by libc.
QStringList localReadings() {
    const QCalendar jalali(QCalendar::System::Jalali);
    QStringList out;
    for (int year : {2008, 2015, 2022, 2023, 2026})
        for (int month : {1, 3, 4, 6, 9, 12}) {
            const QDateTime utc(QDate(year, month, 21), QTime(20, 30), QTimeZone::utc());
            const QDateTime local = utc.toLocalTime();
            const std::time_t t = std::time_t(utc.toSecsSinceEpoch());
            std::tm tm{};
            localtime_r(&t, &tm);
            out << local.toString(Qt::ISODate) + u' ' + QString::number(local.offsetFromUtc()) + u' ' +
                       local.date().toString(u"yyyy/MM/dd", jalali) + u' ' + QString::number(tm.tm_hour) + u':' +
                       QString::number(tm.tm_mday);
        }
    return out;
}

} // namespace

class LocalTimeZoneTest : public QObject {
    Q_OBJECT

private slots:
    void pinningKeepsTheZone() {
        if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
            QSKIP("TZ is set here, or the machine has no zone file");
        const QStringList before = localReadings();
        const QByteArray zoneBefore = QTimeZone::systemTimeZoneId();
        qiro::common::pinLocalTimeZoneFile();
        QCOMPARE(qgetenv("TZ"), QByteArray(":/etc/localtime"));
        QCOMPARE(QTimeZone::systemTimeZoneId(), zoneBefore);
        QCOMPARE(localReadings(), before);
    }

    void aZoneTheUserNamedStays() {
        qputenv("TZ", "Asia/Tehran");
        qiro::common::pinLocalTimeZoneFile();
        QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Tehran"));
    }
};

QTEST_GUILESS_MAIN(LocalTimeZoneTest)
#include "local_time_zone_test.moc"

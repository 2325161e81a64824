// The LAN's device and event records: reading with defaults and failures,
// the key order of their JSON, the scope tests, and an event's amount that
// is no finite number.

#include <QtTest>

#include "features/lan/models/lan_records.h"
#include "features/lan/module/hub_event_mapper.h"

#include <cmath>
#include <limits>

using namespace qiro::app;
using namespace qiro::app::lan;

namespace {

Json parse(const char *text) { return qiro::common::json::parseStrict(text); }

// Lists the keys in the object's own iteration order, so comparing the result with a literal list
// checks their order as well as their presence. An object that sorted its keys would put branchId
// before deviceId and fail the round trip below.
QStringList keysOf(const Json &object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

// QtTest finds the tests through the meta-object, so each one has to be a private slot. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row. The
// class has no fields, so no test depends on another having run.
class LanRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Missing keys are no failure: an empty object still gives a usable record.
    void emptyDeviceTakesTheDefaults() {
        const LanDeviceInfo d = LanDeviceInfo::fromJson(Json::object());
        QCOMPARE(d.deviceId, QString());
        QCOMPARE(d.deviceName, QStringLiteral("دستگاه ناشناس"));
        QCOMPARE(d.platform, QStringLiteral("unknown"));
        QCOMPARE(d.ipAddress, QString());
        QCOMPARE(d.port, 9600);
        QVERIFY(d.role == LanDeviceRole::worker);
        QVERIFY(d.status == LanDeviceStatus::disconnected);
        // These are optionals, and the test is for presence, not value: a latency of 0 would count
        // as given and fail here.
        QVERIFY(!d.vendorId && !d.branchId && !d.employeeId && !d.employeeName && !d.lastSeenAt && !d.latencyMs &&
                !d.version);
        QVERIFY(!d.isSameVendor && !d.isSameBranch);
        QVERIFY(d.rawTxtRecords.isEmpty());
    }

    // Each row sets only the fields it is about, so the rest of its expected text is the defaults:
    // worker, disconnected, 9600, false. One field of the wrong kind fails the whole record.
    void deviceFields_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // "<role> <status> <port> <same vendor>", or "fails"
        QTest::newRow("roles and statuses by exact name")
            << QByteArray(R"({"role":"printer","status":"connected"})") << "printer connected 9600 false";
        // A role or status that matches no name falls back to the default instead of failing. The
        // next row shows that "unknown" is a role of its own and not this fallback.
        QTest::newRow("capitals are no names")
            << QByteArray(R"({"role":"HUB","status":"CONNECTED"})") << "worker disconnected 9600 false";
        QTest::newRow("unknown by name") << QByteArray(R"({"role":"unknown"})") << "unknown disconnected 9600 false";
        // The fraction is dropped, not rounded: 9601.9 gives 9601, not 9602.
        QTest::newRow("a real port is cut") << QByteArray(R"({"port":9601.9})") << "worker disconnected 9601 false";
        QTest::newRow("a port as text fails") << QByteArray(R"({"port":"9601"})") << "fails";
        // 1e19 is a valid JSON number but lies above the largest signed 64-bit integer, about
        // 9.22e18, so it has to be refused before any conversion to a whole number.
        QTest::newRow("a huge port fails") << QByteArray(R"({"port":1e19})") << "fails";
        QTest::newRow("latency as text fails") << QByteArray(R"({"latencyMs":"5"})") << "fails";
        QTest::newRow("records of another kind fail") << QByteArray(R"({"rawTxtRecords":[1]})") << "fails";
        // Flags are more lenient than numbers: the text "true" reads as false without an error,
        // while a port given as text fails the record.
        QTest::newRow("only true is true")
            << QByteArray(R"({"isSameVendor":"true"})") << "worker disconnected 9600 false";
        QTest::newRow("true") << QByteArray(R"({"isSameVendor":true})") << "worker disconnected 9600 true";
    }
    // Folds the record into one line of text so that a failure can be a table value too. Only
    // LanRecordError counts as "fails"; an exception of another type leaves the try block and is
    // not taken for the expected result.
    void deviceFields() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QString got;
        try {
            const LanDeviceInfo d = LanDeviceInfo::fromJson(qiro::common::json::parseStrict(json));
            got = lanDeviceRoleName(d.role) + u' ' + lanDeviceStatusName(d.status) + u' ' + QString::number(d.port) +
                  u' ' + (d.isSameVendor ? QStringLiteral("true") : QStringLiteral("false"));
        } catch (const LanRecordError &) {
            got = QStringLiteral("fails");
        }
        QCOMPARE(got, expected);
    }

    // The two tests treat a missing side in opposite ways. A branch that is absent or blank
    // matches whatever is on the other side, while a vendor that is absent or empty on their side
    // matches nothing. Both ignore case and surrounding blanks.
    void scopeTests_data() {
        QTest::addColumn<bool>("vendor"); // which test
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("theirs"); // "<none>" for absent
        QTest::addColumn<bool>("expected");
        QTest::newRow("branch against none") << false << "b1"
                                             << "<none>" << true;
        QTest::newRow("blank branch against b2") << false << "   "
                                                 << "b2" << true;
        QTest::newRow("branch case and blanks") << false << " B1 "
                                                << "b1" << true;
        QTest::newRow("other branch") << false << "b1"
                                      << "b2" << false;
        QTest::newRow("vendor against empty") << true << "vendor-a"
                                              << "" << false;
        QTest::newRow("vendor case and blanks") << true << " VENDOR-A"
                                                << "vendor-a " << true;
        QTest::newRow("vendor against none") << true << "vendor-a"
                                             << "<none>" << false;
    }
    void scopeTests() {
        QFETCH(bool, vendor);
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(bool, expected);
        // The marker becomes a real nullopt, while an empty string stays a present but empty
        // value, so "vendor against none" and "vendor against empty" are separate cases.
        const std::optional<QString> other = theirs == QLatin1String("<none>") ? std::nullopt : std::optional(theirs);
        const bool got = vendor ? LanDeviceInfo::calculateIsSameVendor(mine, other)
                                : LanDeviceInfo::calculateIsSameBranch(mine, other);
        QCOMPARE(got, expected);
    }

    void deviceRoundTripKeepsEveryFieldInOrder() {
        LanDeviceInfo d;
        d.deviceId = QStringLiteral("usr-1");
        d.deviceName = QStringLiteral("صندوق");
        d.platform = QStringLiteral("desktop");
        d.ipAddress = QStringLiteral("10.77.0.1");
        d.port = 9605;
        d.role = LanDeviceRole::hub;
        d.status = LanDeviceStatus::connected;
        d.vendorId = QStringLiteral("ven-1");
        d.branchId = QStringLiteral("brn-1");
        d.employeeId = QStringLiteral("emp-1");
        d.employeeName = QStringLiteral("رضا");
        // The 125 milliseconds show that the fraction survives the trip. This is a local time, so
        // its text below carries no zone suffix.
        d.lastSeenAt = QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 125));
        d.latencyMs = 12;
        d.version = QStringLiteral("1.4.0");
        d.isSameVendor = true;
        d.isSameBranch = true;
        const Json j = d.toJson();
        QCOMPARE(keysOf(j), QStringList({"deviceId", "deviceName", "platform", "ipAddress", "port", "role", "status",
                                         "vendorId", "branchId", "employeeId", "employeeName", "lastSeenAt",
                                         "latencyMs", "version", "isSameVendor", "isSameBranch", "rawTxtRecords"}));
        QCOMPARE(QString::fromStdString(j["lastSeenAt"].get<std::string>()), QStringLiteral("2024-05-01T08:30:00.125"));
        QCOMPARE(LanDeviceInfo::fromJson(j), d);
        QVERIFY(LanDeviceInfo().toJson()["vendorId"].is_null());
        QCOMPARE(d.toString(),
                 QStringLiteral("LanDeviceInfo(صندوق, role: hub, ip: 10.77.0.1:9605, connectable: true)"));
    }

    // An unset member of the changes means "keep", so leaving one unset cannot clear a value the
    // record already has.
    void copyKeepsWhatIsNotGiven() {
        LanDeviceInfo d;
        d.latencyMs = 40;
        d.lastSeenAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4));
        LanDeviceChanges changes;
        changes.port = 9700;
        const LanDeviceInfo copy = d.copyWith(changes); // no latency given: kept
        QCOMPARE(copy.latencyMs, std::optional<int>(40));
        QCOMPARE(copy.lastSeenAt, d.lastSeenAt);
        QCOMPARE(copy.port, 9700);
    }

    void eventEnvelope() {
        // The fallback time is passed in and fixed, which lets the defaults below be compared
        // exactly.
        const QDateTime now = QDateTime(QDate(2025, 3, 3), QTime(12, 0));
        const LanEventPayload empty = LanEventPayload::fromJson(Json::object(), now);
        QCOMPARE(empty.event, QStringLiteral("unknown"));
        QCOMPARE(empty.branchId, QString());
        QCOMPARE(empty.timestamp, now);
        QVERIFY(empty.data.is_object() && empty.data.empty());

        const LanEventPayload p = LanEventPayload::fromJson(
            parse(R"({"event":"new_order","branch_id":"b1","timestamp":"2024-05-01T08:30:00Z","data":{"id":"o1"}})"),
            now);
        // The instant is kept but held in local time, and it is written back in UTC with
        // milliseconds. At UTC+3:30, for example, 08:30Z is held as 12:00 and goes out as
        // 08:30:00.000Z.
        QCOMPARE(p.timestamp.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC));
        QCOMPARE(p.timestamp.timeSpec(), Qt::LocalTime);
        const Json back = p.toJson();
        QCOMPARE(keysOf(back), QStringList({"event", "branch_id", "timestamp", "data"}));
        QCOMPARE(QString::fromStdString(back["timestamp"].get<std::string>()),
                 QStringLiteral("2024-05-01T08:30:00.000Z"));
        // A timestamp that cannot be read falls back to the given time, whereas data that is not
        // an object fails the event.
        QCOMPARE(LanEventPayload::fromJson(parse(R"({"timestamp":"not a time"})"), now).timestamp, now);
        QVERIFY_THROWS_EXCEPTION(LanRecordError, LanEventPayload::fromJson(parse(R"({"data":[1]})"), now));
    }

    void eventAmounts_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<qint64>("expected"); // -1: no amount
        QTest::newRow("finite") << 185000.0 << qint64(185000);
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(-1);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << qint64(-1);
        // 1e300 is finite, so a check for NaN and infinity alone would let it through; it is far
        // beyond what a qint64 can hold.
        QTest::newRow("beyond a whole number") << 1e300 << qint64(-1);
    }
    void eventAmounts() {
        QFETCH(double, total);
        QFETCH(qint64, expected);
        LanEventPayload e;
        e.event = hub_event::newOrder;
        e.timestamp = QDateTime::currentDateTime();
        // Built in memory because JSON text cannot spell NaN or infinity. Both amount keys carry
        // the same value, so the result does not depend on which one is read.
        e.data = Json::object({{"id", "o1"}, {"total", total}, {"total_price", total}});
        const auto notice = notificationFromHubEvent(e);
        QVERIFY(notice);
        QCOMPARE(notice->totalPrice.value_or(-1), expected);
        // A bad amount costs the notice only its amount; the order id is still there.
        QCOMPARE(notice->orderId.value_or(QString()), QStringLiteral("o1"));
    }

    // A worker's order on the station's desktop notice: by its number, never
    // its id, in Persian digits like the cloud's notice of it.
    void hubNoticeNamesTheOrderByItsNumber() {
        LanEventPayload e;
        e.event = hub_event::newOrder;
        e.timestamp = QDateTime::currentDateTime();
        // The number comes as an integer and the table as text, and both must end up in Persian
        // digits: 127 as ۱۲۷ and "4" as ۴.
        e.data = Json::object({{"id", "order_lan_tablet_17"},
                               {"order_number", 127},
                               {"table_name", "4"},
                               {"placed_by_employee_name", "سارا"},
                               {"origin", "worker"}});
        const auto notice = notificationFromHubEvent(e);
        QVERIFY(notice);
        QCOMPARE(notice->title, QStringLiteral("سفارش جدید ۱۲۷ از سارا"));
        QVERIFY(!notice->title.contains(QStringLiteral("order_lan")));
        QCOMPARE(notice->body, QStringLiteral("میز ۴"));
    }

    // The result is empty for such an event, so a caller has to test it before use.
    void housekeepingEventsMakeNoNotice() {
        LanEventPayload e;
        e.event = hub_event::printRulesUpdated;
        QVERIFY(!notificationFromHubEvent(e));
    }
};

// Runs under a QCoreApplication, without a GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(LanRecordsTest)
#include "tst_lan_records.moc"

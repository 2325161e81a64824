// Numbers from outside the program (cloud answers, realtime events, stored
// sync rows, LAN probe answers, the "Date" header) read through the real
// parsers: in range they read as before; beyond their field's type (1e19,
// u64 max) they are that field's bad value, never a wrapped or undefined one.

#include "common/async/clock.h"
#include "core/networking/api_client.h"
#include "core/networking/server_clock.h"
#include "core/notifications/notification_payload.h"
#include "core/sync/sync_mutation_envelope.h"
#include "features/catalog/domain/catalog_models.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/runtime/agent_discovery.h"
#include "shared/utils/money_formatter.h"

#include <QtTest>

using namespace qiro::app;
using qiro::common::json::Json;
using qiro::common::json::JsonError;
using qiro::common::json::parseStrict;

namespace {

// "-" stands for no value (or, for a strict reader, its error).
QString shown(const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("-"); }

Json withMember(const char *key, const QByteArray &number) {
    return parseStrict(QByteArray("{\"") + key + "\":" + number + "}");
}

} // namespace

class OutsideNumbersTest : public QObject {
    Q_OBJECT

private slots:
    void fields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QString>("expected");
        // Order item quantity: tolerant, a bad count reads the default 1; fractions truncate.
        QTest::newRow("quantity 3") << "quantity" << QByteArray("3") << "3";
        QTest::newRow("quantity 2.9") << "quantity" << QByteArray("2.9") << "2";
        QTest::newRow("quantity text") << "quantity" << QByteArray("\" 12 \"") << "12";
        QTest::newRow("quantity int max") << "quantity" << QByteArray("2147483647") << "2147483647";
        QTest::newRow("quantity int min") << "quantity" << QByteArray("-2147483648") << "-2147483648";
        QTest::newRow("quantity int max + 1") << "quantity" << QByteArray("2147483648") << "1";
        QTest::newRow("quantity 1e19") << "quantity" << QByteArray("1e19") << "1";
        QTest::newRow("quantity -1e19") << "quantity" << QByteArray("-1e19") << "1";
        QTest::newRow("quantity u64 max") << "quantity" << QByteArray("18446744073709551615") << "1";
        QTest::newRow("quantity text beyond int") << "quantity" << QByteArray("\"99999999999\"") << "1";
        QTest::newRow("modifier quantity 1e19") << "modifier quantity" << QByteArray("1e19") << "1";
        // Joined table capacity: an unreadable capacity is none.
        QTest::newRow("capacity 4.7") << "capacity" << QByteArray("4.7") << "4";
        QTest::newRow("capacity 1e19") << "capacity" << QByteArray("1e19") << "-";
        QTest::newRow("capacity -1e19") << "capacity" << QByteArray("-1e19") << "-";
        // Realtime event total price (qint64): an unreadable price is none.
        QTest::newRow("total_price 485000") << "total_price" << QByteArray("485000") << "485000";
        QTest::newRow("total_price 12.9") << "total_price" << QByteArray("12.9") << "12";
        QTest::newRow("total_price i64 max")
            << "total_price" << QByteArray("9223372036854775807") << "9223372036854775807";
        QTest::newRow("total_price i64 min")
            << "total_price" << QByteArray("-9223372036854775808") << "-9223372036854775808";
        QTest::newRow("total_price u64 max") << "total_price" << QByteArray("18446744073709551615") << "-";
        QTest::newRow("total_price 1e19") << "total_price" << QByteArray("1e19") << "-";
        QTest::newRow("total_price -1e19") << "total_price" << QByteArray("-1e19") << "-";
        // Menu categories count: a strict reader, out of range is its error.
        QTest::newRow("categories_count 12") << "categories_count" << QByteArray("12") << "12";
        QTest::newRow("categories_count 12.9") << "categories_count" << QByteArray("12.9") << "12";
        QTest::newRow("categories_count int max") << "categories_count" << QByteArray("2147483647") << "2147483647";
        QTest::newRow("categories_count int min - 1") << "categories_count" << QByteArray("-2147483649") << "-";
        QTest::newRow("categories_count 1e19") << "categories_count" << QByteArray("1e19") << "-";
        QTest::newRow("categories_count u64 max") << "categories_count" << QByteArray("18446744073709551615") << "-";
        // Sync row retry count: a stored row is read tolerantly, a bad count is 0.
        QTest::newRow("retry_count 2") << "retry_count" << QByteArray("2") << "2";
        QTest::newRow("retry_count 3.7") << "retry_count" << QByteArray("3.7") << "3";
        QTest::newRow("retry_count int max") << "retry_count" << QByteArray("2147483647") << "2147483647";
        QTest::newRow("retry_count 1e19") << "retry_count" << QByteArray("1e19") << "0";
        QTest::newRow("retry_count -1e19") << "retry_count" << QByteArray("-1e19") << "0";
        // LAN probe answer port: any host may answer; a port outside 0..65535 drops the answer.
        QTest::newRow("port 9500") << "port" << QByteArray("9500") << "9500";
        QTest::newRow("port 9100.9") << "port" << QByteArray("9100.9") << "9100";
        QTest::newRow("port 65535") << "port" << QByteArray("65535") << "65535";
        QTest::newRow("port 65536") << "port" << QByteArray("65536") << "-";
        QTest::newRow("port -1") << "port" << QByteArray("-1") << "-";
        QTest::newRow("port 1e19") << "port" << QByteArray("1e19") << "-";
        QTest::newRow("port u64 max") << "port" << QByteArray("18446744073709551615") << "-";
    }
    void fields() {
        QFETCH(QString, field);
        QFETCH(QByteArray, number);
        QFETCH(QString, expected);
        QString got;
        if (field == "quantity") {
            got = QString::number(orders::OrderItem::fromJson(withMember("quantity", number)).quantity);
        } else if (field == "modifier quantity") {
            got = QString::number(orders::OrderItemModifier::fromJson(withMember("quantity", number)).quantity);
        } else if (field == "capacity") {
            got = shown(orders::JoinedTableInfo::fromJson(withMember("capacity", number)).capacity);
        } else if (field == "total_price") {
            Json event = withMember("total_price", number);
            event["type"] = "new_order";
            got = shown(NotificationPayload::fromMap(event, 0).totalPrice);
        } else if (field == "categories_count") {
            Json menu = withMember("categories_count", number);
            menu["id"] = "m-1";
            try {
                got = QString::number(catalog::Menu::fromJson(menu).categoriesCount);
            } catch (const JsonError &e) {
                QVERIFY2(QByteArray(e.what()).contains("out of range"), e.what());
                got = QStringLiteral("-");
            }
        } else if (field == "retry_count") {
            SyncMutation row;
            row.localId = QStringLiteral("o-1");
            row.payload =
                QStringLiteral(R"({"id":"o-1","_sync_meta":{"retry_count":%1}})").arg(QString::fromUtf8(number));
            got = QString::number(SyncMutationEnvelope::fromDatabase(row).retryCount);
        } else if (field == "port") {
            const QByteArray answer =
                R"({"type":"qiro_lan_beacon","deviceId":"d-1","role":"printer","port":)" + number + "}";
            const auto info = printers::LanProbeDiscovery::parseAnswer(answer, QHostAddress::LocalHost);
            got = info ? QString::number(info->port) : QStringLiteral("-");
        }
        QCOMPARE(got, expected);
    }

    void probeAnswerShapes() {
        const auto parse = [](const QByteArray &text) {
            return printers::LanProbeDiscovery::parseAnswer(text, QHostAddress(QStringLiteral("127.0.0.2")));
        };
        const auto noPort = parse(R"({"type":"qiro_lan_beacon","deviceId":"d-1","role":"printer"})");
        QVERIFY(noPort);
        QCOMPARE(noPort->port, 0);
        QCOMPARE(noPort->ipAddress, QStringLiteral("127.0.0.2"));       // the sender, when the answer names no address
        QVERIFY(!parse(R"({"type":"qiro_lan_beacon","port":"9500"})")); // a port as text is the wrong type
        QVERIFY(!parse(R"({"type":"qiro_lan_probe","port":9500})"));
        QVERIFY(!parse("not json"));
    }

    // The "Date" header is read from every answer: a year no HTTP date has is
    // no date, and a time at QDateTime's far ends leaves the offset alone.
    void dateHeaderYears_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("read");
        QTest::newRow("2026") << "Tue, 15 Dec 2026 11:55:12 GMT" << true;
        QTest::newRow("negative year") << "Tue, 15 Dec -2026 11:55:12 GMT" << false;
        QTest::newRow("far negative year") << "Tue, 15 Dec -292275055 11:55:12 GMT" << false;
        QTest::newRow("int min year") << "Tue, 15 Dec -2147483648 11:55:12 GMT" << false;
        QTest::newRow("year 0") << "Tue, 15 Dec 0 11:55:12 GMT" << false;
        QTest::newRow("five-digit year") << "Tue, 15 Dec 10000 11:55:12 GMT" << false;
    }
    void dateHeaderYears() {
        QFETCH(QString, header);
        QFETCH(bool, read);
        QCOMPARE(ApiClient::tryParseHttpDate(header).has_value(), read);
    }

    // The offset keeps the milliseconds of the difference, not only its whole seconds.
    void serverClockKeepsTheWholeDifference() {
        qiro::common::FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(11, 55, 0, 250), Qt::UTC));
        ServerClock server(clock);
        server.recordServerTime(QDateTime(QDate(2026, 12, 15), QTime(11, 55, 10), Qt::UTC));
        QCOMPARE(server.clockSkew(), std::chrono::milliseconds(9750));
        QCOMPARE(server.serverCalibratedNow(), QDateTime(QDate(2026, 12, 15), QTime(11, 55, 10), Qt::UTC));
        // 3.9 s is 3 whole seconds: the offset stays.
        server.recordServerTime(QDateTime(QDate(2026, 12, 15), QTime(11, 55, 4, 150), Qt::UTC));
        QCOMPARE(server.clockSkew(), std::chrono::milliseconds(9750));
    }

    void serverClockIgnoresTimesItCannotSubtract() {
        qiro::common::FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(11, 55, 0), Qt::UTC));
        ServerClock server(clock);
        server.recordServerTime(QDateTime(QDate(2026, 12, 15), QTime(11, 55, 10), Qt::UTC));
        QCOMPARE(server.clockSkew(), std::chrono::milliseconds(10000));
        const QDateTime farPast = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() + 1, Qt::UTC);
        QVERIFY(farPast.isValid());
        server.recordServerTime(farPast);
        QCOMPARE(server.clockSkew(), std::chrono::milliseconds(10000));
        // The other way: a device clock before 1970 and a server at the far end.
        clock.setNow(QDateTime(QDate(1969, 12, 31), QTime(23, 0, 0), Qt::UTC));
        server.recordServerTime(QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max(), Qt::UTC));
        QCOMPARE(server.clockSkew(), std::chrono::milliseconds(10000));
    }

    // Amounts shown from outside numbers: beyond what a whole toman count
    // holds they show as 0, as unreadable text does; quantities keep their digits.
    void displayedAmounts_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("shownAs");
        QTest::newRow("485000") << 485000.0 << qint64(485000);
        QTest::newRow("1e19") << 1e19 << qint64(0);
        QTest::newRow("-1e19") << -1e19 << qint64(0);
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << qint64(0);
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    }
    void displayedAmounts() {
        QFETCH(double, amount);
        QFETCH(qint64, shownAs);
        QCOMPARE(MoneyFormatter::formatPrice(QVariant(amount)), MoneyFormatter::formatPrice(QVariant(shownAs)));
        QCOMPARE(MoneyFormatter::formatHumanizedPrice(QVariant(amount)),
                 MoneyFormatter::formatHumanizedPrice(QVariant(shownAs)));
        QVERIFY(!MoneyFormatter::formatCompact(amount).isEmpty());
        QVERIFY(!MoneyFormatter::formatQuantity(amount).isEmpty());
    }
};

QTEST_GUILESS_MAIN(OutsideNumbersTest)
#include "tst_outside_numbers.moc"

// The hub's events on a worker: its per-branch caches (orders bounded to
// today's newest 500), the print-rule and printer signals, and notices.

#include "lan_worker_fixture.h"

#include "features/lan/worker/lan_event_notices.h"
#include "features/lan/worker/worker_hub_print.h"

using namespace qiro;
using namespace qiro::app::lan;
using qiro::lantest::Json;
using qiro::lantest::WorkerTablet;
namespace printers = qiro::app::printers;

namespace {

// Puts event, branch_id and data side by side in one JSON object, the form handleMessage takes
// here. A test that passes "" as branch sends a message that names no branch, as the last step of
// tableAndPrintEvents does.
QString hubMessage(const char *name, const Json &data, const char *branch = "b1") {
    return QString::fromStdString(Json::object({{"event", name}, {"branch_id", branch}, {"data", data}}).dump());
}

// The stamp comes from the tablet's fake clock and not from the machine's, so it moves along with
// w.clock.setNow. It is local time because "today" is a local day.
QString todayIso(WorkerTablet &w, int minutes = 0) {
    return w.clock.now().toLocalTime().addSecs(minutes * 60).toString(Qt::ISODate);
}

} // namespace

// Each test builds its own WorkerTablet for branch b1, so no cache carries over from one test to
// the next. A slot whose name ends in _data fills the rows for the slot named without it.
class LanWorkerEventsTest : public QObject {
    Q_OBJECT

private slots:
    void orderEventsMergeIntoTheCache() {
        WorkerTablet w(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("t"));
        // The spy must be connected before the first message, as it records only what is emitted
        // from then on.
        QSignalSpy notices(w.client.get(), &HubWorkerClient::eventReceived);
        const Json placed = Json::object({{"id", "tmp-1"},
                                          {"client_order_id", "c-1"},
                                          {"status", "pending"},
                                          {"placed_at", todayIso(w).toStdString()},
                                          {"status_histories", Json::array({Json::object({{"status", "pending"}})})},
                                          {"placed_by_device_id", "tablet-a"}});
        w.client->handleMessage(hubMessage("new_order", placed));
        w.client->handleMessage(hubMessage("new_order", placed)); // the same again merges
        QCOMPARE(w.client->cachedOrders(QStringLiteral("b1")).size(), std::size_t(1));
        // Merging spares the cache but not the notices: the repeated message raises its own, so
        // two notices stand beside one cached order.
        QCOMPARE(notices.count(), 2);
        QVERIFY(notices.at(0).at(0).value<app::NotificationPayload>().isLocalInitiator);

        // The cloud's id replaces the temporary one; the history stays.
        w.client->handleMessage(
            hubMessage("order_id_updated", Json::object({{"id", "srv-1"}, {"old_id", "tmp-1"}, {"order_number", 12}})));
        // The rename message names no status_histories. That the list still has one entry below
        // shows that a merge leaves alone the fields a message does not name.
        const auto cached = w.client->cachedOrders(QStringLiteral("b1"));
        QCOMPARE(cached.size(), std::size_t(1));
        QCOMPARE(cached[0]["id"], Json("srv-1"));
        QCOMPARE(cached[0]["status_histories"].size(), std::size_t(1));

        // Pong, a list and no JSON change nothing.
        w.client->handleMessage(QStringLiteral("{\"type\":\"pong\"}"));
        // Valid JSON that is no object, while the next line is not JSON at all; both must be
        // passed over without an exception.
        w.client->handleMessage(QStringLiteral("[1,2]"));
        w.client->handleMessage(QStringLiteral("qiro"));
        QCOMPARE(w.client->cachedOrders(QStringLiteral("b1")).size(), std::size_t(1));
        // Still the two notices of the placing, which also shows that order_id_updated raised
        // none.
        QCOMPARE(notices.count(), 2);
    }

    // The cache keeps today's orders only, at most the newest 500.
    void orderCacheIsBounded() {
        WorkerTablet w(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("t"));
        // At noon, so the orders an hour ahead are still today's whenever the test runs.
        w.clock.setNow(QDateTime(w.clock.now().toLocalTime().date(), QTime(12, 0)));
        // A full day back, so the local date differs whatever the hour.
        const QString yesterday = w.clock.now().toLocalTime().addDays(-1).toString(Qt::ISODate);
        w.client->handleMessage(
            hubMessage("new_order", Json::object({{"id", "old"}, {"placed_at", yesterday.toStdString()}})));
        // The stamps run from 12:00 to 12:59 and start over after sixty orders, so the order of
        // arrival and the order of placed_at differ. 520 orders are 20 more than the cache holds.
        for (int i = 0; i < 520; ++i)
            w.client->handleMessage(hubMessage(
                "new_order",
                Json::object({{"id", "o-" + std::to_string(i)}, {"placed_at", todayIso(w, i % 60).toStdString()}})));
        const auto cached = w.client->cachedOrders(QStringLiteral("b1"));
        QCOMPARE(cached.size(), std::size_t(HubWorkerClient::kOrderCacheLimit));
        // Newest means last received, not latest placed: o-519 is stamped 12:39 (519 % 60 = 39),
        // while o-59 came long before it with 12:59.
        QCOMPARE(cached.front()["id"], Json("o-519")); // newest first
        for (const Json &o : cached)
            QVERIFY(o["id"] != Json("old"));
    }

    // Titles and bodies of the hub's events (texts compared whole).
    void noticesOfHubEvents_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QByteArray>("data");
        // An empty title stands for "no notice at all"; the test compares it with has_value().
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // Digits taken from the data come out as Persian digits, in the order number and in the
        // table's name alike.
        QTest::newRow("qr order at a table")
            << "new_order" << QByteArray(R"({"order_number":17,"table_name":"5","order_source":"qr"})")
            << QStringLiteral("سفارش جدید ۱۷") << QStringLiteral("اسکن سر میز ۵ (مشتری)");
        // Without an order_number the title falls back to the first six characters of the id:
        // abcdefgh12 gives abcdef. The spelling take_away counts as a takeaway, as takeaway does
        // in a later row.
        QTest::newRow("takeaway without number")
            << "new_order" << QByteArray(R"({"id":"abcdefgh12","fulfillment_type":"take_away"})")
            << QStringLiteral("سفارش جدید abcdef") << QStringLiteral("سفارش بیرونبر");
        // The amount is rounded to a whole number: 950.5 is shown as 951.
        QTest::newRow("payment in cash") << "order_payment_recorded"
                                         << QByteArray(R"({"total":950.5,"payment_method":"cash"})")
                                         << QStringLiteral("ثبت پرداخت سفارش")
                                         << QStringLiteral("مبلغ ۹۵۱ تومان (نقدی) تسویه شد");
        // A total of 0 counts as no amount, so the body names just the way of payment.
        QTest::newRow("payment without total")
            << "order_payment_recorded" << QByteArray(R"({"total":0,"payment_method":"cash"})")
            << QStringLiteral("ثبت پرداخت سفارش") << QStringLiteral("پرداخت با موفقیت از طریق نقدی ثبت شد");
        // The status is trimmed and its case ignored before its label is looked up: " CONFIRMED "
        // reads as confirmed.
        QTest::newRow("status in capitals")
            << "order_status_changed" << QByteArray(R"({"order_number":3,"status":" CONFIRMED "})")
            << QStringLiteral("وضعیت سفارش ۳ به «تایید شده» تغییر یافت")
            << QStringLiteral("سفارش در وضعیت «تایید شده» قرار گرفت.");
        // With a table the body is short, the place and then the status; the row above, without a
        // place, gets a whole sentence.
        QTest::newRow("status at a table")
            << "order_status_changed" << QByteArray(R"({"order_number":4,"status":"ready","table_name":"7"})")
            << QStringLiteral("وضعیت سفارش ۴ به «آماده تحویل» تغییر یافت") << QStringLiteral("میز ۷ • آماده تحویل");
        // With neither number nor id in the data, the title leaves the number out and keeps no gap
        // for it.
        QTest::newRow("status of a takeaway")
            << "order_status_changed" << QByteArray(R"({"status":"ready","fulfillment_type":"takeaway"})")
            << QStringLiteral("وضعیت سفارش به «آماده تحویل» تغییر یافت") << QStringLiteral("بیرونبر • آماده تحویل");
        // A status without a label is shown as it came rather than dropped.
        QTest::newRow("unknown status kept") << "order_status_changed" << QByteArray(R"({"status":"on_hold"})")
                                             << QStringLiteral("وضعیت سفارش به «on_hold» تغییر یافت")
                                             << QStringLiteral("سفارش در وضعیت «on_hold» قرار گرفت.");
        QTest::newRow("table opened") << "table_session_started" << QByteArray(R"({"table_name":"4"})")
                                      << QStringLiteral("شروع پذیرایی میز ۴")
                                      << QStringLiteral("میز ۴ باز شد و پذیرایی آغاز گردید.");
        QTest::newRow("catalog")
            << "catalog_updated" << QByteArray("{}") << QStringLiteral("به‌روزرسانی منو و اقلام")
            << QStringLiteral(
                   "تغییرات منو، دسته‌بندی‌ها و موجودی غذاها اعمال گردید.");
        // An unknown event still gives a notice: its empty title is replaced by a general one and
        // its message becomes the body.
        QTest::newRow("other event") << "something_else" << QByteArray(R"({"title":"","message":"پیام"})")
                                     << QStringLiteral("اعلان سیستم") << QStringLiteral("پیام");
        // The one row that expects no notice, so fromLanEvent must return an empty optional for
        // it.
        QTest::newRow("housekeeping") << "printers_updated" << QByteArray(R"({"printers":[]})") << QString()
                                      << QString();
    }
    void noticesOfHubEvents() {
        QFETCH(QString, event);
        QFETCH(QByteArray, data);
        QFETCH(QString, title);
        LanEventPayload e;
        e.event = event;
        e.data = common::json::parseStrict(data);
        // A fixed time, because the notice's id is built from these milliseconds and is checked by
        // its beginning below.
        e.timestamp = QDateTime::fromMSecsSinceEpoch(1700000000000);
        const auto notice = LanEventNotices::fromLanEvent(e, QStringLiteral("tablet-a"));
        QCOMPARE(notice.has_value(), !title.isEmpty());
        if (!notice) return;
        QCOMPARE(notice->title, title);
        QTEST(notice->body, "body");
        QVERIFY(notice->id.startsWith(QLatin1String("lan_1700000000000_")));
    }

    // The hub's answer to a print request.
    void hubPrintReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        // The enum travels as its int value, a type QTest can already store, compare and print.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("uncertain");
        QTest::addColumn<int>("failed"); // destinations the result names as failed
        using printers::PrintOutcome;
        // A 200 whose body names no outcome counts as complete.
        QTest::newRow("done") << 200 << QByteArray(R"({"job_ids":["j1"]})") << true << int(PrintOutcome::complete)
                              << false << 0;
        // On a 207 the failed destinations are read, but the body's is_uncertain is not: the
        // result stays certain.
        QTest::newRow("207") << 207 << QByteArray(R"({"failed_destinations":["bar"],"is_uncertain":true})") << false
                             << int(PrintOutcome::partial) << false << 1;
        // A 200 is done: what it lists as failed or uncertain is not read.
        QTest::newRow("200 partial")
            << 200 << QByteArray(R"({"outcome":"partial","failed_destinations":["bar"],"is_uncertain":true})") << true
            << int(PrintOutcome::partial) << false << 0;
        // On an error status is_uncertain does count and turns the outcome into uncertain. The
        // failed destinations are read too, while the suppressed ones and the job ids are left
        // out, as the test checks for such replies.
        QTest::newRow("500 uncertain") << 500
                                       << QByteArray(R"({"is_uncertain":true,"failed_destinations":["bar"],)"
                                                     R"("suppressed_destinations":["x"],"job_ids":["j1"]})")
                                       << false << int(PrintOutcome::uncertain) << true << 1;
        // A body that cannot be parsed still gives a plain failed result instead of an exception.
        QTest::newRow("not json") << 502 << QByteArray("<html>") << false << int(PrintOutcome::failed) << false << 0;
    }
    void hubPrintReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const printers::PrintResult r = WorkerHubPrint::readReply(status, body);
        QTEST(r.success, "success");
        QTEST(int(r.outcome), "outcome");
        QTEST(r.isUncertain, "uncertain");
        QTEST(int(r.failedDestinations.size()), "failed");
        // Holds for the 500 and 502 rows: a reply that reports an error must not leave lists that
        // read as if something had been accepted or printed.
        if (status != 200 && status != 207 && r.outcome != printers::PrintOutcome::partial)
            QVERIFY(r.suppressedDestinations.isEmpty() && r.jobIds.isEmpty() && r.acceptedDestinations.isEmpty());
        QVERIFY(r.deliveryMode == printers::PrintDeliveryMode::localLan);
        // Without a connected hub nothing is sent.
        WorkerTablet w(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("t"));
        WorkerHubPrint print(*w.client);
        // The missing hub comes back as an ordinary result with its error text, so the caller has
        // no exception to catch.
        const printers::PrintResult none = common::waitFor(
            print.requestHubPrint(QStringLiteral("o1"), QStringLiteral("a1"), std::nullopt, false, {}, std::nullopt));
        QCOMPARE(none.error, std::optional<QString>(WorkerHubPrint::kNoHubText));
    }

    void tableAndPrintEvents() {
        WorkerTablet w(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("t"));
        // Tables and print rules are cached as JSON text in the preferences, under a prefix plus
        // the branch id, so the test can seed and read them directly.
        w.prefs.setString(HubWorkerClient::kTablesCachePrefix + QStringLiteral("b1"),
                          QStringLiteral(R"([{"id":"t1","status":"free"}])"));
        w.client->handleMessage(hubMessage("table_session_started", Json::object({{"id", "t1"}, {"status", "busy"}})));
        // t9 is not in the cached list. The event changes rows that are there and adds none, so
        // the list still holds t1 alone.
        w.client->handleMessage(hubMessage("table_released", Json::object({{"id", "t9"}, {"status", "free"}})));
        QCOMPARE(*w.prefs.getString(HubWorkerClient::kTablesCachePrefix + QStringLiteral("b1")),
                 QStringLiteral(R"([{"id":"t1","status":"busy"}])"));

        QSignalSpy rules(w.client.get(), &HubWorkerClient::printRulesUpdated);
        QSignalSpy printers(w.client.get(), &HubWorkerClient::printersUpdated);
        // The message carries both a full list and a single rule. The list wins: r1 is stored and
        // r2 is not added to it.
        w.client->handleMessage(
            hubMessage("print_rules_updated", Json::object({{"action", "create"},
                                                            {"rules", Json::array({Json::object({{"id", "r1"}})})},
                                                            {"rule", Json::object({{"id", "r2"}})}})));
        QCOMPARE(*w.prefs.getString(HubWorkerClient::kRulesCachePrefix + QStringLiteral("b1")),
                 QStringLiteral(R"([{"id":"r1"}])"));
        // Without a list the action is applied to the cached rules: r1 is taken out of [r1] and
        // leaves [].
        w.client->handleMessage(
            hubMessage("print_rules_updated", Json::object({{"action", "delete"}, {"rule_id", "r1"}})));
        QCOMPARE(*w.prefs.getString(HubWorkerClient::kRulesCachePrefix + QStringLiteral("b1")), QStringLiteral("[]"));
        QCOMPARE(rules.count(), 2);
        // A message without a printers key says nothing about the printers, so no signal is
        // raised.
        w.client->handleMessage(hubMessage("printers_updated", Json::object({{"note", "no list"}})));
        QCOMPARE(printers.count(), 0);
        // An empty list is still a list, "no printers", and is signalled.
        w.client->handleMessage(hubMessage("printers_updated", Json::object({{"printers", Json::array()}})));
        QCOMPARE(printers.count(), 1);
        // No branch anywhere: nothing changes, nothing is signalled.
        w.client->handleMessage(hubMessage("print_rules_updated", Json::object(), ""));
        QCOMPARE(rules.count(), 2);
    }
};

QTEST_MAIN(LanWorkerEventsTest)
#include "tst_lan_worker_events.moc"

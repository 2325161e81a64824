// The hub's events on a worker: its per-branch caches (orders bounded to
// today's newest 500), the print-rule and printer signals, and notices.

#include "lan_worker_fixture.h"

using namespace qiro;
using namespace qiro::app::lan;
using qiro::lantest::Json;
using qiro::lantest::WorkerTablet;

namespace {

QString hubMessage(const char *name, const Json &data, const char *branch = "b1") {
    return QString::fromStdString(Json::object({{"event", name}, {"branch_id", branch}, {"data", data}}).dump());
}

QString todayIso(WorkerTablet &w, int minutes = 0) {
    return w.clock.now().toLocalTime().addSecs(minutes * 60).toString(Qt::ISODate);
}

} // namespace

class LanWorkerEventsTest : public QObject {
    Q_OBJECT

private slots:
    void orderEventsMergeIntoTheCache() {
        WorkerTablet w(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("t"));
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
        QCOMPARE(notices.count(), 2);
        QVERIFY(notices.at(0).at(0).value<app::NotificationPayload>().isLocalInitiator);

        // The cloud's id replaces the temporary one; the history stays.
        w.client->handleMessage(
            hubMessage("order_id_updated", Json::object({{"id", "srv-1"}, {"old_id", "tmp-1"}, {"order_number", 12}})));
        const auto cached = w.client->cachedOrders(QStringLiteral("b1"));
        QCOMPARE(cached.size(), std::size_t(1));
        QCOMPARE(cached[0]["id"], Json("srv-1"));
        QCOMPARE(cached[0]["status_histories"].size(), std::size_t(1));

        // Pong, a list and no JSON change nothing.
        w.client->handleMessage(QStringLiteral("{\"type\":\"pong\"}"));
        w.client->handleMessage(QStringLiteral("[1,2]"));
        w.client->handleMessage(QStringLiteral("qiro"));
        QCOMPARE(w.client->cachedOrders(QStringLiteral("b1")).size(), std::size_t(1));
        QCOMPARE(notices.count(), 2);
    }

    // The cache keeps today's orders only, at most the newest 500.
    void orderCacheIsBounded() {
        WorkerTablet w(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("t"));
        const QString yesterday = w.clock.now().toLocalTime().addDays(-1).toString(Qt::ISODate);
        w.client->handleMessage(
            hubMessage("new_order", Json::object({{"id", "old"}, {"placed_at", yesterday.toStdString()}})));
        for (int i = 0; i < 520; ++i)
            w.client->handleMessage(hubMessage(
                "new_order",
                Json::object({{"id", "o-" + std::to_string(i)}, {"placed_at", todayIso(w, i % 60).toStdString()}})));
        const auto cached = w.client->cachedOrders(QStringLiteral("b1"));
        QCOMPARE(cached.size(), std::size_t(HubWorkerClient::kOrderCacheLimit));
        QCOMPARE(cached.front()["id"], Json("o-519")); // newest first
        for (const Json &o : cached)
            QVERIFY(o["id"] != Json("old"));
    }

    void tableAndPrintEvents() {
        WorkerTablet w(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("t"));
        w.prefs.setString(HubWorkerClient::kTablesCachePrefix + QStringLiteral("b1"),
                          QStringLiteral(R"([{"id":"t1","status":"free"}])"));
        w.client->handleMessage(hubMessage("table_session_started", Json::object({{"id", "t1"}, {"status", "busy"}})));
        w.client->handleMessage(hubMessage("table_released", Json::object({{"id", "t9"}, {"status", "free"}})));
        QCOMPARE(*w.prefs.getString(HubWorkerClient::kTablesCachePrefix + QStringLiteral("b1")),
                 QStringLiteral(R"([{"id":"t1","status":"busy"}])"));

        QSignalSpy rules(w.client.get(), &HubWorkerClient::printRulesUpdated);
        QSignalSpy printers(w.client.get(), &HubWorkerClient::printersUpdated);
        w.client->handleMessage(
            hubMessage("print_rules_updated", Json::object({{"action", "create"},
                                                            {"rules", Json::array({Json::object({{"id", "r1"}})})},
                                                            {"rule", Json::object({{"id", "r2"}})}})));
        QCOMPARE(*w.prefs.getString(HubWorkerClient::kRulesCachePrefix + QStringLiteral("b1")),
                 QStringLiteral(R"([{"id":"r1"}])"));
        w.client->handleMessage(
            hubMessage("print_rules_updated", Json::object({{"action", "delete"}, {"rule_id", "r1"}})));
        QCOMPARE(*w.prefs.getString(HubWorkerClient::kRulesCachePrefix + QStringLiteral("b1")), QStringLiteral("[]"));
        QCOMPARE(rules.count(), 2);
        w.client->handleMessage(hubMessage("printers_updated", Json::object({{"note", "no list"}})));
        QCOMPARE(printers.count(), 0);
        w.client->handleMessage(hubMessage("printers_updated", Json::object({{"printers", Json::array()}})));
        QCOMPARE(printers.count(), 1);
        // No branch anywhere: nothing changes, nothing is signalled.
        w.client->handleMessage(hubMessage("print_rules_updated", Json::object(), ""));
        QCOMPARE(rules.count(), 2);
    }
};

QTEST_MAIN(LanWorkerEventsTest)
#include "tst_lan_worker_events.moc"

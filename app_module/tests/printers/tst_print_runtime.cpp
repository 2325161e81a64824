// The printing runtime without the agent program: duplicate guard and rule
// matching, job payloads, address forms, the resolver's key hand-out to
// discovered agents, the orchestrator against an agent that refuses its key,
// and the readiness messages.

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/wait_for.h"
#include "common/http/http_server.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "features/printers/data/print_agent_source.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/runtime/agent_client.h"
#include "features/printers/runtime/agent_discovery.h"
#include "features/printers/runtime/endpoint_resolver.h"
#include "features/printers/runtime/print_deduplicator.h"
#include "features/printers/runtime/print_job_envelope.h"
#include "features/printers/runtime/print_orchestrator.h"
#include "features/printers/runtime/print_outcomes.h"
#include "features/printers/runtime/print_routing_engine.h"
#include "features/printers/runtime/ticket_names.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

using namespace qiro::app::printers;
using qiro::app::orders::Order;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::common::http::HttpRequest;
using qiro::common::http::HttpResponse;
using qiro::common::http::HttpServer;
using Json = qiro::common::json::Json;
using namespace std::chrono_literals;

namespace {

// The sample order has no order number and sets no fulfilment type. Its values feed
// envelopeAndPayloads: 12.25 toman becomes 123 rial, the note has spaces to trim, and the
// modifier's empty name makes the group name step in.
Order order(const QString &id = QStringLiteral("ord-1")) {
    Json j =
        Json::object({{"id", id.toStdString()}, {"branch_id", "b1"}, {"vendor_id", "v1"}, {"status", "confirmed"}});
    Json item = Json::object(
        {{"id", "i1"}, {"food_name", "لاته"}, {"quantity", 2}, {"unit_price", 12.25}, {"notes", " بدون شکر "}});
    item["modifiers"] = Json::array({Json::object(
        {{"id", "m1"}, {"name", ""}, {"group_name", "شیر"}, {"quantity", 2}, {"price_adjustment", 1500}})});
    j["items"] = Json::array({item});
    return Order::fromJson(j);
}

// Sets neither fulfilment types nor order sources, so the rule is open to any order of branch b1.
// The printer argument serves as both id and name, which is why tests that need a readable name
// beside the id p1 overwrite printerName afterwards.
PrintRoutingRuleModel rule(const QString &id, const QString &printer, const QString &kind) {
    PrintRoutingRuleModel r;
    r.id = id;
    r.branchId = QStringLiteral("b1");
    r.printerId = printer;
    r.printerName = printer;
    r.templateKind = kind;
    return r;
}

// The repository as the runtime sees it, in memory (no registry vendor).
class FakeSource : public PrintAgentSource {
public:
    // These three lists are what the cloud would answer. A test may change them between calls;
    // each fetch copies its list when the call starts, before any delay.
    std::vector<PrintAgentDeviceModel> devices;
    std::vector<PrintAgentPrinterModel> printers;
    std::vector<PrintRoutingRuleModel> rules;
    // Unset in the tests here, so a key the runtime shows to an agent has to come from the
    // device's localPairingKey or from the test's own call.
    std::optional<QString> key;
    QList<bool> keyFallbacks; // of each key read, in order
    std::optional<QString> savedIp;
    int cloudRequests = 0;

    std::optional<QString> registryVendor() const override { return std::nullopt; }
    // With no registry, the runtime has to work from the device lists alone.
    PrinterRegistry *registry() override { return nullptr; }
    // Set: a forced listing takes a minute on this clock.
    FakeClock *slowForcedListing = nullptr;
    // Counted on entry, before the delay, so a test can wait for a forced listing to have begun
    // and only then move the clock.
    int forcedListings = 0;
    // Set: the listing takes `listDelay`, the printers and rules `loadDelay` on this clock.
    FakeClock *slowLoads = nullptr;
    std::chrono::milliseconds listDelay{0}, loadDelay{0};
    // Counts the slow loads that have begun, not those that finished. Three with the clock still
    // standing shows that the loads run side by side.
    int loadsStarted = 0;
    // Lets the cache hold other agents than the listing, so a test can tell from the device id
    // which of the two was used.
    std::optional<std::vector<PrintAgentDeviceModel>> cachedDevices; // none: the listed ones
    bool staleCache = false;                                         // the cache answers nothing
    // Unforced loads only; forced listings have their own counter above. The readiness tests
    // compare these three to see whether a kept answer was used.
    int listings = 0, printerFetches = 0, ruleFetches = 0;
    // A forced and an unforced listing are delayed by different clocks, and the test chooses which
    // one hangs. Without a clock the task finishes in the call itself.
    QCoro::Task<std::vector<PrintAgentDeviceModel>> listDevices(QString, bool force) override {
        auto copy = devices; // QCoro moves from an lvalue given to co_return
        if (force) ++forcedListings;
        if (!force) ++listings;
        if (force && slowForcedListing) co_await slowForcedListing->sleep(60s);
        if (!force && slowLoads) {
            ++loadsStarted;
            co_await slowLoads->sleep(listDelay);
        }
        co_return copy;
    }
    // No value means that the cache has nothing to say, which differs from an empty list, meaning
    // that the branch has no agents. staleAgentCacheIsListedAgain depends on that difference.
    std::optional<std::vector<PrintAgentDeviceModel>> getCachedDevices(QString) override {
        if (staleCache) return std::nullopt;
        return cachedDevices.value_or(devices);
    }
    QCoro::Task<std::vector<PrintAgentPrinterModel>> fetchPrinters(QString, bool) override {
        auto copy = printers; // QCoro moves from an lvalue given to co_return
        ++printerFetches;
        if (slowLoads) {
            ++loadsStarted;
            co_await slowLoads->sleep(loadDelay);
        }
        co_return copy;
    }
    QCoro::Task<std::vector<PrintRoutingRuleModel>> fetchPrintRules(QString) override {
        auto copy = rules; // QCoro moves from an lvalue given to co_return
        ++ruleFetches;
        if (slowLoads) {
            ++loadsStarted;
            co_await slowLoads->sleep(loadDelay);
        }
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> getLocalAgentKey(QString, std::optional<QString>,
                                                         bool fallbackToDefault) override {
        // The flag is recorded, not acted on: a test can then check whether the caller allowed the
        // default key to stand in for the branch's own.
        keyFallbacks << fallbackToDefault;
        auto copy = key; // QCoro moves from an lvalue given to co_return
        co_return copy;
    }
    std::optional<QString> getLocalAgentIp(QString) override { return savedIp; }
    void setLocalAgentIp(QString endpoint, QString) override { savedIp = endpoint; }
    void clearLocalAgentIp(QString) override { savedIp.reset(); }
    // Always accepts and reports one queued job. What the tests look at is the count: zero means
    // that the order never went to the cloud.
    QCoro::Task<Json> triggerCloudPrint(QString, std::optional<QString>, std::optional<QStringList>, bool) override {
        ++cloudRequests;
        co_return Json::object({{"queued_jobs_count", 1}});
    }
};

class FakeDiscovery : public PrintDiscovery {
public:
    std::vector<QVariantMap> raw;
    // Answers at once and ignores the time limit. With raw left empty, a browse finds nobody and
    // costs no waiting.
    QCoro::Task<std::vector<QVariantMap>> discoverRawAgents(std::chrono::milliseconds) override {
        auto copy = raw; // QCoro moves from an lvalue given to co_return
        co_return copy;
    }
};

// A print agent on loopback that records the keys it is shown.
struct FakeAgent {
    // The route handlers capture this, so an agent has to stay where it was built while its server
    // is running.
    HttpServer server;
    QStringList keysSeen;
    int verifies = 0;
    int jobs = 0;
    // The status for a posted job, separate from the key check: with 401 here the agent still
    // verifies good-key and then refuses each job.
    int jobStatus = 202;
    QString deviceId = QStringLiteral("dev-1");

    FakeAgent() {
        // Captured by copy in the handlers, because this lambda is a local that is gone once the
        // constructor returns.
        auto ok = [](Json body) { return HttpResponse::json(200, QByteArray::fromStdString(body.dump())); };
        server.route(QStringLiteral("GET"), QStringLiteral("/v1/health"),
                     [ok](HttpRequest) -> QCoro::Task<HttpResponse> {
                         co_return ok(Json::object({{"status", "ok"}}));
                     });
        // Names the device without asking for a key, so a caller can learn who answers before it
        // shows one.
        server.route(QStringLiteral("GET"), QStringLiteral("/api/lan/health"),
                     [this, ok](HttpRequest) -> QCoro::Task<HttpResponse> {
                         co_return ok(Json::object({{"device_id", deviceId.toStdString()}}));
                     });
        // Each key shown is noted before it is judged, so a wrong key leaves a trace too. The
        // answer names device, vendor and branch, which match the devices that the tests set up.
        server.route(QStringLiteral("GET"), QStringLiteral("/v1/auth/verify"),
                     [this, ok](HttpRequest r) -> QCoro::Task<HttpResponse> {
                         const QString key = QString::fromUtf8(r.header("X-Printer-Agent-Key"));
                         keysSeen << key;
                         ++verifies;
                         if (key != QLatin1String("good-key"))
                             co_return HttpResponse::json(401, "{\"code\":\"UNAUTHORIZED\"}");
                         co_return ok(Json::object({{"authenticated", true},
                                                    {"device_id", deviceId.toStdString()},
                                                    {"vendor_id", "v1"},
                                                    {"location_id", "b1"}}));
                     });
        // Does not judge the key, only records it. The body is the same error text for any status
        // and carries no job id, so with the default 202 it is the status that makes the job count
        // as taken.
        server.route(QStringLiteral("POST"), QStringLiteral("/v1/jobs"),
                     [this](HttpRequest r) -> QCoro::Task<HttpResponse> {
                         keysSeen << QString::fromUtf8(r.header("X-Printer-Agent-Key"));
                         ++jobs;
                         co_return HttpResponse::json(jobStatus, "{\"error\":\"nope\"}");
                     });
        // Port 0 lets the system pick a free port; endpoint() reads the real one afterwards, so
        // agents of different tests do not collide.
        server.listen(QHostAddress::LocalHost, {0});
    }
    QString endpoint() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
};

// An agent on a thread of its own that takes one job and says when its
// whole body has arrived, whatever the test's own thread is doing.
class JobCatcher : public QThread {
public:
    // The two semaphores order the access between threads: port may be read once listening is
    // acquired, body and key once received is. Reading them earlier would be a data race.
    QSemaphore listening;
    QSemaphore received;
    quint16 port = 0;
    QByteArray body;
    QByteArray key;

    // A QThread must not be destroyed while it runs. The waits in run() are limited to 30 s each,
    // so a test that fails early still gets out of here.
    ~JobCatcher() override { wait(); }

protected:
    // Uses the blocking socket calls, so no event loop is needed. The server and the socket are
    // created in here and therefore belong to this thread, not to the one that built the object.
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
        listening.release();
        // On a timeout the thread ends without releasing received; the test then fails at its own
        // tryAcquire instead of hanging.
        if (!server.waitForNewConnection(30000)) return;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        QByteArray data;
        // -1 stands for not seen yet. Zero would not do for the length, since a body of length 0
        // is a valid one.
        qsizetype headerEnd = -1;
        qsizetype length = -1;
        while (socket->waitForReadyRead(30000)) {
            data += socket->readAll();
            // The assignment inside the condition makes the header parsing run once, on the read
            // that completes the blank line. Later reads only add to the body.
            if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray &line : data.left(headerEnd).split('\n')) {
                    const QByteArray l = line.trimmed();
                    // Header names are compared in lower case, but the value is cut from the line
                    // as sent, so the case of a key survives. The 15 here and the 20 below are the
                    // lengths of the names with their colons.
                    if (l.toLower().startsWith("content-length:")) length = l.mid(15).trimmed().toLongLong();
                    if (l.toLower().startsWith("x-printer-agent-key:")) key = l.mid(20).trimmed();
                }
            }
            // The 4 is the blank line's "\r\n\r\n". With the headers ending at byte 120 and a
            // length of 40, reading stops once 164 bytes are in.
            if (headerEnd >= 0 && length >= 0 && data.size() - headerEnd - 4 >= length) break;
        }
        // The connection ended or stalled before the headers were complete, or they gave no
        // length; body stays empty and received is not released.
        if (headerEnd < 0 || length < 0) return;
        body = data.mid(headerEnd + 4, length);
        // Released before the answer is written: the test's thread is blocked on this and is not
        // able to read an answer until it goes on.
        received.release();
        const QByteArray answer = R"({"job_id":"agent-job-1"})";
        socket->write("HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
        socket->waitForBytesWritten(30000);
        socket->disconnectFromHost();
        // waitForDisconnected must not be called on a socket that is already unconnected, and
        // disconnectFromHost may have closed it at once.
        if (socket->state() != QAbstractSocket::UnconnectedState) socket->waitForDisconnected(30000);
    }
};

} // namespace

// Runs the printing runtime against the fakes above. Network traffic goes to real servers on
// loopback, while the waits that matter are mostly put on a FakeClock, so limits of seconds or
// hours are checked to the millisecond without waiting. QCoro tasks start running when they are
// called: a test can therefore hold a task, look at the half-done state, move the clock and only
// then collect the result with waitFor.
class PrintRuntimeTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each table row. The resolver's cache is static and would otherwise
    // carry an agent found by one test into the next.
    void init() { PrintAgentEndpointResolver::clearCache(); }

    // The cooldown is given with the check, not with the record, so the same record can be too
    // recent for one caller and old enough for another: 30 s is past the default 10 but inside 60.
    void cooldown_data() {
        QTest::addColumn<int>("recordedAgoS");
        QTest::addColumn<int>("cooldownS");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("suppressed");
        QTest::newRow("9 s ago, default") << 9 << 10 << false << true;
        QTest::newRow("11 s ago, default") << 11 << 10 << false << false;
        QTest::newRow("30 s ago, 60 s cooldown") << 30 << 60 << false << true;
        // Force wins even at zero age, so a reprint asked for by hand goes through.
        QTest::newRow("forced right after") << 0 << 10 << true << false;
    }
    void cooldown() {
        QFETCH(int, recordedAgoS);
        QFETCH(int, cooldownS);
        QFETCH(bool, force);
        QFETCH(bool, suppressed);
        FakeClock clock;
        PrintDeduplicator d(&clock);
        // Recorded with stray spaces and looked up without them: the parts are trimmed before they
        // form the key, or the same ticket would print twice.
        d.recordPrint(QStringLiteral(" A1 "), QStringLiteral(" p1"), QStringLiteral("kitchen_ticket "),
                      QStringLiteral("confirmed"));
        clock.advance(std::chrono::seconds(recordedAgoS));
        QCOMPARE(d.shouldSuppress(QStringLiteral("A1"), QStringLiteral("p1"), QStringLiteral("kitchen_ticket"),
                                  std::chrono::seconds(cooldownS), force, QStringLiteral("confirmed")),
                 suppressed);
        // The stage is part of the key.
        QVERIFY(!d.shouldSuppress(QStringLiteral("A1"), QStringLiteral("p1"), QStringLiteral("kitchen_ticket"),
                                  std::chrono::seconds(cooldownS), false, QStringLiteral("paid_pending")));
        // The key is the four trimmed parts joined by underscores: order, printer, kind and stage.
        QCOMPARE(PrintDeduplicator::buildKey(QStringLiteral(" A1 "), QStringLiteral(" p1"),
                                             QStringLiteral("kitchen_ticket"), QStringLiteral("confirmed")),
                 QStringLiteral("A1_p1_kitchen_ticket_confirmed"));
    }

    // A "pending_only" record is checked with a day-long cooldown: pruning it
    // after a fixed 120 s would let the confirmation print it again.
    void longCooldownRecordsOutliveThePruning() {
        FakeClock clock;
        PrintDeduplicator d(&clock);
        d.recordPrint(QStringLiteral("A1"), QStringLiteral("p1"), QStringLiteral("auto"),
                      QStringLiteral("paid_pending"));
        // recordPrint is told nothing of a cooldown; the day-long one first shows up in this
        // check, before the clock moves.
        QVERIFY(d.shouldSuppress(QStringLiteral("A1"), QStringLiteral("p1"), QStringLiteral("auto"), 24h, false,
                                 QStringLiteral("paid_pending")));
        // 200 s is past the fixed 120 s, so the next check would drop the record if pruning knew
        // no longer cooldown.
        clock.advance(200s);
        QVERIFY(!d.shouldSuppress(QStringLiteral("other"), QStringLiteral("p"), QStringLiteral("k"))); // prunes
        // Now 300 s after the print, still well inside 24 hours, so the record has to be there and
        // has to suppress.
        clock.advance(100s);
        QVERIFY(d.shouldSuppress(QStringLiteral("A1"), QStringLiteral("p1"), QStringLiteral("auto"), 24h, false,
                                 QStringLiteral("paid_pending")));
        // Short cooldowns alone keep the 120 s pruning.
        PrintDeduplicator shortOnly(&clock);
        shortOnly.recordPrint(QStringLiteral("B"), QStringLiteral("p"), QStringLiteral("k"));
        // One second past the 120 s limit.
        clock.advance(121s);
        // Called only for the pruning it does; its answer does not matter. The count of zero below
        // also shows that a check leaves no record of its own for C.
        shortOnly.shouldSuppress(QStringLiteral("C"), QStringLiteral("p"), QStringLiteral("k"));
        QCOMPARE(shortOnly.recordCount(), std::size_t(0));
    }

    void guardedPrintsOfOneOrderShareOneRun() {
        PrintDeduplicator d;
        int runs = 0;
        // Kept in a named variable: a coroutine lambda uses its captures through the closure,
        // which therefore has to outlive the running task.
        std::function<QCoro::Task<PrintResult>()> slow = [&runs]() -> QCoro::Task<PrintResult> {
            ++runs;
            // Holds the first run open long enough for the second call to arrive while it is still
            // going.
            co_await qiro::common::systemClock().sleep(50ms);
            PrintResult r;
            r.success = true;
            co_return r;
        };
        // Runs up to the sleep inside this call. The next one, with a space before the same id,
        // has to join it instead of starting its own run; both then get the one result.
        auto first = d.runGuarded(QStringLiteral("A1"), slow);
        auto second = d.runGuarded(QStringLiteral(" A1"), slow);
        QVERIFY(waitFor(std::move(first)).success);
        QVERIFY(waitFor(std::move(second)).success);
        QCOMPARE(runs, 1);
        // Only runs that overlap are shared. Once the first is done, the same order starts a fresh
        // run, so a finished result is not handed out again.
        QVERIFY(waitFor(d.runGuarded(QStringLiteral("A1"), slow)).success);
        QCOMPARE(runs, 2);
    }

    // Sources are matched by family, not by exact name: online_web takes customer_app and pos
    // takes pos_lan. An empty list takes any source, but an order with an empty source is not
    // taken by a list that names some.
    void ruleMatching_data() {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("matches");
        QTest::newRow("online family") << QStringList{"online_web"} << "customer_app" << true;
        QTest::newRow("online vs pos") << QStringList{"online_web"} << "pos_app" << false;
        QTest::newRow("pos family") << QStringList{"pos"} << "pos_lan" << true;
        QTest::newRow("qr only itself") << QStringList{"qr_scan"} << "kiosk" << false;
        QTest::newRow("empty list") << QStringList{} << "phone" << true;
        QTest::newRow("empty source") << QStringList{"pos"} << "" << false;
    }
    void ruleMatching() {
        QFETCH(QStringList, sources);
        QFETCH(QString, source);
        QFETCH(bool, matches);
        QCOMPARE(PrintRuleMatcher::matchesOrderSource(sources, source), matches);
        PrintRoutingRuleModel r = rule(QStringLiteral("r"), QStringLiteral("p"), QStringLiteral("kitchen"));
        r.fulfillmentTypes = {QStringLiteral("dine_in")};
        Order o = order();
        // Fulfilment types are compared with their case, so DINE_IN does not meet a rule for
        // dine_in.
        o.fulfillmentType = QStringLiteral("DINE_IN");
        QVERIFY(!PrintRuleMatcher::matchesRule(r, o));
        // The type is corrected below at the same time, so the only thing left to refuse the order
        // is the inactive rule.
        r.isActive = false;
        o.fulfillmentType = QStringLiteral("dine_in");
        QVERIFY(!PrintRuleMatcher::matchesRule(r, o));
    }

    void envelopeAndPayloads() {
        // Toman to rial, halves away from zero.
        QCOMPARE(PrintCurrency::convertFromToman(12.25), qint64(123));
        // -12.25 toman is -122.5 rial; rounding away from zero gives -123, not -122.
        QCOMPARE(PrintCurrency::convertFromToman(-12.25), qint64(-123));
        QCOMPARE(PrintCurrency::convertFromToman(95000), qint64(950000));
        // 0.04 toman is 0.4 rial, which rounds to nothing.
        QCOMPARE(PrintCurrency::convertFromToman(0.04), qint64(0));
        Order o = order();
        const Json kitchen = PrintJobMapper::toKitchenTicketPayload(o);
        // The kitchen ticket carries no shop name and no money total; those belong on the receipt.
        QVERIFY(!kitchen.contains("store_name") && !kitchen.contains("total"));
        // This order has no number yet, so its short id stands in, as text. The receipt further
        // down shows the other case, where a number is given.
        QCOMPARE(kitchen["order_number"], Json(o.shortId().toStdString()));
        const Json mod = kitchen["items"][0]["modifiers"][0];
        QCOMPARE(mod["name"], Json("شیر (×2)")); // empty name: the group name
        // The modifier is printed once, as its own line; the note is the item's own.
        QCOMPARE(kitchen["items"][0]["note"], Json("بدون شکر"));
        QCOMPARE(kitchen["title"], Json("سفارش آماده‌سازی"));
        // Only the start is compared: the formatted price follows the last plus sign.
        QVERIFY(QString::fromStdString(mod["formatted_line"].get<std::string>())
                    .startsWith(QStringLiteral("+ شیر (×2) (+")));
        // With a number set, order_number is written as the number 17 and ticket_number as the
        // text "17"; whoever reads the payload gets different types for the two.
        o.orderNumber = 17;
        const Json receipt = PrintJobMapper::toClassicBoxedPayload(o);
        QCOMPARE(receipt["order_number"], Json(17));
        QCOMPARE(receipt["ticket_number"], Json("17"));
        // The order names neither venue nor branch here, so the receipt falls back on a general
        // word for a restaurant.
        QCOMPARE(receipt["store_name"], Json("رستوران"));
        // Amounts in the payload are whole rials: 12.25 toman times 10 is 122.5, rounded to 123.
        // The currency fields below tell the agent so, and the rate is the number of rials in a
        // toman.
        QCOMPARE(receipt["items"][0]["unit_price"], Json(123));
        QCOMPARE(receipt["currency"], Json("rial"));
        QCOMPARE(receipt["currency_code"], Json("IRR"));
        QCOMPARE(receipt["currency_label"], Json("ریال"));
        QCOMPARE(receipt["currency_rate"], Json(10));
        // An order without a discount has no such key at all, not a zero.
        QVERIFY(!receipt.contains("discount"));

        EnvelopeOptions e;
        // Out of range on purpose; the envelope raises it to 1, so a bad count still gives one
        // ticket.
        e.copies = -3;
        e.kind = QStringLiteral("kitchen_ticket");
        e.locationId = QStringLiteral("b1");
        e.payload = kitchen;
        const Json plain = PrintJobMapper::wrapEnvelope(e);
        QCOMPARE(plain["copies"], Json(1));
        // The expiry is written as null when unset, whereas an unset attempt id or printer name
        // leaves its key out. An agent can therefore expect the expires_at key in either case.
        QVERIFY(plain["expires_at"].is_null());
        // force stands at the top level even when it is false, but is copied into the payload only
        // when it is true.
        QVERIFY(!plain.contains("attempt_id") && !plain["payload"].contains("force") && plain["force"] == Json(false));
        QVERIFY(!plain.contains("printer_name") && !plain.contains("target_printer_id"));
        QCOMPARE(plain["order_status"], Json("confirmed"));
        // The same options are reused with the optional parts filled in, so the differences
        // between the two envelopes come from these four fields alone.
        e.attemptId = QStringLiteral("att");
        e.force = true;
        e.printerName = QStringLiteral("Kitchen");
        e.stage = QStringLiteral("confirmed");
        const Json full = PrintJobMapper::wrapEnvelope(e);
        // The printer's name also serves as printer_role.
        QCOMPARE(full["printer_role"], Json("Kitchen"));
        QCOMPARE(full["payload"]["attempt_id"], Json("att"));
        QCOMPARE(full["payload"]["force"], Json(true));
        QVERIFY(!e.payload.contains("attempt_id")); // the given payload is not changed
    }

    // Each input goes through two normalisers. The endpoint form is a bare host and port, the form
    // that the resolver returns; the base URL is what the client builds its requests on. Both add
    // port 9500 where none is given.
    void addressForms_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("baseUrl");
        QTest::newRow("bare ip") << "192.168.1.20"
                                 << "192.168.1.20:9500"
                                 << "http://192.168.1.20:9500";
        QTest::newRow("scheme, port, slash") << " http://192.168.1.20:9550/ "
                                             << "192.168.1.20:9550"
                                             << "http://192.168.1.20:9550";
        QTest::newRow("localhost") << "localhost"
                                   << "127.0.0.1:9500"
                                   << "http://localhost:9500";
        // The two forms part ways on a port that is no number: the endpoint falls back on 9500,
        // and the URL keeps the text as typed.
        QTest::newRow("bad port") << "10.0.0.5:abc"
                                  << "10.0.0.5:9500"
                                  << "http://10.0.0.5:abc";
        // The scheme survives in the URL and is dropped from the endpoint. The added port is the
        // agent's 9500, not the usual 443 of https.
        QTest::newRow("https without port") << "https://10.0.0.5"
                                            << "10.0.0.5:9500"
                                            << "https://10.0.0.5:9500";
    }
    void addressForms() {
        QFETCH(QString, input);
        QFETCH(QString, endpoint);
        QFETCH(QString, baseUrl);
        QCOMPARE(PrintAgentEndpointResolver::normalizeEndpoint(input), endpoint);
        QCOMPARE(QiroPrintAgentClient::normalizeBaseUrl(input), baseUrl);
        // A path is kept, but the query and the fragment are cut off.
        QCOMPARE(QiroPrintAgentClient::normalizeBaseUrl(QStringLiteral("10.0.0.5/a?b=1#f")),
                 QStringLiteral("http://10.0.0.5:9500/a"));
        // An IPv6 literal without a port keeps its brackets; one with a port is left as written.
        QCOMPARE(QiroPrintAgentClient::normalizeBaseUrl(QStringLiteral("[fe80::1]")),
                 QStringLiteral("http://[fe80::1]:9500"));
        // The colons inside the brackets must not be taken for a port separator; the port is the
        // part after the closing bracket. The trailing slash goes, as for other addresses.
        QCOMPARE(QiroPrintAgentClient::normalizeBaseUrl(QStringLiteral("http://[::1]:9550/")),
                 QStringLiteral("http://[::1]:9550"));
    }

    // The job reaches the agent whole while the event thread is held (as by a
    // screen's rebuild after a confirm): its body never waits for that thread.
    void aJobReachesTheAgentWhileTheEventThreadIsBusy() {
        JobCatcher agent;
        agent.start();
        // The port is only known once the other thread listens. Without this wait the address
        // below could be built with port 0.
        QVERIFY(agent.listening.tryAcquire(1, 10000));
        const Json envelope = Json::object({{"id", "envelope-1"}, {"kind", "kitchen_ticket"}});
        const QiroPrintAgentClient client;
        // Held, not awaited: the sending starts in this call, and this thread then gives its event
        // loop no chance to run.
        QCoro::Task<QString> submitted =
            client.submitJob(QStringLiteral("127.0.0.1:%1").arg(agent.port), envelope, QStringLiteral("branch-key"));
        // Blocks this thread; no event of it is served until the body is in.
        QVERIFY(agent.received.tryAcquire(1, 20000));
        // The body is compared as JSON, so its spacing and key order are free, but nothing in it
        // may be lost or added.
        QCOMPARE(Json::parse(agent.body.toStdString()), envelope);
        QCOMPARE(agent.key, QByteArray("branch-key"));
        // Only here does this thread serve events again, so the answer is read now. The returned
        // id is the agent's job_id, not the id in the envelope.
        QCOMPARE(waitFor(std::move(submitted)), QStringLiteral("agent-job-1"));
        // Lets the thread finish by itself, within a limit, so an agent stuck on its socket shows
        // up as a failure here.
        QVERIFY(agent.wait(10000));
    }

    // A failing beacon table ends only its own phase: the browse still finds the agent.
    void beaconFailureLeavesTheOtherPhases() {
        // Takes the place of the beacon listener and throws when its table is read, the step that
        // the resolver has to survive.
        struct FailingBeacons : LanProbeDiscovery {
            FailingBeacons() : LanProbeDiscovery(true) {}
            std::vector<LanDeviceInfo> discoveredPrinters() const override {
                throw std::runtime_error("beacon table gone");
            }
        } beacons;
        FakeAgent agent;
        // Left empty, so no stored device or saved address can lead to the agent; the browse is
        // the only way to it.
        FakeSource source;
        auto discovery = std::make_shared<FakeDiscovery>();
        // The advertised deviceId equals the one asked for below. Without that match the resolver
        // would not show its key, and the test would fail for another reason.
        discovery->raw = {QVariantMap{{QStringLiteral("instanceName"), QStringLiteral("Qiro-Agent-1")},
                                      {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                      {QStringLiteral("port"), int(agent.server.port())},
                                      {QStringLiteral("deviceId"), QStringLiteral("dev-1")}}};
        PrintAgentEndpointResolver resolver(QiroPrintAgentClient(), source,
                                            std::make_shared<MdnsDiscoveryService>(discovery), &beacons, false);
        const auto found =
            waitFor(resolver.resolveVerifiedEndpoint(QStringLiteral("good-key"), QStringLiteral("b1"), std::nullopt,
                                                     std::nullopt, QStringLiteral("dev-1"), QStringLiteral("v1")));
        QVERIFY(found.has_value());
        // The endpoint comes back in the normalised host and port form, the same that FakeAgent
        // builds.
        QCOMPARE(found->endpoint, agent.endpoint());
    }

    // A browsed agent sees a key only when it advertises the registered device.
    void discoveredAgentGetsKeyOnlyWhenItNamesTheRegisteredAgent_data() {
        // The agent is the same in each row and would accept the key; only what it advertises
        // changes. So the rows show that the decision is made before the key leaves.
        QTest::addColumn<QString>("advertised");
        QTest::addColumn<bool>("keySent");
        QTest::newRow("another agent") << "dev-other" << false;
        QTest::newRow("no device id") << "" << false;
        QTest::newRow("the registered agent") << "dev-1" << true;
    }
    void discoveredAgentGetsKeyOnlyWhenItNamesTheRegisteredAgent() {
        QFETCH(QString, advertised);
        QFETCH(bool, keySent);
        FakeAgent agent;
        FakeSource source;
        auto discovery = std::make_shared<FakeDiscovery>();
        // The installation id matches the expected one in each row. That alone must not earn the
        // key: the device id decides.
        QVariantMap raw{{QStringLiteral("instanceName"), QStringLiteral("Qiro-Agent-1")},
                        {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                        {QStringLiteral("port"), int(agent.server.port())},
                        {QStringLiteral("installationId"), QStringLiteral("inst-1")}};
        // An empty cell leaves the key out of the map altogether, instead of advertising an empty
        // id.
        if (!advertised.isEmpty()) raw[QStringLiteral("deviceId")] = advertised;
        discovery->raw = {raw};
        PrintAgentEndpointResolver resolver(QiroPrintAgentClient(), source,
                                            std::make_shared<MdnsDiscoveryService>(discovery), nullptr, false);
        ResolveOptions o;
        o.expectedInstallationId = QStringLiteral("inst-1");
        const auto found =
            waitFor(resolver.resolveVerifiedEndpoint(QStringLiteral("good-key"), QStringLiteral("b1"), std::nullopt,
                                                     std::nullopt, QStringLiteral("dev-1"), QStringLiteral("v1"), o));
        // Finding and sending go together: an agent that may not see the key cannot be verified,
        // so it is not returned as an endpoint either.
        QCOMPARE(found.has_value(), keySent);
        QCOMPARE(agent.keysSeen.contains(QStringLiteral("good-key")), keySent);
        if (found) QCOMPARE(found->endpoint, agent.endpoint());
    }

    void agentRefusingEveryJobIsAnAuthFailureWithoutCloud() {
        FakeAgent agent;
        // The key check still succeeds, so the orchestrator finds and proves the agent; the
        // refusal comes only when a job is posted.
        agent.jobStatus = 401;
        FakeSource source;
        PrintAgentDeviceModel device;
        device.id = QStringLiteral("dev-1");
        device.vendorId = QStringLiteral("v1");
        device.branchId = QStringLiteral("b1");
        device.localIp = agent.endpoint();
        device.localPairingKey = QStringLiteral("good-key");
        source.devices = {device};
        // The first two rules aim at one printer with kinds that mean the same ticket, so they
        // must merge. The third goes elsewhere, which makes two jobs out of three rules.
        source.rules = {rule(QStringLiteral("r1"), QStringLiteral("Kitchen"), QStringLiteral("kitchen")),
                        rule(QStringLiteral("r2"), QStringLiteral("Kitchen"), QStringLiteral("kitchen_ticket")),
                        rule(QStringLiteral("r3"), QStringLiteral("Cashier"), QStringLiteral("receipt"))};
        PrintDeduplicator dedup;
        // The dependencies are given by position, so each empty value holds the place of a member.
        // A member added in the middle has to be added here too.
        PrintOrchestrator orchestrator(
            PrintOrchestrator::Deps{QiroPrintAgentClient(),
                                    source,
                                    dedup,
                                    nullptr,
                                    std::make_shared<MdnsDiscoveryService>(std::make_shared<FakeDiscovery>()),
                                    nullptr,
                                    false,
                                    {},
                                    {},
                                    {},
                                    {},
                                    {},
                                    nullptr,
                                    nullptr});
        const PrintResult r = waitFor(orchestrator.printOrder(order()));
        QVERIFY(!r.success);
        QCOMPARE(r.outcome, PrintOutcome::failed);
        // Only the prefix is fixed; what follows it is the detail of the refusal.
        QVERIFY(r.error->startsWith(QStringLiteral("خطای احراز هویت در سرویس چاپ محلی: ")));
        // Two envelopes: "kitchen" and "kitchen_ticket" on one printer are one ticket.
        QCOMPARE(r.failedDestinations, QStringList({QStringLiteral("Kitchen"), QStringLiteral("Cashier")}));
        // A refused key is reported, not worked around. An agent that cannot be reached is another
        // matter: there the cloud does take the order, as forcedRelistWaitsTwoSecondsAtMost shows.
        QCOMPARE(source.cloudRequests, 0);
        // The print asks for the branch's own key, without the default.
        QVERIFY(!source.keyFallbacks.isEmpty());
        QCOMPARE(source.keyFallbacks.first(), false);
    }

    // An agent list that aged out of the cache is listed again: the order
    // reaches the agent, not the cloud.
    void staleAgentCacheIsListedAgain() {
        FakeAgent agent;
        FakeSource source;
        // The cache then gives no answer, although the listing does know the agent. Taking that
        // for a branch without agents would send the order to the cloud.
        source.staleCache = true;
        PrintAgentDeviceModel device;
        device.id = QStringLiteral("dev-1");
        device.vendorId = QStringLiteral("v1");
        device.branchId = QStringLiteral("b1");
        device.localIp = agent.endpoint();
        device.localPairingKey = QStringLiteral("good-key");
        source.devices = {device};
        source.rules = {rule(QStringLiteral("r1"), QStringLiteral("Cashier"), QStringLiteral("receipt"))};
        PrintDeduplicator dedup;
        PrintOrchestrator orchestrator(
            PrintOrchestrator::Deps{QiroPrintAgentClient(),
                                    source,
                                    dedup,
                                    nullptr,
                                    std::make_shared<MdnsDiscoveryService>(std::make_shared<FakeDiscovery>()),
                                    nullptr,
                                    false,
                                    {},
                                    {},
                                    {},
                                    {},
                                    {},
                                    nullptr,
                                    nullptr});
        const PrintResult r = waitFor(orchestrator.printOrder(order()));
        // On failure the print's own error text is shown, which tells more than a bare false.
        QVERIFY2(r.success, qPrintable(r.error.value_or(QString())));
        // Shows that the success came through a fresh listing, not through an address found some
        // other way.
        QVERIFY(source.listings > 0);
        QVERIFY(agent.keysSeen.contains(QStringLiteral("good-key")));
        QCOMPARE(source.cloudRequests, 0);
    }

    // While tickets come, the agent a print reached is proved again before its
    // kept proof runs out, so the next ticket does not wait for that check.
    void aPrintedAgentIsProvedAgainWithoutAPrint() {
        FakeAgent agent;
        FakeSource source;
        PrintAgentDeviceModel device;
        device.id = QStringLiteral("dev-1");
        device.vendorId = QStringLiteral("v1");
        device.branchId = QStringLiteral("b1");
        device.localIp = agent.endpoint();
        device.localPairingKey = QStringLiteral("good-key");
        source.devices = {device};
        source.rules = {rule(QStringLiteral("r1"), QStringLiteral("Kitchen"), QStringLiteral("kitchen"))};
        PrintDeduplicator dedup;
        PrintOrchestrator::Deps deps{QiroPrintAgentClient(),
                                     source,
                                     dedup,
                                     nullptr,
                                     std::make_shared<MdnsDiscoveryService>(std::make_shared<FakeDiscovery>()),
                                     nullptr,
                                     false};
        // Runs on real time here, and is cut short so that the repeated checks arrive within the
        // limit of QTRY_VERIFY.
        deps.agentReproofAfter = 50ms;
        PrintOrchestrator orchestrator(std::move(deps));
        const PrintResult r = waitFor(orchestrator.printOrder(order()));
        QVERIFY2(r.success, qPrintable(r.error.value_or(QString())));
        // Read right after the print, before the repeated checks add to the count: one proof was
        // enough for the job.
        QCOMPARE(agent.verifies, 1);
        QCOMPARE(agent.jobs, 1);
        // Proved again twice with no print between, with the print's own key.
        QTRY_VERIFY(agent.verifies >= 3);
        // Proving the agent again must not post anything, or the ticket would come out more than
        // once.
        QCOMPARE(agent.jobs, 1);
        QCOMPARE(agent.keysSeen.last(), QStringLiteral("good-key"));
    }

    // No agent answers: the forced re-list of the agents is waited for 2 s, then the cloud takes the order.
    void forcedRelistWaitsTwoSecondsAtMost() {
        FakeClock clock;
        FakeSource source;
        // Makes the forced listing take 60 s on the fake clock, far beyond the wait being tested,
        // so the listing itself cannot end that wait.
        source.slowForcedListing = &clock;
        PrintAgentDeviceModel device;
        device.id = QStringLiteral("dev-1");
        device.vendorId = QStringLiteral("v1");
        device.branchId = QStringLiteral("b1");
        device.localIp = QStringLiteral("127.0.0.1:1"); // nothing listens there
        device.localPairingKey = QStringLiteral("good-key");
        source.devices = {device};
        source.rules = {rule(QStringLiteral("r1"), QStringLiteral("Kitchen"), QStringLiteral("kitchen"))};
        PrintDeduplicator dedup(&clock);
        PrintOrchestrator::Deps deps{QiroPrintAgentClient(),
                                     source,
                                     dedup,
                                     nullptr,
                                     std::make_shared<MdnsDiscoveryService>(std::make_shared<FakeDiscovery>()),
                                     nullptr,
                                     false};
        // The orchestrator and the slow listing have to share one clock; otherwise advancing it
        // would not reach the limit being tested.
        deps.clock = &clock;
        PrintOrchestrator orchestrator(std::move(deps));
        auto printing = orchestrator.printOrder(order());
        // The clock must not move before the forced listing has begun, because the 2 s run from
        // there. Getting that far takes real time: the dead address has to fail first.
        QTRY_COMPARE(source.forcedListings, 1);
        // One millisecond short of the limit, so the cloud must not have been asked yet. The next
        // step completes the 2 s and lets the print go on.
        clock.advance(1999ms);
        QCOMPARE(source.cloudRequests, 0);
        clock.advance(1ms);
        // The 10 s are a real time limit for the rest of the print, apart from the fake clock.
        const PrintResult r = waitFor(std::move(printing), 10s);
        QCOMPARE(source.cloudRequests, 1);
        clock.advance(60s); // the listing itself ends too
    }

    // An order with a number is left to the cloud; one without a number is printed from here. A
    // number of 0 in the table means that the order has none.
    void statusChangePrintsOnlyWhatTheCloudCannot_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("prints");
        QTest::newRow("not approved") << "o1" << 0 << false << "cancelled" << false;
        QTest::newRow("numbered, online") << "o1" << 5 << false << "confirmed" << false;
        QTest::newRow("numbered, offline") << "o1" << 5 << true << "confirmed" << false;
        // approved sets off a print just as confirmed does.
        QTest::newRow("no number") << "o1" << 0 << false << "approved" << true;
        // The order was made offline and is changed offline, so it prints from here even though it
        // carries a number.
        QTest::newRow("offline order, offline change") << "offline_1" << 5 << true << "confirmed" << true;
        // A locally made id is not enough by itself: with the change made online, the numbered
        // order is left to the cloud.
        QTest::newRow("hub order, online change") << "temp_hub_1" << 5 << false << "confirmed" << false;
    }
    void statusChangePrintsOnlyWhatTheCloudCannot() {
        QFETCH(QString, id);
        QFETCH(int, number);
        QFETCH(bool, offline);
        QFETCH(QString, status);
        QFETCH(bool, prints);
        FakeSource source;
        PrintDeduplicator dedup;
        PrintOrchestrator orchestrator(
            PrintOrchestrator::Deps{QiroPrintAgentClient(),
                                    source,
                                    dedup,
                                    nullptr,
                                    std::make_shared<MdnsDiscoveryService>(std::make_shared<FakeDiscovery>()),
                                    nullptr,
                                    false,
                                    {},
                                    {},
                                    {},
                                    {},
                                    {},
                                    nullptr,
                                    nullptr});
        Order o = order(id);
        // Replaces the confirmed status that the helper gives, so that the call below really is a
        // change of status.
        o.status = QStringLiteral("pending");
        if (number) o.orderNumber = number;
        // No value means that no print was attempted. A value says nothing about success: this
        // source has no agents or rules, and only the attempt matters here.
        QCOMPARE(waitFor(orchestrator.printOnStatusChange(o, offline, status)).has_value(), prints);
    }

    // What the agent says of a job, as the order and the printers page tell it.
    // Names on tickets: the order's own, then the branch lookup, the cached
    // branch list, the venue list, the selected venue and the vendor.
    void ticketNames_data() {
        QTest::addColumn<QString>("branchId");
        QTest::addColumn<QString>("orderBranch");
        QTest::addColumn<QString>("orderVenue");
        QTest::addColumn<QString>("orderVenueId");
        QTest::addColumn<bool>("lookup");
        QTest::addColumn<QString>("cache");
        QTest::addColumn<bool>("venues");
        QTest::addColumn<QString>("selectedVenue");
        QTest::addColumn<QString>("sessionVendor");
        QTest::addColumn<QString>("contextVendor");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QString>("store");
        // The first entry is a decoy with another id and no venue, so taking the first branch
        // instead of searching by id would fail.
        const QString cache = QStringLiteral(
            R"([{"id":"b0","name":"x"},{"id":"b1","name":"شعبه کش","venue_id":"v1","venue_name":"کافه کش"}])");
        const QString vendor = QStringLiteral("فروشنده");
        QTest::newRow("the order's own") << "b1"
                                         << "شعبه سفارش"
                                         << "ونو سفارش"
                                         << "" << true << cache << true << "v2" << vendor << ""
                                         << "شعبه سفارش"
                                         << "ونو سفارش"
                                         << "ونو سفارش";
        // The store name prefers the order's branch name over the vendor, while the venue name
        // cannot use a branch and goes to the vendor.
        QTest::newRow("store from the order's branch") << "b9"
                                                       << "شعبه سفارش"
                                                       << ""
                                                       << "" << false << "" << false << "" << vendor << ""
                                                       << "شعبه سفارش" << vendor << "شعبه سفارش";
        // Names made of spaces count as missing, so the loaded lookup answers for b1. It comes
        // before the selected venue v2, which is set here too.
        QTest::newRow("blank names: lookup") << "b1"
                                             << "  "
                                             << " "
                                             << "" << true << cache << true << "v2" << vendor << ""
                                             << "شعبه مرکزی"
                                             << "کافه نارنج"
                                             << "کافه نارنج";
        QTest::newRow("lookup not loaded: cache") << "b1"
                                                  << ""
                                                  << ""
                                                  << "" << false << cache << true << "v2" << vendor << ""
                                                  << "شعبه کش"
                                                  << "کافه کش"
                                                  << "کافه کش";
        // Broken cache text is passed over without an error. The venue list then names branch and
        // venue, but the store name does not use that list and ends at the vendor.
        QTest::newRow("cache unreadable: venue list") << "b1"
                                                      << ""
                                                      << ""
                                                      << "" << false << "{broken" << true << "v2" << vendor << ""
                                                      << "شعبه لیست"
                                                      << "کافه لیست" << vendor;
        // The order's venue id points to v2 while its branch b1 sits under v1. The venue name
        // follows the id, and the branch name is still looked up by the branch.
        QTest::newRow("order's venue id before its branch") << "b1"
                                                            << ""
                                                            << ""
                                                            << "v2" << false << "" << true << "" << vendor << ""
                                                            << "شعبه لیست"
                                                            << "رستوران برگ" << vendor;
        // No source knows branch b7, so it gets no name. The selected venue helps only with the
        // venue name; the store again falls to the vendor.
        QTest::newRow("selected venue") << "b7"
                                        << ""
                                        << ""
                                        << "" << true << cache << true << "v2" << vendor << ""
                                        << ""
                                        << "رستوران برگ" << vendor;
        // The session's vendor name is present but empty here, so the context's name must be used
        // instead of printing a blank.
        QTest::newRow("the context's vendor") << "b7"
                                              << ""
                                              << ""
                                              << "" << false << "" << false << ""
                                              << ""
                                              << "فروشنده زمینه"
                                              << ""
                                              << "فروشنده زمینه"
                                              << "فروشنده زمینه";
        // The lookup, the cache and the venue list are all filled, yet an empty branch id must not
        // match any entry in them.
        QTest::newRow("nothing known") << ""
                                       << ""
                                       << ""
                                       << "" << true << cache << true << ""
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "";
    }
    void ticketNames() {
        QFETCH(QString, branchId);
        QFETCH(QString, orderBranch);
        QFETCH(QString, orderVenue);
        QFETCH(QString, orderVenueId);
        QFETCH(bool, lookup);
        QFETCH(QString, cache);
        QFETCH(bool, venues);
        QFETCH(QString, selectedVenue);
        QFETCH(QString, sessionVendor);
        QFETCH(QString, contextVendor);
        QFETCH(QString, branch);
        QFETCH(QString, venue);
        QFETCH(QString, store);
        // An empty cell stands for an absent value. A cell of spaces stays as it is, so blank
        // names still reach the functions under test.
        const auto opt = [](const QString &t) { return t.isEmpty() ? std::nullopt : std::optional<QString>(t); };
        Order o = order();
        o.branchId = branchId;
        o.branchName = opt(orderBranch);
        o.venueName = opt(orderVenue);
        o.venueId = opt(orderVenueId);
        TicketNameSources sources;
        // Without this the lookup stays absent, which means not loaded and lets the cache answer.
        if (lookup)
            sources.branchesLookup = std::vector<TicketBranch>{{QStringLiteral("b1"), QStringLiteral("شعبه مرکزی"),
                                                                QStringLiteral("v1"), QStringLiteral("کافه نارنج")}};
        sources.branchesCache = opt(cache);
        // v2 stands first and holds only b9, so b1 has to be found by searching the branches of
        // each venue.
        if (venues)
            sources.venues = std::vector<TicketVenue>{{QStringLiteral("v2"),
                                                       QStringLiteral("رستوران برگ"),
                                                       {{QStringLiteral("b9"), QStringLiteral("شعبه نه")}}},
                                                      {QStringLiteral("v1"),
                                                       QStringLiteral("کافه لیست"),
                                                       {{QStringLiteral("b1"), QStringLiteral("شعبه لیست")}}}};
        sources.selectedVenueId = opt(selectedVenue);
        // A row with a context vendor but no session vendor gets an empty session name, not an
        // absent one: that is the case where the empty text has to be skipped.
        sources.sessionVendorName = sessionVendor.isEmpty() && !contextVendor.isEmpty()
                                        ? std::optional<QString>(QString())
                                        : opt(sessionVendor);
        sources.contextVendorName = opt(contextVendor);
        // The expected cell goes through opt as well, so an empty cell demands no name at all and
        // an empty string as the answer would fail.
        QCOMPARE(ticketBranchName(o, sources), opt(branch));
        QCOMPARE(ticketVenueName(o, sources), opt(venue));
        QCOMPARE(ticketStoreName(o, sources), opt(store));
    }

    // Each row is an agent's report and the exact note made of it, with Kitchen as the printer's
    // name. The kind is stored as an int, the form in which the test compares it.
    void jobNotes_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using K = OrderPrintNote::Kind;
        // Handing the ticket over to the printer is enough for the words to say that it was
        // printed.
        QTest::newRow("printed") << "SUBMITTED"
                                 << ""
                                 << "" << int(K::printed) << "فیش روی «Kitchen» چاپ شد.";
        QTest::newRow("queued") << "RENDERING"
                                << ""
                                << "" << int(K::sent) << "فیش در صف چاپگر «Kitchen» است.";
        QTest::newRow("offline")
            << "RETRY_WAIT"
            << "PRINTER_UNAVAILABLE"
            << "Printer 'Kitchen' is offline" << int(K::failing)
            << "چاپگر «Kitchen» در دسترس نیست (خاموش یا قطع است). وقتی چاپگر دوباره آماده شود، فیش خودبه‌خود چاپ می‌شود.";
        // The error code is the same as in the next row, so the message has to tell them apart: a
        // failed connection means the printer is off or cut off, and gives the same words as an
        // offline one.
        QTest::newRow("refused connection")
            << "RETRY_WAIT"
            << "SUBMIT_FAILED"
            << "Internal error: Failed to connect to printer at 10.0.0.9:9100" << int(K::failing)
            << "چاپگر «Kitchen» در دسترس نیست (خاموش یا قطع است). وقتی چاپگر دوباره آماده شود، فیش خودبه‌خود چاپ می‌شود.";
        // The printer was reached but did not take the data in time, so the advice is to look at
        // paper and cover, not at the power.
        QTest::newRow("took nothing") << "RETRY_WAIT"
                                      << "SUBMIT_FAILED"
                                      << "Internal error: Write to printer at 10.0.0.9:9100 timed out"
                                      << int(K::failing)
                                      << "چاپگر «Kitchen» فیش را نگرفت؛ کاغذ، درِ چاپگر و اتصال آن را بررسی کنید.";
        QTest::newRow("waiting")
            << "WAITING_FOR_PRINTER"
            << ""
            << "" << int(K::failing)
            << "فیش منتظر چاپگر «Kitchen» است؛ کاغذ و درِ چاپگر را بررسی کنید. وقتی چاپگر دوباره آماده شود، فیش خودبه‌خود چاپ می‌شود.";
        // The job is over, so the note must not promise that the ticket will still print by
        // itself, as the waiting ones do.
        QTest::newRow("given up")
            << "FAILED"
            << "MAX_RETRIES_EXCEEDED"
            << "" << int(K::failed)
            << "چاپ روی «Kitchen» انجام نشد. سرویس چاپ دیگر تلاش نمی‌کند.";
        // Given up on a printer that stayed off: nothing prints by itself any more.
        QTest::newRow("given up on an offline printer")
            << "FAILED"
            << "PRINTER_UNAVAILABLE"
            << "Printer 'Kitchen' is offline" << int(K::failed)
            << "چاپگر «Kitchen» در دسترس نیست (خاموش یا قطع است). سرویس چاپ دیگر تلاش نمی‌کند.";
        // Stopped mid-ticket: it may be out whole, so no "failed" and no blind reprint.
        QTest::newRow("agent stopped while printing")
            << "FAILED"
            << "RESTART_RECONCILIATION_REQUIRED"
            << "Process restarted while the job was printing" << int(K::uncertain)
            << "ممکن است فیش روی «Kitchen» چاپ شده باشد: سرویس چاپ هنگام چاپ آن متوقف شد. پیش از چاپ دوباره، چاپگر را نگاه کنید.";
    }

    // One order printed on two printers: its note names both, and a printer
    // still in trouble keeps its own words beside them.
    void orderNoteSpeaksOfEveryPrinter() {
        PrintOutcomeBook book;
        PrintResult sent;
        sent.success = true;
        sent.deliveryMode = PrintDeliveryMode::localLan;
        sent.outcome = PrintOutcome::complete;
        // The result comes first and opens the order's note; the jobs' reports then fill it in.
        book.recordResult(QStringLiteral("o1"), sent);
        AgentJobStatus printed;
        printed.state = QStringLiteral("CONFIRMED");
        AgentJobStatus down;
        down.state = QStringLiteral("RETRY_WAIT");
        down.errorCode = QStringLiteral("PRINTER_UNAVAILABLE");
        // Reports are kept by printer id, so a later report from p1 or p2 replaces that printer's
        // earlier one and leaves the other's alone.
        book.recordJob(QStringLiteral("o1"), QStringLiteral("p1"), printNoteForJob(QStringLiteral("Kitchen"), printed));
        book.recordJob(QStringLiteral("o1"), QStringLiteral("p2"), printNoteForJob(QStringLiteral("Listener"), down));
        // One printer in trouble decides the kind for the whole order, although the other one has
        // printed.
        QCOMPARE(book.forOrder(QStringLiteral("o1"))->kind, OrderPrintNote::Kind::failing);
        QCOMPARE(
            book.forOrder(QStringLiteral("o1"))->text,
            QStringLiteral(
                "فیش روی «Kitchen» چاپ شد.\nچاپگر «Listener» در دسترس نیست (خاموش یا قطع است). وقتی چاپگر دوباره آماده شود، فیش خودبه‌خود چاپ می‌شود."));
        // The same printer id as the failing report, which it replaces. With nothing failing any
        // more, both names go into one sentence.
        book.recordJob(QStringLiteral("o1"), QStringLiteral("p2"),
                       printNoteForJob(QStringLiteral("Listener"), printed));
        QCOMPARE(book.forOrder(QStringLiteral("o1"))->kind, OrderPrintNote::Kind::printed);
        QCOMPARE(book.forOrder(QStringLiteral("o1"))->text, QStringLiteral("فیش روی «Kitchen» و «Listener» چاپ شد."));
        // A new print of the order starts its note afresh.
        book.recordResult(QStringLiteral("o1"), sent);
        // Only p1 has reported since the new result, so the note names Kitchen alone; the earlier
        // report of p2 must not linger.
        book.recordJob(QStringLiteral("o1"), QStringLiteral("p1"), printNoteForJob(QStringLiteral("Kitchen"), printed));
        QCOMPARE(book.forOrder(QStringLiteral("o1"))->text, QStringLiteral("فیش روی «Kitchen» چاپ شد."));
    }
    void jobNotes() {
        QFETCH(QString, state);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(QString, text);
        AgentJobStatus status;
        status.state = state;
        // Empty cells leave the code and message unset, as in a report that has none, instead of
        // setting them to empty text.
        if (!code.isEmpty()) status.errorCode = code;
        if (!message.isEmpty()) status.errorMessage = message;
        const OrderPrintNote note = printNoteForJob(QStringLiteral("Kitchen"), status);
        // Kind and text are both checked: the kind says how serious the note is, and the text
        // alone would not show a wrong one.
        QCOMPARE(int(note.kind), kind);
        QCOMPARE(note.text, text);
    }

    // "Sent" once an agent took the job; a repeat the guard stopped keeps that;
    // a printer's problem lasts until it prints again.
    void outcomeBookKeepsTheLastWord() {
        PrintOutcomeBook book;
        // Has to watch before the first record, since the count below includes that one.
        QSignalSpy changed(&book, &PrintOutcomeBook::orderChanged);
        PrintResult sent;
        sent.success = true;
        sent.deliveryMode = PrintDeliveryMode::localLan;
        sent.outcome = PrintOutcome::complete;
        sent.acceptedDestinations = {QStringLiteral("Kitchen")};
        book.recordResult(QStringLiteral("o1"), sent);
        // Until an agent reports on the job, the note claims only that the ticket was sent, and
        // names the printers that accepted it.
        QCOMPARE(book.forOrder(QStringLiteral("o1"))->text, QStringLiteral("فیش به سرویس چاپ ارسال شد (Kitchen)."));
        PrintResult repeat;
        repeat.success = true;
        repeat.deliveryMode = PrintDeliveryMode::alreadyPrinted;
        // Counts as a success, but nothing was sent this time. Recording it must neither change
        // the note nor signal a change, which is why the count stays at 1.
        book.recordResult(QStringLiteral("o1"), repeat);
        QCOMPARE(book.forOrder(QStringLiteral("o1"))->kind, OrderPrintNote::Kind::sent);
        QCOMPARE(changed.count(), 1);

        AgentJobStatus down;
        down.state = QStringLiteral("RETRY_WAIT");
        down.errorCode = QStringLiteral("PRINTER_UNAVAILABLE");
        // One report feeds two views: the note of the order o1 and the state of the printer p1.
        book.recordJob(QStringLiteral("o1"), QStringLiteral("p1"), printNoteForJob(QStringLiteral("Kitchen"), down));
        QVERIFY(book.forOrder(QStringLiteral("o1"))->isProblem());
        QVERIFY(book.problemOf(QStringLiteral("p1")));
        AgentJobStatus printed;
        printed.state = QStringLiteral("CONFIRMED");
        // A ticket of another order printed on p1 shows that the printer works again, so its
        // problem is lifted.
        book.recordJob(QStringLiteral("o2"), QStringLiteral("p1"), printNoteForJob(QStringLiteral("Kitchen"), printed));
        QVERIFY(!book.problemOf(QStringLiteral("p1")));
        QVERIFY(book.forOrder(QStringLiteral("o1"))->isProblem()); // o1's own job has not printed

        PrintResult refused;
        // success stays false and no delivery mode is set, as after a print that reached nobody.
        // The error text becomes the note word for word.
        refused.error = QStringLiteral("خطای احراز هویت در سرویس چاپ محلی: کلید اتصال نامعتبر است.");
        book.recordResult(QStringLiteral("o3"), refused);
        QCOMPARE(book.forOrder(QStringLiteral("o3"))->kind, OrderPrintNote::Kind::failed);
        QCOMPARE(book.forOrder(QStringLiteral("o3"))->text, *refused.error);

        // One printer taking the receipt and the kitchen ticket is named once.
        PrintResult bothRoles = sent;
        // The same destination twice, as when two jobs go to one printer.
        bothRoles.acceptedDestinations = {QStringLiteral("Kitchen"), QStringLiteral("Kitchen")};
        book.recordResult(QStringLiteral("o4"), bothRoles);
        QCOMPARE(book.forOrder(QStringLiteral("o4"))->text, QStringLiteral("فیش به سرویس چاپ ارسال شد (Kitchen)."));
    }

    // The rows follow the order in which the evaluation gives up: agent, its connection, printers,
    // rules, a matching rule, then the printer itself. Each row satisfies the earlier steps, so
    // the message belongs to the step being tested.
    void readinessMessages_data() {
        QTest::addColumn<int>("devices");      // 0 none, 1 online, 2 seen 10 minutes ago
        QTest::addColumn<int>("printers");     // 0 none, 1 active, 2 unreachable on its agent
        QTest::addColumn<QString>("ruleKind"); // empty: no rule
        QTest::addColumn<QString>("ruleType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no agent") << 0 << 0 << ""
                                  << "" << int(PrintReadinessStatus::noAgent)
                                  << "هیچ سرویس چاپی برای این شعبه ثبت یا متصل نشده است.";
        QTest::newRow("agent offline")
            << 2 << 1 << "kitchen"
            << "" << int(PrintReadinessStatus::agentOffline)
            << "سرویس چاپ روی شبکه یا سیستم محلی در دسترس نیست. نرم‌افزار Qiro Printer را بررسی کنید.";
        QTest::newRow("no printers") << 1 << 0 << "kitchen"
                                     << "" << int(PrintReadinessStatus::noPrinters)
                                     << "سرویس چاپ متصل است اما هیچ چاپگری فعال یا تعریف نشده است.";
        QTest::newRow("no rules") << 1 << 1 << ""
                                  << "" << int(PrintReadinessStatus::noRulesConfigured)
                                  << "چاپگرها متصل هستند اما هیچ قانونی برای هدایت چاپ تنظیم نشده است.";
        // The only rule is for delivery, while the sample order counts as dine_in, which the
        // message repeats.
        QTest::newRow("no matching rule") << 1 << 1 << "kitchen"
                                          << "delivery" << int(PrintReadinessStatus::noMatchingRuleForOrder)
                                          << "قانونی متناسب با نوع سفارش (dine_in) یا مبدا آن یافت نشد.";
        // The agent is online and reports its printer as unreachable, so the fault is put on the
        // printer by name.
        QTest::newRow("printer offline") << 1 << 2 << "kitchen"
                                         << "" << int(PrintReadinessStatus::printerOffline)
                                         << "چاپگر (Kitchen) آفلاین یا قطع است. کابل برق یا اتصال آن را بررسی کنید.";
        QTest::newRow("ready") << 1 << 1 << "kitchen"
                               << "" << int(PrintReadinessStatus::ready) << "آماده چاپ (فیش آشپزخانه)";
    }
    void readinessMessages() {
        QFETCH(int, devices);
        QFETCH(int, printers);
        QFETCH(QString, ruleKind);
        QFETCH(QString, ruleType);
        QFETCH(int, status);
        QFETCH(QString, message);
        FakeClock clock;
        FakeSource source;
        if (devices) {
            PrintAgentDeviceModel d;
            d.id = QStringLiteral("dev-1");
            d.vendorId = QStringLiteral("v1");
            d.branchId = QStringLiteral("b1");
            d.name = QStringLiteral("Kitchen PC");
            // The offline case changes both signs of life: the flag is off and the last contact
            // lies 600 s back.
            d.isOnline = devices == 1;
            d.lastSeenAt = devices == 1 ? clock.now() : clock.now().addSecs(-600);
            AgentPrinterInfo info;
            info.id = QStringLiteral("ap-1");
            info.name = QStringLiteral("Kitchen");
            info.reachable = printers != 2;
            if (printers) d.printers = {info};
            source.devices = {d};
        }
        if (printers) {
            // The cloud's printer is tied to its agent by deviceId and to the agent's own entry by
            // agentPrinterId. Through that pair the reachable flag set above gets to the printer
            // p1.
            PrintAgentPrinterModel p;
            p.id = QStringLiteral("p1");
            p.deviceId = QStringLiteral("dev-1");
            p.name = QStringLiteral("Kitchen");
            p.agentPrinterId = QStringLiteral("ap-1");
            source.printers = {p};
        }
        if (!ruleKind.isEmpty()) {
            PrintRoutingRuleModel r = rule(QStringLiteral("r1"), QStringLiteral("p1"), ruleKind);
            // The helper used the id p1 as the name as well; the messages need the readable one.
            r.printerName = QStringLiteral("Kitchen");
            if (!ruleType.isEmpty()) r.fulfillmentTypes = {ruleType};
            source.rules = {r};
        }
        // The engine runs on the same clock that dated lastSeenAt, so the agent's age is exactly
        // what the table says.
        PrintRoutingEngine engine(
            QiroPrintAgentClient(), std::make_shared<MdnsDiscoveryService>(std::make_shared<FakeDiscovery>()), false,
            nullptr, source, [] { return std::optional<QString>(QStringLiteral("v1")); }, &clock);
        const PrintReadinessEvaluation e = waitFor(engine.evaluateOrder(order()));
        QCOMPARE(int(e.status), status);
        QCOMPARE(e.message, message);
        // The branch's own answer counts its rules in Persian digits.
        if (status == int(PrintReadinessStatus::ready))
            QCOMPARE(waitFor(engine.evaluateBranch(QStringLiteral("b1"))).message,
                     QStringLiteral("تنظیمات چاپ فعال است (۱ قانون)."));
    }

    // An order's readiness starts from its branch's: a ready branch hands
    // over what it loaded and is kept for the next order until it is dropped
    // or 45 s old; a branch that cannot print is answered as it is, and asked
    // again next time.
    void orderReadinessStartsFromTheBranch() {
        FakeClock clock;
        FakeSource source;
        PrintAgentDeviceModel d;
        d.id = QStringLiteral("dev-1");
        d.vendorId = QStringLiteral("v1");
        d.branchId = QStringLiteral("b1");
        d.isOnline = true;
        d.lastSeenAt = clock.now();
        AgentPrinterInfo info;
        info.id = QStringLiteral("ap-1");
        info.name = QStringLiteral("Kitchen");
        // Reachable by default, so with the rule and printer below the branch is ready on the
        // first evaluation.
        d.printers = {info};
        source.devices = {d};
        PrintAgentPrinterModel p;
        p.id = QStringLiteral("p1");
        p.deviceId = d.id;
        p.name = QStringLiteral("Kitchen");
        p.agentPrinterId = QStringLiteral("ap-1");
        source.printers = {p};
        source.rules = {rule(QStringLiteral("r1"), QStringLiteral("p1"), QStringLiteral("kitchen"))};
        PrintRoutingEngine engine(
            QiroPrintAgentClient(), std::make_shared<MdnsDiscoveryService>(std::make_shared<FakeDiscovery>()), false,
            nullptr, source, [] { return std::optional<QString>(QStringLiteral("v1")); }, &clock);
        PrintDeduplicator dedup(&clock);
        PrintOrchestrator::Deps deps{QiroPrintAgentClient(),
                                     source,
                                     dedup,
                                     nullptr,
                                     std::make_shared<MdnsDiscoveryService>(std::make_shared<FakeDiscovery>()),
                                     nullptr,
                                     false};
        // A plain pointer, so the engine has to outlive the orchestrator; it is declared first and
        // therefore destroyed last.
        deps.readiness = &engine;
        deps.clock = &clock;
        PrintOrchestrator orchestrator(std::move(deps));
        // Reads the three counters together. Equal numbers mean that each evaluation of the branch
        // cost one load of each kind.
        const auto loads = [&] { return QList<int>{source.listings, source.printerFetches, source.ruleFetches}; };

        PrintReadinessEvaluation e = waitFor(orchestrator.evaluateOrder(order()));
        QCOMPARE(int(e.status), int(PrintReadinessStatus::ready));
        QCOMPARE(e.message, QStringLiteral("آماده چاپ (فیش آشپزخانه)"));
        QCOMPARE(loads(), QList<int>({1, 1, 1})); // the branch's loads only
        // Another order of the same branch: the kept branch answer serves it, and the counters
        // stay put.
        e = waitFor(orchestrator.evaluateOrder(order(QStringLiteral("ord-2"))));
        QCOMPARE(int(e.status), int(PrintReadinessStatus::ready));
        QCOMPARE(loads(), QList<int>({1, 1, 1}));
        // Exactly 45 s is already too old, so the next evaluation loads everything again.
        clock.advance(45s);
        waitFor(orchestrator.evaluateOrder(order()));
        QCOMPARE(loads(), QList<int>({2, 2, 2}));

        // The rules went: the branch's answer is the order's, and is not kept.
        source.rules.clear();
        // The answer kept since the last load is still fresh by the clock and would go on saying
        // ready, so the change of rules needs this call.
        orchestrator.invalidateBranchReadiness(QStringLiteral("b1"));
        e = waitFor(orchestrator.evaluateOrder(order()));
        QCOMPARE(int(e.status), int(PrintReadinessStatus::noRulesConfigured));
        QCOMPARE(e.message, QStringLiteral("چاپگرها متصل هستند اما هیچ قانونی برای هدایت چاپ تنظیم نشده است."));
        waitFor(orchestrator.evaluateOrder(order()));
        // Two evaluations since the count of 2, and each one loaded: an answer other than ready is
        // not kept, so that a repair shows at once.
        QCOMPARE(loads(), QList<int>({4, 4, 4}));

        // An order without a branch is looked up nowhere.
        Order unbranched = order();
        // The missing branch is noticed before any load. It shares the noAgent status, so only the
        // message tells the two cases apart, and the counters stay where they were.
        unbranched.branchId.clear();
        e = waitFor(orchestrator.evaluateOrder(unbranched));
        QCOMPARE(int(e.status), int(PrintReadinessStatus::noAgent));
        QCOMPARE(e.message, QStringLiteral("شناسه شعبه سفارش مشخص نیست."));
        QCOMPARE(loads(), QList<int>({4, 4, 4}));
    }

    // The branch's agents, printers and rules load together, and the agent
    // list is waited for 3 s at most: then the cached agents stand in.
    void readinessLoadsTogetherAndStopsWaitingForTheAgents() {
        FakeClock clock;
        FakeSource source;
        source.slowLoads = &clock;
        // Far beyond the 3 s limit, so the wait has to end by the limit. The printers and rules
        // arrive after 1 s and must not be what is holding things up.
        source.listDelay = 60s;
        source.loadDelay = 1s;
        PrintAgentDeviceModel d;
        d.id = QStringLiteral("dev-cached");
        d.vendorId = QStringLiteral("v1");
        d.branchId = QStringLiteral("b1");
        d.isOnline = true;
        d.lastSeenAt = clock.now();
        AgentPrinterInfo info;
        info.id = QStringLiteral("ap-1");
        info.name = QStringLiteral("Kitchen");
        d.printers = {info};
        // source.devices stays empty, so an agent in the result can only have come from the cache.
        source.cachedDevices = std::vector<PrintAgentDeviceModel>{d};
        PrintAgentPrinterModel p;
        p.id = QStringLiteral("p1");
        p.deviceId = d.id;
        p.name = QStringLiteral("Kitchen");
        p.agentPrinterId = QStringLiteral("ap-1");
        source.printers = {p};
        source.rules = {rule(QStringLiteral("r1"), QStringLiteral("p1"), QStringLiteral("kitchen"))};
        PrintRoutingEngine engine(
            QiroPrintAgentClient(), std::make_shared<MdnsDiscoveryService>(std::make_shared<FakeDiscovery>()), false,
            nullptr, source, [] { return std::optional<QString>(QStringLiteral("v1")); }, &clock);
        auto evaluating = engine.evaluateBranch(QStringLiteral("b1"));
        QTRY_COMPARE(source.loadsStarted, 3); // none waited for another
        // The printers and rules are in after this second. The next step brings the total to 2999
        // ms, with only the agent list still missing.
        clock.advance(1s);
        clock.advance(1999ms);
        // Lets work that is already due run first; otherwise the task might look unfinished merely
        // because its events had not been served.
        QCoreApplication::processEvents();
        QVERIFY(!evaluating.isReady());
        // The third second is complete: the listing is given up and the cached agents are used.
        clock.advance(1ms);
        const PrintReadinessEvaluation e = waitFor(std::move(evaluating), 10s);
        QCOMPARE(int(e.status), int(PrintReadinessStatus::ready));
        QCOMPARE(e.devices.size(), std::size_t(1));
        // The cached agent is the one in the result, so its printer p1 was matched with the
        // printers that were loaded meanwhile.
        QCOMPARE(e.devices.front().id, QStringLiteral("dev-cached"));
        clock.advance(60s); // the listing itself ends too
    }

    // Hidden agents stay hidden across a restart, a vanished agent is revoked
    // for good and loses its key, and a stale refresh applies nothing.
    void registryKeepsExclusionsAndKeys() {
        using namespace qiro::app;
        FakeClock clock;
        SharedPreferences prefs(std::make_unique<MemoryPreferencesBackend>());
        FakeSecureStorage secure(&clock);
        // Captured by reference in the cloud's listing, so changing this vector between refreshes
        // is how agents appear and vanish.
        std::vector<PrintAgentDeviceModel> cloudAgents;
        int deletes = 0;
        // Gives each agent a key of its own, so a stored key can be traced to its agent.
        auto agent = [](const QString &id) {
            PrintAgentDeviceModel a;
            a.id = id;
            a.vendorId = QStringLiteral("v1");
            a.branchId = QStringLiteral("b1");
            a.localPairingKey = QStringLiteral("key-") + id;
            return a;
        };
        PrinterRegistryCloud cloud;
        cloud.listDevices = [&cloudAgents](QString) -> QCoro::Task<std::vector<PrintAgentDeviceModel>> {
            auto copy = cloudAgents;
            // The pause also makes refresh give up control midway, which lets the last part of
            // this test change the branch while a refresh is running.
            co_await qiro::common::systemClock().sleep(5ms); // an answer takes a moment
            co_return copy;
        };
        cloud.fetchPrinters = [](QString) -> QCoro::Task<std::vector<PrintAgentPrinterModel>> {
            PrintAgentPrinterModel p;
            p.id = QStringLiteral("p1");
            p.deviceId = QStringLiteral("d1");
            p.branchId = QStringLiteral("b1");
            // A marker text: it is searched for in the stored record below and must not be there.
            p.deviceLocalPairingKey = QStringLiteral("never kept");
            co_return std::vector<PrintAgentPrinterModel>{p};
        };
        cloud.deleteDevice = [&deletes](QString) -> QCoro::Task<void> {
            ++deletes;
            co_return;
        };
        const QString v = QStringLiteral("v1"), b = QStringLiteral("b1");
        cloudAgents = {agent(QStringLiteral("d1")), agent(QStringLiteral("d2"))};
        {
            // Lives only inside this block. Afterwards only prefs and secure carry over, which is
            // what a restart leaves.
            PrinterRegistry registry(cloud, prefs, secure, &clock);
            QVERIFY(waitFor(registry.refresh(v, b)));
            QVERIFY(!waitFor(registry.refresh(v, b))); // within 20 s: skipped
            QCOMPARE(registry.agents(v, b).size(), std::size_t(2));
            QVERIFY(registry.permits(v, b, QStringLiteral("d1"), QStringLiteral("p1")));
            // A key goes to the secure storage under the record's name plus the agent's id, not
            // into the preferences.
            QCOMPARE(secure.values.at(PrinterRegistry::recordKey(v, b) + QStringLiteral("/d1")),
                     QStringLiteral("key-d1"));
            QVERIFY(!prefs.getString(PrinterRegistry::recordKey(v, b))->contains(QStringLiteral("never kept")));
            // Hiding takes effect at once: the agent may no longer be used, and its key is no
            // longer handed out, even though nothing was deleted in the cloud.
            registry.suppress(v, b, QStringLiteral("d1"));
            QVERIFY(!registry.permits(v, b, QStringLiteral("d1"), QStringLiteral("p1")));
            QCOMPARE(waitFor(registry.credential(v, b, QStringLiteral("d1"))), std::optional<QString>());
        }
        // A restart: the restorable hide became a pending removal.
        PrinterRegistry registry(cloud, prefs, secure, &clock);
        QCOMPARE(registry.pending(v, b), QStringList{QStringLiteral("d1")});
        // Undo no longer helps after the restart, because the hide has turned into a removal; the
        // agent stays out of sight.
        registry.undo(v, b, QStringLiteral("d1"));
        QVERIFY(!registry.visible(v, b, QStringLiteral("d1")));
        // This is the step that deletes the agent in the cloud, once, and turns the pending
        // removal into a lasting revocation.
        waitFor(registry.revoke(v, b, QStringLiteral("d1")));
        QCOMPARE(deletes, 1);
        QCOMPARE(registry.exclusion(v, b, QStringLiteral("d1")), std::optional<QString>(QStringLiteral("revoked")));
        // d2 vanishes from the cloud: revoked, key gone, and it stays hidden when listed again.
        cloudAgents = {agent(QStringLiteral("d1"))};
        // Forced, because the fake clock has not moved and a plain refresh would be skipped as too
        // soon.
        QVERIFY(waitFor(registry.refresh(v, b, true)));
        QVERIFY(!secure.values.count(PrinterRegistry::recordKey(v, b) + QStringLiteral("/d2")));
        cloudAgents = {agent(QStringLiteral("d1")), agent(QStringLiteral("d2"))};
        QVERIFY(waitFor(registry.refresh(v, b, true)));
        // The cloud lists both agents again and neither comes back: d1 was revoked by hand, d2 by
        // its absence. An agent once revoked does not return just by being listed.
        QVERIFY(registry.agents(v, b).empty());
        // A change during a refresh makes its result stale.
        auto running = registry.refresh(v, b, true);
        // The refresh is still waiting for the cloud here. What it brings was asked for before
        // this change, so it must report false, and the branch must not count as confirmed.
        registry.invalidateBranch(v, b);
        QVERIFY(!waitFor(std::move(running)));
        QVERIFY(!registry.confirmed(v, b));
    }

    // The account reset waits for a key still being written, then removes it.
    void accountResetWaitsForARunningKeyWrite() {
        using namespace qiro::app;
        // A storage whose writes stop halfway until the test lets them go; reads and removals
        // finish at once.
        struct HeldWrites : SecureStorage {
            std::map<QString, QString> values;
            qiro::common::Notifier release;
            // Counts writes that have begun, so the test knows that one is really under way before
            // it starts the reset.
            int held = 0;
            QCoro::Task<std::optional<QString>> read(QString key) override {
                const auto it = values.find(key);
                co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
            }
            QCoro::Task<void> write(QString key, QString value) override {
                ++held;
                co_await release.wait();
                // Stored only after the release. A removal made before that would find nothing,
                // and the key would then appear after the reset.
                values[key] = value;
            }
            QCoro::Task<void> remove(QString key) override {
                values.erase(key);
                co_return;
            }
            QString backendName() const override { return QStringLiteral("memory"); }
        } secure;
        SharedPreferences prefs(std::make_unique<MemoryPreferencesBackend>());
        // None of the cloud's functions are set; pairing and reset work on the local storage alone
        // here.
        PrinterRegistry registry(PrinterRegistryCloud{}, prefs, secure);
        PrintAgentDeviceModel a;
        a.id = QStringLiteral("d1");
        a.vendorId = QStringLiteral("v1");
        a.branchId = QStringLiteral("b1");
        a.localPairingKey = QStringLiteral("key-d1");
        // Runs as far as the held write and stays there.
        auto pairing = registry.pair(a);
        QCOMPARE(secure.held, 1);
        bool cleared = false;
        auto clearing = [&]() -> QCoro::Task<void> { // named: the frame refers to its captures
            co_await registry.clearAccountData();
            cleared = true;
        };
        auto reset = clearing();
        // Nothing has released the write yet, so a reset that is already done would not have
        // waited for it.
        QVERIFY(!cleared); // still waiting for the key write
        secure.release.notify();
        // The write finishes first and the reset after it; both are collected before the stores
        // are inspected.
        waitFor(std::move(pairing));
        waitFor(std::move(reset));
        QVERIFY(cleared);
        // Were the removal to run ahead of the write, key-d1 would be left behind here.
        QVERIFY(secure.values.empty());
        // The branch's record in the preferences has to go too, not only the key.
        QVERIFY(!prefs.getString(PrinterRegistry::recordKey(a.vendorId, a.branchId)));
    }

    void presetsFitThePrinters() {
        // Presets are offered even without printers. With two of them one more is added, the one
        // that splits kitchen and cashier, and it comes first in the list.
        QCOMPARE(PrintRoutingEngine::getAvailablePresets({}).size(), std::size_t(3));
        const auto two = PrintRoutingEngine::getAvailablePresets({PrintAgentPrinterModel{}, PrintAgentPrinterModel{}});
        QCOMPARE(two.size(), std::size_t(4));
        QCOMPARE(two.front().type, PrintPresetType::separateKitchenAndCashier);
    }
};

QTEST_MAIN(PrintRuntimeTest)
#include "tst_print_runtime.moc"

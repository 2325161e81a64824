// The agent's local HTTP API over real loopback sockets: binding fallback,
// informational routes, the LAN key check, the job route's refusals and
// acceptance, previews and image assets.

#include "../auth/auth_fixture.h"

#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "db/printer_configs.h"
#include "domain/uuid_text.h"
#include "jobs/queue_orchestrator.h"
#include "printers/system/fake_system_print_queue.h"
#include "receipts/png_encoder.h"
#include "server/local_server.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::common::json::Json;

// Compares two values as they are and turns both into JSON text for the failure message. The
// arguments stand twice in the macro, so a request written inside one may be sent again when the
// message is built. Use it with calls that may be repeated.
#define JCOMPARE(a, b) QVERIFY2((a) == (b), (Json(a).dump() + " != " + Json(b).dump()).c_str())

namespace {

constexpr const char *kKey = "lan-key-0123456789";
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// What came back for one request, copied out of the network reply so that it outlives it. The
// status stays 0 when no HTTP answer arrived, which fails a comparison with a real status code.
struct Reply {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // Header names are compared without regard to case, as HTTP has it. The first match wins, and
    // a missing header gives an empty value, the same as one sent empty.
    QByteArray header(const QByteArray &name) const {
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
    Json json() const { return Json::parse(body.toStdString()); }
};

// Runs the real server inside the test process on a loopback port, together with the database,
// printers and queue it works on. Tests talk to it through send and postJson, and reach into the
// members to change its state or to look at what was stored.
struct Server {
    explicit Server(bool paired, bool requestLog = false) {
        // Must be set before the load below, so that the key is already in the environment when
        // the auth state is read from it.
        f.env.localAgentKey = QString::fromLatin1(kKey);
        auth = paired ? f.loadPaired() : f.load();
        PrinterBackendRegistryOptions options;
        // Puts a fake in place of the computer's print queue, so the tests do not depend on the
        // printers installed.
        options.systemQueue = std::make_shared<FakeSystemPrintQueue>();
        registry = PrinterBackendRegistry::create(f.pool, options);
        orchestrator = QueueOrchestrator::create(f.pool, f.pool, f.pool, registry, auth->deviceId(), {}, shutdown,
                                                 f.path(QStringLiteral("artifacts")));
        assets = std::make_shared<receipts::AssetStore>(f.dir.path());
        // Port 0 lets the system pick a free port, so tests can run side by side. The chosen port
        // is read back from the binding and used for the request URLs.
        LocalServerBinding binding = bindLocalServer({0}, QHostAddress(QHostAddress::LocalHost));
        QVERIFY(binding.ok());
        port = binding.port;
        LocalServerState state{orchestrator, registry, auth, assets, port};
        state.requestLog = requestLog;
        qiro::common::spawn(runLocalServer(std::move(binding), state, shutdown), QStringLiteral("test server"));
    }
    // Cancels first and then lets waiting events run, so the server can act on the cancelled token
    // while the objects it works on still exist. The members are destroyed after this body.
    ~Server() {
        shutdown.cancel();
        QCoreApplication::processEvents();
    }

    Reply send(const QByteArray &method, const QString &path, const QByteArray &body = {},
               const HeaderList &headers = {}) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        for (const auto &[k, v] : headers)
            request.setRawHeader(k, v);
        // Sends any method by name, so GET, POST and OPTIONS share one path.
        QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
        // Waits in a nested event loop and does not block the thread, so the server in this same
        // process can go on handling its events while the request is out.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Gives up after 60 seconds. The timer is tied to the loop and goes with it, so after a
        // quick answer it cannot fire into a later request. After a timeout the status is 0.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return out;
    }
    // Takes the headers by value because it adds the content type. Callers pass the shared withKey
    // list, which must not change.
    Reply postJson(const QString &path, const Json &body, HeaderList headers = {}) {
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return send("POST", path, QByteArray::fromStdString(body.dump()), headers);
    }

    // Counts the rows of the jobs table in whatever state they are, so a job stored as failed
    // counts too.
    qint64 jobCount() {
        auto lease = f.pool.reader();
        auto st = lease->prepare("SELECT COUNT(*) FROM print_jobs");
        st.step();
        return st.int64At(0);
    }

    // Stores a printer directly in the database, without a route. Its margins of 4 and 6 and its
    // font scale of 0.9 differ from the preview's defaults, so a test can tell whether the
    // printer's own settings were used. A missing width is reported as null.
    QUuid addPrinter(bool enabled, std::optional<quint32> width, PaperProfile paper = PaperProfile::thermal80mm()) {
        PrinterConfig c;
        c.id = QUuid::createUuid();
        c.name = QStringLiteral("Kitchen");
        c.endpoint.type = PrinterEndpoint::Type::EscPosTcp;
        c.endpoint.host = QStringLiteral("127.0.0.1");
        c.endpoint.port = 9100;
        c.paper = paper;
        c.printable_width_px = width;
        c.margin_left_px = 4;
        c.margin_right_px = 6;
        c.font_scale = 0.9f;
        c.enabled = enabled;
        c.created_at = c.updated_at = QDateTime::currentDateTimeUtc();
        savePrinterConfig(f.pool, c);
        return c.id;
    }

    // Declared first and so destroyed last: the database pool and the directory in it outlast the
    // auth, registry, queue and assets built on them. The network manager stands at the end and
    // goes first.
    AuthFixture f;
    qiro::common::CancellationToken shutdown;
    std::shared_ptr<AuthManager> auth;
    std::shared_ptr<PrinterBackendRegistry> registry;
    std::shared_ptr<QueueOrchestrator> orchestrator;
    std::shared_ptr<receipts::AssetStore> assets;
    quint16 port = 0;
    QNetworkAccessManager nam;
};

// A job that passes the checks as it stands, thanks to its confirmed order status. Refusal tests
// change one thing in it, so the answer can be put down to that change.
Json approvedJob(const QString &id) {
    return Json{{"id", id.toStdString()},
                {"kind", "classic_boxed_receipt"},
                {"target_printer_id", "printer-a"},
                {"payload", Json{{"order_id", "order-77"}, {"order_status", "confirmed"}, {"print_stage", "new"}}}};
}

const HeaderList withKey{{"X-Printer-Agent-Key", kKey}};

// The local server's log lines while it lives.
QStringList *gLoggedRequests = nullptr;
// A Qt message handler is a plain function and cannot capture, so the lines go through a global
// pointer. While that is null nothing is kept. Other messages are dropped, as the earlier handler
// is not called from here.
void keepRequestLines(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (gLoggedRequests && message.startsWith(QLatin1String("Local request: "))) gLoggedRequests->append(message);
}

// Eight grey bytes, one for each pixel of a 4 by 2 picture: the smallest useful upload that is
// still a real image.
QByteArray smallPng() { return receipts::encode_grey_png(4, 2, std::vector<std::uint8_t>(8, 0x80)); }

} // namespace

class LocalServerTest : public QObject {
    Q_OBJECT
private slots:
    void bindingFallsBackToNextFreePort() {
        // Holds its port for the whole test, so that the first candidate below is certain to be
        // taken.
        QTcpServer occupied;
        QVERIFY(occupied.listen(QHostAddress::LocalHost, 0));
        // Finds a port that is free by letting the system choose one, noting its number and
        // closing the socket again before the binding tries it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 free = probe.serverPort();
        probe.close();

        LocalServerBinding b = bindLocalServer({occupied.serverPort(), free}, QHostAddress(QHostAddress::LocalHost));
        QVERIFY(b.ok());
        QCOMPARE(b.port, free);

        LocalServerBinding none = bindLocalServer({occupied.serverPort()}, QHostAddress(QHostAddress::LocalHost));
        QVERIFY(!none.ok());
        QCOMPARE(none.error, QStringLiteral("Could not bind to any candidate ports: [%1]").arg(occupied.serverPort()));
        // With no candidates the binding still reports an error, and its list is written as an
        // empty pair of brackets.
        QCOMPARE(bindLocalServer({}).error, QStringLiteral("Could not bind to any candidate ports: []"));
    }

    // The request log (for checking who sent credentials where) names
    // whether they came, never what they were; it is off unless asked for.
    void requestLogNamesCredentialsNeverTheirValues_data() {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("asked for") << true;
        QTest::newRow("default") << false;
    }
    void requestLogNamesCredentialsNeverTheirValues() {
        QFETCH(bool, enabled);
        QStringList lines;
        // The pointer is set before the handler is installed and cleared after the handler is
        // removed, because it points at a local list. The server lives in the inner block, so
        // lines it writes while ending are still caught.
        gLoggedRequests = &lines;
        const QtMessageHandler previous = qInstallMessageHandler(keepRequestLines);
        {
            Server s(false, enabled);
            QCOMPARE(s.send("GET", QStringLiteral("/api/lan/health?token=secret-query-token")).status, 200);
            // The answers to these two requests do not matter here, just the lines they leave in
            // the log.
            s.send("GET", QStringLiteral("/v1/status"), {}, {{"Authorization", "Bearer secret-bearer-token"}});
            s.send("GET", QStringLiteral("/v1/auth/verify"), {}, withKey);
        }
        qInstallMessageHandler(previous);
        gLoggedRequests = nullptr;
        // With the log off there must be no line at all, so the comparison of contents below is
        // left to the other row.
        if (!enabled) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
            return;
        }
        // Compares whole lines in the order of the requests. The path is logged without its query
        // string: of the token in the first request nothing is left but token_query=yes.
        QCOMPARE(lines,
                 QStringList({
                     "Local request: GET /api/lan/health from=127.0.0.1 authorization=no agent_key=no token_query=yes",
                     "Local request: GET /v1/status from=127.0.0.1 authorization=yes agent_key=no token_query=no",
                     "Local request: GET /v1/auth/verify from=127.0.0.1 authorization=no agent_key=yes token_query=no",
                 }));
        QVERIFY(!lines.join(u' ').contains(QLatin1String("secret")));
        QVERIFY(!lines.join(u' ').contains(QLatin1String(kKey)));
    }

    void informationalRoutesReportPortAndIdentity() {
        Server s(false);
        // Disabled, with custom paper and no width, to show that the status lists such a printer
        // too and reports the missing width as null.
        s.addPrinter(false, std::nullopt, PaperProfile::custom(70));
        Reply health = s.send("GET", QStringLiteral("/v1/health"));
        QCOMPARE(health.status, 200);
        // Compares the beginning of the raw text, which fixes the order of the members and leaves
        // room for more after them.
        QVERIFY(health.body.startsWith(
            "{\"app_version\":\"0.1.0\",\"service\":\"qiro-printer-service\",\"status\":\"ok\""));
        QCOMPARE(health.header("Access-Control-Allow-Origin"), QByteArray("*"));

        Json lan = s.send("GET", QStringLiteral("/api/lan/health")).json();
        QCOMPARE(lan["port"].get<int>(), int(s.port));
        QVERIFY(lan["device_id"].is_null());
        JCOMPARE(lan["role"], Json("printer"));

        Reply status = s.send("GET", QStringLiteral("/v1/status"));
        Json st = status.json();
        JCOMPARE(st["is_paired"], Json(false));
        QCOMPARE(st["port"].get<int>(), int(s.port));
        QCOMPARE(st["active_jobs_count"].get<int>(), 0);
        JCOMPARE(st["is_paused"], Json(false));
        JCOMPARE(st["printers"].size(), std::size_t(1));
        const Json p = st["printers"][0];
        JCOMPARE(p["paper_profile"], Json("custom"));
        QVERIFY(p["printable_width_px"].is_null());
        JCOMPARE(p["endpoint_type"], Json("escpos_tcp"));
        // The scale 0.9 is held as a 32-bit float, and widening it to a double for the JSON gives
        // 0.8999999761581421. The raw body is searched because the exact digits are the point.
        QVERIFY(status.body.contains("\"font_scale\":0.8999999761581421"));
        JCOMPARE(s.send("GET", QStringLiteral("/v1/print-agent/printers")).json()["printers"], st["printers"]);

        // Unpaired: the local pairing key still authenticates.
        Reply verify = s.send("GET", QStringLiteral("/v1/auth/verify"), {}, withKey);
        QCOMPARE(verify.status, 200);
        JCOMPARE(verify.json()["authenticated"], Json(true));
        QVERIFY(verify.json()["device_id"].is_null());

        // Stopping the queue from taking new jobs is what the status route reports as paused, so
        // it must change without a restart.
        s.orchestrator->halt_new_claims();
        JCOMPARE(s.send("GET", QStringLiteral("/v1/status")).json()["is_paused"], Json(true));

        // One unreadable printer row empties the whole list.
        s.f.exec("UPDATE printer_configs SET endpoint_json = 'not json'");
        JCOMPARE(s.send("GET", QStringLiteral("/v1/status")).json()["printers"], Json::array());

        // The path exists for POST, so another method is answered with 405. The status route has
        // no twin under print-agent, so the next request gets 404.
        QCOMPARE(s.send("GET", QStringLiteral("/v1/jobs")).status, 405);
        QCOMPARE(s.send("GET", QStringLiteral("/v1/print-agent/status")).status, 404);
        // A browser sends such a request without the key before the real one, so it has to be
        // answered with 200 and the allowed methods, though posting a job needs the key.
        Reply preflight = s.send("OPTIONS", QStringLiteral("/v1/jobs"), {},
                                 {{"Origin", "http://x"}, {"Access-Control-Request-Method", "POST"}});
        QCOMPARE(preflight.status, 200);
        QCOMPARE(preflight.header("Access-Control-Allow-Methods"), QByteArray("*"));
    }

    void keyCheck_data() {
        QTest::addColumn<HeaderList>("headers");
        QTest::addColumn<int>("status");
        using H = HeaderList;
        QTest::newRow("no key") << H{} << 401;
        QTest::newRow("header") << H{{"X-Printer-Agent-Key", kKey}} << 200;
        QTest::newRow("lower-case alias") << H{{"x-local-agent-key", kKey}} << 200;
        QTest::newRow("lower-case header name") << H{{"x-printer-agent-key", kKey}} << 200;
        // Spaces around the key are trimmed before the comparison. The bearer row has the same on
        // both sides of its key.
        QTest::newRow("spaces around the key") << H{{"X-Printer-Agent-Key", QByteArray("  ") + kKey + " "}} << 200;
        QTest::newRow("bearer") << H{{"Authorization", QByteArray("Bearer  ") + kKey + " "}} << 200;
        // The scheme is matched with its capital letter, unlike the header names above, which
        // match in either case.
        QTest::newRow("lower-case bearer") << H{{"Authorization", QByteArray("bearer ") + kKey}} << 401;
        // A key header that is present decides alone: when it is wrong, the good bearer key beside
        // it is not tried.
        QTest::newRow("wrong header beats good bearer")
            << H{{"X-Printer-Agent-Key", "nope"}, {"Authorization", QByteArray("Bearer ") + kKey}} << 401;
        // A header value that is not plain ASCII is treated as if it were not there, so here the
        // bearer key does get its turn. This is the opposite of the row above.
        QTest::newRow("non-ascii header falls back to bearer")
            << H{{"X-Printer-Agent-Key", "caf\xc3\xa9"}, {"Authorization", QByteArray("Bearer ") + kKey}} << 200;
        QTest::newRow("paired access token")
            << H{{"X-Printer-Agent-Key", "at-dev-1"}} << 401; // expired in fixture time
    }
    void keyCheck() {
        QFETCH(HeaderList, headers);
        QFETCH(int, status);
        Server s(false);
        Reply r = s.send("GET", QStringLiteral("/v1/print-agent/auth/verify"), {}, headers);
        QCOMPARE(r.status, status);
        // The text of the refusal is the same for a missing and for a wrong key, so it does not
        // tell the caller which of the two it was.
        if (status == 401)
            QCOMPARE(r.body, QByteArray("{\"code\":\"UNAUTHORIZED\",\"error\":\"Missing or invalid printer agent key. "
                                        "Provide X-Printer-Agent-Key header.\",\"status\":\"error\"}"));
    }

    void jobRefusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The same id as in jobRefusals, because some of the expected bodies quote it. The two
        // must be changed together.
        const QString id = QStringLiteral("0b8f6a52-1111-4c2e-9d5e-7a1b2c3d4e5f");
        QTest::newRow("no key") << "nokey" << 401
                                << QByteArray(
                                       "{\"code\":\"UNAUTHORIZED\",\"error\":\"Missing or invalid printer agent key. "
                                       "Provide X-Printer-Agent-Key header.\",\"status\":\"error\"}");
        QTest::newRow("wrong key")
            << "wrongkey" << 401
            << QByteArray("{\"code\":\"UNAUTHORIZED\",\"error\":\"Missing or invalid printer agent key. "
                          "Provide X-Printer-Agent-Key header.\",\"status\":\"error\"}");
        QTest::newRow("wrong location")
            << "location" << 403
            << ("{\"code\":\"LOCATION_MISMATCH\",\"error\":\"Print job location does not match "
                "paired agent location\",\"job_id\":\"" +
                id.toLatin1() + "\",\"status\":\"rejected\"}");
        QTest::newRow("unapproved order")
            << "pending" << 422
            << ("{\"code\":\"ORDER_NOT_APPROVED\",\"error\":\"Receipts and tickets can only be "
                "printed for approved/confirmed orders (current status: 'pending')\",\"job_id\":\"" +
                id.toLatin1() + "\",\"status\":\"rejected\"}");
        // Just a part of the body is expected, since the message also tells how the cooldown
        // stands and that changes with time.
        QTest::newRow("duplicate in cooldown") << "duplicate" << 429 << QByteArray("DUPLICATE_PRINT_SUPPRESSED");
        QTest::newRow("servicing")
            << "servicing" << 500
            << QByteArray("{\"error\":\"Internal error: Print Agent servicing in progress\",\"status\":\"error\"}");
        // Servicing is signalled in two ways, by a flag and by holding the gate. Both have to give
        // the same answer, so the caller sees no difference.
        QTest::newRow("servicing lock held")
            << "servicinglock" << 500
            << QByteArray("{\"error\":\"Internal error: Print Agent servicing in progress\",\"status\":\"error\"}");
        // An empty expected body is found in every answer, so for this row the status alone is
        // tested.
        QTest::newRow("oversized body") << "oversized" << 413 << QByteArray();
        QTest::newRow("not json content type")
            << "texttype" << 415 << QByteArray("Expected request with `Content-Type: application/json`");
        QTest::newRow("fractional copies")
            << "copies" << 422 << QByteArray("Failed to deserialize the JSON body into the target type");
        QTest::newRow("unsupported schema") << "schema" << 422 << QByteArray("\"code\":\"UNSUPPORTED_SCHEMA_VERSION\"");
        QTest::newRow("no copies") << "nocopies" << 422
                                   << QByteArray("field `copies`: 0 is below the least of 1 copy per job");
        QTest::newRow("negative copies") << "negativecopies" << 422
                                         << QByteArray("field `copies`: -1 is below the least of 1 copy per job");
        QTest::newRow("too many copies") << "manycopies" << 422
                                         << QByteArray(
                                                "field `copies`: 2147483647 is above the limit of 20 copies per job");
        // The envelope's words for a missing member and for one of another type.
        QTest::newRow("no kind") << "nokind" << 422 << QByteArray("type: missing field `kind`");
        QTest::newRow("force as text") << "textforce" << 422
                                       << QByteArray("type: field `force`: expected boolean, got string");
        QTest::newRow("numeric printer") << "numericprinter" << 422
                                         << QByteArray(
                                                "type: field `target_printer_id`: expected string, got integer 7");
        QTest::newRow("list body") << "list" << 422
                                   << QByteArray("type: invalid type: array, expected struct SubmitLocalJobRequest");
    }
    void jobRefusals() {
        QFETCH(QString, setup);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Server s(true); // paired at location "loc-dev-1"
        const QString id = QStringLiteral("0b8f6a52-1111-4c2e-9d5e-7a1b2c3d4e5f");
        Json job = approvedJob(id);
        auto headers = withKey;
        Reply r;
        if (setup == "nokey") {
            headers.clear();
        } else if (setup == "wrongkey") {
            headers = {{"X-Printer-Agent-Key", "wrong"}};
        } else if (setup == "location") {
            job["location_id"] = "loc-other";
        } else if (setup == "pending") {
            // Replaces the whole payload, so the confirmed status is gone as well. The spaces and
            // the capital letter test that the status is trimmed and lowered: the refusal quotes
            // it as 'pending'.
            job["payload"] = Json{{"status", " Pending "}};
        } else if (setup == "duplicate") {
            // Records an earlier print under another job id but with the same kind, printer and
            // payload. The new job is refused though its id is new, so it is the content that
            // makes a duplicate.
            s.orchestrator->deduplicator()->record(QStringLiteral("classic_boxed_receipt"),
                                                   QStringLiteral("earlier-job"), QStringLiteral("printer-a"),
                                                   job["payload"]);
        } else if (setup == "servicing") {
            s.orchestrator->set_servicing(true);
        } else if (setup == "oversized") {
            // The padding alone is 2 MiB, so with the rest of the JSON around it the body is
            // larger than that.
            job["payload"]["padding"] = std::string(2 * 1024 * 1024, 'x');
        } else if (setup == "copies") {
            job["copies"] = 1.5;
        } else if (setup == "schema") {
            job["schema_version"] = 2;
        } else if (setup == "manycopies") {
            job["copies"] = 2147483647;
        } else if (setup == "nocopies") {
            job["copies"] = 0;
        } else if (setup == "negativecopies") {
            job["copies"] = -1;
        } else if (setup == "nokind") {
            job.erase("kind");
        } else if (setup == "textforce") {
            job["force"] = "yes";
        } else if (setup == "numericprinter") {
            job["target_printer_id"] = 7;
        } else if (setup == "list") {
            job = Json::array({job});
        }
        // Declared empty outside the condition so that the lock, once taken, lasts through the
        // request. Being newer than the server, it is released before the server is torn down.
        std::unique_lock<std::shared_mutex> servicing;
        // Holds the gate exclusively on this thread while the request runs. The route has to
        // refuse at once: if it waited for the gate, the answer would not come before the test's
        // time limit.
        if (setup == "servicinglock") servicing = std::unique_lock(s.orchestrator->servicing_gate());
        if (setup == "texttype")
            r = s.send("POST", QStringLiteral("/v1/jobs"), QByteArray::fromStdString(job.dump()),
                       {{"Content-Type", "text/plain"}, {"X-Printer-Agent-Key", kKey}});
        else
            r = s.postJson(QStringLiteral("/v1/jobs"), job, headers);
        QCOMPARE(r.status, status);
        // These bodies are fixed and compared as a whole. The others carry more detail, such as a
        // parse position or remaining time, so a part of them is enough.
        if (setup == "nokey" || setup == "wrongkey" || setup == "location" || setup == "pending" ||
            setup.startsWith("servicing"))
            QCOMPARE(r.body, body);
        else
            QVERIFY2(r.body.contains(body), r.body.constData());
        if (setup == "duplicate")
            QVERIFY(r.body.contains("Duplicate print suppressed by security policy (cooldown active: "));
        // Nothing stored for a refused job, except the record of the refused
        // schema version, which is kept as FAILED.
        QCOMPARE(s.jobCount(), setup == "schema" ? 1 : 0);
    }

    void acceptedJobIsStoredReceived() {
        Server s(true);
        const QString id = QStringLiteral("5d3c2b1a-2222-4c2e-9d5e-7a1b2c3d4e5f");
        Json job = approvedJob(id);
        // The agent is paired at loc-dev-1. The spaces and the capitals here must not make it
        // another location, or the job would be refused with 403.
        job["location_id"] = " LOC-dev-1 ";
        job["attempt_id"] = "attempt-9";
        Reply r =
            s.postJson(QStringLiteral("/v1/print-agent/jobs"), job, {{"Authorization", QByteArray("Bearer ") + kKey}});
        QCOMPARE(r.status, 202);
        // The answer repeats the id that was sent, so the caller can ask for the job under it
        // later.
        QCOMPARE(r.body, "{\"count\":1,\"job_id\":\"" + id.toLatin1() + "\",\"status\":\"accepted\"}");
        auto lease = s.f.pool.reader();
        auto st = lease->prepare("SELECT state, payload_json FROM print_jobs");
        QVERIFY(st.step());
        QCOMPARE(QString::fromStdString(st.textAt(0)), QStringLiteral("RECEIVED"));
        // The attempt id was sent beside the payload and is found inside the stored one, which
        // shows that the route copies it in.
        QVERIFY(QString::fromStdString(st.textAt(1)).contains(QStringLiteral("\"attempt_id\":\"attempt-9\"")));

        // Without an id the route makes one; a forced test print passes the gate.
        Json anon{{"kind", "test_print"}, {"payload", Json{{"status", "pending"}}}};
        Reply r2 = s.postJson(QStringLiteral("/v1/jobs"), anon, withKey);
        QCOMPARE(r2.status, 202);
        // The answer must hold a readable UUID, because it is the caller's only way to learn the
        // id that the route made up.
        QVERIFY(parseUuid(QString::fromStdString(r2.json()["job_id"].get<std::string>())));
        QCOMPARE(s.jobCount(), 2);
    }

    // The app asks, under the key, where a job it handed in stands.
    void jobStatusIsReadUnderTheKey() {
        Server s(true);
        const QString id = QStringLiteral("5d3c2b1a-3333-4c2e-9d5e-7a1b2c3d4e5f");
        QCOMPARE(s.postJson(QStringLiteral("/v1/jobs"), approvedJob(id), withKey).status, 202);
        // The same request without the key is refused, even though the job exists.
        QCOMPARE(s.send("GET", QStringLiteral("/v1/jobs/") + id).status, 401);
        const Reply r = s.send("GET", QStringLiteral("/v1/jobs/") + id, {}, withKey);
        QCOMPARE(r.status, 200);
        const Json body = r.json();
        QCOMPARE(body["job_id"].get<std::string>(), id.toStdString());
        QCOMPARE(body["state"].get<std::string>(), std::string("RECEIVED"));
        QVERIFY(body["error_code"].is_null());
        // With a good key an unknown job gives 404 and not 401. The request goes through the
        // longer path, so it also shows that this path leads to the same check.
        QCOMPARE(s.send("GET", QStringLiteral("/v1/print-agent/jobs/unknown-job"), {}, withKey).status, 404);
    }

    // Intakes that arrive together are stored together: every one answered
    // 202 is on disk, and a repeated attempt in the same batch is stored once.
    void concurrentIntakesShareACommit() {
        Server s(true);
        std::vector<QNetworkReply *> replies;
        for (int i = 0; i < 30; ++i) {
            // The number is padded to twelve digits to complete the UUID, so i = 7 ends in
            // 000000000007. The first 25 jobs differ in id and attempt, while the last five share
            // both.
            Json job = approvedJob(QStringLiteral("0b8f6a52-5555-4c2e-9d5e-%1").arg(i, 12, 10, QLatin1Char('0')));
            job["attempt_id"] = i < 25 ? "attempt-" + std::to_string(i) : std::string("attempt-same");
            if (i >= 25) job["id"] = "0b8f6a52-6666-4c2e-9d5e-000000000001";
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/jobs").arg(s.port)));
            request.setRawHeader("Content-Type", "application/json");
            request.setRawHeader("X-Printer-Agent-Key", kKey);
            // Posts without waiting for the answer, so that requests overlap. Going through send
            // would finish one before the next and leave no batch to form.
            replies.push_back(s.nam.post(request, QByteArray::fromStdString(job.dump())));
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); });
            },
            60000));
        for (QNetworkReply *r : replies) {
            // The repeats are accepted like the rest: a client that sends an attempt again gets
            // the same status, though nothing new is stored.
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 202);
            r->deleteLater();
        }
        // 25 different jobs and one for the five repeats make 26.
        QCOMPARE(s.jobCount(), 26);
    }

    void envelopeIsNormalisedIntoPayload() {
        Server s(true);
        // Reads the payload back from the database by the id the client gave. A job that was not
        // stored gives a null value, which fails the comparisons below.
        auto storedPayload = [&](const QString &id) {
            auto lease = s.f.pool.reader();
            auto st = lease->prepare("SELECT payload_json FROM print_jobs WHERE server_job_id = ?");
            st.bind(1, id.toStdString());
            return st.step() ? Json::parse(st.textAt(0)) : Json();
        };
        const QString a = QStringLiteral("aaaaaaaa-3333-4c2e-9d5e-7a1b2c3d4e5f");
        // The pending status would be refused, as in jobRefusals, but force set beside the payload
        // lets the job through.
        Json forced{{"id", a.toStdString()},
                    {"kind", "kitchen_ticket"},
                    {"force", true},
                    {"payload", Json{{"status", "pending"}, {"attemptId", "att-1"}}}};
        QCOMPARE(s.postJson(QStringLiteral("/v1/jobs"), forced, withKey).status, 202);
        const Json pa = storedPayload(a);
        // The force flag from the envelope ends up in the payload. The attempt id is added under
        // its underscore name, and the member it was read from stays as it was.
        JCOMPARE(pa["force"], Json(true));
        JCOMPARE(pa["attempt_id"], Json("att-1"));
        JCOMPARE(pa["attemptId"], Json("att-1"));

        // A string "true" is no force; an array payload is stored unchanged.
        const QString b = QStringLiteral("bbbbbbbb-3333-4c2e-9d5e-7a1b2c3d4e5f");
        // The text "true" sits where a real boolean would count as force. It does not, so the
        // status new is checked as usual and the job is refused.
        Json notForced{{"id", b.toStdString()},
                       {"kind", "kitchen_ticket"},
                       {"payload", Json{{"status", "new"}, {"force", "true"}}}};
        QCOMPARE(s.postJson(QStringLiteral("/v1/jobs"), notForced, withKey).status, 422);
        const QString c = QStringLiteral("cccccccc-3333-4c2e-9d5e-7a1b2c3d4e5f");
        // An array has no members to set, so neither the attempt id nor the force flag can be
        // written into it, and it has to be stored just as it came.
        Json array{{"id", c.toStdString()},
                   {"kind", "test"},
                   {"attempt_id", "x"},
                   {"force", true},
                   {"payload", Json::array({1, 2})}};
        QCOMPARE(s.postJson(QStringLiteral("/v1/jobs"), array, withKey).status, 202);
        JCOMPARE(storedPayload(c), Json::array({1, 2}));
    }

    void previewsRenderPng() {
        Server s(false);
        // The length is given because these are the eight bytes of the PNG signature and not a
        // text.
        const QByteArray pngSig("\x89PNG\r\n\x1a\n", 8);
        // None of these requests carries the key. Asking for json on the sample route changes
        // nothing: the GET previews answer with a picture.
        for (const QString &path : {QStringLiteral("/v1/preview"), QStringLiteral("/v1/preview/sample?format=json"),
                                    QStringLiteral("/v1/print-agent/preview?width=384")}) {
            Reply r = s.send("GET", path);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.header("Content-Type"), QByteArray("image/png"));
            QVERIFY(r.body.startsWith(pngSig));
        }
        // A negative width cannot be read as a size, and a parameter given twice is not settled by
        // taking one of them. Both are refused with 400.
        QCOMPARE(s.send("GET", QStringLiteral("/v1/preview?width=-1")).status, 400);
        QCOMPARE(s.send("GET", QStringLiteral("/v1/preview?kind=a&kind=b")).status, 400);
        // Sizes are bounded even on the unauthenticated GET.
        Reply huge = s.send("GET", QStringLiteral("/v1/preview?width=4000000000"));
        QCOMPARE(huge.status, 400);
        QVERIFY(huge.body.contains("\"status\":\"error\""));

        Reply bad = s.send("GET", QStringLiteral("/v1/preview/printers/not-a-uuid"));
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.body, QByteArray("{\"error\":\"Invalid printer UUID\",\"status\":\"error\"}"));
        // A disabled printer can still be previewed, and without the key, so its layout can be
        // looked at before it is put to use.
        const QUuid disabled = s.addPrinter(false, 384);
        Reply printer = s.send("GET", QStringLiteral("/v1/preview/printers/%1").arg(disabled.toString()));
        QCOMPARE(printer.status, 200);
        QVERIFY(printer.body.startsWith(pngSig));

        // Posted preview: refusals before the key, then JSON or PNG.
        QCOMPARE(s.send("POST", QStringLiteral("/v1/preview"), "{", {{"Content-Type", "application/json"}}).status,
                 400);
        // An empty object is a readable body, so the request gets as far as the key check. The
        // broken JSON above was refused with 400 although it had no key either.
        JCOMPARE(s.postJson(QStringLiteral("/v1/preview"), Json::object()).status, 401);
        JCOMPARE(s.postJson(QStringLiteral("/v1/preview"), Json{{"printable_width_px", -1}}, withKey).status, 422);
        // Sent without a key, yet the answer is about the body: a body of the wrong type is
        // refused before the key is looked at.
        const Reply text = s.postJson(QStringLiteral("/v1/preview"), Json("x"));
        QCOMPARE(text.status, 422);
        QCOMPARE(text.body,
                 QByteArray("Failed to deserialize the JSON body into the target type: invalid type: string, "
                            "expected struct PreviewRequestBody"));
        // A margin of 5000 has the right type but does not fit the paper, so it is refused with
        // 400. The negative width above failed while the body was being read and gave 422.
        JCOMPARE(s.postJson(QStringLiteral("/v1/preview"), Json{{"margin_left_px", 5000}}, withKey).status, 400);
        Reply json = s.postJson(QStringLiteral("/v1/preview"), Json::object(), withKey);
        QCOMPARE(json.status, 200);
        const Json j = json.json();
        JCOMPARE(j["kind"], Json("classic_boxed_receipt"));
        // With an empty body the defaults apply: a margin of 12 and a width of 576 pixels.
        QCOMPARE(j["margin_left_px"].get<int>(), 12);
        QCOMPARE(j["width_px"].get<int>(), 576);
        // A search from the end that may start no later than position 0 succeeds just at the
        // beginning, so this is a prefix test. It takes in the first bytes of the picture as well
        // as the data header.
        QVERIFY(j["png_base64"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0) == 0);
        // The id is written as 32 hex digits without braces or dashes, while the GET above used
        // the form with braces, so both spellings have to be read. The margin of 4 then shows that
        // the printer's own settings were taken.
        Json viaPrinter{{"printer_id", disabled.toString(QUuid::Id128).toStdString()}, {"printable_width_px", 500}};
        Json used = s.postJson(QStringLiteral("/v1/preview"), viaPrinter, withKey).json();
        QCOMPARE(used["margin_left_px"].get<int>(), 4);
        Reply png = s.postJson(QStringLiteral("/v1/preview"), Json{{"format", "png"}}, withKey);
        QVERIFY(png.body.startsWith(pngSig));
        // Asks for the picture through the Accept header alone. The type is found although it
        // comes second and has a low weight.
        Reply accept = s.postJson(QStringLiteral("/v1/preview"), Json::object(),
                                  {{"X-Printer-Agent-Key", kKey}, {"Accept", "text/html, image/png;q=0.1"}});
        QVERIFY(accept.body.startsWith(pngSig));
    }

    // Item names and notes in scripts no installed font covers, emoji,
    // unassigned code points: the preview draws them (a box where no face
    // has the letter) and the server keeps answering.
    void previewsOfLettersWithoutAFont_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("syriac") << QByteArray("\u072F");
        QTest::newRow("thaana") << QByteArray("\u0780\u07A6");
        QTest::newRow("devanagari") << QByteArray("\u0915\u093F");
        QTest::newRow("emoji") << QByteArray("\U0001F600");
        QTest::newRow("unassigned") << QByteArray("\u0378\U00050000");
        QTest::newRow("noncharacters") << QByteArray("\uFFFF\uFDD0");
        QTest::newRow("mixed") << QByteArray("کباب \u0710\u072F 2x");
    }
    void previewsOfLettersWithoutAFont() {
        QFETCH(QByteArray, text);
        Server s(false);
        const std::string t = text.toStdString();
        // Bold and right aligned, so the letters without a font also pass through the bold face
        // and the alignment.
        const Json text_block{{"Text", {{"text", t}, {"font_size", 22}, {"align", "Right"}, {"bold", true}}}};
        Reply blocks = s.postJson(QStringLiteral("/v1/preview"),
                                  Json{{"kind", "dynamic_blocks"}, {"payload", {{"blocks", {text_block}}}}}, withKey);
        QCOMPARE(blocks.status, 200);
        // The text is set at size 22, so a picture no more than 20 high would mean that the block
        // was left out.
        QVERIFY(blocks.json()["height_px"].get<int>() > 20);

        // The same text is used as name and note here, and as customer, notes and venue below, so
        // that the three layouts meet it in several places.
        const Json item{{"name", t}, {"quantity", 2}, {"note", t}};
        for (const char *kind : {"kitchen_ticket", "classic_boxed_receipt", "takeaway_grid_receipt"}) {
            Reply ticket = s.postJson(
                QStringLiteral("/v1/preview"),
                Json{{"kind", kind},
                     {"format", "png"},
                     {"payload", {{"items", {item}}, {"customer_name", t}, {"notes", t}, {"venue_name", t}}}},
                withKey);
            QCOMPARE(ticket.status, 200);
            QVERIFY(ticket.body.startsWith("\x89PNG"));
        }
        // One ordinary request at the end shows that the server still answers after the odd texts.
        QCOMPARE(s.send("GET", QStringLiteral("/v1/preview")).status, 200);
    }

    // A lone surrogate is no text: the JSON reader refuses it before the key
    // check. A size beyond a 32-bit float is a bad block like any other: the
    // preview shows the compiler's notice for blocks it cannot read.
    void previewRefusesWhatIsNoTextOrNumber() {
        Server s(false);
        const HeaderList headers{{"Content-Type", "application/json"}, {"X-Printer-Agent-Key", kKey}};
        // Written by hand as raw text, because the body must carry the escape of half a surrogate
        // pair just as it stands.
        const QByteArray lone = R"({"kind":"dynamic_blocks","payload":{"blocks":[{"Text":{"text":"\ud800",)"
                                R"("font_size":22,"align":"Left","bold":false}}]}})";
        QCOMPARE(s.send("POST", QStringLiteral("/v1/preview"), lone, headers).status, 400);

        // Puts the block into the request as text, so that a number such as 1e39 reaches the
        // server as written and is not changed by a JSON writer on the way.
        const auto preview = [&](const QByteArray &block) {
            return s.send("POST", QStringLiteral("/v1/preview"),
                          R"({"format":"png","kind":"dynamic_blocks","payload":{"blocks":[)" + block + "]}}", headers);
        };
        // The largest 32-bit float is about 3.4e38, so 1e39 does not fit while the 3e38 used below
        // does. The block between them gives its size as text, which is the plain case of a bad
        // block.
        const Reply huge = preview(R"({"Text":{"text":"x","font_size":1e39,"align":"Left","bold":false}})");
        const Reply bad = preview(R"({"Text":{"text":"x","font_size":"22","align":"Left","bold":false}})");
        const Reply good = preview(R"({"Text":{"text":"x","font_size":3e38,"align":"Left","bold":false}})");
        QCOMPARE(huge.status, 200);
        QCOMPARE(bad.status, 200);
        QVERIFY(huge.body.startsWith("\x89PNG"));
        // Equal bytes mean that both bad blocks led to the same notice. The good block has to
        // differ, or the comparison would also pass if nothing of the blocks were drawn.
        QCOMPARE(huge.body, bad.body);
        QVERIFY(good.body != bad.body);
    }

    void runawayTicketPreviewIsRefused() {
        Server s(false);
        std::string name;
        // A word of 9 bytes in UTF-8, with its space, repeated 20000 times makes 180000 bytes.
        // That is far below the 2 MiB that a body may have, so the refusal comes from the length
        // of the ticket and not from the size of the request.
        for (int i = 0; i < 20000; ++i)
            name += "کباب ";
        Json payload{{"items", Json::array({Json{{"name", name}, {"quantity", 1}}})}};
        Reply r =
            s.postJson(QStringLiteral("/v1/preview"), Json{{"kind", "kitchen_ticket"}, {"payload", payload}}, withKey);
        QCOMPARE(r.status, 422);
        QVERIFY2(r.body.contains("the longest ticket printed"), r.body.constData());

        // At the bound a job is taken.
        Server paired(true);
        Json job = approvedJob(QStringLiteral("0b8f6a52-4444-4c2e-9d5e-7a1b2c3d4e5f"));
        // Exactly the limit of 20 copies, so the bound itself belongs to the accepted range.
        job["copies"] = 20;
        QCOMPARE(paired.postJson(QStringLiteral("/v1/jobs"), job, withKey).status, 202);
    }

    // A client may shut down its sending side once its request is out; the
    // preview (rendered off the event thread) must still reach it.
    void halfClosedClientGetsItsPreview() {
        Server s(false);
        // A bare socket, since the sending side has to be shut down while the receiving side stays
        // open, which the network manager offers no way to do.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, s.port);
        // This wait blocks the thread, but it can still succeed: the system completes the
        // connection for a listening socket before the server accepts it.
        QVERIFY(client.waitForConnected(10000));
        client.write("GET /v1/preview/sample?width=384 HTTP/1.1\r\nHost: x\r\n\r\n");
        // The request must have left the socket's buffer first. The shutdown below goes past Qt
        // straight to the system, so bytes still waiting in Qt could no longer be sent.
        QVERIFY(client.waitForBytesWritten(10000));
        ::shutdown(int(client.socketDescriptor()), SHUT_WR);
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                // Gathers the answer piece by piece until the server closes the connection, which
                // is taken as the end of it.
                got += client.readAll();
                return client.state() == QAbstractSocket::UnconnectedState;
            },
            60000);
        got += client.readAll();
        QVERIFY2(got.startsWith("HTTP/1.1 200 OK\r\n"), got.left(200).constData());
        QVERIFY(got.contains("Content-Type: image/png\r\n"));
        // The blank line after the headers must be followed directly by the picture: 4 bytes of
        // line ends and 8 of signature make the length of 12.
        QVERIFY(got.contains(QByteArray("\r\n\r\n\x89PNG\r\n\x1a\n", 12)));
    }

    void assetsAreCheckedAndStored() {
        Server s(false);
        // Listing the assets needs no key, while the upload on the next lines is refused without
        // one.
        QCOMPARE(s.send("GET", QStringLiteral("/v1/print-agent/assets")).body,
                 QByteArray("{\"assets\":[],\"status\":\"ok\"}"));
        QCOMPARE(s.send("POST", QStringLiteral("/v1/print-agent/assets/shop.logo"), smallPng()).status, 401);
        Reply empty = s.send("POST", QStringLiteral("/v1/print-agent/assets/shop.logo"), {}, withKey);
        QCOMPARE(empty.status, 400);
        QCOMPARE(empty.body, QByteArray("{\"error\":\"Empty body provided\",\"status\":\"error\"}"));
        Reply junk = s.send("POST", QStringLiteral("/v1/print-agent/assets/shop.logo"), "not an image", withKey);
        QCOMPARE(junk.status, 400);
        // The refused uploads must have left nothing behind, so the list is still empty.
        JCOMPARE(s.send("GET", QStringLiteral("/v1/print-agent/assets")).json()["assets"], Json::array());
        // A PNG header claiming a giant picture is refused before decoding.
        QByteArray bomb = smallPng();
        // In a PNG the signature, a length and a type of 8, 4 and 4 bytes come first, so byte 16
        // is the highest byte of the width. Setting it to 0x7f claims a picture over two billion
        // pixels wide in a file of a few bytes.
        bomb[16] = 0x7f;
        QCOMPARE(s.send("POST", QStringLiteral("/v1/print-agent/assets/bomb"), bomb, withKey).status, 400);
        // One byte more than 2 MiB, so this fails by size and is answered with 413, where bytes
        // that are no image give 400.
        QCOMPARE(
            s.send("POST", QStringLiteral("/v1/print-agent/assets/big"), QByteArray(2 * 1024 * 1024 + 1, 'x'), withKey)
                .status,
            413);

        Reply ok = s.send("POST", QStringLiteral("/v1/print-agent/assets/shop.logo"), smallPng(), withKey);
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.body, QByteArray("{\"asset_id\":\"shop.logo\",\"status\":\"ok\"}"));
        // The upload was answered with the id as sent, but the list shows the stored name, in
        // which the dot has become an underscore.
        JCOMPARE(s.send("GET", QStringLiteral("/v1/print-agent/assets")).json()["assets"], Json::array({"shop_logo"}));
        // A space is turned into an underscore too, so this other spelling finds the same asset.
        // The answer repeats the id that was asked for and not the stored name.
        QCOMPARE(s.send("GET", QStringLiteral("/v1/print-agent/assets/shop%20logo")).body,
                 QByteArray("{\"asset_id\":\"shop logo\",\"exists\":true,\"status\":\"ok\"}"));
        Reply missing = s.send("GET", QStringLiteral("/v1/print-agent/assets/other"));
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.body, QByteArray("{\"asset_id\":\"other\",\"exists\":false,\"status\":\"not_found\"}"));
    }

    void shutdownClosesListener() {
        LogCapture logs;
        auto s = std::make_unique<Server>(false);
        const quint16 port = s->port;
        // Shows that the server was up and answering, so that the refused connection at the end
        // can be put down to the shutdown.
        QCOMPARE(s->send("GET", QStringLiteral("/v1/health")).status, 200);
        // Cancels the token while the server object still lives, then lets the waiting events run.
        // The closed port is thus the work of the token and not of the destructor.
        s->shutdown.cancel();
        QCoreApplication::processEvents();
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!probe.waitForConnected(2000));
        QVERIFY(logs.contains(QStringLiteral("Local LAN HTTP server received graceful shutdown signal")));
    }

    // A listener that fails for good ends serving with an error line and
    // closes the port. Qt reports an accept error only while no earlier
    // accept has come back empty, so the failing one is the first.
    void listenerErrorEndsServing() {
        LogCapture logs;
        // No request is sent in this test before the listener is broken, since an earlier accept
        // that came back empty would keep Qt from reporting the error.
        Server s(false);
        // The listening socket of the server's port, shut down under it:
        // its next accept fails.
        int listener = -1;
        // Searches the process's own descriptors, starting after the three standard ones, because
        // the server does not hand out its socket.
        for (int fd = 3; fd < 1024 && listener < 0; ++fd) {
            sockaddr_in at{};
            // The lengths are read and written by the calls, so they are set anew for each
            // descriptor.
            socklen_t length = sizeof at;
            int accepting = 0;
            socklen_t flagLength = sizeof accepting;
            // The address must be IPv4 and have the server's port, and the socket must be
            // listening. The last test matters because an accepted connection has the same local
            // port. Descriptors that are no sockets fail the first call and are passed over.
            if (::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) == 0 && at.sin_family == AF_INET &&
                ntohs(at.sin_port) == s.port &&
                ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &flagLength) == 0 && accepting)
                listener = fd;
        }
        QVERIFY(listener >= 0);
        QCOMPARE(::shutdown(listener, SHUT_RDWR), 0);
        const QString line = QStringLiteral("Local LAN HTTP server terminated with error: ");
        // Waits with the event loop running, so that the server can notice the failed accept. On a
        // timeout the captured lines are printed to show what happened instead.
        QVERIFY2(QTest::qWaitFor([&] { return logs.contains(line); }, 10000), qPrintable(logs.lines().join(u'\n')));
        // The two ways of ending are told apart in the log: a listener that broke must not be
        // reported as an ordinary shutdown.
        QVERIFY(!logs.contains(QStringLiteral("graceful shutdown signal")));

        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, s.port);
        // The token was not cancelled here, so it is the error itself that has to lead to the port
        // being closed.
        QVERIFY(!probe.waitForConnected(2000));
    }
};

// The moc output is included after this line because the test class with Q_OBJECT is declared in
// this source file.
QTEST_MAIN(LocalServerTest)
#include "tst_local_server.moc"

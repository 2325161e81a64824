#include "common/async/clock.h"
#include "common/http/http_stream.h"
#include "core/errors/app_error.h"
#include "core/networking/app_http_middleware_client.h"
#include "tests/errors/qtest_printers.h"
#include "tests/errors/task_runner.h"
#include "tests/networking/client_fixture.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QtTest>

using namespace qiro::app;
using namespace qiro::app::testing;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::SystemClock;
using CloudRequest = qiro::common::http::HttpRequest;
using qiro::common::http::HttpResponse;
using qiro::common::json::Json;
using qiro::common::json::parseStrict;

namespace {

template <class T>
std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
    auto outcome = start(std::move(task));
    pumpUntil([&] { return outcome->done; });
    return outcome;
}

QCoro::Task<QStringList> collectLines(QCoro::AsyncGenerator<QString> generator) {
    QStringList lines;
    QCORO_FOREACH(const QString &line, generator) { lines << line; }
    co_return lines;
}

} // namespace

class TestApiClient : public QObject {
    Q_OBJECT

private:
    SystemClock clock_;

private slots:
    void buildsUrls_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slash base") << "https://api.x/"
                                    << "v1/ping"
                                    << "{}"
                                    << "https://api.x/v1/ping";
        QTest::newRow("bare base") << "https://api.x"
                                   << "/v1/ping"
                                   << "{}"
                                   << "https://api.x/v1/ping";
        QTest::newRow("null dropped") << "https://api.x"
                                      << "/v1/foods"
                                      << R"({"page":2,"q":null})"
                                      << "https://api.x/v1/foods?page=2";
        QTest::newRow("path query kept") << "https://api.x"
                                         << "/v1/foods?page=3"
                                         << "{}"
                                         << "https://api.x/v1/foods?page=3";
        QTest::newRow("path query replaced") << "https://api.x"
                                             << "/v1/foods?page=3"
                                             << R"({"page":4,"a":true})"
                                             << "https://api.x/v1/foods?page=4&a=true";
        QTest::newRow("all null keeps path query") << "https://api.x"
                                                   << "/v1/f?x=1"
                                                   << R"({"q":null})"
                                                   << "https://api.x/v1/f?x=1";
        QTest::newRow("encoded") << "https://api.x"
                                 << "/v1/f"
                                 << R"({"q":"a&b c"})"
                                 << "https://api.x/v1/f?q=a%26b%20c";
    }
    void buildsUrls() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        ApiClient client(base, std::make_unique<AppHttpMiddlewareClient>(createHttpClient(clock_)), {});
        QCOMPARE(client.buildUri(path, parseStrict(query.toStdString())).toString(QUrl::FullyEncoded), expected);
    }

    void parsesHttpDates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rfc 1123") << "Tue, 15 Dec 2026 11:55:12 GMT"
                                  << "2026-12-15T11:55:12Z";
        QTest::newRow("case") << "Tue,  15  DEC 2026 01:02:03"
                              << "2026-12-15T01:02:03Z";
        QTest::newRow("three parts") << "15 Dec 2026"
                                     << "";
        QTest::newRow("bad month") << "Tue, 15 Dez 2026 11:55:12 GMT"
                                   << "";
        QTest::newRow("bad clock") << "Tue, 15 Dec 2026 11:55 GMT"
                                   << "";
    }
    void parsesHttpDates() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto parsed = ApiClient::tryParseHttpDate(text);
        QCOMPARE(parsed ? parsed->toString(Qt::ISODate) : QString(), expected);
    }

    void headersOnTheWire() {
        AppDeviceInfoService::resetForTests();
        ClientFixture f(clock_);
        f.cloud.answerJson("GET", "/v1/vendor/me", 200, R"({"data":{"id":1}})");
        f.cloud.answerJson("POST", "/v1/vendor/login", 200, R"({"data":{}})");
        f.cloud.answerJson("POST", "/v1/vendor/orders", 201, R"({"data":{}})");
        QVERIFY(!run(f.client->get("/v1/vendor/me"))->error);
        auto me = f.cloud.requestsTo("/v1/vendor/me").value(0);
        QCOMPARE(me.header("Accept"), QByteArray("application/json"));
        QCOMPARE(me.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(me.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(me.header("X-Vendor-Id"), QByteArray("V1"));
        QCOMPARE(me.header("X-Device-Id"), QByteArray("D1"));
        QCOMPARE(me.header("User-Agent"), QByteArray("QiroVendor/0.2.0+1 (Windows; Windows PC)"));
        QCOMPARE(me.header("X-App-Version"), QByteArray("0.2.0"));
        QCOMPARE(me.header("X-Build-Number"), QByteArray("1"));
        QCOMPARE(me.header("X-Platform"), QByteArray("windows"));
        QCOMPARE(me.header("X-Device-Model"), QByteArray("Windows PC"));
        QCOMPARE(me.header("X-Device-Name"), QByteArray("Device"));
        QCOMPARE(me.header("X-App-Abi"), QByteArray("x64"));
        QVERIFY(!me.headers.contains("X-Platform-Version"));

        // Sign-in: no bearer token, but the vendor and device ids when known.
        QVERIFY(!run(f.client->post("/v1/vendor/login", Json{{"phone", "0912"}}, false))->error);
        auto login = f.cloud.requestsTo("/v1/vendor/login").value(0);
        QVERIFY(!login.headers.contains("Authorization"));
        QCOMPARE(login.header("X-Device-Id"), QByteArray("D1"));
        QCOMPARE(login.json()["phone"].get<std::string>(), std::string("0912"));

        // Caller headers win.
        QVERIFY(!run(f.client->postWithHeaders("/v1/vendor/orders", Json::object(),
                                               {{"X-Vendor-Id", "V9"}, {"X-Idempotency-Key", "k1"}}))
                     ->error);
        auto order = f.cloud.requestsTo("/v1/vendor/orders").value(0);
        QCOMPARE(order.header("X-Vendor-Id"), QByteArray("V9"));
        QCOMPARE(order.header("X-Idempotency-Key"), QByteArray("k1"));
    }

    void middlewareKeepsCallerIdentity() {
        AppDeviceInfoService info = AppDeviceInfoService::createFallback();
        info.osVersion = "10.0";
        info.deviceModel = "Unknown Device";
        info.deviceName = "Unknown";
        AppHttpMiddlewareClient middleware(createHttpClient(clock_), {{"X-Extra", std::nullopt}, {"X-Tab", "a\tb"}},
                                           [info] { return info; });
        HttpHeaderList headers{{"X-Platform", "linux"}, {"User-Agent", ""}};
        middleware.applyIdentityHeaders(headers);
        QCOMPARE(headers.value("X-Platform"), QByteArray("linux"));
        QCOMPARE(headers.value("User-Agent"), QByteArray("QiroVendor/0.2.0+1 (Windows; Windows PC)"));
        QCOMPARE(headers.value("X-Platform-Version"), QByteArray("10.0"));
        QVERIFY(!headers.contains("X-Device-Model"));
        QVERIFY(!headers.contains("X-Device-Name"));
        QVERIFY(headers.contains("X-Extra"));
        QCOMPARE(headers.value("X-Tab"), QByteArray("ab"));
    }

    void answersBecomeResponses() {
        ClientFixture f(clock_);
        f.cloud.answerJson("GET", "/a", 200, R"({"data":[1,2],"meta":{"total":2},"message":"ok"})");
        f.cloud.answerJson("GET", "/b", 200, "[1,2]");
        f.cloud.answer("DELETE", "/c", qiro::testkit::CannedAnswer{204, {}, {}});
        int successes = 0;
        f.client->setOnRequestSucceeded([&] { ++successes; }, this);
        auto a = run(f.client->get("/a"));
        QCOMPARE(a->value->data, parseStrict("[1,2]"));
        QCOMPARE(a->value->message, std::optional<QString>("ok"));
        QCOMPARE(run(f.client->get("/b"))->value->data, parseStrict("[1,2]"));
        QVERIFY(run(f.client->del("/c"))->value->data.is_null());
        QCOMPARE(successes, 3);
        f.client->clearOnRequestSucceeded(nullptr); // not the owner: stays
        QVERIFY(f.client->hasOnRequestSucceeded());
    }

    void missingTokenSendsNothing() {
        ClientFixture f(clock_);
        f.token.reset();
        bool unauthorized = false;
        f.client->callbacks().onUnauthorized = [&]() -> QCoro::Task<void> {
            unauthorized = true;
            co_return;
        };
        auto get = run(f.client->get("/v1/vendor/me"));
        QCOMPARE(get->errorAs<AppError>()->code(), AppErrorCode::unauthenticated);
        QCOMPARE(get->errorAs<AppError>()->message(), QStringLiteral("کاربر احراز هویت نشده است."));
        auto upload = run(f.client->postMultipart("/v1/vendor/media", "x", "file", "a.png"));
        QCOMPARE(upload->errorAs<AppError>()->code(), AppErrorCode::unauthenticated);
        QVERIFY(f.cloud.requests().isEmpty());
        QVERIFY(!unauthorized);
    }

    void concurrent401sShareOneRefresh() {
        ClientFixture f(clock_);
        const auto handler = [&f](const CloudRequest &r) {
            return r.header("Authorization") == "Bearer tok-2"
                       ? HttpResponse::json(200, R"({"data":"ok"})")
                       : HttpResponse::json(401, R"({"message":"Unauthenticated."})");
        };
        f.cloud.answerWith("GET", "/one", handler);
        f.cloud.answerWith("GET", "/two", handler);
        int refreshes = 0;
        f.client->callbacks().onRefreshToken = [&]() -> QCoro::Task<bool> {
            ++refreshes;
            co_await qiro::common::systemClock().sleep(100ms); // both 401s arrive while this runs
            f.token = QStringLiteral("tok-2");
            co_return true;
        };
        auto one = start(f.client->get("/one"));
        auto two = start(f.client->get("/two"));
        QVERIFY(pumpUntil([&] { return one->done && two->done; }));
        QVERIFY(!one->error && !two->error);
        QCOMPARE(refreshes, 1);
        for (const char *path : {"/one", "/two"}) {
            const auto sent = f.cloud.requestsTo(path);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-1"));
            QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer tok-2"));
        }
        // A request that arrives while the token is expiring refreshes first.
        f.expiringSoon = true;
        f.cloud.clearRequests();
        QVERIFY(!run(f.client->get("/one"))->error);
        QCOMPARE(refreshes, 2);
        QCOMPARE(f.cloud.requestsTo("/one").size(), 1);
    }

    void second401EndsUnauthorized() {
        ClientFixture f(clock_);
        f.cloud.answerJson("GET", "/me", 401, "{}");
        int refreshes = 0, unauthorized = 0;
        f.client->callbacks().onRefreshToken = [&]() -> QCoro::Task<bool> {
            ++refreshes;
            f.token = QStringLiteral("tok-2");
            co_return true;
        };
        f.client->callbacks().onUnauthorized = [&]() -> QCoro::Task<void> {
            ++unauthorized;
            co_return;
        };
        auto me = run(f.client->get("/me"));
        QCOMPARE(me->errorAs<AppError>()->code(), AppErrorCode::unauthenticated);
        QCOMPARE(refreshes, 1);
        QCOMPARE(unauthorized, 1);
        QCOMPARE(f.cloud.requestsTo("/me").size(), 2); // never a third attempt

        // Unauthenticated calls neither refresh nor call back.
        f.cloud.answerJson("POST", "/login", 401, "{}");
        auto login = run(f.client->post("/login", Json::object(), false));
        QCOMPARE(login->errorAs<AppError>()->message(), QStringLiteral("نشست شما منقضی شده است."));
        QCOMPARE(refreshes, 1);
        QCOMPARE(unauthorized, 1);

        // A failing refresh counts as false.
        f.client->callbacks().onRefreshToken = []() -> QCoro::Task<bool> {
            throw std::runtime_error("refresh broke");
            co_return true;
        };
        f.cloud.clearRequests();
        QCOMPARE(run(f.client->get("/me"))->errorAs<AppError>()->code(), AppErrorCode::unauthenticated);
        QCOMPARE(unauthorized, 2);
        QCOMPARE(f.cloud.requestsTo("/me").size(), 1);
    }

    void upgradeAndForbiddenCallbacks() {
        ClientFixture f(clock_);
        f.cloud.answerJson("GET", "/old", 426, R"({"data":{"download_url":"u"}})");
        f.cloud.answerJson("GET", "/locked", 403, "{}");
        std::optional<Json> upgrade;
        int upgrades = 0, forbidden = 0;
        f.client->callbacks().onUpgradeRequired = [&](std::optional<Json> data) -> QCoro::Task<void> {
            ++upgrades;
            upgrade = data;
            co_return;
        };
        f.client->callbacks().onForbidden = [&] { ++forbidden; };
        auto old = run(f.client->get("/old", Json::object(), false));
        QCOMPARE(old->errorAs<AppError>()->code(), AppErrorCode::upgradeRequired);
        QCOMPARE(upgrades, 1);
        QCOMPARE((*upgrade)["download_url"].get<std::string>(), std::string("u"));
        QCOMPARE(run(f.client->get("/locked"))->errorAs<AppError>()->code(), AppErrorCode::permissionDenied);
        QCOMPARE(forbidden, 1);
        run(f.client->get("/locked", Json::object(), false));
        QCOMPARE(forbidden, 1); // only on authenticated calls
    }

    void htmlBodyGivesGenericError() {
        ClientFixture f(clock_);
        const QByteArray html = "<html><body>502 Bad Gateway</body></html>";
        f.cloud.answer("GET", "/proxy", qiro::testkit::CannedAnswer{502, {{"Content-Type", "text/html"}}, html});
        f.cloud.answer("GET", "/portal", qiro::testkit::CannedAnswer{200, {{"Content-Type", "text/html"}}, html});
        int successes = 0;
        f.client->setOnRequestSucceeded([&] { ++successes; }, this);
        auto proxy = run(f.client->get("/proxy"));
        QCOMPARE(proxy->errorAs<AppError>()->code(), AppErrorCode::serverError);
        QCOMPARE(proxy->errorAs<AppError>()->message(), QStringLiteral("خطای سرور رخ داد."));
        auto portal = run(f.client->get("/portal"));
        QVERIFY(portal->errorAs<AppError>());
        QCOMPARE(portal->errorAs<AppError>()->message(),
                 QStringLiteral("درخواست با خطا روبه‌رو شد."));
        QCOMPARE(successes, 0);
    }

    void silentServerTimesOutAndReports() {
        FakeClock fake;
        ClientFixture f(fake);
        f.cloud.delayNext("/slow", 60s);
        f.cloud.answerJson("GET", "/slow", 200, "{}");
        f.cloud.answerJson("POST", "/v1/error-logs", 201, "{}");
        auto slow = start(f.client->get("/slow"));
        QVERIFY(f.cloud.waitForRequest("/slow"));
        fake.advance(29s);
        QTest::qWait(20);
        QVERIFY(!slow->done);
        fake.advance(1s);
        QVERIFY(pumpUntil([&] { return slow->done; }));
        QCOMPARE(slow->errorAs<AppError>()->code(), AppErrorCode::networkError);
        QCOMPARE(slow->errorAs<AppError>()->message(),
                 QStringLiteral("ارتباط با سرور برقرار نشد (زمان پایان یافت). دوباره تلاش کنید."));
        QVERIFY(f.cloud.waitForRequest("/v1/error-logs"));
        const Json report = f.cloud.requestsTo("/v1/error-logs").value(0).json();
        QCOMPARE(report["level"].get<std::string>(), std::string("warning"));
        const std::string url = f.cloud.baseUrl().toString().toStdString() + "/slow";
        QCOMPARE(report["message"].get<std::string>(), "Request timeout: GET " + url);
        QCOMPARE(report["route"].get<std::string>(), std::string("/slow"));
        QCOMPARE(report["context"]["timeout"].get<std::string>(), std::string("30s"));
        QVERIFY(!report["context"].contains("vendor_id")); // no resolver registered here
        QCOMPARE(report["vendor_id"].get<std::string>(), std::string("V1"));
        QCOMPARE(report["source"].get<std::string>(), std::string("vendor_app"));
    }

    void refusedConnectionIsNetworkError() {
        FakeClock fake;
        quint16 closedPort = 0;
        {
            qiro::testkit::FakeCloud gone;
            closedPort = gone.port();
        }
        ApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(closedPort),
                         std::make_unique<AppHttpMiddlewareClient>(createHttpClient(fake)), {});
        auto ping = run(client.get("/v1/ping", Json::object(), false));
        QCOMPARE(ping->errorAs<AppError>()->code(), AppErrorCode::networkError);
        // The address is kept for the log, never put in the message a screen shows.
        QCOMPARE(ping->errorAs<AppError>()->message(),
                 QStringLiteral("خطا در برقراری ارتباط با سرور. اتصال اینترنت را بررسی کنید."));
        QCOMPARE(QString::fromStdString(ping->errorAs<AppError>()->data()["uri"].get<std::string>()),
                 QStringLiteral("http://127.0.0.1:%1/v1/ping").arg(closedPort));
        QCOMPARE(ping->errorAs<AppError>()->data()["method"].get<std::string>(), std::string("GET"));
    }

    void dateHeaderRecordsClockSkew() {
        FakeClock fake(QDateTime(QDate(2026, 12, 15), QTime(11, 55, 0), Qt::UTC));
        ClientFixture f(fake);
        QString date;
        f.cloud.answerWith("GET", "/t", [&date](const CloudRequest &) {
            return HttpResponse::json(200, "{}").withHeader("Date", date.toLatin1());
        });
        const auto send = [&](const QString &value) {
            date = value;
            QVERIFY(!run(f.client->get("/t"))->error);
        };
        send("Tue, 15 Dec 2026 11:55:03 GMT");
        QCOMPARE(f.serverClock.clockSkew(), std::chrono::milliseconds(0s));
        send("Tue, 15 Dec 2026 11:55:04 GMT");
        QCOMPARE(f.serverClock.clockSkew(), std::chrono::milliseconds(4s));
        send("Tue, 15 Dec 2026 11:54:56 GMT");
        QCOMPARE(f.serverClock.clockSkew(), std::chrono::milliseconds(-4s));
        send("Tue, 15 Dec 2026 11:55:02 GMT"); // small differences leave the offset
        QCOMPARE(f.serverClock.clockSkew(), std::chrono::milliseconds(-4s));
        send("15 Dec 2026");
        QCOMPARE(f.serverClock.clockSkew(), std::chrono::milliseconds(-4s));
        QCOMPARE(f.serverClock.serverCalibratedNow(), fake.now().addSecs(-4));
    }

    void streamedLinesAcrossChunks() {
        ClientFixture f(clock_);
        f.cloud.answerWith("POST", "/v1/vendor/ai/chat/stream", [](const CloudRequest &) {
            auto stream = std::make_shared<qiro::common::http::HttpStream>();
            const QList<QByteArray> chunks = {"data: he", "llo\r", "\ndata: \xd8", "\xb3\xd9\x84\xd8\xa7\xd9\x85\n\n",
                                              "tail"};
            int delay = 0;
            for (const QByteArray &chunk : chunks) {
                delay += 30;
                QTimer::singleShot(delay, stream.get(), [stream, chunk] { stream->write(chunk); });
            }
            QTimer::singleShot(delay + 30, stream.get(), [stream] { stream->finish(); });
            return HttpResponse::streamed(stream, "text/event-stream");
        });
        auto lines = run(collectLines(f.client->postStream("/v1/vendor/ai/chat/stream", Json{{"message", "hi"}})));
        QVERIFY(!lines->error);
        QCOMPARE(*lines->value, QStringList({"data: hello", "data: سلام", "", "tail"}));
        const auto sent = f.cloud.requestsTo("/v1/vendor/ai/chat/stream").value(0);
        QCOMPARE(sent.header("Accept"), QByteArray("text/event-stream"));
        QCOMPARE(sent.header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-1"));

        f.cloud.answerJson("POST", "/broken", 500, "{}");
        auto failed = run(collectLines(f.client->postStream("/broken", Json::object())));
        QCOMPARE(failed->errorAs<AppError>()->code(), AppErrorCode::serverError);
    }

    void multipartCarriesFieldsAndFile() {
        ClientFixture f(clock_);
        f.cloud.answerJson("POST", "/up", 200, R"({"data":{"ok":true}})");
        auto up = run(f.client->postMultipart("/up", "BYTES", "chunk", "chunk_0.part", {{"upload_id", "u1"}}));
        QVERIFY(!up->error);
        const auto sent = f.cloud.requestsTo("/up").value(0);
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QVERIFY(sent.body.contains("name=\"upload_id\"\r\n\r\nu1\r\n"));
        QVERIFY(sent.body.contains("name=\"chunk\"; filename=\"chunk_0.part\""));
        QVERIFY(sent.body.contains("BYTES"));
    }

    void errorLoggerReports() {
        ClientFixture f(clock_);
        f.cloud.answerJson("POST", "/v1/error-logs", 201, "{}");
        ErrorLogger::log(
            std::runtime_error("boom"), std::nullopt,
            {Json{{"vendor_id", "V7"}, {"platform", "web"}}, "warning", QStringLiteral("custom"), std::nullopt});
        QVERIFY(f.cloud.waitForRequest("/v1/error-logs"));
        auto sent = f.cloud.requestsTo("/v1/error-logs").value(0);
        const Json report = sent.json();
        QCOMPARE(sent.header("X-Vendor-Id"), QByteArray("V7"));
        QCOMPARE(report["vendor_id"].get<std::string>(), std::string("V7"));
        QCOMPARE(report["level"].get<std::string>(), std::string("warning"));
        QCOMPARE(report["message"].get<std::string>(), std::string("custom"));
        QCOMPARE(report["exception_class"].get<std::string>(), std::string("runtime_error"));
        QCOMPARE(report["context"]["platform"].get<std::string>(), std::string("web"));
        QCOMPARE(report["context"]["is_debug"].get<bool>(), false);
        QVERIFY(!report.contains("stack_trace"));
        QVERIFY(!report.contains("route"));

        // A vendor id given as a number goes out as its digits.
        f.cloud.clearRequests();
        ErrorLogger::log(std::runtime_error("n"), std::nullopt,
                         {Json{{"vendor_id", 8}}, "error", std::nullopt, std::nullopt});
        QVERIFY(f.cloud.waitForRequest("/v1/error-logs"));
        sent = f.cloud.requestsTo("/v1/error-logs").value(0);
        QCOMPARE(sent.header("X-Vendor-Id"), QByteArray("8"));
        QCOMPARE(sent.json()["vendor_id"].get<std::string>(), std::string("8"));

        // Before a client is registered: the fallback path, without identity headers.
        ErrorLogger::reset();
        ErrorLogger::setFallbackBaseUrl(f.cloud.baseUrl().toString() + "/");
        f.cloud.clearRequests();
        ErrorLogger::log(std::runtime_error("early"));
        QVERIFY(f.cloud.waitForRequest("/v1/error-logs"));
        sent = f.cloud.requestsTo("/v1/error-logs").value(0);
        QCOMPARE(sent.json()["message"].get<std::string>(), std::string("early"));
        QVERIFY(!sent.headers.contains("Authorization"));
        QVERIFY(!sent.headers.contains("X-App-Version"));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"

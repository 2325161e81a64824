#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "core/errors/app_error.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_online_notifier.h"
#include "core/networking/network_service.h"
#include "core/networking/resumable_uploader.h"
#include "core/storage/shared_preferences.h"
#include "shared/utils/app_media.h"
#include "shared/utils/url_utils.h"
#include "tests/errors/qtest_printers.h"
#include "tests/errors/task_runner.h"
#include "tests/networking/client_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace qiro::app;
using namespace qiro::app::testing;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::SystemClock;
using qiro::common::json::Json;
using qiro::common::json::parseStrict;

namespace {

template <class T>
std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
    auto outcome = start(std::move(task));
    pumpUntil([&] { return outcome->done; });
    return outcome;
}

ApiResponse<> response(int n) { return ApiResponse<>::fromBody(Json{{"data", n}}); }

// An answer the cloud keeps back until the test releases it.
QCoro::Task<qiro::common::http::HttpResponse> heldAnswer(std::shared_ptr<qiro::common::Notifier> release,
                                                         std::shared_ptr<bool> arrived) {
    *arrived = true;
    co_await release->wait();
    co_return qiro::common::http::HttpResponse::json(200, R"({"data":{"completed":true}})");
}

} // namespace

class TestCacheAndServices : public QObject {
    Q_OBJECT

private:
    SystemClock clock_;

private slots:
    void cacheKeys_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare") << "/v1/vendor/foods"
                              << "{}"
                              << ""
                              << ""
                              << "GET|/v1/vendor/foods";
        QTest::newRow("full") << "/v1/vendor/foods"
                              << R"({"per_page":20,"page":2})"
                              << "V"
                              << "B"
                              << "GET|/v1/vendor/foods|page=2&per_page=20|v:V|b:B";
        QTest::newRow("sorted by whole text") << "/x"
                                              << R"({"ab":1,"a":"z","a_":true,"n":null})"
                                              << ""
                                              << ""
                                              << "GET|/x|a=z&a_=true&ab=1&n=null";
        QTest::newRow("path query kept") << "/x?page=1"
                                         << "{}"
                                         << "V"
                                         << ""
                                         << "GET|/x?page=1|v:V";
    }
    void cacheKeys() {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, vendor);
        QFETCH(QString, branch);
        QFETCH(QString, expected);
        ClientFixture f(clock_);
        ApiCacheService cache;
        auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        CachedApiClient cached(
            *f.client, cache, [&] { return opt(vendor); }, [&] { return opt(branch); });
        QCOMPARE(cached.buildCacheKey(path, parseStrict(query.toStdString())), expected);
    }

    void groupMatching_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("matches");
        QTest::newRow("prefix") << "GET|/v1/vendor/foods/12|v:V"
                                << "/v1/vendor/foods" << true;
        QTest::newRow("api variant") << "GET|/api/v1/vendor/qr-codes"
                                     << "/v1/vendor/qr-codes" << true;
        QTest::newRow("api group") << "GET|/v1/vendor/qr-codes?page=1"
                                   << "/api/v1/vendor/qr-codes" << true;
        QTest::newRow("plain text prefix") << "GET|/v1/vendor/menus"
                                           << "/v1/vendor/menu" << true;
        QTest::newRow("other") << "GET|/v1/vendor/orders"
                               << "/v1/vendor/foods" << false;
    }
    void groupMatching() {
        QFETCH(QString, key);
        QFETCH(QString, group);
        QFETCH(bool, matches);
        QCOMPARE(ApiCacheService::keyMatchesGroup(key, group), matches);
    }

    void sharesInflightAndRevalidates() {
        ClientFixture f(clock_);
        ApiCacheService cache;
        CachedApiClient cached(*f.client, cache, {}, {});
        int served = 0;
        f.cloud.answerWith("GET", "/v1/vendor/foods", [&served](const auto &) {
            return qiro::common::http::HttpResponse::json(200,
                                                          QByteArray::fromStdString(Json{{"data", ++served}}.dump()));
        });
        f.cloud.delayNext("/v1/vendor/foods", 100ms);
        auto a = start(cached.get("/v1/vendor/foods"));
        auto b = start(cached.get("/v1/vendor/foods"));
        QVERIFY(pumpUntil([&] { return a->done && b->done; }));
        QCOMPARE(f.cloud.requestsTo("/v1/vendor/foods").size(), 1);
        QCOMPARE(a->value->data, b->value->data);
        QCOMPARE(cache.size(), 0); // no policy: nothing stored

        const CachePolicy policy{900s};
        QCOMPARE(run(cached.get("/v1/vendor/foods", {Json::object(), policy, {}, {}}))->value->data, Json(2));
        std::optional<Json> refreshed;
        auto c = run(cached.get("/v1/vendor/foods",
                                {Json::object(), policy, [&](const ApiResponse<> &r) { refreshed = r.data; }, {}}));
        QCOMPARE(c->value->data, Json(2)); // the cached answer at once
        QVERIFY(pumpUntil([&] { return refreshed.has_value(); }));
        QCOMPARE(*refreshed, Json(3));
        QCOMPARE(cache.get("GET|/v1/vendor/foods")->data, Json(3));

        // A clear during the revalidation: neither stored nor handed on.
        refreshed.reset();
        f.cloud.delayNext("/v1/vendor/foods", 100ms);
        run(cached.get("/v1/vendor/foods",
                       {Json::object(), policy, [&](const ApiResponse<> &r) { refreshed = r.data; }, {}}));
        cache.clearAll();
        QVERIFY(pumpUntil([&] { return f.cloud.requestsTo("/v1/vendor/foods").size() == 4; }));
        QTest::qWait(200);
        QVERIFY(!refreshed);
        QCOMPARE(cache.size(), 0);
        QCOMPARE(cache.generation(), quint64(1));
    }

    void writeDuringInflightGetStoresNothing() {
        ClientFixture f(clock_);
        ApiCacheService cache;
        CachedApiClient cached(*f.client, cache, {}, {});
        f.cloud.answerJson("GET", "/v1/vendor/foods/12", 200, R"({"data":"before"})");
        f.cloud.answerJson("PUT", "/v1/vendor/foods/12", 200, R"({"data":"saved"})");
        f.cloud.delayNext("/v1/vendor/foods/12", 150ms, 1, "GET");
        auto get = start(cached.get("/v1/vendor/foods/12", {Json::object(), CachePolicy{900s}, {}, {}}));
        QVERIFY(f.cloud.waitForRequest("/v1/vendor/foods/12"));
        QVERIFY(!run(cached.put("/v1/vendor/foods/12", Json{{"name", "x"}}))->error);
        QVERIFY(!cache.hasInflight("GET|/v1/vendor/foods/12")); // a later GET starts afresh
        QVERIFY(pumpUntil([&] { return get->done; }));
        QCOMPARE(get->value->data, Json("before"));
        QCOMPARE(cache.size(), 0);
    }

    void writesDropRelatedGroups() {
        ClientFixture f(clock_);
        ApiCacheService cache;
        CachedApiClient cached(*f.client, cache, {}, {});
        for (const char *key : {"GET|/v1/vendor/foods", "GET|/v1/vendor/foods/12", "GET|/v1/vendor/foods/12/media",
                                "GET|/api/v1/vendor/foods/12", "GET|/v1/vendor/foods/123", "GET|/v1/vendor/menus"})
            cache.set(key, response(1), 900s);
        f.cloud.answerJson("PUT", "/v1/vendor/foods/12", 200, "{}");
        f.cloud.answerJson("POST", "/v1/vendor/foods/12/dietary-tags", 200, "{}");
        QVERIFY(!run(cached.put("/v1/vendor/foods/12", Json::object()))->error);
        QCOMPARE(cache.keys(), QStringList({"GET|/v1/vendor/foods", "GET|/v1/vendor/menus"}));
        cache.set("GET|/v1/vendor/foods/12", response(2), 900s);
        QVERIFY(!run(cached.post("/v1/vendor/foods/12/dietary-tags"))->error);
        QCOMPARE(cache.keys(), QStringList({"GET|/v1/vendor/foods", "GET|/v1/vendor/menus"}));
        // A failed write drops nothing.
        f.cloud.answerJson("DELETE", "/v1/vendor/menus", 500, "{}");
        QVERIFY(run(cached.del("/v1/vendor/menus"))->error);
        QCOMPARE(cache.size(), 2);
    }

    void invalidationHubSteps() {
        ApiCacheService cache;
        CacheInvalidationRegistry registry(cache);
        QStringList trace;
        registry.setTrace([&](const QString &step) { trace << step; });
        QStringList members;
        registry.registerProvider("branchPrintersLookupProvider",
                                  {[&] { members << "all"; }, [&](const QString &id) { members << id; }});
        AppCacheInvalidationRef hub(registry);

        hub.invalidatePrinters(QString());
        const QStringList withEmpty = trace;
        trace.clear();
        hub.invalidatePrinters();
        QCOMPARE(trace, withEmpty);
        QVERIFY(trace.contains("printers:endpoints"));
        QVERIFY(trace.contains("all:branchPrintersLookupProvider"));
        QCOMPARE(members, QStringList({"all", "all"}));

        trace.clear();
        hub.invalidateVenues({QStringLiteral("B1"), std::nullopt});
        QVERIFY(trace.contains("member:branchInventoryProvider:B1"));
        QVERIFY(!trace.contains("all:branchInventoryProvider"));
        QVERIFY(trace.contains("all:venueAppearanceProvider"));
        trace.clear();
        hub.invalidateVenues();
        QVERIFY(!trace.filter("branchInventoryProvider").size());
        QVERIFY(!trace.filter("branchPrintersLookupProvider").size());

        trace.clear();
        AppCacheInvalidationWidgetRef(registry).invalidateTables();
        QVERIFY(!trace.filter("orders").size());
        trace.clear();
        hub.invalidateTables();
        QVERIFY(trace.contains("group:/v1/vendor/orders"));
        QVERIFY(trace.contains("all:ordersListProvider"));

        trace.clear();
        cache.set("GET|/api/v1/vendor/qr-codes", response(1), 900s);
        cache.set("GET|/v1/vendor/settings", response(1), 900s);
        hub.invalidateAllVendorCaches();
        QCOMPARE(trace.first(), QStringLiteral("group:/v1/vendor/foods"));
        QCOMPARE(trace.last(), QStringLiteral("all:vendorContextControllerProvider"));
        QVERIFY(trace.filter(QRegularExpression("^member:")).isEmpty());
        QCOMPARE(cache.keys(), QStringList({"GET|/v1/vendor/settings"}));
    }

    void fullUrls_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << "media/a.png"
                                  << "https://api.example/media/a.png";
        QTest::newRow("rooted") << "/media/a.png"
                                << "https://api.example/media/a.png";
        QTest::newRow("avif") << "/m/a.AVIF"
                              << "https://api.example/m/a.webp";
        QTest::newRow("dev host") << "http://localhost:8000/storage/a.png?x=1#f"
                                  << "https://api.example/storage/a.png";
        QTest::newRow("loopback") << "http://127.0.0.1/a.png"
                                  << "https://api.example/a.png";
        QTest::newRow(".test in path") << "https://cdn.other/x.test/a.png"
                                       << "https://api.example/x.test/a.png";
        QTest::newRow("absolute") << "https://cdn.other/a.png"
                                  << "https://cdn.other/a.png";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullUrls() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        UrlUtils::setApiBaseUrl("https://api.example/");
        QCOMPARE(UrlUtils::getFullUrl(input), expected);
        QVERIFY(!UrlUtils::getFullUrl(std::optional<QString>()));
        UrlUtils::setApiBaseUrl(QString());
    }

    void mediaRecords() {
        UrlUtils::setApiBaseUrl("https://api.example");
        const auto media = AppMedia::fromJson(parseStrict(R"({"id":"m1","file_url":"/a.png","file_size_bytes":"2048",
            "width":2048.9,"height":{},"variants":[{"id":"v1","variant":"small","file_url":"s.png"},
            {"id":"v2","variant":"thumbnail","file_url":"t.png","file_size_bytes":{}}]})"));
        QCOMPARE(media.fileUrl, QStringLiteral("https://api.example/a.png"));
        QCOMPARE(media.fileSizeBytes, qint64(2048));
        QCOMPARE(media.width, std::optional<qint64>(2048));
        QVERIFY(!media.height);
        QCOMPARE(media.variants[1].fileSizeBytes, qint64(0));
        QCOMPARE(media.thumbnailUrl(), QStringLiteral("https://api.example/t.png"));
        const Json json = media.toJson();
        QStringList keys;
        for (const auto &[k, v] : json.items())
            keys << QString::fromStdString(k);
        QCOMPARE(keys,
                 QStringList({"id", "vendor_id", "model_type", "model_id", "parent_id", "type", "variant", "file_name",
                              "file_url", "mime_type", "file_size_bytes", "width", "height", "variants"}));
        QCOMPARE(AppMedia::fromJson(json), media);
        QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError, AppMedia::fromJson(parseStrict(R"({"file_url":"x"})")));
        QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError, AppMedia::fromJson(parseStrict(R"({"id":1})")));
        UrlUtils::setApiBaseUrl(QString());
    }

    // ---- reachability ----

    void reachabilityStates() {
        FakeClock fake;
        ClientFixture f(fake);
        NetworkService service(*f.client, fake);
        QSignalSpy changes(&service, &NetworkService::connectivityChanged);
        f.cloud.answerJson("GET", "/v1/ping", 200, "{}");

        // One failure, then a good retry: still available.
        f.cloud.failNext("/v1/ping", 500);
        auto check = start(service.checkReachability());
        QVERIFY(pumpUntil([&] { return fake.pendingSleepers() > 0; }));
        fake.advance(1500ms);
        QVERIFY(pumpUntil([&] { return check->done; }));
        QVERIFY(*check->value);
        QVERIFY(service.cloudAvailable());
        QCOMPARE(service.consecutiveFailures(), 0);
        QCOMPARE(changes.size(), 0);

        // Two failures: unavailable, once, and pinging every 10 s.
        f.cloud.failNext("/v1/ping", 500, 2);
        check = start(service.checkReachability());
        QVERIFY(pumpUntil([&] { return fake.pendingSleepers() > 0; }));
        fake.advance(1500ms);
        QVERIFY(pumpUntil([&] { return check->done; }));
        QVERIFY(!service.cloudAvailable());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(service.timerPeriod(), std::optional<std::chrono::milliseconds>(10s));

        // Any successful call brings it back.
        f.client->setOnRequestSucceeded([&] { service.markOnline(); }, &service);
        QVERIFY(!run(f.client->get("/v1/ping", Json::object(), false))->error);
        QVERIFY(service.cloudAvailable());
        QCOMPARE(changes.size(), 2);
        QCOMPARE(service.timerPeriod(), std::optional<std::chrono::milliseconds>(30s));

        service.dispose();
        f.cloud.clearRequests();
        QVERIFY(!*run(service.checkReachability())->value);
        service.markOnline();
        QCOMPARE(changes.size(), 2);
        QVERIFY(f.cloud.requests().isEmpty());
    }

    // ---- resumable uploads ----

    void uploadsInChunks() {
        FakeClock fake;
        ClientFixture f(fake);
        f.cloud.answerJson("GET", "/v1/vendor/media/upload-status/{id}", 200,
                           R"({"data":{"completed":false,"received_chunks":[0,1]}})");
        f.cloud.answerJson("POST", "/v1/vendor/media/upload-chunk", 200, R"({"data":{"completed":true}})");
        ResumableUploader uploader(*f.client);
        QList<int> progress;
        auto upload = run(uploader.uploadBytes(QByteArray(4 * ResumableUploader::kChunkSize - 10, 'x'),
                                               [&](double, int done, int) { progress << done; }));
        QVERIFY(!upload->error);
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(**upload->value)
                    .hasMatch());
        QCOMPARE(progress, QList<int>({1, 2, 3, 4}));
        const auto chunks = f.cloud.requestsTo("/v1/vendor/media/upload-chunk");
        QCOMPARE(chunks.size(), 2);
        QVERIFY(chunks[0].body.contains("name=\"chunk_index\"\r\n\r\n2\r\n"));
        QVERIFY(chunks[1].body.contains("filename=\"chunk_3.part\""));
        QVERIFY(chunks[1].body.contains("name=\"total_chunks\"\r\n\r\n4\r\n"));
    }

    void uploadRetriesAndFailures() {
        FakeClock fake;
        ClientFixture f(fake);
        f.cloud.answerJson("GET", "/v1/vendor/media/upload-status/{id}", 200, R"({"data":{"completed":false}})");
        f.cloud.answerJson("POST", "/v1/vendor/media/upload-chunk", 200, R"({"data":{"completed":true}})");
        ResumableUploader uploader(*f.client);

        // 503 three times: pauses of 2, 4 and 6 s, then success.
        f.cloud.failNext("/v1/vendor/media/upload-chunk", 503, 3);
        auto upload = start(uploader.uploadBytes(QByteArray(10, 'x')));
        while (!upload->done) {
            QVERIFY(pumpUntil([&] { return upload->done || fake.pendingSleepers() > 0; }));
            if (!upload->done) fake.advanceToNext();
        }
        QVERIFY(!upload->error);
        QCOMPARE(fake.elapsed(), 12000ms);

        // 422 ends the upload at once.
        f.cloud.failNext("/v1/vendor/media/upload-chunk", 422);
        QCOMPARE(run(uploader.uploadBytes(QByteArray(10, 'x')))->errorAs<AppError>()->code(), AppErrorCode::validation);

        // Too large: nothing is sent.
        f.cloud.clearRequests();
        auto big = run(uploader.uploadBytes(QByteArray(ResumableUploader::kMaxBytes + 1, 'x')));
        QCOMPARE(big->errorAs<AppError>()->message(),
                 QStringLiteral("حجم فایل بیش از حد مجاز است (حداکثر 8 مگابایت)."));
        QVERIFY(f.cloud.requests().isEmpty());
        QVERIFY(!run(uploader.uploadBytes({}))->value->has_value());

        // Never confirmed.
        f.cloud.answerJson("POST", "/v1/vendor/media/upload-chunk", 200, R"({"data":{"ok":true}})");
        auto unconfirmed = run(uploader.uploadBytes(QByteArray(ResumableUploader::kChunkSize * 2, 'x')));
        QCOMPARE(unconfirmed->errorAs<AppError>()->message(), QStringLiteral("آپلود به صورت کامل در سرور تایید نشد."));
    }
    // The app's services go while a chunk is on its way: the upload ends with
    // the abandoned wait at once, with no retry pause on the departed client.
    void uploadEndsWhenTheClientGoes() {
        FakeClock fake;
        ClientFixture f(fake);
        f.cloud.answerJson("GET", "/v1/vendor/media/upload-status/{id}", 200, R"({"data":{"completed":false}})");
        auto release = std::make_shared<qiro::common::Notifier>();
        auto arrived = std::make_shared<bool>(false);
        f.cloud.answerAsync(
            "POST", "/v1/vendor/media/upload-chunk",
            [release, arrived](qiro::common::http::HttpRequest) { return heldAnswer(release, arrived); });
        ResumableUploader uploader(*f.client);
        auto upload = start(uploader.uploadBytes(QByteArray(10, 'x')));
        QVERIFY(pumpUntil([&] { return *arrived; }));
        ErrorLogger::reset();
        f.client.reset();
        QVERIFY(pumpUntil([&] { return upload->done; }));
        QVERIFY(upload->errorAs<qiro::common::WaitAbandoned>());
        QCOMPARE(fake.pendingSleepers(), 0);
        release->notify();
    }

    // ---- the providers' wiring ----

    void providersWireCallbacks() {
        FakeClock fake;
        qiro::testkit::FakeCloud cloud;
        cloud.answerJson("GET", "/locked", 403, "{}");
        cloud.answerJson("GET", "/ok", 200, "{}");
        SharedPreferences prefs(std::make_unique<MemoryPreferencesBackend>(
            std::map<QString, PreferenceValue>{{"qiro.vendor.auth.device_id", QString("legacy-id")}}));
        bool loading = true, expiring = false;
        int sessionReloads = 0, refreshes = 0;
        AuthHooks hooks;
        hooks.accessToken = [] { return std::optional<QString>("tok"); };
        hooks.vendorId = [] { return std::optional<QString>("V1"); };
        hooks.branchId = [] { return std::optional<QString>("B1"); };
        hooks.hasSession = [] { return true; };
        hooks.isAccessTokenExpiringSoon = [&] { return expiring; };
        hooks.isAuthLoading = [&] { return loading; };
        hooks.refreshSessionSilently = [&]() -> QCoro::Task<bool> {
            ++sessionReloads;
            co_return true;
        };
        hooks.handleRefreshToken = [&]() -> QCoro::Task<bool> {
            ++refreshes;
            co_return true;
        };
        {
            FoundationProviders providers(AppEnv::forBaseUrl(cloud.baseUrl().toString()), &prefs, fake, hooks,
                                          createHttpClient(fake));
            QCOMPARE(ErrorLogger::apiClient(), &providers.apiClient());
            QCOMPARE(providers.cachedApiClient().buildCacheKey("/x", Json::object()),
                     QStringLiteral("GET|/x|v:V1|b:B1"));

            // A 403 while the session is being set up reloads nothing; later one reload per answer.
            run(providers.apiClient().get("/locked"));
            QTest::qWait(20);
            QCOMPARE(sessionReloads, 0);
            loading = false;
            run(providers.apiClient().get("/locked"));
            QVERIFY(pumpUntil([&] { return sessionReloads == 1; }));
            QCOMPARE(cloud.requestsTo("/locked").value(0).header("X-Device-Id"), QByteArray("legacy-id"));

            // A 2xx answer with a token about to expire renews it in the background.
            expiring = true;
            QVERIFY(!run(providers.apiClient().get("/ok", Json::object(), false))->error);
            QVERIFY(pumpUntil([&] { return refreshes == 1; }));
            QVERIFY(!providers.isOffline().value());
        }
        // Torn down before its 0 ms start timer ran on the fake clock: no ping was sent.
        QTest::qWait(20);
        QVERIFY(cloud.requestsTo("/v1/ping").isEmpty());
        QVERIFY(!ErrorLogger::apiClient());
    }
};

QTEST_GUILESS_MAIN(TestCacheAndServices)
#include "test_cache_and_services.moc"

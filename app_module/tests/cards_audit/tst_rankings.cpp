/*
 * Checks how vendor ranking JSON becomes items and reports, and how the repository fetches one
 * metric over HTTP. The reading tests work on literal JSON alone. The repository test runs the API
 * client and its middleware against a fake cloud with a canned answer, and waits on the event loop
 * for each result.
 */
#include <QApplication>
#include <QtTest>

#include "../components/test_async.h"
#include "common/async/clock.h"
#include "core/networking/api_client.h"
#include "core/networking/app_http_middleware_client.h"
#include "core/platform/networking/http_client.h"
#include "shared/components/entity_metric_views.h"
#include "testkit/cloud/fake_cloud.h"

using namespace qiro::app;
using qiro::common::json::Json;
using qiro::common::json::parseStrict;

class TestRankings : public QObject {
    Q_OBJECT
private slots:
    // An absent field or a null count reads as 0, and a fractional count is cut, 12.9 becoming 12,
    // but a value of the wrong type throws. In the throwing rows the views and score columns are
    // fillers that are not compared.
    void itemReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<int>("views");
        QTest::addColumn<double>("score");
        QTest::newRow("full") << R"({"id":"f1","name":"x","utility_score":71.5,"views_count":12.9,"total_revenue":5})"
                              << false << 12 << 71.5;
        QTest::newRow("absent keys") << R"({"id":"f1"})" << false << 0 << 0.0;
        QTest::newRow("null counts") << R"({"id":"f1","views_count":null})" << false << 0 << 0.0;
        QTest::newRow("text score") << R"({"id":"f1","utility_score":"71"})" << true << 0 << 0.0;
        QTest::newRow("numeric id") << R"({"id":7})" << true << 0 << 0.0;
    }
    void itemReading() {
        QFETCH(QString, json);
        QFETCH(bool, throws);
        QFETCH(int, views);
        QFETCH(double, score);
        // Parsed outside the exception check, so only fromJson can satisfy it.
        const Json j = parseStrict(json.toStdString());
        if (throws) {
            QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError, VendorRankingItem::fromJson(j));
            return;
        }
        const auto it = VendorRankingItem::fromJson(j);
        QCOMPARE(it.viewsCount, views);
        QCOMPARE(it.utilityScore, score);
    }

    void reportSkipsNonObjects() {
        const auto r =
            VendorRankingReport::fromJson(parseStrict(R"({"resource":"foods","items":[1,{"id":"a"},"x",{"id":"b"}]})"));
        QCOMPARE(r.items.size(), 2);
        QVERIFY(r.find(QStringLiteral("b")));
        QVERIFY(!r.find(QStringLiteral("c")));
        QVERIFY(VendorRankingReport::fromJson(parseStrict("{}")).items.isEmpty());
        // Both parts of the key count: id 1 under foods is not id 1 under menus. The extra
        // parentheses shield the commas in the braces from the macro.
        QVERIFY((EntityMetricKey{"foods", "1"} == EntityMetricKey{"foods", "1"}));
        QVERIFY(!(EntityMetricKey{"foods", "1"} == EntityMetricKey{"menus", "1"}));
    }

    // The repository asks the cloud for the resource's report and picks the id.
    void repositoryAgainstCloud() {
        qiro::testkit::FakeCloud cloud;
        cloud.answerJson(QStringLiteral("GET"), QStringLiteral("/v1/vendor/analytics/rankings"), 200,
                         R"({"data":{"items":[{"id":"f1","utility_score":80,"orders_count":3},{"id":"f2"}]}})");
        qiro::common::SystemClock clock;
        ApiClient::Sources sources;
        sources.accessToken = [] { return std::optional<QString>(QStringLiteral("tok")); };
        ApiClient api(cloud.baseUrl().toString() + QStringLiteral("/"),
                      std::make_unique<AppHttpMiddlewareClient>(createHttpClient(clock)), sources);
        RankingsRepository repo(api);
        auto found = startTask(repo.metric(QStringLiteral("foods"), QStringLiteral("f1")));
        // The request completes asynchronously, so this keeps the event loop running until the
        // task is done. The value may be read only after that.
        QTRY_VERIFY(found->done);
        QVERIFY(found->value->has_value());
        QCOMPARE((*found->value)->ordersCount, 3);
        QCOMPARE(cloud.requests().last().queryValue(u"resource"), QStringLiteral("foods"));
        auto missing = startTask(repo.metric(QStringLiteral("foods"), QStringLiteral("nope")));
        QTRY_VERIFY(missing->done);
        // An id that the report lacks ends as a finished task holding an empty optional, not as an
        // error.
        QVERIFY(!missing->value->has_value());
    }
};

QTEST_MAIN(TestRankings)
#include "tst_rankings.moc"

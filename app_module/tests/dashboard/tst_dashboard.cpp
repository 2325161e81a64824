// The dashboard: today's summary merged with the orders held here, its read
// rules and grades on their own, and the real page through the composition
// root against the stand-in cloud (online, after an order placed elsewhere,
// and with the cloud cut).

#include "../tables/tables_harness.h"

#include "core/config/app_env.h"
#include "core/networking/api_client.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/realtime/realtime_service.h"
#include "features/catalog/presentation/catalog_setup_pages.h"
#include "features/dashboard/data/dashboard_models.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/dashboard/data/dashboard_summaries.h"
#include "features/dashboard/data/vital_grading.h"
#include "features/dashboard/module/dashboard_module.h"
#include "features/dashboard/presentation/dashboard_cards.h"
#include "features/dashboard/presentation/dashboard_page.h"
#include "features/orders/data/order_event_burst.h"
#include "features/orders/data/orders_api.h"
#include "features/orders/data/orders_models.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/module/orders_module.h"
#include "features/orders/module/pending_orders_counter.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "features/tutorial/module/tutorial_module.h"
#include "features/tutorial/presentation/tutorial_overlay.h"
#include "features/tutorial/state/tutorial_controller.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>
#include <QUuid>
#include <QVBoxLayout>

using namespace qiro::app;
using namespace qiro::app::dashboard;
using qiro::app::orders::Order;
using Json = qiro::common::json::Json;
namespace standin = qiro::testkit::standin;

namespace {

// The tables' harness, its screenshots named after the dashboard: 900 high,
// each width given 300 ms for the page's queued rebuild, back to 860 after.
struct Harness : tables_test::Harness {
    explicit Harness(bool hub = false, int width = 1280, bool tutorials = false)
        : tables_test::Harness(
              hub, width, tutorials,
              {.prefix = QStringLiteral("dashboard"), .height = 900, .heightAfter = 860, .settleMs = 300}) {}
};

constexpr int kWait = 20000;

Order dashOrder(const QString &status, double total, const QString &source = QStringLiteral("pos_app")) {
    return Order::fromJson(Json::object({{"id", QUuid::createUuid().toString().toStdString()},
                                         {"status", status.toStdString()},
                                         {"order_source", source.toStdString()},
                                         {"branch_id", "brn-0001"},
                                         {"total", total}}));
}

DashboardSummary cloudSummary(qint64 total, double gross, double cost) {
    Json j = Json::object();
    j["date"] = "2026-12-17";
    j["orders"] = Json::object({{"total_orders_today", total}, {"pending_orders_count", 1}});
    j["finance"] = Json::object({{"gross_sales_today", gross},
                                 {"inventory_cost_today", cost},
                                 {"estimated_gross_profit_today", gross - cost},
                                 {"net_income_today", gross - cost},
                                 {"profit_margin_percentage", gross > 0 ? (gross - cost) / gross * 100 : 0.0}});
    j["inventory"] = Json::object({{"total_items_count", 12}, {"in_stock_items_count", 10}, {"health_ratio", 83.3}});
    return DashboardSummary::fromJson(j);
}

using apptest::findShown;

// A drag across the carousel with the left button held, in steps.
void dragAcross(QWidget *w, QPoint from, int dx) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i) {
        const QPointF at(from.x() + dx * i / 4.0, from.y());
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

struct DashboardRun {
    Harness h;
    explicit DashboardRun(bool tutorials = false, bool hub = false) : h(hub, 1280, tutorials) { h.signIn(); }
    DashboardPage *open() {
        h.view->router().go(QStringLiteral("/dashboard"));
        DashboardPage *page = nullptr;
        [&] {
            QVERIFY(QTest::qWaitFor([&] { return (page = h.find<DashboardPage>(QStringLiteral("dashboardPage"))); },
                                    kWait));
        }();
        return page;
    }
    TodayFinanceCard *finance() { return h.find<TodayFinanceCard>(QStringLiteral("todayFinanceCard")); }
    QString grossShown() {
        TodayFinanceCard *card = finance();
        return card && card->isVisible() ? card->figureTexts().value(0) : QString();
    }
    DashboardSummaries &summaries() { return h.root().dashboardModule().summaries(); }
    std::optional<QString> branch() { return h.root().vendorContext().state().selectedBranchId; }
    // The window a rush of order events waits for its reading runs out (a
    // reading an event asked within it runs now).
    void quietSpell() { h.clock.advance(qiro::app::orders::OrderEventBurst::kWindow); }
    // Waits until `n` new-order events have come, then lets their window run out.
    bool heardThenQuiet(const QSignalSpy &events, int n = 1) {
        const auto newOrders = [&events] {
            int count = 0;
            for (const QList<QVariant> &args : events)
                if (args.value(0).value<NotificationPayload>().type == NotificationType::newOrder) ++count;
            return count;
        };
        if (!QTest::qWaitFor([&] { return newOrders() >= n; }, kWait)) return false;
        QCoreApplication::processEvents();
        quietSpell();
        return true;
    }
    // An order of the centre branch placed at the cloud by another device.
    bool placeElsewhere(QObject *owner, const char *status = "confirmed") {
        auto *other = new QNetworkAccessManager(owner);
        Json order = Json::object();
        order["branch_id"] = standin::kBranchCenterId.toStdString();
        order["status"] = status;
        order["items"] = Json::array({Json::object({{"food_name", "چای"}, {"quantity", 1}, {"unit_price", 30000.0}})});
        order["total"] = 30000.0;
        QNetworkRequest post(QUrl(h.cloud->baseUrl().toString() + QStringLiteral("/v1/vendor/orders")));
        post.setRawHeader("Authorization",
                          "Bearer " + h.root().authController().session()->accessToken.value_or(QString()).toUtf8());
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = other->post(post, QByteArray::fromStdString(order.dump()));
        return QTest::qWaitFor([reply] { return reply->isFinished(); }, kWait) &&
               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 300;
    }
    qsizetype cloudReads(const QString &path, const QString &status = {}) const {
        qsizetype n = 0;
        for (const auto &req : h.cloud->fake().requestsTo(path, QStringLiteral("GET")))
            if (status.isEmpty() || req.queryValue(u"status") == status) ++n;
        return n;
    }
};

// The largest difference of one channel between two pictures of one size.
int largestChannelStep(const QImage &one, const QImage &other) {
    const QImage a = one.convertToFormat(QImage::Format_ARGB32);
    const QImage b = other.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size()) return 255;
    int step = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
            step = std::max({step, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                             std::abs(qBlue(u) - qBlue(v)), std::abs(qAlpha(u) - qAlpha(v))});
        }
    return step;
}

} // namespace

class DashboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    // The summary shown from the cloud's and today's list of this device.
    void mergeWithTodaysOrders_data() {
        QTest::addColumn<int>("cloud_total"); // -1: the cloud could not be read
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("gross");
        QTest::addColumn<QVariant>("profit"); // invalid: unknown
        QTest::addColumn<QVariant>("margin");
        const QStringList six = {"pending", "confirmed", "preparing", "ready", "delivered", "cancelled"};
        const QStringList five = {"pending", "confirmed", "preparing", "ready", "delivered"};
        // Four selling orders of 50,000 against the cloud's 100,000 with 20,000 of materials.
        QTest::newRow("6 orders against a summary of 5: the list's figures")
            << 5 << six << qint64(6) << 200000.0 << QVariant(180000.0) << QVariant(90.0);
        QTest::newRow("5 against 5: the list's figures")
            << 5 << five << qint64(5) << 200000.0 << QVariant(180000.0) << QVariant(90.0);
        QTest::newRow("5 against 6: the cloud's summary stands")
            << 6 << five << qint64(6) << 100000.0 << QVariant(80000.0) << QVariant(80.0);
        // The gross shown falls back to the cloud's, and profit follows it.
        QTest::newRow("only pending orders: profit from the cloud's gross")
            << 2 << QStringList{"pending", "pending"} << qint64(2) << 100000.0 << QVariant(80000.0) << QVariant(80.0);
        QTest::newRow("no cloud: cost, profit and margin unknown")
            << -1 << QStringList{"pending", "delivered"} << qint64(2) << 50000.0 << QVariant() << QVariant();
        QTest::newRow("online order waiting for its payment is not counted")
            << 1 << QStringList{"waiting_payment:web", "delivered"} << qint64(1) << 50000.0 << QVariant(30000.0)
            << QVariant(60.0);
    }
    void mergeWithTodaysOrders() {
        QFETCH(int, cloud_total);
        QFETCH(QStringList, statuses);
        QFETCH(qint64, total);
        QFETCH(double, gross);
        QFETCH(QVariant, profit);
        QFETCH(QVariant, margin);
        std::vector<Order> list;
        for (const QString &st : statuses) {
            const QStringList parts = st.split(u':');
            list.push_back(dashOrder(parts[0], 50000, parts.value(1, QStringLiteral("pos_app"))));
        }
        std::optional<DashboardSummary> cloud;
        if (cloud_total >= 0) cloud = cloudSummary(cloud_total, 100000, 20000);
        const DashboardSummary s =
            composeDashboardSummary(cloud, list, QStringLiteral("2026-12-17"), QStringLiteral("brn-0001"));
        QCOMPARE(s.orders.totalOrdersToday, total);
        QCOMPARE(s.finance.grossSalesToday, gross);
        QCOMPARE(s.finance.estimatedGrossProfitToday.has_value(), profit.isValid());
        if (profit.isValid()) QCOMPARE(*s.finance.estimatedGrossProfitToday, profit.toDouble());
        QCOMPARE(s.finance.profitMarginPercentage.has_value(), margin.isValid());
        if (margin.isValid()) QCOMPARE(qRound(*s.finance.profitMarginPercentage), qRound(margin.toDouble()));
        // Stock comes only from the cloud; without it nothing is made up.
        QCOMPARE(s.inventory.known, cloud.has_value());
        if (cloud) QCOMPARE(s.inventory.inStockItemsCount, qint64(10));
        QCOMPARE(s.date, QStringLiteral("2026-12-17"));
        if (!cloud) {
            QCOMPARE(VitalGradingEngine::evaluateInventory(s.inventory).label, QStringLiteral("نامعلوم"));
            QCOMPARE(VitalGradingEngine::evaluateNetProfit(s.finance).label, QStringLiteral("نامعلوم"));
        }
    }

    // How the summary's values are read.
    void readRules_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("value");
        QTest::newRow("gross sales as a numeric text")
            << R"({"finance":{"gross_sales_today":"1250.5"}})" << true << "gross" << 1250.5;
        QTest::newRow("gross sales as another text")
            << R"({"finance":{"gross_sales_today":"abc"}})" << true << "gross" << 0.0;
        QTest::newRow("a whole number is truncated")
            << R"({"orders":{"total_orders_today":3.9}})" << true << "total" << 3.0;
        QTest::newRow("GOOD in capitals") << R"({"benchmarks":{"relative_pace":{"sales_grade":"GOOD"}}})" << true
                                          << "sales_grade" << double(VitalGrade::good);
        QTest::newRow("a grade with a leading space") << R"({"benchmarks":{"relative_pace":{"sales_grade":" good"}}})"
                                                      << true << "sales_grade" << double(VitalGrade::neutral);
        QTest::newRow("benchmarks null") << R"({"benchmarks":null})" << true << "benchmarks" << 0.0;
        QTest::newRow("catalog as an array") << R"({"catalog":[1]})" << true << "catalog" << 0.0;
        QTest::newRow("benchmarks as a text") << R"({"benchmarks":"x"})" << false << "" << 0.0;
        QTest::newRow("a count as a text") << R"({"orders":{"total_orders_today":"3"}})" << false << "" << 0.0;
    }
    void readRules() {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        QFETCH(QString, member);
        QFETCH(double, value);
        std::optional<DashboardSummary> s;
        try {
            s = DashboardSummary::fromJson(Json::parse(json.toStdString()));
        } catch (const std::exception &) {
        }
        QCOMPARE(s.has_value(), readable);
        if (!s) return;
        if (member == u"gross") QCOMPARE(s->finance.grossSalesToday, value);
        if (member == u"total") QCOMPARE(double(s->orders.totalOrdersToday), value);
        if (member == u"sales_grade") QCOMPARE(double(s->benchmarks->relativePace.salesGrade), value);
        if (member == u"benchmarks") QVERIFY(!s->benchmarks);
        if (member == u"catalog") QVERIFY(!s->catalog);
    }

    // The four vitals' grades and texts.
    void vitalGrades_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("vital"); // 0 profit, 1 stock, 2 sales, 3 orders
        QTest::addColumn<int>("grade");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("detail"); // empty: not checked
        const QString pace = QStringLiteral(
            R"({"orders":{"total_orders_today":4},"benchmarks":{"operating_hours":{"day_progress_ratio":%1},)"
            R"("relative_pace":{"orders_grade":"%2","orders_pace_ratio":%3}}})");
        QTest::newRow("orders warning at 0.62")
            << pace.arg(0.5).arg("warning").arg(0.62) << 3 << int(VitalGrade::warning) << "کاهش حجم سفارش"
            << "▼ ۳۸٪ کمتر از روند روزهای قبل";
        QTest::newRow("orders thriving at 1.125 rounds away from zero")
            << pace.arg(0.5).arg("thriving").arg(1.125) << 3 << int(VitalGrade::thriving) << "حجم سفارش بالا"
            << "▲ ۱۳٪ بیشتر از میانگین روزهای قبل";
        QTest::newRow("orders neutral at exactly a quarter of the day")
            << pace.arg(0.25).arg("neutral").arg(1) << 3 << int(VitalGrade::neutral) << "ساعت آغازین"
            << "میزان سفارش در محدوده استاندارد";
        QTest::newRow("orders without benchmarks")
            << R"({"orders":{"total_orders_today":3,"completed_orders_count":1,"active_orders_count":2}})" << 3
            << int(VitalGrade::good) << "سفارش فعال"
            << "۱ تحویل شده • ۲ در جریان";
        QTest::newRow("stock: deficit wins")
            << R"({"inventory":{"deficit_items_count":2,"out_of_stock_items_count":5}})" << 1
            << int(VitalGrade::critical) << "هشدار بحرانی"
            << "۰ قلم موجود • کسری نیازمند تأمین";
        QTest::newRow("stock: out of stock")
            << R"({"inventory":{"total_items_count":5,"in_stock_items_count":3,"out_of_stock_items_count":2}})" << 1
            << int(VitalGrade::warning) << "اتمام موجودی"
            << "۳ قلم موجود • ۲ ناموجود";
        QTest::newRow("stock: nothing at all")
            << R"({"inventory":{"health_ratio":0}})" << 1 << int(VitalGrade::good) << "وضعیت پایدار"
            << "۰ قلم موجود • ذخیره انبار کافی";
        QTest::newRow("profit 19.6 percent shows 20 but is good")
            << R"({"finance":{"gross_sales_today":5000,"net_income_today":1000,"profit_margin_percentage":19.6}})" << 0
            << int(VitalGrade::good) << "حاشیه سود: ۲۰٪"
            << "▲ سودآوری مثبت • حاشیه ۲۰٪";
        QTest::newRow("profit margin exactly -15")
            << R"({"finance":{"gross_sales_today":5,"net_income_today":-10,"profit_margin_percentage":-15}})" << 0
            << int(VitalGrade::warning) << "هشدار حاشیه سود"
            << "";
        QTest::newRow("profit margin -15.01")
            << R"({"finance":{"gross_sales_today":5,"net_income_today":-10,"profit_margin_percentage":-15.01}})" << 0
            << int(VitalGrade::critical) << "کسری سود شدید"
            << "";
        QTest::newRow("sales critical with no sales")
            << R"({"benchmarks":{"relative_pace":{"sales_grade":"critical"}}})" << 2 << int(VitalGrade::critical)
            << "عقب‌تر از برنامه"
            << "هشدار: عدم ثبت فروش علی‌رغم سپری‌شدن نیمی از روز";
    }
    void vitalGrades() {
        QFETCH(QString, json);
        QFETCH(int, vital);
        QFETCH(int, grade);
        QFETCH(QString, label);
        QFETCH(QString, detail);
        const DashboardSummary s = DashboardSummary::fromJson(Json::parse(json.toStdString()));
        const VitalEvaluationResult results[] = {VitalGradingEngine::evaluateNetProfit(s.finance),
                                                 VitalGradingEngine::evaluateInventory(s.inventory),
                                                 VitalGradingEngine::evaluateSales(s.benchmarks, s.finance),
                                                 VitalGradingEngine::evaluateOrders(s.benchmarks, s.orders)};
        QCOMPARE(int(results[vital].grade), grade);
        QCOMPARE(results[vital].label, label);
        if (!detail.isEmpty()) QCOMPARE(results[vital].detail, detail);
    }

    // At the top of the page as when scrolled, the figures end above the assistant's floating
    // button (and the bottom bar of a narrow window): none stands under it.
    void figuresEndAboveTheAssistantsButton_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 850;
    }
    void figuresEndAboveTheAssistantsButton() {
        QFETCH(int, width);
        DashboardRun r;
        r.h.window.resize(width, 871);
        DashboardPage *page = r.open();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(r.h.find<QWidget>(QStringLiteral("todayOrdersStatusGrid")), kWait);
        QWidget *fab = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((fab = findShown<QWidget>(r.h.window, QStringLiteral("ai_fab"))), kWait);
        auto *scroll = r.h.find<QScrollArea>(QStringLiteral("dashboardScroll"));
        QVERIFY(scroll);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QRect shown(scroll->viewport()->mapTo(&r.h.window, QPoint(0, 0)), scroll->viewport()->size());
                const QRect button(fab->mapTo(&r.h.window, QPoint(0, 0)), fab->size());
                return !shown.intersects(button);
            }(),
            kWait);
    }

    // The page shows the stand-in's figures, keeps waiter mode's card, and an
    // order placed on another device moves the figures.
    void pageShowsTheCloudsFiguresAndFollowsOrders() {
        DashboardRun r;
        DashboardPage *page = r.open();
        QVERIFY(page);
        // The sample: a pending latte, a preparing espresso (70,000) and a delivered cake (120,000).
        QTRY_COMPARE_WITH_TIMEOUT(r.grossShown(), MoneyFormatter::formatPrice(190000.0), kWait);
        QVERIFY(r.h.find<QWidget>(QStringLiteral("waiter_launch_card")));
        QVERIFY(r.h.find<QWidget>(QStringLiteral("todayOrdersStatusGrid")));
        QVERIFY(r.h.find<QWidget>(QStringLiteral("todayPendingOrdersBanner")));
        QVERIFY(r.h.find<QWidget>(QStringLiteral("todayInventoryQuickCard")));
        // The assistant's floating button is the shell's, over the dashboard too.
        QTRY_VERIFY_WITH_TIMEOUT(findShown<QWidget>(r.h.window, QStringLiteral("ai_fab")), kWait);
        QCOMPARE(page->carousel()->slides().size(), 4);
        QCOMPARE(page->carousel()->slides()[3].value, QStringLiteral("۳ سفارش"));

        // The pending stage opens the orders list filtered by it and the branch.
        auto *grid = r.h.find<TodayOrdersStatusGrid>(QStringLiteral("todayOrdersStatusGrid"));
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->statusRect(QStringLiteral("pending")).center());
        QTRY_COMPARE_WITH_TIMEOUT(r.h.view->router().location(), QStringLiteral("/orders/list"), kWait);
        QCOMPARE(r.h.root().ordersFilter().state().status.value_or(QString()), QStringLiteral("pending"));
        QCOMPARE(r.h.root().ordersFilter().state().branchId, r.branch());
        page = r.open();

        const QString channel = QStringLiteral("private-vendor.") + standin::kVendorId + QStringLiteral(".branch.") +
                                standin::kBranchCenterId;
        QVERIFY(r.h.cloud->fake().waitForSubscription(channel, kWait));
        auto *other = new QNetworkAccessManager(page);
        Json order = Json::object();
        order["branch_id"] = standin::kBranchCenterId.toStdString();
        order["status"] = "confirmed";
        order["items"] = Json::array({Json::object({{"food_name", "چای"}, {"quantity", 1}, {"unit_price", 30000.0}})});
        order["total"] = 30000.0;
        QNetworkRequest post(QUrl(r.h.cloud->baseUrl().toString() + QStringLiteral("/v1/vendor/orders")));
        post.setRawHeader("Authorization",
                          "Bearer " + r.h.root().authController().session()->accessToken.value_or(QString()).toUtf8());
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QSignalSpy events(&r.h.root().realtimeService(), &RealtimeService::eventReceived);
        QNetworkReply *reply = other->post(post, QByteArray::fromStdString(order.dump()));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWait);
        QVERIFY(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 300);
        QVERIFY(r.heardThenQuiet(events));
        QTRY_COMPARE_WITH_TIMEOUT(r.grossShown(), MoneyFormatter::formatPrice(220000.0), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(page->carousel()->slides()[3].value, QStringLiteral("۴ سفارش"), kWait);
        apptest::shootAll(&r.h.window, QStringLiteral("online"));

        // Cut off, the figures held stay on screen, also after a pull to refresh.
        qiro::testkit::setStandInReachable(*r.h.cloud, false);
        QVERIFY(page->refreshIndicator());
        qiro::common::waitFor(page->refreshIndicator()->refresh());
        QTRY_COMPARE_WITH_TIMEOUT(r.grossShown(), MoneyFormatter::formatPrice(220000.0), kWait);
        QVERIFY(!r.finance()->figureTexts().contains(QStringLiteral("نامعلوم")));
        apptest::shootAll(&r.h.window, QStringLiteral("cut_cached"));
        qiro::testkit::setStandInReachable(*r.h.cloud, true);
    }

    // After a sign-out the owner of another vendor opens the dashboard: the
    // first account's figures are gone, also while its own cannot be read.
    void anotherAccountSeesNoneOfTheLastOnesFigures() {
        DashboardRun r;
        QTRY_VERIFY_WITH_TIMEOUT(r.summaries().state(std::nullopt).isLoaded(), kWait);
        const double firstGross = r.summaries().state(std::nullopt).summary->finance.grossSalesToday;
        QVERIFY(firstGross > 0);

        qiro::common::waitFor(r.h.auth().signout());
        // The other vendor's figures take their time: meanwhile none are shown.
        const QString path = QStringLiteral("/v1/vendor/dashboard/summary");
        r.h.cloud->fake().delayNext(path, std::chrono::milliseconds(3000), -1);
        r.h.signInWithCode(standin::kOtherOwnerPhone);
        QVERIFY(r.open());
        QVERIFY(r.summaries().state(std::nullopt).summary == std::nullopt);
        QVERIFY(r.grossShown() != MoneyFormatter::formatPrice(firstGross));
        QTRY_VERIFY_WITH_TIMEOUT(r.summaries().state(std::nullopt).isLoaded(), kWait);
        QVERIFY(r.summaries().state(std::nullopt).summary->finance.grossSalesToday != firstGross);
        r.h.cloud->fake().clearFaults();
    }

    // Order changes in a burst read the figures once and put them into the
    // cards shown once, building no card again; a page not shown builds when
    // it is shown again, not meanwhile.
    void aBurstOfOrderChangesBuildsThePageOnce() {
        DashboardRun r;
        DashboardPage *page = r.open();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(r.grossShown(), MoneyFormatter::formatPrice(190000.0), kWait);
        // Every branch's figures the shell asked for are in before the builds are counted.
        QTRY_VERIFY_WITH_TIMEOUT(r.summaries().isSettled(), kWait);
        QCoreApplication::processEvents();
        QSignalSpy read(&r.summaries(), &DashboardSummaries::changed);
        const int before = page->rebuildCount();
        const int updatesBefore = page->figureUpdateCount();
        const QPointer<TodayFinanceCard> card = r.finance();
        const QPointer<QWidget> grid = r.h.find<QWidget>(QStringLiteral("todayOrdersStatusGrid"));
        QVERIFY(card && grid);
        for (int i = 0; i < 5; ++i)
            r.summaries().ordersChangedHere();
        r.quietSpell();
        QVERIFY(read.wait(kWait));
        QTRY_VERIFY_WITH_TIMEOUT(r.summaries().isSettled(), kWait);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(page->figureUpdateCount(), updatesBefore + 1);
        QCOMPARE(page->rebuildCount(), before);
        QCOMPARE(r.finance(), card.data());
        QCOMPARE(r.h.find<QWidget>(QStringLiteral("todayOrdersStatusGrid")), grid.data());

        page->hide();
        read.clear();
        r.summaries().ordersChangedHere();
        r.quietSpell();
        QVERIFY(read.wait(kWait));
        QCoreApplication::processEvents();
        QCOMPARE(page->rebuildCount(), before);
        QCOMPARE(page->figureUpdateCount(), updatesBefore + 1);
        page->show();
        QCOMPARE(page->rebuildCount(), before + 1);
        QTRY_COMPARE_WITH_TIMEOUT(r.grossShown(), MoneyFormatter::formatPrice(190000.0), kWait);
        page->show();
        QCOMPARE(page->rebuildCount(), before + 1);
    }

    // A station that showed every branch before its own reads, for a rush of
    // orders, only the figures it shows; every branch's read again when they
    // are asked for next.
    void onlyTheFiguresShownReadAgain() {
        DashboardRun r;
        QVERIFY(r.open());
        r.h.root().vendorContext().setBranchFilter(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(r.summaries().state(std::nullopt).isLoaded(), kWait);
        r.h.root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        QTRY_VERIFY_WITH_TIMEOUT(r.summaries().state(r.branch()).isLoaded(), kWait);
        r.quietSpell();
        QTRY_VERIFY_WITH_TIMEOUT(r.summaries().isSettled(), kWait);
        const auto reads = [&](bool everyBranch) {
            qsizetype n = 0;
            for (const auto &req :
                 r.h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/dashboard/summary"), QStringLiteral("GET")))
                if (req.queryValue(u"branch_id").isEmpty() == everyBranch) ++n;
            return n;
        };
        const qsizetype every = reads(true), own = reads(false);
        r.summaries().ordersChangedHere();
        r.quietSpell();
        QTRY_VERIFY_WITH_TIMEOUT(r.summaries().isSettled() && reads(false) == own + 1, kWait);
        QCOMPARE(reads(true), every);
        // The figures held stay while they are read again.
        QVERIFY(r.summaries().state(std::nullopt).summary);
        QTRY_COMPARE_WITH_TIMEOUT(reads(true), every + 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(r.summaries().isSettled(), kWait);
    }

    // A busy room: order events from other devices one after another, each in
    // a turn of its own. The figures and the pending count are read for the
    // first at once, then once more when the clock's window ends, whatever
    // the number of orders in between; both end up with every order.
    void aRushOfOrderEventsReadsOnceAtItsEnd() {
        DashboardRun r;
        QVERIFY(r.open());
        QTRY_COMPARE_WITH_TIMEOUT(r.grossShown(), MoneyFormatter::formatPrice(190000.0), kWait);
        const QString channel = QStringLiteral("private-vendor.") + standin::kVendorId + QStringLiteral(".branch.") +
                                standin::kBranchCenterId;
        QVERIFY(r.h.cloud->fake().waitForSubscription(channel, kWait));
        orders::PendingOrdersCounter &pending = r.h.root().ordersModule().pendingOrders();
        // A reading asked this turn has started by the next.
        const auto settled = [&] {
            QCoreApplication::processEvents();
            return !pending.busy() && r.summaries().state(r.branch()).isLoaded();
        };
        const auto countReads = [&] {
            return r.cloudReads(QStringLiteral("/v1/vendor/orders"), QStringLiteral("pending"));
        };
        r.quietSpell();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kWait);
        const int pendingBefore = pending.count();
        const qint64 ordersBefore = r.summaries().state(r.branch()).summary->orders.totalOrdersToday;
        const qsizetype countsBefore = countReads();
        // One change for each reading of the figures (all the branches held, together).
        QSignalSpy readings(&r.summaries(), &DashboardSummaries::changed);

        QSignalSpy events(&r.h.root().realtimeService(), &RealtimeService::eventReceived);
        constexpr int kRush = 5;
        for (int i = 0; i < kRush; ++i) {
            QVERIFY(r.placeElsewhere(this, "pending"));
            QTRY_VERIFY_WITH_TIMEOUT(events.size() > i, kWait);
            QTRY_VERIFY_WITH_TIMEOUT(settled(), kWait);
        }
        QCOMPARE(readings.size(), 1);
        QCOMPARE(countReads(), countsBefore + 1);

        r.quietSpell();
        QTRY_COMPARE_WITH_TIMEOUT(pending.count(), pendingBefore + kRush, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(r.summaries().state(r.branch()).summary->orders.totalOrdersToday,
                                  ordersBefore + kRush, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kWait);
        QCOMPARE(readings.size(), 2);
        QCOMPARE(countReads(), countsBefore + 2);
    }

    // Every branch chosen, on the branch's hub as the program runs: a confirm
    // at this till moves the figures even while the cloud is cut, and an
    // order placed on another device arrives on the vendor's channel.
    void everyBranchFollowsChangesHereAndElsewhere() {
        DashboardRun r(false, true);
        r.h.root().vendorContext().setBranchFilter(std::nullopt);
        QVERIFY(r.open());
        QVERIFY(r.h.cloud->fake().waitForSubscription(QStringLiteral("private-vendor.") + standin::kVendorId, kWait));
        const auto orders = [&]() -> std::optional<DashboardOrdersSummary> {
            const DashboardSummaryState &s = r.summaries().state(std::nullopt);
            if (!s.isLoaded()) return std::nullopt;
            return s.summary->orders;
        };
        QTRY_VERIFY_WITH_TIMEOUT(orders().has_value(), kWait);
        const DashboardOrdersSummary before = *orders();

        auto *other = new QNetworkAccessManager(&r.h.window);
        Json order = Json::object();
        order["branch_id"] = standin::kBranchNorthId.toStdString();
        order["status"] = "pending";
        order["items"] = Json::array({Json::object({{"food_name", "چای"}, {"quantity", 1}, {"unit_price", 30000.0}})});
        order["total"] = 30000.0;
        QNetworkRequest post(QUrl(r.h.cloud->baseUrl().toString() + QStringLiteral("/v1/vendor/orders")));
        post.setRawHeader("Authorization",
                          "Bearer " + r.h.root().authController().session()->accessToken.value_or(QString()).toUtf8());
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QSignalSpy events(&r.h.root().realtimeService(), &RealtimeService::eventReceived);
        QNetworkReply *reply = other->post(post, QByteArray::fromStdString(order.dump()));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWait);
        QVERIFY(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 300);
        QVERIFY(r.heardThenQuiet(events));
        QTRY_COMPARE_WITH_TIMEOUT(orders().value_or(before).totalOrdersToday, before.totalOrdersToday + 1, kWait);
        const DashboardOrdersSummary placed = *orders();
        QCOMPARE(placed.pending(), before.pending() + 1);

        qiro::app::orders::OrdersQuery query;
        query.status = QStringLiteral("pending");
        const auto pending = qiro::common::waitFor(r.h.root().ordersRepository().getOrders(query));
        QVERIFY(!pending.data.empty());
        qiro::testkit::setStandInReachable(*r.h.cloud, false);
        qiro::common::waitFor(
            r.h.root().ordersList().changeStatus(pending.data.front().id, QStringLiteral("confirmed"), std::nullopt));
        r.quietSpell();
        QTRY_COMPARE_WITH_TIMEOUT(orders().value_or(placed).pending(), placed.pending() - 1, kWait);
        QCOMPARE(orders()->confirmed(), placed.confirmed() + 1);
        qiro::testkit::setStandInReachable(*r.h.cloud, true);
    }

    // The summary agrees with the inventory's own figures, for one branch and
    // for all, and follows a goods receipt; materials cost comes out of sales.
    void summaryAgreesWithInventory() {
        DashboardRun r;
        QVERIFY(r.open());
        auto &api = r.h.root().cloud().apiClient();
        const QString center = standin::kBranchCenterId, north = standin::kBranchNorthId;
        const auto stockOf = [&](const QString &branch) {
            const QString today = r.h.root().dashboardModule().repository().businessDate();
            return qiro::common::waitFor(
                       api.get(QStringLiteral("/v1/vendor/branches/%1/inventory/analytics").arg(branch),
                               Json::object({{"date_from", today.toStdString()}, {"date_to", today.toStdString()}})))
                .data["summary"];
        };
        const auto summaryOf = [&](const std::optional<QString> &branch) {
            r.h.root().cloud().cachedApiClient().invalidateCacheGroup(QStringLiteral("/v1/vendor/dashboard"));
            qiro::common::waitFor(r.summaries().reload(branch));
            const DashboardSummaryState &state = r.summaries().state(branch);
            return state.summary.value_or(DashboardSummary{});
        };
        const Json c = stockOf(center), n = stockOf(north);
        QVERIFY(c["total_items_count"].get<qint64>() > 0);
        const DashboardSummary one = summaryOf(center);
        QVERIFY(one.inventory.known);
        QCOMPARE(one.inventory.totalItemsCount, c["total_items_count"].get<qint64>());
        QCOMPARE(one.inventory.inStockItemsCount, c["in_stock_items_count"].get<qint64>());
        QCOMPARE(one.inventory.totalInventoryValue, c["total_inventory_value"].get<double>());
        QCOMPARE(one.inventory.todayConsumptionValue, c["period_consumption_value"].get<double>());
        QVERIFY(one.finance.inventoryCostToday.has_value());
        QCOMPARE(*one.finance.inventoryCostToday, c["period_consumption_value"].get<double>());
        QCOMPARE(*one.finance.estimatedGrossProfitToday,
                 one.finance.grossSalesToday - c["period_consumption_value"].get<double>());
        // All branches: the branches' figures added up, never the zeros of no branch.
        const DashboardSummary all = summaryOf(std::nullopt);
        QCOMPARE(all.inventory.totalItemsCount,
                 c["total_items_count"].get<qint64>() + n["total_items_count"].get<qint64>());
        QCOMPARE(all.inventory.totalInventoryValue,
                 c["total_inventory_value"].get<double>() + n["total_inventory_value"].get<double>());
        QCOMPARE(*all.finance.inventoryCostToday,
                 c["period_consumption_value"].get<double>() + n["period_consumption_value"].get<double>());

        // A goods receipt: 2 kg of rice at 250 toman a gram adds 500,000 to the stock's value.
        Json receipt = Json::object(
            {{"type", "inbound"},
             {"items",
              Json::array({Json::object({{"ingredient_id", "ing-rice"}, {"quantity", 2000}, {"unit_cost", 250}})})}});
        qiro::common::waitFor(
            api.post(QStringLiteral("/v1/vendor/branches/%1/inventory/transfers").arg(center), receipt));
        const DashboardSummary after = summaryOf(center);
        QCOMPARE(after.inventory.totalInventoryValue, stockOf(center)["total_inventory_value"].get<double>());
        QVERIFY(after.inventory.totalInventoryValue >= one.inventory.totalInventoryValue + 500000 - 1);
        // Two portions of a food with a recipe, confirmed: its ingredients at the
        // branch's prices are today's materials cost and leave the stock; a
        // cancel gives them back.
        const double portion = 150 * 250.0 + 150 * 950.0 + 40 * 40.0 + 100 * 60.0;
        const Json placed =
            qiro::common::waitFor(
                api.post(QStringLiteral("/v1/vendor/orders"),
                         Json::object({{"branch_id", center.toStdString()},
                                       {"status", "confirmed"},
                                       {"items", Json::array({Json::object({{"food_id", "fd-0006"},
                                                                            {"food_name", "کباب کوبیده"},
                                                                            {"quantity", 2},
                                                                            {"unit_price", 320000},
                                                                            {"total_price", 640000}})})}})))
                .data;
        const DashboardSummary sold = summaryOf(center);
        QCOMPARE(*sold.finance.inventoryCostToday, *after.finance.inventoryCostToday + 2 * portion);
        QCOMPARE(sold.inventory.totalInventoryValue, after.inventory.totalInventoryValue - 2 * portion);
        QCOMPARE(*sold.finance.inventoryCostToday, stockOf(center)["period_consumption_value"].get<double>());
        qiro::common::waitFor(api.post(
            QStringLiteral("/v1/vendor/orders/%1/cancel").arg(QString::fromStdString(placed["id"].get<std::string>())),
            Json::object({{"reason", "test"}})));
        const DashboardSummary returned = summaryOf(center);
        QCOMPARE(*returned.finance.inventoryCostToday, *after.finance.inventoryCostToday);
        QCOMPARE(returned.inventory.totalInventoryValue, after.inventory.totalInventoryValue);
        // The page's card shows the figure of the page's own branch filter.
        const DashboardSummary shown = summaryOf(r.branch());
        auto *stock = r.h.find<TodayInventoryQuickCard>(QStringLiteral("todayInventoryQuickCard"));
        QVERIFY(stock);
        QTRY_VERIFY_WITH_TIMEOUT(
            stock->figureTexts().contains(MoneyFormatter::formatPrice(shown.inventory.totalInventoryValue)), kWait);
        // Another vendor's branch is none of this vendor's.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 qiro::common::waitFor(api.get(QStringLiteral("/v1/vendor/dashboard/summary"),
                                                               Json::object({{"branch_id", "brn-elsewhere"}}))));
    }

    // A stock document made here marks the summary stale: the held summary reads the cloud again, past its
    // cached answer, and shows the new stock value without waiting for the cache to run out.
    void aStockDocumentMovesTheHeldSummary() {
        DashboardRun r;
        QVERIFY(r.open());
        auto &api = r.h.root().cloud().apiClient();
        qiro::common::waitFor(r.summaries().reload(r.branch()));
        const auto value = [&] {
            const auto &summary = r.summaries().state(r.branch()).summary;
            return summary ? summary->inventory.totalInventoryValue : -1.0;
        };
        const double before = value();
        QVERIFY(before >= 0);
        Json receipt = Json::object(
            {{"type", "inbound"},
             {"items",
              Json::array({Json::object({{"ingredient_id", "ing-rice"}, {"quantity", 2000}, {"unit_cost", 250}})})}});
        qiro::common::waitFor(api.post(
            QStringLiteral("/v1/vendor/branches/%1/inventory/transfers").arg(standin::kBranchCenterId), receipt));
        // What the stock sheet does once the cloud took the document.
        AppCacheInvalidationRef(r.h.root().cloud().cacheInvalidation()).invalidateInventory();
        r.quietSpell();
        QTRY_VERIFY_WITH_TIMEOUT(value() >= before + 500000 - 1, kWait);
    }

    // The developer card stays off the owner's dashboard as `make run` builds it.
    void noDeveloperCardInTheProduct() {
        qputenv("SERVER_BASE_URL", "http://127.0.0.1:9");
        const AppEnv env = AppEnv::fromEnvironment();
        qunsetenv("SERVER_BASE_URL");
        QVERIFY(!env.isDevelopment());
        DashboardRun r;
        QVERIFY(r.open());
        auto *card = r.h.find<QWidget>(QStringLiteral("uiCoordinationSimulationCard"));
        QVERIFY(!card || card->height() == 0 || !card->isVisible());
    }

    // The developers' card resets its tutorial before queueing it, while
    // tutorials are switched off too; the queue then answers at once.
    void theSimulationResetsItsTutorial() {
        DashboardRun r;
        DashboardPage *page = r.open();
        QVERIFY(page);
        const SimulationTutorial &tutorial = r.h.root().dashboardModule().simulationTutorial();
        QVERIFY(tutorial.host && tutorial.reset);
        auto *card = new UiCoordinationSimulationCard(r.h.root(), tutorial, page);
        card->runCollisionSimulation();
        const QString reset = QStringLiteral("/v1/vendor/tutorial-progress/dev_sim_tutorial");
        QVERIFY(r.h.cloud->fake().waitForRequest(reset, kWait));
        QCOMPARE(r.h.cloud->fake().requestsTo(reset).last().method, QStringLiteral("DELETE"));
        QTRY_VERIFY_WITH_TIMEOUT(card->log().first().endsWith(
                                     QStringLiteral("🎉 تمام ۴ مرحله بدون برخورد و به ترتیب اولویت به پایان رسیدند")),
                                 kWait);
    }

    // With tutorials on, the simulated tutorial runs last, from its own fixed
    // configuration, once the dialog and both sheets were closed.
    void theSimulatedTutorialRunsLast() {
        DashboardRun r(true);
        DashboardPage *page = r.open();
        QVERIFY(page);
        tutorial::TutorialController &tutorials = r.h.root().tutorialModule().controller();
        // The dashboard's own tour comes first on a new owner's dashboard.
        QVERIFY(r.h.waitTicking([&] { return tutorials.isActive(); }));
        tutorials.dismissWithoutSaving();
        auto *card =
            new UiCoordinationSimulationCard(r.h.root(), r.h.root().dashboardModule().simulationTutorial(), page);
        card->runCollisionSimulation();
        for (const char *button : {"simulationUrgentOk", "simulationPermissionOk", "simulationWelcomeOk"}) {
            AppButton *b = nullptr;
            QVERIFY2(r.h.waitTicking([&] {
                return (b = findShown<AppButton>(r.h.window, QString::fromLatin1(button))) != nullptr;
            }),
                     button);
            QVERIFY(!tutorials.isActive());
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QVERIFY(r.h.waitTicking([&] {
            return tutorials.current().tutorialId == std::optional<QString>(QStringLiteral("dev_sim_tutorial"));
        }));
        const std::optional<tutorial::TutorialStep> step = tutorials.current().currentStep();
        QVERIFY(step);
        QCOMPARE(step->stepId, QStringLiteral("sim_step_1"));
        QCOMPARE(step->targetKey, QStringLiteral("dashboard_greeting_card"));
        QCOMPARE(step->title, QStringLiteral("تور راهنما (اولویت ۴: Low)"));
        QVERIFY(step->message.startsWith(QStringLiteral("این تور پس از بسته شدن تمام")));
        QCOMPARE(tutorials.current().config->routePattern, QStringLiteral("/dashboard"));
        QCOMPARE(int(tutorials.current().config->trigger.type), int(tutorial::TriggerType::programmatic));
        tutorials.dismissWithoutSaving();
        QVERIFY(r.h.waitTicking([&] {
            return card->log().first().endsWith(
                QStringLiteral("🎉 تمام ۴ مرحله بدون برخورد و به ترتیب اولویت به پایان رسیدند"));
        }));
    }

    // Without the cloud and without its answer held here, what only the
    // cloud knows is unknown; the business day before 04:00 is the day before.
    void cutWithoutCacheShowsUnknownsOnTheBusinessDay() {
        DashboardRun r;
        DashboardPage *page = r.open();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!r.grossShown().isEmpty(), kWait);
        // 02:30 of the last day already past it: a clock put ahead of the
        // cloud's finds the sign-in expired (as it did run after midnight).
        QDate day = QDate::currentDate();
        if (QTime::currentTime() < QTime(2, 30)) day = day.addDays(-1);
        const QDateTime early(day, QTime(2, 30));
        r.h.clock.setNow(early.toUTC());
        const QString yesterday = day.addDays(-1).toString(Qt::ISODate);
        QCOMPARE(r.h.root().dashboardModule().repository().businessDate(), yesterday);
        // Online: today's orders are asked for the day before.
        qiro::common::waitFor(r.summaries().reload(r.branch()));
        const auto asked = r.h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/orders"), QStringLiteral("GET"));
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.last().queryValue(u"date_from"), yesterday);
        QCOMPARE(asked.last().queryValue(u"date_to"), yesterday);

        qiro::testkit::setStandInReachable(*r.h.cloud, false);
        r.h.root().cloud().cachedApiClient().invalidateCacheGroup(QStringLiteral("/v1/vendor/dashboard"));
        qiro::common::waitFor(r.summaries().reload(r.branch()));
        const DashboardSummaryState &state = r.summaries().state(r.branch());
        QVERIFY(state.isLoaded());
        QCOMPARE(state.summary->date, yesterday);
        QVERIFY(!state.summary->inventory.known);
        QTRY_VERIFY_WITH_TIMEOUT(r.finance() && r.finance()->figureTexts().value(1) == QStringLiteral("نامعلوم"),
                                 kWait);
        QCOMPARE(r.finance()->figureTexts().value(3), QStringLiteral("نامعلوم"));
        QVERIFY(r.finance()->marginText().isEmpty());
        auto *stock = r.h.find<TodayInventoryQuickCard>(QStringLiteral("todayInventoryQuickCard"));
        QVERIFY(stock);
        QCOMPARE(stock->figureTexts(), QStringList{QStringLiteral("نامعلوم")});
        QCOMPARE(page->carousel()->slides()[0].statusLabel, QStringLiteral("نامعلوم"));
        QCOMPARE(page->carousel()->slides()[1].statusLabel, QStringLiteral("نامعلوم"));
        r.h.clock.setNow(QDateTime::currentDateTime());
        apptest::shootAll(&r.h.window, QStringLiteral("cut_unknown"));
        qiro::testkit::setStandInReachable(*r.h.cloud, true);
    }

    // The carousel moves every 5 s of the test clock, and not while held.
    void carouselAdvancesOnTheClock() {
        qiro::common::FakeClock clock;
        TodayVitalCarousel carousel(clock, {});
        carousel.resize(390, 200);
        carousel.show();
        carousel.setSummary(cloudSummary(3, 1000, 100), false);
        QCOMPARE(carousel.pageCount(), 4);
        clock.advance(std::chrono::seconds(5));
        QCOMPARE(carousel.currentIndex(), 1);
        QTest::mousePress(&carousel, Qt::LeftButton, {}, QPoint(10, 10));
        clock.advance(std::chrono::seconds(8));
        QCOMPARE(carousel.currentIndex(), 1);
        QTest::mouseRelease(&carousel, Qt::LeftButton, {}, QPoint(500, 500));
        clock.advance(std::chrono::seconds(15));
        QCOMPARE(carousel.currentIndex(), 0); // 2, 3, then the first again
        carousel.resize(1280, 200);
        QCOMPARE(carousel.pageCount(), 2);
        carousel.goToPage(0);
        carousel.previous();
        QCOMPARE(carousel.currentIndex(), 1);
    }

    // A glide moves the cards as painted when it started: its first frame is
    // the picture of the cards at rest, and it lands on the next page's.
    void carouselGlideShowsTheCardsAsAtRest() {
        qiro::common::FakeClock clock;
        TodayVitalCarousel carousel(clock, {});
        carousel.resize(1280, 200);
        carousel.show();
        carousel.setSummary(cloudSummary(3, 1000, 100), false);
        QCOMPARE(carousel.pageCount(), 2);
        const QImage atRest = carousel.grab().toImage();
        carousel.next();
        QCOMPARE(carousel.position(), 0.0);
        // The card's edges are blended once more on the way: a step of one at most.
        QVERIFY(largestChannelStep(carousel.grab().toImage(), atRest) <= 1);
        clock.advance(std::chrono::milliseconds(200));
        QVERIFY(carousel.position() > 0 && carousel.position() < 1);
        QVERIFY(carousel.grab().toImage() != atRest);
        clock.advance(std::chrono::milliseconds(500));
        QCOMPARE(carousel.position(), 1.0);
        const QImage landed = carousel.grab().toImage();
        TodayVitalCarousel still(clock, {});
        still.resize(1280, 200);
        still.show();
        still.setSummary(cloudSummary(3, 1000, 100), false);
        still.goToPage(1);
        QCOMPARE(landed, still.grab().toImage());
    }

    // A rush reads the figures every two seconds, mostly to the same slides:
    // those paint nothing and lay nothing out again; new values paint the
    // strip without a layout pass of the page; only the skeleton's coming or
    // going changes the size it asks for.
    void carouselPaintsOnlyForNewFigures() {
        struct Counter : QObject {
            int paints = 0, layouts = 0;
            bool eventFilter(QObject *, QEvent *e) override {
                if (e->type() == QEvent::Paint) ++paints;
                if (e->type() == QEvent::LayoutRequest) ++layouts;
                return false;
            }
        } carouselEvents, pageEvents;
        qiro::common::FakeClock clock;
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *carousel = new TodayVitalCarousel(clock, {}, &page);
        column->addWidget(carousel);
        page.resize(1280, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        carousel->setSummary(cloudSummary(3, 1000, 100), false);
        QCoreApplication::processEvents();
        carousel->installEventFilter(&carouselEvents);
        page.installEventFilter(&pageEvents);
        const auto settle = [] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        };

        carousel->setSummary(cloudSummary(3, 1000, 100), false);
        settle();
        QCOMPARE(carouselEvents.paints, 0);
        QCOMPARE(pageEvents.layouts, 0);

        carousel->setSummary(cloudSummary(4, 1500, 100), false);
        settle();
        QVERIFY(carouselEvents.paints > 0);
        QCOMPARE(pageEvents.layouts, 0);

        carousel->setSummary(std::nullopt, true);
        settle();
        QVERIFY(pageEvents.layouts > 0);
        QVERIFY(carousel->isVisible());
    }

    // The carousel follows a drag and settles on the test clock: far enough
    // turns the page (the next lies to the left in a right-to-left layout),
    // a short drag springs back, and the ends hold.
    void carouselSwipes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("startPage");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("endPage");
        QTest::newRow("drag right: the next slide") << 390 << 0 << 150 << 1;
        QTest::newRow("drag left: the slide before") << 390 << 2 << -150 << 1;
        QTest::newRow("a short drag springs back") << 390 << 1 << 40 << 1;
        QTest::newRow("nothing before the first") << 390 << 0 << -150 << 0;
        QTest::newRow("nothing after the last") << 390 << 3 << 150 << 3;
        QTest::newRow("two slides a page on a wide window") << 1280 << 0 << 400 << 1;
    }
    void carouselSwipes() {
        QFETCH(int, width);
        QFETCH(int, startPage);
        QFETCH(int, dx);
        QFETCH(int, endPage);
        qiro::common::FakeClock clock;
        int taps = 0;
        TodayVitalCarousel carousel(clock, [&taps](const VitalSlide &) { ++taps; });
        carousel.resize(width, 200);
        carousel.show();
        carousel.setSummary(cloudSummary(3, 1000, 100), false);
        carousel.goToPage(startPage);
        const QPoint from(width / 2 - dx / 2, 60);
        QTest::mousePress(&carousel, Qt::LeftButton, {}, from);
        const QPointF half(from.x() + dx / 2.0, from.y());
        QMouseEvent move(QEvent::MouseMove, half, carousel.mapToGlobal(half), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&carousel, &move);
        // Under the pointer, between pages, unless held at an end.
        QVERIFY(carousel.isDragging());
        if (endPage != startPage) QVERIFY(carousel.position() != double(startPage));
        QTest::mouseRelease(&carousel, Qt::LeftButton, {}, from + QPoint(dx, 0));
        QVERIFY(!carousel.isDragging());
        clock.advance(std::chrono::milliseconds(300));
        QCOMPARE(carousel.currentIndex(), endPage);
        QCOMPARE(carousel.position(), double(endPage));
        QCOMPARE(taps, 0); // a drag is no tap
        dragAcross(&carousel, QPoint(10, 60), 0);
        QCOMPARE(taps, 1); // a press without a drag is
    }

    // The program's own switch keeps the tutorial off: a new owner's dashboard
    // loads no tutorial, starts none, lays no overlay and asks the cloud for no progress.
    void tutorialStaysOffByDefault() {
        DashboardRun r;
        tutorial::TutorialController &tutorials = r.h.root().tutorialModule().controller();
        QVERIFY(!tutorials.isTutorialEnabled());
        QVERIFY(r.open());
        QVERIFY(r.h.waitTicking([&] { return !r.grossShown().isEmpty(); }));
        QVERIFY(!r.h.waitTicking([&] { return tutorials.isActive(); }, 1500));
        QVERIFY(!findShown<QWidget>(r.h.window, QStringLiteral("tutorial_overlay")));
        QVERIFY(r.h.cloud->fake()
                    .requestsTo(QStringLiteral("/v1/vendor/tutorial-progress"), QStringLiteral("GET"))
                    .isEmpty());
    }

    // After onboarding the welcome sheet comes once, over the dashboard, and
    // the tutorial waits; without the flag the dashboard tutorial starts.
    void onboardingWelcomeOnceThenTheTutorial() {
        DashboardRun r(true);
        tutorial::TutorialController &tutorials = r.h.root().tutorialModule().controller();
        r.h.view->router().go(QStringLiteral("/dashboard?show_onboarding_success=1"));
        QiroBottomSheet *sheet = nullptr;
        QVERIFY(r.h.waitTicking([&] {
            return (sheet = findShown<QiroBottomSheet>(r.h.window, QStringLiteral("onboarding_welcome_sheet")));
        }));
        // The owner may build a catalog: add now or later.
        QVERIFY(findShown<AppButton>(r.h.window, QStringLiteral("onboardingWelcomeAddCatalog")));
        auto *later = findShown<AppButton>(r.h.window, QStringLiteral("onboardingWelcomeLater"));
        QVERIFY(later);
        QVERIFY(r.h.waitTicking([&] { return !r.grossShown().isEmpty(); }));
        QVERIFY(!tutorials.isActive());
        apptest::shootAll(&r.h.window, QStringLiteral("welcome"));
        QTest::mouseClick(later, Qt::LeftButton);
        QVERIFY(r.h.waitTicking(
            [&] { return !findShown<QWidget>(r.h.window, QStringLiteral("onboarding_welcome_sheet")); }));

        // The same address again in this session: no second welcome, and still no tutorial.
        r.h.view->router().go(QStringLiteral("/foods"));
        r.h.view->router().go(QStringLiteral("/dashboard?show_onboarding_success=1"));
        QVERIFY(!r.h.waitTicking(
            [&] { return findShown<QWidget>(r.h.window, QStringLiteral("onboarding_welcome_sheet")); }, 1500));
        QVERIFY(!tutorials.isActive());

        // The dashboard itself: the tutorial points at today's cards.
        r.h.view->router().go(QStringLiteral("/foods"));
        r.h.view->router().go(QStringLiteral("/dashboard"));
        QVERIFY(r.h.waitTicking([&] {
            return tutorials.current().tutorialId == std::optional<QString>(QStringLiteral("dashboard_intro"));
        }));
        QVERIFY(r.h.root().tutorialKeys().targetFor(QStringLiteral("dashboard_analytics_orders")));
        QVERIFY(r.h.root().tutorialKeys().targetFor(QStringLiteral("dashboard_analytics_finance")));

        // In a narrow window the stock card lies below the fold: its step
        // scrolls it to the middle of the page before the spotlight moves there.
        r.h.window.resize(390, 700);
        QWidget *stock = nullptr;
        QVERIFY(r.h.waitTicking([&] {
            stock = r.h.root().tutorialKeys().targetFor(QStringLiteral("dashboard_analytics_inventory"));
            return stock && findShown<QWidget>(r.h.window, QStringLiteral("tutorial_tooltip"));
        }));
        QScrollArea *area = nullptr;
        for (QWidget *w = stock->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        area->verticalScrollBar()->setValue(0);
        QVERIFY(stock->mapTo(area->viewport(), QPoint()).y() > area->viewport()->height());
        auto *overlay =
            r.h.window.findChild<qiro::app::tutorial::TutorialOverlay *>(QStringLiteral("tutorial_overlay"));
        QVERIFY(overlay);
        const int moves = overlay->movesStarted();
        for (int i = 0; i < 2; ++i) {
            const int step = tutorials.current().currentStepIndex;
            QTest::mouseClick(findShown<QAbstractButton>(r.h.window, QStringLiteral("tutorial_tooltip_next")),
                              Qt::LeftButton);
            QVERIFY(r.h.waitTicking([&] { return tutorials.current().currentStepIndex == step + 1; }));
        }
        // A new step's cut-out glides to its control and comes to rest on it.
        QVERIFY(r.h.waitTicking([&] { return overlay->movesStarted() > moves; }));
        QVERIFY(r.h.waitTicking([&] { return !overlay->isMoving(); }));
        QCOMPARE(overlay->displayedRect(), overlay->shownRect());
        QCOMPARE(tutorials.current().currentStep()->targetKey, QStringLiteral("dashboard_analytics_inventory"));
        QVERIFY(r.h.waitTicking([&] {
            const int centre = stock->mapTo(area->viewport(), QPoint(0, stock->height() / 2)).y();
            return centre > 0 && centre < area->viewport()->height();
        }));
        // A scroll by hand moves the spotlight with its control at once, not at the next look.
        QVERIFY(r.h.waitTicking([&] { return !overlay->isTransitioning(); }));
        const double padding = tutorials.current().currentStep()->highlightPadding;
        QScrollBar *bar = area->verticalScrollBar();
        bar->setValue(bar->value() > 40 ? bar->value() - 40 : bar->value() + 40);
        QCOMPARE(overlay->shownRect(), overlay->measure(QStringLiteral("dashboard_analytics_inventory"), padding));
    }

    // With no foods yet the launchpad stands in for today's figures; its
    // buttons open the catalog setup wizard and the menu import, and closing
    // them without a catalog changes nothing.
    void launchpadOpensTheCatalogSheets() {
        Harness h;
        h.cloud->fake().answerJson(QStringLiteral("GET"), QStringLiteral("/v1/vendor/foods/count"), 200,
                                   R"({"count":0})");
        h.signIn();
        h.view->router().go(QStringLiteral("/dashboard"));
        QTRY_VERIFY_WITH_TIMEOUT(findShown<QWidget>(h.window, QStringLiteral("dashboardCatalogLaunchpad")), kWait);
        QVERIFY(!findShown<QWidget>(h.window, QStringLiteral("todayVitalCarousel")));
        // The launchpad stands in for today's cards and waiter mode's card: no foods, nothing to order.
        QVERIFY(!findShown<QWidget>(h.window, QStringLiteral("waiter_launch_card")));
        apptest::shootAll(&h.window, QStringLiteral("launchpad"));
        // The feedback banner on its own, at the bottom of the page.
        apptest::shootPart(&h.window, QStringLiteral("dashboardFeedbackCard"), QStringLiteral("feedback"));
        const auto counts = [&] {
            return h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/foods/count"), QStringLiteral("GET")).size();
        };
        const auto openAndClose = [&](const char *button, const char *sheetName) {
            auto *b = findShown<AppButton>(h.window, QString::fromLatin1(button));
            QVERIFY2(b, button);
            QTest::mouseClick(b, Qt::LeftButton);
            QPointer<QiroBottomSheet> sheet;
            QVERIFY(h.waitTicking([&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    for (auto *s : top->findChildren<QiroBottomSheet *>())
                        if (s->isVisible() && QByteArray(s->metaObject()->className()).endsWith(sheetName)) sheet = s;
                return !sheet.isNull();
            }));
            const auto before = counts();
            sheet->closeWith(std::nullopt);
            QVERIFY(h.waitTicking([&] { return !sheet || !sheet->isVisible(); }));
            QVERIFY(findShown<QWidget>(h.window, QStringLiteral("dashboardCatalogLaunchpad")));
            QCOMPARE(counts(), before);
        };
        openAndClose("launchpadAddCatalog", "CatalogSetupWizardPage");
        openAndClose("launchpadImportMenu", "CatalogImportPage");
    }
};

QTEST_MAIN(DashboardTest)
#include "tst_dashboard.moc"

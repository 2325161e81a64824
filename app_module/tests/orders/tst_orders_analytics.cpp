// Order analytics: the records' reading rules, and the screen through the
// real root view changing after an order is placed and paid.

#include "tests/auth/app_window_harness.h"

#include "core/ui_presentation/router.h"

#include "features/orders/data/orders_analytics_models.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/presentation/analytics/orders_analytics_cards.h"
#include "features/orders/presentation/analytics/orders_analytics_page.h"
#include "features/orders/state/orders_providers.h"
#include "shared/utils/money_formatter.h"
#include <QLabel>

using namespace apptest;
using namespace qiro::app::orders;
namespace cj = qiro::common::json;

namespace {

QString valueOf(Harness &h, const char *name) {
    auto *l = h.window.findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QString();
}

PlaceOrderRequest espresso() {
    PlaceOrderRequest r;
    r.branchId = standin::kBranchCenterId;
    r.status = QStringLiteral("pending");
    PlaceOrderItemRequest i;
    i.foodId = QStringLiteral("fd-0001");
    i.foodName = QStringLiteral("اسپرسو");
    i.quantity = 2;
    i.unitPrice = 65000;
    i.subtotal = 130000;
    i.totalPrice = 130000;
    r.items = {i};
    r.subtotal = 130000;
    r.total = 130000;
    return r;
}

} // namespace

class OrdersAnalyticsTest : public QObject {
    Q_OBJECT
private slots:
    void reading_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<qint64>("orders");
        QTest::addColumn<bool>("weekly");
        QTest::newRow("null is empty") << "null" << false << qint64(0) << false;
        QTest::newRow("weekly") << R"({"granularity":"weekly"})" << false << qint64(0) << true;
        QTest::newRow("Weekly counts as daily") << R"({"granularity":"Weekly"})" << false << qint64(0) << false;
        QTest::newRow("count as text") << R"({"summary":{"total_orders":"12"}})" << false << qint64(12) << false;
        QTest::newRow("count as real text") << R"({"summary":{"total_orders":"12.5"}})" << false << qint64(0) << false;
        QTest::newRow("count as real") << R"({"summary":{"total_orders":12.9}})" << false << qint64(12) << false;
        QTest::newRow("branch as number") << R"({"branch_id":5})" << true << qint64(0) << false;
        QTest::newRow("summary as list") << R"({"summary":[]})" << true << qint64(0) << false;
        QTest::newRow("top items as object") << R"({"top_items":{}})" << true << qint64(0) << false;
        QTest::newRow("element not object") << R"({"daily_revenue":[1]})" << true << qint64(0) << false;
    }
    void reading() {
        QFETCH(QString, payload);
        QFETCH(bool, fails);
        const Json json = cj::parseStrict(payload.toStdString());
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(cj::JsonError, OrdersAnalytics::fromJson(json));
            return;
        }
        const OrdersAnalytics a = OrdersAnalytics::fromJson(json);
        QTEST(a.summary.totalOrders, "orders");
        QTEST(a.isWeekly(), "weekly");
    }

    void labelsAndPeaks() {
        QCOMPARE((SourceBreakdownItem{QStringLiteral("pos_app"), 0, 0}.label()), QStringLiteral("اپ فروشنده"));
        QCOMPARE((SourceBreakdownItem{QStringLiteral("pos"), 0, 0}.label()), QStringLiteral("pos"));
        const std::vector<HourlyDistributionPoint> hours{{9, 4}, {12, 3}, {13, 2}, {20, 4}};
        QCOMPARE(peakHours(hours), (std::vector<qint64>{9, 12, 20}));
    }

    void dayChangesAfterAnOrderAndAPayment() {
        Harness h;
        WindowRun run(h);
        h.signInWithCode();
        // The screen's period ends today on the app's clock; the stand-in's orders are of the real today.
        h.clock.setNow(QDateTime::currentDateTime());
        run.router().go(QStringLiteral("/orders/analytics"));
        QTRY_VERIFY_WITH_TIMEOUT(!valueOf(h, "kpiOrdersValue").isEmpty(), 15000);
        const QString ordersBefore = valueOf(h, "kpiOrdersValue");
        const QString deliveredBefore = valueOf(h, "kpiDeliveredValue");
        QCOMPARE(ordersBefore, MoneyFormatter::convertEnglishToPersianNumbers(QStringLiteral("3")));
        for (bool dark : {false, true})
            for (int width : {390, 1280})
                shoot(&h.window, QStringLiteral("page"), dark, width, QStringLiteral("orders_analytics"));
        AppTheme::apply(&h.window, AppTheme::light());
        h.window.resize(1280, 800);

        // An order placed and paid: the count and the money in hand move.
        auto placed = waitFor(h.live->placeOrder().placeOrder(espresso()));
        QVERIFY(placed);
        auto *page = h.window.findChild<OrdersAnalyticsPage *>(QStringLiteral("ordersAnalyticsPage"));
        QVERIFY(page);
        waitFor(page->refresh());
        QTRY_COMPARE_WITH_TIMEOUT(valueOf(h, "kpiOrdersValue"),
                                  MoneyFormatter::convertEnglishToPersianNumbers(QStringLiteral("4")), 15000);
        QCOMPARE(valueOf(h, "kpiDeliveredValue"), deliveredBefore);

        Json payment = Json::object({{"amount", 130000.0}, {"payment_method", "cash"}});
        ApiResponse<Order> paid;
        try {
            paid = waitFor(h.live->ordersRepository().recordPayment(placed->id, payment));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(!paid.isOffline); // the cloud's payments route answered
        QCOMPARE(paid.data.status, QStringLiteral("confirmed"));
        waitFor(page->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(valueOf(h, "kpiDeliveredValue") != deliveredBefore, 15000);
        // The sample delivered order (120,000) and this paid one.
        QVERIFY(valueOf(h, "kpiDeliveredValue").startsWith(MoneyFormatter::formatPrice(250000.0)));
        for (bool dark : {false, true})
            for (int width : {390, 1280})
                shoot(&h.window, QStringLiteral("after_payment"), dark, width, QStringLiteral("orders_analytics"));
    }
};

QTEST_MAIN(OrdersAnalyticsTest)
#include "tst_orders_analytics.moc"

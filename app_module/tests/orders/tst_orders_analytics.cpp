// Order analytics: the records' reading rules, and the screen through the
// real root view changing after an order is placed and paid.

#include "harness/app_window_harness.h"
#include "qiro_test_paths.h"
#include "tests/components/animation_clock.h"

#include "core/ui_presentation/router.h"

#include "core/sync/sync_engine.h"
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

// Gives the text of the label with that object name, or an empty string when the window holds no
// such label yet. An absent label and a blank one look the same, which lets the polling checks
// below call it before the page is built.
QString valueOf(Harness &h, const char *name) {
    auto *l = h.window.findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QString();
}

// A pending order of one line, 2 × 65,000 = 130,000. The line and order totals are written out by
// hand, so a change to quantity or price must be carried through all four amounts, and through the
// payment and the 250,000 sum in the last test.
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

// The slots up to the charts' direction call the records, chart plans and cards directly with
// hand-made values. Only the last one starts the whole app through the harness. A slot ending in
// _data fills the table that the slot of the same name runs through, row by row.
class OrdersAnalyticsTest : public QObject {
    Q_OBJECT
private slots:
    // For rows that expect a failure the last two columns are fillers: reading() returns before it
    // looks at them.
    void reading_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<qint64>("orders");
        QTest::addColumn<bool>("weekly");
        QTest::newRow("null is empty") << "null" << false << qint64(0) << false;
        QTest::newRow("weekly") << R"({"granularity":"weekly"})" << false << qint64(0) << true;
        QTest::newRow("Weekly counts as daily") << R"({"granularity":"Weekly"})" << false << qint64(0) << false;
        QTest::newRow("count as text") << R"({"summary":{"total_orders":"12"}})" << false << qint64(12) << false;
        // Text must be a whole number to count. "12.5" falls back to 0 without an error, while the
        // JSON number 12.9 in the next row is cut down to 12.
        QTest::newRow("count as real text") << R"({"summary":{"total_orders":"12.5"}})" << false << qint64(0) << false;
        QTest::newRow("count as real") << R"({"summary":{"total_orders":12.9}})" << false << qint64(12) << false;
        // From here on the value has the wrong JSON type altogether, and the reader must throw
        // instead of falling back to a default.
        QTest::newRow("branch as number") << R"({"branch_id":5})" << true << qint64(0) << false;
        QTest::newRow("summary as list") << R"({"summary":[]})" << true << qint64(0) << false;
        QTest::newRow("top items as object") << R"({"top_items":{}})" << true << qint64(0) << false;
        QTest::newRow("element not object") << R"({"daily_revenue":[1]})" << true << qint64(0) << false;
    }
    void reading() {
        QFETCH(QString, payload);
        QFETCH(bool, fails);
        // Parsed outside the exception check, so a payload that is not valid JSON cannot pass for
        // the refusal expected from fromJson.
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
        // A known source key gets its Persian label. An unknown one, such as "pos" in the next
        // line, is shown unchanged.
        QCOMPARE((SourceBreakdownItem{QStringLiteral("pos_app"), 0, 0}.label()), QStringLiteral("اپ فروشنده"));
        QCOMPARE((SourceBreakdownItem{QStringLiteral("pos"), 0, 0}.label()), QStringLiteral("pos"));
        // The maximum is 4, reached twice. An hour with 3 orders (75% of it) still counts as a
        // peak and one with 2 (50%) does not, and the hours come back in the order given.
        const std::vector<HourlyDistributionPoint> hours{{9, 4}, {12, 3}, {13, 2}, {20, 4}};
        QCOMPARE(peakHours(hours), (std::vector<qint64>{9, 12, 20}));
    }

    // The rows sit on both sides of each step. The revenue and count interval follows n / 5
    // rounded up and the average-order one n / 4 rounded up: 16 days give 4 and 4, 90 days give 18
    // and 23. Bars narrow after 7, 14 and 31 days, and dots disappear after 15.
    void chartScales_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("aovInterval");
        QTest::addColumn<double>("barWidth");
        QTest::addColumn<bool>("dots");
        QTest::newRow("1") << 1 << 1 << 1 << 18.0 << true;
        QTest::newRow("7") << 7 << 2 << 2 << 18.0 << true;
        QTest::newRow("8") << 8 << 2 << 2 << 12.0 << true;
        QTest::newRow("14") << 14 << 3 << 4 << 12.0 << true;
        QTest::newRow("15") << 15 << 3 << 4 << 7.0 << true;
        QTest::newRow("16") << 16 << 4 << 4 << 7.0 << false;
        QTest::newRow("30") << 30 << 6 << 8 << 7.0 << false;
        QTest::newRow("31") << 31 << 7 << 8 << 7.0 << false;
        QTest::newRow("32") << 32 << 7 << 8 << 4.0 << false;
        QTest::newRow("90") << 90 << 18 << 23 << 4.0 << false;
        // 200 / 5 = 40 and 200 / 4 = 50, yet both intervals stop at 30.
        QTest::newRow("200 clamped") << 200 << 30 << 30 << 4.0 << false;
    }
    // Revenue and order count rise day by day, so their maxima are the last day's 1000 × n and n,
    // while the average order value stays flat at 500. The expected axis limits follow from these
    // alone.
    void chartScales() {
        QFETCH(int, n);
        std::vector<DailyRevenuePoint> days;
        std::vector<AovTrendPoint> aov;
        for (int i = 0; i < n; ++i) {
            days.push_back({QDate(2025, 1, 1).addDays(i).toString(Qt::ISODate), 1000.0 * (i + 1), i + 1});
            aov.push_back({QDate(2025, 1, 1).addDays(i).toString(Qt::ISODate), 500.0});
        }
        const auto revenue = dailyRevenueChartPlan(days);
        const auto count = ordersCountChartPlan(days);
        const auto trend = aovChartPlan(aov);
        QTEST(revenue.labelEvery, "interval");
        QTEST(count.labelEvery, "interval");
        QTEST(trend.labelEvery, "aovInterval");
        QTEST(count.barWidth, "barWidth");
        QTEST(revenue.dots, "dots");
        QTEST(trend.dots, "dots");
        // Each chart has its own headroom over the maximum. For 7 days the revenue axis ends at
        // 1.18 × 7000 = 8260 with a grid line every 1750, and the count axis ends at 8.75.
        QCOMPARE(revenue.yMax, 1.18 * 1000.0 * n);
        QCOMPARE(revenue.gridEvery, std::ceil(1000.0 * n / 4));
        QCOMPARE(count.yMax, 1.25 * n);
        QCOMPARE(trend.yMax, 1.2 * 500.0);
    }

    void emptyScalesAndAbsentCards() {
        // All values are zero, so a scale taken from the maximum would have no height and no grid
        // step. The plans must fall back to fixed positive values. The second point carries an
        // unreadable date for the label checks.
        const std::vector<DailyRevenuePoint> zero{{QStringLiteral("2025-01-01"), 0, 0}, {QStringLiteral("x"), 0, 0}};
        QCOMPARE(dailyRevenueChartPlan(zero).yMax, 1.0);
        QCOMPARE(dailyRevenueChartPlan(zero).gridEvery, 1.0);
        QCOMPARE(ordersCountChartPlan(zero).yMax, 5.0);
        // A date the formatter cannot read is shown as it came.
        QCOMPARE(dailyRevenueChartPlan(zero).bottomLabels.at(1), QStringLiteral("x"));
        QVERIFY(dailyRevenueChartPlan(zero).tooltips.at(1).startsWith(QStringLiteral("x\n")));
        QCOMPARE(aovChartPlan({{QStringLiteral("x"), 9}}).tooltips.at(0),
                 QStringLiteral("x\nAOV: ") + MoneyFormatter::formatPrice(9) + QStringLiteral(" تومان"));
        // With no value above zero the function returns no card at all, so callers must expect
        // null. A single non-zero day is enough to get one. The card comes without a parent, hence
        // the unique_ptr that owns it.
        QVERIFY(aovTrendCard({{QStringLiteral("2025-01-01"), 0}, {QStringLiteral("2025-01-02"), 0}}) == nullptr);
        std::unique_ptr<QWidget> one(
            aovTrendCard({{QStringLiteral("2025-01-01"), 0}, {QStringLiteral("2025-01-02"), 9}}));
        QVERIFY(one);
        const std::vector<HourlyDistributionPoint> quiet{{0, 0}, {1, 0}};
        QCOMPARE(hourlyChartPlan(quiet).yMax, 5.0);
        // With a maximum of 0 any share of it is also 0, and every hour would reach the peak
        // limit. No orders must mean no peak hours, and the card then leaves out its peak label.
        QVERIFY(peakHours(quiet).empty());
        std::unique_ptr<QWidget> heat(hourlyHeatmapCard(quiet));
        QVERIFY(!heat->findChild<QLabel *>(QStringLiteral("peakHours")));
    }

    void hoursColoursAndBars() {
        // Maximum 8: every hour with 6 or more orders is a peak hour.
        std::vector<HourlyDistributionPoint> day;
        for (qint64 h = 0; h < 24; ++h)
            day.push_back({h, h == 12 ? 8 : h == 13 ? 6 : h == 20 ? 5 : 1});
        QCOMPARE(peakHours(day), (std::vector<qint64>{12, 13}));
        const auto plan = hourlyChartPlan(day);
        // Hour 3 has a label and hour 4 an empty one: the list keeps an entry for an unlabelled
        // hour, so positions still match the hours.
        QCOMPARE(plan.bottomLabels.at(3), QStringLiteral("۳:۰۰"));
        QVERIFY(plan.bottomLabels.at(4).isEmpty());
        QCOMPARE(plan.shades.at(12), 1.0);
        // Shades run from 0.3 up to 1.0 by share of the maximum: 1 order of 8 gives 0.3 + 0.7 / 8
        // = 0.3875. The tolerance leaves room for rounding.
        QVERIFY(qAbs(plan.shades.at(0) - (0.3 + 0.7 / 8)) < 0.01);
        QCOMPARE(plan.tooltips.at(12), QStringLiteral("ساعت ۱۲:۰۰\n۸ سفارش"));
        QCOMPARE(plan.gridEvery, 0.0);
        QCOMPARE(plan.leftAxisWidth, 0);

        // The slices' colours come round again and are the theme's own hues in each theme.
        for (const auto *t : {&qiro::app::AppTheme::light(), &qiro::app::AppTheme::dark()}) {
            QCOMPARE(fulfillmentColour(4, *t), fulfillmentColour(0, *t));
            QCOMPARE(fulfillmentColour(1, *t), t->hues.sky);
            QCOMPARE(sourceColour(6, *t), sourceColour(0, *t));
            QCOMPARE(sourceColour(0, *t), t->hues.indigo);
        }
        // The fill is value over maximum with a floor of 0.02, so 1 of 1000 (0.001) is raised to
        // 0.02. A maximum of 0 gives the floor too, instead of a division by zero.
        QCOMPARE(topItemBarFill(0, 0), 0.02);
        QCOMPARE(topItemBarFill(50, 100), 0.5);
        QCOMPARE(topItemBarFill(1, 1000), 0.02);
    }

    // The colour is chosen from the unrounded rate and turns red only above 10. That is why 10.0
    // and 10.04 show the same text in different colours.
    void kpiCancellationColour_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("dark");
        QTest::newRow("10 is amber") << 10.0 << "۱۰.۰٪" << false << false;
        QTest::newRow("10.04 is red") << 10.04 << "۱۰.۰٪" << true << false;
        QTest::newRow("amber in the dark theme") << 10.0 << "۱۰.۰٪" << false << true;
        QTest::newRow("red in the dark theme") << 10.04 << "۱۰.۰٪" << true << true;
    }
    void kpiCancellationColour() {
        QFETCH(double, rate);
        QFETCH(bool, dark);
        OrderAnalyticsSummary s;
        s.cancellationRate = rate;
        QWidget host;
        const ThemeData &theme = AppTheme::forBrightness(dark);
        AppTheme::apply(&host, theme);
        auto *card = revenueKpiSummaryCard(s);
        // The card is built without a parent and joins the themed host here. The host then owns it
        // and deletes it at the end of the slot.
        card->setParent(&host);
        auto *value = card->findChild<QLabel *>(QStringLiteral("kpiCancelValue"));
        QVERIFY(value);
        QTEST(value->text(), "text");
        host.resize(400, 300);
        card->resize(400, 300);
        host.show();
        // Lets the show and style events run first, so that the palette read next is the one the
        // label is really painted with.
        QApplication::processEvents();
        const QColor shown = value->palette().color(QPalette::WindowText);
        QFETCH(bool, red);
        QCOMPARE(shown.rgb(), (red ? cancelRed(theme) : peakAmber(theme)).rgb());
    }

    // The card is set to right-to-left, as in a Persian layout, to prove that the time axis is not
    // mirrored with it.
    void chartsRunLeftToRight() {
        // The first day is the busy one: its mark stands at the chart's left.
        const std::vector<DailyRevenuePoint> days{{QStringLiteral("2025-01-01"), 900, 9},
                                                  {QStringLiteral("2025-01-02"), 0, 0},
                                                  {QStringLiteral("2025-01-03"), 0, 0}};
        for (bool bars : {false, true}) {
            AnimationTestClock animations;
            std::unique_ptr<QWidget> card(bars ? ordersCountBarChart(days, false) : dailyRevenueLineChart(days, false));
            card->setLayoutDirection(Qt::RightToLeft);
            card->resize(600, 320);
            card->show();
            auto *chart = card->findChild<QWidget *>(QStringLiteral("analyticsChart"));
            QVERIFY(chart);
            animations.settle(200); // the 150 ms entry animation
            const QImage image = chart->grab().toImage();
            int left = 0, right = 0;
            // Only the top third is scanned. The busy day reaches about 85% of the axis as a line
            // (900 of 1062) and 80% as a bar (9 of 11.25), while the zero days stay at the base,
            // so coloured pixels up here belong to the first day.
            for (int y = 0; y < image.height() / 3; ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (qAbs(c.green() - 0xBB) < 30 && qAbs(c.red() - 0x5E) < 40 && c.blue() > 0x70)
                        (x < image.width() / 2 ? left : right)++;
                }
            // More than 10 matching pixels are asked for on the left, so a few stray ones do not
            // pass, but not one is allowed on the right.
            QVERIFY2(left > 10 && right == 0, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
        }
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
        // The shots above went through both themes and two widths. Theme and size are set again
        // here because the spacing checks below depend on the window's width.
        AppTheme::apply(&h.window, AppTheme::light());
        h.window.resize(1280, 800);

        // An order placed and paid: the count and the money in hand move.
        auto placed = waitFor(h.live->placeOrder().placeOrder(espresso()));
        QVERIFY(placed);
        waitFor(h.live->syncEngine().triggerSync()); // the station's hub kept it first
        auto *page = h.window.findChild<OrdersAnalyticsPage *>(QStringLiteral("ordersAnalyticsPage"));
        QVERIFY(page);
        // Narrowed after its figures came: the page's end still clears the bottom bar and the floating button.
        const auto endSpace = [&] {
            // Carries out waiting deleteLater calls first, so that findChild cannot return a
            // spacer already given up by a rebuild. A missing spacer gives -1, which keeps the
            // polling checks trying.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto *space = page->findChild<QWidget *>(QStringLiteral("orders_analytics_bottom_space"));
            return space ? space->height() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(endSpace(), 16, 15000);
        h.window.resize(850, 800);
        QTRY_COMPARE_WITH_TIMEOUT(endSpace(), 108, 15000);
        h.window.resize(1280, 800);
        QTRY_COMPARE_WITH_TIMEOUT(endSpace(), 16, 15000);
        waitFor(page->refresh());
        QTRY_COMPARE_WITH_TIMEOUT(valueOf(h, "kpiOrdersValue"),
                                  MoneyFormatter::convertEnglishToPersianNumbers(QStringLiteral("4")), 15000);
        // The new order is still unpaid: it raises the count from 3 to 4 but must leave the
        // delivered amount alone.
        QCOMPARE(valueOf(h, "kpiDeliveredValue"), deliveredBefore);

        // Pays the order's whole total of 130,000; the order is expected to come back confirmed.
        Json payment = Json::object({{"amount", 130000.0}, {"payment_method", "cash"}});
        ApiResponse<Order> paid;
        try {
            paid = waitFor(h.live->ordersRepository().recordPayment(placed->id, payment));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(paid.isOffline); // kept on the stored order; the cloud hears of it from the queue
        QCOMPARE(paid.data.status, QStringLiteral("confirmed"));
        // The queued payment is sent before the page is refreshed, so that the new figures can
        // include it.
        waitFor(h.live->syncEngine().triggerSync());
        waitFor(page->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(valueOf(h, "kpiDeliveredValue") != deliveredBefore, 15000);
        // The sample delivered order (120,000) and this paid one.
        QVERIFY(valueOf(h, "kpiDeliveredValue").startsWith(MoneyFormatter::formatPrice(250000.0)));
        for (bool dark : {false, true})
            for (int width : {390, 1280})
                shoot(&h.window, QStringLiteral("after_payment"), dark, width, QStringLiteral("orders_analytics"));
        // Each card whole, also those below the fold.
        for (bool dark : {false, true}) {
            shoot(&h.window, QStringLiteral("cards"), dark, 1280, QStringLiteral("orders_analytics"));
            // A card may be absent, as the average-order one is when all its values are zero, so
            // each is looked up and skipped if not found.
            for (const char *name : {"dailyRevenueChart", "ordersCountChart", "fulfillmentChart", "sourceChart",
                                     "topItemsCard", "hourlyCard", "aovCard"})
                if (auto *card = h.window.findChild<QWidget *>(QString::fromLatin1(name)))
                    card->grab().save(qiro_test_paths::binaryDir() +
                                      QStringLiteral("/screenshots/orders_analytics_card_%1_%2.png")
                                          .arg(QString::fromLatin1(name), dark ? "dark" : "light"));
        }
    }
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(OrdersAnalyticsTest)
#include "tst_orders_analytics.moc"

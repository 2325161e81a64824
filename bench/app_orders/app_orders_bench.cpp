// The orders list of a busy day: 5,000 orders loaded for today, then a change
// of the search text or the price range narrows them and the page paints once
// (the list, its count and the first cards). The real composition root and
// root view run against the stand-in cloud with the sample café's owner.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/fonts/fonts.h"
#include "core/networking/api_client.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/presentation/orders_list_page.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;
using Json = qiro::common::json::Json;

namespace {

// The number of orders posted and also the count the constructor waits for before anything is
// timed. At 12 seconds apart, 5,000 orders cover about 16 h 40 min, so those starting at 04:30 end
// near 21:10 on the same date.
constexpr int kOrders = 5000;

struct App {
    QTemporaryDir dir;
    // Starts at the real time because the order times below come from the real clock, so both
    // agree on which day is today.
    qiro::common::FakeClock clock{QDateTime::currentDateTime()};
    std::unique_ptr<qiro::testkit::StandInCloud> cloud;
    QMainWindow window;
    // Owned by the window once it is the central widget. The page below also belongs to the widget
    // tree, so neither is deleted here.
    RootView *view = nullptr;
    orders::OrdersListPage *page = nullptr;

    // The order of steps matters: cloud and routes first, then the root that is pointed at them,
    // then sign-in, orders, branch and page. All of it runs before the first timed iteration.
    App() {
        qiro::testkit::StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        cloud = std::make_unique<qiro::testkit::StandInCloud>(o);
        qiro::testkit::installDefaultRoutes(*cloud);
        CompositionRootOptions c;
        c.env = AppEnv::forBaseUrl(cloud->baseUrl().toString());
        c.clock = &clock;
        c.paths =
            std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                                            dir.filePath(QStringLiteral("keys")));
        c.preferencesBackend = std::make_unique<MemoryPreferencesBackend>(std::map<QString, PreferenceValue>{});
        c.secureStorage = std::make_unique<FakeSecureStorage>(&clock);
        c.window = &window;
        // Reports success without starting a process, so no print agent runs beside the
        // measurement.
        c.agentStarter = [](const QString &, const QStringList &) { return true; };
        view = new RootView(std::make_unique<CompositionRoot>(std::move(c)), &window);
        window.setCentralWidget(view);
        window.resize(1280, 800);
        window.show();
        CompositionRoot &root = view->root();
        QTest::qWaitFor([&] { return !root.authController().isLoading(); }, 5000);
        root.splashCompleted().markCompleted();
        waitFor(root.authRepository().requestOtp(standin::kOwnerPhone));
        auto session = waitFor(
            root.authRepository().verifySigninOtp(*cloud->lastCodeFor(standin::kOwnerPhone), standin::kOwnerPhone));
        waitFor(root.authController().setSession(session));

        // The day's orders, placed over the day with a few foods and statuses.
        const QStringList foods = {QStringLiteral("لاته"), QStringLiteral("اسپرسو"), QStringLiteral("کیک شکلاتی"),
                                   QStringLiteral("چای"), QStringLiteral("آب معدنی")};
        const QStringList statuses = {QStringLiteral("pending"), QStringLiteral("confirmed"),
                                      QStringLiteral("preparing"), QStringLiteral("ready"),
                                      QStringLiteral("delivered")};
        QDateTime start = QDateTime::currentDateTime();
        start.setTime(QTime(4, 30));
        // Before 04:30 the run still belongs to the previous day: at 02:00 the first order is
        // placed at 04:30 yesterday, at 10:00 it is placed at 04:30 today.
        if (QDateTime::currentDateTime().time() < QTime(4, 30)) start = start.addDays(-1);
        for (int i = 0; i < kOrders; ++i) {
            // Unit prices step from 30,000 to 225,000 and repeat every 40 orders. Order 14 has a
            // unit price of 100,000 and a quantity of 3, so its total is 300,000.
            const double price = 30000 + (i % 40) * 5000;
            Json item = Json::object();
            // Foods and statuses both have five entries, so each food keeps one status, and the
            // first food, which the search looks for, is in 1,000 of the 5,000 orders.
            item["food_name"] = foods[i % foods.size()].toStdString();
            item["quantity"] = 1 + i % 3;
            item["unit_price"] = price;
            item["total_price"] = price * (1 + i % 3);
            Json body = Json::object();
            body["branch_id"] = standin::kBranchCenterId.toStdString();
            body["status"] = statuses[i % statuses.size()].toStdString();
            body["customer_name"] = QStringLiteral("مشتری %1").arg(i).toStdString();
            body["items"] = Json::array({item});
            body["total"] = price * (1 + i % 3);
            // The final Z is plain text in the pattern, so without toUTC() a local time would be
            // sent marked as UTC.
            body["placed_at"] =
                start.addSecs(i * 12).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
            waitFor(root.apiClient().post(QStringLiteral("/v1/vendor/orders"), body));
        }
        // The branch is chosen after the orders are in: its channel's events would reload the list for each.
        root.vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        root.ordersFilter().reset();
        view->router().go(QStringLiteral("/orders/list"));
        QTest::qWaitFor([&] { return view->router().currentPath() == QStringLiteral("/orders/list"); }, 10000);
        // The condition also stores the page it finds, which paintAfter reads later for its count.
        QTest::qWaitFor([&] { return (page = window.findChild<orders::OrdersListPage *>()) != nullptr; }, 10000);
        // Not loading is not enough, since that also holds before a load begins; the full count
        // shows that the orders have arrived.
        QTest::qWaitFor(
            [&] { return !root.ordersList().isLoading() && root.ordersList().orders().size() >= std::size_t(kOrders); },
            60000);
    }
};

// Built on the first call, which must come after main has made the QApplication, and shared by all
// benchmarks and their repeated runs. It is never deleted, so no widget is destroyed after the
// QApplication at exit.
App &app() {
    static App *a = new App;
    return *a;
}

// Times the change, the layout and one render of the whole window. The change receives a step
// number that starts at 0 in each run.
void paintAfter(benchmark::State &state, int width, const std::function<void(int)> &change) {
    App &a = app();
    a.window.resize(width, 800);
    // Settles the new width before the loop, so the first iteration does not pay for the resize.
    QCoreApplication::processEvents();
    QImage target(a.window.size() * a.window.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        change(i++);
        // Delivers only the waiting layout requests, so the paint sees the new geometry while
        // other queued events stay out of the timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter p(&target);
        a.window.render(&p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        QCoreApplication::processEvents();
        // processEvents() leaves deferred deletes waiting, so they are sent by hand; otherwise
        // replaced widgets would pile up from one iteration to the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["orders"] = double(a.view->root().ordersList().orders().size());
    // Describes the last change only: after an even number of search steps the query is empty,
    // after an odd number it holds a text.
    state.counters["shown"] = double(a.page->shownCount());
}

// Every other text is empty, so the steps narrow and widen the list in turn and the mean covers
// both. The second text begins 111 customer names: 12, 120 to 129 and 1200 to 1299.
void searchChange(int i) {
    static const QStringList texts = {QStringLiteral("لاته"), QString(), QStringLiteral("مشتری 12"), QString()};
    app().view->root().ordersFilter().setSearchQuery(texts[i % texts.size()]);
}

void priceChange(int i) {
    orders::OrdersFilterNotifier &f = app().view->root().ordersFilter();
    orders::OrdersFilterNotifier::Filters filters;
    // The filters are built anew for each step, so today's preset and the current dates are put
    // back in and only the price differs.
    filters.datePreset = orders::OrderDatePreset::today;
    const auto range = f.state();
    filters.dateFrom = range.dateFrom;
    filters.dateTo = range.dateTo;
    // Even steps set the range and odd steps leave it unset, so each step differs from the one
    // before.
    if (i % 2 == 0) filters.priceRange = std::make_pair(100000.0, 200000.0);
    f.setFilters(filters);
}

void BM_OrdersSearchAndPaintWide(benchmark::State &state) { paintAfter(state, 1280, searchChange); }
BENCHMARK(BM_OrdersSearchAndPaintWide)->Unit(benchmark::kMillisecond);

void BM_OrdersSearchAndPaintNarrow(benchmark::State &state) { paintAfter(state, 390, searchChange); }
BENCHMARK(BM_OrdersSearchAndPaintNarrow)->Unit(benchmark::kMillisecond);

void BM_OrdersPriceRangeAndPaint(benchmark::State &state) { paintAfter(state, 1280, priceChange); }
BENCHMARK(BM_OrdersPriceRangeAndPaint)->Unit(benchmark::kMillisecond);

// The narrowing alone, without widgets: 5,000 orders through the search text.
void BM_OrdersFilterOnly(benchmark::State &state) {
    // Reads the loaded orders in place. The loop runs no events, so nothing reloads the list while
    // it is being filtered.
    const auto &all = app().view->root().ordersList().orders();
    orders::OrdersFilterState filter;
    filter.searchQuery = QStringLiteral("لاته");
    for (auto _ : state)
        benchmark::DoNotOptimize(orders::applySearchAndPrice(all, filter));
}
BENCHMARK(BM_OrdersFilterOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Must be set before the QApplication, which picks its platform when built. A value already
    // set is kept, so the run can also be watched on a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Fonts and theme are prepared here so that their first-use cost does not land in the first
    // benchmark.
    qiro::common::fonts::registerFonts();
    AppTheme::prewarm();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The inventory dashboard with 2,000 stock rows and 5,000 ledger lines already
// held (opening the page until it is laid out and painted, stock tab and
// transactions tab), and the analytics body with a year of daily points. The
// pages run in the real signed-in root; the lists are set in memory, so the
// figures are the pages' own work and not the network's.
#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/fonts/fonts.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/inventory/module/inventory_module.h"
#include "features/inventory/presentation/inventory_analytics_page.h"
#include "features/inventory/presentation/inventory_dashboard_page.h"
#include "features/inventory/state/inventory_state.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::waitFor;
namespace inv = qiro::app::inventory;
namespace standin = qiro::testkit::standin;

namespace {

struct App {
    QTemporaryDir dir;
    qiro::common::FakeClock clock;
    std::unique_ptr<qiro::testkit::StandInCloud> cloud;
    QMainWindow window;
    RootView *view = nullptr;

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
        // Reports success without launching anything, so no agent process runs beside the
        // measurements.
        c.agentStarter = [](const QString &, const QStringList &) { return true; };
        view = new RootView(std::make_unique<CompositionRoot>(std::move(c)), &window);
        // The window takes ownership of the view here, so the view member is a plain pointer and
        // must not be deleted.
        window.setCentralWidget(view);
        window.resize(1280, 800);
        window.show();
        // Sign-in starts only once the auth controller has finished loading. The wait is capped at
        // 5 seconds and its result is dropped, so a timeout falls through to the next step.
        CompositionRoot &root = view->root();
        (void)QTest::qWaitFor([&] { return !root.authController().isLoading(); }, 5000);
        root.splashCompleted().markCompleted();
        waitFor(root.authRepository().requestOtp(standin::kOwnerPhone));
        auto session = waitFor(
            root.authRepository().verifySigninOtp(*cloud->lastCodeFor(standin::kOwnerPhone), standin::kOwnerPhone));
        waitFor(root.authController().setSession(session));
        (void)QTest::qWaitFor([&] { return view->router().currentPath() == QStringLiteral("/dashboard"); }, 10000);
        // Filling comes after the wait for the dashboard route, when the session is set and the
        // router has had up to 10 seconds to settle.
        fill();
    }

    // The centre branch's lists, loaded once from the stand-in and then replaced by large ones.
    void fill() {
        inv::InventoryState &state = view->root().inventoryModule().state();
        const QString branch = standin::kBranchCenterId;
        waitFor(state.stock(branch).refresh());
        // Held by reference, because the same list object is refreshed here and given its large
        // page at the end.
        inv::TransactionsList &tx = state.transactions({branch, std::nullopt, false});
        waitFor(tx.refresh());
        inv::UnitCategory grams;
        grams.id = QStringLiteral("uc-weight");
        inv::UnitScale gram;
        gram.name = QStringLiteral("گرم");
        gram.isBase = true;
        grams.scales = {gram};
        grams.baseScale = gram;
        std::vector<inv::BranchInventory> rows;
        for (int i = 0; i < 2000; ++i) {
            inv::Ingredient ing;
            ing.id = QStringLiteral("ing-%1").arg(i);
            ing.name = QStringLiteral("ماده اولیه شماره %1").arg(i);
            ing.unitCategory = grams;
            inv::BranchInventory row;
            row.id = ing.id;
            row.branchId = branch;
            // Cycles from -2 to 7, so every ten rows hold two negative, one zero and seven
            // positive quantities: row 0 has -2, row 2 has 0 and row 9 has 7.
            row.quantityOnHand = (i % 10) - 2;
            row.unitPrice = 10.5 + i;
            row.ingredient = std::make_shared<const inv::Ingredient>(ing);
            rows.push_back(row);
        }
        state.stock(branch).setData(rows);
        PaginatedState<inv::InventoryTransaction> page;
        for (int i = 0; i < 5000; ++i) {
            inv::InventoryTransaction t;
            t.id = QString::number(i);
            t.type = QStringLiteral("consumption");
            t.referenceType = QStringLiteral("order");
            t.referenceId = QString::number(i / 3);
            t.notes = QStringLiteral("سفارش #%1").arg(i / 3);
            t.quantityDelta = -5;
            t.unitPriceSnapshot = 100;
            t.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
            page.items.push_back(t);
        }
        // Marks the 5,000 lines as the complete list, with no further page to fetch.
        page.hasMore = false;
        tx.setData(page);
    }
};

// Created on the first call and deliberately never deleted: a static object would be destroyed
// after main returns, when the QApplication its widgets depend on is already gone.
App &app() {
    static App *a = new App;
    return *a;
}

void BM_DashboardOpenAndPaint(benchmark::State &state) {
    App &a = app();
    const auto tab = inv::InventoryTab(state.range(0));
    inv::InventoryModule &module = a.view->root().inventoryModule();
    for (auto _ : state) {
        auto *page =
            new inv::InventoryDashboardPage(module.pageDeps({}, std::nullopt), tab, QString(standin::kBranchCenterId));
        page->resize(1280, 800);
        page->show();
        // Delivers the posted layout and paint events, so their cost falls inside the timed part
        // before grab renders the page into a pixmap.
        QApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
        // Teardown is kept out of the figure. Objects the page released with deleteLater are
        // flushed explicitly, since processEvents at this level leaves deferred deletes pending
        // and they would pile up across iterations.
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DashboardOpenAndPaint)
    ->Arg(int(inv::InventoryTab::stock))
    ->Arg(int(inv::InventoryTab::transactions))
    ->Unit(benchmark::kMillisecond);

void BM_AnalyticsYearPaint(benchmark::State &state) {
    app();
    inv::InventoryAnalytics analytics;
    const QDate first(2026, 1, 1);
    // The remainders give uneven but repeatable curves: the first value runs from 0 to 16000 and
    // the second from 0 to 360. Day 20, for example, gets 3000 and 0.
    for (int d = 0; d < 365; ++d)
        analytics.trends.push_back({first.addDays(d).toString(Qt::ISODate), 1000.0 * (d % 17), 90.0 * (d % 5)});
    for (int i = 0; i < 5; ++i) {
        analytics.topValuableItems.push_back({QStringLiteral("قلم %1").arg(i), QStringLiteral("گرم"), 100, 5000, 20});
        analytics.fastMovingItems.push_back({QStringLiteral("قلم %1").arg(i), QStringLiteral("گرم"), 100, 5000, 12});
    }
    for (auto _ : state) {
        // The host is on the stack and owns header and body, so both are destroyed at the end of
        // each iteration, and that teardown is part of the time.
        QWidget host;
        AppTheme::apply(&host, AppTheme::light());
        auto *header = new QWidget(&host);
        QWidget *body = inv::buildInventoryAnalyticsContent(analytics, header);
        body->setParent(&host);
        body->resize(1280, 2000);
        // Reparenting hides a widget, so show must follow setParent. The host itself is never
        // shown; grab is what draws the body.
        body->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(body->grab());
    }
}
BENCHMARK(BM_AnalyticsYearPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Must precede the QApplication constructor, which picks the platform plugin. A value already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    qiro::common::fonts::registerFonts();
    AppTheme::prewarm();
    app();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The tables page with 300 tables in 12 sections: laid out and painted with
// its lists loaded (target: 50 ms), and opened with the lists in the
// response cache until painted. The page runs in the real signed-in root
// against the stand-in.
#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "features/tables/presentation/tables_page.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::waitFor;
namespace tbl = qiro::app::tables;
namespace standin = qiro::testkit::standin;

namespace {

struct App {
    QTemporaryDir dir;
    qiro::common::FakeClock clock;
    std::unique_ptr<qiro::testkit::StandInCloud> cloud;
    QMainWindow window;
    RootView *view = nullptr;

    App() {
        clock.setNow(QDateTime::currentDateTime());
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
        c.agentStarter = [](const QString &, const QStringList &) { return true; };
        c.lanHub = lan::LanHubOptions{.enabled = false};
        view = new RootView(std::make_unique<CompositionRoot>(std::move(c)), &window);
        window.setCentralWidget(view);
        window.resize(1280, 800);
        window.show();
        CompositionRoot &root = view->root();
        (void)QTest::qWaitFor([&] { return !root.authController().isLoading(); }, 5000);
        root.splashCompleted().markCompleted();
        waitFor(root.authRepository().requestOtp(standin::kOwnerPhone));
        auto session = waitFor(
            root.authRepository().verifySigninOtp(*cloud->lastCodeFor(standin::kOwnerPhone), standin::kOwnerPhone));
        waitFor(root.authController().setSession(session));
        root.vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        fill();
    }

    // Ten more sections and 288 more tables in the centre branch.
    void fill() {
        tbl::TablesModule &m = view->root().tablesModule();
        std::vector<QString> groups = {QStringLiteral("tgr-0001"), QStringLiteral("tgr-0002")};
        for (int g = 0; g < 10; ++g) {
            tbl::TableGroupPayload p;
            p.branchId = standin::kBranchCenterId;
            p.name = QStringLiteral("بخش %1").arg(g + 3);
            p.sortOrder = g + 3;
            groups.push_back(waitFor(m.groups().create(p)).id);
        }
        for (int i = 13; i <= 300; ++i) {
            tbl::TablePayload p;
            p.branchId = standin::kBranchCenterId;
            p.tableNumber = QString::number(i);
            p.capacity = 2 + i % 6;
            p.tableGroupId = groups[size_t(i % 12)];
            waitFor(m.tables().create(p));
        }
    }
};

App &app() {
    static App *a = new App;
    return *a;
}

void BM_TablesPageOpenAndPaint(benchmark::State &state) {
    App &a = app();
    tbl::TablesModule &m = a.view->root().tablesModule();
    for (auto _ : state) {
        auto *page = new tbl::TablesPage(tbl::TablesPageDeps{m.tables(), m.groups(), a.view->root()});
        page->resize(1280, 800);
        page->show();
        (void)QTest::qWaitFor([&] { return page->loadedTables() >= 300; }, 20000);
        QApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
        state.PauseTiming();
        delete page;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TablesPageOpenAndPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The loaded page laid out again (a new width) and painted whole: the target's figure.
void BM_TablesPageLayoutAndPaint(benchmark::State &state) {
    App &a = app();
    tbl::TablesModule &m = a.view->root().tablesModule();
    auto *page = new tbl::TablesPage(tbl::TablesPageDeps{m.tables(), m.groups(), a.view->root()});
    page->resize(1280, 800);
    page->show();
    (void)QTest::qWaitFor([&] { return page->loadedTables() >= 300; }, 20000);
    QApplication::processEvents();
    int width = 1280;
    for (auto _ : state) {
        width = width == 1280 ? 1279 : 1280;
        page->resize(width, 800);
        QApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
    }
    delete page;
}
BENCHMARK(BM_TablesPageLayoutAndPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The employees page with 500 employees and the activity log of 10,000
// entries (paged by the cloud), laid out and painted with their lists loaded
// (target: 50 ms each). The pages run in the real signed-in root against the
// stand-in.
#include <QApplication>
#include <QLineEdit>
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
#include "features/activity_log/data/activity_log_models.h"
#include "features/activity_log/module/activity_log_module.h"
#include "features/activity_log/presentation/activity_logs_page.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/staff/data/staff_repository.h"
#include "features/staff/module/staff_module.h"
#include "features/staff/presentation/employees_page.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::waitFor;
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
        qiro::testkit::addStandInEmployees(*cloud, 500);
        qiro::testkit::addStandInActivityEntries(*cloud, 10000);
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
    }
};

App &app() {
    static App *a = new App;
    return *a;
}

// The employees page with 500 employees loaded, laid out again and painted whole (target: 50 ms).
void BM_EmployeesPageLayoutAndPaint(benchmark::State &state) {
    App &a = app();
    CompositionRoot &root = a.view->root();
    auto *page = new staff::EmployeesListPage(staff::EmployeesPageDeps{root.staffModule().lists(), root});
    page->resize(1280, 800);
    page->show();
    (void)QTest::qWaitFor([&] { return page->shownEmployees().size() >= 500; }, 20000);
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
BENCHMARK(BM_EmployeesPageLayoutAndPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// The employees list rebuilt from the loaded 500 (a search typed and cleared) and painted.
void BM_EmployeesPageRebuildAndPaint(benchmark::State &state) {
    App &a = app();
    CompositionRoot &root = a.view->root();
    auto *page = new staff::EmployeesListPage(staff::EmployeesPageDeps{root.staffModule().lists(), root});
    page->resize(1280, 800);
    page->show();
    (void)QTest::qWaitFor([&] { return page->shownEmployees().size() >= 500; }, 20000);
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("employees_search"));
    for (auto _ : state) {
        search->setText(QStringLiteral("x"));
        search->clear();
        QApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
    }
    delete page;
}
BENCHMARK(BM_EmployeesPageRebuildAndPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// The activity log of 10,000 entries: its first pages loaded, laid out again and painted (target: 50 ms).
void BM_ActivityLogPageLayoutAndPaint(benchmark::State &state) {
    App &a = app();
    CompositionRoot &root = a.view->root();
    activity::ActivityLogs &logs = root.activityLogModule().logs();
    auto *page = new activity::ActivityLogsPage(activity::ActivityLogsPageDeps{logs, root, std::nullopt});
    page->resize(1280, 800);
    page->show();
    (void)QTest::qWaitFor([&] { return page->shownEntries() >= 20; }, 20000);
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
BENCHMARK(BM_ActivityLogPageLayoutAndPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

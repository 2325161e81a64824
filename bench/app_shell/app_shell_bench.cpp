// A route change in the signed-in shell: the router builds the new page, the
// shell takes it in (history, side bar or hub, header), then the window is
// laid out and painted once. The real composition root and root view run
// against the stand-in cloud with the sample café's owner signed in.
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
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;

namespace {

// Every benchmark here uses the same signed-in app, so a run starts on the page where the one
// before it stopped. The clock and the window are handed to the root by address and have to
// outlive the view.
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
        // Preferences start empty and stay in memory, so nothing saved on this machine changes
        // what the shell shows.
        c.preferencesBackend = std::make_unique<MemoryPreferencesBackend>(std::map<QString, PreferenceValue>{});
        c.secureStorage = std::make_unique<FakeSecureStorage>(&clock);
        c.window = &window;
        // Claims success without launching anything, so no agent process competes for the
        // processor.
        c.agentStarter = [](const QString &, const QStringList &) { return true; };
        view = new RootView(std::make_unique<CompositionRoot>(std::move(c)), &window);
        window.setCentralWidget(view);
        window.resize(1280, 800);
        window.show();
        CompositionRoot &root = view->root();
        // Start-up loading of the sign-in state has to end before the splash is marked complete
        // and a session is set.
        QTest::qWaitFor([&] { return !root.authController().isLoading(); }, 5000);
        root.splashCompleted().markCompleted();
        waitFor(root.authRepository().requestOtp(standin::kOwnerPhone));
        auto session = waitFor(
            root.authRepository().verifySigninOtp(*cloud->lastCodeFor(standin::kOwnerPhone), standin::kOwnerPhone));
        waitFor(root.authController().setSession(session));
        // Setting the session makes the app move to the dashboard by itself. Waiting for that
        // keeps this move from falling into the first timed route change.
        QTest::qWaitFor([&] { return view->router().currentPath() == QStringLiteral("/dashboard"); }, 10000);
    }
};

// Made on first use, when the QApplication exists, and never deleted, so its widgets are not torn
// down after the QApplication at exit.
App &app() {
    static App *a = new App;
    return *a;
}

void routeChange(benchmark::State &state, int width, const QStringList &paths) {
    App &a = app();
    a.window.resize(width, 800);
    // Lets the shell settle at the new width before the loop, so that switching between wide and
    // narrow is not timed.
    QCoreApplication::processEvents();
    Router &router = a.view->router();
    QImage target(a.window.size() * a.window.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        // Goes round the paths in order: with four of them, step 5 opens the second again.
        // Neighbours must differ, the last and the first included, or a step would go to the page
        // already open.
        router.go(paths[i++ % paths.size()]);
        // Layout and one paint of the whole window, as the next frame would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter p(&target);
        a.window.render(&p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        // The rest of the events and the deletion of the old page are left out of the time.
        // Deferred deletes need their own call, because processEvents() does not run them and old
        // pages would pile up.
        state.PauseTiming();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// Ends with the dashboard, where the app stands after sign-in, so the first step of a fresh app is
// a real change.
void BM_ShellRouteChangeWide(benchmark::State &state) {
    routeChange(
        state, 1280,
        {QStringLiteral("/foods"), QStringLiteral("/menus"), QStringLiteral("/tables"), QStringLiteral("/dashboard")});
}
BENCHMARK(BM_ShellRouteChangeWide)->Unit(benchmark::kMillisecond);

// Visits /catalog and /locations in place of /menus and /tables, so its mean is not a page by page
// match for the wide one.
void BM_ShellRouteChangeNarrow(benchmark::State &state) {
    routeChange(state, 390,
                {QStringLiteral("/catalog"), QStringLiteral("/foods"), QStringLiteral("/locations"),
                 QStringLiteral("/dashboard")});
}
BENCHMARK(BM_ShellRouteChangeNarrow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Done before any benchmark, so that loading fonts and preparing the theme do not count as
    // part of a route change.
    qiro::common::fonts::registerFonts();
    AppTheme::prewarm();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

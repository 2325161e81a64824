// Start of the app module, offscreen: the real start-up steps, the
// composition root and the root view, until the sign-in page has painted.
// The splash intro runs on a fake clock, so its 1.5 s of animation are
// skipped in virtual time and the figure is the app's own work.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <benchmark/benchmark.h>

#include "app/composition_root.h"
#include "app/startup.h"
#include "common/async/clock.h"
#include "common/fonts/fonts.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/auth_controller.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using namespace std::chrono_literals;

namespace {

qiro::testkit::StandInCloud &cloud(const QString &dir) {
    static qiro::testkit::StandInCloud *c = [&dir] {
        qiro::testkit::StandInCloud::Options o;
        o.dataDirectory = dir;
        o.quiet = true;
        auto *made = new qiro::testkit::StandInCloud(o);
        qiro::testkit::installDefaultRoutes(*made);
        return made;
    }();
    return *c;
}

// One start: returns false when the sign-in page never came.
bool startOnce(const QString &dir, qiro::common::FakeClock &clock) {
    QMainWindow window;
    window.resize(1280, 800);
    CompositionRootOptions o;
    o.env = AppEnv::forBaseUrl(cloud(dir).baseUrl().toString());
    o.clock = &clock;
    o.paths = std::make_unique<FixedAppPaths>(dir + QStringLiteral("/app"), dir + QStringLiteral("/docs"),
                                              dir + QStringLiteral("/keys"));
    o.preferencesBackend = std::make_unique<MemoryPreferencesBackend>(std::map<QString, PreferenceValue>{});
    o.secureStorage = std::make_unique<FakeSecureStorage>(&clock);
    o.window = &window;
    o.agentStarter = [](const QString &, const QStringList &) { return false; };
    StartupPlatform platform;
    platform.initWindow = [] {};
    platform.setTitle = [&window](const QString &t) { window.setWindowTitle(t); };
    platform.setupNotifier = [] {};
    platform.initTray = [] {};
    platform.initAutostart = [] {};
    platform.initPush = [] {};
    auto root = runMainStartup(std::move(o), platform);
    auto *view = new RootView(std::move(root), &window);
    window.setCentralWidget(view);
    window.show();
    AuthController &auth = view->root().authController();
    if (!QTest::qWaitFor([&] { return !auth.isLoading(); }, 10000)) return false;
    clock.advance(1500ms);
    Router &router = view->router();
    if (!QTest::qWaitFor([&] { return router.currentPath() == QStringLiteral("/signin"); }, 10000)) return false;
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
    window.setCentralWidget(nullptr);
    delete view;
    return true;
}

void run(benchmark::State &state) {
    QTemporaryDir dir;
    cloud(dir.filePath(QStringLiteral("cloud"))); // the stand-in is no part of the figure
    int n = 0;
    for (auto _ : state) {
        qiro::common::FakeClock clock;
        const QString where = dir.filePath(QString::number(n++));
        if (!startOnce(where, clock)) state.SkipWithError("the sign-in page did not appear");
    }
}

// The first start of the process: fonts, themes and pictures are loaded here.
void BM_ColdStartToSignin(benchmark::State &state) { run(state); }
// Later starts in the same process, for the app's own share.
void BM_StartToSignin(benchmark::State &state) { run(state); }

} // namespace

BENCHMARK(BM_ColdStartToSignin)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToSignin)->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    qiro::common::fonts::registerFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

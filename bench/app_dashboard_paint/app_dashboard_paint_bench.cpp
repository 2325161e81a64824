// The dashboard opened again from the summary already held (target: painted
// within 100 ms of the route opening): the real composition root against the
// stand-in cloud, signed in as the sample owner, 1280 wide.
#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/dashboard/presentation/dashboard_cards.h"
#include "features/dashboard/presentation/dashboard_page.h"
#include "features/lan/module/lan_hub_module.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
namespace standin = qiro::testkit::standin;

namespace {

template <class F>
bool spinUntil(F &&condition, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_DashboardPaintFromCache(benchmark::State &state) {
    QTemporaryDir dir;
    qiro::common::FakeClock clock;
    clock.setNow(QDateTime::currentDateTime());
    qiro::testkit::StandInCloud::Options o;
    o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
    o.quiet = true;
    qiro::testkit::StandInCloud cloud(o);
    qiro::testkit::installDefaultRoutes(cloud);
    QMainWindow window;
    CompositionRootOptions r;
    r.env = AppEnv::forBaseUrl(cloud.baseUrl().toString());
    r.clock = &clock;
    r.paths = std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                                              dir.filePath(QStringLiteral("keys")));
    r.preferencesBackend = std::make_unique<MemoryPreferencesBackend>();
    r.secureStorage = std::make_unique<FakeSecureStorage>(&clock);
    r.window = &window;
    r.agentStarter = [](const QString &, const QStringList &) { return true; };
    r.lanHub = qiro::app::lan::LanHubOptions{.enabled = false};
    QApplication::setLayoutDirection(Qt::RightToLeft);
    window.resize(1280, 860);
    auto *view = new RootView(std::make_unique<CompositionRoot>(std::move(r)), &window);
    window.setCentralWidget(view);
    window.show();
    CompositionRoot &root = view->root();
    spinUntil([&] { return !root.authController().isLoading(); });
    root.splashCompleted().markCompleted();
    qiro::common::waitFor(root.authRepository().requestOtp(standin::kOwnerPhone));
    const AuthSession session = qiro::common::waitFor(
        root.authRepository().verifySigninOtp(*cloud.lastCodeFor(standin::kOwnerPhone), standin::kOwnerPhone));
    qiro::common::waitFor(root.authController().setSession(session));
    root.vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);

    const auto painted = [&] {
        // A rebuilt page's old cards wait hidden for their deferred delete.
        for (auto *card : window.findChildren<dashboard::TodayFinanceCard *>(QStringLiteral("todayFinanceCard")))
            if (card->isVisible()) return true;
        return false;
    };
    view->router().go(QStringLiteral("/dashboard"));
    if (!spinUntil(painted)) {
        state.SkipWithError("the dashboard never showed its figures");
        return;
    }
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        view->router().go(QStringLiteral("/orders/list"));
        spinUntil([&] { return !painted(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        // From the route opening to its figures painted.
        view->router().go(QStringLiteral("/dashboard"));
        spinUntil(painted);
        QPainter p(&image);
        window.render(&p);
        benchmark::DoNotOptimize(image.bits());
    }
    window.setCentralWidget(nullptr);
    delete view;
}
BENCHMARK(BM_DashboardPaintFromCache)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

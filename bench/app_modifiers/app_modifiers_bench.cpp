// The modifier library with 300 groups of 20 items: from a new page to its
// list laid out and painted. The page runs in the real signed-in root; its
// library is put in the state from memory, so the figure is the page's work.
// And the place-order picker for a food with 10 groups of 20 items: from the
// food's record to the sheet's body laid out and painted (target 16 ms).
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
#include "features/modifiers/module/modifiers_module.h"
#include "features/modifiers/presentation/modifier_pages.h"
#include "features/orders/presentation/place_order/modifier_picker_sheet.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using namespace qiro::app::modifiers;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;

namespace {

// A thousandth of the library changes little in the figure, so both counts may be varied; at these
// values bigLibrary() returns 6000 items.
constexpr int kGroups = 300;
constexpr int kItems = 20;

// Builds the list wholly in memory, with ids unique across it: group 2's item 5 is "mi-2-5".
QList<ModifierGroup> bigLibrary() {
    QList<ModifierGroup> out;
    for (int g = 0; g < kGroups; ++g) {
        ModifierGroup group;
        group.id = QStringLiteral("mg-%1").arg(g);
        group.name = QStringLiteral("گروه شماره %1").arg(g);
        group.venueId = standin::kVenueId;
        group.venueName = QStringLiteral("کافه نارنج");
        // The two flags overlap on purpose-free arithmetic: multiples of 3 are required (100
        // groups), multiples of 5 stackable (60), and multiples of 15 such as 0, 15 and 30 are
        // both (20).
        group.isRequired = g % 3 == 0;
        group.isStackable = g % 5 == 0;
        group.maxSelections = 3;
        group.sortOrder = g;
        for (int i = 0; i < kItems; ++i) {
            ModifierItem item;
            item.id = QStringLiteral("mi-%1-%2").arg(g).arg(i);
            item.name = QStringLiteral("گزینه %1").arg(i);
            // The adjustment is held as decimal text, running from "0" for item 0 to "19000" for
            // item 19.
            item.priceAdjustment = QString::number(i * 1000);
            group.items.push_back(item);
        }
        out << group;
    }
    return out;
}

// The signed-in application both the library page and its data come from. The root keeps the
// addresses of clock and window, so an App must stay where it was built; app() holds the one
// instance on the heap.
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
        // Reports success without starting any process.
        c.agentStarter = [](const QString &, const QStringList &) { return true; };
        // The window takes the view over as its central widget, so the raw pointer here owns
        // nothing.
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
        // The library loads once from the stand-in, then holds the big one.
        ModifierGroupsState &groups = root.modifiersModule().state().groups();
        (void)waitFor(groups.future());
        // Replaces the loaded state only after its future has been awaited, so the initial load is
        // no longer pending when the big list goes in.
        groups.setData(bigLibrary());
    }
    ModifierPageDeps deps() {
        CompositionRoot &root = view->root();
        return ModifierPageDeps{root.modifiersModule().state(), root.modifiersModule().inventory(),
                                root.vendorContext()};
    }
};

// Built on the first call and never deleted, so its window is not torn down after main's
// QApplication has gone. The first call needs that QApplication to exist.
App &app() {
    static App *a = new App;
    return *a;
}

// From a new page to the library's cards laid out and painted once.
void BM_ModifierLibraryPaint(benchmark::State &state) {
    QWidget host;
    AppTheme::apply(&host, AppTheme::light());
    host.setLayoutDirection(Qt::RightToLeft);
    host.resize(int(state.range(0)), 800);
    host.show();
    // Sized in device pixels: a 390 by 800 host at a ratio of 2 needs 780 by 1600. Allocated
    // outside the loop, so its cost is not timed.
    QImage target(host.size() * host.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto *page = new ModifierGroupsListPage(app().deps(), &host);
        page->setGeometry(host.rect());
        page->show();
        // No event loop runs inside the iteration, so posted layout requests are delivered by
        // hand; without this the paint could show a stale layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter p(&target);
        // Paints the host and its children straight into the image, without waiting for a paint
        // event.
        host.render(&p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        // Teardown is left out of the time. The page must still go before the next pass, or the
        // host would paint it again along with the new one.
        state.PauseTiming();
        delete page;
        // Also frees objects given to deleteLater, which would otherwise pile up from pass to
        // pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModifierLibraryPaint)->Arg(390)->Arg(1280)->Unit(benchmark::kMillisecond);

// A food of the menu tree with 10 groups of 20 items: chips, stackable rows, one required group.
qiro::common::json::Json pickerFood() {
    using qiro::common::json::Json;
    Json groups = Json::array();
    for (int g = 0; g < 10; ++g) {
        Json items = Json::array();
        for (int i = 0; i < 20; ++i)
            items.push_back(Json::object({{"id", QStringLiteral("mi-%1-%2").arg(g).arg(i).toStdString()},
                                          {"name", QStringLiteral("گزینه %1").arg(i).toStdString()},
                                          {"price_adjustment", QString::number(i * 1000).toStdString()},
                                          {"is_available", true}}));
        // Group 0 takes exactly one choice; the others take none to three. Groups 2, 5 and 8 are
        // stackable.
        groups.push_back(Json::object({{"id", QStringLiteral("mg-%1").arg(g).toStdString()},
                                       {"name", QStringLiteral("گروه %1").arg(g).toStdString()},
                                       {"is_required", g == 0},
                                       {"is_stackable", g % 3 == 2},
                                       {"min_selections", g == 0 ? 1 : 0},
                                       {"max_selections", g == 0 ? 1 : 3},
                                       {"items", items}}));
    }
    return Json::object({{"id", "fd-bench"}, {"name", "غذای آزمایشی"}, {"price", 95000}, {"modifier_groups", groups}});
}

// From the food's record to the picker's body laid out and painted once.
void BM_PlaceOrderPickerOpen(benchmark::State &state) {
    // Made once before the loop: the time starts from a finished record, not from building its
    // JSON.
    const auto food = pickerFood();
    QWidget host;
    AppTheme::apply(&host, AppTheme::light());
    host.setLayoutDirection(Qt::RightToLeft);
    host.resize(int(state.range(0)), 800);
    host.show();
    QImage target(host.size() * host.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto *picker = new qiro::app::orders::ModifierPickerSheet(food, {}, &host);
        // Uses the height the sheet wants at this width; a widget without height-for-width answers
        // -1, and then the size hint decides.
        picker->setGeometry(0, 0, host.width(),
                            picker->heightForWidth(host.width()) > 0 ? picker->heightForWidth(host.width())
                                                                     : picker->sizeHint().height());
        // Qualified to call QWidget's own show, even if the sheet's class declares another by that
        // name.
        picker->QWidget::show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter p(&target);
        host.render(&p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        delete picker;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaceOrderPickerOpen)->Arg(390)->Arg(1280)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Must precede QApplication, which picks its platform plugin when constructed; a value already
    // in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    qiro::common::fonts::registerFonts();
    AppTheme::prewarm();
    // Starts and signs in the application now, so that the first timed page does not pay for it.
    app();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

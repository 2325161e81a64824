// The foods list with one category of 1,000 foods: opening the page until it
// is laid out and painted, one frame of a drag, and the drop that puts the
// list in its new order. The page runs in the real signed-in root (rights,
// theme, shell) but reads its foods from memory, so the figures are the
// page's own work and not the network's.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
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
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/foods_pages.h"
#include "main/root_view.h"
#include "shared/components/app_reorderable_list_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::waitFor;
using Json = qiro::common::json::Json;
namespace standin = qiro::testkit::standin;

namespace {

constexpr int kFoods = 1000;
const QString kCategory = QStringLiteral("cat-big");

// One category of kFoods foods, answered from memory.
class MemoryFoods final : public FoodsBackend {
public:
    MemoryFoods() {
        const Json category = Json::object({{"id", kCategory.toStdString()}, {"name", "همه چیز"}});
        for (int i = 0; i < kFoods; ++i)
            foods_.push_back(Json::object({{"id", "fd-" + std::to_string(i)},
                                           {"name", "غذای شماره " + std::to_string(i)},
                                           {"description", "توضیح کوتاه برای آزمون سرعت"},
                                           {"base_price", std::to_string(50000 + i * 500)},
                                           {"availability_status", i % 7 == 0 ? "out_of_stock" : "active"},
                                           {"categories", Json::array({category})},
                                           {"dietary_tags", Json::array()}}));
        categories_.push_back(category);
    }
    // Copies: QCoro moves from what co_return is given.
    QCoro::Task<std::vector<Json>> listFoods(QString) override {
        std::vector<Json> copy = foods_;
        co_return copy;
    }
    QCoro::Task<std::vector<Json>> listCategories() override {
        std::vector<Json> copy = categories_;
        co_return copy;
    }
    QCoro::Task<Json> getFood(QString) override { co_return Json::object(); }
    QCoro::Task<QString> createFood(QString, Json) override { co_return QString(); }
    QCoro::Task<void> updateFood(QString, QString, Json) override { co_return; }
    QCoro::Task<void> deleteFood(QString, QString) override { co_return; }
    QCoro::Task<std::vector<Json>> listDietaryTags() override { co_return std::vector<Json>{}; }
    QCoro::Task<Json> getDietaryTag(QString) override { co_return Json::object(); }
    QCoro::Task<Json> createDietaryTag(Json) override { co_return Json::object(); }
    QCoro::Task<Json> updateDietaryTag(QString, Json) override { co_return Json::object(); }
    QCoro::Task<void> deleteDietaryTag(QString) override { co_return; }
    QCoro::Task<QString> uploadImage(QByteArray, std::function<void(double)>) override { co_return QString(); }
    QCoro::Task<void> reorderFoods(QString, QStringList) override { co_return; }
    QCoro::Task<void> setFoodAvailability(QString, QString, QString) override { co_return; }
    QCoro::Task<void> replaceFoodDietaryTags(QString, QStringList) override { co_return; }
    QCoro::Task<void> replaceFoodModifierGroups(QString, QStringList) override { co_return; }
    QCoro::Task<Json> draftFoodAssist(Json) override { co_return Json(); }

private:
    std::vector<Json> foods_, categories_;
};

struct App {
    QTemporaryDir dir;
    qiro::common::FakeClock clock;
    std::unique_ptr<qiro::testkit::StandInCloud> cloud;
    QMainWindow window;
    RootView *view = nullptr;
    MemoryFoods foods;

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
        c.agentStarter = [](const QString &, const QStringList &) { return true; };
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
        (void)QTest::qWaitFor([&] { return view->router().currentPath() == QStringLiteral("/dashboard"); }, 10000);
    }

    FoodsPageDeps deps() {
        CompositionRoot &root = view->root();
        FoodsPageDeps d{foods, root.vendorContext(), root.imagePicker()};
        d.undo = &root.undoDeleteManager();
        d.dragState = &root.reorderDragState();
        return d;
    }
};

App &app() {
    static App *a = new App;
    return *a;
}

// The page alone, in a themed host the size of the window's content.
struct Host {
    QWidget widget;
    FoodsListPage *page = nullptr;
    QImage target;

    explicit Host(int width) {
        AppTheme::apply(&widget, AppTheme::light());
        widget.setLayoutDirection(Qt::RightToLeft);
        widget.resize(width, 800);
        target = QImage(widget.size() * widget.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        widget.show();
    }
    FoodsListPage *open() {
        page = new FoodsListPage(app().deps(), &widget);
        page->setGeometry(widget.rect());
        bool loaded = false;
        QObject::connect(page, &FoodsListPage::loaded, page, [&loaded] { loaded = true; });
        page->show();
        // The memory backend answers at once; the page's read finishes on the event loop.
        for (int i = 0; i < 100000 && !loaded && page->shownCount() == 0; ++i)
            QCoreApplication::processEvents();
        return page;
    }
    void paint() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter p(&target);
        widget.render(&p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
};

void sendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// From a new page to the category's 1,000 foods loaded and its first page of
// cards laid out and painted once (more cards are made as the list is scrolled).
void BM_FoodsCategoryOpenAndPaint(benchmark::State &state) {
    Host host(int(state.range(0)));
    for (auto _ : state) {
        FoodsListPage *page = host.open();
        if (page->shownCount() != kFoods || page->cardCount() == 0) {
            state.SkipWithError("the category did not load");
            break;
        }
        host.paint();
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FoodsCategoryOpenAndPaint)->Arg(390)->Arg(1280)->Unit(benchmark::kMillisecond);

// One pointer move of a running drag and the frame it paints.
void BM_FoodsDragFrame(benchmark::State &state) {
    Host host(int(state.range(0)));
    FoodsListPage *page = host.open();
    AppReorderableListView *view = page->reorderList()->view();
    QWidget *item = view->itemAt(0);
    const QPoint start(item->width() - 20, item->height() / 2);
    sendMouse(item, QEvent::MouseButtonPress, start, Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return view->isDragging(); }, 3000);
    if (!view->isDragging()) {
        state.SkipWithError("the drag did not start");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        // Back and forth over three rows: the others slide aside and back.
        const int dy = 40 * (step < 12 ? step : 24 - step);
        step = (step + 1) % 24;
        sendMouse(item, QEvent::MouseMove, start + QPoint(0, dy), Qt::LeftButton);
        host.paint();
    }
    sendMouse(item, QEvent::MouseButtonRelease, start, Qt::NoButton);
    QTest::qWait(400);
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_FoodsDragFrame)->Arg(390)->Arg(1280)->Unit(benchmark::kMillisecond);

// The drop: the page takes the new order and paints the list once.
void BM_FoodsDropReorder(benchmark::State &state) {
    Host host(int(state.range(0)));
    FoodsListPage *page = host.open();
    int i = 0;
    for (auto _ : state) {
        const bool down = i++ % 2 == 0;
        page->onReorder(page->selectedCategory(), down ? 0 : 1, down ? 2 : 0);
        host.paint();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_FoodsDropReorder)->Arg(390)->Arg(1280)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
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

// The catalog outlives the app: what is made through the real root and pages
// is shown again by a second root on the same data folder, and an edit made
// while the cloud is cut off survives the restart and reaches the cloud once.
#include "shared/components/search_select.h"
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/networking/network_service.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/media/image_picker.h"
#include "core/storage/secure_storage.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/catalog/state/catalog_module.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/foods_pages.h"
#include "features/foods/state/food_form_state.h"
#include "foods/food_form_actions.h"
#include "harness/page_actions.h"
#include "main/root_view.h"
#include "shared/components/app_images.h"
#include "shared/components/app_text_field.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_button.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;
using Json = qiro::common::json::Json;

namespace {

// The keys the app keeps between runs: one store the test holds for both roots.
class SharedKeys final : public SecureStorage {
public:
    // A root takes ownership of its storage through a unique_ptr, so a wrapper is handed over and
    // dies with that root, while the store behind the reference stays. That store must outlive
    // each root built on it.
    explicit SharedKeys(SecureStorage &inner) : inner_(inner) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await inner_.read(key); }
    QCoro::Task<void> write(QString key, QString value) override { co_await inner_.write(key, value); }
    QCoro::Task<void> remove(QString key) override { co_await inner_.remove(key); }
    QString backendName() const override { return inner_.backendName(); }

private:
    SecureStorage &inner_;
};

struct Restartable {
    QTemporaryDir dir;
    FakeClock clock;
    FakeSecureStorage keys{&clock};
    std::unique_ptr<StandInCloud> cloud;
    QString base;
    QMainWindow window;
    FakeImagePicker *picker = nullptr;
    RootView *view = nullptr;

    // The cloud keeps its data in "cloud" inside the temporary folder, beside the "app", "docs"
    // and "keys" folders that open() gives the root. It starts once here, so a restart of the app
    // leaves the cloud's records as they are.
    Restartable() {
        StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        cloud = std::make_unique<StandInCloud>(o);
        qiro::testkit::installDefaultRoutes(*cloud);
        base = cloud->baseUrl().toString();
        window.resize(1280, 800);
        window.show();
    }
    ~Restartable() { close(); }

    // Builds a fresh root and view in the same window. A view opened before must be closed first,
    // because `view` and `picker` are simply overwritten.
    void open() {
        CompositionRootOptions r;
        r.env = AppEnv::forBaseUrl(base); // the same address while the stand-in is cut off
        r.clock = &clock;
        // The same three subfolders on each call are what let a later root find the data an
        // earlier one left behind.
        r.paths =
            std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                                            dir.filePath(QStringLiteral("keys")));
        r.secureStorage = std::make_unique<SharedKeys>(keys);
        r.window = &window;
        // Reports success without starting any process.
        r.agentStarter = [](const QString &, const QStringList &) { return true; };
        auto fake = std::make_unique<FakeImagePicker>();
        // The raw pointer is taken before the move, because the picker belongs to the root from
        // then on. It stays usable until close().
        picker = fake.get();
        r.imagePicker = std::move(fake);
        view = new RootView(std::make_unique<CompositionRoot>(std::move(r)), &window);
        window.setCentralWidget(view);
        // The session is read back asynchronously. The splash is marked completed after that
        // loading ends, so routing starts from a known signed-in or signed-out state.
        QVERIFY(QTest::qWaitFor([&] { return !root().authController().isLoading(); }, 10000));
        root().splashCompleted().markCompleted();
    }
    // Ends a run as quitting the app would. A second call finds `view` null and returns, which
    // lets the destructor call it whatever the test did before.
    void close() {
        if (!view) return;
        window.setCentralWidget(nullptr);
        // setCentralWidget has only queued the old view for deferred deletion. Deleting it here
        // takes the view and the root it owns down at once, before the next open() uses the same
        // folder; Qt drops the queued deletion along with the object.
        delete view;
        view = nullptr;
        picker = nullptr;
        QApplication::processEvents();
    }
    CompositionRoot &root() { return view->root(); }

    void signIn() {
        AuthRepository &repo = root().authRepository();
        waitFor(repo.requestOtp(standin::kOwnerPhone));
        const AuthSession s =
            waitFor(repo.verifySigninOtp(*cloud->lastCodeFor(standin::kOwnerPhone), standin::kOwnerPhone));
        waitFor(root().authController().setSession(s));
    }

    // Returns null when the page is not found. The result of the wait is not checked, so the page
    // may come back with no foods shown; callers wait again for the food they need.
    FoodsListPage *openFoods() {
        view->router().go(QStringLiteral("/foods"));
        auto *page = apptest::findAny<FoodsListPage>(window);
        if (page) QTest::qWaitFor([&] { return page->shownCount() > 0; }, 10000);
        return page;
    }

    // Probes until the app's own view of the cloud matches, at most 50 times. If it already
    // matches no probe is sent, and if it never does the function returns without failing, leaving
    // that to the checks that follow.
    void waitUntilCloud(bool available) {
        for (int i = 0; i < 50 && root().networkService().cloudAvailable() != available; ++i)
            waitFor(root().networkService().checkReachability(false));
    }
};

using apptest::fill;
using apptest::findAny;
using apptest::tap;

using foodstest::chooseFoodCategory;

QString idOf(const Json &j) { return QString::fromStdString(j["id"].get<std::string>()); }

// Returns a copy of the first food whose name matches exactly, so the result stays usable when the
// page reloads its list.
std::optional<Json> shownFood(FoodsListPage *page, const std::string &name) {
    for (const Json &f : page->shownFoods())
        if (f["name"] == name) return f;
    return std::nullopt;
}

} // namespace

class FoodsRestartTest : public QObject {
    Q_OBJECT

private slots:
    // Three roots run in turn on one folder: the first creates the records, the second shows them
    // and makes the offline edit, the third shows the edit and sends it. Ids from the first run
    // are compared in the later ones, so each record must keep its id.
    void changesSurviveARestart() {
        Restartable app;
        app.open();
        app.signIn();

        // A menu, a category in it and a tag, through the catalog module.
        auto &catalog = app.root().catalog();
        // The order matters: the category body carries the menu's id, and the food form later
        // picks the category and the tag by their ids.
        Json menuBody = Json::object({{"name", "منوی شب"}, {"slug", "night"}, {"is_active", true}});
        const QString menuId = waitFor(catalog.menuMutations().createMenu(menuBody)).id;
        Json categoryBody = Json::object({{"name", "دسرها"}, {"menu_ids", Json::array({menuId.toStdString()})}});
        const QString categoryId = waitFor(catalog.categoryMutations().createCategory(categoryBody)).id;
        Json tagBody = Json::object({{"name", "شیرین"}, {"color", "#F59E0B"}, {"is_active", true}});
        const QString tagId = idOf(waitFor(app.root().foodsBackend().createDietaryTag(tagBody)));

        // The food through its form: price, picture, category and tag.
        FoodsListPage *page = app.openFoods();
        QVERIFY(page);
        // "افزودن غذا" of the page's speed dial.
        QVERIFY(QTest::qWaitFor([&] { return app.root().speedDialOptions().hasConfig(); }, 5000));
        app.root().speedDialOptions().value()->options.first().onTap();
        QVERIFY(QTest::qWaitFor([&] { return findAny<QiroBottomSheet>(app.window, QStringLiteral("food_form_sheet")); },
                                10000));
        auto *state =
            findAny<QiroBottomSheet>(app.window, QStringLiteral("food_form_sheet"))->findChild<FoodFormState *>();
        QVERIFY(state);
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(QColor(90, 40, 160));
        const QString path = app.dir.filePath(QStringLiteral("dessert.png"));
        picture.save(path, "PNG");
        // The answer is queued before the gallery card is tapped, so the fake picker has a file to
        // return.
        app.picker->answers << PickedImageFile{path};
        tap(findAny<QWidget>(app.window, QStringLiteral("food_gallery_empty")));
        QVERIFY(QTest::qWaitFor([&] { return findAny<AppImagePickerSheet>(app.window); }, 5000));
        tap(findAny<AppImagePickerSheet>(app.window)->galleryCard());
        // The picture counts as ready once it has a staged upload id, not when it merely appears
        // in the gallery. Saving waits for that so the food can carry an image.
        QVERIFY(QTest::qWaitFor([&] { return !state->gallery.empty() && state->gallery[0].stagedUploadId; }, 15000));
        fill(findAny<AppTextField>(app.window, QStringLiteral("food_form_name")), QStringLiteral("فالوده"));
        fill(findAny<AppTextField>(app.window, QStringLiteral("food_form_price")), QStringLiteral("85000"));
        chooseFoodCategory(&app.window, categoryId);
        tap(findAny<AppButton>(app.window, QStringLiteral("food_form_advanced")));
        tap(findAny<QWidget>(app.window, QStringLiteral("food_form_advanced_tile_dietary")));
        // The tag pill has to be visible, not just present, before it can take a tap after the
        // section is opened.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *pill = findAny<QWidget>(app.window, QStringLiteral("food_form_tag_") + tagId);
                return pill && pill->isVisible();
            },
            5000));
        tap(findAny<QWidget>(app.window, QStringLiteral("food_form_tag_") + tagId));
        QVERIFY(QTest::qWaitFor(
            [&] { return findAny<AppButton>(app.window, QStringLiteral("food_form_save_tags"))->isEnabled(); }, 5000));
        tap(findAny<AppButton>(app.window, QStringLiteral("food_form_save_tags")));
        QVERIFY(QTest::qWaitFor(
            [&] { return !findAny<QiroBottomSheet>(app.window, QStringLiteral("food_form_sheet")); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return shownFood(page, "فالوده").has_value(); }, 10000));
        const QString foodId = idOf(*shownFood(page, "فالوده"));

        // A second root on the same folder.
        app.close();
        app.open();
        // The session may come back from the shared keys; signing in is the fallback while the
        // cloud can be reached. The restart made offline below has no such fallback.
        if (!app.root().authController().isAuthenticated()) app.signIn();
        page = app.openFoods();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return shownFood(page, "فالوده").has_value(); }, 10000));
        const Json food = *shownFood(page, "فالوده");
        // The price typed as text comes back as a JSON string, so it is compared with "85000" and
        // not with a number.
        QCOMPARE(food["base_price"], "85000");
        QCOMPARE(food["categories"][0]["id"], categoryId.toStdString());
        QCOMPARE(food["dietary_tags"][0]["id"], tagId.toStdString());
        QVERIFY(
            QString::fromStdString(food["image_url"].get<std::string>()).contains(QStringLiteral("/stand-in-media/")));
        QVERIFY(findAny<QWidget>(app.window, QStringLiteral("foods_chip_") + categoryId));
        const auto categories = waitFor(app.root().foodsBackend().listCategories());
        // The menu link is checked from the category's side. A category without "menus" counts as
        // having an empty list.
        QVERIFY(std::any_of(categories.begin(), categories.end(), [&](const Json &c) {
            for (const Json &m : c.value("menus", Json::array()))
                if (m["id"] == menuId.toStdString()) return true;
            return false;
        }));

        // Cut off: an edit is kept on this computer, across another restart.
        qiro::testkit::setStandInReachable(*app.cloud, false);
        // The app has to notice the cut before the edit, because the test is about the path where
        // the cloud is already known to be away.
        app.waitUntilCloud(false);
        Json result = Json::object();
        result["action"] = "update";
        result["payload"] = Json::object({{"name", "فالوده شیرازی"}, {"base_price", 95000}});
        bool queued = false;
        try {
            // The exception is the expected outcome here: it tells the caller that the edit was
            // queued and not sent.
            waitFor(app.root().foodsBackend().updateFood(categoryId, foodId, result));
        } catch (const OfflineSyncQueuedException &) {
            queued = true;
        }
        QVERIFY(queued);
        app.close();
        app.open();
        QVERIFY(app.root().authController().isAuthenticated()); // no cloud needed to come back signed in
        page = app.openFoods();
        QVERIFY(page);
        // The new name can only come from local data, since the cloud is still cut off and holds
        // the old one.
        QVERIFY(QTest::qWaitFor([&] { return shownFood(page, "فالوده شیرازی").has_value(); }, 10000));
        QCOMPARE(app.root().syncEngine().localTransport().waitingCount(), 1);

        // Back online: the edit reaches the cloud, once.
        qiro::testkit::setStandInReachable(*app.cloud, true);
        app.waitUntilCloud(true);
        auto waiting = [&] { return app.root().syncEngine().localTransport().waitingCount(); };
        // The root runs on the fake clock, so the loop moves that clock to let timed retries come
        // due, then gives the event loop 20 ms. At most 400 rounds make 800 seconds of app time in
        // about 8 real seconds.
        for (int i = 0; i < 400 && waiting() > 0; ++i) {
            app.clock.advance(std::chrono::seconds(2));
            QTest::qWait(20);
        }
        QCOMPARE(waiting(), 0);
        const Json stored = waitFor(app.root().foodsBackend().getFood(foodId));
        QCOMPARE(stored["name"], "فالوده شیرازی");
        int carried = 0;
        for (const auto &push : app.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/sync/push")))
            if (push.body.contains(foodId.toUtf8())) ++carried;
        QCOMPARE(carried, 1);
    }
};

QTEST_MAIN(FoodsRestartTest)
#include "tst_foods_restart.moc"

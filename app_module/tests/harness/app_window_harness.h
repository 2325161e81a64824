#pragma once

// The app as a test meets it: a real composition root over the stand-in
// cloud, in a window, with a fake clock; and the page actions beside it.

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/json/json.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/networking/network_service.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/module/lan_hub_module.h"
#include "harness/page_actions.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <functional>
#include <map>
#include <memory>

namespace apptest {

using namespace qiro::app;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

struct Harness {
    // Where the app and the cloud keep their data, and which cloud; each is
    // the harness's own unless given.
    struct Setup {
        QTemporaryDir *folder = nullptr;
        // A second start on the same folder talks to the first one's cloud.
        std::shared_ptr<StandInCloud> cloud;
        // The app's own preferences file in the folder (it survives a restart)
        // instead of preferences in memory.
        bool filePreferences = false;
        // Changes the root's options before the root is made (fakes of platform parts).
        std::function<void(CompositionRootOptions &)> adjust;
        std::map<QString, PreferenceValue> prefs;
    };

    QTemporaryDir dir;
    FakeClock clock;
    std::shared_ptr<StandInCloud> cloud;
    QMainWindow window;
    QStringList agentStarts;
    // The secure storage the root was given (what it holds, for tests of secrets).
    FakeSecureStorage *secure = nullptr;
    std::unique_ptr<CompositionRoot> root;
    // The root, also once a root view has taken it over.
    CompositionRoot *live = nullptr;

    explicit Harness(std::map<QString, PreferenceValue> prefs = {})
        : Harness(Setup{{}, {}, false, {}, std::move(prefs)}) {}

    explicit Harness(std::function<void(CompositionRootOptions &)> adjust,
                     std::map<QString, PreferenceValue> prefs = {})
        : Harness(Setup{{}, {}, false, std::move(adjust), std::move(prefs)}) {}

    explicit Harness(Setup setup)
        : folder_(setup.folder ? setup.folder : &dir), filePreferences_(setup.filePreferences) {
        cloud = std::move(setup.cloud);
        if (!cloud) {
            StandInCloud::Options o;
            o.dataDirectory = path(QStringLiteral("cloud"));
            o.quiet = true;
            cloud = std::make_shared<StandInCloud>(o);
            qiro::testkit::installDefaultRoutes(*cloud);
        }
        window.resize(1280, 800);
        CompositionRootOptions made = options(std::move(setup.prefs));
        if (setup.adjust) setup.adjust(made);
        root = std::make_unique<CompositionRoot>(std::move(made));
        live = root.get();
    }

    // A path in the data folder.
    QString path(const QString &name) const { return folder_->filePath(name); }

    CompositionRootOptions options(std::map<QString, PreferenceValue> prefs) {
        CompositionRootOptions o;
        o.env = AppEnv::forBaseUrl(cloud->baseUrl().toString());
        o.clock = &clock;
        o.paths = std::make_unique<FixedAppPaths>(path(QStringLiteral("app")), path(QStringLiteral("docs")),
                                                  path(QStringLiteral("keys")));
        if (!filePreferences_) o.preferencesBackend = std::make_unique<MemoryPreferencesBackend>(std::move(prefs));
        auto storage = std::make_unique<FakeSecureStorage>(&clock);
        secure = storage.get();
        o.secureStorage = std::move(storage);
        o.window = &window;
        o.agentStarter = [this](const QString &program, const QStringList &) {
            agentStarts << program;
            return true;
        };
        // No agent answers and none runs: only the preference's path can start one.
        o.desktop.supervisor.isAgentAlive = []() -> QCoro::Task<bool> { co_return false; };
        o.desktop.supervisor.isProcessRunning = [](const QStringList &) { return false; };
        o.desktop.supervisor.programFolder = folder_->path();
        o.desktop.trayIcon = std::make_unique<FakeTrayIcon>();
        o.desktop.autostart.configHome = path(QStringLiteral("config"));
        return o;
    }

    AuthController &auth() { return live->authController(); }

    // The owner signs in with the code the stand-in "sent".
    AuthSession signInWithCode(const QString &phone = standin::kOwnerPhone) {
        AuthRepository &repo = live->authRepository();
        waitFor(repo.requestOtp(phone));
        const auto code = cloud->lastCodeFor(phone);
        if (!code) throw std::runtime_error("no code sent");
        AuthSession session = waitFor(repo.verifySigninOtp(*code, phone));
        waitFor(auth().setSession(session));
        return session;
    }

    qiro::common::sqlite::Database &localDb() { return live->appDatabase().database(); }

    // One order kept on this PC, in the local database's own table.
    void addLocalOrder() {
        localDb().exec("INSERT INTO local_orders (id, status, fulfillment_type, order_source, placed_at, payload_json) "
                       "VALUES ('o1', 'pending', 'dine_in', 'pos_app', 0, '{}')");
    }

    int localRows(const char *table) {
        auto st = localDb().prepare(std::string("SELECT COUNT(*) FROM ") + table);
        st.step();
        return static_cast<int>(st.get<std::int64_t>(0));
    }

    void addStandInUser(const QString &id, const QString &phone, const QString &vendor) {
        auto v = cloud->db().prepare(
            "INSERT OR IGNORE INTO vendors (id, name, company_name, status) VALUES (?, ?, ?, 'active')");
        v.bind(1, vendor).bind(2, QStringLiteral("کافه دوم")).bind(3, QStringLiteral("کافه دوم"));
        v.step();
        auto u =
            cloud->db().prepare("INSERT INTO users (id, first_name, phone_number, vendor_id) VALUES (?, 'علی', ?, ?)");
        u.bind(1, id).bind(2, phone).bind(3, vendor);
        u.step();
    }

    // The owner (or `phone`) signs in; the owner then works in the central branch.
    AuthSession signInAtCentre(const QString &phone = standin::kOwnerPhone) {
        AuthSession session = signInWithCode(phone);
        if (phone == standin::kOwnerPhone)
            live->vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        return session;
    }

    // A shown widget of a kind in the window (with `findHidden`, the first one
    // shown or not); waited for, a shown one (with `waitForFirst`, the first
    // one once it shows), up to `waitMs` (or `ms` when given).
    template <class T = QWidget>
    T *find(const QString &name = {}) {
        if (findHidden) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            T *w = window.findChild<T *>(name);
            // With `findInAnyWindow` too, a sheet in a window of its own counts.
            if (!w && findInAnyWindow)
                for (QWidget *top : QApplication::topLevelWidgets())
                    if ((w = top->findChild<T *>(name))) break;
            return w;
        }
        return findInAnyWindow ? findShownInAnyWindow<T>(name) : findShown<T>(window, name);
    }
    template <class T = QWidget>
    T *waitFind(const QString &name = {}, int ms = 0) {
        T *w = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                if (waitForFirst) {
                    w = findHidden ? find<T>(name) : window.findChild<T *>(name);
                    return w && w->isVisible();
                }
                w = findInAnyWindow ? findShownInAnyWindow<T>(name) : findShown<T>(window, name);
                return w != nullptr;
            },
            ms > 0 ? ms : waitMs);
        return w;
    }
    int waitMs = 10000;
    // `find` and `waitFind` look in every top-level window, not only the harness's.
    bool findInAnyWindow = false;
    // `find` answers the first widget of the kind, shown or not (with
    // `findInAnyWindow`, the window's first, else another window's).
    bool findHidden = false;
    // `waitFind` waits for the first widget of the kind to show (a page under
    // the top route counts as shown, and a search for any shown one may meet it first).
    bool waitForFirst = false;

    // The JSON bodies the stand-in was sent on a path, oldest first.
    QList<qiro::common::json::Json> bodiesTo(const QString &path, const QString &method) {
        QList<qiro::common::json::Json> out;
        for (const auto &r : cloud->fake().requestsTo(path, method))
            out << r.json();
        return out;
    }

private:
    QTemporaryDir *folder_;
    bool filePreferences_ = false;
};

inline bool waitForPath(Router &router, const QString &path, int ms = 10000) {
    return QTest::qWaitFor([&] { return router.currentPath() == path; }, ms);
}

// Asks again until the app sees the cloud as reachable or not (a check may
// answer from the last one for a while); whether it does.
inline bool waitUntilCloud(CompositionRoot &root, bool available) {
    for (int i = 0; i < 50 && root.networkService().cloudAvailable() != available; ++i)
        waitFor(root.networkService().checkReachability(false));
    return root.networkService().cloudAvailable() == available;
}

// The topmost visible widget of a kind in a window (sheets stack in it).
template <class T>
T *topVisible(QWidget &window) {
    const auto all = window.findChildren<T *>();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isVisible()) return *it;
    return nullptr;
}

// The root view in the harness's window, past the splash, on the sign-in page
// (with `passSplash` false, on the start route with the splash not yet passed).
struct WindowRun {
    Harness &h;
    RootView *view;
    explicit WindowRun(Harness &harness, bool passSplash = true) : h(harness) {
        view = new RootView(std::move(h.root), &h.window);
        h.window.setCentralWidget(view);
        h.window.show();
        if (!passSplash) return;
        [[maybe_unused]] const bool ready =
            QTest::qWaitFor([&] { return !view->root().authController().isLoading(); }, 5000);
        view->root().splashCompleted().markCompleted();
    }
    ~WindowRun() {
        h.window.setCentralWidget(nullptr);
        delete view;
    }
    Router &router() { return view->router(); }
    CompositionRoot &root() { return view->root(); }
    template <typename Page>
    Page *page() {
        return qobject_cast<Page *>(router().topRoute()->widget());
    }
    // The page of a kind on the top route, also when the shell wraps it.
    template <typename Page>
    Page *find() {
        QWidget *w = router().topRoute() ? router().topRoute()->widget() : nullptr;
        if (auto *p = qobject_cast<Page *>(w)) return p;
        return w ? w->findChild<Page *>() : nullptr;
    }
};

// The harness with its root view shown at once, as the page tests use it: by
// default the app-wide right-to-left direction the entry sets, the clock at
// the present moment, and no LAN hub (a till that is not the hub).
struct PageHarness : Harness {
    struct Options {
        int height = 800;
        // The window's width, from before the root is made.
        int width = 1280;
        bool lanHub = false;
        // The clock at the present moment (else at the fake clock's own start).
        bool clockAtNow = true;
        // The app-wide right-to-left direction the entry sets.
        bool rightToLeft = true;
        // Past the splash, on the sign-in page (else on the start route, the splash showing).
        bool passSplash = true;
        // A second start on a first one's folder and cloud, with the app's
        // preferences in the folder's file (see `Harness::Setup`).
        QTemporaryDir *folder = nullptr;
        std::shared_ptr<StandInCloud> cloud;
        bool filePreferences = false;
        // Changes the root's options before the root is made (fakes of platform parts).
        std::function<void(CompositionRootOptions &)> adjust;
        std::map<QString, PreferenceValue> prefs;
        // What the window's screenshots are named after (`apptest::shootAll(w, name)`), and their size.
        Screenshots shots;
        // How long `waitFind` waits.
        int waitMs = 10000;
        // `find` and `waitFind` look in every top-level window (a chat in one of its own).
        bool findInAnyWindow = false;
        // `find` answers the first widget of the kind, shown or not.
        bool findHidden = false;
        // `waitFind` waits for the first widget of the kind to show.
        bool waitForFirst = false;
    };

    std::unique_ptr<WindowRun> run;
    RootView *view = nullptr;

    PageHarness() : PageHarness(Options{}) {}
    explicit PageHarness(const Options &options) : Harness(pageSetup(options, this)), height_(options.height) {
        run = std::make_unique<WindowRun>(*this, options.passSplash);
        view = run->view;
        window.resize(options.width, height_);
        waitMs = options.waitMs;
        findInAnyWindow = options.findInAnyWindow;
        findHidden = options.findHidden;
        waitForFirst = options.waitForFirst;
        if (!options.shots.prefix.isEmpty()) {
            Screenshots shots = options.shots;
            if (shots.height <= 0) shots.height = height_;
            screenshotsAs(&window, shots);
        }
    }
    ~PageHarness() { run.reset(); }

    CompositionRoot &root() { return *live; }
    Router &router() { return run->router(); }

    // The owner signs in and opens `path`: its page of a kind once the route
    // made it and, when given, `ready` says it shows what the test needs
    // (each waited for up to `ms`). Null, with a warning naming the step that
    // never came, else.
    template <class Page>
    Page *openSignedIn(const QString &path, const std::function<bool(Page &)> &ready = {}, int ms = 10000) {
        signInWithCode();
        router().go(path);
        Page *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = find<Page>()) != nullptr; }, ms)) {
            qWarning("openSignedIn: no page of its kind on %s", qPrintable(path));
            return nullptr;
        }
        if (ready && !QTest::qWaitFor([&] { return ready(*page); }, ms)) {
            qWarning("openSignedIn: the page on %s never got ready", qPrintable(path));
            return nullptr;
        }
        return page;
    }
    // The window's screenshots, named and sized as the options said.
    void shootAll(const QString &name, const std::function<void()> &settle = {}) {
        apptest::shootAll(&window, name, settle);
    }

private:
    int height_;

    // The direction, the clock and the hub are set before the root is made.
    static Setup pageSetup(Options options, PageHarness *self) {
        if (options.rightToLeft) QApplication::setLayoutDirection(Qt::RightToLeft); // as the app's entry sets it
        Setup setup;
        setup.folder = options.folder;
        setup.cloud = std::move(options.cloud);
        setup.filePreferences = options.filePreferences;
        setup.prefs = std::move(options.prefs);
        setup.adjust = [self, options = std::move(options)](CompositionRootOptions &o) {
            if (options.width != 1280) self->window.resize(options.width, 800);
            if (options.clockAtNow) self->clock.setNow(QDateTime::currentDateTime());
            if (!options.lanHub) o.lanHub = lan::LanHubOptions{.enabled = false};
            if (options.adjust) options.adjust(o);
        };
        return setup;
    }
};

} // namespace apptest

#pragma once

// The real composition root and root view in a window, against a stand-in
// cloud on 127.0.0.1, for the venue tests that drive the pages.

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/sqlite/statement.h"
#include "core/networking/network_service.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "main/root_view.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

namespace venues_test {

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

struct Harness {
    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<StandInCloud> cloud;
    QMainWindow window;
    RootView *view = nullptr;

    explicit Harness(std::function<void(CompositionRootOptions &)> adjust = {}) {
        QApplication::setLayoutDirection(Qt::RightToLeft); // as the app's entry sets it
        StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        cloud = std::make_unique<StandInCloud>(o);
        qiro::testkit::installDefaultRoutes(*cloud);
        clock.setNow(QDateTime::currentDateTimeUtc());
        CompositionRootOptions opts;
        opts.env = AppEnv::forBaseUrl(cloud->baseUrl().toString());
        opts.clock = &clock;
        opts.paths =
            std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                                            dir.filePath(QStringLiteral("keys")));
        opts.preferencesBackend = std::make_unique<MemoryPreferencesBackend>();
        opts.secureStorage = std::make_unique<FakeSecureStorage>(&clock);
        opts.window = &window;
        opts.agentStarter = [](const QString &, const QStringList &) { return true; };
        if (adjust) adjust(opts);
        window.resize(1280, 800);
        view = new RootView(std::make_unique<CompositionRoot>(std::move(opts)), &window);
        window.setCentralWidget(view);
        window.show();
    }
    ~Harness() {
        window.setCentralWidget(nullptr);
        delete view;
    }

    CompositionRoot &root() { return view->root(); }
    Router &router() { return view->router(); }

    void signIn() {
        QVERIFY(QTest::qWaitFor([&] { return !root().authController().isLoading(); }, 5000));
        AuthRepository &repo = root().authRepository();
        waitFor(repo.requestOtp(standin::kOwnerPhone));
        const auto code = cloud->lastCodeFor(standin::kOwnerPhone);
        QVERIFY(code);
        waitFor(root().authController().setSession(waitFor(repo.verifySigninOtp(*code, standin::kOwnerPhone))));
        clock.advance(1500ms);
    }

    // Waits until the app sees the cloud as reachable or not.
    void waitUntilCloud(bool available) {
        for (int i = 0; i < 50 && root().networkService().cloudAvailable() != available; ++i)
            waitFor(root().networkService().checkReachability(false));
        QCOMPARE(root().networkService().cloudAvailable(), available);
    }

    template <class T>
    T *top() {
        QWidget *w = router().topRoute() ? router().topRoute()->widget() : nullptr;
        if (auto *t = qobject_cast<T *>(w)) return t;
        return w ? w->findChild<T *>() : nullptr;
    }

    // The topmost visible widget of a kind (sheets stack in the window).
    template <class T>
    T *visible() {
        const auto all = window.findChildren<T *>();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->isVisible()) return *it;
        return nullptr;
    }

    int count(const char *sql) {
        auto st = cloud->db().prepare(sql);
        st.step();
        return static_cast<int>(st.get<std::int64_t>(0));
    }
};

inline QString shoot(QWidget *w, const QString &name, bool dark, int width) {
    AppTheme::apply(w->window(), dark ? AppTheme::dark() : AppTheme::light());
    w->window()->resize(width, 800);
    QApplication::processEvents();
    QTest::qWait(260); // the title bar takes 200 ms to take the new colours
    const QString dir = QStringLiteral(QIRO_BINARY_DIR "/screenshots/");
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("venues_%1_%2_%3.png").arg(name, dark ? "dark" : "light").arg(width);
    w->window()->grab().save(file);
    return file;
}

inline void shootAll(QWidget *w, const QString &name) {
    for (bool dark : {false, true})
        for (int width : {390, 1280})
            shoot(w, name, dark, width);
    AppTheme::apply(w->window(), AppTheme::light());
    w->window()->resize(1280, 800);
    QApplication::processEvents();
}

} // namespace venues_test

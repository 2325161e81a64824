#pragma once

// The real composition root against the stand-in cloud, signed in as the
// sample owner, for the tables' and QR codes' tests.

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/media/image_picker.h"
#include "core/storage/preferences_storage.h"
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
#include "shared/components/navigation/speed_dial.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <functional>

namespace tables_test {

using namespace qiro::app;
using Json = qiro::common::json::Json;
namespace standin = qiro::testkit::standin;

struct Harness {
    QTemporaryDir dir;
    qiro::common::FakeClock clock;
    std::unique_ptr<qiro::testkit::StandInCloud> cloud;
    QMainWindow window;
    RootView *view = nullptr;
    FakeImagePicker *picker = nullptr;

    // `hub`: this station serves its branch's LAN hub (on 127.0.0.1); `tutorials`: the guided tutorial's switch on.
    explicit Harness(bool hub = false, int width = 1280, bool tutorials = false) {
        clock.setNow(QDateTime::currentDateTime());
        qiro::testkit::StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        cloud = std::make_unique<qiro::testkit::StandInCloud>(o);
        qiro::testkit::installDefaultRoutes(*cloud);
        CompositionRootOptions r;
        r.env = AppEnv::forBaseUrl(cloud->baseUrl().toString());
        r.clock = &clock;
        r.paths =
            std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                                            dir.filePath(QStringLiteral("keys")));
        r.preferencesBackend = std::make_unique<MemoryPreferencesBackend>();
        r.secureStorage = std::make_unique<FakeSecureStorage>(&clock);
        r.window = &window;
        r.agentStarter = [](const QString &, const QStringList &) { return true; };
        auto fakePicker = std::make_unique<FakeImagePicker>();
        picker = fakePicker.get();
        r.imagePicker = std::move(fakePicker);
        if (hub)
            r.lanHub = qiro::app::lan::LanHubOptions::loopbackOnly();
        else
            r.lanHub = qiro::app::lan::LanHubOptions{.enabled = false};
        if (tutorials) r.tutorialsEnabled = [] { return true; };
        QApplication::setLayoutDirection(Qt::RightToLeft);
        window.resize(width, 860);
        view = new RootView(std::make_unique<CompositionRoot>(std::move(r)), &window);
        window.setCentralWidget(view);
        window.show();
    }
    ~Harness() {
        window.setCentralWidget(nullptr);
        delete view;
    }
    CompositionRoot &root() { return view->root(); }
    void signIn(const QString &phone = standin::kOwnerPhone) {
        QVERIFY(QTest::qWaitFor([&] { return !root().authController().isLoading(); }, 5000));
        root().splashCompleted().markCompleted();
        AuthRepository &repo = root().authRepository();
        qiro::common::waitFor(repo.requestOtp(phone));
        const AuthSession s = qiro::common::waitFor(repo.verifySigninOtp(*cloud->lastCodeFor(phone), phone));
        qiro::common::waitFor(root().authController().setSession(s));
        root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    }
    template <class T>
    T *find(const QString &name = {}) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChild<T *>(name);
    }
    // Waits while the test clock moves on, so timers on it (the presentation queue's gap) run too.
    bool waitTicking(const std::function<bool()> &done, int timeoutMs = 15000) {
        return QTest::qWaitFor(
            [&] {
                clock.advance(std::chrono::milliseconds(50));
                return done();
            },
            timeoutMs);
    }
    QList<Json> bodiesTo(const QString &path, const QString &method) {
        QList<Json> out;
        for (const auto &r : cloud->fake().requestsTo(path, method))
            out << r.json();
        return out;
    }
};

// Runs a page's speed-dial option with this label, as the shell's button does.
inline bool runDialOption(Harness &h, const QString &dialName, const QString &label) {
    qiro::app::SpeedDialRegistrar *dial = nullptr;
    if (!QTest::qWaitFor([&] { return (dial = h.find<qiro::app::SpeedDialRegistrar>(dialName)) != nullptr; }, 10000))
        return false;
    for (const qiro::app::SpeedDialOption &o : dial->config().options)
        if (o.label == label) {
            o.onTap();
            QApplication::processEvents();
            return true;
        }
    return false;
}

inline bool runQrDialOption(Harness &h, const QString &label) {
    return runDialOption(h, QStringLiteral("qr_speed_dial"), label);
}

inline void shootAll(QWidget *window, const QString &name, const std::function<void()> &prepare = {}) {
    apptest::shootAll(window, name, QStringLiteral("tables"), 860, prepare);
}

} // namespace tables_test

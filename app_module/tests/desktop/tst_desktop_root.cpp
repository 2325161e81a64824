// The desktop services through the real start-up, composition root and root
// view, against the stand-in cloud: the window comes up through the window
// manager, the runner's channels reach the title bar, closing hides to the
// tray, the tray pop-up brings the window back on a page, and the session's
// end leaves through the tray service.
#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "app/composition_root.h"
#include "app/startup.h"
#include "common/async/clock.h"
#include "common/async/lost_task_hook.h"
#include "common/async/wait_for.h"
#include "common/desktop/method_channel.h"
#include "common/text/persian_digits.h"
#include "core/locale/locale_controller.h"
#include "core/networking/error_logger.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/desktop/presentation/desktop_tray_popup_view.h"
#include "features/desktop/presentation/desktop_tray_popup_window.h"
#include "features/orders/module/pending_orders_counter.h"
#include "main/root_view.h"
#include "shared/components/title_bar/desktop_title_bar.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

class DesktopRootTest : public QObject {
    Q_OBJECT

private slots:
    void desktopLifeThroughTheRootView() {
        QTemporaryDir dir;
        qiro::common::FakeClock clock;
        StandInCloud::Options co;
        co.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        co.quiet = true;
        StandInCloud cloud(co);
        qiro::testkit::installDefaultRoutes(cloud);

        // The runner's side of the channels.
        qiro::common::NativeMessenger messenger;
        QVariantMap caption;
        messenger.host().setMethodCallHandler(QStringLiteral("qiro/native_window"),
                                              [&](const QString &method, const QVariant &args) {
                                                  if (method == QLatin1String("setTitleBarColor"))
                                                      caption = args.toMap();
                                                  return qiro::common::MethodResult::success();
                                              });

        QMainWindow window;
        window.showMaximized(); // the window manager puts it back to normal
        auto *tray = new FakeTrayIcon;
        QList<int> exits;
        CompositionRootOptions o;
        o.env = AppEnv::forBaseUrl(cloud.baseUrl().toString());
        o.clock = &clock;
        o.paths = std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")));
        o.preferencesBackend = std::make_unique<MemoryPreferencesBackend>(
            std::map<QString, PreferenceValue>{{prefkeys::autoStartPrintAgent, PreferenceValue(false)}});
        o.secureStorage = std::make_unique<FakeSecureStorage>(&clock);
        o.window = &window;
        o.desktop.nativeChannel = &messenger.app();
        o.desktop.trayIcon = std::unique_ptr<TrayIcon>(tray);
        o.desktop.tray.exitProcess = [&exits](int code) { exits << code; };
        o.desktop.autostart.configHome = dir.filePath(QStringLiteral("config"));
        o.desktop.supervisor.isAgentAlive = []() -> QCoro::Task<bool> { co_return false; };
        o.desktop.supervisor.isProcessRunning = [](const QStringList &) { return false; };

        auto root = runMainStartup(std::move(o), StartupPlatform{});
        auto *view = new RootView(std::move(root), &window);
        window.setCentralWidget(view);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.isMaximized());
        QCOMPARE(window.size(), QSize(1280, 800));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.windowTitle(), QStringLiteral("Qiro Vendor"));
        // The pages run in the direction of the app's locale.
        QCOMPARE(view->layoutDirection(), view->root().localeController().locale().textDirection());
        QCOMPARE(view->layoutDirection(), Qt::RightToLeft);
        QVERIFY(view->root().desktop().autostart().isReady());
        QCOMPARE(tray->tip, QStringLiteral("قیرو • پنل مدیریت رستوران"));
        // No icon file beside the test program: the tray still gets a picture.
        QVERIFY2(QFile::exists(tray->iconPath), qPrintable(tray->iconPath));
        QVERIFY(!QIcon(tray->iconPath).isNull());

        // The caption colour is the theme's scaffold background.
        const ThemeData &theme = AppTheme::of(view);
        QCOMPARE(caption.value(QStringLiteral("backgroundColor")).toLongLong(),
                 DesktopWindowManager::packTitleBarColor(theme.scaffoldBackground));
        QCOMPARE(caption.value(QStringLiteral("isDark")).toBool(), theme.isDark);

        // The runner's hover reports reach the title bar.
        messenger.host().invokeMethod(QStringLiteral("qiro/native_window"), QStringLiteral("onHoverChanged"),
                                      QVariantMap{{QStringLiteral("button"), QStringLiteral("close")}});
        QCOMPARE(view->titleBar()->hoveredButton(), QStringLiteral("close"));

        // Signed in: the tray shows the café.
        QVERIFY(QTest::qWaitFor([&] { return !view->root().authController().isLoading(); }, 5000));
        view->root().splashCompleted().markCompleted();
        AuthRepository &repo = view->root().authRepository();
        waitFor(repo.requestOtp(standin::kOwnerPhone));
        const AuthSession session =
            waitFor(repo.verifySigninOtp(*cloud.lastCodeFor(standin::kOwnerPhone), standin::kOwnerPhone));
        waitFor(view->root().authController().setSession(session));
        QTRY_VERIFY(tray->tip.contains(QStringLiteral("کافه نارنج")));

        // Closing only hides the window; the app stays in the tray.
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(exits.isEmpty());

        // The tray pop-up's settings item brings the window back on its page.
        tray->cursor = QPoint(1800, 1020);
        tray->press();
        auto *popup = static_cast<DesktopTrayPopupWindow *>(view->root().desktop().tray().popup());
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->window()->view()->restaurantName(), QStringLiteral("کافه نارنج"));
        QCOMPARE(popup->window()->view()->isOnline(), true);
        // The panel wears the app's theme and names no branch the café does not have:
        // the owner works across both branches until one is chosen.
        QCOMPARE(popup->window()->view()->trayPalette().background,
                 TrayPopupPalette::forTheme(theme.isDark).background);
        QTRY_COMPARE(popup->window()->view()->branchName(), QStringLiteral("همه شعبه‌ها"));
        view->root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        QTRY_COMPARE(popup->window()->view()->branchName(), QStringLiteral("شعبه مرکزی"));
        // Today's pending orders of the branch and a ready update reach the tray.
        auto &pending = view->root().ordersModule().pendingOrders();
        clock.setNow(QDateTime::currentDateTime()); // the sample café's orders are of today
        pending.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!pending.busy() && pending.count() > 0, 10000);
        QTRY_COMPARE(view->root().desktop().tray().pendingOrdersCount(), pending.count());
        QVERIFY(tray->tip.startsWith(QStringLiteral("(") + qiro::common::toPersianDigits(pending.count())));
        AppUpdateNotifier &update = view->root().appUpdateModule().notifier();
        AppUpdateState ready = update.state();
        ready.status = AppUpdateStatus::downloaded;
        ready.updateInfo = AppUpdateInfo{};
        ready.updateInfo->hasUpdate = true;
        ready.updateInfo->latestVersion = QStringLiteral("9.0.0");
        ready.stagedRecord = StagedUpdateRecord{};
        ready.stagedRecord->verified = true;
        ready.stagedRecord->filePath = dir.filePath(QStringLiteral("package"));
        update.previewState(ready);
        QCOMPARE(view->root().desktop().tray().readyUpdateVersion(), std::optional<QString>(QStringLiteral("9.0.0")));
        QVERIFY(tray->tip.endsWith(QStringLiteral(" • نسخه جدید آماده نصب")));
        update.previewState(AppUpdateState{});
        QCOMPARE(view->root().desktop().tray().readyUpdateVersion(), std::optional<QString>(QString()));
        QVERIFY(!tray->tip.contains(QStringLiteral("نسخه جدید")));
        auto *settings = popup->window()->findChild<QWidget *>(QStringLiteral("tray_popup_settings"));
        QVERIFY(settings);
        QTest::mouseClick(settings, Qt::LeftButton, {}, settings->rect().center());
        QVERIFY(!popup->isVisible());
        QVERIFY(window.isVisible());
        QTRY_COMPARE(view->router().currentPath().value_or(QString()), QStringLiteral("/settings"));

        // The session ends the program: a graceful shutdown, through the tray.
        messenger.host().invokeMethod(QStringLiteral("qiro/windows_servicing"), QStringLiteral("shutdown"));
        QTRY_COMPARE(exits, QList<int>{0});
        QVERIFY(tray->destroyed);
        QVERIFY(!window.isVisible());

        window.setCentralWidget(nullptr);
        delete view;
        qiro::common::setLostTaskErrorHook({});
        ErrorLogger::reset();
    }
};

QTEST_MAIN(DesktopRootTest)
#include "tst_desktop_root.moc"

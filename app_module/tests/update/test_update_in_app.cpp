// The app's own update as the running app drives it, through the composition
// root against the stand-in's signed release: checks at start, on a repeat
// and on return to the front (held off within 30 minutes), the settings
// page's update rows, and the mandatory screen's browser button.
#include "harness/app_window_harness.h"

#include "common/async/wait_for.h"
#include "core/analytics/interaction_tracker.h"
#include "core/networking/network_service.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "features/app_update/module/app_update_module.h"
#include "features/auth/state/vendor_context_controller.h"
#include "main/root_view.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_toast.h"
#include "testkit/stand_in_cloud/update_release.h"

#include <QPushButton>

#include <algorithm>
#include <chrono>

using namespace apptest;

namespace {

constexpr int kWait = 30000;
const QString kCheckPath = QStringLiteral("/v1/app/check-update");

// The update parts of the root, keyed to the stand-in's signer.
std::function<void(CompositionRootOptions &)>
updatesOn(QTemporaryDir &folder, const qiro::testkit::StandInUpdates &updates, FakeUrlLauncher **launcher = nullptr) {
    const QByteArray key = updates.signer->root().publicKeyB64();
    const QString data = folder.filePath(QStringLiteral("update"));
    return [key, data, launcher](CompositionRootOptions &o) {
        // The stand-in's tokens and signed releases run on the wall clock.
        static_cast<FakeClock *>(o.clock)->setNow(QDateTime::currentDateTimeUtc());
        AppUpdateOptions update;
        update.rootKey = key;
        update.dataDir = data;
        update.allowLoopbackHttp = true;
        update.networkKind = std::make_shared<FakeNetworkKindPlatform>();
        o.appUpdate = update;
        o.lanHub = qiro::app::lan::LanHubOptions{.enabled = false};
        auto fake = std::make_unique<FakeUrlLauncher>();
        if (launcher) *launcher = fake.get();
        o.urlLauncher = std::move(fake);
    };
}

using apptest::press;

// A pill paints its text; it carries it as its accessible name.
QString pillText(QWidget *w) { return w ? w->accessibleName() : QString(); }

} // namespace

class UpdateInAppTest : public QObject {
    Q_OBJECT
private slots:
    void checksAtStartOnRepeatAndOnReturn();
    void settingsRowsCheckDownloadAndSwitchChannel();
    void mandatoryScreenOffersTheVerifiedLinkToTheBrowser();
    void installerExitRunsTheGracefulShutdown();
};

// Once the installer took the package the app leaves through the root view's
// own shutdown (open deletes committed, database closed), not a bare exit.
void UpdateInAppTest::installerExitRunsTheGracefulShutdown() {
    QTemporaryDir folder;
    StandInCloud::Options cloudOptions;
    cloudOptions.dataDirectory = folder.filePath(QStringLiteral("cloud"));
    cloudOptions.quiet = true;
    auto cloud = std::make_shared<StandInCloud>(cloudOptions);
    qiro::testkit::installDefaultRoutes(*cloud);
    const auto updates = qiro::testkit::installUpdateRoutes(*cloud, {.version = QStringLiteral("9.0.0"), .build = 900});
    Harness::Setup setup;
    setup.folder = &folder;
    setup.cloud = cloud;
    setup.adjust = updatesOn(folder, *updates);
    Harness h(setup);
    WindowRun run(h);
    int exits = 0;
    run.view->setExitFunction([&exits](int) { ++exits; });
    AppUpdateNotifier &notifier = h.live->appUpdateModule().notifier();
    QTRY_COMPARE_WITH_TIMEOUT(notifier.state().status, AppUpdateStatus::downloaded, kWait);
    notifier.setInstaller([](StagedUpdateRecord) -> QCoro::Task<bool> { co_return true; });
    qiro::common::waitFor(notifier.installUpdate());
    QTRY_COMPARE_WITH_TIMEOUT(exits, 1, kWait);
    // The exit's last pause runs on the app's clock: let it end with the test.
    for (int i = 0; i < 10; ++i) {
        h.clock.advance(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
    }
}

void UpdateInAppTest::checksAtStartOnRepeatAndOnReturn() {
    QTemporaryDir folder;
    StandInCloud::Options cloudOptions;
    cloudOptions.dataDirectory = folder.filePath(QStringLiteral("cloud"));
    cloudOptions.quiet = true;
    auto cloud = std::make_shared<StandInCloud>(cloudOptions);
    qiro::testkit::installDefaultRoutes(*cloud);
    const auto updates = qiro::testkit::installUpdateRoutes(*cloud);
    Harness::Setup setup;
    setup.folder = &folder;
    setup.cloud = cloud;
    setup.adjust = updatesOn(folder, *updates);
    Harness h(setup);
    const auto checks = [&] { return cloud->fake().requestsTo(kCheckPath).size(); };
    const auto lastCheck = [&] {
        return h.live->sharedPreferences().getInt(QString::fromLatin1(kLastCheckPreference)).value_or(0);
    };
    UpdateCheckSchedule &schedule = h.live->appUpdateModule().schedule();

    // The first check runs at once.
    QTRY_COMPARE_WITH_TIMEOUT(checks(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(lastCheck(), h.clock.now().toMSecsSinceEpoch(), kWait);
    // The reachability pings would time out on the jumps of this clock: the
    // cloud stays as it was last seen, reachable.
    h.clock.advance(std::chrono::milliseconds(0));
    h.live->networkService().stopListening();
    QTRY_VERIFY_WITH_TIMEOUT(!cloud->fake().requestsTo(QStringLiteral("/v1/ping")).isEmpty(), kWait);
    QTest::qWait(200); // its answer
    QVERIFY(h.live->networkService().cloudAvailable());
    // Back at the front a minute later: held off.
    h.clock.advance(std::chrono::minutes(1));
    schedule.onForeground();
    QTest::qWait(20);
    QCOMPARE(checks(), 1);
    // The repeat 45 minutes after the start.
    for (int minute = 2; minute < 45; ++minute) {
        h.clock.advance(std::chrono::minutes(1));
        QCoreApplication::processEvents();
    }
    QCOMPARE(checks(), 1);
    h.clock.advance(std::chrono::minutes(1));
    QTRY_COMPARE_WITH_TIMEOUT(checks(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(lastCheck(), h.clock.now().toMSecsSinceEpoch(), kWait);
    // Back at the front 29 minutes after that check: held off; at 31: checks.
    h.clock.advance(std::chrono::minutes(29));
    QVERIFY(!schedule.checkIfDue(false));
    h.clock.advance(std::chrono::minutes(2));
    schedule.onForeground();
    QTRY_COMPARE_WITH_TIMEOUT(checks(), 3, kWait);
    // Without the cloud nothing is asked, forced or not.
    UpdateCheckSchedule offline(h.live->appUpdateModule().notifier(), h.clock, h.live->sharedPreferences(),
                                [] { return false; });
    QVERIFY(!offline.checkIfDue(true));
}

void UpdateInAppTest::settingsRowsCheckDownloadAndSwitchChannel() {
    QTemporaryDir folder;
    StandInCloud::Options cloudOptions;
    cloudOptions.dataDirectory = folder.filePath(QStringLiteral("cloud"));
    cloudOptions.quiet = true;
    auto cloud = std::make_shared<StandInCloud>(cloudOptions);
    qiro::testkit::installDefaultRoutes(*cloud);
    const auto updates = qiro::testkit::installUpdateRoutes(*cloud);
    Harness::Setup setup;
    setup.folder = &folder;
    setup.cloud = cloud;
    setup.adjust = updatesOn(folder, *updates);
    // Downloads wait for the switch on the page.
    setup.prefs = {{QString::fromLatin1(kAutoDownloadPreference), false}};
    Harness h(setup);
    WindowRun run(h);
    h.signInWithCode();
    h.live->vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    AppUpdateModule &module = h.live->appUpdateModule();
    AppUpdateNotifier &notifier = module.notifier();
    QTRY_COMPARE_WITH_TIMEOUT(cloud->fake().requestsTo(kCheckPath).size(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(notifier.state().status, AppUpdateStatus::initial, kWait);
    run.router().go(QStringLiteral("/settings"));
    QVERIFY(waitFind(h.window, QStringLiteral("settingsPage"), kWait));

    // Nothing newer: the entry says so.
    QVERIFY(!findShown(h.window, QStringLiteral("settingsUpdateChip")));
    press(waitFind(h.window, QStringLiteral("settingsUpdateEntry"), kWait));
    QVERIFY(waitForToast(&h.window, QStringLiteral("برنامه شما به آخرین نسخه بروزرسانی شده است."), kWait));
    // A refused check points at the connection, whatever the cloud's own words.
    cloud->fake().failNext(kCheckPath, 503, 1, R"({"message": "سرور در حال نگهداری است"})");
    press(waitFind(h.window, QStringLiteral("settingsUpdateEntry"), kWait));
    QTRY_VERIFY_WITH_TIMEOUT(
        toastSays(&h.window, QStringLiteral("خطا در بررسی نسخه جدید"),
                  QStringLiteral("برقراری ارتباط با سرور ممکن نشد. لطفاً اتصال اینترنت خود را بررسی کنید.")),
        kWait);

    // A release appears: the check offers it in the sheet; nothing downloads yet.
    qiro::testkit::offerStandInUpdate(*updates, {.version = QStringLiteral("9.0.0"), .build = 900});
    press(waitFind(h.window, QStringLiteral("settingsUpdateEntry"), kWait));
    QTRY_VERIFY_WITH_TIMEOUT(module.overlay()->sheet()->isVisible(), kWait);
    QCOMPARE(notifier.state().status, AppUpdateStatus::available);
    QCOMPARE(pillText(waitFind(h.window, QStringLiteral("settingsUpdateChip"), kWait)), QStringLiteral("نسخه جدید"));
    module.overlay()->closeSheets();

    // The switch turns background downloads on: the release downloads and is ready.
    auto *autoSwitch =
        qobject_cast<AppSwitch *>(waitFind(h.window, QStringLiteral("settingsUpdateAutoDownloadSwitch"), kWait));
    QVERIFY(autoSwitch);
    QVERIFY(!autoSwitch->value());
    press(autoSwitch);
    QCOMPARE(h.live->sharedPreferences().getBool(QString::fromLatin1(kAutoDownloadPreference)),
             std::optional<bool>(true));
    QTRY_COMPARE_WITH_TIMEOUT(notifier.state().status, AppUpdateStatus::downloaded, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(pillText(findShown(h.window, QStringLiteral("settingsUpdateChip"))),
                              QStringLiteral("آماده نصب"), kWait);
    QVERIFY(qobject_cast<AppSwitch *>(waitFind(h.window, QStringLiteral("settingsUpdateAutoDownloadSwitch"), kWait))
                ->value());
    shootAll(&h.window, QStringLiteral("rows_ready"), QStringLiteral("settings_update"));
    // Ready: the entry opens the sheet without asking the cloud again.
    const auto checksBefore = cloud->fake().requestsTo(kCheckPath).size();
    press(waitFind(h.window, QStringLiteral("settingsUpdateEntry"), kWait));
    QTRY_VERIFY_WITH_TIMEOUT(module.overlay()->sheet()->isVisible(), kWait);
    QCOMPARE(cloud->fake().requestsTo(kCheckPath).size(), checksBefore);
    module.overlay()->closeSheets();

    // Beta: a cancelled opt-in changes nothing; a confirmed one switches and checks that channel.
    press(waitFind(h.window, QStringLiteral("settingsUpdateBetaSwitch"), kWait));
    QTRY_VERIFY_WITH_TIMEOUT(module.overlay()->betaSheet()->isVisible(), kWait);
    press(waitFind(h.window, QStringLiteral("qiroBetaSheetCancel"), kWait));
    QVERIFY(!module.overlay()->betaSheet()->isVisible());
    QTest::qWait(20);
    QCOMPARE(notifier.state().releaseChannel, QStringLiteral("stable"));
    press(waitFind(h.window, QStringLiteral("settingsUpdateBetaSwitch"), kWait));
    QTRY_VERIFY_WITH_TIMEOUT(module.overlay()->betaSheet()->isVisible(), kWait);
    press(waitFind(h.window, QStringLiteral("qiroBetaSheetPrimary"), kWait));
    QTRY_COMPARE_WITH_TIMEOUT(notifier.state().releaseChannel, QStringLiteral("beta"), kWait);
    QCOMPARE(h.live->sharedPreferences().getString(QString::fromLatin1(kReleaseChannelPreference)),
             std::optional<QString>(QStringLiteral("beta")));
    QTRY_VERIFY_WITH_TIMEOUT(
        cloud->fake().requestsTo(kCheckPath).last().queryValue(u"channel") == QLatin1String("beta"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        qobject_cast<AppSwitch *>(findShown(h.window, QStringLiteral("settingsUpdateBetaSwitch"))) &&
            qobject_cast<AppSwitch *>(findShown(h.window, QStringLiteral("settingsUpdateBetaSwitch")))->value(),
        kWait);
    // Off again needs no sheet.
    press(waitFind(h.window, QStringLiteral("settingsUpdateBetaSwitch"), kWait));
    QVERIFY(waitForToast(&h.window, QStringLiteral("کانال بروزرسانی به نسخه رسمی (پایدار) بازگردانده شد."), kWait));
    QCOMPARE(notifier.state().releaseChannel, QStringLiteral("stable"));

    // The flow's usage events reach the cloud with the page's own (the last
    // one may be recorded just after the toast, so the batch is sent again
    // until it holds them or the wait ends).
    const std::initializer_list<const char *> events = {"app_update_check",
                                                        "app_update_preference_changed",
                                                        "app_update_silent_download_start",
                                                        "app_update_silent_download_complete",
                                                        "app_update_ready_staged",
                                                        "app_update_channel_changed"};
    QString sent;
    const auto allSent = [&] {
        qiro::common::waitFor(h.live->interactionTracker().flush());
        sent.clear();
        for (const auto &request : cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions")))
            sent += QString::fromUtf8(request.body);
        return std::all_of(events.begin(), events.end(),
                           [&](const char *event) { return sent.contains(QLatin1String(event)); });
    };
    (void)QTest::qWaitFor(allSent, kWait);
    for (const char *event : events)
        QVERIFY2(sent.contains(QLatin1String(event)), event);
}

void UpdateInAppTest::mandatoryScreenOffersTheVerifiedLinkToTheBrowser() {
    QTemporaryDir folder;
    StandInCloud::Options cloudOptions;
    cloudOptions.dataDirectory = folder.filePath(QStringLiteral("cloud"));
    cloudOptions.quiet = true;
    auto cloud = std::make_shared<StandInCloud>(cloudOptions);
    qiro::testkit::installDefaultRoutes(*cloud);
    // A breaking release whose package sits behind https on the API's host;
    // nothing there speaks TLS, so this PC cannot fetch it itself.
    QUrl link = cloud->baseUrl();
    link.setScheme(QStringLiteral("https"));
    link.setPath(QStringLiteral("/v1/app/download/linux-x64"));
    const auto updates = qiro::testkit::installUpdateRoutes(
        *cloud, {.version = QStringLiteral("9.0.0"), .build = 900, .breaking = true, .downloadUrl = link.toString()});
    FakeUrlLauncher *launcher = nullptr;
    Harness::Setup setup;
    setup.folder = &folder;
    setup.cloud = cloud;
    setup.adjust = updatesOn(folder, *updates, &launcher);
    Harness h(setup);
    h.window.show();
    AppUpdateModule &module = h.live->appUpdateModule();
    AppUpdateNotifier &notifier = module.notifier();

    // The verified breaking release covers the window; its quiet download failed quietly.
    QTRY_VERIFY_WITH_TIMEOUT(module.overlay()->splash()->isVisible(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(notifier.state().status, AppUpdateStatus::available, kWait);
    QVERIFY(!findShown(h.window, QStringLiteral("qiroMandatoryUpdateBrowser")));
    auto *update = qobject_cast<QPushButton *>(waitFind(h.window, QStringLiteral("qiroMandatoryUpdatePrimary"), kWait));
    QVERIFY(update);
    QCOMPARE(update->text(), QStringLiteral("بروزرسانی برنامه"));
    press(update);

    // Asked for by hand, the failure shows with a retry and the browser.
    QTRY_COMPARE_WITH_TIMEOUT(notifier.state().status, AppUpdateStatus::error, kWait);
    QCOMPARE(notifier.state().errorMessage,
             QStringLiteral("خطا در دریافت فایل بروزرسانی. لطفاً اتصال اینترنت خود را بررسی کنید."));
    QVERIFY(waitFind(h.window, QStringLiteral("qiroMandatoryUpdateRetry"), kWait));
    QVERIFY(!findShown(h.window, QStringLiteral("qiroMandatoryUpdatePrimary")));
    auto *browser = waitFind(h.window, QStringLiteral("qiroMandatoryUpdateBrowser"), kWait);
    QVERIFY(browser);
    for (bool dark : {false, true})
        for (int width : {390, 1280})
            shoot(&h.window, QStringLiteral("splash_browser"), dark, width, QStringLiteral("update"));
    AppTheme::apply(&h.window, AppTheme::light());
    press(waitFind(h.window, QStringLiteral("qiroMandatoryUpdateBrowser"), kWait));
    QCOMPARE(launcher->launched, QList<QUrl>{link});
}

QTEST_MAIN(UpdateInAppTest)
#include "test_update_in_app.moc"

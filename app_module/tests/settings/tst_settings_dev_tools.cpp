// The settings page's developer cards and its support badge, through the real
// composition root against the stand-in cloud: the cards only in a
// development run, a sample notification reaching the desktop notifier (now
// and after the countdown), the update controller's mock states opening the
// bar, the sheet and the mandatory screen (and a mock refused at install), the
// simulated download with and without its failure, and the unread badge in
// Persian digits. Screenshots of the page with both.

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "harness/app_window_harness.h"

#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/config/app_env.h"
#include "core/notifications/notification_sound_service.h"
#include "core/platform/notifications/desktop_notifier.h"
#include "core/update/app_update_notifier.h"
#include "features/app_update/module/app_update_module.h"
#include "features/app_update/presentation/update_views.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/settings/dev_tools/developer_tools.h"
#include "features/settings/module/settings_module.h"
#include "features/support/data/support_repository.h"
#include "features/support/module/support_module.h"
#include "features/support/state/support_state.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;
namespace st = qiro::app::settings;

namespace {

// Upper limit in milliseconds for polled waits. They end as soon as their condition holds, so the
// full time is spent only on a failure.
constexpr int kWait = 15000;

// The fakes the root is given, made before it.
struct DevFakes {
    // None of these pointers own anything. The unique_ptrs handed to the composition root do, so
    // the fakes may be used only while the harness is alive.
    FakeDesktopNotifier *notifier = nullptr;
    FakeChimePlayer *chime = nullptr;      // the first player made: the notification service's
    std::vector<FakeChimePlayer *> chimes; // every player made, in order
    int helperStarts = 0;
};

// Bases are constructed in the order listed, so DevFakes comes first: its pointers and vector must
// exist before the root's options write to them. With the order reversed, its initialisers would
// run after PageHarness and wipe anything recorded during that construction.
struct DevHarness : DevFakes, apptest::PageHarness {
    // "this" is passed on before PageHarness exists, so optionsFor() may store the pointer but
    // must not use it.
    explicit DevHarness(const QString &environment) : apptest::PageHarness(optionsFor(environment, this)) {}

    AppUpdateNotifier &update() { return root().appUpdateModule().notifier(); }
    UpdateOverlayHost *overlay() { return root().appUpdateModule().overlay(); }
    void signIn() { signInAtCentre(); }
    // Looks the button up again on each call, since a card may replace its widgets when its state
    // changes. Null if the name is missing or belongs to another type.
    AppButton *button(const QString &name) { return qobject_cast<AppButton *>(waitFind(name)); }
    // Waits for the route first and then for the page widget, so a true result means that the page
    // is there and not just that navigation was asked for.
    bool openSettings() {
        view->router().go(QStringLiteral("/settings"));
        return QTest::qWaitFor(
                   [&] { return view->router().currentPath().value_or(QString()) == QLatin1String("/settings"); },
                   kWait) &&
               waitFind(QStringLiteral("settingsPage"));
    }
    // Plays the app's clock forward in steps, letting the loop run between them.
    void advance(int ms, int step = 100) {
        // The last step is cut to fit: 250 ms in steps of 100 advances by 100, 100 and 50. Small
        // steps let a repeating timer or countdown handle each tick before the clock moves on.
        for (int done = 0; done < ms; done += step) {
            clock.advance(std::chrono::milliseconds(std::min(step, ms - done)));
            QApplication::processEvents();
        }
    }
    // Prefers the tooltip over the visible text when the label has one. A missing label gives an
    // empty string, so a comparison fails instead of crashing.
    QString strip(const QString &name) {
        auto *label = qobject_cast<QLabel *>(waitFind(name));
        return label ? label->toolTip().isEmpty() ? label->text() : label->toolTip() : QString();
    }

private:
    // A run in the given environment, with the desktop's notices, the chime
    // and the update's helper faked; no agent or helper program starts.
    static Options optionsFor(const QString &environment, DevHarness *self) {
        Options options;
        options.height = 860;
        options.shots = {.prefix = QStringLiteral("settings")};
        options.waitMs = kWait;
        // The hook runs after this function has returned, so it takes the environment by value.
        // Through self it reads harness members that do not exist yet while the options are being
        // put together.
        options.adjust = [environment, self](CompositionRootOptions &r) {
            // The address is that of the harness's own cloud, known only once that is running.
            // Together with the environment it decides whether this counts as a development run.
            r.env = AppEnv::forBaseUrl(self->cloud->baseUrl().toString(), environment);
            // Returning false reports that no agent was started.
            r.agentStarter = [](const QString &, const QStringList &) { return false; };
            r.desktop.autostart.executablePath = self->path(QStringLiteral("Qiro"));
            // The process id keeps test processes running side by side from sharing one agent
            // socket.
            r.desktop.supervisor.agentSocket =
                QStringLiteral("qiro-dev-tools-test-") + QString::number(qApp->applicationPid());
            r.desktop.supervisor.start = [](const QString &, const QStringList &, const QString &) { return false; };
            // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
            auto fake = std::make_unique<FakeDesktopNotifier>();
            self->notifier = fake.get();
            r.desktopNotifier = std::move(fake);
            // Called once for each player the app asks for. The first stays in chime and all of
            // them go into chimes, so a test can tell which player made a sound.
            r.chimePlayer = [self] {
                auto player = std::make_unique<FakeChimePlayer>();
                if (!self->chime) self->chime = player.get();
                self->chimes.push_back(player.get());
                return player;
            };
            AppUpdateOptions update;
            update.dataDir = self->path(QStringLiteral("update"));
            // Counts the attempt and reports failure, so a test can prove that an installation
            // never got as far as the helper.
            update.startHelper = [self](const QString &, const QStringList &, qint64 *) {
                ++self->helperStarts;
                return false;
            };
            r.appUpdate = std::move(update);
        };
        return options;
    }
};

using apptest::press;
using apptest::PressOn;
using apptest::toastSays;

// What a round of screenshots does after each resize: scrolls so `focus` shows.
std::function<void()> scrolledTo(DevHarness &h, const QString &focus) {
    // The widget is looked up on each call because a resize may have rebuilt the page. The name is
    // copied, but h is held by reference and must outlive the returned function. An empty name
    // leaves the scroll position alone.
    return [&h, focus] {
        if (!focus.isEmpty()) apptest::scrollToTop(h.find(focus));
    };
}

} // namespace

// Each test that needs the app builds its own DevHarness, so notices, update state and read
// messages do not carry over from one to the next.
class SettingsDevToolsTest : public QObject {
    Q_OBJECT
private slots:
    void environmentOfARun_data();
    void environmentOfARun();
    void cardsOnlyInDevelopment_data();
    void cardsOnlyInDevelopment();
    void simulatedNotificationReachesTheDesktop();
    void updatePreviewsOpenTheScreens();
    void simulatedDownload_data();
    void simulatedDownload();
    void supportBadgeCountsUnread();
};

// The rule behind the rows: a run is a development run only if it was compiled as one and its
// server is on this machine. Everything else falls back to production.
void SettingsDevToolsTest::environmentOfARun_data() {
    QTest::addColumn<QString>("compiled");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("environment");
    const QString dev = QStringLiteral("development");
    const QString prod = QStringLiteral("production");
    QTest::newRow("make run's stand-in (127.1)") << dev << QStringLiteral("http://127.1:8123") << dev;
    // The compiled value is trimmed and its case ignored, while the result is the plain lower-case
    // name.
    QTest::newRow("loopback address") << QStringLiteral(" Development ") << QStringLiteral("http://127.0.0.1:9000")
                                      << dev;
    QTest::newRow("localhost") << dev << QStringLiteral("http://localhost:9000") << dev;
    QTest::newRow("IPv6 loopback") << dev << QStringLiteral("http://[::1]:9000") << dev;
    QTest::newRow("development build, real cloud") << dev << QStringLiteral("https://api.qiro.app") << prod;
    // An empty server means that no override was given, which must not pass for a local one.
    QTest::newRow("development build, compiled cloud") << dev << QString() << prod;
    QTest::newRow("LAN server") << dev << QStringLiteral("http://192.168.1.20:9000") << prod;
    // The whole host has to match; comparing only the beginning would accept this name.
    QTest::newRow("a name that only starts like localhost")
        << dev << QStringLiteral("http://localhost.example.com") << prod;
    // A local server alone does not turn a release build into a development run.
    QTest::newRow("release build against the stand-in") << prod << QStringLiteral("http://127.1:8123") << prod;
    QTest::newRow("nothing compiled") << QString() << QStringLiteral("http://127.0.0.1:9000") << prod;
}

void SettingsDevToolsTest::environmentOfARun() {
    QFETCH(QString, compiled);
    QFETCH(QString, server);
    QFETCH(QString, environment);
    QCOMPARE(AppEnv::environmentFor(compiled, server), environment);
}

// The environment passes through the whole composition root here, so the second row shows that the
// normalising also holds outside environmentFor().
void SettingsDevToolsTest::cardsOnlyInDevelopment_data() {
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("shown");
    QTest::newRow("production") << QStringLiteral("production") << false;
    QTest::newRow("development, any case and spacing") << QStringLiteral(" DEVELOPMENT ") << true;
}

void SettingsDevToolsTest::cardsOnlyInDevelopment() {
    QFETCH(QString, environment);
    QFETCH(bool, shown);
    DevHarness h(environment);
    h.signIn();
    QVERIFY(h.openSettings());
    // The same page is checked at a narrow and a wide size, as the cards must be present or absent
    // in both.
    for (int width : {390, 1280}) {
        h.window.resize(width, 860);
        QApplication::processEvents();
        // Waiting for an entry that both environments show proves that the page is built. Without
        // it, a missing card could simply mean that the page was not ready.
        QVERIFY(h.waitFind(QStringLiteral("settingsSupportEntry")));
        QCOMPARE(h.find(QStringLiteral("notificationSimulationCard")) != nullptr, shown);
        QCOMPARE(h.find(QStringLiteral("appUpdateSimulationCard")) != nullptr, shown);
        if (!shown) continue;
        // The notification card comes first, the update card below it.
        QWidget *notices = h.find(QStringLiteral("notificationSimulationCard"));
        QWidget *update = h.find(QStringLiteral("appUpdateSimulationCard"));
        // The cards may have different parents, so their positions are compared in window
        // coordinates.
        QVERIFY(notices->mapTo(&h.window, QPoint()).y() < update->mapTo(&h.window, QPoint()).y());
    }
}

// Goes through the notification card's buttons in one session. The counts of posted notices and
// played chimes add up from step to step, so a new step in the middle shifts the later numbers.
void SettingsDevToolsTest::simulatedNotificationReachesTheDesktop() {
    DevHarness h(QStringLiteral("development"));
    h.signIn();
    QVERIFY(h.openSettings());
    // The cancellation scenario, posted at once with the chime.
    press(h.waitFind(QStringLiteral("notificationScenarioChip2")), PressOn::enabledOnly);
    QVERIFY(qobject_cast<AppSelectableChip *>(h.find(QStringLiteral("notificationScenarioChip2")))->isSelected());
    press(h.button(QStringLiteral("notificationSimulationInstant")), PressOn::enabledOnly);
    // Posting may finish after the press has returned, so the count is polled before the notice is
    // read.
    QTRY_COMPARE_WITH_TIMEOUT(h.notifier->posted.size(), 1, kWait);
    QVERIFY(h.notifier->posted.at(0).title.endsWith(QStringLiteral("درخواست لغو سفارش ۱۰۳۸")));
    QVERIFY(h.notifier->posted.at(0).body.contains(QStringLiteral("مشتری درخواست لغو سفارش میز ۲ را دارد.")));
    QVERIFY(h.notifier->posted.at(0).id.contains(QStringLiteral("sim_sys_now_")));
    QVERIFY(h.chime);
    QCOMPARE(h.chime->played.size(), 1);

    // Delayed: a countdown of five, a second press does nothing, and a scenario
    // chosen meanwhile does not change the notice already scheduled.
    AppButton *delayed = h.button(QStringLiteral("notificationSimulationDelayed"));
    press(delayed, PressOn::enabledOnly);
    // The button is disabled for the length of the countdown. It is fetched again afterwards
    // because the earlier pointer may belong to a replaced widget.
    QTRY_VERIFY_WITH_TIMEOUT(!h.button(QStringLiteral("notificationSimulationDelayed"))->isEnabled(), kWait);
    delayed = h.button(QStringLiteral("notificationSimulationDelayed"));
    QVERIFY(delayed->text().contains(QStringLiteral("ارسال نوتیفیکیشن در ۵ ثانیه دیگر")));
    // Clicked directly, not through press(), because the point is that a disabled button ignores
    // the click.
    QTest::mouseClick(delayed, Qt::LeftButton, {}, delayed->rect().center());
    press(h.waitFind(QStringLiteral("notificationScenarioChip0")), PressOn::enabledOnly);
    // One of the five seconds passes, so the label goes from ۵ to ۴ and nothing has been posted
    // yet.
    h.advance(1000);
    QVERIFY(h.button(QStringLiteral("notificationSimulationDelayed"))->text().contains(QStringLiteral("۴")));
    QCOMPARE(h.notifier->posted.size(), 1);
    // 1000 + 4000 ms completes the five seconds, and the scheduled notice goes out.
    h.advance(4000);
    QTRY_COMPARE_WITH_TIMEOUT(h.notifier->posted.size(), 2, kWait);
    // Still the cancellation text, though chip 0 was chosen during the countdown: the scenario is
    // fixed at the moment of the press.
    QVERIFY(h.notifier->posted.at(1).title.endsWith(QStringLiteral("درخواست لغو سفارش ۱۰۳۸")));
    QVERIFY(h.notifier->posted.at(1).id.contains(QStringLiteral("sim_sys_")));
    QCOMPARE(h.chime->played.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(h.button(QStringLiteral("notificationSimulationDelayed"))->isEnabled(), kWait);
    QCOMPARE(h.button(QStringLiteral("notificationSimulationDelayed"))->text(),
             QStringLiteral("تست نوتیفیکیشن اختصاصی با ۵ ثانیه تاخیر"));
    // A second countdown started by the click on the disabled button would have run out by now and
    // made the count 3.
    h.advance(5000);
    QCOMPARE(h.notifier->posted.size(), 2);

    // The chime alone posts nothing, and plays on a player of its own, not
    // the notification service's.
    press(h.button(QStringLiteral("notificationSimulationSound")), PressOn::enabledOnly);
    // The service's player stays at its two chimes, one for each notice. The new sound appears on
    // the second player made.
    QCOMPARE(h.chime->played.size(), 2);
    QCOMPARE(h.chimes.size(), std::size_t(2));
    QCOMPARE(h.chimes.back()->played, QStringList{NotificationSoundService::kChimeAsset});
    QCOMPARE(h.notifier->posted.size(), 2);

    // The permission test shows the pre-permission sheet; its answer decides.
    h.advance(6000); // the earlier toasts go, so the answer's toast shows
    press(h.button(QStringLiteral("notificationSimulationPermission")), PressOn::enabledOnly);
    QVERIFY(h.waitFind(QStringLiteral("notificationPermissionSheet")));
    QTest::qWait(400); // the sheet slides in
    h.shootAll(QStringLiteral("notification_permission_sheet"), scrolledTo(h, QString()));
    press(h.waitFind(QStringLiteral("notificationPermissionAccept")), PressOn::enabledOnly);
    QTRY_VERIFY_WITH_TIMEOUT(toastSays(&h.window, QStringLiteral("مجوز اعلان فعال است.")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("notificationPermissionSheet")), kWait);
    // The toast from the accepted request has to expire before the next answer is judged by its
    // own toast.
    h.advance(6000);
    press(h.button(QStringLiteral("notificationSimulationPermission")), PressOn::enabledOnly);
    press(h.waitFind(QStringLiteral("notificationPermissionLater")), PressOn::enabledOnly);
    QTRY_VERIFY_WITH_TIMEOUT(toastSays(&h.window, QStringLiteral("مجوز اعلان داده نشد")), kWait);

    // A notice the desktop refused is reported as not shown, not as sent.
    h.notifier->failPosting = true;
    press(h.button(QStringLiteral("notificationSimulationInstant")), PressOn::enabledOnly);
    QTRY_VERIFY_WITH_TIMEOUT(toastSays(&h.window, QStringLiteral("عدم نمایش نوتیفیکیشن سیستم")), kWait);
    QCOMPARE(h.notifier->posted.size(), 2);
}

// Runs the ready, optional and mandatory mocks one after another on the same update controller.
// Each press replaces the state left by the one before, and the exit from the mandatory preview
// brings it back to initial.
void SettingsDevToolsTest::updatePreviewsOpenTheScreens() {
    DevHarness h(QStringLiteral("development"));
    h.signIn();
    QVERIFY(h.openSettings());
    QVERIFY(h.overlay());
    // Starting point: no bar is open before a mock is chosen, so what shows up later comes from
    // the press.
    QVERIFY(!h.find(QStringLiteral("qiroUpdateBar")));

    // Ready to install: the shell's install bar offers the installation (the
    // window's own bar stays away); the install itself is refused by the
    // package check, and no helper starts.
    press(h.button(QStringLiteral("appUpdateSimulationReady")), PressOn::enabledOnly);
    QVERIFY(h.waitFind(QStringLiteral("telegram_update_cta_desktop")) ||
            h.waitFind(QStringLiteral("telegram_update_cta_mobile")));
    // A bar that was never created and one that exists but is hidden are both accepted.
    QTRY_VERIFY(!h.find(QStringLiteral("qiroUpdateBar")) || !h.find(QStringLiteral("qiroUpdateBar"))->isVisible());
    QCOMPARE(h.strip(QStringLiteral("appUpdateSimulationStatus")), QStringLiteral("وضعیت کنترلر: downloaded"));
    QCOMPARE(h.strip(QStringLiteral("appUpdateSimulationProgress")), QStringLiteral("پیشرفت: ۱۰۰٪"));
    QVERIFY(h.update().state().isReadyToInstall());
    // A release that is ready but optional must leave the app usable; only a mandatory one may
    // block it.
    QVERIFY(!h.update().state().shouldBlockApp());
    // Waits until the install attempt has finished, so the error status and the helper count below
    // are final.
    waitFor(h.update().installUpdate());
    QCOMPARE(h.update().state().status, AppUpdateStatus::error);
    QCOMPARE(h.helperStarts, 0);

    // The optional release: the update sheet opens on it.
    press(h.button(QStringLiteral("appUpdateSimulationOptional")), PressOn::enabledOnly);
    QVERIFY(h.waitFind(QStringLiteral("qiroUpdateSheet")));
    QCOMPARE(qobject_cast<QLabel *>(h.find(QStringLiteral("qiroUpdateSheetTitle")))->text(),
             QStringLiteral("پیشنهاد بروزرسانی برنامه"));
    QCOMPARE(h.update().state().status, AppUpdateStatus::available);
    h.shootAll(QStringLiteral("dev_tools_update_sheet"), scrolledTo(h, QString()));
    // Closes the sheet so that it does not lie over the page when the next button is pressed.
    h.overlay()->closeSheets();

    // The mandatory release: its screen as a preview over the window (the
    // overlay does not lock the window for a mock); the exit resets the state.
    press(h.button(QStringLiteral("appUpdateSimulationMandatory")), PressOn::enabledOnly);
    QVERIFY(h.waitFind(QStringLiteral("mandatoryUpdatePreview")));
    QVERIFY(h.update().state().updateInfo->isBreaking);
    QCOMPARE(
        qobject_cast<QLabel *>(h.find(QStringLiteral("qiroMandatoryUpdateReason")))->text(),
        QStringLiteral(
            "جهت همگام‌سازی با ساختار جدید سرور، بروزرسانی الزامی است."));
    // The real lock screen must stay hidden, or the window would be blocked by a release that does
    // not exist.
    QVERIFY(!h.overlay()->splash()->isVisible());
    // Its view is recorded once, as a preview.
    // (A flush already on its way, or one that failed, is asked again.)
    QList<qiro::common::json::Json> views;
    // Each attempt flushes the tracker and then counts afresh from all requests received so far.
    // Without the clear(), a retry would add the same events twice and break the count of exactly
    // one.
    QVERIFY(QTest::qWaitFor(
        [&] {
            waitFor(h.root().interactionTracker().flush());
            views.clear();
            // One request can carry several interactions, and other screens record theirs too, so
            // the events are filtered by entity id. A body without the list counts as empty.
            for (const auto &request : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions")))
                for (const auto &e : qiro::common::json::Json::parse(request.body.toStdString())
                                         .value("interactions", qiro::common::json::Json::array()))
                    if (e.value("entity_id", std::string()) == "mandatory_splash") views << e;
            return !views.isEmpty();
        },
        kWait));
    QCOMPARE(views.size(), 1);
    QCOMPARE(views[0].value("type", std::string()), std::string("view"));
    const auto meta = views[0].value("metadata", qiro::common::json::Json::object());
    QCOMPARE(meta.value("is_mandatory", false), true);
    QCOMPARE(meta.value("is_preview", false), true);
    // The version is compared with the mock's own state and not with a literal, so changing the
    // mock does not break this check.
    QCOMPARE(QString::fromStdString(meta.value("target_version", std::string())),
             h.update().state().updateInfo->latestVersion);
    h.shootAll(QStringLiteral("dev_tools_mandatory_preview"), scrolledTo(h, QString()));
    press(h.button(QStringLiteral("mandatoryUpdatePreviewExit")), PressOn::enabledOnly);
    QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("mandatoryUpdatePreview")), kWait);
    // Both the status and the release details must go; leftover details could bring a bar or a
    // sheet back.
    QCOMPARE(h.update().state().status, AppUpdateStatus::initial);
    QVERIFY(!h.update().state().updateInfo);
    QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("qiroUpdateBar")), kWait);

    // Nothing of the mocks reached the preferences.
    QVERIFY(!h.root().sharedPreferences().getString(QString::fromLatin1(kStagedRecordPreference)));
}

// A run has 20 steps of 5% each. The failing one stops at step 8 with the bar still at step 7: 7 ×
// 5 = 35%.
void SettingsDevToolsTest::simulatedDownload_data() {
    QTest::addColumn<bool>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("progress");
    QTest::newRow("to the end") << false << int(AppUpdateStatus::downloaded) << QStringLiteral("پیشرفت: ۱۰۰٪");
    // Step 7 of 20 was the last one that moved the bar.
    QTest::newRow("failing at step 8") << true << int(AppUpdateStatus::error) << QStringLiteral("پیشرفت: ۳۵٪");
}

void SettingsDevToolsTest::simulatedDownload() {
    QFETCH(bool, failure);
    QFETCH(int, status);
    QFETCH(QString, progress);
    DevHarness h(QStringLiteral("development"));
    h.signIn();
    QVERIFY(h.openSettings());
    press(h.button(failure ? QStringLiteral("appUpdateSimulationFailure")
                           : QStringLiteral("appUpdateSimulationDownload")),
          PressOn::enabledOnly);
    // Checked without waiting: the state changes within the press itself, which closes the gap for
    // a second start.
    QCOMPARE(h.update().state().status, AppUpdateStatus::downloading);
    AppButton *download = h.button(QStringLiteral("appUpdateSimulationDownload"));
    QVERIFY(!download->isEnabled());
    QCOMPARE(download->text(), QStringLiteral("در حال شبیه‌سازی..."));
    QVERIFY(!h.button(QStringLiteral("appUpdateSimulationFailure"))->isEnabled());
    // 500 ms gives 25%, or 5 of 20 steps, so a step takes 100 ms and a full run 2000 ms.
    h.advance(500);
    QCOMPARE(h.strip(QStringLiteral("appUpdateSimulationProgress")), QStringLiteral("پیشرفت: ۲۵٪"));
    QCOMPARE(h.strip(QStringLiteral("appUpdateSimulationStatus")), QStringLiteral("وضعیت کنترلر: downloading"));
    // 2100 ms in total, just past the end of a full run and well past the failure at 800 ms, so
    // both rows have settled.
    h.advance(1600);
    QCOMPARE(int(h.update().state().status), status);
    QCOMPARE(h.strip(QStringLiteral("appUpdateSimulationProgress")), progress);
    QCOMPARE(h.strip(QStringLiteral("appUpdateSimulationStatus")),
             failure ? QStringLiteral("وضعیت کنترلر: error") : QStringLiteral("وضعیت کنترلر: downloaded"));
    // Both buttons come back after a failure as well as after a success, so a run can be repeated.
    QVERIFY(h.button(QStringLiteral("appUpdateSimulationDownload"))->isEnabled());
    QVERIFY(h.button(QStringLiteral("appUpdateSimulationFailure"))->isEnabled());
    if (failure)
        QVERIFY(h.update().state().errorMessage.contains(QStringLiteral("خطا در دریافت فایل بروزرسانی")));
    else
        QVERIFY(h.update().state().isReadyToInstall());
    // The install bar is expected only after success. Which of its two buttons exists depends on
    // the layout, so either will do.
    QVERIFY(failure || h.waitFind(QStringLiteral("telegram_update_cta_desktop")) ||
            h.waitFind(QStringLiteral("telegram_update_cta_mobile")));

    // A reset in the middle of a run ends it where it stands.
    press(h.button(QStringLiteral("appUpdateSimulationDownload")), PressOn::enabledOnly);
    // Three steps into the new run, which leaves plenty for the reset to interrupt.
    h.advance(300);
    press(h.button(QStringLiteral("appUpdateSimulationReset")), PressOn::enabledOnly);
    QCOMPARE(h.update().state().status, AppUpdateStatus::initial);
    QVERIFY(h.button(QStringLiteral("appUpdateSimulationDownload"))->isEnabled());
    // Long enough for the interrupted run to have finished. If its timer had survived the reset,
    // the status would no longer be initial.
    h.advance(2000);
    QCOMPARE(h.update().state().status, AppUpdateStatus::initial);
}

// Compares the badge with the count the repository reports, then checks it while the summary
// reloads and after all tickets have been read.
void SettingsDevToolsTest::supportBadgeCountsUnread() {
    DevHarness h(QStringLiteral("development"));
    h.signIn();
    support::SupportRepository &repo = h.root().supportModule().state().repository();
    // The expected number comes from the server's data, not from a literal. It has to be at least
    // 1, since without unread messages there is no badge to look at.
    const int unread = waitFor(repo.getSummary()).unreadMessagesCount;
    QVERIFY(unread >= 1);
    QVERIFY(h.openSettings());
    QWidget *pill = h.waitFind(QStringLiteral("settingsSupportUnread"));
    QVERIFY(pill);
    // The digits are Persian as well: a count of 3 would read "۳ پیام جدید".
    const QString expected = qiro::common::toPersianDigits(unread) + QStringLiteral(" پیام جدید");
    QCOMPARE(pill->accessibleName(), expected);
    h.shootAll(QStringLiteral("dev_tools_and_badge"), scrolledTo(h, QStringLiteral("notificationSimulationCard")));
    h.shootAll(QStringLiteral("dev_tools_update_card"), scrolledTo(h, QStringLiteral("appUpdateSimulationCard")));

    // While the summary reloads on the next visit its old count is not shown.
    h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/support/summary"), std::chrono::milliseconds(1500));
    // Leaving for another page and coming back is what makes the settings page load the summary
    // anew.
    h.view->router().go(QStringLiteral("/profile"));
    QVERIFY(h.openSettings());
    // The absence of the badge means something only once loading has begun; before that, the old
    // count could still be showing.
    QTRY_VERIFY_WITH_TIMEOUT(h.root().supportModule().state().summaryPhase() == support::LoadPhase::loading, kWait);
    QApplication::processEvents();
    QVERIFY(!h.find(QStringLiteral("settingsSupportUnread")));
    // When the delayed answer arrives the badge returns, since nothing has been read yet.
    QVERIFY(h.waitFind(QStringLiteral("settingsSupportUnread")));

    // Reading the tickets clears their unread messages; the badge follows on the next visit.
    for (int number = 1;; ++number) {
        // Pages are numbered from 1. The loop stops at the last page, or at an empty one even if
        // more are announced, so it cannot run forever.
        const support::TicketPage page = waitFor(repo.getTickets(number, std::nullopt, QStringLiteral("all")));
        // Opening a ticket's detail is what marks its messages as read, so the returned value is
        // not needed.
        for (const auto &ticket : page.items)
            (void)waitFor(repo.getTicketDetail(ticket.id));
        if (!page.hasMore || page.items.isEmpty()) break;
    }
    // Confirms the count at its source first; a badge that still shows after this is the page's
    // doing.
    QCOMPARE(waitFor(repo.getSummary()).unreadMessagesCount, 0);
    h.view->router().go(QStringLiteral("/profile"));
    QVERIFY(h.openSettings());
    QVERIFY(h.waitFind(QStringLiteral("settingsSupportEntry")));
    // The badge is also missing while the summary loads, so its absence is checked only once the
    // new data is in.
    QTRY_VERIFY_WITH_TIMEOUT(h.root().supportModule().state().summaryPhase() == support::LoadPhase::data, kWait);
    QApplication::processEvents();
    QVERIFY(!h.find(QStringLiteral("settingsSupportUnread")));
}

// Supplies main() and the QApplication for the widgets. The .moc include below provides the
// meta-object code for the class defined in this source file.
QTEST_MAIN(SettingsDevToolsTest)
#include "tst_settings_dev_tools.moc"

// The settings area through the real composition root against the stand-in
// cloud: the settings page, name and picture, a username and password set with
// the code the stand-in keeps (then a sign-in with them), mutes, sessions (and
// the list without a current session), the business profile with the cloud's
// validation first, a merchant id cleared, launch at log-on and the real print
// agent seen alive, gone and started again. Screenshots of every page and sheet.

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "qiro_test_paths.h"

#include "harness/app_window_harness.h"
#include "main/root_view.h"

#include "agent/tests/e2e/agent_process.h"
#include "common/desktop/print_agent_instance.h"
#include "common/text/persian_digits.h"
#include "core/device/package_info.h"
#include "core/networking/foundation_providers.h"
#include "core/notifications/notification_preferences.h"
#include "core/platform/media/image_picker.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/settings/data/settings_data.h"
#include "features/settings/module/settings_module.h"
#include "features/settings/presentation/notification_settings_page.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/settings_widgets.h"
#include "features/settings/state/vendor_sessions.h"
#include "features/venues/data/venue_domain_gateway_api.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/widgets/app_button.h"
#include "testkit/stand_in_cloud/kept_state.h"

using namespace qiro::app;
using Json = qiro::common::json::Json;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;
namespace st = qiro::app::settings;

namespace {

constexpr int kWait = 15000;

// What the root is given and the test keeps: made before the root, gone after it.
struct SettingsFakes {
    FakeImagePicker *picker = nullptr;
    // The print agent this user runs, as the desktop group finds it.
    qiro::agent::e2e::AgentProcess agent;
    int starts = 0;
    ~SettingsFakes() {
        if (agent.process.state() != QProcess::NotRunning) agent.terminate();
    }
};

struct Harness : SettingsFakes, apptest::PageHarness {
    // The stand-in's tokens run on the wall clock (the harness's clock starts at now).
    Harness() : apptest::PageHarness(optionsFor(this)) {}

    void signIn() { signInAtCentre(); }
    bool go(const QString &path) {
        view->router().go(path);
        return QTest::qWaitFor([&] { return view->router().currentPath().value_or(QString()) == path; }, kWait);
    }
    // The credentials code the stand-in printed, as it keeps it.
    QString keptCredentialsCode() {
        qiro::testkit::saveKeptState(*cloud);
        auto q = cloud->db().prepare("SELECT data FROM kept_route_state WHERE name = 'settings_routes'");
        if (!q.step()) return {};
        const Json kept = Json::parse(q.get<QString>(0).toStdString());
        const Json codes = kept.value("credential_codes", Json::object());
        for (const auto &[user, code] : codes.items())
            return QString::fromStdString(code.value("code", std::string()));
        return {};
    }

private:
    // The real agent program, started from the build's folder by the supervisor.
    static Options optionsFor(Harness *self) {
        Options options;
        options.height = 860;
        options.shots = {.prefix = QStringLiteral("settings")};
        options.waitMs = kWait;
        options.adjust = [self](CompositionRootOptions &r) {
            auto fakePicker = std::make_unique<FakeImagePicker>();
            self->picker = fakePicker.get();
            r.imagePicker = std::move(fakePicker);
            r.desktop.autostart.executablePath = self->path(QStringLiteral("Qiro"));
            auto &sv = r.desktop.supervisor;
            sv.agentSocket = qiro::common::printAgentInstanceName(self->agent.dataDir());
            sv.programFolder = qiro_test_paths::binDir();
            sv.isAgentAlive = {}; // the agent's own socket answers
            // Other tests may run agents from the same folder: only this one counts.
            sv.isProcessRunning = [](const QStringList &) { return false; };
            sv.start = [self](const QString &, const QStringList &, const QString &) {
                ++self->starts;
                self->agent.process.setProcessEnvironment(self->agent.env);
                self->agent.process.start(qiro_test_paths::binDir() + QStringLiteral("/qiro_print_agent"),
                                          {QStringLiteral("--minimized")});
                return true;
            };
        };
        return options;
    }
};

using apptest::press;
using apptest::shootAll;
using apptest::toastSays;
using apptest::typeOver;

// The code as the phone's autofill hands it to the code boxes.
void enterCode(QWidget *w, const QString &code) {
    auto *otp = qobject_cast<OtpInputWidget *>(w);
    QVERIFY2(otp, "no code input");
    otp->receiveCode(code);
    QApplication::processEvents();
}

QString dumped(const Json &j) { return QString::fromStdString(j.dump()); }

void confirmDialog(Harness &h) {
    AppConfirmDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (auto *d : h.window.findChildren<AppConfirmDialog *>())
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        },
        kWait));
    press(dialog->confirmButton());
}

QString pngFile(const QString &path) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x9C, 0x8C));
    image.save(path, "PNG");
    return path;
}

} // namespace

class SettingsPagesTest : public QObject {
    Q_OBJECT
private slots:
    void sessionSplit_data();
    void sessionSplit();
    void muteText_data();
    void muteText();
    void settingsPageLeadsEverywhere();
    void subPagesHaveTitleAndWayBack_data();
    void subPagesHaveTitleAndWayBack();
    void profileNameAndPicture();
    void sessionsOpenOverTheProfile();
    void credentialsThenSignInWithThem();
    void credentialsCodeAnswerWithoutItsDataStopsTheSheet_data();
    void credentialsCodeAnswerWithoutItsDataStopsTheSheet();
    void mutesForAnHourAndUntilTomorrow();
    void revokesAnotherSession();
    void businessProfileRefusedThenSaved();
    void merchantIdIsCleared();
    void launchAtLogOnAndTheRealAgent();
    void backFallbackFromTheRoute_data();
    void backFallbackFromTheRoute();
};

void SettingsPagesTest::sessionSplit_data() {
    QTest::addColumn<QList<bool>>("marked");
    QTest::addColumn<int>("current"); // index of the current one, -1: none
    QTest::addColumn<int>("others");
    QTest::newRow("none marked: no current, none listed twice") << QList<bool>{false, false} << -1 << 2;
    QTest::newRow("one marked") << QList<bool>{false, true, false} << 1 << 2;
    QTest::newRow("two marked: the last wins") << QList<bool>{true, false, true} << 2 << 1;
    QTest::newRow("empty") << QList<bool>{} << -1 << 0;
}

void SettingsPagesTest::sessionSplit() {
    QFETCH(QList<bool>, marked);
    QFETCH(int, current);
    QFETCH(int, others);
    QList<st::VendorSession> list;
    for (int i = 0; i < marked.size(); ++i)
        list << st::VendorSession::fromJson(Json{{"id", "s" + std::to_string(i)}, {"is_current", marked[i]}});
    const st::SessionSplit split = st::splitSessions(list);
    QCOMPARE(split.current.has_value(), current >= 0);
    if (current >= 0) QCOMPARE(split.current->id, QStringLiteral("s%1").arg(current));
    QCOMPARE(split.others.size(), others);
    for (const auto &s : split.others)
        QVERIFY(!s.isCurrent);
}

void SettingsPagesTest::muteText_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("minutesAhead"); // -1: no end
    QTest::addColumn<QString>("text");
    // From 2026-12-18 20:15.
    QTest::newRow("later today") << true << 30 << QStringLiteral("بی‌صدا تا ساعت 20:45 امروز");
    QTest::newRow("8 hours: next day") << true << 8 * 60
                                       << QStringLiteral("بی‌صدا تا فردا ساعت 04:15");
    QTest::newRow("beyond 30 days") << true << 31 * 24 * 60
                                    << QStringLiteral(
                                           "بی‌صدا برای همیشه (تا فعال‌سازی مجدد)");
    QTest::newRow("master off") << false << -1
                                << QStringLiteral(
                                       "بی‌صدا برای همیشه (تا فعال‌سازی مجدد)");
}

void SettingsPagesTest::muteText() {
    QFETCH(bool, enabled);
    QFETCH(int, minutesAhead);
    QFETCH(QString, text);
    const QDateTime now(QDate(2026, 12, 18), QTime(20, 15));
    NotificationPreferences p;
    p.enabled = enabled;
    if (minutesAhead >= 0) p.mutedUntil = now.addSecs(60LL * minutesAhead);
    QCOMPARE(st::NotificationSettingsPage::formatMuteRemaining(p, now), text);
}

void SettingsPagesTest::settingsPageLeadsEverywhere() {
    Harness h;
    h.signIn();
    QVERIFY(h.go(QStringLiteral("/settings")));
    QVERIFY(h.waitFind(QStringLiteral("settingsPage")));
    // The settings page took the path over from the LAN entry's stand-in page.
    QVERIFY(!h.find(QStringLiteral("lanSettingsEntryPage")));
    auto *name = qobject_cast<QLabel *>(h.waitFind(QStringLiteral("settingsHeroName")));
    QVERIFY(name);
    QVERIFY(!name->text().isEmpty());
    QVERIFY(h.find(QStringLiteral("settingsHeroRoleChip")));
    // An owner sees no lock.
    QVERIFY(!h.find(QStringLiteral("settingsTileLock")));
    // The footer names the release this build is, in Persian digits.
    auto *footer = qobject_cast<QLabel *>(h.find(QStringLiteral("settingsVersionFooter")));
    QVERIFY(footer);
    const QString version = PackageInfo::current().version;
    QVERIFY(!version.isEmpty());
    QCOMPARE(footer->text(), QStringLiteral("نسخه ") + qiro::common::toPersianDigits(version));
    shootAll(&h.window, QStringLiteral("page"));
    // Its header carries the theme toggle, which switches the whole app.
    QWidget *header = h.find(QStringLiteral("settingsPageHeader"));
    QVERIFY(header);
    auto *toggle = header->findChild<QWidget *>(QStringLiteral("app_page_header_theme_toggle"));
    QVERIFY(toggle && toggle->isVisible());
    const bool wasDark = AppTheme::of(&h.window).isDark;
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AppTheme::of(&h.window).isDark != wasDark, kWait);
    // The new theme grows in a circle on the app's clock; the window takes taps again once it is in.
    QVERIFY(QTest::qWaitFor(
        [&] {
            h.clock.advance(std::chrono::milliseconds(16));
            return !h.view->revealHost()->isTransitioning();
        },
        kWait));
    press(h.find(QStringLiteral("settingsLanDevicesEntry")));
    QTRY_COMPARE_WITH_TIMEOUT(h.view->router().currentPath().value_or(QString()),
                              QStringLiteral("/settings/lan-devices"), kWait);
    QVERIFY(h.go(QStringLiteral("/settings")));
    // The launch-at-log-on row names the system the app runs on.
    auto *autostart = qobject_cast<st::QiroSettingsTile *>(h.waitFind(QStringLiteral("settingsAutostartEntry")));
    QVERIFY(autostart);
    QVERIFY(autostart->item().subtitle.value_or(QString()).endsWith(QStringLiteral("لینوکس")));
    // The support group holds its three entries only: no tour reset while the tour is off.
    QVERIFY(h.find(QStringLiteral("settingsFlushEntry")) && h.find(QStringLiteral("settingsSignOutEntry")));
    QVERIFY(!h.find(QStringLiteral("settingsResetTutorialEntry")));
    press(h.waitFind(QStringLiteral("settingsSupportEntry")));
    QTRY_COMPARE_WITH_TIMEOUT(h.view->router().currentPath().value_or(QString()), QStringLiteral("/support"), kWait);
}

// The route's "from" is where the header's back goes without a step to return to.
void SettingsPagesTest::backFallbackFromTheRoute_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("fallback");
    QTest::newRow("from the tables") << "/settings?from=%2Ftables"
                                     << "/tables";
    QTest::newRow("no from") << "/settings" << QString();
}

void SettingsPagesTest::backFallbackFromTheRoute() {
    QFETCH(QString, location);
    QFETCH(QString, fallback);
    Harness h;
    h.signIn();
    h.view->router().go(location);
    // The settings page itself, not a stand-in that held the path before it.
    st::SettingsPage *page = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (auto *p : h.window.findChildren<st::SettingsPage *>())
                if (p->isVisible()) page = p;
            return page != nullptr;
        },
        kWait));
    QWidget *header = page->findChild<QWidget *>(QStringLiteral("settingsPageHeader"));
    QVERIFY(header);
    auto *back = header->findChild<AppBackButton *>(QStringLiteral("app_page_header_back"));
    QVERIFY(back);
    QCOMPARE(back->fallbackPath().value_or(QString()), fallback);
}

void SettingsPagesTest::subPagesHaveTitleAndWayBack_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("profile") << "settingsProfileEntry"
                             << "/profile"
                             << "پروفایل من";
    QTest::newRow("sessions") << "settingsSessionsEntry"
                              << "/settings/sessions"
                              << "نشست‌های فعال";
    QTest::newRow("notifications") << "settingsNotificationsEntry"
                                   << "/settings/notifications"
                                   << "اعلان‌ها";
    QTest::newRow("LAN devices") << "settingsLanDevicesEntry"
                                 << "/settings/lan-devices"
                                 << "شبکه محلی";
    QTest::newRow("business profile") << "settingsBusinessProfileEntry"
                                      << "/settings/business-profile"
                                      << "پروفایل کسب‌وکار";
}

void SettingsPagesTest::subPagesHaveTitleAndWayBack() {
    QFETCH(QString, entry);
    QFETCH(QString, path);
    QFETCH(QString, title);
    Harness h;
    h.signIn();
    QVERIFY(h.go(QStringLiteral("/settings")));
    press(h.waitFind(entry));
    QTRY_COMPARE_WITH_TIMEOUT(h.view->router().currentPath().value_or(QString()), path, kWait);
    AppPageHeaderTopBar *header = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (auto *w : h.window.findChildren<AppPageHeaderTopBar *>())
                if (w->isVisible() && w->backButton() && w->backButton()->isVisible()) header = w;
            return header != nullptr;
        }(),
        kWait);
    QStringList texts;
    for (QLabel *label : header->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY2(texts.contains(title), qPrintable(texts.join(u'|')));
    // In a narrow window the page's end clears the bottom bar, so its last control can be reached.
    h.window.resize(850, 871);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (auto *s : h.window.findChildren<AppScrollablePageScaffold *>())
                if (s->isVisible() && s->isAncestorOf(header) && s->bottomGap() > 0) return true;
            return false;
        }(),
        kWait);
    press(header->backButton());
    QTRY_COMPARE_WITH_TIMEOUT(h.view->router().currentPath().value_or(QString()), QStringLiteral("/settings"), kWait);
}

void SettingsPagesTest::profileNameAndPicture() {
    Harness h;
    h.signIn();
    QVERIFY(h.go(QStringLiteral("/settings")));
    press(h.waitFind(QStringLiteral("settingsProfileHeroCard")));
    QVERIFY(h.waitFind(QStringLiteral("profilePage")));
    // The sign-in card is headed by its shield.
    QVERIFY(h.find(QStringLiteral("profileSecurityIcon")));
    // The locked phone reads in Persian digits like the rest of the screen.
    QCOMPARE(qobject_cast<AppTextField *>(h.find(QStringLiteral("phone_number")))->text(),
             QStringLiteral("۰۹۱۲۰۰۰۰۰۰۰"));
    // A blank first name is refused here; nothing is sent.
    typeOver(h.waitFind(QStringLiteral("first_name")), QStringLiteral("   "));
    press(h.find(QStringLiteral("profileSaveButton")));
    auto *first = qobject_cast<AppTextField *>(h.find(QStringLiteral("first_name")));
    QTRY_COMPARE_WITH_TIMEOUT(first->shownError().value_or(QString()), QStringLiteral("وارد کردن نام الزامی است"),
                              kWait);
    QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/profile"), QStringLiteral("PUT")).isEmpty());

    // A new picture from the gallery is uploaded, then saved with the names.
    h.picker->answers << PickedImageFile{pngFile(h.dir.filePath(QStringLiteral("me.png")))};
    press(h.find(QStringLiteral("profileAvatarButton")));
    press(h.waitFind(QStringLiteral("image_source_gallery")));
    auto *page = h.find(QStringLiteral("profilePage"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/media/upload-chunk"), QStringLiteral("POST")).isEmpty(),
        kWait);
    auto *save = qobject_cast<AppButton *>(h.find(QStringLiteral("profileSaveButton")));
    QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), kWait);
    typeOver(h.find(QStringLiteral("first_name")), QStringLiteral("سارا"));
    typeOver(h.find(QStringLiteral("last_name")), QStringLiteral("  "));
    shootAll(&h.window, QStringLiteral("profile"));
    press(save);
    QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(QStringLiteral("/v1/vendor/profile"), QStringLiteral("PUT")).size(), 1, kWait);
    const Json sent = h.bodiesTo(QStringLiteral("/v1/vendor/profile"), QStringLiteral("PUT")).first();
    const std::string upload = sent.value("avatar_staged_upload_id", std::string());
    QVERIFY(!upload.empty());
    QCOMPARE(dumped(sent),
             dumped(Json{{"first_name", "سارا"}, {"last_name", nullptr}, {"avatar_staged_upload_id", upload}}));
    // The page closes and the session carries the new name and picture.
    QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("profilePage")), kWait);
    Q_UNUSED(page);
    const AuthUser user = *h.root().authController().session()->user;
    QCOMPARE(user.firstName.value_or(QString()), QStringLiteral("سارا"));
    QVERIFY(user.avatarUrl.value_or(QString()).endsWith(QStringLiteral("/stand-in-media/") +
                                                        QString::fromStdString(upload)));
}

// The profile's devices button opens the sessions over it: back returns to the profile.
void SettingsPagesTest::sessionsOpenOverTheProfile() {
    Harness h;
    h.signIn();
    QVERIFY(h.go(QStringLiteral("/profile")));
    press(h.waitFind(QStringLiteral("profileSessionsButton")));
    QTRY_COMPARE_WITH_TIMEOUT(h.view->router().currentPath().value_or(QString()), QStringLiteral("/settings/sessions"),
                              kWait);
    QVERIFY(h.view->router().canPop());
    QVERIFY(h.view->router().pop());
    QTRY_COMPARE_WITH_TIMEOUT(h.view->router().currentPath().value_or(QString()), QStringLiteral("/profile"), kWait);
}

void SettingsPagesTest::credentialsCodeAnswerWithoutItsDataStopsTheSheet_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("code request answers a list") << QString("request") << QByteArray("[]");
    QTest::newRow("verification answers no token") << QString("verify") << QByteArray(R"({"verified":true})");
    QTest::newRow("verification answers a token that is no text") << QString("verify") << QByteArray(R"({"token":5})");
    QTest::newRow("verification answers a list") << QString("verify") << QByteArray(R"(["token"])");
}

// A cloud answer that lacks what the next step needs is a failure: the sheet
// stays on its step instead of going on with no code or an empty token.
void SettingsPagesTest::credentialsCodeAnswerWithoutItsDataStopsTheSheet() {
    QFETCH(QString, route);
    QFETCH(QByteArray, data);
    Harness h;
    h.signIn();
    const QString path = QStringLiteral("/v1/vendor/profile/credentials-otp/") + route;
    const Json answer = Json::parse(data.toStdString());
    h.cloud->fake().answerWith(QStringLiteral("POST"), path,
                               [answer](const auto &) { return apptest::StandInCloud::ok(answer); });
    QVERIFY(h.go(QStringLiteral("/profile")));
    press(h.waitFind(QStringLiteral("profileCredentialsButton")));
    press(h.waitFind(QStringLiteral("credentialsRequestCode")));
    if (route == QLatin1String("request")) {
        QTRY_COMPARE_WITH_TIMEOUT(h.cloud->fake().requestsTo(path).size(), 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            h.find(QStringLiteral("credentialsRequestCode")) &&
                qobject_cast<AppButton *>(h.find(QStringLiteral("credentialsRequestCode")))->isEnabled(),
            kWait);
        QTRY_VERIFY_WITH_TIMEOUT(toastSays(&h.window, QStringLiteral("خطا"), QStringLiteral("خطا در ارسال کد تایید.")),
                                 kWait);
        QVERIFY(!h.find(QStringLiteral("credentialsOtp")));
        return;
    }
    QVERIFY(h.waitFind(QStringLiteral("credentialsOtp")));
    enterCode(h.find(QStringLiteral("credentialsOtp")), QStringLiteral("12345"));
    QTRY_COMPARE_WITH_TIMEOUT(h.cloud->fake().requestsTo(path).size(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("credentialsVerify")) &&
                                 qobject_cast<AppButton *>(h.find(QStringLiteral("credentialsVerify")))->isEnabled(),
                             kWait);
    QVERIFY(toastSays(&h.window, QStringLiteral("خطا"), QStringLiteral("خطا در تایید کد.")));
    QVERIFY(!h.find(QStringLiteral("credentials_username")));
}

void SettingsPagesTest::credentialsThenSignInWithThem() {
    Harness h;
    h.signIn();
    QVERIFY(h.go(QStringLiteral("/profile")));
    press(h.waitFind(QStringLiteral("profileCredentialsButton")));
    QVERIFY(h.waitFind(QStringLiteral("credentialsRequestCode")));
    shootAll(&h.window, QStringLiteral("credentials_intro"));
    press(h.find(QStringLiteral("credentialsRequestCode")));
    QVERIFY(h.waitFind(QStringLiteral("credentialsOtp")));
    // A click beside the sheet while a code is awaited keeps it (and the code's token to come).
    QiroModalRoute *route = QiroModalRoute::top(&h.window);
    QVERIFY(route);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWait(50);
    QVERIFY(!route->isClosing());
    QVERIFY(h.find(QStringLiteral("credentialsOtp")));
    QTRY_VERIFY_WITH_TIMEOUT(!h.keptCredentialsCode().isEmpty(), kWait);
    // The resend waits for the countdown, which runs on the app's clock.
    QVERIFY(h.find(QStringLiteral("credentialsResendWait")));
    QVERIFY(!h.find(QStringLiteral("credentialsResend")));
    shootAll(&h.window, QStringLiteral("credentials_code"));
    // A second of the countdown changes its line in place: the code's boxes (and the focus) stay.
    QWidget *boxes = h.find(QStringLiteral("credentialsOtp"));
    auto *wait = qobject_cast<QLabel *>(h.find(QStringLiteral("credentialsResendWait")));
    const QString before = wait->text();
    h.clock.advance(std::chrono::milliseconds(1000));
    QTRY_VERIFY_WITH_TIMEOUT(wait->text() != before, kWait);
    QCOMPARE(h.find(QStringLiteral("credentialsOtp")), boxes);
    h.clock.advance(std::chrono::milliseconds(60000));
    QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("credentialsResend")), kWait);

    // A wrong code is refused by the cloud and the sheet stays on its step.
    enterCode(h.find(QStringLiteral("credentialsOtp")), QStringLiteral("00000"));
    QTRY_COMPARE_WITH_TIMEOUT(
        h.bodiesTo(QStringLiteral("/v1/vendor/profile/credentials-otp/verify"), QStringLiteral("POST")).size(), 1,
        kWait);
    QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("credentialsVerify")) &&
                                 qobject_cast<AppButton *>(h.find(QStringLiteral("credentialsVerify")))->isEnabled(),
                             kWait);
    enterCode(h.find(QStringLiteral("credentialsOtp")), h.keptCredentialsCode());
    QVERIFY(h.waitFind(QStringLiteral("credentials_username")));
    // The sheet's own third screen, with the two before it in its history (its back arrow).
    auto *frame = qobject_cast<QiroBottomSheet *>(h.find(QStringLiteral("credentialsBottomSheet")));
    QVERIFY(frame);
    QTRY_COMPARE_WITH_TIMEOUT(frame->shownScreen(), 2, kWait);
    QCOMPARE(frame->screenHistory(), (QList<int>{0, 1, 2}));
    QVERIFY(frame->currentContent()->backButton());
    typeOver(h.find(QStringLiteral("credentials_username")), QStringLiteral("naranj_owner"));
    typeOver(h.find(QStringLiteral("credentials_password")), QStringLiteral("short"));
    typeOver(h.find(QStringLiteral("credentials_password_confirmation")), QStringLiteral("short"));
    press(h.find(QStringLiteral("credentialsSave")));
    auto *password = qobject_cast<AppTextField *>(h.waitFind(QStringLiteral("credentials_password")));
    QTRY_COMPARE_WITH_TIMEOUT(password->shownError().value_or(QString()),
                              QStringLiteral("کلمه عبور باید حداقل ۸ کاراکتر باشد."), kWait);
    QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/profile/credentials"), QStringLiteral("PUT")).isEmpty());
    typeOver(h.find(QStringLiteral("credentials_password")), QStringLiteral("naranj-1405 "));
    typeOver(h.find(QStringLiteral("credentials_password_confirmation")), QStringLiteral("naranj-1405 "));
    shootAll(&h.window, QStringLiteral("credentials_form"));
    press(h.find(QStringLiteral("credentialsSave")));
    QTRY_COMPARE_WITH_TIMEOUT(
        h.bodiesTo(QStringLiteral("/v1/vendor/profile/credentials"), QStringLiteral("PUT")).size(), 1, kWait);
    const auto request =
        h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/profile/credentials"), QStringLiteral("PUT")).first();
    // The one-time token, not the session's, and a password with its blank.
    QVERIFY(request.header("authorization") !=
            ("Bearer " + h.root().authController().session()->accessToken.value_or(QString())).toUtf8());
    QCOMPARE(dumped(request.json()), dumped(Json{{"username", "naranj_owner"},
                                                 {"password", "naranj-1405 "},
                                                 {"password_confirmation", "naranj-1405 "}}));
    QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("credentialsSheet")), kWait);
    auto *username = qobject_cast<QLabel *>(h.waitFind(QStringLiteral("profileUsername")));
    QTRY_COMPARE_WITH_TIMEOUT(username->text(), QStringLiteral("نام کاربری: naranj_owner"), kWait);
    // The new details sign in.
    const AuthSession again = waitFor(
        h.root().authRepository().signinWithPassword(QStringLiteral("naranj_owner"), QStringLiteral("naranj-1405 ")));
    QVERIFY(again.accessToken.has_value());
}

void SettingsPagesTest::mutesForAnHourAndUntilTomorrow() {
    Harness h;
    h.signIn();
    NotificationPreferencesNotifier &prefs = h.root().notificationPreferences();
    QVERIFY(h.go(QStringLiteral("/settings/notifications")));
    QVERIFY(h.waitFind(QStringLiteral("notificationSettingsPage")));
    QVERIFY(!h.find(QStringLiteral("notificationMuteBanner")));
    // A 1-pixel line, drawn, between each two rows of a card: master and mute,
    // sound and vibration, and the four kinds of events.
    const auto drawnDividers = [](QWidget *within) {
        int drawn = 0;
        for (QWidget *line : within->findChildren<QWidget *>(QStringLiteral("settingsDivider"))) {
            if (line->height() != 1 || line->width() < 100) return -1;
            if (line->grab().toImage().pixelColor(line->width() / 2, 0) != AppTheme::of(line).colors.outlineVariant)
                return -1;
            ++drawn;
        }
        return drawn;
    };
    QCOMPARE(drawnDividers(h.find(QStringLiteral("notificationSettingsPage"))), 5);
    shootAll(&h.window, QStringLiteral("notifications"));
    struct Step {
        const char *option;
        QDateTime until;
    };
    const QDateTime now = h.clock.now();
    const QDateTime nineToday(now.date(), QTime(9, 0));
    const Step steps[] = {
        {"mute_1h", now.addSecs(3600)},
        {"mute_tomorrow", nineToday > now ? nineToday : nineToday.addDays(1)},
    };
    for (const Step &step : steps) {
        press(h.waitFind(QStringLiteral("notificationMuteRow")));
        QWidget *sheet = h.waitFind(QStringLiteral("notificationMuteSheet"));
        QVERIFY(sheet);
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("notificationMuteSheetIcon")));
        QTRY_COMPARE_WITH_TIMEOUT(drawnDividers(sheet), 6, kWait);
        if (QLatin1String(step.option) == QLatin1String("mute_1h")) shootAll(&h.window, QStringLiteral("mute_sheet"));
        press(h.waitFind(QString::fromLatin1(step.option)));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("notificationMuteSheet")), kWait);
        QCOMPARE(prefs.value().mutedUntil.value_or(QDateTime()), step.until);
        QVERIFY(prefs.value().enabled);
        auto *remaining = qobject_cast<QLabel *>(h.waitFind(QStringLiteral("notificationMuteRemaining")));
        QVERIFY(remaining);
        QCOMPARE(remaining->text(), st::NotificationSettingsPage::formatMuteRemaining(prefs.value(), now));
    }
    shootAll(&h.window, QStringLiteral("notifications_muted"));
    // Kept in the preferences, and the settings page says so.
    QVERIFY(h.root()
                .sharedPreferences()
                .getString(QStringLiteral("qiro.vendor.settings.notificationPreferences"))
                .value_or(QString())
                .contains(QStringLiteral("mutedUntil")));
    // The unmute button is filled amber, like the banner around it.
    QWidget *unmute = h.find(QStringLiteral("notificationUnmuteButton"));
    QVERIFY(unmute);
    QCOMPARE(unmute->grab().toImage().pixelColor(unmute->width() - 14, unmute->height() / 2),
             AppTheme::of(unmute).status.warning);
    press(unmute);
    QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("notificationMuteBanner")), kWait);
    QVERIFY(!prefs.value().isMuted(h.clock.now()));
}

void SettingsPagesTest::revokesAnotherSession() {
    Harness h;
    h.signIn();
    QVERIFY(h.go(QStringLiteral("/settings/sessions")));
    QVERIFY(h.waitFind(QStringLiteral("currentSessionCard")));
    auto *title = qobject_cast<QLabel *>(h.waitFind(QStringLiteral("otherSessionsTitle")));
    QCOMPARE(title->text(), QStringLiteral("سایر نشست‌ها (2)"));
    // Each other session's name is on screen, not elided away by the row's stretch.
    QTRY_VERIFY_WITH_TIMEOUT(!h.window.findChildren<QLabel *>(QStringLiteral("otherSessionName")).isEmpty(), kWait);
    for (QLabel *name : h.window.findChildren<QLabel *>(QStringLiteral("otherSessionName"))) {
        if (!name->isVisible()) continue;
        QVERIFY(!name->text().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(name->width() >= name->fontMetrics().horizontalAdvance(name->text()), kWait);
    }
    shootAll(&h.window, QStringLiteral("sessions"));
    press(h.waitFind(QStringLiteral("revokeSessionButton_ses-sample-android")));
    confirmDialog(h);
    QTRY_COMPARE_WITH_TIMEOUT(
        h.cloud->fake()
            .requestsTo(QStringLiteral("/v1/vendor/profile/sessions/ses-sample-android"), QStringLiteral("DELETE"))
            .size(),
        1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<QLabel *>(h.waitFind(QStringLiteral("otherSessionsTitle")))->text(),
                              QStringLiteral("سایر نشست‌ها (1)"), kWait);
    QVERIFY(!h.find(QStringLiteral("otherSessionCard_ses-sample-android")));
    // The cloud forgot it too.
    waitFor(h.root().settingsModule().sessions().refresh());
    QCOMPARE(h.root().settingsModule().sessions().sessions().size(), 2);
    // Signing out everywhere else asks under its own title, with its own button.
    press(h.waitFind(QStringLiteral("revokeAllSessionsButton")));
    AppConfirmDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (auto *d : h.window.findChildren<AppConfirmDialog *>())
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        }(),
        kWait);
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("خروج از همه دستگاه‌ها"));
    QCOMPARE(dialog->confirmButton()->text(),
             QStringLiteral("خروج از تمامی دستگاه‌های دیگر"));
    press(dialog->cancelButton());
}

void SettingsPagesTest::businessProfileRefusedThenSaved() {
    Harness h;
    h.signIn();
    QVERIFY(h.go(QStringLiteral("/settings/business-profile")));
    QVERIFY(h.waitFind(QStringLiteral("businessProfilePage")));
    auto *save = qobject_cast<AppButton *>(h.waitFind(QStringLiteral("businessSaveButton")));
    QVERIFY(!save->isEnabled()); // nothing changed yet
    typeOver(h.waitFind(QStringLiteral("tax_id")), QStringLiteral(" 12ab "));
    save = qobject_cast<AppButton *>(h.find(QStringLiteral("businessSaveButton")));
    QVERIFY(save->isEnabled());
    press(save);
    QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(QStringLiteral("/v1/vendor/profile/business"), QStringLiteral("PUT")).size(),
                              1, kWait);
    QCOMPARE(dumped(h.bodiesTo(QStringLiteral("/v1/vendor/profile/business"), QStringLiteral("PUT")).first()),
             dumped(Json{{"company_name", "کافه نارنج"}, {"tax_id", "12ab"}}));
    QTRY_COMPARE_WITH_TIMEOUT(
        qobject_cast<AppTextField *>(h.waitFind(QStringLiteral("tax_id")))->shownError().value_or(QString()),
        QStringLiteral("شناسه اقتصادی باید ۱۰ یا ۱۱ رقم باشد."), kWait);
    shootAll(&h.window, QStringLiteral("business_profile_refused"));
    typeOver(h.waitFind(QStringLiteral("tax_id")), QStringLiteral("10861234567"));
    press(h.waitFind(QStringLiteral("businessSaveButton")));
    QTRY_COMPARE_WITH_TIMEOUT(h.root().authController().session()->vendor->taxId.value_or(QString()),
                              QStringLiteral("10861234567"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<AppButton *>(h.waitFind(QStringLiteral("businessSaveButton")))->isEnabled(),
                             kWait);
    // The save is quiet: the disabled button says it is kept, and the page stays where the reader was.
    QVERIFY(!toastSays(&h.window, QStringLiteral("اطلاعات کسب‌وکار ذخیره شد.")));
    QVERIFY(h.find(QStringLiteral("businessIdentityCard"))->findChild<QWidget *>(QStringLiteral("businessMark")));
    {
        auto *bar = h.find(QStringLiteral("businessProfilePage"))->findChild<QScrollArea *>()->verticalScrollBar();
        h.window.resize(1280, 560);
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, kWait);
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        // Persian digits, as a Persian keyboard types them, reach the cloud as ASCII ones.
        typeOver(h.waitFind(QStringLiteral("tax_id")), QStringLiteral("۱۰۸۶۱۲۳۴۵۶۸"));
        press(h.waitFind(QStringLiteral("businessSaveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(h.root().authController().session()->vendor->taxId.value_or(QString()),
                                  QStringLiteral("10861234568"), kWait);
        // Not back at the top: where it was, or the end when the page got shorter
        // (waited for: a loaded machine lays the page out late).
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), qMin(scrolled, bar->maximum()), 3000);
        h.window.resize(1280, 860);
    }
    // Clearing it sends null.
    typeOver(h.waitFind(QStringLiteral("tax_id")), QStringLiteral("  "));
    press(h.waitFind(QStringLiteral("businessSaveButton")));
    QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(QStringLiteral("/v1/vendor/profile/business"), QStringLiteral("PUT")).size(),
                              4, kWait);
    QCOMPARE(dumped(h.bodiesTo(QStringLiteral("/v1/vendor/profile/business"), QStringLiteral("PUT")).last()),
             dumped(Json{{"company_name", "کافه نارنج"}, {"tax_id", nullptr}}));
    QTRY_VERIFY_WITH_TIMEOUT(!h.root().authController().session()->vendor->taxId.has_value(), kWait);
    shootAll(&h.window, QStringLiteral("business_profile"));
}

void SettingsPagesTest::merchantIdIsCleared() {
    Harness h;
    h.signIn();
    CustomDomainApi api(h.root().cloud().cachedApiClient());
    const QString venue = standin::kVenueId;
    // A gateway follows an approved domain.
    waitFor(api.submitCustomDomain(venue, QStringLiteral("09120000000"), QStringLiteral("naranj.ir"), false, false));
    h.cloud->db().exec("UPDATE venue_domains SET data = json_set(data, '$.status', 'approved')");
    waitFor(api.savePaymentGateway(venue, true, QStringLiteral("zibal-7788"), false, QStringLiteral("pgw-zibal")));
    QCOMPARE(waitFor(api.getPaymentGateway(venue)).merchantId.value_or(QString()), QStringLiteral("zibal-7788"));
    waitFor(api.savePaymentGateway(venue, true, std::nullopt, true, QStringLiteral("pgw-zibal")));
    const QString path = QStringLiteral("/v1/vendor/venues/") + venue + QStringLiteral("/payment-gateway");
    QCOMPARE(dumped(h.bodiesTo(path, QStringLiteral("PUT")).last()),
             dumped(Json{{"supported_payment_gateway_id", "pgw-zibal"},
                         {"merchant_id", nullptr},
                         {"needs_gateway_assistance", true},
                         {"is_active", true},
                         {"is_sandbox", false}}));
    QVERIFY(!waitFor(api.getPaymentGateway(venue)).merchantId.has_value());
}

void SettingsPagesTest::launchAtLogOnAndTheRealAgent() {
    Harness h;
    h.signIn();
    h.root().desktop().autostart().initialize(); // as the app's start does
    QVERIFY(h.agent.start());
    QVERIFY(h.go(QStringLiteral("/settings")));
    QVERIFY(h.waitFind(QStringLiteral("settingsPage")));
    // Launch at log-on writes the entry and reads back on.
    auto *autostart = qobject_cast<AppSwitch *>(h.waitFind(QStringLiteral("settingsAutostartSwitch")));
    QVERIFY(autostart && !autostart->value());
    press(autostart);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AppSwitch *>(h.find(QStringLiteral("settingsAutostartSwitch"))) &&
                                 qobject_cast<AppSwitch *>(h.find(QStringLiteral("settingsAutostartSwitch")))->value(),
                             kWait);
    QVERIFY(h.root().desktop().autostart().isEnabled());
    // The real agent answers on its socket.
    QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("settingsAgentOnline")), kWait);
    shootAll(&h.window, QStringLiteral("page_agent_online"));
    // The row only tells and starts: stopping the agent is its own window's business.
    QVERIFY(!h.find(QStringLiteral("settingsAgentStop")));
    // The agent ends outside the app; a tap on the row asks again and offers to run it.
    h.agent.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(h.agent.process.state() == QProcess::NotRunning, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (h.find(QStringLiteral("settingsAgentRunNow"))) return true;
            if (QWidget *row = h.find(QStringLiteral("settingsAgentStatusEntry"));
                row && !h.find(QStringLiteral("settingsAgentSpinner")))
                press(row);
            return false;
        }(),
        kWait);
    QCOMPARE(h.starts, 0);
    // Run again from here: the supervisor starts it and it answers again.
    press(h.find(QStringLiteral("settingsAgentRunNow")));
    QTRY_COMPARE_WITH_TIMEOUT(h.starts, 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (h.find(QStringLiteral("settingsAgentOnline"))) return true;
            if (QWidget *row = h.find(QStringLiteral("settingsAgentStatusEntry"));
                row && !h.find(QStringLiteral("settingsAgentSpinner")))
                press(row); // asks the agent again
            return false;
        }(),
        30000);
}

QTEST_MAIN(SettingsPagesTest)
#include "tst_settings_pages.moc"

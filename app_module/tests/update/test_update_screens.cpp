/*
 * Hands made-up update states to a real notifier through previewState, then reads what the install
 * bar, the sheet and the mandatory splash make of them. ScreensFixture owns the notifier with the
 * service, stores and signer beneath it, and its offered() signs the release it describes, so
 * checks on the signature run for real. The overlay tests build the host first, preview a state,
 * let pending events run and then look at visibility, text and clicks. Links and installs end in
 * lambdas that record or count the call, so no browser or installer starts. Tests with a _data
 * partner run once per row.
 */
#include "../components/screenshot_util.h"
#include "common/async/clock.h"
#include "core/networking/api_client.h"
#include "core/networking/app_http_middleware_client.h"
#include "core/platform/networking/http_client.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/storage/shared_preferences.h"
#include "core/update/app_update_notifier.h"
#include "features/app_update/presentation/update_cta_button.h"
#include "features/app_update/presentation/update_views.h"
#include "shared/responsive/app_animation_settings.h"
#include "testkit/update_signer/update_signer.h"

#include "shared/responsive/app_animation_settings.h"
#include <QEnterEvent>

#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace qiro::app;

namespace {

// A notifier over a service that never reaches a cloud: the screens only read its state.
struct ScreensFixture {
    // C++ initialises members in the order they are declared, whatever this list says. The signer
    // must exist before its root key goes to QiroRelease, and http before files gets *http.
    // Because the service trusts this very signer, bundles from offered() can verify. The
    // installed app is 1.0.0 build 10, older than the 1.1.0 build 11 on offer.
    ScreensFixture()
        : http(createHttpClient(qiro::common::systemClock())),
          client(QStringLiteral("http://127.0.0.1:9/"),
                 std::make_unique<AppHttpMiddlewareClient>(createHttpClient(qiro::common::systemClock())),
                 ApiClient::Sources{}),
          files(dir.filePath(QStringLiteral("updates")), *http,
                DownloadAddressPolicy{.apiHost = {},
                                      .allowedHosts = {QStringLiteral("downloads.example.invalid")},
                                      .allowLoopbackHttp = true}),
          service(client, files,
                  qiro::common::update::QiroRelease(qiro::common::update::ReleaseProfile::forLinux(),
                                                    signer.root().publicKeyB64()),
                  qiro::common::update::KeyListFloor(dir.filePath(QStringLiteral("floor")),
                                                     qiro::common::update::ReleaseProfile::forLinux()),
                  InstalledApp{QStringLiteral("1.0.0"), 10}),
          preferences(std::make_unique<MemoryPreferencesBackend>()),
          notifier(service, preferences) {}

    // The facts that get signed are copied from the same info the screens read, so plain fields
    // and manifest agree. Tests start from this consistent state and spoil one thing, such as the
    // bundle or the link.
    AppUpdateState offered(AppUpdateStatus status, bool breaking) {
        AppUpdateInfo info;
        info.hasUpdate = true;
        info.isBreaking = breaking;
        info.latestVersion = QStringLiteral("1.1.0");
        info.latestBuildNumber = 11;
        // 48 MiB, that is 50331648 bytes, the total the sheet later prints as 48.0.
        info.fileSize = 48 * 1024 * 1024;
        info.changelog = {QStringLiteral("سرعت بیشتر در ثبت سفارش"), QStringLiteral("رفع مشکلات چاپ فیش")};
        qiro::testkit::ReleaseFacts facts;
        facts.version = info.latestVersion;
        facts.build = info.latestBuildNumber;
        facts.fileSize = info.fileSize;
        // A digest of the right length, 64 hex characters, that belongs to no file in these tests.
        // A staged file checked against it is therefore refused.
        facts.sha256 = QString(64, QLatin1Char('a'));
        facts.breaking = breaking;
        info.sha256 = facts.sha256;
        // Signing comes after the facts are filled in. The link is set on info alone and is not
        // among the facts set here, so a test can swap it and still hold a release that verifies.
        info.signedRelease = signer.bundle(facts);
        info.downloadUrl = QStringLiteral("https://downloads.example.invalid/qiro_1.1.0_11.zip");
        AppUpdateState state;
        state.status = status;
        state.updateInfo = info;
        // A staged record goes with the downloaded status alone. It names p.zip but creates no
        // file: installBarTapStartsTheInstallation writes one at that path itself.
        if (status == AppUpdateStatus::downloaded) {
            StagedUpdateRecord record;
            record.verified = true;
            record.filePath = dir.filePath(QStringLiteral("p.zip"));
            state.stagedRecord = record;
        }
        // Set for any status, and independent of the byte counts. The sheet's 40 % while
        // downloading comes from here.
        state.downloadProgress = 0.4;
        return state;
    }

    // Declared first because the update folder and the floor file take their paths from it.
    // Members are destroyed in reverse order, so the folder is removed only after the stores that
    // use it are gone, and the notifier goes before the service and preferences it was given.
    QTemporaryDir dir;
    qiro::testkit::UpdateSigner signer{qiro::common::update::ReleaseProfile::forLinux()};
    std::unique_ptr<HttpClient> http;
    ApiClient client;
    UpdateFileStore files;
    AppUpdateService service;
    SharedPreferences preferences;
    AppUpdateNotifier notifier;
};

} // namespace

// Qt Test calls the private slots itself and pairs a test with its rows by name: showsEachScreen
// reads what showsEachScreen_data added. Renaming one without the other leaves QFETCH with no
// data.
class UpdateScreensTest : public QObject {
    Q_OBJECT
private slots:
    // The install bar exists only while an update is ready; each variant has its label.
    void installBarOnlyWhileReady_data();
    void installBarOnlyWhileReady();
    void installBarTapStartsTheInstallation();
    void showsEachScreen_data();
    void showsEachScreen();
    void browserFallbackOpensTheVerifiedRelease_data();
    void browserFallbackOpensTheVerifiedRelease();
    void sheetFollowsTheStatus_data();
    void sheetFollowsTheStatus();
    void splashBrowserButtonOnlyForAVerifiedHttpsLink_data();
    void splashBrowserButtonOnlyForAVerifiedHttpsLink();
    void splashFormatsTheDownloadSize_data();
    void splashFormatsTheDownloadSize();
};

// Six screens in two themes make twelve rows, named like "bar_light" and "bar_dark".
void UpdateScreensTest::showsEachScreen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("dark");
    for (const char *screen : {"bar", "sheet", "sheet_error", "splash", "beta", "notice"})
        for (bool dark : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1_%2").arg(screen, dark ? "dark" : "light")))
                << QString::fromLatin1(screen) << dark;
}

// One body serves all the screens. The screen name picks the block that prepares the state, the
// checks after it are shared, and the result is saved as a picture.
void UpdateScreensTest::showsEachScreen() {
    QFETCH(QString, screen);
    QFETCH(bool, dark);
    ScreensFixture f;
    QWidget window;
    dressForShot(window, dark);
    window.resize(1000, 640);
    // Something for the overlays to lie over in the picture. The window owns the label and deletes
    // it.
    auto *page = new QLabel(QStringLiteral("صفحه سفارش‌ها"), &window);
    page->setGeometry(40, 40, 400, 40);
    UpdateOverlayHost host(f.notifier, &window);
    window.show();
    if (screen == QLatin1String("bar")) f.notifier.previewState(f.offered(AppUpdateStatus::downloaded, false));
    if (screen == QLatin1String("sheet")) {
        // A sheet needs an offer to describe, so the state goes in before showSheet. The same
        // state also brings up the install bar, which is why the check below expects the bar under
        // the sheet.
        f.notifier.previewState(f.offered(AppUpdateStatus::downloaded, false));
        host.showSheet();
    }
    if (screen == QLatin1String("sheet_error")) {
        // Takes the place of the system's browser: it answers true and opens nothing.
        f.notifier.setBrowserOpener([](const QUrl &) { return true; });
        // The status stays downloaded and only the message is added: the package is there, but its
        // installation did not start.
        AppUpdateState state = f.offered(AppUpdateStatus::downloaded, false);
        state.errorMessage = QStringLiteral("نصب بروزرسانی آغاز نشد.");
        f.notifier.previewState(state);
        host.showSheet();
    }
    // The one screen whose release is breaking, and so the one that may cover the window.
    if (screen == QLatin1String("splash")) f.notifier.previewState(f.offered(AppUpdateStatus::downloading, true));
    if (screen == QLatin1String("beta")) {
        f.notifier.previewState(f.offered(AppUpdateStatus::available, false));
        host.showBetaSheet();
    }
    if (screen == QLatin1String("notice")) {
        // No updateInfo at all: the notice has to show from the flag alone, in the bar and without
        // a splash.
        AppUpdateState state;
        state.upgradeNotice = true;
        f.notifier.previewState(state);
    }
    // Lets posted events such as layout and show requests run before visibility is read.
    QCoreApplication::processEvents();
    // Only a verified breaking release covers the window; a 426 notice never does.
    QCOMPARE(host.splash()->isVisible(), screen == QLatin1String("splash"));
    // Of the six screens the bar is missing from the splash alone; startsWith covers both "sheet"
    // and "sheet_error".
    QCOMPARE(host.bar()->isVisible(), screen == QLatin1String("bar") || screen.startsWith(QLatin1String("sheet")) ||
                                          screen == QLatin1String("beta") || screen == QLatin1String("notice"));
    if (screen == QLatin1String("sheet")) {
        auto *install = host.sheet()->findChild<QPushButton *>(QStringLiteral("qiroUpdateSheetPrimary"));
        QCOMPARE(install->text(), QStringLiteral("نصب برنامه"));
    }
    // Another round of events before the window is drawn into the picture.
    QCoreApplication::processEvents();
    window.grab().save(screenshotFile(QStringLiteral("update_") + screen, dark, 0));
}

// Verification and failure are separate conditions. Each of the last two rows drops one of them,
// so a button that looked at just one would be caught.
void UpdateScreensTest::browserFallbackOpensTheVerifiedRelease_data() {
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("failed");
    QTest::newRow("verified, failed") << true << true;
    QTest::newRow("verified, no failure") << true << false;
    QTest::newRow("unverified, failed") << false << true;
}

// A failed download or hand-off offers the verified release's link to the browser; nothing else does.
void UpdateScreensTest::browserFallbackOpensTheVerifiedRelease() {
    QFETCH(bool, verified);
    QFETCH(bool, failed);
    ScreensFixture f;
    QWidget window;
    window.resize(1000, 640);
    UpdateOverlayHost host(f.notifier, &window);
    window.show();
    QList<QUrl> opened;
    // Keeps the links in the order they were opened. Returning true reports success, which
    // openInBrowser passes on below.
    f.notifier.setBrowserOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    AppUpdateState state = f.offered(AppUpdateStatus::downloaded, false);
    // Only the bundle goes; link, size and digest stay. Whatever changes on screen is then due to
    // the missing signature.
    if (!verified) state.updateInfo->signedRelease.reset();
    if (failed) state.errorMessage = QStringLiteral("نصب بروزرسانی آغاز نشد.");
    f.notifier.previewState(state);
    host.showSheet();
    QCoreApplication::processEvents();
    auto *browser = host.sheet()->findChild<QPushButton *>(QStringLiteral("qiroUpdateSheetBrowser"));
    // The button exists in every row, since findChild also finds hidden children. What varies is
    // its visibility.
    QVERIFY(browser);
    QCOMPARE(browser->isVisible(), verified && failed);
    // openInBrowser does not ask for a failure: with a verified release and no error the button is
    // hidden, yet the call still succeeds.
    QCOMPARE(f.notifier.openInBrowser(), verified);
    if (verified && failed) {
        // The openInBrowser call above has already recorded the link once. Without clearing, the
        // click would make it two.
        opened.clear();
        browser->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://downloads.example.invalid/qiro_1.1.0_11.zip"))});
    }
}

// The status travels as an int and is cast back in the test. An empty primary text means the
// button's label is not checked.
void UpdateScreensTest::sheetFollowsTheStatus_data() {
    QTest::addColumn<int>("statusValue");
    QTest::addColumn<QString>("shown"); // the sheet's visible buttons and boxes, in order
    QTest::addColumn<QString>("primary");
    QTest::newRow("offered") << int(AppUpdateStatus::available) << QStringLiteral("Primary,Later")
                             << QStringLiteral("بروزرسانی برنامه");
    // While bytes are arriving the sheet offers no button, not even Later.
    QTest::newRow("downloading") << int(AppUpdateStatus::downloading) << QStringLiteral("Progress,ProgressText")
                                 << QString();
    QTest::newRow("failed") << int(AppUpdateStatus::error) << QStringLiteral("ErrorBox,Retry,Later") << QString();
    QTest::newRow("downloaded") << int(AppUpdateStatus::downloaded) << QStringLiteral("Primary,Later")
                                << QStringLiteral("نصب برنامه");
}

// The offer names its release in a chip and shows, per status, only what the user can do then.
void UpdateScreensTest::sheetFollowsTheStatus() {
    QFETCH(int, statusValue);
    const auto status = static_cast<AppUpdateStatus>(statusValue);
    QFETCH(QString, shown);
    QFETCH(QString, primary);
    ScreensFixture f;
    QWidget window;
    window.resize(1000, 640);
    UpdateOverlayHost host(f.notifier, &window);
    window.show();
    AppUpdateState state = f.offered(status, false);
    // 12 of 48 MiB is 25 %, but the text expected below says 40 %: the percentage is taken from
    // downloadProgress, which offered() set to 0.4, and the sizes from these two counts.
    state.receivedBytes = 12 * 1024 * 1024;
    state.totalBytes = 48 * 1024 * 1024;
    f.notifier.previewState(state);
    host.showSheet();
    QCoreApplication::processEvents();
    auto *chip = host.sheet()->findChild<QLabel *>(QStringLiteral("qiroUpdateSheetVersion"));
    // The version is shown in Persian digits, so 1.1.0 must come out as ۱.۱.۰.
    QCOMPARE(chip->text(), QStringLiteral("نسخه جدید ۱.۱.۰"));
    QStringList visible;
    // The order of this list decides the order in the joined text, so rows must name their parts
    // the same way, as in "ErrorBox,Retry,Later".
    for (const char *part : {"Progress", "ProgressText", "ErrorBox", "Primary", "Retry", "Later"}) {
        auto *w = host.sheet()->findChild<QWidget *>(QStringLiteral("qiroUpdateSheet") + QLatin1String(part));
        QVERIFY2(w, part);
        if (w->isVisible()) visible << QLatin1String(part);
    }
    QCOMPARE(visible.join(QLatin1Char(',')), shown);
    if (!primary.isEmpty())
        QCOMPARE(host.sheet()->findChild<QPushButton *>(QStringLiteral("qiroUpdateSheetPrimary"))->text(), primary);
    if (status == AppUpdateStatus::downloading)
        QCOMPARE(host.sheet()->findChild<QLabel *>(QStringLiteral("qiroUpdateSheetProgressText"))->text(),
                 QStringLiteral("۴۰٪، ۱۲.۰ از ۴۸.۰ مگابایت"));
    // offered() sets no error message, so this is the text the sheet supplies by itself for the
    // error status.
    if (status == AppUpdateStatus::error)
        QCOMPARE(host.sheet()->findChild<QLabel *>(QStringLiteral("qiroUpdateSheetError"))->text(),
                 QStringLiteral("خطا در برقراری ارتباط با سرور بروزرسانی."));
}

// One row is accepted; the others differ from it in signature, scheme or host. The allowed host is
// the one listed in the policy of ScreensFixture.
void UpdateScreensTest::splashBrowserButtonOnlyForAVerifiedHttpsLink_data() {
    QTest::addColumn<bool>("signedRelease");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");
    const QString allowed = QStringLiteral("https://downloads.example.invalid/qiro_1.1.0_11.zip");
    QTest::newRow("verified, https at an allowed host") << true << allowed << true;
    QTest::newRow("unsigned release") << false << allowed << false;
    QTest::newRow("verified, plain http") << true << QStringLiteral("http://downloads.example.invalid/q.zip") << false;
    // The fixture's policy lets the app download over http from loopback, but that permission must
    // not extend to links handed to the browser.
    QTest::newRow("verified, http to loopback") << true << QStringLiteral("http://127.0.0.1:9/q.zip") << false;
    QTest::newRow("verified, another host")
        << true << QStringLiteral("https://elsewhere.example.invalid/q.zip") << false;
    QTest::newRow("verified, a local file") << true << QStringLiteral("file:///etc/passwd") << false;
}

// A failed breaking update offers its link to the system's browser only when
// the release verified and the link is https at an allowed host.
void UpdateScreensTest::splashBrowserButtonOnlyForAVerifiedHttpsLink() {
    QFETCH(bool, signedRelease);
    QFETCH(QString, link);
    QFETCH(bool, opens);
    ScreensFixture f;
    FakeUrlLauncher launcher;
    // launch runs only if canLaunch agrees, and launched lists what got through.
    f.notifier.setBrowserOpener(
        [&launcher](const QUrl &url) { return launcher.canLaunch(url) && launcher.launch(url); });
    QWidget window;
    window.resize(1000, 640);
    UpdateOverlayHost host(f.notifier, &window);
    window.show();
    AppUpdateState state = f.offered(AppUpdateStatus::error, true);
    state.errorMessage = QStringLiteral("خطا در دریافت فایل بروزرسانی.");
    state.updateInfo->downloadUrl = link;
    // An unsigned release never blocks: the splash is read as it would draw.
    if (!signedRelease) state.updateInfo->signedRelease.reset();
    f.notifier.previewState(state);
    QCoreApplication::processEvents();
    MandatoryUpdateSplash *splash = host.splash();
    if (!signedRelease) splash->refresh();
    auto *browser = splash->findChild<QPushButton *>(QStringLiteral("qiroMandatoryUpdateBrowser"));
    auto *retry = splash->findChild<QPushButton *>(QStringLiteral("qiroMandatoryUpdateRetry"));
    QVERIFY(browser && retry);
    // isVisibleTo asks whether the button would show if the splash did. That works for the
    // unsigned row too, where the splash need not be on screen and isVisible could not tell the
    // cases apart.
    QVERIFY(retry->isVisibleTo(splash));
    QCOMPARE(browser->isVisibleTo(splash), opens);
    if (opens) browser->click();
    QCOMPARE(f.notifier.openInBrowser(), opens);
    // An accepted link is opened twice, once by the click and once by the direct openInBrowser
    // call. A refused one must reach the launcher by neither way.
    const QList<QUrl> expected = opens ? QList<QUrl>{QUrl(link), QUrl(link)} : QList<QUrl>();
    QCOMPARE(launcher.launched, expected);
}

// 12897485 bytes divided by 1048576 is 12.3, and 50331648 is exactly 48. A total of 0 means the
// size is not known yet, so the "of" part is left out.
void UpdateScreensTest::splashFormatsTheDownloadSize_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("no total yet") << qint64(12897485) << qint64(0) << QStringLiteral("۱۲.۳ مگابایت");
    QTest::newRow("part of the total") << qint64(12897485) << qint64(50331648)
                                       << QStringLiteral("۱۲.۳ از ۴۸.۰ مگابایت");
    QTest::newRow("nothing yet") << qint64(0) << qint64(50331648) << QStringLiteral("۰.۰ از ۴۸.۰ مگابایت");
}

// formatBytes is static, so the text can be checked without a splash or a fixture.
void UpdateScreensTest::splashFormatsTheDownloadSize() {
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(MandatoryUpdateSplash::formatBytes(received, total), text);
}

// The last row has a package ready and still no bar, because the release is breaking.
void UpdateScreensTest::installBarOnlyWhileReady_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("breaking");
    QTest::addColumn<bool>("shown");
    QTest::newRow("offered") << int(AppUpdateStatus::available) << false << false;
    QTest::newRow("downloading") << int(AppUpdateStatus::downloading) << false << false;
    QTest::newRow("ready") << int(AppUpdateStatus::downloaded) << false << true;
    QTest::newRow("ready but breaking") << int(AppUpdateStatus::downloaded) << true << false;
}

void UpdateScreensTest::installBarOnlyWhileReady() {
    QFETCH(int, status);
    QFETCH(bool, breaking);
    QFETCH(bool, shown);
    ScreensFixture f;
    QWidget host;
    host.resize(400, 200);
    // Both bars are declared after their parent, so they are destroyed before it. The other way
    // round, the parent would try to delete objects that live on the stack.
    TelegramUpdateCtaButton desktop(f.notifier, TelegramUpdateCtaVariant::desktopSidebar, &host);
    TelegramUpdateCtaButton mobile(f.notifier, TelegramUpdateCtaVariant::mobileBottomDock, &host);
    host.show();
    f.notifier.previewState(f.offered(AppUpdateStatus(status), breaking));
    QCOMPARE(!desktop.isHidden(), shown);
    QCOMPARE(!mobile.isHidden(), shown);
    // A hidden bar also shrinks to height 0. Shown, each variant has its own height.
    QCOMPARE(desktop.height(), shown ? 48 : 0);
    QCOMPARE(mobile.height(), shown ? 58 : 0);
    // Labels and object names are checked in the hidden rows too: they depend on the variant, not
    // on the state.
    QCOMPARE(desktop.label(), QStringLiteral("نصب بروزرسانی و راه‌اندازی مجدد"));
    QCOMPARE(mobile.label(), QStringLiteral("بروزرسانی برنامه"));
    QCOMPARE(desktop.objectName(), QStringLiteral("telegram_update_cta_desktop"));
    QCOMPARE(mobile.objectName(), QStringLiteral("telegram_update_cta_mobile"));
    if (!shown) return;
    // Hovered, the gradient swaps its ends over a moment, not at once; leaving swaps them back.
    FakeAnimationSettings motion;
    // The setting is a global pointer to a local object. The guard is declared after motion and so
    // runs before it is destroyed, also when a failing check returns early.
    AppAnimationSettings::setCurrent(&motion);
    const auto restore = qScopeGuard([] { AppAnimationSettings::setCurrent(nullptr); });
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&desktop, &leave); // the pointer may rest on it since it was shown
    QTRY_COMPARE(desktop.hoverMix(), 0.0);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), desktop.mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(&desktop, &enter);
    QVERIFY(desktop.isHovered());
    // Read straight after the event, the mix must not have reached its end yet; an effect without
    // animation would already be at 1.0. The leave below is checked the same way from the other
    // side.
    QVERIFY(desktop.hoverMix() < 1.0);
    QTRY_COMPARE(desktop.hoverMix(), 1.0);
    QApplication::sendEvent(&desktop, &leave);
    QVERIFY(desktop.hoverMix() > 0.0);
    QTRY_COMPARE(desktop.hoverMix(), 0.0);
}

void UpdateScreensTest::installBarTapStartsTheInstallation() {
    ScreensFixture f;
    // The staged file exists and matches nothing signed: the controller refuses
    // it before any installer runs, and the bar reports the controller's words.
    QFile staged(f.dir.filePath(QStringLiteral("p.zip")));
    // Three bytes at the path offered() put in the staged record, against a signed size of 48 MiB.
    QVERIFY(staged.open(QIODevice::WriteOnly));
    staged.write("zip");
    staged.close();
    int installs = 0;
    // Counts its calls; the count must still be 0 at the end. The co_return is what makes the
    // lambda a coroutine.
    f.notifier.setInstaller([&installs](StagedUpdateRecord) -> QCoro::Task<bool> {
        ++installs;
        co_return false;
    });
    QWidget host;
    host.resize(400, 200);
    TelegramUpdateCtaButton bar(f.notifier, TelegramUpdateCtaVariant::desktopSidebar, &host);
    host.show();
    f.notifier.previewState(f.offered(AppUpdateStatus::downloaded, false));
    // Connected before the click, since a signal sent earlier would not be counted. QTRY_COMPARE
    // then keeps the event loop running while the installation is being refused.
    QSignalSpy failed(&bar, &TelegramUpdateCtaButton::installFailed);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.rect().center());
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(installs, 0);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("اعتبار بروزرسانی لینوکس تایید نشد."));
    // Nothing ready any more: the bar has gone.
    QVERIFY(bar.isHidden());
}

// Starts a QApplication, which widgets need. The moc file is included because the Q_OBJECT class
// is defined in this source file rather than in a header.
QTEST_MAIN(UpdateScreensTest)
#include "test_update_screens.moc"

#include "common/async/clock.h"
#include "core/networking/api_client.h"
#include "core/networking/app_http_middleware_client.h"
#include "core/platform/networking/http_client.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/update/app_update_notifier.h"
#include "features/app_update/presentation/update_views.h"
#include "qiro_test_paths.h"
#include "testkit/update_signer/update_signer.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace qiro::app;

namespace {

// A notifier over a service that never reaches a cloud: the screens only read its state.
struct ScreensFixture {
    ScreensFixture()
        : http(createHttpClient(qiro::common::systemClock())),
          client(QStringLiteral("http://127.0.0.1:9/"),
                 std::make_unique<AppHttpMiddlewareClient>(createHttpClient(qiro::common::systemClock())),
                 ApiClient::Sources{}),
          files(dir.filePath(QStringLiteral("updates")), *http, DownloadAddressPolicy{}),
          service(client, files,
                  qiro::common::update::QiroRelease(qiro::common::update::ReleaseProfile::forLinux(),
                                                    signer.root().publicKeyB64()),
                  qiro::common::update::KeyListFloor(dir.filePath(QStringLiteral("floor")),
                                                     qiro::common::update::ReleaseProfile::forLinux()),
                  InstalledApp{QStringLiteral("1.0.0"), 10}),
          preferences(std::make_unique<MemoryPreferencesBackend>()),
          notifier(service, preferences) {}

    AppUpdateState offered(AppUpdateStatus status, bool breaking) {
        AppUpdateInfo info;
        info.hasUpdate = true;
        info.isBreaking = breaking;
        info.latestVersion = QStringLiteral("1.1.0");
        info.latestBuildNumber = 11;
        info.fileSize = 48 * 1024 * 1024;
        info.changelog = {QStringLiteral("سرعت بیشتر در ثبت سفارش"), QStringLiteral("رفع مشکلات چاپ فیش")};
        info.signedRelease = signer.bundle({});
        info.downloadUrl = QStringLiteral("https://downloads.example.invalid/qiro_1.1.0_11.zip");
        AppUpdateState state;
        state.status = status;
        state.updateInfo = info;
        if (status == AppUpdateStatus::downloaded) {
            StagedUpdateRecord record;
            record.verified = true;
            record.filePath = dir.filePath(QStringLiteral("p.zip"));
            state.stagedRecord = record;
        }
        state.downloadProgress = 0.4;
        return state;
    }

    QTemporaryDir dir;
    qiro::testkit::UpdateSigner signer{qiro::common::update::ReleaseProfile::forLinux()};
    std::unique_ptr<HttpClient> http;
    ApiClient client;
    UpdateFileStore files;
    AppUpdateService service;
    SharedPreferences preferences;
    AppUpdateNotifier notifier;
};

QString shoot(QWidget &window, const QString &name, bool dark) {
    const QString dir = QStringLiteral(QIRO_BINARY_DIR "/screenshots/");
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("update_%1_%2.png").arg(name, dark ? "dark" : "light");
    QCoreApplication::processEvents();
    window.grab().save(file);
    return file;
}

} // namespace

class UpdateScreensTest : public QObject {
    Q_OBJECT
private slots:
    void showsEachScreen_data();
    void showsEachScreen();
    void browserFallbackOpensTheVerifiedRelease_data();
    void browserFallbackOpensTheVerifiedRelease();
};

void UpdateScreensTest::showsEachScreen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("dark");
    for (const char *screen : {"bar", "sheet", "sheet_error", "splash", "beta", "notice"})
        for (bool dark : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1_%2").arg(screen, dark ? "dark" : "light")))
                << QString::fromLatin1(screen) << dark;
}

void UpdateScreensTest::showsEachScreen() {
    QFETCH(QString, screen);
    QFETCH(bool, dark);
    ScreensFixture f;
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(&window, dark ? AppTheme::dark() : AppTheme::light());
    window.setAutoFillBackground(true);
    window.resize(1000, 640);
    auto *page = new QLabel(QStringLiteral("صفحه سفارش‌ها"), &window);
    page->setGeometry(40, 40, 400, 40);
    UpdateOverlayHost host(f.notifier, &window);
    window.show();
    if (screen == QLatin1String("bar")) f.notifier.previewState(f.offered(AppUpdateStatus::downloaded, false));
    if (screen == QLatin1String("sheet")) {
        f.notifier.previewState(f.offered(AppUpdateStatus::downloaded, false));
        host.showSheet();
    }
    if (screen == QLatin1String("sheet_error")) {
        f.notifier.setBrowserOpener([](const QUrl &) { return true; });
        AppUpdateState state = f.offered(AppUpdateStatus::downloaded, false);
        state.errorMessage = QStringLiteral("نصب بروزرسانی آغاز نشد.");
        f.notifier.previewState(state);
        host.showSheet();
    }
    if (screen == QLatin1String("splash")) f.notifier.previewState(f.offered(AppUpdateStatus::downloading, true));
    if (screen == QLatin1String("beta")) {
        f.notifier.previewState(f.offered(AppUpdateStatus::available, false));
        host.showBetaSheet();
    }
    if (screen == QLatin1String("notice")) {
        AppUpdateState state;
        state.upgradeNotice = true;
        f.notifier.previewState(state);
    }
    QCoreApplication::processEvents();
    // Only a verified breaking release covers the window; a 426 notice never does.
    QCOMPARE(host.splash()->isVisible(), screen == QLatin1String("splash"));
    QCOMPARE(host.bar()->isVisible(), screen == QLatin1String("bar") || screen.startsWith(QLatin1String("sheet")) ||
                                          screen == QLatin1String("beta") || screen == QLatin1String("notice"));
    if (screen == QLatin1String("sheet")) {
        auto *install = host.sheet()->findChild<QPushButton *>(QStringLiteral("qiroUpdateSheetPrimary"));
        QCOMPARE(install->text(), QStringLiteral("نصب برنامه"));
    }
    shoot(window, screen, dark);
}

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
    f.notifier.setBrowserOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    AppUpdateState state = f.offered(AppUpdateStatus::downloaded, false);
    if (!verified) state.updateInfo->signedRelease.reset();
    if (failed) state.errorMessage = QStringLiteral("نصب بروزرسانی آغاز نشد.");
    f.notifier.previewState(state);
    host.showSheet();
    QCoreApplication::processEvents();
    auto *browser = host.sheet()->findChild<QPushButton *>(QStringLiteral("qiroUpdateSheetBrowser"));
    QVERIFY(browser);
    QCOMPARE(browser->isVisible(), verified && failed);
    QCOMPARE(f.notifier.openInBrowser(), verified);
    if (verified && failed) {
        opened.clear();
        browser->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://downloads.example.invalid/qiro_1.1.0_11.zip"))});
    }
}

QTEST_MAIN(UpdateScreensTest)
#include "test_update_screens.moc"

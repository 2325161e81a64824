// The update state machine over the stand-in's signed release, on a test
// clock: the offer's end, and which releases download by themselves.
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/networking/api_client.h"
#include "core/networking/app_http_middleware_client.h"
#include "core/platform/network_kind/network_kind_platform.h"
#include "core/platform/networking/http_client.h"
#include "core/storage/shared_preferences.h"
#include "core/update/app_update_notifier.h"
#include "core/update/app_update_service.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"
#include "testkit/stand_in_cloud/update_release.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>
#include <optional>

using namespace qiro::app;
using qiro::common::FakeClock;
using qiro::common::update::KeyListFloor;
using qiro::common::update::QiroRelease;
using qiro::common::update::ReleaseProfile;
using qiro::testkit::StandInCloud;

namespace {

using Links = std::optional<QList<NetworkLinkKind>>;

const QString kDownloadPath = QStringLiteral("/v1/app/download/linux-x64");

// The stand-in with its signed release, and the app's update parts over it on
// a fake clock (signed releases end on that clock).
struct ControllerFixture {
    // Builds the parts from the server up to the notifier, each on references to those before it.
    // The preferences are filled first, because the notifier's state shows them right after
    // construction, without a call to hydrate().
    explicit ControllerFixture(qiro::testkit::StandInUpdateOffer offer, std::map<QString, PreferenceValue> prefs = {}) {
        cloud = std::make_unique<StandInCloud>(
            StandInCloud::Options{.dataDirectory = dir.filePath(QStringLiteral("cloud")), .quiet = true});
        // Must come before the service is built, which takes the root public key of this signer to
        // check the releases.
        updates = qiro::testkit::installUpdateRoutes(*cloud, std::move(offer));
        // Requests go over real loopback sockets, so both HTTP clients use the system clock. Only
        // the release check and the notifier follow the fake one, and a test can jump an hour
        // without the clients noticing.
        http = createHttpClient(qiro::common::systemClock());
        client = std::make_unique<ApiClient>(
            cloud->baseUrl().toString() + QStringLiteral("/"),
            std::make_unique<AppHttpMiddlewareClient>(createHttpClient(qiro::common::systemClock())),
            ApiClient::Sources{});
        files = std::make_unique<UpdateFileStore>(
            dir.filePath(QStringLiteral("updates")), *http,
            DownloadAddressPolicy{.apiHost = cloud->baseUrl().host(), .allowedHosts = {}, .allowLoopbackHttp = true});
        // Reads the clock anew at each call, so a later advance() is seen. This lambda and the one
        // given to the notifier keep this, so a fixture must stay where it was built.
        const QiroRelease::Now now = [this] { return clock.now(); };
        // The installed build is 10, so the builds 11 and 12 offered by the tests are newer.
        service = std::make_unique<AppUpdateService>(
            *client, *files, QiroRelease(ReleaseProfile::forLinux(), updates->signer->root().publicKeyB64(), now),
            KeyListFloor(dir.filePath(QStringLiteral("key-floor")), ReleaseProfile::forLinux()),
            InstalledApp{QStringLiteral("1.0.0"), 10});
        preferences = std::make_unique<SharedPreferences>(std::make_unique<MemoryPreferencesBackend>(std::move(prefs)));
        // The link state is asked through a function rather than copied, which lets a test set
        // network.links after the fixture is built.
        notifier = std::make_unique<AppUpdateNotifier>(
            *service, *preferences,
            AppUpdateNotifier::Options{.clock = &clock, .isUnmetered = [this] { return network.isUnmetered(); }});
    }

    // Blocks, with events running, until the check has its answer. A download that the check
    // started is usually still going on then, so tests poll for the downloaded status afterwards.
    std::optional<AppUpdateInfo> check() { return qiro::common::waitFor(notifier->checkForUpdate(true)); }
    qsizetype downloads() const { return cloud->fake().requestsTo(kDownloadPath).size(); }

    // The order matters when the fixture goes: members are destroyed from the last to the first,
    // so the notifier ends while the service, preferences and clock it uses still exist, and the
    // directory is removed after the parts that keep files in it.
    QTemporaryDir dir;
    FakeClock clock;
    FakeNetworkKindPlatform network;
    std::unique_ptr<StandInCloud> cloud;
    std::shared_ptr<qiro::testkit::StandInUpdates> updates;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<UpdateFileStore> files;
    std::unique_ptr<AppUpdateService> service;
    std::unique_ptr<SharedPreferences> preferences;
    std::unique_ptr<AppUpdateNotifier> notifier;
};

} // namespace

// Has to precede the addColumn<Links>() and QFETCH uses, and stands outside the unnamed namespace
// because the macro needs the global one.
Q_DECLARE_METATYPE(Links)

class UpdateControllerTest : public QObject {
    Q_OBJECT
private slots:
    void offerEndsWithItsSignedRelease_data();
    void offerEndsWithItsSignedRelease();
    void automaticDownloadFollowsThePreferences_data();
    void automaticDownloadFollowsThePreferences();
    void readsTheKernelsLinkFacts_data();
    void readsTheKernelsLinkFacts();
    void stagedPackageAtStartKeepsToItsChannel_data();
    void stagedPackageAtStartKeepsToItsChannel();
    void newerOfferCancelsTheRunningDownload();
    void breakingPackageIsInstalledOnlyByTheMandatoryScreen();
};

void UpdateControllerTest::stagedPackageAtStartKeepsToItsChannel_data() {
    QTest::addColumn<QString>("channelAtStart");
    QTest::addColumn<bool>("adopted");
    QTest::newRow("the same channel") << "beta" << true;
    QTest::newRow("switched to stable since") << "stable" << false;
}

// A package staged on the beta channel is offered at the next start only
// while the app is still on that channel; otherwise the record and its file go.
void UpdateControllerTest::stagedPackageAtStartKeepsToItsChannel() {
    QFETCH(QString, channelAtStart);
    QFETCH(bool, adopted);
    const QString channelKey = QString::fromLatin1(kReleaseChannelPreference);
    const QString recordKey = QString::fromLatin1(kStagedRecordPreference);
    // The release and the app are both on beta here, so the first check offers it. No download
    // preference is set, and the package is still fetched: automatic download is on by default.
    ControllerFixture f({.version = QStringLiteral("1.1.0"), .build = 11, .channel = QStringLiteral("beta")},
                        {{channelKey, QStringLiteral("beta")}});
    QVERIFY(f.check());
    QTRY_COMPARE_WITH_TIMEOUT(f.notifier->state().status, AppUpdateStatus::downloaded, 30000);
    // Copied now, because in the stable row the record that holds the path is gone by the time the
    // file is looked for.
    const QString file = f.notifier->state().stagedRecord->filePath;
    QVERIFY(f.preferences->getString(recordKey));

    f.preferences->setString(channelKey, channelAtStart);
    // A second notifier over the same service and preferences plays the next start of the app. It
    // makes no check: what it knows comes from hydrate(), which has done its work when it returns.
    AppUpdateNotifier next(*f.service, *f.preferences, AppUpdateNotifier::Options{.clock = &f.clock});
    next.hydrate();
    QCOMPARE(next.state().releaseChannel, channelAtStart);
    // With beta the stored record is taken up again: status downloaded, ready to install, record
    // and file kept. With stable the state stays initial, and both the record and the package file
    // are removed.
    QCOMPARE(next.state().status, adopted ? AppUpdateStatus::downloaded : AppUpdateStatus::initial);
    QCOMPARE(next.state().isReadyToInstall(), adopted);
    QCOMPARE(f.preferences->getString(recordKey).has_value(), adopted);
    QCOMPARE(QFile::exists(file), adopted);
}

// An offer of a newer release while the download of the previous one hangs
// cancels that download and fetches the newer package instead.
void UpdateControllerTest::newerOfferCancelsTheRunningDownload() {
    // Accepts connections and never answers, so a download from it stays open for as long as the
    // test needs. It is declared before the fixture and outlives it; the sockets in held belong to
    // it.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        // Takes what is pending until there is none, since more than one connection may be
        // waiting.
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    const QString hanging = QStringLiteral("http://127.0.0.1:%1/package").arg(silent.serverPort());
    ControllerFixture f({.version = QStringLiteral("1.1.0"), .build = 11, .downloadUrl = hanging});
    QVERIFY(f.check());
    // A held socket proves that the request has really left the app, so the newer offer meets a
    // running download and not one that is still to start.
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 10000);
    QCOMPARE(f.notifier->state().status, AppUpdateStatus::downloading);

    qiro::testkit::offerStandInUpdate(*f.updates, {.version = QStringLiteral("1.2.0"), .build = 12});
    const auto info = f.check();
    QVERIFY(info && info->latestVersion == QStringLiteral("1.2.0"));
    QTRY_COMPARE_WITH_TIMEOUT(f.notifier->state().status, AppUpdateStatus::downloaded, 30000);
    QCOMPARE(f.notifier->state().stagedRecord->version, QStringLiteral("1.2.0"));
    QVERIFY(f.notifier->state().isReadyToInstall());
    // The hanging request went to the silent server and is not counted here; the 1 is the newer
    // package, fetched once.
    QCOMPARE(f.downloads(), 1);
    // The hanging request was given up: the app closed its connection.
    QTRY_COMPARE_WITH_TIMEOUT(held.first()->state(), QAbstractSocket::UnconnectedState, 5000);
}

// A breaking release staged in the background blocks the app; the install
// bar and the settings row do not offer it as ready.
void UpdateControllerTest::breakingPackageIsInstalledOnlyByTheMandatoryScreen() {
    ControllerFixture f({.version = QStringLiteral("1.1.0"), .build = 11, .breaking = true});
    QVERIFY(f.check());
    QTRY_COMPARE_WITH_TIMEOUT(f.notifier->state().status, AppUpdateStatus::downloaded, 30000);
    const AppUpdateState &s = f.notifier->state();
    // The three answers differ on purpose: the package is there, yet isReadyToInstall() says no
    // because the release is breaking. Code that asks only that method will not learn of the
    // staged package.
    QVERIFY(s.shouldBlockApp());
    QVERIFY(s.hasStagedPackage());
    QVERIFY(!s.isReadyToInstall());
}

void UpdateControllerTest::offerEndsWithItsSignedRelease_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("the offer is still the one that ends") << false;
    QTest::newRow("a newer offer replaced it") << true;
}

// The timer of a signed release runs on the app's clock: when it ends while
// still offered, the offer and the staged package go; a replaced offer's
// timer does nothing.
void UpdateControllerTest::offerEndsWithItsSignedRelease() {
    QFETCH(bool, replaced);
    // The end date is needed before the fixture, and with it its clock, exists. A separate
    // FakeClock gives the same start time, which the minutes counted below rely on.
    FakeClock probe;
    const QDateTime start = probe.now();
    ControllerFixture f({.version = QStringLiteral("1.1.0"), .build = 11, .expiresAt = start.addSecs(3600)});
    QVERIFY(f.check());
    // The package has to be staged before time moves, so that the end of the release has a record
    // to remove. The download runs in real time, whatever the fake clock shows.
    QTRY_COMPARE_WITH_TIMEOUT(f.notifier->state().status, AppUpdateStatus::downloaded, 30000);
    QVERIFY(f.notifier->state().stagedRecord);
    if (replaced) {
        // The new end lies three days ahead, far beyond the 61 minutes this test advances, so only
        // the first offer's timer could disturb it.
        qiro::testkit::offerStandInUpdate(
            *f.updates, {.version = QStringLiteral("1.2.0"), .build = 12, .expiresAt = start.addDays(3)});
        QVERIFY(f.check());
        QTRY_COMPARE_WITH_TIMEOUT(f.notifier->state().status, AppUpdateStatus::downloaded, 30000);
    }
    // The first release ends after 3600 seconds, that is 60 minutes. At 59 it is still valid; two
    // more minutes make 61 and pass the end.
    f.clock.advance(std::chrono::minutes(59));
    QCOMPARE(f.notifier->state().status, AppUpdateStatus::downloaded);
    f.clock.advance(std::chrono::minutes(2));
    // Read straight after advance() with no polling: timers that are due have run by the time it
    // returns.
    const AppUpdateState &s = f.notifier->state();
    if (replaced) {
        QCOMPARE(s.status, AppUpdateStatus::downloaded);
        QCOMPARE(s.updateInfo->latestVersion, QStringLiteral("1.2.0"));
        QVERIFY(s.isReadyToInstall());
        return;
    }
    // Once the offer has ended, the state is an error with its message for the user, and neither
    // the offer nor the record is left, so nothing can block the app or be installed.
    QCOMPARE(s.status, AppUpdateStatus::error);
    QCOMPARE(s.errorMessage, QStringLiteral("اعتبار بروزرسانی لینوکس به پایان رسیده است."));
    QVERIFY(!s.updateInfo);
    QVERIFY(!s.stagedRecord);
    QVERIFY(!s.shouldBlockApp());
    QVERIFY(!s.isReadyToInstall());
}

// The rows spell out the order of the decision. A breaking release downloads whatever the
// preferences say; otherwise automatic download must be on; and with Wi-Fi only set, the link must
// also count as unmetered.
void UpdateControllerTest::automaticDownloadFollowsThePreferences_data() {
    QTest::addColumn<bool>("autoDownload");
    QTest::addColumn<bool>("wifiOnly");
    QTest::addColumn<Links>("links");
    QTest::addColumn<bool>("breaking");
    QTest::addColumn<bool>("downloads");
    using K = NetworkLinkKind;
    const Links mobile = QList<K>{K::mobile};
    QTest::newRow("defaults, on a mobile link") << true << false << mobile << false << true;
    QTest::newRow("Wi-Fi only, on Wi-Fi") << true << true << Links(QList<K>{K::wifi}) << false << true;
    // One unmetered link is enough: Ethernet beside a mobile link still downloads.
    QTest::newRow("Wi-Fi only, on Ethernet")
        << true << true << Links(QList<K>{K::ethernet, K::mobile}) << false << true;
    QTest::newRow("Wi-Fi only, on a mobile link") << true << true << mobile << false << false;
    // An empty list and no list are different answers. A system that reports no links holds the
    // download back, while a failed query, the empty optional in the next row, does not.
    QTest::newRow("Wi-Fi only, no link at all") << true << true << Links(QList<K>{}) << false << false;
    QTest::newRow("Wi-Fi only, the query failed") << true << true << Links() << false << true;
    QTest::newRow("Wi-Fi only, mobile, breaking") << true << true << mobile << true << true;
    QTest::newRow("auto-download off") << false << false << Links(QList<K>{K::wifi}) << false << false;
    // Both preferences speak against the download and the link is mobile, yet a breaking release
    // is fetched.
    QTest::newRow("auto-download off, breaking") << false << true << mobile << true << true;
}

void UpdateControllerTest::automaticDownloadFollowsThePreferences() {
    QFETCH(bool, autoDownload);
    QFETCH(bool, wifiOnly);
    QFETCH(Links, links);
    QFETCH(bool, breaking);
    QFETCH(bool, downloads);
    std::map<QString, PreferenceValue> prefs{{QString::fromLatin1(kAutoDownloadPreference), autoDownload},
                                             {QString::fromLatin1(kWifiOnlyPreference), wifiOnly}};
    ControllerFixture f({.version = QStringLiteral("1.1.0"), .build = 11, .breaking = breaking}, prefs);
    // Set before the check, since that is when the notifier decides whether to download.
    f.network.links = links;
    QCOMPARE(f.notifier->state().autoDownloadEnabled, autoDownload);
    QCOMPARE(f.notifier->state().wifiOnlyEnabled, wifiOnly);
    const auto info = f.check();
    QVERIFY(info && info->hasUpdate);
    QCOMPARE(info->isBreaking, breaking);
    // The download starts before the check returns, or not at all.
    QCOMPARE(f.notifier->state().status, downloads ? AppUpdateStatus::downloading : AppUpdateStatus::available);
    if (downloads) {
        QTRY_COMPARE_WITH_TIMEOUT(f.notifier->state().status, AppUpdateStatus::downloaded, 30000);
        QVERIFY(f.notifier->state().isSilentDownload == false);
        return;
    }
    // Gives a download started by mistake 50 ms to send its request before the count is taken as
    // final.
    QTest::qWait(50);
    QCOMPARE(f.downloads(), 0);
    QCOMPARE(f.notifier->state().status, AppUpdateStatus::available);
    // Only the plain "auto-download off" row gets here; the breaking one has returned above. No
    // second check() is made, so the notifier must act on the offer it already holds.
    if (!autoDownload) {
        // Switched on, the offered release downloads at once and the choice is kept.
        f.notifier->setAutoDownloadEnabled(true);
        QCOMPARE(f.preferences->getBool(QString::fromLatin1(kAutoDownloadPreference)), std::optional<bool>(true));
        QTRY_COMPARE_WITH_TIMEOUT(f.notifier->state().status, AppUpdateStatus::downloaded, 30000);
    }
}

void UpdateControllerTest::readsTheKernelsLinkFacts_data() {
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<bool>("unmetered");
    // name:operstate:type:devtype:physical
    QTest::newRow("loopback and a wired port") << QStringList{"lo:unknown:772::0", "enp3s0:up:1::1"} << true;
    QTest::newRow("Wi-Fi") << QStringList{"lo:unknown:772::0", "wlp2s0:up:1:wlan:1"} << true;
    // wwan0 is up and has a device, just like the wired port of the first row; apart from the
    // name, only its devtype tells them apart. The Wi-Fi link is down and does not count.
    QTest::newRow("Wi-Fi down, modem up") << QStringList{"wlp2s0:down:1:wlan:1", "wwan0:up:1:wwan:1"} << false;
    // Both interfaces are up but have no device behind them, so they are not taken for a wired
    // connection.
    QTest::newRow("only a bridge and veth") << QStringList{"br0:up:1:bridge:0", "veth1:up:1::0"} << false;
    QTest::newRow("wired port without a cable") << QStringList{"enp3s0:down:1::1"} << false;
}

// The Linux reading over a copy of /sys/class/net's shape.
void UpdateControllerTest::readsTheKernelsLinkFacts() {
    QFETCH(QStringList, interfaces);
    QFETCH(bool, unmetered);
    QTemporaryDir sys;
    // A QVERIFY that fails in here leaves only this lambda, not the test function, though the
    // failure is still recorded. The line end is added because the kernel's own files have one.
    const auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text + "\n");
    };
    for (const QString &entry : interfaces) {
        // split() keeps empty parts, so an entry without a devtype still has its last field at
        // p[4].
        const QStringList p = entry.split(QLatin1Char(':'));
        const QString dir = sys.filePath(p[0]);
        QVERIFY(QDir().mkpath(dir));
        write(dir + QStringLiteral("/operstate"), p[1].toUtf8());
        write(dir + QStringLiteral("/type"), p[2].toUtf8());
        // The same for each interface, even one that is down. The rows with a port that is down
        // therefore depend on operstate and not on this file.
        write(dir + QStringLiteral("/carrier"), "1");
        // For wlp2s0 this writes two lines, INTERFACE=wlp2s0 and DEVTYPE=wlan. Without a devtype
        // the second line is left out entirely rather than written empty.
        write(dir + QStringLiteral("/uevent"),
              "INTERFACE=" + p[0].toUtf8() + (p[3].isEmpty() ? QByteArray() : "\nDEVTYPE=" + p[3].toUtf8()));
        // Whether this entry exists is what separates hardware from virtual interfaces in the test
        // data; nothing is put inside it.
        if (p[4] == QLatin1String("1")) QVERIFY(QDir().mkpath(dir + QStringLiteral("/device")));
    }
    const LinuxNetworkKindPlatform kernel(sys.path());
    // The reading must succeed in the rows that expect false as well. A failed one would count as
    // unmetered, as the last check shows, and would hide what was read from the files.
    QVERIFY(kernel.activeLinks().has_value());
    QCOMPARE(kernel.isUnmetered(), unmetered);
    // A system that cannot be asked holds nothing back.
    QVERIFY(LinuxNetworkKindPlatform(sys.filePath(QStringLiteral("missing"))).isUnmetered());
}

// Runs without a GUI application, so no display is needed, but still with the event loop that the
// sockets and the polling rely on.
QTEST_GUILESS_MAIN(UpdateControllerTest)
#include "test_update_controller.moc"

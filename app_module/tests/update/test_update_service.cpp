/*
 * Takes an update through its whole life on loopback: check, signed metadata, download into a
 * partial file, digest check, staged record and restart. StandInCloud answers with properly signed
 * releases, while FakeCloud lets a test write the raw reply, so hostile downloads need no
 * signature. UpdateFixture is the app's side, with its own temporary folder and the root key the
 * test gives it, which decides whose releases it accepts. The remaining tests need no server and
 * check the records themselves: reading, writing, comparing versions and choosing a file
 * extension.
 */
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/http/http_stream.h"
#include "common/update/file_digest.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/app_http_middleware_client.h"
#include "core/platform/networking/http_client.h"
#include "core/storage/shared_preferences.h"
#include "core/update/app_update_notifier.h"
#include "core/update/app_update_service.h"
#include "testkit/cloud/fake_cloud.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"
#include "testkit/stand_in_cloud/update_release.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace qiro::app;
using qiro::common::json::Json;
using qiro::common::update::KeyListFloor;
using qiro::common::update::QiroRelease;
using qiro::common::update::ReleaseProfile;
using qiro::testkit::FakeCloud;
using ServerRequest = qiro::common::http::HttpRequest;
using qiro::testkit::HttpResponse;

namespace {

// Blocks until the coroutine has finished and returns its value. An exception thrown inside the
// task comes out here, which the tests for refusals rely on.
template <class T>
T runTask(QCoro::Task<T> task) {
    return qiro::common::waitFor(std::move(task));
}

// An update service against a cloud on 127.0.0.1, with its own folders.
struct UpdateFixture {
    // The stores and the service are handed references to earlier members, so they are built in
    // this order. Tests that use the file store alone pass an empty root key.
    UpdateFixture(const QUrl &cloudBase, const QByteArray &rootKey)
        : http(createHttpClient(qiro::common::systemClock())) {
        client = std::make_unique<ApiClient>(
            cloudBase.toString() + QStringLiteral("/"),
            std::make_unique<AppHttpMiddlewareClient>(createHttpClient(qiro::common::systemClock())),
            ApiClient::Sources{});
        // The cloud's own host counts as the API host, and plain http is allowed to loopback,
        // because the test servers have no TLS. refusesAddress replaces this policy.
        files = std::make_unique<UpdateFileStore>(
            dir.filePath(QStringLiteral("updates")), *http,
            DownloadAddressPolicy{.apiHost = cloudBase.host(), .allowedHosts = {}, .allowLoopbackHttp = true});
        // Installed is 1.0.0 build 10, so the 1.1.0 build 11 the clouds offer is newer. The key
        // floor lives in the fixture's folder under a fixed name, by which
        // keptKeysPassTheFloorAcrossRuns copies it.
        service = std::make_unique<AppUpdateService>(
            *client, *files, QiroRelease(ReleaseProfile::forLinux(), rootKey),
            KeyListFloor(dir.filePath(QStringLiteral("key-floor")), ReleaseProfile::forLinux()),
            InstalledApp{QStringLiteral("1.0.0"), 10});
    }
    // First in, last out: the folder has to exist before paths are made from it and must outlive
    // the members that write there. The same order keeps client and files alive longer than the
    // service.
    QTemporaryDir dir;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<UpdateFileStore> files;
    std::unique_ptr<AppUpdateService> service;
};

// Lower-case hex, 64 characters, the form the signed size and digest checks are given.
QString sha256Of(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A repeatable pattern that is not the same in each 256-byte block: offset 0 gives 0 and offset
// 256 gives 1, through the shifted part. Data joined at a wrong place therefore shows up in the
// digest.
QByteArray packageBytes(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7) ^ (i >> 8));
    return bytes;
}

using Serve = std::function<HttpResponse(const ServerRequest &, const QByteArray &body)>;

} // namespace

// Lets Qt Test carry the function type in a data column. The macro has to stand at global scope,
// hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Serve)

class UpdateServiceTest : public QObject {
    Q_OBJECT
private slots:
    void findsDownloadsResumesAndStages();
    void refusesAnswer_data();
    void refusesAnswer();
    // The stand-in of `make run` restarted: its kept keys still pass the
    // installation's floor; keys minted anew at the same generation would not.
    void keptKeysPassTheFloorAcrossRuns();
    void refusesSpoiltOffer_data();
    void refusesSpoiltOffer();
    void cutsOffHostileDownload_data();
    void cutsOffHostileDownload();
    void refusesAddress_data();
    void refusesAddress();
    void upgradeRequiredOnlyForcesSignedCheck_data();
    void upgradeRequiredOnlyForcesSignedCheck();
    void stagedRecordReads_data();
    void stagedRecordReads();
    void stagedRecordKeepsEveryMember();
    void comparesVersions_data();
    void comparesVersions();
    void releaseInfoReadsAndWrites();
    void resolvesTheExtension_data();
    void resolvesTheExtension();
};

// One release followed from offer to staged package, with a broken first download on the way.
// Later steps use the results of earlier ones, so the order matters.
void UpdateServiceTest::findsDownloadsResumesAndStages() {
    QTemporaryDir cloudDir;
    qiro::testkit::StandInCloud cloud({.dataDirectory = cloudDir.path(), .quiet = true});
    // The padding makes the package more than 4000 bytes long, so the cut at 40 % falls after at
    // least 1600 of them.
    const QByteArray package = qiro::testkit::samplePackage(QStringLiteral("1.1.0"), 11) + QByteArray(4000, 'p');
    auto updates = qiro::testkit::installUpdateRoutes(cloud, {.version = QStringLiteral("1.1.0"),
                                                              .build = 11,
                                                              .package = package,
                                                              .cutAfterBytes = package.size() * 4 / 10});
    UpdateFixture f(cloud.baseUrl(), updates->signer->root().publicKeyB64());

    const AppUpdateInfo info = runTask(f.service->checkForUpdate(QStringLiteral("stable")));
    QVERIFY(info.hasUpdate);
    QCOMPARE(info.latestVersion, QStringLiteral("1.1.0"));
    QCOMPARE(info.latestBuildNumber, 11);
    QVERIFY(info.signedRelease.has_value());
    QVERIFY(f.service->mayOpenInBrowser(info));

    // The first attempt breaks at 40 %: its bytes stay as the partial file.
    UpdateDownloadCancelToken token;
    // A body that ends early must surface as an AppError, not as a short file taken for complete.
    QVERIFY_THROWS_EXCEPTION(AppError, runTask(f.service->downloadAndStageUpdate(token, info, {})));
    // The partial file is the staged name plus ".part". The next attempt finds it by that name, so
    // nothing about the offset has to be passed along.
    const QString partial = QDir(f.files->updatesDir()).filePath(info.stagedFileName() + QStringLiteral(".part"));
    QCOMPARE(QFileInfo(partial).size(), package.size() * 4 / 10);

    // Drops the requests of the first attempt, so that the counts below concern the resumed one.
    cloud.fake().clearRequests();
    QList<double> fractions;
    const DownloadProgress progress = [&fractions](double fraction, std::int64_t, std::int64_t) {
        fractions << fraction;
    };
    // The same call as before. That it resumes is decided by what lies on disk.
    const StagedDownloadResult staged = runTask(f.service->downloadAndStageUpdate(token, info, progress));
    QCOMPARE(staged.resumedFrom, package.size() * 4 / 10);
    QCOMPARE(staged.fileSize, package.size());
    // Qt's HTTP layer may send the cut request once more by itself (a body that ended
    // before its length is read again from the start) and that copy can land during
    // this download: the service's own asks are the ranged ones.
    QList<qiro::testkit::RecordedRequest> ranged, whole;
    for (const auto &r : cloud.fake().requestsTo(QStringLiteral("/v1/app/download/linux-x64")))
        (r.headers.contains("Range") ? ranged : whole) << r;
    QCOMPARE(ranged.size(), 1);
    // An open-ended range that starts at the first missing byte: with 10000 bytes in all, 4000
    // would be kept and the header would read "bytes=4000-".
    QCOMPARE(ranged[0].header("Range"), "bytes=" + QByteArray::number(package.size() * 4 / 10) + "-");
    QVERIFY(whole.size() <= 1);
    // Read from the kept bytes on, not from zero.
    QCOMPARE(fractions.first(), double(package.size() * 4 / 10) / double(package.size()));
    QCOMPARE(fractions.last(), 1.0);
    // Hashes the finished file afresh, which proves that the kept part and the resumed rest were
    // joined without a gap or an overlap.
    QCOMPARE(QString::fromStdString(qiro::common::update::digestFile(staged.filePath)->sha256), sha256Of(package));

    // Built by hand from the offer and the download result. The signed bundle has to go in as
    // well, since it is what ties the file to a verified release when the record is checked later.
    StagedUpdateRecord record;
    record.channel = info.channel;
    record.version = info.latestVersion;
    record.buildNumber = info.latestBuildNumber;
    record.platform = info.platform;
    record.abi = info.abi;
    record.filePath = staged.filePath;
    record.fileSize = staged.fileSize;
    record.sha256 = info.sha256;
    record.installerType = info.installerType;
    record.verified = true;
    record.signedRelease = info.signedRelease;
    const Json stored = record.toJson();
    // The bundle is stored under the "windows" key although this is a Linux release. Reading
    // accepts both names, so neither can be dropped without losing records already on disk.
    QVERIFY(stored.contains("qiro_windows_release") && !stored.contains("qiro_release"));
    const StagedUpdateRecord kept = StagedUpdateRecord::fromJson(stored);
    QVERIFY(kept.matchesRelease(info));
    // A record an earlier build staged, its bundle under the former name, still reads.
    Json earlier = stored;
    // Copied to the other name before the first is erased, so the value is still there to copy.
    earlier["qiro_release"] = earlier["qiro_windows_release"];
    earlier.erase("qiro_windows_release");
    QVERIFY(StagedUpdateRecord::fromJson(earlier).matchesRelease(info));
    // Looks at the file on disk as well as the record: the same record is refused below once a
    // byte of the package has changed.
    QVERIFY(f.service->verifyStagedRecord(kept));

    // A package changed after staging is no longer the signed one.
    QFile file(staged.filePath);
    // ReadWrite keeps the contents. WriteOnly alone would truncate the file, and then the size
    // would give the change away instead of the digest.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Byte 10 is the zip entry's time: flip it, since writing a fixed byte can match it.
    file.seek(10);
    const char original = file.read(1).at(0);
    // Reading moved the position to 11, so it is set back to overwrite the byte just read.
    file.seek(10);
    file.write(QByteArray(1, static_cast<char>(~original)));
    // Closing flushes the change to disk before the file is hashed again.
    file.close();
    QVERIFY(!f.service->verifyStagedRecord(kept));
}

// The edit names are keywords that refusesAnswer compares as text. A row whose name matches none
// of them would test an unchanged answer.
void UpdateServiceTest::refusesAnswer_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("refused");
    QTest::newRow("has_update missing means no update") << "drop has_update" << false;
    QTest::newRow("no top-level key list") << "drop key list" << true;
    QTest::newRow("installer type in capitals") << "installer ZIP" << true;
    QTest::newRow("digest differs from manifest") << "sha" << true;
    QTest::newRow("size differs from manifest") << "size" << true;
    QTest::newRow("top-level key list refused") << "bad key list" << true;
}

// Takes a valid answer, spoils one member and passes it to signedInfo directly, without a request.
// Rows that must be refused have to throw; the other has to come back as "no update".
void UpdateServiceTest::refusesAnswer() {
    QFETCH(QString, edit);
    QFETCH(bool, refused);
    QTemporaryDir cloudDir;
    qiro::testkit::StandInCloud cloud({.dataDirectory = cloudDir.path(), .quiet = true});
    auto updates = qiro::testkit::installUpdateRoutes(cloud, {.version = QStringLiteral("1.1.0"), .build = 11});
    UpdateFixture f(cloud.baseUrl(), updates->signer->root().publicKeyB64());
    // The arguments describe an installed 1.0.0 build 10 on the stable channel, so an unedited
    // answer would offer the release.
    Json answer = updates->checkAnswer(QStringLiteral("http://127.0.0.1/x"), QStringLiteral("1.0.0"), 10,
                                       QStringLiteral("stable"));
    if (edit == QLatin1String("drop has_update")) answer.erase("has_update");
    if (edit == QLatin1String("drop key list")) answer.erase("qiro_linux_key_list");
    if (edit == QLatin1String("installer ZIP")) answer["installer_type"] = "ZIP";
    // Still a well-formed digest of 64 hex characters, so it is refused for disagreeing with the
    // signed manifest and not for its shape.
    if (edit == QLatin1String("sha")) answer["sha256"] = std::string(64, 'b');
    // One byte more than the manifest says is enough to be refused.
    if (edit == QLatin1String("size")) answer["file_size"] = answer["file_size"].get<int>() + 1;
    // The list itself stays as it was; just its signature no longer fits.
    if (edit == QLatin1String("bad key list")) answer["qiro_linux_key_list"]["signature_b64"] = "AAAA";
    // Compared after the try block, so both mistakes are caught: refusing a good answer and
    // letting a bad one through. Just UpdateMetadataError counts as a refusal; anything else
    // escapes and fails the test.
    bool threw = false;
    try {
        const Json checked = f.service->signedInfo(answer, QStringLiteral("stable"));
        // The member was erased from the answer, yet at() finds it here: the checked answer states
        // false outright instead of leaving it out.
        QCOMPARE(checked.at("has_update").get<bool>(), false);
        QCOMPARE(AppUpdateInfo::fromJson(checked).hasUpdate, false);
    } catch (const qiro::common::update::UpdateMetadataError &e) {
        threw = true;
        // Refusals share one message, whichever member was wrong.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid Linux update metadata"));
    }
    QCOMPARE(threw, refused);
}

// First the same kept keys are offered by two clouds in turn to one installation, then keys minted
// anew are offered at the same generation to an installation with the same floor. The first must
// pass and the second must not.
void UpdateServiceTest::keptKeysPassTheFloorAcrossRuns() {
    QTemporaryDir cloudDir;
    const QString keyFile = cloudDir.filePath(QStringLiteral("update-keys.json"));
    const qiro::testkit::StandInUpdateOffer offer{.version = QStringLiteral("1.1.0"), .build = 11, .keyFile = keyFile};
    // Made in the first run and kept for the second, so that it still has the key floor from
    // before the restart.
    std::unique_ptr<UpdateFixture> app;
    QByteArray rootKey;
    for (int run = 0; run < 2; ++run) {
        // Each pass destroys its cloud at the end, and the next one starts from the key file
        // alone.
        qiro::testkit::StandInCloud cloud({.dataDirectory = cloudDir.path(), .quiet = true});
        auto updates = qiro::testkit::installUpdateRoutes(cloud, offer);
        if (run == 0) {
            rootKey = updates->signer->root().publicKeyB64();
            QVERIFY(updates->signer->generation() > 2);
        }
        // Trivially true in the first run. In the second it shows that the signer read its keys
        // back instead of making new ones.
        QCOMPARE(updates->signer->root().publicKeyB64(), rootKey);
        if (!app) app = std::make_unique<UpdateFixture>(cloud.baseUrl(), rootKey);
        const Json answer = updates->checkAnswer(QStringLiteral("http://127.0.0.1/x"), QStringLiteral("1.0.0"), 10,
                                                 QStringLiteral("stable"));
        // The answer is handed over directly rather than fetched, so the app can outlive the cloud
        // it was built for.
        QVERIFY(AppUpdateInfo::fromJson(app->service->signedInfo(answer, QStringLiteral("stable"))).hasUpdate);
    }
    // New keys at the generation the kept list has: another list of that generation.
    qiro::testkit::StandInCloud cloud({.dataDirectory = cloudDir.path(), .quiet = true});
    // No keyFile this time, which gives this signer keys of its own.
    auto fresh = qiro::testkit::installUpdateRoutes(cloud, {.version = QStringLiteral("1.1.0"), .build = 11});
    Json kept = Json::object();
    {
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        kept = qiro::common::json::parseStrict(file.readAll());
    }
    // With equal generations, neither an older nor a newer number can decide the outcome. What is
    // left is that the list differs from the one the floor remembers.
    fresh->signer->setGeneration(kept.at("generation").get<int>());
    // Trusts the new root key, so the signatures hold and the refusal must come from the floor.
    UpdateFixture other(cloud.baseUrl(), fresh->signer->root().publicKeyB64());
    // Has to happen before the first check here: QFile::copy does not overwrite an existing file.
    QFile::copy(app->dir.filePath(QStringLiteral("key-floor")), other.dir.filePath(QStringLiteral("key-floor")));
    const Json answer =
        fresh->checkAnswer(QStringLiteral("http://127.0.0.1/x"), QStringLiteral("1.0.0"), 10, QStringLiteral("stable"));
    QVERIFY_THROWS_EXCEPTION(qiro::common::update::UpdateMetadataError,
                             other.service->signedInfo(answer, QStringLiteral("stable")));
}

// The fault names are understood by installUpdateRoutes, which spoils the release as it is signed.
void UpdateServiceTest::refusesSpoiltOffer_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("manifest signature broken") << QStringLiteral("bad-signature");
    QTest::newRow("signed by a key the list lacks") << QStringLiteral("wrong-key");
}

// Unlike refusesAnswer, this goes through a real request, so the error also has to survive the
// trip out of the coroutine.
void UpdateServiceTest::refusesSpoiltOffer() {
    QFETCH(QString, fault);
    QTemporaryDir cloudDir;
    qiro::testkit::StandInCloud cloud({.dataDirectory = cloudDir.path(), .quiet = true});
    auto updates =
        qiro::testkit::installUpdateRoutes(cloud, {.version = QStringLiteral("1.1.0"), .build = 11, .fault = fault});
    UpdateFixture f(cloud.baseUrl(), updates->signer->root().publicKeyB64());
    QVERIFY_THROWS_EXCEPTION(qiro::common::update::UpdateMetadataError,
                             runTask(f.service->checkForUpdate(QStringLiteral("stable"))));
}

// Each row gives the server's behaviour, the bytes already in the partial file, whether the
// download succeeds and how many requests it may take.
void UpdateServiceTest::cutsOffHostileDownload_data() {
    QTest::addColumn<Serve>("serve");
    QTest::addColumn<QByteArray>("partialBefore");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("requests");
    const QByteArray none;
    // Streamed without a length, so nothing can be refused up front. The download has to count
    // what arrives and stop once it passes the signed size.
    QTest::newRow("more bytes than signed, no length") << Serve([](const ServerRequest &, const QByteArray &body) {
        auto stream = std::make_shared<qiro::common::http::HttpStream>();
        stream->write(body);
        stream->write(QByteArray(64 * 1024, 'z'));
        stream->finish();
        return HttpResponse::streamed(stream, "application/zip");
    }) << none << false << 1;
    // Five bytes too many, announced in the length.
    QTest::newRow("length differs from signed size") << Serve([](const ServerRequest &, const QByteArray &body) {
        return HttpResponse::bytes(200, body + "extra", "application/zip");
    }) << none << false << 1;
    // The range starts where it was asked to, after the 100 kept bytes, but its total is 99999999
    // and not the signed 307200.
    QTest::newRow("range total differs") << Serve([](const ServerRequest &, const QByteArray &body) {
        return HttpResponse::bytes(206, body.mid(100), "application/zip")
            .withHeader("Content-Range", "bytes 100-" + QByteArray::number(body.size() - 1) + "/99999999");
    }) << QByteArray(100, 'a') << false << 1;
    // The total is right but the data starts at 50 while 100 bytes are kept. Appending it would
    // repeat 50 bytes.
    QTest::newRow("range from the wrong offset") << Serve([](const ServerRequest &, const QByteArray &body) {
        return HttpResponse::bytes(206, body.mid(50), "application/zip")
            .withHeader("Content-Range",
                        "bytes 50-" + QByteArray::number(body.size() - 1) + "/" + QByteArray::number(body.size()));
    }) << QByteArray(100, 'a') << false << 1;
    // A server may ignore the range and send everything. The kept bytes must then be thrown away,
    // as putting 307200 new bytes after 100 old ones could never match the digest.
    QTest::newRow("200 to a range request starts over") << Serve([](const ServerRequest &, const QByteArray &body) {
        return HttpResponse::bytes(200, body, "application/zip");
    }) << QByteArray(100, 'a') << true << 1;
    // Refuses as long as a Range header is present. The second request has to come without one,
    // which means the partial file was given up.
    QTest::newRow("416 restarts once") << Serve([](const ServerRequest &request, const QByteArray &body) {
        if (!request.headers.value("Range").isEmpty()) return HttpResponse::withStatus(416);
        return HttpResponse::bytes(200, body, "application/zip");
    }) << QByteArray(100, 'a') << true << 2;
    // The restart happens once: a server that keeps answering 416 gets two requests and not an
    // endless series.
    QTest::newRow("416 twice fails") << Serve([](const ServerRequest &, const QByteArray &) {
        return HttpResponse::withStatus(416);
    }) << QByteArray(100, 'a') << false
                                     << 2;
    // One flipped bit and the right length, so no check but the digest can notice.
    QTest::newRow("digest mismatch") << Serve([](const ServerRequest &, const QByteArray &body) {
        QByteArray other = body;
        other[5] = static_cast<char>(other[5] ^ 1);
        return HttpResponse::bytes(200, other, "application/zip");
    }) << none << false << 1;
}

// Asks the file store for a package whose digest and size are known, while the server replies as
// the row says. Signed metadata plays no part here.
void UpdateServiceTest::cutsOffHostileDownload() {
    QFETCH(Serve, serve);
    QFETCH(QByteArray, partialBefore);
    QFETCH(bool, succeeds);
    QFETCH(int, requests);
    FakeCloud cloud;
    const QByteArray body = packageBytes(300 * 1024);
    // The handler keeps copies of the function and the body, so it does not depend on these
    // locals.
    cloud.answerWith(QStringLiteral("GET"), QStringLiteral("/pkg"),
                     [serve, body](const ServerRequest &request) { return serve(request, body); });
    UpdateFixture f(cloud.baseUrl(), QByteArray());
    // The folder must be there before a partial file can be planted in it.
    QDir().mkpath(f.files->updatesDir());
    const QString path = QDir(f.files->updatesDir()).filePath(QStringLiteral("p.zip"));
    if (!partialBefore.isEmpty()) {
        QFile partial(path + QStringLiteral(".part"));
        QVERIFY(partial.open(QIODevice::WriteOnly));
        // The file is flushed and closed as this block ends, before the download looks at it.
        partial.write(partialBefore);
    }
    UpdateDownloadCancelToken token;
    bool ok = true;
    try {
        // Digest and size are those of the true body in each row; it is the reply that lies. The
        // empty braces stand for no progress callback.
        runTask(f.files->downloadAndVerify(token, sha256Of(body), body.size(), QStringLiteral("p.zip"), {},
                                           QUrl(cloud.baseUrl().toString() + QStringLiteral("/pkg"))));
    } catch (const AppError &) {
        ok = false;
    }
    QCOMPARE(ok, succeeds);
    // Also counts failures: a reply that is refused must not be asked for again, apart from the
    // one restart after 416.
    QCOMPARE(cloud.requestsTo(QStringLiteral("/pkg")).size(), requests);
    if (succeeds) {
        QCOMPARE(QString::fromStdString(qiro::common::update::digestFile(path)->sha256), sha256Of(body));
    } else {
        // After a failure nothing may stand under the final name, where it could be taken for a
        // verified package. A partial file may remain, but never longer than the signed size; a
        // missing one counts as 0 bytes.
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFileInfo(path + QStringLiteral(".part")).size() <= body.size());
    }
}

// Allowed are https to the API host or a listed host, and http to loopback when the flag is set.
void UpdateServiceTest::refusesAddress_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loopbackHttp");
    QTest::addColumn<bool>("permitted");
    QTest::newRow("https api host") << "https://api.example.test/pkg.zip" << false << true;
    QTest::newRow("https allowed host") << "https://cdn.example.test/pkg.zip" << false << true;
    QTest::newRow("https other host") << "https://evil.example.test/pkg.zip" << false << false;
    // The flag is on here, to show that it opens http for loopback addresses and not for the API
    // host.
    QTest::newRow("http api host") << "http://api.example.test/pkg.zip" << true << false;
    QTest::newRow("http loopback in tests") << "http://127.0.0.1:9/pkg.zip" << true << true;
    QTest::newRow("http loopback otherwise") << "http://127.0.0.1:9/pkg.zip" << false << false;
    QTest::newRow("file scheme") << "file:///etc/passwd" << true << false;
    // The host is the allowed one, and the address is still refused because it carries a user
    // name.
    QTest::newRow("user info") << "https://x@api.example.test/pkg.zip" << false << false;
}

// Asks the policy first and then the file store, since a correct answer from the policy is worth
// nothing if the download does not consult it. Permitted rows stop before the download, so no
// outside host is contacted.
void UpdateServiceTest::refusesAddress() {
    QFETCH(QString, url);
    QFETCH(bool, loopbackHttp);
    QFETCH(bool, permitted);
    const DownloadAddressPolicy policy{.apiHost = QStringLiteral("api.example.test"),
                                       .allowedHosts = {QStringLiteral("cdn.example.test")},
                                       .allowLoopbackHttp = loopbackHttp};
    QCOMPARE(policy.permits(QUrl(url)), permitted);
    if (permitted) return;
    // A refused address sends nothing and leaves nothing behind.
    UpdateFixture f(QUrl(QStringLiteral("http://127.0.0.1:9")), QByteArray());
    // Replaces the fixture's own policy, which allows loopback and knows other hosts than the rows
    // do.
    f.files->policy() = policy;
    UpdateDownloadCancelToken token;
    QVERIFY_THROWS_EXCEPTION(AppError, runTask(f.files->downloadAndVerify(token, QString(64, QLatin1Char('a')), 10,
                                                                          QStringLiteral("p.zip"), {}, QUrl(url))));
    // Not even an empty partial file may be left.
    QVERIFY(QDir(f.files->updatesDir()).isEmpty());
}

void UpdateServiceTest::upgradeRequiredOnlyForcesSignedCheck_data() {
    QTest::addColumn<bool>("signedBreaking");
    QTest::newRow("verified release is not breaking") << false;
    QTest::newRow("verified release is breaking") << true;
}

// A 426 answer's own data says "breaking"; only the signed release decides.
void UpdateServiceTest::upgradeRequiredOnlyForcesSignedCheck() {
    // Starts from unsigned data that claims a breaking update and follows the notifier until the
    // signed release has had its say. Both rows send the same claim, so a difference in the
    // outcome can come only from the signature's side.
    QFETCH(bool, signedBreaking);
    QTemporaryDir cloudDir;
    qiro::testkit::StandInCloud cloud({.dataDirectory = cloudDir.path(), .quiet = true});
    auto updates = qiro::testkit::installUpdateRoutes(
        cloud, {.version = QStringLiteral("1.1.0"), .build = 11, .breaking = signedBreaking});
    UpdateFixture f(cloud.baseUrl(), updates->signer->root().publicKeyB64());
    SharedPreferences preferences(std::make_unique<MemoryPreferencesBackend>());
    AppUpdateNotifier notifier(*f.service, preferences);
    Json unsignedData = Json::object();
    unsignedData["is_breaking"] = true;
    unsignedData["has_update"] = true;
    notifier.onUpgradeRequired(unsignedData);
    // Checked at once, before the event loop has run: the notice appears immediately, but the
    // unsigned claim must not block the app.
    QVERIFY(notifier.state().upgradeNotice);
    QVERIFY(!notifier.state().shouldBlockApp());
    // The notifier goes on from the check to the download by itself. The long limit is a ceiling,
    // and the wait ends as soon as the package is staged.
    QTRY_VERIFY_WITH_TIMEOUT(notifier.state().status == AppUpdateStatus::downloaded, 60000);
    // The notice has done its work once the signed release is known and staged.
    QVERIFY(!notifier.state().upgradeNotice);
    QCOMPARE(notifier.state().shouldBlockApp(), signedBreaking);
    // A breaking package is the mandatory screen's to install, not the install bar's.
    QVERIFY(notifier.state().hasStagedPackage());
    // Staged and ready are different things: with a breaking release the package is there while
    // isReadyToInstall stays false.
    QCOMPARE(notifier.state().isReadyToInstall(), !signedBreaking);
    // The staged package survives a restart only while it still verifies.
    AppUpdateNotifier restarted(*f.service, preferences);
    // A second notifier on the same preferences acts as the next start of the app. hydrate has to
    // restore the state directly, as the check follows without waiting.
    restarted.hydrate();
    QCOMPARE(restarted.state().status, AppUpdateStatus::downloaded);
}

// The expected text joins nine members with "|", so an empty one shows as two bars in a row. Rows
// that fail leave it empty.
void UpdateServiceTest::stagedRecordReads_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expected"); // release_id|platform|abi|build|size|sha1|package|url|changelog
    QTest::newRow("empty") << QByteArray("{}") << false << QStringLiteral("none|android|arm64-v8a|1|0||||");
    QTest::newRow("nulls") << QByteArray(R"({"release_id":null,"platform":null,"sha1":null,"changelog":null})") << false
                           << QStringLiteral("none|android|arm64-v8a|1|0||||");
    // Fractions are cut, not rounded: 7.9 becomes 7 and 200.6 becomes 200.
    QTest::newRow("fractions truncated") << QByteArray(R"({"release_id":7.9,"build_number":200.6,"file_size":1024.9})")
                                         << false << QStringLiteral("7|android|arm64-v8a|200|1024||||");
    // Where text is expected, other values are taken in their JSON form: 5 becomes "5", 2.0 keeps
    // its ".0", and an object stays compact JSON. Inside the changelog even null becomes the word.
    QTest::newRow("text form of other values")
        << QByteArray(
               R"({"platform":5,"abi":true,"sha1":"ab","package_name":"qiro","download_url":"/d","changelog":[1,"x",2.0,null,{"a":1}]})")
        << false << QStringLiteral("none|5|true|1|0|ab|qiro|/d|1;x;2.0;null;{\"a\":1}");
    // A plain string is not split into lines; the changelog stays empty.
    QTest::newRow("changelog not a list")
        << QByteArray(R"({"changelog":"one\ntwo"})") << false << QStringLiteral("none|android|arm64-v8a|1|0||||");
    // The leniency goes one way: a number may stand for text, but text may not stand for a number.
    QTest::newRow("number as text") << QByteArray(R"({"build_number":"200"})") << true << QString();
    QTest::newRow("release id as text") << QByteArray(R"({"release_id":"7"})") << true << QString();
    // One past 9000000000000000 is refused. The next row has the same magnitude with a minus sign
    // and is read, so the limit lies on the absolute value and includes its end.
    QTest::newRow("size past exact whole numbers")
        << QByteArray(R"({"file_size":9000000000000001})") << true << QString();
    QTest::newRow("largest exact size") << QByteArray(R"({"file_size":-9000000000000000})") << false
                                        << QStringLiteral("none|android|arm64-v8a|1|-9000000000000000||||");
    QTest::newRow("flag as number") << QByteArray(R"({"verified":1})") << true << QString();
}

void UpdateServiceTest::stagedRecordReads() {
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    QFETCH(QString, expected);
    // Parsed outside the check for an exception, so a typo in a row's JSON cannot pass as a
    // refusal by fromJson.
    const Json value = qiro::common::json::parseStrict(json);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, StagedUpdateRecord::fromJson(value));
        return;
    }
    const StagedUpdateRecord r = StagedUpdateRecord::fromJson(value);
    const QString got = QStringList{r.releaseId ? QString::number(*r.releaseId) : QStringLiteral("none"),
                                    r.platform,
                                    r.abi,
                                    QString::number(r.buildNumber),
                                    QString::number(r.fileSize),
                                    r.sha1,
                                    r.packageName,
                                    r.downloadUrl,
                                    r.changelog.join(QLatin1Char(';'))}
                            .join(QLatin1Char('|'));
    QCOMPARE(got, expected);
    // No row sets these members, so the defaults must appear in each of them. The download time
    // also has to be a valid one although it is absent.
    QCOMPARE(r.version, QStringLiteral("0.1.0"));
    QCOMPARE(r.channel, QStringLiteral("stable"));
    QCOMPARE(r.title, QStringLiteral("بروزرسانی جدید قیرو"));
    QVERIFY(r.downloadedAt.isValid());
}

// Guards the stored form: the names and order of the keys, and that members survive a round trip.
// Preferences written earlier depend on these names.
void UpdateServiceTest::stagedRecordKeepsEveryMember() {
    StagedUpdateRecord record;
    record.releaseId = 42;
    record.version = QStringLiteral("2.0.0");
    record.buildNumber = 200;
    record.platform = QStringLiteral("linux");
    record.abi = QStringLiteral("x64");
    record.filePath = QStringLiteral("/tmp/u/qiro_vendor_2.0.0_200_x64.zip");
    record.fileSize = 9;
    record.sha1 = QStringLiteral("aa");
    record.sha256 = QStringLiteral("bb");
    record.packageName = QStringLiteral("qiro-vendor");
    record.installerType = QStringLiteral("zip");
    record.downloadUrl = QStringLiteral("/v1/app/download/linux-x64");
    record.changelog = {QStringLiteral("یک")};
    // A whole second, so the comparison after the round trip does not hinge on how fine a time the
    // text can hold.
    record.downloadedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    const Json json = record.toJson();
    // Iterates in the order the members were written, which is not alphabetical, so moving one in
    // toJson changes this list. No bundle was set, hence no key for it.
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys << QString::fromStdString(it.key());
    QCOMPARE(keys.join(QLatin1Char(',')),
             QStringLiteral("release_id,channel,version,build_number,platform,abi,file_path,file_size,sha1,sha256,"
                            "package_name,installer_type,download_url,is_breaking,title,changelog,downloaded_at,"
                            "verified"));
    const StagedUpdateRecord back = StagedUpdateRecord::fromJson(json);
    QCOMPARE(back.releaseId, std::optional<std::int64_t>(42));
    QCOMPARE(back.abi, record.abi);
    QCOMPARE(back.sha1, record.sha1);
    QCOMPARE(back.packageName, record.packageName);
    QCOMPARE(back.downloadUrl, record.downloadUrl);
    QCOMPARE(back.downloadedAt, record.downloadedAt);
    // An empty release id and digests are written as null, never left out.
    const Json bare = StagedUpdateRecord().toJson();
    // contains tells a null that was written from a key that was left out; both would otherwise
    // look like "no value".
    QVERIFY(bare.contains("release_id") && bare["release_id"].is_null());
    QVERIFY(bare["sha1"].is_null() && bare["package_name"].is_null());
}

// Suffixes after "-" or "+" and outer spaces are dropped, a missing part counts as 0, and so does
// one that is not a number. Thus "1.2.0-beta" equals "1.2" and "1.x.3" equals "1.0.3", while
// 1.10.0 beats 1.9.9 because 10 is more than 9.
void UpdateServiceTest::comparesVersions_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("pre-release suffix") << QStringLiteral("1.2.0-beta") << QStringLiteral("1.2") << 0;
    QTest::newRow("numbers, not text") << QStringLiteral("1.10.0") << QStringLiteral("1.9.9") << 1;
    QTest::newRow("build suffix") << QStringLiteral(" 2.0.0+200 ") << QStringLiteral("2.0.1") << -1;
    QTest::newRow("part not a number") << QStringLiteral("1.x.3") << QStringLiteral("1.0.3") << 0;
}

void UpdateServiceTest::comparesVersions() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(StagedUpdateRecord::compareSemanticVersions(a, b), order);
    // Swapping the sides must flip the sign, which catches a comparison that treats them
    // differently.
    QCOMPARE(StagedUpdateRecord::compareSemanticVersions(b, a), -order);
    StagedUpdateRecord record;
    record.version = QStringLiteral("2.0.0");
    record.buildNumber = 200;
    // With equal versions the build number decides: 200 is newer than 199 and not newer than 201.
    QVERIFY(record.isNewerThan(199, QStringLiteral("2.0.0")));
    QVERIFY(!record.isNewerThan(201, QStringLiteral("2.0.0")));
    // The version comes first. Build 200 is far above 1, but 2.0.0 is still older than 2.0.1.
    QVERIFY(!record.isNewerThan(1, QStringLiteral("2.0.1")));
}

// The release record: its defaults, its further members, and what it writes,
// in the order of its keys, with an absent member as null.
void UpdateServiceTest::releaseInfoReadsAndWrites() {
    // An empty object is a valid input: each member falls back to its default instead of being
    // refused.
    const AppUpdateInfo empty = AppUpdateInfo::fromJson(Json::object());
    QCOMPARE(empty.abi, QStringLiteral("arm64-v8a"));
    QCOMPARE(empty.platform, QStringLiteral("android"));
    QCOMPARE(empty.minSupportedVersion, QStringLiteral("0.1.0"));
    QCOMPARE(empty.minSupportedBuildNumber, 1);
    // Here digest and package name are optionals, so "not given" stays distinct from empty text.
    // The staged record holds plain strings instead.
    QVERIFY(!empty.sha1 && !empty.packageName);
    const Json written = empty.toJson();
    QStringList keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys << QString::fromStdString(it.key());
    // Compares names and order together, so a key added to or moved in toJson has to be added or
    // moved here.
    QCOMPARE(keys, QStringList({"release_id",
                                "channel",
                                "has_update",
                                "is_breaking",
                                "installed_version",
                                "installed_build_number",
                                "latest_version",
                                "latest_build_number",
                                "min_supported_version",
                                "min_supported_build_number",
                                "title",
                                "changelog",
                                "breaking_reason",
                                "release_date",
                                "download_url",
                                "file_size",
                                "file_size_formatted",
                                "sha1",
                                "sha256",
                                "package_name",
                                "installer_type",
                                "abi",
                                "platform"}));
    for (const char *absent : {"release_id", "sha1", "sha256", "package_name", "installer_type"})
        QVERIFY2(written[absent].is_null(), absent);

    // Mixes kinds on purpose: 6.9 has to be cut to 6 and the number 7 has to be read as the text
    // "7".
    Json answer = Json::object({{"min_supported_version", "0.3.0"},
                                {"min_supported_build_number", 6.9},
                                {"sha1", "ab12"},
                                {"package_name", 7},
                                {"qiro_windows_release", Json::object({{"key_list", "k"}})}});
    const AppUpdateInfo read = AppUpdateInfo::fromJson(answer);
    QCOMPARE(read.minSupportedVersion, QStringLiteral("0.3.0"));
    QCOMPARE(read.minSupportedBuildNumber, 6);
    QCOMPARE(read.sha1, std::optional<QString>(QStringLiteral("ab12")));
    QCOMPARE(read.packageName, std::optional<QString>(QStringLiteral("7")));
    const Json back = read.toJson();
    QCOMPARE(back["min_supported_build_number"].get<int>(), 6);
    QCOMPARE(QString::fromStdString(back["sha1"].get<std::string>()), QStringLiteral("ab12"));
    // What toJson writes here has no bundle, although the answer carried one.
    QVERIFY(!back.contains("qiro_windows_release"));
    // The same value as a string is refused, not converted, just as in the staged record.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             AppUpdateInfo::fromJson(Json::object({{"min_supported_build_number", "6"}})));
}

// The rows follow the order of the decision: the installer type if there is one, then the ending
// of the link's path, then the platform, and "apk" when nothing else fits.
void UpdateServiceTest::resolvesTheExtension_data() {
    QTest::addColumn<QString>("installerType");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("extension");
    // All three sources disagree with each other or repeat "exe", and the installer type wins
    // after trimming and lower-casing.
    QTest::newRow("installer type first, trimmed and lower") << " MSI "
                                                             << "https://d.example/a.exe"
                                                             << "windows"
                                                             << "msi";
    // There is no list of known types: any text that is not blank is used as it stands, in lower
    // case.
    QTest::newRow("installer type off the list") << "Setup"
                                                 << ""
                                                 << "windows"
                                                 << "setup";
    // The query ends in ".zip" and must not count; the path ends in ".EXE" and does.
    QTest::newRow("path, not the query") << ""
                                         << "https://d.example/Qiro-Setup.EXE?x=1.zip"
                                         << "android"
                                         << "exe";
    // The longer ending has to be tried first, or this would come out as "gz".
    QTest::newRow("tar.gz before gz") << ""
                                      << "https://d.example/pkg.tar.gz"
                                      << "linux"
                                      << "tar.gz";
    QTest::newRow("appimage") << ""
                              << "https://d.example/q.AppImage"
                              << "windows"
                              << "appimage";
    // The path has no ending, so the platform decides, whatever its capitals.
    QTest::newRow("windows by platform") << ""
                                         << "https://d.example/download"
                                         << "Windows"
                                         << "exe";
    QTest::newRow("linux by platform") << ""
                                       << ""
                                       << "linux"
                                       << "appimage";
    QTest::newRow("macos by platform") << ""
                                       << ""
                                       << "macos"
                                       << "dmg";
    QTest::newRow("anything else") << ""
                                   << ""
                                   << "ios"
                                   << "apk";
    // The text ends in ".exe", but the address is not a valid one. It must be passed over and not
    // searched as plain text.
    QTest::newRow("an address that does not parse") << ""
                                                    << "http://[bad/q.exe"
                                                    << "macos"
                                                    << "dmg";
}

// Checks the extension first and then the release key, because the key contains it.
void UpdateServiceTest::resolvesTheExtension() {
    QFETCH(QString, installerType);
    QFETCH(QString, url);
    QFETCH(QString, platform);
    QFETCH(QString, extension);
    AppUpdateInfo info;
    info.installerType = installerType;
    info.downloadUrl = url;
    info.platform = platform;
    QCOMPARE(info.resolvedExtension(), extension);
    // The release key ends with it; a Windows key goes on with the channel and the digest.
    info.latestVersion = QStringLiteral("0.4.0");
    info.latestBuildNumber = 8;
    info.abi = QStringLiteral("x64");
    // The platform goes in as it was given, capitals included. A Linux row gives
    // "linux:x64:0.4.0+8:tar.gz".
    const QString head = platform + QStringLiteral(":x64:0.4.0+8:") + extension;
    // The digest is not set here, so it appears as the word "null":
    // "Windows:x64:0.4.0+8:exe:stable:null". The channel is the default, and the platform is
    // compared without regard to case.
    QCOMPARE(info.releaseKey(),
             platform.toLower() == QLatin1String("windows") ? head + QStringLiteral(":stable:null") : head);
}

// Starts a QCoreApplication: the coroutines and the network need an event loop, but nothing here
// needs a display.
QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "test_update_service.moc"

#include "common/update/key_list_floor.h"
#include "common/update/qiro_release.h"
#include "testkit/update_signer/update_signer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace qiro::common::update;
using qiro::common::json::Json;
using qiro::testkit::canonicalBytes;
using qiro::testkit::ReleaseFacts;
using qiro::testkit::signEnvelope;
using qiro::testkit::UpdateSigner;

namespace {

const QString kSha = QString(64, QLatin1Char('a'));

ReleaseFacts releaseFacts() {
    ReleaseFacts facts;
    facts.version = QStringLiteral("1.3.0");
    facts.build = 40;
    facts.fileSize = 1000;
    facts.sha256 = kSha;
    return facts;
}

// Signs an edited payload text as it stands (canonical or not).
Json signedText(const QByteArray &text, const qiro::testkit::SigningKey &key) { return signEnvelope(text, key); }

QByteArray payloadText(const Json &payload) { return canonicalBytes(payload); }

using Edit = std::function<void(UpdateSigner &, Json &bundle)>;

void resignManifest(UpdateSigner &signer, Json &bundle, const Json &payload) {
    bundle["manifest"] = signedText(payloadText(payload), signer.releaseKey());
}

void resignKeyList(UpdateSigner &signer, Json &bundle, const QByteArray &text) {
    bundle["key_list"] = signedText(text, signer.root());
}

} // namespace

class ReleaseMetadataTest : public QObject {
    Q_OBJECT
private slots:
    void acceptsSignedRelease_data();
    void acceptsSignedRelease();
    void refusesBundle_data();
    void refusesBundle();
    void canonicalPayload_data();
    void canonicalPayload();
    void comparesVersions_data();
    void comparesVersions();
    void currentAndBreaking();
    void floorOnlyMovesForward();
    void damagedFloorHoldsHighestGeneration();
};

void ReleaseMetadataTest::acceptsSignedRelease_data() {
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("runningVersion");
    QTest::addColumn<int>("runningBuild");
    QTest::addColumn<bool>("minimums");
    QTest::newRow("linux, older app") << false << "1.2.9" << 99 << false;
    QTest::newRow("linux, same version lower build") << false << "1.3.0" << 39 << false;
    QTest::newRow("linux, with minimums") << false << "1.2.0" << 1 << true;
    QTest::newRow("windows profile") << true << "1.2.0" << 1 << false;
}

void ReleaseMetadataTest::acceptsSignedRelease() {
    QFETCH(bool, windows);
    QFETCH(QString, runningVersion);
    QFETCH(int, runningBuild);
    QFETCH(bool, minimums);
    const ReleaseProfile profile = windows ? ReleaseProfile::forWindows() : ReleaseProfile::forLinux();
    UpdateSigner signer(profile, 5);
    ReleaseFacts facts = releaseFacts();
    if (minimums) {
        facts.minVersion = "1.1.0";
        facts.minBuild = 3;
    }
    // The manifest may run exactly as long as its key list.
    facts.expiresAt = signer.keyListExpiresAt();
    const QiroRelease release(profile, signer.root().publicKeyB64());
    const Json manifest = release.verify(signer.bundle(facts), QStringLiteral("stable"), runningBuild, runningVersion);
    QCOMPARE(manifest.at("version").get<std::string>(), "1.3.0");
    QCOMPARE(manifest.at("platform").get<std::string>(), profile.platform.toStdString());
    const KeyListCheck check = release.verifyKeyList(signer.keyList());
    QCOMPARE(check.generation, 5);
    QCOMPARE(QByteArray::fromStdString(check.digest),
             QByteArray::fromStdString(QiroRelease::sha256Hex(canonicalBytes(signer.keyListPayload()))));
}

void ReleaseMetadataTest::refusesBundle_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("channel");
    const auto manifestEdit = [](std::function<void(Json &)> change) -> Edit {
        return [change](UpdateSigner &signer, Json &bundle) {
            Json payload = signer.manifestPayload(releaseFacts());
            change(payload);
            resignManifest(signer, bundle, payload);
        };
    };
    const auto keyListEdit = [](std::function<void(Json &)> change) -> Edit {
        return [change](UpdateSigner &signer, Json &bundle) {
            Json payload = signer.keyListPayload();
            change(payload);
            resignKeyList(signer, bundle, payloadText(payload));
        };
    };
    const auto keyListText = [](std::function<QByteArray(QByteArray)> change) -> Edit {
        return [change](UpdateSigner &signer, Json &bundle) {
            resignKeyList(signer, bundle, change(payloadText(signer.keyListPayload())));
        };
    };
    const QString stable = QStringLiteral("stable");
    QTest::newRow("signature by another key") << Edit([](UpdateSigner &, Json &bundle) {
        bundle["manifest"] = signEnvelope(
            QByteArray::fromBase64(QByteArray::fromStdString(bundle["manifest"]["payload_b64"].get<std::string>())),
            qiro::testkit::SigningKey::mint(QStringLiteral("release-1")));
    }) << stable;
    QTest::newRow("key list not signed by root") << Edit([](UpdateSigner &signer, Json &bundle) {
        bundle["key_list"] = signEnvelope(payloadText(signer.keyListPayload()), signer.releaseKey());
    }) << stable;
    QTest::newRow("space after a colon") << keyListText([](QByteArray text) {
        return text.replace("\"schema\":1", "\"schema\": 1");
    }) << stable;
    QTest::newRow("member written twice")
        << keyListText([](QByteArray text) { return text.replace("\"schema\":1", "\"schema\":1,\"schema\":1"); })
        << stable;
    QTest::newRow("unicode escape for a letter")
        << keyListText([](QByteArray text) { return text.replace("\"schema\"", "\"sch\\u0065ma\""); }) << stable;
    QTest::newRow("base64 without padding") << Edit([](UpdateSigner &signer, Json &bundle) {
        Json payload = signer.keyListPayload();
        // Grow the payload until its Base64 needs padding.
        QByteArray text = payloadText(payload);
        while (text.size() % 3 == 0) {
            payload["keys"][0]["id"] = payload["keys"][0]["id"].get<std::string>() + "x";
            text = payloadText(payload);
        }
        Json envelope = signEnvelope(text, signer.root());
        std::string b64 = envelope["payload_b64"].get<std::string>();
        while (!b64.empty() && b64.back() == '=')
            b64.pop_back();
        envelope["payload_b64"] = b64;
        bundle["key_list"] = envelope;
    }) << stable;
    QTest::newRow("url-safe base64") << Edit([](UpdateSigner &signer, Json &bundle) {
        Json envelope = signer.keyList();
        std::string sig = envelope["signature_b64"].get<std::string>();
        for (char &c : sig)
            c = c == '+' ? '-' : c == '/' ? '_' : c;
        if (sig == envelope["signature_b64"].get<std::string>()) sig[0] = '-';
        envelope["signature_b64"] = sig;
        bundle["key_list"] = envelope;
    }) << stable;
    QTest::newRow("generation 1") << keyListEdit([](Json &p) { p["generation"] = 1; }) << stable;
    QTest::newRow("33 keys") << keyListEdit([](Json &p) {
        const Json first = p["keys"][0];
        for (int i = 0; i < 32; ++i) {
            Json extra = first;
            extra["id"] = "k" + std::to_string(i);
            p["keys"].push_back(extra);
        }
    }) << stable;
    QTest::newRow("same key id twice") << keyListEdit([](Json &p) { p["keys"].push_back(p["keys"][0]); }) << stable;
    QTest::newRow("key list of the other platform")
        << keyListEdit([](Json &p) { p["type"] = "qiro-windows-key-list"; }) << stable;
    QTest::newRow("key list expired") << keyListEdit([](Json &p) {
        p["expires_at"] = UpdateSigner::timeText(QDateTime::currentDateTimeUtc().addSecs(-60)).toStdString();
    }) << stable;
    QTest::newRow("manifest expired") << manifestEdit([](Json &p) {
        p["expires_at"] = UpdateSigner::timeText(QDateTime::currentDateTimeUtc().addSecs(-60)).toStdString();
    }) << stable;
    QTest::newRow("manifest outlives key list by a second") << Edit([](UpdateSigner &signer, Json &bundle) {
        Json payload = signer.manifestPayload(releaseFacts());
        payload["expires_at"] = UpdateSigner::timeText(signer.keyListExpiresAt().addSecs(1)).toStdString();
        resignManifest(signer, bundle, payload);
    }) << stable;
    QTest::newRow("30 February") << manifestEdit([](Json &p) { p["expires_at"] = "2099-02-30T10:00:00Z"; }) << stable;
    QTest::newRow("milliseconds") << manifestEdit([](Json &p) { p["expires_at"] = "2099-02-03T10:00:00.000Z"; })
                                  << stable;
    QTest::newRow("fifteenth member") << manifestEdit([](Json &p) { p["extra"] = 1; }) << stable;
    QTest::newRow("no minimum version") << manifestEdit([](Json &p) { p.erase("min_supported_version"); }) << stable;
    QTest::newRow("minimum version without build")
        << manifestEdit([](Json &p) { p["min_supported_version"] = "1.0.0"; }) << stable;
    QTest::newRow("windows manifest under linux") << manifestEdit([](Json &p) { p["platform"] = "windows"; }) << stable;
    QTest::newRow("same version and build") << manifestEdit([](Json &p) {
        p["version"] = "1.2.0";
        p["build_number"] = 10;
    }) << stable;
    QTest::newRow("older release") << manifestEdit([](Json &p) { p["version"] = "1.1.9"; }) << stable;
    QTest::newRow("version with leading zero") << manifestEdit([](Json &p) { p["version"] = "1.03.0"; }) << stable;
    QTest::newRow("upper-case digest") << manifestEdit([](Json &p) { p["sha256"] = std::string(64, 'A'); }) << stable;
    QTest::newRow("channel asked is no channel") << Edit([](UpdateSigner &signer, Json &bundle) {
        Json payload = signer.manifestPayload(releaseFacts());
        payload["channel"] = "nightly";
        resignManifest(signer, bundle, payload);
    }) << QStringLiteral("nightly");
    QTest::newRow("other channel") << Edit([](UpdateSigner &, Json &) {}) << QStringLiteral("beta");
    QTest::newRow("unknown key id") << manifestEdit([](Json &p) { p["key_id"] = "release-2"; }) << stable;
}

void ReleaseMetadataTest::refusesBundle() {
    QFETCH(Edit, edit);
    QFETCH(QString, channel);
    UpdateSigner signer(ReleaseProfile::forLinux(), 3);
    Json bundle = signer.bundle(releaseFacts());
    edit(signer, bundle);
    const QiroRelease release(ReleaseProfile::forLinux(), signer.root().publicKeyB64());
    try {
        release.verify(bundle, channel, 10, QStringLiteral("1.2.0"));
        QFAIL("accepted");
    } catch (const UpdateMetadataError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid Linux update metadata"));
    }
}

void ReleaseMetadataTest::canonicalPayload_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain slash") << QByteArray(R"({"a":"x/y","b":[1,true,null]})") << true;
    QTest::newRow("non-ascii as itself") << QByteArray("{\"a\":\"\xc3\xa9\"}") << true;
    QTest::newRow("control as lower-case escape") << QByteArray(R"({"a":"\u001f\n"})") << true;
    QTest::newRow("escaped slash") << QByteArray(R"({"a":"x\/y"})") << false;
    QTest::newRow("escaped letter") << QByteArray(R"({"a":"\u0041"})") << false;
    QTest::newRow("upper-case escape") << QByteArray(R"({"a":"\u001F"})") << false;
    QTest::newRow("space") << QByteArray(R"({"a": 1})") << false;
    QTest::newRow("malformed utf-8") << QByteArray("{\"a\":\"\xff\"}") << false;
    QTest::newRow("repeated member") << QByteArray(R"({"a":1,"a":1})") << false;
    QTest::newRow("not an object") << QByteArray("[1]") << false;
}

void ReleaseMetadataTest::canonicalPayload() {
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    const QiroRelease release(ReleaseProfile::forLinux(), QByteArray());
    bool ok = true;
    try {
        release.decodePayload(text);
    } catch (const UpdateMetadataError &) {
        ok = false;
    }
    QCOMPARE(ok, accepted);
}

void ReleaseMetadataTest::comparesVersions_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<int>("buildA");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("buildB");
    QTest::addColumn<int>("expected");
    QTest::newRow("build metadata ignored") << "1.2.3+9" << 5 << "1.2.3" << 5 << 0;
    QTest::newRow("minor decides") << "1.10.0" << 1 << "1.9.9" << 9 << 1;
    QTest::newRow("build decides") << "1.2.3" << 4 << "1.2.3" << 5 << -1;
    QTest::newRow("two parts refused") << "1.2" << 1 << "1.2.0" << 1 << 99;
}

void ReleaseMetadataTest::comparesVersions() {
    QFETCH(QString, a);
    QFETCH(int, buildA);
    QFETCH(QString, b);
    QFETCH(int, buildB);
    QFETCH(int, expected);
    const QiroRelease release(ReleaseProfile::forLinux(), QByteArray());
    int got = 99;
    try {
        got = release.compare(a, buildA, b, buildB);
    } catch (const UpdateMetadataError &) {
    }
    QCOMPARE(got, expected);
}

void ReleaseMetadataTest::currentAndBreaking() {
    UpdateSigner signer(ReleaseProfile::forLinux());
    ReleaseFacts facts = releaseFacts();
    facts.minVersion = "1.2.5";
    facts.minBuild = 1;
    const Json bundle = signer.bundle(facts);
    QDateTime clock = QDateTime::currentDateTimeUtc();
    const QiroRelease release(ReleaseProfile::forLinux(), signer.root().publicKeyB64(), [&clock] { return clock; });
    QVERIFY(release.isCurrent(bundle));
    QVERIFY(release.isBreaking(bundle, QStringLiteral("1.2.0"), 10));
    QVERIFY(!release.isBreaking(bundle, QStringLiteral("1.2.5"), 1));
    clock = facts.expiresAt.addSecs(60);
    QVERIFY(!release.isCurrent(bundle));
    QVERIFY(release.isBreaking(bundle, QStringLiteral("1.2.0"), 10)); // still read from the payload
    QCOMPARE(release.expiresAt(bundle), QDateTime::fromString(UpdateSigner::timeText(facts.expiresAt), Qt::ISODate));
}

void ReleaseMetadataTest::floorOnlyMovesForward() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("floor"));
    const ReleaseProfile profile = ReleaseProfile::forLinux();
    const std::string digestA(64, 'a');
    const std::string digestB(64, 'b');
    KeyListFloor floor(path, profile);
    floor.accept({digestA, 7});
    const auto refused = [&](const KeyListCheck &check) {
        KeyListFloor fresh(path, profile); // a second process reads the same file
        try {
            fresh.accept(check);
        } catch (const UpdateMetadataError &e) {
            return QString::fromUtf8(e.what()) == profile.invalidMessage;
        }
        return false;
    };
    QVERIFY(refused({digestA, 6}));
    QVERIFY(refused({digestB, 7}));
    QVERIFY(!refused({digestA, 7}));
    QVERIFY(!refused({digestB, 8}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("8:") + QByteArray::fromStdString(digestB) + '\n');
}

void ReleaseMetadataTest::damagedFloorHoldsHighestGeneration() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("floor"));
    const ReleaseProfile profile = ReleaseProfile::forLinux();
    const std::string digest(64, 'c');
    KeyListFloor floor(path, profile);
    floor.accept({digest, 9});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("garbage");
    file.close();
    // Not generation 2: what this installation saw before still holds.
    QVERIFY_THROWS_EXCEPTION(UpdateMetadataError, floor.accept({digest, 3}));
    floor.accept({digest, 9});
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("x");
    file.close();
    KeyListFloor stranger(path, profile);
    QVERIFY_THROWS_EXCEPTION(UpdateMetadataError, stranger.accept({digest, 50}));
}

QTEST_GUILESS_MAIN(ReleaseMetadataTest)
#include "release_metadata_test.moc"

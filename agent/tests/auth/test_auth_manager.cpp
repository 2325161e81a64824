// AuthManager: what load makes of the stored state and the environment, the
// LAN key check, the pairing commit, unpairing and the two refresh steps.

#include "auth_fixture.h"

#include "auth/settings_text.h"
#include "common/async/wait_for.h"
#include "common/json/json.h"
#include "db/agent_error.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::common::waitFor;

namespace {

const QString kMarkerJson =
    QStringLiteral(R"({"device_id":"dev-2","generation":9,"location_id":"loc","status":"staging"})");

QString text(const std::optional<QString> &stored) {
    return stored ? decodeTextSetting(*stored) : QStringLiteral("<absent>");
}

QString errorText(QCoro::Task<void> task) {
    try {
        waitFor(std::move(task));
    } catch (const AgentError &e) {
        return e.toString();
    }
    return {};
}

QList<AuthEvent> drain(AuthEventReceiver &receiver) {
    QList<AuthEvent> events;
    while (auto event = receiver.tryRecv())
        events << *event;
    return events;
}

// The token store, except that it refuses new refresh tokens when told.
class RefusingStore final : public CredentialStore {
public:
    explicit RefusingStore(std::shared_ptr<TokenStore> inner) : m_inner(std::move(inner)) {}
    bool refuseRefreshToken = false;

    int refreshStoresAllowed = -1; // then refuse; -1: no limit

    void storeRefreshToken(const QString &token) override {
        if (refreshStoresAllowed == 0)
            refuseRefreshToken = true;
        else if (refreshStoresAllowed > 0)
            --refreshStoresAllowed;
        if (refuseRefreshToken) throw AgentError::config(QStringLiteral("keyring and file refused"));
        m_inner->storeRefreshToken(token);
    }
    std::optional<QString> loadRefreshToken() override { return m_inner->loadRefreshToken(); }
    void storeDeviceSecret(const QString &secret) override { m_inner->storeDeviceSecret(secret); }
    std::optional<QString> loadDeviceSecret() override { return m_inner->loadDeviceSecret(); }
    void clear() override { m_inner->clear(); }
    void deleteRefreshToken() override { m_inner->deleteRefreshToken(); }
    void storePreviousRefreshToken(const QString &token) override { m_inner->storePreviousRefreshToken(token); }
    std::optional<QString> loadPreviousRefreshToken() override { return m_inner->loadPreviousRefreshToken(); }
    void deletePreviousRefreshToken() override { m_inner->deletePreviousRefreshToken(); }

private:
    std::shared_ptr<TokenStore> m_inner;
};

} // namespace

class AuthManagerTest : public QObject {
    Q_OBJECT

private slots:
    void emptyStart() {
        AuthFixture f;
        auto auth = f.load();
        QCOMPARE(auth->deviceName(), QStringLiteral("Local Print Agent"));
        QCOMPARE(auth->serverBaseUrl(), f.defaults.serverBaseUrl);
        QCOMPARE(auth->wsBaseUrl(), f.defaults.wsBaseUrl);
        QCOMPARE(auth->reverbAppKey(), std::optional<QString>(f.defaults.reverbAppKey));
        QCOMPARE(auth->authGeneration(), std::uint64_t(1));
        QCOMPARE(auth->pairingState(), PairingState::Unpaired);
        QCOMPARE(text(f.setting("server_base_url")), f.defaults.serverBaseUrl);
        QCOMPARE(text(f.setting("ws_base_url")), f.defaults.wsBaseUrl);
        QCOMPARE(text(f.setting("reverb_app_key")), f.defaults.reverbAppKey);
        QVERIFY(!f.setting("auth_generation"));

        const QString key = auth->localPairingKey();
        QCOMPARE(key.size(), 36);
        QVERIFY(!QUuid::fromString(key).isNull());
        // Stored protected, and the next start uses the same key.
        QVERIFY(!f.setting("local_pairing_key")->contains(key));
        QCOMPARE(f.load()->localPairingKey(), key);
    }

    void origin_data() {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("saved"); // empty: none saved
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("server");

        QTest::newRow("same origin but a trailing slash")
            << "https://a.example.test/"
            << "https://a.example.test" << false << "https://a.example.test/";
        QTest::newRow("another origin") << "https://b.example.test"
                                        << "https://a.example.test" << true << "https://b.example.test";
        QTest::newRow("nothing saved") << "https://b.example.test"
                                       << "" << false << "https://b.example.test";
        QTest::newRow("development runtime origin") << "http://localhost:8000"
                                                    << "https://a.example.test" << true << "https://cloud.example.test";
    }
    void origin() {
        QFETCH(QString, runtime);
        QFETCH(QString, saved);
        QFETCH(bool, reset);
        QFETCH(QString, server);

        AuthFixture f;
        f.loadPaired(QStringLiteral("dev-1"), saved.isEmpty() ? QStringLiteral("https://a.example.test") : saved);
        if (saved.isEmpty()) f.deleteSetting(QStringLiteral("server_base_url"));
        f.addOutboxRow(QStringLiteral("job-1"), QStringLiteral("dev-1"));
        f.env.serverBaseUrl = QStringLiteral("  ") + runtime + QStringLiteral("\n");

        LogCapture log;
        auto auth = f.load();
        QCOMPARE(auth->serverBaseUrl(), server);
        QCOMPARE(text(f.setting("server_base_url")), server);
        QCOMPARE(auth->pairingState(), reset ? PairingState::Unpaired : PairingState::Paired);
        QCOMPARE(auth->deviceId().has_value(), !reset);
        QCOMPARE(f.setting("device_id").has_value(), !reset);
        QCOMPARE(f.setting("access_token").has_value(), !reset);
        QCOMPARE(f.tokens->loadRefreshToken().has_value(), !reset);
        QCOMPARE(f.outboxRows(), 1); // unsent events are never dropped by the reset
        QCOMPARE(log.contains(QStringLiteral("Server origin changed from saved")), reset);
    }

    void developmentDatabaseStartsClean() {
        AuthFixture f;
        f.loadPaired(QStringLiteral("dev-1"), QStringLiteral("http://127.0.0.1:9999"));
        f.addOutboxRow(QStringLiteral("job-1"), QStringLiteral("dev-1"));
        f.setSetting(QStringLiteral("ws_base_url"), encodeTextSetting(QStringLiteral("ws://localhost:8080")));

        LogCapture log;
        auto auth = f.load();
        QCOMPARE(auth->pairingState(), PairingState::Unpaired);
        QVERIFY(!f.tokens->loadRefreshToken());
        QCOMPARE(f.outboxRows(), 0);
        QCOMPARE(text(f.setting("server_base_url")), f.defaults.serverBaseUrl);
        QCOMPARE(text(f.setting("ws_base_url")), f.defaults.wsBaseUrl);
        QVERIFY(log.contains(QStringLiteral("Detected database previously paired against local development")));
        QVERIFY(log.contains(QStringLiteral("to standard Reverb port 8081")));
        QVERIFY(log.contains(
            QStringLiteral("Sanitizing obsolete development localhost ws_base_url 'ws://localhost:8081'")));
        QVERIFY(!log.lines().join(u'\n').contains(QStringLiteral("at-dev-1"))); // no token in the log
    }

    // A marker means the settings transaction never committed: the settings
    // name the previous pairing (or none), and so must the credential store.
    void interruptedCommitRecovery_data() {
        QTest::addColumn<bool>("paired");      // an earlier pairing dev-1 is in place
        QTest::addColumn<QString>("previous"); // copy of the replaced token; "-" none
        QTest::addColumn<QString>("current");  // refresh token in the store; "-" none
        QTest::addColumn<bool>("expectPaired");
        QTest::addColumn<QString>("expectToken");

        QTest::newRow("before the token moved") << true << "-"
                                                << "rt-dev-1" << true << "rt-dev-1";
        QTest::newRow("new token stored, old one saved") << true << "rt-dev-1"
                                                         << "rt-new" << true << "rt-dev-1";
        QTest::newRow("first pairing, new token stored") << false << ""
                                                         << "rt-new" << false << "-";
        QTest::newRow("no refresh token") << true << "-"
                                          << "-" << false << "-";
    }
    void interruptedCommitRecovery() {
        QFETCH(bool, paired);
        QFETCH(QString, previous);
        QFETCH(QString, current);
        QFETCH(bool, expectPaired);
        QFETCH(QString, expectToken);

        AuthFixture f;
        if (paired) f.loadPaired(QStringLiteral("dev-1"));
        f.addOutboxRow(QStringLiteral("job-1"), QStringLiteral("dev-1"));
        f.setSetting(QString::fromLatin1(AuthManager::kCommitMarkerKey), kMarkerJson);
        if (previous != QLatin1String("-")) f.tokens->storePreviousRefreshToken(previous);
        if (current == QLatin1String("-"))
            f.tokens->deleteRefreshToken();
        else
            f.tokens->storeRefreshToken(current);

        LogCapture log;
        auto auth = f.load();
        QVERIFY(log.contains(QStringLiteral("Found pending uncommitted credential commit marker on startup: ") +
                             kMarkerJson));
        QCOMPARE(auth->pairingState(), expectPaired ? PairingState::Paired : PairingState::Unpaired);
        QCOMPARE(f.tokens->loadRefreshToken().value_or(QStringLiteral("-")), expectToken);
        QVERIFY(!f.setting(QString::fromLatin1(AuthManager::kCommitMarkerKey)));
        QVERIFY(!f.tokens->loadPreviousRefreshToken());
        if (expectPaired) {
            QCOMPARE(auth->deviceId(), std::optional<QString>(QStringLiteral("dev-1")));
            QCOMPARE(auth->accessToken(), std::optional<QString>(QStringLiteral("at-dev-1")));
        } else {
            QVERIFY(!f.setting("device_id"));
        }
        QCOMPARE(log.contains(QStringLiteral("Incomplete credential commit detected on restart")), !expectPaired);
        QCOMPARE(f.outboxRows(), 1); // the purge keeps what is not yet sent
    }

    // No realtime key is built in: it comes from REVERB_APP_KEY or the stored
    // setting, and without either the realtime link has none to connect with.
    void realtimeKeyIsADeploymentSetting_data() {
        QTest::addColumn<QString>("environment"); // "-": not set
        QTest::addColumn<QString>("stored");      // "-": no setting
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing given") << "-"
                                       << "-"
                                       << "";
        QTest::newRow("from the environment") << " envkey "
                                              << "-"
                                              << "envkey";
        QTest::newRow("from the setting") << "-"
                                          << "storedkey"
                                          << "storedkey";
        QTest::newRow("environment wins") << "envkey"
                                          << "storedkey"
                                          << "envkey";
    }
    void realtimeKeyIsADeploymentSetting() {
        QFETCH(QString, environment);
        QFETCH(QString, stored);
        QFETCH(QString, expected);

        AuthFixture f;
        f.defaults = AuthManager::Endpoints::compiledIn();
        QVERIFY(f.defaults.reverbAppKey.isEmpty());
        if (environment != QLatin1String("-")) f.env.reverbAppKey = environment;
        if (stored != QLatin1String("-")) f.setSetting(QStringLiteral("reverb_app_key"), encodeTextSetting(stored));
        auto auth = f.load();
        QCOMPARE(auth->reverbAppKey().value_or(QString()), expected);
        QCOMPARE(text(f.setting("reverb_app_key")), expected);
        // A later start without the environment keeps what was given.
        f.env.reverbAppKey.reset();
        QCOMPARE(f.load()->reverbAppKey().value_or(QString()), expected);
    }

    void leftoverCopyAfterFinishedCommitIsDropped() {
        AuthFixture f;
        f.loadPaired(QStringLiteral("dev-1"));
        f.tokens->storePreviousRefreshToken(QStringLiteral("rt-old"));
        auto auth = f.load();
        QCOMPARE(auth->pairingState(), PairingState::Paired);
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-1")));
        QVERIFY(!f.tokens->loadPreviousRefreshToken());
    }

    void pairedNeedsDeviceAndRefreshToken() {
        AuthFixture f;
        f.tokens->storeRefreshToken(QStringLiteral("rt"));
        QCOMPARE(f.load()->pairingState(), PairingState::Unpaired);
        f.setSetting(QStringLiteral("device_id"), QStringLiteral("\"\""));
        QCOMPARE(f.load()->pairingState(), PairingState::Paired); // an empty id is an id
    }

    void generationSetting_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<quint64>("generation");
        QTest::newRow("digits") << "7" << quint64(7);
        QTest::newRow("plus sign") << "+7" << quint64(7);
        QTest::newRow("quoted") << "\"12\"" << quint64(12);
        QTest::newRow("negative") << "-3" << quint64(1);
        QTest::newRow("spaces") << " 7" << quint64(1);
        QTest::newRow("max") << "18446744073709551615" << quint64(18446744073709551615ull);
        QTest::newRow("overflow") << "18446744073709551616" << quint64(1);
    }
    void generationSetting() {
        QFETCH(QString, stored);
        QFETCH(quint64, generation);
        AuthFixture f;
        f.setSetting(QStringLiteral("auth_generation"), stored);
        QCOMPARE(quint64(f.load()->authGeneration()), generation);
    }

    void accessTokenExpiry_data() {
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<bool>("usable");
        QTest::newRow("in exactly 30 s") << "2024-01-01T00:00:30Z" << false;
        QTest::newRow("in 31 s") << "2024-01-01T00:00:31Z" << true;
        QTest::newRow("other offset, in 31 s") << "2024-01-01 03:30:31+03:30" << true;
        QTest::newRow("unparseable: no expiry test") << "soon" << true;
        QTest::newRow("past") << "2023-12-31T23:00:00Z" << false;
    }
    void accessTokenExpiry() {
        QFETCH(QString, expiry);
        QFETCH(bool, usable);
        AuthFixture f;
        f.setSetting(QStringLiteral("access_token"), encodeProtectedSetting(*f.protection, QStringLiteral("tok")));
        f.setSetting(QStringLiteral("access_token_expires_at"), encodeTextSetting(expiry));
        auto auth = f.load();
        QCOMPARE(auth->accessToken(), std::optional<QString>(QStringLiteral("tok")));
        QCOMPARE(auth->usableAccessToken().has_value(), usable);
    }

    void plainAccessTokenFromBeforeProtection() {
        AuthFixture f;
        f.setSetting(QStringLiteral("access_token"), QStringLiteral("\"plain-token\""));
        QCOMPARE(f.load()->usableAccessToken(), std::optional<QString>(QStringLiteral("plain-token")));
    }

    void localKeySources_data() {
        QTest::addColumn<QString>("local");    // "<unset>" or value
        QTest::addColumn<QString>("printer");  // "<unset>" or value
        QTest::addColumn<QString>("rotated");  // raw setting or empty
        QTest::addColumn<QString>("expected"); // "<stored>" for the stored key
        QTest::newRow("LOCAL_AGENT_KEY trimmed") << " env-key "
                                                 << "<unset>"
                                                 << ""
                                                 << "env-key";
        QTest::newRow("PRINTER_AGENT_KEY when LOCAL unset") << "<unset>"
                                                            << "printer-key"
                                                            << ""
                                                            << "printer-key";
        QTest::newRow("blank LOCAL does not fall back") << "  "
                                                        << "printer-key"
                                                        << ""
                                                        << "<stored>";
        QTest::newRow("rotated quoted") << "env-key"
                                        << "<unset>"
                                        << "\"true\""
                                        << "<stored>";
        QTest::newRow("rotated bare") << "env-key"
                                      << "<unset>"
                                      << "true"
                                      << "<stored>";
        QTest::newRow("TRUE is not rotated") << "env-key"
                                             << "<unset>"
                                             << "\"TRUE\""
                                             << "env-key";
    }
    void localKeySources() {
        QFETCH(QString, local);
        QFETCH(QString, printer);
        QFETCH(QString, rotated);
        QFETCH(QString, expected);
        AuthFixture f;
        f.setSetting(QStringLiteral("local_pairing_key"),
                     encodeProtectedSetting(*f.protection, QStringLiteral("stored-key")));
        if (!rotated.isEmpty()) f.setSetting(QStringLiteral("local_pairing_key_rotated"), rotated);
        if (local != QLatin1String("<unset>")) f.env.localAgentKey = local;
        if (printer != QLatin1String("<unset>")) f.env.printerAgentKey = printer;
        auto auth = f.load();
        QCOMPARE(auth->localPairingKey(),
                 expected == QLatin1String("<stored>") ? QStringLiteral("stored-key") : expected);
        // An environment key becomes the stored one.
        const auto stored = unprotectSetting(*f.protection, text(f.setting("local_pairing_key")));
        QCOMPARE(*stored.value, auth->localPairingKey());
    }

    void verifyLocalKey_data() {
        QTest::addColumn<QString>("presented");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("key") << "lan-key" << true;
        QTest::newRow("key with spaces") << "  lan-key\t" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces only") << "   " << false;
        QTest::newRow("prefix of the key") << "lan-ke" << false;
        QTest::newRow("usable access token while unpaired") << "at-valid" << true;
        QTest::newRow("other") << "nope" << false;
    }
    void verifyLocalKey() {
        QFETCH(QString, presented);
        QFETCH(bool, accepted);
        AuthFixture f;
        f.env.localAgentKey = QStringLiteral("lan-key");
        f.setSetting(QStringLiteral("access_token"), encodeProtectedSetting(*f.protection, QStringLiteral("at-valid")));
        f.setSetting(QStringLiteral("access_token_expires_at"),
                     encodeTextSetting(QStringLiteral("2024-01-01T01:00:00Z")));
        auto auth = f.load();
        QCOMPARE(auth->pairingState(), PairingState::Unpaired);
        QCOMPARE(auth->verifyLocalKey(presented), accepted);
    }

    void rotateLocalPairingKey() {
        AuthFixture f;
        f.env.localAgentKey = QStringLiteral("env-key");
        auto auth = f.load();
        const QString key = auth->rotateLocalPairingKey();
        QVERIFY(key != QLatin1String("env-key"));
        QVERIFY(!auth->verifyLocalKey(u"env-key"));
        QVERIFY(auth->verifyLocalKey(key));
        QCOMPARE(f.load()->localPairingKey(), key); // the environment no longer wins
    }

    void textSettingsAreEscaped() {
        AuthFixture f;
        auto auth = f.load();
        auto credentials = pairingCredentials(QStringLiteral("dev\"1\\x"));
        credentials.location_id = QStringLiteral("loc \"main\"");
        waitFor(auth->commitPairing(credentials, QStringLiteral("https://a.example.test/p\"q")));
        for (const char *key : {"device_id", "location_id", "server_base_url"})
            QVERIFY(qiro::common::json::parseStrict(f.setting(key)->toUtf8()).is_string());
        auto reloaded = f.load();
        QCOMPARE(reloaded->deviceId(), std::optional<QString>(credentials.device_id));
        QCOMPARE(reloaded->locationId(), std::optional<QString>(credentials.location_id));
        QCOMPARE(reloaded->serverBaseUrl(), QStringLiteral("https://a.example.test/p\"q"));
    }

    // ---- pairing commit ----

    void commitRefusesRecords_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString prefix = QStringLiteral("Configuration error: Invalid pairing response: ");
        QTest::newRow("all blank") << "all"
                                   << "" << prefix + "missing or empty device_id";
        QTest::newRow("refresh token of blanks") << "refresh_token"
                                                 << "   " << prefix + "missing or empty refresh_token";
        QTest::newRow("location blank") << "location_id"
                                        << "\t" << prefix + "missing or empty location_id";
        QTest::newRow("date only") << "expiry"
                                   << "2024-01-01"
                                   << prefix + "unparseable access_token_expires_at: premature end of input";
        QTest::newRow("trailing") << "expiry"
                                  << "2024-01-01T01:00:00Zx"
                                  << prefix + "unparseable access_token_expires_at: trailing input";
    }
    void commitRefusesRecords() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        AuthFixture f;
        auto auth = f.loadPaired(QStringLiteral("dev-1"));
        const auto generation = auth->authGeneration();
        auto c = pairingCredentials(QStringLiteral("dev-2"));
        if (field == QLatin1String("all"))
            c.device_id = c.location_id = c.access_token = c.refresh_token = value;
        else if (field == QLatin1String("refresh_token"))
            c.refresh_token = value;
        else if (field == QLatin1String("location_id"))
            c.location_id = value;
        else
            c.access_token_expires_at = value;
        QCOMPARE(errorText(auth->commitPairing(c, std::nullopt)), message);
        QCOMPARE(auth->authGeneration(), generation);
        QCOMPARE(text(f.setting("device_id")), QStringLiteral("dev-1"));
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-1")));
    }

    void commitSwitchesPairing() {
        AuthFixture f;
        auto auth = f.load();
        auto receiver = auth->subscribeEvents();
        QSignalSpy spy(auth.get(), &AuthManager::authEventSent);
        auto c = pairingCredentials(QStringLiteral("dev-1"), {}, QStringLiteral("2024-01-01 03:00:00+02:00"));
        c.reverb_app_key = QStringLiteral("cloudkey");
        waitFor(auth->commitPairing(c, QStringLiteral("https://a.example.test")));

        QCOMPARE(auth->pairingState(), PairingState::Paired);
        QCOMPARE(auth->deviceId(), std::optional<QString>(QStringLiteral("dev-1")));
        QCOMPARE(auth->vendorId(), std::optional<QString>(QStringLiteral("vendor-dev-1")));
        QCOMPARE(auth->accessTokenExpiresAt(),
                 std::optional<QDateTime>(QDateTime(QDate(2024, 1, 1), QTime(1, 0), Qt::UTC)));
        QCOMPARE(auth->authGeneration(), std::uint64_t(2));
        QCOMPARE(auth->reverbAppKey(), std::optional<QString>(QStringLiteral("cloudkey")));
        QCOMPARE(drain(*receiver), QList<AuthEvent>{AuthEvent::Paired});
        QCOMPARE(spy.count(), 1);

        QCOMPARE(*f.setting("auth_generation"), QStringLiteral("2"));
        QCOMPARE(text(f.setting("access_token_expires_at")), c.access_token_expires_at); // as received
        QVERIFY(!f.setting("access_token")->contains(c.access_token));                   // protected
        QVERIFY(!f.setting(QString::fromLatin1(AuthManager::kCommitMarkerKey)));
        QVERIFY(!f.tokens->loadPreviousRefreshToken());
        QCOMPARE(f.keyring->secret(QStringLiteral("refresh_token")), std::optional<QString>(c.refresh_token));

        // A re-pair without vendor or realtime key keeps the earlier ones.
        auto again = pairingCredentials(QStringLiteral("dev-1"), QStringLiteral("-b"));
        again.vendor_id.reset();
        waitFor(auth->commitPairing(again, std::nullopt));
        QCOMPARE(auth->vendorId(), std::optional<QString>(QStringLiteral("vendor-dev-1")));
        QCOMPARE(text(f.setting("vendor_id")), QStringLiteral("vendor-dev-1"));
        QCOMPARE(text(f.setting("reverb_app_key")), QStringLiteral("cloudkey"));
        QCOMPARE(auth->accessToken(), std::optional<QString>(QStringLiteral("at-dev-1-b")));

        auto reloaded = f.load();
        QCOMPARE(reloaded->pairingState(), PairingState::Paired);
        QCOMPARE(reloaded->accessToken(), std::optional<QString>(QStringLiteral("at-dev-1-b")));
        QCOMPARE(reloaded->authGeneration(), std::uint64_t(3));
    }

    void commitEndpoints_data() {
        QTest::addColumn<QString>("serverUrl"); // "-" none
        QTest::addColumn<QString>("wsUrl");     // "-" none
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("ws");
        QTest::newRow("neither: current values rewritten") << "-"
                                                           << "-"
                                                           << "https://cloud.example.test"
                                                           << "wss://cloud.example.test";
        QTest::newRow("https server") << "https://a.example.test"
                                      << "-"
                                      << "https://a.example.test"
                                      << "wss://a.example.test";
        QTest::newRow("loopback development server") << "http://localhost:8000"
                                                     << "-"
                                                     << "http://localhost:8000"
                                                     << "ws://localhost:8081";
        QTest::newRow("upper-case scheme kept") << "HTTPS://A.EXAMPLE.TEST"
                                                << "-"
                                                << "HTTPS://A.EXAMPLE.TEST"
                                                << "HTTPS://A.EXAMPLE.TEST";
        QTest::newRow("ws_url wins") << "https://a.example.test"
                                     << "ws://127.0.0.1:8080"
                                     << "https://a.example.test"
                                     << "ws://localhost:8081";
        QTest::newRow("ws_url 8081 kept") << "-"
                                          << "ws://localhost:8081"
                                          << "https://cloud.example.test"
                                          << "ws://localhost:8081";
        QTest::newRow("secure ws_url kept") << "-"
                                            << "wss://localhost:8000"
                                            << "https://cloud.example.test"
                                            << "wss://localhost:8000";
    }
    void commitEndpoints() {
        QFETCH(QString, serverUrl);
        QFETCH(QString, wsUrl);
        QFETCH(QString, server);
        QFETCH(QString, ws);
        AuthFixture f;
        auto auth = f.load();
        f.deleteSetting(QStringLiteral("server_base_url"));
        auto c = pairingCredentials(QStringLiteral("dev-1"));
        if (wsUrl != QLatin1String("-")) c.ws_url = wsUrl;
        waitFor(
            auth->commitPairing(c, serverUrl == QLatin1String("-") ? std::nullopt : std::optional<QString>(serverUrl)));
        QCOMPARE(auth->serverBaseUrl(), server);
        QCOMPARE(auth->wsBaseUrl(), ws);
        QCOMPARE(text(f.setting("server_base_url")), server);
        QCOMPARE(text(f.setting("ws_base_url")), ws);
    }

    void commitScopesOutbox_data() {
        QTest::addColumn<QString>("before"); // "-": unpaired (never paired)
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("warned");
        QTest::newRow("same device keeps its events") << "dev-1"
                                                      << "dev-1" << 2 << false;
        QTest::newRow("another device drops them") << "dev-1"
                                                   << "dev-2" << 0 << true;
        QTest::newRow("no current pairing drops them") << "-"
                                                       << "dev-2" << 0 << false;
    }
    void commitScopesOutbox() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, rows);
        QFETCH(bool, warned);
        AuthFixture f;
        auto auth = before == QLatin1String("-") ? f.load() : f.loadPaired(before);
        f.addOutboxRow(QStringLiteral("job-1"), before);
        f.addOutboxRow(QStringLiteral("job-2"), before);
        LogCapture log;
        waitFor(auth->commitPairing(pairingCredentials(after, QStringLiteral("-new")), std::nullopt));
        QCOMPARE(f.outboxRows(), rows);
        QCOMPARE(log.count(QStringLiteral("Re-pairing to a different device (old: dev-1, new: dev-2). Scoping outbox: "
                                          "clearing prior device events.")),
                 warned ? 1 : 0);
    }

    void commitStoreRefusalKeepsPreviousPairing() {
        AuthFixture f;
        f.loadPaired(QStringLiteral("dev-1"));
        auto store = std::make_shared<RefusingStore>(f.tokens);
        AuthManager::Options options{f.pool, store, f.protection, &f.clock, f.env, f.defaults};
        auto auth = AuthManager::load(options);
        store->refuseRefreshToken = true;
        const QString error = errorText(auth->commitPairing(pairingCredentials(QStringLiteral("dev-2")), std::nullopt));
        QCOMPARE(error, QStringLiteral("Configuration error: Failed to persist refresh token to credential store: "
                                       "keyring and file refused"));
        QVERIFY(!f.setting(QString::fromLatin1(AuthManager::kCommitMarkerKey)));
        QCOMPARE(auth->deviceId(), std::optional<QString>(QStringLiteral("dev-1")));
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-1")));
        QVERIFY(!f.tokens->loadPreviousRefreshToken());
        QCOMPARE(f.load()->pairingState(), PairingState::Paired);
    }

    // A re-pair whose settings transaction fails leaves the previous pairing
    // whole: never the new refresh token beside the old device id.
    void commitTransactionFailureKeepsPreviousPairing() {
        AuthFixture f;
        auto auth = f.loadPaired(QStringLiteral("dev-1"));
        f.addOutboxRow(QStringLiteral("job-1"), QStringLiteral("dev-1"));
        f.exec("CREATE TRIGGER refuse_location BEFORE INSERT ON app_settings WHEN NEW.key = 'location_id' "
               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
        QSignalSpy spy(auth.get(), &AuthManager::authEventSent);
        const QString error = errorText(auth->commitPairing(pairingCredentials(QStringLiteral("dev-2")), std::nullopt));
        QVERIFY2(error.startsWith(QStringLiteral("Database error:")), qPrintable(error));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(auth->authGeneration(), std::uint64_t(3)); // raised in memory all the same
        QCOMPARE(*f.setting("auth_generation"), QStringLiteral("2"));
        QCOMPARE(auth->deviceId(), std::optional<QString>(QStringLiteral("dev-1")));
        QCOMPARE(auth->accessToken(), std::optional<QString>(QStringLiteral("at-dev-1")));
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-1")));
        QCOMPARE(auth->refreshCredentials().refreshToken, QStringLiteral("rt-dev-1"));
        QCOMPARE(f.outboxRows(), 1);

        f.exec("DROP TRIGGER refuse_location");
        auto reloaded = f.load();
        QCOMPARE(reloaded->pairingState(), PairingState::Paired);
        QCOMPARE(reloaded->deviceId(), std::optional<QString>(QStringLiteral("dev-1")));
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-1")));
    }

    // The old token could not be put back at once: no refresh sends the
    // unfinished pairing's token until it is.
    void unrestoredTokenBlocksRefresh() {
        AuthFixture f;
        f.loadPaired(QStringLiteral("dev-1"));
        auto store = std::make_shared<RefusingStore>(f.tokens);
        AuthManager::Options options{f.pool, store, f.protection, &f.clock, f.env, f.defaults};
        auto auth = AuthManager::load(options);
        f.exec("CREATE TRIGGER refuse_location BEFORE INSERT ON app_settings WHEN NEW.key = 'location_id' "
               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
        store->refreshStoresAllowed = 1; // the new token goes in, the old one cannot come back
        QVERIFY(errorText(auth->commitPairing(pairingCredentials(QStringLiteral("dev-2")), std::nullopt))
                    .startsWith(QStringLiteral("Database error:")));
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-2")));
        try {
            auth->refreshCredentials();
            QFAIL("expected an error");
        } catch (const AgentError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Credential store still holds the refresh token of an unfinished pairing"));
        }
        store->refuseRefreshToken = false;
        store->refreshStoresAllowed = -1;
        const auto credentials = auth->refreshCredentials();
        QCOMPARE(credentials.refreshToken, QStringLiteral("rt-dev-1"));
        QCOMPARE(credentials.deviceId, QStringLiteral("dev-1"));
        QVERIFY(!f.setting(QString::fromLatin1(AuthManager::kCommitMarkerKey)));
        f.exec("DROP TRIGGER refuse_location");
        QCOMPARE(f.load()->deviceId(), std::optional<QString>(QStringLiteral("dev-1")));
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-1")));
    }

    // ---- unpairing ----

    void unpairClearsThePairing() {
        AuthFixture f;
        auto auth = f.loadPaired(QStringLiteral("dev-1"));
        f.setSetting(QString::fromLatin1(AuthManager::kCommitMarkerKey), kMarkerJson);
        f.addOutboxRow(QStringLiteral("job-1"), QStringLiteral("dev-1"));
        f.tokens->storeDeviceSecret(QStringLiteral("ds"));
        const QString key = auth->localPairingKey();
        auto receiver = auth->subscribeEvents();

        waitFor(auth->unpair());
        QCOMPARE(auth->pairingState(), PairingState::Unpaired);
        QVERIFY(!auth->deviceId() && !auth->vendorId() && !auth->locationId() && !auth->accessToken());
        QCOMPARE(drain(*receiver), QList<AuthEvent>{AuthEvent::Unpaired});
        for (const char *gone : {"device_id", "vendor_id", "location_id", "access_token", "access_token_expires_at"})
            QVERIFY2(!f.setting(gone), gone);
        QCOMPARE(*f.setting("auth_generation"), QStringLiteral("3"));
        QVERIFY(!f.tokens->loadRefreshToken() && !f.tokens->loadDeviceSecret());
        QCOMPARE(f.keyring->size(), 0);
        QCOMPARE(f.outboxRows(), 0); // never sent under another pairing
        for (const char *kept :
             {"server_base_url", "ws_base_url", "reverb_app_key", "local_pairing_key", "pending_credential_commit"})
            QVERIFY2(f.setting(kept), kept);
        QCOMPARE(auth->localPairingKey(), key);

        // Unpairing an unpaired agent still raises the generation.
        waitFor(auth->unpair());
        QCOMPARE(*f.setting("auth_generation"), QStringLiteral("4"));
    }

    void unpairDatabaseFailure() {
        AuthFixture f;
        auto auth = f.loadPaired(QStringLiteral("dev-1"));
        f.exec("CREATE TRIGGER keep_device BEFORE DELETE ON app_settings WHEN OLD.key = 'device_id' "
               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
        QSignalSpy spy(auth.get(), &AuthManager::authEventSent);
        QVERIFY(errorText(auth->unpair()).startsWith(QStringLiteral("Database error: ")));
        QCOMPARE(auth->pairingState(), PairingState::Unpaired);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(text(f.setting("device_id")), QStringLiteral("dev-1"));
        f.exec("DROP TRIGGER keep_device");
        QCOMPARE(f.load()->pairingState(), PairingState::Unpaired); // no refresh token any more
    }

    // ---- refresh state steps ----

    void applyTokenRefresh() {
        AuthFixture f;
        auto auth = f.loadPaired(QStringLiteral("dev-1"));
        auto receiver = auth->subscribeEvents();
        RefreshTokenResponse r;
        r.access_token = QStringLiteral(" at-2 ");
        r.access_token_expires_at = QStringLiteral("2024-01-01T05:00:00+01:00");
        r.ws_url = QStringLiteral("ws://localhost:8080");
        waitFor(auth->applyTokenRefresh(r, auth->authGeneration()));
        QCOMPARE(auth->accessToken(), std::optional<QString>(QStringLiteral(" at-2 ")));
        QCOMPARE(auth->wsBaseUrl(), QStringLiteral("ws://localhost:8081"));
        QCOMPARE(text(f.setting("access_token_expires_at")), r.access_token_expires_at);
        QCOMPARE(text(f.setting("reverb_app_key")), f.defaults.reverbAppKey); // not given: untouched
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-1")));
        QCOMPARE(drain(*receiver), QList<AuthEvent>{AuthEvent::TokenRefreshed});

        r.refresh_token = QStringLiteral("rt-2");
        r.access_token = QStringLiteral("   ");
        QCOMPARE(errorText(auth->applyTokenRefresh(r, auth->authGeneration())),
                 QStringLiteral("Configuration error: Invalid refresh response: empty access token"));
        r.access_token = QStringLiteral("at-3");
        r.access_token_expires_at = QStringLiteral("tomorrow");
        QCOMPARE(errorText(auth->applyTokenRefresh(r, auth->authGeneration())),
                 QStringLiteral("Configuration error: Invalid refresh response: unparseable expiry: input contains "
                                "invalid characters"));
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-1")));

        // An answer of an earlier generation changes nothing.
        LogCapture log;
        r.access_token_expires_at = QStringLiteral("2024-01-01T05:00:00Z");
        waitFor(auth->applyTokenRefresh(r, auth->authGeneration() - 1));
        QCOMPARE(auth->accessToken(), std::optional<QString>(QStringLiteral(" at-2 ")));
        QVERIFY(log.contains(QStringLiteral("Dropping refresh response from stale auth generation 1 (current: 2)")));
        QVERIFY(drain(*receiver).isEmpty());
    }

    void revokePairing() {
        AuthFixture f;
        auto auth = f.loadPaired(QStringLiteral("dev-1"));
        f.addOutboxRow(QStringLiteral("job-1"), QStringLiteral("dev-1"));
        auto receiver = auth->subscribeEvents();
        LogCapture log;
        waitFor(auth->revokePairing(auth->authGeneration(), QStringLiteral("dev-other")));
        QVERIFY(
            log.contains(QStringLiteral("Ignoring revocation for mismatched device ID dev-other (current: dev-1)")));
        waitFor(auth->revokePairing(1, QStringLiteral("dev-1")));
        QVERIFY(log.contains(QStringLiteral("Ignoring revocation from stale auth generation 1 (current: 2)")));
        QCOMPARE(auth->pairingState(), PairingState::Paired);

        waitFor(auth->revokePairing(2, QStringLiteral("dev-1")));
        QCOMPARE(auth->pairingState(), PairingState::Revoked);
        QCOMPARE(auth->authGeneration(), std::uint64_t(3));
        QCOMPARE(*f.setting("auth_generation"), QStringLiteral("3"));
        QVERIFY(!f.setting("device_id") && !f.setting("access_token"));
        QVERIFY(!f.tokens->loadRefreshToken());
        QCOMPARE(f.outboxRows(), 0);
        QCOMPARE(drain(*receiver), (QList<AuthEvent>{AuthEvent::Revoked, AuthEvent::CredentialsCleared}));
        QCOMPARE(f.load()->pairingState(), PairingState::Unpaired);
    }

    void receiverKeepsTheLast32() {
        AuthFixture f;
        auto auth = f.load();
        auto receiver = auth->subscribeEvents();
        for (int i = 0; i < 40; ++i)
            waitFor(auth->unpair());
        QCOMPARE(receiver->pending(), std::size_t(32));
        QCOMPARE(receiver->lost(), quint64(8));
        auto late = auth->subscribeEvents();
        QVERIFY(!late->tryRecv()); // only what comes after subscribing
    }
};

QTEST_GUILESS_MAIN(AuthManagerTest)
#include "test_auth_manager.moc"

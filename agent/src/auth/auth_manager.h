#pragma once

// The agent's one record of who it is and where it talks to: the ids the
// cloud assigned at pairing, the endpoints, the access token, the credential
// generation, the local pairing key and the pairing state. Built once by
// load(); afterwards the pairing commit, unpairing and the token refresh are
// the only writers, each under stateLock(). Lives on the event thread; the
// LAN credential check and the location may also be read from the local
// server's thread.

#include "auth/auth_event_receiver.h"
#include "auth/auth_types.h"
#include "auth/cloud_payloads.h"
#include "auth/credential_store.h"
#include "auth/data_protection.h"
#include "auth/pairing_credentials.h"
#include "common/async/async_mutex.h"
#include "common/async/clock.h"
#include "db/db_pool.h"
#include "db/settings_store.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qiro::agent {

class AuthManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kDefaultDeviceName = "Local Print Agent";
    static constexpr const char *kCommitMarkerKey = "pending_credential_commit";

    // The process environment as load reads it. A value is present when the
    // variable is set and valid Unicode; load trims it and treats blank as
    // absent.
    struct Environment {
        std::optional<QString> serverBaseUrl;   // SERVER_BASE_URL
        std::optional<QString> wsBaseUrl;       // WS_BASE_URL
        std::optional<QString> reverbAppKey;    // REVERB_APP_KEY
        std::optional<QString> localAgentKey;   // LOCAL_AGENT_KEY
        std::optional<QString> printerAgentKey; // PRINTER_AGENT_KEY

        static Environment fromProcess();
    };

    struct Endpoints {
        QString serverBaseUrl;
        QString wsBaseUrl;
        QString reverbAppKey;

        static Endpoints compiledIn();
    };

    struct Options {
        DbPool pool;
        std::shared_ptr<CredentialStore> credentialStore;
        std::shared_ptr<DataProtection> protection;
        common::Clock *clock = nullptr; // null: the system clock
        Environment environment;
        Endpoints defaults = Endpoints::compiledIn();
    };

    // Points of the pairing commit after which a crash must still leave a
    // consistent pairing (observed by the crash test).
    enum class CommitStep {
        MarkerWritten = 1,
        PreviousTokenSaved,
        RefreshTokenStored,
        TransactionBegun,
        IdentityWritten,
        EndpointsWritten,
        OutboxScoped,
        MarkerDeleted,
        Committed,
        PreviousTokenDropped,
        MemoryUpdated,
        EventSent,
    };
    static constexpr int kCommitStepCount = static_cast<int>(CommitStep::EventSent);

    // Throws the AgentError that aborted it; the agent does not start then.
    static std::shared_ptr<AuthManager> load(Options options);
    ~AuthManager() override;

    std::optional<QString> deviceId() const { return m_deviceId; }
    std::optional<QString> vendorId() const { return m_vendorId; }
    std::optional<QString> locationId() const {
        std::lock_guard lock(m_lanMutex);
        return m_locationId;
    }
    QString deviceName() const { return m_deviceName; }
    QString serverBaseUrl() const { return m_serverBaseUrl; }
    QString wsBaseUrl() const { return m_wsBaseUrl; }
    std::optional<QString> reverbAppKey() const { return m_reverbAppKey; }
    QString localPairingKey() const {
        std::lock_guard lock(m_lanMutex);
        return m_localPairingKey;
    }
    PairingState pairingState() const { return m_pairingState; }
    std::uint64_t authGeneration() const { return m_authGeneration; }
    std::optional<QString> accessToken() const {
        std::lock_guard lock(m_lanMutex);
        return m_accessToken;
    }
    std::optional<QDateTime> accessTokenExpiresAt() const {
        std::lock_guard lock(m_lanMutex);
        return m_accessTokenExpiresAt;
    }

    // The access token unless its known expiry is 30 seconds away or less.
    std::optional<QString> usableAccessToken() const;
    // The LAN credential test: the trimmed text equals the local pairing key
    // or the usable access token (compared in constant time).
    bool verifyLocalKey(QStringView presented) const;

    std::shared_ptr<AuthEventReceiver> subscribeEvents();

    // What a refresh sends: the stored refresh token and the device id.
    // Throws the store's error, or AgentError::config "No refresh token
    // available" / "No device ID configured".
    struct RefreshCredentials {
        QString refreshToken;
        QString deviceId;
    };
    RefreshCredentials refreshCredentials();

    // The two state steps of a token refresh started under `generation`.
    QCoro::Task<void> applyTokenRefresh(RefreshTokenResponse response, std::uint64_t generation);
    QCoro::Task<void> revokePairing(std::uint64_t generation, QString deviceId);

    QCoro::Task<void> commitPairing(PairingCredentials credentials, std::optional<QString> serverUrl);
    QCoro::Task<void> unpair();

    // Generates and stores a new local pairing key and marks it rotated, so
    // the environment key no longer wins. Returns the key; throws AgentError
    // and keeps the old key when a write fails.
    QString rotateLocalPairingKey();

    CredentialStore &credentialStore() const { return *m_credentialStore; }
    DataProtection &protection() const { return *m_protection; }
    const DbPool &pool() const { return m_settings.pool(); }
    const SettingsStore &settings() const { return m_settings; }
    common::AsyncMutex &stateLock() { return m_stateLock; }
    common::Clock &clock() const { return *m_clock; }

    void setCommitStepObserver(std::function<void(CommitStep)> observer) { m_commitObserver = std::move(observer); }

signals:
    void authEventSent(qiro::agent::AuthEvent event);

private:
    explicit AuthManager(Options &options);

    void runLoad(const Options &options);
    void recoverInterruptedCommit();
    void purgePairingSettings(bool dropOutbox);
    // Start-up clean slate: stored credentials and identity settings go (and
    // the outbox when asked); a failure to delete is left for the next start.
    void discardStoredPairing(bool dropOutbox);
    std::optional<QString> readText(const char *key) const;
    void send(AuthEvent event);
    void observe(CommitStep step);
    // usableAccessToken() with m_lanMutex held.
    std::optional<QString> usableAccessTokenLocked() const;
    // Puts the refresh token a failed commit replaced back into the store.
    bool restoreRefreshToken(const std::optional<QString> &previous);
    void clearIdentityInMemory(PairingState state);
    // Deletes the identity settings, stores `generation` and drops the outbox,
    // in one transaction (the lease is released before it returns).
    void forgetPairingSettings(std::uint64_t generation);
    // Unpairing and revocation: a new generation, identity and stored
    // credentials gone (state left as `state`), outbox dropped.
    void forgetPairing(PairingState state);

    SettingsStore m_settings;
    std::shared_ptr<CredentialStore> m_credentialStore;
    std::shared_ptr<DataProtection> m_protection;
    common::Clock *m_clock = nullptr;
    common::AsyncMutex m_stateLock;
    std::vector<std::weak_ptr<AuthEventReceiver>> m_receivers;
    std::function<void(CommitStep)> m_commitObserver;

    // Guards what the LAN check reads off the event thread: the access token
    // and its expiry, the location and the local pairing key. Written on the
    // event thread under it; that thread's own reads need no lock.
    mutable std::mutex m_lanMutex;
    std::optional<QString> m_accessToken;
    std::optional<QDateTime> m_accessTokenExpiresAt;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_vendorId;
    std::optional<QString> m_locationId;
    QString m_deviceName;
    QString m_serverBaseUrl;
    QString m_wsBaseUrl;
    std::optional<QString> m_reverbAppKey;
    QString m_localPairingKey;
    std::uint64_t m_authGeneration = 1;
    PairingState m_pairingState = PairingState::Unpaired;
    // Set when a failed commit could not put the replaced refresh token back;
    // holds that token (or none) until it can.
    std::optional<std::optional<QString>> m_pendingRestore;
};

} // namespace qiro::agent

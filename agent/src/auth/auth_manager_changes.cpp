// The credential changes: pairing commit, unpairing, and the apply and
// revoke steps of a token refresh. Each holds the state lock throughout.

#include "auth/auth_manager.h"
#include "auth/identity_keys.h"

#include "auth/endpoint_rules.h"
#include "auth/rfc3339_fault.h"
#include "auth/settings_text.h"
#include "common/json/json.h"
#include "common/sqlite/transaction.h"

#include <QLoggingCategory>

namespace qiro::agent {

Q_DECLARE_LOGGING_CATEGORY(lcAuthManager)

namespace {

bool isBlank(const QString &text) {
    for (QChar c : text) {
        if (!c.isSpace()) return false;
    }
    return true;
}

QString key(const char *name) { return QString::fromLatin1(name); }

QString generationText(std::uint64_t generation) { return QString::number(generation); }

} // namespace

void AuthManager::clearIdentityInMemory(PairingState state) {
    std::lock_guard lock(m_lanMutex);
    m_accessToken.reset();
    m_accessTokenExpiresAt.reset();
    m_deviceId.reset();
    m_vendorId.reset();
    m_locationId.reset();
    m_pairingState = state;
}

void AuthManager::forgetPairingSettings(std::uint64_t generation) {
    auto lease = m_settings.pool().writer();
    dbCall([&] {
        common::sqlite::Transaction tx(*lease);
        for (const char *name : kIdentityKeys)
            m_settings.deleteSettingOn(*lease, key(name));
        m_settings.setSettingOn(*lease, key("auth_generation"), generationText(generation));
        // Job events of the pairing that ended are never to be sent under
        // another one.
        try {
            lease->exec("DELETE FROM pending_server_events");
        } catch (const common::sqlite::SqliteError &e) {
            qCWarning(lcAuthManager).noquote() << QStringLiteral("Could not clear the events of the ended pairing: %1")
                                                      .arg(QString::fromUtf8(e.what()));
        }
        tx.commit();
    });
}

QCoro::Task<void> AuthManager::commitPairing(PairingCredentials credentials, std::optional<QString> serverUrl) {
    if (isBlank(credentials.device_id))
        throw AgentError::config(QStringLiteral("Invalid pairing response: missing or empty device_id"));
    if (isBlank(credentials.location_id))
        throw AgentError::config(QStringLiteral("Invalid pairing response: missing or empty location_id"));
    if (isBlank(credentials.access_token))
        throw AgentError::config(QStringLiteral("Invalid pairing response: missing or empty access_token"));
    if (isBlank(credentials.refresh_token))
        throw AgentError::config(QStringLiteral("Invalid pairing response: missing or empty refresh_token"));
    const ExpiryParse expiry = parseExpiry(credentials.access_token_expires_at);
    if (!expiry.utc)
        throw AgentError::config(QStringLiteral("Invalid pairing response: unparseable access_token_expires_at: ") +
                                 expiry.fault);

    auto guard = co_await m_stateLock.lock();
    const std::uint64_t generation = ++m_authGeneration;

    const QString protectedToken = encodeProtectedSetting(*m_protection, credentials.access_token);
    // A copy of the replaced token left by an earlier commit that could not
    // drop it would be mistaken for this commit's.
    if (m_credentialStore->loadPreviousRefreshToken()) m_credentialStore->deletePreviousRefreshToken();

    common::json::Json marker = common::json::Json::object();
    marker["device_id"] = credentials.device_id.toStdString();
    marker["generation"] = generation;
    marker["location_id"] = credentials.location_id.toStdString();
    marker["status"] = "staging";
    m_settings.setSetting(key(kCommitMarkerKey), QString::fromStdString(common::json::dumpOrdered(marker)));
    observe(CommitStep::MarkerWritten);

    auto dropMarker = [&] {
        try {
            m_settings.deleteSetting(key(kCommitMarkerKey));
        } catch (const AgentError &) {
        }
    };
    auto dropPrevious = [&] {
        try {
            m_credentialStore->deletePreviousRefreshToken();
        } catch (const AgentError &e) {
            qCWarning(lcAuthManager).noquote()
                << QStringLiteral("Could not drop the copy of the replaced refresh token: %1").arg(e.message());
        }
    };

    // Keep the current refresh token until the new pairing is settled, so an
    // interruption anywhere below can give the old pairing its token back.
    std::optional<QString> previous;
    try {
        // After a failed commit that could not put the token back, the store
        // holds that commit's token; the pairing in place is still the older one.
        previous = m_pendingRestore ? *m_pendingRestore : m_credentialStore->loadRefreshToken();
        m_credentialStore->storePreviousRefreshToken(previous.value_or(QString()));
    } catch (const AgentError &e) {
        dropPrevious();
        dropMarker();
        throw AgentError::config(QStringLiteral("Failed to persist refresh token to credential store: ") + e.message());
    }
    observe(CommitStep::PreviousTokenSaved);

    try {
        m_credentialStore->storeRefreshToken(credentials.refresh_token);
    } catch (const AgentError &e) {
        // The store may keep the refused value for this run; put the old one back.
        restoreRefreshToken(previous);
        dropPrevious();
        dropMarker();
        throw AgentError::config(QStringLiteral("Failed to persist refresh token to credential store: ") + e.message());
    }
    observe(CommitStep::RefreshTokenStored);

    // Endpoints.
    QString server = m_serverBaseUrl;
    QString ws = m_wsBaseUrl;
    if (serverUrl) {
        server = *serverUrl;
        ws = correctLoopbackWsUrl(wsUrlForServerUrl(*serverUrl));
    }
    if (credentials.ws_url) ws = correctLoopbackWsUrl(*credentials.ws_url);

    const std::optional<QString> currentDevice = m_deviceId;
    try {
        auto lease = m_settings.pool().writer();
        dbCall([&] {
            common::sqlite::Transaction tx(*lease);
            observe(CommitStep::TransactionBegun);
            m_settings.setSettingOn(*lease, key("device_id"), encodeTextSetting(credentials.device_id));
            if (credentials.vendor_id)
                m_settings.setSettingOn(*lease, key("vendor_id"), encodeTextSetting(*credentials.vendor_id));
            m_settings.setSettingOn(*lease, key("location_id"), encodeTextSetting(credentials.location_id));
            m_settings.setSettingOn(*lease, key("access_token"), protectedToken);
            m_settings.setSettingOn(*lease, key("access_token_expires_at"),
                                    encodeTextSetting(credentials.access_token_expires_at));
            m_settings.setSettingOn(*lease, key("auth_generation"), generationText(generation));
            observe(CommitStep::IdentityWritten);
            m_settings.setSettingOn(*lease, key("server_base_url"), encodeTextSetting(server));
            m_settings.setSettingOn(*lease, key("ws_base_url"), encodeTextSetting(ws));
            if (credentials.reverb_app_key)
                m_settings.setSettingOn(*lease, key("reverb_app_key"), encodeTextSetting(*credentials.reverb_app_key));
            observe(CommitStep::EndpointsWritten);
            // Job events of another pairing (or of none) must not go out
            // under this pairing's credentials.
            if (!currentDevice || *currentDevice != credentials.device_id) {
                if (currentDevice)
                    qCWarning(lcAuthManager).noquote()
                        << QStringLiteral("Re-pairing to a different device (old: %1, new: %2). Scoping outbox: "
                                          "clearing prior device events.")
                               .arg(*currentDevice, credentials.device_id);
                try {
                    lease->exec("DELETE FROM pending_server_events");
                } catch (const common::sqlite::SqliteError &e) {
                    qCWarning(lcAuthManager).noquote()
                        << QStringLiteral("Could not clear prior device events: %1").arg(QString::fromUtf8(e.what()));
                }
            }
            observe(CommitStep::OutboxScoped);
            m_settings.deleteSettingOn(*lease, key(kCommitMarkerKey));
            observe(CommitStep::MarkerDeleted);
            tx.commit();
        });
    } catch (const AgentError &) {
        // The settings still name the previous pairing: so must the store.
        if (restoreRefreshToken(previous)) {
            dropPrevious();
            dropMarker();
        } else {
            m_pendingRestore = previous;
        }
        throw;
    }
    observe(CommitStep::Committed);
    dropPrevious();
    observe(CommitStep::PreviousTokenDropped);
    m_pendingRestore.reset();

    m_deviceId = credentials.device_id;
    if (credentials.vendor_id) m_vendorId = credentials.vendor_id;
    {
        std::lock_guard lock(m_lanMutex);
        m_locationId = credentials.location_id;
        m_accessToken = credentials.access_token;
        m_accessTokenExpiresAt = expiry.utc;
    }
    m_serverBaseUrl = server;
    m_wsBaseUrl = ws;
    if (credentials.reverb_app_key) m_reverbAppKey = credentials.reverb_app_key;
    m_pairingState = PairingState::Paired;
    observe(CommitStep::MemoryUpdated);

    send(AuthEvent::Paired);
    observe(CommitStep::EventSent);
}

void AuthManager::forgetPairing(PairingState state) {
    const std::uint64_t generation = ++m_authGeneration;
    clearIdentityInMemory(state);
    m_pendingRestore.reset();
    try {
        m_credentialStore->clear();
    } catch (const AgentError &e) {
        qCWarning(lcAuthManager).noquote() << QStringLiteral("Clearing stored credentials failed: %1").arg(e.message());
    }
    forgetPairingSettings(generation);
}

QCoro::Task<void> AuthManager::unpair() {
    auto guard = co_await m_stateLock.lock();
    forgetPairing(PairingState::Unpaired);
    send(AuthEvent::Unpaired);
}

QCoro::Task<void> AuthManager::applyTokenRefresh(RefreshTokenResponse response, std::uint64_t generation) {
    auto guard = co_await m_stateLock.lock();
    if (m_authGeneration != generation) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Dropping refresh response from stale auth generation %1 (current: %2)")
                   .arg(generation)
                   .arg(m_authGeneration);
        co_return;
    }
    if (isBlank(response.access_token))
        throw AgentError::config(QStringLiteral("Invalid refresh response: empty access token"));
    const ExpiryParse expiry = parseExpiry(response.access_token_expires_at);
    if (!expiry.utc)
        throw AgentError::config(QStringLiteral("Invalid refresh response: unparseable expiry: ") + expiry.fault);
    const QString protectedToken = encodeProtectedSetting(*m_protection, response.access_token);

    if (response.refresh_token) m_credentialStore->storeRefreshToken(*response.refresh_token);

    std::optional<QString> ws;
    if (response.ws_url) ws = correctLoopbackWsUrl(*response.ws_url);
    {
        auto lease = m_settings.pool().writer();
        dbCall([&] {
            common::sqlite::Transaction tx(*lease);
            m_settings.setSettingOn(*lease, key("access_token"), protectedToken);
            m_settings.setSettingOn(*lease, key("access_token_expires_at"),
                                    encodeTextSetting(response.access_token_expires_at));
            if (ws) m_settings.setSettingOn(*lease, key("ws_base_url"), encodeTextSetting(*ws));
            if (response.reverb_app_key)
                m_settings.setSettingOn(*lease, key("reverb_app_key"), encodeTextSetting(*response.reverb_app_key));
            tx.commit();
        });
    }

    {
        std::lock_guard lock(m_lanMutex);
        m_accessToken = response.access_token;
        m_accessTokenExpiresAt = expiry.utc;
    }
    if (ws) m_wsBaseUrl = *ws;
    if (response.reverb_app_key) m_reverbAppKey = response.reverb_app_key;
    send(AuthEvent::TokenRefreshed);
}

QCoro::Task<void> AuthManager::revokePairing(std::uint64_t generation, QString deviceId) {
    auto guard = co_await m_stateLock.lock();
    if (m_authGeneration != generation) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Ignoring revocation from stale auth generation %1 (current: %2)")
                   .arg(generation)
                   .arg(m_authGeneration);
        co_return;
    }
    if (m_deviceId && *m_deviceId != deviceId) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Ignoring revocation for mismatched device ID %1 (current: %2)")
                   .arg(deviceId, *m_deviceId);
        co_return;
    }
    forgetPairing(PairingState::Revoked);
    send(AuthEvent::Revoked);
    send(AuthEvent::CredentialsCleared);
}

} // namespace qiro::agent

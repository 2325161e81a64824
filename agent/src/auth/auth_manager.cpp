#include "auth/auth_manager.h"
#include "auth/identity_keys.h"

#include "auth/endpoint_rules.h"
#include "auth/rfc3339_fault.h"
#include "auth/settings_text.h"
#include "domain/uuid_text.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <sodium.h>

#ifndef QIRO_AGENT_API_BASE_URL
#define QIRO_AGENT_API_BASE_URL "https://api.qiro.app"
#endif
#ifndef QIRO_AGENT_WS_BASE_URL
#define QIRO_AGENT_WS_BASE_URL "wss://api.qiro.app"
#endif
// The realtime key is a deployment setting like the app's (the same build
// value, QIRO_REALTIME_APP_KEY): REVERB_APP_KEY, the stored setting or the
// pairing answer give it; nothing is built in.
#ifndef QIRO_AGENT_REVERB_APP_KEY
#define QIRO_AGENT_REVERB_APP_KEY ""
#endif

namespace qiro::agent {

Q_LOGGING_CATEGORY(lcAuthManager, "qiro_print_agent_lib::auth::manager")

namespace {

std::optional<QString> environmentValue(const char *name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    const QByteArray raw = qgetenv(name);
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString value = decoder.decode(raw);
    if (decoder.hasError()) return std::nullopt;
    return value;
}

std::optional<QString> trimmedPresent(const std::optional<QString> &value) {
    if (!value) return std::nullopt;
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

bool sameDigest(const QString &a, const QString &b) {
    const QByteArray ha = QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray hb = QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256);
    return sodium_memcmp(ha.constData(), hb.constData(), static_cast<size_t>(ha.size())) == 0;
}

// "auth_generation": decimal digits, an optional leading "+", nothing else.
std::optional<std::uint64_t> parseGeneration(const QString &text) {
    QStringView digits(text);
    if (digits.startsWith(u'+')) digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        const std::uint64_t digit = c.unicode() - u'0';
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

AuthManager::Environment AuthManager::Environment::fromProcess() {
    Environment env;
    env.serverBaseUrl = environmentValue("SERVER_BASE_URL");
    env.wsBaseUrl = environmentValue("WS_BASE_URL");
    env.reverbAppKey = environmentValue("REVERB_APP_KEY");
    env.localAgentKey = environmentValue("LOCAL_AGENT_KEY");
    env.printerAgentKey = environmentValue("PRINTER_AGENT_KEY");
    return env;
}

AuthManager::Endpoints AuthManager::Endpoints::compiledIn() {
    return {QStringLiteral(QIRO_AGENT_API_BASE_URL), QStringLiteral(QIRO_AGENT_WS_BASE_URL),
            QStringLiteral(QIRO_AGENT_REVERB_APP_KEY)};
}

AuthManager::AuthManager(Options &options)
    : m_settings(options.pool),
      m_credentialStore(std::move(options.credentialStore)),
      m_protection(std::move(options.protection)),
      m_clock(options.clock ? options.clock : &common::systemClock()),
      m_deviceName(QString::fromLatin1(kDefaultDeviceName)) {}

AuthManager::~AuthManager() = default;

std::shared_ptr<AuthManager> AuthManager::load(Options options) {
    if (!options.credentialStore || !options.protection || !options.pool.isValid())
        throw AgentError::internal(
            QStringLiteral("AuthManager needs a database, a credential store and data protection"));
    std::shared_ptr<AuthManager> manager(new AuthManager(options));
    manager->runLoad(options);
    return manager;
}

std::optional<QString> AuthManager::readText(const char *key) const {
    const auto stored = m_settings.getSetting(QString::fromLatin1(key));
    if (!stored) return std::nullopt;
    return decodeTextSetting(*stored);
}

void AuthManager::purgePairingSettings(bool dropOutbox) {
    for (const char *key : kIdentityKeys) {
        try {
            m_settings.deleteSetting(QString::fromLatin1(key));
        } catch (const AgentError &) {
        }
    }
    if (dropOutbox) {
        try {
            auto lease = m_settings.pool().writer();
            dbCall([&] { lease->exec("DELETE FROM pending_server_events"); });
        } catch (const AgentError &) {
        }
    }
    m_deviceId.reset();
    m_vendorId.reset();
    std::lock_guard lock(m_lanMutex);
    m_locationId.reset();
}

void AuthManager::discardStoredPairing(bool dropOutbox) {
    try {
        m_credentialStore->clear();
    } catch (const AgentError &) {
    }
    purgePairingSettings(dropOutbox);
}

void AuthManager::runLoad(const Options &options) {
    const Environment &env = options.environment;
    const Endpoints &defaults = options.defaults;

    // Identity.
    m_deviceId = readText("device_id");
    m_vendorId = readText("vendor_id");
    m_locationId = readText("location_id");
    if (auto name = readText("device_name")) m_deviceName = *name;
    if (auto generation = readText("auth_generation")) m_authGeneration = parseGeneration(*generation).value_or(1);

    auto endpointSetting = [&](const char *key) { return trimmedPresent(readText(key)); };

    // Origin change: credentials of another cloud are of no use here.
    const std::optional<QString> runtimeOrigin = trimmedPresent(env.serverBaseUrl);
    const std::optional<QString> savedOrigin = endpointSetting("server_base_url");
    const bool savedIsDevelopment = savedOrigin && isDevelopmentUrl(*savedOrigin);
    if (runtimeOrigin && savedOrigin &&
        withoutTrailingSlashes(*runtimeOrigin) != withoutTrailingSlashes(*savedOrigin)) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Server origin changed from saved '%1' to runtime '%2'. Resetting credentials for clean "
                              "re-pair on new origin.")
                   .arg(*savedOrigin, *runtimeOrigin);
        // Unsent job events stay: without credentials nothing posts them, and
        // the next pairing as a new device clears them.
        discardStoredPairing(false);
    }

    // Endpoints.
    QString server = runtimeOrigin ? *runtimeOrigin : savedOrigin ? *savedOrigin : defaults.serverBaseUrl;
    if (isDevelopmentUrl(server)) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Sanitizing obsolete development localhost server_base_url '%1' in release mode to "
                              "production default '%2'")
                   .arg(server, defaults.serverBaseUrl);
        server = defaults.serverBaseUrl;
    }
    QString ws = trimmedPresent(env.wsBaseUrl).value_or(endpointSetting("ws_base_url").value_or(defaults.wsBaseUrl));
    if (isDevelopmentUrl(ws) && (ws.endsWith(QLatin1String(":8080")) || ws.endsWith(QLatin1String(":8000")))) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Sanitizing obsolete development localhost ws_base_url '%1' to standard Reverb port 8081 "
                              "'ws://localhost:8081'")
                   .arg(ws);
        ws = QStringLiteral("ws://localhost:8081");
    }
    if (isDevelopmentUrl(ws)) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Sanitizing obsolete development localhost ws_base_url '%1' in release mode to "
                              "production default '%2'")
                   .arg(ws, defaults.wsBaseUrl);
        ws = defaults.wsBaseUrl;
    }
    const QString reverbKey =
        trimmedPresent(env.reverbAppKey).value_or(endpointSetting("reverb_app_key").value_or(defaults.reverbAppKey));
    m_serverBaseUrl = server;
    m_wsBaseUrl = ws;
    m_reverbAppKey = reverbKey;
    for (const auto &[key, value] :
         {std::pair{"server_base_url", server}, std::pair{"ws_base_url", ws}, std::pair{"reverb_app_key", reverbKey}}) {
        try {
            m_settings.setSetting(QString::fromLatin1(key), encodeTextSetting(value));
        } catch (const AgentError &) {
        }
    }

    // A database paired against a development cloud starts clean.
    if (savedIsDevelopment) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Detected database previously paired against local development. Resetting local test "
                              "credentials and test queue for clean production operation.");
        discardStoredPairing(true);
    }

    recoverInterruptedCommit();

    // Access token.
    if (auto token = readText("access_token")) {
        const ProtectedSetting opened = unprotectSetting(*m_protection, *token);
        if (opened.unreadable)
            qCWarning(lcAuthManager).noquote()
                << QStringLiteral("Stored access token cannot be opened for this user; a refresh will replace it");
        m_accessToken = opened.value;
    }
    if (auto expiry = readText("access_token_expires_at")) m_accessTokenExpiresAt = parseExpiry(*expiry).utc;

    const bool hasRefreshToken = m_credentialStore->loadRefreshToken().has_value();
    m_pairingState = hasRefreshToken && m_deviceId ? PairingState::Paired : PairingState::Unpaired;

    // Local pairing key.
    std::optional<QString> envKey;
    if (env.localAgentKey)
        envKey = trimmedPresent(env.localAgentKey);
    else
        envKey = trimmedPresent(env.printerAgentKey);
    bool rotated = false;
    try {
        if (auto flag = m_settings.getSetting(QStringLiteral("local_pairing_key_rotated")))
            rotated = decodeTextSetting(*flag).trimmed() == QLatin1String("true");
    } catch (const AgentError &) {
    }
    auto storeKey = [&](const QString &key) {
        try {
            m_settings.setSetting(QStringLiteral("local_pairing_key"), encodeProtectedSetting(*m_protection, key));
        } catch (const AgentError &) {
        }
    };
    if (!rotated && envKey) {
        storeKey(*envKey);
        m_localPairingKey = *envKey;
    } else {
        std::optional<QString> stored;
        if (auto text = readText("local_pairing_key")) {
            const ProtectedSetting opened = unprotectSetting(*m_protection, *text);
            if (opened.unreadable)
                qCWarning(lcAuthManager).noquote()
                    << QStringLiteral("Stored local pairing key cannot be opened for this user; generating a new one");
            if (opened.value) stored = trimmedPresent(*opened.value);
        }
        if (stored) {
            m_localPairingKey = *stored;
        } else {
            m_localPairingKey = newUuidText();
            storeKey(m_localPairingKey);
        }
    }
}

void AuthManager::recoverInterruptedCommit() {
    const auto marker = m_settings.getSetting(QString::fromLatin1(kCommitMarkerKey));
    const std::optional<QString> previous = m_credentialStore->loadPreviousRefreshToken();
    if (!marker) {
        // The commit went through; only its copy of the old token is left.
        if (previous) {
            try {
                m_credentialStore->deletePreviousRefreshToken();
            } catch (const AgentError &) {
            }
        }
        return;
    }

    qCWarning(lcAuthManager).noquote()
        << QStringLiteral("Found pending uncommitted credential commit marker on startup: %1. Reconciling...")
               .arg(*marker);
    // The marker leaves with the settings transaction, so the settings still
    // hold the previous pairing: give it back its refresh token.
    bool restored = true;
    if (previous) {
        restored = restoreRefreshToken(previous->isEmpty() ? std::nullopt : previous);
        if (restored) {
            try {
                m_credentialStore->deletePreviousRefreshToken();
            } catch (const AgentError &) {
            }
        }
    }
    const bool hasRefreshToken = restored && m_credentialStore->loadRefreshToken().has_value();
    if (!hasRefreshToken || !m_deviceId) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Incomplete credential commit detected on restart; purging partial credentials for "
                              "consistent state.");
        discardStoredPairing(false); // the outbox holds events not yet sent
    }
    try {
        m_settings.deleteSetting(QString::fromLatin1(kCommitMarkerKey));
    } catch (const AgentError &) {
    }
}

bool AuthManager::restoreRefreshToken(const std::optional<QString> &previous) {
    try {
        if (previous)
            m_credentialStore->storeRefreshToken(*previous);
        else
            m_credentialStore->deleteRefreshToken();
        return true;
    } catch (const AgentError &e) {
        qCWarning(lcAuthManager).noquote()
            << QStringLiteral("Could not restore the previous refresh token: %1").arg(e.message());
        return false;
    }
}

std::optional<QString> AuthManager::usableAccessToken() const {
    std::lock_guard lock(m_lanMutex);
    return usableAccessTokenLocked();
}

std::optional<QString> AuthManager::usableAccessTokenLocked() const {
    if (!m_accessToken) return std::nullopt;
    if (m_accessTokenExpiresAt && !(m_clock->now().toUTC().addSecs(30) < *m_accessTokenExpiresAt)) return std::nullopt;
    return m_accessToken;
}

bool AuthManager::verifyLocalKey(QStringView presented) const {
    const QString key = presented.trimmed().toString();
    if (key.isEmpty()) return false;
    std::lock_guard lock(m_lanMutex);
    const bool keyMatches = !m_localPairingKey.isEmpty() && sameDigest(key, m_localPairingKey);
    const std::optional<QString> token = usableAccessTokenLocked();
    const bool tokenMatches = token && sameDigest(key, *token);
    return keyMatches || tokenMatches;
}

std::shared_ptr<AuthEventReceiver> AuthManager::subscribeEvents() {
    auto receiver = std::make_shared<AuthEventReceiver>(m_clock);
    std::erase_if(m_receivers, [](const auto &weak) { return weak.expired(); });
    m_receivers.push_back(receiver);
    return receiver;
}

void AuthManager::send(AuthEvent event) {
    for (const auto &weak : m_receivers) {
        if (auto receiver = weak.lock()) receiver->push(event);
    }
    emit authEventSent(event);
}

void AuthManager::observe(CommitStep step) {
    if (m_commitObserver) m_commitObserver(step);
}

QString AuthManager::rotateLocalPairingKey() {
    const QString key = newUuidText();
    m_settings.setSetting(QStringLiteral("local_pairing_key"), encodeProtectedSetting(*m_protection, key));
    m_settings.setSetting(QStringLiteral("local_pairing_key_rotated"), encodeTextSetting(QStringLiteral("true")));
    {
        std::lock_guard lock(m_lanMutex);
        m_localPairingKey = key;
    }
    qCInfo(lcAuthManager).noquote() << QStringLiteral("Local pairing key rotated successfully");
    return key;
}

AuthManager::RefreshCredentials AuthManager::refreshCredentials() {
    if (m_pendingRestore) {
        // A failed commit left the refresh token of a pairing that never
        // became current; never send it with this pairing's device id.
        if (!restoreRefreshToken(*m_pendingRestore))
            throw AgentError::config(
                QStringLiteral("Credential store still holds the refresh token of an unfinished pairing"));
        m_pendingRestore.reset();
        try {
            m_credentialStore->deletePreviousRefreshToken();
            m_settings.deleteSetting(QString::fromLatin1(kCommitMarkerKey));
        } catch (const AgentError &) {
        }
    }
    std::optional<QString> refreshToken = m_credentialStore->loadRefreshToken();
    if (!refreshToken) throw AgentError::config(QStringLiteral("No refresh token available"));
    if (!m_deviceId) throw AgentError::config(QStringLiteral("No device ID configured"));
    return {*refreshToken, *m_deviceId};
}

} // namespace qiro::agent

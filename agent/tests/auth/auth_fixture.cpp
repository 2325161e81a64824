#include "auth_fixture.h"

#include "common/async/wait_for.h"
#include "common/sqlite/statement.h"
#include "db/database.h"
#include "domain/uuid_text.h"

#include <QtTest>

#include <mutex>

namespace qiro::agent::test {

namespace {

std::mutex g_logMutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;
int g_captures = 0;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    {
        std::lock_guard lock(g_logMutex);
        g_lines << QStringLiteral("%1: %2").arg(QString::fromUtf8(context.category ? context.category : ""), message);
    }
    if (g_previous) g_previous(type, context, message);
}

} // namespace

LogCapture::LogCapture() {
    std::lock_guard lock(g_logMutex);
    g_lines.clear();
    if (g_captures++ == 0) g_previous = qInstallMessageHandler(captureHandler);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(g_logMutex);
    if (--g_captures == 0) qInstallMessageHandler(g_previous);
}

const QStringList &LogCapture::lines() const { return g_lines; }

bool LogCapture::contains(const QString &text) const { return count(text) > 0; }

int LogCapture::count(const QString &text) const {
    std::lock_guard lock(g_logMutex);
    int n = 0;
    for (const QString &line : g_lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

AuthFixture::AuthFixture() {
    pool = initDatabase(path(QStringLiteral("agent.db")), &clock).pool;
    keyring = std::make_shared<FakeOsCredentialStore>();
    protection = std::make_shared<SodiumDataProtection>(path(QStringLiteral("keys/data-protection.key")));
    tokens = TokenStore::create(tokensPath(), keyring, protection);
}

std::shared_ptr<TokenStore> AuthFixture::reopenTokens() {
    tokens = TokenStore::create(tokensPath(), keyring, protection);
    return tokens;
}

std::shared_ptr<AuthManager> AuthFixture::load() {
    AuthManager::Options options;
    options.pool = pool;
    options.credentialStore = tokens;
    options.protection = protection;
    options.clock = &clock;
    options.environment = env;
    options.defaults = defaults;
    return AuthManager::load(std::move(options));
}

std::shared_ptr<AuthManager> AuthFixture::loadPaired(const QString &device, const QString &server,
                                                     const QString &expiresAt) {
    auto auth = load();
    common::waitFor(auth->commitPairing(pairingCredentials(device, {}, expiresAt), server));
    return auth;
}

std::optional<QString> AuthFixture::setting(const QString &key) const { return SettingsStore(pool).getSetting(key); }

void AuthFixture::setSetting(const QString &key, const QString &raw) const { SettingsStore(pool).setSetting(key, raw); }

void AuthFixture::deleteSetting(const QString &key) const { SettingsStore(pool).deleteSetting(key); }

int AuthFixture::outboxRows() const {
    auto lease = pool.reader();
    auto st = lease->prepare("SELECT COUNT(*) FROM pending_server_events");
    st.step();
    return static_cast<int>(st.get<std::int64_t>(0));
}

void AuthFixture::addOutboxRow(const QString &serverJobId, const QString &deviceId) const {
    common::json::Json body = common::json::Json::object();
    body["event_id"] = newUuidText().toStdString();
    body["device_id"] = deviceId.toStdString();
    body["state"] = "submitted";
    auto lease = pool.writer();
    lease
        ->prepare("INSERT INTO pending_server_events (id, server_job_id, body_json, attempt_count, next_attempt_at, "
                  "created_at) VALUES (?, ?, ?, 0, NULL, ?)")
        .bindAll(newUuidText(), serverJobId, QString::fromStdString(common::json::dumpOrdered(body)),
                 QStringLiteral("2024-01-01T00:00:00+00:00"))
        .exec();
}

void AuthFixture::exec(const char *sql) const {
    auto lease = pool.writer();
    lease->exec(sql);
}

PairingCredentials pairingCredentials(const QString &device, const QString &suffix, const QString &expiresAt) {
    PairingCredentials c;
    c.device_id = device;
    c.location_id = QStringLiteral("loc-") + device + suffix;
    c.access_token = QStringLiteral("at-") + device + suffix;
    c.refresh_token = QStringLiteral("rt-") + device + suffix;
    c.access_token_expires_at = expiresAt;
    c.vendor_id = QStringLiteral("vendor-") + device + suffix;
    return c;
}

} // namespace qiro::agent::test

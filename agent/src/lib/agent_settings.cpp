#include "lib/agent_settings.h"

#include "db/settings_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "qiro_print_agent_lib::settings")

namespace qiro::agent {

QString settingEnvironmentName(const QString &key) { return QStringLiteral("QIRO_") + key.toUpper(); }

std::optional<QString> lookupSetting(const DbPool *pool, const QString &key) {
    const QByteArray envName = settingEnvironmentName(key).toLocal8Bit();
    if (qEnvironmentVariableIsSet(envName.constData())) {
        const QString value = qEnvironmentVariable(envName.constData()).trimmed();
        if (!value.isEmpty()) return value;
    }
    if (pool && pool->isValid()) {
        try {
            SettingsStore store(*pool);
            if (auto stored = store.getSetting(key)) return SettingsStore::unquoted(*stored).trimmed();
        } catch (const std::exception &) {
        }
    }
    return std::nullopt;
}

QString settingText(const DbPool *pool, const QString &key, const QString &fallback) {
    return lookupSetting(pool, key).value_or(fallback);
}

std::chrono::milliseconds settingMillis(const DbPool *pool, const QString &key, std::chrono::milliseconds fallback) {
    const auto text = lookupSetting(pool, key);
    if (!text) return fallback;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok || value <= 0) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("Ignoring setting %1: '%2' is not a positive number of milliseconds").arg(key, *text);
        return fallback;
    }
    return std::chrono::milliseconds(value);
}

CloudLinkSettings loadCloudLinkSettings(const DbPool *pool) {
    CloudLinkSettings s;
    auto read = [&](const char *key, std::chrono::milliseconds &field) {
        field = settingMillis(pool, QString::fromLatin1(key), field);
    };
    read("ws_backoff_base_ms", s.wsBackoffBase);
    read("ws_backoff_max_ms", s.wsBackoffMax);
    read("ws_connect_timeout_ms", s.wsConnectTimeout);
    read("ws_activity_timeout_ms", s.wsActivityTimeout);
    read("ws_pong_timeout_ms", s.wsPongTimeout);
    read("job_poll_interval_ms", s.pollInterval);
    read("job_poll_connected_interval_ms", s.connectedPollInterval);
    read("outbox_interval_ms", s.outboxInterval);
    read("outbox_retry_max_ms", s.outboxRetryMax);
    read("heartbeat_interval_ms", s.heartbeatInterval);
    read("servicing_drain_timeout_ms", s.servicingDrainTimeout);
    read("servicing_flush_timeout_ms", s.servicingFlushTimeout);
    return s;
}

} // namespace qiro::agent

#include "db/settings_store.h"

#include "common/sqlite/statement.h"
#include "db/stored_time.h"

namespace qiro::agent {

namespace {

constexpr const char *kUpsert =
    "INSERT INTO app_settings (key, value_json, updated_at) VALUES (?, ?, ?) "
    "ON CONFLICT(key) DO UPDATE SET value_json = excluded.value_json, updated_at = excluded.updated_at";
constexpr const char *kDelete = "DELETE FROM app_settings WHERE key = ?";

} // namespace

std::optional<QString> SettingsStore::getSetting(const QString &key) const {
    return dbCall([&]() -> std::optional<QString> {
        auto lease = m_pool.reader();
        auto st = lease->prepareCached("SELECT value_json FROM app_settings WHERE key = ?");
        st.bindAll(key);
        if (!st.step()) return std::nullopt;
        return st.get<QString>(0);
    });
}

void SettingsStore::setSetting(const QString &key, const QString &valueJson) const {
    auto lease = m_pool.writer();
    setSettingOn(*lease, key, valueJson);
}

void SettingsStore::deleteSetting(const QString &key) const {
    auto lease = m_pool.writer();
    deleteSettingOn(*lease, key);
}

void SettingsStore::setSettingOn(common::sqlite::Database &db, const QString &key, const QString &valueJson) const {
    const QString now = storedTime(m_pool.now());
    dbCall([&] { db.prepareCached(kUpsert).bindAll(key, valueJson, now).exec(); });
}

void SettingsStore::deleteSettingOn(common::sqlite::Database &db, const QString &key) const {
    dbCall([&] { db.prepareCached(kDelete).bindAll(key).exec(); });
}

QString SettingsStore::unquoted(const QString &valueJson) {
    qsizetype begin = 0;
    qsizetype end = valueJson.size();
    while (begin < end && valueJson[begin] == u'"')
        ++begin;
    while (end > begin && valueJson[end - 1] == u'"')
        --end;
    return valueJson.mid(begin, end - begin).trimmed();
}

} // namespace qiro::agent

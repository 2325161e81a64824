#pragma once

// Durable key-value settings in app_settings. Values are JSON texts that
// the store keeps exactly as given; each key's owner decides their form.

#include "common/sqlite/database.h"
#include "db/db_pool.h"

#include <QString>

#include <optional>

namespace qiro::agent {

class SettingsStore {
public:
    explicit SettingsStore(DbPool pool) : m_pool(std::move(pool)) {}

    // The stored text, unparsed; nullopt when no row has the key.
    std::optional<QString> getSetting(const QString &key) const;
    // Inserts, or replaces the value and updated_at of an existing key.
    void setSetting(const QString &key, const QString &valueJson) const;
    // Succeeds whether or not a row had the key.
    void deleteSetting(const QString &key) const;

    // The same inside a transaction the caller has begun on `db` (a writer
    // lease of the same pool); the caller commits or rolls back.
    void setSettingOn(common::sqlite::Database &db, const QString &key, const QString &valueJson) const;
    void deleteSettingOn(common::sqlite::Database &db, const QString &key) const;

    const DbPool &pool() const { return m_pool; }

    // A stored value as callers read it: surrounding double quotes removed,
    // then surrounding white space.
    static QString unquoted(const QString &valueJson);

private:
    DbPool m_pool;
};

} // namespace qiro::agent

#pragma once

// Opening agent.db at start-up: the pool, the migrations, the installation id.

#include "db/db_pool.h"

#include <QString>
#include <QUuid>

namespace qiro::agent {

struct InitializedDatabase {
    DbPool pool;
    QUuid installationId;
};

inline constexpr const char *kDatabaseFileName = "agent.db";
inline constexpr const char *kInstallationIdKey = "installation_id";

// createPool, runMigrations and ensureInstallationId in this order; the first
// failure ends the sequence (nothing is undone). Throws AgentError.
InitializedDatabase initDatabase(const QString &path, common::Clock *clock = nullptr);

// Creates a missing parent folder and opens the pool with one connection.
DbPool createPool(const QString &path, common::Clock *clock = nullptr);

// The stored installation id, or a new random one stored in its place when
// there is none or the stored text is no UUID.
QUuid ensureInstallationId(const DbPool &pool);

} // namespace qiro::agent

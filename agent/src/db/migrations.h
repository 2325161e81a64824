#pragma once

// The embedded schema migrations of agent.db and their runner. A shipped
// migration's text never changes (its SHA-384 is recorded); a schema change
// is always a new migration with the next version.

#include "db/db_pool.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qiro::agent {

struct Migration {
    std::int64_t version;
    QString description;
    QByteArray sql;
    // Rebuilds a table: runs with foreign-key enforcement off (a DROP TABLE
    // with it on would cascade into child rows), checked by
    // foreign_key_check before it commits.
    bool rebuildsTable = false;

    QByteArray checksum() const; // SHA-384, 48 bytes
};

inline constexpr std::int64_t kSchemaVersion = 7;
// Name of the bookkeeping table the runner keeps in the same file.
inline constexpr const char *kMigrationsTable = "_schema_migrations";

const std::vector<Migration> &embeddedMigrations();

// Brings the schema to the latest version (or to `upToVersion`, for tests
// that need an older file). Throws AgentError::migration.
void runMigrations(const DbPool &pool, std::optional<std::int64_t> upToVersion = std::nullopt);

// The highest applied version, 0 for a new file.
std::int64_t appliedSchemaVersion(const DbPool &pool);

} // namespace qiro::agent

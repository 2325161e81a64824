#pragma once

#include "common/sqlite/database.h"

#include <QString>

#include <memory>
#include <optional>

namespace qiro::app {

class AppPaths;

// The local database "qiro_vendor.sqlite" in the app-support folder (the
// documents folder when that is unavailable). Opens at its first use, with
// WAL and foreign keys on; a folder or file that cannot be used surfaces as
// the error of that first use.
class DatabaseConnection {
public:
    explicit DatabaseConnection(const AppPaths &paths);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    common::sqlite::Database &database();
    bool isOpen() const { return db_.has_value(); }
    void close();
    // The file's path; throws when no folder is available.
    QString filePath() const;

    static QString fileName() { return QStringLiteral("qiro_vendor.sqlite"); }

private:
    const AppPaths &paths_;
    std::optional<common::sqlite::Database> db_;
};

std::unique_ptr<DatabaseConnection> createDatabaseConnection(const AppPaths &paths);

} // namespace qiro::app

#include "core/platform/database/database_connection.h"

#include "core/platform/device/app_paths.h"

#include <QDir>
#include <QFileInfo>

#include <set>
#include <stdexcept>

namespace qiro::app {

namespace {
// Connections of this process that are open, so that a new connection to the
// same file first closes what an earlier instance of the app code left open.
std::set<DatabaseConnection *> &openConnections() {
    static std::set<DatabaseConnection *> connections;
    return connections;
}
} // namespace

DatabaseConnection::DatabaseConnection(const AppPaths &paths) : paths_(paths) {}

DatabaseConnection::~DatabaseConnection() { close(); }

std::unique_ptr<DatabaseConnection> createDatabaseConnection(const AppPaths &paths) {
    return std::make_unique<DatabaseConnection>(paths);
}

QString DatabaseConnection::filePath() const {
    auto folder = paths_.appSupportDirectory();
    if (!folder) folder = paths_.documentsDirectory();
    if (!folder) throw std::runtime_error("no folder for the local database");
    return QDir(*folder).filePath(fileName());
}

common::sqlite::Database &DatabaseConnection::database() {
    if (db_) return *db_;
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
    for (DatabaseConnection *other : std::set<DatabaseConnection *>(openConnections())) {
        if (other != this && other->isOpen() && other->filePath() == path) other->close();
    }
    common::sqlite::Database::Options options;
    options.wal = true;
    options.foreignKeys = true;
    db_.emplace(common::sqlite::Database::open(path, options));
    openConnections().insert(this);
    return *db_;
}

void DatabaseConnection::close() {
    db_.reset();
    openConnections().erase(this);
}

} // namespace qiro::app

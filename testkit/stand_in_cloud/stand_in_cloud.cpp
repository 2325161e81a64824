/*
 * Runs a local HTTP cloud over a SQLite store for trying the app on one machine. Construction
 * picks the port, opens the store, creates its tables and writes the sample rows; the routes come
 * afterwards, through installers that receive the finished object. Those installers share its
 * database, its JSON envelopes, its bearer token check and its console and log output. Sign-in
 * state lives in the otp_codes and tokens tables, so it lasts across restarts on the same data
 * folder.
 */
#include "testkit/stand_in_cloud/stand_in_cloud.h"
#include "testkit/stand_in_cloud/printer_routes.h"

#include "common/sqlite/statement.h"

#include <QDir>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace qiro::testkit {

using common::json::Json;

namespace {

// Run at each start, so every statement has to tolerate a table that already exists. A column
// added here doesn't reach a store made earlier, because IF NOT EXISTS skips the whole statement.
// The links between tables are plain ids with no foreign keys, so SQLite won't catch a dangling
// one. In staff, branch_ids and permissions hold JSON arrays as text.
const char *kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS vendors (id TEXT PRIMARY KEY, name TEXT NOT NULL, company_name TEXT, status TEXT,
  onboarding_status TEXT, owner_user_id TEXT, created_at TEXT);
CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, first_name TEXT, last_name TEXT, phone_number TEXT UNIQUE,
  username TEXT, email TEXT, password TEXT, vendor_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS venues (id TEXT PRIMARY KEY, vendor_id TEXT NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS branches (id TEXT PRIMARY KEY, venue_id TEXT NOT NULL, name TEXT NOT NULL,
  latitude REAL, longitude REAL, is_active INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS dining_tables (id TEXT PRIMARY KEY, branch_id TEXT NOT NULL, table_number TEXT,
  capacity INTEGER);
CREATE TABLE IF NOT EXISTS branch_menus (id TEXT PRIMARY KEY, branch_id TEXT NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS otp_codes (phone_number TEXT PRIMARY KEY, code TEXT NOT NULL, expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tokens (access_token TEXT PRIMARY KEY, refresh_token TEXT UNIQUE NOT NULL,
  user_id TEXT NOT NULL, access_expires_at INTEGER NOT NULL, refresh_expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS profile_extras (owner_id TEXT PRIMARY KEY, avatar_url TEXT, tax_id TEXT);
CREATE TABLE IF NOT EXISTS staff (user_id TEXT PRIMARY KEY, role TEXT NOT NULL, branch_ids TEXT NOT NULL,
  permissions TEXT NOT NULL);
)SQL";

// The ids, phone number and password repeat the constants of namespace standin in the header, so
// change both together. These are plain INSERTs with fixed primary keys: a second run on the same
// store would fail on the first row, which is why seed() guards them.
const char *kSeed = R"SQL(
INSERT INTO vendors (id, name, company_name, status, onboarding_status, owner_user_id, created_at)
  VALUES ('ven-0001', 'کافه نارنج', 'کافه نارنج', 'active', 'completed', 'usr-0001', '2026-01-10T09:00:00Z');
INSERT INTO users (id, first_name, last_name, phone_number, username, email, password, vendor_id)
  VALUES ('usr-0001', 'سارا', 'احمدی', '09120000000', 'sara', 'owner@naranj.example', 'qiro-demo-1234', 'ven-0001');
INSERT INTO venues (id, vendor_id, name) VALUES ('vnu-0001', 'ven-0001', 'کافه نارنج');
INSERT INTO branches (id, venue_id, name, latitude, longitude, is_active)
  VALUES ('brn-0001', 'vnu-0001', 'شعبه مرکزی', 35.7006, 51.3990, 1);
INSERT INTO branches (id, venue_id, name, latitude, longitude, is_active)
  VALUES ('brn-0002', 'vnu-0001', 'شعبه شمال', 35.8012, 51.4350, 1);
INSERT INTO dining_tables (id, branch_id, table_number, capacity) VALUES ('tbl-0001', 'brn-0001', '1', 4);
INSERT INTO dining_tables (id, branch_id, table_number, capacity) VALUES ('tbl-0002', 'brn-0001', '2', 2);
INSERT INTO dining_tables (id, branch_id, table_number, capacity) VALUES ('tbl-0003', 'brn-0002', '1', 6);
INSERT INTO branch_menus (id, branch_id, name) VALUES ('bmn-0001', 'brn-0001', 'منوی اصلی');
INSERT INTO branch_menus (id, branch_id, name) VALUES ('bmn-0002', 'brn-0002', 'منوی اصلی');
)SQL";

// The staff the LAN hub's admission is tried with: a waiter of each branch
// and the owner of another vendor. Added to older stores too.
const char *kStaffSeed = R"SQL(
INSERT OR IGNORE INTO vendors (id, name, company_name, status, onboarding_status, owner_user_id, created_at)
  VALUES ('ven-0002', 'کافه لیمو', 'کافه لیمو', 'active', 'completed', 'usr-0201', '2026-02-01T09:00:00Z');
INSERT OR IGNORE INTO users (id, first_name, last_name, phone_number, username, email, password, vendor_id)
  VALUES ('usr-0101', 'رضا', 'کریمی', '09121000001', 'reza', 'waiter@naranj.example', 'qiro-waiter-1234', 'ven-0001');
INSERT OR IGNORE INTO users (id, first_name, last_name, phone_number, username, email, password, vendor_id)
  VALUES ('usr-0102', 'مریم', 'صالحی', '09121000002', 'maryam', 'north@naranj.example', 'qiro-waiter-1234',
          'ven-0001');
INSERT OR IGNORE INTO users (id, first_name, last_name, phone_number, username, email, password, vendor_id)
  VALUES ('usr-0201', 'علی', 'نوری', '09140000000', 'ali', 'owner@limoo.example', 'qiro-other-1234', 'ven-0002');
INSERT OR IGNORE INTO staff (user_id, role, branch_ids, permissions)
  VALUES ('usr-0101', 'waiter', '["brn-0001"]', '["waiter.access","orders.view","tables.view"]');
INSERT OR IGNORE INTO staff (user_id, role, branch_ids, permissions)
  VALUES ('usr-0102', 'waiter', '["brn-0002"]', '["waiter.access","orders.view","tables.view"]');
)SQL";

} // namespace

// Installs no routes itself: call installDefaultRoutes() or install() afterwards, when db() is
// ready for them. The tables must exist before seed() writes to them.
StandInCloud::StandInCloud(Options options, QObject *parent) : QObject(parent), options_(std::move(options)) {
    // Port 0 leaves the server on the port it already has; any other value moves it, still on the
    // loopback address only.
    if (options_.port != 0) {
        cloud_.server().stop();
        cloud_.server().listen(QHostAddress::LocalHost, {options_.port});
    }
    openDatabase();
    seed();
}

// The body runs before any member is destroyed, so the holders can still use the database and the
// server while they go. Popping one by one fixes the order, which std::vector's own destructor
// doesn't promise.
StandInCloud::~StandInCloud() {
    // Newest first: a store's keeper, kept after the store, saves it on its way out.
    while (!kept_.empty())
        kept_.pop_back();
}

void StandInCloud::openDatabase() {
    QString dir = options_.dataDirectory;
    // GenericDataLocation doesn't depend on the application's name, so every program that leaves
    // the directory empty shares one store per user.
    if (dir.isEmpty())
        dir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                  .filePath(QStringLiteral("qiro/stand_in_cloud"));
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(dir);
    dbPath_ = QDir(dir).filePath(QStringLiteral("stand_in_cloud.sqlite"));
    db_ = std::make_unique<common::sqlite::Database>(common::sqlite::Database::open(dbPath_, {}));
    // A store made by an earlier run keeps its data: the sample is written once.
    fresh_ = !db_->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vendors'").step();
    // Must follow the fresh_ query: this creates vendors, so asking later would make every store
    // look old and the sample would never be written.
    db_->exec(kSchema);
    log_.setFileName(QDir(dir).filePath(QStringLiteral("stand_in_cloud.log")));
    // Appending keeps the lines of earlier runs. A failed open isn't fatal, as say() skips a log
    // that isn't open.
    log_.open(QIODevice::Append | QIODevice::Text);
}

void StandInCloud::seed() {
    if (fresh_) db_->exec(kSeed);
    // Runs on every start. OR IGNORE leaves existing rows as they are, edits included, but a
    // deleted sample row comes back at the next start. A user row is also skipped when its phone
    // number is already taken.
    db_->exec(kStaffSeed);
}

void StandInCloud::say(const QString &line) {
    // Only the log gets the UTC time stamp; the console shows the bare line.
    const QString stamped = QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + line;
    if (!options_.quiet) {
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        // Flushed at once so a one-time code shows immediately even when stdout is piped and
        // buffered.
        std::fflush(stdout);
    }
    if (log_.isOpen()) {
        log_.write(stamped.toUtf8() + '\n');
        log_.flush();
    }
}

// "data" is present even when null, while "message" appears only when it isn't empty.
HttpResponse StandInCloud::ok(const Json &data, const QString &message) {
    Json body = Json::object();
    body["data"] = data;
    if (!message.isEmpty()) body["message"] = message.toStdString();
    return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
}

HttpResponse StandInCloud::error(int status, const QString &message, const Json &errors, const Json &data) {
    Json body = Json::object();
    body["message"] = message.toStdString();
    // Null means the key is left out; an empty object or array is still sent. With both defaults
    // the body is just {"message": ...}.
    if (!errors.is_null()) body["errors"] = errors;
    if (!data.is_null()) body["data"] = data;
    return HttpResponse::json(status, QByteArray::fromStdString(body.dump()));
}

std::optional<QString> StandInCloud::authenticatedUser(const HttpRequest &request) {
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer ")) return std::nullopt;
    // 7 is the length of "Bearer " with its space. The prefix match is case-sensitive.
    const QString token = QString::fromUtf8(header.mid(7)).trimmed();
    auto st =
        db_->prepare("SELECT user_id FROM tokens WHERE access_token = ? AND revoked = 0 AND access_expires_at > ?");
    st.bind(1, token);
    // Expiry is in whole epoch seconds and the comparison is strict: a token with
    // access_expires_at 4600 works at 4599 and is refused at 4600.
    st.bind(2, static_cast<std::int64_t>(now().toSecsSinceEpoch()));
    if (!st.step()) return std::nullopt;
    return st.get<QString>(0);
}

// Reads the stored code without looking at expires_at or attempts, so an expired code is returned
// too. The phone number is the primary key, so there is at most one.
std::optional<QString> StandInCloud::lastCodeFor(const QString &phone) {
    auto st = db_->prepare("SELECT code FROM otp_codes WHERE phone_number = ?");
    st.bind(1, phone);
    if (!st.step()) return std::nullopt;
    return st.get<QString>(0);
}

void StandInCloud::expireAccessTokens() {
    // Zero is before any current time, so authenticatedUser() refuses every existing token. The
    // refresh columns and revoked stay untouched, which lets a test exercise token refresh.
    auto st = db_->prepare("UPDATE tokens SET access_expires_at = 0");
    st.step();
}

// Each installer works on the same cloud in turn, so one that relies on another's tables or store
// has to come after it.
void installDefaultRoutes(StandInCloud &cloud) {
    installAuthRoutes(cloud);
    installAccountRoutes(cloud);
    installLookupRoutes(cloud);
    installPrintAgentRoutes(cloud);
    installRealtimeRoutes(cloud);
    installSyncRoutes(cloud);
    installLanHubKeyRoutes(cloud);
    installVenueRoutes(cloud);
    installCatalogRoutes(cloud);
    installOrderRoutes(cloud);
    installMediaRoutes(cloud);
    installGeocodingRoutes(cloud);
    installPrinterRoutes(cloud);
    installIconRoutes(cloud);
    installVenueAppearanceRoutes(cloud);
    installFoodExtrasRoutes(cloud);
    installBundleRoutes(cloud);
    installModifierRoutes(cloud);
    installInventoryRoutes(cloud);
    installTablesRoutes(cloud);
    installWaiterRoutes(cloud);
    installDisplaysRoutes(cloud);
    installStaffRoutes(cloud);
    installAssistantRoutes(cloud);
    installSettingsRoutes(cloud);
    installDeliveryRoutes(cloud); // after the venue routes: it shares their zone table
    installPromotionsRoutes(cloud);
    installDashboardRoutes(cloud);
    installSupportRoutes(cloud);
    installActivityRecorder(cloud);
}

} // namespace qiro::testkit

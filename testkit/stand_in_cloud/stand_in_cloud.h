#pragma once

// A stand-in for the vendor's cloud, to try the app on one machine: the
// cloud's routes over FakeCloud on 127.0.0.1, with sample data (one café with
// two branches and its owner) in a SQLite file. It prints each one-time code
// to its console and log, as an SMS would bring it.

#include "common/json/json.h"
#include "common/sqlite/database.h"
#include "testkit/cloud/fake_cloud.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::testkit {

class StandInCloud;

// Each feature adds its routes (and sample data) through a function of this kind.
using StandInRouteInstaller = std::function<void(StandInCloud &)>;

// The sample data, known to tests and written in the README.
namespace standin {
inline const QString kOwnerPhone = QStringLiteral("09120000000");
inline const QString kOwnerPassword = QStringLiteral("qiro-demo-1234");
inline const QString kVendorId = QStringLiteral("ven-0001");
inline const QString kOwnerUserId = QStringLiteral("usr-0001");
inline const QString kVenueId = QStringLiteral("vnu-0001");
inline const QString kBranchCenterId = QStringLiteral("brn-0001");
inline const QString kBranchNorthId = QStringLiteral("brn-0002");
inline const QString kVenueName = QStringLiteral("کافه نارنج");
// The sample branches' names, empty for any other id.
inline QString branchName(const QString &id) {
    if (id == kBranchCenterId) return QStringLiteral("شعبه مرکزی");
    if (id == kBranchNorthId) return QStringLiteral("شعبه شمال");
    return {};
}
// A vendor that signed up but has not set up its venue yet.
inline const QString kNewOwnerPhone = QStringLiteral("09130000000");
inline const QString kNewOwnerPassword = QStringLiteral("qiro-new-1234");
// Staff: a waiter of each branch (waiter.access, orders.view, tables.view),
// and the owner of another vendor.
inline const QString kWaiterPhone = QStringLiteral("09121000001"); // brn-0001
inline const QString kWaiterUserId = QStringLiteral("usr-0101");
inline const QString kNorthWaiterPhone = QStringLiteral("09121000002"); // brn-0002
inline const QString kWaiterPassword = QStringLiteral("qiro-waiter-1234");
inline const QString kOtherVendorId = QStringLiteral("ven-0002");
inline const QString kOtherOwnerPhone = QStringLiteral("09140000000");
inline const QString kOtherOwnerPassword = QStringLiteral("qiro-other-1234");
} // namespace standin

class StandInCloud : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString dataDirectory; // empty: the user's data folder
        quint16 port = 0;      // 0: any free port
        qint64 accessTokenSeconds = 3600;
        qint64 refreshTokenSeconds = 30 * 24 * 3600;
        bool quiet = false; // no console lines (tests)
    };

    explicit StandInCloud(Options options, QObject *parent = nullptr);
    ~StandInCloud() override;

    bool isListening() const { return cloud_.isListening(); }
    quint16 port() const { return cloud_.port(); }
    QUrl baseUrl() const { return cloud_.baseUrl(); }
    QUrl webSocketUrl() const { return cloud_.webSocketUrl(); }
    QString databasePath() const { return dbPath_; }
    // Whether this run made its SQLite file (the sample data was written now).
    bool isFreshStore() const { return fresh_; }
    FakeCloud &fake() { return cloud_; }
    common::sqlite::Database &db() { return *db_; }

    void install(const StandInRouteInstaller &installer) { installer(*this); }
    // Keeps what an installer's routes answer from (a store) for the cloud's lifetime.
    void keepAlive(std::shared_ptr<void> holder) { kept_.push_back(std::move(holder)); }

    // ---- helpers for the installers ----
    // A JSON answer in the cloud's envelope {"data": ...}.
    static HttpResponse ok(const common::json::Json &data, const QString &message = {});
    static HttpResponse error(int status, const QString &message, const common::json::Json &errors = nullptr,
                              const common::json::Json &data = nullptr);
    // The user of the request's bearer token, or nothing (expired, revoked, absent).
    std::optional<QString> authenticatedUser(const HttpRequest &request);
    // A console and log line (never a token; one-time codes are the point).
    void say(const QString &line);

    // ---- what tests use ----
    // The last code sent to a phone number.
    std::optional<QString> lastCodeFor(const QString &phone);
    // Every access token stops working (the next call answers 401).
    void expireAccessTokens();
    QDateTime now() const { return QDateTime::currentDateTimeUtc(); }
    qint64 accessTokenSeconds() const { return options_.accessTokenSeconds; }
    qint64 refreshTokenSeconds() const { return options_.refreshTokenSeconds; }

private:
    void openDatabase();
    void seed();

    Options options_;
    FakeCloud cloud_;
    QString dbPath_;
    std::unique_ptr<common::sqlite::Database> db_;
    QFile log_;
    std::vector<std::shared_ptr<void>> kept_;
    bool fresh_ = true;
};

// The routes of signing in and of the signed-in account.
void installAuthRoutes(StandInCloud &cloud);
// The lookup lists, reachability ping and the app's own reports.
void installLookupRoutes(StandInCloud &cloud);
// Password recovery by a code sent to the phone, and the set-up of a new
// vendor (with a sample account that has not done it yet).
void installAccountRoutes(StandInCloud &cloud);
// Pairing print agents, with the vendor's confirmation of a code.
void installPrintAgentRoutes(StandInCloud &cloud);
// "/broadcasting/auth" for the signed-in user's own vendor, branches and
// person only.
void installRealtimeRoutes(StandInCloud &cloud);
// Whether the request's user may join the channel it names.
bool mayJoinChannel(StandInCloud &cloud, const HttpRequest &request);
// Broadcasts an event with its data as the cloud does; answers how many got it.
int publishRealtimeEvent(StandInCloud &cloud, const QString &channel, const QString &event,
                         const common::json::Json &data);
// The offline sync push, and the LAN hub's order routes for workers.
void installSyncRoutes(StandInCloud &cloud);
// The branch stations' LAN hub keys: registered by a station, read by workers.
void installLanHubKeyRoutes(StandInCloud &cloud);
// The catalog: menus, categories, foods, dietary tags, icon packs, bulk creation, sample pictures.
void installCatalogRoutes(StandInCloud &cloud);
// The next commit of an imported menu is applied but its answer is lost (504),
// as when a connection drops on the way back.
void loseNextImportCommitAnswer(StandInCloud &cloud);
// Chunked media uploads, served back under "/stand-in-media/<id>"; food saves
// in the catalog's routes attach them by their upload ids.
void installMediaRoutes(StandInCloud &cloud);
// Cuts the stand-in off (nothing listens; its port is kept) or brings it back.
void setStandInReachable(StandInCloud &cloud, bool reachable);
// SIGUSR1 cuts the stand-in off, SIGUSR2 brings it back (for `make run`).
void watchReachabilitySignals(StandInCloud &cloud);
// Venues, branches and their opening hours, over the sample café.
void installVenueRoutes(StandInCloud &cloud);
// A pushed offline change of a venue or branch, applied to the venue store as
// its own route would: {"server_id"} or {"code", "error_message"}. `id` is the
// store's id of the record (empty for a create).
common::json::Json applyVenueSyncChange(StandInCloud &cloud, const QString &vendor, const QString &entity,
                                        const QString &action, const QString &id, const common::json::Json &data);
// The order routes with sample orders of today for the centre branch.
void installOrderRoutes(StandInCloud &cloud);
// An order the order routes hold, by id.
std::optional<common::json::Json> standInOrder(StandInCloud &cloud, const QString &id);
// Fills an order event's data with what the cloud's notice says of the order:
// its title, body, number, kind and total.
void describeStandInOrderEvent(common::json::Json &data, const std::string &event, const common::json::Json &order);
// Place search and reverse geocoding ("/map", and a "/nominatim" fallback).
void installGeocodingRoutes(StandInCloud &cloud);
// Icon packs: system and custom packs, pack creation, icon upload and delete,
// with the icons' files served under "/stand-in-icons/<id>".
void installIconRoutes(StandInCloud &cloud);
// An icon as the cloud sends it inside a category ("icon"), none when unknown.
std::optional<common::json::Json> standInIcon(StandInCloud &cloud, const QString &iconId);
// A venue's menu look, the theme studio and preview links, and a small web
// studio ("/theme-studio") and preview page on the stand-in itself.
void installVenueAppearanceRoutes(StandInCloud &cloud);
// A food's out-of-stock windows and the AI's recipe draft.
void installFoodExtrasRoutes(StandInCloud &cloud);
// Bundles of the sample café's foods, with their price figures computed here.
void installBundleRoutes(StandInCloud &cloud);
// An ingredient the inventory holds, by id, as the cloud answers it.
std::optional<common::json::Json> standInIngredient(StandInCloud &cloud, const QString &id);
// The modifier library: groups, items, child-group links (under a group or an
// item), per-branch overrides and item formulas, with a café's sample groups.
void installModifierRoutes(StandInCloud &cloud);
// The library's groups of these ids (whole, with their items), as a food carries
// them; with a branch, as that branch sells them (its availability and prices).
common::json::Json standInModifierGroupsFor(StandInCloud &cloud, const std::vector<std::string> &ids,
                                            const std::string &branchId = {});
// The library's groups a sample food offers in the menu tree while the
// vendor has attached none of its own (none for most foods).
common::json::Json standInModifierGroups(StandInCloud &cloud, const std::string &foodId, const std::string &branchId);
// The inventory: unit categories, ingredients, branch stock, stock documents,
// the ledger, analytics and the recipes of foods and modifier items.
void installInventoryRoutes(StandInCloud &cloud);
// Tables, sections, seatings and QR codes with sample data.
void installTablesRoutes(StandInCloud &cloud);
// Grows the centre branch's floor to `tableCount` tables over four sections;
// answers the ids of the branch's tables in their order.
QStringList growStandInFloor(StandInCloud &cloud, int tableCount);
// The tables of the tables' store on the given branches (all of them when
// `branchId` is empty): id, table_number, capacity, is_active and branch_id,
// in the tables page's order. None before the tables' routes are installed.
std::optional<common::json::Json> standInTablesOnBranches(StandInCloud &cloud, const QStringList &branchIds,
                                                          const QString &branchId);
// True the first time a sample set of orders named `name` is asked for in
// this data folder: a restart on the folder writes no second copy.
bool claimStandInOrderSeed(StandInCloud &cloud, const QString &name);
// Open dine-in orders of a branch, spread over the given tables.
void addStandInDineInOrders(StandInCloud &cloud, const QString &branchId, const QStringList &tableIds, int count);
// A seating change pushed by the offline sync (entity "table" or
// "table_session": start_session, extend_time, update_session, join_tables,
// unjoin_table, release_table; the hub's release and close_session), applied
// as its own route would. Answers
// {"server_id"} (the seating's id; the table's for a release), or a refusal
// with "code", "error_message" and "retryable". Session ids must already be
// the cloud's.
common::json::Json applyStandInTableSync(StandInCloud &cloud, const QString &action, const common::json::Json &data);
// A seating's staff actions (the waiter's history).
void installWaiterRoutes(StandInCloud &cloud);
// The waiter's sample floor: 130 tables and open orders past a first page.
void seedStandInWaiterFloor(StandInCloud &cloud);
// TV menu displays: three samples, TVs waiting with pairing codes, every display route.
void installDisplaysRoutes(StandInCloud &cloud);
// Adds `count` offline displays named `namePrefix` + 1, 2, ... (long lists in tests).
void addStandInDisplays(StandInCloud &cloud, int count, const QString &namePrefix);
// Adds `count` priced ingredients named `namePrefix` + 1, 2, ... (long lists in tests).
void addStandInIngredients(StandInCloud &cloud, int count, const QString &namePrefix);
// Staff: employees (phone check, one-time code on the console), the permission
// catalogue, roles, and the activity log of the changes made here.
void installStaffRoutes(StandInCloud &cloud);
// Couriers and the vendor zones' branch links (sample couriers, and vendor
// zones around the sample branches).
void installDeliveryRoutes(StandInCloud &cloud);
// Adds `count` employees (waiters of the centre branch), for long lists.
void addStandInEmployees(StandInCloud &cloud, int count);
// One entry of the activity log: who acted, what and where, with the values
// before and after ({"old", "new"} in `properties`) for a change.
struct StandInActivity {
    QString userId;
    QString category; // "auth", "employees", "catalog", "orders", "inventory", "settings", "venues", "printers"
    QString action;   // e.g. "food.update"
    QString title;
    QString description;
    QString branchId; // empty: none
    common::json::Json properties = nullptr;
};
void recordStandInActivity(StandInCloud &cloud, const StandInActivity &activity);
// Every change a signed-in user makes through the stand-in's routes (and each
// sign-in and sign-out) goes into the activity log, with the record's values
// before and after. Routes that log their own changes (employees, roles) are left to them.
void installActivityRecorder(StandInCloud &cloud);
// Replaces the activity log with `count` sample entries, for long lists.
void addStandInActivityEntries(StandInCloud &cloud, int count);
// The assistant: a scripted chat answered as an event stream (replies with a
// chart, a food it creates once asked to, follow-ups), the image templates and
// an image generation that returns a processed copy of the food's picture.
void installAssistantRoutes(StandInCloud &cloud);
// A food made as the catalog's create route makes it; none without the catalog's routes.
std::optional<common::json::Json> standInCreateFood(StandInCloud &cloud, const QString &vendor,
                                                    const common::json::Json &body);
// The drawn sample picture the catalog serves at "/media/catalog/<name>.png".
QByteArray standInCatalogPicture(const QString &name);
// Settings: profile and picture, business profile, the credentials change
// (its code on the console) and the account's sessions.
void installSettingsRoutes(StandInCloud &cloud);
// Promotions with their rules, codes and figures; they price the orders the order routes take.
void installPromotionsRoutes(StandInCloud &cloud);
// Called with each order the order routes take, after its id is given and before it is stored.
void addStandInOrderHook(StandInCloud &cloud, std::function<void(common::json::Json &order)> hook);
// Support: the summary, tickets with pictures and replies (the team answers a
// few seconds after each reply), and each user's tutorial progress.
void installSupportRoutes(StandInCloud &cloud);
// How long the team takes to answer a reply (4 s unless set).
void setStandInSupportAnswerDelay(StandInCloud &cloud, int milliseconds);
// The next `count` replies are stored but their answers never reach the app.
void loseNextStandInSupportReplyAnswers(StandInCloud &cloud, int count);
// Everything the built features call.
// Today's dashboard summary, computed from the stand-in's own orders and stock.
void installDashboardRoutes(StandInCloud &cloud);
// Every stored order, as the cloud keeps it (for the summary).
std::vector<common::json::Json> standInOrders(StandInCloud &cloud);
// The business day of a moment: a café's day starts at 04:00 local time, so
// a sale after midnight still counts for the evening it belongs to.
QDate standInBusinessDay(const QDateTime &at);
// The stock figures of a branch (all branches when empty) for one business day.
common::json::Json standInStockSummary(StandInCloud &cloud, const QString &branchId, QDate day);

void installDefaultRoutes(StandInCloud &cloud);

// An order create that reached the cloud through the offline sync push.
struct SyncedOrderOutcome {
    bool handled = false;           // false: not an order request (left to the sync records alone)
    std::optional<QString> refusal; // the cloud's message when it refuses the order
    QString id;                     // the order's id (the first one for a repeated client order id)
    std::optional<std::int64_t> orderNumber;
};
// Places the order in the order routes' store, as their create route would.
SyncedOrderOutcome acceptSyncedOrder(StandInCloud &cloud, const QString &localId, const common::json::Json &data);
// A queued status change, cancellation or payment of an order the order
// routes' store holds (by id or client order id), applied as their routes
// would; not handled when the store does not hold it.
SyncedOrderOutcome applySyncedOrderChange(StandInCloud &cloud, const QString &action, const QString &orderRef,
                                          const common::json::Json &data);

} // namespace qiro::testkit

/*
 * Reads and changes the tables, their seatings and the sections through whichever source can
 * answer at the moment. A read asks the running hub first, then the worker link, the cloud, the
 * local database and last the text kept in preferences, and what the worker or the cloud answers
 * to a list is stored for those last two. Creating, editing and deleting a table or section goes
 * to the cloud alone, then drops the cached lists and tells the hub. A seating change is taken by
 * the hub or the worker when one is there, else it runs as an offline-first write that can change
 * the local row and queue an envelope. Both repositories share the collaborators in c_, of which
 * the hub, worker, network, clock, database and preferences may each be absent.
 */
#include "features/tables/data/tables_repository.h"

// Every catch-all below lets WaitAbandoned through: when the app closes, a
// wait ends there and nothing after it may run on what is gone.
#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/networking/api_path.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/network_service.h"
#include "core/storage/preferences_storage.h"
#include "core/sync/offline_first_write.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_mutation_envelope.h"

#include <QCryptographicHash>
#include <QDebug>

#include <chrono>

namespace qiro::app::tables {

namespace {

std::string tablesStdText(const QString &t) { return t.toStdString(); }

// The offline change's data: the record's key first, then the body sent.
Json withBody(const char *key, const QString &id, const Json &body) {
    // The id goes in before the loop, so a body that carried the same key would replace it. With
    // key "table_id", id "T1" and a body holding only status, the result holds table_id "T1" and
    // that status.
    Json data = Json::object({{key, tablesStdText(id)}});
    for (const auto &[k, v] : body.items())
        data[k] = v;
    return data;
}

const QString kTablesPath = QStringLiteral("/v1/vendor/tables");
const QString kGroupsPath = QStringLiteral("/v1/vendor/table-groups");
const QString kSessionsPath = QStringLiteral("/v1/vendor/table-sessions");
// Fifteen minutes, for the cloud reads of lists and of single records. The reads that refill the
// hub set no cache policy.
constexpr auto kListCacheTtl = std::chrono::seconds(900);

// Tables and sections list each other (counts, a table's section): a write to
// either drops both cached lists.
void invalidateFloor(CachedApiClient &api) {
    // Called after the cloud took a write, so a failed write, which throws before this, leaves the
    // cached lists as they were.
    api.invalidateCacheGroup(QStringLiteral("GET|") + kTablesPath);
    api.invalidateCacheGroup(QStringLiteral("GET|") + kGroupsPath);
}

// An answer that is not an array, null included, reads as no rows instead of an error. The callers
// then treat it like an empty list.
std::vector<Json> tablesJsonList(const Json &data) {
    std::vector<Json> out;
    if (!data.is_array()) return out;
    for (const Json &item : data)
        out.push_back(item);
    return out;
}

// The text written here is what both list methods parse back from preferences as their last
// source, so each item's toJson and fromJson must stay a matching pair.
template <class T>
QString listJsonText(const std::vector<T> &items) {
    Json list = Json::array();
    for (const T &item : items)
        list.push_back(item.toJson());
    return QString::fromStdString(list.dump());
}

// The needle must already be in lower case: only the text is lowered here. A text that is unset
// matches nothing.
bool tablesTextContains(const OptText &text, const QString &needle) { return text && text->toLower().contains(needle); }

// A worker still connecting is given its moment before the lists go elsewhere.
QCoro::Task<bool> tablesWorkerReady(TablesWorkerLink *worker) {
    // No link at all answers false, so the callers need no null test of their own. A link that is
    // neither connecting nor connected also answers false, without a wait.
    if (!worker) co_return false;
    if (worker->state() == lan::LanConnectionState::connecting) co_return co_await worker->waitForConnection();
    co_return worker->state() == lan::LanConnectionState::connected;
}

} // namespace

// ---- payloads ----

Json TablePayload::toJson() const {
    Json j = Json::object();
    // Branch and group always go, as null when unset: an edit that leaves the group clears it.
    j["branch_id"] = branchId.isEmpty() ? Json(nullptr) : Json(tablesStdText(branchId));
    // Unset and empty are one case here: both send null. The optional keys below differ: an empty
    // venue is left out, and an unset name or capacity is left out too, while a name set to empty
    // text is still sent.
    j["table_group_id"] = tableGroupId && !tableGroupId->isEmpty() ? Json(tablesStdText(*tableGroupId)) : Json(nullptr);
    j["table_number"] = tablesStdText(tableNumber);
    if (venueId && !venueId->isEmpty()) j["venue_id"] = tablesStdText(*venueId);
    if (name) j["name"] = tablesStdText(*name);
    if (capacity) j["capacity"] = *capacity;
    j["seating_duration_minutes"] = seatingDurationMinutes;
    j["is_active"] = isActive;
    return j;
}

// The menus key is sent even when the list is empty, but printers has three cases: unset leaves
// the key out, an empty list sends an empty array, and a filled one sends its items. A caller that
// did not touch the printers must leave them unset rather than empty.
Json TableGroupPayload::toJson() const {
    Json j = Json::object();
    j["branch_id"] = tablesStdText(branchId);
    if (venueId && !venueId->isEmpty()) j["venue_id"] = tablesStdText(*venueId);
    j["name"] = tablesStdText(name);
    if (description) j["description"] = tablesStdText(*description);
    j["sort_order"] = sortOrder;
    Json menus = Json::array();
    for (const TableGroupMenuModel &m : branchMenus)
        menus.push_back(m.toJson());
    j["branch_menus"] = menus;
    if (printers) {
        Json list = Json::array();
        for (const auto &p : *printers)
            list.push_back(p.toJson());
        j["printers"] = list;
    }
    j["is_active"] = isActive;
    return j;
}

// A new seating has nothing to clear, so empty customer texts are left out of the body. The
// status, seats and duration are sent whatever their values.
Json StartTableSessionPayload::toJson() const {
    Json j = Json::object();
    j["status"] = tablesStdText(waiterStatusText(status));
    j["occupied_seats"] = occupiedSeats;
    j["session_duration_minutes"] = sessionDurationMinutes;
    if (!customerName.isEmpty()) j["customer_name"] = tablesStdText(customerName);
    if (!customerPhone.isEmpty()) j["customer_phone"] = tablesStdText(customerPhone);
    if (!tableNotes.isEmpty()) j["table_notes"] = tablesStdText(tableNotes);
    return j;
}

// Each field is optional, and just those set are sent. Unlike the payload that starts a seating,
// an empty text counts as set: customerName holding "" sends an empty name, while an unset
// customerName sends no key. The offline branch of updateSession follows the same rule on the
// local row.
Json UpdateTableSessionPayload::toJson() const {
    Json j = Json::object();
    if (status) j["status"] = tablesStdText(waiterStatusText(*status));
    if (occupiedSeats) j["occupied_seats"] = *occupiedSeats;
    if (customerName) j["customer_name"] = tablesStdText(*customerName);
    if (customerPhone) j["customer_phone"] = tablesStdText(*customerPhone);
    if (tableNotes) j["table_notes"] = tablesStdText(*tableNotes);
    return j;
}

// ---- tables: sources ----

bool TablesRepository::hubRunning() const { return c_.hub && c_.hub->running(); }
// Unlike tablesWorkerReady, this does not wait for a link that is still connecting. The seating
// changes and detail use it, so during that moment they go past the worker to the next source.
bool TablesRepository::workerConnected() const {
    return c_.worker && c_.worker->state() == lan::LanConnectionState::connected;
}
// With no network service to ask, the cloud counts as reachable and the call itself shows whether
// it is.
bool TablesRepository::cloudReachable() const { return !c_.network || c_.network->cloudAvailable(); }
qint64 TablesRepository::nowMs() const { return now().toMSecsSinceEpoch(); }
// The collaborators' clock, when there is one, decides the time, so the seated time and the ids
// built from nowMs follow it. Without one the system clock is used.
QDateTime TablesRepository::now() const { return c_.clock ? c_.clock->now() : QDateTime::currentDateTime(); }

// Builds an id for a seating that no server has named yet, from the time and a short number drawn
// from the table id. The same table at the same millisecond gives the same id; two tables seated
// at one millisecond differ only by the four digits, which can coincide.
QString TablesRepository::offlineSessionId(const QString &tableId, qint64 nowMs) {
    // A stable hash (not qHash, which is seeded per process).
    const QByteArray digest = QCryptographicHash::hash(tableId.toUtf8(), QCryptographicHash::Sha1);
    // Folds the first four digest bytes into one number, the first byte highest. Bytes 00 00 01 02
    // give 1 * 256 + 2 = 258. The cast to quint8 matters: a char may be signed, and a negative one
    // would set all the higher bits.
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<quint8>(digest[i]);
    // Exactly four digits come out: short numbers are padded on the left and long ones keep their
    // leading digits. So 258 becomes "0258" and 3735928559 becomes "3735"; with time 1700000000000
    // the first gives "session_1700000000000_0258".
    const QString digits = QString::number(value).rightJustified(4, u'0').left(4);
    return QStringLiteral("session_%1_%2").arg(nowMs).arg(digits);
}

// None means either no database or no such row; callers treat the two alike. The model is a copy,
// so a change to it lasts only once writeLocal has stored it.
std::optional<TableModel> TablesRepository::localTable(const QString &id) const {
    if (!c_.database) return std::nullopt;
    const std::optional<Json> row = c_.database->getLocalTableById(id);
    if (!row) return std::nullopt;
    return TableModel::fromJson(*row);
}

// Stores the whole table, seating included, so callers read the row with localTable, change the
// copy and hand it back here. Without a database it does nothing.
void TablesRepository::writeLocal(const TableModel &table) {
    if (c_.database) c_.database->upsertLocalTable(table.toJson());
}

// A seating is kept inside its table's row, not on its own. The row is found by session.tableId,
// and a table that is not held locally is skipped rather than created, since a seating alone does
// not carry the table's number or capacity.
void TablesRepository::giveSessionToRow(const TableSessionModel &session) {
    std::optional<TableModel> row = localTable(session.tableId);
    if (!row) return;
    row->activeSession = session;
    writeLocal(*row);
}

// A table's cached copy carries its seating, so a seating change makes the tables group stale as
// well as the sessions group.
void TablesRepository::dropSessionCaches() {
    c_.api.invalidateCacheGroup(QStringLiteral("GET|") + kTablesPath);
    c_.api.invalidateCacheGroup(QStringLiteral("GET|") + kSessionsPath);
}

// Finds a seating by its own id. Local rows are reached by table id, so every row is read until
// one holds that seating; change then edits it in place and the row is stored. Returns the seating
// as changed, or none when there is no database or no row holds it, and in that case change is
// never called.
std::optional<TableSessionModel>
TablesRepository::changeLocalSession(const QString &sessionId, const std::function<void(TableSessionModel &)> &change) {
    if (!c_.database) return std::nullopt;
    for (const Json &row : c_.database->getLocalTables()) {
        TableModel t = TableModel::fromJson(row);
        if (!t.activeSession || t.activeSession->id != sessionId) continue;
        change(*t.activeSession);
        writeLocal(t);
        return t.activeSession;
    }
    return std::nullopt;
}

// For a change the hub has already made: nothing is sent from here. The cached cloud answers date
// from before it, so they are dropped before the seating is returned.
ApiResponse<TableSessionModel> TablesRepository::hubSession(const TableSessionModel &session) {
    dropSessionCaches();
    return ApiResponse<TableSessionModel>{session};
}

// Awaits a worker call and turns its answer into a seating. With KeepRow::yes the seating also
// goes into the local table row. A call that throws passes its error to the caller before the row
// or the caches are touched.
QCoro::Task<ApiResponse<TableSessionModel>> TablesRepository::workerSession(QCoro::Task<Json> call, KeepRow keep) {
    const Json data = co_await std::move(call);
    TableSessionModel s = TableSessionModel::fromJson(data);
    if (keep == KeepRow::yes) giveSessionToRow(s);
    dropSessionCaches();
    co_return ApiResponse<TableSessionModel>{s};
}

// The cloud's counterpart of workerSession, used as the cloud step of an offline-first write. It
// drops no caches itself: each caller does so after run(), which then covers the locally kept
// change too.
QCoro::Task<ApiResponse<TableSessionModel>> TablesRepository::cloudSession(QCoro::Task<ApiResponse<>> call,
                                                                           KeepRow keep) {
    const ApiResponse<> answer = co_await std::move(call);
    TableSessionModel s = TableSessionModel::fromJson(answer.data);
    if (keep == KeepRow::yes) giveSessionToRow(s);
    co_return answer.withData(s);
}

// An empty list adds nothing to the database, so rows already there stay. The preferences text is
// kept per branch, so a list of every branch, which has no id to file it under, goes to the
// database only. A database error is logged and dropped: the list was read and must still reach
// the screen.
void TablesRepository::storeTables(const std::vector<TableModel> &tables, const std::optional<QString> &branchId) {
    if (c_.database && !tables.empty()) {
        try {
            std::vector<Json> rows;
            for (const TableModel &t : tables)
                rows.push_back(t.toJson());
            c_.database->upsertLocalTables(rows);
        } catch (const std::exception &e) {
            qDebug() << "[TablesRepository] local store failed:" << e.what();
        }
    }
    if (c_.preferences && branchId && !branchId->isEmpty())
        c_.preferences->setBranchTablesCache(*branchId, listJsonText(tables));
}

// Builds the task that refills the hub from the cloud, without running it. The caller either
// awaits it, when the hub is empty, or spawns it and answers at once. The account generation is
// taken here, when the task is built, so a change of account data before or during the read is
// noticed.
std::function<QCoro::Task<void>()> TablesRepository::hubRefresh(std::optional<QString> branchId, QString search) {
    const int generation = c_.preferences ? c_.preferences->accountDataGeneration() : 0;
    Json query = Json::object();
    if (branchId && !branchId->isEmpty()) query["branch_id"] = tablesStdText(*branchId);
    if (!search.trimmed().isEmpty()) query["search"] = tablesStdText(search.trimmed());
    // The task gets its own copy of the collaborators because, once spawned, it can still be
    // running after this repository object is gone. It must not capture this.
    TablesCollaborators c = c_;
    return [c, generation, branchId, query]() -> QCoro::Task<void> {
        try {
            // Before the read: a seating changed here meanwhile keeps the hub's copy.
            const TablesReadMark mark = c.hub ? c.hub->readMark() : TablesReadMark{};
            // Every page: the hub serves the whole branch.
            std::vector<TableModel> fresh;
            // Pages are gathered before anything is seeded, so an error on a later page drops the
            // whole read instead of giving the hub part of it. With a last page of 3 it asks for
            // pages 1, 2 and 3 and stops; an answer that names no last page ends after the first.
            // A hundred pages is the upper bound.
            for (int page = 1; page <= 100; ++page) {
                CachedGetOptions options;
                options.query = query;
                // The first request carries no page key; the number is added from the second page
                // on.
                if (page > 1) options.query["page"] = page;
                const ApiResponse<> answer = co_await c.api.get(kTablesPath, options);
                // Checked after each await: if the account data changed while the page was on its
                // way, the rows belong to the earlier data and must reach neither the hub nor the
                // local store.
                if (c.preferences && c.preferences->accountDataGeneration() != generation) co_return;
                for (const Json &item : tablesJsonList(answer.data))
                    fresh.push_back(TableModel::fromJson(item));
                const PaginationMeta meta = PaginationMeta::fromJson(answer.meta);
                if (!meta.lastPage || page >= *meta.lastPage) break;
            }
            // An empty answer seeds nothing and leaves the hub's tables as they are.
            if (fresh.empty() || !c.hub) co_return;
            // The mark was taken before the first request, so the hub can tell which of its
            // seatings changed while the pages were being read.
            c.hub->seedTablesReadAt(fresh, mark);
            TablesRepository(c).storeTables(fresh, branchId);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    };
}

// Not a coroutine itself: it hands back the other overload's task. That overload takes its
// parameters by value, so its frame holds its own copy of the empty callback after this function
// has returned.
QCoro::Task<TablesPageResult> TablesRepository::list(std::optional<QString> branchId, int page,
                                                     std::optional<int> perPage, QString search) {
    const FreshPage none;
    return list(std::move(branchId), page, perPage, std::move(search), none);
}

// Tries each source in turn and returns the first usable answer. The hub and the worker answer
// with everything they hold, whatever page was asked for; only the cloud gets page and perPage.
// The callback is for a fresher copy that arrives after the answer, and it may be called after
// this task has finished.
QCoro::Task<TablesPageResult> TablesRepository::list(std::optional<QString> branchId, int page,
                                                     std::optional<int> perPage, QString search,
                                                     FreshPage onBackgroundRefresh) {
    // "all" and an empty id both mean every branch. Folding them into an unset value here lets the
    // code below test one case only, and keeps "all" from being sent to the cloud as a branch id.
    if (branchId && (branchId->isEmpty() || *branchId == QLatin1String("all"))) branchId.reset();
    const QString branch = branchId.value_or(QString());
    const QString trimmed = search.trimmed();

    // A running hub ends the method in this block. The worker, cloud and offline sources below are
    // not tried, even when the hub has no tables to give.
    if (hubRunning()) {
        std::vector<TableModel> tables = c_.hub->tables(branch, trimmed);
        if (cloudReachable()) {
            const std::function<QCoro::Task<void>()> refresh = hubRefresh(branchId, trimmed);
            // A hub that holds nothing of the branch yet (just started, first
            // sign-in) is filled from the cloud before it answers.
            if (c_.hub->tables(branch, QString()).empty()) {
                // The emptiness test above leaves out the search on purpose: a search that matches
                // nothing in a filled hub must not make the screen wait for the cloud. The refresh
                // swallows ordinary failures, so the hub is simply read again and may still be
                // empty.
                co_await refresh();
                tables = c_.hub->tables(branch, trimmed);
            } else if (onBackgroundRefresh) {
                // What the cloud adds to the hub's copy (another branch's tables on an every-branch
                // list, another device's table) reaches the list shown from it, not the next reload.
                std::vector<Json> shown;
                // A snapshot of what this call answers with, taken now because the tables
                // themselves are moved into the result below. After the refresh it is compared
                // with the hub's new state.
                for (const TableModel &t : tables)
                    shown.push_back(t.toJson());
                // Captures copies, with no this, since it runs on after this call has answered.
                // The refresh is among them because a lambda coroutine reads its captures from the
                // lambda object, which must therefore live as long as the await on it.
                auto told = [refresh, hub = c_.hub, branch, trimmed, onBackgroundRefresh,
                             shown = std::move(shown)]() -> QCoro::Task<void> {
                    co_await refresh();
                    std::vector<TableModel> fresh = hub->tables(branch, trimmed);
                    std::vector<Json> now;
                    for (const TableModel &t : fresh)
                        now.push_back(t.toJson());
                    // The rows are compared as JSON and in order, so a changed field, a new table
                    // or a new order each count as news. When nothing differs the callback is not
                    // called, which spares the view a needless redraw.
                    if (now == shown) co_return;
                    const qint64 count = static_cast<qint64>(fresh.size());
                    onBackgroundRefresh(TablesPageResult{std::move(fresh), PaginationMeta::fromCount(count)});
                };
                // Spawned, not awaited: the hub's copy is shown at once and the cloud's additions
                // follow through the callback.
                common::spawn(std::move(told), QStringLiteral("tables hub refresh"));
            } else {
                // Nobody listens for the fresher copy here, so the refresh just brings the hub and
                // the local store up to date for the next read.
                common::spawn(refresh, QStringLiteral("tables hub refresh"));
            }
        }
        // The count is taken before the move. The braces below are evaluated from left to right,
        // so a size read inside them would come from a vector already moved from.
        const qint64 count = static_cast<qint64>(tables.size());
        co_return TablesPageResult{std::move(tables), PaginationMeta::fromCount(count)};
    }
    if (co_await tablesWorkerReady(c_.worker)) {
        try {
            const QString path = QStringLiteral("/api/lan/tables");
            const std::optional<std::vector<Json>> rows = co_await c_.worker->fetch(path, branch, trimmed);
            // An unset result means the worker gave no answer, and the cloud is tried next, as it
            // is after an error. An empty list is a real answer and is returned as such.
            if (rows) {
                std::vector<TableModel> tables;
                for (const Json &row : *rows)
                    tables.push_back(TableModel::fromJson(row));
                storeTables(tables, branchId);
                const qint64 count = static_cast<qint64>(tables.size());
                co_return TablesPageResult{std::move(tables), PaginationMeta::fromCount(count)};
            }
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    if (cloudReachable()) {
        try {
            CachedGetOptions options;
            options.query = Json::object({{"page", page}});
            if (perPage) options.query["per_page"] = *perPage;
            if (branchId) options.query["branch_id"] = tablesStdText(*branchId);
            if (!trimmed.isEmpty()) options.query["search"] = tablesStdText(trimmed);
            options.cachePolicy = CachePolicy{kListCacheTtl};
            // The lambda holds only the callback, not this repository, since the cache may call it
            // after the list has been answered and the repository let go.
            if (onBackgroundRefresh)
                options.onBackgroundRefresh = [onBackgroundRefresh](const ApiResponse<> &fresh) {
                    TablesPageResult result;
                    try {
                        // The whole page is read before the callback runs, so one unreadable row
                        // cannot pass a half-filled page to the view.
                        for (const Json &item : tablesJsonList(fresh.data))
                            result.tables.push_back(TableModel::fromJson(item));
                        result.meta = PaginationMeta::fromJson(fresh.meta);
                    } catch (const std::exception &e) {
                        // A fresh answer that cannot be read leaves the shown page as it is.
                        qDebug() << "[TablesRepository] fresh page unreadable:" << e.what();
                        return;
                    }
                    onBackgroundRefresh(result);
                };
            // The awaited answer may be the cache's copy. It is stored and returned like a fresh
            // one, with the page numbers the answer itself carries, so a caller can go on to the
            // next page.
            const ApiResponse<> answer = co_await c_.api.get(kTablesPath, options);
            std::vector<TableModel> tables;
            for (const Json &item : tablesJsonList(answer.data))
                tables.push_back(TableModel::fromJson(item));
            storeTables(tables, branchId);
            PaginationMeta meta = PaginationMeta::fromJson(answer.meta);
            co_return TablesPageResult{std::move(tables), meta};
        } catch (const std::exception &e) {
            qDebug() << "[TablesRepository] cloud list failed:" << e.what();
        }
    }
    // Offline sources answer everything they hold as page 1.
    if (page > 1) co_return TablesPageResult{{}, PaginationMeta::fromCount(0), true};
    // The last two sources answer with the offline mark set. The database filters by branch and
    // search itself; when it has no match the method goes on to the preferences text rather than
    // answering empty.
    if (c_.database) {
        try {
            std::vector<TableModel> tables;
            for (const Json &row : c_.database->getLocalTables(branch, trimmed))
                tables.push_back(TableModel::fromJson(row));
            if (!tables.empty()) {
                const qint64 count = static_cast<qint64>(tables.size());
                co_return TablesPageResult{std::move(tables), PaginationMeta::fromCount(count), true};
            }
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    // The text is filed by branch id, so a list of every branch cannot be looked up and goes
    // straight to the empty answer below.
    if (c_.preferences && branchId) {
        try {
            const std::optional<QString> text = c_.preferences->getBranchTablesCache(*branchId);
            if (text && !text->isEmpty()) {
                const Json list = Json::parse(text->toStdString());
                const QString needle = trimmed.toLower();
                std::vector<TableModel> tables;
                for (const Json &row : tablesJsonList(list)) {
                    TableModel t = TableModel::fromJson(row);
                    // The text holds plain rows, so the search is done here: a table stays if its
                    // name or its number contains the needle, in any letter case. "VIP" finds "vip
                    // 2"; an empty needle keeps every row.
                    if (!needle.isEmpty() && !tablesTextContains(t.name, needle) &&
                        !t.tableNumber.toLower().contains(needle))
                        continue;
                    tables.push_back(std::move(t));
                }
                const qint64 count = static_cast<qint64>(tables.size());
                co_return TablesPageResult{std::move(tables), PaginationMeta::fromCount(count), true};
            }
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    // Nothing was found anywhere. The list is marked offline only if the cloud cannot be reached,
    // so a reachable cloud whose call failed gives an empty list without the mark.
    co_return TablesPageResult{{}, PaginationMeta::fromCount(0), !cloudReachable()};
}

// Looks in the hub, then in the local row if a worker link is up, then asks the cloud, and at last
// takes the local row however old it is. A hub that does not know the table does not end the
// search.
QCoro::Task<TableModel> TablesRepository::detail(QString tableId) {
    if (hubRunning())
        if (std::optional<TableModel> t = c_.hub->table(tableId)) co_return *t;
    if (workerConnected())
        if (std::optional<TableModel> t = localTable(tableId)) co_return *t;
    if (cloudReachable()) {
        try {
            CachedGetOptions options;
            options.cachePolicy = CachePolicy{kListCacheTtl};
            options.onBackgroundRefresh = [](const ApiResponse<> &) {};
            const QString path = kTablesPath + u'/' + apiPathSegment(tableId);
            const ApiResponse<> answer = co_await c_.api.get(path, options);
            TableModel table = TableModel::fromJson(answer.data);
            // The store has its own try so that a database failure cannot reach the outer catch,
            // which would throw away a good cloud answer and fall back to the older local row.
            try {
                writeLocal(table);
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (...) {
            }
            co_return table;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    // Reached when the cloud is out of reach or its call failed, whatever the reason. The notFound
    // error below therefore also covers a network failure for a table not held locally.
    if (std::optional<TableModel> t = localTable(tableId)) co_return *t;
    throw AppError(AppErrorCode::notFound, QStringLiteral("میز مورد نظر یافت نشد."));
}

// Cloud only: there is no offline copy of this write, so an error reaches the caller with the
// caches and the hub untouched. The hub is seeded only from an answer that carries an id.
QCoro::Task<TableModel> TablesRepository::create(TablePayload payload) {
    const Json body = payload.toJson();
    const ApiResponse<> answer = co_await c_.api.post(kTablesPath, body);
    invalidateFloor(c_.api);
    TableModel table = TableModel::fromJson(answer.data);
    // The hub answers the lists: it holds the new table at once.
    if (hubRunning() && !table.id.isEmpty()) c_.hub->seedTables({table});
    co_return table;
}

QCoro::Task<TableModel> TablesRepository::update(QString tableId, TablePayload payload) {
    const Json body = payload.toJson();
    const QString path = kTablesPath + u'/' + apiPathSegment(tableId);
    const ApiResponse<> answer = co_await c_.api.put(path, body);
    invalidateFloor(c_.api);
    TableModel table = TableModel::fromJson(answer.data);
    // The lists are answered from the hub while it runs, so without this they would go on showing
    // the table as it was before the edit until a refresh replaced it.
    if (hubRunning() && !table.id.isEmpty()) c_.hub->seedTables({table});
    co_return table;
}

// The order matters: the cloud must accept the delete before the caches are dropped and the hub
// forgets the table. If the call throws, the table stays in the lists.
QCoro::Task<void> TablesRepository::remove(QString tableId) {
    const QString path = kTablesPath + u'/' + apiPathSegment(tableId);
    co_await c_.api.del(path);
    invalidateFloor(c_.api);
    if (hubRunning()) c_.hub->forgetTable(tableId);
}

// ---- tables: seating changes ----

namespace {

// Wraps one offline change for the sync queue. Every seating change uses the same strategy and
// destination; the action, the entity and the local id are what tell them apart.
SyncMutationEnvelope tablesEnvelope(const char *action, const char *entity, const QString &localId, Json data,
                                    common::Clock *clock) {
    return SyncMutationEnvelope::create(QString::fromLatin1(action), QString::fromLatin1(entity), localId,
                                        std::move(data), SyncStrategy::cloudFirst, SyncTargetDestination::hub, clock);
}

// Fills in only what a caller can know without a server's answer. Customer texts, the seated time
// and joined tables stay unset here, and the caller adds those it has.
TableSessionModel placeholderSession(const QString &id, const QString &tableId, WaiterTableStatus status, int seats,
                                     int minutes) {
    TableSessionModel s;
    s.id = id;
    s.tableId = tableId;
    s.status = status;
    s.occupiedSeats = seats;
    s.sessionDurationMinutes = minutes;
    return s;
}

} // namespace

// ---- the worker link's seating routes ----

namespace {
// Puts the id between prefix and suffix as one path segment: "/api/lan/tables/", "7" and
// "/release" give "/api/lan/tables/7/release". The prefix must end with a slash, as none is added.
QString tablesLinkPath(const char *prefix, const QString &id, const char *suffix = "") {
    return QString::fromLatin1(prefix) + apiPathSegment(id) + QString::fromLatin1(suffix);
}
} // namespace

// Filters raw rows by branch and search, and returns them unchanged and in order. An empty branch
// or search filters nothing, and rows that are not an array give an empty result.
std::vector<Json> TablesWorkerLink::matching(const Json &rows, const QString &branchId, const QString &search) {
    std::vector<Json> out;
    if (!rows.is_array()) return out;
    const QString needle = search.trimmed().toLower();
    for (const Json &row : rows) {
        // A row that does not name its branch is kept whatever branch is asked for; only one that
        // names another branch is dropped.
        if (!branchId.isEmpty() && row.is_object() && row.contains("branch_id") &&
            QString::fromStdString(row.value("branch_id", std::string())) != branchId)
            continue;
        if (!needle.isEmpty()) {
            const TableModel t = TableModel::fromJson(row);
            const QString name = t.name.value_or(QString()).toLower();
            // The raw name key is read besides the table's fields, so a row is also found by its
            // name when the table model does not give one.
            const QString groupName = QString::fromStdString(row.value("name", std::string())).toLower();
            if (!name.contains(needle) && !t.tableNumber.toLower().contains(needle) && !groupName.contains(needle))
                continue;
        }
        out.push_back(row);
    }
    return out;
}

// This body does not wait at all: it reports the state as it stands. For a link that uses it while
// still connecting, tablesWorkerReady gets false and the list goes on to the next source.
QCoro::Task<bool> TablesWorkerLink::waitForConnection() { co_return state() == lan::LanConnectionState::connected; }

QCoro::Task<Json> TablesWorkerLink::startSession(QString tableId, Json body) {
    co_return co_await send("POST", tablesLinkPath("/api/lan/tables/", tableId, "/sessions"), body);
}

QCoro::Task<Json> TablesWorkerLink::releaseTable(QString tableId) {
    const Json body = Json::object({{"status", "completed"}});
    co_return co_await send("POST", tablesLinkPath("/api/lan/tables/", tableId, "/release"), body);
}

QCoro::Task<Json> TablesWorkerLink::joinTables(QString primaryId, QStringList secondaryIds, int guestCount,
                                               QString status) {
    Json secondaries = Json::array();
    for (const QString &id : secondaryIds)
        secondaries.push_back(id.toStdString());
    const Json body = Json::object(
        {{"secondary_table_ids", secondaries}, {"guest_count", guestCount}, {"status", status.toStdString()}});
    co_return co_await send("POST", tablesLinkPath("/api/lan/tables/", primaryId, "/join"), body);
}

// An empty table id sends an empty object, so the worker gets no table_id key rather than an empty
// one. TablesRepository::unjoinTable shapes its cloud body the same way.
QCoro::Task<Json> TablesWorkerLink::unjoinTable(QString primaryId, QString tableId) {
    const Json body = tableId.isEmpty() ? Json::object() : Json::object({{"table_id", tableId.toStdString()}});
    co_return co_await send("POST", tablesLinkPath("/api/lan/tables/", primaryId, "/unjoin"), body);
}

// The number is the new total, not the minutes added: a seating of 90 minutes that gets 30 more is
// sent as 120.
QCoro::Task<Json> TablesWorkerLink::extendTime(QString sessionId, int totalMinutes) {
    const Json body = Json::object({{"session_duration_minutes", totalMinutes}});
    co_return co_await send("POST", tablesLinkPath("/api/lan/table-sessions/", sessionId, "/extend-time"), body);
}

QCoro::Task<Json> TablesWorkerLink::updateSession(QString sessionId, Json body) {
    co_return co_await send("PATCH", tablesLinkPath("/api/lan/table-sessions/", sessionId), body);
}

// Seats guests by the first way open: the hub, then a connected worker, then the cloud with a
// local copy to fall back on. A hub that returns no seating lets the next way be tried, but an
// error from the worker goes to the caller and nothing is kept locally. The other seating changes
// below follow the same order.
QCoro::Task<ApiResponse<TableSessionModel>> TablesRepository::startSession(QString tableId,
                                                                           StartTableSessionPayload payload) {
    const Json body = payload.toJson();
    if (hubRunning())
        if (std::optional<TableSessionModel> s = c_.hub->startSession(tableId, body)) co_return hubSession(*s);
    if (workerConnected()) co_return co_await workerSession(c_.worker->startSession(tableId, body), KeepRow::yes);
    // The lambdas refer to the parameters and locals of this coroutine. They stay valid because
    // its frame lives on while run() is awaited, so write must not be handed to anything that
    // outlasts the method.
    OfflineFirstWrite<TableSessionModel> write{
        .cloud = nullptr,
        .keepLocally = [&]() -> std::optional<KeptChange<TableSessionModel>> {
            // The same id names the seating in the local row and serves as the envelope's local
            // id, so the queued change can be matched to the seating shown on the screen.
            const QString id = offlineSessionId(tableId, nowMs());
            TableSessionModel s =
                placeholderSession(id, tableId, payload.status, payload.occupiedSeats, payload.sessionDurationMinutes);
            // Empty texts stay unset, as they stay out of the request body, so the local seating
            // and the queued one say the same.
            if (!payload.customerName.isEmpty()) s.customerName = payload.customerName;
            if (!payload.customerPhone.isEmpty()) s.customerPhone = payload.customerPhone;
            if (!payload.tableNotes.isEmpty()) s.tableNotes = payload.tableNotes;
            s.seatedAt = now();
            // Without this the offline lists, which read the local rows, would still show the
            // table as free.
            giveSessionToRow(s);
            const Json data = withBody("table_id", tableId, body);
            return KeptChange<TableSessionModel>{s,
                                                 tablesEnvelope("start_session", "table_session", id, data, c_.clock)};
        },
        .sync = c_.sync,
        .push = QueuedPush::inBackground,
    };
    // Left null when the cloud is out of reach, so the write has only the local change to make and
    // no request is tried.
    if (cloudReachable())
        write.cloud = [&] {
            return cloudSession(
                c_.api.post(kTablesPath + u'/' + apiPathSegment(tableId) + QStringLiteral("/sessions"), body),
                KeepRow::yes);
        };
    ApiResponse<TableSessionModel> answer = co_await write.run();
    // After run() and not before: a table list read while the write was under way could have
    // filled the cache again with the old state.
    dropSessionCaches();
    co_return answer;
}

QCoro::Task<ApiResponse<TableModel>> TablesRepository::releaseTable(QString tableId) {
    // Releasing a table also affects what order views show, so the cached orders go too. They are
    // dropped under three forms of the key, with and without the GET prefix and the /api part.
    const auto dropReleaseCaches = [this] {
        dropSessionCaches();
        c_.api.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/orders"));
        c_.api.invalidateCacheGroup(QStringLiteral("/v1/vendor/orders"));
        c_.api.invalidateCacheGroup(QStringLiteral("/api/v1/vendor/orders"));
    };
    if (hubRunning()) {
        if (std::optional<TableModel> t = c_.hub->releaseTable(tableId)) {
            dropReleaseCaches();
            co_return ApiResponse<TableModel>{*t};
        }
    }
    // The table's orders are left as they are: only the orders' own path
    // changes an order's status, so none is marked delivered here.
    if (workerConnected()) {
        const Json data = co_await c_.worker->releaseTable(tableId);
        TableModel t = TableModel::fromJson(data);
        // An answer without an id has no row to go to, so it is returned but not stored. The cloud
        // branch below has the same test.
        if (!t.id.isEmpty()) writeLocal(t);
        dropReleaseCaches();
        co_return ApiResponse<TableModel>{t};
    }
    OfflineFirstWrite<TableModel> write{
        .cloud = nullptr,
        .keepLocally = [&]() -> std::optional<KeptChange<TableModel>> {
            // The fallback result when the table is not held locally: only the id asked for and a
            // capacity of 4. When a row exists, it is cleared of its seating, joined mark and
            // order totals, stored, and returned instead. The envelope is made in both cases.
            TableModel out;
            out.id = tableId;
            out.capacity = 4;
            if (std::optional<TableModel> row = localTable(tableId)) {
                row->activeSession.reset();
                row->isJoinedChild = false;
                row->activeOrdersCount = 0;
                row->activeOrdersTotal = 0;
                writeLocal(*row);
                out = *row;
            }
            const QString localId = QStringLiteral("release_%1_%2").arg(tableId).arg(nowMs());
            const Json data = Json::object({{"table_id", tablesStdText(tableId)}, {"status", "completed"}});
            return KeptChange<TableModel>{out, tablesEnvelope("release_table", "table", localId, data, c_.clock)};
        },
        .sync = c_.sync,
        .push = QueuedPush::inBackground,
    };
    if (cloudReachable())
        write.cloud = [&]() -> QCoro::Task<ApiResponse<TableModel>> {
            const QString path = kTablesPath + u'/' + apiPathSegment(tableId) + QStringLiteral("/release");
            const Json body = Json::object({{"status", "completed"}});
            const ApiResponse<> answer = co_await c_.api.post(path, body);
            TableModel t = TableModel::fromJson(answer.data);
            if (!t.id.isEmpty()) writeLocal(t);
            co_return answer.withData(t);
        };
    ApiResponse<TableModel> answer = co_await write.run();
    dropReleaseCaches();
    co_return answer;
}

// Seats one party at several tables, with the seating on the primary one. The worker's and the
// cloud's answers use KeepRow::no, so on those ways no local row is written here; only the offline
// branch marks the rows itself.
QCoro::Task<ApiResponse<TableSessionModel>> TablesRepository::joinTables(QString primaryId, QStringList secondaryIds,
                                                                         int guestCount, QString status) {
    Json secondaries = Json::array();
    for (const QString &id : secondaryIds)
        secondaries.push_back(tablesStdText(id));
    const Json body = Json::object(
        {{"secondary_table_ids", secondaries}, {"guest_count", guestCount}, {"status", tablesStdText(status)}});
    if (hubRunning())
        if (std::optional<TableSessionModel> s = c_.hub->joinTables(primaryId, secondaryIds, guestCount, status))
            co_return hubSession(*s);
    if (workerConnected())
        co_return co_await workerSession(c_.worker->joinTables(primaryId, secondaryIds, guestCount, status),
                                         KeepRow::no);
    OfflineFirstWrite<TableSessionModel> write{
        .cloud = nullptr,
        .keepLocally = [&]() -> std::optional<KeptChange<TableSessionModel>> {
            // Read once so that the seating id and the envelope's local id carry the same time.
            const qint64 ms = nowMs();
            TableSessionModel s = placeholderSession(offlineSessionId(primaryId, ms), primaryId,
                                                     waiterStatusFromText(status), guestCount, 90);
            s.seatedAt = now();
            s.joinedTableIds = secondaryIds;
            // The seating lists its tables and each child points back to the primary. Joining B
            // and C to A gives A a seating with joined tables B and C, and marks B and C as
            // children of A. The duration starts at 90 minutes because the request carries none.
            s.isJoinedCluster = true;
            const std::optional<TableModel> primary = localTable(primaryId);
            if (primary) {
                TableModel p = *primary;
                p.activeSession = s;
                writeLocal(p);
            }
            // A secondary table with no local row is skipped here but stays in the seating's list
            // and in the envelope, so the queued change still names every table. The parent's
            // number is copied only if the primary's row was found.
            for (const QString &id : secondaryIds) {
                std::optional<TableModel> child = localTable(id);
                if (!child) continue;
                child->isJoinedChild = true;
                child->joinedParentTableId = primaryId;
                if (primary) child->joinedParentTableNumber = primary->tableNumber;
                writeLocal(*child);
            }
            const Json data = withBody("primary_table_id", primaryId, body);
            const QString localId = QStringLiteral("join_%1_%2").arg(primaryId).arg(ms);
            return KeptChange<TableSessionModel>{s, tablesEnvelope("join_tables", "table", localId, data, c_.clock)};
        },
        .sync = c_.sync,
        .push = QueuedPush::inBackground,
    };
    if (cloudReachable())
        write.cloud = [&] {
            return cloudSession(
                c_.api.post(kTablesPath + u'/' + apiPathSegment(primaryId) + QStringLiteral("/join"), body),
                KeepRow::no);
        };
    ApiResponse<TableSessionModel> answer = co_await write.run();
    dropSessionCaches();
    co_return answer;
}

// Takes one table out of a joined seating. The hub, the worker and the cloud each get the table id
// as given, and an empty one leaves the key out of the body. Their answers are not written to
// local rows.
QCoro::Task<ApiResponse<TableSessionModel>> TablesRepository::unjoinTable(QString primaryId, QString tableId) {
    const Json body = tableId.isEmpty() ? Json::object() : Json::object({{"table_id", tablesStdText(tableId)}});
    if (hubRunning())
        if (std::optional<TableSessionModel> s = c_.hub->unjoinTable(primaryId, tableId)) co_return hubSession(*s);
    if (workerConnected()) co_return co_await workerSession(c_.worker->unjoinTable(primaryId, tableId), KeepRow::no);
    OfflineFirstWrite<TableSessionModel> write{
        .cloud = nullptr,
        .keepLocally = [&]() -> std::optional<KeptChange<TableSessionModel>> {
            std::optional<TableModel> primary = localTable(primaryId);
            // The rows change only if the primary is held locally with a seating; otherwise the
            // envelope alone records the change. Taking B from B and C leaves C, still a cluster;
            // taking C as well leaves an empty list, and the cluster mark goes off. The table
            // taken out also loses any seating of its own.
            if (primary && primary->activeSession) {
                primary->activeSession->joinedTableIds.removeAll(tableId);
                primary->activeSession->isJoinedCluster = !primary->activeSession->joinedTableIds.isEmpty();
                writeLocal(*primary);
                if (std::optional<TableModel> child = localTable(tableId)) {
                    child->isJoinedChild = false;
                    child->activeSession.reset();
                    writeLocal(*child);
                }
            }
            const Json data =
                Json::object({{"primary_table_id", tablesStdText(primaryId)}, {"table_id", tablesStdText(tableId)}});
            const QString localId = QStringLiteral("unjoin_%1_%2").arg(primaryId).arg(nowMs());
            return KeptChange<TableSessionModel>{
                placeholderSession(QStringLiteral("session_unjoined"), primaryId, WaiterTableStatus::occupied, 1, 90),
                tablesEnvelope("unjoin_table", "table", localId, data, c_.clock)};
        },
        .sync = c_.sync,
        .push = QueuedPush::inBackground,
    };
    if (cloudReachable())
        write.cloud = [&] {
            return cloudSession(
                c_.api.post(kTablesPath + u'/' + apiPathSegment(primaryId) + QStringLiteral("/unjoin"), body),
                KeepRow::no);
        };
    ApiResponse<TableSessionModel> answer = co_await write.run();
    dropSessionCaches();
    co_return answer;
}

// Replaces the seating's duration with the new total, so sending the same call twice gives the
// same result. The seating is known by its own id, and its table is not needed.
QCoro::Task<ApiResponse<TableSessionModel>> TablesRepository::extendTime(QString sessionId, int totalMinutes) {
    const Json body = Json::object({{"session_duration_minutes", totalMinutes}});
    if (hubRunning())
        if (std::optional<TableSessionModel> s = c_.hub->extendTime(sessionId, totalMinutes)) co_return hubSession(*s);
    if (workerConnected())
        co_return co_await workerSession(c_.worker->extendTime(sessionId, totalMinutes), KeepRow::yes);
    OfflineFirstWrite<TableSessionModel> write{
        .cloud = nullptr,
        .keepLocally = [&]() -> std::optional<KeptChange<TableSessionModel>> {
            // If no local row holds the seating, the answer below is a bare one with the id, the
            // new duration and no table id, and the envelope is still made.
            const std::optional<TableSessionModel> changed =
                changeLocalSession(sessionId, [&](TableSessionModel &s) { s.sessionDurationMinutes = totalMinutes; });
            const Json data =
                Json::object({{"session_id", tablesStdText(sessionId)}, {"session_duration_minutes", totalMinutes}});
            const QString localId = QStringLiteral("extend_%1_%2").arg(sessionId).arg(nowMs());
            return KeptChange<TableSessionModel>{
                changed.value_or(
                    placeholderSession(sessionId, QString(), WaiterTableStatus::occupied, 1, totalMinutes)),
                tablesEnvelope("extend_time", "table_session", localId, data, c_.clock)};
        },
        .sync = c_.sync,
        .push = QueuedPush::inBackground,
    };
    if (cloudReachable())
        write.cloud = [&] {
            return cloudSession(
                c_.api.post(kSessionsPath + u'/' + apiPathSegment(sessionId) + QStringLiteral("/extend-time"), body),
                KeepRow::yes);
        };
    ApiResponse<TableSessionModel> answer = co_await write.run();
    dropSessionCaches();
    co_return answer;
}

// Changes only the fields that are set, both in the request and in the local row. The hub gets the
// JSON body, while the offline branch applies the payload itself.
QCoro::Task<ApiResponse<TableSessionModel>> TablesRepository::updateSession(QString sessionId,
                                                                            UpdateTableSessionPayload payload) {
    const Json body = payload.toJson();
    if (hubRunning())
        if (std::optional<TableSessionModel> s = c_.hub->updateSession(sessionId, body)) co_return hubSession(*s);
    if (workerConnected()) co_return co_await workerSession(c_.worker->updateSession(sessionId, body), KeepRow::yes);
    OfflineFirstWrite<TableSessionModel> write{
        .cloud = nullptr,
        .keepLocally = [&]() -> std::optional<KeptChange<TableSessionModel>> {
            // Mirrors UpdateTableSessionPayload::toJson field by field. A field added to one must
            // be added to the other, or the local row and the queued change would differ.
            const std::optional<TableSessionModel> changed = changeLocalSession(sessionId, [&](TableSessionModel &s) {
                if (payload.status) s.status = *payload.status;
                if (payload.occupiedSeats) s.occupiedSeats = *payload.occupiedSeats;
                if (payload.customerName) s.customerName = payload.customerName;
                if (payload.customerPhone) s.customerPhone = payload.customerPhone;
                if (payload.tableNotes) s.tableNotes = payload.tableNotes;
            });
            // The envelope carries the session id and just the fields that were set, so it does
            // not overwrite the rest of the seating with old values.
            const Json data = withBody("session_id", sessionId, body);
            const QString localId = QStringLiteral("update_%1_%2").arg(sessionId).arg(nowMs());
            return KeptChange<TableSessionModel>{
                changed.value_or(placeholderSession(sessionId, QString(),
                                                    payload.status.value_or(WaiterTableStatus::available),
                                                    payload.occupiedSeats.value_or(1), 90)),
                tablesEnvelope("update_session", "table_session", localId, data, c_.clock)};
        },
        .sync = c_.sync,
        .push = QueuedPush::inBackground,
    };
    if (cloudReachable())
        write.cloud = [&] {
            return cloudSession(c_.api.patch(kSessionsPath + u'/' + apiPathSegment(sessionId), body), KeepRow::yes);
        };
    ApiResponse<TableSessionModel> answer = co_await write.run();
    dropSessionCaches();
    co_return answer;
}

// Asks the cloud alone, with no hub, worker or local fallback, so an error reaches the caller. An
// answer that is not an array gives an empty list.
QCoro::Task<std::vector<TableSessionActionModel>> TablesRepository::getSessionActions(QString sessionId) {
    const QString path = kSessionsPath + u'/' + apiPathSegment(sessionId) + QStringLiteral("/actions");
    const ApiResponse<> answer = co_await c_.api.get(path);
    std::vector<TableSessionActionModel> out;
    for (const Json &item : tablesJsonList(answer.data))
        out.push_back(TableSessionActionModel::fromJson(item));
    co_return out;
}

// ---- sections ----

bool TableGroupsRepository::cloudReachable() const { return !c_.network || c_.network->cloudAvailable(); }

// Works like storeTables: an empty list leaves the database rows alone, and the text in
// preferences is written only for a named branch. A failed database write does not keep the text
// from being written.
void TableGroupsRepository::storeGroups(const std::vector<TableGroupModel> &groups,
                                        const std::optional<QString> &branchId) {
    if (c_.database && !groups.empty()) {
        try {
            std::vector<Json> rows;
            for (const TableGroupModel &g : groups)
                rows.push_back(g.toJson());
            c_.database->upsertLocalTableGroups(rows);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    if (c_.preferences && branchId && !branchId->isEmpty())
        c_.preferences->setBranchTableGroupsCache(*branchId, listJsonText(groups));
}

// Goes through the same sources as the tables list but has no pages: one answer is the whole list.
// It takes no callback either, so a fresher copy reaches the hub or the cache and is seen at the
// next read.
QCoro::Task<std::vector<TableGroupModel>> TableGroupsRepository::list(std::optional<QString> branchId, QString search) {
    if (branchId && (branchId->isEmpty() || *branchId == QLatin1String("all"))) branchId.reset();
    const QString branch = branchId.value_or(QString());
    const QString trimmed = search.trimmed();
    // Built once for both ways to the cloud, the hub's refill and the direct read, so they ask for
    // the same sections.
    Json query = Json::object();
    if (branchId) query["branch_id"] = tablesStdText(*branchId);
    if (!trimmed.isEmpty()) query["search"] = tablesStdText(trimmed);

    if (c_.hub && c_.hub->running()) {
        std::vector<TableGroupModel> groups = c_.hub->groups(branch, trimmed);
        if (cloudReachable()) {
            const int generation = c_.preferences ? c_.preferences->accountDataGeneration() : 0;
            TablesCollaborators c = c_;
            // Holds copies and not this, as it may run on after the repository is gone. It asks
            // for one answer, then checks the account generation before the rows go to the hub or
            // the local store.
            const std::function<QCoro::Task<void>()> refresh = [c, generation, branchId, query]() -> QCoro::Task<void> {
                try {
                    CachedGetOptions options;
                    options.query = query;
                    const ApiResponse<> answer = co_await c.api.get(kGroupsPath, options);
                    if (c.preferences && c.preferences->accountDataGeneration() != generation) co_return;
                    std::vector<TableGroupModel> fresh;
                    for (const Json &item : tablesJsonList(answer.data))
                        fresh.push_back(TableGroupModel::fromJson(item));
                    if (fresh.empty() || !c.hub) co_return;
                    c.hub->seedGroups(fresh);
                    TableGroupsRepository(c).storeGroups(fresh, branchId);
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                }
            };
            // A hub that holds no group of the branch yet waits for the cloud's:
            // answered empty, the tables page would show every table ungrouped
            // until the user refreshed, since nothing asks again.
            if (c_.hub->groups(branch, QString()).empty()) {
                co_await refresh();
                // The hub was asked without the search to see whether it holds the branch at all;
                // now it is read again with the search, since the refill may have brought matches.
                groups = c_.hub->groups(branch, trimmed);
            } else {
                common::spawn(refresh, QStringLiteral("table groups hub refresh"));
            }
        }
        co_return groups;
    }
    if (co_await tablesWorkerReady(c_.worker)) {
        try {
            const QString path = QStringLiteral("/api/lan/table-groups");
            const std::optional<std::vector<Json>> rows = co_await c_.worker->fetch(path, branch, trimmed);
            // No rows, or an error, leads on to the cloud. An empty list from the worker is an
            // answer and ends the search.
            if (rows) {
                std::vector<TableGroupModel> groups;
                for (const Json &row : *rows)
                    groups.push_back(TableGroupModel::fromJson(row));
                storeGroups(groups, branchId);
                co_return groups;
            }
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    if (cloudReachable()) {
        try {
            CachedGetOptions options;
            options.query = query;
            options.cachePolicy = CachePolicy{kListCacheTtl};
            options.onBackgroundRefresh = [](const ApiResponse<> &) {};
            const ApiResponse<> answer = co_await c_.api.get(kGroupsPath, options);
            std::vector<TableGroupModel> groups;
            for (const Json &item : tablesJsonList(answer.data))
                groups.push_back(TableGroupModel::fromJson(item));
            storeGroups(groups, branchId);
            co_return groups;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    if (c_.database) {
        try {
            std::vector<TableGroupModel> groups;
            for (const Json &row : c_.database->getLocalTableGroups(branch, trimmed))
                groups.push_back(TableGroupModel::fromJson(row));
            // An empty result from the database may just mean nothing was stored, so the
            // preferences text is still tried.
            if (!groups.empty()) co_return groups;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    if (c_.preferences && branchId) {
        try {
            const std::optional<QString> text = c_.preferences->getBranchTableGroupsCache(*branchId);
            if (text && !text->isEmpty()) {
                const Json list = Json::parse(text->toStdString());
                const QString needle = trimmed.toLower();
                std::vector<TableGroupModel> groups;
                for (const Json &row : tablesJsonList(list)) {
                    TableGroupModel g = TableGroupModel::fromJson(row);
                    // Sections are searched by name only, in any letter case, while tables match
                    // on their number too.
                    if (!needle.isEmpty() && !g.name.toLower().contains(needle)) continue;
                    groups.push_back(std::move(g));
                }
                co_return groups;
            }
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    // The caller cannot tell from this empty list whether there are no sections or no source could
    // answer; no offline mark is returned, unlike the tables list.
    co_return std::vector<TableGroupModel>{};
}

QCoro::Task<TableGroupModel> TableGroupsRepository::detail(QString groupId) {
    if (c_.hub && c_.hub->running())
        if (std::optional<TableGroupModel> g = c_.hub->group(groupId)) co_return *g;
    // Used twice: early when a worker link is up, and again as the last resort after the cloud. It
    // refers to groupId in this coroutine's frame, so it must not be kept past the method.
    const auto stored = [this, &groupId]() -> std::optional<TableGroupModel> {
        if (!c_.database) return std::nullopt;
        const std::optional<Json> row = c_.database->getLocalTableGroupById(groupId);
        if (!row) return std::nullopt;
        return TableGroupModel::fromJson(*row);
    };
    if (c_.worker && c_.worker->state() == lan::LanConnectionState::connected)
        if (std::optional<TableGroupModel> g = stored()) co_return *g;
    if (cloudReachable()) {
        try {
            CachedGetOptions options;
            options.cachePolicy = CachePolicy{kListCacheTtl};
            options.onBackgroundRefresh = [](const ApiResponse<> &) {};
            const QString path = kGroupsPath + u'/' + apiPathSegment(groupId);
            const ApiResponse<> answer = co_await c_.api.get(path, options);
            TableGroupModel g = TableGroupModel::fromJson(answer.data);
            if (c_.database) {
                // A failed store is swallowed here, so the section just read is still returned
                // rather than an older local copy.
                try {
                    c_.database->upsertLocalTableGroup(g.toJson());
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                }
            }
            co_return g;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
    }
    if (std::optional<TableGroupModel> g = stored()) co_return *g;
    throw AppError(AppErrorCode::notFound, QStringLiteral("بخش مورد نظر یافت نشد."));
}

// Works like the table create: the cloud first, then the caches, then the hub. The tables' cached
// lists are dropped too, because a table's row names its section.
QCoro::Task<TableGroupModel> TableGroupsRepository::create(TableGroupPayload payload) {
    const Json body = payload.toJson();
    const ApiResponse<> answer = co_await c_.api.post(kGroupsPath, body);
    invalidateFloor(c_.api);
    TableGroupModel group = TableGroupModel::fromJson(answer.data);
    if (c_.hub && c_.hub->running() && !group.id.isEmpty()) c_.hub->seedGroups({group});
    co_return group;
}

QCoro::Task<TableGroupModel> TableGroupsRepository::update(QString groupId, TableGroupPayload payload) {
    const Json body = payload.toJson();
    const QString path = kGroupsPath + u'/' + apiPathSegment(groupId);
    const ApiResponse<> answer = co_await c_.api.put(path, body);
    invalidateFloor(c_.api);
    TableGroupModel group = TableGroupModel::fromJson(answer.data);
    // The running hub answers both the section list and a single section, so it must get the
    // edited copy or views would keep the old name and order.
    if (c_.hub && c_.hub->running() && !group.id.isEmpty()) c_.hub->seedGroups({group});
    co_return group;
}

QCoro::Task<void> TableGroupsRepository::remove(QString groupId) {
    const QString path = kGroupsPath + u'/' + apiPathSegment(groupId);
    co_await c_.api.del(path);
    invalidateFloor(c_.api);
    // Comes last, once the cloud has accepted the delete; if the call throws, the hub keeps the
    // section and the lists still show it.
    if (c_.hub && c_.hub->running()) c_.hub->forgetGroup(groupId);
}

} // namespace qiro::app::tables

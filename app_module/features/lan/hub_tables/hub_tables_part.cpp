/*
 * Holds the hub's tables and table groups in memory, serves them over the LAN routes and carries
 * out seating changes on them. A seating action changes the entry in tables_, writes it to SQLite
 * and the preferences cache, broadcasts an event and queues the change for sync, in that order.
 * load() fills the lists from local storage, and the seed and replace methods merge in lists that
 * come from outside without dropping seatings still waiting to be sent. That merge leans on two
 * records of local work: the marks queueChange() leaves in changedAt_ and the unsettled rows of
 * the sync queue. Storage and queue failures are logged and do not stop the action, while bad
 * input is refused by an exception that the route handlers turn into a reply.
 */
#include "features/lan/hub_tables/hub_tables_part.h"

#include "features/lan/contract/hub_permissions.h"

#include "common/async/clock.h"
#include "core/database/app_database.h"
#include "core/storage/preferences_storage.h"

#include <QLoggingCategory>
#include <QSet>
#include <QUuid>

#include "common/json/lenient.h"
#include <algorithm>

namespace lenient = qiro::common::json::lenient;

// Qt's logging rules match the quoted name, so changing it changes which filter settings apply to
// these warnings.
Q_LOGGING_CATEGORY(hubTablesLog, "DesktopLanHubServer")

namespace qiro::app::lan {

using common::http::HttpRequest;
using common::http::HttpResponse;
using tables::JoinedTableInfo;
using tables::TableSessionActionModel;
using tables::waiterStatusFromText;
using tables::WaiterTableStatus;

namespace {

// A change of seating: the tables' manage right, or waiter mode's.
const QStringList kSeatingPermissions = hub_rights::kTablesSeat;
const QString kTableNotFound = QStringLiteral("میز یافت نشد");
const QString kSessionNotFound = QStringLiteral("نشست میز یافت نشد");
// Written by queueChange() and looked for by tableIdOfMutation(). With another prefix, rows
// already in the queue would no longer give up their table id.
const QString kTableMutationPrefix = QStringLiteral("table_mut_");

// An empty branch id and "all" both switch the branch filter off.
bool everyBranch(const QString &branchId) { return branchId.isEmpty() || branchId == QLatin1String("all"); }

std::string tablesStd(const QString &text) { return text.toStdString(); }

// An absent value becomes an explicit null, so the key is still present in the event or queued
// payload; optionalIntJson() does the same for numbers.
Json optionalTextJson(const std::optional<QString> &value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json optionalIntJson(const std::optional<int> &value) { return value ? Json(*value) : Json(nullptr); }

// A session whose status is available counts as no seating. Both startSession() and the merges of
// incoming lists rely on this, so a table may hold a session object and still be free to seat.
bool isLiveSeating(const TableModel &table) {
    return table.activeSession && table.activeSession->status != WaiterTableStatus::available;
}

// The table a queued seating change belongs to: its local id is
// "table_mut_<ms>_<table id>_<5 characters>".
QString tableIdOfMutation(const QString &localId) {
    // Any other local id gives an empty string, which tablesWithWaitingChanges() takes as "no
    // table here".
    if (!localId.startsWith(kTableMutationPrefix)) return {};
    const QString rest = localId.mid(kTableMutationPrefix.size());
    // Only the first underscore ends the time, and the tail is cut by length, so a table id may
    // itself contain underscores. From "table_mut_1700000000000_t_7_ab12c" the rest is
    // "1700000000000_t_7_ab12c", 23 characters with afterTime 13; mid(14, 23 - 13 - 1 - 6) takes 3
    // characters, "t_7".
    const int afterTime = rest.indexOf(QLatin1Char('_'));
    // The 6 is the underscore before the random part plus its five characters. It has to follow
    // the length queueChange() passes to hubUuidPart().
    if (afterTime < 0 || rest.size() < afterTime + 1 + 6) return {};
    return rest.mid(afterTime + 1, rest.size() - afterTime - 1 - 6);
}

// Blank or absent text is an empty list, entries that are not objects are dropped, and text that
// is not a JSON list throws. Callers therefore wrap it in a try block.
std::vector<Json> jsonListOfText(const std::optional<QString> &text) {
    std::vector<Json> out;
    if (!text || text->trimmed().isEmpty()) return out;
    const Json parsed = common::json::parseStrict(text->toUtf8());
    if (!parsed.is_array()) throw common::json::JsonError("not a JSON list");
    for (const Json &item : parsed)
        if (item.is_object()) out.push_back(item);
    return out;
}

// The one place where the handlers turn a caught exception into a reply.
HttpResponse tablesFailure(const std::exception &error) { return hubFailure(error); }

// The limits are spelled out in this text and in the one for minutes, while the checks use
// kMaxSeats and kMaxSessionMinutes. Changing a constant means changing its text as well.
const QString kBadSeatsText =
    QStringLiteral("تعداد مهمان‌های میز باید عددی صحیح بین ۱ و ۵۰۰ باشد");
const QString kBadMinutesText = QStringLiteral(
    "مدت نشست میز باید عددی صحیح بین ۱ و ۱۴۴۰ دقیقه (یک شبانه‌روز) باشد");
const QString kSessionTakenText = QStringLiteral("این شناسه نشست برای میز دیگری ثبت شده است");

// A count or a number of minutes from a body. Absent, or a number with a
// fraction inside the bounds (3.5), reads as none, as it always has; any
// number outside them is refused before anything changes.
std::optional<int> tablesBoundedWhole(const Json &body, std::string_view key, int high, const QString &refusal) {
    // The bounds are tested on the double, before anything is narrowed to int, so a huge number
    // such as 1e12 is refused instead of being converted. With a high of 500, 0 and 501 give a
    // 400, 1 and 500 pass, and a missing key returns nullopt for the caller's default to fill.
    const std::optional<double> n = lenient::number(body, key, lenient::NumericText::accepted);
    if (!n) return std::nullopt;
    if (*n < 1 || *n > high) throw HubRequestError(400, refusal);
    return lenient::integer<int>(body, key, lenient::NumericText::accepted);
}

std::optional<int> tablesSeats(const Json &body, std::string_view key) {
    return tablesBoundedWhole(body, key, HubTablesPart::kMaxSeats, kBadSeatsText);
}

std::optional<int> tablesMinutes(const Json &body, std::string_view key) {
    return tablesBoundedWhole(body, key, HubTablesPart::kMaxSessionMinutes, kBadMinutesText);
}

} // namespace

HubTablesPart::HubTablesPart(HubRoutes &routes, HubEvents &events, std::function<HubScope()> scope,
                             AppDatabase &database, SyncEngine *sync, PreferencesStorage *preferences,
                             common::Clock *clock)
    : events_(events),
      scope_(std::move(scope)),
      database_(database),
      preferences_(preferences),
      clock_(clock),
      queue_(database, sync) {
    // The handlers registered here capture this, so the object has to stay alive, at the same
    // address, for as long as the router may call them.
    addRoutes(routes);
}

// ---- loading ----

QCoro::Task<> HubTablesPart::load() {
    // SQLite is tried first and the preferences cache only when it gave nothing. Both paths go
    // through storeTable() and storeGroup(), so loading twice replaces entries by id instead of
    // doubling them.
    const QString branch = scope().branchId;
    bool found = false;
    try {
        for (const Json &row : database_.getLocalTables(branch)) {
            storeTable(TableModel::fromJson(row));
            found = true;
        }
        for (const Json &row : database_.getLocalTableGroups(branch)) {
            storeGroup(TableGroupModel::fromJson(row));
            found = true;
        }
    } catch (const std::exception &error) {
        qCWarning(hubTablesLog) << "[DesktopLanHubServer] Error loading tables from SQLite:" << error.what();
        // A failure halfway sends the load on to the cache even if some rows were read. Those rows
        // stay in memory, and cached entries with the same id overwrite them.
        found = false;
    }
    // The cache is keyed by branch, so without a branch id there is nothing to look up;
    // preferences_ may be null.
    if (!found && !branch.isEmpty() && preferences_) {
        try {
            for (const Json &item : jsonListOfText(preferences_->getBranchTablesCache(branch)))
                storeTable(TableModel::fromJson(item));
            for (const Json &item : jsonListOfText(preferences_->getBranchTableGroupsCache(branch)))
                storeGroup(TableGroupModel::fromJson(item));
        } catch (const std::exception &error) {
            qCWarning(hubTablesLog) << "[DesktopLanHubServer] Error loading tables from storage:" << error.what();
        }
    }
    // Nothing is awaited above; this statement is what makes the function a coroutine that yields
    // the declared Task.
    co_return;
}

// Empties memory only. The SQLite rows, the preferences cache and the marks in changedAt_ are left
// as they are, so a later load() or knownTable() reads whatever storage still holds.
void HubTablesPart::clearAccountData() {
    tables_.clear();
    groups_.clear();
}

// ---- reads ----

std::vector<TableModel> HubTablesPart::getTables(const QString &branchId, const QString &search) const {
    // The search ignores case and surrounding blanks and looks in the number and the name; a blank
    // search keeps every table of the branch.
    const QString needle = search.trimmed().toLower();
    std::vector<TableModel> out;
    for (const TableModel &t : tables_) {
        if (!everyBranch(branchId) && t.branchId != branchId) continue;
        if (!needle.isEmpty() && !t.tableNumber.toLower().contains(needle) &&
            !t.name.value_or(QString()).toLower().contains(needle))
            continue;
        out.push_back(t);
    }
    // By number, not by text: a waiter's floor keeps the first hundred of this
    // list, and in text order ("10", "100" before "2") tables 2 to 9 would
    // leave the floor of a hall with more than a hundred tables.
    std::stable_sort(out.begin(), out.end(), [](const TableModel &a, const TableModel &b) {
        return tables::tableNumberBefore(a.tableNumber, b.tableNumber);
    });
    return out;
}

std::vector<TableGroupModel> HubTablesPart::getTableGroups(const QString &branchId, const QString &search) const {
    const QString needle = search.trimmed().toLower();
    std::vector<TableGroupModel> out;
    for (const TableGroupModel &g : groups_) {
        if (!everyBranch(branchId) && g.branchId != branchId) continue;
        if (!needle.isEmpty() && !g.name.toLower().contains(needle)) continue;
        out.push_back(g);
    }
    // A stable sort, so groups with the same sortOrder keep the order in which they were stored.
    std::stable_sort(out.begin(), out.end(),
                     [](const TableGroupModel &a, const TableGroupModel &b) { return a.sortOrder < b.sortOrder; });
    return out;
}

// Returns a copy, which stays valid when the list changes later, unlike the pointer from
// tableById().
std::optional<TableModel> HubTablesPart::getTable(const QString &tableId) const {
    if (const TableModel *t = tableById(tableId)) return *t;
    return std::nullopt;
}

std::optional<TableGroupModel> HubTablesPart::getTableGroup(const QString &groupId) const {
    for (const TableGroupModel &g : groups_)
        if (g.id == groupId) return g;
    return std::nullopt;
}

// Points into tables_, so look the table up again after anything that adds or removes entries,
// such as storeTable() with a new id or replaceBranchTables(). The search is linear and relies on
// ids being unique, which storeTable() keeps.
TableModel *HubTablesPart::tableById(const QString &id) {
    for (TableModel &t : tables_)
        if (t.id == id) return &t;
    return nullptr;
}

const TableModel *HubTablesPart::tableById(const QString &id) const {
    for (const TableModel &t : tables_)
        if (t.id == id) return &t;
    return nullptr;
}

// A non-null result has an activeSession, which is why callers dereference it without another
// test. Only tables in memory are searched, and a closed session is no longer found.
TableModel *HubTablesPart::tableOfSession(const QString &sessionId) {
    for (TableModel &t : tables_)
        if (t.activeSession && t.activeSession->id == sessionId) return &t;
    return nullptr;
}

// Tells whether this hub may act on a table, and brings it into memory if only local storage has
// it. The handlers call this first because the seating actions look in tables_ alone; without the
// call they would not find such a table.
const TableModel *HubTablesPart::knownTable(const QString &id) {
    const QString branch = scope().branchId;
    const auto ofBranch = [&branch](const TableModel &t) {
        // A table without a branch counts as the hub's own. With the hub on "b1", tables of "b1"
        // and of "" pass and one of "b2" does not.
        return everyBranch(branch) || t.branchId.isEmpty() || t.branchId == branch;
    };
    // What is held in memory decides: a held table of another branch gives nullptr at once, and
    // storage is not consulted.
    if (const TableModel *held = tableById(id)) return ofBranch(*held) ? held : nullptr;
    for (const Json &item : loadTablesJson(branch)) {
        const TableModel t = TableModel::fromJson(item);
        if (t.id != id || !ofBranch(t)) continue;
        storeTable(t);
        // Looks the stored copy up again, since t ends with this pass of the loop.
        return tableById(id);
    }
    return nullptr;
}

// Replacing by id keeps ids unique and leaves the table at its place in the list.
void HubTablesPart::storeTable(const TableModel &table) {
    if (TableModel *known = tableById(table.id))
        *known = table;
    else
        tables_.push_back(table);
}

void HubTablesPart::storeGroup(const TableGroupModel &group) {
    for (TableGroupModel &g : groups_) {
        if (g.id == group.id) {
            g = group;
            return;
        }
    }
    groups_.push_back(group);
}

// ---- writing through ----

void HubTablesPart::writeTablesCache(const QString &branchId) {
    // The cache holds one text per branch, so the branch's whole list is rewritten from tables_
    // each time. Tables whose branchId differs, an empty one included, are left out.
    if (!preferences_ || branchId.isEmpty()) return;
    Json list = Json::array();
    for (const TableModel &t : tables_)
        if (t.branchId == branchId) list.push_back(t.toJson());
    preferences_->setBranchTablesCache(branchId, QString::fromStdString(common::json::dumpOrdered(list)));
}

void HubTablesPart::writeGroupsCache(const QString &branchId) {
    if (!preferences_ || branchId.isEmpty()) return;
    Json list = Json::array();
    for (const TableGroupModel &g : groups_)
        if (g.branchId == branchId) list.push_back(g.toJson());
    preferences_->setBranchTableGroupsCache(branchId, QString::fromStdString(common::json::dumpOrdered(list)));
}

// Call this after the change is in tables_: the SQLite row comes from the argument, but the cache
// is built from the list, and an earlier call would cache the old state.
void HubTablesPart::persistTable(const TableModel &table) {
    try {
        database_.upsertLocalTable(table.toJson());
    } catch (const std::exception &error) {
        // Logged and passed over, so the change stays in memory, still reaches the cache and is
        // still announced and queued by the caller.
        qCWarning(hubTablesLog) << "[DesktopLanHubServer] Error persisting table to SQLite:" << error.what();
    }
    writeTablesCache(table.branchId);
}

// Writes rows of all branches to SQLite in one call, but refreshes the cache for the hub's own
// branch only. replaceBranchTables() writes its branch's cache itself for that reason.
void HubTablesPart::persistAllTables() {
    std::vector<Json> rows;
    rows.reserve(tables_.size());
    for (const TableModel &t : tables_)
        rows.push_back(t.toJson());
    try {
        database_.upsertLocalTables(rows);
    } catch (const std::exception &error) {
        qCWarning(hubTablesLog) << "[DesktopLanHubServer] Error persisting tables to SQLite:" << error.what();
    }
    writeTablesCache(scope().branchId);
}

// ---- events and queued changes ----

void HubTablesPart::announce(const QString &action, const HubCaller &caller, const std::optional<QString> &tableBranch,
                             const QString &tableId, const Json &own) {
    // A caller without a device id, or with the hub's own, counts as the desktop itself; any other
    // device is reported as a worker.
    const QString hubDevice = events_.hubDeviceId();
    const bool local = caller.deviceId.isEmpty() || caller.deviceId == hubDevice;
    LanEventPayload event;
    event.event = QStringLiteral("table_") + action;
    // startSession() passes no branch when it has no such table in memory; the event then goes out
    // under the hub's own branch.
    event.branchId = tableBranch ? *tableBranch : scope().branchId;
    event.timestamp = hubNow(clock_);
    Json data = Json::object();
    data["entity_type"] = "table";
    data["action"] = tablesStd(action);
    data["entity_id"] = tablesStd(tableId);
    data["id"] = tablesStd(tableId);
    data["actor_device_id"] = tablesStd(hubActorDevice(caller, hubDevice));
    data["is_local_initiator"] = local;
    data["origin"] = local ? "local_desktop" : "worker";
    // Copied last, so a key in own replaces a common field of the same name.
    for (auto it = own.begin(); it != own.end(); ++it)
        data[it.key()] = it.value();
    event.data = std::move(data);
    events_.broadcastEvent(event);
}

void HubTablesPart::queueChange(const QString &action, Json payload, const QString &tableId, const HubCaller &caller) {
    // One mark covers all tables the change names. If changes_ is 4 and T1 is joined with T2, both
    // get mark 5, and seedTables() then passes over both in a list read when the counter stood at
    // 4. The marks are set before queueing, so they hold even if the queue write fails.
    const quint64 mark = ++changes_;
    // The table id comes as its own argument because some payloads, such as that of close_session,
    // name only the session.
    changedAt_[tableId] = mark;
    for (const char *key : {"table_id", "primary_table_id"})
        if (const auto id = lenient::textForm(payload, key)) changedAt_[*id] = mark;
    // The payload is moved into the envelope further down, so its ids have to be read before that.
    // The three keys are the ones tablesWithWaitingChanges() reads back; a new key naming a table
    // belongs in both places.
    if (const auto it = payload.find("secondary_table_ids"); it != payload.end() && it->is_array())
        for (const Json &id : *it)
            if (id.is_string()) changedAt_[QString::fromStdString(id.get<std::string>())] = mark;
    addHubActor(payload, caller);
    // Unique per change: two changes of one table in the same millisecond
    // must not share a queue row.
    const QString localId = kTableMutationPrefix + QString::number(hubNow(clock_).toMSecsSinceEpoch()) +
                            QLatin1Char('_') + tableId + QLatin1Char('_') + hubUuidPart(5);
    try {
        queue_.queue(SyncMutationEnvelope::create(action, QStringLiteral("table"), localId, std::move(payload),
                                                  SyncStrategy::cloudFirst, SyncTargetDestination::hub, clock_),
                     true);
    } catch (const std::exception &error) {
        // The change has already been made and announced by now, so a failed queue write is only
        // logged and the action still succeeds for its caller.
        qCWarning(hubTablesLog) << "[DesktopLanHubServer] Error queueing table change:" << error.what();
    }
}

// Time in milliseconds plus a random part, so two sessions started in the same millisecond still
// get different ids.
QString HubTablesPart::newSessionId() const {
    return QStringLiteral("session_") + QString::number(hubNow(clock_).toMSecsSinceEpoch()) + QLatin1Char('_') +
           hubUuidPart(5);
}

// Tables freed with their primary: no table stays a child of a closed seating.
QStringList HubTablesPart::freeJoinedChildren(const QString &primaryId) {
    // Gathers the ids first and saves afterwards, so each cache write already shows all the
    // children freed. The ids go back to the caller for the event's unjoined_table_ids.
    QStringList freed;
    for (TableModel &t : tables_) {
        if (t.id == primaryId || !t.isJoinedChild || t.joinedParentTableId != primaryId) continue;
        // Only the flag is cleared; the parent's id and number stay on the table. The parent id
        // therefore means something only while isJoinedChild is true, which is why the test above
        // checks both.
        t.isJoinedChild = false;
        freed << t.id;
    }
    for (const QString &id : freed)
        persistTable(*tableById(id));
    return freed;
}

// ---- seating actions ----

HubSeating HubTablesPart::startSession(const QString &tableId, const Json &body, const HubCaller &caller,
                                       bool replaceExisting) {
    // May be null. The session is then still built, announced and queued, but there is no table to
    // keep it on; the handlers rule this out by calling knownTable() first.
    TableModel *table = tableById(tableId);
    // Read (and refused) before anything changes.
    const std::optional<int> seats = tablesSeats(body, "occupied_seats");
    const std::optional<int> minutes = tablesMinutes(body, "session_duration_minutes");
    // One seating, one table: an id that another table's seating holds
    // would let closing one of them free the other.
    const std::optional<QString> givenId = lenient::textForm(body, "id");
    // An empty id counts as none, and a new one is made below. The table's own current session id
    // is accepted here, so a seating can be replaced under the same id.
    if (givenId && !givenId->isEmpty()) {
        const TableModel *holder = tableOfSession(*givenId);
        if (holder && holder->id != tableId) throw HubRequestError(409, kSessionTakenText);
    }
    // Two waiters seating one table at once: the later seating would drop the
    // first one's guests, orders and history, so it is refused unless it asks
    // to replace.
    if (table && isLiveSeating(*table) && !replaceExisting) return {std::nullopt, true};
    // Read once, so the session's seatedAt and its first action's createdAt are the same moment.
    const QDateTime now = hubNow(clock_);
    TableSessionModel s;
    s.id = givenId && !givenId->isEmpty() ? *givenId : newSessionId();
    s.tableId = tableId;
    s.status = waiterStatusFromText(lenient::textFormOr(body, "status"));
    // A new seating stored as available would count as none in isLiveSeating(): the next waiter
    // could seat over it and an incoming list could wipe it.
    if (s.status == WaiterTableStatus::available) s.status = WaiterTableStatus::occupied;
    // Defaults are one guest and 90 minutes. A body with only "occupied_seats": 4 gives 4 guests
    // for 90 minutes; with 3.5 the reader returns none, so the count is 1.
    s.occupiedSeats = seats.value_or(1);
    s.sessionDurationMinutes = minutes.value_or(90);
    s.leadWaiterId = lenient::textForm(body, "lead_waiter_id");
    s.leadWaiterName = lenient::textForm(body, "lead_waiter_name");
    s.customerName = lenient::textForm(body, "customer_name");
    s.customerPhone = lenient::textForm(body, "customer_phone");
    s.tableNotes = lenient::textForm(body, "table_notes");
    s.seatedAt = now;
    s.isActive = true;
    TableSessionActionModel seated;
    seated.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    seated.tableSessionId = s.id;
    seated.tableId = tableId;
    seated.actionType = QStringLiteral("seated");
    seated.actionLabel = QStringLiteral("مهمان نشست");
    // A worker's own employee id is the verified one, not what its body says.
    seated.employeeId = caller.isStation() || caller.employeeId.isEmpty() ? lenient::textForm(body, "actor_employee_id")
                                                                          : std::optional(caller.employeeId);
    seated.createdAt = now;
    s.actions.push_back(seated);

    // Stays empty if the table is not held, and announce() then uses the hub's branch.
    std::optional<QString> branch;
    if (table) {
        table->activeSession = s;
        branch = table->branchId;
        persistTable(*table);
    }
    // The same JSON goes into the event and the queued change, so the other devices and the sync
    // queue get the same session.
    const Json session = s.toJson();
    announce(QStringLiteral("session_started"), caller, branch, tableId,
             Json::object({{"session", session}, {"table_id", tablesStd(tableId)}}));
    queueChange(QStringLiteral("start_session"), Json::object({{"table_id", tablesStd(tableId)}, {"session", session}}),
                tableId, caller);
    // The second value is the occupied flag: true is returned only by the refusal above, where the
    // session is empty.
    return {s, false};
}

HubSeating HubTablesPart::updateSession(const QString &sessionId, const Json &body, const HubCaller &caller) {
    // The session is found by its id alone; table_id in the body matters only when no table holds
    // that session.
    TableModel *table = tableOfSession(sessionId);
    const std::optional<QString> target = lenient::textForm(body, "table_id");
    if (!table) {
        // An empty result, with neither a session nor the occupied flag, tells the handler there
        // was nothing to update or seat.
        if (!target || target->isEmpty()) return {};
        // Only a JSON true replaces a live seating; 1 or "true" does not. The is_object() test
        // comes first because value() throws on anything but an object.
        const bool replace = body.is_object() && body.value("replace_existing", Json(false)) == Json(true);
        return startSession(*target, body, caller, replace);
    }
    // Edits a copy and puts it back only after all fields are read. A seat count out of range
    // throws halfway, and the table then still has its old session. Fields absent from the body
    // keep their values.
    TableSessionModel s = *table->activeSession;
    if (const auto status = lenient::textForm(body, "status")) s.status = waiterStatusFromText(*status);
    if (const auto seats = tablesSeats(body, "occupied_seats")) s.occupiedSeats = *seats;
    if (const auto v = lenient::textForm(body, "customer_name")) s.customerName = v;
    if (const auto v = lenient::textForm(body, "customer_phone")) s.customerPhone = v;
    if (const auto v = lenient::textForm(body, "table_notes")) s.tableNotes = v;
    table->activeSession = s;
    persistTable(*table);
    const Json session = s.toJson();
    const QString tableId = table->id;
    announce(QStringLiteral("session_updated"), caller, table->branchId, tableId,
             Json::object({{"session", session}, {"table_id", tablesStd(tableId)}}));
    queueChange(QStringLiteral("update_session"),
                Json::object({{"session_id", tablesStd(sessionId)}, {"session", session}}), tableId, caller);
    return {s, false};
}

std::optional<TableSessionModel> HubTablesPart::extendTime(const QString &sessionId, std::optional<int> addMinutes,
                                                           std::optional<int> totalMinutes, const HubCaller &caller) {
    TableModel *table = tableOfSession(sessionId);
    // The handler looks for the session before calling, so this mainly serves callers that come in
    // directly.
    if (!table) return std::nullopt;
    TableSessionModel s = *table->activeSession;
    // Summed wide: no minutes given can wrap the total round.
    const qint64 total =
        totalMinutes ? qint64(*totalMinutes) : qint64(s.sessionDurationMinutes) + qint64(addMinutes.value_or(30));
    // The sum has its own check, as two values in range can add up to too much: 1400 + 60 is 1460,
    // past the 1440 named in the refusal. addMinutes is checked even when a total overrides it.
    // The throw comes before the session is stored, so a refusal changes nothing.
    if ((addMinutes && (*addMinutes < 1 || *addMinutes > kMaxSessionMinutes)) || total < 1 ||
        total > kMaxSessionMinutes)
        throw HubRequestError(400, kBadMinutesText);
    // The cast cannot lose anything, since total lies between 1 and kMaxSessionMinutes here.
    s.sessionDurationMinutes = int(total);
    table->activeSession = s;
    persistTable(*table);
    const Json session = s.toJson();
    const QString tableId = table->id;
    announce(QStringLiteral("time_extended"), caller, table->branchId, tableId,
             Json::object({{"session", session}, {"table_id", tablesStd(tableId)}}));
    // Carries the resulting duration beside the minutes added; add_minutes is null when the caller
    // gave none.
    queueChange(QStringLiteral("extend_time"),
                Json::object({{"session_id", tablesStd(sessionId)},
                              {"add_minutes", optionalIntJson(addMinutes)},
                              {"session_duration_minutes", s.sessionDurationMinutes}}),
                tableId, caller);
    return s;
}

// Ends a seating found by its session id and returns the session as it was before closing.
// finalStatus is not stored on the table; it only travels in the event and the queued change.
std::optional<TableSessionModel> HubTablesPart::closeSession(const QString &sessionId, const QString &finalStatus,
                                                             const HubCaller &caller) {
    TableModel *table = tableOfSession(sessionId);
    if (!table) return std::nullopt;
    // Has to be a copy: the reset on the next line destroys the session it is taken from.
    const TableSessionModel before = *table->activeSession;
    table->activeSession.reset();
    // The order figures and the joined flag belong to the seating, so they go with it; otherwise
    // the next guests would start with the old totals.
    table->activeOrdersCount = 0;
    table->activeOrdersTotal = 0.0;
    table->isJoinedChild = false;
    const QString tableId = table->id;
    const QString branch = table->branchId;
    persistTable(*table);
    // If this table was the primary of a cluster, its children are freed too; for any other table
    // the list comes back empty.
    const QStringList freed = freeJoinedChildren(tableId);
    Json own = Json::object({{"session_id", tablesStd(sessionId)},
                             {"final_status", tablesStd(finalStatus)},
                             {"table_id", tablesStd(tableId)}});
    // The key is present in the event only when tables were freed, so a listener has to allow for
    // its absence.
    if (!freed.isEmpty()) {
        Json ids = Json::array();
        for (const QString &id : freed)
            ids.push_back(tablesStd(id));
        own["unjoined_table_ids"] = std::move(ids);
    }
    announce(QStringLiteral("session_closed"), caller, branch, tableId, own);
    // The payload names no table. Its id is still recorded through the tableId argument, both in
    // changedAt_ and inside the local id, where tablesWithWaitingChanges() finds it.
    queueChange(QStringLiteral("close_session"),
                Json::object({{"session_id", tablesStd(sessionId)}, {"final_status", tablesStd(finalStatus)}}), tableId,
                caller);
    return before;
}

// Frees a table by its own id, so it works whether or not there is a session. Unlike
// closeSession(), it returns the table after the change, not the session before it.
std::optional<TableModel> HubTablesPart::releaseTable(const QString &tableId, const QString &finalStatus,
                                                      const HubCaller &caller) {
    TableModel *table = tableById(tableId);
    if (!table) return std::nullopt;
    table->activeSession.reset();
    table->activeOrdersCount = 0;
    table->activeOrdersTotal = 0.0;
    table->isJoinedChild = false;
    // The reply, the saved row and the event's branch all come from this one snapshot of the
    // cleared table.
    const TableModel released = *table;
    persistTable(released);
    const QStringList freed = freeJoinedChildren(tableId);
    Json own = Json::object({{"table_id", tablesStd(tableId)}, {"final_status", tablesStd(finalStatus)}});
    if (!freed.isEmpty()) {
        Json ids = Json::array();
        for (const QString &id : freed)
            ids.push_back(tablesStd(id));
        own["unjoined_table_ids"] = std::move(ids);
    }
    announce(QStringLiteral("released"), caller, released.branchId, tableId, own);
    queueChange(QStringLiteral("release"),
                Json::object({{"table_id", tablesStd(tableId)}, {"final_status", tablesStd(finalStatus)}}), tableId,
                caller);
    return released;
}

// Makes the secondaries children of the primary and gives the primary a session that covers the
// whole cluster. A primary that is already seated keeps its session id, guests, orders and
// history; a free one gets a new session.
std::optional<TableSessionModel> HubTablesPart::joinTables(const QString &primaryId, const QStringList &secondaryIds,
                                                           std::optional<int> guestCount, std::optional<QString> status,
                                                           const HubCaller &caller) {
    TableModel *primary = tableById(primaryId);
    if (!primary) return std::nullopt;
    // A copy, as the primary's session is replaced further down while fields are still taken from
    // the old one.
    const std::optional<TableSessionModel> existing = primary->activeSession;
    // A later join adds to the cluster: a caller naming only the new table
    // would otherwise leave the earlier ones marked as joined to a cluster that
    // no longer lists them, with no way to detach them. The primary never joins
    // itself and no table is listed twice.
    QStringList joined = existing ? existing->joinedTableIds : QStringList{};
    // With T1 as primary, [T2] already joined and [T3, T2, T1] asked for, the result is [T2, T3]:
    // earlier tables come first, T2 is not repeated and T1 is left out.
    joined.removeAll(primaryId);
    joined.removeDuplicates();
    for (const QString &id : secondaryIds)
        if (id != primaryId && !joined.contains(id)) joined << id;

    const QString primaryNumber = primary->tableNumber;
    // A table without a known capacity counts as 4 places. A primary "1" with 6 places, joined
    // with "2" (4 places) and "5" (unknown), gives 6 + 4 + 4 = 14 and the label "1 + 2 + 5".
    int capacity = primary->capacity.value_or(4);
    QStringList numbers{primaryNumber};
    std::vector<JoinedTableInfo> records;
    for (const QString &id : joined) {
        TableModel *child = tableById(id);
        // A table not in memory adds no record, number or capacity, but its id stays in joined.
        if (!child) continue;
        // The number, name and capacity are a snapshot taken at the join; unjoinTable() rebuilds
        // the cluster's label and capacity from these records.
        records.push_back(JoinedTableInfo{child->id, child->tableNumber, child->name, child->capacity});
        numbers << child->tableNumber;
        capacity += child->capacity.value_or(4);
        // These three fields are the child's link to its cluster. freeJoinedChildren() finds the
        // tables to free by the flag and the parent id, so the two have to be set together.
        child->isJoinedChild = true;
        child->joinedParentTableId = primaryId;
        child->joinedParentTableNumber = primaryNumber;
        persistTable(*child);
    }
    primary = tableById(primaryId);

    TableSessionModel s;
    // Keeping the id of the seating that is there lets requests that already carry it go on
    // finding the session after the join.
    s.id = existing ? existing->id : newSessionId();
    s.tableId = primaryId;
    if (!status)
        s.status = existing ? existing->status : WaiterTableStatus::occupied;
    else
        s.status = waiterStatusFromText(*status);
    // The caller's count comes first, then the seated party's, then 2. Joining a table of 5 guests
    // without guest_count leaves 5.
    s.occupiedSeats = guestCount ? *guestCount : existing ? existing->occupiedSeats : 2;
    s.sessionDurationMinutes = existing ? existing->sessionDurationMinutes : 90;
    // The session is built anew and fields are carried over one by one. A field added to
    // TableSessionModel that should survive a join has to be added here too.
    if (existing) {
        s.leadWaiterId = existing->leadWaiterId;
        s.leadWaiterName = existing->leadWaiterName;
        s.customerName = existing->customerName;
        s.customerPhone = existing->customerPhone;
        s.tableNotes = existing->tableNotes;
        s.activeOrdersCount = existing->activeOrdersCount;
        s.activeOrdersTotal = existing->activeOrdersTotal;
        s.orders = existing->orders;
        s.actions = existing->actions;
    }
    // The seating time is kept, so a join does not restart the clock for guests already there.
    s.seatedAt = existing && existing->seatedAt ? existing->seatedAt : std::optional(hubNow(clock_));
    s.isActive = true;
    s.joinedTableIds = joined;
    s.joinedTables = records;
    s.totalCapacity = capacity;
    s.allTableNumbers = numbers.join(QStringLiteral(" + "));
    s.isJoinedCluster = true;
    primary->activeSession = s;
    persistTable(*primary);

    // The event and the queued change list the whole cluster, earlier children included, and not
    // just the tables this call added.
    Json ids = Json::array();
    for (const QString &id : joined)
        ids.push_back(tablesStd(id));
    const Json session = s.toJson();
    announce(
        QStringLiteral("tables_joined"), caller, primary->branchId, primaryId,
        Json::object({{"primary_table_id", tablesStd(primaryId)}, {"secondary_table_ids", ids}, {"session", session}}));
    queueChange(QStringLiteral("join_tables"),
                Json::object({{"primary_table_id", tablesStd(primaryId)},
                              {"secondary_table_ids", ids},
                              {"guest_count", optionalIntJson(guestCount)},
                              {"status", optionalTextJson(status)}}),
                primaryId, caller);
    return s;
}

// Detaches one table, or all of them when tableId is absent or empty. The primary's session goes
// on either way, with its id and guests; only the description of the cluster changes.
std::optional<TableSessionModel> HubTablesPart::unjoinTable(const QString &primaryId, std::optional<QString> tableId,
                                                            const HubCaller &caller) {
    TableModel *primary = tableById(primaryId);
    if (!primary || !primary->activeSession) return std::nullopt;
    TableSessionModel s = *primary->activeSession;
    QStringList remaining = s.joinedTableIds;
    QStringList released;
    if (tableId && !tableId->isEmpty()) {
        // Removing one entry is enough, because joinTables() never lists an id twice.
        remaining.removeOne(*tableId);
        released << *tableId;
    } else {
        // Copied before remaining is cleared, or there would be no ids left to release.
        released = remaining;
        remaining.clear();
    }
    for (const QString &id : released) {
        TableModel *child = tableById(id);
        if (!child) continue;
        child->isJoinedChild = false;
        persistTable(*child);
    }
    primary = tableById(primaryId);
    std::vector<JoinedTableInfo> kept;
    // Counted afresh from the records that stay, not by subtracting. In a cluster of 6, 4 and an
    // unknown capacity, detaching the table with 4 leaves 6 + 4 = 10, the unknown one again
    // counting as 4.
    int capacity = primary->capacity.value_or(4);
    QStringList numbers{primary->tableNumber};
    for (const JoinedTableInfo &record : s.joinedTables) {
        if (!remaining.contains(record.id)) continue;
        kept.push_back(record);
        capacity += record.capacity.value_or(4);
        numbers << record.tableNumber;
    }
    s.joinedTables = kept;
    s.totalCapacity = capacity;
    // When the last child leaves, the session is an ordinary one again and its label is just the
    // primary's number.
    s.isJoinedCluster = !remaining.isEmpty();
    s.allTableNumbers = remaining.isEmpty() ? primary->tableNumber : numbers.join(QStringLiteral(" + "));
    s.joinedTableIds = remaining;
    primary->activeSession = s;
    persistTable(*primary);
    const Json session = s.toJson();
    // A null unjoined_table_id tells listeners that the call named no table; the session sent
    // along shows what is still joined.
    announce(QStringLiteral("tables_unjoined"), caller, primary->branchId, primaryId,
             Json::object({{"primary_table_id", tablesStd(primaryId)},
                           {"unjoined_table_id", optionalTextJson(tableId)},
                           {"session", session}}));
    queueChange(QStringLiteral("unjoin_table"),
                Json::object({{"primary_table_id", tablesStd(primaryId)}, {"table_id", optionalTextJson(tableId)}}),
                primaryId, caller);
    return s;
}

std::optional<TableSessionModel>
HubTablesPart::assignLeadWaiter(const QString &sessionId, std::optional<QString> waiterId, const HubCaller &caller) {
    TableModel *table = tableOfSession(sessionId);
    if (!table) return std::nullopt;
    TableSessionModel s = *table->activeSession;
    // Without an id the session keeps the waiter it has; this call cannot remove one.
    if (waiterId) s.leadWaiterId = waiterId;
    table->activeSession = s;
    persistTable(*table);
    const QString tableId = table->id;
    announce(QStringLiteral("waiter_assigned"), caller, table->branchId, tableId,
             Json::object({{"session_id", tablesStd(sessionId)}, {"lead_waiter_id", optionalTextJson(waiterId)}}));
    queueChange(QStringLiteral("assign_waiter"),
                Json::object({{"session_id", tablesStd(sessionId)}, {"lead_waiter_id", optionalTextJson(waiterId)}}),
                tableId, caller);
    return s;
}

// ---- lists from the cloud ----

void HubTablesPart::seedTables(const std::vector<TableModel> &incoming, const tables::TablesReadMark *readAt) {
    // Seeding adds and updates but never removes, so an empty list changes nothing. Removal is the
    // work of replaceBranchTables().
    if (incoming.empty()) return;
    for (const TableModel &fresh : incoming) {
        if (readAt) {
            // The table had a change waiting when the list was read, so the list may show it as it
            // was before that change.
            if (readAt->waiting.contains(fresh.id)) continue;
            // A mark above the counter's value at the read means the table changed after it. With
            // readAt->changes at 7, a table marked 8 is passed over and one marked 7 is taken.
            if (const auto it = changedAt_.find(fresh.id); it != changedAt_.end() && it->second > readAt->changes)
                continue;
        }
        TableModel stored = fresh;
        const TableModel *cached = tableById(fresh.id);
        // A list that shows the table free does not end a live seating held here; the rest of the
        // incoming row is still taken. An incoming session that is itself live replaces the held
        // one.
        if (cached && isLiveSeating(*cached) &&
            (!fresh.activeSession || fresh.activeSession->status == WaiterTableStatus::available))
            stored.activeSession = cached->activeSession;
        storeTable(stored);
    }
    persistAllTables();
}

void HubTablesPart::seedTableGroups(const std::vector<TableGroupModel> &incoming) {
    // As with tables, an empty list changes nothing and no group is removed.
    if (incoming.empty()) return;
    std::vector<Json> rows;
    for (const TableGroupModel &g : incoming) {
        storeGroup(g);
        rows.push_back(g.toJson());
    }
    try {
        database_.upsertLocalTableGroups(rows);
    } catch (const std::exception &error) {
        qCWarning(hubTablesLog) << "[DesktopLanHubServer] Error persisting table groups to SQLite:" << error.what();
    }
    writeGroupsCache(scope().branchId);
}

// Collects the tables named in unsettled queue rows, whose state here may be ahead of an incoming
// list. If the queue cannot be read, that is logged and the set comes back empty.
QSet<QString> HubTablesPart::tablesWithWaitingChanges() const {
    QSet<QString> ids;
    std::vector<SyncMutation> rows;
    try {
        rows = database_.getUnsettledMutations();
    } catch (const std::exception &error) {
        qCWarning(hubTablesLog) << "[DesktopLanHubServer] Error checking unsettled mutations:" << error.what();
    }
    for (const SyncMutation &row : rows) {
        if (row.entityType != QLatin1String("table")) continue;
        // Done before the payload is parsed: for changes such as close_session this is the only
        // place with the table's id, and it still counts when the payload turns out to be
        // unreadable.
        if (const QString id = tableIdOfMutation(localIdOfQueueKey(row.localId)); !id.isEmpty()) ids.insert(id);
        Json payload;
        try {
            payload = common::json::parseStrict(row.payload.toUtf8());
        } catch (const std::exception &) {
            continue;
        }
        // Adds the other tables of a change: a join has one table in its local id but touches
        // every secondary as well.
        for (const char *key : {"table_id", "primary_table_id"})
            if (const auto id = lenient::textForm(payload, key)) ids.insert(*id);
        if (const auto it = payload.find("secondary_table_ids"); it != payload.end() && it->is_array())
            for (const Json &id : *it)
                if (id.is_string()) ids.insert(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

void HubTablesPart::replaceBranchTables(const QString &branchId, const std::vector<TableModel> &incoming) {
    // An empty branch id means the hub's own branch, so the erase below works on one named branch.
    const QString branch = branchId.isEmpty() ? scope().branchId : branchId;
    // Read before the list is touched, since it decides both which tables may be removed and which
    // keep their local seating.
    const QSet<QString> waiting = tablesWithWaitingChanges();
    QSet<QString> listed;
    for (const TableModel &t : incoming)
        listed.insert(t.id);
    QStringList removed;
    std::erase_if(tables_, [&](const TableModel &t) {
        // Takes the incoming list as complete for the branch. With T1, T2 and T3 held, only T1
        // listed and a change waiting for T3, just T2 goes. An empty list removes all of the
        // branch's tables except those with waiting changes.
        const bool gone = t.branchId == branch && !listed.contains(t.id) && !waiting.contains(t.id);
        if (gone) removed << t.id;
        return gone;
    });
    for (const TableModel &fresh : incoming) {
        // Starts from the incoming row, so name, number and capacity follow the list even for a
        // table whose seating is kept from memory.
        TableModel stored = fresh;
        if (const TableModel *cached = tableById(fresh.id)) {
            if (waiting.contains(fresh.id)) {
                // This hub's seating is newer than what the cloud has seen.
                stored.activeSession = cached->activeSession;
                // The joined flag, parent and order figures go together with the session. Taking
                // them from the list would mix two states, such as a cluster whose child no longer
                // points to it.
                stored.isJoinedChild = cached->isJoinedChild;
                stored.joinedParentTableId = cached->joinedParentTableId;
                stored.joinedParentTableNumber = cached->joinedParentTableNumber;
                stored.activeOrdersCount = cached->activeOrdersCount;
                stored.activeOrdersTotal = cached->activeOrdersTotal;
            } else if (isLiveSeating(*cached) &&
                       (!fresh.activeSession || fresh.activeSession->status == WaiterTableStatus::available)) {
                // No change is waiting, but a live seating still outlasts a list that shows the
                // table free, as in seedTables().
                stored.activeSession = cached->activeSession;
            }
        }
        storeTable(stored);
    }
    try {
        // One transaction, so the rows go together or not at all. On failure they stay in SQLite
        // although the tables have already left memory, and a later load() would read them again.
        database_.transaction([&] {
            for (const QString &id : removed)
                database_.deleteRows(AppDatabase::localTables(), QStringLiteral("\"id\" = ?"), {id});
        });
    } catch (const std::exception &error) {
        qCWarning(hubTablesLog) << "[DesktopLanHubServer] Error removing tables from SQLite:" << error.what();
    }
    persistAllTables();
    // persistAllTables() wrote the cache of the hub's own branch; this covers the branch being
    // replaced when it is a different one.
    writeTablesCache(branch);
}

void HubTablesPart::replaceBranchTableGroups(const QString &branchId, const std::vector<TableGroupModel> &incoming) {
    const QString branch = branchId.isEmpty() ? scope().branchId : branchId;
    QSet<QString> listed;
    for (const TableGroupModel &g : incoming)
        listed.insert(g.id);
    QStringList removed;
    std::erase_if(groups_, [&](const TableGroupModel &g) {
        // Groups are not checked against waiting changes as tables are: a group of this branch
        // that is not listed goes, and incoming rows replace held ones whole.
        const bool gone = g.branchId == branch && !listed.contains(g.id);
        if (gone) removed << g.id;
        return gone;
    });
    std::vector<Json> rows;
    for (const TableGroupModel &g : incoming) {
        storeGroup(g);
        rows.push_back(g.toJson());
    }
    try {
        // Deleting and writing share a transaction, so SQLite keeps either the old set of groups
        // or the new one, never half of each.
        database_.transaction([&] {
            for (const QString &id : removed)
                database_.deleteRows(AppDatabase::localTableGroups(), QStringLiteral("\"id\" = ?"), {id});
            database_.upsertLocalTableGroups(rows);
        });
    } catch (const std::exception &error) {
        qCWarning(hubTablesLog) << "[DesktopLanHubServer] Error replacing table groups in SQLite:" << error.what();
    }
    writeGroupsCache(branch);
}

// ---- loaders for an empty cache ----

std::vector<Json> HubTablesPart::loadTablesJson(const QString &branchId) const {
    // Reads storage without changing tables_, which lets the list routes answer when memory has
    // nothing for the branch. An SQLite error and an empty result both lead on to the cache, and
    // if that fails too the list is empty.
    try {
        std::vector<Json> out;
        // Passing each row through TableModel gives it the same JSON form as the tables served
        // from memory.
        for (const Json &row : database_.getLocalTables(branchId))
            out.push_back(TableModel::fromJson(row).toJson());
        if (!out.empty()) return out;
    } catch (const std::exception &) {
    }
    if (!preferences_ || branchId.isEmpty()) return {};
    try {
        return jsonListOfText(preferences_->getBranchTablesCache(branchId));
    } catch (const std::exception &) {
        return {};
    }
}

// The counterpart of loadTablesJson() for groups, with the same order of sources and the same
// empty list in the end.
std::vector<Json> HubTablesPart::loadGroupsJson(const QString &branchId) const {
    try {
        std::vector<Json> out;
        for (const Json &row : database_.getLocalTableGroups(branchId))
            out.push_back(TableGroupModel::fromJson(row).toJson());
        if (!out.empty()) return out;
    } catch (const std::exception &) {
    }
    if (!preferences_ || branchId.isEmpty()) return {};
    try {
        return jsonListOfText(preferences_->getBranchTableGroupsCache(branchId));
    } catch (const std::exception &) {
        return {};
    }
}

// ---- routes ----

void HubTablesPart::addRoutes(HubRoutes &routes) {
    // The router refused another branch's query already: the hub's own.
    const auto branchOf = [this](const HttpRequest &request) { return hubRequestBranch(request, scope()); };
    // Starts from Json::array(), so an empty result is sent as [] and not as null.
    const auto listReply = [](const std::vector<Json> &items) {
        Json list = Json::array();
        for (const Json &item : items)
            list.push_back(item);
        return hubData(200, list);
    };

    routes.add(QStringLiteral("GET"), QStringLiteral("/api/lan/tables"), hub_rights::kTablesRead,
               [this, branchOf, listReply](HttpRequest request, HubCaller) -> QCoro::Task<HttpResponse> {
                   try {
                       const QString branch = branchOf(request);
                       std::vector<Json> items;
                       for (const TableModel &t : getTables(branch))
                           items.push_back(t.toJson());
                       // These rows are only sent, not kept in memory; a table enters tables_ when
                       // an action names it and knownTable() loads it.
                       if (items.empty()) items = loadTablesJson(branch);
                       co_return listReply(items);
                   } catch (const std::exception &error) {
                       co_return tablesFailure(error);
                   }
               });
    routes.add(QStringLiteral("GET"), QStringLiteral("/api/lan/table-groups"), hub_rights::kTablesRead,
               [this, branchOf, listReply](HttpRequest request, HubCaller) -> QCoro::Task<HttpResponse> {
                   try {
                       const QString branch = branchOf(request);
                       std::vector<Json> items;
                       for (const TableGroupModel &g : getTableGroups(branch))
                           items.push_back(g.toJson());
                       if (items.empty()) items = loadGroupsJson(branch);
                       co_return listReply(items);
                   } catch (const std::exception &error) {
                       co_return tablesFailure(error);
                   }
               });

    routes.add(QStringLiteral("POST"), QStringLiteral("/api/lan/tables/{table_id}/sessions"), kSeatingPermissions,
               [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       const Json body = hubBodyObject(request.body);
                       const QString tableId = request.param(QStringLiteral("table_id"));
                       // More than a check: it also puts the table into tables_, where
                       // startSession() looks for it.
                       if (!knownTable(tableId)) co_return hubError(404, kTableNotFound);
                       const bool replace = body.value("replace_existing", Json(false)) == Json(true);
                       const HubSeating seating = startSession(tableId, body, caller, replace);
                       // Has to be tested before the session is read, because a refused seating
                       // carries none.
                       if (seating.occupied)
                           co_return hubError(409,
                                              QStringLiteral("این میز هم‌اکنون مهمان دارد"));
                       co_return hubData(201, seating.session->toJson());
                   } catch (const std::exception &error) {
                       co_return tablesFailure(error);
                   }
               });
    routes.add(QStringLiteral("POST"), QStringLiteral("/api/lan/tables/{table_id}/release"), kSeatingPermissions,
               [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       const Json body = hubBodyObject(request.body);
                       const QString tableId = request.param(QStringLiteral("table_id"));
                       if (!knownTable(tableId)) co_return hubError(404, kTableNotFound);
                       // Without a status in the body, the release is reported as "completed".
                       const QString status = lenient::textForm(body, "status").value_or(QStringLiteral("completed"));
                       const auto table = releaseTable(tableId, status, caller);
                       if (!table)
                           co_return hubData(
                               200, Json::object({{"table_id", tablesStd(tableId)}, {"status", tablesStd(status)}}));
                       co_return hubData(200, table->toJson());
                   } catch (const std::exception &error) {
                       co_return tablesFailure(error);
                   }
               });
    routes.add(QStringLiteral("POST"), QStringLiteral("/api/lan/tables/{table_id}/join"), kSeatingPermissions,
               [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       const Json body = hubBodyObject(request.body);
                       const QString tableId = request.param(QStringLiteral("table_id"));
                       if (!knownTable(tableId)) co_return hubError(404, kTableNotFound);
                       // An absent or null list means no secondaries; the join then only rebuilds
                       // the primary's session with the tables already in it.
                       QStringList secondary;
                       if (const auto it = body.find("secondary_table_ids"); it != body.end() && !it->is_null()) {
                           if (!it->is_array())
                               throw HubRequestError(500, QStringLiteral("فهرست میزهای ادغامی معتبر نیست"));
                           // textForm() reads a value by its key, so each bare id is wrapped in a
                           // small object first. An id it cannot read becomes an empty string and
                           // goes through the same check as the others.
                           for (const Json &id : *it)
                               secondary << lenient::textForm(Json::object({{"v", id}}), "v").value_or(QString());
                       }
                       // All secondaries are checked, and loaded into memory, before the join
                       // begins. If T2 is known and T9 is not, the reply is 404 and T2 has not
                       // been touched.
                       for (const QString &other : secondary)
                           if (!knownTable(other)) co_return hubError(404, kTableNotFound);
                       const auto session = joinTables(tableId, secondary, tablesSeats(body, "guest_count"),
                                                       lenient::textForm(body, "status"), caller);
                       // Without a session the reply names just the primary table.
                       if (!session) co_return hubData(200, Json::object({{"primary_table_id", tablesStd(tableId)}}));
                       co_return hubData(200, session->toJson());
                   } catch (const std::exception &error) {
                       co_return tablesFailure(error);
                   }
               });
    routes.add(QStringLiteral("POST"), QStringLiteral("/api/lan/tables/{table_id}/unjoin"), kSeatingPermissions,
               [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       const Json body = hubBodyObject(request.body);
                       const QString tableId = request.param(QStringLiteral("table_id"));
                       if (!knownTable(tableId)) co_return hubError(404, kTableNotFound);
                       // Two different tables: the one in the path is the primary, the one in the
                       // body is the table to detach. Leaving out the body's table_id detaches
                       // them all.
                       const auto session = unjoinTable(tableId, lenient::textForm(body, "table_id"), caller);
                       // Reached when the primary has no seating, so there was nothing to detach;
                       // the reply is still 200.
                       if (!session) co_return hubData(200, Json::object({{"primary_table_id", tablesStd(tableId)}}));
                       co_return hubData(200, session->toJson());
                   } catch (const std::exception &error) {
                       co_return tablesFailure(error);
                   }
               });

    routes.add(QStringLiteral("PATCH"), QStringLiteral("/api/lan/table-sessions/{session_id}"), kSeatingPermissions,
               [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       const Json body = hubBodyObject(request.body);
                       const QString sessionId = request.param(QStringLiteral("session_id"));
                       // An update may name the table it seats; either must be known.
                       const std::optional<QString> seatsTable = lenient::textForm(body, "table_id");
                       // knownTable() runs only when no table holds the session, and then loads
                       // the named table so that updateSession() can seat it.
                       if (!tableOfSession(sessionId) && !(seatsTable && knownTable(*seatsTable)))
                           co_return hubError(404, kSessionNotFound);
                       const HubSeating seating = updateSession(sessionId, body, caller);
                       // Possible only when the update turned into a new seating on a table that
                       // already has guests.
                       if (seating.occupied)
                           co_return hubError(409,
                                              QStringLiteral("این میز هم‌اکنون مهمان دارد"));
                       if (!seating.session) co_return hubData(200, Json::object({{"id", tablesStd(sessionId)}}));
                       co_return hubData(200, seating.session->toJson());
                   } catch (const std::exception &error) {
                       co_return tablesFailure(error);
                   }
               });
    routes.add(QStringLiteral("POST"), QStringLiteral("/api/lan/table-sessions/{session_id}/extend-time"),
               kSeatingPermissions, [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       const Json body = hubBodyObject(request.body);
                       const QString sessionId = request.param(QStringLiteral("session_id"));
                       if (!tableOfSession(sessionId)) co_return hubError(404, kSessionNotFound);
                       // Both values are read before extendTime() runs, so one out of range ends
                       // in a 400 with the session as it was.
                       const auto session = extendTime(sessionId, tablesMinutes(body, "add_minutes"),
                                                       tablesMinutes(body, "session_duration_minutes"), caller);
                       if (!session) co_return hubData(200, Json::object({{"id", tablesStd(sessionId)}}));
                       co_return hubData(200, session->toJson());
                   } catch (const std::exception &error) {
                       co_return tablesFailure(error);
                   }
               });
    routes.add(
        QStringLiteral("POST"), QStringLiteral("/api/lan/table-sessions/{session_id}/close"), kSeatingPermissions,
        [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
            try {
                const Json body = hubBodyObject(request.body);
                const QString sessionId = request.param(QStringLiteral("session_id"));
                if (!tableOfSession(sessionId)) co_return hubError(404, kSessionNotFound);
                const QString status = lenient::textForm(body, "status").value_or(QStringLiteral("completed"));
                const auto session = closeSession(sessionId, status, caller);
                if (!session)
                    co_return hubData(200, Json::object({{"id", tablesStd(sessionId)}, {"status", tablesStd(status)}}));
                // Sends the session as it was before it was closed, because closeSession() returns
                // its copy from before the reset.
                co_return hubData(200, session->toJson());
            } catch (const std::exception &error) {
                co_return tablesFailure(error);
            }
        });
    routes.add(QStringLiteral("POST"), QStringLiteral("/api/lan/table-sessions/{session_id}/assign-waiter"),
               kSeatingPermissions, [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       const Json body = hubBodyObject(request.body);
                       const QString sessionId = request.param(QStringLiteral("session_id"));
                       if (!tableOfSession(sessionId)) co_return hubError(404, kSessionNotFound);
                       // A body without lead_waiter_id is accepted, and the session keeps its
                       // present waiter.
                       const auto waiter = lenient::textForm(body, "lead_waiter_id");
                       const auto session = assignLeadWaiter(sessionId, waiter, caller);
                       if (!session)
                           co_return hubData(200, Json::object({{"id", tablesStd(sessionId)},
                                                                {"lead_waiter_id", optionalTextJson(waiter)}}));
                       co_return hubData(200, session->toJson());
                   } catch (const std::exception &error) {
                       co_return tablesFailure(error);
                   }
               });
}

} // namespace qiro::app::lan

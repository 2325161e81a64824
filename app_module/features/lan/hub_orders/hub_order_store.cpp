/*
 * Holds the hub's orders in memory, mirrors them to SQLite and announces changes as events. Orders
 * enter from the database at start, from local placing, or as cloud copies, and put() and remove()
 * keep the lookup indexes in step with the main table. A local status change or payment finds the
 * order, checks the request, builds a changed copy, persists it, puts it in the table, marks it in
 * pendingLocal_ and then broadcasts. That mark lets the merge of cloud copies keep the local
 * status until the cloud shows the same one. Order numbers run per business day, and the last one
 * is also kept in a file beside the database.
 */
#include "features/lan/hub_orders/hub_order_store.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/database/app_database.h"
#include "core/storage/shared_preferences.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_mutation_envelope.h"
#include "features/orders/data/order_payload_builder.h"
#include "features/orders/data/orders_repository.h"

#include "common/log/log.h"

#include <QDebug>
#include <QFile>
#include <QUuid>

#include "common/json/lenient.h"
#include "common/json/lenient_time.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {

namespace {

// The largest tip a payment may carry (toman).
constexpr double kHubStoreMaxTip = 1e11;

using orders::OrderPayment;
using orders::OrderStatusHistory;

// The text starts with a group of eight hex digits, so callers that cut it with left(5) or left(8)
// get hex digits and no dash.
QString hubStoreUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::string hubStoreStd(const QString &s) { return s.toStdString(); }

// An empty string counts as absent, so a blank client order id does not become a key that
// unrelated orders would share.
std::optional<QString> hubStoreNonEmpty(const std::optional<QString> &s) {
    return s && !s->isEmpty() ? s : std::nullopt;
}

// Only an absent value becomes null; an empty string stays an empty string. Callers that want both
// as null pass the value through hubStoreNonEmpty first.
Json hubStoreTextOrNull(const std::optional<QString> &s) { return s ? Json(s->toStdString()) : Json(nullptr); }

// The row the hub stores: the order's JSON form, which has no client order
// id, with it added, so a restart still finds the order under the id a
// worker placed it with, also once the cloud renamed it.
Json hubStoredForm(const Order &order) {
    Json row = order.toJson();
    // A row without the key reads as an order without a client id, so an empty one is left out and
    // not written as blank text.
    if (order.clientOrderId && !order.clientOrderId->isEmpty())
        row["client_order_id"] = order.clientOrderId->toStdString();
    return row;
}

// How far along an order is, compared by seedOrders before it takes a cloud status. Delivered and
// cancelled share rank 4, so a cloud copy may turn either into the other. Anything not listed,
// such as pending or waiting_payment, ranks 0.
int hubStoreRank(const QString &status) {
    if (status == u"confirmed") return 1;
    if (status == u"preparing") return 2;
    if (status == u"ready") return 3;
    if (status == u"delivered" || status == u"cancelled") return 4;
    return 0;
}

// Reason text for a history entry. A status without one here, such as pending, gives nullopt and
// the entry is stored without a reason.
std::optional<QString> hubStoreReason(const QString &status) {
    if (status == u"confirmed") return QStringLiteral("تایید سفارش توسط پرسنل");
    if (status == u"preparing") return QStringLiteral("شروع آماده‌سازی و پخت در آشپزخانه");
    if (status == u"ready") return QStringLiteral("اعلام آمادگی سفارش");
    if (status == u"delivered") return QStringLiteral("سفارش با موفقیت تحویل داده شد.");
    if (status == u"cancelled") return QStringLiteral("لغو سفارش");
    if (status == u"waiting_payment") return QStringLiteral("در انتظار پرداخت");
    return std::nullopt;
}

// Shared by status changes and by the target status of a payment, so both refuse with the same
// words.
const QString kHubStoreInvalidStatus = QStringLiteral("وضعیت سفارش نامعتبر است");

} // namespace

HubOrderStore::HubOrderStore(Deps deps) : deps_(std::move(deps)) {}

// Time stamps and the business day are taken through here, in local time, so a change of the
// injected clock moves them together.
QDateTime HubOrderStore::now() const { return deps_.clock.now().toLocalTime(); }

// An exact, case-sensitive match: "Ready" is not known, and neither is an empty string. The list
// is built once, on the first call.
bool HubOrderStore::isKnownStatus(const QString &status) {
    static const QStringList known{QStringLiteral("pending"),   QStringLiteral("waiting_payment"),
                                   QStringLiteral("confirmed"), QStringLiteral("approved"),
                                   QStringLiteral("preparing"), QStringLiteral("ready"),
                                   QStringLiteral("delivered"), QStringLiteral("cancelled")};
    return known.contains(status);
}

// ---- business day and numbers ----

void HubOrderStore::checkBusinessDayRollover() {
    // businessDate_ is empty until the first call, so that call sets it in any case. load() and
    // raiseSequenceTo() dereference businessDate_ and therefore have to call this first.
    const QString today = orders::calculateBusinessDate(now());
    if (businessDate_ && *businessDate_ == today) return;
    businessDate_ = today;
    // The count goes on from what the new day has already used. With no number used yet this is
    // 99, and build() then hands out 100.
    sequence_ = highestNumberOfDay(today);
    deps_.events.notifyOrdersChanged();
}

// One key per branch, used both in the number file and in the preferences. Branch "b1" ends the
// key in ".b1" and a hub without a branch ends it in ".default", so branches that share a file
// count apart.
QString HubOrderStore::lastNumberKey() const {
    const HubScope scope = deps_.scope ? deps_.scope() : HubScope{};
    return QStringLiteral("qiro.vendor.cache.hub_last_order_number.") +
           (scope.branchId.isEmpty() ? QStringLiteral("default") : scope.branchId);
}

// The result is kept for the life of the store, also when it is empty, so a failed lookup is
// logged once and not tried again. For a database at "data/app.db" the file is
// "data/app.db.hub_numbers".
QString HubOrderStore::numberFilePath() {
    if (numberFile_) return *numberFile_;
    QString path;
    try {
        // An in-memory database or a "file:" URI gives no plain path to put a file beside. The
        // path then stays empty, and reading and writing the numbers are both skipped. rfind with
        // position 0 tests the start of the text only.
        const std::string &db = deps_.database.database().path();
        if (!db.empty() && db != ":memory:" && db.rfind("file:", 0) != 0)
            path = QString::fromStdString(db) + QStringLiteral(".hub_numbers");
    } catch (const std::exception &e) {
        qWarning().noquote() << "[DesktopLanHubServer] no folder for the order numbers:"
                             << common::log::quoted(QString::fromUtf8(e.what()));
    }
    numberFile_ = path;
    return path;
}

void HubOrderStore::loadKeptNumbers() {
    // The file is read once. The flag is set before the read, so a missing or unreadable file is
    // not tried again, and from then on keptNumbers_ is what gets written back.
    if (keptNumbersLoaded_) return;
    keptNumbersLoaded_ = true;
    const QString path = numberFilePath();
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return; // none yet
    try {
        const Json kept = common::json::parseStrict(file.readAll().toStdString());
        // The is_object() test sits in the loop condition, so valid JSON of another kind, such as
        // an array, yields no entries. Values that are not strings are skipped one by one.
        for (auto it = kept.begin(); kept.is_object() && it != kept.end(); ++it)
            if (it.value().is_string())
                keptNumbers_.insert(QString::fromStdString(it.key()),
                                    QString::fromStdString(it.value().get<std::string>()));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[DesktopLanHubServer] order number file unreadable:"
                             << common::log::quoted(QString::fromUtf8(e.what()));
    }
}

// Called by build() as soon as a number is taken, before the order is stored. If that commit then
// fails, the number is spent and the day has a gap, which is preferred to giving it out twice.
void HubOrderStore::rememberLastNumber() {
    if (!businessDate_) return;
    // The whole file is rewritten below, so the entries of other branches have to be in the map
    // first or they would be lost. The value has the form "day|105".
    loadKeptNumbers();
    keptNumbers_.insert(lastNumberKey(), *businessDate_ + u'|' + QString::number(sequence_));
    writeKeptNumbers();
}

void HubOrderStore::writeKeptNumbers() {
    // A failure here is only logged. Numbering goes on from sequence_ in memory, and the next
    // number given out tries the write again.
    const QString path = numberFilePath();
    if (path.isEmpty()) return;
    Json kept = Json::object();
    for (auto it = keptNumbers_.cbegin(); it != keptNumbers_.cend(); ++it)
        kept[it.key().toStdString()] = it.value().toStdString();
    const QByteArray text = QByteArray::fromStdString(common::json::dumpOrdered(kept));
    // A whole new file put in place of the old: a crash leaves one or the
    // other, never half of one.
    const QString fresh = path + QStringLiteral(".new");
    QFile file(fresh);
    // A short write counts as a failure, so an incomplete new file does not replace the old one.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    // Closing flushes QFile's buffer and has to come before the rename; otherwise the file could
    // take its final name while bytes are still missing.
    file.close();
    // The C rename is used because QFile::rename refuses a target that already exists, and after
    // the first write the old file is there. On POSIX the replacement is a single step.
    if (!written || ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0)
        qWarning().noquote() << "[DesktopLanHubServer] order number not kept:"
                             << common::log::quoted(written ? QString::fromLocal8Bit(std::strerror(errno))
                                                            : file.errorString());
}

// Every number of the day counts, also those past 2999, and so does the last
// one given out (its order may since carry the cloud's number): counting only
// some of them would hand out a number again after a restart.
qint64 HubOrderStore::highestNumberOfDay(const QString &businessDate) {
    // The result is the larger of the kept number and the highest number among the day's orders in
    // the table. With "day|105" kept and orders 101 and 107 of that day it is 107, so the next
    // order gets 108. The floor of 99 makes 100 the first number of a day.
    qint64 highest = 99;
    loadKeptNumbers();
    const QString key = lastNumberKey();
    if (!keptNumbers_.contains(key) && deps_.preferences) {
        // An older version's entry: carried into the file once, then dropped.
        if (const std::optional<QString> old = deps_.preferences->getString(key); old && !old->isEmpty()) {
            // The file is written before the preference is removed. A crash between the two leaves
            // both, and the next start uses the file's entry because the key is then found in
            // keptNumbers_.
            keptNumbers_.insert(key, *old);
            writeKeptNumbers();
            deps_.preferences->remove(key);
        }
    }
    const QStringList kept = keptNumbers_.value(key).split(u'|');
    bool ok = false;
    // An entry of another day, or one that does not split into exactly two parts, leaves ok false
    // and is ignored, so yesterday's count does not carry over.
    const qint64 last = kept.size() == 2 && kept[0] == businessDate ? kept[1].toLongLong(&ok) : 0;
    if (ok) highest = std::max(highest, last);
    for (const Entry &e : byId_) {
        const auto &n = e.order.orderNumber;
        // The cheap comparison comes first, so the business date is worked out only for orders
        // that could raise the result.
        if (!n || *n <= highest) continue;
        if (orders::calculateBusinessDate(e.order.createdAt) == businessDate) highest = *n;
    }
    return highest;
}

// Numbers below 100 and numbers placed on another business day are ignored, and the sequence is
// not lowered. With sequence_ at 105, 103 changes nothing, while 110 makes the next order 111.
void HubOrderStore::raiseSequenceTo(qint64 number, const QDateTime &placedAt) {
    checkBusinessDayRollover();
    if (number < 100 || orders::calculateBusinessDate(placedAt) != *businessDate_) return;
    sequence_ = std::max(sequence_, number);
}

// The same rule for an order at hand, which may have no number. Unlike raiseSequenceTo it does not
// check for a new day itself.
void HubOrderStore::raiseSequenceFor(const Order &order) {
    if (!order.orderNumber || *order.orderNumber < 100) return;
    if (orders::calculateBusinessDate(order.createdAt) != orders::calculateBusinessDate(now())) return;
    sequence_ = std::max(sequence_, *order.orderNumber);
}

// ---- the table ----

void HubOrderStore::put(const Order &order) {
    // pendingStatus_ has to mirror the orders whose status is "pending", since countOrders walks
    // that set in place of the whole table. Each put therefore adds or removes the id.
    if (order.status == u"pending")
        pendingStatus_.insert(order.id);
    else
        pendingStatus_.remove(order.id);
    const std::optional<QString> client = hubStoreNonEmpty(order.clientOrderId);
    auto it = byId_.find(order.id);
    if (it != byId_.end()) {
        // Only idsByClient_ forgets the former client id. byClientId_ keeps its entry, so find()
        // can still resolve the order under that id.
        if (const std::optional<QString> was = hubStoreNonEmpty(it->order.clientOrderId); was && was != client)
            idsByClient_.remove(*was, order.id);
        it->order = order;
        // Drops the text getOrdersJson cached for this order. Without this the list would go on
        // showing the order as it was before the change.
        it->json.clear();
    } else {
        // The sequence is given at the first insertion and an update keeps it, so a changed order
        // holds its place. One that is removed and put again moves to the end.
        const qint64 seq = nextSeq_++;
        byId_.insert(order.id, Entry{seq, order});
        insertion_.emplace(seq, order.id);
    }
    if (client) {
        // byClientId_ points to the order stored last under a client id, while idsByClient_ keeps
        // all of them. It takes several values per key, so the contains() check stops each update
        // from adding the same pair again.
        byClientId_.insert(*client, order.id);
        if (!idsByClient_.contains(*client, order.id)) idsByClient_.insert(*client, order.id);
    }
}

bool HubOrderStore::remove(const QString &id) {
    // byClientId_ is left as it is. Its readers look the id up in byId_ again, so an entry that
    // points to a removed order finds nothing.
    auto it = byId_.find(id);
    if (it == byId_.end()) return false;
    if (const std::optional<QString> client = hubStoreNonEmpty(it->order.clientOrderId))
        idsByClient_.remove(*client, id);
    pendingStatus_.remove(id);
    // Has to run before byId_.erase(), because the sequence is read from the entry that erase
    // destroys.
    insertion_.erase(it->seq);
    byId_.erase(it);
    return true;
}

// Tries the order id first, then one step through the client order id. The pointer leads into the
// table and holds only until the table changes, which is why the callers that go on to put() copy
// the order first.
const Order *HubOrderStore::find(const QString &id) const {
    auto it = byId_.constFind(id);
    if (it != byId_.constEnd()) return &it->order;
    auto c = byClientId_.constFind(id);
    if (c == byClientId_.constEnd()) return nullptr;
    auto viaClient = byId_.constFind(*c);
    if (viaClient != byId_.constEnd()) return &viaClient->order;
    return nullptr;
}

// Logs and throws again, so that an enclosing transaction or request fails with it. updateOrderId
// is the caller that catches the error and carries on.
void HubOrderStore::persist(const Order &order) {
    try {
        deps_.database.upsertLocalOrder(hubStoredForm(order));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[DesktopLanHubServer] Error persisting order" << common::log::quoted(order.id)
                             << "to SQLite:" << common::log::quoted(QString::fromUtf8(e.what()));
        throw;
    }
}

void HubOrderStore::load() {
    // Sets businessDate_, which is dereferenced further down. The sequence it computes here does
    // not yet count the rows read below.
    checkBusinessDayRollover();
    const HubScope scope = deps_.scope ? deps_.scope() : HubScope{};
    AppDatabase::LocalOrderFilter filter;
    // A hub without a branch leaves the filter open and loads the orders of all branches.
    if (!scope.branchId.isEmpty()) filter.branchId = scope.branchId;
    // One try block covers the query and all rows. If a row throws, those put before it stay in
    // the table and the hub starts with them.
    try {
        const std::vector<Json> rows = deps_.database.getLocalOrders(filter);
        const QDateTime at = now();
        for (const Json &row : rows) {
            Order order = Order::fromJson(row, at);
            // The id is the key of the table, so a row without one cannot be held and is skipped.
            if (order.id.trimmed().isEmpty()) continue;
            put(order);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "[DesktopLanHubServer] Error loading orders from SQLite:"
                             << common::log::quoted(QString::fromUtf8(e.what()));
    }
    // Computed again now that the rows are in the table: an order with a higher number than the
    // kept one lifts the sequence. The std::max keeps it from falling.
    sequence_ = std::max(sequence_, highestNumberOfDay(*businessDate_));
    qInfo().noquote() << QStringLiteral("[DesktopLanHubServer] Loaded %1 cached orders from SQLite (Sequence: %2)")
                             .arg(byId_.size())
                             .arg(sequence_);
}

// ---- reads ----

std::vector<Order> HubOrderStore::getOrders(const orders::OrdersQuery &query) const {
    // Only the orders that match are copied: the station reads this on
    // every order event, and a long day holds many more than a list shows.
    std::vector<Order> matching;
    for (const auto &[seq, id] : insertion_)
        if (const auto it = byId_.constFind(id);
            it != byId_.constEnd() && orders::OrdersRepository::matchesLocally(it->order, query))
            matching.push_back(it->order);
    return orders::OrdersRepository::sortedNewestFirst(std::move(matching));
}

int HubOrderStore::countOrders(const orders::OrdersQuery &query) const {
    int n = 0;
    // Pending orders are counted from their own small set. matchesLocally still runs on each,
    // since the query may carry other conditions besides the status.
    if (query.status == u"pending") {
        for (const QString &id : pendingStatus_)
            if (const auto it = byId_.constFind(id);
                it != byId_.constEnd() && orders::OrdersRepository::matchesLocally(it->order, query))
                ++n;
        return n;
    }
    for (const Entry &e : byId_)
        if (orders::OrdersRepository::matchesLocally(e.order, query)) ++n;
    return n;
}

QByteArray HubOrderStore::getOrdersJson(const orders::OrdersQuery &query) const {
    // The entries are listed in place, newest first as getOrders sorts them
    // (a stable sort over the insertion order): a worker's list is the whole
    // day, and copying each order to answer it held the event thread.
    std::vector<const Entry *> listed;
    for (const auto &[seq, id] : insertion_)
        if (const auto it = byId_.constFind(id);
            it != byId_.constEnd() && orders::OrdersRepository::matchesLocally(it->order, query))
            listed.push_back(&*it);
    // Orders created at the same moment stay in insertion order, so repeated calls list them
    // alike. The pointers hold because nothing in this method adds to or removes from byId_.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Entry *a, const Entry *b) { return a->order.createdAt > b->order.createdAt; });
    QByteArray out = "[";
    qsizetype size = 2;
    for (const Entry *e : listed) {
        // The text is built on first need and cached in the entry, although the method is const.
        // put() empties it whenever the order changes, so an unchanged order is serialized once
        // for many lists.
        if (e->json.empty()) e->json = common::json::dumpOrdered(eventOrderMap(e->order));
        // One byte per entry for its comma, on top of the two brackets. Entries of 10 and 20 bytes
        // reserve 2 + 11 + 21 = 34 bytes, of which 33 are used, so appending does not reallocate.
        size += qsizetype(e->json.size()) + 1;
    }
    out.reserve(size);
    bool first = true;
    for (const Entry *e : listed) {
        if (!first) out += ',';
        first = false;
        out.append(e->json.data(), qsizetype(e->json.size()));
    }
    out += ']';
    return out;
}

// Goes further than find(): it also resolves short ids, and client ids whose latest order is gone.
// It returns a copy, so the caller may keep the result while the table changes.
std::optional<Order> HubOrderStore::getOrder(const QString &key) {
    checkBusinessDayRollover();
    if (const Order *o = find(key)) return *o;
    // A key that is no short id (eight characters at most, upper case) can
    // only be a client order id: the index answers it, where a pass over the
    // day built every order's short id for each new order's unknown key.
    if (key.size() > 8 || key != key.toUpper()) {
        // Reached when byClientId_ points to a removed order although another with the same client
        // id remains. If A and then B were stored under one client id and B is removed, this finds
        // A. Among several the lowest sequence, the one inserted first, wins.
        const Entry *first = nullptr;
        for (const QString &id : idsByClient_.values(key))
            if (const auto it = byId_.constFind(id); it != byId_.constEnd() && (!first || it->seq < first->seq))
                first = &*it;
        if (first) return first->order;
        return std::nullopt;
    }
    // Short upper-case keys are compared with each order in insertion order, and the first match
    // is returned. "AB12" comes here, while "ab12" is answered from the index above.
    for (const auto &[seq, id] : insertion_) {
        // By reference: value() copied every order of the day on each unknown key.
        const auto it = byId_.constFind(id);
        if (it == byId_.constEnd()) continue;
        const Order &o = it->order;
        if (o.id == key || o.clientOrderId == key || o.shortId() == key) return o;
    }
    return std::nullopt;
}

// ---- events ----

Json HubOrderStore::eventOrderMap(const Order &order) {
    Json data = orders::OrderPayloadBuilder::toJson(order);
    // JSON has no way to write NaN or infinity, so such a total goes out as null.
    if (!std::isfinite(order.total)) data["total"] = nullptr;
    return data;
}

Json HubOrderStore::actorKeys(const HubCaller &caller) const {
    const HubScope scope = deps_.scope ? deps_.scope() : HubScope{};
    Json out = Json::object();
    if (caller.isStation()) {
        // The station's device id comes from the hub's scope, and from the event side when the
        // scope has none.
        const QString device = !scope.deviceId.isEmpty() ? scope.deviceId : deps_.events.hubDeviceId();
        out["actor_device_id"] = hubStoreStd(device);
        // An absent id goes out as null and is not left out. In broadcast() that null also
        // overwrites a value of the same name in the order's own map.
        out["actor_employee_id"] = hubStoreTextOrNull(hubStoreNonEmpty(scope.employeeId));
        out["actor_user_id"] = hubStoreTextOrNull(hubStoreNonEmpty(scope.userId));
    } else {
        // The worker's own ids: a worker knows its own change by them and does
        // not notify its user of what they just did.
        out["actor_device_id"] = hubStoreStd(caller.deviceId.isEmpty() ? QStringLiteral("worker") : caller.deviceId);
        out["actor_employee_id"] = hubStoreTextOrNull(hubStoreNonEmpty(caller.employeeId));
        out["actor_user_id"] = hubStoreTextOrNull(hubStoreNonEmpty(caller.userId));
    }
    out["origin"] = hubStoreStd(caller.origin());
    out["is_local_initiator"] = caller.isStation();
    out["initiator_role"] = hubStoreStd(caller.initiatorRole());
    return out;
}

void HubOrderStore::broadcast(const QString &event, const Order &order, Json extra, Json map) {
    // A map handed in is used as it is; a null one is built from the order here. The extra keys
    // are written last, so they win over keys of the same name in the order.
    LanEventPayload payload;
    payload.event = event;
    payload.branchId = order.branchId;
    payload.timestamp = now();
    Json data = map.is_null() ? eventOrderMap(order) : std::move(map);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data[it.key()] = it.value();
    payload.data = std::move(data);
    deps_.events.broadcastEvent(payload);
}

// ---- creation ----

std::optional<Order> HubOrderStore::replayOf(const std::optional<QString> &clientId) const {
    // Has three outcomes: nullopt means the order is new or still waits for the disk, an order
    // means a repeat, and a 409 means the client id is the id of a different order.
    if (!clientId) return std::nullopt;
    // A replay: the order as it was taken, and nothing else.
    if (auto via = byClientId_.constFind(*clientId); via != byClientId_.constEnd())
        if (auto known = byId_.constFind(*via); known != byId_.constEnd()) return known->order;
    // build() uses the client id as the order's id, so accepting this one would overwrite the
    // other order in byId_. Waiting orders are not in the table yet and are checked on their own.
    // A waiting order whose own client id is the same one is a repeat and is left to the callers.
    if (byId_.contains(*clientId) || std::any_of(awaitingDisk_.cbegin(), awaitingDisk_.cend(), [&](const auto &a) {
            return a.order.id == *clientId && a.order.clientOrderId != clientId;
        }))
        throw HubRequestError(409, QStringLiteral("شناسه سفارش با سفارش دیگری یکسان است"));
    return std::nullopt;
}

HubOrderStore::Built HubOrderStore::build(const Json &body, const std::optional<QString> &clientId) {
    const HubScope scope = deps_.scope ? deps_.scope() : HubScope{};
    // The number is taken and written to the file before the rest is built, so a later failure
    // leaves a gap and no duplicate. std::max makes 100 the lowest number handed out.
    sequence_ = std::max<qint64>(sequence_, 99) + 1;
    const qint64 number = sequence_;
    rememberLastNumber();
    const QDateTime at = now();
    // The client id serves as the order's id until the cloud gives its own. Without one the id is
    // made of the milliseconds and five random digits, which keep two orders of the same
    // millisecond apart.
    const QString id =
        clientId ? *clientId : QStringLiteral("temp_hub_%1_%2").arg(at.toMSecsSinceEpoch()).arg(hubStoreUuid().left(5));

    // Names for what the body lacks: its own, the branch list, then the hub's scope.
    std::optional<QString> branchName, venueName, venueId;
    // From here on the first source that has a value wins, since each later step runs only while
    // the name is still missing.
    if (body.contains("branch") && body["branch"].is_object()) branchName = lenient::textForm(body["branch"], "name");
    if (!branchName) branchName = lenient::textForm(body, "branch_name");
    const bool venueMap = body.contains("venue") && body["venue"].is_object();
    if (venueMap) venueName = lenient::textForm(body["venue"], "name");
    if (!venueName) venueName = lenient::textForm(body, "venue_name");
    if (!venueName) venueName = lenient::textForm(body, "store_name");
    if (venueMap) venueId = lenient::textForm(body["venue"], "id");
    if (!venueId) venueId = lenient::textForm(body, "venue_id");
    if (!branchName || !venueName) {
        // The branch list is parsed only when a name is missing; the venue id is filled along the
        // way. A branch id in the body wins over the hub's own, so the names fit the branch the
        // order is for.
        const QString branchId = lenient::textForm(body, "branch_id").value_or(scope.branchId);
        const std::optional<QString> cache = deps_.branchesCache ? deps_.branchesCache() : std::nullopt;
        if (!branchId.isEmpty() && cache && !cache->isEmpty()) {
            try {
                const Json list = common::json::parseStrict(cache->toStdString());
                for (const Json &b : list.is_array() ? list : Json::array()) {
                    if (!b.is_object() || lenient::textForm(b, "id") != branchId) continue;
                    // Fills only what is still missing, and the first row with the branch id ends
                    // the search.
                    if (!branchName) branchName = lenient::textForm(b, "name");
                    if (!venueId) venueId = lenient::textForm(b, "venue_id");
                    if (!venueName) venueName = lenient::textForm(b, "venue_name");
                    break;
                }
            } catch (const std::exception &) {
                // An unreadable list leaves the names to the hub's scope.
            }
        }
    }
    // The venue name has two fallbacks in the scope, first the venue's and then the vendor's.
    if (!venueName) venueName = hubStoreNonEmpty(scope.venueName);
    if (!venueName) venueName = hubStoreNonEmpty(scope.vendorName);
    if (!branchName) branchName = hubStoreNonEmpty(scope.branchName);
    if (!venueId) venueId = hubStoreNonEmpty(scope.venueId);

    orders::OrderBuildOptions options;
    // Empty scope fields are turned into absent ones here, so the builder does not receive a blank
    // id as a fallback.
    options.fallbackBranchId = hubStoreNonEmpty(scope.branchId);
    options.fallbackVendorId = hubStoreNonEmpty(scope.vendorId);
    options.fallbackBranchName = branchName;
    options.fallbackVenueId = venueId;
    options.fallbackVenueName = venueName;
    options.orderNumber = number;
    options.now = at;
    Order order = orders::OrderPayloadBuilder::build(id, body, options);

    std::optional<QString> device = hubStoreNonEmpty(lenient::textForm(body, "device_id"));
    if (!device) device = hubStoreNonEmpty(lenient::textForm(body, "placed_by_device_id"));
    if (!device) device = hubStoreNonEmpty(lenient::textForm(body, "actor_device_id"));
    bool worker =
        lenient::textForm(body, "origin") == u"worker" || lenient::textForm(body, "initiator_role") == u"worker";
    // Without an explicit origin the device decides. If the hub's scope has device "desk", a body
    // from "tab1" is a worker's, while one from "desk", from "desktop_hub" or without a device
    // counts as the hub's own.
    if (!worker && device && *device != scope.deviceId && *device != u"desktop_hub") worker = true;
    const QString deviceId = device.value_or(!scope.deviceId.isEmpty() ? scope.deviceId : deps_.events.hubDeviceId());

    // These keys say who placed the order. They travel in the new_order event on top of the
    // order's map and are not part of the row persist() writes.
    Json extra = Json::object();
    extra["placed_by_device_id"] = hubStoreStd(deviceId);
    extra["actor_device_id"] = hubStoreStd(deviceId);
    extra["origin"] = worker ? "worker" : "local_desktop";
    extra["is_local_initiator"] = !worker;
    extra["initiator_role"] = worker ? "worker" : "hub";
    // Copies the first of two names that the body has. When neither is there the key stays out of
    // the event, unlike in actorKeys, which sends null.
    const auto copy = [&](const char *out, const char *first, const char *second) {
        auto v = lenient::textForm(body, first);
        if (!v && second) v = lenient::textForm(body, second);
        if (v) extra[out] = hubStoreStd(*v);
    };
    copy("placed_by_employee_id", "employee_id", "placed_by_employee_id");
    copy("placed_by_employee_name", "employee_name", "placed_by_employee_name");
    copy("placed_by_user_id", "user_id", "placed_by_user_id");
    copy("device_name", "device_name", nullptr);
    return {std::move(order), std::move(extra)};
}

void HubOrderStore::publish(const Built &built) {
    // In the table before the broadcast, so a listener that asks for the order when it hears the
    // event finds it.
    put(built.order);
    broadcast(QStringLiteral("new_order"), built.order, built.extra, built.map);
    deps_.events.notifyOrdersChanged();
}

// The flag in the result tells a new order from a known one: true only when this call created it.
// A repeat returns the earlier order and causes no second row, number or event.
HubOrderStore::Creation HubOrderStore::createLocalOrder(const Json &body,
                                                        const std::function<void(const Order &)> &alsoWrite) {
    checkBusinessDayRollover();
    const auto clientId = hubStoreNonEmpty(lenient::textForm(body, "client_order_id"));
    if (auto known = replayOf(clientId)) return {*known, false};
    // An order made by createLocalOrderWhenDurable is not in the table until it is on disk.
    // Without this check a repeat would build a second order under the same id.
    if (clientId)
        if (auto waiting = awaitingDisk_.constFind(*clientId); waiting != awaitingDisk_.constEnd())
            return {waiting->order, false};
    Built built = build(body, clientId);
    // Committed before anyone hears of it: a crash of the program after the
    // answer does not lose it. The log's sync is left to the next synced
    // commit, off the placing's way to its ticket.
    deps_.database.transactionUnsynced([&] {
        // The row and the caller's own write share one transaction, so either both are stored or
        // neither is. An exception leaves before publish(), and no one hears of an order that was
        // not stored.
        persist(built.order);
        if (alsoWrite) alsoWrite(built.order);
    });
    publish(built);
    return {built.order, true};
}

void HubOrderStore::createLocalOrderWhenDurable(const Json &body,
                                                const std::function<void(const Order &, const Json &map)> &alsoWrite,
                                                WhenDurable done) {
    checkBusinessDayRollover();
    const auto clientId = hubStoreNonEmpty(lenient::textForm(body, "client_order_id"));
    // Found here means the table already holds the order. It is copied into the callback because
    // the table may have changed by the time that runs.
    if (auto known = replayOf(clientId)) {
        // In the table: on disk already, or as soon as the commits before this moment are.
        deps_.database.afterDurable(
            [known = *known, done] {
                done(Creation{known, false});
            },
            [done] { done(std::nullopt); });
        return;
    }
    if (clientId)
        if (auto waiting = awaitingDisk_.find(*clientId); waiting != awaitingDisk_.end()) {
            // The callbacks for this order have already run, so a further waiter would wait for
            // nothing. It is told of the failure at once.
            if (waiting->syncFailed) {
                done(std::nullopt);
                return;
            }
            // The repeat waits along with the first request and gets the same order, but with the
            // flag false, because only the first request created it.
            waiting->waiters.push_back([done = std::move(done)](const std::optional<Creation> &c) {
                done(c ? std::optional<Creation>(Creation{c->order, false}) : std::nullopt);
            });
            return;
        }
    Built built = build(body, clientId);
    // Built once here, so the caller's write, the event and the answer all carry the same form of
    // the order.
    built.map = eventOrderMap(built.order);
    deps_.database.transactionUnsynced([&] {
        persist(built.order);
        if (alsoWrite) alsoWrite(built.order, built.map);
    });
    // Keyed by the client id, so a repeat finds the waiting order. Without one the order's own id
    // serves as the key.
    const QString key = clientId.value_or(built.order.id);
    // Inserted before the callbacks are registered, because they find the order and its waiters
    // through this entry.
    awaitingDisk_.insert(key, AwaitingDisk{built.order, built.extra, built.map, {std::move(done)}});
    // The database may run the callbacks after the store is gone. They hold only this weak pointer
    // to its life and return before touching a member once it has expired.
    const auto life = std::weak_ptr<int>(life_);
    deps_.database.afterDurable(
        [this, life, epoch = accountEpoch_, key] {
            if (life.expired()) return;
            auto it = awaitingDisk_.find(key);
            if (it == awaitingDisk_.end()) return;
            // Moved out and erased before anyone is told. Publishing and the waiters run outside
            // code that may call back into the store and change awaitingDisk_, which would
            // invalidate the iterator.
            AwaitingDisk stored = std::move(*it);
            awaitingDisk_.erase(it);
            // Another account signed in meanwhile: its table and its workers never hear of it.
            if (epoch == accountEpoch_) publish(Built{stored.order, stored.extra, stored.map});
            // The map is moved only after publish() has had its copy. The waiters are answered
            // also when the account changed, since their order is on disk.
            const Creation created{stored.order, true, std::move(stored.map)};
            for (const auto &waiter : stored.waiters)
                waiter(created);
        },
        [this, life, key] {
            if (life.expired()) return;
            auto it = awaitingDisk_.find(key);
            if (it == awaitingDisk_.end()) return;
            // The entry stays, marked as failed, so a repeat with the same client id is refused
            // and does not create the order a second time.
            it->syncFailed = true;
            // The list is emptied before the calls, so each waiter is told once, even if one of
            // them comes back into the store.
            const auto waiters = std::exchange(it->waiters, {});
            for (const auto &waiter : waiters)
                waiter(std::nullopt);
        });
}

// ---- cloud copies ----

bool HubOrderStore::hasOrderChanged(const Order &a, const Order &b) {
    // A total that is not finite counts as changed. Items and histories are compared by their
    // count, not by their content.
    if (!std::isfinite(a.total) || !std::isfinite(b.total)) return true;
    return a.status != b.status || a.orderNumber != b.orderNumber || a.total != b.total ||
           a.items.size() != b.items.size() || a.fulfillmentType != b.fulfillmentType ||
           a.orderSource != b.orderSource || a.customerName != b.customerName || a.tableName != b.tableName ||
           a.statusHistories.size() != b.statusHistories.size();
}

void HubOrderStore::seedOrders(const std::vector<Order> &all) {
    // The hub serves one branch: copies of another branch's orders (the
    // station reading every branch's list) are not its to hold or serve.
    const HubScope scope = deps_.scope ? deps_.scope() : HubScope{};
    std::vector<Order> incoming;
    incoming.reserve(all.size());
    // An order passes when either side has no branch, when the branches agree, or when it carries
    // the "default_branch" placeholder.
    for (const Order &o : all)
        if (scope.branchId.isEmpty() || o.branchId.isEmpty() || o.branchId == scope.branchId ||
            o.branchId == u"default_branch")
            incoming.push_back(o);
    if (incoming.empty()) return;
    checkBusinessDayRollover();
    bool changed = false;
    QSet<QString> touched; // only these rows are written again
    QStringList replaced;  // entries a cloud copy took the place of: their rows go too
    // Takes an entry out of the table and notes its row for deletion. An id that is not there is
    // ignored, so the same id may be dropped twice.
    const auto drop = [&](const QString &id) {
        if (!remove(id)) return;
        replaced << id;
        changed = true;
    };
    for (Order o : incoming) {
        const std::optional<QString> c = hubStoreNonEmpty(o.clientOrderId);
        // The entry is looked up by the cloud's id and then by the client id. The pointer is used
        // only before the drops below, which may free the entry it leads to.
        const Order *known = byId_.contains(o.id) ? &byId_[o.id].order : (c ? find(*c) : nullptr);
        if (known && known->printAttemptId && !known->printAttemptId->isEmpty()) {
            if (o.printAttemptId && !o.printAttemptId->isEmpty() && *o.printAttemptId != *known->printAttemptId)
                qInfo().noquote() << QStringLiteral("[DesktopLanHubServer] Server print_attempt_id (%1) conflicts "
                                                    "with local (%2); retaining local intent for reconciliation")
                                         .arg(common::log::quoted(*o.printAttemptId),
                                              common::log::quoted(*known->printAttemptId));
            // An attempt id the hub already has is kept; the cloud's is taken only where the hub
            // has none.
            o.printAttemptId = known->printAttemptId;
        }
        // Further ids are collected first and dropped afterwards, since drop() changes the indexes
        // that are read here.
        QStringList stale;
        if (c) {
            // A worker's order stored under the id "c1" comes back from the cloud as "s9" with
            // client id "c1". The entry "c1" is dropped and "s9" takes its place, so the list does
            // not show the order twice.
            if (*c != o.id) drop(*c);
            if (auto idx = byClientId_.constFind(*c); idx != byClientId_.constEnd() && *idx != o.id) drop(*idx);
            for (const QString &id : idsByClient_.values(*c))
                if (id != o.id) stale << id;
            if (*c != o.id && byId_.contains(*c)) stale << *c;
        }
        // A hub entry placed under this order's id is its twin also when the
        // cloud's copy carries no client order id.
        for (const QString &id : idsByClient_.values(o.id))
            if (id != o.id) stale << id;
        for (const QString &id : stale)
            drop(id);
        // Looked up again, because the drops may have removed the entry that known pointed to.
        const Order *current = byId_.contains(o.id) ? &byId_[o.id].order : nullptr;
        if (!current) {
            put(o);
            touched.insert(o.id);
            changed = true;
        } else {
            // A copy, because put() below writes over the entry it comes from.
            const Order q = *current;
            // The longer history wins and a tie goes to the cloud. Three local entries against two
            // from the cloud keep the three, so steps the cloud has not seen are not lost.
            const auto &longer =
                o.statusHistories.size() >= q.statusHistories.size() ? o.statusHistories : q.statusHistories;
            std::optional<Order> merged;
            if (o.status == q.status) {
                // Both sides agree on the status, so the local change has arrived. Lifting the
                // mark lets later cloud statuses be followed again.
                pendingLocal_.remove(o.id);
                if (c) pendingLocal_.remove(*c);
                orders::OrderChanges ch;
                ch.statusHistories = longer;
                merged = o.copyWith(ch);
            } else if (pendingLocal_.contains(o.id) || (c && pendingLocal_.contains(*c))) {
                // A local change the cloud does not show yet: status, time stamps and cancellation
                // reason stay local, and everything else comes from the cloud. An order set to
                // ready here stays ready when an older copy still says confirmed.
                orders::OrderChanges ch;
                ch.status = q.status;
                if (q.acceptedAt) ch.acceptedAt = q.acceptedAt;
                if (q.completedAt) ch.completedAt = q.completedAt;
                if (q.cancelledAt) ch.cancelledAt = q.cancelledAt;
                if (q.cancellationReason) ch.cancellationReason = q.cancellationReason;
                ch.statusHistories = longer;
                merged = o.copyWith(ch);
            } else if (hubStoreRank(o.status) >= hubStoreRank(q.status)) {
                // With no local change open the cloud's status is taken unless it ranks lower. A
                // hub order at ready (3) takes cancelled (4), while a copy at preparing (2) leaves
                // merged empty and is ignored.
                orders::OrderChanges ch;
                ch.statusHistories = longer;
                merged = o.copyWith(ch);
            }
            // An unchanged copy causes neither a write nor an event, so reading the same cloud
            // page again stays quiet.
            if (merged && hasOrderChanged(q, *merged)) {
                put(*merged);
                touched.insert(merged->id);
                changed = true;
            }
        }
        // Runs also for a copy that was not merged: its number is in use that day and must not be
        // handed out again.
        raiseSequenceFor(o);
    }
    if (changed) {
        // Only what changed: rewriting every row made each cloud page cost
        // the whole day's table, and could put back rows changed elsewhere.
        std::vector<Json> rows;
        rows.reserve(std::size_t(touched.size()));
        // The rows are read from the table at the end, so an order touched twice in one page is
        // written once, in its last state. One that was dropped again is skipped.
        for (const QString &id : std::as_const(touched))
            if (const auto it = byId_.constFind(id); it != byId_.constEnd()) rows.push_back(hubStoredForm(it->order));
        QStringList gone;
        // An id may be dropped and then put back by a later copy in the same page. Its row was
        // just written and must not be deleted.
        for (const QString &id : std::as_const(replaced))
            if (!byId_.contains(id)) gone << id;
        // A failure is only logged. The table already holds the copies, and the listeners are told
        // of the change either way.
        try {
            deps_.database.transaction([&] {
                deps_.database.upsertLocalOrders(rows);
                // A restart would otherwise load the replaced entry beside its cloud copy.
                deps_.database.deleteLocalOrders(gone);
            });
        } catch (const std::exception &e) {
            qWarning().noquote() << "[DesktopLanHubServer] Error persisting orders to SQLite:"
                                 << common::log::quoted(QString::fromUtf8(e.what()));
        }
        deps_.events.notifyOrdersChanged();
    }
}

// Moves an order from the hub's id to the one the cloud gave. The old id may also be a client
// order id, and an order that is not in the table is ignored.
void HubOrderStore::updateOrderId(const QString &oldId, const QString &newId, std::optional<int> orderNumber) {
    // The same id without a number leaves nothing to do. A number of 0 counts as none.
    if (newId == oldId && (!orderNumber || *orderNumber == 0)) return;
    // The mark of an open local change has to follow the id, or seedOrders would no longer find it
    // under the new one.
    if (pendingLocal_.remove(oldId)) pendingLocal_.insert(newId);
    std::optional<Order> order;
    if (auto it = byId_.constFind(oldId); it != byId_.constEnd()) {
        // Copied before remove() destroys the entry. The order is put again below with a new
        // sequence, so it moves to the end of the insertion order.
        order = it->order;
        remove(oldId);
    } else if (const Order *viaClient = find(oldId)) {
        order = *viaClient;
    }
    if (!order) return;
    orders::OrderChanges ch;
    ch.id = newId;
    // A number below 1 is not taken, and the order keeps the one the hub gave it.
    if (orderNumber && *orderNumber >= 1) ch.orderNumber = *orderNumber;
    const Order updated = order->copyWith(ch);
    put(updated);
    // The old id goes on leading to the order, so a request that still carries it is answered
    // after the rename.
    byClientId_.insert(oldId, updated.id);
    raiseSequenceFor(updated);
    try {
        persist(updated);
    } catch (const std::exception &) {
        // Logged; the table keeps it and the next change writes it again.
    }
    qInfo().noquote() << QStringLiteral("[DesktopLanHubServer] Replaced order ID %1 with server ID %2 (%3)")
                             .arg(common::log::quoted(oldId), common::log::quoted(newId),
                                  updated.orderNumber ? QString::number(*updated.orderNumber) : "-");
    Json extra = Json::object();
    // Both ids go into the event, so a listener can replace the order it holds under the old one.
    extra["old_id"] = hubStoreStd(oldId);
    extra["new_id"] = hubStoreStd(newId);
    extra["origin"] = "sync";
    extra["is_local_initiator"] = true;
    // A rename comes inside the commit that settles the push: told once it is on disk.
    deps_.database.afterDurable([this, life = std::weak_ptr<int>(life_), updated, extra = std::move(extra)]() mutable {
        // The commit may finish after the store is gone, so its life is checked before any member
        // is used.
        if (life.expired()) return;
        broadcast(QStringLiteral("order_id_updated"), updated, std::move(extra));
        deps_.events.notifyOrdersChanged();
    });
}

// ---- status changes ----

std::optional<HubOrderStore::StatusChange>
HubOrderStore::updateOrderStatusLocal(const QString &id, const QString &status,
                                      const std::optional<QString> &printAttemptId, const HubCaller &caller) {
    // The cloud refuses an unknown status and any move out of a closed order:
    // taken here, the order would stay apart from the cloud's copy for good.
    if (status.isEmpty() || !isKnownStatus(status)) throw HubRequestError(400, kHubStoreInvalidStatus);
    // Takes an order id or a client order id. An unknown one returns nullopt and is not an error
    // here, so the caller decides on the answer.
    const Order *found = find(id);
    if (!found) return std::nullopt;
    const Order order = *found;
    // A closed order still accepts its own status again, which is how a new print can be asked for
    // below.
    if (orders::isClosedOrderStatus(order.status) && status != order.status)
        throw HubRequestError(409, orders::closedOrderRefusal());

    const QDateTime at = now();
    const qint64 ms = at.toMSecsSinceEpoch();
    const bool transition = status != order.status;
    const auto given = hubStoreNonEmpty(printAttemptId);
    const auto own = hubStoreNonEmpty(order.printAttemptId);
    std::optional<QString> attempt = order.printAttemptId;
    bool newAttempt = false;
    // On a confirm the order's own attempt id wins, then the caller's, then a new one. With own
    // "a1" and given "a2", pending to confirmed keeps "a1", while confirmed to confirmed switches
    // to "a2" and sets newAttempt.
    if (status == u"confirmed") attempt = own ? own : (given ? given : std::optional<QString>(hubStoreUuid()));
    if (!transition && given && given != own) {
        // The same status again with an attempt the order did not have: a new print is asked for.
        attempt = given;
        newAttempt = true;
    }

    std::vector<OrderStatusHistory> history = order.statusHistories;
    if (transition) {
        // A payment confirmed straight from waiting_payment gets an extra pending step, so the
        // history reads waiting_payment, pending, confirmed. It is left out when the history
        // already has a step to pending.
        const bool fromWaiting = order.status == u"waiting_payment" && status == u"confirmed";
        if (fromWaiting && std::none_of(history.begin(), history.end(),
                                        [](const OrderStatusHistory &h) { return h.toStatus == u"pending"; })) {
            OrderStatusHistory h;
            // Both entries carry the same milliseconds, so the "pnd" part keeps their ids apart.
            h.id = QStringLiteral("local_hist_pnd_%1").arg(ms);
            h.fromStatus = QStringLiteral("waiting_payment");
            h.toStatus = QStringLiteral("pending");
            h.reason = QStringLiteral("پرداخت با موفقیت انجام شد / در انتظار تایید سفارش");
            h.createdAt = at;
            history.push_back(h);
        }
        OrderStatusHistory h;
        h.id = QStringLiteral("local_hist_%1").arg(ms);
        // Starts from pending after the extra step, so the chain of entries has no break.
        h.fromStatus = fromWaiting ? QStringLiteral("pending") : order.status;
        h.toStatus = status;
        h.reason = hubStoreReason(status);
        h.createdAt = at;
        history.push_back(h);
    }

    orders::OrderChanges ch;
    ch.status = status;
    ch.printAttemptId = attempt;
    ch.statusHistories = history;
    // Each of these times is set once. Sending the same status again keeps the first one.
    if (status == u"confirmed" && !order.acceptedAt) ch.acceptedAt = at;
    if ((status == u"ready" || status == u"delivered") && !order.completedAt) ch.completedAt = at;
    if (status == u"cancelled" && !order.cancelledAt) ch.cancelledAt = at;
    const Order updated = order.copyWith(ch);

    // Written before anyone hears of it: a change the disk refused would be
    // answered as done and lost at the next start.
    persist(updated);
    put(updated);
    // Marked under both ids, because a cloud copy may match by its own id or only by its client
    // order id, and seedOrders checks either.
    pendingLocal_.insert(updated.id);
    if (updated.clientOrderId && !updated.clientOrderId->isEmpty()) pendingLocal_.insert(*updated.clientOrderId);
    broadcast(status == u"cancelled" ? QStringLiteral("order_cancelled") : QStringLiteral("order_status_changed"),
              updated, actorKeys(caller));
    deps_.events.notifyOrdersChanged();
    return StatusChange{updated, transition, newAttempt};
}

// Takes over an order the station has changed itself. Unlike updateOrderStatusLocal it checks no
// status rules and writes no row; it updates the table, marks the change as local and tells the
// workers.
void HubOrderStore::acceptStationChange(const Order &order) {
    const Order *found = find(order.id);
    if (!found && order.clientOrderId) found = find(*order.clientOrderId);
    if (!found) return;
    // Copied because put() overwrites the entry, and the old state is still needed to tell what
    // changed.
    const Order before = *found;
    orders::OrderChanges ch;
    ch.id = before.id; // the hub's id until the sync renames it
    Order updated = order.copyWith(ch);
    // The station's copy may lack the client id or the number. The hub's values are kept, so
    // lookups by client id go on working and the order does not lose its number.
    if (!updated.clientOrderId) updated.clientOrderId = before.clientOrderId;
    if (!updated.orderNumber) updated.orderNumber = before.orderNumber;
    put(updated);
    pendingLocal_.insert(updated.id);
    if (updated.clientOrderId && !updated.clientOrderId->isEmpty()) pendingLocal_.insert(*updated.clientOrderId);
    // A payment is recognised by a longer payment list. A fresh cancellation comes before it when
    // the event is chosen, and any other change is sent as a status change.
    const bool paid = updated.payments.size() > before.payments.size();
    const QString event = updated.status == u"cancelled" && before.status != u"cancelled"
                              ? QStringLiteral("order_cancelled")
                          : paid ? QStringLiteral("order_payment_recorded")
                                 : QStringLiteral("order_status_changed");
    Json extra = Json::object();
    if (event == u"order_payment_recorded") {
        // Workers read the new payment from the event, as for a payment taken through the hub.
        const auto isNew = [&before](const orders::OrderPayment &p) {
            return std::none_of(before.payments.begin(), before.payments.end(),
                                [&p](const orders::OrderPayment &b) { return b.id == p.id; });
        };
        // The first payment with an id the old copy did not have, or the last one if all ids were
        // known. back() is valid because this event means the list grew, so it is not empty.
        const auto fresh = std::find_if(updated.payments.begin(), updated.payments.end(), isNew);
        extra["payment"] = (fresh != updated.payments.end() ? *fresh : updated.payments.back()).toJson();
    }
    const Json actor = actorKeys(HubCaller::station());
    for (auto it = actor.begin(); it != actor.end(); ++it)
        extra[it.key()] = it.value();
    broadcast(event, updated, std::move(extra));
    deps_.events.notifyOrdersChanged();
}

// ---- payments ----

std::optional<HubOrderStore::PaymentRecord> HubOrderStore::recordPaymentLocal(const QString &id, const Json &body,
                                                                              const HubCaller &caller) {
    // A body that is not an object counts as empty, so the defaults apply: cash, success and the
    // amount still owed.
    const Json payload = body.is_object() ? body : Json::object();
    const Order *found = find(id);
    if (!found) return std::nullopt;
    const Order order = *found;
    const QDateTime at = now();
    const qint64 ms = at.toMSecsSinceEpoch();

    const auto method =
        hubStoreNonEmpty(lenient::textForm(payload, "payment_method"))
            .value_or(hubStoreNonEmpty(lenient::textForm(payload, "method")).value_or(QStringLiteral("cash")));
    const QString paymentStatus =
        hubStoreNonEmpty(lenient::textForm(payload, "status")).value_or(QStringLiteral("success"));
    // Names the request, not the payment, so that a repeated request can be recognised. It also
    // serves as the payment's id when the body gives none.
    std::optional<QString> operation = hubStoreNonEmpty(lenient::textForm(payload, "operation_id"));
    if (!operation) operation = hubStoreNonEmpty(lenient::textForm(payload, "idempotency_key"));
    const QString paymentId =
        hubStoreNonEmpty(lenient::textForm(payload, "id"))
            .value_or(operation.value_or(QStringLiteral("pay_%1_%2").arg(ms).arg(hubStoreUuid().left(8))));
    // Checked before the amount. Once a payment has settled the order nothing is owed, and its
    // repeat would otherwise be refused as an overpayment. The repeat gets the order as it stands,
    // with no second payment or event.
    for (const OrderPayment &p : order.payments) {
        if (p.id == paymentId || (operation && (p.id == *operation || p.referenceNumber == *operation))) {
            PaymentRecord repeat;
            repeat.order = order;
            return repeat;
        }
    }

    // An absent amount is what is still owed; one that is there must be a
    // positive, finite number (a typo must not pay the rest).
    // Given but unreadable reads as NaN and is refused below.
    const auto amountAt = [&](const char *key) -> std::optional<double> {
        if (!lenient::present(payload, key)) return std::nullopt;
        return lenient::number(payload, key, lenient::NumericText::accepted).value_or(std::nan(""));
    };
    std::optional<double> amount = amountAt("amount");
    // The second name is read only when the first is absent. An unreadable "amount" is NaN, which
    // counts as given, so it is refused and not replaced by "paid_amount".
    if (!amount) amount = amountAt("paid_amount");
    if (amount && (!std::isfinite(*amount) || *amount <= 0))
        throw HubRequestError(400, QStringLiteral("مبلغ پرداخت نامعتبر است"));
    // No more than is still owed: an overpayment would settle the order on
    // a typo and push the sum past what a number can hold.
    const double due = std::max(0.0, order.total - order.paidAmount);
    // The small margin lets an exact payment pass when the sums of doubles differ in their last
    // digits.
    if (amount && *amount > due + 0.005)
        throw HubRequestError(400, QStringLiteral("مبلغ پرداخت بیش از مانده سفارش است"));
    const double value = amount ? *amount : due;
    double tip = 0;
    // The tip is kept apart from the amount and does not count towards what is owed. Absent or
    // null means 0. It has to be a JSON number, so text is refused here, while the amount may be
    // numeric text.
    if (payload.contains("tip") && !payload["tip"].is_null()) {
        if (!payload["tip"].is_number() || !std::isfinite(payload["tip"].get<double>()) ||
            payload["tip"].get<double>() < 0 || payload["tip"].get<double>() > kHubStoreMaxTip)
            throw HubRequestError(400, QStringLiteral("مبلغ انعام نامعتبر است"));
        tip = payload["tip"].get<double>();
    }

    std::optional<QString> target = hubStoreNonEmpty(lenient::textForm(payload, "advance_to_status"));
    if (!target) target = hubStoreNonEmpty(lenient::textForm(payload, "target_status"));
    // Refused as in a status change: the cloud would refuse it too.
    if (target && !isKnownStatus(*target)) throw HubRequestError(400, kHubStoreInvalidStatus);

    OrderPayment p;
    p.id = paymentId;
    p.orderId = order.id;
    p.paymentMethod = method;
    p.status = paymentStatus;
    p.amount = value;
    p.tip = tip;
    p.paymentGateway = lenient::textForm(payload, "payment_gateway");
    p.trackId = lenient::textForm(payload, "track_id");
    p.referenceNumber = lenient::textForm(payload, "reference_number");
    if (!p.referenceNumber) p.referenceNumber = lenient::textForm(payload, "transaction_ref");
    // Only the last four digits are ever kept, shown or sent.
    if (auto pan = hubStoreNonEmpty(lenient::textForm(payload, "card_pan"))) p.cardPan = orders::maskCardPan(*pan);
    p.cashierId = lenient::textForm(payload, "cashier_id");
    // A payment that names no cashier is credited to the employee in the hub's scope, if there is
    // one.
    if (!p.cashierId) {
        const HubScope scope = deps_.scope ? deps_.scope() : HubScope{};
        p.cashierId = hubStoreNonEmpty(scope.employeeId);
    }
    // An absent or null time means now. One that is given but cannot be read leaves paidAt unset,
    // and the order then keeps the time it had.
    if (!payload.contains("paid_at") || payload["paid_at"].is_null()) {
        p.paidAt = at;
    } else if (const auto paidAt = lenient::dateTime(payload, "paid_at", {.zone = lenient::TimeZoneKept::local})) {
        p.paidAt = *paidAt;
    }
    p.createdAt = at;

    std::vector<OrderPayment> payments = order.payments;
    payments.push_back(p);
    // Summed anew over all payments and not added to the old sum, so a payment that is not
    // successful is listed without counting as paid.
    double paidAmount = 0;
    for (const OrderPayment &x : payments)
        if (x.isSuccessful()) paidAmount += x.amount;
    // An order with a total of 0 is not marked as paid here. With a total of 100000, 40000 gives
    // partially_paid, and another 60000 gives paid.
    const bool paid = order.total > 0 && paidAmount >= order.total;
    const QString paymentState = paid             ? QStringLiteral("paid")
                                 : paidAmount > 0 ? QStringLiteral("partially_paid")
                                                  : QStringLiteral("unpaid");
    // A target below the order's status keeps it: a payment taken on an order
    // already in the kitchen must not walk it back and print its ticket again.
    QString status = orders::statusAfterPayment(order.status, paid, target.value_or(QString()));
    // A closed order can still take a payment as long as its status stays the same.
    if (orders::isClosedOrderStatus(order.status) && status != order.status)
        throw HubRequestError(409, orders::closedOrderRefusal());

    std::vector<OrderStatusHistory> history = order.statusHistories;
    const bool transition = status != order.status;
    if (transition) {
        OrderStatusHistory h;
        h.id = QStringLiteral("local_hist_%1").arg(ms);
        h.fromStatus = order.status;
        h.toStatus = status;
        h.reason = QStringLiteral("پرداخت سفارش ثبت و تایید شد.");
        h.createdAt = at;
        history.push_back(h);
    }
    std::optional<QString> attempt = order.printAttemptId;
    // A confirmed order needs an attempt id. One it already has is kept; otherwise the caller's is
    // used, and failing that a new one.
    if (status == u"confirmed" && !hubStoreNonEmpty(order.printAttemptId)) {
        attempt = hubStoreNonEmpty(lenient::textForm(payload, "print_attempt_id"));
        if (!attempt) attempt = hubStoreNonEmpty(lenient::textForm(payload, "attempt_id"));
        if (!attempt) attempt = hubStoreUuid();
    }

    orders::OrderChanges ch;
    ch.payments = payments;
    ch.paidAmount = paidAmount;
    ch.isPaid = paid;
    ch.paymentStatus = paymentState;
    ch.paymentMethod = p.paymentMethod;
    ch.status = status;
    ch.printAttemptId = attempt;
    ch.statusHistories = history;
    if (status == u"confirmed" && !order.acceptedAt) ch.acceptedAt = at;
    // Details the new payment carries replace those on the order, and the rest stay, so a cash
    // payment does not erase the reference of an earlier card payment.
    ch.trackId = p.trackId ? p.trackId : order.trackId;
    ch.referenceNumber = p.referenceNumber ? p.referenceNumber : order.referenceNumber;
    ch.cardPan = p.cardPan ? p.cardPan : order.cardPan;
    ch.paidAt = p.paidAt ? p.paidAt : order.paidAt;
    const Order updated = order.copyWith(ch);

    // On disk first, as a status change: a refused write fails the payment.
    persist(updated);
    put(updated);
    // Marked also when the status did not move. The next cloud copy with the same status lifts the
    // mark.
    pendingLocal_.insert(updated.id);
    if (updated.clientOrderId && !updated.clientOrderId->isEmpty()) pendingLocal_.insert(*updated.clientOrderId);
    // "The rest" goes to the cloud as the rest: this copy's total may be the
    // one before the cloud's discounts, and the cloud takes what its own
    // total leaves owing.
    queuePayment(updated, p, caller, QueuedPayment{operation.value_or(paymentId), target, !amount.has_value()});
    Json extra = Json::object();
    extra["payment"] = p.toJson();
    const Json actor = actorKeys(caller);
    for (auto it = actor.begin(); it != actor.end(); ++it)
        extra[it.key()] = it.value();
    broadcast(QStringLiteral("order_payment_recorded"), updated, std::move(extra));
    deps_.events.notifyOrdersChanged();
    return PaymentRecord{updated, true, transition};
}

// Builds the record_payment change for the cloud and hands it to the sync engine, or to the local
// queue when there is no engine. It runs after the payment is on disk, and a failure to queue is
// logged without undoing the payment.
void HubOrderStore::queuePayment(const Order &order, const OrderPayment &payment, const HubCaller &caller,
                                 const QueuedPayment &asked) {
    Json data = Json::object();
    data["order_id"] = hubStoreStd(order.id);
    // Falls back to the order's id, so the field is filled also for an order placed without a
    // client id.
    data["client_order_id"] = hubStoreStd(hubStoreNonEmpty(order.clientOrderId).value_or(order.id));
    // The operation id travels with the payment: a repeat is one payment in the cloud.
    data["operation_id"] = hubStoreStd(asked.operationId);
    data["idempotency_key"] = hubStoreStd(asked.operationId);
    // The operation id goes out under three names and the payment's own id as payment_id. With id
    // "p1" and operation_id "op7" in the request, these three say "op7" and payment_id says "p1".
    data["id"] = hubStoreStd(asked.operationId);
    if (asked.status) data["advance_to_status"] = hubStoreStd(*asked.status);
    data["payment_method"] = hubStoreStd(payment.paymentMethod);
    // A payment of the rest goes out as 0 and without the paid sums below. If 60000 was due here,
    // that figure is not sent.
    data["amount"] = asked.theRest ? 0.0 : payment.amount;
    data["tip"] = payment.tip;
    data["status"] = hubStoreStd(payment.status);
    data["payment_gateway"] = hubStoreTextOrNull(payment.paymentGateway);
    data["track_id"] = hubStoreTextOrNull(payment.trackId);
    data["reference_number"] = hubStoreTextOrNull(payment.referenceNumber);
    data["card_pan"] = hubStoreTextOrNull(payment.cardPan);
    data["cashier_id"] = hubStoreTextOrNull(payment.cashierId);
    data["paid_at"] = payment.paidAt ? Json(hubStoreStd(orders::toUtcIso(*payment.paidAt))) : Json(nullptr);
    data["payment_id"] = hubStoreStd(payment.id);
    // This copy's sums, which "the rest" may not match in the cloud.
    if (!asked.theRest) {
        data["is_paid"] = order.isPaid;
        data["paid_amount"] = order.paidAmount;
        data["payment_status"] = hubStoreTextOrNull(order.paymentStatus);
    }
    if (auto attempt = hubStoreNonEmpty(order.printAttemptId)) {
        data["print_attempt_id"] = hubStoreStd(*attempt);
        data["attempt_id"] = hubStoreStd(*attempt);
    }
    // Only a worker's ids are added; a change made at the station goes out without actor keys.
    if (!caller.isStation()) {
        const Json actor = actorKeys(caller);
        for (const char *key : {"actor_user_id", "actor_employee_id", "actor_device_id", "initiator_role"})
            data[key] = actor[key];
    }
    // Queued under the order's own id: after its create, never replacing another change.
    auto envelope = SyncMutationEnvelope::create(QStringLiteral("record_payment"), QStringLiteral("order"), order.id,
                                                 std::move(data), SyncStrategy::cloudFirst, SyncTargetDestination::hub,
                                                 &deps_.clock);
    if (SyncEngine *sync = deps_.sync) {
        // Runs in the background, so the caller goes on to the broadcast without waiting for the
        // cloud.
        common::spawn(
            [sync, envelope]() -> QCoro::Task<void> {
                try {
                    // The captured envelope is const inside the lambda, so it is copied to have
                    // one that can be moved on.
                    SyncMutationEnvelope e = envelope;
                    co_await sync->stageAndSync(std::move(e));
                } catch (const std::exception &ex) {
                    qWarning().noquote() << "[DesktopLanHubServer] Failed to queue payment mutation:"
                                         << common::log::quoted(QString::fromUtf8(ex.what()));
                }
            },
            QStringLiteral("hub payment sync"));
        return;
    }
    try {
        // Without an engine the change is stored in the local queue, within this call.
        LocalDbTransport queue(deps_.database);
        queue.queueMutation(envelope);
    } catch (const std::exception &ex) {
        qWarning().noquote() << "[DesktopLanHubServer] Failed to queue payment mutation:"
                             << common::log::quoted(QString::fromUtf8(ex.what()));
    }
}

// ---- print marks ----

void HubOrderStore::prunePrinted() {
    // secsTo counts whole seconds, so a mark still holds at 10.9 seconds and is dropped from 11
    // on.
    const QDateTime at = now();
    for (auto it = printedAt_.begin(); it != printedAt_.end();) {
        if (it.value().secsTo(at) > 10)
            it = printedAt_.erase(it);
        else
            ++it;
    }
}

// Has no time limit, unlike a printed mark. It lasts until it is cleared, the order is marked as
// printed or the account data is cleared, so a slow print stays covered.
void HubOrderStore::markPrintInFlight(const QString &orderId) { inFlight_.insert(orderId); }
void HubOrderStore::clearPrintInFlight(const QString &orderId) { inFlight_.remove(orderId); }

void HubOrderStore::markOrderPrinted(const QString &orderId) {
    // The in-flight mark gives way to a timed one. Marking the same order again overwrites the
    // time, so the period starts anew.
    inFlight_.remove(orderId);
    prunePrinted();
    printedAt_.insert(orderId, now());
}

void HubOrderStore::clearOrderRecentlyPrinted(const QString &orderId) {
    // Both marks have to go, since isRecentlyPrinted answers true for either one.
    inFlight_.remove(orderId);
    printedAt_.remove(orderId);
}

bool HubOrderStore::isRecentlyPrinted(const QString &orderId) {
    // Old marks are dropped first, so their mere presence is the answer and no time needs to be
    // compared.
    prunePrinted();
    return printedAt_.contains(orderId) || inFlight_.contains(orderId);
}

void HubOrderStore::clearAccountData() {
    // Orders still waiting for the disk are the old account's: nobody is told of them.
    ++accountEpoch_;
    // Only memory is cleared here, not the rows in SQLite. awaitingDisk_ is kept on purpose: its
    // callbacks still answer the requests that wait, and the raised epoch stops them from
    // publishing.
    byId_.clear();
    insertion_.clear();
    byClientId_.clear();
    idsByClient_.clear();
    pendingLocal_.clear();
    pendingStatus_.clear();
    printedAt_.clear();
    inFlight_.clear();
    // The day's sequence, its date and the kept last number stay: the next
    // sign-in on the same day numbers on and never gives a number out again.
}

} // namespace qiro::app::lan

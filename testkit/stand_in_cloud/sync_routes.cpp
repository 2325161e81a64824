// The cloud's offline sync route, the LAN hub's order routes (the stand-in
// plays the branch's hub for workers), and a switch that cuts the stand-in
// off the network as a venue's internet drops.

#include "common/sqlite/statement.h"
#include "common/sqlite/transaction.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// Each table is created only if absent, so a database that already has them keeps its rows. The
// data columns hold JSON as text. The unique pair of vendor and key in sync_applied is what ties a
// repeated change to its first result.
const char *kSyncSchema = R"SQL(
CREATE TABLE IF NOT EXISTS sync_records (id TEXT PRIMARY KEY, vendor_id TEXT NOT NULL, entity TEXT NOT NULL,
  data TEXT NOT NULL, status TEXT, order_number INTEGER, deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sync_local_ids (vendor_id TEXT NOT NULL, entity TEXT NOT NULL, local_id TEXT NOT NULL,
  record_id TEXT NOT NULL, PRIMARY KEY (vendor_id, entity, local_id));
CREATE TABLE IF NOT EXISTS sync_applied (seq INTEGER PRIMARY KEY AUTOINCREMENT, vendor_id TEXT NOT NULL,
  idempotency_key TEXT NOT NULL, entity TEXT NOT NULL, action TEXT NOT NULL, local_id TEXT NOT NULL,
  record_id TEXT, data TEXT NOT NULL, result TEXT NOT NULL, UNIQUE (vendor_id, idempotency_key));
CREATE TABLE IF NOT EXISTS hub_orders (id TEXT PRIMARY KEY, client_order_id TEXT, order_number INTEGER NOT NULL,
  status TEXT NOT NULL, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS hub_payments (operation_id TEXT PRIMARY KEY, order_id TEXT NOT NULL, data TEXT NOT NULL);
)SQL";

// Any value that is not a string, null and numbers included, becomes an empty string. Callers rely
// on this to treat a missing id and one of the wrong type alike.
QString q(const Json &j) { return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString(); }

// Turns any parsing failure into an empty result, so that each route can choose its own error
// answer.
std::optional<Json> parseBody(const HttpRequest &r) {
    try {
        return common::json::parseStrict(r.body);
    } catch (...) {
        return std::nullopt;
    }
}

// The request as a whole must hold well-formed changes; an order may not
// carry a negative total (the cloud answers 422 for the whole request).
Json validate(const Json &mutations) {
    // Collects every error under its path, such as "mutations.2.data.total" for the third change.
    // An empty object means the request may go on.
    Json errors = Json::object();
    for (size_t i = 0; i < mutations.size(); ++i) {
        const Json &m = mutations[i];
        const std::string at = "mutations." + std::to_string(i);
        if (!m.is_object()) {
            errors[at] = Json::array({"هر تغییر باید یک شیء باشد."});
            continue;
        }
        // push() and apply() read these four fields without checking them again, so this loop is
        // what lets them do so. An empty string counts as missing.
        for (const char *key : {"entity", "action", "local_id", "idempotency_key"})
            if (!m.contains(key) || !m[key].is_string() || m[key].get<std::string>().empty())
                errors[at + "." + key] = Json::array({std::string("فیلد ") + key + " الزامی است."});
        if (!m.contains("data") || !m["data"].is_object()) {
            errors[at + ".data"] = Json::array({"فیلد data باید یک شیء باشد."});
            continue;
        }
        const Json &total = m["data"].value("total", Json());
        // A missing or null total passes, and so does 0. A total given as text is refused, just as
        // a negative number is.
        if (!total.is_null() && (!total.is_number() || total.get<double>() < 0))
            errors[at + ".data.total"] = Json::array({"مبلغ سفارش نمی‌تواند منفی باشد."});
    }
    return errors;
}

struct Stores {
    StandInCloud &cloud;
    int nextRecord = 0;

    // Accepts either name a client may use for a record: its own local id, tried first, or the
    // cloud's id. If "local-7" was stored as ord-000005, both give ord-000005. Both lookups stay
    // within one vendor and entity, and deleted records are still found.
    std::optional<QString> resolve(const QString &vendor, const QString &entity, const QString &ref) {
        if (ref.isEmpty()) return std::nullopt;
        auto byLocal = cloud.db().prepare(
            "SELECT record_id FROM sync_local_ids WHERE vendor_id = ? AND entity = ? AND local_id = ?");
        byLocal.bindAll(vendor, entity, ref);
        if (byLocal.step()) return byLocal.get<QString>(0);
        auto byId = cloud.db().prepare("SELECT id FROM sync_records WHERE vendor_id = ? AND entity = ? AND id = ?");
        byId.bindAll(vendor, entity, ref);
        if (byId.step()) return byId.get<QString>(0);
        return std::nullopt;
    }

    QString newRecordId(const QString &entity) {
        // Counts the records of all vendors and entities together. With 4 rows stored, the next
        // order is ord-000005 and the next customer would be cus-000005. Deleting only flags a
        // row, so the count does not fall back to a number already given out.
        auto st = cloud.db().prepare("SELECT COUNT(*) FROM sync_records");
        st.step();
        const auto n = st.get<std::int64_t>(0) + 1;
        const QString prefix = entity == u"order" ? QStringLiteral("ord") : entity.left(3);
        return QStringLiteral("%1-%2").arg(prefix).arg(n, 6, 10, QChar(u'0'));
    }

    // One change applied; the entry of "successful_mutations" or "errors".
    // `store` says whether the outcome is final (kept for its key).
    std::pair<Json, bool> apply(const QString &vendor, const Json &m, Json &events) {
        const QString entity = q(m["entity"]).toLower();
        const QString action = q(m["action"]);
        const QString localId = q(m["local_id"]);
        const Json &data = m["data"];
        // The second value is the opposite of retryable: a final refusal is kept for its key,
        // while a retryable one is not, so the same key is tried afresh next time.
        const auto error = [&](const char *code, const QString &message, bool retryable) {
            Json e = Json::object();
            e["local_id"] = s(localId);
            e["error_message"] = s(message);
            e["code"] = code;
            e["retryable"] = retryable;
            return std::make_pair(e, !retryable);
        };
        Json ok = Json::object();
        ok["local_id"] = s(localId);

        if (entity == u"table" || entity == u"table_session") {
            // A seating change kept offline, applied as its route would. A
            // seating started offline is named by its local id in the changes
            // after it: the cloud's id is found through its start's.
            const QString sessionEntity = QStringLiteral("table_session");
            // A start sent again under a new idempotency key finds the mapping of its first run
            // and gets that session back, so no second seating is started.
            if (action == u"start_session")
                if (auto known = resolve(vendor, sessionEntity, localId)) {
                    ok["server_id"] = s(*known);
                    return {ok, true};
                }
            // A copy, because the request's data must stay as sent for the log in push(). A
            // session id that cannot be resolved is passed on unchanged.
            Json seating = data;
            if (const QString ref = q(data.value("session_id", Json())); !ref.isEmpty())
                if (auto known = resolve(vendor, sessionEntity, ref)) seating["session_id"] = s(*known);
            const Json outcome = applyStandInTableSync(cloud, action, seating);
            if (outcome.contains("error_message"))
                return error(outcome["code"].get<std::string>().c_str(), q(outcome["error_message"]),
                             outcome.value("retryable", false));
            const QString id = q(outcome.value("server_id", Json()));
            // Remembers which session the local id stands for. Later changes of the seating, even
            // in the same push, resolve their session_id through this row. Other actions create no
            // session and add no mapping.
            if (action == u"start_session" && !id.isEmpty()) {
                auto map = cloud.db().prepare("INSERT OR REPLACE INTO sync_local_ids VALUES (?, ?, ?, ?)");
                map.bindAll(vendor, sessionEntity, localId, id);
                map.step();
            }
            if (!id.isEmpty()) ok["server_id"] = s(id);
            return {ok, true};
        }
        // Without the printer state on the cloud, a rule change falls through to the general
        // record handling further down.
        if (entity == u"print_routing_rule" && cloud.property("qiroStandInPrinterState").isValid()) {
            // A LAN hub's rule change lands in the rules the printer routes serve.
            auto &rules = standInPrinterState(cloud).rules;
            QString id = q(data.value("id", Json()));
            if (id.isEmpty()) id = localId;
            // The vendor must match as well as the id, so a rule of another vendor with the same
            // id is neither changed nor deleted.
            const auto same = [&](const Json &rule) {
                return q(rule.value("id", Json())) == id && q(rule.value("vendor_id", Json())) == vendor;
            };
            const auto it = std::find_if(rules.begin(), rules.end(), same);
            ok["server_id"] = s(id);
            // Deleting a rule that is not there succeeds too, so a repeated deletion brings no
            // error.
            if (action == u"delete") {
                if (it != rules.end()) rules.erase(it);
                return {ok, true};
            }
            // Starts from the rule as it stands, so fields the change does not name keep their
            // values. An unknown id starts from an empty object and is added at the end, whatever
            // the action is called.
            Json rule = it != rules.end() ? *it : Json::object();
            for (auto field = data.begin(); field != data.end(); ++field) {
                const std::string &key = field.key();
                // Details of the sync and of who made the change are not part of the rule. The
                // rfind call with position 0 tests for a prefix, so "actor_id" is skipped and
                // "factor_id" is kept.
                if (key == "_sync_meta" || key.rfind("actor_", 0) == 0 || key == "initiator_role") continue;
                rule[key] = field.value();
            }
            // Set after the merge, so that the fields sent cannot move the rule to another id or
            // vendor.
            rule["id"] = s(id);
            rule["vendor_id"] = s(vendor);
            if (it != rules.end())
                *it = rule;
            else
                rules.push_back(rule);
            return {ok, true};
        }
        if (entity == u"branch" || entity == u"venue") {
            // These live in the venue store, which the venue routes read.
            QString target;
            // A change of an existing record is aimed at the id in its data or, failing that, at
            // its local id, translated to the cloud's id where one is known. A create leaves the
            // target empty.
            if (action != u"create") {
                QString ref = q(data.value("id", Json()));
                if (ref.isEmpty()) ref = localId;
                target = resolve(vendor, entity, ref).value_or(ref);
            } else if (auto known = resolve(vendor, entity, localId)) {
                ok["server_id"] = s(*known);
                return {ok, true};
            }
            const Json outcome = applyVenueSyncChange(cloud, vendor, entity, action, target, data);
            if (outcome.contains("error_message"))
                return error(outcome["code"].get<std::string>().c_str(), q(outcome["error_message"]), false);
            const QString id = q(outcome["server_id"]);
            // Only a create introduces a new local id. The known-id check above has already ruled
            // out an existing mapping, so a plain INSERT is enough.
            if (action == u"create") {
                auto map = cloud.db().prepare("INSERT INTO sync_local_ids VALUES (?, ?, ?, ?)");
                map.bindAll(vendor, entity, localId, id);
                map.step();
            }
            ok["server_id"] = s(id);
            return {ok, true};
        }

        if (action == u"create") {
            // The same local id under a new idempotency key means the record already exists. It
            // answers with the first id, writes nothing and sends no second new_order event.
            if (auto known = resolve(vendor, entity, localId)) {
                ok["server_id"] = s(*known);
                return {ok, true};
            }
            // Provisional: an order taken by the order routes replaces it with the id given there.
            QString id = newRecordId(entity);
            std::optional<std::int64_t> number;
            // For an order there are three ways on: a refusal ends here before any row is written,
            // a handled order brings its own id and number, and any other order is numbered below.
            const SyncedOrderOutcome placed =
                entity == u"order" ? acceptSyncedOrder(cloud, localId, data) : SyncedOrderOutcome{};
            if (placed.refusal) return error("VALIDATION_FAILED", *placed.refusal, false);
            if (placed.handled) {
                id = placed.id;
                number = placed.orderNumber;
            } else if (entity == u"order") {
                // Counts this vendor's orders alone, so one with 3 orders gets number 4, whatever
                // other vendors hold. Records of other kinds get no number.
                auto st =
                    cloud.db().prepare("SELECT COUNT(*) FROM sync_records WHERE vendor_id = ? AND entity = 'order'");
                st.bind(1, vendor);
                st.step();
                number = st.get<std::int64_t>(0) + 1;
            }
            // A row that already has this id is left as it is. The status column falls back to
            // "pending" when the data names none.
            auto ins = cloud.db().prepare(
                "INSERT OR IGNORE INTO sync_records (id, vendor_id, entity, data, status, order_number) "
                "VALUES (?, ?, ?, ?, ?, ?)");
            ins.bindAll(id, vendor, entity, data.dump(), q(data.value("status", Json("pending"))), number);
            ins.step();
            auto map = cloud.db().prepare("INSERT INTO sync_local_ids VALUES (?, ?, ?, ?)");
            map.bindAll(vendor, entity, localId, id);
            map.step();
            ok["server_id"] = s(id);
            if (number) ok["order_number"] = *number;
            if (entity == u"order") {
                // The client does not know the number given here, so it is added to a copy for the
                // event. The stored data stays as sent.
                Json placed = data;
                if (number) placed["order_number"] = *number;
                events.push_back({{"event", "new_order"}, {"order_id", s(id)}, {"data", placed}});
            }
            return {ok, true};
        }

        // An order change names its order under "order_id" ("id" of a
        // payment is the payment's operation); one the order routes hold is
        // applied there, as their own routes would.
        QString ref = entity == u"order" ? q(data.value("order_id", Json())) : QString();
        // With an "id" of op-9 and an "order_id" of ord-000002, an order change goes to ord-000002
        // and a change of any other entity to op-9. The local id is the last resort.
        if (ref.isEmpty()) ref = q(data.value("id", Json()));
        if (ref.isEmpty()) ref = q(data.value("order_id", Json()));
        if (ref.isEmpty()) ref = localId;
        if (entity == u"order") {
            // An id the sync tables do not know is passed on as it is, since the order may be held
            // by the order routes alone. What they neither refuse nor handle goes on to the
            // general update below.
            const QString orderRef = resolve(vendor, entity, ref).value_or(ref);
            const SyncedOrderOutcome changed = applySyncedOrderChange(cloud, action, orderRef, data);
            if (changed.refusal) return error("VALIDATION_FAILED", *changed.refusal, false);
            if (changed.handled) {
                ok["server_id"] = s(changed.id);
                return {ok, true};
            }
        }
        const auto target = resolve(vendor, entity, ref);
        // The only retryable error raised in the general handling: the change may have come before
        // the create it depends on. As it is not logged, sending it again with the same key works
        // once the record exists.
        if (!target)
            return error("DEPENDENCY_MISSING", QStringLiteral("رکورد مورد نظر هنوز در ابر ثبت نشده است."), true);
        auto cur = cloud.db().prepare("SELECT data, deleted FROM sync_records WHERE id = ?");
        cur.bind(1, *target);
        cur.step();
        if (cur.get<std::int64_t>(1) != 0)
            return error("RECORD_DELETED", QStringLiteral("این رکورد حذف شده است."), false);
        // Merges the top level only: a field that is sent replaces the stored one whole, nested
        // objects and lists included, and a null overwrites too. Fields not sent stay.
        Json merged = common::json::parseStrict(cur.get<QString>(0).toStdString());
        for (auto it = data.begin(); it != data.end(); ++it)
            merged[it.key()] = it.value();
        QString status = q(merged.value("status", Json()));
        if (action == u"cancel") status = QStringLiteral("cancelled");
        // The row is only flagged and stays in the table, which is how a later change of it can be
        // told RECORD_DELETED instead of DEPENDENCY_MISSING.
        const bool deleted = action == u"delete";
        auto up = cloud.db().prepare("UPDATE sync_records SET data = ?, status = ?, deleted = ? WHERE id = ?");
        up.bindAll(merged.dump(), status, deleted, *target);
        up.step();
        ok["server_id"] = s(*target);
        // Other order changes and other entities are stored without an event. The list is only
        // filled here; push() sends it.
        if (entity == u"order" && (action == u"update_status" || action == u"cancel"))
            events.push_back({{"event", action == u"cancel" ? "order_cancelled" : "order_status_changed"},
                              {"order_id", s(*target)},
                              {"data", merged}});
        return {ok, true};
    }
};

// Checks the request as a whole, applies its changes in the order given, commits, and only then
// sends the events. A refused change does not stop the ones after it.
HttpResponse push(StandInCloud &cloud, Stores &stores, const HttpRequest &r) {
    const auto vendor = vendorOf(cloud, r);
    if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
    const auto body = parseBody(r);
    // The test for the key has to come before the key is read, because reading a missing key of a
    // constant JSON object is not allowed.
    if (!body || !body->is_object() || !body->contains("mutations") || !(*body)["mutations"].is_array())
        return StandInCloud::error(422, QStringLiteral("The given data was invalid."),
                                   Json{{"mutations", Json::array({"فهرست تغییرات الزامی است."})}});
    const Json &mutations = (*body)["mutations"];
    if (const Json errors = validate(mutations); !errors.empty())
        return StandInCloud::error(422, QStringLiteral("The given data was invalid."), errors);

    Json successes = Json::array();
    Json failures = Json::array();
    Json events = Json::array();
    // Opened only after validation, so a malformed request touches no table. The records, id
    // mappings and logged results of one push are committed together.
    common::sqlite::Transaction tx(cloud.db());
    for (const Json &m : mutations) {
        const QString key = q(m["idempotency_key"]);
        // Results logged earlier in this same push are found too, so a key that occurs twice in
        // one request is applied once and answered twice.
        auto seen = cloud.db().prepare("SELECT result FROM sync_applied WHERE vendor_id = ? AND idempotency_key = ?");
        seen.bindAll(*vendor, key);
        if (seen.step()) {
            // A key seen before answers with its first outcome.
            const Json first = common::json::parseStrict(seen.get<QString>(0).toStdString());
            (first.contains("error_message") ? failures : successes).push_back(first);
            continue;
        }
        const auto [entry, final] = stores.apply(*vendor, m, events);
        (entry.contains("error_message") ? failures : successes).push_back(entry);
        // Leaving a retryable failure out of the log keeps its key free for another attempt.
        if (!final) continue;
        auto log = cloud.db().prepare("INSERT INTO sync_applied (vendor_id, idempotency_key, entity, action, local_id, "
                                      "record_id, data, result) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        log.bindAll(*vendor, key, q(m["entity"]), q(m["action"]), q(m["local_id"]),
                    entry.contains("server_id") ? q(entry["server_id"]) : QString(), m["data"].dump(), entry.dump());
        log.step();
    }
    tx.commit();
    // Sent after the commit, so that a listener that asks for the order at once finds it stored.
    // Changes answered from the log add no events, and a repeated push therefore announces nothing
    // again.
    for (const Json &e : events) {
        Json payload = Json::object();
        // Listeners get a short form and not the whole order: its id, plus the status, branch and
        // number where the data holds them.
        payload["order_id"] = e["order_id"];
        const Json &data = e["data"];
        for (const char *key : {"status", "branch_id", "order_number"})
            if (data.contains(key)) payload[key] = data[key];
        const std::string event = e["event"];
        describeStandInOrderEvent(payload, event, data);
        const QByteArray text = QByteArray::fromStdString(payload.dump());
        cloud.fake().trigger(QStringLiteral("private-vendor.%1").arg(*vendor), QString::fromStdString(event), text);
        // An order with a branch is announced twice, for vendor v1 and branch b2 on
        // private-vendor.v1 and on private-vendor.v1.branch.b2. One without a branch goes to the
        // vendor's channel only.
        if (data.contains("branch_id") && data["branch_id"].is_string())
            cloud.fake().trigger(QStringLiteral("private-vendor.%1.branch.%2").arg(*vendor, q(data["branch_id"])),
                                 QString::fromStdString(event), text);
    }
    cloud.say(
        QStringLiteral("[StandInCloud] sync push: %1 accepted, %2 refused").arg(successes.size()).arg(failures.size()));
    // The request succeeds even if every change was refused, so a client has to look at both lists
    // and match the entries by local_id.
    Json answer = Json::object();
    answer["successful_mutations"] = successes;
    answer["errors"] = failures;
    return StandInCloud::ok(answer);
}

// Finds an order by the hub's id or by the client's own, with one bound value serving both places
// of ?1. Gives a JSON null when nothing matches, which callers must test before reading fields.
Json hubOrder(StandInCloud &cloud, const QString &id) {
    auto st = cloud.db().prepare("SELECT id, client_order_id, order_number, status FROM hub_orders WHERE id = ?1 OR "
                                 "client_order_id = ?1");
    st.bind(1, id);
    if (!st.step()) return nullptr;
    Json o = Json::object();
    o["id"] = s(st.get<QString>(0));
    o["client_order_id"] = st.get<std::optional<QString>>(1) ? Json(s(*st.get<std::optional<QString>>(1))) : Json();
    o["order_number"] = st.get<std::int64_t>(2);
    o["status"] = s(st.get<QString>(3));
    return o;
}

void installHubRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    f.answerWith("POST", "/api/lan/orders/sync-batch", [c](const HttpRequest &r) {
        if (!c->authenticatedUser(r)) return HttpResponse::json(401, R"({"error":"Unauthenticated."})");
        const auto body = parseBody(r);
        if (!body || !body->is_object() || !(*body)["orders"].is_array())
            return HttpResponse::json(422, R"({"error":"orders required"})");
        Json stored = Json::array();
        // An order whose client id is already stored is returned as it stands, not updated, so a
        // batch can be sent again without doubling orders. The answer keeps the order of the
        // batch.
        for (const Json &order : (*body)["orders"]) {
            const QString client = q(order.value("client_order_id", Json()));
            Json existing = hubOrder(*c, client);
            if (existing.is_null()) {
                // The number comes from the rows present: the first order is number 1 with the id
                // hub-ord-1. The count is taken anew for each order, so those of one batch get
                // successive numbers.
                auto n = c->db().prepare("SELECT COUNT(*) FROM hub_orders");
                n.step();
                const auto number = n.get<std::int64_t>(0) + 1;
                const QString id = QStringLiteral("hub-ord-%1").arg(number);
                auto ins = c->db().prepare("INSERT INTO hub_orders VALUES (?, ?, ?, ?, ?)");
                ins.bindAll(id, client, number, q(order.value("status", Json("pending"))), order.dump());
                ins.step();
                // Read back from the table, so that a new order and a known one are answered in
                // the same form.
                existing = hubOrder(*c, id);
            }
            stored.push_back(existing);
        }
        return HttpResponse::json(200, QByteArray::fromStdString(Json{{"data", stored}}.dump()));
    });
    f.answerWith("PATCH", "/api/lan/orders/{id}/status", [c](const HttpRequest &r) {
        const auto body = parseBody(r);
        const Json order = hubOrder(*c, r.param(QStringLiteral("id")));
        if (order.is_null() || !body) return HttpResponse::json(404, R"({"error":"order not found"})");
        // Changes the status column alone; the order's JSON text stays as it was sent. The id
        // comes from the order found, as the path may name the client's id.
        auto up = c->db().prepare("UPDATE hub_orders SET status = ? WHERE id = ?");
        up.bindAll(q((*body).value("status", Json("pending"))), q(order["id"]));
        up.step();
        return HttpResponse::json(200, QByteArray::fromStdString(Json{{"data", hubOrder(*c, q(order["id"]))}}.dump()));
    });
    f.answerWith("POST", "/api/lan/orders/{id}/payments", [c](const HttpRequest &r) {
        const auto body = parseBody(r);
        const Json order = hubOrder(*c, r.param(QStringLiteral("id")));
        if (order.is_null() || !body) return HttpResponse::json(404, R"({"error":"order not found"})");
        // The operation id is the primary key, so a payment sent again is ignored and still
        // answered with 201. The first payment stored under that id is the one that stays.
        auto ins = c->db().prepare("INSERT OR IGNORE INTO hub_payments VALUES (?, ?, ?)");
        ins.bindAll(q((*body).value("operation_id", Json(""))), q(order["id"]), body->dump());
        ins.step();
        return HttpResponse::json(201, QByteArray::fromStdString(Json{{"data", order}}.dump()));
    });
}

// Index 0 is written by the signal handler and index 1 read by the event loop. Both are -1 until
// watchReachabilitySignals() opens the pair. They are global because a signal handler receives no
// context.
int reachabilitySignalPipe[2] = {-1, -1};

// A signal can interrupt the program anywhere, so only async-signal-safe calls are allowed here,
// and write() is one. It passes on a single byte, 'c' for SIGUSR1 and 'r' otherwise, and the real
// work happens in the event loop.
void onReachabilitySignal(int signal) {
    const char byte = signal == SIGUSR1 ? 'c' : 'r';
    [[maybe_unused]] const auto n = ::write(reachabilitySignalPipe[0], &byte, 1);
}

} // namespace

// The tables come first, because the handlers prepare statements against them as soon as a request
// arrives.
void installSyncRoutes(StandInCloud &cloud) {
    cloud.db().exec(kSyncSchema);
    auto stores = std::make_shared<Stores>(Stores{cloud});
    cloud.keepAlive(stores);
    cloud.fake().answerWith("POST", "/v1/vendor/sync/push",
                            [c = &cloud, stores](const HttpRequest &r) { return push(*c, *stores, r); });
    installHubRoutes(cloud);
}

void setStandInReachable(StandInCloud &cloud, bool reachable) {
    auto &server = cloud.fake().server();
    // Asking for the state already reached does nothing. This also protects the remembered port,
    // which a second cut would otherwise overwrite.
    if (reachable == server.isListening()) return;
    if (!reachable) {
        cloud.setProperty("qiroCutPort", cloud.port());
        server.stop();
        cloud.say(QStringLiteral("[StandInCloud] cut off: no request reaches the stand-in now"));
        return;
    }
    const auto port = static_cast<quint16>(cloud.property("qiroCutPort").toUInt());
    // Another process may have taken the port meanwhile: say so, the cloud stays away.
    if (!server.listen(QHostAddress::LocalHost, {port})) {
        qWarning("[StandInCloud] could not listen again on port %u: %s", unsigned(port),
                 qPrintable(server.errorString()));
        // The remembered port stays in place and the server is still not listening, so a later
        // call with true tries again.
        return;
    }
    cloud.say(QStringLiteral("[StandInCloud] reachable again on %1").arg(cloud.baseUrl().toString()));
}

// Carries a signal into the event loop, where Qt objects may be used. The socket pair and its
// notifier must exist before the handlers are set, or an early signal would be written to
// descriptor -1.
void watchReachabilitySignals(StandInCloud &cloud) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, reachabilitySignalPipe) != 0) return;
    auto *notifier = new QSocketNotifier(reachabilitySignalPipe[1], QSocketNotifier::Read, &cloud);
    QObject::connect(notifier, &QSocketNotifier::activated, &cloud, [&cloud] {
        char byte = 0;
        // Takes one byte at a time. If several signals have queued up, the notifier fires again
        // for the rest, and they are carried out in the order they were written.
        if (::read(reachabilitySignalPipe[1], &byte, 1) == 1) setStandInReachable(cloud, byte != 'c');
    });
    struct sigaction action {};
    action.sa_handler = onReachabilitySignal;
    sigemptyset(&action.sa_mask);
    // Lets interrupted system calls that support it resume, so a signal does not show up as a
    // failed read elsewhere in the program.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
    ::sigaction(SIGUSR2, &action, nullptr);
    cloud.say(QStringLiteral("[StandInCloud] to cut the internet: kill -USR1 %1; to bring it back: kill -USR2 %1")
                  .arg(::getpid()));
}

} // namespace qiro::testkit

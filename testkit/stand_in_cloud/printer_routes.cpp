// The vendor's print agents, their printers and the routing rules, kept in
// memory and saved in the cloud's SQLite file (kept_state.h). Agents come
// from the pairing routes' store; their printers from the heartbeats they send.

#include "testkit/stand_in_cloud/printer_routes.h"

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>

#include <set>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// An agent counts as online while its last heartbeat is less than this old: 89,999 ms ago is
// online, 90,000 ms ago is not.
constexpr qint64 kOnlineWindowMs = 90 * 1000;

// The moment is formatted in UTC, which is what makes the fixed Z suffix true. For example, 1500
// gives 1970-01-01T00:00:01.500Z.
QString isoMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

// Also the check that a branch belongs to a vendor: callers treat an empty result as an invalid
// branch. An unknown id and another vendor's branch look the same to them.
std::optional<QString> branchName(StandInCloud &cloud, const QString &vendorId, const QString &branchId) {
    // The vendor sits on the venue, not on the branch, so the join is what keeps one vendor from
    // naming another's branch.
    auto st = cloud.db().prepare(
        "SELECT b.name FROM branches b JOIN venues v ON v.id = b.venue_id WHERE b.id = ? AND v.vendor_id = ?");
    st.bind(1, branchId);
    st.bind(2, vendorId);
    if (!st.step()) return std::nullopt;
    // Bound parameters count from 1, but result columns count from 0.
    return st.get<QString>(0);
}

// Gives the body only when it parses and is an object. An array, a bare number, an empty body and
// broken JSON all come back as nullopt, so callers can look up keys without checking the type
// again.
std::optional<Json> jsonBody(const HttpRequest &r) {
    try {
        Json body = common::json::parseStrict(r.body);
        if (body.is_object()) return body;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// A 422 answer with the message in a list under the field's name, such as {"branch_id": ["..."]},
// so a client can show it beside that field.
HttpResponse invalidData(const char *field, const QString &message) {
    Json errors = Json::object();
    errors[field] = Json::array({s(message)});
    return StandInCloud::error(422, QStringLiteral("The given data was invalid."), errors);
}

// Guesses a role from the printer's name, in English or Persian. The kitchen is tested first, so
// "Kitchen Bar" is a kitchen printer, and a name with neither word falls to the cashier. Only the
// English words need the lowered copy.
QString roleOf(const QString &name) {
    const QString lower = name.toLower();
    if (lower.contains(QStringLiteral("kitchen")) || name.contains(QStringLiteral("آشپزخانه")))
        return QStringLiteral("kitchen");
    if (lower.contains(QStringLiteral("bar")) || name.contains(QStringLiteral("بار"))) return QStringLiteral("bar");
    return QStringLiteral("cashier");
}

// The cloud's canonical kind of a rule's template kind, for an order.
QString canonicalKind(const QString &templateKind, const Json &order) {
    // The short and the long spelling of a station kind must end up the same, because makeJobs
    // drops repeats by the canonical kind: "kitchen" and "kitchen_ticket" on one printer are one
    // job.
    const QString kind = templateKind.trimmed();
    if (kind == QLatin1String("kitchen") || kind == QLatin1String("kitchen_ticket"))
        return QStringLiteral("kitchen_ticket");
    if (kind == QLatin1String("bar") || kind == QLatin1String("bar_ticket")) return QStringLiteral("bar_ticket");
    // A kind not known here passes through unchanged. Only an empty kind, "auto" and "receipt" go
    // on to be decided by the order.
    if (!kind.isEmpty() && kind != QLatin1String("auto") && kind != QLatin1String("receipt")) return kind;
    // For a receipt the order picks the layout: takeaway and delivery get the grid receipt, and
    // anything else, a missing type included, gets the boxed one.
    return lenient::textFormOr(order, "fulfillment_type") == QLatin1String("takeaway") ||
                   lenient::textFormOr(order, "fulfillment_type") == QLatin1String("delivery")
               ? QStringLiteral("takeaway_grid_receipt")
               : QStringLiteral("classic_boxed_receipt");
}

// A rule's list restricts only when it has entries: a missing key, a value that is not an array
// and an empty array each allow everything. With ["delivery"], "delivery" passes and "dine_in"
// does not. Entries that are not strings never match.
bool listAllows(const Json &rule, const char *key, const QString &value) {
    if (!rule.contains(key) || !rule[key].is_array() || rule[key].empty()) return true;
    for (const Json &v : rule[key])
        if (v.is_string() && QString::fromStdString(v.get<std::string>()) == value) return true;
    return false;
}

// The ticket payload the cloud renders an order into: the venue and branch,
// the order's lines with their modifiers and notes, the customer, the amounts
// (in rials), its number and place, and the print's attempt: what the station
// prints on its own path.
Json ticketPayload(StandInCloud &cloud, const Json &order, const QString &attemptId, bool force) {
    Json p = Json::object();
    const QString number = lenient::textFormOr(order, "order_number");
    p["title"] = "سفارش آماده‌سازی";
    {
        // When the order's branch has no row, the three names stay out of the payload instead of
        // being sent empty.
        auto st = cloud.db().prepare(
            "SELECT v.name, b.name FROM branches b JOIN venues v ON v.id = b.venue_id WHERE b.id = ?");
        st.bind(1, lenient::textFormOr(order, "branch_id"));
        if (st.step()) {
            p["store_name"] = s(st.get<QString>(0));
            p["venue_name"] = s(st.get<QString>(0));
            p["branch_name"] = s(st.get<QString>(1));
        }
    }
    // Blank values are left out, so a template can test whether the key is there. The value itself
    // is sent untrimmed.
    for (const char *key : {"customer_name", "customer_phone", "delivery_address", "delivery_instructions"})
        if (const QString value = lenient::textFormOr(order, key); !value.trimmed().isEmpty()) p[key] = s(value);
    if (const QString note = lenient::textFormOr(order, "customer_notes").trimmed(); !note.isEmpty()) {
        p["notes"] = s(note);
        p["order_note"] = s(note);
    }
    p["order_id"] = order.value("id", std::string());
    p["order_status"] = order.value("status", std::string());
    p["status"] = order.value("status", std::string());
    // The raw number is kept for data use, with 0 when the order has none. The ticket_number below
    // is the text to print: 42 becomes "#42", and a missing number becomes "-".
    p["order_number"] = order.contains("order_number") ? order["order_number"] : Json(0);
    p["ticket_number"] = s(number.isEmpty() ? QStringLiteral("-") : QStringLiteral("#") + number);
    const QString table = lenient::textFormOr(order, "table_name");
    p["table"] = s(table.isEmpty() ? QStringLiteral("-") : table);
    p["fulfillment_type"] = order.value("fulfillment_type", std::string("dine_in"));
    QDateTime placed = QDateTime::fromString(lenient::textFormOr(order, "placed_at"), Qt::ISODateWithMs);
    if (!placed.isValid()) placed = QDateTime::currentDateTime();
    p["time"] = s(placed.toLocalTime().toString(QStringLiteral("HH:mm")));
    Json items = Json::array();
    if (order.contains("items") && order["items"].is_array())
        for (const Json &line : order["items"]) {
            Json i = Json::object();
            // The line's food_name wins, and its plain name is used only when that is empty.
            i["name"] = s(lenient::textFormOr(line, "food_name").isEmpty() ? lenient::textFormOr(line, "name")
                                                                           : lenient::textFormOr(line, "food_name"));
            // A quantity that is missing or not a number becomes 1. This also guarantees that the
            // get<double>() used for total_price below finds a number.
            i["quantity"] = line.contains("quantity") && line["quantity"].is_number() ? line["quantity"] : Json(1);
            const double unit =
                line.contains("unit_price") && line["unit_price"].is_number() ? line["unit_price"].get<double>() : 0.0;
            // Order prices are multiplied by 10 to give rials. A unit price of 45000 with quantity
            // 2 gives unit_price 450000 and total_price 900000. Modifier prices are not added in;
            // each modifier carries its own.
            i["unit_price"] = unit * 10;
            i["total_price"] = unit * 10 * i["quantity"].get<double>();
            if (const QString note = lenient::textFormOr(line, "notes").trimmed(); !note.isEmpty()) i["note"] = s(note);
            Json modifiers = Json::array();
            if (line.contains("modifiers") && line["modifiers"].is_array())
                for (const Json &m : line["modifiers"]) {
                    // An entry that is not an object has no fields to read, so it is skipped and
                    // the line's other modifiers still print.
                    if (!m.is_object()) continue;
                    // The name may sit under any of three keys, tried in this order until one is
                    // not empty.
                    QString name = lenient::textFormOr(m, "modifier_name");
                    if (name.isEmpty()) name = lenient::textFormOr(m, "modifier_item_name");
                    if (name.isEmpty()) name = lenient::textFormOr(m, "name");
                    Json e = Json::object();
                    e["name"] = s(name);
                    e["raw_name"] = s(name);
                    e["quantity"] = m.contains("quantity") && m["quantity"].is_number() ? m["quantity"] : Json(1);
                    const double adjustment = m.contains("price_adjustment") && m["price_adjustment"].is_number()
                                                  ? m["price_adjustment"].get<double>()
                                                  : 0.0;
                    // Scaled by 10 like the line prices, so the payload never mixes units. A
                    // missing adjustment gives a price of 0.
                    e["price"] = adjustment * 10;
                    modifiers.push_back(std::move(e));
                }
            i["modifiers"] = std::move(modifiers);
            items.push_back(std::move(i));
        }
    p["items"] = std::move(items);
    // An amount the order lacks is left out and not sent as 0, so a template can tell "no discount
    // known" from "discount of zero". Those present get the same factor of 10.
    for (const char *amount : {"subtotal", "total", "discount_amount", "tax_amount", "delivery_fee"})
        if (order.contains(amount) && order[amount].is_number()) p[amount] = order[amount].get<double>() * 10;
    p["attempt_id"] = s(attemptId);
    p["print_stage"] = "confirmed";
    p["force"] = force;
    return p;
}

// Jinja's own filters that print a value's figures in Persian digits, as the
// tickets show them.
std::string persianDigitsFilters() {
    // Index d holds the Persian figure for digit d, so the order of this table matters.
    static const char *const kPersian[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    // Jinja's replace works on text and the value may be a number, so it is turned into a string
    // first.
    std::string out = "|string";
    // One replace is chained per digit. The order does not matter, since no Persian figure
    // contains an ASCII digit that a later step could replace again: 12 becomes ۱۲. The arguments
    // are in single quotes because the filters are placed inside double-quoted JSON strings.
    for (int d = 0; d < 10; ++d)
        out += "|replace('" + std::to_string(d) + "', '" + kPersian[d] + "')";
    return out;
}

// A sample template the agents fetch: the bar's ticket, its lines in large type.
Json sampleBarTemplate() {
    Json t = Json::object();
    t["id"] = "7d4c2f0e-1b7a-4c55-9f2e-3a61b0c8d001";
    t["vendor_id"] = s(standin::kVendorId);
    t["name"] = "فیش بار";
    t["kind"] = "bar_ticket";
    t["is_default"] = true;
    t["schema_version"] = 1;
    // The text becomes a JSON array only after Jinja has rendered it. Each item brings its own
    // leading comma inside the loop, so an order with no items still leaves a valid array of the
    // heading and the divider, with no trailing comma.
    t["template_json"] =
        "[{\"type\": \"Text\", \"content\": {\"text\": \"بار - سفارش {{ ticket_number" + persianDigitsFilters() +
        " }}\", \"font_size\": 24, \"align\": \"Center\", \"bold\": true}}, "
        "{\"type\": \"Divider\", \"content\": {\"style\": \"Dashed\"}}"
        "{% for item in items %}, {\"type\": \"Text\", \"content\": {\"text\": \"{{ item.quantity" +
        persianDigitsFilters() +
        " }} x {{ item.name }}\", \"font_size\": 22, \"align\": \"Right\", \"bold\": true}}{% endfor %}]";
    t["updated_at"] = "2026-01-01T00:00:00Z";
    return t;
}

// What the route handlers share. Each handler keeps a copy, and the copies point at the same cloud
// and the same state. The methods are const and still change the state, because const covers the
// pointer and not what it points to.
struct Context {
    StandInCloud *cloud;
    std::shared_ptr<StandInPrinterState> state;

    // Looks the store up through the cloud's property on each call and dereferences it, so the
    // pairing routes must have set that property before a method that reads agents is used.
    PrintAgentPairingStore &store() const { return *standInPairingStore(*cloud); }

    // The one place that decides which agents a vendor sees; the agent list, the printers and the
    // rule checks build on it. An empty branch and "all" both mean no branch filter.
    std::vector<PrintAgentPairingStore::Device> devicesOf(const QString &vendor, const QString &branch) const {
        std::vector<PrintAgentPairingStore::Device> out;
        for (const auto &d : store().devices()) {
            // An agent can be gone in two ways: deleted in the pairing store, or put in the
            // removed set by this file's DELETE route. Both must be tested, here and in deviceOf.
            if (d.deleted || state->removed.count(d.deviceId) || d.vendorId != vendor) continue;
            if (!branch.isEmpty() && branch != QLatin1String("all") && d.locationId != branch) continue;
            out.push_back(d);
        }
        // Sorting by id keeps lists in the same order from call to call, whatever order the store
        // returns.
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.deviceId < b.deviceId; });
        return out;
    }

    // The name given while pairing wins over the one the agent registered with, and a fixed name
    // stands in when both are empty.
    QString nameOf(const PrintAgentPairingStore::Device &d) const {
        auto it = state->names.find(d.deviceId);
        if (it != state->names.end() && !it->second.isEmpty()) return it->second;
        return d.name.isEmpty() ? QStringLiteral("Qiro Print Agent") : d.name;
    }

    // A printer's role follows what its active rules print (a kitchen
    // ticket makes it the kitchen's), else its name.
    QString roleOfPrinter(const QString &vendor, const StandInPrinterState::Printer &p) const {
        QSet<QString> roles;
        // Roles are gathered into a set, so three kitchen rules still count as one role. Rules are
        // matched on the printer they resolve to, so a rule whose printer is no longer reported
        // has no say.
        for (const Json &rule : state->rules) {
            if (lenient::textFormOr(rule, "vendor_id") != vendor) continue;
            // A rule counts as active unless is_active is a real false. makeJobs uses the same
            // test, so the role shown follows the rules that can print.
            if (rule.contains("is_active") && rule["is_active"].is_boolean() && !rule["is_active"].get<bool>())
                continue;
            const auto printer = printerById(vendor, lenient::textFormOr(rule, "printer_id"));
            if (!printer || lenient::textFormOr(*printer, "agent_printer_id") != p.id) continue;
            const QString kind = lenient::textFormOr(rule, "template_kind");
            roles.insert(kind.startsWith(QLatin1String("kitchen")) ? QStringLiteral("kitchen")
                         : kind.startsWith(QLatin1String("bar"))   ? QStringLiteral("bar")
                                                                   : QStringLiteral("cashier"));
        }
        // Only a single agreed role is used. A printer with both a kitchen and a bar rule has two,
        // and one without rules has none; both fall back to the name.
        if (roles.size() == 1) return *roles.begin();
        return roleOf(p.name);
    }

    // The agent as the vendor's routes answer it: the pairing store gives its identity and
    // address, and this file's state gives its name, version, printers and last heartbeat. Unknown
    // values are sent as null, so the keys are present in every answer.
    Json deviceJson(const PrintAgentPairingStore::Device &d) const {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        auto seen = state->lastSeenMs.find(d.deviceId);
        Json printers = Json::array();
        if (auto it = state->printers.find(d.deviceId); it != state->printers.end())
            for (const auto &p : it->second) {
                Json e = Json::object();
                e["id"] = s(p.id);
                e["role"] = s(roleOfPrinter(d.vendorId, p));
                e["name"] = s(p.name);
                e["endpoint_type"] = s(p.endpointType);
                e["reachable"] = p.reachable;
                e["enabled"] = p.enabled;
                printers.push_back(std::move(e));
            }
        Json j = Json::object();
        j["id"] = s(d.deviceId);
        j["vendor_id"] = s(d.vendorId);
        j["location_id"] = s(d.locationId);
        j["name"] = s(nameOf(d));
        const auto branch = branchName(*cloud, d.vendorId, d.locationId);
        j["branch_name"] = branch ? Json(s(*branch)) : Json(nullptr);
        j["platform"] = "linux";
        auto version = state->appVersions.find(d.deviceId);
        j["app_version"] = version != state->appVersions.end() ? Json(s(version->second)) : Json(nullptr);
        j["installation_id"] = s(d.installationId);
        j["local_ip"] = d.localIp.isEmpty() ? Json(nullptr) : Json(s(d.localIp));
        j["local_port"] = d.localPort > 0 ? Json(d.localPort) : Json(nullptr);
        j["mdns_name"] = nullptr;
        j["local_pairing_key"] = d.localPairingKey.isEmpty() ? Json(nullptr) : Json(s(d.localPairingKey));
        j["printers"] = std::move(printers);
        // An agent that has paired but never reported has no entry in lastSeenMs. It is offline,
        // with a null last_seen_at.
        j["is_online"] = seen != state->lastSeenMs.end() && now - seen->second < kOnlineWindowMs;
        j["is_active"] = true;
        j["last_seen_at"] = seen != state->lastSeenMs.end() ? Json(s(isoMs(seen->second))) : Json(nullptr);
        j["created_at"] = nullptr;
        return j;
    }

    // Flattens the agents' reported printers into one list in the cloud's form. An agent without a
    // report adds nothing. The rules, the lookup route and the job making all find printers
    // through this list.
    std::vector<Json> printersOf(const QString &vendor, const QString &branch) const {
        std::vector<Json> out;
        for (const auto &d : devicesOf(vendor, branch)) {
            auto it = state->printers.find(d.deviceId);
            if (it == state->printers.end()) continue;
            const auto bname = branchName(*cloud, d.vendorId, d.locationId);
            bool first = true;
            for (const auto &p : it->second) {
                Json j = Json::object();
                // The cloud's own id for the printer, which routing rules store as printer_id. The
                // id the agent uses stays beside it as agent_printer_id, and jobs carry that one.
                j["id"] = s(standInPrinterId(d.deviceId, p.id));
                j["device_id"] = s(d.deviceId);
                j["name"] = s(p.name);
                j["device_name"] = s(nameOf(d));
                j["device_local_ip"] = d.localIp.isEmpty() ? Json(nullptr) : Json(s(d.localIp));
                j["device_local_pairing_key"] =
                    d.localPairingKey.isEmpty() ? Json(nullptr) : Json(s(d.localPairingKey));
                j["branch_id"] = s(d.locationId);
                j["branch_name"] = bname ? Json(s(*bname)) : Json(nullptr);
                j["agent_printer_id"] = s(p.id);
                j["endpoint_type"] = s(p.endpointType);
                j["is_active"] = p.enabled;
                // The default is the first printer of each agent, so a vendor with two agents can
                // have two defaults in the list.
                j["is_default"] = first;
                first = false;
                out.push_back(std::move(j));
            }
        }
        return out;
    }

    // The paired device a request's bearer token belongs to.
    std::optional<PrintAgentPairingStore::Device> deviceOf(const HttpRequest &r) const {
        const QByteArray header = r.header("authorization");
        if (!header.startsWith("Bearer ")) return std::nullopt;
        // Skips the 7 characters of "Bearer ", the space included.
        const QString token = QString::fromUtf8(header.mid(7)).trimmed();
        // Without this stop, an empty token would equal the access token of a device that has none
        // yet.
        if (token.isEmpty()) return std::nullopt;
        // A removed agent's token matches nothing, so its heartbeats, job polls and template
        // requests are answered with 401.
        for (const auto &d : store().devices())
            if (!d.deleted && !state->removed.count(d.deviceId) && d.accessToken == token) return d;
        return std::nullopt;
    }

    // The jobs a print request makes: one per active rule of the order's
    // branch that matches it, for the agent of the rule's printer. `made`
    // names each job and its printer.
    int makeJobs(const QString &vendor, const Json &order, const QString &attemptId, bool force,
                 const std::optional<QStringList> &printerIds, Json *named = nullptr) const {
        // Rules are matched on the order's own branch, which the request cannot override.
        const QString branch = lenient::textFormOr(order, "branch_id");
        // Two sets with different jobs: seen drops repeats of a printer and kind, and notified
        // gathers the agents to tell once at the end.
        std::set<QString> seen, notified;
        int made = 0;
        for (const Json &rule : state->rules) {
            if (lenient::textFormOr(rule, "vendor_id") != vendor || lenient::textFormOr(rule, "branch_id") != branch)
                continue;
            if (rule.contains("is_active") && rule["is_active"].is_boolean() && !rule["is_active"].get<bool>())
                continue;
            if (!listAllows(rule, "fulfillment_types", lenient::textFormOr(order, "fulfillment_type"))) continue;
            const QString printerId = lenient::textFormOr(rule, "printer_id");
            // No list means no restriction, while an empty list lets no rule through and makes no
            // jobs.
            if (printerIds && !printerIds->contains(printerId)) continue;
            const auto printer = printerById(vendor, printerId);
            // A rule outlives its printer. When the agent was removed or stopped reporting the
            // printer, the rule is passed over without an error.
            if (!printer) continue;
            const QString kind = canonicalKind(lenient::textFormOr(rule, "template_kind"), order);
            // The first matching rule wins for a printer and kind. If one rule says "bar" with 2
            // copies and a later one says "bar_ticket" with 1 on the same printer, one job is
            // made, with 2 copies.
            if (!seen.insert(printerId + u'_' + kind).second) continue;
            const QString device = lenient::textFormOr(*printer, "device_id");
            Json job = Json::object();
            job["schema_version"] = 1;
            job["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
            job["location_id"] = s(branch);
            job["kind"] = s(kind);
            // Both printer fields carry the agent's own id, since that is the id the agent
            // reported the printer under.
            job["target_printer_id"] = (*printer)["agent_printer_id"];
            job["printer_id"] = (*printer)["agent_printer_id"];
            job["template_id"] = nullptr;
            job["printer_role"] = (*printer)["name"];
            // Copies that are missing or not a whole number give 1.
            job["copies"] = rule.contains("copies") && rule["copies"].is_number_integer() ? rule["copies"] : Json(1);
            // Station tickets get a higher number than receipts: kitchen_ticket gets 150 and
            // classic_boxed_receipt gets 100.
            job["priority"] = kind.endsWith(QLatin1String("_ticket")) ? 150 : 100;
            job["created_at"] = s(isoMs(QDateTime::currentMSecsSinceEpoch()));
            job["expires_at"] = nullptr;
            job["payload"] = ticketPayload(*cloud, order, attemptId, force);
            // Two records are kept. This queue is emptied when the agent fetches its jobs;
            // state->jobs below also notes the device and is not touched by that fetch.
            state->pendingJobs[device].push_back(job);
            if (named)
                named->push_back(Json::object(
                    {{"id", job["id"]}, {"printer_id", s(printerId)}, {"printer_name", (*printer)["name"]}}));
            Json kept = job;
            kept["device_id"] = s(device);
            state->jobs.push_back(std::move(kept));
            ++made;
            notified.insert(device);
        }
        // Sent after the loop, so an agent that fetches on the notice finds the whole batch. An
        // agent with three new jobs gets one event, which has no content of its own: the jobs come
        // from the jobs route.
        for (const QString &device : notified)
            publishRealtimeEvent(*cloud, QStringLiteral("private-print-agent.") + device,
                                 QStringLiteral("jobs_available"), Json::object());
        return made;
    }

    // Searches the vendor's printers across its branches. The list is built anew on each call, so
    // the answer follows the latest heartbeat, and the result is a copy.
    std::optional<Json> printerById(const QString &vendor, const QString &id) const {
        for (const Json &p : printersOf(vendor, {}))
            if (lenient::textFormOr(p, "id") == id) return p;
        return std::nullopt;
    }

    // A rule as the cloud answers it: the printer joined in.
    Json ruleJson(const Json &rule, const QString &vendor) const {
        // Works on a copy, so the joined printer is not written into the stored rule. When the
        // printer is unknown, the "printer" key is simply absent.
        Json out = rule;
        if (auto printer = printerById(vendor, lenient::textFormOr(rule, "printer_id"))) {
            Json joined = Json::object();
            joined["id"] = (*printer)["id"];
            joined["name"] = (*printer)["name"];
            joined["agent_printer_id"] = (*printer)["agent_printer_id"];
            joined["device_id"] = (*printer)["device_id"];
            out["printer"] = std::move(joined);
        }
        return out;
    }

    Json rulesOf(const QString &vendor, const QString &branch) const {
        Json list = Json::array();
        for (const Json &r : state->rules) {
            if (lenient::textFormOr(r, "vendor_id") != vendor) continue;
            if (!branch.isEmpty() && branch != QLatin1String("all") && lenient::textFormOr(r, "branch_id") != branch)
                continue;
            list.push_back(ruleJson(r, vendor));
        }
        return list;
    }

    // The pointer goes into the rules vector and holds only until a rule is added or erased, so
    // use it at once. Null means the id is unknown or belongs to another vendor.
    Json *findRule(const QString &vendor, const QString &id) const {
        for (Json &r : state->rules)
            if (lenient::textFormOr(r, "id") == id && lenient::textFormOr(r, "vendor_id") == vendor) return &r;
        return nullptr;
    }

    // Fills and checks a rule from a create or update body.
    std::optional<HttpResponse> applyRuleBody(Json &rule, const Json &body, const QString &vendor) const {
        // Only these keys are taken from the body. A client therefore cannot change a rule's id or
        // vendor_id, which findRule relies on.
        static const char *kKeys[] = {"branch_id",         "venue_id",           "printer_id",  "printer_name",
                                      "device_id",         "agent_printer_id",   "template_id", "template_kind",
                                      "fulfillment_types", "order_sources",      "copies",      "is_active",
                                      "print_on_paid",     "paid_print_behavior"};
        for (const char *key : kKeys)
            if (body.contains(key)) rule[key] = body[key];
        // The checks read the merged rule and not the body, so a PATCH that sends only "copies"
        // passes on the branch and printer already stored, provided both are still valid.
        const QString branch = lenient::textFormOr(rule, "branch_id");
        if (branch.isEmpty() || !branchName(*cloud, vendor, branch))
            return invalidData("branch_id", QStringLiteral("شعبه انتخاب شده معتبر نیست."));
        const auto printer = printerById(vendor, lenient::textFormOr(rule, "printer_id"));
        if (!printer) return invalidData("printer_id", QStringLiteral("چاپگر انتخاب شده معتبر نیست."));
        // These three are copied from the printer only where the rule has no value, so what the
        // client sent stays.
        if (lenient::textFormOr(rule, "printer_name").isEmpty()) rule["printer_name"] = (*printer)["name"];
        if (lenient::textFormOr(rule, "device_id").isEmpty()) rule["device_id"] = (*printer)["device_id"];
        if (lenient::textFormOr(rule, "agent_printer_id").isEmpty())
            rule["agent_printer_id"] = (*printer)["agent_printer_id"];
        // A number below 1 is refused: 0 fails and 1 passes.
        if (rule.contains("copies") && rule["copies"].is_number() && rule["copies"].get<double>() < 1)
            return invalidData("copies", QStringLiteral("تعداد نسخه باید حداقل ۱ باشد."));
        // A missing or malformed list is stored as an empty one. For fulfillment_types, listAllows
        // reads that as no restriction.
        for (const char *list : {"fulfillment_types", "order_sources"})
            if (!rule.contains(list) || !rule[list].is_array()) rule[list] = Json::array();
        // The defaults fill only absent keys, so an update does not reset values that were set
        // earlier.
        if (!rule.contains("copies")) rule["copies"] = 1;
        if (!rule.contains("is_active")) rule["is_active"] = true;
        if (!rule.contains("print_on_paid")) rule["print_on_paid"] = false;
        if (!rule.contains("paid_print_behavior")) rule["paid_print_behavior"] = "both";
        return std::nullopt;
    }
};

} // namespace

// The property holds an untyped pointer, so the cast must name the same type that was stored. It
// is null until the pairing routes have set it, and the cloud keeps ownership.
PrintAgentPairingStore *standInPairingStore(StandInCloud &cloud) {
    return static_cast<PrintAgentPairingStore *>(cloud.property(kPrintAgentPairingStoreProperty).value<void *>());
}

// Dereferences the property straight away, so installPrinterRoutes must have run on this cloud
// first.
StandInPrinterState &standInPrinterState(StandInCloud &cloud) {
    return *static_cast<StandInPrinterState *>(cloud.property("qiroStandInPrinterState").value<void *>());
}

// Built from the device and the printer alone, so the id stays the same from one heartbeat to the
// next and stored rules keep finding it. Device "a1b2c3d4-5678" with printer "usb1" gives
// "prn_a1b2c3d4_usb1".
QString standInPrinterId(const QString &deviceId, const QString &agentPrinterId) {
    return QStringLiteral("prn_") + deviceId.left(8) + QLatin1Char('_') + agentPrinterId;
}

// Registers an agent without a network call, by handing the store the same kind of JSON request an
// agent would post. Returns the code to confirm in the pair route, or an empty string when the
// reply is not JSON.
QString standInRegisterAgent(StandInCloud &cloud, const QString &installationId, const QString &deviceName,
                             const QString &localIp, int localPort, const QString &localPairingKey) {
    Json body = Json::object();
    body["installation_id"] = s(installationId);
    body["device_name"] = s(deviceName);
    body["local_ip"] = s(localIp);
    body["local_port"] = localPort;
    body["local_pairing_key"] = s(localPairingKey);
    HttpRequest request;
    request.method = QStringLiteral("POST");
    request.body = QByteArray::fromStdString(common::json::dumpOrdered(body));
    const HttpResponse response = standInPairingStore(cloud)->registerAgent(request);
    try {
        const Json reply = common::json::parseStrict(response.body);
        // The reply may be wrapped in "data" or be the bare object; both are read.
        const Json &data = reply.contains("data") ? reply["data"] : reply;
        return lenient::textFormOr(data, "pairing_identifier");
    } catch (const std::exception &) {
        return {};
    }
}

// Does for a test what the heartbeat route does for an agent: replaces the whole printer list and
// marks the agent as just seen. It takes the device id as given, with no token, and leaves the app
// version alone.
void standInReportPrinters(StandInCloud &cloud, const QString &deviceId,
                           std::vector<StandInPrinterState::Printer> printers) {
    auto &state = standInPrinterState(cloud);
    state.printers[deviceId] = std::move(printers);
    state.lastSeenMs[deviceId] = QDateTime::currentMSecsSinceEpoch();
}

// Takes the full header value, "Bearer " included, and applies the same token rules as the agent
// routes.
std::optional<QString> standInDeviceOf(StandInCloud &cloud, const QByteArray &authorization) {
    HttpRequest request;
    request.headers.set("authorization", authorization);
    // The cloud already owns the state, so this shared_ptr gets a deleter that does nothing. An
    // ordinary one would delete the live state when ctx goes out of scope.
    const Context ctx{&cloud, std::shared_ptr<StandInPrinterState>(&standInPrinterState(cloud), [](auto *) {})};
    const auto device = ctx.deviceOf(request);
    return device ? std::optional<QString>(device->deviceId) : std::nullopt;
}

void standInSaveReceiptTemplate(StandInCloud &cloud, const Json &receiptTemplate) {
    auto &templates = standInPrinterState(cloud).templates;
    const QString id = lenient::textFormOr(receiptTemplate, "id");
    // Saving under an existing id replaces that template. It moves to the end of the list, which
    // is also the order in which agents receive it.
    std::erase_if(templates, [&id](const Json &t) { return lenient::textFormOr(t, "id") == id; });
    templates.push_back(receiptTemplate);
    // The template is stored before the notices go out, so an agent that refetches on
    // config_changed gets the new one. The event names no template, and the templates route
    // decides which ones an agent may see.
    for (const auto &d : standInPairingStore(cloud)->devices())
        if (!d.deleted)
            publishRealtimeEvent(cloud, QStringLiteral("private-print-agent.") + d.deviceId,
                                 QStringLiteral("config_changed"), Json::object());
}

// Creates the state, publishes it through the cloud's property for the helper functions above, and
// registers the routes. Vendor routes identify the caller with vendorOf, agent routes with the
// agent's bearer token.
void installPrinterRoutes(StandInCloud &cloud) {
    auto state = std::make_shared<StandInPrinterState>();
    keepStateInDatabase(
        cloud, QStringLiteral("printer_routes"), [state] { return snapshotPrinterState(*state); },
        [&state](const Json &saved) { restorePrinterState(*state, saved); });
    // The property is a bare pointer and owns nothing; the keepAlive call on the next line is what
    // ties the state's lifetime to the cloud.
    cloud.setProperty("qiroStandInPrinterState", QVariant::fromValue(static_cast<void *>(state.get())));
    cloud.keepAlive(state);
    state->templates.push_back(sampleBarTemplate());
    // Captured by value in the handlers below. A reference would dangle once this function
    // returns.
    const Context ctx{&cloud, state};
    auto &f = cloud.fake();
    const auto unauthenticated = [] { return StandInCloud::error(401, QStringLiteral("Unauthenticated.")); };

    f.answerWith("GET", "/v1/vendor/print-agents", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        Json list = Json::array();
        for (const auto &d : ctx.devicesOf(*vendor, r.queryValue(u"branch_id")))
            list.push_back(ctx.deviceJson(d));
        return StandInCloud::ok(list);
    });

    f.answerWith("POST", "/v1/vendor/print-agents/pair", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        const auto body = jsonBody(r);
        if (!body) return StandInCloud::error(400, QStringLiteral("The request body must be a JSON object"));
        const QString branch = lenient::textFormOr(*body, "branch_id");
        // Checked before the code is confirmed, so a wrong branch does not use up the code the
        // agent is showing.
        if (branch.isEmpty() || !branchName(*ctx.cloud, *vendor, branch))
            return invalidData("branch_id", QStringLiteral("شعبه انتخاب شده معتبر نیست."));
        // Typed codes are forgiven for case and outer spaces: " ab12 " is looked up as "AB12".
        const QString code = lenient::textFormOr(*body, "pairing_identifier").trimmed().toUpper();
        const int status = ctx.store().confirmCode(code, *vendor, branch);
        // Unknown and expired or used codes get their own messages. Any other status from 300 up
        // is passed on with a general one.
        if (status == 404) return StandInCloud::error(404, QStringLiteral("کد اتصال یافت نشد."));
        if (status == 410) return StandInCloud::error(410, QStringLiteral("کد اتصال منقضی یا استفاده شده است."));
        if (status >= 300) return StandInCloud::error(status, QStringLiteral("اتصال سرویس چاپ انجام نشد."));
        // Confirming returns only a status, so the device is reached through the code's session.
        // If either lookup fails there is nothing to answer with, hence the 500.
        const auto session = ctx.store().session(code);
        const auto device = session ? ctx.store().device(session->deviceId) : std::nullopt;
        if (!device) return StandInCloud::error(500, QStringLiteral("اتصال سرویس چاپ انجام نشد."));
        const QString name = lenient::textFormOr(*body, "device_name").trimmed();
        // Saved before deviceJson runs, so the answer already shows the new name. A blank name
        // leaves the earlier one in place.
        if (!name.isEmpty()) ctx.state->names[device->deviceId] = name;
        ctx.cloud->say(QStringLiteral("print agent %1 paired for branch %2").arg(device->deviceId, branch));
        Json data = Json::object();
        data["device"] = ctx.deviceJson(*device);
        return StandInCloud::ok(data, QStringLiteral("سرویس چاپ متصل شد."));
    });

    f.answerWith("DELETE", "/v1/vendor/print-agents/{id}", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        for (const auto &d : ctx.devicesOf(*vendor, {}))
            if (d.deviceId == id) {
                // The agent is only marked here; the pairing store keeps its device. From then on
                // devicesOf and deviceOf pass over it, so a second DELETE answers 404. Its routing
                // rules stay stored but find no printer and make no jobs.
                ctx.state->removed.insert(id);
                return StandInCloud::ok(nullptr, QStringLiteral("سرویس چاپ حذف شد."));
            }
        return StandInCloud::error(404, QStringLiteral("سرویس چاپ یافت نشد."));
    });

    f.answerWith("GET", "/v1/vendor/lookups/printers", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        Json list = Json::array();
        // The list is a temporary made for this loop, so its entries can be moved out instead of
        // copied.
        for (Json &p : ctx.printersOf(*vendor, r.queryValue(u"branch_id")))
            list.push_back(std::move(p));
        return StandInCloud::ok(list);
    });

    f.answerWith("GET", "/v1/vendor/print-routing-rules", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        return StandInCloud::ok(ctx.rulesOf(*vendor, {}));
    });

    f.answerWith("GET", "/v1/vendor/branches/{id}/print-routing-rules", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        return StandInCloud::ok(ctx.rulesOf(*vendor, r.param(QStringLiteral("id"))));
    });

    f.answerWith("POST", "/v1/vendor/print-routing-rules", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        const auto body = jsonBody(r);
        if (!body) return StandInCloud::error(400, QStringLiteral("The request body must be a JSON object"));
        Json rule = Json::object();
        // The counter is padded to four digits: 7 gives "prr-0007" and 12345 gives "prr-12345".
        rule["id"] = s(QStringLiteral("prr-%1").arg(ctx.state->nextRule, 4, 10, QLatin1Char('0')));
        rule["vendor_id"] = s(*vendor);
        // Must come before the counter moves and the rule is stored, so a refused body leaves no
        // rule behind and uses up no number.
        if (auto failure = ctx.applyRuleBody(rule, *body, *vendor)) return *failure;
        // Deleting a rule does not lower the counter, so a new rule does not take over a deleted
        // one's id.
        ++ctx.state->nextRule;
        ctx.state->rules.push_back(rule);
        return StandInCloud::ok(ctx.ruleJson(rule, *vendor), QStringLiteral("قانون چاپ ذخیره شد."));
    });

    f.answerWith("PATCH", "/v1/vendor/print-routing-rules/{id}", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        const auto body = jsonBody(r);
        if (!body) return StandInCloud::error(400, QStringLiteral("The request body must be a JSON object"));
        Json *rule = ctx.findRule(*vendor, r.param(QStringLiteral("id")));
        if (!rule) return StandInCloud::error(404, QStringLiteral("قانون چاپ یافت نشد."));
        // The changes go into a copy that replaces the stored rule only after the checks pass, so
        // a refused PATCH leaves the rule as it was.
        Json next = *rule;
        if (auto failure = ctx.applyRuleBody(next, *body, *vendor)) return *failure;
        *rule = next;
        return StandInCloud::ok(ctx.ruleJson(next, *vendor), QStringLiteral("قانون چاپ ذخیره شد."));
    });

    f.answerWith("DELETE", "/v1/vendor/print-routing-rules/{id}", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        auto &rules = ctx.state->rules;
        const auto before = rules.size();
        // Matches the vendor as well as the id. Another vendor's rule is not erased, the size
        // stays the same, and the answer is 404 as for an unknown id.
        std::erase_if(rules, [&](const Json &rule) {
            return lenient::textFormOr(rule, "id") == id && lenient::textFormOr(rule, "vendor_id") == *vendor;
        });
        if (rules.size() == before) return StandInCloud::error(404, QStringLiteral("قانون چاپ یافت نشد."));
        return StandInCloud::ok(nullptr, QStringLiteral("قانون چاپ حذف شد."));
    });

    // The agent's heartbeat: its printers and its address.
    f.answerWith("POST", "/v1/print-agent/heartbeat", [ctx](const HttpRequest &r) {
        const auto device = ctx.deviceOf(r);
        if (!device) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const auto body = jsonBody(r);
        if (!body) return StandInCloud::error(400, QStringLiteral("The request body must be a JSON object"));
        std::vector<StandInPrinterState::Printer> printers;
        if (body->contains("printers") && (*body)["printers"].is_array())
            for (const Json &p : (*body)["printers"]) {
                StandInPrinterState::Printer printer;
                printer.id = lenient::textFormOr(p, "id");
                printer.name = lenient::textFormOr(p, "name");
                printer.endpointType = lenient::textFormOr(p, "endpoint_type");
                // The two flags default in opposite directions: a printer is enabled unless it
                // says false, but reachable only if it says true. One that sends neither is
                // enabled and unreachable.
                printer.enabled = !p.contains("enabled") || !p["enabled"].is_boolean() || p["enabled"].get<bool>();
                printer.reachable =
                    p.contains("reachable") && p["reachable"].is_boolean() && p["reachable"].get<bool>();
                // A printer without an id is dropped, since neither a rule nor a job could point
                // at it.
                if (!printer.id.isEmpty()) printers.push_back(printer);
            }
        // Each heartbeat replaces the whole list, so a printer left out of it disappears from the
        // lookups, and a body with no "printers" array clears the list.
        ctx.state->printers[device->deviceId] = std::move(printers);
        ctx.state->lastSeenMs[device->deviceId] = QDateTime::currentMSecsSinceEpoch();
        const QString version = lenient::textFormOr(*body, "app_version");
        // A heartbeat without a version keeps the last one known.
        if (!version.isEmpty()) ctx.state->appVersions[device->deviceId] = version;
        Json data = Json::object();
        data["ok"] = true;
        return StandInCloud::ok(data);
    });

    // The cloud print request: once per idempotency key. It becomes jobs for
    // the agents of the order's rules, which the realtime notice sends fetching.
    f.answerWith("POST", "/v1/vendor/orders/{id}/print", [ctx, unauthenticated](const HttpRequest &r) {
        const auto vendor = vendorOf(*ctx.cloud, r);
        if (!vendor) return unauthenticated();
        const QString key = QString::fromUtf8(r.header("x-idempotency-key"));
        // A repeated key gets the first answer again and stops here: no new jobs, no notice and no
        // change to the count below. Requests without a key are handled anew each time.
        if (!key.isEmpty())
            if (auto it = ctx.state->printRequests.find(key); it != ctx.state->printRequests.end())
                return StandInCloud::ok(it->second);
        ++ctx.state->printRequestCount;
        const QString orderId = r.param(QStringLiteral("id"));
        // The body is optional here, unlike in the other POST routes: a missing or unreadable one
        // counts as {}, which means no printer filter and no force.
        const Json body = jsonBody(r).value_or(Json::object());
        std::optional<QStringList> printerIds;
        if (body.contains("printer_ids") && body["printer_ids"].is_array()) {
            // Once the array is present the filter is on, even if nothing ends up in it. So []
            // queues no jobs, while leaving printer_ids out lets any matching rule print.
            printerIds = QStringList();
            for (const Json &id : body["printer_ids"])
                if (id.is_string()) *printerIds << QString::fromStdString(id.get<std::string>());
        }
        const bool force = body.contains("force") && body["force"].is_boolean() && body["force"].get<bool>();
        // The idempotency key doubles as the attempt id printed in the payload; the body's
        // attempt_id is read only when there is no key.
        const QString attempt = key.isEmpty() ? lenient::textFormOr(body, "attempt_id") : key;
        const auto order = standInOrder(*ctx.cloud, orderId);
        Json data = Json::object();
        data["order_id"] = s(orderId);
        if (order) {
            Json jobs = Json::array();
            data["queued_jobs_count"] = ctx.makeJobs(*vendor, *order, attempt, force, printerIds, &jobs);
            data["jobs"] = std::move(jobs);
        } else // an order only a test knows: counted, nothing to render
            data["queued_jobs_count"] = ctx.printersOf(*vendor, {}).empty() ? 0 : 1;
        // Saved once the jobs are queued, so a repeat returns the same job ids.
        if (!key.isEmpty()) ctx.state->printRequests[key] = data;
        return StandInCloud::ok(data);
    });

    // The agent's side: its jobs (each handed out once), their events and the templates.
    f.answerWith("GET", "/v1/print-agent/jobs", [ctx, unauthenticated](const HttpRequest &r) {
        const auto device = ctx.deviceOf(r);
        if (!device) return unauthenticated();
        Json list = Json::array();
        auto it = ctx.state->pendingJobs.find(device->deviceId);
        if (it != ctx.state->pendingJobs.end()) {
            // Jobs are moved out and the queue entry is erased, so the next poll gets an empty
            // list until a new print request adds jobs.
            for (Json &job : it->second)
                list.push_back(std::move(job));
            ctx.state->pendingJobs.erase(it);
        }
        return StandInCloud::ok(list);
    });

    f.answerWith("POST", "/v1/print-agent/jobs/{id}/events", [ctx, unauthenticated](const HttpRequest &r) {
        const auto device = ctx.deviceOf(r);
        if (!device) return unauthenticated();
        const auto body = jsonBody(r);
        if (!body) return StandInCloud::error(400, QStringLiteral("The request body must be a JSON object"));
        Json event = *body;
        // Written after the body is copied, so the id in the path replaces any job_id the agent
        // sent.
        event["job_id"] = s(r.param(QStringLiteral("id")));
        ctx.state->jobEvents.push_back(std::move(event));
        return StandInCloud::ok(Json::object({{"ok", true}}));
    });

    f.answerWith("GET", "/v1/print-agent/templates", [ctx, unauthenticated](const HttpRequest &r) {
        const auto device = ctx.deviceOf(r);
        if (!device) return unauthenticated();
        Json list = Json::array();
        for (const Json &t : ctx.state->templates) {
            const QString owner = lenient::textFormOr(t, "vendor_id");
            // A template without a vendor goes to every agent, and one with a vendor only to that
            // vendor's agents.
            if (owner.isEmpty() || owner == device->vendorId) list.push_back(t);
        }
        return StandInCloud::ok(list);
    });
}

} // namespace qiro::testkit

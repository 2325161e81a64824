/*
 * Keeps the print rules and printers in two in-memory lists and serves them over the LAN routes
 * registered at construction. Reads answer from memory and turn to the database, then the
 * preference cache, when memory has nothing or a refresh is asked for. A rule change updates
 * memory first, then the cache and the database row, then the cloud queue, and last the broadcast
 * to workers. Presets are built from the same add and delete calls, with their sync and broadcast
 * held back until the end. Whole-branch replacements come in through separate methods that swap
 * the branch's entries and rewrite both stores.
 */
#include "features/lan/hub_tables/hub_print_part.h"

#include "features/lan/contract/hub_permissions.h"

#include "common/async/clock.h"
#include "core/database/app_database.h"
#include "core/storage/preferences_storage.h"

#include <QLoggingCategory>
#include <QSet>
#include <QUuid>

#include "common/json/lenient.h"
#include <algorithm>
#include <exception>

namespace lenient = qiro::common::json::lenient;

Q_LOGGING_CATEGORY(hubPrintLog, "DesktopLanHubServer")

namespace qiro::app::lan {

using common::http::HttpRequest;
using common::http::HttpResponse;

namespace {

const QStringList kRulePermissions = hub_rights::kPrintRulesWrite;
const QString kRuleNotFound = QStringLiteral("قانون یافت نشد یا خطا در حذف");
const QString kRuleDeleted = QStringLiteral("قانون هدایت چاپ حذف شد");

// An empty branch id means every branch here, the same as "all". The getters first turn an empty
// argument into the hub's branch, so empty gets this far only when the hub has no branch either.
bool printEveryBranch(const QString &branchId) { return branchId.isEmpty() || branchId == QLatin1String("all"); }

// A rule with no branch matches whatever branch is asked for. With an empty branchId only such
// rules match: a rule of branch "b1" does not belong to "".
bool ruleBelongs(const PrintRoutingRuleModel &rule, const QString &branchId) {
    return rule.branchId.isEmpty() || rule.branchId == branchId;
}

// A printer's branch is optional, so unset and empty both count as belonging everywhere.
bool printerBelongs(const PrintAgentPrinterModel &printer, const QString &branchId) {
    return !printer.branchId || printer.branchId->isEmpty() || *printer.branchId == branchId;
}

// Json strings are std::string; toStdString gives them UTF-8, which keeps Persian names intact.
std::string printStd(const QString &text) { return text.toStdString(); }

QString printDump(const Json &value) { return QString::fromStdString(common::json::dumpOrdered(value)); }

// Reads a cached list strictly on the outside and leniently on the inside. Missing or blank text
// is an empty list, text that is not a JSON array throws, and items that are not objects are
// dropped: [{"id":"a"}, 3] gives one entry. Callers have to catch the throw.
std::vector<Json> printJsonList(const std::optional<QString> &text) {
    std::vector<Json> out;
    if (!text || text->trimmed().isEmpty()) return out;
    const Json parsed = common::json::parseStrict(text->toUtf8());
    if (!parsed.is_array()) throw common::json::JsonError("not a JSON list");
    for (const Json &item : parsed)
        if (item.is_object()) out.push_back(item);
    return out;
}

HttpResponse printFailure(const std::exception &error) { return hubFailure(error); }

// Preset type -> the rules it makes: (printer is the kitchen one, template kind).
std::optional<std::vector<std::pair<bool, QString>>> presetPlan(const QString &type) {
    const QString kitchen = QStringLiteral("kitchen_ticket");
    const QString receipt = QStringLiteral("classic_boxed_receipt");
    // The pairs are worked through in this order by applyPrintPreset, so here the kitchen ticket
    // rule is created on the kitchen printer first and the receipt rule on the cashier printer
    // second.
    if (type == QLatin1String("separateKitchenAndCashier")) return {{{true, kitchen}, {false, receipt}}};
    if (type == QLatin1String("allInOneShared")) return {{{false, receipt}, {false, kitchen}}};
    if (type == QLatin1String("cashierOnly")) return {{{false, receipt}}};
    if (type == QLatin1String("kitchenOnly")) return {{{true, kitchen}}};
    // No plan means an unknown preset; applyPrintPreset turns it into a 400 before it touches any
    // rule.
    return std::nullopt;
}

} // namespace

HubPrintPart::HubPrintPart(HubRoutes &routes, HubEvents &events, std::function<HubScope()> scope, AppDatabase &database,
                           SyncEngine *sync, PreferencesStorage *preferences, common::Clock *clock)
    : events_(events),
      scope_(std::move(scope)),
      database_(database),
      preferences_(preferences),
      clock_(clock),
      queue_(database, sync) {
    addRoutes(routes);
}

// Everything that stores or sends a printer builds its JSON here, which is what keeps the pairing
// key in memory. A new path that called toJson directly would let the key out.
Json HubPrintPart::printerJson(const PrintAgentPrinterModel &printer) {
    Json j = printer.toJson();
    j.erase("device_local_pairing_key");
    return j;
}

// ---- loading ----

QCoro::Task<> HubPrintPart::load() {
    // Fills memory from the database and falls back on the preference cache only when the database
    // gave neither a rule nor a printer, or threw. Entries are stored by id, so loading again
    // replaces known ones rather than doubling them, but it does not drop entries that have since
    // gone from disk.
    const QString branch = scope().branchId;
    bool found = false;
    try {
        for (const Json &row : database_.getLocalPrintRules(branch)) {
            storeRule(PrintRoutingRuleModel::fromJson(row));
            found = true;
        }
        for (const Json &row : database_.getLocalPrinters(branch)) {
            storePrinter(PrintAgentPrinterModel::fromJson(row));
            found = true;
        }
    } catch (const std::exception &error) {
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error loading print rules from SQLite:" << error.what();
        // The error may come after some rows were already stored. Resetting the flag lets the
        // cache still be read, and its entries then overwrite or join those rows by id.
        found = false;
    }
    if (!found && !branch.isEmpty() && preferences_) {
        try {
            for (const Json &item : printJsonList(preferences_->getBranchPrintRulesCache(branch)))
                storeRule(PrintRoutingRuleModel::fromJson(item));
            for (const Json &item : printJsonList(preferences_->getBranchPrintersCache(branch)))
                storePrinter(PrintAgentPrinterModel::fromJson(item));
        } catch (const std::exception &error) {
            qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error loading print rules from storage:" << error.what();
        }
    }
    co_return;
}

void HubPrintPart::clearAccountData() {
    // Empties memory alone. The database rows and the preference cache are not touched here, so a
    // later load() would bring back whatever they still hold.
    rules_.clear();
    printers_.clear();
}

// ---- reads ----

std::vector<PrintRoutingRuleModel> HubPrintPart::getPrintRules(const QString &branchId) const {
    const QString branch = branchId.isEmpty() ? scope().branchId : branchId;
    std::vector<PrintRoutingRuleModel> out;
    // Rules come back in the order they were first stored, as copies, so callers may keep them
    // across later changes.
    for (const PrintRoutingRuleModel &r : rules_)
        if (printEveryBranch(branch) || ruleBelongs(r, branch)) out.push_back(r);
    return out;
}

std::vector<PrintAgentPrinterModel> HubPrintPart::getPrinters(const QString &branchId) const {
    const QString branch = branchId.isEmpty() ? scope().branchId : branchId;
    std::vector<PrintAgentPrinterModel> out;
    for (const PrintAgentPrinterModel &p : printers_)
        if (printEveryBranch(branch) || printerBelongs(p, branch)) out.push_back(p);
    return out;
}

// The pointer leads into rules_ and is good only until the vector next grows or loses an element.
// Use it at once, as the callers here do, and never hold it across storeRule or an erase.
PrintRoutingRuleModel *HubPrintPart::ruleById(const QString &id) {
    for (PrintRoutingRuleModel &r : rules_)
        if (r.id == id) return &r;
    return nullptr;
}

// Keeps ids unique in rules_. A known rule is overwritten in its place, so an edit does not move
// it in the list; a new one goes to the end.
void HubPrintPart::storeRule(const PrintRoutingRuleModel &rule) {
    if (PrintRoutingRuleModel *known = ruleById(rule.id))
        *known = rule;
    else
        rules_.push_back(rule);
}

// The same rule as for storeRule: one entry per printer id, replaced in place or appended.
void HubPrintPart::storePrinter(const PrintAgentPrinterModel &printer) {
    for (PrintAgentPrinterModel &p : printers_) {
        if (p.id == printer.id) {
            p = printer;
            return;
        }
    }
    printers_.push_back(printer);
}

// Memory decides first: if the id is cached under another branch, the answer is nothing and the
// database is not asked. The result is a copy, which lets deletePrintRule erase the cached rule
// and still put it back. A database error counts as not found.
std::optional<PrintRoutingRuleModel> HubPrintPart::findRuleOfBranch(const QString &ruleId, const QString &branchId) {
    if (const PrintRoutingRuleModel *cached = ruleById(ruleId))
        return ruleBelongs(*cached, branchId) ? std::optional(*cached) : std::nullopt;
    try {
        for (const Json &row : database_.getLocalPrintRules(branchId)) {
            PrintRoutingRuleModel stored = PrintRoutingRuleModel::fromJson(row);
            if (stored.id == ruleId && ruleBelongs(stored, branchId)) return stored;
        }
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// Tells an id held by another branch from one that nobody holds, which findRuleOfBranch reports
// alike. False for an unknown id is what allows addOrUpdatePrintRule to store it as new.
bool HubPrintPart::ruleOfAnotherBranch(const QString &ruleId, const QString &branchId) {
    if (const PrintRoutingRuleModel *cached = ruleById(ruleId)) return !ruleBelongs(*cached, branchId);
    try {
        // The ids are compared as text before a model is built, so only the matching row has to be
        // readable as a rule.
        for (const Json &row : database_.getLocalPrintRules(QString()))
            if (lenient::textFormOr(row, "id") == ruleId)
                return !ruleBelongs(PrintRoutingRuleModel::fromJson(row), branchId);
    } catch (const std::exception &) {
        return true; // unknown: not taken as this branch's
    }
    return false;
}

// ---- writing through ----

void HubPrintPart::writeRulesCache(const QString &branchId, const std::vector<PrintRoutingRuleModel> &rules) {
    // Without preferences or a branch there is nowhere to write, and this is not an error. A
    // failed write is only logged, since the cache is a fallback for the database.
    if (!preferences_ || branchId.isEmpty()) return;
    Json list = Json::array();
    for (const PrintRoutingRuleModel &r : rules)
        list.push_back(r.toJson());
    if (!preferences_->setBranchPrintRulesCache(branchId, printDump(list)))
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error saving print rules cache: not written";
}

void HubPrintPart::writePrintersCache(const QString &branchId, const std::vector<PrintAgentPrinterModel> &printers) {
    if (!preferences_ || branchId.isEmpty()) return;
    Json list = Json::array();
    for (const PrintAgentPrinterModel &p : printers)
        list.push_back(printerJson(p));
    if (!preferences_->setBranchPrintersCache(branchId, printDump(list)))
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error saving printers cache: not written";
}

// Writes the branch's whole rule set to the cache, rules without a branch included. With persistDb
// false the database is left alone; callers that change a single row pass false and write or
// delete that row themselves.
void HubPrintPart::persistPrintRules(const QString &branchId, bool persistDb) {
    const QString branch = branchId.isEmpty() ? scope().branchId : branchId;
    if (branch.isEmpty()) return;
    std::vector<PrintRoutingRuleModel> mine;
    for (const PrintRoutingRuleModel &r : rules_)
        if (ruleBelongs(r, branch)) mine.push_back(r);
    writeRulesCache(branch, mine);
    if (!persistDb) return;
    try {
        // An empty set has no rows to upsert, so the branch's stored rows are cleared instead.
        if (mine.empty()) {
            database_.clearLocalPrintRules(branch);
        } else {
            std::vector<Json> rows;
            for (const PrintRoutingRuleModel &r : mine)
                rows.push_back(r.toJson());
            database_.upsertLocalPrintRules(rows);
        }
    } catch (const std::exception &error) {
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error persisting print rules:" << error.what();
    }
}

// The cache is rewritten even when no printer is left, which empties it, while the database is
// left as it is in that case. If neither the argument nor the hub gives a branch, the cache write
// is skipped and only printers without a branch are upserted.
void HubPrintPart::persistPrinters(const QString &branchId) {
    const QString branch = branchId.isEmpty() ? scope().branchId : branchId;
    std::vector<PrintAgentPrinterModel> mine;
    for (const PrintAgentPrinterModel &p : printers_)
        if (printerBelongs(p, branch)) mine.push_back(p);
    writePrintersCache(branch, mine);
    if (mine.empty()) return;
    std::vector<Json> rows;
    for (const PrintAgentPrinterModel &p : mine)
        rows.push_back(printerJson(p));
    try {
        database_.upsertLocalPrinters(rows);
    } catch (const std::exception &error) {
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error persisting printers:" << error.what();
    }
}

// The data must carry the "action" itself, as the callers here do: "create", "update", "delete" or
// "replace". This adds just the event name, branch and time.
void HubPrintPart::announceRules(const QString &branchId, Json data) {
    LanEventPayload event;
    event.event = QStringLiteral("print_rules_updated");
    event.branchId = branchId;
    event.timestamp = hubNow(clock_);
    event.data = std::move(data);
    events_.broadcastEvent(event);
}

// ---- rule changes ----

QCoro::Task<PrintRoutingRuleModel> HubPrintPart::addOrUpdatePrintRule(Json body, bool isCreate, HubCaller caller,
                                                                      bool broadcast, bool syncImmediately) {
    if (!body.is_object()) throw HubRequestError(400, kHubBadBodyText);
    // The hub serves one vendor and branch: a worker's body cannot place a
    // rule elsewhere.
    const HubScope hub = scope();
    const QString branch = hub.branchId;
    QString id = lenient::textFormOr(body, "id");
    const bool bodyHadId = !id.isEmpty();
    if (!bodyHadId) {
        if (!isCreate) throw HubRequestError(400, QStringLiteral("شناسه قانون چاپ مشخص نشده است"));
        // Only a create may go without an id. bodyHadId stays false after this, which is what
        // later allows the search for an equal rule.
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    std::optional<PrintRoutingRuleModel> existing;
    if (!isCreate) {
        existing = findRuleOfBranch(id, branch);
        // Another branch's rule is not this hub's to change: the body would
        // move it here. An id nobody holds is stored from the body alone.
        if (!existing && ruleOfAnotherBranch(id, branch)) throw HubRequestError(404, QStringLiteral("قانون یافت نشد"));
    }

    // Completes the body from the cached printer. Values the body gives win and only empty ones
    // are filled in. A printer id that is not in memory is no error: the body is then used as it
    // came.
    Json filled = body;
    if (const QString printerId = lenient::textFormOr(body, "printer_id"); !printerId.isEmpty()) {
        for (const PrintAgentPrinterModel &printer : printers_) {
            if (printer.id != printerId) continue;
            if (lenient::textFormOr(filled, "printer_name").isEmpty()) filled["printer_name"] = printStd(printer.name);
            if (lenient::textFormOr(filled, "device_id").isEmpty()) filled["device_id"] = printStd(printer.deviceId);
            if (lenient::textFormOr(filled, "agent_printer_id").isEmpty() && printer.agentPrinterId &&
                !printer.agentPrinterId->isEmpty())
                filled["agent_printer_id"] = printStd(*printer.agentPrinterId);
            break;
        }
    }
    // The lambda takes id by reference on purpose: when an equal rule is found below, id changes,
    // and the second call must write the new one. It overwrites whatever the body says about id,
    // vendor, venue and branch.
    const auto placeInHub = [&](Json &rule) {
        rule["id"] = printStd(id);
        rule["vendor_id"] = printStd(hub.vendorId);
        rule["venue_id"] = printStd(hub.venueId);
        rule["branch_id"] = printStd(branch);
    };

    bool creating = isCreate;
    // Creating the same routing twice updates the first rule instead of adding a twin. The
    // candidate needs the hub's place and the filled printer fields before the signatures can be
    // compared. A body that brings its own id skips this search.
    if (isCreate && !bodyHadId) {
        Json candidateJson = filled;
        placeInHub(candidateJson);
        const PrintRoutingRuleModel candidate = PrintRoutingRuleModel::fromJson(candidateJson);
        for (const PrintRoutingRuleModel &r : rules_) {
            // The branch has to match exactly, so a rule without a branch is not taken over by a
            // create.
            if (r.branchId == branch && r.hasSameRoutingSignature(candidate)) {
                id = r.id;
                existing = r;
                // From here on the request counts as an update: the old rule is merged with the
                // body, and both the queued change and the event say "update".
                creating = false;
                break;
            }
        }
    }
    Json merged = filled;
    // A rule held only on disk is merged with too: changing one setting must
    // not reset the others to their defaults.
    if (!creating && existing) {
        merged = existing->toJson();
        // Keys in the body replace the stored ones and the rest stay. If the stored rule has two
        // copies and is active, a body with only "copies": 3 leaves it active with three.
        for (auto it = filled.begin(); it != filled.end(); ++it)
            merged[it.key()] = it.value();
    }
    // Has to follow the merge, or the body's own id or branch would win.
    placeInHub(merged);
    // Read before anything is stored: a body the rule cannot be made from
    // changes nothing.
    const PrintRoutingRuleModel rule = PrintRoutingRuleModel::fromJson(merged);

    storeRule(rule);
    // Updates the preference cache only; the single row is upserted just below. A failure there is
    // logged and the change still goes on to the queue and the workers.
    persistPrintRules(branch, false);
    try {
        database_.upsertLocalPrintRule(rule.toJson());
    } catch (const std::exception &error) {
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error saving print rule:" << error.what();
    }
    const QString action = creating ? QStringLiteral("create") : QStringLiteral("update");
    Json payload = rule.toJson();
    // The actor is added to the queued payload alone, so the returned rule and the stored row do
    // not carry it.
    addHubActor(payload, caller);
    // A queueing error is logged and the rule stays in memory. This differs from deletePrintRule,
    // which takes its change back.
    try {
        queue_.queue(SyncMutationEnvelope::create(action, QStringLiteral("print_routing_rule"), rule.id, payload,
                                                  SyncStrategy::cloudFirst, SyncTargetDestination::hub, clock_),
                     syncImmediately);
    } catch (const std::exception &error) {
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error queueing print rule change:" << error.what();
    }
    if (broadcast) {
        announceRules(branch,
                      Json::object({{"action", printStd(action)},
                                    {"rule", rule.toJson()},
                                    {"rule_id", printStd(rule.id)},
                                    {"actor_device_id", printStd(hubActorDevice(caller, events_.hubDeviceId()))}}));
    }
    co_return rule;
}

QCoro::Task<HubRuleDeletion> HubPrintPart::deletePrintRule(QString ruleId, HubCaller caller, bool broadcast,
                                                           bool syncImmediately) {
    // The parameters are taken by value so that the coroutine owns them if its caller's variables
    // go away while it is suspended.
    const QString branch = scope().branchId;
    const std::optional<PrintRoutingRuleModel> found = findRuleOfBranch(ruleId, branch);
    if (!found) co_return HubRuleDeletion::notFound;
    // A rule without a branch is deleted under the hub's branch, which decides the cache that is
    // rewritten and the branch named in the payload and the event.
    const QString used = found->branchId.isEmpty() ? branch : found->branchId;
    std::erase_if(rules_, [&](const PrintRoutingRuleModel &r) { return r.id == ruleId; });
    // Runs after the erase, so the cache is written without the rule. The database row is removed
    // separately below.
    persistPrintRules(used, false);
    try {
        // Deleting the row and queueing the change share one try block, because a failure of
        // either must lead to the same undo.
        database_.deleteLocalPrintRule(ruleId);
        Json payload = Json::object({{"id", printStd(ruleId)}, {"branch_id", printStd(used)}});
        addHubActor(payload, caller);
        SyncMutationEnvelope envelope =
            SyncMutationEnvelope::create(QStringLiteral("delete"), QStringLiteral("print_routing_rule"), ruleId,
                                         payload, SyncStrategy::cloudFirst, SyncTargetDestination::hub, clock_);
        envelope.syncStatus = SyncStatus::pendingDelete;
        queue_.queue(std::move(envelope), syncImmediately);
    } catch (const std::exception &error) {
        // The cloud would never hear of it: keep the rule.
        storeRule(*found);
        // Passing true here also upserts the rule back into the database, whose row may already be
        // gone. As the rule was erased from rules_, storeRule appends it, so it returns at the end
        // of the list.
        persistPrintRules(used, true);
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Failed to stage delete mutation:" << error.what();
        co_return HubRuleDeletion::failed;
    }
    if (broadcast && !used.isEmpty()) {
        announceRules(used,
                      Json::object({{"action", "delete"},
                                    {"rule_id", printStd(ruleId)},
                                    {"actor_device_id", printStd(hubActorDevice(caller, events_.hubDeviceId()))}}));
    }
    co_return HubRuleDeletion::deleted;
}

QCoro::Task<std::vector<PrintRoutingRuleModel>> HubPrintPart::applyPrintPreset(Json body, HubCaller caller) {
    if (!body.is_object()) throw HubRequestError(400, kHubBadBodyText);
    // A missing type becomes an empty string, which matches no preset and ends in the 400 below.
    const QString type = lenient::textForm(body, "preset_type").value_or(QString());
    const auto plan = presetPlan(type);
    if (!plan) throw HubRequestError(400, QStringLiteral("نوع پیش‌تنظیم چاپ شناخته نشد"));
    const HubScope hub = scope();
    const QString branch = hub.branchId;
    const QString cashier = lenient::textFormOr(body, "cashier_printer_id");
    // When the body names no kitchen printer, the cashier's is used: "separateKitchenAndCashier"
    // then still makes two rules, both on the cashier printer.
    const QString kitchen = lenient::textForm(body, "kitchen_printer_id").value_or(cashier);

    // The old ids must be collected before anything is created. Taken later, the list would hold
    // the new rules too and the loop at the end would delete them.
    QStringList oldIds;
    // The branch must match exactly, so cached rules without a branch are not collected from
    // memory.
    for (const PrintRoutingRuleModel &r : rules_)
        if (r.branchId == branch && !oldIds.contains(r.id)) oldIds << r.id;
    if (!branch.isEmpty()) {
        try {
            // Adds rules that are on disk but not in memory. If the read fails, the ids found so
            // far are used.
            for (const Json &row : database_.getLocalPrintRules(branch)) {
                const QString id = lenient::textFormOr(row, "id");
                if (!id.isEmpty() && !oldIds.contains(id)) oldIds << id;
            }
        } catch (const std::exception &) {
        }
    }

    // The new rules exist before the old ones go, so the branch is never
    // left without rules.
    std::vector<PrintRoutingRuleModel> created;
    // The exception is kept and handled outside the catch block because C++ does not allow
    // co_await inside a handler, and the undo needs it.
    std::exception_ptr failure;
    try {
        for (const auto &[onKitchen, kind] : *plan) {
            Json rule = Json::object();
            // The id given here makes addOrUpdatePrintRule skip its search for an equal rule.
            // Without it a new rule could take over an old rule's id, and that id is in oldIds and
            // would be deleted below.
            rule["id"] = printStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
            rule["printer_id"] = printStd(onKitchen ? kitchen : cashier);
            rule["template_kind"] = printStd(kind);
            rule["copies"] = 1;
            rule["is_active"] = true;
            // Broadcast and immediate sync are both off: workers should see one replacement, not
            // each step, and the sync is triggered once at the end. The caller is copied, since it
            // is needed again.
            PrintRoutingRuleModel made = co_await addOrUpdatePrintRule(rule, true, caller, false, false);
            created.push_back(std::move(made));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The old rules stay; what was made of the new ones goes.
        for (const PrintRoutingRuleModel &r : created) {
            HubRuleDeletion undone = co_await deletePrintRule(r.id, caller, false, false);
            Q_UNUSED(undone);
        }
        std::rethrow_exception(failure);
    }
    for (const QString &id : oldIds) {
        HubRuleDeletion gone = co_await deletePrintRule(id, caller, false, false);
        Q_UNUSED(gone);
    }
    // Sends off the creates and deletes that were queued without an immediate sync.
    queue_.triggerSync();
    if (!branch.isEmpty()) {
        Json list = Json::array();
        for (const PrintRoutingRuleModel &r : created)
            list.push_back(r.toJson());
        // A single "replace" event carries the new rules, so workers need no separate delete
        // events. For "cashierOnly" the list holds one rule.
        announceRules(branch,
                      Json::object({{"action", "replace"},
                                    {"rules", list},
                                    {"actor_device_id", printStd(hubActorDevice(caller, events_.hubDeviceId()))}}));
    }
    co_return created;
}

QCoro::Task<void> HubPrintPart::replacePrintRulesForBranch(QString branchId, std::vector<PrintRoutingRuleModel> given,
                                                           bool broadcast) {
    // Drops repeated ids and keeps the first: a, b, a becomes a, b with the first a. Storing them
    // directly would let the last one win.
    std::vector<PrintRoutingRuleModel> list;
    QSet<QString> seen;
    for (const PrintRoutingRuleModel &r : given)
        if (!seen.contains(r.id)) {
            seen.insert(r.id);
            list.push_back(r);
        }
    // Lays the local changes still waiting for the cloud over the given list. If the cloud sends a
    // and b while a delete of a and an update of b are queued, the result is only b, in its queued
    // form. On an error the list is used with what was laid over it so far.
    try {
        for (const SyncMutation &row : database_.getUnsettledMutations()) {
            if (row.entityType != QLatin1String("print_routing_rule")) continue;
            const QString localId = localIdOfQueueKey(row.localId);
            if (row.action == QLatin1String("delete")) {
                // Without this a rule deleted here would come back with each cloud list until the
                // delete had gone through.
                std::erase_if(list, [&](const PrintRoutingRuleModel &r) { return r.id == localId; });
                continue;
            }
            if (row.action != QLatin1String("create") && row.action != QLatin1String("update")) continue;
            PrintRoutingRuleModel pending;
            try {
                pending = PrintRoutingRuleModel::fromJson(common::json::parseStrict(row.payload.toUtf8()));
            } catch (const std::exception &) {
                // A queued payload that cannot be read as a rule is passed over, and the cloud's
                // version of that rule stands.
                continue;
            }
            // Changes queued for other branches are left out. With an empty branchId there is no
            // such filter.
            if (!branchId.isEmpty() && pending.branchId != branchId) continue;
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const PrintRoutingRuleModel &r) { return r.id == pending.id; });
            if (it != list.end())
                *it = pending;
            else
                list.push_back(pending);
        }
    } catch (const std::exception &error) {
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error checking unsettled mutations:" << error.what();
    }
    // Clears the old set before the new one is stored, so rules that the cloud dropped disappear.
    // Rules without a branch go as well, because they belong to every branch; they remain only if
    // the list holds them.
    std::erase_if(rules_, [&](const PrintRoutingRuleModel &r) { return ruleBelongs(r, branchId); });
    for (const PrintRoutingRuleModel &r : list)
        storeRule(r);
    if (!branchId.isEmpty()) writeRulesCache(branchId, list);
    std::vector<Json> rows;
    Json listJson = Json::array();
    for (const PrintRoutingRuleModel &r : list) {
        rows.push_back(r.toJson());
        listJson.push_back(r.toJson());
    }
    try {
        // Gets the merged list, not the given one, so that the database agrees with memory and the
        // cache. A failure is logged and the event is still sent.
        database_.replaceLocalPrintRulesForBranch(branchId, rows);
    } catch (const std::exception &error) {
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error replacing print rules:" << error.what();
    }
    if (broadcast) {
        // The hub names itself as the actor, since no worker asked for this change.
        announceRules(branchId, Json::object({{"action", "replace"},
                                              {"rules", listJson},
                                              {"actor_device_id", printStd(events_.hubDeviceId())}}));
    }
    co_return;
}

void HubPrintPart::seedPrintRules(const std::vector<PrintRoutingRuleModel> &rules) {
    if (rules.empty()) return;
    for (const PrintRoutingRuleModel &r : rules)
        storeRule(r);
    // All the rules are in memory by now, but the branch to persist is taken from the first one,
    // so the list should be of a single branch. If that rule has no branch, the hub's is used.
    // Nothing is queued or announced.
    persistPrintRules(rules.front().branchId, true);
}

// ---- printers ----

QCoro::Task<void> HubPrintPart::replacePrintersForBranch(QString branchId, std::vector<PrintAgentPrinterModel> given) {
    // Removes the branch's printers and those without a branch before storing the given ones, so
    // printers missing from the new list drop out of memory.
    std::erase_if(printers_, [&](const PrintAgentPrinterModel &p) { return printerBelongs(p, branchId); });
    for (const PrintAgentPrinterModel &p : given)
        storePrinter(p);
    // With an empty branchId this falls back on the hub's branch, while the cache write on the
    // next line is skipped.
    persistPrinters(branchId);
    if (!branchId.isEmpty()) writePrintersCache(branchId, given);
    std::vector<Json> rows;
    Json listJson = Json::array();
    for (const PrintAgentPrinterModel &p : given) {
        rows.push_back(printerJson(p));
        // Workers get the printers through printerJson too, so the event does not carry the
        // pairing key.
        listJson.push_back(printerJson(p));
    }
    try {
        database_.replaceLocalPrintersForBranch(branchId, rows);
    } catch (const std::exception &error) {
        qCWarning(hubPrintLog) << "[DesktopLanHubServer] Error replacing printers:" << error.what();
    }
    LanEventPayload event;
    event.event = QStringLiteral("printers_updated");
    event.branchId = branchId;
    event.timestamp = hubNow(clock_);
    event.data = Json::object(
        {{"action", "replace"}, {"printers", listJson}, {"actor_device_id", printStd(events_.hubDeviceId())}});
    events_.broadcastEvent(event);
    co_return;
}

void HubPrintPart::seedPrinters(const std::vector<PrintAgentPrinterModel> &printers) {
    if (printers.empty()) return;
    for (const PrintAgentPrinterModel &p : printers)
        storePrinter(p);
    // As with seedPrintRules, the first printer's branch decides what is persisted; unset becomes
    // empty, which stands for the hub's branch.
    persistPrinters(printers.front().branchId.value_or(QString()));
}

void HubPrintPart::removePrintersForDevice(const QString &deviceId) {
    // An empty device id would otherwise match printers that have no device. The removal is from
    // memory only.
    if (deviceId.isEmpty()) return;
    std::erase_if(printers_, [&](const PrintAgentPrinterModel &p) { return p.deviceId == deviceId; });
}

// ---- loaders for an empty cache ----

std::vector<Json> HubPrintPart::loadRulesJson(const QString &branchId) const {
    // Reads from disk without storing anything in rules_. Rows pass through the model, so they
    // have the same shape as rules served from memory. An empty result or an error moves on to the
    // cache, and a cache that cannot be read gives an empty list.
    try {
        std::vector<Json> out;
        for (const Json &row : database_.getLocalPrintRules(branchId))
            out.push_back(PrintRoutingRuleModel::fromJson(row).toJson());
        if (!out.empty()) return out;
    } catch (const std::exception &) {
    }
    if (!preferences_ || branchId.isEmpty()) return {};
    try {
        return printJsonList(preferences_->getBranchPrintRulesCache(branchId));
    } catch (const std::exception &) {
        return {};
    }
}

std::vector<Json> HubPrintPart::loadPrintersJson(const QString &branchId) const {
    try {
        std::vector<Json> out;
        for (const Json &row : database_.getLocalPrinters(branchId))
            out.push_back(printerJson(PrintAgentPrinterModel::fromJson(row)));
        if (!out.empty()) return out;
    } catch (const std::exception &) {
    }
    if (!preferences_ || branchId.isEmpty()) return {};
    try {
        std::vector<Json> out = printJsonList(preferences_->getBranchPrintersCache(branchId));
        // Cached entries are returned as read, without going through printerJson, so the key is
        // erased here as well.
        for (Json &p : out)
            p.erase("device_local_pairing_key");
        return out;
    } catch (const std::exception &) {
        return {};
    }
}

// ---- routes ----

void HubPrintPart::addRoutes(HubRoutes &routes) {
    // The router refused another branch's query already: the hub's own.
    const auto branchOf = [this](const HttpRequest &request) { return hubRequestBranch(request, scope()); };

    routes.add(QStringLiteral("GET"), QStringLiteral("/api/lan/printers/rules"), hub_rights::kPrintersRead,
               [this, branchOf](HttpRequest request, HubCaller) -> QCoro::Task<HttpResponse> {
                   try {
                       const QString branch = branchOf(request);
                       // Only the exact text "true" forces a refresh; other values, such as "1",
                       // are answered from memory when it holds rules.
                       const bool refresh = request.queryValue(u"force_refresh") == QLatin1String("true");
                       Json held = Json::array();
                       for (const PrintRoutingRuleModel &r : getPrintRules(branch))
                           held.push_back(r.toJson());
                       if (!refresh && !held.empty()) co_return hubData(200, held);
                       const std::vector<Json> loaded = loadRulesJson(branch);
                       // When the stores have nothing either, the rules in memory are the answer,
                       // so a forced refresh does not show an empty list while rules are held.
                       if (loaded.empty()) co_return hubData(200, held);
                       co_return hubData(200, Json(loaded));
                   } catch (const std::exception &error) {
                       co_return printFailure(error);
                   }
               });
    routes.add(QStringLiteral("GET"), QStringLiteral("/api/lan/printers"), hub_rights::kPrintersRead,
               [this, branchOf](HttpRequest request, HubCaller) -> QCoro::Task<HttpResponse> {
                   try {
                       const QString branch = branchOf(request);
                       const bool refresh = request.queryValue(u"force_refresh") == QLatin1String("true");
                       Json held = Json::array();
                       for (const PrintAgentPrinterModel &p : getPrinters(branch))
                           held.push_back(printerJson(p));
                       if (!refresh && !held.empty()) co_return hubData(200, held);
                       // Works like the rules route, with the pairing key left out on both paths.
                       const std::vector<Json> loaded = loadPrintersJson(branch);
                       if (loaded.empty()) co_return hubData(200, held);
                       co_return hubData(200, Json(loaded));
                   } catch (const std::exception &error) {
                       co_return printFailure(error);
                   }
               });
    routes.add(QStringLiteral("POST"), QStringLiteral("/api/lan/printers/rules"), kRulePermissions,
               [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       Json body = hubBodyObject(request.body);
                       // Broadcast and immediate sync keep their defaults, so a worker's create is
                       // announced and sent on at once. A HubRequestError thrown inside ends in
                       // the catch below and becomes the reply.
                       const PrintRoutingRuleModel rule =
                           co_await addOrUpdatePrintRule(std::move(body), true, std::move(caller));
                       co_return hubData(201, rule.toJson());
                   } catch (const std::exception &error) {
                       co_return printFailure(error);
                   }
               });
    routes.add(QStringLiteral("POST"), QStringLiteral("/api/lan/printers/presets"), kRulePermissions,
               [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       Json body = hubBodyObject(request.body);
                       const std::vector<PrintRoutingRuleModel> rules =
                           co_await applyPrintPreset(std::move(body), std::move(caller));
                       Json list = Json::array();
                       for (const PrintRoutingRuleModel &r : rules)
                           list.push_back(r.toJson());
                       co_return hubData(201, list);
                   } catch (const std::exception &error) {
                       co_return printFailure(error);
                   }
               });
    // Both methods share one handler and both merge: a PUT that leaves out a setting keeps its
    // stored value, just as a PATCH does.
    for (const QString &method : {QStringLiteral("PATCH"), QStringLiteral("PUT")}) {
        routes.add(method, QStringLiteral("/api/lan/printers/rules/{rule_id}"), kRulePermissions,
                   [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                       try {
                           Json body = hubBodyObject(request.body);
                           // The id in the path replaces any id in the body, so a request cannot
                           // name one rule and change another.
                           body["id"] = printStd(request.param(QStringLiteral("rule_id")));
                           const PrintRoutingRuleModel rule =
                               co_await addOrUpdatePrintRule(std::move(body), false, std::move(caller));
                           co_return hubData(200, rule.toJson());
                       } catch (const std::exception &error) {
                           co_return printFailure(error);
                       }
                   });
    }
    routes.add(QStringLiteral("DELETE"), QStringLiteral("/api/lan/printers/rules/{rule_id}"), kRulePermissions,
               [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
                   try {
                       const QString ruleId = request.param(QStringLiteral("rule_id"));
                       const HubRuleDeletion outcome = co_await deletePrintRule(ruleId, std::move(caller));
                       Json reply = Json::object();
                       // "success" is true only for a completed deletion, and the message and
                       // status below follow the same test.
                       reply["success"] = outcome == HubRuleDeletion::deleted;
                       reply["message"] = printStd(outcome == HubRuleDeletion::deleted ? kRuleDeleted : kRuleNotFound);
                       // An unknown rule and a failed deletion answer alike, with the same message.
                       const int status = outcome == HubRuleDeletion::deleted ? 200 : 400;
                       co_return HttpResponse::json(status,
                                                    QByteArray::fromStdString(common::json::dumpOrdered(reply)));
                   } catch (const std::exception &error) {
                       co_return printFailure(error);
                   }
               });
}

} // namespace qiro::app::lan

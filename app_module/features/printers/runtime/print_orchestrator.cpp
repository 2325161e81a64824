/*
 * Decides where an order's tickets are printed and gets them there: through a connected hub,
 * through print agents on the local network, or through the cloud queue. Order events and manual
 * requests mostly end in printOrder, which settles the attempt id, checks the status and runs
 * guardedPrint under the deduplicator. That hands the order to the hub or to stationPrint, which
 * picks the matching rules, groups them by agent device, sends the groups through
 * dispatchGroupRules and turns to triggerCloudPrint for what no agent took. The deduplicator is
 * the state these paths share: it is asked before a send and told only after one was accepted.
 * Readiness checks stand apart, with a cache per branch that a generation counter keeps from
 * storing outdated answers.
 */
#include "features/printers/runtime/print_orchestrator.h"
#include "core/errors/network_exception_mapper.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/within.h"
#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "features/printers/data/print_agent_source.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/runtime/print_routing_engine.h"

#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(orchestratorLog, "PrintOrchestrator")

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::printers {

using orders::Order;

namespace {

const QString kConfirmed = QStringLiteral("confirmed");
// Stage name for tickets printed when an order is paid but still pending. handleOrderPaidPending
// prints under it and keepRule asks the deduplicator about it, so both must use this one constant.
const QString kPaidPending = QStringLiteral("paid_pending");

// Nothing is trimmed here: a string of blanks counts as filled. Code that must rule that out, as
// for pairing keys, trims on its own.
bool nonEmpty(const std::optional<QString> &t) { return t && !t->isEmpty(); }
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

PrintResult result(bool success, PrintDeliveryMode mode, PrintOutcome outcome) {
    PrintResult r;
    r.success = success;
    r.deliveryMode = mode;
    r.outcome = outcome;
    return r;
}

PrintResult withMessage(PrintResult r, const QString &message) {
    r.message = message;
    return r;
}

PrintResult withError(PrintResult r, const QString &error) {
    r.error = error;
    return r;
}

// A missing number and the number zero mean the same: the order has not been numbered yet.
// triggerCloudPrint and printOnStatusChange read this as a sign that the cloud may not know the
// order.
bool hasNoNumber(const Order &order) { return !order.orderNumber || *order.orderNumber == 0; }

// Picks the text shown for a failed destination: the printer's name first, then the agent's id,
// then the rule's printer id. stationPrint uses it for groups whose agent was not found, where no
// rule gets as far as dispatchGroupRules and its own label.
QString destinationOf(const PrintRoutingRuleModel &rule) {
    if (nonEmpty(rule.printerName)) return *rule.printerName;
    if (nonEmpty(rule.agentPrinterId)) return *rule.agentPrinterId;
    return rule.printerId;
}

} // namespace

// The resolver is built from deps_, not from the parameter, which has been moved from by then.
// Members are initialised in the order of their declaration, so deps_ has to stay declared before
// resolver_.
PrintOrchestrator::PrintOrchestrator(Deps deps)
    : deps_(std::move(deps)),
      resolver_(deps_.client, deps_.source, deps_.mdns, deps_.lanDiscovery, deps_.desktopPlatform) {}

PrintOrchestrator::~PrintOrchestrator() = default;

// Stores the re-proof under its key, replacing an earlier one, so repeated prints to the same
// agent leave a single entry. A timer already running is left alone; restarting it on each print
// would let steady printing push the re-proof back for ever. The timer is created on first use and
// belongs to the thread of that print.
void PrintOrchestrator::keepAgentProved(const QString &key, std::function<QCoro::Task<void>()> reproof) {
    lastAgentPrint_ = std::chrono::steady_clock::now();
    reproofs_[key] = std::move(reproof);
    if (!reproofTimer_) {
        reproofTimer_ = std::make_unique<QTimer>();
        reproofTimer_->setSingleShot(true);
        // The lambda holds a bare this. The timer is owned by this object, so the connection ends
        // with it.
        QObject::connect(reproofTimer_.get(), &QTimer::timeout, [this] { reproveAgents(); });
    }
    // Counted from this proof, which the print just made or used.
    if (!reproofTimer_->isActive()) reproofTimer_->start(deps_.agentReproofAfter);
}

// One round of re-proofs. The timer is single shot, so the chain goes on only because this method
// starts it again at the end. When the last agent print is older than kKeepAgentProvedFor, the
// entries are dropped and the timer stays off; the next keepAgentProved starts the chain anew.
void PrintOrchestrator::reproveAgents() {
    if (std::chrono::steady_clock::now() - lastAgentPrint_ > kKeepAgentProvedFor) {
        reproofs_.clear();
        return;
    }
    // The tasks are spawned, not awaited, so a slow agent delays neither the other re-proofs nor
    // the restart of the timer.
    for (const auto &entry : reproofs_)
        common::spawn(entry.second, QStringLiteral("print agent re-proof"));
    reproofTimer_->start(deps_.agentReproofAfter);
}

// The two words are equal in meaning here, and the comparison is exact and case sensitive.
// Automatic printing hangs on this test, so a further approved status would have to be added here
// to print at all.
bool PrintOrchestrator::isApprovedStatus(const QString &status) {
    return status == QLatin1String("confirmed") || status == QLatin1String("approved");
}

// In registry mode the printer id alone identifies a printer, agent credentials are looked up per
// device, and an order of another vendor is refused. Outside it, keys come from the branch and
// from the devices' pairing keys.
bool PrintOrchestrator::registryMode() const { return deps_.source.registryVendor().has_value(); }

// The order's own vendor wins; an empty one counts as missing and gives way to the callback.
// Without a callback the answer is nullopt, which never equals a registry vendor, so guardedPrint
// then refuses the order in registry mode.
std::optional<QString> PrintOrchestrator::orderVendor(const Order &order) const {
    if (nonEmpty(order.vendorId)) return order.vendorId;
    return deps_.vendorId ? deps_.vendorId() : std::nullopt;
}

// Reduces a rule's template name to the kind used for payloads, duplicate keys and the envelope. A
// missing kind, "auto" and "receipt" are settled by the order: dine_in gives
// classic_boxed_receipt, anything else takeaway_grid_receipt. So " bar " becomes bar_ticket, and
// "receipt" on a delivery order becomes takeaway_grid_receipt. An unknown name is passed through
// unchanged and gets the classic payload in dispatchGroupRules.
QString PrintOrchestrator::resolveCanonicalTemplateKind(const PrintRoutingRuleModel &rule, const Order &order) {
    const QString kind = rule.templateKind.value_or(QString()).trimmed();
    if (kind == QLatin1String("kitchen_ticket") || kind == QLatin1String("kitchen"))
        return QStringLiteral("kitchen_ticket");
    if (kind == QLatin1String("bar_ticket") || kind == QLatin1String("bar")) return QStringLiteral("bar_ticket");
    if (!kind.isEmpty() && kind != QLatin1String("auto") && kind != QLatin1String("receipt")) return kind;
    return order.fulfillmentType == QLatin1String("dine_in") ? QStringLiteral("classic_boxed_receipt")
                                                             : QStringLiteral("takeaway_grid_receipt");
}

// Gives rules that reach one printer by different ids the same key. With printer p1 known to the
// agent as a7, a rule for p1 yields a7, and so does a rule with an unlisted printer id whose own
// agentPrinterId is a7. Without this step both would print. The steps run from the fetched
// printer's data down to the rule's own, and "default" stands for a rule that names no printer.
QString PrintOrchestrator::resolveCanonicalPrinterKey(const PrintRoutingRuleModel &rule,
                                                      const std::map<QString, PrintAgentPrinterModel> &printers) const {
    if (registryMode()) return rule.printerId;
    const auto it = printers.find(rule.printerId);
    if (it != printers.end() && nonEmpty(it->second.agentPrinterId)) return *it->second.agentPrinterId;
    if (nonEmpty(rule.agentPrinterId)) return *rule.agentPrinterId;
    if (it != printers.end() && !it->second.id.isEmpty()) return it->second.id;
    if (!rule.printerId.isEmpty()) return rule.printerId;
    return QStringLiteral("default");
}

// The outcome is recorded first, so it is kept even when there is no tracker. Optional fields go
// into the analytics entry only when they hold something.
void PrintOrchestrator::track(const Order &order, const QString &attemptId, const PrintResult &r) {
    if (deps_.outcomes) deps_.outcomes->recordResult(order.id, r);
    if (!deps_.tracker) return;
    // A failure in analytics is swallowed on purpose of this block: by now the print has its
    // result, and an exception here would replace that result with an error.
    try {
        Json meta = Json::object();
        meta["delivery_mode"] = printDeliveryModeName(r.deliveryMode).toStdString();
        meta["outcome"] = printOutcomeName(r.outcome).toStdString();
        meta["success"] = r.success;
        meta["branch_id"] = order.branchId.toStdString();
        meta["attempt_id"] = attemptId.toStdString();
        if (r.isUncertain) meta["is_uncertain"] = true;
        auto list = [](const QStringList &l) {
            Json a = Json::array();
            for (const QString &s : l)
                a.push_back(s.toStdString());
            return a;
        };
        if (!r.jobIds.isEmpty()) meta["job_ids"] = list(r.jobIds);
        if (!r.acceptedDestinations.isEmpty()) meta["accepted_destinations"] = list(r.acceptedDestinations);
        if (!r.failedDestinations.isEmpty()) meta["failed_destinations"] = list(r.failedDestinations);
        if (r.error) meta["error"] = r.error->toStdString();
        deps_.tracker->trackAction(QStringLiteral("order_print"), order.id, QStringLiteral("order"), meta);
    } catch (...) {
    }
}

// The common entry for local prints. Order and options are taken by value, so they live in the
// coroutine's frame and outlast the caller's copies across each suspension.
QCoro::Task<PrintResult> PrintOrchestrator::printOrder(Order order, PrintOrderOptions options) {
    QString attemptId = options.attemptId;
    if (attemptId.isEmpty()) {
        // A given id always wins. An automatic print then takes the order's stored id, so that a
        // second trigger for the same order carries the same attempt, while a forced one gets a
        // new id. The stored id is taken even when it is an empty string; dispatchGroupRules has a
        // case for an empty attempt.
        if (!options.force && order.printAttemptId)
            attemptId = *order.printAttemptId;
        else
            attemptId = newUuid();
    }
    if (!options.force) {
        // Only a forced print skips this gate. A pending order passes when the caller set
        // printOnPaid; "pending" without it, or some other unapproved status, does not. The
        // refusal carries success false with a message but no error, and it is not tracked.
        const bool pass =
            isApprovedStatus(order.status) || (options.printOnPaid && order.status == QLatin1String("pending"));
        if (!pass) {
            qCDebug(orchestratorLog).noquote()
                << QStringLiteral(
                       "Order %1 status is \"%2\"; auto-print skipped (only approved/confirmed orders are printed)")
                       .arg(order.id, order.status);
            co_return withMessage(
                result(false, PrintDeliveryMode::alreadyPrinted, PrintOutcome::complete),
                QStringLiteral(
                    "سفارش هنوز تایید نشده است و فقط پس از تایید (confirmed/approved) چاپ می‌شود."));
        }
    }
    // The print is handed over as an action, so the deduplicator decides about running it. The
    // guard's key is the order id alone, which puts forced and automatic prints of one order under
    // the same guard. The captures are copies, so the action does not lean on this frame's
    // variables.
    std::function<QCoro::Task<PrintResult>()> action = [this, order, options, attemptId]() {
        return guardedPrint(order, options, attemptId);
    };
    PrintResult r = co_await deps_.deduplicator.runGuarded(order.id, action);
    co_return r;
}

// Chooses the route. A device that is not itself a station and has a connected hub hands the whole
// order to that hub; a station, or a device without a hub, goes on to stationPrint.
QCoro::Task<PrintResult> PrintOrchestrator::guardedPrint(Order order, PrintOrderOptions options, QString attemptId) {
    const auto vendor = deps_.source.registryVendor();
    // Both sides are optionals, so an order without a vendor also differs from the registry vendor
    // and is refused. Nothing has been sent at this point.
    if (vendor && orderVendor(order) != vendor)
        co_return withError(result(false, PrintDeliveryMode::localLan, PrintOutcome::complete),
                            QStringLiteral("تنظیمات چاپ برای این شعبه در دسترس نیست."));
    // A missing callback counts as "not a station".
    const bool station = deps_.isPrintStationOrHub && deps_.isPrintStationOrHub();
    if (!station && deps_.hub && deps_.hub->isConnected()) {
        PrintResult r;
        // An error from the hub ends as a failed result and does not fall through to stationPrint.
        // The hub may have taken the order before the error arose, and printing locally as well
        // could give the ticket twice.
        try {
            // One record, "hub" with "all", stands for all tickets of the order, since this device
            // does not learn here which rules the hub applies. The recordPrint below must use the
            // same pair. A suppressed request returns at once and is not tracked.
            if (deps_.deduplicator.shouldSuppress(order.id, QStringLiteral("hub"), QStringLiteral("all"), std::nullopt,
                                                  options.force)) {
                qCDebug(orchestratorLog).noquote()
                    << QStringLiteral("Suppressing duplicate print delegation to Hub for order %1").arg(order.id);
                r = withMessage(result(true, PrintDeliveryMode::alreadyPrinted, PrintOutcome::complete),
                                QStringLiteral("دستور چاپ این سفارش قبلاً به هاب مرکزی ارسال شده است."));
                r.suppressedDestinations = {QStringLiteral("hub")};
                co_return r;
            }
            // A missing list means no limit on printers, while an empty one means that none is
            // allowed; the check below depends on keeping the two apart.
            std::optional<QStringList> eligible = options.eligiblePrinterIds;
            if (vendor && deps_.source.registry()) {
                // The fetch is awaited before the registry is read, and its own return value is
                // not used. The caller's list is then cut down to printers the registry has for
                // this branch: with p1 and p2 registered and p2 and p3 asked for, only p2 goes to
                // the hub.
                co_await deps_.source.fetchPrinters(order.branchId);
                QStringList ids;
                for (const auto &p : deps_.source.registry()->printers(*vendor, order.branchId))
                    if (!options.eligiblePrinterIds || options.eligiblePrinterIds->contains(p.id)) ids << p.id;
                eligible = ids;
            }
            if (eligible && eligible->isEmpty()) {
                r = withError(result(false, PrintDeliveryMode::localLan, PrintOutcome::complete),
                              QStringLiteral("هیچ چاپگر فعالی برای این شعبه ثبت نشده است."));
            } else {
                const QString name = deps_.hub->hubName();
                qCDebug(orchestratorLog).noquote() << QStringLiteral("Routing print job via connected Desktop Hub (%1)")
                                                          .arg(name.isEmpty() ? QStringLiteral("LAN Hub") : name);
                const std::optional<QString> preferred = options.preferredDeviceId.isEmpty()
                                                             ? std::nullopt
                                                             : std::optional<QString>(options.preferredDeviceId);
                r = co_await deps_.hub->requestHubPrint(order.id, attemptId, eligible, options.force, order, preferred);
                // Only a full success is recorded. After a partial one the order has no mark, so a
                // later request reaches the hub again instead of being suppressed.
                if (r.success && !r.isPartial())
                    deps_.deduplicator.recordPrint(order.id, QStringLiteral("hub"), QStringLiteral("all"));
            }
        } catch (const std::exception &e) {
            qCWarning(orchestratorLog).noquote() << "Hub print delegation failed:" << e.what();
            r = withError(result(false, PrintDeliveryMode::localLan, PrintOutcome::failed),
                          QStringLiteral("خطا در ارسال دستور چاپ به هاب مرکزی: ") + userMessage(e));
        }
        track(order, attemptId, r);
        co_return r;
    }
    PrintResult r = co_await stationPrint(order, options, attemptId);
    co_return r;
}

// Says whether a rule takes part in this print. It must match the order first. For a pending order
// printed on payment, the rule's printOnPaid flag alone decides after that. A forced print of a
// pending order without options.printOnPaid keeps the matching rules whatever that flag says.
bool PrintOrchestrator::keepRule(const PrintRoutingRuleModel &rule, const Order &order,
                                 const PrintOrderOptions &options) {
    if (!PrintRuleMatcher::matchesRule(rule, order)) return false;
    if (options.printOnPaid && order.status == QLatin1String("pending")) return rule.printOnPaid;
    if (isApprovedStatus(order.status) && rule.printOnPaid && rule.paidPrintBehavior == QLatin1String("pending_only")) {
        const QString printerKey = nonEmpty(rule.agentPrinterId) ? *rule.agentPrinterId
                                   : !rule.printerId.isEmpty()   ? rule.printerId
                                                                 : QStringLiteral("default");
        const QString kind = rule.templateKind ? rule.templateKind->trimmed() : QStringLiteral("auto");
        if (deps_.deduplicator.shouldSuppress(order.id, printerKey, kind, std::chrono::hours(24), false, kPaidPending))
            return false;
    }
    return true;
}

// Prints from this device in the numbered steps below. Failed reads of devices, keys, rules or
// printers are caught and leave their list or value empty, so the print goes on with what is known
// and the later steps decide what that means. Each return is preceded by one call of track.
QCoro::Task<PrintResult> PrintOrchestrator::stationPrint(Order order, PrintOrderOptions options, QString attemptId) {
    const auto registryVendor = deps_.source.registryVendor();
    const bool registry = registryVendor.has_value();
    const QString branch = order.branchId;

    // 1. Devices.
    std::vector<PrintAgentDeviceModel> devices;
    // Registry mode does not use the device cache but asks the source each time. If that fails,
    // the list stays empty and agents can then be sought without a known address.
    if (registry) {
        try {
            devices = co_await deps_.source.listDevices(branch);
        } catch (const std::exception &) {
        }
    } else if (auto cached = deps_.source.getCachedDevices(branch)) {
        devices = std::move(*cached);
    } else {
        // A stale cache is read again rather than printing with no agent.
        try {
            devices = co_await deps_.source.listDevices(branch);
        } catch (const std::exception &) {
        }
    }
    // 2. Vendor.
    std::optional<QString> vendorId = orderVendor(order);
    // Only when neither the order nor the callback names a vendor is it taken from the devices,
    // and then from the first one that has it.
    if (!nonEmpty(vendorId))
        for (const auto &d : devices)
            if (!d.vendorId.isEmpty()) {
                vendorId = d.vendorId;
                break;
            }
    // 3. Keys.
    std::optional<QString> agentKey;
    try {
        // The branch's own key only: another branch's default would be refused by this agent.
        agentKey = co_await deps_.source.getLocalAgentKey(branch, vendorId, false);
    } catch (const std::exception &) {
    }
    // The trimmed pairing keys of the branch's devices. They serve twice: the first replaces a
    // missing agent key, and all of them go to the resolver as further keys it may try.
    QStringList candidateKeys;
    for (const auto &d : devices)
        if (d.localPairingKey && !d.localPairingKey->trimmed().isEmpty()) candidateKeys << d.localPairingKey->trimmed();
    if (!nonEmpty(agentKey) && !candidateKeys.isEmpty()) agentKey = candidateKeys.first();
    const QiroPrintAgentClient client = deps_.client.withAgentKey(agentKey);

    // 4. Rules.
    std::vector<PrintRoutingRuleModel> rules;
    // A fetch that throws leaves the list empty and so leads to step 5, exactly as if no rule had
    // matched. The rules are filtered here, before grouping, so no agent is looked up for a rule
    // that does not apply.
    try {
        const auto fetched = co_await deps_.source.fetchPrintRules(branch);
        for (const auto &rule : fetched)
            if (keepRule(rule, order, options)) rules.push_back(rule);
    } catch (const std::exception &e) {
        qCDebug(orchestratorLog).noquote() << "Could not fetch print rules from repository: " << e.what();
    }
    // The list is captured by reference, so after the re-list in step 9 this searches the new
    // devices. The pointer it returns points into that list and is valid only until the list is
    // replaced.
    auto firstActive = [&devices]() -> const PrintAgentDeviceModel * {
        for (const auto &d : devices)
            if (d.isActive) return &d;
        return nullptr;
    };

    // 5. No rule.
    if (rules.empty()) {
        // Without a rule no ticket can be built, so the agent is looked up only to choose the
        // answer. If one responds, the missing rule is what stands in the way and the result says
        // so. If none does, the cloud is asked, as it holds routing rules of its own. A forced
        // print gets the missing-rule error in both cases and does not go to the cloud.
        const PrintAgentDeviceModel *device = firstActive();
        ResolveOptions ro;
        ro.candidateKeys = candidateKeys;
        ro.allowActiveDiscovery = options.force;
        if (device) ro.expectedInstallationId = device->installationId;
        // A device chosen by the caller takes precedence over the first active one, although
        // address and port still come from the active one.
        const std::optional<QString> expected = !options.preferredDeviceId.isEmpty()
                                                    ? std::optional<QString>(options.preferredDeviceId)
                                                    : (device ? std::optional<QString>(device->id) : std::nullopt);
        const std::optional<QString> ip = device ? device->localIp : std::nullopt;
        const std::optional<int> port = device ? device->localPort : std::nullopt;
        const auto agent =
            co_await resolver_.resolveVerifiedEndpoint(agentKey, branch, ip, port, expected, vendorId, ro);
        if (agent || options.force) {
            PrintResult r = withError(result(false, PrintDeliveryMode::localLan, PrintOutcome::failed),
                                      QStringLiteral("هیچ قانون هدایت چاپی برای این سفارش یا شعبه تنظیم نشده است."));
            track(order, attemptId, r);
            co_return r;
        }
        PrintResult cloud =
            co_await triggerCloudPrint(order, options.force, attemptId, false, options.eligiblePrinterIds);
        track(order, attemptId, cloud);
        co_return cloud;
    }

    // 6. Printers and the device of each printer key.
    std::vector<PrintAgentPrinterModel> printers;
    // If this fails, the map stays empty. In registry mode step 7 then drops each rule, no group
    // is formed, all three counters stay zero and step 10 ends at the cloud.
    try {
        printers = co_await deps_.source.fetchPrinters(branch);
    } catch (const std::exception &) {
    }
    std::map<QString, PrintAgentPrinterModel> printerMap;
    // Leads from the ids a rule may carry to the agent device behind them. Entries from the
    // printer list are written first and take precedence; the devices' own reports below only fill
    // gaps.
    std::map<QString, QString> deviceOfKey;
    for (const auto &p : printers) {
        printerMap[p.id] = p;
        if (!p.deviceId.isEmpty()) {
            deviceOfKey[p.id] = p.deviceId;
            if (!registry && nonEmpty(p.agentPrinterId)) deviceOfKey[*p.agentPrinterId] = p.deviceId;
        }
    }
    for (const auto &d : devices)
        for (const auto &reported : d.printers) {
            if (nonEmpty(reported.id) && !deviceOfKey.count(*reported.id)) deviceOfKey[*reported.id] = d.id;
            // Printers are also entered under device id, underscore and name: a printer called Bar
            // on device d1 is found as "d1_Bar". This serves rules whose printer id has that form.
            const QString named = d.id + QLatin1Char('_') + reported.name;
            if (!deviceOfKey.count(named)) deviceOfKey[named] = d.id;
        }

    // 7. One rule per printer and kind.
    std::vector<PrintRoutingRuleModel> unique;
    QStringList seen;
    for (const auto &rule : rules) {
        if (registry) {
            // In registry mode a rule counts only if its printer is in the fetched list and, when
            // the caller gave a list, in that one too. Dropped rules are not counted as failed, so
            // they neither make the result partial nor appear among its destinations.
            if (!printerMap.count(rule.printerId)) continue;
            if (options.eligiblePrinterIds && !options.eligiblePrinterIds->contains(rule.printerId)) continue;
        }
        // Printer key and kind together, such as "a7_kitchen_ticket", mark one ticket on one
        // printer. The first rule with a key wins along with its settings: if two rules for it ask
        // for 1 and 2 copies in that order, 1 copy is printed. A receipt and a kitchen ticket on
        // the same printer have different keys and both stay.
        const QString key =
            resolveCanonicalPrinterKey(rule, printerMap) + QLatin1Char('_') + resolveCanonicalTemplateKind(rule, order);
        if (seen.contains(key)) {
            qCDebug(orchestratorLog).noquote()
                << QStringLiteral("Deduplicating global duplicate rule %1 (%2) for order %3")
                       .arg(rule.id, key, order.id);
            continue;
        }
        seen << key;
        unique.push_back(rule);
    }

    // 8. Groups by agent device.
    std::vector<std::pair<std::optional<QString>, std::vector<PrintRoutingRuleModel>>> groups;
    for (const auto &rule : unique) {
        std::optional<QString> device;
        // A device preferred by the caller overrides what the rules say and puts all of them in
        // one group. Otherwise the printer's known device comes before the rule's own deviceId,
        // and the agent's printer id is the last resort.
        if (!options.preferredDeviceId.isEmpty())
            device = options.preferredDeviceId;
        else if (deviceOfKey.count(rule.printerId))
            device = deviceOfKey[rule.printerId];
        else if (nonEmpty(rule.deviceId))
            device = rule.deviceId;
        else if (nonEmpty(rule.agentPrinterId) && deviceOfKey.count(*rule.agentPrinterId))
            device = deviceOfKey[*rule.agentPrinterId];
        // Two empty optionals compare equal, which is what brings the rules without a device
        // together.
        auto it = std::find_if(groups.begin(), groups.end(), [&device](const auto &g) { return g.first == device; });
        if (it == groups.end())
            groups.push_back({device, {rule}});
        else
            it->second.push_back(rule);
    }

    // 9. Each group to its agent.
    GroupDispatchResult total;
    for (const auto &[groupDevice, groupRules] : groups) {
        // Stays null when the group names a device that is not in the list. The resolver then gets
        // the expected device id but no address. Only a group without a device falls back to the
        // first active one.
        const PrintAgentDeviceModel *device = nullptr;
        for (const auto &d : devices)
            if (groupDevice && d.id == *groupDevice) device = &d;
        if (!groupDevice) device = firstActive();
        std::optional<QString> key =
            nonEmpty(agentKey) ? agentKey
            : device && nonEmpty(device->localPairingKey)
                ? device->localPairingKey
                : (candidateKeys.isEmpty() ? std::nullopt : std::optional<QString>(candidateKeys.first()));
        QStringList keys = candidateKeys;
        // Registry mode discards the keys gathered above and uses the credential of this very
        // device, or none. That way a key belonging to one device is not offered to another.
        if (registry) {
            key = std::nullopt;
            if (device && deps_.source.registry())
                key = co_await deps_.source.registry()->credential(*registryVendor, branch, device->id);
            keys = key ? QStringList{*key} : QStringList{};
        }
        ResolveOptions ro;
        ro.candidateKeys = keys;
        // Unlike in step 5, discovery is allowed here without force: there are rules to print, so
        // finding the agent is worth a search.
        ro.allowActiveDiscovery = true;
        if (device) ro.expectedInstallationId = device->installationId;
        const std::optional<QString> groupIp = device ? device->localIp : std::nullopt;
        const std::optional<int> groupPort = device ? device->localPort : std::nullopt;
        auto agent =
            co_await resolver_.resolveVerifiedEndpoint(key, branch, groupIp, groupPort, groupDevice, vendorId, ro);
        if (agent) {
            // Only the kept answer and a copy of the client: the re-proof may
            // outlive this orchestrator and its source.
            const std::optional<QString> device = groupDevice;
            // The key joins branch and device, as in "b1:d4", or "b1:" for a group without a
            // device. Each such pair keeps one re-proof, and the newest closure replaces the older
            // one.
            keepAgentProved(branch + QLatin1Char(':') + device.value_or(QString()),
                            [client = deps_.client, branch, vendorId, device]() -> QCoro::Task<void> {
                                co_await PrintAgentEndpointResolver::reproveVerifiedEndpoint(client, branch, vendorId,
                                                                                             device);
                            });
        }
        // A second try with a freshly read device list, for an agent that has moved or changed its
        // key since the list was cached. Registry mode skips it, as step 1 already read the list
        // from the source there.
        if (!agent && !registry) {
            try {
                // The re-list waits 2 s at most: a slow cloud must not hold the print.
                common::Clock &clock = deps_.clock ? *deps_.clock : common::systemClock();
                QCoro::Task<std::vector<PrintAgentDeviceModel>> listing = deps_.source.listDevices(branch, true);
                // On timeout there is no value, which becomes an empty list below. The retry is
                // then skipped and the group counts as failed, so step 10 can still turn to the
                // cloud.
                const std::optional<std::vector<PrintAgentDeviceModel>> listed =
                    co_await common::within(std::move(listing), kForcedRelistLimit, clock);
                const std::vector<PrintAgentDeviceModel> refreshed =
                    listed.value_or(std::vector<PrintAgentDeviceModel>{});
                if (!refreshed.empty()) {
                    // Replaces the list for the groups still to come as well. The pointer named
                    // device refers to the old elements and must not be read from here on; the
                    // search is repeated into again.
                    devices = refreshed;
                    if (!nonEmpty(vendorId))
                        for (const auto &d : devices)
                            if (!d.vendorId.isEmpty()) {
                                vendorId = d.vendorId;
                                break;
                            }
                    const PrintAgentDeviceModel *again = nullptr;
                    for (const auto &d : devices)
                        if (groupDevice && d.id == *groupDevice) again = &d;
                    // Here even a group with a named device falls back to the first active one,
                    // but only for address, port, key and installation id. The resolver is still
                    // given the group's own device as the one expected.
                    if (!again) again = firstActive();
                    QStringList refreshedKeys;
                    for (const auto &d : devices)
                        if (d.localPairingKey && !d.localPairingKey->trimmed().isEmpty())
                            refreshedKeys << d.localPairingKey->trimmed();
                    // The new key is sought in order: the branch's own key, the chosen device's,
                    // the first key in the new list, and last the key of the first try.
                    std::optional<QString> retryKey = co_await deps_.source.getLocalAgentKey(branch, vendorId, false);
                    if (!nonEmpty(retryKey) && again && nonEmpty(again->localPairingKey))
                        retryKey = again->localPairingKey;
                    if (!nonEmpty(retryKey) && !refreshedKeys.isEmpty()) retryKey = refreshedKeys.first();
                    if (!nonEmpty(retryKey)) retryKey = key;
                    // The outer key must follow the retry, because the client and the job
                    // submission below use it. With the old value, jobs would go to the agent with
                    // the key from before the re-list.
                    key = retryKey;
                    // Copying the first options keeps discovery allowed. The refreshed keys
                    // replace the old candidates instead of being added to them.
                    ResolveOptions retry = ro;
                    retry.candidateKeys = refreshedKeys;
                    if (again) retry.expectedInstallationId = again->installationId;
                    const std::optional<QString> retryIp = again ? again->localIp : std::nullopt;
                    const std::optional<int> retryPort = again ? again->localPort : std::nullopt;
                    agent = co_await resolver_.resolveVerifiedEndpoint(retryKey, branch, retryIp, retryPort,
                                                                       groupDevice, vendorId, retry);
                }
            } catch (const std::exception &) {
                agent.reset();
            }
        }
        // An agent that cannot be reached costs only its own group: its rules are counted as
        // failed and the loop goes on. Those counts later make the result partial if another group
        // succeeded.
        if (!agent) {
            for (const auto &rule : groupRules)
                total.failedDestinations << destinationOf(rule);
            total.failed += static_cast<int>(groupRules.size());
            continue;
        }
        // The client made in step 3 is reused while the key is the same; otherwise a client with
        // the group's key is made.
        const QiroPrintAgentClient groupClient = key == agentKey ? client : deps_.client.withAgentKey(key);
        // The device id passed on is the one the agent reported, not the one expected, so that
        // dispatchGroupRules can check in registry mode who really answered.
        const GroupDispatchResult g =
            co_await dispatchGroupRules(agent->endpoint, order, groupRules, attemptId, groupClient, key, options.force,
                                        printerMap, agent->identity.deviceId, options.stage);
        total.accepted += g.accepted;
        total.suppressed += g.suppressed;
        total.failed += g.failed;
        total.jobIds << g.jobIds;
        total.acceptedDestinations << g.acceptedDestinations;
        total.failedDestinations << g.failedDestinations;
        total.suppressedDestinations << g.suppressedDestinations;
        // Once set, the flag stays set for the whole print, and the message of the last refused
        // group is the one shown.
        if (g.authFailure) {
            total.authFailure = true;
            total.authMessage = g.authMessage;
        }
        total.uncertain = total.uncertain || g.uncertain;
    }

    // 10. Decision.
    const int A = total.accepted, S = total.suppressed, F = total.failed;
    PrintResult r;
    if (F == 0 && A > 0) {
        r = withMessage(result(true, PrintDeliveryMode::localLan, PrintOutcome::complete),
                        QStringLiteral("دستور چاپ با موفقیت به سرویس چاپ محلی ارسال شد."));
        r.jobIds = total.jobIds;
        r.acceptedDestinations = total.acceptedDestinations;
        r.suppressedDestinations = total.suppressedDestinations;
    } else if (F == 0 && A == 0 && S > 0) {
        r = withMessage(
            result(true, PrintDeliveryMode::alreadyPrinted, PrintOutcome::complete),
            QStringLiteral(
                "رسیدهای این سفارش قبلاً در این چاپگرها چاپ شده‌اند."));
        r.suppressedDestinations = total.suppressedDestinations;
    } else if (F > 0 && A + S > 0) {
        const PrintResult cloud =
            co_await triggerCloudPrint(order, options.force, attemptId, true, options.eligiblePrinterIds);
        // The outcome stays partial even if the cloud accepts, and success is the cloud's. A cloud
        // request suppressed as a duplicate also reports success and so leads to the first
        // message.
        r = result(cloud.success, PrintDeliveryMode::localLan, PrintOutcome::partial);
        r.jobIds = total.jobIds;
        r.acceptedDestinations = total.acceptedDestinations;
        r.failedDestinations = total.failedDestinations;
        r.suppressedDestinations = total.suppressedDestinations;
        if (cloud.success) {
            r.message = QStringLiteral(
                "بخشی از فیش‌ها به صورت محلی ارسال شدند و بخش ناموفق به صف ابری منتقل شد.");
        } else {
            r.message = QStringLiteral(
                "بخشی از فیش‌ها ارسال شدند اما برخی مقاصد ناموفق بودند.");
            r.error = QStringLiteral("برخی از مقاصد چاپ (") + total.failedDestinations.join(QStringLiteral(", ")) +
                      QStringLiteral(") ناموفق بودند.");
        }
    } else if (A == 0 && S == 0 && total.authFailure) {
        r = withError(result(false, PrintDeliveryMode::localLan, PrintOutcome::failed),
                      QStringLiteral("خطای احراز هویت در سرویس چاپ محلی: ") +
                          total.authMessage.value_or(QStringLiteral("کلید اتصال نامعتبر است.")));
        r.failedDestinations = total.failedDestinations;
    } else if (A == 0 && S == 0 && total.uncertain) {
        // No cloud request here: a job whose answer timed out may well have been printed, and the
        // cloud would then print it a second time. The flag tells the caller that the state is
        // unknown.
        r = withError(result(false, PrintDeliveryMode::localLan, PrintOutcome::uncertain),
                      QStringLiteral("پاسخ سرویس چاپ محلی در زمان مقرر دریافت نشد؛ وضعیت چاپ نامشخص است."));
        r.isUncertain = true;
        r.failedDestinations = total.failedDestinations;
    } else {
        // 11. The cloud takes what no agent did.
        co_await deps_.source.flushPendingPrintRuleSync();
        r = co_await triggerCloudPrint(order, options.force, attemptId, true, options.eligiblePrinterIds);
    }
    track(order, attemptId, r);
    co_return r;
}

// Sends a group's rules to one agent, one after the other, and counts what became of them.
// Exceptions from a submit are caught inside the loop, so a failed ticket does not keep the next
// one from being tried.
QCoro::Task<GroupDispatchResult>
PrintOrchestrator::dispatchGroupRules(QString address, Order order, std::vector<PrintRoutingRuleModel> rules,
                                      QString attemptId, QiroPrintAgentClient client, std::optional<QString> key,
                                      bool force, std::map<QString, PrintAgentPrinterModel> printers,
                                      std::optional<QString> reportedDeviceId, QString stage) {
    GroupDispatchResult out;
    const bool registry = registryMode();
    // The same filter as step 7 of stationPrint, applied to the rules passed in. Rules coming from
    // there are already unique, so it matters only for another caller.
    std::vector<PrintRoutingRuleModel> unique;
    QStringList seen;
    for (const auto &rule : rules) {
        const QString key2 =
            resolveCanonicalPrinterKey(rule, printers) + QLatin1Char('_') + resolveCanonicalTemplateKind(rule, order);
        if (seen.contains(key2)) {
            qCDebug(orchestratorLog).noquote()
                << QStringLiteral("Deduplicating duplicate rule %1 for order %2").arg(key2, order.id);
            continue;
        }
        seen << key2;
        unique.push_back(rule);
    }
    if (unique.empty()) co_return out;

    TicketNames names;
    names.storeName = deps_.storeName ? deps_.storeName(order) : std::nullopt;
    names.venueName = deps_.venueName ? deps_.venueName(order) : std::nullopt;
    names.branchName = deps_.branchName ? deps_.branchName(order) : std::nullopt;
    // The callbacks come first and the order's own names fill the gaps. The test is for presence,
    // so an empty string given by a callback is kept. The store name has two fallbacks, the venue
    // name if filled and then the branch name.
    if (!names.storeName) names.storeName = nonEmpty(order.venueName) ? order.venueName : order.branchName;
    if (!names.venueName) names.venueName = order.venueName;
    if (!names.branchName) names.branchName = order.branchName;

    // Counts the rules for which an envelope was built, and serves below as index into the order's
    // job ids. Suppressed and refused rules do not advance it.
    int built = 0;
    for (const auto &rule : unique) {
        const QString kind = resolveCanonicalTemplateKind(rule, order);
        Json payload;
        int priority = 100;
        // Kitchen and bar tickets share one payload and differ only in the kind written to the
        // envelope. Kinds that match neither test get the classic payload under their own name.
        if (kind == QLatin1String("kitchen_ticket") || kind == QLatin1String("bar_ticket")) {
            payload = PrintJobMapper::toKitchenTicketPayload(order, names);
            priority = 150;
        } else if (kind == QLatin1String("takeaway_grid_receipt")) {
            payload = PrintJobMapper::toTakeawayGridPayload(order, names);
        } else {
            payload = PrintJobMapper::toClassicBoxedPayload(order, names);
        }
        // The printer id as the agent knows it. In registry mode it comes from the fetched printer
        // and never from the rule; otherwise the rule's agent id is used, then its printer id. It
        // can stay empty, which only registry mode treats as a failure.
        std::optional<QString> target;
        if (registry) {
            const auto it = printers.find(rule.printerId);
            if (it != printers.end()) target = it->second.agentPrinterId;
        } else if (nonEmpty(rule.agentPrinterId)) {
            target = rule.agentPrinterId;
        } else if (!rule.printerId.isEmpty()) {
            target = rule.printerId;
        }
        // The printer's part of the duplicate record. shouldSuppress and recordPrint below must
        // both get this value, or a printed ticket would not be recognised the next time.
        const QString cooldownKey = registry ? rule.printerId : target.value_or(QStringLiteral("default"));
        const QString label =
            nonEmpty(rule.printerName) ? *rule.printerName : target.value_or(QStringLiteral("default"));
        if (registry) {
            const auto vendor = deps_.source.registryVendor();
            // The registry must assign the printer to the very device that answered. If p1 belongs
            // to d1 and the agent reports d2, the rule fails here and no job is sent. An agent
            // that reports no device id, or a printer without an agent id, fails the same way.
            bool permitted = nonEmpty(reportedDeviceId) && nonEmpty(target) && deps_.source.registry();
            if (permitted) {
                permitted = false;
                for (const auto &p : deps_.source.registry()->printers(*vendor, order.branchId))
                    if (p.id == rule.printerId && p.deviceId == *reportedDeviceId) permitted = true;
            }
            if (!permitted) {
                out.failedDestinations << label;
                ++out.failed;
                continue;
            }
        }
        // Asked after the permission check and before the envelope is built, so a suppressed
        // ticket uses up none of the order's job ids.
        if (deps_.deduplicator.shouldSuppress(order.id, cooldownKey, kind, std::nullopt, force, stage)) {
            qCDebug(orchestratorLog).noquote()
                << QStringLiteral("Suppressing duplicate print job for order %1 on printer %2 (%3)")
                       .arg(order.id, cooldownKey, kind);
            ++out.suppressed;
            out.suppressedDestinations << label;
            continue;
        }
        EnvelopeOptions e;
        e.attemptId = attemptId;
        // At least one copy: a rule with 0 or a negative number still prints once.
        e.copies = std::max(1, rule.copies);
        e.force = force;
        // Only an automatic print with an empty attempt id reuses the order's job ids, matched by
        // position. With ids j1 and j2 and three tickets to send, the first two get j1 and j2 and
        // the third gets none.
        if (!force && attemptId.isEmpty() && built < static_cast<int>(order.printJobIds.size()))
            e.jobId = order.printJobIds[static_cast<std::size_t>(built)];
        ++built;
        e.kind = kind;
        e.locationId = order.branchId;
        e.payload = std::move(payload);
        e.printerName = rule.printerName;
        e.priority = priority;
        e.stage = stage;
        e.targetPrinterId = target;
        const Json envelope = PrintJobMapper::wrapEnvelope(e);
        try {
            const QString jobId = co_await client.submitJob(address, envelope, key);
            // Recorded only once the agent has answered with a job id. A failed submit leaves no
            // mark, so the next attempt is not suppressed.
            deps_.deduplicator.recordPrint(order.id, cooldownKey, kind, stage);
            ++out.accepted;
            out.jobIds << jobId;
            out.acceptedDestinations << label;
            // Address and key are passed along because the job id belongs to this agent; whoever
            // follows the job needs both to ask about it.
            if (deps_.onJobAccepted)
                deps_.onJobAccepted(
                    AcceptedPrintJob{order.id, jobId, address, key, target.value_or(rule.printerId), label});
        } catch (const PrintAgentAuthException &ex) {
            ++out.failed;
            out.failedDestinations << label;
            out.authMessage = ex.message();
            out.authFailure = true;
            // The agent at this address refused the key, so its stored proof no longer holds.
            // Without this the next print could start from the same endpoint and be refused again.
            PrintAgentEndpointResolver::invalidateVerifiedEndpoint(order.branchId, address);
            qCWarning(orchestratorLog).noquote()
                << QStringLiteral("Authentication failure submitting job for rule %1 to agent at %2: %3")
                       .arg(rule.id, address, ex.message());
        } catch (const PrintAgentTimeoutException &ex) {
            // Counted as failed and also marked uncertain: the job may have reached the agent
            // before the time ran out. stationPrint uses the mark to avoid sending an order to the
            // cloud when nothing else got through.
            ++out.failed;
            out.failedDestinations << label;
            out.uncertain = true;
            qCWarning(orchestratorLog).noquote()
                << QStringLiteral("Ambiguous timeout submitting job for rule %1 to agent at %2: %3")
                       .arg(rule.id, address, QString::fromUtf8(ex.what()));
        } catch (const std::exception &ex) {
            ++out.failed;
            out.failedDestinations << label;
            qCWarning(orchestratorLog).noquote()
                << QStringLiteral("Failed submitting job for rule %1 to agent at %2: %3")
                       .arg(rule.id, address, QString::fromUtf8(ex.what()));
        }
    }
    // When nothing got through and at least one submit was refused, the group is reported as an
    // authentication failure alone. The fresh result leaves out the uncertain flag, so a timeout
    // in the same group does not hide the refusal.
    if (out.authFailure && out.accepted == 0 && out.suppressed == 0) {
        GroupDispatchResult refused;
        refused.failed = out.failed;
        refused.failedDestinations = out.failedDestinations;
        refused.authFailure = true;
        refused.authMessage = out.authMessage;
        co_return refused;
    }
    // If some ticket was accepted or suppressed, the key evidently works or the print is at least
    // partly done, so the refusal is dropped and the failures count as ordinary ones.
    if (out.accepted > 0 || out.suppressed > 0) out.authFailure = false;
    co_return out;
}

// Asks the cloud to queue the order's jobs and turns its answer into a result.
// hasMatchedLocalRules changes only the wording of errors. The method does not call track;
// stationPrint does that for the results it returns.
QCoro::Task<PrintResult> PrintOrchestrator::triggerCloudPrint(Order order, bool force, QString attemptId,
                                                              bool hasMatchedLocalRules,
                                                              std::optional<QStringList> permittedPrinterIds) {
    const QString notSynced = QStringLiteral(
        "سرویس چاپ محلی در دسترس نیست و این سفارش هنوز در سرور ابری همگام‌سازی یا ثبت نشده است.");
    // These ids mark orders made on a device that the cloud cannot look up yet. An id starting
    // with "order_" counts as such only without a number: "order_17" numbered 42 goes through, the
    // same id without a number is refused. No request is sent for a refused order.
    if (order.id.startsWith(QLatin1String("temp_hub_")) || order.id.startsWith(QLatin1String("offline_")) ||
        (order.id.startsWith(QLatin1String("order_")) && hasNoNumber(order)))
        co_return withError(result(false, PrintDeliveryMode::cloudFallback, PrintOutcome::complete), notSynced);
    // As with the hub, one record covers the whole order, because the cloud chooses the printers.
    // The same two words are used when a queued job is recorded below.
    if (deps_.deduplicator.shouldSuppress(order.id, QStringLiteral("cloud"), QStringLiteral("all"), std::nullopt,
                                          force)) {
        qCDebug(orchestratorLog).noquote()
            << QStringLiteral("Suppressing duplicate cloud print trigger for order %1").arg(order.id);
        co_return withMessage(result(true, PrintDeliveryMode::alreadyPrinted, PrintOutcome::complete),
                              QStringLiteral("دستور چاپ این سفارش قبلاً از طریق سرور ابری ارسال شده است."));
    }
    try {
        std::optional<QStringList> printerIds = permittedPrinterIds;
        // Registry mode repeats the vendor check because handleOrderPlaced comes here without
        // passing guardedPrint. The printers are narrowed to those registered for the branch, and
        // an empty result is refused instead of being sent on as a list without entries.
        if (const auto vendor = deps_.source.registryVendor()) {
            if (orderVendor(order) != vendor)
                co_return withError(result(false, PrintDeliveryMode::cloudFallback, PrintOutcome::complete),
                                    QStringLiteral("تنظیمات چاپ در دسترس نیست."));
            co_await deps_.source.fetchPrinters(order.branchId);
            QStringList ids;
            if (deps_.source.registry())
                for (const auto &p : deps_.source.registry()->printers(*vendor, order.branchId))
                    if (!permittedPrinterIds || permittedPrinterIds->contains(p.id)) ids << p.id;
            if (ids.isEmpty())
                co_return withError(result(false, PrintDeliveryMode::cloudFallback, PrintOutcome::complete),
                                    QStringLiteral("هیچ چاپگر فعالی برای این شعبه ثبت نشده است."));
            printerIds = ids;
        }
        // An empty attempt id is sent as no id at all, which is what handleOrderPlaced relies on
        // when it has none.
        const std::optional<QString> attempt = attemptId.isEmpty() ? std::nullopt : std::optional<QString>(attemptId);
        const Json answer = co_await deps_.source.triggerCloudPrint(order.id, attempt, printerIds, force);
        // Stays zero when the answer is not an object, the field is missing or it is not a usable
        // number; a fraction is cut off, so 2.7 counts as 2. Zero means that nothing was queued,
        // so no record is made and a later request is not suppressed.
        qint64 count = 0;
        if (answer.is_object()) {
            const auto it = answer.find("queued_jobs_count");
            if (it != answer.end())
                count = common::json::checkedNumber<qint64>(*it, common::json::Fraction::truncate).value_or(0);
        }
        if (count != 0) {
            deps_.deduplicator.recordPrint(order.id, QStringLiteral("cloud"), QStringLiteral("all"));
            // The jobs the cloud names are followed through the branch's agent,
            // so the order's detail tells when they print or fail.
            if (deps_.onCloudJobQueued && answer.is_object())
                for (const Json &job : lenient::arrayOr(answer, "jobs")) {
                    if (!job.is_object()) continue;
                    QueuedCloudJob queued;
                    queued.orderId = order.id;
                    queued.branchId = order.branchId;
                    queued.jobId = lenient::textFormOr(job, "id");
                    queued.printerKey = lenient::textFormOr(job, "printer_id");
                    queued.label = lenient::textFormOr(job, {"printer_name", "printer_role"});
                    // A job without an id cannot be asked about later, so it is passed over. It is
                    // still included in the count shown to the user.
                    if (!queued.jobId.isEmpty()) deps_.onCloudJobQueued(std::move(queued));
                }
            co_return withMessage(
                result(true, PrintDeliveryMode::cloudFallback, PrintOutcome::complete),
                QStringLiteral("دستور چاپ در صف سرور ابری ثبت شد (%1 کار چاپ).").arg(common::toPersianDigits(count)));
        }
        // The cloud answered but queued nothing. The outcome is therefore complete with success
        // false, while failed is kept for a request that threw.
        co_return withError(
            result(false, PrintDeliveryMode::cloudFallback, PrintOutcome::complete),
            hasMatchedLocalRules
                ? QStringLiteral(
                      "سرویس چاپ محلی در دسترس نیست و قوانین چاپ هنوز با سرور ابری همگام‌سازی نشده‌اند.")
                : QStringLiteral("هیچ قانون هدایت چاپی یا چاپگر فعالی برای این سفارش در سرور ابری تنظیم نشده است."));
    } catch (const std::exception &e) {
        qCWarning(orchestratorLog).noquote() << "Cloud print trigger failed" << e.what();
        // Only an AppError carries a message for the user and a reason code. For other exceptions
        // the text of what() is all there is, and the reason stays empty.
        const auto *app = dynamic_cast<const AppError *>(&e);
        const QString text = app ? app->message() : QString::fromUtf8(e.what());
        QString reason;
        if (app) {
            const Json &meta = app->meta();
            // The reason is read from the metadata first, and only if it is a string there;
            // otherwise the field errors are searched for the same name.
            if (meta.is_object() && meta.contains("print_reason") && meta["print_reason"].is_string())
                reason = QString::fromStdString(meta["print_reason"].get<std::string>());
            else if (const auto field = app->errors()[QStringLiteral("print_reason")])
                reason = *field;
        }
        QString error;
        // The order of these tests decides the message. "Not found" and an order without a number
        // come first, so an unnumbered order is reported as not synced whatever reason the cloud
        // gave. Reason codes follow, then the application's own message, and last a general text
        // with the error appended.
        if (text.contains(QLatin1String("404")) || text.contains(QStringLiteral("یافت نشد")) ||
            text.contains(QLatin1String("not found")) || hasNoNumber(order))
            error = notSynced;
        else if (reason == QLatin1String("NO_RULES_CONFIGURED") ||
                 text.contains(QLatin1String("No active print routing rules")))
            error =
                hasMatchedLocalRules
                    ? QStringLiteral(
                          "قوانین چاپ در این دستگاه ثبت شده‌اند اما اتصال به سرویس چاپ محلی برقرار نشد و قوانین هنوز در سرور ابری همگام‌سازی نشده‌اند. لطفاً برنامه Qiro Printer و اتصال شبکه را بررسی کنید.")
                    : QStringLiteral(
                          "هیچ قانون فعالی برای چاپ این سفارش تنظیم نشده است. لطفاً در بخش تنظیمات چاپگرها یک قانون چاپ تعریف کنید.");
        else if (reason == QLatin1String("NO_MATCHING_RULE"))
            error = QStringLiteral(
                "هیچ قانون چاپی متناسب با نوع این سفارش (سالن، بیرون‌بر یا ارسال) یافت نشد.");
        else if (reason == QLatin1String("PRINTER_UNAVAILABLE"))
            error = QStringLiteral(
                "چاپگر یا سرویس چاپ متصل به این قانون در دسترس یا فعال نمی‌باشد.");
        else if (reason == QLatin1String("ORDER_NOT_CONFIRMED"))
            error = QStringLiteral("سفارش در وضعیت تأیید شده قرار ندارد.");
        else if (app && !app->message().isEmpty())
            error = app->message();
        else
            error = QStringLiteral("خطا در برقراری ارتباط با سرویس چاپ: ") + text;
        co_return withError(result(false, PrintDeliveryMode::cloudFallback, PrintOutcome::failed), error);
    }
}

// Finds the branch's agent without printing anything and returns its address with the key to use.
// Failed reads are swallowed as in stationPrint, and nullopt means that no agent could be
// verified.
QCoro::Task<std::optional<AgentAt>> PrintOrchestrator::locateAgent(QString branchId) {
    const auto registryVendor = deps_.source.registryVendor();
    std::vector<PrintAgentDeviceModel> devices;
    try {
        // No co_await inside a conditional expression: GCC 12 destroys the
        // list it yields twice there (AddressSanitizer: heap-use-after-free).
        std::optional<std::vector<PrintAgentDeviceModel>> cached;
        // The cache is consulted only outside registry mode, so in registry mode the optional
        // stays empty and the list is read from the source.
        if (!registryVendor) cached = deps_.source.getCachedDevices(branchId);
        if (cached)
            devices = std::move(*cached);
        else
            devices = co_await deps_.source.listDevices(branchId);
    } catch (const std::exception &) {
    }
    std::optional<QString> vendorId = registryVendor;
    for (const auto &d : devices)
        if (!nonEmpty(vendorId) && !d.vendorId.isEmpty()) vendorId = d.vendorId;
    const PrintAgentDeviceModel *device = nullptr;
    // Takes the first active device; the test for an empty pointer stops later ones from replacing
    // it.
    for (const auto &d : devices)
        if (!device && d.isActive) device = &d;
    std::optional<QString> key;
    QStringList keys;
    if (registryVendor) {
        // In registry mode the credential of this device is the only key offered. Without an
        // active device there is none, and the resolver gets an empty key list.
        if (device && deps_.source.registry())
            key = co_await deps_.source.registry()->credential(*registryVendor, branchId, device->id);
        if (key) keys << *key;
    } else {
        try {
            key = co_await deps_.source.getLocalAgentKey(branchId, vendorId);
        } catch (const std::exception &) {
        }
        for (const auto &d : devices)
            if (d.localPairingKey && !d.localPairingKey->trimmed().isEmpty()) keys << d.localPairingKey->trimmed();
        if (!nonEmpty(key) && !keys.isEmpty()) key = keys.first();
    }
    ResolveOptions ro;
    ro.candidateKeys = keys;
    // Unlike a print, a mere lookup does not start a search of the network; it relies on the
    // address and keys already known.
    ro.allowActiveDiscovery = false;
    if (device) ro.expectedInstallationId = device->installationId;
    const std::optional<QString> ip = device ? device->localIp : std::nullopt;
    const std::optional<int> port = device ? device->localPort : std::nullopt;
    const std::optional<QString> expected = device ? std::optional<QString>(device->id) : std::nullopt;
    const auto agent = co_await resolver_.resolveVerifiedEndpoint(key, branchId, ip, port, expected, vendorId, ro);
    if (!agent) co_return std::nullopt;
    co_return AgentAt{agent->endpoint, key};
}

// A print asked for by hand. Force skips the status check and is passed on to the duplicate checks
// of the sending steps. With an empty attempt id, printOrder makes a new one, so each reprint is
// an attempt of its own.
QCoro::Task<PrintResult> PrintOrchestrator::printManual(Order order, QString attemptId) {
    PrintOrderOptions o;
    o.force = true;
    o.attemptId = attemptId;
    PrintResult r = co_await printOrder(order, o);
    co_return r;
}

// Decides what a newly placed order does at once. An order not yet approved prints only if it is
// paid and pending. An approved one is printed here on a station, left to a connected hub, sent to
// the cloud when online and numbered, or put off. nullopt means that no print was due.
QCoro::Task<std::optional<PrintResult>> PrintOrchestrator::handleOrderPlaced(Order order, bool offline) {
    if (!isApprovedStatus(order.status)) {
        if (order.status == QLatin1String("pending") && order.isPaid) {
            auto r = co_await handleOrderPaidPending(order);
            co_return r;
        }
        qCDebug(orchestratorLog).noquote()
            << QStringLiteral("Order %1 placed with status %2; auto-print deferred until approved/confirmed")
                   .arg(order.id, order.status);
        co_return std::nullopt;
    }
    if (deps_.isPrintStationOrHub && deps_.isPrintStationOrHub()) {
        PrintResult r = co_await printOrder(order);
        co_return r;
    }
    // Nothing is sent from here: the hub prints the orders it receives by itself. Delegating as
    // well would ask it to print the same order twice.
    if (deps_.hub && deps_.hub->isConnected()) {
        qCDebug(orchestratorLog).noquote()
            << QStringLiteral("Order %1 placed via LAN Hub; central auto-print handled by Hub").arg(order.id);
        co_return withMessage(
            result(true, PrintDeliveryMode::localLan, PrintOutcome::complete),
            QStringLiteral("دستور چاپ توسط هاب مرکزی پردازش می‌شود."));
    }
    // Without a station or hub the cloud is the remaining way, and it needs an order it knows,
    // hence the test for a number. The empty printer list passed below is a missing one, meaning
    // no limit.
    if (!offline && order.orderNumber && *order.orderNumber != 0) {
        const QString noAttempt;
        const std::optional<QStringList> anyPrinter;
        PrintResult r = co_await triggerCloudPrint(order, false, noAttempt, false, anyPrinter);
        co_return r;
    }
    qCDebug(orchestratorLog).noquote()
        << QStringLiteral("Order %1 placed offline without Hub connection; print deferred until synced").arg(order.id);
    co_return withMessage(
        result(true, PrintDeliveryMode::alreadyPrinted, PrintOutcome::complete),
        QStringLiteral(
            "سفارش در حالت آفلاین ثبت شد؛ چاپ پس از اتصال و همگام‌سازی انجام خواهد شد."));
}

// Prints a paid order that is still pending, provided an active matching rule allows it. The rules
// are looked at first so that an order without such a rule gives nullopt and not an error about
// missing rules. If they cannot be read, the list is empty and nothing is printed.
QCoro::Task<std::optional<PrintResult>> PrintOrchestrator::handleOrderPaidPending(Order order) {
    std::vector<PrintRoutingRuleModel> rules;
    try {
        rules = co_await deps_.source.fetchPrintRules(order.branchId);
    } catch (const std::exception &) {
    }
    const bool any = std::any_of(rules.begin(), rules.end(), [&order](const PrintRoutingRuleModel &r) {
        return r.isActive && r.printOnPaid && PrintRuleMatcher::matchesRule(r, order);
    });
    if (!any) {
        qCDebug(orchestratorLog).noquote()
            << QStringLiteral("Order %1 paid while pending, but no matching rule has print_on_paid active")
                   .arg(order.id);
        co_return std::nullopt;
    }
    qCDebug(orchestratorLog).noquote()
        << QStringLiteral("Order %1 paid while pending; triggering print for print_on_paid rules").arg(order.id);
    // The two settings work together: printOnPaid lets a pending order through the status check in
    // printOrder and limits keepRule to rules that print on payment, while the stage goes into the
    // duplicate records and the envelope.
    PrintOrderOptions o;
    o.printOnPaid = true;
    o.stage = kPaidPending;
    PrintResult r = co_await printOrder(order, o);
    co_return r;
}

// Prints after an order has become approved, but only where this device is responsible. A station
// or hub always goes on. Another device does so for an order without a number, or for a local id
// while offline: "offline_5" numbered 12 prints when offline and gives nullopt when online. An
// ordinary numbered order gives nullopt there.
QCoro::Task<std::optional<PrintResult>> PrintOrchestrator::printOnStatusChange(Order order, bool offline,
                                                                               QString newStatus) {
    if (!isApprovedStatus(newStatus)) co_return std::nullopt;
    const bool noNumber = hasNoNumber(order);
    const bool localOnly =
        noNumber || order.id.startsWith(QLatin1String("temp_hub_")) || order.id.startsWith(QLatin1String("offline_"));
    const bool hub = deps_.isPrintStationOrHub && deps_.isPrintStationOrHub();
    if (!hub && !noNumber && !(localOnly && offline)) co_return std::nullopt;
    // The order may still carry its former status, and printOrder checks the status inside the
    // order. Without the changed copy an order just approved would be turned away as pending.
    Order copy = order;
    copy.status = newStatus;
    PrintResult r = co_await printOrder(copy);
    co_return r;
}

// For callers that need no result; whether anything was printed is not reported back.
QCoro::Task<> PrintOrchestrator::handleOrderStatusChanged(Order order, bool offline, QString newStatus) {
    co_await printOnStatusChange(std::move(order), offline, std::move(newStatus));
}

// The hub's side of an order placed on another device. Only approved orders print here; a paid
// pending one is put off, unlike in handleOrderPlaced.
QCoro::Task<std::optional<PrintResult>> PrintOrchestrator::handleLanHubOrderReceived(Order order) {
    if (isApprovedStatus(order.status)) {
        PrintResult r = co_await printOrder(order);
        co_return r;
    }
    qCDebug(orchestratorLog).noquote()
        << QStringLiteral("Order %1 received on LAN Hub with status %2; auto-print deferred until approved/confirmed")
               .arg(order.id, order.status);
    co_return std::nullopt;
}

// Takes over only these four settings from the worker's request. printOnPaid and stage keep their
// defaults whatever was sent, so a worker cannot ask for a print on payment this way.
QCoro::Task<PrintResult> PrintOrchestrator::handleWorkerPrintRequest(Order order, PrintOrderOptions options) {
    PrintOrderOptions o;
    o.attemptId = options.attemptId;
    o.eligiblePrinterIds = options.eligiblePrinterIds;
    o.force = options.force;
    o.preferredDeviceId = options.preferredDeviceId;
    PrintResult r = co_await printOrder(order, o);
    co_return r;
}

// Checks the branch first and goes on to the order only if the branch is ready. Otherwise the
// branch's answer is returned as it is, since its fault would stop any order. The devices,
// printers and rules found for the branch are passed on, so they may be as old as the cached
// answer.
QCoro::Task<PrintReadinessEvaluation> PrintOrchestrator::evaluateOrder(Order order) {
    if (!deps_.readiness) {
        PrintReadinessEvaluation none;
        none.status = PrintReadinessStatus::noAgent;
        none.message = QStringLiteral("هیچ سرویس چاپی برای این شعبه ثبت یا متصل نشده است.");
        co_return none;
    }
    if (order.branchId.trimmed().isEmpty()) {
        PrintReadinessEvaluation none;
        none.status = PrintReadinessStatus::noAgent;
        none.message = QStringLiteral("شناسه شعبه سفارش مشخص نیست.");
        co_return none;
    }
    const PrintReadinessEvaluation branch = co_await evaluateBranch(order.branchId);
    if (branch.status != PrintReadinessStatus::ready) co_return branch;
    PrintReadinessEvaluation e =
        co_await deps_.readiness->evaluateOrder(order, branch.devices, branch.printers, branch.rules);
    co_return e;
}

// Answers from the cache while the entry is younger than kBranchReadinessAge, and otherwise asks
// the readiness service and may keep the new answer.
QCoro::Task<PrintReadinessEvaluation> PrintOrchestrator::evaluateBranch(QString branchId) {
    if (!deps_.readiness) {
        PrintReadinessEvaluation none;
        none.status = PrintReadinessStatus::noAgent;
        none.message = QStringLiteral("هیچ سرویس چاپی برای این شعبه ثبت یا متصل نشده است.");
        co_return none;
    }
    // A steady clock, so a change of the system time neither lengthens nor shortens an entry's
    // life. The injected clock is used when there is one.
    const auto now = [this] { return (deps_.clock ? *deps_.clock : common::systemClock()).steadyNow(); };
    if (auto it = branchReadiness_.find(branchId); it != branchReadiness_.end()) {
        if (now() - it->second.at < kBranchReadinessAge) co_return it->second.evaluation;
        // The old entry is removed before the wait below, so an expired answer does not remain if
        // the new one is not ready. No iterator is held across the suspension, during which the
        // map may change.
        branchReadiness_.erase(it);
    }
    // Noted before the wait and compared after it. If the counter goes from 4 to 5 while the
    // service is working, the answer may rest on old settings: it is returned to this caller but
    // not stored.
    const quint64 generation = readinessGeneration_;
    PrintReadinessEvaluation e = co_await deps_.readiness->evaluateBranch(branchId);
    // Only a ready answer is kept: a branch that could not print is asked
    // again next time, so an agent that came back is seen at once.
    if (e.status == PrintReadinessStatus::ready && generation == readinessGeneration_)
        branchReadiness_[branchId] = KeptReadiness{e, now()};
    co_return e;
}

// Erasing alone would not be enough, because an evaluation under way could store its older answer
// afterwards; raising the counter prevents that. The counter is shared by all branches, so an
// evaluation running for another branch is not kept either, which costs it one more evaluation.
void PrintOrchestrator::invalidateBranchReadiness(const QString &branchId) {
    ++readinessGeneration_;
    branchReadiness_.erase(branchId);
}

// Raises the counter for the same reason as above, as clearing the map does not reach evaluations
// still waiting for their answer.
void PrintOrchestrator::invalidateAllBranchReadiness() {
    ++readinessGeneration_;
    branchReadiness_.clear();
}

} // namespace qiro::app::printers

/*
 * Holds the printer state the screens show: one list of print agents, plus a list of rules and a
 * list of printers per branch, created when first asked for. The loaders read through the
 * repository; its signals, the vendor context and the cache registry invalidate lists that were
 * already started. Rule writes go to the repository and then invalidate the branch, while
 * optimistic updates also change the shown lists beforehand and put them back on failure. Deletes
 * with undo share a set of hidden keys, so a reload during the undo time does not show the item
 * again.
 */
#include "features/printers/state/printers_feature.h"

#include "common/async/clock.h"
#include "common/async/within.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "core/analytics/interaction_tracker.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/printers/runtime/endpoint_resolver.h"

#include <QLoggingCategory>

#include <algorithm>
#include <iterator>

Q_LOGGING_CATEGORY(lcPrintersFeature, "qiro.printers.feature")

namespace qiro::app::printers {

namespace lenient = common::json::lenient;

// There is no default case, so a compiler with switch warnings can point out an enumerator added
// later; a value outside the enum would come back as "kitchenOnly".
QString printPresetName(PrintPresetType type) {
    switch (type) {
    case PrintPresetType::separateKitchenAndCashier: return QStringLiteral("separateKitchenAndCashier");
    case PrintPresetType::allInOneShared: return QStringLiteral("allInOneShared");
    case PrintPresetType::cashierOnly: return QStringLiteral("cashierOnly");
    case PrintPresetType::kitchenOnly: break;
    }
    return QStringLiteral("kitchenOnly");
}

// The order of the steps matters: the repository exists before the agents loader that reads
// through it, and the first readPendingRules runs before the reread handler is connected, because
// that handler uses localIp_ and localKey_, which are created last.
PrintersFeature::PrintersFeature(Deps deps, QObject *parent)
    : StateBase(parent), deps_(deps), api_(std::make_unique<PrintAgentApi>(deps.client)) {
    createRepository();
    agents_ = std::make_unique<AsyncState<PrintAgentDevices>>([this]() -> QCoro::Task<PrintAgentDevices> {
        // Remembers the branch this load was started for, so the vendor context watcher can tell
        // whether the list on screen still fits the current filter.
        agentsBranch_ = branchFilter();
        const std::optional<QString> branch = agentsBranch_;
        // Taking the flag resets it, so one refreshAgents forces one load and the invalidations
        // after it may use the cache again.
        const bool force = std::exchange(forceAgents_, false);
        auto devices = co_await repository_->listDevices(branch, force);
        // The filter runs after the wait, so an agent whose removal began while the request was on
        // its way is left out as well.
        co_return withoutPending(std::move(devices), "print_device");
    });
    // A change of branch or vendor reloads what the screens show.
    deps_.vendorContext.watch(
        this,
        [this] {
            // The override names a branch of the former vendor, so it is dropped before changed()
            // makes listeners ask for the selected branch again.
            if (vendorId() != overrideVendor_) {
                overrideVendor_ = vendorId();
                rulesOverride_.reset();
            }
            if (agents_->wasStarted() && agentsBranch_ != branchFilter()) agents_->invalidate();
            emit changed();
        },
        false);
    overrideVendor_ = vendorId();
    if (deps_.branches)
        deps_.branches->watch(
            this, [this] { emit changed(); }, false);
    registerWithInvalidation();
    // The rule cards mark what the local queue still holds; every commit that
    // touched the queue (or the wipe that emptied it) reads it again.
    if (deps_.database) {
        // Commits that did not touch the queue table are skipped here, which spares a query for
        // every other write to the database.
        connect(deps_.database, &AppDatabase::tablesChanged, this, [this](const QStringList &tables) {
            if (tables.contains(AppDatabase::syncMutations().name)) readPendingRules();
        });
        connect(deps_.database, &AppDatabase::wiped, this, [this] { readPendingRules(); });
        readPendingRules();
    }
    // The scope holds getters, not values: each rebuild sees the repository, branch and vendor of
    // that moment. The branch chosen for the rules comes first, and the general filter steps in
    // when there is none.
    const LocalAgentScope scope{[this]() -> PrintAgentRepository & { return *repository_; },
                                [this] { return rulesSelectedBranchId().value_or(branchFilter()); },
                                [this] { return vendorId(); }};
    localIp_ = std::make_unique<LocalAgentIpNotifier>(scope);
    localKey_ = std::make_unique<LocalAgentKeyNotifier>(scope);
    // A change of branch, vendor or repository, and the keys' load at start-up, read them again.
    const auto reread = [this] {
        localIp_->rebuild();
        localKey_->rebuild();
    };
    connect(this, &StateBase::changed, this, reread);
    connect(repository_.get(), &PrintAgentRepository::startUpFinished, this, reread);
}

// The hooks given to the registry capture this object and its maps by reference, so they have to
// be taken out before the members go. A provider registered in registerWithInvalidation needs its
// name in kInvalidatedProviders too, or its hooks would outlive the feature.
PrintersFeature::~PrintersFeature() {
    if (!deps_.invalidation) return;
    for (const char *name : kInvalidatedProviders)
        deps_.invalidation->unregisterProvider(QString::fromLatin1(name));
    deps_.invalidation->setPrinterHooks({});
}

void PrintersFeature::registerWithInvalidation() {
    // A realtime printer or rule event, a pairing or a removal elsewhere
    // reloads what the pages, the routing and the hub read.
    if (!deps_.invalidation) return;
    CacheInvalidationRegistry &r = *deps_.invalidation;
    const auto started = [](auto &state) { return state && state->wasStarted(); };
    r.registerProvider(QStringLiteral("printAgentsListProvider"), {[this, started] {
                                                                       if (started(agents_)) agents_->invalidate();
                                                                   },
                                                                   {}});
    // Builds the two hooks of a per-branch map: the first reloads every started list, the second
    // the list of one id. The lookup uses find, so an event for a branch nobody opened creates no
    // entry and starts no load.
    const auto family = [started](auto &map) {
        return CacheInvalidationRegistry::ProviderHooks{[&map, started] {
                                                            for (auto &[id, state] : map)
                                                                if (started(state)) state->invalidate();
                                                        },
                                                        [&map, started](const QString &id) {
                                                            if (auto it = map.find(id);
                                                                it != map.end() && started(it->second))
                                                                it->second->invalidate();
                                                        }};
    };
    r.registerProvider(QStringLiteral("branchPrintRulesProvider"), family(rules_));
    r.registerProvider(QStringLiteral("branchPrintersLookupProvider"), family(printers_));
    CacheInvalidationRegistry::PrinterHooks hooks;
    hooks.clearDeviceCache = [this](const std::optional<QString> &branchId) {
        // The repository method takes a plain string, so an event without a branch is passed on as
        // an empty id.
        repository_->clearDeviceCache(branchId.value_or(QString()));
    };
    // A printer change elsewhere may move an agent: the next print verifies its address again.
    hooks.invalidateVerifiedEndpoint = [](const QString &branchId) {
        PrintAgentEndpointResolver::invalidateVerifiedEndpoint(branchId);
    };
    hooks.clearEndpointCache = [] { PrintAgentEndpointResolver::clearCache(); };
    r.setPrinterHooks(std::move(hooks));
}

void PrintersFeature::createRepository() {
    repository_ = std::make_unique<PrintAgentRepository>(PrintAgentRepository::Deps{
        *api_, deps_.database, deps_.prefs, deps_.storage, deps_.secure, {}, deps_.signedInVendor, deps_.clock});
    // The null test is needed because this connection is made before the constructor creates
    // agents_.
    connect(repository_.get(), &PrintAgentRepository::devicesChanged, this, [this](const QString &) {
        if (agents_ && agents_->wasStarted()) agents_->invalidate();
    });
    // A printer list shown from the registry follows it: printers an agent
    // reported after the list was read appear once any refresh saw them.
    connect(repository_.get(), &PrintAgentRepository::inventoryChanged, this, [this] {
        for (auto &[branch, state] : printers_)
            if (state && state->wasStarted()) state->invalidate();
    });
}

// Runs the same clearing steps whether the repository's reset succeeds or throws, by keeping the
// exception until the end. The repository is emptied first, so the agents reload that follows
// reads the state after the reset.
QCoro::Task<void> PrintersFeature::resetAccount() {
    // The repository stays (the printing runtime reads through it); what it stored goes.
    // The lists shown go even when that fails: the failure reaches the reset, which runs again.
    std::exception_ptr failure;
    try {
        co_await repository_->resetAccount();
    } catch (...) {
        failure = std::current_exception();
    }
    // Clearing the maps destroys the states, so references obtained earlier from branchRules or
    // branchPrinters end here and callers must ask again. The agents state is kept and just
    // reloaded.
    rules_.clear();
    printers_.clear();
    if (agents_->wasStarted()) agents_->invalidate();
    emit repositoryReplaced();
    emit changed();
    if (failure) std::rethrow_exception(failure);
}

// Wider than canManagePrintAgents: the right to manage orders is enough here, but does not allow
// managing the agents themselves.
bool PrintersFeature::canManagePrinters() const {
    const auto &s = deps_.vendorContext.state();
    return s.canManage(QStringLiteral("printers")) || s.canManage(QStringLiteral("orders")) || s.isOwnerOrAdmin();
}

bool PrintersFeature::canManagePrintAgents() const {
    const auto &s = deps_.vendorContext.state();
    return s.canManage(QStringLiteral("printers")) || s.isOwnerOrAdmin();
}

// Returns the branch the agents list is limited to, with an empty string for no limit. A session
// bound to a branch wins over the selection, and the selection "all" becomes empty. The
// dereference relies on isBranchBound implying that sessionBranchId is set.
QString PrintersFeature::branchFilter() const {
    const auto &s = deps_.vendorContext.state();
    if (s.isBranchBound()) return *s.sessionBranchId;
    const QString selected = s.selectedBranchId.value_or(QString());
    return selected == QLatin1String("all") ? QString() : selected;
}

QString PrintersFeature::vendorId() const {
    const auto &s = deps_.vendorContext.state();
    return s.vendor ? s.vendor->id.value_or(QString()) : QString();
}

// Picks one concrete branch, in this order: the session's own, the override, the selected one, the
// first of the loaded list. With no override, "all" selected and the list b1, b2, the answer is
// b1. It does not start a load, so the result is nullopt until the list has arrived.
std::optional<QString> PrintersFeature::rulesSelectedBranchId() const {
    const auto &s = deps_.vendorContext.state();
    if (s.isBranchBound()) return *s.sessionBranchId;
    if (rulesOverride_ && !rulesOverride_->isEmpty()) return rulesOverride_;
    const QString selected = s.selectedBranchId.value_or(QString());
    if (!selected.isEmpty() && selected != QLatin1String("all")) return selected;
    if (deps_.branches) {
        if (const auto *list = deps_.branches->valueOrNull(); list && !list->empty()) return list->front().id;
    }
    return std::nullopt;
}

// nullopt means the branches are not known yet, while an empty vector means the list is there but
// holds nothing this session may choose. Asking also starts the load, so a caller can ask again
// once the list reports a change.
std::optional<std::vector<PrintersFeature::BranchChoice>> PrintersFeature::branchChoices() const {
    if (!deps_.branches) return std::nullopt;
    deps_.branches->ensureLoaded();
    const auto *list = deps_.branches->valueOrNull();
    if (!list) return std::nullopt;
    std::vector<BranchChoice> out;
    const auto &s = deps_.vendorContext.state();
    for (const auto &b : *list)
        if (!s.isBranchBound() || b.id == *s.sessionBranchId) out.push_back({b.id, b.name});
    return out;
}

// Asks for the branches anew instead of using the loaded list. With a recovery object its check
// answers, under a time limit; otherwise the shared list is refreshed. Both ways return nullopt on
// failure, so the caller can tell a failed check from an empty list.
QCoro::Task<std::optional<std::vector<PrintersFeature::BranchChoice>>>
PrintersFeature::recheckBranches(std::optional<QString> rejected) {
    if (recovery_) {
        const QPointer<PrintersFeature> self(this);
        std::optional<Json> listed;
        try {
            QCoro::Task<std::optional<Json>> check = recovery_->check(rejected);
            common::Clock &clock = deps_.clock ? *deps_.clock : common::systemClock();
            // The outer optional is empty when the time limit ran out, the inner one when the
            // check itself brought no list. The first is turned into an exception so that it is
            // logged like other failures; the second returns nullopt without a log line.
            const std::optional<std::optional<Json>> answered =
                co_await common::within(std::move(check), kBranchCheckLimit, clock);
            if (!answered) throw std::runtime_error("the branch check took longer than 7 s");
            listed = *answered;
        } catch (const std::exception &e) {
            qCWarning(lcPrintersFeature).noquote() << "Printer pairing branch check failed: " << typeid(e).name();
        }
        // The feature may have been destroyed during the wait, so the pointer is tested before
        // deps_ is read again.
        if (!self || !listed) co_return std::nullopt;
        std::vector<BranchChoice> out;
        const auto &s = deps_.vendorContext.state();
        for (const Json &b : *listed) {
            if (!b.is_object()) continue;
            const QString id = QString::fromStdString(b.value("id", std::string()));
            // A session with a branch of its own gets that branch alone, even when the answer
            // lists others.
            if (s.sessionBranchId && id != *s.sessionBranchId) continue;
            out.push_back({id, QString::fromStdString(b.value("name", std::string()))});
        }
        co_return out;
    }
    if (!deps_.branches) co_return std::nullopt;
    try {
        co_await deps_.branches->refresh();
    } catch (const std::exception &e) {
        qCWarning(lcPrintersFeature).noquote() << "Printer pairing branch check failed: " << typeid(e).name();
        co_return std::nullopt;
    }
    // An error held by the state counts as a failure too, so an older list that is still loaded is
    // not handed out as the result of a fresh check.
    if (deps_.branches->state().hasError()) co_return std::nullopt;
    co_return branchChoices();
}

// Runs the check for its effect on the recovery object: the answer is ignored and a failure is
// logged, so callers need not handle exceptions of the standard kind.
QCoro::Task<void> PrintersFeature::checkUnavailableBranch(QString branchId) {
    if (!recovery_) co_return;
    try {
        co_await recovery_->check(branchId);
    } catch (const std::exception &e) {
        qCWarning(lcPrintersFeature).noquote() << "Printer branch check failed: " << typeid(e).name();
    }
}

void PrintersFeature::invalidatePrintersOf(const QString &branchId) {
    // The registry's printer families include this feature's lists; without one, these lists alone.
    if (deps_.invalidation) invalidatePrintersForContainer(*deps_.invalidation, branchId);
    if (agents_->wasStarted()) agents_->invalidate();
    // Looks the branch up without creating it; a list that nobody asked for loads fresh when it is
    // first opened.
    if (auto it = printers_.find(branchId); it != printers_.end()) it->second->invalidate();
    localIp_->rebuild();
    localKey_->rebuild();
}

PrinterRecoveryScope PrintersFeature::accountScope() const {
    if (recovery_) return recovery_->scope();
    PrinterRecoveryScope scope;
    const QString vendor = vendorId();
    if (!vendor.isEmpty()) scope.vendorId = vendor;
    return scope;
}

// True when there is nothing to show, the last load failed and no new one is running. During a
// retry this is false and branchChoicesLoading is true, so a page does not show the old failure
// beside the progress.
bool PrintersFeature::branchChoicesFailed() const {
    return deps_.branches && !deps_.branches->valueOrNull() && deps_.branches->state().hasError() &&
           !deps_.branches->isLoading();
}

bool PrintersFeature::branchChoicesLoading() const { return deps_.branches && deps_.branches->isLoading(); }

void PrintersFeature::reloadBranchChoices() {
    if (deps_.branches) common::spawn(deps_.branches->refresh(), QStringLiteral("branches for pairing"));
}

// Lists every loaded branch, also for a session bound to one, unlike branchChoices, which narrows
// the list to the session's branch.
std::optional<std::vector<PrintersFeature::BranchChoice>> PrintersFeature::rulesBranches() const {
    if (!deps_.branches) return std::nullopt;
    deps_.branches->ensureLoaded();
    const auto *list = deps_.branches->valueOrNull();
    if (!list) return std::nullopt;
    std::vector<BranchChoice> out;
    out.reserve(list->size());
    for (const auto &b : *list)
        out.push_back({b.id, b.name});
    return out;
}

// Gives the error just when no list is available: a failed refresh over a list that is still
// loaded returns null, so the page can keep showing the list.
std::exception_ptr PrintersFeature::branchesError() const {
    if (!deps_.branches || deps_.branches->valueOrNull() || !deps_.branches->state().hasError()) return nullptr;
    return deps_.branches->state().error();
}

// Collects the ids into a local set first, so an exception halfway through the rows leaves ids
// empty rather than partly filled. An unset optional therefore means the queue could not be read,
// which differs from an empty set, where no rule is waiting.
void PrintersFeature::readPendingRules() {
    std::optional<QSet<QString>> ids;
    try {
        // Read on every commit to the queue: only the rules' ids, never every
        // waiting change with its payload (a day offline holds thousands).
        QSet<QString> found;
        auto st = deps_.database->database().prepareCached(
            "SELECT local_id FROM sync_mutations WHERE sync_status <> 0 AND entity_type = 'print_routing_rule'");
        while (st.step())
            found.insert(st.get<QString>(0));
        ids = std::move(found);
    } catch (const std::exception &e) {
        qCWarning(lcPrintersFeature).noquote() << "Pending print rules could not be read: " << typeid(e).name();
    }
    // Most useful when other kinds of changes are queued: the set of rule ids stays equal and no
    // changed() goes out, which would also rebuild the local address and key notifiers.
    if (ids == pendingRuleIds_) return;
    pendingRuleIds_ = std::move(ids);
    emit changed();
}

bool PrintersFeature::isBranchBound() const { return deps_.vendorContext.state().isBranchBound(); }

// Null, an empty id and "all" remove the override, and rulesSelectedBranchId goes back to the
// selection or the first branch. The override lasts until it is replaced, removed here or the
// vendor changes.
void PrintersFeature::setRulesBranchOverride(std::optional<QString> branchId) {
    if (!branchId || branchId->isEmpty() || *branchId == QLatin1String("all"))
        rulesOverride_.reset();
    else
        rulesOverride_ = branchId;
    emit changed();
}

// Agents and rules share one hidden set, so the type is part of the key: rule r1 becomes
// "print_rule/r1" and cannot hide an agent with the same id. The loaders and the deletes must use
// the same type text, or the filter finds no match.
QString PrintersFeature::hiddenKey(const char *entityType, const QString &id) {
    return QLatin1String(entityType) + u'/' + id;
}

template <class T>
T PrintersFeature::withoutPending(T items, const char *entityType) const {
    // Hidden from the delete until its commit went through or it was restored,
    // not only while the undo toast shows: a reload answered while the
    // delete's request is on its way does not bring it back either.
    if (hidden_.isEmpty()) return items;
    std::erase_if(items, [&](const auto &item) { return hidden_.contains(hiddenKey(entityType, item.id)); });
    return items;
}

namespace {

// Returns -1 both for a missing list and for an id that is not in it; putBack reads a negative
// index as having no known place for the item.
template <class Item>
std::ptrdiff_t indexOf(const std::vector<Item> *items, const QString &id) {
    if (!items) return -1;
    const auto found = std::find_if(items->begin(), items->end(), [&](const Item &i) { return i.id == id; });
    return found == items->end() ? -1 : std::distance(items->begin(), found);
}

// Puts a restored item back where it stood in what the list shows now (a
// reload inside the undo window may have changed the rest); false when
// there is nothing to put it into.
template <class Item>
bool putBack(AsyncState<std::vector<Item>> &state, const Item &item, std::ptrdiff_t index) {
    const std::vector<Item> *list = state.valueOrNull();
    if (!list || index < 0) return false;
    // A reload may already have brought the item back, and inserting it again would show it twice.
    if (indexOf(list, item.id) >= 0) return true;
    auto next = *list;
    // The old place is capped at the present size: an item that stood at index 4 goes to the end
    // of a list that now has two entries.
    next.insert(next.begin() + std::min<std::ptrdiff_t>(index, std::ssize(next)), item);
    state.setData(std::move(next));
    return true;
}

} // namespace

AsyncState<PrintAgentDevices> &PrintersFeature::agentsList() { return *agents_; }

QCoro::Task<void> PrintersFeature::refreshAgents() {
    // A forced reload: past the repository's short cache.
    repository_->clearDeviceCache();
    // Set before the refresh, because the loader takes the flag when it starts.
    forceAgents_ = true;
    co_await agents_->refresh();
}

// Creates the state for a branch on first use and returns the same one afterwards, until
// resetAccount clears the map. An empty branch id has a state as well, whose loader returns an
// empty list without asking the repository.
AsyncState<PrintRules> &PrintersFeature::branchRules(const QString &branchId) {
    auto &slot = rules_[branchId];
    if (!slot) {
        slot = std::make_unique<AsyncState<PrintRules>>([this, branchId]() -> QCoro::Task<PrintRules> {
            if (branchId.isEmpty()) co_return PrintRules{};
            const std::optional<QString> branch = branchId;
            auto rules = co_await repository_->fetchPrintRules(branch);
            co_return withoutPending(std::move(rules), "print_rule");
        });
        // Passes each change of this state on under its branch id, so a listener can follow the
        // feature instead of connecting to every list.
        connect(slot.get(), &StateBase::changed, this, [this, branchId] { emit branchRulesChanged(branchId); });
    }
    return *slot;
}

QCoro::Task<void> PrintersFeature::refreshBranchRules(QString branchId) {
    auto &state = branchRules(branchId);
    if (!branchId.isEmpty()) {
        try {
            co_await repository_->reconcileBranchPrintConfiguration(branchId);
        } catch (const std::exception &) {
            // The reload below shows the failure or what the local stores hold.
        }
    }
    co_await state.refresh();
    // The printers of the branch reload with its rules, provided their list was asked for before.
    if (auto it = printers_.find(branchId); it != printers_.end()) it->second->invalidate();
}

AsyncState<PrintAgentPrinters> &PrintersFeature::branchPrinters(const QString &branchId) {
    auto &slot = printers_[branchId];
    if (!slot)
        slot = std::make_unique<AsyncState<PrintAgentPrinters>>([this, branchId]() -> QCoro::Task<PrintAgentPrinters> {
            // The registry, while a vendor is signed in, is refreshed when it is stale and
            // then shared with the printing runtime; without one the cloud is asked each time.
            const bool force = !repository_->registryVendor().has_value();
            co_return co_await repository_->fetchPrinters(branchId, force);
        });
    return *slot;
}

// The forced fetch is awaited before the list is invalidated, so the reload begins after the new
// answer has arrived. When the fetch throws, that last step is skipped and the caller receives the
// error.
QCoro::Task<void> PrintersFeature::refreshBranchPrinters(QString branchId) {
    if (deps_.invalidation) AppCacheInvalidationRef(*deps_.invalidation).invalidatePrinters(branchId);
    co_await repository_->fetchPrinters(branchId, true);
    branchPrinters(branchId).invalidate();
}

void PrintersFeature::trackRuleAction(const QString &action, const QString &ruleId, const QString &branchId,
                                      const QString &printerId) {
    if (!deps_.tracker) return;
    const Json metadata =
        Json::object({{"branch_id", branchId.toStdString()}, {"printer_id", printerId.toStdString()}});
    deps_.tracker->trackAction(action, ruleId, QStringLiteral("printer_rule"), metadata);
}

// Common last step of creating, updating and applying a preset, and of the refresh hook of a rule
// delete. Lists that were not started stay untouched, but the signal goes out in every case.
void PrintersFeature::invalidateBranch(const QString &branchId) {
    if (auto it = rules_.find(branchId); it != rules_.end() && it->second->wasStarted()) it->second->invalidate();
    if (auto it = rules_.find(QString()); it != rules_.end() && it->second->wasStarted()) it->second->invalidate();
    // Also when no screen shows the list: what the printing kept of the branch is stale.
    emit branchRulesChanged(branchId);
}

QCoro::Task<PrintAgentDeviceModel> PrintersFeature::pairDevice(QString branchId, std::optional<QString> deviceName,
                                                               QString code) {
    auto device = co_await repository_->pairDevice(branchId, deviceName, code);
    // Reached after a successful pairing; a failure goes to the caller and leaves the lists as
    // they were.
    invalidatePrintersOf(branchId);
    co_return device;
}

QCoro::Task<PrintRoutingRuleModel> PrintersFeature::createRule(Json payload) {
    auto rule = co_await repository_->createPrintRule(std::move(payload));
    // Uses the branch of the returned rule, not of the payload, so the list that reloads is the
    // one the rule was stored under.
    invalidateBranch(rule.branchId);
    co_return rule;
}

// With optimistic set, the patch is first laid over the rule in the loaded lists, then sent;
// success reloads the branch in place of the guess, and failure restores the copies taken before.
// Without it the lists stay as they are until the repository has answered.
QCoro::Task<PrintRoutingRuleModel> PrintersFeature::updateRule(QString ruleId, Json patch, bool optimistic) {
    std::vector<std::pair<QString, PrintRules>> before; // by branch: the lists may be dropped meanwhile
    if (optimistic) {
        // A missing or null key leaves its field as it was.
        const auto given = [&patch](const char *key) -> const Json * {
            const auto it = patch.find(key);
            return it == patch.end() || it->is_null() ? nullptr : &*it;
        };
        const auto laidOver = [&](PrintRoutingRuleModel r) {
            // The patch {"copies": 2, "is_active": null} shows two copies and leaves isActive
            // alone. A value of another type, such as the text "2" for copies, is not laid over
            // the list either, yet it still goes to the repository, because the patch itself is
            // not changed here.
            if (const Json *v = given("copies"); v && v->is_number()) r.copies = v->get<int>();
            if (const Json *v = given("is_active"); v && v->is_boolean()) r.isActive = v->get<bool>();
            if (const Json *v = given("print_on_paid"); v && v->is_boolean()) r.printOnPaid = v->get<bool>();
            if (auto v = lenient::textForm(patch, "paid_print_behavior")) r.paidPrintBehavior = *v;
            if (auto v = lenient::textForm(patch, "printer_id")) r.printerId = *v;
            if (auto v = lenient::textForm(patch, "template_kind")) r.templateKind = *v;
            return r;
        };
        // The caller gives no branch, so every loaded list is searched for the rule, and lists
        // without it are neither saved nor redrawn.
        for (auto &[branch, state] : rules_) {
            const PrintRules *shown = state->valueOrNull();
            if (!shown) continue;
            PrintRules next = *shown;
            bool holds = false;
            for (PrintRoutingRuleModel &r : next)
                if (r.id == ruleId) {
                    r = laidOver(r);
                    holds = true;
                }
            if (!holds) continue;
            before.emplace_back(branch, *shown);
            state->setData(std::move(next));
        }
    }
    PrintRoutingRuleModel rule;
    try {
        // The patch is moved away here, so the optimistic part has to read it earlier.
        rule = co_await repository_->updatePrintRule(ruleId, std::move(patch));
    } catch (...) {
        // The branch is looked up again, and one whose state was dropped during the wait is
        // skipped instead of being created anew.
        for (auto &[branch, rules] : before)
            if (const auto it = rules_.find(branch); it != rules_.end()) it->second->setData(rules);
        throw;
    }
    invalidateBranch(rule.branchId);
    co_return rule;
}

QCoro::Task<PrintRules> PrintersFeature::applyPreset(Json payload) {
    // Read before the payload is moved into the repository call. A payload whose branch_id is
    // missing or not text gives an empty branch.
    const QString branch = payload.contains("branch_id") && payload["branch_id"].is_string()
                               ? QString::fromStdString(payload["branch_id"].get<std::string>())
                               : QString();
    std::exception_ptr failure;
    PrintRules rules;
    try {
        rules = co_await repository_->applyPrintPreset(std::move(payload));
    } catch (...) {
        failure = std::current_exception();
    }
    // The branch reloads after a failure as well, so the screen shows what the repository holds
    // then; the exception is rethrown afterwards.
    invalidateBranch(branch);
    if (failure) std::rethrow_exception(failure);
    co_return rules;
}

// Searches the loaded rules of the candidate's branch, so nullopt can also mean that the list is
// not loaded. The candidate's own id is skipped, otherwise a rule being edited would conflict with
// its stored form.
std::optional<PrintRoutingRuleModel> PrintersFeature::conflictingRule(const PrintRoutingRuleModel &candidate) const {
    auto it = rules_.find(candidate.branchId);
    if (it == rules_.end() || !it->second->valueOrNull()) return std::nullopt;
    for (const auto &rule : *it->second->valueOrNull())
        if (rule.id != candidate.id && rule.hasSameRoutingSignature(candidate)) return rule;
    return std::nullopt;
}

void PrintersFeature::deleteRuleWithUndo(QWidget *context, const PrintRoutingRuleModel &rule,
                                         const QString &displayName, const QString &sectionBranch) {
    const QString branch = rule.branchId.isEmpty() ? sectionBranch : rule.branchId;
    // Not in the list shown (or none shown yet): an undo reloads it.
    const std::ptrdiff_t index = indexOf(branchRules(branch).valueOrNull(), rule.id);
    // Without an undo manager the delete starts at once and the hidden set is not used.
    if (!deps_.undo) {
        common::spawn(repository_->deletePrintRule(rule.id, branch), QStringLiteral("delete print rule"));
        return;
    }
    // The hooks and the commit can run long after this call, so they hold a guarded pointer and do
    // nothing once the feature is gone.
    QPointer<PrintersFeature> self(this);
    const QString key = hiddenKey("print_rule", rule.id);
    HoldOutView::Hooks hooks;
    hooks.hide = [self, branch, key](const QString &id) {
        if (!self) return;
        // The key goes in before the list is changed, so a load that finishes later filters the
        // rule out as well.
        self->hidden_.insert(key);
        auto &s = self->branchRules(branch);
        if (const auto *list = s.valueOrNull()) {
            auto next = *list;
            std::erase_if(next, [&](const PrintRoutingRuleModel &r) { return r.id == id; });
            s.setData(std::move(next));
        }
    };
    hooks.unhide = [self, branch, key, rule, index](const QString &, bool restore) {
        if (!self) return;
        // The key must go before the list is invalidated, or the reload would filter out the very
        // rule it should bring back. With restore false, forgetting the key is all that happens.
        self->hidden_.remove(key);
        if (!restore) return;
        auto &s = self->branchRules(branch);
        if (!putBack(s, rule, index)) s.invalidate();
    };
    hooks.refresh = [self, branch]() -> QCoro::Task<void> {
        if (self) self->invalidateBranch(branch);
        co_return;
    };
    DeleteWithUndo request;
    request.entityId = rule.id;
    request.entityName = displayName.isEmpty() ? QStringLiteral("قانون چاپ") : displayName;
    request.entityType = QStringLiteral("print_rule");
    request.commit = [self, branch, id = rule.id]() -> QCoro::Task<void> {
        if (!self) co_return;
        co_await self->repository_->deletePrintRule(id, branch);
    };
    scheduleDeleteWithUndo(deps_.undo, context, *HoldOutView::forOneDelete(std::move(hooks), this), std::move(request));
}

// A removal works in one of two ways. For an agent of the signed-in vendor with a known branch,
// the registry stores the suppression first and an undo reverses it there; for others just the
// shown list is changed and the agent is put back at its old index.
void PrintersFeature::deleteDeviceWithUndo(QWidget *context, const PrintAgentDeviceModel &device) {
    const std::ptrdiff_t index = indexOf(agents_->valueOrNull(), device.id);
    QPointer<PrintersFeature> self(this);
    QPointer<QWidget> where(context);
    const QString branch = device.branchId.isEmpty() ? branchFilter() : device.branchId;
    const QString vendor = device.vendorId;
    // The registry of the signed-in vendor keeps the removal's state (hidden
    // for undo, waiting for the cloud, revoked), so it outlives this screen.
    const std::optional<QString> owner = repository_->registryVendor();
    const bool registryMode = owner && *owner == vendor && !branch.isEmpty();
    if (registryMode) {
        // The suppression is stored before anything is hidden or scheduled. If storing fails, the
        // user sees an error and the removal ends here, with no request sent.
        try {
            repository_->registry()->suppress(vendor, branch, device.id);
        } catch (const std::exception &e) {
            qCWarning(lcPrintersFeature).noquote() << "Printer agent removal could not be stored:" << e.what();
            if (deps_.toasts)
                deps_.toasts->showError(
                    context, QStringLiteral("خطا در حذف"),
                    QStringLiteral("ذخیره وضعیت حذف سرویس چاپ امکان‌پذیر نیست."));
            return;
        }
        repository_->projectRegistry(vendor, branch);
    }
    const auto invalidatePrinters = [self](const QString &branchId) {
        if (self && self->deps_.invalidation) invalidatePrintersForContainer(*self->deps_.invalidation, branchId);
    };
    if (!deps_.undo) {
        common::spawn(repository_->deleteDevice(device.id, branch), QStringLiteral("delete print agent"));
        return;
    }
    const QString key = hiddenKey("print_device", device.id);
    HoldOutView::Hooks hooks;
    hooks.hide = [self, key](const QString &id) {
        if (!self) return;
        self->hidden_.insert(key);
        if (const auto *list = self->agents_->valueOrNull()) {
            auto next = *list;
            std::erase_if(next, [&](const PrintAgentDeviceModel &d) { return d.id == id; });
            self->agents_->setData(std::move(next));
        }
    };
    hooks.unhide = [self, where, device, index, key, registryMode, vendor, branch,
                    invalidatePrinters](const QString &id, bool restore) {
        if (!self) return;
        self->hidden_.remove(key);
        if (!restore) return;
        if (!registryMode) {
            if (!putBack(*self->agents_, device, index)) invalidatePrinters(QString());
            return;
        }
        // The registry holds the state in this mode, so the undo is written there and projected
        // first, and then the lists reload from it. Inserting the agent into the shown list alone
        // would leave it suppressed in the registry.
        try {
            self->repository_->registry()->undo(vendor, branch, id);
            self->repository_->projectRegistry(vendor, branch);
            invalidatePrinters(branch);
            if (self->agents_->wasStarted()) self->agents_->invalidate();
        } catch (const std::exception &e) {
            qCWarning(lcPrintersFeature).noquote() << "Printer agent removal could not be undone:" << e.what();
            if (self->deps_.toasts)
                self->deps_.toasts->showError(
                    where, QStringLiteral("خطا در لغو حذف"),
                    QStringLiteral("بازیابی سرویس چاپ امکان‌پذیر نیست."));
        }
    };
    DeleteWithUndo request;
    request.entityId = device.id;
    request.entityName = device.name;
    request.entityType = QStringLiteral("print_device");
    request.commit = [self, id = device.id, vendor, branch, invalidatePrinters]() -> QCoro::Task<void> {
        if (!self) co_return;
        // A list read before a change of account may hold another vendor's
        // agent: that one stays on the cloud.
        if (self->vendorId() != vendor) co_return;
        try {
            co_await self->repository_->deleteDevice(id, branch);
        } catch (const AppError &e) {
            // An agent the cloud no longer knows counts as removed: the code goes on to clear the
            // caches as after a success. Other errors reload the printer lists and reach whoever
            // runs the commit.
            if (!isPrintAgentNotFound(e)) {
                invalidatePrinters(QString());
                throw;
            }
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            invalidatePrinters(QString());
            throw;
        }
        if (!self) co_return;
        // The stored printers of the branch go before the lists are invalidated, so the reload
        // does not find the removed agent's printers in that cache.
        self->repository_->clearPrinterCache(branch);
        invalidatePrinters(QString());
    };
    // What follows a commit is the commit's own: the lists are invalidated there.
    request.afterCommit = []() -> QCoro::Task<void> { co_return; };
    scheduleDeleteWithUndo(deps_.undo, context, *HoldOutView::forOneDelete(std::move(hooks), this), std::move(request));
}

} // namespace qiro::app::printers

/*
 * Brings the saved printer registries into line with the branches the cloud lists. A rebuild
 * records the current scope, sets a timer and starts a refresh; the refresh gets the branch list
 * from the recovery object, then updates registries and retries removals one branch at a time.
 * When a registry lookup fails because its branch is gone, the refresh asks the recovery object
 * again, which clears the state of a branch no longer listed. The scope can change during a wait,
 * so both classes compare it afterwards and drop the work if it differs.
 */
#include "features/printers/runtime/printer_registry_lifecycle.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "features/printers/data/print_agent_repository.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(registryLifecycleLog, "PrinterRegistryLifecycle")

namespace qiro::app::printers {

// Rethrows the stored error to learn its type, so the pointer must not be null; refresh() tests
// that first. Errors other than AppError count as "not gone".
bool isPrinterBranchUnavailable(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        const Json &meta = e.meta();
        if (meta.is_object() && meta.value("code", std::string()) == "branch_unavailable") return true;
        if (e.statusCode() == 404) return true;
        return e.errors()[QStringLiteral("branch_id")].has_value();
    } catch (...) {
    }
    return false;
}

namespace {

// The "+" before a present value keeps an empty id ("+") apart from a missing one ("-"). User u1
// with no vendor, no fixed branch and generation 3 gives the four lines "+u1", "-", "-", "3".
QString scopeKey(const PrinterRecoveryScope &s) {
    const auto part = [](const std::optional<QString> &v) { return v ? QLatin1Char('+') + *v : QStringLiteral("-"); };
    return part(s.userId) + QLatin1Char('\n') + part(s.vendorId) + QLatin1Char('\n') + part(s.fixedBranchId) +
           QLatin1Char('\n') + QString::number(s.generation);
}

QStringList branchIds(const Json &branches) {
    QStringList ids;
    for (const Json &b : branches)
        if (b.is_object() && b.contains("id") && b["id"].is_string()) ids << QString::fromStdString(b["id"]);
    return ids;
}

} // namespace

PrinterBranchRecovery::PrinterBranchRecovery(Deps deps) : deps_(std::move(deps)) {}

// Waiting coroutines hold their own copy of this shared flag, so they can still read it once the
// object is gone.
PrinterBranchRecovery::~PrinterBranchRecovery() { *alive_ = false; }

// Turns a failed request into an empty result, so callers of check() see no difference between a
// failure and a changed scope. The counter includes failed attempts.
QCoro::Task<std::optional<Json>> PrinterBranchRecovery::fetch(Scope scope) {
    const auto alive = alive_;
    try {
        ++fetches_;
        const Json branches = co_await deps_.fetchBranches();
        // The flag is tested first because deps_ no longer exists after destruction. The scope is
        // read again after the store callback too, so that a change made there stops the lookup
        // from being dropped.
        if (!*alive || deps_.scope() != scope) co_return std::nullopt;
        deps_.storeBranchesCache(branches);
        if (deps_.scope() != scope) co_return std::nullopt;
        deps_.dropBranchesLookup();
        co_return branches;
    } catch (const std::exception &e) {
        qCDebug(registryLifecycleLog).noquote()
            << "Printer branch validation GET /v1/vendor/lookups/branches failed: " << typeid(e).name();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> PrinterBranchRecovery::check(std::optional<QString> rejectedBranch) {
    const Scope scope = deps_.scope();
    if (!scope.vendorId) co_return std::nullopt;
    const auto alive = alive_;
    // A map keeps references to its entries valid when others are added, so the slot stays usable
    // while checks for other scopes add theirs.
    auto &slot = inFlight_[scopeKey(scope)];
    if (!slot) slot = std::make_unique<common::SharedTask<std::optional<Json>>>();
    // Named and typed: GCC 12 destroys a temporary converted inside a co_await expression twice.
    common::SharedTask<std::optional<Json>>::Factory factory = [this, scope] { return fetch(scope); };
    const std::optional<Json> branches = co_await slot->run(factory);
    if (!*alive || !branches || deps_.scope() != scope) co_return std::nullopt;

    const QStringList listed = branchIds(*branches);
    QStringList candidates;
    const std::optional<QString> selected = deps_.selectedBranch();
    // "all" is a selection but not a branch id, so it must not be looked for in the list.
    if (selected && !selected->isEmpty() && *selected != QLatin1String("all")) candidates << *selected;
    if (rejectedBranch && !candidates.contains(*rejectedBranch)) candidates << *rejectedBranch;
    // What remains are branches the cloud does not list: with a and b listed, c selected and a
    // rejected, only c is left.
    candidates.removeIf([&](const QString &id) { return listed.contains(id); });
    // A selection is left alone when the scope has a fixed branch, though its printer state is
    // still invalidated below.
    if (selected && candidates.contains(*selected) && !scope.fixedBranchId) deps_.clearUnavailableBranch(*selected);
    for (const QString &branch : candidates) {
        if (deps_.scope() != scope) co_return std::nullopt;
        // Each branch has its own try block, so a failed cleanup does not keep the next branch
        // from being cleared.
        try {
            deps_.invalidateUnavailableBranch(*scope.vendorId, branch);
            if (deps_.scope() != scope) co_return std::nullopt;
            deps_.invalidatePrinters(branch);
            qCDebug(registryLifecycleLog).noquote() << "Printer branch recovery cleared stale branch state";
        } catch (const std::exception &e) {
            qCDebug(registryLifecycleLog).noquote() << "Printer branch cleanup failed: " << typeid(e).name();
        }
    }
    if (deps_.scope() != scope) co_return std::nullopt;
    co_return branches;
}

PrinterRegistryLifecycle::PrinterRegistryLifecycle(Deps deps, QObject *parent)
    : QObject(parent), deps_(std::move(deps)) {}

PrinterRegistryLifecycle::~PrinterRegistryLifecycle() = default;

void PrinterRegistryLifecycle::rebuild() {
    // A refresh still waiting from before compares this number with the one it started with and
    // stops when they differ.
    ++build_;
    timer_.reset();
    active_ = false;
    const Scope scope = deps_.scope();
    if (!deps_.online() || !scope.vendorId) return;
    active_ = true;
    // Must be set before the first refresh starts, since refresh() returns at once when the
    // current scope is not this one.
    initial_ = scope;
    timer_ = deps_.clock.createTimer();
    timer_->onTimeout([this] { common::spawn(refresh(true), QStringLiteral("printer registry removals")); });
    timer_->start(kRemovalRetry);
    common::spawn(refresh(false), QStringLiteral("printer registry refresh"));
}

void PrinterRegistryLifecycle::onResumed() {
    if (active_) common::spawn(refresh(false), QStringLiteral("printer registry refresh"));
}

QCoro::Task<void> PrinterRegistryLifecycle::refresh(bool removalsOnly) {
    // Only one refresh runs at a time; a call made meanwhile returns without queuing.
    if (!active_ || running_ || deps_.scope() != initial_) co_return;
    running_ = true;
    QPointer<PrinterRegistryLifecycle> self(this);
    const int build = build_;
    // Tests self first, because the object may be gone after a wait and the other two tests read
    // its members.
    auto stale = [&] { return !self || build_ != build || deps_.scope() != initial_; };
    const QString vendor = *initial_.vendorId;
    PrinterRegistry &registry = *deps_.source.registry();
    try {
        bool anyPending = false;
        const QStringList saved = registry.savedBranches(vendor);
        for (const QString &branch : saved)
            anyPending = anyPending || !registry.pending(vendor, branch).isEmpty();
        // Nothing kept for this vendor yet: nothing to keep in step, no request
        // (the first listing of a branch's agents fills its registry).
        if ((removalsOnly && !anyPending) || saved.isEmpty()) {
            running_ = false;
            co_return;
        }
        // Counts only refreshes that go on to ask for branches; a timer tick with no pending
        // removals has already returned.
        ++refreshes_;
        const std::optional<Json> listed = co_await deps_.recovery.check();
        if (!self) co_return;
        if (!listed || stale()) {
            running_ = false;
            co_return;
        }
        const QStringList branches = branchIds(*listed);
        for (const QString &branch : branches) {
            if (initial_.fixedBranchId && branch != *initial_.fixedBranchId) continue;
            if (stale()) break;
            if (removalsOnly && registry.pending(vendor, branch).isEmpty()) continue;
            // A catch block cannot contain co_await, so the error is kept here and the second
            // check runs after the block.
            std::exception_ptr lookupError;
            try {
                co_await deps_.source.refreshRegistry(vendor, branch);
                if (stale()) break;
                // Reached only when the registry refresh succeeded. Removals of a branch whose
                // refresh failed wait for a later run.
                co_await deps_.source.retryPendingRemovals(vendor, branch);
                continue;
            } catch (const RegistryRefreshError &e) {
                lookupError = e.printerError;
            } catch (const std::exception &) {
            }
            // Other failures leave lookupError null, and the loop moves on to the next branch.
            if (!lookupError || !isPrinterBranchUnavailable(lookupError) || stale()) continue;
            // The check clears the branch when the cloud no longer lists it.
            const QString rejected = branch;
            const std::optional<Json> still = co_await deps_.recovery.check(rejected);
            if (!self) co_return;
            if (stale()) break;
            // The cloud still lists the branch despite the error, so its registry gets one more
            // try; a second failure is only logged.
            if (still && branchIds(*still).contains(branch)) {
                try {
                    co_await deps_.source.refreshRegistry(vendor, branch);
                } catch (const std::exception &again) {
                    qCDebug(registryLifecycleLog).noquote()
                        << "Printer registry retry failed: " << typeid(again).name();
                }
            }
        }
    } catch (const std::exception &e) {
        qCDebug(registryLifecycleLog).noquote() << "Printer registry refresh failed:" << e.what();
    }
    // Breaks out of the loop and caught errors both end here, and without this reset no later
    // refresh could start.
    if (self) running_ = false;
}

} // namespace qiro::app::printers

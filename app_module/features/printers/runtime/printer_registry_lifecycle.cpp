#include "features/printers/runtime/printer_registry_lifecycle.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "features/printers/data/print_agent_repository.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(registryLifecycleLog, "PrinterRegistryLifecycle")

namespace qiro::app::printers {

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

PrinterRegistryLifecycle::PrinterRegistryLifecycle(Deps deps, QObject *parent)
    : QObject(parent), deps_(std::move(deps)) {}

PrinterRegistryLifecycle::~PrinterRegistryLifecycle() = default;

void PrinterRegistryLifecycle::rebuild() {
    ++build_;
    timer_.reset();
    active_ = false;
    const Scope scope = deps_.scope();
    if (!deps_.online() || !scope.vendorId) return;
    active_ = true;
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
    if (!active_ || running_ || deps_.scope() != initial_) co_return;
    running_ = true;
    QPointer<PrinterRegistryLifecycle> self(this);
    const int build = build_;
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
        ++refreshes_;
        const auto branches = co_await deps_.fetchBranches();
        if (!self) co_return;
        if (!branches || stale()) {
            running_ = false;
            co_return;
        }
        for (const QString &branch : *branches) {
            if (initial_.fixedBranchId && branch != *initial_.fixedBranchId) continue;
            if (stale()) break;
            if (removalsOnly && registry.pending(vendor, branch).isEmpty()) continue;
            std::exception_ptr lookupError;
            try {
                co_await deps_.source.refreshRegistry(vendor, branch);
                if (stale()) break;
                co_await deps_.source.retryPendingRemovals(vendor, branch);
                continue;
            } catch (const RegistryRefreshError &e) {
                lookupError = e.printerError;
            } catch (const std::exception &) {
            }
            if (!lookupError || !isPrinterBranchUnavailable(lookupError) || stale()) continue;
            const auto still = co_await deps_.fetchBranches();
            if (stale()) break;
            if (still && still->contains(branch)) {
                try {
                    co_await deps_.source.refreshRegistry(vendor, branch);
                } catch (const std::exception &again) {
                    qCDebug(registryLifecycleLog).noquote()
                        << "Printer registry retry failed: " << typeid(again).name();
                }
            } else if (still) {
                deps_.clearBranch(vendor, branch);
                qCDebug(registryLifecycleLog).noquote() << "Printer branch recovery cleared stale branch state";
            }
        }
    } catch (const std::exception &e) {
        qCDebug(registryLifecycleLog).noquote() << "Printer registry refresh failed:" << e.what();
    }
    if (self) running_ = false;
}

} // namespace qiro::app::printers

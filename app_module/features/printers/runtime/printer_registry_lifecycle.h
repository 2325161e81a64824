#pragma once

// Keeps the printer registries in step with the cloud while the app is online
// with a signed-in vendor: a full refresh at start and on return to the
// foreground, and every 45 s for branches with agent removals pending. A
// branch the cloud no longer lists has its printer state cleared.

#include "common/async/shared_task.h"
#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app::printers {

class PrintAgentRepository;

// A cloud failure that means the branch is gone (404, "branch_unavailable",
// or a field error on "branch_id").
bool isPrinterBranchUnavailable(std::exception_ptr error);

using Json = common::json::Json;

// Who is signed in, as far as the printer state kept for them goes: work done
// for one scope is dropped once it changed.
struct PrinterRecoveryScope {
    std::optional<QString> userId;
    std::optional<QString> vendorId;
    std::optional<QString> fixedBranchId;
    int generation = 0;
    bool operator==(const PrinterRecoveryScope &) const = default;
};

// Asks the cloud for the account's branches and clears the printer state of a
// selected or rejected branch that is no longer among them.
class PrinterBranchRecovery {
public:
    using Scope = PrinterRecoveryScope;
    struct Deps {
        std::function<Scope()> scope;
        // The account's branches, each in the branch cache's JSON form; throws on failure.
        std::function<QCoro::Task<Json>()> fetchBranches;
        std::function<void(const Json &branches)> storeBranchesCache;
        // Drops the cached branch lookup and makes its list load again.
        std::function<void()> dropBranchesLookup;
        std::function<std::optional<QString>()> selectedBranch;
        std::function<void(const QString &branchId)> clearUnavailableBranch;
        // The registry's branch, its printer and rule caches and its saved agent address.
        std::function<void(const QString &vendorId, const QString &branchId)> invalidateUnavailableBranch;
        std::function<void(const QString &branchId)> invalidatePrinters;
    };

    explicit PrinterBranchRecovery(Deps deps);
    ~PrinterBranchRecovery();

    Scope scope() const { return deps_.scope(); }
    // The account's branches (JSON list), or nothing without a vendor, after a
    // failed fetch, or when the scope changed meanwhile.
    QCoro::Task<std::optional<Json>> check(std::optional<QString> rejectedBranch = std::nullopt);
    int fetchCount() const { return fetches_; }

private:
    QCoro::Task<std::optional<Json>> fetch(Scope scope);

    Deps deps_;
    // One fetch per scope at a time, shared by whoever checks meanwhile.
    std::map<QString, std::unique_ptr<common::SharedTask<std::optional<Json>>>> inFlight_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int fetches_ = 0;
};

class PrinterRegistryLifecycle : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRemovalRetry{45000};

    using Scope = PrinterRecoveryScope;

    struct Deps {
        PrintAgentRepository &source;
        std::function<Scope()> scope;
        std::function<bool()> online;
        PrinterBranchRecovery &recovery;
        common::Clock &clock;
    };

    explicit PrinterRegistryLifecycle(Deps deps, QObject *parent = nullptr);
    ~PrinterRegistryLifecycle() override;

    // Called on every change of session or connectivity: starts or stops the schedule.
    void rebuild();
    void onResumed();
    QCoro::Task<void> refresh(bool removalsOnly = false);
    bool isActive() const { return active_; }
    int refreshCount() const { return refreshes_; }

private:
    Deps deps_;
    std::unique_ptr<common::Timer> timer_;
    Scope initial_;
    bool active_ = false;
    bool running_ = false;
    int build_ = 0;
    int refreshes_ = 0;
};

} // namespace qiro::app::printers

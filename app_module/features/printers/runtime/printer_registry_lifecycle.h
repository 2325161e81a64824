#pragma once

// Keeps the printer registries in step with the cloud while the app is online
// with a signed-in vendor: a full refresh at start and on return to the
// foreground, and every 45 s for branches with agent removals pending. A
// branch the cloud no longer lists has its printer state cleared.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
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

class PrinterRegistryLifecycle : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRemovalRetry{45000};

    struct Scope {
        std::optional<QString> userId;
        std::optional<QString> vendorId;
        std::optional<QString> fixedBranchId;
        int generation = 0;
        bool operator==(const Scope &) const = default;
    };

    struct Deps {
        PrintAgentRepository &source;
        std::function<Scope()> scope;
        std::function<bool()> online;
        // The account's branch ids from the cloud; nothing when the fetch failed.
        std::function<QCoro::Task<std::optional<QStringList>>()> fetchBranches;
        // Clears what the app keeps for a branch the account lost.
        std::function<void(const QString &vendorId, const QString &branchId)> clearBranch;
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

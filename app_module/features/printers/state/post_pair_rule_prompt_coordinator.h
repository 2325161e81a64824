#pragma once

// After pairing, a branch waits for its first routing rules. When the next
// order of that branch is placed and no rule covers it, the route setup
// sheet is offered once, for that order, so the user picks a preset and the
// order prints. The pending flag lives in the repository.

#include "features/orders/data/orders_models.h"
#include "features/printers/domain/print_readiness.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class InteractionTracker;
}

namespace qiro::app::printers {

class PrintAgentRepository;

class PostPairRulePromptCoordinator {
public:
    static constexpr std::chrono::milliseconds kPromptDelay{180};

    struct Deps {
        PrintAgentRepository &repository;
        std::function<QCoro::Task<PrintReadinessEvaluation>(orders::Order)> evaluateOrder;
        std::function<bool()> canManagePrintRules;
        // Queues the route setup sheet for the branch and the order; absent
        // when nothing can be shown.
        std::function<void(QString id, QString branchId, orders::Order order)> queueSheet;
        std::function<std::optional<QString>()> signedInVendor;
        InteractionTracker *tracker = nullptr;
        common::Clock &clock;
    };

    explicit PostPairRulePromptCoordinator(Deps deps);
    ~PostPairRulePromptCoordinator();

    // True when the sheet was queued. Never fails.
    QCoro::Task<bool> maybePromptForPlacedOrder(orders::Order order);

private:
    Deps deps_;
    QSet<QString> inProgress_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

QString printReadinessStatusName(PrintReadinessStatus status);

} // namespace qiro::app::printers

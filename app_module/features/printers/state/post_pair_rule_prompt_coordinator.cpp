/*
 * Decides, after an order is placed, whether the rule setup sheet is queued for its branch. Cheap
 * checks come first (branch id, pending flag, right to manage rules), then the order's print
 * readiness is evaluated, and the status chooses between clearing the flag, queueing the sheet and
 * leaving the flag for a later order. The evaluation and the short delay both suspend the
 * coroutine, so a set of running vendor and branch keys and a shared alive flag guard what follows
 * them.
 */
#include "features/printers/state/post_pair_rule_prompt_coordinator.h"

#include "common/async/clock.h"
#include "core/analytics/interaction_tracker.h"
#include "features/printers/data/print_agent_repository.h"

#include <QDebug>

namespace qiro::app::printers {

QString printReadinessStatusName(PrintReadinessStatus status) {
    switch (status) {
    case PrintReadinessStatus::ready: return QStringLiteral("ready");
    case PrintReadinessStatus::noAgent: return QStringLiteral("noAgent");
    case PrintReadinessStatus::agentOffline: return QStringLiteral("agentOffline");
    case PrintReadinessStatus::noPrinters: return QStringLiteral("noPrinters");
    case PrintReadinessStatus::printerOffline: return QStringLiteral("printerOffline");
    case PrintReadinessStatus::noRulesConfigured: return QStringLiteral("noRulesConfigured");
    case PrintReadinessStatus::noMatchingRuleForOrder: break;
    }
    return QStringLiteral("noMatchingRuleForOrder");
}

PostPairRulePromptCoordinator::PostPairRulePromptCoordinator(Deps deps) : deps_(std::move(deps)) {}

// A coroutine that is still suspended holds its own copy of this pointer, so it can read the flag
// after the object is gone and stop before touching members.
PostPairRulePromptCoordinator::~PostPairRulePromptCoordinator() { *alive_ = false; }

QCoro::Task<bool> PostPairRulePromptCoordinator::maybePromptForPlacedOrder(orders::Order order) {
    const auto alive = alive_;
    const QString branchId = order.branchId;
    if (branchId.isEmpty()) co_return false;
    QString vendorId = order.vendorId.value_or(QString());
    if (vendorId.isEmpty() && deps_.signedInVendor) vendorId = deps_.signedInVendor().value_or(QString());
    PrintAgentRepository &repo = deps_.repository;
    if (!repo.hasPendingPostPairRulePrompt(branchId, vendorId)) co_return false;
    // Without the right to set rules the prompt waits for someone who has it.
    if (!deps_.canManagePrintRules || !deps_.canManagePrintRules()) co_return false;

    // Without a vendor, branch b1 gives the key "default:b1". A second order of the same pair that
    // arrives while the first is suspended returns false instead of prompting twice.
    const QString key = (vendorId.isEmpty() ? QStringLiteral("default") : vendorId) + QLatin1Char(':') + branchId;
    if (inProgress_.contains(key)) co_return false;
    inProgress_.insert(key);
    bool queued = false;
    try {
        if (repo.hasPendingPostPairRulePrompt(branchId, vendorId)) {
            const PrintReadinessEvaluation evaluation = co_await deps_.evaluateOrder(order);
            if (!*alive) co_return false;
            switch (evaluation.status) {
            case PrintReadinessStatus::ready: repo.clearPendingPostPairRulePrompt(branchId, vendorId); break;
            case PrintReadinessStatus::noRulesConfigured:
            case PrintReadinessStatus::noMatchingRuleForOrder: {
                // The flag is taken before the delay; false means there was nothing left to take,
                // so no sheet follows.
                if (!repo.consumePendingPostPairRulePrompt(branchId, vendorId)) break;
                if (deps_.tracker) {
                    Json metadata = Json::object();
                    metadata["branch_id"] = branchId.toStdString();
                    if (!vendorId.isEmpty()) metadata["vendor_id"] = vendorId.toStdString();
                    metadata["readiness_status"] = printReadinessStatusName(evaluation.status).toStdString();
                    deps_.tracker->trackAction(QStringLiteral("auto_prompt_post_pair_rule_setup"), order.id,
                                               QStringLiteral("print_rule"), metadata);
                }
                co_await deps_.clock.sleep(kPromptDelay);
                if (!*alive) co_return false;
                if (!deps_.queueSheet) break;
                deps_.queueSheet(QStringLiteral("post_pair_rule_setup_") + branchId, branchId, order);
                queued = true;
                break;
            }
            default: break; // the hardware is not there yet: the next order tries again
            }
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "[PostPairRulePromptCoordinator] Failed to evaluate post-pair rule prompt: " +
                                  QString::fromUtf8(e.what());
    }
    // Reached after a caught exception too, so a failed evaluation does not block the key for
    // later orders.
    if (*alive) inProgress_.remove(key);
    co_return queued;
}

} // namespace qiro::app::printers

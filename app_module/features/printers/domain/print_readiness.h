#pragma once

#include <QString>

namespace qiro::app::printers {

enum class PrintReadinessStatus {
    ready,
    noAgent,
    agentOffline,
    noPrinters,
    printerOffline,
    noRulesConfigured,
    noMatchingRuleForOrder,
};

// Whether a branch, or one order of it, can print now, and why not.
// The printing side adds the rules, printers and devices it was computed from.
struct PrintReadinessEvaluation {
    PrintReadinessStatus status = PrintReadinessStatus::noAgent;
    QString message;

    bool isReady() const { return status == PrintReadinessStatus::ready; }
};

} // namespace qiro::app::printers

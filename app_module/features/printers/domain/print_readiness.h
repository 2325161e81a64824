#pragma once

#include <QString>

#include <vector>

#include "features/printers/data/print_models.h"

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
// Carries the rules, printers and devices it was computed from.
struct PrintReadinessEvaluation {
    PrintReadinessStatus status = PrintReadinessStatus::noAgent;
    QString message;
    std::vector<PrintRoutingRuleModel> rules;
    std::vector<PrintAgentPrinterModel> printers;
    std::vector<PrintAgentDeviceModel> devices;

    bool isReady() const { return status == PrintReadinessStatus::ready; }
};

} // namespace qiro::app::printers

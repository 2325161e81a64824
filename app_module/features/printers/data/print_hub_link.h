#pragma once

// A worker station's way to its branch hub's printer and rule routes. The
// repository asks it first while it is connected; its none (or false) means
// the hub gave no answer.

#include "common/json/json.h"
#include "features/printers/data/print_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace qiro::app::printers {

class PrintHubLink {
public:
    virtual ~PrintHubLink() = default;
    virtual bool connected() const = 0;
    virtual QCoro::Task<std::optional<std::vector<PrintAgentPrinterModel>>> fetchPrinters(QString branchId,
                                                                                          bool force) = 0;
    virtual QCoro::Task<std::optional<std::vector<PrintRoutingRuleModel>>> fetchPrintRules(QString branchId) = 0;
    virtual QCoro::Task<std::optional<PrintRoutingRuleModel>> createPrintRule(Json rule) = 0;
    virtual QCoro::Task<std::optional<PrintRoutingRuleModel>> updatePrintRule(QString ruleId, Json rule) = 0;
    virtual QCoro::Task<bool> deletePrintRule(QString ruleId, QString branchId) = 0;
    virtual QCoro::Task<std::optional<std::vector<PrintRoutingRuleModel>>> applyPrintPreset(Json preset) = 0;
};

} // namespace qiro::app::printers

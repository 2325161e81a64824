#pragma once

// Grades today's four vitals (orders pace, sales pace, stock health, net
// profit) with a short label and a one-line detail. The orders and sales
// grades are the cloud's benchmark grades when it sends them.

#include "features/dashboard/data/dashboard_models.h"

namespace qiro::app::dashboard {

struct VitalEvaluationResult {
    VitalGrade grade = VitalGrade::neutral;
    QString label;
    QString detail;
};

class VitalGradingEngine {
public:
    VitalGradingEngine() = delete;
    static VitalEvaluationResult evaluateOrders(const std::optional<DashboardBenchmarks> &benchmarks,
                                                const DashboardOrdersSummary &orders);
    static VitalEvaluationResult evaluateSales(const std::optional<DashboardBenchmarks> &benchmarks,
                                               const DashboardFinanceSummary &finance);
    static VitalEvaluationResult evaluateInventory(const DashboardInventorySummary &inventory);
    static VitalEvaluationResult evaluateNetProfit(const DashboardFinanceSummary &finance);
};

// Rounds halves away from zero and writes the whole number in Persian digits.
QString persianWhole(double value);

} // namespace qiro::app::dashboard

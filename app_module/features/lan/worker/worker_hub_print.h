#pragma once

// Printing on a worker station goes through its hub: the hub's print route
// answers with what its agents did. Only the connected, checked hub is asked.

#include "features/lan/worker/hub_worker_client.h"
#include "features/printers/data/print_hub_link.h"
#include "features/printers/runtime/print_orchestrator.h"

namespace qiro::app::lan {

class WorkerHubPrint : public printers::HubPrintClient {
public:
    static inline const QString kNoHubText = QStringLiteral("ارتباط با هاب مرکزی برقرار نیست.");

    explicit WorkerHubPrint(HubWorkerClient &worker) : worker_(worker) {}
    bool isConnected() const override { return worker_.isConnected(); }
    QString hubName() const override;
    QCoro::Task<printers::PrintResult> requestHubPrint(QString orderId, QString attemptId,
                                                       std::optional<QStringList> eligiblePrinterIds, bool force,
                                                       orders::Order order,
                                                       std::optional<QString> preferredDeviceId) override;

    // The hub's reply as a result (status and body as sent).
    static printers::PrintResult readReply(int status, const QByteArray &body);

private:
    HubWorkerClient &worker_;
};

// The printers repository's way to the hub's printer and rule routes.
class WorkerPrintHubLink : public printers::PrintHubLink {
public:
    explicit WorkerPrintHubLink(HubWorkerClient &worker) : worker_(worker) {}
    bool connected() const override { return worker_.isConnected(); }
    QCoro::Task<std::optional<std::vector<printers::PrintAgentPrinterModel>>> fetchPrinters(QString branchId,
                                                                                            bool force) override {
        return worker_.fetchPrinters(std::move(branchId), force);
    }
    QCoro::Task<std::optional<std::vector<printers::PrintRoutingRuleModel>>>
    fetchPrintRules(QString branchId) override {
        return worker_.fetchPrintRules(std::move(branchId));
    }
    QCoro::Task<std::optional<printers::PrintRoutingRuleModel>> createPrintRule(Json rule) override {
        return worker_.createPrintRule(std::move(rule));
    }
    QCoro::Task<std::optional<printers::PrintRoutingRuleModel>> updatePrintRule(QString ruleId, Json rule) override {
        return worker_.updatePrintRule(std::move(ruleId), std::move(rule));
    }
    QCoro::Task<bool> deletePrintRule(QString ruleId, QString branchId) override {
        return worker_.deletePrintRule(std::move(ruleId), std::move(branchId));
    }
    QCoro::Task<std::optional<std::vector<printers::PrintRoutingRuleModel>>> applyPrintPreset(Json preset) override {
        return worker_.applyPrintPreset(std::move(preset));
    }

private:
    HubWorkerClient &worker_;
};

} // namespace qiro::app::lan

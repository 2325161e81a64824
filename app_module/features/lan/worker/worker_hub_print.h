#pragma once

// Printing on a worker station goes through its hub: the hub's print route
// answers with what its agents did. Only the connected, checked hub is asked.

#include "features/lan/worker/hub_worker_client.h"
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

} // namespace qiro::app::lan

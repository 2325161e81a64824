#pragma once

// The tables repository's link to the branch hub through this station's
// checked worker connection: its lists carry the branch and search to the
// hub, and its seating writes carry who made them.

#include "features/lan/worker/hub_worker_client.h"
#include "features/tables/data/tables_repository.h"

namespace qiro::app::lan {

class HubTablesWorkerLink : public tables::TablesWorkerLink {
public:
    explicit HubTablesWorkerLink(HubWorkerClient &worker) : worker_(worker) {}
    LanConnectionState state() const override { return worker_.state(); }
    QCoro::Task<bool> waitForConnection() override;
    QCoro::Task<std::optional<std::vector<Json>>> fetch(QString path, QString branchId, QString search) override;
    QCoro::Task<Json> send(QByteArray method, QString path, Json body) override;
    QCoro::Task<Json> startSession(QString tableId, Json body) override;
    QCoro::Task<Json> releaseTable(QString tableId) override;
    QCoro::Task<Json> joinTables(QString primaryId, QStringList secondaryIds, int guestCount, QString status) override;
    QCoro::Task<Json> unjoinTable(QString primaryId, QString tableId) override;
    QCoro::Task<Json> extendTime(QString sessionId, int totalMinutes) override;
    QCoro::Task<Json> updateSession(QString sessionId, Json body) override;

private:
    HubWorkerClient &worker_;
};

} // namespace qiro::app::lan

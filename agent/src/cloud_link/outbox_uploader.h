#pragma once

// Delivers the outbox of job events to the cloud: a loop with its own retry
// schedule, and a single pass for the moments the agent must deliver what it
// can before it stops.

#include "cloud_link/cloud_link_settings.h"
#include "common/async/cancellation_token.h"
#include "common/async/notifier.h"
#include "db/db_pool.h"
#include "server/client/server_client.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace qiro::agent {

class OutboxUploader : public std::enable_shared_from_this<OutboxUploader> {
public:
    static constexpr int kBatchSize = 50;

    static std::shared_ptr<OutboxUploader> create(DbPool pool, std::shared_ptr<ServerClient> client,
                                                  common::CancellationToken shutdown, CloudLinkSettings settings = {});
    ~OutboxUploader();

    // One pass over the due rows, oldest first, at most 50: a delivered row is
    // deleted, any other stays as it was. Throws AgentError only when the due
    // rows cannot be selected; a row that cannot be read is skipped.
    QCoro::Task<void> flush_pending_events();

    // The loop; ends when the shutdown token is cancelled.
    QCoro::Task<void> run();
    // One pass of the loop (failed rows get their next attempt time).
    QCoro::Task<void> runPass();
    // Ends the loop's current wait at once.
    void wake() { m_wake.notify(); }

    // The loop's delay after `attempts` failed attempts: the jobs' schedule.
    static std::chrono::milliseconds retryDelay(qint64 attempts);

private:
    OutboxUploader() = default;
    QCoro::Task<bool> post(QString serverJobId, common::json::Json body, QString *error);
    void deleteRow(const QString &id);

    DbPool m_pool;
    std::shared_ptr<ServerClient> m_client;
    common::CancellationToken m_shutdown;
    CloudLinkSettings m_settings;
    common::Notifier m_wake;
    QMetaObject::Connection m_authConnection;
};

} // namespace qiro::agent

#pragma once

#include "core/sync/sync_transport.h"

#include <chrono>

namespace qiro::app {

class ApiClient;
class NetworkService;

// Whether the cloud answers, as the app's NetworkService sees it.
class NetworkServiceReachability : public CloudReachability {
    Q_OBJECT
public:
    explicit NetworkServiceReachability(NetworkService &network, QObject *parent = nullptr);
    bool cloudAvailable() const override;

private:
    NetworkService &network_;
};

// Pushes a batch to the cloud in one POST "/v1/vendor/sync/push" and reads
// the per-change answer.
class CloudSyncTransport : public SyncTransport {
public:
    static constexpr std::chrono::milliseconds kTimeout{10000};
    static constexpr const char *kPath = "/v1/vendor/sync/push";

    CloudSyncTransport(ApiClient &client, CloudReachability &reachability);

    QString name() const override { return QStringLiteral("cloud"); }
    bool isAvailable() const override;
    QCoro::Task<SyncBatchResult> pushBatch(std::vector<SyncMutationEnvelope> batch) override;

    // The request body for a batch.
    static Json buildBody(const std::vector<SyncMutationEnvelope> &batch);
    // The result of an answer's "data" for a batch; throws on a wrong shape.
    static SyncBatchResult readAnswer(const Json &data, const QStringList &batchIds);

private:
    ApiClient &client_;
    CloudReachability &reachability_;
};

} // namespace qiro::app

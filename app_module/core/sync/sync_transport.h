#pragma once

#include "core/sync/sync_mutation_envelope.h"
#include "core/sync/sync_types.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <vector>

namespace qiro::app {

// A push destination. pushBatch reports its failures inside the result and
// never throws. Results name changes by their local id.
class SyncTransport {
public:
    virtual ~SyncTransport() = default;
    virtual QString name() const = 0;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<SyncBatchResult> pushBatch(std::vector<SyncMutationEnvelope> batch) = 0;
};

// Whether the cloud answers, and its changes (emitted only on a change).
class CloudReachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool cloudAvailable() const = 0;

signals:
    void connectivityChanged(bool available);
};

} // namespace qiro::app

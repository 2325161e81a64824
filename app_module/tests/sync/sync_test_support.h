/*
 * Scripted doubles that let a test drive the sync code without a network. A push is recorded
 * first, then waits at the gate if hold is set, and is then answered by respond or by accepting
 * every id. Because recording comes first, pushedIds also lists a batch that is still held.
 */
#pragma once

// Fakes and a queue database for the sync tests.

#include "common/async/notifier.h"
#include "common/sqlite/database.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_transport.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace synctest {

using namespace qiro::app;

class FakeReachability : public CloudReachability {
public:
    bool cloudAvailable() const override { return available; }
    void set(bool value) {
        // Setting the current value again emits nothing. Writing the field directly, as the rigs
        // do, changes the answer without any signal.
        if (value == available) return;
        available = value;
        emit connectivityChanged(value);
    }
    bool available = true;
};

// Answers each push with `respond` (default: accepts everything), records
// every batch, and can hold pushes until released.
class FakeTransport : public SyncTransport {
public:
    explicit FakeTransport(QString name) : name_(std::move(name)) {}
    QString name() const override { return name_; }
    bool isAvailable() const override { return available; }
    QCoro::Task<SyncBatchResult> pushBatch(std::vector<SyncMutationEnvelope> batch) override {
        batches.push_back(batch);
        if (hold) {
            ++held;
            // held counts the pushes parked here. Clearing hold does not free them; the gate has
            // to be notified.
            co_await gate.wait();
            --held;
        }
        if (respond) co_return respond(batch);
        SyncBatchResult r;
        for (const auto &e : batch)
            r.succeededIds << e.localId;
        co_return r;
    }
    QStringList pushedIds() const {
        QStringList ids;
        for (const auto &b : batches)
            for (const auto &e : b)
                ids << e.localId + u'/' + e.action;
        return ids;
    }

    bool available = true;
    bool hold = false;
    int held = 0;
    qiro::common::Notifier gate;
    std::function<SyncBatchResult(const std::vector<SyncMutationEnvelope> &)> respond;
    std::vector<std::vector<SyncMutationEnvelope>> batches;

private:
    QString name_;
};

} // namespace synctest

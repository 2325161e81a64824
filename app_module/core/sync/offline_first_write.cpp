#include "core/sync/offline_first_write.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/sync/sync_engine.h"

#include <QLoggingCategory>
#include <QPointer>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcOfflineFirstWrite, "qiro.sync.offline_write")

namespace qiro::app {

bool isCloudRefusal(const AppError &error) {
    const int status = error.statusCode().value_or(0);
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}

bool mayKeepOffline(const std::exception_ptr &failure, OfflineFallback rule) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        if (rule == OfflineFallback::unlessRefused) return !isCloudRefusal(e);
        return e.code() == AppErrorCode::networkError;
    } catch (...) {
        // Not a failure of the call itself (an unreadable answer, a local
        // error after the cloud took it): sending it again could double it.
        return false;
    }
}

namespace {
// The engine's step for one change, run on by itself (a failure of it is logged).
void inBackground(SyncEngine &sync, SyncMutationEnvelope envelope, bool queued) {
    QPointer<SyncEngine> engine(&sync);
    const QString context = envelope.entity + QStringLiteral(" sync");
    common::spawn(
        [engine, queued, envelope = std::move(envelope)]() -> QCoro::Task<void> {
            if (!engine) co_return;
            auto change = envelope;
            if (queued)
                co_await engine->pushQueued(std::move(change));
            else
                co_await engine->stageAndSync(std::move(change));
        },
        context);
}
} // namespace

void stageInBackground(SyncEngine &sync, SyncMutationEnvelope envelope) {
    // The task runs eagerly up to the push, so the row is written before
    // spawn returns.
    inBackground(sync, std::move(envelope), false);
}

void pushQueuedInBackground(SyncEngine &sync, SyncMutationEnvelope envelope) {
    inBackground(sync, std::move(envelope), true);
}

namespace offline_write {

QCoro::Task<void> queue(SyncEngine &sync, SyncMutationEnvelope envelope, QueuedPush push) {
    if (push == QueuedPush::inBackground) {
        stageInBackground(sync, std::move(envelope));
        co_return;
    }
    co_await sync.stageAndSync(std::move(envelope));
}

void logKept(const SyncMutationEnvelope &envelope, const std::exception_ptr &cloudFailure) {
    qCInfo(lcOfflineFirstWrite).noquote()
        << "kept offline and queued:" << envelope.entity << envelope.action << envelope.localId
        << (cloudFailure ? errorText(cloudFailure) : QStringLiteral("cloud away"));
}

void logNotKept(const std::exception_ptr &failure) {
    qCWarning(lcOfflineFirstWrite).noquote() << "change not kept offline:" << errorText(failure);
}

void throwNothingKept() { throw std::logic_error("an offline-first write with neither a cloud call nor a sync queue"); }

} // namespace offline_write

} // namespace qiro::app

#pragma once

// The write that goes to the cloud first and, when the cloud cannot be
// reached, keeps the change in the local database and queues it for the
// sync. The answer is then the kept record with `isOffline` set (state
// objects turn it into OfflineSyncQueuedException). Every repository write
// with an offline fallback goes through it.
//
// Callers build the write as a named value and await `run()` on it, so no
// lambda is turned into a std::function inside the co_await (GCC 12):
//
//     OfflineFirstWrite<Menu> write{
//         .cloud = [&] { return api_.createMenu(payload); },
//         .keepLocally = [&] { return keepNewMenu(payload); },
//         .sync = sync_,
//     };
//     auto answer = co_await write.run();

#include "core/errors/api_response.h"
#include "core/sync/sync_mutation_envelope.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace qiro::app {

class AppError;
class SyncEngine;

// Which failures of the cloud call let the change be kept here instead.
enum class OfflineFallback {
    // Only a failure to reach the cloud (time-outs included); any answer of
    // the cloud reaches the caller.
    networkFailure,
    // Any AppError but a refusal: for writes the cloud takes once per client
    // id, so sending them again after a server error cannot double them.
    unlessRefused,
};

// Whether the answer waits for the sync's first push of the queued change.
enum class QueuedPush { awaited, inBackground };

// The cloud turned the write down for what it holds (a 4xx other than 401,
// 408 and 429): the user has to change it, so it is never queued.
bool isCloudRefusal(const AppError &error);
// Whether a failure of the cloud call lets the change be kept offline.
bool mayKeepOffline(const std::exception_ptr &failure, OfflineFallback rule);

// A change applied to the local database: the record as it now reads here
// (the offline answer) and the change to queue.
template <class T>
struct KeptChange {
    T record;
    SyncMutationEnvelope envelope;
};

// Writes the change to the queue at once; the push runs on without the
// caller (a failure of it is logged).
void stageInBackground(SyncEngine &sync, SyncMutationEnvelope envelope);
// The push of a change already written to the queue (SyncEngine::queueOnly),
// run on without the caller.
void pushQueuedInBackground(SyncEngine &sync, SyncMutationEnvelope envelope);

namespace offline_write {
QCoro::Task<void> queue(SyncEngine &sync, SyncMutationEnvelope envelope, QueuedPush push);
void logKept(const SyncMutationEnvelope &envelope, const std::exception_ptr &cloudFailure);
void logNotKept(const std::exception_ptr &failure);
[[noreturn]] void throwNothingKept();
} // namespace offline_write

template <class T>
struct OfflineFirstWrite {
    using CloudCall = std::function<QCoro::Task<ApiResponse<T>>()>;
    // Applies the change here. None: this change cannot be kept offline, and
    // the cloud's failure reaches the caller. A throw leaves nothing queued.
    using KeepLocally = std::function<std::optional<KeptChange<T>>()>;

    // Empty: the cloud is known to be away; the change is kept at once.
    CloudCall cloud;
    KeepLocally keepLocally;
    // None: nothing can be queued, so nothing is kept, unless
    // queueWithoutEngine is given.
    SyncEngine *sync = nullptr;
    // Without an engine: writes the change's queue row itself; the next
    // engine over that database sends it.
    std::function<void(const SyncMutationEnvelope &)> queueWithoutEngine;
    OfflineFallback fallback = OfflineFallback::networkFailure;
    QueuedPush push = QueuedPush::awaited;
    // Optional: the answer when the change could not be kept (no queue, or
    // keeping it failed); its failure reaches the caller.
    CloudCall whenNotKept;

    QCoro::Task<ApiResponse<T>> run() const;
};

template <class T>
QCoro::Task<ApiResponse<T>> OfflineFirstWrite<T>::run() const {
    std::exception_ptr cloudFailure;
    if (cloud) {
        try {
            co_return co_await cloud();
        } catch (...) {
            cloudFailure = std::current_exception();
        }
        if (!mayKeepOffline(cloudFailure, fallback)) std::rethrow_exception(cloudFailure);
    }
    std::optional<KeptChange<T>> kept;
    std::exception_ptr keepFailure;
    if (sync || queueWithoutEngine) {
        try {
            kept = keepLocally();
        } catch (...) {
            keepFailure = std::current_exception();
        }
    }
    if (kept) {
        offline_write::logKept(kept->envelope, cloudFailure);
        if (sync)
            co_await offline_write::queue(*sync, kept->envelope, push);
        else
            queueWithoutEngine(kept->envelope);
        co_return ApiResponse<T>{std::move(kept->record), std::nullopt, nullptr, true};
    }
    if (whenNotKept) {
        if (keepFailure) offline_write::logNotKept(keepFailure);
        co_return co_await whenNotKept();
    }
    if (keepFailure) std::rethrow_exception(keepFailure);
    if (cloudFailure) std::rethrow_exception(cloudFailure);
    offline_write::throwNothingKept();
}

} // namespace qiro::app

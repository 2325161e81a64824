/*
 * Converts the sync enums to names and back, and builds and searches the answer to a push. The
 * names sit in arrays indexed by enum value, so both directions read the same table. Permanent
 * reasons go through addFailure, which keeps one per id.
 */
#include "core/sync/sync_types.h"

#include <array>

namespace qiro::app {

namespace {
// Entry order has to match the enumerators: pendingDelete has value 3 and reads entry 3. The name
// functions index these arrays directly, so a new enumerator needs its entry here.
const std::array<const char *, 6> kStatus{"synced",        "pendingInsert", "pendingUpdate",
                                          "pendingDelete", "processing",    "failed"};
const std::array<const char *, 4> kStrategy{"hubFirst", "cloudFirst", "localFirst", "directOnlineOnly"};
const std::array<const char *, 3> kDestination{"hub", "cloud", "broadcast"};
} // namespace

QString syncStatusName(SyncStatus status) { return QString::fromLatin1(kStatus[static_cast<size_t>(status)]); }
QString syncStrategyName(SyncStrategy strategy) {
    return QString::fromLatin1(kStrategy[static_cast<size_t>(strategy)]);
}
QString syncTargetDestinationName(SyncTargetDestination destination) {
    return QString::fromLatin1(kDestination[static_cast<size_t>(destination)]);
}

std::optional<SyncStrategy> syncStrategyFromName(const QString &name) {
    for (size_t i = 0; i < kStrategy.size(); ++i)
        if (name == QLatin1String(kStrategy[i])) return static_cast<SyncStrategy>(i);
    return std::nullopt;
}

std::optional<SyncTargetDestination> syncTargetDestinationFromName(const QString &name) {
    for (size_t i = 0; i < kDestination.size(); ++i)
        if (name == QLatin1String(kDestination[i])) return static_cast<SyncTargetDestination>(i);
    return std::nullopt;
}

// The range is checked on the 64-bit value before the cast: 5 gives failed, while 6 and -1 give
// nothing.
std::optional<SyncStatus> syncStatusFromIndex(qint64 index) {
    if (index < 0 || index >= static_cast<qint64>(kStatus.size())) return std::nullopt;
    return static_cast<SyncStatus>(index);
}

// A permanent failure records the same reason for every id; a retryable one lists the ids and
// drops `reason`.
SyncBatchResult SyncBatchResult::failed(const QString &reason, const QStringList &localIds, bool isRetryable) {
    SyncBatchResult r;
    if (isRetryable)
        r.retryableIds = localIds;
    else
        for (const QString &id : localIds)
            r.addFailure(id, reason);
    return r;
}

SyncBatchResult SyncBatchResult::offline(const QStringList &localIds) {
    SyncBatchResult r;
    r.retryableIds = localIds;
    r.unreachable = true;
    return r;
}

bool SyncBatchResult::hasFailure(const QString &localId) const {
    for (const auto &[id, reason] : failedReasons)
        if (id == localId) return true;
    return false;
}

// Empty for an unknown id and also for one recorded with an empty reason; hasFailure tells the two
// apart.
QString SyncBatchResult::failureReason(const QString &localId) const {
    for (const auto &[id, reason] : failedReasons)
        if (id == localId) return reason;
    return {};
}

void SyncBatchResult::addFailure(const QString &localId, const QString &reason) {
    if (!hasFailure(localId)) failedReasons.emplace_back(localId, reason);
}

} // namespace qiro::app

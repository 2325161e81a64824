#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qiro::app {

// State of a queue row, stored by its index (0 to 5).
enum class SyncStatus { synced, pendingInsert, pendingUpdate, pendingDelete, processing, failed };
// Routing preference: only hubFirst is told apart from the rest.
enum class SyncStrategy { hubFirst, cloudFirst, localFirst, directOnlineOnly };
// Recorded with the change; no routing decision reads it.
enum class SyncTargetDestination { hub, cloud, broadcast };

QString syncStatusName(SyncStatus status);
QString syncStrategyName(SyncStrategy strategy);
QString syncTargetDestinationName(SyncTargetDestination destination);
// The value whose name equals `name` exactly, else nothing.
std::optional<SyncStrategy> syncStrategyFromName(const QString &name);
std::optional<SyncTargetDestination> syncTargetDestinationFromName(const QString &name);
std::optional<SyncStatus> syncStatusFromIndex(qint64 index);

// The answer to one push. A local id in none of succeededIds, failedReasons
// and retryableIds counts as omitted.
struct SyncBatchResult {
    QStringList succeededIds;
    QHash<QString, QString> serverIds;
    QHash<QString, std::optional<int>> orderNumbers;
    // Permanent rejections, in the order they were reported.
    std::vector<std::pair<QString, QString>> failedReasons;
    QStringList retryableIds;
    // Of the retryable ids: those the destination could not apply because it
    // does not know the record they name (yet), with its reason.
    QHash<QString, QString> missingRecord;
    // The push got no answer at all (no connection): the rows wait again and
    // the attempt does not count against them.
    bool unreachable = false;
    // The destination refused the whole request (a 4xx on the request itself),
    // so the failure may belong to a single item of it.
    bool requestRejected = false;

    static SyncBatchResult failed(const QString &reason, const QStringList &localIds, bool isRetryable = false);
    static SyncBatchResult offline(const QStringList &localIds);

    bool hasFailure(const QString &localId) const;
    QString failureReason(const QString &localId) const;
    // Records a permanent reason unless the id has one already (the first wins).
    void addFailure(const QString &localId, const QString &reason);
};

} // namespace qiro::app

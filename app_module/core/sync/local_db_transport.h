#pragma once

#include "core/sync/sync_mutation_envelope.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

#include <vector>

namespace qiro::app {

class AppDatabase;

// The sync engine's only way into the offline queue, the table
// "sync_mutations" of the local database. Every operation is one short
// transaction on the event thread (a list of ids is one transaction, not one
// per id); a database error is thrown to the caller.
class LocalDbTransport : public QObject {
    Q_OBJECT
public:
    explicit LocalDbTransport(AppDatabase &database, QObject *parent = nullptr);

    // Writes the envelope as a row and returns the row key it got. A change
    // for a record that already has a change waiting is kept in a row of its
    // own after it (never in place of it); the same change queued again
    // (same mutation id) replaces its own row. The commit is unsynced: in
    // the log at once (a crash of the program keeps it), on disk with the
    // next synced commit (AppDatabase::afterDurable tells when).
    QString queueMutation(const SyncMutationEnvelope &envelope);
    // Every pass and every start put rows left "processing" back to waiting,
    // so this mark and its undo after a push that did not get through need no
    // sync of their own (AppDatabase::transactionUnsynced).
    void markAsProcessing(const QStringList &rowKeys);
    void revertToPending(const QStringList &rowKeys);
    void markAsPending(const QStringList &rowKeys);
    void markAsFailed(const QString &rowKey, const QString &reason);
    void removeMutation(const QString &rowKey);
    void removeMutations(const QStringList &rowKeys);
    // Rows in pendingInsert, pendingUpdate, pendingDelete or failed, in the
    // order they were queued.
    std::vector<SyncMutation> getPendingMutations();
    std::vector<SyncMutation> getUnsettledMutations();
    // The local ids of the unsettled rows of one entity (compared without
    // case), read without the rows' payloads: asked on every queue change.
    std::vector<QString> unsettledLocalIds(const QString &entityType);
    std::vector<SyncMutationEnvelope> getPendingEnvelopes();
    // Returns `processing` rows to pendingInsert, all but those in
    // `inFlight` (rows whose push is still under way in this process).
    int resetStaleProcessingMutations(const QSet<QString> &inFlight = {});
    // Rows with that status; rows not settled and not set aside.
    int countWithStatus(SyncStatus status);
    int waitingCount();

    // Moves a record from its local id to the server's id: the cached copy,
    // the queue rows kept under the local id, and the id fields of the
    // record's waiting changes (whole values only; idempotency keys stay).
    void replaceEntityId(const QString &entityType, const QString &oldId, const QString &newId);
    // The same for many records of one entity type in one transaction.
    void replaceEntityIds(const QString &entityType, const QHash<QString, QString> &oldToNew);

    // Runs the body in one transaction of the queue's database (joining one
    // that is open): the settling of a push and what follows from it commit
    // once. Unsynced: the commit leaves its sync to the log's next one
    // (AppDatabase::afterDurable tells when it is on disk).
    void inOneTransaction(const std::function<void()> &body, bool synced = true);

signals:
    // After every write to the queue.
    void queueChanged();

private:
    void setStatus(const QStringList &rowKeys, SyncStatus status, bool synced = true);
    bool rowExists(const QString &rowKey);
    QString freeKey(const QString &localId);

    AppDatabase &db_;
};

// Rewrites the id fields of one change's data: a key "id" or ending in "_id"
// whose text equals an old id, and the elements of a list under a key ending
// in "_ids", at any depth. "_sync_meta" is left alone. True when it changed.
bool replaceIdFields(Json &data, const QHash<QString, QString> &oldToNew);

} // namespace qiro::app

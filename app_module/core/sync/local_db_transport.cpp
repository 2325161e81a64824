#include "core/sync/local_db_transport.h"

#include "core/database/app_database.h"

#include <QDebug>

namespace qiro::app {

namespace {

const QString kByKey = QStringLiteral("\"local_id\" = ?");
const QString kRowOrder = QStringLiteral("rowid");

std::optional<QString> mutationIdOf(const QString &payload) {
    try {
        const Json decoded = common::json::parseStrict(payload.toStdString());
        const auto meta = decoded.find("_sync_meta");
        if (meta == decoded.end() || !meta->is_object()) return std::nullopt;
        const auto id = meta->find("mutation_id");
        if (id == meta->end() || !id->is_string()) return std::nullopt;
        return QString::fromStdString(id->get<std::string>());
    } catch (...) {
        return std::nullopt;
    }
}

bool isIdKey(const std::string &key) { return key == "id" || (key.size() > 3 && key.ends_with("_id")); }
bool isIdListKey(const std::string &key) { return key.size() > 4 && key.ends_with("_ids"); }

bool replaceText(Json &value, const QHash<QString, QString> &oldToNew) {
    if (!value.is_string()) return false;
    const auto it = oldToNew.constFind(QString::fromStdString(value.get<std::string>()));
    if (it == oldToNew.constEnd()) return false;
    value = it->toStdString();
    return true;
}

bool replaceIn(Json &value, const QHash<QString, QString> &oldToNew, bool top) {
    bool changed = false;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (top && it.key() == "_sync_meta") continue;
            if (isIdKey(it.key()) && replaceText(it.value(), oldToNew)) {
                changed = true;
            } else if (isIdListKey(it.key()) && it.value().is_array()) {
                for (auto &element : it.value())
                    changed = replaceText(element, oldToNew) || changed;
            } else if (it.value().is_structured()) {
                changed = replaceIn(it.value(), oldToNew, false) || changed;
            }
        }
    } else if (value.is_array()) {
        for (auto &element : value)
            if (element.is_structured()) changed = replaceIn(element, oldToNew, false) || changed;
    }
    return changed;
}

SyncMutationsCompanion statusOnly(SyncStatus status) {
    SyncMutationsCompanion c;
    c.syncStatus = static_cast<std::int64_t>(status);
    return c;
}

} // namespace

LocalDbTransport::LocalDbTransport(AppDatabase &database, QObject *parent) : QObject(parent), db_(database) {
    // The wipe empties the queue behind this object's back: its watchers read again.
    connect(&db_, &AppDatabase::wiped, this, &LocalDbTransport::queueChanged);
    // The queue's counts and ids are read after every commit to it: by status
    // they come from this index alone, never from the rows with their payloads
    // (read through every overflow page of a long offline queue).
    try {
        db_.database().exec("CREATE INDEX IF NOT EXISTS sync_mutations_by_status "
                            "ON sync_mutations (sync_status, entity_type, local_id)");
    } catch (const std::exception &e) {
        qWarning().noquote() << "[LocalDbTransport] The queue's status index could not be made:" << e.what();
    }
}

bool LocalDbTransport::rowExists(const QString &rowKey) {
    auto st = db_.database().prepareCached("SELECT 1 FROM sync_mutations WHERE local_id = ?");
    st.bind(1, rowKey);
    return st.step();
}

QString LocalDbTransport::freeKey(const QString &localId) {
    for (int n = 2;; ++n) {
        const QString key = queueKeyFor(localId, n);
        if (!rowExists(key)) return key;
    }
}

QString LocalDbTransport::queueMutation(const SyncMutationEnvelope &e) {
    // In the log once committed, so a crash of the program loses no queued
    // change; the log's sync waits for the next synced commit (or for
    // AppDatabase::afterDurable) instead of holding up the screen that queued it.
    const QString key = db_.transactionUnsynced([&]() -> QString {
        QString key = e.rowKey();
        InsertMode mode = InsertMode::Insert;
        {
            auto st = db_.database().prepareCached("SELECT payload FROM sync_mutations WHERE local_id = ?");
            st.bind(1, key);
            if (st.step()) {
                const auto existing = mutationIdOf(st.get<QString>(0));
                if (existing && *existing == e.mutationId)
                    mode = InsertMode::InsertOrReplace; // the same change queued again
                else
                    key = freeKey(localIdOfQueueKey(key));
            }
        }
        SyncMutationsCompanion row;
        row.localId = key;
        row.entityType = e.entity;
        row.action = e.action;
        row.payload = QString::fromStdString(common::json::dumpOrdered(e.toDatabasePayload()));
        row.syncStatus = static_cast<std::int64_t>(e.syncStatus);
        row.updatedAt = e.updatedAt;
        row.syncErrorMessage = e.errorMessage;
        db_.insert(row, mode);
        return key;
    });
    emit queueChanged();
    return key;
}

void LocalDbTransport::setStatus(const QStringList &rowKeys, SyncStatus status, bool synced) {
    if (rowKeys.isEmpty()) return;
    const SyncMutationsCompanion change = statusOnly(status);
    inOneTransaction(
        [&] {
            for (const QString &key : rowKeys)
                db_.update(change, kByKey, {key});
        },
        synced);
    emit queueChanged();
}

void LocalDbTransport::markAsProcessing(const QStringList &rowKeys) {
    setStatus(rowKeys, SyncStatus::processing, false);
}
void LocalDbTransport::revertToPending(const QStringList &rowKeys) {
    setStatus(rowKeys, SyncStatus::pendingInsert, false);
}
void LocalDbTransport::markAsPending(const QStringList &rowKeys) { setStatus(rowKeys, SyncStatus::pendingInsert); }

void LocalDbTransport::inOneTransaction(const std::function<void()> &body, bool synced) {
    if (synced)
        db_.transaction(body);
    else
        db_.transactionUnsynced(body);
}

void LocalDbTransport::markAsFailed(const QString &rowKey, const QString &reason) {
    SyncMutationsCompanion change = statusOnly(SyncStatus::failed);
    change.syncErrorMessage = std::optional<QString>(reason);
    db_.update(change, kByKey, {rowKey});
    emit queueChanged();
}

void LocalDbTransport::removeMutation(const QString &rowKey) { removeMutations({rowKey}); }

void LocalDbTransport::removeMutations(const QStringList &rowKeys) {
    if (rowKeys.isEmpty()) return;
    db_.transaction([&] {
        for (const QString &key : rowKeys)
            db_.deleteRows(AppDatabase::syncMutations(), kByKey, {key});
    });
    emit queueChanged();
}

std::vector<SyncMutation> LocalDbTransport::getPendingMutations() {
    return db_.select<SyncMutation>(AppDatabase::syncMutations(), QStringLiteral("\"sync_status\" IN (1, 2, 3, 5)"), {},
                                    kRowOrder);
}

std::vector<SyncMutation> LocalDbTransport::getUnsettledMutations() {
    return db_.select<SyncMutation>(AppDatabase::syncMutations(), QStringLiteral("\"sync_status\" IN (1, 2, 3, 4, 5)"),
                                    {}, kRowOrder);
}

std::vector<QString> LocalDbTransport::unsettledLocalIds(const QString &entityType) {
    auto st = db_.database().prepareCached("SELECT local_id, entity_type FROM sync_mutations "
                                           "WHERE sync_status IN (1, 2, 3, 4, 5) ORDER BY rowid");
    std::vector<QString> out;
    const QString wanted = entityType.toLower();
    while (st.step())
        if (st.get<QString>(1).toLower() == wanted) out.push_back(st.get<QString>(0));
    return out;
}

std::vector<SyncMutationEnvelope> LocalDbTransport::getPendingEnvelopes() {
    std::vector<SyncMutationEnvelope> out;
    for (const SyncMutation &row : getPendingMutations())
        out.push_back(SyncMutationEnvelope::fromDatabase(row));
    return out;
}

int LocalDbTransport::resetStaleProcessingMutations(const QSet<QString> &inFlight) {
    if (inFlight.isEmpty()) {
        const auto n = db_.update(statusOnly(SyncStatus::pendingInsert), QStringLiteral("\"sync_status\" = 4"));
        if (n > 0) emit queueChanged();
        return static_cast<int>(n);
    }
    QStringList stale;
    auto st = db_.database().prepareCached("SELECT local_id FROM sync_mutations WHERE sync_status = 4");
    while (st.step()) {
        const QString key = st.get<QString>(0);
        if (!inFlight.contains(key)) stale << key;
    }
    if (stale.isEmpty()) return 0;
    setStatus(stale, SyncStatus::pendingInsert, false);
    return static_cast<int>(stale.size());
}

int LocalDbTransport::countWithStatus(SyncStatus status) {
    auto st = db_.database().prepareCached("SELECT COUNT(*) FROM sync_mutations WHERE sync_status = ?");
    st.bind(1, static_cast<std::int64_t>(status));
    st.step();
    return static_cast<int>(st.get<std::int64_t>(0));
}

int LocalDbTransport::waitingCount() {
    auto st = db_.database().prepareCached("SELECT COUNT(*) FROM sync_mutations WHERE sync_status IN (1, 2, 3, 4)");
    st.step();
    return static_cast<int>(st.get<std::int64_t>(0));
}

void LocalDbTransport::replaceEntityId(const QString &entityType, const QString &oldId, const QString &newId) {
    replaceEntityIds(entityType, {{oldId, newId}});
}

void LocalDbTransport::replaceEntityIds(const QString &entityType, const QHash<QString, QString> &given) {
    QHash<QString, QString> oldToNew;
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        if (!it.key().isEmpty() && !it.value().isEmpty() && it.key() != it.value())
            oldToNew.insert(it.key(), it.value());
    if (oldToNew.isEmpty()) return;
    const QString entity = entityType.toLower();
    bool queueTouched = false;
    db_.transaction([&] {
        // 1. The cached copy of each record.
        for (auto it = oldToNew.cbegin(); it != oldToNew.cend(); ++it)
            db_.replaceEntityIdInLocalTables(entityType, it.key(), it.value());

        // 2. Queue rows kept under an old id (the record's later changes) take
        // the new id, and 3. the id fields of the entity's waiting changes are
        // rewritten, whole values only; "_sync_meta" (the idempotency key) stays.
        struct Rewrite {
            QString key;
            QString newKey;
            std::optional<QString> payload;
        };
        std::vector<Rewrite> rewrites;
        {
            // Each order's rename runs it: kept prepared.
            auto st = db_.database().prepareCached(
                "SELECT local_id, entity_type, payload, sync_status FROM sync_mutations ORDER BY rowid");
            while (st.step()) {
                Rewrite r;
                r.key = st.get<QString>(0);
                const QString base = localIdOfQueueKey(r.key);
                if (const auto it = oldToNew.constFind(base); it != oldToNew.constEnd())
                    r.newKey = r.key == base ? *it : *it + r.key.mid(base.size());
                const bool sameEntity = st.get<QString>(1).toLower() == entity;
                const auto status = st.get<std::int64_t>(3);
                if (sameEntity && status != static_cast<std::int64_t>(SyncStatus::processing)) {
                    const QString text = st.get<QString>(2);
                    bool mentions = oldToNew.size() > 8;
                    for (auto it = oldToNew.cbegin(); it != oldToNew.cend() && !mentions; ++it)
                        mentions = text.contains(it.key());
                    if (mentions) {
                        try {
                            Json payload = common::json::parseStrict(text.toStdString());
                            if (replaceIdFields(payload, oldToNew))
                                r.payload = QString::fromStdString(common::json::dumpOrdered(payload));
                        } catch (...) {
                            // A payload that is no JSON keeps its text.
                        }
                    }
                }
                if (!r.newKey.isEmpty() || r.payload) rewrites.push_back(std::move(r));
            }
        }
        for (Rewrite &r : rewrites) {
            SyncMutationsCompanion change;
            if (!r.newKey.isEmpty())
                change.localId = rowExists(r.newKey) ? freeKey(localIdOfQueueKey(r.newKey)) : r.newKey;
            if (r.payload) change.payload = *r.payload;
            db_.update(change, kByKey, {r.key});
        }
        queueTouched = !rewrites.empty();
    });
    if (queueTouched) emit queueChanged();
}

bool replaceIdFields(Json &data, const QHash<QString, QString> &oldToNew) { return replaceIn(data, oldToNew, true); }

} // namespace qiro::app

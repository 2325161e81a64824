#include "core/sync/local_db_transport.h"

#include "common/sqlite/database.h"
#include "common/sqlite/statement.h"
#include "common/sqlite/transaction.h"

#include <stdexcept>

namespace qiro::app {

namespace {

using common::sqlite::Database;
using common::sqlite::Transaction;

const char *kRowColumns =
    "SELECT local_id, entity_type, action, payload, sync_status, updated_at, sync_error_message FROM sync_mutations ";

bool hasTable(Database &db, const char *name) {
    auto st = db.prepareCached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, name);
    return st.step();
}

bool rowExists(Database &db, const QString &key) {
    auto st = db.prepareCached("SELECT 1 FROM sync_mutations WHERE local_id = ?");
    st.bind(1, key);
    return st.step();
}

QString freeKey(Database &db, const QString &localId, int from = 2) {
    for (int n = from;; ++n) {
        const QString key = queueKeyFor(localId, n);
        if (!rowExists(db, key)) return key;
    }
}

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

// The cached copy of a record: its id column, and "id" in its payload.
void renameCachedRow(Database &db, const char *table, const QString &oldId, const QString &newId, bool byClientId) {
    if (!hasTable(db, table)) return;
    const std::string select = std::string("SELECT id, payload_json FROM ") + table +
                               (byClientId ? " WHERE id = ?1 OR client_order_id = ?1" : " WHERE id = ?1");
    QString rowId;
    std::optional<QString> payload;
    int matches = 0;
    {
        auto st = db.prepare(select);
        st.bind(1, oldId);
        while (st.step()) {
            ++matches;
            rowId = st.get<QString>(0);
            payload = st.get<std::optional<QString>>(1);
        }
    }
    if (matches == 0) return;
    if (matches > 1) throw std::runtime_error("more than one cached row matches the id being replaced");
    std::optional<QString> rewritten;
    if (payload) {
        try {
            Json decoded = common::json::parseStrict(payload->toStdString());
            if (decoded.is_object()) {
                decoded["id"] = newId.toStdString();
                rewritten = QString::fromStdString(common::json::dumpOrdered(decoded));
            }
        } catch (...) {
        }
    }
    auto up = db.prepare(std::string("UPDATE ") + table +
                         " SET id = ?1, payload_json = COALESCE(?2, payload_json) WHERE id = ?3");
    up.bind(1, newId).bind(2, rewritten).bind(3, rowId);
    up.step();
}

void renameSimpleRow(Database &db, const char *table, const QString &oldId, const QString &newId) {
    if (!hasTable(db, table)) return;
    auto st = db.prepare(std::string("UPDATE ") + table + " SET id = ? WHERE id = ?");
    st.bind(1, newId).bind(2, oldId);
    st.step();
}

} // namespace

LocalDbTransport::LocalDbTransport(DatabaseSource database, QObject *parent)
    : QObject(parent), database_(std::move(database)) {}

QString LocalDbTransport::queueMutation(const SyncMutationEnvelope &e) {
    Database &d = db();
    Transaction tx(d);
    QString key = e.rowKey();
    bool replace = false;
    {
        auto st = d.prepareCached("SELECT payload FROM sync_mutations WHERE local_id = ?");
        st.bind(1, key);
        if (st.step()) {
            const auto existing = mutationIdOf(st.get<QString>(0));
            if (existing && *existing == e.mutationId)
                replace = true;
            else
                key = freeKey(d, localIdOfQueueKey(key));
        }
    }
    if (replace) {
        auto del = d.prepareCached("DELETE FROM sync_mutations WHERE local_id = ?");
        del.bind(1, key);
        del.step();
    }
    auto st = d.prepareCached("INSERT INTO sync_mutations (local_id, entity_type, action, payload, sync_status, "
                              "updated_at, sync_error_message) VALUES (?, ?, ?, ?, ?, ?, ?)");
    st.bindAll(key, e.entity, e.action, common::json::dumpOrdered(e.toDatabasePayload()),
               static_cast<std::int64_t>(e.syncStatus), static_cast<std::int64_t>(e.updatedAt.toSecsSinceEpoch()),
               e.errorMessage);
    st.step();
    tx.commit();
    emit queueChanged();
    return key;
}

void LocalDbTransport::setStatus(const QStringList &rowKeys, SyncStatus status) {
    if (rowKeys.isEmpty()) return;
    Database &d = db();
    Transaction tx(d);
    for (const QString &key : rowKeys) {
        auto st = d.prepareCached("UPDATE sync_mutations SET sync_status = ? WHERE local_id = ?");
        st.bindAll(static_cast<std::int64_t>(status), key);
        st.step();
    }
    tx.commit();
    emit queueChanged();
}

void LocalDbTransport::markAsProcessing(const QStringList &rowKeys) { setStatus(rowKeys, SyncStatus::processing); }
void LocalDbTransport::markAsPending(const QStringList &rowKeys) { setStatus(rowKeys, SyncStatus::pendingInsert); }

void LocalDbTransport::markAsFailed(const QString &rowKey, const QString &reason) {
    auto st =
        db().prepareCached("UPDATE sync_mutations SET sync_status = 5, sync_error_message = ? WHERE local_id = ?");
    st.bindAll(reason, rowKey);
    st.step();
    emit queueChanged();
}

void LocalDbTransport::removeMutation(const QString &rowKey) { removeMutations({rowKey}); }

void LocalDbTransport::removeMutations(const QStringList &rowKeys) {
    if (rowKeys.isEmpty()) return;
    Database &d = db();
    Transaction tx(d);
    for (const QString &key : rowKeys) {
        auto st = d.prepareCached("DELETE FROM sync_mutations WHERE local_id = ?");
        st.bind(1, key);
        st.step();
    }
    tx.commit();
    emit queueChanged();
}

std::vector<SyncMutation> LocalDbTransport::readRows(const char *where) {
    std::vector<SyncMutation> rows;
    auto st = db().prepare(std::string(kRowColumns) + where);
    while (st.step()) {
        SyncMutation r;
        r.localId = st.get<QString>(0);
        r.entityType = st.get<QString>(1);
        r.action = st.get<QString>(2);
        r.payload = st.get<QString>(3);
        r.syncStatus = st.get<std::int64_t>(4);
        r.updatedAt = st.get<std::int64_t>(5);
        r.syncErrorMessage = st.get<std::optional<QString>>(6);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<SyncMutation> LocalDbTransport::getPendingMutations() {
    return readRows("WHERE sync_status IN (1, 2, 3, 5) ORDER BY rowid");
}

std::vector<SyncMutation> LocalDbTransport::getUnsettledMutations() {
    return readRows("WHERE sync_status IN (1, 2, 3, 4, 5) ORDER BY rowid");
}

std::vector<SyncMutationEnvelope> LocalDbTransport::getPendingEnvelopes() {
    std::vector<SyncMutationEnvelope> out;
    for (const SyncMutation &row : getPendingMutations())
        out.push_back(SyncMutationEnvelope::fromDatabase(row));
    return out;
}

int LocalDbTransport::resetStaleProcessingMutations() {
    Database &d = db();
    auto st = d.prepareCached("UPDATE sync_mutations SET sync_status = 1 WHERE sync_status = 4");
    st.step();
    const int n = static_cast<int>(d.changes());
    if (n > 0) emit queueChanged();
    return n;
}

int LocalDbTransport::countWithStatus(SyncStatus status) {
    auto st = db().prepareCached("SELECT COUNT(*) FROM sync_mutations WHERE sync_status = ?");
    st.bind(1, static_cast<std::int64_t>(status));
    st.step();
    return static_cast<int>(st.get<std::int64_t>(0));
}

int LocalDbTransport::waitingCount() {
    auto st = db().prepareCached("SELECT COUNT(*) FROM sync_mutations WHERE sync_status IN (1, 2, 3, 4)");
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
    Database &d = db();
    Transaction tx(d);
    const QString entity = entityType.toLower();

    // 1. The cached copy of each record.
    for (auto it = oldToNew.cbegin(); it != oldToNew.cend(); ++it) {
        if (entity == u"food")
            renameSimpleRow(d, "foods", it.key(), it.value());
        else if (entity == u"menu")
            renameSimpleRow(d, "menus", it.key(), it.value());
        else if (entity == u"category")
            renameSimpleRow(d, "categories", it.key(), it.value());
        else if (entity == u"order")
            renameCachedRow(d, "local_orders", it.key(), it.value(), true);
        else if (entity == u"print_routing_rule")
            renameCachedRow(d, "local_print_rules", it.key(), it.value(), false);
    }

    // 2. Queue rows kept under the old id (the record's later changes), and
    // 3. the id fields of the record type's waiting changes, whole values only.
    struct Rewrite {
        QString key;
        QString newKey;
        std::optional<QString> payload;
    };
    std::vector<Rewrite> rewrites;
    {
        auto st = d.prepare("SELECT local_id, entity_type, payload, sync_status FROM sync_mutations ORDER BY rowid");
        while (st.step()) {
            Rewrite r;
            r.key = st.get<QString>(0);
            const QString rowEntity = st.get<QString>(1).toLower();
            const qint64 status = st.get<std::int64_t>(3);
            const QString base = localIdOfQueueKey(r.key);
            if (const auto it = oldToNew.constFind(base); it != oldToNew.constEnd())
                r.newKey = r.key == base ? *it : *it + r.key.mid(base.size());
            if (rowEntity == entity && status != static_cast<qint64>(SyncStatus::processing)) {
                const QString text = st.get<QString>(2);
                bool mentions = false;
                for (auto it = oldToNew.cbegin(); it != oldToNew.cend() && !mentions; ++it)
                    mentions = text.contains(it.key());
                if (mentions) {
                    try {
                        Json payload = common::json::parseStrict(text.toStdString());
                        if (replaceIdFields(payload, oldToNew))
                            r.payload = QString::fromStdString(common::json::dumpOrdered(payload));
                    } catch (...) {
                    }
                }
            }
            if (!r.newKey.isEmpty() || r.payload) rewrites.push_back(std::move(r));
        }
    }
    for (Rewrite &r : rewrites) {
        QString key = r.key;
        if (!r.newKey.isEmpty()) {
            key = rowExists(d, r.newKey) ? freeKey(d, localIdOfQueueKey(r.newKey)) : r.newKey;
        }
        auto up = d.prepareCached(
            "UPDATE sync_mutations SET local_id = ?1, payload = COALESCE(?2, payload) WHERE local_id = ?3");
        up.bindAll(key, r.payload, r.key);
        up.step();
    }
    tx.commit();
    if (!rewrites.empty()) emit queueChanged();
}

bool replaceIdFields(Json &data, const QHash<QString, QString> &oldToNew) { return replaceIn(data, oldToNew, true); }

} // namespace qiro::app

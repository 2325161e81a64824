// Stored rows: what the app keeps in its SQLite file and reads back. A sync
// row whose payload is the input (read as the sync queue reads it, written
// and read again), and cloud records turned into local rows, stored in a real
// database file, selected and turned back into records.

#include "common/sqlite/database.h"
#include "core/database/app_database.h"
#include "core/database/local_entities.h"
#include "core/database/sync_mutation_entity.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/sync/sync_mutation_envelope.h"
#include "fuzz_support.h"

#include <QTemporaryDir>

#include <memory>

using namespace qiro::app;
using qiro::common::json::Json;
using qiro::fuzz::refusalAllowed;

namespace {

// The order of the members is the order of setup: the folder exists before its path is read, and
// the connection opens before the database that uses it. Teardown runs in reverse, so the database
// goes before its folder.
struct Store {
    QTemporaryDir dir;
    FixedAppPaths paths{dir.path()};
    std::unique_ptr<DatabaseConnection> connection = createDatabaseConnection(paths);
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(*connection);
};

// Shared by all inputs, which is why each store step below has to empty its table again.
Store *store = nullptr;

// Entity appears in no parameter, so callers must name it; the other types are deduced.
template <class Entity, class Companion, class ToRecord>
void storeAndReadBackWith(const TableDef &table, const Companion &row, const ToRecord &toRecord) {
    refusalAllowed([&] {
        store->db->insert(row, InsertMode::InsertOrReplace);
        for (const Entity &e : store->db->select<Entity>(table))
            (void)qiro::common::json::dumpOrdered(toRecord(e));
    });
    // In its own refusalAllowed, so the table is emptied even when the insert or the read back
    // threw. Otherwise the select of a later input would also return this row.
    refusalAllowed([&] { store->db->deleteRows(table); });
}

// Takes a plain function; the overload below takes a const member function of AppDatabase. The
// type of the last argument picks between them and also gives Entity.
template <class Entity, class Companion>
void storeAndReadBack(const TableDef &table, const Companion &row, Json (*toRecord)(const Entity &)) {
    storeAndReadBackWith<Entity>(table, row, toRecord);
}

// The database's own mapping back to a record.
template <class Entity, class Companion>
void storeAndReadBack(const TableDef &table, const Companion &row,
                      Json (AppDatabase::*toRecord)(const Entity &) const) {
    storeAndReadBackWith<Entity>(table, row, [toRecord](const Entity &e) { return (store->db.get()->*toRecord)(e); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qiro::fuzz::startQt();
    store = new Store; // lives for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes = qiro::fuzz::textOf(data, size);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));

    SyncMutation row;
    // The input size picks one of four ids: 6 bytes give "local-1#q2".
    row.localId = QStringLiteral("local-1#q") + QString::number(size % 4);
    row.entityType = QStringLiteral("order");
    row.action = QStringLiteral("create");
    row.payload = text;
    // Gives a status from 0 to 7, for example 3 for a first byte of 11. Empty input has no first
    // byte to read, so it gets 0.
    row.syncStatus = size > 0 ? data[0] % 8 : 0;
    row.updatedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // A round trip without the database: the payload is parsed, written as the app writes it, and
    // the written text must be readable again unless it is refused.
    refusalAllowed([&] {
        const SyncMutationEnvelope envelope = SyncMutationEnvelope::fromDatabase(row);
        SyncMutation again = row;
        again.payload = QString::fromStdString(qiro::common::json::dumpOrdered(envelope.toDatabasePayload()));
        (void)SyncMutationEnvelope::fromDatabase(again).toServerPushPayload();
    });
    // Runs before the JSON check below, so text that is no JSON is stored as a payload too. The
    // plus sign turns the lambda into a function pointer; without it the compiler could not deduce
    // Entity.
    storeAndReadBack(
        AppDatabase::syncMutations(), row.toCompanion(),
        +[](const SyncMutation &m) { return SyncMutationEnvelope::fromDatabase(m).toDatabasePayload(); });

    Json record;
    try {
        record = qiro::common::json::parseStrict(bytes);
    } catch (const qiro::common::json::JsonError &) {
        return 0;
    }
    if (!record.is_object()) return 0;
    AppDatabase &db = *store->db;
    // The same object is tried as five kinds of record. The conversion to a row runs before
    // storeAndReadBack is entered, so it needs this outer refusalAllowed, and a record refused as
    // an order still gets its turn as a table.
    refusalAllowed([&] {
        storeAndReadBack(AppDatabase::localOrders(), db.orderToCompanion(record), &AppDatabase::entityToOrder);
    });
    refusalAllowed([&] {
        storeAndReadBack(AppDatabase::localTables(), db.tableToCompanion(record), &AppDatabase::entityToTable);
    });
    refusalAllowed([&] {
        storeAndReadBack(AppDatabase::localTableGroups(), db.tableGroupToCompanion(record),
                         &AppDatabase::entityToTableGroup);
    });
    refusalAllowed([&] {
        storeAndReadBack(AppDatabase::localPrinters(), db.printerToCompanion(record), &AppDatabase::entityToPrinter);
    });
    refusalAllowed([&] {
        storeAndReadBack(AppDatabase::localPrintRules(), db.printRuleToCompanion(record),
                         &AppDatabase::entityToPrintRule);
    });
    return 0;
}

/*
 * Turns SQLite rows into typed records, and those records into partial rows, text, JSON and
 * hashes, for five local tables. Each table has one field list, a tuple that ties an SQL column
 * and a member name to the matching members of the entity and its companion. The methods hand that
 * list to the templates in row_fields.h, which walk it from front to back. Data comes in through
 * fromRow, goes from entity to partial row through toCompanion, and leaves through toRow as column
 * values for the table that table() names. The lists are the only shared state and stay constant
 * once built.
 */
#include "core/database/local_entities.h"

#include "common/sqlite/statement.h"
#include "core/database/row_fields.h"
#include "core/database/table_schema.h"

namespace qiro::app {

namespace {

// A new order column needs a member in both structs and an entry here. A member missing from the
// list still compiles and still counts in the defaulted ==, but it is not read, hashed, printed or
// written. rows::column deduces one T from both member pointers, so std::optional<QString> in the
// entity against Value<QString> in the companion is a compile error. A misspelt column name, or a
// pointer to another member of the same type, compiles without complaint.
const auto &localOrderFields() {
    // Built on the first call and kept until the program ends; the language guarantees a single
    // initialisation even when several threads arrive together. The entries hold only pointers to
    // literals and member pointers, so building the list needs no database.
    static const auto fields = std::make_tuple(
        rows::column("id", "id", &LocalOrderEntity::id, &LocalOrdersCompanion::id),
        rows::column("client_order_id", "clientOrderId", &LocalOrderEntity::clientOrderId,
                     &LocalOrdersCompanion::clientOrderId),
        rows::column("order_number", "orderNumber", &LocalOrderEntity::orderNumber, &LocalOrdersCompanion::orderNumber),
        rows::column("branch_id", "branchId", &LocalOrderEntity::branchId, &LocalOrdersCompanion::branchId),
        rows::column("branch_name", "branchName", &LocalOrderEntity::branchName, &LocalOrdersCompanion::branchName),
        rows::column("venue_id", "venueId", &LocalOrderEntity::venueId, &LocalOrdersCompanion::venueId),
        rows::column("status", "status", &LocalOrderEntity::status, &LocalOrdersCompanion::status),
        rows::column("fulfillment_type", "fulfillmentType", &LocalOrderEntity::fulfillmentType,
                     &LocalOrdersCompanion::fulfillmentType),
        rows::column("order_source", "orderSource", &LocalOrderEntity::orderSource, &LocalOrdersCompanion::orderSource),
        rows::column("total", "total", &LocalOrderEntity::total, &LocalOrdersCompanion::total),
        rows::column("subtotal", "subtotal", &LocalOrderEntity::subtotal, &LocalOrdersCompanion::subtotal),
        rows::column("discount_amount", "discountAmount", &LocalOrderEntity::discountAmount,
                     &LocalOrdersCompanion::discountAmount),
        rows::column("tax_amount", "taxAmount", &LocalOrderEntity::taxAmount, &LocalOrdersCompanion::taxAmount),
        rows::column("delivery_fee", "deliveryFee", &LocalOrderEntity::deliveryFee, &LocalOrdersCompanion::deliveryFee),
        rows::column("tip", "tip", &LocalOrderEntity::tip, &LocalOrdersCompanion::tip),
        rows::column("placed_at", "placedAt", &LocalOrderEntity::placedAt, &LocalOrdersCompanion::placedAt),
        rows::column("accepted_at", "acceptedAt", &LocalOrderEntity::acceptedAt, &LocalOrdersCompanion::acceptedAt),
        rows::column("completed_at", "completedAt", &LocalOrderEntity::completedAt, &LocalOrdersCompanion::completedAt),
        rows::column("cancelled_at", "cancelledAt", &LocalOrderEntity::cancelledAt, &LocalOrdersCompanion::cancelledAt),
        rows::column("customer_name", "customerName", &LocalOrderEntity::customerName,
                     &LocalOrdersCompanion::customerName),
        rows::column("customer_phone", "customerPhone", &LocalOrderEntity::customerPhone,
                     &LocalOrdersCompanion::customerPhone),
        rows::column("business_date", "businessDate", &LocalOrderEntity::businessDate,
                     &LocalOrdersCompanion::businessDate),
        rows::column("table_id", "tableId", &LocalOrderEntity::tableId, &LocalOrdersCompanion::tableId),
        rows::column("dining_table_name", "diningTableName", &LocalOrderEntity::diningTableName,
                     &LocalOrdersCompanion::diningTableName),
        rows::column("delivery_address", "deliveryAddress", &LocalOrderEntity::deliveryAddress,
                     &LocalOrdersCompanion::deliveryAddress),
        rows::column("customer_notes", "customerNotes", &LocalOrderEntity::customerNotes,
                     &LocalOrdersCompanion::customerNotes),
        rows::column("cancellation_reason", "cancellationReason", &LocalOrderEntity::cancellationReason,
                     &LocalOrdersCompanion::cancellationReason),
        rows::column("payload_json", "payloadJson", &LocalOrderEntity::payloadJson, &LocalOrdersCompanion::payloadJson),
        rows::column("local_updated_at", "localUpdatedAt", &LocalOrderEntity::localUpdatedAt,
                     &LocalOrdersCompanion::localUpdatedAt));
    // Hands out a reference to the static tuple, so the list is not rebuilt or copied for each
    // row.
    return fields;
}

// The order of the entries is the order in which columns are read, fed to the hash, printed and
// added to RowValues. Moving an entry therefore changes the toString text, while each value still
// reaches its own column because columns are addressed by name.
const auto &localTableFields() {
    // The type of a member picks its reader: capacity is fetched with
    // row.get<std::optional<std::int64_t>>, isActive with row.get<bool>, and localUpdatedAt with
    // readDateTime.
    static const auto fields = std::make_tuple(
        rows::column("id", "id", &LocalTableEntity::id, &LocalTablesCompanion::id),
        rows::column("branch_id", "branchId", &LocalTableEntity::branchId, &LocalTablesCompanion::branchId),
        rows::column("venue_id", "venueId", &LocalTableEntity::venueId, &LocalTablesCompanion::venueId),
        rows::column("table_group_id", "tableGroupId", &LocalTableEntity::tableGroupId,
                     &LocalTablesCompanion::tableGroupId),
        rows::column("table_number", "tableNumber", &LocalTableEntity::tableNumber, &LocalTablesCompanion::tableNumber),
        rows::column("name", "name", &LocalTableEntity::name, &LocalTablesCompanion::name),
        rows::column("capacity", "capacity", &LocalTableEntity::capacity, &LocalTablesCompanion::capacity),
        rows::column("seating_duration_minutes", "seatingDurationMinutes", &LocalTableEntity::seatingDurationMinutes,
                     &LocalTablesCompanion::seatingDurationMinutes),
        rows::column("is_active", "isActive", &LocalTableEntity::isActive, &LocalTablesCompanion::isActive),
        rows::column("is_joined_child", "isJoinedChild", &LocalTableEntity::isJoinedChild,
                     &LocalTablesCompanion::isJoinedChild),
        rows::column("joined_parent_table_id", "joinedParentTableId", &LocalTableEntity::joinedParentTableId,
                     &LocalTablesCompanion::joinedParentTableId),
        rows::column("status", "status", &LocalTableEntity::status, &LocalTablesCompanion::status),
        rows::column("payload_json", "payloadJson", &LocalTableEntity::payloadJson, &LocalTablesCompanion::payloadJson),
        rows::column("local_updated_at", "localUpdatedAt", &LocalTableEntity::localUpdatedAt,
                     &LocalTablesCompanion::localUpdatedAt));
    return fields;
}

// The two strings of an entry serve different sides: sort_order is the name used to read and write
// the column, sortOrder is the key in toJson and the label in toString. Changing the second alters
// that output without touching the database.
const auto &localTableGroupFields() {
    static const auto fields = std::make_tuple(
        rows::column("id", "id", &LocalTableGroupEntity::id, &LocalTableGroupsCompanion::id),
        rows::column("branch_id", "branchId", &LocalTableGroupEntity::branchId, &LocalTableGroupsCompanion::branchId),
        rows::column("venue_id", "venueId", &LocalTableGroupEntity::venueId, &LocalTableGroupsCompanion::venueId),
        rows::column("name", "name", &LocalTableGroupEntity::name, &LocalTableGroupsCompanion::name),
        rows::column("sort_order", "sortOrder", &LocalTableGroupEntity::sortOrder,
                     &LocalTableGroupsCompanion::sortOrder),
        rows::column("is_active", "isActive", &LocalTableGroupEntity::isActive, &LocalTableGroupsCompanion::isActive),
        rows::column("payload_json", "payloadJson", &LocalTableGroupEntity::payloadJson,
                     &LocalTableGroupsCompanion::payloadJson),
        rows::column("local_updated_at", "localUpdatedAt", &LocalTableGroupEntity::localUpdatedAt,
                     &LocalTableGroupsCompanion::localUpdatedAt));
    return fields;
}

// payload_json is listed with rows::column and not rows::jsonColumn, so its text is carried as
// stored and no converter decodes it.
const auto &localPrintRuleFields() {
    static const auto fields = std::make_tuple(
        rows::column("id", "id", &LocalPrintRuleEntity::id, &LocalPrintRulesCompanion::id),
        rows::column("branch_id", "branchId", &LocalPrintRuleEntity::branchId, &LocalPrintRulesCompanion::branchId),
        rows::column("venue_id", "venueId", &LocalPrintRuleEntity::venueId, &LocalPrintRulesCompanion::venueId),
        rows::column("printer_id", "printerId", &LocalPrintRuleEntity::printerId, &LocalPrintRulesCompanion::printerId),
        rows::column("template_kind", "templateKind", &LocalPrintRuleEntity::templateKind,
                     &LocalPrintRulesCompanion::templateKind),
        rows::column("copies", "copies", &LocalPrintRuleEntity::copies, &LocalPrintRulesCompanion::copies),
        rows::column("is_active", "isActive", &LocalPrintRuleEntity::isActive, &LocalPrintRulesCompanion::isActive),
        rows::column("payload_json", "payloadJson", &LocalPrintRuleEntity::payloadJson,
                     &LocalPrintRulesCompanion::payloadJson),
        rows::column("local_updated_at", "localUpdatedAt", &LocalPrintRuleEntity::localUpdatedAt,
                     &LocalPrintRulesCompanion::localUpdatedAt));
    return fields;
}

// Printers have no venue_id entry, unlike the other four lists, so code meant for all five tables
// cannot count on a venueId member. rowid is in none of the lists: the entities have no such
// member to point at, and rows::row and rows::text take it straight from the companion.
const auto &localPrinterFields() {
    static const auto fields = std::make_tuple(
        rows::column("id", "id", &LocalPrinterEntity::id, &LocalPrintersCompanion::id),
        rows::column("branch_id", "branchId", &LocalPrinterEntity::branchId, &LocalPrintersCompanion::branchId),
        rows::column("name", "name", &LocalPrinterEntity::name, &LocalPrintersCompanion::name),
        rows::column("device_id", "deviceId", &LocalPrinterEntity::deviceId, &LocalPrintersCompanion::deviceId),
        rows::column("is_active", "isActive", &LocalPrinterEntity::isActive, &LocalPrintersCompanion::isActive),
        rows::column("payload_json", "payloadJson", &LocalPrinterEntity::payloadJson,
                     &LocalPrintersCompanion::payloadJson),
        rows::column("local_updated_at", "localUpdatedAt", &LocalPrinterEntity::localUpdatedAt,
                     &LocalPrintersCompanion::localUpdatedAt));
    return fields;
}

} // namespace

// Starts from a default-built entity and overwrites each listed member with the column of that
// entry. Columns are looked up by name, so the query may return them in any order, but it has to
// supply all of them under these names.
LocalOrderEntity LocalOrderEntity::fromRow(const common::sqlite::Statement &row) {
    return rows::read<LocalOrderEntity>(row, localOrderFields());
}

// Feeds all listed members to the hash, in line with the defaulted ==, which compares all members.
// Two copies of one order that differ only in localUpdatedAt are unequal, so a QSet keeps both.
size_t qHash(const LocalOrderEntity &row, size_t seed) { return rows::hash(row, seed, localOrderFields()); }

// Assigns each listed member without testing it: a null acceptedAt is passed on as a null value
// and not skipped. rowid is not listed, so it stays empty in the result.
LocalOrdersCompanion LocalOrderEntity::toCompanion() const {
    return rows::companionOf<LocalOrdersCompanion>(*this, localOrderFields());
}

// Gives "LocalOrderEntity(id: ..., clientOrderId: ..., ...)". The record name is a literal, so it
// has to be changed by hand when the type is renamed.
QString LocalOrderEntity::toString() const { return rows::text("LocalOrderEntity", *this, localOrderFields()); }

// Keys are member names, such as placedAt, and not column names, such as placed_at, so the object
// cannot serve as a map of columns.
common::json::Json LocalOrderEntity::toJson() const { return rows::json(*this, localOrderFields()); }

// Static, so generic code can get from the companion type to its table definition without having a
// record at hand.
const TableDef &LocalOrdersCompanion::table() { return schema::localOrders(); }

// Each column goes to RowValues::add under its SQL name, still in its Value wrapper; rowid is
// copied separately once the list is done.
RowValues LocalOrdersCompanion::toRow() const { return rows::row(*this, localOrderFields()); }

// Shares the entity's list; the overload of Column::text that takes a companion is picked, and
// rowid is appended last because this struct has that member.
QString LocalOrdersCompanion::toString() const { return rows::text("LocalOrdersCompanion", *this, localOrderFields()); }

// The in-class defaults do not survive a read: seatingDurationMinutes starts at 90 in the new
// entity and ends as what the column holds, for example 45.
LocalTableEntity LocalTableEntity::fromRow(const common::sqlite::Statement &row) {
    return rows::read<LocalTableEntity>(row, localTableFields());
}

size_t qHash(const LocalTableEntity &row, size_t seed) { return rows::hash(row, seed, localTableFields()); }

// Fills all fourteen columns. To change status alone, build a LocalTablesCompanion by hand and set
// just that member.
LocalTablesCompanion LocalTableEntity::toCompanion() const {
    return rows::companionOf<LocalTablesCompanion>(*this, localTableFields());
}

QString LocalTableEntity::toString() const { return rows::text("LocalTableEntity", *this, localTableFields()); }

common::json::Json LocalTableEntity::toJson() const { return rows::json(*this, localTableFields()); }

const TableDef &LocalTablesCompanion::table() { return schema::localTables(); }

// The field list must stay in step with schema::localTables(), since the names added here are
// meant for the table returned by table().
RowValues LocalTablesCompanion::toRow() const { return rows::row(*this, localTableFields()); }

QString LocalTablesCompanion::toString() const { return rows::text("LocalTablesCompanion", *this, localTableFields()); }

// rows::read cannot deduce the entity type from its arguments, which is why it is spelled out
// here.
LocalTableGroupEntity LocalTableGroupEntity::fromRow(const common::sqlite::Statement &row) {
    return rows::read<LocalTableGroupEntity>(row, localTableGroupFields());
}

size_t qHash(const LocalTableGroupEntity &row, size_t seed) { return rows::hash(row, seed, localTableGroupFields()); }

// Only the result type is named; the entity and list types are deduced from the arguments.
LocalTableGroupsCompanion LocalTableGroupEntity::toCompanion() const {
    return rows::companionOf<LocalTableGroupsCompanion>(*this, localTableGroupFields());
}

QString LocalTableGroupEntity::toString() const {
    return rows::text("LocalTableGroupEntity", *this, localTableGroupFields());
}

// A column added to the list shows up here, in the text and in the hash without any change to
// these methods.
common::json::Json LocalTableGroupEntity::toJson() const { return rows::json(*this, localTableGroupFields()); }

const TableDef &LocalTableGroupsCompanion::table() { return schema::localTableGroups(); }

RowValues LocalTableGroupsCompanion::toRow() const { return rows::row(*this, localTableGroupFields()); }

QString LocalTableGroupsCompanion::toString() const {
    return rows::text("LocalTableGroupsCompanion", *this, localTableGroupFields());
}

// Whether a column may be null is carried by the member type: venueId, printerId and templateKind
// are fetched as std::optional, copies as a plain integer.
LocalPrintRuleEntity LocalPrintRuleEntity::fromRow(const common::sqlite::Statement &row) {
    return rows::read<LocalPrintRuleEntity>(row, localPrintRuleFields());
}

// copies and isActive take part as well, so editing a rule yields a different key even though its
// id is the same.
size_t qHash(const LocalPrintRuleEntity &row, size_t seed) { return rows::hash(row, seed, localPrintRuleFields()); }

LocalPrintRulesCompanion LocalPrintRuleEntity::toCompanion() const {
    return rows::companionOf<LocalPrintRulesCompanion>(*this, localPrintRuleFields());
}

QString LocalPrintRuleEntity::toString() const {
    return rows::text("LocalPrintRuleEntity", *this, localPrintRuleFields());
}

common::json::Json LocalPrintRuleEntity::toJson() const { return rows::json(*this, localPrintRuleFields()); }

const TableDef &LocalPrintRulesCompanion::table() { return schema::localPrintRules(); }

RowValues LocalPrintRulesCompanion::toRow() const { return rows::row(*this, localPrintRuleFields()); }

// Ends with the rowid after the listed columns: "LocalPrintRulesCompanion(id: ..., ...,
// localUpdatedAt: ..., rowid: ...)".
QString LocalPrintRulesCompanion::toString() const {
    return rows::text("LocalPrintRulesCompanion", *this, localPrintRuleFields());
}

// Reads the seven printer columns; deviceId is the one fetched as an optional.
LocalPrinterEntity LocalPrinterEntity::fromRow(const common::sqlite::Statement &row) {
    return rows::read<LocalPrinterEntity>(row, localPrinterFields());
}

size_t qHash(const LocalPrinterEntity &row, size_t seed) { return rows::hash(row, seed, localPrinterFields()); }

// Passing the list of another table would not compile, because its member pointers belong to other
// structs.
LocalPrintersCompanion LocalPrinterEntity::toCompanion() const {
    return rows::companionOf<LocalPrintersCompanion>(*this, localPrinterFields());
}

QString LocalPrinterEntity::toString() const { return rows::text("LocalPrinterEntity", *this, localPrinterFields()); }

common::json::Json LocalPrinterEntity::toJson() const { return rows::json(*this, localPrinterFields()); }

const TableDef &LocalPrintersCompanion::table() { return schema::localPrinters(); }

// The rowid travels outside the column list, so setting it on the companion adds no column entry
// to the result.
RowValues LocalPrintersCompanion::toRow() const { return rows::row(*this, localPrinterFields()); }

QString LocalPrintersCompanion::toString() const {
    return rows::text("LocalPrintersCompanion", *this, localPrinterFields());
}

} // namespace qiro::app

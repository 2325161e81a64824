#include "core/database/table_schema.h"

#include <utility>

namespace qiro::app {

namespace {

const QString kNow = QStringLiteral("(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))");

ColumnDef col(const char *name, const char *member, SqlType type, bool nullable, const QString &defaultSql = {},
              bool boolean = false, bool checkedAtInsert = true) {
    return ColumnDef{
        QString::fromLatin1(name), QString::fromLatin1(member), type, nullable, boolean, defaultSql, checkedAtInsert};
}

using Columns = std::vector<ColumnDef>;

// The columns in the order given, parts one after another.
Columns columns(std::initializer_list<Columns> parts) {
    Columns out;
    for (const Columns &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TableDef table(const char *name, const char *member, const char *key, Columns columns, int sinceVersion) {
    return TableDef{QString::fromLatin1(name), QString::fromLatin1(member), QString::fromLatin1(key),
                    std::move(columns), sinceVersion};
}

ColumnDef activeFlag() { return col("is_active", "isActive", SqlType::Integer, false, QStringLiteral("1"), true); }

// The head of every cached catalog row.
Columns catalogHead() {
    return {
        col("id", "id", SqlType::Text, false),
        col("vendor_id", "vendorId", SqlType::Text, false),
        col("name", "name", SqlType::Text, false),
        col("slug", "slug", SqlType::Text, false),
        col("description", "description", SqlType::Text, true),
    };
}

// The cloud's times of a cached catalog row, as it sent them.
Columns cloudTimes() {
    return {col("created_at", "createdAt", SqlType::Text, true), col("updated_at", "updatedAt", SqlType::Text, true)};
}

// The head of a row kept per branch.
Columns branchHead() {
    return {col("id", "id", SqlType::Text, false), col("branch_id", "branchId", SqlType::Text, false),
            col("venue_id", "venueId", SqlType::Text, true)};
}

// The tail of every kept row: the whole record as JSON and when it was last written here.
Columns keptTail() {
    return {col("payload_json", "payloadJson", SqlType::Text, false),
            col("local_updated_at", "localUpdatedAt", SqlType::Integer, false, kNow)};
}

ColumnDef sortOrder() { return col("sort_order", "sortOrder", SqlType::Integer, false, QStringLiteral("0")); }

} // namespace

namespace schema {

const TableDef &syncMutations() {
    static const TableDef def = table("sync_mutations", "syncMutations", "local_id",
                                      {
                                          col("local_id", "localId", SqlType::Text, false),
                                          col("entity_type", "entityType", SqlType::Text, false),
                                          col("action", "action", SqlType::Text, false),
                                          col("payload", "payload", SqlType::Text, false),
                                          col("sync_status", "syncStatus", SqlType::Integer, false, {}, false, false),
                                          col("updated_at", "updatedAt", SqlType::Integer, false),
                                          col("sync_error_message", "syncErrorMessage", SqlType::Text, true),
                                      },
                                      1);
    return def;
}

const TableDef &menus() {
    static const TableDef def =
        table("menus", "menus", "id", columns({catalogHead(), {activeFlag()}, cloudTimes()}), 2);
    return def;
}

const TableDef &categories() {
    static const TableDef def = table(
        "categories", "categories", "id",
        columns({catalogHead(), {sortOrder(), activeFlag(), col("menus", "menus", SqlType::Text, true)}, cloudTimes()}),
        2);
    return def;
}

const TableDef &foods() {
    static const TableDef def =
        table("foods", "foods", "id",
              columns({catalogHead(),
                       {
                           col("base_price", "basePrice", SqlType::Text, false, QStringLiteral("'0'")),
                           sortOrder(),
                           activeFlag(),
                           col("dietary_tags", "dietaryTags", SqlType::Text, true),
                           col("modifier_groups", "modifierGroups", SqlType::Text, true),
                           col("categories", "categories", SqlType::Text, true),
                           col("media", "media", SqlType::Text, true),
                           col("thumbnail_url", "thumbnailUrl", SqlType::Text, true),
                           col("image_url", "imageUrl", SqlType::Text, true),
                       },
                       cloudTimes()}),
              2);
    return def;
}

const TableDef &dietaryTags() {
    static const TableDef def =
        table("dietary_tags", "dietaryTags", "id",
              columns({catalogHead(), {col("color", "color", SqlType::Text, true), activeFlag()}, cloudTimes()}), 2);
    return def;
}

const TableDef &localOrders() {
    static const TableDef def =
        table("local_orders", "localOrders", "id",
              columns({{
                           col("id", "id", SqlType::Text, false),
                           col("client_order_id", "clientOrderId", SqlType::Text, true),
                           col("order_number", "orderNumber", SqlType::Integer, true),
                           col("branch_id", "branchId", SqlType::Text, true),
                           col("branch_name", "branchName", SqlType::Text, true),
                           col("venue_id", "venueId", SqlType::Text, true),
                           col("status", "status", SqlType::Text, false),
                           col("fulfillment_type", "fulfillmentType", SqlType::Text, false),
                           col("order_source", "orderSource", SqlType::Text, false),
                           col("total", "total", SqlType::Real, false, QStringLiteral("0.0")),
                           col("subtotal", "subtotal", SqlType::Real, false, QStringLiteral("0.0")),
                           col("discount_amount", "discountAmount", SqlType::Real, false, QStringLiteral("0.0")),
                           col("tax_amount", "taxAmount", SqlType::Real, false, QStringLiteral("0.0")),
                           col("delivery_fee", "deliveryFee", SqlType::Real, false, QStringLiteral("0.0")),
                           col("tip", "tip", SqlType::Real, false, QStringLiteral("0.0")),
                           col("placed_at", "placedAt", SqlType::Integer, false),
                           col("accepted_at", "acceptedAt", SqlType::Integer, true),
                           col("completed_at", "completedAt", SqlType::Integer, true),
                           col("cancelled_at", "cancelledAt", SqlType::Integer, true),
                           col("customer_name", "customerName", SqlType::Text, true),
                           col("customer_phone", "customerPhone", SqlType::Text, true),
                           col("business_date", "businessDate", SqlType::Text, true),
                           col("table_id", "tableId", SqlType::Text, true),
                           col("dining_table_name", "diningTableName", SqlType::Text, true),
                           col("delivery_address", "deliveryAddress", SqlType::Text, true),
                           col("customer_notes", "customerNotes", SqlType::Text, true),
                           col("cancellation_reason", "cancellationReason", SqlType::Text, true),
                       },
                       keptTail()}),
              4);
    return def;
}

const TableDef &localTables() {
    static const TableDef def =
        table("local_tables", "localTables", "id",
              columns({branchHead(),
                       {
                           col("table_group_id", "tableGroupId", SqlType::Text, true),
                           col("table_number", "tableNumber", SqlType::Text, false),
                           col("name", "name", SqlType::Text, true),
                           col("capacity", "capacity", SqlType::Integer, true),
                           col("seating_duration_minutes", "seatingDurationMinutes", SqlType::Integer, false,
                               QStringLiteral("90")),
                           activeFlag(),
                           col("is_joined_child", "isJoinedChild", SqlType::Integer, false, QStringLiteral("0"), true),
                           col("joined_parent_table_id", "joinedParentTableId", SqlType::Text, true),
                           col("status", "status", SqlType::Text, false, QStringLiteral("'available'")),
                       },
                       keptTail()}),
              5);
    return def;
}

const TableDef &localTableGroups() {
    static const TableDef def = table(
        "local_table_groups", "localTableGroups", "id",
        columns({branchHead(), {col("name", "name", SqlType::Text, false), sortOrder(), activeFlag()}, keptTail()}), 5);
    return def;
}

const TableDef &localPrintRules() {
    static const TableDef def =
        table("local_print_rules", "localPrintRules", "id",
              columns({branchHead(),
                       {
                           col("printer_id", "printerId", SqlType::Text, true),
                           col("template_kind", "templateKind", SqlType::Text, true),
                           col("copies", "copies", SqlType::Integer, false, QStringLiteral("1")),
                           activeFlag(),
                       },
                       keptTail()}),
              6);
    return def;
}

const TableDef &localPrinters() {
    static const TableDef def = table("local_printers", "localPrinters", "id",
                                      columns({{
                                                   col("id", "id", SqlType::Text, false),
                                                   col("branch_id", "branchId", SqlType::Text, false),
                                                   col("name", "name", SqlType::Text, false),
                                                   col("device_id", "deviceId", SqlType::Text, true),
                                                   activeFlag(),
                                               },
                                               keptTail()}),
                                      6);
    return def;
}

const std::vector<const TableDef *> &allTables() {
    static const std::vector<const TableDef *> tables{
        &syncMutations(), &menus(),       &categories(),       &foods(),           &dietaryTags(),
        &localOrders(),   &localTables(), &localTableGroups(), &localPrintRules(), &localPrinters()};
    return tables;
}

} // namespace schema

} // namespace qiro::app

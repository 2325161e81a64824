#include "core/database/table_schema.h"

namespace qiro::app {

namespace {

const QString kNow = QStringLiteral("(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))");

ColumnDef col(const char *name, const char *member, SqlType type, bool nullable, const QString &defaultSql = {},
              bool boolean = false, bool checkedAtInsert = true) {
    return ColumnDef{
        QString::fromLatin1(name), QString::fromLatin1(member), type, nullable, boolean, defaultSql, checkedAtInsert};
}

} // namespace

namespace schema {

const TableDef &syncMutations() {
    static const TableDef def{QStringLiteral("sync_mutations"),
                              QStringLiteral("syncMutations"),
                              QStringLiteral("local_id"),
                              {
                                  col("local_id", "localId", SqlType::Text, false),
                                  col("entity_type", "entityType", SqlType::Text, false),
                                  col("action", "action", SqlType::Text, false),
                                  col("payload", "payload", SqlType::Text, false),
                                  col("sync_status", "syncStatus", SqlType::Integer, false, {}, false, false),
                                  col("updated_at", "updatedAt", SqlType::Integer, false),
                                  col("sync_error_message", "syncErrorMessage", SqlType::Text, true),
                              },
                              1};
    return def;
}

const TableDef &menus() {
    static const TableDef def{QStringLiteral("menus"),
                              QStringLiteral("menus"),
                              QStringLiteral("id"),
                              {
                                  col("id", "id", SqlType::Text, false),
                                  col("vendor_id", "vendorId", SqlType::Text, false),
                                  col("name", "name", SqlType::Text, false),
                                  col("slug", "slug", SqlType::Text, false),
                                  col("description", "description", SqlType::Text, true),
                                  col("is_active", "isActive", SqlType::Integer, false, QStringLiteral("1"), true),
                                  col("created_at", "createdAt", SqlType::Text, true),
                                  col("updated_at", "updatedAt", SqlType::Text, true),
                              },
                              2};
    return def;
}

const TableDef &categories() {
    static const TableDef def{QStringLiteral("categories"),
                              QStringLiteral("categories"),
                              QStringLiteral("id"),
                              {
                                  col("id", "id", SqlType::Text, false),
                                  col("vendor_id", "vendorId", SqlType::Text, false),
                                  col("name", "name", SqlType::Text, false),
                                  col("slug", "slug", SqlType::Text, false),
                                  col("description", "description", SqlType::Text, true),
                                  col("sort_order", "sortOrder", SqlType::Integer, false, QStringLiteral("0")),
                                  col("is_active", "isActive", SqlType::Integer, false, QStringLiteral("1"), true),
                                  col("menus", "menus", SqlType::Text, true),
                                  col("created_at", "createdAt", SqlType::Text, true),
                                  col("updated_at", "updatedAt", SqlType::Text, true),
                              },
                              2};
    return def;
}

const TableDef &foods() {
    static const TableDef def{QStringLiteral("foods"),
                              QStringLiteral("foods"),
                              QStringLiteral("id"),
                              {
                                  col("id", "id", SqlType::Text, false),
                                  col("vendor_id", "vendorId", SqlType::Text, false),
                                  col("name", "name", SqlType::Text, false),
                                  col("slug", "slug", SqlType::Text, false),
                                  col("description", "description", SqlType::Text, true),
                                  col("base_price", "basePrice", SqlType::Text, false, QStringLiteral("'0'")),
                                  col("sort_order", "sortOrder", SqlType::Integer, false, QStringLiteral("0")),
                                  col("is_active", "isActive", SqlType::Integer, false, QStringLiteral("1"), true),
                                  col("dietary_tags", "dietaryTags", SqlType::Text, true),
                                  col("modifier_groups", "modifierGroups", SqlType::Text, true),
                                  col("categories", "categories", SqlType::Text, true),
                                  col("media", "media", SqlType::Text, true),
                                  col("thumbnail_url", "thumbnailUrl", SqlType::Text, true),
                                  col("image_url", "imageUrl", SqlType::Text, true),
                                  col("created_at", "createdAt", SqlType::Text, true),
                                  col("updated_at", "updatedAt", SqlType::Text, true),
                              },
                              2};
    return def;
}

const TableDef &dietaryTags() {
    static const TableDef def{QStringLiteral("dietary_tags"),
                              QStringLiteral("dietaryTags"),
                              QStringLiteral("id"),
                              {
                                  col("id", "id", SqlType::Text, false),
                                  col("vendor_id", "vendorId", SqlType::Text, false),
                                  col("name", "name", SqlType::Text, false),
                                  col("slug", "slug", SqlType::Text, false),
                                  col("description", "description", SqlType::Text, true),
                                  col("color", "color", SqlType::Text, true),
                                  col("is_active", "isActive", SqlType::Integer, false, QStringLiteral("1"), true),
                                  col("created_at", "createdAt", SqlType::Text, true),
                                  col("updated_at", "updatedAt", SqlType::Text, true),
                              },
                              2};
    return def;
}

const TableDef &localOrders() {
    static const TableDef def{QStringLiteral("local_orders"),
                              QStringLiteral("localOrders"),
                              QStringLiteral("id"),
                              {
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
                                  col("payload_json", "payloadJson", SqlType::Text, false),
                                  col("local_updated_at", "localUpdatedAt", SqlType::Integer, false, kNow),
                              },
                              4};
    return def;
}

const TableDef &localTables() {
    static const TableDef def{
        QStringLiteral("local_tables"),
        QStringLiteral("localTables"),
        QStringLiteral("id"),
        {
            col("id", "id", SqlType::Text, false),
            col("branch_id", "branchId", SqlType::Text, false),
            col("venue_id", "venueId", SqlType::Text, true),
            col("table_group_id", "tableGroupId", SqlType::Text, true),
            col("table_number", "tableNumber", SqlType::Text, false),
            col("name", "name", SqlType::Text, true),
            col("capacity", "capacity", SqlType::Integer, true),
            col("seating_duration_minutes", "seatingDurationMinutes", SqlType::Integer, false, QStringLiteral("90")),
            col("is_active", "isActive", SqlType::Integer, false, QStringLiteral("1"), true),
            col("is_joined_child", "isJoinedChild", SqlType::Integer, false, QStringLiteral("0"), true),
            col("joined_parent_table_id", "joinedParentTableId", SqlType::Text, true),
            col("status", "status", SqlType::Text, false, QStringLiteral("'available'")),
            col("payload_json", "payloadJson", SqlType::Text, false),
            col("local_updated_at", "localUpdatedAt", SqlType::Integer, false, kNow),
        },
        5};
    return def;
}

const TableDef &localTableGroups() {
    static const TableDef def{QStringLiteral("local_table_groups"),
                              QStringLiteral("localTableGroups"),
                              QStringLiteral("id"),
                              {
                                  col("id", "id", SqlType::Text, false),
                                  col("branch_id", "branchId", SqlType::Text, false),
                                  col("venue_id", "venueId", SqlType::Text, true),
                                  col("name", "name", SqlType::Text, false),
                                  col("sort_order", "sortOrder", SqlType::Integer, false, QStringLiteral("0")),
                                  col("is_active", "isActive", SqlType::Integer, false, QStringLiteral("1"), true),
                                  col("payload_json", "payloadJson", SqlType::Text, false),
                                  col("local_updated_at", "localUpdatedAt", SqlType::Integer, false, kNow),
                              },
                              5};
    return def;
}

const TableDef &localPrintRules() {
    static const TableDef def{QStringLiteral("local_print_rules"),
                              QStringLiteral("localPrintRules"),
                              QStringLiteral("id"),
                              {
                                  col("id", "id", SqlType::Text, false),
                                  col("branch_id", "branchId", SqlType::Text, false),
                                  col("venue_id", "venueId", SqlType::Text, true),
                                  col("printer_id", "printerId", SqlType::Text, true),
                                  col("template_kind", "templateKind", SqlType::Text, true),
                                  col("copies", "copies", SqlType::Integer, false, QStringLiteral("1")),
                                  col("is_active", "isActive", SqlType::Integer, false, QStringLiteral("1"), true),
                                  col("payload_json", "payloadJson", SqlType::Text, false),
                                  col("local_updated_at", "localUpdatedAt", SqlType::Integer, false, kNow),
                              },
                              6};
    return def;
}

const TableDef &localPrinters() {
    static const TableDef def{QStringLiteral("local_printers"),
                              QStringLiteral("localPrinters"),
                              QStringLiteral("id"),
                              {
                                  col("id", "id", SqlType::Text, false),
                                  col("branch_id", "branchId", SqlType::Text, false),
                                  col("name", "name", SqlType::Text, false),
                                  col("device_id", "deviceId", SqlType::Text, true),
                                  col("is_active", "isActive", SqlType::Integer, false, QStringLiteral("1"), true),
                                  col("payload_json", "payloadJson", SqlType::Text, false),
                                  col("local_updated_at", "localUpdatedAt", SqlType::Integer, false, kNow),
                              },
                              6};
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

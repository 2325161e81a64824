#include "core/database/local_entities.h"

#include "common/sqlite/statement.h"
#include "core/database/row_text.h"
#include "core/database/table_schema.h"

namespace qiro::app {

LocalOrderEntity LocalOrderEntity::fromRow(const common::sqlite::Statement &row) {
    LocalOrderEntity e;
    e.id = row.get<QString>("id");
    e.clientOrderId = row.get<std::optional<QString>>("client_order_id");
    e.orderNumber = row.get<std::optional<std::int64_t>>("order_number");
    e.branchId = row.get<std::optional<QString>>("branch_id");
    e.branchName = row.get<std::optional<QString>>("branch_name");
    e.venueId = row.get<std::optional<QString>>("venue_id");
    e.status = row.get<QString>("status");
    e.fulfillmentType = row.get<QString>("fulfillment_type");
    e.orderSource = row.get<QString>("order_source");
    e.total = row.get<double>("total");
    e.subtotal = row.get<double>("subtotal");
    e.discountAmount = row.get<double>("discount_amount");
    e.taxAmount = row.get<double>("tax_amount");
    e.deliveryFee = row.get<double>("delivery_fee");
    e.tip = row.get<double>("tip");
    e.placedAt = readDateTime(row, "placed_at");
    e.acceptedAt = readOptionalDateTime(row, "accepted_at");
    e.completedAt = readOptionalDateTime(row, "completed_at");
    e.cancelledAt = readOptionalDateTime(row, "cancelled_at");
    e.customerName = row.get<std::optional<QString>>("customer_name");
    e.customerPhone = row.get<std::optional<QString>>("customer_phone");
    e.businessDate = row.get<std::optional<QString>>("business_date");
    e.tableId = row.get<std::optional<QString>>("table_id");
    e.diningTableName = row.get<std::optional<QString>>("dining_table_name");
    e.deliveryAddress = row.get<std::optional<QString>>("delivery_address");
    e.customerNotes = row.get<std::optional<QString>>("customer_notes");
    e.cancellationReason = row.get<std::optional<QString>>("cancellation_reason");
    e.payloadJson = row.get<QString>("payload_json");
    e.localUpdatedAt = readDateTime(row, "local_updated_at");
    return e;
}

size_t qHash(const LocalOrderEntity &row, size_t seed) {
    return rowHash(seed, row.id, row.clientOrderId, row.orderNumber, row.branchId, row.branchName, row.venueId,
                   row.status, row.fulfillmentType, row.orderSource, row.total, row.subtotal, row.discountAmount,
                   row.taxAmount, row.deliveryFee, row.tip, row.placedAt, row.acceptedAt, row.completedAt,
                   row.cancelledAt, row.customerName, row.customerPhone, row.businessDate, row.tableId,
                   row.diningTableName, row.deliveryAddress, row.customerNotes, row.cancellationReason, row.payloadJson,
                   row.localUpdatedAt);
}

LocalOrdersCompanion LocalOrderEntity::toCompanion() const {
    LocalOrdersCompanion c;
    c.id = id;
    c.clientOrderId = clientOrderId;
    c.orderNumber = orderNumber;
    c.branchId = branchId;
    c.branchName = branchName;
    c.venueId = venueId;
    c.status = status;
    c.fulfillmentType = fulfillmentType;
    c.orderSource = orderSource;
    c.total = total;
    c.subtotal = subtotal;
    c.discountAmount = discountAmount;
    c.taxAmount = taxAmount;
    c.deliveryFee = deliveryFee;
    c.tip = tip;
    c.placedAt = placedAt;
    c.acceptedAt = acceptedAt;
    c.completedAt = completedAt;
    c.cancelledAt = cancelledAt;
    c.customerName = customerName;
    c.customerPhone = customerPhone;
    c.businessDate = businessDate;
    c.tableId = tableId;
    c.diningTableName = diningTableName;
    c.deliveryAddress = deliveryAddress;
    c.customerNotes = customerNotes;
    c.cancellationReason = cancellationReason;
    c.payloadJson = payloadJson;
    c.localUpdatedAt = localUpdatedAt;
    return c;
}

QString LocalOrderEntity::toString() const {
    return QStringLiteral("LocalOrderEntity(") + QStringLiteral("id: ") + rowText(id) +
           QStringLiteral(", clientOrderId: ") + rowText(clientOrderId) + QStringLiteral(", orderNumber: ") +
           rowText(orderNumber) + QStringLiteral(", branchId: ") + rowText(branchId) +
           QStringLiteral(", branchName: ") + rowText(branchName) + QStringLiteral(", venueId: ") + rowText(venueId) +
           QStringLiteral(", status: ") + rowText(status) + QStringLiteral(", fulfillmentType: ") +
           rowText(fulfillmentType) + QStringLiteral(", orderSource: ") + rowText(orderSource) +
           QStringLiteral(", total: ") + rowText(total) + QStringLiteral(", subtotal: ") + rowText(subtotal) +
           QStringLiteral(", discountAmount: ") + rowText(discountAmount) + QStringLiteral(", taxAmount: ") +
           rowText(taxAmount) + QStringLiteral(", deliveryFee: ") + rowText(deliveryFee) + QStringLiteral(", tip: ") +
           rowText(tip) + QStringLiteral(", placedAt: ") + rowText(placedAt) + QStringLiteral(", acceptedAt: ") +
           rowText(acceptedAt) + QStringLiteral(", completedAt: ") + rowText(completedAt) +
           QStringLiteral(", cancelledAt: ") + rowText(cancelledAt) + QStringLiteral(", customerName: ") +
           rowText(customerName) + QStringLiteral(", customerPhone: ") + rowText(customerPhone) +
           QStringLiteral(", businessDate: ") + rowText(businessDate) + QStringLiteral(", tableId: ") +
           rowText(tableId) + QStringLiteral(", diningTableName: ") + rowText(diningTableName) +
           QStringLiteral(", deliveryAddress: ") + rowText(deliveryAddress) + QStringLiteral(", customerNotes: ") +
           rowText(customerNotes) + QStringLiteral(", cancellationReason: ") + rowText(cancellationReason) +
           QStringLiteral(", payloadJson: ") + rowText(payloadJson) + QStringLiteral(", localUpdatedAt: ") +
           rowText(localUpdatedAt) + QStringLiteral(")");
}

common::json::Json LocalOrderEntity::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["id"] = rowJson(id);
    j["clientOrderId"] = rowJson(clientOrderId);
    j["orderNumber"] = rowJson(orderNumber);
    j["branchId"] = rowJson(branchId);
    j["branchName"] = rowJson(branchName);
    j["venueId"] = rowJson(venueId);
    j["status"] = rowJson(status);
    j["fulfillmentType"] = rowJson(fulfillmentType);
    j["orderSource"] = rowJson(orderSource);
    j["total"] = rowJson(total);
    j["subtotal"] = rowJson(subtotal);
    j["discountAmount"] = rowJson(discountAmount);
    j["taxAmount"] = rowJson(taxAmount);
    j["deliveryFee"] = rowJson(deliveryFee);
    j["tip"] = rowJson(tip);
    j["placedAt"] = rowJson(placedAt);
    j["acceptedAt"] = rowJson(acceptedAt);
    j["completedAt"] = rowJson(completedAt);
    j["cancelledAt"] = rowJson(cancelledAt);
    j["customerName"] = rowJson(customerName);
    j["customerPhone"] = rowJson(customerPhone);
    j["businessDate"] = rowJson(businessDate);
    j["tableId"] = rowJson(tableId);
    j["diningTableName"] = rowJson(diningTableName);
    j["deliveryAddress"] = rowJson(deliveryAddress);
    j["customerNotes"] = rowJson(customerNotes);
    j["cancellationReason"] = rowJson(cancellationReason);
    j["payloadJson"] = rowJson(payloadJson);
    j["localUpdatedAt"] = rowJson(localUpdatedAt);
    return j;
}

const TableDef &LocalOrdersCompanion::table() { return schema::localOrders(); }

RowValues LocalOrdersCompanion::toRow() const {
    RowValues row;
    row.add("id", id);
    row.add("client_order_id", clientOrderId);
    row.add("order_number", orderNumber);
    row.add("branch_id", branchId);
    row.add("branch_name", branchName);
    row.add("venue_id", venueId);
    row.add("status", status);
    row.add("fulfillment_type", fulfillmentType);
    row.add("order_source", orderSource);
    row.add("total", total);
    row.add("subtotal", subtotal);
    row.add("discount_amount", discountAmount);
    row.add("tax_amount", taxAmount);
    row.add("delivery_fee", deliveryFee);
    row.add("tip", tip);
    row.add("placed_at", placedAt);
    row.add("accepted_at", acceptedAt);
    row.add("completed_at", completedAt);
    row.add("cancelled_at", cancelledAt);
    row.add("customer_name", customerName);
    row.add("customer_phone", customerPhone);
    row.add("business_date", businessDate);
    row.add("table_id", tableId);
    row.add("dining_table_name", diningTableName);
    row.add("delivery_address", deliveryAddress);
    row.add("customer_notes", customerNotes);
    row.add("cancellation_reason", cancellationReason);
    row.add("payload_json", payloadJson);
    row.add("local_updated_at", localUpdatedAt);
    row.rowid = rowid;
    return row;
}

QString LocalOrdersCompanion::toString() const {
    return QStringLiteral("LocalOrdersCompanion(") + QStringLiteral("id: ") + valueText(id) +
           QStringLiteral(", clientOrderId: ") + valueText(clientOrderId) + QStringLiteral(", orderNumber: ") +
           valueText(orderNumber) + QStringLiteral(", branchId: ") + valueText(branchId) +
           QStringLiteral(", branchName: ") + valueText(branchName) + QStringLiteral(", venueId: ") +
           valueText(venueId) + QStringLiteral(", status: ") + valueText(status) +
           QStringLiteral(", fulfillmentType: ") + valueText(fulfillmentType) + QStringLiteral(", orderSource: ") +
           valueText(orderSource) + QStringLiteral(", total: ") + valueText(total) + QStringLiteral(", subtotal: ") +
           valueText(subtotal) + QStringLiteral(", discountAmount: ") + valueText(discountAmount) +
           QStringLiteral(", taxAmount: ") + valueText(taxAmount) + QStringLiteral(", deliveryFee: ") +
           valueText(deliveryFee) + QStringLiteral(", tip: ") + valueText(tip) + QStringLiteral(", placedAt: ") +
           valueText(placedAt) + QStringLiteral(", acceptedAt: ") + valueText(acceptedAt) +
           QStringLiteral(", completedAt: ") + valueText(completedAt) + QStringLiteral(", cancelledAt: ") +
           valueText(cancelledAt) + QStringLiteral(", customerName: ") + valueText(customerName) +
           QStringLiteral(", customerPhone: ") + valueText(customerPhone) + QStringLiteral(", businessDate: ") +
           valueText(businessDate) + QStringLiteral(", tableId: ") + valueText(tableId) +
           QStringLiteral(", diningTableName: ") + valueText(diningTableName) + QStringLiteral(", deliveryAddress: ") +
           valueText(deliveryAddress) + QStringLiteral(", customerNotes: ") + valueText(customerNotes) +
           QStringLiteral(", cancellationReason: ") + valueText(cancellationReason) +
           QStringLiteral(", payloadJson: ") + valueText(payloadJson) + QStringLiteral(", localUpdatedAt: ") +
           valueText(localUpdatedAt) + QStringLiteral(", rowid: ") + valueText(rowid) + QStringLiteral(")");
}

LocalTableEntity LocalTableEntity::fromRow(const common::sqlite::Statement &row) {
    LocalTableEntity e;
    e.id = row.get<QString>("id");
    e.branchId = row.get<QString>("branch_id");
    e.venueId = row.get<std::optional<QString>>("venue_id");
    e.tableGroupId = row.get<std::optional<QString>>("table_group_id");
    e.tableNumber = row.get<QString>("table_number");
    e.name = row.get<std::optional<QString>>("name");
    e.capacity = row.get<std::optional<std::int64_t>>("capacity");
    e.seatingDurationMinutes = row.get<std::int64_t>("seating_duration_minutes");
    e.isActive = row.get<bool>("is_active");
    e.isJoinedChild = row.get<bool>("is_joined_child");
    e.joinedParentTableId = row.get<std::optional<QString>>("joined_parent_table_id");
    e.status = row.get<QString>("status");
    e.payloadJson = row.get<QString>("payload_json");
    e.localUpdatedAt = readDateTime(row, "local_updated_at");
    return e;
}

size_t qHash(const LocalTableEntity &row, size_t seed) {
    return rowHash(seed, row.id, row.branchId, row.venueId, row.tableGroupId, row.tableNumber, row.name, row.capacity,
                   row.seatingDurationMinutes, row.isActive, row.isJoinedChild, row.joinedParentTableId, row.status,
                   row.payloadJson, row.localUpdatedAt);
}

LocalTablesCompanion LocalTableEntity::toCompanion() const {
    LocalTablesCompanion c;
    c.id = id;
    c.branchId = branchId;
    c.venueId = venueId;
    c.tableGroupId = tableGroupId;
    c.tableNumber = tableNumber;
    c.name = name;
    c.capacity = capacity;
    c.seatingDurationMinutes = seatingDurationMinutes;
    c.isActive = isActive;
    c.isJoinedChild = isJoinedChild;
    c.joinedParentTableId = joinedParentTableId;
    c.status = status;
    c.payloadJson = payloadJson;
    c.localUpdatedAt = localUpdatedAt;
    return c;
}

QString LocalTableEntity::toString() const {
    return QStringLiteral("LocalTableEntity(") + QStringLiteral("id: ") + rowText(id) + QStringLiteral(", branchId: ") +
           rowText(branchId) + QStringLiteral(", venueId: ") + rowText(venueId) + QStringLiteral(", tableGroupId: ") +
           rowText(tableGroupId) + QStringLiteral(", tableNumber: ") + rowText(tableNumber) +
           QStringLiteral(", name: ") + rowText(name) + QStringLiteral(", capacity: ") + rowText(capacity) +
           QStringLiteral(", seatingDurationMinutes: ") + rowText(seatingDurationMinutes) +
           QStringLiteral(", isActive: ") + rowText(isActive) + QStringLiteral(", isJoinedChild: ") +
           rowText(isJoinedChild) + QStringLiteral(", joinedParentTableId: ") + rowText(joinedParentTableId) +
           QStringLiteral(", status: ") + rowText(status) + QStringLiteral(", payloadJson: ") + rowText(payloadJson) +
           QStringLiteral(", localUpdatedAt: ") + rowText(localUpdatedAt) + QStringLiteral(")");
}

common::json::Json LocalTableEntity::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["id"] = rowJson(id);
    j["branchId"] = rowJson(branchId);
    j["venueId"] = rowJson(venueId);
    j["tableGroupId"] = rowJson(tableGroupId);
    j["tableNumber"] = rowJson(tableNumber);
    j["name"] = rowJson(name);
    j["capacity"] = rowJson(capacity);
    j["seatingDurationMinutes"] = rowJson(seatingDurationMinutes);
    j["isActive"] = rowJson(isActive);
    j["isJoinedChild"] = rowJson(isJoinedChild);
    j["joinedParentTableId"] = rowJson(joinedParentTableId);
    j["status"] = rowJson(status);
    j["payloadJson"] = rowJson(payloadJson);
    j["localUpdatedAt"] = rowJson(localUpdatedAt);
    return j;
}

const TableDef &LocalTablesCompanion::table() { return schema::localTables(); }

RowValues LocalTablesCompanion::toRow() const {
    RowValues row;
    row.add("id", id);
    row.add("branch_id", branchId);
    row.add("venue_id", venueId);
    row.add("table_group_id", tableGroupId);
    row.add("table_number", tableNumber);
    row.add("name", name);
    row.add("capacity", capacity);
    row.add("seating_duration_minutes", seatingDurationMinutes);
    row.add("is_active", isActive);
    row.add("is_joined_child", isJoinedChild);
    row.add("joined_parent_table_id", joinedParentTableId);
    row.add("status", status);
    row.add("payload_json", payloadJson);
    row.add("local_updated_at", localUpdatedAt);
    row.rowid = rowid;
    return row;
}

QString LocalTablesCompanion::toString() const {
    return QStringLiteral("LocalTablesCompanion(") + QStringLiteral("id: ") + valueText(id) +
           QStringLiteral(", branchId: ") + valueText(branchId) + QStringLiteral(", venueId: ") + valueText(venueId) +
           QStringLiteral(", tableGroupId: ") + valueText(tableGroupId) + QStringLiteral(", tableNumber: ") +
           valueText(tableNumber) + QStringLiteral(", name: ") + valueText(name) + QStringLiteral(", capacity: ") +
           valueText(capacity) + QStringLiteral(", seatingDurationMinutes: ") + valueText(seatingDurationMinutes) +
           QStringLiteral(", isActive: ") + valueText(isActive) + QStringLiteral(", isJoinedChild: ") +
           valueText(isJoinedChild) + QStringLiteral(", joinedParentTableId: ") + valueText(joinedParentTableId) +
           QStringLiteral(", status: ") + valueText(status) + QStringLiteral(", payloadJson: ") +
           valueText(payloadJson) + QStringLiteral(", localUpdatedAt: ") + valueText(localUpdatedAt) +
           QStringLiteral(", rowid: ") + valueText(rowid) + QStringLiteral(")");
}

LocalTableGroupEntity LocalTableGroupEntity::fromRow(const common::sqlite::Statement &row) {
    LocalTableGroupEntity e;
    e.id = row.get<QString>("id");
    e.branchId = row.get<QString>("branch_id");
    e.venueId = row.get<std::optional<QString>>("venue_id");
    e.name = row.get<QString>("name");
    e.sortOrder = row.get<std::int64_t>("sort_order");
    e.isActive = row.get<bool>("is_active");
    e.payloadJson = row.get<QString>("payload_json");
    e.localUpdatedAt = readDateTime(row, "local_updated_at");
    return e;
}

size_t qHash(const LocalTableGroupEntity &row, size_t seed) {
    return rowHash(seed, row.id, row.branchId, row.venueId, row.name, row.sortOrder, row.isActive, row.payloadJson,
                   row.localUpdatedAt);
}

LocalTableGroupsCompanion LocalTableGroupEntity::toCompanion() const {
    LocalTableGroupsCompanion c;
    c.id = id;
    c.branchId = branchId;
    c.venueId = venueId;
    c.name = name;
    c.sortOrder = sortOrder;
    c.isActive = isActive;
    c.payloadJson = payloadJson;
    c.localUpdatedAt = localUpdatedAt;
    return c;
}

QString LocalTableGroupEntity::toString() const {
    return QStringLiteral("LocalTableGroupEntity(") + QStringLiteral("id: ") + rowText(id) +
           QStringLiteral(", branchId: ") + rowText(branchId) + QStringLiteral(", venueId: ") + rowText(venueId) +
           QStringLiteral(", name: ") + rowText(name) + QStringLiteral(", sortOrder: ") + rowText(sortOrder) +
           QStringLiteral(", isActive: ") + rowText(isActive) + QStringLiteral(", payloadJson: ") +
           rowText(payloadJson) + QStringLiteral(", localUpdatedAt: ") + rowText(localUpdatedAt) + QStringLiteral(")");
}

common::json::Json LocalTableGroupEntity::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["id"] = rowJson(id);
    j["branchId"] = rowJson(branchId);
    j["venueId"] = rowJson(venueId);
    j["name"] = rowJson(name);
    j["sortOrder"] = rowJson(sortOrder);
    j["isActive"] = rowJson(isActive);
    j["payloadJson"] = rowJson(payloadJson);
    j["localUpdatedAt"] = rowJson(localUpdatedAt);
    return j;
}

const TableDef &LocalTableGroupsCompanion::table() { return schema::localTableGroups(); }

RowValues LocalTableGroupsCompanion::toRow() const {
    RowValues row;
    row.add("id", id);
    row.add("branch_id", branchId);
    row.add("venue_id", venueId);
    row.add("name", name);
    row.add("sort_order", sortOrder);
    row.add("is_active", isActive);
    row.add("payload_json", payloadJson);
    row.add("local_updated_at", localUpdatedAt);
    row.rowid = rowid;
    return row;
}

QString LocalTableGroupsCompanion::toString() const {
    return QStringLiteral("LocalTableGroupsCompanion(") + QStringLiteral("id: ") + valueText(id) +
           QStringLiteral(", branchId: ") + valueText(branchId) + QStringLiteral(", venueId: ") + valueText(venueId) +
           QStringLiteral(", name: ") + valueText(name) + QStringLiteral(", sortOrder: ") + valueText(sortOrder) +
           QStringLiteral(", isActive: ") + valueText(isActive) + QStringLiteral(", payloadJson: ") +
           valueText(payloadJson) + QStringLiteral(", localUpdatedAt: ") + valueText(localUpdatedAt) +
           QStringLiteral(", rowid: ") + valueText(rowid) + QStringLiteral(")");
}

LocalPrintRuleEntity LocalPrintRuleEntity::fromRow(const common::sqlite::Statement &row) {
    LocalPrintRuleEntity e;
    e.id = row.get<QString>("id");
    e.branchId = row.get<QString>("branch_id");
    e.venueId = row.get<std::optional<QString>>("venue_id");
    e.printerId = row.get<std::optional<QString>>("printer_id");
    e.templateKind = row.get<std::optional<QString>>("template_kind");
    e.copies = row.get<std::int64_t>("copies");
    e.isActive = row.get<bool>("is_active");
    e.payloadJson = row.get<QString>("payload_json");
    e.localUpdatedAt = readDateTime(row, "local_updated_at");
    return e;
}

size_t qHash(const LocalPrintRuleEntity &row, size_t seed) {
    return rowHash(seed, row.id, row.branchId, row.venueId, row.printerId, row.templateKind, row.copies, row.isActive,
                   row.payloadJson, row.localUpdatedAt);
}

LocalPrintRulesCompanion LocalPrintRuleEntity::toCompanion() const {
    LocalPrintRulesCompanion c;
    c.id = id;
    c.branchId = branchId;
    c.venueId = venueId;
    c.printerId = printerId;
    c.templateKind = templateKind;
    c.copies = copies;
    c.isActive = isActive;
    c.payloadJson = payloadJson;
    c.localUpdatedAt = localUpdatedAt;
    return c;
}

QString LocalPrintRuleEntity::toString() const {
    return QStringLiteral("LocalPrintRuleEntity(") + QStringLiteral("id: ") + rowText(id) +
           QStringLiteral(", branchId: ") + rowText(branchId) + QStringLiteral(", venueId: ") + rowText(venueId) +
           QStringLiteral(", printerId: ") + rowText(printerId) + QStringLiteral(", templateKind: ") +
           rowText(templateKind) + QStringLiteral(", copies: ") + rowText(copies) + QStringLiteral(", isActive: ") +
           rowText(isActive) + QStringLiteral(", payloadJson: ") + rowText(payloadJson) +
           QStringLiteral(", localUpdatedAt: ") + rowText(localUpdatedAt) + QStringLiteral(")");
}

common::json::Json LocalPrintRuleEntity::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["id"] = rowJson(id);
    j["branchId"] = rowJson(branchId);
    j["venueId"] = rowJson(venueId);
    j["printerId"] = rowJson(printerId);
    j["templateKind"] = rowJson(templateKind);
    j["copies"] = rowJson(copies);
    j["isActive"] = rowJson(isActive);
    j["payloadJson"] = rowJson(payloadJson);
    j["localUpdatedAt"] = rowJson(localUpdatedAt);
    return j;
}

const TableDef &LocalPrintRulesCompanion::table() { return schema::localPrintRules(); }

RowValues LocalPrintRulesCompanion::toRow() const {
    RowValues row;
    row.add("id", id);
    row.add("branch_id", branchId);
    row.add("venue_id", venueId);
    row.add("printer_id", printerId);
    row.add("template_kind", templateKind);
    row.add("copies", copies);
    row.add("is_active", isActive);
    row.add("payload_json", payloadJson);
    row.add("local_updated_at", localUpdatedAt);
    row.rowid = rowid;
    return row;
}

QString LocalPrintRulesCompanion::toString() const {
    return QStringLiteral("LocalPrintRulesCompanion(") + QStringLiteral("id: ") + valueText(id) +
           QStringLiteral(", branchId: ") + valueText(branchId) + QStringLiteral(", venueId: ") + valueText(venueId) +
           QStringLiteral(", printerId: ") + valueText(printerId) + QStringLiteral(", templateKind: ") +
           valueText(templateKind) + QStringLiteral(", copies: ") + valueText(copies) + QStringLiteral(", isActive: ") +
           valueText(isActive) + QStringLiteral(", payloadJson: ") + valueText(payloadJson) +
           QStringLiteral(", localUpdatedAt: ") + valueText(localUpdatedAt) + QStringLiteral(", rowid: ") +
           valueText(rowid) + QStringLiteral(")");
}

LocalPrinterEntity LocalPrinterEntity::fromRow(const common::sqlite::Statement &row) {
    LocalPrinterEntity e;
    e.id = row.get<QString>("id");
    e.branchId = row.get<QString>("branch_id");
    e.name = row.get<QString>("name");
    e.deviceId = row.get<std::optional<QString>>("device_id");
    e.isActive = row.get<bool>("is_active");
    e.payloadJson = row.get<QString>("payload_json");
    e.localUpdatedAt = readDateTime(row, "local_updated_at");
    return e;
}

size_t qHash(const LocalPrinterEntity &row, size_t seed) {
    return rowHash(seed, row.id, row.branchId, row.name, row.deviceId, row.isActive, row.payloadJson,
                   row.localUpdatedAt);
}

LocalPrintersCompanion LocalPrinterEntity::toCompanion() const {
    LocalPrintersCompanion c;
    c.id = id;
    c.branchId = branchId;
    c.name = name;
    c.deviceId = deviceId;
    c.isActive = isActive;
    c.payloadJson = payloadJson;
    c.localUpdatedAt = localUpdatedAt;
    return c;
}

QString LocalPrinterEntity::toString() const {
    return QStringLiteral("LocalPrinterEntity(") + QStringLiteral("id: ") + rowText(id) +
           QStringLiteral(", branchId: ") + rowText(branchId) + QStringLiteral(", name: ") + rowText(name) +
           QStringLiteral(", deviceId: ") + rowText(deviceId) + QStringLiteral(", isActive: ") + rowText(isActive) +
           QStringLiteral(", payloadJson: ") + rowText(payloadJson) + QStringLiteral(", localUpdatedAt: ") +
           rowText(localUpdatedAt) + QStringLiteral(")");
}

common::json::Json LocalPrinterEntity::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["id"] = rowJson(id);
    j["branchId"] = rowJson(branchId);
    j["name"] = rowJson(name);
    j["deviceId"] = rowJson(deviceId);
    j["isActive"] = rowJson(isActive);
    j["payloadJson"] = rowJson(payloadJson);
    j["localUpdatedAt"] = rowJson(localUpdatedAt);
    return j;
}

const TableDef &LocalPrintersCompanion::table() { return schema::localPrinters(); }

RowValues LocalPrintersCompanion::toRow() const {
    RowValues row;
    row.add("id", id);
    row.add("branch_id", branchId);
    row.add("name", name);
    row.add("device_id", deviceId);
    row.add("is_active", isActive);
    row.add("payload_json", payloadJson);
    row.add("local_updated_at", localUpdatedAt);
    row.rowid = rowid;
    return row;
}

QString LocalPrintersCompanion::toString() const {
    return QStringLiteral("LocalPrintersCompanion(") + QStringLiteral("id: ") + valueText(id) +
           QStringLiteral(", branchId: ") + valueText(branchId) + QStringLiteral(", name: ") + valueText(name) +
           QStringLiteral(", deviceId: ") + valueText(deviceId) + QStringLiteral(", isActive: ") + valueText(isActive) +
           QStringLiteral(", payloadJson: ") + valueText(payloadJson) + QStringLiteral(", localUpdatedAt: ") +
           valueText(localUpdatedAt) + QStringLiteral(", rowid: ") + valueText(rowid) + QStringLiteral(")");
}

} // namespace qiro::app

/*
 * Declares, for each of five tables, an entity that holds a complete row and a companion in which
 * each column may be left out. An entity is filled by fromRow, compared by value, used as a hash
 * key through qHash, and turned into a companion by toCompanion; the companion then supplies its
 * table definition and its RowValues. Both structs of a pair must keep the same members, with T in
 * the entity matching Value<T> in the companion, because one field list in the source file points
 * into both. std::optional in either struct marks a column that may be null.
 */
#pragma once

// Rows and partial rows of the orders, tables, table groups, print rules and printers kept on this device.

#include "common/json/json.h"
#include "core/database/sql_value.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::common::sqlite {
// Used here only by reference, so a forward declaration is enough and the header need not pull in
// the statement class.
class Statement;
}

namespace qiro::app {

struct TableDef;

// Declared ahead because toCompanion returns it by value; a declaration may name an incomplete
// type, but calling the function needs the full struct further down.
struct LocalOrdersCompanion;

// One row of `local_orders`.
struct LocalOrderEntity {
    QString id;
    // Null and empty text are different values here, and == tells them apart.
    std::optional<QString> clientOrderId;
    std::optional<std::int64_t> orderNumber;
    std::optional<QString> branchId;
    std::optional<QString> branchName;
    std::optional<QString> venueId;
    QString status;
    QString fulfillmentType;
    QString orderSource;
    // The amounts start at zero because a plain double would otherwise be indeterminate in a
    // default-built entity. They are binary floating point and == compares them exactly, so a
    // total computed as 0.1 + 0.2 differs from one stored as 0.3.
    double total = 0.0;
    double subtotal = 0.0;
    double discountAmount = 0.0;
    double taxAmount = 0.0;
    double deliveryFee = 0.0;
    double tip = 0.0;
    QDateTime placedAt;
    // A missing time is nullopt, and the optional type sends the column to readOptionalDateTime,
    // where placedAt uses readDateTime.
    std::optional<QDateTime> acceptedAt;
    std::optional<QDateTime> completedAt;
    std::optional<QDateTime> cancelledAt;
    std::optional<QString> customerName;
    std::optional<QString> customerPhone;
    // Kept as text, not as a QDateTime, so it bypasses the date readers and is passed on as
    // stored.
    std::optional<QString> businessDate;
    std::optional<QString> tableId;
    std::optional<QString> diningTableName;
    std::optional<QString> deliveryAddress;
    std::optional<QString> customerNotes;
    std::optional<QString> cancellationReason;
    QString payloadJson;
    QDateTime localUpdatedAt;

    static LocalOrderEntity fromRow(const common::sqlite::Statement &row);
    LocalOrdersCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    // Compares all members, payloadJson and localUpdatedAt included, so equality means the same
    // contents and not merely the same id.
    friend bool operator==(const LocalOrderEntity &, const LocalOrderEntity &) = default;
};

// Lives in the namespace of the entity so that Qt's hash containers find it by argument-dependent
// lookup.
size_t qHash(const LocalOrderEntity &row, size_t seed = 0);

// A partial row of `local_orders`: each column absent or given.
struct LocalOrdersCompanion {
    Value<QString> id;
    // Two layers with different meanings: the outer Value says whether the column is given at all,
    // the inner optional whether the given value is null. Clearing a column thus differs from
    // leaving it out.
    Value<std::optional<QString>> clientOrderId;
    Value<std::optional<std::int64_t>> orderNumber;
    Value<std::optional<QString>> branchId;
    Value<std::optional<QString>> branchName;
    Value<std::optional<QString>> venueId;
    Value<QString> status;
    Value<QString> fulfillmentType;
    Value<QString> orderSource;
    Value<double> total;
    Value<double> subtotal;
    Value<double> discountAmount;
    Value<double> taxAmount;
    Value<double> deliveryFee;
    Value<double> tip;
    Value<QDateTime> placedAt;
    Value<std::optional<QDateTime>> acceptedAt;
    Value<std::optional<QDateTime>> completedAt;
    Value<std::optional<QDateTime>> cancelledAt;
    Value<std::optional<QString>> customerName;
    Value<std::optional<QString>> customerPhone;
    Value<std::optional<QString>> businessDate;
    Value<std::optional<QString>> tableId;
    Value<std::optional<QString>> diningTableName;
    Value<std::optional<QString>> deliveryAddress;
    Value<std::optional<QString>> customerNotes;
    Value<std::optional<QString>> cancellationReason;
    Value<QString> payloadJson;
    Value<QDateTime> localUpdatedAt;
    // SQLite's own row number, kept apart from the text id. It is a plain optional and not a
    // Value, and toRow copies it to RowValues::rowid outside the listed columns.
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

struct LocalTablesCompanion;

// One row of `local_tables`.
struct LocalTableEntity {
    QString id;
    QString branchId;
    std::optional<QString> venueId;
    std::optional<QString> tableGroupId;
    QString tableNumber;
    std::optional<QString> name;
    std::optional<std::int64_t> capacity;
    // Applies only to entities built in code; fromRow replaces it with the stored number.
    std::int64_t seatingDurationMinutes = 90;
    bool isActive = true;
    bool isJoinedChild = false;
    // Independent of isJoinedChild as far as the struct goes, so whoever sets one has to keep the
    // other in step.
    std::optional<QString> joinedParentTableId;
    QString status;
    QString payloadJson;
    QDateTime localUpdatedAt;

    static LocalTableEntity fromRow(const common::sqlite::Statement &row);
    LocalTablesCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    friend bool operator==(const LocalTableEntity &, const LocalTableEntity &) = default;
};

size_t qHash(const LocalTableEntity &row, size_t seed = 0);

// A partial row of `local_tables`: each column absent or given.
struct LocalTablesCompanion {
    Value<QString> id;
    Value<QString> branchId;
    Value<std::optional<QString>> venueId;
    Value<std::optional<QString>> tableGroupId;
    Value<QString> tableNumber;
    Value<std::optional<QString>> name;
    Value<std::optional<std::int64_t>> capacity;
    // Has no default of 90 as the entity does: a companion built by hand carries a duration only
    // if one is set.
    Value<std::int64_t> seatingDurationMinutes;
    Value<bool> isActive;
    Value<bool> isJoinedChild;
    Value<std::optional<QString>> joinedParentTableId;
    Value<QString> status;
    Value<QString> payloadJson;
    Value<QDateTime> localUpdatedAt;
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

struct LocalTableGroupsCompanion;

// One row of `local_table_groups`.
struct LocalTableGroupEntity {
    QString id;
    QString branchId;
    std::optional<QString> venueId;
    QString name;
    // Initialised, like isActive, so that a default-built group has defined values before any
    // column is read.
    std::int64_t sortOrder = 0;
    bool isActive = true;
    QString payloadJson;
    QDateTime localUpdatedAt;

    static LocalTableGroupEntity fromRow(const common::sqlite::Statement &row);
    LocalTableGroupsCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    friend bool operator==(const LocalTableGroupEntity &, const LocalTableGroupEntity &) = default;
};

size_t qHash(const LocalTableGroupEntity &row, size_t seed = 0);

// A partial row of `local_table_groups`: each column absent or given.
struct LocalTableGroupsCompanion {
    Value<QString> id;
    Value<QString> branchId;
    Value<std::optional<QString>> venueId;
    Value<QString> name;
    Value<std::int64_t> sortOrder;
    // Three states are possible: not given, true and false. Test whether it is given before
    // reading it as a flag.
    Value<bool> isActive;
    Value<QString> payloadJson;
    Value<QDateTime> localUpdatedAt;
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

struct LocalPrintRulesCompanion;

// One row of `local_print_rules`.
struct LocalPrintRuleEntity {
    QString id;
    QString branchId;
    std::optional<QString> venueId;
    // May be null, so a caller has to handle a rule that names no printer.
    std::optional<QString> printerId;
    std::optional<QString> templateKind;
    std::int64_t copies = 1;
    bool isActive = true;
    QString payloadJson;
    QDateTime localUpdatedAt;

    static LocalPrintRuleEntity fromRow(const common::sqlite::Statement &row);
    LocalPrintRulesCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    friend bool operator==(const LocalPrintRuleEntity &, const LocalPrintRuleEntity &) = default;
};

size_t qHash(const LocalPrintRuleEntity &row, size_t seed = 0);

// A partial row of `local_print_rules`: each column absent or given.
struct LocalPrintRulesCompanion {
    Value<QString> id;
    Value<QString> branchId;
    Value<std::optional<QString>> venueId;
    Value<std::optional<QString>> printerId;
    Value<std::optional<QString>> templateKind;
    // Left out unless set; the default of one copy belongs to the entity alone.
    Value<std::int64_t> copies;
    Value<bool> isActive;
    Value<QString> payloadJson;
    Value<QDateTime> localUpdatedAt;
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

struct LocalPrintersCompanion;

// One row of `local_printers`.
struct LocalPrinterEntity {
    QString id;
    QString branchId;
    QString name;
    // The only nullable column of a printer.
    std::optional<QString> deviceId;
    bool isActive = true;
    QString payloadJson;
    QDateTime localUpdatedAt;

    static LocalPrinterEntity fromRow(const common::sqlite::Statement &row);
    LocalPrintersCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    friend bool operator==(const LocalPrinterEntity &, const LocalPrinterEntity &) = default;
};

size_t qHash(const LocalPrinterEntity &row, size_t seed = 0);

// A partial row of `local_printers`: each column absent or given.
struct LocalPrintersCompanion {
    Value<QString> id;
    Value<QString> branchId;
    Value<QString> name;
    Value<std::optional<QString>> deviceId;
    Value<bool> isActive;
    Value<QString> payloadJson;
    Value<QDateTime> localUpdatedAt;
    // Stays empty in a companion made by toCompanion, since the entity has no rowid to pass on.
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

} // namespace qiro::app

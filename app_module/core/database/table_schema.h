#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace qiro::app {

enum class SqlType { Text, Integer, Real };

struct ColumnDef {
    QString name;   // SQL column
    QString member; // field name of the row record
    SqlType type = SqlType::Text;
    bool nullable = false;
    bool boolean = false;        // INTEGER 0 or 1 with a CHECK
    QString defaultSql;          // empty: no default
    bool checkedAtInsert = true; // a required column refused before SQL runs

    // NOT NULL without a default: an insert must give it.
    bool required() const { return !nullable && defaultSql.isEmpty() && checkedAtInsert; }
    QString definitionSql() const;
};

struct TableDef {
    QString name;       // SQL table
    QString member;     // member of AppDatabase
    QString primaryKey; // key column
    std::vector<ColumnDef> columns;
    int sinceVersion = 1;

    const ColumnDef *column(const QString &columnName) const;
    QStringList columnNames() const;
    // "CREATE TABLE IF NOT EXISTS" with the columns in order and the key.
    QString createSql() const;
};

// Identifiers in SQL text come from these definitions only, never from input.
QString quoteIdentifier(const QString &name);

namespace schema {
const TableDef &syncMutations();
const TableDef &menus();
const TableDef &categories();
const TableDef &foods();
const TableDef &dietaryTags();
const TableDef &localOrders();
const TableDef &localTables();
const TableDef &localTableGroups();
const TableDef &localPrintRules();
const TableDef &localPrinters();
// The ten tables in schema order: created in this order, wiped in reverse.
const std::vector<const TableDef *> &allTables();
} // namespace schema

} // namespace qiro::app

#include "core/database/table_schema.h"

namespace qiro::app {

QString quoteIdentifier(const QString &name) {
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString ColumnDef::definitionSql() const {
    QString sql = quoteIdentifier(name);
    switch (type) {
    case SqlType::Text: sql += QStringLiteral(" TEXT"); break;
    case SqlType::Integer: sql += QStringLiteral(" INTEGER"); break;
    case SqlType::Real: sql += QStringLiteral(" REAL"); break;
    }
    if (!nullable) sql += QStringLiteral(" NOT NULL");
    if (!defaultSql.isEmpty()) sql += QStringLiteral(" DEFAULT ") + defaultSql;
    if (boolean) sql += QStringLiteral(" CHECK (%1 IN (0, 1))").arg(quoteIdentifier(name));
    return sql;
}

const ColumnDef *TableDef::column(const QString &columnName) const {
    for (const ColumnDef &c : columns)
        if (c.name == columnName) return &c;
    return nullptr;
}

QStringList TableDef::columnNames() const {
    QStringList names;
    for (const ColumnDef &c : columns)
        names << c.name;
    return names;
}

QString TableDef::createSql() const {
    QStringList parts;
    for (const ColumnDef &c : columns)
        parts << c.definitionSql();
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(quoteIdentifier(primaryKey));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2);")
        .arg(quoteIdentifier(name), parts.join(QStringLiteral(", ")));
}

} // namespace qiro::app

#include "core/database/sql_value.h"

#include "common/sqlite/statement.h"

namespace qiro::app {

QString sqlValueText(const SqlValue &value) {
    return std::visit(
        [](const auto &v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return QStringLiteral("null");
            else if constexpr (std::is_same_v<V, QString>)
                return v;
            else
                return QString::number(v);
        },
        value);
}

void bindSqlValue(common::sqlite::Statement &statement, int index, const SqlValue &value) {
    std::visit(
        [&](const auto &v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                statement.bind(index, nullptr);
            else
                statement.bind(index, v);
        },
        value);
}

void bindSqlValues(common::sqlite::Statement &statement, const std::vector<SqlValue> &values, int firstIndex) {
    int index = firstIndex;
    for (const SqlValue &value : values)
        bindSqlValue(statement, index++, value);
}

bool RowValues::has(const QString &column) const {
    for (const auto &[name, value] : columns)
        if (name == column) return true;
    return false;
}

} // namespace qiro::app

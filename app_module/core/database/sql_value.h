#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qiro::common::sqlite {
class Statement;
}

namespace qiro::app {

// A value as SQLite stores it: NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString>;

inline SqlValue toSqlValue(const QString &v) { return v; }
inline SqlValue toSqlValue(bool v) { return std::int64_t(v ? 1 : 0); }
inline SqlValue toSqlValue(std::int64_t v) { return v; }
inline SqlValue toSqlValue(int v) { return std::int64_t(v); }
inline SqlValue toSqlValue(double v) { return v; }
// Date-times are whole seconds since the epoch; the sub-second part is dropped.
inline SqlValue toSqlValue(const QDateTime &v) { return std::int64_t(v.toSecsSinceEpoch()); }
template <class T>
SqlValue toSqlValue(const std::optional<T> &v) {
    if (!v) return std::monostate{};
    return toSqlValue(*v);
}

QString sqlValueText(const SqlValue &value);
void bindSqlValue(common::sqlite::Statement &statement, int index, const SqlValue &value);
void bindSqlValues(common::sqlite::Statement &statement, const std::vector<SqlValue> &values, int firstIndex = 1);

// One column of a partial row: absent, or present with a value (for a
// nullable column the value may itself be null).
template <class T>
class Value {
public:
    Value() = default;
    template <class U>
    requires std::constructible_from<T, U &&> Value(U &&value) : value_(T(std::forward<U>(value))) {}

    static Value absent() { return Value(); }
    bool present() const { return value_.has_value(); }
    const T &get() const { return *value_; }

    friend bool operator==(const Value &, const Value &) = default;

private:
    std::optional<T> value_;
};

// The present columns of a partial row, in column order.
struct RowValues {
    std::vector<std::pair<QString, SqlValue>> columns;
    std::optional<std::int64_t> rowid;

    template <class T>
    void add(const char *column, const Value<T> &value) {
        if (value.present()) columns.emplace_back(QString::fromLatin1(column), toSqlValue(value.get()));
    }
    bool has(const QString &column) const;
};

} // namespace qiro::app

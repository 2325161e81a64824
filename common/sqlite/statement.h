#pragma once

// A prepared statement with typed binds and typed, strict column reads.
//
//   auto st = db.prepare("SELECT name FROM t WHERE id = ?");
//   st.bindAll(id);
//   while (st.step()) use(st.get<QString>("name"));
//
// get<T> checks the storage class: a TEXT column read as int64, a NULL read
// as a required value or a missing column throws a decode SqliteError.
// Supported T: std::int64_t (and other integers, range-checked), double,
// bool (integer != 0), QString, std::string, QByteArray (blob), and
// std::optional of each (NULL -> nullopt).

#include "common/sqlite/sqlite_error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

struct sqlite3_stmt;

namespace qiro::common::sqlite {

class Database;

// Storage classes as SQLite reports them.
enum class ColumnType { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

struct Blob {
    QByteArray bytes;
};

class Statement {
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    // Binds by 1-based index.
    Statement &bind(int index, std::nullptr_t);
    Statement &bind(int index, std::nullopt_t) { return bind(index, nullptr); }
    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, double value);
    Statement &bind(int index, std::string_view text);
    Statement &bind(int index, const std::string &text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, const char *text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, const QString &text);
    Statement &bind(int index, const Blob &blob);
    Statement &bind(int index, bool value) { return bind(index, std::int64_t(value ? 1 : 0)); }
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, std::int64_t>) Statement &bind(int index, T value) {
        return bind(index, static_cast<std::int64_t>(value));
    }
    Statement &bind(int index, float value) { return bind(index, static_cast<double>(value)); }
    template <class T>
    Statement &bind(int index, const std::optional<T> &value) {
        if (!value) return bind(index, nullptr);
        return bind(index, *value);
    }

    // Binds the arguments to ?1, ?2, ... in order.
    template <class... Args>
    Statement &bindAll(const Args &...args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Runs one step: true when a row is ready, false when the statement is
    // done. Throws SqliteError on failure (SQLITE_BUSY included).
    bool step();
    // Steps to the end; returns the connection's change count.
    std::int64_t exec();
    void reset();
    void clearBindings();

    int columnCount() const;
    std::string columnName(int index) const;
    // Index of a result column by name; -1 when absent.
    int findColumn(std::string_view name) const;
    ColumnType columnType(int index) const;
    bool isNull(int index) const { return columnType(index) == ColumnType::Null; }

    template <class T>
    T get(int index) const;
    template <class T>
    T get(std::string_view name) const {
        return get<T>(requireColumn(name));
    }

    // Raw, lenient reads (SQLite's own conversions).
    std::int64_t int64At(int index) const;
    double doubleAt(int index) const;
    std::string textAt(int index) const;
    QString qtextAt(int index) const;
    QByteArray blobAt(int index) const;

    const std::string &sql() const { return m_cacheKey ? *m_cacheKey : m_sql; }
    sqlite3_stmt *handle() const { return m_stmt; }

private:
    friend class Database;
    Statement(Database *db, sqlite3_stmt *stmt, std::string sql, bool cached);
    // One taken from the connection's cache, under its key there.
    Statement(Database *db, sqlite3_stmt *stmt, const std::string *cacheKey);
    int requireColumn(std::string_view name) const;
    void release() noexcept;
    void expectType(int index, ColumnType expected, bool allowIntegerForReal = false) const;
    [[noreturn]] void throwDecode(int index, const std::string &problem) const;
    void checkBind(int rc, int index);

    Database *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    std::string m_sql;
    const std::string *m_cacheKey = nullptr;
    bool m_cached = false;
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};
} // namespace detail

template <class T>
T Statement::get(int index) const {
    if constexpr (detail::IsOptional<T>::value) {
        if (isNull(index)) return std::nullopt;
        return get<typename detail::IsOptional<T>::Inner>(index);
    } else if constexpr (std::is_same_v<T, bool>) {
        expectType(index, ColumnType::Integer);
        return int64At(index) != 0;
    } else if constexpr (std::is_integral_v<T>) {
        expectType(index, ColumnType::Integer);
        const std::int64_t v = int64At(index);
        if constexpr (!std::is_same_v<T, std::int64_t>) {
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                throwDecode(index, "value " + std::to_string(v) + " out of range");
        }
        return static_cast<T>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        expectType(index, ColumnType::Real, true);
        return static_cast<T>(doubleAt(index));
    } else if constexpr (std::is_same_v<T, QString>) {
        expectType(index, ColumnType::Text);
        return qtextAt(index);
    } else if constexpr (std::is_same_v<T, std::string>) {
        expectType(index, ColumnType::Text);
        return textAt(index);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        expectType(index, ColumnType::Blob);
        return blobAt(index);
    } else {
        static_assert(sizeof(T) == 0, "unsupported column type");
    }
}

} // namespace qiro::common::sqlite

#pragma once

// Helpers the row records share: reading typed columns, the text form for
// logs, and the JSON form of a member.

#include "common/json/json.h"
#include "common/sqlite/statement.h"
#include "core/database/sql_value.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace qiro::app {

inline QDateTime readDateTime(const common::sqlite::Statement &row, std::string_view column) {
    return QDateTime::fromSecsSinceEpoch(row.get<std::int64_t>(column));
}

inline std::optional<QDateTime> readOptionalDateTime(const common::sqlite::Statement &row, std::string_view column) {
    const auto secs = row.get<std::optional<std::int64_t>>(column);
    if (!secs) return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*secs);
}

// SQL NULL reads as no value without calling the converter.
template <class Converter>
std::shared_ptr<const typename Converter::Type> readJsonColumn(const common::sqlite::Statement &row,
                                                               std::string_view column) {
    const auto text = row.get<std::optional<QString>>(column);
    if (!text) return nullptr;
    return std::make_shared<const typename Converter::Type>(Converter::fromSql(*text));
}

template <class Converter>
void addJsonColumn(RowValues &row, const char *column, const Value<std::optional<typename Converter::Type>> &value) {
    if (!value.present()) return;
    if (value.get())
        row.columns.emplace_back(QString::fromLatin1(column), Converter::toSql(*value.get()));
    else
        row.columns.emplace_back(QString::fromLatin1(column), std::monostate{});
}

inline QString rowText(const QString &v) { return v; }
inline QString rowText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString rowText(std::int64_t v) { return QString::number(v); }
inline QString rowText(double v) { return QString::number(v); }
inline QString rowText(const QDateTime &v) { return v.toString(Qt::ISODate); }
template <class T>
QString rowText(const std::optional<T> &v) {
    return v ? rowText(*v) : QStringLiteral("null");
}

template <class T>
QString valueText(const Value<T> &v) {
    return v.present() ? QStringLiteral("Value(") + rowText(v.get()) + QStringLiteral(")")
                       : QStringLiteral("Value.absent()");
}
inline QString valueText(const std::optional<std::int64_t> &v) { return rowText(v); }

template <class Converter>
QString jsonColumnText(const std::shared_ptr<const typename Converter::Type> &v) {
    return v ? Converter::toSql(*v) : QStringLiteral("null");
}

template <class Converter>
QString jsonValueText(const Value<std::optional<typename Converter::Type>> &v) {
    if (!v.present()) return QStringLiteral("Value.absent()");
    return QStringLiteral("Value(") + (v.get() ? Converter::toSql(*v.get()) : QStringLiteral("null")) +
           QStringLiteral(")");
}

inline common::json::Json rowJson(const QString &v) { return v.toStdString(); }
inline common::json::Json rowJson(bool v) { return v; }
inline common::json::Json rowJson(std::int64_t v) { return v; }
inline common::json::Json rowJson(double v) { return v; }
// Date-times as milliseconds since the epoch.
inline common::json::Json rowJson(const QDateTime &v) { return v.toMSecsSinceEpoch(); }
template <class T>
common::json::Json rowJson(const std::optional<T> &v) {
    return v ? rowJson(*v) : common::json::Json(nullptr);
}

template <class Converter>
common::json::Json jsonColumnValue(const std::shared_ptr<const typename Converter::Type> &v) {
    if (!v) return nullptr;
    return common::json::parseStrict(Converter::toSql(*v).toUtf8());
}

// Hash of a row: every member in column order. JSON members hash by the
// identity of their decoded value, as they compare.
inline size_t rowHashOf(const QString &v) { return ::qHash(v); }
inline size_t rowHashOf(bool v) { return ::qHash(v); }
inline size_t rowHashOf(std::int64_t v) { return ::qHash(qint64(v)); }
inline size_t rowHashOf(double v) { return ::qHash(v); }
inline size_t rowHashOf(const QDateTime &v) { return ::qHash(v); }
template <class T>
size_t rowHashOf(const std::optional<T> &v) {
    return v ? rowHashOf(*v) : size_t(0x9e3779b9);
}
template <class T>
size_t rowHashOf(const std::shared_ptr<const T> &v) {
    return ::qHash(reinterpret_cast<quintptr>(v.get()));
}
template <class... Members>
size_t rowHash(size_t seed, const Members &...members) {
    QtPrivate::QHashCombine combine;
    ((seed = combine(seed, rowHashOf(members))), ...);
    return seed;
}

} // namespace qiro::app

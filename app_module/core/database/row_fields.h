#pragma once

// The members of a row record and of its partial row, listed once per table
// in column order, and the reader, writer, hash, text and JSON forms every
// record shares, walked over that list:
//
//     const auto &menuFields() {
//         static const auto fields = std::make_tuple(
//             column("id", "id", &MenuEntity::id, &MenusCompanion::id), ...);
//         return fields;
//     }
//     MenuEntity MenuEntity::fromRow(const Statement &row) { return rows::read<MenuEntity>(row, menuFields()); }

#include "core/database/row_text.h"

#include <tuple>
#include <type_traits>

namespace qiro::app::rows {

// A plain column: the member is read and written as it is.
template <class Entity, class Companion, class T>
struct Column {
    const char *name;   // SQL column
    const char *member; // name in the text and JSON forms
    T Entity::*entity;
    Value<T> Companion::*companion;

    void read(Entity &e, const common::sqlite::Statement &row) const {
        if constexpr (std::is_same_v<T, QDateTime>)
            e.*entity = readDateTime(row, name);
        else if constexpr (std::is_same_v<T, std::optional<QDateTime>>)
            e.*entity = readOptionalDateTime(row, name);
        else
            e.*entity = row.get<T>(name);
    }
    void give(const Entity &e, Companion &c) const { c.*companion = e.*entity; }
    QString text(const Entity &e) const { return rowText(e.*entity); }
    common::json::Json json(const Entity &e) const { return rowJson(e.*entity); }
    void add(RowValues &row, const Companion &c) const { row.add(name, c.*companion); }
    QString text(const Companion &c) const { return valueText(c.*companion); }
};

// A column holding a JSON text, decoded by Converter.
template <class Converter, class Entity, class Companion>
struct JsonColumn {
    using Type = typename Converter::Type;
    const char *name;
    const char *member;
    std::shared_ptr<const Type> Entity::*entity;
    Value<std::optional<Type>> Companion::*companion;

    void read(Entity &e, const common::sqlite::Statement &row) const {
        e.*entity = readJsonColumn<Converter>(row, name);
    }
    void give(const Entity &e, Companion &c) const {
        const auto &v = e.*entity;
        c.*companion = v ? std::optional<Type>(*v) : std::nullopt;
    }
    QString text(const Entity &e) const { return jsonColumnText<Converter>(e.*entity); }
    common::json::Json json(const Entity &e) const { return jsonColumnValue<Converter>(e.*entity); }
    void add(RowValues &row, const Companion &c) const { addJsonColumn<Converter>(row, name, c.*companion); }
    QString text(const Companion &c) const { return jsonValueText<Converter>(c.*companion); }
};

template <class Entity, class Companion, class T>
Column<Entity, Companion, T> column(const char *name, const char *member, T Entity::*entity,
                                    Value<T> Companion::*companion) {
    return {name, member, entity, companion};
}

template <class Converter, class Entity, class Companion>
JsonColumn<Converter, Entity, Companion>
jsonColumn(const char *name, const char *member, std::shared_ptr<const typename Converter::Type> Entity::*entity,
           Value<std::optional<typename Converter::Type>> Companion::*companion) {
    return {name, member, entity, companion};
}

template <class Entity, class Fields>
Entity read(const common::sqlite::Statement &row, const Fields &fields) {
    Entity e;
    std::apply([&](const auto &...f) { (f.read(e, row), ...); }, fields);
    return e;
}

// Every member in column order (row_text.h's rowHash).
template <class Entity, class Fields>
size_t hash(const Entity &e, size_t seed, const Fields &fields) {
    return std::apply([&](const auto &...f) { return rowHash(seed, (e.*(f.entity))...); }, fields);
}

template <class Companion, class Entity, class Fields>
Companion companionOf(const Entity &e, const Fields &fields) {
    Companion c;
    std::apply([&](const auto &...f) { (f.give(e, c), ...); }, fields);
    return c;
}

// "Name(member: text, ...)"; a partial row ends with its rowid.
template <class Record, class Fields>
QString text(const char *recordName, const Record &r, const Fields &fields) {
    QStringList parts;
    std::apply(
        [&](const auto &...f) { (parts.append(QLatin1String(f.member) + QStringLiteral(": ") + f.text(r)), ...); },
        fields);
    if constexpr (requires { r.rowid; }) parts.append(QStringLiteral("rowid: ") + valueText(r.rowid));
    return QLatin1String(recordName) + u'(' + parts.join(QStringLiteral(", ")) + u')';
}

template <class Entity, class Fields>
common::json::Json json(const Entity &e, const Fields &fields) {
    common::json::Json j = common::json::Json::object();
    std::apply([&](const auto &...f) { ((j[f.member] = f.json(e)), ...); }, fields);
    return j;
}

template <class Companion, class Fields>
RowValues row(const Companion &c, const Fields &fields) {
    RowValues out;
    std::apply([&](const auto &...f) { (f.add(out, c), ...); }, fields);
    out.rowid = c.rowid;
    return out;
}

} // namespace qiro::app::rows

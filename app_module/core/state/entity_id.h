#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <concepts>
#include <optional>
#include <type_traits>

namespace qiro::app {

// How list code finds the id of an element: a member `id` (text, number or an
// optional of those). Types without one are told apart by ==. Specialise
// EntityIdTraits for anything else.
template <class T>
struct EntityIdTraits {
    static std::optional<QString> idOf(const T &item) {
        if constexpr (requires { item.id; }) {
            return toText(item.id);
        } else {
            return std::nullopt;
        }
    }

private:
    template <class V>
    static std::optional<QString> toText(const V &v) {
        if constexpr (std::is_same_v<V, QString>) {
            return v;
        } else if constexpr (std::is_arithmetic_v<V>) {
            return QString::number(v);
        } else if constexpr (requires {
                                 v.has_value();
                                 *v;
                             }) {
            if (!v) return std::nullopt;
            return toText(*v);
        } else {
            return QString(v);
        }
    }
};

template <class T>
std::optional<QString> entityIdOf(const T &item) {
    return EntityIdTraits<T>::idOf(item);
}

// `items` with `item` put back at `index` (the end when past it), or none when
// an item of that id is there already (an undo that came after a reload).
template <class T>
std::optional<QList<T>> withItemPutBack(const QList<T> &items, const QString &id, const T &item, qsizetype index) {
    for (const T &listed : items)
        if (entityIdOf(listed) == id) return std::nullopt;
    QList<T> out = items;
    out.insert(std::min<qsizetype>(index, out.size()), item);
    return out;
}

} // namespace qiro::app

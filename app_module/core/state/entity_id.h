#pragma once

#include <QString>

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

} // namespace qiro::app

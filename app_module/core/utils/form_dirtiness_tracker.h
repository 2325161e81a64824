#pragma once

#include <QSet>
#include <QVariant>

namespace qiro::app {

// Equality of form values against the snapshot a form took when it opened.
// Values are QVariants: lists (QVariantList, QStringList), maps (QVariantMap),
// sets (QSet<QString> in a QVariant), and plain values. An invalid QVariant is
// an absent value. Numbers of equal value are equal (1 and 1.0).
class FormDirtinessTracker {
public:
    FormDirtinessTracker() = delete;

    template <class T>
    static bool setEquals(const QSet<T> &a, const QSet<T> &b) {
        if (&a == &b) return true;
        if (a.size() != b.size()) return false;
        for (const T &v : b) {
            if (!a.contains(v)) return false;
        }
        return true;
    }
    static bool listEquals(const QVariantList &a, const QVariantList &b);
    static bool mapEquals(const QVariantMap &a, const QVariantMap &b);
    static bool deepEquals(const QVariant &a, const QVariant &b);
};

} // namespace qiro::app

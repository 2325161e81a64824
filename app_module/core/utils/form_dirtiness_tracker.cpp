#include "core/utils/form_dirtiness_tracker.h"

#include <QStringList>

namespace qiro::app {
namespace {

bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

bool isInteger(const QVariant &v) {
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool isList(const QVariant &v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }

bool isMap(const QVariant &v) { return v.typeId() == QMetaType::QVariantMap; }

bool isStringSet(const QVariant &v) { return v.typeId() == qMetaTypeId<QSet<QString>>(); }

} // namespace

bool FormDirtinessTracker::listEquals(const QVariantList &a, const QVariantList &b) {
    if (&a == &b) return true;
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!deepEquals(a.at(i), b.at(i))) return false;
    }
    return true;
}

bool FormDirtinessTracker::mapEquals(const QVariantMap &a, const QVariantMap &b) {
    if (&a == &b) return true;
    if (a.size() != b.size()) return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || !deepEquals(it.value(), other.value())) return false;
    }
    return true;
}

bool FormDirtinessTracker::deepEquals(const QVariant &a, const QVariant &b) {
    const bool aAbsent = !a.isValid();
    const bool bAbsent = !b.isValid();
    if (aAbsent || bAbsent) return aAbsent && bAbsent;
    if (isNumber(a) && isNumber(b)) {
        if (isInteger(a) && isInteger(b)) return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    if (isStringSet(a) && isStringSet(b)) return setEquals(a.value<QSet<QString>>(), b.value<QSet<QString>>());
    if (isList(a) && isList(b)) return listEquals(a.toList(), b.toList());
    if (isMap(a) && isMap(b)) return mapEquals(a.toMap(), b.toMap());
    return a == b;
}

} // namespace qiro::app

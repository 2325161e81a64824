/*
 * Gives QCOMPARE readable text for error codes, page metadata, JSON values and optionals. Each
 * overload sits in its argument's namespace so that argument-dependent lookup finds it, and
 * returns a qstrdup copy because QtTest releases the text with delete[].
 */
#pragma once

// QTest::toString for the app's value types, so that QCOMPARE can show them.

#include "common/json/json.h"
#include "core/errors/app_error_code.h"
#include "core/errors/pagination_meta.h"

#include <QString>
#include <QtTest>

#include <optional>

namespace qiro::app {

inline char *toString(AppErrorCode code) { return qstrdup(appErrorCodeText(code).toUtf8().constData()); }

inline char *toString(const PaginationMeta &m) {
    // A missing number prints as null, so PaginationMeta{} shows as (null, null, null, null).
    auto n = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("null"); };
    return qstrdup(QStringLiteral("(%1, %2, %3, %4)")
                       .arg(n(m.currentPage), n(m.perPage), n(m.total), n(m.lastPage))
                       .toUtf8()
                       .constData());
}

} // namespace qiro::app

namespace nlohmann {
inline char *toString(const ordered_json &value) { return qstrdup(value.dump().c_str()); }
} // namespace nlohmann

namespace std {
template <class T>
char *toString(const std::optional<T> &value) {
    if (!value) return qstrdup("nullopt");
    return QTest::toString(*value);
}
} // namespace std

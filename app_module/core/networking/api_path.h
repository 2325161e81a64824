#pragma once

#include <QString>
#include <QUrl>

namespace qiro::app {

// An id put into a request path is one segment: a "/", "?", "#" or "%" in it
// must not move the request to another route or into the query.
inline QString apiPathSegment(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// A value put into a query: a "&", "=", "#" or "+" in it must not end its pair.
inline QString apiQueryValue(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// The path with each %N replaced by the matching id, encoded as one segment.
template <typename... Ids>
QString apiPath(const QString &pattern, const Ids &...ids) {
    return pattern.arg(apiPathSegment(ids)...);
}

} // namespace qiro::app

#pragma once

// One parsed HTTP request as a handler sees it.

#include "common/http/http_headers.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace qiro::common::http {

using QueryItems = QList<QPair<QString, QString>>;

// application/x-www-form-urlencoded: '&' separated, '+' is a space,
// percent escapes decoded as UTF-8. Also used for query strings.
QueryItems parseUrlEncoded(QByteArrayView text);

struct HttpRequest {
    QString method;      // as sent, e.g. "GET"
    QByteArray target;   // raw request target, e.g. "/v1/jobs/7?x=1"
    QString path;        // percent-decoded path
    QByteArray rawPath;  // path as sent
    QByteArray rawQuery; // without '?'
    QueryItems query;    // decoded query items in order
    HttpHeaders headers;
    QByteArray body;
    QHash<QString, QString> pathParams; // from "{name}" segments of the matched route
    QString routePattern;               // the matched route's pattern, empty when none
    QHostAddress peerAddress;
    quint16 peerPort = 0;
    int httpMajor = 1;
    int httpMinor = 1;

    QByteArray header(QByteArrayView name, const QByteArray &fallback = {}) const {
        return headers.value(name, fallback);
    }
    bool hasHeader(QByteArrayView name) const { return headers.contains(name); }
    // First query value of that name (decoded), or `fallback`.
    QString queryValue(QStringView name, const QString &fallback = {}) const;
    bool hasQuery(QStringView name) const;
    QString param(const QString &name) const { return pathParams.value(name); }
    bool isWebSocketUpgrade() const;
};

} // namespace qiro::common::http

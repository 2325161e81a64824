#include "common/http/http_request.h"

namespace qiro::common::http {

namespace {
QString decodeComponent(QByteArrayView raw) {
    QByteArray bytes = raw.toByteArray();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}
} // namespace

QueryItems parseUrlEncoded(QByteArrayView text) {
    QueryItems items;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf('&', start);
        if (end < 0) end = text.size();
        const QByteArrayView pair = text.sliced(start, end - start);
        if (!pair.isEmpty()) {
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0)
                items.append({decodeComponent(pair), QString()});
            else
                items.append({decodeComponent(pair.first(eq)), decodeComponent(pair.sliced(eq + 1))});
        }
        start = end + 1;
    }
    return items;
}

QString HttpRequest::queryValue(QStringView name, const QString &fallback) const {
    for (const auto &item : query)
        if (item.first == name) return item.second;
    return fallback;
}

bool HttpRequest::hasQuery(QStringView name) const {
    for (const auto &item : query)
        if (item.first == name) return true;
    return false;
}

bool HttpRequest::isWebSocketUpgrade() const {
    return headers.hasToken("Connection", "upgrade") && headers.hasToken("Upgrade", "websocket");
}

} // namespace qiro::common::http

#include "auth/endpoint_rules.h"

namespace qiro::agent {

bool isDevelopmentUrl(const QString &url) {
    const QString lower = url.toLower();
    for (const char *scheme : {"http", "https", "ws", "wss"}) {
        for (const char *host : {"localhost", "127.0.0.1", "0.0.0.0", "[::1]"}) {
            if (lower.startsWith(QLatin1String(scheme) + QStringLiteral("://") + QLatin1String(host))) return true;
        }
    }
    return false;
}

QString correctLoopbackWsUrl(const QString &url) {
    const QByteArray bytes = url.toUtf8();
    if (bytes.size() >= 14 && (bytes.startsWith("ws://localhost") || bytes.startsWith("ws://127.0.0.1")) &&
        (bytes.endsWith(":8000") || bytes.endsWith(":8080")))
        return QStringLiteral("ws://localhost:8081");
    return url;
}

QString withoutTrailingSlashes(QString url) {
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString wsUrlForServerUrl(const QString &serverUrl) {
    if (serverUrl.startsWith(QLatin1String("https://"))) return QStringLiteral("wss://") + serverUrl.mid(8);
    if (serverUrl.startsWith(QLatin1String("http://"))) return QStringLiteral("ws://") + serverUrl.mid(7);
    return serverUrl;
}

} // namespace qiro::agent

#include "server/client/cloud_url.h"

#include "auth/endpoint_rules.h"
#include "db/agent_error.h"

#include <QUrl>

namespace qiro::agent {

QString cloudUrl(const QString &baseUrl, const QString &route) { return withoutTrailingSlashes(baseUrl) + route; }

QString encodePathSegment(const QString &value, const QString &what) {
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw AgentError::internal(QStringLiteral("Invalid %1 for a request path: '%2'").arg(what, value));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString encodeQueryValue(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace qiro::agent

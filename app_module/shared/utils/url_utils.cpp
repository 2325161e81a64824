#include "shared/utils/url_utils.h"

#include "core/config/app_env.h"

#include <QUrl>

namespace qiro::app {

namespace {
QString &baseOverride() {
    static QString value;
    return value;
}
} // namespace

QString UrlUtils::apiBaseUrl() {
    return baseOverride().isEmpty() ? AppEnv::fromEnvironment().apiBaseUrl : baseOverride();
}

void UrlUtils::setApiBaseUrl(const QString &url) { baseOverride() = url; }

std::optional<QString> UrlUtils::getFullUrl(const std::optional<QString> &url) {
    if (!url) return std::nullopt;
    return getFullUrl(*url);
}

QString UrlUtils::getFullUrl(const QString &input) {
    if (input.isEmpty()) return input;
    QString url = input;
    if (url.toLower().endsWith(QLatin1String(".avif"))) url = url.left(url.size() - 5) + QStringLiteral(".webp");
    QString base = apiBaseUrl();
    if (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        return base + (url.startsWith(QLatin1Char('/')) ? url : QLatin1Char('/') + url);
    const bool devHost = url.contains(QLatin1String("localhost")) || url.contains(QLatin1String("127.0.0.1")) ||
                         url.contains(QLatin1String(".test")) || url.contains(QLatin1String(".local"));
    if (!devHost) return url;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return url;
    const QString path = parsed.path(QUrl::FullyEncoded);
    return base + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

} // namespace qiro::app

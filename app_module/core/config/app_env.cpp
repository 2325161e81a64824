#include "core/config/app_env.h"

#include <QUrl>

#ifndef QIRO_API_BASE_URL
#define QIRO_API_BASE_URL "https://api.qiro.app"
#endif
#ifndef QIRO_MAP_SERVICE_KEY
#define QIRO_MAP_SERVICE_KEY ""
#endif
#ifndef QIRO_REALTIME_APP_KEY
#define QIRO_REALTIME_APP_KEY ""
#endif

namespace qiro::app {

AppEnv AppEnv::fromEnvironment() {
    AppEnv env = forBaseUrl(QStringLiteral(QIRO_API_BASE_URL));
    env.mapServiceKey = QStringLiteral(QIRO_MAP_SERVICE_KEY);
    env.realtimeAppKey = QStringLiteral(QIRO_REALTIME_APP_KEY);
    env.realtimePort = 443;
    env.realtimeScheme = QStringLiteral("https");
    return env;
}

AppEnv AppEnv::forBaseUrl(const QString &apiBaseUrl, const QString &environment) {
    AppEnv env;
    env.apiBaseUrl = apiBaseUrl;
    env.environment = environment;
    const QUrl url(apiBaseUrl);
    env.realtimeHost = url.host();
    env.realtimeScheme = url.scheme().isEmpty() ? QStringLiteral("https") : url.scheme();
    env.realtimePort = url.port(env.realtimeScheme == QLatin1String("http") ? 80 : 443);
    return env;
}

bool AppEnv::isDevelopment() const { return environment.trimmed().toLower() == QLatin1String("development"); }

} // namespace qiro::app

/*
 * Builds the record of addresses, keys and environment name the app runs with. Compiled values
 * come first, then environment variables read at run time replace some of them. The realtime host,
 * port and scheme are derived from the API address unless a separate realtime address is given.
 */
#include "core/config/app_env.h"

#include <QHostAddress>
#include <QUrl>

#ifndef QIRO_API_BASE_URL
#define QIRO_API_BASE_URL "https://api.qiro.app"
#endif
#ifndef QIRO_MAP_SERVICE_KEY
#define QIRO_MAP_SERVICE_KEY ""
#endif
#ifndef QIRO_APP_ENVIRONMENT
#define QIRO_APP_ENVIRONMENT "production"
#endif
#ifndef QIRO_REALTIME_APP_KEY
#define QIRO_REALTIME_APP_KEY ""
#endif

namespace qiro::app {

AppEnv AppEnv::fromEnvironment() {
    // The record is fixed at build time, except that SERVER_BASE_URL,
    // WS_BASE_URL and REVERB_APP_KEY may point a run at another cloud (the
    // stand-in of `make run`); without them the compiled record holds.
    const QString server = qEnvironmentVariable("SERVER_BASE_URL").trimmed();
    const QString ws = qEnvironmentVariable("WS_BASE_URL").trimmed();
    AppEnv env = forBaseUrl(server.isEmpty() ? QStringLiteral(QIRO_API_BASE_URL) : server);
    // Gets the run-time address, not the compiled one: without SERVER_BASE_URL a development build
    // reports itself as production.
    env.environment = environmentFor(QStringLiteral(QIRO_APP_ENVIRONMENT), server);
    env.mapServiceKey = QStringLiteral(QIRO_MAP_SERVICE_KEY);
    env.realtimeAppKey = QStringLiteral(QIRO_REALTIME_APP_KEY);
    // With the compiled address only its host carries over to realtime; port and scheme are fixed
    // here.
    if (server.isEmpty()) {
        env.realtimePort = 443;
        env.realtimeScheme = QStringLiteral("https");
    }
    // The realtime application key is a deployment setting, like the URLs.
    const QString realtimeKey = qEnvironmentVariable("REVERB_APP_KEY").trimmed();
    if (!realtimeKey.isEmpty()) env.realtimeAppKey = realtimeKey;
    if (!ws.isEmpty()) {
        const QUrl url(ws);
        const bool secure = url.scheme() == QLatin1String("wss") || url.scheme() == QLatin1String("https");
        env.realtimeHost = url.host();
        env.realtimeScheme = secure ? QStringLiteral("https") : QStringLiteral("http");
        env.realtimePort = url.port(secure ? 443 : 80);
    }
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

QString AppEnv::environmentFor(const QString &compiled, const QString &serverBaseUrl) {
    const QString name = compiled.trimmed().toLower();
    if (name != QLatin1String("development")) return name.isEmpty() ? QStringLiteral("production") : name;
    const QUrl server(serverBaseUrl.trimmed(), QUrl::StrictMode);
    const QString host = server.host();
    // A host name that is not an IP literal gives a null address, which is why localhost is
    // compared by name.
    const QHostAddress address(host);
    const bool local = server.isValid() && !host.isEmpty() &&
                       (host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback()));
    return local ? QStringLiteral("development") : QStringLiteral("production");
}

// Normalised again because forBaseUrl stores the name exactly as given.
bool AppEnv::isDevelopment() const { return environment.trimmed().toLower() == QLatin1String("development"); }

} // namespace qiro::app

#pragma once

#include <QString>

namespace qiro::app {

// The build-time environment: fixed when the app is built, never read from
// the process environment or a file.
struct AppEnv {
    QString apiBaseUrl;     // "https://" + the API host, no path
    QString environment;    // "production", or "development" (see environmentFor)
    QString mapServiceKey;  // build setting
    QString realtimeAppKey; // build setting
    QString realtimeHost;   // the host of apiBaseUrl
    int realtimePort = 443;
    QString realtimeScheme; // "https"

    // The compiled-in production record.
    static AppEnv fromEnvironment();
    // A record for another cloud (tests, staging): host and scheme follow the URL.
    static AppEnv forBaseUrl(const QString &apiBaseUrl, const QString &environment = QStringLiteral("production"));

    // The run's environment name: the compiled one, except that "development"
    // holds only against a cloud on this machine (the stand-in of `make run`);
    // pointed at any other server, a development build is production.
    static QString environmentFor(const QString &compiled, const QString &serverBaseUrl);

    bool isDevelopment() const;
};

} // namespace qiro::app

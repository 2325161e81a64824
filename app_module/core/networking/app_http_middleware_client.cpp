#include "core/networking/app_http_middleware_client.h"

namespace qiro::app {

AppHttpMiddlewareClient::AppHttpMiddlewareClient(std::unique_ptr<HttpClient> inner,
                                                 QMap<QString, std::optional<QString>> defaultHeaders,
                                                 DeviceInfoSource deviceInfo)
    : inner_(std::move(inner)), defaultHeaders_(std::move(defaultHeaders)), deviceInfo_(std::move(deviceInfo)) {}

QString AppHttpMiddlewareClient::sanitizeHeaderValue(const std::optional<QString> &value, const QString &fallback) {
    if (!value) return fallback;
    return AppDeviceInfoService::sanitizeAscii(*value, fallback);
}

void AppHttpMiddlewareClient::applyIdentityHeaders(HttpHeaderList &headers) const {
    const AppDeviceInfoService info = deviceInfo_ ? deviceInfo_() : AppDeviceInfoService::instance();
    auto put = [&headers](const char *name, const QString &value) {
        headers.setIfAbsent(QByteArray(name), value.toLatin1());
    };
    if (headers.value("User-Agent").isEmpty()) {
        headers.remove("User-Agent");
        put("User-Agent", sanitizeHeaderValue(info.userAgent, QStringLiteral("QiroVendor/0.2.0 (Desktop)")));
    }
    put("X-App-Version", sanitizeHeaderValue(info.appVersion, QStringLiteral("0.2.0")));
    put("X-Build-Number", sanitizeHeaderValue(info.buildNumber, QStringLiteral("1")));
    put("X-Platform", sanitizeHeaderValue(info.platform.toLower(), QStringLiteral("unknown")));
    const QString osVersion = sanitizeHeaderValue(info.osVersion);
    if (!osVersion.isEmpty()) put("X-Platform-Version", osVersion);
    const QString model = sanitizeHeaderValue(info.deviceModel);
    if (!model.isEmpty() && model != QLatin1String("Unknown Device")) put("X-Device-Model", model);
    const QString name = sanitizeHeaderValue(info.deviceName);
    if (!name.isEmpty() && name != QLatin1String("Unknown")) put("X-Device-Name", name);
    put("X-App-Abi", sanitizeHeaderValue(info.abi, QStringLiteral("desktop")));
    for (auto it = defaultHeaders_.cbegin(); it != defaultHeaders_.cend(); ++it) {
        const QByteArray key = it.key().toLatin1();
        if (headers.contains(key)) continue;
        headers.set(key, (it.value() ? sanitizeHeaderValue(*it.value()) : QString()).toLatin1());
    }
}

QNetworkReply *AppHttpMiddlewareClient::send(HttpRequest request) {
    applyIdentityHeaders(request.headers);
    return inner_->send(request);
}

void AppHttpMiddlewareClient::close() { inner_->close(); }

} // namespace qiro::app

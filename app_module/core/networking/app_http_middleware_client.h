#pragma once

#include "core/device/app_device_info_service.h"
#include "core/platform/networking/http_client.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

// The HTTP client every app request passes through: it stamps the app's
// identity headers ("User-Agent", "X-App-Version", ...) on each request that
// does not carry them yet, then hands it to the system client.
class AppHttpMiddlewareClient {
public:
    using DeviceInfoSource = std::function<AppDeviceInfoService()>;

    explicit AppHttpMiddlewareClient(std::unique_ptr<HttpClient> inner,
                                     QMap<QString, std::optional<QString>> defaultHeaders = {},
                                     DeviceInfoSource deviceInfo = &AppDeviceInfoService::instance);

    QNetworkReply *send(HttpRequest request);
    void close();

    // Adds the identity and default headers the request lacks.
    void applyIdentityHeaders(HttpHeaderList &headers) const;
    static QString sanitizeHeaderValue(const std::optional<QString> &value, const QString &fallback = {});

    HttpClient &inner() { return *inner_; }
    common::Clock &clock() const { return inner_->clock(); }

private:
    std::unique_ptr<HttpClient> inner_;
    QMap<QString, std::optional<QString>> defaultHeaders_;
    DeviceInfoSource deviceInfo_;
};

} // namespace qiro::app

#pragma once

#include "common/async/clock.h"
#include "core/networking/api_client.h"
#include "core/networking/app_http_middleware_client.h"
#include "core/networking/error_logger.h"
#include "core/networking/server_clock.h"
#include "core/platform/networking/http_client.h"
#include "testkit/cloud/fake_cloud.h"

#include <memory>
#include <optional>

namespace qiro::app::testing {

// A client against a FakeCloud, with the session values a test can change.
struct ClientFixture {
    explicit ClientFixture(common::Clock &clock) : serverClock(clock) {
        ApiClient::Sources sources;
        sources.accessToken = [this] { return token; };
        sources.vendorId = [this] { return vendorId; };
        sources.deviceId = [this] { return deviceId; };
        sources.isTokenExpiringSoon = [this] { return expiringSoon; };
        client = std::make_unique<ApiClient>(cloud.baseUrl().toString() + QStringLiteral("/"),
                                             std::make_unique<AppHttpMiddlewareClient>(createHttpClient(clock)),
                                             std::move(sources), &serverClock);
        ErrorLogger::reset();
        ErrorLogger::setApiClient(client.get());
    }
    ~ClientFixture() { ErrorLogger::reset(); }

    testkit::FakeCloud cloud;
    std::optional<QString> token = QStringLiteral("tok-1");
    std::optional<QString> vendorId = QStringLiteral("V1");
    std::optional<QString> deviceId = QStringLiteral("D1");
    bool expiringSoon = false;
    ServerClock serverClock;
    std::unique_ptr<ApiClient> client;
};

} // namespace qiro::app::testing

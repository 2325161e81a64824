#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "common/json/json.h"

namespace qiro::app {

// Where usage events go. The app's implementation posts through the cloud
// client; tests use a fake.
class UsageSender {
public:
    virtual ~UsageSender() = default;

    // The access token the client would send now; none or empty while signed
    // out. May throw.
    virtual std::optional<QString> accessToken() = 0;
    // Who is signed in now (user and vendor), empty while signed out.
    virtual QString accountKey() = 0;
    // POST "/v1/vendor/interactions" with {"interactions": [...]}, authenticated.
    virtual QCoro::Task<void> sendInteractions(common::json::Json body) = 0;
};

} // namespace qiro::app

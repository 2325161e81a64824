#pragma once

#include <functional>
#include <optional>

#include "core/analytics/usage_sender.h"

namespace qiro::app {

class ApiClient;

// Usage events through the cloud client, as the signed-in account.
class ApiUsageSender : public UsageSender {
public:
    // `account` gives the signed-in user and vendor ("user@vendor"), or an empty
    // text while nobody is signed in; it is read at call time.
    ApiUsageSender(ApiClient &client, std::function<QString()> account);

    std::optional<QString> accessToken() override;
    QString accountKey() override;
    QCoro::Task<void> sendInteractions(common::json::Json body) override;

private:
    ApiClient &client_;
    std::function<QString()> account_;
};

} // namespace qiro::app

/*
 * Hands the usage tracker's token lookup and posts to the cloud client, which is held by reference
 * and so must outlive this object.
 */
#include "app/api_usage_sender.h"

#include "core/networking/api_client.h"

namespace qiro::app {

ApiUsageSender::ApiUsageSender(ApiClient &client, std::function<QString()> account)
    : client_(client), account_(std::move(account)) {}

std::optional<QString> ApiUsageSender::accessToken() { return client_.currentAccessToken(); }

// An unset callback reads as nobody signed in.
QString ApiUsageSender::accountKey() { return account_ ? account_() : QString(); }

QCoro::Task<void> ApiUsageSender::sendInteractions(common::json::Json body) {
    co_await client_.post(QStringLiteral("/v1/vendor/interactions"), std::move(body));
}

} // namespace qiro::app

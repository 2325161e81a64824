/*
 * Serialises the onboarding payload, sends it through the API client and builds the resulting
 * session.
 */
#include "features/onboarding/data/onboarding_repository.h"

#include "core/networking/api_client.h"

namespace qiro::app {

// Both parameters are taken by value so they live in the coroutine's frame across the await.
QCoro::Task<AuthSession> OnboardingRepository::complete(OnboardingPayload payload, AuthSession current) {
    const common::json::Json body = payload.toJson();
    const auto r = co_await client_.put(QStringLiteral("/v1/vendor/onboarding"), body);
    co_return AuthSession::fromApi(r.data, current);
}

} // namespace qiro::app

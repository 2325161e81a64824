#pragma once

#include "features/auth/domain/auth_session.h"
#include "features/onboarding/domain/onboarding_payload.h"

#include <QCoro/QCoroTask>

namespace qiro::app {

class ApiClient;

// PUT "/v1/vendor/onboarding": the new vendor's profile, venue and first
// branch in one request. A failure is the client's AppError, unchanged.
class OnboardingRepository {
public:
    explicit OnboardingRepository(ApiClient &client) : client_(client) {}

    // The session of the answer, with the current session filling what it lacks.
    QCoro::Task<AuthSession> complete(OnboardingPayload payload, AuthSession current);

private:
    ApiClient &client_;
};

} // namespace qiro::app

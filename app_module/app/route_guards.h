#pragma once

#include "features/auth/domain/auth_session.h"
#include "features/auth/domain/vendor_context_state.h"

#include <QString>

#include <functional>
#include <optional>

namespace qiro::app {

// What the global redirect decides from, read afresh for every decision.
struct RouteGuardInputs {
    bool authLoading = false;
    std::optional<AuthSession> session;
    bool splashCompleted = false;
    VendorContextState context;
};

// The router's global redirect: sign-in state, splash, account status,
// onboarding and role permissions decide whether a path may show.
class RouteGuards {
public:
    using InputSource = std::function<RouteGuardInputs()>;
    explicit RouteGuards(InputSource inputs) : inputs_(std::move(inputs)) {}

    std::optional<QString> redirect(const QString &location) const { return decide(location, inputs_()); }
    static std::optional<QString> decide(const QString &location, const RouteGuardInputs &in);

    static bool isPublicPage(const QString &path);
    static bool isAccountPage(const QString &path);

private:
    InputSource inputs_;
};

} // namespace qiro::app

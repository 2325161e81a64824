/*
 * Decides whether a navigation must be redirected, and where to. The checks in decide run from
 * broadest to narrowest and the first match wins: loading, onboarding, the root path, sign-in,
 * account state, then per-page permissions. An empty result means the location stands; otherwise
 * it is the path to go to instead.
 */
#include "app/route_guards.h"

#include "core/ui_presentation/route_paths.h"

namespace qiro::app {

bool RouteGuards::isPublicPage(const QString &path) {
    return path == QLatin1String("/signin") || path == QLatin1String("/otp-verify") ||
           path == QLatin1String("/forgot-password") || path == QLatin1String("/reset-password");
}

bool RouteGuards::isAccountPage(const QString &path) {
    return path == QLatin1String("/account-unavailable") || path == QLatin1String("/account-inactive") ||
           path == QLatin1String("/password-change-required");
}

std::optional<QString> RouteGuards::decide(const QString &location, const RouteGuardInputs &in) {
    const QString path = RoutePaths::pathOf(location);
    // Yields no redirect when the target is already the current path, so a signed-out user on
    // /signin stays there instead of being redirected in a loop.
    const auto go = [&](const char *target) -> std::optional<QString> {
        const QString t = QString::fromLatin1(target);
        return t == path ? std::nullopt : std::optional<QString>(t);
    };
    if (in.authLoading) return std::nullopt;
    const bool signedIn = in.session.has_value();
    if (signedIn && in.session->onboardingRequired) return go("/onboarding");
    // The root path holds until the splash completes, except for a session that needs onboarding,
    // which has already left above.
    if (!in.splashCompleted && path == QLatin1String("/")) return std::nullopt;
    if (path == QLatin1String("/")) return QString::fromLatin1(signedIn ? "/dashboard" : "/signin");
    if (!signedIn) return isPublicPage(path) ? std::nullopt : go("/signin");
    if (isPublicPage(path)) return QStringLiteral("/dashboard");
    // Only the first matching state counts: a banned user who must also change the password goes
    // to /account-unavailable.
    if (const auto &user = in.session->user) {
        const char *target = nullptr;
        if (user->bannedAt)
            target = "/account-unavailable";
        else if (user->isActive == false)
            target = "/account-inactive";
        else if (user->mustChangePassword)
            target = "/password-change-required";
        if (target) return go(target);
    }
    if (isAccountPage(path)) return std::nullopt;
    if (path == QLatin1String("/onboarding")) return QStringLiteral("/dashboard");
    const auto &ctx = in.context;
    if (!ctx.canAccessWaiterMode() &&
        (path == QLatin1String("/waiter") || path == QLatin1String("/waiter/select-branch")))
        return QStringLiteral("/dashboard");
    if (!ctx.canView(QStringLiteral("business_profile")) && path == QLatin1String("/settings/business-profile"))
        return QStringLiteral("/settings");
    // A prefix match, so /displays/3 is turned away as well, whereas the business profile check
    // above matches one exact path.
    if (!ctx.canView(QStringLiteral("displays")) && path.startsWith(QLatin1String("/displays")))
        return QStringLiteral("/dashboard");
    if (!ctx.canView(QStringLiteral("support")) && path.startsWith(QLatin1String("/support")))
        return QStringLiteral("/settings");
    return std::nullopt;
}

} // namespace qiro::app

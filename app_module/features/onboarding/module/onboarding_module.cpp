/*
 * Builds the onboarding feature around one repository on the app's cloud API client. The route's
 * factory then hands that repository and the app's services to the page it creates.
 */
#include "features/onboarding/module/onboarding_module.h"

#include "core/networking/foundation_providers.h"
#include "features/auth/state/lookups_state.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/onboarding/data/onboarding_repository.h"
#include "features/onboarding/presentation/onboarding_page.h"

namespace qiro::app {

OnboardingModule::OnboardingModule(AppServices &app) : app_(app) {}

std::unique_ptr<OnboardingModule> OnboardingModule::install(AppServices &app) {
    std::unique_ptr<OnboardingModule> m(new OnboardingModule(app));
    m->repository_ = std::make_unique<OnboardingRepository>(app.cloud().apiClient());
    return m;
}

// Defined here, where OnboardingRepository is a complete type, because the unique_ptr member
// cannot delete a forward-declared class.
OnboardingModule::~OnboardingModule() = default;

void OnboardingModule::installRoutes(AppRouteTable &routes) {
    // The factory captures this module, so the module must outlive the route.
    routes.addPage(QStringLiteral("/onboarding"), [this](const RouteMatch &) {
        AppServices &app = app_;
        return new OnboardingPage(OnboardingPageContext{
            *repository_, app.authRepository(), app.authController(), &app.cloud().apiCacheService(),
            &app.cloud().cacheInvalidation(), &app.branchesLookup(), [&app] { return app.router(); }});
    });
}

} // namespace qiro::app

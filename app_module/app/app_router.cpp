/*
 * Builds the application's router in one pass: the feature modules fill a shared route table, the
 * shell's pages follow, and the finished table goes to a Router whose redirect callback asks the
 * route guards about each location. The guards read live sign-in, vendor context and splash state
 * by reference, so those objects must outlive the router. The caller owns the result;
 * CompositionRoot::installRouter then attaches the modal observer and the header tracking.
 */
#include "app/app_router.h"

#include "app/composition_root.h"
#include "app/route_guards.h"
#include "features/app_update/module/app_update_module.h"
#include "features/app_update/presentation/update_cta_button.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_route_table.h"
#include "features/shell/module/shell_module.h"
#include "shared/components/qiro_toast.h"

namespace qiro::app {

std::unique_ptr<Router> createAppRouter(CompositionRoot &root, AppRouterOptions options) {
    // Each feature adds its pages; the shell comes last (see ShellModule).
    AppRouteTable routes;
    root.authModule().installRoutes(routes);
    root.onboardingModule().installRoutes(routes);
    root.venuesModule().installRoutes(routes);
    root.catalogModule().installRoutes(routes);
    root.foodsModule().installRoutes(routes);
    root.bundlesModule().installRoutes(routes);
    root.modifiersModule().installRoutes(routes);
    root.inventoryModule().installRoutes(routes);
    root.tablesModule().installRoutes(routes);
    root.qrCodesModule().installRoutes(routes);
    root.waiterModule().installRoutes(routes);
    root.displaysModule().installRoutes(routes);
    root.staffModule().installRoutes(routes);
    root.promotionsModule().installRoutes(routes);
    root.activityLogModule().installRoutes(routes);
    root.assistantModule().installRoutes(routes);
    root.settingsModule().installRoutes(routes);
    root.deliveryModule().installRoutes(routes);
    root.dashboardModule().installRoutes(routes);
    root.supportModule().installRoutes(routes);
    root.ordersModule().installRoutes(routes);
    root.printersModule().installRoutes(routes);
    root.lanServices().installRoutes(routes);
    // The update's install bar under the bottom bar and at the side bar's foot.
    routes.shell()->updateCta = [&root](QWidget *parent, bool desktop) -> QWidget * {
        // The closure runs when a button is wanted, not here, so it reaches the notifier through
        // root, which must still be alive then.
        auto *cta = new TelegramUpdateCtaButton(
            root.appUpdateModule().notifier(),
            desktop ? TelegramUpdateCtaVariant::desktopSidebar : TelegramUpdateCtaVariant::mobileBottomDock, parent);
        // With the button as context object the connection ends when it is destroyed, so the
        // captured pointer cannot dangle.
        QObject::connect(cta, &TelegramUpdateCtaButton::installFailed, cta, [cta](const QString &message) {
            QiroToast::showError(QStringLiteral("خطا در بروزرسانی"), cta, message);
        });
        return cta;
    };
    ShellModule::installRoutes(routes, root,
                               {options.windowWidth, options.hasDesktopSidebar, options.closeApplication});

    AuthController &auth = root.authController();
    VendorContextController &context = root.vendorContext();
    SplashCompleted &splash = root.splashCompleted();
    // Passed as a function, not a snapshot: a session that ends after start-up shows up the next
    // time the inputs are gathered.
    RouteGuards guards([&auth, &context, &splash] {
        RouteGuardInputs in;
        in.authLoading = auth.isLoading();
        in.session = auth.session();
        in.splashCompleted = splash.isCompleted();
        in.context = context.state();
        return in;
    });
    // The redirect callback keeps its own copy of guards, since the local one is gone once this
    // function returns.
    auto router = std::make_unique<Router>(routes.routes(), QStringLiteral("/"),
                                           [guards](const RouteMatch &m) { return guards.redirect(m.location); });
    // Read after the installRoutes calls, so a builder set by one of them is included.
    router->setErrorBuilder(routes.errorBuilder());
    // Every change of the sign-in state or the splash runs the guards again.
    router->setRefreshListenable(auth);
    router->setRefreshListenable(splash);
    return router;
}

} // namespace qiro::app

#include "features/auth/module/auth_module.h"

#include <QDebug>

#include "core/config/app_env.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/state/state_base.h"
#include "core/state/theme_controller.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/presentation/forgot_password_page.h"
#include "features/auth/presentation/otp_verify_page.h"
#include "features/auth/presentation/reset_password_page.h"
#include "features/auth/presentation/signin_page.h"
#include "features/auth/presentation/splash_page.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"

namespace qiro::app {

namespace {
constexpr const char *kBranchesLookupName = "branchesLookupProvider";
} // namespace

AuthModule::AuthModule(AppServices &app) : app_(app) {}

std::unique_ptr<AuthModule> AuthModule::install(AppServices &app, Notify notify) {
    std::unique_ptr<AuthModule> m(new AuthModule(app));
    FoundationProviders &cloud = app.cloud();
    m->repository_ = std::make_unique<AuthRepository>(cloud.apiClient());
    m->localAccountData_ = std::make_unique<LocalAccountData>(app.appDatabase());
    m->controller_ = std::make_unique<AuthController>(AuthController::Deps{
        app.env(), *m->repository_, app.authStorage(), app.preferences(), cloud.apiCacheService(), cloud.serverClock(),
        *m->localAccountData_, app.clock(), [] { return false; },
        [notify](const AuthController::Notice &n) {
            const QString kind =
                n.kind == AuthController::NoticeKind::warning ? QStringLiteral("warning") : QStringLiteral("info");
            if (notify)
                notify(kind, n.title, n.message, static_cast<int>(n.duration.count()));
            else
                qInfo().noquote() << "[AuthController]" << kind << n.title;
        }});
    m->vendorContext_ = std::make_unique<VendorContextController>(*m->controller_, app.preferences());
    m->lookupsRepository_ =
        std::make_unique<LookupsRepository>(cloud.cachedApiClient(), cloud.networkService(), app.preferences());
    m->branchesLookup_ = std::make_unique<BranchesLookup>(*m->lookupsRepository_, *m->controller_);
    // A venue or branch written anywhere reloads the branch list its selectors show.
    BranchesLookup *branches = m->branchesLookup_.get();
    m->invalidation_ = &cloud.cacheInvalidation();
    m->invalidation_->registerProvider(
        QString::fromLatin1(kBranchesLookupName),
        CacheInvalidationRegistry::ProviderHooks{[branches] { branches->invalidate(); }, {}});
    m->splashCompleted_ = std::make_unique<SplashCompleted>();
    // After the account reset nothing cached for the vendor stays; features
    // that keep copies of their own put their wipe in front of this. At an
    // account switch the reset runs before the next session is stored: the
    // loaded states drop the previous account's values now and load again
    // once a session is there (at once after a reset by hand).
    AuthController *auth = m->controller_.get();
    m->localAccountData_->hooks().afterReset = [invalidation = &cloud.cacheInvalidation(),
                                                context = m->vendorContext_.get(), auth] {
        AsyncStateBase::forgetAllLoaded();
        AppCacheInvalidationRef(*invalidation).invalidateAllVendorCaches();
        context->invalidate();
        if (auth->isAuthenticated()) AsyncStateBase::reloadForgottenWatched();
    };
    QObject::connect(auth, &StateBase::changed, auth, [auth] {
        if (auth->isAuthenticated()) AsyncStateBase::reloadForgottenWatched();
    });
    return m;
}

AuthModule::~AuthModule() {
    if (invalidation_) invalidation_->unregisterProvider(QString::fromLatin1(kBranchesLookupName));
    splashCompleted_.reset();
    branchesLookup_.reset();
    lookupsRepository_.reset();
    vendorContext_.reset();
    controller_.reset();
    localAccountData_.reset();
    repository_.reset();
}

void AuthModule::releaseSplash() { splashCompleted_.reset(); }

AuthHooks AuthModule::sessionHooks() const {
    AuthController *auth = controller_.get();
    VendorContextController *context = vendorContext_.get();
    const auto sessionText = [auth](auto field) {
        return [auth, field]() -> std::optional<QString> {
            const auto &s = auth->session();
            return s ? field(*s) : std::nullopt;
        };
    };
    AuthHooks hooks;
    hooks.accessToken = sessionText([](const AuthSession &s) { return s.accessToken; });
    hooks.vendorId = sessionText([](const AuthSession &s) { return s.vendorId(); });
    hooks.userId = sessionText([](const AuthSession &s) { return s.userId(); });
    hooks.branchId = [context] { return context->state().selectedBranchId; };
    hooks.hasSession = [auth] { return auth->session().has_value(); };
    hooks.isAccessTokenExpiringSoon = [auth] { return auth->isAccessTokenExpiringSoon(); };
    hooks.isAuthLoading = [auth] { return auth->isLoading(); };
    hooks.handleUnauthorized = [auth]() -> QCoro::Task<void> { co_await auth->handleUnauthorized(); };
    hooks.handleRefreshToken = [auth]() -> QCoro::Task<bool> {
        const bool ok = co_await auth->handleRefreshToken();
        co_return ok;
    };
    hooks.refreshSessionSilently = [auth]() -> QCoro::Task<bool> {
        const bool changed = co_await auth->refreshSession(true);
        co_return changed;
    };
    return hooks;
}

void AuthModule::installRoutes(AppRouteTable &routes) {
    const auto context = [this] {
        return AuthPageContext{*repository_,
                               *controller_,
                               app_.themeController(),
                               *splashCompleted_,
                               app_.clock(),
                               &app_.interactionTracker(),
                               [this] { return app_.router(); },
                               &splashUpdate_,
                               app_.env().isDevelopment(),
                               [this] {
                                   if (prewarmProviders_) prewarmProviders_();
                               }};
    };
    routes.addPage(QStringLiteral("/"), [context](const RouteMatch &) { return new SplashPage(context()); });
    routes.addPage(QStringLiteral("/signin"),
                   [context](const RouteMatch &m) { return SigninPage::fromState(context(), m); });
    routes.addPage(QStringLiteral("/otp-verify"),
                   [context](const RouteMatch &m) { return OtpVerifyPage::fromState(context(), m); });
    // The forgot page hands the reset page its number and how it was reached
    // beside the URL; the next build of the reset route takes it.
    auto resetExtra = std::make_shared<std::optional<ResetPasswordRouteExtra>>();
    routes.addPage(QStringLiteral("/forgot-password"), [context, resetExtra](const RouteMatch &m) {
        return ForgotPasswordPage::fromState(context(), m,
                                             [resetExtra](const ResetPasswordRouteExtra &e) { *resetExtra = e; });
    });
    routes.addPage(QStringLiteral("/reset-password"), [context, resetExtra](const RouteMatch &m) {
        return ResetPasswordPage::fromState(context(), m, std::exchange(*resetExtra, std::nullopt));
    });
}

} // namespace qiro::app

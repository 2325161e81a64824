#pragma once

#include "core/networking/foundation_providers.h"
#include "features/auth/presentation/auth_page_context.h"

#include <QString>

#include <functional>
#include <memory>

namespace qiro::app {

class AppRouteTable;
class AppServices;
class AuthController;
class AuthRepository;
class BranchesLookup;
class CacheInvalidationRegistry;
class LocalAccountData;
class LookupsRepository;
class SplashCompleted;
class VendorContextController;

// The session: the sign-in routes of the cloud, the local data the account
// owns, the controller (the one writer of the session), the vendor context,
// the lookups and the splash flag; the splash, sign-in, code and password
// reset pages.
class AuthModule {
public:
    // Where the session's notices go (expired session...): kind, title, message, duration in ms.
    using Notify =
        std::function<void(const QString &kind, const QString &title, const QString &message, int durationMs)>;

    static std::unique_ptr<AuthModule> install(AppServices &app, Notify notify);
    ~AuthModule();
    AuthModule(const AuthModule &) = delete;
    AuthModule &operator=(const AuthModule &) = delete;

    // What the cloud client and the usage tracker read of the session.
    AuthHooks sessionHooks() const;
    void installRoutes(AppRouteTable &routes);
    // The splash flag goes ahead of the rest of the session.
    void releaseSplash();
    // What the splash reads of the app's update; the update goes before the
    // session, so `releaseSplashUpdate` drops the hooks first.
    void setSplashUpdate(SplashUpdateHooks hooks) { splashUpdate_ = std::move(hooks); }
    void releaseSplashUpdate() { splashUpdate_ = SplashUpdateHooks{}; }
    // What the splash's warm-up reads of later features (the assistant's chat).
    void setPrewarmProviders(std::function<void()> read) { prewarmProviders_ = std::move(read); }

    AuthRepository &repository() const { return *repository_; }
    LocalAccountData &localAccountData() const { return *localAccountData_; }
    AuthController &controller() const { return *controller_; }
    VendorContextController &vendorContext() const { return *vendorContext_; }
    LookupsRepository &lookupsRepository() const { return *lookupsRepository_; }
    BranchesLookup &branchesLookup() const { return *branchesLookup_; }
    SplashCompleted &splashCompleted() const { return *splashCompleted_; }

private:
    explicit AuthModule(AppServices &app);

    AppServices &app_;
    std::unique_ptr<AuthRepository> repository_;
    std::unique_ptr<LocalAccountData> localAccountData_;
    std::unique_ptr<AuthController> controller_;
    std::unique_ptr<VendorContextController> vendorContext_;
    std::unique_ptr<LookupsRepository> lookupsRepository_;
    std::unique_ptr<BranchesLookup> branchesLookup_;
    std::unique_ptr<SplashCompleted> splashCompleted_;
    SplashUpdateHooks splashUpdate_;
    std::function<void()> prewarmProviders_;
    CacheInvalidationRegistry *invalidation_ = nullptr;
};

} // namespace qiro::app

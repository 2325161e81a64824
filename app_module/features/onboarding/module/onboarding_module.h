#pragma once

#include <memory>

namespace qiro::app {

class AppRouteTable;
class AppServices;
class OnboardingRepository;

// The onboarding: its cloud call and the wizard a new vendor goes through ("/onboarding").
class OnboardingModule {
public:
    static std::unique_ptr<OnboardingModule> install(AppServices &app);
    ~OnboardingModule();
    OnboardingModule(const OnboardingModule &) = delete;
    OnboardingModule &operator=(const OnboardingModule &) = delete;

    void installRoutes(AppRouteTable &routes);

    OnboardingRepository &repository() const { return *repository_; }

private:
    explicit OnboardingModule(AppServices &app);

    AppServices &app_;
    std::unique_ptr<OnboardingRepository> repository_;
};

} // namespace qiro::app

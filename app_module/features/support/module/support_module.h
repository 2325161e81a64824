#pragma once

// Support: tickets with the vendor's support team, and the page "/support".

#include <memory>

namespace qiro::app {
class AppRouteTable;
class AppServices;
} // namespace qiro::app

namespace qiro::app::support {

class SupportRepository;
class SupportState;

class SupportModule {
public:
    static std::unique_ptr<SupportModule> install(AppServices &app);
    ~SupportModule();
    SupportModule(const SupportModule &) = delete;
    SupportModule &operator=(const SupportModule &) = delete;

    void installRoutes(AppRouteTable &routes);
    SupportState &state() const { return *state_; }

private:
    explicit SupportModule(AppServices &app);

    AppServices &app_;
    std::unique_ptr<SupportState> state_;
};

} // namespace qiro::app::support

#pragma once

// Promotions: the list over the cloud (kept for the app's life, so its filter
// outlasts a visit) and the page "/promotions".

#include <memory>

namespace qiro::app {
class AppRouteTable;
class AppServices;
} // namespace qiro::app

namespace qiro::app::promotions {

class PromotionsRepository;
class PromotionsLists;

class PromotionsModule {
public:
    static std::unique_ptr<PromotionsModule> install(AppServices &app);
    ~PromotionsModule();
    PromotionsModule(const PromotionsModule &) = delete;
    PromotionsModule &operator=(const PromotionsModule &) = delete;

    void installRoutes(AppRouteTable &routes);

    PromotionsRepository &repository() const { return *repository_; }
    PromotionsLists &lists() const { return *lists_; }

private:
    explicit PromotionsModule(AppServices &app);

    AppServices &app_;
    std::shared_ptr<PromotionsRepository> repository_;
    std::unique_ptr<PromotionsLists> lists_;
};

} // namespace qiro::app::promotions

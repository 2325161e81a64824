#pragma once

// The dashboard: today's summaries per branch (the cloud's, merged with the
// orders this device holds) and the page "/dashboard", which carries waiter
// mode's launch card and opens the catalog's setup wizard and menu import.

#include "features/dashboard/presentation/simulation_card.h"

#include <memory>

namespace qiro::app {
class AppRouteTable;
class AppServices;
namespace orders {
class OrdersModule;
}
namespace catalog {
class CatalogFeatureModule;
}
} // namespace qiro::app

namespace qiro::app::dashboard {

class DashboardRepository;
class DashboardSummaries;

class DashboardModule {
public:
    static std::unique_ptr<DashboardModule> install(AppServices &app, orders::OrdersModule &orders,
                                                    catalog::CatalogFeatureModule &catalog);
    ~DashboardModule();
    DashboardModule(const DashboardModule &) = delete;
    DashboardModule &operator=(const DashboardModule &) = delete;

    void installRoutes(AppRouteTable &routes);

    DashboardRepository &repository() const { return *repository_; }
    DashboardSummaries &summaries() const { return *summaries_; }
    // The tutorial the developers' card queues (the tutorial module comes later).
    void setSimulationTutorial(SimulationTutorial tutorial) { *simulationTutorial_ = std::move(tutorial); }
    const SimulationTutorial &simulationTutorial() const { return *simulationTutorial_; }

private:
    DashboardModule(AppServices &app, orders::OrdersModule &orders, catalog::CatalogFeatureModule &catalog);
    AppServices &app_;
    orders::OrdersModule &orders_;
    catalog::CatalogFeatureModule &catalog_;
    // The welcome after onboarding was queued in this session.
    bool welcomeShown_ = false;
    std::unique_ptr<DashboardRepository> repository_;
    std::unique_ptr<DashboardSummaries> summaries_;
    std::shared_ptr<SimulationTutorial> simulationTutorial_ = std::make_shared<SimulationTutorial>();
};

} // namespace qiro::app::dashboard

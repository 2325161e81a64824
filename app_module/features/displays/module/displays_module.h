#pragma once

// TV menu displays: their routes' client and list, the writes pages call, and
// the pages "/displays", "/displays/pair", "/displays/:id" and its setup.

#include "features/displays/presentation/display_pages.h"

#include <QString>

#include <memory>
#include <optional>

namespace qiro::app {
class AppRouteTable;
class AppServices;
class RankingsRepository;
struct ShellHooks;
namespace catalog {
class CatalogFeatureModule;
}
} // namespace qiro::app

namespace qiro::app::displays {

class DisplaysModule {
public:
    // The catalog gives a branch's menu tree (the hidden items sheet).
    static std::unique_ptr<DisplaysModule> install(AppServices &app, catalog::CatalogFeatureModule &catalog);
    ~DisplaysModule();
    DisplaysModule(const DisplaysModule &) = delete;
    DisplaysModule &operator=(const DisplaysModule &) = delete;

    void installRoutes(AppRouteTable &routes);
    DisplaysState &state() const { return *state_; }
    // What the pages and sheets are built from (tests build sheets with it too).
    DisplaysPageDeps pageDeps(const std::shared_ptr<ShellHooks> &shell, const std::optional<QString> &location) const;

private:
    DisplaysModule(AppServices &app, catalog::CatalogFeatureModule &catalog);

    AppServices &app_;
    catalog::CatalogFeatureModule &catalog_;
    std::unique_ptr<DisplaysState> state_;
    std::unique_ptr<RankingsRepository> metrics_;
};

} // namespace qiro::app::displays

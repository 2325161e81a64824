#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace qiro::app {

class AppRouteTable;
class AppServices;
class BundleDetails;
class BundleFilterNotifier;
class BundleMutations;
class BundlesApi;
class BundlesListNotifier;
class RankingsRepository;
namespace catalog {
class CatalogFeatureModule;
}

// The bundles: their cloud routes, list state and writes, and their pages
// ("/bundles", "/bundles/new", "/bundles/:id", "/bundles/:id/edit").
class BundlesModule {
public:
    static std::unique_ptr<BundlesModule> install(AppServices &app, catalog::CatalogFeatureModule &catalog);
    ~BundlesModule();
    BundlesModule(const BundlesModule &) = delete;
    BundlesModule &operator=(const BundlesModule &) = delete;

    void installRoutes(AppRouteTable &routes);

    BundlesApi &repository() const { return *api_; }
    BundlesListNotifier &list() const { return *list_; }
    BundleFilterNotifier &filter() const { return *filter_; }
    BundleMutations &mutations() const { return *mutations_; }
    // One bundle per id while held; the mutations reload the bundle they change.
    BundleDetails &details() const { return *details_; }
    // The shortcut card the foods list shows under its header.
    std::function<QWidget *()> goldenBannerFactory();

private:
    BundlesModule(AppServices &app, catalog::CatalogFeatureModule &catalog);

    AppServices &app_;
    catalog::CatalogFeatureModule &catalog_;
    std::unique_ptr<BundlesApi> api_;
    std::unique_ptr<BundleFilterNotifier> filter_;
    std::unique_ptr<BundlesListNotifier> list_;
    std::unique_ptr<BundleDetails> details_;
    std::unique_ptr<BundleMutations> mutations_;
    std::unique_ptr<RankingsRepository> metrics_; // the form's statistics screen
};

} // namespace qiro::app

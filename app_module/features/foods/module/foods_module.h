#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/foods/presentation/foods_pages.h"

class QWidget;

namespace qiro::app {

class AppRouteTable;
class AppServices;
class CloudFoodSections;
class FoodsBackend;
class RankingsRepository;
class VenuesFeature;
struct FoodGalleryItem;
struct FoodsPageDeps;
struct RouteMatch;
struct ShellHooks;
namespace catalog {
class CatalogFeatureModule;
}
namespace inventory {
class InventoryRepository;
}

// The foods and dietary tags: what their pages read and write through (on the
// catalog module, so both share one cache, one local store and one offline
// queue), the food form's cloud-only sections, and the pages.
class FoodsModule {
public:
    // The recipe section reads ingredients and unit categories through `inventory`; the
    // form's venue select and per-branch settings read and write through `venues`.
    static std::unique_ptr<FoodsModule> install(AppServices &app, catalog::CatalogFeatureModule &catalog,
                                                inventory::InventoryRepository &inventory, VenuesFeature &venues);
    ~FoodsModule();
    FoodsModule(const FoodsModule &) = delete;
    FoodsModule &operator=(const FoodsModule &) = delete;

    void installRoutes(AppRouteTable &routes);
    // The AI enhancement the food form offers for a saved food's picture (the assistant's).
    void setImageEnhancer(FoodImageEnhancer enhancer) { imageEnhancer_ = std::move(enhancer); }
    // A card the foods list shows under its header while it lists all foods (the bundles' banner).
    void setListBanner(std::function<QWidget *()> banner) { listBanner_ = std::move(banner); }

    FoodsBackend &backend() const;
    // The food's form in its full-screen sheet over `context` (the assistant's chat stays beneath);
    // completes with the form's result when the sheet closes.
    QCoro::Task<std::optional<QVariant>> showFoodForm(QWidget *context, QString foodId);
    // The modifier groups (id, name) the food form offers; set by the root once the modifiers are installed.
    void setModifierGroupChoices(std::function<QCoro::Task<std::vector<common::json::Json>>()> choices) {
        modifierGroupChoices_ = std::move(choices);
    }
    // Out-of-stock windows, inventory and the AI's recipe draft: cloud only, no offline copy.
    CloudFoodSections &sections() const { return *sections_; }

    // The food form's picture gallery, for another form's pictures (the bundle form's).
    static QWidget *newImageGallery();
    // Shows `items` on a gallery from newImageGallery; an absent callback hides its control.
    static void showImageGallery(QWidget *gallery, std::vector<FoodGalleryItem> items, int currentIndex,
                                 int primaryIndex, std::function<void(int)> onCurrentIndexChanged,
                                 std::function<void(int)> onSetPrimary, std::function<void(int)> onDelete,
                                 std::function<void()> onAdd, QString emptyTitle = {});

private:
    FoodsModule(AppServices &app, catalog::CatalogFeatureModule &catalog, VenuesFeature &venues);
    FoodsPageDeps pageDeps(const std::shared_ptr<ShellHooks> &shell, const QString &location);

    AppServices &app_;
    catalog::CatalogFeatureModule &catalog_;
    VenuesFeature &venues_;
    std::unique_ptr<RankingsRepository> metrics_; // the form's statistics screen
    std::unique_ptr<FoodsBackend> backend_;
    std::unique_ptr<CloudFoodSections> sections_;
    std::function<QWidget *()> listBanner_;
    std::function<QCoro::Task<std::vector<common::json::Json>>()> modifierGroupChoices_;
    FoodImageEnhancer imageEnhancer_;
    std::shared_ptr<ShellHooks> shell_; // the routes' shell, for the pages shown outside a route
};

} // namespace qiro::app

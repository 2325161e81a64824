#include "features/promotions/module/promotions_module.h"

#include "common/json/lenient.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/promotions/data/promotions_repository.h"
#include "features/promotions/presentation/promotions_page.h"
#include "features/promotions/state/promotions_lists.h"
#include "shared/components/scaffold/required_context_guard.h"

namespace qiro::app::promotions {

namespace {

namespace lenient = common::json::lenient;

// A catalog food's base price, sent as a number or as its decimal text
// ("45000.00"): "base_price", else "price", as the catalog's own food reads it
// (the branch menu's "price" first is another record's rule). None when neither
// is there, so the choice shows no price rather than 0.
std::optional<double> promoChoicePrice(const Json &j) {
    return lenient::number(j, {"base_price", "price"}, lenient::NumericText::accepted);
}

} // namespace

PromotionsModule::PromotionsModule(AppServices &app) : app_(app) {}

std::unique_ptr<PromotionsModule> PromotionsModule::install(AppServices &app) {
    std::unique_ptr<PromotionsModule> m(new PromotionsModule(app));
    m->repository_ = std::make_shared<PromotionsRepository>(app.cloud().apiClient());
    m->lists_ = std::make_unique<PromotionsLists>(m->repository_, app.undoDeleteManager());
    return m;
}

PromotionsModule::~PromotionsModule() = default;

void PromotionsModule::installRoutes(AppRouteTable &routes) {
    ApiClient *api = &app_.cloud().apiClient();
    // The condition dialog's menu categories and foods, every page of them.
    const MenuChoices choices = [api](QString kind) -> QCoro::Task<QList<MenuChoice>> {
        const QString path = kind == QLatin1String("category_id") ? QStringLiteral("/v1/vendor/categories")
                                                                  : QStringLiteral("/v1/vendor/foods");
        const std::function<QCoro::Task<PageAnswer<MenuChoice>>(int)> fetch =
            [api, path](int page) -> QCoro::Task<PageAnswer<MenuChoice>> {
            const Json query = Json::object({{"page", page}});
            const QString at = path;
            const ApiResponse<> answer = co_await api->get(at, query);
            PageAnswer<MenuChoice> out;
            out.meta = answer.meta;
            if (answer.data.is_array())
                for (const Json &item : answer.data) {
                    if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
                    out.items << MenuChoice{QString::fromStdString(item["id"].get<std::string>()),
                                            QString::fromStdString(item.value("name", std::string())),
                                            promoChoicePrice(item)};
                }
            co_return out;
        };
        const int maxPages = 200;
        QList<MenuChoice> all = co_await fetchAllPages(fetch, maxPages);
        co_return all;
    };
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    routes.setShellPage(QStringLiteral("/promotions"), [this, choices, shell](const RouteMatch &m) -> QWidget * {
        PromotionSheetDeps deps{*lists_, app_, choices};
        deps.headerServices = shell && shell->headerServices ? shell->headerServices() : nullptr;
        deps.location = m.location;
        // Shown once a venue is chosen; the cards to come meanwhile.
        return guardedPage({.child = new PromotionsListPage(deps),
                            .loading = new PromotionsLoadingPage,
                            .name = QStringLiteral("promotionsRouteGuard")},
                           shell && shell->requiredContext ? shell->requiredContext() : nullptr,
                           &app_.interactionTracker());
    });
}

} // namespace qiro::app::promotions

#include "core/networking/cache_invalidation_hub.h"

#include "core/networking/api_cache_service.h"

#include <initializer_list>

namespace qiro::app {

CacheInvalidationRegistry::CacheInvalidationRegistry(ApiCacheService &cache) : cache_(cache) {}

void CacheInvalidationRegistry::registerProvider(const QString &name, ProviderHooks hooks) {
    providers_.insert(name, std::move(hooks));
}

void CacheInvalidationRegistry::unregisterProvider(const QString &name) { providers_.remove(name); }

void CacheInvalidationRegistry::dropGroup(const QString &group) {
    if (trace_) trace_(QStringLiteral("group:") + group);
    cache_.invalidateGroup(group);
}

void CacheInvalidationRegistry::invalidate(const QString &provider) {
    if (trace_) trace_(QStringLiteral("all:") + provider);
    auto it = providers_.constFind(provider);
    if (it != providers_.constEnd() && it->invalidateAll) it->invalidateAll();
}

void CacheInvalidationRegistry::invalidateMember(const QString &provider, const QString &id) {
    if (trace_) trace_(QStringLiteral("member:") + provider + QLatin1Char(':') + id);
    auto it = providers_.constFind(provider);
    if (it != providers_.constEnd() && it->invalidateMember) it->invalidateMember(id);
}

void CacheInvalidationRegistry::clearPrintAgentDeviceCache(const std::optional<QString> &branchId) {
    if (trace_) trace_(QStringLiteral("printers:devices:") + branchId.value_or(QStringLiteral("*")));
    if (printers_.clearDeviceCache) printers_.clearDeviceCache(branchId);
}

void CacheInvalidationRegistry::invalidateVerifiedEndpoint(const QString &branchId) {
    if (trace_) trace_(QStringLiteral("printers:endpoint:") + branchId);
    if (printers_.invalidateVerifiedEndpoint) printers_.invalidateVerifiedEndpoint(branchId);
}

void CacheInvalidationRegistry::clearEndpointCache() {
    if (trace_) trace_(QStringLiteral("printers:endpoints"));
    if (printers_.clearEndpointCache) printers_.clearEndpointCache();
}

namespace {

void groups(CacheInvalidationRegistry &r, std::initializer_list<const char *> list) {
    for (const char *g : list)
        r.dropGroup(QString::fromLatin1(g));
}

void all(CacheInvalidationRegistry &r, std::initializer_list<const char *> list) {
    for (const char *p : list)
        r.invalidate(QString::fromLatin1(p));
}

// The member when an id is given, else the whole family.
void memberOrAll(CacheInvalidationRegistry &r, const char *provider, const std::optional<QString> &id) {
    if (id)
        r.invalidateMember(QString::fromLatin1(provider), *id);
    else
        r.invalidate(QString::fromLatin1(provider));
}

// The member only when an id is given.
void memberIf(CacheInvalidationRegistry &r, const char *provider, const std::optional<QString> &id) {
    if (id) r.invalidateMember(QString::fromLatin1(provider), *id);
}

std::optional<QString> nonEmpty(const std::optional<QString> &id) {
    if (id && !id->isEmpty()) return id;
    return std::nullopt;
}

const std::initializer_list<const char *> kCatalogGroups = {
    "/v1/vendor/foods",        "/v1/vendor/foods/count", "/v1/vendor/categories", "/v1/vendor/menus",
    "/v1/vendor/dietary-tags", "/v1/vendor/catalog",     "/v1/vendor/menu",       "/v1/vendor/bundles"};

void catalog(CacheInvalidationRegistry &r, const std::optional<QString> &foodId, const std::optional<QString> &menuId,
             bool fromView) {
    groups(r, kCatalogGroups);
    all(r, {"categoriesListProvider", "menusListProvider", "dietaryTagsListProvider", "iconPacksProvider",
            "bundlesListProvider"});
    memberOrAll(r, "menuCategoriesProvider", fromView ? std::nullopt : menuId);
    if (!fromView) memberIf(r, "foodFormulaProvider", foodId);
    all(r, {"foodsListProvider", "branchMenusLookupProvider", "branchMenuTreeProvider", "dashboardFoodsCountProvider",
            "dashboardSummaryProvider"});
}

void venues(CacheInvalidationRegistry &r, const VenuesInvalidation &args, bool fromView) {
    groups(r, {"/v1/vendor/venues", "/v1/vendor/branches", "/v1/vendor/foods", "/v1/vendor/foods/count"});
    r.invalidate(QStringLiteral("venuesListProvider"));
    if (!fromView) r.invalidate(QStringLiteral("allVenuesScopeProvider"));
    all(r, {"vendorBranchesProvider", "groupedBranchesProvider", "pendingDeletionVenuesProvider",
            "branchesListProvider", "branchesLookupProvider", "branchMenusLookupProvider",
            "vendorDeliveryZonesProvider", "allVendorDeliveryZonesProvider", "foodsListProvider"});
    if (!args.branchId) {
        all(r, {"deliveryZonesProvider", "tablesLookupProvider"});
    } else {
        for (const char *p : {"deliveryZonesProvider", "branchPrintAgentsLookupProvider",
                              "branchPrintersLookupProvider", "branchPrintRulesLookupProvider",
                              "branchInventoryProvider", "branchTransfersProvider", "tablesLookupProvider"})
            r.invalidateMember(QString::fromLatin1(p), *args.branchId);
    }
    memberOrAll(r, "venueAppearanceProvider", args.venueId);
    all(r, {"dashboardSummaryProvider", "vendorContextControllerProvider"});
}

void printers(CacheInvalidationRegistry &r, const std::optional<QString> &branch, bool withLocalAgent) {
    const auto branchId = nonEmpty(branch);
    groups(r, {"/api/v1/vendor/printers", "/v1/vendor/printers", "/api/v1/vendor/print-agents",
               "/v1/vendor/print-agents", "/api/v1/vendor/lookups/printers", "/v1/vendor/lookups/printers",
               "/api/v1/vendor/print-routing-rules", "/v1/vendor/print-routing-rules"});
    r.clearPrintAgentDeviceCache(branchId);
    if (branchId)
        r.invalidateVerifiedEndpoint(*branchId);
    else
        r.clearEndpointCache();
    r.invalidate(QStringLiteral("printAgentsListProvider"));
    if (withLocalAgent) all(r, {"localAgentIpProvider", "localAgentKeyProvider"});
    all(r, {"printRoutingRulesListProvider", "receiptTemplatesLookupProvider"});
    for (const char *p : {"branchPrintAgentsLookupProvider", "branchPrintersLookupProvider", "branchPrintRulesProvider",
                          "branchPrintRulesLookupProvider", "branchPrintCapabilityProvider"})
        memberOrAll(r, p, branchId);
    r.invalidate(QStringLiteral("orderPrintCapabilityProvider"));
}

} // namespace

void AppCacheInvalidationRef::invalidateCatalog(const CatalogInvalidation &args) {
    catalog(r_, args.foodId, args.menuId, false);
}

void AppCacheInvalidationRef::invalidateVenues(const VenuesInvalidation &args) { venues(r_, args, false); }

void AppCacheInvalidationRef::invalidateTables(const TablesInvalidation &args) {
    groups(r_, {"/v1/vendor/tables", "/v1/vendor/table-groups", "/v1/vendor/table-sessions", "/api/v1/vendor/tables",
                "/api/v1/vendor/table-groups", "/api/v1/vendor/table-sessions", "/v1/vendor/orders",
                "/api/v1/vendor/orders"});
    all(r_, {"tablesListProvider", "waiterTableSessionsProvider", "tableGroupsListProvider", "tablesLookupProvider",
             "ordersListProvider"});
    memberIf(r_, "tableDetailProvider", args.tableId);
    memberIf(r_, "tableGroupDetailProvider", args.tableGroupId);
}

void AppCacheInvalidationRef::invalidateModifiers(const ModifiersInvalidation &args) {
    groups(r_, {"/api/v1/vendor/modifiers", "/api/v1/vendor/modifier-groups"});
    r_.invalidate(QStringLiteral("modifierGroupsProvider"));
    memberOrAll(r_, "modifierGroupDetailsProvider", args.groupId);
    memberIf(r_, "modifierFormulaProvider", args.itemId);
    r_.invalidate(QStringLiteral("foodsListProvider"));
}

void AppCacheInvalidationRef::invalidateInventory() {
    groups(r_, {"/api/v1/vendor/inventory", "/api/v1/vendor/ingredients"});
    all(r_, {"unitCategoriesProvider", "ingredientsListProvider", "inventoryTransactionsProvider",
             "branchInventoryAnalyticsProvider", "branchInventoryProvider", "branchTransfersProvider",
             "dashboardSummaryProvider"});
}

void AppCacheInvalidationRef::invalidateOrders(const OrdersInvalidation &args) {
    groups(r_, {"/v1/vendor/orders", "/api/v1/vendor/orders", "/v1/vendor/dashboard", "/api/v1/vendor/dashboard"});
    all(r_,
        {"ordersListProvider", "pendingOrdersCountProvider", "recentTodayOrdersProvider", "dashboardSummaryProvider"});
    memberIf(r_, "orderDetailProvider", args.orderId);
    memberIf(r_, "branchInventoryProvider", args.branchId);
}

void AppCacheInvalidationRef::invalidateEmployees() {
    groups(r_, {"/api/v1/vendor/employees", "/api/v1/vendor/roles"});
    all(r_,
        {"employeesListProvider", "rolesListProvider", "permissionsListProvider", "vendorContextControllerProvider"});
}

void AppCacheInvalidationRef::invalidatePrinters(const std::optional<QString> &branchId) {
    printers(r_, branchId, true);
}

void AppCacheInvalidationRef::invalidatePrintRules(const std::optional<QString> &branch) {
    const auto branchId = nonEmpty(branch);
    groups(r_, {"/api/v1/vendor/print-routing-rules", "/v1/vendor/print-routing-rules"});
    r_.invalidate(QStringLiteral("printRoutingRulesListProvider"));
    for (const char *p :
         {"branchPrintRulesProvider", "branchPrintRulesLookupProvider", "branchPrintCapabilityProvider"})
        memberOrAll(r_, p, branchId);
    r_.invalidate(QStringLiteral("orderPrintCapabilityProvider"));
}

void AppCacheInvalidationRef::invalidateQrCodes(const std::optional<QString> &qrCodeId) {
    groups(r_, {"/api/v1/vendor/qr-codes"});
    r_.invalidate(QStringLiteral("qrCodesListProvider"));
    memberIf(r_, "qrCodeDetailProvider", qrCodeId);
}

void AppCacheInvalidationRef::invalidateAllVendorCaches() {
    invalidateCatalog();
    invalidateVenues();
    invalidateTables();
    invalidateModifiers();
    invalidateInventory();
    invalidateOrders();
    invalidateEmployees();
    invalidatePrinters();
    invalidateQrCodes();
    all(r_, {"dashboardSummaryProvider", "activityLogsListProvider", "activityLogsFilterProvider",
             "vendorContextControllerProvider"});
}

void AppCacheInvalidationWidgetRef::invalidateCatalog() { catalog(r_, std::nullopt, std::nullopt, true); }

void AppCacheInvalidationWidgetRef::invalidateVenues(const VenuesInvalidation &args) { venues(r_, args, true); }

void AppCacheInvalidationWidgetRef::invalidateTables(const std::optional<QString> &tableId) {
    groups(r_, {"/v1/vendor/tables", "/v1/vendor/table-groups", "/v1/vendor/table-sessions", "/api/v1/vendor/tables",
                "/api/v1/vendor/table-groups", "/api/v1/vendor/table-sessions"});
    all(r_, {"tablesListProvider", "waiterTableSessionsProvider", "tableGroupsListProvider", "tablesLookupProvider"});
    memberIf(r_, "tableDetailProvider", tableId);
}

void AppCacheInvalidationWidgetRef::invalidateModifiers(const QString &groupId, const std::optional<QString> &itemId) {
    groups(r_, {"/api/v1/vendor/modifiers", "/api/v1/vendor/modifier-groups"});
    r_.invalidate(QStringLiteral("modifierGroupsProvider"));
    r_.invalidateMember(QStringLiteral("modifierGroupDetailsProvider"), groupId);
    memberIf(r_, "modifierFormulaProvider", itemId);
    r_.invalidate(QStringLiteral("foodsListProvider"));
}

void AppCacheInvalidationWidgetRef::invalidateInventory(const InventoryViewInvalidation &args) {
    groups(r_, {"/api/v1/vendor/inventory", "/api/v1/vendor/ingredients"});
    all(r_, {"unitCategoriesProvider", "ingredientsListProvider", "inventoryTransactionsProvider",
             "branchInventoryAnalyticsProvider"});
    memberOrAll(r_, "branchInventoryProvider", args.branchId);
    memberOrAll(r_, "branchTransfersProvider", args.branchId);
    memberIf(r_, "modifierFormulaProvider", args.modifierItemId);
    r_.invalidate(QStringLiteral("dashboardSummaryProvider"));
}

void AppCacheInvalidationWidgetRef::invalidatePrinters(const QString &branchId) { printers(r_, branchId, false); }

void invalidatePrintersForContainer(CacheInvalidationRegistry &registry, const QString &branchId) {
    printers(registry, branchId, true);
}

} // namespace qiro::app

#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace qiro::app {

class ApiCacheService;

// What the hub can reach: the shared response cache, the states that
// features register under their provider names (a family registers both
// hooks), and the print-agent caches. A name nobody registered is skipped.
class CacheInvalidationRegistry {
public:
    struct ProviderHooks {
        std::function<void()> invalidateAll;
        std::function<void(const QString &id)> invalidateMember;
    };
    struct PrinterHooks {
        std::function<void(const std::optional<QString> &branchId)> clearDeviceCache;
        std::function<void(const QString &branchId)> invalidateVerifiedEndpoint;
        std::function<void()> clearEndpointCache;
    };

    explicit CacheInvalidationRegistry(ApiCacheService &cache);

    void registerProvider(const QString &name, ProviderHooks hooks);
    void unregisterProvider(const QString &name);
    void setPrinterHooks(PrinterHooks hooks) { printers_ = std::move(hooks); }
    // Sees every effect in order ("group:/v1/...", "all:name", "member:name:id",
    // "printers:devices:<id or *>", "printers:endpoint:<id>", "printers:endpoints").
    void setTrace(std::function<void(const QString &)> trace) { trace_ = std::move(trace); }

    void dropGroup(const QString &group);
    void invalidate(const QString &provider);
    void invalidateMember(const QString &provider, const QString &id);
    void clearPrintAgentDeviceCache(const std::optional<QString> &branchId);
    void invalidateVerifiedEndpoint(const QString &branchId);
    void clearEndpointCache();

private:
    ApiCacheService &cache_;
    QHash<QString, ProviderHooks> providers_;
    PrinterHooks printers_;
    std::function<void(const QString &)> trace_;
};

struct CatalogInvalidation {
    std::optional<QString> foodId;
    std::optional<QString> menuId;
};
struct VenuesInvalidation {
    std::optional<QString> branchId;
    std::optional<QString> venueId;
};
struct TablesInvalidation {
    std::optional<QString> tableId;
    std::optional<QString> tableGroupId;
};
struct ModifiersInvalidation {
    std::optional<QString> groupId;
    std::optional<QString> itemId;
};
struct OrdersInvalidation {
    std::optional<QString> branchId;
    std::optional<QString> orderId;
};

// The domain operations for notifiers, providers and realtime handlers.
class AppCacheInvalidationRef {
public:
    explicit AppCacheInvalidationRef(CacheInvalidationRegistry &registry) : r_(registry) {}

    void invalidateCatalog(const CatalogInvalidation &args = {});
    void invalidateVenues(const VenuesInvalidation &args = {});
    void invalidateTables(const TablesInvalidation &args = {});
    void invalidateModifiers(const ModifiersInvalidation &args = {});
    void invalidateInventory();
    void invalidateOrders(const OrdersInvalidation &args = {});
    void invalidateEmployees();
    void invalidatePrinters(const std::optional<QString> &branchId = std::nullopt);
    void invalidatePrintRules(const std::optional<QString> &branchId = std::nullopt);
    void invalidateQrCodes(const std::optional<QString> &qrCodeId = std::nullopt);
    void invalidateAllVendorCaches();

private:
    CacheInvalidationRegistry &r_;
};

struct InventoryViewInvalidation {
    std::optional<QString> branchId;
    std::optional<QString> modifierItemId;
};

// The same operations as views call them; some steps differ.
class AppCacheInvalidationWidgetRef {
public:
    explicit AppCacheInvalidationWidgetRef(CacheInvalidationRegistry &registry) : r_(registry) {}

    void invalidateCatalog();
    void invalidateVenues(const VenuesInvalidation &args = {});
    void invalidateTables(const std::optional<QString> &tableId = std::nullopt);
    void invalidateModifiers(const QString &groupId, const std::optional<QString> &itemId = std::nullopt);
    void invalidateInventory(const InventoryViewInvalidation &args = {});
    // An empty branch id means all branches.
    void invalidatePrinters(const QString &branchId);

private:
    CacheInvalidationRegistry &r_;
};

// The printers operation for code that holds only the registry; an empty
// branch id means all branches.
void invalidatePrintersForContainer(CacheInvalidationRegistry &registry, const QString &branchId);

} // namespace qiro::app

#pragma once

#include "common/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qiro::app {

class SharedPreferences;

// Preference keys of the app ("qiro.vendor." and the per-branch cache prefixes).
namespace prefkeys {
inline const QString lastPhoneNumber = QStringLiteral("qiro.vendor.auth.last_phone_number");
inline const QString selectedVenueId = QStringLiteral("qiro.vendor.context.selected_venue_id");
inline const QString selectedBranchId = QStringLiteral("qiro.vendor.context.selected_branch_id");
inline const QString lanAutoConnect = QStringLiteral("qiro.vendor.lan.auto_connect");
inline const QString lanLastHub = QStringLiteral("qiro.vendor.lan.last_hub");
inline const QString hasSeenOrderItemsBar = QStringLiteral("qiro.vendor.orders.has_seen_items_bar");
inline const QString themeMode = QStringLiteral("qiro.vendor.settings.themeMode");
inline const QString notificationPreferences = QStringLiteral("qiro.vendor.settings.notificationPreferences");
inline const QString autoStartPrintAgent = QStringLiteral("qiro.vendor.settings.auto_start_print_agent");
inline const QString printAgentExePath = QStringLiteral("qiro.vendor.settings.print_agent_exe_path");
inline const QString releaseChannel = QStringLiteral("qiro.vendor.app_update.release_channel");
inline const QString wifiOnly = QStringLiteral("qiro.vendor.app_update.wifi_only");
inline const QString autoDownload = QStringLiteral("qiro.vendor.app_update.auto_download");
inline const QString stagedRecord = QStringLiteral("qiro.vendor.app_update.staged_record");
inline const QString lastCheckAt = QStringLiteral("qiro.vendor.app_update.last_check_at");
inline const QString branchesCache = QStringLiteral("qiro.vendor.cache.lookups.branches");
inline const QString cachePrefix = QStringLiteral("qiro.vendor.cache.");
inline const QString menuTreePrefix = QStringLiteral("qiro.vendor.cache.menu_tree.");
inline const QString tablesPrefix = QStringLiteral("qiro.vendor.cache.tables.");
inline const QString tableGroupsPrefix = QStringLiteral("qiro.vendor.cache.table_groups.");
inline const QString deliveryZonesPrefix = QStringLiteral("qiro.vendor.cache.delivery_zones.");
inline const QString workerOrdersPrefix = QStringLiteral("qiro.vendor.cache.worker_orders.");
inline const QString hubOrdersPrefix = QStringLiteral("qiro.vendor.cache.hub_orders.");
inline const QString printersPrefix = QStringLiteral("qiro.vendor.cache.printers.");
inline const QString printRulesPrefix = QStringLiteral("qiro.vendor.cache.print_rules.");
} // namespace prefkeys

// The app's typed view of the preferences store. No caching of its own:
// reads use the store's in-memory copy, writes go through the store and
// answer whether they reached it.
class PreferencesStorage {
public:
    explicit PreferencesStorage(SharedPreferences &store);

    SharedPreferences &store() { return store_; }

    // Advanced by clearAccountData: a fetch that began before a wipe of the
    // account's data sees a different value afterwards and drops its result.
    int accountDataGeneration() const { return accountDataGeneration_; }
    // A sign-out advances it too, without removing anything.
    void advanceAccountDataGeneration() { ++accountDataGeneration_; }

    std::optional<QString> lastAuthPhoneNumber() const;
    bool setLastAuthPhoneNumber(const std::optional<QString> &phone);
    std::optional<QString> selectedVenueId() const;
    bool setSelectedVenueId(const std::optional<QString> &id);
    std::optional<QString> selectedBranchId() const;
    bool setSelectedBranchId(const std::optional<QString> &id);
    bool lanAutoConnectEnabled() const;
    bool setLanAutoConnectEnabled(bool enabled);
    std::optional<QString> lastConnectedLanHubJson() const;
    bool setLastConnectedLanHubJson(const QString &json);
    bool hasSeenOrderItemsBar() const;
    bool setHasSeenOrderItemsBar();
    std::optional<QString> themeMode() const;
    bool setThemeMode(const QString &mode);
    std::optional<QString> notificationPreferences() const;
    bool setNotificationPreferences(const QString &json);
    bool autoStartPrintAgentEnabled() const;
    bool setAutoStartPrintAgentEnabled(bool enabled);
    std::optional<QString> customPrintAgentExePath() const;
    QString appUpdateReleaseChannel() const;
    bool setAppUpdateReleaseChannel(const QString &channel);
    bool appUpdateWifiOnly() const;
    bool appUpdateAutoDownload() const;
    bool setAppUpdateAutoDownload(bool enabled);
    std::optional<QString> stagedUpdateRecordJson() const;
    bool setStagedUpdateRecordJson(const std::optional<QString> &json);
    std::optional<QDateTime> lastUpdateCheckAt() const;
    bool setLastUpdateCheckAt(const QDateTime &at);
    std::optional<QString> getBranchesCache() const;
    bool setBranchesCache(const QString &json);

    std::optional<QString> getBranchMenuTreeCache(const QString &branchId) const;
    bool setBranchMenuTreeCache(const QString &branchId, const QString &json);
    bool removeBranchMenuTreeCache(const QString &branchId);
    std::optional<QString> getBranchTablesCache(const QString &branchId) const;
    bool setBranchTablesCache(const QString &branchId, const QString &json);
    std::optional<QString> getBranchTableGroupsCache(const QString &branchId) const;
    bool setBranchTableGroupsCache(const QString &branchId, const QString &json);
    std::optional<QString> getBranchDeliveryZonesCache(const QString &branchId) const;
    bool setBranchDeliveryZonesCache(const QString &branchId, const QString &json);
    std::optional<QString> getWorkerOrdersCache(const QString &branchId) const;
    bool setWorkerOrdersCache(const QString &branchId, const QString &json);
    std::optional<QString> getHubOrdersCache(const QString &branchId) const;
    std::optional<QString> getBranchPrintersCache(const QString &branchId) const;
    bool setBranchPrintersCache(const QString &branchId, const QString &json);
    bool clearBranchPrintersCache(const QString &branchId);
    void clearAllBranchPrintersCache();
    QStringList getAllLegacyPrinterBranchIds() const;
    std::optional<QString> getBranchPrintRulesCache(const QString &branchId) const;
    bool setBranchPrintRulesCache(const QString &branchId, const QString &json);
    bool clearBranchPrintRulesCache(const QString &branchId);
    void clearAllBranchPrintRulesCache();
    QStringList getAllLegacyPrintRuleBranchIds() const;

    // Every order object kept under a worker or hub orders cache, in one list.
    std::vector<common::json::Json> getAllRawCachedOrders() const;

    // Removes the selection, the last hub and every "qiro.vendor.cache." key;
    // settings stay. Throws StateError "Could not clear persisted vendor data"
    // at the first removal that fails.
    void clearAccountData();

private:
    std::optional<QString> text(const QString &key) const;
    bool setOrRemove(const QString &key, const std::optional<QString> &value);
    QStringList keysWithPrefix(const QString &prefix) const;

    SharedPreferences &store_;
    int accountDataGeneration_ = 0;
};

} // namespace qiro::app

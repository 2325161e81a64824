/*
 * Gives typed access to the preferences store: each setting has a fixed key, and each branch cache
 * has a key made of a prefix and the id passed in. Nothing is cached here, so every getter reads
 * the store anew, and setters pass on the store's success flag. JSON is handled as opaque text,
 * except when cached orders are collected. The prefixes also drive the bulk operations, which list
 * or clear caches by matching key names.
 */
#include "core/storage/preferences_storage.h"

#include "core/errors/state_error.h"
#include "core/storage/shared_preferences.h"

namespace qiro::app {

using common::json::Json;

// Only a reference is kept, so the store must outlive this object.
PreferencesStorage::PreferencesStorage(SharedPreferences &store) : store_(store) {}

std::optional<QString> PreferencesStorage::text(const QString &key) const { return store_.getString(key); }

// Null removes the key, while an empty string is stored as a value. The result is that of
// whichever store call was made.
bool PreferencesStorage::setOrRemove(const QString &key, const std::optional<QString> &value) {
    if (!value) return store_.remove(key);
    return store_.setString(key, *value);
}

// Returns a separate list of names, so callers can remove keys while looping over it. Matching is
// by leading text alone, so a prefix that begins another prefix would pick up that one's keys too.
QStringList PreferencesStorage::keysWithPrefix(const QString &prefix) const {
    QStringList out;
    for (const QString &key : store_.getKeys()) {
        if (key.startsWith(prefix)) out << key;
    }
    return out;
}

std::optional<QString> PreferencesStorage::lastAuthPhoneNumber() const { return text(prefkeys::lastPhoneNumber); }

// Surrounding spaces are dropped before saving: " 555 " is stored as "555". Null, empty and blank
// input all remove the number, so an empty one is not stored.
bool PreferencesStorage::setLastAuthPhoneNumber(const std::optional<QString> &phone) {
    const QString trimmed = phone ? phone->trimmed() : QString();
    if (trimmed.isEmpty()) return store_.remove(prefkeys::lastPhoneNumber);
    return store_.setString(prefkeys::lastPhoneNumber, trimmed);
}

std::optional<QString> PreferencesStorage::selectedVenueId() const { return text(prefkeys::selectedVenueId); }
bool PreferencesStorage::setSelectedVenueId(const std::optional<QString> &id) {
    return setOrRemove(prefkeys::selectedVenueId, id);
}
std::optional<QString> PreferencesStorage::selectedBranchId() const { return text(prefkeys::selectedBranchId); }
bool PreferencesStorage::setSelectedBranchId(const std::optional<QString> &id) {
    return setOrRemove(prefkeys::selectedBranchId, id);
}

bool PreferencesStorage::lanAutoConnectEnabled() const {
    // On until it has been switched off, as a missing value counts as true.
    return store_.getBool(prefkeys::lanAutoConnect).value_or(true);
}
bool PreferencesStorage::setLanAutoConnectEnabled(bool enabled) {
    return store_.setBool(prefkeys::lanAutoConnect, enabled);
}
std::optional<QString> PreferencesStorage::lastConnectedLanHubJson() const { return text(prefkeys::lanLastHub); }
// Cannot remove the entry; clearAccountData() does that.
bool PreferencesStorage::setLastConnectedLanHubJson(const QString &json) {
    return store_.setString(prefkeys::lanLastHub, json);
}
bool PreferencesStorage::hasSeenOrderItemsBar() const {
    // False until the setter below has run; the setter takes no argument, so the flag is only ever
    // turned on through it.
    return store_.getBool(prefkeys::hasSeenOrderItemsBar).value_or(false);
}
bool PreferencesStorage::setHasSeenOrderItemsBar() { return store_.setBool(prefkeys::hasSeenOrderItemsBar, true); }
std::optional<QString> PreferencesStorage::themeMode() const { return text(prefkeys::themeMode); }
bool PreferencesStorage::setThemeMode(const QString &mode) { return store_.setString(prefkeys::themeMode, mode); }
std::optional<QString> PreferencesStorage::notificationPreferences() const {
    return text(prefkeys::notificationPreferences);
}
bool PreferencesStorage::setNotificationPreferences(const QString &json) {
    return store_.setString(prefkeys::notificationPreferences, json);
}
bool PreferencesStorage::autoStartPrintAgentEnabled() const {
    // A missing value counts as enabled, so only a stored false turns this off.
    return store_.getBool(prefkeys::autoStartPrintAgent).value_or(true);
}
bool PreferencesStorage::setAutoStartPrintAgentEnabled(bool enabled) {
    return store_.setBool(prefkeys::autoStartPrintAgent, enabled);
}
std::optional<QString> PreferencesStorage::customPrintAgentExePath() const { return text(prefkeys::printAgentExePath); }
QString PreferencesStorage::appUpdateReleaseChannel() const {
    // The default covers only a missing value; an empty channel that was stored comes back empty.
    return text(prefkeys::releaseChannel).value_or(QStringLiteral("stable"));
}
bool PreferencesStorage::setAppUpdateReleaseChannel(const QString &channel) {
    return store_.setString(prefkeys::releaseChannel, channel);
}
// The two download settings have opposite defaults: with nothing stored, any network is allowed
// and automatic download is on.
bool PreferencesStorage::appUpdateWifiOnly() const { return store_.getBool(prefkeys::wifiOnly).value_or(false); }
bool PreferencesStorage::appUpdateAutoDownload() const { return store_.getBool(prefkeys::autoDownload).value_or(true); }
bool PreferencesStorage::setAppUpdateAutoDownload(bool enabled) {
    return store_.setBool(prefkeys::autoDownload, enabled);
}
std::optional<QString> PreferencesStorage::stagedUpdateRecordJson() const { return text(prefkeys::stagedRecord); }
// Passing null drops the record, unlike the plain text setters, which can only replace a value.
bool PreferencesStorage::setStagedUpdateRecordJson(const std::optional<QString> &json) {
    return setOrRemove(prefkeys::stagedRecord, json);
}

// The stored number is milliseconds since the epoch in UTC, and only the returned object is in
// local time, so a change of time zone does not shift the moment. A stored 0 means the start of
// 1970, not "never checked".
std::optional<QDateTime> PreferencesStorage::lastUpdateCheckAt() const {
    const auto ms = store_.getInt(prefkeys::lastCheckAt);
    if (!ms) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
}

bool PreferencesStorage::setLastUpdateCheckAt(const QDateTime &at) {
    return store_.setInt(prefkeys::lastCheckAt, at.toMSecsSinceEpoch());
}

std::optional<QString> PreferencesStorage::getBranchesCache() const { return text(prefkeys::branchesCache); }
bool PreferencesStorage::setBranchesCache(const QString &json) {
    return store_.setString(prefkeys::branchesCache, json);
}

// The id is appended to the prefix as it is, so reading, writing and removing must use exactly the
// same text. The other caches by id below follow the same scheme.
std::optional<QString> PreferencesStorage::getBranchMenuTreeCache(const QString &b) const {
    return text(prefkeys::menuTreePrefix + b);
}
bool PreferencesStorage::setBranchMenuTreeCache(const QString &b, const QString &json) {
    return store_.setString(prefkeys::menuTreePrefix + b, json);
}
bool PreferencesStorage::removeBranchMenuTreeCache(const QString &b) {
    return store_.remove(prefkeys::menuTreePrefix + b);
}
std::optional<QString> PreferencesStorage::getBranchTablesCache(const QString &b) const {
    return text(prefkeys::tablesPrefix + b);
}
bool PreferencesStorage::setBranchTablesCache(const QString &b, const QString &json) {
    return store_.setString(prefkeys::tablesPrefix + b, json);
}
std::optional<QString> PreferencesStorage::getBranchTableGroupsCache(const QString &b) const {
    return text(prefkeys::tableGroupsPrefix + b);
}
bool PreferencesStorage::setBranchTableGroupsCache(const QString &b, const QString &json) {
    return store_.setString(prefkeys::tableGroupsPrefix + b, json);
}
std::optional<QString> PreferencesStorage::getBranchDeliveryZonesCache(const QString &b) const {
    return text(prefkeys::deliveryZonesPrefix + b);
}
bool PreferencesStorage::setBranchDeliveryZonesCache(const QString &b, const QString &json) {
    return store_.setString(prefkeys::deliveryZonesPrefix + b, json);
}
std::optional<QString> PreferencesStorage::getWorkerOrdersCache(const QString &b) const {
    return text(prefkeys::workerOrdersPrefix + b);
}
bool PreferencesStorage::setWorkerOrdersCache(const QString &b, const QString &json) {
    return store_.setString(prefkeys::workerOrdersPrefix + b, json);
}
std::optional<QString> PreferencesStorage::getHubOrdersCache(const QString &b) const {
    return text(prefkeys::hubOrdersPrefix + b);
}
std::optional<QString> PreferencesStorage::getBranchPrintersCache(const QString &b) const {
    return text(prefkeys::printersPrefix + b);
}
bool PreferencesStorage::setBranchPrintersCache(const QString &b, const QString &json) {
    return store_.setString(prefkeys::printersPrefix + b, json);
}
bool PreferencesStorage::clearBranchPrintersCache(const QString &b) {
    return store_.remove(prefkeys::printersPrefix + b);
}
std::optional<QString> PreferencesStorage::getBranchPrintRulesCache(const QString &b) const {
    return text(prefkeys::printRulesPrefix + b);
}
bool PreferencesStorage::setBranchPrintRulesCache(const QString &b, const QString &json) {
    return store_.setString(prefkeys::printRulesPrefix + b, json);
}
bool PreferencesStorage::clearBranchPrintRulesCache(const QString &b) {
    return store_.remove(prefkeys::printRulesPrefix + b);
}

// Covers every id, including keys that hold nothing after the prefix. The results of the single
// removals are not looked at.
void PreferencesStorage::clearAllBranchPrintersCache() {
    for (const QString &key : keysWithPrefix(prefkeys::printersPrefix))
        store_.remove(key);
}

void PreferencesStorage::clearAllBranchPrintRulesCache() {
    for (const QString &key : keysWithPrefix(prefkeys::printRulesPrefix))
        store_.remove(key);
}

namespace {
// Expects keys that already start with the prefix, since it cuts by length without checking. With
// the prefix "p.", the key "p.12" gives "12", and the bare key "p." is skipped because it names no
// id.
QStringList branchIdsAfter(const QStringList &keys, const QString &prefix) {
    QStringList ids;
    for (const QString &key : keys) {
        const QString id = key.mid(prefix.size());
        if (!id.isEmpty()) ids << id;
    }
    return ids;
}
} // namespace

// The ids come from key names alone; the cached texts are not read, so an id is listed even if its
// cache is empty or malformed.
QStringList PreferencesStorage::getAllLegacyPrinterBranchIds() const {
    return branchIdsAfter(keysWithPrefix(prefkeys::printersPrefix), prefkeys::printersPrefix);
}

QStringList PreferencesStorage::getAllLegacyPrintRuleBranchIds() const {
    return branchIdsAfter(keysWithPrefix(prefkeys::printRulesPrefix), prefkeys::printRulesPrefix);
}

// Merges the worker and hub order caches of every id into one list. Orders are not compared, so
// one that is in both caches appears twice, and the sequence follows the order in which the store
// returns its keys.
std::vector<Json> PreferencesStorage::getAllRawCachedOrders() const {
    std::vector<Json> orders;
    for (const QString &key : store_.getKeys()) {
        if (!key.startsWith(prefkeys::workerOrdersPrefix) && !key.startsWith(prefkeys::hubOrdersPrefix)) continue;
        const auto value = store_.getString(key);
        if (!value || value->isEmpty()) continue;
        // The try block is inside the loop, so one broken cache costs only its own orders and the
        // rest are still collected.
        try {
            const Json list = common::json::parseStrict(value->toUtf8());
            if (!list.is_array()) continue;
            for (const auto &item : list) {
                // Entries that are not objects are dropped one by one, for example [{"id":1}, 5]
                // gives one order.
                if (item.is_object()) orders.push_back(item);
            }
        } catch (const std::exception &) {
            // A malformed cache is skipped.
        }
    }
    return orders;
}

// Removes the venue and branch selection, the last hub and everything under the cache prefix;
// other settings such as the theme stay unless their key begins with that prefix. A failed removal
// stops the loop with an exception, with the earlier keys already gone, and calling again goes on
// with those that remain.
void PreferencesStorage::clearAccountData() {
    // Raised before the first removal, so the number has changed even if the clearing stops
    // halfway.
    ++accountDataGeneration_;
    QStringList keys{prefkeys::selectedBranchId, prefkeys::selectedVenueId, prefkeys::lanLastHub};
    keys << keysWithPrefix(prefkeys::cachePrefix);
    for (const QString &key : keys) {
        // Skips keys that are already absent, including one listed twice because it also matches
        // the prefix, so that a false result below is not caused by a key that was not there.
        if (!store_.containsKey(key)) continue;
        if (!store_.remove(key)) throw StateError(QStringLiteral("Could not clear persisted vendor data"));
    }
}

} // namespace qiro::app

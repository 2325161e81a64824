/*
 * Holds the last known agent address and key, and signals only when a value really changes. The
 * scope's callbacks are called at each use, so reads and saves go to the branch and vendor current
 * at that moment. Setters write to the repository before they publish, so listeners that read the
 * store find the new value there.
 */
#include "features/printers/state/local_agent_state.h"

#include "features/printers/data/print_agent_repository.h"

namespace qiro::app::printers {

LocalAgentIpNotifier::LocalAgentIpNotifier(LocalAgentScope scope, QObject *parent)
    : StateBase(parent), scope_(std::move(scope)) {
    value_ = scope_.repository().getLocalAgentIp(scope_.branchId());
}

void LocalAgentIpNotifier::publish(std::optional<QString> next) {
    if (next == value_) return;
    // Assigned before the signal, so a slot that calls value() gets the new address.
    value_ = std::move(next);
    emit changed();
}

void LocalAgentIpNotifier::rebuild() { publish(scope_.repository().getLocalAgentIp(scope_.branchId())); }

void LocalAgentIpNotifier::setIp(const QString &address) {
    scope_.repository().setLocalAgentIp(address, scope_.branchId());
    publish(address.trimmed());
}

namespace {

std::optional<QString> readKey(const LocalAgentScope &scope) {
    PrintAgentRepository &repo = scope.repository();
    const QString vendor = scope.vendorId();
    // The move finishes in memory before it waits, so the read below already sees it.
    if (!vendor.isEmpty()) repo.migrateLegacyDefaultKeyToVendor(vendor);
    return repo.getLocalAgentKey(scope.branchId(), vendor, true);
}

} // namespace

LocalAgentKeyNotifier::LocalAgentKeyNotifier(LocalAgentScope scope, QObject *parent)
    : StateBase(parent), scope_(std::move(scope)) {
    // Set directly, without a signal, as nothing can be connected yet.
    value_ = readKey(scope_);
}

void LocalAgentKeyNotifier::publish(std::optional<QString> next) {
    if (next == value_) return;
    value_ = std::move(next);
    emit changed();
}

void LocalAgentKeyNotifier::rebuild() { publish(readKey(scope_)); }

void LocalAgentKeyNotifier::setKey(const QString &key) {
    scope_.repository().setLocalAgentKey(key, scope_.branchId(), true, scope_.vendorId());
    publish(key.trimmed());
}

void LocalAgentKeyNotifier::clearKey() {
    scope_.repository().clearLocalAgentKey(scope_.vendorId(), scope_.branchId(), false);
    // Publishes none without reading the store again; a later rebuild() shows whatever key the
    // repository then returns.
    publish(std::nullopt);
}

} // namespace qiro::app::printers

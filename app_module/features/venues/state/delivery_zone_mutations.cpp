/*
 * Sends zone writes through the delivery zone API of the shared VenuesFeature, then invalidates
 * venue data, naming the branch for branch zones and no branch for vendor zones. Creates and
 * updates are coroutines that await the API first. Deletes pair a HoldOutView, whose hooks reload
 * the lists, with a DeleteWithUndo, whose commit calls the API, and hand both to
 * scheduleDeleteWithUndo.
 */
#include "features/venues/state/delivery_zone_mutations.h"

#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/venues/state/venues_feature.h"

namespace qiro::app {

using common::json::Json;

QCoro::Task<void> DeliveryZoneMutations::createDeliveryZone(QString branchId, Json data) {
    // An exception from the awaited call leaves the coroutine here, so the invalidation below runs
    // only after the call has succeeded.
    co_await f_.deliveryZoneApi().createDeliveryZone(branchId, std::move(data));
    f_.invalidateVenues(std::nullopt, branchId);
}

QCoro::Task<void> DeliveryZoneMutations::updateDeliveryZone(QString branchId, QString zoneId, Json data) {
    co_await f_.deliveryZoneApi().updateDeliveryZone(branchId, zoneId, std::move(data));
    f_.invalidateVenues(std::nullopt, branchId);
}

QCoro::Task<DeliveryZone> DeliveryZoneMutations::createVendorDeliveryZone(Json data) {
    // The reply is kept in a local so that the invalidation can run before the caller gets the
    // zone.
    DeliveryZone z = co_await f_.deliveryZoneApi().createVendorDeliveryZone(std::move(data));
    f_.invalidateVenues();
    co_return z;
}

QCoro::Task<DeliveryZone> DeliveryZoneMutations::updateVendorDeliveryZone(QString zoneId, Json data) {
    DeliveryZone z = co_await f_.deliveryZoneApi().updateVendorDeliveryZone(zoneId, std::move(data));
    f_.invalidateVenues();
    co_return z;
}

namespace {

// The zone lists leave out a pending zone when they load: holding one out, or
// letting it in again, is loading them again.
HoldOutView *zoneLists(VenuesFeature *feature, std::function<void()> reload) {
    HoldOutView::Hooks hooks;
    hooks.hide = [reload](const QString &) { reload(); };
    // The zone id is ignored, since a reload covers the whole list; with restore false nothing is
    // reloaded.
    hooks.unhide = [reload](const QString &, bool restore) {
        if (restore) reload();
    };
    // The co_return makes this lambda a coroutine, as its Task return type needs, though it awaits
    // nothing.
    hooks.refresh = [reload]() -> QCoro::Task<void> {
        reload();
        co_return;
    };
    return HoldOutView::forOneDelete(std::move(hooks), feature);
}

DeleteWithUndo zoneDelete(const QString &zoneId, const QString &name, const char *entityType,
                          std::function<QCoro::Task<void>()> commit) {
    DeleteWithUndo request;
    request.entityId = zoneId;
    request.entityName = name;
    request.entityType = QString::fromLatin1(entityType);
    request.commit = std::move(commit);
    return request;
}

} // namespace

void DeliveryZoneMutations::deleteDeliveryZoneWithUndo(QWidget *context, const QString &branchId, const QString &zoneId,
                                                       const QString &name) {
    // The closures hold the feature pointer and their own copies of the ids, not this or the
    // reference parameters, because the commit can run after this method has returned. The feature
    // must outlive a pending delete.
    VenuesFeature *feature = &f_;
    HoldOutView *zones = zoneLists(feature, [feature, branchId] { feature->invalidateVenues(std::nullopt, branchId); });
    scheduleDeleteWithUndo(&f_.undo(), context, *zones,
                           zoneDelete(zoneId, name, kBranchZone, [feature, branchId, zoneId]() -> QCoro::Task<void> {
                               co_await feature->deliveryZoneApi().deleteDeliveryZone(branchId, zoneId);
                           }));
}

void DeliveryZoneMutations::deleteVendorDeliveryZoneWithUndo(QWidget *context, const QString &zoneId,
                                                             const QString &name) {
    VenuesFeature *feature = &f_;
    HoldOutView *zones = zoneLists(feature, [feature] { feature->invalidateVenues(); });
    scheduleDeleteWithUndo(&f_.undo(), context, *zones,
                           zoneDelete(zoneId, name, kVendorZone, [feature, zoneId]() -> QCoro::Task<void> {
                               co_await feature->deliveryZoneApi().deleteVendorDeliveryZone(zoneId);
                           }));
}

} // namespace qiro::app

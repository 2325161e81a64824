#include "features/venues/state/delivery_zone_mutations.h"

#include "core/undo/undo_delete_manager.h"
#include "features/venues/state/venues_feature.h"

namespace qiro::app {

using common::json::Json;

QCoro::Task<void> DeliveryZoneMutations::createDeliveryZone(QString branchId, Json data) {
    co_await f_.deliveryZoneApi().createDeliveryZone(branchId, std::move(data));
    f_.invalidateVenues(std::nullopt, branchId);
}

QCoro::Task<void> DeliveryZoneMutations::updateDeliveryZone(QString branchId, QString zoneId, Json data) {
    co_await f_.deliveryZoneApi().updateDeliveryZone(branchId, zoneId, std::move(data));
    f_.invalidateVenues(std::nullopt, branchId);
}

QCoro::Task<DeliveryZone> DeliveryZoneMutations::createVendorDeliveryZone(Json data) {
    DeliveryZone z = co_await f_.deliveryZoneApi().createVendorDeliveryZone(std::move(data));
    f_.invalidateVenues();
    co_return z;
}

QCoro::Task<DeliveryZone> DeliveryZoneMutations::updateVendorDeliveryZone(QString zoneId, Json data) {
    DeliveryZone z = co_await f_.deliveryZoneApi().updateVendorDeliveryZone(zoneId, std::move(data));
    f_.invalidateVenues();
    co_return z;
}

void DeliveryZoneMutations::deleteDeliveryZoneWithUndo(QWidget *context, const QString &branchId, const QString &zoneId,
                                                       const QString &name) {
    VenuesFeature *feature = &f_;
    UndoDeleteManager::Request request;
    request.entityId = zoneId;
    request.entityName = name;
    request.entityType = QString::fromLatin1(kBranchZone);
    // The zone lists leave out the pending zone when they load.
    request.onRemove = [feature, branchId] { feature->invalidateVenues(std::nullopt, branchId); };
    request.onRestore = [feature, branchId] { feature->invalidateVenues(std::nullopt, branchId); };
    request.onCommit = [feature, branchId, zoneId]() -> QCoro::Task<void> {
        co_await feature->deliveryZoneApi().deleteDeliveryZone(branchId, zoneId);
        feature->invalidateVenues(std::nullopt, branchId);
    };
    f_.undo().scheduleDelete(context, std::move(request));
}

void DeliveryZoneMutations::deleteVendorDeliveryZoneWithUndo(QWidget *context, const QString &zoneId,
                                                             const QString &name) {
    VenuesFeature *feature = &f_;
    UndoDeleteManager::Request request;
    request.entityId = zoneId;
    request.entityName = name;
    request.entityType = QString::fromLatin1(kVendorZone);
    request.onRemove = [feature] { feature->invalidateVenues(); };
    request.onRestore = [feature] { feature->invalidateVenues(); };
    request.onCommit = [feature, zoneId]() -> QCoro::Task<void> {
        co_await feature->deliveryZoneApi().deleteVendorDeliveryZone(zoneId);
        feature->invalidateVenues();
    };
    f_.undo().scheduleDelete(context, std::move(request));
}

} // namespace qiro::app

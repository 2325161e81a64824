#pragma once

// The courier lists, one per key, and the courier and zone-link writes.
// A write reloads every courier list; a zone sync reloads the zone lists.

#include "core/state/async_state.h"
#include "features/delivery/data/delivery_api.h"
#include "features/venues/domain/venue.h"

#include <QHash>
#include <QObject>

#include <memory>

class QWidget;

namespace qiro::app {
class UndoDeleteManager;
class VenuesFeature;
} // namespace qiro::app

namespace qiro::app::delivery {

// Every branch of the vendor, page after page: a save that relies on the
// cloud ending the links it leaves out must have seen them all.
QCoro::Task<QList<Branch>> loadAllBranches(VenuesFeature &venues);

// One courier list; a reload while a courier's delete waits for its undo
// leaves that courier out.
class CouriersListState : public AsyncState<QList<Courier>> {
    Q_OBJECT
public:
    CouriersListState(CouriersListParams params, DeliveryRepository &repo, UndoDeleteManager &undo,
                      QObject *parent = nullptr);
    const CouriersListParams &params() const { return params_; }
    void removeOptimistically(const QString &courierId);
    void restoreOptimistically(QList<Courier> couriers) { setData(std::move(couriers)); }

protected:
    QCoro::Task<QList<Courier>> build() override;

private:
    CouriersListParams params_;
    DeliveryRepository &repo_;
    UndoDeleteManager &undo_;
};

class DeliveryState : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kCourierEntity = "courier";

    DeliveryState(CachedApiClient &client, UndoDeleteManager &undo, VenuesFeature &venues, QObject *parent = nullptr);
    ~DeliveryState() override;

    DeliveryRepository &repository() { return *repo_; }
    VenuesFeature &venues() { return venues_; }
    // The list of a key; members live as long as the app.
    CouriersListState &couriers(const CouriersListParams &params);
    // Every branch of the vendor (the page's chips and settings, the sheets).
    AsyncState<QList<Branch>> &branches() { return *branches_; }
    void invalidateCouriers();

    QCoro::Task<Courier> createCourier(common::json::Json body);
    QCoro::Task<Courier> updateCourier(QString courierId, common::json::Json body);
    // Returns at once: the courier leaves the unfiltered list now, the undo
    // notice offers it back, the delete reaches the cloud when it ends.
    void deleteCourierWithUndo(QWidget *context, const QString &name, const QString &courierId);
    QCoro::Task<DeliveryZone> syncZoneBranches(QString zoneId, common::json::Json assignments);

private:
    std::unique_ptr<DeliveryRepository> repo_;
    UndoDeleteManager &undo_;
    VenuesFeature &venues_;
    QHash<QString, CouriersListState *> couriers_;
    std::unique_ptr<AsyncState<QList<Branch>>> branches_;
};

} // namespace qiro::app::delivery

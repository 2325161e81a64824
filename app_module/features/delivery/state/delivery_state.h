#pragma once

// The courier lists, one per key, and the courier and zone-link writes.
// A write reloads every courier list; a zone sync reloads the zone lists.

#include "core/state/async_state.h"
#include "core/state/hiding_list.h"
#include "features/delivery/data/delivery_api.h"
#include "features/venues/domain/venue.h"

#include <QHash>
#include <QObject>
#include <QSet>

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

// One courier list; a courier whose delete waits for its undo stays out of
// every load that finishes while it waits.
class CouriersListState : public HidingList<Courier> {
    Q_OBJECT
public:
    CouriersListState(CouriersListParams params, DeliveryRepository &repo, std::shared_ptr<const QSet<QString>> pending,
                      QObject *parent = nullptr);
    const CouriersListParams &params() const { return params_; }

protected:
    QCoro::Task<QList<Courier>> load() override;

private:
    CouriersListParams params_;
    DeliveryRepository &repo_;
    std::shared_ptr<const QSet<QString>> pending_;
};

// Every courier list at once, as a delete with undo sees them: the courier
// leaves the unfiltered list at once and comes back there on undo; a list
// narrowed by branch, status or search keeps showing it until the commit
// reloads them all, and any list that loads meanwhile leaves it out.
class CourierLists : public QObject {
public:
    CourierLists(DeliveryRepository &repo, QObject *parent)
        : QObject(parent), repo_(repo), pending_(std::make_shared<QSet<QString>>()) {}
    CouriersListState &at(const CouriersListParams &params);
    void hide(const QString &courierId);
    void unhide(const QString &courierId, bool restore);
    // Loads every list that was ever loaded again.
    void invalidate();
    QCoro::Task<void> refresh() {
        invalidate();
        co_return;
    }

private:
    CouriersListState *unfiltered() const { return lists_.value(CouriersListParams{}.key()); }

    DeliveryRepository &repo_;
    QHash<QString, CouriersListState *> lists_;
    std::shared_ptr<QSet<QString>> pending_;
    // Pending deletes taken while the unfiltered list held no data: an undo
    // has nothing to put back and reloads every list instead.
    QSet<QString> withoutSnapshot_;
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
    CourierLists *couriers_;
    std::unique_ptr<AsyncState<QList<Branch>>> branches_;
};

} // namespace qiro::app::delivery

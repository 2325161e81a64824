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

// One courier list; a courier whose delete waits for its undo stays out of it.
class CouriersListState : public HidingList<Courier> {
    Q_OBJECT
public:
    CouriersListState(CouriersListParams params, DeliveryRepository &repo, QObject *parent = nullptr);
    const CouriersListParams &params() const { return params_; }

protected:
    QCoro::Task<QList<Courier>> load() override;

private:
    CouriersListParams params_;
    DeliveryRepository &repo_;
};

// Every courier list at once, as a delete with undo sees them: the page shows
// one of them, and a list first opened while the delete waits leaves the courier out too.
class CourierLists : public QObject {
public:
    CourierLists(DeliveryRepository &repo, QObject *parent) : QObject(parent), repo_(repo) {}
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
    DeliveryRepository &repo_;
    QHash<QString, CouriersListState *> lists_;
    QSet<QString> hidden_;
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
    // Returns at once: the courier leaves every list now, the undo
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

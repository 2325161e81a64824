/*
 * Holds the couriers' working state: one list per filter key, plus the writes that make those
 * lists stale. A create or update goes to the repository and then reloads the lists, while a zone
 * sync reloads the vendor's zones. A delete is split in two: the id enters a pending set shared by
 * the lists, and the request leaves later from the commit callback. That shared set keeps a
 * courier out of fresh loads until unhide takes the id back out.
 */
#include "features/delivery/state/delivery_state.h"

#include "core/state/paged_list.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/venues/state/venues_feature.h"

#include <QPointer>

namespace qiro::app::delivery {

using common::json::Json;

QCoro::Task<QList<Branch>> loadAllBranches(VenuesFeature &venues) {
    VenuesRepository *repo = &venues.repository();
    // The inner coroutine reads repo through the closure, so the closure has to outlive each page
    // request; as a named local it lives in this coroutine's frame until the last page is in.
    const std::function<QCoro::Task<PageAnswer<Branch>>(int)> fetch =
        [repo](int page) -> QCoro::Task<PageAnswer<Branch>> {
        const ApiResponse<QList<Branch>> answer = co_await repo->getAllBranches(page);
        co_return PageAnswer<Branch>::from(answer);
    };
    co_return co_await fetchAllPages<Branch>(fetch);
}

CouriersListState::CouriersListState(CouriersListParams params, DeliveryRepository &repo,
                                     std::shared_ptr<const QSet<QString>> pending, QObject *parent)
    : HidingList<Courier>({}, parent), params_(std::move(params)), repo_(repo), pending_(std::move(pending)) {}

QCoro::Task<QList<Courier>> CouriersListState::load() {
    const std::optional<QString> branch = params_.branchId;
    const std::optional<QString> search = params_.search;
    const std::optional<QString> status = params_.status;
    // The filters and the set's pointer are copied before the await, so nothing after it reads a
    // member. The set itself is shared, so an id added while the request runs is filtered too.
    const std::shared_ptr<const QSet<QString>> pending = pending_;
    const ApiResponse<QList<Courier>> answer = co_await repo_.getCouriers(branch, search, status);
    QList<Courier> couriers = answer.data;
    if (!pending->isEmpty()) couriers.removeIf([&pending](const Courier &c) { return pending->contains(c.id); });
    co_return couriers;
}

CouriersListState &CourierLists::at(const CouriersListParams &params) {
    // A reference to the hash slot: a new key starts as null and is filled in place, so a key
    // keeps the same list object, owned by this parent.
    auto *&list = lists_[params.key()];
    if (!list) list = new CouriersListState(params, repo_, pending_, this);
    return *list;
}

void CourierLists::hide(const QString &courierId) {
    pending_->insert(courierId);
    CouriersListState *all = unfiltered();
    // Checked before the list hides the courier: with no unfiltered list, or one without data,
    // there is no row an undo could put back.
    if (!all || !all->hasValue()) withoutSnapshot_.insert(courierId);
    if (all) all->hide(courierId);
}

void CourierLists::unhide(const QString &courierId, bool restore) {
    // The id leaves the pending set first, or the reload below would filter the restored courier
    // out again. The snapshot mark is cleared even when nothing is restored, so it can't affect a
    // later delete.
    pending_->remove(courierId);
    const bool noSnapshot = withoutSnapshot_.remove(courierId);
    if (CouriersListState *all = unfiltered()) all->unhide(courierId, restore);
    if (restore && noSnapshot) invalidate();
}

void CourierLists::invalidate() {
    for (CouriersListState *list : std::as_const(lists_))
        list->invalidate();
}

DeliveryState::DeliveryState(CachedApiClient &client, UndoDeleteManager &undo, VenuesFeature &venues, QObject *parent)
    : QObject(parent),
      repo_(std::make_unique<DeliveryRepository>(client)),
      undo_(undo),
      venues_(venues),
      couriers_(new CourierLists(*repo_, this)) {
    VenuesFeature *v = &venues_;
    branches_ = std::make_unique<AsyncState<QList<Branch>>>(
        [v]() -> QCoro::Task<QList<Branch>> { co_return co_await loadAllBranches(*v); }, this);
}

DeliveryState::~DeliveryState() = default;

CouriersListState &DeliveryState::couriers(const CouriersListParams &params) { return couriers_->at(params); }

void DeliveryState::invalidateCouriers() { couriers_->invalidate(); }

QCoro::Task<Courier> DeliveryState::createCourier(Json body) {
    const ApiResponse<Courier> answer = co_await repo_->createCourier(std::move(body));
    // Reached after the request has finished; an exception from it leaves the lists as they were.
    invalidateCouriers();
    co_return answer.data;
}

QCoro::Task<Courier> DeliveryState::updateCourier(QString courierId, Json body) {
    const ApiResponse<Courier> answer = co_await repo_->updateCourier(std::move(courierId), std::move(body));
    invalidateCouriers();
    co_return answer.data;
}

void DeliveryState::deleteCourierWithUndo(QWidget *context, const QString &name, const QString &courierId) {
    // The commit runs after this call has returned, perhaps after the state is gone; then it ends
    // without sending the delete.
    QPointer<DeliveryState> self(this);
    DeleteWithUndo request;
    request.entityId = courierId;
    request.entityName = name;
    request.entityType = QString::fromLatin1(kCourierEntity);
    request.commit = [self, courierId]() -> QCoro::Task<void> {
        if (!self) co_return;
        DeliveryRepository *repo = self->repo_.get();
        co_await repo->deleteCourier(courierId);
    };
    scheduleDeleteWithUndo(&undo_, context, *couriers_, std::move(request));
}

QCoro::Task<DeliveryZone> DeliveryState::syncZoneBranches(QString zoneId, Json assignments) {
    const ApiResponse<DeliveryZone> answer =
        co_await repo_->syncZoneBranches(std::move(zoneId), std::move(assignments));
    // The zones belong to the venues feature, so its list is reloaded here and the courier lists
    // are left alone.
    venues_.vendorDeliveryZones().invalidate();
    co_return answer.data;
}

} // namespace qiro::app::delivery

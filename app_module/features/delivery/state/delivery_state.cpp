#include "features/delivery/state/delivery_state.h"

#include "core/state/paged_list.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/venues/state/venues_feature.h"

#include <QPointer>

namespace qiro::app::delivery {

using common::json::Json;

QCoro::Task<QList<Branch>> loadAllBranches(VenuesFeature &venues) {
    VenuesRepository *repo = &venues.repository();
    const std::function<QCoro::Task<PageAnswer<Branch>>(int)> fetch =
        [repo](int page) -> QCoro::Task<PageAnswer<Branch>> {
        const ApiResponse<QList<Branch>> answer = co_await repo->getAllBranches(page);
        co_return PageAnswer<Branch>::from(answer);
    };
    co_return co_await fetchAllPages<Branch>(fetch);
}

CouriersListState::CouriersListState(CouriersListParams params, DeliveryRepository &repo, UndoDeleteManager &undo,
                                     QObject *parent)
    : AsyncState<QList<Courier>>({}, parent), params_(std::move(params)), repo_(repo), undo_(undo) {}

QCoro::Task<QList<Courier>> CouriersListState::build() {
    const std::optional<QString> branch = params_.branchId;
    const std::optional<QString> search = params_.search;
    const std::optional<QString> status = params_.status;
    const ApiResponse<QList<Courier>> answer = co_await repo_.getCouriers(branch, search, status);
    QList<Courier> couriers = answer.data;
    const PendingDeleteAction *pending = undo_.pendingAction();
    if (pending && pending->isOpen() && pending->entityType == QLatin1String(DeliveryState::kCourierEntity)) {
        const QString gone = pending->entityId;
        couriers.removeIf([&gone](const Courier &c) { return c.id == gone; });
    }
    co_return couriers;
}

void CouriersListState::removeOptimistically(const QString &courierId) {
    const QList<Courier> *now = valueOrNull();
    if (!now) return;
    QList<Courier> next = *now;
    next.removeIf([&courierId](const Courier &c) { return c.id == courierId; });
    setData(std::move(next));
}

DeliveryState::DeliveryState(CachedApiClient &client, UndoDeleteManager &undo, VenuesFeature &venues, QObject *parent)
    : QObject(parent), repo_(std::make_unique<DeliveryRepository>(client)), undo_(undo), venues_(venues) {
    VenuesFeature *v = &venues_;
    branches_ = std::make_unique<AsyncState<QList<Branch>>>(
        [v]() -> QCoro::Task<QList<Branch>> { co_return co_await loadAllBranches(*v); }, this);
}

DeliveryState::~DeliveryState() = default;

CouriersListState &DeliveryState::couriers(const CouriersListParams &params) {
    auto *&list = couriers_[params.key()];
    if (!list) list = new CouriersListState(params, *repo_, undo_, this);
    return *list;
}

void DeliveryState::invalidateCouriers() {
    for (auto *list : std::as_const(couriers_))
        list->invalidate();
}

QCoro::Task<Courier> DeliveryState::createCourier(Json body) {
    const ApiResponse<Courier> answer = co_await repo_->createCourier(std::move(body));
    invalidateCouriers();
    co_return answer.data;
}

QCoro::Task<Courier> DeliveryState::updateCourier(QString courierId, Json body) {
    const ApiResponse<Courier> answer = co_await repo_->updateCourier(std::move(courierId), std::move(body));
    invalidateCouriers();
    co_return answer.data;
}

void DeliveryState::deleteCourierWithUndo(QWidget *context, const QString &name, const QString &courierId) {
    CouriersListState &all = couriers({});
    std::optional<QList<Courier>> snapshot;
    if (const auto *now = all.valueOrNull()) snapshot = *now;
    QPointer<DeliveryState> self(this);
    UndoDeleteManager::Request request;
    request.entityId = courierId;
    request.entityName = name;
    request.entityType = QString::fromLatin1(kCourierEntity);
    request.onRemove = [self, courierId] {
        if (self) self->couriers({}).removeOptimistically(courierId);
    };
    request.onCommit = [self, courierId]() -> QCoro::Task<void> {
        if (!self) co_return;
        DeliveryRepository *repo = self->repo_.get();
        co_await repo->deleteCourier(courierId);
        if (self) self->invalidateCouriers();
    };
    request.onRestore = [self, snapshot] {
        if (!self) return;
        if (snapshot)
            self->couriers({}).restoreOptimistically(*snapshot);
        else
            self->invalidateCouriers();
    };
    undo_.scheduleDelete(context, std::move(request));
}

QCoro::Task<DeliveryZone> DeliveryState::syncZoneBranches(QString zoneId, Json assignments) {
    const ApiResponse<DeliveryZone> answer =
        co_await repo_->syncZoneBranches(std::move(zoneId), std::move(assignments));
    venues_.vendorDeliveryZones().invalidate();
    co_return answer.data;
}

} // namespace qiro::app::delivery

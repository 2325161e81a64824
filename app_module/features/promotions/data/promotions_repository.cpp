#include "features/promotions/data/promotions_repository.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/networking/api_client.h"
#include "core/undo/delete_with_undo.h"

#include <QPointer>
#include <QWidget>

namespace qiro::app::promotions {

namespace {

const QString kPromotionsPath = QStringLiteral("/v1/vendor/promotions");

const Json &promotionRecordOf(const ApiResponse<> &answer) {
    if (!answer.data.is_object()) throw PromotionParseError("the answer holds no record");
    return answer.data;
}

} // namespace

QCoro::Task<PageAnswer<Promotion>> PromotionsRepository::getPromotions(PromotionsFilterState filter, int page) {
    const QString path = kPromotionsPath;
    const Json query = promotionsListQuery(filter, page);
    const ApiResponse<> answer = co_await api_.get(path, query);
    co_return PageAnswer<Promotion>{promotionsFromJson(answer.data), answer.meta, false};
}

QCoro::Task<Promotion> PromotionsRepository::getPromotion(QString id) {
    const QString path = kPromotionsPath + u'/' + id;
    const Json query = Json::object();
    const ApiResponse<> answer = co_await api_.get(path, query);
    co_return Promotion::fromJson(promotionRecordOf(answer));
}

QCoro::Task<Promotion> PromotionsRepository::createPromotion(Json body) {
    const QString path = kPromotionsPath;
    const ApiResponse<> answer = co_await api_.post(path, body);
    co_return Promotion::fromJson(promotionRecordOf(answer));
}

QCoro::Task<Promotion> PromotionsRepository::updatePromotion(QString id, Json body) {
    const QString path = kPromotionsPath + u'/' + id;
    const ApiResponse<> answer = co_await api_.put(path, body);
    co_return Promotion::fromJson(promotionRecordOf(answer));
}

QCoro::Task<void> PromotionsRepository::deletePromotion(QString id) {
    const QString path = kPromotionsPath + u'/' + id;
    const Json none = nullptr;
    co_await api_.del(path, none);
}

QCoro::Task<PromotionCode> PromotionsRepository::createPromotionCode(QString promotionId, Json body) {
    const QString path = kPromotionsPath + u'/' + promotionId + QStringLiteral("/codes");
    const ApiResponse<> answer = co_await api_.post(path, body);
    co_return PromotionCode::fromJson(promotionRecordOf(answer));
}

QCoro::Task<void> PromotionsRepository::deletePromotionCode(QString promotionId, QString codeId) {
    const QString path = kPromotionsPath + u'/' + promotionId + QStringLiteral("/codes/") + codeId;
    const Json none = nullptr;
    co_await api_.del(path, none);
}

QCoro::Task<PromotionAnalytics> PromotionsRepository::getPromotionAnalytics(QString id) {
    const QString path = kPromotionsPath + u'/' + id + QStringLiteral("/analytics");
    const Json query = Json::object();
    const ApiResponse<> answer = co_await api_.get(path, query);
    co_return PromotionAnalytics::fromJson(answer.data);
}

PromotionsLists::PromotionsLists(std::shared_ptr<PromotionsRepository> repository, UndoDeleteManager &undo,
                                 QObject *parent)
    : QObject(parent), repo_(std::move(repository)), undo_(undo) {
    PromotionsRepository *repo = repo_.get();
    const PromotionsList::Fetch fetch = [repo](PromotionsFilterState filter,
                                               int page) -> QCoro::Task<PageAnswer<Promotion>> {
        co_return co_await repo->getPromotions(filter, page);
    };
    list_ = std::make_unique<PromotionsList>(fetch, PageWithoutMeta::NoMore);
}

PromotionsLists::~PromotionsLists() = default;

void PromotionsLists::setFilter(const PromotionsFilterState &filter) {
    if (filter == list_->query()) return;
    common::spawn(list_->setQuery(filter), QStringLiteral("promotions filter"));
    emit filterChanged();
}

void PromotionsLists::updateFilter(const std::function<PromotionsFilterState(PromotionsFilterState)> &change) {
    setFilter(change(list_->query()));
}

QCoro::Task<void> PromotionsLists::refreshList() { return list_->refresh(); }

QCoro::Task<void> PromotionsLists::toggleActive(Promotion promotion) {
    QPointer<PromotionsLists> self(this);
    const Promotion flipped = promotion.copyWith(!promotion.isActive);
    list_->updateOptimistic(promotion.id, [flipped](const Promotion &) { return flipped; });
    const QString id = promotion.id;
    const Json body = Json::object({{"is_active", flipped.isActive}});
    try {
        co_await repo_->updatePromotion(id, body);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (self) self->list_->updateOptimistic(id, [promotion](const Promotion &) { return promotion; });
        throw;
    }
}

void PromotionsLists::deletePromotionWithUndo(QWidget *context, const QString &id, const std::optional<QString> &name,
                                              const std::optional<Promotion> &snapshot) {
    std::optional<Promotion> promotion = snapshot;
    if (!promotion)
        if (const auto *state = list_->valueOrNull())
            for (const Promotion &p : state->items)
                if (p.id == id) {
                    promotion = p;
                    break;
                }
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = name ? *name : (promotion ? promotion->name : QStringLiteral("تخفیف"));
    request.entityType = QStringLiteral("promotion");
    std::shared_ptr<PromotionsRepository> repo = repo_;
    request.commit = [repo, id]() -> QCoro::Task<void> { co_await repo->deletePromotion(id); };
    scheduleDeleteWithUndo(&undo_, context, *list_, std::move(request));
}

} // namespace qiro::app::promotions

#pragma once

// The cloud's promotion routes: promotions, their codes and figures.

#include "core/state/paged_list.h"
#include "features/promotions/data/promotion_models.h"

#include <QCoro/QCoroTask>
namespace qiro::app {
class ApiClient;
} // namespace qiro::app

namespace qiro::app::promotions {

class PromotionsRepository {
public:
    explicit PromotionsRepository(ApiClient &api) : api_(api) {}

    QCoro::Task<PageAnswer<Promotion>> getPromotions(PromotionsFilterState filter, int page);
    QCoro::Task<Promotion> getPromotion(QString id);
    QCoro::Task<Promotion> createPromotion(Json body);
    QCoro::Task<Promotion> updatePromotion(QString id, Json body);
    QCoro::Task<void> deletePromotion(QString id);
    QCoro::Task<PromotionCode> createPromotionCode(QString promotionId, Json body);
    QCoro::Task<void> deletePromotionCode(QString promotionId, QString codeId);
    QCoro::Task<PromotionAnalytics> getPromotionAnalytics(QString id);

private:
    ApiClient &api_;
};

} // namespace qiro::app::promotions

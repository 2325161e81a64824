#include "features/promotions/data/promotions_repository.h"

#include "core/networking/api_client.h"
#include "core/networking/api_path.h"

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
    const QString path = kPromotionsPath + u'/' + apiPathSegment(id);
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
    const QString path = kPromotionsPath + u'/' + apiPathSegment(id);
    const ApiResponse<> answer = co_await api_.put(path, body);
    co_return Promotion::fromJson(promotionRecordOf(answer));
}

QCoro::Task<void> PromotionsRepository::deletePromotion(QString id) {
    const QString path = kPromotionsPath + u'/' + apiPathSegment(id);
    const Json none = nullptr;
    co_await api_.del(path, none);
}

QCoro::Task<PromotionCode> PromotionsRepository::createPromotionCode(QString promotionId, Json body) {
    const QString path = kPromotionsPath + u'/' + apiPathSegment(promotionId) + QStringLiteral("/codes");
    const ApiResponse<> answer = co_await api_.post(path, body);
    co_return PromotionCode::fromJson(promotionRecordOf(answer));
}

QCoro::Task<void> PromotionsRepository::deletePromotionCode(QString promotionId, QString codeId) {
    const QString path =
        kPromotionsPath + u'/' + apiPathSegment(promotionId) + QStringLiteral("/codes/") + apiPathSegment(codeId);
    const Json none = nullptr;
    co_await api_.del(path, none);
}

QCoro::Task<PromotionAnalytics> PromotionsRepository::getPromotionAnalytics(QString id) {
    const QString path = kPromotionsPath + u'/' + apiPathSegment(id) + QStringLiteral("/analytics");
    const Json query = Json::object();
    const ApiResponse<> answer = co_await api_.get(path, query);
    co_return PromotionAnalytics::fromJson(answer.data);
}

} // namespace qiro::app::promotions

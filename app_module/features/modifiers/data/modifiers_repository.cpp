#include "features/modifiers/data/modifiers_repository.h"

#include "core/networking/api_client.h"
#include "core/networking/api_path.h"
#include "core/state/paged_list.h"

namespace qiro::app::modifiers {

namespace {

const QString kGroups = QStringLiteral("/v1/vendor/modifier-groups");
const QString kItems = QStringLiteral("/v1/vendor/modifier-items");

template <class T>
ApiResponse<T> modifiersAnswer(const ApiResponse<> &answer, T data) {
    ApiResponse<T> out = answer.withData(std::move(data));
    out.isOffline = false;
    return out;
}

ApiResponse<Json> modifiersBare(const ApiResponse<> &answer) {
    ApiResponse<Json> out = answer;
    out.data = nullptr;
    out.isOffline = false;
    return out;
}

} // namespace

QCoro::Task<ApiResponse<QList<ModifierGroup>>> ModifiersApi::getModifierGroups(int page) {
    const Json query = Json::object({{"page", page}});
    const ApiResponse<> answer = co_await client_.get(kGroups, query);
    co_return modifiersAnswer(answer, groupsOf(answer.data));
}

QCoro::Task<ApiResponse<ModifierGroup>> ModifiersApi::getModifierGroup(QString groupId) {
    const QString path = kGroups + QLatin1Char('/') + apiPathSegment(groupId);
    const ApiResponse<> answer = co_await client_.get(path);
    co_return modifiersAnswer(answer, ModifierGroup::fromJson(answer.data));
}

QCoro::Task<ApiResponse<ModifierGroup>> ModifiersApi::createModifierGroup(Json body) {
    const ApiResponse<> answer = co_await client_.post(kGroups, body);
    co_return modifiersAnswer(answer, ModifierGroup::fromJson(answer.data));
}

QCoro::Task<ApiResponse<ModifierGroup>> ModifiersApi::updateModifierGroup(QString groupId, Json body) {
    const QString path = kGroups + QLatin1Char('/') + apiPathSegment(groupId);
    const ApiResponse<> answer = co_await client_.put(path, body);
    co_return modifiersAnswer(answer, ModifierGroup::fromJson(answer.data));
}

QCoro::Task<ApiResponse<Json>> ModifiersApi::deleteModifierGroup(QString groupId) {
    const QString path = kGroups + QLatin1Char('/') + apiPathSegment(groupId);
    const ApiResponse<> answer = co_await client_.del(path);
    co_return modifiersBare(answer);
}

QCoro::Task<ApiResponse<QList<ModifierItem>>> ModifiersApi::getModifierItems(QString groupId, int page) {
    const QString path = kGroups + QLatin1Char('/') + apiPathSegment(groupId) + QStringLiteral("/items");
    const Json query = Json::object({{"page", page}});
    const ApiResponse<> answer = co_await client_.get(path, query);
    co_return modifiersAnswer(answer, itemsOf(answer.data));
}

QCoro::Task<ApiResponse<ModifierItem>> ModifiersApi::createModifierItem(QString groupId, Json body) {
    const QString path = kGroups + QLatin1Char('/') + apiPathSegment(groupId) + QStringLiteral("/items");
    const ApiResponse<> answer = co_await client_.post(path, body);
    co_return modifiersAnswer(answer, ModifierItem::fromJson(answer.data));
}

QCoro::Task<ApiResponse<ModifierItem>> ModifiersApi::getModifierItem(QString itemId) {
    const QString path = kItems + QLatin1Char('/') + apiPathSegment(itemId);
    const ApiResponse<> answer = co_await client_.get(path);
    co_return modifiersAnswer(answer, ModifierItem::fromJson(answer.data));
}

QCoro::Task<ApiResponse<ModifierItem>> ModifiersApi::updateModifierItem(QString itemId, Json body) {
    const QString path = kItems + QLatin1Char('/') + apiPathSegment(itemId);
    const ApiResponse<> answer = co_await client_.patch(path, body);
    co_return modifiersAnswer(answer, ModifierItem::fromJson(answer.data));
}

QCoro::Task<ApiResponse<Json>> ModifiersApi::deleteModifierItem(QString itemId) {
    const QString path = kItems + QLatin1Char('/') + apiPathSegment(itemId);
    const ApiResponse<> answer = co_await client_.del(path);
    co_return modifiersBare(answer);
}

QCoro::Task<ApiResponse<QList<ModifierGroup>>> ModifiersApi::getChildGroups(QString parentId) {
    const QString path = kGroups + QLatin1Char('/') + apiPathSegment(parentId) + QStringLiteral("/child-groups");
    const ApiResponse<> answer = co_await client_.get(path);
    co_return modifiersAnswer(answer, groupsOf(answer.data));
}

QCoro::Task<ApiResponse<Json>> ModifiersApi::addChildGroup(QString parentId, Json body) {
    const QString path = kGroups + QLatin1Char('/') + apiPathSegment(parentId) + QStringLiteral("/child-groups");
    const ApiResponse<> answer = co_await client_.post(path, body);
    co_return modifiersBare(answer);
}

QCoro::Task<ApiResponse<Json>> ModifiersApi::updateChildGroup(QString parentId, QString childGroupId, Json body) {
    const QString path = kGroups + QLatin1Char('/') + apiPathSegment(parentId) + QStringLiteral("/child-groups/") +
                         apiPathSegment(childGroupId);
    const ApiResponse<> answer = co_await client_.patch(path, body);
    co_return modifiersBare(answer);
}

QCoro::Task<ApiResponse<Json>> ModifiersApi::removeChildGroup(QString parentId, QString childGroupId) {
    const QString path = kGroups + QLatin1Char('/') + apiPathSegment(parentId) + QStringLiteral("/child-groups/") +
                         apiPathSegment(childGroupId);
    const ApiResponse<> answer = co_await client_.del(path);
    co_return modifiersBare(answer);
}

QCoro::Task<ApiResponse<Json>> ModifiersApi::updateModifierGroupOverride(QString branchId, QString groupId, Json body) {
    const QString path = QStringLiteral("/v1/vendor/branches/") + apiPathSegment(branchId) +
                         QStringLiteral("/modifier-group-overrides/") + apiPathSegment(groupId);
    const ApiResponse<> answer = co_await client_.put(path, body);
    co_return modifiersBare(answer);
}

QCoro::Task<ApiResponse<Json>> ModifiersApi::updateModifierItemOverride(QString branchId, QString itemId, Json body) {
    const QString path = QStringLiteral("/v1/vendor/branches/") + apiPathSegment(branchId) +
                         QStringLiteral("/modifier-item-overrides/") + apiPathSegment(itemId);
    const ApiResponse<> answer = co_await client_.put(path, body);
    co_return modifiersBare(answer);
}

QCoro::Task<ApiResponse<Json>> ModifiersApi::getModifierItemOverrides(QString itemId) {
    const QString path = kItems + QLatin1Char('/') + apiPathSegment(itemId) + QStringLiteral("/branch-overrides");
    const ApiResponse<> answer = co_await client_.get(path);
    co_return answer;
}

QCoro::Task<QList<ModifierGroup>> ModifiersRepository::getAllModifierGroups() {
    ModifiersApi *api = &api_;
    const std::function<QCoro::Task<PageAnswer<ModifierGroup>>(int)> fetch =
        [api](int page) -> QCoro::Task<PageAnswer<ModifierGroup>> {
        const ApiResponse<QList<ModifierGroup>> answer = co_await api->getModifierGroups(page);
        co_return PageAnswer<ModifierGroup>::from(answer);
    };
    co_return co_await fetchAllPages(fetch);
}

QCoro::Task<QList<ModifierItem>> ModifiersRepository::getAllModifierItems(QString groupId) {
    ModifiersApi *api = &api_;
    const std::function<QCoro::Task<PageAnswer<ModifierItem>>(int)> fetch =
        [api, groupId](int page) -> QCoro::Task<PageAnswer<ModifierItem>> {
        const ApiResponse<QList<ModifierItem>> answer = co_await api->getModifierItems(groupId, page);
        co_return PageAnswer<ModifierItem>::from(answer);
    };
    co_return co_await fetchAllPages(fetch);
}

} // namespace qiro::app::modifiers

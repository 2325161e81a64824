#pragma once

#include "core/errors/api_response.h"
#include "features/modifiers/data/modifier_models.h"

#include <QCoro/QCoroTask>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::modifiers {

// The cloud's modifier routes. Every read goes to the cloud (the plain
// client, no cache) and nothing is kept offline: a network failure is the
// caller's failure. A payload of the wrong shape fails with a type error.
class ModifiersApi {
public:
    explicit ModifiersApi(ApiClient &client) : client_(client) {}

    // One page of the library (the cloud pages it).
    QCoro::Task<ApiResponse<QList<ModifierGroup>>> getModifierGroups(int page = 1);
    QCoro::Task<ApiResponse<ModifierGroup>> getModifierGroup(QString groupId);
    QCoro::Task<ApiResponse<ModifierGroup>> createModifierGroup(Json body);
    QCoro::Task<ApiResponse<ModifierGroup>> updateModifierGroup(QString groupId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteModifierGroup(QString groupId);
    QCoro::Task<ApiResponse<QList<ModifierItem>>> getModifierItems(QString groupId, int page = 1);
    QCoro::Task<ApiResponse<ModifierItem>> createModifierItem(QString groupId, Json body);
    QCoro::Task<ApiResponse<ModifierItem>> getModifierItem(QString itemId);
    QCoro::Task<ApiResponse<ModifierItem>> updateModifierItem(QString itemId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteModifierItem(QString itemId);
    // The parent is a modifier group or a modifier item (the cloud tells them apart by id).
    QCoro::Task<ApiResponse<QList<ModifierGroup>>> getChildGroups(QString parentId);
    QCoro::Task<ApiResponse<Json>> addChildGroup(QString parentId, Json body);
    QCoro::Task<ApiResponse<Json>> updateChildGroup(QString parentId, QString childGroupId, Json body);
    QCoro::Task<ApiResponse<Json>> removeChildGroup(QString parentId, QString childGroupId);
    // Per-branch overrides: {"is_available"} for a group, {"is_available", "price_override"} for an item.
    QCoro::Task<ApiResponse<Json>> updateModifierGroupOverride(QString branchId, QString groupId, Json body);
    QCoro::Task<ApiResponse<Json>> updateModifierItemOverride(QString branchId, QString itemId, Json body);
    // The item's overrides in every branch: [{"branch_id", "is_available", "price_override"}].
    QCoro::Task<ApiResponse<Json>> getModifierItemOverrides(QString itemId);

private:
    ApiClient &client_;
};

// What the screens and state hold. The calls are the API's; the lists that
// feed a library, a picker or a count are read to their last page here.
class ModifiersRepository {
public:
    explicit ModifiersRepository(ApiClient &client) : api_(client) {}
    ModifiersApi &api() { return api_; }

    // Every group, page after page.
    QCoro::Task<QList<ModifierGroup>> getAllModifierGroups();
    // Every item of a group, page after page.
    QCoro::Task<QList<ModifierItem>> getAllModifierItems(QString groupId);

private:
    ModifiersApi api_;
};

} // namespace qiro::app::modifiers

/*
 * Declares the foods backend that works on the catalog module instead of keeping data of its own.
 * Pages call it through the FoodsBackend interface and mostly get JSON back from coroutine tasks.
 * Its only members are references to shared services, so two instances on the same services see
 * the same lists and caches.
 */
#pragma once

#include "features/foods/data/foods_backend.h"

namespace qiro::app {

class ApiClient;
class CachedApiClient;
class VenuesRepository;

namespace catalog {
class CatalogModule;
}

// The food and dietary tag pages on the catalog's repository and Mutations:
// reads share the catalog's cache and local tables, writes go through its
// optimistic lists and offline queue, so the catalog pages see the same data.
class CatalogFoodsBackend : public FoodsBackend {
public:
    // The food's branch settings are the venues' routes (`venues`).
    CatalogFoodsBackend(catalog::CatalogModule &catalog, CachedApiClient &cached, ApiClient &api,
                        VenuesRepository &venues)
        : catalog_(catalog), cached_(cached), api_(api), venues_(venues) {}

    // Here and below, arguments are taken by value: a task may go on after the caller's variables
    // are gone, and its frame then holds its own copies.
    QCoro::Task<std::vector<Json>> listFoods(QString categoryId) override;
    QCoro::Task<FoodsPage> listFoodsPage(QString categoryId, int page) override;
    QCoro::Task<Json> draftFoodAssist(Json body) override;
    void invalidateCatalog() override;
    void clearResponseCache() override;
    void watchSync(QObject *context, std::function<void(const QStringList &)> onSync) override;
    QCoro::Task<std::vector<Json>> listCategories() override;
    QCoro::Task<Json> getFood(QString foodId) override;
    // May give two answers: the task's result, then a newer food through `onFresh`.
    QCoro::Task<Json> getFoodForForm(QString foodId, FreshFood onFresh) override;
    QCoro::Task<QString> createFood(QString categoryId, Json result) override;
    QCoro::Task<void> updateFood(QString categoryId, QString foodId, Json result) override;
    QCoro::Task<void> deleteFood(QString categoryId, QString foodId) override;
    QCoro::Task<std::vector<Json>> listDietaryTags() override;
    QCoro::Task<FoodsPage> listDietaryTagsPage(int page) override;
    QCoro::Task<Json> getDietaryTag(QString tagId) override;
    QCoro::Task<Json> createDietaryTag(Json body) override;
    QCoro::Task<Json> updateDietaryTag(QString tagId, Json body) override;
    // Throws OfflineSyncQueuedException when the delete was only queued, so callers must not treat
    // that as a failed delete.
    QCoro::Task<void> deleteDietaryTag(QString tagId) override;
    QCoro::Task<QString> uploadImage(QByteArray bytes, std::function<void(double)> progress) override;
    QCoro::Task<void> reorderFoods(QString categoryId, QStringList fullOrder) override;
    QCoro::Task<void> setFoodAvailability(QString categoryId, QString foodId, QString status) override;
    QCoro::Task<void> replaceFoodDietaryTags(QString foodId, QStringList tagIds) override;
    QCoro::Task<void> replaceFoodModifierGroups(QString foodId, QStringList groupIds) override;
    QCoro::Task<Json> getFoodBranchOverrides(QString foodId) override;
    QCoro::Task<void> replaceFoodBranchOverrides(QString foodId, Json branches) override;

protected:
    void foodsChanged(QString categoryId) override;

private:
    // None of the four is owned. They, and this object, must outlive every running task, since a
    // task reads them again after it resumes.
    catalog::CatalogModule &catalog_;
    // Used only by foodsChanged(), to drop cached food responses.
    CachedApiClient &cached_;
    ApiClient &api_;
    VenuesRepository &venues_;
};

} // namespace qiro::app

#pragma once

#include "common/json/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace qiro::app {

// What the food and dietary tag pages need of the catalog: records as the
// cloud's JSON, writes that throw AppError (or the offline notice). The app's
// implementation is CatalogFoodsBackend, on the catalog module.
class FoodsBackend {
public:
    using Json = common::json::Json;
    virtual ~FoodsBackend() = default;

    // A category id, or "all".
    virtual QCoro::Task<std::vector<Json>> listFoods(QString categoryId) = 0;
    // One page of them (from 1) with the cloud's paging meta ("current_page", "last_page",
    // "total"); none by default: the whole list as the first page.
    struct FoodsPage {
        std::vector<Json> items;
        Json meta;
    };
    virtual QCoro::Task<FoodsPage> listFoodsPage(QString categoryId, int page) {
        FoodsPage out;
        if (page <= 1) out.items = co_await listFoods(categoryId);
        co_return out;
    }
    virtual QCoro::Task<std::vector<Json>> listCategories() = 0;
    // The food as the cloud holds it now.
    virtual QCoro::Task<Json> getFood(QString foodId) = 0;
    // The food for its form: a copy read in the last 15 minutes comes at once, and
    // `onFresh` receives the cloud's answer when it arrives after it.
    using FreshFood = std::function<void(const Json &)>;
    virtual QCoro::Task<Json> getFoodForForm(QString foodId, FreshFood onFresh) {
        Q_UNUSED(onFresh);
        co_return co_await getFood(foodId);
    }
    // The form's result map ({"action", "payload", "dietaryTagIds", ...}).
    virtual QCoro::Task<QString> createFood(QString categoryId, Json result) = 0;
    virtual QCoro::Task<void> updateFood(QString categoryId, QString foodId, Json result) = 0;
    virtual QCoro::Task<void> deleteFood(QString categoryId, QString foodId) = 0;

    virtual QCoro::Task<std::vector<Json>> listDietaryTags() = 0;
    // One page of them (from 1) with the cloud's paging meta; none by default: all as the first page.
    virtual QCoro::Task<FoodsPage> listDietaryTagsPage(int page) {
        FoodsPage out;
        if (page <= 1) out.items = co_await listDietaryTags();
        co_return out;
    }
    virtual QCoro::Task<Json> getDietaryTag(QString tagId) = 0;
    virtual QCoro::Task<Json> createDietaryTag(Json body) = 0;
    virtual QCoro::Task<Json> updateDietaryTag(QString tagId, Json body) = 0;
    virtual QCoro::Task<void> deleteDietaryTag(QString tagId) = 0;

    // Stages an image in chunks; answers the staged upload id.
    virtual QCoro::Task<QString> uploadImage(QByteArray bytes, std::function<void(double)> progress) = 0;

    // The whole order of a category's foods ("all": of every food); ids of
    // records not yet on the cloud ("temp_") are left out of what is sent.
    virtual QCoro::Task<void> reorderFoods(QString categoryId, QStringList fullOrder) = 0;
    // "active", "out_of_stock" or "unavailable".
    virtual QCoro::Task<void> setFoodAvailability(QString categoryId, QString foodId, QString status) = 0;
    // Replaces the food's dietary tags with these ids.
    virtual QCoro::Task<void> replaceFoodDietaryTags(QString foodId, QStringList tagIds) = 0;
    // Replaces the food's modifier groups with these ids.
    virtual QCoro::Task<void> replaceFoodModifierGroups(QString foodId, QStringList groupIds) = 0;
    // Drops the catalog's cached answers and lists, so the next reads ask the cloud (a pull to refresh).
    virtual void invalidateCatalog() {}
    // Drops every cached answer of the app, so the next read of any screen asks the cloud.
    virtual void clearResponseCache() {}
    // Calls `onSync` with the entity names of each completed sync ("food",
    // "dietary_tag", ...), for as long as `context` lives; none by default.
    virtual void watchSync(QObject *context, std::function<void(const QStringList &)> onSync) {
        Q_UNUSED(context);
        Q_UNUSED(onSync);
    }
    // The AI's description and dietary tag names for a food (the body's
    // "name", "category_id", "venue_id", "existing_description"): the answer's data.
    virtual QCoro::Task<Json> draftFoodAssist(Json body) = 0;
    // A food's own availability and price per branch: the cloud's list of
    // {"branch_id", "is_available", "is_out_of_stock", "price_override"}.
    virtual QCoro::Task<Json> getFoodBranchOverrides(QString foodId) {
        Q_UNUSED(foodId);
        co_return Json::array();
    }
    // Replaces them with these entries; cloud only, failures thrown.
    virtual QCoro::Task<void> replaceFoodBranchOverrides(QString foodId, Json branches) {
        Q_UNUSED(foodId);
        Q_UNUSED(branches);
        co_return;
    }
    // A food's availability changed outside its record (its out-of-stock windows):
    // the lists of that category and of "all" are read again when next shown.
    void notifyFoodsChanged(const QString &categoryId) {
        ++foodsChanges_;
        foodsChanged(categoryId);
    }
    quint64 foodsChangeCount() const { return foodsChanges_; }

protected:
    virtual void foodsChanged(QString categoryId) { Q_UNUSED(categoryId); }

private:
    quint64 foodsChanges_ = 0;
};

} // namespace qiro::app

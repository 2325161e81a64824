/*
 * Checks a wizard's draft of foods, placed under new or existing categories, and turns it into one
 * JSON body. validate finds the first problem to show; bulkBody then writes the menu, the existing
 * categories and the new ones, passing each food through serializeFood. bulkBody checks nothing
 * itself, and an unreadable price becomes 0 there, so validate has to pass first.
 */
#include "features/catalog/presentation/catalog_setup_pages.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "features/catalog/data/catalog_import_client.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_text_field.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"

#include <cmath>

namespace qiro::app::catalog {

using namespace parts;
namespace lenient = common::json::lenient;

// Drafts count as soon as they exist, even with a blank name or price, so an empty food row still
// makes hasUnsavedInput true and gets past validate's first test.
int CatalogWizardModel::totalNewFoods() const {
    int n = 0;
    for (const auto &c : newCategories)
        n += int(c.foods.size());
    for (const auto &e : existingFoods)
        n += int(e.second.size());
    return n;
}

bool CatalogWizardModel::hasUnsavedInput() const {
    if (!menuName.trimmed().isEmpty()) return true;
    for (const auto &c : newCategories)
        if (!c.name.trimmed().isEmpty()) return true;
    return totalNewFoods() > 0;
}

std::optional<double> CatalogWizardModel::readPrice(const QString &typed) { return number_text::asDoubleOrNull(typed); }

// Applies the same rules as validateFood, whose price message also names the food because it runs
// over many. A price of 0 passes both.
std::optional<QString> CatalogWizardModel::checkFood(const FoodDraft &food) {
    if (food.name.trimmed().isEmpty()) return QStringLiteral("لطفاً نام غذا را وارد کنید.");
    const auto price = readPrice(food.price);
    if (!price || *price < 0) return QStringLiteral("لطفاً قیمت معتبر برای غذا وارد کنید.");
    return std::nullopt;
}

std::optional<QString> CatalogWizardModel::validateFood(const FoodDraft &food) {
    const QString name = food.name.trimmed();
    if (name.isEmpty()) return QStringLiteral("لطفاً نام تمام غذاها را وارد کنید.");
    const auto price = readPrice(food.price);
    if (!price || *price < 0) return QStringLiteral("قیمت معتبر برای «") + name + QStringLiteral("» وارد کنید.");
    return std::nullopt;
}

Json CatalogWizardModel::serializeFood(const FoodDraft &food) {
    Json f = Json::object();
    f["name"] = food.name.trimmed().toStdString();
    // cleaned only tells whether a decimal point was typed; the number comes from readPrice. So
    // "12.5" goes out as 12.5, while "1e5" has no point and goes out as the integer 100000.
    const QString cleaned = MoneyFormatter::cleanPersianAndArabicToEnglish(food.price.trimmed()).trimmed();
    // The number read as the check read it, so "1e5" is not sent as 0.
    const double value = readPrice(food.price).value_or(0);
    if (cleaned.contains(QLatin1Char('.')))
        f["base_price"] = value;
    else
        f["base_price"] = static_cast<long long>(std::llround(value));
    const QString description = food.description.trimmed();
    if (!description.isEmpty()) f["description"] = description.toStdString();
    return f;
}

std::optional<QString> CatalogWizardModel::validate() const {
    if (totalNewFoods() == 0) return QStringLiteral("حداقل یک غذا اضافه کنید.");
    for (const auto &c : newCategories)
        for (const auto &f : c.foods)
            if (auto e = validateFood(f)) return e;
    for (const auto &e : existingFoods)
        for (const auto &f : e.second)
            if (auto err = validateFood(f)) return err;
    return std::nullopt;
}

// The pointer leads into existingFoods, and a later append there may move the entries, so use it
// before the next call that creates one. Without create, an unknown id gives nullptr.
QList<FoodDraft> *CatalogWizardModel::existingList(const QString &categoryId, bool create) {
    for (auto &e : existingFoods)
        if (e.first == categoryId) return &e.second;
    if (!create) return nullptr;
    existingFoods.append({categoryId, {}});
    return &existingFoods.last().second;
}

Json CatalogWizardModel::bulkBody(const QStringList &shownCategories) const {
    Json body = Json::object();
    if (venueId && !venueId->isEmpty()) body["venue_id"] = venueId->toStdString();
    // With no existing menu id a new menu is sent even when newMenu is false, so the else branch
    // always has an id to read.
    if (newMenu || !existingMenuId) {
        Json menu = Json::object();
        menu["name"] = menuName.trimmed().toStdString();
        if (!menuDescription.trimmed().isEmpty()) menu["description"] = menuDescription.trimmed().toStdString();
        body["menu"] = menu;
    } else {
        body["menu_id"] = existingMenuId->toStdString();
    }
    Json categories = Json::array();
    // shownCategories sets both order and choice: foods under an id it lacks are not sent. With
    // ids b, a where b has no foods, only a is written, followed by the new categories.
    for (const QString &id : shownCategories)
        for (const auto &e : existingFoods) {
            if (e.first != id || e.second.isEmpty()) continue;
            Json foods = Json::array();
            for (const auto &f : e.second)
                foods.push_back(serializeFood(f));
            categories.push_back(Json::object({{"id", id.toStdString()}, {"foods", foods}}));
        }
    for (const auto &c : newCategories) {
        Json cat = Json::object();
        cat["name"] = c.name.trimmed().toStdString();
        if (!c.description.trimmed().isEmpty()) cat["description"] = c.description.trimmed().toStdString();
        Json foods = Json::array();
        for (const auto &f : c.foods)
            foods.push_back(serializeFood(f));
        // A new category is sent even without foods, with an empty array, whereas an empty
        // existing one is skipped above.
        cat["foods"] = foods;
        categories.push_back(cat);
    }
    body["categories"] = categories;
    return body;
}

} // namespace qiro::app::catalog

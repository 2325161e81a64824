/*
 * Reads units and ingredients from the cloud's JSON, works out what a recipe costs, and holds the
 * recipe part of the food form. Lines enter through a loaded formula, a picked ingredient or a
 * recipe draft; they are then priced by computeFoodCost and written out as JSON for saving.
 * Existing ingredients are priced from the ingredient list passed in, new ones from the price
 * typed on the line. Quantities and prices stay as text on the lines and are parsed at each use.
 * The ingredient id ties a line to its ingredient and is what the duplicate checks compare.
 */
#include "features/foods/state/food_formula.h"

#include "common/json/lenient.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

using Json = common::json::Json;

// Scales are shared as pointers to const, so categories and lines can refer to the same scale and
// none of them can alter it for the others.
UnitScaleRef scaleRef(const Json &j) { return std::make_shared<const UnitScale>(UnitScale::fromJson(j)); }

// The category has no scales, so defaultScale() answers null for it unless the caller adds one.
UnitCategory placeholderCategory(const QString &id, const QString &name) {
    UnitCategory c;
    c.id = id;
    c.name = name;
    return c;
}

// Names are compared in this form, so " Salt" and "salt" count as one ingredient.
QString lowerTrim(const QString &s) { return s.trimmed().toLower(); }

// The name a draft is matched against: on a new line the typed name comes before the one stored
// with its ingredient.
QString lineName(const FormulaLineDraft &line) {
    if (line.isNew && line.name) return lowerTrim(*line.name);
    return lowerTrim(line.ingredient.name);
}

} // namespace

// Writes six decimals and then strips the padding: 1.5 goes from "1.500000" to "1.5", and 2 from
// "2.000000" to "2". Anything smaller than half a millionth ends up as "0".
QString plainNumber(double value) {
    QString s = QString::number(value, 'f', 6);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and is stripped to "-0"; the sign
    // is dropped here.
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

// Ids and names may arrive as text or as numbers, the latter written by plainNumber, so that an id
// 12 and an id "12" compare equal later.
UnitCategory UnitCategory::fromJson(const Json &json) {
    UnitCategory c;
    c.id = lenient::textOrNumberOr(json, "id", {}, plainNumber);
    c.name = lenient::textOrNumberOr(json, "name", {}, plainNumber);
    if (json.is_object())
        if (const auto it = json.find("scales"); it != json.end() && it->is_array())
            for (const Json &s : *it)
                if (s.is_object()) c.scales.push_back(scaleRef(s));
    if (json.is_object())
        if (const auto it = json.find("base_scale"); it != json.end() && it->is_object()) c.baseScale = scaleRef(*it);
    // An explicit "base_scale" wins; without one, the first scale flagged as base is taken. With
    // neither, baseScale stays null and callers must allow for that.
    if (!c.baseScale)
        for (const auto &s : c.scales)
            if (s->isBase) {
                c.baseScale = s;
                break;
            }
    return c;
}

// Null when the category has neither a base scale nor any other, so the result has to be checked
// before use.
UnitScaleRef UnitCategory::defaultScale() const {
    if (baseScale) return baseScale;
    return scales.empty() ? nullptr : scales.front();
}

Ingredient Ingredient::fromJson(const Json &json) {
    Ingredient i;
    i.id = lenient::textOrNumberOr(json, "id", {}, plainNumber);
    i.vendorId = lenient::textOrNumberOr(json, "vendor_id", {}, plainNumber);
    i.name = lenient::textOrNumberOr(json, "name", {}, plainNumber);
    i.unitCategoryId = lenient::textOrNumberOr(json, "unit_category_id", {}, plainNumber);
    if (json.is_object())
        if (const auto it = json.find("unit_category"); it != json.end() && it->is_object())
            i.unitCategory = UnitCategory::fromJson(*it);
    i.unitPrice = lenient::number(json, "unit_price", number_text::asDoubleOrNull);
    i.isInfinite = lenient::flagOr(json, "is_infinite", false);
    // A missing flag counts as active, while a missing "is_infinite" counts as limited stock.
    i.isActive = lenient::flagOr(json, "is_active", true);
    i.imageUrl = lenient::text(json, "image_url");
    i.thumbnailUrl = lenient::text(json, "thumbnail_url");
    if (json.is_object())
        if (const auto it = json.find("branch_inventories"); it != json.end() && it->is_array())
            for (const Json &b : *it)
                if (b.is_object())
                    i.branchInventories.emplace_back(lenient::textOrNumberOr(b, "branch_id", {}, plainNumber),
                                                     lenient::number(b, "unit_price", number_text::asDoubleOrNull));
    return i;
}

// Prefers a name over a symbol, and the base scale over scales merely flagged as base. The loop is
// reached when there is no baseScale or both its texts are blank; the last resort is the general
// word for "unit".
QString Ingredient::displayUnit() const {
    if (unitCategory) {
        if (const auto &base = unitCategory->baseScale) {
            if (!base->name.trimmed().isEmpty()) return base->name.trimmed();
            if (!base->symbol.trimmed().isEmpty()) return base->symbol.trimmed();
        }
        for (const auto &s : unitCategory->scales)
            if (s->isBase) {
                if (!s->name.trimmed().isEmpty()) return s->name.trimmed();
                if (!s->symbol.trimmed().isEmpty()) return s->symbol.trimmed();
            }
    }
    return QStringLiteral("واحد");
}

// Swaps a line's own copy for the list's entry with the same id, so pricing follows the list. An
// ingredient the list lacks is returned as it came.
Ingredient resolveIngredient(const Ingredient &ingredient, const std::vector<Ingredient> &list) {
    for (const auto &i : list)
        if (i.id == ingredient.id) return i;
    return ingredient;
}

// Tries the asked branch, then the first branch that has a price, then the ingredient's own price
// if above zero. With branch A unpriced and branch B at 500, asking for A gives 500. A branch
// price of 0 is still returned and ends the search.
std::optional<double> ingredientUnitPrice(const Ingredient &ingredient, const std::optional<QString> &branchId) {
    if (!ingredient.branchInventories.empty()) {
        if (branchId && !branchId->isEmpty())
            for (const auto &[branch, price] : ingredient.branchInventories)
                if (branch == *branchId && price) return price;
        for (const auto &[branch, price] : ingredient.branchInventories)
            if (price) return price;
    }
    if (ingredient.unitPrice && *ingredient.unitPrice > 0) return ingredient.unitPrice;
    return std::nullopt;
}

// Text that can't be read as a number counts as 0, so a half-typed quantity adds nothing to the
// cost.
double lineQuantity(const FormulaLineDraft &line) { return number_text::asDoubleOrNull(line.quantity).value_or(0); }

// The price as typed, meaning per unit of the line's chosen scale; use baseUnitPrice for cost
// sums.
std::optional<double> enteredPrice(const FormulaLineDraft &line) {
    if (!line.price) return std::nullopt;
    return number_text::asDoubleOrNull(*line.price);
}

// Falls back to 1 without a scale or with a multiplier of zero or less, which keeps the division
// in baseUnitPrice defined.
double scaleMultiplier(const FormulaLineDraft &line) {
    return line.unitScale && line.unitScale->multiplier > 0 ? line.unitScale->multiplier : 1.0;
}

// Brings the typed price down to one base unit: 5000 for a scale with multiplier 1000 gives 5.
std::optional<double> baseUnitPrice(const FormulaLineDraft &line) {
    const auto price = enteredPrice(line);
    if (!price) return std::nullopt;
    return *price / scaleMultiplier(line);
}

// A new line carries a temporary id that the list doesn't know, so its price comes from what was
// typed; other lines are looked up in the list first.
std::optional<double> lineUnitPrice(const FormulaLineDraft &line, const std::vector<Ingredient> &list,
                                    const std::optional<QString> &branchId) {
    if (line.isNew) return baseUnitPrice(line);
    return ingredientUnitPrice(resolveIngredient(line.ingredient, list), branchId);
}

// Limited to 0 through 1: a cost of 150 on a price of 100 gives 1, and a price of zero or less
// gives 0 instead of dividing.
double FoodCostSummary::costShare() const {
    if (price <= 0) return 0;
    return std::clamp(cost / price, 0.0, 1.0);
}

// The sign is dropped, so -12.34 reads "12.3"; whoever shows it has to tell a loss from a gain by
// margin or profit.
QString FoodCostSummary::marginText() const { return QString::number(std::fabs(margin), 'f', 1); }

// For a price of 200 and one line of 2 units at 30, cost is 60, profit 140 and margin 70 percent.
// Without a valid price the margin is 0, though profit still shows the cost as a negative.
FoodCostSummary computeFoodCost(const QString &priceText, const std::vector<FormulaLineDraft> &lines,
                                const std::vector<Ingredient> &list, const std::optional<QString> &branchId) {
    FoodCostSummary s;
    QString p = priceText;
    p.remove(QChar(u',')).remove(QChar(u'\u066C'));
    bool ok = false;
    const double price = MoneyFormatter::convertPersianToEnglishNumbers(p.trimmed()).toDouble(&ok);
    s.price = ok && std::isfinite(price) ? price : 0;
    for (const auto &line : lines) {
        const double q = lineQuantity(line);
        const auto u = lineUnitPrice(line, list, branchId);
        // An unknown price and a price of 0 are both counted as missing. The cost is then only the
        // sum of the priced lines, and missing tells how many were left out.
        if (!u || *u == 0)
            ++s.missing;
        else
            s.cost += q * *u;
    }
    s.profit = s.price - s.cost;
    s.margin = s.price > 0 ? s.profit / s.price * 100 : 0;
    return s;
}

// Restates a typed price when the line changes scale: 5000 at multiplier 1000 becomes 5 at
// multiplier 1. Nothing is returned when the scales are the same, either is unusable, or the price
// isn't above zero.
std::optional<QString> convertScalePrice(const QString &priceText, const UnitScaleRef &from, const UnitScaleRef &to) {
    if (!from || from->multiplier <= 0 || !to || to->multiplier <= 0 || from->id == to->id) return std::nullopt;
    const auto old = number_text::asDoubleOrNull(priceText);
    if (!old || *old <= 0) return std::nullopt;
    const double converted = *old / from->multiplier * to->multiplier;
    // The tolerance absorbs floating-point residue from the division, so a whole result is
    // formatted as a price. Other results go through plainNumber and keep up to six decimals.
    if (std::fabs(converted - std::round(converted)) < 1e-9) return MoneyFormatter::formatPrice(QVariant(converted));
    return MoneyFormatter::convertEnglishToPersianNumbers(plainNumber(converted));
}

// ---- the form's recipe state

void FoodFormulaState::populate(const Json &formula) {
    hasLoadedFormula = true;
    // The mode and the notes are set together with their initial copies, so the form isn't dirty
    // right after loading.
    mode = initialMode = FoodInventoryMode::formula;
    notes = initialNotes = lenient::textOrNumberOr(formula, "notes", {}, plainNumber);
    lines.clear();
    if (formula.is_object())
        if (const auto it = formula.find("ingredients"); it != formula.end() && it->is_array())
            for (const Json &entry : *it) {
                // Entries without an ingredient object are skipped, since a line has no id or name
                // without one.
                if (!entry.is_object() || !entry.contains("ingredient") || !entry["ingredient"].is_object()) continue;
                FormulaLineDraft line;
                line.ingredient = Ingredient::fromJson(entry["ingredient"]);
                line.quantity =
                    plainNumber(lenient::number(entry, "quantity", number_text::asDoubleOrNull).value_or(0));
                line.isInfinite = line.ingredient.isInfinite;
                lines.push_back(std::move(line));
            }
    // Counted after the skips above; counting the JSON entries instead would make a freshly loaded
    // recipe look changed.
    initialLineCount = int(lines.size());
}

// A changed mode is enough by itself. In automatic mode the state is compared with the untouched
// defaults, no category and the quantity text "1".
bool FoodFormulaState::isDirty() const {
    if (mode != initialMode) return true;
    if (mode == FoodInventoryMode::automatic) return autoUnitCategoryId.has_value() || autoQuantity != u"1";
    if (mode == FoodInventoryMode::formula) return int(lines.size()) != initialLineCount || notes != initialNotes;
    return false;
}

int FoodFormulaState::indexOf(const QString &ingredientId) const {
    for (int i = 0; i < int(lines.size()); ++i)
        if (lines[i].ingredient.id == ingredientId) return i;
    return -1;
}

// Refuses an ingredient already in the recipe and answers false. A picked one goes to the top of
// the list, unlike draft lines, which are appended.
bool FoodFormulaState::addIngredient(const Ingredient &ingredient) {
    if (indexOf(ingredient.id) >= 0) return false;
    FormulaLineDraft line;
    line.ingredient = ingredient;
    line.quantity = QStringLiteral("1");
    line.isInfinite = ingredient.isInfinite;
    lines.insert(lines.begin(), std::move(line));
    return true;
}

FormulaLineDraft FoodFormulaState::makeNewLine(std::optional<double> unitPrice, const QString &quantity,
                                               bool isInfinite, const QString &name, UnitScaleRef scale,
                                               std::optional<UnitCategory> category,
                                               std::optional<QString> unitCategoryId) const {
    FormulaLineDraft line;
    line.isNew = true;
    line.quantity = quantity;
    line.name = name;
    // An unknown, zero or negative price leaves the field empty, while the ingredient below keeps
    // the value as given.
    line.price = unitPrice && *unitPrice > 0 ? MoneyFormatter::formatPrice(QVariant(*unitPrice)) : QString();
    line.isInfinite = isInfinite;
    line.unitScale = std::move(scale);
    line.unitCategoryId = std::move(unitCategoryId);
    Ingredient &p = line.ingredient;
    // The line count keeps ids apart within one millisecond, provided each line is added before
    // the next is made: with 3 and then 4 lines the ids end in 003 and 004. indexOf relies on
    // distinct ids.
    p.id = QStringLiteral("temp_new_") +
           QString::number(QDateTime::currentMSecsSinceEpoch() * 1000 + qint64(lines.size()));
    p.name = name;
    // Must come before the category is moved on the next line, as its id is read here.
    p.unitCategoryId = line.unitCategoryId.value_or(category ? category->id : QString());
    p.unitCategory = std::move(category);
    p.unitPrice = unitPrice;
    p.isInfinite = isInfinite;
    p.isActive = true;
    return line;
}

// Merges a draft into the current lines without removing any: matching lines get the draft's
// quantity, the rest are appended. Answers the draft's "is_low_margin" flag.
bool FoodFormulaState::mergeRecipeDraft(const Json &data, const std::vector<Ingredient> &list,
                                        const std::vector<UnitCategory> &categories) {
    auto listOf = [&](std::initializer_list<const char *> keys) {
        for (const char *key : keys)
            if (data.is_object() && data.contains(key) && !data[key].is_null()) {
                // Both lists are fetched before any line is touched, so a draft of the wrong shape
                // throws and leaves the recipe as it was. The first key that isn't null decides,
                // even if its list is empty.
                if (!data[key].is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
                return data[key];
            }
        return Json(Json::array());
    };
    const Json known = listOf({"ingredients"});
    const Json fresh = listOf({"suggested_new_ingredients", "missing_ingredients"});

    for (const Json &entry : known) {
        if (!entry.is_object()) continue;
        const QString id = lenient::textOrNumberOr(entry, "ingredient_id", {}, plainNumber);
        // Real numbers are tried before texts, so a "portion_quantity" of "2" beside a "quantity"
        // of 3 gives 3. Unreadable text gives 1.
        double quantity = 1;
        if (entry.contains("portion_quantity") && entry["portion_quantity"].is_number())
            quantity = entry["portion_quantity"].get<double>();
        else if (entry.contains("quantity") && entry["quantity"].is_number())
            quantity = entry["quantity"].get<double>();
        else if (lenient::present(entry, "portion_quantity"))
            quantity = number_text::asDoubleOrNull(lenient::textOrNumberOr(entry, "portion_quantity", {}, plainNumber))
                           .value_or(1);
        else if (lenient::present(entry, "quantity"))
            quantity =
                number_text::asDoubleOrNull(lenient::textOrNumberOr(entry, "quantity", {}, plainNumber)).value_or(1);
        const QString suggestedName = lenient::textOrNumberOr(entry, "ingredient_name", {}, plainNumber);
        std::optional<Ingredient> found;
        for (const auto &i : list)
            if (!id.isEmpty() && i.id == id) found = i;
        // The name is consulted only when the id found nothing, and a blank name matches nothing.
        if (!found)
            for (const auto &i : list)
                if (!suggestedName.trimmed().isEmpty() && lowerTrim(i.name) == lowerTrim(suggestedName)) {
                    found = i;
                    break;
                }
        // Keeps an ingredient the list doesn't have as a line of its own, with a single base scale
        // so that displayUnit can show the hinted unit.
        if (!found) {
            Ingredient p;
            p.id = id;
            p.name = suggestedName;
            QString unit = lenient::textOrNumberOr(entry, "unit_hint", {}, plainNumber);
            if (unit.isEmpty()) unit = lenient::textOrNumberOr(entry, "unit", {}, plainNumber);
            if (unit.isEmpty()) unit = QStringLiteral("واحد");
            UnitCategory c = placeholderCategory(QString(), unit);
            UnitScale s;
            s.name = s.symbol = unit;
            s.multiplier = 1;
            s.isBase = true;
            c.scales.push_back(std::make_shared<const UnitScale>(s));
            c.baseScale = c.scales.front();
            p.unitCategory = c;
            found = p;
        }
        const QString shown = MoneyFormatter::formatQuantity(quantity);
        const int at = indexOf(found->id);
        if (at >= 0) {
            // The draft's quantity replaces the old one and isn't added to it: 2 with a draft of 3
            // becomes 3.
            lines[at].quantity = shown;
        } else {
            FormulaLineDraft line;
            line.ingredient = *found;
            line.quantity = shown;
            line.isInfinite = found->isInfinite;
            lines.push_back(std::move(line));
        }
    }

    for (const Json &entry : fresh) {
        if (!entry.is_object()) continue;
        const QString name = lenient::textOrNumberOr(entry, "name", {}, plainNumber).trimmed();
        if (name.isEmpty()) continue;
        double quantity = 1;
        bool numeric = false;
        for (const char *key : {"portion_quantity", "suggested_quantity", "quantity"})
            if (entry.contains(key) && entry[key].is_number()) {
                quantity = entry[key].get<double>();
                numeric = true;
                break;
            }
        if (!numeric)
            for (const char *key : {"portion_quantity", "suggested_quantity", "quantity"})
                if (lenient::present(entry, key)) {
                    quantity =
                        number_text::asDoubleOrNull(lenient::textOrNumberOr(entry, key, {}, plainNumber)).value_or(1);
                    break;
                }
        // A missing estimate starts at 0 and an unreadable one becomes empty; makeNewLine leaves
        // the price field blank for both.
        std::optional<double> estimated = 0.0;
        if (entry.contains("estimated_unit_price")) {
            const Json &e = entry["estimated_unit_price"];
            estimated = e.is_number() ? std::optional<double>(e.get<double>())
                                      : number_text::asDoubleOrNull(
                                            lenient::textOrNumberOr(entry, "estimated_unit_price", {}, plainNumber));
        }
        const QString categoryId = lenient::textOrNumberOr(entry, "unit_category_id", {}, plainNumber);
        const QString categoryName = lenient::textOrNumberOr(entry, "unit_category_name", {}, plainNumber);
        // The category is sought by id, then by a name containing the other, then among the
        // counting categories, then as the first one listed. After the placeholder step it always
        // holds a value, which the dereferences below need.
        std::optional<UnitCategory> category;
        if (!categoryId.isEmpty())
            for (const auto &c : categories)
                if (c.id == categoryId) {
                    category = c;
                    break;
                }
        if (!category && !categoryName.isEmpty())
            for (const auto &c : categories)
                if (c.name.contains(categoryName) || categoryName.contains(c.name)) {
                    category = c;
                    break;
                }
        if (!category)
            for (const auto &c : categories)
                if (c.name.contains(QStringLiteral("شمارشی")) || c.name.contains(QStringLiteral("تعداد"))) {
                    category = c;
                    break;
                }
        if (!category && !categories.empty()) category = categories.front();
        if (!category)
            category =
                categoryId.isEmpty()
                    ? placeholderCategory(QString(), QStringLiteral("واحد"))
                    : placeholderCategory(categoryId, categoryName.isEmpty() ? QStringLiteral("واحد") : categoryName);
        QString scaleName = lenient::textOrNumberOr(entry, "unit_scale_name", {}, plainNumber);
        if (scaleName.isEmpty()) scaleName = lenient::textOrNumberOr(entry, "unit_hint", {}, plainNumber);
        UnitScaleRef scale;
        if (!scaleName.isEmpty())
            for (const auto &s : category->scales)
                if (s->name == scaleName || s->symbol == scaleName) {
                    scale = s;
                    break;
                }
        // May still be null when the category has no scales; scaleMultiplier then counts it as 1.
        if (!scale) scale = category->defaultScale();
        // Names containing either phrase for tap water count as unlimited, even when the draft's
        // flag says otherwise.
        const bool infinite = lenient::flagOr(entry, "is_infinite", false) ||
                              name.toLower().contains(QStringLiteral("آب لوله")) ||
                              name.toLower().contains(QStringLiteral("آب شهری"));
        std::optional<QString> unitCategoryId;
        if (!category->id.isEmpty())
            unitCategoryId = category->id;
        else if (!categoryId.isEmpty())
            unitCategoryId = categoryId;
        else if (!categories.empty())
            unitCategoryId = categories.front().id;

        const QString shown = MoneyFormatter::formatQuantity(quantity);
        // A suggestion named like an existing line only updates that line's quantity; its price,
        // unit and stock flag stay. Two suggestions with the same name therefore end as one line
        // with the later quantity.
        const QString key = name.toLower();
        auto match =
            std::find_if(lines.begin(), lines.end(), [&](const FormulaLineDraft &l) { return lineName(l) == key; });
        if (match != lines.end()) {
            match->quantity = shown;
        } else {
            lines.push_back(makeNewLine(estimated, shown, infinite, name, scale, category, unitCategoryId));
        }
    }

    const QString draftNotes = lenient::present(data, "preparation_notes")
                                   ? lenient::textOrNumberOr(data, "preparation_notes", {}, plainNumber)
                                   : lenient::textOrNumberOr(data, "notes", {}, plainNumber);
    // The draft's notes fill an empty field only, so notes already written stay.
    if (!draftNotes.trimmed().isEmpty() && notes.trimmed().isEmpty()) notes = draftNotes;
    return lenient::flagOr(data, "is_low_margin", false);
}

// Blank notes are sent as an explicit null. Ids are written as they stand on the lines, including
// the temporary ones from makeNewLine.
Json FoodFormulaState::formulaPayload() const {
    Json p = Json::object();
    const QString trimmed = notes.trimmed();
    p["notes"] = trimmed.isEmpty() ? Json(nullptr) : Json(trimmed.toStdString());
    Json items = Json::array();
    for (const auto &line : lines) {
        Json item = Json::object();
        item["ingredient_id"] = line.ingredient.id.toStdString();
        item["quantity"] = lineQuantity(line);
        items.push_back(item);
    }
    p["ingredients"] = items;
    return p;
}

// Takes the first category whose name holds one of the two counting words, else the first listed;
// empty only when there are no categories.
std::optional<QString> FoodFormulaState::defaultCountCategory(const std::vector<UnitCategory> &categories) {
    if (categories.empty()) return std::nullopt;
    for (const auto &c : categories)
        if (c.name.contains(QStringLiteral("تعداد")) || c.name.contains(QStringLiteral("شمارشی"))) return c.id;
    return categories.front().id;
}

QString newIngredientName(const FormulaLineDraft &line) {
    const QString typed = line.name.value_or(QString()).trimmed();
    return typed.isEmpty() ? line.ingredient.name.trimmed() : typed;
}

Json newIngredientBody(const FormulaLineDraft &line, const std::optional<QString> &venueId,
                       const std::vector<UnitCategory> &categories, const QStringList &branchIds) {
    Json body = Json::object();
    body["name"] = newIngredientName(line).toStdString();
    // The line's own category comes first, then its ingredient's, then the counting default. The
    // key is left out if all three are empty.
    QString category = line.unitCategoryId.value_or(QString());
    if (category.isEmpty()) category = line.ingredient.unitCategoryId;
    if (category.isEmpty()) category = FoodFormulaState::defaultCountCategory(categories).value_or(QString());
    if (!category.isEmpty()) body["unit_category_id"] = category.toStdString();
    if (venueId && !venueId->isEmpty()) body["venue_id"] = venueId->toStdString();
    body["is_active"] = true;
    body["is_infinite"] = line.isInfinite;
    std::optional<double> price = number_text::asDoubleOrNull(line.price.value_or(QString()));
    // The typed price is per chosen scale but is sent per base unit, as in baseUnitPrice: 5000 at
    // multiplier 1000 is sent as 5.
    if (price && line.unitScale && line.unitScale->multiplier > 0 && line.unitScale->multiplier != 1)
        *price /= line.unitScale->multiplier;
    // A price of 0 is sent, while a negative or unreadable one leaves out both price keys. The
    // same base price is repeated for each branch given.
    if (price && *price >= 0) {
        body["unit_price"] = *price;
        if (!branchIds.isEmpty()) {
            Json prices = Json::array();
            for (const QString &b : branchIds)
                prices.push_back(Json::object({{"branch_id", b.toStdString()}, {"unit_price", *price}}));
            body["branch_prices"] = prices;
        }
    }
    return body;
}

} // namespace qiro::app

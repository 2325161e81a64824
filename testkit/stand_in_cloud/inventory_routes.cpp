// The inventory's routes of the stand-in: unit categories, ingredients (priced
// per branch), each branch's stock, stock documents and the ledger they write,
// analytics computed from that ledger, and the recipes of foods and modifier
// items. Sample data: a week of deliveries, orders' consumption, a transfer
// and waste over the two sample branches. Kept in the stand-in's SQLite file.

#include "common/json/lenient.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QDate>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// `multiplier` says how many base units one unit of the scale holds: 1000 grams in the kilo, 12
// pieces in the box. Stock and ledger are kept in base units, and nothing here applies the
// multiplier to them.
Json invScale(const char *id, const char *category, const char *name, const char *symbol, double multiplier, bool base,
              bool variable = false) {
    return Json::object({{"id", id},
                         {"unit_category_id", category},
                         {"name", name},
                         {"symbol", symbol},
                         {"multiplier", multiplier},
                         {"is_base", base},
                         {"is_variable", variable}});
}

Json invCategory(const char *id, const char *name, Json scales) {
    // The base scale is copied out of the list so that a reader need not search for it;
    // analyticsOf takes its name as the unit. It stays null if no scale is marked, and the last
    // one wins if several are.
    Json base;
    for (const Json &sc : scales)
        if (sc["is_base"].get<bool>()) base = sc;
    return Json::object({{"id", id}, {"name", name}, {"scales", scales}, {"base_scale", base}});
}

Json branchRef(const QString &id) {
    // A document without a destination gets null here, not an object with empty fields.
    if (id.isEmpty()) return nullptr;
    return Json::object({{"id", s(id)}, {"name", s(standin::branchName(id))}, {"venue_id", s(standin::kVenueId)}});
}

// Qt marks UTC with a trailing "Z", so dateOf reads the same moment back. Fractions of a second
// are dropped.
QString isoAt(const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); }

// The whole inventory in memory, as plain JSON. While the routes run, ledger() is the one place
// that changes a quantity, so stock and ledger stay in step: whoever moves stock must go through
// it and not write the row. Prices are different: callers set them on the row themselves and book
// a line beside it.
struct InventoryStore {
    // Everything as the cloud keeps it, so it saves as one JSON value.
    Json unitCategories = Json::array();
    Json ingredients = Json::array();  // without their stock rows
    // A row appears at the first price or movement of an ingredient in a branch. A null unit_price
    // means that no price is known yet, which is not the same as a price of 0. Quantities may be
    // negative.
    Json stock = Json::object();       // branch id -> ingredient id -> {"quantity", "unit_price", "has_transfers"}
    Json transfers = Json::array();    // newest first
    Json transactions = Json::array(); // newest first
    Json formulas = Json::object();    // "food:<id>" / "modifier:<id>" -> body
    Json idempotent = Json::object();  // key -> the document first answered
    // An order missing here has not been booked. It moves to "consumed" and from there at most to
    // "returned", where it stays.
    Json orderStock = Json::object();  // order id -> "consumed" / "returned"
    // Shared by documents, their items and ledger lines. It is saved with the rest, so ids do not
    // start over after a restart.
    int counter = 0;

    // The key names must match those in restore(): a field added to one has to be added to the
    // other, or it is lost at the next start.
    Json snapshot() const {
        return Json::object({{"unit_categories", unitCategories},
                             {"ingredients", ingredients},
                             {"stock", stock},
                             {"transfers", transfers},
                             {"transactions", transactions},
                             {"formulas", formulas},
                             {"idempotent", idempotent},
                             {"order_stock", orderStock},
                             {"counter", counter}});
    }
    // A key missing from the saved value leaves the field as it is, which after seed() means the
    // sample data. `saved` must be a JSON object, since value() throws on anything else.
    void restore(const Json &saved) {
        unitCategories = saved.value("unit_categories", unitCategories);
        ingredients = saved.value("ingredients", ingredients);
        stock = saved.value("stock", stock);
        transfers = saved.value("transfers", transfers);
        transactions = saved.value("transactions", transactions);
        formulas = saved.value("formulas", formulas);
        idempotent = saved.value("idempotent", idempotent);
        orderStock = saved.value("order_stock", orderStock);
        counter = saved.value("counter", counter);
    }

    // Counts up before use. As the prefixes share one counter, the numbers within one prefix have
    // gaps: a document "itr-12" can be followed by its ledger line "itx-13" and its item "iti-14".
    QString nextId(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++counter); }

    // Returns a copy, or null for an unknown id; checkIngredientBody uses that null as its test.
    Json categoryById(const QString &id) const {
        for (const Json &c : unitCategories)
            if (lenient::textOr(c, "id") == id) return c;
        return nullptr;
    }
    // Points into the array itself, so a caller can edit in place. The pointer must not be kept
    // across adding or removing an ingredient.
    Json *ingredient(const QString &id) {
        for (Json &i : ingredients)
            if (lenient::textOr(i, "id") == id) return &i;
        return nullptr;
    }
    // With `create` false this is a plain lookup that leaves no trace and returns null when the
    // branch or the ingredient has no row. With `create` true the missing levels are added:
    // quantity 0, no price, no transfers.
    Json *stockRow(const QString &branch, const QString &ingredientId, bool create) {
        const std::string b = s(branch), i = s(ingredientId);
        if (!stock.contains(b)) {
            if (!create) return nullptr;
            stock[b] = Json::object();
        }
        if (!stock[b].contains(i)) {
            if (!create) return nullptr;
            stock[b][i] = Json::object({{"quantity", 0.0}, {"unit_price", nullptr}, {"has_transfers", false}});
        }
        return &stock[b][i];
    }

    // The ingredient's own price is the centre branch's cost price while that
    // branch has one, so the ingredients list and the centre's stock agree.
    Json ownPrice(const Json &i) const {
        // Oil has 118 as its own price, 118 in the centre and 125 in the north, so 118 is
        // answered. A new unit_price written to the ingredient does not show as long as the
        // centre's row holds a number.
        const std::string b = s(standin::kBranchCenterId), id = s(lenient::textOr(i, "id"));
        if (stock.contains(b) && stock[b].contains(id) && stock[b][id]["unit_price"].is_number())
            return stock[b][id]["unit_price"];
        return i.value("unit_price", Json(nullptr));
    }

    // The ingredient as the cloud answers it: its category and its rows per branch.
    Json present(const Json &i) const {
        // Works on a copy, so the computed price, category and rows do not end up in the saved
        // ingredient.
        Json out = i;
        out["unit_price"] = ownPrice(i);
        out["unit_category"] = categoryById(lenient::textOr(i, "unit_category_id"));
        Json rows = Json::array();
        // A branch without a row for the ingredient is left out and not shown with a quantity of
        // 0.
        for (const auto &[branch, items] : stock.items())
            if (items.contains(lenient::textOr(i, "id").toStdString())) {
                const Json &row = items[lenient::textOr(i, "id").toStdString()];
                // The row's id is put together from the branch and ingredient ids, so it stays the
                // same between calls and matches the one from stockPresent.
                rows.push_back(Json::object({{"id", "bi-" + branch + "-" + s(lenient::textOr(i, "id"))},
                                             {"branch_id", branch},
                                             {"quantity_on_hand", row["quantity"]},
                                             {"unit_price", row["unit_price"]},
                                             {"has_transfers", row["has_transfers"]}}));
            }
        out["branch_inventories"] = rows;
        return out;
    }

    Json stockPresent(const QString &branch, const QString &ingredientId) const {
        // The row must exist: reading a missing key of a const JSON value is undefined. Callers
        // make sure with stockRow() first.
        const Json &row = stock[s(branch)][s(ingredientId)];
        // Stays null when the ingredient is not in the list.
        Json ing = nullptr;
        for (const Json &i : ingredients)
            if (lenient::textOr(i, "id") == ingredientId) {
                ing = i;
                ing["unit_price"] = ownPrice(i);
                ing["unit_category"] = categoryById(lenient::textOr(i, "unit_category_id"));
            }
        return Json::object({{"id", "bi-" + s(branch) + "-" + s(ingredientId)},
                             {"branch_id", s(branch)},
                             {"ingredient_id", s(ingredientId)},
                             {"quantity_on_hand", row["quantity"]},
                             {"unit_price", row["unit_price"]},
                             {"has_transfers", row["has_transfers"]},
                             {"ingredient", ing}});
    }

    Json addIngredient(const QString &id, const QString &name, const char *category, std::optional<double> price,
                       std::vector<std::pair<QString, double>> branchPrices, const QDateTime &at) {
        // Appends at the end of the list, and callers rely on that when they take
        // ingredients.back() right afterwards. Neither the id nor the name is checked for
        // duplicates here.
        Json i = Json::object();
        i["id"] = s(id);
        i["vendor_id"] = s(standin::kVendorId);
        i["venue_id"] = nullptr;
        i["name"] = s(name);
        i["description"] = nullptr;
        i["unit_category_id"] = category;
        // No price is stored as null, so it can be told apart from a price of 0.
        i["unit_price"] = price ? Json(*price) : Json(nullptr);
        i["is_infinite"] = false;
        i["is_active"] = true;
        i["image_url"] = nullptr;
        i["thumbnail_url"] = nullptr;
        i["created_at"] = s(isoAt(at));
        i["updated_at"] = s(isoAt(at));
        ingredients.push_back(i);
        // A branch price creates the stock row and a ledger line that moves nothing: delta 0, type
        // "price_setup", with the ingredient itself as the reference. An ingredient without branch
        // prices, such as the saffron, gets no row and is absent from the branches' stock lists.
        for (const auto &[branch, p] : branchPrices) {
            Json *row = stockRow(branch, id, true);
            (*row)["unit_price"] = p;
            ledger(branch, id, "price_setup", 0, p, "initial_setup", id, {}, at, {}, {});
        }
        return i;
    }

    void ledger(const QString &branch, const QString &ingredientId, const char *type, double delta,
                std::optional<double> price, const char *referenceType, const QString &referenceId,
                const QString &notes, const QDateTime &at, const QString &scaleName, std::optional<double> scaleQty) {
        // `delta` is signed and in base units. Nothing stops the result from falling below zero: a
        // branch that uses more than was booked in shows a deficit.
        Json *row = stockRow(branch, ingredientId, true);
        const double before = (*row)["quantity"].get<double>();
        (*row)["quantity"] = before + delta;
        Json t = Json::object();
        t["id"] = s(nextId("itx-"));
        t["branch_id"] = s(branch);
        t["ingredient_id"] = s(ingredientId);
        t["type"] = type;
        // Before, delta and after are all written down, so a line can be read without adding up
        // the ones before it. A row at 8000 with a delta of -1500 records 8000, -1500 and 6500.
        t["quantity_delta"] = delta;
        t["quantity_before"] = before;
        t["quantity_after"] = before + delta;
        // The price is frozen into the line, from the caller or else from the row, where it may be
        // null. analyticsOf multiplies by this snapshot, so a later price change does not alter
        // past figures.
        t["unit_price_snapshot"] = price ? Json(*price) : (*row)["unit_price"];
        t["reference_type"] = referenceType ? Json(referenceType) : Json(nullptr);
        t["reference_id"] = referenceId.isEmpty() ? Json(nullptr) : Json(s(referenceId));
        t["notes"] = notes.isEmpty() ? Json(nullptr) : Json(s(notes));
        t["scale_name"] = scaleName.isEmpty() ? Json(nullptr) : Json(s(scaleName));
        t["scale_quantity"] = scaleQty ? Json(*scaleQty) : Json(nullptr);
        t["created_at"] = s(isoAt(at));
        // Inserting at the front puts the line booked last first, whatever date `at` carries. Code
        // that books past events has to go from old to new to keep the list in order of time.
        transactions.insert(transactions.begin(), t);
    }

    // Books a stock document: its ledger lines and the stock it moves.
    Json book(const QString &branch, const Json &body, const QDateTime &at) {
        // A body without a type counts as a delivery. The route has refused such a body before, so
        // this matters to direct callers.
        const QString type = body.value("type", std::string("inbound")).c_str();
        Json doc = Json::object();
        // Taken before the lines are booked, because their ledger entries refer to the document by
        // this id.
        const QString id = nextId("itr-");
        doc["id"] = s(id);
        doc["vendor_id"] = s(standin::kVendorId);
        doc["branch_id"] = s(branch);
        doc["type"] = s(type);
        const QString destination = lenient::textOr(body, "destination_branch_id");
        doc["destination_branch_id"] = destination.isEmpty() ? Json(nullptr) : Json(s(destination));
        doc["destination_branch"] = branchRef(destination);
        doc["destination_title"] = body.contains("destination_title") ? body["destination_title"] : Json(nullptr);
        doc["branch"] = branchRef(branch);
        doc["notes"] = body.contains("notes") ? body["notes"] : Json(nullptr);
        doc["transferred_at"] = s(isoAt(at));
        doc["created_at"] = s(isoAt(at));
        Json items = Json::array();
        for (const Json &line : body.value("items", Json::array())) {
            const QString ingredientId = lenient::textOr(line, "ingredient_id");
            // The quantity must already be in base units. The scale fields travel along for
            // display and are not multiplied: 20 kilos arrive as quantity 20000 with
            // scale_quantity 20 and scale_multiplier 1000.
            const double qty = lenient::numberOr(line, "quantity", 0, lenient::NumericText::accepted);
            std::optional<double> cost;
            if (line.contains("unit_cost") && line["unit_cost"].is_number()) cost = line["unit_cost"].get<double>();
            Json *row = stockRow(branch, ingredientId, true);
            // Without a unit_cost the line takes the branch's current price, and if there is none
            // either, the cost stays unknown and is stored as null.
            if (!cost)
                cost = (*row)["unit_price"].is_number() ? std::optional<double>((*row)["unit_price"].get<double>())
                                                        : std::nullopt;
            const QString scaleName = lenient::textOr(line, "scale_name");
            std::optional<double> scaleQty;
            if (line.contains("scale_quantity") && line["scale_quantity"].is_number())
                scaleQty = line["scale_quantity"].get<double>();
            (*row)["has_transfers"] = true;
            const QString notes = lenient::textOr(body, "notes");
            if (type == QLatin1String("inbound")) {
                // The newest delivery sets the branch's price outright; it is not averaged with
                // the stock already there. A delivery of unknown cost leaves the price alone.
                if (cost) (*row)["unit_price"] = *cost;
                ledger(branch, ingredientId, "shipment", qty, cost, "transfer", id, notes, at, scaleName, scaleQty);
            } else if (type == QLatin1String("transfer")) {
                // A transfer writes two lines under one document, out of this branch and into the
                // other, so the total over both branches stays the same.
                ledger(branch, ingredientId, "transfer_out", -qty, cost, "transfer", id, notes, at, scaleName,
                       scaleQty);
                if (!destination.isEmpty()) {
                    Json *dest = stockRow(destination, ingredientId, true);
                    (*dest)["has_transfers"] = true;
                    // The goods bring their cost along just where the destination has no price
                    // yet. In the sample the north keeps its 980 for meat, although the transfer
                    // was booked at 950; the ledger line still records 950.
                    if (cost && !(*dest)["unit_price"].is_number()) (*dest)["unit_price"] = *cost;
                    ledger(destination, ingredientId, "transfer_in", qty, cost, "transfer", id, notes, at, scaleName,
                           scaleQty);
                }
            } else {
                // What is left is waste and dispatch. A dispatch is written as "transfer_out" too,
                // but has no branch on the other side, so no "transfer_in" answers it.
                ledger(branch, ingredientId, type == QLatin1String("waste") ? "waste" : "transfer_out", -qty, cost,
                       "transfer", id, notes, at, scaleName, scaleQty);
            }
            Json item = Json::object();
            // Numbered after the ledger lines of the same item, from the same counter.
            item["id"] = s(nextId("iti-"));
            item["transfer_id"] = s(id);
            item["ingredient_id"] = s(ingredientId);
            item["unit_scale_id"] = line.contains("unit_scale_id") ? line["unit_scale_id"] : Json(nullptr);
            item["scale_name"] = line.contains("scale_name") ? line["scale_name"] : Json(nullptr);
            item["scale_quantity"] = line.contains("scale_quantity") ? line["scale_quantity"] : Json(nullptr);
            // A line without a scale counts as given in base units, hence 1.
            item["scale_multiplier"] = line.value("scale_multiplier", Json(1));
            item["quantity"] = qty;
            // The cost after the fallback above, so the document shows the price used even if the
            // request named none.
            item["unit_cost"] = cost ? Json(*cost) : Json(nullptr);
            if (const Json *ing = ingredient(ingredientId)) {
                // With its category, so a line names its unit.
                Json nested = *ing;
                // The ingredient is copied into the document, so a later rename or deletion does
                // not change what an old document shows.
                nested["unit_category"] = categoryById(lenient::textOr(*ing, "unit_category_id"));
                item["ingredient"] = nested;
            }
            items.push_back(item);
        }
        doc["items"] = items;
        // Added once its items are complete, at the front like the ledger's lines.
        transfers.insert(transfers.begin(), doc);
        return doc;
    }

    // An order's consumption of its recipes' ingredients.
    void consume(const QString &branch, int orderNumber, const std::vector<std::pair<const char *, double>> &lines,
                 const QDateTime &at, bool cancelled = false) {
        // The sample orders' ids are made up from their numbers and appear just as references in
        // the ledger.
        const QString order = QStringLiteral("ord-sample-") + QString::number(orderNumber);
        const QString notes = QStringLiteral("سفارش #") + QString::number(orderNumber);
        // Without a price the line takes the branch's current one as its snapshot.
        for (const auto &[id, qty] : lines)
            ledger(branch, QString::fromLatin1(id), "consumption", -qty, std::nullopt, "order", order, notes, at, {},
                   std::nullopt);
        // The cancelled order keeps its consumption lines and gets opposite ones ten minutes later
        // (600 seconds). Stock ends where it began, and the ledger shows both steps.
        if (cancelled)
            for (const auto &[id, qty] : lines)
                ledger(branch, QString::fromLatin1(id), "reversal", qty, std::nullopt, "order", order, notes,
                       at.addSecs(600), {}, std::nullopt);
    }

    // The recipe an order line consumes: its food's, else (for the sample
    // orders' dishes the catalog does not hold) the dish's of that name.
    const Json *recipeOf(const Json &line) const {
        // The food's id goes before the name, so a recipe saved for a catalog food is used even if
        // a dish of the same name exists. The pointer leads into `formulas` and is good until that
        // changes.
        const std::string food = "food:" + s(lenient::textOr(line, "food_id"));
        if (formulas.contains(food)) return &formulas[food];
        const std::string dish = "dish:" + s(lenient::textOr(line, "food_name"));
        if (formulas.contains(dish)) return &formulas[dish];
        return nullptr;
    }

    // Books what the stored orders consumed: an order leaving the kitchen's
    // queue (confirmed or later) takes its recipes' ingredients from its
    // branch once, and a cancel after that puts them back.
    void settleOrders(const std::vector<Json> &orders) {
        // An order in any other state, such as one still waiting to be confirmed, takes nothing.
        static const std::set<QString> kConsuming = {QStringLiteral("confirmed"), QStringLiteral("preparing"),
                                                     QStringLiteral("ready"), QStringLiteral("delivered")};
        // The lines carry the time of this call, not of the order, so consumption counts for the
        // day on which the order was first settled.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const Json &o : orders) {
            if (lenient::textOr(o, "vendor_id") != standin::kVendorId) continue;
            const QString branch = lenient::textOr(o, "branch_id");
            // Orders of branches other than the sample ones move no stock, because branchName
            // knows no name for them.
            if (standin::branchName(branch).isEmpty()) continue;
            const std::string id = s(lenient::textOr(o, "id"));
            const QString status = lenient::textOr(o, "status");
            const std::string booked = orderStock.value(id, std::string());
            // The book-keeping makes repeated calls harmless. A confirmed order has no entry and
            // is consumed; on the next read it is "consumed" and skipped; once cancelled it is
            // given back and marked "returned". An order cancelled before it was confirmed meets
            // neither condition.
            const bool consume = booked.empty() && kConsuming.count(status);
            const bool giveBack = booked == "consumed" && status == QLatin1String("cancelled");
            if (!consume && !giveBack) continue;
            const QString notes =
                QStringLiteral("سفارش #") + QString::number(lenient::truncatedOr<std::int64_t>(o, "order_number", 0));
            for (const Json &line : o.value("items", Json::array())) {
                const Json *recipe = line.is_object() ? recipeOf(line) : nullptr;
                // Items without a recipe take nothing, and the rest of the order is still booked.
                if (!recipe) continue;
                // A line that states no quantity counts as one portion.
                const double portions = lenient::numberOr(line, "quantity", 1, lenient::NumericText::accepted);
                for (const Json &e : recipe->value("ingredients", Json::array())) {
                    const QString ing = lenient::textOr(e, "ingredient_id");
                    const Json *known = ingredient(ing);
                    // An unlimited item (disposable cups) keeps no count.
                    if (!known || lenient::flagOr(*known, "is_infinite", false)) continue;
                    // Portions times the recipe's amount: two lattes at 200 ml of milk take 400
                    // ml, while their cups are skipped as unlimited.
                    const double qty = portions * lenient::numberOr(e, "quantity", 0, lenient::NumericText::accepted);
                    if (qty <= 0) continue;
                    ledger(branch, ing, consume ? "consumption" : "reversal", consume ? -qty : qty, std::nullopt,
                           "order", QString::fromStdString(id), notes, now, {}, std::nullopt);
                }
            }
            // Marked even if no line had a recipe, so the order is not looked at again. A recipe
            // added later does not reach back to orders that were consumed before it.
            orderStock[id] = consume ? "consumed" : "returned";
        }
    }

    // Fills an empty store and has to run once, before any saved state is laid over it. The order
    // counts: categories come first, then ingredients, then documents, since booking copies the
    // ingredient and its category into the document.
    void seed() {
        // Multipliers count grams: a kilo is 1000 and the sack of ten kilos 10000.
        unitCategories.push_back(
            invCategory("uc-weight", "وزن",
                        Json::array({invScale("us-gram", "uc-weight", "گرم", "گ", 1, true),
                                     invScale("us-kilo", "uc-weight", "کیلوگرم", "کگ", 1000, false),
                                     invScale("us-sack", "uc-weight", "کیسه ۱۰ کیلویی", "کیسه", 10000, false)})));
        unitCategories.push_back(
            invCategory("uc-volume", "حجم",
                        Json::array({invScale("us-ml", "uc-volume", "میلی‌لیتر", "م‌ل", 1, true),
                                     invScale("us-liter", "uc-volume", "لیتر", "ل", 1000, false)})));
        // The carton is marked variable and carries a multiplier of 1, where the box has a fixed
        // 12.
        unitCategories.push_back(
            invCategory("uc-count", "تعداد",
                        Json::array({invScale("us-piece", "uc-count", "عدد", "عدد", 1, true),
                                     invScale("us-box", "uc-count", "جعبه ۱۲ عددی", "جعبه", 12, false),
                                     invScale("us-carton", "uc-count", "کارتن", "کارتن", 1, false, true)})));
        // All dates hang on the moment of seeding, so the sample week lies just behind today
        // whenever the store is created.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime weekAgo = now.addDays(-7);
        const QString c = standin::kBranchCenterId, n = standin::kBranchNorthId;
        // Prices per base unit: toman per gram, per millilitre, per piece.
        addIngredient(QStringLiteral("ing-rice"), QStringLiteral("برنج ایرانی"), "uc-weight", 250, {}, weekAgo);
        // Branch prices give meat a row in both branches before any of it has been delivered.
        addIngredient(QStringLiteral("ing-meat"), QStringLiteral("گوشت چرخ‌کرده"), "uc-weight", 950,
                      {{c, 950}, {n, 980}}, weekAgo);
        addIngredient(QStringLiteral("ing-onion"), QStringLiteral("پیاز"), "uc-weight", 40, {}, weekAgo);
        // The one sample without a price. No document or recipe below uses it either, so it stays
        // without a stock row.
        addIngredient(QStringLiteral("ing-saffron"), QStringLiteral("زعفران"), "uc-weight", std::nullopt, {}, weekAgo);
        addIngredient(QStringLiteral("ing-tomato"), QStringLiteral("گوجه فرنگی"), "uc-weight", 60, {}, weekAgo);
        // Priced in both branches but not delivered to either, so the seed leaves it at a quantity
        // of 0, which counts as out of stock.
        addIngredient(QStringLiteral("ing-salt"), QStringLiteral("نمک"), "uc-weight", 0.4, {{c, 0.4}, {n, 0.45}},
                      weekAgo);
        addIngredient(QStringLiteral("ing-milk"), QStringLiteral("شیر"), "uc-volume", 55, {{c, 55}}, weekAgo);
        addIngredient(QStringLiteral("ing-oil"), QStringLiteral("روغن مایع"), "uc-volume", 118, {{c, 118}, {n, 125}},
                      weekAgo);
        addIngredient(QStringLiteral("ing-egg"), QStringLiteral("تخم مرغ"), "uc-count", 6500, {{c, 6500}}, weekAgo);
        addIngredient(QStringLiteral("ing-bread"), QStringLiteral("نان باگت"), "uc-count", 12000, {{c, 12000}},
                      weekAgo);
        addIngredient(QStringLiteral("ing-cup"), QStringLiteral("لیوان یک‌بار مصرف"), "uc-count", 900,
                      {}, weekAgo);
        // Refers to the ingredient just added, so nothing may be appended in between. The flag
        // makes settleOrders pass over cups, even though recipes name them.
        Json &cup = ingredients.back();
        cup["is_infinite"] = true;

        // Builds one document line. Without a scale name the three scale keys are left out, and
        // book() fills in null, null and 1.
        auto line = [](const char *id, double qty, double cost, const char *scaleName = nullptr, double scaleQty = 0,
                       double multiplier = 1) {
            Json l = Json::object({{"ingredient_id", id}, {"quantity", qty}, {"unit_cost", cost}});
            if (scaleName) {
                l["scale_name"] = scaleName;
                l["scale_quantity"] = scaleQty;
                l["scale_multiplier"] = multiplier;
            }
            return l;
        };
        // Quantity and scale have to agree, as nothing recalculates them: 20 kilos times 1000 make
        // 20000 grams, 10 boxes times 12 make 120 eggs.
        book(c,
             Json::object({{"type", "inbound"},
                           {"notes", "خرید هفتگی از بار مرکزی"},
                           {"items", Json::array({line("ing-rice", 20000, 250, "کیلوگرم", 20, 1000),
                                                  line("ing-meat", 10000, 950, "کیلوگرم", 10, 1000),
                                                  line("ing-onion", 15000, 40, "کیلوگرم", 15, 1000),
                                                  line("ing-tomato", 8000, 60, "کیلوگرم", 8, 1000),
                                                  line("ing-milk", 12000, 55, "لیتر", 12, 1000),
                                                  line("ing-egg", 120, 6500, "جعبه ۱۲ عددی", 10, 12)})}}),
             now.addDays(-6));
        // The north had no row for rice. This delivery creates it and sets its price to 250.
        book(n,
             Json::object({{"type", "inbound"},
                           {"items", Json::array({line("ing-rice", 10000, 250, "کیلوگرم", 10, 1000),
                                                  line("ing-oil", 5000, 125, "لیتر", 5, 1000)})}}),
             now.addDays(-5));
        // Comes after the centre's delivery of 10000 grams of meat, which leaves 7000 there and
        // brings the north from 0 to 3000.
        book(c,
             Json::object({{"type", "transfer"},
                           {"destination_branch_id", s(n)},
                           {"notes", "انتقال گوشت به شعبه شمال"},
                           {"items", Json::array({line("ing-meat", 3000, 950, "کیلوگرم", 3, 1000)})}}),
             now.addDays(-3));
        // Takes the tomatoes from 8000 to 6500 grams. At 60 a gram this is a waste of 90000 toman,
        // and the line shows the form without a scale.
        book(c,
             Json::object({{"type", "waste"},
                           {"notes", "گوجه‌های خراب"},
                           {"items", Json::array({line("ing-tomato", 1500, 60)})}}),
             now.addDays(-2));
        // The centre has had no oil delivered, so this takes its row from 0 to -1000 and gives the
        // sample an item in deficit.
        book(c,
             Json::object({{"type", "dispatch"},
                           {"destination_title", "آشپزخانه گرم"},
                           {"items", Json::array({line("ing-oil", 1000, 118, "لیتر", 1, 1000)})}}),
             now.addDays(-1));
        // Recipes: some of the catalog's foods, and the dishes of the sample
        // orders that the catalog does not list.
        auto recipe = [](std::initializer_list<std::pair<const char *, double>> lines) {
            Json entries = Json::array();
            for (const auto &[id, qty] : lines)
                entries.push_back(Json::object({{"ingredient_id", id}, {"quantity", qty}}));
            return Json::object({{"formula_type", "recipe"}, {"is_active", true}, {"ingredients", entries}});
        };
        // "food:" keys are the ones the formula routes read and write. The "dish:" keys further
        // down are outside their reach and serve recipeOf alone.
        formulas["food:fd-0002"] = recipe({{"ing-milk", 150}, {"ing-cup", 1}});
        formulas["food:fd-0006"] =
            recipe({{"ing-rice", 150}, {"ing-meat", 150}, {"ing-onion", 40}, {"ing-tomato", 100}});
        formulas["food:fd-0011"] = recipe({{"ing-egg", 2}, {"ing-tomato", 150}, {"ing-oil", 15}, {"ing-salt", 2}});
        formulas["food:fd-0012"] = recipe({{"ing-egg", 2}, {"ing-oil", 10}});
        formulas["dish:لاته"] = recipe({{"ing-milk", 200}, {"ing-cup", 1}});
        formulas["dish:کیک شکلاتی"] = recipe({{"ing-egg", 1}, {"ing-milk", 60}});
        formulas["dish:چلوکباب"] = recipe({{"ing-rice", 100}, {"ing-meat", 30}, {"ing-onion", 15}, {"ing-tomato", 50}});
        // This morning's delivery for the day's kitchen, so the sample floor's
        // orders leave the centre with stock.
        const QDateTime morning = std::min(QDateTime(QDate::currentDate(), QTime(7, 0)).toUTC(), now.addSecs(-60));
        book(c,
             Json::object({{"type", "inbound"},
                           {"notes", "خرید صبح از بار مرکزی"},
                           {"items", Json::array({line("ing-rice", 25000, 250, "کیلوگرم", 25, 1000),
                                                  line("ing-meat", 8000, 950, "کیلوگرم", 8, 1000),
                                                  line("ing-onion", 5000, 40, "کیلوگرم", 5, 1000),
                                                  line("ing-tomato", 12000, 60, "کیلوگرم", 12, 1000)})}}),
             morning);
        // The week before today; today's consumption is the stored orders' own.
        int order = 1020;
        // Goes from the oldest day to yesterday, because each ledger line is put at the front and
        // the latest has to end up there.
        for (int day = 7; day >= 1; --day) {
            const QDateTime at = now.addDays(-day).addSecs(-3600);
            // The day number varies the amounts so that the trend is not flat: 660 grams of rice
            // seven days ago, 480 yesterday.
            consume(c, ++order, {{"ing-rice", 450.0 + 30 * day}, {"ing-meat", 300}, {"ing-onion", 80}}, at);
            // The order of two days ago, number 1037, is the cancelled one: its 150 grams of rice
            // and 140 of tomato are taken and given back.
            consume(c, ++order, {{"ing-rice", 150}, {"ing-tomato", 120 + 10 * day}}, at.addSecs(1800), day == 2);
            consume(n, ++order, {{"ing-rice", 300}, {"ing-meat", 200}}, at.addSecs(900));
        }
    }
};

// One page of a list: the cloud's envelope with its paging meta.
HttpResponse invPage(const Json &all, const HttpRequest &r, int perPageDefault) {
    // toInt() gives 0 for a missing or unreadable number, so those, zero and negative values fall
    // back to the default.
    const int perPage =
        std::max(1, r.queryValue(u"per_page").toInt() > 0 ? r.queryValue(u"per_page").toInt() : perPageDefault);
    // Pages count from 1; a missing or smaller number means the first.
    const int page = std::max(1, r.queryValue(u"page").toInt());
    const int total = static_cast<int>(all.size());
    // Rounds up: 31 entries at 15 a page give (31 + 14) / 15 = 3 pages. An empty list still has
    // one page.
    const int lastPage = std::max(1, (total + perPage - 1) / perPage);
    Json items = Json::array();
    // For page 3 of those 31 entries this runs from 30 to 30 and yields one. A page past the end
    // starts beyond `total` and gives an empty list, not an error.
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
        items.push_back(all[i]);
    Json body = Json::object();
    body["data"] = items;
    body["meta"] =
        Json::object({{"current_page", page}, {"last_page", lastPage}, {"per_page", perPage}, {"total", total}});
    // Written out directly because `meta` has to stand beside `data` in the envelope.
    return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// `errors` maps a field's name to an array of messages.
HttpResponse invInvalid(const Json &errors) {
    return StandInCloud::error(422, QStringLiteral("The given data was invalid."), errors);
}

// The ingredient body's checks, as the cloud's validation answers them.
std::optional<HttpResponse> checkIngredientBody(const InventoryStore &st, const Json &body, bool create,
                                                const QString &selfId) {
    // Collects the errors of all fields before answering, so one reply names them together. It
    // changes nothing, and callers run it before they touch the ingredient.
    Json errors = Json::object();
    // A new ingredient must have a name; an edit that does not mention the name keeps the old one
    // unchecked.
    if (create || body.contains("name")) {
        // Names are compared trimmed and with case counting. `selfId` keeps an ingredient from
        // clashing with itself when it is saved under its own name; on creation it is empty.
        const QString name = lenient::textOr(body, "name").trimmed();
        if (name.isEmpty())
            errors["name"] = Json::array({"نام ماده اولیه الزامی است."});
        else
            for (const Json &i : st.ingredients)
                if (lenient::textOr(i, "name").trimmed() == name && lenient::textOr(i, "id") != selfId)
                    errors["name"] = Json::array({"ماده اولیه‌ای با این نام وجود دارد."});
    }
    // An explicit null is accepted and means no category. Anything else must name a known one.
    if (body.contains("unit_category_id") && !body["unit_category_id"].is_null() &&
        st.categoryById(lenient::textOr(body, "unit_category_id")).is_null())
        errors["unit_category_id"] = Json::array({"دسته‌بندی واحد نامعتبر است."});
    // The fallback of -1 turns a missing or unreadable price into a negative one, so a single test
    // refuses both. Zero is allowed.
    if (body.contains("branch_prices")) {
        if (!body["branch_prices"].is_array())
            errors["branch_prices"] = Json::array({"قیمت شعب نامعتبر است."});
        else
            for (const Json &p : body["branch_prices"])
                if (lenient::numberOr(p, "unit_price", -1, lenient::NumericText::accepted) < 0)
                    errors["branch_prices"] = Json::array({"قیمت واحد نمی‌تواند منفی باشد."});
    }
    if (errors.empty()) return std::nullopt;
    return invInvalid(errors);
}

// Gives an empty text for an upload that is not in the database, which the caller takes as no new
// image.
QString mediaUrlOf(StandInCloud &cloud, const QString &uploadId) {
    auto q = cloud.db().prepare("SELECT 1 FROM media_files WHERE id = ?");
    q.bind(1, uploadId);
    if (!q.step()) return {};
    return QStringLiteral("/stand-in-media/") + uploadId;
}

// Takes over just the fields the body names, so an edit can be partial. The body must have passed
// checkIngredientBody, since most values are copied as they are. `i` may point into the store's
// list, because nothing in here adds or removes ingredients.
void applyIngredientBody(StandInCloud &cloud, InventoryStore &st, Json &i, const Json &body, const QDateTime &at) {
    if (body.contains("name")) i["name"] = s(lenient::textOr(body, "name").trimmed());
    if (body.contains("unit_category_id")) i["unit_category_id"] = body["unit_category_id"];
    if (body.contains("description")) i["description"] = body["description"];
    if (body.contains("venue_id")) i["venue_id"] = body["venue_id"];
    // A value that is not a boolean is ignored and leaves the flag as it was.
    if (body.contains("is_infinite") && body["is_infinite"].is_boolean()) i["is_infinite"] = body["is_infinite"];
    if (body.contains("unit_price")) i["unit_price"] = body["unit_price"];
    // Removal is handled before the upload, so a body that asks for both ends with the new image.
    if (body.value("remove_image", false)) {
        i["image_url"] = nullptr;
        i["thumbnail_url"] = nullptr;
    }
    if (body.contains("staged_upload_id") && body["staged_upload_id"].is_string()) {
        const QString url = mediaUrlOf(cloud, lenient::textOr(body, "staged_upload_id"));
        // An unknown upload leaves the present image in place.
        if (!url.isEmpty()) {
            i["image_url"] = s(url);
            i["thumbnail_url"] = s(url);
        }
    }
    if (body.contains("branch_prices") && body["branch_prices"].is_array())
        for (const Json &p : body["branch_prices"]) {
            // The stock row is created when the branch has none, so a price can be set before the
            // first delivery.
            const QString branch = lenient::textOr(p, "branch_id");
            Json *row = st.stockRow(branch, lenient::textOr(i, "id"), true);
            // Has to be read before the price is overwritten. It decides whether the ledger calls
            // this the first setup or an update.
            const bool first = !(*row)["unit_price"].is_number();
            (*row)["unit_price"] = p["unit_price"];
            // A price change moves no stock, so the delta is 0, but it leaves a line that shows
            // the price from then on.
            st.ledger(branch, lenient::textOr(i, "id"), "price_setup", 0,
                      lenient::numberOr(p, "unit_price", 0, lenient::NumericText::accepted),
                      first ? "initial_setup" : "price_update", lenient::textOr(i, "id"), {}, at, {}, std::nullopt);
        }
    i["updated_at"] = s(isoAt(at));
}

// A ledger line counts for the business day it was booked in, as the orders do.
QDate dateOf(const Json &j) {
    // created_at is stored in UTC and standInBusinessDay turns it into local time, so the day does
    // not depend on how the text was written.
    return standInBusinessDay(QDateTime::fromString(lenient::textOr(j, "created_at"), Qt::ISODate));
}

// The branch's figures over [from, to], from its own stock and ledger.
Json analyticsOf(const InventoryStore &st, const QString &branch, QDate from, QDate to) {
    // What is gathered for one ingredient: stock and price as they are now, consumption within the
    // range. `consumed` is in base units, `consumedCost` in money.
    struct Item {
        QString name, unit;
        double qty = 0, price = 0, consumed = 0, consumedCost = 0;
        int txCount = 0;
    };
    std::map<QString, Item> items;
    auto unitOf = [&st](const Json &i) {
        // An ingredient without a category, or with one that is unknown, gets a general word for
        // its unit.
        const Json cat = st.categoryById(lenient::textOr(i, "unit_category_id"));
        return cat.is_object() ? lenient::textOr(cat["base_scale"], "name") : QStringLiteral("واحد");
    };
    const std::string b = s(branch);
    double total = 0;
    int inStock = 0, out = 0, deficit = 0, count = 0;
    // This half does not look at the dates: quantities, values and counts are those of the moment,
    // even when the range lies in the past. The range applies to the ledger part below.
    if (st.stock.contains(b))
        for (const auto &[id, row] : st.stock[b].items()) {
            Item it;
            for (const Json &i : st.ingredients)
                if (lenient::textOr(i, "id").toStdString() == id) {
                    it.name = lenient::textOr(i, "name");
                    it.unit = unitOf(i);
                }
            it.qty = row["quantity"].get<double>();
            // A row without a price counts as worth 0. It is still in the item counts but adds
            // nothing to the total.
            it.price = row["unit_price"].is_number() ? row["unit_price"].get<double>() : 0;
            ++count;
            // Each row falls into one of three groups: in stock, exactly 0, or below 0. The total
            // takes the first group alone, so a deficit does not reduce the value of the other
            // items.
            if (it.qty > 0) {
                ++inStock;
                total += it.qty * it.price;
            } else if (it.qty == 0)
                ++out;
            else
                ++deficit;
            items[QString::fromStdString(id)] = it;
        }
    double consumption = 0, waste = 0, inbound = 0;
    std::map<QDate, std::array<double, 3>> days;
    // Days without any movement are entered as zeros so that the trend has no gaps. The limit is
    // on the whole span: for 400 days or more no day is filled in beforehand, and the trend then
    // holds just the days with ledger lines.
    for (QDate d = from; d <= to && from.daysTo(to) < 400; d = d.addDays(1))
        days[d] = {0, 0, 0};
    for (const Json &t : st.transactions) {
        if (lenient::textOr(t, "branch_id") != branch) continue;
        const QDate d = dateOf(t);
        // Both ends of the range are included.
        if (d < from || d > to) continue;
        const double delta = lenient::numberOr(t, "quantity_delta", 0, lenient::NumericText::accepted);
        // The size of the movement times the price kept in the line: 1500 grams at 60 are worth
        // 90000. The sign is dropped here, and the branches below decide whether to add or
        // subtract.
        const double value =
            std::fabs(delta) * lenient::numberOr(t, "unit_price_snapshot", 0, lenient::NumericText::accepted);
        const QString type = lenient::textOr(t, "type");
        // Adds an entry if the ingredient has no stock row any more. That entry has no name and is
        // removed from the lists later, while its value still counts in the sums.
        Item &it = items[lenient::textOr(t, "ingredient_id")];
        // Consumption is booked with a negative delta, so the sign is turned to count what was
        // used.
        if (type == QLatin1String("consumption")) {
            consumption += value;
            days[d][0] += value;
            it.consumed += -delta;
            it.consumedCost += value;
            ++it.txCount;
        } else if (type == QLatin1String("reversal")) {
            // A reversal has a positive delta and takes back quantity and cost. The number of uses
            // stays: the order did happen. The day reduced is the day of the reversal, so a day's
            // figure can fall below zero.
            consumption -= value;
            days[d][0] -= value;
            it.consumed -= delta;
            it.consumedCost -= value;
        } else if (type == QLatin1String("waste")) {
            waste += value;
            days[d][1] += value;
        } else if (type == QLatin1String("shipment") || type == QLatin1String("transfer_in")) {
            // A delivery and goods from another branch both count as incoming. Outgoing transfers,
            // adjustments and price lines enter none of the three sums.
            inbound += value;
            days[d][2] += value;
        }
    }
    Json summary = Json::object();
    summary["total_inventory_value"] = std::round(total);
    summary["total_items_count"] = count;
    summary["in_stock_items_count"] = inStock;
    summary["out_of_stock_items_count"] = out;
    summary["deficit_items_count"] = deficit;
    summary["period_consumption_value"] = std::round(consumption);
    summary["period_waste_value"] = std::round(waste);
    summary["period_inbound_value"] = std::round(inbound);
    // A percentage with one decimal: waste of 90000 against consumption of 1200000 is 0.075, times
    // 1000 is 75, divided by 10 is 7.5. Without consumption it is 0, which avoids dividing by
    // zero.
    summary["waste_to_consumption_ratio"] = consumption > 0 ? std::round(waste / consumption * 1000) / 10 : 0.0;
    summary["date_from"] = s(from.toString(Qt::ISODate));
    summary["date_to"] = s(to.toString(Qt::ISODate));
    Json trends = Json::array();
    // The map is sorted by date, so the trend runs from the oldest day to the newest.
    for (const auto &[d, v] : days)
        trends.push_back(Json::object({{"date", s(d.toString(Qt::ISODate))},
                                       {"consumption_value", std::round(v[0])},
                                       {"waste_value", std::round(v[1])},
                                       {"inbound_value", std::round(v[2])}}));
    std::vector<std::pair<QString, Item>> list(items.begin(), items.end());
    // Leaves out entries whose ingredient was not found, because a list could not show a name for
    // them.
    std::erase_if(list, [](const auto &p) { return p.second.name.isEmpty(); });
    Json valuable = Json::array(), fast = Json::array(), slow = Json::array();
    // A copy, since the same list is sorted by consumption further down.
    auto byValue = list;
    std::sort(byValue.begin(), byValue.end(), [](const auto &a, const auto &b) {
        return a.second.qty * a.second.price > b.second.qty * b.second.price;
    });
    for (const auto &[id, it] : byValue) {
        // Items at or below 0 are passed over, so fewer than five may be left.
        if (valuable.size() >= 5 || it.qty <= 0) continue;
        const double value = it.qty * it.price;
        // The share is measured against the value of the whole stock, not of these five, so the
        // shares need not add up to 100.
        valuable.push_back(
            Json::object({{"ingredient_id", s(id)},
                          {"name", s(it.name)},
                          {"unit", s(it.unit)},
                          {"quantity_on_hand", it.qty},
                          {"unit_price", it.price},
                          {"total_value", std::round(value)},
                          {"share_percentage", total > 0 ? std::round(value / total * 1000) / 10 : 0.0}}));
    }
    auto byUse = list;
    // Sorted by cost and not by quantity, since grams, millilitres and pieces cannot be compared.
    std::sort(byUse.begin(), byUse.end(),
              [](const auto &a, const auto &b) { return a.second.consumedCost > b.second.consumedCost; });
    // Needs at least one consumption line in the range; an item that merely lies in stock does not
    // count as fast.
    for (const auto &[id, it] : byUse)
        if (fast.size() < 5 && it.txCount > 0)
            fast.push_back(Json::object({{"ingredient_id", s(id)},
                                         {"name", s(it.name)},
                                         {"unit", s(it.unit)},
                                         {"quantity", it.consumed},
                                         {"total_cost", std::round(it.consumedCost)},
                                         {"tx_count", it.txCount}}));
    // Reads the same order from its end, the least consumed first, and wants stock on hand. With
    // few ingredients one item can be in both lists.
    for (auto it = byUse.rbegin(); it != byUse.rend() && slow.size() < 5; ++it)
        if (it->second.qty > 0)
            slow.push_back(Json::object({{"ingredient_id", s(it->first)},
                                         {"name", s(it->second.name)},
                                         {"unit", s(it->second.unit)},
                                         {"quantity_on_hand", it->second.qty},
                                         {"unit_price", it->second.price},
                                         {"consumed_in_period", it->second.consumed},
                                         {"total_value", std::round(it->second.qty * it->second.price)}}));
    return Json::object({{"summary", summary},
                         {"top_valuable_items", valuable},
                         {"fast_moving_items", fast},
                         {"slow_moving_items", slow},
                         {"trends", trends}});
}

} // namespace

void installInventoryRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<InventoryStore>();
    // The samples come first. A saved state then replaces them, and a part missing from it keeps
    // its sample values.
    st->seed();
    // The first function gives the state to save, the second takes back a saved one. The first
    // holds its own share of the store, so it can be called after this function has returned.
    keepStateInDatabase(
        cloud, QStringLiteral("inventory_routes"), [st] { return st->snapshot(); },
        [&st](const Json &saved) { st->restore(saved); });
    cloud.keepAlive(st);
    // Lets the free functions at the end of the file find the store. A void pointer carries no
    // type, so they must cast back to exactly InventoryStore. It does not own the store; the line
    // above keeps that alive.
    cloud.setProperty("qiroStandInInventory", QVariant::fromValue(static_cast<void *>(st.get())));
    FakeCloud &f = cloud.fake();
    // The handlers capture by value, and through a reference that would mean copying the cloud
    // itself. The pointer avoids this.
    StandInCloud *c = &cloud;
    // Tests just that somebody is signed in.
    auto authed = [c](const HttpRequest &r) { return c->authenticatedUser(r).has_value(); };
    // Stock reads see what the orders stored so far consumed.
    auto settle = [c, st] { st->settleOrders(standInOrders(*c)); };
    // Any branch of the caller's vendor: a new café's first branch has no
    // stock yet, which is an empty list, not an unknown branch.
    auto knownBranch = [c](const HttpRequest &r) {
        const QString b = r.param(QStringLiteral("branch"));
        // The two sample branches pass without a query. Others must belong to a venue of the
        // caller's vendor that is not scheduled for deletion.
        if (b == standin::kBranchCenterId || b == standin::kBranchNorthId) return true;
        const auto vendor = vendorOf(*c, r);
        if (!vendor || b.isEmpty()) return false;
        auto st = c->db().prepare("SELECT 1 FROM branches b JOIN venues v ON v.id = b.venue_id "
                                  "WHERE b.id = ? AND v.vendor_id = ? AND v.deletion_scheduled_at IS NULL");
        st.bind(1, b).bind(2, *vendor);
        // A row is enough as an answer; its content is not read.
        return st.step();
    };

    f.answerWith("GET", "/v1/vendor/unit-categories", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return StandInCloud::ok(st->unitCategories);
    });
    f.answerWith("GET", "/v1/vendor/ingredients", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        // The answer includes the quantities per branch, so orders have to be booked before the
        // list is built.
        settle();
        const QString search = r.queryValue(u"search").trimmed();
        Json list = Json::array();
        // The search finds any part of the name, ignoring case. It filters before paging, so the
        // totals in the answer are those of the matches.
        for (const Json &i : st->ingredients)
            if (search.isEmpty() || lenient::textOr(i, "name").contains(search, Qt::CaseInsensitive))
                list.push_back(st->present(i));
        return invPage(list, r, 15);
    });
    f.answerWith("POST", "/v1/vendor/ingredients", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json body = bodyOf(r);
        // Checked before anything is added, so a refused request leaves no half-made ingredient.
        if (auto refused = checkIngredientBody(*st, body, true, {})) return *refused;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Ten hex digits of a random UUID, which keeps the id apart from the readable ids of the
        // samples.
        const QString id = QStringLiteral("ing-") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        std::optional<double> price;
        if (body.contains("unit_price") && body["unit_price"].is_number()) price = body["unit_price"].get<double>();
        // The category is passed empty and set two lines later from the body, where it may also be
        // null.
        st->addIngredient(id, lenient::textOr(body, "name").trimmed(), "", price, {}, now);
        // Refers to the ingredient just appended. Nothing before the answer adds another, so the
        // reference stays valid.
        Json &made = st->ingredients.back();
        made["unit_category_id"] = body.value("unit_category_id", Json(nullptr));
        // Brings in the rest of the body, including branch prices with their stock rows and ledger
        // lines. The name and price already set are written again with the same values.
        applyIngredientBody(*c, *st, made, body, now);
        return StandInCloud::ok(st->present(made));
    });
    f.answerWith("PUT", "/v1/vendor/ingredients/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *i = st->ingredient(r.param(QStringLiteral("id")));
        if (!i) return notFound();
        const Json body = bodyOf(r);
        // The ingredient's own id goes along so that keeping its name is not taken for a
        // duplicate.
        if (auto refused = checkIngredientBody(*st, body, false, lenient::textOr(*i, "id"))) return *refused;
        applyIngredientBody(*c, *st, *i, body, QDateTime::currentDateTimeUtc());
        return StandInCloud::ok(st->present(*i));
    });
    f.answerWith("DELETE", "/v1/vendor/ingredients/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        auto &list = st->ingredients;
        // Comparing the size before and after tells whether anything was removed, without a search
        // beforehand.
        const auto before = list.size();
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const Json &i) { return lenient::textOr(i, "id") == id; }),
            list.end());
        if (list.size() == before) return notFound();
        // The stock rows go in all branches. Ledger lines, documents and recipes keep the id, and
        // the code that reads them copes with an ingredient it cannot find.
        for (auto &[branch, rows] : st->stock.items())
            rows.erase(s(id));
        return StandInCloud::ok(nullptr, QStringLiteral("حذف شد"));
    });

    f.answerWith("GET", "/v1/vendor/branches/{branch}/inventory", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        settle();
        if (!knownBranch(r)) return notFound();
        const QString branch = r.param(QStringLiteral("branch"));
        Json list = Json::array();
        // Goes by the order of the ingredients list and takes those with a row. Passing false
        // matters: a mere read must not create rows.
        for (const Json &i : st->ingredients)
            if (st->stockRow(branch, lenient::textOr(i, "id"), false))
                list.push_back(st->stockPresent(branch, lenient::textOr(i, "id")));
        return StandInCloud::ok(list);
    });
    f.answerWith("POST", "/v1/vendor/branches/{branch}/inventory/adjustments", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        if (!knownBranch(r)) return notFound();
        const QString branch = r.param(QStringLiteral("branch"));
        const Json body = bodyOf(r);
        const QString ingredientId = lenient::textOr(body, "ingredient_id");
        // Checked before the row is requested, because that would create one for an unknown id.
        if (!st->ingredient(ingredientId))
            return invInvalid(Json::object({{"ingredient_id", Json::array({"ماده اولیه را انتخاب کنید."})}}));
        // A price that was sent but cannot be read as a number falls back to -1 and is refused as
        // well. Leaving the price out is fine.
        if (body.contains("unit_price") &&
            lenient::numberOr(body, "unit_price", -1, lenient::NumericText::accepted) < 0)
            return invInvalid(Json::object(
                {{"unit_price", Json::array({"قیمت واحد نمی‌تواند منفی باشد."})}}));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Json *row = st->stockRow(branch, ingredientId, true);
        const QString notes = lenient::textOr(body, "notes");
        // The price comes before the quantity: the adjustment below takes the row's price as its
        // snapshot and so is valued at the new one.
        if (body.contains("unit_price") && body["unit_price"].is_number()) {
            // Read before the overwrite, as it tells a first price from a changed one.
            const bool first = !(*row)["unit_price"].is_number();
            (*row)["unit_price"] = body["unit_price"];
            st->ledger(branch, ingredientId, "price_setup", 0, body["unit_price"].get<double>(),
                       first ? "initial_setup" : "price_update", ingredientId, notes, now, {}, std::nullopt);
        }
        // The body gives the counted quantity, not the change. With 6500 on hand and 6000 counted,
        // the ledger gets -500. An equal count writes no line.
        if (body.contains("quantity_on_hand") && body["quantity_on_hand"].is_number()) {
            const double delta = body["quantity_on_hand"].get<double>() -
                                 (*st->stockRow(branch, ingredientId, true))["quantity"].get<double>();
            if (delta != 0)
                st->ledger(branch, ingredientId, "adjustment", delta, std::nullopt, nullptr, {}, notes, now, {},
                           std::nullopt);
        }
        return StandInCloud::ok(st->stockPresent(branch, ingredientId));
    });
    f.answerWith("GET", "/v1/vendor/branches/{branch}/inventory/transfers", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        if (!knownBranch(r)) return notFound();
        const QString branch = r.param(QStringLiteral("branch"));
        Json list = Json::array();
        // A transfer is listed at both ends, for the branch that sent it and the one that received
        // it.
        for (const Json &t : st->transfers)
            if (lenient::textOr(t, "branch_id") == branch || lenient::textOr(t, "destination_branch_id") == branch)
                list.push_back(t);
        return invPage(list, r, 15);
    });
    f.answerWith("POST", "/v1/vendor/branches/{branch}/inventory/transfers", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        if (!knownBranch(r)) return notFound();
        const QString branch = r.param(QStringLiteral("branch"));
        // Sent by the client to mark repeats of one request. Without it each request books a
        // document of its own.
        const std::string key = r.header("idempotency-key").toStdString();
        // A retried document answers its first booking.
        if (!key.empty() && st->idempotent.contains(key)) return StandInCloud::ok(st->idempotent[key]);
        const Json body = bodyOf(r);
        const QString type = lenient::textOr(body, "type");
        static const QStringList kTypes{QStringLiteral("inbound"), QStringLiteral("transfer"),
                                        QStringLiteral("dispatch"), QStringLiteral("waste")};
        Json errors = Json::object();
        // The errors are collected over type, destination and items, and nothing is booked while
        // there is one.
        if (!kTypes.contains(type)) errors["type"] = Json::array({"نوع سند نامعتبر است."});
        if (type == QLatin1String("transfer")) {
            const QString dest = lenient::textOr(body, "destination_branch_id");
            // The destination must be another branch and one that branchName knows. Sending to the
            // branch itself would write an out and an in line that cancel each other.
            if (dest.isEmpty() || dest == branch || standin::branchName(dest).isEmpty())
                errors["destination_branch_id"] = Json::array({"شعبه مقصد را انتخاب کنید."});
        }
        // Each line needs a known ingredient and a quantity above 0. book() sets the sign by the
        // document's type, so a negative quantity would turn a delivery into a withdrawal.
        if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
            errors["items"] = Json::array({"حداقل یک قلم لازم است."});
        else
            for (const Json &l : body["items"])
                if (!st->ingredient(lenient::textOr(l, "ingredient_id")) ||
                    lenient::numberOr(l, "quantity", 0, lenient::NumericText::accepted) <= 0)
                    errors["items"] = Json::array({"اقلام سند نامعتبر است."});
        if (!errors.empty()) return invInvalid(errors);
        Json doc = st->book(branch, body, QDateTime::currentDateTimeUtc());
        // Kept after a successful booking and not for refused ones, so the client may correct its
        // request and send it again under the same key.
        if (!key.empty()) st->idempotent[key] = doc;
        return StandInCloud::ok(doc);
    });
    f.answerWith("GET", "/v1/vendor/branches/{branch}/inventory/transactions", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        settle();
        if (!knownBranch(r)) return notFound();
        const QString branch = r.param(QStringLiteral("branch"));
        const QString type = r.queryValue(u"type");
        // Just the value "1" switches this on.
        const bool exclude = r.queryValue(u"exclude_price_setups") == QLatin1String("1");
        Json list = Json::array();
        for (const Json &t : st->transactions) {
            if (lenient::textOr(t, "branch_id") != branch) continue;
            // Two fields are needed, since the filter words do not all name a ledger type: one of
            // them is matched against the reference type.
            const QString tt = lenient::textOr(t, "type"), ref = lenient::textOr(t, "reference_type");
            const bool priceSetup = tt == QLatin1String("price_setup");
            if (exclude && priceSetup) continue;
            // "transfer" stands for both directions, and so includes dispatches, which are booked
            // as "transfer_out".
            if (type == QLatin1String("transfer") &&
                !(tt == QLatin1String("transfer_in") || tt == QLatin1String("transfer_out")))
                continue;
            // Deliveries are called "inbound" in the request and on the document, but "shipment"
            // in the ledger.
            if (type == QLatin1String("inbound") && tt != QLatin1String("shipment")) continue;
            // These three words are the same in the request and in the ledger, so they are
            // compared directly.
            if ((type == QLatin1String("consumption") || type == QLatin1String("reversal") ||
                 type == QLatin1String("adjustment")) &&
                tt != type)
                continue;
            // "initial_setup" is a reference type: it picks the first prices and leaves out later
            // updates. Together with exclude_price_setups it gives an empty list, as the lines it
            // looks for are price lines.
            if (type == QLatin1String("initial_setup") && ref != type) continue;
            // The ingredient is added to a copy, so the stored ledger stays small. For a deleted
            // ingredient the line is listed without it.
            Json out = t;
            if (const Json *i = st->ingredient(lenient::textOr(t, "ingredient_id"))) {
                Json ing = *i;
                ing["unit_category"] = st->categoryById(lenient::textOr(*i, "unit_category_id"));
                out["ingredient"] = ing;
            }
            list.push_back(out);
        }
        return invPage(list, r, 20);
    });
    f.answerWith("GET", "/v1/vendor/branches/{branch}/inventory/analytics", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        settle();
        if (!knownBranch(r)) return notFound();
        const QDate today = QDate::currentDate();
        QDate from = QDate::fromString(r.queryValue(u"date_from"), Qt::ISODate);
        QDate to = QDate::fromString(r.queryValue(u"date_to"), Qt::ISODate);
        // The end is settled first, because the default start is counted from it: 29 days earlier,
        // which makes 30 days with both ends. A date that cannot be read counts as missing.
        if (!to.isValid()) to = today;
        if (!from.isValid()) from = to.addDays(-29);
        if (from > to) return invInvalid(Json::object({{"date_from", Json::array({"بازه نامعتبر است."})}}));
        return StandInCloud::ok(analyticsOf(*st, r.param(QStringLiteral("branch")), from, to));
    });

    // Recipes of foods and of modifier items.
    auto formulaGet = [=](const char *kind, const char *owner) {
        return [=](const HttpRequest &r) {
            if (!authed(r)) return unauthenticated();
            const std::string key = std::string(kind) + ":" + s(r.param(QStringLiteral("id")));
            // Having no recipe is a normal state and answers null, not 404.
            if (!st->formulas.contains(key)) return StandInCloud::ok(nullptr);
            const Json &body = st->formulas[key];
            Json formula = Json::object();
            // Derived from the key, so the id is the same on each read and the one the save
            // answers: "frm-food:fd-0002".
            formula["id"] = "frm-" + key;
            formula["vendor_id"] = s(standin::kVendorId);
            formula[owner] = s(r.param(QStringLiteral("id")));
            // The stored body is what the client sent, so optional fields may be missing and get
            // their defaults here.
            formula["formula_type"] = body.value("formula_type", Json("recipe"));
            formula["notes"] = body.value("notes", Json(nullptr));
            formula["is_active"] = body.value("is_active", Json(true));
            Json entries = Json::array();
            for (const Json &e : body["ingredients"]) {
                Json entry = Json::object();
                entry["ingredient_id"] = e["ingredient_id"];
                entry["quantity"] = e["quantity"];
                // A recipe can still name an ingredient deleted since; its entry then has the id
                // and quantity alone.
                if (const Json *i = st->ingredient(lenient::textOr(e, "ingredient_id")))
                    entry["ingredient"] = st->present(*i);
                entries.push_back(entry);
            }
            formula["ingredients"] = entries;
            return StandInCloud::ok(formula);
        };
    };
    // Saving replaces the whole recipe. What the new body leaves out is gone.
    auto formulaPut = [=](const char *kind) {
        return [=](const HttpRequest &r) {
            if (!authed(r)) return unauthenticated();
            const Json body = bodyOf(r);
            // An empty array is accepted: it is a recipe that takes nothing.
            if (!body.contains("ingredients") || !body["ingredients"].is_array())
                return invInvalid(Json::object({{"ingredients", Json::array({"فهرست مواد الزامی است."})}}));
            // One unknown ingredient refuses the whole body before anything is stored.
            for (const Json &e : body["ingredients"])
                if (!st->ingredient(lenient::textOr(e, "ingredient_id")))
                    return invInvalid(Json::object({{"ingredients", Json::array({"ماده اولیه ناشناخته است."})}}));
            // Takes effect for orders consumed from now on; settleOrders does not book an order's
            // consumption again.
            st->formulas[std::string(kind) + ":" + s(r.param(QStringLiteral("id")))] = body;
            Json answer = body;
            answer["id"] = "frm-" + std::string(kind) + ":" + s(r.param(QStringLiteral("id")));
            return StandInCloud::ok(answer);
        };
    };
    // Erasing a key that is not there does nothing, so deleting twice gives the same answer as
    // deleting once.
    auto formulaDelete = [=](const char *kind) {
        return [=](const HttpRequest &r) {
            if (!authed(r)) return unauthenticated();
            st->formulas.erase(std::string(kind) + ":" + s(r.param(QStringLiteral("id"))));
            return StandInCloud::ok(nullptr);
        };
    };
    f.answerWith("GET", "/v1/vendor/foods/{id}/formula", formulaGet("food", "food_id"));
    f.answerWith("PUT", "/v1/vendor/foods/{id}/formula", formulaPut("food"));
    f.answerWith("DELETE", "/v1/vendor/foods/{id}/formula", formulaDelete("food"));
    // A modifier item's formula lives with the modifier library (its routes).
}

std::optional<Json> standInIngredient(StandInCloud &cloud, const QString &id) {
    // The property is empty until the inventory routes are installed, and the cast then gives
    // null.
    auto *st = static_cast<InventoryStore *>(cloud.property("qiroStandInInventory").value<void *>());
    if (!st) return std::nullopt;
    // The quantities are those of the last settling; this lookup does not book waiting orders
    // first.
    if (const Json *i = st->ingredient(id)) return st->present(*i);
    return std::nullopt;
}

void addStandInIngredients(StandInCloud &cloud, int count, const QString &namePrefix) {
    auto *st = static_cast<InventoryStore *>(cloud.property("qiroStandInInventory").value<void *>());
    if (!st) return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The number is padded to four digits, so "ing-bulk-0001" costs 11 and "ing-bulk-0002" costs
    // 12. Without branch prices these get no stock rows and no ledger lines.
    for (int i = 1; i <= count; ++i)
        st->addIngredient(QStringLiteral("ing-bulk-%1").arg(i, 4, 10, QLatin1Char('0')),
                          namePrefix + QString::number(i), "uc-weight", 10.0 + i, {}, now);
}

} // namespace qiro::testkit

namespace qiro::testkit {

// The business day ends at four in the morning local time: 02:30 on the 5th still belongs to the
// 4th, and 04:00 sharp to the 5th. Orders and ledger lines have to use the same rule, or sales
// after midnight and their consumption would fall on different days.
QDate standInBusinessDay(const QDateTime &at) {
    QDateTime local = at.toLocalTime();
    if (local.time() < QTime(4, 0)) local = local.addDays(-1);
    return local.date();
}

Json standInStockSummary(StandInCloud &cloud, const QString &branchId, QDate day) {
    auto *st = static_cast<InventoryStore *>(cloud.property("qiroStandInInventory").value<void *>());
    if (!st) return Json::object();
    // Booked first, so that the consumption of orders nobody has looked at yet is in the figures.
    st->settleOrders(standInOrders(cloud));
    // The range is this one day. The period sums belong to it, while the stock value and the item
    // counts are those of the moment.
    const Json analytics = analyticsOf(*st, branchId, day, day);
    return analytics.value("summary", Json::object());
}

} // namespace qiro::testkit

// The inventory's records, request bodies and routes, through the real
// composition root against the stand-in cloud.

#include "inventory_harness.h"

#include "core/undo/undo_delete_manager.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/module/inventory_module.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "features/inventory/state/transaction_grouping.h"
#include "features/modifiers/data/modifier_inventory.h"

#include <algorithm>

using namespace inventory_test;
namespace inv = qiro::app::inventory;
using qiro::common::waitFor;

// Registers Json with Qt's meta-type system, which addColumn<Json>() and QFETCH(Json, ...) use to
// store a cell and check its type. The macro specialises a Qt template, so it has to stay at
// global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(Json)

namespace {

Json parse(const char *text) { return Json::parse(text); }

// Builds a unit scale without going through JSON. `multiplier` is how many base units one of this
// scale holds, so 10 boxes of 12 make 120. With `variable` set, the size typed on the line is used
// in its place. The name is read as UTF-8 because callers pass Persian literals; the ids are plain
// ASCII.
inv::UnitScale scaleOf(const char *id, const char *name, double multiplier, bool variable = false) {
    inv::UnitScale s;
    s.id = QString::fromLatin1(id);
    s.name = QString::fromUtf8(name);
    s.multiplier = multiplier;
    s.isVariable = variable;
    return s;
}

} // namespace

// Each test slot with a `_data` twin runs once per row of that twin, and the row's first columns
// choose the input or the edit to make. Those tests, and grouping(), call the inventory's
// functions directly and need no window or cloud. The last two tests build a Harness of their own
// and must sign in before they use the module, so no test depends on what another one left behind.
class InventoryDataTest : public QObject {
    Q_OBJECT

private slots:
    // `record` picks the reader that recordsRead() calls, and `expected` is that reader's result
    // boiled down to one string. The word "error" stands for a thrown exception, so rows for
    // lenient and strict fields can share one table.
    void recordsRead_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("multiplier as text") << "scale"
                                            << R"({"multiplier": "2.5"})"
                                            << "2.5";
        // A multiplier that can't be read falls back to 1 and does not throw, so an amount in that
        // scale counts as the same number of base units.
        QTest::newRow("multiplier unreadable") << "scale"
                                               << R"({"multiplier": "x"})"
                                               << "1";
        // Stock may go below zero and the sign must survive reading. There is no price in this
        // record, so it is not an initial price either.
        QTest::newRow("deficit as text") << "stock"
                                         << R"({"quantity_on_hand": "-3"})"
                                         << "-3 false";
        // A price with no stock and no transfers marks a branch that has only been given its
        // opening price. The next row differs only in has_transfers, which is enough to turn the
        // mark off.
        QTest::newRow("initial price only") << "stock"
                                            << R"({"unit_price": 5000, "quantity_on_hand": 0})"
                                            << "0 true";
        QTest::newRow("has transfers") << "stock"
                                       << R"({"unit_price": 5000, "quantity_on_hand": 0, "has_transfers": true})"
                                       << "0 false";
        // The flag decides, not the position: the second scale is the base one here, and taking
        // the first would give the wrong unit.
        QTest::newRow("base scale by flag")
            << "unit"
            << R"({"unit_category": {"scales": [{"name": "کیلوگرم"}, {"name": "گرم", "is_base": true}]}})"
            << "گرم";
        // A name of spaces counts as missing, so the unit falls through to the symbol. With no
        // category at all, as in the next row, a fixed word is shown.
        QTest::newRow("blank base name") << "unit"
                                         << R"({"unit_category": {"base_scale": {"name": "  ", "symbol": "g"}}})"
                                         << "g";
        QTest::newRow("no category") << "unit"
                                     << R"({})"
                                     << "واحد";
        // Empty text reads as "no price", which is different from a price of 0 and must not throw.
        QTest::newRow("empty price text") << "price"
                                          << R"({"unit_price": ""})"
                                          << "none";
        // Ids are strict where multipliers are lenient: a number where text belongs is an error
        // and is not turned into "5".
        QTest::newRow("number under id") << "price"
                                         << R"({"id": 5})"
                                         << "error";
        QTest::newRow("transfer without type") << "route"
                                               << R"({})"
                                               << "ورود بار به انبار";
        // The record names no source, so the route opens with a general wording for the origin
        // branch and then shows the destination's title.
        QTest::newRow("transfer title") << "route"
                                        << R"({"type": "transfer", "destination_title": "انبار ب"})"
                                        << "شعبه مبدأ ➔ انبار ب";
        // Unlike a scale's multiplier or a stock quantity, this count is not accepted as text.
        QTest::newRow("analytics count as text") << "analytics"
                                                 << R"({"summary": {"total_items_count": "5"}})"
                                                 << "error";
    }
    void recordsRead() {
        QFETCH(QString, record);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const Json j = Json::parse(json.toStdString());
        QString got;
        try {
            // The tests below are independent ifs on one string, so just one of them runs. A
            // misspelt record name would leave `got` empty, which no row expects, and the row
            // would fail.
            if (record == QLatin1String("scale")) got = inv::quantityText(inv::UnitScale::fromJson(j).multiplier);
            if (record == QLatin1String("stock")) {
                const auto b = inv::BranchInventory::fromJson(j);
                got = inv::quantityText(b.quantityOnHand) + (b.isInitialPriceOnly ? " true" : " false");
            }
            if (record == QLatin1String("unit")) got = inv::Ingredient::fromJson(j).displayUnit();
            if (record == QLatin1String("price")) {
                const auto i = inv::Ingredient::fromJson(j);
                got = i.unitPrice ? QString::number(*i.unitPrice) : QStringLiteral("none");
                // Reads as an implication: if the written JSON has unit_price, the record must
                // hold a price. It keeps a missing price from being sent back as some made-up
                // value.
                QVERIFY(!i.toJson().contains("unit_price") || i.unitPrice);
            }
            if (record == QLatin1String("route")) got = inv::InventoryTransfer::fromJson(j).routeDisplay();
            // The result is dropped because only the throw matters. If reading succeeded, `got`
            // would stay empty and the comparison with "error" would fail.
            if (record == QLatin1String("analytics")) inv::InventoryAnalytics::fromJson(j);
        } catch (const std::exception &) {
            got = QStringLiteral("error");
        }
        QCOMPARE(got, expected);
    }

    // What the ingredient form sends, from what it holds and what it opened with.
    void ingredientBody_data() {
        // `change` names the edit that ingredientBody() applies to the salt it opens with;
        // "create" and "order" drop the origin and so describe a new ingredient. In most update
        // rows the unchanged description is left out here, and the test puts it back before
        // comparing.
        QTest::addColumn<QString>("change");
        QTest::addColumn<Json>("expected");
        // 45,000 typed per kilogram is sent as 45,000 / 1000 = 45.0 per gram. The second branch
        // has an empty price and gets no entry, the name loses its outer spaces, and the
        // ingredient's own unit_price is the first price in the list.
        QTest::newRow("new ingredient, price per kilogram")
            << "create"
            << parse(R"({"name": "آرد", "unit_category_id": "uc-weight", "description": "نول", "is_infinite": false,
                        "branch_prices": [{"branch_id": "brn-0001", "unit_price": 45.0}], "unit_price": 45.0})");
        // An update sends every valid price; the untouched ones with their stored value.
        QTest::newRow("only the name")
            << "name" << parse(R"({"name": "نمک دریا", "unit_category_id": "uc-weight", "is_infinite": false,
                        "branch_prices": [{"branch_id": "brn-0001", "unit_price": 0.4}, {"branch_id": "brn-0002", "unit_price": 0.45}], "unit_price": 0.4})");
        // Both prices are typed per base unit, so they go out undivided. The list follows the
        // order of the inputs, so brn-0002 leads and its 50.0 becomes the ingredient's unit_price.
        QTest::newRow("prices in the inputs' order")
            << "order" << parse(R"({"name": "آرد", "unit_category_id": "uc-weight", "description": "نول",
                        "is_infinite": false, "branch_prices": [{"branch_id": "brn-0002", "unit_price": 50.0},
                        {"branch_id": "brn-0001", "unit_price": 45.0}], "unit_price": 50.0})");
        // Only the second branch changes, to 0.5. unit_price stays at 0.4 because it follows the
        // first entry.
        QTest::newRow("one branch price") << "one price" << parse(R"({"name": "نمک", "unit_category_id": "uc-weight",
                        "is_infinite": false, "branch_prices": [{"branch_id": "brn-0001", "unit_price": 0.4},
                        {"branch_id": "brn-0002", "unit_price": 0.5}], "unit_price": 0.4})");
        // An emptied description is sent as an explicit null, so the body says it was cleared.
        // Leaving the key out would not show that the old text is gone.
        QTest::newRow("description emptied")
            << "no description"
            << parse(R"({"name": "نمک", "unit_category_id": "uc-weight", "description": null, "is_infinite": false,
                        "branch_prices": [{"branch_id": "brn-0001", "unit_price": 0.4}, {"branch_id": "brn-0002", "unit_price": 0.45}], "unit_price": 0.4})");
        // The inputs now show prices per kilogram, 400 and 450, yet the body must be the same as
        // before the switch: 400 / 1000 = 0.4 and 450 / 1000 = 0.45 per gram.
        QTest::newRow("pricing scale changed, prices converted")
            << "scale" << parse(R"({"name": "نمک", "unit_category_id": "uc-weight", "is_infinite": false,
                        "branch_prices": [{"branch_id": "brn-0001", "unit_price": 0.4}, {"branch_id": "brn-0002", "unit_price": 0.45}], "unit_price": 0.4})");
        // The upload id comes before is_infinite and, once the description is put back, right
        // after the description.
        QTest::newRow("picture replaced") << "picture" << parse(R"({"name": "نمک", "unit_category_id": "uc-weight",
                        "staged_upload_id": "up-2", "is_infinite": false, "branch_prices": [{"branch_id": "brn-0001", "unit_price": 0.4}, {"branch_id": "brn-0002", "unit_price": 0.45}], "unit_price": 0.4})");
        // Shown as ۰٫۱۲۳۵, sent untouched as the stored 0.123456.
        QTest::newRow("finer stored price") << "fine" << parse(R"({"name": "نمک", "unit_category_id": "uc-weight",
                        "is_infinite": false, "branch_prices": [{"branch_id": "brn-0001", "unit_price": 0.123456},
                        {"branch_id": "brn-0002", "unit_price": 0.45}], "unit_price": 0.123456})");
    }
    // Opens the form on a stored ingredient, applies one edit to the values and compares the whole
    // request body. `from` is what the form opened with; leaving it empty is what makes
    // ingredientBody() write a body for a new ingredient.
    void ingredientBody() {
        QFETCH(QString, change);
        QFETCH(Json, expected);
        // Salt costs 0.4 toman a gram in the centre and 0.45 in the north; it has a description.
        inv::Ingredient salt = inv::Ingredient::fromJson(parse(R"({"id": "ing-salt", "name": "نمک",
            "description": "ید دار", "unit_category_id": "uc-weight",
            "branch_inventories": [{"branch_id": "brn-0001", "unit_price": 0.4},
                                   {"branch_id": "brn-0002", "unit_price": 0.45}]})"));
        // Has to happen before the origin is taken, since the origin records both the stored price
        // and the text shown for it.
        if (change == QLatin1String("fine")) (*salt.branchInventories)[0].unitPrice = 0.123456;
        const inv::IngredientFormOrigin origin = inv::IngredientFormOrigin::of(salt);
        // The input shows at most four decimals here: 0.123456 appears as ۰٫۱۲۳۵. Parsing that
        // text back would lose digits, which is why an untouched price has to be sent from the
        // stored value.
        QCOMPARE(origin.branchPriceTexts.at(QStringLiteral("brn-0001")),
                 change == QLatin1String("fine") ? QStringLiteral("۰٫۱۲۳۵") : QStringLiteral("۰٫۴"));
        inv::IngredientFormValues v;
        v.name = QStringLiteral("نمک");
        v.description = QStringLiteral("ید دار");
        v.unitCategoryId = QStringLiteral("uc-weight");
        // Starting from the origin's own texts makes every branch price count as untouched until
        // one of the edits below replaces it.
        v.branchPriceTexts = origin.branchPriceTexts;
        std::optional<inv::IngredientFormOrigin> from = origin;
        if (change == QLatin1String("create")) {
            from.reset();
            v.name = QStringLiteral("  آرد ");
            v.description = QStringLiteral("نول");
            v.pricingMultiplier = 1000; // typed per kilogram
            // Persian digits and the Persian thousands separator must both parse: ۴۵٬۰۰۰ is 45000,
            // not 45.
            v.branchPriceTexts = {{QStringLiteral("brn-0001"), QStringLiteral("۴۵٬۰۰۰")},
                                  {QStringLiteral("brn-0002"), QString()}};
        } else if (change == QLatin1String("order")) {
            // The north was priced first: its price leads and is the ingredient's.
            from.reset();
            v.name = QStringLiteral("آرد");
            v.description = QStringLiteral("نول");
            v.branchPriceTexts = {{QStringLiteral("brn-0001"), QStringLiteral("۴۵")},
                                  {QStringLiteral("brn-0002"), QStringLiteral("۵۰")}};
            v.branchOrder = {QStringLiteral("brn-0002"), QStringLiteral("brn-0001")};
        } else if (change == QLatin1String("name")) {
            v.name = QStringLiteral("نمک دریا");
        } else if (change == QLatin1String("one price")) {
            v.branchPriceTexts[QStringLiteral("brn-0002")] = QStringLiteral("۰٫۵");
        } else if (change == QLatin1String("no description")) {
            // Two spaces, not an empty string, so the test also shows that a blank description is
            // treated as emptied.
            v.description = QStringLiteral("  ");
        } else if (change == QLatin1String("scale")) {
            v.pricingMultiplier = 1000;
            // Changing the multiplier alone would make the old text mean a different price, so
            // each text is converted along with it. 0.4 per gram times 1000 gives the ۴۰۰ checked
            // below.
            for (auto &[branch, text] : v.branchPriceTexts)
                text = inv::convertPriceText(text, 1, 1000);
            QCOMPARE(v.branchPriceTexts[QStringLiteral("brn-0001")], QStringLiteral("۴۰۰"));
        } else if (change == QLatin1String("picture")) {
            v.stagedUploadId = QStringLiteral("up-2");
        }
        // These three rows already spell out their description, as a new text or as null. All the
        // others keep the salt's description, which has to be added to what they expect.
        if (change != QLatin1String("create") && change != QLatin1String("order") &&
            change != QLatin1String("no description")) {
            // The kept description goes in its place, after the unit category.
            Json ordered = Json::object();
            // The object is rebuilt key by key because adding the description at the end would put
            // it in the wrong place, and the comparison below is sensitive to key order.
            for (auto it = expected.begin(); it != expected.end(); ++it) {
                ordered[it.key()] = it.value();
                if (it.key() == "unit_category_id") ordered["description"] = "ید دار";
            }
            expected = ordered;
        }
        // Comparing the dumped text is stricter than comparing values: it also catches keys in
        // another order and a number written as 45 instead of 45.0.
        QCOMPARE(QString::fromStdString(inv::ingredientBody(v, from).dump()), QString::fromStdString(expected.dump()));
    }

    // A price when its unit changes: whole results grouped, others unrounded; what is no price stays.
    void convertPriceText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QString>("expected");
        // The new price is text × to / from: 50 × 1000 / 1 = 50,000, written with Persian digits
        // and separators.
        QTest::newRow("gram to kilogram") << "۵۰" << 1.0 << 1000.0 << "۵۰٬۰۰۰";
        // 100 × 1 / 3 keeps all the digits of the double, so converting back loses as little as
        // possible. Fractions are written with a plain dot, while whole results are grouped.
        QTest::newRow("a third, unrounded") << "۱۰۰" << 3.0 << 1.0 << "۳۳.۳۳۳۳۳۳۳۳۳۳۳۳۳۳۶";
        QTest::newRow("kilogram to gram keeps the fraction") << "۴۵" << 1000.0 << 1.0 << "۰.۰۴۵";
        QTest::newRow("zero stays") << "۰" << 1.0 << 1000.0 << "۰";
        // Text that is no number comes back unchanged, so a unit switch never wipes what the user
        // has typed.
        QTest::newRow("not a number stays") << "abc" << 1.0 << 1000.0 << "abc";
    }
    void convertPriceText() {
        QFETCH(QString, text);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QString, expected);
        QCOMPARE(inv::convertPriceText(text, from, to), expected);
    }

    void stockDocumentBody_data() {
        // `type` is the document type, apart from "variable" and "none", which stand for special
        // set-ups in stockDocumentBody(). In the box rows the figures are 10 × 12 = 120 base units
        // and 78,000 / 12 = 6500 per base unit.
        QTest::addColumn<QString>("type");
        QTest::addColumn<Json>("expected");
        // The form holds a destination branch and title chosen under other types: both are sent whatever the type.
        QTest::newRow("inbound after a transfer's destination")
            << "inbound"
            << parse(R"({"type": "inbound", "destination_branch_id": "brn-0002", "destination_title": "آشپزخانه",
                "items": [{"ingredient_id": "ing-egg", "unit_scale_id": "us-box",
                "scale_name": "جعبه", "scale_quantity": 10.0, "scale_multiplier": 12.0, "quantity": 120.0,
                "unit_cost": 6500.0}]})");
        QTest::newRow("transfer")
            << "transfer"
            << parse(R"({"type": "transfer", "destination_branch_id": "brn-0002", "destination_title": "آشپزخانه",
                "items": [{"ingredient_id": "ing-egg", "unit_scale_id": "us-box", "scale_name": "جعبه",
                "scale_quantity": 10.0, "scale_multiplier": 12.0, "quantity": 120.0, "unit_cost": 6500.0}]})");
        QTest::newRow("dispatch")
            << "dispatch"
            << parse(R"({"type": "dispatch", "destination_branch_id": "brn-0002", "destination_title": "آشپزخانه",
                "items": [{"ingredient_id": "ing-egg", "unit_scale_id": "us-box", "scale_name": "جعبه",
                "scale_quantity": 10.0, "scale_multiplier": 12.0, "quantity": 120.0, "unit_cost": 6500.0}]})");
        // The carton's stored multiplier is 1, but 30 was typed for it, so 2 cartons make 60 base
        // units. The cost is cleared, and the item then carries no unit_cost key at all.
        QTest::newRow("variable scale takes the typed size")
            << "variable"
            << parse(R"({"type": "waste", "destination_branch_id": "brn-0002", "destination_title": "آشپزخانه",
                "items": [{"ingredient_id": "ing-egg", "unit_scale_id": "us-carton",
                "scale_name": "کارتن", "scale_quantity": 2.0, "scale_multiplier": 30.0, "quantity": 60.0}]})");
        // An unset branch and a title of spaces are left out of the body and not sent as null.
        QTest::newRow("nothing chosen") << "none" << parse(R"({"type": "inbound", "items": [{"ingredient_id": "ing-egg",
                "unit_scale_id": "us-box", "scale_name": "جعبه", "scale_quantity": 10.0, "scale_multiplier": 12.0,
                "quantity": 120.0, "unit_cost": 6500.0}]})");
    }
    void stockDocumentBody() {
        QFETCH(QString, type);
        QFETCH(Json, expected);
        inv::StockDocumentValues v;
        // The form held a destination branch and title from earlier choices.
        v.destinationBranchId = QStringLiteral("brn-0002");
        v.destinationTitle = QStringLiteral("آشپزخانه");
        inv::StockDocumentLine line;
        line.ingredientId = QStringLiteral("ing-egg");
        line.scale = scaleOf("us-box", "جعبه", 12);
        line.quantityText = QStringLiteral("۱۰");
        line.unitCostText = QStringLiteral("۷۸٬۰۰۰"); // per box
        v.type = type;
        if (type == QLatin1String("none")) {
            v.type = QStringLiteral("inbound");
            v.destinationBranchId.reset();
            v.destinationTitle = QStringLiteral("  ");
        }
        if (type == QLatin1String("variable")) {
            v.type = QStringLiteral("waste");
            // The stored multiplier of 1 is deliberately different from the typed 30: if it were
            // used by mistake, the quantity would come out as 2 and not 60.
            line.scale = scaleOf("us-carton", "کارتن", 1, true);
            line.quantityText = QStringLiteral("2");
            line.multiplierText = QStringLiteral("۳۰");
            line.unitCostText.clear();
        }
        // The second line has an ingredient but no amount or scale, as when a row was started and
        // not filled in. No expected body lists it, so such a line must be skipped.
        v.lines = {line, inv::StockDocumentLine{QStringLiteral("ing-rice"), {}, QString(), {}, {}}};
        QCOMPARE(QString::fromStdString(inv::stockDocumentBody(v).dump()), QString::fromStdString(expected.dump()));
    }

    // One line's sums: the amount in base units, the price per base unit.
    void stockLineFigures_data() {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("multiplier");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("pricing"); // "box", "kilo" or "" (the amount's unit)
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("unitCost"); // -1: none
        // Amount 2 × 6 = 12 base units. The price is for one box of 6, so 30000 / 6 = 5000 per
        // base unit.
        QTest::newRow("variable box of six") << "2"
                                             << "6"
                                             << "30000"
                                             << "" << 12.0 << 5000.0;
        // The price has its own unit here, so it is divided by the kilogram's 1000 and not by the
        // box's 6: 1,000,000 / 1000 = 1000. The amount still uses the box, 2.5 × 6 = 15. Persian
        // and Latin digits may be mixed across the inputs.
        QTest::newRow("priced per kilogram") << "۲٫۵"
                                             << "6"
                                             << "1,000,000"
                                             << "kilo" << 15.0 << 1000.0;
        // A typed zero is a real price and must stay apart from "no price": the cost is present
        // and equals 0.
        QTest::newRow("free") << "1"
                              << "6"
                              << "۰"
                              << "" << 6.0 << 0.0;
        // A negative cost is dropped while the amount is kept. The stock adjustment below differs:
        // there a negative price is sent.
        QTest::newRow("negative price sends none") << "1"
                                                   << "6"
                                                   << "-5"
                                                   << "" << 6.0 << -1.0;
        QTest::newRow("no price") << "1"
                                  << "6"
                                  << ""
                                  << "" << 6.0 << -1.0;
        // An amount that can't be read counts as 0 and does not throw.
        QTest::newRow("amount not a number") << "دو"
                                             << "6"
                                             << ""
                                             << "" << 0.0 << -1.0;
    }
    void stockLineFigures() {
        QFETCH(QString, quantity);
        QFETCH(QString, multiplier);
        QFETCH(QString, cost);
        QFETCH(QString, pricing);
        QFETCH(double, base);
        QFETCH(double, unitCost);
        inv::StockDocumentLine line;
        line.ingredientId = QStringLiteral("ing-egg");
        line.scale = scaleOf("us-box", "شل", 1, true);
        line.quantityText = quantity;
        line.multiplierText = multiplier;
        line.unitCostText = cost;
        // Without a pricing scale the cost is taken per the amount's own unit, here the box.
        if (pricing == QLatin1String("kilo")) line.pricingScale = scaleOf("us-kilo", "کیلوگرم", 1000);
        const inv::StockLineFigures f = inv::stockLineFigures(line);
        QCOMPARE(f.baseQuantity, base);
        // -1 in the table means no cost is expected, so presence is checked first. The value is
        // compared only when there is one, since reading an empty optional is undefined.
        QCOMPARE(f.baseUnitCost.has_value(), unitCost >= 0);
        if (f.baseUnitCost) QCOMPARE(*f.baseUnitCost, unitCost);
    }

    void adjustmentBody_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<Json>("expected");
        // The typed price is the same as the one the form showed, so only the count is sent and
        // the stored price is left alone.
        QTest::newRow("count only: the shown price stays home")
            << "۰٫۴" << parse(R"({"ingredient_id": "ing-salt", "quantity_on_hand": 1500.0})");
        QTest::newRow("price changed") << "۰٫۵" << parse(R"({"ingredient_id": "ing-salt", "unit_price": 0.5,
                                                    "quantity_on_hand": 1500.0})");
        QTest::newRow("negative price goes as typed") << "-۵۰۰" << parse(R"({"ingredient_id": "ing-salt",
                                                    "unit_price": -500.0, "quantity_on_hand": 1500.0})");
    }
    void adjustmentBody() {
        QFETCH(QString, price);
        QFETCH(Json, expected);
        // The third argument is the price text as first shown, and the typed price is held against
        // it to decide whether unit_price goes into the body. ۱٬۵۰۰ must parse as 1500.
        const Json body = inv::adjustmentBody(QStringLiteral("ing-salt"), price, inv::priceInputText(0.4),
                                              QStringLiteral("۱٬۵۰۰"), QString());
        QCOMPARE(QString::fromStdString(body.dump()), QString::fromStdString(expected.dump()));
    }

    void grouping() {
        // Six transactions that fall into four groups, in order of first appearance: 1 and 3 are
        // the consumption of order 7, 2 is a transfer in, 4 and 5 are that order's reversal and
        // waste, and 6 is a price setup. Order 7 therefore gives two groups, and members need not
        // be next to each other.
        const Json list = Json::parse(std::string(
            "["
            "{\"id\": \"1\", \"type\": \"consumption\", \"reference_type\": \"order\", \"reference_id\": \"7\", \"notes\": \"سفارش #1024\"},"
            "{\"id\": \"2\", \"type\": \"transfer_in\", \"reference_type\": \"transfer\", \"reference_id\": \"3\"},"
            "{\"id\": \"3\", \"type\": \"consumption\", \"reference_type\": \"order\", \"reference_id\": \"7\"},"
            "{\"id\": \"4\", \"type\": \"reversal\", \"reference_type\": \"order\", \"reference_id\": \"7\", \"notes\": \"Order 57\"},"
            "{\"id\": \"5\", \"type\": \"waste\", \"reference_type\": \"order\", \"reference_id\": \"7\"},"
            "{\"id\": \"6\", \"type\": \"price_setup\", \"reference_type\": \"initial_setup\", \"reference_id\": \"x\","
            "\"quantity_delta\": 0, \"unit_price_snapshot\": 120000}]"));
        const auto groups =
            inv::InventoryTransactionGroup::fromTransactionsList(inv::recordsOf<inv::InventoryTransaction>(list));
        QCOMPARE(groups.size(), std::size_t(4));
        QCOMPARE(groups[0].itemsCount(), 2);
        // The number comes from the notes, "#1024", and not from the reference id 7. It is shown
        // in Persian digits.
        QCOMPARE(groups[0].displayTitle(), QStringLiteral("مصرف سفارش شماره ۱۰۲۴"));
        QCOMPARE(groups[1].displayTitle(), QStringLiteral("حواله ورود به انبار"));
        // A reversal together with waste of the same order reads as a cancelled order, a type that
        // none of the transactions has itself.
        QCOMPARE(groups[2].type, QStringLiteral("order_cancellation"));
        QCOMPARE(groups[2].displayTitle(), QStringLiteral("لغو سفارش شماره ۵۷"));
        // The setup moves no stock, so quantity times price would be 0. The entered price itself
        // is what counts.
        QCOMPARE(groups[3].totalEnteredCost(), 120000.0);
    }

    // Keys, types and titles of the groups that are easy to get wrong.
    void groupEdges_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("members"); // of the only group
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        // With an empty reference id there is no order to group by, so the key falls back to the
        // transaction's own id. The title still says it is an order's waste, because the reference
        // type is known.
        QTest::newRow("order waste without a reference id")
            << QByteArray(R"([{"id": "9", "type": "waste", "reference_type": "order", "reference_id": ""}])") << 1
            << "tx_9"
            << "waste"
            << "ضایعات سفارش";
        // The key is that of a cancellation, but with nothing except reversals in the group the
        // type stays "reversal" and the title speaks of a return. Compare grouping(), where waste
        // beside the reversal changes both.
        QTest::newRow("every member returned")
            << QByteArray(R"([{"id": "1", "type": "reversal", "reference_type": "order", "reference_id": "8"},
                              {"id": "2", "type": "reversal", "reference_type": "order", "reference_id": "8"}])")
            << 2 << "order_cancellation_8"
            << "reversal"
            << "برگشت سفارش";
        // The missing reference type is filled with "standalone" in the key. Empty notes do not
        // become the title, so the type's usual one is used.
        QTest::newRow("reference id without a reference type")
            << QByteArray(R"([{"id": "1", "type": "shipment", "reference_id": "5", "notes": ""}])") << 1
            << "shipment_standalone_5"
            << "shipment"
            << "ورود بار به انبار";
        // Both transactions lack an id, so both get the bare key "tx_" and end up together.
        QTest::newRow("empty ids share one group")
            << QByteArray(R"([{"type": "waste"}, {"type": "waste"}])") << 2 << "tx_"
            << "waste"
            << "ثبت ضایعات انبار";
        // For a transfer out the notes take the place of the title; the next row has the same key
        // but no notes and gets the fixed one.
        QTest::newRow("transfer out with notes")
            << QByteArray(R"([{"id": "1", "type": "transfer_out", "reference_type": "transfer", "reference_id": "3",
                               "notes": "به شعبه شمال"}])")
            << 1 << "transfer_transfer_out_3"
            << "transfer_out"
            << "به شعبه شمال";
        QTest::newRow("transfer out without notes")
            << QByteArray(R"([{"id": "1", "type": "transfer_out", "reference_type": "transfer", "reference_id": "3"}])")
            << 1 << "transfer_transfer_out_3"
            << "transfer_out"
            << "حواله خروج از انبار";
        QTest::newRow("Persian order number kept")
            << QByteArray(R"([{"id": "1", "type": "consumption", "reference_type": "order", "reference_id": "4",
                               "notes": "سفارش شماره ۴۲"}])")
            << 1 << "order_consumption_4"
            << "consumption"
            << "مصرف سفارش شماره ۴۲";
        // These digits look much like the Persian ones in the row above but are other Unicode
        // characters. They are not recognised as an order number, so the title has none.
        QTest::newRow("Arabic-Indic digits are no number")
            << QByteArray("[{\"id\": \"1\", \"type\": \"consumption\", \"reference_type\": \"order\", "
                          "\"reference_id\": \"4\", \"notes\": \"سفارش #٤٢\"}]")
            << 1 << "order_consumption_4"
            << "consumption"
            << "مصرف سفارش";
    }
    void groupEdges() {
        QFETCH(QByteArray, list);
        QFETCH(int, members);
        QFETCH(QString, key);
        QFETCH(QString, type);
        QFETCH(QString, title);
        const auto groups = inv::InventoryTransactionGroup::fromTransactionsList(
            inv::recordsOf<inv::InventoryTransaction>(Json::parse(list.toStdString())));
        // Checked before the rest because a failed QCOMPARE leaves the function, which keeps
        // groups[0] from being read on an empty list.
        QCOMPARE(groups.size(), std::size_t(1));
        QCOMPARE(groups[0].itemsCount(), members);
        QCOMPARE(groups[0].groupKey, key);
        QCOMPARE(groups[0].type, type);
        QCOMPARE(groups[0].displayTitle(), title);
    }

    // While an ingredient's delete waits for its undo time no picker offers it
    // (the stock forms' and the modifier items'); undone, it is offered again.
    void pendingDeleteLeavesThePickers() {
        Harness h;
        h.signIn();
        inv::InventoryModule &module = h.root().inventoryModule();
        const auto offered = [&](const QList<inv::Ingredient> &list) {
            return std::any_of(list.begin(), list.end(), [](const inv::Ingredient &i) { return i.id == "ing-salt"; });
        };
        // Asks the modifier items' own source and not the inventory state, so that both pickers
        // are shown to respect a pending delete.
        const auto modifierOffers = [&] {
            const auto list = waitFor(module.modifierInventory().listIngredients());
            return std::any_of(list.begin(), list.end(), [](const auto &i) { return i.id == "ing-salt"; });
        };
        // Without this first check the "not offered" one below could pass just because the salt
        // was never there.
        QVERIFY(offered(waitFor(module.state().allIngredients(std::nullopt))));
        module.mutations().deleteIngredientWithUndo(&h.window, QStringLiteral("ing-salt"), QStringLiteral("نمک"));
        QVERIFY(!offered(waitFor(module.state().allIngredients(std::nullopt))));
        QVERIFY(!modifierOffers());
        UndoDeleteManager &undo = h.root().undoDeleteManager();
        QVERIFY(undo.pendingAction());
        // The action is looked up by id, and the check above makes sure there is one before its id
        // is read.
        undo.undo(undo.pendingAction()->id);
        QVERIFY(offered(waitFor(module.state().allIngredients(std::nullopt))));
        QVERIFY(modifierOffers());
        // The delete was only held back inside the app: once it is undone, no DELETE request may
        // have reached the cloud.
        QVERIFY(h.cloud->fake()
                    .requestsTo(QStringLiteral("/v1/vendor/ingredients/ing-salt"), QStringLiteral("DELETE"))
                    .isEmpty());
    }

    // Over the wire: paging past the first 100, a retried stock document, and the food form's picker.
    void routesThroughTheRoot() {
        Harness h;
        h.signIn();
        qiro::testkit::addStandInIngredients(*h.cloud, 130, QStringLiteral("قلم آزمایشی "));
        inv::InventoryModule &module = h.root().inventoryModule();
        inv::InventoryRepository &repo = module.repository();

        // Every ingredient, page by page; and the server's search past the first page.
        const QList<inv::Ingredient> all = waitFor(repo.allIngredients(std::nullopt));
        QCOMPARE(int(all.size()), 141);
        // The name searched for is one of the later ones added, so it would be missed if only the
        // first loaded page were searched.
        const QList<inv::Ingredient> found = waitFor(repo.allIngredients(QStringLiteral("قلم آزمایشی 125")));
        QCOMPARE(int(found.size()), 1);
        // The food form's recipe picker sees all of them too.
        const QString none;
        const std::vector<Json> forFood = waitFor(h.root().foodSections().listIngredients(none));
        QCOMPARE(forFood.size(), std::size_t(141));
        QVERIFY(forFood.front().contains("unit_category"));
        // The list page's list: page 1 of 100, then more.
        inv::IngredientsList &list = module.state().ingredients();
        // refresh() must come first: it loads page 1, and loadMore() then adds the remaining 41 to
        // the same list and does not replace it, giving 141.
        waitFor(list.refresh());
        QCOMPARE(int(list.valueOrNull()->items.size()), 100);
        waitFor(list.loadMore());
        QCOMPARE(int(list.valueOrNull()->items.size()), 141);

        // A stock document retried with its key is booked once.
        inv::StockDocumentValues v;
        v.type = QStringLiteral("transfer");
        v.destinationBranchId = standin::kBranchNorthId;
        v.lines = {{QStringLiteral("ing-rice"), std::nullopt, QStringLiteral("500"), {}, {}}};
        const Json body = inv::stockDocumentBody(v);
        const QString key = QStringLiteral("doc-key-1");
        const QString center = standin::kBranchCenterId;
        // Taken before the first post so the count can be compared afterwards. The total in the
        // answer's meta is used because the list itself may be only one page.
        const auto before = waitFor(repo.getTransfers(center)).meta["total"].get<int>();
        const auto first = waitFor(repo.recordTransfer(center, body, key));
        const auto again = waitFor(repo.recordTransfer(center, body, key));
        // The retry gets the first document back, and the total below rises by one, not two.
        QCOMPARE(again.data.id, first.data.id);
        QCOMPARE(waitFor(repo.getTransfers(center)).meta["total"].get<int>(), before + 1);
        // Both posts really left the app, so the duplicate was stopped by the cloud through the
        // key and not by the client holding back the second request.
        const auto sent = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transfers"),
                                                     QStringLiteral("POST"));
        QCOMPARE(int(sent.size()), 2);
        QCOMPARE(sent[0].header("Idempotency-Key"), QByteArray("doc-key-1"));
        QCOMPARE(sent[1].json(), body);
        // The body sent only the destination's id; the readable route comes from the names in the
        // answer.
        QCOMPARE(first.data.routeDisplay(), QStringLiteral("شعبه مرکزی ➔ شعبه شمال"));

        // The analytics follow the ledger: the transfer took rice out of the centre.
        const auto analytics = waitFor(repo.getInventoryAnalytics(center, QString(), QString())).data;
        QVERIFY(analytics.summary.totalItemsCount > 5);
        QCOMPARE(analytics.trends.size(), std::size_t(30));
        QVERIFY(analytics.summary.periodConsumptionValue > 0);
        // The transactions filter's query.
        waitFor(repo.getInventoryTransactions(center, true, QStringLiteral("inbound")));
        const auto tx =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transactions"));
        // The boolean filter goes out as "1", not "true". last() is used because earlier calls may
        // have asked the same route.
        QCOMPARE(tx.last().queryValue(u"exclude_price_setups"), QStringLiteral("1"));
        // The call gives no page size, so 20 is the repository's own default.
        QCOMPARE(tx.last().queryValue(u"per_page"), QStringLiteral("20"));
    }
};

// Creates the QApplication that the harness's window needs before the slots run. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(InventoryDataTest)
#include "tst_inventory_data.moc"

/*
 * Checks the bundle code without a window: JSON text goes in, and model fields, written keys, list
 * queries, price figures and save bodies come out. The table-driven tests pair a data slot that
 * lists rows with a slot of the same name that runs once per row, so a new case is usually just a
 * new row. Reading and writing go through Bundle, prices through computeBundleFigures and
 * BundleItemDraft, and the form tests fill a BundleFormState by hand or from a parsed bundle
 * before asking for its figures and request body. No state passes from one test to the next,
 * because each builds its own objects.
 */
#include <QtTest>

#include "common/json/json.h"
#include "features/bundles/data/bundles_api.h"
#include "features/bundles/state/bundle_form_state.h"
#include "features/bundles/state/bundle_pricing.h"
#include "shared/utils/url_utils.h"

using namespace qiro::app;
using Json = qiro::common::json::Json;

namespace {

// Takes a plain C string, so the raw literals in the tests must be UTF-8 for the Persian names in
// them to be read. The data-driven tests hold a QByteArray instead and call parseStrict directly.
Json parse(const char *text) { return qiro::common::json::parseStrict(text); }

// Builds the least a line needs to be priced and saved. The id doubles as the name, the price
// stays text as in the model, and fromLatin1 limits the arguments to Latin-1. The default venue
// matters beyond this helper: the save bodies expect "vnu-1", which they can only get from the
// foods added to the form.
catalog::Food food(const char *id, const char *price, const char *venue = "vnu-1") {
    catalog::Food f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(id);
    f.basePrice = QString::fromLatin1(price);
    f.venueId = QString::fromLatin1(venue);
    return f;
}

// Two lines: 100,000 twice and 50,000 once (a baseline of 250,000).
std::vector<BundleItemDraft> twoLines() {
    // The order is part of the fixture: figures() applies its per-line settings by index, so the
    // first setting meets the 100,000 food with quantity 2 and the second the 50,000 food with
    // quantity 1.
    std::vector<BundleItemDraft> items;
    items.emplace_back(food("f1", "100000"), std::nullopt, 2);
    items.emplace_back(food("f2", "50000"), std::nullopt, 1);
    return items;
}

} // namespace

class BundleStateTest : public QObject {
    Q_OBJECT

private slots:
    // The expected text is twelve values joined with "|", in the order readsBundles() lists them:
    // two statuses, four flags as 1 or 0, target, strategy, final price, number of lines, menu ids
    // joined with commas, and the number of menus. The last one is left empty when there are no
    // menus, which is why the first rows end in "||".
    void readsBundles_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("check");
        QTest::newRow("defaults") << QByteArray("{}") << "active|active|1|0|0|1|bundle_level|relative_percentage|0|0||";
        // With no "resolved_status" the resolved status follows the availability status, and the
        // flags follow from it: not active, not out of stock, unavailable.
        QTest::newRow("unavailable status") << QByteArray(R"({"availability_status":"unavailable"})")
                                            << "unavailable|unavailable|0|0|1|1|bundle_level|relative_percentage|0|0||";
        // A given "is_active" beats the status it would be worked out from. The bundle is then
        // neither active nor unavailable, since the resolved status itself still says "active".
        QTest::newRow("explicit is_active wins") << QByteArray(R"({"resolved_status":"active","is_active":false})")
                                                 << "active|active|0|0|0|1|bundle_level|relative_percentage|0|0||";
        // Without "menu_ids" the ids come out of "menus", whose elements may be objects or bare
        // values. Here the object, the string and the number give m1, m2 and 5, but only the
        // object counts as a menu, hence the 1 at the end.
        QTest::newRow("menus give ids") << QByteArray(R"({"menus":[{"id":"m1","name":"A"},"m2",5]})")
                                        << "active|active|1|0|0|1|bundle_level|relative_percentage|0|0|m1,m2,5|1";
        // An object whose id is missing or null still counts as a menu but adds no id, while a
        // bare null or 2.5 adds its text. Five elements thus give three menus (the objects) and
        // three ids: m7, null and 2.5.
        QTest::newRow("menus without an id name none")
            << QByteArray(R"({"menus":[{"name":"A"},{"id":"m7"},{"id":null},null,2.5]})")
            << "active|active|1|0|0|1|bundle_level|relative_percentage|0|0|m7,null,2.5|3";
        // A "menu_ids" that is present but empty is an answer of its own when reading: the ids of
        // "menus" do not fill it. They only step in when the bundle is written back, as
        // writesItsOwnKeys() checks.
        QTest::newRow("empty menu_ids stays empty") << QByteArray(R"({"menu_ids":[],"menus":[{"id":"m1","name":"A"}]})")
                                                    << "active|active|1|0|0|1|bundle_level|relative_percentage|0|0||1";
    }
    void readsBundles() {
        QFETCH(QByteArray, json);
        QFETCH(QString, check);
        const Bundle b = Bundle::fromJson(qiro::common::json::parseStrict(json));
        const QStringList got{b.availabilityStatus,
                              b.resolvedStatus,
                              QString::number(b.isActive),
                              QString::number(b.isOutOfStock),
                              QString::number(b.isUnavailable),
                              QString::number(b.autoResolveStock),
                              b.discountTarget,
                              b.pricingStrategy,
                              QString::number(b.finalPrice),
                              QString::number(b.items.size()),
                              b.menuIds.join(u','),
                              b.menus.empty() ? QString() : QString::number(b.menus.size())};
        QCOMPARE(got.join(u'|'), check);
    }

    // Draws the line between what reading tolerates and what it refuses. An empty thumbnail
    // address falls back to the main media, a flat "media" list becomes one group named "all", a
    // quantity of 2.9 is cut to 2, and a "venue" or "media" of the wrong type is passed over. A
    // numeric "id" for the bundle itself throws.
    void readsFieldsAndRefusesWrongTypes() {
        const Bundle b = Bundle::fromJson(parse(
            R"({"venue":{"name":"کافه"},"thumbnail_url":"","main_media":{"file_url":"https:\/\/x.test/a.png"},)"
            R"("media":[{"id":"m1","file_name":"a","file_url":"https:\/\/x.test/a.png","mime_type":"image/png"}],)"
            R"("items":[{"food_id":"f1","quantity":2.9}]})"));
        QCOMPARE(b.venueName.value_or(QString()), QStringLiteral("کافه"));
        // Both from the main media's file, made absolute as every picture address is.
        const QString full = UrlUtils::getFullUrl(QStringLiteral("https://x.test/a.png"));
        // The expected address is built with the same helper the model's pictures go through, so
        // the check holds whatever that helper does to an address that is already absolute.
        QCOMPARE(b.thumbnailUrl.value_or(QString()), full);
        QCOMPARE(b.imageUrl.value_or(QString()), full);
        QVERIFY(b.media && b.media->size() == 1 && b.media->front().first == QStringLiteral("all"));
        QCOMPARE(b.items.front().quantity, 2);
        // A venue that is a string has no name to give, so the field stays unset instead of
        // failing the whole bundle.
        QVERIFY(!Bundle::fromJson(parse(R"({"venue":"x","media":"y"})")).venueName);
        QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError, Bundle::fromJson(parse(R"({"id":5})")));
        // A line with an empty id and no prices writes only its five keys.
        QCOMPARE(
            QString::fromStdString(BundleItem::fromJson(parse(R"({"food_id":"f1"})")).toJson().dump()),
            QStringLiteral(
                R"({"food_id":"f1","quantity":1,"pricing_type":"standard","allow_modifiers":true,"sort_order":0})"));
        // The list answer in its shapes.
        QCOMPARE(BundlesApi::bundlesOf(parse(R"({"data":[{"id":"a"}]})")).size(), size_t(1));
        // A bare array and an object with "data" are both read as the list. The object with an
        // empty "items" gives no bundles and does not throw.
        QCOMPARE(BundlesApi::bundlesOf(parse(R"([{"id":"a"},{"id":"b"}])")).size(), size_t(2));
        QCOMPARE(BundlesApi::bundlesOf(parse(R"({"items":[]})")).size(), size_t(0));
    }

    // A bundle written back: its 24 keys in order, absent values as null, the
    // menus' ids standing in for an empty "menu_ids", read-only fields left out.
    void writesItsOwnKeys() {
        const Bundle b = Bundle::fromJson(parse(
            R"({"id":"bnd-1","vendor_id":"v1","name":"صبحانه","slug":"sobhane","venue":{"name":"کافه"},)"
            R"("is_featured":true,"dietary_tags":[{"id":"dt-1","vendor_id":"v1","name":"گیاهی","slug":"veg"}],"menu_ids":[],)"
            R"("menus":[{"id":"mnu-1","vendor_id":"v1","name":"صبح","slug":"sobh"}],"branch_ids":["brn-1"],"created_at":"2026-01-01",)"
            R"("items":[{"id":"bi-1","food_id":"f1","quantity":2,"fixed_price":90000}]})"));
        Json j = b.toJson();
        QStringList keys;
        // The keys are gathered by walking the object, so the comparison covers their order as
        // well as their presence. A key added to, dropped from or moved within the written bundle
        // fails here first.
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"id",
                                    "vendor_id",
                                    "venue_id",
                                    "main_media_id",
                                    "name",
                                    "slug",
                                    "badge_text",
                                    "description",
                                    "availability_status",
                                    "auto_resolve_stock",
                                    "discount_target",
                                    "pricing_strategy",
                                    "discount_percentage",
                                    "discount_amount",
                                    "price",
                                    "is_featured",
                                    "is_customizable",
                                    "sort_order",
                                    "valid_from",
                                    "valid_until",
                                    "branch_ids",
                                    "dietary_tag_ids",
                                    "menu_ids",
                                    "items"}));
        // The key list above has already shown that these three are present, so a null here is a
        // written null and not a missing key.
        QVERIFY(j["venue_id"].is_null() && j["price"].is_null() && j["valid_until"].is_null());
        QCOMPARE(j["is_featured"], Json(true));
        QCOMPARE(j["dietary_tag_ids"], parse(R"(["dt-1"])"));
        QCOMPARE(j["menu_ids"], parse(R"(["mnu-1"])"));
        QCOMPARE(j["branch_ids"], parse(R"(["brn-1"])"));
        QCOMPARE(j["items"][0]["id"], Json("bi-1"));
        // A line writes its stored price but not the nested food, which only comes with an answer
        // from the cloud.
        QVERIFY(j["items"][0].contains("fixed_price") && !j["items"][0].contains("food"));
    }

    // Id lists are more lenient than the bundle's own "id": numbers become text and an empty
    // string is kept as an element. As "menu_ids" has entries here, the menu m9 adds nothing to
    // the ids, though it is still held as a menu.
    void readsIdListsOfAnyKind() {
        const Bundle b =
            Bundle::fromJson(parse(R"({"branch_ids":["b1",7,""],"menu_ids":[2,"m"],)"
                                   R"("menus":[{"id":"m9"}],"items":[{"default_modifier_item_ids":["x",3]}]})"));
        QCOMPARE(b.branchIds, (QStringList{"b1", "7", ""}));
        QCOMPARE(b.menuIds, (QStringList{"2", "m"}));
        QCOMPARE(b.menus.size(), size_t(1));
        QCOMPARE(b.items.front().defaultModifierItemIds, (QStringList{"x", "3"}));
    }

    // A broken list fails the bundle, naming the list.
    void refusesBrokenLists_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("items not a list") << QByteArray(R"({"items":{}})") << R"("items" is not a list)";
        // One bad element is enough: the good first line does not save the list, and no shorter
        // list is handed on.
        QTest::newRow("item not an object")
            << QByteArray(R"({"items":[{"food_id":"f"},"f2"]})") << R"(an element of "items" is not an object)";
        QTest::newRow("tag not an object")
            << QByteArray(R"({"dietary_tags":[1]})") << R"(an element of "dietary_tags" is not an object)";
        QTest::newRow("branch ids not a list")
            << QByteArray(R"({"branch_ids":"b1"})") << R"("branch_ids" is not a list)";
        // "menus" is checked even when "menu_ids" already gives the ids, so a broken list cannot
        // hide behind a good one.
        QTest::newRow("menus not a list, though menu_ids given")
            << QByteArray(R"({"menus":{},"menu_ids":["m"]})") << R"("menus" is not a list)";
        QTest::newRow("menu ids not a list") << QByteArray(R"({"menu_ids":5})") << R"("menu_ids" is not a list)";
        QTest::newRow("a line's modifier ids not a list")
            << QByteArray(R"({"items":[{"default_modifier_item_ids":{}}]})")
            << R"("default_modifier_item_ids" is not a list)";
    }
    void refusesBrokenLists() {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        // Stays empty when nothing is thrown. As no row expects an empty message, a bundle that is
        // wrongly accepted fails the comparison below.
        QString got;
        try {
            Bundle::fromJson(qiro::common::json::parseStrict(json));
        } catch (const qiro::common::json::JsonError &e) {
            got = QString::fromUtf8(e.what());
        }
        QCOMPARE(got, message);
    }

    // Both "all" and an empty text mean no filter, and such a filter leaves its key out
    // altogether. The search text is trimmed, so "  Pizza " is sent as "Pizza". The query is
    // compared as text, which fixes the key order too.
    void listQuery_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("venue");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("query");
        QTest::newRow("default") << ""
                                 << "all"
                                 << "all" << 1 << R"({"page":1,"per_page":50})";
        QTest::newRow("filters")
            << "  Pizza "
            << "active"
            << "venue-a" << 1 << R"({"page":1,"per_page":50,"venue_id":"venue-a","status":"active","search":"Pizza"})";
        QTest::newRow("second page") << ""
                                     << ""
                                     << "" << 2 << R"({"page":2,"per_page":50})";
    }
    void listQuery() {
        QFETCH(QString, search);
        QFETCH(QString, status);
        QFETCH(QString, venue);
        QFETCH(int, page);
        QFETCH(QString, query);
        QCOMPARE(QString::fromStdString(BundlesApi::listQuery(search, status, venue, page).dump()), query);
    }

    // The form's own figures on the worked cases.
    void figures_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("strategy");
        QTest::addColumn<QString>("value");
        // Each entry is split at its colon, so it must have one even without a number: "free:"
        // gives the type "free" and an empty value. There may be at most two entries, one per line
        // of twoLines().
        QTest::addColumn<QStringList>("lines"); // type:value per line
        QTest::addColumn<double>("finalPrice");
        QTest::addColumn<double>("savings");
        QTest::addColumn<double>("percent");
        QTest::newRow("percentage 20") << "bundle_level"
                                       << "relative_percentage"
                                       << "۲۰" << QStringList() << 200000.0 << 50000.0 << 20.0;
        QTest::newRow("percentage empty") << "bundle_level"
                                          << "relative_percentage"
                                          << "" << QStringList() << 250000.0 << 0.0 << 0.0;
        // The amount is capped at the baseline: 300,000 off 250,000 gives a final price of 0 and
        // savings of 250,000, not a price of -50,000.
        QTest::newRow("amount above baseline") << "bundle_level"
                                               << "relative_amount"
                                               << "۳۰۰٬۰۰۰" << QStringList() << 0.0 << 250000.0 << 100.0;
        // A fixed price above the baseline is kept as typed, while the savings stop at 0 instead
        // of turning into -10,000.
        QTest::newRow("fixed above baseline") << "bundle_level"
                                              << "fixed_price"
                                              << "260000" << QStringList() << 260000.0 << 0.0 << 0.0;
        QTest::newRow("fixed empty") << "bundle_level"
                                     << "fixed_price"
                                     << "" << QStringList() << 250000.0 << 0.0 << 0.0;
        // The discount applies to each unit and then to the quantity: 100,000 less 10 percent is
        // 90,000, twice 180,000. The free second line adds 0, so 70,000 of 250,000 is saved, which
        // is 28 percent.
        QTest::newRow("item percentage and free")
            << "item_level"
            << "relative_percentage"
            << "" << QStringList{"relative_percentage:10", "free:"} << 180000.0 << 70000.0 << 28.0;
        // Two at 90,000 plus the untouched 50,000 make 230,000. The saving of 20,000 is 8 percent
        // of the 250,000 baseline.
        QTest::newRow("item fixed and standard")
            << "item_level"
            << "relative_percentage"
            << "" << QStringList{"fixed_price:90000", "standard:"} << 230000.0 << 20000.0 << 8.0;
        QTest::newRow("persian decimal percent") << "bundle_level"
                                                 << "relative_percentage"
                                                 << "۱۲٫۵" << QStringList() << 218750.0 << 31250.0 << 12.5;
    }
    void figures() {
        QFETCH(QString, target);
        QFETCH(QString, strategy);
        QFETCH(QString, value);
        QFETCH(QStringList, lines);
        QFETCH(double, finalPrice);
        QFETCH(double, savings);
        QFETCH(double, percent);
        std::vector<BundleItemDraft> items = twoLines();
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList parts = lines[i].split(u':');
            items[i].pricingType = parts[0];
            // The same text goes into all three fields, so it is the line's pricing type alone
            // that decides which of them is read. The bundle's own value is passed three times
            // below for the same reason.
            items[i].discountPercentText = items[i].discountAmountText = items[i].fixedPriceText = parts[1];
        }
        // The input points at the lines rather than holding them, so the vector has to outlive the
        // calculation.
        BundlePricingInput in{&items, target, strategy, value, value, value};
        const BundleFigures f = computeBundleFigures(in);
        QCOMPARE(f.baselineSum, 250000.0);
        QCOMPARE(f.finalPrice, finalPrice);
        QCOMPARE(f.savingsAmount, savings);
        QCOMPARE(f.savingsPercentage, percent);
    }

    // Walks an empty form through its steps and then prices single lines. Each step opens once the
    // one before it is complete: a name opens step 2, a menu step 3, and the empty discount does
    // not hold step 4 back. A discount that cannot be read as a number does leave step 3
    // incomplete.
    void emptyBundleAndSteps() {
        BundleFormState state(std::nullopt);
        QCOMPARE(state.previewFigures(), BundleFigures{});
        QVERIFY(!state.isStep4Completed());
        QVERIFY(!state.isFormDirty());
        QVERIFY(!state.isStepUnlocked(2));
        state.name = QStringLiteral("ناهار");
        QVERIFY(state.isStepUnlocked(2) && !state.isStepUnlocked(3));
        state.menuIds = {QStringLiteral("mnu-1")};
        QVERIFY(state.isStepUnlocked(4));
        state.percentText = QStringLiteral("abc");
        QVERIFY(!state.isStep3Completed());
        state.name.clear();
        state.menuIds.clear();
        state.percentText.clear();
        QVERIFY(!state.isFormDirty()); // texts are compared with what was loaded, not flagged
        // A line of quantity 3 at 20,000 off a 50,000 base costs 90,000; at 60,000 off, nothing.
        BundleItemDraft line(food("f", "50000"), std::nullopt, 3, QStringLiteral("relative_amount"));
        // The amount comes off each unit before the quantity is applied: (50,000 - 20,000) x 3 is
        // 90,000, where taking it off the line once would give 130,000.
        line.discountAmountText = QStringLiteral("۲۰٬۰۰۰");
        QCOMPARE(line.lineEffectiveTotal(), 90000.0);
        line.discountAmountText = QStringLiteral("60000");
        QCOMPARE(line.lineEffectiveTotal(), 0.0);
        // An emptied fixed price field falls back to the stored one, then to the base price.
        BundleItemDraft fixed(food("g", "40000"), std::nullopt, 1, QStringLiteral("fixed_price"), std::nullopt,
                              std::nullopt, 30000.0);
        // The constructor fills the text field from the stored number, in Persian digits with
        // separators. Text and number are separate from then on: clearing the text leaves
        // fixedPrice at 30,000 until it is reset as well.
        QCOMPARE(fixed.fixedPriceText, QStringLiteral("۳۰٬۰۰۰"));
        fixed.fixedPriceText.clear();
        QCOMPARE(fixed.effectiveUnitPrice(), 30000.0);
        fixed.fixedPrice.reset();
        QCOMPARE(fixed.effectiveUnitPrice(), 40000.0);
    }

    // The request body of a save, key for key.
    void saveBodies_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("strategy");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("itemType");
        QTest::addColumn<QString>("itemText");
        QTest::addColumn<QString>("body");
        // The part of the body shared by all rows. The name is the trimmed form of what
        // saveBodies() types, and the empty badge and description are written as null rather than
        // left out.
        const QString head = QStringLiteral(
            R"({"venue_id":"vnu-1","name":"ناهار","badge_text":null,"description":null,"availability_status":"active",)"
            R"("auto_resolve_stock":true,"is_featured":false,"is_customizable":true,)");
        // At bundle level the line's own pricing is not saved: it was set to a fixed price of
        // 12000, yet is written as "standard" without a price. The empty bundle percentage is
        // written as 0.0.
        QTest::newRow("bundle percentage empty")
            << "bundle_level"
            << "relative_percentage"
            << ""
            << "fixed_price"
            << "12000"
            << head + R"("discount_target":"bundle_level","pricing_strategy":"relative_percentage",)"
                      R"("dietary_tag_ids":[],"menu_ids":[],"discount_percentage":0.0,)"
                      R"("items":[{"food_id":"f1","quantity":2,"pricing_type":"standard","allow_modifiers":true}]})";
        QTest::newRow("bundle fixed price")
            << "bundle_level"
            << "fixed_price"
            << "۱۹۰٬۰۰۰"
            << "standard"
            << ""
            << head + R"("discount_target":"bundle_level","pricing_strategy":"fixed_price",)"
                      R"("dietary_tag_ids":[],"menu_ids":[],"price":190000.0,)"
                      R"("items":[{"food_id":"f1","quantity":2,"pricing_type":"standard","allow_modifiers":true}]})";
        // At item level the roles turn round: the line carries its amount, and the bundle has no
        // discount key at all, although its strategy is still named.
        QTest::newRow("item level amount")
            << "item_level"
            << "relative_percentage"
            << ""
            << "relative_amount"
            << "۵۰۰۰"
            << head +
                   R"("discount_target":"item_level","pricing_strategy":"relative_percentage",)"
                   R"("dietary_tag_ids":[],"menu_ids":[],)"
                   R"("items":[{"food_id":"f1","quantity":2,"pricing_type":"relative_amount","discount_amount":5000.0,"allow_modifiers":true}]})";
        // Text that is no number is sent as an explicit null for the line, with its pricing type
        // kept. An empty bundle percentage, by contrast, becomes 0.0 in the first row.
        QTest::newRow("item level unreadable percentage")
            << "item_level"
            << "relative_percentage"
            << ""
            << "relative_percentage"
            << "abc"
            << head +
                   R"("discount_target":"item_level","pricing_strategy":"relative_percentage",)"
                   R"("dietary_tag_ids":[],"menu_ids":[],)"
                   R"("items":[{"food_id":"f1","quantity":2,"pricing_type":"relative_percentage","discount_percentage":null,"allow_modifiers":true}]})";
    }
    void saveBodies() {
        QFETCH(QString, target);
        QFETCH(QString, strategy);
        QFETCH(QString, value);
        QFETCH(QString, itemType);
        QFETCH(QString, itemText);
        QFETCH(QString, body);
        BundleFormState state(std::nullopt);
        state.name = QStringLiteral("  ناهار ");
        state.discountTarget = target;
        state.pricingStrategy = strategy;
        state.percentText = state.amountText = state.priceText = value;
        state.addFoods({food("f1", "100000")});
        state.items[0].quantity = 2;
        state.items[0].pricingType = itemType;
        state.items[0].discountPercentText = state.items[0].discountAmountText = state.items[0].fixedPriceText =
            itemText;
        QVERIFY(state.isFormDirty());
        // Compared as one ordered string, so a key that is missing, added, renamed or moved shows
        // up, and so does a number written as text.
        QCOMPARE(QString::fromStdString(qiro::common::json::dumpOrdered(state.body(std::nullopt))), body);
    }

    // The stored figures are made to differ from what the form works out: 83,000 stored against
    // 95,000 less 12.5 percent, which is 83,125. A form that merely showed the stored numbers
    // would fail.
    void loadedBundleShowsTheFormsOwnFigures() {
        const Bundle b = Bundle::fromJson(parse(
            R"({"id":"b1","name":"x","discount_percentage":12.5,"baseline_sum":95000,"final_price":83000,)"
            R"("savings_amount":12000,"savings_percentage":12.63,"menu_ids":["m"],)"
            R"("items":[{"id":"l1","food_id":"f","quantity":1,"food":{"id":"f","name":"f","base_price":"95000"}},)"
            R"({"id":"l2","food_id":"gone"}],)"
            R"("media":{"all":[{"id":"a","file_url":"https:\/\/x.test/a"},{"id":"b","file_url":"https:\/\/x.test/b"},)"
            R"({"id":"c","file_url":"https:\/\/x.test/c"}]},"main_media_id":"c"})"));
        BundleFormState state(QStringLiteral("b1"));
        state.populate(b);
        QCOMPARE(state.items.size(), size_t(1)); // a line without its food leaves the form
        QCOMPARE(state.percentText, QStringLiteral("12.5"));
        // The main picture is found by its id: "c" is the third in the gallery, so its index is 2.
        QCOMPARE(state.mainImageIndex, 2);
        QVERIFY(!state.isFormDirty());
        // The stored figures are not shown: the form's own, from the loaded prices.
        BundleFigures shown = state.previewFigures();
        QCOMPARE(shown.baselineSum, 95000.0);
        QCOMPARE(shown.finalPrice, 83125.0);
        QCOMPARE(shown.savingsAmount, 11875.0);
        state.items[0].quantity = 2;
        QVERIFY(!state.isFormDirty()); // a quantity alone is no unsaved change
        QCOMPARE(state.previewFigures().finalPrice, 166250.0);
        // The body keeps the stored line's id and the main picture.
        const Json body = state.body(std::nullopt);
        QCOMPARE(body["items"][0]["id"], "l1");
        QCOMPARE(body["main_media_id"], "c");
        state.removeImage(0);
        QCOMPARE(state.mainImageIndex, 0); // index 2 no longer exists
        // Removing a stored picture has two effects: it leaves the gallery, and its id is kept so
        // that the save can name it for deletion.
        QCOMPARE(state.body(std::nullopt)["deleted_media_ids"], Json::array({"a"}));
    }
};

// Runs the tests under a QCoreApplication, so nothing in this test may create a widget.
QTEST_GUILESS_MAIN(BundleStateTest)
#include "tst_bundle_state.moc"

/*
 * Checks how modifier groups, items and ingredients are read from JSON and written back, without
 * any widgets. The table tests parse a JSON text, build a record and compare one fact or field of
 * it. Others feed broken input and expect an exception, in one case with its exact message.
 * Together they fix which defaults fill a missing key, which odd values are tolerated and which
 * are refused.
 */
#include <QtTest>

#include "features/modifiers/data/modifier_models.h"

using namespace qiro::app::modifiers;
using Json = qiro::common::json::Json;

// Lets std::string travel through QVariant, which Qt Test needs for the json column and for
// QFETCH. It has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(std::string)

class ModifierRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // A group read from the wire, then one fact about it.
    void groupFromJson_data() {
        QTest::addColumn<std::string>("json");
        // Names the part of the group that the row looks at, so that rows about different fields
        // can share one test.
        QTest::addColumn<QString>("fact");
        QTest::addColumn<QString>("expected");
        // The fields follow the order of the list in groupFromJson(): empty id and name, not
        // required, not stackable, minimum 0, maximum 1, no cap, sort order 0, active, not on TV,
        // no items and no child groups.
        QTest::newRow("empty: defaults") << std::string("{}") << "summary"
                                         << "||0|0|0|1|none|0|1|0|0|0";
        QTest::newRow("child_groups present wins, even empty")
            << std::string(R"({"child_groups": [], "child_modifier_groups": [{"id": "c"}]})") << "children"
            << "0";
        // The 5 would be refused as a list if it were read, so a passing row proves that the
        // second key is not even looked at.
        QTest::newRow("child_groups present: the other spelling is not read")
            << std::string(R"({"child_groups": [], "child_modifier_groups": 5})") << "children"
            << "0";
        QTest::newRow("child_modifier_groups when child_groups is missing")
            << std::string(R"({"child_modifier_groups": [{"id": "c"}]})") << "children"
            << "1";
        // A null venue_name counts as missing, and the name then comes from the venue object.
        QTest::newRow("venue name from the venue object")
            << std::string(R"({"venue_name": null, "venue": {"name": "کافه"}})") << "venueName"
            << "کافه";
        QTest::newRow("a venue that is text names nothing") << std::string(R"({"venue": "کافه"})") << "venueName"
                                                            << "none";
        QTest::newRow("cap read") << std::string(R"({"is_stackable": true, "max_item_quantity": 3})") << "cap"
                                  << "3";
    }
    void groupFromJson() {
        QFETCH(std::string, json);
        QFETCH(QString, fact);
        QFETCH(QString, expected);
        const ModifierGroup g = ModifierGroup::fromJson(Json::parse(json));
        QString actual;
        // A fact that matches no branch leaves the text empty, so a misspelt name in a row fails
        // the comparison instead of passing unseen.
        if (fact == QLatin1String("summary"))
            actual = QStringList{g.id,
                                 g.name,
                                 QString::number(g.isRequired),
                                 QString::number(g.isStackable),
                                 QString::number(g.minSelections),
                                 QString::number(g.maxSelections),
                                 g.maxItemQuantity ? QString::number(*g.maxItemQuantity) : QStringLiteral("none"),
                                 QString::number(g.sortOrder),
                                 QString::number(g.isActive),
                                 QString::number(g.showOnTv),
                                 QString::number(g.items.size()),
                                 QString::number(g.childGroups.size())}
                         .join(QLatin1Char('|'));
        else if (fact == QLatin1String("children"))
            actual = QString::number(g.childGroups.size());
        else if (fact == QLatin1String("venueName"))
            actual = g.venueName.value_or(QStringLiteral("none"));
        else if (fact == QLatin1String("cap"))
            actual = g.maxItemQuantity ? QString::number(*g.maxItemQuantity) : QStringLiteral("none");
        QCOMPARE(actual, expected);
    }

    void itemFromJson_data() {
        QTest::addColumn<std::string>("json");
        // The price is held as text, so the rows compare its exact spelling and not just its
        // amount.
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("hasFormula");
        QTest::addColumn<bool>("onTv");
        QTest::newRow("empty") << std::string("{}") << "0" << false << true;
        QTest::newRow("whole number") << std::string(R"({"price_adjustment": 12000})") << "12000" << false << true;
        QTest::newRow("fraction") << std::string(R"({"price_adjustment": 2500.5})") << "2500.5" << false << true;
        // Text is taken as it stands, trailing zeros included, while the number -2500.0 further
        // down loses its empty fraction.
        QTest::newRow("text kept") << std::string(R"({"price_adjustment": "15000.00"})") << "15000.00" << false << true;
        QTest::newRow("whole float") << std::string(R"({"price_adjustment": -2500.0})") << "-2500" << false << true;
        QTest::newRow("null") << std::string(R"({"price_adjustment": null})") << "0" << false << true;
        // One more than this no longer fits 64 unsigned bits, and the value is already too big for
        // a signed integer. It must come through digit for digit, without a turn to negative or to
        // a rounded float.
        QTest::newRow("past the signed range")
            << std::string(R"({"price_adjustment": 18446744073709551615})") << "18446744073709551615" << false << true;
        QTest::newRow("large float without exponent")
            << std::string(R"({"price_adjustment": 1e20})") << "100000000000000000000" << false << true;
        QTest::newRow("a flag is no price") << std::string(R"({"price_adjustment": true})") << "0" << false << true;
        // A formula of the wrong type is dropped quietly, unlike a wrong type for the items list,
        // which makes the whole group fail.
        QTest::newRow("formula not an object") << std::string(R"({"formula": []})") << "0" << false << true;
        QTest::newRow("formula")
            << std::string(R"({"formula": {"formula_type": "retail", "ingredients": []}, "show_on_tv": false})") << "0"
            << true << false;
    }
    void itemFromJson() {
        QFETCH(std::string, json);
        QFETCH(QString, price);
        QFETCH(bool, hasFormula);
        QFETCH(bool, onTv);
        const ModifierItem item = ModifierItem::fromJson(Json::parse(json));
        QCOMPARE(item.priceAdjustment, price);
        QCOMPARE(item.formula.has_value(), hasFormula);
        QCOMPARE(item.showOnTv, onTv);
        // No row names the active flag, so this checks its default of true each time.
        QVERIFY(item.isActive);
        // Written back as text, every key present.
        const Json out = item.toJson();
        QCOMPARE(QString::fromStdString(out["price_adjustment"].get<std::string>()), price);
        // An item writes its unset venue as null, whereas a group leaves the key out. contains()
        // comes first, so a missing key fails the check without being looked up.
        QVERIFY(out.contains("venue_id") && out["venue_id"].is_null());
        // The formula stays out of the output even in the row that has read one.
        QVERIFY(!out.contains("formula"));
    }

    void wrongTypesFail_data() {
        QTest::addColumn<std::string>("json");
        // Integers are not converted from text, and a fraction is not rounded: "1" and 1.5 are
        // both refused.
        QTest::newRow("text for an integer") << std::string(R"({"min_selections": "1"})");
        QTest::newRow("fraction for an integer") << std::string(R"({"max_selections": 1.5})");
        QTest::newRow("number for text") << std::string(R"({"name": 5})");
        QTest::newRow("object for a list") << std::string(R"({"items": {}})");
        QTest::newRow("item not an object") << std::string(R"({"items": [1]})");
    }
    void wrongTypesFail() {
        QFETCH(std::string, json);
        // Any std::exception passes here; the wording is compared in the next test.
        QVERIFY_THROWS_EXCEPTION(std::exception, ModifierGroup::fromJson(Json::parse(json)));
    }

    // A broken list names the list it was read from.
    void listRefusalsNameTheList_data() {
        QTest::addColumn<std::string>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("object for a list")
            << std::string(R"({"items": {}})") << R"(modifier record: "items" is not a list)";
        // The first entry is valid and the second is not, so the check has to go through the whole
        // list and not stop at its start.
        QTest::newRow("item not an object")
            << std::string(R"({"items": [{"id": "a"}, 1]})") << R"(modifier record: "items" is not a list of objects)";
        // The message carries the key that was really read, not the preferred spelling
        // child_groups.
        QTest::newRow("child under the other spelling")
            << std::string(R"({"child_modifier_groups": [{}, "c"]})")
            << R"(modifier record: "child_modifier_groups" is not a list of objects)";
        // The fault sits three levels down, and the message names the innermost list, ingredients,
        // rather than items.
        QTest::newRow("formula line not an object")
            << std::string(R"({"items": [{"formula": {"ingredients": [{"quantity": 2}, 3]}}]})")
            << R"(modifier record: "ingredients" is not a list of objects)";
    }
    void listRefusalsNameTheList() {
        QFETCH(std::string, json);
        QFETCH(QString, message);
        // Stays empty when nothing is thrown, so a record that is wrongly accepted fails the
        // comparison below.
        QString got;
        try {
            ModifierGroup::fromJson(Json::parse(json));
        } catch (const std::exception &e) {
            got = QString::fromUtf8(e.what());
        }
        QCOMPARE(got, message);
    }

    void groupToJsonLeavesOutAnUnsetVenue() {
        // The venue name is read from the input but must not come back in the output, while the
        // unset cap is written as null.
        ModifierGroup g = ModifierGroup::fromJson(Json::parse(R"({"id": "g", "venue_name": "x"})"));
        Json out = g.toJson();
        QVERIFY(!out.contains("venue_id"));
        QVERIFY(!out.contains("venue_name"));
        QVERIFY(out["max_item_quantity"].is_null());
        // Once an id is set, the key that was left out before has to appear.
        g.venueId = QStringLiteral("v");
        QCOMPARE(g.toJson()["venue_id"], "v");
    }

    void listPayloads() {
        // A null payload counts as an empty list. A single object is not taken as a list of one
        // but refused.
        QCOMPARE(groupsOf(Json()).size(), 0);
        QCOMPARE(groupsOf(Json::parse(R"([{"id": "a"}, {"id": "b"}])")).size(), 2);
        QVERIFY_THROWS_EXCEPTION(std::exception, groupsOf(Json::parse(R"({"id": "a"})")));
        QVERIFY_THROWS_EXCEPTION(std::exception, groupsOf(Json::parse(R"([{"id": "a"}, 2])")));
        QCOMPARE(itemsOf(Json::parse(R"([{"id": "i"}])")).size(), 1);
        QVERIFY_THROWS_EXCEPTION(std::exception, itemsOf(Json::parse(R"(["i"])")));
    }

    void displayUnit() {
        const Ingredient base = Ingredient::fromJson(
            Json::parse(R"({"id": "i", "unit_category": {"base_scale": {"name": "گرم", "symbol": "g"}}})"));
        // The name of the base scale is preferred over its symbol; without a unit category a
        // general word for "unit" stands in.
        QCOMPARE(base.displayUnit(), QStringLiteral("گرم"));
        const Ingredient none = Ingredient::fromJson(Json::parse(R"({"id": "i"})"));
        QCOMPARE(none.displayUnit(), QStringLiteral("واحد"));
    }
};

// The records need no window system, so this main creates only a QCoreApplication.
QTEST_GUILESS_MAIN(ModifierRecordsTest)
#include "tst_modifier_records.moc"

/*
 * Checks the catalogue's domain code with fixed inputs: JSON text is parsed, decoded into a menu,
 * category, tag or food, and the decoded fields, derived visibility or re-encoded JSON are
 * compared with expected values. Further checks cover copying a food, merging a reordered list and
 * reading a typed price. Table-driven checks come as a pair, where the slot ending in _data fills
 * the rows and its partner fetches one row by column name. The slots share no state, so a check
 * can run alone or in another order.
 */
#include <QtTest>

#include "features/catalog/domain/catalog_models.h"
#include "features/catalog/domain/catalog_reorder.h"
#include "features/catalog/domain/price_input.h"

using namespace qiro::app::catalog;
using qiro::common::json::parseStrict;

// JSON written as tokens, so it reads like the wire text.
#define J(...) QByteArray(#__VA_ARGS__)

// Qt Test finds the checks through the meta-object, so a new one must be a private slot. A slot
// named like another plus _data is run first as its table, not as a check. A failed comparison
// returns from the current slot only, and the next row still runs.
class CatalogModelsTest : public QObject {
    Q_OBJECT
private slots:
    // Decoded fields from cloud JSON, one row per rule that a reader relies on.
    void foodFields_data() {
        // Row values are matched to columns by position and type, so a new column needs a value at
        // the same place in every row. Plain string literals in a row are stored as QString.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("basePrice");
        QTest::addColumn<QString>("availability");
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<int>("prep"); // -1: none
        QTest::newRow("no price") << J({"id" : "f"}) << "0"
                                  << "active" << true << -1;
        QTest::newRow("price key") << J({"price" : 12000}) << "12000"
                                   << "active" << true << -1;
        QTest::newRow("text price") << J({"base_price" : "12500.50"}) << "12500.50"
                                    << "active" << true << -1;
        // A JSON float keeps its decimal form in the price text: 12.0 gives "12.0", while the
        // integer 12000 above gives "12000". Code that compares prices as text will see these
        // forms as different.
        QTest::newRow("whole float price") << J({"base_price" : 12.0}) << "12.0"
                                           << "active" << true << -1;
        QTest::newRow("fraction in its shortest form") << J({"base_price" : 1.1}) << "1.1"
                                                       << "active" << true << -1;
        QTest::newRow("large price") << J({"base_price" : 1e20}) << "1e+20"
                                     << "active" << true << -1;
        // A null counts as absent, so reading goes on to the second key and gives "5" instead of
        // the default "0".
        QTest::newRow("null base price, then price") << J({"base_price" : null, "price" : 5}) << "5"
                                                     << "active" << true << -1;
        QTest::newRow("inactive") << J({"is_active" : false}) << "0"
                                  << "unavailable" << false << -1;
        // The two keys disagree here, and isActive is taken from the status: out_of_stock gives
        // false although is_active says true. Only without a status does is_active choose between
        // active and unavailable, as in the row above.
        QTest::newRow("status wins") << J({"availability_status" : "out_of_stock", "is_active" : true}) << "0"
                                     << "out_of_stock" << false << -1;
        QTest::newRow("prep text") << J({"prep_time_minutes" : "20"}) << "0"
                                   << "active" << true << 20;
        QTest::newRow("prep int") << J({"prep_time_minutes" : 20}) << "0"
                                  << "active" << true << 20;
        // A fraction is not cut down to 20 but treated as no value, and it does not fail the
        // record either.
        QTest::newRow("prep fraction") << J({"prep_time_minutes" : 20.5}) << "0"
                                       << "active" << true << -1;
    }
    void foodFields() {
        QFETCH(QByteArray, json);
        const Food f = Food::fromJson(parseStrict(json));
        QTEST(f.basePrice, "basePrice");
        QTEST(f.availabilityStatus, "availability");
        QTEST(f.isActive, "isActive");
        QFETCH(int, prep);
        // The optional is folded to -1 to fit an int column, so -1 cannot serve as a real
        // preparation time in a row.
        QCOMPARE(f.prepTimeMinutes.value_or(-1), prep);
    }

    // The fallback pictures take the first of their keys that is there and not null.
    void foodFallbackPictures_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("thumbnail");
        QTest::newRow("own keys")
            << J({"fallback_thumbnail_url" : "https://c.ir/t", "fallback_image_url" : "https://c.ir/i"})
            << "https://c.ir/i"
            << "https://c.ir/t";
        // One key serves both pictures: with no thumbnail key present, the thumbnail falls back to
        // the image address.
        QTest::newRow("venue's image for both") << J({"food_fallback_image_url" : "https://c.ir/f"}) << "https://c.ir/f"
                                                << "https://c.ir/f";
        // The thumbnail prefers food_fallback_thumbnail_url over food_fallback_image_url, so the
        // two results differ here although both keys are set.
        QTest::newRow("null falls through") << J({
            "fallback_image_url" : null,
            "food_fallback_image_url" : "https://c.ir/f",
            "food_fallback_thumbnail_url" : "https://c.ir/ft"
        }) << "https://c.ir/f"
                                            << "https://c.ir/ft";
        // The food's own image_url is not a source for either fallback; both stay unset and show
        // as "-".
        QTest::newRow("none") << J({"image_url" : "https://c.ir/x"}) << "-"
                              << "-";
    }
    void foodFallbackPictures() {
        QFETCH(QByteArray, json);
        const Food f = Food::fromJson(parseStrict(json));
        QTEST(f.fallbackImageUrl.value_or(QStringLiteral("-")), "image");
        QTEST(f.fallbackThumbnailUrl.value_or(QStringLiteral("-")), "thumbnail");
    }

    // A value of the wrong type fails the whole record; a missing required key too.
    void strictDecoding_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("menu name number") << "menu" << J({"name" : 5});
        QTest::newRow("category sort text") << "category" << J({"sort_order" : "1"});
        // The other keys are given so that the missing slug alone can cause the failure.
        QTest::newRow("tag without slug") << "tag" << J({"id" : "t", "vendor_id" : "v", "name" : "n"});
        QTest::newRow("food tags not list") << "food" << J({"dietary_tags" : {}});
        QTest::newRow("dto bad time") << "dto" << J({"id" : "c", "name" : "n", "created_at" : "yesterday"});
        QTest::newRow("menu branch menus object") << "menu" << J({"branch_menus" : {}});
        // Only null or a missing key moves on to the next one. A number under the first key fails
        // the record even though the second key holds a usable address.
        QTest::newRow("food fallback picture number")
            << "food" << J({"fallback_image_url" : 5, "food_fallback_image_url" : "https://c.ir/f"});
    }
    void strictDecoding() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        // Parsed outside the checked lambda, so a syntax error in a row's JSON cannot pass for the
        // expected decoding error.
        const auto j = parseStrict(json);
        // One called lambda lets a single check serve all five decoders. A kind that matches no
        // branch decodes nothing, throws nothing and so fails the row.
        QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError, [&] {
            if (kind == "menu") Menu::fromJson(j);
            if (kind == "category") Category::fromJson(j);
            if (kind == "tag") DietaryTag::fromJson(j);
            if (kind == "food") Food::fromJson(j);
            if (kind == "dto") MenuCategoryDto::fromJson(j);
        }());
    }

    // What the local database stores survives its own round trip; the menu's
    // counts and the food's unavailabilities are not part of it.
    void roundTrips() {
        const auto cat = Category::fromJson(parseStrict(J({
            "id" : "c1",
            "vendor_id" : "v",
            "name" : "نوشیدنی گرم",
            "sort_order" : 3,
            "is_active" : false,
            "foods_count" : 4,
            "menus" : [ {"id" : "m1", "name" : "اصلی", "branch_menus" : [ {"is_active" : true} ]} ],
            "icon" : {"id" : "i", "name" : "cup", "type" : "image", "file_url" : "https://x/cup.png"},
            "visibility" : {"is_visible" : false, "status" : "inactive"}
        })));
        QCOMPARE(Category::fromJson(cat.toJson()), cat);

        const auto menu =
            Menu::fromJson(parseStrict(J({"id" : "m", "name" : "اصلی", "categories_count" : 3, "foods_count" : 9.7})));
        // A fractional count is cut, not rounded: 9.7 gives 9. This differs from the preparation
        // time, where a fraction means no value.
        QCOMPARE(menu.foodsCount, 9);
        const Menu back = Menu::fromJson(menu.toJson());
        // The source had non-zero counts, so zero here shows that toJson left them out and the
        // decoder used its default.
        QCOMPARE(back.categoriesCount, 0);
        QCOMPARE(back.foodsCount, 0);
        QCOMPARE(back.name, menu.name);

        const auto tag =
            DietaryTag::fromJson(parseStrict(J({"id" : "t", "vendor_id" : "v", "name" : "تند", "slug" : "spicy"})));
        // An unset venue_id is left out of the JSON entirely; writing it as null would fail this
        // check.
        QVERIFY(!tag.toJson().contains("venue_id"));
        QCOMPARE(DietaryTag::fromJson(tag.toJson()), tag);

        const auto food = Food::fromJson(parseStrict(J({
            "id" : "f",
            "name" : "اسپرسو",
            "base_price" : 65000,
            "sort_order" : 2,
            "ai_category_status" : "completed",
            "dietary_tags" : [ {"id" : "t", "vendor_id" : "v", "name" : "تند", "slug" : "spicy"} ],
            "categories" : [ {"id" : "c", "name" : "گرم"} ],
            "media" : {"all" : [ {"id" : "m1", "file_url" : "https://x/a.png"} ], "x" : "y"},
            "active_unavailability" : {"id" : "u", "status" : "out_of_stock"}
        })));
        // The text entry "x" is not a list and adds nothing, so only "all" counts, and the odd
        // entry does not fail the food.
        QCOMPARE(food.media.size(), std::size_t(1));
        const Food restored = Food::fromJson(food.toJson());
        // The source did have an active unavailability, so its absence shows that it is not
        // written to storage.
        QVERIFY(!restored.activeUnavailability);
        QCOMPARE(restored.basePrice, QStringLiteral("65000"));
        QCOMPARE(restored.dietaryTags, food.dietaryTags);
        QCOMPARE(restored.categories, food.categories);
        QCOMPARE(restored.media, food.media);
        // Keys in the wire order.
        const auto keys = food.toJson();
        // The iterators must come from one stored JSON value, since two toJson calls would give
        // begin and end of different objects. Alphabetical key order would put base_price ahead of
        // id, so the first check below fails if insertion order is lost.
        QStringList order;
        for (auto it = keys.begin(); it != keys.end(); ++it)
            order << QString::fromStdString(it.key());
        QCOMPARE(order.first(), QStringLiteral("id"));
        // This food has no preparation time, so the check also requires that its key is written
        // when unset. If base_price were missing, indexOf would give -1 and the sum 0, which is
        // the place of id.
        QCOMPARE(order.indexOf("base_price") + 1, order.indexOf("prep_time_minutes"));
        QCOMPARE(order.last(), QStringLiteral("updated_at"));
    }

    void visibility_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("status");
        // The rows walk down the order of precedence. A pending category status hides even an
        // active unavailability and reports the food as visible.
        QTest::newRow("ai pending beats all")
            << J({"ai_category_status" : "pending", "active_unavailability" : {"status" : "out_of_stock"}})
            << "visible";
        QTest::newRow("unavailability") << J({"active_unavailability" : {"status" : "out_of_stock"}}) << "out_of_stock";
        QTest::newRow("no category") << J({}) << "no_category";
        // This category has no menus either, so the inactive category is reported before the
        // missing menu.
        QTest::newRow("inactive category") << J({"categories" : [ {"is_active" : false} ]}) << "inactive_category";
        // A category without is_active counts as active; otherwise this would give
        // inactive_category.
        QTest::newRow("no menu") << J({"categories" : [ {"id" : "c"} ]}) << "no_menu";
        QTest::newRow("inactive menu") << J({"categories" : [ {"menus" : [ {"is_active" : false} ]} ]})
                                       << "inactive_menu";
        QTest::newRow("visible") << J({"categories" : [ {"menus" : [ {"id" : "m"} ]} ]}) << "visible";
        // The category and menu are both fine here, so the food's own flag alone decides the
        // result.
        QTest::newRow("inactive food") << J({"is_active" : false, "categories" : [ {"menus" : [ {"id" : "m"} ]} ]})
                                       << "inactive";
    }
    void visibility() {
        QFETCH(QByteArray, json);
        QTEST(Food::fromJson(parseStrict(json)).resolvedVisibility().status, "status");
    }

    // A given isActive sets the status; the copy's isActive always follows the
    // status; every field not given, the unavailabilities too, is kept.
    void foodCopyWith_data() {
        QTest::addColumn<int>("given"); // -1: no isActive given
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        // The food starts as out_of_stock and already inactive, yet an explicit false still
        // replaces the status with unavailable. With -1 the status stays as it was.
        QTest::newRow("inactive out of stock") << 0 << "unavailable" << false;
        QTest::newRow("active again") << 1 << "active" << true;
        QTest::newRow("only the name") << -1 << "out_of_stock" << false;
    }
    void foodCopyWith() {
        QFETCH(int, given);
        // An int carries three states, because "not given" must reach copyWith as an empty
        // optional and not as false. The explicit optional type gives both branches of the
        // conditional a common type.
        const std::optional<bool> isActive = given < 0 ? std::nullopt : std::optional<bool>(given == 1);
        const Food food = Food::fromJson(parseStrict(J({
            "name" : "کباب",
            "base_price" : "120000",
            "availability_status" : "out_of_stock",
            "upcoming_unavailabilities" : [ {"id" : "u1", "status" : "out_of_stock"} ]
        })));
        QVERIFY(food.hasUpcomingSchedules());
        // Designated initializers must follow the order in which the fields are declared, so
        // isActive stays before name.
        const Food copy = food.copyWith({.isActive = isActive, .name = QStringLiteral("جوجه")});
        QTEST(copy.availabilityStatus, "status");
        QTEST(copy.isActive, "active");
        QCOMPARE(copy.name, QStringLiteral("جوجه"));
        QCOMPARE(copy.basePrice, QStringLiteral("120000"));
        QVERIFY(copy.upcomingUnavailabilities == food.upcomingUnavailabilities);
        QVERIFY(copy.hasUpcomingSchedules());
    }

    void visibilityBadge() {
        FoodVisibility hidden = FoodVisibility::outOfStock();
        hidden.badgeLabel = QStringLiteral("ناموجود");
        // A badge needs both a verdict other than visible and a label that is not empty; the next
        // steps take away one of these at a time.
        QVERIFY(hidden.hasBadge());
        hidden.badgeLabel = QString();
        QVERIFY(!hidden.hasBadge());
        FoodVisibility shown = FoodVisibility::visible();
        shown.badgeLabel = QStringLiteral("ناموجود");
        QVERIFY(!shown.hasBadge()); // a visible verdict never has a badge
        hidden.importance = QStringLiteral("high");
        QVERIFY(hidden.isHighImportance());
        // Importance was set on hidden only, so shown still has what visible() gave it.
        QVERIFY(!shown.isHighImportance());
    }

    void menuBranchVisibility() {
        // The deduced return type copies the status out, which matters because the decoded menu is
        // a temporary that ends with the return.
        auto status = [](const char *json) { return Menu::fromJson(parseStrict(json)).resolvedVisibility().status; };
        QCOMPARE(status(J({"branch_menus" : [ {"is_active" : false}, {"is_active" : false} ]})),
                 "inactive_branch_menu");
        // A branch entry without is_active counts as active, and one active branch is enough to
        // make the menu visible. An empty list is a separate case with its own status.
        QCOMPARE(status(J({"branch_menus" : [ {"is_active" : false}, {} ]})), "visible");
        QCOMPARE(status(J({"branch_menus" : []})), "no_branch");
        // Three menu entries in two categories give two menus, because "a" is counted once by its
        // id.
        QCOMPARE(Food::fromJson(parseStrict(J({
                     "categories" : [ {"menus" : [ {"id" : "a"}, {"id" : "b"} ]}, {"menus" : [ {"id" : "a"} ]} ]
                 })))
                     .assignedMenus()
                     .size(),
                 std::size_t(2));
    }

    // Moving the shown items of a filtered list keeps the hidden ones in place.
    void mergeShownOrder_data() {
        QTest::addColumn<QStringList>("full");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing hidden") << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"}
                                        << QStringList{"c", "a", "b"};
        // The shown ids are dealt into the places that shown ids held before. Places 0, 2 and 3
        // receive c, b and a, while h keeps place 1.
        QTest::newRow("hidden in the middle")
            << QStringList{"a", "h", "b", "c"} << QStringList{"c", "b", "a"} << QStringList{"c", "h", "b", "a"};
        QTest::newRow("hidden at both ends")
            << QStringList{"h1", "a", "b", "h2"} << QStringList{"b", "a"} << QStringList{"h1", "b", "a", "h2"};
        // The unknown x is skipped without using up a place, so b still lands first.
        QTest::newRow("unknown ids ignored")
            << QStringList{"a", "b"} << QStringList{"x", "b", "a"} << QStringList{"b", "a"};
        // Ids missing from the shown list count as hidden: a and c stay put, and d and b share
        // places 1 and 3.
        QTest::newRow("shown only partly moved")
            << QStringList{"a", "b", "c", "d"} << QStringList{"d", "b"} << QStringList{"a", "d", "c", "b"};
    }
    void mergeShownOrder() {
        QFETCH(QStringList, full);
        QFETCH(QStringList, shown);
        // The qualified name is required, since inside the class the plain name finds this slot
        // and not the function under test.
        QTEST(qiro::app::catalog::mergeShownOrder(full, shown), "expected");
        const auto body = reorderBody(qiro::app::catalog::mergeShownOrder(full, shown), "food_id");
        QCOMPARE(int(body["items"].size()), full.size()); // the whole list, never the shown part
        // Sort orders count from 0, so the last of four items gets 3. Rows need at least one id,
        // because back() has no last item to read in an empty list.
        QCOMPARE(body["items"].back()["sort_order"].get<int>(), full.size() - 1);
    }

    // A decimal mark in a toman price is refused, never dropped (12.5 must not become 125);
    // where decimals are allowed it reads as the decimal it is.
    void priceInput_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("allowDecimal");
        QTest::addColumn<QString>("value"); // empty: refused
        QTest::addColumn<QString>("error");
        QTest::newRow("latin digits") << "12000" << false << "12000"
                                      << "";
        // The Persian grouping mark here is dropped, while the similar-looking decimal mark in a
        // later row is a different character and is refused.
        QTest::newRow("persian grouped") << "۱۲٬۵۰۰" << false << "12500"
                                         << "";
        QTest::newRow("arabic indic") << "٢٥٠٠٠" << false << "25000"
                                      << "";
        QTest::newRow("latin comma groups") << "1,250,000" << false << "1250000"
                                            << "";
        QTest::newRow("latin decimal refused") << "12.5" << false << "" << priceTexts::kNoDecimalInToman;
        QTest::newRow("persian decimal refused") << "۱۲٫۵" << false << "" << priceTexts::kNoDecimalInToman;
        // A slash between digits is read as a decimal mark too, so 12/5 gets the decimal error and
        // not the one for invalid text.
        QTest::newRow("slash decimal refused") << "12/5" << false << "" << priceTexts::kNoDecimalInToman;
        QTest::newRow("decimal allowed") << "12.5" << true << "12.5"
                                         << "";
        // The result is normalised to Latin digits and a dot, and the trailing zero goes: 12.50
        // becomes 12.5.
        QTest::newRow("persian decimal allowed") << "۱۲٫۵۰" << true << "12.5"
                                                 << "";
        // Input made only of spaces counts as empty and asks for a price, instead of being called
        // invalid.
        QTest::newRow("empty") << "  " << false << "" << priceTexts::kRequired;
        QTest::newRow("letters") << "12a" << false << "" << priceTexts::kInvalid;
        QTest::newRow("negative") << "-5" << false << "" << priceTexts::kNegative;
        QTest::newRow("leading zeros") << "007" << false << "7"
                                       << "";
    }
    void priceInput() {
        QFETCH(QString, typed);
        QFETCH(bool, allowDecimal);
        QFETCH(QString, value);
        QFETCH(QString, error);
        const auto r = parsePriceInput(typed, allowDecimal);
        // A missing value becomes an empty string, which equals the empty column of a refused row.
        // Checking both halves also ensures that an accepted price carries no error text.
        QCOMPARE(r.value.value_or(QString()), value);
        QCOMPARE(r.error.value_or(QString()), error);
    }
};

// The checks need no window system, so a core application is enough. The generated .moc file must
// be included below because the Q_OBJECT class is declared in a source file, and without it the
// meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(CatalogModelsTest)
#include "tst_catalog_models.moc"

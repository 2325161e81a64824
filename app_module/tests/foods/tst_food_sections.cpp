/*
 * Tests the food form's sections in two ways. The first slots call the rules directly, or a bare
 * gallery widget, with table rows: cost and margin, time presets, unit prices, recipe merging and
 * the save result. The later ones start the whole app against a fake cloud: a Harness signs in,
 * opens a form by its route, presses and fills widgets found by object name, and then compares the
 * request bodies the cloud recorded. The app works asynchronously, so a step waits for its visible
 * effect before the next one relies on it. Every such slot builds its own Harness, so nothing
 * carries over between slots.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include "harness/app_window_harness.h"
#include "qiro_test_paths.h"
#include "shared/utils/number_text.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "core/errors/app_error.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/media/image_picker.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/splash_completed.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/module/foods_module.h"
#include "features/foods/presentation/food_image_gallery_picker.h"
#include "features/foods/presentation/food_inventory_section.h"
#include "features/foods/presentation/food_section_widgets.h"
#include "features/foods/presentation/food_unavailability_section.h"
#include "features/foods/presentation/foods_pages.h"
#include "features/foods/state/food_form_state.h"
#include "features/foods/state/food_formula.h"
#include "features/foods/state/food_unavailability_rules.h"
#include "main/root_view.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/inputs/app_amount_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;
using Json = qiro::common::json::Json;

// Lets a QVariant hold this type. The macro has to stand outside any namespace, so it comes before
// the unnamed one.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The page harness with the settings of the food screens, plus the one step the form tests share:
// opening a form by its route.
struct Harness : apptest::PageHarness {
    Harness() : apptest::PageHarness(pageOptions()) {}
    // Static because the constructor calls it to make the argument of the base class, when no
    // Harness object exists yet.
    static Options pageOptions() {
        // `find`: the first widget shown or not (rebuilt sections leave their old widgets to a deferred delete,
        // which goes first).
        Options o{.height = 860, .lanHub = true, .shots = {.prefix = QStringLiteral("foods")}, .findHidden = true};
        // Puts a fake image picker into the options the app is composed from, in place of the
        // platform's own.
        o.adjust = [](CompositionRootOptions &r) { r.imagePicker = std::make_unique<FakeImagePicker>(); };
        return o;
    }

    void signIn() { signInWithCode(); }

    // Goes to the route and returns its sheet, or nullptr when none shows within ten seconds. It
    // reports failure by value because QVERIFY returns without a value and can't be used in a
    // function that returns a pointer, so the caller checks the result. Sign in first, as the
    // tests below do.
    QiroBottomSheet *openForm(const QString &route) {
        view->router().go(route);
        if (!QTest::qWaitFor([&] { return find<QiroBottomSheet>(QStringLiteral("food_form_sheet")) != nullptr; },
                             10000))
            return nullptr;
        return find<QiroBottomSheet>(QStringLiteral("food_form_sheet"));
    }
};

using apptest::fill;
using apptest::press;
using apptest::scrollIntoView;
using apptest::shootAll;

// Error toasts on screen with this title (they paint their text; the title is read out). Counted by
// title: an older toast may time out while a new one comes, so a plain count can stand still.
int errorToasts(QWidget *window, const QString &title) {
    int n = 0;
    for (QiroToastItem *toast : QiroToast::visibleToasts(window))
        n += toast->kind() == ToastKind::error && toast->accessibleName() == title;
    return n;
}

// Gives an empty text when the label does not exist, so a waiting condition can call it while the
// section is still being built.
QString labelText(Harness &h, const QString &name) {
    auto *l = h.find<QLabel>(name);
    return l ? l->text() : QString();
}

// Builds a unit scale whose name equals its id, so the recipe test below can find "kg" by name and
// then check it by id. The multiplier is the number of base units in one unit: 1000 for a kilogram
// when the gram is the base.
UnitScaleRef scaleOf(const char *id, double multiplier, bool base = false) {
    auto s = std::make_shared<UnitScale>();
    s->id = QString::fromLatin1(id);
    s->name = s->id;
    s->multiplier = multiplier;
    s->isBase = base;
    return s;
}

// A recipe line for an ingredient that already exists, with its price on the ingredient and not on
// the line.
FormulaLineDraft stored(const QString &quantity, std::optional<double> price) {
    FormulaLineDraft l;
    // The id is derived from the quantity and the price, with -1 for a missing price, so lines
    // that differ in either normally get different ids. Two lines equal in both would share one.
    l.ingredient.id = QStringLiteral("ing-") + QString::number(qHash(quantity) ^ quint64(qint64(price.value_or(-1))));
    l.ingredient.unitPrice = price;
    l.quantity = quantity;
    return l;
}

} // namespace

// Has no members: what a slot needs is built inside it.
class FoodSectionsTest : public QObject {
    Q_OBJECT

private slots:
    // ---------------------------------------------------------- rules

    void costSummary_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<QList<double>>("unitPrices"); // -1: the line has no unit price
        QTest::addColumn<double>("cost");
        QTest::addColumn<int>("missing");
        QTest::addColumn<bool>("showsMargin");
        QTest::addColumn<QString>("margin");
        QTest::addColumn<bool>("profit");
        QTest::addColumn<double>("share");
        using L = QList<double>;
        QTest::newRow("no price: cost only") << "" << L{2} << L{1000} << 2000.0 << 0 << false << "0.0" << false << 0.0;
        QTest::newRow("unreadable price") << "abc" << L{2} << L{1000} << 2000.0 << 0 << false << "0.0" << false << 0.0;
        // Neither a missing unit price nor a zero one counts as priced, so both lines are missing
        // and the cost is 0. The margin text then works out as 100.0, which would mislead, and
        // showsMargin is false.
        QTest::newRow("no line priced") << "100000" << L{1, 3} << L{-1, 0} << 0.0 << 2 << false << "100.0" << true
                                        << 0.0;
        // The cost exceeds the price by 25,000 of 100,000. The text gives 25.0 without a sign,
        // since isProfit() tells the direction, and the cost share of 1.25 is held at 1.
        QTest::newRow("loss, Persian digits")
            << QString::fromUtf8("۱۰۰٬۰۰۰") << L{1} << L{125000} << 125000.0 << 0 << true << "25.0" << false << 1.0;
        // A margin of exactly zero counts as a profit, not as a loss.
        QTest::newRow("break even") << "100000" << L{2} << L{50000} << 100000.0 << 0 << true << "0.0" << true << 1.0;
        // 50,000 of 200,000 is a share of 0.25, which leaves a margin of 75.
        QTest::newRow("profit") << "200,000" << L{1} << L{50000} << 50000.0 << 0 << true << "75.0" << true << 0.25;
        // 1 x 10,000 - 1 x 5,000 = 5,000. A negative quantity is neither refused nor cut to zero,
        // and 5,000 of 100,000 gives the share of 0.05.
        QTest::newRow("negative quantity lowers the cost")
            << "100000" << L{1, -1} << L{10000, 5000} << 5000.0 << 0 << true << "95.0" << true << 0.05;
    }
    void costSummary() {
        QFETCH(QString, price);
        QFETCH(QList<double>, quantities);
        QFETCH(QList<double>, unitPrices);
        std::vector<FormulaLineDraft> lines;
        // Turns a table row into lines: the quantity becomes text, as the form holds it, and a
        // unit price of -1 becomes no price at all.
        for (int i = 0; i < quantities.size(); ++i)
            lines.push_back(stored(QString::number(quantities[i]),
                                   unitPrices[i] < 0 ? std::nullopt : std::optional<double>(unitPrices[i])));
        const FoodCostSummary s = computeFoodCost(price, lines, {}, std::nullopt);
        // QTEST compares with the current row's column of that name, so those columns need no
        // QFETCH above.
        QTEST(s.cost, "cost");
        QTEST(s.missing, "missing");
        QTEST(s.showsMargin(), "showsMargin");
        QTEST(s.marginText(), "margin");
        QTEST(s.isProfit(), "profit");
        QTEST(s.costShare(), "share");
    }

    void linePrices() {
        // A branch's inventory price wins; another branch's is the fallback; a zero branch price is a price.
        Ingredient meat;
        meat.unitPrice = 500;
        // b1 is listed without a price, so the 700 of b2 is used, ahead of the 500 the ingredient
        // itself carries.
        meat.branchInventories = {{QStringLiteral("b1"), std::nullopt}, {QStringLiteral("b2"), 700.0}};
        QCOMPARE(ingredientUnitPrice(meat, QStringLiteral("b1")), std::optional<double>(700));
        // With a price of its own, even 0, branch b3 no longer borrows the 700 of b2.
        meat.branchInventories.push_back({QStringLiteral("b3"), 0.0});
        QCOMPARE(ingredientUnitPrice(meat, QStringLiteral("b3")), std::optional<double>(0));
        Ingredient free;
        // On the ingredient itself zero means no price, unlike the zero of a branch above.
        free.unitPrice = 0;
        QCOMPARE(ingredientUnitPrice(free, std::nullopt), std::nullopt);
        // A new line priced 250,000 per kilogram, 150 grams a serving: 250 a gram, a share of 37,500.
        FormulaLineDraft butter;
        butter.isNew = true;
        butter.price = QString::fromUtf8("۲۵۰٬۰۰۰");
        butter.quantity = QString::fromUtf8("۱۵۰");
        // The price is per chosen unit while the quantity is in base units. The price is divided
        // by 1000 before it is multiplied by the 150 grams.
        butter.unitScale = scaleOf("kg", 1000);
        QCOMPARE(baseUnitPrice(butter), std::optional<double>(250));
        const FoodCostSummary s = computeFoodCost(QString(), {butter}, {}, std::nullopt);
        QCOMPARE(s.cost, 37500.0);
    }

    void presetMinutes_data() {
        QTest::addColumn<QTime>("at");
        QTest::addColumn<int>("endOfDay");
        QTest::addColumn<int>("tomorrowMorning");
        // Less than a full minute of the day is left, yet the result is 1, so the preset does not
        // give an empty period. The next morning is 9 hours and 30 seconds away, and the seconds
        // are dropped to give 540.
        QTest::newRow("just before midnight") << QTime(23, 59, 30) << 1 << 540;
        // From 00:00 the day ends at 23:59, which is 1439 minutes. The morning meant is 09:00 of
        // the next date, 33 hours on, and not the one 9 hours ahead.
        QTest::newRow("midnight") << QTime(0, 0, 0) << 1439 << 1980;
        QTest::newRow("08:00 means 25 hours") << QTime(8, 0, 0) << 959 << 1500;
        // Even one minute before nine the target is the next date: 24 hours and 1 minute, or 1441.
        QTest::newRow("08:59") << QTime(8, 59, 0) << 900 << 1441;
    }
    void presetMinutes() {
        QFETCH(QTime, at);
        // A fixed date keeps the rows independent of the day the test runs.
        const QDateTime now(QDate(2026, 12, 17), at);
        QTEST(minutesUntilEndOfDay(now), "endOfDay");
        QTEST(minutesUntilTomorrowMorning(now), "tomorrowMorning");
    }

    void unavailabilityBody_data() {
        QTest::addColumn<bool>("withEnd");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("expected");
        // The part both rows share. The time is written as local wall time with milliseconds and
        // without a zone.
        const QString start = QStringLiteral(R"("status":"out_of_stock","starts_at":"2026-12-17T10:30:00.000")");
        // What was not chosen is left out of the body altogether: no ends_at, no branch_id, and no
        // reason when it is just spaces.
        QTest::newRow("indefinite, all branches, blank reason")
            << false << QString() << QStringLiteral("   ") << QStringLiteral("{%1}").arg(start);
        // 10:30 plus 3600 seconds gives the end of 11:30, and the reason is sent without its outer
        // spaces.
        QTest::newRow("an hour in one branch") << true << QStringLiteral("brn-0002") << QStringLiteral(" تعمیر ")
                                               << QStringLiteral(R"({%1,"ends_at":"2026-12-17T11:30:00.000",)"
                                                                 R"("branch_id":"brn-0002","reason":"تعمیر"})")
                                                      .arg(start);
    }
    void unavailabilityBody() {
        QFETCH(bool, withEnd);
        QFETCH(QString, branch);
        QFETCH(QString, reason);
        const QDateTime start(QDate(2026, 12, 17), QTime(10, 30));
        // The full name is needed: inside the class the bare name finds this slot and hides the
        // free function under test.
        const Json body =
            qiro::app::unavailabilityBody(start, withEnd ? std::optional<QDateTime>(start.addSecs(3600)) : std::nullopt,
                                          branch.isEmpty() ? std::nullopt : std::optional<QString>(branch), reason);
        // Compared as dumped text, so the order of the keys counts along with their values.
        QTEST(QString::fromStdString(body.dump()), "expected");
    }

    void scalePrice_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("fromMultiplier");
        QTest::addColumn<double>("toMultiplier");
        QTest::addColumn<QString>("expected"); // empty: not converted
        // 250,000 x 1 / 1000 = 250. The result is text ready for the field, in Persian digits and
        // grouped.
        QTest::newRow("kilogram to gram") << QStringLiteral("250,000") << 1000.0 << 1.0 << QString::fromUtf8("۲۵۰");
        QTest::newRow("gram back to kilogram")
            << QString::fromUtf8("۲۵۰") << 1.0 << 1000.0 << QString::fromUtf8("۲۵۰٬۰۰۰");
        // 1500 / 1000 = 1.5: a converted price may have a fraction, written with a plain point
        // between Persian digits.
        QTest::newRow("a fraction") << QStringLiteral("1500") << 1000.0 << 1.0 << QString::fromUtf8("۱.۵");
        QTest::newRow("empty price") << QString() << 1000.0 << 1.0 << QString();
        QTest::newRow("zero price") << QStringLiteral("0") << 1000.0 << 1.0 << QString();
        // A multiplier of 0 cannot belong to a real unit, so the price is not converted.
        QTest::newRow("no positive multiplier") << QStringLiteral("100") << 0.0 << 1.0 << QString();
    }
    void scalePrice() {
        QFETCH(QString, price);
        QFETCH(double, fromMultiplier);
        QFETCH(double, toMultiplier);
        QFETCH(QString, expected);
        // The scales get different ids so that they count as two units. When nothing is converted,
        // the empty optional is compared as an empty text.
        const auto converted = convertScalePrice(price, scaleOf("a", fromMultiplier), scaleOf("b", toMultiplier));
        QCOMPARE(converted.value_or(QString()), expected);
        // The two scales are separate objects with the same id and multiplier, so being the same
        // unit does not depend on being the same object.
        QVERIFY(!convertScalePrice(price, scaleOf("a", 1000), scaleOf("a", 1000))); // the same scale again
    }

    // The main-image button acts on the shown image, which is the given index kept in range;
    // on the main image itself it is inert and shown as such.
    void galleryMainImageButton_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("primary");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("chosen"); // -1: the button does nothing
        QTest::newRow("the main image") << 0 << 0 << QStringLiteral("تصویر اصلی") << -1;
        QTest::newRow("another image") << 1 << 0 << QStringLiteral("انتخاب تصویر اصلی") << 1;
        // Three images have the indices 0 to 2, so 9 is brought down to 2 and the button passes on
        // 2, not the 9 it was given.
        QTest::newRow("past the end: the last") << 9 << 0 << QStringLiteral("انتخاب تصویر اصلی") << 2;
        QTest::newRow("below zero: the first") << -3 << 2 << QStringLiteral("انتخاب تصویر اصلی") << 0;
        // The index is brought into range before it is compared with the main one: 9 becomes 2,
        // which is the main image, so the button is inert.
        QTest::newRow("past the end, main") << 9 << 2 << QStringLiteral("تصویر اصلی") << -1;
    }
    void galleryMainImageButton() {
        QFETCH(int, current);
        QFETCH(int, primary);
        QFETCH(QString, text);
        QFETCH(int, chosen);
        FoodImageGalleryPicker picker;
        FoodImageGalleryPicker::Params p;
        // Three default items are enough, since the button depends on the indices and not on the
        // pictures.
        p.items.resize(3);
        p.currentIndex = current;
        p.primaryIndex = primary;
        p.onCurrentIndexChanged = [](int) {};
        int called = -1;
        p.onSetPrimary = [&called](int i) { called = i; };
        picker.setParams(std::move(p));
        auto *button = picker.findChild<AppButton *>(QStringLiteral("food_gallery_set_primary"));
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->isEnabled(), chosen >= 0);
        // Clicked in every row: on the main image the callback must not run, and "called" keeps
        // its -1.
        button->click();
        QCOMPARE(called, chosen);
    }

    // An upload spins until it reports a figure, then shows it; a stored picture shows neither.
    void galleryUploadRing_data() {
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("spins");
        // A progress of 0 means that no figure has come yet, not that a figure of zero is shown.
        QTest::newRow("started, no figure") << true << 0.0 << true;
        QTest::newRow("under way") << true << 0.4 << false;
        QTest::newRow("stored") << false << 0.0 << false;
    }
    void galleryUploadRing() {
        QFETCH(bool, uploading);
        QFETCH(double, progress);
        QFETCH(bool, spins);
        FoodImageGalleryPicker picker;
        FoodImageGalleryPicker::Params p;
        p.items.resize(1);
        p.items[0].isUploading = uploading;
        p.items[0].uploadProgress = progress;
        p.onCurrentIndexChanged = [](int) {};
        picker.setParams(std::move(p));
        // The check is whether the spinner exists, not whether it is visible, because the picker
        // is not shown here.
        QCOMPARE(picker.findChild<QWidget *>(QStringLiteral("food_gallery_upload_spinner")) != nullptr, spins);
    }

    // Merges an AI recipe draft into a recipe that already has a line and a note. It covers how
    // ingredients are matched, what an unusable entry does, how new ingredients become lines, and
    // what a second draft may change.
    void recipeDraftMerge() {
        FoodFormulaState f;
        Ingredient rice;
        rice.id = QStringLiteral("ing-rice");
        rice.name = QStringLiteral("Rice");
        Ingredient onion;
        onion.id = QStringLiteral("ing-onion");
        onion.name = QStringLiteral("پیاز");
        // Rice is a line before the draft arrives, so the draft has to update it in place instead
        // of adding it again.
        f.addIngredient(rice);
        f.notes = QStringLiteral("نوشته کاربر");
        UnitCategory weight;
        weight.id = QStringLiteral("uc-weight");
        weight.name = QStringLiteral("وزن");
        // The grams here are the base unit, so a price the draft gives per kilogram has to be
        // divided by 1000 to get the base price.
        weight.scales = {scaleOf("g", 1, true), scaleOf("kg", 1000)};
        weight.baseScale = weight.scales.front();
        // The awkward cases in one answer: rice by id, then again by a name with other case and
        // outer spaces, the onion by name with its quantity as text, and a bare number that is
        // skipped. Among the missing ones there is a priced butter in kilograms, water without a
        // unit, and a blank name that is skipped.
        const Json answer = Json::parse(R"({
            "ingredients": [{"ingredient_id": "ing-rice", "portion_quantity": 150},
                            {"ingredient_id": "", "ingredient_name": " RICE "},
                            {"ingredient_name": "پیاز", "quantity": "30"}, 7],
            "missing_ingredients": [{"name": "Butter", "portion_quantity": "20", "unit_category_id": "uc-weight",
                                      "unit_scale_name": "kg", "estimated_unit_price": 800000},
                                     {"name": "آب شهری", "suggested_quantity": 200}, {"name": "  "}],
            "preparation_notes": "دم کنید",
            "is_low_margin": true})");
        // The return value goes with is_low_margin: true for this answer, false for the second one
        // below, which does not have the key.
        QVERIFY(f.mergeRecipeDraft(answer, {rice, onion}, {weight}));
        QCOMPARE(int(f.lines.size()), 4); // rice kept in place, onion by name, two new lines
        QCOMPARE(f.lines[0].ingredient.id, rice.id);
        QCOMPARE(f.lines[0].quantity, QString::fromUtf8("۱")); // the name match came last: no quantity, so 1
        QCOMPARE(f.lines[1].ingredient.id, onion.id);
        QVERIFY(f.lines[2].isNew && f.lines[2].unitScale && f.lines[2].unitScale->id == QLatin1String("kg"));
        // 800,000 per kilogram divided by 1000 is 800 per gram.
        QCOMPARE(baseUnitPrice(f.lines[2]), std::optional<double>(800));
        QVERIFY(f.lines[3].isNew && f.lines[3].isInfinite);
        QCOMPARE(f.notes, QStringLiteral("نوشته کاربر")); // typed notes are never replaced
        // A second run only rewrites quantities, also of a new line named in another case.
        const Json again = Json::parse(R"({"suggested_new_ingredients": [{"name": "butter", "quantity": 5}]})");
        QVERIFY(!f.mergeRecipeDraft(again, {rice, onion}, {weight}));
        QCOMPARE(int(f.lines.size()), 4);
        QCOMPARE(f.lines[2].quantity, QString::fromUtf8("۵"));
        // A list that is no list fails the whole draft.
        QVERIFY_THROWS_EXCEPTION(std::exception, f.mergeRecipeDraft(Json::parse(R"({"ingredients": {}})"), {}, {}));
    }

    void formResult_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("autoQuantity");
        QTest::addColumn<QString>("autoKeys"); // the stock keys of the payload, as sent
        QTest::addColumn<bool>("deleteFormula");
        QTest::addColumn<bool>("formulaPayload");
        QTest::newRow("new food, no stock link") << false << int(FoodInventoryMode::none) << "1"
                                                 << "{}" << false << false;
        // A recipe was stored and the food now has no stock link, so the result asks for the
        // recipe to be deleted. The new food above has none to delete.
        QTest::newRow("edited food leaves its recipe") << true << int(FoodInventoryMode::none) << "1"
                                                       << "{}" << true << false;
        // A quantity that cannot be read falls back to 1 rather than being left out or stopping
        // the save.
        QTest::newRow("automatic item, unreadable quantity")
            << false << int(FoodInventoryMode::automatic) << "x"
            << R"({"auto_create_ingredient":true,"unit_category_id":"uc-count","formula_quantity":1.0,)"
               R"("formula_type":"retail"})"
            << false << false;
        // The Persian decimal sign is accepted in a quantity, unlike in a price. The stored recipe
        // is not marked for deletion in this mode.
        QTest::newRow("automatic item, Persian quantity")
            << true << int(FoodInventoryMode::automatic) << QString::fromUtf8("۲٫۵")
            << R"({"auto_create_ingredient":true,"unit_category_id":"uc-count","formula_quantity":2.5,)"
               R"("formula_type":"retail"})"
            << false << false;
        QTest::newRow("recipe") << true << int(FoodInventoryMode::formula) << "1"
                                << "{}" << false << true;
    }
    void formResult() {
        QFETCH(bool, editing);
        QFETCH(int, mode);
        QFETCH(QString, autoQuantity);
        FoodFormState state(editing ? std::optional<QString>(QStringLiteral("fd-1")) : std::nullopt, std::nullopt);
        // An edited food starts with a stored, empty recipe. This runs before the mode is set, so
        // the row's mode is the one in force.
        if (editing) state.formula.populate(Json::parse(R"({"notes": null, "ingredients": []})"));
        state.formula.mode = FoodInventoryMode(mode);
        state.formula.autoQuantity = autoQuantity;
        // Set in every row, yet the rows without automatic stock expect "{}", so a leftover unit
        // must not slip into their payload.
        state.formula.autoUnitCategoryId = QStringLiteral("uc-count");
        const Json result = state.buildResult();
        // Picks the stock keys out of the payload in a fixed order, so that they can be compared
        // as text with the row.
        Json stock = Json::object();
        for (const char *key : {"auto_create_ingredient", "unit_category_id", "formula_quantity", "formula_type"})
            if (result["payload"].contains(key)) stock[key] = result["payload"][key];
        QTEST(QString::fromStdString(stock.dump()), "autoKeys");
        QTEST(result.contains("deleteFormula"), "deleteFormula");
        QTEST(result.contains("formulaPayload"), "formulaPayload");
    }

    // ---------------------------------------------------------- the real form

    void unavailabilitySetAndCleared() {
        Harness h;
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/fd-0001/edit"));
        QVERIFY(sheet);
        press(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        press(h.find<QWidget>(QStringLiteral("food_form_advanced_tile_unavailability")));
        auto *section = h.find<FoodUnavailabilitySection>();
        QVERIFY(section);
        QVERIFY(QTest::qWaitFor([&] { return section->isVisible(); }, 5000));
        // The stored windows are read when the section opens. Acting before that read is over
        // could mix its answer with the results of the steps below.
        QVERIFY(QTest::qWaitFor([&] { return !section->isLoadingSchedules(); }, 10000));
        const QString path = QStringLiteral("/v1/vendor/foods/fd-0001/unavailabilities");

        // No duration chosen: refused on the spot.
        const int toastsBeforeDuration = errorToasts(&h.window, QStringLiteral("مدت زمان نامعتبر"));
        press(h.find<AppButton>(QStringLiteral("food_unavailability_apply")));
        QVERIFY(QTest::qWaitFor(
            [&] { return errorToasts(&h.window, QStringLiteral("مدت زمان نامعتبر")) > toastsBeforeDuration; }, 5000));
        // Refused in the form itself: the cloud got no request.
        QVERIFY(h.bodiesTo(path, QStringLiteral("POST")).isEmpty());

        // One hour, everywhere, with a reason: the exact body, and the banner.
        press(h.find<QWidget>(QStringLiteral("food_unavailability_branch_all")));
        press(h.find<QWidget>(QStringLiteral("food_unavailability_preset_1")));
        // Waits until the choice has reached the section, since applying earlier would be refused
        // for want of a duration.
        QVERIFY(QTest::qWaitFor([&] { return section->selectedDurationMinutes() == 60; }, 3000));
        fill(h.find<AppTextField>(QStringLiteral("food_unavailability_reason")), QStringLiteral(" اتمام گوشت "));
        // Read from the harness clock right before the press. The body is compared to the
        // millisecond, so the section has to see this same instant.
        const QDateTime now = h.clock.now().toLocalTime();
        press(h.find<AppButton>(QStringLiteral("food_unavailability_apply")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("food_unavailability_active_banner")); },
                                10000));
        QList<Json> posts = h.bodiesTo(path, QStringLiteral("POST"));
        QCOMPARE(posts.size(), 1);
        // Built in the order in which the section sends its keys, as the dumped texts are
        // compared. There is no branch_id, because every branch is meant.
        Json expected = Json::object();
        expected["status"] = "out_of_stock";
        expected["starts_at"] = unavailabilityTimeText(now).toStdString();
        expected["ends_at"] = unavailabilityTimeText(now.addSecs(3600)).toStdString();
        expected["reason"] = "اتمام گوشت";
        QCOMPARE(QString::fromStdString(posts[0].dump()), QString::fromStdString(expected.dump()));
        QVERIFY(labelText(h, QStringLiteral("food_unavailability_active_text"))
                    .startsWith(QStringLiteral("موقتاً ناموجود تا ")));
        QVERIFY(!section->selectedDurationMinutes() && !section->isIndefinite()); // choices reset after success
        shootAll(&h.window, QStringLiteral("unavailability"));

        // Ended at once, everywhere: {}.
        press(h.find<AppButton>(QStringLiteral("food_unavailability_clear_active")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QWidget>(QStringLiteral("food_unavailability_active_banner")); },
                                10000));
        const QList<Json> clears = h.bodiesTo(path + QStringLiteral("/clear-active"), QStringLiteral("POST"));
        QCOMPARE(clears.size(), 1);
        QCOMPARE(QString::fromStdString(clears[0].dump()), QStringLiteral("{}"));

        // Until further notice in one branch: no end, the branch, no reason.
        press(h.find<QWidget>(QStringLiteral("food_unavailability_preset_0")));
        press(h.find<QWidget>(QStringLiteral("food_unavailability_indefinite")));
        press(h.find<QWidget>(QStringLiteral("food_unavailability_branch_") + standin::kBranchNorthId));
        QVERIFY(QTest::qWaitFor([&] { return section->isIndefinite(); }, 3000));
        press(h.find<AppButton>(QStringLiteral("food_unavailability_apply")));
        // Two, not three: the clear request went to its own path and is not counted here.
        QVERIFY(QTest::qWaitFor([&] { return h.bodiesTo(path, QStringLiteral("POST")).size() == 2; }, 10000));
        const Json indefinite = h.bodiesTo(path, QStringLiteral("POST"))[1];
        QVERIFY(!indefinite.contains("ends_at") && !indefinite.contains("reason"));
        QCOMPARE(indefinite["branch_id"], standin::kBranchNorthId.toStdString());
        QVERIFY(QTest::qWaitFor(
            [&] {
                return labelText(h, QStringLiteral("food_unavailability_active_text")) ==
                       QStringLiteral("غذا در وضعیت ناموجود دائم قرار دارد");
            },
            10000));
        press(h.find<AppButton>(QStringLiteral("food_unavailability_clear_active")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QWidget>(QStringLiteral("food_unavailability_active_banner")); },
                                10000));
        // The period was set for one branch, so the request that ends it names that branch instead
        // of sending "{}".
        QCOMPARE(h.bodiesTo(path + QStringLiteral("/clear-active"), QStringLiteral("POST")).last()["branch_id"],
                 standin::kBranchNorthId.toStdString());

        // A future window: an end at its start is refused, a later one saved, shown and deleted.
        press(h.find<AppButton>(QStringLiteral("food_unavailability_toggle_form")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("food_unavailability_schedule_form")); },
                                3000));
        // One day after the time taken above, so the window lies in the future.
        const QDateTime start = now.addDays(1);
        section->setScheduleStart(start);
        // Start and end are equal, a window of no length, which counts as an invalid range.
        section->setScheduleEnd(start);
        const int toastsBeforeRange = errorToasts(&h.window, QStringLiteral("بازه زمانی نامعتبر"));
        press(h.find<AppButton>(QStringLiteral("food_unavailability_add_schedule")));
        QVERIFY(QTest::qWaitFor(
            [&] { return errorToasts(&h.window, QStringLiteral("بازه زمانی نامعتبر")) > toastsBeforeRange; }, 5000));
        // Still the two posts from before: the refused window was not sent.
        QCOMPARE(h.bodiesTo(path, QStringLiteral("POST")).size(), 2);
        // One minute is already long enough.
        section->setScheduleEnd(start.addSecs(60));
        // The callback scrolls the button into view for the picture. It holds a QPointer, which
        // turns null if the section is rebuilt and the button deleted before the callback runs.
        shootAll(&h.window, QStringLiteral("unavailability_schedule"),
                 [w = QPointer<QWidget>(h.find<QWidget>(QStringLiteral("food_unavailability_add_schedule")))] {
                     scrollIntoView(w);
                 });
        press(h.find<AppButton>(QStringLiteral("food_unavailability_add_schedule")));
        QVERIFY(QTest::qWaitFor([&] { return section->schedules().size() == 1; }, 10000));
        // A copy, because the list it comes from is emptied when the window is deleted below.
        const Json window = section->schedules().front();
        // The id is given by the cloud, so the names of the row and of its delete button can be
        // put together only now.
        const QString windowId = QString::fromStdString(window["id"].get<std::string>());
        QVERIFY(h.find<QWidget>(QStringLiteral("food_unavailability_window_") + windowId));
        QCOMPARE(h.bodiesTo(path, QStringLiteral("POST")).last()["ends_at"],
                 unavailabilityTimeText(start.addSecs(60)).toStdString());
        press(h.find<AppIconButton>(QStringLiteral("food_unavailability_delete_") + windowId));
        QVERIFY(QTest::qWaitFor([&] { return section->schedules().empty(); }, 10000));
        QCOMPARE(h.cloud->fake().requestsTo(path + QStringLiteral("/") + windowId, QStringLiteral("DELETE")).size(), 1);
    }

    // Takes a recipe through its whole life: lines picked, cost and margin followed live, saved,
    // opened again, a refused save, and at last the recipe's deletion. Both the labels and the
    // requests are checked.
    void formulaCostAndSave() {
        Harness h;
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/fd-0001/edit"));
        QVERIFY(sheet);
        // The form's state hangs under the sheet, so the test can read it directly. The pointer is
        // good only while this sheet exists.
        auto *state = sheet->findChild<FoodFormState *>();
        QVERIFY(state);
        press(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        press(h.find<QWidget>(QStringLiteral("food_form_advanced_tile_inventory")));
        auto *section = h.find<FoodInventorySection>();
        QVERIFY(section);
        // The picker offers what has been loaded, so the ingredients have to be there before it is
        // opened.
        QVERIFY(QTest::qWaitFor([&] { return !section->ingredients().empty(); }, 10000));
        QCOMPARE(h.find<AppStatusChip>(QStringLiteral("food_inventory_status_chip"))->label(),
                 QStringLiteral("غیرمتصل"));
        // Opening the section and loading its lists must not count as a change by the user.
        QVERIFY(!state->isFormDirty());

        // The recipe tab, then rice from the picker (it is no longer offered afterwards).
        auto *tabs = h.find<AppSlidingTabBar>(QStringLiteral("food_inventory_mode_tabs"));
        // The click lands in the middle of a segment. Segment 0 means no stock link, 1 the
        // automatic item and 2 the recipe.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(2).center().toPoint());
        QVERIFY(QTest::qWaitFor([&] { return state->formula.mode == FoodInventoryMode::formula; }, 3000));
        press(h.find<AppButton>(QStringLiteral("food_inventory_add")));
        SearchSelectDialogView *picker = nullptr;
        // The condition also stores the dialog it finds, so the pointer is set once the wait
        // succeeds.
        QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        QVERIFY(picker->shownValues().contains(QStringLiteral("ing-rice")));
        // Each choice and each line shows the ingredient's avatar (its picture, else grains).
        const auto avatars = picker->findChildren<AppIngredientAvatar *>();
        QVERIFY(!avatars.isEmpty());
        QCOMPARE(avatars.first()->width(), 28);
        // Here the toggle alone adds the line. The category picker in a later test needs confirm()
        // as well.
        picker->toggleSelection(QStringLiteral("ing-rice"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("food_formula_line_ing-rice")); }, 5000));
        QCOMPARE(h.find<AppIngredientAvatar>(QStringLiteral("food_formula_avatar_ing-rice"))->width(), 34);
        QVERIFY(state->isFormDirty());

        // 150 g of rice at 250 a gram against the food's price: figures in Persian digits and toman.
        auto *quantity = h.find<AppAmountTextField>(QStringLiteral("food_formula_quantity_ing-rice"));
        QVERIFY(quantity);
        fill(quantity->textField(), QStringLiteral("150"));
        fill(h.find<AppTextField>(QStringLiteral("food_form_price")), QStringLiteral("100000"));
        // 150 x 250 = 37,500 cost. Against the price of 100,000 this leaves 62,500, a margin of
        // 62.5 percent.
        QVERIFY(QTest::qWaitFor(
            [&] { return labelText(h, QStringLiteral("food_cost_total")).contains(QString::fromUtf8("۳۷٬۵۰۰")); },
            5000));
        QVERIFY(labelText(h, QStringLiteral("food_cost_total")).contains(QStringLiteral("تومان")));
        QVERIFY(labelText(h, QStringLiteral("food_cost_profit")).contains(QString::fromUtf8("۶۲٬۵۰۰")));
        QVERIFY(labelText(h, QStringLiteral("food_formula_share_ing-rice")).contains(QString::fromUtf8("۳۷٬۵۰۰")));
        QCOMPARE(h.find<QWidget>(QStringLiteral("food_cost_margin"))->accessibleName(), QString::fromUtf8("۶۲.۵٪ سود"));
        auto *margin = h.find<foodsections::Pill>(QStringLiteral("food_cost_margin"));
        QCOMPARE(margin->icon(), AppIcon::trendingUp);
        QCOMPARE(margin->iconColor(), QColor(0x2E, 0x9C, 0x8C));
        // Priced under its cost: a loss, its trend down in red, the gross profit below zero.
        fill(h.find<AppTextField>(QStringLiteral("food_form_price")), QStringLiteral("30000"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Looked up again on every try, since the pill may have been replaced when the
                // cost changed. The pointer left here is the one the checks below use.
                margin = h.find<foodsections::Pill>(QStringLiteral("food_cost_margin"));
                return margin && margin->accessibleName() == QString::fromUtf8("۲۵.۰٪ زیان");
            },
            5000));
        QCOMPARE(margin->icon(), AppIcon::trendingDown);
        QCOMPARE(margin->iconColor(), QColor(0xEF, 0x44, 0x44));
        QVERIFY(labelText(h, QStringLiteral("food_cost_profit")).contains(QString::fromUtf8("۷٬۵۰۰")));
        fill(h.find<AppTextField>(QStringLiteral("food_form_price")), QStringLiteral("100000"));

        // Saffron has no price: counted as missing.
        press(h.find<AppButton>(QStringLiteral("food_inventory_add")));
        QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        QVERIFY(!picker->shownValues().contains(QStringLiteral("ing-rice")));
        picker->toggleSelection(QStringLiteral("ing-saffron"));
        QVERIFY(QTest::qWaitFor(
            [&] { return labelText(h, QStringLiteral("food_cost_missing")).startsWith(QString::fromUtf8("۱ ")); },
            5000));
        // The outer spaces are there to be trimmed, as the saved body below shows.
        fill(h.find<AppTextField>(QStringLiteral("food_inventory_notes")), QStringLiteral("  با زعفران دم شود "));
        shootAll(&h.window, QStringLiteral("cost"));
        shootAll(
            &h.window, QStringLiteral("formula"),
            [w = QPointer<QWidget>(h.find<QWidget>(QStringLiteral("food_inventory_notes")))] { scrollIntoView(w); });

        // Saved: the food, then its recipe in line order (the newest line on top).
        press(h.find<AppButton>(QStringLiteral("food_form_save_inventory")));
        // Five requests one after the other: a busy machine takes longer than ten seconds.
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 30000));
        const QString formulaPath = QStringLiteral("/v1/vendor/foods/fd-0001/formula");
        QVERIFY(QTest::qWaitFor([&] { return !h.bodiesTo(formulaPath, QStringLiteral("PUT")).isEmpty(); }, 10000));
        // Saffron was added last and stands first. Its quantity of 1.0 was not typed: it is what a
        // new line starts with. Rice carries the typed 150.
        QCOMPARE(QString::fromStdString(h.bodiesTo(formulaPath, QStringLiteral("PUT")).first().dump()),
                 QStringLiteral(R"({"notes":"با زعفران دم شود","ingredients":[{"ingredient_id":"ing-saffron",)"
                                R"("quantity":1.0},{"ingredient_id":"ing-rice","quantity":150.0}]})"));

        // Opened again from the food's page ("recipe and ingredients"): the stored recipe;
        // switched to no stock link, saving deletes it.
        h.view->router().go(QStringLiteral("/foods/fd-0001"));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_detail_recipe")) != nullptr; }, 10000));
        press(h.find<AppButton>(QStringLiteral("food_detail_recipe")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")) != nullptr; },
                                10000));
        sheet = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"));
        // Screen 0 is the form itself, 1 the list of advanced tiles and 2 an opened section. From
        // the food's page the sheet starts at the tiles.
        QCOMPARE(sheet->shownScreen(), 1);
        // The first sheet is gone, so the state has to be looked up again, and the section and the
        // tab bar further down likewise.
        state = sheet->findChild<FoodFormState *>();
        // The recipe comes in a request of its own after the sheet is shown. Before that the lines
        // would still be empty.
        QVERIFY(QTest::qWaitFor([&] { return state->formula.hasLoadedFormula; }, 10000));
        QCOMPARE(int(state->formula.lines.size()), 2);
        // The stored 150.0 comes back as "150", without an empty decimal part.
        QCOMPARE(state->formula.lines[1].quantity, QStringLiteral("150"));
        QVERIFY(!state->isFormDirty());
        press(h.find<QWidget>(QStringLiteral("food_form_advanced_tile_inventory")));
        section = h.find<FoodInventorySection>();
        tabs = h.find<AppSlidingTabBar>(QStringLiteral("food_inventory_mode_tabs"));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(0).center().toPoint());
        QVERIFY(QTest::qWaitFor([&] { return state->formula.mode == FoodInventoryMode::none; }, 3000));
        // A refused save from the food's page says the food's data was not saved, and the form stays.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/foods/fd-0001"), 422, 1,
                                 QByteArray(R"({"message":"قیمت معتبر نیست"})"), QStringLiteral("PUT"));
        const int toastsBeforeRefusal = errorToasts(&h.window, QStringLiteral("خطا"));
        press(h.find<AppButton>(QStringLiteral("food_form_save_inventory")));
        QVERIFY(QTest::qWaitFor([&] { return errorToasts(&h.window, QStringLiteral("خطا")) > toastsBeforeRefusal; },
                                10000));
        {
            QStringList messages;
            // The title is the same for different errors, so the text that names the cause is read
            // from the description. On failure the messages found are printed.
            for (QiroToastItem *toast : QiroToast::visibleToasts(&h.window))
                if (toast->kind() == ToastKind::error) messages << toast->accessibleDescription();
            QVERIFY2(messages.contains(QStringLiteral("خطا در ذخیره اطلاعات غذا: قیمت معتبر نیست")),
                     qPrintable(messages.join(u'|')));
        }
        QVERIFY(h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")));
        // The form still holds the changes, so pressing save again is enough. The one planned
        // failure is used up.
        press(h.find<AppButton>(QStringLiteral("food_form_save_inventory")));
        // Exactly one deletion: the refused attempt must not have removed the recipe before the
        // food itself was accepted.
        QVERIFY(QTest::qWaitFor(
            [&] { return h.cloud->fake().requestsTo(formulaPath, QStringLiteral("DELETE")).size() == 1; }, 10000));
    }

    // The automatic stock item may take a fraction per order (half a kilogram): the typed
    // point stays and the saved food carries it.
    void automaticItemTakesADecimalQuantity() {
        Harness h;
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/fd-0001/edit"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        QVERIFY(state);
        press(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        press(h.find<QWidget>(QStringLiteral("food_form_advanced_tile_inventory")));
        auto *section = h.find<FoodInventorySection>();
        QVERIFY(section);
        // The automatic item needs a unit, so the unit categories have to be loaded before the
        // mode is changed.
        QVERIFY(QTest::qWaitFor([&] { return !section->unitCategories().empty(); }, 10000));
        auto *tabs = h.find<AppSlidingTabBar>(QStringLiteral("food_inventory_mode_tabs"));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(1).center().toPoint());
        QVERIFY(QTest::qWaitFor([&] { return state->formula.mode == FoodInventoryMode::automatic; }, 3000));
        AppTextField *quantity = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                return (quantity = h.find<AppTextField>(QStringLiteral("food_inventory_auto_quantity"))) != nullptr;
            },
            3000));
        QLineEdit *edit = quantity->lineEdit();
        QVERIFY(edit);
        edit->setFocus();
        // Everything is selected so that the Backspace clears the starting quantity. Otherwise the
        // new digits would join the old ones.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Typed key by key instead of set as a text, so that the field handles every character,
        // the point included, as it does for a user.
        QTest::keyClicks(edit, QStringLiteral("0.5"));
        QApplication::processEvents();
        // Compared as a number, because the field may hold the quantity in other digits than those
        // typed.
        QCOMPARE(qiro::app::number_text::asDoubleOrNull(state->formula.autoQuantity), std::optional<double>(0.5));

        press(h.find<AppButton>(QStringLiteral("food_form_save_inventory")));
        const QString foodPath = QStringLiteral("/v1/vendor/foods/fd-0001");
        QVERIFY(QTest::qWaitFor([&] { return !h.bodiesTo(foodPath, QStringLiteral("PUT")).isEmpty(); }, 10000));
        const Json body = h.bodiesTo(foodPath, QStringLiteral("PUT")).first();
        // The default of 0.0 makes a missing key fail as a wrong quantity, so presence and value
        // are checked together.
        QCOMPARE(body.value("formula_quantity", 0.0), 0.5);
        QCOMPARE(body.value("auto_create_ingredient", false), true);
    }

    // Unit categories that fail to load are told in the shared error banner of the automatic
    // item; the recipe mode works on.
    void automaticItemWithoutUnitCategories() {
        Harness h;
        h.signIn();
        // Set before the form opens, because the section loads its units from there on. Five
        // failures in a row also cover repeated requests.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/unit-categories"), 500, 5);
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/fd-0001/edit"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        press(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        press(h.find<QWidget>(QStringLiteral("food_form_advanced_tile_inventory")));
        auto *section = h.find<FoodInventorySection>();
        QVERIFY(section);
        auto *tabs = h.find<AppSlidingTabBar>(QStringLiteral("food_inventory_mode_tabs"));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(1).center().toPoint());
        QVERIFY(QTest::qWaitFor([&] { return state->formula.mode == FoodInventoryMode::automatic; }, 3000));
        ErrorBanner *banner = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (banner = section->findChild<ErrorBanner *>()) != nullptr; }, 10000));
        // Only the start is compared, as the cause of the failure follows it.
        QVERIFY(banner->findChild<QLabel *>()->text().startsWith(
            QStringLiteral("خطا در دریافت دسته‌بندی‌های واحد: ")));
        // The failed list does not take the rest of the mode away: the quantity can still be
        // entered.
        QVERIFY(h.find<AppTextField>(QStringLiteral("food_inventory_auto_quantity")));
        shootAll(&h.window, QStringLiteral("auto_unit_error"), [w = QPointer<QWidget>(banner)] { scrollIntoView(w); });
        section->setMode(FoodInventoryMode::formula);
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_inventory_add")) != nullptr; }, 3000));
        // A widget removed with deleteLater() stays a child until its delete event is handled.
        // Sending those events now keeps the old banner from being found below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!section->findChild<ErrorBanner *>());
    }

    // A food or window id goes into the path as one segment: one holding "/", "?" or "#"
    // asks for its own (missing) record, never for another route of the food.
    void foodIdsStayOneSegmentOfThePath() {
        Harness h;
        h.signIn();
        // The requests are made through the module's own data layer, without a form, because the
        // widgets never produce ids like these.
        CloudFoodSections &sections = h.root().foodsModule().sections();
        // What the cloud answers a record it does not know is not the point here: the path sent is.
        const auto send = [](auto task) {
            try {
                waitFor(std::move(task));
            } catch (const AppError &) {
            }
        };
        // Forgets what signing in has requested, so that the list below starts with these four
        // calls.
        h.cloud->fake().clearRequests();
        send(sections.listUnavailabilities(QStringLiteral("fd-0001/formula?x=1")));
        // The dots stay as they are and the slashes are escaped, so the text remains a single
        // segment and cannot climb up to another food.
        send(sections.deleteUnavailability(QStringLiteral("fd-0001"), QStringLiteral("../../fd-0002")));
        // A bare "#" would start the fragment and cut the rest of the path off, so it has to
        // arrive as %23.
        send(sections.clearActiveUnavailabilities(QStringLiteral("fd-0001#"), std::nullopt));
        send(sections.getFoodFormula(QStringLiteral("fd-0001/unavailabilities")));
        QStringList sent;
        // rawPath keeps the percent escapes as they were sent, and these are what the test is
        // about.
        for (const auto &r : h.cloud->fake().requests())
            if (r.rawPath.startsWith("/v1/vendor/foods/fd-0001")) // not the app's own reads meanwhile
                sent << r.method + u' ' + QString::fromLatin1(r.rawPath);
        // The order is fixed because send() waits for one request to end before the next begins.
        QCOMPARE(sent,
                 (QStringList{QStringLiteral("GET /v1/vendor/foods/fd-0001%2Fformula%3Fx%3D1/unavailabilities"),
                              QStringLiteral("DELETE /v1/vendor/foods/fd-0001/unavailabilities/..%2F..%2Ffd-0002"),
                              QStringLiteral("POST /v1/vendor/foods/fd-0001%23/unavailabilities/clear-active"),
                              QStringLiteral("GET /v1/vendor/foods/fd-0001%2Funavailabilities/formula")}));
    }

    // Fills a new food's recipe with an AI draft, edits one of its new ingredients, adds another
    // through quick creation and saves. The main rule it guards is that the draft's new
    // ingredients reach inventory with the save and not before, while a quickly created one is
    // stored at once.
    void aiDraftAndNewIngredients() {
        Harness h;
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/new"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        press(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        QVERIFY(
            !h.find<QWidget>(QStringLiteral("food_form_advanced_tile_unavailability"))); // a new food has no windows
        press(h.find<QWidget>(QStringLiteral("food_form_advanced_tile_inventory")));
        auto *section = h.find<FoodInventorySection>();
        // The draft is matched against the loaded ingredients and units. Without them the onion
        // would not be recognised by its name.
        QVERIFY(QTest::qWaitFor([&] { return !section->ingredients().empty() && !section->unitCategories().empty(); },
                                10000));
        section->setMode(FoodInventoryMode::formula);
        const QString draftPath = QStringLiteral("/v1/vendor/ai/inventory/recipe-draft");

        // Without a name the AI is not asked.
        const int toastsBeforeName = errorToasts(&h.window, QStringLiteral("نام آیتم نامشخص"));
        press(h.find<AppButton>(QStringLiteral("food_inventory_ai")));
        QVERIFY(QTest::qWaitFor(
            [&] { return errorToasts(&h.window, QStringLiteral("نام آیتم نامشخص")) > toastsBeforeName; }, 5000));
        QVERIFY(h.bodiesTo(draftPath, QStringLiteral("POST")).isEmpty());

        // Named: the draft fills the lines and notes, and nothing reaches inventory before the save.
        fill(h.find<AppTextField>(QStringLiteral("food_form_name")), QStringLiteral("چلو کره"));
        // Set up before the press, so that the signal cannot come before anyone listens.
        QSignalSpy drafted(section, &FoodInventorySection::recipeDraftFinished);
        press(h.find<AppButton>(QStringLiteral("food_inventory_ai")));
        QVERIFY(drafted.wait(10000));
        QCOMPARE(QString::fromStdString(h.bodiesTo(draftPath, QStringLiteral("POST")).first().dump()),
                 QStringLiteral(R"({"food_name":"چلو کره","venue_id":"vnu-0001"})")); // the new food's venue
        // In the draft's order: two known ingredients, then two new ones, the last of them
        // infinite. The widget names below end in these line indices.
        QCOMPARE(int(state->formula.lines.size()), 4);
        QCOMPARE(state->formula.lines[1].ingredient.id, QStringLiteral("ing-onion")); // matched by name
        QVERIFY(state->formula.lines[2].isNew && state->formula.lines[3].isNew && state->formula.lines[3].isInfinite);
        QCOMPARE(h.find<AppTextField>(QStringLiteral("food_inventory_notes"))->text(),
                 QStringLiteral("برنج را دم کنید و کره را در پایان اضافه کنید."));
        // The new ingredients exist only as lines of the form so far.
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/ingredients"), QStringLiteral("POST")).isEmpty());
        // The price of a new line on its own line, the base price under it.
        QVERIFY(!labelText(h, QStringLiteral("food_formula_new_price_2")).contains(QStringLiteral("(پایه: ")));
        QVERIFY(labelText(h, QStringLiteral("food_formula_new_base_2")).startsWith(QStringLiteral("(پایه: ")));
        // The new lines' heading stays on one line beside its pill.
        auto *freshHeading = h.find<QLabel>(QStringLiteral("food_formula_new_heading"));
        // Waits for the label to be visible, because its height says nothing before the layout has
        // run.
        QTRY_VERIFY(freshHeading->isVisible());
        // Less than two line spacings high means that the text has not wrapped. The measured
        // height is printed on failure.
        QVERIFY2(freshHeading->height() < 2 * freshHeading->fontMetrics().lineSpacing(),
                 qPrintable(QString::number(freshHeading->height())));

        // The new-ingredient sheet edits the line in place; the card follows.
        press(h.find<AppIconButton>(QStringLiteral("food_formula_new_settings_2")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_new_ingredient_sheet")); },
                                5000));
        fill(h.find<AppTextField>(QStringLiteral("food_new_ingredient_name")), QStringLiteral("کره محلی"));
        // The price typed here is per kilogram, the unit the line was drafted with.
        fill(h.find<AppAmountTextField>(QStringLiteral("food_new_ingredient_price"))->textField(),
             QStringLiteral("600000"));
        shootAll(&h.window, QStringLiteral("ingredient_sheet"));
        press(h.find<AppButton>(QStringLiteral("food_new_ingredient_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_new_ingredient_sheet")); },
                                5000));
        QVERIFY(QTest::qWaitFor(
            [&] { return labelText(h, QStringLiteral("food_formula_new_name_2")) == QStringLiteral("کره محلی"); },
            5000));
        // 600,000 per kilogram is kept as 600 per gram, the base unit, and it is this figure that
        // the save sends.
        QCOMPARE(state->formula.lines[2].ingredient.unitPrice, std::optional<double>(600));

        // Quick creation from the picker stores the ingredient and puts it on top.
        press(h.find<AppButton>(QStringLiteral("food_inventory_add")));
        SearchSelectDialogView *picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        picker->setSearchText(QStringLiteral("زیره"));
        // The call does not end before the sheet it opens is dealt with, so it is started on its
        // own. Waiting for it here would keep the steps below from filling that sheet.
        qiro::common::spawn(picker->handleQuickCreate(), QStringLiteral("quick create"));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("ingredient_quick_sheet")); }, 5000));
        // The text searched for in vain becomes the suggested name.
        QCOMPARE(h.find<AppTextField>(QStringLiteral("ingredient_quick_name"))->text(), QStringLiteral("زیره"));
        press(h.find<AppButton>(QStringLiteral("ingredient_quick_create")));
        // The new line goes to the front, so the butter line moves from index 2 to 3 and the water
        // line from 3 to 4.
        QVERIFY(QTest::qWaitFor([&] { return state->formula.lines.size() == 5; }, 10000));
        QCOMPARE(state->formula.lines.front().ingredient.name, QStringLiteral("زیره"));
        QVERIFY(!state->formula.lines.front().isNew);
        const QString cumin = state->formula.lines.front().ingredient.id;
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("food_formula_line_") + cumin); }, 5000));

        // Saved: the two new ingredients are created first, per gram, then the food and its recipe.
        QVERIFY(QTest::qWaitFor([&] { return h.root().branchesLookup().state().valueOrNull() != nullptr; }, 10000));
        fill(h.find<AppTextField>(QStringLiteral("food_form_price")), QStringLiteral("180000"));
        // Holds back the first ingredient request for 1.5 seconds. Without the delay the saving
        // state could be over before the checks below see it.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/ingredients"), std::chrono::milliseconds(1500), 1,
                                  QStringLiteral("POST"));
        press(h.find<AppButton>(QStringLiteral("food_form_save_inventory")));
        // While the new ingredients are made, the tag pills and the choice buttons are out of reach.
        QVERIFY(QTest::qWaitFor([&] { return state->isSaving; }, 5000));
        const auto pills = sheet->findChildren<DietaryTagPill *>();
        QVERIFY(!pills.isEmpty());
        for (DietaryTagPill *pill : pills)
            QVERIFY(!pill->isEnabled());
        auto *groupsPick = h.find<AppButton>(QStringLiteral("food_form_modifier_groups_pick"));
        QVERIFY(groupsPick && !groupsPick->isEnabled());
        // Five requests one after the other: a busy machine takes longer than ten seconds.
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 30000));
        // The list covers the whole test, so its first entry is the cumin that quick creation
        // stored before the save.
        const QList<Json> created = h.bodiesTo(QStringLiteral("/v1/vendor/ingredients"), QStringLiteral("POST"));
        QCOMPARE(created.size(), 3); // cumin, butter, water
        QCOMPARE(created[1]["name"], "کره محلی");
        QCOMPARE(created[1]["unit_category_id"], "uc-weight");
        QCOMPARE(created[1]["unit_price"].get<double>(), 600.0);
        // One price for each of the two branches.
        QCOMPARE(created[1]["branch_prices"].size(), size_t(2));
        QCOMPARE(created[2]["is_infinite"], true);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The new food's id is not known beforehand, so its recipe request is recognised
                // by the method and the end of the path. All five lines must be in it, new ones
                // included.
                for (const auto &r : h.cloud->fake().requests())
                    if (r.method == QLatin1String("PUT") && r.path.endsWith(QLatin1String("/formula")))
                        return r.json()["ingredients"].size() == 5;
                return false;
            },
            10000));
    }

    // A category made from within the form must be selected for the food at once and sent with it,
    // without being picked again.
    void categoryQuickCreateFromTheForm() {
        Harness h;
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/new"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        press(h.find<AppIconButton>(QStringLiteral("food_form_category_quick_create")));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("categoryQuickCreateSheet")); }, 5000));
        fill(h.find<AppTextField>(QStringLiteral("quickCategoryName")), QStringLiteral("دسر"));
        press(h.find<AppButton>(QStringLiteral("quickCategorySubmit")));
        // The id comes from the cloud's answer, so its arrival in the state shows that the
        // category was stored and chosen.
        QVERIFY(QTest::qWaitFor([&] { return state->categoryIds.size() == 1; }, 10000));
        const QString id = state->categoryIds.front();
        auto *chip = h.find<AppSelectableChip>(QStringLiteral("food_form_category_") + id);
        QVERIFY(chip && chip->isSelected());
        QCOMPARE(state->categoryNames.value(id), QStringLiteral("دسر"));
        fill(h.find<AppTextField>(QStringLiteral("food_form_name")), QStringLiteral("بستنی سنتی"));
        fill(h.find<AppTextField>(QStringLiteral("food_form_price")), QStringLiteral("95000"));
        press(h.find<AppButton>(QStringLiteral("food_form_save")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &r :
                     h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/foods"), QStringLiteral("POST")))
                    if (r.json()["category_ids"] == Json::array({id.toStdString()})) return true;
                return false;
            },
            10000));
    }

    // A screen two steps deep steps back one screen at a time, its back arrow shown until the first screen.
    void nestedScreensStepBack() {
        Harness h;
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/fd-0001/edit"));
        QVERIFY(sheet);
        press(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        press(h.find<QWidget>(QStringLiteral("food_form_advanced_tile_unavailability")));
        QVERIFY(QTest::qWaitFor([&] { return sheet->shownScreen() == 2; }, 5000));
        // Lets the change of screens finish, so that the picture shows the new screen at rest.
        QTest::qWait(400);
        shootAll(&h.window, QStringLiteral("unavailability_nested"));
        for (int expected : {1, 0}) {
            // Asked for anew in each round, because every screen has its own content and its own
            // arrow.
            QWidget *back = sheet->currentContent()->backButton();
            QVERIFY(back && back->isVisible());
            press(back);
            QVERIFY(QTest::qWaitFor([&] { return sheet->shownScreen() == expected; }, 5000));
            QTest::qWait(400);
        }
        QVERIFY(!sheet->currentContent()->backButton());
    }

    // The AI writes the description from the name and picks the dietary tags its words suggest.
    void aiWritesTheDescription() {
        Harness h;
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/new"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        auto *write = h.find<QPushButton>(QStringLiteral("food_form_ai_description"));
        QVERIFY(write);
        // Without a name nothing is asked.
        const int toasts = errorToasts(&h.window, QStringLiteral("نام آیتم نامشخص"));
        press(write);
        QVERIFY(QTest::qWaitFor([&] { return errorToasts(&h.window, QStringLiteral("نام آیتم نامشخص")) == toasts + 1; },
                                5000));
        QVERIFY(h.cloud->fake()
                    .requestsTo(QStringLiteral("/v1/vendor/ai/catalog/food-draft"), QStringLiteral("POST"))
                    .isEmpty());
        fill(h.find<AppTextField>(QStringLiteral("food_form_name")), QStringLiteral("سالاد فصل"));
        // The same button as before. With a name in place the request now goes out.
        press(write);
        QVERIFY(QTest::qWaitFor([&] { return !state->description.isEmpty(); }, 10000));
        QVERIFY(state->description.startsWith(QStringLiteral("سالاد فصل")));
        const auto asked = h.bodiesTo(QStringLiteral("/v1/vendor/ai/catalog/food-draft"), QStringLiteral("POST"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0]["name"], "سالاد فصل");
        // Nothing was written yet, so the key is left out instead of being sent empty.
        QVERIFY(!asked[0].contains("existing_description"));
        // Waited for separately, as the tags need not be set at the same moment as the
        // description.
        QVERIFY(QTest::qWaitFor([&] { return state->dietaryTags.size() == 1; }, 5000));
        QCOMPARE(state->dietaryTags.front().name, QStringLiteral("گیاهی"));
        QVERIFY(write->isEnabled());
        shootAll(&h.window, QStringLiteral("form_ai_description"));
        // Asked again, the tag already chosen is not added twice and the typed text goes along.
        press(write);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return h.bodiesTo(QStringLiteral("/v1/vendor/ai/catalog/food-draft"), QStringLiteral("POST")).size() ==
                       2;
            },
            10000));
        // The wait above ends when the request is recorded, not when its answer has been used. The
        // pause gives a doubled tag the time to appear.
        QTest::qWait(200);
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/ai/catalog/food-draft"), QStringLiteral("POST"))[1].contains(
            "existing_description"));
        QCOMPARE(state->dietaryTags.size(), size_t(1));
    }

    // The recipe tab grows the sheet at once: its page is not left at the short
    // height of the mode before until some other event lays the sheet out again.
    void recipeTabGrowsTheSheet() {
        Harness h;
        h.signIn();
        // Sized before the sheet opens, because the height check below is worked out from the
        // window.
        h.window.resize(1280, 800);
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/fd-0001/edit"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        press(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        press(h.find<QWidget>(QStringLiteral("food_form_advanced_tile_inventory")));
        auto *section = h.find<FoodInventorySection>();
        QVERIFY(QTest::qWaitFor([&] { return section->isVisible() && !section->ingredients().empty(); }, 10000));
        // Lets the sheet come to rest at the height of the first mode, so that the growth measured
        // later comes from the tab alone.
        QTest::qWait(500);
        auto *tabs = h.find<AppSlidingTabBar>(QStringLiteral("food_inventory_mode_tabs"));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(2).center().toPoint());
        QVERIFY(QTest::qWaitFor([&] { return state->formula.mode == FoodInventoryMode::formula; }, 3000));
        QTest::qWait(600); // the sheet's 300 ms size change
        QScrollArea *scroll = sheet->currentContent()->scrollArea();
        QVERIFY(scroll);
        const int shown = scroll->viewport()->height();
        const int wanted = scroll->widget()->sizeHint().height();
        // The sheet may take about nine tenths of the window, less 200 for what surrounds the
        // scrolled page. At a height of 800 that is 720 - 200 = 520.
        const int room = int(h.window.height() * 0.9) - 200;
        // A page of 900 has to show at least 520 of it, while a page of 400 has to be shown whole.
        QVERIFY2(shown >= std::min(wanted, room), qPrintable(QStringLiteral("%1 of %2").arg(shown).arg(wanted)));
        shootAll(&h.window, QStringLiteral("recipe_tab"));
    }

    // The categories' search select: a confirmed choice is the food's categories, its chips checked.
    void categoriesChosenBySearch() {
        Harness h;
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/new"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        auto *select = h.find<SearchSelect>(QStringLiteral("food_form_category_select"));
        // Two categories are needed, since two are chosen below.
        QVERIFY(select && select->items().size() >= 2);
        const QString first = select->items()[0].value, second = select->items()[1].value;
        select->open();
        SearchSelectDialogView *picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        QCOMPARE(picker->title(), QStringLiteral("انتخاب دسته‌بندی"));
        // Toggled in the reverse of the list's order, so the test does not lean on the choice
        // following the list.
        picker->toggleSelection(second);
        picker->toggleSelection(first);
        // The choice reaches the form with this confirmation, after both toggles.
        picker->confirm();
        QVERIFY(QTest::qWaitFor([&] { return state->categoryIds.size() == 2; }, 5000));
        QVERIFY(h.find<AppSelectableChip>(QStringLiteral("food_form_category_") + first)->isSelected());
        QVERIFY(h.find<AppSelectableChip>(QStringLiteral("food_form_category_") + second)->isSelected());
        // The select and the state have to agree on the order too, as the lists are compared
        // element by element.
        QCOMPARE(select->selectedValues(), state->categoryIds);
    }
};

// These tests create widgets, so they need a full QApplication, unlike the tests of the bare form
// state.
QTEST_MAIN(FoodSectionsTest)
#include "tst_food_sections.moc"

// The food form's venue select, its branches screen and its statistics screen,
// driven through the real composition root against the stand-in cloud.
#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "harness/app_window_harness.h"
#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "common/sqlite/statement.h"
#include "core/networking/network_service.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/media/image_picker.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/food_branch_overrides_section.h"
#include "features/foods/presentation/foods_pages.h"
#include "features/foods/state/food_form_state.h"
#include "main/root_view.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/inputs/app_price_adjustment_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;
using Json = qiro::common::json::Json;

namespace {

const QString kCentral = QStringLiteral("brn-0001");
const QString kNorth = QStringLiteral("brn-0002");

struct Harness : apptest::PageHarness {
    Harness() : apptest::PageHarness(pageOptions()) {}
    static Options pageOptions() {
        // `find`: any widget of a kind, shown or not, once deferred deletes ran. The sheet's own size change
        // takes longer than the title bar's colours: each shot waits for it.
        Options o{.height = 860,
                  .lanHub = true,
                  .shots = {.prefix = QStringLiteral("food_form"), .settleMs = 190},
                  .findHidden = true};
        o.adjust = [](CompositionRootOptions &r) { r.imagePicker = std::make_unique<FakeImagePicker>(); };
        return o;
    }

    void signIn() { signInWithCode(); }

    QiroBottomSheet *openForm(const QString &route) {
        view->router().go(route);
        if (!QTest::qWaitFor([&] { return find<QiroBottomSheet>(QStringLiteral("food_form_sheet")) != nullptr; },
                             10000))
            return nullptr;
        return find<QiroBottomSheet>(QStringLiteral("food_form_sheet"));
    }

    // A sample food by name, as the cloud lists it.
    Json food(const QString &name) {
        const std::vector<Json> foods = waitFor(root().foodsBackend().listFoods(QStringLiteral("all")));
        for (const Json &f : foods)
            if (f.value("name", std::string()) == name.toStdString()) return f;
        return Json();
    }

    Json storedOverrides(const QString &foodId) {
        return waitFor(root().foodsBackend().getFoodBranchOverrides(foodId));
    }

    int requests(const QString &path, const QString &method) {
        return int(cloud->fake().requestsTo(path, method).size());
    }
};

using apptest::press;

void setCloudReachable(Harness &h, bool reachable) {
    (void)qiro::testkit::setStandInReachable(*h.cloud, reachable);
    for (int i = 0; i < 50 && h.root().networkService().cloudAvailable() != reachable; ++i)
        (void)waitFor(h.root().networkService().checkReachability(false));
}

QString foodId(const Json &food) { return QString::fromStdString(food.value("id", std::string())); }

Json overrideEntry(const QString &branch, bool available, bool outOfStock, Json price) {
    return Json::object({{"branch_id", branch.toStdString()},
                         {"is_available", available},
                         {"is_out_of_stock", outOfStock},
                         {"price_override", price}});
}

const Json *entryOf(const Json &list, const QString &branch) {
    for (const Json &e : list)
        if (e.value("branch_id", std::string()) == branch.toStdString()) return &e;
    return nullptr;
}

using apptest::shootAll;

FoodBranchOverrideItem *branchItem(Harness &h, const QString &branch) {
    return h.find<FoodBranchOverrideItem>(QStringLiteral("food_branch_override_") + branch);
}

// The advanced screen's branches tile, then its screen, once its rows are there.
FoodBranchOverridesSection *openBranches(Harness &h) {
    press(h.find<AppButton>(QStringLiteral("food_form_advanced")));
    auto *tile = h.find<QWidget>(QStringLiteral("food_form_advanced_tile_branches"));
    if (!tile) return nullptr;
    QTest::qWaitFor([&] { return tile->isVisible(); }, 5000);
    press(tile);
    auto *section = h.find<FoodBranchOverridesSection>(QStringLiteral("food_form_branches"));
    if (section) QTest::qWaitFor([&] { return section->isVisible(); }, 5000);
    return section;
}

// The texts the visible labels under `root` show.
QStringList shownTexts(QWidget *root) {
    QStringList out;
    for (auto *l : root->findChildren<ThemedLabel *>())
        if (l->isVisible()) out << l->text();
    return out;
}

} // namespace

class FoodFormScreensTest : public QObject {
    Q_OBJECT

private slots:
    // The stored settings of each branch load into the form, edits of them make
    // the form savable, and the save replaces them on the cloud.
    void branchSettingsLoadEditAndSave() {
        Harness h;
        h.signIn();
        const Json espresso = h.food(QStringLiteral("اسپرسو"));
        const QString id = foodId(espresso);
        QVERIFY(!id.isEmpty());
        // The north branch sells it at its own price and has run out for now.
        waitFor(h.root().foodsBackend().replaceFoodBranchOverrides(
            id, Json::array({overrideEntry(kNorth, true, true, 80000)})));

        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/") + id + QStringLiteral("/edit"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        QVERIFY(state && state->branchOverridesKnown);
        QCOMPARE(int(state->branchOverrides.size()), 1);
        QVERIFY(!state->isFormDirty());
        FoodBranchOverridesSection *section = openBranches(h);
        QVERIFY(section);
        QCOMPARE(section->shown(), FoodBranchOverridesSection::Shown::branches);
        // Every branch of every venue, whatever the food's venue.
        QCOMPARE(section->items().size(), 2);
        QCOMPARE(branchItem(h, kNorth)->subtitleText(), QStringLiteral("فعال (ناموجود موقت)"));
        QCOMPARE(branchItem(h, kCentral)->subtitleText(), QStringLiteral("فعال در این شعبه"));
        // Its own price opens as a fixed price.
        QCOMPARE(branchItem(h, kNorth)->priceField()->pricingType(), PricingOverrideType::absolute);
        QCOMPARE(branchItem(h, kCentral)->priceField()->pricingType(), PricingOverrideType::base);
        QVERIFY(shownTexts(&h.window).contains(QStringLiteral("تنظیمات شعب")));

        // The central branch: its own price, opened from its row.
        auto *central = branchItem(h, kCentral);
        press(central->findChild<QWidget *>(QStringLiteral("food_branch_override_head")));
        QVERIFY(central->isExpanded());
        central->priceField()->setPricingType(PricingOverrideType::absolute);
        central->priceField()->fixedPriceController()->setText(QStringLiteral("۶۰٬۰۰۰"));
        QApplication::processEvents();
        QVERIFY(state->isFormDirty());
        shootAll(&h.window, QStringLiteral("branches"));
        // Unticked, the north branch keeps its stock flag and price, out of reach.
        branchItem(h, kNorth)->availableBox()->setChecked(false);
        QCOMPARE(branchItem(h, kNorth)->subtitleText(), QStringLiteral("غیرفعال در این شعبه"));
        QVERIFY(!branchItem(h, kNorth)->stockSwitch()->isEnabled());

        auto *save = h.find<AppButton>(QStringLiteral("food_form_save_branches"));
        QVERIFY(save && save->isEnabled());
        press(save);
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        const Json stored = h.storedOverrides(id);
        QCOMPARE(stored.size(), size_t(2));
        const Json *north = entryOf(stored, kNorth);
        const Json *centralEntry = entryOf(stored, kCentral);
        QVERIFY(north && centralEntry);
        QCOMPARE((*north)["is_available"], false);
        QCOMPARE((*north)["is_out_of_stock"], true);
        QCOMPARE((*north)["price_override"].get<double>(), 80000.0);
        QCOMPARE((*centralEntry)["price_override"].get<double>(), 60000.0);

        // Opened again: the tile counts the branches with settings of their own.
        sheet = h.openForm(QStringLiteral("/foods/") + id + QStringLiteral("/edit"));
        QVERIFY(sheet);
        press(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        QTest::qWait(300);
        QStringList chips;
        for (auto *chip :
             h.find<QWidget>(QStringLiteral("food_form_advanced_tile_branches"))->findChildren<AppStatusChip *>())
            if (chip->isVisible()) chips << chip->label();
        QCOMPARE(chips, QStringList{QString::fromUtf8("۲ شعبه")});
        shootAll(&h.window, QStringLiteral("advanced"));
    }

    // A stored price equal to the base price opens as the base price, and any
    // touch then reports no price of its own.
    void priceEqualToTheBaseOpensAsBase() {
        Harness h;
        h.signIn();
        const Json espresso = h.food(QStringLiteral("اسپرسو"));
        const QString id = foodId(espresso);
        const Json &raw = espresso["base_price"];
        const double base =
            raw.is_number() ? raw.get<double>() : QString::fromStdString(raw.get<std::string>()).toDouble();
        QVERIFY(base > 0);
        waitFor(h.root().foodsBackend().replaceFoodBranchOverrides(
            id, Json::array({overrideEntry(kCentral, true, false, base)})));
        QVERIFY(h.openForm(QStringLiteral("/foods/") + id + QStringLiteral("/edit")));
        QVERIFY(openBranches(h));
        auto *central = branchItem(h, kCentral);
        QVERIFY(central);
        QCOMPARE(central->priceField()->pricingType(), PricingOverrideType::base);
        central->setExpanded(true);
        QApplication::processEvents();
        press(central->stockSwitch());
        auto *state = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))->findChild<FoodFormState *>();
        const auto entry = state->branchOverride(kCentral);
        QVERIFY(entry);
        QVERIFY((*entry)["price_override"].is_null());
        QCOMPARE((*entry)["is_out_of_stock"], true);
    }

    // Settings that could not be read are never replaced by the form's part of
    // them; the screen says so and reads them again on request.
    void unreadBranchSettingsAreLeftAlone() {
        Harness h;
        h.signIn();
        const QString id = foodId(h.food(QStringLiteral("اسپرسو")));
        waitFor(h.root().foodsBackend().replaceFoodBranchOverrides(
            id, Json::array({overrideEntry(kNorth, false, false, nullptr)})));
        const QString path = QStringLiteral("/v1/vendor/foods/") + id + QStringLiteral("/branch-overrides");
        h.cloud->fake().failNext(path, 500, 1, {}, QStringLiteral("GET"));
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/") + id + QStringLiteral("/edit"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        QVERIFY(!state->branchOverridesKnown);
        FoodBranchOverridesSection *section = openBranches(h);
        QVERIFY(section);
        QCOMPARE(section->shown(), FoodBranchOverridesSection::Shown::overridesFailed);
        shootAll(&h.window, QStringLiteral("branches_unread"));
        // A save of other fields sends no branch settings.
        h.find<AppTextField>(QStringLiteral("food_form_name"))->controller()->setText(QStringLiteral("اسپرسو دوبل"));
        const int puts = h.requests(path, QStringLiteral("PUT"));
        press(h.find<AppButton>(QStringLiteral("food_form_save_branches")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        QCOMPARE(h.requests(path, QStringLiteral("PUT")), puts);
        QCOMPARE(h.storedOverrides(id).size(), size_t(1));

        // The retry reads them.
        h.cloud->fake().failNext(path, 500, 1, {}, QStringLiteral("GET"));
        sheet = h.openForm(QStringLiteral("/foods/") + id + QStringLiteral("/edit"));
        QVERIFY(sheet);
        section = openBranches(h);
        QVERIFY(section);
        QCOMPARE(section->shown(), FoodBranchOverridesSection::Shown::overridesFailed);
        press(h.find<AppButton>(QStringLiteral("food_form_branches_retry")));
        QVERIFY(
            QTest::qWaitFor([&] { return section->shown() == FoodBranchOverridesSection::Shown::branches; }, 10000));
        QCOMPARE(branchItem(h, kNorth)->subtitleText(), QStringLiteral("غیرفعال در این شعبه"));
    }

    // A food that cannot be read opens a sheet that says why, whose retry reads it again into the form.
    // Offline that sheet is the offline one, until the connection returns.
    void unreadFoodOffersARetry() {
        Harness h;
        h.signIn();
        // A food this device never stored and the cloud does not know yet.
        const QString id = QStringLiteral("fd-later");
        h.view->router().go(QStringLiteral("/foods"));
        FoodsListPage *list = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (list = h.find<FoodsListPage>()) && list->isVisible(); }, 10000));
        setCloudReachable(h, false);
        qiro::common::spawn(list->openFoodForm(id), QStringLiteral("food form"));
        QiroBottomSheet *offline = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (offline = h.find<QiroBottomSheet>(QStringLiteral("food_form_offline_sheet"))) != nullptr; },
            15000));
        QVERIFY(offline->findChild<AppOfflineIndicator *>());
        QVERIFY(!h.find<QiroBottomSheet>(QStringLiteral("food_form_error_sheet")));
        const auto titles = [&] {
            QStringList out;
            for (auto *l : h.window.findChildren<ThemedLabel *>())
                if (l->isVisible()) out << l->text();
            return out;
        };
        QVERIFY(QTest::qWaitFor([&] { return titles().contains(QStringLiteral("آفلاین")); }, 2000));
        QVERIFY(titles().contains(QStringLiteral("عدم اتصال به اینترنت")));
        shootAll(&h.window, QStringLiteral("load_offline"));
        setCloudReachable(h, true);
        QiroBottomSheet *error = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (error = h.find<QiroBottomSheet>(QStringLiteral("food_form_error_sheet"))) != nullptr; },
            10000));
        QVERIFY(error->findChild<ErrorBanner *>());
        QVERIFY(!h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")));
        shootAll(&h.window, QStringLiteral("load_error"));
        // Once the cloud has it, the retry reads it into the form.
        h.cloud->db().exec("INSERT INTO catalog_records (kind, id, vendor_id, sort_order, data) "
                           "SELECT kind, 'fd-later', vendor_id, 999, json_set(data, '$.id', 'fd-later') "
                           "FROM catalog_records WHERE kind = 'food' AND id = 'fd-0001'");
        press(h.find<AppButton>(QStringLiteral("food_form_load_retry")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")) != nullptr; },
                                10000));
        QCOMPARE(h.find<AppTextField>(QStringLiteral("food_form_name"))->text(), QStringLiteral("اسپرسو"));
        QVERIFY(!h.find<QiroBottomSheet>(QStringLiteral("food_form_error_sheet")));
        // The first screen is titled with the food's name, and follows it as it is typed.
        const auto shownTitle = [&] {
            for (auto *l : h.window.findChildren<ThemedLabel *>(QStringLiteral("qiro_bottom_sheet_title")))
                if (l->isVisible()) return l->text();
            return QString();
        };
        QVERIFY(QTest::qWaitFor([&] { return shownTitle() == QStringLiteral("اسپرسو"); }, 2000));
        auto *name = h.find<AppTextField>(QStringLiteral("food_form_name"));
        name->controller()->setText(QStringLiteral("اسپرسو دوبل"));
        QVERIFY(QTest::qWaitFor([&] { return shownTitle() == QStringLiteral("اسپرسو دوبل"); }, 2000));
        name->controller()->setText(QString());
        QVERIFY(QTest::qWaitFor([&] { return shownTitle() == QStringLiteral("ویرایش غذا"); }, 2000));
    }

    // A role that may not see the menus gets the notice, and the form's route opens no form over it.
    void formRouteWithoutTheRight() {
        Harness h;
        h.signInWithCode(standin::kWaiterPhone);
        h.view->router().go(QStringLiteral("/foods/fd-0001/edit"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("unauthorized_page_view")); }, 10000));
        const int reads = h.requests(QStringLiteral("/v1/vendor/foods/fd-0001"), QStringLiteral("GET"));
        QTest::qWait(500);
        QVERIFY(!h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")));
        QCOMPARE(h.requests(QStringLiteral("/v1/vendor/foods/fd-0001"), QStringLiteral("GET")), reads);
    }

    // What rides on the saved food and is not kept is told: a refused write of the
    // branch settings or of the recipe (the food itself is saved), and, for a food
    // kept for the sync, the branch settings and recipe it cannot carry.
    void followUpsNotKeptAreTold_data() {
        QTest::addColumn<QString>("food");
        QTest::addColumn<QString>("refused"); // the follow-up route the cloud refuses; empty: offline
        QTest::addColumn<QString>("title");
        QTest::newRow("branch settings refused") << QStringLiteral("اسپرسو") << QStringLiteral("branch-overrides")
                                                 << QStringLiteral("تنظیمات شعب ذخیره نشد");
        QTest::newRow("recipe refused") << QString() << QStringLiteral("formula")
                                        << QStringLiteral("دستور تهیه ذخیره نشد");
        QTest::newRow("offline") << QStringLiteral("اسپرسو") << QString()
                                 << QStringLiteral("بخشی از تغییرات نگه داشته نشد");
    }
    void followUpsNotKeptAreTold() {
        QFETCH(QString, food);
        QFETCH(QString, refused);
        QFETCH(QString, title);
        Harness h;
        h.signIn();
        // A food with a stored recipe, or one whose branch settings change.
        const QString id = food.isEmpty() ? QStringLiteral("fd-0002") : foodId(h.food(food));
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/") + id + QStringLiteral("/edit"));
        QVERIFY(sheet);
        QString pressed = QStringLiteral("food_form_save_branches");
        if (food.isEmpty()) {
            auto *state = sheet->findChild<FoodFormState *>();
            QVERIFY(QTest::qWaitFor([&] { return state->formula.hasLoadedFormula; }, 10000));
            h.find<AppTextField>(QStringLiteral("food_form_name"))->controller()->setText(QStringLiteral("شیر گرم"));
            QApplication::processEvents();
            pressed = QStringLiteral("food_form_save");
        } else {
            QVERIFY(openBranches(h));
            branchItem(h, kCentral)->availableBox()->setChecked(false);
        }
        const QString path = QStringLiteral("/v1/vendor/foods/") + id + u'/' + refused;
        if (refused.isEmpty())
            setCloudReachable(h, false);
        else
            h.cloud->fake().failNext(path, 422, 1, QByteArray(R"({"message":"The given data was invalid."})"),
                                     QStringLiteral("PUT"));
        const auto toldSo = [&] {
            for (QiroToastItem *toast : QiroToast::visibleToasts(&h.window))
                if (toast->kind() == ToastKind::error && toast->accessibleName() == title) return true;
            return false;
        };
        QVERIFY(!toldSo());
        press(h.find<AppButton>(pressed));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        QVERIFY(QTest::qWaitFor(toldSo, 5000));
        if (!refused.isEmpty()) QCOMPARE(h.requests(path, QStringLiteral("PUT")), 1);
        if (refused == QLatin1String("branch-overrides")) QCOMPARE(h.storedOverrides(id).size(), size_t(0));
    }

    // With two venues the form offers them, starts a new food in the selected
    // one, and saves the one chosen; with one venue it is the food's without a select.
    void venueSelectOffersTheVendorsVenues() {
        Harness h;
        h.cloud->db().exec("INSERT INTO venues (id, vendor_id, name) VALUES ('vnu-0002', 'ven-0001', 'رستوران باغ');"
                           "INSERT INTO branches (id, venue_id, name, latitude, longitude, is_active) "
                           "VALUES ('brn-0003', 'vnu-0002', 'شعبه باغ', 35.75, 51.41, 1);");
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/new"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        auto *venue = h.find<VenueSelectorField>(QStringLiteral("food_form_venue"));
        QVERIFY(venue && venue->select());
        QCOMPARE(venue->params().venues.size(), 2);
        QVERIFY(state->venueId.has_value());
        QVERIFY(state->isFormDirty()); // the default venue is a choice of its own
        shootAll(&h.window, QStringLiteral("venue_select"));
        venue->select()->choose(QStringLiteral("vnu-0002"));
        QCOMPARE(state->venueId, std::optional<QString>(QStringLiteral("vnu-0002")));
        h.find<AppTextField>(QStringLiteral("food_form_name"))->controller()->setText(QStringLiteral("کباب باغی"));
        h.find<AppTextField>(QStringLiteral("food_form_price"))->controller()->setText(QStringLiteral("۲۵۰۰۰۰"));
        QApplication::processEvents();
        // The branches screen lists the new venue's branch too.
        FoodBranchOverridesSection *section = openBranches(h);
        QVERIFY(section);
        QCOMPARE(section->items().size(), 3);
        press(h.find<AppButton>(QStringLiteral("food_form_save_branches")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        const Json made = h.food(QStringLiteral("کباب باغی"));
        QCOMPARE(made.value("venue_id", std::string()), std::string("vnu-0002"));
    }

    void oneVenueIsTheFoodsWithoutASelect() {
        Harness h;
        h.signIn();
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/new"));
        QVERIFY(sheet);
        auto *state = sheet->findChild<FoodFormState *>();
        auto *venue = h.find<VenueSelectorField>(QStringLiteral("food_form_venue"));
        QVERIFY(venue && !venue->select());
        QCOMPARE(state->venueId, std::optional<QString>(QStringLiteral("vnu-0001")));
        // A new food has no figures to show yet.
        QVERIFY(!h.find<AppButton>(QStringLiteral("food_form_statistics")));
    }

    // The statistics screen reads the rankings the stand-in computes from its
    // stored orders: a sample order holds one espresso, nothing holds the tea.
    void statisticsComeFromTheStoredOrders() {
        Harness h;
        h.signIn();
        const Json espresso = h.food(QStringLiteral("اسپرسو"));
        QiroBottomSheet *sheet = h.openForm(QStringLiteral("/foods/") + foodId(espresso) + QStringLiteral("/edit"));
        QVERIFY(sheet);
        press(h.find<AppButton>(QStringLiteral("food_form_statistics")));
        EntityMetricView *view = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                view = h.find<EntityMetricView>(QStringLiteral("food_form_statistics_view"));
                return view && view->state() != EntityMetricView::State::loading;
            },
            10000));
        QCOMPARE(view->state(), EntityMetricView::State::record);
        // The figures may come before the sheet has finished moving to their screen.
        QVERIFY(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
        QVERIFY(shownTexts(&h.window).contains(QStringLiteral("آمار و کارایی غذا")));
        // The same figures the orders list holds.
        int orders = 0;
        double revenue = 0;
        for (const Json &o : qiro::testkit::standInOrders(*h.cloud)) {
            if (o.value("status", std::string()) == "cancelled") continue;
            bool has = false;
            for (const Json &line : o["items"])
                if (line.value("food_name", std::string()) == "اسپرسو") {
                    has = true;
                    revenue += line.value("total_price", 0.0);
                }
            orders += has ? 1 : 0;
        }
        QVERIFY(orders > 0);
        RankingsRepository rankings(h.root().cloud().apiClient());
        const auto item = waitFor(rankings.metric(QStringLiteral("foods"), foodId(espresso)));
        QVERIFY(item);
        QCOMPARE(item->ordersCount, orders);
        QCOMPARE(item->totalRevenue, revenue);
        shootAll(&h.window, QStringLiteral("statistics"));

        // A food never ordered has no figures yet.
        sheet->requestClose();
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        const Json tea = h.food(QStringLiteral("چای زعفرانی"));
        QVERIFY(h.openForm(QStringLiteral("/foods/") + foodId(tea) + QStringLiteral("/edit")));
        press(h.find<AppButton>(QStringLiteral("food_form_statistics")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                view = h.find<EntityMetricView>(QStringLiteral("food_form_statistics_view"));
                return view && view->state() != EntityMetricView::State::loading;
            },
            10000));
        QCOMPARE(view->state(), EntityMetricView::State::empty);
    }
};

QTEST_MAIN(FoodFormScreensTest)
#include "tst_food_form_screens.moc"

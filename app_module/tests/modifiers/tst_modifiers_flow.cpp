/*
 * Drives the modifier features through the real application window against a fake cloud, and
 * checks both what the widgets show and which requests reached the cloud. Most tests follow one
 * path: build a Harness, sign in, route to a page, wait until its data is there, act on named
 * widgets, then compare the recorded request bodies with literal JSON. Widgets are found by object
 * name and records by fixed ids such as mg-size, so the tests depend on the names the pages set
 * and on the seed data of the fake cloud. Loading is asynchronous, so a wait has to come before
 * the checks that depend on loaded data. Two of the tests, the cycle check and the table of picker
 * rules, need no harness and call the code directly.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "harness/app_window_harness.h"
#include "qiro_test_paths.h"

#include "common/async/spawn.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/platform/media/image_picker.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/presentation/foods_pages.h"
#include "features/inventory/module/inventory_module.h"
#include "features/modifiers/data/modifier_inventory.h"
#include "features/modifiers/data/modifiers_repository.h"
#include "features/modifiers/module/modifiers_module.h"
#include "features/modifiers/presentation/modifier_cards.h"
#include "features/modifiers/presentation/modifier_pages.h"
#include "features/modifiers/state/modifier_state.h"
#include "features/orders/presentation/place_order/modifier_picker_sheet.h"
#include "features/orders/presentation/place_order/place_order_page.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/app_price_adjustment_field.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"

#include "tests/components/animation_clock.h"

using namespace qiro::app;
using namespace qiro::app::modifiers;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;
using Json = qiro::common::json::Json;

// QTest keeps the values of a data column by their metatype, and the tables below have std::string
// columns that are read back with QFETCH. The macro has to stand at global scope, ahead of the
// first use of the type as a column.
Q_DECLARE_METATYPE(std::string)

namespace {

// The station runs its branch's hub, on the fake clock's own time, in the
// platform's direction, as these tests were written for.
struct Harness : apptest::PageHarness {
    // The options go to the base constructor, so they must be complete before any member of this
    // struct exists.
    Harness() : apptest::PageHarness(pageOptions()) {}
    // Static because it runs while the base is still being constructed, when there is no usable
    // Harness object to call it on.
    static Options pageOptions() {
        Options o{.lanHub = true,
                  .clockAtNow = false,
                  .rightToLeft = false,
                  .shots = {.prefix = QStringLiteral("modifiers")},
                  .findHidden = true,
                  .waitForFirst = true};
        // The hook edits the composition root's options, and the unique_ptr hands the fake over to
        // them, so each harness has a picker of its own and shares none with another test.
        o.adjust = [](CompositionRootOptions &r) { r.imagePicker = std::make_unique<FakeImagePicker>(); };
        return o;
    }
    // The repository that the app's own module holds, so a test that writes or reads here works on
    // the same object graph as the pages it looks at.
    ModifiersRepository &repository() { return root().modifiersModule().repository(); }

    // Checks that the auth controller is idle before it starts the code sign-in. QVERIFY works by
    // a plain return, so it ends this helper rather than the calling test; that is also why the
    // helper returns void.
    void signIn(const QString &phone = standin::kOwnerPhone) {
        QVERIFY(!root().authController().isLoading());
        signInWithCode(phone);
    }

    // The body of the last request to a path.
    Json lastBody(const QString &path, const QString &method) {
        // With no matching request the result is a null Json, which equals none of the expected
        // objects, so a comparison fails rather than crashing on an empty list. The last argument
        // of parse turns exceptions off: a malformed body comes back as a discarded value.
        // Requests are matched on path and method together, because one path can serve both GET
        // and PUT.
        const auto requests = cloud->fake().requestsTo(path, method);
        if (requests.isEmpty()) return Json();
        return Json::parse(requests.last().body.toStdString(), nullptr, false);
    }
    // Serves two kinds of check: that a request went out exactly once, and, compared with zero,
    // that an action sent nothing.
    int count(const QString &path, const QString &method) { return cloud->fake().requestsTo(path, method).size(); }
};

using apptest::fill;
using apptest::findShown;
using apptest::shootAll;
using apptest::tap;

// A click on one tab of the item form's inventory modes (0 none, 1 automatic, 2 formula).
void pickInventoryMode(Harness &h, int index) {
    // The mode tabs belong to the advanced part of the item form, so callers open that part first;
    // waitFind then allows for the time it takes to appear.
    auto *tabs = h.waitFind<AppSlidingTabBar>(QStringLiteral("modifier_item_form_modes"));
    QVERIFY2(tabs, "no inventory modes");
    // The tab bar is one widget that draws its segments, so there is no child to click. The click
    // goes to the middle of the segment's rectangle, given in the bar's own coordinates.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(index).center().toPoint());
    // Confirms that the click landed on the wanted segment, so that a later failure in the form is
    // not mistaken for a missed click.
    QCOMPARE(tabs->selectedIndex(), index);
}

// Returns the first confirm dialog that is visible, or null. Visibility matters because a
// dismissed dialog can still be a child of the window, and the delete test opens a second one
// after the first.
AppConfirmDialog *visibleConfirm(Harness &h) {
    for (AppConfirmDialog *d : h.window.findChildren<AppConfirmDialog *>())
        if (d->isVisible()) return d;
    return nullptr;
}

// Reads the groups through the repository, not from the page's list, so a test can compare what
// the page shows with what the data layer returns. It blocks until the answer is there.
QList<modifiers::ModifierGroup> groupsNow(Harness &h) { return waitFor(h.repository().getAllModifierGroups()); }

// False both when the sheet was not found and when it exists but is hidden, so the same helper can
// be polled for opening and, negated, for closing.
bool sheetOpen(Harness &h, const QString &name) {
    auto *s = h.find<QiroBottomSheet>(name);
    return s && s->isVisible();
}

// A food of the picker's table: one group with the given rules and three items.
Json pickerFood(const Json &group) {
    // Works on a copy, so the caller's rules stay as passed and only the name and items are set
    // here.
    Json g = group;
    g["name"] = "طعم";
    // The three items state their price in three forms: a number, a negative number as text, and
    // text under the key price in place of price_adjustment. With the base of 120000, choosing a
    // and b gives 120000 + 10000 - 5000 = 125000, and c alone gives 122500.5. The totals in the
    // picker table count on all three forms being read.
    g["items"] = Json::array({Json::object({{"id", "a"}, {"name", "الف"}, {"price_adjustment", 10000}}),
                              Json::object({{"id", "b"}, {"name", "ب"}, {"price_adjustment", "-5000"}}),
                              Json::object({{"id", "c"}, {"name", "ج"}, {"price", "2500.50"}})});
    return Json::object({{"name", "غذا"}, {"price", "120000"}, {"modifier_groups", Json::array({g})}});
}

} // namespace

// Each private slot is one test, and a slot whose name ends in _data fills the rows for the slot
// of the same name without that ending. Tests that need the app build a Harness as a local
// variable, so window, session and fake cloud start fresh for each test and for each data row.
class ModifiersFlowTest : public QObject {
    Q_OBJECT

private slots:
    // The library through the real root: the café's groups, search and filter,
    // a drill into a group and its child group, and back.
    void libraryDrillsIntoGroupsAndChildGroups() {
        // One long walk on a single harness: later steps rely on the page and the group stack that
        // the earlier ones left behind, so the order of the blocks matters.
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups"));
        auto *page = h.waitFind<ModifierGroupsListPage>(QStringLiteral("modifier_groups_list_page"));
        QVERIFY(page);
        // The page is found as soon as it exists, which is before its groups arrive. The seed data
        // holds six groups, and waiting for that number keeps the checks below from running on an
        // empty list.
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 6; }, 10000));
        QCOMPARE(page->shownGroups().first().name, QStringLiteral("اندازه")); // sort order
        shootAll(&h.window, QStringLiteral("library"));
        // Filter and search apply together: one optional group matches the query, and the blanks
        // typed around the word do not stop it from matching.
        page->setFilter(QStringLiteral("optional"));
        page->setSearchQuery(QStringLiteral("  سیروپ "));
        QCOMPARE(page->shownGroups().size(), 1);
        // The query is cleared before the next filter is set, so that the count of two required
        // groups rests on the filter alone.
        page->setSearchQuery(QString());
        page->setFilter(QStringLiteral("required"));
        QCOMPARE(page->shownGroups().size(), 2);
        page->setFilter(QStringLiteral("all"));

        // At the list's end the last card clears the floating buttons, above the bottom bar when narrow.
        {
            using Metrics = qiro::app::QiroBottomNavigationMetrics;
            // The scroll area is the reference for the geometry below: card positions are mapped
            // into its viewport, which is the part a user sees.
            auto *scroll = h.find<QScrollArea>(QStringLiteral("modifier_library_scroll"));
            QVERIFY(scroll);
            // Kept so that the window can go back to its starting size after the resizes; the taps
            // later in this test run on that layout.
            const QSize was = h.window.size();
            // Two layouts with two demands: at 600 wide the last card must clear the bar's space
            // plus the floating button, and at the starting width the button alone.
            for (const auto &[width, clearance] :
                 {std::pair{600, Metrics::kBarSpace + Metrics::kFab}, std::pair{was.width(), Metrics::kFab}}) {
                h.window.resize(width, was.height());
                // The lambda is polled, and each try scrolls to the end again, because the scroll
                // range changes while the layout settles after a resize. One scroll before the
                // loop could stop short of the real end.
                QTRY_VERIFY([&] {
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    // Holds the bottom edge of the lowest visible card. It stays 0 when no card is
                    // visible, and the check for more than 0 below keeps an empty list from
                    // passing.
                    int lowest = 0;
                    // The point (0, height) of a card, mapped to the viewport, is its bottom edge
                    // in viewport coordinates. In a viewport 700 high, a lowest edge at 600 leaves
                    // a clearance of 100.
                    for (QWidget *card : scroll->widget()->findChildren<ModifierGroupCard *>())
                        if (card->isVisible())
                            lowest = std::max(lowest, card->mapTo(scroll->viewport(), QPoint(0, card->height())).y());
                    return lowest > 0 && scroll->viewport()->height() - lowest >= clearance;
                }());
            }
            // Above 1440 the cards keep to a centred band of 1440.
            h.window.resize(2000, was.height());
            // Polled as well, since the cards move only once the resize has been laid out.
            QTRY_VERIFY([&] {
                // The margin on each side of the band. For a viewport 2000 wide it is (2000 -
                // 1440) / 2 = 280, so cards must lie between 280 and 1720.
                const int band = (scroll->viewport()->width() - 1440) / 2;
                // Counts the cards that were really measured; without it a page with no visible
                // card would pass the loop untouched.
                int shown = 0;
                for (QWidget *card : scroll->widget()->findChildren<ModifierGroupCard *>()) {
                    if (!card->isVisible()) continue;
                    ++shown;
                    const int left = card->mapTo(scroll->viewport(), QPoint()).x();
                    // One card outside the band fails this try, and the next try measures them
                    // afresh.
                    if (left < band || left + card->width() > scroll->viewport()->width() - band) return false;
                }
                // The margin must be positive too: in a viewport of 1440 or less there would be no
                // band to test, and the edge checks would mean little.
                return band > 0 && shown > 0;
            }());
            // Size and scroll position go back to where they were, so the cards tapped next are
            // laid out as they were at the start.
            h.window.resize(was);
            scroll->verticalScrollBar()->setValue(0);
        }

        // Tapping a card opens the group in place.
        auto *extra = h.waitFind<QWidget>(QStringLiteral("modifier_group_card_mg-extra"));
        // Checked before use, because the next line looks for a child inside this card.
        QVERIFY(extra);
        tap(extra->findChild<AppCard *>(QStringLiteral("modifier_group_card_body")));
        // The stack holds the groups that were entered, not the root, so one step into a group
        // gives a size of 1.
        QCOMPARE(page->stack().size(), 1);
        // The entered level mixes two kinds of card: the group's items, and the child groups that
        // hang under them or under the group.
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("modifier_item_card_mi-cream")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("modifier_child_group_card_mg-topping")));
        // The shot has a formula: its card says so.
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("modifier_item_card_mi-shot"))
                    ->findChild<QWidget *>(QStringLiteral("modifier_item_card_formula")));
        shootAll(&h.window, QStringLiteral("group_level"));
        // The item card itself takes no tap: the library stays on the group's level.
        const QString level = h.view->router().location();
        // The first AppCard below the item card is its visible surface, so this taps the place a
        // user would press.
        tap(h.find<QWidget>(QStringLiteral("modifier_item_card_mi-cream"))->findChild<AppCard *>());
        // Gives navigation that might have been queued by the tap a chance to run; without it the
        // two checks below could pass simply because nothing had been handled yet.
        QApplication::processEvents();
        QCOMPARE(h.view->router().location(), level);
        QVERIFY(!h.find<ModifierItemDetailPage>(QStringLiteral("modifier_item_detail_page")));
        // Its more button opens the options over a copy of the card; the copy's
        // more button closes them with nothing chosen.
        tap(h.find<QWidget>(QStringLiteral("modifier_item_card_mi-cream"))
                ->findChild<AppIconButton *>(QStringLiteral("modifier_item_card_options")));
        // Declared outside the wait, because the lambda both tests the overlay and stores it for
        // the steps that follow.
        QWidget *overlay = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (overlay = findShown(h.window, QStringLiteral("qiro_card_options_overlay"))) != nullptr; },
            5000));
        // Looked up inside the overlay, not in the window: the copy has the same object name as
        // the card it was made from, and a search of the window could return the original.
        auto *copy = overlay->findChild<ModifierItemCard *>(QStringLiteral("modifier_item_card_mi-cream"));
        QVERIFY(copy);
        tap(copy->findChild<AppIconButton *>(QStringLiteral("modifier_item_card_options")));
        QVERIFY(
            QTest::qWaitFor([&] { return !findShown(h.window, QStringLiteral("qiro_card_options_overlay")); }, 5000));
        // Closing the options without a choice must leave the item alone, so no DELETE went out,
        // and the library is still one level deep.
        QCOMPARE(h.count(QStringLiteral("/v1/vendor/modifier-items/mi-cream"), QStringLiteral("DELETE")), 0);
        QCOMPARE(page->stack().size(), 1);
        // The path bar opens the shown group's own page.
        tap(h.waitFind<AppIconButton>(QStringLiteral("modifier_breadcrumb_group_page")));
        // This is a page of its own with its own route, unlike the level shown inside the library,
        // so the location changes here.
        auto *groupPage = h.waitFind<ModifierGroupDetailPage>(QStringLiteral("modifier_group_detail_page"));
        QVERIFY(groupPage);
        QCOMPARE(h.view->router().location(), QStringLiteral("/modifier-groups/mg-extra"));
        QVERIFY(QTest::qWaitFor([&] { return !groupPage->items().isEmpty(); }, 10000));
        // There each item row opens its form, and its end button the item's page,
        // whose child group opens the group's own page.
        tap(h.waitFind<AppIconButton>(QStringLiteral("modifier_group_detail_item_open_mi-cream")));
        auto *itemPage = h.waitFind<ModifierItemDetailPage>(QStringLiteral("modifier_item_detail_page"));
        QVERIFY(itemPage);
        // The page exists before its item has arrived, so the optional is awaited before it is
        // read.
        QVERIFY(QTest::qWaitFor([&] { return itemPage->item().has_value(); }, 10000));
        QCOMPARE(itemPage->item()->id, QStringLiteral("mi-cream"));
        // The item's route carries the group id before the item id.
        QCOMPARE(h.view->router().location(), QStringLiteral("/modifier-items/mg-extra/mi-cream"));
        tap(h.waitFind<AppCard>(QStringLiteral("modifier_item_detail_child_mg-topping")));
        QVERIFY(QTest::qWaitFor(
            [&] { return h.view->router().location() == QStringLiteral("/modifier-groups/mg-topping"); }, 5000));
        // Three pages were pushed on top of the library: the group, the item and the child group.
        // Three pops undo them in reverse, and the library underneath still has its one group on
        // the stack.
        QVERIFY(h.view->router().pop());
        QVERIFY(h.view->router().pop());
        QVERIFY(h.view->router().pop());
        QCOMPARE(page->stack().size(), 1);
        // The record pushed here has an id and a name but no items. The cocoa card that appears
        // shows that the level loads its own content and does not depend on what the passed record
        // holds.
        page->pushGroup(
            modifiers::ModifierGroup::fromJson(Json::parse(R"({"id": "mg-topping", "name": "تاپینگ خامه"})")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("modifier_item_card_mi-topping-cocoa")));
        page->jumpToDepth(5); // beyond the path: nothing
        QCOMPARE(page->stack().size(), 2);
        // Depth counts from zero over the stack, so depth 0 keeps the first group and drops what
        // lies above it. Leaving that last group as well takes popToRoot.
        page->jumpToDepth(0);
        QCOMPARE(page->stack().size(), 1);
        page->popToRoot();
        QVERIFY(page->stack().isEmpty());
    }

    // The group form's bodies, exactly as the cloud receives them.
    void groupFormSendsItsBody_data() {
        // One column per form input, plus the whole expected body as JSON text. The test compares
        // complete objects, so a key that should have been left out fails a row just as a wrong
        // value does.
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<bool>("stackable");
        QTest::addColumn<QString>("cap");
        QTest::addColumn<std::string>("expected");
        // A required group cannot have a least of zero: 0 is typed and 1 is sent.
        QTest::newRow("required raises a zero minimum")
            << true << "0"
            << "2" << false << ""
            << std::string(
                   R"({"name":"طعم","description":"","is_required":true,"is_stackable":false,"min_selections":1,"max_selections":2,"sort_order":0,"is_active":true,"show_on_tv":false,"venue_id":"vnu-0001"})");
        // Two rules in one row: an empty maximum goes out as 1, and the typed cap of 5 leaves no
        // max_item_quantity in the body because the group is not stackable.
        QTest::newRow("empty maximum is one, cap dropped while not stackable")
            << false << "0"
            << "" << false << "5"
            << std::string(
                   R"({"name":"طعم","description":"","is_required":false,"is_stackable":false,"min_selections":0,"max_selections":1,"sort_order":0,"is_active":true,"show_on_tv":false,"venue_id":"vnu-0001"})");
        // The numbers are typed in Persian digits and arrive as the JSON integers 0, 4 and 3. This
        // is the one row in which max_item_quantity appears.
        QTest::newRow("stackable with a Persian cap")
            << false << "۰"
            << "۴" << true << "۳"
            << std::string(
                   R"({"name":"طعم","description":"","is_required":false,"is_stackable":true,"min_selections":0,"max_selections":4,"max_item_quantity":3,"sort_order":0,"is_active":true,"show_on_tv":false,"venue_id":"vnu-0001"})");
        // A cap of zero would allow no unit of any item, so the key is left out even though the
        // group is stackable.
        QTest::newRow("stackable with a zero cap sends none")
            << false << "0"
            << "3" << true << "0"
            << std::string(
                   R"({"name":"طعم","description":"","is_required":false,"is_stackable":true,"min_selections":0,"max_selections":3,"sort_order":0,"is_active":true,"show_on_tv":false,"venue_id":"vnu-0001"})");
    }
    // Runs once per row: fills the create form from the fetched columns, saves, and compares the
    // body of the POST with the expected JSON.
    void groupFormSendsItsBody() {
        QFETCH(bool, required);
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(bool, stackable);
        QFETCH(QString, cap);
        QFETCH(std::string, expected);
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups"));
        auto *page = h.waitFind<ModifierGroupsListPage>(QStringLiteral("modifier_groups_list_page"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 6; }, 10000));
        // Spawned, not waited for: the test has to go on and work the sheet that this task opens.
        qiro::common::spawn(page->openCreateGroupModal(), QStringLiteral("form"));
        QVERIFY(QTest::qWaitFor([&] { return sheetOpen(h, QStringLiteral("modifier_group_form_sheet")); }, 10000));
        fill(h.find<AppTextField>(QStringLiteral("modifier_group_form_name")), QStringLiteral("طعم"));
        if (stackable) tap(h.find<AppSwitch>(QStringLiteral("modifier_group_form_stackable")));
        // The minimum is typed before the required switch is tapped, so the first row really
        // starts from a zero that the form has to raise.
        fill(h.find<AppTextField>(QStringLiteral("modifier_group_form_min")), min);
        if (required) tap(h.find<AppSwitch>(QStringLiteral("modifier_group_form_required")));
        fill(h.find<AppTextField>(QStringLiteral("modifier_group_form_max")), max);
        // The cap is filled in each row, stackable or not, because the second row needs a typed
        // cap that the form then leaves out.
        fill(h.find<AppTextField>(QStringLiteral("modifier_group_form_cap")), cap);
        // One row is enough for the pictures; the shot name is fixed, so further rows would take
        // the same picture again.
        if (QTest::currentDataTag() == QLatin1String("stackable with a Persian cap"))
            shootAll(&h.window, QStringLiteral("group_form"));
        auto *save = h.find<AppButton>(QStringLiteral("modifier_group_form_save"));
        QVERIFY(save->isEnabled());
        tap(save);
        // The sheet closes after a successful save, so once it has gone the POST has been recorded
        // and can be compared.
        QVERIFY(QTest::qWaitFor([&] { return !sheetOpen(h, QStringLiteral("modifier_group_form_sheet")); }, 10000));
        QCOMPARE(h.lastBody(QStringLiteral("/v1/vendor/modifier-groups"), QStringLiteral("POST")),
                 Json::parse(expected));
        // Six seeded groups and the new one: the library behind the sheet picks up the addition
        // without being reopened.
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 7; }, 10000));
    }

    // With two venues the form offers them in the shared venue select and saves the one chosen;
    // a save closes the sheet without a message of its own.
    void groupFormChoosesAmongVenues() {
        Harness h;
        // Written to the fake cloud's database before sign-in, so that the venue and its branch
        // are already there for whatever the app reads on entry.
        h.cloud->db().exec("INSERT INTO venues (id, vendor_id, name) VALUES ('vnu-0002', 'ven-0001', 'رستوران باغ');"
                           "INSERT INTO branches (id, venue_id, name, latitude, longitude, is_active) "
                           "VALUES ('brn-0003', 'vnu-0002', 'شعبه باغ', 35.75, 51.41, 1);");
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups"));
        auto *page = h.waitFind<ModifierGroupsListPage>(QStringLiteral("modifier_groups_list_page"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 6; }, 10000));
        qiro::common::spawn(page->openCreateGroupModal(), QStringLiteral("form"));
        QVERIFY(QTest::qWaitFor([&] { return sheetOpen(h, QStringLiteral("modifier_group_form_sheet")); }, 10000));
        auto *venue = h.find<VenueSelectorField>(QStringLiteral("modifier_group_form_venue"));
        QVERIFY(venue);
        // The selector field is there before its inner select; select() stays null until that has
        // been built, and the steps below use it.
        QVERIFY(QTest::qWaitFor([&] { return venue->select() != nullptr; }, 5000));
        QCOMPARE(venue->params().venues.size(), 2);
        // The form starts on the seeded venue. That makes the later value meaningful: vnu-0002 can
        // get into the body only through the choice made here.
        QCOMPARE(venue->params().selectedVenueId, std::optional<QString>(standin::kVenueId));
        venue->select()->choose(QStringLiteral("vnu-0002"));
        // The choice comes back to the field through its parameters, so the test waits for it
        // before saving.
        QVERIFY(QTest::qWaitFor(
            [&] { return venue->params().selectedVenueId == std::optional<QString>(QStringLiteral("vnu-0002")); },
            5000));
        fill(h.find<AppTextField>(QStringLiteral("modifier_group_form_name")), QStringLiteral("سس باغ"));
        shootAll(&h.window, QStringLiteral("group_form_venues"));
        tap(h.find<AppButton>(QStringLiteral("modifier_group_form_save")));
        QVERIFY(QTest::qWaitFor([&] { return !sheetOpen(h, QStringLiteral("modifier_group_form_sheet")); }, 10000));
        // Only the venue is compared here; the rest of the body is covered by the table of the
        // previous test.
        QCOMPARE(h.lastBody(QStringLiteral("/v1/vendor/modifier-groups"), QStringLiteral("POST"))["venue_id"],
                 Json("vnu-0002"));
        // Lets pending events run, so that a second toast, if one was on its way, would be there
        // to be counted.
        QApplication::processEvents();
        // The save says so, and nothing else does.
        const auto toasts = QiroToast::visibleToasts(&h.window);
        // Exactly one toast, of the success kind, whose text contains the name typed above.
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->kind(), ToastKind::success);
        QCOMPARE(toasts.first()->accessibleDescription(), QStringLiteral("گروه «سس باغ» با موفقیت ایجاد شد."));
    }

    // A branch list that failed to load shows no branch section, not the text that there are no branches.
    void failedBranchListShowsNoSection() {
        Harness h;
        // Armed before sign-in, so the branch list fails whichever part of the app asks for it
        // first. The method is given so that the failure applies to reads.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/lookups/branches"), 500, 50, QByteArray(),
                                 QStringLiteral("GET"));
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups"));
        auto *page = h.waitFind<ModifierGroupsListPage>(QStringLiteral("modifier_groups_list_page"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 6; }, 10000));
        qiro::common::spawn(page->openEditGroupModal(page->shownGroups().first()), QStringLiteral("edit"));
        QVERIFY(QTest::qWaitFor([&] { return sheetOpen(h, QStringLiteral("modifier_group_form_sheet")); }, 10000));
        // The branch section belongs to the advanced part, so that part has to be open; otherwise
        // the section would be hidden for a different reason and the check would show nothing.
        tap(h.find<AppButton>(QStringLiteral("modifier_group_form_advanced")));
        QApplication::processEvents();
        auto *box = h.find<QWidget>(QStringLiteral("modifier_group_form_branches"));
        // The container must exist and yet be hidden. Testing visibility alone through a null
        // pointer would crash, and a renamed widget should fail here with a clear line.
        QVERIFY(box);
        QVERIFY(!box->isVisible());
        // Looks through the visible labels of the whole window for a fragment of the message that
        // there are no branches, so the message is caught wherever it might be drawn.
        for (QLabel *l : h.window.findChildren<QLabel *>())
            QVERIFY(!(l->isVisible() && l->text().contains(QStringLiteral("هیچ شعبه‌ای"))));
    }

    // Editing a group: nothing to save until something changes; each touched branch is sent, in the order
    // touched, also one switched back; the title follows the name and the chip the active switch.
    void groupEditSendsBranchAvailability() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups"));
        auto *page = h.waitFind<ModifierGroupsListPage>(QStringLiteral("modifier_groups_list_page"));
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 6; }, 10000));
        // The first group in sort order is mg-size, named اندازه; the paths checked at the end of
        // this test use that id.
        qiro::common::spawn(page->openEditGroupModal(page->shownGroups().first()), QStringLiteral("edit"));
        // Waits for the loaded name, not just for the sheet, so that the checks of the untouched
        // form do not run on a form that is still empty.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *name = h.find<AppTextField>(QStringLiteral("modifier_group_form_name"));
                return name && name->text() == QStringLiteral("اندازه");
            },
            10000));
        auto *save = h.find<AppButton>(QStringLiteral("modifier_group_form_save"));
        // A loaded form equals its record, so there is nothing to save yet.
        QVERIFY(!save->isEnabled());
        auto *title = h.find<QLabel>(QStringLiteral("qiro_bottom_sheet_title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("اندازه"));
        QVERIFY(h.find<QWidget>(QStringLiteral("modifier_group_form_status_active"))->isVisible());
        // Switched off here and on again below. The chip is checked in between, and the value ends
        // where it began, which is why the PUT still carries is_active as true.
        tap(h.find<AppSwitch>(QStringLiteral("modifier_group_form_active")));
        QVERIFY(h.find<QWidget>(QStringLiteral("modifier_group_form_status_inactive"))->isVisible());
        QVERIFY(!h.find<QWidget>(QStringLiteral("modifier_group_form_status_active"))->isVisible());
        tap(h.find<AppSwitch>(QStringLiteral("modifier_group_form_active")));
        // An empty name makes the title fall back to the generic text for editing a group; typing
        // the old name again brings the title back and leaves the name unchanged for the save.
        fill(h.find<AppTextField>(QStringLiteral("modifier_group_form_name")), QString());
        QCOMPARE(title->text(), QStringLiteral("ویرایش گروه"));
        fill(h.find<AppTextField>(QStringLiteral("modifier_group_form_name")), QStringLiteral("اندازه"));
        QCOMPARE(title->text(), QStringLiteral("اندازه"));
        tap(h.find<AppButton>(QStringLiteral("modifier_group_form_advanced")));
        // Waited for, because the branch switches appear after the advanced part has been opened.
        auto *north = h.waitFind<AppSwitch>(QStringLiteral("modifier_group_form_branch_") + standin::kBranchNorthId);
        QVERIFY(north);
        // One tap turns the north branch off, so its override goes out with is_available false.
        tap(north);
        auto *center = h.find<AppSwitch>(QStringLiteral("modifier_group_form_branch_") + standin::kBranchCenterId);
        QVERIFY(center);
        // Two taps bring the centre branch back to available. It has still been touched, so it is
        // sent, with is_available true.
        tap(center);
        tap(center);
        shootAll(&h.window, QStringLiteral("group_form_branches"));
        auto *saveBranches = h.find<AppButton>(QStringLiteral("modifier_group_form_save_branches"));
        // The name and the active switch are back at their loaded values, so it is the touched
        // branches that enable this button.
        QVERIFY(QTest::qWaitFor([&] { return saveBranches->isEnabled(); }, 5000));
        tap(saveBranches);
        QVERIFY(QTest::qWaitFor([&] { return !sheetOpen(h, QStringLiteral("modifier_group_form_sheet")); }, 10000));
        // The group's own PUT goes out too, although its values are the loaded ones; the branch
        // changes travel as separate requests.
        QCOMPARE(
            h.lastBody(QStringLiteral("/v1/vendor/modifier-groups/mg-size"), QStringLiteral("PUT")),
            Json::parse(
                R"({"name":"اندازه","description":"","is_required":true,"is_stackable":false,"min_selections":1,"max_selections":1,"sort_order":1,"is_active":true,"show_on_tv":false,"venue_id":"vnu-0001"})"));
        const QString branches = QStringLiteral("/v1/vendor/branches/");
        QCOMPARE(h.lastBody(branches + standin::kBranchNorthId + QStringLiteral("/modifier-group-overrides/mg-size"),
                            QStringLiteral("PUT")),
                 Json::parse(R"({"is_available":false})"));
        const QString centerPath =
            branches + standin::kBranchCenterId + QStringLiteral("/modifier-group-overrides/mg-size");
        QCOMPARE(h.lastBody(centerPath, QStringLiteral("PUT")), Json::parse(R"({"is_available":true})"));
        // Gathers the override paths in the order in which the cloud received them. The exact
        // comparison shows north before centre, and one request for the centre branch despite its
        // two taps.
        QStringList overrides;
        for (const auto &r : h.cloud->fake().requests())
            if (r.path.contains(QStringLiteral("/modifier-group-overrides/"))) overrides << r.path;
        QCOMPARE(overrides,
                 (QStringList{branches + standin::kBranchNorthId + QStringLiteral("/modifier-group-overrides/mg-size"),
                              centerPath}));
    }

    // Past the cloud's first page: the library and the child-group picker list every group.
    void listsReadPastTheFirstPage() {
        Harness h;
        h.signIn();
        // Fourteen groups on top of the six seeded ones make 20. Their sort orders run from 10 to
        // 23.
        for (int i = 0; i < 14; ++i) {
            const Json body = Json::object({{"name", QStringLiteral("گروه %1").arg(i + 1).toStdString()},
                                            {"min_selections", 0},
                                            {"max_selections", 1},
                                            {"sort_order", 10 + i}});
            waitFor(h.repository().api().createModifierGroup(body));
        }
        // Shows that one page of the cloud holds 15 of the 20 groups. If the page were larger, the
        // counts below would say nothing about reading a second page.
        const ApiResponse<QList<modifiers::ModifierGroup>> first = waitFor(h.repository().api().getModifierGroups(1));
        QCOMPARE(first.data.size(), 15);
        h.view->router().go(QStringLiteral("/modifier-groups"));
        auto *page = h.waitFind<ModifierGroupsListPage>(QStringLiteral("modifier_groups_list_page"));
        QVERIFY(page);
        // All 20 records are known to the page at this point, while the cards for them are still
        // being built in steps.
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 20; }, 10000));
        // Cards are made a batch at a time; the list's end makes the rest.
        QVERIFY(QTest::qWaitFor([&] { return page->rootCardCount() == ModifierGroupsListPage::kCardsPerBatch; }, 5000));
        auto *bar = page->findChild<QScrollArea *>(QStringLiteral("modifier_library_scroll"))->verticalScrollBar();
        // Each try jumps to the current end of the list. A new batch makes the list longer and
        // moves the end, so the jump is repeated until there are 20 cards.
        QVERIFY(QTest::qWaitFor(
            [&] {
                bar->setValue(bar->maximum());
                return page->rootCardCount() == 20;
            },
            5000));

        // The last group (page two) is offered as a child of the size group.
        qiro::common::spawn(page->openAddChildGroupModal(QStringLiteral("mg-size")), QStringLiteral("child"));
        QVERIFY(QTest::qWaitFor([&] { return sheetOpen(h, QStringLiteral("child_group_form_sheet")); }, 10000));
        auto *picker = h.waitFind<AppButton>(QStringLiteral("child_group_form_picker"));
        // The picker button is enabled once its choices are there, so tapping it earlier would
        // open nothing.
        QVERIFY(QTest::qWaitFor([&] { return picker->isEnabled(); }, 10000));
        tap(picker);
        // Set from within the wait: topView gives null until the dialog is on the window.
        SearchSelectDialogView *dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        const QStringList offered = dialog->shownValues();
        QVERIFY(!offered.contains(QStringLiteral("mg-size"))); // never its own child
        // The id was given out by the cloud, so it is read back here rather than written as a
        // literal.
        const QString last = groupsNow(h).last().id;
        QVERIFY2(offered.contains(last), qPrintable(offered.join(',')));
        dialog->toggleSelection(last);
        // The button takes the chosen group's name as its accessible name, which shows that the
        // choice reached the form before it is saved.
        QVERIFY(QTest::qWaitFor([&] { return picker->accessibleName() == groupsNow(h).last().name; }, 5000));
        shootAll(&h.window, QStringLiteral("child_group_form"));
        auto *save = h.find<AppButton>(QStringLiteral("child_group_form_save"));
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 5000));
        tap(save);
        QVERIFY(QTest::qWaitFor([&] { return !sheetOpen(h, QStringLiteral("child_group_form_sheet")); }, 10000));
        const Json body =
            h.lastBody(QStringLiteral("/v1/vendor/modifier-groups/mg-size/child-groups"), QStringLiteral("POST"));
        // Nothing but the child was chosen, so the other values are the form's defaults: optional,
        // not stackable, zero to one selection. The id is put in through arg, as it is known only
        // at run time.
        QCOMPARE(
            body,
            Json::parse(
                QStringLiteral(
                    R"({"child_modifier_group_id":"%1","is_required":false,"is_stackable":false,"min_selections":0,"max_selections":1,"sort_order":0,"is_active":true})")
                    .arg(last)
                    .toStdString()));
    }

    // Ids from the cloud stay one segment of the path: none reaches another route or the query.
    void idsStayOneSegment() {
        Harness h;
        h.signIn();
        ModifiersApi &api = h.repository().api();
        // Drops the requests made by sign-in and start-up, so that the list compared below comes
        // from the four calls that follow.
        h.cloud->fake().clearRequests();
        // Runs a call to its end and swallows any error. These ids belong to no record, so an
        // error answer is acceptable; what counts is the address that was requested.
        const auto attempt = [](auto task) {
            try {
                waitFor(std::move(task));
            } catch (...) {
            }
        };
        // Four separators that could change a route if they were sent raw: a slash, a question
        // mark, a hash, and a slash with two dots.
        attempt(api.getModifierGroup(QStringLiteral("mg-size/items")));
        attempt(api.deleteModifierItem(QStringLiteral("mi-shot?all=1")));
        attempt(api.removeChildGroup(QStringLiteral("mg-extra"), QStringLiteral("mg-topping#x")));
        attempt(api.updateModifierGroupOverride(QStringLiteral("brn/../x"), QStringLiteral("mg-size"),
                                                Json::object({{"is_available", false}})));
        QStringList sent;
        // rawPath is the path as it was sent, with its escapes still in place. Each of the four
        // calls has at least one escaped character, so the percent sign picks them out.
        for (const auto &r : h.cloud->fake().requests())
            if (r.rawPath.contains('%')) sent << r.method + u' ' + QString::fromLatin1(r.rawPath);
        // Sent raw, mg-size/items would name the item list of mg-size; as mg-size%2Fitems it stays
        // one odd id. In the same way ? becomes %3F and = becomes %3D, so no query starts, and #
        // becomes %23, so the path is not cut there.
        QCOMPARE(sent, (QStringList{
                           QStringLiteral("GET /v1/vendor/modifier-groups/mg-size%2Fitems"),
                           QStringLiteral("DELETE /v1/vendor/modifier-items/mi-shot%3Fall%3D1"),
                           QStringLiteral("DELETE /v1/vendor/modifier-groups/mg-extra/child-groups/mg-topping%23x"),
                           QStringLiteral("PUT /v1/vendor/branches/brn%2F..%2Fx/modifier-group-overrides/mg-size")}));
        // Nothing was removed: the group is still there.
        const QList<modifiers::ModifierGroup> groups = groupsNow(h);
        // The override and the deletions named ids close to real ones, such as mg-size, so this
        // makes sure the real group outlived them.
        QVERIFY(std::any_of(groups.begin(), groups.end(),
                            [](const modifiers::ModifierGroup &g) { return g.id == QLatin1String("mg-size"); }));
    }

    // Asks whether hanging a group under A would close a ring. B holds C and C holds A, so A over
    // B gives A, B, C, A: a cycle. D has no children and is fine. The third group repeats B and C
    // inside itself without reaching A, and the answer must still be false.
    void cycleCheck() {
        const modifiers::ModifierGroup b = modifiers::ModifierGroup::fromJson(
            Json::parse(R"({"id": "B", "child_groups": [{"id": "C", "child_groups": [{"id": "A"}]}]})"));
        const modifiers::ModifierGroup d = modifiers::ModifierGroup::fromJson(Json::parse(R"({"id": "D"})"));
        const modifiers::ModifierGroup loop = modifiers::ModifierGroup::fromJson(Json::parse(
            R"({"id": "B", "child_groups": [{"id": "C", "child_groups": [{"id": "B", "child_groups": [{"id": "C"}]}]}]})"));
        QVERIFY(wouldCreateCycle(b, QStringLiteral("A")));
        QVERIFY(!wouldCreateCycle(d, QStringLiteral("A")));
        QVERIFY(!wouldCreateCycle(loop, QStringLiteral("A")));
    }

    // The item form's bodies for what is typed.
    void itemFormSendsItsBody_data() {
        // Inputs are typed as text and the expected body is complete, as in the group form's
        // table. The mode is none or auto here; the formula mode has its own test.
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<std::string>("expected");
        // The sign survives, and a description made of two blanks goes out as null, not as text.
        QTest::newRow("negative price, blank description is null")
            << "-2500"
            << "  "
            << "none"
            << std::string(
                   R"({"name":"بدون شکر","description":null,"price_adjustment":-2500.0,"sort_order":0,"is_active":true,"show_on_tv":true})");
        // The price field is emptied and 0.0 is sent, so the key is present even without a typed
        // price.
        QTest::newRow("cleared price is zero")
            << ""
            << "کم شیرین"
            << "none"
            << std::string(
                   R"({"name":"بدون شکر","description":"کم شیرین","price_adjustment":0.0,"sort_order":0,"is_active":true,"show_on_tv":true})");
        // Persian digits give 15000.0. The automatic mode adds four keys to the body; the test
        // picks no unit category, so uc-count is what the form chose by itself.
        QTest::newRow("Persian digits, automatic stock item")
            << "۱۵۰۰۰"
            << ""
            << "auto"
            << std::string(
                   R"({"name":"بدون شکر","description":null,"price_adjustment":15000.0,"sort_order":0,"is_active":true,"show_on_tv":true,"auto_create_ingredient":true,"unit_category_id":"uc-count","formula_quantity":1.0,"formula_type":"retail"})");
    }
    // Opens a new item on the page of mg-extra, fills it from the row and compares the POST. The
    // row decides whether the basic or the advanced save button is pressed.
    void itemFormSendsItsBody() {
        QFETCH(QString, price);
        QFETCH(QString, description);
        QFETCH(QString, mode);
        QFETCH(std::string, expected);
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups/mg-extra"));
        auto *page = h.waitFind<ModifierGroupDetailPage>(QStringLiteral("modifier_group_detail_page"));
        QVERIFY(page);
        // The seeded group has two items; the count goes to 3 after the save, at the end of the
        // test.
        QVERIFY(QTest::qWaitFor([&] { return page->items().size() == 2; }, 10000));
        if (price == QLatin1String("-2500")) shootAll(&h.window, QStringLiteral("group_detail"));
        // std::nullopt stands for a new item; the load test below passes an id to open an existing
        // one.
        qiro::common::spawn(page->openItemForm(std::nullopt), QStringLiteral("item form"));
        QVERIFY(QTest::qWaitFor([&] { return sheetOpen(h, QStringLiteral("modifier_item_form_sheet")); }, 10000));
        QVERIFY(!h.find<AppButton>(QStringLiteral("modifier_item_form_save"))->isEnabled()); // untouched
        fill(h.find<AppTextField>(QStringLiteral("modifier_item_form_name")), QStringLiteral("بدون شکر"));
        fill(h.find<AppTextField>(QStringLiteral("modifier_item_form_price")), price);
        fill(h.find<AppTextField>(QStringLiteral("modifier_item_form_description")), description);
        // The field shows its number in a formatted way: -2500 reads as -۲٬۵۰۰, with Persian
        // digits and a thousands separator, while the body still carries the plain number.
        if (price == QLatin1String("-2500"))
            QCOMPARE(h.find<AppTextField>(QStringLiteral("modifier_item_form_price"))->text(),
                     QString::fromUtf8("-۲٬۵۰۰"));
        if (mode == QLatin1String("auto")) {
            tap(h.find<AppButton>(QStringLiteral("modifier_item_form_advanced")));
            pickInventoryMode(h, 1);
            // The unit category button comes with the automatic mode, so waiting for it makes sure
            // the mode is in effect before the save.
            QVERIFY(h.waitFind<AppButton>(QStringLiteral("modifier_item_form_unit_category")));
            shootAll(&h.window, QStringLiteral("item_form_auto"));
        }
        // The form has two save buttons, and with the advanced part open the one that belongs to
        // that part is used.
        auto *save =
            h.find<AppButton>(mode == QLatin1String("auto") ? QStringLiteral("modifier_item_form_save_advanced")
                                                            : QStringLiteral("modifier_item_form_save"));
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 5000));
        tap(save);
        QVERIFY(QTest::qWaitFor([&] { return !sheetOpen(h, QStringLiteral("modifier_item_form_sheet")); }, 10000));
        QCOMPARE(h.lastBody(QStringLiteral("/v1/vendor/modifier-groups/mg-extra/items"), QStringLiteral("POST")),
                 Json::parse(expected));
        // The page lists the new item without being opened again.
        QVERIFY(QTest::qWaitFor([&] { return page->items().size() == 3; }, 10000));
    }

    // A new item whose formula step failed exists in the cloud: the next save
    // updates it rather than creating it again.
    void retriedItemSaveUpdatesTheCreatedItem() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups/mg-extra"));
        auto *page = h.waitFind<ModifierGroupDetailPage>(QStringLiteral("modifier_group_detail_page"));
        QVERIFY(QTest::qWaitFor([&] { return page->items().size() == 2; }, 10000));
        qiro::common::spawn(page->openItemForm(std::nullopt), QStringLiteral("item form"));
        QVERIFY(QTest::qWaitFor([&] { return sheetOpen(h, QStringLiteral("modifier_item_form_sheet")); }, 10000));
        fill(h.find<AppTextField>(QStringLiteral("modifier_item_form_name")), QStringLiteral("شکلات تلخ"));
        fill(h.find<AppTextField>(QStringLiteral("modifier_item_form_price")), QStringLiteral("9000"));
        // The formula editor sits in the advanced part, so this tap has to come before the mode is
        // picked.
        tap(h.find<AppButton>(QStringLiteral("modifier_item_form_advanced")));
        pickInventoryMode(h, 2);
        tap(h.waitFind<AppButton>(QStringLiteral("modifier_formula_add")));
        SearchSelectDialogView *dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        // Choosing an ingredient adds a line named after its id, and the quantity field below is
        // found by the same id.
        dialog->toggleSelection(QStringLiteral("ing-rice"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("modifier_formula_line_ing-rice")));
        // Persian digits around an ASCII point, read as 2.5 in the body checked at the end.
        fill(h.find<AppTextField>(QStringLiteral("modifier_formula_quantity_ing-rice")), QStringLiteral("۲.۵"));
        shootAll(&h.window, QStringLiteral("item_form_formula"));
        // The stand-in numbers its records in order: the new item is the first made here.
        const QString formulaPath = QStringLiteral("/v1/vendor/modifier-items/mi-101/formula");
        // Armed for PUT on the formula path alone, so the request that creates the item goes
        // through and the second step of the save is the one that fails.
        h.cloud->fake().failNext(formulaPath, 500, 1, QByteArray(), QStringLiteral("PUT"));
        auto *save = h.find<AppButton>(QStringLiteral("modifier_item_form_save_advanced"));
        tap(save);
        // Waits until the failing request has arrived; before that, an enabled save button could
        // simply mean that the save had not started.
        QVERIFY(QTest::qWaitFor([&] { return h.count(formulaPath, QStringLiteral("PUT")) == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 10000));
        // A half-finished save keeps the sheet open with its input, so that the user can try
        // again.
        QVERIFY(sheetOpen(h, QStringLiteral("modifier_item_form_sheet")));
        tap(save);
        QVERIFY(QTest::qWaitFor([&] { return !sheetOpen(h, QStringLiteral("modifier_item_form_sheet")); }, 10000));
        // The heart of the test: over two saves there is one POST, and the second save goes out as
        // a PATCH on the created id. Another POST would leave the item in the group twice.
        QCOMPARE(h.count(QStringLiteral("/v1/vendor/modifier-groups/mg-extra/items"), QStringLiteral("POST")), 1);
        QCOMPARE(h.count(QStringLiteral("/v1/vendor/modifier-items/mi-101"), QStringLiteral("PATCH")), 1);
        // The body of the retry carries the whole formula again, with the line typed before the
        // failure.
        QCOMPARE(
            h.lastBody(formulaPath, QStringLiteral("PUT")),
            Json::parse(
                R"({"notes":null,"formula_type":"recipe","is_active":true,"ingredients":[{"ingredient_id":"ing-rice","quantity":2.5}]})"));
        QVERIFY(QTest::qWaitFor([&] { return page->items().size() == 3; }, 10000));
    }

    // An item whose load failed cannot be saved over with the form's defaults.
    void itemFormWaitsForItsItem() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups/mg-milk"));
        auto *page = h.waitFind<ModifierGroupDetailPage>(QStringLiteral("modifier_group_detail_page"));
        // Loaded before the failure is armed, so the page itself cannot use it up.
        QVERIFY(QTest::qWaitFor([&] { return page->items().size() == 4; }, 10000));
        // Placed just before the form opens, so the form's own GET for the item is the request
        // that fails.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/modifier-items/mi-milk-oat"), 500, 1, QByteArray(),
                                 QStringLiteral("GET"));
        qiro::common::spawn(page->openItemForm(QStringLiteral("mi-milk-oat")), QStringLiteral("item form"));
        // The retry button appears only as a result of the failed load here, so finding it also
        // proves that the failure reached the form.
        auto *retry = h.waitFind<AppButton>(QStringLiteral("modifier_item_form_retry"));
        QVERIFY(retry);
        auto *save = h.find<AppButton>(QStringLiteral("modifier_item_form_save"));
        // In a form that was ready this would be enough to enable saving. With the load failed,
        // the button must stay off, or the defaults of the other fields would overwrite the stored
        // item.
        fill(h.find<AppTextField>(QStringLiteral("modifier_item_form_name")), QStringLiteral("چیزی"));
        QVERIFY(!save->isEnabled());
        shootAll(&h.window, QStringLiteral("item_form_load_failed"));
        tap(retry);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The loaded name takes the place of the text typed during the failure, so
                // leftovers do not count as a change.
                return h.find<AppTextField>(QStringLiteral("modifier_item_form_name"))->text() ==
                       QStringLiteral("شیر جو دوسر");
            },
            10000));
        QVERIFY(!save->isEnabled()); // loaded and untouched
        // Up to this point no PATCH has gone out, neither from the failed form nor from the retry.
        QCOMPARE(h.count(QStringLiteral("/v1/vendor/modifier-items/mi-milk-oat"), QStringLiteral("PATCH")), 0);

        // A price of its own in the second branch, sent as that branch's override.
        tap(h.find<AppButton>(QStringLiteral("modifier_item_form_advanced")));
        // A branch's tile is opened first, because its price field is inside.
        tap(h.waitFind<QWidget>(QStringLiteral("modifier_item_form_branch_expand_") + standin::kBranchNorthId));
        auto *northPrice = h.waitFind<AppPriceAdjustmentField>(QStringLiteral("modifier_item_form_branch_price_") +
                                                               standin::kBranchNorthId);
        QVERIFY(northPrice);
        QCOMPARE(northPrice->effectivePrice(), 25000.0); // the item's own price is the tile's base
        // The kind of override is set before the amount, since the fixed field is the one that
        // belongs to an absolute price.
        northPrice->setPricingType(PricingOverrideType::absolute);
        fill(northPrice->fixedField(), QStringLiteral("۳۵۰۰۰"));
        // The centre branch's tick taken off: it is sent as unavailable.
        auto *centerTick =
            h.find<QCheckBox>(QStringLiteral("modifier_item_form_branch_available_") + standin::kBranchCenterId);
        // Ticked at first, so the click below takes the tick off. With a branch that started
        // unticked, the same click would do the opposite.
        QVERIFY(centerTick && centerTick->isChecked());
        centerTick->click();
        QVERIFY(!centerTick->isChecked());
        shootAll(&h.window, QStringLiteral("item_form_branches"));
        auto *saveAdvanced = h.find<AppButton>(QStringLiteral("modifier_item_form_save_advanced"));
        QVERIFY(QTest::qWaitFor([&] { return saveAdvanced->isEnabled(); }, 5000));
        tap(saveAdvanced);
        QVERIFY(QTest::qWaitFor([&] { return !sheetOpen(h, QStringLiteral("modifier_item_form_sheet")); }, 10000));
        const QString overridePath = QStringLiteral("/v1/vendor/branches/") + standin::kBranchNorthId +
                                     QStringLiteral("/modifier-item-overrides/mi-milk-oat");
        // The north branch stays available and gets a price of its own. The centre branch is the
        // reverse case: unavailable, with a null price that leaves no override.
        QCOMPARE(h.lastBody(overridePath, QStringLiteral("PUT")),
                 Json::parse(R"({"is_available":true,"price_override":35000.0})"));
        QCOMPARE(h.lastBody(QStringLiteral("/v1/vendor/branches/") + standin::kBranchCenterId +
                                QStringLiteral("/modifier-item-overrides/mi-milk-oat"),
                            QStringLiteral("PUT")),
                 Json::parse(R"({"is_available":false,"price_override":null})"));
        // The branch price of 35000 stays out of the item itself, whose own adjustment is still
        // 25000.
        QCOMPARE(h.lastBody(QStringLiteral("/v1/vendor/modifier-items/mi-milk-oat"),
                            QStringLiteral("PATCH"))["price_adjustment"],
                 Json(25000.0));
    }

    // The item page: its formula, its child groups (hung under the item), a link added through its route.
    void itemPageListsAndLinksItsChildGroups() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-items/mg-extra/mi-cream"));
        auto *page = h.waitFind<ModifierItemDetailPage>(QStringLiteral("modifier_item_detail_page"));
        QVERIFY(QTest::qWaitFor([&] { return page->item().has_value(); }, 10000));
        // One linked group from the seed data; the same count must be 2 once the form has saved.
        QCOMPARE(page->item()->childModifierGroups.size(), size_t(1));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("modifier_item_detail_child_mg-topping")));
        tap(h.find<AppButton>(QStringLiteral("modifier_item_detail_add_child")));
        QVERIFY(QTest::qWaitFor([&] { return sheetOpen(h, QStringLiteral("child_group_form_sheet")); }, 10000));
        auto *picker = h.waitFind<AppButton>(QStringLiteral("child_group_form_picker"));
        // The choices are loaded on their own, so the button is awaited before the tap.
        QVERIFY(QTest::qWaitFor([&] { return picker->isEnabled(); }, 10000));
        tap(picker);
        SearchSelectDialogView *dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        // The item's own group and the group already linked under it are not offered.
        QVERIFY(!dialog->shownValues().contains(QStringLiteral("mg-extra")));
        // Linking it again would list the same group twice under the item.
        QVERIFY(!dialog->shownValues().contains(QStringLiteral("mg-topping")));
        dialog->toggleSelection(QStringLiteral("mg-syrup"));
        QVERIFY(QTest::qWaitFor([&] { return picker->accessibleName() == QStringLiteral("سیروپ"); }, 5000));
        // Turning on required also raises the least to 1, which the body below shows as
        // min_selections 1 although no number was typed.
        tap(h.find<AppSwitch>(QStringLiteral("child_group_form_required")));
        auto *save = h.find<AppButton>(QStringLiteral("child_group_form_save"));
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 5000));
        tap(save);
        QVERIFY(QTest::qWaitFor([&] { return !sheetOpen(h, QStringLiteral("child_group_form_sheet")); }, 10000));
        // The item's id stands where a group's id would: links under an item go through the same
        // child-groups route as links under a group.
        QCOMPARE(
            h.lastBody(QStringLiteral("/v1/vendor/modifier-groups/mi-cream/child-groups"), QStringLiteral("POST")),
            Json::parse(
                R"({"child_modifier_group_id":"mg-syrup","is_required":true,"is_stackable":false,"min_selections":1,"max_selections":1,"sort_order":0,"is_active":true})"));
        // Back on the item's page, which lists what the form linked.
        auto *back = h.waitFind<ModifierItemDetailPage>(QStringLiteral("modifier_item_detail_page"));
        QVERIFY(QTest::qWaitFor([&] { return back->item() && back->item()->childModifierGroups.size() == 2; }, 10000));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("modifier_item_detail_child_mg-syrup")));
        // The rule line in ASCII digits.
        QCOMPARE(h.waitFind<QLabel>(QStringLiteral("modifier_item_detail_child_rule_mg-syrup"))->text(),
                 QStringLiteral("اجباری (حداقل 1 - حداکثر 1)"));
        shootAll(&h.window, QStringLiteral("item_detail"));

        // The shot's recipe on its page.
        h.view->router().go(QStringLiteral("/modifier-items/mg-extra/mi-shot"));
        auto *shot = h.waitFind<ModifierItemDetailPage>(QStringLiteral("modifier_item_detail_page"));
        // The formula arrives separately from the page, so it has its own wait.
        QVERIFY(QTest::qWaitFor([&] { return shot->formula().has_value(); }, 10000));
        auto *stock = h.waitFind<QWidget>(QStringLiteral("modifier_item_detail_inventory"));
        // The text is compared up to the count of ingredients, one here, and this count is in
        // Persian digits, unlike the rule line above.
        QVERIFY(stock->accessibleDescription().startsWith(QStringLiteral("فرمولاسیون و دستور تهیه (۱ قلم")));
        shootAll(&h.window, QStringLiteral("item_detail_formula"));
    }

    // A group attached on the food form reaches the branch's menu, with its rules, for the order screens.
    void foodFormAttachesAGroup() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/foods"));
        auto *foods = h.waitFind<FoodsListPage>(QStringLiteral("foods_list_page"));
        QVERIFY(foods);
        // A food can be opened by id once the list has loaded something.
        QVERIFY(QTest::qWaitFor([&] { return foods->shownCount() > 0; }, 10000));
        qiro::common::spawn(foods->openFoodForm(QStringLiteral("fd-0001")), QStringLiteral("food form"));
        QVERIFY(QTest::qWaitFor([&] { return sheetOpen(h, QStringLiteral("food_form_sheet")); }, 10000));
        tap(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        // Modifier groups sit in a tile inside the advanced part, so two levels are opened before
        // the pick button can be found.
        tap(h.waitFind<QWidget>(QStringLiteral("food_form_advanced_tile_modifiers")));
        auto *pick = h.waitFind<AppButton>(QStringLiteral("food_form_modifier_groups_pick"));
        QVERIFY(pick);
        tap(pick);
        SearchSelectDialogView *picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        // This picker allows several choices, so toggling alone finishes nothing and confirm has
        // to follow. In the child-group form a single toggle was enough.
        QVERIFY(picker->isMultiSelect());
        picker->toggleSelection(QStringLiteral("mg-size"));
        picker->confirm();
        // The chosen group reads as a tree of its items.
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("food_form_modifier_tree_mg-size")));
        shootAll(&h.window, QStringLiteral("food_form_groups"));
        auto *save = h.find<AppButton>(QStringLiteral("food_form_save_tags"));
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 10000));
        tap(save);
        QVERIFY(QTest::qWaitFor([&] { return !sheetOpen(h, QStringLiteral("food_form_sheet")); }, 10000));
        // The food's groups go out as a PUT of their own, with the full list of ids.
        QCOMPARE(h.lastBody(QStringLiteral("/v1/vendor/foods/fd-0001/modifier-groups"), QStringLiteral("PUT")),
                 Json::parse(R"({"modifier_group_ids":["mg-size"]})"));
        // The rest of the test leaves the form and reads the branch's menu, the source of the
        // order screens.
        const QString tree =
            QStringLiteral("/v1/vendor/branches/") + standin::kBranchCenterId + QStringLiteral("/menu-tree");
        const ApiResponse<> answer = waitFor(h.root().cloud().apiClient().get(tree));
        Json found;
        // Held in a std::function, because a lambda needs a name that it can call itself by. It
        // searches the whole answer, so the test does not depend on how deep in the tree the food
        // is placed.
        const std::function<void(const Json &)> walk = [&](const Json &j) {
            if (j.is_object()) {
                // Both conditions are needed: the id finds the food, and the key skips any object
                // that carries that id without its groups. If several match, the last one visited
                // is kept.
                if (j.value("id", std::string()) == "fd-0001" && j.contains("modifier_groups"))
                    found = j["modifier_groups"];
                for (const auto &[k, v] : j.items())
                    walk(v);
            } else if (j.is_array()) {
                for (const Json &v : j)
                    walk(v);
            }
        };
        walk(answer.data);
        // On failure the message prints what was found; null means that the food with groups was
        // not in the tree at all.
        QVERIFY2(found.is_array() && found.size() == 1, found.dump().c_str());
        QCOMPARE(found[0]["id"], "mg-size");
        // The group's rules and its three items travel inside the menu, so an order screen has
        // what it needs to apply them.
        QCOMPARE(found[0]["min_selections"], 1);
        QCOMPARE(found[0]["max_selections"], 1);
        QCOMPARE(found[0]["items"].size(), size_t(3));
    }

    // A group attached to a food reaches the place-order picker with its rules
    // and the branch's own prices; the picker keeps the least and the most.
    void placeOrderPickerKeepsTheGroupRules() {
        Harness h;
        h.signIn();
        ApiClient &api = h.root().cloud().apiClient();
        const QString foodGroups = QStringLiteral("/v1/vendor/foods/fd-0001/modifier-groups");
        // Attached through the client directly, since the food form has its own test. The order of
        // the ids matters below: sizes are group 0 of the picker and syrups group 1.
        waitFor(api.put(foodGroups, Json::parse(R"({"modifier_group_ids":["mg-size","mg-syrup"]})")));
        // This branch sells the large size dearer and has no small size.
        const QString overrides = QStringLiteral("/v1/vendor/branches/") + standin::kBranchCenterId +
                                  QStringLiteral("/modifier-item-overrides/");
        // These changes are finished before the order page opens, so the menu it loads already has
        // them.
        waitFor(api.put(overrides + QStringLiteral("mi-size-large"),
                        Json::parse(R"({"is_available":true,"price_override":35000})")));
        waitFor(api.put(overrides + QStringLiteral("mi-size-small"), Json::parse(R"({"is_available":false})")));

        h.view->router().go(QStringLiteral("/orders/new"));
        qiro::app::orders::PlaceOrderPage *page = nullptr;
        // Three conditions at once: the page exists, its menu has loaded, and the food's customize
        // button is on the screen. The pointer is stored by the same lambda for later use.
        QVERIFY(QTest::qWaitFor(
            [&] {
                page = h.find<qiro::app::orders::PlaceOrderPage>(QStringLiteral("placeOrderPage"));
                return page && !page->isMenuLoading() && findShown(h.window, QStringLiteral("customize_btn_fd-0001"));
            },
            15000));
        tap(findShown(h.window, QStringLiteral("customize_btn_fd-0001")));
        qiro::app::orders::ModifierPickerSheet *picker = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                return (picker = h.find<qiro::app::orders::ModifierPickerSheet>(
                            QStringLiteral("modifierPickerSheet"))) != nullptr &&
                       picker->isVisible();
            },
            10000));
        // Indices are positions in the food's list. A group with a least and a most of one reads
        // as one required choice, and the optional one shows just its most.
        QCOMPARE(picker->ruleText(0), QStringLiteral("اجباری (۱ انتخاب)"));
        QCOMPARE(picker->ruleText(1), QStringLiteral("اختیاری (حداکثر ۳)"));
        shootAll(&h.window, QStringLiteral("place_order_picker"));
        // Item widgets are named by group and position, counted from zero. With the small size
        // unavailable, the two that remain are 0 and 1.
        QVERIFY(!h.find<QWidget>(QStringLiteral("modifier_0_2"))); // two sizes here
        // The size is required: nothing joins the cart without it.
        picker->confirm();
        QCOMPARE(picker->errorTitle(), QStringLiteral("انتخاب اجباری"));
        // The refused confirm left the draft empty, so the rule is enforced and not merely
        // announced.
        QCOMPARE(page->draft().items.size(), std::size_t(0));
        // One size: the second replaces the first.
        tap(h.find<QWidget>(QStringLiteral("modifier_0_0")));
        tap(h.find<QWidget>(QStringLiteral("modifier_0_1")));
        // In a group with a most of one, choosing the second size takes the first away rather than
        // being refused.
        QCOMPARE(picker->quantity(0, 0), 0);
        QCOMPARE(picker->quantity(0, 1), 1);
        // Syrups: two of one kind at most, three in all.
        picker->increment(1, 0);
        picker->increment(1, 0);
        picker->increment(1, 0);
        QCOMPARE(picker->errorTitle(), QStringLiteral("محدودیت تعداد گزینه"));
        QCOMPARE(picker->quantity(1, 0), 2);
        // This is the third unit in the group, which is allowed. The next one, of a third syrup,
        // would be the fourth and is refused by the limit for the group.
        picker->increment(1, 1);
        picker->increment(1, 2);
        QCOMPARE(picker->errorTitle(), QStringLiteral("محدودیت کل گروه"));
        QCOMPARE(picker->quantity(1, 2), 0);
        // The food at 65000, the large size at the branch's price of 35000, two units of one syrup
        // at 15000 and one of another: 145000 in total.
        QCOMPARE(picker->totalPrice(), 65000.0 + 35000 + 2 * 15000 + 15000);
        tap(h.find<QWidget>(QStringLiteral("modifierConfirm")));
        // The confirm button hands the selection over to the page, so the draft is polled instead
        // of read at once.
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().items.size(), std::size_t(1), 5000);
        const auto &line = page->draft().items.front();
        // One entry per chosen item, not per unit: the size, the doubled syrup and the single one.
        // The size replaced earlier is not among them.
        QCOMPARE(line.modifiers.size(), std::size_t(3));
        QCOMPARE(line.modifiers[0].modifierItemId, QStringLiteral("mi-size-large"));
        QCOMPARE(line.modifiers[1].quantity, 2);
        // The cart line works out the same 145000 as the picker showed.
        QCOMPARE(line.total(), 145000.0);
    }

    // The picker's rules on their own, from the menu's food record.
    void pickerRules_data() {
        // The group column holds rules only; pickerFood adds the items and the base price of
        // 120000. An empty refusal means that the last tap was accepted or that there was none.
        QTest::addColumn<std::string>("group");
        QTest::addColumn<QString>("taps"); // "t0" toggles item 0, "+1" adds a unit of item 1, "-1" takes one away
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<double>("total");
        // Nothing is tapped, so the total is the base price. The missing least counts as one, and
        // the confirm is refused.
        QTest::newRow("required without a least needs one") << std::string(R"({"is_required":true})") << ""
                                                            << "اجباری (۱ انتخاب)"
                                                            << "" << false << 120000.0;
        // The label says optional, yet a least of two is still enforced: one choice raises the
        // total to 130000, but the confirm fails.
        QTest::newRow("an optional group may still ask for two")
            << std::string(R"({"min_selections":2,"max_selections":3})") << "t0"
            << "اختیاری (حداکثر ۳)"
            << "" << false << 130000.0;
        // The least of two is met: 120000 + 10000 - 5000 = 125000.
        QTest::newRow("two of three chosen") << std::string(R"({"min_selections":2,"max_selections":2})") << "t0,t1"
                                             << "اختیاری (حداکثر ۲)"
                                             << "" << true << 125000.0;
        // The third choice is refused and the first two stay, so the total is still 125000 and the
        // confirm goes through.
        QTest::newRow("a third beyond the most") << std::string(R"({"max_selections":2})") << "t0,t1,t2"
                                                 << "اختیاری (حداکثر ۲)"
                                                 << "محدودیت انتخاب" << true << 125000.0;
        // The second tap replaces the first choice and the third takes it back, which leaves the
        // required group empty again.
        QTest::newRow("single choice taken back")
            << std::string(R"({"is_required":true,"min_selections":1,"max_selections":1})") << "t0,t1,t1"
            << "اجباری (۱ انتخاب)"
            << "" << false << 120000.0;
        // No most is given: the label mentions none, but one unit fills the group and the second
        // is refused. The accepted unit makes 120000 + 10000.
        QTest::newRow("stackable without a most allows one unit") << std::string(R"({"is_stackable":true})") << "+0,+1"
                                                                  << "اختیاری"
                                                                  << "محدودیت کل گروه" << true << 130000.0;
        // Item 2 goes to 1, then 2, and its third unit is refused; one is taken away and item 1 is
        // added. That leaves 120000 + 2500.5 - 5000 = 117500.5. The refusal is empty because the
        // later taps succeeded and cleared the earlier message.
        QTest::newRow("stackable with a cap per item")
            << std::string(R"({"is_stackable":true,"max_selections":4,"max_item_quantity":2})") << "+2,+2,+2,-2,+1"
            << "اختیاری (حداکثر ۴)"
            << "" << true << 117500.5;
    }
    // Plays the taps of a row on a picker built straight from a food record, then checks the
    // label, the last message, the total and whether the confirm called back.
    void pickerRules() {
        QFETCH(std::string, group);
        QFETCH(QString, taps);
        QFETCH(QString, rule);
        QFETCH(QString, refusal);
        QFETCH(bool, confirmed);
        QFETCH(double, total);
        // Counts the calls of the confirm callback, so a refused confirm shows as 0 and an
        // accepted one as exactly 1.
        int confirms = 0;
        qiro::app::orders::ModifierPickerSheet picker(
            pickerFood(Json::parse(group)),
            [&](std::vector<qiro::app::orders::DraftModifierSelection>, qiro::app::orders::OptText) { ++confirms; });
        QCOMPARE(picker.ruleText(0), rule);
        // Empty parts must be skipped: splitting an empty string would otherwise give one empty
        // entry, which would fall through to the last branch and take a unit of item 0 away.
        for (const QString &tap : taps.split(u',', Qt::SkipEmptyParts)) {
            // The first character is the action and the rest is the item's index, so -2 means one
            // unit less of item 2, not a negative number.
            const int item = tap.mid(1).toInt();
            if (tap.startsWith(u't'))
                picker.toggle(0, item);
            else if (tap.startsWith(u'+'))
                picker.increment(0, item);
            else
                picker.decrement(0, item);
        }
        // The last tap's refusal, if it broke a rule; the choice stayed as it was.
        QCOMPARE(picker.errorTitle(), refusal);
        // A stackable group's item reads bold while it is chosen.
        for (int item = 0; item < 3; ++item)
            if (auto *name = picker.findChild<QLabel *>(QStringLiteral("modifier_name_0_%1").arg(item)))
                QCOMPARE(name->font().weight() >= QFont::Bold, picker.quantity(0, item) > 0);
        // Compared before the confirm, and in the refused rows too: a selection that breaks the
        // rules still has a price.
        QCOMPARE(picker.totalPrice(), total);
        picker.confirm();
        QCOMPARE(confirms, confirmed ? 1 : 0);
        // The same title stands for each unmet least, including the group that is labelled
        // optional but asks for two.
        if (!confirmed) QCOMPARE(picker.errorTitle(), QStringLiteral("انتخاب اجباری"));
    }

    // Back inside a group goes up a level and stays on the screen; at the root
    // it leaves. Each move slides the new level in, a deeper one from the left.
    void libraryBackAndLevelSlide() {
        // Declared before the harness, so it is in place before the window starts any animation
        // and is destroyed after the window.
        AnimationTestClock animations;
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups"));
        animations.settle(600);
        auto *page = h.waitFind<ModifierGroupsListPage>(QStringLiteral("modifier_groups_list_page"));
        QVERIFY(page);
        // The level slide starts from a loaded library, since the group that is entered next is
        // taken from its list by position.
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 6; }, 10000));
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("modifier_library_scroll"));
        page->pushGroup(page->shownGroups().at(3)); // mg-extra
        // Read straight after the push, before the animation clock is moved on, so the slide is
        // caught at its start.
        QVERIFY(page->isTransitioning());
        QVERIFY(page->lastMoveWasForward());
        // The stack that is being left is the root, which holds no groups.
        QVERIFY(page->previousStack().isEmpty());
        // A deeper level enters from the end side (the left in the app's right-to-left
        // layout) over the level it leaves, drawn sliding out the other way.
        const int deeperFrom = page->layoutDirection() == Qt::RightToLeft ? -1 : 1;
        QVERIFY2(scroll->x() * deeperFrom > 0, qPrintable(QString::number(scroll->x())));
        QVERIFY(findShown(h.window, QStringLiteral("modifier_library_leaving_level")));
        // Twice the length of the slide, so the transition is certain to have run out before its
        // end state is checked.
        animations.settle(ModifierGroupsListPage::kLevelTransitionMs * 2);
        QVERIFY(!page->isTransitioning());
        QVERIFY(!findShown(h.window, QStringLiteral("modifier_library_leaving_level")));
        QCOMPARE(scroll->x(), 0);
        // A second level is needed for what follows, so that one back leaves a group on the stack
        // and the next one reaches the root.
        page->pushGroup(
            modifiers::ModifierGroup::fromJson(Json::parse(R"({"id": "mg-topping", "name": "تاپینگ خامه"})")));
        animations.settle(ModifierGroupsListPage::kLevelTransitionMs * 2);

        // A pull reloads the shown level.
        const QString topping = QStringLiteral("/v1/vendor/modifier-groups/mg-topping");
        // Entering the level may already have read the group, so the pull is measured against this
        // count and not against zero.
        const int before = h.count(topping, QStringLiteral("GET"));
        auto *pull = page->findChild<QiroRefreshIndicator *>(QStringLiteral("modifier_library_refresh"));
        QVERIFY(pull);
        waitFor(pull->refresh());
        QCOMPARE(h.count(topping, QStringLiteral("GET")), before + 1);

        // A true result means that the page used the back itself to go up a level and did not pass
        // it on.
        QVERIFY(h.view->handleBack());
        QCOMPARE(page->stack().size(), 1);
        QVERIFY(!page->lastMoveWasForward());
        // The stack that is being left still had both groups, and the leaving level is drawn from
        // it.
        QCOMPARE(page->previousStack().size(), 2);
        QVERIFY2(scroll->x() * deeperFrom < 0, qPrintable(QString::number(scroll->x()))); // the mirror going back
        animations.settle(ModifierGroupsListPage::kLevelTransitionMs * 2);
        QCOMPARE(scroll->x(), 0);
        QVERIFY(h.view->handleBack());
        QVERIFY(page->stack().isEmpty());
        // Up at the root the route is unchanged: moving between levels happens inside one page.
        QCOMPARE(h.view->router().location(), QStringLiteral("/modifier-groups"));
        animations.settle(ModifierGroupsListPage::kLevelTransitionMs * 2);
        // At the root back is the screen's again: it leaves, or asks to leave the app.
        h.view->handleBack();
        animations.settle(600); // the page may be gone now: only the router and the sheets are asked
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Either a changed route or any visible sheet counts as the answer.
                if (h.view->router().location() != QStringLiteral("/modifier-groups")) return true;
                for (QiroBottomSheet *sheet : h.window.findChildren<QiroBottomSheet *>())
                    if (sheet->isVisible()) return true;
                return false;
            },
            5000));
    }

    // A user without the catalog's rights: no view shows the unauthorized page;
    // the view right alone shows the pages without their add, edit and delete.
    void rightsWithoutTheCatalogPermission_data() {
        // An empty page column means that the unauthorized page is expected; otherwise it names a
        // widget that proves the content is there, and manageControl names one that must be
        // missing.
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("manageControl");
        // The two sets differ in menus.view alone, so a difference in the outcome comes from that
        // right.
        const QString none = QStringLiteral(R"(["waiter.access","orders.view","tables.view"])");
        const QString view = QStringLiteral(R"(["waiter.access","orders.view","tables.view","menus.view"])");
        QTest::newRow("library, no view") << none << "/modifier-groups"
                                          << ""
                                          << "";
        QTest::newRow("library, view only") << view << "/modifier-groups"
                                            << "modifier_group_card_mg-size"
                                            << "modifier_speed_dial";
        QTest::newRow("group page, view only") << view << "/modifier-groups/mg-extra"
                                               << "modifier_group_detail_item_mi-shot"
                                               << "modifier_group_detail_edit";
        // The bundles route follows the same rule, so it is held to the same pair of rows.
        QTest::newRow("bundles, no view") << none << "/bundles"
                                          << ""
                                          << "";
        QTest::newRow("bundles, view only") << view << "/bundles"
                                            << "bundle_card_bnd-0001"
                                            << "bundles_speed_dial";
    }
    // Rewrites the waiter's rights in the fake cloud, signs in as that user and opens the row's
    // path.
    void rightsWithoutTheCatalogPermission() {
        QFETCH(QString, permissions);
        QFETCH(QString, path);
        QFETCH(QString, page);
        QFETCH(QString, manageControl);
        Harness h;
        // Done before sign-in, so the session starts with these rights. Bind positions count from
        // 1.
        auto update = h.cloud->db().prepare("UPDATE staff SET permissions = ? WHERE user_id = 'usr-0101'");
        update.bind(1, permissions);
        update.step();
        h.signIn(standin::kWaiterPhone);
        // A venue is selected before the page opens, so that a missing selection cannot be what
        // keeps content off the screen.
        h.root().vendorContext().setRestaurantFilter(QString(standin::kVenueId));
        h.view->router().go(path);
        // The rows without the view right end here, as there is no content whose controls could be
        // checked.
        if (page.isEmpty()) {
            QVERIFY(
                QTest::qWaitFor([&] { return findShown(h.window, QStringLiteral("unauthorized_page_view")); }, 10000));
            if (path == QLatin1String("/modifier-groups")) shootAll(&h.window, QStringLiteral("unauthorized"));
            return;
        }
        // The content has to be there first. On a page still loading, the missing control below
        // would prove nothing.
        QVERIFY2(QTest::qWaitFor([&] { return findShown(h.window, page); }, 10000), qPrintable(page));
        QVERIFY(!findShown(h.window, manageControl));
        QVERIFY(!findShown(h.window, QStringLiteral("unauthorized_page_view")));
    }

    // The formulas reach inventory through the inventory's own port: its
    // quick-create sheet makes the ingredient in no venue, whichever is selected.
    void formulaInventoryIsTheInventorysOwn() {
        Harness h;
        h.signIn();
        // A venue is selected on purpose: the body checked below must still carry no venue_id.
        h.root().vendorContext().setRestaurantFilter(QString(standin::kVenueId));
        ModifierInventory &port = h.root().modifiersModule().inventory();
        // Compares addresses, so the modifiers module has to hold the very port object of the
        // inventory module, not an equal one.
        QCOMPARE(&port, &h.root().inventoryModule().modifierInventory());
        // Shared with the coroutine through copied pointers, so a result written after an early
        // return of this test still lands in live memory.
        auto made = std::make_shared<std::optional<Ingredient>>();
        auto done = std::make_shared<bool>(false);
        // The captures of a lambda coroutine live in the lambda object, not in the coroutine's
        // frame. The callable is therefore handed over whole, not called here as a temporary.
        qiro::common::spawnCallable(
            [&port, made, done, &h]() -> QCoro::Task<void> {
                // A named local lives in the coroutine's frame, so it remains valid across the
                // co_await for as long as the sheet is open.
                const std::optional<QString> name = QStringLiteral("پودر طلای خوراکی");
                *made = co_await port.quickCreateIngredient(&h.window, name);
                *done = true;
            },
            QStringLiteral("quick create"));
        QVERIFY(QTest::qWaitFor([&] { return sheetOpen(h, QStringLiteral("ingredient_quick_sheet")); }, 10000));
        shootAll(&h.window, QStringLiteral("ingredient_quick_create"));
        // Nothing is typed before this tap, so the created name below comes from the one passed to
        // the port.
        tap(h.find<AppButton>(QStringLiteral("ingredient_quick_create")));
        QVERIFY(QTest::qWaitFor([&] { return *done; }, 10000));
        QVERIFY(made->has_value());
        QCOMPARE((*made)->name, QStringLiteral("پودر طلای خوراکی"));
        const Json body = h.lastBody(QStringLiteral("/v1/vendor/ingredients"), QStringLiteral("POST"));
        // The ingredient is tied to no venue, but it does carry a unit category, which the sheet
        // supplied without a choice by the test.
        QVERIFY(!body.contains("venue_id"));
        QVERIFY(body.contains("unit_category_id"));
        // The new ingredient is offered to the next formula, read every page through inventory.
        const QList<Ingredient> offered = waitFor(port.listIngredients());
        QVERIFY(std::any_of(offered.begin(), offered.end(), [&](const Ingredient &i) { return i.id == (*made)->id; }));
        // The same port also reads formulas. The returned one names the item it belongs to, so a
        // caller need not keep track of that itself.
        const std::optional<ModifierFormula> shot = waitFor(port.getModifierFormula(QStringLiteral("mi-shot")));
        QVERIFY(shot && !shot->ingredients.empty());
        QCOMPARE(shot->modifierItemId, std::optional<QString>(QStringLiteral("mi-shot")));
    }

    // On a narrow window the group page's header keeps the group's name.
    void groupPageHeaderShowsTheNameWhenNarrow() {
        Harness h;
        h.signIn();
        // Resized before the page is opened, so the header is built and laid out at this width.
        h.window.resize(390, 800);
        h.view->router().go(QStringLiteral("/modifier-groups/mg-extra"));
        auto *page = h.waitFind<ModifierGroupDetailPage>(QStringLiteral("modifier_group_detail_page"));
        // The title can show the name only after the group has loaded.
        QVERIFY(QTest::qWaitFor([&] { return page->group().has_value(); }, 10000));
        auto *header = h.waitFind<QWidget>(QStringLiteral("modifier_group_detail_header"));
        QVERIFY(header);
        QLabel *title = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // More than one label may carry this object name, so the visible one with the
                // group's name is picked.
                for (QLabel *l : header->findChildren<QLabel *>(QStringLiteral("app_page_header_title")))
                    if (l->isVisible() && l->text() == QStringLiteral("افزودنی")) title = l;
                return title != nullptr;
            },
            5000));
        // Measures the full text in the label's own font: a label narrower than that would cut the
        // name short, even though text() still returned all of it.
        QVERIFY2(title->width() >= title->fontMetrics().horizontalAdvance(title->text()),
                 qPrintable(QString::number(title->width())));
        // The button for adding an item has to stay on the screen beside the name, so the title
        // cannot win its room by pushing it out.
        QVERIFY(findShown(h.window, QStringLiteral("modifier_group_detail_add_item")));
        shootAll(&h.window, QStringLiteral("group_detail_narrow"));
    }

    // A group deleted from the library leaves at once, comes back on undo, and
    // reaches the cloud only when the undo window closes.
    void deleteWithUndo() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/modifier-groups"));
        auto *page = h.waitFind<ModifierGroupsListPage>(QStringLiteral("modifier_groups_list_page"));
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 6; }, 10000));
        // A copy, because the page's list is about to lose this entry and the record is needed
        // again for the second delete.
        const modifiers::ModifierGroup syrup = page->shownGroups().at(2);
        QCOMPARE(syrup.id, QStringLiteral("mg-syrup"));
        // The delete waits for its confirm dialog, so it is spawned and the test answers the
        // dialog.
        qiro::common::spawn(page->deleteGroup(syrup), QStringLiteral("delete"));
        AppConfirmDialog *confirm = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (confirm = visibleConfirm(h)) != nullptr; }, 5000));
        tap(confirm->confirmButton());
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 5; }, 5000));
        // A reload answered inside the undo window leaves the group out.
        modifiers::ModifierGroupsState &library = h.root().modifiersModule().state().groups();
        // The cloud has not been told yet and still returns six groups. The page must go on
        // showing five, or the deleted group would come back during the undo window.
        waitFor(library.refresh());
        QCOMPARE(page->shownGroups().size(), 5);
        UndoDeleteManager &undo = h.root().undoDeleteManager();
        // Checked first, since the next line reads the id through it.
        QVERIFY(undo.pendingAction());
        undo.undo(undo.pendingAction()->id);
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 6; }, 5000));
        // The group returns to its old place in the order, not to the end of the list.
        QCOMPARE(page->shownGroups().at(2).id, QStringLiteral("mg-syrup"));
        QCOMPARE(h.count(QStringLiteral("/v1/vendor/modifier-groups/mg-syrup"), QStringLiteral("DELETE")), 0);

        qiro::common::spawn(page->deleteGroup(syrup), QStringLiteral("delete"));
        QVERIFY(QTest::qWaitFor([&] { return (confirm = visibleConfirm(h)) != nullptr; }, 5000));
        tap(confirm->confirmButton());
        QVERIFY(QTest::qWaitFor([&] { return page->shownGroups().size() == 5; }, 5000));
        // Commits the pending delete at once, so the test need not sit through the undo window.
        undo.flushAll();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return h.count(QStringLiteral("/v1/vendor/modifier-groups/mg-syrup"), QStringLiteral("DELETE")) == 1;
            },
            10000));
        // The final proof comes from the repository: five groups are left, so the delete was
        // carried out and not just requested.
        QVERIFY(QTest::qWaitFor([&] { return groupsNow(h).size() == 5; }, 5000));
    }

    // An item's delete hides it from the group it was deleted from, and only
    // then; without a group the lists keep it until they reload after the commit.
    void itemDeleteHidesItFromItsGroupOnly_data() {
        // Two rows for the optional group argument: with it the item disappears at once, without
        // it the item remains listed while the delete is pending.
        QTest::addColumn<bool>("withGroup");
        QTest::newRow("from its group") << true;
        QTest::newRow("no group given") << false;
    }
    // Works on the state objects directly. No dialog or page is involved, so the checks read the
    // library's value instead of widgets.
    void itemDeleteHidesItFromItsGroupOnly() {
        QFETCH(bool, withGroup);
        Harness h;
        h.signIn();
        modifiers::ModifierState &state = h.root().modifiersModule().state();
        modifiers::ModifierGroupsState &library = state.groups();
        waitFor(library.refresh());
        QVERIFY(library.valueOrNull());
        QString groupId, itemId;
        // Takes the first item of the first group that has any. The test on itemId keeps later
        // groups from replacing that choice.
        for (const modifiers::ModifierGroup &g : *library.valueOrNull())
            if (!g.items.empty() && itemId.isEmpty()) {
                groupId = g.id;
                itemId = g.items.front().id;
            }
        QVERIFY(!itemId.isEmpty());
        // Reads the library's current value at each call, because delete, refresh and undo can
        // each replace it. A pointer kept from an earlier call could be out of date.
        const auto listed = [&] {
            for (const modifiers::ModifierGroup &g : *library.valueOrNull())
                if (g.id == groupId)
                    return std::any_of(g.items.begin(), g.items.end(),
                                       [&](const modifiers::ModifierItem &i) { return i.id == itemId; });
            return false;
        };
        state.deleteModifierItemWithUndo(h.view, itemId, withGroup ? std::optional<QString>(groupId) : std::nullopt);
        // Checked without a wait, so the item has to be hidden within the delete call itself.
        QCOMPARE(listed(), !withGroup);
        // The cloud still has the item. With a group given, the reload must not bring it back;
        // without one, it is listed as before.
        waitFor(library.refresh());
        QCOMPARE(listed(), !withGroup);
        UndoDeleteManager &undo = h.root().undoDeleteManager();
        QVERIFY(undo.pendingAction());
        undo.undo(undo.pendingAction()->id);
        // In both rows the item is listed after the undo, and no DELETE has gone out.
        QVERIFY(listed());
        QCOMPARE(h.count(QStringLiteral("/v1/vendor/modifier-items/") + itemId, QStringLiteral("DELETE")), 0);
    }
};

// Creates the application object and runs the private slots in the order they are declared. The
// class is defined in a .cpp, so the meta-object code for its Q_OBJECT has to be included below
// it, where the class is already complete.
QTEST_MAIN(ModifiersFlowTest)
#include "tst_modifiers_flow.moc"

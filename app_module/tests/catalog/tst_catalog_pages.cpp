// The menu and category pages driven through the real root view against the
// stand-in cloud: a menu with its branch and serving hours, a category's
// whole life (including the cloud's refusals), and drag orders reaching the
// cloud in the right order.

#include "catalog_test_helpers.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/platform/media/image_picker.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/module/catalog_feature_module.h"
#include "features/catalog/presentation/catalog_pages.h"
#include "features/catalog/presentation/catalog_setup_pages.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/menu_sheets.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/extended_fab.h"
#include "shared/components/pickers/operating_hours_selector.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "tests/components/widgets_built.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

#include "shared/components/app_reorderable_list_view.h"

using namespace apptest;
using namespace qiro::app::catalog;
using Json = qiro::common::json::Json;

namespace {

QStringList cloudIds(Harness &h, const QString &sql, const QString &bind = {}) {
    auto st = h.cloud->db().prepare(sql.toStdString());
    if (!bind.isEmpty()) st.bind(1, bind);
    QStringList out;
    while (st.step())
        out << st.get<QString>(0);
    return out;
}

// Reads one stored record by kind and id; menus, categories, foods and branch overrides share the
// table, hence the kind. A missing row gives nullopt, and the tests use that both ways: as proof
// that a delete arrived and as proof that it has not been sent yet.
std::optional<Json> cloudRecord(Harness &h, const QString &kind, const QString &id) {
    auto st = h.cloud->db().prepare("SELECT data FROM catalog_records WHERE kind = ? AND id = ?");
    st.bind(1, kind).bind(2, id);
    if (!st.step()) return std::nullopt;
    return qiro::common::json::parseStrict(st.get<QString>(0).toUtf8());
}

// Reads like cloudRecord, but from the table that ties menus to branches. That table is searched
// by id alone, so the caller needs the id of the branch menu, not of the menu.
std::optional<Json> branchMenuLink(Harness &h, const QString &id) {
    auto st = h.cloud->db().prepare("SELECT data FROM branch_menu_links WHERE id = ?");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return qiro::common::json::parseStrict(st.get<QString>(0).toUtf8());
}

// Lets the requests a page still has in flight finish before its root goes away.
void settle(Harness &h) {
    // No request count can be -1, so the loop body runs at least once and gives a quiet page 150
    // ms too.
    qsizetype seen = -1;
    // Ends when the count of received requests is the same before and after a 150 ms wait, or
    // after 20 rounds, about 3 seconds. With 7 requests at first and 9 after the first wait, it
    // waits once more and stops if the count is still 9.
    for (int i = 0; i < 20 && seen != h.cloud->fake().requests().size(); ++i) {
        seen = h.cloud->fake().requests().size();
        QTest::qWait(150);
    }
}

// Counts the PUT requests with exactly this path in the cloud's request log. The log is cumulative
// within a test, so callers compare with zero or with a count they took just before the action.
int puts(Harness &h, const QString &path) {
    int n = 0;
    for (const auto &r : h.cloud->fake().requests())
        if (r.method == QLatin1String("PUT") && r.path == path) ++n;
    return n;
}

} // namespace

// Each test that needs a window builds its own Harness and then a WindowRun on it; locals are
// destroyed in reverse order, so the run ends before its harness. From there it signs in, opens a
// route, waits for widgets with a time limit, acts, and compares the page with the cloud's
// database or request log. Undo times, polling and reorder pauses follow h.clock, which the test
// moves by hand, while the QTest waits let the event loop run in real time.
class CatalogPagesTest : public QObject {
    Q_OBJECT

private slots:
    // Set once, before a test creates its window. Position checks rely on it, such as the one in
    // categoryLifecycle that expects the attach button at the left margin.
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    // The issue's path: a new menu, offered in a branch, with serving hours that reach the cloud.
    void menuWithHours() {
        // The steps build on each other: the branch assignment creates the one branch menu row,
        // its id is read back from the cloud, and the serving hours saved next are looked up under
        // that id. Swapping the two sheets would leave the hours without a row to be checked in.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/menus"));
        auto *page = h.waitFind<MenusListPage>();
        // QVERIFY leaves the test function when it fails, so the lines below may use the pointer
        // without checking it again.
        QVERIFY(page);
        // A page that exists has not necessarily loaded its list. The card of a known menu is the
        // sign that the first read has arrived.
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>("menuCard_mnu-0001"); }, 10000));
        shootAll(page, QStringLiteral("menus_list"));

        page->addMenu();
        auto *form = h.waitFind<MenuFormPage>();
        QVERIFY(form);
        form->nameField()->controller()->setText(QStringLiteral("منوی صبحانه"));
        tap(form->saveButton());
        qiro::app::catalog::Menu created;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The list can show the new menu under an id starting with temp_ before the
                // cloud's own id is known. Such an id is passed over, because the id kept here is
                // later searched for in the cloud's branch menu rows, where a temporary one would
                // not be found.
                for (const qiro::app::catalog::Menu &m : page->shownMenus())
                    if (m.name == QStringLiteral("منوی صبحانه") && !m.id.startsWith(QLatin1String("temp_"))) {
                        created = m;
                        return true;
                    }
                return false;
            },
            10000));

        // Offered in the centre branch.
        qiro::common::spawn(page->runOption(created, int(qiro::app::MenuCardOption::branchAssignments)), "assign");
        auto *assign = h.waitFind<MenuBranchAssignmentSheet>();
        QVERIFY(assign);
        QVERIFY(QTest::qWaitFor([&] { return !assign->isLoading(); }, 10000));
        // At least two branches are needed for the later check to mean something: one is switched
        // on, and exactly one stored row then shows that the other branches were left out.
        QVERIFY(assign->branches().size() >= 2);
        assign->setEnabledIn(standin::kBranchCenterId, true);
        QTest::qWait(20);
        shootAll(assign, QStringLiteral("menu_branch_assignment_sheet"));
        tap(assign->saveButton());
        // The result is kept instead of being verified at once, so that a sheet that stays open
        // first prints the requests the cloud received. A QVERIFY here would leave the test before
        // the printing.
        const bool closed =
            QTest::qWaitFor([&] { return h.window.findChild<MenuBranchAssignmentSheet *>() == nullptr; }, 10000);
        if (!closed)
            for (const auto &r : h.cloud->fake().requests())
                qWarning() << r.method << r.path;
        QVERIFY(closed);
        // The test does not know the id of the new branch menu, so it searches the stored JSON for
        // the menu's id as text, with % on both sides. The menu was created by this test, so its
        // only row must come from the sheet just saved.
        const QStringList branchMenus =
            cloudIds(h, QStringLiteral("SELECT id FROM branch_menu_links WHERE data LIKE ?"),
                     QStringLiteral("%") + created.id + QStringLiteral("%"));
        QCOMPARE(branchMenus.size(), 1);

        // Serving hours: Saturday mornings, saved whole.
        qiro::common::spawn(page->runOption(created, int(qiro::app::MenuCardOption::operatingHours)), "hours");
        auto *hours = h.waitFind<MenuServeHoursSheet>();
        QVERIFY(hours);
        QVERIFY(QTest::qWaitFor([&] { return !hours->isLoading(); }, 10000));
        // The end of loading does not by itself tell success from failure, so the error text has
        // to be empty before the selector is used. If it is not, the text is printed with the
        // failure.
        QVERIFY2(hours->errorText().isEmpty(), qPrintable(hours->errorText()));
        QVERIFY(hours->selector());
        // Only the day is given. The 08:00 and 23:59 expected in the stored record are therefore
        // the times the selector fills in for a new shift, and a change of those defaults has to
        // be followed in the comparisons below.
        hours->selector()->addShift(6);
        // A click on a disabled button has no effect in Qt, so the tap has to wait until the added
        // shift has enabled the button.
        QVERIFY(QTest::qWaitFor([&] { return hours->saveButton()->isEnabled(); }, 5000));
        shootAll(hours, QStringLiteral("menu_serve_hours_sheet"));
        tap(hours->saveButton());
        // The sheet's disappearance marks the end of the save. The cloud is read once right after
        // it, without polling, so a sheet that closed before its request was answered could fail
        // the checks below.
        QVERIFY(QTest::qWaitFor([&] { return h.window.findChild<MenuServeHoursSheet *>() == nullptr; }, 10000));
        const auto stored = branchMenuLink(h, branchMenus.first());
        QVERIFY(stored);
        const Json serve = (*stored)["serve_hours"];
        // QCOMPARE wants the same type on both sides, and the JSON size is a size_t, so the plain
        // 1 is cast.
        QCOMPARE(serve.size(), size_t(1));
        QCOMPARE(serve[0]["day_of_week"], 6);
        QCOMPARE(serve[0]["starts_at"], "08:00");
        QCOMPARE(serve[0]["ends_at"], "23:59");
        // The key has to be absent, not merely false: a shift from 08:00 to 23:59 ends on the day
        // it starts, and such a slot is stored without the flag.
        QVERIFY(!serve[0].contains("is_overnight"));

        // Opened again, the sheet shows what the cloud keeps.
        qiro::common::spawn(page->runOption(created, int(qiro::app::MenuCardOption::operatingHours)), "hours again");
        // The sheet is looked up anew in each round, since the earlier one has been closed and the
        // new one appears on a later turn of the event loop. Loading has to be over as well, or
        // the slot list could still be empty.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *again = h.window.findChild<MenuServeHoursSheet *>();
                return again && !again->isLoading() && again->slotList().size() == 1;
            },
            10000));
        h.window.findChild<MenuServeHoursSheet *>()->closeWith(std::nullopt);

        // A menu still holding categories is never deleted.
        qiro::app::catalog::Menu sample;
        // The menu is taken from the page's own list, so runOption gets the category count that
        // the page works with. The check after the loop makes sure the menu holds categories,
        // without which the ordinary delete confirmation would be the one to open.
        for (const qiro::app::catalog::Menu &m : page->shownMenus())
            if (m.id == QLatin1String("mnu-0001")) sample = m;
        QVERIFY(sample.categoriesCount > 0);
        qiro::common::spawn(page->runOption(sample, int(qiro::app::MenuCardOption::delete_)), "blocked");
        // The shared blocked dialog, the same as the detail page's: what holds the menu, and no delete offered.
        QVERIFY(QTest::qWaitFor([&] { return h.window.findChild<QWidget *>("menuDeleteBlockedOk"); }, 5000));
        // The button of the ordinary confirmation has to be missing, since pressing it would go on
        // with the delete that the dialog is meant to refuse.
        QVERIFY(!h.window.findChild<QWidget *>("qiro_confirm_ok"));
        shootAll(h.window.findChild<QWidget *>("menuDeleteBlocked")->window(), QStringLiteral("menu_delete_blocked"));
        QTest::qWait(400); // the sheet's opening
        tap(h.window.findChild<QWidget *>("menuDeleteBlockedOk"));
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QWidget *>("menuDeleteBlocked"); }, 5000));
        // Closing the notice must not have started a delete: the menu's record is still in the
        // cloud.
        QVERIFY(cloudRecord(h, QStringLiteral("menu"), QStringLiteral("mnu-0001")));

        // The detail page: the menu, its categories, its actions.
        run.router().go(QStringLiteral("/menus/mnu-0001"));
        auto *detail = h.waitFind<MenuDetailPage>();
        QVERIFY(detail);
        QVERIFY(QTest::qWaitFor([&] { return detail->findChild<QWidget *>("menuCategoryCard_cat-0001"); }, 10000));
        shootAll(detail, QStringLiteral("menu_detail"));
        // Called last, while the harness and the window still exist, so that late requests do not
        // meet destroyed objects.
        settle(h);
    }

    // Create from a list narrowed to one menu, a refused edit with the cloud's
    // message under the field, a branch setting, the detail page, and delete.
    // A list that cannot load, with no copy on this device, says so in the
    // user's words (not "none yet") and offers a retry that brings the list.
    void failedLoadOffersARetry() {
        // The order of the set-up carries this test: first the fault, then the sign-in, then the
        // page. The count of 1000 is far above what a page reads, so repeated reads keep failing
        // until clearFaults.
        catalogtest::Harness h;
        WindowRun run(h);
        // Failing from the start, so that no earlier read left a copy to show.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/categories"), 500, 1000, {}, QStringLiteral("GET"));
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(page);
        QWidget *error = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Looked up in each round because the view appears only after the failed read.
                // isVisibleTo asks whether the view is hidden inside the page, whether or not the
                // window itself is on screen.
                error = page->findChild<QWidget *>(QStringLiteral("categories_error"));
                return error && error->isVisibleTo(page);
            },
            10000));
        QStringList said;
        // The message can be spread over several labels, so their texts are joined before they are
        // checked as a whole.
        for (auto *label : error->findChildren<QLabel *>())
            said << label->text();
        const QString shown = said.join(u' ').trimmed();
        // An empty text or a single Latin letter fails, which catches an English exception or a
        // status text shown raw. The text itself is printed with the failure.
        QVERIFY2(!shown.isEmpty() && !shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(shown));
        // The fault has to go before the tap; otherwise the retry would get the same 500 and the
        // list would not come.
        h.cloud->fake().clearFaults();
        auto *retry = page->findChild<AppButton *>(QStringLiteral("categories_retry"));
        QVERIFY(retry);
        QCOMPARE(retry->text(), texts::kRetry);
        tap(retry);
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() >= 5; }, 10000));

        // A pull reads the menus and the list together and ends once both have answered.
        const auto menuReads = [&] {
            // The comparison gives a bool, and adding it to the int counts 1 for a matching
            // request and 0 for another one.
            int n = 0;
            for (const auto &r : h.cloud->fake().requests())
                n += r.method == QLatin1String("GET") && r.path == QLatin1String("/v1/vendor/menus");
            return n;
        };
        // Without this pause a late menu read from the retry could fall between the count and the
        // pull and be taken for a second read of the pull.
        settle(h);
        const int before = menuReads();
        // Only the menus' answer is held back, for 1500 ms, while the categories answer at their
        // usual speed. A pull that ended with the first answer would return with the menus still
        // loading, which is what the isLoading check below catches.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/menus"), std::chrono::milliseconds(1500), 1,
                                  QStringLiteral("GET"));
        auto *pull = page->findChild<qiro::app::QiroRefreshIndicator *>(QStringLiteral("categoriesRefresh"));
        QVERIFY(pull);
        waitFor(pull->refresh());
        QCOMPARE(menuReads(), before + 1);
        QVERIFY(!run.root().catalog().state().menus().isLoading());
        settle(h);
    }

    // Out of reach with nothing kept on this device: both lists and the
    // categories' menu chips show the offline notice (not "none yet" nor the
    // unreached error); back in reach, the notice's retry brings the list.
    void offlineWithNothingKeptSaysSo() {
        // Two obstacles are used in turn. The 500 answers keep the reads around sign-in from
        // leaving a copy, and afterwards the cloud is put out of reach. Signing in itself needs
        // the cloud, so the connection is cut only after it.
        catalogtest::Harness h;
        WindowRun run(h);
        // Failing from the start, so that no earlier read left a copy to show.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/categories"), 500, 1000, {}, QStringLiteral("GET"));
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/menus"), 500, 1000, {}, QStringLiteral("GET"));
        h.signInWithCode();
        qiro::testkit::setStandInReachable(*h.cloud, false);
        // Waits until the app has registered the loss before the page is opened, so the page
        // starts out of reach instead of changing over while it is being checked.
        QVERIFY(apptest::waitUntilCloud(*h.live, false));
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(page);
        // A widget that does not exist and one that is hidden both count as not shown, so the
        // negative checks below hold whether the page left a part out or built and hid it.
        const auto shown = [&](QWidget *in, const char *name) {
            auto *w = in->findChild<QWidget *>(QLatin1String(name));
            return w && w->isVisibleTo(in);
        };
        // Both notices are required in the same round, so a moment in which one has come and the
        // other has not does not pass.
        QVERIFY(QTest::qWaitFor(
            [&] { return shown(page, "categoriesOffline") && shown(page, "categoriesMenusOffline"); }, 10000));
        QVERIFY(!shown(page, "categoriesMenuChips"));
        QVERIFY(!shown(page, "categories_error"));
        QVERIFY(!shown(page, "categories_empty"));

        run.router().go(QStringLiteral("/menus"));
        auto *menus = h.waitFind<MenusListPage>();
        QVERIFY(menus);
        QVERIFY(QTest::qWaitFor([&] { return shown(menus, "menusOffline"); }, 10000));
        QVERIFY(!shown(menus, "menus_error"));

        // Both obstacles are lifted before the retry: with the fault still set, a cloud back in
        // reach would go on answering 500.
        h.cloud->fake().clearFaults();
        qiro::testkit::setStandInReachable(*h.cloud, true);
        QVERIFY(apptest::waitUntilCloud(*h.live, true));
        auto *offline = menus->findChild<QWidget *>(QStringLiteral("menusOffline"));
        AppButton *retry = nullptr;
        // The notice may hold hidden buttons too, so the visible one is chosen by its state. A
        // hidden button would not stand for what the user can press.
        for (auto *b : offline->findChildren<AppButton *>())
            if (b->isVisibleTo(offline)) retry = b;
        // With no visible button the tap is left out, and the wait below decides alone: the notice
        // has to be gone and the menu count shown, whether the tap or the returning connection
        // brought the list.
        if (retry) tap(retry);
        QVERIFY(QTest::qWaitFor([&] { return !shown(menus, "menusOffline") && shown(menus, "menusCount"); }, 10000));
        settle(h);
    }

    // Out of reach after the menus were read: a reload that fails keeps the
    // earlier menus, and their chips stay in place of the offline notice.
    void offlineWithMenusKeptKeepsTheChips() {
        // The counterpart of offlineWithNothingKeptSaysSo: here the menus are read successfully
        // before the connection is cut, so there is something to keep.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(page);
        const auto shown = [&](const QString &name) {
            auto *w = page->findChild<QWidget *>(name);
            return w && w->isVisibleTo(page);
        };
        QVERIFY(QTest::qWaitFor([&] { return shown(QStringLiteral("categoriesMenuChip_mnu-0001")); }, 10000));
        qiro::testkit::setStandInReachable(*h.cloud, false);
        QVERIFY(apptest::waitUntilCloud(*h.live, false));
        auto &menus = run.root().catalog().state().menus();
        // The error is put on the menus' state by hand, which gives the failed reload at a known
        // moment without waiting for a real request to fail.
        menus.setError(std::make_exception_ptr(std::runtime_error("menus reload failed")));
        // The case under test is an error together with an earlier value. Were the value lost
        // here, the page would be in the other case, with the offline notice, and the checks below
        // would fail for a reason outside the page.
        QVERIFY(menus.state().hasError() && menus.state().hasValue());
        // Looks at each chip of that name and not just the first found: while the row is rebuilt,
        // a hidden old chip can stand in the widget tree beside the visible new one.
        const auto chipShown = [&] {
            for (auto *w : page->findChildren<QWidget *>(QStringLiteral("categoriesMenuChip_mnu-0001")))
                if (w->isVisibleTo(page)) return true;
            return false;
        };
        QVERIFY(QTest::qWaitFor(chipShown, 10000));
        QVERIFY(shown(QStringLiteral("categoriesMenuChips")));
        QVERIFY(!shown(QStringLiteral("categoriesMenusOffline")));
        // Back in reach before the final wait, so that requests held up by the cut can still be
        // answered.
        qiro::testkit::setStandInReachable(*h.cloud, true);
        settle(h);
    }

    // The list keeps its states and cards: two reloads with nothing changed
    // build no widget. A delete from a menu's list takes the category out of
    // that list at once, a reload inside the undo time keeps it out, and the
    // cloud hears of it only when the time has run out.
    void categoriesKeepTheirCardsAndDeleteInsideTheMenuList() {
        // Two tests in one window. The first part needs a list that has come to rest, the second
        // narrows that list to one menu and deletes from it, and both work through the same
        // CatalogState as the page.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() == 5; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>("categoryCard_cat-0001"); }, 10000));
        // Finishes the events left over from building the first cards, so their widgets do not
        // enter the count that starts below.
        QApplication::processEvents();
        CatalogState &state = run.root().catalog().state();
        {
            // The counter works for as long as it lives, and the braces limit that to the two
            // reloads. Widgets made later by choosing a menu or opening the dialog stay out of it.
            WidgetsBuilt built;
            waitFor(state.categories().refresh());
            waitFor(state.categories().refresh());
            // Changes that a reload has queued for the event loop are carried out before the count
            // is read; otherwise a rebuild could slip past the check.
            QApplication::processEvents();
            QCOMPARE(built.count, 0);
        }

        const QString menu = QStringLiteral("mnu-0001");
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>("categoriesMenuChip_mnu-0001"); }, 10000));
        page->selectMenu(menu);
        // Four of the five categories belong to this menu, so a size of 4 shows that the menu's
        // own list has replaced the full one.
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() == 4; }, 10000));
        // Kept as a copy, because the category is about to leave the list while its id is still
        // needed for the checks.
        const qiro::app::catalog::Category target = page->shownCategories().first();
        const auto listed = [&] {
            for (const auto &c : page->shownCategories())
                if (c.id == target.id) return true;
            return false;
        };
        qiro::common::spawn(page->runOption(target, int(qiro::app::CategoryCardOption::delete_)), "delete");
        QVERIFY(QTest::qWaitFor([&] { return h.window.findChild<QWidget *>("qiro_confirm_ok"); }, 5000));
        tap(h.window.findChild<QWidget *>("qiro_confirm_ok"));
        QVERIFY(QTest::qWaitFor([&] { return !listed(); }, 5000));
        // Four less one: the delete took out its target and no neighbour.
        QCOMPARE(page->shownCategories().size(), 3);
        // The cloud still holds the category at this point and would send it again, so this reload
        // shows that the waiting delete also applies to fresh data.
        waitFor(state.menuCategories(menu).refresh());
        QVERIFY(!listed());
        // The record is still stored because the undo time has not run out on the harness's clock,
        // however long the real waits above took.
        QVERIFY(cloudRecord(h, QStringLiteral("category"), target.id));
        // Six seconds on the harness's clock carry it past the undo time without a real wait. The
        // request then needs turns of the event loop, which the next line gives it.
        h.clock.advance(std::chrono::seconds(6));
        QVERIFY(QTest::qWaitFor([&] { return !cloudRecord(h, QStringLiteral("category"), target.id); }, 10000));
        QVERIFY(!listed());
        settle(h);
    }

    // At the list's end the last category card clears the floating buttons, which stand above
    // the bottom bar on a narrow window.
    void lastCategoryCardClearsTheFloatingButtons_data() {
        // Each row pairs a window width with the free height expected under the last card. Wide
        // windows need room for the floating buttons alone; narrow ones add the bottom bar, since
        // the buttons stand above it.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("clearance");
        using Metrics = qiro::app::QiroBottomNavigationMetrics;
        QTest::newRow("wide") << 1400 << Metrics::kFab;
        QTest::newRow("narrow") << 850 << Metrics::kBarSpace + Metrics::kFab;
    }
    void lastCategoryCardClearsTheFloatingButtons() {
        QFETCH(int, width);
        QFETCH(int, clearance);
        catalogtest::Harness h;
        WindowRun run(h);
        h.window.resize(width, 520); // short enough that the cards scroll
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>("categoryCard_cat-0001"); }, 10000));
        auto *list = page->findChild<qiro::app::AppReorderableList *>(QStringLiteral("categoriesReorderList"));
        QVERIFY(list);
        // The cards live in the reorderable list's own scroll area, so both the scrolling and the
        // measuring are done there and not on the page.
        QScrollArea *scroll = list->view();
        const QRegularExpression cardName(QStringLiteral("^categoryCard_"));
        // QTRY_VERIFY evaluates its expression again on each try, and the trailing call runs the
        // whole lambda each time. The list is therefore scrolled to its end anew, as the range can
        // still grow while the layout settles.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QScrollBar *bar = scroll->verticalScrollBar();
                // Without a scroll range the list has not been laid out in full yet, or everything
                // fits; then there is no end position to measure and the try counts as failed.
                if (bar->maximum() <= 0) return false;
                bar->setValue(bar->maximum());
                int lowest = 0;
                // The bottom edge of each visible card is translated into the viewport's
                // coordinates and the largest one kept. With a viewport 400 high and the lowest
                // edge at 300, the free height is 100, which passes for a clearance of up to 100.
                for (QWidget *card : scroll->findChildren<QWidget *>(cardName))
                    if (card->isVisible())
                        lowest = std::max(lowest, card->mapTo(scroll->viewport(), QPoint(0, card->height())).y());
                // The first condition rejects a round without a visible card, where lowest stays 0
                // and the whole viewport would count as free space.
                return lowest > 0 && scroll->viewport()->height() - lowest >= clearance;
            }(),
            10000);
        settle(h);
    }

    void categoryLifecycle() {
        // One category goes through its life in one window: the id found after creating it is used
        // for the edit, the branch override, the detail page and the delete. Each stage needs the
        // one before, so a failure early on ends the whole test.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() >= 5; }, 10000));
        shootAll(page, QStringLiteral("categories_list"));
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>("categoriesMenuChip_mnu-0001"); }, 10000));
        page->selectMenu(QStringLiteral("mnu-0001"));
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() == 4; }, 10000));

        // Create: the chosen menu comes preselected.
        qiro::common::spawn(page->addCategory(), "add");
        auto *sheet = h.waitFind<QiroBottomSheet>(QStringLiteral("categoryFormSheet"));
        QVERIFY(sheet);
        auto *form = sheet->findChild<CategoryFormPage *>();
        QVERIFY(form);
        QCOMPARE(form->selectedMenuIds(), QStringList{QStringLiteral("mnu-0001")});
        // The chosen menu's chip sits in a sideways row at its whole width.
        auto *menuChips = sheet->findChild<qiro::app::ChipRow *>(QStringLiteral("categoryMenuChips"));
        QVERIFY(menuChips);
        // A chip gets its final width only when the row has been laid out. A chip narrower than
        // its size hint would have its text cut off, so the width is compared with the hint.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto chips = menuChips->chips();
                return chips.size() == 1 && chips.first()->width() >= chips.first()->sizeHint().width();
            },
            5000));
        auto *name = sheet->findChild<AppTextField *>("categoryNameField");
        // The name consists of spaces only, so a check for an empty string alone would let it
        // through. The sheet has to ask for the name and stay open.
        name->controller()->setText(QStringLiteral("   "));
        tap(sheet->findChild<AppButton *>("categorySaveButton"));
        QCOMPARE(name->shownError(), std::optional<QString>(texts::kCategoryNameRequired));
        name->controller()->setText(QStringLiteral("پیتزا"));
        // The icon chosen for a new category stays with it.
        IconItem pizzaIcon;
        // The icon is handed to the form directly, without opening an icon picker. Its id is what
        // is compared later, first in the stored record and then in the form opened again.
        pizzaIcon.id = QStringLiteral("ico-pizza");
        pizzaIcon.name = QStringLiteral("پیتزا");
        pizzaIcon.type = QStringLiteral("svg");
        form->setSelectedIcon(pizzaIcon);
        QTest::qWait(20);
        // The title follows the typed name.
        QCOMPARE(findShown<QLabel>(*sheet, QStringLiteral("qiro_bottom_sheet_title"))->text(), QStringLiteral("پیتزا"));
        shootAll(sheet, QStringLiteral("category_form_sheet"));
        tap(sheet->findChild<AppButton *>("categorySaveButton"));
        QString id;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The cloud chooses the id, so the record is found by the typed name inside its
                // JSON. Exactly one match is required, which also rules out a double create.
                const QStringList ids = cloudIds(
                    h, QStringLiteral("SELECT id FROM catalog_records WHERE kind = 'category' AND data LIKE ?"),
                    QStringLiteral("%پیتزا%"));
                if (ids.size() == 1) id = ids.first();
                return ids.size() == 1;
            },
            10000));
        // The link row proves that the preselected menu was really sent with the new category and
        // not just shown in the form.
        QCOMPARE(cloudIds(h, "SELECT parent FROM catalog_links WHERE kind = 'menu_category' AND child = ?", id),
                 QStringList{QStringLiteral("mnu-0001")});
        QCOMPARE((*cloudRecord(h, QStringLiteral("category"), id))["icon_id"], "ico-pizza");
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &c : page->shownCategories())
                    if (c.id == id) return true;
                return false;
            },
            10000));
        // The new card says it was made: no toast on top of it.
        QVERIFY(!toastSays(&h.window, QStringLiteral("ذخیره شد")));

        // Edit: the cloud refuses a long name; its message stands under the field and the sheet stays.
        qiro::common::spawn(page->editCategory(id), "edit");
        // The form is ready when its field holds the stored name, not when the sheet appears.
        // Typing earlier could be overwritten by the record as it arrives. The field is reached
        // only after the sheet has been found, since && stops at a null pointer.
        QVERIFY(QTest::qWaitFor(
            [&] {
                sheet = h.window.findChild<QiroBottomSheet *>("categoryFormSheet");
                return sheet &&
                       sheet->findChild<AppTextField *>("categoryNameField")->text() == QStringLiteral("پیتزا");
            },
            10000));
        // The earlier field belonged to the sheet that created the category, so the pointer is
        // taken again from the one now open.
        name = sheet->findChild<AppTextField *>("categoryNameField");
        {
            const auto &shownIcon = sheet->findChild<CategoryFormPage *>()->selectedIcon();
            QVERIFY(shownIcon);
            QCOMPARE(shownIcon->id, QStringLiteral("ico-pizza"));
        }
        // Editing, the header says whether the category is active.
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("categoryFormStatusChip")));
        // 61 letters are one more than the 60 named in the message, so this is the shortest name
        // that has to be refused. The letter is given by its code point to keep the count plain.
        name->controller()->setText(QString(61, QChar(0x0628)));
        tap(sheet->findChild<AppButton *>("categorySaveButton"));
        QVERIFY(QTest::qWaitFor([&] { return name->shownError().has_value(); }, 10000));
        QCOMPARE(*name->shownError(),
                 QStringLiteral("نام دسته‌بندی نباید بیشتر از ۶۰ نویسه باشد."));
        // The refusal must leave the sheet open with the typed text, or the user would have to
        // start again.
        QVERIFY(h.window.findChild<QiroBottomSheet *>("categoryFormSheet"));
        shootAll(sheet, QStringLiteral("category_form_refused"));
        // Then a valid name, and the category taken out of the north branch.
        name->controller()->setText(QStringLiteral("پیتزا ایتالیایی"));
        // The branches are on the sheet's second screen, index 1, which has a save button of its
        // own, pressed further down.
        sheet->setCurrentScreenIndex(1);
        QCheckBox *north = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The pointer is assigned inside the condition, so the wait ends with the found
                // box in north. It stays null for as long as the box has not been built.
                return (north = sheet->findChild<QCheckBox *>(QStringLiteral("categoryBranchCheck_") +
                                                              standin::kBranchNorthId)) != nullptr;
            },
            10000));
        // A ticked branch box is green.
        {
            // The style is asked where it draws the indicator, so the place does not depend on the
            // box's text or on the layout direction. The pixel is read 3 to the right of the left
            // edge at mid-height, to meet the fill and not the border.
            QStyleOptionButton opt;
            opt.initFrom(north);
            const QRect mark = north->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, north);
            const QImage shot = north->grab().toImage();
            QCOMPARE(shot.pixelColor(mark.left() + 3, mark.center().y()).rgb(), QColor(0x5EBB9D).rgb());
        }
        north->setChecked(false);
        QTest::qWait(350);
        shootAll(sheet, QStringLiteral("category_form_branches"));
        tap(sheet->findChild<AppButton *>("categorySaveButton2"));
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<QiroBottomSheet *>("categoryFormSheet"); }, 10000));
        QVERIFY(toastSays(&h.window, QStringLiteral("ذخیره شد")));
        QCOMPARE((*cloudRecord(h, QStringLiteral("category"), id))["name"], "پیتزا ایتالیایی");
        // An override's id is the branch id, a colon and the category id. It stores the changed
        // availability and no sort_order, so taking a category out of a branch does not also fix
        // its place there.
        const auto override =
            cloudRecord(h, QStringLiteral("category_override"), standin::kBranchNorthId + QLatin1Char(':') + id);
        QVERIFY(override);
        QCOMPARE((*override)["is_available"], false);
        QVERIFY(!override->contains("sort_order"));

        // The detail page, and a food attached to the category there.
        run.router().go(QStringLiteral("/categories/") + id);
        auto *detail = h.waitFind<CategoryDetailPage>();
        QVERIFY(detail);
        // The button, the empty state and the foods belong to a loaded category, so the page is
        // left alone until its first read is over.
        QVERIFY(QTest::qWaitFor([&] { return !detail->isLoading(); }, 10000));
        shootAll(detail, QStringLiteral("category_detail_empty"));
        // More foods than the cloud's first page holds: the picker offers them all.
        h.cloud->db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45) "
                           "INSERT INTO catalog_records (kind, id, vendor_id, sort_order, data) "
                           "SELECT kind, 'fd-more-' || i, vendor_id, 100 + i, json_set(data, '$.id', 'fd-more-' || i) "
                           "FROM catalog_records, n WHERE kind = 'food' AND id = 'fd-0001'");
        // The attach action floats at the page's bottom end corner (the left in a right-to-left page).
        auto *attach = detail->findChild<qiro::app::ExtendedFloatingButton *>(QStringLiteral("categoryAttachFood"));
        QVERIFY(attach);
        QVERIFY(attach->isVisible());
        QCOMPARE(attach->icon(), qiro::app::AppIcon::link);
        QCOMPARE(attach->text(), QStringLiteral("افزودن غذا"));
        // The page runs right to left, so the end corner is on the left and the button's left edge
        // is exactly one margin from it.
        QCOMPARE(attach->geometry().left(), qiro::app::ExtendedFloatingButton::kMargin);
        QVERIFY(attach->geometry().bottom() > detail->height() - 100);
        // A narrow window's bottom bar floats over the page: the button stays above it.
        const QSize wide = h.window.size();
        // The same window is narrowed instead of opening a new one, so this also shows that the
        // button moves up when the bar appears. The old size is put back afterwards to check the
        // way down.
        h.window.resize(390, wide.height());
        QVERIFY(QTest::qWaitFor(
            [&] {
                return attach->geometry().bottom() <
                       detail->height() - qiro::app::QiroBottomNavigationMetrics::kBarSpace;
            },
            2000));
        h.window.resize(wide);
        QVERIFY(QTest::qWaitFor([&] { return attach->geometry().bottom() > detail->height() - 100; }, 2000));
        tap(attach);
        SearchSelectDialogView *picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 10000));
        // The copies were inserted with sort orders 101 to 145, so number 45 is the last of them.
        // Its presence shows that the picker went on reading after the first page.
        QVERIFY(picker->shownValues().contains(QStringLiteral("fd-more-45")));
        // The 45 copies alone do not reach this count, so the foods that were there before have to
        // be listed as well.
        QVERIFY(picker->shownValues().size() > 50);
        shootAll(picker, QStringLiteral("category_attach_food"));
        picker->toggleSelection(QStringLiteral("fd-0001"));
        // The dialog is looked up again before it is confirmed: if choosing the food has already
        // closed it, the kept pointer must not be used.
        if (SearchSelectDialog::topView(&h.window)) picker->confirm();
        QVERIFY(QTest::qWaitFor([&] { return detail->findChild<QWidget *>("categoryFood_fd-0001"); }, 10000));
        shootAll(detail, QStringLiteral("category_detail"));
        // The category's analytics card under its details, its figures read once over the page's reloads.
        auto *metric = detail->findChild<qiro::app::EntityMetricView *>(QStringLiteral("categoryMetricCard"));
        QVERIFY(metric && metric->isVisibleTo(detail));
        QCOMPARE(metric->entityName().toStdString(),
                 (*cloudRecord(h, QStringLiteral("category"), id))["name"].get<std::string>());
        // The page has read its category more than once by now, at least at the start and after
        // the food was attached. The ranking request is counted over the whole log, and a single
        // one shows that those reloads did not repeat it.
        int rankingReads = 0;
        for (const auto &r : h.cloud->fake().requests())
            if (r.path == QLatin1String("/v1/vendor/analytics/rankings") &&
                r.queryValue(u"resource") == QLatin1String("categories"))
                ++rankingReads;
        QCOMPARE(rankingReads, 1);
        // A push past the top reads the category again.
        const auto categoryReads = [&] {
            int n = 0;
            for (const auto &r : h.cloud->fake().requests())
                n += r.method == QLatin1String("GET") && r.path == QStringLiteral("/v1/vendor/categories/") + id;
            return n;
        };
        auto *pull = detail->findChild<qiro::app::QiroRefreshIndicator *>(QStringLiteral("categoryDetailRefresh"));
        QVERIFY(pull);
        // Taken right before the pull, because the earlier stages have read this category already.
        // Only the difference of one belongs to the pull.
        const int readsBefore = categoryReads();
        waitFor(pull->refresh());
        QCOMPARE(categoryReads(), readsBefore + 1);

        // A missing category says so, with a retry.
        run.router().go(QStringLiteral("/categories/cat-missing"));
        // The page is searched for in each round instead of reusing detail, since the route change
        // can replace the page that pointer stood for.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *d = h.window.findChild<CategoryDetailPage *>();
                return d && d->errorText() ==
                                QStringLiteral(
                                    "دسته‌بندی یافت نشد یا به آن دسترسی ندارید.");
            },
            10000));

        // Delete from the card's options: asked first, removed at once, gone from the cloud after the undo time.
        run.router().go(QStringLiteral("/categories"));
        // The list page is fetched again, because the one from the beginning may have gone when
        // the route moved to the detail page.
        page = h.waitFind<CategoriesListPage>();
        // Five categories come with the sample data and one was created above, so fewer than six
        // means that the list is not complete yet.
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() >= 6; }, 10000));
        qiro::app::catalog::Category target;
        for (const auto &c : page->shownCategories())
            if (c.id == id) target = c;
        qiro::common::spawn(page->runOption(target, int(qiro::app::CategoryCardOption::delete_)), "delete");
        QVERIFY(QTest::qWaitFor([&] { return h.window.findChild<QWidget *>("qiro_confirm_ok"); }, 5000));
        tap(h.window.findChild<QWidget *>("qiro_confirm_ok"));
        // The card has to go while the cloud still keeps the record. The clock is moved only after
        // this, so the disappearance cannot come from the finished delete.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &c : page->shownCategories())
                    if (c.id == id) return false;
                return true;
            },
            5000));
        h.clock.advance(std::chrono::seconds(6));
        QVERIFY(QTest::qWaitFor([&] { return !cloudRecord(h, QStringLiteral("category"), id); }, 10000));
        settle(h);
    }

    // The quick-create sheet of the food form: a name of spaces does nothing, a name creates and hands back the item.
    void quickCreate() {
        // The sheet is opened directly with the page as its parent, and its result is caught in a
        // local variable, so the test sees the same answer a calling form would get.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(page);
        CatalogPageContext ctx{run.root().catalog(), nullptr, {}};
        // Two levels tell three cases apart: an empty outer value means the sheet is still open,
        // an empty inner one that it was closed without a choice, and a full one carries the
        // created item.
        std::optional<std::optional<qiro::app::SearchSelectItem>> result;
        // The coroutine takes what it needs as parameters, which are kept in its own frame while
        // it is suspended; captures would live in the lambda object instead. The out pointer
        // refers to a local of the test, which therefore has to outlast the sheet.
        auto task = [](QWidget *w, CatalogPageContext c, auto *out) -> QCoro::Task<void> {
            const std::optional<QString> name = QStringLiteral("پیش‌غذا");
            const std::optional<QString> venue = standin::kVenueId;
            *out = co_await CategoryQuickCreateSheet::show(w, c, name, venue);
        };
        qiro::common::spawn(task(page, ctx, &result), "quick");
        auto *sheet = h.waitFind<QiroBottomSheet>(QStringLiteral("categoryQuickCreateSheet"));
        QVERIFY(sheet);
        shootAll(sheet, QStringLiteral("category_quick_create"));
        auto *field = sheet->findChild<AppTextField *>("quickCategoryName");
        QCOMPARE(field->text(), QStringLiteral("پیش‌غذا"));
        field->controller()->setText(QStringLiteral("  "));
        tap(sheet->findChild<AppButton *>("quickCategorySubmit"));
        // Gives a submit that was wrongly accepted the time to show itself, so the empty result
        // below says something.
        QTest::qWait(50);
        QVERIFY(!result);
        field->controller()->setText(QStringLiteral("پیش‌غذا"));
        tap(sheet->findChild<AppButton *>("quickCategorySubmit"));
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QVERIFY(result->has_value());
        QCOMPARE((*result)->label, QStringLiteral("پیش‌غذا"));
        // The value handed back has to be the cloud's id for the new category, not a name or a
        // temporary id, as the caller will store it as a reference.
        QVERIFY(cloudRecord(h, QStringLiteral("category"), (*result)->value));
        settle(h);
    }

    // A drag reaches the cloud after the 1500 ms pause as the full order; a search
    // or a filter hides some categories, and those keep their places.
    void reorder_data() {
        // The positions count in the shown list, and "to" is the gap before the dragged item is
        // taken out. Among five items, 0 to 5 puts the first one last, while 2 to 3 is the gap
        // right behind item 2 and changes nothing.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("hideSecond");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"cat-0001", "cat-0002", "cat-0003", "cat-0004", "cat-0005"};
        QTest::newRow("all, first to last")
            << "all" << false << 0 << 5 << QStringList{"cat-0002", "cat-0003", "cat-0004", "cat-0005", "cat-0001"};
        QTest::newRow("all, last to first")
            << "all" << false << 4 << 0 << QStringList{"cat-0005", "cat-0001", "cat-0002", "cat-0003", "cat-0004"};
        // With cat-0002 hidden, the shown list is 1, 3, 4, 5, and dragging 0 to 4 makes it 3, 4,
        // 5, 1. The hidden one keeps the second slot of the full order and the others fill the
        // rest: 3, 2, 4, 5, 1.
        QTest::newRow("all, a hidden one keeps its place")
            << "all" << true << 0 << 4 << QStringList{"cat-0003", "cat-0002", "cat-0004", "cat-0005", "cat-0001"};
        // The menu holds four categories, so 4 is the gap at its end. Its order is stored apart
        // from the order of all categories.
        QTest::newRow("one menu") << "mnu-0001" << false << 0 << 4
                                  << QStringList{"cat-0002", "cat-0003", "cat-0004", "cat-0001"};
        // Here the expected order is the untouched one, and the test takes its short way out: no
        // request may be sent at all.
        QTest::newRow("dropped on its own place") << "all" << false << 2 << 3 << all;
    }
    void reorder() {
        QFETCH(QString, menu);
        QFETCH(bool, hideSecond);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, expected);
        catalogtest::Harness h;
        // The category is made inactive in the database before the window exists, so the page's
        // first read already brings it that way and there is no older copy to replace.
        if (hideSecond)
            h.cloud->db().exec("UPDATE catalog_records SET data = json_set(data, '$.is_active', json('false')) "
                               "WHERE kind = 'category' AND id = 'cat-0002'");
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() == 5; }, 10000));
        if (menu != QLatin1String("all")) {
            page->selectMenu(menu);
            QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() == 4; }, 10000));
        }
        if (hideSecond) {
            // Only active categories are shown: the second one is out of the list.
            page->setStatusFilter(true);
            QCOMPARE(page->shownCategories().size(), 4);
        }
        const QString path = QStringLiteral("/v1/vendor/categories/reorder");
        // The requests are compared as a difference from this count, so only those caused by the
        // drag matter.
        const int before = puts(h, path);
        page->onReorder(from, to);
        // The row that moves nothing is recognised by its positions. Two seconds are more than the
        // 1500 ms pause, so a request waiting for the pause would have left by then.
        if (expected.size() == 5 && from == 2 && to == 3) {
            h.clock.advance(std::chrono::seconds(2));
            QTest::qWait(100);
            QCOMPARE(puts(h, path), before); // nothing moved, nothing sent
            settle(h);
            return;
        }
        // Nothing leaves before the pause has run out.
        h.clock.advance(std::chrono::milliseconds(1400));
        // The clock stands 100 ms short of the pause. The short real wait lets a request that left
        // too early reach the log before it is counted.
        QTest::qWait(50);
        QCOMPARE(puts(h, path), before);
        // 1400 and 200 make 1600 ms, just past the pause of 1500.
        h.clock.advance(std::chrono::milliseconds(200));
        QVERIFY(QTest::qWaitFor([&] { return puts(h, path) == before + 1; }, 10000));
        // The order of all categories is kept in the category records and the order inside a menu
        // in its link rows, so each case reads its own table. The child column of a link is the
        // category.
        const QStringList stored =
            menu == QLatin1String("all")
                ? cloudIds(h, QStringLiteral("SELECT id FROM catalog_records WHERE kind = 'category' AND vendor_id = "
                                             "'ven-0001' ORDER BY sort_order"))
                : cloudIds(h,
                           QStringLiteral("SELECT child FROM catalog_links WHERE kind = 'menu_category' AND parent "
                                          "= ? ORDER BY sort_order"),
                           menu);
        QTRY_COMPARE_WITH_TIMEOUT(stored, expected, 1);
        settle(h);
    }

    // Three drags in a row cost one request, with the last order.
    void dragsWithinThePauseSendOnce() {
        // Each drag starts the 1500 ms pause again. The clock moves 3000 ms in steps of 1000
        // without a request, and the order goes from 1 2 3 4 5 to 2 1 3 4 5, back to 1 2 3 4 5,
        // and at last to 5 1 2 3 4.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() == 5; }, 10000));
        const QString path = QStringLiteral("/v1/vendor/categories/reorder");
        page->onReorder(0, 2);
        h.clock.advance(std::chrono::milliseconds(1000));
        page->onReorder(0, 2);
        h.clock.advance(std::chrono::milliseconds(1000));
        page->onReorder(4, 0);
        h.clock.advance(std::chrono::milliseconds(1000));
        QTest::qWait(50);
        QCOMPARE(puts(h, path), 0);
        // 1000 and 600 make 1600 ms since the last drag, so the pause runs out here for the first
        // time.
        h.clock.advance(std::chrono::milliseconds(600));
        QVERIFY(QTest::qWaitFor([&] { return puts(h, path) == 1; }, 10000));
        // Leaves room for a second request to appear, which the wait above would not notice
        // because it ends at the first one.
        QTest::qWait(100);
        QCOMPARE(puts(h, path), 1);
        QCOMPARE(cloudIds(h, QStringLiteral("SELECT id FROM catalog_records WHERE kind = 'category' AND vendor_id = "
                                            "'ven-0001' ORDER BY sort_order")),
                 (QStringList{"cat-0005", "cat-0001", "cat-0002", "cat-0003", "cat-0004"}));
        settle(h);
    }
    // A food of the wizard: the name first, then a price in toman, Persian digits and separators allowed.
    void wizardFoodChecks_data() {
        // An empty error means that the food is accepted, and an empty sent column that nothing is
        // serialised. The sent text is compared exactly, so 12500 and 12500.0 count as different.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sent"); // base_price as JSON
        const QString priceError = QStringLiteral("قیمت معتبر برای «کیک» وارد کنید.");
        // Persian digits are read as numbers and the thousands mark is dropped, so the request
        // carries a plain JSON integer.
        QTest::newRow("persian digits and separator") << "کیک"
                                                      << "۱۲٬۵۰۰"
                                                      << ""
                                                      << "12500";
        // Zero is an accepted price; the lower limit lies between it and the negative row below.
        QTest::newRow("zero") << "کیک"
                              << "0"
                              << ""
                              << "0";
        QTest::newRow("decimal stays a decimal") << "کیک"
                                                 << "12.5"
                                                 << ""
                                                 << "12.5";
        // The Persian decimal mark differs from the thousands mark in the first row by one
        // character: this one becomes the point, so the price is 12.5 and not 125.
        QTest::newRow("persian decimal mark") << "کیک"
                                              << "۱۲٫۵"
                                              << ""
                                              << "12.5";
        QTest::newRow("negative") << "کیک"
                                  << "-5" << priceError << "";
        QTest::newRow("empty price") << "کیک"
                                     << "" << priceError << "";
        QTest::newRow("not a number") << "کیک"
                                      << "ارزان" << priceError << "";
        // An exponent is read as its value, and a whole result is written without a fraction: 1e5
        // becomes 100000.
        QTest::newRow("exponent") << "کیک"
                                  << "1e5"
                                  << ""
                                  << "100000";
        // This row and the next hold words that number parsers commonly accept as floating-point
        // values. JSON has no number for them, so they have to be refused before the request is
        // built.
        QTest::newRow("nan") << "کیک"
                             << "nan" << priceError << "";
        QTest::newRow("infinite") << "کیک"
                                  << "inf" << priceError << "";
        // Both fields are wrong here, and the message is the one for the name: the name is checked
        // before the price.
        QTest::newRow("no name, no price") << "  "
                                           << "" << QStringLiteral("لطفاً نام تمام غذاها را وارد کنید.") << "";
    }
    void wizardFoodChecks() {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, error);
        QFETCH(QString, sent);
        const FoodDraft food{name, price, QString()};
        // An accepted food gives no message, and value_or turns that into the empty string used in
        // the error column, so one comparison serves both outcomes.
        QCOMPARE(CatalogWizardModel::validateFood(food).value_or(QString()), error);
        if (!sent.isEmpty())
            QCOMPARE(QString::fromStdString(CatalogWizardModel::serializeFood(food)["base_price"].dump()), sent);
    }

    // The wizard end to end: a new menu, a new category confirmed and edited,
    // foods confirmed one by one under their categories, all in one request.
    void wizardBulkCreate() {
        // The path goes through the wizard's three steps in one window: menu, categories, foods.
        // Each step is first left incomplete to see its message and then filled in, and at the end
        // the one bulk request and the cloud's records are compared with what was typed.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/menus"));
        auto *page = h.waitFind<MenusListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownMenus().size() == 2; }, 10000));
        tap(page->findChild<QWidget *>("catalogWizardButton"));
        auto *wizard = h.waitFind<CatalogSetupWizardPage>();
        QVERIFY(wizard);
        // The second step lists the existing categories, so their read has to be over before the
        // test goes on and counts them.
        QVERIFY(QTest::qWaitFor([&] { return run.root().catalog().state().categories().hasValue(); }, 10000));
        QCOMPARE(wizard->model().existingMenuId, std::optional<QString>(QStringLiteral("mnu-0001")));
        shootAll(wizard, QStringLiteral("wizard_menu_step"));
        // What the redrawn step shows (its new widgets show on the next turn of the loop).
        const auto error = [&] {
            // A hidden banner gives an empty string even if it still holds an old message, so
            // comparing with an empty text means that no error is on screen.
            QApplication::processEvents();
            auto *banner = wizard->findChild<QWidget *>("wizardError");
            return banner && banner->isVisible() ? wizard->errorText() : QString();
        };
        // Each width scrolled to the step's end, where the drafts are.
        const auto atStepEnd = [&] {
            // Passed to shootAll as a step to run for each width: the wait lets the resized layout
            // settle, as the scroll range is known only after that.
            QTest::qWait(260);
            for (QScrollArea *area : wizard->findChildren<QScrollArea *>())
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        };
        // A click lands where the widget is on screen: bring it into the sheet's view first.
        const auto tapInView = [&](const QString &name) {
            // The events are processed twice: first so that a redrawn step has its new widgets in
            // place to be found, then so that the scrolling has taken effect before the click is
            // aimed.
            QApplication::processEvents();
            QWidget *w = wizard->findChild<QWidget *>(name);
            QVERIFY2(w, qPrintable(name));
            for (QScrollArea *area : wizard->findChildren<QScrollArea *>())
                if (area->widget() && area->widget()->isAncestorOf(w)) area->ensureWidgetVisible(w, 0, 0);
            QApplication::processEvents();
            apptest::tap(w);
        };
        // Gives null when no field has that name. The test uses this in both directions: to wait
        // for an opened draft and to see that a confirmed one has folded up.
        const auto field = [&](const QString &name) { return wizard->findChild<AppTextField *>(name); };
        const auto shownTexts = [&] {
            // New labels become visible on the next turn of the event loop, so the events are
            // processed before the visible ones are collected.
            QApplication::processEvents();
            QStringList out;
            for (QLabel *l : wizard->findChildren<QLabel *>())
                if (l->isVisible()) out << l->text();
            return out;
        };
        const auto subtitle = [&] {
            auto *l = wizard->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_subtitle"));
            return l ? l->text() : QString();
        };
        QCOMPARE(subtitle(), QStringLiteral("گام 1 از ۳"));
        tapInView("wizardPick_new");
        QTRY_VERIFY(field("wizardMenuName"));
        tapInView("wizardNext");
        QCOMPARE(error(), QStringLiteral("لطفاً یک منو انتخاب کنید یا نام منوی جدید را وارد کنید."));
        fill(field("wizardMenuName"), QStringLiteral("منوی شب"));
        tapInView("wizardNext");
        // step() counts from 0 while the subtitle counts from 1, so 1 is the second of the three
        // steps.
        QCOMPARE(wizard->step(), 1);
        const int existingCategories = int(wizard->filteredCategories().size());
        // More than one existing category is needed further on, where the food step has to open
        // with no category chosen and an existing one is opened by hand.
        QVERIFY(existingCategories > 1);

        // A new category: its name is asked for at its own confirm, then it shows as a summary.
        tapInView("wizardAddCategory");
        QTRY_VERIFY(field("wizardCategoryName_0"));
        tapInView("wizardCategoryConfirm_0");
        QCOMPARE(error(), QStringLiteral("لطفاً نام دسته‌بندی را وارد کنید."));
        fill(field("wizardCategoryName_0"), QStringLiteral("دسرها"));
        shootAll(&h.window, QStringLiteral("wizard_categories_step"), atStepEnd);
        tapInView("wizardCategoryConfirm_0");
        QCOMPARE(error(), QString());
        // The confirmed draft has given up its text field, which is how the summary is told from
        // the editing form.
        QVERIFY(!field("wizardCategoryName_0"));
        QVERIFY(shownTexts().contains(QStringLiteral("برای ویرایش ضربه بزنید")));
        shootAll(&h.window, QStringLiteral("wizard_category_confirmed"), atStepEnd);
        // A tap on the summary opens it again; a second draft left unnamed holds the step.
        tapInView("wizardCategory_0");
        QTRY_VERIFY(field("wizardCategoryName_0"));
        fill(field("wizardCategoryDescription_0"), QStringLiteral("شیرینی و بستنی"));
        tapInView("wizardAddCategory");
        QTRY_VERIFY(field("wizardCategoryName_1"));
        tapInView("wizardNext");
        QCOMPARE(
            error(),
            QStringLiteral("لطفاً نام تمام دسته‌بندی‌های جدید را وارد کنید."));
        // The unnamed draft is removed instead of being named, so the step is free again and one
        // new category is left for the request.
        tapInView("wizardCategoryRemove_1");
        QTRY_VERIFY(!wizard->findChild<QWidget *>("wizardCategory_1"));
        // Left scrolled to the categories' end, the next step still opens at its top (a low
        // window, so that both steps scroll).
        h.window.resize(1280, 560);
        QScrollBar *bodyBar = wizard->currentContent()->scrollArea()->verticalScrollBar();
        // A range above zero makes sure that the step can scroll in this low window. Without it
        // the check for a return to the top would pass even if the position were kept.
        QTRY_VERIFY(bodyBar->maximum() > 0);
        bodyBar->setValue(bodyBar->maximum());
        tapInView("wizardNext");
        QCOMPARE(wizard->step(), 2);
        QTRY_COMPARE(subtitle(), QStringLiteral("گام 3 از ۳"));
        // The scroll bar is fetched again, since the step now shown may have a scroll area of its
        // own and the old pointer would tell about the step before.
        bodyBar = wizard->currentContent()->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bodyBar->maximum() > 0);
        // Waits out a late scroll that would move the step after it has been shown, and then looks
        // at the position.
        QTest::qWait(50);
        QCOMPARE(bodyBar->value(), 0);
        h.window.resize(1280, 800);
        // Going on to the next step has also ended the editing of the new category, although it
        // was reopened and not confirmed again.
        QVERIFY(!wizard->model().newCategories[0].editing);

        // Several categories: each is a card to open, none open yet.
        QCOMPARE(wizard->selectedCategoryKey(), std::nullopt);
        QVERIFY(shownTexts().contains(QStringLiteral(
            "دسته‌بندی مورد نظر برای افزودن غذا را انتخاب کنید")));
        tapInView("wizardNext");
        QCOMPARE(error(), QStringLiteral("حداقل یک غذا اضافه کنید."));
        // The header of a new category is named by its place in the draft list, and its key is
        // "new:" with that place. Existing categories use "existing:" with their id, so the two
        // kinds cannot be confused.
        tapInView("wizardFoodsHeader_new_0");
        QCOMPARE(wizard->selectedCategoryKey(), std::optional<QString>(QStringLiteral("new:0")));
        QTRY_VERIFY(field("wizardFoodName_0"));
        tapInView("wizardFoodConfirm_0");
        QCOMPARE(error(), QStringLiteral("لطفاً نام غذا را وارد کنید."));
        fill(field("wizardFoodName_0"), QStringLiteral("کیک شکلاتی"));
        // The price is minus one in Persian digits: a readable number, so it is refused for its
        // sign and not for its script.
        fill(field("wizardFoodPrice_0"), QStringLiteral("-۱"));
        tapInView("wizardFoodConfirm_0");
        QCOMPARE(error(), QStringLiteral("لطفاً قیمت معتبر برای غذا وارد کنید."));
        fill(field("wizardFoodPrice_0"), QStringLiteral("۱۵۰٬۰۰۰"));
        tapInView("wizardFoodConfirm_0");
        QCOMPARE(error(), QString());
        QVERIFY(!field("wizardFoodName_0"));
        // The summary is compared with the shared formatter's own output and not with a fixed
        // string, so a change in how money is written does not break this test.
        QVERIFY2(shownTexts().contains(qiro::app::MoneyFormatter::formatPriceWithCurrency(150000)),
                 qPrintable(shownTexts().join('|')));
        // The next food stays in editing; the submit still checks it.
        tapInView("wizardAddFood_new_0");
        QTRY_VERIFY(field("wizardFoodName_1"));
        fill(field("wizardFoodName_1"), QStringLiteral("بستنی"));
        shootAll(&h.window, QStringLiteral("wizard_foods_step"), atStepEnd);
        tapInView("wizardNext");
        // This message names the food, unlike the one at the single confirm, because the submit
        // checks the foods of the whole wizard and the user has to find the right one.
        QCOMPARE(error(), QStringLiteral("قیمت معتبر برای «بستنی» وارد کنید."));
        fill(field("wizardFoodPrice_1"), QStringLiteral("90000"));

        // An existing category opened, given a food, then emptied: it is not sent.
        const QString firstCategory = wizard->filteredCategories().first().id;
        const QString headerName = QStringLiteral("wizardFoodsHeader_existing_") + firstCategory;
        // Opening a category that has no food yet gives it an empty draft at once, so the total
        // goes from 2 to 3 before anything is typed.
        tapInView(headerName);
        QCOMPARE(wizard->selectedCategoryKey(), std::optional<QString>(QStringLiteral("existing:") + firstCategory));
        QTRY_VERIFY(field("wizardFoodName_0"));
        QCOMPARE(wizard->model().totalNewFoods(), 3);
        QVERIFY2(shownTexts().contains(QStringLiteral("2 غذا ثبت شده")), qPrintable(shownTexts().join('|')));
        tapInView("wizardFoodRemove_0");
        // With the empty draft removed the category has no foods left, and the request checked
        // below must not mention it: categories has just one entry there.
        QTRY_COMPARE(wizard->model().totalNewFoods(), 2);
        shootAll(&h.window, QStringLiteral("wizard_foods_existing_open"), atStepEnd);
        // A tap on the open header closes it.
        tapInView(headerName);
        QCOMPARE(wizard->selectedCategoryKey(), std::nullopt);

        // The last food was not confirmed by its own button. It now has a valid price, so the
        // submit takes it as it stands.
        tapInView("wizardNext");
        QVERIFY(waitForToast(&h.window, QStringLiteral("کاتالوگ ثبت شد")));
        QVERIFY(toastSays(&h.window, QStringLiteral("کاتالوگ ثبت شد"), QStringLiteral("2 غذا با موفقیت ثبت شد.")));
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<CatalogSetupWizardPage *>(); }, 10000));
        // The log is filtered by path and method. A single POST shows that the menu, the category
        // and the foods went together, and that the refused submits before it sent nothing.
        const auto sent = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/catalog/bulk"), QStringLiteral("POST"));
        QCOMPARE(sent.size(), 1);
        const Json body = qiro::common::json::parseStrict(sent.last().body);
        QCOMPARE(body["menu"]["name"].get<std::string>(), std::string("منوی شب"));
        // A new menu travels as an object under "menu", and an id of an existing one beside it
        // would contradict it, so the preselected menu must have been dropped.
        QVERIFY(!body.contains("menu_id"));
        QCOMPARE(body["categories"].size(), size_t(1));
        QCOMPARE(body["categories"][0]["description"].get<std::string>(), std::string("شیرینی و بستنی"));
        // The foods are compared as text, which also fixes their order, the key order and the
        // absence of a description key for a food without one. The typed prices, one in Persian
        // digits, have both become plain numbers.
        QCOMPARE(QString::fromStdString(body["categories"][0]["foods"].dump()),
                 QStringLiteral(R"([{"name":"کیک شکلاتی","base_price":150000},{"name":"بستنی","base_price":90000}])"));
        const QStringList cats = cloudIds(
            h, QStringLiteral("SELECT id FROM catalog_records WHERE kind = 'category' AND data LIKE ?"), "%دسرها%");
        QCOMPARE(cats.size(), 1);
        // The links are counted under the new category's id, so both foods were not only created
        // but also attached to it.
        QCOMPARE(
            cloudIds(h, "SELECT child FROM catalog_links WHERE kind = 'category_food' AND parent = ?", cats[0]).size(),
            2);
        const QStringList menus = cloudIds(
            h, QStringLiteral("SELECT id FROM catalog_records WHERE kind = 'menu' AND data LIKE ?"), "%منوی شب%");
        QCOMPARE(menus.size(), 1);
        QCOMPARE(cloudIds(h, "SELECT parent FROM catalog_links WHERE kind = 'menu_category' AND child = ?", cats[0]),
                 menus);
        // Two menus were listed at the start, so three means that the page behind the wizard has
        // taken up the new one.
        QVERIFY(QTest::qWaitFor([&] { return page->shownMenus().size() == 3; }, 10000));
        settle(h);
    }

    // What the request carries: the chosen venue, the chosen menu, and only
    // the foods of the categories the venue shows, before the new categories.
    void wizardBodyKeepsToTheShownCategories() {
        // Works on the model alone, without a window or a cloud, so the request body can be
        // compared as a whole string.
        CatalogWizardModel model;
        model.venueId = QStringLiteral("v-1");
        model.existingMenuId = QStringLiteral("mnu-1");
        *model.existingList(QStringLiteral("cat-hidden"), true) << FoodDraft{QStringLiteral("چای"), "10", {}};
        *model.existingList(QStringLiteral("cat-2"), true) << FoodDraft{QStringLiteral("قهوه"), "20", {}};
        // The true flag makes the list if there is none, so cat-1 is known to the model but has no
        // food. It is shown by the venue and still left out of the body, because an existing
        // category without foods has nothing to send.
        model.existingList(QStringLiteral("cat-1"), true);
        model.newCategories << CategoryDraft{QStringLiteral(" نوشیدنی "), QString(), {}};
        // The total counts the hidden category's food too, so it is 2, although the body below
        // carries a single food.
        QCOMPARE(model.totalNewFoods(), 2);
        // cat-hidden is missing because it is not among the shown ids. The new category comes
        // after the existing one, its name loses the outer spaces, and it is sent even with an
        // empty foods list, since creating it is itself a change.
        QCOMPARE(QString::fromStdString(model.bulkBody({"cat-1", "cat-2"}).dump()),
                 QStringLiteral(R"({"venue_id":"v-1","menu_id":"mnu-1","categories":[{"id":"cat-2","foods":)"
                                R"([{"name":"قهوه","base_price":20}]},{"name":"نوشیدنی","foods":[]}]})"));
        // The hidden category's food is still checked at the submit.
        (*model.existingList(QStringLiteral("cat-hidden"), false))[0].price = QStringLiteral("-");
        // The price "-" is no number, and the food is in a category outside the shown ones, so an
        // error there holds the submit although that food would not be sent.
        QCOMPARE(model.validate(), std::optional<QString>(QStringLiteral("قیمت معتبر برای «چای» وارد کنید.")));
        // The existing menu's id is still set here. The flag decides which of the two the body
        // carries, and the name goes under "menu".
        model.newMenu = true;
        model.menuName = QStringLiteral("منوی تازه");
        QVERIFY(model.bulkBody({}).contains("menu"));
    }

    // An imported file: parsed, reviewed, committed. The first commit is applied
    // but its answer lost; pressed again it goes with the same operation id and
    // the cloud creates nothing twice.
    void importCommitsOnce() {
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/menus"));
        auto *page = h.waitFind<MenusListPage>();
        QVERIFY(page);
        const QString file = h.dir.filePath(QStringLiteral("menu.txt"));
        {
            // The braces end the QFile's life before the import opens the file, and its destructor
            // writes out what is still buffered.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QStringLiteral("# دسرها\nکیک شکلاتی | 150000\nبستنی | 90000\n").toUtf8());
        }
        // The page's context holds a plain pointer to this picker, so it is declared here to
        // outlast the import page. The queued answer is what the next pick returns, in place of a
        // system dialog.
        FakeImagePicker picker;
        picker.answers << PickedImageFile{file};
        CatalogPageContext ctx{run.root().catalog(), nullptr, {}};
        ctx.imagePicker = &picker;
        ctx.clock = &h.clock;
        // Tells a page that is still open from one closed without a result, like the nested
        // optional in quickCreate.
        std::optional<std::optional<QVariant>> closed;
        auto open = [](QWidget *w, CatalogPageContext c, auto *out) -> QCoro::Task<void> {
            *out = co_await CatalogImportPage::show(w, c);
        };
        qiro::common::spawn(open(page, ctx, &closed), "import");
        auto *import = h.waitFind<CatalogImportPage>();
        QVERIFY(import);
        QVERIFY(QTest::qWaitFor([&] { return !import->isChecking(); }, 10000));
        shootAll(import, QStringLiteral("import_pick"));
        tap(import->findChild<QWidget *>("importPick"));
        // The line starting with # gives the category, and the two lines with a bar give its
        // foods, so one staged category with two foods is the whole file.
        QVERIFY(QTest::qWaitFor([&] { return import->staged().size() == 1; }, 10000));
        QCOMPARE(import->staged()[0].foods.size(), 2);
        QCOMPARE(import->staged()[0].foods[0].price, Json(150000));
        shootAll(import, QStringLiteral("import_review"));

        // Set only after the file has been read, so that the lost answer is that of the commit.
        // The cloud carries the commit out, and the app cannot know it.
        qiro::testkit::loseNextImportCommitAnswer(*h.cloud);
        qiro::common::spawn(import->commit(false), "commit");
        // The first run is over when the page has stopped committing and an operation id is known.
        // The id is read after this wait, since it is the one the second press has to repeat.
        QVERIFY(QTest::qWaitFor([&] { return !import->isCommitting() && import->operationId(); }, 15000));
        QVERIFY(!closed); // the page stays with its draft
        const QString operation = *import->operationId();
        qiro::common::spawn(import->commit(false), "commit again");
        QVERIFY(QTest::qWaitFor([&] { return closed.has_value(); }, 15000));
        QVERIFY(closed->has_value() && (*closed)->toBool());
        // The lost first commit has already created the category and its foods. A count of 1 here
        // and for the food below shows that the repeated commit added nothing.
        QCOMPARE(cloudIds(h, QStringLiteral("SELECT id FROM catalog_records WHERE kind = 'category' AND data LIKE ?"),
                          "%دسرها%")
                     .size(),
                 1);
        QCOMPARE(cloudIds(h, QStringLiteral("SELECT id FROM catalog_records WHERE kind = 'food' AND data LIKE ?"),
                          "%کیک شکلاتی%")
                     .size(),
                 1);
        // The number of sends is only bounded from below, at one for each press, but each request
        // in the log has to carry the same operation id. An id made anew for the second press
        // would fail the comparison.
        int commits = 0;
        for (const auto &r : h.cloud->fake().requests())
            if (r.path == QLatin1String("/v1/vendor/ai/catalog/import/commit")) {
                ++commits;
                QCOMPARE(
                    QString::fromStdString(qiro::common::json::parseStrict(r.body)["operation_id"].get<std::string>()),
                    operation);
            }
        QVERIFY(commits >= 2);
        settle(h);
    }
    // A photo: the cloud reads it in the background and the page waits for it;
    // the draft is edited and trimmed, and discarding cancels the cloud's session.
    // What an import's answer stages: texts of any kind as their text form, null as none.
    void readsImportResult_data() {
        // The answer is read from JSON and flattened to one text per food, so a row shows at a
        // glance what became of each value. A dash stands for a description that is missing.
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("staged"); // category|description|food|description|price|tags per food
        // Names and tags keep their outer spaces, while the price loses them and turns from text
        // into a number: " 500 " becomes 500.
        QTest::newRow("texts as they are")
            << R"({"categories":[{"name":" نوشیدنی ","items":[{"name":"چای","description":"داغ","price":" 500 ",)"
               R"("dietary_tags":["a"," b "]}]}]})"
            << " نوشیدنی |-|چای|داغ|500|a, b ";
        // The foods may come under "foods" as well as "items", and the price under "base_price" as
        // well as "price". The text "1e3" becomes the floating-point 1000.0, and a null tag leaves
        // an empty place, hence the two commas in a row.
        QTest::newRow("other kinds in their text form")
            << R"({"categories":[{"name":7,"description":{"x":1},"foods":[{"name":12.5,"description":true,)"
               R"("base_price":"1e3","dietary_tags":[3,null,2.0,[1]]}]}]})"
            << "7|{\"x\":1}|12.5|true|1000.0|3,,2.0,[1]";
        // A price that is present but null gives 0 and does not fall back to the base_price of 9
        // beside it. A category with a null name gets a substitute name, while a null description
        // stays missing.
        QTest::newRow("nulls as none")
            << R"({"categories":[{"name":null,"description":null,"items":[{"name":"x","description":null,)"
               R"("price":null,"base_price":9}]}]})"
            << "دسته‌بندی بدون نام|-|x|-|0|";
        // The category's only food is dropped, so there is no line to build and the expected text
        // is empty.
        QTest::newRow("a food without a name is left out")
            << R"({"categories":[{"name":"c","items":[{"name":null,"price":1}]}]})"
            << "";
    }
    // Opened from outside their lists, the category form and the import are
    // only the notice for a user without the catalog's view right.
    void withoutTheViewRightTheSheetsAreOnlyTheNotice() {
        // Signs in as the waiter, whose role lacks the view right, and opens both sheets through
        // the module's own entry points, as other parts of the app would, instead of going through
        // a list page.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode(standin::kWaiterPhone);
        auto &module = run.root().catalogModule();
        // Parameters instead of captures keep the values in the coroutine's frame until the sheet
        // closes. The flag picks one of the two entry points, so a single helper serves both
        // parts.
        auto open = [](CatalogFeatureModule &m, QWidget *w, bool import) -> QCoro::Task<void> {
            if (import)
                co_await m.openCatalogImport(w);
            else
                co_await m.openNewCategoryForm(w);
        };
        qiro::common::spawn(open(module, &h.window, false), "category form");
        auto *form = h.waitFind<QWidget>(QStringLiteral("categoryFormUnauthorized"));
        QVERIFY(form);
        QVERIFY(form->findChild<QWidget *>(QStringLiteral("unauthorized_page_view")));
        QVERIFY(!h.find<QWidget>(QStringLiteral("categoryFormFields")));
        // The widget found by the notice's name is the sheet itself, and the cast gives access to
        // closing it. It has to be gone before the import is opened on the same window.
        auto *sheet = qobject_cast<QiroBottomSheet *>(form);
        QVERIFY(sheet);
        sheet->closeWith(std::nullopt);
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("categoryFormUnauthorized")));
        const auto before = h.cloud->fake().requests().size();
        qiro::common::spawn(open(module, &h.window, true), "import");
        auto *import = h.waitFind<CatalogImportPage>();
        QVERIFY(import);
        QVERIFY(import->findChild<QWidget *>(QStringLiteral("unauthorized_page_view")));
        QVERIFY(!import->findChild<QWidget *>(QStringLiteral("importPick")));
        // Compared with the count taken just before opening: without the right, the import must
        // not even ask the cloud whether there is earlier work to show.
        QCOMPARE(h.cloud->fake().requests().size(), before);
        import->closeWith(std::nullopt);
    }

    void readsImportResult() {
        QFETCH(QString, json);
        QFETCH(QString, staged);
        QStringList got;
        // Each food gives one line of six parts joined by bars, with its category's name and
        // description repeated in front. A category without foods therefore adds nothing to the
        // result.
        for (const auto &c : CatalogImportPage::readResult(qiro::common::json::parseStrict(json.toStdString())))
            for (const auto &f : c.foods)
                got << QStringList{c.name,
                                   c.description.value_or("-"),
                                   f.name,
                                   f.description.value_or("-"),
                                   QString::fromStdString(f.price.dump()),
                                   f.dietaryTags.join(u',')}
                           .join(u'|');
        QCOMPARE(got.join(u'/'), staged);
    }

    void importRunsInTheBackground() {
        // Unlike the text file in importCommitsOnce, a photo is not finished when its upload is
        // answered: the page gets a session id and polls. The test moves the clock to drive the
        // polling, then edits, trims and discards the draft.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/menus"));
        auto *page = h.waitFind<MenusListPage>();
        QVERIFY(page);
        const QString photo = h.dir.filePath(QStringLiteral("menu.png"));
        QImage image(120, 160, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(photo, "PNG"));
        FakeImagePicker picker;
        picker.answers << PickedImageFile{photo};
        CatalogPageContext ctx{run.root().catalog(), nullptr, {}};
        ctx.imagePicker = &picker;
        ctx.clock = &h.clock;
        ctx.vendorContext = &run.root().vendorContext();
        std::optional<std::optional<QVariant>> closed;
        auto open = [](QWidget *w, CatalogPageContext c, auto *out) -> QCoro::Task<void> {
            *out = co_await CatalogImportPage::show(w, c);
        };
        qiro::common::spawn(open(page, ctx, &closed), "import");
        auto *import = h.waitFind<CatalogImportPage>();
        QVERIFY(import);
        QVERIFY(QTest::qWaitFor([&] { return !import->isChecking(); }, 10000));
        tap(import->findChild<QWidget *>("importCamera"));
        // The session id is required along with the processing state: without it the page would
        // have nothing to poll, and the later discard nothing to cancel.
        QVERIFY(QTest::qWaitFor([&] { return import->isProcessing() && import->sessionId(); }, 10000));
        QCOMPARE(picker.requests.first().source, qiro::app::ImagePickSource::camera);
        QVERIFY(import->findChild<QWidget *>("importBackgroundNote"));
        shootAll(import, QStringLiteral("import_processing"));
        // Polled every 3 s until the session completes.
        for (int i = 0; i < 4 && import->staged().isEmpty(); ++i) {
            // Each round moves the clock by one polling interval and then gives the answer up to 2
            // real seconds to arrive. After four rounds, 12 seconds on the clock, the loop ends,
            // and the check below fails if nothing is staged.
            h.clock.advance(std::chrono::seconds(3));
            QTest::qWaitFor([&] { return !import->staged().isEmpty(); }, 2000);
        }
        QCOMPARE(import->staged().size(), 1);
        QCOMPARE(import->staged()[0].foods.size(), 2);
        QVERIFY(!import->isProcessing());
        QVERIFY(import->findChild<QWidget *>("importRestart"));
        shootAll(import, QStringLiteral("import_review_draft"));

        // The editor: the digits typed only, in any script; none keeps the old price.
        qiro::common::spawn(import->editFood(0, 0), "edit");
        auto *editor = h.waitFind<QWidget>(QStringLiteral("importFoodEditor"));
        QVERIFY(editor);
        shootAll(editor, QStringLiteral("import_food_editor"));
        editor->findChild<AppTextField *>("importEditName")->controller()->setText(QStringLiteral(" قهوه دمی "));
        // The field holds 12.5 in Persian digits with an ordinary point. The editor keeps the
        // digits alone, so the point is dropped and the price becomes 125.
        editor->findChild<AppTextField *>("importEditPrice")->controller()->setText(QStringLiteral("۱۲.۵"));
        tap(editor->findChild<QWidget *>("importEditSave"));
        QVERIFY(QTest::qWaitFor([&] { return import->staged()[0].foods[0].name == QStringLiteral("قهوه دمی"); }, 5000));
        QCOMPARE(import->staged()[0].foods[0].price, Json(125));
        // The same edit rule is called directly from here on, without a window. The price text
        // contains no digit, so the 500 stays, and the description of a single space is stored as
        // none.
        CatalogImportPage::StagedFood food;
        food.price = 500;
        CatalogImportPage::applyFoodEdit(food, QStringLiteral("چای"), QStringLiteral("بدون قیمت"), QStringLiteral(" "));
        QCOMPARE(food.price, Json(500));
        QVERIFY(!food.description);
        // A price the editor opened with and the user left alone stays as it came, fraction and all.
        food.price = 12.5;
        const QString shown = CatalogImportPage::priceText(food.price);
        QCOMPARE(shown, QStringLiteral("۱۲٫۵"));
        // The last argument is the text the field opened with. As the typed text equals it, the
        // price is left as 12.5; without that comparison the digits-only rule would turn it into
        // 125. The next call has a different text, so its 13000 is taken.
        CatalogImportPage::applyFoodEdit(food, QStringLiteral("چای"), shown, QString(), shown);
        QCOMPARE(food.price, Json(12.5));
        CatalogImportPage::applyFoodEdit(food, QStringLiteral("چای"), QStringLiteral("۱۳۰۰۰"), QString(), shown);
        QCOMPARE(food.price, Json(13000));

        // The last food of the category takes the category with it.
        import->removeFood(0, 1);
        // The category had two foods, so it stays with one after this removal.
        QVERIFY(QTest::qWaitFor([&] { return import->staged()[0].foods.size() == 1; }, 5000));
        qiro::common::spawn(import->discard(false), "discard");
        QVERIFY(QTest::qWaitFor([&] { return import->staged().isEmpty(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return import->findChild<QWidget *>("importCamera") != nullptr; }, 5000));
        // The discard has to tell the cloud exactly once. The session's id is part of the path, so
        // the requests are matched by the path's beginning.
        int cancels = 0;
        for (const auto &r : h.cloud->fake().requests())
            if (r.method == QLatin1String("DELETE") && r.path.startsWith(QLatin1String("/v1/vendor/ai/sessions/")))
                ++cancels;
        QCOMPARE(cancels, 1);
        // Discarding leads back to the choice of a source and leaves the page open; it closes only
        // by the call that follows.
        QVERIFY(!closed);
        import->closeWith(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return closed.has_value(); }, 5000));
        settle(h);
    }

    // A branch chosen in the header filters the menus: the page says so and offers the switch;
    // a menu saved says it saved.
    void menusSayWhatTheyShow() {
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/menus"));
        auto *page = h.waitFind<MenusListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>("menuCard_mnu-0001"); }, 10000));
        QVERIFY(!page->findChild<QWidget *>("menusBranchFilterNote"));
        // A search that matches nothing says so; clearing it shows the cards again.
        QWidget *firstCard = page->findChild<QWidget *>("menuCard_mnu-0001");
        // Taken from the page itself, so the header's text is checked against the list and not
        // against a fixed number. The header writes the number in Persian digits.
        const int menuCount = int(page->shownMenus().size());
        auto *count = page->findChild<qiro::app::AppListCountHeader *>("menusCount");
        QVERIFY(count);
        QCOMPARE(count->label()->text(),
                 qiro::common::toPersianDigits(QString::number(menuCount)) + QStringLiteral(" منو"));
        page->setSearchQuery(QStringLiteral("ناموجود"));
        auto *empty = page->findChild<qiro::app::EmptyStateView *>("menus_empty");
        QVERIFY(empty && empty->isVisible());
        // The pointer was taken before the search, so this also requires that the card is hidden
        // and not destroyed when it drops out of the filtered list.
        QVERIFY(!firstCard->isVisible());
        QStringList emptyTexts;
        for (QLabel *l : empty->findChildren<QLabel *>())
            emptyTexts << l->text();
        QVERIFY2(emptyTexts.contains(QStringLiteral("منویی با این فیلتر یا جستجو پیدا نشد.")),
                 qPrintable(emptyTexts.join(u'|')));
        page->setSearchQuery(QString());
        QVERIFY(QTest::qWaitFor(
            [&] { return findShown<QWidget>(*page, QStringLiteral("menuCard_mnu-0001")) && !empty->isVisible(); },
            5000));
        // Counts the success toasts now visible on the window and ignores the other kinds, so an
        // unrelated notice does not disturb the comparisons with 0.
        const auto successes = [&] {
            int n = 0;
            for (qiro::app::QiroToastItem *t : qiro::app::QiroToast::visibleToasts(&h.window))
                n += t->kind() == qiro::app::ToastKind::success;
            return n;
        };
        page->addMenu();
        auto *form = h.waitFind<MenuFormPage>();
        QVERIFY(form);
        form->nameField()->controller()->setText(QStringLiteral("منوی شب"));
        tap(form->saveButton());
        // The new menu's card says it was made: no success toast beside it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &m : page->shownMenus())
                    if (m.name == QStringLiteral("منوی شب")) return true;
                return false;
            },
            10000));
        QCOMPARE(successes(), 0);

        run.root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *note = page->findChild<QWidget *>("menusBranchFilterNote");
                return note && note->isVisible();
            },
            5000));
        QVERIFY(page->findChild<QWidget *>("menusBranchVenueSelector"));
        // The filter is checked on the data and not only on the note: each menu still shown has to
        // mention the chosen branch in its branch menus. The null check comes first, as a menu may
        // have none.
        for (const qiro::app::catalog::Menu &m : page->shownMenus())
            QVERIFY2(m.branchMenus && QString::fromStdString(m.branchMenus->dump()).contains(standin::kBranchCenterId),
                     qPrintable(m.name));
        shootAll(page, QStringLiteral("menus_list_branch_filtered"));

        qiro::common::spawn(page->editMenu(QStringLiteral("mnu-0001")), "edit");
        auto *edit = h.waitFind<MenuFormPage>();
        QVERIFY(edit);
        // The form fills in the stored name some time after it opens. Typing has to wait for that,
        // or the loaded name could replace the new one.
        QVERIFY(QTest::qWaitFor([&] { return !edit->nameField()->text().isEmpty(); }, 10000));
        edit->nameField()->controller()->setText(QStringLiteral("منوی اصلی کافه"));
        tap(edit->saveButton());
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<MenuFormPage *>(); }, 10000));
        // The renamed menu has to appear while the branch filter is still on, so the edit has kept
        // both the menu's branches and the filter.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &m : page->shownMenus())
                    if (m.name == QStringLiteral("منوی اصلی کافه")) return true;
                return false;
            },
            10000));
        QCOMPARE(successes(), 0);
        run.root().vendorContext().setBranchFilter(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !page->findChild<QWidget *>("menusBranchFilterNote"); }, 5000));
        settle(h);
    }

    // A menu's category rows show only what the cloud sent: no position for a
    // row without one, active when the flag is missing; a not-found answer in
    // English reads as the fixed sentence.
    void menuCategoryRows() {
        // The categories' answer is fixed before the page is opened, so its first read already
        // gets the two rows: one with a position and switched off, one with neither field.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        h.cloud->fake().answerJson(
            "GET", "/v1/vendor/menus/{id}/categories", 200,
            R"({"success": true, "data": [{"id": "cat-0001", "name": "نوشیدنی گرم", "sort_order": 2, "is_active": false},
                                         {"id": "cat-0002", "name": "صبحانه ایرانی"}]})");
        run.router().go(QStringLiteral("/menus/mnu-0001"));
        auto *detail = h.waitFind<MenuDetailPage>();
        QVERIFY(detail);
        QWidget *placed = nullptr;
        QWidget *bare = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                placed = detail->findChild<QWidget *>("menuCategoryCard_cat-0001");
                bare = detail->findChild<QWidget *>("menuCategoryCard_cat-0002");
                return placed && bare;
            },
            10000));
        // Joins the texts of the row's labels, so that a check can look for a part of it or make
        // sure that a word is missing from the whole row.
        const auto texts = [](QWidget *row) {
            QStringList out;
            for (QLabel *l : row->findChildren<QLabel *>())
                out << l->text();
            return out.join(u'|');
        };
        QVERIFY2(texts(placed).contains(QStringLiteral("ترتیب: ۲")), qPrintable(texts(placed)));
        QVERIFY2(texts(placed).contains(QStringLiteral("غیرفعال")), qPrintable(texts(placed)));
        // The second row has no sort_order, and an invented place such as 0 would be shown as if
        // the cloud had said so. Its missing is_active has to read as active, so the word for
        // inactive must not appear either.
        QVERIFY2(!texts(bare).contains(QStringLiteral("ترتیب")), qPrintable(texts(bare)));
        QVERIFY2(!texts(bare).contains(QStringLiteral("غیرفعال")), qPrintable(texts(bare)));
        // A manager attaches a category through the floating button with the link icon, not a header button.
        auto *attach = detail->findChild<qiro::app::ExtendedFloatingButton *>(QStringLiteral("menuAttachCategory"));
        QVERIFY(attach);
        QVERIFY(attach->isVisible());
        QCOMPARE(attach->icon(), qiro::app::AppIcon::link);
        QCOMPARE(attach->text(), QStringLiteral("افزودن دسته‌بندی"));
        // A single floating button on the page, so the attach action is not offered a second time
        // by another one.
        QCOMPARE(detail->findChildren<qiro::app::ExtendedFloatingButton *>().size(), 1);
        tap(attach);
        QVERIFY(QTest::qWaitFor([&] { return SearchSelectDialog::topView(&h.window) != nullptr; }, 10000));
        tap(SearchSelectDialog::topView(&h.window)->closeButton());
        QVERIFY(QTest::qWaitFor([&] { return SearchSelectDialog::topView(&h.window) == nullptr; }, 5000));
        // A push past the top reads the menu again.
        const auto menuReads = [&] {
            int n = 0;
            for (const auto &r : h.cloud->fake().requests())
                n += r.method == QLatin1String("GET") && r.path == QLatin1String("/v1/vendor/menus/mnu-0001");
            return n;
        };
        auto *pull = detail->findChild<qiro::app::QiroRefreshIndicator *>(QStringLiteral("menuDetailRefresh"));
        QVERIFY(pull);
        // The page has read the menu before, so the pull is measured against the count taken here.
        const int readsBefore = menuReads();
        waitFor(pull->refresh());
        QCOMPARE(menuReads(), readsBefore + 1);

        h.cloud->fake().failNext("/v1/vendor/menus/{id}/categories", 404, -1, R"({"message": "Menu not found"})");
        // The refresh is started and not awaited, because it is meant to fail. The test watches
        // the banner for the outcome instead.
        run.root().catalog().state().menuCategories(QStringLiteral("mnu-0001")).refresh();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The banner is searched for in each round, as it appears only after the failed
                // read. The cloud's message is in English, so finding the Persian sentence shows
                // that it was replaced and not passed on.
                for (auto *b : detail->findChildren<ErrorBanner *>())
                    if (b->isVisible() && texts(b).contains(QStringLiteral("این منو پیدا نشد یا دیگر در دسترس نیست.")))
                        return true;
                return false;
            },
            10000));
        h.cloud->fake().clearFaults();
        settle(h);
    }

    // A menu offered in a branch and shown by one of its table groups: only
    // the groups whose choice changed are written, and switching the branch
    // off removes the branch menu without touching its groups.
    void assignmentLinksTableGroups() {
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        // The menu is made through the repository, without the form. Being new, it has no branch
        // and no table group yet, so the counts of rows and requests below start from nothing.
        const auto made = waitFor(run.root().catalog().repository().createMenu(Json{{"name", "منوی عصرانه"}}));
        const QString menuId = made.data.id;
        const QString centre = standin::kBranchCenterId;
        const QString hall = QStringLiteral("/v1/vendor/table-groups/tgr-0001");
        const QString terrace = QStringLiteral("/v1/vendor/table-groups/tgr-0002");
        run.router().go(QStringLiteral("/menus/") + menuId);
        auto *detail = h.waitFind<MenuDetailPage>();
        QVERIFY(detail);
        // Opens the sheet from the detail page and returns it once it has loaded, or null if a
        // step fails. The QVERIFY macros use a plain return and do not fit a lambda with a result,
        // so the caller checks the pointer.
        const auto openSheet = [&]() -> MenuBranchAssignmentSheet * {
            QWidget *assign = nullptr;
            if (!QTest::qWaitFor([&] { return (assign = findShown<QWidget>(*detail, "menuAssignButton")); }, 10000))
                return nullptr;
            tap(assign);
            auto *sheet = h.waitFind<MenuBranchAssignmentSheet>();
            if (!sheet || !QTest::qWaitFor([&] { return !sheet->isLoading(); }, 10000)) return nullptr;
            return sheet;
        };
        const auto saveAndClose = [&](MenuBranchAssignmentSheet *sheet) {
            tap(sheet->saveButton());
            return QTest::qWaitFor([&] { return !h.window.findChild<MenuBranchAssignmentSheet *>(); }, 10000);
        };

        auto *sheet = openSheet();
        QVERIFY(sheet);
        // Off: no group chips yet.
        QVERIFY(!sheet->findChild<QWidget *>("menuAssignmentGroup_tgr-0002"));
        sheet->setEnabledIn(centre, true);
        // The group chips are built after the branch is switched on, on a later turn of the event
        // loop, so the tap below has to wait for them.
        QVERIFY(QTest::qWaitFor([&] { return findShown<QWidget>(*sheet, "menuAssignmentGroup_tgr-0002"); }, 5000));
        QVERIFY(findShown<QWidget>(*sheet, "menuAssignmentGroup_tgr-0001"));
        tap(findShown<QWidget>(*sheet, "menuAssignmentGroup_tgr-0002"));
        QVERIFY(QTest::qWaitFor([&] { return sheet->chosenGroups(centre).contains("tgr-0002"); }, 5000));
        shootAll(sheet, QStringLiteral("menu_branch_assignment_groups"));
        QVERIFY(saveAndClose(sheet));
        const QStringList links = cloudIds(h, QStringLiteral("SELECT id FROM branch_menu_links WHERE data LIKE ?"),
                                           QStringLiteral("%") + menuId + QStringLiteral("%"));
        QCOMPARE(links.size(), 1);
        // The hall was offered but not chosen, so it must not be written at all. The terrace gets
        // a single PUT.
        QCOMPARE(puts(h, hall), 0);
        QCOMPARE(puts(h, terrace), 1);
        Json sent;
        for (const auto &r : h.cloud->fake().requests())
            if (r.method == QLatin1String("PUT") && r.path == terrace) sent = r.json();
        QCOMPARE(sent["name"], "تراس");
        // The request carries the group's name but leaves out fields the sheet does not change, so
        // a save here does not send values for the group's venue or printers.
        QVERIFY(!sent.contains("venue_id") && !sent.contains("printers"));
        QCOMPARE(sent["branch_menus"].size(), size_t(1));
        // The group refers to the branch menu by the id the cloud gave it in this same save, so
        // the branch menu has to be created before the group is written.
        QCOMPARE(QString::fromStdString(sent["branch_menus"][0]["id"].get<std::string>()), links.first());
        QCOMPARE(sent["branch_menus"][0]["show_online"], false);

        // Opened again: the branch on and the terrace chosen, as the cloud keeps them;
        // saving unchanged writes no group again.
        sheet = openSheet();
        QVERIFY(sheet);
        // The set has to match exactly: the terrace read back from the cloud and no other group of
        // the branch.
        QCOMPARE(sheet->chosenGroups(centre), QSet<QString>{QStringLiteral("tgr-0002")});
        QVERIFY(saveAndClose(sheet));
        // Still the one PUT from the first save, although the sheet was saved again with the group
        // chosen.
        QCOMPARE(puts(h, terrace), 1);

        // Off: the branch menu goes, the groups are left alone.
        sheet = openSheet();
        QVERIFY(sheet);
        sheet->setEnabledIn(centre, false);
        QVERIFY(QTest::qWaitFor([&] { return !findShown<QWidget>(*sheet, "menuAssignmentGroup_tgr-0002"); }, 5000));
        QVERIFY(saveAndClose(sheet));
        // Looked up by its own id, which was noted at the first save, so this is the removal of
        // that very row.
        QVERIFY(cloudIds(h, QStringLiteral("SELECT id FROM branch_menu_links WHERE id = ?"), links.first()).isEmpty());
        QCOMPARE(puts(h, terrace), 1);
        QCOMPARE(puts(h, hall), 0);
        settle(h);
    }

    // A save that failed half-way and is pressed again carries on from what the
    // first run did: one branch menu, the table group linked once.
    void assignmentSavedAgainAfterAFailure() {
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        const auto made = waitFor(run.root().catalog().repository().createMenu(Json{{"name", "منوی شب"}}));
        const QString menuId = made.data.id;
        const QString centre = standin::kBranchCenterId;
        const QString terrace = QStringLiteral("/v1/vendor/table-groups/tgr-0002");
        run.router().go(QStringLiteral("/menus/") + menuId);
        auto *detail = h.waitFind<MenuDetailPage>();
        QVERIFY(detail);
        QWidget *assign = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (assign = findShown<QWidget>(*detail, "menuAssignButton")); }, 10000));
        tap(assign);
        auto *sheet = h.waitFind<MenuBranchAssignmentSheet>();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return !sheet->isLoading(); }, 10000));
        sheet->setEnabledIn(centre, true);
        // The choice is set on the sheet directly, without waiting for the chips as
        // assignmentLinksTableGroups does, since the subject here is the save.
        sheet->setGroupChosen(centre, QStringLiteral("tgr-0002"), true);
        // Exactly one PUT to the group fails. The branch menu has been created by then, so the
        // first save stops between its two writes, with one half done in the cloud.
        h.cloud->fake().failNext(terrace, 500, 1, {}, QStringLiteral("PUT"));
        tap(sheet->saveButton());
        QVERIFY(QTest::qWaitFor([&] { return toastSays(&h.window, QStringLiteral("خطا")); }, 10000));
        QVERIFY(h.window.findChild<MenuBranchAssignmentSheet *>());
        // The button has to be usable again after the failure; a tap on it while disabled would be
        // lost and the sheet would stay.
        QVERIFY(QTest::qWaitFor([&] { return sheet->saveButton()->isEnabled(); }, 5000));
        tap(sheet->saveButton());
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<MenuBranchAssignmentSheet *>(); }, 10000));
        const QStringList links = cloudIds(h, QStringLiteral("SELECT id FROM branch_menu_links WHERE data LIKE ?"),
                                           QStringLiteral("%") + menuId + QStringLiteral("%"));
        // A second save that started from the beginning would create another branch menu for the
        // same branch, and two rows would be found here.
        QCOMPARE(links.size(), 1);
        Json sent;
        // The loop overwrites sent with each match, so the last PUT remains, the one of the second
        // press.
        for (const auto &r : h.cloud->fake().requests())
            if (r.method == QLatin1String("PUT") && r.path == terrace) sent = r.json();
        QCOMPARE(sent["branch_menus"].size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent["branch_menus"][0]["id"].get<std::string>()), links.first());
        settle(h);
    }

    // The catalog's section menu: the current page marked; an entry closes the menu and goes to its page.
    void sidebar() {
        // The entries are first checked without a window: the list is built for the route /menus
        // with a callback that notes where a tap would lead.
        QStringList went;
        const auto items = catalogSidebarItems(QStringLiteral("/menus"), [&](const QString &to) { went << to; });
        QCOMPARE(items.size(), 9);
        // The third entry, index 2, stands for the given route, and it has to be the only one
        // marked.
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items[i].isActive, i == 2);
        items[2].onTap();
        // A tap on the entry of the current page goes nowhere, so the callback has not been
        // called.
        QVERIFY(went.isEmpty());
        items[8].onTap();
        QCOMPARE(went, QStringList{QStringLiteral("/ingredients")});

        // On a narrow window the page's menu button opens it.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        h.window.resize(390, 800);
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(page);
        QTest::qWait(300);
        tap(page->findChild<QWidget *>("catalogSidebarButton"));
        QVERIFY(QTest::qWaitFor([] { return qiro::app::isAppFloatingSidebarOpen(); }, 5000));
        QTest::qWait(400);
        shootAll(&h.window, QStringLiteral("sidebar"));
        qiro::app::closeAppFloatingSidebar();
        QVERIFY(QTest::qWaitFor([] { return !qiro::app::isAppFloatingSidebarOpen(); }, 5000));
        settle(h);
    }
    // Every list page of the catalog opens the section menu, with its own entry marked.
    void sidebarOnEveryCatalogList_data() {
        // The route is both the row's name and its value, so a failing page is named in the test's
        // output.
        QTest::addColumn<QString>("route");
        for (const char *route : {"/foods", "/categories", "/menus", "/bundles", "/modifier-groups", "/dietary-tags",
                                  "/promotions", "/catalog/icon-packs", "/ingredients"})
            QTest::newRow(route) << QString::fromLatin1(route);
    }
    void sidebarOnEveryCatalogList() {
        QFETCH(QString, route);
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        // Wide windows list the section in the shell's side navigation instead.
        h.window.resize(850, 871);
        run.router().go(route);
        QWidget *button = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // More than one page can be in the window's widget tree, each with a button of
                // this name, so the visible one is taken.
                for (QWidget *w : h.window.findChildren<QWidget *>(QStringLiteral("catalogSidebarButton")))
                    if (w->isVisible()) button = w;
                return button != nullptr;
            },
            10000));
        tap(button);
        QVERIFY(QTest::qWaitFor([] { return qiro::app::isAppFloatingSidebarOpen(); }, 5000));
        qiro::app::closeAppFloatingSidebar();
        QVERIFY(QTest::qWaitFor([] { return !qiro::app::isAppFloatingSidebarOpen(); }, 5000));
        settle(h);
    }

    // With a branch selected, the order of all categories is that branch's own;
    // a menu's order still goes with its menu.
    void branchOrderGoesToTheBranch() {
        // The branch filter decides where the order of all categories is sent, while a chosen menu
        // takes precedence over the branch. Both cases run in one window, so the two request
        // counts can be held against each other.
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        run.router().go(QStringLiteral("/categories"));
        auto *page = h.waitFind<CategoriesListPage>();
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() == 5; }, 10000));
        page->onReorder(4, 0);
        // 1600 ms are just past the 1500 ms pause after a drag, so the order is sent at the next
        // turn of the event loop.
        h.clock.advance(std::chrono::milliseconds(1600));
        const QString branchPath =
            QStringLiteral("/v1/vendor/branches/%1/categories/reorder").arg(standin::kBranchCenterId);
        QVERIFY(QTest::qWaitFor([&] { return puts(h, branchPath) == 1; }, 10000));
        QCOMPARE(puts(h, QStringLiteral("/v1/vendor/categories/reorder")), 0);
        const auto stored = cloudRecord(h, QStringLiteral("branch_category_order"), standin::kBranchCenterId);
        QVERIFY(stored);
        // The last category was dragged to the front, so it has to be the first item of the
        // branch's stored order.
        QCOMPARE((*stored)["items"][0]["category_id"], "cat-0005");
        // The order belongs to the branch as a whole; a menu id here would tie it to a single
        // menu.
        QVERIFY(!stored->contains("menu_id"));

        page->selectMenu(QStringLiteral("mnu-0001"));
        QVERIFY(QTest::qWaitFor([&] { return page->shownCategories().size() == 4; }, 10000));
        page->onReorder(1, 0);
        h.clock.advance(std::chrono::milliseconds(1600));
        QVERIFY(QTest::qWaitFor([&] { return puts(h, QStringLiteral("/v1/vendor/categories/reorder")) == 1; }, 10000));
        // The branch's path still has its one request from before, so the menu's order went to the
        // general path alone even with the branch selected.
        QCOMPARE(puts(h, branchPath), 1);
        settle(h);
    }
};

// Supplies main(), creates the application object and runs the test slots. The class with Q_OBJECT
// stands in a .cpp file, so its generated .moc file has to be included after it.
QTEST_MAIN(CatalogPagesTest)
#include "tst_catalog_pages.moc"

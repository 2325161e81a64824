#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/sqlite/statement.h"
#include "core/analytics/interaction_tracker.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/data/catalog_repository.h"
#include "features/catalog/presentation/branch_menu_tree.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/presentation/branch_detail_page.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/branch_menu_form_page.h"
#include "features/venues/presentation/branch_menu_timings_page.h"
#include "features/venues/presentation/branch_menus_sheet.h"
#include "features/venues/presentation/branch_overrides_page.h"
#include "features/venues/presentation/branch_venue_switch.h"
#include "features/venues/presentation/ordering_intake_switch.h"
#include "features/venues/presentation/venue_domain_gateway_sheet.h"
#include "features/venues/state/venues_feature.h"
#include "main/root_view.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/pickers/operating_hours_selector.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/themed_label.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include "venues_window_harness.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;
using apptest::closeSheet;
using apptest::shootAll;
using apptest::shootWidget;
using apptest::topVisible;
using apptest::waitFind;
using apptest::Which;

namespace {

// The venue tests' window harness. The preferences are the app's own file
// in the data folder, so a second harness on the same folder reads what the
// first one chose; with `sameCloud` it talks to the first one's cloud (the
// app keeps its context only for the same server).
struct Harness : venues_test::Harness {
    // The folder is handed on by address, so it must outlive the harness; the tests declare the
    // QTemporaryDir first for that reason. With no cloud given, the harness has one of its own,
    // which a test can take from `cloud` and pass to a second harness.
    explicit Harness(QTemporaryDir &folder, std::shared_ptr<StandInCloud> sameCloud = nullptr)
        : venues_test::Harness(Setup{&folder, std::move(sameCloud), true, {}, {}}) {}

    Json standInBranchMenu(const QString &id) {
        auto st = cloud->db().prepare("SELECT data FROM branch_menu_links WHERE id = ?");
        st.bind(1, id);
        if (!st.step()) return Json();
        return qiro::common::json::parseStrict(st.get<QString>(0).toStdString());
    }

    // Counts the logged requests whose path contains the given part, so "/v1/vendor/venues" also
    // matches longer paths below it. The log grows until clearRequests() is called; clear it
    // before the action under test, or earlier loads are counted too.
    int requestsTo(const QString &method, const QString &pathPart) {
        int n = 0;
        for (const auto &r : cloud->fake().requests())
            if (r.method == method && r.path.contains(pathPart)) ++n;
        return n;
    }
};

// The sheet shows itself before its menus arrive, so this polls for one that is both visible on
// top and done loading, for up to ten seconds. The pointer is looked up anew at each poll and is
// null when no sheet was visible at the last one, so callers check it before use.
BranchMenusSheet *loadedMenus(Harness &h) {
    BranchMenusSheet *sheet = nullptr;
    [[maybe_unused]] const bool ok =
        QTest::qWaitFor([&] { return (sheet = topVisible<BranchMenusSheet>(h.window)) && !sheet->isLoading(); }, 10000);
    return sheet;
}

} // namespace

// Qt Test runs each private slot as a test of its own, with initTestCase once before them. A slot
// whose name ends in _data is not a test: it fills the table of rows with which the slot of the
// same name is run, once per row, and QFETCH reads the columns by name and type.
class BranchPagesTest : public QObject {
    Q_OBJECT

private slots:
    // As the app's entry does.
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    // The header chip switches the selected branch; the pages that follow it
    // reload, and a second start on the same data folder keeps the choice.
    void headerSwitchPersists() {
        // Both are declared outside the inner block, so the folder and the cloud survive the first
        // harness. The second start then finds the same preferences file and the same server.
        QTemporaryDir dir;
        std::shared_ptr<StandInCloud> cloud;
        {
            Harness h(dir);
            cloud = h.cloud;
            h.signIn();
            h.router().go(QStringLiteral("/dashboard"));
            AppBranchVenueSelector *chip = nullptr;
            // The chip can be there before its label is filled, so the wait asks for a text as
            // well as for visibility; the comparisons below need both.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    chip = h.window.findChild<AppBranchVenueSelector *>(QStringLiteral("headerBranchVenueSelector"));
                    return chip && chip->isVisible() && !chip->label().isEmpty();
                },
                10000));
            // Two branches of one venue: only the branch can be chosen.
            QCOMPARE(chip->sheetFlags(), std::make_pair(true, false));
            // With no branch selected yet, the label reads "all branches".
            QCOMPARE(chip->label(), QStringLiteral("همه شعب"));
            shootAll(h.view, QStringLiteral("switch_chip"), QStringLiteral("venues_branch"));
            // The narrow window's dashboard (a hub page) carries it too.
            h.window.resize(390, 800);
            // The chip of the wide layout has the same object name, so the search goes through
            // every match and accepts only a visible one that is a different object.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    for (auto *c :
                         h.window.findChildren<AppBranchVenueSelector *>(QStringLiteral("headerBranchVenueSelector")))
                        if (c->isVisible() && c != chip) return true;
                    return false;
                },
                10000));
            h.window.resize(1280, 800);
            QVERIFY(QTest::qWaitFor([&] { return chip->isVisible(); }, 5000));

            // The venue list is awaited first and the log cleared after it, so that the GET
            // counted further down comes from the switch and not from the first load.
            waitFor(h.root().venues().venuesList().future());
            h.cloud->fake().clearRequests();
            // The spy must exist before the tap, as it records only signals sent after it is
            // connected. Its count is 1 after the tap and has to stay 1 when the same branch is
            // chosen again.
            QSignalSpy moved(&h.root().branchVenueSwitch(), &VendorBranchVenueContext::selectionChanged);
            QTest::mouseClick(chip, Qt::LeftButton);
            auto *sheet = waitFind<BranchVenueSelectorBottomSheet>(h.window, {}, 10000, Which::topmost);
            QVERIFY(sheet);
            QVERIFY(sheet->branchCards().contains(standin::kBranchNorthId));
            shootAll(sheet, QStringLiteral("switch_sheet"), QStringLiteral("venues_branch"));
            sheet->tapBranchCard(standin::kBranchNorthId);
            // There is no wait between the tap and these checks: the signal, the state and the
            // chip's label must all have changed by the time tapBranchCard returns. The venue is
            // selected along with the branch although only a branch card was tapped.
            QCOMPARE(moved.size(), 1);
            const auto &state = h.root().vendorContext().state();
            QCOMPARE(state.selectedBranchId, std::optional(standin::kBranchNorthId));
            QCOMPARE(state.selectedVenueId, std::optional(standin::kVenueId));
            QCOMPARE(chip->label(), QStringLiteral("شعبه شمال"));
            // The venue and branch lists were asked again.
            QVERIFY(QTest::qWaitFor([&] { return h.requestsTo("GET", "/v1/vendor/venues") > 0; }, 5000));
            // Choosing the same branch again changes nothing.
            h.root().branchVenueSwitch().setBranchFilter(standin::kBranchNorthId, standin::kVenueId);
            QCOMPARE(moved.size(), 1);
        }
        Harness again(dir, cloud);
        // Compared before signIn(), so the value can only come from the stored choice. The same
        // comparison after signIn() shows that signing in does not reset it.
        QCOMPARE(again.root().vendorContext().state().selectedBranchId, std::optional(standin::kBranchNorthId));
        again.signIn();
        QCOMPARE(again.root().vendorContext().state().selectedBranchId, std::optional(standin::kBranchNorthId));
        again.router().go(QStringLiteral("/dashboard"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *chip =
                    again.window.findChild<AppBranchVenueSelector *>(QStringLiteral("headerBranchVenueSelector"));
                return chip && chip->label() == QStringLiteral("شعبه شمال");
            },
            10000));
    }

    // The branch route opens the detail page (the edit route the form).
    void detailPageShowsTheBranch() {
        QTemporaryDir dir;
        Harness h(dir);
        h.signIn();
        {
            ServeHour lunch{std::nullopt, 1, QStringLiteral("12:00"), QStringLiteral("15:00")};
            ServeHour dinner{std::nullopt, 1, QStringLiteral("19:00"), QStringLiteral("23:00")};
            // The two windows are stored before the page is opened, so its first load of the menus
            // already carries them. They are what the card's chip counts below.
            waitFor(h.root().venues().api().syncBranchMenuServeHours(standin::kBranchCenterId,
                                                                     QStringLiteral("bmn-0001"), {lunch, dinner}));
        }
        h.router().go(QStringLiteral("/branches/%1/%2").arg(standin::kVenueId, standin::kBranchCenterId));
        BranchDetailPage *page = waitFind<BranchDetailPage>(h.window, {}, 10000, Which::topmost);
        QVERIFY(page);
        // The page is on screen before its branch has arrived; title, address and chips are only
        // worth reading once branch() holds a value.
        QVERIFY(QTest::qWaitFor([&] { return page->branch().has_value(); }, 10000));
        QCOMPARE(page->activeTabIndex(), 0);
        QCOMPARE(page->sheetTitle(), QStringLiteral("شعبه مرکزی"));
        QVERIFY(page->editButton()->isVisible());
        auto *address = page->findChild<ThemedLabel *>(QStringLiteral("branchDetailAddress"));
        QVERIFY(address);
        QCOMPARE(address->text(), QStringLiteral("تهران، تهران، خیابان ولیعصر، نرسیده به میدان ونک، پلاک ۱۲"));
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("branchDetailMap")));
        // Collects just the chips in the success state, which mark a service as on. Chips of the
        // services that are off are found by the same name but not counted.
        QStringList on;
        for (auto *chip : page->findChildren<AppStatusChip *>(QStringLiteral("serviceChip")))
            if (chip->type() == AppStatusChipType::success) on << chip->label();
        // The sample venue has no domain yet, so its branch takes no online orders.
        QCOMPARE(on.size(), 3);
        BranchMenusSheet *menus = loadedMenus(h);
        QVERIFY(menus);
        // The summary and the serve-hours chip show Latin digits, in the text face rather than the figures one.
        auto *summary = menus->findChild<ThemedLabel *>(QStringLiteral("branchMenusSummaryText"));
        QVERIFY(summary);
        // The text says that 2 of 2 menus are active: the centre starts with the links bmn-0001
        // and bmn-0003, both switched on.
        QCOMPARE(summary->text(), QStringLiteral("2 از 2 منو فعال در شعبه"));
        QVERIFY(summary->font().family() != AppTypography::figuresFamily());
        auto *served = menus->findChild<BranchMenuCard *>(QStringLiteral("branchMenuCard_bmn-0001"));
        QVERIFY(served);
        QVERIFY(served->chipTexts().contains(QStringLiteral("2 بازه زمانی")));
        // The chip's label has no name to look for, so it is found by its text. The flag starts
        // false, so the check fails both when the font is wrong and when no label carries the
        // text.
        bool chipFace = false;
        for (auto *l : served->findChildren<ThemedLabel *>())
            if (l->text() == QStringLiteral("2 بازه زمانی"))
                chipFace = l->font().family() != AppTypography::figuresFamily();
        QVERIFY(chipFace);
        QTest::qWait(300);
        shootAll(page, QStringLiteral("detail"), QStringLiteral("venues_branch"));

        // The title follows the tab at once, while the figures are loaded afterwards; that is why
        // the title is compared directly and the metric view is waited for.
        page->setActiveTab(1);
        QCOMPARE(page->sheetTitle(), QStringLiteral("آمار و کارایی شعبه مرکزی"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *view = page->findChild<EntityMetricView *>();
                return view && view->state() == EntityMetricView::State::record;
            },
            10000));
        shootAll(page, QStringLiteral("detail_statistics"), QStringLiteral("venues_branch"));
        // Its first figures were reported once as a view of the tab.
        const auto tabViews = [&] {
            // Interactions are queued in the tracker, so they are flushed before the log is read.
            // One POST can carry several events, hence the count of matches inside each body
            // instead of a count of requests.
            waitFor(h.root().interactionTracker().flush());
            int views = 0;
            for (const auto &req :
                 h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions"), QStringLiteral("POST")))
                views += req.body.count(QByteArray("\"entity_type\":\"metric_tab\""));
            return views;
        };
        QVERIFY(QTest::qWaitFor([&] { return tabViews() > 0; }, 5000));
        // Calling the counter again flushes again; the total staying at 1 shows that a reported
        // view is not sent a second time.
        QCOMPARE(tabViews(), 1);
        page->setActiveTab(0);

        // The overrides tile opens the notice.
        auto *tile = page->findChild<QWidget *>(QStringLiteral("branchDetailOverridesTile"));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        auto *overrides = waitFind<BranchOverridesPage>(h.window, {}, 10000, Which::topmost);
        QVERIFY(overrides);
        QVERIFY(overrides->findChild<QWidget *>(QStringLiteral("branchOverridesHeading")));
        shootAll(overrides, QStringLiteral("overrides"), QStringLiteral("venues_branch"));
        closeSheet(overrides, 50);

        // A branch that cannot be loaded shows the error with its retry.
        h.router().go(QStringLiteral("/branches/%1/brn-missing").arg(standin::kVenueId));
        // The detail page opened earlier in this test is of the same type, so finding a page is
        // not enough: the wait also asks for the error widget and for the end of loading.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *p = topVisible<BranchDetailPage>(h.window);
                return p && p->findChild<QWidget *>(QStringLiteral("branchDetailError")) && !p->isLoading();
            },
            10000));
        // Only the fixed beginning is compared, because the text after the colon depends on how
        // the load failed.
        QVERIFY(topVisible<BranchDetailPage>(h.window)->errorText().startsWith(
            QStringLiteral("خطای سیستمی در دریافت اطلاعات شعبه: ")));

        h.router().go(QStringLiteral("/branches/%1/%2/edit").arg(standin::kVenueId, standin::kBranchCenterId));
        BranchFormPage *form = waitFind<BranchFormPage>(h.window, {}, 10000, Which::topmost);
        QVERIFY(form);
        // The form gives its address and phone fields 20 inside on every side.
        BranchAddressLocationSection *section = nullptr;
        // The form can appear before its address section is built, so the section is waited for
        // separately. The assignment inside the lambda leaves the pointer set for the padding
        // checks.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return (section =
                            form->findChild<BranchAddressLocationSection *>(QStringLiteral("branchAddressSection")));
            },
            10000));
        QCOMPARE(section->addressField()->contentPadding(), QMargins(20, 20, 20, 20));
        QCOMPARE(section->phoneField()->contentPadding(), QMargins(20, 20, 20, 20));
    }

    // The line joins province, city and address with a Persian comma and leaves out blank parts
    // together with their separator: Tehran, no city and Vanak give two parts with one comma
    // between them. Three blank parts give an empty line.
    void addressLine_data() {
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("line");
        QTest::newRow("all") << "تهران"
                             << "تهران"
                             << "ونک"
                             << "تهران، تهران، ونک";
        QTest::newRow("no city") << "تهران"
                                 << ""
                                 << "ونک"
                                 << "تهران، ونک";
        // The city here is two spaces: not empty, yet it must count as blank and leave no stray
        // comma.
        QTest::newRow("only address") << ""
                                      << "  "
                                      << "ونک"
                                      << "ونک";
        QTest::newRow("none") << ""
                              << ""
                              << ""
                              << "";
    }
    void addressLine() {
        QFETCH(QString, province);
        QFETCH(QString, city);
        QFETCH(QString, address);
        QFETCH(QString, line);
        Branch b;
        b.province = province;
        // An empty city is passed as no value at all. Two spaces are not empty, so that row
        // reaches addressLine() as a present city, and the function itself has to recognise it as
        // blank.
        b.city = city.isEmpty() ? std::nullopt : std::optional(city);
        b.address = address;
        QCOMPARE(BranchDetailPage::addressLine(b), line);
    }

    // The branches list draws its own title row; its settings action opens the settings page.
    void branchesHeaderOpensSettings() {
        QTemporaryDir dir;
        Harness h(dir);
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        QVERIFY(QTest::qWaitFor([&] { return h.router().currentPath() == QStringLiteral("/branches"); }, 5000));
        QWidget *page = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (page = h.view->findChild<QWidget *>(QStringLiteral("branchesListPage"))) != nullptr; },
            5000));
        QAbstractButton *settings = nullptr;
        // The header is looked up again at each poll and must be visible, since a click on a
        // button that is not yet shown would not count as the user's.
        QVERIFY(QTest::qWaitFor(
            [&] {
                settings = page->findChild<QAbstractButton *>(QStringLiteral("app_page_header_settings"));
                return settings && settings->isVisible();
            },
            5000));
        QTest::mouseClick(settings, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return h.router().currentPath() == QStringLiteral("/settings"); }, 5000));
    }

    // Assign, switch off, a refused assignment, and the branch menu form
    // reached from the card and from the route; all against the stand-in.
    void branchMenusReachTheStandIn() {
        QTemporaryDir dir;
        Harness h(dir);
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        QVERIFY(QTest::qWaitFor([&] { return h.router().currentPath() == QStringLiteral("/branches"); }, 5000));
        // The sheet is opened directly and not through the detail page, so the branch is made by
        // hand with just its id, venue and name.
        Branch center;
        center.id = standin::kBranchCenterId;
        center.venueId = standin::kVenueId;
        center.name = QStringLiteral("شعبه مرکزی");
        // The centre serves both sample menus; taking breakfast off leaves one to assign.
        waitFor(h.root().venues().api().deleteBranchMenu(center.id, QStringLiteral("bmn-0003")));
        // A menu of the vendor's other venue is no menu this branch can serve.
        waitFor(h.root().catalog().repository().createMenu(
            qiro::common::json::Json{{"name", "منوی مجموعه دیگر"}, {"venue_id", "vnu-elsewhere"}}));
        // The context refers to objects that the harness owns, and the router callback holds `h`
        // by reference, so whatever uses the context may run only while the harness lives.
        VenuePageContext ctx{h.root().venues(), h.root().vendorContext(), h.root().clock(),
                             &h.root().interactionTracker(), [&h] { return &h.router(); }};
        ctx.catalog = &h.root().catalog();
        ctx.tableGroups = h.root().venuesModule().tableGroups();
        // The task ends when the sheet is closed, so it is kept and awaited near the end of the
        // sheet's part of the test. Waiting for it here would block, because nothing would close
        // the sheet.
        auto opened = BranchMenusSheet::showForBranch(h.view, ctx, center);
        BranchMenusSheet *sheet = loadedMenus(h);
        QVERIFY(sheet);
        QCOMPARE(sheet->branchMenus().size(), 1);
        // A single entry proves two exclusions: the menu the branch still serves is not offered
        // again, and neither is the one just created for the other venue.
        QCOMPARE(sheet->availableMenus().size(), size_t(1));
        QCOMPARE(sheet->availableMenus()[0].id, QStringLiteral("mnu-0002"));
        shootAll(sheet->window()->findChild<QWidget *>(QStringLiteral("branchMenusBottomSheet")),
                 QStringLiteral("menus_sheet"), QStringLiteral("venues_branch"));

        // Assign: moved at once under a temporary id, then the cloud's.
        auto *assign = sheet->findChild<AppButton *>(QStringLiteral("availableMenuAssign"));
        QVERIFY(assign);
        QTest::mouseClick(assign, Qt::LeftButton);
        // Read right after the click with no wait, so the second entry has to be there before the
        // cloud can answer. Its sort order is 1, the place after the first menu, counted from
        // zero.
        QCOMPARE(sheet->branchMenus().size(), 2);
        QVERIFY(sheet->branchMenus()[1].id.startsWith(QStringLiteral("temp_")));
        QCOMPARE(sheet->branchMenus()[1].sortOrder, 1);
        QVERIFY(QTest::qWaitFor([&] { return sheet->branchMenus()[1].id.startsWith(QStringLiteral("bmn-")); }, 5000));
        QVERIFY(sheet->availableMenus().empty());
        const QString added = sheet->branchMenus()[1].id;
        QCOMPARE(h.standInBranchMenu(added).value("menu_id", std::string()), std::string("mnu-0002"));

        // Switch the first off: shown at once, stored by the cloud.
        waitFor(sheet->toggleBranchMenuStatus(sheet->branchMenus()[0], false));
        QVERIFY(!sheet->branchMenus()[0].isActive);
        // The fallback is true, the opposite of what is expected, so a stored link without the
        // field fails the check instead of passing by default.
        QCOMPARE(h.standInBranchMenu(QStringLiteral("bmn-0001")).value("is_active", true), false);

        // Unassigning asks first: cancelled, nothing is sent; confirmed, the link goes.
        const auto answer = [&h](const char *button) {
            // The question opens only once the event loop has run, so the button is polled for by
            // object name and clicked when visible. The caller must have started the unassign call
            // before this and must await it afterwards.
            AppButton *b = nullptr;
            QVERIFY(QTest::qWaitFor(
                [&] { return (b = h.window.findChild<AppButton *>(QString::fromLatin1(button))) && b->isVisible(); },
                5000));
            QTest::mouseClick(b, Qt::LeftButton);
        };
        h.cloud->fake().clearRequests();
        auto *addedCard = sheet->findChild<BranchMenuCard *>(QStringLiteral("branchMenuCard_") + added);
        QVERIFY(addedCard && addedCard->unassignButton());
        // Started but not awaited: the call stops at its confirmation and goes on only after an
        // answer. Awaiting it before the click would leave nobody to press the button.
        auto cancelled = sheet->unassignMenu(sheet->branchMenus()[1], QStringLiteral("منوی صبحانه"));
        answer("qiro_confirm_cancel");
        waitFor(std::move(cancelled));
        QCOMPARE(sheet->branchMenus().size(), 2);
        // Zero is meaningful because the log was cleared before the first question. The list
        // keeping both entries shows that cancelling leaves the sheet alone as well.
        QCOMPARE(h.requestsTo("DELETE", "/menus/"), 0);
        auto confirmed = sheet->unassignMenu(sheet->branchMenus()[1], QStringLiteral("منوی صبحانه"));
        answer("qiro_confirm_ok");
        waitFor(std::move(confirmed));
        QCOMPARE(sheet->branchMenus().size(), 1);
        QVERIFY(h.standInBranchMenu(added).is_null());

        // A refused assignment puts the list back.
        qiro::testkit::setStandInReachable(*h.cloud, false);
        catalog::Menu breakfast;
        breakfast.id = QStringLiteral("mnu-0003");
        breakfast.name = QStringLiteral("منوی شب");
        // With the cloud out of reach the assignment cannot be stored, so the entry that was added
        // ahead of the reply has to go again: the list is back at one. The cloud is made reachable
        // afterwards because the form opened next loads from it.
        waitFor(sheet->assignMenu(breakfast));
        QCOMPARE(sheet->branchMenus().size(), 1);
        qiro::testkit::setStandInReachable(*h.cloud, true);

        // The card's settings open the form; a new display name is saved and
        // the untouched table groups are not sent.
        BranchMenuCard *card = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (card = sheet->findChild<BranchMenuCard *>(QStringLiteral("branchMenuCard_bmn-0001"))); },
            5000));
        // Without serving hours the card has this one chip, "served continuously". The chip for
        // the out-of-hours behaviour joins it only after the form below has saved a different
        // choice.
        QCOMPARE(card->chipTexts(), QStringList{QStringLiteral("سرو پیوسته (تمام‌وقت)")});
        QTest::mouseClick(card->settingsButton(), Qt::LeftButton);
        BranchMenuFormPage *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = topVisible<BranchMenuFormPage>(h.window)) && !form->isLoading(); },
                                10000));
        QVERIFY(form->isEditing());
        // An edit starts with nothing to save, so the button is off until a value differs from the
        // loaded one. The menu itself is locked, as an edit changes the settings of a link and not
        // which menu it links.
        QVERIFY(!form->saveButton()->isEnabled());
        QVERIFY(!form->menuField()->isEnabled());
        // The groups that serve this branch menu start chosen: the hall does.
        {
            AppSelectableChip *hallChip = nullptr;
            AppSelectableChip *terraceChip = nullptr;
            // The table groups can arrive after the form has stopped loading, so their chips need
            // a wait of their own.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    hallChip = form->findChild<AppSelectableChip *>(QStringLiteral("tableGroupChip_tgr-0001"));
                    terraceChip = form->findChild<AppSelectableChip *>(QStringLiteral("tableGroupChip_tgr-0002"));
                    return hallChip && terraceChip;
                },
                5000));
            QVERIFY(hallChip->isSelected());
            QVERIFY(!terraceChip->isSelected());
        }
        shootAll(form, QStringLiteral("menu_form"), QStringLiteral("venues_branch"));
        form->displayNameText()->setText(QStringLiteral("منوی روز"));
        QVERIFY(form->saveButton()->isEnabled());
        // Clearing the field again returns it to the loaded state, and the button goes off. Saving
        // therefore depends on a comparison with the loaded values, not on whether a field was
        // ever touched.
        form->displayNameText()->setText(QString());
        QVERIFY(!form->saveButton()->isEnabled());
        form->displayNameText()->setText(QStringLiteral("منوی روز"));
        form->setBehavior(QStringLiteral("show_with_price"));
        QVERIFY(!form->body().contains("table_group_ids"));
        h.cloud->fake().clearRequests();
        waitFor(form->save());
        const Json stored = h.standInBranchMenu(QStringLiteral("bmn-0001"));
        QCOMPARE(stored.value("display_name", std::string()), std::string("منوی روز"));
        QCOMPARE(stored.value("out_of_hours_behavior", std::string()), std::string("show_with_price"));
        // The sheet reloaded after the save and shows the new name and chip.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *c = sheet->findChild<BranchMenuCard *>(QStringLiteral("branchMenuCard_bmn-0001"));
                return c && c->chipTexts().contains(QStringLiteral("نمایش با قیمت خارج از ساعت"));
            },
            10000));
        // The display name replaces the catalog's name on the card, while the base name stays
        // available beside it.
        QCOMPARE(sheet->shownName(sheet->branchMenus()[0]), QStringLiteral("منوی روز"));
        QCOMPARE(sheet->baseName(sheet->branchMenus()[0]), std::optional(QStringLiteral("منوی اصلی")));
        // Closed: the sheet's task ends and the sheet leaves the screen.
        QPointer<QWidget> menusSheet(sheet->window()->findChild<QWidget *>(QStringLiteral("branchMenusBottomSheet")));
        // The QPointer turns null when Qt deletes the sheet, so the wait below accepts both
        // outcomes, deleted or merely hidden, without touching a dead object. The close comes
        // before the wait for `opened`, which ends only then.
        closeSheet(menusSheet, 0);
        waitFor(std::move(opened));
        QTRY_VERIFY_WITH_TIMEOUT(!menusSheet || !menusSheet->isVisible(), 5000);

        // Through the route the form offers the branch's own table groups,
        // and the one chosen reaches the cloud with the assignment.
        h.router().go(QStringLiteral("/branches/%1/%2/menus/new").arg(standin::kVenueId, standin::kBranchCenterId));
        QVERIFY(QTest::qWaitFor([&] { return (form = topVisible<BranchMenuFormPage>(h.window)) && !form->isLoading(); },
                                10000));
        AppSelectableChip *hall = nullptr;
        AppSelectableChip *terrace = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                hall = form->findChild<AppSelectableChip *>(QStringLiteral("tableGroupChip_tgr-0001"));
                terrace = form->findChild<AppSelectableChip *>(QStringLiteral("tableGroupChip_tgr-0002"));
                return hall && terrace;
            },
            5000));
        // A new assignment begins with no group chosen, unlike the edit above, where the hall was
        // already selected.
        QVERIFY(!hall->isSelected() && !terrace->isSelected());
        form->setMenuId(QStringLiteral("mnu-0002"));
        QTest::mouseClick(terrace, Qt::LeftButton);
        // The click reaches the form's body through the event loop, hence the retrying check. The
        // array holds only the terrace, the one chip that was pressed.
        QTRY_VERIFY(form->body().value("table_group_ids", Json()) == Json::array({"tgr-0002"}));
        shootAll(form, QStringLiteral("menu_form_groups"), QStringLiteral("venues_branch"));
        // A successful save closes the form and may delete it, so the pointer is guarded before
        // save() and only the guard is used until `form` is assigned again.
        QPointer<BranchMenuFormPage> saved(form);
        QString assignedId;
        waitFor(form->save());
        QTRY_VERIFY_WITH_TIMEOUT(!saved || !saved->isVisible(), 5000);
        {
            // The test cannot know the id the cloud gives the new link, so the row is found by its
            // branch and by the menu id inside the JSON text. The id read from it serves the edit
            // route below.
            auto st = h.cloud->db().prepare(
                "SELECT data FROM branch_menu_links WHERE branch_id = ? AND data LIKE '%mnu-0002%'");
            st.bind(1, standin::kBranchCenterId);
            QVERIFY(st.step());
            const Json stored = qiro::common::json::parseStrict(st.get<QString>(0).toStdString());
            QCOMPARE(stored.value("table_group_ids", Json()), Json::array({"tgr-0002"}));
            assignedId = QString::fromStdString(stored.value("id", std::string()));
        }

        // Reopened for an edit, the form shows the group chosen then; taking
        // it away is sent, and the next edit shows none.
        const auto editAssigned = [&] {
            // Opens the edit route for the new link and gives back a form that is ready to read,
            // or null after ten seconds. The form saved just before may still be on screen, so it
            // is ruled out through `saved`. Waiting for the terrace chip too lets the callers use
            // that chip directly.
            h.router().go(QStringLiteral("/branches/%1/%2/menus/%3/edit")
                              .arg(standin::kVenueId, standin::kBranchCenterId, assignedId));
            BranchMenuFormPage *page = nullptr;
            const bool ready = QTest::qWaitFor(
                [&] {
                    page = topVisible<BranchMenuFormPage>(h.window);
                    return page && page != saved.data() && page->isEditing() && !page->isLoading() &&
                           page->findChild<AppSelectableChip *>(QStringLiteral("tableGroupChip_tgr-0002"));
                },
                10000);
            return ready ? page : nullptr;
        };
        form = editAssigned();
        QVERIFY(form);
        terrace = form->findChild<AppSelectableChip *>(QStringLiteral("tableGroupChip_tgr-0002"));
        hall = form->findChild<AppSelectableChip *>(QStringLiteral("tableGroupChip_tgr-0001"));
        QVERIFY(terrace->isSelected());
        QVERIFY(!hall->isSelected());
        QVERIFY(!form->saveButton()->isEnabled());
        QTest::mouseClick(terrace, Qt::LeftButton);
        QVERIFY(form->saveButton()->isEnabled());
        // Taking away the last group sends an empty array, which says "no groups". A missing key,
        // as in the first edit above, says that the groups were left alone, so the two must not be
        // confused.
        QCOMPARE(form->body().value("table_group_ids", Json()), Json::array());
        // Set before the save so that the wait below and the next editAssigned() both refer to
        // this form and not to the one saved earlier.
        saved = form;
        waitFor(form->save());
        QTRY_VERIFY_WITH_TIMEOUT(!saved || !saved->isVisible(), 5000);
        form = editAssigned();
        QVERIFY(form);
        QVERIFY(!form->findChild<AppSelectableChip *>(QStringLiteral("tableGroupChip_tgr-0002"))->isSelected());
        saved = form;
        // Closed without saving; it was opened only to read the groups back. The next route is
        // taken once it has left the screen.
        closeSheet(form, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!saved || !saved->isVisible(), 5000);

        // The route's new assignment: only a menu chosen.
        h.router().go(QStringLiteral("/branches/%1/%2/menus/new").arg(standin::kVenueId, standin::kBranchNorthId));
        QVERIFY(QTest::qWaitFor([&] { return (form = topVisible<BranchMenuFormPage>(h.window)) && !form->isLoading(); },
                                10000));
        QVERIFY(!form->isEditing());
        // A branch with many table groups: their chips wrap inside the sheet.
        {
            QList<BranchTableGroupChoice> many;
            for (int i = 1; i <= 16; ++i)
                many.append({QStringLiteral("tg-%1").arg(i), QStringLiteral("گروه میز طبقه %1").arg(i), {}});
            form->setTableGroups(many);
            // The new box is laid out over later passes of the event loop (its flow, the body, the
            // sheet's scroll area), and the box it replaced stays a hidden child until deleted:
            // read the chips in the shown box once they all sit inside it.
            QString outside;
            // Gives the number of rows the chips fill, counted as distinct heights inside their
            // box, or 0 while any of the 16 is missing, hidden, in another box or sticking out.
            // Ten chips at one height and six at another give 2. `outside` names the chip being
            // examined, so on an early return it tells which one failed.
            const auto wrappedRows = [&] {
                QSet<int> rows;
                QWidget *box = nullptr;
                for (int i = 1; i <= 16; ++i) {
                    outside = QStringLiteral("chip %1").arg(i);
                    AppSelectableChip *chip = nullptr;
                    for (auto *c :
                         form->findChildren<AppSelectableChip *>(QStringLiteral("tableGroupChip_tg-%1").arg(i)))
                        if (c->isVisible()) chip = c;
                    if (!chip || (box && chip->parentWidget() != box)) return 0;
                    box = chip->parentWidget();
                    if (box->objectName() != QLatin1String("branchMenuTableGroups") ||
                        !box->rect().contains(QRect(chip->mapTo(box, QPoint()), chip->size())))
                        return 0;
                    rows.insert(chip->mapTo(box, QPoint()).y());
                }
                // Cleared only when all chips fit. The failure text relies on this: an empty
                // `outside` with a result of 1 means that nothing wrapped, otherwise the named
                // chip did not fit.
                outside.clear();
                return int(rows.size());
            };
            QTRY_VERIFY2_WITH_TIMEOUT(wrappedRows() > 1,
                                      qPrintable(outside.isEmpty() ? QStringLiteral("the chips keep one line")
                                                                   : outside + QStringLiteral(" outside its box")),
                                      10000);
            // The made-up groups are taken out again, so the body compared below has none to list.
            form->setTableGroups({});
        }
        // A name of spaces only counts as no name: the body below has no display_name key. The
        // menu is then the only real choice made.
        form->displayNameText()->setText(QStringLiteral("   "));
        form->setMenuId(QStringLiteral("mnu-0002"));
        const Json body = form->body();
        // The whole text is compared, so the order of the keys and the absence of others are
        // checked along with the values. A new assignment lists its table groups even when there
        // are none.
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral(R"({"menu_id":"mnu-0002","sort_order":0,"out_of_hours_behavior":"hide",)"
                                R"("is_active":true,"table_group_ids":[]})"));
        waitFor(form->save());
        QCOMPARE(waitFor(h.root().venues().api().getBranchMenus(standin::kBranchNorthId)).data.size(), 2);

        // An edit route whose branch menu is not the branch's ends in the load error.
        h.router().go(
            QStringLiteral("/branches/%1/%2/menus/bmn-none/edit").arg(standin::kVenueId, standin::kBranchNorthId));
        // The route leads to the same type of form as before, so the wait also asks for a load
        // error; without it, a form left from the previous step could satisfy the condition.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return (form = topVisible<BranchMenuFormPage>(h.window)) && !form->isLoading() && form->loadError();
            },
            10000));
        QCOMPARE(*form->loadError(), QStringLiteral("خطا در بارگذاری اطلاعات"));
    }

    // Serving hours through the route: loaded, edited, saved whole.
    void servingHoursSaveWhole() {
        QTemporaryDir dir;
        Harness h(dir);
        h.signIn();
        h.router().go(
            QStringLiteral("/branches/%1/%2/menus/bmn-0001/timings").arg(standin::kVenueId, standin::kBranchCenterId));
        BranchMenuTimingsPage *page = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (page = topVisible<BranchMenuTimingsPage>(h.window)) && page->isLoaded(); }, 10000));
        // No slots is a valid state, matching the "served continuously" chip on the card, so
        // saving is allowed even though the list is empty.
        QVERIFY(page->slotList().isEmpty());
        QVERIFY(page->saveButton()->isEnabled());
        page->selector()->addShift(1);
        // The new shift travels from the selector to the page through the event loop, so its
        // arrival is waited for. A shift added to an empty day runs from 08:00 to 23:59.
        QTRY_COMPARE(page->slotList().size(), 1);
        QCOMPARE(page->slotList()[0].startsAt, QStringLiteral("08:00"));
        QCOMPARE(page->slotList()[0].endsAt, QStringLiteral("23:59"));
        shootAll(page, QStringLiteral("menu_timings"), QStringLiteral("venues_branch"));
        waitFor(page->save());
        // The stored link must hold exactly the one window, and a shift without a title leaves the
        // key out instead of sending it as null.
        const Json stored = h.standInBranchMenu(QStringLiteral("bmn-0001"));
        QCOMPARE(stored["serve_hours"].size(), size_t(1));
        QCOMPARE(stored["serve_hours"][0].value("starts_at", std::string()), std::string("08:00"));
        QVERIFY(!stored["serve_hours"][0].contains("title"));

        // Opened with only the catalog menu: the vendor's first branch serves it.
        VenuePageContext ctx{h.root().venues(), h.root().vendorContext(), h.root().clock(),
                             &h.root().interactionTracker(), [&h] { return &h.router(); }};
        // Only the fourth value, the catalog menu, is given, so the page has to find the branch
        // and the link itself. The single slot it shows is the one saved above on bmn-0001, which
        // proves that it found the right link.
        auto *byMenu = new BranchMenuTimingsPage(ctx, {std::nullopt, std::nullopt, std::nullopt, "mnu-0001"});
        QVERIFY(QTest::qWaitFor([&] { return byMenu->isLoaded(); }, 10000));
        QCOMPARE(byMenu->slotList().size(), 1);
        // These pages are created without a parent, so nothing else deletes them; they are removed
        // here while the harness they refer to still exists.
        delete byMenu;
        // Takes the second menu off the centre, so that the next page finds a branch but no link
        // for mnu-0002 and names that branch in its message.
        waitFor(h.root().venues().api().deleteBranchMenu(standin::kBranchCenterId, QStringLiteral("bmn-0003")));
        auto *unassigned = new BranchMenuTimingsPage(ctx, {std::nullopt, std::nullopt, std::nullopt, "mnu-0002"});
        // Waits for the end of loading and not for isLoaded(), because a load that ends in an
        // error is the expected result here.
        QVERIFY(QTest::qWaitFor([&] { return !unassigned->isLoading(); }, 10000));
        QCOMPARE(unassigned->errorText(), QStringLiteral("این منو هنوز به شعبه \"شعبه مرکزی\" اختصاص نیافته است."));
        delete unassigned;
        // With neither branch nor menu there is nothing to look up, so the page reports invalid
        // data and keeps the save button off.
        auto *nothing = new BranchMenuTimingsPage(ctx, {});
        QVERIFY(QTest::qWaitFor([&] { return !nothing->isLoading(); }, 5000));
        QCOMPARE(nothing->errorText(), QStringLiteral("اطلاعات شعبه یا منو نامعتبر است."));
        QVERIFY(!nothing->saveButton()->isEnabled());
        delete nothing;
    }

    // Which slot lists the page lets through to the save.
    void servingHoursConflicts_data() {
        QTest::addColumn<QStringList>("windows"); // "day start end [off]"
        QTest::addColumn<bool>("valid");
        QTest::newRow("overlap") << QStringList{"1 09:00 13:00", "1 12:00 17:00"} << false;
        // The end of a window does not belong to it: one ending at 13:00 and the next starting at
        // 13:00 do not overlap. In the row above, 12:00 to 13:00 is covered twice.
        QTest::newRow("touching") << QStringList{"1 09:00 13:00", "1 13:00 17:00"} << true;
        // A window that starts on day 6 at 20:00 and ends at 02:00 runs into day 0, so the week
        // has to be treated as a circle. The hour from 01:00 to 02:00 is then covered twice; in
        // the next row the second window starts at 02:00 and only touches the first.
        QTest::newRow("past midnight into sunday") << QStringList{"6 20:00 02:00", "0 01:00 05:00"} << false;
        QTest::newRow("after the night ends") << QStringList{"6 20:00 02:00", "0 02:00 05:00"} << true;
        QTest::newRow("inactive never conflicts") << QStringList{"1 09:00 13:00", "1 12:00 17:00 off"} << true;
        QTest::newRow("other days") << QStringList{"1 09:00 13:00", "2 12:00 17:00"} << true;
    }
    void servingHoursConflicts() {
        QFETCH(QStringList, windows);
        QFETCH(bool, valid);
        static QTemporaryDir dir;
        // Built and signed in for the first row and kept for the others, which saves a start and a
        // sign-in per row. The rows only load the page and fill its selector, with no save, so
        // they leave nothing behind for each other.
        static Harness *h = nullptr;
        if (!h) {
            h = new Harness(dir);
            h->signIn();
        }
        VenuePageContext ctx{h->root().venues(), h->root().vendorContext(), h->root().clock(),
                             &h->root().interactionTracker(), [] { return nullptr; }};
        auto *page = new BranchMenuTimingsPage(
            ctx, {standin::kVenueId, standin::kBranchCenterId, QStringLiteral("bmn-0001"), std::nullopt});
        QVERIFY(QTest::qWaitFor([&] { return page->isLoaded(); }, 10000));
        QList<OperatingHourSlot> list;
        // Splits "6 20:00 02:00" into day, start and end; a fourth word makes the slot inactive.
        // The times are compared as text, which works because they are zero-padded: "20:00" is
        // greater than "02:00", so this slot is overnight.
        for (const QString &s : windows) {
            const QStringList p = s.split(' ');
            OperatingHourSlot slot;
            slot.dayOfWeek = p[0].toInt();
            slot.startsAt = p[1];
            slot.endsAt = p[2];
            slot.isActive = p.size() < 4;
            slot.isOvernight = slot.startsAt > slot.endsAt;
            list << slot;
        }
        page->selector()->setSlots(list);
        // Validity is read only after the page has taken over the new slots, otherwise the check
        // would judge the list it had loaded. The save button has to agree with isValid().
        QTRY_COMPARE(page->slotList().size(), list.size());
        QCOMPARE(page->isValid(), valid);
        QCOMPARE(page->saveButton()->isEnabled(), valid);
        delete page;
    }

    // The ordering card follows the venue's readiness: the next step while
    // it is not ready, the branch's own value once it is.
    void orderingSwitch_data() {
        // The first three columns are the venue's readiness and `value` is the branch's own
        // setting. `step` is the first requirement missing, in the order domain, enamad, gateway,
        // with 0 for none; domain and gateway without enamad give 2.
        QTest::addColumn<bool>("domain");
        QTest::addColumn<bool>("enamad");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("switchOn");
        const QString notReady = QStringLiteral("غیرفعال (نیازمند دامنه اختصاصی فعال،\nاینماد و درگاه پرداخت مجموعه)");
        QTest::newRow("nothing") << false << false << false << false << 1 << notReady << false;
        QTest::newRow("domain only, enamad in progress") << true << false << true << false << 2 << notReady << false;
        QTest::newRow("no gateway") << true << true << false << false << 3 << notReady << false;
        // The branch's setting is still on, but the domain is gone. The switch must show off and
        // the card must ask for step 1, so readiness outranks the stored value.
        QTest::newRow("lost eligibility keeps it off") << false << true << true << true << 1 << notReady << false;
        QTest::newRow("ready and on") << true << true << true << true << 0 << QStringLiteral("فعال و در دسترس مشتریان")
                                      << true;
        QTest::newRow("ready and off") << true << true << true << false << 0 << QStringLiteral("غیرفعال") << false;
    }
    void orderingSwitch() {
        QFETCH(bool, domain);
        QFETCH(bool, enamad);
        QFETCH(bool, gateway);
        QFETCH(bool, value);
        QFETCH(int, step);
        QFETCH(QString, status);
        QFETCH(bool, switchOn);
        static QTemporaryDir dir;
        static Harness *h = nullptr;
        if (!h) {
            h = new Harness(dir);
            h->signIn();
        }
        OnlineOrderingEligibility r;
        r.hasActiveDomain = domain;
        r.hasActiveEnamad = enamad;
        r.hasActivePaymentGateway = gateway;
        r.isEligible = domain && enamad && gateway;
        // A reference to the venue's shared readiness entry, so what is set here is what the card
        // reads. It is filled before the card is built and replaced for each row, which keeps the
        // rows independent although they share the harness.
        auto &readiness = h->root().venues().readiness(standin::kVenueId);
        readiness.setData(r);
        int opened = 0;
        QList<bool> changes;
        VenuePageContext ctx{h->root().venues(), h->root().vendorContext(), h->root().clock(),
                             &h->root().interactionTracker(), [] { return nullptr; }};
        // Stands in for opening the set-up sheet: it only counts the calls, so the test can tell a
        // click that leads to the set-up from one that changes the switch.
        ctx.openDomainGateway = [&opened](QWidget *, QString, QString) -> QCoro::Task<void> {
            ++opened;
            co_return;
        };
        OnlineOrderingIntakeSwitchCard::Params p;
        p.venueId = standin::kVenueId;
        p.value = value;
        p.onChanged = [&changes](bool on) { changes << on; };
        OnlineOrderingIntakeSwitchCard card(ctx, p);
        readiness.setData(r); // a load the card started must not win over the row's readiness
        card.resize(390, 260);
        QCOMPARE(OnlineOrderingIntakeSwitchCard::nextStep(r), step);
        QCOMPARE(card.statusText(), status);
        // `switchOn` is true only in the row where the venue is ready and the branch's value is
        // on.
        QCOMPARE(card.switchControl()->value(), switchOn);
        QCOMPARE(card.switchControl()->isEnabled(), r.isEligible);
        QCOMPARE(card.prerequisites() != nullptr, !r.isEligible);
        if (!r.isEligible) {
            // The step's picture comes with the program, a light and a dark one.
            static const char *const pictures[] = {"step_01_domain", "step_02_enamad", "step_03_gateway"};
            for (const QString &theme : {QString(), QStringLiteral("_dark")})
                QVERIFY(!QImage(QStringLiteral(":/qiro/app/assets/images/onboarding/%1%2.png")
                                    .arg(QLatin1String(pictures[step - 1]), theme))
                             .isNull());
            // Clicks near the corner of the card and not on the switch, since the card as a whole
            // leads to the set-up while the venue is not ready. No change of the setting may be
            // reported for it.
            QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(10, 10));
            QTRY_COMPARE(opened, 1);
            QVERIFY(changes.isEmpty());
        } else {
            // For a ready venue the switch reports the opposite of the row's value exactly once,
            // and the set-up is not opened.
            QTest::mouseClick(card.switchControl(), Qt::LeftButton);
            QTRY_COMPARE(changes, QList<bool>{!value});
            QCOMPARE(opened, 0);
        }
    }

    // The branch form carries the ordering card, and an ineligible venue
    // (the stand-in's) shows the first step; screenshots of the card.
    void orderingCardOnTheForm() {
        QTemporaryDir dir;
        Harness h(dir);
        h.signIn();
        h.router().go(QStringLiteral("/branches/%1/%2/edit").arg(standin::kVenueId, standin::kBranchCenterId));
        BranchFormPage *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = topVisible<BranchFormPage>(h.window)) && !form->isLoading(); },
                                10000));
        // The card's requirements depend on the venue's readiness, which can come after the form
        // itself has loaded, so this is a second wait.
        QVERIFY(
            QTest::qWaitFor([&] { return form->orderingSwitch() && form->orderingSwitch()->prerequisites(); }, 10000));
        QVERIFY(!form->orderingSwitch()->switchControl()->isEnabled());
        // The form leads to the branch's menus.
        auto *menusTile = form->findChild<QWidget *>(QStringLiteral("branchFormMenusTile"));
        QVERIFY(menusTile);
        QTest::mouseClick(menusTile, Qt::LeftButton);
        BranchMenusSheet *menus = loadedMenus(h);
        QVERIFY(menus);
        QCOMPARE(menus->branchMenus().size(), 2);
        // The menus were opened on top of the form and are closed through the surrounding bottom
        // sheet, so that the form is in front again for the pictures and the last click.
        closeSheet(menus->window()->findChild<QWidget *>(QStringLiteral("branchMenusBottomSheet")), 50);
        // Scrolled to the card for the pictures.
        shootWidget(form->orderingSwitch(), QStringLiteral("ordering_card"), QStringLiteral("venues_branch"));
        shootAll(form, QStringLiteral("form_ordering"), QStringLiteral("venues_branch"));

        // A venue that is not ready: the step's card opens its set-up sheet.
        QTest::mouseClick(form->orderingSwitch()->prerequisites(), Qt::LeftButton);
        // Here the real set-up sheet has to open, in contrast to orderingSwitch(), where the
        // opening is replaced by a counter.
        auto *setUp = waitFind<VenueDomainGatewaySheet>(h.window, {}, 10000, Which::topmost);
        QVERIFY(setUp);
        closeSheet(setUp, 50);
    }

    // The shapes a menu tree arrives in, flattened to its categories.
    void menuTreeFlatten_data() {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QStringList>("ids"); // "throws" when the call fails
        // The outer "data" is unwrapped first, then the categories of all menus are joined in
        // their order: a and b from the first menu, c from the second.
        QTest::newRow("wrapped menus")
            << R"({"data":{"menus":[{"categories":[{"id":"a"},{"id":"b"}]},{"categories":[{"id":"c"}]}]}})"
            << QStringList{"a", "b", "c"};
        // The entries have no "categories" of their own, so they are taken as categories. The
        // number 5 between them is skipped and does not fail the call.
        QTest::newRow("bare categories") << R"([{"id":"a","foods":[]},5,{"id":"b","foods":[]}])"
                                         << QStringList{"a", "b"};
        // An entry with a "categories" member is taken as a menu: its own id "m" does not appear
        // in the result, only the category inside it, and the text "x" is skipped.
        QTest::newRow("bare menus") << R"([{"id":"m","categories":[{"id":"a"},"x"]}])" << QStringList{"a"};
        // The categories beside the menus are used when the menus yield none, so an empty menu
        // does not hide them.
        QTest::newRow("empty menus fall to own categories")
            << R"({"menus":[{"categories":[]}],"categories":[{"id":"t"}]})" << QStringList{"t"};
        QTest::newRow("null members") << R"({"menus":null,"categories":null})" << QStringList{};
        // Null members count as absent, but an object where a list is expected is a wrong shape
        // and throws. A bare number, in the next row, has no members to look at and gives an empty
        // list.
        QTest::newRow("not an array") << R"({"menus":{"a":1}})" << QStringList{"throws"};
        QTest::newRow("a number") << "7" << QStringList{};
    }
    void menuTreeFlatten() {
        QFETCH(QString, tree);
        QFETCH(QStringList, ids);
        const Json json = qiro::common::json::parseStrict(tree.toUtf8());
        // "throws" is a marker in the expected ids and not an id: such a row checks the type of
        // the exception and ends before any comparison.
        if (ids == QStringList{"throws"}) {
            QVERIFY_THROWS_EXCEPTION(catalog::MenuTreeShapeError, catalog::menu_tree::flatten(json));
            return;
        }
        QStringList got;
        for (const auto &c : catalog::menu_tree::flatten(json))
            got << QString::fromStdString(c.value("id", std::string()));
        QCOMPARE(got, ids);
    }

    // A food is listed under every category it matches by id, name or slug.
    void menuTreeFoodPlaces() {
        catalog::Category hot, cold;
        hot.id = "c1";
        hot.name = "گرم";
        hot.slug = "hot";
        cold.id = "c2";
        cold.name = "سرد";
        cold.slug = "cold";
        catalog::Food byName, bySlug, none;
        byName.id = "f1";
        // Prices arrive as text. "65000" must become the number 65000, and "abc" further down must
        // become 0 and not fail the whole tree.
        byName.basePrice = "65000";
        catalog::Category n;
        n.id = "other";
        n.name = "گرم";
        // The id differs from that of the category `hot`, so only the equal name can place this
        // food there.
        byName.categories = {n};
        bySlug.id = "f2";
        bySlug.basePrice = "abc";
        catalog::Category sl;
        sl.id = "x";
        sl.slug = "cold";
        // Listed twice on purpose: the first entry matches by id, the second has an unknown id and
        // matches `cold` by its slug. The food therefore has to appear under both.
        bySlug.categories = {hot, sl};
        none.id = "f3";
        // Two categories go in and three come out, because the food without a category is gathered
        // in an extra one. Its sort order of 999 puts it behind the others.
        const auto list = catalog::menu_tree::fromCatalog({hot, cold}, {byName, bySlug, none});
        QCOMPARE(list.size(), size_t(3));
        QCOMPARE(list[0]["foods"].size(), size_t(2)); // f1 by name, f2 by id
        QCOMPARE(list[1]["foods"].size(), size_t(1)); // f2 by slug
        QCOMPARE(list[2].value("id", std::string()), std::string("uncategorized"));
        QCOMPARE(list[2].value("sort_order", 0), 999);
        QVERIFY(!list[2].contains("description"));
        // The fallback of -1 tells a missing price from one that is really 0, which matters for
        // the unreadable price checked next.
        QCOMPARE(list[0]["foods"][0].value("price", -1.0), 65000.0);
        QCOMPARE(list[0]["foods"][1].value("unit_price", -1.0), 0.0);
        QStringList keys;
        // Walks the keys in the order they are stored, so the comparison fixes their order as well
        // as their names.
        for (auto it = list[0]["foods"][0].begin(); it != list[0]["foods"][0].end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"id", "name", "slug", "description", "price", "base_price", "unit_price",
                                    "thumbnail_url", "image_url", "is_available", "is_orderable", "modifier_groups"}));
    }

    // Through the real root: the cloud's tree, kept and served again while
    // the cloud is away; a branch the cloud does not know is rebuilt from
    // the catalog's first pages.
    void menuTreeThroughTheRoot() {
        QTemporaryDir dir;
        Harness h(dir);
        h.signIn();
        auto &source = h.root().branchMenuTree();
        // This first fetch also fills the cache: the tree is written to the preferences, which is
        // checked below and needed for the fetch made without the cloud.
        const auto fromCloud = waitFor(source.fetchBranchMenuTree(standin::kBranchCenterId));
        QStringList names;
        for (const auto &c : fromCloud)
            names << QString::fromStdString(c.value("name", std::string()));
        // The main menu's four categories, then the breakfast menu's one.
        QCOMPARE(names.size(), 5);
        QCOMPARE(names.first(), QStringLiteral("نوشیدنی گرم"));
        QCOMPARE(names.last(), QStringLiteral("صبحانه ایرانی"));
        QCOMPARE(fromCloud[0]["foods"].size(), size_t(3));
        QVERIFY(h.root().preferences().getBranchMenuTreeCache(standin::kBranchCenterId).has_value());

        qiro::testkit::setStandInReachable(*h.cloud, false);
        // The cloud cannot answer now, so a result of the same size has to come from the tree kept
        // by the first fetch.
        const auto cached = waitFor(source.fetchBranchMenuTree(standin::kBranchCenterId));
        QCOMPARE(cached.size(), fromCloud.size());
        qiro::testkit::setStandInReachable(*h.cloud, true);

        // A tree without menus is planted in the cache for a branch the cloud does not have. It
        // must not be taken as the answer: five or more categories have to come back, rebuilt from
        // the catalog.
        h.root().preferences().setBranchMenuTreeCache(QStringLiteral("brn-gone"), QStringLiteral(R"({"menus":[]})"));
        const auto rebuilt = waitFor(source.fetchBranchMenuTree(QStringLiteral("brn-gone")));
        QVERIFY(rebuilt.size() >= 5);
        const auto stored = h.root().preferences().getBranchMenuTreeCache(QStringLiteral("brn-gone"));
        QVERIFY(stored);
        // The rebuilt tree replaces the planted one in the cache, wrapped in a single menu with
        // the id "default", so that it has the same outer shape as a tree with menus.
        const Json tree = qiro::common::json::parseStrict(stored->toUtf8());
        QCOMPARE(tree["menus"][0].value("id", std::string()), std::string("default"));
        QCOMPARE(tree["menus"][0].value("name", std::string()), std::string("منوی پیش‌فرض"));
    }
};

// Creates the application object the widgets need and runs the slots of the class. Since a
// Q_OBJECT class is declared in a .cpp file here, the generated .moc file has to be included after
// it.
QTEST_MAIN(BranchPagesTest)
#include "tst_branch_pages.moc"

// Delivery management in the real composition root against the stand-in
// cloud: the zone and courier records, the zones tab with a branch chosen,
// the per-branch pricing sheet (a free link stays free, every page of
// branches is offered before a save), the courier form and its undoable
// delete, the branches' delivery switch, and a delivery order priced by its
// zone. Exact request bodies; screenshots of every tab and sheet.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "core/networking/api_client.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/delivery/data/delivery_models.h"
#include "features/delivery/module/delivery_module.h"
#include "features/delivery/presentation/delivery_management_page.h"
#include "features/delivery/presentation/delivery_sheets.h"
#include "features/delivery/state/delivery_state.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/presentation/place_order/place_order_page.h"
#include "features/venues/data/venues_repository.h"
#include "features/venues/module/venues_module.h"
#include "features/venues/state/venues_feature.h"
#include "harness/app_window_harness.h"
#include "harness/page_actions.h"
#include "main/root_view.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using Json = qiro::common::json::Json;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;
namespace dlv = qiro::app::delivery;

namespace {

// The link handler the root is given, made before it.
struct DeliveryFakes {
    // Borrowed pointer, null until the options hook in Harness sets it. The fake itself is owned
    // by the composition root's options once it is moved there, so tests may use it only while the
    // harness lives and must not delete it.
    FakeUrlLauncher *launcher = nullptr;
};

// The order of the bases matters. DeliveryFakes comes first so that launcher is already
// initialised when PageHarness is constructed with a hook that writes to it. With the bases
// swapped, the default initialiser would run last and set the pointer back to null.
struct Harness : DeliveryFakes, apptest::PageHarness {
    Harness() : DeliveryFakes(), apptest::PageHarness(pageOptions(this)) {}
    // Static because it runs while the base classes are still being built, before there is a
    // complete Harness to call a member on. It only stores the self pointer in the hook and reads
    // nothing through it.
    static Options pageOptions(Harness *self) {
        Options o{.height = 860, .shots = {.prefix = QStringLiteral("delivery")}};
        o.adjust = [self](CompositionRootOptions &r) {
            auto fake = std::make_unique<FakeUrlLauncher>();
            // The raw pointer has to be taken before the move on the next line. Afterwards the
            // local unique_ptr is empty and get() would return null.
            self->launcher = fake.get();
            r.urlLauncher = std::move(fake);
        };
        return o;
    }
    void signIn() { signInWithCode(); }
    // Goes through the router instead of building the page directly, so the tab and branchId in
    // the query string are applied as they are in the app. Callers check the result before using
    // it, because the page may not turn up in time.
    dlv::DeliveryManagementPage *open(const QString &location) {
        view->router().go(location);
        return waitFind<dlv::DeliveryManagementPage>(QStringLiteral("delivery_management_page"));
    }
};

using apptest::shootAll;

// Keeps the order of the list, so a comparison with the result checks the sorting as well as which
// zones are present.
QStringList idsOf(const QList<DeliveryZone> &zones) {
    QStringList out;
    for (const auto &z : zones)
        out << z.id;
    return out;
}

QStringList courierIds(const QList<dlv::Courier> &couriers) {
    QStringList out;
    for (const auto &c : couriers)
        out << c.id;
    return out;
}

} // namespace

class DeliveryPagesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests, so that every window they build is laid out right to left from
    // the start.
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    void recordsRead_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("fee");
        QTest::addColumn<QString>("minimum"); // "none" or the number
        QTest::addColumn<int>("linked");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("active");
        // The fee arrives as text and must still read as the number 25000. No count is given, so
        // the three links are counted, and with no is_active key the zone is taken as active.
        QTest::newRow("text fee, count from links")
            << R"({"id":"z","delivery_fee":"25000","branch_assignments":[{"branch_id":"a"},{"branch_id":"b"},{"branch_id":"c"}]})"
            << 25000.0 << "none" << 3 << 0 << true;
        // A fee that is no number falls back to 0. A minimum of 0 is a value that was set and must
        // not turn into "none". The given count of 5 beats the single link in the list.
        QTest::newRow("count given wins")
            << R"({"id":"z","delivery_fee":"abc","min_order_amount":0,"assigned_branches_count":5,"branch_assignments":[{"branch_id":"a"}]})"
            << 0.0 << "0" << 5 << 0 << true;
        // Null and unreadable values are treated differently per field: a null fee becomes 0, an
        // unreadable minimum becomes no minimum at all, and a null polygon becomes an empty one.
        // None of them may make the whole record fail.
        QTest::newRow("null fee, bad minimum, null polygon")
            << R"({"id":"z","delivery_fee":null,"min_order_amount":"abc","polygon":null,"is_active":false})" << 0.0
            << "none" << 0 << 0 << false;
        // The longer coordinate names are accepted, and a coordinate may be text. The empty second
        // object is not dropped: it becomes a point at 0, which is why two points are expected.
        // There is no id here either, and the record still reads.
        QTest::newRow("long keys and missing coordinates")
            << R"({"polygon":[{"latitude":"35.7","longitude":51.4},{}]})" << 0.0 << "none" << 0 << 2 << true;
    }
    void recordsRead() {
        QFETCH(QString, json);
        QFETCH(double, fee);
        QFETCH(QString, minimum);
        QFETCH(int, linked);
        QFETCH(int, points);
        QFETCH(bool, active);
        const DeliveryZone z = DeliveryZone::fromJson(qiro::common::json::parseStrict(json.toStdString()));
        QCOMPARE(z.deliveryFee, fee);
        // The optional is turned into text so that "not set" and "set to 0" stay apart in the
        // comparison. Reading it with a default of 0 would make the two rows look alike.
        QCOMPARE(z.minOrderAmount ? QString::number(*z.minOrderAmount) : QStringLiteral("none"), minimum);
        QCOMPARE(z.assignedBranchesCount, linked);
        QCOMPARE(int(z.polygon.size()), points);
        QCOMPARE(z.isActive, active);
        // Only the row with the long coordinate names has two points, so its coordinates are
        // checked here instead of through more columns.
        if (points == 2) {
            QCOMPARE(z.polygon[0].lat, 35.7);
            QCOMPARE(z.polygon[0].lng, 51.4);
            QCOMPARE(z.polygon[1].lat, 0.0);
        }
    }

    // A courier's defaults, and its wire form with the branch ids.
    void courierRecord() {
        // With nothing but an id, the employee id falls back to that id and the name to the
        // general word for a courier. The two checks on the flags show that such a courier counts
        // as available, not busy.
        const dlv::Courier bare = dlv::Courier::fromJson(Json{{"id", "c1"}});
        QCOMPARE(bare.employeeId, QStringLiteral("c1"));
        QCOMPARE(bare.name, QStringLiteral("پیک"));
        QVERIFY(bare.isAvailable() && !bare.isBusy());
        QCOMPARE(dlv::vehicleLabel(bare.vehicleType), QStringLiteral("موتورسیکلت"));
        // A vehicle type the app does not know gets the same label as the default one, and on the
        // next line an unknown status reads as offline. New values from the cloud therefore show a
        // plain label instead of an empty one.
        QCOMPARE(dlv::vehicleLabel(QStringLiteral("jet")), QStringLiteral("موتورسیکلت"));
        QCOMPARE(dlv::courierCardStatusLabel(QStringLiteral("on_break")), QStringLiteral("آفلاین"));
        const dlv::Courier two = dlv::Courier::fromJson(
            Json{{"id", "c2"},
                 {"assigned_branches",
                  Json::array({Json{{"id", "b1"}, {"name", "x"}}, Json{{"id", "b2"}, {"name", "y"}}})}});
        // The record is read with whole branch objects but written with their ids only, in the
        // same order. Sending the objects back under their old key would be a different request,
        // so its absence is checked too.
        const Json wire = two.toJson();
        QCOMPARE(wire["branch_ids"], Json::array({"b1", "b2"}));
        QVERIFY(!wire.contains("assigned_branches"));
        // An id of the wrong type is refused with an exception and is not converted to "5". Ids
        // are the one field here where a lenient reading is not wanted, since later requests are
        // addressed by them.
        QVERIFY_THROWS_EXCEPTION(std::exception, dlv::Courier::fromJson(Json{{"id", 5}}));
    }

    // With a branch chosen, a zone it serves for free shows free and passes
    // the "free" filter; its pricing sheet shows the link's own 0 and a save
    // leaves that fee alone. Every page of branches is in the sheet before a
    // save may go, so "replace_missing" unlinks nothing by accident.
    // While its list loads a tab shows four placeholders shaped like its cards, then the cards.
    void tabsLoadAsPlaceholderCards_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("shot");
        QTest::newRow("zones") << "/delivery-management"
                               << "/v1/vendor/delivery-zones"
                               << "delivery_zone_placeholder"
                               << "zones_loading";
        // The tab reads every page of the vendor's branches.
        QTest::newRow("branch settings") << "/delivery-management?tab=settings"
                                         << "/v1/vendor/branches/all"
                                         << "delivery_branch_placeholder"
                                         << "settings_loading";
    }
    void tabsLoadAsPlaceholderCards() {
        QFETCH(QString, location);
        QFETCH(QString, route);
        QFETCH(QString, placeholder);
        QFETCH(QString, shot);
        Harness h;
        h.signIn();
        // The delay must be set before the page opens, because it applies to the next request on
        // that route. It holds the answer for 1.5 seconds, which leaves time to count the
        // placeholders and take the screenshot.
        h.cloud->fake().delayNext(route, std::chrono::milliseconds(1500));
        auto *page = h.open(location);
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->findChildren<QWidget *>(placeholder).size(), 4, 5000);
        shootAll(&h.window, shot);
        QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<QWidget *>(placeholder).isEmpty(), 10000);
        QVERIFY(page->shownZones().size() == 3 || page->shownBranches().size() == 2);
    }

    void zonesAndPricing() {
        Harness h;
        h.signIn();
        // Past the first page of branches (fifteen a page).
        QString lastBranch;
        // Two branches exist already, so the new ones are numbered from 3 (i = 0) to 17 (i = 14).
        // That makes 17 in total, two more than one page holds. The id kept at the end belongs to
        // the last one made.
        for (int i = 0; i < 15; ++i) {
            const auto made = waitFor(h.root().venuesModule().feature().repository().createBranch(
                standin::kVenueId, Json{{"name", QStringLiteral("شعبه %1").arg(i + 3).toStdString()}}));
            lastBranch = made.data.id;
        }
        auto *page = h.open(QStringLiteral("/delivery-management"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownZones().size() == 3; }, 10000));
        QCOMPARE(idsOf(page->shownZones()),
                 QStringList({QStringLiteral("vdz-0001"), QStringLiteral("vdz-0002"), QStringLiteral("vdz-0003")}));
        QCOMPARE(page->headingText(), QStringLiteral("محدوده‌های سراسری مجموعه (۳)"));
        // Counts in Persian digits on the cards too.
        const QString counts = h.waitFind<QWidget>(QStringLiteral("delivery_zone_card_vdz-0001"))
                                   ->findChild<QLabel *>(QStringLiteral("zone_card_counts"))
                                   ->text();
        // Looks for any Latin digit as well as for the expected words, so a count put into the
        // label without being converted is caught whatever its value is.
        QVERIFY2(counts.contains(QStringLiteral(" شعبه متصل")) && !counts.contains(QRegularExpression("[0-9]")),
                 qPrintable(counts));
        // A card's minimum order reads on one line, wide and narrow.
        for (const int width : {1400, 850}) {
            h.window.resize(width, 871);
            QVERIFY(QTest::qWaitFor([&] { return h.window.width() == width; }, 2000));
            const auto mins = page->findChildren<QLabel *>(QStringLiteral("zone_card_min"));
            QVERIFY(!mins.isEmpty());
            // One line means two things here: the label is lower than two line spacings, so the
            // text has not wrapped, and at least as wide as its text, so nothing is cut off. With
            // a spacing of 20, a height of 39 passes and 40 fails. It is polled because the layout
            // follows the resize later.
            for (QLabel *min : mins)
                QTRY_VERIFY2_WITH_TIMEOUT(min->height() < 2 * min->fontMetrics().lineSpacing() &&
                                              min->width() >= min->fontMetrics().horizontalAdvance(min->text()),
                                          qPrintable(QString::number(width) + u' ' + min->text()), 3000);
        }
        shootAll(&h.window, QStringLiteral("zones"));

        // The floating button steps aside while a card's menu is open.
        FabVisibilityNotifier &fab = h.root().fabVisibility();
        // Spawned and not waited for, because the test has to carry on and click while the menu is
        // open. Waiting here for the menu's outcome would leave nobody to close it.
        qiro::common::spawn(page->openZoneOptions(QStringLiteral("vdz-0001")), QStringLiteral("options"));
        QWidget *overlay = h.waitFind<QWidget>(QStringLiteral("qiro_card_options_overlay"));
        QVERIFY(overlay);
        QVERIFY(!fab.value());
        // A point in the very corner of the overlay lies outside the menu, so the click dismisses
        // it without making a choice. The floating button must then come back by itself.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY_WITH_TIMEOUT(fab.value(), 5000);
        // A card partly below the fold is scrolled fully into view before its menu opens.
        {
            // At a height of 420 the third card no longer fits under the header and the first
            // cards, which gives the scroll something to do. The height is put back at the end of
            // the block for the later screenshots.
            h.window.resize(1400, 420);
            QWidget *last = h.waitFind<QWidget>(QStringLiteral("delivery_zone_card_vdz-0003"));
            QScrollArea *scroll = nullptr;
            // Climbs from the card through its parents and stops at the nearest scroll area, so
            // the test does not depend on how deep the card sits in the page.
            for (QWidget *w = last; w && !scroll; w = w->parentWidget())
                scroll = qobject_cast<QScrollArea *>(w);
            QVERIFY(scroll);
            // Waits until the layout has caught up with the smaller window. Before that the range
            // is still zero and moving the bar to the top would prove nothing.
            QTRY_VERIFY_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum() > 0, 3000);
            scroll->verticalScrollBar()->setValue(0);
            // Translates the card's rectangle into the viewport's coordinates and asks for all of
            // it to be inside. A card that shows only its upper edge counts as out of view.
            const auto inView = [&] {
                const QRect r(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
                return scroll->viewport()->rect().contains(r);
            };
            // This is the precondition of the check below. If the card were already fully visible,
            // the menu would open over a visible card even when nothing had scrolled.
            QTRY_VERIFY_WITH_TIMEOUT(!inView(), 3000);
            qiro::common::spawn(page->openZoneOptions(QStringLiteral("vdz-0003")), QStringLiteral("options"));
            QWidget *shown = h.waitFind<QWidget>(QStringLiteral("qiro_card_options_overlay"));
            QVERIFY(shown);
            QVERIFY(inView());
            QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(2, 2));
            QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("qiro_card_options_overlay")), 5000);
            h.window.resize(1400, 871);
        }
        // A choice's sheet keeps it aside too, until the sheet closes.
        qiro::common::spawn(page->openZoneOptions(QStringLiteral("vdz-0001")), QStringLiteral("options"));
        QWidget *pricingTile = nullptr;
        // All the menu's tiles share one object name, so the right one is recognised by the start
        // of its tooltip. Hidden tiles are skipped, since a click on a tile of a menu that is no
        // longer shown would do nothing.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget *tile : h.window.findChildren<QWidget *>(QStringLiteral("option_tile")))
                    if (tile->isVisible() && tile->toolTip().startsWith(QStringLiteral("تعرفه شعب")))
                        pricingTile = tile;
                return pricingTile != nullptr;
            },
            5000));
        QTest::mouseClick(pricingTile, Qt::LeftButton, {}, QPoint(10, 10));
        auto *asideSheet = h.waitFind<dlv::ZoneBranchPricingSheet>(QStringLiteral("zone_pricing_sheet"));
        QVERIFY(asideSheet);
        // The menu has gone by now but the sheet it opened is still up, so the button must stay
        // away. It may return only once the whole chain of menu and sheet has ended, which the two
        // waits after the Escape key check.
        QVERIFY(!fab.value());
        QTest::keyClick(asideSheet, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("zone_pricing_sheet")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(fab.value(), 5000);

        page->chooseBranch(standin::kBranchNorthId);
        // The narrowing is expected at once, without a wait, because it works on the zones already
        // loaded. Only the first zone serves the north branch.
        QCOMPARE(idsOf(page->shownZones()), QStringList{QStringLiteral("vdz-0001")});
        QWidget *card = h.waitFind<QWidget>(QStringLiteral("delivery_zone_card_vdz-0001"));
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("zone_card_fee"))->text(), QStringLiteral("رایگان"));
        // The first argument filters by active state and the second by price; an empty optional
        // leaves the active state open. The price is judged by the chosen branch's link: the
        // link's fee is 0, so the zone counts as free here although other branches pay for it.
        page->setZoneFilters(std::nullopt, QStringLiteral("free"));
        QCOMPARE(idsOf(page->shownZones()), QStringList{QStringLiteral("vdz-0001")});
        // One, not two: the chosen branch narrows the list but is not counted as a filter. The
        // heading still gives the full number of zones, one shown of three.
        QCOMPARE(page->activeFilterCount(), 1);
        QCOMPARE(page->headingText(), QStringLiteral("محدوده‌های ارسال (۱ از ۳)"));
        // The same zone must drop out under "paid", which shows that the price filter reads the
        // link's fee and not the zone's own. The empty result has its own view for a filtered
        // list.
        page->setZoneFilters(true, QStringLiteral("paid"));
        QVERIFY(page->shownZones().isEmpty());
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("delivery_zones_filtered_empty")));
        page->resetFilters();
        QCOMPARE(page->activeFilterCount(), 0);
        // Resetting clears the filters only. The branch is a separate choice and must survive it,
        // and the pricing check after reloading relies on it still being chosen.
        QCOMPARE(page->branchId(), std::optional<QString>(standin::kBranchNorthId));

        qiro::common::spawn(page->openPricing(QStringLiteral("vdz-0001")), QStringLiteral("pricing"));
        auto *sheet = h.waitFind<dlv::ZoneBranchPricingSheet>(QStringLiteral("zone_pricing_sheet"));
        QVERIFY(sheet);
        // The sheet loads all pages of branches before it counts as ready. The 17 rows checked
        // next are the 2 sample branches and the 15 made above, so a sheet that stopped after its
        // first page would show 15.
        QVERIFY(QTest::qWaitFor([&] { return !sheet->isLoading(); }, 10000));
        QCOMPARE(sheet->rows().size(), 17);
        QCOMPARE(sheet->feeOf(standin::kBranchNorthId)->text(), QStringLiteral("۰"));
        QCOMPARE(sheet->feeOf(standin::kBranchCenterId)->text(), MoneyFormatter::formatPrice(30000));
        // Nothing has been changed yet, so there is nothing to save. A disabled button also shows
        // that filling the fields from the loaded links does not count as an edit.
        QVERIFY(!sheet->saveButton()->isEnabled());
        shootAll(&h.window, QStringLiteral("pricing"));
        // Switched on and off again: still clean.
        sheet->setRowActive(lastBranch, true);
        // A row switched on for a branch without a link starts with a fee of 30000, the same as
        // the centre's. Switching it off again must bring the form back to clean, so the form is
        // compared with its loaded state and does not just remember that it was touched.
        QCOMPARE(sheet->feeOf(lastBranch)->text(), MoneyFormatter::formatPrice(30000));
        sheet->setRowActive(lastBranch, false);
        QVERIFY(!sheet->isFormDirty());
        sheet->setRowActive(lastBranch, true);
        // Typed with Persian digits and a separator, as a user would, and expected in the request
        // as the plain number 35000.0.
        sheet->feeOf(standin::kBranchCenterId)->setText(QStringLiteral("۳۵,۰۰۰"));
        // Emptying the minimum means the branch has none. The key is then left out of the request
        // for this row, while the other two rows still send their 120000.
        sheet->minOf(lastBranch)->setText(QString());
        QVERIFY(sheet->saveButton()->isEnabled());
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        const QString sync = QStringLiteral("/v1/vendor/delivery-zones/vdz-0001/sync-branches");
        QVERIFY(h.cloud->fake().waitForRequest(sync, 10000));
        // The north row carries no delivery_fee at all, because its fee was not touched. Each
        // active row is listed, since replace_missing drops the links that are not in the list.
        // Had the north row been left out as unchanged, its link would be lost.
        const Json expected{
            {"assignments",
             Json::array(
                 {Json{{"branch_id", "brn-0001"},
                       {"is_active", true},
                       {"delivery_fee", 35000.0},
                       {"min_order_amount", 120000.0}},
                  Json{{"branch_id", "brn-0002"}, {"is_active", true}, {"min_order_amount", 120000.0}},
                  Json{{"branch_id", lastBranch.toStdString()}, {"is_active", true}, {"delivery_fee", 30000.0}}})},
            {"replace_missing", true}};
        // Comparing the dumped text is stricter than comparing the values: 35000 and 35000.0 are
        // equal as numbers but differ as text. It also prints both bodies in full when they do not
        // match.
        QCOMPARE(QString::fromStdString(h.bodiesTo(sync, QStringLiteral("POST")).last().dump()),
                 QString::fromStdString(expected.dump()));
        // The list reloads: the north link is still free, three branches are linked.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The north branch is still chosen, so one zone is shown. Its count rises from two
                // to three with the newly linked branch, which tells the reloaded list from the
                // old one.
                const auto zones = page->shownZones();
                return zones.size() == 1 && zones[0].assignedBranchesCount == 3;
            },
            10000));
        QCOMPARE(page->linkFor(page->shownZones()[0])->deliveryFee, 0.0);

        // The header is the first part of the tab's scroll: seventeen branch
        // cards scroll it away, the search field keeps what was typed.
        page->setTab(dlv::DeliveryManagementPage::Tab::settings);
        page->chooseBranch(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return page->shownBranches().size() == 17; }, 10000));
        auto *scroll = h.find<QScrollArea>(QStringLiteral("delivery_scroll"));
        auto *search = h.find<QLineEdit>(QStringLiteral("delivery_search"));
        QVERIFY(scroll && search);
        // The focus is given before the list is scrolled, because the last check wants it kept
        // when the field has left the visible area.
        search->setFocus();
        apptest::typeInto(search, QStringLiteral("شعبه"));
        // The list must be long enough to push the field right out of the viewport. More than four
        // field heights of scroll range makes sure that the check below tests the header and not a
        // list that is too short.
        QTRY_VERIFY_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum() > search->height() * 4, 5000);
        QCOMPARE(search->mapTo(scroll->viewport(), QPoint(0, 0)).y() >= 0, true);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // Maps the lower edge of the field, so a value below 0 means that the whole field is above
        // the viewport. A header fixed outside the scroll would stay where it is and fail here.
        QTRY_VERIFY_WITH_TIMEOUT(search->mapTo(scroll->viewport(), QPoint(0, search->height())).y() < 0, 5000);
        QCOMPARE(search->text(), QStringLiteral("شعبه"));
        QVERIFY(search->hasFocus());
    }

    // An active row with an empty fee blocks the save; switching every branch
    // off sends an empty list, which unlinks the zone from all of them.
    // A pull reads the vendor's zones, the couriers and the branches from the cloud again.
    void aPullReloadsEveryTabsList() {
        Harness h;
        h.signIn();
        auto *page = h.open(QStringLiteral("/delivery-management"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownZones().size() == 3; }, 10000));
        auto *pull = h.waitFind<QiroRefreshIndicator>(QStringLiteral("delivery_refresh"));
        QVERIFY(pull);
        const auto reads = [&](const char *path) {
            return h.cloud->fake().requestsTo(QString::fromLatin1(path), QStringLiteral("GET")).size();
        };
        const auto zonesBefore = reads("/v1/vendor/delivery-zones");
        // A zone another device made meanwhile.
        waitFor(h.root().cloud().apiClient().post(QStringLiteral("/v1/vendor/delivery-zones"),
                                                  Json{{"name", "حومه"}, {"delivery_fee", 10000}}));
        // The zone above was posted straight through the API client, past the page. Calling
        // refresh() on the indicator does what the pull gesture ends in, without having to imitate
        // the drag.
        waitFor(pull->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(reads("/v1/vendor/delivery-zones") > zonesBefore, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page->shownZones().size(), qsizetype(4), 10000);
    }

    void pricingChecks() {
        Harness h;
        h.signIn();
        auto *page = h.open(QStringLiteral("/delivery-management"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownZones().size() == 3; }, 10000));
        qiro::common::spawn(page->openPricing(QStringLiteral("vdz-0002")), QStringLiteral("pricing"));
        auto *sheet = h.waitFind<dlv::ZoneBranchPricingSheet>(QStringLiteral("zone_pricing_sheet"));
        // The null check comes first so that isLoading() is not called on a sheet that was never
        // found.
        QVERIFY(sheet && QTest::qWaitFor([&] { return !sheet->isLoading(); }, 10000));
        const QString sync = QStringLiteral("/v1/vendor/delivery-zones/vdz-0002/sync-branches");
        sheet->feeOf(standin::kBranchCenterId)->setText(QString());
        // Calls save() directly and waits for it to finish. Only then does the absence of a
        // request prove that the empty fee stopped it; looking earlier could simply be too soon.
        // The fee field found below shows that the sheet is still open for a correction.
        waitFor(sheet->save());
        QVERIFY(h.cloud->fake().requestsTo(sync).isEmpty());
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("pricing_fee_brn-0001")));
        sheet->setRowActive(standin::kBranchCenterId, false);
        waitFor(sheet->save());
        // Exactly one request: the blocked save left none behind, and this one has no active rows
        // to list. An empty list together with replace_missing is a valid save, not something to
        // be skipped as empty.
        QCOMPARE(h.cloud->fake().requestsTo(sync).size(), 1);
        QCOMPARE(h.bodiesTo(sync, QStringLiteral("POST")).last(),
                 Json({{"assignments", Json::array()}, {"replace_missing", true}}));

        // A zone drawn in the app is priced like the sample ones.
        const ApiResponse<> made = waitFor(h.root().cloud().cachedApiClient().post(
            QStringLiteral("/v1/vendor/delivery-zones"),
            Json{{"name", "ونک"},
                 {"delivery_fee", 20000},
                 {"polygon", Json::array({Json{{"lat", 35.75}, {"lng", 51.40}}, Json{{"lat", 35.76}, {"lng", 51.40}},
                                          Json{{"lat", 35.76}, {"lng", 51.41}}})}}));
        // A response without an id gives an empty string here, so the prefix check on the next
        // line fails clearly instead of the later call going to a path without an id.
        const QString drawn = QString::fromStdString(made.data.value("id", std::string()));
        QVERIFY(drawn.startsWith(QStringLiteral("vdz-")));
        // The fee of 25000 differs from the zone's own 20000 on purpose of the check below:
        // reading 25000 back shows that the link's fee was stored and not the zone's.
        const Json one = Json::array({Json{{"branch_id", "brn-0001"}, {"is_active", true}, {"delivery_fee", 25000.0}}});
        const DeliveryZone linked = waitFor(h.root().deliveryModule().state().syncZoneBranches(drawn, one));
        QCOMPARE(linked.assignedBranchesCount, 1);
        QCOMPARE(linked.assignmentFor(standin::kBranchCenterId)->deliveryFee, 25000.0);
    }

    // Couriers: the vehicle filter works on the fetched list; the form checks
    // its three fields only when adding, sends a plate typed before the
    // vehicle changed, and a delete leaves the list at once with its undo.
    // The call button hands the number to the system's dialler; only when that
    // cannot take it is the number copied.
    void callDialsOrCopies_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("copied");
        // In the refused row the launcher answers that it could not open the link; in the failed
        // row the launch itself fails, although opens is true. Both must end in a copy, so the
        // page has to handle the answer and the failure separately.
        QTest::newRow("dialled") << true << false << false;
        QTest::newRow("refused") << false << false << true;
        QTest::newRow("failed") << true << true << true;
    }
    void callDialsOrCopies() {
        QFETCH(bool, opens);
        QFETCH(bool, fails);
        QFETCH(bool, copied);
        Harness h;
        h.signIn();
        auto *page = h.open(QStringLiteral("/delivery-management?tab=couriers"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->shownCouriers().size() == 3; }, 10000));
        const dlv::Courier rider = page->shownCouriers().first();
        QVERIFY(rider.phoneNumber && !rider.phoneNumber->isEmpty());
        // The clipboard outlives a row, so it is set to a known text first. Otherwise a number
        // copied in one row would still be there in the next and make the wrong result look right.
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        h.launcher->opens = opens;
        h.launcher->fails = fails;
        auto *card = h.waitFind<QWidget>(QStringLiteral("delivery_courier_card_") + rider.id);
        QVERIFY(card);
        apptest::press(card->findChild<AppButton *>(QStringLiteral("courier_card_call")));
        // A refused launch is still an attempt, so its link is recorded and checked like a
        // successful one: one launch, with the tel scheme. The failed row is left out of this
        // check.
        if (!fails) {
            QCOMPARE(h.launcher->launched.size(), 1);
            QCOMPARE(h.launcher->launched.first().scheme(), QStringLiteral("tel"));
        }
        // Compares in both directions: the number must be on the clipboard when the dialler could
        // not take it, and must not be there when it could, in which case the text set above
        // remains.
        QCOMPARE(QGuiApplication::clipboard()->text() == *rider.phoneNumber, copied);
    }

    void couriersAndForm() {
        Harness h;
        h.signIn();
        auto *page = h.open(QStringLiteral("/delivery-management?tab=couriers"));
        QVERIFY(page);
        QCOMPARE(page->tab(), dlv::DeliveryManagementPage::Tab::couriers);
        QVERIFY(QTest::qWaitFor([&] { return page->shownCouriers().size() == 3; }, 10000));
        // The card's chips: the vehicle with its plate when it has one, then each branch.
        const auto chipText = [&](const QString &name) {
            auto *chip = h.waitFind<QWidget>(name);
            return chip ? chip->toolTip() : QString();
        };
        auto *riderCard = h.waitFind<QWidget>(QStringLiteral("delivery_courier_card_cur-0001"));
        QVERIFY(riderCard);
        // The plate is put in brackets after the vehicle. The second courier has none, and its
        // chip shows the vehicle alone without empty brackets.
        QCOMPARE(riderCard->findChild<QWidget *>(QStringLiteral("courier_card_vehicle"))->toolTip(),
                 QStringLiteral("موتورسیکلت (ایران ۱۱ - ۱۲۳ ج ۴۵)"));
        auto *driverCard = h.waitFind<QWidget>(QStringLiteral("delivery_courier_card_cur-0002"));
        QVERIFY(driverCard);
        QCOMPARE(driverCard->findChild<QWidget *>(QStringLiteral("courier_card_vehicle"))->toolTip(),
                 QStringLiteral("خودرو"));
        QCOMPARE(chipText(QStringLiteral("courier_card_branch_") + standin::kBranchNorthId),
                 QStringLiteral("شعبه شمال"));
        shootAll(&h.window, QStringLiteral("couriers"));
        // None of the three sample couriers goes on foot, so the list is empty at once, without a
        // request. The icon checked below belongs to a search without results.
        page->setCourierFilters(std::nullopt, QStringLiteral("walking"));
        QVERIFY(page->shownCouriers().isEmpty());
        auto *filteredEmpty = h.waitFind<EmptyStateView>(QStringLiteral("delivery_couriers_filtered_empty"));
        QVERIFY(filteredEmpty);
        QCOMPARE(filteredEmpty->icon(), AppIcon::searchOff);
        page->resetFilters();
        page->chooseBranch(standin::kBranchNorthId);
        QVERIFY(QTest::qWaitFor([&] { return courierIds(page->shownCouriers()).size() == 2; }, 10000));
        // Unlike the vehicle filter, the branch is sent to the cloud as a query parameter, so this
        // list is fetched anew and has to be waited for.
        QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/couriers")).last().queryValue(u"branch_id"),
                 standin::kBranchNorthId);

        // An empty optional opens the form for a new courier, an id opens it for editing. It is
        // spawned because it stays open while the test fills it in.
        qiro::common::spawn(page->openCourierForm(std::nullopt), QStringLiteral("add"));
        auto *form = h.waitFind<dlv::CourierFormSheet>(QStringLiteral("courier_form"));
        QVERIFY(form);
        // The branch chosen on the page is already ticked in the new form, yet the form is clean.
        // The preselection is part of its starting state, so closing it at this point loses no
        // input.
        QVERIFY(!form->isFormDirty());
        QCOMPARE(form->selectedBranches(), QStringList{standin::kBranchNorthId});
        QVERIFY(h.waitFind<QCheckBox>(QStringLiteral("courier_branch_brn-0002")));
        QVERIFY(h.find<QCheckBox>(QStringLiteral("courier_branch_brn-0002"))->isChecked());
        // A name of nothing but spaces counts as empty. The save must end without a POST, and the
        // form stays open for the values that follow.
        form->firstName()->setText(QStringLiteral("   "));
        waitFor(form->save());
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/couriers"), QStringLiteral("POST")).isEmpty());
        shootAll(&h.window, QStringLiteral("courier_form"));
        form->firstName()->setText(QStringLiteral("سینا"));
        form->lastName()->setText(QStringLiteral("مرادی"));
        form->phone()->setText(QStringLiteral("09125550000"));
        form->setVehicle(QStringLiteral("car"));
        form->plate()->setText(QStringLiteral("ایران ۲۲"));
        // Going on foot hides the plate field, but the text typed for the car is kept and sent, as
        // the expected body shows. Whoever changes the form's handling of hidden fields changes
        // this request as well.
        form->setVehicle(QStringLiteral("walking"));
        QVERIFY(!h.find<QWidget>(QStringLiteral("courier_plate")));
        // The ids go out in the order of selection: the north branch was preselected and the
        // centre is added now, so brn-0002 comes before brn-0001 in the body. The comparison of
        // arrays depends on that order.
        form->setBranchSelected(standin::kBranchCenterId, true);
        waitFor(form->save());
        QCOMPARE(h.bodiesTo(QStringLiteral("/v1/vendor/couriers"), QStringLiteral("POST")).last(),
                 Json({{"first_name", "سینا"},
                       {"last_name", "مرادی"},
                       {"phone_number", "09125550000"},
                       {"vehicle_type", "walking"},
                       {"vehicle_plate", "ایران ۲۲"},
                       {"status", "available"},
                       {"is_active", true},
                       {"branch_ids", Json::array({"brn-0002", "brn-0001"})}}));
        // The list is still narrowed to the north branch. It had two couriers, and the new one
        // serves that branch too, which makes three.
        QVERIFY(QTest::qWaitFor([&] { return page->shownCouriers().size() == 3; }, 10000));

        // Edit: a cleared first name is sent empty.
        qiro::common::spawn(page->openCourierForm(QStringLiteral("cur-0002")), QStringLiteral("edit"));
        // The form for adding may still be on its way out, and both have the same object name. The
        // lambda therefore looks it up again on each try and accepts it only when it is in editing
        // mode, which also points form at the new sheet.
        QVERIFY(QTest::qWaitFor(
            [&] { return (form = h.find<dlv::CourierFormSheet>(QStringLiteral("courier_form"))) && form->isEditing(); },
            10000));
        QCOMPARE(form->lastName()->text(), QStringLiteral("حسینی"));
        shootAll(&h.window, QStringLiteral("courier_edit"));
        // When editing, the name is not required, so the save goes through. The empty text is sent
        // as such; leaving the key out would not tell the cloud that the name was cleared.
        form->firstName()->setText(QString());
        waitFor(form->save());
        const Json edited = h.bodiesTo(QStringLiteral("/v1/vendor/couriers/cur-0002"), QStringLiteral("PUT")).last();
        QCOMPARE(edited["first_name"], Json(""));
        QCOMPARE(edited["branch_ids"], Json::array({"brn-0001", "brn-0002"}));

        // A list narrowed to one branch keeps showing the courier while its
        // delete waits; the unfiltered list leaves it out at once and takes
        // it back on undo.
        page->chooseBranch(QStringLiteral("brn-0001"));
        QVERIFY(QTest::qWaitFor([&] { return !page->shownCouriers().isEmpty(); }, 10000));
        const QList<dlv::Courier> narrowed = page->shownCouriers();
        const dlv::Courier first = narrowed.first();
        // Asking with an empty filter gives the state of the unfiltered list, which was loaded
        // when the tab was first opened. The check for a value matters: what the delete does next
        // differs when that list has not been loaded.
        dlv::CouriersListState &unfiltered = h.root().deliveryModule().state().couriers({});
        QVERIFY(unfiltered.hasValue() && courierIds(*unfiltered.valueOrNull()).contains(first.id));
        h.root().deliveryModule().state().deleteCourierWithUndo(page, first.name, first.id);
        // The narrowed list on the page is expected unchanged while only the unfiltered one loses
        // the courier. Both are compared directly after the call, without a wait, so this holds
        // from the first moment.
        QCOMPARE(courierIds(page->shownCouriers()), courierIds(narrowed));
        QVERIFY(!courierIds(*unfiltered.valueOrNull()).contains(first.id));
        // Undo takes the id of the pending action, not that of the courier. It is called before
        // the clock is moved on, while the delete is still waiting.
        h.root().undoDeleteManager().undo(h.root().undoDeleteManager().pendingAction()->id);
        QCOMPARE(courierIds(page->shownCouriers()), courierIds(narrowed));
        QVERIFY(courierIds(*unfiltered.valueOrNull()).contains(first.id));

        // Delete with undo from the unfiltered list.
        page->chooseBranch(std::nullopt);
        // Four now: the three sample couriers and the one added by the form above.
        QVERIFY(QTest::qWaitFor([&] { return page->shownCouriers().size() == 4; }, 10000));
        h.root().deliveryModule().state().deleteCourierWithUndo(page, QStringLiteral("امید نوری"),
                                                                QStringLiteral("cur-0003"));
        QVERIFY(QTest::qWaitFor([&] { return page->shownCouriers().size() == 3; }, 5000));
        // A reload inside the undo window leaves the courier out.
        const QString couriers = QStringLiteral("/v1/vendor/couriers");
        // The number of requests is taken before the reload, and the wait asks for one more than
        // that. Without it, one of the many earlier reads of the same path would satisfy the wait
        // at once.
        const int asked = int(h.cloud->fake().requestsTo(couriers).size());
        h.root().deliveryModule().state().invalidateCouriers();
        QVERIFY(h.cloud->fake().waitForRequest(couriers, 10000, asked + 1));
        dlv::CouriersListState &all = h.root().deliveryModule().state().couriers({});
        // The request having arrived does not mean that the answer has been applied. The list is
        // looked at only after the state has finished loading, otherwise the old contents would be
        // tested.
        QVERIFY(QTest::qWaitFor([&] { return !all.isLoading() && all.hasValue(); }, 10000));
        // The cloud still has the courier, since the delete has not been sent, and returns it with
        // the reload. The state must filter it out again for as long as the delete is pending.
        QVERIFY(!courierIds(page->shownCouriers()).contains(QStringLiteral("cur-0003")));
        QCOMPARE(page->shownCouriers().size(), 3);
        const PendingDeleteAction *pending = h.root().undoDeleteManager().pendingAction();
        QVERIFY(pending);
        h.root().undoDeleteManager().undo(pending->id);
        QVERIFY(QTest::qWaitFor([&] { return page->shownCouriers().size() == 4; }, 5000));
        h.root().deliveryModule().state().deleteCourierWithUndo(page, QStringLiteral("امید نوری"),
                                                                QStringLiteral("cur-0003"));
        // Moves the harness clock just beyond the point where the pending delete is committed, so
        // the request goes out without the test sitting through the undo window. The extra 500 ms
        // keeps it clear of the exact limit.
        h.clock.advance(UndoDeleteManager::kCommitBackstop + 500ms);
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/couriers/cur-0003"), 10000));
        QVERIFY(QTest::qWaitFor([&] { return !courierIds(page->shownCouriers()).contains(QStringLiteral("cur-0003")); },
                                10000));
    }

    // Deleting from a narrowed list while the unfiltered one was never loaded
    // takes nothing out at once; an undo then loads every courier list again.
    void anUndoWithoutTheUnfilteredListReloadsThemAll() {
        Harness h;
        h.signIn();
        auto *page = h.open(QStringLiteral("/delivery-management?tab=couriers&branchId=brn-0001"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return !page->shownCouriers().isEmpty(); }, 10000));
        // States the precondition: with the branch in the address, the page has loaded only the
        // narrowed list. If the page ever started to load the unfiltered one too, this test would
        // no longer cover its case and should fail here.
        QVERIFY(!h.root().deliveryModule().state().couriers({}).hasValue());
        const QList<dlv::Courier> shown = page->shownCouriers();
        h.root().deliveryModule().state().deleteCourierWithUndo(page, shown.first().name, shown.first().id);
        QCOMPARE(courierIds(page->shownCouriers()), courierIds(shown));
        const QString couriers = QStringLiteral("/v1/vendor/couriers");
        const int asked = int(h.cloud->fake().requestsTo(couriers).size());
        h.root().undoDeleteManager().undo(h.root().undoDeleteManager().pendingAction()->id);
        // There is no removed courier to put back into a loaded list, so the undo is recognised by
        // a new request for the couriers, counted from before the undo.
        QVERIFY(h.cloud->fake().waitForRequest(couriers, 10000, asked + 1));
        QVERIFY(QTest::qWaitFor([&] { return courierIds(page->shownCouriers()) == courierIds(shown); }, 10000));
        // No request was ever made to the courier's own path, so the delete was dropped by the
        // undo and not sent and then reversed.
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/couriers/") + shown.first().id).isEmpty());
    }

    // The branches' switch: on at once, sent alone; a refusal puts it back.
    void branchSettings() {
        Harness h;
        h.signIn();
        auto *page = h.open(QStringLiteral("/delivery-management?tab=settings&branchId=brn-0001"));
        QVERIFY(page);
        QCOMPARE(page->tab(), dlv::DeliveryManagementPage::Tab::settings);
        // The branch in the address narrows the list to one of two, which the heading repeats.
        // Taking the choice away shows both without a wait, because all branches are already
        // loaded.
        QVERIFY(QTest::qWaitFor([&] { return page->shownBranches().size() == 1; }, 10000));
        QCOMPARE(page->headingText(), QStringLiteral("تنظیمات ارسال شعب (۱ از ۲)"));
        page->chooseBranch(std::nullopt);
        QCOMPARE(page->shownBranches().size(), 2);
        shootAll(&h.window, QStringLiteral("settings"));
        const QString put = QStringLiteral("/v1/vendor/venues/vnu-0001/branches/brn-0001");
        // A copy taken before the switch, with the old value. Asking effectiveDelivery() about it
        // later shows that the page's answer includes the change and does not simply repeat the
        // record.
        const Branch center = page->shownBranches().first();
        const bool was = center.hasDelivery;
        waitFor(page->toggleDelivery(standin::kBranchCenterId, !was));
        // The body holds the one field that was switched. Sending the rest of the branch as well
        // could overwrite settings changed elsewhere in the meantime.
        QCOMPARE(h.bodiesTo(put, QStringLiteral("PUT")).last(), Json({{"has_delivery", !was}}));
        QVERIFY(page->effectiveDelivery(center) == !was);
        // The card's store tile follows the switch.
        QTRY_VERIFY_WITH_TIMEOUT(h.waitFind<QWidget>(QStringLiteral("delivery_branch_card_brn-0001"))
                                     ->findChild<QWidget *>(!was ? QStringLiteral("branch_delivery_tile_on")
                                                                 : QStringLiteral("branch_delivery_tile_off")),
                                 5000);
        // Makes the next PUT to this branch fail once with a 500; other methods are not affected,
        // so the page can still read the branches.
        h.cloud->fake().failNext(put, 500, 1, {}, QStringLiteral("PUT"));
        waitFor(page->toggleDelivery(standin::kBranchCenterId, was));
        // The value to return to is the one from the first, successful switch, not the one the
        // test started with. The branch is taken from the page again, since a reload may have
        // replaced the list.
        QVERIFY(QTest::qWaitFor([&] { return page->effectiveDelivery(page->shownBranches().first()) == !was; }, 10000));
        // The full settings open the branch form in a sheet over this tab; closing it comes back here.
        const QString before = h.view->router().location();
        apptest::press(h.waitFind<QWidget>(QStringLiteral("delivery_branch_card_brn-0001"))
                           ->findChild<QWidget *>(QStringLiteral("branch_full_settings")));
        QWidget *form = h.waitFind<QWidget>(QStringLiteral("branchFormPage"));
        QVERIFY(form);
        // An unchanged location shows that the form lies over the tab as a sheet and is not a page
        // of its own. That is why Escape can close it and find the branch card still there.
        QCOMPARE(h.view->router().location(), before);
        QTest::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("branchFormPage")), 5000);
        QVERIFY(h.find<QWidget>(QStringLiteral("delivery_branch_card_brn-0001")));
    }

    // The place-order sheet offers the branch's zones at the branch's fee:
    // its own active zones and the vendor zones it serves; the chosen zone
    // goes with the order and fills the fee.
    void placeOrderOffersTheBranchZones() {
        Harness h;
        h.signIn();
        // The branch is set before the page is opened, so that the order starts at the centre
        // branch and loads that branch's zones first.
        h.root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        h.view->router().go(QStringLiteral("/orders/new"));
        auto *page = h.waitFind<orders::PlaceOrderPage>(QStringLiteral("placeOrderPage"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->deliveryZones().size() == 3; }, 15000));
        // Read through the branch's zone lookup.
        QVERIFY(!h.cloud->fake()
                     .requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/lookups/delivery-zones"),
                                 QStringLiteral("GET"))
                     .empty());
        QStringList offered;
        // Joins id and fee into one text for each zone, so a single comparison covers the choice,
        // the order and the price. The branch's own zone stands first, which matters for the
        // fallback fee further down.
        for (const auto &z : page->deliveryZones())
            offered << z.id + u'=' + QString::number(z.fee);
        QCOMPARE(offered, QStringList({QStringLiteral("dz-0001=35000"), QStringLiteral("vdz-0001=30000"),
                                       QStringLiteral("vdz-0002=45000")}));
        auto *zoneField = page->findChild<AppSelectInputField *>(QStringLiteral("deliveryZoneSelect"));
        QVERIFY(zoneField);
        QVERIFY(!zoneField->isVisibleTo(page)); // dine-in
        // The menu loads separately from the zones and has to be there before a dish can be added
        // by its id.
        QVERIFY(QTest::qWaitFor([&] { return !page->isMenuLoading(); }, 15000));
        page->addFood(QStringLiteral("fd-0003"));
        page->setFulfillmentType(QStringLiteral("delivery"));
        page->goToStep(1);
        QCOMPARE(page->currentStep(), 1);
        QVERIFY(zoneField->isVisibleTo(page));
        QCOMPARE(zoneField->label(), QStringLiteral("منطقه ارسال (اختیاری)"));
        QCOMPARE(zoneField->displayText(), QStringLiteral("بدون منطقه مشخص"));
        QStringList subtitles;
        // The same trick for what the user sees: name and fee line together. There are three items
        // only; having no zone is shown by the field's text and is not an entry in the list.
        for (const SearchSelectItem &item : zoneField->items())
            subtitles << item.label + u'=' + item.subtitle;
        QCOMPARE(
            subtitles,
            QStringList({QStringLiteral("محدوده مرکزی=هزینه ارسال: ") + MoneyFormatter::formatPriceWithCurrency(35000),
                         QStringLiteral("مرکز شهر=هزینه ارسال: ") + MoneyFormatter::formatPriceWithCurrency(30000),
                         QStringLiteral("یوسف‌آباد=هزینه ارسال: ") +
                             MoneyFormatter::formatPriceWithCurrency(45000)}));
        // The searchable dialog: its title and hint, a search, a choice.
        auto picking = zoneField->openModal();
        SearchSelectDialogView *dialog = nullptr;
        // The dialog opens a little after openModal() returns, so it is polled for. The returned
        // task is kept and waited for after the choice, because it ends only when the dialog does.
        QVERIFY(QTest::qWaitFor([&] { return (dialog = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        QCOMPARE(dialog->title(), QStringLiteral("انتخاب منطقه ارسال"));
        auto *search = qobject_cast<AppTextField *>(dialog->searchBox());
        QVERIFY(search);
        QCOMPARE(search->lineEdit()->accessibleDescription(), QStringLiteral("جستجوی منطقه..."));
        shootAll(&h.window, QStringLiteral("place_order_zone_dialog"));
        dialog->setSearchText(QStringLiteral("شهر"));
        // The search matches inside the name: of the three zones only the one whose name contains
        // the typed word is left.
        QCOMPARE(dialog->shownValues(), QStringList{QStringLiteral("vdz-0001")});
        // One choice is enough to end this dialog; there is no separate confirmation before the
        // wait on the next line.
        dialog->toggleSelection(QStringLiteral("vdz-0001"));
        waitFor(std::move(picking));
        QCOMPARE(page->draft().deliveryZoneId, std::optional<QString>(QStringLiteral("vdz-0001")));
        // Choosing the zone fills the fee with the zone's price at this branch, 30000, and the
        // draft keeps the id for the order.
        QCOMPARE(page->draft().deliveryFee(), 30000.0);
        QCOMPARE(zoneField->displayText(), QStringLiteral("مرکز شهر"));
        // The hook prepares the window for the picture: it climbs to the nearest scroll area and
        // brings the field into view with 160 pixels of room above and below. It changes nothing
        // that the checks look at.
        shootAll(&h.window, QStringLiteral("place_order_zone"), [zoneField] {
            for (QWidget *w = zoneField->parentWidget(); w; w = w->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                    scroll->ensureWidgetVisible(zoneField, 0, 160);
                    break;
                }
        });
        // An id the list lacks takes the first zone's fee; none keeps the fee.
        page->setDeliveryZone(QStringLiteral("gone"));
        // The first zone in the list is the branch's own, at 35000, which replaces the 30000
        // chosen before. Taking the zone away on the next line clears the id alone, and the 35000
        // stays as if it had been typed.
        QCOMPARE(page->draft().deliveryFee(), 35000.0);
        page->setDeliveryZone(std::nullopt);
        QCOMPARE(page->draft().deliveryZoneId, std::nullopt);
        QCOMPARE(page->draft().deliveryFee(), 35000.0);
        // At the north branch the same zone is free: choosing it keeps the typed fee.
        page->setDeliveryZone(QStringLiteral("vdz-0002"));
        // The branch is the shared branch field, chosen through its searchable dialog.
        auto *branches = page->findChild<BranchSelectorField *>(QStringLiteral("placeOrderBranch"));
        QVERIFY(branches && !branches->isHidden());
        AppSelectInputField *branchSelect = branches->select();
        QVERIFY(branchSelect);
        QCOMPARE(branchSelect->label(), QStringLiteral("شعبه *"));
        QCOMPARE(branchSelect->value(), std::optional<QString>(standin::kBranchCenterId));
        auto branchPicking = branchSelect->openModal();
        SearchSelectDialogView *branchDialog = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (branchDialog = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        QCOMPARE(branchDialog->title(), QStringLiteral("انتخاب شعبه"));
        auto *branchSearch = qobject_cast<AppTextField *>(branchDialog->searchBox());
        QVERIFY(branchSearch);
        QCOMPARE(branchSearch->lineEdit()->accessibleDescription(), QStringLiteral("جستجوی شعبه..."));
        branchDialog->toggleSelection(standin::kBranchNorthId);
        waitFor(std::move(branchPicking));
        // The zone belonged to the old branch and may not be served by the new one, so the id is
        // cleared. The fee of 45000 that came with it stays in the draft.
        QCOMPARE(page->draft().deliveryZoneId, std::nullopt); // a branch change lets the zone go
        QCOMPARE(branchSelect->value(), std::optional<QString>(standin::kBranchNorthId));
        QVERIFY(QTest::qWaitFor([&] { return page->deliveryZones().size() == 1; }, 15000));
        QCOMPARE(zoneField->items().first().subtitle, QStringLiteral("ارسال رایگان"));
        page->setDeliveryZone(QStringLiteral("vdz-0001"));
        // The zone is free at this branch, yet the fee is still the 45000 left from the centre. A
        // free zone does not overwrite a fee already in the draft, whereas the zones with a price
        // did so above.
        QCOMPARE(page->draft().deliveryFee(), 45000.0);

        // Away from the cloud the branch's zones come from the copy its lookup kept.
        qiro::testkit::setStandInReachable(*h.cloud, false);
        // The app notices the lost connection after a delay. Without this wait the next lookup
        // could still be attempted as if the cloud were there, and the test would not show that
        // the kept copy is used.
        QVERIFY(apptest::waitUntilCloud(h.root(), false));
        auto backToCentre = branchSelect->openModal();
        branchDialog = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (branchDialog = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        // The centre's zones were read at the start of the test, so a copy of that lookup exists.
        // All three must come back from it, with the same first zone and fee as online.
        branchDialog->toggleSelection(standin::kBranchCenterId);
        waitFor(std::move(backToCentre));
        QVERIFY(QTest::qWaitFor([&] { return page->deliveryZones().size() == 3; }, 15000));
        QCOMPARE(page->deliveryZones().front().id, QStringLiteral("dz-0001"));
        QCOMPARE(page->deliveryZones().front().fee, 35000.0);
    }

    // A delivery order pays the fee of its zone for its branch: free at the
    // north branch, the zone's own at the centre.
    void orderTakesTheZoneFee() {
        Harness h;
        h.signIn();
        const auto place = [&](const QString &branch) {
            return h.root().cloud().cachedApiClient().post(
                QStringLiteral("/v1/vendor/orders"),
                Json{{"branch_id", branch.toStdString()},
                     {"fulfillment_type", "delivery"},
                     {"delivery_zone_id", "vdz-0001"},
                     {"items", Json::array({Json{{"food_id", "f"}, {"food_name", "چای"}, {"quantity", 1}}})}});
        };
        // The same zone and the same dish give two prices, and only the branch differs. The 0
        // comes from the north branch's own link and must not be taken for a fee that was not set,
        // which would lead to the zone's 30000.
        QCOMPARE(waitFor(place(standin::kBranchNorthId)).data["delivery_fee"], Json(0));
        QCOMPARE(waitFor(place(standin::kBranchCenterId)).data["delivery_fee"], Json(30000));
    }
};

// Supplies main() with the application object that the widgets need and runs the slots above. The
// generated file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(DeliveryPagesTest)
#include "tst_delivery_pages.moc"

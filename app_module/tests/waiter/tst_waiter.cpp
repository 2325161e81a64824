// Waiter mode: the floor's rules on their own, and the real pages through the
// composition root against the stand-in cloud (the large sample floor).

#include "../components/animation_clock.h"
#include "../tables/tables_harness.h"
#include "qiro_test_paths.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/database/app_database.h"
#include "core/networking/api_client.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/platform/location/location_platform.h"
#include "core/state/theme_controller.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "core/theme/app_theme.h"
#include "features/auth/state/lookups_state.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/module/orders_module.h"
#include "features/tables/module/tables_module.h"
#include "features/tables/views/table_seat_slots.h"
#include "features/venues/presentation/branch_venue_switch.h"
#include "features/waiter/data/waiter_floor_order.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/module/waiter_module.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_radio.h"
#include "shared/components/inputs/steppers/app_floating_stepper_overlay.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>

using namespace tables_test;
using namespace qiro::app::waiter;
using qiro::app::tables::TableModel;
using qiro::app::tables::WaiterTableStatus;
using qiro::common::waitFor;

namespace {

// Built through fromJson, the way a reply is read. Without a session the active_session key is
// left out altogether, which makes the table a free one. The fixed capacity of 4 is what the join
// tests count with: two tables give 8 seats.
TableModel waiterTable(const QString &id, const QString &number, std::optional<Json> session = std::nullopt) {
    Json j = Json::object({{"id", id.toStdString()},
                           {"table_number", number.toStdString()},
                           {"capacity", 4},
                           {"branch_id", "brn-0001"},
                           {"table_group_id", "tgr-0001"}});
    if (session) j["active_session"] = *session;
    return TableModel::fromJson(j);
}

// The order has one line whose price equals the order's total, so both ways of adding it up agree.
// With the default of 100000, two such orders make a running total of 200000.
Order waiterOrder(const QString &id, const QString &table, const QString &status, double total = 100000) {
    Json j = Json::object({{"id", id.toStdString()},
                           {"table_id", table.toStdString()},
                           {"status", status.toStdString()},
                           {"fulfillment_type", "dine_in"},
                           {"branch_id", "brn-0001"},
                           {"total", total},
                           {"items", Json::array({Json::object({{"id", "it-1"},
                                                                {"food_name", "کباب"},
                                                                {"quantity", 1},
                                                                {"unit_price", total},
                                                                {"total_price", total}})})}});
    return Order::fromJson(j);
}

// The pointer leads into the vector passed in and is good only until that vector changes; null
// when no entry has the id. Tests that reload the floor therefore ask again instead of keeping the
// result.
const WaiterTableSession *entryOf(const std::vector<WaiterTableSession> &floor, const QString &id) {
    for (const WaiterTableSession &e : floor)
        if (e.table.id == id) return &e;
    return nullptr;
}

struct WaiterHarness : Harness {
    // `largeFloor`: the branch grown to 130 tables with open orders; `signInNow`: signed in as
    // `phone` on the centre branch, else left to the test.
    explicit WaiterHarness(int width = 1280, const QString &phone = standin::kOwnerPhone, bool largeFloor = true,
                           bool signInNow = true)
        : Harness(false, width, false, {.prefix = QStringLiteral("waiter"), .settleMs = 260}) {
        // The floor is grown before the sign-in, so whatever the app reads once signed in already
        // comes from the 130 tables.
        if (largeFloor) qiro::testkit::seedStandInWaiterFloor(*cloud);
        if (signInNow) signIn(phone);
    }
    // Ends when the page exists and the state holds at least the given number of tables. The
    // default of 100 suits the large floor; a test that keeps the small one must pass a lower
    // number, such as 1, or the wait runs out.
    WaiterFloorPage *openFloor(size_t tables = 100) {
        view->router().go(QStringLiteral("/waiter"));
        WaiterFloorPage *page = nullptr;
        // QVERIFY leaves its function with a bare return, which does not compile in one that
        // returns a pointer, hence the lambda. A failure here marks the test as failed but does
        // not stop openFloor(), so the page can come back null.
        [&] { QVERIFY(QTest::qWaitFor([&] { return (page = find<WaiterFloorPage>()) != nullptr; }, 10000)); }();
        WaiterFloorState &state = root().waiterModule().floor();
        [&] {
            // A floor can hold a value and be loading again at the same time, so both are asked
            // for: the tests start from a finished read.
            QVERIFY(QTest::qWaitFor(
                [&] { return state.hasValue() && !state.isLoading() && state.floor().size() >= tables; }, 20000));
        }();
        return page;
    }
    WaiterFloorState &state() { return root().waiterModule().floor(); }
    // Gives the outcome back instead of failing the test, so a timeout counts only where the
    // caller wraps the call in QVERIFY.
    template <class F>
    bool until(F &&condition, int ms = 15000) {
        return QTest::qWaitFor(std::forward<F>(condition), ms);
    }
    // Reads the floor as it stands now. After a reload or an action that changes the floor the
    // entry has to be asked for again, since the vector behind the old pointer may have been
    // replaced.
    const WaiterTableSession *entry(const QString &id) { return entryOf(state().floor(), id); }
    // Returns once the page's refresh has finished, so an entry() straight after it reads the new
    // floor.
    void reload(WaiterFloorPage *page) { waitFor(page->refreshFloor(false)); }
};

// The first food of the menu that can be ordered without choices.
QString plainFood(const WaiterOrderSheet &sheet) {
    // A food without the modifier_groups key and one with an empty list are both plain, and the
    // key is tested before it is read. An empty id comes back when the menu has no such food.
    for (const Json &f : sheet.foods())
        if ((!f.contains("modifier_groups") || f["modifier_groups"].empty()) && waiterFoodAvailability(f).canOrder)
            return QString::fromStdString(f.value("id", std::string()));
    return {};
}

} // namespace

// Qt Test runs each private slot as a test, and one named like another plus "_data" fills that
// test's rows. The class has no fields: a test builds its own floor or harness, so nothing passes
// from one to the next through this object. The first tests work on plain values, most later ones
// on the real pages.
class WaiterTest : public QObject {
    Q_OBJECT

private slots:
    // A table's entry from its seating and its open orders.
    void entryFromTable_data() {
        // QFETCH finds a column by the name of its variable, so the names here and in the test
        // have to stay equal, underscores included.
        QTest::addColumn<QString>("order_status");
        QTest::addColumn<bool>("with_session");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("orders");
        QTest::newRow("free table, open order: still free, no orders")
            << "ready" << false << int(WaiterTableStatus::available) << 0;
        QTest::newRow("free table, closed order") << "Delivered" << false << int(WaiterTableStatus::available) << 0;
        QTest::newRow("free table, cancelled order") << "CANCELLED" << false << int(WaiterTableStatus::available) << 0;
        // The seated rows share one seating and differ in the order's status. Pending and served
        // count as open and are listed; completed is not. The free rows list nothing whatever the
        // order says.
        QTest::newRow("seated table, open order") << "pending" << true << int(WaiterTableStatus::billRequested) << 1;
        QTest::newRow("seated table, completed order")
            << "completed" << true << int(WaiterTableStatus::billRequested) << 0;
        QTest::newRow("seated table, a status of its own")
            << "served" << true << int(WaiterTableStatus::billRequested) << 1;
    }
    void entryFromTable() {
        QFETCH(QString, order_status);
        QFETCH(bool, with_session);
        QFETCH(int, status);
        QFETCH(int, orders);
        std::optional<Json> session;
        // The seating's status is one that none of the orders has, so an entry that took its
        // status from the order would show up at once.
        if (with_session)
            session = Json::object(
                {{"id", "ses-1"}, {"table_id", "t1"}, {"status", "bill_requested"}, {"occupied_seats", 0}});
        const auto floor = buildFloor({waiterTable("t1", "1", session)}, {waiterOrder("o1", "t1", order_status)});
        QCOMPARE(int(floor.front().status), status);
        QCOMPARE(int(floor.front().orders.size()), orders);
        // Read it as a rule: an entry without an active session must be available. The free rows
        // meet the second half, the seated ones the first.
        QVERIFY(floor.front().hasActiveSession() || status == int(WaiterTableStatus::available));
    }

    // A tile names its table's group only when the table has one.
    void tileShowsAGroupOnlyWhenThereIsOne() {
        // Draws one free table off screen in a size that stays the same, so two pictures differ
        // only by what the group's name adds to the tile.
        const auto shot = [](std::optional<QString> group) {
            WaiterTableSession e = WaiterTableSession::fromTable(waiterTable("t1", "1"), {});
            e.table.tableGroupName = group;
            WaiterFloorGrid grid;
            grid.setLayoutDirection(Qt::RightToLeft);
            grid.resize(400, 300);
            grid.setEntries({e}, QDateTime::currentDateTimeUtc());
            return grid.grab().toImage();
        };
        const QImage none = shot(std::nullopt);
        // An empty name must draw exactly like none: a leftover icon or gap would change the
        // picture. The comparison after it keeps this one meaningful, as both would also be equal
        // if the group were never drawn.
        QCOMPARE(none, shot(QString()));
        QVERIFY(none != shot(QStringLiteral("سالن اصلی")));
    }

    // The seats a tile fills: a free table none; without a guest count an
    // occupied table one and the other statuses none.
    void occupiedSeatsByStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("seats"); // -1: not sent
        QTest::addColumn<int>("shown");
        QTest::newRow("free, seats recorded") << "available" << 3 << 0;
        QTest::newRow("occupied, no count") << "occupied" << -1 << 1;
        QTest::newRow("occupied, three") << "occupied" << 3 << 3;
        QTest::newRow("bill asked, no count") << "bill_requested" << -1 << 0;
        QTest::newRow("bill asked, zero") << "bill_requested" << 0 << 0;
        QTest::newRow("bill asked, two") << "bill_requested" << 2 << 2;
        QTest::newRow("needs cleaning, no count") << "needs_cleaning" << -1 << 0;
        QTest::newRow("reserved, no count") << "reserved" << -1 << 0;
    }
    void occupiedSeatsByStatus() {
        QFETCH(QString, status);
        QFETCH(int, seats);
        QFETCH(int, shown);
        Json session = Json::object({{"id", "ses-1"}, {"table_id", "t1"}, {"status", status.toStdString()}});
        // -1 leaves the key out, which is not the same as sending 0: the rows with no count and
        // the one with zero reach the parser as different seatings.
        if (seats >= 0) session["occupied_seats"] = seats;
        const WaiterTableSession e = WaiterTableSession::fromTable(waiterTable("t1", "1", session), {});
        // The fallback handed in is 0, yet the occupied row without a count expects 1. That 1
        // comes from the entry's own rule for occupied tables and not from the caller.
        QCOMPARE(e.guestCountOr(0), shown);
    }

    // What the seating lacks (guest, phone, notes, seating time) comes from its
    // first order; what it holds stays.
    void guestDetailsFromTheFirstOrder() {
        // Sets the four details a seating can borrow. The creation time is among them because it
        // stands in for the seating time.
        const auto orderWith = [](const char *id, const char *name, const char *phone, const char *notes,
                                  const char *at) {
            Order o = waiterOrder(QString::fromLatin1(id), QStringLiteral("t1"), QStringLiteral("pending"));
            o.customerName = QString::fromUtf8(name);
            o.customerPhone = QString::fromLatin1(phone);
            o.customerNotes = QString::fromUtf8(notes);
            o.createdAt = QDateTime::fromString(QString::fromLatin1(at), Qt::ISODate);
            return o;
        };
        const Json bare = Json::object({{"id", "ses-1"}, {"table_id", "t1"}, {"status", "occupied"}});
        // The second order disagrees with the first in each of the four details, so a value taken
        // from it would fail one of the checks below.
        const auto floor = buildFloor({waiterTable("t1", "1", bare)},
                                      {orderWith("o1", "سارا", "09120000001", "بدون پیاز", "2026-12-28T10:00:00Z"),
                                       orderWith("o2", "علی", "09120000002", "تند", "2026-12-28T11:00:00Z")});
        const WaiterTableSession &e = floor.front();
        QCOMPARE(e.customerName, std::optional<QString>(QStringLiteral("سارا")));
        QCOMPARE(e.customerPhone, std::optional<QString>(QStringLiteral("09120000001")));
        QCOMPARE(e.notes, std::optional<QString>(QStringLiteral("بدون پیاز")));
        QVERIFY(e.seatedAt);
        QCOMPARE(*e.seatedAt, QDateTime::fromString(QStringLiteral("2026-12-28T10:00:00Z"), Qt::ISODate));

        // The borrowing works detail by detail. This seating has a name and a time of its own and
        // keeps both, while its phone, which it lacks, still comes from the order.
        Json own = bare;
        own["customer_name"] = "مهمان میز";
        own["seated_at"] = "2026-12-28T09:30:00Z";
        const auto kept = buildFloor({waiterTable("t1", "1", own)},
                                     {orderWith("o1", "سارا", "09120000001", "بدون پیاز", "2026-12-28T10:00:00Z")});
        QCOMPARE(kept.front().customerName, std::optional<QString>(QStringLiteral("مهمان میز")));
        QCOMPARE(kept.front().customerPhone, std::optional<QString>(QStringLiteral("09120000001")));
        QCOMPARE(*kept.front().seatedAt, QDateTime::fromString(QStringLiteral("2026-12-28T09:30:00Z"), Qt::ISODate));
    }

    // A joined child's orders go to its head too, each order once.
    void ordersOfJoinedTablesGoToTheHead() {
        const Json head = Json::object({{"id", "ses-h"},
                                        {"table_id", "t1"},
                                        {"status", "occupied"},
                                        {"occupied_seats", 5},
                                        {"is_joined_cluster", true},
                                        {"joined_table_ids", Json::array({"t2"})}});
        // o1 is handed in twice on purpose of the count: the head must list o1 and o2 only and
        // total 2 × 100000 = 200000, where a repeated o1 would give 300000.
        const auto floor = buildFloor({waiterTable("t1", "1", head), waiterTable("t2", "2")},
                                      {waiterOrder("o1", "t2", "pending"), waiterOrder("o1", "t2", "pending"),
                                       waiterOrder("o2", "t1", "preparing")});
        QCOMPARE(int(entryOf(floor, "t1")->orders.size()), 2);
        QVERIFY(entryOf(floor, "t1")->isJoinedCluster);
        QCOMPARE(entryOf(floor, "t1")->runningTotal(), 200000.0);
        QVERIFY(entryOf(floor, "t2")->orders.empty()); // no seating of its own
        // A child seated in the head's seating lists its own order as well.
        const Json child = Json::object({{"id", "ses-h"}, {"table_id", "t2"}, {"status", "occupied"}});
        // Here the child carries the head's session id. Its order then stands under both entries,
        // 2 orders at the head and 1 at the child, so adding up the orders of all entries would
        // count o1 twice.
        const auto shared = buildFloor({waiterTable("t1", "1", head), waiterTable("t2", "2", child)},
                                       {waiterOrder("o1", "t2", "pending"), waiterOrder("o2", "t1", "preparing")});
        QCOMPARE(int(entryOf(shared, "t1")->orders.size()), 2);
        QCOMPARE(int(entryOf(shared, "t2")->orders.size()), 1);
        QCOMPARE(entryOf(shared, "t2")->orders.front().id, QStringLiteral("o1"));
    }

    // A seated table starts from its seating's orders, in their order; a
    // fetched copy replaces one only when it carries lines, a new one follows.
    void seatingOrdersMeetTheFetched_data() {
        QTest::addColumn<bool>("fetched_has_items");
        QTest::addColumn<QString>("seating_second_status");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<double>("first_total");
        // The total tells which copy of o1 was kept: the seating's says 50000, the fetched one
        // 120000. The list of ids tells the order and whether a closed one got in.
        QTest::newRow("a copy with no items does not replace")
            << false << "pending" << QStringList{"o1", "o2", "o3"} << 50000.0;
        QTest::newRow("one with items replaces in place")
            << true << "pending" << QStringList{"o1", "o2", "o3"} << 120000.0;
        // Kept apart from the seating's list: a closed order would be billed and paid at release.
        QTest::newRow("a closed order of the seating is left out")
            << true << "Cancelled" << QStringList{"o1", "o3"} << 120000.0;
    }
    void seatingOrdersMeetTheFetched() {
        QFETCH(bool, fetched_has_items);
        QFETCH(QString, seating_second_status);
        QFETCH(QStringList, ids);
        QFETCH(double, first_total);
        // An order as the seating itself carries it. It has one line, so the final check of one
        // item holds for the seating's copy as well as for the fetched one.
        const auto held = [](const char *id, const QString &status) {
            return Json::object({{"id", id},
                                 {"table_id", "t1"},
                                 {"status", status.toStdString()},
                                 {"total", 50000},
                                 {"items", Json::array({Json::object({{"id", "it-s"},
                                                                      {"food_name", "دوغ"},
                                                                      {"quantity", 1},
                                                                      {"unit_price", 50000},
                                                                      {"total_price", 50000}})})}});
        };
        const Json session = Json::object(
            {{"id", "ses-1"},
             {"table_id", "t1"},
             {"status", "occupied"},
             {"orders", Json::array({held("o1", QStringLiteral("pending")), held("o2", seating_second_status)})}});
        Order fetched = waiterOrder(QStringLiteral("o1"), QStringLiteral("t1"), QStringLiteral("preparing"), 120000);
        // Only the lines go; the total stays 120000. If this bare copy replaced the seating's,
        // both the first total and the item count would give it away.
        if (!fetched_has_items) fetched.items.clear();
        // The fetched orders come as o3, o1, yet the floor must say o1, o2, o3: known orders keep
        // the seating's places, and o3, which the seating does not have, is added at the end.
        const auto floor =
            buildFloor({waiterTable("t1", "1", session)},
                       {waiterOrder(QStringLiteral("o3"), QStringLiteral("t1"), QStringLiteral("ready")), fetched});
        QStringList got;
        for (const Order &o : floor.front().orders)
            got << o.id;
        QCOMPARE(got, ids);
        QCOMPARE(floor.front().orders.front().total, first_total);
        QCOMPARE(floor.front().orders.front().items.size(), size_t(1));
    }

    // The cart's unit amount counts each modifier by its quantity, like the
    // total; the request carries the food's own price as the till does.
    void cartLinePrices() {
        WaiterCartLine line;
        line.basePrice = 120000;
        line.quantity = 2;
        qiro::app::orders::PlaceOrderItemModifierRequest shot;
        shot.priceAdjustment = 20000;
        shot.quantity = 3;
        qiro::app::orders::PlaceOrderItemModifierRequest milk;
        milk.priceAdjustment = -5000;
        milk.quantity = 1;
        line.modifiers = {shot, milk};
        // 120000 + 3 × 20000 - 5000 = 175000 for one unit, and twice that is 350000 for the line.
        // A modifier may lower the price, as the -5000 does.
        QCOMPARE(line.unitPrice(), 175000.0);
        QCOMPARE(line.total(), 350000.0);
        const auto request = line.toRequest();
        // The request's unit price is not the line's unitPrice(): it leaves the modifiers out,
        // 120000 against 175000. The subtotal follows it, 2 × 120000 = 240000, and only the total
        // price includes the modifiers, 350000.
        QCOMPARE(request.unitPrice, 120000.0);
        QCOMPARE(request.subtotal, 240000.0);
        QCOMPARE(request.totalPrice, 350000.0);
    }

    // Whether a menu food can be ordered, and its card's badge.
    void foodAvailability_data() {
        QTest::addColumn<QString>("food");
        QTest::addColumn<bool>("can_order");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("warning");
        // A food that says nothing about its availability can be ordered: the keys only take the
        // right away, so one left out is not read as false.
        QTest::newRow("plain") << R"({"id":"f"})" << true << "" << false;
        QTest::newRow("out of stock") << R"({"availability_status":"out_of_stock"})" << false << "ناموجود" << true;
        // The food's own badge text is enough to stop the order even though the status says
        // available, and it is shown word for word with the warning look.
        QTest::newRow("its own badge wins the status")
            << R"({"availability_status":"available","badge_label":"ناموجود تا فردا"})" << false << "ناموجود تا فردا"
            << true;
        QTest::newRow("switched off") << R"({"is_available":false})" << false << "غیرفعال" << false;
        QTest::newRow("outside serving hours")
            << R"({"is_within_serve_hours":false})" << false << "خارج از تایم سرو" << false;
        // The one row that refuses without a word: the food cannot be ordered, but there is no
        // badge text to show for it.
        QTest::newRow("not orderable") << R"({"is_orderable":false})" << false << "" << false;
    }
    void foodAvailability() {
        QFETCH(QString, food);
        QFETCH(bool, can_order);
        QFETCH(QString, badge);
        QFETCH(bool, warning);
        const WaiterFoodAvailability a = waiterFoodAvailability(Json::parse(food.toStdString()));
        QCOMPARE(a.canOrder, can_order);
        QCOMPARE(a.badge, badge);
        QCOMPARE(a.warning, warning);
    }

    // The nested groups hang on an item inside a group, not on the food. An item without them and
    // a food without any groups must both answer no.
    void childGroupsAreRecognised() {
        const Json plain = Json::parse(R"({"modifier_groups":[{"items":[{"id":"a"}]}]})");
        const Json nested =
            Json::parse(R"({"modifier_groups":[{"items":[{"id":"a","child_modifier_groups":[{"id":"g2"}]}]}]})");
        QVERIFY(!foodHasChildGroups(plain));
        QVERIFY(foodHasChildGroups(nested));
        QVERIFY(!foodHasChildGroups(Json::object()));
    }

    // What a join sends, and what it refuses.
    void joinPlans_data() {
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("refused");
        // What is sent is the full list the cluster will have, not just the newcomer: t2 and t3
        // are in it already and go along with t4. A refused plan sends an empty list.
        QTest::newRow("free table joins the cluster with its tables") << "t4" << QStringList{"t2", "t3", "t4"} << false;
        QTest::newRow("another cluster's head") << "t5" << QStringList{} << true;
        QTest::newRow("a joined child") << "t6" << QStringList{} << true;
        QTest::newRow("a seated table") << "t7" << QStringList{} << true;
        // An order on a table nobody is seated at does not reach the floor: the table is free to join.
        QTest::newRow("a free table with a stray order") << "t8" << QStringList{"t2", "t3", "t8"} << false;
        QTest::newRow("a member already") << "t2" << QStringList{} << true;
    }
    void joinPlans() {
        QFETCH(QString, secondary);
        QFETCH(QStringList, sent);
        QFETCH(bool, refused);
        const Json cluster = Json::object({{"id", "s1"},
                                           {"status", "occupied"},
                                           {"is_joined_cluster", true},
                                           {"joined_table_ids", Json::array({"t2", "t3"})}});
        const Json other = Json::object({{"id", "s5"},
                                         {"status", "occupied"},
                                         {"is_joined_cluster", true},
                                         {"joined_table_ids", Json::array({"t9"})}});
        // The flag is set by hand and no head on this floor names t6, so its refusal has to come
        // from the flag alone.
        TableModel child = waiterTable("t6", "6");
        child.isJoinedChild = true;
        const Json seated = Json::object({{"id", "s7"}, {"status", "occupied"}, {"occupied_seats", 2}});
        // t3 belongs to the cluster but is not on this floor. The expected lists still name it, so
        // the plan must take the members from the seating's joined_table_ids and not from the
        // entries at hand.
        const auto floor =
            buildFloor({waiterTable("t1", "1", cluster), waiterTable("t2", "2"), waiterTable("t4", "4"),
                        waiterTable("t5", "5", other), child, waiterTable("t7", "7", seated), waiterTable("t8", "8")},
                       {waiterOrder("o8", "t8", "pending")});
        // Both entries are dereferenced without a check: a new row must name a table that the
        // floor above contains.
        const WaiterJoinPlan plan = planJoin(*entryOf(floor, "t1"), *entryOf(floor, secondary));
        QCOMPARE(plan.refused(), refused);
        QCOMPARE(plan.secondaryIds, sent);
    }

    void joinStartValues_data() {
        QTest::addColumn<int>("guests_a");
        QTest::addColumn<int>("guests_b");
        QTest::addColumn<bool>("seat_now");
        QTest::addColumn<int>("guests");
        // One seated table is enough to seat at once. The guests of both are added, 3 + 0 = 3, but
        // never past the seats of the two tables: 6 + 5 = 11 becomes 4 + 4 = 8.
        QTest::newRow("two free tables of 4") << 0 << 0 << false << 4;
        QTest::newRow("3 seated and a free table") << 3 << 0 << true << 3;
        QTest::newRow("capped at the joined seats") << 6 << 5 << true << 8;
    }
    void joinStartValues() {
        QFETCH(int, guests_a);
        QFETCH(int, guests_b);
        QFETCH(bool, seat_now);
        QFETCH(int, guests);
        // Zero guests means no seating at all rather than a seating with nobody in it, so the
        // first row really joins two free tables.
        const auto seatedWith = [](int n) -> std::optional<Json> {
            if (n == 0) return std::nullopt;
            return Json::object({{"id", "s"}, {"status", "occupied"}, {"occupied_seats", n}});
        };
        const auto floor =
            buildFloor({waiterTable("a", "1", seatedWith(guests_a)), waiterTable("b", "2", seatedWith(guests_b))}, {});
        const WaiterJoinStart start = qiro::app::waiter::joinStartValues(floor[0], floor[1]);
        QCOMPARE(start.seatImmediately, seat_now);
        QCOMPARE(start.guestCount, guests);
    }

    void distances_data() {
        QTest::addColumn<double>("metres");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a kilometre, rounded") << 849.6 << QStringLiteral("850 متر");
        // The unit is chosen before rounding: 999.5 is under 1000 and stays in metres, although it
        // is then written as 1000. The next row, exactly 1000, is the first in kilometres.
        QTest::newRow("half a metre short") << 999.5 << QStringLiteral("1000 متر");
        QTest::newRow("a kilometre") << 1000.0 << QStringLiteral("1.0 کیلومتر");
        QTest::newRow("kilometres, one decimal") << 1534.2 << QStringLiteral("1.5 کیلومتر");
    }
    void distances() {
        QFETCH(double, metres);
        QFETCH(QString, text);
        QCOMPARE(waiterDistanceText(metres), text);
        // A degree of longitude on the equator of this sphere.
        QVERIFY(std::abs(waiterDistanceMetres(0, 0, 0, 1) - 111319.49) < 1);
    }

    // On the branch page a located branch's row ends with its distance, in the Western digits it is written in.
    void branchRowShowsItsDistance() {
        WaiterHarness h;
        FakeLocationPlatform here;
        here.position = DevicePosition{35.7006, 51.4045}; // some 500 m east of the centre branch
        h.state().setLocation(&here);
        QCOMPARE(waitFor(h.root().branchesLookup().future()).size(), size_t(2));
        h.view->router().go(QStringLiteral("/waiter/select-branch"));
        AppRadioCard *row = nullptr;
        QVERIFY(h.until([&] {
            // The row is looked up again on each try, and the wait asks for the unit in its
            // subtitle, because the card can be there before its distance is.
            row = h.find<AppRadioCard>(QStringLiteral("waiter_branch_") + standin::kBranchCenterId);
            return row && row->subtitle().contains(QStringLiteral(" متر"));
        }));
        // The pattern is tied to the end of the line and takes the digits 0 to 9 only, so Persian
        // digits, or words after the distance, would not match.
        QVERIFY2(QRegularExpression(QStringLiteral("[0-9]+ متر$")).match(row->subtitle()).hasMatch(),
                 qPrintable(row->subtitle()));
        // The header's branch sheet gives the same line on the branch's card.
        const std::optional<QString> onTheCard = h.root().branchVenueSwitch().distanceText(standin::kBranchCenterId);
        QVERIFY(onTheCard);
        QVERIFY2(row->subtitle().endsWith(*onTheCard), qPrintable(*onTheCard));
        h.view->router().go(QStringLiteral("/dashboard"));
        // The state holds a pointer to the local platform object, which is destroyed before the
        // harness. It is taken back here, after the page that shows distances has been left.
        h.state().setLocation(nullptr);
    }

    void filtersAndCounts() {
        const Json seated =
            Json::object({{"id", "s"}, {"status", "occupied"}, {"occupied_seats", 2}, {"customer_name", "رضایی"}});
        TableModel ungrouped = waiterTable("t3", "312");
        // An empty group id, not only an absent one, has to count as ungrouped for the section
        // filter below.
        ungrouped.tableGroupId = QString();
        const auto floor = buildFloor({waiterTable("t1", "12", seated), waiterTable("t2", "2"), ungrouped}, {});
        WaiterFloorFilter f;
        f.search = QStringLiteral(" 12 ");
        // The blanks around the number are dropped and the rest is matched anywhere in the table's
        // number, so "12" finds both 12 and 312 but not 2.
        QCOMPARE(int(filterFloor(floor, f).size()), 2);
        f.search = QStringLiteral("رضا");
        QCOMPARE(int(filterFloor(floor, f).size()), 1);
        // An unnamed table is found by its display name too.
        f.search = QStringLiteral("میز 2");
        // Only table 2 is found. "میز 12" has the same word, but the text searched for does not
        // occur in it.
        QCOMPARE(int(filterFloor(floor, f).size()), 1);
        // The filter is emptied before the next condition is set: the conditions narrow together,
        // and the search left in place would change the count.
        f = {};
        f.section = kWaiterUngrouped;
        QCOMPARE(int(filterFloor(floor, f).size()), 1);
        f = {};
        f.status = WaiterTableStatus::occupied;
        QCOMPARE(int(filterFloor(floor, f).size()), 1);
        // The counts are taken from the floor itself and take no filter: 1 occupied and 2 free
        // make the 3 tables.
        const WaiterFloorMetrics m = WaiterFloorMetrics::of(floor);
        QCOMPARE(m.totalCount, 3);
        QCOMPARE(m.occupiedCount, 1);
        QCOMPARE(m.availableCount, 2);
    }

    // The branch's first 100 tables of 130, and every open order of its seated
    // tables past the orders' first page; the cloud is asked for no status.
    void floorShowsFirstHundredTablesAndEveryOpenOrder() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        QVERIFY(page);
        QCOMPARE(int(h.state().floor().size()), 100);
        // A table beyond the hundred the floor reads has no entry, though the cloud knows it.
        QVERIFY(!h.entry(QStringLiteral("tbl-2101")));
        // Orders on tables nobody is seated at: the tables stay free and list none.
        const WaiterTableSession *unseated = h.entry(QStringLiteral("tbl-2090"));
        QVERIFY(unseated);
        QCOMPARE(unseated->status, WaiterTableStatus::available);
        QVERIFY(unseated->orders.empty());
        QVERIFY(!unseated->hasActiveSession());
        // Seated, each table lists its orders.
        QSet<QString> withOrders;
        // The tables that have orders are taken from the cloud's own list instead of being written
        // down here. Thirty are expected, and tbl-2090, looked at before and after the seating, is
        // one of the grown floor's.
        for (const Json &o : qiro::testkit::standInOrders(*h.cloud))
            if (const QString t = QString::fromStdString(o.value("table_id", std::string()));
                t.startsWith(QStringLiteral("tbl-2")))
                withOrders.insert(t);
        QCOMPARE(withOrders.size(), 30);
        // The tables are seated straight at the cloud, behind the page's back, so the floor knows
        // nothing of it until the reload below.
        for (const QString &t : std::as_const(withOrders))
            waitFor(h.root().cloud().apiClient().post(QStringLiteral("/v1/vendor/tables/") + t +
                                                          QStringLiteral("/sessions"),
                                                      Json::object({{"occupied_seats", 2}})));
        // Forgetting the earlier requests makes the checks on status and page speak about this one
        // reload only.
        h.cloud->fake().clearRequests();
        h.reload(page);
        int orders = 0;
        for (const WaiterTableSession &e : h.state().floor())
            for (const Order &o : e.orders)
                if (o.tableId && o.tableId->startsWith(QStringLiteral("tbl-2"))) ++orders;
        // All 110 orders have to turn up across the seated tables. The orders' first page does not
        // hold them, which is why a request for page 2 is looked for further down.
        QCOMPARE(orders, 110);
        const WaiterTableSession *busy = h.entry(QStringLiteral("tbl-2090"));
        QVERIFY(busy);
        QCOMPARE(busy->status, WaiterTableStatus::occupied);
        QVERIFY(!busy->orders.empty());
        bool askedStatus = false, askedPageTwo = false;
        for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/orders"), QStringLiteral("GET"))) {
            if (!r.queryValue(u"status").isEmpty()) askedStatus = true;
            if (r.queryValue(u"page") == QLatin1String("2")) askedPageTwo = true;
        }
        QVERIFY(!askedStatus);
        QVERIFY(askedPageTwo);
        // Its bill and items on the tile.
        QVERIFY2(page->grid()->tileLine(QStringLiteral("tbl-2090")).contains(QStringLiteral(" قلم)")),
                 qPrintable(page->grid()->tileLine(QStringLiteral("tbl-2090"))));

        // Filters narrow the tiles; the counts stay those of the floor.
        h.state().setStatus(WaiterTableStatus::occupied);
        // A filter changes what the grid shows and nothing else: fewer tiles, the same 100 in the
        // metrics, and all the tiles again once the status is cleared.
        QVERIFY(int(page->grid()->entries().size()) < 100);
        QCOMPARE(h.state().metrics().totalCount, 100);
        h.state().setStatus(std::nullopt);
        QCOMPARE(int(page->grid()->entries().size()), 100);
        apptest::shootAll(&h.window, QStringLiteral("floor"));
    }

    // While the hub is away another read may list other tables (here two of the
    // shown ones leave the cloud and two beyond the first hundred move up): the
    // floor keeps the tables it showed, by number, until the hub is back.
    void floorKeepsItsTablesWhileTheHubIsAway() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        QVERIFY(page);
        const auto ids = [&h] {
            QStringList out;
            for (const WaiterTableSession &e : h.state().floor())
                out << e.table.id;
            return out;
        };
        const QStringList known = ids();
        QCOMPARE(known.size(), 100);
        bool away = true;
        // The state is given a question to ask, not an answer. The lambda reads the local variable
        // each time, so setting it to false further down is all it takes to bring the hub back.
        h.state().setHubAway([&away] { return away; });
        // The two are taken from the middle of the list, so putting them back in their places is
        // tested and not only adding them at the end.
        const QStringList gone{known.at(7), known.at(8)};
        for (const QString &id : gone)
            (void)waitFor(h.root().cloud().apiClient().del(QStringLiteral("/v1/vendor/tables/") + id));
        // The write is heard: the floor reads its tables again.
        const QString tablesPath = QStringLiteral("/v1/vendor/tables");
        // The number of reads is noted before the invalidation, and the wait below asks for one
        // more. Waiting only for loading to end could succeed before the new read began, and the
        // comparison would look at the old floor.
        const qsizetype before = h.cloud->fake().requestsTo(tablesPath, QStringLiteral("GET")).size();
        qiro::app::AppCacheInvalidationWidgetRef(h.root().cloud().cacheInvalidation()).invalidateTables();
        QVERIFY(h.until([&] { return h.cloud->fake().requestsTo(tablesPath, QStringLiteral("GET")).size() > before; }));
        QVERIFY(h.until([&] { return !h.state().isLoading(); }));
        QCOMPARE(ids(), known);
        const std::vector<WaiterTableSession> &kept = h.state().floor();
        // Walks over neighbouring pairs: no table may come before the one ahead of it by number.
        // Equal numbers would pass, as neither is before the other.
        for (size_t i = 1; i < kept.size(); ++i)
            QVERIFY(!waiterTableNumberBefore(kept[i].table.tableNumber, kept[i - 1].table.tableNumber));

        away = false;
        // With the hub back the list is believed again: still 100 tables, but the two deleted ones
        // are gone and others have taken their places.
        waitFor(h.state().refresh());
        QCOMPARE(int(h.state().floor().size()), 100);
        for (const QString &id : gone)
            QVERIFY(!ids().contains(id));
    }

    // A read that is not kept for an away hub shows the tables as the list
    // gives them: the cloud puts "۵" after every plain number, and so does the floor.
    void floorKeepsTheListsOrder() {
        // The small floor is enough here, so openFloor() below is told to expect one table instead
        // of a hundred.
        WaiterHarness h(1280, standin::kOwnerPhone, false);
        waitFor(h.root().cloud().apiClient().post(
            QStringLiteral("/v1/vendor/tables"),
            Json::object({{"table_number", "۵"}, {"branch_id", standin::kBranchCenterId.toStdString()}})));
        WaiterFloorPage *page = h.openFloor(1);
        QVERIFY(page);
        h.reload(page);
        // Asks the floor's own source for the same page of 100 tables. The expected order is thus
        // the one the cloud gives now, not one written into the test.
        const qiro::app::tables::TablesPageResult listed =
            waitFor(h.state().source().tables().list(standin::kBranchCenterId, 1, 100));
        QStringList expected, shown, tiles;
        for (const TableModel &t : listed.tables)
            expected << t.id;
        for (const WaiterTableSession &e : h.state().floor())
            shown << e.table.id;
        for (const WaiterTableSession &e : page->grid()->entries())
            tiles << e.table.id;
        // Compared twice, in the state and in the grid, as a sort in either would put the new
        // table elsewhere.
        QCOMPARE(shown, expected);
        QCOMPARE(tiles, expected);
        // Sorts a copy by number and demands a different order. If both orders were the same, the
        // two comparisons above would hold for a floor that sorts as well.
        std::vector<WaiterTableSession> byNumber = h.state().floor();
        sortByTableNumber(byNumber);
        QVERIFY(entryOf(byNumber, QString()) == nullptr);
        QStringList sorted;
        for (const WaiterTableSession &e : byNumber)
            sorted << e.table.id;
        QVERIFY2(sorted != expected, "the list should differ from number order for this check to mean anything");
    }

    // With no branch chosen the floor waits for the branch list and reads
    // its first branch; meanwhile it is loading, never an empty hall.
    void floorWaitsForTheBranchList() {
        // The sign-in is left to the test because the delay of the branch list has to be in place
        // before anything asks for it.
        WaiterHarness h(1280, standin::kOwnerPhone, true, false);
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/lookups/branches"), std::chrono::milliseconds(1500));
        h.signInWithCode(standin::kOwnerPhone);
        h.root().vendorContext().setBranchFilter(std::nullopt);
        qiro::app::BranchesLookup &lookup = h.root().branchesLookup();
        QVERIFY(lookup.isLoading() || !lookup.hasValue());
        QVERIFY(h.state().branchId().isEmpty());
        bool sawEmptyHall = false;
        // Listens to each change instead of polling: an empty hall shown for a moment between two
        // polls would go unseen.
        QObject::connect(&h.state(), &WaiterFloorState::changed, &h.state(), [&] {
            if (h.state().hasValue() && h.state().floor().empty()) sawEmptyHall = true;
        });
        // Started without waiting, so the lines after it can look at the state while the branch
        // list is still on its way.
        qiro::common::spawn(h.state().refresh(), QStringLiteral("test floor"));
        QVERIFY(h.state().isLoading());
        QVERIFY(!h.state().hasValue());
        QVERIFY(h.until([&] { return h.state().hasValue() && !h.state().isLoading(); }, 20000));
        QVERIFY(!sawEmptyHall);
        // The branch must be the first of the list that has just arrived, and its hall must be the
        // full hundred, not a part.
        QCOMPARE(h.state().branchId(), lookup.valueOrNull()->front().id);
        QCOMPARE(int(h.state().floor().size()), 100);
    }

    // Another branch whose tables cannot be read shows that branch's own
    // (empty) hall under its chip, never the hall of the branch before.
    void anotherBranchNeverShowsTheLastHall() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        QVERIFY(page);
        // The tables' reads are made to fail before the branch changes, so the new branch has
        // nothing of its own to show and the old hall would be the only thing that could appear.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/tables"), 500, -1, {}, QStringLiteral("GET"));
        h.root().vendorContext().setBranchFilter(standin::kBranchNorthId, standin::kVenueId);
        // The branch id is part of the condition because just after the change the state may still
        // be at rest with the old hall.
        QVERIFY(h.until([&] {
            return h.state().branchId() == standin::kBranchNorthId && !h.state().isLoading() &&
                   h.state().floor().empty();
        }));
        h.cloud->fake().clearFaults();
        // The page is looked up again rather than used through the pointer from before the branch
        // changed.
        QVERIFY(h.until([&] { return (page = h.find<WaiterFloorPage>()) != nullptr; }));
        QVERIFY(h.until([&] { return page->grid()->entries().empty() && page->contentState()->isVisible(); }));
    }

    // The loading placeholder: eight tiles, at most 210 wide under 600, at most 260 from 600 up.
    void loadingTiles_data() {
        QTest::addColumn<int>("width");
        // The columns are the fewest that keep a tile within its limit. 390 over 210 is 1.9, so 2;
        // 599 over 210 is 2.9, so 3; 600 over 260 is 2.3, so 3; 1280 over 260 is 4.9, so 5. The
        // limit itself changes between 599 and 600.
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("max_tile");
        QTest::newRow("phone") << 390 << 2 << 210;
        QTest::newRow("just narrow") << 599 << 3 << 210;
        QTest::newRow("just wide") << 600 << 3 << 260;
        QTest::newRow("desktop") << 1280 << 5 << 260;
    }
    void loadingTiles() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, max_tile);
        WaiterTablesSkeleton skeleton;
        skeleton.resize(width, 400);
        skeleton.show();
        // Showing and resizing only queue work. The events are handled here so the tiles have
        // their final sizes when they are measured.
        QApplication::processEvents();
        QCOMPARE(skeleton.columns(), columns);
        const auto tiles = skeleton.findChildren<qiro::app::AppSkeleton *>();
        QCOMPARE(int(tiles.size()), 8);
        for (const auto *tile : tiles) {
            QVERIFY(tile->width() <= max_tile);
            QCOMPARE(tile->height(), 160);
        }
        // Only the two ordinary widths are kept as pictures, each in both themes; the rows at the
        // limit are there for the numbers.
        if (width != 390 && width != 1280) return;
        for (bool dark : {false, true}) {
            AppTheme::apply(&skeleton, dark ? AppTheme::dark() : AppTheme::light());
            skeleton.setAutoFillBackground(true);
            QTest::qWait(100);
            const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
            QDir().mkpath(dir);
            skeleton.grab().save(dir +
                                 QStringLiteral("waiter_loading_%1_%2.png").arg(dark ? "dark" : "light").arg(width));
        }
    }

    // The floor's pull reads it again past the caches; back closes an open
    // sheet first, then asks once before leaving for the dashboard.
    void pullToRefreshAndGuardedExit() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        QVERIFY(page->skeleton()->isHidden());
        const QString tablesPath = QStringLiteral("/v1/vendor/tables");
        const qsizetype before = h.cloud->fake().requestsTo(tablesPath, QStringLiteral("GET")).size();
        waitFor(page->pull()->refresh());
        QVERIFY(h.cloud->fake().requestsTo(tablesPath, QStringLiteral("GET")).size() > before);
        QCOMPARE(int(h.state().floor().size()), 100);
        // The speed dial's third action reads the floor again past the caches.
        SpeedDialFab *dial = page->speedDial();
        QVERIFY(dial && dial->isVisible());
        const qsizetype beforeDial = h.cloud->fake().requestsTo(tablesPath, QStringLiteral("GET")).size();
        dial->open();
        // The dial opens with an animation, and the keys are sent only when it has run to its end.
        QTRY_COMPARE(dial->progress(), 1.0);
        // Three presses of Down reach the third action and Return runs it. A new action placed
        // before it would need another press here.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(dial->overlay(), Qt::Key_Down);
        QTest::keyClick(dial->overlay(), Qt::Key_Return);
        QVERIFY(
            h.until([&] { return h.cloud->fake().requestsTo(tablesPath, QStringLiteral("GET")).size() > beforeDial; }));
        QTRY_VERIFY(!dial->isOpen());

        QVERIFY(page->openSession(QStringLiteral("tbl-0001")));
        // With a sheet open the request only closes it and is over, so it can be waited for. No
        // question may have been put up on the way.
        waitFor(page->handleExitRequest());
        QVERIFY(!page->openPanel());
        QVERIFY(!h.window.findChild<QWidget *>(QStringLiteral("qiro_confirm_ok")));

        // Started without waiting: from here on the request ends only when the question is
        // answered, and that happens later in the test.
        const auto pressBack = [&] { qiro::common::spawn(page->handleExitRequest(), QStringLiteral("back")); };
        pressBack();
        pressBack(); // twice quickly: one question
        QVERIFY(h.until([&] { return h.window.findChild<QWidget *>(QStringLiteral("qiro_confirm_ok")) != nullptr; }));
        QVERIFY(page->isExitDialogOpen());
        // Gives a second question the time to appear, so that counting one button below is a real
        // result and not just an early look.
        QTest::qWait(300);
        QCOMPARE(h.window.findChildren<QWidget *>(QStringLiteral("qiro_confirm_ok")).size(), 1);
        apptest::shootAll(&h.window, QStringLiteral("exit_confirm"));
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("qiro_confirm_cancel")));
        QVERIFY(h.until([&] { return !page->isExitDialogOpen(); }));
        // Saying no leaves the user in waiter mode. The question then has to come again at the
        // next press, which the lines below rely on.
        QCOMPARE(h.view->router().location(), QStringLiteral("/waiter"));

        pressBack();
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("qiro_confirm_ok")));
        QTRY_COMPARE_WITH_TIMEOUT(h.view->router().location(), QStringLiteral("/dashboard"), 5000);
    }

    // Seating with the order: the seating starts once, and one client order id
    // carries every attempt of the sheet (a time-out, then a refusal and a
    // retry), so the table gets one order.
    void seatAndOrderOnce() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        WaiterSessionSheet *session = page->openSession(QStringLiteral("tbl-0001"));
        QVERIFY(session && session->isCreation());
        apptest::shootAll(&h.window, QStringLiteral("session_seat"));
        // The seats are numbered large slots in wrapped lines; a tap on the third seats three.
        auto *seatSlots = h.find<tables::TableSeatSlotIndicators>(QStringLiteral("waiter_seat_slots"));
        QVERIFY(seatSlots && seatSlots->params().wrap && seatSlots->params().interactive);
        QCOMPARE(seatSlots->params().size, tables::TableSeatSlotSize::large);
        const int capacity = seatSlots->params().capacity;
        // The third seat is the one tapped, so the table must have at least three.
        QVERIFY(capacity >= 3);
        // The last slot's lower edge lies inside the widget, so the wrapped lines have all the
        // height they need and none is cut off.
        QVERIFY(seatSlots->slotRect(capacity).bottom() <= seatSlots->height());
        QTest::mouseClick(seatSlots, Qt::LeftButton, {}, seatSlots->slotRect(3).center().toPoint());
        QCOMPARE(session->guestCount(), 3);
        // The tap stays in the sheet: nothing under it takes the press and closes it.
        const QPointer<WaiterSessionSheet> kept(session);
        // The indicator is searched for afresh: the count of 3 must be shown by a visible one,
        // whether or not it is the one that was tapped.
        QVERIFY(h.until([&] {
            for (auto *shown : session->findChildren<tables::TableSeatSlotIndicators *>())
                if (shown->isVisible() && shown->params().occupiedSeats == 3) return true;
            return false;
        }));
        QVERIFY(kept && page->openPanel() == static_cast<QFrame *>(session));
        session->startSessionAndOrder();
        auto *sheet = h.find<WaiterOrderSheet>(QStringLiteral("waiter_order_sheet"));
        QVERIFY(sheet);
        QVERIFY(h.until([&] { return !sheet->foods().empty(); }));
        QString plainFood;
        for (const Json &f : sheet->foods())
            if (!f.contains("modifier_groups") || f["modifier_groups"].empty()) {
                plainFood = QString::fromStdString(f.value("id", std::string()));
                break;
            }
        QVERIFY(!plainFood.isEmpty());
        // The food's own price: the first price key it carries, a number or a text.
        double foodPrice = 0;
        // Goes through the keys in a fixed order and stops at the first one the food has, so
        // "price" wins over the others. The break leaves only the loop over the keys; no other
        // food matches the id.
        for (const Json &f : sheet->foods())
            if (QString::fromStdString(f.value("id", std::string())) == plainFood)
                for (const char *key : {"price", "effective_price", "base_price", "unit_price"})
                    if (f.contains(key)) {
                        foodPrice = f[key].is_number() ? f[key].get<double>()
                                                       : QString::fromStdString(f[key].get<std::string>()).toDouble();
                        break;
                    }
        // An empty cart is refused aloud, before anything is sent.
        QVERIFY(!waitFor(sheet->submit()));
        QVERIFY2(page->toastLabel()->text().contains(QStringLiteral("سبد خالی")),
                 qPrintable(page->toastLabel()->text()));
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/orders"), QStringLiteral("POST")).isEmpty());
        // Two taps on the same food give one line with a quantity of 2, not two lines. The
        // request's subtotal below counts on that.
        QVERIFY(sheet->tapFood(plainFood));
        QVERIFY(sheet->tapFood(plainFood));
        QCOMPARE(sheet->cart().front().quantity, 2);
        // The whole menu scrolls inside the sheet; the next step's button is
        // in sight without scrolling, however long the menu.
        const auto inSight = [&](const char *name) {
            // The button's rectangle is moved into the window's coordinates and must lie in it
            // completely: being visible for Qt is not enough, as a widget cut off by the window's
            // edge is too.
            auto *button = h.window.findChild<QWidget *>(QString::fromLatin1(name));
            if (!button || !button->isVisible()) return false;
            const QRect at(button->mapTo(&h.window, QPoint(0, 0)), button->size());
            return h.window.rect().contains(at);
        };
        QTRY_VERIFY(inSight("waiter_order_next"));
        apptest::shootAll(&h.window, QStringLiteral("order_menu"));
        sheet->setStep(1);
        QTRY_VERIFY(inSight("waiter_order_submit"));
        apptest::shootAll(&h.window, QStringLiteral("order_details"));
        // Read before the first attempt, so both requests can be held against the id the sheet had
        // from the beginning.
        const QString clientId = sheet->clientOrderId();

        // First attempt refused; the seating it started is kept.
        const QString ordersPath = QStringLiteral("/v1/vendor/orders");
        // The first order is refused with a 422 and the cloud's own message, and only the order:
        // the seating sent before it goes through, which is the half-done state the retry has to
        // cope with.
        h.cloud->fake().failNext(ordersPath, 422, 1, QByteArray(R"({"message":"موجودی کافی نیست.","errors":{}})"),
                                 QStringLiteral("POST"));
        QVERIFY(!waitFor(sheet->submit()));
        QVERIFY(sheet->startedSessionId().has_value());
        QVERIFY(!sheet->refusal().isEmpty());
        // The retry goes out with the same id and starts no second seating.
        QVERIFY(waitFor(sheet->submit()));
        // The sheet closing is the word that it went: no toast over the floor.
        QVERIFY(!page->openPanel());
        QVERIFY2(page->toastLabel()->isHidden() || !page->toastLabel()->text().contains(QStringLiteral("ثبت شد")),
                 qPrintable(page->toastLabel()->text()));
        // submit() ran twice after the cart was filled, but the seating was posted once: the
        // second run goes on with the session id kept from the first.
        const auto sessionPosts =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/tables/tbl-0001/sessions"), QStringLiteral("POST"));
        QCOMPARE(sessionPosts.size(), 1);
        const auto posts = h.cloud->fake().requestsTo(ordersPath, QStringLiteral("POST"));
        QCOMPARE(posts.size(), 2);
        // The refused and the accepted request are held to the same content. With one id on both,
        // a repeated create can be recognised as the same order.
        for (const auto &r : posts) {
            const Json body = r.json();
            QCOMPARE(QString::fromStdString(body.value("client_order_id", std::string())), clientId);
            // A line as the till sends it: the food's own price, and the store's name.
            QCOMPARE(body["items"][0].value("unit_price", 0.0), foodPrice);
            QCOMPARE(body["items"][0].value("subtotal", 0.0), 2 * foodPrice);
            QVERIFY(!body.value("store_name", std::string()).empty());
        }
        // The floor is read again and the outcome checked from the cloud's side: 3 guests from the
        // tapped seat and one order in spite of two requests.
        h.reload(page);
        const WaiterTableSession *seated = h.entry(QStringLiteral("tbl-0001"));
        QVERIFY(seated && seated->sessionId);
        QCOMPARE(seated->occupiedSeats, std::optional<int>(3));
        QCOMPARE(int(seated->orders.size()), 1);
        // The table's sheet says where the order stands.
        QVERIFY(page->openSession(QStringLiteral("tbl-0001")));
        const auto *status = h.find<qiro::app::AppStatusChip>(QStringLiteral("waiter_order_status"));
        QVERIFY(status);
        QCOMPARE(status->label(), QStringLiteral("در انتظار تایید"));
    }

    // The order sheet is as tall as its content once the menu arrives (a
    // wide window, a dozen foods), a +/- keeps the place scrolled to, and the
    // guests chosen at seating show on the fixed table card of step two.
    void orderSheetFitsAndKeepsItsPlace() {
        WaiterHarness h(1400);
        h.window.resize(1400, 871);
        WaiterFloorPage *page = h.openFloor();
        WaiterOrderStart start;
        // The entry is copied into the start values, so a later read of the floor cannot pull it
        // away from under the sheet.
        start.table = *h.entry(QStringLiteral("tbl-0002"));
        start.guestCount = 2;
        start.createSessionOnSubmit = true;
        WaiterOrderSheet *sheet = page->openOrder(start);
        QVERIFY(h.until([&] { return !sheet->foods().empty(); }));
        // The break leaves the inner loop at the first food without choices, so each of the three
        // rounds taps that same food. The result is one line of 3, and the +1 further down makes
        // it 4.
        for (int i = 0; i < 3; ++i)
            for (const Json &f : sheet->foods())
                if (!f.contains("modifier_groups") || f["modifier_groups"].empty()) {
                    sheet->tapFood(QString::fromStdString(f.value("id", std::string())));
                    break;
                }
        QApplication::processEvents();
        auto *scroll = h.find<QScrollArea>(QStringLiteral("waiter_panel_scroll"));
        QVERIFY(scroll);
        QVERIFY2(scroll->height() > 500, qPrintable(QString::number(scroll->height())));
        // The cart panel open (the first line opened it): the foot of the sheet
        // stays in the window, the menu gives way.
        QTRY_COMPARE(sheet->cartExpansion(), 1.0);
        QApplication::processEvents();
        for (const QString name : {QStringLiteral("waiter_order_next"), QStringLiteral("waiter_items_bar")}) {
            auto *w = h.find<QWidget>(name);
            QVERIFY(w && w->isVisible());
            QVERIFY2(h.window.rect().contains(QRect(w->mapTo(&h.window, QPoint(0, 0)), w->size())), qPrintable(name));
        }
        // A lower window: the menu scrolls inside the sheet, and a +/- (which
        // builds the menu again) keeps the menu's place.
        h.window.resize(1400, 600);
        QApplication::processEvents();
        auto *menu = h.find<QScrollArea>(QStringLiteral("waiter_menu_scroll"));
        QVERIFY(menu);
        QScrollBar *bar = menu->verticalScrollBar();
        // Without something to scroll the place would be 0 before and after, and the check would
        // prove nothing.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum() / 2);
        // The value is read back from the bar instead of using the half just computed, as this is
        // the number the rebuilt menu is compared with.
        const int at = bar->value();
        QVERIFY(at > 0);
        sheet->changeLine(0, 1);
        QTest::qWait(50);
        // Looked up again because the change of quantity builds the menu anew and the earlier
        // pointer may lead to the old one.
        menu = h.find<QScrollArea>(QStringLiteral("waiter_menu_scroll"));
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(menu->verticalScrollBar()->value(), at);
        QCOMPARE(sheet->cart().front().quantity, 4);
        sheet->setStep(1);
        QApplication::processEvents();
        auto *card = h.find<QWidget>(QStringLiteral("waiter_order_fixed_table"));
        QVERIFY(card);
        const QString line = h.find<QLabel>(QStringLiteral("waiter_order_table_line"))->text();
        // The line is written with Persian digits, so the guest count of 2 from the start values
        // is looked for as "۲".
        QVERIFY2(line.contains(QStringLiteral("۲ نفر حاضر")), qPrintable(line));
        // With the table fixed there is no field for a guest's name in step two, while the notes
        // can still be written.
        QVERIFY(!h.find<QLineEdit>(QStringLiteral("waiter_order_name")));
        QVERIFY(h.find<QLineEdit>(QStringLiteral("waiter_order_notes")));
        apptest::shootAll(&h.window, QStringLiteral("order_fixed_table"));
    }

    // A time-out while placing keeps the order here under the sheet's id; the
    // late cloud answer and the queued create meet as one order.
    void orderTimeOutPlacesOneOrder() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        WaiterOrderStart start;
        start.table = *h.entry(QStringLiteral("tbl-0002"));
        start.createSessionOnSubmit = true;
        WaiterOrderSheet *sheet = page->openOrder(start);
        QVERIFY(h.until([&] { return !sheet->foods().empty(); }));
        for (const Json &f : sheet->foods())
            if (!f.contains("modifier_groups") || f["modifier_groups"].empty()) {
                sheet->tapFood(QString::fromStdString(f.value("id", std::string())));
                break;
            }
        const QString clientId = sheet->clientOrderId();
        const QString ordersPath = QStringLiteral("/v1/vendor/orders");
        // The delay runs in real time, while the request's time-out runs on the app's clock. That
        // difference lets the time-out come first without the test waiting for it.
        h.cloud->fake().delayNext(ordersPath, std::chrono::milliseconds(1500), 1, QStringLiteral("POST"));
        bool done = false;
        bool placed = false;
        // The sheet and the two flags are passed as parameters, not captured. A coroutine keeps
        // its parameters in its own frame, whereas the captures belong to the lambda object, which
        // is gone after this statement while the task is still running.
        qiro::common::spawn(
            [](WaiterOrderSheet *s, bool *done, bool *placed) -> QCoro::Task<void> {
                *placed = co_await s->submit();
                *done = true;
            }(sheet, &done, &placed),
            QStringLiteral("submit"));
        // The clock may only be moved once the request has reached the cloud. Otherwise the
        // time-out could strike before anything was sent and there would be no late answer to deal
        // with.
        QVERIFY(h.cloud->fake().waitForRequest(ordersPath, 10000));
        // Past the request's time-out on the app's clock.
        for (int i = 0; i < 40 && !done; ++i) {
            // Up to 40 seconds pass for the app, but only some 10 ms of real time in each round,
            // about 0.4 s in all. That is well within the cloud's 1500 ms, so the request times
            // out before its answer arrives.
            h.clock.advance(std::chrono::seconds(1));
            QTest::qWait(10);
        }
        QVERIFY(h.until([&] { return done; }));
        // The time-out counts as placed: the order is kept on this device and the sheet reports
        // success, where the refusal in the test before made submit() return false.
        QVERIFY(placed);
        // The cloud's late answer lands; the queued create is sent with the same id.
        QTest::qWait(1700);
        auto waiting = [&] { return h.root().syncEngine().localTransport().waitingCount(); };
        // Moves the app's clock on by 2 seconds a round so that waiting work comes due. The limit
        // of 200 rounds keeps a queue that never empties from hanging the test; the check after it
        // then fails.
        for (int i = 0; i < 200 && waiting() > 0; ++i) {
            h.clock.advance(std::chrono::seconds(2));
            QTest::qWait(20);
        }
        QCOMPARE(waiting(), 0);
        int withId = 0;
        const auto list = waitFor(h.root().ordersModule().repository().getOrders(
            qiro::app::orders::OrdersQuery{.branchId = QString(standin::kBranchCenterId), .perPage = 100}));
        // An order counts if it carries the sheet's id in either field, so the copy kept here and
        // the cloud's would both be found. Two hits would mean the late answer and the queued
        // create were not joined.
        for (const Order &o : list.data)
            if (o.clientOrderId == clientId || o.id == clientId) ++withId;
        QCOMPARE(withId, 1);
    }

    // The menu step: a category keeps its foods only, a search finds a
    // category's foods by its name; the first line ever added shows the cart,
    // the clear of step two goes back to the menu, and closing with lines asks.
    void orderMenuStepAndCart() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        WaiterOrderSheet *sheet = page->openOrder({});
        QVERIFY(h.until([&] { return !sheet->foods().empty(); }));
        const auto all = sheet->visibleFoods();
        const QString categoryName = all.front().first;
        const auto inCategory =
            std::count_if(all.begin(), all.end(), [&](const auto &f) { return f.first == categoryName; });
        // The blanks around the name are part of the test: they have to be dropped before the
        // search.
        sheet->setSearch(QStringLiteral(" ") + categoryName + QStringLiteral(" "));
        const auto found = sheet->visibleFoods();
        // Only the foods of this category are counted on both sides. The search may also bring
        // foods of others whose own names contain the text.
        QCOMPARE(std::count_if(found.begin(), found.end(), [&](const auto &f) { return f.first == categoryName; }),
                 inCategory);
        sheet->setSearch(QString());
        QPushButton *chip = nullptr;
        // There is no break, so the last visible category is the one chosen; the one that stands
        // for all foods is left out by its name.
        for (QPushButton *b : h.window.findChildren<QPushButton *>())
            if (b->objectName().startsWith(QStringLiteral("waiter_category_")) &&
                b->objectName() != QStringLiteral("waiter_category_all") && b->isVisible())
                chip = b;
        QVERIFY(chip);
        chip->click();
        const auto chosen = sheet->visibleFoods();
        // Fewer foods than before and at least one: without the first part a chip that does
        // nothing would pass when the menu's categories are compared below.
        QVERIFY(!chosen.empty() && chosen.size() < all.size());
        for (const auto &f : chosen)
            QCOMPARE(f.first, chosen.front().first);

        QString plain;
        for (const Json &f : sheet->foods())
            if ((!f.contains("modifier_groups") || f["modifier_groups"].empty()) &&
                waiterFoodAvailability(f).canOrder) {
                plain = QString::fromStdString(f.value("id", std::string()));
                break;
            }
        QVERIFY(!plain.isEmpty());
        QVERIFY(sheet->addFood(plain));
        QVERIFY(sheet->isCartOpen());
        QVERIFY(sheet->addFood(plain));
        // The same food again raises the quantity and adds no line, as long as it comes without
        // choices.
        QCOMPARE(int(sheet->cart().size()), 1);
        QCOMPARE(sheet->cartQuantityOf(plain), 2);
        // The amounts are written with Persian digits, so the quantity of 2 is looked for as "۲".
        QVERIFY(sheet->lineAmounts(0).contains(QStringLiteral(" × ۲ = ")));
        sheet->removeOne(plain);
        QCOMPARE(sheet->cartQuantityOf(plain), 1);
        sheet->setStep(1);
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("waiter_order_clear")));
        // Clearing does two things, and both are checked: the sheet returns to the menu, and the
        // cart is empty there.
        QVERIFY(h.until([&] { return sheet->step() == 0; }));
        QVERIFY(sheet->cart().empty());
        QCOMPARE(h.find<QLabel>(QStringLiteral("waiter_order_step"))->text(),
                 QStringLiteral("یک یا چند آیتم از منو انتخاب کنید"));
        // Seen once on this device: the cart no longer opens by itself.
        QVERIFY(sheet->addFood(plain));
        QVERIFY(!sheet->isCartOpen());
        sheet->requestClose();
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("qiro_confirm_cancel")));
        // A sheet that closed in spite of the "no" would need a moment to go. The pause gives it
        // that time before it is checked to be still open.
        QTest::qWait(300);
        QCOMPARE(page->openPanel(), static_cast<QFrame *>(sheet));
    }

    // The card's tap offers the choices of any food with groups; a plus asks
    // only when a group must be chosen, so optional extras give a plain line.
    void whoOpensTheModifierPicker_data() {
        QTest::addColumn<QString>("food");
        QTest::addColumn<bool>("tap");
        QTest::addColumn<bool>("picker");
        // fd-0006 has only optional groups and fd-0002 a required one. The plus and the tap differ
        // for the first alone; for the second both have to ask, since the line would be incomplete
        // without a choice.
        QTest::newRow("optional groups, plus") << "fd-0006" << false << false;
        QTest::newRow("optional groups, card tap") << "fd-0006" << true << true;
        QTest::newRow("a required group, plus") << "fd-0002" << false << true;
        QTest::newRow("a required group, card tap") << "fd-0002" << true << true;
        // The empty id stands for a food found at run time: the test fills it with the first plain
        // food of the menu.
        QTest::newRow("no groups, card tap") << "" << true << false;
    }
    void whoOpensTheModifierPicker() {
        QFETCH(QString, food);
        QFETCH(bool, tap);
        QFETCH(bool, picker);
        WaiterHarness h(1280, standin::kOwnerPhone, false);
        WaiterOrdering &ordering = h.root().waiterModule().ordering();
        int pickers = 0;
        const auto realPicker = ordering.pickModifiers;
        // Counts the calls and passes them on to the picker that was there before, so the real one
        // still opens and the check on the empty cart sees its true effect.
        ordering.pickModifiers = [&pickers, realPicker](QWidget *context, Json f, WaiterOrdering::Picked picked) {
            ++pickers;
            realPicker(context, std::move(f), std::move(picked));
        };
        WaiterFloorPage *page = h.openFloor(1);
        WaiterOrderSheet *sheet = page->openOrder({});
        QVERIFY(h.until([&] { return !sheet->foods().empty(); }));
        if (food.isEmpty()) food = plainFood(*sheet);
        const Json *groups = nullptr;
        for (const Json &f : sheet->foods())
            if (QString::fromStdString(f.value("id", std::string())) == food) groups = &f;
        // The food must be on the menu and orderable. A food that is refused opens no picker
        // either, and would look like the rows that expect none.
        QVERIFY2(groups && waiterFoodAvailability(*groups).canOrder, qPrintable(food));
        QVERIFY(tap ? sheet->tapFood(food) : sheet->addFood(food));
        QCOMPARE(pickers, picker ? 1 : 0);
        if (picker) {
            // While the picker is open nothing is in the cart yet: the line comes only with the
            // choices.
            QVERIFY(sheet->cart().empty());
        } else {
            QCOMPARE(int(sheet->cart().size()), 1);
            QVERIFY(sheet->cart().front().modifiers.empty());
        }
    }

    // The cart panel slides up over 280 ms eased out and down over 220 ms
    // eased in, the bar's arrow turning with it; cleared, it keeps showing
    // the lines it had until it is down.
    void cartPanelSlides() {
        // Declared before the harness, so the animations' clock is in the test's hands before the
        // first page is built.
        AnimationTestClock clock;
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        WaiterOrderSheet *sheet = page->openOrder({});
        QVERIFY(h.until([&] { return !sheet->foods().empty(); }));
        const QString plain = plainFood(*sheet);
        QVERIFY(!plain.isEmpty());
        QVERIFY(!h.find<QWidget>(QStringLiteral("waiter_order_next"))->isEnabled()); // nothing to go on with
        QVERIFY(sheet->addFood(plain)); // the first line on this device opens it
        QVERIFY(h.find<QWidget>(QStringLiteral("waiter_order_next"))->isEnabled());
        QVERIFY(sheet->isCartOpen());
        QCOMPARE(sheet->cartAnimation()->duration(), WaiterOrderSheet::kCartOpenMs);
        QVERIFY(sheet->cartExpansion() < 0.01);
        clock.settle(96);
        // 96 of 280 ms is about a third of the time. An even movement would stand at 0.34, so the
        // lower bound of 0.55 can only be met by one that starts fast.
        const double early = sheet->cartExpansion(); // eased out: far along a third of the way in
        QVERIFY2(early > 0.55 && early < 0.95, qPrintable(QString::number(early)));
        // 96 + 300 ms is past the 280 the opening takes, so the values below are the final ones:
        // full height and the arrow turned half round.
        clock.settle(300);
        QCOMPARE(sheet->cartExpansion(), 1.0);
        QCOMPARE(h.find<QWidget>(QStringLiteral("waiter_cart_holder"))->height(), WaiterOrderSheet::kCartPanelHeight);
        QCOMPARE(h.find<QWidget>(QStringLiteral("waiter_items_arrow"))->property("turn").toDouble(), 180.0);

        auto *clear = h.find<QWidget>(QStringLiteral("waiter_cart_clear"));
        QVERIFY(clear && clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
        QVERIFY(sheet->cart().empty());
        QVERIFY(!sheet->isCartOpen());
        QCOMPARE(sheet->cartAnimation()->duration(), WaiterOrderSheet::kCartCloseMs);
        clock.settle(80);
        // 80 of 220 ms is 0.36 of the time, and an even movement would leave 0.64 of the panel.
        // The upper bound of 0.6 asks for more of it to be gone by then, the lower one for a panel
        // still in motion.
        const double closing = sheet->cartExpansion();
        QVERIFY2(closing > 0.1 && closing < 0.6, qPrintable(QString::number(closing)));
        // The cart is already empty, yet its first line is still drawn while the panel goes down.
        // The button that clears it is off meanwhile, as there is nothing left to clear.
        QVERIFY(h.find<QWidget>(QStringLiteral("waiter_line_card_0")));
        QVERIFY(!h.find<QWidget>(QStringLiteral("waiter_cart_clear"))->isEnabled());
        clock.settle(200);
        QCOMPARE(sheet->cartExpansion(), 0.0);
        QWidget *holder = h.find<QWidget>(QStringLiteral("waiter_cart_holder"));
        // After closing, the holder may be gone or only hidden; both are accepted, so its pointer
        // is tested first.
        QVERIFY(!holder || !holder->isVisible());
        QVERIFY(!h.find<QWidget>(QStringLiteral("waiter_items_arrow"))->isVisible());

        // Seen: a new line leaves it closed; the bar opens it, and a second
        // tap while it opens turns it back.
        QVERIFY(sheet->addFood(plain));
        QCOMPARE(sheet->cartExpansion(), 0.0);
        sheet->toggleCart();
        // 112 of 280 ms leaves the panel part of the way up. The second toggle has to turn it
        // round from there, and 240 ms is enough for the whole way down, which takes 220.
        clock.settle(112);
        QVERIFY(sheet->cartExpansion() > 0);
        sheet->toggleCart();
        QVERIFY(!sheet->isCartOpen());
        clock.settle(240);
        QCOMPARE(sheet->cartExpansion(), 0.0);
    }

    // A food put in the cart eases into its in-cart look; on a narrow window
    // its plus gives way to the count pill in a cross-fade. One more unit
    // changes neither, and nothing eases.
    void foodCardEasesIntoTheCart_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fades");
        QTest::newRow("narrow: the plus becomes the pill") << 800 << true;
        QTest::newRow("desktop: the stepper stays") << 1280 << false;
    }
    void foodCardEasesIntoTheCart() {
        QFETCH(int, width);
        QFETCH(bool, fades);
        AnimationTestClock clock;
        WaiterHarness h(width);
        WaiterFloorPage *page = h.openFloor();
        WaiterOrderSheet *sheet = page->openOrder({});
        QVERIFY(h.until([&] { return !sheet->foods().empty(); }));
        const QString plain = plainFood(*sheet);
        const QString cardName = QStringLiteral("waiter_food_") + plain;
        const QString controlName = QStringLiteral("waiter_food_control_") + plain;
        QVERIFY(h.until([&] {
            QWidget *card = h.find<QWidget>(cardName);
            return card && card->isVisible();
        }));
        // The colour before the food is in the cart. It must differ from the accent, or the change
        // checked below could not be seen.
        const QColor plainBorder = h.find<QWidget>(cardName)->property("lookBorder").value<QColor>();
        const QColor accent(0x5E, 0xBB, 0x9D);
        QVERIFY(plainBorder != accent);
        QVERIFY(sheet->addFood(plain));
        // Card and control are looked up again after the food is added, as the menu may have been
        // built anew with other widgets.
        QWidget *card = h.find<QWidget>(cardName);
        QWidget *control = h.find<QWidget>(controlName);
        auto *look = card->findChild<QVariantAnimation *>(QStringLiteral("waiter_card_look"));
        QVERIFY(look);
        QCOMPARE(look->duration(), 180);
        auto *fade = control->findChild<QVariantAnimation *>(QStringLiteral("waiter_control_fade"));
        // Only the narrow window swaps one control for another. On the desktop the stepper stays
        // in place, so there must be no fade at all, not just one that ends at once.
        QCOMPARE(fade != nullptr, fades);
        if (fades) {
            QCOMPARE(fade->duration(), WaiterOrderSheet::kControlFadeMs);
            QVERIFY(control->findChild<QWidget *>(QStringLiteral("mobile_in_cart_") + plain));
            // At the first moment the old control is still fully there; it may not vanish before
            // the new one comes.
            QCOMPARE(control->property("outgoingOpacity").toDouble(), 1.0);
        }
        clock.settle(80);
        const double borderWidth = card->property("lookBorderWidth").toDouble();
        // 80 of 180 ms is 0.44 of the way. The border ends at 1.5, so a width below 1.4 and a
        // colour that is neither the old nor the new one show a change in progress.
        QVERIFY2(borderWidth > 1.1 && borderWidth < 1.4, qPrintable(QString::number(borderWidth)));
        const QColor between = card->property("lookBorder").value<QColor>();
        QVERIFY(between != plainBorder && between != accent);
        if (fades) {
            // Part way: the new one eased out (ahead of the time), the old one
            // eased in (still strong).
            const double time = fade->currentValue().toDouble();
            // Both controls must be stronger than an even fade would have them. At a time of 0.4
            // the new one has to be above 0.5 and the old one above 0.7, so together they never
            // leave a weak spot in the middle.
            const double in = control->property("incomingOpacity").toDouble();
            const double out = control->property("outgoingOpacity").toDouble();
            QVERIFY2(time > 0.2 && time < 0.8, qPrintable(QString::number(time)));
            QVERIFY2(in > time + 0.1 && in < 1, qPrintable(QString::number(in)));
            QVERIFY2(out > 1 - time + 0.1 && out < 1, qPrintable(QString::number(out)));
        }
        clock.settle(200);
        QCOMPARE(card->property("lookBorder").value<QColor>(), accent);
        QCOMPARE(card->property("lookBorderWidth").toDouble(), 1.5);
        QCOMPARE(card->property("lookBackground").value<QColor>(), QColor(0xEA, 0xF7, 0xF3));
        QCOMPARE(control->property("incomingOpacity").toDouble(), 1.0);
        QCOMPARE(control->property("outgoingOpacity").toDouble(), 0.0);

        // A second unit of a food already in the cart. The widgets are looked up again, and
        // neither may carry an animation: the card keeps its in-cart look from the start.
        QVERIFY(sheet->addFood(plain));
        card = h.find<QWidget>(cardName);
        control = h.find<QWidget>(controlName);
        QVERIFY(!card->findChild<QVariantAnimation *>(QStringLiteral("waiter_card_look")));
        QVERIFY(!control->findChild<QVariantAnimation *>(QStringLiteral("waiter_control_fade")));
        QCOMPARE(card->property("lookBorder").value<QColor>(), accent);
    }

    // Widened past the desktop's width, the open sheet's cards take the desktop's controls.
    void foodCardsFollowTheWindowWidth() {
        WaiterHarness h(800);
        WaiterFloorPage *page = h.openFloor();
        WaiterOrderSheet *sheet = page->openOrder({});
        QVERIFY(h.until([&] { return !sheet->foods().empty(); }));
        const QString plain = plainFood(*sheet);
        // On the narrow window a food outside the cart has a plus button; the desktop's stepper
        // has another name. The names are what tells the two sets of controls apart here.
        QVERIFY(h.until([&] { return h.find<QWidget>(QStringLiteral("add_btn_") + plain) != nullptr; }));
        // Nothing but the window's size changes: no food is tapped and no search is typed, so the
        // sheet has to react to the new width by itself.
        h.window.resize(1280, 860);
        QVERIFY(h.until([&] { return h.find<QWidget>(QStringLiteral("inline_stepper_") + plain) != nullptr; }));
        QVERIFY(!h.find<QWidget>(QStringLiteral("add_btn_") + plain));
    }

    // A long press on a narrow window opens the floating stepper at the card;
    // its plus and minus change the cart. The desktop has inline steppers.
    void floatingStepperOnANarrowWindow() {
        WaiterHarness h(800);
        WaiterFloorPage *page = h.openFloor();
        WaiterOrderSheet *sheet = page->openOrder({});
        QVERIFY(h.until([&] { return !sheet->foods().empty(); }));
        const QString plain = plainFood(*sheet);
        QWidget *card = nullptr;
        QVERIFY(h.until([&] {
            card = h.find<QWidget>(QStringLiteral("waiter_food_") + plain);
            return card && card->isVisible();
        }));
        // A right click takes the part of the long press, which spares the test the holding time.
        QTest::mouseClick(card, Qt::RightButton, {}, card->rect().center());
        FloatingStepperOverlayView *stepper = nullptr;
        QVERIFY(h.until([&] { return (stepper = h.window.findChild<FloatingStepperOverlayView *>()) != nullptr; }));
        // The stepper starts from what the cart holds for this food, here nothing.
        QCOMPARE(stepper->quantity(), 0);
        QVERIFY(sheet->cart().empty()); // the press itself adds nothing
        // The stepper's steps go straight into the cart: two up and one down leave a quantity of
        // 1, read from the sheet and not from the stepper.
        stepper->handleIncrement();
        stepper->handleIncrement();
        QCOMPARE(sheet->cartQuantityOf(plain), 2);
        stepper->handleDecrement();
        QCOMPARE(sheet->cartQuantityOf(plain), 1);
        stepper->dismiss();
        QVERIFY(h.until([&] {
            // A widget given to deleteLater can still be found until its deferred delete has been
            // delivered. Sending those events inside the poll lets the dismissed stepper really
            // go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !h.window.findChild<FloatingStepperOverlayView *>();
        }));

        h.window.resize(1400, 871);
        QApplication::processEvents();
        sheet->setSearch(QStringLiteral("x")); // built again at the new width
        sheet->setSearch(QString());
        QVERIFY(h.until([&] {
            card = h.find<QWidget>(QStringLiteral("waiter_food_") + plain);
            return card && card->isVisible();
        }));
        // The check before the click makes sure that no stepper is left from the narrow window,
        // which would be taken for a new one below.
        QVERIFY(!h.window.findChild<FloatingStepperOverlayView *>());
        QTest::mouseClick(card, Qt::RightButton, {}, card->rect().center());
        // An overlay that should not come cannot be waited for, so the test allows a moment and
        // then looks that there is none.
        QTest::qWait(100);
        QVERIFY(!h.window.findChild<FloatingStepperOverlayView *>());
    }

    void joinGuestShortcuts_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("presets");
        // The shortcuts are 2, 4, 6 and 8 as far as they fit, and then the total itself if it is
        // not among them. So 8 adds nothing, 3 gives 2 and 3, and 14 goes from 8 straight to 14.
        // One seat has only itself.
        QTest::newRow("two of four") << 8 << QList<int>{2, 4, 6, 8};
        QTest::newRow("two and one") << 3 << QList<int>{2, 3};
        QTest::newRow("one seat") << 1 << QList<int>{1};
        QTest::newRow("large") << 14 << QList<int>{2, 4, 6, 8, 14};
    }
    void joinGuestShortcuts() {
        QFETCH(int, total);
        QFETCH(QList<int>, presets);
        const std::vector<int> got = WaiterJoinSheet::joinPresets(total);
        QCOMPARE(QList<int>(got.begin(), got.end()), presets);
    }

    // Joining by drag, adding a third table from the banner, detaching.
    void joinsAndUnjoins() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        // Onto a seated table: the guests are seated at once, never only prepared.
        QVERIFY(WaiterFloorGrid::accepts(*h.entry(QStringLiteral("tbl-0103")), *h.entry(QStringLiteral("tbl-0104"))));
        // A table does not accept itself, so letting go of a tile where it was picked up starts no
        // join.
        QVERIFY(!WaiterFloorGrid::accepts(*h.entry(QStringLiteral("tbl-0103")), *h.entry(QStringLiteral("tbl-0103"))));
        page->grid()->onDrop(*h.entry(QStringLiteral("tbl-0104")), *h.entry(QStringLiteral("tbl-0103")));
        auto *seated = h.find<WaiterJoinSheet>(QStringLiteral("waiter_join_sheet"));
        QVERIFY(seated && seated->prepareLocked() && seated->seatImmediately());
        // The guests are already at one of the tables, so the other choice is locked: the call is
        // made and must change nothing.
        seated->setSeatImmediately(false);
        QVERIFY(seated->seatImmediately());
        seated->setGuestCount(5);
        QCOMPARE(seated->confirmLabel(), QStringLiteral("ادغام و استقرار ۵ مهمان"));
        QVERIFY(!h.find<QWidget>(QStringLiteral("waiter_join_prepare"))->isEnabled());
        // This sheet was opened only to look at it. It is closed without a confirmation, so no
        // join has been sent when the next one starts.
        page->closePanel();
        // Both tables are free, so this time the join may merely be prepared, and that is how the
        // sheet starts. Seating at once is then chosen by hand.
        page->grid()->onDrop(*h.entry(QStringLiteral("tbl-0002")), *h.entry(QStringLiteral("tbl-0001")));
        auto *join = h.find<WaiterJoinSheet>(QStringLiteral("waiter_join_sheet"));
        QVERIFY(join);
        QVERIFY(!join->plan().refused());
        QVERIFY(!join->seatImmediately());
        apptest::shootAll(&h.window, QStringLiteral("join"));
        join->setSeatImmediately(true);
        QVERIFY(waitFor(join->confirm()));
        QVERIFY(h.until([&] {
            return h.entry(QStringLiteral("tbl-0001")) && h.entry(QStringLiteral("tbl-0001"))->isJoinedCluster;
        }));
        QVERIFY(h.entry(QStringLiteral("tbl-0002"))->isJoinedChild);

        // A seated table is refused; a free one joins with the cluster's tables.
        WaiterSessionSheet *cluster = page->openSession(QStringLiteral("tbl-0001"));
        QVERIFY(cluster);
        apptest::shootAll(&h.window, QStringLiteral("session_cluster"));
        // A refused table still gets its sheet, which shows the refusal. The button is off, and
        // confirm() called directly gives false too, so the rule does not hang on the button
        // alone.
        WaiterJoinSheet *refused = cluster->addTable(QStringLiteral("tbl-0103"));
        QVERIFY(refused && refused->plan().refused());
        QVERIFY(!h.find<QWidget>(QStringLiteral("waiter_join_confirm"))->isEnabled());
        QVERIFY(!waitFor(refused->confirm()));
        // The join opens over the cluster's sheet: dismissed (its button or a
        // tap beside it), the sheet is back with its unsaved edits.
        cluster = page->openSession(QStringLiteral("tbl-0001"));
        // An unsaved edit, made to be found again: hasChanges() after each dismissed join shows
        // that the sheet below was kept and not opened anew.
        cluster->setCustomer(QStringLiteral("مهمان گروه"), QString(), QString());
        QVERIFY(cluster->hasChanges());
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("waiter_cluster_add")));
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("waiter_pick_tbl-0104")));
        QTRY_VERIFY(qobject_cast<WaiterJoinSheet *>(page->openPanel()));
        QCOMPARE(page->panelBelow(), static_cast<QFrame *>(cluster));
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("waiter_join_cancel")));
        QTRY_COMPARE(page->openPanel(), static_cast<QFrame *>(cluster));
        QVERIFY(cluster->isVisible() && cluster->hasChanges());
        QVERIFY(!page->panelBelow());
        WaiterJoinSheet *third = cluster->addTable(QStringLiteral("tbl-0104"));
        QVERIFY(third && !third->plan().refused());
        // Two sheets lie over each other here, so there can be more than one scrim. The last one
        // is taken, and the click goes to its corner, away from the sheet.
        auto *scrim = page->findChildren<QWidget *>(QStringLiteral("waiter_scrim")).last();
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_COMPARE(page->openPanel(), static_cast<QFrame *>(cluster));
        QVERIFY(cluster->hasChanges());
        third = cluster->addTable(QStringLiteral("tbl-0104"));
        QVERIFY(third && !third->plan().refused());
        // Joined: the join and the sheet under it close together.
        QVERIFY(waitFor(third->confirm()));
        QVERIFY(!page->openPanel() && !page->panelBelow());
        const auto joins = h.bodiesTo(QStringLiteral("/v1/vendor/tables/tbl-0001/join"), QStringLiteral("POST"));
        // Only the two confirmed joins were sent. The refused one and the two dismissed ones left
        // no request.
        QCOMPARE(joins.size(), 2);
        QCOMPARE(QString::fromStdString(joins.last()["secondary_table_ids"].dump()),
                 QStringLiteral(R"(["tbl-0002","tbl-0104"])"));
        QVERIFY(h.entry(QStringLiteral("tbl-0002"))->isJoinedChild);
        QVERIFY(h.entry(QStringLiteral("tbl-0104"))->isJoinedChild);
        // A right click is the long press: a joined table has none, its head has.
        const auto rightClick = [&](const QString &id) {
            // The tile's rectangle is empty until the grid has laid it out, so that is waited for.
            // The result is the name of the panel the click opened, empty for none.
            h.until([&] { return !page->grid()->cardRect(id).isEmpty(); });
            QTest::mouseClick(page->grid(), Qt::RightButton, {}, page->grid()->cardRect(id).center());
            return page->openPanel() ? page->openPanel()->objectName() : QString();
        };
        QCOMPARE(rightClick(QStringLiteral("tbl-0104")), QString());
        QCOMPARE(rightClick(QStringLiteral("tbl-0001")), QStringLiteral("waiter_quick_options"));
        page->closePanel();

        cluster = page->openSession(QStringLiteral("tbl-0001"));
        // Taking one table out leaves the cluster standing with the other. The request goes to the
        // head's address and names the table that leaves in its body.
        waitFor(cluster->unjoin(QStringLiteral("tbl-0002")));
        QVERIFY(!h.entry(QStringLiteral("tbl-0002"))->isJoinedChild);
        QVERIFY(h.entry(QStringLiteral("tbl-0104"))->isJoinedChild);
        const auto unjoins = h.bodiesTo(QStringLiteral("/v1/vendor/tables/tbl-0001/unjoin"), QStringLiteral("POST"));
        QCOMPARE(QString::fromStdString(unjoins.last().value("table_id", std::string())), QStringLiteral("tbl-0002"));

        // The cluster's tile: its chain's "افزودن" opens the picker, a joined
        // table's close mark asks, and only a yes detaches it.
        page->closePanel();
        WaiterFloorGrid *grid = page->grid();
        // Index -1 with true is the chain's place for adding a table; index 0 with false, used
        // below, is the close mark of the first joined table. An empty rectangle means it is not
        // drawn.
        QTRY_VERIFY(!grid->clusterPodRect(QStringLiteral("tbl-0001"), -1, true).isEmpty());
        apptest::shootAll(&h.window, QStringLiteral("cluster_chain"));
        QTest::mouseClick(grid, Qt::LeftButton, {},
                          grid->clusterPodRect(QStringLiteral("tbl-0001"), -1, true).center());
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("waiter_add_table_picker")));
        page->closePanel();
        // After tbl-0002 has left, the first joined table is tbl-0104. The place is computed once
        // and clicked twice, which works because the "no" in between changes nothing on the tile.
        const QRect close = grid->clusterPodRect(QStringLiteral("tbl-0001"), 0, false);
        QVERIFY(!close.isEmpty());
        const auto askAndAnswer = [&](const QString &button) {
            QTest::mouseClick(grid, Qt::LeftButton, {}, close.center());
            QVERIFY(apptest::pressOnceRisen(h.window, button));
        };
        askAndAnswer(QStringLiteral("qiro_confirm_cancel"));
        // The first question must be gone completely before the second click, or its button could
        // be found and pressed in place of the new one's.
        QVERIFY(h.until([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !h.window.findChild<QWidget *>(QStringLiteral("qiro_confirm_ok"));
        }));
        // The number of requests is the same as before the question: a "no" sends nothing.
        QCOMPARE(h.bodiesTo(QStringLiteral("/v1/vendor/tables/tbl-0001/unjoin"), QStringLiteral("POST")).size(),
                 unjoins.size());
        askAndAnswer(QStringLiteral("qiro_confirm_ok"));
        QVERIFY(h.until([&] { return !h.entry(QStringLiteral("tbl-0104"))->isJoinedChild; }));
        QCOMPARE(QString::fromStdString(
                     h.bodiesTo(QStringLiteral("/v1/vendor/tables/tbl-0001/unjoin"), QStringLiteral("POST"))
                         .last()
                         .value("table_id", std::string())),
                 QStringLiteral("tbl-0104"));
    }

    // The footer of a seated table's sheet follows its status as edited; the
    // release asks before it frees a table still seated.
    void sessionFooterFollowsTheStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("hero");
        // -1 leaves the seating's status as it was loaded; the other rows set one in the sheet.
        // The buttons are listed in the order in which they are found, and that order is compared
        // too.
        QTest::newRow("occupied") << -1 << QStringList{QStringLiteral("آزادسازی"), QStringLiteral("افزودن به سفارش")}
                                  << QStringLiteral("فاکتور جاری میز");
        QTest::newRow("bill requested") << int(WaiterTableStatus::billRequested)
                                        << QStringList{QStringLiteral("انصراف"), QStringLiteral("ذخیره تغییرات"),
                                                       QStringLiteral("تسویه و بستن میز")}
                                        << QStringLiteral("صورتحساب در انتظار پرداخت");
        QTest::newRow("needs cleaning") << int(WaiterTableStatus::needsCleaning)
                                        << QStringList{QStringLiteral("انصراف"), QStringLiteral("ذخیره تغییرات"),
                                                       QStringLiteral("نظافت انجام شد (آزادسازی میز)")}
                                        << QStringLiteral(
                                               "میز نیاز به نظافت و آماده‌سازی دارد");
        QTest::newRow("free") << int(WaiterTableStatus::available)
                              << QStringList{QStringLiteral("انصراف"), QStringLiteral("ذخیره تغییرات"),
                                             QStringLiteral("آزادسازی و نظافت میز")}
                              << QStringLiteral("میز آزاد و آماده پذیرش مهمان");
    }
    void sessionFooterFollowsTheStatus() {
        QFETCH(int, status);
        QFETCH(QStringList, buttons);
        QFETCH(QString, hero);
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        WaiterSessionSheet *sheet = page->openSession(QStringLiteral("tbl-0103"));
        QVERIFY(sheet && !sheet->isCreation());
        // The status is only edited, not saved. Footer and title must follow the edit at once,
        // though the floor still has the old one.
        if (status >= 0) sheet->updateStatus(WaiterTableStatus(status));
        const auto shownButtons = [&] {
            QStringList out;
            // Only visible buttons of the open panel count, without those whose name starts with
            // "waiter_first", which are not part of the footer compared here.
            for (AppButton *b : page->openPanel()->findChildren<AppButton *>())
                if (b->isVisible() && !b->objectName().startsWith("waiter_first")) out << b->text();
            return out;
        };
        QTRY_COMPARE(shownButtons(), buttons);
        QLabel *title = nullptr;
        QTRY_VERIFY((title = h.find<QLabel>(QStringLiteral("waiter_hero_title"))));
        QCOMPARE(title->text(), hero);
        // The question about the release is tested in the first row only, where the table is still
        // occupied.
        if (status >= 0) return;
        // Still seated, nothing owed: asked plainly in a confirmation sheet over
        // this one, and "انصراف" leaves the table and its sheet as they were.
        qiro::common::spawn(sheet->freeAndCleanTable(), QStringLiteral("release"));
        QVERIFY(h.until([&] { return h.window.findChild<QWidget *>(QStringLiteral("qiro_confirm_ok")) != nullptr; }));
        // The title names the table with Persian digits, so the expected text goes through the
        // same conversion before it is compared.
        const QString asked = qiro::common::toPersianDigits(QStringLiteral("آزادسازی ") + sheet->entry().displayName());
        bool titled = false;
        for (QLabel *l : h.window.findChildren<QLabel *>())
            titled = titled || (l->isVisible() && l->text() == asked);
        QVERIFY(titled);
        QCOMPARE(h.window.findChild<QWidget *>(QStringLiteral("qiro_confirm_ok"))->property("text").toString(),
                 QStringLiteral("آزادسازی میز"));
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("qiro_confirm_cancel")));
        QVERIFY(h.until([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !h.window.findChild<QWidget *>(QStringLiteral("qiro_confirm_ok"));
        }));
        QCOMPARE(page->openPanel(), static_cast<QFrame *>(sheet));
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/tables/tbl-0103/release")).isEmpty());
    }

    // Cleaning releases the visible tables that need it, every release started
    // at once, and invalidates the tables straight away; none visible: a notice.
    void cleaningReleasesTheVisibleTables() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        QVERIFY(page);
        // Two sections, two tables of each marked for cleaning.
        QHash<QString, QStringList> bySection;
        // Picks two free tables from each of the first two sections that have any. value() is used
        // for looking because it adds nothing, while the [] in the last line creates the section's
        // list when it is first needed.
        for (const WaiterTableSession &e : h.state().floor())
            if (e.status == WaiterTableStatus::available && e.table.tableGroupId && !e.table.tableGroupId->isEmpty() &&
                bySection.value(*e.table.tableGroupId).size() < 2 &&
                (bySection.size() < 2 || bySection.contains(*e.table.tableGroupId)))
                bySection[*e.table.tableGroupId] << e.table.id;
        QCOMPARE(bySection.size(), 2);
        for (const QStringList &ids : std::as_const(bySection))
            for (const QString &id : ids)
                waitFor(h.root().cloud().apiClient().post(
                    QStringLiteral("/v1/vendor/tables/") + id + QStringLiteral("/sessions"),
                    Json::object({{"status", "needs_cleaning"}, {"occupied_seats", 0}})));
        h.reload(page);
        // A QHash has no fixed order, so either section may be the shown one. It makes no
        // difference, as both were prepared alike.
        const QString shown = bySection.keys().first();
        const QString other = bySection.keys().last();
        h.state().setSection(shown);
        QStringList told;
        // The list of effects is a local variable that the trace writes to, which is why the trace
        // is taken off again as soon as it has been read.
        h.root().cloud().cacheInvalidation().setTrace([&told](const QString &effect) { told << effect; });
        // Called without waiting, and the check follows before any event is handled. What the
        // trace holds by then was done within the call itself.
        page->cleanVisibleTables();
        // Invalidated before any release has answered.
        QVERIFY(told.contains(QStringLiteral("group:/v1/vendor/tables")));
        h.root().cloud().cacheInvalidation().setTrace({});
        const auto releases = [&](const QString &id) {
            return h.cloud->fake()
                .requestsTo(QStringLiteral("/v1/vendor/tables/") + id + QStringLiteral("/release"),
                            QStringLiteral("POST"))
                .size();
        };
        for (const QString &id : bySection.value(shown))
            QTRY_COMPARE_WITH_TIMEOUT(releases(id), qsizetype(1), 10000);
        // Looked at after the shown section's releases have arrived. As they are all started
        // together, one for the hidden section would have been sent by now as well.
        for (const QString &id : bySection.value(other))
            QCOMPARE(releases(id), qsizetype(0));
        // Nothing left to clean where the filter looks: a notice, no release.
        h.state().setStatus(WaiterTableStatus::reserved);
        page->cleanVisibleTables();
        QVERIFY(page->toastLabel()->isVisible());
        QCOMPARE(page->toastLabel()->text(), QStringLiteral("نظافت میزها\nهیچ میزی در وضعیت نیاز به نظافت نیست."));
        h.state().setStatus(std::nullopt);
    }

    // The long press's options: a free table marked for cleaning starts a
    // seating that says so; the tile's button then frees it; a seated one's
    // bill request changes only its status.
    void tableQuickOptions() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        const auto optionNames = [&] {
            QStringList out;
            // The options are read from the names of the buttons: "waiter_quick_" has 13
            // characters, and what follows is the option's key. The close button shares the prefix
            // and is left out.
            for (AppButton *b : page->openPanel()->findChildren<AppButton *>())
                if (b->objectName().startsWith(QStringLiteral("waiter_quick_")) &&
                    b->objectName() != QStringLiteral("waiter_quick_close"))
                    out << b->objectName().mid(13);
            return out;
        };
        QVERIFY(page->openQuickOptions(QStringLiteral("tbl-0001")));
        QCOMPARE(optionNames(), (QStringList{"order", "mark_cleaning", "details"}));
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("waiter_quick_mark_cleaning")));
        QVERIFY(
            h.until([&] { return h.entry(QStringLiteral("tbl-0001"))->status == WaiterTableStatus::needsCleaning; }));
        const Json start =
            h.bodiesTo(QStringLiteral("/v1/vendor/tables/tbl-0001/sessions"), QStringLiteral("POST")).last();
        // Marking a free table has no seating to change, so one is started: with the cleaning
        // status, no guests, and 90 minutes.
        QCOMPARE(start["status"], Json("needs_cleaning"));
        QCOMPARE(start["occupied_seats"], Json(0));
        QCOMPARE(start["session_duration_minutes"], Json(90));
        QCOMPARE(WaiterFloorGrid::actionLabelOf(*h.entry(QStringLiteral("tbl-0001"))), QStringLiteral("نظافت شد"));
        // The tile's button does what its label says. For a table being cleaned that is one
        // release, and the table is free afterwards.
        waitFor(page->quickAction(*h.entry(QStringLiteral("tbl-0001"))));
        QCOMPARE(h.cloud->fake()
                     .requestsTo(QStringLiteral("/v1/vendor/tables/tbl-0001/release"), QStringLiteral("POST"))
                     .size(),
                 1);
        QVERIFY(h.until([&] { return h.entry(QStringLiteral("tbl-0001"))->status == WaiterTableStatus::available; }));

        QVERIFY(page->openQuickOptions(QStringLiteral("tbl-0103")));
        QCOMPARE(optionNames(), (QStringList{"order", "free_table", "bill_requested", "details"}));
        apptest::shootAll(&h.window, QStringLiteral("quick_options"));
        page->closePanel();
        waitFor(page->runQuickOption(*h.entry(QStringLiteral("tbl-0103")), QStringLiteral("bill_requested")));
        const Json update =
            h.bodiesTo(QStringLiteral("/v1/vendor/table-sessions/ses-0001"), QStringLiteral("PATCH")).last();
        // The whole body is compared as text: one key and no more, so the request cannot overwrite
        // the guests or the notes of the seating.
        QCOMPARE(QString::fromStdString(update.dump()), QStringLiteral(R"({"status":"bill_requested"})"));
        QCOMPARE(h.entry(QStringLiteral("tbl-0103"))->status, WaiterTableStatus::billRequested);
        QVERIFY(page->openQuickOptions(QStringLiteral("tbl-0103")));
        // What has been asked for is not offered again, so the options depend on the status the
        // table has now.
        QVERIFY(!optionNames().contains(QStringLiteral("bill_requested")));
    }

    // The banner's "افزودن میز دیگر به این گروه" lists the floor's other
    // tables in a sheet over the session sheet: closed without a choice the
    // session sheet stands as it was; a pick goes on to the join sheet.
    void clusterPicksItsTableInASheet() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        page->grid()->onDrop(*h.entry(QStringLiteral("tbl-0002")), *h.entry(QStringLiteral("tbl-0001")));
        auto *join = h.find<WaiterJoinSheet>(QStringLiteral("waiter_join_sheet"));
        // Confirmed as the sheet proposes it. Nobody is seated at either table, so this is a join
        // that is only prepared, and the group is formed all the same.
        QVERIFY(join && waitFor(join->confirm()));
        QVERIFY(h.until([&] { return h.entry(QStringLiteral("tbl-0001"))->isJoinedCluster; }));
        WaiterSessionSheet *cluster = page->openSession(QStringLiteral("tbl-0001"));
        QVERIFY(cluster);
        cluster->setCustomer(QStringLiteral("مهمان گروه"), QString(), QString());
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("waiter_cluster_add")));
        QVERIFY(h.until([&] { return h.window.findChild<QWidget *>(QStringLiteral("waiter_cluster_picker")); }));
        QVERIFY(h.window.findChild<QWidget *>(QStringLiteral("waiter_pick_tbl-0104")));
        // Neither a table of this group nor its head may be offered: joining them again would have
        // no meaning.
        QVERIFY(!h.window.findChild<QWidget *>(QStringLiteral("waiter_pick_tbl-0002"))); // a joined child
        QVERIFY(!h.window.findChild<QWidget *>(QStringLiteral("waiter_pick_tbl-0001")));
        // The picker lies in the window over the page's panel and does not replace it, so
        // openPanel() still gives the session sheet until a table is picked.
        QCOMPARE(page->openPanel(), static_cast<QFrame *>(cluster)); // still under the picker
        apptest::shootAll(&h.window, QStringLiteral("cluster_picker"));
        QVERIFY(apptest::pressOnceRisen(h.window, QStringLiteral("waiter_pick_tbl-0104")));
        QVERIFY(h.until([&] { return h.find<WaiterJoinSheet>(QStringLiteral("waiter_join_sheet")) != nullptr; }));
    }

    // Both routes wait behind the guard with their own loading pages.
    void routesWaitBehindTheGuard() {
        WaiterHarness h;
        h.view->router().go(QStringLiteral("/waiter"));
        QWidget *guard = nullptr;
        QVERIFY(h.until([&] { return (guard = h.find<QWidget>(QStringLiteral("waiterRouteGuard"))) != nullptr; }));
        // The loading page and the real one are both children of the guard, which is why the floor
        // page can be found below while its placeholder still exists.
        auto *loading = guard->findChild<QWidget *>(QStringLiteral("waiterLoadingPage"));
        QVERIFY(loading && loading->findChild<QWidget *>(QStringLiteral("waiter_tables_skeleton")));
        QCOMPARE(loading->findChild<QLabel *>(QStringLiteral("waiterLoadingTitle"))->text(),
                 QStringLiteral("سفارش‌گیری"));
        QVERIFY(guard->findChild<WaiterFloorPage *>());
        h.view->router().go(QStringLiteral("/waiter/select-branch"));
        QVERIFY(
            h.until([&] { return (guard = h.find<QWidget>(QStringLiteral("waiterBranchRouteGuard"))) != nullptr; }));
        loading = guard->findChild<QWidget *>(QStringLiteral("waiterBranchLoadingPage"));
        QVERIFY(loading);
        QCOMPARE(loading->findChild<QLabel *>(QStringLiteral("waiterLoadingTitle"))->text(),
                 QStringLiteral("انتخاب شعبه"));
        const auto rows = loading->findChildren<AppSkeleton *>();
        // The branch page's placeholder has two rows of the height asked for below, and no table
        // tiles like the floor's.
        QCOMPARE(rows.size(), 2);
        for (AppSkeleton *row : rows)
            QCOMPARE(row->sizeHint().height(), 60);
        QVERIFY(guard->findChild<WaiterBranchPage *>());
    }

    // A table's seat slots in a row, as the floor's tiles and the tables page
    // draw them: the first slots of the size's cap, the overflow chip and the label.
    void seatSlots_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("occupied");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("drawn");
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("overflow");
        QTest::addColumn<QString>("label");
        // A table with guests is labelled with guests and seats, "2/6", an empty one with its
        // seats alone. The number of guests thus decides the text, not only the filled slots.
        QTest::newRow("free four") << 4 << 0 << false << 4 << 0 << QString() << QStringLiteral("4 نفره");
        QTest::newRow("two of six") << 6 << 2 << false << 6 << 2 << QString() << QStringLiteral("2/6 صندلی");
        // The compact size draws 8 slots at most and the large one 12. What does not fit is in the
        // chip: 12 - 8 = 4 and 20 - 8 = 12 for compact, 20 - 12 = 8 for large.
        QTest::newRow("twelve seats") << 12 << 3 << false << 8 << 3 << QStringLiteral("+4")
                                      << QStringLiteral("3/12 صندلی");
        QTest::newRow("twenty, compact") << 20 << 0 << false << 8 << 0 << QStringLiteral("+12")
                                         << QStringLiteral("20 نفره");
        QTest::newRow("twenty, large") << 20 << 0 << true << 12 << 0 << QStringLiteral("+8")
                                       << QStringLiteral("20 نفره");
        // With more guests than seats the chip changes its meaning: it counts the guests without a
        // seat, 23 - 20 = 3, and no longer the 12 seats that are not drawn. The filled slots stop
        // at the drawn ones.
        QTest::newRow("23 guests of 20") << 20 << 23 << false << 8 << 8 << QStringLiteral("+3")
                                         << QStringLiteral("23/20 صندلی");
        QTest::newRow("guests beyond") << 4 << 6 << false << 4 << 4 << QStringLiteral("+2")
                                       << QStringLiteral("6/4 صندلی");
        // A table without seats still draws one empty slot, so the row never collapses to nothing.
        QTest::newRow("no seats") << 0 << 0 << false << 1 << 0 << QString() << QStringLiteral("0 نفره");
    }
    void seatSlots() {
        QFETCH(int, capacity);
        QFETCH(int, occupied);
        QFETCH(bool, large);
        QFETCH(int, drawn);
        QFETCH(int, filled);
        QFETCH(QString, overflow);
        QFETCH(QString, label);
        using tables::TableSeatSlotIndicators;
        const TableSeatSlotIndicators::Row seats = TableSeatSlotIndicators::rowOf(
            capacity, occupied, large ? tables::TableSeatSlotSize::large : tables::TableSeatSlotSize::compact);
        QCOMPARE(seats.drawn, drawn);
        QCOMPARE(seats.filled, filled);
        QCOMPARE(seats.overflow, overflow);
        QCOMPARE(seats.label, label);
        QCOMPARE(seats.labelInStatus, occupied >= 1);
    }

    // The staff timeline's marks follow the action's kind; every mark waiter
    // mode added to the icon set draws, and no two alike.
    void timelineMarks_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("icon");
        QTest::newRow("seated") << "seated" << int(AppIcon::groupAdd);
        QTest::newRow("order") << "order_placed" << int(AppIcon::receiptLong);
        QTest::newRow("status") << "order_status_updated" << int(AppIcon::sync);
        QTest::newRow("served") << "food_served" << int(AppIcon::roomService);
        QTest::newRow("extended") << "time_extended" << int(AppIcon::moreTime);
        QTest::newRow("changed") << "status_changed" << int(AppIcon::changeCircle);
        QTest::newRow("guests") << "guest_count_updated" << int(AppIcon::eventSeat);
        QTest::newRow("lead") << "lead_waiter_assigned" << int(AppIcon::badge);
        QTest::newRow("cleaned") << "table_cleaned" << int(AppIcon::cleaning);
        // A kind that is not known gets the general history mark, so a new kind of action still
        // shows something.
        QTest::newRow("other") << "something_else" << int(AppIcon::history);
    }
    void timelineMarks() {
        QFETCH(QString, type);
        QFETCH(int, icon);
        QCOMPARE(int(waiterActionIcon(type)), icon);
    }
    void addedIconsDraw() {
        const QList<AppIcon> added{AppIcon::restaurant, AppIcon::bookmark,    AppIcon::cleaning, AppIcon::groups,
                                   AppIcon::linkOff,    AppIcon::addLink,     AppIcon::history,  AppIcon::groupAdd,
                                   AppIcon::sync,       AppIcon::roomService, AppIcon::moreTime, AppIcon::changeCircle,
                                   AppIcon::eventSeat,  AppIcon::hub,         AppIcon::note,     AppIcon::dateRange,
                                   AppIcon::event};
        QSet<QByteArray> seen;
        for (AppIcon icon : added) {
            QImage img(24, 24, QImage::Format_ARGB32);
            // The ground is transparent, so the alpha of a pixel alone tells whether the icon has
            // drawn there.
            img.fill(Qt::transparent);
            QPainter p(&img);
            AppIcons::paint(p, icon, QRectF(0, 0, 24, 24), Qt::black);
            p.end();
            int ink = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x)
                    ink += qAlpha(img.pixel(x, y)) > 128;
            // More than 20 of the 576 pixels have to be at least half covered. An icon left out of
            // the painter would draw nothing and fail here.
            QVERIFY2(ink > 20, qPrintable(QString::number(int(icon))));
            // The picture's raw bytes serve as its key. The QByteArray makes a copy, so the set
            // keeps it after the image is gone, and a second icon with the same pixels is found.
            const QByteArray bytes(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes());
            QVERIFY2(!seen.contains(bytes), qPrintable(QString::number(int(icon))));
            seen.insert(bytes);
        }
        // The statuses' marks are the set's own.
        QCOMPARE(waiterStatusIcon(WaiterTableStatus::needsCleaning), AppIcon::cleaning);
        QCOMPARE(waiterStatusIcon(WaiterTableStatus::reserved), AppIcon::bookmark);
        QCOMPARE(waiterStatusIcon(WaiterTableStatus::occupied), AppIcon::restaurant);
    }

    // Extending, then settling the open bill through the payment road before
    // the release.
    void extendSettleAndRelease() {
        WaiterHarness h;
        qiro::testkit::addStandInDineInOrders(*h.cloud, standin::kBranchCenterId, {QStringLiteral("tbl-0103")}, 1);
        WaiterFloorPage *page = h.openFloor();
        WaiterSessionSheet *sheet = page->openSession(QStringLiteral("tbl-0103"));
        QVERIFY(sheet && !sheet->isCreation());
        const int loaded = sheet->durationMinutes();
        QVERIFY(h.until([&] { return !sheet->actions().empty(); }));
        // Two extensions before one save. They add up in the sheet, 15 + 30 = 45, and go out as a
        // single request that carries the new full length and not the difference.
        sheet->extendTime(15);
        sheet->extendTime(30);
        QVERIFY(sheet->hasChanges());
        waitFor(sheet->save());
        const auto extends =
            h.bodiesTo(QStringLiteral("/v1/vendor/table-sessions/ses-0001/extend-time"), QStringLiteral("POST"));
        QCOMPARE(extends.size(), 1);
        QCOMPARE(extends.front()["session_duration_minutes"].get<int>(), loaded + 45);

        // Opened again after the save, so what follows works on the seating as it was read back.
        sheet = page->openSession(QStringLiteral("tbl-0103"));
        QVERIFY(sheet->entry().runningTotal() > 0);
        for (auto tab :
             {WaiterSessionSheet::Tab::orders, WaiterSessionSheet::Tab::guest, WaiterSessionSheet::Tab::history}) {
            sheet->selectTab(tab);
            apptest::shootAll(&h.window, QStringLiteral("session_tab_%1").arg(int(tab)));
        }
        const QString orderPath = QStringLiteral("/v1/vendor/orders/%1").arg(sheet->entry().orders.front().id);
        // Remembers how many requests there were, so the loop below looks only at those that the
        // release caused.
        const qsizetype before = h.cloud->fake().requests().size();
        waitFor(sheet->release(true));
        // Freeing the table is the release alone: no payment nobody took, no order closed.
        const QList<qiro::testkit::RecordedRequest> all = h.cloud->fake().requests();
        // Reading the order is allowed, changing it is not. The test on the start of the path
        // covers the order's address and whatever lies below it.
        for (qsizetype i = before; i < all.size(); ++i)
            QVERIFY2(all[i].method == QStringLiteral("GET") || !all[i].path.startsWith(orderPath),
                     qPrintable(all[i].method + QLatin1Char(' ') + all[i].path));
        QCOMPARE(h.cloud->fake()
                     .requestsTo(QStringLiteral("/v1/vendor/tables/tbl-0103/release"), QStringLiteral("POST"))
                     .size(),
                 1);
        const WaiterTableSession *freed = h.entry(QStringLiteral("tbl-0103"));
        QVERIFY(freed);
        QCOMPARE(freed->status, WaiterTableStatus::available);
        // The order itself was left open, yet the freed table lists none, because orders show only
        // where somebody is seated.
        QVERIFY(freed->orders.empty());
    }

    // The dashboard's card opens waiter mode through the branch choice when
    // the vendor has two branches; the choice is remembered.
    void launchCardAndBranchChoice() {
        WaiterHarness h;
        // The card's way depends on the number of branches, so the list has to be there before it
        // is launched.
        QVERIFY(h.until([&] {
            const auto *list = h.root().branchesLookup().valueOrNull();
            return list && list->size() >= 2;
        }));
        h.view->router().go(QStringLiteral("/dashboard"));
        WaiterLaunchCard *card = nullptr;
        QVERIFY(h.until(
            [&] { return (card = h.find<WaiterLaunchCard>(QStringLiteral("waiter_launch_card"))) != nullptr; }));
        QVERIFY(h.until([&] { return h.state().hasValue() && !h.state().isLoading(); }, 20000));
        auto *line = h.find<QLabel>(QStringLiteral("waiter_launch_line"));
        QVERIFY(line && line->text().contains(QStringLiteral("میز آزاد")));
        // The free tables' dot takes the theme's own tone, and a switch writes it again.
        const auto lineText = [&] {
            auto *shown = h.find<QLabel>(QStringLiteral("waiter_launch_line"));
            return shown ? shown->text() : QString();
        };
        // The line is rich text that has the colour's name written into it. A change of theme
        // therefore does not recolour it by itself: the text must be made again, and the test goes
        // to dark and back to see that.
        QVERIFY(lineText().contains(AppTheme::light().status.active.name()));
        h.root().themeController().setThemeMode(ThemeMode::Dark);
        QTRY_VERIFY(lineText().contains(AppTheme::dark().status.active.name()));
        h.root().themeController().setThemeMode(ThemeMode::Light);
        QTRY_VERIFY(lineText().contains(AppTheme::light().status.active.name()));
        line = h.find<QLabel>(QStringLiteral("waiter_launch_line"));
        QVERIFY(line);
        apptest::shootAll(&h.window, QStringLiteral("launch_card"));
        // The banner's picture: one for each theme, on the far side of the text.
        QVERIFY(!WaiterLaunchCard::bannerPicture(false).isNull());
        QVERIFY(!WaiterLaunchCard::bannerPicture(true).isNull());
        QVERIFY(h.until(
            [&] { return (card = h.find<WaiterLaunchCard>(QStringLiteral("waiter_launch_card"))) != nullptr; }));
        const QRect part = card->pictureRect();
        QCOMPARE(part.left(), 0); // right to left: the text starts at the right
        // The picture takes 38 percent of the card, cut down to whole pixels: a card 1000 wide
        // gives 380. It starts at the left edge, and the text must begin beyond its right one.
        QCOMPARE(part.width(), int(card->width() * 0.38));
        QVERIFY(line->mapTo(card, QPoint(0, 0)).x() >= part.right());
        // The dashboard rebuilds its cards as its figures come in: look the card up again.
        QVERIFY(h.until(
            [&] { return (card = h.find<WaiterLaunchCard>(QStringLiteral("waiter_launch_card"))) != nullptr; }));
        card->launch();
        QTRY_COMPARE_WITH_TIMEOUT(h.view->router().location(), QStringLiteral("/waiter/select-branch"), 5000);
        WaiterBranchPage *choice = nullptr;
        QVERIFY(h.until([&] { return (choice = h.find<WaiterBranchPage>()) != nullptr; }));
        choice->tapBranch(standin::kBranchNorthId);
        // A tap only marks the branch on the page. The state's manual choice is checked after
        // confirm(), when the floor has been opened.
        QCOMPARE(choice->effectiveChoice(), standin::kBranchNorthId);
        choice->confirm();
        QTRY_COMPARE_WITH_TIMEOUT(h.view->router().location(), QStringLiteral("/waiter"), 5000);
        QCOMPARE(h.state().manualBranchId(), OptText(standin::kBranchNorthId));
    }

    // A seating kept on this device that the cloud cannot apply (the table
    // was seated there meanwhile) leaves the queue with a word to the user,
    // instead of waiting there for good.
    void seatingTheCloudCannotApplyLeavesTheQueue() {
        WaiterHarness h;
        qiro::app::SyncEngine &sync = h.root().syncEngine();
        // The spy is connected before anything is queued, so the one signal of the sync cannot be
        // missed.
        QSignalSpy dropped(&sync, &qiro::app::SyncEngine::seatingChangeDropped);
        const Json data = Json::object({{"table_id", "tbl-0103"}, {"occupied_seats", 2}});
        // Put straight into the queue, as if the table had been seated offline. tbl-0103 is seated
        // in the cloud's sample already, which is what makes the change impossible to apply.
        sync.localTransport().queueMutation(qiro::app::SyncMutationEnvelope::create(
            QStringLiteral("start_session"), QStringLiteral("table_session"), QStringLiteral("session_1_abcde"), data,
            qiro::app::SyncStrategy::cloudFirst));
        waitFor(sync.triggerSync());
        QCOMPARE(dropped.count(), 1);
        // The refused change is out of the queue and not kept for another try, and the signal came
        // once, so the user is told once.
        QVERIFY(sync.localTransport().getUnsettledMutations().empty());
        QVERIFY(h.until([&] {
            const auto *title = h.window.findChild<QLabel *>(QStringLiteral("qiroErrorToastTitle"));
            return title && title->text().contains(QStringLiteral("شروع میز"));
        }));
    }

    // A waiter of one branch is offered that branch's hall only.
    void waiterServesTheirOwnBranch() {
        WaiterHarness h(1280, standin::kWaiterPhone);
        QVERIFY(h.until([&] {
            const auto *list = h.root().branchesLookup().valueOrNull();
            return list && !list->empty();
        }));
        // The branch is settled without any choice: one hall is offered, and the state already
        // stands on it.
        const auto halls = h.state().branches();
        QCOMPARE(halls.size(), std::size_t(1));
        QCOMPARE(halls.front().id, standin::kBranchCenterId);
        QCOMPARE(h.state().branchId(), standin::kBranchCenterId);
    }

    // The tables page leads with the compact card while nothing is searched;
    // it opens waiter mode like the dashboard's.
    void tablesPageCompactCard() {
        WaiterHarness h;
        h.view->router().go(QStringLiteral("/tables"));
        WaiterLaunchCard *card = nullptr;
        QVERIFY(h.until(
            [&] { return (card = h.find<WaiterLaunchCard>(QStringLiteral("waiter_launch_card"))) != nullptr; }));
        QVERIFY(card->maximumWidth() <= 480);
        QVERIFY(h.until([&] { return h.state().hasValue() && !h.state().isLoading(); }, 20000));
        apptest::shootAll(&h.window, QStringLiteral("tables_card"));
        auto *search = h.find<QLineEdit>(QStringLiteral("tables_search"));
        QVERIFY(search);
        // A search takes the card away and an empty field brings it back. In both directions the
        // card is looked up anew, since the page may remove it or only hide it.
        search->setText(QStringLiteral("12"));
        QVERIFY(h.until([&] {
            auto *shown = h.find<WaiterLaunchCard>(QStringLiteral("waiter_launch_card"));
            return !shown || !shown->isVisible();
        }));
        search->clear();
        QVERIFY(h.until([&] {
            card = h.find<WaiterLaunchCard>(QStringLiteral("waiter_launch_card"));
            return card && card->isVisible();
        }));
        // Launching leads to the branch choice only if at least two branches are known, so that
        // list is waited for first.
        QVERIFY(h.until([&] {
            const auto *list = h.root().branchesLookup().valueOrNull();
            return list && list->size() >= 2;
        }));
        card->launch();
        QTRY_COMPARE_WITH_TIMEOUT(h.view->router().location(), QStringLiteral("/waiter/select-branch"), 5000);
    }

    // A release while the cloud is away is kept and queued, and reaches the
    // cloud once it answers again.
    // The app's tables invalidation reads the floor again; sections that
    // cannot be read leave the floor standing.
    void tablesInvalidationReloadsTheFloor() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        const QString tablesPath = QStringLiteral("/v1/vendor/tables");
        const qsizetype before = h.cloud->fake().requestsTo(tablesPath, QStringLiteral("GET")).size();
        qiro::app::AppCacheInvalidationWidgetRef(h.root().cloud().cacheInvalidation()).invalidateTables();
        QVERIFY(h.until([&] { return h.cloud->fake().requestsTo(tablesPath, QStringLiteral("GET")).size() > before; }));
        QVERIFY(h.until([&] { return !h.state().isLoading(); }));
        // Only the sections' reads fail here, the tables' still answer. The floor must then stay
        // complete, with no error and without the message that covers it.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/table-groups"), 500, 5,
                                 QByteArray(R"({"message":"خطای سرور"})"), QStringLiteral("GET"));
        h.reload(page);
        QVERIFY(h.state().error().isEmpty());
        QCOMPARE(int(h.state().floor().size()), 100);
        QVERIFY(page->contentState()->isHidden());
    }

    void offlineReleaseQueued() {
        WaiterHarness h;
        WaiterFloorPage *page = h.openFloor();
        qiro::testkit::setStandInReachable(*h.cloud, false);
        // Asks about the cloud again until the app has noticed that it is gone, because a single
        // check need not be enough. The limit of 50 keeps the loop from running on for ever.
        for (int i = 0; i < 50 && h.root().cloud().networkService().cloudAvailable(); ++i)
            waitFor(h.root().cloud().networkService().checkReachability(false));
        WaiterSessionSheet *sheet = page->openSession(QStringLiteral("tbl-0103"));
        QVERIFY(sheet);
        // The release comes back as done while the cloud is away; the queue is where it can be
        // seen that it has not been sent yet.
        waitFor(sheet->release(true));
        QVERIFY(!page->openPanel()); // closed like a success
        auto waiting = [&] { return h.root().syncEngine().localTransport().waitingCount(); };
        QVERIFY(waiting() > 0);
        qiro::testkit::setStandInReachable(*h.cloud, true);
        for (int i = 0; i < 50 && !h.root().cloud().networkService().cloudAvailable(); ++i)
            waitFor(h.root().cloud().networkService().checkReachability(false));
        // Up to 400 rounds of 2 seconds on the app's clock, about 8 seconds of real waiting, let
        // the queued release come due and go out.
        for (int i = 0; i < 400 && waiting() > 0; ++i) {
            h.clock.advance(std::chrono::seconds(2));
            QTest::qWait(20);
        }
        QCOMPARE(waiting(), 0);
        // The kept release does not use the table's own release address. It travels as a mutation
        // in a push, so the pushes are searched for its action.
        bool pushed = false;
        for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/sync/push")))
            for (const Json &m : r.json().value("mutations", Json::array()))
                if (m.value("action", std::string()) == "release_table") pushed = true;
        QVERIFY(pushed);
        // The cloud has the table free too.
        h.reload(page);
        QCOMPARE(h.entry(QStringLiteral("tbl-0103"))->status, WaiterTableStatus::available);
    }
};

// The tests draw, click and type on real widgets, so the main function has to set up a full
// QApplication and not just a core one.
QTEST_MAIN(WaiterTest)
#include "tst_waiter.moc"

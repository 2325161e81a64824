/*
 * Takes orders through the hub from placing to payment, printing and the cloud's renaming, and
 * checks what each step leaves in memory, in the database, in the sync queue and among the events.
 * A test fills a Station by seedOrders (copies as the cloud has them) or by placing orders, then
 * acts through the HTTP routes, through HubOrders or on the store itself. The fake clock stands
 * still until a test moves it, so numbers, business days and waiting times come out the same on
 * each run. A second Station over the same directory plays the restart: what it knows must have
 * come from disk.
 */
#include "hub_orders_fixture.h"

#include "features/orders/data/order_payload_builder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <cmath>

using namespace hubtest;
using qiro::common::waitFor;

namespace {

// Only the day and the time vary; the month is fixed. Local time matters, since the business day
// turns at four by the local clock.
QDateTime localAt(int day, int h, int m, int s) {
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s), Qt::LocalTime);
}

// One tea at 250000, so that sum is what an order costs in the payment tests. Without a client id
// the key is left out altogether, and the hub then makes an id of its own.
Json orderBody(const QString &clientId = {}, const QString &status = QStringLiteral("pending"), double price = 250000) {
    Json body = Json::object();
    if (!clientId.isEmpty()) body["client_order_id"] = clientId.toStdString();
    body["status"] = status.toStdString();
    body["items"] = Json::array({Json::object({{"name", "Tea"}, {"unit_price", price}, {"quantity", 1}})});
    return body;
}

QByteArray bytes(const Json &j) { return QByteArray::fromStdString(j.dump()); }

// A cloud copy of an order of today with the given number.
Order cloudOrder(const QString &id, qint64 number, const QDateTime &placed,
                 const QString &status = QStringLiteral("confirmed")) {
    // Built by the same builder the hub's orders have their shape from, with the number and
    // placing time given from outside. The body names no branch, hence the fallback b1.
    orders::OrderBuildOptions o;
    o.orderNumber = number;
    o.now = placed;
    o.fallbackBranchId = QStringLiteral("b1");
    return orders::OrderPayloadBuilder::build(id, orderBody({}, status), o);
}

// The cloud takes every queued push, giving each order this id and number.
void cloudAccepts(Station &hub, const QString &serverId, int number) {
    // This only prepares the cloud's side. For a push to run, the test must also switch the
    // network on and, if changes are already waiting, call triggerSync.
    hub.cloud.available = true;
    // The id and number are captured by value because the function is called long after
    // cloudAccepts has returned. Each change in the batch gets the same server id, so it fits a
    // queue that holds one order.
    hub.cloud.respond = [serverId, number](const std::vector<SyncMutationEnvelope> &batch) {
        SyncBatchResult r;
        for (const auto &e : batch) {
            r.succeededIds << e.localId;
            r.serverIds.insert(e.localId, serverId);
            r.orderNumbers.insert(e.localId, number);
        }
        return r;
    };
}

} // namespace

// In each test the directory and the clock are declared before the Station. They are destroyed
// after it, so the database file is closed before its directory goes and the clock outlives the
// code that refers to it.
class HubOrdersTest : public QObject {
    Q_OBJECT

private slots:
    // ---- numbering and the business day ----

    void businessDayStartsAtFour() {
        QTemporaryDir dir;
        // One second before four: by the calendar it is the 10th, but the business day is still
        // the 9th.
        FakeClock clock(localAt(10, 3, 59, 59));
        Station hub(dir.path(), clock);
        hub.load();
        const Order late = hub.store().createLocalOrder(orderBody()).order;
        // The first number of a day without orders is 100, and the next is one more.
        QCOMPARE(late.orderNumber.value_or(0), 100);
        QCOMPARE(orders::calculateBusinessDate(late.createdAt), QStringLiteral("2026-03-09"));
        QCOMPARE(hub.store().createLocalOrder(orderBody()).order.orderNumber.value_or(0), 101);

        // Four o'clock itself already belongs to the new day, so moving the clock by a single
        // second starts the numbers over.
        clock.setNow(localAt(10, 4, 0, 0));
        const Order early = hub.store().createLocalOrder(orderBody()).order;
        QCOMPARE(early.orderNumber.value_or(0), 100); // a new day starts at 100
        QCOMPARE(hub.store().businessDate().value_or(QString()), QStringLiteral("2026-03-10"));
        QVERIFY(early.id.startsWith(QLatin1String("temp_hub_")));
        // The body named no client id, so this is the hub's own form: the prefix, digits, and five
        // lower-case hex digits. The anchors make the whole id count, not just a part of it.
        QVERIFY(QRegularExpression(QStringLiteral("^temp_hub_\\d+_[0-9a-f]{5}$")).match(early.id).hasMatch());
    }

    // Numbers past 2999 count when the hub numbers on after a restart, and
    // an order is in the database before anyone hears of it.
    void numbersPast2999SurviveARestart() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        {
            // The inner block ends the first run, so its connection is closed before the second
            // one opens the same file.
            Station hub(dir.path(), clock);
            hub.load();
            // A number that came with a cloud copy moves the hub's counter as well: after 2999 the
            // hub goes on with 3000 and does not start at 100.
            hub.store().seedOrders({cloudOrder(QStringLiteral("srv-1"), 2999, clock.now().toLocalTime())});
            QCOMPARE(hub.store().sequence(), 2999);
            QStringList storedWhenAnnounced;
            // Asks the database from inside the broadcast. An id gets into the list only if its
            // row was there already, so comparing the list with both ids proves the order of
            // storing and announcing.
            hub.events.onEvent = [&](const LanEventPayload &e) {
                const QString id = text(e.data, "id");
                if (e.event == u"new_order" && hub.db.getLocalOrderById(id)) storedWhenAnnounced << id;
            };
            const Order a = hub.store().createLocalOrder(orderBody()).order;
            const Order b = hub.store().createLocalOrder(orderBody()).order;
            QCOMPARE(a.orderNumber.value_or(0), 3000);
            QCOMPARE(b.orderNumber.value_or(0), 3001);
            QCOMPARE(storedWhenAnnounced, (QStringList{a.id, b.id}));
        }
        Station restarted(dir.path(), clock);
        restarted.load();
        // The seeded order and the two placed ones. The highest number among them is 3001, so the
        // next is 3002.
        QCOMPARE(restarted.store().size(), 3);
        QCOMPARE(restarted.store().createLocalOrder(orderBody()).order.orderNumber.value_or(0), 3002);
    }

    // The cloud gives the hub's order its own number: after a restart the
    // hub's number is still not given out again.
    void aNumberTheCloudReplacedIsNotGivenAgain() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        // Declared outside the blocks, so both runs share it as they would share the preferences
        // on disk.
        SharedPreferences preferences(std::make_unique<MemoryPreferencesBackend>());
        {
            Station hub(dir.path(), clock, &preferences);
            hub.load();
            const Order order = hub.store().createLocalOrder(orderBody()).order;
            QCOMPARE(order.orderNumber.value_or(0), 100);
            // The order that had 100 now has 4, so no stored order shows any more that 100 was
            // given. Going by the highest number in the table would hand out 100 a second time;
            // the last number given must be kept on its own.
            hub.store().updateOrderId(order.id, QStringLiteral("srv-1"), 4);
            QCOMPARE(hub.store().getOrder(QStringLiteral("srv-1"))->orderNumber.value_or(0), 4);
        }
        Station restarted(dir.path(), clock, &preferences);
        restarted.load();
        QCOMPARE(restarted.store().createLocalOrder(orderBody()).order.orderNumber.value_or(0), 101);
        // The next business day starts again at 100.
        clock.setNow(localAt(11, 4, 0, 0));
        QCOMPARE(restarted.store().createLocalOrder(orderBody()).order.orderNumber.value_or(0), 100);
    }

    // The last number lives beside the database, not in the preferences
    // (whose synced rewrite held up every placing): a restart without them
    // still does not give a replaced number out again. An upgraded station
    // numbers on from what an older version kept there, read once.
    void theLastNumberIsKeptBesideTheDatabase() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        const QString oldKey = QStringLiteral("qiro.vendor.cache.hub_last_order_number.b1");
        const QString today = qiro::app::orders::calculateBusinessDate(clock.now().toLocalTime());
        SharedPreferences preferences(std::make_unique<MemoryPreferencesBackend>());
        // The old form is the business date, a bar and the last number, here 2026-03-10|250, so
        // the next order gets 251.
        preferences.setString(oldKey, today + QStringLiteral("|250"));
        {
            Station hub(dir.path(), clock, &preferences);
            hub.load();
            const Order order = hub.store().createLocalOrder(orderBody()).order;
            QCOMPARE(order.orderNumber.value_or(0), 251);
            // The old entry is removed once it has been taken over, so it cannot be read again at
            // a later start.
            QVERIFY(!preferences.getString(oldKey));
            hub.store().updateOrderId(order.id, QStringLiteral("srv-1"), 4);
        }
        // Started without preferences on purpose. 252 can then only follow from what was kept
        // beside the database, as the order that had 251 now carries 4.
        Station restarted(dir.path(), clock);
        restarted.load();
        QCOMPARE(restarted.store().createLocalOrder(orderBody()).order.orderNumber.value_or(0), 252);
        QVERIFY(!preferences.getString(oldKey));
    }

    // A sign-out empties the hub's orders but not its day: the next sign-in
    // on the same business day numbers on, whichever branch it serves.
    void signOutKeepsTheDaysSequence() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        for (int i = 0; i < 3; ++i)
            hub.store().createLocalOrder(orderBody());
        // The three orders took 100, 101 and 102: sequence() is the last number given, not the
        // next one.
        QCOMPARE(hub.store().sequence(), 102);

        // Stops the order part and empties its table in memory. The business day and its counter
        // stay, and so do the rows on disk, since orders may still have to reach the cloud.
        hub.orders->clearAccountData();
        QVERIFY(!hub.orders->isRunning());
        QCOMPARE(hub.store().size(), 0);
        QCOMPARE(hub.store().businessDate().value_or(QString()), QStringLiteral("2026-03-10"));
        QCOMPARE(hub.db.getLocalOrders().size(), std::size_t(3)); // nothing on disk is deleted
        // The scope has to change before load(), which decides by it what belongs to this sign-in.
        // The three rows still on disk are of v1 and b1, so the table stays empty for v2 and b2.
        hub.scope.branchId = QStringLiteral("b2");
        hub.scope.vendorId = QStringLiteral("v2");
        hub.load();
        QVERIFY(hub.orders->isRunning());
        QCOMPARE(hub.store().size(), 0);
        // Goes on after 102 although this branch has no orders yet.
        QCOMPARE(hub.store().createLocalOrder(orderBody()).order.orderNumber.value_or(0), 103);
    }

    // ---- a worker's figures ----

    // Counts and amounts come as numbers or their text; one out of bounds or
    // unreadable is refused in the hub's words. Accepted bodies give `total`.
    void workerFiguresAreChecked_data() {
        // The items are kept as JSON text, so a row can hold values of any type, also those a
        // worker should not send.
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QByteArray>("extra"); // more keys of the order, as JSON
        QTest::addColumn<QString>("refusal");  // "" when accepted
        QTest::addColumn<double>("total");
        const QString count = QStringLiteral("تعداد هر آیتم سفارش باید عددی صحیح بین ۱ و ۱۰۰۰ باشد");
        const QString price = QStringLiteral("قیمت آیتم سفارش معتبر نیست");
        const QString amount = QStringLiteral("مبلغ سفارش معتبر نیست");
        const QByteArray tea = R"([{"unit_price":1000,"quantity":2}])";
        // The total is left at 0 for refused rows, where the test does not look at it.
        const auto row = [](const char *name, const char *items, const char *extra, const QString &refusal,
                            double total = 0) {
            QTest::newRow(name) << QByteArray(items) << QByteArray(extra) << refusal << total;
        };
        // "3.0" is a whole number written as text and is taken as 3: 3 x 1000 = 3000.
        row("count as text with a zero fraction", R"([{"unit_price":1000,"quantity":"3.0"}])", "{}", "", 3000);
        row("count of a thousand", R"([{"unit_price":1,"quantity":1000.0}])", "{}", "", 1000);
        // A missing quantity counts as one, and qty stands in for a modifier's quantity: 10 + 2 x
        // (-5) = 0. An adjustment may be negative, and a line may come to nothing.
        row("modifier count under qty", R"([{"unit_price":10,"modifiers":[{"qty":"2","price_adjustment":-5}]}])", "{}",
            "", 0);
        // With both keys present quantity wins: 100 + 2 x 10 = 120. Going by qty it would be 150.
        row("modifier count as text beside qty",
            R"([{"unit_price":100,"modifiers":[{"quantity":"2","qty":5,"price_adjustment":10}]}])", "{}", "", 120);
        // The paid amount is measured against the total worked out from "3.0", so 3000 is exactly
        // enough and not too much.
        row("paid as counted", R"([{"unit_price":1000,"quantity":"3.0"}])", R"({"paid_amount":3000})", "", 3000);
        // A null unit_price counts as missing, and the older key price is read instead.
        row("price under its old key", R"([{"unit_price":null,"price":12}])", "{}", "", 12);
        row("count with a fraction", R"([{"unit_price":1,"quantity":"2.5"}])", "{}", count);
        row("count of nothing", R"([{"unit_price":1,"quantity":0}])", "{}", count);
        // The upper bound is inclusive: 1000 passed in a row above, 1001 does not.
        row("count past a thousand", R"([{"unit_price":1,"quantity":1001}])", "{}", count);
        row("count that is a word", R"([{"unit_price":1,"quantity":"two"}])", "{}", count);
        // A modifier's count follows the rules of an item's count and is refused in the same
        // words.
        row("modifier count with a fraction", R"([{"unit_price":1,"modifiers":[{"quantity":1.5}]}])", "{}", count);
        // A flag is no number: true must not slip through as a price of 1.
        row("price that is a flag", R"([{"unit_price":true}])", "{}", price);
        row("price past any bill", R"([{"unit_price":1e12}])", "{}", price);
        // The price is checked under whichever key it was read, so the older key is no way around
        // the lower bound.
        row("old key's price below nothing", R"([{"unit_price":null,"price":-1}])", "{}", price);
        // Negative adjustments are allowed, as above, but their size is bounded in both
        // directions.
        row("adjustment past any bill", R"([{"unit_price":1,"modifiers":[{"price_adjustment":-2e11}]}])", "{}", price);
        row("line discount as junk", R"([{"unit_price":1,"discount_amount":"x"}])", "{}", amount);
        // Text is read as a number first and then held against the bounds, so "-1" is refused as
        // -1 would be.
        row("tax below nothing", tea, R"({"tax_amount":"-1"})", amount);
        row("tip past any bill", tea, R"({"tip":1e12})", amount);
        // The figures inside each payment are checked too, not just those of the order itself.
        row("payment tip as a list", tea, R"({"payments":[{"amount":10,"tip":[1]}]})", amount);
        // The tea row costs 2 x 1000 = 2000, so this is over by one hundredth; no slack is given.
        row("paid more than it costs", tea, R"({"paid":2000.01})",
            QStringLiteral("مبلغ پرداخت\u200cشده بیش از مبلغ سفارش است"));
    }
    void workerFiguresAreChecked() {
        QFETCH(QByteArray, items);
        QFETCH(QByteArray, extra);
        QFETCH(QString, refusal);
        QFETCH(double, total);
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        // The extra keys form the body, and status and items are added on top, so a row needs to
        // name just what it is about.
        Json body = qiro::common::json::parseStrict(extra);
        body["status"] = "pending";
        body["items"] = qiro::common::json::parseStrict(items);
        // Sent through the real route, so the HTTP status and the wording a worker gets are
        // checked along with the figures.
        const Answer answer = send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders"), bytes(body));
        if (refusal.isEmpty()) {
            QCOMPARE(answer.status, 201);
            QCOMPARE(answer.body["data"]["total"].get<double>(), total);
        } else {
            QCOMPARE(answer.status, 400);
            QCOMPARE(text(answer.body, "error"), refusal);
        }
    }

    // ---- creation through the routes ----

    // A worker's order the agent could not take goes to the cloud under the id only the hub knows: the
    // cloud makes no job from it. Once the sync names the cloud's id it is printed again under that id,
    // once; an order the agent printed, or may have printed, is not.
    void printUnderLocalIdIsRepeatedUnderCloudId_data() {
        // Plain numbers pick the answer the printer gives to the first print; the test turns them
        // into a PrintResult.
        QTest::addColumn<int>("mode"); // 0 through the cloud, 1 failed, 2 printed here, 3 uncertain
        QTest::addColumn<bool>("renamedFirst");
        QTest::addColumn<int>("again");
        QTest::newRow("through the cloud, renamed after") << 0 << false << 1;
        QTest::newRow("through the cloud, renamed before it answered") << 0 << true << 1;
        QTest::newRow("no agent, no cloud") << 1 << false << 1;
        QTest::newRow("printed by the agent") << 2 << false << 0;
        QTest::newRow("agent's answer lost") << 3 << false << 0;
    }
    // The first print goes out under c-1, the rename to srv-1 follows or comes in the midst of it,
    // and the number of prints tells whether a second one was owed.
    void printUnderLocalIdIsRepeatedUnderCloudId() {
        QFETCH(int, mode);
        QFETCH(bool, renamedFirst);
        QFETCH(int, again);
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        printers::PrintResult r;
        r.success = mode == 0 || mode == 2;
        // A print can succeed in two ways: the agent took it here, or it was passed to the cloud.
        // The second still leaves a print owed, because the cloud does not know c-1.
        r.deliveryMode = mode == 0 ? printers::PrintDeliveryMode::cloudFallback : printers::PrintDeliveryMode::localLan;
        r.outcome = mode == 1   ? printers::PrintOutcome::failed
                    : mode == 3 ? printers::PrintOutcome::uncertain
                                : printers::PrintOutcome::complete;
        r.isUncertain = mode == 3;
        // A destination that accepted is the proof that paper came out here, so nothing is owed
        // after it.
        if (mode == 2) r.acceptedDestinations = {QStringLiteral("kitchen")};
        hub.printer.result = r;
        if (renamedFirst) {
            // The cloud's answer to the push lands while the print is still out.
            hub.printer.beforeAnswer = [&hub] {
                // Emitted by hand in place of a real sync, from inside the first print. At that
                // moment it is not known yet whether the print will be owed, so the hub must
                // remember the rename until the answer is there.
                emit hub.engine->orderRenamed(QStringLiteral("c-1"), QStringLiteral("srv-1"), 100);
            };
        }
        // An order placed as confirmed is printed at once; a pending one would wait for its
        // confirmation.
        Json body = orderBody(QStringLiteral("c-1"), QStringLiteral("confirmed"));
        body["print_attempt_id"] = "att-1";
        const Answer placed = send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders"), bytes(body));
        QCOMPARE(placed.status, 201);
        settle();
        QCOMPARE(hub.printer.received.front().id, QStringLiteral("c-1"));
        // From here on a print counts as answered by the agent itself, so the repeated one is not
        // seen as another that went through the cloud.
        hub.printer.result.deliveryMode = printers::PrintDeliveryMode::localLan;
        // Otherwise the hook would emit the rename again during the second print.
        hub.printer.beforeAnswer = nullptr;
        if (!renamedFirst) emit hub.engine->orderRenamed(QStringLiteral("c-1"), QStringLiteral("srv-1"), 100);
        settle();
        // One print under the local id, plus one more if it was owed.
        QCOMPARE(int(hub.printer.received.size()), 1 + again);
        if (again) {
            QCOMPARE(hub.printer.received.back().id, QStringLiteral("srv-1"));
            // Its own attempt: the cloud would answer the first one's again.
            QCOMPARE(hub.printer.received.front().printAttemptId.value_or(QString()), QStringLiteral("att-1"));
            QVERIFY(hub.printer.received.back().printAttemptId != hub.printer.received.front().printAttemptId);
        }
        // Told of the rename again (a replayed push): still once.
        emit hub.engine->orderRenamed(QStringLiteral("c-1"), QStringLiteral("srv-1"), 100);
        settle();
        // In the failed mode the second print fails as well, but its next try waits for the clock,
        // which stands still in this test.
        QCOMPARE(int(hub.printer.received.size()), 1 + again);
    }

    // Owed when the station stops before the sync names the order: the next start prints it, once.
    void printOwedBeforeARestartIsMadeAfterIt() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        {
            Station hub(dir.path(), clock);
            hub.load();
            // The agent is out of reach and the cloud does not take the order, so the print under
            // c-1 stays owed when this run ends.
            hub.printer.result.success = false;
            hub.printer.result.outcome = printers::PrintOutcome::failed;
            hub.printer.result.deliveryMode = printers::PrintDeliveryMode::localLan;
            const Answer placed = send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders"),
                                       bytes(orderBody(QStringLiteral("c-1"), QStringLiteral("confirmed"))));
            QCOMPARE(placed.status, 201);
            settle();
            QCOMPARE(int(hub.printer.received.size()), 1);
        }
        // A new Station brings a new FakePrinter, which starts without prints and answers with
        // success.
        Station hub(dir.path(), clock);
        hub.load();
        // The note of the owed print must have come from the database, since nothing else is left
        // of the first run.
        emit hub.engine->orderRenamed(QStringLiteral("c-1"), QStringLiteral("srv-1"), 100);
        settle();
        QCOMPARE(int(hub.printer.received.size()), 1);
        // The single print of this run bears the cloud's id; c-1 itself is not printed again at
        // the start.
        QCOMPARE(hub.printer.received.back().id, QStringLiteral("srv-1"));
        emit hub.engine->orderRenamed(QStringLiteral("c-1"), QStringLiteral("srv-1"), 100);
        settle();
        // The note is dropped once the print is made, so a replayed rename finds nothing owed.
        QCOMPARE(int(hub.printer.received.size()), 1);
    }

    // The print owed under the cloud's id that finds neither the agent nor the
    // cloud (the agent restarting during an outage) is made again a little
    // later, until something takes it; then never again, also after a restart.
    void printOwedUnderTheCloudsIdIsMadeAgainUntilTaken() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        {
            Station hub(dir.path(), clock);
            hub.load();
            // The printer keeps failing until the test says otherwise, so the attempts can be
            // counted one by one.
            hub.printer.result.success = false;
            hub.printer.result.outcome = printers::PrintOutcome::failed;
            hub.printer.result.deliveryMode = printers::PrintDeliveryMode::localLan;
            const Answer placed = send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders"),
                                       bytes(orderBody(QStringLiteral("c-1"), QStringLiteral("confirmed"))));
            QCOMPARE(placed.status, 201);
            settle();
            emit hub.engine->orderRenamed(QStringLiteral("c-1"), QStringLiteral("srv-1"), 100);
            settle();
            // The first print under c-1 and the one under srv-1; both failed, and the next attempt
            // now waits for the clock.
            QCOMPARE(int(hub.printer.received.size()), 2);
            // A replayed rename while the next attempt waits adds none.
            emit hub.engine->orderRenamed(QStringLiteral("c-1"), QStringLiteral("srv-1"), 100);
            settle();
            QCOMPARE(int(hub.printer.received.size()), 2);
            // The waiting runs on the fake clock: five seconds on, the third print is made, and it
            // fails too.
            clock.advance(std::chrono::seconds(5));
            settle();
            QCOMPARE(int(hub.printer.received.size()), 3);
            QCOMPARE(hub.printer.received.back().id, QStringLiteral("srv-1"));
            // From now on the kitchen takes what it is sent, so the next attempt is the last.
            hub.printer.result.success = true;
            hub.printer.result.outcome = printers::PrintOutcome::complete;
            hub.printer.result.acceptedDestinations = {QStringLiteral("kitchen")};
            // Ten more seconds bring the fourth print, which is taken.
            clock.advance(std::chrono::seconds(10));
            settle();
            QCOMPARE(int(hub.printer.received.size()), 4);
            // Far longer than the waits before, so an attempt still planned would show up here.
            clock.advance(std::chrono::minutes(10));
            settle();
            QCOMPARE(int(hub.printer.received.size()), 4);
        }
        Station hub(dir.path(), clock);
        hub.load();
        settle();
        // The second run must find nothing owed on disk. The clock is moved on as well, in case an
        // attempt had been planned at the start and not made at once.
        clock.advance(std::chrono::minutes(2));
        settle();
        QCOMPARE(int(hub.printer.received.size()), 0);
    }

    void workerOrderIsStoredQueuedPrintedAndAnnouncedOnce() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        const quint16 port = hub.routes.port();

        Json body = orderBody(QStringLiteral("c-1"), QStringLiteral("confirmed"));
        // The body claims another device and another origin. The hub must overwrite both with what
        // it knows of the caller, or a worker could place orders in another's name.
        body["device_id"] = "w2";
        body["origin"] = "local_desktop";
        const Answer first = send(port, "POST", QStringLiteral("/api/lan/orders"), bytes(body));
        QCOMPARE(first.status, 201);
        const Json &data = first.body["data"];
        // The client order id serves as the order's id until the cloud gives one.
        QCOMPARE(text(data, "id"), QStringLiteral("c-1"));
        QCOMPARE(data["order_number"].get<int>(), 100);
        QCOMPARE(hub.events.names(), QStringList{QStringLiteral("new_order")});
        // A reference into the vector of events, good just until the next event is stored; it is
        // not used after the replay.
        const Json &announced = hub.events.events[0].data;
        QCOMPARE(text(announced, "origin"), QStringLiteral("worker"));
        QCOMPARE(text(announced, "placed_by_device_id"), QStringLiteral("w1")); // the caller's, not the body's
        QCOMPARE(hub.queue(), QStringList{QStringLiteral("c-1/create")});
        // The change that goes to the cloud names the caller as well, taken from the request's
        // headers and not from its body.
        QVERIFY(hub.queuePayloads().contains(QLatin1String("\"actor_user_id\":\"worker-user\"")));
        QVERIFY(hub.queuePayloads().contains(QLatin1String("\"initiator_role\":\"worker\"")));
        QCOMPARE(hub.printer.received.size(), std::size_t(1));
        QCOMPARE(hub.placed, QStringList{QStringLiteral("c-1")});
        QVERIFY(hub.db.getLocalOrderById(QStringLiteral("c-1")));

        // The same client order id again: the same order and nothing else.
        const Answer replay = send(port, "POST", QStringLiteral("/api/lan/orders"), bytes(body));
        // Answered like the first time, so a worker whose first answer got lost cannot tell the
        // difference and need not.
        QCOMPARE(replay.status, 201);
        QCOMPARE(replay.body["data"]["order_number"].get<int>(), 100);
        QCOMPARE(hub.events.events.size(), std::size_t(1));
        QCOMPARE(hub.queue().size(), 1);
        QCOMPARE(hub.printer.received.size(), std::size_t(1));
        QCOMPARE(hub.placed.size(), 1);
        // The replay took no number: the counter still stands at the first order's 100.
        QCOMPARE(hub.store().sequence(), 100);

        // A client order id that is another order's id is refused.
        Order cloud = cloudOrder(QStringLiteral("srv-9"), 4100, clock.now().toLocalTime());
        // Here id and client order id differ, so the clash below is with the id srv-9 and not with
        // a client order id, which would have been a replay.
        cloud.clientOrderId = QStringLiteral("c-9");
        hub.store().seedOrders({cloud});
        const Answer clash =
            send(port, "POST", QStringLiteral("/api/lan/orders"), bytes(orderBody(QStringLiteral("srv-9"))));
        QCOMPARE(clash.status, 409);
        // c-1 and srv-9; the refused order left nothing in the table or in the queue.
        QCOMPARE(hub.store().size(), 2);
        QCOMPARE(hub.queue().size(), 1);

        // Order creation needs waiter mode or the orders' manage right; a view right is no change.
        for (const char *rights : {"menu.view", "tables.view", "orders.view"}) {
            const Answer refused = send(port, "POST", QStringLiteral("/api/lan/orders"),
                                        bytes(orderBody(QStringLiteral("c-10"))), QString::fromLatin1(rights));
            QCOMPARE(refused.status, 403);
        }
        // An empty body is no JSON at all and is answered with 500, unlike the figures above,
        // which are refused with 400.
        QCOMPARE(send(port, "POST", QStringLiteral("/api/lan/orders"), "").status, 500);
    }

    // Orders that come together are numbered at once, committed without a
    // sync each and answered, announced and pushed only once the log's sync
    // (off the event thread, shared by them) has them on disk. A replay that
    // comes meanwhile waits for the same moment and takes no number.
    void workerOrdersWaitForTheDiskTogether() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        QStringList heard;
        // Notes the ids as they are announced, to compare with the order in which the calls were
        // made.
        hub.events.onEvent = [&](const LanEventPayload &e) { heard << text(e.data, "id"); };
        // A QCoro task starts running when it is called, so all four have done their first part by
        // the end of the loop, though none has been waited for.
        std::vector<QCoro::Task<Order>> calls;
        for (const char *id : {"c-1", "c-2", "c-3", "c-1"})
            calls.push_back(hub.orders->onCreateOrder(orderBody(QString::fromLatin1(id)), HubCaller::station()));
        // Numbered and written, but not on disk yet (the sync ends on this
        // thread's loop, which has not run): nobody has heard of them.
        QCOMPARE(hub.store().sequence(), 102);
        QVERIFY(!hub.db.allCommitsDurable());
        // The table in memory is held back as well, so a list read at this moment would not show
        // an order that a power cut could still take away.
        QCOMPARE(hub.store().size(), 0);
        QVERIFY(heard.isEmpty());
        QVERIFY(hub.placed.isEmpty());

        QList<int> numbers;
        for (auto &call : calls)
            numbers << int(*waitFor(std::move(call)).orderNumber);
        // Each call gets its own order back, in the order of the calls; the fourth shares the
        // first one's 100.
        QCOMPARE(numbers, (QList<int>{100, 101, 102, 100}));
        QCOMPARE(heard, (QStringList{QStringLiteral("c-1"), QStringLiteral("c-2"), QStringLiteral("c-3")}));
        QCOMPARE(hub.store().size(), 3);
        QCOMPARE(hub.placed.size(), 3);
        // Three changes for the cloud, as the replay queues none.
        QCOMPARE(hub.queue().size(), 3);
        for (const char *id : {"c-1", "c-2", "c-3"})
            QVERIFY(hub.db.getLocalOrderById(QString::fromLatin1(id)));
    }

    // The log's sync fails on the disk: the worker is answered at once that
    // the order may be held here (it used to wait for the station's next
    // commit), and so is its replay, with no second number; the order is
    // announced once a synced commit has it on disk.
    void aWorkerOrderTheDiskDidNotTakeIsAnsweredAtOnce() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        const quint16 port = hub.routes.port();
        // SQLite keeps its write-ahead log beside the database, under the same name with -wal
        // added.
        const QString wal = hub.connection.filePath() + "-wal";
        QVERIFY(QFile::exists(wal));
        // The connection keeps writing its open log; the path no longer opens.
        QVERIFY(QFile::rename(wal, wal + ".moved"));
        // The link points at itself and so cannot be opened. Commits still go through the file the
        // connection holds open, but a sync that opens the log by its path fails.
        QVERIFY(QFile::link(wal, wal));

        const QByteArray body = bytes(orderBody(QStringLiteral("c-1")));
        // The second pass is the worker's replay. It gets the same answer, and the counter shows
        // afterwards that it took no second number.
        for (int i = 0; i < 2; ++i) {
            const Answer refused = send(port, "POST", QStringLiteral("/api/lan/orders"), body);
            // 503 and not a plain refusal: the order is committed and may yet survive, so the
            // worker must not take it for lost and place it anew under another id.
            QCOMPARE(refused.status, 503);
            QVERIFY(text(refused.body, "error").contains(QStringLiteral("ممکن است ثبت شده باشد")));
        }
        QCOMPARE(hub.store().sequence(), 100);
        // Neither the workers nor the station's own prompt have heard of an order that may still
        // vanish.
        QVERIFY(hub.events.events.empty());
        QVERIFY(hub.placed.isEmpty());

        // Removes the link, not the log, which then gets its old name back.
        QFile::remove(wal);
        QVERIFY(QFile::rename(wal + ".moved", wal));
        // Any later commit that is synced will do, since it brings everything before it in the log
        // to disk. The table itself has no use.
        hub.db.transaction([&] { hub.db.database().exec("CREATE TABLE synced_now (k INTEGER)"); });
        QCOMPARE(hub.events.names(), QStringList{QStringLiteral("new_order")});
        // With the order on disk, the same request is an ordinary replay and gets the first
        // number, 100.
        const Answer replay = send(port, "POST", QStringLiteral("/api/lan/orders"), body);
        QCOMPARE(replay.status, 201);
        QCOMPARE(replay.body["data"]["order_number"].get<int>(), 100);
        QCOMPARE(hub.store().size(), 1);
    }

    void offlineBatchSkipsWhatIsNoOrder() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        const quint16 port = hub.routes.port();
        // The list below holds a bare number, which is skipped, then off-1, off-2 and off-1 again:
        // three answers for two orders.
        Json batch = Json::object();
        // The batch's orders wait for the disk together; the answers keep
        // the batch's order, and an order sent twice in it is one order.
        batch["orders"] = Json::array({1, orderBody(QStringLiteral("off-1")), orderBody(QStringLiteral("off-2")),
                                       orderBody(QStringLiteral("off-1"))});
        const Answer a = send(port, "POST", QStringLiteral("/api/lan/orders/sync-batch"), bytes(batch));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body["data"].size(), std::size_t(3));
        QStringList answered;
        // Id and number are joined so that one comparison checks both, and the order of the
        // answers too.
        for (const Json &o : a.body["data"])
            answered << text(o, "id") + u'#' + QString::number(o["order_number"].get<int>());
        QCOMPARE(answered,
                 (QStringList{QStringLiteral("off-1#100"), QStringLiteral("off-2#101"), QStringLiteral("off-1#100")}));
        // One create for each order; the second off-1 adds none.
        QCOMPARE(hub.queue(), (QStringList{QStringLiteral("off-1/create"), QStringLiteral("off-2/create")}));
        // An orders key that is no list is an error, while a missing one, below, is just an empty
        // batch.
        QCOMPARE(send(port, "POST", QStringLiteral("/api/lan/orders/sync-batch"), R"({"orders":"x"})").status, 500);
        const Answer empty = send(port, "POST", QStringLiteral("/api/lan/orders/sync-batch"), "{}");
        QCOMPARE(empty.status, 200);
        QCOMPARE(empty.body["data"].size(), std::size_t(0));

        // The day's list, newest first, filtered by the order type.
        const Answer list = send(port, "GET", QStringLiteral("/api/lan/orders?order_type=dine_in"));
        QCOMPARE(list.status, 200);
        QCOMPARE(list.body["data"].size(), std::size_t(2));
        QCOMPARE(send(port, "GET", QStringLiteral("/api/lan/orders?order_type=delivery")).body["data"].size(),
                 std::size_t(0));
    }

    // ---- status changes ----

    void statusChange_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("http");
        QTest::addColumn<QString>("after");
        // Empty for a refused change, which must announce nothing.
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("prints");

        QTest::newRow("no status") << "pending"
                                   << "{}" << 400 << "pending"
                                   << "" << 0;
        QTest::newRow("unknown status") << "pending"
                                        << R"({"status":"eaten"})" << 400 << "pending"
                                        << "" << 0;
        // Confirming is the step that sends the order to the kitchen, hence the one print.
        QTest::newRow("confirm") << "pending"
                                 << R"({"status":"confirmed"})" << 200 << "confirmed"
                                 << "order_status_changed" << 1;
        // Setting the same status again is accepted and announced but prints nothing, so a
        // repeated request costs no second ticket.
        QTest::newRow("same status") << "confirmed"
                                     << R"({"status":"confirmed"})" << 200 << "confirmed"
                                     << "order_status_changed" << 0;
        // A new attempt id says that a print is really wanted, so the unchanged status does not
        // hold it back.
        QTest::newRow("same status, new attempt")
            << "confirmed"
            << R"({"status":"confirmed","print_attempt_id":"again-1"})" << 200 << "confirmed"
            << "order_status_changed" << 1;
        // Cancelling has an event name of its own, which workers can tell apart from other status
        // changes.
        QTest::newRow("cancel") << "preparing"
                                << R"({"status":"cancelled"})" << 200 << "cancelled"
                                << "order_cancelled" << 0;
        // Delivered and cancelled are final: the request is well formed, so the answer is 409 for
        // the conflict and not 400.
        QTest::newRow("out of delivered") << "delivered"
                                          << R"({"status":"pending"})" << 409 << "delivered"
                                          << "" << 0;
        QTest::newRow("out of cancelled") << "cancelled"
                                          << R"({"status":"confirmed"})" << 409 << "cancelled"
                                          << "" << 0;
    }

    void statusChange() {
        QFETCH(QString, from);
        QFETCH(QString, body);
        QFETCH(int, http);
        QFETCH(QString, after);
        QFETCH(QString, event);
        QFETCH(int, prints);

        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, clock.now().toLocalTime(), from)});
        // Leaves out whatever the seeding announced, so the names below belong to the change
        // alone.
        hub.events.events.clear();
        // Taken before the request, so a refused change can be shown to have queued nothing.
        const QStringList queuedBefore = hub.queue();

        const Answer a = send(hub.routes.port(), "PATCH", QStringLiteral("/api/lan/orders/o1/status"), body.toUtf8());
        QCOMPARE(a.status, http);
        QCOMPARE(hub.store().getOrder(QStringLiteral("o1"))->status, after);
        QCOMPARE(int(hub.printer.received.size()), prints);
        // A refused change must leave no trace: no event, and a queue as it was.
        if (http != 200) {
            QVERIFY(hub.events.events.empty());
            QCOMPARE(hub.queue(), queuedBefore);
            return;
        }
        QCOMPARE(hub.events.names(), QStringList{event});
        const Json &data = hub.events.events[0].data;
        // The caller's device, from the request's header, so the worker that made the change can
        // recognise it as its own.
        QCOMPARE(text(data, "actor_device_id"), QStringLiteral("w1"));
        QCOMPARE(text(data, "initiator_role"), QStringLiteral("worker"));
        QCOMPARE(hub.queue(), QStringList{QStringLiteral("o1/update_status")});
        // The mark says that the cloud has yet to hear of this change. While it stands, a cloud
        // copy with another status does not replace the hub's.
        QVERIFY(hub.store().isPendingLocal(QStringLiteral("o1")));
    }

    void statusRoutesAndRights() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, clock.now().toLocalTime(), "pending")});
        const quint16 port = hub.routes.port();
        // The order exists but the path under it does not. The answer is 404 as for an unknown
        // order, but in other words, so the two mistakes can be told apart.
        const Answer items = send(port, "PATCH", QStringLiteral("/api/lan/orders/o1/items"), "");
        QCOMPARE(items.status, 404);
        QCOMPARE(text(items.body, "error"), QStringLiteral("مسیر نامعتبر است"));
        const Answer missing = send(port, "PATCH", QStringLiteral("/api/lan/orders/zz"), R"({"status":"ready"})");
        QCOMPARE(missing.status, 404);
        QCOMPARE(text(missing.body, "error"), QStringLiteral("سفارش یافت نشد"));
        // Waiter access alone does not allow this change; send() normally adds the right to manage
        // orders.
        QCOMPARE(
            send(port, "PATCH", QStringLiteral("/api/lan/orders/o1"), R"({"status":"ready"})", "waiter.access").status,
            403);

        // Two changes in the same millisecond are two queued changes.
        QCOMPARE(send(port, "PATCH", QStringLiteral("/api/lan/orders/o1"), R"({"status":"preparing"})").status, 200);
        QCOMPARE(send(port, "PATCH", QStringLiteral("/api/lan/orders/o1"), R"({"status":"ready"})").status, 200);
        // The first change is queued under the order's own id and the second gets a suffix, #q2.
        // Without it the two would share one key, and one of them would be lost.
        QCOMPARE(hub.queue(), (QStringList{QStringLiteral("o1/update_status"), QStringLiteral("o1#q2/update_status")}));
    }

    // ---- payments ----

    void payment_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("http");
        // What the order has as paid afterwards, 0 when nothing was recorded.
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("prints");

        // Without an amount the payment covers all that is due, 250000. Paying a pending order in
        // full also confirms it, and the confirmation prints.
        QTest::newRow("the rest") << "pending"
                                  << "{}" << 200 << 250000.0 << "confirmed" << 1;
        // Text is read as a number. A part payment leaves the order pending, so nothing is
        // printed.
        QTest::newRow("part, as text") << "pending"
                                       << R"({"amount":"100000"})" << 200 << 100000.0 << "pending" << 0;
        QTest::newRow("unreadable") << "pending"
                                    << R"({"amount":"abc"})" << 400 << 0.0 << "pending" << 0;
        QTest::newRow("zero") << "pending"
                              << R"({"amount":0})" << 400 << 0.0 << "pending" << 0;
        QTest::newRow("negative") << "pending"
                                  << R"({"paid_amount":-5})" << 400 << 0.0 << "pending" << 0;
        // Text such as inf or nan can be read as a double, so a bare check that it parses would
        // let it in. NaN also fails every comparison, which is why it needs a check of its own.
        QTest::newRow("infinite") << "pending"
                                  << R"({"amount":"inf"})" << 400 << 0.0 << "pending" << 0;
        QTest::newRow("not a number") << "pending"
                                      << R"({"amount":"nan"})" << 400 << 0.0 << "pending" << 0;
        // One more than the 250000 due; the payment is refused whole and not cut down to the rest.
        QTest::newRow("more than is due") << "pending"
                                          << R"({"amount":250001})" << 400 << 0.0 << "pending" << 0;
        QTest::newRow("past any sum") << "pending"
                                      << R"({"amount":1e308})" << 400 << 0.0 << "pending" << 0;
        // The tip is checked along with the amount: a valid 10 does not save the request.
        QTest::newRow("negative tip") << "pending"
                                      << R"({"amount":10,"tip":-1e308})" << 400 << 0.0 << "pending" << 0;
        QTest::newRow("tip as text") << "pending"
                                     << R"({"amount":10,"tip":"x"})" << 400 << 0.0 << "pending" << 0;
        // A failed payment is a valid report: it is recorded, announced and queued, but adds
        // nothing to what is paid.
        QTest::newRow("failed payment") << "pending"
                                        << R"({"status":"failed"})" << 200 << 0.0 << "pending" << 0;
        // The status can move on with a part payment when the request asks for it; going straight
        // to preparing prints nothing here.
        QTest::newRow("advance") << "pending"
                                 << R"({"amount":1000,"advance_to_status":"preparing"})" << 200 << 1000.0 << "preparing"
                                 << 0;
        // A target behind the present status is passed over rather than refused: the money counts
        // and the order stays ready.
        QTest::newRow("target below the order's")
            << "ready"
            << R"({"amount":1000,"advance_to_status":"confirmed"})" << 200 << 1000.0 << "ready" << 0;
        // A target that is no status refuses the request as a whole, so no payment is recorded
        // either.
        QTest::newRow("unknown target") << "pending"
                                        << R"({"target_status":"eaten"})" << 400 << 0.0 << "pending" << 0;
        // Reopening a final order is a conflict, and the payment that came with it is not
        // recorded.
        QTest::newRow("reopen delivered") << "delivered"
                                          << R"({"target_status":"preparing"})" << 409 << 0.0 << "delivered" << 0;
        // A delivered order can still be paid, but it keeps its status and prints no ticket.
        QTest::newRow("pay delivered") << "delivered"
                                       << "{}" << 200 << 250000.0 << "delivered" << 0;
    }

    void payment() {
        QFETCH(QString, from);
        QFETCH(QString, body);
        QFETCH(int, http);
        QFETCH(double, paid);
        QFETCH(QString, after);
        QFETCH(int, prints);

        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, clock.now().toLocalTime(), from)});
        hub.events.events.clear();

        const Answer a = send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders/o1/payments"), body.toUtf8());
        QCOMPARE(a.status, http);
        const Order order = *hub.store().getOrder(QStringLiteral("o1"));
        // An exact comparison of doubles is fine here, as the sums are whole numbers a double
        // holds exactly.
        QCOMPARE(order.paidAmount, paid);
        QCOMPARE(order.status, after);
        QCOMPARE(int(hub.printer.received.size()), prints);
        // Each refusal comes before the first change: no payment on the order, no event, nothing
        // queued.
        if (http != 200) {
            QVERIFY(order.payments.empty());
            QVERIFY(hub.events.events.empty());
            QVERIFY(hub.queue().isEmpty());
            return;
        }
        QCOMPARE(hub.events.names(), QStringList{QStringLiteral("order_payment_recorded")});
        // One queued change, even where the payment moved the status as well.
        QCOMPARE(hub.queue(), QStringList{QStringLiteral("o1/record_payment")});
    }

    // A payment on an order confirmed before prints as well, and so does the
    // same payment sent again; the recent-print mark keeps a quick repeat to
    // the one ticket.
    void aPaymentOnAConfirmedOrderPrints() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        // The builder is called directly because cloudOrder has no way to set the payment status.
        Json unpaid = orderBody({}, QStringLiteral("confirmed"));
        unpaid["payment_status"] = "unpaid";
        orders::OrderBuildOptions o;
        o.orderNumber = 4100;
        o.now = clock.now().toLocalTime();
        o.fallbackBranchId = QStringLiteral("b1");
        hub.store().seedOrders({orders::OrderPayloadBuilder::build(QStringLiteral("o1"), unpaid, o)});
        // Each call sends the same operation_id, so to the hub it is one payment that arrives
        // several times.
        const auto pay = [&] {
            return send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders/o1/payments"),
                        R"({"amount":1000,"operation_id":"op-1"})")
                .status;
        };
        QCOMPARE(pay(), 200);
        QCOMPARE(hub.store().getOrder(QStringLiteral("o1"))->status, QStringLiteral("confirmed"));
        QCOMPARE(int(hub.printer.received.size()), 1);
        QCOMPARE(pay(), 200); // the same payment within the mark's 10 s
        QCOMPARE(int(hub.printer.received.size()), 1);
        // One second past the mark, so the repeat prints again although it records nothing new.
        clock.advance(std::chrono::seconds(11));
        QCOMPARE(pay(), 200);
        QCOMPARE(int(hub.printer.received.size()), 2);
        // Three requests but one payment: the operation id keeps the sum at 1000 and the queue at
        // one row.
        QCOMPARE(hub.store().getOrder(QStringLiteral("o1"))->paidAmount, 1000.0);
        QCOMPARE(hub.queue(), QStringList{QStringLiteral("o1/record_payment")});
    }

    void paymentKeepsOnlyTheCardsLastDigitsAndIsRecordedOnce() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, clock.now().toLocalTime(), "pending")});
        hub.events.events.clear();
        // The number is sent with dashes, as a person would type it.
        const QByteArray body = R"({"amount":100000,"card_pan":"6037-9912-3456-5678","operation_id":"op-1"})";
        const Answer a = send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders/o1/payments"), body);
        QCOMPARE(a.status, 200);
        QVERIFY(text(a.body["data"], "card_pan").endsWith(QLatin1String("5678")));
        const QString full = QStringLiteral("60379912");
        // The first eight digits without dashes. They must not turn up in the answer, the event,
        // the queue or the stored orders.
        QString everywhere = QString::fromStdString(a.body.dump()) +
                             QString::fromStdString(hub.events.events.at(0).data.dump()) + hub.queuePayloads() +
                             hub.storedOrders();
        // The dashes are taken out of the gathered text too, so a number kept in the form it was
        // sent in would be found as well.
        everywhere.remove(u'-');
        QVERIFY(!everywhere.contains(full));
        QVERIFY(hub.queuePayloads().contains(QLatin1String("\"actor_device_id\":\"w1\"")));

        // The same operation id again is answered with the payment already recorded: no second
        // event, no second queue row, and the paid sum is still 100000.
        const Answer again = send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders/o1/payments"), body);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body["data"]["paid_amount"].get<double>(), 100000.0);
        QCOMPARE(hub.events.events.size(), std::size_t(1));
        QCOMPARE(hub.queue().size(), 1);
        QCOMPARE(send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders/zz/payments"), "{}").status, 404);
    }

    // A payment this station took reaches the workers with the new payment,
    // as one taken through the hub does.
    void aPaymentTakenHereCarriesThePayment() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        Order order = cloudOrder(QStringLiteral("o1"), 4100, clock.now().toLocalTime(), "pending");
        orders::OrderPayment first;
        first.id = QStringLiteral("pay-1");
        first.amount = 50000;
        first.status = QStringLiteral("success");
        // The store knows the order with this one payment. The copy handed in later has two, and
        // the hub must find out by itself which is new.
        order.payments = {first};
        hub.store().seedOrders({order});
        hub.events.events.clear();
        orders::OrderPayment second = first;
        second.id = QStringLiteral("pay-2");
        second.paymentMethod = QStringLiteral("card");
        order.payments.push_back(second);
        // The call the station's own change comes in by. It takes the whole changed order and no
        // word of what happened to it.
        hub.store().acceptStationChange(order);
        QCOMPARE(hub.events.names(), QStringList{QStringLiteral("order_payment_recorded")});
        const Json &data = hub.events.events.at(0).data;
        QVERIFY(data.contains("payment"));
        // pay-2 and not pay-1: the event carries the payment that was not there before, though
        // both have the same amount.
        QCOMPARE(text(data["payment"], "id"), QStringLiteral("pay-2"));
        QCOMPARE(text(data["payment"], "payment_method"), QStringLiteral("card"));
        QVERIFY(data.contains("actor_device_id"));
    }

    void nonFiniteTotalIsNoTotal() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        Order odd = cloudOrder(QStringLiteral("o1"), 4100, clock.now().toLocalTime(), "pending");
        // JSON cannot express infinity, so the event must say null, "no total", for the workers to
        // be able to read it.
        odd.total = std::numeric_limits<double>::infinity();
        hub.store().seedOrders({odd});
        hub.events.events.clear();
        hub.store().updateOrderStatusLocal(QStringLiteral("o1"), QStringLiteral("ready"), std::nullopt,
                                           HubCaller::station());
        QCOMPARE(hub.events.events.size(), std::size_t(1));
        QVERIFY(hub.events.events[0].data["total"].is_null());
        // A change made as HubCaller::station() is marked as the station's own, where a request
        // over the routes is marked as a worker's.
        QCOMPARE(text(hub.events.events[0].data, "origin"), QStringLiteral("local_desktop"));
    }

    // ---- cloud copies and renames ----

    void mergeNeverMovesAHubOrderBack() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        const QDateTime now = clock.now().toLocalTime();
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, now, "confirmed")});
        // The copy lags behind the hub, as one fetched before the confirmation would; the status
        // further on is kept.
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, now, "pending")});
        QCOMPARE(hub.store().getOrder(QStringLiteral("o1"))->status, QStringLiteral("confirmed"));
        hub.store().updateOrderStatusLocal(QStringLiteral("o1"), QStringLiteral("ready"), std::nullopt,
                                           HubCaller::station());
        // This copy is ahead, but the hub's own change to ready has not reached the cloud, so it
        // is not taken over yet.
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, now, "delivered")});
        QCOMPARE(hub.store().getOrder(QStringLiteral("o1"))->status, QStringLiteral("ready")); // pending here
        // A copy with the hub's own status shows that the change has arrived, which clears the
        // mark.
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, now, "ready")});
        QVERIFY(!hub.store().isPendingLocal(QStringLiteral("o1")));
        // The cloud copy of a hub order under its client id replaces the temporary entry.
        const Order temp = hub.store().createLocalOrder(orderBody(QStringLiteral("c-7"))).order;
        // The cloud's answer to c-7 has a new id and number; the client order id is the one link
        // between the two.
        Order accepted = cloudOrder(QStringLiteral("srv-7"), 4101, now, "pending");
        accepted.clientOrderId = QStringLiteral("c-7");
        hub.store().seedOrders({accepted});
        // Found under its former id, so a worker that has not heard of the rename can still reach
        // the order.
        QCOMPARE(hub.store().getOrder(QStringLiteral("c-7"))->id, QStringLiteral("srv-7"));
        // o1 and srv-7: the temporary entry was replaced, not joined by a second one.
        QCOMPARE(hub.store().size(), 2);
        QCOMPARE(temp.id, QStringLiteral("c-7"));
    }

    // A hub entry placed under the id the cloud's copy now carries is that
    // copy's twin, also when the copy names no client order id: one order is
    // left, in memory and on disk.
    void cloudCopyUnderAnEntrysClientIdReplacesIt() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        const QDateTime now = clock.now().toLocalTime();
        {
            Station hub(dir.path(), clock);
            hub.load();
            // Here the two are linked crosswise: the entry's client order id, u-1, is the copy's
            // id.
            Order placed = cloudOrder(QStringLiteral("temp_hub_1_abcde"), 100, now, "pending");
            placed.clientOrderId = QStringLiteral("u-1");
            hub.store().seedOrders({placed});
            Order copy = cloudOrder(QStringLiteral("u-1"), 4100, now, "confirmed");
            // Without a client order id the copy can be matched by its id alone, which is the case
            // under test.
            copy.clientOrderId.reset();
            hub.store().seedOrders({copy});
            QCOMPARE(hub.store().size(), 1);
            QCOMPARE(hub.store().getOrder(QStringLiteral("u-1"))->status, QStringLiteral("confirmed"));
            // The entry is gone under its temporary id too, not just hidden behind the copy.
            QVERIFY(!hub.store().getOrder(QStringLiteral("temp_hub_1_abcde")));
        }
        Station again(dir.path(), clock);
        again.load();
        QCOMPARE(again.store().size(), 1);
        // Counted in the database as well: a twin left there would come back at the next start.
        QCOMPARE(again.db.getLocalOrders().size(), std::size_t(1));
    }

    // An order is found under its id, its client order id, the id it had
    // before the cloud's and its short id; a cloud copy leaves no stale twin.
    void anOrderIsFoundUnderEachOfItsKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("found"); // empty: none
        QTest::newRow("id") << "srv-abcdefgh1"
                            << "srv-abcdefgh1";
        QTest::newRow("client order id") << "c-long-client-1"
                                         << "srv-abcdefgh1";
        // The short id is the first eight characters of the id in capitals: srv-abcdefgh1 gives
        // SRV-ABCD.
        QTest::newRow("short id") << "SRV-ABCD"
                                  << "srv-abcdefgh1";
        // The comparison is exact, so the same characters in lower case find nothing.
        QTest::newRow("short id, lower case") << "srv-abcd"
                                              << "";
        QTest::newRow("the hub's id before the cloud's") << "c-9"
                                                         << "srv-9";
        // Two cloud copies came with the client order id c-2, first srv-2, then srv-3. The later
        // one took the place, and the key leads to it.
        QTest::newRow("a twin's client order id") << "c-2"
                                                  << "srv-3";
        QTest::newRow("the replaced twin") << "srv-2"
                                           << "";
        // An id in the form a tablet might make, which no order here has.
        QTest::newRow("unknown") << "order_tablet-1_1700000000000_abcd"
                                 << "";
    }
    void anOrderIsFoundUnderEachOfItsKeys() {
        QFETCH(QString, key);
        QFETCH(QString, found);
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        const QDateTime now = clock.now().toLocalTime();
        Order first = cloudOrder(QStringLiteral("srv-abcdefgh1"), 4100, now);
        first.clientOrderId = QStringLiteral("c-long-client-1");
        Order twin = cloudOrder(QStringLiteral("srv-2"), 4101, now);
        twin.clientOrderId = QStringLiteral("c-2");
        hub.store().seedOrders({first, twin});
        Order again = cloudOrder(QStringLiteral("srv-3"), 4102, now);
        again.clientOrderId = QStringLiteral("c-2");
        // Seeded in a second call, so it meets srv-2 in the table and must replace it there.
        hub.store().seedOrders({again});
        hub.store().createLocalOrder(orderBody(QStringLiteral("c-9")));
        // Gives the hub's own order the cloud's id; c-9 must go on leading to it.
        hub.store().updateOrderId(QStringLiteral("c-9"), QStringLiteral("srv-9"), 4103);
        // srv-abcdefgh1, srv-3 and srv-9. Keys that lead to the same order do not add to the
        // count.
        QCOMPARE(hub.store().size(), 3);
        const std::optional<Order> order = hub.store().getOrder(key);
        QCOMPARE(order ? order->id : QString(), found);
    }

    // The cloud's copy of a hub order can come (its event) before the sync
    // that placed it renames the hub's row: the order stays one order, with
    // the restart before or after the rename.
    void cloudCopyBeforeTheRenameLeavesOneOrder_data() {
        QTest::addColumn<bool>("restartFirst");
        QTest::newRow("rename, then restart") << false;
        QTest::newRow("restart, then rename") << true;
    }
    void cloudCopyBeforeTheRenameLeavesOneOrder() {
        QFETCH(bool, restartFirst);
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        // Takes the station as a parameter because the sync runs in either the first or the second
        // run.
        const auto syncAccepts = [](Station &hub) {
            cloudAccepts(hub, QStringLiteral("srv-8"), 4101);
            hub.net.set(true);
            waitFor(hub.engine->triggerSync());
            settle();
        };
        {
            Station hub(dir.path(), clock);
            hub.load();
            // Placed through HubOrders and not on the store, so that the push to the cloud is
            // queued as well.
            const Order placed =
                waitFor(hub.orders->onCreateOrder(orderBody(QStringLiteral("c-8")), HubCaller::station()));
            settle();
            Order accepted = cloudOrder(QStringLiteral("srv-8"), 4101, clock.now().toLocalTime(), "pending");
            accepted.clientOrderId = placed.id;
            // The cloud's copy comes while the push is still waiting in the queue, so the row now
            // has its new id before the sync knows of it.
            hub.store().seedOrders({accepted});
            QCOMPARE(hub.store().size(), 1);
            if (!restartFirst) syncAccepts(hub);
        }
        Station again(dir.path(), clock);
        again.load();
        QCOMPARE(again.store().size(), 1);
        // Pushes the change left in the queue by the first run. Its rename finds the order already
        // under srv-8 and must not make a second one.
        if (restartFirst) syncAccepts(again);
        QVERIFY(again.queue().isEmpty());
        QCOMPARE(again.store().size(), 1);
        // One row on disk too, in both orders of events.
        QCOMPARE(again.db.getLocalOrders().size(), std::size_t(1));
        QCOMPARE(again.store().getOrder(QStringLiteral("c-8"))->id, QStringLiteral("srv-8"));
    }

    // A merge writes back only what it changed: a row the station changed
    // since (a payment or status kept by the orders repository) stays.
    void mergeWritesBackOnlyTheRowsItChanged() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        const QDateTime now = clock.now().toLocalTime();
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, now, "pending"),
                                cloudOrder(QStringLiteral("o2"), 4101, now, "pending")});
        // Changes the row directly in the database, past the store, which still holds o2 as
        // pending in memory.
        Json changedHere = cloudOrder(QStringLiteral("o2"), 4101, now, "pending").toJson();
        changedHere["status"] = "cancelled";
        hub.db.upsertLocalOrder(changedHere);
        // Touches o1 alone. If the whole table were written back, the store's stale pending would
        // overwrite the cancelled o2.
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, now, "confirmed")});
        // Reads from the database and not from the store, as the two differ here on purpose.
        const auto row = [&](const QString &id) {
            return QString::fromStdString(hub.db.getLocalOrderById(id)->value("status", std::string()));
        };
        QCOMPARE(row(QStringLiteral("o1")), QStringLiteral("confirmed"));
        QCOMPARE(row(QStringLiteral("o2")), QStringLiteral("cancelled"));
    }

    void cloudAcceptanceRenamesTheOrder() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        // No client id is given, so the order starts under an id the hub made.
        const Order order = waitFor(hub.orders->onCreateOrder(orderBody(), HubCaller::station()));
        settle();
        QCOMPARE(hub.queue(), QStringList{order.id + QStringLiteral("/create")});

        cloudAccepts(hub, QStringLiteral("srv-1"), 57);
        hub.events.events.clear();
        // The cloud's answer is set up first; once the network is on, the queue may be sent.
        hub.net.set(true);
        waitFor(hub.engine->triggerSync());
        settle();
        const auto renamed = hub.store().getOrder(QStringLiteral("srv-1"));
        QVERIFY(renamed);
        QCOMPARE(renamed->orderNumber.value_or(0), 57);
        QCOMPARE(hub.store().getOrder(order.id)->id, QStringLiteral("srv-1")); // the old id still finds it
        QCOMPARE(hub.events.names(), QStringList{QStringLiteral("order_id_updated")});
        // The event carries the former id, so a worker can find the entry it has to rename.
        QCOMPARE(text(hub.events.events[0].data, "old_id"), order.id);
        // The database row has the new id as well, so a restart would find the order under it.
        QVERIFY(hub.db.getLocalOrderById(QStringLiteral("srv-1")));
    }

    // The cloud announces the order the hub pushed: the workers already have
    // it, so it is merged and not announced again, before or after the rename.
    void cloudEchoOfAHubOrderIsNoSecondNewOrder_data() {
        QTest::addColumn<bool>("renamedFirst");
        QTest::newRow("after the rename") << true;
        QTest::newRow("before the rename") << false;
    }
    void cloudEchoOfAHubOrderIsNoSecondNewOrder() {
        QFETCH(bool, renamedFirst);
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        const Order placed = waitFor(hub.orders->onCreateOrder(orderBody(QStringLiteral("c-5")), HubCaller::station()));
        settle();
        QCOMPARE(hub.events.names(), QStringList{QStringLiteral("new_order")});
        Order cloud = cloudOrder(QStringLiteral("srv-5"), 4105, clock.now().toLocalTime(), "pending");
        cloud.clientOrderId = placed.id;
        // What the hub gets when it asks for srv-5: the event below brings just an id, and the
        // order itself has to be fetched.
        hub.cloudOrders.emplace(QStringLiteral("srv-5"), cloud);
        // The same rename in both rows, run either before or after the echo.
        const auto rename = [&] {
            cloudAccepts(hub, QStringLiteral("srv-5"), 4105);
            hub.net.set(true);
            waitFor(hub.engine->triggerSync());
            settle();
        };
        if (renamedFirst) rename();
        NotificationPayload echo;
        echo.type = NotificationType::newOrder;
        echo.orderId = QStringLiteral("srv-5");
        // Before the rename, the client order id is the one sign that srv-5 is the order the hub
        // already has as c-5.
        hub.orders->onCloudOrderEvent(echo);
        settle();
        if (!renamedFirst) rename();
        // The one announcement from the placing; neither the echo nor the rename adds another.
        QCOMPARE(hub.events.names().count(QStringLiteral("new_order")), 1);
        QCOMPARE(hub.store().size(), 1);
        QCOMPARE(hub.store().getOrder(placed.id)->id, QStringLiteral("srv-5"));

        // An order filed elsewhere is still announced.
        hub.cloudOrders.emplace(QStringLiteral("srv-6"),
                                cloudOrder(QStringLiteral("srv-6"), 4106, clock.now().toLocalTime(), "pending"));
        echo.orderId = QStringLiteral("srv-6");
        hub.orders->onCloudOrderEvent(echo);
        settle();
        // srv-6 matches no order here, so it is news to the workers.
        QCOMPARE(hub.events.names().count(QStringLiteral("new_order")), 2);
    }

    // What the workers hear of is on disk by then: a new order with its way
    // to the cloud, and a rename with its push settled. A reader of the file
    // sees only what was committed.
    void announcedChangesAreCommittedFirst() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        hub.cloud.available = true;
        hub.cloud.respond = [](const std::vector<SyncMutationEnvelope> &batch) {
            SyncBatchResult r;
            for (const auto &e : batch) {
                r.succeededIds << e.localId;
                r.serverIds.insert(e.localId, QStringLiteral("srv-1"));
                r.orderNumbers.insert(e.localId, 57);
            }
            return r;
        };
        hub.net.set(true);
        sqlite3 *handle = hub.db.database().handle();
        // The file's path is asked of SQLite itself, so the reader below is sure to open the same
        // database.
        const std::string file = sqlite3_db_filename(handle, "main");
        QStringList heard; // event, its order id, whether stored, rows queued
        hub.events.onEvent = [&](const LanEventPayload &e) {
            // Opens a connection of its own for each event. The hub's connection would see its own
            // uncommitted rows too and could prove nothing.
            qiro::common::sqlite::Database::Options options;
            options.readOnly = true;
            options.wal = false;
            auto reader = qiro::common::sqlite::Database::open(file, options);
            // A rename is looked up under the new id, which is the one the row must have by then.
            const QString id = text(e.data, e.event == u"order_id_updated" ? "new_id" : "id");
            auto stored = reader.prepare("SELECT COUNT(*) FROM local_orders WHERE id = ?");
            stored.bind(1, id);
            stored.step();
            auto queued = reader.prepare("SELECT COUNT(*) FROM sync_mutations");
            queued.step();
            // For example "new_order c-1 1 1" means: c-1 was announced, its row was stored, and
            // one change was waiting.
            heard << QStringLiteral("%1 %2 %3 %4")
                         .arg(e.event, id)
                         .arg(stored.get<std::int64_t>(0))
                         .arg(queued.get<std::int64_t>(0));
        };
        int commits = 0;
        // The comma expression counts and then returns 0. Any other value would make SQLite turn
        // the commit into a rollback.
        sqlite3_commit_hook(
            handle, [](void *n) { return ++*static_cast<int *>(n), 0; }, &commits);

        Json body = orderBody(QStringLiteral("c-1"), QStringLiteral("pending"));
        // Cloud and network are on already, so the push follows by itself and no triggerSync is
        // needed.
        QCOMPARE(send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders"), bytes(body)).status, 201);
        settle();
        // settle() does not wait for the thread that syncs the log, so this keeps trying until the
        // second event is there.
        QTRY_COMPARE(heard.size(), 2); // the rename, after the log's sync
        // Taken off before the count is checked, and because commits is destroyed before the hub,
        // which could still commit while it closes.
        sqlite3_commit_hook(handle, nullptr, nullptr);
        // The queue stands at 1 as the order is announced and at 0 as the rename is: each event
        // comes after the commit that holds all of its change.
        QCOMPARE(heard,
                 (QStringList{QStringLiteral("new_order c-1 1 1"), QStringLiteral("order_id_updated srv-1 1 0")}));
        // The order with its push, the push's mark, and the settling with the rename.
        QCOMPARE(commits, 3);
    }

    void cloudOrderEventsAreMergedAndRelayed() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        hub.cloudOrders.emplace(QStringLiteral("srv-3"),
                                cloudOrder(QStringLiteral("srv-3"), 4102, clock.now().toLocalTime(), "preparing"));
        NotificationPayload cloudEvent;
        cloudEvent.type = NotificationType::orderStatusChanged;
        cloudEvent.orderId = QStringLiteral("srv-3");
        // The same event but with an event name set, which is how the hub's own message comes
        // back; it must not fetch or merge anything.
        NotificationPayload ownEcho = cloudEvent;
        ownEcho.eventName = QStringLiteral("order_status_changed");
        hub.orders->onCloudOrderEvent(ownEcho);
        settle();
        QVERIFY(!hub.store().getOrder(QStringLiteral("srv-3")));

        hub.orders->onCloudOrderEvent(cloudEvent);
        settle();
        // The notification had no status in it, so preparing comes from the fetched order.
        QCOMPARE(hub.store().getOrder(QStringLiteral("srv-3"))->status, QStringLiteral("preparing"));
        QCOMPARE(hub.events.names(), QStringList{QStringLiteral("order_status_changed")});
        QCOMPARE(text(hub.events.events[0].data, "initiator_role"), QStringLiteral("cloud"));
        // What came from the cloud is not queued to be sent back to it.
        QVERIFY(hub.queue().isEmpty());
        QCOMPARE(hub.placed, QStringList{QStringLiteral("srv-3")}); // offered to the route set-up prompt

        // An order the cloud does not return is neither taken in nor offered.
        NotificationPayload unknown = cloudEvent;
        unknown.orderId = QStringLiteral("srv-9");
        // The fetch comes back empty, and the event ends there without an announcement.
        hub.orders->onCloudOrderEvent(unknown);
        settle();
        QVERIFY(!hub.store().getOrder(QStringLiteral("srv-9")));
        QCOMPARE(hub.placed.size(), 1);
        QCOMPARE(hub.events.events.size(), std::size_t(1));

        // A worker may print an order only the cloud knows.
        hub.cloudOrders.emplace(QStringLiteral("srv-4"),
                                cloudOrder(QStringLiteral("srv-4"), 4103, clock.now().toLocalTime(), "confirmed"));
        // The order is not in the hub's table, so the hub asks the cloud for it before it prints.
        QCOMPARE(send(hub.routes.port(), "POST", QStringLiteral("/api/lan/orders/srv-4/print"), "").status, 200);
        QCOMPARE(hub.printer.requests.at(0).first.id, QStringLiteral("srv-4"));
        QVERIFY(!hub.store().getOrder(QStringLiteral("srv-4"))); // printed, not taken into the table
    }

    // The orders repository's hub on this station: the station's own orders.
    void stationOrdersThroughTheRepositoryPort() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        // The test speaks to the hub through the interface the repository uses, so it relies on
        // nothing beyond that.
        orders::OrderHubPort &port = *hub.orders;
        QVERIFY(!port.isRunning());
        hub.load();
        QVERIFY(port.isRunning());
        const Order own = port.createLocalOrder(orderBody(QStringLiteral("pos-1"), QStringLiteral("confirmed")));
        QCOMPARE(own.orderNumber.value_or(0), 100);
        QCOMPARE(text(hub.events.events.at(0).data, "origin"), QStringLiteral("local_desktop"));
        // The scope's device, hub-user, and not the hub-device that the event stream gives as its
        // own.
        QCOMPARE(text(hub.events.events.at(0).data, "actor_device_id"), QStringLiteral("hub-user"));
        QVERIFY(hub.db.getLocalOrderById(QStringLiteral("pos-1")));
        // The same client id a second time returns the first order with its number 100; the other
        // status in the body is not taken over.
        QCOMPARE(port.createLocalOrder(orderBody(QStringLiteral("pos-1"))).orderNumber.value_or(0), 100);
        QCOMPARE(hub.events.events.size(), std::size_t(1));
        QVERIFY(hub.printer.received.empty()); // the repository prints the station's own orders
        // A copy of the order moved on by one step, as the repository would hand it back.
        Order accepted = own;
        accepted.status = QStringLiteral("preparing");
        port.syncOrder(accepted);
        QCOMPARE(hub.store().getOrder(QStringLiteral("pos-1"))->status, QStringLiteral("preparing"));
    }

    // The station's pending count reads the table's pending orders only: it
    // must agree with a full read after every kind of change.
    void pendingCountFollowsEveryChange() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        orders::OrdersQuery today;
        today.branchId = QStringLiteral("b1");
        today.status = QStringLiteral("pending");
        // From and to are the same business day, so just the orders of that day are counted.
        today.dateFrom = today.dateTo = orders::calculateBusinessDate(clock.now());
        orders::OrdersQuery all; // no status: the count reads every order
        all.branchId = QStringLiteral("b1");
        // Checks the count against the number the test expects and against the length of the full
        // list, for the pending orders and for all. The warning gives the figures, as a failed
        // QVERIFY would only say false.
        const auto agrees = [&today, &all](HubOrderStore &store, int expected) {
            const int pending = store.countOrders(today);
            const bool same = pending == int(store.getOrders(today).size()) &&
                              store.countOrders(all) == int(store.getOrders(all).size());
            if (pending != expected || !same)
                qWarning() << "pending" << pending << "listed" << store.getOrders(today).size() << "expected"
                           << expected;
            return pending == expected && same;
        };
        {
            Station hub(dir.path(), clock);
            orders::OrderHubPort &port = *hub.orders;
            // No answer is not the same as zero: the caller can tell a hub that is not running
            // from one without pending orders.
            QCOMPARE(port.countOrders(today), std::optional<int>()); // not running: no answer
            hub.load();
            HubOrderStore &store = hub.store();
            QVERIFY(agrees(store, 0));
            for (const char *id : {"c-1", "c-2", "c-3"})
                waitFor(hub.orders->onCreateOrder(orderBody(QString::fromLatin1(id)), HubCaller::station()));
            waitFor(hub.orders->onCreateOrder(orderBody(QStringLiteral("c-4"), QStringLiteral("confirmed")),
                                              HubCaller::station()));
            // c-1, c-2 and c-3 are pending; c-4 was placed as confirmed.
            QVERIFY(agrees(store, 3));
            QCOMPARE(port.countOrders(today), std::optional<int>(3));
            // A replayed create counts once.
            waitFor(hub.orders->onCreateOrder(orderBody(QStringLiteral("c-1")), HubCaller::station()));
            QVERIFY(agrees(store, 3));
            // Status changes out of and back into pending.
            store.updateOrderStatusLocal(QStringLiteral("c-1"), QStringLiteral("confirmed"), std::nullopt,
                                         HubCaller::station());
            store.updateOrderStatusLocal(QStringLiteral("c-2"), QStringLiteral("cancelled"), std::nullopt,
                                         HubCaller::station());
            // c-1 and c-2 have left pending, so c-3 is the one left.
            QVERIFY(agrees(store, 1));
            store.updateOrderStatusLocal(QStringLiteral("c-4"), QStringLiteral("pending"), std::nullopt,
                                         HubCaller::station());
            // c-4 came back into pending and joins c-3.
            QVERIFY(agrees(store, 2));
            // The sync renames a local id: the order counts under its new id only.
            store.updateOrderId(QStringLiteral("c-3"), QStringLiteral("srv-3"), 57);
            QVERIFY(agrees(store, 2));
            // The cloud's copy under a client id takes the temporary entry's place, then moves on.
            const Order temp = store.createLocalOrder(orderBody(QStringLiteral("c-5"))).order;
            QVERIFY(agrees(store, 3));
            Order accepted = cloudOrder(QStringLiteral("srv-5"), 4200, clock.now().toLocalTime(), "pending");
            accepted.clientOrderId = temp.id;
            store.seedOrders({accepted});
            // srv-5 took the place of c-5, so the count stays at 3; counting both would give 4.
            QVERIFY(agrees(store, 3));
            accepted.status = QStringLiteral("preparing");
            store.seedOrders({accepted});
            // The same copy, now preparing, takes srv-5 out of the count and leaves c-4 and srv-3.
            QVERIFY(agrees(store, 2));
            // Pending orders of yesterday and of another branch are not today's here.
            Order yesterday = cloudOrder(QStringLiteral("srv-6"), 4201, localAt(9, 12, 0, 0), "pending");
            Order elsewhere = cloudOrder(QStringLiteral("srv-7"), 4202, clock.now().toLocalTime(), "pending");
            elsewhere.branchId = QStringLiteral("b2");
            store.seedOrders({yesterday, elsewhere});
            // Both orders are pending but fall outside the query, one by its day and one by its
            // branch.
            QVERIFY(agrees(store, 2));
            // Signing out forgets them.
            hub.orders->clearAccountData();
            QVERIFY(agrees(store, 0));
            QCOMPARE(port.countOrders(today), std::optional<int>());
        }
        // A restart counts the table it read back from the database.
        Station again(dir.path(), clock);
        again.load();
        QVERIFY(again.store().size() > 0);
        QVERIFY(agrees(again.store(), int(again.store().getOrders(today).size())));
        // At least c-4 and srv-3, which were pending when the first run ended; their rows outlived
        // the sign-out.
        QVERIFY(again.store().countOrders(today) >= 2);
    }

    // ---- printing ----

    void workerPrintRequest() {
        QTemporaryDir dir;
        FakeClock clock(localAt(10, 12, 0, 0));
        Station hub(dir.path(), clock);
        hub.load();
        hub.store().seedOrders({cloudOrder(QStringLiteral("o1"), 4100, clock.now().toLocalTime(), "confirmed")});
        const quint16 port = hub.routes.port();
        const QString path = QStringLiteral("/api/lan/orders/o1/print");

        // An order nobody knows is the worker's mistake: 404, nothing printed.
        const Answer nowhere = send(port, "POST", QStringLiteral("/api/lan/orders/zz/print"), "");
        QCOMPARE(nowhere.status, 404);
        // The error names the id that was asked for, so the worker can see which order is meant.
        QVERIFY(text(nowhere.body, "error").contains(QLatin1String("(zz)")));
        QVERIFY(hub.printer.requests.empty());
        // The right to view orders is not enough to print one.
        QCOMPARE(send(port, "POST", path, "", "orders.view").status, 403);

        // force is sent as text and not as a flag, and so does not count as set. The attempt id is
        // passed on to the printer as it is.
        const Answer printed = send(port, "POST", path, R"({"attempt_id":"a-1","force":"true"})");
        QCOMPARE(printed.status, 200);
        QCOMPARE(hub.printer.requests.size(), std::size_t(1));
        QCOMPARE(hub.printer.requests[0].second.attemptId, QStringLiteral("a-1"));
        QVERIFY(!hub.printer.requests[0].second.force);

        // Within ten seconds: already printed, nothing sent.
        clock.advance(std::chrono::seconds(10));
        const Answer again = send(port, "POST", path, "{}");
        QCOMPARE(again.status, 200);
        // Answered as a success with "all" as suppressed, so the worker sees that nothing failed
        // and also that no new ticket was made.
        QCOMPARE(again.body["suppressed_destinations"], Json::array({"all"}));
        QCOMPARE(hub.printer.requests.size(), std::size_t(1));
        clock.advance(std::chrono::seconds(1));
        QCOMPARE(send(port, "POST", path, "{}").status, 200);
        QCOMPARE(hub.printer.requests.size(), std::size_t(2));

        // One entry that is no text refuses the whole list; it is not printed for p1 alone.
        QCOMPARE(send(port, "POST", path, R"({"eligible_printer_ids":["p1",2]})").status, 400);
        // A null list is refused as well, although the key may be left out altogether.
        QCOMPARE(send(port, "POST", path, R"({"eligible_printer_ids":null})").status, 400);
        QCOMPARE(send(port, "POST", path, R"({"order":[1]})").status, 500);
        // None of the three bad requests reached the printer.
        QCOMPARE(hub.printer.requests.size(), std::size_t(2));
        // The result's success flag is still true here; the partial outcome alone must lead to 207
        // and to success false in the answer.
        hub.printer.result.outcome = printers::PrintOutcome::partial;
        // The clock has not moved since the last print, yet this request with a list of printers
        // reaches the printer.
        const Answer partial = send(port, "POST", path, R"({"eligible_printer_ids":[]})");
        QCOMPARE(partial.status, 207);
        QCOMPARE(partial.body["success"].get<bool>(), false);
        // An empty list arrives as an empty list, "no printer", and not as nullopt, which would
        // mean that no choice was made.
        QCOMPARE(hub.printer.requests.back().second.eligiblePrinterIds, std::optional<QStringList>(QStringList{}));
    }
};

// No window is needed, but an event loop is, for the HTTP server and the coroutines; this main
// gives a plain QCoreApplication.
QTEST_GUILESS_MAIN(HubOrdersTest)
#include "tst_hub_orders.moc"

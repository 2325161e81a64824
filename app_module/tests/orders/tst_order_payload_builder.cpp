// Raw order maps made into complete orders, and the canonical map.

#include "features/orders/data/order_payload_builder.h"

#include <QtTest>

using namespace qiro::app::orders;
namespace cj = qiro::common::json;

namespace {
// Local noon in whatever zone the machine uses. The other times in these tests are local too, so
// no fixed zone is needed.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0));

// Sets "now" regardless of the options passed, but the placed time only when the caller left it
// out, which lets placeAndTime supply its own. The id "O1" returns in the ids the builder makes.
Order build(const char *raw, OrderBuildOptions o = {}) {
    o.now = kNow;
    if (!o.placedAt) o.placedAt = kNow;
    return OrderPayloadBuilder::build(QStringLiteral("O1"), cj::parseStrict(raw), o);
}
} // namespace

class OrderPayloadBuilderTest : public QObject {
    Q_OBJECT
private slots:
    // Line amounts and quantities as the map gives (or lacks) them.
    void lines_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("modifiersTotal");
        QTest::addColumn<double>("total");
        // The adjustment counts once per unit of the line: 1000 × 2 = 2000, 500 × 2 = 1000,
        // together 3000.
        QTest::newRow("modifier adds per unit")
            << R"({"items":[{"unit_price":1000,"quantity":2,"modifiers":[{"price_adjustment":500}]}]})" << 2 << 2000.0
            << 1000.0 << 3000.0;
        // 2.7 is cut to 2, not rounded to 3. The row also shows "price" standing in for
        // unit_price.
        QTest::newRow("real quantity cut")
            << R"({"items":[{"price":100,"quantity":2.7}]})" << 2 << 200.0 << 0.0 << 200.0;
        QTest::newRow("text quantity") << R"({"items":[{"unit_price":100,"quantity":"3"}]})" << 3 << 300.0 << 0.0
                                       << 300.0;
        QTest::newRow("no number") << R"({"items":[{"unit_price":100,"quantity":"many"}]})" << 1 << 100.0 << 0.0
                                   << 100.0;
        // The modifier's own count comes from "qty": 10 × 2 on a line of one gives 20.
        QTest::newRow("qty of a modifier")
            << R"({"items":[{"unit_price":100,"modifiers":[{"price_adjustment":10,"qty":2}]}]})" << 1 << 100.0 << 20.0
            << 120.0;
        // A total in the map replaces the computed 200, but the subtotal is still computed from
        // price and quantity.
        QTest::newRow("given total wins")
            << R"({"items":[{"unit_price":100,"quantity":2,"total_price":150}]})" << 2 << 200.0 << 0.0 << 150.0;
    }
    void lines() {
        QFETCH(QString, raw);
        const Order o = build(raw.toUtf8().constData());
        QCOMPARE(o.items.size(), std::size_t(1));
        const OrderItem &i = o.items[0];
        // QTEST compares with the column of that name in the current row, so these names must
        // match those in lines_data.
        QTEST(i.quantity, "quantity");
        QTEST(i.subtotal, "subtotal");
        QTEST(i.modifiersTotal, "modifiersTotal");
        QTEST(i.total, "total");
    }

    // Lines without an id get one from the order id and their position from 0, while the made-up
    // names count from 1. A parent of "0" is turned into the made id of the first line; one that
    // matches no line is kept as given.
    void linesAndParents() {
        const Order o = build(R"({"items":[{"food_id":"f1"},{"food_id":"f2","parent_order_item_id":"0"},
                                           {"parent_order_item_id":"nowhere"}]})");
        QCOMPARE(o.items[0].id, QStringLiteral("item_O1_0"));
        QCOMPARE(o.items[1].id, QStringLiteral("item_O1_1"));
        QCOMPARE(o.items[0].name, QStringLiteral("آیتم سفارش #1"));
        QCOMPARE(o.items[1].name, QStringLiteral("آیتم سفارش #2"));
        QCOMPARE(o.items[1].parentOrderItemId.value_or(QString()), QStringLiteral("item_O1_0"));
        QCOMPARE(o.items[2].parentOrderItemId.value_or(QString()), QStringLiteral("nowhere"));
        QVERIFY(!o.items[2].foodId);
    }

    void noItemsTotalsFromExtras() {
        const Order o = build(R"({"tax_amount":100,"delivery_fee":50,"tip":20,"discount_amount":30})");
        QVERIFY(o.items.empty());
        QCOMPARE(o.subtotal, 0.0);
        // With no lines, the total is the extras less the discount: 100 + 50 + 20 - 30 = 140.
        QCOMPARE(o.total, 140.0);
    }

    // Payment state and history from the status and what was paid.
    void settling_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("payments");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("paymentStatus");
        QTest::addColumn<bool>("isPaid");
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<bool>("attempt");
        // Confirmed with nothing said about payment is taken as paid in full: one payment is made,
        // paid_amount equals the total, and the history gains its first step, "pending".
        QTest::newRow("confirmed settles") << R"({"status":"confirmed","total":50000})" << 1 << 50000.0 << "paid"
                                           << true << QStringList{"pending", "confirmed"} << true;
        // An explicit "unpaid" stops the payment from being made, but the confirmed step and the
        // print attempt id remain, as they follow the status.
        QTest::newRow("confirmed but unpaid")
            << R"({"status":"confirmed","total":50000,"payment_status":"unpaid"})" << 0 << 0.0 << "unpaid" << false
            << QStringList{"pending", "confirmed"} << true;
        // 20000 of 50000 gives a partial status. The amount is kept on the order and no payment
        // record is made for it.
        QTest::newRow("part paid") << R"({"status":"pending","total":50000,"paid_amount":20000})" << 0 << 20000.0
                                   << "partially_paid" << false << QStringList{"pending"} << false;
        QTest::newRow("waiting payment") << R"({"status":"waiting_payment","total":50000})" << 0 << 0.0 << "unpaid"
                                         << false << QStringList{"waiting_payment"} << false;
        // The history does not simply repeat the status: "preparing" gives only the "pending"
        // step, and no print attempt id.
        QTest::newRow("preparing") << R"({"status":"preparing","total":100})" << 0 << 0.0 << "unpaid" << false
                                   << QStringList{"pending"} << false;
    }
    void settling() {
        QFETCH(QString, raw);
        QFETCH(int, payments);
        QFETCH(double, paid);
        QFETCH(QString, paymentStatus);
        QFETCH(bool, isPaid);
        QFETCH(QStringList, history);
        QFETCH(bool, attempt);
        const Order o = build(raw.toUtf8().constData());
        QCOMPARE(int(o.payments.size()), payments);
        if (payments) {
            QCOMPARE(o.payments[0].id, QStringLiteral("pay_O1"));
            // The payment's own status is "success", while the order's payment status is "paid";
            // the two use different words.
            QCOMPARE(o.payments[0].status, QStringLiteral("success"));
        }
        QCOMPARE(o.paidAmount, paid);
        QCOMPARE(o.paymentStatus.value_or(QString()), paymentStatus);
        QCOMPARE(o.isPaid, isPaid);
        QStringList steps;
        for (const auto &h : o.statusHistories)
            steps << h.toStatus;
        QCOMPARE(steps, history);
        QCOMPARE(o.printAttemptId.has_value(), attempt);
        // The map gives no accepted time, so the builder fills it in for a confirmed order.
        if (o.status == u"confirmed") QCOMPARE(o.acceptedAt.value_or(QDateTime()), kNow);
    }

    void refusesWrongKinds_data() {
        QTest::addColumn<QString>("raw");
        // Amounts must be JSON numbers here, although a quantity given as text is accepted, as the
        // "text quantity" row shows.
        QTest::newRow("amount as text") << R"({"items":[{"unit_price":"1000"}]})";
        QTest::newRow("items not a list") << R"({"items":"none"})";
        QTest::newRow("line not an object") << R"({"items":[3]})";
        QTest::newRow("modifier not an object") << R"({"items":[{"modifiers":["x"]}]})";
        QTest::newRow("payments not a list") << R"({"payments":{}})";
    }
    void refusesWrongKinds() {
        QFETCH(QString, raw);
        QVERIFY_THROWS_EXCEPTION(cj::JsonError, build(raw.toUtf8().constData()));
    }

    void placeAndTime() {
        OrderBuildOptions opts;
        // The map has a venue object without an id, and the fallback is not used to fill the gap:
        // venueId stays unset.
        opts.fallbackVenueId = QStringLiteral("v-fallback");
        // Two minutes ahead of "now" is too far, so the order is created at "now" instead.
        opts.placedAt = kNow.addSecs(120);
        const Order o = build(R"({"venue":{"name":"کافه"}})", opts);
        QCOMPARE(o.branchId, QStringLiteral("default_branch"));
        QVERIFY(!o.venueId);
        QCOMPARE(o.createdAt, kNow);
        QCOMPARE(o.orderSource, QStringLiteral("pos_lan"));
        // Without a client id in the map, the id passed to the builder serves as one.
        QCOMPARE(o.clientOrderId.value_or(QString()), QStringLiteral("O1"));
        // A card number is kept only as its last four digits.
        QCOMPARE(build(R"({"card_pan":"6037991234567890"})").cardPan.value_or(QString()),
                 maskCardPan(QStringLiteral("7890")));
    }

    void canonicalMap() {
        Order o = build(R"({"branch_name":"مرکزی","status":"confirmed","total":45000,
                            "items":[{"id":"L1","food_id":"f","unit_price":45000,"notes":"بدون پیاز",
                                      "modifiers":[{"modifier_item_id":"m","price_adjustment":0}]}]})");
        // Clearing the built date makes toJson work out the day from the new createdAt.
        o.businessDate.reset();
        o.createdAt = QDateTime(QDate(2026, 3, 10), QTime(2, 30)); // before 04:00: the day before
        const Json j = OrderPayloadBuilder::toJson(o);
        // Counts the top-level keys; the slice from 43 below takes the last three of these 46, so
        // a new key moves that index as well.
        QCOMPARE(j.size(), std::size_t(46));
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys.mid(0, 6), (QStringList{"id", "order_number", "business_date", "client_order_id",
                                              "print_attempt_id", "attempt_id"}));
        QCOMPARE(keys.mid(43), (QStringList{"payments", "status_histories", "items"}));
        QCOMPARE(j["business_date"].get<std::string>(), std::string("2026-03-09"));
        // The map has no store name of its own here; it is filled from the branch name.
        QCOMPARE(j["store_name"].get<std::string>(), std::string("مرکزی"));
        QCOMPARE(cj::dumpOrdered(j["total_amount"]), std::string("45000.0"));
        // A line carries the cashier's note for the dish: the cloud's copy and its reprints keep it.
        QCOMPARE(j["items"][0].size(), std::size_t(13));
        QCOMPARE(j["items"][0]["notes"].get<std::string>(), std::string("بدون پیاز"));
        QCOMPARE(j["items"][0]["modifiers"][0].size(), std::size_t(10));
        // The modifier came without a line id and gets that of the line holding it.
        QCOMPARE(j["items"][0]["modifiers"][0]["order_item_id"].get<std::string>(), std::string("L1"));
        // What the canonical map carries, the builder reads back.
        const Order back = OrderPayloadBuilder::build(o.id, j);
        QCOMPARE(back.total, o.total);
        QCOMPARE(back.items.size(), o.items.size());
        QCOMPARE(back.status, o.status);
        QCOMPARE(back.items.at(0).notes.value_or(QString()), QStringLiteral("بدون پیاز"));
    }
};

// QTEST_MAIN supplies main, so this test runs in the machine's own zone.
QTEST_MAIN(OrderPayloadBuilderTest)
#include "tst_order_payload_builder.moc"

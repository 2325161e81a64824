/*
 * Reads orders from JSON with Order::fromJson, writes them back with toJson, and checks the values
 * in between, along with business days, card masking, labels, the local filter and menu prices.
 * Most slots are table driven: Qt Test fills the rows from the matching _data slot, then runs the
 * slot once per row. Tests that depend on the current time pass a fixed "now", except the local
 * filter, which counts back from the real clock. Local times rest on the zone that main sets
 * before the test object is made.
 */
#include "features/orders/data/orders_models.h"
#include "features/orders/data/orders_repository.h"

#include <QCoreApplication>
#include <QtTest>

#include <ctime>

using namespace qiro::app::orders;
namespace cj = qiro::common::json;

namespace {
Json parse(const char *text) { return cj::parseStrict(text); }
// Text without an offset becomes a time in the process's local zone, so "2026-12-17T13:00:00" is
// 09:30 UTC under the zone set in main. The format takes seconds with or without milliseconds, and
// both forms are used below.
QDateTime local(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }
} // namespace

// Qt Test finds the private slots through the meta-object and pairs a slot with its table by name,
// so renaming businessDay without businessDay_data would leave the slot with no rows to fetch. The
// class has no fields; a slot builds what it needs itself.
class OrderModelsTest : public QObject {
    Q_OBJECT
private slots:
    void writesCloudKeyOrderAndNumberForms();
    void roundTripKeepsStoredFields();
    void readsFields_data();
    void readsFields();
    void rejectsMalformedValues_data();
    void rejectsMalformedValues();
    void clampsPlacedTimeInTheFuture_data();
    void clampsPlacedTimeInTheFuture();
    void businessDay_data();
    void businessDay();
    void cardNumberIsMaskedEverywhere_data();
    void cardNumberIsMaskedEverywhere();
    void derivedTexts();
    void localFilter_data();
    void localFilter();
    void menuPrices_data();
    void menuPrices();
};

void OrderModelsTest::writesCloudKeyOrderAndNumberForms() {
    // The input mixes forms on purpose for the comparison: total is a number, subtotal and
    // order_number are text, and most keys are absent, so the result shows both conversion and
    // defaults.
    const Json in = parse(R"({"id":"ord-1","branch_id":"brn-0001","status":"confirmed","total":45000,
        "subtotal":"40000","placed_at":"2026-12-17T08:30:00.250Z","order_number":"7","is_paid":true,
        "items":[{"id":"it-1","food_name":"لاته","quantity":2,"unit_price":22500,"total_price":45000,
                  "modifiers":[{"id":"m1","group_name":"شیر","modifier_item_name":"بادام","price_adjustment":5000,
                                "children":[{"id":"m2","name":"سرد"}]}]}],
        "payments":[{"id":"p1","order_id":"ord-1","amount":45000,"status":"paid",
                     "created_at":"2026-12-17T12:00:00.000"}],
        "status_histories":[{"id":"h1","to_status":"confirmed","created_at":"2026-12-17T08:31:00Z"}],
        "courier":{"full_name":"رضا"}})");
    // The placed time 08:30:00.250Z is 12:00:00.250 local, an hour before this "now", so it is
    // kept to the millisecond and not replaced.
    const Order order = Order::fromJson(in, local("2026-12-17T13:00:00"));
    const std::string out = cj::dumpOrdered(order.toJson());
    // The whole text is compared, which fixes key order, nulls and number forms. Amounts are
    // written as reals (45000.0), while quantity, order_number and selection_depth stay integers.
    // Aliases are written side by side, such as total with total_amount. Times given with Z gain
    // milliseconds, whereas the payment's created_at, given without a zone, stays without one.
    // "is_paid" true yields the status "paid" but leaves paid_amount at 0.0.
    const std::string expected =
        R"({"id":"ord-1","vendor_id":null,"venue_id":null,"venue_name":null,"branch_id":"brn-0001","branch_name":null,)"
        R"("status":"confirmed","fulfillment_type":"dine_in","order_type":"dine_in","order_source":"pos_app",)"
        R"("total":45000.0,"total_amount":45000.0,"subtotal":40000.0,"discount_amount":0.0,"tax_amount":0.0,)"
        R"("delivery_fee":0.0,"tip":0.0,"placed_at":"2026-12-17T08:30:00.250Z","accepted_at":null,)"
        R"("completed_at":null,"cancelled_at":null,"customer_name":null,"customer_phone":null,"order_number":7,)"
        R"("business_date":null,"table_id":null,"table_name":null,"print_job_ids":[],"print_attempt_id":null,)"
        R"("attempt_id":null,"delivery_address":null,"delivery_instructions":null,"customer_notes":null,)"
        R"("cancellation_reason":null,"items":[{"id":"it-1","order_id":null,"food_id":null,"bundle_id":null,)"
        R"("bundle_name":null,"parent_order_item_id":null,"food_name":"لاته","name":"لاته","quantity":2,)"
        R"("unit_price":22500.0,"subtotal":0.0,"modifiers_total":0.0,"discount_amount":0.0,"total":45000.0,)"
        R"("total_price":45000.0,"notes":null,"modifiers":[{"id":"m1","order_item_id":null,"modifier_group_id":null,)"
        R"("modifier_group_name":"شیر","group_name":"شیر","modifier_item_id":null,"modifier_item_name":"بادام",)"
        R"("modifier_name":"بادام","name":"بادام","price_adjustment":5000.0,"quantity":1,)"
        R"("parent_order_item_modifier_id":null,"selection_depth":0,"children":[{"id":"m2","order_item_id":null,)"
        R"("modifier_group_id":null,"modifier_group_name":"","group_name":"","modifier_item_id":null,)"
        R"("modifier_item_name":"سرد","modifier_name":"سرد","name":"سرد","price_adjustment":0.0,"quantity":1,)"
        R"("parent_order_item_modifier_id":null,"selection_depth":0,"children":[]}]}]}],)"
        R"("status_histories":[{"id":"h1","from_status":null,"to_status":"confirmed","reason":null,)"
        R"("created_at":"2026-12-17T08:31:00.000Z"}],"payments":[{"id":"p1","order_id":"ord-1",)"
        R"("payment_method":"cash","status":"paid","amount":45000.0,"tip":0.0,"payment_gateway":null,"track_id":null,)"
        R"("reference_number":null,"card_pan":null,"error_code":null,"error_message":null,"paid_at":null,)"
        R"("cashier_id":null,"created_at":"2026-12-17T12:00:00.000","transactions":[]}],"is_paid":true,)"
        R"("paid_amount":0.0,"payment_status":"paid","payment_method":null,"track_id":null,"reference_number":null,)"
        R"("card_pan":null,"paid_at":null,"estimated_prep_minutes":null,"estimated_delivery_minutes":null,)"
        R"("vendor_adjusted_prep_minutes":null,"estimated_ready_at":null,"estimated_delivered_at":null,)"
        R"("departed_at":null,"courier":{"id":"","name":"رضا","phone":null,"vehicle_type":"motorcycle",)"
        R"("vehicle_plate":null,"status":null}})";
    // Compared as QString because QCOMPARE then prints both texts when they differ.
    QCOMPARE(QString::fromStdString(out), QString::fromStdString(expected));
    // Counts top-level keys only, courier included; keys inside items, payments or histories do
    // not change it. Adding a stored field means updating both this number and the text above.
    QCOMPARE(order.toJson().size(), std::size_t(52));
}

// Reads, writes and reads again. The second read sees only what toJson wrote, so a field that is
// dropped or changed in form shows up as a difference.
void OrderModelsTest::roundTripKeepsStoredFields() {
    // The values come in awkward forms: the branch name inside an object, a job id as a number,
    // prep minutes as text, a business date with blanks. The placed time, 01:00 at +03:30 on the
    // 17th, is 21:30Z on the 16th.
    const Json in = parse(R"({"id":"ord-2","client_order_id":"c-1","remaining_minutes":5,"delivery_zone_id":"z1",
        "delivery_zone_name":"شمال","vendor_id":"ven-0001","branch":{"name":"مرکزی"},"branch_id":"brn-0001",
        "fulfillment_type":"delivery","order_source":"online_app","total_amount":80000,"paid_amount":80000,
        "placed_at":"2026-12-17T01:00:00+03:30","accepted_at":"2026-12-16T22:00:00Z","business_date":" 2026-12-16 ",
        "print_job_ids":[12,"pj-2"],"attempt_id":"att-1","estimated_prep_minutes":"15","paid_at":"2026-12-17T00:00:00Z"})");
    const Order first = Order::fromJson(in, local("2026-12-17T13:00:00"));
    // No is_paid key is given: 80000 paid against a total of 80000 is enough to make the order
    // paid.
    QVERIFY(first.isPaid);
    // Being paid by amount does not fill in a status; only the first write, with its "is_paid"
    // true, leads the second read to "paid".
    QVERIFY(!first.paymentStatus);
    const Order again = Order::fromJson(first.toJson(), local("2026-12-17T13:00:00"));
    // The stored "is_paid" true reads back as the status "paid"; all else is unchanged.
    QCOMPARE(again.paymentStatus, OptText(QStringLiteral("paid")));
    // Built from the first write, not from the input, since writing already normalizes values and
    // adds defaults. With one key patched, a difference in any other key still fails.
    Json expected = first.toJson();
    expected["payment_status"] = "paid";
    QCOMPARE(QString::fromStdString(cj::dumpOrdered(again.toJson())),
             QString::fromStdString(cj::dumpOrdered(expected)));
    QCOMPARE(again.createdAt, first.createdAt);
    // QDateTime equality compares instants and ignores how they are expressed, so the time spec
    // needs its own check. The placed time comes out as local time although it was given with an
    // offset.
    QCOMPARE(again.createdAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(again.branchName, OptText(QStringLiteral("مرکزی")));
    // The numeric id 12 has become the text "12"; the order of the list is kept.
    QCOMPARE(again.printJobIds, (std::vector<QString>{"12", "pj-2"}));
    // The input has no print_attempt_id, so this value came from attempt_id.
    QCOMPARE(again.printAttemptId, OptText(QStringLiteral("att-1")));
    QCOMPARE(again.estimatedPrepMinutes, std::optional<qint64>(15));
    // The stored date comes back without its surrounding blanks. The placed time, 01:00 local on
    // the 17th, is before 04:00 and so belongs to the 16th as well.
    QCOMPARE(again.effectiveBusinessDate(), QStringLiteral("2026-12-16"));
    // Not part of the stored form.
    QVERIFY(first.clientOrderId && first.remainingMinutes && first.deliveryZoneId && first.deliveryZoneName);
    QVERIFY(!again.clientOrderId && !again.remainingMinutes && !again.deliveryZoneId && !again.deliveryZoneName);
}

// The "field" column selects the branch in readsFields that turns the order into text, and
// "expected" is that text. A row with a new field name needs a new branch there.
void OrderModelsTest::readsFields_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // The presence of total decides, not whether it can be read: "abc" gives 0 and the 9 in
    // total_amount is never used.
    QTest::newRow("total text not a number, total_amount ignored") << R"({"total":"abc","total_amount":9})"
                                                                   << "total"
                                                                   << "0";
    // 50000 of 80000 leaves the order unpaid with a null status; reading does not work out a
    // "partially paid" status.
    QTest::newRow("partly paid") << R"({"total_amount":80000,"paid_amount":50000})"
                                 << "paid"
                                 << "false/null";
    QTest::newRow("fully paid by amount") << R"({"total_amount":80000,"paid_amount":80000})"
                                          << "paid"
                                          << "true/null";
    QTest::newRow("is_paid true") << R"({"is_paid":true})"
                                  << "paid"
                                  << "true/paid";
    // Only a JSON true counts. The text "true" leaves the order unpaid and, as no amounts are
    // given, nothing else makes it paid.
    QTest::newRow("is_paid text does not count") << R"({"is_paid":"true"})"
                                                 << "paid"
                                                 << "false/null";
    QTest::newRow("order number int") << R"({"order_number":12})"
                                      << "number"
                                      << "12";
    QTest::newRow("order number text") << R"({"order_number":" 12"})"
                                       << "number"
                                       << "12";
    // Blanks around a whole number are accepted, as in the row before, but "12.0" is not
    // whole-number text. The order then shows the word for "temporary" in place of a number.
    QTest::newRow("order number 12.0 text") << R"({"order_number":"12.0"})"
                                            << "number"
                                            << "موقتی";
    // Zero counts as having no number, so it shows the same word as an unreadable one.
    QTest::newRow("order number 0") << R"({"order_number":0})"
                                    << "number"
                                    << "موقتی";
    QTest::newRow("venue object wins") << R"({"venue":{"name":"A"},"venue_name":"B"})"
                                       << "venue"
                                       << "A";
    QTest::newRow("venue text ignored") << R"({"venue":"X","venue_name":"B"})"
                                        << "venue"
                                        << "B";
    // Once venue is an object it decides alone: without a name inside, the result is null and
    // venue_name "B" is not a fallback. A venue given as text, as in the row before, is passed
    // over instead.
    QTest::newRow("venue object without name") << R"({"venue":{},"venue_name":"B"})"
                                               << "venue"
                                               << "<null>";
    // Unlike venue, a delivery zone given as plain text is taken as its name.
    QTest::newRow("zone as text") << R"({"delivery_zone":"غرب"})"
                                  << "zone"
                                  << "غرب";
    // The text is quantity/name/total. A missing quantity reads as 1 and a missing total as 0. The
    // name is empty because an item takes it from food_name, as the first test shows, and not from
    // "name"; a modifier does accept "name".
    QTest::newRow("item defaults") << R"({"items":[{"name":"x"}]})"
                                   << "item"
                                   << "1//0";
    QTest::newRow("modifier defaults") << R"({"items":[{"modifiers":[{}]}]})"
                                       << "modifier"
                                       << "1/0";
    // Unreadable text in paid_at is dropped to null, while the same in accepted_at throws, as
    // rejectsMalformedValues shows. A paid_at that is not text throws too.
    QTest::newRow("bad paid_at is null") << R"({"paid_at":"nope"})"
                                         << "paidAt"
                                         << "<null>";
    QTest::newRow("missing status and type") << R"({})"
                                             << "kinds"
                                             << "pending/dine_in/pos_app";
    // With fulfillment_type absent, order_type supplies it; the other two parts are the defaults
    // for status and source.
    QTest::newRow("order_type fallback") << R"({"order_type":"takeaway"})"
                                         << "kinds"
                                         << "pending/takeaway/pos_app";
}

// An unknown field name leaves "got" empty, so the row fails, because the expected texts in the
// table are non-empty.
void OrderModelsTest::readsFields() {
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const Order o = Order::fromJson(cj::parseStrict(json.toUtf8()), local("2026-12-17T13:00:00"));
    QString got;
    if (field == u"total")
        got = QString::number(o.total);
    else if (field == u"paid")
        got = QStringLiteral("%1/%2").arg(o.isPaid ? "true" : "false", o.paymentStatus.value_or("null"));
    else if (field == u"number")
        got = o.displayNumber();
    else if (field == u"venue")
        got = o.venueName.value_or("<null>");
    else if (field == u"zone")
        got = o.deliveryZoneName.value_or("<null>");
    else if (field == u"item")
        got = QStringLiteral("%1/%2/%3").arg(o.items.at(0).quantity).arg(o.items.at(0).name).arg(o.items[0].total);
    else if (field == u"modifier") {
        // at() throws on an empty list where operator[] would be undefined, so a lost item or
        // modifier ends in a reported failure.
        const auto &m = o.items.at(0).modifiers.at(0);
        got = QStringLiteral("%1/%2").arg(m.quantity).arg(m.selectionDepth);
    } else if (field == u"paidAt")
        got = o.paidAt ? o.paidAt->toString() : QStringLiteral("<null>");
    else if (field == u"kinds")
        got = o.status + u'/' + o.fulfillmentType + u'/' + o.orderSource;
    QCOMPARE(got, expected);
}

// One key of the wrong kind is enough to reject the whole order; it is not skipped or replaced by
// a default.
void OrderModelsTest::rejectsMalformedValues_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("accepted_at not a date") << R"({"accepted_at":"yesterday"})";
    QTest::newRow("placed_at a number") << R"({"placed_at":5})";
    QTest::newRow("items not a list") << R"({"items":{}})";
    QTest::newRow("item not an object") << R"({"items":[1]})";
    QTest::newRow("customer name a number") << R"({"customer_name":5})";
    QTest::newRow("paid_at a number") << R"({"paid_at":5})";
    QTest::newRow("print_job_ids not a list") << R"({"print_job_ids":"a"})";
    // The wrong value sits three levels down, in a modifier's children, so this row shows that the
    // check follows items, modifiers and children.
    QTest::newRow("nested modifier children") << R"({"items":[{"modifiers":[{"children":3}]}]})";
}

void OrderModelsTest::rejectsMalformedValues() {
    QFETCH(QString, json);
    // The rows are well-formed JSON, so the JsonError expected here comes from Order::fromJson and
    // not from the parser.
    QVERIFY_THROWS_EXCEPTION(cj::JsonError, Order::fromJson(cj::parseStrict(json.toUtf8())));
}

// A placed time may run up to 60 seconds ahead of "now", the limit included. From 61 seconds on it
// is replaced.
void OrderModelsTest::clampsPlacedTimeInTheFuture_data() {
    QTest::addColumn<int>("aheadSeconds");
    QTest::addColumn<bool>("kept");
    QTest::newRow("59 s ahead kept") << 59 << true;
    QTest::newRow("60 s ahead kept") << 60 << true;
    QTest::newRow("61 s ahead clamped") << 61 << false;
    QTest::newRow("past kept") << -3600 << true;
}

void OrderModelsTest::clampsPlacedTimeInTheFuture() {
    QFETCH(int, aheadSeconds);
    QFETCH(bool, kept);
    const QDateTime now = local("2026-12-17T13:00:00.000");
    Json in = Json::object();
    // Written in UTC, so the value also goes through the conversion back to local time: 59 seconds
    // ahead is sent as 09:30:59 UTC and must read as 13:00:59 local.
    in["placed_at"] = toUtcIso(now.addSecs(aheadSeconds)).toStdString();
    const Order o = Order::fromJson(in, now);
    // A time too far ahead becomes "now" itself, not the 60-second limit: 13:01:01 reads as
    // 13:00:00.
    QCOMPARE(o.createdAt, kept ? now.addSecs(aheadSeconds) : now);
    // An order without placed_at takes "now" as its time.
    QCOMPARE(Order::fromJson(Json::object(), now).createdAt, now);
}

// A business day runs from 04:00 local to the next 04:00, so an earlier hour counts toward the
// previous calendar date. The rows cover both sides of the limit and the steps back over a month
// and a year.
void OrderModelsTest::businessDay_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("day");
    // Local zone is Asia/Tehran (+03:30) in this test.
    QTest::newRow("03:59:59 is the day before") << "2026-12-17T03:59:59"
                                                << "2026-12-16";
    QTest::newRow("04:00:00 is its own day") << "2026-12-17T04:00:00"
                                             << "2026-12-17";
    QTest::newRow("midnight") << "2026-12-17T00:00:00"
                              << "2026-12-16";
    QTest::newRow("late evening") << "2026-12-17T23:59:59"
                                  << "2026-12-17";
    QTest::newRow("year boundary") << "2027-01-01T02:00:00"
                                   << "2026-12-31";
    // 2028 is a leap year, so the day before 1 March is 29 February.
    QTest::newRow("leap day morning") << "2028-03-01T03:00:00"
                                      << "2028-02-29";
    QTest::newRow("UTC judged by local hour: 00:29Z is 03:59 local") << "2026-12-17T00:29:00Z"
                                                                     << "2026-12-16";
    QTest::newRow("UTC 00:30Z is 04:00 local") << "2026-12-17T00:30:00Z"
                                               << "2026-12-17";
    // 21:00Z is 00:30 local on the 17th, which is before 04:00, so the day steps back to the 16th.
    // The local hour decides, and the date in the UTC text matches only because of that step.
    QTest::newRow("UTC evening is past local midnight") << "2026-12-16T21:00:00Z"
                                                        << "2026-12-16";
}

void OrderModelsTest::businessDay() {
    QFETCH(QString, time);
    QFETCH(QString, day);
    // A trailing Z gives a UTC time and no suffix gives a local one, so the same table feeds both
    // kinds to calculateBusinessDate.
    const QDateTime t = QDateTime::fromString(time, Qt::ISODate);
    QVERIFY(t.isValid());
    QCOMPARE(calculateBusinessDate(t), day);
    // With no stored business date, the order works it out from createdAt.
    Order o;
    o.createdAt = t;
    QCOMPARE(o.effectiveBusinessDate(), day);
    // A stored date of blanks counts as none, so the computed day is used again.
    o.businessDate = QStringLiteral("  ");
    QCOMPARE(o.effectiveBusinessDate(), day);
}

// The mask is a fixed prefix and the last four digits, whatever the input's spacing, script or
// earlier masking. Persian digits come out as Latin ones, and masking a masked number changes
// nothing, so a stored order can be read again.
void OrderModelsTest::cardNumberIsMaskedEverywhere_data() {
    QTest::addColumn<QString>("pan");
    QTest::addColumn<QString>("masked");
    QTest::newRow("full number") << "6037991234561234"
                                 << "•••• 1234";
    QTest::newRow("spaced") << "6037 9912 3456 9876"
                            << "•••• 9876";
    QTest::newRow("persian digits") << "۶۰۳۷۹۹۱۲۳۴۵۶۵۵۵۵"
                                    << "•••• 5555";
    QTest::newRow("already masked by gateway") << "603799******4321"
                                               << "•••• 4321";
    QTest::newRow("already ours") << "•••• 4321"
                                  << "•••• 4321";
}

void OrderModelsTest::cardNumberIsMaskedEverywhere() {
    QFETCH(QString, pan);
    QFETCH(QString, masked);
    Json in = Json::object();
    in["card_pan"] = pan.toStdString();
    Json payment = Json::object();
    // The same number is put on the order and on a payment, because the two are read as separate
    // fields and both must be masked.
    payment["card_pan"] = pan.toStdString();
    in["payments"] = Json::array({payment});
    const Order o = Order::fromJson(in);
    QCOMPARE(o.cardPan.value_or(QString()), masked);
    QCOMPARE(o.payments.at(0).cardPan.value_or(QString()), masked);
    const QString stored = QString::fromStdString(cj::dumpOrdered(o.toJson()));
    // Exactly two: once for the order and once for its payment.
    QCOMPARE(stored.count(masked), 2);
    // The number as given must not reach the stored text. The second condition is for the row
    // whose input already equals its mask, where finding it is correct.
    QVERIFY(!stored.contains(pan) || pan == masked);
    // A copy given a full number keeps only the tail too.
    OrderChanges changes;
    changes.cardPan = pan;
    QCOMPARE(Order{}.copyWith(changes).cardPan.value_or(QString()), masked);
    // The display form differs from the stored one only in its digits, which become Persian.
    QCOMPARE(cardPanDisplay(QStringLiteral("•••• 1234")), QStringLiteral("•••• ۱۲۳۴"));
}

// One order is changed step by step, and the checks rely on that order: values set earlier, such
// as the status and isPaid, stay in place and show which of them a later one overrides.
void OrderModelsTest::derivedTexts() {
    Order o;
    // An id shorter than eight characters is used whole, in capitals; the longer one below is cut
    // to "F3A9C2D1".
    o.id = QStringLiteral("ab12");
    QCOMPARE(o.shortId(), QStringLiteral("AB12"));
    o.id = QStringLiteral("f3a9c2d1-77");
    QCOMPARE(o.shortId(), QStringLiteral("F3A9C2D1"));

    // The labels show a precedence. An unpaid order reads "awaiting payment", or "not paid" once
    // its status is waiting_payment; isPaid then overrides the status, and a payment status such
    // as "refunded" overrides isPaid.
    QCOMPARE(o.paymentStatusLabel(), QStringLiteral("در انتظار پرداخت"));
    o.status = QStringLiteral("waiting_payment");
    QCOMPARE(o.paymentStatusLabel(), QStringLiteral("پرداخت نشده"));
    o.isPaid = true;
    QCOMPARE(o.paymentStatusLabel(), QStringLiteral("پرداخت شده"));
    o.paymentStatus = QStringLiteral("refunded");
    QCOMPARE(o.paymentStatusLabel(), QStringLiteral("مرجوع شده"));
    o.paymentStatus = QStringLiteral("partially_paid");
    QCOMPARE(o.paymentStatusLabel(), QStringLiteral("پرداخت جزئی"));

    // No method gives the word for "unknown", while a code without a label of its own, such as
    // "crypto", is shown as it stands.
    QCOMPARE(o.paymentMethodLabel(), QStringLiteral("نامشخص"));
    o.paymentMethod = QStringLiteral("pos");
    QCOMPARE(o.paymentMethodLabel(), QStringLiteral("کارتخوان (POS)"));
    o.paymentMethod = QStringLiteral("crypto");
    QCOMPARE(o.paymentMethodLabel(), QStringLiteral("crypto"));

    // A null change keeps the old value; equality ignores payments.
    OrderChanges keep;
    const Order copy = o.copyWith(keep);
    QCOMPARE(copy.paymentStatus, o.paymentStatus);
    Order paidVersion = o;
    paidVersion.paidAmount = 10;
    QVERIFY(paidVersion == o);
    OrderChanges move;
    move.status = QStringLiteral("ready");
    // A different status does make orders unequal. Code that uses == to detect a change therefore
    // notices this move but not the new paid amount above.
    QVERIFY(!(o.copyWith(move) == o));
}

// The local filter's branch and waiting-payment rules.
void OrderModelsTest::localFilter_data() {
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("kept");
    // "other" is dropped for its branch. "online-wait" has the right branch but is hidden, being
    // an unpaid online order still waiting for payment; the phone order and the paid online one
    // are not held back by that rule.
    QTest::newRow("a branch keeps its own, the default and the unbranched")
        << "brn-1"
        << ""
        << "own,default,none,phone-wait,paid-online-wait";
    QTest::newRow("the default branch keeps every order") << "default_branch"
                                                          << ""
                                                          << "own,other,default,none,phone-wait,paid-online-wait";
    // Asking for this status lifts the rule that hides unpaid online orders, so "online-wait"
    // appears, and orders of any other status drop out.
    QTest::newRow("waiting payment asked for shows every such order") << ""
                                                                      << "waiting_payment"
                                                                      << "online-wait,phone-wait,paid-online-wait";
}

void OrderModelsTest::localFilter() {
    QFETCH(QString, branch);
    QFETCH(QString, status);
    QFETCH(QString, kept);
    const auto order = [](const char *id, const char *branchId, const char *st, const char *source, bool paid,
                          int minutesAgo) {
        Order o;
        o.id = QString::fromLatin1(id);
        o.branchId = QString::fromLatin1(branchId);
        o.status = QString::fromLatin1(st);
        o.orderSource = QString::fromLatin1(source);
        o.isPaid = paid;
        // Taken from the real clock, so the ages are relative. Listing the orders at one-minute
        // steps keeps "newest first" unambiguous.
        o.createdAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        return o;
    };
    const std::vector<Order> orders = {
        order("own", "brn-1", "pending", "pos_app", false, 1),
        order("other", "brn-2", "pending", "pos_app", false, 2),
        order("default", "default_branch", "ready", "pos_app", false, 3),
        order("none", "", "confirmed", "pos_lan", false, 4),
        order("online-wait", "brn-1", "waiting_payment", "online_app", false, 5),
        order("phone-wait", "brn-1", "waiting_payment", "phone", false, 6),
        order("paid-online-wait", "brn-1", "waiting_payment", "online_web", true, 7),
    };
    OrdersQuery q;
    // An empty cell leaves the query field unset instead of setting it to empty text, so that row
    // tests a query without this condition.
    if (!branch.isEmpty()) q.branchId = branch;
    if (!status.isEmpty()) q.status = status;
    QStringList ids;
    for (const Order &o : OrdersRepository::filterOrdersLocally(orders, q))
        ids << o.id;
    QCOMPARE(ids.join(u','), kept); // newest first
}

// A menu food's price and a modifier item's adjustment: which key decides, and
// which values read.
void OrderModelsTest::menuPrices_data() {
    // This column picks the function under test: false for a food's price, true for a modifier
    // item's adjustment.
    QTest::addColumn<bool>("modifier");
    QTest::addColumn<QString>("record");
    QTest::addColumn<double>("price");
    QTest::newRow("a number") << false << R"({"price":12000})" << 12000.0;
    QTest::newRow("its text, blanks around") << false << R"({"price":" 12000.5 "})" << 12000.5;
    // Four names can hold a food's price, and "price" comes first whatever the order of the keys
    // in the record.
    QTest::newRow("price before the other names")
        << false << R"({"unit_price":1,"base_price":2,"effective_price":3,"price":4})" << 4.0;
    QTest::newRow("the last name alone") << false << R"({"unit_price":"7000"})" << 7000.0;
    QTest::newRow("a null price falls to the next name")
        << false << R"({"price":null,"effective_price":null,"base_price":8000})" << 8000.0;
    // Only null or a missing key passes the choice on. The first name with another value decides,
    // so "abc" gives 0 and the 9000 is not used.
    QTest::newRow("text that does not read decides") << false << R"({"price":"abc","effective_price":9000})" << 0.0;
    QTest::newRow("a flag decides too") << false << R"({"price":true,"base_price":5})" << 0.0;
    // Number parsers commonly accept "inf", so this has to be turned away explicitly or an
    // infinite price would spread into sums.
    QTest::newRow("infinite text is no price") << false << R"({"price":"inf"})" << 0.0;
    QTest::newRow("none of the names") << false << R"({"name":"x"})" << 0.0;
    // A record that is not an object gives 0 instead of throwing.
    QTest::newRow("no object") << false << R"([12000])" << 0.0;
    // A negative adjustment is kept, not raised to 0, and it wins over the price of 1.
    QTest::newRow("a discount") << true << R"({"price_adjustment":-5000,"price":1})" << -5000.0;
    QTest::newRow("a null adjustment falls to the price")
        << true << R"({"price_adjustment":null,"price":"2500"})" << 2500.0;
    QTest::newRow("an adjustment that does not read decides")
        << true << R"({"price_adjustment":"x","price":3000})" << 0.0;
}

void OrderModelsTest::menuPrices() {
    QFETCH(bool, modifier);
    QFETCH(QString, record);
    QFETCH(double, price);
    const Json j = cj::parseStrict(record.toStdString());
    // QCOMPARE allows doubles a small relative difference, which shrinks to nothing at zero, so
    // the 0.0 rows need a true zero.
    QCOMPARE(modifier ? modifierItemPrice(j) : menuFoodPrice(j), price);
}

int main(int argc, char **argv) {
    // Business-day and time forms are judged in a fixed zone.
    qputenv("TZ", "Asia/Tehran");
    // The C library reads TZ again here, before any QDateTime is made. Under another zone the UTC
    // rows of businessDay would fall on other days: 00:29Z is 03:59 only at +03:30.
    tzset();
    QCoreApplication app(argc, argv);
    OrderModelsTest test;
    // The result is nonzero when tests fail, so the exit code tells a build script the outcome.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_order_models.moc"

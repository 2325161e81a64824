/*
 * Turns loosely shaped order JSON into an Order and writes an Order back as JSON. build works in a
 * fixed order because later steps lean on earlier ones: line totals feed the amounts, the amounts
 * decide whether the order is settled, and that fills in payments, status and history. Values in
 * the payload mostly win, and gaps are derived or taken from the options. toJson writes several
 * values under two names. The placed time and order number reach build through its options, so
 * reading back the output of toJson needs both passed again.
 */
#include "order_payload_builder.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"

#include <QUuid>

#include <cmath>
#include <map>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::orders {

namespace cj = common::json;

namespace {

// Blanks around the digits are dropped, so " 3 " gives 3. Absent text, "2.5", words and numbers
// too large for an int give none, which leaves the default to the caller.
std::optional<int> parsedInt(const OptText &t) {
    if (!t) return std::nullopt;
    bool ok = false;
    const int n = t->trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Times are kept in local time; blanks around them are no fault.
constexpr lenient::TimeRules kTime{.zone = lenient::TimeZoneKept::local, .blanks = lenient::Blanks::ignored};

// The cast picks one overload of QString::number whatever type std::size_t is on the platform.
QString num(std::size_t i) { return QString::number(static_cast<qulonglong>(i)); }

// Absent text becomes a JSON null, so the key stays in the output; empty text stays an empty
// string.
Json jText(const OptText &v) { return v ? Json(v->toStdString()) : Json(nullptr); }
Json jText(const QString &v) { return Json(v.toStdString()); }
Json jReal(double v) { return Json(static_cast<double>(v)); }
// An invalid time is written as null, just like an absent one.
Json jTime(const OptTime &t) { return t && t->isValid() ? Json(toUtcIso(*t).toStdString()) : Json(nullptr); }

} // namespace

// Throws JsonError when an order line or a modifier is not an object, so the caller gets either a
// whole order or none.
Order OrderPayloadBuilder::build(const QString &orderId, const Json &raw, const OrderBuildOptions &options) {
    // Taken once, so the default placed time and the check against the future use the same
    // instant.
    const QDateTime now = options.now.value_or(QDateTime::currentDateTime());
    Order order;
    order.id = orderId;

    // Lines: first the table of every name a line may be called by, so a
    // child line finds its parent by raw id, position or generated id.
    const Json *items = lenient::array(raw, "items", lenient::refuseAsJsonError);
    // For order A1, a first line with id "x7" is entered as "x7", "0" and "item_A1_0", all leading
    // to "x7". Without an id of its own it is entered as "0" and "item_A1_0", both leading to
    // "item_A1_0".
    std::map<QString, QString> lineIds;
    // Both passes call this with the same index, so a generated id comes out the same in the table
    // and on the item.
    auto lineIdOf = [&](const Json &line, std::size_t i) {
        if (OptText id = lenient::nonEmpty(lenient::textForm(line, "id"))) return *id;
        return QStringLiteral("item_") + orderId + u'_' + num(i);
    };
    if (items) {
        // Needs its own pass: a child line may stand before its parent in the list, and its parent
        // must already be in the table when the child is read.
        for (std::size_t i = 0; i < items->size(); ++i) {
            const Json &line = (*items)[i];
            // Passed over without an error here, since the second pass throws for the same line.
            if (!line.is_object()) continue;
            const QString id = lineIdOf(line, i);
            if (OptText rawId = lenient::nonEmpty(lenient::textForm(line, "id"))) lineIds[*rawId] = id;
            lineIds[num(i)] = id;
            lineIds[QStringLiteral("item_") + orderId + u'_' + num(i)] = id;
        }
        for (std::size_t i = 0; i < items->size(); ++i) {
            const Json &line = (*items)[i];
            if (!line.is_object())
                throw cj::JsonError("type error: an order line holds " + cj::typeName(line) + ", expected object");
            OrderItem item;
            item.id = lineIdOf(line, i);
            item.orderId = orderId;
            item.foodId = lenient::nonEmpty(lenient::textForm(line, "food_id"));
            item.name =
                lenient::textForm(line, {"food_name", "name"}).value_or(QStringLiteral("آیتم سفارش #") + num(i + 1));
            // A JSON number is cut to a whole one, so 2.9 counts as 2. Text must be a whole
            // number, and a missing or unreadable quantity counts as 1.
            if (const Json *q = lenient::member(line, "quantity"); q && q->is_number())
                item.quantity = cj::checkedNumber<int>(*q, cj::Fraction::truncate).value_or(1);
            else
                item.quantity =
                    parsedInt(lenient::textForm(line, "quantity").value_or(QStringLiteral("1"))).value_or(1);
            item.unitPrice = lenient::numberOr(line, {"unit_price", "price"}, 0, lenient::refuseAsJsonError);
            // Modifier cost for a single unit of the dish; it is multiplied by the line's quantity
            // further down.
            double perUnitModifiers = 0;
            if (const Json *mods = lenient::array(line, "modifiers", lenient::refuseAsJsonError)) {
                for (std::size_t j = 0; j < mods->size(); ++j) {
                    const Json &m = (*mods)[j];
                    if (!m.is_object())
                        throw cj::JsonError("type error: a modifier holds " + cj::typeName(m) + ", expected object");
                    OrderItemModifier mod;
                    mod.priceAdjustment = lenient::numberOr(m, "price_adjustment", 0, lenient::refuseAsJsonError);
                    const Json *q = lenient::member(m, "quantity");
                    const Json *qty = lenient::member(m, "qty");
                    // A number under either key goes before text under either key: quantity "2"
                    // with qty 3 gives 3. Text is tried next, quantity before qty, and 1 is the
                    // last resort.
                    if (q && q->is_number())
                        mod.quantity = cj::checkedNumber<int>(*q, cj::Fraction::truncate).value_or(1);
                    else if (qty && qty->is_number())
                        mod.quantity = cj::checkedNumber<int>(*qty, cj::Fraction::truncate).value_or(1);
                    else if (auto n = parsedInt(lenient::textForm(m, "quantity")))
                        mod.quantity = *n;
                    else
                        mod.quantity = parsedInt(lenient::textForm(m, "qty")).value_or(1);
                    // Built from the order id and the two positions, as in "mod_A1_0_2", so
                    // reading the same payload again under the same order id gives the same id.
                    mod.id = lenient::nonEmpty(lenient::textForm(m, "id"))
                                 .value_or(QStringLiteral("mod_") + orderId + u'_' + num(i) + u'_' + num(j));
                    mod.modifierItemId = lenient::textForm(m, "modifier_item_id");
                    mod.modifierGroupId = lenient::textForm(m, "modifier_group_id");
                    mod.modifierGroupName =
                        lenient::textForm(m, {"modifier_group_name", "group_name"}).value_or(QString());
                    mod.name =
                        lenient::textForm(m, {"modifier_name", "modifier_item_name", "name"}).value_or(QString());
                    mod.selectionDepth =
                        cj::checkedNumber<int>(lenient::numberOr(m, "selection_depth", 0, lenient::refuseAsJsonError),
                                               cj::Fraction::truncate)
                            .value_or(0);
                    mod.orderItemId = item.id;
                    // Two portions of an extra at 5 add 10 for each unit; with three units of the
                    // dish, the line's modifiers come to 30.
                    perUnitModifiers += mod.quantity * mod.priceAdjustment;
                    item.modifiers.push_back(std::move(mod));
                }
            }
            item.discountAmount = lenient::numberOr(line, "discount_amount", 0, lenient::refuseAsJsonError);
            // A total in the payload is taken as it stands. Otherwise it is worked out: price 100,
            // quantity 2, modifiers 10 per unit and discount 30 give 200 + 20 - 30 = 190.
            item.total = lenient::numberOr(line, {"total_price", "total"},
                                           item.unitPrice * item.quantity + perUnitModifiers * item.quantity -
                                               item.discountAmount,
                                           lenient::refuseAsJsonError);
            // This and the modifiers total are worked out from the parts even when the payload
            // brought its own line total.
            item.subtotal = item.unitPrice * item.quantity;
            item.modifiersTotal = perUnitModifiers * item.quantity;
            item.bundleId = lenient::textForm(line, "bundle_id");
            item.bundleName = lenient::textForm(line, "bundle_name");
            item.notes = lenient::textForm(line, "notes");
            // "0" becomes the id of the first line. A name the table does not know is kept
            // unchanged, so the link is not lost.
            if (OptText parent = lenient::textForm(line, "parent_order_item_id")) {
                auto it = lineIds.find(*parent);
                item.parentOrderItemId = it != lineIds.end() ? it->second : *parent;
            }
            order.items.push_back(std::move(item));
        }
    }

    // Amounts.
    double lineSum = 0;
    // Child lines count like the others, and each total already has its line discount taken off.
    for (const OrderItem &i : order.items)
        lineSum += i.total;
    order.subtotal = lenient::numberOr(raw, "subtotal", lineSum, lenient::refuseAsJsonError);
    order.discountAmount = lenient::numberOr(raw, "discount_amount", 0, lenient::refuseAsJsonError);
    order.taxAmount = lenient::numberOr(raw, "tax_amount", 0, lenient::refuseAsJsonError);
    order.deliveryFee = lenient::numberOr(raw, "delivery_fee", 0, lenient::refuseAsJsonError);
    order.tip = lenient::numberOr(raw, "tip", 0, lenient::refuseAsJsonError);
    // Used when no total came: 500 subtotal, 50 discount, 40 tax, 20 delivery and 10 tip give 500
    // - 50 + 40 + 20 + 10 = 520.
    order.total = lenient::numberOr(
        raw, "total", order.subtotal - order.discountAmount + order.taxAmount + order.deliveryFee + order.tip,
        lenient::refuseAsJsonError);
    // Falls back to the order's own id, so the field is filled even when the payload has no client
    // id.
    order.clientOrderId = lenient::textForm(raw, "client_order_id").value_or(orderId);

    // Placed time: never later than a minute from now.
    QDateTime placed = options.placedAt && options.placedAt->isValid() ? options.placedAt->toLocalTime() : now;
    // A time 45 seconds ahead is kept, while one 61 seconds ahead becomes now, not now plus a
    // minute.
    if (placed > now.addSecs(60)) placed = now;
    order.createdAt = placed;

    // Payments and what they settle.
    order.payments = lenient::listOf<OrderPayment>(raw, "payments", lenient::Rows::skipBad, lenient::refuseAsJsonError);
    order.status = lenient::textForm(raw, "status").value_or(QStringLiteral("pending"));
    // Kept optional to tell a missing amount from a given zero: a missing one is worked out from
    // the payments below, a zero is taken as sent.
    std::optional<double> paidGiven = lenient::number(raw, "paid_amount", lenient::refuseAsJsonError);
    if (!paidGiven) paidGiven = lenient::number(raw, "paid", lenient::refuseAsJsonError);
    const OptText statusGiven = lenient::textForm(raw, "payment_status");
    // Three ways to count as settled: the payload says paid, the order is confirmed and not marked
    // unpaid, or the given amount covers a total above zero. A confirmed order without a payment
    // status is therefore settled.
    const bool settled = statusGiven == QStringLiteral("paid") ||
                         (order.status == u"confirmed" && statusGiven != QStringLiteral("unpaid")) ||
                         (paidGiven && order.total > 0 && *paidGiven >= order.total);
    OptText methodText = lenient::textForm(raw, "payment_method");
    // Without a method of its own the order takes that of the last payment in the list, and cash
    // when there is none.
    if (!methodText && !order.payments.empty()) methodText = order.payments.back().paymentMethod;
    order.paymentMethod = methodText.value_or(QStringLiteral("cash"));
    // A settled order that lists no payments gets one made up, so its payments show how it was
    // paid. An order with a zero total gets none.
    if (order.payments.empty() && settled && order.total > 0) {
        OrderPayment p;
        // Derived from the order id, so building the order again repeats the id instead of making
        // a second payment.
        p.id = QStringLiteral("pay_") + orderId;
        p.orderId = orderId;
        p.paymentMethod = *order.paymentMethod;
        p.status = QStringLiteral("success");
        p.amount = paidGiven.value_or(order.total);
        p.tip = 0;
        p.referenceNumber = lenient::textForm(raw, "reference_number");
        if (OptText pan = lenient::textForm(raw, "card_pan")) p.cardPan = maskCardPan(*pan);
        p.createdAt = placed;
        order.payments.push_back(std::move(p));
    }
    // The given amount goes first, then the sum of successful payments, which includes the one
    // made up above.
    if (paidGiven) {
        order.paidAmount = *paidGiven;
    } else if (!order.payments.empty()) {
        double sum = 0;
        for (const OrderPayment &p : order.payments)
            if (p.isSuccessful()) sum += p.amount;
        order.paidAmount = sum;
    } else {
        // A settled order with a total above zero already has a payment by now, so this branch is
        // left with unsettled orders and those without a positive total.
        order.paidAmount = settled ? order.total : 0;
    }
    // A given status is kept for now. Otherwise the amounts decide: 500 of 500 is paid, 300 of 500
    // partially paid, 0 of 500 unpaid.
    if (statusGiven)
        order.paymentStatus = statusGiven;
    else if (order.total > 0 && order.paidAmount >= order.total)
        order.paymentStatus = QStringLiteral("paid");
    else if (order.paidAmount > 0)
        order.paymentStatus = QStringLiteral("partially_paid");
    else
        order.paymentStatus = QStringLiteral("unpaid");
    // One yes is enough: an is_paid of false does not undo a settled order or a paid status.
    const Json *isPaid = lenient::member(raw, "is_paid");
    order.isPaid = (isPaid && isPaid->is_boolean() && isPaid->get<bool>()) || settled ||
                   order.paymentStatus == QStringLiteral("paid");
    // Brings amount and status in line with settled. With total 500, paid_amount 500 and
    // payment_status "unpaid", the amount settles the order, so the status becomes paid. A
    // partially paid status is left alone.
    if (settled) {
        if (order.paidAmount == 0) order.paidAmount = order.total;
        if (order.paymentStatus == QStringLiteral("unpaid")) order.paymentStatus = QStringLiteral("paid");
    }

    // Status history, made up from the status when none came along.
    auto history = lenient::optionalListOf<OrderStatusHistory>(raw, "status_histories", lenient::Rows::skipBad,
                                                               lenient::refuseAsJsonError);
    // The singular key is read only when the plural one gives no list.
    if (!history)
        history = lenient::optionalListOf<OrderStatusHistory>(raw, "status_history", lenient::Rows::skipBad,
                                                              lenient::refuseAsJsonError);
    if (history) order.statusHistories = std::move(*history);
    // Must come before the history is made up, because the confirmed entry below takes its time
    // from acceptedAt.
    if (lenient::member(raw, "accepted_at"))
        order.acceptedAt = lenient::dateTime(raw, "accepted_at", kTime);
    else if (order.status == u"confirmed")
        order.acceptedAt = placed;
    auto entry = [](QString id, OptText from, QString to, QDateTime at, QString reason) {
        OrderStatusHistory h;
        h.id = std::move(id);
        h.fromStatus = std::move(from);
        h.toStatus = std::move(to);
        h.createdAt = std::move(at);
        h.reason = std::move(reason);
        return h;
    };
    // A confirmed order gets two entries, from nothing to pending and from pending to confirmed,
    // so the history reads as a full path.
    if (order.statusHistories.empty()) {
        if (order.status == u"confirmed") {
            order.statusHistories.push_back(entry(QStringLiteral("hist_pnd_") + orderId, std::nullopt,
                                                  QStringLiteral("pending"), placed,
                                                  QStringLiteral("ثبت سفارش در سامانه")));
            order.statusHistories.push_back(entry(QStringLiteral("hist_conf_") + orderId, QStringLiteral("pending"),
                                                  QStringLiteral("confirmed"), order.acceptedAt.value_or(placed),
                                                  QStringLiteral("تایید و تسویه فوری سفارش توسط صندوقدار")));
        } else if (order.status == u"waiting_payment") {
            order.statusHistories.push_back(entry(QStringLiteral("hist_wp_") + orderId, std::nullopt,
                                                  QStringLiteral("waiting_payment"), placed,
                                                  QStringLiteral("ثبت اولیه سفارش / در انتظار پرداخت آنلاین")));
        } else {
            // Any other status gets the pending entry alone; the made-up history does not claim
            // steps whose times are not known here.
            order.statusHistories.push_back(entry(QStringLiteral("hist_pnd_") + orderId, std::nullopt,
                                                  QStringLiteral("pending"), placed,
                                                  QStringLiteral("ثبت سفارش در سامانه")));
        }
    }

    order.printAttemptId = lenient::textForm(raw, {"print_attempt_id", "attempt_id"});
    // This id is random, unlike the generated line and payment ids: building the same confirmed
    // payload twice gives two different ones. Keep the built order where the id has to stay the
    // same.
    if (!order.printAttemptId && order.status == u"confirmed")
        order.printAttemptId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Where the order belongs.
    order.branchId = lenient::textForm(raw, "branch_id")
                         .value_or(options.fallbackBranchId.value_or(QStringLiteral("default_branch")));
    // A nested branch object decides the name by itself; the flat key and the fallback are read
    // only when there is no such object.
    if (const Json *b = lenient::member(raw, "branch"); b && b->is_object())
        order.branchName = lenient::textForm(*b, "name");
    else
        order.branchName =
            lenient::textForm(raw, "branch_name") ? lenient::textForm(raw, "branch_name") : options.fallbackBranchName;
    order.vendorId =
        lenient::textForm(raw, "vendor_id") ? lenient::textForm(raw, "vendor_id") : options.fallbackVendorId;
    // Same rule as for the branch: with a venue object, both id and name come from it, and the
    // flat keys and fallbacks are not used.
    if (const Json *v = lenient::member(raw, "venue"); v && v->is_object()) {
        order.venueId = lenient::textForm(*v, "id");
        order.venueName = lenient::textForm(*v, "name");
    } else {
        order.venueId =
            lenient::textForm(raw, "venue_id") ? lenient::textForm(raw, "venue_id") : options.fallbackVenueId;
        const OptText name = lenient::textForm(raw, {"venue_name", "store_name"});
        order.venueName = name ? name : options.fallbackVenueName;
    }

    order.fulfillmentType =
        lenient::textForm(raw, {"fulfillment_type", "order_type"}).value_or(QStringLiteral("dine_in"));
    order.orderSource = lenient::textForm(raw, "order_source").value_or(QStringLiteral("pos_lan"));
    order.completedAt = lenient::dateTime(raw, "completed_at", kTime);
    order.cancelledAt = lenient::dateTime(raw, "cancelled_at", kTime);
    order.paidAt = lenient::dateTime(raw, "paid_at", kTime);
    order.cancellationReason = lenient::textForm(raw, {"cancellation_reason", "cancel_reason"});
    order.tableName = lenient::textForm(raw, "table_name");
    order.tableId = lenient::textForm(raw, "table_id");
    order.customerName = lenient::textForm(raw, "customer_name");
    order.customerPhone = lenient::textForm(raw, "customer_phone");
    order.deliveryAddress = lenient::textForm(raw, "delivery_address");
    order.deliveryInstructions = lenient::textForm(raw, "delivery_instructions");
    order.customerNotes = lenient::textForm(raw, "customer_notes");
    order.trackId = lenient::textForm(raw, "track_id");
    order.referenceNumber = lenient::textForm(raw, {"reference_number", "transaction_ref"});
    // Only the last four digits are ever kept.
    if (OptText pan = lenient::textForm(raw, "card_pan")) order.cardPan = maskCardPan(*pan);
    // Worked out from the corrected placed time, so a time too far ahead cannot push the order
    // into a later business day.
    order.businessDate = lenient::textForm(raw, "business_date").value_or(calculateBusinessDate(placed));
    // The number comes from the caller alone; an order_number in the payload is not read.
    order.orderNumber = options.orderNumber;
    return order;
}

// Absent values of the order are mostly written as null, so the set of top-level keys is the same
// for each order.
Json OrderPayloadBuilder::toJson(const Order &o) {
    Json j = Json::object();
    j["id"] = jText(o.id);
    j["order_number"] = o.orderNumber ? Json(*o.orderNumber) : Json(nullptr);
    j["business_date"] = jText(o.effectiveBusinessDate());
    j["client_order_id"] = jText(o.clientOrderId);
    j["print_attempt_id"] = jText(o.printAttemptId);
    j["attempt_id"] = jText(o.printAttemptId);
    j["branch_id"] = jText(o.branchId);
    j["branch_name"] = jText(o.branchName);
    j["vendor_id"] = jText(o.vendorId);
    j["venue_id"] = jText(o.venueId);
    j["venue_name"] = jText(o.venueName);
    // Takes the branch name when the order has no venue name, while venue_name itself stays null.
    j["store_name"] = jText(o.venueName ? o.venueName : o.branchName);
    j["status"] = jText(o.status);
    j["order_type"] = jText(o.fulfillmentType);
    j["fulfillment_type"] = jText(o.fulfillmentType);
    j["order_source"] = jText(o.orderSource);
    j["subtotal"] = jReal(o.subtotal);
    j["discount_amount"] = jReal(o.discountAmount);
    j["tax_amount"] = jReal(o.taxAmount);
    j["delivery_fee"] = jReal(o.deliveryFee);
    j["tip"] = jReal(o.tip);
    j["total"] = jReal(o.total);
    j["total_amount"] = jReal(o.total);
    // build does not read this key back; its caller passes the placed time in the options.
    j["placed_at"] = jTime(o.createdAt);
    j["accepted_at"] = jTime(o.acceptedAt);
    j["completed_at"] = jTime(o.completedAt);
    j["cancelled_at"] = jTime(o.cancelledAt);
    j["cancellation_reason"] = jText(o.cancellationReason);
    j["table_name"] = jText(o.tableName);
    j["table_id"] = jText(o.tableId);
    j["customer_name"] = jText(o.customerName);
    j["customer_phone"] = jText(o.customerPhone);
    j["delivery_address"] = jText(o.deliveryAddress);
    j["delivery_instructions"] = jText(o.deliveryInstructions);
    j["customer_notes"] = jText(o.customerNotes);
    // Has to be a JSON boolean, as build ignores is_paid in any other form.
    j["is_paid"] = o.isPaid;
    j["paid_amount"] = jReal(o.paidAmount);
    j["payment_status"] = jText(o.paymentStatus);
    j["payment_method"] = jText(o.paymentMethod);
    j["track_id"] = jText(o.trackId);
    j["reference_number"] = jText(o.referenceNumber);
    // Masked again on the way out, because code other than build can fill an Order and its
    // cardPan.
    j["card_pan"] = jText(o.cardPan ? OptText(maskCardPan(*o.cardPan)) : std::nullopt);
    j["paid_at"] = jTime(o.paidAt);
    Json payments = Json::array();
    for (const OrderPayment &p : o.payments)
        payments.push_back(p.toJson());
    j["payments"] = payments;
    Json history = Json::array();
    for (const OrderStatusHistory &h : o.statusHistories)
        history.push_back(h.toJson());
    j["status_histories"] = history;
    Json items = Json::array();
    for (const OrderItem &i : o.items) {
        Json line = Json::object();
        line["id"] = jText(i.id);
        // A line without an order id of its own is written with the id of the order that holds it.
        line["order_id"] = jText(i.orderId ? *i.orderId : o.id);
        line["food_id"] = jText(i.foodId);
        line["food_name"] = jText(i.name);
        line["quantity"] = i.quantity;
        line["unit_price"] = jReal(i.unitPrice);
        // Price times quantity only when the line comes from build; modifiers and discount are in
        // the total, not here.
        line["subtotal"] = jReal(i.subtotal);
        line["modifiers_total"] = jReal(i.modifiersTotal);
        line["discount_amount"] = jReal(i.discountAmount);
        line["total"] = jReal(i.total);
        // build looks for this key before "total", so the two must carry the same value.
        line["total_price"] = jReal(i.total);
        // What the cashier typed for the dish reaches the cloud and every reprint.
        line["notes"] = jText(i.notes);
        // Bundle and parent links are left out when absent instead of written as null, unlike the
        // other fields of a line.
        if (i.bundleId) line["bundle_id"] = jText(i.bundleId);
        if (i.bundleName) line["bundle_name"] = jText(i.bundleName);
        if (i.parentOrderItemId) line["parent_order_item_id"] = jText(i.parentOrderItemId);
        Json mods = Json::array();
        for (const OrderItemModifier &m : i.modifiers) {
            Json mj = Json::object();
            mj["id"] = jText(m.id);
            mj["order_item_id"] = jText(m.orderItemId ? *m.orderItemId : i.id);
            mj["modifier_item_id"] = jText(m.modifierItemId);
            mj["modifier_group_id"] = jText(m.modifierGroupId);
            mj["modifier_group_name"] = jText(m.modifierGroupName);
            mj["modifier_item_name"] = jText(m.name);
            mj["modifier_name"] = jText(m.name);
            mj["price_adjustment"] = jReal(m.priceAdjustment);
            // Counted per unit of the dish, as build reads it; multiplying by the line's quantity
            // here would charge the extras twice over when read back.
            mj["quantity"] = m.quantity;
            mj["selection_depth"] = m.selectionDepth;
            mods.push_back(mj);
        }
        // Written even without modifiers, as an empty array.
        line["modifiers"] = mods;
        items.push_back(line);
    }
    j["items"] = items;
    return j;
}

} // namespace qiro::app::orders

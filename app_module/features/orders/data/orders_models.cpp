/*
 * Reads orders and their parts from the differing maps that servers and devices send, writes them
 * back, and holds the rules for status, business date, card masking and labels. Order::fromJson
 * drives the reading: it takes its own fields and lets listOf call the fromJson of items, payments
 * and history rows, with items going on to their modifiers. Ids go through textOf, which accepts
 * any kind of value, while names and notes go through lenient::text with refuse, which throws on a
 * wrong kind. The toJson functions mirror this tree and write some values under several keys for
 * different readers. Nothing is shared between calls; the clock is read only for a history row
 * without a usable time.
 */
#include "orders_models.h"
#include "common/text/persian_digits.h"

#include <QTimeZone>

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::orders {

namespace cj = common::json;

namespace {

[[noreturn]] void typeError(const Json &value, const char *key, const char *expected) {
    throw cj::JsonError(std::string("type error: key \"") + key + "\" holds " + cj::typeName(value) + ", expected " +
                        expected);
}

// Gives any value a text form, so an id sent as the number 42 and one sent as "42" compare equal
// afterwards. Booleans become "true" or "false", and lists and objects become their JSON text
// instead of failing.
QString textOf(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer() || v.is_number_unsigned()) return QString::fromStdString(v.dump());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::fromStdString(v.dump()); // "12.0", as the value's own text
        // Seventeen significant digits are enough to restore the same double, at the price of
        // longer text: 0.1 becomes "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(cj::dumpOrdered(v));
}

// A member's text form, a real with all 17 digits, as rows have always been read.
OptText textOf(const Json *v) {
    if (!v) return std::nullopt;
    return textOf(*v);
}

// A member of the wrong kind, refused as the rows' other type errors are.
void refuse(std::string_view key, std::string_view problem) {
    throw cj::JsonError("type error: key \"" + std::string(key) + "\" " + std::string(problem));
}

// Lenient reader for history rows: blank or unreadable text gives no time instead of an error.
// Text with an offset or Z is converted to local time, and Qt takes text without one as local
// already.
std::optional<QDateTime> parseIso(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) return std::nullopt;
    return dt.toLocalTime();
}

// Times are kept in local time; a time that is no text fails the record, text that is no time reads as none.
constexpr lenient::TimeRules kTime{.zone = lenient::TimeZoneKept::local, .blanks = lenient::Blanks::ignored};

template <class T>
Json listJson(const std::vector<T> &items) {
    Json out = Json::array();
    for (const T &item : items)
        out.push_back(item.toJson());
    return out;
}

// These helpers write an unset value as null, so the key stays in the map and a reader can rely on
// its presence.
Json text(const OptText &v) { return v ? Json(v->toStdString()) : Json(nullptr); }
Json text(const QString &v) { return Json(v.toStdString()); }
Json real(double v) { return Json(static_cast<double>(v)); }
// An invalid time is written as null, like a missing one. Orders and history rows use utc(),
// payments and their transactions use local(); the two texts differ for the same instant, so the
// helpers can't be exchanged.
Json utc(const OptTime &t) { return t && t->isValid() ? Json(toUtcIso(*t).toStdString()) : Json(nullptr); }
Json local(const OptTime &t) { return t && t->isValid() ? Json(toLocalIso(*t).toStdString()) : Json(nullptr); }
Json whole(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }

// Keeps "no card" apart from a masked one: none stays none. Masking again changes nothing, since
// "•••• 3456" has only the digits 3456, so it can be applied both on reading and on writing.
OptText maskedPan(const OptText &pan) {
    if (!pan) return std::nullopt;
    return maskCardPan(*pan);
}

} // namespace

// Four keys are accepted because food maps name their price differently; 0 is the result when none
// of them is there.
double menuFoodPrice(const Json &food) {
    return lenient::numberOr(food, {"price", "effective_price", "base_price", "unit_price"}, 0,
                             lenient::NumericText::accepted);
}

double modifierItemPrice(const Json &item) {
    return lenient::numberOr(item, {"price_adjustment", "price"}, 0, lenient::NumericText::accepted);
}

// The conversion to UTC has to come before formatting, because the Z is appended by hand and would
// otherwise mark a local time as UTC.
QString toUtcIso(const QDateTime &time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// The text carries no offset, so it means the right instant only to a reader in the same time
// zone.
QString toLocalIso(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

bool isClosedOrderStatus(const QString &status) { return status == u"delivered" || status == u"cancelled"; }

namespace {
// Ranks the steps so that statusAfterPayment can tell forward from backward. A status unknown here
// also gets 0 and so counts as open.
int paymentStatusRank(const QString &status) {
    if (status == u"confirmed") return 1;
    if (status == u"preparing") return 2;
    if (status == u"ready") return 3;
    if (status == u"delivered" || status == u"cancelled") return 4;
    return 0; // pending, waiting_payment
}
} // namespace

// Works out the status an order has after a payment. Payment of a pending or waiting order gives
// "confirmed", even if another status was requested; otherwise a non-empty request is the
// candidate. With current "preparing", paid and no request, the status stays "preparing". For a
// closed order the candidate is returned unchecked, so "delivered" with "confirmed" requested
// gives "confirmed", and callers have to test isClosedOrderStatus themselves.
QString statusAfterPayment(const QString &current, bool paid, const QString &requested) {
    QString next = current;
    if (requested == u"confirmed" || (paid && (current == u"waiting_payment" || current == u"pending")))
        next = QStringLiteral("confirmed");
    else if (!requested.isEmpty())
        next = requested;
    // A closed order's own refusal answers any move of it.
    if (isClosedOrderStatus(current)) return next;
    // Stops a late payment from pulling an order back in the kitchen: "ready" (3) with "confirmed"
    // (1) requested stays "ready". Moving forward passes, as from "confirmed" (1) to "preparing"
    // (2).
    if (next != current && paymentStatusRank(next) <= paymentStatusRank(current)) {
        // Waiting for payment and pending share a rank: the asked one of the two holds.
        const bool bothOpen = paymentStatusRank(current) == 0 && paymentStatusRank(next) == 0;
        if (!bothOpen) return current;
    }
    return next;
}

QString closedOrderRefusal() {
    return QStringLiteral("سفارش تحویل‌شده یا لغوشده را نمی‌توان تغییر داد");
}

// The business day runs from 04:00 to 04:00 local time. An order at 02:30 on 10 May belongs to 9
// May, one at exactly 04:00 belongs to 10 May. Year, month and day are padded with zeros, so the
// texts sort in date order.
QString calculateBusinessDate(const QDateTime &time) {
    QDateTime t = time.toLocalTime();
    const QDateTime dayStart(t.date(), QTime(4, 0, 0), Qt::LocalTime);
    if (t < dayStart) t = t.addSecs(-86400);
    const QDate d = t.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Drops spaces, dashes and other signs, turns the digits into ASCII and keeps the last four:
// "1234-5678-9012-3456" becomes "•••• 3456". With fewer than four digits all of them remain, and
// with none only the bullets and the space do.
QString maskCardPan(const QString &pan) {
    QString digits;
    for (const QChar c : pan) {
        const int v = c.digitValue(); // ASCII, Persian and Arabic-Indic digits alike
        if (v >= 0) digits.append(QChar(u'0' + v));
    }
    return QStringLiteral("•••• ") + digits.right(4);
}

// Going through ASCII first lets digits of either script end up Persian. This is for the screen;
// the stored mask keeps ASCII digits.
QString cardPanDisplay(const QString &maskedPan) { return common::toPersianDigits(common::toAsciiDigits(maskedPan)); }

// ---- OrderItemModifier ----

OrderItemModifier OrderItemModifier::fromJson(const Json &json) {
    // The ids accept numbers and texts alike, but a name that is not text fails the record. A
    // missing id or name becomes an empty text, while the optional ids stay unset.
    OrderItemModifier m;
    m.id = textOf(lenient::member(json, "id")).value_or(QString());
    m.orderItemId = textOf(lenient::member(json, "order_item_id"));
    m.modifierGroupId = textOf(lenient::member(json, "modifier_group_id"));
    m.modifierItemId = textOf(lenient::member(json, "modifier_item_id"));
    m.modifierGroupName = lenient::text(json, {"modifier_group_name", "group_name"}, refuse).value_or(QString());
    m.name = lenient::text(json, {"modifier_name", "modifier_item_name", "name"}, refuse).value_or(QString());
    m.priceAdjustment = lenient::numberOr(json, "price_adjustment", 0, lenient::NumericText::accepted);
    // A missing quantity counts as one, not zero, and a fraction is cut off, so 2.7 gives 2.
    m.quantity = lenient::truncatedOr<int>(json, "quantity", 1, lenient::NumericText::accepted);
    m.parentOrderItemModifierId = lenient::text(json, "parent_order_item_modifier_id", refuse);
    m.selectionDepth = lenient::truncatedOr<int>(json, "selection_depth", 0, lenient::NumericText::accepted);
    // Children are read by this same function, so a modifier tree of any depth is followed down to
    // its leaves.
    m.children =
        lenient::listOf<OrderItemModifier>(json, "children", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    return m;
}

// The name goes out under three keys and the group name under two, so readers that know only one
// of them still find it. Changing one alias alone would give them different names for the same
// modifier.
Json OrderItemModifier::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["order_item_id"] = text(orderItemId);
    j["modifier_group_id"] = text(modifierGroupId);
    j["modifier_group_name"] = text(modifierGroupName);
    j["group_name"] = text(modifierGroupName);
    j["modifier_item_id"] = text(modifierItemId);
    j["modifier_item_name"] = text(name);
    j["modifier_name"] = text(name);
    j["name"] = text(name);
    j["price_adjustment"] = real(priceAdjustment);
    j["quantity"] = quantity;
    j["parent_order_item_modifier_id"] = text(parentOrderItemModifierId);
    j["selection_depth"] = selectionDepth;
    j["children"] = listJson(children);
    return j;
}

// ---- OrderItem ----

OrderItem OrderItem::fromJson(const Json &json) {
    // Amounts are taken as sent and not recomputed, so nothing here ensures that the total agrees
    // with unit price, quantity, modifiers and discount.
    OrderItem i;
    i.id = textOf(lenient::member(json, "id")).value_or(QString());
    i.orderId = textOf(lenient::member(json, "order_id"));
    i.foodId = textOf(lenient::member(json, "food_id"));
    i.bundleId = textOf(lenient::member(json, "bundle_id"));
    i.parentOrderItemId = textOf(lenient::member(json, "parent_order_item_id"));
    i.bundleName = lenient::text(json, "bundle_name", refuse);
    // Only "food_name" is read, although toJson also writes the same text as "name"; a map with
    // "name" alone gives an empty name.
    i.name = lenient::text(json, "food_name", refuse).value_or(QString());
    i.quantity = lenient::truncatedOr<int>(json, "quantity", 1, lenient::NumericText::accepted);
    i.unitPrice = lenient::numberOr(json, "unit_price", 0, lenient::NumericText::accepted);
    i.subtotal = lenient::numberOr(json, "subtotal", 0, lenient::NumericText::accepted);
    i.modifiersTotal = lenient::numberOr(json, "modifiers_total", 0, lenient::NumericText::accepted);
    i.discountAmount = lenient::numberOr(json, "discount_amount", 0, lenient::NumericText::accepted);
    i.total = lenient::numberOr(json, {"total", "total_price"}, 0, lenient::NumericText::accepted);
    i.notes = lenient::text(json, "notes", refuse);
    i.modifiers =
        lenient::listOf<OrderItemModifier>(json, "modifiers", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    return i;
}

// Both "total" and "total_price" carry the line total, matching the two keys that fromJson
// accepts.
Json OrderItem::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["order_id"] = text(orderId);
    j["food_id"] = text(foodId);
    j["bundle_id"] = text(bundleId);
    j["bundle_name"] = text(bundleName);
    j["parent_order_item_id"] = text(parentOrderItemId);
    j["food_name"] = text(name);
    j["name"] = text(name);
    j["quantity"] = quantity;
    j["unit_price"] = real(unitPrice);
    j["subtotal"] = real(subtotal);
    j["modifiers_total"] = real(modifiersTotal);
    j["discount_amount"] = real(discountAmount);
    j["total"] = real(total);
    j["total_price"] = real(total);
    j["notes"] = text(notes);
    j["modifiers"] = listJson(modifiers);
    return j;
}

// ---- payments ----

OrderPaymentTransaction OrderPaymentTransaction::fromJson(const Json &json) {
    OrderPaymentTransaction t;
    t.id = textOf(lenient::member(json, "id")).value_or(QString());
    t.action = textOf(lenient::member(json, "action")).value_or(QString());
    t.status = textOf(lenient::member(json, "status")).value_or(QString());
    t.gatewayTrackId = textOf(lenient::member(json, "gateway_track_id"));
    t.gatewayRefNumber = textOf(lenient::member(json, "gateway_ref_number"));
    t.createdAt = lenient::dateTime(json, "created_at", lenient::refuseAsJsonError, kTime);
    return t;
}

Json OrderPaymentTransaction::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["action"] = text(action);
    j["status"] = text(status);
    j["gateway_track_id"] = text(gatewayTrackId);
    j["gateway_ref_number"] = text(gatewayRefNumber);
    // Written in local time without an offset, as in OrderPayment, whereas order and history times
    // go out in UTC.
    j["created_at"] = local(createdAt);
    return j;
}

// Accepts four spellings of success, in lower case only. Everything else, an unknown word
// included, counts as not paid.
bool OrderPayment::isSuccessful() const {
    return status == u"success" || status == u"successful" || status == u"paid" || status == u"completed";
}

OrderPayment OrderPayment::fromJson(const Json &json) {
    OrderPayment p;
    p.id = textOf(lenient::member(json, "id")).value_or(QString());
    p.orderId = textOf(lenient::member(json, "order_id")).value_or(QString());
    // A payment without a method is taken as cash, and one without a status as pending, which
    // isSuccessful does not count.
    p.paymentMethod = textOf(lenient::member(json, "payment_method")).value_or(QStringLiteral("cash"));
    p.status = textOf(lenient::member(json, "status")).value_or(QStringLiteral("pending"));
    p.amount = lenient::numberOr(json, "amount", 0, lenient::NumericText::accepted);
    p.tip = lenient::numberOr(json, "tip", 0, lenient::NumericText::accepted);
    p.paymentGateway = lenient::text(json, "payment_gateway", refuse);
    // Masked at once, so the parsed payment holds the last four digits and not the full number
    // sent.
    p.cardPan = maskedPan(lenient::text(json, "card_pan", refuse));
    p.errorCode = lenient::text(json, "error_code", refuse);
    p.errorMessage = lenient::text(json, "error_message", refuse);
    p.trackId = textOf(lenient::member(json, "track_id"));
    p.referenceNumber = textOf(lenient::member(json, "reference_number"));
    p.cashierId = textOf(lenient::member(json, "cashier_id"));
    p.paidAt = lenient::dateTime(json, "paid_at", lenient::refuseAsJsonError, kTime);
    p.createdAt = lenient::dateTime(json, "created_at", lenient::refuseAsJsonError, kTime);
    p.transactions = lenient::listOf<OrderPaymentTransaction>(json, "transactions", lenient::Rows::refuseBad,
                                                              lenient::refuseAsJsonError);
    return p;
}

Json OrderPayment::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["order_id"] = text(orderId);
    j["payment_method"] = text(paymentMethod);
    j["status"] = text(status);
    j["amount"] = real(amount);
    j["tip"] = real(tip);
    j["payment_gateway"] = text(paymentGateway);
    j["track_id"] = text(trackId);
    j["reference_number"] = text(referenceNumber);
    // Masked again on the way out, because the field may have been set by other code than
    // fromJson; an already masked value comes out the same.
    j["card_pan"] = text(maskedPan(cardPan));
    j["error_code"] = text(errorCode);
    j["error_message"] = text(errorMessage);
    j["paid_at"] = local(paidAt);
    j["cashier_id"] = text(cashierId);
    j["created_at"] = local(createdAt);
    j["transactions"] = listJson(transactions);
    return j;
}

// ---- status history, courier, joined table ----

OrderStatusHistory OrderStatusHistory::fromJson(const Json &json) {
    OrderStatusHistory h;
    h.id = textOf(lenient::member(json, "id")).value_or(QString());
    h.fromStatus = lenient::text(json, "from_status", refuse);
    h.toStatus = textOf(lenient::member(json, "to_status")).value_or(QString());
    h.reason = lenient::text(json, "reason", refuse);
    // A missing or unreadable time is replaced by the current one, so the row survives. Reading
    // the same row twice can then give two different times, so such a time can't serve to identify
    // a row.
    std::optional<QDateTime> at;
    if (const Json *v = lenient::member(json, "created_at")) at = parseIso(textOf(*v));
    h.createdAt = at.value_or(QDateTime::currentDateTime());
    return h;
}

Json OrderStatusHistory::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["from_status"] = text(fromStatus);
    j["to_status"] = text(toStatus);
    j["reason"] = text(reason);
    j["created_at"] = utc(createdAt);
    return j;
}

OrderCourier OrderCourier::fromJson(const Json &json) {
    OrderCourier c;
    c.id = textOf(lenient::member(json, "id")).value_or(QString());
    // Accepts two spellings for name, phone and plate; toJson writes back only the first of each
    // pair, so a map is normalised by one round trip.
    c.name = lenient::text(json, {"name", "full_name"}, refuse).value_or(QString());
    c.phone = lenient::text(json, {"phone", "phone_number"}, refuse);
    c.vehicleType = lenient::text(json, "vehicle_type", refuse).value_or(QStringLiteral("motorcycle"));
    c.vehiclePlate = lenient::text(json, {"vehicle_plate", "plate"}, refuse);
    c.status = lenient::text(json, "status", refuse);
    return c;
}

Json OrderCourier::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["name"] = text(name);
    j["phone"] = text(phone);
    j["vehicle_type"] = text(vehicleType);
    j["vehicle_plate"] = text(vehiclePlate);
    j["status"] = text(status);
    return j;
}

JoinedTableInfo JoinedTableInfo::fromJson(const Json &json) {
    JoinedTableInfo t;
    // A value that is no object gives a blank table, not an exception, so callers recognise a
    // missing table by its empty id.
    if (!json.is_object()) return t;
    t.id = textOf(lenient::member(json, "id")).value_or(QString());
    t.tableNumber = textOf(lenient::member(json, "table_number")).value_or(QString());
    t.name = textOf(lenient::member(json, "name"));
    // Capacity may be a number or text: 4.8 is cut to 4 and " 6 " gives 6. Text such as "6.5" or
    // "six" is no whole number and leaves the capacity unset.
    if (const Json *v = lenient::member(json, "capacity")) {
        if (v->is_number()) {
            t.capacity = cj::checkedNumber<int>(*v, cj::Fraction::truncate);
        } else if (v->is_string()) {
            bool ok = false;
            const int n = QString::fromStdString(v->get<std::string>()).trimmed().toInt(&ok);
            if (ok) t.capacity = n;
        }
    }
    return t;
}

Json JoinedTableInfo::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["table_number"] = text(tableNumber);
    // Unlike the optional fields of the other types, name and capacity are left out when unset
    // instead of being written as null.
    if (name) j["name"] = text(name);
    if (capacity) j["capacity"] = *capacity;
    return j;
}

// ---- Order ----

Order Order::fromJson(const Json &json, const QDateTime &now) {
    // Builds the order field by field, with defaults for what the map lacks: status "pending",
    // fulfillment "dine_in", source "pos_app". The first value that is refused throws, so a caller
    // never gets a half-read order.
    Order o;
    o.id = textOf(lenient::member(json, "id")).value_or(QString());
    o.clientOrderId = textOf(lenient::member(json, {"client_order_id", "local_order_id"}));
    o.orderNumber = lenient::integer(json, "order_number", lenient::NumericText::accepted);
    o.businessDate = lenient::text(json, "business_date", refuse);
    o.vendorId = textOf(lenient::member(json, "vendor_id"));
    o.venueId = textOf(lenient::member(json, "venue_id"));
    const Json &venue = lenient::at(json, "venue");
    // A nested venue object takes precedence over the flat key, and "venue_name" is not consulted
    // even if the object has no name. Branch and table follow the same rule.
    o.venueName = venue.is_object() ? lenient::text(venue, "name", refuse) : lenient::text(json, "venue_name", refuse);
    o.branchId = textOf(lenient::member(json, "branch_id")).value_or(QString());
    const Json &branch = lenient::at(json, "branch");
    o.branchName =
        branch.is_object() ? lenient::text(branch, "name", refuse) : lenient::text(json, "branch_name", refuse);
    o.status = textOf(lenient::member(json, "status")).value_or(QStringLiteral("pending"));
    o.fulfillmentType =
        textOf(lenient::member(json, {"fulfillment_type", "order_type"})).value_or(QStringLiteral("dine_in"));
    o.orderSource = textOf(lenient::member(json, "order_source")).value_or(QStringLiteral("pos_app"));
    o.total = lenient::numberOr(json, {"total", "total_amount"}, 0, lenient::NumericText::accepted);

    const QDateTime localNow = now.toLocalTime();
    // An order's own times fail the record on text that is no time, too.
    const auto placedAt = [&json](std::string_view key) {
        // Stricter than kTime alone: the placing time decides the business date, so unreadable
        // text throws here instead of quietly turning into the present time.
        return lenient::dateTime(json, key, refuse, kTime, lenient::UnreadableTime::refused);
    };
    // An order without either time counts as placed now.
    QDateTime placed = lenient::firstOf(json, {"placed_at", "created_at"}, placedAt).value_or(localNow);
    // Allows a sender's clock to run up to a minute ahead. With now at 12:00:00, a time of
    // 12:01:00 is kept, and 12:01:01 is replaced by 12:00:00.
    if (placed > localNow.addSecs(60)) placed = localNow;
    o.createdAt = placed;

    o.customerName = lenient::text(json, "customer_name", refuse);
    o.customerPhone = lenient::text(json, "customer_phone", refuse);
    o.tableId = lenient::text(json, "table_id", refuse);
    const Json &table = lenient::at(json, "table");
    o.tableName = table.is_object() ? lenient::text(table, "name", refuse) : lenient::text(json, "table_name", refuse);
    // A value other than a list throws, but the entries may be of any kind, so the number 7 is
    // kept as "7".
    if (const Json *ids = lenient::member(json, "print_job_ids")) {
        if (!ids->is_array()) typeError(*ids, "print_job_ids", "list");
        for (const Json &id : *ids)
            o.printJobIds.push_back(textOf(id));
    }
    o.printAttemptId = textOf(lenient::member(json, {"print_attempt_id", "attempt_id"}));
    o.subtotal = lenient::numberOr(json, "subtotal", 0, lenient::NumericText::accepted);
    o.discountAmount = lenient::numberOr(json, "discount_amount", 0, lenient::NumericText::accepted);
    o.taxAmount = lenient::numberOr(json, "tax_amount", 0, lenient::NumericText::accepted);
    o.deliveryFee = lenient::numberOr(json, "delivery_fee", 0, lenient::NumericText::accepted);
    o.tip = lenient::numberOr(json, "tip", 0, lenient::NumericText::accepted);
    o.deliveryAddress = lenient::text(json, "delivery_address", refuse);
    o.deliveryInstructions = lenient::text(json, "delivery_instructions", refuse);
    o.customerNotes = lenient::text(json, "customer_notes", refuse);
    o.acceptedAt = lenient::dateTime(json, "accepted_at", refuse, kTime, lenient::UnreadableTime::refused);
    o.completedAt = lenient::dateTime(json, "completed_at", refuse, kTime, lenient::UnreadableTime::refused);
    o.cancelledAt = lenient::dateTime(json, "cancelled_at", refuse, kTime, lenient::UnreadableTime::refused);
    o.cancellationReason = lenient::text(json, {"cancellation_reason", "cancel_reason"}, refuse);
    o.items = lenient::listOf<OrderItem>(json, "items", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    o.statusHistories = lenient::listOf<OrderStatusHistory>(json, "status_histories", lenient::Rows::refuseBad,
                                                            lenient::refuseAsJsonError);
    o.payments = lenient::listOf<OrderPayment>(json, "payments", lenient::Rows::refuseBad, lenient::refuseAsJsonError);

    o.paidAmount = lenient::numberOr(json, "paid_amount", 0, lenient::NumericText::accepted);
    o.paymentStatus = lenient::text(json, "payment_status", refuse);
    // Only a JSON true counts as the flag; the number 1 or the text "true" does not.
    const Json *isPaidValue = lenient::member(json, "is_paid");
    const bool isPaidTrue = isPaidValue && isPaidValue->is_boolean() && isPaidValue->get<bool>();
    // Any one of three signs makes the order paid, so a false flag does not outweigh a sufficient
    // amount. With a total of 100, a paid amount of 100 is enough and 60 is not. The test for more
    // than zero keeps an order with total 0 and nothing paid from counting as paid.
    o.isPaid = isPaidTrue || o.paymentStatus == QStringLiteral("paid") || (o.paidAmount > 0 && o.paidAmount >= o.total);
    // Filled in from the flag alone. An order paid by amount keeps an unset payment status, and
    // paymentStatusLabel then falls back on isPaid.
    if (!o.paymentStatus && isPaidTrue) o.paymentStatus = QStringLiteral("paid");

    o.paymentMethod = lenient::text(json, "payment_method", refuse);
    o.trackId = textOf(lenient::member(json, "track_id"));
    o.referenceNumber = textOf(lenient::member(json, {"reference_number", "transaction_ref"}));
    o.cardPan = maskedPan(lenient::text(json, "card_pan", refuse));
    // From here on unreadable time text leaves the field unset, unlike the accepted, completed and
    // cancelled times above, which throw.
    o.paidAt = lenient::dateTime(json, "paid_at", lenient::refuseAsJsonError, kTime);
    o.estimatedPrepMinutes = lenient::integer(json, "estimated_prep_minutes", lenient::NumericText::accepted);
    o.estimatedDeliveryMinutes = lenient::integer(json, "estimated_delivery_minutes", lenient::NumericText::accepted);
    o.vendorAdjustedPrepMinutes =
        lenient::integer(json, "vendor_adjusted_prep_minutes", lenient::NumericText::accepted);
    o.remainingMinutes = lenient::integer(json, "remaining_minutes", lenient::NumericText::accepted);
    o.estimatedReadyAt = lenient::dateTime(json, "estimated_ready_at", lenient::refuseAsJsonError, kTime);
    o.estimatedDeliveredAt = lenient::dateTime(json, "estimated_delivered_at", lenient::refuseAsJsonError, kTime);
    o.departedAt = lenient::dateTime(json, "departed_at", lenient::refuseAsJsonError, kTime);
    // A courier that is not an object is ignored, and the order is still read.
    if (const Json *c = lenient::member(json, "courier"); c && c->is_object()) o.courier = OrderCourier::fromJson(*c);
    o.deliveryZoneId = lenient::text(json, "delivery_zone_id", refuse);
    // The flat name is preferred. Otherwise "delivery_zone" may be an object with a name or the
    // name itself as text.
    if (lenient::member(json, "delivery_zone_name")) {
        o.deliveryZoneName = lenient::text(json, "delivery_zone_name", refuse);
    } else if (const Json *z = lenient::member(json, "delivery_zone")) {
        o.deliveryZoneName =
            z->is_object() ? lenient::text(*z, "name", refuse) : lenient::text(json, "delivery_zone", refuse);
    }
    return o;
}

// Writes the type, total and print attempt under two keys each, as fromJson accepts either. The
// client order id, remaining minutes and delivery zone are read by fromJson but are not part of
// this map, so code that needs them after a round trip must carry them itself.
Json Order::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["vendor_id"] = text(vendorId);
    j["venue_id"] = text(venueId);
    j["venue_name"] = text(venueName);
    j["branch_id"] = text(branchId);
    j["branch_name"] = text(branchName);
    j["status"] = text(status);
    j["fulfillment_type"] = text(fulfillmentType);
    j["order_type"] = text(fulfillmentType);
    j["order_source"] = text(orderSource);
    j["total"] = real(total);
    j["total_amount"] = real(total);
    j["subtotal"] = real(subtotal);
    j["discount_amount"] = real(discountAmount);
    j["tax_amount"] = real(taxAmount);
    j["delivery_fee"] = real(deliveryFee);
    j["tip"] = real(tip);
    // The creation time goes out as "placed_at", the first key that fromJson looks for.
    j["placed_at"] = utc(createdAt);
    j["accepted_at"] = utc(acceptedAt);
    j["completed_at"] = utc(completedAt);
    j["cancelled_at"] = utc(cancelledAt);
    j["customer_name"] = text(customerName);
    j["customer_phone"] = text(customerPhone);
    j["order_number"] = whole(orderNumber);
    j["business_date"] = text(businessDate);
    j["table_id"] = text(tableId);
    j["table_name"] = text(tableName);
    Json ids = Json::array();
    for (const QString &id : printJobIds)
        ids.push_back(id.toStdString());
    j["print_job_ids"] = ids;
    j["print_attempt_id"] = text(printAttemptId);
    j["attempt_id"] = text(printAttemptId);
    j["delivery_address"] = text(deliveryAddress);
    j["delivery_instructions"] = text(deliveryInstructions);
    j["customer_notes"] = text(customerNotes);
    j["cancellation_reason"] = text(cancellationReason);
    j["items"] = listJson(items);
    j["status_histories"] = listJson(statusHistories);
    j["payments"] = listJson(payments);
    j["is_paid"] = isPaid;
    j["paid_amount"] = real(paidAmount);
    j["payment_status"] = text(paymentStatus);
    j["payment_method"] = text(paymentMethod);
    j["track_id"] = text(trackId);
    j["reference_number"] = text(referenceNumber);
    j["card_pan"] = text(maskedPan(cardPan));
    j["paid_at"] = utc(paidAt);
    j["estimated_prep_minutes"] = whole(estimatedPrepMinutes);
    j["estimated_delivery_minutes"] = whole(estimatedDeliveryMinutes);
    j["vendor_adjusted_prep_minutes"] = whole(vendorAdjustedPrepMinutes);
    j["estimated_ready_at"] = utc(estimatedReadyAt);
    j["estimated_delivered_at"] = utc(estimatedDeliveredAt);
    j["departed_at"] = utc(departedAt);
    j["courier"] = courier ? courier->toJson() : Json(nullptr);
    return j;
}

// An unset change means "keep", so this can replace a value but not clear an optional one.
// Payments and history are replaced as whole lists, so a caller adding a row must pass the old
// rows too. The paid flag, paid amount and payment status are copied separately and not derived
// from each other; a caller changing one has to set the others that depend on it.
Order Order::copyWith(const OrderChanges &c) const {
    Order o = *this;
    if (c.acceptedAt) o.acceptedAt = c.acceptedAt;
    if (c.cancellationReason) o.cancellationReason = c.cancellationReason;
    if (c.cancelledAt) o.cancelledAt = c.cancelledAt;
    // Masked here too, so a caller may pass the full number from a terminal without it reaching
    // the copy.
    if (c.cardPan) o.cardPan = maskCardPan(*c.cardPan);
    if (c.completedAt) o.completedAt = c.completedAt;
    if (c.id) o.id = *c.id;
    if (c.isPaid) o.isPaid = *c.isPaid;
    if (c.orderNumber) o.orderNumber = c.orderNumber;
    if (c.paidAmount) o.paidAmount = *c.paidAmount;
    if (c.paidAt) o.paidAt = c.paidAt;
    if (c.paymentMethod) o.paymentMethod = c.paymentMethod;
    if (c.paymentStatus) o.paymentStatus = c.paymentStatus;
    if (c.payments) o.payments = *c.payments;
    if (c.printAttemptId) o.printAttemptId = c.printAttemptId;
    if (c.referenceNumber) o.referenceNumber = c.referenceNumber;
    if (c.status) o.status = *c.status;
    if (c.statusHistories) o.statusHistories = *c.statusHistories;
    if (c.trackId) o.trackId = c.trackId;
    if (c.vendorAdjustedPrepMinutes) o.vendorAdjustedPrepMinutes = c.vendorAdjustedPrepMinutes;
    return o;
}

// An id shorter than eight characters is used whole; "ab12cd34-ef" gives "AB12CD34".
QString Order::shortId() const { return id.left(8).toUpper(); }

QString Order::displayNumber() const {
    // Zero is treated like no number at all, and both show the word for "temporary".
    if (orderNumber && *orderNumber != 0) return QString::number(*orderNumber);
    return QStringLiteral("موقتی");
}

// A date that came with the order wins over the calculated one; a blank one counts as missing, and
// the 04:00 rule is then applied to the placing time.
QString Order::effectiveBusinessDate() const {
    if (businessDate && !businessDate->trimmed().isEmpty()) return businessDate->trimmed();
    return calculateBusinessDate(createdAt);
}

QString Order::paymentMethodLabel() const {
    // No method shows as "unknown", whereas a method without a label here shows its raw key.
    if (!paymentMethod) return QStringLiteral("نامشخص");
    const QString &m = *paymentMethod;
    if (m == u"online_gateway" || m == u"online") return QStringLiteral("درگاه آنلاین");
    if (m == u"pos_terminal" || m == u"pos") return QStringLiteral("کارتخوان (POS)");
    if (m == u"cash") return QStringLiteral("نقدی");
    if (m == u"card_to_card") return QStringLiteral("کارت به کارت");
    if (m == u"wallet") return QStringLiteral("کیف پول");
    if (m == u"other") return QStringLiteral("سایر");
    return m;
}

QString Order::paymentStatusLabel() const {
    // A set payment status decides alone, and isPaid is not looked at: "refunded" shows as
    // refunded even when the flag is true.
    if (paymentStatus) {
        const QString &s = *paymentStatus;
        if (s == u"paid") return QStringLiteral("پرداخت شده");
        if (s == u"pending") return QStringLiteral("در انتظار پرداخت");
        if (s == u"unpaid") return QStringLiteral("پرداخت نشده");
        if (s == u"failed") return QStringLiteral("ناموفق");
        if (s == u"refunded") return QStringLiteral("مرجوع شده");
        // Written by this app for a share paid; an English key must not reach the screen.
        if (s == u"partially_paid") return QStringLiteral("پرداخت جزئی");
        return s;
    }
    // Without a payment status the paid flag comes first, then the order status, so a paid order
    // still in "waiting_payment" shows as paid.
    if (isPaid) return QStringLiteral("پرداخت شده");
    if (status == u"waiting_payment") return QStringLiteral("پرداخت نشده");
    return QStringLiteral("در انتظار پرداخت");
}

// Compares five fields only. Two copies that differ in total, items, payments or paid state are
// equal here, so this can't be used to detect such changes.
bool Order::operator==(const Order &other) const {
    return id == other.id && branchId == other.branchId && fulfillmentType == other.fulfillmentType &&
           orderSource == other.orderSource && status == other.status;
}

} // namespace qiro::app::orders

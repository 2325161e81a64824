#include "orders_models.h"
#include "common/text/persian_digits.h"

#include <QTimeZone>

#include "common/json/lenient.h"
#include "common/json/lenient_time.h"
#include "common/json/lenient_lists.h"
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::orders {

namespace cj = common::json;

namespace {

// First present key of a row; later keys are not consulted.
const Json *firstPresent(const Json &obj, std::initializer_list<const char *> keys) {
    for (const char *key : keys)
        if (const Json *v = lenient::member(obj, key)) return v;
    return nullptr;
}

[[noreturn]] void typeError(const Json &value, const char *key, const char *expected) {
    throw cj::JsonError(std::string("type error: key \"") + key + "\" holds " + cj::typeName(value) + ", expected " +
                        expected);
}

QString textOf(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer() || v.is_number_unsigned()) return QString::fromStdString(v.dump());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::fromStdString(v.dump()); // "12.0", as the value's own text
        return QString::number(d, 'g', 17);
    }
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(cj::dumpOrdered(v));
}

OptText textForm(const Json &obj, std::initializer_list<const char *> keys) {
    if (const Json *v = firstPresent(obj, keys)) return textOf(*v);
    return std::nullopt;
}

OptText strictText(const Json &obj, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        if (const Json *v = lenient::member(obj, key)) {
            if (!v->is_string()) typeError(*v, key, "string");
            return QString::fromStdString(v->get<std::string>());
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> parseIso(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) return std::nullopt;
    return dt.toLocalTime();
}

OptTime strictTime(const Json &obj, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        if (const Json *v = lenient::member(obj, key)) {
            if (!v->is_string()) typeError(*v, key, "date-time text");
            auto dt = parseIso(QString::fromStdString(v->get<std::string>()));
            if (!dt) throw cj::JsonError(std::string("format error: key \"") + key + "\" is not a date-time");
            return dt;
        }
    }
    return std::nullopt;
}

// Times are kept in local time; a time that is no text fails the record, text that is no time reads as none.
constexpr lenient::TimeRules kTime{.zone = lenient::TimeZoneKept::local, .blanks = lenient::Blanks::ignored};

double readAmount(const Json &obj, std::initializer_list<const char *> keys) {
    if (const Json *v = firstPresent(obj, keys)) return parseAmount(*v);
    return 0;
}

template <class T>
Json listJson(const std::vector<T> &items) {
    Json out = Json::array();
    for (const T &item : items)
        out.push_back(item.toJson());
    return out;
}

Json text(const OptText &v) { return v ? Json(v->toStdString()) : Json(nullptr); }
Json text(const QString &v) { return Json(v.toStdString()); }
Json real(double v) { return Json(static_cast<double>(v)); }
Json utc(const OptTime &t) { return t && t->isValid() ? Json(toUtcIso(*t).toStdString()) : Json(nullptr); }
Json local(const OptTime &t) { return t && t->isValid() ? Json(toLocalIso(*t).toStdString()) : Json(nullptr); }
Json whole(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }

OptText maskedPan(const OptText &pan) {
    if (!pan) return std::nullopt;
    return maskCardPan(*pan);
}

// "name" of an object member, else the plain key.
OptText nameOfObjectOr(const Json &obj, const char *objectKey, const char *plainKey) {
    if (const Json *o = lenient::member(obj, objectKey); o && o->is_object()) return strictText(*o, {"name"});
    return strictText(obj, {plainKey});
}

} // namespace

double parseAmount(const Json &value) {
    return lenient::numberValue(value, lenient::NumericText::accepted).value_or(0);
}

qint64 parseCount(const Json &value, qint64 fallback) {
    return lenient::truncatedValue(value, lenient::NumericText::accepted).value_or(fallback);
}

QString toUtcIso(const QDateTime &time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString toLocalIso(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

bool isClosedOrderStatus(const QString &status) { return status == u"delivered" || status == u"cancelled"; }

namespace {
int paymentStatusRank(const QString &status) {
    if (status == u"confirmed") return 1;
    if (status == u"preparing") return 2;
    if (status == u"ready") return 3;
    if (status == u"delivered" || status == u"cancelled") return 4;
    return 0; // pending, waiting_payment
}
} // namespace

QString statusAfterPayment(const QString &current, bool paid, const QString &requested) {
    QString next = current;
    if (requested == u"confirmed" || (paid && (current == u"waiting_payment" || current == u"pending")))
        next = QStringLiteral("confirmed");
    else if (!requested.isEmpty())
        next = requested;
    // A closed order's own refusal answers any move of it.
    if (isClosedOrderStatus(current)) return next;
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

QString maskCardPan(const QString &pan) {
    QString digits;
    for (const QChar c : pan) {
        const int v = c.digitValue(); // ASCII, Persian and Arabic-Indic digits alike
        if (v >= 0) digits.append(QChar(u'0' + v));
    }
    return QStringLiteral("•••• ") + digits.right(4);
}

QString cardPanDisplay(const QString &maskedPan) { return common::toPersianDigits(common::toAsciiDigits(maskedPan)); }

// ---- OrderItemModifier ----

OrderItemModifier OrderItemModifier::fromJson(const Json &json) {
    OrderItemModifier m;
    m.id = textForm(json, {"id"}).value_or(QString());
    m.orderItemId = textForm(json, {"order_item_id"});
    m.modifierGroupId = textForm(json, {"modifier_group_id"});
    m.modifierItemId = textForm(json, {"modifier_item_id"});
    m.modifierGroupName = strictText(json, {"modifier_group_name", "group_name"}).value_or(QString());
    m.name = strictText(json, {"modifier_name", "modifier_item_name", "name"}).value_or(QString());
    m.priceAdjustment = readAmount(json, {"price_adjustment"});
    m.quantity = lenient::truncatedOr<int>(json, "quantity", 1, lenient::NumericText::accepted);
    m.parentOrderItemModifierId = strictText(json, {"parent_order_item_modifier_id"});
    m.selectionDepth = lenient::truncatedOr<int>(json, "selection_depth", 0, lenient::NumericText::accepted);
    m.children =
        lenient::listOf<OrderItemModifier>(json, "children", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    return m;
}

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
    OrderItem i;
    i.id = textForm(json, {"id"}).value_or(QString());
    i.orderId = textForm(json, {"order_id"});
    i.foodId = textForm(json, {"food_id"});
    i.bundleId = textForm(json, {"bundle_id"});
    i.parentOrderItemId = textForm(json, {"parent_order_item_id"});
    i.bundleName = strictText(json, {"bundle_name"});
    i.name = strictText(json, {"food_name"}).value_or(QString());
    i.quantity = lenient::truncatedOr<int>(json, "quantity", 1, lenient::NumericText::accepted);
    i.unitPrice = readAmount(json, {"unit_price"});
    i.subtotal = readAmount(json, {"subtotal"});
    i.modifiersTotal = readAmount(json, {"modifiers_total"});
    i.discountAmount = readAmount(json, {"discount_amount"});
    i.total = readAmount(json, {"total", "total_price"});
    i.notes = strictText(json, {"notes"});
    i.modifiers =
        lenient::listOf<OrderItemModifier>(json, "modifiers", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    return i;
}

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
    t.id = textForm(json, {"id"}).value_or(QString());
    t.action = textForm(json, {"action"}).value_or(QString());
    t.status = textForm(json, {"status"}).value_or(QString());
    t.gatewayTrackId = textForm(json, {"gateway_track_id"});
    t.gatewayRefNumber = textForm(json, {"gateway_ref_number"});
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
    j["created_at"] = local(createdAt);
    return j;
}

bool OrderPayment::isSuccessful() const {
    return status == u"success" || status == u"successful" || status == u"paid" || status == u"completed";
}

OrderPayment OrderPayment::fromJson(const Json &json) {
    OrderPayment p;
    p.id = textForm(json, {"id"}).value_or(QString());
    p.orderId = textForm(json, {"order_id"}).value_or(QString());
    p.paymentMethod = textForm(json, {"payment_method"}).value_or(QStringLiteral("cash"));
    p.status = textForm(json, {"status"}).value_or(QStringLiteral("pending"));
    p.amount = readAmount(json, {"amount"});
    p.tip = readAmount(json, {"tip"});
    p.paymentGateway = strictText(json, {"payment_gateway"});
    p.cardPan = maskedPan(strictText(json, {"card_pan"}));
    p.errorCode = strictText(json, {"error_code"});
    p.errorMessage = strictText(json, {"error_message"});
    p.trackId = textForm(json, {"track_id"});
    p.referenceNumber = textForm(json, {"reference_number"});
    p.cashierId = textForm(json, {"cashier_id"});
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
    h.id = textForm(json, {"id"}).value_or(QString());
    h.fromStatus = strictText(json, {"from_status"});
    h.toStatus = textForm(json, {"to_status"}).value_or(QString());
    h.reason = strictText(json, {"reason"});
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
    c.id = textForm(json, {"id"}).value_or(QString());
    c.name = strictText(json, {"name", "full_name"}).value_or(QString());
    c.phone = strictText(json, {"phone", "phone_number"});
    c.vehicleType = strictText(json, {"vehicle_type"}).value_or(QStringLiteral("motorcycle"));
    c.vehiclePlate = strictText(json, {"vehicle_plate", "plate"});
    c.status = strictText(json, {"status"});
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
    if (!json.is_object()) return t;
    t.id = textForm(json, {"id"}).value_or(QString());
    t.tableNumber = textForm(json, {"table_number"}).value_or(QString());
    t.name = textForm(json, {"name"});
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
    if (name) j["name"] = text(name);
    if (capacity) j["capacity"] = *capacity;
    return j;
}

// ---- Order ----

Order Order::fromJson(const Json &json, const QDateTime &now) {
    Order o;
    o.id = textForm(json, {"id"}).value_or(QString());
    o.clientOrderId = textForm(json, {"client_order_id", "local_order_id"});
    o.orderNumber = lenient::integer(json, "order_number", lenient::NumericText::accepted);
    o.businessDate = strictText(json, {"business_date"});
    o.vendorId = textForm(json, {"vendor_id"});
    o.venueId = textForm(json, {"venue_id"});
    o.venueName = nameOfObjectOr(json, "venue", "venue_name");
    o.branchId = textForm(json, {"branch_id"}).value_or(QString());
    o.branchName = nameOfObjectOr(json, "branch", "branch_name");
    o.status = textForm(json, {"status"}).value_or(QStringLiteral("pending"));
    o.fulfillmentType = textForm(json, {"fulfillment_type", "order_type"}).value_or(QStringLiteral("dine_in"));
    o.orderSource = textForm(json, {"order_source"}).value_or(QStringLiteral("pos_app"));
    o.total = readAmount(json, {"total", "total_amount"});

    const QDateTime localNow = now.toLocalTime();
    QDateTime placed = strictTime(json, {"placed_at", "created_at"}).value_or(localNow);
    if (placed > localNow.addSecs(60)) placed = localNow;
    o.createdAt = placed;

    o.customerName = strictText(json, {"customer_name"});
    o.customerPhone = strictText(json, {"customer_phone"});
    o.tableId = strictText(json, {"table_id"});
    o.tableName = nameOfObjectOr(json, "table", "table_name");
    if (const Json *ids = lenient::member(json, "print_job_ids")) {
        if (!ids->is_array()) typeError(*ids, "print_job_ids", "list");
        for (const Json &id : *ids)
            o.printJobIds.push_back(textOf(id));
    }
    o.printAttemptId = textForm(json, {"print_attempt_id", "attempt_id"});
    o.subtotal = readAmount(json, {"subtotal"});
    o.discountAmount = readAmount(json, {"discount_amount"});
    o.taxAmount = readAmount(json, {"tax_amount"});
    o.deliveryFee = readAmount(json, {"delivery_fee"});
    o.tip = readAmount(json, {"tip"});
    o.deliveryAddress = strictText(json, {"delivery_address"});
    o.deliveryInstructions = strictText(json, {"delivery_instructions"});
    o.customerNotes = strictText(json, {"customer_notes"});
    o.acceptedAt = strictTime(json, {"accepted_at"});
    o.completedAt = strictTime(json, {"completed_at"});
    o.cancelledAt = strictTime(json, {"cancelled_at"});
    o.cancellationReason = strictText(json, {"cancellation_reason", "cancel_reason"});
    o.items = lenient::listOf<OrderItem>(json, "items", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    o.statusHistories = lenient::listOf<OrderStatusHistory>(json, "status_histories", lenient::Rows::refuseBad,
                                                            lenient::refuseAsJsonError);
    o.payments = lenient::listOf<OrderPayment>(json, "payments", lenient::Rows::refuseBad, lenient::refuseAsJsonError);

    o.paidAmount = readAmount(json, {"paid_amount"});
    o.paymentStatus = strictText(json, {"payment_status"});
    const Json *isPaidValue = lenient::member(json, "is_paid");
    const bool isPaidTrue = isPaidValue && isPaidValue->is_boolean() && isPaidValue->get<bool>();
    o.isPaid = isPaidTrue || o.paymentStatus == QStringLiteral("paid") || (o.paidAmount > 0 && o.paidAmount >= o.total);
    if (!o.paymentStatus && isPaidTrue) o.paymentStatus = QStringLiteral("paid");

    o.paymentMethod = strictText(json, {"payment_method"});
    o.trackId = textForm(json, {"track_id"});
    o.referenceNumber = textForm(json, {"reference_number", "transaction_ref"});
    o.cardPan = maskedPan(strictText(json, {"card_pan"}));
    o.paidAt = lenient::dateTime(json, "paid_at", lenient::refuseAsJsonError, kTime);
    o.estimatedPrepMinutes = lenient::integer(json, "estimated_prep_minutes", lenient::NumericText::accepted);
    o.estimatedDeliveryMinutes = lenient::integer(json, "estimated_delivery_minutes", lenient::NumericText::accepted);
    o.vendorAdjustedPrepMinutes =
        lenient::integer(json, "vendor_adjusted_prep_minutes", lenient::NumericText::accepted);
    o.remainingMinutes = lenient::integer(json, "remaining_minutes", lenient::NumericText::accepted);
    o.estimatedReadyAt = lenient::dateTime(json, "estimated_ready_at", lenient::refuseAsJsonError, kTime);
    o.estimatedDeliveredAt = lenient::dateTime(json, "estimated_delivered_at", lenient::refuseAsJsonError, kTime);
    o.departedAt = lenient::dateTime(json, "departed_at", lenient::refuseAsJsonError, kTime);
    if (const Json *c = lenient::member(json, "courier"); c && c->is_object()) o.courier = OrderCourier::fromJson(*c);
    o.deliveryZoneId = strictText(json, {"delivery_zone_id"});
    if (lenient::member(json, "delivery_zone_name")) {
        o.deliveryZoneName = strictText(json, {"delivery_zone_name"});
    } else if (const Json *z = lenient::member(json, "delivery_zone")) {
        o.deliveryZoneName = z->is_object() ? strictText(*z, {"name"}) : strictText(json, {"delivery_zone"});
    }
    return o;
}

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

Order Order::copyWith(const OrderChanges &c) const {
    Order o = *this;
    if (c.acceptedAt) o.acceptedAt = c.acceptedAt;
    if (c.cancellationReason) o.cancellationReason = c.cancellationReason;
    if (c.cancelledAt) o.cancelledAt = c.cancelledAt;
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

QString Order::shortId() const { return id.left(8).toUpper(); }

QString Order::displayNumber() const {
    if (orderNumber && *orderNumber != 0) return QString::number(*orderNumber);
    return QStringLiteral("موقتی");
}

QString Order::effectiveBusinessDate() const {
    if (businessDate && !businessDate->trimmed().isEmpty()) return businessDate->trimmed();
    return calculateBusinessDate(createdAt);
}

QString Order::paymentMethodLabel() const {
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
    if (paymentStatus) {
        const QString &s = *paymentStatus;
        if (s == u"paid") return QStringLiteral("پرداخت شده");
        if (s == u"pending") return QStringLiteral("در انتظار پرداخت");
        if (s == u"unpaid") return QStringLiteral("پرداخت نشده");
        if (s == u"failed") return QStringLiteral("ناموفق");
        if (s == u"refunded") return QStringLiteral("مرجوع شده");
        return s;
    }
    if (isPaid) return QStringLiteral("پرداخت شده");
    if (status == u"waiting_payment") return QStringLiteral("پرداخت نشده");
    return QStringLiteral("در انتظار پرداخت");
}

bool Order::operator==(const Order &other) const {
    return id == other.id && branchId == other.branchId && fulfillmentType == other.fulfillmentType &&
           orderSource == other.orderSource && status == other.status;
}

} // namespace qiro::app::orders

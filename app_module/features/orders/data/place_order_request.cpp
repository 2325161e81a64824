/*
 * Turns a new order, its items and their modifiers into JSON by nested calls: the order's toJson
 * calls each item's, which calls each modifier's. Optional texts are left out when they hold
 * nothing, while ids, quantities, subtotals and totals are written even when empty or zero.
 * copyWith makes an altered copy and leaves its source untouched.
 */
#include "place_order_request.h"

namespace qiro::app::orders {

namespace {
// A text that is set but empty counts as unset, so the key is either absent or holds real text.
void putIfSet(Json &j, const char *key, const OptText &v) {
    if (v && !v->isEmpty()) j[key] = v->toStdString();
}
void putIfNotEmpty(Json &j, const char *key, const QString &v) {
    if (!v.isEmpty()) j[key] = v.toStdString();
}
} // namespace

Json PlaceOrderItemModifierRequest::toJson() const {
    Json j = Json::object();
    j["modifier_item_id"] = modifierItemId.toStdString();
    j["quantity"] = quantity;
    j["selection_depth"] = 0;
    putIfNotEmpty(j, "modifier_name", modifierName);
    putIfNotEmpty(j, "modifier_group_name", modifierGroupName);
    j["price_adjustment"] = static_cast<double>(priceAdjustment);
    return j;
}

Json PlaceOrderItemRequest::toJson() const {
    Json j = Json::object();
    j["food_id"] = foodId.toStdString();
    j["quantity"] = quantity;
    putIfNotEmpty(j, "food_name", foodName);
    j["unit_price"] = static_cast<double>(unitPrice);
    j["subtotal"] = static_cast<double>(subtotal);
    j["total_price"] = static_cast<double>(totalPrice);
    putIfSet(j, "notes", notes);
    // No modifiers means no key at all, not an empty array.
    if (!modifiers.empty()) {
        Json list = Json::array();
        for (const auto &m : modifiers)
            list.push_back(m.toJson());
        j["modifiers"] = list;
    }
    return j;
}

// An unset change keeps the old value, so no field can be put back to unset here. An empty text
// does replace the old one: venueId "" overwrites "v1", and toJson then leaves venue_id out.
PlaceOrderRequest PlaceOrderRequest::copyWith(const Changes &c) const {
    PlaceOrderRequest r = *this;
    if (c.branchName) r.branchName = c.branchName;
    if (c.clientOrderId) r.clientOrderId = c.clientOrderId;
    if (c.orderSource) r.orderSource = *c.orderSource;
    if (c.placedAt) r.placedAt = c.placedAt;
    if (c.storeName) r.storeName = c.storeName;
    if (c.venueId) r.venueId = c.venueId;
    if (c.venueName) r.venueName = c.venueName;
    return r;
}

Json PlaceOrderRequest::toJson(const QDateTime &now) const {
    Json j = Json::object();
    putIfSet(j, "client_order_id", clientOrderId);
    j["branch_id"] = branchId.toStdString();
    // With neither a placed time nor an argument, each call takes the current time, so two calls
    // can write different times.
    j["placed_at"] = toUtcIso(placedAt.value_or(now)).toStdString();
    putIfSet(j, "branch_name", branchName);
    putIfSet(j, "venue_id", venueId);
    putIfSet(j, "venue_name", venueName);
    putIfSet(j, "store_name", storeName);
    j["fulfillment_type"] = fulfillmentType.toStdString();
    putIfNotEmpty(j, "status", status);
    j["order_source"] = orderSource.toStdString();
    putIfSet(j, "customer_name", customerName);
    putIfSet(j, "customer_phone", customerPhone);
    putIfSet(j, "delivery_address", deliveryAddress);
    putIfSet(j, "delivery_instructions", deliveryInstructions);
    putIfSet(j, "customer_notes", customerNotes);
    putIfSet(j, "table_id", tableId);
    putIfSet(j, "table_name", tableName);
    putIfSet(j, "delivery_zone_id", deliveryZoneId);
    j["subtotal"] = static_cast<double>(subtotal);
    // A zero fee is left out like an unset one, whereas a zero subtotal or total is still written.
    if (deliveryFee && *deliveryFee > 0) j["delivery_fee"] = static_cast<double>(*deliveryFee);
    j["total"] = static_cast<double>(total);
    putIfSet(j, "payment_method", paymentMethod);
    // A confirmed order with no payment status still gets is_paid below, because unset differs
    // from "unpaid"; with another order status it takes an explicit "paid".
    putIfSet(j, "payment_status", paymentStatus);
    // A confirmed order said to be unpaid is filed first and paid against the
    // total the cloud gives it: it must not arrive marked as paid.
    if (paymentStatus == QStringLiteral("paid") || (status == u"confirmed" && paymentStatus != u"unpaid"))
        j["is_paid"] = true;
    if (paymentAmount && *paymentAmount > 0) j["payment_amount"] = static_cast<double>(*paymentAmount);
    if (!items.empty()) {
        Json list = Json::array();
        for (const auto &i : items)
            list.push_back(i.toJson());
        j["items"] = list;
    }
    return j;
}

} // namespace qiro::app::orders

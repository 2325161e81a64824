#include "order_payload_builder.h"

#include "common/json/lenient.h"
#include "common/json/lenient_time.h"

#include <QUuid>

#include <cmath>
#include <map>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::orders {

namespace cj = common::json;

namespace {

QString textOf(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(cj::dumpOrdered(v));
}

// The text form of the first present key; absent or null gives nothing.
OptText text(const Json &obj, std::initializer_list<const char *> keys) {
    for (const char *key : keys)
        if (const Json *v = lenient::member(obj, key)) return textOf(*v);
    return std::nullopt;
}

OptText nonEmptyText(const Json &obj, const char *key) {
    OptText t = text(obj, {key});
    if (t && t->isEmpty()) return std::nullopt;
    return t;
}

double amountOr(const Json &obj, std::initializer_list<const char *> keys, double fallback) {
    for (const char *key : keys)
        if (auto a = lenient::number(obj, key, lenient::refuseAsJsonError)) return *a;
    return fallback;
}

std::optional<int> parsedInt(const OptText &t) {
    if (!t) return std::nullopt;
    bool ok = false;
    const int n = t->trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

const Json *listAt(const Json &obj, const char *key) {
    const Json *v = lenient::member(obj, key);
    if (!v) return nullptr;
    if (!v->is_array())
        throw cj::JsonError(std::string("type error: key \"") + key + "\" holds " + cj::typeName(*v) +
                            ", expected array");
    return v;
}

// Times are kept in local time; blanks around them are no fault.
constexpr lenient::TimeRules kTime{.zone = lenient::TimeZoneKept::local, .blanks = lenient::Blanks::ignored};

QString num(std::size_t i) { return QString::number(static_cast<qulonglong>(i)); }

Json jText(const OptText &v) { return v ? Json(v->toStdString()) : Json(nullptr); }
Json jText(const QString &v) { return Json(v.toStdString()); }
Json jReal(double v) { return Json(static_cast<double>(v)); }
Json jTime(const OptTime &t) { return t && t->isValid() ? Json(toUtcIso(*t).toStdString()) : Json(nullptr); }

} // namespace

Order OrderPayloadBuilder::build(const QString &orderId, const Json &raw, const OrderBuildOptions &options) {
    const QDateTime now = options.now.value_or(QDateTime::currentDateTime());
    Order order;
    order.id = orderId;

    // Lines: first the table of every name a line may be called by, so a
    // child line finds its parent by raw id, position or generated id.
    const Json *items = listAt(raw, "items");
    std::map<QString, QString> lineIds;
    auto lineIdOf = [&](const Json &line, std::size_t i) {
        if (OptText id = nonEmptyText(line, "id")) return *id;
        return QStringLiteral("item_") + orderId + u'_' + num(i);
    };
    if (items) {
        for (std::size_t i = 0; i < items->size(); ++i) {
            const Json &line = (*items)[i];
            if (!line.is_object()) continue;
            const QString id = lineIdOf(line, i);
            if (OptText rawId = nonEmptyText(line, "id")) lineIds[*rawId] = id;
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
            item.foodId = nonEmptyText(line, "food_id");
            item.name = text(line, {"food_name", "name"}).value_or(QStringLiteral("آیتم سفارش #") + num(i + 1));
            if (const Json *q = lenient::member(line, "quantity"); q && q->is_number())
                item.quantity = cj::checkedNumber<int>(*q, cj::Fraction::truncate).value_or(1);
            else
                item.quantity = parsedInt(text(line, {"quantity"}).value_or(QStringLiteral("1"))).value_or(1);
            item.unitPrice = amountOr(line, {"unit_price", "price"}, 0);
            double perUnitModifiers = 0;
            if (const Json *mods = listAt(line, "modifiers")) {
                for (std::size_t j = 0; j < mods->size(); ++j) {
                    const Json &m = (*mods)[j];
                    if (!m.is_object())
                        throw cj::JsonError("type error: a modifier holds " + cj::typeName(m) + ", expected object");
                    OrderItemModifier mod;
                    mod.priceAdjustment = amountOr(m, {"price_adjustment"}, 0);
                    const Json *q = lenient::member(m, "quantity");
                    const Json *qty = lenient::member(m, "qty");
                    if (q && q->is_number())
                        mod.quantity = cj::checkedNumber<int>(*q, cj::Fraction::truncate).value_or(1);
                    else if (qty && qty->is_number())
                        mod.quantity = cj::checkedNumber<int>(*qty, cj::Fraction::truncate).value_or(1);
                    else if (auto n = parsedInt(text(m, {"quantity"})))
                        mod.quantity = *n;
                    else
                        mod.quantity = parsedInt(text(m, {"qty"})).value_or(1);
                    mod.id = nonEmptyText(m, "id").value_or(QStringLiteral("mod_") + orderId + u'_' + num(i) + u'_' +
                                                            num(j));
                    mod.modifierItemId = text(m, {"modifier_item_id"});
                    mod.modifierGroupId = text(m, {"modifier_group_id"});
                    mod.modifierGroupName = text(m, {"modifier_group_name", "group_name"}).value_or(QString());
                    mod.name = text(m, {"modifier_name", "modifier_item_name", "name"}).value_or(QString());
                    mod.selectionDepth =
                        cj::checkedNumber<int>(amountOr(m, {"selection_depth"}, 0), cj::Fraction::truncate).value_or(0);
                    mod.orderItemId = item.id;
                    perUnitModifiers += mod.quantity * mod.priceAdjustment;
                    item.modifiers.push_back(std::move(mod));
                }
            }
            item.discountAmount = amountOr(line, {"discount_amount"}, 0);
            item.total =
                amountOr(line, {"total_price", "total"},
                         item.unitPrice * item.quantity + perUnitModifiers * item.quantity - item.discountAmount);
            item.subtotal = item.unitPrice * item.quantity;
            item.modifiersTotal = perUnitModifiers * item.quantity;
            item.bundleId = text(line, {"bundle_id"});
            item.bundleName = text(line, {"bundle_name"});
            item.notes = text(line, {"notes"});
            if (OptText parent = text(line, {"parent_order_item_id"})) {
                auto it = lineIds.find(*parent);
                item.parentOrderItemId = it != lineIds.end() ? it->second : *parent;
            }
            order.items.push_back(std::move(item));
        }
    }

    // Amounts.
    double lineSum = 0;
    for (const OrderItem &i : order.items)
        lineSum += i.total;
    order.subtotal = amountOr(raw, {"subtotal"}, lineSum);
    order.discountAmount = amountOr(raw, {"discount_amount"}, 0);
    order.taxAmount = amountOr(raw, {"tax_amount"}, 0);
    order.deliveryFee = amountOr(raw, {"delivery_fee"}, 0);
    order.tip = amountOr(raw, {"tip"}, 0);
    order.total = amountOr(raw, {"total"},
                           order.subtotal - order.discountAmount + order.taxAmount + order.deliveryFee + order.tip);
    order.clientOrderId = text(raw, {"client_order_id"}).value_or(orderId);

    // Placed time: never later than a minute from now.
    QDateTime placed = options.placedAt && options.placedAt->isValid() ? options.placedAt->toLocalTime() : now;
    if (placed > now.addSecs(60)) placed = now;
    order.createdAt = placed;

    // Payments and what they settle.
    if (const Json *payments = listAt(raw, "payments"))
        for (const Json &p : *payments)
            if (p.is_object()) order.payments.push_back(OrderPayment::fromJson(p));
    order.status = text(raw, {"status"}).value_or(QStringLiteral("pending"));
    std::optional<double> paidGiven = lenient::number(raw, "paid_amount", lenient::refuseAsJsonError);
    if (!paidGiven) paidGiven = lenient::number(raw, "paid", lenient::refuseAsJsonError);
    const OptText statusGiven = text(raw, {"payment_status"});
    const bool settled = statusGiven == QStringLiteral("paid") ||
                         (order.status == u"confirmed" && statusGiven != QStringLiteral("unpaid")) ||
                         (paidGiven && order.total > 0 && *paidGiven >= order.total);
    OptText methodText = text(raw, {"payment_method"});
    if (!methodText && !order.payments.empty()) methodText = order.payments.back().paymentMethod;
    order.paymentMethod = methodText.value_or(QStringLiteral("cash"));
    if (order.payments.empty() && settled && order.total > 0) {
        OrderPayment p;
        p.id = QStringLiteral("pay_") + orderId;
        p.orderId = orderId;
        p.paymentMethod = *order.paymentMethod;
        p.status = QStringLiteral("success");
        p.amount = paidGiven.value_or(order.total);
        p.tip = 0;
        p.referenceNumber = text(raw, {"reference_number"});
        if (OptText pan = text(raw, {"card_pan"})) p.cardPan = maskCardPan(*pan);
        p.createdAt = placed;
        order.payments.push_back(std::move(p));
    }
    if (paidGiven) {
        order.paidAmount = *paidGiven;
    } else if (!order.payments.empty()) {
        double sum = 0;
        for (const OrderPayment &p : order.payments)
            if (p.isSuccessful()) sum += p.amount;
        order.paidAmount = sum;
    } else {
        order.paidAmount = settled ? order.total : 0;
    }
    if (statusGiven)
        order.paymentStatus = statusGiven;
    else if (order.total > 0 && order.paidAmount >= order.total)
        order.paymentStatus = QStringLiteral("paid");
    else if (order.paidAmount > 0)
        order.paymentStatus = QStringLiteral("partially_paid");
    else
        order.paymentStatus = QStringLiteral("unpaid");
    const Json *isPaid = lenient::member(raw, "is_paid");
    order.isPaid = (isPaid && isPaid->is_boolean() && isPaid->get<bool>()) || settled ||
                   order.paymentStatus == QStringLiteral("paid");
    if (settled) {
        if (order.paidAmount == 0) order.paidAmount = order.total;
        if (order.paymentStatus == QStringLiteral("unpaid")) order.paymentStatus = QStringLiteral("paid");
    }

    // Status history, made up from the status when none came along.
    const Json *history = listAt(raw, "status_histories");
    if (!history) history = listAt(raw, "status_history");
    if (history)
        for (const Json &h : *history)
            if (h.is_object()) order.statusHistories.push_back(OrderStatusHistory::fromJson(h));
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
            order.statusHistories.push_back(entry(QStringLiteral("hist_pnd_") + orderId, std::nullopt,
                                                  QStringLiteral("pending"), placed,
                                                  QStringLiteral("ثبت سفارش در سامانه")));
        }
    }

    order.printAttemptId = text(raw, {"print_attempt_id", "attempt_id"});
    if (!order.printAttemptId && order.status == u"confirmed")
        order.printAttemptId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Where the order belongs.
    order.branchId =
        text(raw, {"branch_id"}).value_or(options.fallbackBranchId.value_or(QStringLiteral("default_branch")));
    if (const Json *b = lenient::member(raw, "branch"); b && b->is_object())
        order.branchName = text(*b, {"name"});
    else
        order.branchName = text(raw, {"branch_name"}) ? text(raw, {"branch_name"}) : options.fallbackBranchName;
    order.vendorId = text(raw, {"vendor_id"}) ? text(raw, {"vendor_id"}) : options.fallbackVendorId;
    if (const Json *v = lenient::member(raw, "venue"); v && v->is_object()) {
        order.venueId = text(*v, {"id"});
        order.venueName = text(*v, {"name"});
    } else {
        order.venueId = text(raw, {"venue_id"}) ? text(raw, {"venue_id"}) : options.fallbackVenueId;
        const OptText name = text(raw, {"venue_name", "store_name"});
        order.venueName = name ? name : options.fallbackVenueName;
    }

    order.fulfillmentType = text(raw, {"fulfillment_type", "order_type"}).value_or(QStringLiteral("dine_in"));
    order.orderSource = text(raw, {"order_source"}).value_or(QStringLiteral("pos_lan"));
    order.completedAt = lenient::dateTime(raw, "completed_at", kTime);
    order.cancelledAt = lenient::dateTime(raw, "cancelled_at", kTime);
    order.paidAt = lenient::dateTime(raw, "paid_at", kTime);
    order.cancellationReason = text(raw, {"cancellation_reason", "cancel_reason"});
    order.tableName = text(raw, {"table_name"});
    order.tableId = text(raw, {"table_id"});
    order.customerName = text(raw, {"customer_name"});
    order.customerPhone = text(raw, {"customer_phone"});
    order.deliveryAddress = text(raw, {"delivery_address"});
    order.deliveryInstructions = text(raw, {"delivery_instructions"});
    order.customerNotes = text(raw, {"customer_notes"});
    order.trackId = text(raw, {"track_id"});
    order.referenceNumber = text(raw, {"reference_number", "transaction_ref"});
    // Only the last four digits are ever kept.
    if (OptText pan = text(raw, {"card_pan"})) order.cardPan = maskCardPan(*pan);
    order.businessDate = text(raw, {"business_date"}).value_or(calculateBusinessDate(placed));
    order.orderNumber = options.orderNumber;
    return order;
}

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
    j["is_paid"] = o.isPaid;
    j["paid_amount"] = jReal(o.paidAmount);
    j["payment_status"] = jText(o.paymentStatus);
    j["payment_method"] = jText(o.paymentMethod);
    j["track_id"] = jText(o.trackId);
    j["reference_number"] = jText(o.referenceNumber);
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
        line["order_id"] = jText(i.orderId ? *i.orderId : o.id);
        line["food_id"] = jText(i.foodId);
        line["food_name"] = jText(i.name);
        line["quantity"] = i.quantity;
        line["unit_price"] = jReal(i.unitPrice);
        line["subtotal"] = jReal(i.subtotal);
        line["modifiers_total"] = jReal(i.modifiersTotal);
        line["discount_amount"] = jReal(i.discountAmount);
        line["total"] = jReal(i.total);
        line["total_price"] = jReal(i.total);
        // What the cashier typed for the dish reaches the cloud and every reprint.
        line["notes"] = jText(i.notes);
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
            mj["quantity"] = m.quantity;
            mj["selection_depth"] = m.selectionDepth;
            mods.push_back(mj);
        }
        line["modifiers"] = mods;
        items.push_back(line);
    }
    j["items"] = items;
    return j;
}

} // namespace qiro::app::orders

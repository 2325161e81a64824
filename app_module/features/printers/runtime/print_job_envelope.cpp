#include "features/printers/runtime/print_job_envelope.h"

#include "shared/utils/app_date_formatter.h"
#include "shared/utils/money_formatter.h"

#include <QUuid>

#include <cmath>

namespace qiro::app::printers {

using orders::Order;
using orders::OrderItem;
using orders::OrderItemModifier;

namespace {

std::string s(const QString &text) { return text.toStdString(); }
bool filled(const std::optional<QString> &text) { return text && !text->isEmpty(); }
bool blank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }

struct Names {
    QString store;
    QString venue;
    QString branch;
};

Names resolveNames(const Order &order, const TicketNames &given) {
    Names n;
    n.venue = given.venueName.value_or(order.venueName.value_or(QString()));
    n.branch = given.branchName.value_or(order.branchName.value_or(QString()));
    if (given.storeName)
        n.store = *given.storeName;
    else if (filled(order.venueName))
        n.store = *order.venueName;
    else if (filled(order.branchName))
        n.store = *order.branchName;
    else if (!n.venue.isEmpty())
        n.store = n.venue;
    else
        n.store = n.branch;
    return n;
}

Json orderNumber(const Order &order) {
    if (order.orderNumber && *order.orderNumber >= 1) return Json(*order.orderNumber);
    return Json(s(order.shortId()));
}

QString ticketNumber(const Order &order) {
    if (order.orderNumber && *order.orderNumber >= 1) return QString::number(*order.orderNumber);
    return order.shortId();
}

Json modifierEntry(const OrderItemModifier &m) {
    const QString raw = m.name.isEmpty() ? m.modifierGroupName : m.name;
    const int quantity = std::max(1, m.quantity);
    const QString display = quantity >= 2 ? raw + QStringLiteral(" (×%1)").arg(quantity) : raw;
    const qint64 price = PrintCurrency::convertFromToman(m.priceAdjustment);
    QString line = QStringLiteral("+ ") + display;
    if (price != 0)
        line += QStringLiteral(" (") + (price > 0 ? QStringLiteral("+") : QStringLiteral("-")) +
                MoneyFormatter::formatPrice(QVariant::fromValue<qint64>(std::llabs(price))) + QStringLiteral(")");
    Json e = Json::object();
    e["id"] = s(m.id);
    e["name"] = s(display);
    e["modifier_name"] = s(display);
    e["raw_name"] = s(raw);
    e["group_name"] = s(m.modifierGroupName);
    e["modifier_group_name"] = s(m.modifierGroupName);
    e["quantity"] = quantity;
    e["price"] = price;
    e["price_adjustment"] = price;
    e["formatted_line"] = s(line);
    return e;
}

Json modifiers(const OrderItem &item) {
    Json list = Json::array();
    for (const OrderItemModifier &m : item.modifiers)
        list.push_back(modifierEntry(m));
    return list;
}

std::optional<QString> trackingCode(const Order &order) {
    if (filled(order.referenceNumber)) return order.referenceNumber;
    if (filled(order.trackId)) return order.trackId;
    return std::nullopt;
}

Json receiptPayload(const Order &order, const TicketNames &given, bool classic) {
    const Names n = resolveNames(order, given);
    Json p = Json::object();
    p["store_name"] = s(!n.store.isEmpty() ? n.store
                        : classic          ? QStringLiteral("رستوران")
                                           : QStringLiteral("بیرون‌بر"));
    if (!n.venue.isEmpty()) p["venue_name"] = s(n.venue);
    if (!n.branch.isEmpty()) p["branch_name"] = s(n.branch);
    p["order_id"] = s(order.id);
    p["order_status"] = s(order.status);
    p["status"] = s(order.status);
    p["footer_brand"] = "منو دیجیتال قیرو";
    p["order_number"] = orderNumber(order);
    p["ticket_number"] = s(ticketNumber(order));
    p["cashier"] = "صندوقدار";
    p["date_time"] = s(AppDateFormatter::formatDateTime(QVariant(order.createdAt)));
    Json items = Json::array();
    for (const OrderItem &item : order.items) {
        Json i = Json::object();
        i["name"] = s(item.name);
        i["quantity"] = item.quantity;
        i["unit_price"] = PrintCurrency::convertFromToman(item.unitPrice);
        i["modifiers"] = modifiers(item);
        items.push_back(std::move(i));
    }
    p["items"] = std::move(items);
    p["subtotal"] = PrintCurrency::convertFromToman(order.subtotal);
    p["total"] = PrintCurrency::convertFromToman(order.total);
    p["fulfillment_type"] = s(order.fulfillmentType);
    p["fulfillment_label"] = s(PrintJobMapper::formatFulfillmentLabel(order.fulfillmentType));
    p["is_paid"] = order.isPaid;
    p["payment_status_label"] = s(PrintJobMapper::formatPaymentStatusLabel(order));
    p["payment_method_label"] = s(PrintJobMapper::formatPaymentMethodLabel(order));
    p["currency"] = "rial";
    p["currency_code"] = "IRR";
    p["currency_label"] = "ریال";
    p["currency_rate"] = 10;
    if (filled(order.customerName)) p["customer_name"] = s(*order.customerName);
    if (filled(order.customerPhone)) p["customer_phone"] = s(*order.customerPhone);
    if (filled(order.deliveryAddress)) p["delivery_address"] = s(*order.deliveryAddress);
    if (filled(order.deliveryInstructions)) p["delivery_instructions"] = s(*order.deliveryInstructions);
    if (filled(order.customerNotes)) p["order_note"] = s(*order.customerNotes);
    if (auto code = trackingCode(order)) p["tracking_code"] = s(*code);
    if (classic) {
        if (filled(order.tableName))
            p["table"] = s(*order.tableName);
        else if (filled(order.tableId))
            p["table"] = s(QStringLiteral("میز ") + *order.tableId);
    }
    if (filled(order.deliveryAddress) && filled(order.deliveryZoneName)) {
        p["delivery_zone"] = s(*order.deliveryZoneName);
        p["zone"] = s(*order.deliveryZoneName);
    }
    if (order.discountAmount > 0) p["discount"] = PrintCurrency::convertFromToman(order.discountAmount);
    if (order.taxAmount > 0) p["tax"] = PrintCurrency::convertFromToman(order.taxAmount);
    if (order.deliveryFee > 0) p["delivery_fee"] = PrintCurrency::convertFromToman(order.deliveryFee);
    return p;
}

QString servicePlace(const Order &order) {
    const QString &type = order.fulfillmentType;
    if (type == QLatin1String("takeaway")) return QStringLiteral("بیرون‌بر");
    if (type == QLatin1String("delivery")) return QStringLiteral("ارسال پیک");
    if (filled(order.tableName)) return *order.tableName;
    if (type == QLatin1String("dine_in") && filled(order.tableId)) return QStringLiteral("میز ") + *order.tableId;
    return QStringLiteral("سالن");
}

} // namespace

qint64 PrintCurrency::convertFromToman(double toman) { return static_cast<qint64>(std::llround(toman * 10.0)); }

QString PrintJobMapper::formatFulfillmentLabel(const QString &type) {
    if (type == QLatin1String("dine_in")) return QStringLiteral("سالن (حضوری)");
    if (type == QLatin1String("takeaway")) return QStringLiteral("بیرون‌بر");
    if (type == QLatin1String("delivery")) return QStringLiteral("ارسال با پیک");
    return QStringLiteral("سفارش آنلاین");
}

QString PrintJobMapper::formatPaymentStatusLabel(const Order &order) {
    if (order.isPaid) return QStringLiteral("پرداخت شده (تسویه)");
    const QString status = order.paymentStatus.value_or(QString());
    if (status == QLatin1String("paid")) return QStringLiteral("پرداخت شده");
    if (status == QLatin1String("failed")) return QStringLiteral("پرداخت ناموفق");
    return QStringLiteral("در انتظار پرداخت / پرداخت در محل");
}

QString PrintJobMapper::formatPaymentMethodLabel(const Order &order) {
    if (filled(order.paymentMethod)) return *order.paymentMethod;
    return order.isPaid ? QStringLiteral("پرداخت آنلاین") : QStringLiteral("پرداخت در محل");
}

QString PrintJobMapper::formatOrderSourceLabel(const QString &source) {
    if (source == QLatin1String("online_web")) return QStringLiteral("سفارش آنلاین (وب‌سایت)");
    if (source == QLatin1String("online_app")) return QStringLiteral("سفارش آنلاین (اپلیکیشن)");
    if (source == QLatin1String("qr_scan")) return QStringLiteral("اسکن کد QR میز");
    if (source == QLatin1String("kiosk")) return QStringLiteral("کیوسک سفارش‌گیر");
    if (source == QLatin1String("pos_app") || source == QLatin1String("pos_lan"))
        return QStringLiteral("صندوق فروشگاه");
    if (source == QLatin1String("phone")) return QStringLiteral("سفارش تلفنی");
    return QStringLiteral("سفارش آنلاین");
}

Json PrintJobMapper::toClassicBoxedPayload(const Order &order, const TicketNames &names) {
    return receiptPayload(order, names, true);
}

Json PrintJobMapper::toTakeawayGridPayload(const Order &order, const TicketNames &names) {
    return receiptPayload(order, names, false);
}

Json PrintJobMapper::toKitchenTicketPayload(const Order &order, const TicketNames &given) {
    const Names n = resolveNames(order, given);
    Json p = Json::object();
    p["title"] = "سفارش آماده‌سازی";
    if (!n.store.isEmpty()) p["store_name"] = s(n.store);
    if (!n.venue.isEmpty()) p["venue_name"] = s(n.venue);
    if (!n.branch.isEmpty()) p["branch_name"] = s(n.branch);
    p["order_id"] = s(order.id);
    p["order_status"] = s(order.status);
    p["status"] = s(order.status);
    p["footer_brand"] = "منو دیجیتال قیرو";
    p["order_number"] = orderNumber(order);
    p["ticket_number"] = s(ticketNumber(order));
    p["table"] = s(servicePlace(order));
    p["time"] = s(AppDateFormatter::formatTime(QVariant(order.createdAt)));
    Json items = Json::array();
    for (const OrderItem &item : order.items) {
        Json i = Json::object();
        i["name"] = s(item.name);
        i["quantity"] = item.quantity;
        // Modifiers print once, as their own "+" lines under the dish; the
        // note under the dish name is the customer's own words for it.
        i["modifiers"] = modifiers(item);
        if (!blank(item.notes)) i["note"] = s(item.notes->trimmed());
        items.push_back(std::move(i));
    }
    p["items"] = std::move(items);
    p["fulfillment_type"] = s(order.fulfillmentType);
    p["fulfillment_label"] = s(formatFulfillmentLabel(order.fulfillmentType));
    p["order_source_label"] = s(formatOrderSourceLabel(order.orderSource));
    if (filled(order.customerName)) p["customer_name"] = s(*order.customerName);
    if (filled(order.customerPhone)) p["customer_phone"] = s(*order.customerPhone);
    const bool hasAddress = filled(order.deliveryAddress);
    if (hasAddress) p["delivery_address"] = s(*order.deliveryAddress);
    if (hasAddress && filled(order.deliveryInstructions)) p["delivery_instructions"] = s(*order.deliveryInstructions);
    if (hasAddress && filled(order.deliveryZoneName)) {
        p["delivery_zone"] = s(*order.deliveryZoneName);
        p["zone"] = s(*order.deliveryZoneName);
    }
    if (!blank(order.customerNotes)) {
        p["notes"] = s(order.customerNotes->trimmed());
        p["order_note"] = s(order.customerNotes->trimmed());
    }
    return p;
}

Json PrintJobMapper::wrapEnvelope(const EnvelopeOptions &o) {
    Json e = Json::object();
    e["id"] = s(o.jobId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    e["schema_version"] = 1;
    e["location_id"] = s(o.locationId);
    e["kind"] = s(o.kind);
    e["copies"] = std::max(1, o.copies);
    e["priority"] = o.priority;
    e["force"] = o.force;
    if (!o.attemptId.isEmpty()) e["attempt_id"] = s(o.attemptId);
    if (!o.stage.isEmpty()) e["print_stage"] = s(o.stage);
    if (o.payload.is_object()) {
        const auto status = o.payload.find("order_status");
        const auto plain = o.payload.find("status");
        if (status != o.payload.end() && !status->is_null())
            e["order_status"] = *status;
        else if (plain != o.payload.end() && !plain->is_null())
            e["order_status"] = *plain;
    }
    e["created_at"] = s(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    e["expires_at"] = nullptr;
    Json payload = o.payload.is_object() ? o.payload : Json::object();
    if (o.force) payload["force"] = true;
    if (!o.attemptId.isEmpty()) payload["attempt_id"] = s(o.attemptId);
    if (!o.stage.isEmpty()) payload["print_stage"] = s(o.stage);
    e["payload"] = std::move(payload);
    if (o.targetPrinterId) e["target_printer_id"] = s(*o.targetPrinterId);
    if (o.printerName) {
        e["printer_name"] = s(*o.printerName);
        e["printer_role"] = s(*o.printerName);
    }
    return e;
}

} // namespace qiro::app::printers

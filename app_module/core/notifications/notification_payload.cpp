#include "core/notifications/notification_payload.h"

#include "common/json/lenient.h"

#include <QLocale>
#include <QRegularExpression>

#include <initializer_list>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using common::json::Json;

namespace {

bool isTrue(const Json *v) { return v && v->is_boolean() && v->get<bool>(); }

bool nonEmpty(const std::optional<QString> &s) { return s && !s->isEmpty(); }

} // namespace

std::optional<qint64> NotificationPayload::parseInt(const Json *value) {
    if (!value || value->is_null()) return std::nullopt;
    if (value->is_number()) return common::json::checkedNumber<qint64>(*value, common::json::Fraction::truncate);
    const QString text = lenient::textFormValue(*value).value_or(QString()).trimmed();
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString NotificationPayload::sanitizeOrderTitle(const QString &title) {
    static const QRegularExpression hash(QStringLiteral("#([0-9]+)\\b"));
    QString out = title;
    out.replace(hash, QStringLiteral("\\1"));
    return out;
}

NotificationPayload NotificationPayload::fromMap(const Json &map, qint64 nowMs) {
    NotificationPayload p;
    p.id = lenient::textForm(map, {"id", "notification_id"}).value_or(QString::number(nowMs));
    const std::optional<QString> rawType = lenient::textForm(map, "type");
    p.type = notification_type::fromString(rawType);
    p.title = sanitizeOrderTitle(lenient::textForm(map, "title").value_or(kDefaultTitle));
    p.body = lenient::textForm(map, {"body", "message"}).value_or(QString());
    p.orderId = lenient::textForm(map, {"order_id", "orderId"});
    if (!p.orderId && rawType && (*rawType == QLatin1String("new_order") || *rawType == QLatin1String("neworder")))
        p.orderId = lenient::textForm(map, "id");
    p.clientOrderId = lenient::textForm(map, {"client_order_id", "clientOrderId"});
    // The cloud's order events carry the order itself: its client order id
    // is what ties the cloud's notice to the hub's notice of the same order.
    if (!nonEmpty(p.clientOrderId))
        p.clientOrderId = lenient::textForm(lenient::at(map, "order"), {"client_order_id", "clientOrderId"});
    p.branchId = lenient::textForm(map, {"branch_id", "branchId"});
    p.status = lenient::textForm(map, "status");
    p.tableNumber = lenient::textForm(map, {"table_number", "tableNumber"});
    p.deviceId = lenient::textForm(map, "device_id");
    p.reason = lenient::textForm(map, "reason");
    p.vendorId = lenient::textForm(map, "vendor_id");
    p.orderSource = lenient::textForm(map, {"order_source", "orderSource"});
    p.fulfillmentType = lenient::textForm(map, {"fulfillment_type", "fulfillmentType"});
    p.totalPrice = parseInt(lenient::member(map, {"total_price", "totalPrice"}));
    p.itemsCount = parseInt(lenient::member(map, {"items_count", "itemsCount"}));
    p.itemsSummary = lenient::textForm(map, {"items_summary", "itemsSummary"});
    p.actionUrl = lenient::textForm(map, {"action_url", "actionUrl"});
    p.placedByUserId = lenient::textForm(map, {"placed_by_user_id", "placedByUserId"});
    p.placedByEmployeeId = lenient::textForm(map, {"placed_by_employee_id", "placedByEmployeeId"});
    p.placedByDeviceId = lenient::textForm(map, {"placed_by_device_id", "placedByDeviceId"});
    p.actorUserId = lenient::textForm(map, {"actor_user_id", "actorUserId"});
    p.actorEmployeeId = lenient::textForm(map, {"actor_employee_id", "actorEmployeeId"});
    p.actorDeviceId =
        lenient::textForm(map, {"actor_device_id", "actorDeviceId", "placed_by_device_id", "placedByDeviceId"});
    p.targetUserId = lenient::textForm(map, {"target_user_id", "targetUserId", "user_id", "userId"});
    p.targetEmployeeId =
        lenient::textForm(map, {"target_employee_id", "targetEmployeeId", "employee_id", "employeeId"});
    p.isLocalInitiator =
        isTrue(lenient::member(map, "is_local_initiator")) || isTrue(lenient::member(map, "isLocalInitiator"));
    const Json *sync = lenient::member(map, "is_sync");
    p.isSync =
        isTrue(sync) || isTrue(lenient::member(map, "isSync")) ||
        (sync && ((sync->is_string() && (sync->get<std::string>() == "true" || sync->get<std::string>() == "1")) ||
                  (sync->is_number() && sync->get<double>() == 1.0)));
    if (const Json *created = lenient::member(map, "created_at"); created && created->is_string()) {
        const QString text = QString::fromStdString(created->get<std::string>());
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
        if (dt.isValid()) p.createdAt = dt;
    }
    return p;
}

QString NotificationPayload::dedupKeyWord() const {
    if (type == NotificationType::newOrder) return QStringLiteral("new_order");
    if (status) return *status;
    return notification_type::wireName(type);
}

QString NotificationPayload::deduplicationKey() const {
    if (nonEmpty(orderId)) return QStringLiteral("order_") + *orderId + u'_' + dedupKeyWord();
    if (nonEmpty(clientOrderId)) return QStringLiteral("order_") + *clientOrderId + u'_' + dedupKeyWord();
    if (!id.isEmpty() && id != QLatin1String("0")) return QStringLiteral("notif_") + id;
    return QStringLiteral("event_") + notification_type::wireName(type) + u'_' + title + u'_' + body;
}

std::optional<QString> NotificationPayload::clientOrderDeduplicationKey() const {
    if (!nonEmpty(clientOrderId)) return std::nullopt;
    return QStringLiteral("order_") + *clientOrderId + u'_' + dedupKeyWord();
}

QString NotificationPayload::resolveOrderTypeDescription() const {
    if (tableNumber && !tableNumber->trimmed().isEmpty()) return QStringLiteral("میز ") + *tableNumber;
    const QString f = fulfillmentType.value_or(QString()).trimmed().toLower();
    const QString s = orderSource.value_or(QString()).trimmed().toLower();
    const auto in = [](const QString &v, std::initializer_list<const char *> set) {
        for (const char *x : set)
            if (v == QLatin1String(x)) return true;
        return false;
    };
    if (in(f, {"takeaway", "take_away"})) return QStringLiteral("سفارش بیرون\u200Cبر");
    if (f == QLatin1String("delivery")) return QStringLiteral("سفارش ارسال / دلیوری");
    if (in(s, {"pos", "pos_app", "counter"})) return QStringLiteral("سفارش حضوری (صندوق)");
    if (in(s, {"phone", "call"})) return QStringLiteral("سفارش تلفنی");
    if (s == QLatin1String("kiosk")) return QStringLiteral("سفارش کیوسک");
    if (in(s, {"qr", "qr_menu"})) return QStringLiteral("سفارش اسکن کیوآرکد");
    if (in(s, {"local_network", "hub", "offline"})) return QStringLiteral("سفارش سالن (حضوری)");
    if (in(s, {"online", "online_app", "online_web", "web", "customer_app"})) return QStringLiteral("سفارش آنلاین");
    return QStringLiteral("سفارش سالن");
}

std::optional<QString> NotificationPayload::formattedPrice() const {
    if (!totalPrice) return std::nullopt;
    return QLocale(QLocale::Persian, QLocale::Iran).toString(*totalPrice) + QStringLiteral(" تومان");
}

NotificationPayload NotificationPayload::copyWith(const QString &newId) const {
    NotificationPayload copy = *this;
    copy.id = newId;
    return copy;
}

} // namespace qiro::app

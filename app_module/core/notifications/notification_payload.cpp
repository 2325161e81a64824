#include "core/notifications/notification_payload.h"

#include <QLocale>
#include <QRegularExpression>

#include <initializer_list>

namespace qiro::app {

using common::json::Json;

namespace {

const Json *present(const Json &map, const char *key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return nullptr;
    return &*it;
}

QString asText(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

std::optional<QString> firstText(const Json &map, std::initializer_list<const char *> keys) {
    for (const char *key : keys)
        if (const Json *v = present(map, key)) return asText(*v);
    return std::nullopt;
}

bool isTrue(const Json *v) { return v && v->is_boolean() && v->get<bool>(); }

bool nonEmpty(const std::optional<QString> &s) { return s && !s->isEmpty(); }

} // namespace

std::optional<qint64> NotificationPayload::parseInt(const Json *value) {
    if (!value || value->is_null()) return std::nullopt;
    if (value->is_number()) return common::json::checkedNumber<qint64>(*value, common::json::Fraction::truncate);
    const QString text = asText(*value).trimmed();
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
    p.id = firstText(map, {"id", "notification_id"}).value_or(QString::number(nowMs));
    const std::optional<QString> rawType = firstText(map, {"type"});
    p.type = notification_type::fromString(rawType);
    p.title = sanitizeOrderTitle(firstText(map, {"title"}).value_or(kDefaultTitle));
    p.body = firstText(map, {"body", "message"}).value_or(QString());
    p.orderId = firstText(map, {"order_id", "orderId"});
    if (!p.orderId && rawType && (*rawType == QLatin1String("new_order") || *rawType == QLatin1String("neworder")))
        p.orderId = firstText(map, {"id"});
    p.clientOrderId = firstText(map, {"client_order_id", "clientOrderId"});
    p.branchId = firstText(map, {"branch_id", "branchId"});
    p.status = firstText(map, {"status"});
    p.tableNumber = firstText(map, {"table_number", "tableNumber"});
    p.deviceId = firstText(map, {"device_id"});
    p.reason = firstText(map, {"reason"});
    p.vendorId = firstText(map, {"vendor_id"});
    p.orderSource = firstText(map, {"order_source", "orderSource"});
    p.fulfillmentType = firstText(map, {"fulfillment_type", "fulfillmentType"});
    const Json *price = present(map, "total_price");
    p.totalPrice = parseInt(price ? price : present(map, "totalPrice"));
    const Json *count = present(map, "items_count");
    p.itemsCount = parseInt(count ? count : present(map, "itemsCount"));
    p.itemsSummary = firstText(map, {"items_summary", "itemsSummary"});
    p.actionUrl = firstText(map, {"action_url", "actionUrl"});
    p.placedByUserId = firstText(map, {"placed_by_user_id", "placedByUserId"});
    p.placedByEmployeeId = firstText(map, {"placed_by_employee_id", "placedByEmployeeId"});
    p.placedByDeviceId = firstText(map, {"placed_by_device_id", "placedByDeviceId"});
    p.actorUserId = firstText(map, {"actor_user_id", "actorUserId"});
    p.actorEmployeeId = firstText(map, {"actor_employee_id", "actorEmployeeId"});
    p.actorDeviceId = firstText(map, {"actor_device_id", "actorDeviceId", "placed_by_device_id", "placedByDeviceId"});
    p.targetUserId = firstText(map, {"target_user_id", "targetUserId", "user_id", "userId"});
    p.targetEmployeeId = firstText(map, {"target_employee_id", "targetEmployeeId", "employee_id", "employeeId"});
    p.isLocalInitiator = isTrue(present(map, "is_local_initiator")) || isTrue(present(map, "isLocalInitiator"));
    const Json *sync = present(map, "is_sync");
    p.isSync =
        isTrue(sync) || isTrue(present(map, "isSync")) ||
        (sync && ((sync->is_string() && (sync->get<std::string>() == "true" || sync->get<std::string>() == "1")) ||
                  (sync->is_number() && sync->get<double>() == 1.0)));
    if (const Json *created = present(map, "created_at"); created && created->is_string()) {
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

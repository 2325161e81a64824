/*
 * Turns a hub event into a notice ready for display. Housekeeping events are dropped first; for
 * the rest the event's name picks a notice type, and loosely typed members of its data are copied
 * into the payload as text. The type then selects the branch that writes the Persian title and
 * body, using the order number, table and fulfilment read before. At the end the notice is marked
 * as caused by this device or not, and the digits of the two texts are made Persian. Nothing is
 * kept between calls except constant name sets.
 */
#include "features/lan/worker/lan_event_notices.h"

#include "common/json/lenient.h"
#include "common/text/persian_digits.h"

#include <QSet>

#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {
namespace {

// A member as a notice shows it: a real as Qt writes it (12.0 -> "12"), not as
// its JSON text.
std::optional<QString> noticeText(const Json *v) {
    // A missing member stays missing instead of becoming an empty text, so the value_or fallbacks
    // further down can work.
    if (!v) return std::nullopt;
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    // Must come before the general number test, which is also true for integers. Written as a
    // double, an id such as 1234567 would come out as "1.23457e+06".
    if (v->is_number_integer()) return QString::number(v->get<qint64>());
    if (v->is_number()) return QString::number(v->get<double>());
    // What is left, such as booleans, arrays and objects, is shown as its JSON text: true becomes
    // "true".
    return QString::fromStdString(v->dump());
}

// An absent text and an empty one count alike, so an event that sends "" gets the same fallback as
// one that sends nothing.
bool nonEmpty(const std::optional<QString> &v) { return v && !v->isEmpty(); }

// Maps the event's name to the type that later picks the wording. Names are matched exactly,
// including case. An unknown name isn't an error: it becomes a general notice, which shows the
// event's own title and message if it has them.
NotificationType noticeType(const QString &name) {
    if (name == QLatin1String("new_order")) return NotificationType::newOrder;
    if (name == QLatin1String("order_cancelled")) return NotificationType::orderCancelled;
    if (name == QLatin1String("order_status_changed") || name == QLatin1String("order_updated"))
        return NotificationType::orderStatusChanged;
    // The sets are static, so they are built on the first call and shared by later ones. A new
    // payment event needs only its name added here.
    static const QSet<QString> payments{"order_payment_recorded", "payment_recorded", "order_paid", "payment_success"};
    if (payments.contains(name)) return NotificationType::orderPaymentRecorded;
    // These names share one type, so the type alone can't tell them apart; the wording branch
    // looks at the event name again. A name added here without a branch there gets the general
    // "table updated" text.
    static const QSet<QString> tables{"table_session_started", "table_session_updated", "table_released",
                                      "table_time_extended",   "table_session_closed",  "table_tables_joined",
                                      "table_tables_unjoined", "table_waiter_assigned"};
    if (tables.contains(name)) return NotificationType::tableSessionUpdated;
    static const QSet<QString> catalog{"catalog_updated", "menu_updated", "food_availability_changed",
                                       "food_stock_changed", "categories_reordered"};
    if (catalog.contains(name)) return NotificationType::catalogImportCompleted;
    if (name == QLatin1String("employee_permissions_updated") || name == QLatin1String("roles_updated"))
        return NotificationType::employeePermissionsUpdated;
    return NotificationType::general;
}

// Describes a new order by where it came from. It is the last resort for the body, used only when
// the order has no table and is neither takeaway nor delivery.
QString sourceBody(const std::optional<QString> &source) {
    const QString s = source.value_or(QString());
    if (s == QLatin1String("pos") || s == QLatin1String("pos_app") || s == QLatin1String("counter"))
        return QStringLiteral("سفارش حضوری (صندوق)");
    if (s == QLatin1String("pos_lan") || s == QLatin1String("lan")) return QStringLiteral("سفارش شبکه محلی (هاب)");
    if (s == QLatin1String("phone") || s == QLatin1String("call")) return QStringLiteral("سفارش تلفنی");
    if (s == QLatin1String("kiosk")) return QStringLiteral("سفارش کیوسک");
    if (s == QLatin1String("qr") || s == QLatin1String("qr_menu") || s == QLatin1String("qr_scan"))
        return QStringLiteral("سفارش اسکن کیوآرکد");
    if (s == QLatin1String("online_web") || s == QLatin1String("web"))
        return QStringLiteral("سفارش وبسایت مشتری (آنلاین)");
    if (s == QLatin1String("online_app") || s == QLatin1String("online") || s == QLatin1String("customer_app"))
        return QStringLiteral("سفارش آنلاین");
    // Reached by an absent source as well as an unknown one; both are shown as an order from the
    // dining hall.
    return QStringLiteral("سفارش سالن (حضوری)");
}

} // namespace

QString LanEventNotices::resolveOrderStatusLabel(const std::optional<QString> &status) {
    if (!status || status->trimmed().isEmpty()) return QStringLiteral("نامشخص");
    // Only this copy is trimmed and lowered for comparing. An unknown status is returned from the
    // original, so " Served " keeps its spaces and capitals.
    const QString s = status->trimmed().toLower();
    if (s == QLatin1String("waiting_payment")) return QStringLiteral("در انتظار پرداخت");
    if (s == QLatin1String("pending")) return QStringLiteral("در انتظار تایید");
    if (s == QLatin1String("confirmed")) return QStringLiteral("تایید شده");
    if (s == QLatin1String("preparing")) return QStringLiteral("در حال آماده‌سازی");
    if (s == QLatin1String("ready")) return QStringLiteral("آماده تحویل");
    if (s == QLatin1String("delivered")) return QStringLiteral("تحویل داده شده");
    if (s == QLatin1String("cancelled")) return QStringLiteral("لغو شده");
    return *status;
}

QString LanEventNotices::resolvePaymentMethodLabel(const std::optional<QString> &method) {
    if (!method || method->trimmed().isEmpty()) return QStringLiteral("پرداخت");
    const QString m = method->trimmed().toLower();
    // As a payment method "pos" means the card reader, while in sourceBody the same word as an
    // order source means the counter. The two tables mustn't be merged.
    if (m == QLatin1String("pos_terminal") || m == QLatin1String("pos")) return QStringLiteral("کارتخوان");
    if (m == QLatin1String("cash")) return QStringLiteral("نقدی");
    if (m == QLatin1String("online_gateway") || m == QLatin1String("online")) return QStringLiteral("درگاه آنلاین");
    if (m == QLatin1String("card_to_card")) return QStringLiteral("کارت به کارت");
    if (m == QLatin1String("wallet")) return QStringLiteral("کیف پول");
    if (m == QLatin1String("other")) return QStringLiteral("سایر روش‌ها");
    return *method;
}

// Gives no value only for ignored events; every other event gives a notice, even with empty data.
// The order matters: the fields are filled first because the wording reads them, and the digits
// are converted last.
std::optional<NotificationPayload> LanEventNotices::fromLanEvent(const LanEventPayload &event,
                                                                 const std::optional<QString> &myDeviceId) {
    // These names have to be listed. noticeType turns unknown names into general notices, so a
    // heartbeat missing here would appear on screen as a system notice.
    static const QSet<QString> ignored{"order_id_updated",
                                       "ping",
                                       "pong",
                                       "heartbeat",
                                       "cache_sync",
                                       "table_order_transferred",
                                       "print_rules_updated",
                                       "print_agent_updated",
                                       "printers_updated"};
    if (ignored.contains(event.event)) return std::nullopt;
    const Json &d = event.data;
    NotificationPayload p;
    p.type = noticeType(event.event);
    p.eventName = event.event;
    // Events name the same thing differently, so several fields are looked up under more than one
    // name. A field found under none of them stays empty.
    p.orderId = noticeText(lenient::member(d, {"id", "order_id"}));
    p.clientOrderId = noticeText(lenient::member(d, "client_order_id"));
    const auto number = noticeText(lenient::member(d, "order_number"));
    const auto source = noticeText(lenient::member(d, "order_source"));
    p.fulfillmentType = noticeText(lenient::member(d, "fulfillment_type"));
    // Despite its name this can hold the table's id, where the event carries no table name. The
    // texts below show whatever is found here.
    p.tableNumber = noticeText(lenient::member(d, {"table_name", "table_id"}));
    p.tableId = noticeText(lenient::member(d, {"table_id", "id"}));
    p.status = noticeText(lenient::member(d, {"order_status", "status"}));
    p.placedByDeviceId = noticeText(lenient::member(d, {"placed_by_device_id", "device_id"}));
    p.actorDeviceId = noticeText(lenient::member(d, "actor_device_id"));
    p.placedByUserId = noticeText(lenient::member(d, {"placed_by_user_id", "user_id"}));
    p.placedByEmployeeId = noticeText(lenient::member(d, {"placed_by_employee_id", "employee_id", "cashier_id"}));
    p.actorUserId = noticeText(lenient::member(d, "actor_user_id"));
    p.actorEmployeeId = noticeText(lenient::member(d, {"actor_employee_id", "cashier_id"}));
    const auto actor = noticeText(lenient::member(d, {"placed_by_employee_name", "cashier_name", "device_name"}));
    const auto total = lenient::number(d, {"total", "total_amount", "amount"}, lenient::NumericText::accepted);
    // Rounding an infinite or NaN total has no defined result, so such a total leaves the price
    // unset. Halves round away from zero: 1250.5 becomes 1251.
    if (total && std::isfinite(*total)) p.totalPrice = static_cast<qint64>(std::llround(*total));
    p.orderSource = source.value_or(QStringLiteral("local_network"));
    p.createdAt = event.timestamp;
    // Built from the event alone, so the same event gives the same id each time. An event at
    // 1700000000000 ms for order 42 gets "lan_1700000000000_42"; without an order id the client's
    // order id is used, then the event's name.
    p.id = QStringLiteral("lan_") + QString::number(event.timestamp.toMSecsSinceEpoch()) + u'_' +
           p.orderId.value_or(p.clientOrderId.value_or(event.event));

    // The order's label in the texts: its number, or else the first six characters of its id, so
    // "a1b2c3d4e5" shows as "a1b2c3". It stays empty when both are missing, and each title that
    // uses it has a form without it.
    QString n;
    if (nonEmpty(number))
        n = *number;
    else if (nonEmpty(p.orderId))
        n = p.orderId->left(6);
    const QString tb = p.tableNumber.value_or(QString());
    const QString a = actor.value_or(QString());
    const QString fulfillment = p.fulfillmentType.value_or(QString());
    // Both spellings occur in the data, so the branches below test this flag and not the text.
    const bool takeaway = fulfillment == QLatin1String("takeaway") || fulfillment == QLatin1String("take_away");

    switch (p.type) {
    case NotificationType::newOrder: {
        // The title names who placed the order when the event tells it, be it an employee, a
        // cashier or a device, and leaves the phrase out otherwise.
        if (!a.isEmpty())
            p.title = n.isEmpty() ? QStringLiteral("سفارش جدید از ") + a
                                  : QStringLiteral("سفارش جدید ") + n + QStringLiteral(" از ") + a;
        else
            p.title = n.isEmpty() ? QStringLiteral("سفارش جدید") : QStringLiteral("سفارش جدید ") + n;
        const QString s = source.value_or(QString());
        const bool web = s == QLatin1String("online_web");
        // A table outranks the fulfilment type: an order with both is announced by its table.
        if (!tb.isEmpty()) {
            // A web order that names a table is taken as scanned at that table. Source
            // "online_web" with table 5 gives the scan text for table 5, while source "pos" with
            // table 5 gives just the table.
            const bool scanned =
                web || s == QLatin1String("qr_scan") || s == QLatin1String("qr") || s == QLatin1String("qr_menu");
            p.body = scanned ? QStringLiteral("اسکن سر میز ") + tb + QStringLiteral(" (مشتری)")
                             : QStringLiteral("میز ") + tb;
        } else if (takeaway) {
            p.body = web ? QStringLiteral("سفارش بیرونبر (وبسایت مشتری)") : QStringLiteral("سفارش بیرونبر");
        } else if (fulfillment == QLatin1String("delivery")) {
            p.body = web ? QStringLiteral("سفارش دلیوری (وبسایت مشتری)") : QStringLiteral("سفارش ارسال / دلیوری");
        } else {
            p.body = sourceBody(source);
        }
        break;
    }
    case NotificationType::orderCancelled:
        p.title = n.isEmpty() ? QStringLiteral("لغو سفارش") : QStringLiteral("لغو سفارش ") + n;
        // Names the table if there is one, else the order's number, else neither.
        p.body = !tb.isEmpty()  ? QStringLiteral("سفارش میز ") + tb + QStringLiteral(" لغو شد")
                 : !n.isEmpty() ? QStringLiteral("سفارش ") + n + QStringLiteral(" لغو گردید")
                                : QStringLiteral("سفارش با موفقیت لغو شد");
        break;
    case NotificationType::orderStatusChanged: {
        // An event without a status still gets a notice, with the label for "unknown" in its
        // place.
        const QString s = resolveOrderStatusLabel(p.status);
        p.title = n.isEmpty() ? QStringLiteral("وضعیت سفارش به «") + s + QStringLiteral("» تغییر یافت")
                              : QStringLiteral("وضعیت سفارش ") + n + QStringLiteral(" به «") + s +
                                    QStringLiteral("» تغییر یافت");
        if (!tb.isEmpty())
            p.body = QStringLiteral("میز ") + tb + QStringLiteral(" • ") + s;
        else if (takeaway)
            p.body = QStringLiteral("بیرونبر • ") + s;
        else if (fulfillment == QLatin1String("delivery"))
            p.body = QStringLiteral("ارسال • ") + s;
        else
            p.body = QStringLiteral("سفارش در وضعیت «") + s + QStringLiteral("» قرار گرفت.");
        break;
    }
    case NotificationType::orderPaymentRecorded: {
        const QString m = resolvePaymentMethodLabel(noticeText(lenient::member(d, "payment_method")));
        p.title = n.isEmpty() ? QStringLiteral("ثبت پرداخت سفارش") : QStringLiteral("ثبت پرداخت سفارش ") + n;
        // The amount is named only when it is a finite number above zero. A payment event with no
        // total, or with 0, gets the text that names just the payment method. formattedPrice takes
        // no argument and works from the payload, so the price has to be set before this point.
        const std::optional<QString> amount =
            total && std::isfinite(*total) && *total > 0 ? p.formattedPrice() : std::nullopt;
        p.body = amount ? QStringLiteral("مبلغ ") + *amount + QStringLiteral(" (") + m + QStringLiteral(") تسویه شد")
                        : QStringLiteral("پرداخت با موفقیت از طریق ") + m + QStringLiteral(" ثبت شد");
        // Added after either text, so the table is named whether or not the amount is known.
        if (!tb.isEmpty()) p.body += QStringLiteral(" - میز ") + tb;
        break;
    }
    case NotificationType::tableSessionUpdated: {
        // Used inside the sentences below. Without a table it is the bare word for table, so they
        // still read properly.
        const QString tl = tb.isEmpty() ? QStringLiteral("میز") : QStringLiteral("میز ") + tb;
        const QString &e = event.event;
        if (e == QLatin1String("table_session_started")) {
            p.title = QStringLiteral("شروع پذیرایی ") + tl;
            p.body = tl + QStringLiteral(" باز شد و پذیرایی آغاز گردید.");
        } else if (e == QLatin1String("table_released")) {
            p.title = QStringLiteral("تخلیه ") + tl;
            p.body = tl + QStringLiteral(" تخلیه و آماده پذیرایی شد.");
        } else if (e == QLatin1String("table_time_extended")) {
            p.title = QStringLiteral("تمدید زمان ") + tl;
            p.body = QStringLiteral("مدت زمان حضور در ") + tl + QStringLiteral(" تمدید شد.");
        } else if (e == QLatin1String("table_session_closed")) {
            p.title = QStringLiteral("پایان پذیرایی ") + tl;
            p.body = QStringLiteral("حساب ") + tl + QStringLiteral(" تسویه و پذیرایی خاتمه یافت.");
        } else if (e == QLatin1String("table_tables_joined")) {
            p.title = QStringLiteral("اتصال میزها");
            p.body = QStringLiteral(
                "میزهای انتخاب‌شده با موفقیت به یکدیگر متصل شدند.");
        } else if (e == QLatin1String("table_tables_unjoined")) {
            p.title = QStringLiteral("تفکیک میزها");
            p.body = QStringLiteral("اتصال میزها برداشته شد و به صورت مجزا تفکیک شدند.");
        } else if (e == QLatin1String("table_waiter_assigned")) {
            p.title = QStringLiteral("تخصیص سفارشگیر ") + tl;
            p.body = QStringLiteral("سفارشگیر مسئول ") + tl + QStringLiteral(" تعیین شد.");
        } else {
            // Reached by table_session_updated, which has no wording of its own, and by any table
            // event added to the set without a branch here.
            p.title = QStringLiteral("به‌روزرسانی ") + tl;
            p.body = QStringLiteral("اطلاعات ") + tl + QStringLiteral(" در سیستم به‌روزرسانی شد.");
        }
        break;
    }
    case NotificationType::catalogImportCompleted:
        p.title = QStringLiteral("به‌روزرسانی منو و اقلام");
        p.body = QStringLiteral(
            "تغییرات منو، دسته‌بندی‌ها و موجودی غذاها اعمال گردید.");
        break;
    case NotificationType::employeePermissionsUpdated:
        p.title = QStringLiteral("بهروزرسانی دسترسی‌های پرسنل");
        p.body = QStringLiteral(
            "مجوزها و نقش‌های کاربری پرسنل در سیستم به‌روزرسانی شد.");
        break;
    // Takes general notices and any type without a case above. The event's own title and message
    // are used when not empty, each with its own fallback, so one may come from the event and the
    // other from here.
    default: {
        const auto title = noticeText(lenient::member(d, "title"));
        const auto message = noticeText(lenient::member(d, {"message", "description"}));
        p.title = nonEmpty(title) ? *title : QStringLiteral("اعلان سیستم");
        p.body = nonEmpty(message)
                     ? *message
                     : QStringLiteral("به‌روزرسانی اطلاعات در سامانه انجام شد.");
        break;
    }
    }

    // The test for a set, non-empty id is needed: two absent optionals compare equal, so without
    // it an event naming no device would count as this device's own.
    if (myDeviceId && !myDeviceId->isEmpty()) {
        // Placing the order or acting on it is enough. If device A placed it and device B cancels
        // it, the notice is marked local on both.
        p.isLocalInitiator = p.placedByDeviceId == myDeviceId || p.actorDeviceId == myDeviceId;
    } else {
        // With no device id to compare, the event's own marks decide, and one of the three is
        // enough. The flag must be a real boolean, so the text "true" doesn't count. Data that
        // isn't an object has no members to search, hence the check before find.
        const auto flag = d.is_object() ? d.find("is_local_initiator") : d.end();
        p.isLocalInitiator = (flag != d.end() && flag->is_boolean() && flag->get<bool>()) ||
                             noticeText(lenient::member(d, "origin")) == QStringLiteral("local_desktop") ||
                             noticeText(lenient::member(d, "initiator_role")) == QStringLiteral("hub");
    }
    // Numbers on screen are Persian, as in the station's own notices of the same events.
    p.title = common::toPersianDigits(p.title);
    // Done after the texts are complete, so numbers from the event are converted along with the
    // fixed words: "12" becomes "۱۲". Ids, the table number and the other payload fields keep
    // their original digits and can still be compared with the hub's values.
    p.body = common::toPersianDigits(p.body);
    return p;
}

} // namespace qiro::app::lan

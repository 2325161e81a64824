#include "features/lan/module/hub_event_mapper.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"

namespace lenient = qiro::common::json::lenient;

#include "features/lan/worker/lan_event_notices.h"

namespace qiro::app::lan {

std::optional<NotificationPayload> notificationFromHubEvent(const LanEventPayload &event) {
    const bool orderEvent = event.event == hub_event::newOrder || event.event == hub_event::orderStatusChanged ||
                            event.event == hub_event::orderCancelled || event.event == hub_event::orderPaymentRecorded;
    const bool tableEvent = event.event.startsWith(QLatin1String("table_"));
    if (!orderEvent && !tableEvent) return std::nullopt;
    Json map = event.data.is_object() ? event.data : Json::object();
    map["type"] = (tableEvent ? QStringLiteral("table_session_updated") : event.event).toStdString();
    if (!event.branchId.isEmpty() && !map.contains("branch_id")) map["branch_id"] = event.branchId.toStdString();
    // An amount that is no finite number is no amount: never converted.
    for (const char *key : {"total_price", "totalPrice", "total"}) {
        if (!map.contains(key)) continue;
        const std::optional<double> amount = lenient::number(map, key, lenient::NumericText::accepted);
        if (amount)
            map[key] = *amount;
        else
            map.erase(key);
    }
    NotificationPayload p = NotificationPayload::fromMap(map, event.timestamp.toMSecsSinceEpoch());
    if (!p.totalPrice) {
        if (const auto total = lenient::number(map, "total", lenient::NumericText::accepted))
            p.totalPrice = common::json::checkedNumber<qint64>(*total, common::json::Fraction::truncate);
    }
    // The station's notice names the order as its workers' do: by its number,
    // shown in Persian digits as the cloud's notice of the same order is.
    if (orderEvent)
        if (const std::optional<NotificationPayload> notice = LanEventNotices::fromLanEvent(event, std::nullopt)) {
            if (!notice->title.isEmpty()) p.title = common::toPersianDigits(notice->title);
            if (!notice->body.isEmpty()) p.body = common::toPersianDigits(notice->body);
        }
    p.eventName = event.event;
    return p;
}

} // namespace qiro::app::lan

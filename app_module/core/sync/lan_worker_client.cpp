#include "core/sync/lan_worker_client.h"

#include "common/json/lenient.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

HubOrder HubOrder::fromJson(const Json &json) {
    HubOrder o;
    if (!json.is_object()) return o;
    o.id = lenient::textFormOr(json, "id");
    o.clientOrderId = lenient::textForm(json, "client_order_id");
    const auto number = json.find("order_number");
    if (number != json.end() && number->is_number_integer()) o.orderNumber = common::json::checkedNumber<int>(*number);
    return o;
}

} // namespace qiro::app

#include "features/auth/domain/lookup_items.h"

#include "common/json/lenient.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

[[noreturn]] void notABoolean(std::string_view key, std::string_view) {
    throw LookupFormatError("\"" + std::string(key) + "\" is not a boolean");
}

} // namespace

BranchLookupItem BranchLookupItem::fromJson(const Json &json) {
    BranchLookupItem b;
    b.id = lenient::textForm(json, "id").value_or(QString());
    b.name = lenient::textForm(json, "name").value_or(b.name);
    b.venueId = lenient::textForm(json, "venue_id");
    b.venueName = lenient::textForm(json, "venue_name");
    b.isActive = lenient::flagOr(json, "is_active", true, notABoolean);
    b.latitude = lenient::number(json, "latitude", lenient::NumericText::accepted);
    b.longitude = lenient::number(json, "longitude", lenient::NumericText::accepted);
    return b;
}

Json BranchLookupItem::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["name"] = name.toStdString();
    j["venue_id"] = venueId ? Json(venueId->toStdString()) : Json();
    j["venue_name"] = venueName ? Json(venueName->toStdString()) : Json();
    j["is_active"] = isActive;
    j["latitude"] = latitude ? Json(*latitude) : Json();
    j["longitude"] = longitude ? Json(*longitude) : Json();
    return j;
}

TableLookupItem TableLookupItem::fromJson(const Json &json) {
    TableLookupItem t;
    t.id = lenient::textForm(json, "id").value_or(QString());
    if (auto n = lenient::textForm(json, "name"))
        t.name = *n;
    else if (auto n2 = lenient::textForm(json, "table_number"))
        t.name = *n2;
    t.branchName = lenient::textForm(json, "branch_name");
    t.capacity = lenient::truncated(json, "capacity", lenient::NumericText::accepted);
    t.isActive = lenient::flagOr(json, "is_active", true, notABoolean);
    return t;
}

BranchMenuLookupItem BranchMenuLookupItem::fromJson(const Json &json) {
    BranchMenuLookupItem m;
    m.id = lenient::textForm(json, "id").value_or(QString());
    m.name = lenient::textForm(json, "name").value_or(m.name);
    m.isActive = lenient::flagOr(json, "is_active", true, notABoolean);
    return m;
}

DeliveryZoneLookupItem DeliveryZoneLookupItem::fromJson(const Json &json) {
    DeliveryZoneLookupItem z;
    z.id = lenient::textForm(json, "id").value_or(QString());
    z.name = lenient::textForm(json, "name").value_or(z.name);
    z.deliveryFee = lenient::numberOr(json, "delivery_fee", 0, lenient::NumericText::accepted);
    z.isActive = lenient::flagOr(json, "is_active", true, notABoolean);
    return z;
}

ReceiptTemplateLookupItem ReceiptTemplateLookupItem::fromJson(const Json &json) {
    ReceiptTemplateLookupItem r;
    r.id = lenient::textForm(json, "id").value_or(QString());
    r.name = lenient::textForm(json, "name").value_or(r.name);
    r.kind = lenient::textForm(json, "kind").value_or(r.kind);
    r.vendorId = lenient::textForm(json, "vendor_id");
    lenient::flagOr(json, "is_default", true, notABoolean); // must be a boolean when present
    return r;
}

} // namespace qiro::app

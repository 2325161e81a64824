/*
 * Converts the menu assignments, serving hours, delivery zone links and opening-hours slots of a
 * branch between the cloud's JSON and the app's structs. BranchMenu::fromJson hands each listed
 * hour to ServeHour::fromJson, so an hour that throws JsonError fails the whole menu. Times pass
 * through formatTimeString on the way in and again on the way out, which keeps both directions in
 * the same "HH:MM" form.
 */
#include "features/venues/domain/branch_menu.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include "features/venues/domain/json_readers.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using namespace venue_json;

// Both times are required texts, while a missing is_active counts as true.
ServeHour ServeHour::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "serve hour", lenient::refuseAsJsonError, lenient::NoData::refused);
    ServeHour h;
    h.id = lenient::text(json, "id", lenient::refuseAsJsonError);
    // The result is dropped on purpose: the read only refuses a record whose branch_menu_id has
    // the wrong type.
    lenient::text(json, "branch_menu_id", lenient::refuseAsJsonError);
    const Json &day = lenient::at(json, "day_of_week");
    // The weekday has no default. A missing key reads as null and is refused here, and so are "3"
    // and 3.0, which are not JSON integers.
    if (!day.is_number_integer()) throw common::json::JsonError("key \"day_of_week\": expected an integer");
    const auto dayOfWeek = common::json::checkedNumber<int>(day);
    if (!dayOfWeek) throw common::json::JsonError("key \"day_of_week\": out of range");
    h.dayOfWeek = *dayOfWeek;
    h.startsAt = formatTimeString(lenient::requiredText(json, "starts_at"));
    h.endsAt = formatTimeString(lenient::requiredText(json, "ends_at"));
    h.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    return h;
}

// A window that was never saved has no id, so the key is left out instead of being sent empty.
Json ServeHour::toJson() const {
    Json j = Json::object();
    if (id) j["id"] = s(*id);
    j["day_of_week"] = dayOfWeek;
    j["starts_at"] = s(formatTimeString(startsAt));
    j["ends_at"] = s(formatTimeString(endsAt));
    j["is_active"] = isActive;
    return j;
}

BranchMenu BranchMenu::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "branch menu", lenient::refuseAsJsonError, lenient::NoData::refused);
    BranchMenu m;
    m.id = lenient::requiredText(json, "id");
    m.branchId = lenient::requiredText(json, "branch_id");
    m.menuId = lenient::requiredText(json, "menu_id");
    m.slug = lenient::requiredText(json, "slug");
    m.displayName = lenient::text(json, "display_name", lenient::refuseAsJsonError);
    m.sortOrder = lenient::integer<qint64>(json, "sort_order", lenient::refuseAsJsonError).value_or(0);
    // The fallback is the member's own initial value, so the default "hide" is defined only in the
    // header.
    m.outOfHoursBehavior =
        lenient::textOr(json, "out_of_hours_behavior", m.outOfHoursBehavior, lenient::refuseAsJsonError);
    m.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    // Kept as raw JSON and not checked here; it is null when the record has no menu.
    m.menu = lenient::at(json, "menu");
    // The list may come under either name. Null or absent leaves serveHours empty, but any other
    // value that is not a list is refused, with serve_hours named in the error in both cases.
    const Json &hours = lenient::at(json, {"serve_hours", "timings"});
    if (!hours.is_null()) {
        if (!hours.is_array()) throw common::json::JsonError("key \"serve_hours\": expected a list");
        for (const auto &h : hours)
            m.serveHours << ServeHour::fromJson(h);
    }
    m.createdAt = lenient::text(json, "created_at", lenient::refuseAsJsonError);
    m.updatedAt = lenient::text(json, "updated_at", lenient::refuseAsJsonError);
    return m;
}

BranchZoneAssignment BranchZoneAssignment::fromJson(const Json &value) {
    const Json &json =
        lenient::dataObject(value, "branch assignment", lenient::refuseAsJsonError, lenient::NoData::refused);
    BranchZoneAssignment a;
    a.branchId = lenient::textOr(json, "branch_id", {}, lenient::refuseAsJsonError);
    // Amounts may come as numbers or as their text. A missing fee becomes 0, while a missing
    // minimum stays none, so "no minimum" remains distinct from a minimum of 0.
    a.deliveryFee = lenient::numberOr(json, "delivery_fee", 0, lenient::NumericText::accepted);
    a.minOrderAmount = lenient::number(json, "min_order_amount", lenient::NumericText::accepted);
    a.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    lenient::text(json, "branch_delivery_zone_id", lenient::refuseAsJsonError);
    // The name is not stored; when present it only has to pass as a required text.
    if (lenient::present(json, "branch_name")) lenient::requiredText(json, "branch_name");
    return a;
}

Json BranchZoneAssignment::toJson() const {
    Json j = Json::object();
    j["branch_id"] = s(branchId);
    j["delivery_fee"] = static_cast<double>(deliveryFee);
    // Without a minimum the key is omitted, not written as 0 or null.
    if (minOrderAmount) j["min_order_amount"] = *minOrderAmount;
    j["is_active"] = isActive;
    return j;
}

// id, title and description are written only when set.
Json operatingHourSlotToWire(const OperatingHourSlot &slot) {
    Json j = Json::object();
    if (slot.id) j["id"] = s(*slot.id);
    j["day_of_week"] = slot.dayOfWeek;
    j["starts_at"] = s(formatTimeString(slot.startsAt));
    j["ends_at"] = s(formatTimeString(slot.endsAt));
    if (slot.title) j["title"] = s(*slot.title);
    if (slot.description) j["description"] = s(*slot.description);
    j["is_active"] = slot.isActive;
    return j;
}

} // namespace qiro::app

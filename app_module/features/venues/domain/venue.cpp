/*
 * Builds venues, branches, settings and online ordering eligibility from the cloud's JSON, and
 * writes the last two back. Venue::fromJson is the outermost reader: it calls the branch, config
 * and eligibility readers for its nested parts, so a JsonError thrown in one of them refuses the
 * entire venue. Venue demands its identity texts, whereas Branch lets them fall back to empty.
 * Image links go through one helper, and several fields accept older or alternative key names.
 */
#include "features/venues/domain/venue.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"
#include "features/venues/domain/json_readers.h"
#include "shared/utils/url_utils.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using namespace venue_json;

namespace {

// Applied to the image links only; publicUrl is kept as received.
std::optional<QString> url(const std::optional<QString> &text) { return UrlUtils::getFullUrl(text); }

} // namespace

// The flags never refuse a record: a missing flag, 1 or "true" simply reads as false.
OnlineOrderingEligibility OnlineOrderingEligibility::fromJson(const Json &value) {
    const Json &json =
        lenient::dataObject(value, "online_ordering_eligibility", lenient::refuseAsJsonError, lenient::NoData::refused);
    OnlineOrderingEligibility e;
    e.isEligible = lenient::isTrue(json, "is_eligible");
    e.hasActiveDomain = lenient::isTrue(json, "has_active_domain");
    e.hasActiveEnamad = lenient::isTrue(json, "has_active_enamad");
    e.hasActivePaymentGateway = lenient::isTrue(json, "has_active_payment_gateway");
    const Json &reasons = lenient::at(json, "reasons");
    if (!reasons.is_null()) {
        if (!reasons.is_array()) throw common::json::JsonError("key \"reasons\": expected a list");
        // An entry that is not a string is kept as its JSON text instead of being refused, so the
        // number 5 becomes "5" and an object becomes its serialized form.
        for (const auto &r : reasons)
            e.reasons << (r.is_string() ? q(r) : QString::fromStdString(r.dump()));
    }
    return e;
}

// reasons is written even when there are none, as an empty list.
Json OnlineOrderingEligibility::toJson() const {
    Json j = Json::object();
    j["is_eligible"] = isEligible;
    j["has_active_domain"] = hasActiveDomain;
    j["has_active_enamad"] = hasActiveEnamad;
    j["has_active_payment_gateway"] = hasActivePaymentGateway;
    Json list = Json::array();
    for (const QString &r : reasons)
        list.push_back(s(r));
    j["reasons"] = list;
    return j;
}

VenueConfig VenueConfig::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "config", lenient::refuseAsJsonError, lenient::NoData::refused);
    VenueConfig c;
    // Checked for its type and then dropped; the config does not store which venue it belongs to.
    lenient::text(json, "venue_id", lenient::refuseAsJsonError);
    c.outOfStockDisplay =
        lenient::textOr(json, "out_of_stock_display", c.outOfStockDisplay, lenient::refuseAsJsonError);
    c.createdAt = lenient::text(json, "created_at", lenient::refuseAsJsonError);
    c.updatedAt = lenient::text(json, "updated_at", lenient::refuseAsJsonError);
    return c;
}

// Only the setting itself is written; the two timestamps are read but not sent back.
Json VenueConfig::toJson() const {
    Json j = Json::object();
    j["out_of_stock_display"] = s(outOfStockDisplay);
    return j;
}

// Missing id, venue_id, name or slug give empty texts, so a caller that needs an identity must
// test for empty. The service flags default to false, but is_active defaults to true.
Branch Branch::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "branch", lenient::refuseAsJsonError, lenient::NoData::refused);
    Branch b;
    b.id = lenient::textOr(json, "id", {}, lenient::refuseAsJsonError);
    b.venueId = lenient::textOr(json, "venue_id", {}, lenient::refuseAsJsonError);
    b.venueName = lenient::text(json, "venue_name", lenient::refuseAsJsonError);
    // The flat venue_name wins. Otherwise the name comes from the nested venue object, and a
    // nested value that is not an object is ignored, leaving the name none.
    if (!b.venueName) {
        const Json &venue = lenient::at(json, "venue");
        if (venue.is_object()) b.venueName = lenient::text(venue, "name", lenient::refuseAsJsonError);
    }
    b.name = lenient::textOr(json, "name", {}, lenient::refuseAsJsonError);
    b.slug = lenient::textOr(json, "slug", {}, lenient::refuseAsJsonError);
    b.address = lenient::text(json, "address", lenient::refuseAsJsonError);
    b.province = lenient::text(json, "province", lenient::refuseAsJsonError);
    b.city = lenient::text(json, "city", lenient::refuseAsJsonError);
    // Coordinates may be numbers or numeric text, and a value that is neither gives none instead
    // of failing the branch.
    b.latitude = lenient::number(json, "latitude", lenient::NumericText::accepted);
    b.longitude = lenient::number(json, "longitude", lenient::NumericText::accepted);
    b.phoneNumber = lenient::text(json, "phone_number", lenient::refuseAsJsonError);
    b.isOrderingEnabled = lenient::flagOr(json, "is_ordering_enabled", false, lenient::refuseAsJsonError);
    // The object test comes first because the eligibility reader refuses null. Without it, a
    // branch that lacks this key would fail to load.
    if (const Json &e = lenient::at(json, "online_ordering_eligibility"); e.is_object())
        b.onlineOrderingEligibility = OnlineOrderingEligibility::fromJson(e);
    b.hasDelivery = lenient::flagOr(json, "has_delivery", false, lenient::refuseAsJsonError);
    b.hasTakeaway = lenient::flagOr(json, "has_takeaway", false, lenient::refuseAsJsonError);
    b.hasDineIn = lenient::flagOr(json, "has_dine_in", false, lenient::refuseAsJsonError);
    b.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    // The general image can be filled from a cover key, so a branch with only cover_image_url gets
    // the same link in imageUrl and coverImageUrl.
    b.imageUrl = url(
        lenient::text(json, {"image_url", "cover_medium_url", "cover_image_url", "image"}, lenient::refuseAsJsonError));
    b.coverImageUrl = url(lenient::text(json, "cover_image_url", lenient::refuseAsJsonError));
    b.coverMediumUrl = url(lenient::text(json, "cover_medium_url", lenient::refuseAsJsonError));
    // The counts accept numeric text and cut off a fraction, so "12" and 12.7 both give 12.
    b.foodsCount = lenient::truncated<qint64>(json, "foods_count", lenient::NumericText::accepted);
    b.menusCount = lenient::truncated<qint64>(json, "menus_count", lenient::NumericText::accepted);
    b.createdAt = lenient::text(json, "created_at", lenient::refuseAsJsonError);
    b.updatedAt = lenient::text(json, "updated_at", lenient::refuseAsJsonError);
    return b;
}

// Works on a copy and leaves this branch unchanged. Each test asks whether a change is set, not
// what it holds: isActive set to false is applied, and an empty address replaces the old one.
// Since none means "keep", an address or phone number cannot be turned back into none this way.
Branch Branch::copyWith(const Changes &c) const {
    Branch b = *this;
    if (c.address) b.address = c.address;
    if (c.phoneNumber) b.phoneNumber = c.phoneNumber;
    if (c.name) b.name = *c.name;
    if (c.slug) b.slug = *c.slug;
    if (c.hasDelivery) b.hasDelivery = *c.hasDelivery;
    if (c.hasDineIn) b.hasDineIn = *c.hasDineIn;
    if (c.hasTakeaway) b.hasTakeaway = *c.hasTakeaway;
    if (c.isActive) b.isActive = *c.isActive;
    if (c.isOrderingEnabled) b.isOrderingEnabled = *c.isOrderingEnabled;
    return b;
}

// id, vendor_id, name and slug are required, and a venue lacking one of them throws.
Venue Venue::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "venue", lenient::refuseAsJsonError, lenient::NoData::refused);
    Venue v;
    v.id = lenient::requiredText(json, "id");
    v.vendorId = lenient::requiredText(json, "vendor_id");
    v.name = lenient::requiredText(json, "name");
    // types takes precedence over the single type, which is wrapped in a list so that both take
    // the same path through fromCodes. Only a null types hands over to type: an empty types list
    // gives restaurant even beside type "cafe". With both null the venue is a restaurant, so types
    // is never left empty here.
    const Json &types = lenient::at(json, "types");
    const Json &type = lenient::at(json, "type");
    if (!types.is_null())
        v.types = venue_type::fromCodes(types);
    else if (!type.is_null())
        v.types = venue_type::fromCodes(Json::array({type}));
    else
        v.types = {VenueType::restaurant};
    v.slug = lenient::requiredText(json, "slug");
    v.description = lenient::text(json, "description", lenient::refuseAsJsonError);
    v.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    // A blank date text counts as no scheduled deletion instead of refusing the venue.
    v.deletionScheduledAt = lenient::dateTime(json, "deletion_scheduled_at", lenient::refuseAsJsonError,
                                              {.blanks = lenient::Blanks::ignored});
    // Null leaves the list empty. A value that is not a list is refused, and so is the venue if
    // one of its branches fails to read.
    if (const Json &branches = lenient::at(json, "branches"); !branches.is_null()) {
        if (!branches.is_array()) throw common::json::JsonError("key \"branches\": expected a list");
        for (const auto &b : branches)
            v.branches << Branch::fromJson(b);
    }
    // config and eligibility are optional: anything other than an object is skipped and leaves the
    // member none, which keeps "not sent" apart from "sent with defaults".
    if (const Json &c = lenient::at(json, "config"); c.is_object()) v.config = VenueConfig::fromJson(c);
    if (const Json &e = lenient::at(json, "online_ordering_eligibility"); e.is_object())
        v.onlineOrderingEligibility = OnlineOrderingEligibility::fromJson(e);
    v.coverImageUrl =
        url(lenient::text(json, {"cover_image_url", "cover_url", "image_url"}, lenient::refuseAsJsonError));
    v.coverMediumUrl = url(lenient::text(json, "cover_medium_url", lenient::refuseAsJsonError));
    v.logoUrl = url(lenient::text(json, {"logo_url", "logo"}, lenient::refuseAsJsonError));
    v.foodFallbackImageUrl =
        url(lenient::text(json, {"food_fallback_image_url", "food_fallback_url"}, lenient::refuseAsJsonError));
    v.foodFallbackThumbnailUrl = url(lenient::text(json, "food_fallback_thumbnail_url", lenient::refuseAsJsonError));
    v.publicUrl = lenient::text(json, "public_url", lenient::refuseAsJsonError);
    // total_foods is consulted only when foods_count is null or absent; a foods_count of 0 is kept
    // as 0.
    v.foodsCount = lenient::at(json, "foods_count").is_null()
                       ? lenient::integer<qint64>(json, "total_foods", lenient::refuseAsJsonError)
                       : lenient::integer<qint64>(json, "foods_count", lenient::refuseAsJsonError);
    v.createdAt = lenient::text(json, "created_at", lenient::refuseAsJsonError);
    v.updatedAt = lenient::text(json, "updated_at", lenient::refuseAsJsonError);
    // The label and icon sent by the cloud are checked for type but not stored; the app derives
    // its own from types.
    lenient::text(json, "type_label", lenient::refuseAsJsonError);
    lenient::text(json, "type_icon", lenient::refuseAsJsonError);
    return v;
}

// Labels follow the order of types, and an empty list gives an empty text.
QString Venue::typesLabel() const {
    QStringList labels;
    for (VenueType t : types)
        labels << venue_type::label(t);
    return labels.join(QStringLiteral("، "));
}

} // namespace qiro::app

/*
 * Turns the cloud's JSON into bundles and their food lines, and back into the body that is sent to
 * it. Reading goes from the outside in: a bundle's reader reads its own fields, then hands media,
 * items, tags and menus to their own readers, and a JsonError from one of them ends the whole
 * read. Missing fields get defaults, some of which depend on fields read earlier, so the order of
 * the reads matters. Writing is not the mirror of reading, because pictures, computed prices and
 * resolved states stay out and related records shrink to their ids.
 */
#include "features/bundles/data/bundle_models.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include "shared/utils/url_utils.h"

#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

// A member of the wrong kind fails the record.
constexpr lenient::Refuse kRefuse = lenient::refuseAsJsonError;

using common::json::JsonError;

// A list member of another kind, or a list of records holding an element that
// is no object, fails the bundle in the words it always used.
[[noreturn]] void refusedList(std::string_view key, std::string_view problem) {
    // The key is quoted in the message, so a bad "items" member reads: "items" is not a list. The
    // problem text is compared word for word, and anything other than "is not a list" is reported
    // as a bad element.
    const std::string name = "\"" + std::string(key) + "\"";
    if (problem == "is not a list") throw JsonError(name + " is not a list");
    throw JsonError("an element of " + name + " is not an object");
}

// Ids as text whatever their kind (7 -> "7", null -> "null").
constexpr lenient::TextRule kAnyIds{.kinds = lenient::TextKinds::anyValue};

// A menu listed by its id, or as the id itself; a menu without an id names none.
constexpr lenient::TextRule kMenuIds{.kinds = lenient::TextKinds::anyValue, .objectKey = "id"};

// An unset value becomes an explicit null, so the key stays in the object instead of vanishing
// from it.
Json optionalJson(const std::optional<QString> &t) { return t ? Json(t->toStdString()) : Json(nullptr); }
Json optionalJson(const std::optional<double> &d) { return d ? Json(*d) : Json(nullptr); }

// Unset and "" both count as having no picture address.
bool nonEmpty(const std::optional<QString> &t) { return t && !t->isEmpty(); }

} // namespace

// Builds one food line, with defaults that match the struct's initialisers: quantity 1, pricing
// "standard", modifiers allowed. The three discount and price figures stay unset when missing,
// which keeps "not given" apart from 0.
BundleItem BundleItem::fromJson(const Json &json) {
    BundleItem i;
    i.id = lenient::text(json, "id", kRefuse).value_or(QString());
    i.foodId = lenient::text(json, "food_id", kRefuse).value_or(QString());
    // The embedded food is optional: a value here that is no object is passed over, while the line
    // still keeps its food_id.
    if (const Json *food = lenient::member(json, "food"); food && food->is_object())
        i.food = catalog::Food::fromJson(*food);
    i.quantity = lenient::truncated<int>(json, "quantity", kRefuse).value_or(1);
    i.pricingType = lenient::text(json, "pricing_type", kRefuse).value_or(QStringLiteral("standard"));
    i.discountPercentage = lenient::number(json, "discount_percentage", kRefuse);
    i.discountAmount = lenient::number(json, "discount_amount", kRefuse);
    i.fixedPrice = lenient::number(json, "fixed_price", kRefuse);
    i.allowModifiers = lenient::flag(json, "allow_modifiers", kRefuse).value_or(true);
    i.defaultModifierItemIds = lenient::textList(json, "default_modifier_item_ids", refusedList, kAnyIds);
    i.sortOrder = lenient::truncated<int>(json, "sort_order", kRefuse).value_or(0);
    i.createdAt = lenient::text(json, "created_at", kRefuse);
    i.updatedAt = lenient::text(json, "updated_at", kRefuse);
    return i;
}

// Writes one food line for a request. The embedded food and the timestamps are not written, so
// reading the result back gives a line that has only the food's id.
Json BundleItem::toJson() const {
    Json j = Json::object();
    // A line with an empty id goes out without the key rather than with "".
    if (!id.isEmpty()) j["id"] = id.toStdString();
    j["food_id"] = foodId.toStdString();
    j["quantity"] = quantity;
    j["pricing_type"] = pricingType.toStdString();
    // Unset figures are left out here, whereas Bundle::toJson writes its unset values as null.
    if (discountPercentage) j["discount_percentage"] = *discountPercentage;
    if (discountAmount) j["discount_amount"] = *discountAmount;
    if (fixedPrice) j["fixed_price"] = *fixedPrice;
    j["allow_modifiers"] = allowModifiers;
    if (!defaultModifierItemIds.isEmpty()) {
        Json ids = Json::array();
        for (const QString &m : defaultModifierItemIds)
            ids.push_back(m.toStdString());
        j["default_modifier_item_ids"] = ids;
    }
    j["sort_order"] = sortOrder;
    return j;
}

// Builds a bundle in dependent steps. The availability status must come before the resolved
// status, which falls back to it, and the resolved status before the three state flags, which are
// derived from it when they are missing. With only "availability_status": "out_of_stock" sent,
// resolvedStatus becomes "out_of_stock", isOutOfStock true, and isActive and isUnavailable false.
Bundle Bundle::fromJson(const Json &json) {
    Bundle b;
    b.id = lenient::text(json, "id", kRefuse).value_or(QString());
    b.vendorId = lenient::text(json, "vendor_id", kRefuse).value_or(QString());
    b.venueId = lenient::text(json, "venue_id", kRefuse);
    b.venueName = lenient::text(json, "venue_name", kRefuse);
    // The flat venue_name wins, and the nested venue object is consulted only when that is unset.
    // An empty venue_name counts as set and stops the fallback.
    if (!b.venueName)
        if (const Json *venue = lenient::member(json, "venue"); venue && venue->is_object())
            b.venueName = lenient::text(*venue, "name", kRefuse);
    b.mainMediaId = lenient::text(json, "main_media_id", kRefuse);
    b.name = lenient::text(json, "name", kRefuse).value_or(QString());
    b.slug = lenient::text(json, "slug", kRefuse).value_or(QString());
    b.badgeText = lenient::text(json, "badge_text", kRefuse);
    b.description = lenient::text(json, "description", kRefuse);
    b.availabilityStatus = lenient::text(json, "availability_status", kRefuse).value_or(QStringLiteral("active"));
    b.resolvedStatus = lenient::text(json, "resolved_status", kRefuse).value_or(b.availabilityStatus);
    b.resolvedStatusReason = lenient::text(json, "resolved_status_reason", kRefuse);
    // A flag that was sent beats the status. "is_active": true next to a resolved status of
    // "unavailable" therefore leaves isActive and isUnavailable both true.
    b.isActive = lenient::flag(json, "is_active", kRefuse).value_or(b.resolvedStatus == QLatin1String("active"));
    b.isOutOfStock =
        lenient::flag(json, "is_out_of_stock", kRefuse).value_or(b.resolvedStatus == QLatin1String("out_of_stock"));
    b.isUnavailable =
        lenient::flag(json, "is_unavailable", kRefuse).value_or(b.resolvedStatus == QLatin1String("unavailable"));
    b.autoResolveStock = lenient::flag(json, "auto_resolve_stock", kRefuse).value_or(true);
    b.discountTarget = lenient::text(json, "discount_target", kRefuse).value_or(QStringLiteral("bundle_level"));
    b.pricingStrategy =
        lenient::text(json, "pricing_strategy", kRefuse).value_or(QStringLiteral("relative_percentage"));
    b.discountPercentage = lenient::number(json, "discount_percentage", kRefuse);
    b.discountAmount = lenient::number(json, "discount_amount", kRefuse);
    b.price = lenient::number(json, "price", kRefuse);
    b.baselineSum = lenient::number(json, "baseline_sum", kRefuse).value_or(0);
    b.finalPrice = lenient::number(json, "final_price", kRefuse).value_or(0);
    b.savingsAmount = lenient::number(json, "savings_amount", kRefuse).value_or(0);
    b.savingsPercentage = lenient::number(json, "savings_percentage", kRefuse).value_or(0);
    b.isFeatured = lenient::flag(json, "is_featured", kRefuse).value_or(false);
    b.isCustomizable = lenient::flag(json, "is_customizable", kRefuse).value_or(false);
    b.sortOrder = lenient::truncated<int>(json, "sort_order", kRefuse).value_or(0);
    b.validFrom = lenient::text(json, "valid_from", kRefuse);
    b.validUntil = lenient::text(json, "valid_until", kRefuse);

    // The bundle's own addresses are used if either one is filled. The main_media record replaces
    // both only when neither is, so a bundle with just an image_url keeps an empty thumbnail.
    std::optional<QString> thumb = lenient::text(json, "thumbnail_url", kRefuse),
                           image = lenient::text(json, "image_url", kRefuse);
    if (!nonEmpty(thumb) && !nonEmpty(image))
        if (const Json *main = lenient::member(json, "main_media"); main && main->is_object()) {
            const std::optional<QString> file = lenient::text(*main, "file_url", kRefuse);
            thumb = lenient::text(*main, "thumbnail_url", kRefuse);
            // Without a thumbnail of its own the main media shows its full file in both places.
            if (!thumb) thumb = file;
            image = file;
        }
    // Only a filled address is expanded; unset stays unset and "" stays "", so callers can still
    // tell the two apart.
    b.thumbnailUrl = nonEmpty(thumb) ? UrlUtils::getFullUrl(thumb) : thumb;
    b.imageUrl = nonEmpty(image) ? UrlUtils::getFullUrl(image) : image;

    // Media comes either as an object of named lists or as one bare list, and both end up as name
    // and list pairs. A value of another kind leaves the media unset.
    if (const Json *media = lenient::member(json, "media")) {
        // Reads one group and refuses it as a whole if it is no list or holds an element that is
        // no object, which fails the bundle too.
        const auto group = [](const Json &list) {
            if (!list.is_array()) throw JsonError("a media group is not a list");
            std::vector<AppMedia> out;
            for (const Json &m : list) {
                if (!m.is_object()) throw JsonError("a media entry is not an object");
                out.push_back(AppMedia::fromJson(m));
            }
            return out;
        };
        if (media->is_object()) {
            // Set before the loop, so an empty object yields a present but empty set of groups
            // rather than none.
            b.media.emplace();
            for (auto it = media->begin(); it != media->end(); ++it)
                b.media->emplace_back(QString::fromStdString(it.key()), group(it.value()));
        } else if (media->is_array()) {
            b.media.emplace();
            b.media->emplace_back(QStringLiteral("all"), group(*media));
        }
    }
    b.items = lenient::listOf<BundleItem>(json, "items", lenient::Rows::refuseBad, refusedList);
    b.dietaryTags = lenient::listOf<catalog::DietaryTag>(json, "dietary_tags", lenient::Rows::refuseBad, refusedList);
    b.branchIds = lenient::textList(json, "branch_ids", refusedList, kAnyIds);
    // Looked up ahead of menu_ids because it serves twice: as the fallback for the ids, and as the
    // source of the menu records below.
    const Json *menus = lenient::array(json, "menus", refusedList);
    // A menu_ids list takes precedence over the menus. Without one, "menus": [{"id": 7}, "9"]
    // gives the ids "7" and "9".
    if (auto ids = lenient::optionalTextList(json, "menu_ids", refusedList, kAnyIds)) {
        b.menuIds = std::move(*ids);
    } else if (menus) {
        b.menuIds = lenient::textList(json, "menus", refusedList, kMenuIds);
    }
    // Entries that are bare ids have no record to read, so menus can be shorter than menuIds.
    if (menus)
        for (const Json &m : *menus)
            if (m.is_object()) b.menus.push_back(catalog::Menu::fromJson(m));
    b.createdAt = lenient::text(json, "created_at", kRefuse);
    b.updatedAt = lenient::text(json, "updated_at", kRefuse);
    return b;
}

// Writes the fields a request carries. Venue name, resolved status, state flags, computed prices,
// pictures and timestamps are left out. Tags go out under dietary_tag_ids, a key fromJson does not
// read, so the result cannot stand in for a stored copy of the bundle.
Json Bundle::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["vendor_id"] = vendorId.toStdString();
    j["venue_id"] = optionalJson(venueId);
    j["main_media_id"] = optionalJson(mainMediaId);
    j["name"] = name.toStdString();
    j["slug"] = slug.toStdString();
    j["badge_text"] = optionalJson(badgeText);
    j["description"] = optionalJson(description);
    j["availability_status"] = availabilityStatus.toStdString();
    j["auto_resolve_stock"] = autoResolveStock;
    j["discount_target"] = discountTarget.toStdString();
    j["pricing_strategy"] = pricingStrategy.toStdString();
    j["discount_percentage"] = optionalJson(discountPercentage);
    j["discount_amount"] = optionalJson(discountAmount);
    j["price"] = optionalJson(price);
    j["is_featured"] = isFeatured;
    j["is_customizable"] = isCustomizable;
    j["sort_order"] = sortOrder;
    j["valid_from"] = optionalJson(validFrom);
    j["valid_until"] = optionalJson(validUntil);
    Json branches = Json::array(), tags = Json::array(), menuList = Json::array(), itemList = Json::array();
    for (const QString &b : branchIds)
        branches.push_back(b.toStdString());
    for (const auto &t : dietaryTags)
        tags.push_back(t.id.toStdString());
    // The id list is preferred, and the ids of the menu records are used only when it is empty.
    if (!menuIds.isEmpty())
        for (const QString &m : menuIds)
            menuList.push_back(m.toStdString());
    else
        for (const auto &m : menus)
            menuList.push_back(m.id.toStdString());
    for (const BundleItem &i : items)
        itemList.push_back(i.toJson());
    j["branch_ids"] = branches;
    j["dietary_tag_ids"] = tags;
    j["menu_ids"] = menuList;
    j["items"] = itemList;
    return j;
}

// Returns a changed copy and leaves this bundle as it was; an unset change means "keep". The
// fields are not derived from each other here: changing only availabilityStatus leaves
// resolvedStatus and isActive at their old values, so a caller must set every field that should
// move together.
Bundle Bundle::copyWith(const Changes &c) const {
    Bundle b = *this;
    if (c.availabilityStatus) b.availabilityStatus = *c.availabilityStatus;
    if (c.isActive) b.isActive = *c.isActive;
    if (c.isFeatured) b.isFeatured = *c.isFeatured;
    if (c.isUnavailable) b.isUnavailable = *c.isUnavailable;
    if (c.resolvedStatus) b.resolvedStatus = *c.resolvedStatus;
    return b;
}

} // namespace qiro::app

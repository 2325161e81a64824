#include "features/catalog/domain/catalog_models.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"

#include "shared/utils/url_utils.h"

#include <QSet>
#include <QTimeZone>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::catalog {

using common::json::JsonError;

namespace {
// A member of the wrong kind fails the record.
constexpr lenient::Refuse kRefuse = lenient::refuseAsJsonError;
// Unavailability times are kept in local time; a menu category's in UTC, and fail it when unreadable.
constexpr lenient::TimeRules kLocalTime{.zone = lenient::TimeZoneKept::local};
constexpr lenient::TimeRules kUtcTime{.zone = lenient::TimeZoneKept::utc};
// A record is an object; anything else fails before a field is read.
void requireRecord(const Json &json) {
    if (!json.is_object()) throw JsonError("catalog record is not an object");
}
} // namespace

namespace jsonread {

Json orNull(const std::optional<QString> &value) { return value ? Json(value->toStdString()) : Json(); }

} // namespace jsonread

using namespace jsonread;

namespace {

std::optional<QString> venueNameOf(const Json &json) {
    if (auto n = lenient::text(json, "venue_name", kRefuse)) return n;
    const auto it = json.find("venue");
    if (it != json.end() && it->is_object()) return lenient::text(*it, "name", kRefuse);
    return std::nullopt;
}

Json visibilityJson(const std::optional<FoodVisibility> &v) { return v ? v->toJson() : Json(); }

std::string s(const QString &t) { return t.toStdString(); }

Json localTimeJson(const std::optional<QDateTime> &t) {
    if (!t) return Json();
    QDateTime local = t->toLocalTime();
    return s(local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

Json utcTimeJson(const std::optional<QDateTime> &t) {
    if (!t) return Json();
    return s(t->toUTC().toString(Qt::ISODateWithMs));
}

FoodVisibility verdict(bool visible, const char *status, const char *type, const char *importance, const QString &badge,
                       const QString &reason) {
    FoodVisibility v;
    v.isVisible = visible;
    v.status = QString::fromLatin1(status);
    v.type = QString::fromLatin1(type);
    v.importance = QString::fromLatin1(importance);
    v.badgeLabel = badge;
    v.reason = reason;
    return v;
}

} // namespace

// ---- FoodVisibility ----

FoodVisibility FoodVisibility::fromJson(const Json &json) {
    requireRecord(json);
    FoodVisibility v;
    v.isVisible = lenient::flag(json, "is_visible", kRefuse).value_or(true);
    v.status = lenient::textOr(json, "status", QStringLiteral("visible"), kRefuse);
    v.type = lenient::textOr(json, "type", QStringLiteral("visible"), kRefuse);
    v.importance = lenient::textOr(json, "importance", QStringLiteral("none"), kRefuse);
    v.badgeLabel = lenient::text(json, "badge_label", kRefuse);
    v.reason = lenient::text(json, "reason", kRefuse);
    return v;
}

Json FoodVisibility::toJson() const {
    Json j = Json::object();
    j["is_visible"] = isVisible;
    j["status"] = s(status);
    j["type"] = s(type);
    j["importance"] = s(importance);
    j["badge_label"] = orNull(badgeLabel);
    j["reason"] = orNull(reason);
    return j;
}

FoodVisibility FoodVisibility::visible() { return {}; }
FoodVisibility FoodVisibility::inactive() {
    return verdict(false, "inactive", "intentional", "low", QStringLiteral("غیرفعال"), QStringLiteral("غیرفعال"));
}
FoodVisibility FoodVisibility::outOfStock() {
    return verdict(false, "out_of_stock", "intentional", "high", QStringLiteral("ناموجود"), QStringLiteral("ناموجود"));
}
FoodVisibility FoodVisibility::noCategory() {
    return verdict(false, "no_category", "unintentional", "high", QStringLiteral("بدون دسته‌بندی"),
                   QStringLiteral("بدون دسته"));
}
FoodVisibility FoodVisibility::inactiveCategory() {
    return verdict(false, "inactive_category", "unintentional", "high", QStringLiteral("دسته غیرفعال"),
                   QStringLiteral("دسته غیرفعال"));
}
FoodVisibility FoodVisibility::noMenu() {
    return verdict(false, "no_menu", "unintentional", "high", QStringLiteral("بدون منو"), QStringLiteral("بدون منو"));
}
FoodVisibility FoodVisibility::inactiveMenu() {
    return verdict(false, "inactive_menu", "unintentional", "high", QStringLiteral("منو غیرفعال"),
                   QStringLiteral("منو غیرفعال"));
}
FoodVisibility FoodVisibility::noBranch() {
    return verdict(false, "no_branch", "unintentional", "high", QStringLiteral("بدون شعبه"),
                   QStringLiteral("بدون اتصال شعبه"));
}
FoodVisibility FoodVisibility::inactiveBranchMenu() {
    return verdict(false, "inactive_branch_menu", "unintentional", "high", QStringLiteral("غیرفعال در شعبه"),
                   QStringLiteral("شعبه غیرفعال"));
}

// ---- FoodUnavailability ----

FoodUnavailability FoodUnavailability::fromJson(const Json &json) {
    requireRecord(json);
    FoodUnavailability u;
    u.id = lenient::textOr(json, "id", {}, kRefuse);
    u.foodId = lenient::textOr(json, "food_id", {}, kRefuse);
    u.branchId = lenient::text(json, "branch_id", kRefuse);
    u.branchName = lenient::text(json, "branch_name", kRefuse);
    u.startsAt = lenient::dateTime(json, "starts_at", kLocalTime);
    u.endsAt = lenient::dateTime(json, "ends_at", kLocalTime);
    u.startsAtFormatted = lenient::text(json, "starts_at_formatted", kRefuse);
    u.endsAtFormatted = lenient::text(json, "ends_at_formatted", kRefuse);
    u.status = lenient::textOr(json, "status", QStringLiteral("out_of_stock"), kRefuse);
    u.reason = lenient::text(json, "reason", kRefuse);
    u.isActive = lenient::flag(json, "is_active", kRefuse).value_or(true);
    u.isCurrentlyActive = lenient::flag(json, "is_currently_active", kRefuse).value_or(true);
    u.createdAt = lenient::dateTime(json, "created_at", kLocalTime);
    return u;
}

Json FoodUnavailability::toJson() const {
    Json j = Json::object();
    j["id"] = s(id);
    j["food_id"] = s(foodId);
    j["branch_id"] = orNull(branchId);
    j["branch_name"] = orNull(branchName);
    j["starts_at"] = localTimeJson(startsAt);
    j["ends_at"] = localTimeJson(endsAt);
    j["starts_at_formatted"] = orNull(startsAtFormatted);
    j["ends_at_formatted"] = orNull(endsAtFormatted);
    j["status"] = s(status);
    j["reason"] = orNull(reason);
    j["is_active"] = isActive;
    j["is_currently_active"] = isCurrentlyActive;
    j["created_at"] = localTimeJson(createdAt);
    return j;
}

// ---- icons ----

IconItem IconItem::fromJson(const Json &json) {
    requireRecord(json);
    IconItem i;
    i.id = lenient::requiredText(json, "id");
    i.name = lenient::requiredText(json, "name");
    i.type = lenient::requiredText(json, "type");
    i.fileUrl = UrlUtils::getFullUrl(lenient::textOr(json, "file_url", {}, kRefuse));
    i.iconPackId = lenient::text(json, "icon_pack_id", kRefuse);
    return i;
}

Json IconItem::toJson() const {
    Json j = Json::object();
    j["id"] = s(id);
    j["name"] = s(name);
    j["type"] = s(type);
    j["file_url"] = s(fileUrl);
    j["icon_pack_id"] = orNull(iconPackId);
    return j;
}

IconPack IconPack::fromJson(const Json &json) {
    requireRecord(json);
    IconPack p;
    p.id = lenient::requiredText(json, "id");
    p.name = lenient::requiredText(json, "name");
    p.slug = lenient::text(json, "slug", kRefuse);
    p.description = lenient::text(json, "description", kRefuse);
    p.vendorId = lenient::text(json, "vendor_id", kRefuse);
    p.iconsCount = lenient::truncated<int>(json, "icons_count", kRefuse);
    p.icons = lenient::listOf<IconItem>(json, "icons", lenient::Rows::refuseBad, kRefuse);
    return p;
}

Json IconPack::toJson() const {
    Json j = Json::object();
    j["id"] = s(id);
    j["name"] = s(name);
    j["slug"] = orNull(slug);
    j["description"] = orNull(description);
    j["vendor_id"] = orNull(vendorId);
    j["icons_count"] = iconsCount.value_or(static_cast<int>(icons.size()));
    Json list = Json::array();
    for (const auto &i : icons)
        list.push_back(i.toJson());
    j["icons"] = list;
    return j;
}

// ---- Menu ----

Menu Menu::fromJson(const Json &json) {
    requireRecord(json);
    Menu m;
    m.id = lenient::textOr(json, "id", {}, kRefuse);
    m.vendorId = lenient::textOr(json, "vendor_id", {}, kRefuse);
    m.venueId = lenient::text(json, "venue_id", kRefuse);
    m.venueName = venueNameOf(json);
    m.name = lenient::textOr(json, "name", {}, kRefuse);
    m.slug = lenient::textOr(json, "slug", {}, kRefuse);
    m.description = lenient::text(json, "description", kRefuse);
    m.isActive = lenient::flag(json, "is_active", kRefuse).value_or(true);
    const auto bm = json.find("branch_menus");
    if (bm != json.end() && !bm->is_null()) {
        if (!bm->is_array()) throw JsonError("\"branch_menus\" is not a list");
        m.branchMenus = *bm;
    }
    m.createdAt = lenient::text(json, "created_at", kRefuse);
    m.updatedAt = lenient::text(json, "updated_at", kRefuse);
    m.visibility = lenient::nested<FoodVisibility>(json, "visibility");
    m.categoriesCount = lenient::truncated<int>(json, "categories_count", kRefuse).value_or(0);
    m.foodsCount = lenient::truncated<int>(json, "foods_count", kRefuse).value_or(0);
    return m;
}

Json Menu::toJson() const {
    Json j = Json::object();
    j["id"] = s(id);
    j["vendor_id"] = s(vendorId);
    j["venue_id"] = orNull(venueId);
    j["venue_name"] = orNull(venueName);
    j["name"] = s(name);
    j["slug"] = s(slug);
    j["description"] = orNull(description);
    j["is_active"] = isActive;
    j["branch_menus"] = branchMenus ? *branchMenus : Json();
    j["created_at"] = orNull(createdAt);
    j["updated_at"] = orNull(updatedAt);
    j["visibility"] = visibilityJson(visibility);
    return j;
}

FoodVisibility Menu::resolvedVisibility() const {
    if (visibility) return *visibility;
    if (!isActive) return FoodVisibility::inactive();
    if (!branchMenus || branchMenus->empty()) return FoodVisibility::noBranch();
    for (const auto &e : *branchMenus) {
        if (!e.is_object()) return FoodVisibility::visible();
        const auto it = e.find("is_active");
        if (it == e.end() || it->is_null() || (it->is_boolean() && it->get<bool>())) return FoodVisibility::visible();
    }
    return FoodVisibility::inactiveBranchMenu();
}

// ---- Category ----

Category Category::fromJson(const Json &json) {
    requireRecord(json);
    Category c;
    c.id = lenient::textOr(json, "id", {}, kRefuse);
    c.vendorId = lenient::textOr(json, "vendor_id", {}, kRefuse);
    c.venueId = lenient::text(json, "venue_id", kRefuse);
    c.venueName = venueNameOf(json);
    c.name = lenient::textOr(json, "name", {}, kRefuse);
    c.slug = lenient::textOr(json, "slug", {}, kRefuse);
    c.description = lenient::text(json, "description", kRefuse);
    c.sortOrder = lenient::integer<int>(json, "sort_order", kRefuse).value_or(0);
    c.isActive = lenient::flag(json, "is_active", kRefuse).value_or(true);
    c.menus = lenient::listOf<Menu>(json, "menus", lenient::Rows::refuseBad, kRefuse);
    if (const Json *icon = lenient::object(json, "icon", kRefuse)) c.icon = IconItem::fromJson(*icon);
    c.foodsCount = lenient::integer<int>(json, "foods_count", kRefuse);
    c.createdAt = lenient::text(json, "created_at", kRefuse);
    c.updatedAt = lenient::text(json, "updated_at", kRefuse);
    c.visibility = lenient::nested<FoodVisibility>(json, "visibility");
    return c;
}

Json Category::toJson() const {
    Json j = Json::object();
    j["id"] = s(id);
    j["vendor_id"] = s(vendorId);
    j["venue_id"] = orNull(venueId);
    j["venue_name"] = orNull(venueName);
    j["name"] = s(name);
    j["slug"] = s(slug);
    j["description"] = orNull(description);
    j["sort_order"] = sortOrder;
    j["is_active"] = isActive;
    Json list = Json::array();
    for (const auto &m : menus)
        list.push_back(m.toJson());
    j["menus"] = list;
    j["icon"] = icon ? icon->toJson() : Json();
    j["foods_count"] = foodsCount ? Json(*foodsCount) : Json();
    j["created_at"] = orNull(createdAt);
    j["updated_at"] = orNull(updatedAt);
    j["visibility"] = visibilityJson(visibility);
    return j;
}

FoodVisibility Category::resolvedVisibility() const {
    if (visibility) return *visibility;
    if (!isActive) return FoodVisibility::inactive();
    if (menus.empty()) return FoodVisibility::noMenu();
    for (const auto &m : menus)
        if (m.isActive) return FoodVisibility::visible();
    return FoodVisibility::inactiveMenu();
}

// ---- DietaryTag ----

DietaryTag DietaryTag::fromJson(const Json &json) {
    requireRecord(json);
    DietaryTag t;
    t.id = lenient::requiredText(json, "id");
    t.vendorId = lenient::requiredText(json, "vendor_id");
    t.venueId = lenient::text(json, "venue_id", kRefuse);
    t.venueName = venueNameOf(json);
    t.name = lenient::requiredText(json, "name");
    t.slug = lenient::requiredText(json, "slug");
    t.description = lenient::text(json, "description", kRefuse);
    t.color = lenient::text(json, "color", kRefuse);
    t.isActive = lenient::flag(json, "is_active", kRefuse).value_or(true);
    t.createdAt = lenient::text(json, "created_at", kRefuse);
    t.updatedAt = lenient::text(json, "updated_at", kRefuse);
    return t;
}

Json DietaryTag::toJson() const {
    Json j = Json::object();
    j["id"] = s(id);
    j["vendor_id"] = s(vendorId);
    if (venueId) j["venue_id"] = s(*venueId);
    if (venueName) j["venue_name"] = s(*venueName);
    j["name"] = s(name);
    j["slug"] = s(slug);
    j["description"] = orNull(description);
    j["color"] = orNull(color);
    j["is_active"] = isActive;
    j["created_at"] = orNull(createdAt);
    j["updated_at"] = orNull(updatedAt);
    return j;
}

// ---- MenuCategoryDto ----

MenuCategoryDto MenuCategoryDto::fromJson(const Json &json) {
    requireRecord(json);
    MenuCategoryDto d;
    d.id = lenient::requiredText(json, "id");
    d.vendorId = lenient::text(json, "vendor_id", kRefuse);
    auto nested = [&](const char *outer, const char *key) -> std::optional<QString> {
        const auto it = json.find(outer);
        if (it != json.end() && it->is_object()) return lenient::text(*it, key, kRefuse);
        return std::nullopt;
    };
    d.venueId = lenient::text(json, "venue_id", kRefuse);
    if (!d.venueId) d.venueId = nested("venue", "id");
    if (!d.venueId) d.venueId = nested("Venue", "id");
    d.venueName = lenient::text(json, "venue_name", kRefuse);
    if (!d.venueName) d.venueName = nested("venue", "name");
    if (!d.venueName) d.venueName = nested("Venue", "name");
    d.name = lenient::requiredText(json, "name");
    d.slug = lenient::text(json, "slug", kRefuse);
    d.description = lenient::text(json, "description", kRefuse);
    d.sortOrder = lenient::integer<int>(json, "sort_order", kRefuse);
    d.isActive = lenient::flag(json, "is_active", kRefuse);
    d.menus = lenient::listOf<Menu>(json, "menus", lenient::Rows::refuseBad, kRefuse);
    if (const Json *icon = lenient::object(json, "icon", kRefuse)) d.icon = IconItem::fromJson(*icon);
    d.foodsCount = lenient::integer<int>(json, "foods_count", kRefuse);
    d.createdAt = lenient::dateTime(json, "created_at", kRefuse, kUtcTime, lenient::UnreadableTime::refused);
    d.updatedAt = lenient::dateTime(json, "updated_at", kRefuse, kUtcTime, lenient::UnreadableTime::refused);
    return d;
}

Json MenuCategoryDto::toJson() const {
    Json j = Json::object();
    j["id"] = s(id);
    j["vendor_id"] = orNull(vendorId);
    j["venue_id"] = orNull(venueId);
    j["venue_name"] = orNull(venueName);
    j["name"] = s(name);
    j["slug"] = orNull(slug);
    j["description"] = orNull(description);
    j["sort_order"] = sortOrder ? Json(*sortOrder) : Json();
    j["is_active"] = isActive ? Json(*isActive) : Json();
    Json list = Json::array();
    for (const auto &m : menus)
        list.push_back(m.toJson());
    j["menus"] = list;
    j["icon"] = icon ? icon->toJson() : Json();
    j["foods_count"] = foodsCount ? Json(*foodsCount) : Json();
    j["created_at"] = utcTimeJson(createdAt);
    j["updated_at"] = utcTimeJson(updatedAt);
    return j;
}

Category MenuCategoryDto::toCategory() const {
    Category c;
    c.id = id;
    c.vendorId = vendorId.value_or(QString());
    c.venueId = venueId;
    c.venueName = venueName;
    c.name = name;
    c.slug = slug.value_or(QString());
    c.description = description;
    c.sortOrder = sortOrder.value_or(0);
    c.sortOrderGiven = sortOrder.has_value();
    c.isActive = isActive.value_or(true);
    c.menus = menus;
    c.icon = icon;
    c.foodsCount = foodsCount;
    if (createdAt) c.createdAt = createdAt->toString(Qt::ISODateWithMs);
    if (updatedAt) c.updatedAt = updatedAt->toString(Qt::ISODateWithMs);
    return c;
}

// ---- Food ----

Food Food::fromJson(const Json &json) {
    requireRecord(json);
    Food f;
    f.id = lenient::textOr(json, "id", {}, kRefuse);
    f.vendorId = lenient::textOr(json, "vendor_id", {}, kRefuse);
    f.venueId = lenient::text(json, "venue_id", kRefuse);
    f.venueName = venueNameOf(json);
    f.name = lenient::textOr(json, "name", {}, kRefuse);
    f.slug = lenient::textOr(json, "slug", {}, kRefuse);
    f.description = lenient::text(json, "description", kRefuse);
    f.basePrice = lenient::textFormOr(json, {"base_price", "price"}, QStringLiteral("0"));
    f.sortOrder = lenient::integer<int>(json, "sort_order", kRefuse).value_or(0);
    if (auto status = lenient::text(json, "availability_status", kRefuse)) {
        f.availabilityStatus = *status;
    } else {
        f.availabilityStatus = lenient::flag(json, "is_active", kRefuse).value_or(true) ? QStringLiteral("active")
                                                                                        : QStringLiteral("unavailable");
    }
    f.isActive = f.availabilityStatus == QLatin1String("active");
    f.aiCategoryStatus = lenient::text(json, "ai_category_status", kRefuse);
    f.dietaryTags = lenient::listOf<DietaryTag>(json, "dietary_tags", lenient::Rows::refuseBad, kRefuse);
    if (const auto mg = json.find("modifier_groups"); mg != json.end() && !mg->is_null()) {
        if (!mg->is_array()) throw JsonError("\"modifier_groups\" is not a list");
        for (const auto &g : *mg) {
            if (!g.is_object()) throw JsonError("an element of \"modifier_groups\" is not an object");
            f.modifierGroups.push_back(g);
        }
    }
    f.categories = lenient::listOf<Category>(json, "categories", lenient::Rows::refuseBad, kRefuse);
    f.menus = lenient::listOf<Menu>(json, "menus", lenient::Rows::refuseBad, kRefuse);
    if (const auto media = json.find("media"); media != json.end()) {
        if (media->is_object()) {
            for (auto it = media->begin(); it != media->end(); ++it) {
                if (!it.value().is_array()) continue;
                std::vector<AppMedia> items;
                for (const auto &m : it.value())
                    items.push_back(AppMedia::fromJson(m));
                f.media.emplace_back(QString::fromStdString(it.key()), std::move(items));
            }
        } else if (media->is_array()) {
            std::vector<AppMedia> items;
            for (const auto &m : *media)
                items.push_back(AppMedia::fromJson(m));
            f.media.emplace_back(QStringLiteral("all"), std::move(items));
        }
    }
    f.mainMediaId = lenient::text(json, "main_media_id", kRefuse);
    f.thumbnailUrl = UrlUtils::getFullUrl(lenient::text(json, "thumbnail_url", kRefuse));
    f.imageUrl = UrlUtils::getFullUrl(lenient::text(json, "image_url", kRefuse));
    f.fallbackImageUrl =
        UrlUtils::getFullUrl(lenient::text(json, {"fallback_image_url", "food_fallback_image_url"}, kRefuse));
    f.fallbackThumbnailUrl = UrlUtils::getFullUrl(lenient::text(
        json,
        {"fallback_thumbnail_url", "food_fallback_thumbnail_url", "fallback_image_url", "food_fallback_image_url"},
        kRefuse));
    if (const auto prep = json.find("prep_time_minutes"); prep != json.end() && !prep->is_null()) {
        if (prep->is_number_integer()) {
            f.prepTimeMinutes = common::json::checkedNumber<int>(*prep);
        } else {
            bool ok = false;
            const int v = lenient::textFormValue(*prep).value_or(QString()).toInt(&ok, 10);
            if (ok) f.prepTimeMinutes = v;
        }
    }
    f.visibility = lenient::nested<FoodVisibility>(json, "visibility");
    if (const auto a = json.find("active_unavailability"); a != json.end() && a->is_object())
        f.activeUnavailability = FoodUnavailability::fromJson(*a);
    if (const auto u = json.find("upcoming_unavailabilities"); u != json.end() && u->is_array())
        f.upcomingUnavailabilities =
            lenient::listOf<FoodUnavailability>(json, "upcoming_unavailabilities", lenient::Rows::refuseBad, kRefuse);
    f.createdAt = lenient::text(json, "created_at", kRefuse);
    f.updatedAt = lenient::text(json, "updated_at", kRefuse);
    return f;
}

Json Food::toJson() const {
    Json j = Json::object();
    j["id"] = s(id);
    j["vendor_id"] = s(vendorId);
    j["venue_id"] = orNull(venueId);
    j["name"] = s(name);
    j["slug"] = s(slug);
    j["description"] = orNull(description);
    j["base_price"] = s(basePrice);
    j["prep_time_minutes"] = prepTimeMinutes ? Json(*prepTimeMinutes) : Json();
    j["sort_order"] = sortOrder;
    j["availability_status"] = s(availabilityStatus);
    j["ai_category_status"] = orNull(aiCategoryStatus);
    j["is_active"] = isActive;
    j["visibility"] = visibilityJson(visibility);
    Json tags = Json::array();
    for (const auto &t : dietaryTags)
        tags.push_back(t.toJson());
    j["dietary_tags"] = tags;
    Json groups = Json::array();
    for (const auto &g : modifierGroups)
        groups.push_back(g);
    j["modifier_groups"] = groups;
    Json cats = Json::array();
    for (const auto &c : categories)
        cats.push_back(c.toJson());
    j["categories"] = cats;
    Json ms = Json::array();
    for (const auto &m : menus)
        ms.push_back(m.toJson());
    j["menus"] = ms;
    Json mediaJson = Json::object();
    for (const auto &[key, items] : media) {
        Json list = Json::array();
        for (const auto &m : items)
            list.push_back(m.toJson());
        mediaJson[s(key)] = list;
    }
    j["media"] = mediaJson;
    j["main_media_id"] = orNull(mainMediaId);
    j["thumbnail_url"] = orNull(thumbnailUrl);
    j["image_url"] = orNull(imageUrl);
    j["created_at"] = orNull(createdAt);
    j["updated_at"] = orNull(updatedAt);
    return j;
}

Food Food::copyWith(const Changes &c) const {
    Food f = *this;
    if (c.basePrice) f.basePrice = *c.basePrice;
    if (c.description) f.description = *c.description;
    if (c.name) f.name = *c.name;
    if (c.venueId) f.venueId = *c.venueId;
    if (c.venueName) f.venueName = *c.venueName;
    if (c.isActive) f.availabilityStatus = *c.isActive ? QStringLiteral("active") : QStringLiteral("unavailable");
    f.isActive = f.availabilityStatus == QLatin1String("active");
    return f;
}

Category Category::copyWith(const Changes &c) const {
    Category n = *this;
    if (c.description) n.description = *c.description;
    if (c.isActive) n.isActive = *c.isActive;
    if (c.name) n.name = *c.name;
    if (c.sortOrder) n.sortOrder = *c.sortOrder;
    return n;
}

DietaryTag DietaryTag::copyWith(const Changes &c) const {
    DietaryTag n = *this;
    if (c.color) n.color = *c.color;
    if (c.description) n.description = *c.description;
    if (c.isActive) n.isActive = *c.isActive;
    if (c.name) n.name = *c.name;
    if (c.slug) n.slug = *c.slug;
    return n;
}

double Food::price() const {
    bool ok = false;
    const double v = basePrice.toDouble(&ok);
    return ok ? v : 0;
}

bool Food::isAiProcessing() const {
    return aiCategoryStatus &&
           (*aiCategoryStatus == QLatin1String("processing") || *aiCategoryStatus == QLatin1String("pending"));
}

std::vector<Menu> Food::assignedMenus() const {
    if (!menus.empty()) return menus;
    std::vector<Menu> out;
    QSet<QString> seen;
    for (const auto &c : categories)
        for (const auto &m : c.menus)
            if (!seen.contains(m.id)) {
                seen.insert(m.id);
                out.push_back(m);
            }
    return out;
}

std::vector<AppMedia> Food::allMediaList() const {
    std::vector<AppMedia> all;
    bool hasAll = false;
    for (const auto &[key, items] : media)
        if (key == QLatin1String("all")) {
            all = items;
            hasAll = true;
        }
    if (!hasAll)
        for (const auto &[key, items] : media)
            all.insert(all.end(), items.begin(), items.end());
    std::vector<AppMedia> out;
    for (const auto &m : all) {
        if (m.parentId && !m.parentId->isEmpty()) continue;
        if (m.variant && *m.variant == QLatin1String("thumbnail")) continue;
        out.push_back(m);
    }
    return out;
}

FoodVisibility Food::resolvedVisibility() const {
    if (isAiProcessing()) return FoodVisibility::visible();
    if (activeUnavailability) {
        FoodVisibility v;
        v.isVisible = false;
        v.status = activeUnavailability->status;
        v.type = QStringLiteral("intentional");
        v.importance = QStringLiteral("high");
        if (activeUnavailability->endsAt)
            v.badgeLabel =
                QStringLiteral("تا ") + activeUnavailability->endsAt->toLocalTime().toString(QStringLiteral("HH:mm"));
        else
            v.badgeLabel = QStringLiteral("ناموجود موقت");
        v.reason = activeUnavailability->reason ? activeUnavailability->reason : v.badgeLabel;
        return v;
    }
    if (visibility) return *visibility;
    if (availabilityStatus == QLatin1String("out_of_stock")) return FoodVisibility::outOfStock();
    if (availabilityStatus == QLatin1String("unavailable") || !isActive) return FoodVisibility::inactive();
    if (categories.empty()) return FoodVisibility::noCategory();
    bool anyCategory = false;
    for (const auto &c : categories)
        anyCategory = anyCategory || c.isActive;
    if (!anyCategory) return FoodVisibility::inactiveCategory();
    const auto assigned = assignedMenus();
    if (assigned.empty()) return FoodVisibility::noMenu();
    for (const auto &m : assigned)
        if (m.isActive) return FoodVisibility::visible();
    return FoodVisibility::inactiveMenu();
}

} // namespace qiro::app::catalog

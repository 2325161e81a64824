#include "features/bundles/data/bundle_models.h"

#include "shared/utils/url_utils.h"

#include <cmath>

namespace qiro::app {

namespace {

using common::json::JsonError;

// A missing or null key reads as absent; a present one must have its type.
const Json *bundleMember(const Json &j, const char *key) {
    if (!j.is_object()) return nullptr;
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<QString> bundleText(const Json &j, const char *key) {
    const Json *v = bundleMember(j, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw JsonError(std::string("\"") + key + "\" is not text");
    return QString::fromStdString(v->get<std::string>());
}

std::optional<bool> bundleFlag(const Json &j, const char *key) {
    const Json *v = bundleMember(j, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) throw JsonError(std::string("\"") + key + "\" is not a flag");
    return v->get<bool>();
}

std::optional<double> bundleReal(const Json &j, const char *key) {
    const Json *v = bundleMember(j, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw JsonError(std::string("\"") + key + "\" is not a number");
    return v->get<double>();
}

std::optional<int> bundleInt(const Json &j, const char *key) {
    const std::optional<double> d = bundleReal(j, key);
    if (!d) return std::nullopt;
    return int(std::trunc(*d));
}

const Json *bundleList(const Json &j, const char *key) {
    const Json *v = bundleMember(j, key);
    if (v && !v->is_array()) throw JsonError(std::string("\"") + key + "\" is not a list");
    return v;
}

// Any element's text form: text as it is, numbers and the rest as JSON.
QString textFormOf(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

Json optionalJson(const std::optional<QString> &t) { return t ? Json(t->toStdString()) : Json(nullptr); }
Json optionalJson(const std::optional<double> &d) { return d ? Json(*d) : Json(nullptr); }

bool nonEmpty(const std::optional<QString> &t) { return t && !t->isEmpty(); }

} // namespace

BundleItem BundleItem::fromJson(const Json &json) {
    BundleItem i;
    i.id = bundleText(json, "id").value_or(QString());
    i.foodId = bundleText(json, "food_id").value_or(QString());
    if (const Json *food = bundleMember(json, "food"); food && food->is_object())
        i.food = catalog::Food::fromJson(*food);
    i.quantity = bundleInt(json, "quantity").value_or(1);
    i.pricingType = bundleText(json, "pricing_type").value_or(QStringLiteral("standard"));
    i.discountPercentage = bundleReal(json, "discount_percentage");
    i.discountAmount = bundleReal(json, "discount_amount");
    i.fixedPrice = bundleReal(json, "fixed_price");
    i.allowModifiers = bundleFlag(json, "allow_modifiers").value_or(true);
    if (const Json *ids = bundleList(json, "default_modifier_item_ids"))
        for (const Json &v : *ids)
            i.defaultModifierItemIds << textFormOf(v);
    i.sortOrder = bundleInt(json, "sort_order").value_or(0);
    i.createdAt = bundleText(json, "created_at");
    i.updatedAt = bundleText(json, "updated_at");
    return i;
}

Json BundleItem::toJson() const {
    Json j = Json::object();
    if (!id.isEmpty()) j["id"] = id.toStdString();
    j["food_id"] = foodId.toStdString();
    j["quantity"] = quantity;
    j["pricing_type"] = pricingType.toStdString();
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

Bundle Bundle::fromJson(const Json &json) {
    Bundle b;
    b.id = bundleText(json, "id").value_or(QString());
    b.vendorId = bundleText(json, "vendor_id").value_or(QString());
    b.venueId = bundleText(json, "venue_id");
    b.venueName = bundleText(json, "venue_name");
    if (!b.venueName)
        if (const Json *venue = bundleMember(json, "venue"); venue && venue->is_object())
            b.venueName = bundleText(*venue, "name");
    b.mainMediaId = bundleText(json, "main_media_id");
    b.name = bundleText(json, "name").value_or(QString());
    b.slug = bundleText(json, "slug").value_or(QString());
    b.badgeText = bundleText(json, "badge_text");
    b.description = bundleText(json, "description");
    b.availabilityStatus = bundleText(json, "availability_status").value_or(QStringLiteral("active"));
    b.resolvedStatus = bundleText(json, "resolved_status").value_or(b.availabilityStatus);
    b.resolvedStatusReason = bundleText(json, "resolved_status_reason");
    b.isActive = bundleFlag(json, "is_active").value_or(b.resolvedStatus == QLatin1String("active"));
    b.isOutOfStock = bundleFlag(json, "is_out_of_stock").value_or(b.resolvedStatus == QLatin1String("out_of_stock"));
    b.isUnavailable = bundleFlag(json, "is_unavailable").value_or(b.resolvedStatus == QLatin1String("unavailable"));
    b.autoResolveStock = bundleFlag(json, "auto_resolve_stock").value_or(true);
    b.discountTarget = bundleText(json, "discount_target").value_or(QStringLiteral("bundle_level"));
    b.pricingStrategy = bundleText(json, "pricing_strategy").value_or(QStringLiteral("relative_percentage"));
    b.discountPercentage = bundleReal(json, "discount_percentage");
    b.discountAmount = bundleReal(json, "discount_amount");
    b.price = bundleReal(json, "price");
    b.baselineSum = bundleReal(json, "baseline_sum").value_or(0);
    b.finalPrice = bundleReal(json, "final_price").value_or(0);
    b.savingsAmount = bundleReal(json, "savings_amount").value_or(0);
    b.savingsPercentage = bundleReal(json, "savings_percentage").value_or(0);
    b.isFeatured = bundleFlag(json, "is_featured").value_or(false);
    b.isCustomizable = bundleFlag(json, "is_customizable").value_or(false);
    b.sortOrder = bundleInt(json, "sort_order").value_or(0);
    b.validFrom = bundleText(json, "valid_from");
    b.validUntil = bundleText(json, "valid_until");

    std::optional<QString> thumb = bundleText(json, "thumbnail_url"), image = bundleText(json, "image_url");
    if (!nonEmpty(thumb) && !nonEmpty(image))
        if (const Json *main = bundleMember(json, "main_media"); main && main->is_object()) {
            const std::optional<QString> file = bundleText(*main, "file_url");
            thumb = bundleText(*main, "thumbnail_url");
            if (!thumb) thumb = file;
            image = file;
        }
    b.thumbnailUrl = nonEmpty(thumb) ? UrlUtils::getFullUrl(thumb) : thumb;
    b.imageUrl = nonEmpty(image) ? UrlUtils::getFullUrl(image) : image;

    if (const Json *media = bundleMember(json, "media")) {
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
            b.media.emplace();
            for (auto it = media->begin(); it != media->end(); ++it)
                b.media->emplace_back(QString::fromStdString(it.key()), group(it.value()));
        } else if (media->is_array()) {
            b.media.emplace();
            b.media->emplace_back(QStringLiteral("all"), group(*media));
        }
    }
    if (const Json *items = bundleList(json, "items"))
        for (const Json &i : *items) {
            if (!i.is_object()) throw JsonError("an element of \"items\" is not an object");
            b.items.push_back(BundleItem::fromJson(i));
        }
    if (const Json *tags = bundleList(json, "dietary_tags"))
        for (const Json &t : *tags) {
            if (!t.is_object()) throw JsonError("an element of \"dietary_tags\" is not an object");
            b.dietaryTags.push_back(catalog::DietaryTag::fromJson(t));
        }
    if (const Json *ids = bundleList(json, "branch_ids"))
        for (const Json &v : *ids)
            b.branchIds << textFormOf(v);
    const Json *menus = bundleList(json, "menus");
    if (const Json *ids = bundleList(json, "menu_ids")) {
        for (const Json &v : *ids)
            b.menuIds << textFormOf(v);
    } else if (menus) {
        for (const Json &m : *menus)
            b.menuIds << (m.is_object() ? textFormOf(m.value("id", Json(""))) : textFormOf(m));
    }
    if (menus)
        for (const Json &m : *menus)
            if (m.is_object()) b.menus.push_back(catalog::Menu::fromJson(m));
    b.createdAt = bundleText(json, "created_at");
    b.updatedAt = bundleText(json, "updated_at");
    return b;
}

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

#pragma once

// A bundle (a set of foods sold together at one price) and its food lines, as
// the cloud sends them. The price figures are the cloud's own; the form's
// preview computes its figures itself (bundle_pricing.h).

#include "common/json/json.h"
#include "features/catalog/domain/catalog_models.h"
#include "shared/utils/app_media.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qiro::app {

using Json = common::json::Json;

struct BundleItem {
    QString id;
    QString foodId;
    std::optional<catalog::Food> food;
    int quantity = 1;
    QString pricingType = QStringLiteral("standard");
    std::optional<double> discountPercentage;
    std::optional<double> discountAmount;
    std::optional<double> fixedPrice;
    bool allowModifiers = true;
    QStringList defaultModifierItemIds;
    int sortOrder = 0;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static BundleItem fromJson(const Json &json);
    Json toJson() const;
};

struct Bundle {
    QString id;
    QString vendorId;
    std::optional<QString> venueId;
    std::optional<QString> venueName;
    std::optional<QString> mainMediaId;
    QString name;
    QString slug;
    std::optional<QString> badgeText;
    std::optional<QString> description;
    QString availabilityStatus = QStringLiteral("active");
    QString resolvedStatus = QStringLiteral("active");
    std::optional<QString> resolvedStatusReason;
    bool isActive = true;
    bool isOutOfStock = false;
    bool isUnavailable = false;
    bool autoResolveStock = true;
    QString discountTarget = QStringLiteral("bundle_level");
    QString pricingStrategy = QStringLiteral("relative_percentage");
    std::optional<double> discountPercentage;
    std::optional<double> discountAmount;
    std::optional<double> price;
    double baselineSum = 0;
    double finalPrice = 0;
    double savingsAmount = 0;
    double savingsPercentage = 0;
    bool isFeatured = false;
    bool isCustomizable = false;
    int sortOrder = 0;
    std::optional<QString> validFrom;
    std::optional<QString> validUntil;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> imageUrl;
    // Media groups in the cloud's key order ("all" when it sent a bare list).
    std::optional<std::vector<std::pair<QString, std::vector<AppMedia>>>> media;
    std::vector<BundleItem> items;
    std::vector<catalog::DietaryTag> dietaryTags;
    QStringList branchIds;
    QStringList menuIds;
    std::vector<catalog::Menu> menus;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // Throws common::json::JsonError when a present value has another type.
    static Bundle fromJson(const Json &json);
    Json toJson() const;

    struct Changes {
        std::optional<QString> availabilityStatus;
        std::optional<bool> isActive;
        std::optional<bool> isFeatured;
        std::optional<bool> isUnavailable;
        std::optional<QString> resolvedStatus;
    };
    Bundle copyWith(const Changes &changes) const;
};

// What a bundle card's options menu offers, in this order.
enum class BundleCardOption { edit, duplicate, toggleStatus, toggleFeatured, delete_ };

} // namespace qiro::app

#pragma once

// The catalog's records as the cloud sends them (snake_case JSON). Their
// toJson form is also what the local database keeps in its JSON columns.

#include "common/json/json.h"
#include "shared/utils/app_media.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace qiro::app::catalog {

using Json = common::json::Json;

// Whether customers see a food, category or menu, and the badge that says why not.
struct FoodVisibility {
    bool isVisible = true;
    QString status = QStringLiteral("visible");
    QString type = QStringLiteral("visible");
    QString importance = QStringLiteral("none");
    std::optional<QString> badgeLabel;
    std::optional<QString> reason;

    static FoodVisibility fromJson(const Json &json);
    Json toJson() const;

    static FoodVisibility visible();
    static FoodVisibility inactive();
    static FoodVisibility outOfStock();
    static FoodVisibility noCategory();
    static FoodVisibility inactiveCategory();
    static FoodVisibility noMenu();
    static FoodVisibility inactiveMenu();
    static FoodVisibility noBranch();
    static FoodVisibility inactiveBranchMenu();

    bool isHighImportance() const { return importance == QLatin1String("high"); }
    // A visible verdict never has a badge.
    bool hasBadge() const { return !isVisible && badgeLabel && !badgeLabel->isEmpty(); }

    friend bool operator==(const FoodVisibility &, const FoodVisibility &) = default;
};

// A period in which a food is out of stock, in all branches or one.
struct FoodUnavailability {
    QString id;
    QString foodId;
    std::optional<QString> branchId;
    std::optional<QString> branchName;
    std::optional<QDateTime> startsAt;
    std::optional<QDateTime> endsAt;
    std::optional<QString> startsAtFormatted;
    std::optional<QString> endsAtFormatted;
    QString status = QStringLiteral("out_of_stock");
    std::optional<QString> reason;
    bool isActive = true;
    bool isCurrentlyActive = true;
    std::optional<QDateTime> createdAt;

    static FoodUnavailability fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const FoodUnavailability &, const FoodUnavailability &) = default;
};

struct IconItem {
    QString id;
    QString name;
    QString type;
    QString fileUrl;
    std::optional<QString> iconPackId;

    static IconItem fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const IconItem &, const IconItem &) = default;
};

struct IconPack {
    QString id;
    QString name;
    std::optional<QString> slug;
    std::optional<QString> description;
    std::optional<QString> vendorId;
    std::optional<int> iconsCount;
    std::vector<IconItem> icons;

    static IconPack fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const IconPack &, const IconPack &) = default;
};

struct Menu {
    QString id;
    QString vendorId;
    std::optional<QString> venueId;
    std::optional<QString> venueName;
    QString name;
    QString slug;
    std::optional<QString> description;
    bool isActive = true;
    std::optional<Json> branchMenus; // the cloud's branch-menu links, untyped
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<FoodVisibility> visibility;
    int categoriesCount = 0; // not written by toJson
    int foodsCount = 0;

    static Menu fromJson(const Json &json);
    Json toJson() const;
    FoodVisibility resolvedVisibility() const;
    friend bool operator==(const Menu &, const Menu &) = default;
};

struct Category {
    QString id;
    QString vendorId;
    std::optional<QString> venueId;
    std::optional<QString> venueName;
    QString name;
    QString slug;
    std::optional<QString> description;
    int sortOrder = 0;
    // False for a menu's category row that came without a position: its
    // row shows none rather than a made-up 0.
    bool sortOrderGiven = true;
    bool isActive = true;
    std::vector<Menu> menus;
    std::optional<IconItem> icon;
    std::optional<int> foodsCount;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<FoodVisibility> visibility;

    static Category fromJson(const Json &json);
    Json toJson() const;
    FoodVisibility resolvedVisibility() const;

    // The given values put in place, every other field kept.
    struct Changes {
        std::optional<std::optional<QString>> description;
        std::optional<bool> isActive;
        std::optional<QString> name;
        std::optional<int> sortOrder;
    };
    Category copyWith(const Changes &changes) const;

    friend bool operator==(const Category &, const Category &) = default;
};

struct DietaryTag {
    QString id;
    QString vendorId;
    std::optional<QString> venueId;
    std::optional<QString> venueName;
    QString name;
    QString slug;
    std::optional<QString> description;
    std::optional<QString> color;
    bool isActive = true;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // "id", "vendor_id", "name" and "slug" are required.
    static DietaryTag fromJson(const Json &json);
    Json toJson() const;

    // The given values put in place, every other field kept.
    struct Changes {
        std::optional<std::optional<QString>> color;
        std::optional<std::optional<QString>> description;
        std::optional<bool> isActive;
        std::optional<QString> name;
        std::optional<QString> slug;
    };
    DietaryTag copyWith(const Changes &changes) const;

    friend bool operator==(const DietaryTag &, const DietaryTag &) = default;
};

// A category as a menu's category list gives it; its times are strict UTC.
struct MenuCategoryDto {
    QString id;
    std::optional<QString> vendorId;
    std::optional<QString> venueId;
    std::optional<QString> venueName;
    QString name;
    std::optional<QString> slug;
    std::optional<QString> description;
    std::optional<int> sortOrder;
    std::optional<bool> isActive;
    std::vector<Menu> menus;
    std::optional<IconItem> icon;
    std::optional<int> foodsCount;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static MenuCategoryDto fromJson(const Json &json);
    Json toJson() const;
    Category toCategory() const;
};

struct Food {
    QString id;
    QString vendorId;
    std::optional<QString> venueId;
    std::optional<QString> venueName;
    QString name;
    QString slug;
    std::optional<QString> description;
    QString basePrice = QStringLiteral("0"); // a decimal amount in toman, as text
    int sortOrder = 0;
    QString availabilityStatus = QStringLiteral("active");
    std::optional<QString> aiCategoryStatus;
    bool isActive = true;
    std::vector<DietaryTag> dietaryTags;
    std::vector<Json> modifierGroups; // the modifier records, kept as given
    std::vector<Category> categories;
    std::vector<Menu> menus;
    std::vector<std::pair<QString, std::vector<AppMedia>>> media; // in the cloud's key order
    std::optional<QString> mainMediaId;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> imageUrl;
    std::optional<QString> fallbackImageUrl;
    std::optional<QString> fallbackThumbnailUrl;
    std::optional<int> prepTimeMinutes;
    std::optional<FoodVisibility> visibility;
    std::optional<FoodUnavailability> activeUnavailability;
    std::vector<FoodUnavailability> upcomingUnavailabilities;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static Food fromJson(const Json &json);
    Json toJson() const;

    // The given values put in place, every other field (the unavailabilities
    // too) kept. A given isActive sets the availability status ("active" or
    // "unavailable"); the copy's isActive always follows that status.
    struct Changes {
        std::optional<QString> basePrice;
        std::optional<std::optional<QString>> description;
        std::optional<bool> isActive;
        std::optional<QString> name;
        std::optional<std::optional<QString>> venueId;
        std::optional<std::optional<QString>> venueName;
    };
    Food copyWith(const Changes &changes) const;

    double price() const; // basePrice as a number, 0 when it does not read
    bool isAiProcessing() const;
    bool hasUpcomingSchedules() const { return !upcomingUnavailabilities.empty(); }
    // The menus of the food, else those of its categories, each once in first-seen order.
    std::vector<Menu> assignedMenus() const;
    // Every media item of the map ("all" alone when present), without thumbnail variants or children.
    std::vector<AppMedia> allMediaList() const;
    FoodVisibility resolvedVisibility() const;

    friend bool operator==(const Food &, const Food &) = default;
};

// One picture of a food form's gallery; it has no JSON form.
struct FoodGalleryItem {
    std::optional<QString> mediaId;
    std::optional<QByteArray> bytes;
    std::optional<QString> imageUrl;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> stagedUploadId;
    bool isUploading = false;
    double uploadProgress = 0;
};

// Write helpers the records use; fields are read with common::json::lenient's
// refusing forms.
namespace jsonread {
Json orNull(const std::optional<QString> &value);
} // namespace jsonread

} // namespace qiro::app::catalog

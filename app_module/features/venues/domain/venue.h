#pragma once

#include "common/json/json.h"
#include "features/venues/domain/venue_type.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

using Json = common::json::Json;

// Whether a venue or branch may take online orders, and why not. Only the
// JSON boolean true counts as true.
struct OnlineOrderingEligibility {
    bool isEligible = false;
    bool hasActiveDomain = false;
    bool hasActiveEnamad = false;
    bool hasActivePaymentGateway = false;
    QStringList reasons;

    static OnlineOrderingEligibility fromJson(const Json &json);
    Json toJson() const;
};

// The settings of a venue.
struct VenueConfig {
    QString outOfStockDisplay = QStringLiteral("show_with_price");
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static VenueConfig fromJson(const Json &json);
    Json toJson() const;
};

// One physical location of a venue. Tolerant of missing identity texts (the
// list reads check them).
struct Branch {
    QString id;
    QString venueId;
    std::optional<QString> venueName;
    QString name;
    QString slug;
    std::optional<QString> address;
    std::optional<QString> province;
    std::optional<QString> city;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> phoneNumber;
    bool isOrderingEnabled = false;
    std::optional<OnlineOrderingEligibility> onlineOrderingEligibility;
    bool hasDelivery = false;
    bool hasTakeaway = false;
    bool hasDineIn = false;
    bool isActive = true;
    std::optional<QString> imageUrl;
    std::optional<QString> coverImageUrl;
    std::optional<QString> coverMediumUrl;
    std::optional<qint64> foodsCount;
    std::optional<qint64> menusCount;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static Branch fromJson(const Json &json);

    struct Changes {
        std::optional<QString> address; // none keeps the old value
        std::optional<QString> phoneNumber;
        std::optional<QString> name;
        std::optional<QString> slug;
        std::optional<bool> hasDelivery, hasDineIn, hasTakeaway, isActive, isOrderingEnabled;
    };
    Branch copyWith(const Changes &c) const;
};

// A vendor's venue (restaurant, café...) with its branches.
struct Venue {
    QString id;
    QString vendorId;
    QString name;
    QList<VenueType> types{VenueType::restaurant};
    QString slug;
    std::optional<QString> description;
    bool isActive = true;
    std::optional<QDateTime> deletionScheduledAt;
    QList<Branch> branches;
    std::optional<VenueConfig> config;
    std::optional<OnlineOrderingEligibility> onlineOrderingEligibility;
    std::optional<QString> coverImageUrl;
    std::optional<QString> coverMediumUrl;
    std::optional<QString> logoUrl;
    std::optional<QString> foodFallbackImageUrl;
    std::optional<QString> foodFallbackThumbnailUrl;
    std::optional<QString> publicUrl;
    std::optional<qint64> foodsCount;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static Venue fromJson(const Json &json);

    VenueType primaryType() const { return types.isEmpty() ? VenueType::restaurant : types.first(); }
    // Labels joined with the Persian comma.
    QString typesLabel() const;
    QString placeholderAssetPath(bool isDark) const { return venue_type::placeholderAssetPath(primaryType(), isDark); }
};

} // namespace qiro::app

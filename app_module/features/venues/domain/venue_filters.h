#pragma once

#include "features/venues/domain/venue.h"

#include <optional>

namespace qiro::app {

// The venues list filter: each set value narrows the list.
struct VenuesFilterState {
    std::optional<bool> status; // true: active only, false: inactive only
    std::optional<QString> typeCode;
    bool onlineOrderingOnly = false;

    bool isEmpty() const { return !status && !typeCode && !onlineOrderingOnly; }
    int activeCount() const { return (status ? 1 : 0) + (typeCode ? 1 : 0) + (onlineOrderingOnly ? 1 : 0); }
    // With the type chip and the search text of the page.
    bool matches(const Venue &v, const std::optional<QString> &typeChip, const QString &search) const;
    friend bool operator==(const VenuesFilterState &, const VenuesFilterState &) = default;
};

// The branches list filter; a null member does not filter.
struct BranchesFilterState {
    std::optional<bool> status;
    std::optional<bool> isOrderingEnabled;
    std::optional<bool> hasDelivery;
    std::optional<bool> hasTakeaway;
    std::optional<bool> hasDineIn;

    int activeCount() const;
    bool isEmpty() const { return activeCount() == 0; }
    // The search text matches name, slug, city, province, address or phone.
    bool matches(const Branch &b, const QString &search) const;
    friend bool operator==(const BranchesFilterState &, const BranchesFilterState &) = default;
};

} // namespace qiro::app

/*
 * Decides whether a venue or a branch passes the list filters and the search text. Each unmet
 * condition rejects at once, and the search runs last, trimmed and in lower case on both sides.
 */
#include "features/venues/domain/venue_filters.h"

namespace qiro::app {

bool VenuesFilterState::matches(const Venue &v, const std::optional<QString> &typeChip, const QString &search) const {
    if (status && v.isActive != *status) return false;
    // The page's chip replaces the stored type instead of adding to it: chip "cafe" with typeCode
    // "catering" finds cafes.
    const std::optional<QString> type = typeChip ? typeChip : typeCode;
    if (type && !venue_type::toCodes(v.types).contains(*type)) return false;
    // A venue with no eligibility record is treated as not eligible.
    if (onlineOrderingOnly && !(v.onlineOrderingEligibility && v.onlineOrderingEligibility->isEligible)) return false;
    const QString needle = search.trimmed().toLower();
    if (!needle.isEmpty()) {
        const QString hay = (v.name + u' ' + v.slug + u' ' + v.description.value_or(QString())).toLower();
        if (!hay.contains(needle)) return false;
    }
    return true;
}

// Counts the filters that are set, whatever their value, so hasDelivery set to false still counts
// as 1.
int BranchesFilterState::activeCount() const {
    return (status ? 1 : 0) + (isOrderingEnabled ? 1 : 0) + (hasDelivery ? 1 : 0) + (hasTakeaway ? 1 : 0) +
           (hasDineIn ? 1 : 0);
}

bool BranchesFilterState::matches(const Branch &b, const QString &search) const {
    if (status && b.isActive != *status) return false;
    if (isOrderingEnabled && b.isOrderingEnabled != *isOrderingEnabled) return false;
    if (hasDelivery && b.hasDelivery != *hasDelivery) return false;
    if (hasTakeaway && b.hasTakeaway != *hasTakeaway) return false;
    if (hasDineIn && b.hasDineIn != *hasDineIn) return false;
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return true;
    // Fields are searched one by one, so a match cannot span two of them; unset ones are skipped.
    for (const std::optional<QString> &field :
         {std::optional<QString>(b.name), std::optional<QString>(b.slug), b.city, b.province, b.address, b.phoneNumber})
        if (field && field->toLower().contains(needle)) return true;
    return false;
}

} // namespace qiro::app

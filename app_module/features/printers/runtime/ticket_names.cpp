/*
 * Finds the names for a ticket by walking a fixed chain of sources and stopping at the first that
 * answers. The order's own text comes first, then the branch record; after that the branch and
 * venue names search the venue list, while the venue and store names can end at the vendor's name.
 * The functions work only on the data passed in, request nothing and keep no state, and give no
 * name when the chain runs out.
 */
#include "features/printers/runtime/ticket_names.h"

#include "common/json/json.h"
#include "common/json/lenient.h"

namespace qiro::app::printers {

namespace {

namespace lenient = common::json::lenient;

// Text of spaces alone counts as missing, but a usable name is returned untrimmed. notEmpty()
// below is looser and accepts spaces.
std::optional<QString> notBlank(const std::optional<QString> &text) {
    if (text && !text->trimmed().isEmpty()) return text;
    return std::nullopt;
}

std::optional<QString> notEmpty(const std::optional<QString> &text) {
    if (text && !text->isEmpty()) return text;
    return std::nullopt;
}

// The order's branch as the lookup knows it, else as the preferences' cache
// holds it; a cache that does not decode counts as none.
std::optional<TicketBranch> branchRecord(const orders::Order &order, const TicketNameSources &sources) {
    if (order.branchId.isEmpty()) return std::nullopt;
    if (sources.branchesLookup) {
        // A match here wins even if its name is empty; the cache is read only when the lookup is
        // absent or lacks the branch.
        for (const TicketBranch &b : *sources.branchesLookup)
            if (b.id == order.branchId) return b;
    }
    if (!sources.branchesCache) return std::nullopt;
    Json list;
    try {
        list = common::json::parseStrict(sources.branchesCache->toUtf8());
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!list.is_array()) return std::nullopt;
    for (const Json &item : list) {
        if (lenient::textForm(item, "id") != order.branchId) continue;
        return TicketBranch{order.branchId, lenient::textFormOr(item, "name"), lenient::textForm(item, "venue_id"),
                            lenient::textForm(item, "venue_name")};
    }
    return std::nullopt;
}

std::optional<QString> vendorNames(const TicketNameSources &sources) {
    if (auto name = notEmpty(sources.sessionVendorName)) return name;
    return notEmpty(sources.contextVendorName);
}

} // namespace

std::optional<QString> ticketBranchName(const orders::Order &order, const TicketNameSources &sources) {
    if (auto name = notBlank(order.branchName)) return name;
    const auto record = branchRecord(order, sources);
    // A record without a name falls through to the venue list: if the lookup holds b1 with an
    // empty name and a venue lists b1 as "Harbour", the result is "Harbour".
    if (record && !record->name.isEmpty()) return record->name;
    if (sources.venues && !order.branchId.isEmpty()) {
        for (const TicketVenue &venue : *sources.venues)
            for (const TicketBranch &b : venue.branches)
                if (b.id == order.branchId) return b.name;
    }
    return std::nullopt;
}

std::optional<QString> ticketVenueName(const orders::Order &order, const TicketNameSources &sources) {
    if (auto name = notBlank(order.venueName)) return name;
    if (const auto record = branchRecord(order, sources))
        if (auto name = notEmpty(record->venueName)) return name;
    if (sources.venues) {
        const auto &venues = *sources.venues;
        // The order's venue id is the closest match, then the venue that contains its branch. A
        // venue found here ends the search with its name as it stands, even an empty one.
        if (order.venueId && !order.venueId->isEmpty()) {
            for (const TicketVenue &v : venues)
                if (v.id == *order.venueId) return v.name;
        }
        if (!order.branchId.isEmpty()) {
            for (const TicketVenue &v : venues)
                for (const TicketBranch &b : v.branches)
                    if (b.id == order.branchId) return v.name;
        }
        // The selected venue comes from the app and not from the order, so it is tried only after
        // both links to the order fail.
        if (sources.selectedVenueId) {
            for (const TicketVenue &v : venues)
                if (v.id == *sources.selectedVenueId) return v.name;
        }
    }
    return vendorNames(sources);
}

std::optional<QString> ticketStoreName(const orders::Order &order, const TicketNameSources &sources) {
    // The order's branch name stands in for a blank venue name before any record is read, unlike
    // in ticketVenueName(): a venue of " " and a branch of "Pier 4" give "Pier 4".
    const std::optional<QString> own = notBlank(order.venueName) ? order.venueName : order.branchName;
    if (auto name = notBlank(own)) return name;
    if (const auto record = branchRecord(order, sources))
        if (auto name = notEmpty(record->venueName)) return name;
    return vendorNames(sources);
}

} // namespace qiro::app::printers

#pragma once

// The store, venue and branch names a ticket prints for an order, taken from
// the order first and then from what the app knows of its branches, venues
// and vendor, so a ticket of an order that came without names still says
// where it was placed.

#include "features/orders/data/orders_models.h"

#include <QString>

#include <optional>
#include <vector>

namespace qiro::app::printers {

struct TicketBranch {
    QString id;
    QString name;
    std::optional<QString> venueId;
    std::optional<QString> venueName;
};

struct TicketVenue {
    QString id;
    QString name;
    // The venue's branches (id, name), in the venue list's order.
    std::vector<TicketBranch> branches;
};

struct TicketNameSources {
    // The branch lookup once it has loaded (none before).
    std::optional<std::vector<TicketBranch>> branchesLookup;
    // The branch list cached in the preferences, as stored (JSON text).
    std::optional<QString> branchesCache;
    // The loaded venue list (none before it loaded).
    std::optional<std::vector<TicketVenue>> venues;
    std::optional<QString> selectedVenueId;
    // The signed-in vendor's name in the session, and the vendor context's.
    std::optional<QString> sessionVendorName;
    std::optional<QString> contextVendorName;
};

std::optional<QString> ticketBranchName(const orders::Order &order, const TicketNameSources &sources);
std::optional<QString> ticketVenueName(const orders::Order &order, const TicketNameSources &sources);
std::optional<QString> ticketStoreName(const orders::Order &order, const TicketNameSources &sources);

} // namespace qiro::app::printers

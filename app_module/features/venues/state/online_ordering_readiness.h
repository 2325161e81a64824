#pragma once

#include "features/venues/data/venue_domain_gateway_api.h"
#include "features/venues/domain/venue.h"

#include <optional>

namespace qiro::app {

// Whether a venue may take customers' online orders, from its custom domain
// and payment gateway records: an approved domain with a name, a completed
// e-namad and a live gateway with a merchant code. An absent record counts
// as not ready.
OnlineOrderingEligibility onlineOrderingEligibility(const std::optional<VenueCustomDomain> &domain,
                                                    const std::optional<VenuePaymentGateway> &gateway);

} // namespace qiro::app

/*
 * Tests three independent conditions and adds one Persian reason for each that fails, in the order
 * domain, e-namad, gateway, so an eligible venue gets none.
 */
#include "features/venues/state/online_ordering_readiness.h"

namespace qiro::app {

OnlineOrderingEligibility onlineOrderingEligibility(const std::optional<VenueCustomDomain> &domain,
                                                    const std::optional<VenuePaymentGateway> &gateway) {
    OnlineOrderingEligibility e;
    // Each optional is tested before it is read. A name of spaces trims to empty, so even an
    // approved domain with such a name fails.
    e.hasActiveDomain = domain && domain->isApproved() && domain->domain && !domain->domain->trimmed().isEmpty();
    e.hasActiveEnamad = domain && domain->isEnamadCompleted();
    e.hasActivePaymentGateway = gateway && gateway->isLive();
    e.isEligible = e.hasActiveDomain && e.hasActiveEnamad && e.hasActivePaymentGateway;
    if (!e.hasActiveDomain) e.reasons << QStringLiteral("دامنه اختصاصی فعال و تأیید شده برای این مجموعه ثبت نشده است.");
    if (!e.hasActiveEnamad) e.reasons << QStringLiteral("اینماد معتبر و فعال برای این مجموعه ثبت نشده است.");
    if (!e.hasActivePaymentGateway)
        e.reasons << QStringLiteral("درگاه پرداخت آنلاین معتبر و فعال برای این مجموعه ثبت نشده است.");
    return e;
}

} // namespace qiro::app

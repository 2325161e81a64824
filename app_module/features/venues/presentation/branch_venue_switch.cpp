/*
 * Turns the vendor context, the venue list and the branch lookup into plain choices and two change
 * signals. Choices are computed at each call from what the sources hold then, so no copy of the
 * lists is kept here. The setters only forward to the vendor context; a new selection comes back
 * through its changed signal, where it is compared with the last one seen.
 */
#include "features/venues/presentation/branch_venue_switch.h"

#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/state/venues_feature.h"

#include <QSet>

namespace qiro::app {

// selector_ is the last member declared, so the references and the remembered selection already
// exist when makeBranchVenueSelector receives *this.
VendorBranchVenueContext::VendorBranchVenueContext(VendorContextController &context, BranchesLookup &branches,
                                                   VenuesFeature &venues, QObject *parent)
    : QObject(parent),
      context_(context),
      lookup_(branches),
      venues_(venues),
      selector_(makeBranchVenueSelector(*this)) {
    connect(&context_, &StateBase::changed, this, &VendorBranchVenueContext::onContextChanged);
    connect(&lookup_, &StateBase::changed, this, &VendorBranchVenueContext::listsChanged);
    connect(&venues_.venuesList(), &StateBase::changed, this, &VendorBranchVenueContext::listsChanged);
    // Taking the starting selection here keeps the first unrelated context change from being
    // announced as a move.
    lastVenue_ = context_.state().selectedVenueId;
    lastBranch_ = context_.state().selectedBranchId;
}

void VendorBranchVenueContext::ensureLoaded() {
    // Without a vendor neither list is asked for, so this has to be called again once one is set.
    if (!context_.state().vendor) return;
    lookup_.ensureLoaded();
    venues_.venuesList().ensureLoaded();
}

void VendorBranchVenueContext::onContextChanged() {
    const auto &s = context_.state();
    const bool moved = s.selectedVenueId != lastVenue_ || s.selectedBranchId != lastBranch_;
    // Remembered before the signals go out, so a slot that changes the context again is compared
    // with the new selection. A context change that leaves both ids alone emits listsChanged and
    // nothing more.
    lastVenue_ = s.selectedVenueId;
    lastBranch_ = s.selectedBranchId;
    emit listsChanged();
    if (moved) emit selectionChanged(lastVenue_, lastBranch_);
}

QList<VendorBranchVenueContext::Choice> VendorBranchVenueContext::venueChoices() const {
    QList<Choice> out;
    QSet<QString> seen;
    // Counts from the branch lookup, not from the venue's own record, and gives 0 while the lookup
    // has no value.
    const auto countOf = [this](const QString &venueId) {
        int n = 0;
        if (const auto *list = lookup_.valueOrNull())
            for (const auto &b : *list)
                if (b.venueId.value_or(QString()) == venueId) ++n;
        return n;
    };
    // The venue list first (a list still loading or failed counts as empty);
    // venues known only from the branch lookup follow.
    if (const auto *list = venues_.venuesList().valueOrNull())
        for (const auto &v : *list) {
            if (v.deletionScheduledAt || seen.contains(v.id)) continue;
            seen.insert(v.id);
            // A venue fills both pairs of the shared Choice record, its own id and name and the
            // venue's.
            out.append({v.id, v.name, v.id, v.name, countOf(v.id)});
        }
    if (const auto *list = lookup_.valueOrNull())
        for (const auto &b : *list) {
            const QString id = b.venueId.value_or(QString());
            // A branch without a venue id adds no choice. With an empty venue list and three
            // branches, two of v1 and one without a venue, the result is v1 alone with a count of
            // 2.
            if (id.isEmpty() || seen.contains(id)) continue;
            seen.insert(id);
            const QString name = b.venueName.value_or(QStringLiteral("مجموعه"));
            out.append({id, name, id, name, countOf(id)});
        }
    return out;
}

// Gives the branches of all venues in the lookup's order; narrowing to the selected venue is left
// to the caller.
QList<VendorBranchVenueContext::Choice> VendorBranchVenueContext::branchChoices() const {
    QList<Choice> out;
    if (const auto *list = lookup_.valueOrNull())
        for (const auto &b : *list)
            out.append({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString()), 0});
    return out;
}

std::optional<QString> VendorBranchVenueContext::selectedVenueId() const { return context_.state().selectedVenueId; }

std::optional<QString> VendorBranchVenueContext::selectedBranchId() const { return context_.state().selectedBranchId; }

bool VendorBranchVenueContext::isBoundToBranch() const { return context_.state().isBranchBound(); }

void VendorBranchVenueContext::setRestaurantFilter(std::optional<QString> venueId) {
    context_.setRestaurantFilter(std::move(venueId));
}

void VendorBranchVenueContext::setBranchFilter(std::optional<QString> branchId, std::optional<QString> venueId) {
    context_.setBranchFilter(std::move(branchId), std::move(venueId));
}

void VendorBranchVenueContext::resetFilters() { context_.resetFilters(); }

} // namespace qiro::app

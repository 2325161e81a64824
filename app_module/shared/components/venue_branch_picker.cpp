/*
 * Turns a flat branch list into venues with their branches once, in the constructor, and hands
 * them to a cascading selector through a fixed source that the picker parents. The flat list stays
 * as a member, and the lookup methods scan it directly. Choices come out through the picker's two
 * callbacks, and the owner sends the selection back in through set() or setLater().
 */
#include "shared/components/venue_branch_picker.h"

#include "shared/components/venue_branch_fields.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app {

VenueBranchPicker::VenueBranchPicker(std::vector<VenueBranchChoice> branches, const QString &name, QWidget *parent)
    : QWidget(parent), branches_(std::move(branches)) {
    setObjectName(name);
    QList<GroupedVenue> venues;
    for (const VenueBranchChoice &b : branches_) {
        // Linear search keeps venues in order of first appearance: branches of venues A, B, A give
        // A with two branches, then B with one.
        auto it = std::find_if(venues.begin(), venues.end(), [&](const GroupedVenue &g) { return g.id == b.venueId; });
        if (it == venues.end()) {
            // The group takes its name from its first branch; a different venue name on a later
            // branch doesn't change it.
            venues.append({b.venueId, b.venueName.isEmpty() ? QStringLiteral("مجموعه") : b.venueName, {}});
            // Appending may move the list's storage, so the iterator is taken again before it is
            // used below.
            it = venues.end() - 1;
        }
        it->branches.append({b.id, b.name, b.venueId, b.venueName});
    }
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    CascadingVenueBranchSelector::Params params;
    // Through members: the owner sets its handlers after making the picker.
    params.onVenueChanged = [this](const std::optional<QString> &id) {
        if (onVenueChanged) onVenueChanged(id);
    };
    params.onBranchChanged = [this](const std::optional<QString> &id) {
        if (onBranchChanged) onBranchChanged(id);
    };
    selector_ = new CascadingVenueBranchSelector(params, makeStaticGroupedVenuesSource(venues, this), this);
    v->addWidget(selector_);
}

std::optional<QString> VenueBranchPicker::venueOf(const QString &branchId) const {
    for (const VenueBranchChoice &b : branches_)
        if (b.id == branchId && !b.venueId.isEmpty()) return b.venueId;
    return std::nullopt;
}

std::optional<QString> VenueBranchPicker::onlyVenue() const {
    std::optional<QString> only;
    for (const VenueBranchChoice &b : branches_) {
        // One branch without a venue makes the answer none, even if all the others agree: "a", "a"
        // gives "a", but "a", "" gives none. An empty list also gives none.
        if (b.venueId.isEmpty() || (only && *only != b.venueId)) return std::nullopt;
        only = b.venueId;
    }
    return only;
}

std::optional<QString> VenueBranchPicker::onlyBranchOf(const QString &venueId) const {
    std::optional<QString> only;
    for (const VenueBranchChoice &b : branches_) {
        if (b.venueId != venueId) continue;
        // A second match ends the search, so a branch listed twice under the venue counts as two
        // and gives none.
        if (only) return std::nullopt;
        only = b.id;
    }
    return only;
}

void VenueBranchPicker::set(const std::optional<QString> &venueId, const std::optional<QString> &branchId,
                            const std::optional<QString> &venueError, const std::optional<QString> &branchError,
                            bool enabled) {
    venue_ = venueId;
    branch_ = branchId;
    // Starting from the selector's current params keeps the two handlers wired in the constructor;
    // fresh params would drop them.
    CascadingVenueBranchSelector::Params params = selector_->params();
    params.selectedVenueId = venueId;
    params.selectedBranchId = branchId;
    params.showBranchSelector = true;
    params.venueErrorText = venueError;
    params.branchErrorText = branchError;
    params.enabled = enabled;
    selector_->setParams(params);
}

void VenueBranchPicker::setLater(const std::optional<QString> &venueId, const std::optional<QString> &branchId,
                                 bool enabled) {
    venue_ = venueId;
    branch_ = branchId;
    const QPointer<VenueBranchPicker> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, venueId, branchId, enabled] {
            // Passes no error texts, so a choice made this way clears both field errors when the
            // queued call runs.
            if (self) self->set(venueId, branchId, std::nullopt, std::nullopt, enabled);
        },
        Qt::QueuedConnection);
}

AppSelectInputField *VenueBranchPicker::venueSelect() const { return selector_->venueSelect(); }
AppSelectInputField *VenueBranchPicker::branchSelect() const { return selector_->branchSelect(); }

} // namespace qiro::app

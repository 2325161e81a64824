/*
 * Derives the vendor, roles and selected venue and branch from the session and the stored
 * preferences. Each changed() of AuthController runs rebuild, where a session branch wins over the
 * user's own choice. The filter methods update the remembered value, the preference and the
 * published state together, so the next rebuild gives the same selection.
 */
#include "features/auth/state/vendor_context_controller.h"

#include "core/storage/preferences_storage.h"
#include "features/auth/state/auth_controller.h"

namespace qiro::app {

VendorContextController::VendorContextController(AuthController &auth, PreferencesStorage &prefs, QObject *parent)
    : StateBase(parent), auth_(auth), prefs_(prefs) {
    connect(&auth_, &AuthController::changed, this, &VendorContextController::rebuild);
    connect(&auth_, &AuthController::sessionCleared, this, &VendorContextController::invalidate);
    rebuild();
}

void VendorContextController::publish(VendorContextState next) {
    // An equal state is not announced again, except for the first build after construction or
    // invalidate().
    if (next == state_ && built_) return;
    built_ = true;
    state_ = std::move(next);
    emit changed();
}

void VendorContextController::invalidate() {
    rememberedVenue_.reset();
    rememberedBranch_.reset();
    lastSessionBranch_.reset();
    built_ = false;
    rebuild();
}

void VendorContextController::rebuild() {
    const auto &session = auth_.session();
    const std::optional<QString> sessionBranch = session ? session->branchId : std::nullopt;
    // A different session branch makes the remembered choice outdated, so the lines below choose
    // afresh.
    if (sessionBranch != lastSessionBranch_) {
        rememberedBranch_.reset();
        lastSessionBranch_ = sessionBranch;
    }
    if (sessionBranch && !sessionBranch->isEmpty()) {
        rememberedBranch_ = sessionBranch;
    } else if (!rememberedBranch_) {
        // Preferences are read just while no branch is remembered; the venue is filled in at the
        // same time if it is missing too.
        rememberedBranch_ = prefs_.selectedBranchId();
        if (!rememberedVenue_) rememberedVenue_ = prefs_.selectedVenueId();
    }
    VendorContextState s;
    if (session) {
        s.vendor = session->vendor;
        s.employee = session->employee;
        s.roles = session->roles;
        s.permissions = session->permissions;
        s.highestRoleLevel = session->highestRoleLevel;
        s.sessionBranchId = session->branchId;
    }
    s.selectedVenueId = rememberedVenue_;
    s.selectedBranchId = rememberedBranch_;
    publish(std::move(s));
}

void VendorContextController::setBranchFilter(std::optional<QString> branchId, std::optional<QString> venueId) {
    // A user bound to a branch cannot pick another, so the call is ignored.
    if (state_.isBranchBound()) return;
    rememberedBranch_ = branchId;
    prefs_.setSelectedBranchId(branchId);
    if (venueId) {
        rememberedVenue_ = venueId;
        prefs_.setSelectedVenueId(venueId);
    }
    VendorContextState s = state_;
    s.selectedBranchId = branchId;
    // Without a venue argument the venue already remembered stays selected.
    if (venueId)
        s.selectedVenueId = venueId;
    else if (!rememberedVenue_)
        s.selectedVenueId.reset();
    publish(std::move(s));
}

void VendorContextController::setRestaurantFilter(std::optional<QString> venueId) {
    rememberedVenue_ = venueId;
    prefs_.setSelectedVenueId(venueId);
    VendorContextState s = state_;
    s.selectedVenueId = venueId;
    publish(std::move(s));
}

void VendorContextController::resetFilters() {
    if (!state_.isBranchBound()) rememberedBranch_.reset();
    rememberedVenue_.reset();
    // The preference falls back to the session's branch, or to none if it has no branch.
    prefs_.setSelectedBranchId(state_.sessionBranchId);
    prefs_.setSelectedVenueId(std::nullopt);
    VendorContextState s = state_;
    s.selectedVenueId.reset();
    s.selectedBranchId = state_.sessionBranchId;
    publish(std::move(s));
}

void VendorContextController::clearUnavailableBranch(const QString &branchId) {
    // Acts just if the given branch is still the selected one, so a late report cannot undo a
    // newer choice.
    if (state_.isBranchBound() || state_.selectedBranchId != branchId) return;
    rememberedBranch_.reset();
    rememberedVenue_.reset();
    prefs_.setSelectedBranchId(std::nullopt);
    prefs_.setSelectedVenueId(std::nullopt);
    VendorContextState s = state_;
    s.selectedBranchId.reset();
    s.selectedVenueId.reset();
    publish(std::move(s));
}

} // namespace qiro::app

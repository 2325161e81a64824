#pragma once

#include "core/state/state_base.h"
#include "features/auth/domain/vendor_context_state.h"

#include <optional>

namespace qiro::app {

class AuthController;
class PreferencesStorage;

// Builds the vendor context from the current session and keeps the selected
// venue and branch, also across restarts. A session bound to a branch always
// has that branch selected.
class VendorContextController : public StateBase {
    Q_OBJECT
public:
    VendorContextController(AuthController &auth, PreferencesStorage &prefs, QObject *parent = nullptr);

    const VendorContextState &state() const { return state_; }

    void setBranchFilter(std::optional<QString> branchId, std::optional<QString> venueId = std::nullopt);
    void setRestaurantFilter(std::optional<QString> venueId);
    void resetFilters();
    void clearUnavailableBranch(const QString &branchId);
    // Forgets everything remembered; the next build starts from the preferences.
    void invalidate();

private:
    void rebuild();
    void publish(VendorContextState next);

    AuthController &auth_;
    PreferencesStorage &prefs_;
    VendorContextState state_;
    std::optional<QString> rememberedVenue_;
    std::optional<QString> rememberedBranch_;
    std::optional<QString> lastSessionBranch_;
    bool built_ = false;
};

} // namespace qiro::app

/*
 * Fetches branches for the session's vendor and calls invalidate() when the key of user, vendor
 * and branch differs from the last one seen.
 */
#include "features/auth/state/lookups_state.h"

#include "features/auth/data/lookups_repository.h"
#include "features/auth/state/auth_controller.h"

namespace qiro::app {

BranchesLookup::BranchesLookup(LookupsRepository &repository, AuthController &auth, QObject *parent)
    : AsyncState(Loader{}, parent), repository_(repository), auth_(auth), key_(currentKey()) {
    connect(&auth_, &AuthController::changed, this, [this] {
        // The controller also signals token refreshes and loading changes, which leave the key
        // equal and need no reload.
        const Key next = currentKey();
        if (next == key_) return;
        key_ = next;
        invalidate();
    });
}

BranchesLookup::Key BranchesLookup::currentKey() const {
    const auto &s = auth_.session();
    if (!s) return {};
    return {s->userId(), s->vendorId(), s->branchId};
}

QCoro::Task<std::vector<BranchLookupItem>> BranchesLookup::build() {
    const auto vendor = std::get<1>(key_);
    if (!vendor || vendor->isEmpty()) co_return std::vector<BranchLookupItem>{};
    auto items = co_await repository_.fetchBranches();
    co_return items;
}

} // namespace qiro::app

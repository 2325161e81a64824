#pragma once

#include "core/state/async_state.h"
#include "features/auth/domain/lookup_items.h"

#include <optional>
#include <tuple>
#include <vector>

namespace qiro::app {

class AuthController;
class LookupsRepository;

// The vendor's branches; reloads when the session's user, vendor or branch
// changes. Without a vendor it is an empty list, asked of nobody.
class BranchesLookup : public AsyncState<std::vector<BranchLookupItem>> {
    Q_OBJECT
public:
    BranchesLookup(LookupsRepository &repository, AuthController &auth, QObject *parent = nullptr);

protected:
    QCoro::Task<std::vector<BranchLookupItem>> build() override;

private:
    using Key = std::tuple<std::optional<QString>, std::optional<QString>, std::optional<QString>>;
    Key currentKey() const;

    LookupsRepository &repository_;
    AuthController &auth_;
    Key key_;
};

} // namespace qiro::app

#pragma once

#include "core/state/derived_state.h"
#include "core/state/value_state.h"

namespace qiro::app {

class NetworkService;

// The state of networkOnlineProvider: the service's current cloudAvailable.
class NetworkOnlineNotifier : public ValueState<bool> {
public:
    explicit NetworkOnlineNotifier(NetworkService &service, QObject *parent = nullptr);
};

// isOfflineProvider: true exactly while the online state is false.
class IsOfflineState : public DerivedState<bool> {
public:
    explicit IsOfflineState(const NetworkOnlineNotifier &online, QObject *parent = nullptr);
};

} // namespace qiro::app

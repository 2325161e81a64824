#pragma once

#include "core/state/value_state.h"

namespace qiro::app {

// Whether the floating action button is shown. Features set it (false while a
// card's options overlay is open); the shell sets it true on every route change.
class FabVisibilityNotifier : public ValueState<bool> {
public:
    explicit FabVisibilityNotifier(QObject *parent = nullptr) : ValueState<bool>(true, parent) {}
};

} // namespace qiro::app

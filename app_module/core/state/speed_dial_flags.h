#pragma once

#include <functional>

#include "core/state/derived_state.h"
#include "core/state/fab_visibility_notifier.h"

namespace qiro::app {

// The two flags derived from the page's speed-dial registration and the
// button's visibility: a speed dial exists, and it is shown.
class SpeedDialFlags {
public:
    // `speedDialOptions` is the registration state; `hasConfig` reads whether it
    // holds a configuration.
    SpeedDialFlags(const StateBase &speedDialOptions, std::function<bool()> hasConfig,
                   const FabVisibilityNotifier &fabVisibility)
        : hasSpeedDialFab(std::move(hasConfig), {&speedDialOptions}),
          isSpeedDialActive([this, &fabVisibility] { return hasSpeedDialFab.value() && fabVisibility.value(); },
                            {&hasSpeedDialFab, &fabVisibility}) {}

    DerivedState<bool> hasSpeedDialFab;
    DerivedState<bool> isSpeedDialActive;
};

} // namespace qiro::app

#pragma once

#include "core/state/value_state.h"

namespace qiro::app {

// Whether the splash has played; once true it stays true for the process.
class SplashCompleted : public ValueState<bool> {
public:
    SplashCompleted() : ValueState<bool>(false) {}
    void markCompleted() { set(true); }
    bool isCompleted() const { return value(); }
};

} // namespace qiro::app

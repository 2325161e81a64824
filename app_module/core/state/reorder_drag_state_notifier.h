#pragma once

#include "core/state/value_state.h"

namespace qiro::app {

// True while at least one reorder drag runs anywhere in the app. Unmatched
// ends never drive the count below zero.
class ReorderDragStateNotifier : public ValueState<bool> {
public:
    explicit ReorderDragStateNotifier(QObject *parent = nullptr) : ValueState<bool>(false, parent) {}

    void startDrag() {
        ++count_;
        set(true);
    }
    void endDrag() {
        if (count_ > 0) --count_;
        if (count_ == 0) set(false);
    }
    void reset() {
        count_ = 0;
        set(false);
    }
    int activeDrags() const { return count_; }

private:
    int count_ = 0;
};

} // namespace qiro::app

#pragma once

#include <concepts>
#include <utility>

#include "core/state/state_base.h"

namespace qiro::app {

// A value with a getter and changed(). Setting an equal value emits nothing
// (types without == always emit). invalidate() goes back to the initial value.
template <class T>
class ValueState : public StateBase {
public:
    explicit ValueState(T initial = T{}, QObject *parent = nullptr)
        : StateBase(parent), initial_(initial), value_(std::move(initial)) {}

    const T &value() const { return value_; }

    void set(T next) {
        if constexpr (std::equality_comparable<T>) {
            if (value_ == next) return;
        }
        value_ = std::move(next);
        emit changed();
    }

    template <class F>
    void update(F &&mutate) {
        set(std::forward<F>(mutate)(value_));
    }

    void invalidate() { set(initial_); }

private:
    T initial_;
    T value_;
};

} // namespace qiro::app

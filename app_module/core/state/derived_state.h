#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <utility>

#include "core/state/state_base.h"

namespace qiro::app {

// A value computed from other states; recomputed when any of them changes,
// and changed() only when the result differs.
template <class T>
class DerivedState : public StateBase {
public:
    DerivedState(std::function<T()> compute, std::initializer_list<const StateBase *> sources,
                 QObject *parent = nullptr)
        : StateBase(parent), compute_(std::move(compute)), value_(compute_()) {
        for (const StateBase *source : sources) {
            connect(source, &StateBase::changed, this, &DerivedState::recompute);
        }
    }

    const T &value() const { return value_; }

    void recompute() {
        T next = compute_();
        if constexpr (std::equality_comparable<T>) {
            if (next == value_) return;
        }
        value_ = std::move(next);
        emit changed();
    }

private:
    std::function<T()> compute_;
    T value_;
};

} // namespace qiro::app

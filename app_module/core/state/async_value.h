#pragma once

#include <QString>

#include "core/errors/network_exception_mapper.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace qiro::app {

// Loading, data or error. Loading and error keep the previous data, so a
// screen keeps showing the list while it reloads or after a failed reload.
template <class T>
class AsyncValue {
public:
    enum class Status { Loading, Data, Error };

    AsyncValue() = default; // loading, no data
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.status_ = Status::Data;
        v.value_ = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
        AsyncValue v;
        v.status_ = Status::Error;
        v.error_ = std::move(error);
        v.value_ = std::move(previous);
        return v;
    }

    // The same data (if any), now loading again / failed.
    AsyncValue toLoading() const {
        AsyncValue v;
        v.value_ = value_;
        return v;
    }
    AsyncValue toError(std::exception_ptr error) const { return AsyncValue::error(std::move(error), value_); }

    Status status() const { return status_; }
    bool isLoading() const { return status_ == Status::Loading; }
    bool hasError() const { return status_ == Status::Error; }
    bool isData() const { return status_ == Status::Data; }
    bool hasValue() const { return value_.has_value(); }
    // Loading while showing earlier data.
    bool isRefreshing() const { return isLoading() && hasValue(); }

    const T &value() const {
        if (!value_) throw std::logic_error("AsyncValue has no value");
        return *value_;
    }
    const T *valueOrNull() const { return value_ ? &*value_ : nullptr; }
    const std::optional<T> &optionalValue() const { return value_; }
    const std::exception_ptr &error() const { return error_; }
    // The failure's text for logs; a screen shows userMessage(error()).
    QString errorMessage() const { return error_ ? errorText(error_) : QString(); }

private:
    Status status_ = Status::Loading;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace qiro::app

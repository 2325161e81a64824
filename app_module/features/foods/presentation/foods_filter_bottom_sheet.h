#pragma once

// The foods list's filter and the sheet that sets it.

#include "common/json/json.h"
#include "shared/components/search_select.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace qiro::app {

// The foods list's filter, replaced whole by the filter sheet.
struct FoodsFilterState {
    static constexpr double kPriceMax = 1000000;
    double priceStart = 0;
    double priceEnd = kPriceMax;
    std::optional<QString> status; // none: all; "active"; "unavailable"
    bool availableOnly = false;

    bool priceActive() const { return priceStart > 0 || priceEnd < kPriceMax; }
    bool active() const { return priceActive() || status.has_value() || availableOnly; }
    int activeCount() const { return int(priceActive()) + int(status.has_value()) + int(availableOnly); }
    // Whether a food passes every set test (its price text read as toman, 0 when unreadable).
    bool passes(const common::json::Json &food) const;
    bool operator==(const FoodsFilterState &) const = default;
};

// The filter sheet of the foods list: the new filter on apply, the defaults on
// clear, none when dismissed.
class FoodsFilterBottomSheet {
public:
    static QCoro::Task<std::optional<FoodsFilterState>> show(QWidget *context, FoodsFilterState current);
};

} // namespace qiro::app

#pragma once

#include <QPainterPath>
#include <QRectF>

namespace qiro::app {

// Corner radii per corner (top-start/top-end/bottom); the app only needs the
// uniform ones and the sheet's top-only rounding.
struct CornerRadii {
    qreal topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    static constexpr CornerRadii all(qreal r) { return {r, r, r, r}; }
    static constexpr CornerRadii top(qreal r) { return {r, r, 0, 0}; }
    bool operator==(const CornerRadii &) const = default;

    // Path of `rect` with these corners; a radius larger than half a side is
    // clamped so a pill gets fully rounded ends.
    QPainterPath path(const QRectF &rect) const;
};

struct AppRadius {
    static constexpr qreal sm = 8;
    static constexpr qreal md = 12;
    static constexpr qreal lg = 16;
    static constexpr qreal pill = 999;
    static constexpr CornerRadii smBorder = CornerRadii::all(8);
    static constexpr CornerRadii mdBorder = CornerRadii::all(12);
    static constexpr CornerRadii lgBorder = CornerRadii::all(16);
    static constexpr CornerRadii pillBorder = CornerRadii::all(999);
    static constexpr CornerRadii bottomSheetBorder = CornerRadii::top(24);
};

} // namespace qiro::app

/*
 * Builds the outline of a rectangle whose corners may each have their own radius.
 */
#include "core/theme/app_radius.h"

#include <algorithm>

namespace qiro::app {

QPainterPath CornerRadii::path(const QRectF &r) const {
    // A radius of 999 on a 100 by 40 rectangle comes down to 40 / 2 = 20, so two corners exactly
    // fill the short side.
    const qreal limit = std::min(r.width(), r.height()) / 2.0;
    auto c = [&](qreal v) { return std::clamp(v, 0.0, limit); };
    const qreal tl = c(topLeft), tr = c(topRight), br = c(bottomRight), bl = c(bottomLeft);
    QPainterPath p;
    if (tl == tr && tr == br && br == bl) {
        p.addRoundedRect(r, tl, tl);
        return p;
    }
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    // Qt counts angles counter-clockwise from three o'clock, so a sweep of -90 runs clockwise,
    // here from the top edge to the right edge.
    if (tr > 0) p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    if (br > 0) p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    if (bl > 0) p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    if (tl > 0) p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

} // namespace qiro::app

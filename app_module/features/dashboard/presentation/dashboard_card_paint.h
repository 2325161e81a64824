/*
 * Lets painted cards place rectangles, text, pills and weighted bars with one set of numbers for
 * both reading directions: offsets count from the start edge and an `rtl` flag picks the side.
 * Nothing is kept between calls; the functions draw through the painter they are handed. Except
 * for paintBar, the drawing functions leave the painter's pen and font or brush changed, so a
 * caller sets its own before drawing further.
 */
#pragma once

// The measures and drawing steps the dashboard's painted cards share.

#include "features/dashboard/presentation/dashboard_cards.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qiro::app::dashboard {

constexpr int kSlideHeight = 148;
constexpr qreal kRadius = 16;

// A rectangle of `outer` placed from its start edge (right in a right-to-left layout).
inline QRect fromStart(const QRect &outer, int offset, int width, int top, int height, bool rtl) {
    // QRect::right() is the last pixel inside, hence the + 1. With `outer` at left 16 and 300
    // wide, right() is 315; offset 30 and width 100 give x = 316 - 30 - 100 = 186.
    const int x = rtl ? outer.right() + 1 - offset - width : outer.left() + offset;
    return {x, top, width, height};
}

inline QFont fontOf(const ThemeData &t, int px, int weight) {
    QFont f = t.text.bodyMedium.font;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

inline void drawText(QPainter &p, const QRect &r, const QString &text, const QFont &font, const QColor &colour,
                     Qt::Alignment align) {
    p.setFont(font);
    p.setPen(colour);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width());
    // The callers pass a side already resolved by startOf() or endOf(); AlignAbsolute keeps Qt
    // from mirroring it a second time in a right-to-left layout.
    p.drawText(r, int(align | Qt::AlignVCenter | Qt::AlignAbsolute), shown);
}

inline Qt::Alignment startOf(bool rtl) { return rtl ? Qt::AlignRight : Qt::AlignLeft; }
inline Qt::Alignment endOf(bool rtl) { return rtl ? Qt::AlignLeft : Qt::AlignRight; }

inline void pill(QPainter &p, const QRectF &r, const QColor &fill, const QColor &border = {}) {
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// Segments of a bar by weight, from the start edge.
inline void paintBar(QPainter &p, const QRect &r, const QList<QPair<int, QColor>> &segments, bool rtl,
                     const QColor &track) {
    QPainterPath clip;
    clip.addRoundedRect(r, 4, 4);
    p.save();
    p.setClipPath(clip);
    p.fillRect(r, track);
    int total = 0;
    for (const auto &s : segments)
        total += s.first;
    // With no segments, or with weights that are all zero, just the track is painted and the
    // division by `total` is never reached.
    if (total > 0) {
        qreal at = 0;
        for (const auto &s : segments) {
            const qreal w = r.width() * qreal(s.first) / total;
            const QRectF seg = rtl ? QRectF(r.right() + 1 - at - w, r.top(), w, r.height())
                                   : QRectF(r.left() + at, r.top(), w, r.height());
            p.fillRect(seg, s.second);
            at += w;
        }
    }
    p.restore();
}

inline int weightOf(double share) { return std::clamp(int(std::lround(share * 100)), 1, 100); }

} // namespace qiro::app::dashboard

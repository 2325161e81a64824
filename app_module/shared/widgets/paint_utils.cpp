/*
 * Painting and interpolation helpers that keep no state between calls, apart from one easing curve
 * built on first use. The painting functions draw with the caller's painter and mostly restore
 * what they change, while the easing functions clamp their input to 0..1 and the two lerp
 * functions do not.
 */
#include "shared/widgets/paint_utils.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qiro::app {

void paintSoftShadow(QPainter &p, const QPainterPath &shape, const QColor &color, qreal blur, QPointF offset) {
    if (color.alpha() == 0 || blur <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // One layer per 1.5 px of blur, held between 3 and 10: a blur of 12 gives 8 layers, 3 gives 3
    // and 30 gives 10.
    const int steps = std::clamp(int(blur / 1.5), 3, 10);
    const QPainterPath moved = shape.translated(offset);
    for (int i = steps; i >= 1; --i) {
        // Half of the stroke lies outside the outline, so each layer reaches grow px beyond the
        // shape. With a blur of 12 that runs from 6 down to 0.75.
        const qreal grow = blur * i / steps / 2.0;
        QPainterPathStroker st;
        st.setWidth(grow * 2);
        st.setJoinStyle(Qt::RoundJoin);
        QPainterPath layer = st.createStroke(moved).united(moved);
        QColor c = color;
        // Each layer is faint and they overlap, so the tone builds up towards the shape. An alpha
        // of 0.4 over 8 layers gives 0.06 each.
        c.setAlphaF(color.alphaF() / steps * 1.2);
        p.setBrush(c);
        p.drawPath(layer);
    }
    p.restore();
}

QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines) {
    QStringList out;
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 1 this already holds for the first line. Text that fits the width comes
        // back without an ellipsis.
        if (out.size() == maxLines - 1) {
            // The last line takes the rest, cut to the width.
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

void paintRoundedPanel(QPainter &p, const QRect &rect, qreal radius, const QColor &fill, const QColor &border) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, fill);
    if (!border.isValid()) return;
    p.save();
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void drawElidedText(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
                    Qt::Alignment align, bool rtl) {
    QFontMetricsF fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, rect.width());
    p.save();
    p.setFont(font);
    p.setPen(color);
    QTextOption opt(align);
    opt.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    opt.setWrapMode(QTextOption::NoWrap);
    p.drawText(rect, shown, opt);
    p.restore();
}

qreal textWidth(const QString &text, const QFont &font) { return QFontMetricsF(font).horizontalAdvance(text); }

qreal easeOutQuadBezier(qreal t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.25, 0.46), QPointF(0.45, 0.94), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

qreal easeOutCubic(qreal t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1 - std::pow(1 - t, 3);
}

qreal easeInOutCubic(qreal t) {
    t = std::clamp(t, 0.0, 1.0);
    // Both halves meet at 0.5, and they mirror each other: 0.25 gives 0.0625 and 0.75 gives
    // 0.9375.
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

// Both colours are converted to RGB first, so other colour specs mix too. Keep t within 0..1, as
// it is not clamped.
QColor lerpColor(const QColor &a, const QColor &b, qreal t) {
    const QColor x = a.toRgb(), y = b.toRgb();
    const auto mix = [t](float p, float q) { return p + (q - p) * float(t); };
    return QColor::fromRgbF(mix(x.redF(), y.redF()), mix(x.greenF(), y.greenF()), mix(x.blueF(), y.blueF()),
                            mix(x.alphaF(), y.alphaF()));
}

// From 400 to 700, a t of 0.3 gives 490 and so 500; 0.5 gives 550, which rounds up to 600.
int lerpFontWeight(int a, int b, qreal t) { return int(std::lround((a + (b - a) * t) / 100.0)) * 100; }

} // namespace qiro::app

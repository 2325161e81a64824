/*
 * Paints small line marks and the icon-and-text badge used by the price inputs. A badge's setters
 * store content and ask for a new layout and a repaint; sizeHint then measures the same sequence
 * of parts that paintEvent lays out, so the two must change together. Mouse and keyboard
 * activation both end in one optional tap callback, which also decides whether the badge takes
 * focus.
 */
#include "shared/components/inputs/input_parts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "shared/widgets/paint_utils.h"

namespace qiro::app::inputs {

QColor mintFill(const ThemeData &t) { return t.primarySoft; }
QColor mintBorder(const ThemeData &t) { return t.primarySoftBorder; }

// Shapes are written on a 24-unit grid and scaled by the box's width alone, so the box should be
// square. For an 18 px box the factor is 0.75 and the 2-unit stroke becomes 1.5 px.
void paintGlyph(QPainter &p, Glyph glyph, const QRectF &box, const QColor &color) {
    // Paired with the restore at the end; without it the scale and pen would leak into whatever
    // the caller paints next, such as the badge's text.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = box.width() / 24.0;
    p.translate(box.topLeft());
    p.scale(u, u);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::payments:
        p.drawRoundedRect(QRectF(2, 6, 20, 13), 2, 2);
        p.drawEllipse(QPointF(12, 12.5), 2.8, 2.8);
        // A line of length 0.1 with round caps shows as a dot as wide as the pen. The calculator
        // keys use the same trick.
        p.drawLine(QPointF(5.5, 9.5), QPointF(5.5, 9.6));
        p.drawLine(QPointF(18.5, 15.5), QPointF(18.5, 15.6));
        break;
    case Glyph::percent:
        p.drawLine(QPointF(18, 5), QPointF(6, 19));
        p.drawEllipse(QPointF(7, 7), 2.5, 2.5);
        p.drawEllipse(QPointF(17, 17), 2.5, 2.5);
        break;
    case Glyph::calculator:
        p.drawRoundedRect(QRectF(5, 2.5, 14, 19), 2, 2);
        p.drawRect(QRectF(8, 5.5, 8, 4));
        for (qreal y : {13.0, 17.0})
            for (qreal x : {8.5, 12.0, 15.5})
                p.drawLine(QPointF(x, y), QPointF(x, y + 0.1));
        break;
    case Glyph::trendingDown:
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(9.5, 13.5), QPointF(13.5, 9.5), QPointF(21, 17)}));
        p.drawPolyline(QPolygonF({QPointF(15, 17), QPointF(21, 17), QPointF(21, 11)}));
        break;
    case Glyph::scale:
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawLine(QPointF(5, 7), QPointF(19, 7));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        p.drawPolyline(QPolygonF({QPointF(2.5, 14), QPointF(5, 7), QPointF(7.5, 14)}));
        p.drawPolyline(QPolygonF({QPointF(16.5, 14), QPointF(19, 7), QPointF(21.5, 14)}));
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock, so this is
        // the lower half of the circle. Its ends at y = 14 meet the ends of the lines above it.
        p.drawArc(QRectF(2.5, 11.5, 5, 5), 180 * 16, 180 * 16);
        p.drawArc(QRectF(16.5, 11.5, 5, 5), 180 * 16, 180 * 16);
        break;
    case Glyph::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::minus: p.drawLine(QPointF(5, 12), QPointF(19, 12)); break;
    }
    p.restore();
}

Badge::Badge(Look look, QWidget *parent) : QWidget(parent), look_(std::move(look)) {
    // The size hint is binding, which is why each setter that changes the content calls
    // updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Icon and glyph share one slot: setting either clears the other.
void Badge::setIcon(AppIcon icon) {
    icon_ = icon;
    glyph_.reset();
    updateGeometry();
    update();
}

void Badge::setGlyph(Glyph glyph) {
    glyph_ = glyph;
    icon_ = AppIcon::none;
    updateGeometry();
    update();
}

void Badge::setText(const QString &text) {
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Badge::setTrailingIcon(AppIcon icon) {
    trailing_ = icon;
    updateGeometry();
    update();
}

// An empty function turns the badge back into a plain label, with no hand cursor and no keyboard
// focus.
void Badge::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
}

// With the default padding, a 16 px icon and text 30.2 px wide, the width is 16 + 16 + 31 + 4 =
// 67; a trailing icon adds 17. The gap of 4 counts just when both icon and text are present.
QSize Badge::sizeHint() const {
    const bool hasIcon = icon_ != AppIcon::none || glyph_;
    int w = look_.padding.left() + look_.padding.right();
    if (hasIcon) w += look_.iconSize;
    if (!text_.isEmpty()) w += int(std::ceil(textWidth(text_, look_.font))) + (hasIcon ? 4 : 0);
    if (trailing_ != AppIcon::none) w += 3 + 14;
    const int h =
        std::max(look_.iconSize, QFontMetrics(look_.font).height()) + look_.padding.top() + look_.padding.bottom();
    return {w, h};
}

void Badge::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look_.radius, look_.radius);
    if (look_.fill) p.fillPath(shape, look_.fill(t));
    if (look_.border) {
        // Focus recolours and thickens the existing border, so the badge keeps its size.
        p.setPen(QPen(hasFocus() ? t.colors.primary : look_.border(t), hasFocus() ? 1.5 : 1));
        p.drawPath(shape);
    }
    const QColor ink = look_.ink ? look_.ink(t) : t.colors.primary;
    // Lay the parts out from the reading start.
    const QRectF inner = QRectF(rect()).marginsRemoved(QMarginsF(look_.padding));
    qreal x = rtl ? inner.right() : inner.left();
    // Cuts the next strip of the given width off the free space and moves the cursor past it.
    // Right to left with x at 92, a 16 px icon takes 76 to 92 and the next part starts at 76.
    // Calling it without using the result leaves a gap.
    const auto take = [&](qreal w) {
        QRectF r(rtl ? x - w : x, inner.top(), w, inner.height());
        x += rtl ? -w : w;
        return r;
    };
    if (icon_ != AppIcon::none || glyph_) {
        QRectF box = take(look_.iconSize);
        // The strip is as tall as the inner area; this reduces it to a vertically centred square.
        box = QRectF(box.left(), box.center().y() - look_.iconSize / 2.0, look_.iconSize, look_.iconSize);
        if (glyph_)
            paintGlyph(p, *glyph_, box, ink);
        else
            AppIcons::paint(p, icon_, box, ink, rtl);
        if (!text_.isEmpty()) take(4);
    }
    if (!text_.isEmpty()) {
        const QRectF box = take(std::ceil(textWidth(text_, look_.font)));
        p.setFont(look_.font);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, text_);
    }
    if (trailing_ != AppIcon::none) {
        take(3);
        QRectF box = take(14);
        AppIcons::paint(p, trailing_, QRectF(box.left(), box.center().y() - 7, 14, 14), ink, rtl);
    }
}

void Badge::mouseReleaseEvent(QMouseEvent *e) {
    // A release outside the badge does nothing, so a press can be cancelled by sliding off.
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
}

void Badge::keyPressEvent(QKeyEvent *e) {
    if (onTap_ && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        onTap_();
        e->accept();
        return;
    }
    // Without a callback even Space and Enter go on to the base class.
    QWidget::keyPressEvent(e);
}

} // namespace qiro::app::inputs

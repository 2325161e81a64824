/*
 * Draws a rounded surface with a 1 px outline and turns presses on it into tap or long-press
 * signals. A left press inside the outline starts a timer when long-press is on; the timer or the
 * release, whichever comes first, decides which signal goes out. Separately, child widgets are
 * masked to the rounded shape, and the masks are worked out again when the card resizes, its
 * radius changes, or a child is polished, moved or resized.
 */
#include "shared/widgets/app_card.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "core/theme/app_theme.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

AppCard::AppCard(QWidget *parent, QMargins padding, QMargins margin)
    : QWidget(parent), layout_(new QVBoxLayout(this)), margin_(margin) {
    // Content sits inside both insets, while cardRect() takes off the margin alone: margin 8 and
    // padding 16 put the outline at 8 and the content at 24.
    layout_->setContentsMargins(padding + margin);
    layout_->setSpacing(0);
    longPress_.setSingleShot(true);
    longPress_.setInterval(500);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (pressed_ && longPressable_) {
            longFired_ = true;
            emit longPressed();
        }
    });
}

void AppCard::setChild(QWidget *child) { layout_->addWidget(child); }

void AppCard::setTappable(bool t) {
    tappable_ = t;
    updateCursor();
}

void AppCard::setLongPressable(bool e) {
    longPressable_ = e;
    updateCursor();
}

void AppCard::updateCursor() {
    if (isPressable())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

CornerRadii AppCard::effectiveRadius() const { return radius_.value_or(AppRadius::lgBorder); }

QColor AppCard::effectiveBorderColor() const {
    if (border_) return *border_;
    const ThemeData &t = AppTheme::of(this);
    if (borderRole_) return borderRole_(t);
    if (t.dividerColor.isValid()) return t.dividerColor;
    return t.colors.outlineVariant;
}

QColor AppCard::effectiveBackground() const { return background_.value_or(AppTheme::of(this).colors.surface); }

QRect AppCard::cardRect() const { return rect().marginsRemoved(margin_); }

void AppCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so half a pixel inwards keeps the whole stroke inside the
    // card.
    const QRectF r = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = effectiveRadius().path(r);
    if (elevation_ > 0) paintSoftShadow(p, path, withOpacity(Qt::black, 0.08), elevation_ * 2, {0, elevation_ / 2});
    p.fillPath(path, effectiveBackground());
    p.setPen(QPen(effectiveBorderColor(), 1));
    p.drawPath(path);
}

void AppCard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    clipChildren();
}

bool AppCard::event(QEvent *e) {
    // Polished: the child is whole; its moves and resizes then re-clip it.
    if (e->type() == QEvent::ChildPolished) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(e)->child());
            child && !child->isWindow()) {
            child->installEventFilter(this);
            clipChild(child);
        }
    }
    return QWidget::event(e);
}

bool AppCard::eventFilter(QObject *watched, QEvent *e) {
    // The filter stays on a child that moves to another parent, so the parent is checked before
    // masking.
    if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && watched->parent() == this)
        if (auto *child = qobject_cast<QWidget *>(watched); child && !child->isWindow()) clipChild(child);
    return QWidget::eventFilter(watched, e);
}

void AppCard::clipChildren() {
    for (QObject *o : children())
        if (auto *child = qobject_cast<QWidget *>(o); child && !child->isWindow()) clipChild(child);
}

void AppCard::clipChild(QWidget *child) {
    // Inside the 1 px outline, so a full-bleed child leaves it showing.
    const QRectF inner = QRectF(cardRect()).adjusted(1, 1, -1, -1);
    const CornerRadii radii = effectiveRadius();
    // The largest radius, capped at half the shape, serves as the zone for all four corners. With
    // radius 12 in a 200 x 100 inner area, a child that keeps 12 px from left and right, or from
    // top and bottom, needs no mask.
    const qreal corner = std::min({std::max({radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft}),
                                   inner.width() / 2, inner.height() / 2});
    const QRectF g = child->geometry();
    // Clear of every corner: no mask, nothing to cut.
    if (corner <= 0 || inner.adjusted(corner, 0, -corner, 0).contains(g) ||
        inner.adjusted(0, corner, 0, -corner).contains(g)) {
        if (!child->mask().isEmpty()) child->clearMask();
        return;
    }
    QPainterPath shape = radii.path(inner);
    // A mask is in the child's own coordinates, so the card's shape is shifted by the child's
    // position.
    shape.translate(-g.topLeft());
    child->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void AppCard::mousePressEvent(QMouseEvent *e) {
    // Only the card itself is pressable, not its outer margin.
    if (!isPressable() || e->button() != Qt::LeftButton || !cardRect().contains(e->position().toPoint()))
        return QWidget::mousePressEvent(e);
    // Not calling the base class leaves the press accepted, so the release comes to this card.
    pressed_ = true;
    longFired_ = false;
    if (longPressable_) longPress_.start();
}

void AppCard::mouseReleaseEvent(QMouseEvent *e) {
    if (!pressed_) return QWidget::mouseReleaseEvent(e);
    pressed_ = false;
    longPress_.stop();
    // A long press that fired uses up the press, and a release outside the card cancels the tap.
    if (!longFired_ && tappable_ && cardRect().contains(e->position().toPoint())) emit tapped();
}

} // namespace qiro::app

#include "shared/components/pickers/app_wheel_picker.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/theme/app_theme.h"
#include "shared/widgets/keyboard_focus.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {
namespace {
// Below these a release counts as a tap-and-stay rather than a fling.
constexpr qreal kToleranceVelocity = 50; // px/s
constexpr qreal kDiameterRatio = 1.3;
} // namespace

AppWheelPicker::AppWheelPicker(QWidget *parent)
    : QWidget(parent), anim_(new QVariantAnimation(this)), styleAnim_(new QVariantAnimation(this)) {
    styleAnim_->setObjectName(QStringLiteral("wheel_item_style"));
    // The toolkit's standard ease-in-out.
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    styleAnim_->setEasingCurve(easeInOut);
    styleAnim_->setStartValue(0.0);
    styleAnim_->setEndValue(1.0);
    connect(styleAnim_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(styleAnim_, &QVariantAnimation::finished, this, [this] {
        fading_ = -1;
        update();
    });
    setFocusPolicy(Qt::StrongFocus);
    KeyboardFocus::watch();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setOffset(v.toDouble()); });
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        target_ = -1;
        if (auto done = std::exchange(settled_, {})) done();
    });
}

void AppWheelPicker::setItemCount(int count) {
    count_ = std::max(0, count);
    // A move that already heads for an item that still exists goes on.
    const bool headingInside = isAnimating() && target_ >= 0 && target_ < count_;
    if (count_ > 0 && offset_ > (count_ - 1) * qreal(kItemExtent) && !headingInside) {
        anim_->stop();
        target_ = -1;
        setOffset((count_ - 1) * qreal(kItemExtent));
    }
    update();
}

void AppWheelPicker::setItemPainter(ItemPainter painter) {
    painter_ = std::move(painter);
    update();
}

void AppWheelPicker::setBounds(std::function<int()> minIndex, std::function<int()> maxIndex) {
    minFn_ = std::move(minIndex);
    maxFn_ = std::move(maxIndex);
}

void AppWheelPicker::setStyleDuration(std::function<int()> durationMs) { styleDuration_ = std::move(durationMs); }

qreal AppWheelPicker::itemEmphasis(int index) const {
    if (styleAnim_->state() == QAbstractAnimation::Stopped) return index == centred_ ? 1.0 : 0.0;
    const qreal v = styleAnim_->currentValue().toReal();
    if (index == centred_) return v;
    if (index == fading_) return 1.0 - v;
    return 0.0;
}

int AppWheelPicker::minIndex() const { return std::clamp(minFn_ ? minFn_() : 0, 0, std::max(0, count_ - 1)); }
int AppWheelPicker::maxIndex() const {
    return std::clamp(maxFn_ ? maxFn_() : count_ - 1, minIndex(), std::max(0, count_ - 1));
}

bool AppWheelPicker::isAnimating() const { return anim_->state() == QAbstractAnimation::Running; }

void AppWheelPicker::whenSettled(std::function<void()> done) {
    if (!isAnimating()) {
        if (done) done();
        return;
    }
    settled_ = std::move(done);
}

void AppWheelPicker::animateToItem(int index, int durationMs) {
    if (count_ <= 0) return;
    index = std::clamp(index, 0, count_ - 1);
    anim_->stop();
    const qreal to = index * qreal(kItemExtent);
    if (durationMs <= 0 || qFuzzyCompare(offset_ + 1, to + 1)) {
        setOffset(to);
        target_ = -1;
        if (auto done = std::exchange(settled_, {})) done();
        return;
    }
    target_ = index;
    anim_->setStartValue(offset_);
    anim_->setEndValue(to);
    anim_->setDuration(durationMs);
    anim_->start();
}

void AppWheelPicker::jumpToItem(int index) { animateToItem(index, 0); }

void AppWheelPicker::setOffset(qreal offset) {
    offset_ = offset;
    const int centred = count_ > 0 ? std::clamp(int(std::lround(offset_ / kItemExtent)), 0, count_ - 1) : 0;
    update();
    if (centred != centred_) {
        const int duration = styleDuration_ ? styleDuration_() : 0;
        styleAnim_->stop();
        fading_ = duration > 0 ? centred_ : -1;
        centred_ = centred;
        if (duration > 0) {
            styleAnim_->setDuration(duration);
            styleAnim_->start();
        }
        emit selectedItemChanged(centred_);
    }
}

void AppWheelPicker::settle(qreal velocity) {
    if (offset_ < minOffset()) return animateToItem(minIndex(), 200);
    if (offset_ > maxOffset()) return animateToItem(maxIndex(), 200);
    const qreal pos = offset_ / kItemExtent;
    int target;
    if (velocity < -kToleranceVelocity)
        target = int(std::floor(pos));
    else if (velocity > kToleranceVelocity)
        target = int(std::ceil(pos));
    else
        target = int(std::lround(pos));
    animateToItem(std::clamp(target, minIndex(), maxIndex()), 200);
}

void AppWheelPicker::step(int items) {
    const int from = target_ >= 0 ? target_ : centred_;
    const int to = std::clamp(from + items, minIndex(), maxIndex());
    if (to != from || target_ < 0) animateToItem(to);
}

void AppWheelPicker::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal h = height(), cy = h / 2.0;
    // The visible arc: rows bend away from the viewer as on a drum of
    // diameter `h * 1.3`, and fade over the top and bottom fifth.
    const qreal radius = h * kDiameterRatio / 2.0;
    const int first = std::max(0, int(std::floor((offset_ - cy) / kItemExtent)) - 1);
    const int last = std::min(count_ - 1, int(std::ceil((offset_ + cy) / kItemExtent)) + 1);
    for (int i = first; i <= last; ++i) {
        const qreal dy = i * kItemExtent - offset_;
        const qreal angle = std::clamp(dy / radius, -M_PI_2, M_PI_2);
        const qreal y = cy + radius * std::sin(angle);
        const qreal scaleY = std::max(0.05, std::cos(angle));
        const qreal frac = y / h;
        qreal opacity = 1;
        if (frac < 0.2)
            opacity = std::max(0.0, frac / 0.2);
        else if (frac > 0.8)
            opacity = std::max(0.0, (1 - frac) / 0.2);
        if (opacity <= 0.01) continue;
        p.save();
        p.setOpacity(opacity);
        p.translate(0, y);
        p.scale(1, scaleY);
        const QRectF row(0, -kItemExtent / 2.0, width(), kItemExtent);
        if (painter_) painter_(p, row, i, itemEmphasis(i));
        p.restore();
    }
    if (keyboardFocus_ && hasFocus()) {
        const ThemeData &t = AppTheme::of(this);
        QPen pen(withOpacity(t.colors.primary, 0.6), 1.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(2, cy - kItemExtent / 2.0 + 2, width() - 4, kItemExtent - 4), 8, 8);
    }
}

void AppWheelPicker::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    anim_->stop();
    target_ = -1;
    dragging_ = true;
    keyboardFocus_ = false;
    dragY_ = lastY_ = e->position().y();
    dragOffset_ = offset_;
    lastT_ = QDateTime::currentMSecsSinceEpoch();
    velocity_ = 0;
}

void AppWheelPicker::mouseMoveEvent(QMouseEvent *e) {
    if (!dragging_) return;
    const qreal y = e->position().y();
    const qint64 t = QDateTime::currentMSecsSinceEpoch();
    if (t > lastT_) velocity_ = (lastY_ - y) * 1000.0 / qreal(t - lastT_);
    lastY_ = y;
    lastT_ = t;
    // A drag stops at the bounds: the part of a move beyond them is refused.
    const qreal proposed = dragOffset_ + (dragY_ - y);
    setOffset(std::clamp(proposed, minOffset(), maxOffset()));
}

void AppWheelPicker::mouseReleaseEvent(QMouseEvent *e) {
    if (!dragging_ || e->button() != Qt::LeftButton) return;
    dragging_ = false;
    if (std::abs(e->position().y() - dragY_) < 4) {
        // A tap on a row above or below the centre turns the wheel to it.
        const qreal dy = e->position().y() - height() / 2.0;
        const int rows = int(std::lround(dy / kItemExtent));
        if (rows != 0) return step(rows);
    }
    settle(velocity_);
}

void AppWheelPicker::wheelEvent(QWheelEvent *e) {
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) return;
    keyboardFocus_ = false;
    step(-notches);
    e->accept();
}

void AppWheelPicker::keyPressEvent(QKeyEvent *e) {
    keyboardFocus_ = true;
    switch (e->key()) {
    case Qt::Key_Up: step(-1); break;
    case Qt::Key_Down: step(1); break;
    case Qt::Key_PageUp: step(-5); break;
    case Qt::Key_PageDown: step(5); break;
    case Qt::Key_Home: animateToItem(minIndex()); break;
    case Qt::Key_End: animateToItem(maxIndex()); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void AppWheelPicker::focusInEvent(QFocusEvent *e) {
    if (KeyboardFocus::isFromKeyboard(e)) keyboardFocus_ = true;
    update();
}

void AppWheelPicker::focusOutEvent(QFocusEvent *) { update(); }

} // namespace qiro::app

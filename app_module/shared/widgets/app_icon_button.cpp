/*
 * Provides a round-tinted icon button and a plain icon view, both painted in colours taken from
 * the theme at each paint. For the button, isInteractive() is the one gate: the cursor, the icon
 * opacity, the tint, mouse presses and keys ask it, so they agree. Hover and keyboard focus are
 * kept as flags, the pressed state comes from the base class, and paintEvent() turns them into
 * layers.
 */
#include "shared/widgets/app_icon_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "shared/widgets/keyboard_focus.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

AppIconButton::AppIconButton(AppIcon icon, int iconSize, int box, ColorRole color, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), iconSize_(iconSize), box_(box), color_(std::move(color)) {
    setFixedSize(box, box);
    setFocusPolicy(Qt::StrongFocus);
    KeyboardFocus::watch();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_) onPressed_();
    });
    refreshCursor();
}

void AppIconButton::setIcon(AppIcon icon) {
    icon_ = icon;
    update();
}

void AppIconButton::setColorRole(ColorRole color) {
    color_ = std::move(color);
    update();
}

void AppIconButton::setFill(ColorRole fill) {
    fill_ = std::move(fill);
    update();
}

void AppIconButton::setTooltip(const QString &text) {
    setToolTip(text);
    setAccessibleName(text);
}

void AppIconButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    actionGiven_ = true;
    refreshCursor();
    update();
}

// Before setOnPressed() is called the button counts as interactive, so callers may connect
// clicked() themselves; after it, an empty action turns it off though isEnabled() stays true.
bool AppIconButton::isInteractive() const { return isEnabled() && (!actionGiven_ || bool(onPressed_)); }

void AppIconButton::refreshCursor() {
    if (isInteractive())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QColor AppIconButton::iconColor() const {
    const ThemeData &t = AppTheme::of(this);
    const QColor c = color_ ? color_(t) : t.colors.onSurfaceVariant;
    // The factor multiplies the colour's own alpha: a colour at 0.5 goes to 0.5 x 0.38 = 0.19.
    return isInteractive() ? c : withOpacity(c, c.alphaF() * kDisabledOpacity);
}

qreal AppIconButton::stateLayerOpacity() const {
    if (!isInteractive()) return 0;
    if (isDown()) return kPressedOpacity;
    return hover_ ? kHoverOpacity : 0;
}

void AppIconButton::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min(width(), height());
    const QRectF disc(QRectF(rect()).center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    const QColor c = iconColor();
    p.setPen(Qt::NoPen);
    if (fill_) {
        p.setBrush(fill_(t));
        p.drawEllipse(disc);
    }
    // Painted over the fill and under the icon, so the tint does not cover the icon.
    if (const qreal layer = stateLayerOpacity(); layer > 0) {
        p.setBrush(withOpacity(c, layer));
        p.drawEllipse(disc);
    }
    if (keyboardFocus_ && hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t.colors.primary, 1.5));
        p.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
    const QRectF ir((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    // The turn comes last, so it moves the icon alone; shifting the origin to the icon's centre
    // and back keeps it in place.
    if (turn_ != 0) {
        p.translate(ir.center());
        p.rotate(turn_);
        p.translate(-ir.center());
    }
    AppIcons::paint(p, icon_, ir, c, layoutDirection() == Qt::RightToLeft);
}

void AppIconButton::setTurn(qreal degrees) {
    if (degrees == turn_) return;
    turn_ = degrees;
    update();
}

void AppIconButton::enterEvent(QEnterEvent *e) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void AppIconButton::leaveEvent(QEvent *e) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void AppIconButton::mousePressEvent(QMouseEvent *e) {
    // Ignoring the press passes it on to the parent widget.
    if (!isInteractive()) return e->ignore();
    // A click on a button that already has focus sends no focus-in event, so the ring is cleared
    // here.
    keyboardFocus_ = false;
    QAbstractButton::mousePressEvent(e);
}

void AppIconButton::keyPressEvent(QKeyEvent *e) {
    if (!isInteractive()) return QWidget::keyPressEvent(e);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A held key repeats; the repeats are accepted but do not click again.
        if (!e->isAutoRepeat()) click();
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void AppIconButton::focusInEvent(QFocusEvent *e) {
    keyboardFocus_ = KeyboardFocus::isFromKeyboard(e);
    QAbstractButton::focusInEvent(e);
}

void AppIconButton::focusOutEvent(QFocusEvent *e) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(e);
}

void AppIconButton::changeEvent(QEvent *e) {
    if (e->type() == QEvent::EnabledChange) refreshCursor();
    QAbstractButton::changeEvent(e);
}

AppIconView::AppIconView(AppIcon icon, int size, ColorRole color, QWidget *parent)
    : QWidget(parent), icon_(icon), color_(std::move(color)) {
    setFixedSize(size, size);
    // Clicks pass through to the widget beneath, so the view can sit on a pressable parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void AppIconView::setIcon(AppIcon icon) {
    icon_ = icon;
    update();
}

void AppIconView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    AppIcons::paint(p, icon_, QRectF(rect()), color_ ? color_(t) : t.colors.onSurfaceVariant,
                    layoutDirection() == Qt::RightToLeft);
}

} // namespace qiro::app

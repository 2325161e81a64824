/*
 * Draws a radio button and a card that embeds one, both following a group value. Input doesn't
 * change the selection: a click or key only reports the value through onChanged_, and the owner
 * answers with setGroupValue(), which animates when the selected state flips. Progress runs in t_
 * from 0 (off) to 1 (on), and painting derives colours and sizes from it. The radio eases t_ while
 * painting, but the card's animation delivers it already eased. The card's border colour is also
 * the radio's inactive colour, so it is handed over again whenever t_ moves.
 */
#include "shared/components/app_radio.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_theme_transition_scope.h"

namespace qiro::app {
namespace {

constexpr int kDurationMs = 180;

bool snapAnimations(const QWidget *w) { return QiroThemeTransitionScope::shouldSnapAnimation(w); }

// Mixes each channel, alpha included: alpha 0.2 towards 1 at t = 0.5 gives 0.6. `t` must stay
// within 0..1, so pass it InOutCubic progress but not OutBack, which overshoots.
QColor lerp(const QColor &a, const QColor &b, qreal t) {
    const auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// Screen readers hear a radio button of a group, on when selected.
class RadioAccessible : public QAccessibleWidget {
public:
    explicit RadioAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::RadioButton) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<const AppRadio *>(widget())->isSelected();
        s.disabled = false;
        return s;
    }
};

QAccessibleInterface *radioAccessibleFactory(const QString &className, QObject *o) {
    // Qt asks with the full class name, namespace included, so renaming or moving AppRadio must
    // change this text too. Null lets Qt go on to other factories.
    if (className == QLatin1String("qiro::app::AppRadio") && o && o->isWidgetType())
        return new RadioAccessible(static_cast<QWidget *>(o));
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// AppRadio

AppRadio::AppRadio(const QString &value, const std::optional<QString> &groupValue, QWidget *parent)
    : QWidget(parent), value_(value), groupValue_(groupValue), anim_(new QVariantAnimation(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(radioAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    t_ = isSelected() ? 1 : 0;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        t_ = v.toReal();
        update();
    });
}

void AppRadio::setGroupValue(const std::optional<QString> &groupValue) {
    const bool was = isSelected();
    groupValue_ = groupValue;
    // A change between two values that both leave this radio off does nothing here, so a running
    // animation isn't restarted.
    if (was != isSelected()) animateTo(isSelected());
}

void AppRadio::animateTo(bool selected) {
    // Stop first, or a running animation would overwrite t_ after the jump below.
    anim_->stop();
    const qreal target = selected ? 1 : 0;
    growing_ = selected;
    if (!isVisible() || snapAnimations(this)) {
        t_ = target;
        update();
        return;
    }
    growing_ = selected;
    anim_->setDuration(kDurationMs);
    // Starting from the current t_ lets a change halfway through turn round without the ring
    // jumping.
    anim_->setStartValue(t_);
    anim_->setEndValue(target);
    anim_->start();
}

void AppRadio::setOnChanged(std::function<void(const QString &)> onChanged) { onChanged_ = std::move(onChanged); }
void AppRadio::setActiveColor(const std::optional<QColor> &color) {
    active_ = color;
    update();
}
void AppRadio::setInactiveColor(const std::optional<QColor> &color) {
    inactive_ = color;
    update();
}
void AppRadio::setSize(qreal size) {
    size_ = size;
    setFixedSize(sizeHint());
    update();
}
void AppRadio::setDotSize(qreal dotSize) {
    dotSize_ = dotSize;
    update();
}

QColor AppRadio::effectiveActiveColor() const { return active_.value_or(AppTheme::of(this).colors.primary); }

QColor AppRadio::effectiveInactiveColor() const {
    if (inactive_) return *inactive_;
    const ThemeData &t = AppTheme::of(this);
    return t.isDark ? t.colors.outlineVariant : withOpacity(t.colors.outline, 0.5);
}

// Both branches give 0 at t_ = 0 and 1 at t_ = 1. At t_ = 0.5 the way in yields about 1.09 and the
// way out about -0.09, so the caller has to clamp the result.
qreal AppRadio::dotScale() const {
    // Ease-out-back on the way in gives the dot its slight overshoot.
    if (growing_) return QEasingCurve(QEasingCurve::OutBack).valueForProgress(t_);
    return 1 - QEasingCurve(QEasingCurve::OutBack).valueForProgress(1 - t_);
}

QSize AppRadio::sizeHint() const { return {qCeil(size_), qCeil(size_)}; }

void AppRadio::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal ring = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t_);
    const QColor color = lerp(effectiveInactiveColor(), effectiveActiveColor(), ring);
    const qreal bw = 1.5 + 0.5 * ring;
    const QPointF c(width() / 2.0, height() / 2.0);
    p.setPen(QPen(color, bw));
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so half its width comes off: size 20 gives a radius of 9.25 when
    // off and 9 when on, and the outer edge stays at 10.
    const qreal r = size_ / 2 - bw / 2;
    p.drawEllipse(c, r, r);
    // On the way out the scale falls below zero once t_ drops under about 0.63, so the dot is gone
    // well before the ring has faded.
    const qreal dr = dotSize_ / 2 * std::max<qreal>(0, dotScale());
    if (dr > 0.01) {
        p.setPen(Qt::NoPen);
        p.setBrush(effectiveActiveColor());
        p.drawEllipse(c, dr, dr);
    }
}

void AppRadio::tap() {
    if (onChanged_) onChanged_(value_);
}

void AppRadio::mouseReleaseEvent(QMouseEvent *e) {
    // The ink circle reaches 20 around the centre.
    const QPointF d = e->position() - QPointF(width() / 2.0, height() / 2.0);
    // At a size of 20 the corners lie about 14 from the centre, so the whole widget answers; so
    // does a release slightly outside it after a press inside.
    if (e->button() == Qt::LeftButton && std::hypot(d.x(), d.y()) <= std::max<qreal>(20, size_ / 2)) tap();
    e->accept();
}

void AppRadio::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// AppRadioCard

namespace {
constexpr int kCardPadding = 12;
constexpr int kGap = 8;
constexpr int kIcon = 20;
QFont cardTitleFont(bool selected) { return AppTypography::font(12, selected ? 700 : 600); }
QFont cardSubtitleFont() { return AppTypography::font(11, 500); }
} // namespace

AppRadioCard::AppRadioCard(const QString &value, const std::optional<QString> &groupValue, const QString &title,
                           const QString &subtitle, AppIcon icon, QWidget *parent)
    : QWidget(parent),
      value_(value),
      groupValue_(groupValue),
      title_(title),
      subtitle_(subtitle),
      icon_(icon),
      radio_(new AppRadio(value, groupValue, this)),
      anim_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    t_ = isSelected() ? 1 : 0;
    radio_->setInactiveColor(borderColor());
    // The radio accepts its own release events, so a click on it reports through here and doesn't
    // reach the card's handler as well. onChanged_ is looked up at call time, so it may be set
    // later.
    radio_->setOnChanged([this](const QString &v) {
        if (onChanged_) onChanged_(v);
    });
    anim_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        t_ = v.toReal();
        radio_->setInactiveColor(borderColor());
        update();
    });
}

void AppRadioCard::setGroupValue(const std::optional<QString> &groupValue) {
    const bool was = isSelected();
    groupValue_ = groupValue;
    radio_->setGroupValue(groupValue);
    if (was == isSelected()) return;
    anim_->stop();
    const qreal target = isSelected() ? 1 : 0;
    if (!isVisible() || snapAnimations(this)) {
        t_ = target;
        // No valueChanged arrives on this path, so the radio's copy of the colour is refreshed by
        // hand.
        radio_->setInactiveColor(borderColor());
        update();
        return;
    }
    anim_->setDuration(kDurationMs);
    anim_->setStartValue(t_);
    anim_->setEndValue(target);
    anim_->start();
}

void AppRadioCard::setOnChanged(std::function<void(const QString &)> onChanged) { onChanged_ = std::move(onChanged); }

void AppRadioCard::setMargin(const QMargins &margin) {
    margin_ = margin;
    updateGeometry();
    // A margin change may leave the widget's size as it was, with no resize event to move the
    // radio.
    relayout();
}

QColor AppRadioCard::backgroundColor() const {
    const ThemeData &t = AppTheme::of(this);
    const QColor on = t.primarySoft;
    const QColor base =
        t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
    return lerp(withOpacity(base, 0.2), on, t_);
}

QColor AppRadioCard::borderColor() const {
    const ThemeData &t = AppTheme::of(this);
    return lerp(withOpacity(t.colors.outlineVariant, 0.6), t.colors.primary, t_);
}

QRect AppRadioCard::cardRect() const { return rect().marginsRemoved(margin_); }

QSize AppRadioCard::sizeHint() const {
    // Measured with the bold title whatever the selection, so picking a card can't change the
    // height asked for.
    const int textH = QFontMetrics(cardTitleFont(true)).height() + 2 + QFontMetrics(cardSubtitleFont()).height();
    const int h = std::max({textH, kIcon, 20}) + 2 * kCardPadding;
    return {240 + margin_.left() + margin_.right(), h + margin_.top() + margin_.bottom()};
}

QSize AppRadioCard::minimumSizeHint() const { return {120, sizeHint().height()}; }

void AppRadioCard::relayout() {
    const QRect card = cardRect();
    // The + 1 offsets QRect::center() rounding down: in a card 44 high from 0 the centre is 21, so
    // the top is 12, with 12 left below.
    const QRect logical(card.left() + kCardPadding, card.center().y() - 10 + 1, 20, 20);
    // Logical rect measured from the card's start edge, mirrored in RTL.
    QRect r = logical;
    // With a width of 300 and no margins, left 12 and right 31 become left 268, again 12 from the
    // edge.
    if (layoutDirection() == Qt::RightToLeft) r.moveLeft(width() - logical.right() - 1);
    radio_->setGeometry(r);
    update();
}

void AppRadioCard::resizeEvent(QResizeEvent *) { relayout(); }

void AppRadioCard::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange) relayout();
    // The radio stores this colour, so it must be given the new one; the card reads its own
    // colours at each paint.
    if (e->type() == QEvent::PaletteChange) radio_->setInactiveColor(borderColor());
}

void AppRadioCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const qreal bw = 1 + 0.5 * t_;
    // Inset by half the pen so that the border, 1 to 1.5 wide, stays inside the card.
    const QRectF box = QRectF(cardRect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setBrush(backgroundColor());
    p.setPen(QPen(borderColor(), bw));
    p.drawRoundedRect(box, 12, 12);

    const bool selected = isSelected();
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect card = cardRect();
    const auto visual = [&](const QRect &logical) {
        QRect r = logical;
        if (dir == Qt::RightToLeft) r.moveLeft(width() - logical.right() - 1);
        return r;
    };
    // With no margins the icon starts at 40 and the text at 68; a card 300 wide leaves the text
    // 219, and one too narrow leaves it 0.
    int x = card.left() + kCardPadding + 20 + kGap;
    const QColor iconColor = lerp(t.colors.onSurfaceVariant, t.colors.primary, t_);
    AppIcons::paint(p, icon_, visual(QRect(x, card.center().y() - kIcon / 2 + 1, kIcon, kIcon)), iconColor,
                    dir == Qt::RightToLeft);
    x += kIcon + kGap;
    const int w = std::max(0, card.right() - kCardPadding - x);
    const QFont tf = cardTitleFont(selected), sf = cardSubtitleFont();
    const int th = QFontMetrics(tf).height(), sh = QFontMetrics(sf).height();
    int y = card.top() + (card.height() - th - 2 - sh) / 2;
    // AlignAbsolute keeps Qt from swapping left and right a second time in a right-to-left layout.
    const Qt::Alignment align =
        (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    p.setFont(tf);
    p.setPen(lerp(t.colors.onSurface, t.colors.primary, t_));
    p.drawText(visual(QRect(x, y, w, th)), align, QFontMetrics(tf).elidedText(title_, Qt::ElideRight, w));
    y += th + 2;
    p.setFont(sf);
    p.setPen(t.colors.onSurfaceVariant);
    p.drawText(visual(QRect(x, y, w, sh)), align, QFontMetrics(sf).elidedText(subtitle_, Qt::ElideRight, w));
}

void AppRadioCard::mouseReleaseEvent(QMouseEvent *e) {
    // Releases in the margin around the card are ignored.
    if (e->button() == Qt::LeftButton && cardRect().contains(e->position().toPoint()) && onChanged_) onChanged_(value_);
}

} // namespace qiro::app

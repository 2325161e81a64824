/*
 * Draws a filter chip and reports taps without changing its own state. A click or key press ends
 * in tap(), which passes the opposite of selected_ to the callback; the look changes once the
 * owner calls setSelected(), which takes checkOpacity_ to 0 or 1, by a fade or at once.
 * sizeHint(), relayout() and paintEvent() walk the same row of check slot, icon, leading widget,
 * label and trailing widget, so a changed width or gap must reach all of them. Positions are
 * worked out left to right and mirrored last for right-to-left layouts.
 */
#include "shared/components/app_selectable_chip.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

#include "core/theme/app_radius.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/keyboard_focus.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {
namespace {

constexpr int kHeight = 32;
constexpr int kSidePadding = 12;
constexpr int kGap = 4;
// The check mark is painted 1 px inside this slot on each side, so it comes out 16 px, as large as
// the icon.
constexpr int kCheckSlot = 18;
constexpr int kIconSize = 16;

bool snapAnimations(const QWidget *w) { return QiroThemeTransitionScope::shouldSnapAnimation(w); }

} // namespace

AppSelectableChip::AppSelectableChip(const QString &label, bool selected, QWidget *parent)
    : QWidget(parent), label_(label), selected_(selected), fade_(new QVariantAnimation(this)) {
    // Starts at its end value, so a chip built as selected shows its look without a fade.
    checkOpacity_ = selected ? 1 : 0;
    // Maximum lets a tight row squeeze the chip below sizeHint(), down to minimumSizeHint(); the
    // label is then elided when painted.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocus::watch();
    setAccessibleName(label);
    fade_->setDuration(150);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        checkOpacity_ = v.toReal();
        update();
    });
    setCursor(Qt::ArrowCursor);
}

void AppSelectableChip::setLabel(const QString &label) {
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void AppSelectableChip::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    fade_->stop();
    const qreal target = selected ? 1 : 0;
    if (!isVisible() || snapAnimations(this)) {
        checkOpacity_ = target;
    } else {
        // A fade cut short goes on from where it stands: deselecting at 0.6 runs from 0.6 to 0,
        // with no jump.
        fade_->setStartValue(checkOpacity_);
        fade_->setEndValue(target);
        fade_->start();
    }
    update();
}

void AppSelectableChip::setIcon(AppIcon icon) {
    icon_ = icon;
    updateGeometry();
    relayout();
}

void AppSelectableChip::setOnSelected(std::function<void(bool)> onSelected) {
    onSelected_ = std::move(onSelected);
    setCursor(onSelected_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

ChipTone ChipTone::tinted(const QColor &colour, const ThemeData &theme) {
    return {withOpacity(colour, theme.isDark ? 0.2 : 0.12), colour, colour};
}

void AppSelectableChip::setTone(std::function<ChipTone(const ThemeData &)> tone) {
    tone_ = std::move(tone);
    // With a tone, checkOpacity_ drives the colours as well as the check mark, so the change is
    // eased; a plain chip's check mark fades linearly.
    fade_->setEasingCurve(tone_ ? QEasingCurve::InOutCubic : QEasingCurve::Linear);
    update();
}

void AppSelectableChip::setShowCheckmark(bool show) {
    showCheckmark_ = show;
    updateGeometry();
    relayout();
}

// The chip becomes the parent, and a replaced widget is deleted from the event loop, not on the
// spot. Passing the current widget again keeps it; null gives up its place in the row.
void AppSelectableChip::setLeading(QWidget *widget) {
    if (leading_ && leading_ != widget) leading_->deleteLater();
    leading_ = widget;
    if (widget) {
        widget->setParent(this);
        // Clicks on the leading widget fall through to the chip and count as taps. The trailing
        // widget is not set this way, so it can take clicks of its own.
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget->show();
    }
    updateGeometry();
    relayout();
}

void AppSelectableChip::setTrailing(QWidget *widget) {
    if (trailing_ && trailing_ != widget) trailing_->deleteLater();
    trailing_ = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
    updateGeometry();
    relayout();
}

void AppSelectableChip::setFontSize(std::optional<qreal> size) {
    fontSize_ = size;
    updateGeometry();
    relayout();
}

void AppSelectableChip::setPadding(const QMargins &padding) {
    padding_ = padding;
    updateGeometry();
    relayout();
}

QFont AppSelectableChip::labelFont() const {
    const ThemeData &t = AppTheme::of(this);
    // pixelSize() is -1 for a font sized in points, hence the fallback to 14.
    const qreal theme = t.text.labelLarge.font.pixelSize() > 0 ? t.text.labelLarge.font.pixelSize() : 14;
    return AppTypography::font(fontSize_.value_or(theme), selected_ ? 700 : 400);
}

// Each part brings the gap after it: a check slot and an icon give 18 + 4 + 16 + 4 = 42.
int AppSelectableChip::contentStartWidth() const {
    int w = 0;
    if (showCheckmark_) w += kCheckSlot + kGap;
    if (icon_ != AppIcon::none) w += kIconSize + kGap;
    if (leading_) w += leading_->sizeHint().width() + kGap;
    return w;
}

QSize AppSelectableChip::sizeHint() const {
    // Measured in the bold weight so a chip does not change width when toggled.
    QFont bold = labelFont();
    bold.setWeight(AppTypography::qtWeight(700));
    // A 50 px bold label with a check slot asks for 24 + 22 + 50 + 1 = 97, which leaves the label
    // 51 px in paintEvent(): one to spare before it is elided.
    int w = kSidePadding * 2 + contentStartWidth() + QFontMetrics(bold).horizontalAdvance(label_) + 1;
    if (trailing_) w += kGap + trailing_->sizeHint().width();
    return {w + padding_.left() + padding_.right(), kHeight + padding_.top() + padding_.bottom()};
}

QSize AppSelectableChip::minimumSizeHint() const {
    const int w = kSidePadding * 2 + contentStartWidth() + 24 + (trailing_ ? kGap + trailing_->sizeHint().width() : 0);
    return {w + padding_.left() + padding_.right(), sizeHint().height()};
}

QRect AppSelectableChip::pillRect() const {
    QRect r = rect().marginsRemoved(padding_);
    // In a taller widget the pill stays 32 high and sits in the middle: at height 40 without
    // padding it starts at 4. Painting, child placement and hit tests share this rect.
    if (r.height() > kHeight) r = QRect(r.left(), r.top() + (r.height() - kHeight) / 2, r.width(), kHeight);
    return r;
}

void AppSelectableChip::relayout() {
    const QRect pill = pillRect();
    const auto visual = [this](QRect logical) {
        // QRect::right() is the last pixel inside, hence the - 1: in a chip 100 wide, a rect at 12
        // with width 20 ends at 31 and moves to 68, again 12 px from the edge.
        if (layoutDirection() == Qt::RightToLeft) logical.moveLeft(width() - logical.right() - 1);
        return logical;
    };
    int x = pill.left() + kSidePadding;
    if (showCheckmark_) x += kCheckSlot + kGap;
    if (icon_ != AppIcon::none) x += kIconSize + kGap;
    if (leading_) {
        const QSize s = leading_->sizeHint();
        // center() rounds down, hence the + 1: in a pill 32 high at 0 it is 15, so a 16 px widget
        // lands at 15 - 8 + 1 = 8, with 8 px above and below.
        leading_->setGeometry(visual(QRect(x, pill.center().y() - s.height() / 2 + 1, s.width(), s.height())));
    }
    if (trailing_) {
        const QSize s = trailing_->sizeHint();
        trailing_->setGeometry(visual(QRect(pill.right() - kSidePadding - s.width() + 1,
                                            pill.center().y() - s.height() / 2 + 1, s.width(), s.height())));
    }
    update();
}

void AppSelectableChip::resizeEvent(QResizeEvent *) { relayout(); }

void AppSelectableChip::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange) relayout();
}

void AppSelectableChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const QRect pill = pillRect();
    const QColor divider = t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant;
    const QColor accent = t.colors.primary;
    const QColor selectedFill = t.chipSelectedFill;
    // Without a tone these colours switch at once with selected_; only the check mark fades.
    QColor bg = selected_ ? selectedFill : t.colors.surface;
    QColor border = selected_ ? accent : divider;
    QColor ink = selected_ ? accent : t.colors.onSurface;
    QColor iconInk = selected_ ? accent : t.colors.onSurfaceVariant;
    QColor ring = t.colors.primary;
    qreal borderWidth = 1;
    if (tone_) {
        const ChipTone tone = tone_(t);
        bg = lerpColor(t.colors.surface, tone.background, checkOpacity_);
        border = lerpColor(divider, tone.border, checkOpacity_);
        ink = iconInk = lerpColor(t.colors.onSurfaceVariant, tone.foreground, checkOpacity_);
        ring = tone.border;
        borderWidth = checkOpacity_ > 0.5 ? 1.5 : 1;
    }
    // Half a pixel in, so that the 1 px border fills whole pixels along the edge and is not cut
    // off.
    const QRectF box = QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = AppRadius::pillBorder.path(box);
    p.fillPath(path, bg);
    p.setPen(QPen(border, borderWidth));
    p.drawPath(path);
    if (hasFocus() && keyboardFocus_) {
        // The ring's 2 px line starts where the 1 px border ends, so both stay visible.
        p.setPen(QPen(withOpacity(ring, 0.5), 2));
        p.drawPath(AppRadius::pillBorder.path(box.adjusted(1.5, 1.5, -1.5, -1.5)));
    }

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto visual = [&](QRectF logical) {
        // QRectF::right() is the true edge, so unlike in relayout() no pixel is taken off.
        if (rtl) logical.moveLeft(width() - logical.right());
        return logical;
    };
    const qreal cy = pill.top() + pill.height() / 2.0;
    qreal x = pill.left() + kSidePadding;
    if (showCheckmark_) {
        if (checkOpacity_ > 0) {
            p.save();
            p.setOpacity(checkOpacity_);
            const QRectF slot(x, cy - kCheckSlot / 2.0, kCheckSlot, kCheckSlot);
            AppIcons::paint(p, AppIcon::check, visual(slot.adjusted(1, 1, -1, -1)), t.colors.primary, rtl);
            p.restore();
        }
        x += kCheckSlot + kGap;
    }
    if (icon_ != AppIcon::none) {
        AppIcons::paint(p, icon_, visual(QRectF(x, cy - kIconSize / 2.0, kIconSize, kIconSize)), iconInk, rtl);
        x += kIconSize + kGap;
    }
    if (leading_) x += leading_->width() + kGap;
    qreal end = pill.right() + 1 - kSidePadding;
    if (trailing_) end -= trailing_->width() + kGap;
    const QFont f = labelFont();
    p.setFont(f);
    p.setPen(ink);
    // The label is centred in what is left between the parts, so the regular weight sits evenly in
    // the room kept for the bold one. The width is held at 0 or more when the parts fill the pill.
    const qreal w = std::max<qreal>(0, end - x);
    const QString shown = QFontMetrics(f).elidedText(label_, Qt::ElideRight, qFloor(w));
    QTextOption opt(Qt::AlignCenter);
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTextDirection(layoutDirection());
    p.drawText(visual(QRectF(x, pill.top(), w, pill.height())), shown, opt);
}

void AppSelectableChip::focusInEvent(QFocusEvent *e) {
    keyboardFocus_ = KeyboardFocus::isFromKeyboard(e);
    QWidget::focusInEvent(e);
    update();
}

void AppSelectableChip::focusOutEvent(QFocusEvent *e) {
    keyboardFocus_ = false;
    QWidget::focusOutEvent(e);
    update();
}

void AppSelectableChip::tap() {
    if (onSelected_ && isEnabled()) onSelected_(!selected_);
}

void AppSelectableChip::mousePressEvent(QMouseEvent *e) {
    // Only a left press on the pill arms the chip; the outer padding does not count. The event is
    // accepted either way, so a parent does not get it.
    pressed_ = e->button() == Qt::LeftButton && pillRect().contains(e->position().toPoint());
    e->accept();
}

void AppSelectableChip::mouseReleaseEvent(QMouseEvent *e) {
    const bool inside = pillRect().contains(e->position().toPoint());
    const bool wasPressed = pressed_;
    // Cleared before tap(), so no press is left over whatever the callback does.
    pressed_ = false;
    if (e->button() == Qt::LeftButton && inside && wasPressed) tap();
    e->accept();
}

void AppSelectableChip::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

QWidget *AppSelectableChip::skeleton(QWidget *parent) { return skeleton(0, 80, std::nullopt, parent); }

QWidget *AppSelectableChip::skeleton(qreal phaseOffset, qreal width, std::optional<QMargins> padding, QWidget *parent) {
    // Without padding the bare skeleton is returned; with it, the skeleton sits in a box whose
    // layout margins take the place of the chip's outer insets.
    if (!padding) return new AppSkeleton(width, kHeight, SkeletonShape::pill, std::nullopt, phaseOffset, parent);
    auto *box = new QWidget(parent);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(*padding);
    l->addWidget(new AppSkeleton(width, kHeight, SkeletonShape::pill, std::nullopt, phaseOffset, box), 0,
                 Qt::AlignCenter);
    return box;
}

} // namespace qiro::app

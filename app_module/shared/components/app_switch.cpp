/*
 * Draws a sliding switch and two clickable rows around it, a list tile and a bordered card. The
 * AppSwitch child holds the value, and the rows read it from there. A click or key press does not
 * change it: the callback gets the opposite value, and the owner answers with setValue(), which
 * moves the thumb. A click on the switch is reported by the switch and a click elsewhere by the
 * row, so the callback runs once per click. The rows measure text with the same fonts and widths
 * they paint with, work left to right and mirror the result for right-to-left layouts.
 */
#include "shared/components/app_switch.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTextLayout>
#include <QVariantAnimation>

#include "core/theme/app_radius.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/widgets/keyboard_focus.h"

namespace qiro::app {
namespace {

// While the theme reveal takes its pictures, animations jump to their end.
bool snapAnimations(const QWidget *w) { return QiroThemeTransitionScope::shouldSnapAnimation(w); }

// Height of `text` wrapped to `width` in `font`.
int wrappedHeight(const QString &text, const QFont &font, int width) {
    // No text takes no height, so callers can add the result without a check of their own.
    if (text.isEmpty()) return 0;
    const QFontMetrics fm(font);
    // The 10000 only gives the wrapped text room to grow downwards; the height returned is that of
    // the lines. A width of 0 or less is measured as 1.
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text).height();
}

void drawWrapped(QPainter &p, const QRect &r, const QString &text, const QFont &font, const QColor &c,
                 Qt::LayoutDirection dir) {
    p.setFont(font);
    p.setPen(c);
    // Callers pass a rect that is already mirrored. AlignAbsolute keeps Qt from swapping left and
    // right a second time in a right-to-left layout.
    p.drawText(r,
               Qt::TextWordWrap | Qt::AlignTop | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignAbsolute,
               text);
}

} // namespace

// ---------------------------------------------------------------------------
// AppSwitch

AppSwitch::AppSwitch(bool value, QWidget *parent)
    : QWidget(parent), value_(value), position_(value ? 1 : 0), anim_(new QVariantAnimation(this)) {
    setFixedSize(sizeHint());
    // Stays out of the tab order until setOnChanged() gives it something to call.
    setFocusPolicy(Qt::NoFocus);
    KeyboardFocus::watch();
    setAccessibleName(QStringLiteral("switch"));
    anim_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        position_ = v.toReal();
        update();
    });
    refreshCursor();
}

// Does not call the callback, so an owner can set the value from inside it without a loop. value_
// changes at once and with it the colours; only the thumb's place and size are animated.
void AppSwitch::setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    anim_->stop();
    const qreal target = value ? 1 : 0;
    // A hidden switch jumps straight to its end, so it does not play an old change when it is next
    // shown.
    if (!isVisible() || snapAnimations(this)) {
        position_ = target;
        update();
        return;
    }
    anim_->setDuration(200);
    // Starts from the thumb's present place, so a change back in mid-slide turns it round without
    // a jump.
    anim_->setStartValue(position_);
    anim_->setEndValue(target);
    anim_->start();
}

void AppSwitch::setOnChanged(std::function<void(bool)> onChanged) {
    onChanged_ = std::move(onChanged);
    setFocusPolicy(onChanged_ ? Qt::TabFocus : Qt::NoFocus);
    refreshCursor();
    update();
}

void AppSwitch::setActiveColor(const std::optional<QColor> &color) {
    activeColor_ = color;
    update();
}

QColor AppSwitch::trackColor() const {
    const ThemeData &t = AppTheme::of(this);
    const QColor on = activeColor_.value_or(t.colors.primary);
    const QColor off = t.colors.outlineVariant;
    const QColor c = value_ ? on : off;
    // The same colour is thinned when the switch cannot be used, so on and off can still be told
    // apart.
    return isInteractive() ? c : withOpacity(c, 0.35);
}

QColor AppSwitch::thumbColor() const {
    const ThemeData &t = AppTheme::of(this);
    const QColor off = t.isDark ? withOpacity(t.colors.inverseSurface, 0.85) : t.colors.outline;
    if (isInteractive()) return value_ ? t.colors.onPrimary : off;
    return value_ ? withOpacity(t.colors.onPrimary, 0.6) : withOpacity(off, 0.5);
}

void AppSwitch::toggle() {
    // The check also keeps an empty callback from being called, on which std::function throws.
    if (isInteractive()) onChanged_(!value_);
}

void AppSwitch::setScale(qreal scale) {
    scale_ = scale;
    setFixedSize(sizeHint());
    update();
}

void AppSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in a fixed 52 x 32 space; the painter's scale fits it to the
    // widget.
    p.scale(scale_, scale_);
    const QRectF track(0, 0, 52, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor());
    p.drawRoundedRect(track, 16, 16);
    // The thumb grows as it travels to the end of the line; mirrored in RTL.
    const qreal d = 16 + 8 * position_;
    // Off, the thumb is 16 wide with its centre at 16; on, it is 24 wide with its centre at 36,
    // which leaves 4 px to the end of the track. Halfway it is 20 wide at 26, the middle.
    // Mirrored, 36 becomes 52 - 36 = 16.
    qreal cx = 16 + 20 * position_;
    if (layoutDirection() == Qt::RightToLeft) cx = track.width() - cx;
    p.setBrush(thumbColor());
    p.drawEllipse(QPointF(cx, 16), d / 2, d / 2);
    if (hasFocus() && keyboardFocus_) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withOpacity(AppTheme::of(this).colors.primary, 0.5), 2));
        // The line is 2 px wide, so a path 1 px in keeps it inside the track, and the radius
        // shrinks from 16 to 15 to match.
        p.drawRoundedRect(track.adjusted(1, 1, -1, -1), 15, 15);
    }
}

// An ignored press would go on to the parent row. Accepting it here, and the release below, keeps
// the row from reporting the same click again.
void AppSwitch::mousePressEvent(QMouseEvent *e) { e->accept(); }

void AppSwitch::mouseReleaseEvent(QMouseEvent *e) {
    // Letting go outside the switch cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) toggle();
    e->accept();
}

void AppSwitch::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Enabling or disabling can change whether the switch reacts, so the cursor is chosen again.
void AppSwitch::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) refreshCursor();
}

void AppSwitch::focusInEvent(QFocusEvent *e) {
    keyboardFocus_ = KeyboardFocus::isFromKeyboard(e);
    QWidget::focusInEvent(e);
    update();
}

void AppSwitch::focusOutEvent(QFocusEvent *e) {
    keyboardFocus_ = false;
    QWidget::focusOutEvent(e);
    update();
}

void AppSwitch::refreshCursor() { setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor); }

// ---------------------------------------------------------------------------
// AppSwitchListTile

namespace {
QFont tileTitleFont(const ThemeData &t) {
    // pixelSize() is -1 for a font sized in points; the fallback sizes stand in then.
    const int px = t.text.bodyMedium.font.pixelSize() > 0 ? t.text.bodyMedium.font.pixelSize() : 14;
    return AppTypography::font(px, 500);
}
QFont tileSubtitleFont(const ThemeData &t) {
    const int px = t.text.bodySmall.font.pixelSize() > 0 ? t.text.bodySmall.font.pixelSize() : 12;
    return AppTypography::font(px, 400);
}
constexpr int kLeadingBox = 24;
constexpr int kLeadingGap = 16;
constexpr int kTrailingGap = 16;
} // namespace

AppSwitchListTile::AppSwitchListTile(const QString &title, bool value, QWidget *parent)
    : QWidget(parent), title_(title), switch_(new AppSwitch(value, this)) {
    // Fixed makes the layout take the height from sizeHint(), which is why that has to know about
    // the wrapped subtitle.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AppSwitchListTile::setValue(bool value) { switch_->setValue(value); }
bool AppSwitchListTile::value() const { return switch_->value(); }

// Both keep the callback: the switch for clicks and keys on itself, the tile for clicks on the
// rest of the row.
void AppSwitchListTile::setOnChanged(std::function<void(bool)> onChanged) {
    onChanged_ = std::move(onChanged);
    switch_->setOnChanged(onChanged_);
    setCursor(onChanged_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AppSwitchListTile::setTitle(const QString &title) {
    title_ = title;
    updateGeometry();
    update();
}
void AppSwitchListTile::setSubtitle(const QString &subtitle) {
    subtitle_ = subtitle;
    updateGeometry();
    update();
}
void AppSwitchListTile::setLeading(AppIcon icon) {
    leading_ = icon;
    relayout();
}
void AppSwitchListTile::setContentPadding(const QMargins &padding) {
    padding_ = padding;
    updateGeometry();
    relayout();
}
void AppSwitchListTile::setActiveColor(const std::optional<QColor> &color) { switch_->setActiveColor(color); }

QSize AppSwitchListTile::sizeHint() const {
    const ThemeData &t = AppTheme::of(this);
    int textH = QFontMetrics(tileTitleFont(t)).height();
    if (!subtitle_.isEmpty()) textH += QFontMetrics(tileSubtitleFont(t)).height();
    const int base = subtitle_.isEmpty() ? 56 : 72;
    // The text gets at least 16 px of air in all, and a tile with short text keeps its base
    // height: a 20 px title gives max(56, 36) = 56 before padding.
    int h = std::max(base, textH + 16) + padding_.top() + padding_.bottom();
    // Layouts that ask no height for a width still get the wrapped subtitle's height.
    if (!subtitle_.isEmpty() && width() > 0) h = std::max(h, heightForWidth(width()));
    return {240, h};
}

// Start and width of the text, counted from the left before mirroring. In a tile 360 wide with 16
// px side padding, an icon and a 52 px switch, it starts at 16 + 24 + 16 = 56 and ends at 360 - 16
// - 52 - 16 = 276, so it is 220 wide. Too narrow a tile gives 0.
std::pair<int, int> AppSwitchListTile::textSpan(int width) const {
    int start = padding_.left();
    if (leading_ != AppIcon::none) start += kLeadingBox + kLeadingGap;
    const int end = width - padding_.right() - switch_->width() - kTrailingGap;
    return {start, std::max(0, end - start)};
}

int AppSwitchListTile::heightForWidth(int width) const {
    // This call and the one in sizeHint() do not chase each other: here it is made only without a
    // subtitle, there only with one.
    if (subtitle_.isEmpty()) return sizeHint().height();
    const ThemeData &t = AppTheme::of(this);
    const int textH =
        QFontMetrics(tileTitleFont(t)).height() + wrappedHeight(subtitle_, tileSubtitleFont(t), textSpan(width).second);
    return std::max(72, textH + 16) + padding_.top() + padding_.bottom();
}

QSize AppSwitchListTile::minimumSizeHint() const { return {160, sizeHint().height()}; }

void AppSwitchListTile::relayout() {
    const QRect logical(width() - padding_.right() - switch_->width(), (height() - switch_->height()) / 2,
                        switch_->width(), switch_->height());
    // The switch is placed at the right end and visualRect() moves it to the left one in a
    // right-to-left layout.
    switch_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
    update();
}

void AppSwitchListTile::resizeEvent(QResizeEvent *e) {
    relayout();
    // A new width can wrap the subtitle differently and so change the height asked for. Checking
    // the width alone keeps the height change that follows from asking again.
    if (!subtitle_.isEmpty() && e->oldSize().width() != width()) updateGeometry();
}

void AppSwitchListTile::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange) relayout();
}

void AppSwitchListTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const Qt::LayoutDirection dir = layoutDirection();
    const auto [start, w] = textSpan(width());
    if (leading_ != AppIcon::none) {
        const QRect logical(padding_.left(), (height() - kLeadingBox) / 2, kLeadingBox, kLeadingBox);
        AppIcons::paint(p, leading_, QStyle::visualRect(dir, rect(), logical), t.colors.onSurfaceVariant,
                        dir == Qt::RightToLeft);
    }
    const QFont tf = tileTitleFont(t), sf = tileSubtitleFont(t);
    const int th = QFontMetrics(tf).height(), sh = wrappedHeight(subtitle_, sf, w);
    // Title and subtitle are centred as one block: in a tile 72 high, 20 and 16 px of text start
    // at (72 - 36) / 2 = 18, with the subtitle at 38. The title is cut to one line; the subtitle
    // wraps.
    int y = (height() - th - sh) / 2;
    const QString title = QFontMetrics(tf).elidedText(title_, Qt::ElideRight, w);
    p.setFont(tf);
    p.setPen(t.colors.onSurface);
    p.drawText(QStyle::visualRect(dir, rect(), QRect(start, y, w, th)),
               Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, title);
    y += th;
    if (!subtitle_.isEmpty()) {
        const QColor sub = t.colors.onSurfaceVariant.isValid() ? t.colors.onSurfaceVariant : t.colors.onSurface;
        drawWrapped(p, QStyle::visualRect(dir, rect(), QRect(start, y, w, sh)), subtitle_, sf, sub, dir);
    }
}

void AppSwitchListTile::mouseReleaseEvent(QMouseEvent *e) {
    // Reached for clicks beside the switch, since the switch accepts those on itself.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onChanged_ && isEnabled())
        onChanged_(!switch_->value());
}

// ---------------------------------------------------------------------------
// AppSwitchCard

namespace {
QFont cardTitleFont() { return AppTypography::font(14, 600); }
QFont cardDescriptionFont() { return AppTypography::font(12, 400); }
constexpr int kCardGap = 8;
constexpr int kTextGap = 3;
} // namespace

AppSwitchCard::AppSwitchCard(const QString &title, const QString &description, bool value, QWidget *parent)
    : QWidget(parent), title_(title), description_(description), switch_(new AppSwitch(value, this)) {
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets layouts ask heightForWidth(), as both title and description may wrap.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    refresh();
}

void AppSwitchCard::setValue(bool value) { switch_->setValue(value); }
bool AppSwitchCard::value() const { return switch_->value(); }

void AppSwitchCard::setOnChanged(std::function<void(bool)> onChanged) {
    onChanged_ = std::move(onChanged);
    refresh();
}

void AppSwitchCard::setTitle(const QString &title) {
    title_ = title;
    updateGeometry();
    update();
}
void AppSwitchCard::setDescription(const QString &d) {
    description_ = d;
    updateGeometry();
    update();
}
void AppSwitchCard::setPadding(const QMargins &padding) {
    padding_ = padding;
    updateGeometry();
    update();
}

// Brings the switch's callback, the cursor and the switch's place in line with the card. It runs
// again on a new callback, size, layout direction or enabled state, since each of these affects at
// least one of them.
void AppSwitchCard::refresh() {
    // Only an interactive card hands the switch its callback.
    if (isInteractive())
        switch_->setOnChanged(onChanged_);
    else
        switch_->setOnChanged(nullptr);
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QRect logical(width() - padding_.right() - switch_->width(), (height() - switch_->height()) / 2,
                        switch_->width(), switch_->height());
    switch_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
    update();
}

// For a card 320 wide with 12 px side padding and a 52 px switch, the text wraps at 320 - 24 - 8 -
// 52 = 236. The 3 px gap counts only when there is a description.
int AppSwitchCard::textHeight(int width) const {
    const int tw = std::max(1, width - padding_.left() - padding_.right() - kCardGap - switch_->width());
    int h = wrappedHeight(title_, cardTitleFont(), tw);
    if (!description_.isEmpty()) h += kTextGap + wrappedHeight(description_, cardDescriptionFont(), tw);
    return h;
}

int AppSwitchCard::heightForWidth(int width) const {
    // The taller of text and switch decides, and 2 px more make room for the border line at top
    // and bottom: 50 px of text with 12 px padding above and below gives 24 + 50 + 2 = 76.
    return padding_.top() + padding_.bottom() + std::max(textHeight(width), switch_->height()) + 2;
}

QSize AppSwitchCard::sizeHint() const { return {320, heightForWidth(320)}; }
QSize AppSwitchCard::minimumSizeHint() const { return {160, heightForWidth(160)}; }

QRect AppSwitchCard::textRect(int width) const {
    // Must stay the same sum as in textHeight(), or the text would wrap at another width than the
    // one measured.
    const int tw = std::max(1, width - padding_.left() - padding_.right() - kCardGap - switch_->width());
    const int th = textHeight(width);
    return QRect(padding_.left(), (height() - th) / 2, tw, th);
}

void AppSwitchCard::resizeEvent(QResizeEvent *) { refresh(); }

void AppSwitchCard::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::LayoutDirectionChange) refresh();
}

void AppSwitchCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    // Half a pixel in, so the 1 px border falls on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = AppRadius::mdBorder.path(box);
    p.fillPath(path, t.colors.surface);
    const QColor border = t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant;
    p.setPen(QPen(border, 1));
    p.drawPath(path);

    // Follows the enabled state alone: a card that is enabled but has no callback keeps its text
    // at full strength.
    const qreal strength = isEnabled() ? 1.0 : 0.5;
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect tr = textRect(width());
    const int titleH = wrappedHeight(title_, cardTitleFont(), tr.width());
    drawWrapped(p, QStyle::visualRect(dir, rect(), QRect(tr.x(), tr.y(), tr.width(), titleH)), title_, cardTitleFont(),
                withOpacity(t.colors.onSurface, strength), dir);
    if (!description_.isEmpty()) {
        const int y = tr.y() + titleH + kTextGap;
        // bottom() is the last pixel inside, hence the + 1. With text at 13 and 50 high, bottom()
        // is 62; a 17 px title puts y at 33, which leaves 62 - 33 + 1 = 30 for the description.
        const QRect dr(tr.x(), y, tr.width(), tr.bottom() - y + 1);
        drawWrapped(p, QStyle::visualRect(dir, rect(), dr), description_, cardDescriptionFont(),
                    withOpacity(t.colors.onSurfaceVariant, strength), dir);
    }
}

void AppSwitchCard::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isInteractive())
        onChanged_(!switch_->value());
}

} // namespace qiro::app

/*
 * Draws the small themed pieces from which the food form's sections are built: a tinted box that
 * can be tapped, a text pill, an icon, and helpers for labels and dividers. Colours are kept as
 * functions of the theme and are resolved during painting, so a repaint is enough to pick up
 * another theme. The widgets hold no food data; callers pass in texts, colours and tap callbacks.
 */
#include "features/foods/presentation/food_section_widgets.h"

#include "core/errors/app_error.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "shared/utils/clear_layout.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiro::app::foodsections {

TintBox::TintBox(ColorFn fill, ColorFn border, int radius, QWidget *parent)
    : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)), radius_(radius) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(AppSpacing::all(AppSpacing::md));
    layout_->setSpacing(AppSpacing::sm);
}

void TintBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    // A one-pixel pen is centred on its path, so the path is inset by half a pixel: in a box 100
    // wide it runs from 0.5 to 99.5 and the stroke stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(border_ ? QPen(border_(t), 1) : Qt::NoPen);
    p.setBrush(fill_ ? fill_(t) : Qt::transparent);
    p.drawRoundedRect(r, radius_, radius_);
}

void TintBox::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TintBox::mouseReleaseEvent(QMouseEvent *e) {
    // A release outside the box cancels the tap. A handled release skips the base class, which
    // would ignore the event and let it travel on to the parent.
    if (onTap_ && isEnabled() && rect().contains(e->position().toPoint())) {
        onTap_();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

Pill::Pill(const QString &text, ColorFn fill, ColorFn ink, AppIcon icon, QWidget *parent)
    : QWidget(parent), text_(text), fill_(std::move(fill)), ink_(std::move(ink)), icon_(icon) {
    setFont(AppTypography::font(11, 600));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize Pill::sizeHint() const {
    const QFontMetrics fm(font());
    const int iconWidth = icon_ == AppIcon::none ? 0 : 16;
    // Eight pixels of padding on each side, plus 12 for the icon and a gap of 4: a text 40 wide
    // gives 56 without an icon and 72 with one. paintEvent uses the same numbers, so change them
    // together.
    return {fm.horizontalAdvance(text_) + 16 + iconWidth, fm.height() + 6};
}

QColor Pill::iconColor() const {
    const ThemeData &t = AppTheme::of(this);
    return iconInk_ ? iconInk_(t) : ink_(t);
}

void Pill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_(t));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    QRect inner = rect().adjusted(8, 0, -8, 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (icon_ != AppIcon::none) {
        // The icon sits at the reading start, so it moves to the right edge in a right-to-left
        // layout, and the text area then shrinks on that same side.
        const QRectF box(rtl ? inner.right() - 12 : inner.left(), (height() - 12) / 2.0, 12, 12);
        AppIcons::paint(p, icon_, box, iconColor(), rtl);
        if (rtl)
            inner.setRight(inner.right() - 16);
        else
            inner.setLeft(inner.left() + 16);
    }
    p.setPen(ink_(t));
    p.setFont(font());
    p.drawText(inner, Qt::AlignCenter, text_);
}

IconView::IconView(AppIcon icon, int size, ColorFn color, QWidget *parent)
    : QWidget(parent), icon_(icon), color_(std::move(color)) {
    setFixedSize(size, size);
}

void IconView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AppIcons::paint(p, icon_, QRectF(rect()), color_(AppTheme::of(this)), layoutDirection() == Qt::RightToLeft);
}

ThemedLabel *label(const QString &text, int size, int weight, ThemedLabel::ColorRole color) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), std::move(color));
    l->setWordWrap(true);
    return l;
}

ColorFn fixed(const QColor &color) {
    // Wraps a plain colour as a theme function that ignores the theme, for callers that need the
    // same colour in each one.
    return [color](const ThemeData &) { return color; };
}

QWidget *divider() {
    auto *line = new TintBox([](const ThemeData &t) { return t.colors.outlineVariant; }, {}, 0);
    line->content()->setContentsMargins(0, 0, 0, 0);
    line->setFixedHeight(1);
    return line;
}

} // namespace qiro::app::foodsections

/*
 * Paints small fixed-height badges and a cell that stands for a whole list of names. The cell
 * picks its form once, in its constructor: nothing, one child badge for an empty list or a single
 * name, or a pill it paints itself with the first name and a counter circle. Size hints and
 * painting use the same fonts, paddings and icon sizes, so a change to one must be made in the
 * other. Colours may come from a theme function, which is called again at each paint.
 */
#include "shared/widgets/compact_badge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
constexpr qreal kBadgeHeight = 24, kBadgeIcon = 12.5, kBadgeGap = 4, kBadgePadH = 7;
}

// The badge becomes the parent of `leading` and so owns it. A leading widget takes the place of
// the icon in both measuring and painting. Without a radius the corners are 6 px.
CompactBadge::CompactBadge(QString label, AppIcon icon, CompactBadgeColors colors, QString tooltip, bool isEmpty,
                           QWidget *leading, QWidget *parent, std::optional<CornerRadii> radius)
    : QWidget(parent),
      label_(std::move(label)),
      icon_(icon),
      colors_(colors),
      tooltip_(std::move(tooltip)),
      isEmpty_(isEmpty),
      leading_(leading),
      radius_(radius.value_or(CornerRadii::all(6))) {
    setFixedHeight(int(kBadgeHeight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (leading_) leading_->setParent(this);
    if (!tooltip_.isEmpty()) setCursor(Qt::PointingHandCursor);
}

// Measuring and painting both go through this font, so the lighter weight of an empty badge is
// counted in its width.
QFont CompactBadge::labelFont() const { return AppTypography::font(11.5, isEmpty_ ? 500 : 600); }

QSize CompactBadge::sizeHint() const {
    qreal lead =
        leading_ ? leading_->sizeHint().width() + kBadgeGap : (icon_ != AppIcon::none ? kBadgeIcon + kBadgeGap : 0);
    // A 40 px label with an icon gives 14 + 16.5 + 40 = 70.5, rounded up to 71, plus 1 = 72. The
    // extra pixel covers the 0.8 px that the outline's inset takes in paintEvent(); without it a
    // label of whole-pixel width would be elided.
    return {qCeil(2 * kBadgePadH + lead + textWidth(label_, labelFont())) + 1, int(kBadgeHeight)};
}

QSize CompactBadge::minimumSizeHint() const {
    qreal lead =
        leading_ ? leading_->sizeHint().width() + kBadgeGap : (icon_ != AppIcon::none ? kBadgeIcon + kBadgeGap : 0);
    // Leaves 12 px for the label, so a tight layout can shrink the badge and the text is elided.
    return {qCeil(2 * kBadgePadH + lead + 12), int(kBadgeHeight)};
}

void CompactBadge::resizeEvent(QResizeEvent *) {
    if (!leading_) return;
    const QSize s = leading_->sizeHint();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The leading widget is a child placed by hand, since the badge has no layout. In a
    // right-to-left badge 100 px wide, a 12 px widget starts at 100 - 7 - 12 = 81.
    leading_->setGeometry(rtl ? width() - kBadgePadH - s.width() : kBadgePadH, (height() - s.height()) / 2, s.width(),
                          s.height());
}

void CompactBadge::followTheme(std::function<CompactBadgeColors(const ThemeData &)> colors) {
    themed_ = std::move(colors);
    // The function is called only while painting, so a repaint is needed for the new colours to
    // show.
    update();
}

void CompactBadge::paintEvent(QPaintEvent *) {
    if (themed_) colors_ = themed_(AppTheme::of(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.8 px pen, so the whole stroke stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    const QPainterPath path = radius_.path(r);
    p.fillPath(path, colors_.background);
    p.setPen(QPen(colors_.border, 0.8));
    p.drawPath(path);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF content = r.adjusted(kBadgePadH, 2.5, -kBadgePadH, -2.5);
    const qreal full = textWidth(label_, labelFont());
    qreal lead = 0;
    if (leading_)
        lead = leading_->sizeHint().width() + kBadgeGap;
    else if (icon_ != AppIcon::none)
        lead = kBadgeIcon + kBadgeGap;
    // Content hugs the reading start.
    const qreal used = std::min(content.width(), lead + full);
    // `used` is the width of lead and label, cut to the room there is. At 72 px wide with a 40 px
    // label and an icon, the content is 57.2 px and 56.5 are used; a right-to-left box then runs
    // from 8.1 to 64.6.
    const QRectF box = rtl ? QRectF(content.right() - used, content.top(), used, content.height())
                           : QRectF(content.left(), content.top(), used, content.height());
    // A leading widget paints itself as a child; here it only takes up its width in `lead`.
    if (!leading_ && icon_ != AppIcon::none) {
        const QRectF ir(rtl ? box.right() - kBadgeIcon : box.left(), box.center().y() - kBadgeIcon / 2, kBadgeIcon,
                        kBadgeIcon);
        AppIcons::paint(p, icon_, ir, colors_.foreground, rtl);
    }
    const QRectF tr = rtl ? box.adjusted(0, 0, -lead, 0) : box.adjusted(lead, 0, 0, 0);
    drawElidedText(p, tr, label_, labelFont(), colors_.foreground, Qt::AlignLeading | Qt::AlignVCenter, rtl);
}

void CompactBadge::mouseReleaseEvent(QMouseEvent *e) {
    if (!tooltip_.isEmpty()) QToolTip::showText(e->globalPosition().toPoint(), tooltip_, this);
}

QPainterPath BittenLeftClipper::buildPath(QSizeF size) const {
    const QPainterPath pill = borderRadius.path(QRectF(QPointF(0, 0), size));
    // The bite is wider than the counter circle by the gap on each side: 24 + 2 * 1.5 = 27,
    // centred at x = 12. It ends at 25.5, which leaves a 1.5 px ring between circle and pill, and
    // at a height of 24 it takes both left corners away.
    const qreal d = circleSize + 2 * gap;
    QPainterPath bite;
    bite.addEllipse(QPointF(circleOffset + circleSize / 2, size.height() / 2), d / 2, d / 2);
    return pill.subtracted(bite);
}

CompactTruncatedBadgeCell::CompactTruncatedBadgeCell(QStringList names, AppIcon icon, QString emptyLabel,
                                                     AppIcon emptyIcon, Style style, QString tooltipTitle,
                                                     QWidget *parent)
    : CompactTruncatedBadgeCell(std::move(names), icon, std::move(emptyLabel), emptyIcon, nullptr, style,
                                std::move(tooltipTitle), parent) {}

CompactTruncatedBadgeCell::CompactTruncatedBadgeCell(QStringList names, AppIcon icon, QString emptyLabel,
                                                     QWidget *emptyLeading, Style style, QString tooltipTitle,
                                                     QWidget *parent)
    : CompactTruncatedBadgeCell(std::move(names), icon, std::move(emptyLabel), AppIcon::none, emptyLeading, style,
                                std::move(tooltipTitle), parent) {}

// Both public constructors end here. The tooltip is built from the member names_, not from the
// parameter, which has been moved from by then; this relies on names_ being declared before
// tooltip_.
CompactTruncatedBadgeCell::CompactTruncatedBadgeCell(QStringList names, AppIcon icon, QString emptyLabel,
                                                     AppIcon emptyIcon, QWidget *emptyLeading, Style style,
                                                     QString tooltipTitle, QWidget *parent)
    : QWidget(parent),
      names_(std::move(names)),
      icon_(icon),
      style_(style),
      tooltip_(tooltipFor(tooltipTitle, names_)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only the empty badge shows the leading view; otherwise it is not needed.
    if (emptyLeading && (!names_.isEmpty() || emptyLabel.isEmpty())) {
        // The cell takes ownership of the leading widget even when it has no use for it, so it
        // must not be touched by the caller afterwards.
        delete emptyLeading;
        emptyLeading = nullptr;
    }
    if (names_.isEmpty()) {
        if (emptyLabel.isEmpty()) {
            setFixedSize(0, 0);
            // Returns before the fixed height below, which would give the empty cell its 24 px
            // back.
            return;
        }
        single_ = new CompactBadge(emptyLabel, emptyIcon, style.colors, {}, true, emptyLeading, this);
        tooltip_.clear();
    } else if (names_.size() == 1) {
        // This badge fills the cell and gets the tooltip text, so it answers the taps itself.
        single_ = new CompactBadge(names_.first(), icon, style.colors, tooltip_, false, nullptr, this);
    } else {
        setCursor(Qt::PointingHandCursor);
    }
    setFixedHeight(int(kBadgeHeight));
}

QString CompactTruncatedBadgeCell::tooltipFor(const QString &title, const QStringList &names) {
    if (names.isEmpty()) return {};
    return title + QStringLiteral(": ") + names.join(QStringLiteral("، "));
}

QString CompactTruncatedBadgeCell::counterText() const {
    // The first name is drawn in full, so four names give "+3".
    return names_.size() >= 2 ? QStringLiteral("+%1").arg(names_.size() - 1) : QString();
}

QSize CompactTruncatedBadgeCell::sizeHint() const {
    if (single_) return single_->sizeHint();
    if (names_.isEmpty()) return {0, 0};
    // The text area starts at 27.5, 2 px past the end of the bite, and 7 px stay free at the
    // right. A 40 px name gives 27.5 + 7 + 16.5 + 40 = 91, plus 1 = 92.
    return {qCeil(27.5 + 7 + kBadgeIcon + kBadgeGap + textWidth(names_.first(), AppTypography::font(11.5, 600))) + 1,
            int(kBadgeHeight)};
}

QSize CompactTruncatedBadgeCell::minimumSizeHint() const {
    if (single_) return single_->minimumSizeHint();
    if (names_.isEmpty()) return {0, 0};
    return {qCeil(27.5 + 7 + kBadgeIcon + kBadgeGap + 12), int(kBadgeHeight)};
}

void CompactTruncatedBadgeCell::resizeEvent(QResizeEvent *) {
    if (single_) single_->setGeometry(rect());
}

void CompactTruncatedBadgeCell::followTheme(std::function<Style(const ThemeData &)> style) {
    themed_ = std::move(style);
    // The child badge paints itself, so it gets a function of its own that passes on just the
    // colours of the style.
    if (single_ && themed_) single_->followTheme([f = themed_](const ThemeData &t) { return f(t).colors; });
    update();
}

void CompactTruncatedBadgeCell::paintEvent(QPaintEvent *) {
    if (themed_) style_ = themed_(AppTheme::of(this));
    // With a child badge, or with no names, there is nothing for the cell itself to draw.
    if (single_ || names_.size() < 2) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const BittenLeftClipper clip;
    const QPainterPath path = clip.buildPath(size());
    p.fillPath(path, style_.colors.background);
    p.setPen(QPen(style_.colors.border, 0.8));
    p.drawPath(path);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The counter stays at the left in both directions, so this area is not mirrored; only the
    // icon and the text swap sides within it.
    const QRectF content = QRectF(rect()).adjusted(27.5, 2, -7, -2);
    const QRectF ir(rtl ? content.right() - kBadgeIcon : content.left(), content.center().y() - kBadgeIcon / 2,
                    kBadgeIcon, kBadgeIcon);
    AppIcons::paint(p, icon_, ir, style_.colors.foreground, rtl);
    const QRectF tr =
        rtl ? content.adjusted(0, 0, -(kBadgeIcon + kBadgeGap), 0) : content.adjusted(kBadgeIcon + kBadgeGap, 0, 0, 0);
    drawElidedText(p, tr, names_.first(), AppTypography::font(11.5, 600), style_.colors.foreground,
                   Qt::AlignLeading | Qt::AlignVCenter, rtl);
    // Counter circle in the bite at the left end.
    const QRectF cr(0.4, 0.4, 23.2, 23.2);
    p.setBrush(style_.overflowBackground);
    p.setPen(QPen(style_.colors.border, 0.8));
    p.drawEllipse(cr);
    QFont f = AppTypography::figures(11.5, 900);
    p.setFont(f);
    p.setPen(style_.overflowForeground);
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, counterText());
}

void CompactTruncatedBadgeCell::mouseReleaseEvent(QMouseEvent *e) {
    // A single badge shows its own tooltip, so the cell answers only for the pill.
    if (!tooltip_.isEmpty() && !single_) QToolTip::showText(e->globalPosition().toPoint(), tooltip_, this);
}

} // namespace qiro::app

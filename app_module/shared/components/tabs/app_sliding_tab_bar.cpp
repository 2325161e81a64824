/*
 * Paints and drives a segmented tab bar, and slides whole child widgets past each other when the
 * shown page changes. Taps and arrow keys end in tap(), which only reports the value through
 * onChanged; the selection moves when the page calls setSelectedValue(). That call starts the
 * animations, whose ticks repaint the bar. Painting, hit testing, badges and tooltips share
 * segmentRect(), so they agree on where a tab sits in either reading direction. AppSlideSwitcher
 * does not depend on the bar: switchTo() swaps the children and place() positions them for a given
 * progress.
 */
#include "shared/components/tabs/app_sliding_tab_bar.h"

#include <QEasingCurve>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include "core/platform/haptics/haptic_feedback.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_motion.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/widgets/keyboard_focus.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
constexpr int kSegmentPadH = 4, kIconGap = 6;

QFont segmentFont(bool selected) { return AppTypography::font(12, selected ? 700 : 400); }
QFont selectedLabelFont() {
    QFont f = AppTypography::figures(14, 700);
    return f;
}
} // namespace

AppSlidingTabBar::AppSlidingTabBar(Params params, QWidget *parent)
    : QWidget(parent),
      p_(std::move(params)),
      indicatorAnim_(new QVariantAnimation(this)),
      labelAnim_(new QVariantAnimation(this)),
      labelSwap_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("app_sliding_tab_bar"));
    // The Tab key reaches the bar, but a click does not focus it, so clicking a tab leaves the
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocus::watch();
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed here, and sizeHint() reports it back through height(). With the defaults
    // the bar is 44 high; showSelectedLabel adds a gap of 6 and one text line below it.
    setFixedHeight(p_.height + (p_.showSelectedLabel ? p_.selectedLabelSpacing + selectedLabelHeight() : 0));
    // Each badge becomes a child of the bar, so it is drawn on top of it and deleted with it.
    for (AppTabItem &item : p_.items)
        if (item.badge) item.badge->setParent(this);
    indicatorAnim_->setDuration(p_.indicatorDurationMs);
    indicatorAnim_->setEasingCurve(QEasingCurve::OutCubic);
    // The position is kept in indicatorAlign_, so a stopped or restarted slide still knows where
    // the indicator is.
    connect(indicatorAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        indicatorAlign_ = v.toReal();
        update();
    });
    labelAnim_->setStartValue(0.0);
    labelAnim_->setEndValue(1.0);
    labelAnim_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(labelAnim_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    labelSwap_->setStartValue(0.0);
    labelSwap_->setEndValue(1.0);
    labelSwap_->setDuration(200);
    connect(labelSwap_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The indicator begins at rest on the selected tab; later selection changes slide it.
    indicatorAlign_ = targetAlignment();
    previousIndex_ = selectedIndex();
}

AppSlidingTabBar *AppSlidingTabBar::attachedHeader(QList<AppTabItem> items, QVariant selectedValue,
                                                   std::function<void(const QVariant &)> onChanged, QWidget *parent) {
    Params p;
    p.items = std::move(items);
    p.selectedValue = std::move(selectedValue);
    p.onChanged = std::move(onChanged);
    p.height = 38;
    p.borderRadius = 12;
    p.padding = 2;
    p.iconOnly = false;
    p.showSelectedLabel = false;
    return new AppSlidingTabBar(std::move(p), parent);
}

// Looks the tab up by value on each call. With duplicate values the first match wins, and an
// unknown value selects the first tab. An empty list also gives 0, so code that indexes the items
// with the result must rule out the empty list first.
int AppSlidingTabBar::selectedIndex() const {
    for (int i = 0; i < p_.items.size(); ++i)
        if (p_.items[i].value == p_.selectedValue) return i;
    return 0;
}

// The old index and label are read before the value is replaced, because both derive from it. If
// the index stays the same, as when an unknown value falls back to an already selected first tab,
// the value is stored and nothing animates. onChanged is not called from here, so the page can
// call this inside its own callback without a loop.
void AppSlidingTabBar::setSelectedValue(const QVariant &value) {
    const int before = selectedIndex();
    const QString beforeLabel = p_.items.isEmpty() ? QString() : p_.items[before].label;
    p_.selectedValue = value;
    const int after = selectedIndex();
    if (after == before) return;
    previousIndex_ = before;
    previousLabel_ = beforeLabel;
    // The indicator's slide keeps its time even during a theme switch.
    indicatorAnim_->stop();
    // Starting from the current position lets a second change during a slide continue without a
    // jump.
    indicatorAnim_->setStartValue(indicatorAlign_);
    indicatorAnim_->setEndValue(targetAlignment());
    indicatorAnim_->start();
    labelAnim_->stop();
    labelAnim_->setDuration(appMotionDuration(this, p_.labelDurationMs));
    labelAnim_->start();
    if (p_.showSelectedLabel) {
        labelSwap_->stop();
        labelSwap_->setDuration(appMotionDuration(this, 200));
        labelSwap_->start();
    }
    update();
}

// Spreads the tabs evenly over -1 to 1 as a physical position from left to right. With three tabs,
// index 0 gives -1 in left-to-right and 1 in right-to-left, while index 1 gives 0 in both. One tab
// or none returns early, which also keeps n - 1 from being a zero divisor.
qreal AppSlidingTabBar::targetAlignment() const {
    const int n = int(p_.items.size());
    if (n <= 1) return 0;
    const qreal x = 2.0 * selectedIndex() / (n - 1);
    return layoutDirection() == Qt::RightToLeft ? 1 - x : x - 1;
}

int AppSlidingTabBar::selectedLabelHeight() const { return QFontMetrics(selectedLabelFont()).height() + 2; }

// The bar fills the widget unless compact icon tabs fit. Three tabs of 56 with padding 4 need 176,
// so in a widget 400 wide the bar is 176 wide and starts at 112. Below 176 it takes the full width
// and the segments shrink.
QRectF AppSlidingTabBar::barRect() const {
    const int n = int(p_.items.size());
    if (n == 0) return {};
    const qreal W = width();
    const qreal H = 2.0 * p_.padding;
    qreal barW = W;
    if (p_.iconOnly && p_.compactIconTabs && p_.compactTabWidth * n + H <= W) barW = p_.compactTabWidth * n + H;
    return {(W - barW) / 2, 0, barW, qreal(p_.height)};
}

// An index out of range gives an empty rectangle. With three tabs in right-to-left, index 0 lands
// in slot 2, the rightmost.
QRectF AppSlidingTabBar::segmentRect(int index) const {
    const QRectF bar = barRect();
    const int n = int(p_.items.size());
    if (n == 0 || index < 0 || index >= n) return {};
    const QRectF inner = bar.adjusted(p_.padding, p_.padding, -p_.padding, -p_.padding);
    const qreal seg = inner.width() / n;
    // Reading order: the first tab at the right edge in right-to-left.
    const int slot = layoutDirection() == Qt::RightToLeft ? n - 1 - index : index;
    return {inner.left() + slot * seg, inner.top(), seg, inner.height()};
}

QRectF AppSlidingTabBar::indicatorRect() const {
    const QRectF bar = barRect();
    const int n = int(p_.items.size());
    if (n == 0) return {};
    const QRectF inner = bar.adjusted(p_.padding, p_.padding, -p_.padding, -p_.padding);
    const qreal seg = inner.width() / n;
    const qreal travel = inner.width() - seg;
    // Maps -1..1 onto the free travel, so at rest this equals the selected segment. With an inner
    // width of 300 and three tabs, a segment is 100 and the travel 200; alignment 0 gives an
    // offset of 100, which is slot 1.
    const qreal x = inner.left() + (indicatorAlign_ + 1) / 2 * travel;
    return {x, inner.top(), seg, inner.height()};
}

QColor AppSlidingTabBar::trackColor() const {
    const ThemeData &t = AppTheme::of(this);
    // A theme may leave the container colours invalid; surface then stands in, here and in
    // indicatorColor().
    const QColor base =
        t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
    return withOpacity(base, 0.5);
}

QColor AppSlidingTabBar::indicatorColor() const {
    const ThemeData &t = AppTheme::of(this);
    if (t.isDark) return t.colors.surfaceContainerHigh.isValid() ? t.colors.surfaceContainerHigh : t.colors.surface;
    return t.colors.surface;
}

QColor AppSlidingTabBar::segmentColor(bool selected) const {
    const ThemeData &t = AppTheme::of(this);
    if (selected) return t.colors.primary;
    return t.colors.onSurfaceVariant.isValid() ? t.colors.onSurfaceVariant : t.colors.onSurface;
}

QSize AppSlidingTabBar::sizeHint() const {
    const int n = int(p_.items.size());
    if (n == 0) return {0, 0};
    int w = 0;
    // Segments have equal width, so the widest tab sets the size for all. Labels are measured in
    // the bold font, so a tab does not outgrow its share when it becomes selected. A label 30 wide
    // without an icon asks for 8 + 30 + 16 = 54.
    for (const AppTabItem &item : p_.items) {
        int seg = 2 * kSegmentPadH;
        if (p_.iconOnly && item.icon != AppIcon::none)
            seg = std::max(seg + p_.iconSize, p_.compactTabWidth);
        else
            seg += qCeil(textWidth(item.label, segmentFont(true))) +
                   (item.icon != AppIcon::none ? p_.iconSize + kIconGap : 0) + 16;
        w = std::max(w, seg);
    }
    return {w * n + 2 * p_.padding, height()};
}

QSize AppSlidingTabBar::minimumSizeHint() const {
    if (p_.items.isEmpty()) return {0, 0};
    return {int(p_.items.size()) * 24 + 2 * p_.padding, height()};
}

void AppSlidingTabBar::resizeEvent(QResizeEvent *) { placeBadges(); }

void AppSlidingTabBar::changeEvent(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange) {
        // The alignment is a physical position, so a direction change makes both it and a running
        // slide's end value stale. The slide is stopped first, or its next tick would overwrite
        // the new alignment.
        indicatorAnim_->stop();
        indicatorAlign_ = targetAlignment();
        placeBadges();
    }
    QWidget::changeEvent(e);
}

void AppSlidingTabBar::placeBadges() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < p_.items.size(); ++i) {
        QWidget *badge = p_.items[i].badge;
        if (!badge) continue;
        badge->adjustSize();
        const QRectF seg = segmentRect(i);
        const QSize bs = badge->size();
        if (p_.iconOnly && p_.items[i].icon != AppIcon::none) {
            // Over the icon's top end corner, 4 above and 8 past its end edge.
            const QRectF icon(seg.center().x() - p_.iconSize / 2.0, seg.center().y() - p_.iconSize / 2.0, p_.iconSize,
                              p_.iconSize);
            // The end edge is the left one in right-to-left. For an icon spanning 91 to 109 and a
            // badge 12 wide, left-to-right puts the badge at 105 to 117 and right-to-left at 83 to
            // 95.
            const qreal endEdge = rtl ? icon.left() : icon.right();
            const qreal x = rtl ? endEdge - 8 : endEdge + 8 - bs.width();
            badge->move(int(x), int(icon.top() - 4));
        } else {
            // Follows the icon, label, badge order of paintEvent(), with the badge at the reading
            // end. A change to the gaps in one place needs the same change in the other.
            const bool sel = i == selectedIndex();
            const qreal lw = textWidth(p_.items[i].label, segmentFont(sel));
            const qreal iw = p_.items[i].icon != AppIcon::none ? p_.iconSize + kIconGap : 0;
            const qreal total = std::min<qreal>(iw + lw + kIconGap + bs.width(), seg.width() - 2 * kSegmentPadH);
            const qreal start = seg.center().x() - total / 2;
            const qreal x = rtl ? start : start + total - bs.width();
            badge->move(int(x), int(seg.center().y() - bs.height() / 2.0));
        }
        badge->raise();
    }
}

void AppSlidingTabBar::paintEvent(QPaintEvent *) {
    const int n = int(p_.items.size());
    if (n == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF bar = barRect();
    const qreal r = std::min(radius(), bar.height() / 2);
    QPainterPath track;
    track.addRoundedRect(bar, r, r);
    p.fillPath(track, trackColor());

    const QRectF ind = indicatorRect();
    // The indicator's corners are 2 tighter than the track's, then capped at half its height. At
    // the default radius of 12 they are 10; a radius of 30 on the default bar gives a pill of 18
    // inside a track of 22.
    const qreal ir = std::clamp(radius() - 2, 4.0, 999.0);
    QPainterPath indicator;
    indicator.addRoundedRect(ind, std::min(ir, ind.height() / 2), std::min(ir, ind.height() / 2));
    paintSoftShadow(p, indicator, withOpacity(t.colors.shadow, (t.isDark ? 64 : 15) / 255.0), 4, {0, 1});
    p.fillPath(indicator, indicatorColor());

    const int sel = selectedIndex();
    // An idle animation counts as finished, so a bar that has never changed tabs paints its
    // selected tab in the full selected look.
    const qreal anim = labelAnim_->state() == QAbstractAnimation::Running ? labelAnim_->currentValue().toReal() : 1.0;
    for (int i = 0; i < n; ++i) {
        const AppTabItem &item = p_.items[i];
        const QRectF seg = segmentRect(i).adjusted(kSegmentPadH, 0, -kSegmentPadH, 0);
        // The colour eases between the two looks while the style changes.
        qreal selectedness = i == sel ? anim : (i == previousIndex_ ? 1 - anim : 0);
        // At progress 0.3 the new tab is 0.3 selected, the previous one 0.7 and the others 0.
        const QColor off = segmentColor(false), on = segmentColor(true);
        const QColor c = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * selectedness,
                                          off.greenF() + (on.greenF() - off.greenF()) * selectedness,
                                          off.blueF() + (on.blueF() - off.blueF()) * selectedness);
        if (p_.iconOnly && item.icon != AppIcon::none) {
            const QRectF icon(seg.center().x() - p_.iconSize / 2.0, seg.center().y() - p_.iconSize / 2.0, p_.iconSize,
                              p_.iconSize);
            AppIcons::paint(p, item.icon, icon, c, rtl);
            continue;
        }
        // The font weight does not blend like the colour, so it flips at the halfway point.
        const QFont f = segmentFont(selectedness >= 0.5);
        const qreal iw = item.icon != AppIcon::none ? p_.iconSize + kIconGap : 0;
        // Only room is left for the badge here; it is a child widget and paints itself.
        const qreal bw = item.badge ? kIconGap + item.badge->width() : 0;
        // The label gives way first when space is short, down to a width of 0, while icon and
        // badge keep their size.
        const qreal lw = std::max<qreal>(0, std::min<qreal>(textWidth(item.label, f), seg.width() - iw - bw));
        const qreal total = iw + lw + bw;
        const qreal start = seg.center().x() - total / 2;
        if (item.icon != AppIcon::none) {
            const qreal x = rtl ? start + total - p_.iconSize : start;
            AppIcons::paint(p, item.icon, QRectF(x, seg.center().y() - p_.iconSize / 2.0, p_.iconSize, p_.iconSize), c,
                            rtl);
        }
        const qreal lx = rtl ? start + bw : start + iw;
        drawElidedText(p, QRectF(lx, seg.top(), lw + 1, seg.height()), item.label, f, c, Qt::AlignCenter, rtl);
    }

    if (p_.showSelectedLabel && sel >= 0 && sel < n) {
        const QRectF area(0, p_.height + p_.selectedLabelSpacing, width(), selectedLabelHeight());
        const QFont f = selectedLabelFont();
        const bool swapping = labelSwap_->state() == QAbstractAnimation::Running;
        const qreal v = swapping ? labelSwap_->currentValue().toReal() : 1.0;
        // The two labels cross over on opposite curves. At progress 0.5 the old one still has
        // opacity 1 - 0.125 = 0.875, and the new one has already reached 0.875 while rising the
        // last part of its offset of a fifth of the line height.
        if (swapping && !previousLabel_.isEmpty()) {
            const qreal out = QEasingCurve(QEasingCurve::InCubic).valueForProgress(v);
            p.setOpacity(1 - out);
            drawElidedText(p, area, previousLabel_, f, t.colors.primary, Qt::AlignCenter, rtl);
        }
        const qreal in = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(v);
        p.setOpacity(in);
        drawElidedText(p, area.translated(0, 0.2 * area.height() * (1 - in)), p_.items[sel].label, f, t.colors.primary,
                       Qt::AlignCenter, rtl);
        // Restores full opacity for the focus ring, which would otherwise fade along with the
        // label.
        p.setOpacity(1);
    }
    if (hasFocus() && keyboardFocus_) {
        p.setPen(QPen(withOpacity(t.colors.primary, 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        // Insetting by half the pen width keeps the whole stroke inside the bar.
        p.drawRoundedRect(bar.adjusted(0.75, 0.75, -0.75, -0.75), r, r);
    }
}

void AppSlidingTabBar::focusInEvent(QFocusEvent *e) {
    keyboardFocus_ = KeyboardFocus::isFromKeyboard(e);
    update();
    QWidget::focusInEvent(e);
}

void AppSlidingTabBar::focusOutEvent(QFocusEvent *e) {
    keyboardFocus_ = false;
    update();
    QWidget::focusOutEvent(e);
}

// Each segment is grown by the padding so the track's rim is clickable too. Neighbours then
// overlap, and the lower index wins there. The label line below the bar belongs to no tab and
// gives -1.
int AppSlidingTabBar::segmentAt(const QPointF &pos) const {
    for (int i = 0; i < p_.items.size(); ++i)
        if (segmentRect(i).adjusted(-p_.padding, -p_.padding, p_.padding, p_.padding).contains(pos)) return i;
    return -1;
}

// Accepting the press keeps it from passing to the parent, so the matching release arrives here.
void AppSlidingTabBar::mousePressEvent(QMouseEvent *e) { e->accept(); }

void AppSlidingTabBar::mouseMoveEvent(QMouseEvent *e) {
    setCursor(segmentAt(e->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The tab under the release is the one reported; the press position is not kept.
void AppSlidingTabBar::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    const int i = segmentAt(e->position());
    if (i >= 0) tap(i);
}

void AppSlidingTabBar::keyPressEvent(QKeyEvent *e) {
    const int n = int(p_.items.size());
    if (n == 0) return QWidget::keyPressEvent(e);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    // Arrows follow the screen, so in right-to-left the right arrow goes to the previous index. At
    // either end the clamp leaves the index unchanged, and the key is consumed without a tap.
    if (e->key() == Qt::Key_Right) step = rtl ? -1 : 1;
    if (e->key() == Qt::Key_Left) step = rtl ? 1 : -1;
    if (step == 0) return QWidget::keyPressEvent(e);
    const int next = std::clamp(selectedIndex() + step, 0, n - 1);
    if (next != selectedIndex()) tap(next);
}

// The haptic check runs before the callback, which may already change the selection. Tapping the
// selected tab gives no haptic but is still reported.
void AppSlidingTabBar::tap(int index) {
    if (index != selectedIndex()) HapticFeedback::current().selectionClick();
    if (p_.onChanged) p_.onChanged(p_.items[index].value);
}

bool AppSlidingTabBar::event(QEvent *e) {
    // Only icon tabs hide their label, so only they show it as a tooltip. Passing the segment's
    // rectangle makes the tooltip vanish once the pointer leaves that tab.
    if (e->type() == QEvent::ToolTip && p_.iconOnly) {
        auto *help = static_cast<QHelpEvent *>(e);
        const int i = segmentAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), p_.items[i].label, this, segmentRect(i).toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

// ---- Transitions ------------------------------------------------------------

qreal AppTabTransitions::Slide::incomingShift(qreal v) const {
    const qreal t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(v, 0.0, 1.0));
    return sign * kTravel * (1 - t);
}

qreal AppTabTransitions::Slide::outgoingShift(qreal v) const {
    const qreal t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(v, 0.0, 1.0));
    return -sign * kTravel * t;
}

AppTabTransitions::Slide AppTabTransitions::contiguousSideSlide(bool forward, bool isRtl) {
    return Slide{forward == isRtl ? 1 : -1};
}

AppSlideSwitcher::AppSlideSwitcher(QWidget *parent) : QWidget(parent), anim_(new QVariantAnimation(this)) {
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { place(v.toReal()); });
    // The old child is deleted once the slide ends, so a caller must not keep it for reuse after
    // switching away.
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        if (outgoing_) outgoing_->deleteLater();
        outgoing_ = nullptr;
        place(1);
    });
}

// Takes ownership of the child and may be called during a slide. stop() before the end does not
// emit finished, so the child still sliding out has to be deleted here, before outgoing_ is
// overwritten. The half-arrived child then becomes the outgoing one and starts again from its rest
// position.
void AppSlideSwitcher::switchTo(QWidget *child, bool forward, int durationMs) {
    if (anim_->state() == QAbstractAnimation::Running) {
        anim_->stop();
        if (outgoing_) outgoing_->deleteLater();
    }
    outgoing_ = current_;
    current_ = child;
    child->setParent(this);
    // setParent() hides a widget when it moves it to a new parent, so it must be shown again.
    child->show();
    slide_ = AppTabTransitions::contiguousSideSlide(forward, layoutDirection() == Qt::RightToLeft);
    // With no previous child, no duration or a theme transition that asks to snap, the new child
    // goes straight to its final place and the old one is dropped.
    if (!outgoing_ || durationMs <= 0 || QiroThemeTransitionScope::shouldSnapAnimation(this)) {
        if (outgoing_) outgoing_->deleteLater();
        outgoing_ = nullptr;
        place(1);
        return;
    }
    anim_->setDuration(durationMs);
    anim_->start();
    place(0);
}

// Shifts are fractions of the current width, so a resize during a slide keeps its progress. The
// pointers are QPointers and turn null if a child is deleted elsewhere.
void AppSlideSwitcher::place(qreal v) {
    const int w = width();
    if (current_) current_->setGeometry(int(slide_.incomingShift(v) * w), 0, w, height());
    if (outgoing_) outgoing_->setGeometry(int(slide_.outgoingShift(v) * w), 0, w, height());
}

void AppSlideSwitcher::resizeEvent(QResizeEvent *) {
    place(anim_->state() == QAbstractAnimation::Running ? anim_->currentValue().toReal() : 1);
}

QSize AppSlideSwitcher::sizeHint() const { return current_ ? current_->sizeHint() : QSize(); }

} // namespace qiro::app

/*
 * Paints a rounded status label and two kinds of status dot, one still and one with a pulsing
 * halo. The label takes its colours from the theme by type unless an accent colour replaces them,
 * and measures and paints with the same spacing constants. The pulsing dot derives its phase from
 * elapsed time, while a timer merely requests repaints. That timer follows the dot's visibility,
 * learned from its own show and hide events and from filters on its top-level widget and native
 * window.
 */
#include "shared/widgets/app_status_chip.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_radius.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

// The type's integer value is the index, so the names must keep the enum's order and cover each of
// its values.
QString toString(AppStatusChipType type) {
    static const char *names[] = {"success", "warning", "error", "info", "neutral"};
    return QStringLiteral("AppStatusChipType.") + QLatin1String(names[int(type)]);
}

AppStatusChip::AppStatusChip(QString label, AppStatusChipType type, AppIcon icon, QWidget *parent)
    : QWidget(parent), label_(std::move(label)), type_(type), icon_(icon) {
    setFont(AppTypography::font(13, 600));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(label_);
}

AppStatusChip *AppStatusChip::active(QWidget *p) {
    return new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success, AppIcon::none, p);
}
AppStatusChip *AppStatusChip::inactive(const QString &l, QWidget *p) {
    return new AppStatusChip(l, AppStatusChipType::neutral, AppIcon::none, p);
}
AppStatusChip *AppStatusChip::success(const QString &l, QWidget *p) {
    return new AppStatusChip(l, AppStatusChipType::success, AppIcon::none, p);
}
AppStatusChip *AppStatusChip::warning(const QString &l, QWidget *p) {
    return new AppStatusChip(l, AppStatusChipType::warning, AppIcon::none, p);
}
AppStatusChip *AppStatusChip::error(const QString &l, QWidget *p) {
    return new AppStatusChip(l, AppStatusChipType::error, AppIcon::none, p);
}
AppStatusChip *AppStatusChip::info(QWidget *p) {
    return new AppStatusChip(QStringLiteral("پیشنهاد ویژه"), AppStatusChipType::info, AppIcon::star, p);
}

StatusColors AppStatusChip::colorsFor(AppStatusChipType type, const ThemeData &t) {
    const ThemeStatusColors &st = t.status;
    // The border: the status colour itself, faint on the dark theme.
    const auto border = [&t](const QColor &solid) { return t.isDark ? withOpacity(solid, 0.35) : solid; };
    switch (type) {
    case AppStatusChipType::success:
        // The light theme's success chip keeps its teal border.
        return {st.successSoft, st.onSuccessSoft, t.isDark ? border(st.success) : t.status.active};
    case AppStatusChipType::warning: return {st.warningSoft, st.onWarningSoft, border(st.warning)};
    case AppStatusChipType::error: return {st.dangerSoft, st.onDangerSoft, border(st.danger)};
    case AppStatusChipType::info: return {st.infoSoft, st.onInfoSoft, border(st.info)};
    case AppStatusChipType::neutral:
        return {t.colors.surfaceContainerHighest, t.colors.onSurfaceVariant, t.colors.outlineVariant};
    }
    return {};
}

namespace {
constexpr int kHPad = 10, kVPad = 4, kIcon = 14, kGap = 4;
}

// A 40 px label without an icon gives 40 + 20 + 2 = 62. Painting loses 1 px to the half-pixel
// inset and 20 to the padding, leaving 41, so the label fits with a pixel to spare. An icon adds
// 18.
QSize AppStatusChip::sizeHint() const {
    const int iconW = icon_ == AppIcon::none ? 0 : kIcon + kGap;
    const int h = QFontMetrics(font()).height() + 2 * kVPad;
    return {qCeil(textWidth(label_, font())) + iconW + 2 * kHPad + 2, h};
}

// Leaves 16 px for text besides padding and icon, so a tight layout can squeeze the chip to 36 px,
// or 54 with an icon.
QSize AppStatusChip::minimumSizeHint() const {
    const int iconW = icon_ == AppIcon::none ? 0 : kIcon + kGap;
    return {iconW + 2 * kHPad + 16, sizeHint().height()};
}

// Clearing both opacities returns the chip to the theme-dependent ones, even after a call to the
// other overload.
void AppStatusChip::setAccent(const QColor &color) {
    accent_ = color;
    accentFill_.reset();
    accentBorder_.reset();
    update();
}

// Without a border opacity the chip is painted with no outline.
void AppStatusChip::setAccent(const QColor &color, qreal fillOpacity, std::optional<qreal> borderOpacity) {
    accent_ = color;
    accentFill_ = fillOpacity;
    accentBorder_ = borderOpacity;
    update();
}

void AppStatusChip::paintEvent(QPaintEvent *) {
    const ThemeData &theme = AppTheme::of(this);
    StatusColors c = colorsFor(type_, theme);
    if (accent_ && accentFill_)
        c = {withOpacity(*accent_, *accentFill_), *accent_,
             accentBorder_ ? withOpacity(*accent_, *accentBorder_) : Qt::transparent};
    else if (accent_)
        c = {withOpacity(*accent_, theme.isDark ? 0.2 : 0.12), *accent_,
             theme.isDark ? withOpacity(*accent_, 0.35) : *accent_};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px pen inside the widget; on the bare edge, half of it
    // would be cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = CornerRadii::all(999).path(r);
    p.fillPath(path, c.background);
    if (!accentFill_ || accentBorder_) {
        p.setPen(QPen(c.border, 1));
        p.drawPath(path);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF content = r.adjusted(kHPad, 0, -kHPad, 0);
    if (icon_ != AppIcon::none) {
        const qreal y = r.center().y() - kIcon / 2.0;
        const QRectF ir(rtl ? content.right() - kIcon : content.left(), y, kIcon, kIcon);
        AppIcons::paint(p, icon_, ir, c.foreground, rtl);
        // The text gives up 14 + 4 = 18 px on the icon's side, which is the right one in a
        // right-to-left layout.
        if (rtl)
            content.setRight(content.right() - kIcon - kGap);
        else
            content.setLeft(content.left() + kIcon + kGap);
    }
    drawElidedText(p, content, label_, font(), c.foreground, Qt::AlignLeading | Qt::AlignVCenter, rtl);
}

AppStatusDot::AppStatusDot(bool online, int size, QWidget *parent) : QWidget(parent), online_(online), size_(size) {
    setFixedSize(size, size);
    setOnline(online);
}

void AppStatusDot::setOnline(bool online) {
    online_ = online;
    setAccessibleName(online ? QStringLiteral("سیستم آنلاین") : QStringLiteral("سیستم آفلاین"));
    update();
}

QColor AppStatusDot::colorFor(bool online, const ThemeData &t) { return online ? t.status.success : t.colors.outline; }

void AppStatusDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorFor(online_, AppTheme::of(this)));
    p.drawEllipse(QRectF(0, 0, size_, size_));
}

AppBeaconDot::AppBeaconDot(int size, QColor color, bool active, std::optional<QColor> border, QWidget *parent)
    : QWidget(parent), size_(size), color_(color), active_(active), border_(border) {
    // The clock must be running before a paint reads its elapsed time.
    phase_.start();
    setActive(active);
}

void AppBeaconDot::setActive(bool active) {
    active_ = active;
    // The pulsing square keeps room for the whole halo; a still dot takes only its own size.
    const int box = active ? qCeil(size_ * 2.2) : size_;
    // The halo peaks at 2.2 times the dot: size 8 needs 17.6 and gets an 18 px box. Switching the
    // state therefore also changes the space the dot takes in its layout.
    setFixedSize(box, box);
    syncPulse();
    update();
}

void AppBeaconDot::setColor(const QColor &color) {
    color_ = color;
    update();
}

void AppBeaconDot::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The native window may not exist before the widget is shown, so the filters are refreshed
    // here, and before syncPulse, which reads the window they store.
    watchWindow();
    syncPulse();
}

void AppBeaconDot::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    syncPulse();
}

void AppBeaconDot::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A new parent can mean another top-level widget, so the filters have to move with the dot.
    if (e->type() == QEvent::ParentChange) {
        watchWindow();
        syncPulse();
    }
}

// The top-level widget tells of minimising, its native window of being
// exposed; a dot deep inside a page sees neither, so it listens to both.
void AppBeaconDot::watchWindow() {
    QWidget *top = window();
    // The old filter comes off before the new one goes on, so a former window stops reporting to
    // this dot.
    if (top != topLevel_) {
        if (topLevel_) topLevel_->removeEventFilter(this);
        topLevel_ = top;
        if (top && top != this) top->installEventFilter(this);
    }
    QWindow *handle = top ? top->windowHandle() : nullptr;
    if (handle != window_) {
        if (window_) window_->removeEventFilter(this);
        window_ = handle;
        if (handle) handle->installEventFilter(this);
    }
}

bool AppBeaconDot::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        // Handled after the event has changed the window's state.
        QMetaObject::invokeMethod(
            this, [this] { syncPulse(); }, Qt::QueuedConnection);
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void AppBeaconDot::syncPulse() {
    const QWidget *top = window();
    // With no native window known yet, the exposure test is skipped rather than counted as hidden.
    // The timer is started only when stopped, since a restart on each expose event would push the
    // next frame back.
    const bool seen = active_ && isVisible() && top && !top->isMinimized() && (!window_ || window_->isExposed());
    if (seen && !frames_.isActive())
        frames_.start(kFrameMs, Qt::CoarseTimer, this);
    else if (!seen && frames_.isActive())
        frames_.stop();
}

void AppBeaconDot::timerEvent(QTimerEvent *e) {
    if (e->timerId() != frames_.timerId()) {
        QWidget::timerEvent(e);
        return;
    }
    // Scrolled or clipped away: nothing to draw this frame.
    if (!visibleRegion().isEmpty()) update();
}

void AppBeaconDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const qreal r = size_ / 2.0;
    p.setPen(Qt::NoPen);
    if (active_) {
        // Because the phase comes from the clock, dropped frames do not slow the pulse. Halfway, t
        // = 0.5 gives e = 0.75, scale 1.9 and opacity 0.1625. Near t = 1 the halo has almost faded
        // out, which hides its jump back to the dot's size.
        const qreal t = qreal(phase_.elapsed() % kPulseMs) / kPulseMs;
        const qreal e = 1 - (1 - t) * (1 - t); // ease-out quadratic
        const qreal scale = 1.0 + 1.2 * e;
        p.setBrush(withOpacity(color_, 0.65 * (1 - e)));
        p.drawEllipse(c, r * scale, r * scale);
    }
    // Glow: 45 % of the colour, spread 0.5 and blurred over 4 px around the dot.
    const qreal spread = r + 0.5, blur = 4;
    QRadialGradient glow(c, spread + blur);
    glow.setColorAt(0, withOpacity(color_, 0.45));
    // For size 8, spread is 4.5 and the outer radius 8.5, so the full glow holds to 2.5 / 8.5,
    // about 0.29, then fades to nothing at the rim. The max keeps this stop from turning negative
    // for dots under 3 px.
    glow.setColorAt(std::max<qreal>(0, spread - blur / 2) / (spread + blur), withOpacity(color_, 0.45));
    glow.setColorAt(1, withOpacity(color_, 0));
    p.setBrush(glow);
    p.drawEllipse(c, spread + blur, spread + blur);
    // Drawn last, the solid dot covers the middle of halo and glow. Its pen straddles the edge and
    // reaches 0.75 px beyond the radius.
    p.setBrush(color_);
    p.setPen(QPen(border_.value_or(AppTheme::of(this).colors.surface), 1.5));
    p.drawEllipse(c, r, r);
}

} // namespace qiro::app

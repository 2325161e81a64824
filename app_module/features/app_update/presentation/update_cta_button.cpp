/*
 * Shows a bar for installing an update that is already downloaded, and starts the installation
 * when it is clicked. Each stateChanged signal runs sync(), which decides visibility, height and
 * spinner and announces a version not yet announced. A click goes through triggerInstall() to the
 * notifier, and the resulting state comes back through sync(). The three animations hold no
 * drawing code: they request repaints, and paintEvent() reads their current values. The button
 * also tells the window's overlay host when its placement may have changed, because the host drops
 * its own bar where this one is placed.
 */
#include "features/app_update/presentation/update_cta_button.h"

#include "common/async/spawn.h"
#include "core/theme/app_theme.h"
#include "core/update/app_update_notifier.h"
#include "features/app_update/presentation/update_views.h"
#include "shared/responsive/app_animation_settings.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace qiro::app {

namespace {

constexpr int kDesktopHeight = 48;
constexpr int kMobileHeight = 58;
// Used by sizeHint() to reserve room and by paintEvent() to place the error text, so both must
// take it from here.
constexpr int kMessageGap = 4;

QColor blend(const QColor &a, const QColor &b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

} // namespace

QString telegramUpdateCtaVariantName(TelegramUpdateCtaVariant variant) {
    return variant == TelegramUpdateCtaVariant::mobileBottomDock ? QStringLiteral("mobileBottomDock")
                                                                 : QStringLiteral("desktopSidebar");
}

TelegramUpdateCtaButton::TelegramUpdateCtaButton(AppUpdateNotifier &notifier, TelegramUpdateCtaVariant variant,
                                                 QWidget *parent)
    : QWidget(parent), notifier_(notifier), variant_(variant) {
    setObjectName(variant == TelegramUpdateCtaVariant::mobileBottomDock
                      ? QStringLiteral("telegram_update_cta_mobile")
                      : QStringLiteral("telegram_update_cta_desktop"));
    setLayoutDirection(Qt::RightToLeft);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    sheen_.setDuration(900);
    sheen_.setStartValue(0.0);
    sheen_.setEndValue(1.0);
    connect(&sheen_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    spin_.setDuration(900);
    spin_.setStartValue(0.0);
    spin_.setEndValue(360.0);
    // -1 repeats without end; sync() stops it when the installation ends or the bar is hidden.
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // No start and end values here: animateHover() sets them, since they depend on where the last
    // swap stood.
    swap_.setDuration(180);
    swap_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&swap_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&notifier_, &AppUpdateNotifier::stateChanged, this, &TelegramUpdateCtaButton::sync);
    // The update may have become ready before this widget existed, so the first state is read
    // without waiting for a signal.
    sync();
    // Once the shell that holds it is in the window.
    QTimer::singleShot(0, this, &TelegramUpdateCtaButton::tellOverlay);
}

// placementChanged() refreshes on a later turn of the event loop, when this button is no longer
// among the window's children and is not counted as placed.
TelegramUpdateCtaButton::~TelegramUpdateCtaButton() {
    // The window's own bar takes a ready update back once no shell shows this one.
    if (overlay_) overlay_->placementChanged();
}

// Looks the host up on demand. A button without a parent is its own window and finds none, so
// event() tries again when it is reparented or shown.
void TelegramUpdateCtaButton::tellOverlay() {
    if (!overlay_ && window()) overlay_ = window()->findChild<UpdateOverlayHost *>();
    if (overlay_) overlay_->placementChanged();
}

bool TelegramUpdateCtaButton::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) tellOverlay();
    return QWidget::event(event);
}

QString TelegramUpdateCtaButton::label() const {
    if (variant_ == TelegramUpdateCtaVariant::mobileBottomDock) return QStringLiteral("بروزرسانی برنامه");
    return QStringLiteral("نصب بروزرسانی و راه‌اندازی مجدد");
}

bool TelegramUpdateCtaButton::isInstalling() const { return notifier_.state().status == AppUpdateStatus::installing; }

// A finished animation keeps its last value, so anything but a running sweep is reported as 0,
// which paintEvent() skips.
qreal TelegramUpdateCtaButton::sheenValue() const {
    return sheen_.state() == QAbstractAnimation::Running ? sheen_.currentValue().toReal() : 0.0;
}

int TelegramUpdateCtaButton::barHeight() const {
    return variant_ == TelegramUpdateCtaVariant::mobileBottomDock ? kMobileHeight : kDesktopHeight;
}

// Empty under the same conditions in which sync() hides the bar. On the desktop a wrapped error
// adds to the height: text 36 px high gives 48 + 36 + 4 = 88.
QSize TelegramUpdateCtaButton::sizeHint() const {
    const AppUpdateState &s = notifier_.state();
    if (!s.isReadyToInstall() || !s.updateInfo || s.updateInfo->isBreaking) return {0, 0};
    int h = barHeight();
    if (variant_ == TelegramUpdateCtaVariant::desktopSidebar && !s.errorMessage.isEmpty()) {
        QFont f = font();
        f.setPixelSize(12);
        const int w = std::max(120, width() > 0 ? width() : 240);
        // The font size and word wrap must match those in paintEvent(), or the text would not fit
        // the height reserved for it.
        h += QFontMetrics(f).boundingRect(QRect(0, 0, w, 400), Qt::TextWordWrap, s.errorMessage).height() + kMessageGap;
    }
    return {240, h};
}

void TelegramUpdateCtaButton::sync() {
    const AppUpdateState &s = notifier_.state();
    // A breaking release is the mandatory screen's, never an optional install.
    const bool shown = s.isReadyToInstall() && s.updateInfo.has_value() && !s.updateInfo->isBreaking;
    if (!shown) {
        // A version that becomes ready again is announced again.
        announced_.clear();
        spin_.stop();
        setFixedHeight(0);
        hide();
        return;
    }
    // Measured again on each state change, because an error message that comes or goes changes the
    // height.
    setFixedHeight(sizeHint().height());
    show();
    if (isInstalling()) {
        if (spin_.state() != QAbstractAnimation::Running) spin_.start();
    } else {
        spin_.stop();
    }
    const QString version = s.updateInfo->latestVersion;
    if (version != announced_) {
        // Set before the timer fires, so a second state change in the meantime does not announce
        // the version twice.
        announced_ = version;
        QPointer<TelegramUpdateCtaButton> self(this);
        // Copied now, as the notifier's state may have changed by the time the timer runs.
        const common::json::Json metadata{{"version", version.toStdString()},
                                          {"platform", s.updateInfo->platform.toStdString()},
                                          {"installer_type", s.updateInfo->installerType.toStdString()}};
        QTimer::singleShot(0, this, [self, metadata] {
            if (!self) return;
            self->notifier_.trackView(QStringLiteral("telegram_cta_") + telegramUpdateCtaVariantName(self->variant_),
                                      metadata);
            self->triggerSheenIfAllowed();
        });
    }
    update();
}

void TelegramUpdateCtaButton::triggerSheenIfAllowed() {
    if (AppAnimationSettings::current()->animationsDisabled()) return;
    // start() does nothing on a running animation; stopping first makes the sweep begin again from
    // the edge.
    sheen_.stop();
    sheen_.start();
}

qreal TelegramUpdateCtaButton::hoverMix() const {
    if (swap_.state() == QAbstractAnimation::Running) return swap_.currentValue().toReal();
    return hovered_ ? 1.0 : 0.0;
}

// The caller reads hoverMix() before it flips hovered_, and passes it in because stop() would make
// the mix jump to an end. Leaving at 0.6 thus runs from 0.6 back to 0, not from 1.
void TelegramUpdateCtaButton::animateHover(qreal from) {
    swap_.stop();
    if (AppAnimationSettings::current()->animationsDisabled()) {
        update();
        return;
    }
    swap_.setStartValue(from);
    swap_.setEndValue(hovered_ ? 1.0 : 0.0);
    swap_.start();
}

void TelegramUpdateCtaButton::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    if (variant_ != TelegramUpdateCtaVariant::desktopSidebar || hovered_) return;
    const qreal from = hoverMix();
    hovered_ = true;
    triggerSheenIfAllowed();
    animateHover(from);
}

void TelegramUpdateCtaButton::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (!hovered_) return;
    const qreal from = hoverMix();
    hovered_ = false;
    animateHover(from);
}

void TelegramUpdateCtaButton::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    // Releasing outside the widget cancels the click, as with an ordinary button.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The bar sits at the bottom of the widget; a click on the error text above it installs
    // nothing.
    const QRect bar(0, height() - barHeight(), width(), barHeight());
    if (bar.contains(event->position().toPoint())) triggerInstall();
}

void TelegramUpdateCtaButton::triggerInstall() {
    const AppUpdateState &s = notifier_.state();
    // A second click during an installation is ignored.
    if (!s.updateInfo || s.status == AppUpdateStatus::installing) return;
    notifier_.trackClick(QStringLiteral("telegram_cta_install_") + telegramUpdateCtaVariantName(variant_),
                         common::json::Json{{"version", s.updateInfo->latestVersion.toStdString()},
                                            {"platform", s.updateInfo->platform.toStdString()},
                                            {"installer_type", s.updateInfo->installerType.toStdString()}});
    QPointer<TelegramUpdateCtaButton> self(this);
    AppUpdateNotifier *notifier = &notifier_;
    common::spawn(
        [self, notifier]() -> QCoro::Task<void> {
            // The notifier is captured by itself, since the widget may be gone when this returns;
            // self is needed only for the signal.
            co_await notifier->installUpdate();
            // Still here: the installation did not take the app away.
            if (self && !notifier->state().errorMessage.isEmpty())
                emit self->installFailed(notifier->state().errorMessage);
        },
        QStringLiteral("update install"));
}

void TelegramUpdateCtaButton::paintEvent(QPaintEvent *) {
    const AppUpdateState &s = notifier_.state();
    if (!s.isReadyToInstall()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &theme = AppTheme::of(this);
    const QColor primary = theme.colors.primary;
    const QColor accent = blend(primary, theme.status.success, 0.35);
    const bool desktop = variant_ == TelegramUpdateCtaVariant::desktopSidebar;
    const qreal radius = desktop ? 12 : 0;
    if (desktop && !s.errorMessage.isEmpty()) {
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(theme.status.danger);
        p.drawText(QRect(0, 0, width(), height() - barHeight() - kMessageGap),
                   Qt::TextWordWrap | Qt::AlignRight | Qt::AlignVCenter, s.errorMessage);
    }
    const QRectF bar(0, height() - barHeight(), width(), barHeight());
    QPainterPath shape;
    shape.addRoundedRect(bar, radius, radius);
    // A glow of the primary colour rising 2 px above the bar.
    paintSoftShadow(p, shape, withOpacity(primary, 0.34), 14, QPointF(0, -2));
    // The gradient runs from right to left; hovering swaps its ends over 180 ms.
    const qreal mix = hoverMix();
    QLinearGradient fill(bar.topRight(), bar.topLeft());
    fill.setColorAt(0, blend(primary, accent, mix));
    // The two ends mirror each other: at a mix of 0.5 both have the same colour, and at 1 they
    // have changed places.
    fill.setColorAt(1, blend(accent, primary, mix));
    p.fillPath(shape, fill);
    const qreal t = sheenValue();
    if (t > 0 && t < 1) {
        p.save();
        p.setClipPath(shape);
        // The light is as wide as the bar and travels from -1.2 to +1.2 widths, so it starts and
        // ends wholly outside. On a 300 px bar, t = 0.25 gives a shift of -180 and t = 0.5 centres
        // it.
        const qreal shift = (2.4 * t - 1.2) * bar.width();
        QLinearGradient light(bar.left() + shift, 0, bar.right() + shift, 0);
        const QColor shine = theme.colors.onPrimary;
        light.setColorAt(0, withOpacity(shine, 0));
        light.setColorAt(0.5, withOpacity(shine, 0.22));
        light.setColorAt(1, withOpacity(shine, 0));
        p.fillRect(bar, light);
        p.restore();
    }
    // Content, centred: spinner or icon, then the label.
    QFont f = font();
    f.setPixelSize(desktop ? 14 : 15);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    const QString text = label();
    const int iconSize = isInstalling() ? 22 : 25;
    const int gap = 12;
    // Leaves 12 px free at each side: a 240 px bar with the 25 px icon has 240 - 25 - 12 - 24 =
    // 179 px for text, and a longer label is elided.
    const int available = int(bar.width()) - iconSize - gap - 24;
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, available));
    const int textWidth = p.fontMetrics().horizontalAdvance(shown);
    const int total = iconSize + gap + textWidth;
    // Laid out from the right, icon first. With 100 px of text the total is 137, so on a 240 px
    // bar the icon spans 163.5 to 188.5 and the text 51.5 to 151.5.
    const qreal right = bar.center().x() + total / 2.0;
    const QRectF iconBox(right - iconSize, bar.center().y() - iconSize / 2.0, iconSize, iconSize);
    if (isInstalling()) {
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree, anticlockwise; the negative start turns the
        // three-quarter arc clockwise.
        const int start = int(spin_.currentValue().toReal() * 16);
        p.drawArc(iconBox.adjusted(2, 2, -2, -2), -start, 270 * 16);
    } else {
        AppIcons::paint(p, AppIcon::refresh, iconBox, Qt::white);
    }
    p.setPen(Qt::white);
    p.drawText(QRectF(iconBox.left() - gap - textWidth, bar.top(), textWidth, bar.height()),
               Qt::AlignVCenter | Qt::AlignRight, shown);
}

} // namespace qiro::app

#include "shared/widgets/app_button.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/theme/app_radius.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
constexpr qreal kButtonIcon = 20, kButtonGap = 8, kButtonPadH = 20;
} // namespace

AppButton::AppButton(const QString &label, AppButtonType type, AppIcon icon, QWidget *parent)
    : QAbstractButton(parent), type_(type), icon_(icon), spin_(new QVariantAnimation(this)) {
    setText(label);
    setFont(AppTypography::font(14, 600));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(label);
    setToolTipDuration(-1);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_ && !loading_) onPressed_();
    });
}

void AppButton::setLoading(bool loading) {
    loading_ = loading;
    if (loading)
        spin_->start();
    else
        spin_->stop();
    update();
}

void AppButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    setEnabled(bool(onPressed_));
}

void AppButton::setFullWidth(bool fullWidth) {
    fullWidth_ = fullWidth;
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

void AppButton::setMaxWidth(std::optional<int> maxWidth) {
    maxWidth_ = maxWidth;
    setMaximumWidth(maxWidth ? std::max(0, *maxWidth) : QWIDGETSIZE_MAX);
    updateGeometry();
}

Qt::Alignment AppButton::layoutAlignment() const {
    if (!maxWidth_ || !alignment_) return {};
    return *alignment_ & Qt::AlignHorizontal_Mask;
}

void AppButton::addTo(QBoxLayout *layout, AppButton *button, int stretch) {
    layout->addWidget(button, stretch, button->layoutAlignment());
}

void AppButton::setLabelAnimated(const QString &label, int durationMs) {
    if (label == text()) return;
    if (!labelFade_) {
        labelFade_ = new QVariantAnimation(this);
        labelFade_->setStartValue(0.0);
        labelFade_->setEndValue(1.0);
        connect(labelFade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(labelFade_, &QVariantAnimation::finished, this, [this] {
            fadingLabel_.clear();
            update();
        });
    }
    labelFade_->stop();
    fadingLabel_ = text();
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    labelFade_->setDuration(std::max(1, durationMs));
    labelFade_->start();
}

bool AppButton::isLabelFading() const { return labelFade_ && labelFade_->state() == QAbstractAnimation::Running; }

PrimaryButton::PrimaryButton(const QString &label, bool isLoading, QWidget *parent)
    : AppButton(label, AppButtonType::primary, AppIcon::none, parent) {
    setLoading(isLoading);
}

PrimaryButton::PrimaryButton(const QString &label, std::function<void()> onPressed, bool loading, QWidget *parent)
    : PrimaryButton(label, loading, parent) {
    setOnPressed(std::move(onPressed));
}

qreal AppButton::iconsWidth() const {
    qreal w = 0;
    if (icon_ != AppIcon::none) w += kButtonIcon + kButtonGap;
    if (trailing_ != AppIcon::none) w += kButtonGap + kButtonIcon;
    return w;
}

QSize AppButton::sizeHint() const {
    // The ai button paints 2 px in from each side to leave room for its glow.
    const int glow = type_ == AppButtonType::ai ? 4 : 0;
    const int w = std::max(64, qCeil(textWidth(text(), font()) + iconsWidth()) + 2 * int(kButtonPadH) + glow);
    if (!maxWidth_) return {w, height_};
    // A full-width button placed by its alignment asks for all of its maximum.
    return {fullWidth_ ? *maxWidth_ : std::min(w, *maxWidth_), height_};
}

QSize AppButton::minimumSizeHint() const { return {std::min(64, maxWidth_.value_or(64)), height_}; }

void AppButton::mousePressEvent(QMouseEvent *e) {
    if (loading_) return e->accept();
    QAbstractButton::mousePressEvent(e);
}

void AppButton::mouseReleaseEvent(QMouseEvent *e) {
    if (loading_) return e->accept();
    QAbstractButton::mouseReleaseEvent(e);
}

void AppButton::keyPressEvent(QKeyEvent *e) {
    if (loading_) return e->accept();
    QAbstractButton::keyPressEvent(e);
}

AppButton::Colors AppButton::colors() const {
    const ThemeData &t = AppTheme::of(this);
    const ColorScheme &s = t.colors;
    Colors c{Qt::transparent, s.onSurface, Qt::transparent, s.onPrimary};
    switch (type_) {
    case AppButtonType::primary: c = {s.primary, Qt::white, Qt::transparent, s.onPrimary}; break;
    case AppButtonType::secondary:
        c = {s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface, s.onSurface, Qt::transparent,
             s.primary};
        break;
    case AppButtonType::outline: c = {Qt::transparent, s.onSurface, s.outlineVariant, s.primary}; break;
    case AppButtonType::text: c = {Qt::transparent, s.primary, Qt::transparent, s.primary}; break;
    case AppButtonType::danger: c = {s.error, s.onError, Qt::transparent, s.onPrimary}; break;
    case AppButtonType::dangerText: c = {Qt::transparent, s.error, Qt::transparent, s.error}; break;
    case AppButtonType::dangerOutline: c = {Qt::transparent, s.error, s.error, s.error}; break;
    case AppButtonType::success: c = {s.primary, s.onPrimary, Qt::transparent, s.onPrimary}; break;
    case AppButtonType::ai: c = {s.tertiary, s.onTertiary, Qt::transparent, s.onPrimary}; break;
    }
    if (fill_ && c.bg.alpha() > 0) c.bg = fill_(t);
    if (border_ && c.border.alpha() > 0) c.border = border_(t);
    if (!isEnabled()) {
        // The standard disabled look: a faint fill or border, faint text.
        if (c.bg.alpha() > 0) c.bg = withOpacity(s.onSurface, 0.12);
        if (c.border.alpha() > 0) c.border = withOpacity(s.onSurface, 0.12);
        c.fg = withOpacity(s.onSurface, 0.38);
    } else if (isDown() && c.bg.alpha() > 0) {
        c.bg = c.bg.darker(108);
    }
    return c;
}

QColor AppButton::backgroundColor() const { return colors().bg; }
QColor AppButton::foregroundColor() const { return colors().fg; }
QColor AppButton::borderColor() const { return colors().border; }
QColor AppButton::spinnerColor() const { return colors().spinner; }
QColor AppButton::iconColor() const { return iconColor_ && isEnabled() ? iconColor_(AppTheme::of(this)) : colors().fg; }

QRectF AppButton::labelRect() const {
    QRectF r(rect());
    if (type_ == AppButtonType::ai) r.adjust(2, 0, -2, 0); // as painted, beside the glow
    const qreal avail = std::max<qreal>(0, r.width() - 2 * kButtonPadH - iconsWidth());
    const qreal tw = std::min<qreal>(textWidth(text(), font()), avail);
    const qreal total = tw + iconsWidth();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The row is centred; the leading icon stands at the reading start.
    const qreal start = r.center().x() - total / 2;
    const qreal lead = icon_ != AppIcon::none ? kButtonIcon + kButtonGap : 0;
    const qreal x = rtl ? start + total - lead - tw : start + lead;
    return {x, r.top(), tw, r.height()};
}

bool AppButton::isLabelElided() const { return labelRect().width() + 0.5 < textWidth(text(), font()); }

void AppButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colors c = colors();
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (type_ == AppButtonType::ai) r.adjust(2, 1, -2, -3); // room for the glow below
    const QPainterPath path = (pill_ ? AppRadius::pillBorder : AppRadius::mdBorder).path(r);
    if (type_ == AppButtonType::ai && isEnabled())
        paintSoftShadow(p, path, withOpacity(AppTheme::of(this).hues.violet, 0.5), 6, {0, 2});
    p.fillPath(path, c.bg);
    if (c.border.alpha() > 0) {
        p.setPen(QPen(c.border, 1));
        p.drawPath(path);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto drawContent = [&](const QString &label, qreal opacity) {
        if (opacity <= 0) return;
        p.setOpacity(opacity);
        const qreal avail = std::max<qreal>(0, r.width() - 2 * kButtonPadH - iconsWidth());
        const qreal tw = std::min<qreal>(textWidth(label, font()), avail);
        const qreal total = tw + iconsWidth();
        const qreal start = r.center().x() - total / 2;
        const qreal iy = r.center().y() - kButtonIcon / 2;
        // Reading order: leading icon, label, trailing icon (mirrored in RTL).
        qreal cursor = rtl ? start + total : start;
        auto place = [&](qreal w) {
            const qreal x = rtl ? cursor - w : cursor;
            cursor = rtl ? cursor - w : cursor + w;
            return x;
        };
        const QColor iconFg = iconColor();
        if (icon_ != AppIcon::none) {
            AppIcons::paint(p, icon_, QRectF(place(kButtonIcon), iy, kButtonIcon, kButtonIcon), iconFg, rtl);
            place(kButtonGap);
        }
        const qreal tx = place(tw);
        drawElidedText(p, QRectF(tx, r.top(), tw + 1, r.height()), label, font(), c.fg, Qt::AlignCenter, rtl);
        if (trailing_ != AppIcon::none) {
            place(kButtonGap);
            AppIcons::paint(p, trailing_, QRectF(place(kButtonIcon), iy, kButtonIcon, kButtonIcon), iconFg, rtl);
        }
    };
    if (loading_) {
        // The content keeps its place but is invisible; the spinner sits over it.
        const qreal s = 20;
        const QRectF sr(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
        p.setPen(QPen(c.spinner, spinnerStroke_, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(sr, int(-spin_->currentValue().toDouble() * 16), 270 * 16);
        return;
    }
    if (isLabelFading() && !fadingLabel_.isNull()) {
        const qreal v = labelFade_->currentValue().toReal();
        drawContent(fadingLabel_, 1.0 - v);
        drawContent(text(), v);
    } else {
        drawContent(text(), 1.0);
    }
    p.setOpacity(1.0);
}

} // namespace qiro::app

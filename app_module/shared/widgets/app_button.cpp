#include "shared/widgets/app_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/theme/app_radius.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

AppButton::AppButton(const QString &label, AppButtonType type, AppIcon icon, QWidget *parent)
    : QAbstractButton(parent), type_(type), icon_(icon), spin_(new QVariantAnimation(this)) {
    setText(label);
    setFont(AppTypography::font(14, 600));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(label);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AppButton::setLoading(bool loading) {
    loading_ = loading;
    if (loading)
        spin_->start();
    else
        spin_->stop();
    update();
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
    setSpinnerStroke(2);
    setLoading(isLoading);
}

PrimaryButton::PrimaryButton(const QString &label, std::function<void()> onPressed, bool loading, QWidget *parent)
    : PrimaryButton(label, loading, parent) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_ && !this->isLoading()) onPressed_();
    });
    setOnPressed(std::move(onPressed));
}

void PrimaryButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    setEnabled(bool(onPressed_));
}

QSize AppButton::sizeHint() const {
    const int iconW = icon_ == AppIcon::none ? 0 : 20 + 8;
    return {std::max(64, qCeil(textWidth(text(), font())) + iconW + 40), height_};
}

QSize AppButton::minimumSizeHint() const { return {64, height_}; }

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

void AppButton::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    QColor bg = Qt::transparent, fg, border = Qt::transparent;
    switch (type_) {
    case AppButtonType::primary:
        bg = t.colors.primary;
        fg = Qt::white;
        break;
    case AppButtonType::danger:
        bg = t.colors.error;
        fg = Qt::white;
        break;
    case AppButtonType::secondary:
        bg = withOpacity(t.colors.primary, t.isDark ? 0.18 : 0.12);
        fg = t.isDark ? QColor(0x7FD4B8) : QColor(0x2E8B6E);
        break;
    case AppButtonType::outline:
        fg = t.colors.onSurface;
        border = t.colors.outlineVariant;
        break;
    case AppButtonType::text: fg = t.colors.primary; break;
    }
    if (fill_ && bg.alpha() > 0) bg = fill_(t);
    if (!enabled) {
        if (bg.alpha() > 0) bg = withOpacity(t.colors.onSurface, 0.12);
        fg = withOpacity(t.colors.onSurface, 0.38);
    } else if (isDown() && bg.alpha() > 0) {
        bg = bg.darker(108);
    }
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = (pill_ ? AppRadius::pillBorder : AppRadius::mdBorder).path(r);
    p.fillPath(path, bg);
    if (border.alpha() > 0) {
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }
    if (loading_) {
        const qreal s = 20;
        QRectF sr(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
        p.setPen(QPen(fg, spinnerStroke_, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(sr, int(-spin_->currentValue().toDouble() * 16), 270 * 16);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto drawLabel = [&](const QString &label, qreal opacity) {
        if (opacity <= 0) return;
        p.setOpacity(opacity);
        const qreal tw = std::min<qreal>(textWidth(label, font()), r.width() - 24);
        const qreal iw = icon_ == AppIcon::none ? 0 : 20;
        const qreal gap = iw > 0 ? 8 : 0;
        const qreal total = tw + iw + gap;
        qreal x = r.center().x() - total / 2;
        if (iw > 0) {
            const QRectF ir(rtl ? x + tw + gap : x, r.center().y() - iw / 2, iw, iw);
            AppIcons::paint(p, icon_, ir, fg, rtl);
        }
        const QRectF tr(rtl ? x : x + iw + gap, r.top(), tw + 1, r.height());
        drawElidedText(p, tr, label, font(), fg, Qt::AlignCenter, rtl);
    };
    if (isLabelFading() && !fadingLabel_.isNull()) {
        const qreal v = labelFade_->currentValue().toReal();
        drawLabel(fadingLabel_, 1.0 - v);
        drawLabel(text(), v);
    } else {
        drawLabel(text(), 1.0);
    }
    p.setOpacity(1.0);
}

} // namespace qiro::app

#include "shared/components/app_back_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
constexpr int kArrowLabelled = 18, kArrowAlone = 20, kGap = 6, kPadH = 10, kHeight = 36;

QColor muted(const ThemeData &t) { return t.isDark ? QColor(0x94, 0xA3, 0xB8) : QColor(0x64, 0x74, 0x8B); }
QFont labelFont() { return AppTypography::font(13, 500); }
} // namespace

AppBackButton::AppBackButton(std::optional<QString> label, std::optional<QString> fallbackPath, AppBackButtonVariant,
                             QWidget *parent)
    : QAbstractButton(parent), label_(std::move(label)), fallbackPath_(std::move(fallbackPath)) {
    setObjectName(QStringLiteral("app_back_button"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(label_ ? QString() : QStringLiteral("بازگشت"));
    setAccessibleName(label_.value_or(QStringLiteral("بازگشت")));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_)
            onPressed_();
        else
            handlePop();
    });
}

QString AppBackButton::parentPath(const QString &location) {
    const QString path = location.section(QLatin1Char('?'), 0, 0);
    static const QStringList authPages = {QStringLiteral("/forgot-password"), QStringLiteral("/reset-password"),
                                          QStringLiteral("/otp-verify")};
    if (authPages.contains(path)) return QStringLiteral("/signin");
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() <= 1) return QStringLiteral("/dashboard");
    return QLatin1Char('/') + parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
}

void AppBackButton::handlePop() {
    if (!router_) return;
    if (router_->canPop()) {
        router_->pop();
        return;
    }
    router_->go(fallbackPath_.value_or(parentPath(router_->location())));
}

QSize AppBackButton::sizeHint() const {
    if (!label_) return {kHeight + 4, kHeight + 4};
    const int text = QFontMetrics(labelFont()).horizontalAdvance(*label_);
    return {kPadH + kArrowLabelled + kGap + text + kPadH, kHeight};
}

void AppBackButton::enterEvent(QEnterEvent *) {
    hover_ = true;
    update();
}

void AppBackButton::leaveEvent(QEvent *) {
    hover_ = false;
    update();
}

void AppBackButton::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor c = muted(t);
    if (hover_ || isDown()) {
        QPainterPath bg;
        if (label_)
            bg.addRoundedRect(QRectF(rect()), 8, 8);
        else
            bg.addEllipse(QRectF(rect()));
        p.fillPath(bg, withOpacity(t.colors.onSurface, isDown() ? 0.1 : 0.06));
    }
    if (!label_) {
        const QRectF ir((width() - kArrowAlone) / 2.0, (height() - kArrowAlone) / 2.0, kArrowAlone, kArrowAlone);
        AppIcons::paint(p, AppIcon::arrowBack, ir, c, rtl);
        return;
    }
    // Arrow first in reading order, then the label.
    const qreal y = (height() - kArrowLabelled) / 2.0;
    const qreal arrowX = rtl ? width() - kPadH - kArrowLabelled : kPadH;
    AppIcons::paint(p, AppIcon::arrowBack, QRectF(arrowX, y, kArrowLabelled, kArrowLabelled), c, rtl);
    p.setFont(labelFont());
    p.setPen(c);
    const QRectF textRect =
        rtl ? QRectF(kPadH, 0, arrowX - kGap - kPadH, height())
            : QRectF(arrowX + kArrowLabelled + kGap, 0, width() - arrowX - kArrowLabelled - kGap - kPadH, height());
    p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), *label_);
}

} // namespace qiro::app

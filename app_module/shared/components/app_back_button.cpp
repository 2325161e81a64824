/*
 * Draws the back control and carries out its back step. A click runs the handler set by the
 * caller, or else handlePop(), which tries a direct router pop on a narrow window, then the shell,
 * then the router's stack, and last a path change. handlePop() is a coroutine that may suspend in
 * the shell, so the button can be gone before it resumes. Hover and press feed one animated
 * number, surface_, from which paintEvent() takes the strength of the background.
 */
#include "shared/components/app_back_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

#include "common/async/spawn.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/route_paths.h"
#include "core/ui_presentation/router.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
constexpr int kArrowLabelled = 18, kArrowAlone = 20, kGap = 6, kPadH = 10, kHeight = 36, kRadius = 8;

QColor muted(const ThemeData &t) { return t.colors.onSurfaceVariant; }
QFont labelFont() { return AppTypography::font(13, 500); }
int labelLineHeight() { return qCeil(QFontMetricsF(labelFont()).height() * 1.2); }
} // namespace

AppBackButton::AppBackButton(std::optional<QString> label, std::optional<QString> fallbackPath,
                             AppBackButtonVariant variant, QWidget *parent)
    : QAbstractButton(parent), label_(std::move(label)), fallbackPath_(std::move(fallbackPath)), variant_(variant) {
    setObjectName(QStringLiteral("app_back_button"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(label_ ? QString() : QStringLiteral("بازگشت"));
    setAccessibleName(label_.value_or(QStringLiteral("بازگشت")));
    // A custom handler bypasses handlePop(), so backHandled() is not emitted on that path.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_) {
            onPressed_();
            return;
        }
        common::spawn(handlePop(), QStringLiteral("back button"));
    });
    // Qt updates isDown() before it emits either signal, so one slot can serve both and read the
    // new state itself.
    connect(this, &QAbstractButton::pressed, this, &AppBackButton::animateSurface);
    connect(this, &QAbstractButton::released, this, &AppBackButton::animateSurface);
}

int AppBackButton::windowWidth() const { return window() ? window()->width() : width(); }

bool AppBackButton::hasDesktopSidebar() const { return shell_.hasDesktopSidebar && shell_.hasDesktopSidebar(this); }

QCoro::Task<void> AppBackButton::handlePop() {
    QPointer<AppBackButton> self(this);
    const auto finish = [self] {
        // Taking the step may delete the page and this button with it; the guard then drops the
        // signal.
        if (self) emit self->backHandled();
    };
    // A narrow window without the side bar: the page under this one is the way back.
    const bool narrowPop = windowWidth() < kWideWindow && !hasDesktopSidebar() && router_ && router_->canPop() &&
                           !(shell_.wouldPopToHub && shell_.wouldPopToHub(this));
    if (narrowPop) {
        router_->pop();
        finish();
        co_return;
    }
    if (shell_.pop) {
        // The copy lives in the coroutine frame, so replacing shell_ or deleting the button during
        // the wait cannot destroy the function that is still running.
        auto shellPop = shell_.pop;
        const std::optional<QString> fallback = fallbackPath_;
        const bool taken = co_await shellPop(this, fallback);
        if (taken) {
            finish();
            co_return;
        }
    }
    // The steps below read members, which is valid only if the button outlived the wait.
    if (!self) co_return;
    if (!router_) {
        finish();
        co_return;
    }
    if (router_->canPop() && router_->pop()) {
        finish();
        co_return;
    }
    const bool desktop = windowWidth() >= kWideWindow || hasDesktopSidebar();
    // value_or() needs its argument ready made, so the parent path is computed even when a
    // fallback path is set.
    router_->go(fallbackPath_.value_or(RoutePaths::getParentPath(router_->location(), desktop)));
    finish();
}

QSize AppBackButton::sizeHint() const {
    if (!label_) return {kHeight + 4, kHeight + 4};
    const int text = QFontMetrics(labelFont()).horizontalAdvance(*label_);
    // A label 50 px wide gives 10 + 18 + 6 + 50 + 10 = 94 px.
    return {kPadH + kArrowLabelled + kGap + text + kPadH, qMax(kHeight, labelLineHeight())};
}

void AppBackButton::animateSurface() {
    // Press wins over hover. paintEvent() multiplies by 0.06, so the background settles at an
    // opacity of 0.096 when pressed and 0.06 when hovered.
    const qreal target = isDown() ? 1.6 : (hover_ ? 1.0 : 0.0);
    if (!surfaceAnim_) {
        surfaceAnim_ = new QVariantAnimation(this);
        surfaceAnim_->setDuration(200);
        surfaceAnim_->setEasingCurve(QEasingCurve::OutCubic);
        connect(surfaceAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            surface_ = v.toReal();
            update();
        });
    }
    surfaceAnim_->stop();
    // Starting from the value now on screen keeps the background from jumping when hover or press
    // changes halfway through a run.
    surfaceAnim_->setStartValue(surface_);
    surfaceAnim_->setEndValue(target);
    surfaceAnim_->start();
}

void AppBackButton::enterEvent(QEnterEvent *) {
    hover_ = true;
    animateSurface();
}

void AppBackButton::leaveEvent(QEvent *) {
    hover_ = false;
    animateSurface();
}

void AppBackButton::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor c = isEnabled() ? muted(t) : withOpacity(muted(t), 0.5);
    if (surface_ > 0.001) {
        QPainterPath bg;
        if (label_)
            bg.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        else
            bg.addEllipse(QRectF(rect()));
        p.fillPath(bg, withOpacity(t.colors.onSurface, 0.06 * surface_));
    }
    if (!label_) {
        const QRectF ir((width() - kArrowAlone) / 2.0, (height() - kArrowAlone) / 2.0, kArrowAlone, kArrowAlone);
        AppIcons::paint(p, AppIcon::arrowBack, ir, c, rtl);
        return;
    }
    // Arrow first in reading order, then the label.
    const qreal y = (height() - kArrowLabelled) / 2.0;
    // At a width of 100 the right-to-left arrow starts at 100 - 10 - 18 = 72, which leaves the
    // text 72 - 6 - 10 = 56 px; left to right it gets the same 56 px, starting at 34.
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

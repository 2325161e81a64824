#include "features/tutorial/presentation/tutorial_painters.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qiro::app::tutorial {

void paintSpotlight(QPainter &p, const QSizeF &size, const SpotlightLook &look) {
    const QRectF whole(QPointF(0, 0), size);
    const bool hole = look.targetRect && look.targetRect->width() > 0 && look.targetRect->height() > 0;
    if (!hole) {
        p.fillRect(whole, look.overlayColor);
        return;
    }
    const QRectF r = *look.targetRect;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The dimming with the hole cut out: a path with odd-even fill.
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(whole);
    dim.addRoundedRect(r, look.borderRadius, look.borderRadius);
    p.fillPath(dim, look.overlayColor);
    // The glow: three soft strokes stand in for a blur of sigma 5.
    const double outset = spotlightGlowOutset(look.glowValue);
    const QRectF glowRect = r.adjusted(-outset, -outset, outset, outset);
    const double glowRadius = look.borderRadius + outset;
    QColor glow = look.glowColor;
    const double strength = spotlightGlowOpacity(look.glowValue);
    for (int i = 3; i >= 1; --i) {
        glow.setAlphaF(strength / (i + 1));
        p.setPen(QPen(glow, 2.5 + i * 3.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(glowRect, glowRadius, glowRadius);
    }
    glow.setAlphaF(strength);
    p.setPen(QPen(glow, 2.5));
    p.drawRoundedRect(glowRect, glowRadius, glowRadius);
    QColor rim = look.glowColor;
    rim.setAlphaF(0.85);
    p.setPen(QPen(rim, 1.5));
    p.drawRoundedRect(r, look.borderRadius, look.borderRadius);
    p.restore();
}

bool spotlightNeedsRepaint(const SpotlightLook &before, const SpotlightLook &now) {
    return before.targetRect != now.targetRect || before.overlayColor != now.overlayColor ||
           before.glowColor != now.glowColor || before.glowValue != now.glowValue;
}

TooltipPlacement placeTooltip(const QRectF &t, TooltipPosition position, const QMarginsF &inset, const QSizeF &screen) {
    constexpr double kHeight = 205;
    constexpr double kMargin = 16;
    const double W = screen.width();
    const double H = screen.height();
    TooltipPlacement out;
    out.width = std::min(W - 32, 380.0);
    const double w = out.width;
    const auto sideTop = [&] {
        const double low = inset.top() + kMargin;
        const double high = std::max(low, H - inset.bottom() - 221);
        return std::clamp(t.center().y() - kHeight / 2, low, high);
    };
    if (position == TooltipPosition::leading && W - inset.right() - t.right() - kMargin >= w + kMargin) {
        out.left = t.right() + kMargin;
        out.top = sideTop();
        return out;
    }
    if (position == TooltipPosition::trailing && t.left() - inset.left() - kMargin >= w + kMargin) {
        out.left = t.left() - w - kMargin;
        out.top = sideTop();
        return out;
    }
    out.left = W - 32 <= 380 ? 16 : std::clamp(t.center().x() - w / 2, 16.0, W - w - 16);
    bool below = true;
    if (position == TooltipPosition::above) {
        below = false;
    } else if (position != TooltipPosition::below) {
        const double roomBelow = H - inset.bottom() - t.bottom() - kMargin;
        const double roomAbove = t.top() - inset.top() - kMargin;
        if (roomBelow >= 221)
            below = true;
        else if (roomAbove >= 221)
            below = false;
        else
            below = roomBelow >= roomAbove;
    }
    out.top = below ? t.bottom() + kMargin : t.top() - 221;
    return out;
}

TutorialTooltip::TutorialTooltip(Inputs in, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tutorial_tooltip"));
    setLayoutDirection(Qt::RightToLeft);
    const ThemeData &theme = AppTheme::of(parent ? parent : this);
    const bool dark = theme.isDark;
    const QColor title = theme.colors.onSurface;
    const QColor muted = theme.colors.onSurfaceVariant;
    const QColor primary = theme.colors.primary;
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::all(AppSpacing::lg));
    v->setSpacing(AppSpacing::m);
    auto *head = new QHBoxLayout;
    auto *chip = new QLabel(QStringLiteral("گام ") + common::toPersianDigits(in.currentIndex + 1) +
                                QStringLiteral(" از ") + common::toPersianDigits(in.totalSteps),
                            this);
    chip->setObjectName(QStringLiteral("tutorial_tooltip_counter"));
    QColor chipFill = primary;
    chipFill.setAlphaF(dark ? 0.25 : 0.12);
    QColor chipLine = primary;
    chipLine.setAlphaF(0.35);
    chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border:1px solid %3;border-radius:11px;"
                                       "padding:2px 8px;font-weight:bold;font-size:12px}")
                            .arg(primary.name(), chipFill.name(QColor::HexArgb), chipLine.name(QColor::HexArgb)));
    head->addWidget(chip);
    auto *titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("tutorial_tooltip_title"));
    titleLabel->setStyleSheet(QStringLiteral("QLabel{color:%1;font-weight:bold;font-size:16px}").arg(title.name()));
    titleLabel->setText(in.step.title);
    titleLabel->setMinimumWidth(0);
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_ = titleLabel;
    fullTitle_ = in.step.title;
    head->addWidget(titleLabel, 1);
    v->addLayout(head);
    auto *message = new QLabel(in.step.message, this);
    message->setObjectName(QStringLiteral("tutorial_tooltip_message"));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:14px}").arg(muted.name()));
    v->addWidget(message);
    auto *buttons = new QHBoxLayout;
    auto *skip = new QPushButton(QStringLiteral("رد کردن"), this);
    skip->setObjectName(QStringLiteral("tutorial_tooltip_skip"));
    skip->setFlat(true);
    skip->setMinimumHeight(42);
    skip->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;font-size:14px;font-weight:600;border:none}").arg(muted.name()));
    connect(skip, &QPushButton::clicked, this, [f = in.onSkip] {
        if (f) f();
    });
    buttons->addWidget(skip);
    buttons->addStretch(1);
    if (in.showPrevious && in.currentIndex != 0 && in.onPrevious) {
        auto *previous = new QPushButton(QStringLiteral("قبلی"), this);
        previous->setIcon(AppIcons::icon(AppIcon::arrowBack, 16, title));
        previous->setObjectName(QStringLiteral("tutorial_tooltip_previous"));
        previous->setMinimumHeight(42);
        navStyles_ << QStringLiteral("QPushButton{color:%1;border:1.2px solid %2;border-radius:10px;"
                                     "padding:0 %3px;font-size:%4px;font-weight:600}")
                          .arg(title.name(), AppTheme::of(this).colors.outlineVariant.name());
        connect(previous, &QPushButton::clicked, this, [f = in.onPrevious] { f(); });
        buttons->addWidget(previous);
        nav_ << previous;
    }
    const bool last = in.totalSteps == in.currentIndex + 1;
    auto *next = new QPushButton(last ? QStringLiteral("متوجه شدم") : QStringLiteral("بعدی"), this);
    next->setIcon(AppIcons::icon(last ? AppIcon::checkCircleOutline : AppIcon::chevronEnd, 16, Qt::white));
    // The check comes before the words, the arrow after them.
    if (!last) next->setLayoutDirection(Qt::LeftToRight);
    next->setObjectName(QStringLiteral("tutorial_tooltip_next"));
    next->setMinimumHeight(42);
    navStyles_ << QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:10px;padding:0 %2px;"
                                 "font-size:%3px;font-weight:bold}")
                      .arg(primary.name());
    connect(next, &QPushButton::clicked, this, [f = in.onNext] {
        if (f) f();
    });
    buttons->addWidget(next);
    nav_ << next;
    buttons_ = buttons;
    skip_ = skip;
    v->addLayout(buttons);
    scaleNavigation(1.0);
    for (QPushButton *b : std::as_const(nav_))
        naturalWidths_ << b->sizeHint().width();
}

void TutorialTooltip::scaleNavigation(qreal scale) {
    navScale_ = scale;
    for (int i = 0; i < nav_.size(); ++i) {
        // The previous button's style has its two colours filled already.
        const int pad = static_cast<int>(std::lround((i + 1 == nav_.size() ? 16 : 14) * scale));
        const int font = std::max(9, static_cast<int>(std::lround(14 * scale)));
        nav_[i]->setStyleSheet(navStyles_[i].arg(pad).arg(font));
        nav_[i]->setIconSize(QSize(16, 16) * scale);
        if (i < naturalWidths_.size()) nav_[i]->setFixedWidth(static_cast<int>(naturalWidths_[i] * scale));
    }
}

void TutorialTooltip::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The title keeps one line: cut with an ellipsis at the room the chip leaves it.
    if (title_) {
        const auto *chip = findChild<QLabel *>(QStringLiteral("tutorial_tooltip_counter"));
        const QMargins m = layout()->contentsMargins();
        const int room = std::max(0, width() - m.left() - m.right() - (chip ? chip->sizeHint().width() : 0) - 8);
        QFont f = title_->font();
        f.setPixelSize(16);
        f.setBold(true);
        title_->setText(QFontMetrics(f).elidedText(fullTitle_, Qt::ElideLeft, room));
    }
    if (!buttons_ || naturalWidths_.isEmpty()) return;
    // The navigation buttons shrink together when the row is too narrow; the skip button keeps its size.
    const QMargins m = layout()->contentsMargins();
    int natural = 0;
    for (int w : std::as_const(naturalWidths_))
        natural += w;
    const int spacing = buttons_->spacing() * static_cast<int>(nav_.size());
    const int room = width() - m.left() - m.right() - skip_->sizeHint().width() - spacing;
    const qreal scale = natural > 0 ? std::clamp(qreal(room) / natural, 0.5, 1.0) : 1.0;
    if (std::abs(scale - navScale_) > 0.01) scaleNavigation(scale);
}

void TutorialTooltip::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.colors.shadow, t.isDark ? 0.45 : 0.16));
    p.drawRoundedRect(r.translated(0, 3), 18, 18);
    p.setPen(QPen(t.colors.outlineVariant, 1.2));
    p.setBrush(t.colors.surfaceContainerLowest);
    p.drawRoundedRect(r, 18, 18);
}

} // namespace qiro::app::tutorial

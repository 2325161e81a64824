#include "features/tutorial/presentation/tutorial_overlay.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/modal_observer.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/widgets/page_states.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace qiro::app::tutorial {

namespace {
constexpr int kTutMaxAttempts = 20;
bool tutDiffers(const QRectF &a, const QRectF &b, double by) {
    return std::abs(a.left() - b.left()) > by || std::abs(a.top() - b.top()) > by ||
           std::abs(a.width() - b.width()) > by || std::abs(a.height() - b.height()) > by;
}
} // namespace

TutorialOverlay::TutorialOverlay(TutorialController &controller, TutorialKeyRegistry &registry, common::Clock &clock,
                                 QWidget *parent)
    : QWidget(parent), controller_(controller), registry_(&registry), clock_(clock) {
    setObjectName(QStringLiteral("tutorial_overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent) setGeometry(parent->rect());
    tracker_ = clock_.createTimer();
    connect(tracker_.get(), &common::Timer::timeout, this, [this] { track(); });
    tracker_->start(std::chrono::milliseconds(50));
    // The glow breathes: 1.4 s out and 1.4 s back, eased both ways.
    auto *glow = new QVariantAnimation(this);
    glow->setStartValue(0.0);
    glow->setEndValue(2.0);
    glow->setDuration(2800);
    glow->setLoopCount(-1);
    connect(glow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double x = v.toDouble();
        glow_ = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(x <= 1 ? x : 2 - x);
        if (current_) update();
    });
    glow->start();
    // The dimming fades in over 300 ms.
    auto *fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(300);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        fade_ = v.toDouble();
        update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    retry_ = clock_.createTimer();
    connect(retry_.get(), &common::Timer::timeout, this,
            [this] { common::spawn(handleStepChange(retryInitial_), QStringLiteral("tutorial step")); });
    connect(&controller_, &StateBase::changed, this, [this] {
        const TutorialState &s = controller_.current();
        const std::optional<TutorialStep> step = s.currentStep();
        if (!step) {
            update();
            return;
        }
        if (s.currentStepIndex != lastStepIndex_ || step->targetKey != lastTargetKey_)
            common::spawn(handleStepChange(false), QStringLiteral("tutorial step"));
    });
    QPointer<TutorialOverlay> self(this);
    common::spawn(
        [self]() -> QCoro::Task<void> {
            if (self) co_await self->handleStepChange(true);
        },
        QStringLiteral("tutorial first step"));
}

TutorialOverlay::~TutorialOverlay() = default;

void TutorialOverlay::setGlowValue(double v) {
    glow_ = v;
    update();
}

std::optional<QRectF> TutorialOverlay::measure(const QString &targetKey, double padding) const {
    QWidget *target = registry_ ? registry_->targetFor(targetKey) : nullptr;
    if (!target || !target->isVisible() || target->width() <= 0 || target->height() <= 0) return std::nullopt;
    const QPoint at = target->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    return QRectF(QPointF(at), QSizeF(target->size())).adjusted(-padding, -padding, padding, padding);
}

QVariantAnimation *TutorialOverlay::centreInScrollArea(QWidget *target) {
    if (!target) return nullptr;
    // The nearest scroll area holding the control brings it to the middle of its view.
    for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(target)) continue;
        QScrollBar *bar = area->verticalScrollBar();
        if (bar->maximum() <= 0) return nullptr;
        const int centre = target->mapTo(area->widget(), QPoint(0, target->height() / 2)).y();
        const int wanted = std::clamp(centre - area->viewport()->height() / 2, bar->minimum(), bar->maximum());
        if (wanted == bar->value()) return nullptr;
        auto *scroll = new QVariantAnimation(this);
        scroll->setDuration(kScrollToTargetMs);
        scroll->setEasingCurve(QEasingCurve::InOutCubic);
        scroll->setStartValue(bar->value());
        scroll->setEndValue(wanted);
        const QPointer<QScrollBar> held(bar);
        connect(scroll, &QVariantAnimation::valueChanged, this, [held](const QVariant &v) {
            if (held) held->setValue(v.toInt());
        });
        scroll->start(QAbstractAnimation::DeleteWhenStopped);
        return scroll;
    }
    return nullptr;
}

QVariantAnimation *TutorialOverlay::hideCard() {
    auto *card = qobject_cast<TutorialTooltip *>(card_.data());
    if (!card || !card->isVisible()) return nullptr;
    if (cardIn_) cardIn_->stop(); // deletes it; the card stays as far in as it came
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(card);
        effect->setOpacity(1.0);
        card->setGraphicsEffect(effect);
    }
    const double from = effect->opacity();
    if (from <= 0) return nullptr;
    // The entrance backwards: it fades and sinks by 8 % of its height.
    const QPoint place = card->pos();
    const int drop = static_cast<int>(std::lround(card->height() * 0.08));
    auto *leave = new QVariantAnimation(this);
    leave->setDuration(std::max(1, static_cast<int>(kTooltipFadeMs * from)));
    leave->setStartValue(from);
    leave->setEndValue(0.0);
    const QPointer<QWidget> held(card);
    connect(leave, &QVariantAnimation::valueChanged, this, [held, effect, place, drop, from](const QVariant &v) {
        if (!held) return;
        const double t = v.toDouble();
        effect->setOpacity(t);
        held->move(place.x(), place.y() + static_cast<int>(std::lround(drop * (from - t))));
    });
    leave->start(QAbstractAnimation::DeleteWhenStopped);
    return leave;
}

QCoro::Task<bool> TutorialOverlay::waitFor(QPointer<QVariantAnimation> animation) {
    QPointer<TutorialOverlay> self(this);
    // Looks on the app's clock, like the settling below; the animation ends on its own.
    for (int i = 0; animation && animation->state() == QAbstractAnimation::Running && i < 100; ++i) {
        co_await clock_.sleep(std::chrono::milliseconds(16));
        if (!self) co_return false;
    }
    co_return true;
}

void TutorialOverlay::syncRectOnScroll() {
    if (transitioning_) return;
    const std::optional<TutorialStep> step = controller_.current().currentStep();
    if (!step) return;
    const std::optional<QRectF> r = measure(step->targetKey, step->highlightPadding);
    if (r && r != current_) showRect(*r, false);
}

void TutorialOverlay::watchScrollsAround(QWidget *target) {
    for (const QMetaObject::Connection &c : std::as_const(scrollWatch_))
        disconnect(c);
    scrollWatch_.clear();
    for (QWidget *w = target ? target->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                scrollWatch_ << connect(bar, &QScrollBar::valueChanged, this, [this] { syncRectOnScroll(); });
}

void TutorialOverlay::scheduleRetry(bool initial) {
    retryInitial_ = initial;
    retry_->stop();
    retry_->start(std::chrono::milliseconds(50), true);
}

QCoro::Task<void> TutorialOverlay::handleStepChange(bool initial) {
    QPointer<TutorialOverlay> self(this);
    const std::optional<TutorialStep> step = controller_.current().currentStep();
    if (!step) co_return;
    std::optional<QRectF> rect;
    if (registry_ && registry_->targetFor(step->targetKey)) {
        retry_->stop();
        transitioning_ = true;
        // The old card leaves first, then the page brings the control to the middle.
        const auto stillThisStep = [this, &step] {
            const std::optional<TutorialStep> now = controller_.current().currentStep();
            return registry_ && now && now->stepId == step->stepId;
        };
        if (!initial && !co_await waitFor(hideCard())) co_return;
        if (!stillThisStep()) co_return; // a newer step change has taken over
        QWidget *target = registry_->targetFor(step->targetKey);
        if (!co_await waitFor(centreInScrollArea(target))) co_return;
        if (!stillThisStep()) co_return;
        watchScrollsAround(registry_->targetFor(step->targetKey));
        // Waits for the control to stop moving: up to eight looks 20 ms apart.
        rect = measure(step->targetKey, step->highlightPadding);
        for (int i = 0; rect && i < 8; ++i) {
            co_await clock_.sleep(std::chrono::milliseconds(20));
            if (!self) co_return;
            const std::optional<QRectF> again = measure(step->targetKey, step->highlightPadding);
            if (!again) continue;
            const bool settled = !tutDiffers(*again, *rect, 0.5);
            rect = again;
            if (settled) break;
        }
    }
    if (rect) {
        attempts_ = 0;
        lastTargetKey_ = step->targetKey;
        lastStepIndex_ = controller_.current().currentStepIndex;
        showRect(*rect, true);
        transitioning_ = false;
        co_return;
    }
    transitioning_ = false;
    if (++attempts_ < kTutMaxAttempts) {
        scheduleRetry(initial);
        co_return;
    }
    attempts_ = 0;
    retry_->stop();
    const QString id = step->stepId;
    co_await controller_.omitStep(id);
}

void TutorialOverlay::track() {
    if (transitioning_ || !current_) return;
    const std::optional<TutorialStep> step = controller_.current().currentStep();
    if (!step) return;
    const std::optional<QRectF> r = measure(step->targetKey, step->highlightPadding);
    if (r && tutDiffers(*r, *current_, 1.0)) showRect(*r, false);
}

void TutorialOverlay::showRect(const QRectF &r, bool animate) {
    const std::optional<QRectF> from = displayed_;
    current_ = r;
    if (move_) move_->stop(); // deletes it
    if (!animate || !from || !tutDiffers(*from, r, 0.5)) {
        // The spotlight follows a control that moves under it at once.
        displayed_ = r;
        placeCard(animate);
        update();
        return;
    }
    // A new step: the cut-out glides to the new control, then the card fades in.
    auto *move = new QVariantAnimation(this);
    move->setDuration(kCutOutMoveMs);
    move->setEasingCurve(QEasingCurve::InOutCubic);
    move->setStartValue(0.0);
    move->setEndValue(1.0);
    const QRectF a = *from;
    connect(move, &QVariantAnimation::valueChanged, this, [this, a](const QVariant &v) {
        if (!current_) return;
        const double t = v.toDouble();
        const QRectF &b = *current_;
        displayed_ = QRectF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t,
                            a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
        update();
    });
    connect(move, &QAbstractAnimation::finished, this, [this] {
        displayed_ = current_;
        update();
        if (cardIn_) cardIn_->start(QAbstractAnimation::DeleteWhenStopped);
    });
    move_ = move;
    ++movesStarted_;
    move->start(QAbstractAnimation::DeleteWhenStopped);
    placeCard(true);
    update();
}

void TutorialOverlay::placeCard(bool fadeIn) {
    if (cardIn_) cardIn_->stop();
    delete cardIn_;
    if (card_) {
        card_->hide();
        card_->deleteLater();
    }
    const TutorialState &s = controller_.current();
    const std::optional<TutorialStep> step = s.currentStep();
    if (!step) return;
    if (!current_ || current_->width() <= 0 || current_->height() <= 0) {
        auto *preparing = new QWidget(this);
        preparing->setObjectName(QStringLiteral("tutorial_preparing"));
        preparing->setAttribute(Qt::WA_StyledBackground, true);
        preparing->setStyleSheet(QStringLiteral("#tutorial_preparing{background:palette(base);border-radius:14px}"));
        auto *col = new QVBoxLayout(preparing);
        col->setContentsMargins(AppSpacing::all(AppSpacing::lg));
        col->setSpacing(AppSpacing::m);
        col->addWidget(new AppSpinner(20, preparing), 0, Qt::AlignHCenter);
        auto *text = new QLabel(QStringLiteral("در حال آماده‌سازی راهنما..."), preparing);
        text->setObjectName(QStringLiteral("tutorial_preparing_text"));
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("QLabel{font-size:13px;font-weight:600}"));
        col->addWidget(text);
        preparing->adjustSize();
        preparing->move((width() - preparing->width()) / 2, (height() - preparing->height()) / 2);
        preparing->show();
        card_ = preparing;
        return;
    }
    TutorialTooltip::Inputs in;
    in.step = *step;
    in.currentIndex = s.currentStepIndex;
    in.totalSteps = s.totalSteps();
    QPointer<TutorialOverlay> self(this);
    TutorialController *c = &controller_;
    in.onNext = [c] { common::spawn(c->nextStep(), QStringLiteral("tutorial next")); };
    in.onSkip = [c] { common::spawn(c->skip(), QStringLiteral("tutorial skip")); };
    if (s.currentStepIndex != 0) in.onPrevious = [c] { c->previousStep(); };
    in.showPrevious = step->showPreviousButton.value_or(s.config ? s.config->showPreviousButton : false);
    auto *card = new TutorialTooltip(in, this);
    const TooltipPlacement at = placeTooltip(*current_, step->tooltipPosition, QMarginsF(), QSizeF(size()));
    card->setFixedWidth(static_cast<int>(at.width));
    card->adjustSize();
    card->move(static_cast<int>(at.left), static_cast<int>(at.top));
    card->show();
    card_ = card;
    if (!fadeIn) return;
    // It fades in while rising from 8 % of its height below its place; during
    // a cut-out move it waits, unseen but in place, for the move to end.
    auto *effect = new QGraphicsOpacityEffect(card);
    effect->setOpacity(0.0);
    card->setGraphicsEffect(effect);
    const QPoint place = card->pos();
    const int drop = static_cast<int>(std::lround(card->height() * 0.08));
    auto *appear = new QVariantAnimation(card);
    appear->setDuration(kTooltipFadeMs);
    appear->setStartValue(0.0);
    appear->setEndValue(1.0);
    const QPointer<QWidget> held(card);
    connect(appear, &QVariantAnimation::valueChanged, card, [held, effect, place, drop](const QVariant &v) {
        if (!held) return;
        const double t = v.toDouble();
        effect->setOpacity(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
        const double rise = QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
        held->move(place.x(), place.y() + static_cast<int>(std::lround(drop * (1.0 - rise))));
    });
    connect(appear, &QAbstractAnimation::finished, card, [held] {
        if (held) held->setGraphicsEffect(nullptr);
    });
    cardIn_ = appear;
    if (!move_) appear->start(QAbstractAnimation::DeleteWhenStopped);
}

void TutorialOverlay::paintEvent(QPaintEvent *) {
    if (!controller_.current().currentStep()) return;
    QPainter p(this);
    SpotlightLook look;
    look.targetRect = displayed_;
    look.borderRadius = 14;
    const ThemeData &t = AppTheme::of(this);
    look.overlayColor = withOpacity(t.colors.scrim, 0.75 * fade_);
    look.glowColor = t.colors.primary;
    look.glowValue = glow_;
    paintSpotlight(p, QSizeF(size()), look);
}

void TutorialOverlay::mouseReleaseEvent(QMouseEvent *event) {
    // Taps never reach the page below; with nothing highlighted a tap leaves.
    event->accept();
    if (!current_ || current_->width() <= 0 || current_->height() <= 0)
        common::spawn(controller_.skip(), QStringLiteral("tutorial skip"));
}

void TutorialOverlay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeCard();
}

TutorialOverlayHost::TutorialOverlayHost(TutorialController &controller, TutorialKeyRegistry &registry,
                                         common::Clock &clock, UiModalObserver *modals, QWidget *area)
    : QObject(area), controller_(controller), registry_(registry), clock_(clock), modals_(modals), area_(area) {
    if (area) area->installEventFilter(this);
    connect(&controller_, &StateBase::changed, this, [this] { sync(); });
    // A sheet or dialog over the pages puts the overlay aside until it closes.
    if (modals_) connect(modals_, &StateBase::changed, this, [this] { sync(); });
    sync();
}

void TutorialOverlayHost::sync() {
    // With the flag off nothing is laid over the pages.
    const bool wanted = controller_.isTutorialEnabled() && controller_.isActive() &&
                        !(modals_ && modals_->hasActiveModalRoute()) && area_;
    if (!wanted) {
        if (overlay_) {
            overlay_->hide();
            overlay_->deleteLater();
            overlay_ = nullptr;
        }
        return;
    }
    if (!overlay_) {
        overlay_ = new TutorialOverlay(controller_, registry_, clock_, area_);
        overlay_->setGeometry(area_->rect());
        overlay_->show();
        overlay_->raise();
    }
}

bool TutorialOverlayHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == area_ && event->type() == QEvent::Resize && overlay_) overlay_->setGeometry(area_->rect());
    return QObject::eventFilter(watched, event);
}

} // namespace qiro::app::tutorial

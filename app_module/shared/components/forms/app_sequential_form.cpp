/*
 * Lays out a form as numbered steps and cross-fades each step between its locked, open and
 * completed looks. The form turns its completion flags into open flags with openSteps and hands
 * each container its pair through setState. A container keeps the previous and the current pair,
 * and one animation running from 0 to 1 blends between them. The painters read that value and the
 * theme at paint time, while syncFades copies it to the opacity effects on content and action.
 * Input follows the new pair at once, without waiting for the fade.
 */
#include "shared/components/forms/app_sequential_form.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
constexpr qreal kLockedOpacity = 0.38;

// Blends each channel linearly, alpha included: t = 0 gives a and t = 1 gives b. From alpha 0.4 to
// 1.0, t = 0.5 gives 0.7. t must stay within 0..1, which the InOutQuad curve does.
QColor mix(const QColor &a, const QColor &b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// A theme may leave dividerColor unset; an unset QColor is invalid, so the outline colour stands
// in.
QColor divider(const ThemeData &t) { return t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant; }

struct Look {
    QColor title, subtitle, boxFill, boxBorder;
    qreal opacity;
};

// Completion only alters the border, and only on an open step: a locked step looks the same
// whether or not it is complete.
Look lookFor(const ThemeData &t, bool open, bool complete) {
    Look l;
    l.title = open ? t.colors.onSurface : withOpacity(t.colors.onSurfaceVariant, 0.5);
    l.subtitle = open ? t.colors.onSurfaceVariant : withOpacity(t.colors.onSurfaceVariant, 0.4);
    const QColor lowest =
        t.colors.surfaceContainerLowest.isValid() ? t.colors.surfaceContainerLowest : t.colors.surface;
    l.boxFill = open ? t.colors.surface : withOpacity(lowest, t.isDark ? 0.4 : 0.6);
    l.boxBorder = open ? (complete ? withOpacity(t.colors.primary, 0.35) : divider(t)) : withOpacity(divider(t), 0.4);
    l.opacity = open ? 1.0 : kLockedOpacity;
    return l;
}

// The caller sets antialiasing and the painter's opacity, so the same code draws both the outgoing
// and the incoming badge of a fade. The pen starts as none to keep the check and lock circles
// without an outline.
void paintBadge(QPainter &p, const ThemeData &t, const QRectF &r, bool open, bool complete, int number, bool rtl) {
    p.setPen(Qt::NoPen);
    if (open && complete) {
        p.setBrush(t.status.successSoft);
        p.drawEllipse(r);
        AppIcons::paint(p, AppIcon::check, QRectF(r.center() - QPointF(8, 8), QSizeF(16, 16)), t.status.success, rtl);
    } else if (open) {
        p.setBrush(t.primarySoft);
        p.setPen(QPen(withOpacity(t.colors.primary, 0.6), 1.5));
        // The inset is half the 1.5 pen width, so the ring's outer edge touches r instead of being
        // cut off.
        p.drawEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
        p.setFont(AppTypography::figures(11, 700));
        p.setPen(t.colors.primary);
        p.drawText(r, Qt::AlignCenter, QString::number(number));
    } else {
        const QColor highest =
            t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
        p.setBrush(withOpacity(highest, 0.6));
        p.drawEllipse(r);
        AppIcons::paint(p, AppIcon::lock, QRectF(r.center() - QPointF(7, 7), QSizeF(14, 14)),
                        withOpacity(t.colors.onSurfaceVariant, 0.6), rtl);
    }
}

// The badge and the two title lines, painted from the container's state.
class StepHeader : public QWidget {
public:
    StepHeader(AppSequentialStepContainer *owner, std::function<void(QPainter &)> paint)
        : QWidget(owner), paint_(std::move(paint)) {
        setMinimumHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // With the fixed vertical policy this height is final. The paint closure relies on it: badge
    // at 7..33, title at 1..21, subtitle at 22..38.
    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p);
    }

private:
    std::function<void(QPainter &)> paint_;
};

// The rounded content box; colours come from the container.
class StepBox : public QWidget {
public:
    // Takes functions rather than colours, so a plain update() is enough to show a new animation
    // frame or theme.
    StepBox(std::function<QColor()> fill, std::function<QColor()> border)
        : fill_(std::move(fill)), border_(std::move(border)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border_(), 1));
        p.setBrush(fill_());
        // Half a pixel of inset centres the 1 px border on the pixel row and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    std::function<QColor()> fill_, border_;
};

} // namespace

// Takes over action and content by reparenting them; either may be null. The previous pair starts
// equal to the current one, so a new step shows its state without a fade.
AppSequentialStepContainer::AppSequentialStepContainer(QString title, QString subtitle, QWidget *action, int stepNumber,
                                                       bool isUnlocked, bool isCompleted, QWidget *content,
                                                       QWidget *parent)
    : QWidget(parent),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)),
      action_(action),
      stepNumber_(stepNumber),
      unlocked_(isUnlocked),
      completed_(isCompleted),
      content_(content),
      anim_(new QVariantAnimation(this)),
      prevUnlocked_(isUnlocked),
      prevCompleted_(isCompleted) {
    setObjectName(QStringLiteral("app_sequential_step_%1").arg(stepNumber));
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setEasingCurve(QEasingCurve::InOutQuad);
    anim_->setDuration(250);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this] {
        syncFades();
        update();
        // The direct children are the header row and the box. The painted header sits inside the
        // row and is redrawn with it.
        for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            w->update();
    });

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::sm);
    auto *headerRow = new QWidget(this);
    auto *hl = new QHBoxLayout(headerRow);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(AppSpacing::sm);
    auto *header = new StepHeader(this, [this](QPainter &p) {
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // `header` cannot be captured in its own initialiser, so the closure finds it by the
        // object name set right after construction. The header's width matters, since the
        // container's would include the action.
        auto *self = findChild<QWidget *>(QStringLiteral("step_header"));
        const int w = self ? self->width() : width();
        const qreal v = anim_->currentValue().toReal();
        const QRectF badge(rtl ? w - 26 : 0, 7, 26, 26);
        // Old and new badge are drawn over each other with opposite opacities: at v = 0.25 the old
        // one has 0.75 and the new one 0.25. At rest (v = 1) the old one is skipped.
        if (v < 1) {
            p.setOpacity(1 - v);
            paintBadge(p, t, badge, prevUnlocked_, prevCompleted_, stepNumber_, rtl);
        }
        p.setOpacity(v);
        paintBadge(p, t, badge, unlocked_, completed_, stepNumber_, rtl);
        p.setOpacity(1);
        const Look from = lookFor(t, prevUnlocked_, prevCompleted_), to = lookFor(t, unlocked_, completed_);
        // 34 is the 26 px badge plus a gap of 8. Right to left with w = 300, the badge takes
        // 274..300 and the text 0..266.
        const QRectF text = rtl ? QRectF(0, 0, w - 34, 40) : QRectF(34, 0, w - 34, 40);
        drawElidedText(p, QRectF(text.left(), 1, text.width(), 20), title_, AppTypography::font(14, 700),
                       mix(from.title, to.title, v), Qt::AlignVCenter | Qt::AlignLeading, rtl);
        drawElidedText(p, QRectF(text.left(), 22, text.width(), 16), subtitle_, AppTypography::font(11),
                       mix(from.subtitle, to.subtitle, v), Qt::AlignVCenter | Qt::AlignLeading, rtl);
    });
    header->setObjectName(QStringLiteral("step_header"));
    hl->addWidget(header, 1);
    if (action_) {
        action_->setParent(headerRow);
        // setGraphicsEffect hands the effect to the widget, which deletes it; actionFade_ only
        // points to it.
        actionFade_ = new QGraphicsOpacityEffect(action_);
        action_->setGraphicsEffect(actionFade_);
        hl->addWidget(action_, 0, Qt::AlignVCenter);
    }
    l->addWidget(headerRow);

    auto *box = new StepBox(
        [this] {
            const ThemeData &t = AppTheme::of(this);
            return mix(lookFor(t, prevUnlocked_, prevCompleted_).boxFill, lookFor(t, unlocked_, completed_).boxFill,
                       anim_->currentValue().toReal());
        },
        [this] {
            const ThemeData &t = AppTheme::of(this);
            return mix(lookFor(t, prevUnlocked_, prevCompleted_).boxBorder, lookFor(t, unlocked_, completed_).boxBorder,
                       anim_->currentValue().toReal());
        });
    box->setParent(this);
    auto *bl = new QVBoxLayout(box);
    bl->setContentsMargins(AppSpacing::all(AppSpacing::md));
    if (content_) {
        content_->setParent(box);
        contentFade_ = new QGraphicsOpacityEffect(content_);
        content_->setGraphicsEffect(contentFade_);
        bl->addWidget(content_);
    }
    l->addWidget(box);
    // Puts the animation at its end without running it, the state a finished fade leaves behind.
    // The time equals the duration set above, and both fade effects exist by now for the handler
    // this may trigger.
    anim_->setCurrentTime(250);
    applyInteractivity();
}

// Depends on the lock state alone, so completing an open step leaves it at 1. Unlocking goes from
// 0.38 to 1: halfway, at v = 0.5, it is 0.69.
qreal AppSequentialStepContainer::contentOpacity() const {
    const qreal v = anim_->currentValue().toReal();
    const qreal from = prevUnlocked_ ? 1.0 : kLockedOpacity, to = unlocked_ ? 1.0 : kLockedOpacity;
    return from + (to - from) * v;
}

// This getter and the next two return the look being moved to, not the blend on screen during a
// fade.
QColor AppSequentialStepContainer::contentBackground() const {
    return lookFor(AppTheme::of(this), unlocked_, completed_).boxFill;
}
QColor AppSequentialStepContainer::contentBorder() const {
    return lookFor(AppTheme::of(this), unlocked_, completed_).boxBorder;
}
QColor AppSequentialStepContainer::titleColor() const {
    return lookFor(AppTheme::of(this), unlocked_, completed_).title;
}

AppSequentialStepContainer::Badge AppSequentialStepContainer::badge() const {
    if (!unlocked_) return Badge::lock;
    return completed_ ? Badge::check : Badge::number;
}

// An unchanged pair returns early, so refresh() can call this on every container without
// restarting fades. Otherwise the old target becomes the start of the new fade. Both pairs must be
// set before start(), because the valueChanged handler reads them.
void AppSequentialStepContainer::setState(bool isUnlocked, bool isCompleted) {
    if (isUnlocked == unlocked_ && isCompleted == completed_) return;
    prevUnlocked_ = unlocked_;
    prevCompleted_ = completed_;
    unlocked_ = isUnlocked;
    completed_ = isCompleted;
    anim_->stop();
    // Typed into the form (a name completing the first step), the change shows at
    // once: the fade's frames kept the window busy while the next keys came in,
    // and letters were lost.
    QWidget *focus = QApplication::focusWidget();
    // Looks from the parent, not from this step: typing in step 1 is what opens step 2, and step 2
    // must snap although the focus is outside it.
    const bool typing = focus && parentWidget() && parentWidget()->isAncestorOf(focus);
    const bool snap = typing || QiroThemeTransitionScope::shouldSnapAnimation(this);
    // Set on each change, so one snap does not leave later fades at zero length.
    anim_->setDuration(snap ? 0 : 250);
    anim_->start();
    applyInteractivity();
    if (snap) { // no frame follows a jump to the end
        update();
        for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            w->update();
    }
}

void AppSequentialStepContainer::applyInteractivity() {
    // Locked: neither the content nor the action takes input.
    if (content_) content_->setEnabled(unlocked_);
    if (action_) action_->setEnabled(unlocked_);
    syncFades();
}

void AppSequentialStepContainer::syncFades() {
    // Fully open, the content paints itself: an effect keeps a cached picture
    // that missed widgets shown or enabled under it later (an open step stayed blank).
    const qreal opacity = contentOpacity();
    // A step without content or action has no effect for it, hence the null check.
    for (QGraphicsOpacityEffect *fade : {contentFade_, actionFade_}) {
        if (!fade) continue;
        fade->setOpacity(opacity);
        // The margin absorbs rounding near 1. A locked step rests at 0.38 and therefore keeps its
        // effect on.
        fade->setEnabled(opacity < 0.999);
    }
}

// A step opens when all before it are complete; its own flag does not count. {true, false, true}
// gives {true, true, false}: the third stays locked although complete. An empty list gives an
// empty list.
QList<bool> AppSequentialForm::openSteps(const QList<bool> &completed, bool unlockAllSteps) {
    QList<bool> open;
    bool allBefore = true;
    for (int i = 0; i < completed.size(); ++i) {
        open << (unlockAllSteps || i == 0 || allBefore);
        allBefore = allBefore && completed[i];
    }
    return open;
}

// All flags are collected before the first container is made, since a step's open state depends on
// those before it. Each builder runs once, here, with the initial flags; later changes reach the
// container through setState and the content is kept.
AppSequentialForm::AppSequentialForm(QList<AppSequentialStep> steps, int spacing, bool unlockAllSteps, QWidget *parent)
    : QWidget(parent), steps_(std::move(steps)), unlockAll_(unlockAllSteps) {
    setObjectName(QStringLiteral("app_sequential_form"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    QList<bool> completed;
    for (const auto &s : steps_)
        completed << s.isCompleted;
    const QList<bool> open = openSteps(completed, unlockAll_);
    for (int i = 0; i < steps_.size(); ++i) {
        const AppSequentialStep &s = steps_[i];
        // Calling an empty std::function would throw, so a step without a builder gets a null
        // content.
        QWidget *content = s.builder ? s.builder(open[i], s.isCompleted) : nullptr;
        auto *c = new AppSequentialStepContainer(s.title, s.subtitle, s.action, s.stepNumber, open[i], s.isCompleted,
                                                 content, this);
        containers_ << c;
        l->addWidget(c);
    }
}

// Flags are matched by position: a shorter list leaves the remaining steps as they were, and
// surplus flags are ignored.
void AppSequentialForm::setCompleted(const QList<bool> &completed) {
    for (int i = 0; i < steps_.size() && i < completed.size(); ++i)
        steps_[i].isCompleted = completed[i];
    refresh();
}

void AppSequentialForm::setUnlockAllSteps(bool unlockAll) {
    unlockAll_ = unlockAll;
    refresh();
}

// Recomputes every step, because one flag can affect those after it: completing step 1 changes its
// own pair and also opens step 2. The constructor adds one container per step, so the indexes line
// up.
void AppSequentialForm::refresh() {
    QList<bool> completed;
    for (const auto &s : steps_)
        completed << s.isCompleted;
    const QList<bool> open = openSteps(completed, unlockAll_);
    for (int i = 0; i < containers_.size(); ++i)
        containers_[i]->setState(open[i], completed[i]);
}

} // namespace qiro::app

/*
 * Works out where two pages stand during a route change and plays that motion in two ways.
 * PageTransitions is pure arithmetic from progress and direction to offset and opacity.
 * PageTransitionAnimator applies those frames to the real widgets and restores them at the end,
 * while RouteTransitionCover paints them from pictures over a host and then deletes itself. Both
 * run a linear 0 to 1 animation, flipped to 1 to 0 for a pop, so easing belongs in the frame
 * functions alone. Theme phase names are also turned into text here.
 */
#include "core/theme/page_transitions.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace qiro::app {

QString toString(QiroThemeTransitionPhase phase) {
    // Indexed by the enum's value, so the strings have to stay in the enum's order and grow with
    // it.
    static const char *names[] = {"idle",        "captureCurrent", "coverCurrent", "prepareTarget",
                                  "applyTarget", "captureTarget",  "reveal",       "release"};
    return QStringLiteral("QiroThemeTransitionPhase.") + QString::fromLatin1(names[static_cast<int>(phase)]);
}

namespace {
// Reverse progress runs from 1 to 0, so ease-in looks like a quick start on screen. A pop at a
// quarter of its time has t = 0.75, InCubic gives about 0.42, and the page has gone 58 % of its
// way, as far as a push gets in that time.
qreal curve(qreal t, bool reverse) {
    // Ease-out cubic forward, ease-in cubic in reverse.
    static const QEasingCurve out(QEasingCurve::OutCubic), in(QEasingCurve::InCubic);
    t = std::clamp(t, 0.0, 1.0);
    return reverse ? in.valueForProgress(t) : out.valueForProgress(t);
}
} // namespace

PageTransitionKind PageTransitions::adaptiveKind(qreal w) {
    return w < 600 ? PageTransitionKind::slide : PageTransitionKind::desktop;
}

PageTransitionKind PageTransitions::platformKind(qreal w) {
#if defined(Q_OS_ANDROID)
    return adaptiveKind(w);
#else
    Q_UNUSED(w);
    return PageTransitionKind::desktop;
#endif
}

PageTransitionFrame PageTransitions::slide(qreal a, bool aRev, qreal s, bool sRev, bool rtl) {
    const qreal enter = rtl ? -1.0 : 1.0; // where a new page starts
    const qreal leave = -enter;           // where a covered page goes
    // The two parts add up, so one formula serves both pages: the top one passes s = 0, the lower
    // one a = 1. In a left-to-right push at half time the curve gives 0.875, so the new page is at
    // 0.125 widths and the covered one at -0.875, edge to edge.
    const qreal x = enter * (1.0 - curve(a, aRev)) + leave * curve(s, sRev);
    return {QPointF(x, 0), 1.0};
}

PageTransitionFrame PageTransitions::desktop(qreal a, bool aRev, qreal s, bool sRev) {
    const qreal v = curve(a, aRev);
    // The page starts 3.5 % of its height above its place; one eased value drives both move and
    // fade, so it is opaque just as it lands.
    PageTransitionFrame f{QPointF(0, -0.035 * (1.0 - v)), v};
    // A page on top: fade out in the first 35 % of its entry, back in during the
    // last 35 % of its removal.
    s = std::clamp(s, 0.0, 1.0);
    qreal cover;
    if (!sRev) {
        static const QEasingCurve in(QEasingCurve::InCubic);
        // Example: s = 0.175 is half of the 0.35 window, InCubic(0.5) is 0.125, and the page keeps
        // 0.875 of its opacity. From s = 0.35 on it is gone.
        cover = in.valueForProgress(std::min(1.0, s / 0.35));
    } else {
        static const QEasingCurve out(QEasingCurve::OutCubic);
        cover = out.valueForProgress(std::clamp((s - 0.65) / 0.35, 0.0, 1.0));
    }
    f.opacity *= 1.0 - cover;
    return f;
}

PageTransitionAnimator::PageTransitionAnimator(QWidget *host, QObject *parent)
    : QObject(parent ? parent : host), host_(host), anim_(new QVariantAnimation(this)) {
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toReal()); });
    // The signal comes when the animation reaches its end, not when stop() cuts it short, so
    // start() has to call finish() itself.
    connect(anim_, &QVariantAnimation::finished, this, [this] { finish(); });
}

void PageTransitionAnimator::push(QWidget *incoming, QWidget *covered, int durationMs) {
    start(incoming, covered, false, durationMs);
}

void PageTransitionAnimator::pop(QWidget *outgoing, QWidget *covered, int durationMs) {
    start(outgoing, covered, true, durationMs);
}

bool PageTransitionAnimator::isRunning() const { return anim_->state() == QAbstractAnimation::Running; }

void PageTransitionAnimator::seek(qreal progress) {
    if (!top_ && !below_) return;
    anim_->pause();
    anim_->setCurrentTime(int(std::clamp(progress, 0.0, 1.0) * anim_->duration()));
    apply(anim_->currentValue().toReal());
}

void PageTransitionAnimator::start(QWidget *top, QWidget *below, bool popping, int durationMs) {
    // An unfinished transition, moving or paused by seek(), is closed first. finish() puts its
    // pages back home; without that, the geometry saved below could be a half-way position and the
    // pages would end up there.
    if (isRunning() || anim_->state() == QAbstractAnimation::Paused) {
        anim_->stop();
        finish();
    }
    top_ = top;
    below_ = below;
    popping_ = popping;
    topHome_ = top ? top->geometry() : QRect();
    belowHome_ = below ? below->geometry() : QRect();
    const QWidget *window = host_ ? host_->window() : nullptr;
    kind_ = PageTransitions::platformKind(window ? window->width() : 0);
    if (top) {
        top->show();
        top->raise();
    }
    if (below) below->show();
    anim_->setDuration(std::max(1, durationMs));
    // The first frame is set before the animation starts, so the incoming page is not seen at its
    // final place for a moment.
    apply(0.0);
    anim_->start();
}

void PageTransitionAnimator::apply(qreal t) {
    const bool rtl = !host_ || host_->layoutDirection() == Qt::RightToLeft;
    // Pushing runs the top page's animation forward while the page below sees
    // it as its secondary animation; popping runs both in reverse.
    const qreal a = popping_ ? 1.0 - t : t;
    const bool rev = popping_;
    auto frame = [&](qreal anim, bool animRev, qreal sec, bool secRev) {
        return kind_ == PageTransitionKind::slide ? PageTransitions::slide(anim, animRev, sec, secRev, rtl)
                                                  : PageTransitions::desktop(anim, animRev, sec, secRev);
    };
    if (top_) applyFrame(top_, frame(a, rev, 0.0, false), topHome_);
    if (below_) applyFrame(below_, frame(1.0, false, a, rev), belowHome_);
}

void PageTransitionAnimator::finish() {
    if (top_) {
        top_->setGraphicsEffect(nullptr);
        top_->setGeometry(topHome_);
        if (popping_) top_->hide();
    }
    if (below_) {
        below_->setGraphicsEffect(nullptr);
        below_->setGeometry(belowHome_);
        // A covered page stays behind the pushed one; nothing shows through.
        if (!popping_ && top_) below_->hide();
    }
    // Let go of the pages before the signal, so a slot that starts the next transition from
    // finished() does not have its new pages cleared afterwards.
    top_ = nullptr;
    below_ = nullptr;
    emit finished();
}

// The host must not be null, since its window is read while the members are set up; play() checks
// that first.
RouteTransitionCover::RouteTransitionCover(QWidget *host, QPixmap top, QPixmap below, bool popping, int durationMs)
    : QWidget(host),
      top_(std::move(top)),
      below_(std::move(below)),
      popping_(popping),
      kind_(PageTransitions::platformKind(host->window()->width())),
      anim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("qiroRouteTransition"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setDuration(std::max(1, durationMs));
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        t_ = v.toReal();
        update();
    });
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        // Hidden at once because deleteLater() waits for the event loop, and playing() would
        // otherwise still report this cover.
        hide();
        deleteLater();
    });
}

RouteTransitionCover *RouteTransitionCover::playing(const QWidget *host) {
    if (!host) return nullptr;
    for (auto *cover : host->findChildren<RouteTransitionCover *>(QString(), Qt::FindDirectChildrenOnly))
        if (cover->isVisible()) return cover;
    return nullptr;
}

// The host owns the returned cover, which deletes itself at the end, so a caller that keeps it
// needs a QPointer.
RouteTransitionCover *RouteTransitionCover::play(QWidget *host, const QPixmap &top, const QPixmap &below, bool popping,
                                                 int durationMs) {
    if (!host || !host->isVisible()) return nullptr;
    if (RouteTransitionCover *earlier = playing(host)) {
        earlier->hide();
        earlier->deleteLater();
    }
    auto *cover = new RouteTransitionCover(host, top, below, popping, durationMs);
    cover->raise();
    cover->show();
    cover->anim_->start();
    return cover;
}

PageTransitionFrame RouteTransitionCover::topFrame() const {
    // Pushing runs the top page's animation forward; popping runs it in reverse.
    const qreal a = popping_ ? 1.0 - t_ : t_;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return kind_ == PageTransitionKind::slide ? PageTransitions::slide(a, popping_, 0.0, false, rtl)
                                              : PageTransitions::desktop(a, popping_, 0.0, false);
}

PageTransitionFrame RouteTransitionCover::belowFrame() const {
    // The page below sees the top page's animation as its secondary one.
    const qreal a = popping_ ? 1.0 - t_ : t_;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return kind_ == PageTransitionKind::slide ? PageTransitions::slide(1.0, false, a, popping_, rtl)
                                              : PageTransitions::desktop(1.0, false, a, popping_);
}

void RouteTransitionCover::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The background goes first, or the live page would show beside and through half-faded
    // pictures.
    p.fillRect(rect(), palette().window());
    auto draw = [&](const QPixmap &shot, const PageTransitionFrame &f) {
        if (shot.isNull() || f.opacity <= 0.0) return;
        p.setOpacity(std::clamp(f.opacity, 0.0, 1.0));
        p.drawPixmap(QPoint(qRound(f.offset.x() * width()), qRound(f.offset.y() * height())), shot);
    };
    draw(below_, belowFrame());
    draw(top_, topFrame());
}

bool RouteTransitionCover::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void PageTransitionAnimator::applyFrame(QWidget *page, const PageTransitionFrame &f, const QRect &home) {
    if (!page) return;
    // Offsets count from home, not from the current position, so repeated calls do not add up.
    page->move(home.topLeft() + QPoint(qRound(f.offset.x() * home.width()), qRound(f.offset.y() * home.height())));
    // The opacity effect draws the page through one offscreen buffer, so the
    // moving page repaints as a whole.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
    if (f.opacity >= 1.0) {
        if (effect) page->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
    }
    effect->setOpacity(f.opacity);
}

} // namespace qiro::app

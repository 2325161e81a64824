/*
 * Swaps the theme under a frozen picture of the content and then uncovers the new look with a
 * growing circle. A caller awaits startReveal(); its run takes a picture, covers the content with
 * it, applies the theme, lets participants prepare, takes a second picture and drives the circle
 * with a clock-based animation. A run holds the number it took from id_; cancelling or destroying
 * the host raises id_, and the run stops at its next check. Waiters are woken through the event
 * loop, not inside the call that ends a run. When no first picture can be had, the theme is
 * applied without a reveal, and the toggle button plays its own icon swap.
 */
#include "shared/components/qiro_theme_reveal_host.h"

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <memory>

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_theme.h"
#include "shared/responsive/app_animation_settings.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/widgets/app_icons.h"

Q_LOGGING_CATEGORY(qiroRevealLog, "qiro.theme.reveal", QtWarningMsg)

namespace qiro::app {

using namespace std::chrono_literals;

// Builds a curve in the manner of CSS cubic-bezier: the ends (0, 0) and (1, 1) are fixed and the
// two given points bend it. A y above 1, such as the 1.275 used for the incoming icon, makes the
// curve overshoot before it settles.
QEasingCurve cubicEasing(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

QEasingCurve standardEasing() { return cubicEasing(0.4, 0.0, 0.2, 1.0); }

// A damped sine that settles on 1. At x = 0 the sine is sin(-pi/2) = -1, so the result is 0; at x
// = 1 the factor 2^-10 leaves less than 0.001 of swing. In between the value passes 1, so callers
// must bear an overshoot.
qreal elasticOut(qreal x, qreal period) {
    const qreal s = period / 4;
    return std::pow(2.0, -10 * x) * std::sin((x - s) * 2 * M_PI / period) + 1;
}

QString themeRevealOutcomeName(ThemeRevealOutcome o) {
    switch (o) {
    case ThemeRevealOutcome::completed: return QStringLiteral("ThemeRevealOutcome.completed");
    case ThemeRevealOutcome::skipped: return QStringLiteral("ThemeRevealOutcome.skipped");
    case ThemeRevealOutcome::unavailable: return QStringLiteral("ThemeRevealOutcome.unavailable");
    case ThemeRevealOutcome::busy: return QStringLiteral("ThemeRevealOutcome.busy");
    case ThemeRevealOutcome::cancelled: return QStringLiteral("ThemeRevealOutcome.cancelled");
    }
    return {};
}

namespace {
// Wakes waiters on the next turn of the event loop, so nobody's code runs in
// the middle of whoever completed (a cancellation, a destructor).
void wakeLater(std::function<void()> wake) {
    // The application object is the receiver, so a call still queued when it is destroyed is
    // dropped without running.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(wake), Qt::QueuedConnection);
}

qint64 micros(common::Clock &clock) {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock.steadyNow().time_since_epoch()).count();
}
} // namespace

// ---------------------------------------------------------------------------

struct ClockAnimation::Run {
    common::Notifier done;
    // Empty while the run is going, true when it reached its end, false when it was stopped. It is
    // set once.
    std::optional<bool> result;
};

ClockAnimation::ClockAnimation(std::chrono::milliseconds duration, QObject *parent)
    : QObject(parent), duration_(duration) {}

// A wait in forward() still ends, with false: the posted wake-up owns the run, and the code after
// that wait touches no member.
ClockAnimation::~ClockAnimation() { finish(false); }

QCoro::Task<bool> ClockAnimation::forward() {
    // A restart ends the earlier run with false for its waiter, so at most one run is live.
    finish(false);
    auto run = std::make_shared<Run>();
    run_ = run;
    common::Clock &clock = clock_ ? *clock_ : common::systemClock();
    progress_ = 0;
    started_ = clock.steadyNow();
    timer_ = clock.createTimer();
    connect(timer_.get(), &common::Timer::timeout, this, [this] { tick(); });
    timer_->start(std::min<std::chrono::milliseconds>(16ms, duration_), true);
    emit ticked();
    // A zero-length animation ends inside this call: tick() sets progress to 1 and fills in the
    // result, and the check below then skips the wait.
    if (duration_ <= 0ms) tick();
    if (!run->result) {
        // The run belongs to the animation and then to its posted wake-up, not
        // to this wait: when the application ends before the wake-up runs, the
        // run goes with it and its notifier ends the wait (WaitAbandoned).
        std::weak_ptr<Run> watched = run;
        common::Notifier &done = run->done;
        run.reset();
        co_await done.wait();
        run = watched.lock();
    }
    // A run that is already gone reads as not completed.
    co_return run && * run->result;
}

void ClockAnimation::tick() {
    if (!run_) return;
    common::Clock &clock = clock_ ? *clock_ : common::systemClock();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock.steadyNow() - started_);
    const qint64 total = std::chrono::duration_cast<std::chrono::microseconds>(duration_).count();
    progress_ = total <= 0 ? 1.0 : std::clamp(qreal(elapsed.count()) / qreal(total), 0.0, 1.0);
    // progress_ is set before the signal because listeners read it while handling it. A handler
    // may also stop the run here, which is why timer_ is checked again below.
    emit ticked();
    if (progress_ >= 1.0) {
        finish(true);
        return;
    }
    // The last tick lands exactly on the end.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::microseconds(total) - elapsed);
    // Rounding up keeps the tick from firing just short of the end, and the lower bound rules out
    // a wait of zero. With 450 ms in all and 444.3 ms gone, the 5.7 ms left become 6 ms.
    if (timer_) timer_->start(std::clamp<std::chrono::milliseconds>(left, 1ms, 16ms), true);
}

// The one way a run ends, shared by tick(), stop(), reset(), a restart and the destructor. run_ is
// moved out before the result is set, so a second call finds nothing and the first result stands.
void ClockAnimation::finish(bool completed) {
    // The timer may be the one calling us: stop it, let it go later.
    if (timer_) {
        timer_->stop();
        timer_.release()->deleteLater();
    }
    auto run = std::move(run_);
    if (!run || run->result) return;
    run->result = completed;
    wakeLater([run] { run->done.notifyAll(); });
}

void ClockAnimation::stop() { finish(false); }

// Unlike stop(), which leaves progress_ where it was, this goes back to 0 and tells the listeners.
void ClockAnimation::reset() {
    finish(false);
    progress_ = 0;
    emit ticked();
}

// ---------------------------------------------------------------------------

qreal CircularRevealClipper::calculateMaxRadius(QSizeF s, QPointF o) {
    // The farthest corner decides. For a size of 100 x 50 and an origin at (20, 10), dx is 80 and
    // dy is 40, which gives a radius of about 89.4.
    const qreal dx = std::max(o.x(), s.width() - o.x());
    const qreal dy = std::max(o.y(), s.height() - o.y());
    return std::sqrt(dx * dx + dy * dy);
}

// The part inside the circle, where the target picture is drawn. A radius of zero or less gives an
// empty path; from the largest radius on, the plain box replaces an ellipse that would cover it
// anyway.
QPainterPath CircularRevealClipper::clip(QSizeF s, QPointF o, qreal r) {
    QPainterPath p;
    if (r <= 0) return p;
    if (r >= calculateMaxRadius(s, o)) {
        p.addRect(QRectF(QPointF(), s));
        return p;
    }
    p.addEllipse(o, r, r);
    return p;
}

// The part outside the circle, used to draw the old picture when there is no target picture. It
// starts as the whole box and ends as an empty path, the reverse of clip().
QPainterPath CircularRevealClipper::invertedClip(QSizeF s, QPointF o, qreal r) {
    QPainterPath box;
    box.addRect(QRectF(QPointF(), s));
    if (r <= 0) return box;
    if (r >= calculateMaxRadius(s, o)) return QPainterPath();
    QPainterPath c;
    c.addEllipse(o, r, r);
    return box.subtracted(c);
}

// No value means that no ring is drawn. The opacity falls in a straight line from 0.35: progress
// 0.5 gives 0.175, and from about 0.97 on the ring is too faint and is dropped.
std::optional<qreal> RippleWavePainter::opacity(qreal radius, qreal progress) {
    if (radius <= 0 || progress >= 1) return std::nullopt;
    const qreal a = std::clamp((1 - progress) * 0.35, 0.0, 1.0);
    if (a <= 0.01) return std::nullopt;
    return a;
}

void RippleWavePainter::paint(QPainter &p, QPointF origin, qreal radius, qreal progress, bool targetIsDark) {
    const std::optional<qreal> a = opacity(radius, progress);
    if (!a) return;
    p.save();
    // The ring is drawn in the text colour of the theme being revealed.
    p.setPen(QPen(withOpacity(AppTheme::forBrightness(targetIsDark).colors.onSurface, *a), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(origin, radius, radius);
    p.restore();
}

QString ThemeRevealMetrics::toString() const {
    auto m = [](const QMarginsF &v) {
        return QStringLiteral("%1,%2,%3,%4").arg(v.left()).arg(v.top()).arg(v.right()).arg(v.bottom());
    };
    return QStringLiteral("{dpr=%1 insets=%2 padding=%3 size=%4x%5}")
        .arg(devicePixelRatio)
        .arg(m(viewInsets), m(viewPadding))
        .arg(physicalSize.width())
        .arg(physicalSize.height());
}

// ---------------------------------------------------------------------------

// The cover while the old look is frozen, then the reveal layer. It takes
// every pointer event and never the focus.
class RevealCover : public QWidget {
public:
    explicit RevealCover(QiroThemeRevealHost *host) : QWidget(host), host_(host) {
        setFocusPolicy(Qt::NoFocus);
        // paintEvent() can leave the circle undrawn, and the live content has to show through
        // there.
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

    // True while the old picture hides the content whole. During captureCurrent old_ is still
    // null, so nothing is covered until the first picture has been handed over.
    bool covering() const {
        const auto ph = host_->phase_;
        return !host_->old_.isNull() && ph != QiroThemeTransitionPhase::idle &&
               ph != QiroThemeTransitionPhase::reveal && ph != QiroThemeTransitionPhase::release;
    }
    // release counts as revealing, so the last frame stays up until the run's ending sets idle.
    bool revealing() const {
        const auto ph = host_->phase_;
        return !host_->old_.isNull() && host_->origin_ && host_->maxRadius_ > 0 &&
               (ph == QiroThemeTransitionPhase::reveal || ph == QiroThemeTransitionPhase::release);
    }

protected:
    bool event(QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            e->accept(); // input stays blocked
            return true;
        default: return QWidget::event(e);
        }
    }

    // Pixel for pixel when the host sits on whole device pixels and the picture
    // has its device size; smoothly scaled otherwise.
    void drawSnapshot(QPainter &p, const QImage &image) {
        const qreal dpr = devicePixelRatioF();
        // The corner is taken in global device pixels: a host at logical x = 3 with ratio 1.5
        // starts at 4.5, between two pixels, and is drawn smoothed.
        const QPointF corner = mapToGlobal(QPointF(0, 0)) * dpr;
        auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 0.000001; };
        const bool exact = whole(corner.x()) && whole(corner.y()) &&
                           std::abs(width() * dpr - image.width()) < 0.000001 &&
                           std::abs(height() * dpr - image.height()) < 0.000001;
        p.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
        p.drawImage(QRectF(rect()), image);
    }

    void paintEvent(QPaintEvent *) override {
        QElapsedTimer raster;
        raster.start();
        QPainter p(this);
        const QRectF r = rect();
        if (covering()) {
            drawSnapshot(p, host_->old_);
            // The value 0 holds the overlay in its start pose for as long as the target is being
            // prepared.
            if (host_->overlay_) host_->overlay_(p, host_, 0.0);
            return;
        }
        if (!revealing()) return;
        const qreal t = host_->anim_->value();
        const qreal radius = host_->maxRadius_ * t;
        const QPointF origin = *host_->origin_;
        // With a target picture, the old one is drawn whole and the target inside the circle.
        // Without it, only the outside is drawn, and the live content, which already has the new
        // theme, shows through the hole.
        if (!host_->target_.isNull()) {
            drawSnapshot(p, host_->old_);
            p.save();
            p.setClipPath(CircularRevealClipper::clip(r.size(), origin, radius));
            drawSnapshot(p, host_->target_);
            p.restore();
        } else {
            p.save();
            p.setClipPath(CircularRevealClipper::invertedClip(r.size(), origin, radius));
            drawSnapshot(p, host_->old_);
            p.restore();
        }
        p.setRenderHint(QPainter::Antialiasing);
        RippleWavePainter::paint(p, origin, radius, t, host_->targetDark_);
        if (host_->overlay_) host_->overlay_(p, host_, t);
        auto &tm = host_->timings_;
        // Paints during release, or after the timings were closed, are not counted as frames of
        // the reveal.
        if (tm.runId == host_->id_ && host_->phase_ == QiroThemeTransitionPhase::reveal) {
            ++tm.frames;
            tm.worstRasterUs = std::max(tm.worstRasterUs, raster.nsecsElapsed() / 1000);
        }
    }

private:
    QiroThemeRevealHost *host_;
};

// ---------------------------------------------------------------------------

struct QiroThemeRevealHost::Completer {
    std::optional<ThemeRevealOutcome> value;
    std::exception_ptr error;
    common::Notifier ready;
    bool isCompleted() const { return value.has_value() || error; }
    // The first answer wins. A cancel often answers before the run has come to its own end, and
    // the run's later outcome is then ignored.
    void complete(ThemeRevealOutcome outcome) {
        if (isCompleted()) return;
        value = outcome;
        wake();
    }
    void fail(std::exception_ptr e) {
        if (isCompleted()) return;
        error = std::move(e);
        wake();
    }
    void wake() {
        // Kept alive by the posted call until the waiter has it.
        wakeLater([self = shared()] { self->ready.notifyAll(); });
    }
    std::shared_ptr<Completer> shared() { return self_.lock(); }
    // Weak, since a strong pointer to itself would keep the completer alive for good.
    std::weak_ptr<Completer> self_;
    // Completers have to be made here: wake() locks self_, which would give null on one built
    // directly.
    static std::shared_ptr<Completer> make() {
        auto c = std::make_shared<Completer>();
        c->self_ = c;
        return c;
    }
    // Holds the completer by value, so the wait does not depend on the host or on pending_. An
    // answer that is already there skips the wait, because its wake-up may have been posted with
    // nobody listening. A stored exception is thrown on to the caller.
    static QCoro::Task<ThemeRevealOutcome> future(std::shared_ptr<Completer> c) {
        if (!c->isCompleted()) co_await c->ready.wait();
        if (c->error) std::rethrow_exception(c->error);
        co_return *c->value;
    }
};

QiroThemeRevealHost::QiroThemeRevealHost(QWidget *content, QWidget *parent)
    : QWidget(parent),
      scope_(new QiroThemeTransitionScope(this)),
      content_(content),
      anim_(new ClockAnimation(450ms, this)) {
    setObjectName(QStringLiteral("qiro_theme_reveal_host"));
    content_->setParent(this);
    cover_ = new RevealCover(this);
    anim_->setCurve(standardEasing());
    // A tick only asks for a repaint; the circle is worked out when the cover paints. worstBuildUs
    // therefore times the request and worstRasterUs the drawing.
    connect(anim_, &ClockAnimation::ticked, cover_, [this] {
        QElapsedTimer build;
        build.start();
        cover_->update();
        if (timings_.runId == id_ && phase_ == QiroThemeTransitionPhase::reveal)
            timings_.worstBuildUs = std::max(timings_.worstBuildUs, build.nsecsElapsed() / 1000);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        switch (s) {
        case Qt::ApplicationSuspended: didChangeAppLifecycleState(AppLifecycleState::paused); break;
        case Qt::ApplicationHidden: didChangeAppLifecycleState(AppLifecycleState::hidden); break;
        case Qt::ApplicationInactive: didChangeAppLifecycleState(AppLifecycleState::inactive); break;
        case Qt::ApplicationActive: didChangeAppLifecycleState(AppLifecycleState::resumed); break;
        }
    });
    connect(AppViewInsetsSource::hub(), &AppViewInsetsHub::changed, this, [this] { didChangeMetrics(); });
    watchWindow();
}

QiroThemeRevealHost::~QiroThemeRevealHost() {
    // Makes current() false for a run that is still waiting, together with the raised id_ below.
    disposed_ = true;
    if (watched_) watched_->removeEventFilter(this);
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
    ++id_; // a run still waiting stops at its next check
    // The caller of startReveal() is answered from here, because the run itself may resume only
    // after the host is gone.
    if (pending_) pending_->complete(ThemeRevealOutcome::cancelled);
    anim_->disconnect(this);
    anim_->stop();
    overlay_ = {};
    budget_.disposeImage(old_);
    budget_.disposeImage(target_);
}

void QiroThemeRevealHost::setClock(common::Clock *clock) {
    clock_ = clock;
    anim_->setClock(clock);
}

common::Clock &QiroThemeRevealHost::clock() const { return clock_ ? *clock_ : common::systemClock(); }

void QiroThemeRevealHost::log(const QString &line) const {
    if (logSink_)
        logSink_(line);
    else
        qCDebug(qiroRevealLog).noquote() << line;
}

// Looks at w itself first and then at its parents, and gives null when none of them is a host.
QiroThemeRevealHost *QiroThemeRevealHost::of(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *h = qobject_cast<const QiroThemeRevealHost *>(p)) return const_cast<QiroThemeRevealHost *>(h);
    return nullptr;
}

qreal QiroThemeRevealHost::revealValue() const { return anim_->value(); }

void QiroThemeRevealHost::resizeEvent(QResizeEvent *) {
    if (content_) content_->setGeometry(rect());
    cover_->setGeometry(rect());
}

// When an ancestor is moved to another window, the host itself gets no ParentChange, so the window
// is looked up again on show.
void QiroThemeRevealHost::showEvent(QShowEvent *) { watchWindow(); }

void QiroThemeRevealHost::changeEvent(QEvent *e) {
    if (e->type() == QEvent::ParentChange) watchWindow();
    QWidget::changeEvent(e);
}

// The window whose metrics a run compares.
void QiroThemeRevealHost::watchWindow() {
    QWidget *w = window();
    if (w == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = w;
    if (watched_) watched_->installEventFilter(this);
}

bool QiroThemeRevealHost::eventFilter(QObject *o, QEvent *e) {
    if (o == watched_) {
        switch (e->type()) {
        // Both can change what startMetrics_ noted: the window size, or the pixel ratio of another
        // screen.
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal: didChangeMetrics(); break;
        default: break;
        }
    }
    // While covered, key presses and focus keys do not reach the app either.
    if (cover_->isVisible() && content_ && o->isWidgetType()) {
        auto *w = static_cast<QWidget *>(o);
        // The filter sits on the application and so sees events for other widgets too. Only the
        // content and its descendants in the same window are blocked; dialogs and other windows
        // keep their input.
        if (w == content_ || content_->isAncestorOf(w)) {
            switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::InputMethod:
            case QEvent::Wheel:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: return true;
            default: break;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// Policy and cover are brought up to date before the signal, so a listener finds both in the new
// state. What the cover tests (old_, origin_, maxRadius_) must be set before the call.
void QiroThemeRevealHost::setPhase(QiroThemeTransitionPhase p) {
    phase_ = p;
    syncPolicy();
    syncCover();
    emit phaseChanged(p);
}

void QiroThemeRevealHost::syncPolicy() { scope_->setPolicy(QiroThemeTransitionPolicy(phase_, id_, targetBrightness_)); }

void QiroThemeRevealHost::syncCover() {
    auto *cover = static_cast<RevealCover *>(cover_);
    const bool show = cover->covering() || cover->revealing();
    if (show && !cover_->isVisible()) {
        cover_->setGeometry(rect());
        cover_->show();
        // The cover has to lie above its sibling, the content. The filter goes in with it because
        // keys go to the focus widget and would never meet the cover.
        cover_->raise();
        qApp->installEventFilter(this);
    } else if (!show && cover_->isVisible()) {
        cover_->hide();
        qApp->removeEventFilter(this);
    }
    // Needed even when visibility stays the same: a new phase changes what is painted.
    cover_->update();
}

ThemeRevealMetrics QiroThemeRevealHost::readMetrics() const {
    const QWidget *w = window();
    ThemeRevealMetrics m;
    m.devicePixelRatio = w->devicePixelRatioF();
    const AppViewInsetsData insets = AppViewInsetsSource::of(this);
    m.viewInsets = insets.viewInsets;
    m.viewPadding = insets.viewPadding;
    m.physicalSize = QSize(qRound(w->width() * m.devicePixelRatio), qRound(w->height() * m.devicePixelRatio));
    return m;
}

// Compares rather than cancelling on any report, since such events also come when nothing relevant
// has changed. A real change ends the run, as pictures taken for the old size or ratio no longer
// fit.
void QiroThemeRevealHost::didChangeMetrics() {
    if (!transitioning_ || !startMetrics_) return;
    if (readMetrics() != *startMetrics_) cancelTransition(QStringLiteral("geometry_or_metrics_changed"));
}

void QiroThemeRevealHost::didChangeAppLifecycleState(AppLifecycleState state) {
    if (!transitioning_) return;
    // inactive and resumed leave the run going, so a mere loss of focus does not end it.
    if (state == AppLifecycleState::paused || state == AppLifecycleState::detached ||
        state == AppLifecycleState::hidden)
        cancelTransition(QStringLiteral("app_backgrounded"));
}

// Gives a null rectangle when the content is gone or hidden. The result is in the content's
// coordinates, which are also the host's, because resizeEvent() lets the content fill the host.
QRectF QiroThemeRevealHost::globalToLocalRect(const QRectF &r) const {
    if (!content_ || !content_->isVisible()) return QRectF();
    const QPointF tl = content_->mapFromGlobal(r.topLeft());
    const QPointF br = content_->mapFromGlobal(r.bottomRight());
    return QRectF(tl, br);
}

void QiroThemeRevealHost::cancel() {
    if (transitioning_) cancelTransition(QStringLiteral("cancelled"));
}

// Ends the run from outside and clears the host's state itself. The coroutine may stay suspended
// for a while; when it wakes, it sees the raised id_ and drops only its own pictures. The theme is
// not touched here, so one that was already applied stays.
void QiroThemeRevealHost::cancelTransition(const QString &reason) {
    log(QStringLiteral("QiroThemeRevealHost: transition cancelled (%1)").arg(reason));
    ++id_;
    anim_->stop();
    if (pending_) pending_->complete(ThemeRevealOutcome::cancelled);
    overlay_ = {};
    budget_.disposeImage(old_);
    budget_.disposeImage(target_);
    if (disposed_) return;
    origin_.reset();
    maxRadius_ = 0;
    transitioning_ = false;
    targetBrightness_.reset();
    // Comes last: a phaseChanged listener finds the host free again and may start the next reveal
    // from here.
    setPhase(QiroThemeTransitionPhase::idle);
}

bool QiroThemeRevealHost::boundaryUsable() const {
    return content_ && content_->isVisible() && content_->width() > 0 && content_->height() > 0;
}

// Renders the content and not the host, so the cover, a sibling of the content, never gets into
// the picture, even while it is shown. Gives no value when the content is hidden or has no size.
std::optional<QImage> QiroThemeRevealHost::captureBoundaryImage(double ratio) {
    if (!boundaryUsable()) return std::nullopt;
    const int id = id_;
    const QString phase = toString(phase_);
    const QSize noted = content_->size();
    const QString prefix = QStringLiteral("QiroThemeRevealHost: id=%1 phase=%2 ").arg(id).arg(phase);
    auto image = ThemeSnapshotCapture::capture(
        budget_, QSizeF(noted), ratio,
        [this, noted](double r) {
            // The scaling below is worked out from the noted size; another size would be cut off
            // or leave a gap, so the capture is given up.
            if (!boundaryUsable() || content_->size() != noted) throw std::runtime_error("Capture geometry changed");
            // Exact pixel sizes, with separate x and y factors.
            const int w = themeSnapshotDimension(noted.width(), r), h = themeSnapshotDimension(noted.height(), r);
            QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            // Whole pixels rarely match the ratio on both axes. 101 x 50 at ratio 1.5 would be
            // 151.5 x 75, so the width needs a slightly different factor from the height to fill
            // its picture.
            p.scale(double(w) / noted.width(), double(h) / noted.height());
            // DrawWindowBackground fills the places where the widgets paint no background of their
            // own, so the old picture hides what is under it.
            content_->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            p.end();
            return img;
        },
        [this, prefix](const QString &text) { log(prefix + text); },
        [this, prefix, ratio](double used) {
            log(prefix + QStringLiteral("requestedDPR=%1 effectiveDPR=%2 fidelity=%3 rgbaBytes=%4")
                             .arg(ratio)
                             .arg(used)
                             .arg(used != ratio ? QStringLiteral("reduced") : QStringLiteral("native"))
                             .arg(budget_.reserved()));
        },
        [this] { return micros(clock()); });
    log(prefix + (image ? QStringLiteral("pixels=%1x%2").arg(image->width()).arg(image->height())
                        : QStringLiteral("pixels=unavailable")));
    return image;
}

// Starts a run on its own and waits for the completer instead of the run. That way a cancel, or
// the end of the host, can answer the caller while the run is still suspended. A second call
// during a run gets busy at once, and its theme change is not called.
QCoro::Task<ThemeRevealOutcome> QiroThemeRevealHost::startReveal(QPoint origin, std::function<void()> onThemeChange,
                                                                 std::optional<bool> isTargetDark,
                                                                 std::chrono::milliseconds duration, QEasingCurve curve,
                                                                 QList<ThemePreparationParticipant *> additional,
                                                                 ThemeRevealOverlayBuilder builder, bool force) {
    if (transitioning_ || phase_ != QiroThemeTransitionPhase::idle) co_return ThemeRevealOutcome::busy;
    auto completer = Completer::make();
    pending_ = completer;
    common::spawn(runAndComplete(completer, origin, std::move(onThemeChange), isTargetDark, duration, std::move(curve),
                                 std::move(additional), std::move(builder), force),
                  QStringLiteral("QiroThemeRevealHost: reveal"));
    co_return co_await Completer::future(completer);
}

// Passes the run's outcome to the completer and uses no member after the wait, as the host may be
// gone by then. Exceptions that runReveal() lets out, for example from a theme change made without
// animation, reach the caller through fail().
QCoro::Task<void> QiroThemeRevealHost::runAndComplete(std::shared_ptr<Completer> completer, QPoint origin,
                                                      std::function<void()> onThemeChange,
                                                      std::optional<bool> isTargetDark,
                                                      std::chrono::milliseconds duration, QEasingCurve curve,
                                                      QList<ThemePreparationParticipant *> additional,
                                                      ThemeRevealOverlayBuilder builder, bool force) {
    try {
        const ThemeRevealOutcome outcome =
            co_await runReveal(origin, std::move(onThemeChange), isTargetDark, duration, std::move(curve),
                               std::move(additional), std::move(builder), force);
        completer->complete(outcome);
    } catch (...) {
        completer->fail(std::current_exception());
    }
}

namespace {

struct Preparation {
    explicit Preparation(common::Clock *clock) : done(clock) {}
    // Ids of those not ready yet. The struct is shared, so a participant that ends after the cap
    // still has a place to report to.
    QStringList pending;
    QStringList failures;
    common::Notifier done;
};

QCoro::Task<void> prepareOne(ThemePreparationParticipant *participant, std::shared_ptr<Preparation> prep) {
    // Read before the wait, so the participant is not touched after it.
    const QString id = participant->id();
    try {
        co_await participant->onThemePrepare();
    } catch (const std::exception &e) {
        prep->failures << id + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        prep->failures << id;
    }
    // Takes out one entry only, so two participants with the same id are still waited for
    // separately.
    prep->pending.removeOne(id);
    if (prep->pending.isEmpty()) prep->done.notify();
}

// Asks every participant at once and waits for all, but never longer than the
// cap. Gives what went wrong, empty when all were ready in time.
QCoro::Task<QString> prepareAll(QList<ThemePreparationParticipant *> participants, common::Clock *clock) {
    auto prep = std::make_shared<Preparation>(clock);
    // The list is filled whole before the first one starts. Otherwise a participant that ends at
    // once would leave it empty and signal that all were ready.
    for (auto *p : participants)
        prep->pending.append(p->id());
    for (auto *p : participants)
        common::spawn(prepareOne(p, prep), QStringLiteral("QiroThemeRevealHost: prepare"));
    // When all ended without waiting, the notification has already passed, so the wait is skipped.
    // After a timeout only the late ids are reported; the loop's participants are not stopped.
    if (!prep->pending.isEmpty() && !co_await prep->done.wait(QiroThemeRevealHost::kPreparationCap))
        co_return QStringLiteral("timed out after %1 ms waiting for %2")
            .arg(QiroThemeRevealHost::kPreparationCap.count())
            .arg(prep->pending.join(QStringLiteral(", ")));
    co_return prep->failures.join(QStringLiteral("; "));
}

} // namespace

// The steps of one reveal, in phase order. The do-while(false) lets a step set the outcome and
// break to the shared ending. After a wait, or after code of others has run, current() must be
// asked before the host is used again, because the host may have been cancelled or deleted
// meanwhile.
QCoro::Task<ThemeRevealOutcome> QiroThemeRevealHost::runReveal(QPoint origin, std::function<void()> onThemeChange,
                                                               std::optional<bool> isTargetDark,
                                                               std::chrono::milliseconds duration, QEasingCurve curve,
                                                               QList<ThemePreparationParticipant *> additional,
                                                               ThemeRevealOverlayBuilder builder, bool force) {
    QPointer<QiroThemeRevealHost> self(this);
    if (transitioning_ || phase_ != QiroThemeTransitionPhase::idle) co_return ThemeRevealOutcome::busy;
    const bool disabled = AppAnimationSettings::current()->animationsDisabled();
    // With animations off the theme just changes: no phase is entered and finished() is not sent.
    // The toggle button passes force, so its reveal plays even then.
    if (disabled && !force) {
        if (onThemeChange) onThemeChange();
        co_return ThemeRevealOutcome::skipped;
    }
    auto applyTheme = [&] {
        if (onThemeChange) onThemeChange();
    };
    overlay_ = std::move(builder);
    if (isTargetDark)
        targetBrightness_ = *isTargetDark ? ThemeBrightness::dark : ThemeBrightness::light;
    else
        targetBrightness_ = AppTheme::of(this).isDark ? ThemeBrightness::light : ThemeBrightness::dark;
    transitioning_ = true;
    // Noted before the first phase, as didChangeMetrics() measures later changes against it.
    startMetrics_ = readMetrics();
    const int runId = ++id_;
    common::Clock &clk = clock();
    const auto started = clk.steadyNow();
    auto elapsedMs = [&clk, started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clk.steadyNow() - started).count();
    };
    log(QStringLiteral("QiroThemeRevealHost: id=%1 start force=%2 disabled=%3 metrics=%4")
            .arg(runId)
            .arg(force ? "true" : "false", disabled ? "true" : "false")
            .arg(startMetrics_->toString()));
    // A picture is held here until it is handed to old_ or target_, so that the ending can free it
    // if the run stops in between.
    QImage ownOld, ownTarget;
    timings_ = Timings{runId, 0, 0, 0};
    bool applied = false;
    // self is tested first, since the other two read members of the host.
    auto current = [&] { return self && !self->disposed_ && self->id_ == runId; };
    ThemeRevealOutcome outcome = ThemeRevealOutcome::completed;
    setPhase(QiroThemeTransitionPhase::captureCurrent);
    try {
        do {
            // The repaint is asked for first, so that there is a next frame to wait for.
            update();
            co_await qiroEndOfNextFrame();
            if (!current()) {
                outcome = ThemeRevealOutcome::cancelled;
                break;
            }
            if (!boundaryUsable()) {
                applyTheme();
                applied = true;
                outcome = ThemeRevealOutcome::unavailable;
                break;
            }
            const QPointF localOrigin = content_->mapFromGlobal(QPointF(origin));
            // Kept for the second picture too, so both are asked for at the same ratio.
            const qreal ratio = window()->devicePixelRatioF();
            if (auto img = captureBoundaryImage(ratio)) ownOld = *img;
            if (!current()) {
                outcome = ThemeRevealOutcome::cancelled; // the theme is untouched
                break;
            }
            if (ownOld.isNull()) {
                log(QStringLiteral("QiroThemeRevealHost: id=%1 unavailable: no old-theme pixels").arg(runId));
                applyTheme();
                applied = true;
                outcome = ThemeRevealOutcome::unavailable;
                break;
            }
            // Compared again after the target picture has been taken: the two pictures line up
            // only if the content has neither moved nor changed size.
            const QSize notedSize = content_->size();
            const QPoint notedCorner = content_->mapToGlobal(QPoint(0, 0));
            maxRadius_ = CircularRevealClipper::calculateMaxRadius(QSizeF(notedSize), localOrigin);
            origin_ = localOrigin;
            targetDark_ = isTargetDark.value_or(false);
            // Set before the phase, because covering() needs old_ to show the cover. Were the
            // phase set first, the cover would stay hidden for it.
            old_ = ownOld;
            ownOld = QImage();
            setPhase(QiroThemeTransitionPhase::coverCurrent);

            setPhase(QiroThemeTransitionPhase::applyTarget);
            // Set before the call, so that a theme change that throws is not tried a second time
            // in the catch block.
            applied = true;
            applyTheme();
            // The theme change is the caller's code and may have cancelled the run or deleted the
            // host. From here on a cancelled run leaves the new theme in place.
            if (!current()) {
                outcome = ThemeRevealOutcome::cancelled;
                break;
            }
            setPhase(QiroThemeTransitionPhase::prepareTarget);
            update();
            co_await qiroEndOfNextFrame();
            if (!current()) {
                outcome = ThemeRevealOutcome::cancelled;
                break;
            }
            if (!content_) {
                outcome = ThemeRevealOutcome::unavailable;
                break;
            }
            // Null entries and those already registered with the scope are left out of the
            // additional ones, so they are not asked twice.
            QList<ThemePreparationParticipant *> participants = scope_->participants();
            for (auto *p : additional)
                if (p && !participants.contains(p)) participants.append(p);
            if (!participants.isEmpty()) {
                // A timeout or failure is only logged, and the reveal goes on with the content as
                // it is.
                const QString problem = co_await prepareAll(participants, clock_);
                if (!problem.isEmpty())
                    log(QStringLiteral("QiroThemeRevealHost: Participant preparation timed out or failed: ") + problem);
                if (!current()) {
                    outcome = ThemeRevealOutcome::cancelled;
                    break;
                }
                // One more frame, so that what the participants changed is drawn before the target
                // picture is taken.
                update();
                co_await qiroEndOfNextFrame();
            }
            if (!current()) {
                outcome = ThemeRevealOutcome::cancelled;
                break;
            }
            if (!boundaryUsable()) {
                outcome = ThemeRevealOutcome::cancelled;
                break;
            }
            setPhase(QiroThemeTransitionPhase::captureTarget);
            if (isTargetDark && AppTheme::of(content_).isDark != *isTargetDark)
                log(QStringLiteral(
                        "QiroThemeRevealHost: Target brightness mismatch at boundary context. Expected: %1, got: %2")
                        .arg(*isTargetDark ? "Brightness.dark" : "Brightness.light",
                             AppTheme::of(content_).isDark ? "Brightness.dark" : "Brightness.light"));
            if (boundaryUsable()) {
                // The target picture can be done without: target_ then stays null and the cover
                // cuts the circle out of the old picture.
                try {
                    if (auto img = captureBoundaryImage(ratio))
                        ownTarget = *img;
                    else
                        throw std::runtime_error("no usable target pixels");
                } catch (const std::exception &e) {
                    log(QStringLiteral("QiroThemeRevealHost: Secondary snapshot capture failed or skipped: ") +
                        QString::fromUtf8(e.what()));
                }
            }
            if (!current()) {
                outcome = ThemeRevealOutcome::cancelled;
                break;
            }
            if (content_->size() != notedSize || content_->mapToGlobal(QPoint(0, 0)) != notedCorner) {
                // This raises id_ and clears the host, so the ending below sees the run as no
                // longer current and skips its own clearing.
                cancelTransition(QStringLiteral("capture_geometry_changed"));
                outcome = ThemeRevealOutcome::cancelled;
                break;
            }
            target_ = ownTarget;
            ownTarget = QImage();
            setPhase(QiroThemeTransitionPhase::reveal);
            log(QStringLiteral("QiroThemeRevealHost: id=%1 reveal after %2ms old=%3 target=%4 duration=%5ms")
                    .arg(runId)
                    .arg(elapsedMs())
                    .arg(old_.isNull() ? "false" : "true", target_.isNull() ? "false" : "true")
                    .arg(duration.count()));
            anim_->setDuration(duration);
            anim_->setCurve(curve);
            const bool ran = co_await anim_->forward();
            if (!ran || !current()) {
                outcome = ThemeRevealOutcome::cancelled;
                break;
            }
            setPhase(QiroThemeTransitionPhase::release);
            update();
            outcome = ThemeRevealOutcome::completed;
        } while (false);
    } catch (const std::exception &e) {
        log(QStringLiteral("QiroThemeRevealHost: Transition exception: %1\n%2")
                .arg(QString::fromUtf8(e.what()), QStringLiteral("(no stack trace)")));
        // A failure before the theme change still applies it, as the caller asked for it. A run
        // that was cancelled meanwhile does not.
        if (!applied && current()) applyTheme();
        outcome = ThemeRevealOutcome::unavailable;
    }

    // End steps: only the run's own references when it is no longer current.
    if (self) {
        budget_.disposeImage(ownOld);
        budget_.disposeImage(ownTarget);
        // A newer run may have put its own timings here already; those are left alone.
        if (timings_.runId == runId) timings_.runId = -1;
    }
    const Timings t = self ? timings_ : Timings{};
    const QString finishedLine = QStringLiteral("QiroThemeRevealHost: id=%1 finished after %2ms frames=%3 "
                                                "worstBuildUs=%4 worstRasterUs=%5")
                                     .arg(runId)
                                     .arg(elapsedMs())
                                     .arg(self ? timings_.frames : t.frames)
                                     .arg(self ? timings_.worstBuildUs : t.worstBuildUs)
                                     .arg(self ? timings_.worstRasterUs : t.worstRasterUs);
    if (self)
        log(finishedLine);
    else
        qCDebug(qiroRevealLog).noquote() << finishedLine;
    if (current()) {
        overlay_ = {};
        // The pictures leave the members before reset() takes the value back to 0, so no paint can
        // show the old look again with the circle closed. They are released once the cover is
        // down.
        QImage oldTaken = std::exchange(old_, QImage());
        QImage targetTaken = std::exchange(target_, QImage());
        anim_->reset();
        origin_.reset();
        maxRadius_ = 0;
        transitioning_ = false;
        targetBrightness_.reset();
        setPhase(QiroThemeTransitionPhase::idle);
        budget_.disposeImage(oldTaken);
        budget_.disposeImage(targetTaken);
    }
    // Sent for completed, cancelled and unavailable runs alike; busy and skipped have returned
    // further up without it.
    if (self && !self->disposed_) emit finished(outcome);
    co_return outcome;
}

// ---------------------------------------------------------------------------

ThemeToggleMotion::Pose ThemeToggleMotion::outgoing(qreal progress) {
    const qreal t = std::clamp(progress, 0.0, 1.0);
    static const QEasingCurve easeIn = cubicEasing(0.55, 0.055, 0.675, 0.19);
    Pose pose;
    // The old icon has only the first 42% of the time: progress 0.21 is half of its way. The
    // incoming one starts at 0.36, so the two overlap briefly. With opacity and scale at 0 the
    // icon is not drawn.
    if (t >= 0.42) return {0, 0, -2 * M_PI, QPointF(28, -28)};
    const qreal e = easeIn.valueForProgress(t / 0.42);
    // The icon moves on a quarter circle of radius 28. At e = 0 the angle is pi and the offset (0,
    // 0); at e = 1 the angle is 3 pi / 2 and the offset (28, -28), up and to the right.
    const qreal a = M_PI + e * M_PI / 2;
    pose.offset = QPointF((std::cos(a) + 1) * 28, std::sin(a) * 28);
    pose.opacity = 1 - e;
    pose.scale = 1 - 0.5 * e;
    pose.rotation = -2 * M_PI * e;
    return pose;
}

ThemeToggleMotion::Pose ThemeToggleMotion::incoming(qreal progress) {
    const qreal t = std::clamp(progress, 0.0, 1.0);
    static const QEasingCurve easeOutBack = cubicEasing(0.175, 0.885, 0.32, 1.275);
    if (t < 0.36) return {0, 0, 2 * M_PI, QPointF(28, 28)};
    const qreal g = std::clamp((t - 0.36) / 0.64, 0.0, 1.0);
    const qreal b = easeOutBack.valueForProgress(g);
    // Runs the quarter circle from below: b = 0 gives pi / 2 and the offset (28, 28), b = 1 gives
    // pi and (0, 0). The curve takes b above 1 for a while, so the icon swings a little past its
    // place and back.
    const qreal a = M_PI - (M_PI / 2) * (1 - b);
    Pose pose;
    pose.offset = QPointF((std::cos(a) + 1) * 28, std::sin(a) * 28);
    pose.opacity = g;
    // b = 1.1 gives 1.05, so the icon grows slightly beyond full size; the clamp bounds it at
    // 1.15.
    pose.scale = std::clamp(0.5 + 0.5 * b, 0.0, 1.15);
    pose.rotation = 2 * M_PI * (1 - b);
    return pose;
}

// Both icons shrink together to 0.86 during the first 38% and then spring back to 1. The two parts
// meet without a jump, because elasticOut() starts at 0 and so gives 0.86 at the seam.
qreal ThemeToggleMotion::groupScale(qreal progress) {
    const qreal t = std::clamp(progress, 0.0, 1.0);
    static const QEasingCurve easeOut = cubicEasing(0.215, 0.61, 0.355, 1.0);
    if (t < 0.38) return 1 - 0.14 * easeOut.valueForProgress(t / 0.38);
    return 0.86 + 0.14 * elasticOut(std::clamp((t - 0.38) / 0.62, 0.0, 1.0));
}

void ThemeToggleMotion::paint(QPainter &p, const QRectF &box, qreal progress, bool isDark, const QColor &color,
                              qreal iconSize) {
    const QColor amber(0xFFA000);
    const QPointF c = box.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c);
    const qreal g = groupScale(progress);
    p.scale(g, g);
    auto draw = [&](const Pose &pose, AppIcon icon, const QColor &col) {
        if (pose.opacity <= 0 || pose.scale <= 0) return;
        p.save();
        // Moved first, then turned and scaled, so the icon turns about its own centre and not
        // about the middle of the box.
        p.translate(pose.offset);
        p.rotate(pose.rotation * 180 / M_PI);
        p.scale(pose.scale, pose.scale);
        // Multiplied with the painter's present opacity, so a fade set by the caller is kept.
        p.setOpacity(p.opacity() * std::clamp(pose.opacity, 0.0, 1.0));
        AppIcons::paint(p, icon, QRectF(-iconSize / 2, -iconSize / 2, iconSize, iconSize), col);
        p.restore();
    };
    // isDark is the look being left, not the target. The light icon is amber in both directions,
    // and the dark one takes the given colour.
    draw(outgoing(progress), isDark ? AppIcon::darkMode : AppIcon::lightMode, isDark ? color : amber);
    draw(incoming(progress), isDark ? AppIcon::lightMode : AppIcon::darkMode, isDark ? amber : color);
    p.restore();
}

// ---------------------------------------------------------------------------

ThemeToggleButton::ThemeToggleButton(std::function<bool()> isDark, std::function<void(bool)> setDark, int size,
                                     QWidget *parent)
    : QWidget(parent),
      isDark_(std::move(isDark)),
      setDark_(std::move(setDark)),
      recoil_(new ClockAnimation(220ms, this)),
      fallback_(new ClockAnimation(450ms, this)) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("theme_toggle_button"));
    fallback_->setCurve(standardEasing());
    connect(recoil_, &ClockAnimation::ticked, this, [this] { update(); });
    connect(fallback_, &ClockAnimation::ticked, this, [this] { update(); });
    syncToolTip();
}

void ThemeToggleButton::setClock(common::Clock *clock) {
    recoil_->setClock(clock);
    fallback_->setClock(clock);
}

// The button's short press effect: down to 0.86 at t = 0.4 and springing back from there, in the
// same shape as groupScale().
qreal ThemeToggleButton::recoilScale(qreal t) {
    static const QEasingCurve easeOut = cubicEasing(0.215, 0.61, 0.355, 1.0);
    t = std::clamp(t, 0.0, 1.0);
    if (t < 0.4) return 1 - 0.14 * easeOut.valueForProgress(t / 0.4);
    return 0.86 + 0.14 * elasticOut((t - 0.4) / 0.6);
}

qreal ThemeToggleButton::currentScale() const {
    // An idle recoil counts as t = 1, the resting size. While the fallback plays, the scale stays
    // at 1, because ThemeToggleMotion::paint() scales the icons itself.
    return fallbackPlaying_ ? 1.0 : recoilScale(recoil_->isRunning() ? recoil_->progress() : 1.0);
}

void ThemeToggleButton::syncToolTip() {
    const bool dark = AppTheme::of(this).isDark;
    setToolTip(dark ? QStringLiteral("Switch to Light Mode") : QStringLiteral("Switch to Dark Mode"));
}

void ThemeToggleButton::changeEvent(QEvent *e) {
    // The text names the theme that a tap would switch to, so it has to follow the current one.
    if (e->type() == QEvent::PaletteChange) syncToolTip();
    QWidget::changeEvent(e);
}

void ThemeToggleButton::toggle() {
    common::spawn(handleTap(AppTheme::of(this).isDark), QStringLiteral("ThemeToggleButton: tap"));
}

QCoro::Task<void> ThemeToggleButton::handleTap(bool isDark) {
    // A tap is counted even when busy_ then drops it, under the name of the theme it asks for. The
    // theme action is tracked only when the theme is really applied.
    if (tracker_)
        tracker_->trackClick(isDark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"),
                             QStringLiteral("theme_toggle"));
    if (busy_) co_return;
    QPointer<ThemeToggleButton> self(this);
    busy_ = true;
    fallbackWasDark_ = isDark;
    const bool targetDark = !isDark;
    QPointer<QiroThemeRevealHost> host = QiroThemeRevealHost::maybeOf(this);
    const bool hasHost = host != nullptr;
    // applyTheme is copied into startReveal(), and all copies have to share one flag.
    auto applied = std::make_shared<bool>(false);
    // Applies this tap's theme at most once, whoever calls it first.
    std::function<void()> applyTheme = [self, applied, hasHost, targetDark] {
        if (!self || *applied) return;
        *applied = true;
        // From here on the host's overlay draws the icon. Hiding it now also keeps it out of the
        // target picture, where it would show twice.
        self->iconHidden_ = hasHost;
        self->update();
        const QString mode = targetDark ? QStringLiteral("dark") : QStringLiteral("light");
        if (self->tracker_) self->tracker_->trackAction(QStringLiteral("toggle_theme"), mode, QStringLiteral("theme"));
        if (self->setDark_) self->setDark_(targetDark);
    };
    // Not waited for: the recoil plays beside the rest of the tap.
    common::spawn(
        [anim = QPointer<ClockAnimation>(recoil_)]() -> QCoro::Task<void> {
            if (anim) co_await anim->forward();
        },
        QStringLiteral("ThemeToggleButton: recoil"));
    try {
        ThemeRevealOutcome outcome = ThemeRevealOutcome::unavailable;
        if (!host) {
            // outcome stays unavailable, so the fallback below plays, and its own applyTheme()
            // call does nothing.
            applyTheme();
        } else {
            QRectF rect;
            if (width() > 0 && height() > 0)
                rect = QRectF(QPointF(mapToGlobal(QPoint(0, 0))), QPointF(mapToGlobal(QPoint(width(), height()))));
            // Holds the button's place as a global rectangle and no pointer to the button, so it
            // can still draw when the button is gone. A button without size leaves the rectangle
            // empty, and nothing is drawn.
            ThemeRevealOverlayBuilder overlay = [rect, isDark, host](QPainter &p, const QWidget *context,
                                                                     qreal animation) {
                if (!(rect.left() < rect.right()) || !(rect.top() < rect.bottom()) || !host) return;
                const QRectF local = host->globalToLocalRect(rect);
                ThemeToggleMotion::paint(p, local, animation, isDark, AppTheme::of(context).colors.primary);
            };
            const QPoint centre = rect.center().toPoint();
            const QEasingCurve curve = standardEasing();
            const QList<ThemePreparationParticipant *> noParticipants;
            outcome =
                co_await host->startReveal(centre, applyTheme, targetDark, 450ms, curve, noParticipants, overlay, true);
        }
        // Only unavailable plays the fallback. After busy, or a cancel before the theme change,
        // the tap leaves the theme as it was.
        if (self && outcome == ThemeRevealOutcome::unavailable) {
            applyTheme();
            // paintEvent() draws nothing while the icon is hidden, so this must be cleared for the
            // fallback to show.
            iconHidden_ = false;
            fallbackPlaying_ = true;
            update();
            co_await fallback_->forward();
        }
    } catch (const std::exception &e) {
        const QString line = QStringLiteral("ThemeToggleButton: transition failed: %1\n(no stack trace)")
                                 .arg(QString::fromUtf8(e.what()));
        if (self && self->logSink_)
            self->logSink_(line);
        else
            qCDebug(qiroRevealLog).noquote() << line;
        // The tap still changes the theme when the reveal throws; if that was already done, the
        // shared flag makes this a no-op.
        applyTheme();
    }
    if (!self) co_return;
    busy_ = false;
    iconHidden_ = false;
    fallbackPlaying_ = false;
    update();
}

void ThemeToggleButton::mouseReleaseEvent(QMouseEvent *e) {
    // A press that is dragged off the button and released outside does not toggle.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) toggle();
}

void ThemeToggleButton::paintEvent(QPaintEvent *) {
    if (iconHidden_) return; // the reveal host draws the swap above the reveal
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = currentScale();
    // The origin goes to the middle and back again, so the button shrinks about its centre.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);
    const qreal icon = 24;
    const QRectF box((width() - icon) / 2, (height() - icon) / 2, icon, icon);
    if (fallbackPlaying_) {
        // The theme has already changed when this plays, so the look being left comes from the
        // value noted at the tap and not from t.isDark.
        ThemeToggleMotion::paint(p, box, fallback_->value(), fallbackWasDark_, t.colors.primary, icon);
        return;
    }
    AppIcons::paint(p, t.isDark ? AppIcon::darkMode : AppIcon::lightMode, box,
                    t.isDark ? t.colors.primary : t.hues.amber);
}

} // namespace qiro::app

/*
 * Shows short messages on top of a window, stacks them, counts down their display time and removes
 * them. An entry point picks a window, cleans the text, builds an item as a child of that window,
 * hands it to the window's stack, shows it and then starts its timer. Every ending that goes
 * through finish() marks the item finished first and then emits closed(), which makes the stack
 * place the remaining items again. Time bars and the undo ring store no progress: they work it out
 * from the shared clock at each repaint. The fallback window and the clock are shared by the whole
 * process.
 */
#include "shared/components/qiro_toast.h"

#include "core/ui_presentation/modal_area.h"
#include "core/ui_presentation/modal_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantAnimation>

#include "common/async/clock.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

using namespace std::chrono;

namespace {

// Becomes null by itself when the root window is destroyed; resolveWindow() then has no fallback
// and nothing is shown.
QPointer<QWidget> gRoot;
// Not owned: a clock set here must outlive its use. Null selects the system clock.
common::Clock *gClock = nullptr;

// Stacks the toasts of one window: standard ones in a 400 wide column at the
// top centre, the undo bar at the bottom start.
class ToastStack : public QObject {
public:
    // The window owns its stack as a child object, so both end together.
    explicit ToastStack(QWidget *window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("qiro_toast_stack"));
        window->installEventFilter(this);
    }
    // The class has no Q_OBJECT, so the type alone does not narrow this search. The object name
    // identifies the stack, and no other direct child of the window may carry it.
    static ToastStack *of(QWidget *window) {
        if (auto *s = window->findChild<ToastStack *>(QStringLiteral("qiro_toast_stack"), Qt::FindDirectChildrenOnly))
            return s;
        return new ToastStack(window);
    }
    void add(QiroToastItem *t) {
        items_.append(t);
        // Here `t` serves purely as a value to compare. Its derived parts are already gone when
        // destroyed() is emitted, so it must not be dereferenced.
        QObject::connect(t, &QObject::destroyed, this, [this, t] {
            items_.removeAll(t);
            layout();
        });
        // Closes the gap as soon as an item ends, while an undo bar may still be playing its exit.
        QObject::connect(t, &QiroToastItem::closed, this, [this] { layout(); });
        layout();
    }
    // Places all live items in one pass with two running edges: `y` moves down from the top for
    // standard toasts, `by` moves up from the bottom for undo bars. Items are visited oldest
    // first, so the oldest one stays nearest its edge.
    void layout() {
        const int w = window_->width();
        const bool rtl = window_->layoutDirection() == Qt::RightToLeft;
        // The window's margin rule: its bottom bar's clearance and side bar, when it has a host.
        const ModalHost *host = ModalHost::of(window_);
        const auto gap = [&](ToastPlacement p) {
            return host ? host->toastMarginsFor(p) : toastMargins(p, rtl, w, false, 16);
        };
        const QMargins topGap = gap(ToastPlacement::topCentre), cornerGap = gap(ToastPlacement::bottomStart);
        int y = modalAreaOf(window_).top() + topGap.top();
        int by = window_->height() - cornerGap.bottom();
        for (QiroToastItem *t : std::as_const(items_)) {
            if (t->isFinished()) continue; // leaving: its exit animation places it
            if (t->kind() == ToastKind::undo) {
                const QSize s = t->sizeHint();
                // The outer max keeps the width from going negative in a window narrower than its
                // two margins.
                const int tw = std::max(0, std::min(s.width(), w - cornerGap.left() - cornerGap.right()));
                by -= s.height();
                // The slide offset goes into this bar's geometry but not into `by`, so one bar's
                // entry animation does not push the others around.
                t->setGeometry(rtl ? w - cornerGap.right() - tw : cornerGap.left(), by + t->slideOffset(), tw,
                               s.height());
                by -= 8;
            } else {
                const int side = t->kind() == ToastKind::minimal ? 24 : 16;
                // In a 360 wide window a standard toast gets 360 - 32 = 328 and starts at x 16; a
                // minimal one gets 312 and starts at x 24. From 432 upwards a standard toast stays
                // at 400.
                const int tw = std::min(400, w - 2 * side);
                // QWidget answers -1 for a widget with neither a layout nor its own
                // heightForWidth; such an item falls back to its size hint.
                const int th = t->heightForWidth(tw) > 0 ? t->heightForWidth(tw) : t->sizeHint().height();
                t->setGeometry((w - tw) / 2, y, tw, th);
                y += th + 8;
            }
            t->raise();
        }
    }
    // Leaves out items that have ended but still exist, such as an undo bar fading out.
    QList<QiroToastItem *> items() const {
        QList<QiroToastItem *> r;
        for (QiroToastItem *t : items_)
            if (!t->isFinished()) r.append(t);
        return r;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == window_ && (e->type() == QEvent::Resize || e->type() == QEvent::ChildAdded)) {
            // ChildAdded arrives while the new child may still be under construction, so the
            // layout waits for the next turn of the event loop. A resize can be handled at once.
            if (e->type() == QEvent::ChildAdded)
                QTimer::singleShot(0, this, [this] { layout(); }); // stay above newly opened sheets
            else
                layout();
        }
        // The filter just watches; the window still has to receive its own events.
        return false;
    }

private:
    QWidget *window_;
    // Raw pointers, each removed when its item is destroyed: a QPointer would
    // be compared through a downcast of an object already being destroyed.
    QList<QiroToastItem *> items_;
};

// Copied into a standard toast when it is built, so a later theme change does not recolour one
// already on screen.
struct Palette3 {
    QColor onSurface, onSurfaceVariant, surface;
};

// Colours from the caller's theme; without a usable context the light
// palette. A colour the theme lacks falls back by its brightness, and a
// missing on-surface-variant first takes the theme's on-surface.
// The theme a toast takes: its context's, or the light one when it has no usable context.
const ThemeData &toastTheme(QWidget *context) {
    return context ? AppTheme::of(context) : AppTheme::forBrightness(false);
}

Palette3 paletteFor(QWidget *context) {
    const ThemeData &t = toastTheme(context);
    const ThemeData &fallback = AppTheme::forBrightness(t.isDark);
    Palette3 p;
    p.onSurface = t.colors.onSurface.isValid() ? t.colors.onSurface : fallback.colors.onSurface;
    p.onSurfaceVariant = t.colors.onSurfaceVariant.isValid() ? t.colors.onSurfaceVariant
                         : t.colors.onSurface.isValid()      ? t.colors.onSurface
                                                             : fallback.colors.onSurfaceVariant;
    p.surface = t.colors.surface.isValid() ? t.colors.surface : fallback.colors.surface;
    return p;
}

// Paints both the full toast and the minimal one, without child widgets. The close button is
// therefore just a rectangle, which painting, cursor and click handling all take from closeRect().
class StandardToast : public QiroToastItem {
public:
    StandardToast(ToastKind kind, milliseconds d, QWidget *window, AppIcon icon, QColor accent, QString title,
                  std::optional<QString> message, Palette3 pal)
        : QiroToastItem(kind, d, window),
          icon_(icon),
          accent_(accent),
          title_(std::move(title)),
          message_(std::move(message)),
          pal_(pal) {
        setAccessibleName(title_); // read out by screen readers (the text is painted)
        if (message_) setAccessibleDescription(*message_);
        // Without tracking, move events arrive only while a button is held, and the cursor could
        // not change over the close button.
        setMouseTracking(true);
        // Repaints about 30 times a second, because the time bar moves with the clock and nothing
        // else triggers an update.
        refresh_.setInterval(33);
        QObject::connect(&refresh_, &QTimer::timeout, this, [this] { update(); });
        refresh_.start();
    }
    QString title() const { return title_; }
    std::optional<QString> message() const { return message_; }

    bool hasHeightForWidth() const override { return true; }
    // A minimal toast has a fixed height. Otherwise the height is one title line plus 32, and a
    // message adds its wrapped height plus 4. At width 400 the message is measured against 400 -
    // 96 = 304. The lower bound of 10 keeps the measuring rectangle valid at very small widths.
    int heightForWidth(int w) const override {
        if (kind_ == ToastKind::minimal) return 44;
        const int textW = w - 16 - 24 - 12 - 16 - 28;
        int h = 14 + QFontMetrics(titleFont()).height();
        if (message_) {
            const QRect br = QFontMetrics(AppTypography::font(14))
                                 .boundingRect(QRect(0, 0, std::max(textW, 10), 10000), Qt::TextWordWrap, *message_);
            h += 4 + br.height();
        }
        return h + 14 + 4;
    }
    // Uses the same 400 that the stack sets as the greatest width.
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    QFont titleFont() const {
        return kind_ == ToastKind::minimal ? AppTypography::font(12, 500) : AppTypography::font(16, 600);
    }
    // Sits at the end opposite the icon: at width 400 it starts at x 12 from right to left and at
    // x 366 from left to right.
    QRectF closeRect() const {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        return QRectF(rtl ? 12 : width() - 12 - 22, 12, 22, 22);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool minimal = kind_ == ToastKind::minimal;
        const qreal radius = minimal ? 12 : 16;
        // The inset leaves room for the shadow, most of it below, since a widget cannot paint
        // outside its own rectangle.
        const QRectF card = QRectF(rect()).adjusted(4, 2, -4, -6);
        QPainterPath path;
        path.addRoundedRect(card, radius, radius);
        paintSoftShadow(p, path, withOpacity(Qt::black, minimal ? 0.06 : 0.12), minimal ? 6 : 12, {0, 2});
        p.fillPath(path, pal_.surface);
        p.setPen(QPen(withOpacity(pal_.onSurface, 0.08), 1));
        p.drawPath(path);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal iconSize = minimal ? 18 : 24;
        const QRectF content = card.adjusted(16, 10, -16, -10);
        const QRectF ir(rtl ? content.right() - iconSize : content.left(),
                        minimal ? card.center().y() - iconSize / 2 : content.top() + 2, iconSize, iconSize);
        AppIcons::paint(p, icon_, ir, accent_, rtl);
        QRectF text = rtl ? content.adjusted(0, 0, -(iconSize + 12), 0) : content.adjusted(iconSize + 12, 0, 0, 0);
        // Keeps 28 free for the close button even while it is hidden, so the text does not shift
        // when the pointer enters.
        if (!minimal) {
            if (rtl)
                text.setLeft(text.left() + 28);
            else
                text.setRight(text.right() - 28);
        }
        // A minimal toast ends here: it has no message, no close button and no time bar.
        if (minimal) {
            drawElidedText(p, text, title_, titleFont(), pal_.onSurface, Qt::AlignLeading | Qt::AlignVCenter, rtl);
            return;
        }
        const int th = QFontMetrics(titleFont()).height();
        drawElidedText(p, QRectF(text.left(), text.top(), text.width(), th), title_, titleFont(), pal_.onSurface,
                       Qt::AlignLeading | Qt::AlignVCenter, rtl);
        if (message_) {
            p.setFont(AppTypography::font(14));
            p.setPen(pal_.onSurfaceVariant);
            QTextOption o(Qt::AlignLeading | Qt::AlignTop);
            o.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            o.setWrapMode(QTextOption::WordWrap);
            p.drawText(QRectF(text.left(), text.top() + th + 4, text.width(), text.height() - th - 4), *message_, o);
        }
        if (hovered_)
            AppIcons::paint(p, AppIcon::close, closeRect().adjusted(3, 3, -3, -3), pal_.onSurfaceVariant, rtl);
        // Remaining time.
        const qreal frac = remainingFraction();
        // Shortened by the corner radius at both ends, so the bar stays clear of the rounded
        // corners.
        const QRectF track(card.left() + radius, card.bottom() - 3, card.width() - 2 * radius, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent_, 0.15));
        p.drawRoundedRect(track, 1.5, 1.5);
        p.setBrush(accent_);
        const qreal w = track.width() * frac;
        // The bar shrinks towards the side where reading starts: from right to left its right end
        // stays fixed.
        p.drawRoundedRect(QRectF(rtl ? track.right() - w : track.left(), track.top(), w, 3), 1.5, 1.5);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The button reacts under the same condition under which it is drawn, that is, while the
        // pointer is over a toast that is not minimal.
        if (kind_ != ToastKind::minimal && hovered_ && closeRect().contains(e->position())) userClose();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        setCursor(closeRect().contains(e->position()) && kind_ != ToastKind::minimal ? Qt::PointingHandCursor
                                                                                     : Qt::ArrowCursor);
    }

private:
    AppIcon icon_;
    QColor accent_;
    QString title_;
    std::optional<QString> message_;
    Palette3 pal_;
    QTimer refresh_;
};

} // namespace

// ---- QiroToastItem -------------------------------------------------------

QiroToastItem::QiroToastItem(ToastKind kind, milliseconds duration, QWidget *window)
    : QWidget(window), kind_(kind), duration_(duration) {
    // A plain close() also deletes the widget but does not pass through finish(): no callback runs
    // and closed() is not emitted. The stack then learns of it through destroyed().
    setAttribute(Qt::WA_DeleteOnClose);
    // Set explicitly, so the toast does not inherit the window's direction. The stack reads the
    // window's direction when it chooses the corner for undo bars.
    setLayoutDirection(Qt::RightToLeft);
}

// Defined here because the header only forward-declares the timer, and unique_ptr needs the
// complete type to delete it.
QiroToastItem::~QiroToastItem() = default;

// Starts the countdown and records its beginning. The fraction below is meaningful from this call
// on, so it belongs right after show().
void QiroToastItem::start() {
    timer_ = QiroToast::clock().createTimer();
    // The unique_ptr must be the sole owner; a QObject parent would delete the timer as well.
    timer_->setParent(nullptr);
    connect(timer_.get(), &common::Timer::timeout, this, [this] { timeout(); });
    startedAt_ = QiroToast::clock().steadyNow();
    timer_->start(duration_, true);
}

// Of 4000 ms, 1000 elapsed gives 0.75. The clamp covers a timer that fires a little late, and a
// duration of zero or less returns 0 before any division.
qreal QiroToastItem::remainingFraction() const {
    if (duration_.count() <= 0) return 0;
    if (paused_) return qreal(remainingAtPause_.count()) / duration_.count();
    const auto elapsed = duration_cast<milliseconds>(QiroToast::clock().steadyNow() - startedAt_);
    return std::clamp(1.0 - qreal(elapsed.count()) / duration_.count(), 0.0, 1.0);
}

void QiroToastItem::enterEvent(QEnterEvent *) {
    hovered_ = true;
    if (pausesOnHover() && !paused_ && timer_) {
        // Must be read before paused_ is set, because remainingFraction() answers from
        // remainingAtPause_ once the item is paused. After 1 s of 4 s this stores 3000 ms.
        remainingAtPause_ = milliseconds(qRound64(remainingFraction() * duration_.count()));
        paused_ = true;
        timer_->stop();
    }
    update();
}

void QiroToastItem::leaveEvent(QEvent *) {
    hovered_ = false;
    if (paused_ && timer_) {
        paused_ = false;
        // Resume so that the bar continues from where it stopped.
        startedAt_ = QiroToast::clock().steadyNow() - (duration_ - remainingAtPause_);
        timer_->start(remainingAtPause_, true);
    }
    update();
}

void QiroToastItem::timeout() {
    // leaveEvent() does not look at finished_, so the timer can be started again on an item that
    // has already ended. This check keeps the timeout action from running after another ending.
    if (finished_) return;
    // Taken as a local copy before finish(), so the callback can be run without touching the item
    // again, whatever the listeners of closed() did to it.
    auto cb = onTimeout_;
    finish();
    if (cb) cb();
}

// Mirrors timeout() with the other callback. Whichever ending comes first sets finished_, and the
// later one returns here.
void QiroToastItem::userClose() {
    if (finished_) return;
    auto cb = onUserDismiss_;
    finish();
    if (cb) cb();
}

void QiroToastItem::dismiss() { finish(); }

void QiroToastItem::finish() {
    if (finished_) return;
    // Set before closed() is emitted, since the stack lays out inside that signal and skips
    // finished items by this flag.
    finished_ = true;
    if (timer_) timer_->stop();
    emit closed();
    // Standard toasts, and an undo bar nobody can see, go without an animation. Deletion is
    // deferred because this often runs inside the item's own event handler or timer signal.
    if (kind_ != ToastKind::undo || !isVisible()) {
        hide();
        deleteLater();
        return;
    }
    // The undo bar leaves as it came: fades out (ease-in) while it sinks by
    // 40 % of its height (ease-in-out cubic), over 350 ms.
    auto *fx = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    // An undo bar that ends during its entry still carries the entry's effect. Reusing it lets the
    // fade start from the opacity reached so far.
    if (!fx) {
        fx = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fx);
    }
    auto *out = new QVariantAnimation(this);
    out->setDuration(350);
    out->setStartValue(0.0);
    out->setEndValue(1.0);
    const QPoint from = pos();
    const qreal startOpacity = fx->opacity();
    connect(out, &QVariantAnimation::valueChanged, this, [this, fx, from, startOpacity](const QVariant &v) {
        const qreal t = v.toDouble();
        fx->setOpacity(startOpacity * (1 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t)));
        // Measured from the fixed start position, so steps do not add up. At a height of 58 the
        // bar ends 23 pixels lower. The stack no longer moves it, so this is the one place that
        // positions it now.
        move(from + QPoint(0, qRound(height() * 0.4 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t))));
    });
    connect(out, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    exit_ = out;
    out->start();
}

// ---- QiroUndoToastWidget ------------------------------------------------

namespace {
// Takes the press over the painted ring; the toast draws the ring itself.
class UndoButton : public QAbstractButton {
public:
    explicit UndoButton(QWidget *p) : QAbstractButton(p) {}
    void paintEvent(QPaintEvent *) override {}
};
} // namespace

// Counts from its own creation time, separately from the item's timer. The two stay together
// because an undo toast does not pause on hover and both parts are given the same duration.
QiroUndoToastWidget::QiroUndoToastWidget(QString message, std::function<void()> onUndo, milliseconds duration,
                                         QWidget *parent)
    : QWidget(parent),
      message_(std::move(message)),
      onUndo_(std::move(onUndo)),
      duration_(duration),
      shownAt_(QiroToast::clock().steadyNow()) {
    setMouseTracking(true);
    // The round button over the ring: announced as "بازگردانی", click cursor.
    auto *button = new UndoButton(this);
    button->setObjectName(QStringLiteral("qiro_undo_button"));
    button->setAccessibleName(QStringLiteral("بازگردانی"));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (onUndo_) onUndo_();
    });
    button_ = button;
    // Drives the repaints of the ring; the value itself comes from the clock, so a late or missed
    // tick does not distort it.
    startTimer(33);
}

// Keeps the clickable button on the same rectangle that paintEvent() uses for the ring.
void QiroUndoToastWidget::resizeEvent(QResizeEvent *) { button_->setGeometry(undoButtonRect()); }

// Of 5000 ms, 2000 elapsed gives 0.6.
qreal QiroUndoToastWidget::ringValue() const {
    if (duration_.count() <= 0) return 0;
    const auto e = duration_cast<milliseconds>(QiroToast::clock().steadyNow() - shownAt_);
    return std::clamp(1.0 - qreal(e.count()) / duration_.count(), 0.0, 1.0);
}

QSize QiroUndoToastWidget::sizeHint() const {
    const qreal tw = textWidth(message_, AppTypography::font(12, 500));
    // The fixed parts add up to 122, so a text 100 wide gives 222. Above a text width of 298 the
    // cap of 420 applies and the message is elided when painted.
    return {int(std::min<qreal>(14 + 18 + 10 + tw + 14 + 36 + 14 + 16, 420)), 50 + 8};
}

QRect QiroUndoToastWidget::undoButtonRect() const {
    // Always right to left: the button sits at the left end.
    const QRectF pill = QRectF(rect()).adjusted(4, 2, -4, -8);
    // At 222 by 58 the pill starts at x 4 and its centre is at y 26, which puts the button at (18,
    // 8).
    return QRect(int(pill.left() + 14), int(pill.center().y() - 18), 36, 36);
}

void QiroUndoToastWidget::timerEvent(QTimerEvent *) { update(); }

void QiroUndoToastWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF pill = QRectF(rect()).adjusted(4, 2, -4, -8);
    pill.setHeight(std::clamp(pill.height(), 46.0, 54.0));
    QPainterPath path;
    path.addRoundedRect(pill, 28, 28);
    // A dark pill in both themes; over a dark page it is raised a step, or it sinks into the page.
    const ThemeData &t = AppTheme::of(this);
    const bool dark = t.isDark;
    const QColor ink = t.colors.onPrimary; // white on the dark pill
    paintSoftShadow(p, path, withOpacity(t.colors.shadow, dark ? 0.43 : 0.22), 20, {0, 6});
    p.fillPath(path, dark ? t.colors.surfaceContainerHighest : t.colors.inverseSurface);
    p.setPen(QPen(withOpacity(ink, dark ? 0.24 : 0.14), 1));
    p.drawPath(path);
    // Delete icon at the right, then the message, then the button at the left.
    const QRectF icon(pill.right() - 14 - 18, pill.center().y() - 9, 18, 18);
    AppIcons::paint(p, AppIcon::deleteOutline, icon, t.status.danger, true);
    const QRect btn = undoButtonRect();
    // The text takes what is left between button and icon. At 222 by 58 the button ends at 53 and
    // the icon starts at 186, so the text runs from 67 to 176.
    const QRectF text(btn.right() + 14, pill.top(), icon.left() - 10 - (btn.right() + 14), pill.height());
    drawElidedText(p, text, message_, AppTypography::font(12, 500), ink, Qt::AlignRight | Qt::AlignVCenter, true);
    const QRectF ring = QRectF(btn).adjusted(4, 4, -4, -4);
    p.setPen(QPen(withOpacity(ink, 0.18), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(ring);
    p.setPen(QPen(t.colors.primary, 2.2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // thus starts at the top and runs clockwise: a value of 0.6 gives -3456, or 216 degrees.
    p.drawArc(ring, 90 * 16, int(-360 * 16 * ringValue()));
    AppIcons::paint(p, AppIcon::undo, QRectF(ring.center().x() - 8, ring.center().y() - 8, 16, 16), ink, true);
}

void QiroUndoToastWidget::mouseMoveEvent(QMouseEvent *e) {
    setCursor(undoButtonRect().contains(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void QiroUndoToastWidget::mouseReleaseEvent(QMouseEvent *e) {
    // A left click on the child button is accepted there and does not travel up to this handler,
    // so the action is not run twice for one click.
    if (e->button() == Qt::LeftButton && undoButtonRect().contains(e->position().toPoint()) && onUndo_) onUndo_();
}

// ---- QiroToast ---------------------------------------------------------------

void QiroToast::setRootWindow(QWidget *window) { gRoot = window; }
// Change the clock while no toast is on screen: running items keep start times from the previous
// one and would compare them with the new one.
void QiroToast::setClock(common::Clock *clock) { gClock = clock; }
common::Clock &QiroToast::clock() { return gClock ? *gClock : common::systemClock(); }

// Looks the stack up without creating one, so asking about a window that never had a toast leaves
// it unchanged.
QList<QiroToastItem *> QiroToast::visibleToasts(QWidget *window) {
    if (!window) return {};
    if (auto *s = window->findChild<ToastStack *>(QStringLiteral("qiro_toast_stack"), Qt::FindDirectChildrenOnly))
        return s->items();
    return {};
}

// The context is dereferenced, so it must be null or still alive. The root window is returned
// without a check that it is visible.
QWidget *QiroToast::resolveWindow(QWidget *context) {
    // A context whose window is no longer shown counts as none.
    if (context && context->window() && context->window()->isVisible()) return context->window();
    return gRoot ? gRoot.data() : nullptr;
}

// Strips technical wrapping from a text: "AppError(net_1, Exception: offline)" becomes "offline",
// and "Save: Exception: disk full" becomes "Save: disk full". Missing or blank input gives
// nullopt, which callers use to leave the message out or keep the original title.
std::optional<QString> QiroToast::sanitizeMessage(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    QString s = text->trimmed();
    if (s.isEmpty()) return std::nullopt;
    static const QRegularExpression wrapper(QStringLiteral("AppError\\([a-zA-Z0-9_]+,\\s*([\\s\\S]*?)\\)"));
    static const QRegularExpression leading(QStringLiteral("^Exception:\\s*"));
    static const QRegularExpression inner(QStringLiteral(":\\s*Exception:\\s*"));
    QString out;
    qsizetype last = 0;
    auto it = wrapper.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        // Copies the text between two wrappers unchanged; the tail after the last one, or the
        // whole text if none matched, follows after the loop.
        out += s.mid(last, m.capturedStart() - last);
        out += m.captured(1).trimmed();
        last = m.capturedEnd();
    }
    out += s.mid(last);
    // Has to come after the unwrapping, which can bring an "Exception:" prefix to the very start
    // of the text.
    out.remove(leading);
    out.replace(inner, QStringLiteral(": "));
    return out.trimmed();
}

void QiroToast::showStandard(QWidget *context, milliseconds duration, AppIcon icon,
                             const std::optional<QString> &message, QColor accent, const QString &title,
                             ToastKind kind) {
    QWidget *window = resolveWindow(context);
    if (!window) return;
    // A context outside the chosen window, for example one whose own window is hidden, does not
    // supply the palette; the light one is used.
    const bool usable = context && context->window() == window;
    const QString shownTitle = sanitizeMessage(title).value_or(title);
    auto *t = new StandardToast(kind, duration, window, icon, accent, shownTitle, sanitizeMessage(message),
                                paletteFor(usable ? context : nullptr));
    // Adding first gives the toast its place before it appears, and starting last lets the display
    // time count from when it is shown.
    ToastStack::of(window)->add(t);
    t->show();
    t->start();
}

void QiroToast::showSuccess(QWidget *context, const std::optional<QString> &message, const QString &title) {
    // Without a context this accent comes from the light theme, in line with the light palette
    // that showStandard() picks in that case.
    showStandard(context, seconds(4), AppIcon::checkCircleOutline, message, toastTheme(context).status.success, title,
                 ToastKind::success);
}

void QiroToast::showInfo(const QString &title, QWidget *context, const std::optional<QString> &message) {
    showStandard(context, seconds(4), AppIcon::infoOutline, message, toastTheme(context).status.info, title,
                 ToastKind::info);
}

void QiroToast::showWarning(const QString &message, const QString &title, QWidget *context, milliseconds duration) {
    showStandard(context, duration, AppIcon::warningRounded, message, toastTheme(context).status.warning, title,
                 ToastKind::warning);
}

void QiroToast::showError(const QString &title, QWidget *context, const std::optional<QString> &message) {
    showStandard(context, seconds(5), AppIcon::errorOutline, message, toastTheme(context).status.danger, title,
                 ToastKind::error);
}

void QiroToast::showMinimal(const QString &title, QWidget *context, std::chrono::milliseconds duration) {
    try {
        showStandard(context, duration, AppIcon::checkCircleFilled, std::nullopt, toastTheme(context).status.success,
                     title, ToastKind::minimal);
    } catch (...) {
        // Nothing is shown; a copy confirmation is not worth an error.
    }
}

namespace {
// Joins the two halves of an undo bar: this item handles time, stacking and exit, while its
// content paints the pill and takes the undo click.
class UndoToast : public QiroToastItem {
public:
    UndoToast(QWidget *window, const QString &message, std::function<void()> onUndo)
        : QiroToastItem(ToastKind::undo, seconds(5), window) {
        // The same five seconds go to the item and to its content; if they differed, the ring
        // would not run empty when the bar leaves.
        content_ = new QiroUndoToastWidget(message, std::move(onUndo), seconds(5), this);
    }
    QiroUndoToastWidget *content() const { return content_; }
    QSize sizeHint() const override { return content_->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override { content_->setGeometry(rect()); }

private:
    QiroUndoToastWidget *content_;
};
} // namespace

// Returns nullptr when there is no window to show the bar in. The returned item belongs to the
// window and deletes itself after it ends, so a caller that keeps it needs a QPointer.
QiroToastItem *QiroToast::showUndo(QWidget *context, const QString &message, std::function<void()> onUserDismiss,
                                   std::function<void()> onTimeout, std::function<void()> onUndo) {
    try {
        QWidget *window = resolveWindow(context);
        if (!window) return nullptr;
        const QString text = sanitizeMessage(message).value_or(message);
        // The undo callback has to be passed to the constructor before the item exists. This
        // shared cell is filled in right afterwards and turns null if the item is deleted.
        auto item = std::make_shared<QPointer<QiroToastItem>>();
        auto *t = new UndoToast(window, text, [item, onUndo] {
            // Dismissing first stops the timer and marks the item finished, so neither the timeout
            // nor the user-dismiss action follows an undo.
            if (*item) (*item)->dismiss();
            if (onUndo) onUndo();
        });
        *item = t;
        t->setOnTimeout(std::move(onTimeout));
        t->setOnUserDismiss(std::move(onUserDismiss));
        ToastStack::of(window)->add(t);
        t->show();
        t->start();
        // Fades in (ease-out) and rises from 40 % of its height below
        // (ease-out-back), over 350 ms.
        auto *fx = new QGraphicsOpacityEffect(t);
        fx->setOpacity(0);
        t->setGraphicsEffect(fx);
        auto *in = new QVariantAnimation(t);
        in->setDuration(350);
        in->setStartValue(0.0);
        in->setEndValue(1.0);
        QPointer<QWidget> win(window);
        auto apply = [t, fx, win](qreal v) {
            // Once the item has ended, the exit animation controls opacity and position, and the
            // entry must not write to them any more.
            if (t->isFinished()) return;
            fx->setOpacity(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(v));
            // Starts at 40 % of the height, 23 pixels for a bar of 58, and ends at 0. The curve
            // overshoots 1 on the way, so the offset turns briefly negative and the bar rises past
            // its place before settling.
            t->slideOffset_ = qRound(t->height() * 0.4 * (1 - QEasingCurve(QEasingCurve::OutBack).valueForProgress(v)));
            // The offset takes effect through the stack's layout, so each step needs one.
            if (win) ToastStack::of(win)->layout();
        };
        QObject::connect(in, &QVariantAnimation::valueChanged, t, [apply](const QVariant &v) { apply(v.toDouble()); });
        QObject::connect(in, &QVariantAnimation::finished, t, [t, fx] {
            // Dropping the effect also deletes it. A finished item keeps it, because the exit
            // animation is still using it.
            if (!t->isFinished()) t->setGraphicsEffect(nullptr);
        });
        // Puts the bar at its lowered start place before control returns to the event loop.
        apply(0);
        in->start(QAbstractAnimation::DeleteWhenStopped);
        return t;
    } catch (...) {
        return nullptr;
    }
}

} // namespace qiro::app

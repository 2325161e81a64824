#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace qiro::app {

// Phases of the theme reveal.
enum class QiroThemeTransitionPhase {
    idle,
    captureCurrent,
    coverCurrent,
    prepareTarget,
    applyTarget,
    captureTarget,
    reveal,
    release
};
QString toString(QiroThemeTransitionPhase phase); // "QiroThemeTransitionPhase.reveal"

// Where a page is drawn during a route transition: an offset in fractions of
// the page size and an opacity. `animation` is the route's own progress and
// `secondary` the progress of a route pushed on top of it; `reverse` tells
// whether the animation runs backwards (its curves differ).
struct PageTransitionFrame {
    QPointF offset; // x in widths, y in heights
    qreal opacity = 1.0;
};

enum class PageTransitionKind { slide, desktop };

class PageTransitions {
public:
    PageTransitions() = delete;

    // Slide below 600 wide, desktop transition at 600 and wider (mobile layouts);
    // desktop platforms always use the desktop transition.
    static PageTransitionKind adaptiveKind(qreal windowWidth);
    static PageTransitionKind platformKind(qreal windowWidth);

    static PageTransitionFrame slide(qreal animation, bool animationReverse, qreal secondary, bool secondaryReverse,
                                     bool rightToLeft);
    static PageTransitionFrame desktop(qreal animation, bool animationReverse, qreal secondary, bool secondaryReverse);
};

// Plays a route transition on real widgets: a page moves by its frame's offset
// (in its own size) and fades by its opacity, then ends back at its place.
// The kind follows the platform and the host window's width, the direction
// the host's layout direction; the length is the route's own (300 ms default).
class PageTransitionAnimator : public QObject {
    Q_OBJECT
public:
    explicit PageTransitionAnimator(QWidget *host, QObject *parent = nullptr);

    // `incoming` enters above `covered` (either may be null).
    void push(QWidget *incoming, QWidget *covered, int durationMs = 300);
    // `outgoing` leaves and is hidden at the end, uncovering `covered`.
    void pop(QWidget *outgoing, QWidget *covered, int durationMs = 300);
    bool isRunning() const;
    PageTransitionKind kind() const { return kind_; }
    // Jumps to a progress (0..1) of the running transition (for tests and previews).
    void seek(qreal progress);
    // Puts `page` at `home` moved and faded as the frame says.
    static void applyFrame(QWidget *page, const PageTransitionFrame &frame, const QRect &home);

signals:
    void finished();

private:
    void start(QWidget *top, QWidget *below, bool popping, int durationMs);
    void apply(qreal t);
    void finish();
    QWidget *host_;
    QVariantAnimation *anim_;
    QPointer<QWidget> top_, below_;
    QRect topHome_, belowHome_;
    bool popping_ = false;
    PageTransitionKind kind_ = PageTransitionKind::desktop;
};

// Plays a route change over pages that are already in place: the page that
// left and the page that came are drawn from pictures by their frames, above
// the live page, until the transition ends. The new page takes input at once
// (the cover lets every mouse event through), so reaching it waits for nothing.
class RouteTransitionCover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;
    // Pushed: `top` came above `below` (its picture taken before it was covered).
    // Popped: `top` (its picture taken before it went) leaves, uncovering `below`.
    // Nothing plays on a host that is not shown; a cover already playing on the
    // host ends first.
    static RouteTransitionCover *play(QWidget *host, const QPixmap &top, const QPixmap &below, bool popping,
                                      int durationMs = kDurationMs);
    static RouteTransitionCover *playing(const QWidget *host);
    qreal progress() const { return t_; }
    bool popping() const { return popping_; }
    PageTransitionKind kind() const { return kind_; }
    // The two pages' frames at the current progress (top, below).
    PageTransitionFrame topFrame() const;
    PageTransitionFrame belowFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RouteTransitionCover(QWidget *host, QPixmap top, QPixmap below, bool popping, int durationMs);
    QPixmap top_, below_;
    bool popping_;
    qreal t_ = 0.0;
    PageTransitionKind kind_;
    QVariantAnimation *anim_;
};

} // namespace qiro::app

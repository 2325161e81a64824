#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

class QVariantAnimation;
class QWidget;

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

} // namespace qiro::app

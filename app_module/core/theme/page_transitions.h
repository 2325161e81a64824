#pragma once

#include <QPointF>
#include <QString>

namespace qiro::app {

// Phases of the theme reveal.
enum class QiroThemeTransitionPhase {
  idle, captureCurrent, coverCurrent, prepareTarget, applyTarget, captureTarget, reveal, release
};
QString toString(QiroThemeTransitionPhase phase);  // "QiroThemeTransitionPhase.reveal"

// Where a page is drawn during a route transition: an offset in fractions of
// the page size and an opacity. `animation` is the route's own progress and
// `secondary` the progress of a route pushed on top of it; `reverse` tells
// whether the animation runs backwards (its curves differ).
struct PageTransitionFrame {
  QPointF offset;  // x in widths, y in heights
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

  static PageTransitionFrame slide(qreal animation, bool animationReverse, qreal secondary,
                                   bool secondaryReverse, bool rightToLeft);
  static PageTransitionFrame desktop(qreal animation, bool animationReverse, qreal secondary,
                                     bool secondaryReverse);
};

}  // namespace qiro::app

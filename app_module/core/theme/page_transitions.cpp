#include "core/theme/page_transitions.h"

#include <QEasingCurve>

#include <algorithm>

namespace qiro::app {

QString toString(QiroThemeTransitionPhase phase) {
  static const char* names[] = {"idle", "captureCurrent", "coverCurrent", "prepareTarget",
                                "applyTarget", "captureTarget", "reveal", "release"};
  return QStringLiteral("QiroThemeTransitionPhase.") +
         QString::fromLatin1(names[static_cast<int>(phase)]);
}

namespace {
qreal curve(qreal t, bool reverse) {
  // Ease-out cubic forward, ease-in cubic in reverse.
  static const QEasingCurve out(QEasingCurve::OutCubic), in(QEasingCurve::InCubic);
  t = std::clamp(t, 0.0, 1.0);
  return reverse ? in.valueForProgress(t) : out.valueForProgress(t);
}
}  // namespace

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
  const qreal enter = rtl ? -1.0 : 1.0;  // where a new page starts
  const qreal leave = -enter;            // where a covered page goes
  const qreal x = enter * (1.0 - curve(a, aRev)) + leave * curve(s, sRev);
  return {QPointF(x, 0), 1.0};
}

PageTransitionFrame PageTransitions::desktop(qreal a, bool aRev, qreal s, bool sRev) {
  const qreal v = curve(a, aRev);
  PageTransitionFrame f{QPointF(0, -0.035 * (1.0 - v)), v};
  // A page on top: fade out in the first 35 % of its entry, back in during the
  // last 35 % of its removal.
  s = std::clamp(s, 0.0, 1.0);
  qreal cover;
  if (!sRev) {
    static const QEasingCurve in(QEasingCurve::InCubic);
    cover = in.valueForProgress(std::min(1.0, s / 0.35));
  } else {
    static const QEasingCurve out(QEasingCurve::OutCubic);
    cover = out.valueForProgress(std::clamp((s - 0.65) / 0.35, 0.0, 1.0));
  }
  f.opacity *= 1.0 - cover;
  return f;
}

}  // namespace qiro::app

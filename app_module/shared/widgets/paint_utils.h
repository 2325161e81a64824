#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QString>
#include <QStringList>

class QPainter;
class QWidget;

namespace qiro::app {

// A soft drop shadow under `shape`: `color` is the strongest tone, spread over
// `blur` px and moved by `offset`.
void paintSoftShadow(QPainter &p, const QPainterPath &shape, const QColor &color, qreal blur, QPointF offset = {});

// A widget's rounded panel inset half a pixel, so its 1 px outline stays sharp:
// `fill` inside, outlined in `border` when it is valid. The painter stays antialiased.
void paintRoundedPanel(QPainter &p, const QRect &rect, qreal radius, const QColor &fill, const QColor &border = {});

// One line of text elided at the end, aligned to the reading start.
void drawElidedText(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
                    Qt::Alignment align, bool rightToLeft);

// The text wrapped at word breaks into at most `maxLines` lines of `width`,
// the last cut with an ellipsis when more follows (a painted card's two-line text).
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines);

// Width the text needs in `font`.
qreal textWidth(const QString &text, const QFont &font);

// The colour `t` of the way from `a` to `b` (each channel and alpha).
QColor lerpColor(const QColor &a, const QColor &b, qreal t);
// A font weight `t` of the way from `a` to `b`, in whole hundreds as fonts have them.
int lerpFontWeight(int a, int b, qreal t);

// Cubic-bezier easing helpers used by several components.
qreal easeOutQuadBezier(qreal t); // (0.25, 0.46), (0.45, 0.94)
qreal easeOutCubic(qreal t);
qreal easeInOutCubic(qreal t);

} // namespace qiro::app

#pragma once

// The printer drawn inside the printers screens' badges: body, paper and tray,
// on a 24-unit grid scaled to the box.

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace qiro::app::printers {

inline void paintPrinterGlyph(QPainter &p, const QRectF &box, const QColor &colour) {
    const qreal u = box.width() / 24.0;
    const qreal x = box.left(), y = box.top();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(x + 6 * u, y + 9 * u, 12 * u, 6 * u), 1.5 * u, 1.5 * u);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1.4 * u));
    p.drawRect(QRectF(x + 8.5 * u, y + 5.5 * u, 7 * u, 3.5 * u));
    p.drawRect(QRectF(x + 8.5 * u, y + 14 * u, 7 * u, 4.5 * u));
    p.restore();
}

} // namespace qiro::app::printers

#include "shared/components/navigation/nav_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "shared/widgets/app_icons.h"

namespace qiro::app {

namespace {

QPainterPath rounded(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

QPainterPath line(std::initializer_list<QPointF> pts) {
    QPainterPath p;
    bool first = true;
    for (const QPointF &pt : pts) {
        first ? p.moveTo(pt) : p.lineTo(pt);
        first = false;
    }
    return p;
}

} // namespace

void paintNavGlyph(QPainter &p, NavGlyph g, const QRectF &box, const QColor &c, bool filled) {
    // Glyphs the app's icon set already has.
    const auto shared = [&](AppIcon icon) { AppIcons::paint(p, icon, box, c, false); };
    switch (g) {
    case NavGlyph::storefront: return shared(AppIcon::storefront);
    case NavGlyph::analytics: return shared(AppIcon::analytics);
    case NavGlyph::fastfood: return shared(AppIcon::fastfood);
    case NavGlyph::category: return shared(AppIcon::category);
    case NavGlyph::menuBook: return shared(AppIcon::menuBook);
    case NavGlyph::inventory: return shared(AppIcon::inventory);
    case NavGlyph::label: return shared(AppIcon::tag);
    case NavGlyph::locationOn: return shared(AppIcon::locationOn);
    case NavGlyph::map: return shared(AppIcon::map);
    case NavGlyph::lock: return shared(AppIcon::lock);
    case NavGlyph::add: return shared(AppIcon::add);
    case NavGlyph::history: return shared(AppIcon::clock);
    case NavGlyph::sparkle: return shared(AppIcon::sparkle);
    case NavGlyph::addPhoto: return shared(AppIcon::addPhoto);
    case NavGlyph::refresh: return shared(AppIcon::refresh);
    case NavGlyph::qrScanner: return shared(AppIcon::qrScanner);
    case NavGlyph::palette: return shared(AppIcon::palette);
    default: break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto shape = [&](const QPainterPath &path) {
        if (filled) p.fillPath(path, c);
        p.drawPath(path);
    };
    switch (g) {
    case NavGlyph::receiptLong: {
        QPainterPath body = line({{6, 3},
                                  {6, 21},
                                  {8, 19.5},
                                  {10, 21},
                                  {12, 19.5},
                                  {14, 21},
                                  {16, 19.5},
                                  {18, 21},
                                  {18, 3},
                                  {16, 4.5},
                                  {14, 3},
                                  {12, 4.5},
                                  {10, 3},
                                  {8, 4.5},
                                  {6, 3}});
        shape(body);
        const QColor inner = filled ? QColor(Qt::white) : c; // the lines cut out of the filled glyph
        p.setPen(QPen(inner, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 9), QPointF(15, 9));
        p.drawLine(QPointF(9, 12.5), QPointF(15, 12.5));
        p.drawLine(QPointF(9, 16), QPointF(13, 16));
        break;
    }
    case NavGlyph::restaurantMenu:
    case NavGlyph::restaurant:
        p.drawPath(line({{7, 3}, {7, 21}}));
        p.drawPath(line({{4.5, 3}, {4.5, 8}, {7, 10}, {9.5, 8}, {9.5, 3}}));
        shape(line({{17, 21}, {17, 3}, {14.5, 6}, {14.5, 13}, {17, 13}}));
        break;
    case NavGlyph::dashboard:
        shape(rounded(3.5, 3.5, 7.5, 9.5, 1.5));
        shape(rounded(13, 3.5, 7.5, 5.5, 1.5));
        shape(rounded(13, 11, 7.5, 9.5, 1.5));
        shape(rounded(3.5, 15, 7.5, 5.5, 1.5));
        break;
    case NavGlyph::warehouse:
        p.drawPath(line({{3, 21}, {3, 8}, {12, 3.5}, {21, 8}, {21, 21}}));
        p.drawPath(rounded(7, 12, 10, 9, 0.5));
        p.drawLine(QPointF(7, 15), QPointF(17, 15));
        p.drawLine(QPointF(7, 18), QPointF(17, 18));
        break;
    case NavGlyph::monetization:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPath(line({{15, 8.5}, {10.5, 8.5}, {9.5, 10.5}, {14.5, 13}, {13.5, 15.5}, {9, 15.5}}));
        p.drawLine(QPointF(12, 6.5), QPointF(12, 8.5));
        p.drawLine(QPointF(12, 15.5), QPointF(12, 17.5));
        break;
    case NavGlyph::print:
        p.drawPath(line({{7, 8}, {7, 3.5}, {17, 3.5}, {17, 8}}));
        p.drawPath(rounded(3.5, 8, 17, 9, 2));
        p.fillRect(QRectF(7, 13.5, 10, 7), Qt::transparent);
        p.drawPath(rounded(7, 13.5, 10, 7, 0.5));
        break;
    case NavGlyph::layers:
        p.drawPath(line({{12, 3.5}, {21, 8.5}, {12, 13.5}, {3, 8.5}, {12, 3.5}}));
        p.drawPath(line({{3, 12.5}, {12, 17.5}, {21, 12.5}}));
        p.drawPath(line({{3, 16.5}, {12, 21.5}, {21, 16.5}}));
        break;
    case NavGlyph::tune:
        // Three sliders, each with its knob.
        for (qreal y : {6.0, 12.0, 18.0})
            p.drawLine(QPointF(3.5, y), QPointF(20.5, y));
        for (QPointF k : {QPointF(15, 6), QPointF(8, 12), QPointF(13, 18)})
            shape(rounded(k.x() - 1.75, k.y() - 2.5, 3.5, 5, 1));
        break;
    case NavGlyph::localDining:
        // Fork and knife crossed over a plate.
        p.drawPath(line({{5, 4}, {19, 19.5}}));
        p.drawPath(line({{19, 4}, {5, 19.5}}));
        p.drawPath(line({{16, 4}, {16, 8}, {19, 11}}));
        break;
    case NavGlyph::collectionsBookmark:
        p.drawPath(rounded(7, 3.5, 13.5, 13.5, 1.5));
        p.drawPath(line({{4, 7}, {4, 20}, {17, 20}}));
        shape(line({{12, 3.5}, {12, 10.5}, {14.25, 8.75}, {16.5, 10.5}, {16.5, 3.5}}));
        break;
    case NavGlyph::grain:
        for (QPointF g : {QPointF(7, 17), QPointF(12, 12), QPointF(17, 7), QPointF(7, 7), QPointF(17, 17),
                          QPointF(12, 4.5), QPointF(12, 19.5)})
            shape(rounded(g.x() - 1.8, g.y() - 1.8, 3.6, 3.6, 1.8));
        break;
    case NavGlyph::localOffer:
        p.drawPath(line({{3.5, 3.5}, {11.5, 3.5}, {20.5, 12.5}, {12.5, 20.5}, {3.5, 11.5}, {3.5, 3.5}}));
        p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
        break;
    case NavGlyph::tableRestaurant:
        p.drawPath(rounded(3, 6, 18, 3.5, 1));
        p.drawLine(QPointF(7, 9.5), QPointF(7, 20));
        p.drawLine(QPointF(17, 9.5), QPointF(17, 20));
        p.drawLine(QPointF(7, 14), QPointF(17, 14));
        break;
    case NavGlyph::qrCode:
        for (QPointF o : {QPointF(3.5, 3.5), QPointF(13.5, 3.5), QPointF(3.5, 13.5)}) {
            p.drawPath(rounded(o.x(), o.y(), 7, 7, 1));
            p.fillRect(QRectF(o.x() + 2.5, o.y() + 2.5, 2, 2), c);
        }
        p.fillRect(QRectF(14, 14, 2.5, 2.5), c);
        p.fillRect(QRectF(18, 18, 2.5, 2.5), c);
        p.fillRect(QRectF(18, 14, 2.5, 2.5), c);
        p.fillRect(QRectF(14, 18, 2.5, 2.5), c);
        break;
    case NavGlyph::deliveryDining: // a scooter with its delivery box
        p.drawEllipse(QPointF(6, 17.5), 2.6, 2.6);
        p.drawEllipse(QPointF(18, 17.5), 2.6, 2.6);
        p.drawPath(line({{8.6, 17.5}, {15, 17.5}, {16.5, 11}, {14.5, 5.5}, {12, 5.5}}));
        p.drawPath(line({{16.5, 11}, {18, 14.9}}));
        shape(rounded(2.5, 8.5, 7.5, 5.5, 1));
        break;
    case NavGlyph::ticket: { // a ticket with a notch on each side and a torn line
        QPainterPath body;
        body.moveTo(3, 6);
        body.lineTo(21, 6);
        body.lineTo(21, 10);
        body.arcTo(QRectF(19, 10, 4, 4), 90, 180);
        body.lineTo(21, 18);
        body.lineTo(3, 18);
        body.lineTo(3, 14);
        body.arcTo(QRectF(1, 10, 4, 4), 270, 180);
        body.closeSubpath();
        shape(body);
        QPen dashed = pen;
        dashed.setDashPattern({1.2, 1.6});
        p.setPen(dashed);
        p.drawLine(QPointF(15, 7.5), QPointF(15, 16.5));
        p.setPen(pen);
        break;
    }
    case NavGlyph::shoppingCart: // a basket on a handle, two wheels
        p.drawPath(line({{2.5, 4}, {5.5, 4}, {8, 15.5}, {18.5, 15.5}, {20.5, 7.5}, {6.3, 7.5}}));
        p.drawEllipse(QPointF(9, 19.5), 1.5, 1.5);
        p.drawEllipse(QPointF(17.5, 19.5), 1.5, 1.5);
        break;
    case NavGlyph::cleaningServices: // a broom: its handle and a flared head
        p.drawLine(QPointF(12, 2.5), QPointF(12, 11));
        shape(line({{8, 11}, {16, 11}, {18.5, 20.5}, {5.5, 20.5}, {8, 11}}));
        p.drawLine(QPointF(10, 15.5), QPointF(9.5, 20.5));
        p.drawLine(QPointF(14, 15.5), QPointF(14.5, 20.5));
        break;
    case NavGlyph::tv:
        p.drawPath(rounded(3, 5, 18, 12, 2));
        p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
        break;
    case NavGlyph::personAdd: {
        p.drawEllipse(QPointF(10, 8), 3.6, 3.6);
        QPainterPath body;
        body.moveTo(3, 20);
        body.cubicTo(3, 15.5, 6.5, 14, 10, 14);
        body.cubicTo(13.5, 14, 17, 15.5, 17, 20);
        body.closeSubpath();
        shape(body);
        p.drawLine(QPointF(19.5, 6.5), QPointF(19.5, 12.5));
        p.drawLine(QPointF(16.5, 9.5), QPointF(22.5, 9.5));
        break;
    }
    case NavGlyph::addModerator: {
        QPainterPath shield;
        shield.moveTo(12, 3);
        shield.lineTo(19.5, 6);
        shield.lineTo(19.5, 11.5);
        shield.cubicTo(19.5, 16, 16.5, 19.5, 12, 21);
        shield.cubicTo(7.5, 19.5, 4.5, 16, 4.5, 11.5);
        shield.lineTo(4.5, 6);
        shield.closeSubpath();
        shape(shield);
        p.drawLine(QPointF(12, 8.5), QPointF(12, 15.5));
        p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        break;
    }
    case NavGlyph::newFolder: {
        QPainterPath folder = line({{3, 7}, {3, 18.5}, {21, 18.5}, {21, 8.5}, {12, 8.5}, {10, 6}, {3, 6}});
        folder.closeSubpath();
        shape(folder);
        p.setPen(QPen(filled ? Qt::white : c, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 11), QPointF(12, 16));
        p.drawLine(QPointF(9.5, 13.5), QPointF(14.5, 13.5));
        break;
    }
    default: break;
    }
    p.restore();
}

} // namespace qiro::app

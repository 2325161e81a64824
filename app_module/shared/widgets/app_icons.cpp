/*
 * Draws the app's icons as vector shapes on a 24 x 24 grid, so one description serves any size.
 * The painting entry point maps the grid onto the target rectangle, then a switch picks the
 * shapes; small helpers build paths from circles, point lists or command strings and stroke or
 * fill them in the caller's colour. The reading direction matters to the start and end chevrons
 * and the back arrow, and the other icons look the same both ways. A second entry point runs the
 * same painting on a transparent pixmap to make a QIcon. Nothing is cached: paths are built again
 * at each call.
 */
#include "shared/widgets/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>

namespace qiro::app {

namespace {

// The radius is in grid units and runs to the path itself; a stroke adds half its width outside
// it, so radius 9 stroked at 2 reaches 10.
QPainterPath circle(qreal cx, qreal cy, qreal r) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// The width is in grid units too, because the painter is already scaled: 2 units become 4 px in a
// 48 px icon. Round caps add half the width past both ends of an open line, so a line that starts
// at 4 is visible from 3. Keep this in mind when placing points near the grid's edge or near
// another shape.
void stroke(QPainter &p, const QPainterPath &path, const QColor &c, qreal w = 2.0) {
    QPen pen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(path, pen);
}

// The first point moves and the rest draw; without that move the line would start at the origin.
// With `close` the last point is joined to the first, which also gives that corner a round join
// instead of two caps.
QPainterPath poly(std::initializer_list<QPointF> pts, bool close = false) {
    QPainterPath p;
    bool first = true;
    for (auto &pt : pts) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    if (close) p.closeSubpath();
    return p;
}

// A path from absolute commands on the 24-unit grid: "M x y", "L x y",
// "Q cx cy x y", "C c1x c1y c2x c2y x y" and "Z".
QPainterPath pathOf(const char *commands) {
    QPainterPath path;
    // Words are split at spaces, so numbers need a space between them and no commas. Several
    // spaces in a row do no harm.
    const QStringList tokens = QString::fromLatin1(commands).split(u' ', Qt::SkipEmptyParts);
    qsizetype at = 0;
    // Takes the next word as a number and moves on. A word that is not a number reads as 0, and a
    // command with too few numbers at the end of the string would read past the list, so the
    // strings must be complete.
    const auto next = [&] { return tokens.at(at++).toDouble(); };
    while (at < tokens.size()) {
        const QString command = tokens.at(at++);
        if (command == u"M") {
            // The numbers are read into named variables first because these initialisers run from
            // left to right. Calls to next() written straight as arguments of moveTo() could run
            // in either order and swap x and y.
            const qreal x = next(), y = next();
            path.moveTo(x, y);
        } else if (command == u"L") {
            const qreal x = next(), y = next();
            path.lineTo(x, y);
        } else if (command == u"Q") {
            // The control point comes before the end point, as in quadTo(). The curve bends
            // towards the control point without passing through it.
            const qreal cx = next(), cy = next(), x = next(), y = next();
            path.quadTo(cx, cy, x, y);
        } else if (command == u"C") {
            // Six numbers: two control points, then the end point, which is where the following
            // command starts.
            const qreal c1x = next(), c1y = next(), c2x = next(), c2y = next(), x = next(), y = next();
            path.cubicTo(c1x, c1y, c2x, c2y, x, y);
        } else if (command == u"Z") {
            // Closing a subpath puts the current point back at the origin, so a command after "Z"
            // would have to be an "M". In the strings below "Z" stands last. A word that is no
            // known command is passed over, and its numbers are then passed over one by one in the
            // same way.
            path.closeSubpath();
        }
    }
    return path;
}

// Each list of points stroked as one open line.
void strokeLines(QPainter &p, const QColor &c, qreal w, std::initializer_list<std::initializer_list<QPointF>> lines) {
    // The lines are stroked one after another with their own caps. Since poly() leaves them open,
    // a closed shape in such a list has to repeat its first point at the end.
    for (const auto &points : lines)
        stroke(p, poly(points), c, w);
}

} // namespace

void AppIcons::paint(QPainter &p, AppIcon icon, const QRectF &rect, const QColor &c, bool rtl) {
    // Returns before save(), so the painter is left as it was and needs no restore().
    if (icon == AppIcon::none) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so the icon keeps its proportions. A 48 x 24 rectangle
    // gives a scale of 1 and not 2.
    const qreal s = std::min(rect.width(), rect.height()) / 24.0;
    // Puts grid point (12, 12) on the rectangle's centre. For a 48 x 24 rectangle at the origin
    // the scale is 1 and the shift is 24 - 12 = 12 across and 0 down, so the icon stands in the
    // middle of the wide side. The shift is in the caller's units and therefore has to come before
    // the scaling.
    p.translate(rect.center().x() - 12 * s, rect.center().y() - 12 * s);
    p.scale(s, s);
    // The usual stroke, in grid units. Finer details pass a smaller width of their own.
    const qreal w = 2.0;
    // Fills with the caller's colour and no outline, so a filled shape ends exactly at its path,
    // unlike a stroked one. Open paths are closed for the fill.
    auto fill = [&](const QPainterPath &path) { p.fillPath(path, c); };
    switch (icon) {
    case AppIcon::none: break;
    case AppIcon::checkCircleOutline:
        stroke(p, circle(12, 12, 9), c, w);
        stroke(p, poly({{8, 12.5}, {11, 15.2}, {16.2, 9.5}}), c, w);
        break;
    case AppIcon::checkCircleFilled: {
        // Radius 10 without a stroke has the same outer size as the outlined version, where radius
        // 9 plus half of the 2 unit stroke also gives 10.
        fill(circle(12, 12, 10));
        // The tick is white whatever the icon colour is, so it needs a colour that stands out from
        // white.
        stroke(p, poly({{7.6, 12.4}, {10.8, 15.4}, {16.4, 9.2}}), Qt::white, 2.2);
        break;
    }
    case AppIcon::infoOutline:
        stroke(p, circle(12, 12, 9), c, w);
        // With its caps the stem runs from 10 to 17.5 and the dot from 6.6 to 9, which leaves a
        // gap of 1. Moving one without the other would make them run together.
        stroke(p, poly({{12, 11}, {12, 16.5}}), c, w);
        fill(circle(12, 7.8, 1.2));
        break;
    case AppIcon::warningRounded:
        stroke(p, poly({{12, 3.5}, {21.5, 20}, {2.5, 20}}, true), c, w);
        // The stem ends at 15 with its cap and the dot starts at 17 - 1.15 = 15.85, so the mark
        // stays in two parts.
        stroke(p, poly({{12, 9.5}, {12, 14}}), c, w);
        fill(circle(12, 17, 1.15));
        break;
    case AppIcon::errorOutline:
        stroke(p, circle(12, 12, 9), c, w);
        // The info mark upside down: the stem is above the dot here, and ends at 14 with its cap
        // while the dot starts at 15.1.
        stroke(p, poly({{12, 7.5}, {12, 13}}), c, w);
        fill(circle(12, 16.3, 1.2));
        break;
    case AppIcon::close: strokeLines(p, c, w, {{{6.5, 6.5}, {17.5, 17.5}}, {{17.5, 6.5}, {6.5, 17.5}}}); break;
    case AppIcon::undo: {
        // The shaft starts at x 6, just behind the arrow tip at 5.5, so its round cap does not
        // stick out in front of the tip. The arrow points left in both reading directions.
        const QPainterPath a = pathOf("M 6 10 L 14.5 10 C 18 10 20 12.5 20 15 C 20 17.5 18 19.5 14.5 19.5 L 10 19.5");
        stroke(p, a, c, w);
        stroke(p, poly({{9.5, 6}, {5.5, 10}, {9.5, 14}}), c, w);
        break;
    }
    case AppIcon::deleteOutline:
        // The can has no top edge of its own, because the lid line at the same height, 6.5, closes
        // it.
        strokeLines(p, c, w,
                    {{{4.5, 6.5}, {19.5, 6.5}},
                     {{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}},
                     {{6.5, 6.5}, {7.5, 20}, {16.5, 20}, {17.5, 6.5}}});
        // Thinner lines keep the ribs apart: 10.2 and 13.8 are 3.6 apart, which leaves 2 units
        // clear between strokes of 1.6.
        strokeLines(p, c, 1.6, {{{10.2, 10}, {10.2, 16.5}}, {{13.8, 10}, {13.8, 16.5}}});
        break;
    case AppIcon::star:
    case AppIcon::starOutline: {
        QPainterPath st;
        for (int i = 0; i < 10; ++i) {
            // Even points lie on the outer radius and odd ones on the inner, which gives five tips
            // from ten points.
            const qreal r = i % 2 ? 4.3 : 9.5;
            // Starts straight up, since y grows downwards, and goes on in steps of 36 degrees.
            // Point 0 is at (12, 12.6 - 9.5) = (12, 3.1).
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            // The centre is at 12.6 and not 12 because a five-pointed star reaches less far down
            // than up: its lower tips are about 7.7 below the centre, the upper one 9.5 above it.
            // The shift brings the shape closer to the middle of the grid.
            QPointF pt(12 + r * std::cos(a), 12.6 + r * std::sin(a));
            if (i == 0)
                st.moveTo(pt);
            else
                st.lineTo(pt);
        }
        st.closeSubpath();
        // Both versions have an outline. On the filled star it rounds the tips and adds to the
        // size, so it is thinner there.
        QPen pen(c, icon == AppIcon::star ? 1.4 : 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // The pen and brush stay set on the painter for the rest of this call; the restore() at
        // the end takes them back.
        p.setPen(pen);
        p.setBrush(icon == AppIcon::star ? QBrush(c) : Qt::NoBrush);
        p.drawPath(st);
        break;
    }
    case AppIcon::lock: {
        QPainterPath body;
        body.addRoundedRect(QRectF(5, 10.5, 14, 10), 2.2, 2.2);
        fill(body);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 8);
        // Angles are in degrees from the three o'clock point, and positive ones run
        // counter-clockwise. Starting at 180 with a sweep of -180 goes from (8, 8) over the top to
        // (16, 8). The line before it ends at exactly (8, 8), so arcTo() adds no joining line.
        shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        stroke(p, shackle, c, w);
        break;
    }
    case AppIcon::chevronStart:
    case AppIcon::chevronEnd: {
        // The start side is the right in a right-to-left layout.
        const bool pointRight = (icon == AppIcon::chevronStart) == rtl;
        // Comparing the two flags covers four cases: the start chevron points right in
        // right-to-left and left otherwise, and the end chevron does the opposite. For the end
        // chevron in left-to-right both sides are false, so they are equal and it points right.
        if (pointRight)
            stroke(p, poly({{9.5, 6}, {15.5, 12}, {9.5, 18}}), c, w);
        else
            stroke(p, poly({{14.5, 6}, {8.5, 12}, {14.5, 18}}), c, w);
        break;
    }
    case AppIcon::add: strokeLines(p, c, w, {{{12, 5}, {12, 19}}, {{5, 12}, {19, 12}}}); break;
    case AppIcon::refresh: {
        QPainterPath a;
        // Moves to the first point of the arc without drawing. Without this step arcTo() would
        // draw a line to it from the origin.
        a.arcMoveTo(QRectF(5, 5, 14, 14), 60);
        // Sweeps 290 degrees from 60 to 350, which leaves a gap of 70 degrees at the upper right.
        // The arrow head below sits at the 60 degree end, near (15.5, 5.9), and has to move if the
        // start angle changes.
        a.arcTo(QRectF(5, 5, 14, 14), 60, 290);
        stroke(p, a, c, w);
        stroke(p, poly({{15.2, 3.5}, {15.8, 7.1}, {12.3, 7.9}}), c, w);
        break;
    }
    case AppIcon::search:
        stroke(p, circle(10.5, 10.5, 6), c, w);
        // The handle starts on the rim: a circle of radius 6 about 10.5 passes through about 14.7
        // on the diagonal, and the round cap covers the small rest.
        stroke(p, poly({{15, 15}, {20, 20}}), c, w);
        break;
    case AppIcon::storefront:
        strokeLines(p, c, w,
                    {{{4, 9}, {5.5, 4.5}, {18.5, 4.5}, {20, 9}},
                     {{4, 9}, {20, 9}},
                     {{5.5, 9.5}, {5.5, 19.5}, {18.5, 19.5}, {18.5, 9.5}}});
        // The door's lines start and end on the floor line at 19.5, so the wall drawn above closes
        // it.
        stroke(p, poly({{10, 19.5}, {10, 14.5}, {14, 14.5}, {14, 19.5}}), c, 1.7);
        break;
    case AppIcon::locationOn: {
        QPainterPath pin = pathOf(
            "M 12 21.5 C 7 15.5 5 12.5 5 9.5 C 5 5.5 8 2.5 12 2.5 C 16 2.5 19 5.5 19 9.5 C 19 12.5 17 15.5 12 21.5 Z");
        pin.addEllipse(QPointF(12, 9.5), 2.6, 2.6);
        // A point in the small circle lies inside two outlines, an even number, and stays clear.
        // The hole therefore shows the real background and needs no background colour.
        pin.setFillRule(Qt::OddEvenFill);
        fill(pin);
        break;
    }
    case AppIcon::fastfood: {
        const QPainterPath bun = pathOf("M 4 11 C 4 6 8 4 12 4 C 16 4 20 6 20 11 Z");
        // Three layers with air between them: the bun ends at 11, the stroked line covers 13 to
        // 15, and the base starts at 16.5.
        fill(bun);
        stroke(p, poly({{3.5, 14}, {20.5, 14}}), c, w);
        QPainterPath base;
        base.addRoundedRect(QRectF(4, 16.5, 16, 3.8), 1.8, 1.8);
        fill(base);
        break;
    }
    case AppIcon::image: {
        QPainterPath fr;
        fr.addRoundedRect(QRectF(3.5, 4.5, 17, 15), 2.5, 2.5);
        stroke(p, fr, c, w);
        fill(circle(9, 9.5, 1.8));
        // The ridge line ends at x 4.5 and 20, close enough to the frame's sides at 3.5 and 20.5
        // for the strokes to touch, so no gap shows.
        stroke(p, poly({{4.5, 18}, {10, 12.5}, {13.5, 16}, {16, 13.5}, {20, 17.5}}), c, w);
        break;
    }
    case AppIcon::settingsTune:
        strokeLines(p, c, w, {{{4, 7}, {20, 7}}, {{4, 17}, {20, 17}}});
        p.setPen(QPen(c, w));
        p.setBrush(Qt::NoBrush);
        // The knobs are wider than the lines they sit on: 5.2 across against a stroke of 2. One is
        // right of the middle and the other left by the same 3 units.
        fill(circle(15, 7, 2.6));
        fill(circle(9, 17, 2.6));
        break;
    case AppIcon::expandMore: stroke(p, poly({{6, 9.5}, {12, 15.5}, {18, 9.5}}), c, w); break;
    case AppIcon::arrowBack: {
        // Back points to the start side: right in a right-to-left layout.
        if (rtl) {
            // Mirror image of the other branch about x 12: the head's points at 13 and 19 become
            // 11 and 5. The shaft is the same in both, so a change to one head has to be mirrored
            // in the other.
            strokeLines(p, c, w, {{{5, 12}, {19, 12}}, {{13, 6}, {19, 12}, {13, 18}}});
        } else {
            strokeLines(p, c, w, {{{5, 12}, {19, 12}}, {{11, 6}, {5, 12}, {11, 18}}});
        }
        break;
    }
    case AppIcon::analytics:
        // The bars are thick lines on one baseline at y 19, with heights of 7, 13 and 9. Their
        // round caps add 1.3 at the top and the bottom.
        strokeLines(p, c, 2.6, {{{6, 19}, {6, 12}}, {{12, 19}, {12, 6}}, {{18, 19}, {18, 10}}});
        break;
    case AppIcon::gpsOff:
        // The four ticks below end where this ring runs: 12 - 6.5 = 5.5 and 12 + 6.5 = 18.5.
        // Change the radius and the tick ends together.
        stroke(p, circle(12, 12, 6.5), c, w);
        strokeLines(p, c, w,
                    {{{12, 2.5}, {12, 5.5}},
                     {{12, 18.5}, {12, 21.5}},
                     {{2.5, 12}, {5.5, 12}},
                     {{18.5, 12}, {21.5, 12}},
                     {{4, 4}, {20, 20}}});
        break;
    case AppIcon::category:
        fill(poly({{12, 3}, {17, 11}, {7, 11}}, true));
        fill(circle(17, 17, 3.8));
        {
            QPainterPath r;
            r.addRect(QRectF(3.5, 13.5, 7, 7));
            fill(r);
        }
        break;
    case AppIcon::menuBook:
        // The spine runs from the top middle of the pages to the bottom middle, which are points
        // of the outline below. That outline mirrors about x 12 (8 and 16, 3.5 and 20.5) and comes
        // back to its first point.
        stroke(p, poly({{12, 6.5}, {12, 19.5}}), c, w);
        stroke(p,
               poly({{12, 6.5},
                     {8, 5},
                     {3.5, 5},
                     {3.5, 18},
                     {8, 18},
                     {12, 19.5},
                     {16, 18},
                     {20.5, 18},
                     {20.5, 5},
                     {16, 5},
                     {12, 6.5}}),
               c, w);
        break;
    case AppIcon::eco: {
        // The string has no "Z" but ends at its starting point (5, 19), so the leaf is closed to
        // the eye. The vein starts there as well.
        const QPainterPath leaf = pathOf("M 5 19 C 4 10 10 4 20 4 C 20 14 14 20 5 19");
        stroke(p, leaf, c, w);
        stroke(p, poly({{5, 19}, {14, 10}}), c, w);
        break;
    }
    case AppIcon::moreVert:
        // Three dots 6.5 apart with the middle one on the grid's centre. The horizontal version
        // swaps x and y.
        fill(circle(12, 5.5, 1.9));
        fill(circle(12, 12, 1.9));
        fill(circle(12, 18.5, 1.9));
        break;
    case AppIcon::moreHoriz:
        fill(circle(5.5, 12, 1.9));
        fill(circle(12, 12, 1.9));
        fill(circle(18.5, 12, 1.9));
        break;
    case AppIcon::deliveryScooter: {
        QPainterPath wheels = circle(6.5, 17, 2.6);
        // Puts both wheels in one path, so a single stroke call draws them.
        wheels.addPath(circle(17.5, 17, 2.6));
        stroke(p, wheels, c, 1.8);
        // The frame meets the wheels at their rims and not at their centres: 6.5 + 2.6 = 9.1 and
        // 17.5 - 2.6 = 14.9 across, and 17 - 2.6 = 14.4 for the top of the front one.
        stroke(p, poly({{9.2, 17}, {14.8, 17}, {13, 10}, {16.5, 10}, {17.5, 14.4}}), c, 1.8);
        stroke(p, poly({{3.5, 13.5}, {10.5, 13.5}, {10.5, 10.5}, {5, 10.5}}, true), c, 1.8);
        stroke(p, poly({{15, 10}, {15.5, 7}, {18, 7}}), c, 1.8);
        break;
    }
    case AppIcon::car: {
        QPainterPath body;
        body.addRoundedRect(QRectF(3, 11, 18, 6), 2, 2);
        stroke(p, body, c, w);
        stroke(p, poly({{5.5, 11}, {7.5, 6.5}, {16.5, 6.5}, {18.5, 11}}), c, w);
        // The wheels come after the body so that they cover its lower edge at y 17, which passes
        // behind them.
        fill(circle(7.5, 17.5, 2.2));
        fill(circle(16.5, 17.5, 2.2));
        break;
    }
    case AppIcon::bicycle: {
        QPainterPath wheels = circle(6, 16, 3.6);
        wheels.addPath(circle(18, 16, 3.6));
        stroke(p, wheels, c, 1.8);
        // The first line names (6, 16) at both ends to close the frame's triangle. The lines meet
        // the wheels at their centres, (6, 16) and (18, 16), so the wheels and these points have
        // to move together.
        strokeLines(p, c, 1.8,
                    {{{6, 16}, {10.5, 9.5}, {14.5, 16}, {6, 16}},
                     {{10.5, 9.5}, {15.5, 9.5}, {18, 16}},
                     {{8.5, 7}, {12, 7}},
                     {{15.5, 9.5}, {15, 6.5}, {17.5, 6.5}}});
        break;
    }
    case AppIcon::directionsWalk:
        fill(circle(13.5, 4.5, 2));
        // The limbs share their joints: both legs start at (11, 14), the lower end of the trunk,
        // and both arms at (12.6, 9), just below its top.
        strokeLines(p, c, w,
                    {{{13, 8}, {11, 14}},
                     {{11, 14}, {14, 17}, {14, 21}},
                     {{11, 14}, {9, 17.5}, {6.5, 20.5}},
                     {{12.6, 9}, {9, 11}, {8, 14}},
                     {{12.6, 9}, {15, 12}, {18, 12.5}}});
        break;
    case AppIcon::phone: {
        const QPainterPath handset = pathOf(
            "M 6.5 3.5 L 9.5 3.5 L 11 7.8 L 8.8 9.6 C 9.9 11.9 12.1 14.1 14.4 15.2 L 16.2 13 L 20.5 14.5 L 20.5 17.5 C 20.5 19.2 19.2 20.5 17.5 20.5 C 10.4 20.1 3.9 13.6 3.5 6.5 C 3.5 4.8 4.8 3.5 6.5 3.5");
        stroke(p, handset, c, 1.8);
        break;
    }
    case AppIcon::box: {
        QPainterPath lid;
        // The lid is 1.5 wider than the box on either side, 3 to 21 against 4.5 to 19.5, and its
        // lower edge at y 9 is the box's upper edge.
        lid.addRoundedRect(QRectF(3, 4, 18, 5), 1.5, 1.5);
        stroke(p, lid, c, w);
        QPainterPath body;
        body.addRoundedRect(QRectF(4.5, 9, 15, 11), 1.5, 1.5);
        stroke(p, body, c, w);
        stroke(p, poly({{10, 13}, {14, 13}}), c, w);
        break;
    }
    case AppIcon::shoppingBag: {
        QPainterPath body;
        body.addRoundedRect(QRectF(5, 8, 14, 12.5), 2, 2);
        stroke(p, body, c, w);
        QPainterPath handle;
        handle.moveTo(9, 10.5);
        handle.lineTo(9, 7);
        // Half a circle over the top from (9, 7) to (15, 7), with the same angles as the lock's
        // shackle. The ends go down to 10.5, past the bag's top edge at 8, so the handle seems to
        // hang in front.
        handle.arcTo(QRectF(9, 4, 6, 6), 180, -180);
        handle.lineTo(15, 10.5);
        stroke(p, handle, c, 1.8);
        break;
    }
    case AppIcon::polyline:
        stroke(p, poly({{6, 17}, {11, 7}, {18, 12}}), c, w);
        // The dots sit on the three corners of the line, so these coordinates repeat those above.
        fill(circle(6, 17, 2.4));
        fill(circle(11, 7, 2.4));
        fill(circle(18, 12, 2.4));
        break;
    case AppIcon::edit:
        stroke(p, poly({{4.5, 19.5}, {5, 15.5}, {15.5, 5}, {19, 8.5}, {8.5, 19}}, true), c, w);
        stroke(p, poly({{13, 7.5}, {16.5, 11}}), c, w);
        break;
    case AppIcon::copy: {
        QPainterPath a, b;
        a.addRoundedRect(QRectF(8.5, 8.5, 11, 12), 2, 2);
        stroke(p, a, c, w);
        // Shows just the visible edges of the sheet behind. The line stops at (5, 15.5) and (15.5,
        // 5), before it would reach the front sheet, which starts at 8.5.
        stroke(p, poly({{5, 15.5}, {4.5, 15.5}, {4.5, 4.5}, {15.5, 4.5}, {15.5, 5}}), c, w);
        break;
    }
    case AppIcon::visibility:
    case AppIcon::visibilityOff: {
        // A curve stays inside its control points: with control points at 5.5 the upper lid peaks
        // at (12 + 3 x 5.5 + 3 x 5.5 + 12) / 8 = 7.125. The iris, radius 3 plus half a stroke,
        // reaches 8 and so fits between the lids.
        const QPainterPath eye = pathOf("M 2.5 12 C 6 5.5 18 5.5 21.5 12 C 18 18.5 6 18.5 2.5 12");
        stroke(p, eye, c, w);
        stroke(p, circle(12, 12, 3), c, w);
        // The plain eye with a slash on top, so the two states keep the same outline when a field
        // switches between them.
        if (icon == AppIcon::visibilityOff) stroke(p, poly({{4, 4}, {20, 20}}), c, w);
        break;
    }
    case AppIcon::dragHandle: strokeLines(p, c, w, {{{5, 9}, {19, 9}}, {{5, 15}, {19, 15}}}); break;
    case AppIcon::person:
        stroke(p, circle(12, 8, 4), c, w);
        {
            // The shoulders are left open at the bottom. The crossed-out person further down
            // repeats this head and this curve, so a change here should be made there too.
            const QPainterPath b = pathOf("M 4.5 20.5 C 5 15.5 8 13.5 12 13.5 C 16 13.5 19 15.5 19.5 20.5");
            stroke(p, b, c, w);
        }
        break;
    case AppIcon::branch:
        // The house outline repeats (4, 20) at the end, because these lines are not closed for it.
        strokeLines(
            p, c, w,
            {{{4, 20}, {4, 9}, {12, 4}, {20, 9}, {20, 20}, {4, 20}}, {{9.5, 20}, {9.5, 14}, {14.5, 14}, {14.5, 20}}});
        break;
    case AppIcon::inventory:
        stroke(p, poly({{3.5, 7.5}, {12, 3.5}, {20.5, 7.5}, {20.5, 17}, {12, 21}, {3.5, 17}}, true), c, w);
        // The inner edges meet at (12, 11.5), and this point makes the flat six-sided outline read
        // as a box seen from above.
        strokeLines(p, c, w, {{{3.5, 7.5}, {12, 11.5}, {20.5, 7.5}}, {{12, 11.5}, {12, 21}}});
        break;
    case AppIcon::trendingUp:
        strokeLines(p, c, w, {{{3, 17}, {9, 11}, {13, 15}, {21, 7}}, {{15.5, 7}, {21, 7}, {21, 12.5}}});
        break;
    case AppIcon::trendingDown:
        // The rising line mirrored top to bottom, with y replaced by 24 - y: 17 becomes 7, 11
        // becomes 13.
        strokeLines(p, c, w, {{{3, 7}, {9, 13}, {13, 9}, {21, 17}}, {{15.5, 17}, {21, 17}, {21, 11.5}}});
        break;
    case AppIcon::lightMode:
        stroke(p, circle(12, 12, 4.2), c, w);
        for (int i = 0; i < 8; ++i) {
            // Eight rays at 45 degree steps. The disc's stroke ends at 4.2 + 1 = 5.2 and the rays
            // start at 7 - 1 = 6 with their caps, which leaves 0.8 between them.
            const qreal a = i * M_PI / 4;
            stroke(
                p,
                poly({{12 + 7 * std::cos(a), 12 + 7 * std::sin(a)}, {12 + 9.2 * std::cos(a), 12 + 9.2 * std::sin(a)}}),
                c, w);
        }
        break;
    case AppIcon::darkMode: {
        QPainterPath moon;
        moon.addEllipse(QPointF(12, 12), 8.5, 8.5);
        QPainterPath cut;
        cut.addEllipse(QPointF(16.5, 8), 7, 7);
        // Takes the second circle out of the path itself instead of painting over it, so the
        // background shows through whatever its colour. The cut lies up and to the right, which
        // leaves the crescent on the lower left.
        fill(moon.subtracted(cut));
        break;
    }
    case AppIcon::cloudOff: {
        const QPainterPath cl =
            pathOf("M 7 18.5 C 2 18.5 2 11.5 7 11.5 C 7.5 6 15.5 5 17 10.5 C 22 10.5 22 18.5 17 18.5 Z");
        stroke(p, cl, c, w);
        stroke(p, poly({{4, 4}, {20, 20}}), c, w);
        break;
    }
    case AppIcon::calendar: {
        QPainterPath fr;
        fr.addRoundedRect(QRectF(4, 5.5, 16, 14.5), 2.5, 2.5);
        stroke(p, fr, c, w);
        strokeLines(p, c, w, {{{4, 10}, {20, 10}}, {{8.5, 3.5}, {8.5, 7}}, {{15.5, 3.5}, {15.5, 7}}});
        break;
    }
    case AppIcon::timer:
        // The centre is at 13.5 to leave room for the button on top: the ring's stroke starts at
        // 13.5 - 7.5 - 1 = 5, and the button's ends at 4.
        stroke(p, circle(12, 13.5, 7.5), c, w);
        strokeLines(p, c, w, {{{12, 13.5}, {12, 9.5}}, {{9.5, 3}, {14.5, 3}}});
        break;
    case AppIcon::minusCircle:
        stroke(p, circle(12, 12, 9), c, w);
        stroke(p, poly({{7.5, 12}, {16.5, 12}}), c, w);
        break;
    case AppIcon::tag:
        stroke(p, poly({{3.5, 12}, {12, 3.5}, {20.5, 3.5}, {20.5, 12}, {12, 20.5}}, true), c, w);
        fill(circle(16.3, 7.7, 1.5));
        break;
    case AppIcon::ticket: {
        QPainterPath body;
        body.addRoundedRect(QRectF(3, 6.5, 18, 11), 1.5, 1.5);
        // The notch circles are centred on the ticket's left and right edges, x 3 and 21, so half
        // of each lies inside and cuts 2.2 deep. Subtracting them before the stroke makes the
        // outline follow the notches.
        QPainterPath notches = circle(3, 12, 2.2);
        notches.addPath(circle(21, 12, 2.2));
        stroke(p, body.subtracted(notches), c, 1.8);
        // Short dashes for the tear line. With caps of 0.8 a dash covers 2.6 of the 3 units to the
        // next one, so 0.4 stays open: 7.7 to 10.3, then 10.7 to 13.3.
        for (const qreal y : {8.5, 11.5, 14.5})
            stroke(p, poly({{14, y}, {14, y + 1}}), c, 1.6);
        break;
    }
    case AppIcon::flame: {
        const QPainterPath outer = pathOf(
            "M 12 21.5 C 7.5 21.5 5 18.5 5 15 C 5 11 8.5 8.5 9.5 3.5 C 12 5.5 13.5 8.5 12.8 11 C 14.2 10.5 15.2 9 15.4 7.5 C 17.7 9.5 19 12.5 19 15 C 19 18.5 16.5 21.5 12 21.5");
        stroke(p, outer, c, 1.8);
        // The inner flame starts at the same base point as the outer one, (12, 21.5), and stops at
        // (14.8, 18.7), so its right side stays open.
        const QPainterPath inner = pathOf(
            "M 12 21.5 C 10.2 21.5 9.2 20.2 9.2 18.7 C 9.2 16.8 10.6 15.8 11.2 13.8 C 13.2 15 14.8 16.8 14.8 18.7");
        stroke(p, inner, c, 1.6);
        break;
    }
    case AppIcon::percent:
        stroke(p, circle(7.5, 7.5, 2.4), c, w);
        stroke(p, circle(16.5, 16.5, 2.4), c, w);
        stroke(p, poly({{18.5, 5.5}, {5.5, 18.5}}), c, w);
        break;
    case AppIcon::layers:
        stroke(p, poly({{12, 3.5}, {21, 8.5}, {12, 13.5}, {3, 8.5}}, true), c, w);
        // Just the lower edges of the second sheet, 4.5 units below those of the top one; the rest
        // of it would be hidden.
        stroke(p, poly({{3, 13}, {12, 18}, {21, 13}}), c, w);
        break;
    case AppIcon::shoppingBasket:
        strokeLines(p, c, w,
                    {{{2.5, 9.5}, {21.5, 9.5}},
                     {{4.2, 9.5}, {6, 19.5}, {18, 19.5}, {19.8, 9.5}},
                     {{7.5, 9.5}, {12, 4}, {16.5, 9.5}}});
        break;
    case AppIcon::numberedList:
        // The rows are 6 apart, and the digits drawn below belong to the same three heights. The
        // lines start at x 10, clear of the digits, which end at 6.8.
        for (const qreal y : {6.0, 12.0, 18.0})
            stroke(p, poly({{10, y}, {21, y}}), c, w);
        // The figures 1, 2 and 3 as plain lines, thinner than the rows so that they stay legible
        // in a space 3 units wide. They are shapes and no text, so they do not change with the
        // language or the font.
        strokeLines(p, c, 1.4,
                    {{{4.2, 4.8}, {5.6, 4}, {5.6, 8}},
                     {{4, 10.5}, {6.8, 10.5}, {6.8, 12}, {4, 13.6}, {6.8, 13.6}},
                     {{4, 16.2}, {6.8, 16.2}, {5.2, 17.9}, {6.8, 18.6}, {6.4, 19.8}, {4, 19.8}}});
        break;
    case AppIcon::savings: {
        QPainterPath body;
        body.addEllipse(QRectF(4, 7, 15, 11));
        stroke(p, body, c, 1.8);
        // The legs start at y 16.5, slightly inside the body, whose rim is at about 17.2 there.
        // The overlap avoids a gap where they join the curve.
        strokeLines(
            p, c, 1.8,
            {{{7.5, 16.5}, {7.5, 20}}, {{15, 16.5}, {15, 20}}, {{18.6, 10.8}, {21, 10.8}, {21, 14.2}, {18.6, 14.2}}});
        strokeLines(p, c, 1.6, {{{9.5, 9.8}, {13, 9.8}}, {{7.2, 8}, {7.8, 4.8}, {10.3, 7.1}}});
        fill(circle(15.3, 11, 0.9));
        break;
    }
    case AppIcon::arrowUpward: strokeLines(p, c, w, {{{12, 20}, {12, 4.5}}, {{6, 10.5}, {12, 4.5}, {18, 10.5}}}); break;
    case AppIcon::arrowDownward:
        // The upward arrow with y replaced by 24 - y: the tip goes from 4.5 to 19.5 and the wings
        // from 10.5 to 13.5.
        strokeLines(p, c, w, {{{12, 4}, {12, 19.5}}, {{6, 13.5}, {12, 19.5}, {18, 13.5}}});
        break;
    case AppIcon::qrScanner:
        strokeLines(p, c, w,
                    {{{3.5, 8.5}, {3.5, 3.5}, {8.5, 3.5}},
                     {{15.5, 3.5}, {20.5, 3.5}, {20.5, 8.5}},
                     {{20.5, 15.5}, {20.5, 20.5}, {15.5, 20.5}},
                     {{8.5, 20.5}, {3.5, 20.5}, {3.5, 15.5}},
                     {{6.5, 12}, {17.5, 12}}});
        break;
    case AppIcon::restaurantMenu: {
        strokeLines(p, c, 1.8, {{{5, 3}, {5, 8}, {7, 10}, {9, 8}, {9, 3}}, {{7, 3}, {7, 21}}});
        // Drawn from the foot of the handle up to the tip, then back along the blade's curve to
        // the handle at y 13.5, so one stroke makes both parts.
        const QPainterPath knife = pathOf("M 17 21 L 17 3 C 14.5 4.5 14.3 10 14.8 13.5 L 17 13.5");
        stroke(p, knife, c, 1.8);
        break;
    }
    case AppIcon::clock:
        stroke(p, circle(12, 12, 9), c, w);
        stroke(p, poly({{12, 7}, {12, 12}, {15.5, 14}}), c, w);
        break;
    case AppIcon::sparkle: {
        // The control points lie one unit from the centre on the diagonals, such as (13, 11), and
        // pull the sides inwards. That makes four narrow tips; control points further out would
        // make the shape rounder.
        const QPainterPath sp = pathOf("M 12 2.5 Q 13 11 21.5 12 Q 13 13 12 21.5 Q 11 13 2.5 12 Q 11 11 12 2.5");
        fill(sp);
        break;
    }
    case AppIcon::grid:
        for (int gx = 0; gx < 2; ++gx)
            for (int gy = 0; gy < 2; ++gy) {
                QPainterPath r;
                // Steps of 9 put the tiles at 4 to 11 and 13 to 20, which is even about the centre
                // at 12.
                r.addRoundedRect(QRectF(4 + gx * 9, 4 + gy * 9, 7, 7), 1.5, 1.5);
                stroke(p, r, c, 1.8);
            }
        break;
    case AppIcon::infinity:
    case AppIcon::allInclusive: {
        // The path goes through (12, 12) three times, at the start, after the left loop and at the
        // end, which makes the crossing. Both enum names give this one drawing.
        const QPainterPath inf =
            pathOf("M 12 12 C 9 7 3.5 8 3.5 12 C 3.5 16 9 17 12 12 C 15 7 20.5 8 20.5 12 C 20.5 16 15 17 12 12");
        stroke(p, inf, c, w);
        break;
    }
    case AppIcon::kitchenPot: {
        QPainterPath pot;
        pot.addRoundedRect(QRectF(5, 10, 14, 9.5), 2.5, 2.5);
        stroke(p, pot, c, w);
        // The handles end on the pot's sides at x 5 and 19, so their lengths depend on the body's
        // rectangle above.
        strokeLines(p, c, w, {{{3.5, 8}, {20.5, 8}}, {{2, 12.5}, {5, 12.5}}, {{19, 12.5}, {22, 12.5}}});
        fill(circle(12, 5.5, 1.5));
        break;
    }
    case AppIcon::pointOfSale: {
        QPainterPath screen;
        screen.addRoundedRect(QRectF(6, 3, 12, 7), 1.5, 1.5);
        stroke(p, screen, c, w);
        QPainterPath base;
        base.addRoundedRect(QRectF(3, 13, 18, 8), 2, 2);
        stroke(p, base, c, w);
        strokeLines(p, c, w, {{{12, 10}, {12, 13}}, {{7, 17}, {9, 17}}, {{11, 17}, {13, 17}}, {{15, 17}, {17, 17}}});
        break;
    }
    case AppIcon::check: stroke(p, poly({{5, 12.5}, {10, 17.5}, {19.5, 7}}), c, 2.4); break;
    case AppIcon::addLocation:
    case AppIcon::editLocation: {
        const QPainterPath pin = pathOf(
            "M 12 21.5 C 7 15.5 5 12.5 5 9.5 C 5 5.5 8 2.5 12 2.5 C 16 2.5 19 5.5 19 9.5 C 19 12.5 17 15.5 12 21.5");
        // The filled pin's outline, here stroked and without the hole, since the sign inside needs
        // the space. The signs are placed around (12, 9.5): the plus spans 9 to 15 across and 6.5
        // to 12.5 down.
        stroke(p, pin, c, w);
        if (icon == AppIcon::addLocation) {
            strokeLines(p, c, 1.8, {{{12, 6.5}, {12, 12.5}}, {{9, 9.5}, {15, 9.5}}});
        } else {
            stroke(p, poly({{9.2, 12.3}, {9.6, 10.4}, {13.6, 6.4}, {15.1, 7.9}, {11.1, 11.9}}, true), c, 1.5);
        }
        break;
    }
    case AppIcon::map:
        // Upper and lower edges go up and down together, 14 units apart at each fold, which gives
        // the panels their slant. The two fold lines below join the matching corners at x 9 and
        // 15.
        stroke(p, poly({{3.5, 6}, {9, 4}, {15, 6}, {20.5, 4}, {20.5, 18}, {15, 20}, {9, 18}, {3.5, 20}}, true), c, w);
        strokeLines(p, c, 1.7, {{{9, 4}, {9, 18}}, {{15, 6}, {15, 20}}});
        break;
    case AppIcon::business:
        strokeLines(
            p, c, w,
            {{{3.5, 20.5}, {3.5, 4}, {12.5, 4}, {12.5, 20.5}}, {{12.5, 9}, {20.5, 9}, {20.5, 20.5}, {2.5, 20.5}}});
        for (int r = 0; r < 3; ++r) {
            // Two columns of windows in rows 4 units apart, at y 7.5, 11.5 and 15.5.
            fill(circle(6.5, 7.5 + r * 4, 1));
            fill(circle(9.5, 7.5 + r * 4, 1));
        }
        fill(circle(16.5, 13, 1));
        fill(circle(16.5, 17, 1));
        break;
    case AppIcon::wavingHand: {
        // The "M" commands inside the string lift the pen, so the fingers are separate lines in
        // one path and one stroke call draws the whole hand.
        const QPainterPath hand = pathOf(
            "M 7 20 C 4 17 4 13 6 11 L 10 6.5 M 8.2 8.7 L 12 4.5 M 10 11 L 15 5.5 M 12 13 L 16.5 8.5 M 7 20 C 10 22 14 21 16 18.5 L 19.5 12.5");
        stroke(p, hand, c, 1.9);
        stroke(p, poly({{18, 3}, {20.5, 5.5}}), c, 1.5);
        break;
    }
    case AppIcon::badge: {
        QPainterPath r;
        r.addRoundedRect(QRectF(3, 6.5, 18, 14), 2, 2);
        stroke(p, r, c, w);
        stroke(p, poly({{9.5, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {14.5, 6.5}}), c, w);
        stroke(p, circle(9, 12.5, 2), c, 1.6);
        strokeLines(p, c, 1.6, {{{6, 17.5}, {12, 17.5}}, {{14.5, 12}, {18, 12}}, {{14.5, 15.5}, {18, 15.5}}});
        break;
    }
    case AppIcon::menu:
        strokeLines(p, c, w, {{{4, 6.5}, {20, 6.5}}, {{4, 12}, {20, 12}}, {{4, 17.5}, {20, 17.5}}});
        break;
    case AppIcon::settings: {
        stroke(p, circle(12, 12, 3), c, w);
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            // Moving before each line keeps the eight teeth apart in one path; without it they
            // would be joined into a zigzag.
            gear.moveTo(12 + 6.2 * std::cos(a), 12 + 6.2 * std::sin(a));
            gear.lineTo(12 + 8.8 * std::cos(a), 12 + 8.8 * std::sin(a));
        }
        stroke(p, gear, c, 2.6);
        // The ring covers 5.6 to 7.6 from the centre, and the teeth start at 6.2, inside that
        // band. This is what joins the teeth to the wheel.
        stroke(p, circle(12, 12, 6.6), c, w);
        break;
    }
    case AppIcon::personOutline:
        stroke(p, circle(12, 8, 3.6), c, 1.6);
        {
            // Unlike the other person icon, this one ends in "Z", so a line at y 20 closes the
            // shoulders.
            const QPainterPath b = pathOf("M 5 20 C 5.5 15.8 8.2 14 12 14 C 15.8 14 18.5 15.8 19 20 Z");
            stroke(p, b, c, 1.6);
        }
        break;
    case AppIcon::store:
        strokeLines(p, c, w,
                    {{{3.5, 4.5}, {20.5, 4.5}},
                     {{3, 10}, {4.5, 6.5}, {19.5, 6.5}, {21, 10}, {3, 10}},
                     {{4.5, 10}, {4.5, 19.5}, {19.5, 19.5}, {19.5, 10}}});
        stroke(p, poly({{4.5, 15}, {12, 15}, {12, 10}}), c, 1.7);
        break;
    // A little smaller than the expand arrow: 11 units wide against 12, with the tip at 15 instead
    // of 15.5. The upward chevron is its exact mirror image about y 12.
    case AppIcon::chevronDown: stroke(p, poly({{6.5, 9.5}, {12, 15}, {17.5, 9.5}}), c, w); break;
    case AppIcon::radioOn:
        // The same ring as in the unselected state, so a change of state adds or removes the dot
        // and nothing shifts. Between the dot and the inside of the ring there are 7.5 - 4.5 = 3
        // units.
        stroke(p, circle(12, 12, 8.5), c, w);
        fill(circle(12, 12, 4.5));
        break;
    case AppIcon::radioOff: stroke(p, circle(12, 12, 8.5), c, w); break;
    case AppIcon::remove: stroke(p, poly({{5.5, 12}, {18.5, 12}}), c, 2.4); break;
    case AppIcon::camera:
    case AppIcon::noPhotography: {
        const QPainterPath body =
            pathOf("M 3.5 8.5 L 7.5 8.5 L 9.2 5.8 L 14.8 5.8 L 16.5 8.5 L 20.5 8.5 L 20.5 19 L 3.5 19 Z");
        stroke(p, body, c, w);
        stroke(p, circle(12, 13.3, 3.4), c, w);
        if (icon == AppIcon::noPhotography) stroke(p, poly({{3.5, 3.5}, {20.5, 20.5}}), c, w);
        break;
    }
    case AppIcon::photoLibrary: {
        QPainterPath back;
        back.addRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        stroke(p, back, c, w);
        // Shows the left and lower edges of a second picture, 4 units down and to the left of the
        // whole one.
        stroke(p, poly({{3, 7}, {3, 21}, {17, 21}}), c, w);
        stroke(p, poly({{9, 14.5}, {12.5, 10.5}, {15, 13}, {16.5, 11.5}, {19, 14.5}}), c, 1.6);
        break;
    }
    case AppIcon::addPhoto: {
        // The frame is left open at the upper right, from (13, 4.5) round to (19.5, 11), to make
        // room for the plus, which spans 16 to 22 across and 2.5 to 8.5 down. The "Q" commands
        // round the other three corners.
        const QPainterPath frame = pathOf(
            "M 13 4.5 L 5.5 4.5 Q 3.5 4.5 3.5 6.5 L 3.5 18.5 Q 3.5 20.5 5.5 20.5 L 17.5 20.5 Q 19.5 20.5 19.5 18.5 L 19.5 11");
        stroke(p, frame, c, w);
        stroke(p, poly({{6.5, 17}, {10, 12.5}, {12.5, 15.5}, {14.5, 13.5}, {17, 17}}), c, 1.6);
        strokeLines(p, c, w, {{{19, 2.5}, {19, 8.5}}, {{16, 5.5}, {22, 5.5}}});
        break;
    }
    case AppIcon::flashOn:
    case AppIcon::flashOff: {
        // One closed outline serves both states: filled when the flash is on, stroked with a slash
        // when it is off.
        const QPainterPath bolt =
            poly({{13.5, 2.5}, {6, 13.5}, {11.5, 13.5}, {10.5, 21.5}, {18, 10.5}, {12.5, 10.5}}, true);
        if (icon == AppIcon::flashOn) {
            fill(bolt);
        } else {
            stroke(p, bolt, c, 1.8);
            stroke(p, poly({{3.5, 3.5}, {20.5, 20.5}}), c, w);
        }
        break;
    }
    case AppIcon::palette: {
        const QPainterPath board = pathOf(
            "M 12 3 C 6.5 3 3 7 3 12 C 3 17 7 21 11.5 21 C 13.5 21 13.5 19 12.5 17.5 C 11.5 16 12.5 14.5 14.5 14.5 L 16.5 14.5 C 19.5 14.5 21 12.5 21 10.5 C 21 6.5 17 3 12 3");
        stroke(p, board, c, w);
        for (const QPointF &dot : {QPointF(7.5, 11.5), QPointF(9.5, 7.5), QPointF(14.5, 7), QPointF(17.5, 10)})
            fill(circle(dot.x(), dot.y(), 1.4));
        break;
    }
    case AppIcon::openInNew:
        // The frame stops at (10, 4.5) and (19.5, 14), and the arrow leaves through this opening
        // at the upper right.
        stroke(
            p,
            poly({{10, 4.5}, {5.5, 4.5}, {4.5, 5.5}, {4.5, 18.5}, {5.5, 19.5}, {18.5, 19.5}, {19.5, 18.5}, {19.5, 14}}),
            c, w);
        strokeLines(p, c, w, {{{14, 4}, {20, 4}, {20, 10}}, {{20, 4}, {11, 13}}});
        break;
    case AppIcon::cloudDone: {
        const QPainterPath cl =
            pathOf("M 7 18.5 C 2 18.5 2 11.5 7 11.5 C 7.5 6 15.5 5 17 10.5 C 22 10.5 22 18.5 17 18.5 Z");
        stroke(p, cl, c, w);
        stroke(p, poly({{9, 14}, {11.2, 16.2}, {15, 12.2}}), c, w);
        break;
    }
    case AppIcon::chevronUp: stroke(p, poly({{6.5, 14.5}, {12, 9}, {17.5, 14.5}}), c, w); break;
    case AppIcon::router: {
        QPainterPath box;
        box.addRoundedRect(QRectF(3.5, 13, 17, 7), 1.5, 1.5);
        stroke(p, box, c, w);
        stroke(p, poly({{12, 13}, {12, 8}}), c, w);
        QPainterPath waves;
        waves.arcMoveTo(QRectF(8, 3.5, 8, 8), 45);
        // A quarter circle from 45 to 135 degrees, even about straight up, around the point (12,
        // 7.5) near the top of the antenna.
        waves.arcTo(QRectF(8, 3.5, 8, 8), 45, 90);
        stroke(p, waves, c, w);
        p.fillPath(circle(7.5, 16.5, 1), c);
        p.fillPath(circle(11, 16.5, 1), c);
        break;
    }
    case AppIcon::wifiOff: {
        for (qreal r : {9.0, 6.0, 3.0}) {
            QPainterPath arc;
            // The boxes share the centre (12, 17), so the arcs stay concentric. The radii are 3
            // apart, which leaves 1 unit clear between strokes of 2.
            const QRectF box(12 - r, 17 - r, 2 * r, 2 * r);
            arc.arcMoveTo(box, 40);
            // From 40 to 140 degrees, even about straight up at 90. A new sweep needs a start of
            // 90 minus half of it.
            arc.arcTo(box, 40, 100);
            stroke(p, arc, c, w);
        }
        p.fillPath(circle(12, 18.5, 1.4), c);
        stroke(p, poly({{4, 4}, {20, 20}}), c, w);
        break;
    }
    case AppIcon::printDisabled: {
        QPainterPath body;
        body.addRoundedRect(QRectF(3.5, 9, 17, 8), 1.5, 1.5);
        stroke(p, body, c, w);
        strokeLines(p, c, w,
                    {{{7, 9}, {7, 4}, {17, 4}, {17, 9}}, {{7, 14}, {7, 20}, {17, 20}, {17, 14}}, {{3, 3}, {21, 21}}});
        break;
    }
    case AppIcon::grain:
        // The grains of the side bar's ingredients entry.
        for (QPointF g : {QPointF(7, 17), QPointF(12, 12), QPointF(17, 7), QPointF(7, 7), QPointF(17, 17),
                          QPointF(12, 4.5), QPointF(12, 19.5)})
            fill(circle(g.x(), g.y(), 1.8));
        break;
    case AppIcon::insights:
        // A line over four points, with a spark above the last rise.
        stroke(p, poly({{3, 18}, {8, 12}, {12, 15}, {19, 8}}), c, w);
        for (const auto &pt : {QPointF(3, 18), QPointF(8, 12), QPointF(12, 15), QPointF(19, 8)})
            fill(circle(pt.x(), pt.y(), 1.9));
        strokeLines(p, c, w, {{{15, 3}, {15, 7}}, {{13, 5}, {17, 5}}});
        break;
    case AppIcon::pause: {
        QPainterPath bars;
        // The bars cover 6.5 to 10 and 14 to 17.5, which mirror each other about x 12.
        bars.addRoundedRect(QRectF(6.5, 5, 3.5, 14), 1, 1);
        bars.addRoundedRect(QRectF(14, 5, 3.5, 14), 1, 1);
        fill(bars);
        break;
    }
    case AppIcon::play: {
        QPainterPath tri;
        // The triangle's box is centred right of the grid's middle, at 13.5, but its centre of
        // weight is at (8 + 19 + 8) / 3 = 11.7, so it looks centred.
        tri.addPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
        tri.closeSubpath();
        fill(tri);
        break;
    }
    case AppIcon::dinnerDining:
        stroke(p, circle(14, 13, 7), c, w);
        stroke(p, circle(14, 13, 3.2), c, 1.6);
        stroke(p, poly({{4, 4}, {4, 20}}), c, w);
        stroke(p, poly({{2.5, 4}, {2.5, 8.5}, {5.5, 8.5}, {5.5, 4}}), c, 1.4);
        break;
    case AppIcon::ramenDining: {
        const QPainterPath bowl = pathOf("M 3 11 L 21 11 C 21 16.5 17 20 12 20 C 7 20 3 16.5 3 11 Z");
        fill(bowl);
        // The sticks stop above the bowl: they end at y 9.8 with their caps, and the filled bowl
        // starts at 11.
        strokeLines(p, c, 1.6, {{{8, 9}, {13, 3}}, {{11.5, 9}, {17.5, 3.5}}});
        break;
    }
    case AppIcon::localBar:
        stroke(p, poly({{4, 4}, {20, 4}, {12, 13}}, true), c, w);
        strokeLines(p, c, w, {{{12, 13}, {12, 20}}, {{8, 20}, {16, 20}}});
        break;
    case AppIcon::coffee: {
        QPainterPath cup;
        cup.addRoundedRect(QRectF(4, 9, 12, 10), 2.5, 2.5);
        stroke(p, cup, c, w);
        QPainterPath handle;
        // The handle is a whole ellipse that starts at x 14.5, inside the cup's right side at 16,
        // so it looks attached.
        handle.addEllipse(QRectF(14.5, 11, 5, 5));
        stroke(p, handle, c, 1.6);
        strokeLines(p, c, 1.6, {{{8, 3.5}, {8, 6.5}}, {{12, 3.5}, {12, 6.5}}});
        break;
    }
    case AppIcon::icecream:
        fill(circle(12, 8, 5));
        stroke(p, poly({{7.5, 11}, {12, 21}, {16.5, 11}}), c, w);
        break;
    case AppIcon::qrCode: {
        for (const QPointF at : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)}) {
            QPainterPath finder;
            // The stroke of 1.8 adds 0.9 outside the path. Setting the square in by 0.9 makes the
            // mark exactly 7 wide: 0.9 + 5.2 + 0.9.
            finder.addRect(QRectF(at.x() + 0.9, at.y() + 0.9, 5.2, 5.2));
            stroke(p, finder, c, 1.8);
            fill(circle(at.x() + 3.5, at.y() + 3.5, 1.1));
        }
        // Small squares fill the fourth corner, where there is no large mark. They form a fixed
        // pattern and hold no data.
        for (const QPointF at : {QPointF(14, 14), QPointF(18, 14), QPointF(16, 17), QPointF(14, 19), QPointF(19, 19)})
            p.fillRect(QRectF(at, QSizeF(2.2, 2.2)), c);
        break;
    }
    case AppIcon::bellRinging: {
        const QPainterPath bell =
            pathOf("M 6 17 L 6 11 C 6 7.2 8.6 5 12 5 C 15.4 5 18 7.2 18 11 L 18 17 L 19.5 18.5 L 4.5 18.5 Z");
        stroke(p, bell, c, 1.8);
        fill(circle(12, 20.6, 1.5));
        stroke(p, poly({{12, 3}, {12, 5}}), c, 1.8);
        QPainterPath rings;
        rings.arcMoveTo(QRectF(1.5, 4.5, 6, 9), 110);
        rings.arcTo(QRectF(1.5, 4.5, 6, 9), 110, 70);
        // Moving again starts a second arc in the same path without a line from the first. The
        // right arc runs from 0 to 70 degrees and the left from 110 to 180, in boxes that mirror
        // each other about x 12.
        rings.arcMoveTo(QRectF(16.5, 4.5, 6, 9), 0);
        rings.arcTo(QRectF(16.5, 4.5, 6, 9), 0, 70);
        stroke(p, rings, c, 1.6);
        break;
    }
    case AppIcon::print: {
        QPainterPath body;
        body.addRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        stroke(p, body, c, 1.8);
        stroke(p, poly({{7, 8}, {7, 3.5}, {17, 3.5}, {17, 8}}), c, 1.8);
        stroke(p, poly({{7, 14}, {17, 14}, {17, 20.5}, {7, 20.5}}, true), c, 1.8);
        fill(circle(17.5, 11, 1));
        break;
    }
    case AppIcon::language: {
        stroke(p, circle(12, 12, 9), c, 1.8);
        QPainterPath meridian;
        // An ellipse as high as the ring, 3 to 21, but 8 wide, so it touches the ring at the top
        // and the bottom.
        meridian.addEllipse(QRectF(8, 3, 8, 18));
        stroke(p, meridian, c, 1.6);
        stroke(p, poly({{3, 12}, {21, 12}}), c, 1.6);
        // These lines end on the ring: 4.5 units from the centre a circle of radius 9 is about 7.8
        // wide to either side, so it runs from 4.2 to 19.8.
        strokeLines(p, c, 1.4, {{{4.5, 7.5}, {19.5, 7.5}}, {{4.5, 16.5}, {19.5, 16.5}}});
        break;
    }
    case AppIcon::shield: {
        stroke(p, poly({{12, 2.5}, {19.5, 5.5}, {19.5, 11}, {12, 21.5}, {4.5, 11}, {4.5, 5.5}}, true), c, 1.8);
        stroke(p, circle(12, 9.5, 2.2), c, 1.6);
        stroke(p, poly({{8.5, 15.5}, {12, 13.5}, {15.5, 15.5}}), c, 1.6);
        break;
    }
    case AppIcon::skipNext:
        fill(poly({{5, 6}, {14, 12}, {5, 18}}, true));
        p.fillRect(QRectF(16, 6, 2.4, 12), c);
        break;
    case AppIcon::cancelCircle:
        stroke(p, circle(12, 12, 9), c, 1.8);
        strokeLines(p, c, 1.8, {{{8.5, 8.5}, {15.5, 15.5}}, {{15.5, 8.5}, {8.5, 15.5}}});
        break;
    case AppIcon::trophy: {
        const QPainterPath cup = pathOf("M 7 4 L 17 4 L 17 9 C 17 12.5 14.8 14.5 12 14.5 C 9.2 14.5 7 12.5 7 9 Z");
        stroke(p, cup, c, 1.8);
        strokeLines(p, c, 1.6, {{{7, 6}, {4, 6}, {4, 8}, {7, 11}}, {{17, 6}, {20, 6}, {20, 8}, {17, 11}}});
        strokeLines(p, c, 1.8, {{{12, 14.5}, {12, 18}}, {{8, 20}, {16, 20}}});
        break;
    }
    case AppIcon::leaderboard:
        // Neighbouring columns share the edges at x 9 and 15, so those lines coincide instead of
        // doubling.
        stroke(p, poly({{3, 20}, {3, 13}, {9, 13}, {9, 20}}, true), c, 1.8);
        stroke(p, poly({{9, 20}, {9, 6}, {15, 6}, {15, 20}}, true), c, 1.8);
        stroke(p, poly({{15, 20}, {15, 10}, {21, 10}, {21, 20}}, true), c, 1.8);
        break;
    case AppIcon::cloudUpload: {
        // The cloud is left open at the bottom between x 7 and 18, and the arrow's shaft passes
        // through that opening.
        const QPainterPath cloud = pathOf(
            "M 7 18 C 3.5 18 2.5 13.5 5.5 12 C 5.5 7.5 11 5.5 13.5 8.5 C 17.5 7 20.5 10 19.5 12.5 C 22 13.5 21.5 18 18 18");
        stroke(p, cloud, c, 1.8);
        strokeLines(p, c, 1.8, {{{12, 20.5}, {12, 12}}, {{9, 14.5}, {12, 11.5}, {15, 14.5}}});
        break;
    }
    case AppIcon::link: {
        QPainterPath first, second;
        // A corner radius of 3.5 is half the height of 7, so the ends are full half circles. The
        // links overlap between 11.5 and 12.5; the broken link instead has a gap from 10.5 to
        // 13.5.
        first.addRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
        second.addRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
        stroke(p, first, c, 1.8);
        stroke(p, second, c, 1.8);
        break;
    }
    case AppIcon::localDrink:
        stroke(p, poly({{5, 3.5}, {19, 3.5}, {17, 20.5}, {7, 20.5}}, true), c, w);
        // The filling follows the glass's slant and lies close enough to the sides to merge with
        // their strokes, while the part above y 10 stays empty.
        fill(poly({{6.4, 10}, {17.6, 10}, {16.4, 19.5}, {7.6, 19.5}}, true));
        break;
    case AppIcon::swapHoriz:
        // The lower arrow is the upper one turned by 180 degrees about the centre: (x, y) becomes
        // (24 - x, 24 - y), so 19, 8.5 becomes 5, 15.5.
        strokeLines(p, c, w,
                    {{{4, 8.5}, {19, 8.5}},
                     {{15.5, 5}, {19, 8.5}, {15.5, 12}},
                     {{20, 15.5}, {5, 15.5}},
                     {{8.5, 12}, {5, 15.5}, {8.5, 19}}});
        break;
    case AppIcon::truck:
        stroke(p, poly({{2.5, 6}, {14.5, 6}, {14.5, 16.5}, {2.5, 16.5}}, true), c, w);
        // The cab's line starts and ends on the load box's right side at x 14.5, which serves as
        // its back wall.
        stroke(p, poly({{14.5, 9.5}, {18.5, 9.5}, {21.5, 13}, {21.5, 16.5}, {14.5, 16.5}}), c, w);
        fill(circle(7, 17.5, 2.2));
        fill(circle(17.5, 17.5, 2.2));
        break;
    case AppIcon::output:
        strokeLines(
            p, c, w,
            {{{4.5, 13}, {4.5, 19.5}, {19.5, 19.5}, {19.5, 13}}, {{12, 15}, {12, 4}}, {{8, 8}, {12, 4}, {16, 8}}});
        break;
    case AppIcon::southWest: strokeLines(p, c, w, {{{18, 6}, {6.5, 17.5}}, {{6, 9}, {6, 18}, {15, 18}}}); break;
    // The south-west arrow turned by half a circle about the grid's centre, so changes to one
    // apply to the other as 24 minus the value.
    case AppIcon::northEast: strokeLines(p, c, w, {{{6, 18}, {17.5, 6.5}}, {{9, 6}, {18, 6}, {18, 15}}}); break;
    case AppIcon::priceChange: {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
        stroke(p, frame, c, w);
        strokeLines(p, c, w,
                    {{{9, 15.5}, {9, 8.5}},
                     {{6.8, 10.7}, {9, 8.5}, {11.2, 10.7}},
                     {{15, 8.5}, {15, 15.5}},
                     {{12.8, 13.3}, {15, 15.5}, {17.2, 13.3}}});
        break;
    }
    case AppIcon::speed: {
        QPainterPath dial;
        const QRectF box(3, 5, 18, 18);
        dial.arcMoveTo(box, -20);
        // Starts 20 degrees below the horizontal on the right and ends at 200, the same amount
        // below it on the left. The dial is open at the bottom, and the needle starts at the box's
        // centre, (12, 14).
        dial.arcTo(box, -20, 220);
        stroke(p, dial, c, w);
        stroke(p, poly({{12, 14}, {16.5, 9}}), c, w);
        p.fillPath(circle(12, 14, 1.8), c);
        break;
    }
    case AppIcon::sensors: {
        fill(circle(12, 12, 2.2));
        QPainterPath arcs;
        for (const qreal r : {5.0, 9.0}) {
            const QRectF box(12 - r, 12 - r, 2 * r, 2 * r);
            // The left arcs are centred on 180 degrees (140 to 220) and the right ones on 0 (-40
            // to 40). Moving before each arc keeps the four apart in one path.
            arcs.arcMoveTo(box, 140);
            arcs.arcTo(box, 140, 80);
            arcs.arcMoveTo(box, -40);
            arcs.arcTo(box, -40, 80);
        }
        stroke(p, arcs, c, w);
        break;
    }
    case AppIcon::tv: {
        QPainterPath screen;
        screen.addRoundedRect(QRectF(3, 5, 18, 12), 2, 2);
        stroke(p, screen, c, w);
        stroke(p, poly({{8, 20.5}, {16, 20.5}}), c, w);
        break;
    }
    case AppIcon::receiptLong: {
        // The lower edge goes back and forth between 21 and 19.5 in steps of 2 units, which gives
        // the torn look.
        const QPainterPath slip =
            poly({{6, 3}, {18, 3}, {18, 21}, {16, 19.5}, {14, 21}, {12, 19.5}, {10, 21}, {8, 19.5}, {6, 21}}, true);
        stroke(p, slip, c, 1.8);
        for (const qreal y : {8.0, 11.5, 15.0})
            stroke(p, poly({{9, y}, {15, y}}), c, 1.8);
        break;
    }
    case AppIcon::payments: {
        // The upper and right edges of a note behind the front one; its other edges would be
        // hidden.
        stroke(p, poly({{6, 5}, {21, 5}, {21, 14}}), c, 1.8);
        QPainterPath note;
        note.addRoundedRect(QRectF(3, 8, 15, 10), 1.5, 1.5);
        stroke(p, note, c, 1.8);
        stroke(p, circle(10.5, 13, 2.3), c, 1.8);
        break;
    }
    case AppIcon::touchApp: {
        QPainterPath finger;
        finger.moveTo(10, 13);
        finger.lineTo(10, 6.5);
        // Rounds the fingertip from (10, 6.5) over the top to (13, 6.5). The line before ends at
        // the arc's first point.
        finger.arcTo(QRectF(10, 5, 3, 3), 180, -180);
        finger.lineTo(13, 12);
        finger.lineTo(17.5, 13);
        finger.quadTo(19.5, 13.5, 19, 16);
        finger.lineTo(18, 21);
        finger.lineTo(11, 21);
        finger.lineTo(7, 16);
        finger.quadTo(6.5, 14, 8.5, 14.3);
        finger.lineTo(10, 15.5);
        stroke(p, finger, c, 1.8);
        QPainterPath tap;
        tap.arcMoveTo(QRectF(7, 1.5, 9, 9), 160);
        // A negative sweep runs clockwise, here from 160 over the top to 20 degrees.
        tap.arcTo(QRectF(7, 1.5, 9, 9), 160, -140);
        stroke(p, tap, c, 1.6);
        break;
    }
    case AppIcon::coin:
        stroke(p, circle(12, 12, 9), c, w);
        stroke(p, circle(12, 12, 5), c, 1.6);
        break;
    case AppIcon::login:
        strokeLines(
            p, c, w,
            {{{13, 4}, {19, 4}, {19, 20}, {13, 20}}, {{4, 12}, {14.5, 12}}, {{11, 8.5}, {14.5, 12}, {11, 15.5}}});
        break;
    case AppIcon::logout:
        strokeLines(
            p, c, w,
            {{{11, 4}, {5, 4}, {5, 20}, {11, 20}}, {{9.5, 12}, {20, 12}}, {{16.5, 8.5}, {20, 12}, {16.5, 15.5}}});
        break;
    case AppIcon::addCircle:
        stroke(p, circle(12, 12, 9), c, w);
        strokeLines(p, c, w, {{{12, 7.5}, {12, 16.5}}, {{7.5, 12}, {16.5, 12}}});
        break;
    case AppIcon::history: {
        QPainterPath face;
        const QRectF box(4, 4, 16, 16);
        face.arcMoveTo(box, 160);
        // Runs clockwise from 160 and leaves 40 degrees open on the left, between 160 and 200,
        // where the arrow head is placed.
        face.arcTo(box, 160, -320);
        stroke(p, face, c, w);
        strokeLines(p, c, w, {{{2.5, 9.5}, {4.6, 13}, {7.5, 10.5}}, {{12, 8}, {12, 12.5}, {15, 14.5}}});
        break;
    }
    case AppIcon::people:
        stroke(p, circle(9, 8.5, 3.2), c, w);
        {
            const QPainterPath front = pathOf("M 2.5 19.5 C 3 15.5 5.5 13.8 9 13.8 C 12.5 13.8 15 15.5 15.5 19.5");
            stroke(p, front, c, w);
            // The second "M" separates the head and the shoulder of the person behind. Both are
            // partial curves, because the front person hides the rest.
            const QPainterPath back =
                pathOf("M 15 5.8 C 17.6 6 18.4 10.6 15.4 11.4 M 17 14.2 C 19.5 14.8 21 16.6 21.4 19.5");
            stroke(p, back, c, w);
        }
        break;
    case AppIcon::verifiedUser:
        // The same shield outline as the plain shield icon, with a tick in place of the figure.
        stroke(p, poly({{12, 2.5}, {19.5, 5.5}, {19.5, 11}, {12, 21.5}, {4.5, 11}, {4.5, 5.5}}, true), c, 1.8);
        stroke(p, poly({{8.5, 11.5}, {11, 14}, {15.5, 9}}), c, 1.8);
        break;
    case AppIcon::smartphone: {
        QPainterPath body;
        body.addRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.2, 2.2);
        stroke(p, body, c, 1.8);
        fill(circle(12, 18.3, 1));
        break;
    }
    case AppIcon::devices: {
        // The screen's outline stops at (14, 15.5) and (19, 8) to leave room for the handset,
        // which starts at x 15.5 and y 9.5.
        strokeLines(p, c, 1.8, {{{14, 15.5}, {2.5, 15.5}, {2.5, 5}, {19, 5}, {19, 8}}, {{6, 19}, {14, 19}}});
        QPainterPath handset;
        handset.addRoundedRect(QRectF(15.5, 9.5, 6, 10.5), 1.3, 1.3);
        stroke(p, handset, c, 1.8);
        break;
    }
    case AppIcon::verified: {
        QPainterPath rosette;
        for (int i = 0; i < 16; ++i) {
            const qreal a = i * M_PI / 8;
            // Sixteen points at 22.5 degree steps, alternating between two radii, give eight
            // shallow tips. The star above works the same way but starts at the top, and this
            // shape starts on the right.
            const qreal r = (i % 2 == 0) ? 9.5 : 7.6;
            const QPointF at(12 + r * std::cos(a), 12 + r * std::sin(a));
            if (i == 0)
                rosette.moveTo(at);
            else
                rosette.lineTo(at);
        }
        rosette.closeSubpath();
        stroke(p, rosette, c, 1.6);
        stroke(p, poly({{8.5, 12}, {11, 14.5}, {15.5, 9.5}}), c, 1.8);
        break;
    }
    case AppIcon::personOff: {
        stroke(p, circle(12, 8, 4), c, w);
        const QPainterPath b = pathOf("M 4.5 20.5 C 5 15.5 8 13.5 12 13.5 C 16 13.5 19 15.5 19.5 20.5");
        stroke(p, b, c, w);
        stroke(p, poly({{3.5, 3.5}, {20.5, 20.5}}), c, w);
        break;
    }
    case AppIcon::searchOff:
        stroke(p, circle(10, 10, 6), c, w);
        stroke(p, poly({{14.5, 14.5}, {20, 20}}), c, w);
        stroke(p, poly({{3.5, 3.5}, {20.5, 20.5}}), c, 1.6);
        break;
    case AppIcon::folder:
        stroke(p, poly({{3, 6}, {9.5, 6}, {11.5, 8}, {21, 8}, {21, 19}, {3, 19}}, true), c, 1.8);
        break;
    case AppIcon::restaurant: {
        // Fork: three tines over a handle; knife: a blade over its handle.
        for (const qreal x : {5.0, 7.5, 10.0})
            stroke(p, poly({{x, 3}, {x, 8}}), c, 1.6);
        // Joins the outer tines at (5, 8) and (10, 8) and has its lowest point at (7.5, 11), where
        // the handle starts.
        const QPainterPath neck = pathOf("M 5 8 Q 5 11 7.5 11 Q 10 11 10 8");
        stroke(p, neck, c, 1.6);
        stroke(p, poly({{7.5, 11}, {7.5, 21}}), c, w);
        const QPainterPath blade = pathOf("M 17 21 L 17 3 Q 20.5 6 19.5 13 L 17 13");
        stroke(p, blade, c, w);
        break;
    }
    case AppIcon::bookmark:
        stroke(p, poly({{6.5, 3.5}, {17.5, 3.5}, {17.5, 20.5}, {12, 16.5}, {6.5, 20.5}}, true), c, w);
        break;
    case AppIcon::cleaning: {
        const QPainterPath bottle = pathOf("M 8 21 L 8 12 Q 8 9.5 10.5 9.5 L 14.5 9.5 Q 17 9.5 17 12 L 17 21 Z");
        stroke(p, bottle, c, 1.8);
        strokeLines(p, c, 1.8, {{{10.5, 9.5}, {10.5, 6.5}, {14.5, 6.5}, {14.5, 9.5}}, {{10.5, 6.5}, {7, 4.5}}});
        for (const QPointF &d : {QPointF(4, 3), QPointF(3.5, 6.5), QPointF(5.5, 8.5)})
            fill(circle(d.x(), d.y(), 0.9));
        break;
    }
    case AppIcon::groups:
        stroke(p, circle(12, 8, 3), c, 1.8);
        stroke(p, poly({{6.5, 19.5}, {6.5, 17}, {8.5, 14.5}, {15.5, 14.5}, {17.5, 17}, {17.5, 19.5}}), c, 1.8);
        stroke(p, circle(5, 9.5, 2.2), c, 1.6);
        stroke(p, circle(19, 9.5, 2.2), c, 1.6);
        strokeLines(p, c, 1.6, {{{1.5, 18}, {1.5, 16}, {3.5, 14}}, {{22.5, 18}, {22.5, 16}, {20.5, 14}}});
        break;
    case AppIcon::linkOff: {
        QPainterPath first, second;
        first.addRoundedRect(QRectF(2.5, 8.5, 8, 7), 3.5, 3.5);
        second.addRoundedRect(QRectF(13.5, 8.5, 8, 7), 3.5, 3.5);
        stroke(p, first, c, 1.8);
        stroke(p, second, c, 1.8);
        stroke(p, poly({{4, 3.5}, {20, 20.5}}), c, w);
        break;
    }
    case AppIcon::addLink: {
        QPainterPath first, second;
        first.addRoundedRect(QRectF(2, 8.5, 8.5, 7), 3.5, 3.5);
        // The links overlap between 8.5 and 10.5 and sit left of the middle, which leaves the
        // right side to the plus.
        second.addRoundedRect(QRectF(8.5, 8.5, 8.5, 7), 3.5, 3.5);
        stroke(p, first, c, 1.8);
        stroke(p, second, c, 1.8);
        strokeLines(p, c, 1.8, {{{20, 8}, {20, 16}}, {{16.5, 12}, {23, 12}}});
        break;
    }
    case AppIcon::groupAdd:
        stroke(p, circle(9, 8, 3.2), c, 1.8);
        strokeLines(p, c, 1.8,
                    {{{3, 20}, {3, 17.5}, {5.5, 14.5}, {12.5, 14.5}, {15, 17.5}, {15, 20}},
                     {{19.5, 7}, {19.5, 13}},
                     {{16.5, 10}, {22.5, 10}}});
        break;
    case AppIcon::sync: {
        QPainterPath top, bottom;
        const QRectF box(4, 4, 16, 16);
        top.arcMoveTo(box, 30);
        // Two arcs of 140 degrees, 30 to 170 and 210 to 350, leave gaps of 40 on the left and
        // right for the arrow heads. The heads are each other's image under a half turn about the
        // centre.
        top.arcTo(box, 30, 140);
        bottom.arcMoveTo(box, 210);
        bottom.arcTo(box, 210, 140);
        stroke(p, top, c, w);
        stroke(p, bottom, c, w);
        strokeLines(p, c, w, {{{2.5, 9}, {4.8, 12.3}, {7.5, 9.5}}, {{21.5, 15}, {19.2, 11.7}, {16.5, 14.5}}});
        break;
    }
    case AppIcon::roomService: {
        QPainterPath dome;
        dome.moveTo(4, 16.5);
        // The box is 19 high, so its middle is at y 16.5, where the dome starts. Going over the
        // top gives half an ellipse that peaks at y 7, and the knob's stem starts there.
        dome.arcTo(QRectF(4, 7, 16, 19), 180, -180);
        stroke(p, dome, c, w);
        strokeLines(p, c, w, {{{2.5, 19.5}, {21.5, 19.5}}, {{12, 7}, {12, 5}}, {{10, 4.5}, {14, 4.5}}});
        break;
    }
    case AppIcon::moreTime:
        // The clock is moved left and down from the middle to make room for the plus in the upper
        // right corner.
        stroke(p, circle(11, 13, 8), c, w);
        stroke(p, poly({{11, 9}, {11, 13}, {14, 15}}), c, w);
        strokeLines(p, c, 1.8, {{{20, 2.5}, {20, 8.5}}, {{17, 5.5}, {23, 5.5}}});
        break;
    case AppIcon::changeCircle:
        stroke(p, circle(12, 12, 9.5), c, w);
        strokeLines(p, c, 1.8,
                    {{{8, 9.5}, {16, 9.5}},
                     {{13.5, 7}, {16, 9.5}, {13.5, 12}},
                     {{16, 14.5}, {8, 14.5}},
                     {{10.5, 12}, {8, 14.5}, {10.5, 17}}});
        break;
    case AppIcon::eventSeat:
        stroke(p, poly({{7, 3.5}, {17, 3.5}, {17, 12}, {7, 12}}, true), c, w);
        stroke(p, poly({{4.5, 12}, {19.5, 12}, {19.5, 15.5}, {4.5, 15.5}}, true), c, w);
        strokeLines(p, c, w, {{{6.5, 15.5}, {6.5, 20.5}}, {{17.5, 15.5}, {17.5, 20.5}}});
        break;
    case AppIcon::hub:
        fill(circle(12, 12, 2.6));
        for (const QPointF &end : {QPointF(12, 3.5), QPointF(4.5, 17), QPointF(19.5, 17)}) {
            // The spokes run from centre to centre, and each end gets its ring at the same point,
            // so a moved end takes both along.
            stroke(p, poly({QPointF(12, 12), end}), c, 1.6);
            stroke(p, circle(end.x(), end.y(), 2.2), c, 1.6);
        }
        break;
    case AppIcon::note:
        stroke(p, poly({{5, 4}, {19, 4}, {19, 14}, {14, 20}, {5, 20}}, true), c, 1.8);
        stroke(p, poly({{19, 14}, {14, 14}, {14, 20}}), c, 1.8);
        for (const qreal y : {8.5, 12.0})
            stroke(p, poly({{8, y}, {16, y}}), c, 1.8);
        stroke(p, poly({{8, 15.5}, {11.5, 15.5}}), c, 1.8);
        break;
    case AppIcon::construction:
        stroke(p, poly({{20.1, 10.3}, {13.7, 3.9}, {10.9, 6.7}, {17.3, 13.1}}, true), c, 1.8);
        // The handle starts at the middle of the head's lower long side: (10.9 + 17.3) / 2 = 14.1
        // and (6.7 + 13.1) / 2 = 9.9. It leaves at a right angle to that side, as the head is
        // turned by 45 degrees.
        stroke(p, poly({{14.1, 9.9}, {5, 19}}), c, 2.6);
        stroke(p, poly({{4, 21}, {12, 21}}), c, 1.8);
        break;
    case AppIcon::priceCheck:
        stroke(p, poly({{2.5, 4}, {17.5, 4}, {17.5, 13}, {2.5, 13}}, true), c, 1.8);
        stroke(p, circle(10, 8.5, 2.2), c, 1.6);
        stroke(p, poly({{11.5, 17.5}, {14.5, 20.5}, {21.5, 13.5}}), c, w);
        break;
    case AppIcon::myLocation:
        // The ring and ticks are those of the switched-off location icon, which has a slash where
        // this one has a dot.
        stroke(p, circle(12, 12, 6.5), c, w);
        fill(circle(12, 12, 2.8));
        strokeLines(
            p, c, w,
            {{{12, 2.5}, {12, 5.5}}, {{12, 18.5}, {12, 21.5}}, {{2.5, 12}, {5.5, 12}}, {{18.5, 12}, {21.5, 12}}});
        break;
    case AppIcon::moneyOff:
        stroke(p, poly({{3, 6.5}, {21, 6.5}, {21, 17.5}, {3, 17.5}}, true), c, 1.8);
        stroke(p, circle(12, 12, 2.6), c, 1.6);
        stroke(p, poly({{3.5, 3.5}, {20.5, 20.5}}), c, w);
        break;
    case AppIcon::dateRange:
    case AppIcon::today:
    case AppIcon::event: {
        QPainterPath fr;
        // The same frame, header line and rings as the plain calendar; what follows in the sheet
        // tells the three icons apart.
        fr.addRoundedRect(QRectF(4, 5.5, 16, 14.5), 2.5, 2.5);
        stroke(p, fr, c, w);
        strokeLines(p, c, w, {{{4, 10}, {20, 10}}, {{8.5, 3.5}, {8.5, 7}}, {{15.5, 3.5}, {15.5, 7}}});
        if (icon == AppIcon::dateRange) {
            for (const qreal x : {8.0, 12.0, 16.0})
                fill(circle(x, 14.5, 1.3));
        } else if (icon == AppIcon::today) {
            // A day of its own, apart from the event's corner.
            QPainterPath day;
            day.addRoundedRect(QRectF(7, 12.5, 4.5, 4.5), 0.8, 0.8);
            fill(day);
        } else {
            QPainterPath day;
            // Right of the middle, from 12.5 to 17, while the mark for today covers 7 to 11.5.
            day.addRoundedRect(QRectF(12.5, 13, 4.5, 4.5), 0.8, 0.8);
            fill(day);
        }
        break;
    }
    case AppIcon::collection: {
        stroke(p, poly({{3.5, 7}, {3.5, 20.5}, {17, 20.5}}), c, w);
        QPainterPath front;
        front.addRoundedRect(QRectF(7, 3.5, 13.5, 13.5), 2, 2);
        stroke(p, front, c, w);
        // A ribbon that hangs from the front sheet's upper edge at 3.5. Its notch is at x 14.75,
        // halfway between 12.5 and 17.
        fill(poly({{12.5, 3.5}, {17, 3.5}, {17, 10.5}, {14.75, 9}, {12.5, 10.5}}, true));
        break;
    }
    }
    // Takes back the shift, the scale, the pen, the brush and the render hint. The cases therefore
    // leave the switch with break; a return inside one would skip this and leave the caller's
    // painter scaled.
    p.restore();
}

// `size` is in logical pixels and the pixmap holds size times `dpr` real ones: 24 at 1.5 gives 36.
// The colour is baked into the image, so a caller that wants another colour has to build a new
// icon.
QIcon AppIcons::icon(AppIcon kind, int size, const QColor &color, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    // Set before the painter is created, so that painting can use logical coordinates from 0 to
    // `size` and still fill the larger pixmap.
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it is cleared to transparent before the icon is
    // drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(p, kind, QRectF(0, 0, size, size), color);
    // Ends painting before the pixmap is handed to the QIcon, since a pixmap should not be copied
    // while a painter is active on it.
    p.end();
    return QIcon(pm);
}

} // namespace qiro::app

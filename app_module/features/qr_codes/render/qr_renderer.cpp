/*
 * Turns a link and a design into a painted QR code, alone or inside a card. Text passes through
 * encodeForDesign, which picks the correction level and a version large enough to survive the logo
 * hole, and the resulting matrix goes to paintQr, which draws modules, eyes and logo with no quiet
 * zone of its own. Two cards are built on top: paintQrCard places its lines at fixed positions on
 * a 320-unit-wide card, while paintQrCardView stacks measured pieces that cardViewLayout computes
 * from the template. The same design must be used for encoding and painting, because the hole is
 * worked out separately in each step.
 */
#include "features/qr_codes/render/qr_renderer.h"

#include "common/text/persian_digits.h"

#include <QConicalGradient>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qiro::app::qr {

namespace {

// A rendered code's defaults where its design names no colour: printed matter,
// the same whatever the app's theme.
const QColor kDefaultFg(0x1E293B);
const QColor kDefaultFrameText(0x0F172A);
const QColor kDefaultAccent(0x2563EB);
const QColor kDropShadow(Qt::black); // laid at 8 % under a dropped frame

QRecLevel toQrencodeLevel(QrLevel level) {
    switch (level) {
    case QrLevel::L: return QR_ECLEVEL_L;
    case QrLevel::M: return QR_ECLEVEL_M;
    case QrLevel::Q: return QR_ECLEVEL_Q;
    case QrLevel::H: return QR_ECLEVEL_H;
    }
    // Reached when the value is none of the four named levels. Medium matches the 0.15 that
    // correctableShare falls back to, so the fit check and the encoder keep agreeing.
    return QR_ECLEVEL_M;
}

// The share of a symbol's codewords its error correction repairs.
double correctableShare(QrLevel level) {
    switch (level) {
    case QrLevel::L: return 0.07;
    case QrLevel::M: return 0.15;
    case QrLevel::Q: return 0.25;
    case QrLevel::H: return 0.30;
    }
    return 0.15;
}

// Codewords (data and correction) of a version.
int codewordsOf(int version) {
    // Counts the modules left for data after the fixed patterns, then divides by 8 and drops the
    // remainder bits. Version 1 gives (16 + 128) * 1 + 64 = 208 bits, which is 26 codewords.
    int bits = (16 * version + 128) * version + 64;
    // Alignment patterns start at version 2 and version information at version 7, so both come off
    // the total. Version 7: 1744 bits, align = 3 takes 140 and the version blocks 36, leaving 1568
    // bits or 196 codewords.
    if (version >= 2) {
        const int align = version / 7 + 2;
        bits -= (25 * align - 10) * align - 55;
        if (version >= 7) bits -= 36;
    }
    return bits / 8;
}

// Whether the symbol still reads with the hole's modules lost. Codewords sit
// in 2 x 4 blocks, so a square hole of side a touches about (a/2+1)(a/4+1) of
// them; keep that well inside what the correction repairs.
bool holeFits(int version, QrLevel level, double ratio) {
    // Worked at level H with ratio 0.2: version 2 has 25 modules and a hole of side 6, touching 4
    // * 2.5 = 10 codewords against 0.6 * 0.30 * 44 = 7.92, so it fails. Version 3 has 29 modules
    // and side 7, touching 12.375 against 12.6, so it passes.
    const int modules = 4 * version + 17;
    const QrHole hole = qrLogoHole(modules, ratio);
    const double a = hole.side;
    const double touched = (a / 2 + 1) * (a / 4 + 1);
    return touched <= 0.6 * correctableShare(level) * codewordsOf(version);
}

// Used for the hole in the matrix and for the painted logo alike, so the two cannot drift apart. A
// design asking for 0.5 is held to 0.3 in both places.
double clampedRatio(double ratio) { return std::clamp(ratio, 0.15, 0.3); }

// The gradient is laid over `square` in the coordinates of whichever painter uses the brush.
// paintQr therefore builds one for its target square and another for its off-screen layer; a brush
// made for one would be misplaced on the other.
QBrush moduleBrush(const QrDesignConfig &design, const QRectF &square, const QColor &fg) {
    if (!design.gradient.enabled) return QBrush(fg);
    QList<QColor> colors;
    for (const QString &c : design.gradient.effectiveColors())
        colors << parseHexColor(c, fg);
    // One colour alone is joined by the foreground, which makes the divisor size - 1 below 1
    // instead of 0.
    if (colors.size() < 2) colors << fg;
    QGradientStops stops;
    // The design's own positions count when there is exactly one per colour. Otherwise the colours
    // are spread evenly: three land at 0, 0.5 and 1.
    const bool ownStops = design.gradient.stops && design.gradient.stops->size() == size_t(colors.size());
    for (int i = 0; i < colors.size(); ++i) {
        const double at = ownStops ? std::clamp((*design.gradient.stops)[size_t(i)], 0.0, 1.0)
                                   : double(i) / double(colors.size() - 1);
        stops << QGradientStop(at, colors[i]);
    }
    const QPointF centre = square.center();
    if (design.gradient.type == QLatin1String("radial")) {
        // The radius is longer than the distance to a corner. In a 300 square it is 240 while a
        // corner lies about 212 from the centre, so the corners show the gradient at roughly 88 %
        // and the last stop is not reached.
        QRadialGradient g(centre, 0.8 * std::min(square.width(), square.height()));
        g.setStops(stops);
        return QBrush(g);
    }
    if (design.gradient.type == QLatin1String("sweep")) {
        // Qt's conical gradient turns counter-clockwise on screen; the sweep
        // runs clockwise from three o'clock, so its stops are read backwards.
        QGradientStops turned;
        // Walking from the last stop to the first keeps the mirrored positions in rising order:
        // stops at 0, 0.25 and 1 become 0, 0.75 and 1 with their colours swapped end for end.
        for (auto it = stops.crbegin(); it != stops.crend(); ++it)
            turned << QGradientStop(1.0 - it->first, it->second);
        QConicalGradient g(centre, 0);
        g.setStops(turned);
        return QBrush(g);
    }
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // remainder: -90 becomes 270 and 450 becomes 90.
    const int degrees = ((design.gradient.angle % 360) + 360) % 360;
    const double a = degrees * M_PI / 180.0;
    const double hx = square.width() / 2, hy = square.height() / 2;
    // With y growing downwards, 0 degrees runs left to right and 90 runs top to bottom. The ends
    // lie on the ellipse inscribed in the square, so at slanted angles the corners lie beyond them
    // and take the plain end colours.
    QLinearGradient g(centre + QPointF(-std::cos(a) * hx, -std::sin(a) * hy),
                      centre + QPointF(std::cos(a) * hx, std::sin(a) * hy));
    g.setStops(stops);
    return QBrush(g);
}

// Adds one module's outline to `path`, with sizes as shares of the cell's width, so the cell is
// expected to be square. The insets leave a thin gap between neighbours; dots of radius 0.44 stand
// 0.12 of a cell apart. A style not named here is drawn as a square.
void addModule(QPainterPath &path, const QRectF &cell, const QString &style) {
    const double x = cell.width();
    if (style == QLatin1String("dots") || style == QLatin1String("circle")) {
        path.addEllipse(cell.center(), 0.44 * x, 0.44 * x);
    } else if (style == QLatin1String("rounded")) {
        path.addRoundedRect(cell.adjusted(0.08 * x, 0.08 * x, -0.08 * x, -0.08 * x), 0.35 * x, 0.35 * x);
    } else if (style == QLatin1String("extra_rounded") || style == QLatin1String("squircle")) {
        // The radius exceeds half of the inset box, which is 0.9 cells wide, and Qt limits it to
        // that half, so this style comes out as a circle of radius 0.45.
        path.addRoundedRect(cell.adjusted(0.05 * x, 0.05 * x, -0.05 * x, -0.05 * x), 0.5 * x, 0.5 * x);
    } else if (style == QLatin1String("classy") || style == QLatin1String("diamond")) {
        const double i = 0.08 * x;
        QPolygonF poly;
        poly << QPointF(cell.center().x(), cell.top() + i) << QPointF(cell.right() - i, cell.center().y())
             << QPointF(cell.center().x(), cell.bottom() - i) << QPointF(cell.left() + i, cell.center().y());
        path.addPolygon(poly);
        path.closeSubpath();
    } else if (style == QLatin1String("fluid")) {
        path.addRoundedRect(cell.adjusted(0.04 * x, 0.04 * x, -0.04 * x, -0.04 * x), 0.42 * x, 0.42 * x);
    } else {
        path.addRect(cell.adjusted(0.02 * x, 0.02 * x, -0.02 * x, -0.02 * x));
    }
}

// A rounded rectangle whose corners differ (top-left, top-right, bottom-right, bottom-left).
QPainterPath cornerPath(const QRectF &r, double tl, double tr, double br, double bl) {
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

// The eye's outer shape (`hole` false) or its inner ring's opening.
QPainterPath eyeShape(const QRectF &r, const QString &style, double x, const QString &position, bool hole) {
    QPainterPath p;
    if (style == QLatin1String("circle")) {
        // Nearly round, yet with a straight run in the middle of each side:
        // a true circle loses the finder's proportions off its centre lines,
        // and phones (zbar among them) then miss the code.
        const double radius = hole ? 2.0 * x : 3.0 * x;
        p.addRoundedRect(r, radius, radius);
    } else if (style == QLatin1String("extra_rounded")) {
        const double radius = hole ? 1.5 * x : 2.5 * x;
        p.addRoundedRect(r, radius, radius);
    } else if (style == QLatin1String("rounded")) {
        const double radius = hole ? x : 1.6 * x;
        p.addRoundedRect(r, radius, radius);
    } else if (style == QLatin1String("leaf")) {
        // The leaf's large corner is the one pointing out of the symbol, such as the top left for
        // the top-left eye. It measures 3 modules outside and 1.8 in the hole. The bottom right
        // stays small because no eye sits in that corner of a code.
        const double f = hole ? 0.6 : 1.0;
        const double big = 3 * x * f, small = x * f;
        const double tl = position == QLatin1String("top_left") ? big : small;
        const double tr = position == QLatin1String("top_right") ? big : small;
        const double bl = position == QLatin1String("bottom_left") ? big : small;
        p = cornerPath(r, tl, tr, small, bl);
    } else {
        p.addRect(r);
    }
    return p;
}

void paintEye(QPainter &painter, const QPointF &origin, double x, const QrDesignConfig &design, const QBrush &modules,
              const QColor &fg, const QString &position) {
    // Custom eye colours win over the gradient, and the gradient reaches the eyes only when the
    // design applies it to them; otherwise they take the plain foreground. With the gradient, the
    // eyes use the same brush as the modules, so the colours run on across them.
    QBrush frame(fg), ball(fg);
    if (design.customEyeColors.enabled) {
        frame = QBrush(parseHexColor(design.customEyeColors.frameColor, fg));
        ball = QBrush(parseHexColor(design.customEyeColors.ballColor, fg));
    } else if (design.gradient.enabled && design.gradient.applyToEyes) {
        frame = modules;
        ball = modules;
    }
    // Seven, five and three modules nested one inside the other give the 1:1:3:1:1 run of dark and
    // light that a scanner looks for. Changing one of these sizes breaks that proportion.
    const QRectF outer(origin, QSizeF(7 * x, 7 * x));
    const QRectF hole(origin + QPointF(x, x), QSizeF(5 * x, 5 * x));
    const QRectF core(origin + QPointF(2 * x, 2 * x), QSizeF(3 * x, 3 * x));
    // The ring is the outer shape less the hole: nothing is painted in the
    // hole, so the background (or transparency) shows through.
    QPainterPath ring = eyeShape(outer, design.eyeFrameStyle, x, position, false);
    const QPainterPath inner = eyeShape(hole, design.eyeFrameStyle, x, position, true);
    ring = ring.subtracted(inner);
    painter.fillPath(ring, frame);

    QPainterPath centre;
    if (design.eyeBallStyle == QLatin1String("circle")) {
        centre.addEllipse(core);
    } else if (design.eyeBallStyle == QLatin1String("rounded")) {
        centre.addRoundedRect(core, x, x);
    } else if (design.eyeBallStyle == QLatin1String("diamond")) {
        QPolygonF poly;
        poly << QPointF(core.center().x(), core.top()) << QPointF(core.right(), core.center().y())
             << QPointF(core.center().x(), core.bottom()) << QPointF(core.left(), core.center().y());
        centre.addPolygon(poly);
        centre.closeSubpath();
    } else {
        centre.addRect(core);
    }
    painter.fillPath(centre, ball);
}

// A plate with a knife and fork, for a logo without a picture.
void paintMenuGlyph(QPainter &painter, const QRectF &box, const QColor &colour) {
    painter.save();
    // The strokes scale with the box but stay at least one unit wide, so a tiny glyph does not
    // fade away. A 24-unit box gets a 1.92 line, a plate 13.44 across and the two cutlery strokes
    // 2.4 from the sides.
    QPen pen(colour, std::max(1.0, box.width() * 0.08), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF plate =
        box.adjusted(box.width() * 0.22, box.height() * 0.22, -box.width() * 0.22, -box.height() * 0.22);
    painter.drawEllipse(plate);
    const double fx = box.left() + box.width() * 0.1, kx = box.right() - box.width() * 0.1;
    painter.drawLine(QPointF(fx, box.top() + box.height() * 0.2), QPointF(fx, box.bottom() - box.height() * 0.2));
    painter.drawLine(QPointF(kx, box.top() + box.height() * 0.2), QPointF(kx, box.bottom() - box.height() * 0.2));
    painter.restore();
}

// `square` is the code without its quiet zone, the same square paintQr was given, and the logo is
// centred in it. It has to be painted after the modules, since it covers the background left in
// the hole.
void paintLogo(QPainter &painter, const QRectF &square, const QrDesignConfig &design, const QImage &logo) {
    const QrLogoConfig &cfg = design.logo;
    // Without a picture and without an address the hole stays empty.
    if (logo.isNull() && !cfg.url) return;
    // The hole is at least this wide, because qrLogoHole rounds the same share up to whole modules
    // and adds one. The plate itself therefore does not cover a module that is still drawn.
    const double side = square.width() * clampedRatio(cfg.sizeRatio);
    const QRectF box(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QColor plate = parseHexColor(cfg.backgroundColor, Qt::white);
    // Design pixels are those of a 300 px code.
    const double unit = square.width() / 300.0;
    painter.save();
    painter.setPen(Qt::NoPen);
    // The style "none" leaves this path empty, which skips both the shadow and the plate below. A
    // style that is not listed gets the round plate.
    QPainterPath plateShape;
    if (cfg.backgroundStyle == QLatin1String("rounded_square"))
        plateShape.addRoundedRect(box, 0.22 * side, 0.22 * side);
    else if (cfg.backgroundStyle == QLatin1String("shield"))
        plateShape.addRoundedRect(box, 0.35 * side, 0.35 * side);
    else if (cfg.backgroundStyle != QLatin1String("none"))
        plateShape.addEllipse(box);
    if (!plateShape.isEmpty()) {
        // Its shadow: black at 8 %, 2 down, blurred over 4; a few widening
        // rings of light black stand in for the blur.
        const QPainterPath dropped = plateShape.translated(0, 2 * unit);
        constexpr int kRings = 4;
        for (int i = kRings; i >= 1; --i) {
            QPainterPathStroker widen;
            // A stroke reaches half its width outwards, so the rings extend 4, 3, 2 and 1 design
            // pixels. Each carries 2 % black, and where all four overlap, next to the plate, they
            // add up to about 8 %.
            widen.setWidth(2 * i * unit);
            widen.setJoinStyle(Qt::RoundJoin);
            QColor shade = kDropShadow;
            shade.setAlphaF(0.08 / kRings);
            painter.fillPath(widen.createStroke(dropped).united(dropped), shade);
        }
        painter.fillPath(plateShape, plate);
    }
    // Padding is held between 2 and 12 design pixels and then scaled: on a 600-wide code one
    // design pixel is 2 units, so a padding of 20 becomes 24.
    const double pad = std::clamp(cfg.padding, 2.0, 12.0) * unit;
    const QRectF content = box.adjusted(pad, pad, -pad, -pad);
    QPainterPath clip;
    // For the circle the radius is larger than half the content box, and Qt limits it to that
    // half, so the clip becomes a full circle.
    const double radius = cfg.backgroundStyle == QLatin1String("circle") ? side : 6;
    clip.addRoundedRect(content, radius, radius);
    painter.setClipPath(clip);
    if (!logo.isNull()) {
        // The picture keeps its proportions and is centred, not cropped to fill: 200 x 100 in a
        // 50-unit box is drawn 50 x 25 with empty bands above and below.
        const QSizeF fitted = QSizeF(logo.size()).scaled(content.size(), Qt::KeepAspectRatio);
        const QRectF target(content.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, logo);
    } else {
        // A picture named but not (yet) at hand gets the slightly smaller glyph.
        const double glyph = side * (cfg.url && !cfg.url->isEmpty() ? 0.5 : 0.55);
        paintMenuGlyph(painter, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)),
                       parseHexColor(design.fgColor, Qt::black));
    }
    painter.restore();
}

} // namespace

// Spaces and letter case in the design's text are ignored, so " h " reads as H. When the text
// names no level, a logo brings H and its absence M. A logo also lifts an explicit L or M to Q,
// while an explicit Q stays Q even though leaving it blank would give H.
QrLevel qrLevelFor(const QrDesignConfig &design) {
    const QString asked = design.errorCorrectionLevel.trimmed().toUpper();
    QrLevel level = asked == QLatin1String("L")   ? QrLevel::L
                    : asked == QLatin1String("M") ? QrLevel::M
                    : asked == QLatin1String("Q") ? QrLevel::Q
                    : asked == QLatin1String("H") ? QrLevel::H
                    : design.logo.enabled         ? QrLevel::H
                                                  : QrLevel::M;
    // A code with modules cut out needs the stronger correction.
    if (qrCutsLogoHole(design) && (level == QrLevel::L || level == QrLevel::M)) level = QrLevel::Q;
    return level;
}

// The single test for whether modules are left out, shared by the level choice, the encoder and
// the painter. It holds even when paintLogo then has nothing to draw, so such a code is still
// encoded for the loss of its centre.
bool qrCutsLogoHole(const QrDesignConfig &design) { return design.logo.enabled; }

// The hole is a square of k + 1 modules starting at the same row and column. For 29 modules at
// 0.2, k = 6 and the hole covers 11 to 17, centred on 14. For 25 modules k = 5 and it covers 10 to
// 15; the extra module then falls to the right and below, because an odd k already centres
// exactly.
QrHole qrLogoHole(int modules, double sizeRatio) {
    const int k = static_cast<int>(std::ceil(modules * clampedRatio(sizeRatio)));
    const int s = (modules - k) / 2;
    return QrHole{s, k + 1};
}

// Takes the smallest version that holds the data and, with a hole, moves up one version at a time
// until holeFits accepts it. A larger symbol has more spare codewords for a hole of the same
// share. Nothing is returned when the library cannot encode the data or when even version 40
// cannot carry the hole.
std::optional<QrMatrix> encodeQr(const QString &text, QrLevel level, std::optional<double> holeRatio) {
    const QByteArray bytes = text.toUtf8();
    // Zero asks libqrencode for the smallest version that fits. Later passes give a lower bound,
    // and the library may still go above it.
    int minVersion = 0;
    while (minVersion <= 40) {
        // The library allocates the symbol and QRcode_free must release it. Holding it here frees
        // it on every way out of the pass, including the `continue` that tries a larger version.
        std::unique_ptr<QRcode, void (*)(QRcode *)> code(
            QRcode_encodeData(bytes.size(), reinterpret_cast<const unsigned char *>(bytes.constData()), minVersion,
                              toQrencodeLevel(level)),
            QRcode_free);
        if (!code) return std::nullopt;
        if (holeRatio && !holeFits(code->version, level, *holeRatio)) {
            if (code->version >= 40) return std::nullopt;
            // Counting on from the version actually used, not from the one asked for, makes each
            // pass strictly larger, so the search ends at 40 at the latest.
            minVersion = code->version + 1;
            continue;
        }
        QrMatrix m;
        m.size = code->width;
        m.version = code->version;
        m.level = level;
        m.dark.resize(static_cast<size_t>(code->width * code->width));
        // The low bit of each libqrencode byte is the module's colour; the higher bits describe
        // its role and have to be masked off. The bytes run row by row from the top left, without
        // a quiet zone.
        for (size_t i = 0; i < m.dark.size(); ++i)
            m.dark[i] = code->data[i] & 1;
        return m;
    }
    return std::nullopt;
}

// The renderers here all encode through this function, which keeps level and hole tied to one
// design. Painting the matrix with another design could cut a hole its version was not chosen to
// survive.
std::optional<QrMatrix> encodeForDesign(const QString &text, const QrDesignConfig &design) {
    // libqrencode refuses data of zero length, so an empty text is replaced before it gets there.
    const QString data = text.isEmpty() ? qrPublicWebBase() : text;
    std::optional<double> hole;
    if (qrCutsLogoHole(design)) hole = design.logo.sizeRatio;
    return encodeQr(data, qrLevelFor(design), hole);
}

// Fills `square` edge to edge, so the caller has to leave the quiet zone around it. The cell size
// comes from the width alone, which means the rectangle must really be square. An empty matrix
// returns before anything is painted or saved.
void paintQr(QPainter &painter, const QRectF &square, const QrMatrix &matrix, const QrDesignConfig &design,
             const QImage &logo) {
    const int n = matrix.size;
    if (n <= 0) return;
    const double cell = square.width() / n;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor bg = parseHexColor(design.bgColor, Qt::white);
    if (bg.alpha() > 0) painter.fillRect(square, bg);
    const QColor fg = parseHexColor(design.fgColor, kDefaultFg);
    const QBrush brush = moduleBrush(design, square, fg);

    // Recomputed from the matrix size and the same ratio that encodeForDesign passed to the
    // encoder, so the modules dropped here are the ones the version was chosen to spare.
    QrHole hole;
    if (qrCutsLogoHole(design)) hole = qrLogoHole(n, design.logo.sizeRatio);
    const auto inHole = [&](int r, int c) {
        return hole.side > 0 && r >= hole.start && r < hole.start + hole.side && c >= hole.start &&
               c < hole.start + hole.side;
    };
    const auto drawn = [&](int r, int c) {
        // The three 7 x 7 finder corners are left to paintEye, which draws them as whole shapes;
        // drawing their modules here as well would show through the styled eyes. The bottom-right
        // corner has no finder and is drawn as data.
        if ((r < 7 && c < 7) || (r < 7 && c >= n - 7) || (r >= n - 7 && c < 7)) return false;
        return !inHole(r, c) && matrix.at(r, c);
    };
    if (painter.device() && painter.device()->devType() == QInternal::Image) {
        // On a picture: one module shape stamped on a layer of whole pixels
        // per module, coloured in one fill and laid over the square. A path
        // of every module costs several times as much to fill.
        const double scale = painter.transform().m11();
        // Rounded up to whole device pixels so that stamps meet without blurred seams. A 300-wide
        // code of 29 modules has cells of 10.34, so at scale 1 the stamp is 11 pixels and the
        // layer 319, shrunk smoothly to 300 at the end. The scale is read from the horizontal
        // factor, which assumes a painter that is not rotated.
        const int k = std::max(2, static_cast<int>(std::ceil(cell * scale)));
        QImage stamp(k, k, QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        {
            QPainter sp(&stamp);
            sp.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            addModule(shape, QRectF(0, 0, k, k), design.dotStyle);
            sp.fillPath(shape, Qt::black);
        }
        QImage layer(n * k, n * k, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    if (drawn(r, c)) lp.drawImage(c * k, r * k, stamp);
            // SourceIn keeps the layer's coverage and replaces its colour, so the fill touches the
            // stamped modules and leaves the gaps transparent. The brush is built over the layer's
            // own rectangle, and scaling the layer onto the square then puts the gradient where
            // the eyes' brush expects it.
            lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            lp.fillRect(layer.rect(), moduleBrush(design, QRectF(layer.rect()), fg));
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(square, layer);
    } else {
        // On other devices, such as a PDF page, the modules stay outlines and are filled as one
        // path, so they remain sharp at whatever size the page is shown.
        QPainterPath modules;
        modules.setFillRule(Qt::WindingFill);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (drawn(r, c))
                    addModule(modules, QRectF(square.left() + c * cell, square.top() + r * cell, cell, cell),
                              design.dotStyle);
        painter.fillPath(modules, brush);
    }
    // The eyes start at module 0 or n - 7, so with 25 modules the far ones begin at module 18.
    // They use the brush built over the target square, not the layer's.
    paintEye(painter, square.topLeft(), cell, design, brush, fg, QStringLiteral("top_left"));
    paintEye(painter, square.topLeft() + QPointF((n - 7) * cell, 0), cell, design, brush, fg,
             QStringLiteral("top_right"));
    paintEye(painter, square.topLeft() + QPointF(0, (n - 7) * cell), cell, design, brush, fg,
             QStringLiteral("bottom_left"));
    if (design.logo.enabled) paintLogo(painter, square, design, logo);
    painter.restore();
}

// Returns a null image when the text cannot be encoded. Without `quietZone` the modules run to the
// image's edge, and the caller has to provide the light border a scanner needs.
QImage renderQrImage(const QString &text, const QrDesignConfig &design, int sidePx, bool quietZone,
                     const QImage &logo) {
    const std::optional<QrMatrix> matrix = encodeForDesign(text, design);
    if (!matrix) return {};
    QImage image(sidePx, sidePx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QColor bg = parseHexColor(design.bgColor, Qt::white);
    // The quiet zone is light: the background colour, or transparent.
    if (bg.alpha() > 0) painter.fillRect(image.rect(), bg);
    // Four modules on both sides make the image n + 8 modules wide. For 25 modules in 330 pixels
    // the margin is 330 * 4 / 33 = 40, leaving 250 for the code, or 10 pixels a module.
    const double margin = quietZone ? sidePx * 4.0 / (matrix->size + 8) : 0.0;
    paintQr(painter, QRectF(margin, margin, sidePx - 2 * margin, sidePx - 2 * margin), *matrix, design, logo);
    painter.end();
    return image;
}

// Positions are in units of a card 320 wide and 440 high, scaled by the width alone, so `rect`
// should have that shape unless the template is "none". Encoding comes first: a false result means
// nothing was painted.
bool paintQrCard(QPainter &painter, const QRectF &rect, const QrCode &code, const QrConfig &config,
                 const QImage &logo) {
    const std::optional<QrMatrix> matrix = encodeForDesign(code.landingLink(), config.design);
    if (!matrix) return false;
    const QrCardFrameConfig &f = config.cardFrame;
    const double r = rect.width() / 320.0;
    const auto at = [&](double x, double y) { return rect.topLeft() + QPointF(x * r, y * r); };
    const QColor frameBg = parseHexColor(f.frameBgColor, Qt::white);
    const QColor text = parseHexColor(f.frameTextColor, kDefaultFrameText);
    const QColor accent = parseHexColor(f.accentColor, kDefaultAccent);
    const bool bare = f.templateName == QLatin1String("none");
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (bare) {
        // The code alone with a quiet zone of four modules.
        const double side = std::min(rect.width(), rect.height());
        const QRectF sq(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        const QColor bg = parseHexColor(config.design.bgColor, Qt::white);
        if (bg.alpha() > 0) painter.fillRect(sq, bg);
        const double margin = side * 4.0 / (matrix->size + 8);
        paintQr(painter, sq.adjusted(margin, margin, -margin, -margin), *matrix, config.design, logo);
        painter.restore();
        return true;
    }
    const double radius = f.borderRadius * r;
    // Card lines read in Persian digits, as every number on screen; the Wi-Fi
    // line is typed into a phone as it stands, so it keeps its own digits.
    const auto centredAsIs = [&](const QString &line, double y, double size, int weight, const QColor &colour) {
        // Starts from the font already on the painter, so the family is the caller's choice; size
        // and weight are replaced for each line.
        QFont font = painter.font();
        // Pixel sizes must be whole and above zero, so a very small card falls back to 1 instead
        // of an invalid 0.
        font.setPixelSize(std::max(1, int(std::lround(size * r))));
        font.setWeight(QFont::Weight(weight));
        painter.setFont(font);
        painter.setPen(colour);
        // `y` is the middle of the line, not its top or baseline: the box is twice the text size
        // and centred on it. The title at 30 with size 18 occupies 12 to 48. The text is not
        // wrapped.
        const QRectF box(rect.left(), rect.top() + y * r - size * r, rect.width(), size * r * 2);
        painter.drawText(box, Qt::AlignCenter, line);
    };
    const auto centred = [&](const QString &line, double y, double size, int weight, const QColor &colour) {
        centredAsIs(common::toPersianDigits(line), y, size, weight, colour);
    };
    const QString title = f.headerText.isEmpty() ? code.name : f.headerText;
    // The exported card has one layout: a band on the table tent, the
    // plain header on every other template.
    QPainterPath frame;
    frame.addRoundedRect(rect, radius, radius);
    painter.fillPath(frame, frameBg);
    QColor stroke = accent;
    stroke.setAlphaF(0.3);
    painter.setPen(QPen(stroke, 2 * r));
    painter.drawPath(frame);
    const bool tent = f.templateName == QLatin1String("table_tent");
    if (tent) {
        // The band rounds its upper corners like the frame and keeps the lower ones square. It is
        // painted after the frame's line and so covers the inner half of that line along the top.
        QPainterPath band = cornerPath(QRectF(rect.topLeft(), QSizeF(rect.width(), 70 * r)), radius, radius, 0, 0);
        painter.fillPath(band, accent);
        centred(title, 22, 18, 700, Qt::white);
        if (f.showTableInfo) {
            QColor white(Qt::white);
            white.setAlphaF(0.9);
            centred(code.scopeDisplayName(), 46, 12, 400, white);
        }
    } else {
        centred(title, 30, 18, 700, text);
        if (f.showTableInfo) centred(code.scopeDisplayName(), 56, 12, 600, accent);
    }
    // The vertical plan hangs on `top`. On the tent the band ends at 70 and the plate starts at
    // 82, 8 units above the code. The code ends at 290, the subheader sits at 314 and the Wi-Fi
    // line at 338, clear of the watermark at 424. Moving the code or changing its size shifts the
    // two lines below it but not the watermark.
    const double q = 200, top = tent ? 90 : 85, left = (320 - q) / 2;
    const QColor bg = parseHexColor(config.design.bgColor, Qt::white);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(at(left - 8, top - 8), QSizeF((q + 16) * r, (q + 16) * r)), 12 * r, 12 * r);
    if (bg.alpha() > 0) painter.fillPath(plate, bg);
    paintQr(painter, QRectF(at(left, top), QSizeF(q * r, q * r)), *matrix, config.design, logo);
    QColor sub = text;
    sub.setAlphaF(0.8);
    centred(f.subheaderText.isEmpty() ? QStringLiteral("برای مشاهده منو و سفارش اسکن کنید") : f.subheaderText,
            top + q + 24, 11, 500, sub);
    // A password alone prints nothing, because the line depends on the network name. An open
    // network leaves out the second half.
    if (f.showWifiInfo && !f.wifiSsid.isEmpty()) {
        QString wifi = QStringLiteral("وایفای: ") + f.wifiSsid;
        if (!f.wifiPassword.isEmpty()) wifi += QStringLiteral(" | رمز: ") + f.wifiPassword;
        centredAsIs(wifi, top + q + 48, 10, 600, accent);
    }
    if (f.showPowerWatermark) {
        QColor faint = text;
        faint.setAlphaF(0.4);
        centredAsIs(QStringLiteral("Powered by Qiro"), 440 - 16, 9, 400, faint);
    }
    painter.restore();
    return true;
}

// The image is 320 x 440 units, or 300 x 300 for the bare code, times the pixel ratio: 1.5 gives
// 480 x 660. Fractions of a pixel are cut off.
QImage renderQrCard(const QrCode &code, const QrConfig &config, double pixelRatio, const QImage &logo) {
    const bool bare = config.cardFrame.templateName == QLatin1String("none");
    const int w = static_cast<int>((bare ? 300 : 320) * pixelRatio);
    const int h = static_cast<int>((bare ? 300 : 440) * pixelRatio);
    // Tested before the image is allocated, so failure is a null image and not a blank card.
    // paintQrCard encodes the same link with the same design again, which is why its result is not
    // looked at below.
    if (!encodeForDesign(code.landingLink(), config.design)) return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintQrCard(painter, QRectF(0, 0, w, h), code, config, logo);
    painter.end();
    return image;
}

// ---- the card a screen shows ----

namespace {

// Sets the opacity outright and does not multiply it: an accent that is already half transparent,
// passed with 0.3, comes out at 0.3.
QColor cardViewAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// A soft shadow: the shape moved by `dy`, widened in a few faint rings over `blur`.
void cardViewShadow(QPainter &p, const QPainterPath &shape, const QColor &colour, double dy, double blur) {
    // A template without a shadow leaves the blur at 0, and that is the test that stops it here,
    // since a default QColor counts as opaque.
    if (colour.alpha() == 0 || blur <= 0) return;
    const QPainterPath moved = shape.translated(0, dy);
    constexpr int kRings = 4;
    QColor ring = colour;
    ring.setAlphaF(colour.alphaF() / kRings);
    for (int i = kRings; i >= 1; --i) {
        QPainterPathStroker widen;
        // Half of a stroke's width lies outside the shape. A blur of 16 gives widths of 16, 12, 8
        // and 4, reaching 8, 6, 4 and 2 units out; with the move by `dy` this stays inside the
        // padding the layout reserves.
        widen.setWidth(blur * i / kRings);
        widen.setJoinStyle(Qt::RoundJoin);
        p.fillPath(widen.createStroke(moved).united(moved), ring);
    }
}

// Three arcs over a dot, the Wi-Fi sign.
void cardViewWifiGlyph(QPainter &p, const QRectF &box, const QColor &colour) {
    p.save();
    QPen pen(colour, std::max(1.0, box.width() * 0.11), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF base(box.center().x(), box.bottom() - box.height() * 0.12);
    for (int i = 1; i <= 3; ++i) {
        const double r = box.width() * 0.16 * i;
        // Qt measures arcs in sixteenths of a degree, so this is a quarter circle from 45 to 135
        // degrees, opening upwards around the dot.
        p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(base, box.width() * 0.07, box.width() * 0.07);
    p.restore();
}

struct CardViewText {
    QString text;
    QFont font;
    QColor colour;
};

// One piece of a card's column: a line of text, the code (with or without its
// box), a badge, a strip or a gap; `height` is set by the layout.
struct CardViewItem {
    enum Kind { gap, text, code, badge, wifiStrip, wifiChip, watermark, emblem, pill } kind = gap;
    double height = 0;
    CardViewText line;
    double qr = 0;        // the code's edge
    double boxMargin = 0; // the code box's inner margin; 0 without a box
    double boxRadius = 0;
    QColor boxBorder;
    QColor fill, border; // badge, strip, chip, pill
    double padX = 0, padY = 0, radius = 0, icon = 0, iconGap = 0;
    QColor iconColour;
    CardViewText second; // the watermark's "Qiro"
};

// The finished plan of one card, in painter units with the scale already applied. `width` and
// `height` are those of the card itself, so the area to reserve is larger by `pad` on both sides.
// `band` and `items` are stacked from top to bottom in the order they were added.
struct CardViewLayout {
    QString tpl;
    double width = 0, height = 0, margin = 0, pad = 0; // pad: room for the shadow on every side
    double radius = 0;
    QColor fill, border, shadow;
    double borderWidth = 0, shadowDy = 0, shadowBlur = 0;
    bool circle = false;
    // The table tent's band.
    double bandHeight = 0, bandRadius = 0;
    QColor bandFill;
    std::vector<CardViewItem> band;
    std::vector<CardViewItem> items;
    bool bare = false;
};

// `px` is already scaled and is rounded to whole pixels: 9.35 becomes 9 at scale 1 and 19 at scale
// 2. Measuring and drawing share the resulting font, so they agree on the rounding.
QFont cardViewFont(double px, int weight) {
    QFont f(QStringLiteral("Vazirmatn"));
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The wrapping must match cardViewDrawText, or a line would be measured at one height and drawn at
// another. The huge box height means no limit, and the width is kept at 1 or more because padding
// can exceed a narrow card.
double cardViewTextHeight(const CardViewText &t, double width) {
    const QFontMetricsF fm(t.font);
    return fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::AlignHCenter | Qt::TextWordWrap, t.text)
        .height();
}

// Builds the whole card from the template, then measures it. The size query and the painter both
// call it with the same arguments, so the space reserved and the space painted match. `qrSize` is
// the code's nominal edge before scaling, from which most templates subtract a little.
CardViewLayout cardViewLayout(const QrCode &code, const QrConfig &config, double s, double qrSize) {
    const QrCardFrameConfig &f = config.cardFrame;
    CardViewLayout L;
    L.tpl = f.templateName;
    const QColor B = parseHexColor(f.frameBgColor, Qt::white);
    const QColor T = parseHexColor(f.frameTextColor, kDefaultFrameText);
    const QColor A = parseHexColor(f.accentColor, kDefaultAccent);
    const QColor grey(0x9E, 0x9E, 0x9E);
    const QColor codeFill = parseHexColor(config.design.bgColor, Qt::white);
    const QString title = common::toPersianDigits(f.headerText.isEmpty() ? code.name : f.headerText);
    const QString scope = common::toPersianDigits(code.scopeDisplayName());
    const QString sub = common::toPersianDigits(f.subheaderText);
    const auto gap = [&](double h) {
        CardViewItem g;
        g.height = h;
        return g;
    };
    const auto line = [&](const QString &text, double px, int weight, const QColor &colour) {
        CardViewItem t;
        t.kind = CardViewItem::text;
        t.line = {text, cardViewFont(px * s, weight), colour};
        return t;
    };
    const auto codeItem = [&](double edge, double margin, double radius, const QColor &border) {
        CardViewItem c;
        c.kind = CardViewItem::code;
        c.qr = edge;
        c.boxMargin = margin;
        c.boxRadius = radius;
        c.boxBorder = border;
        c.fill = codeFill;
        return c;
    };
    if (f.templateName == QLatin1String("none")) {
        // The code alone: its margin and corners are not scaled.
        L.bare = true;
        // A code of 200 at scale 1 makes a card of 232, at scale 2 one of 432. This branch returns
        // before measuring, so there is no shadow padding and the item's height stays 0, which is
        // enough because nothing is stacked below the code.
        L.margin = 16;
        L.width = qrSize * s + 2 * 16;
        L.height = L.width;
        L.radius = f.borderRadius;
        L.fill = codeFill;
        L.items.push_back(codeItem(qrSize * s, 0, 0, QColor()));
        return L;
    }
    const bool wifi = f.showWifiInfo && !f.wifiSsid.isEmpty();
    if (f.templateName == QLatin1String("table_tent")) {
        L.width = 270 * s;
        L.radius = f.borderRadius * s;
        L.fill = B;
        L.border = cardViewAlpha(A, 0.3);
        L.borderWidth = 1.5 * s;
        L.shadow = cardViewAlpha(Qt::black, 0.08);
        L.shadowDy = 6 * s;
        L.shadowBlur = 18 * s;
        L.bandFill = A;
        // The band lies inside the border, so its radius is smaller by the border's width: 16
        // becomes 14.5. A card without rounding would go negative, hence the floor of 0.
        L.bandRadius = std::max(0.0, (f.borderRadius - 1.5) * s);
        L.band.push_back(line(title, 16, 700, Qt::white));
        if (f.showTableInfo) {
            L.band.push_back(gap(4 * s));
            L.band.push_back(line(scope, 12, 500, cardViewAlpha(Qt::white, 0.9)));
        }
        L.margin = 16 * s; // the body's margin
        L.items.push_back(codeItem((qrSize - 30) * s, 8 * s, 10 * s, cardViewAlpha(grey, 0.2)));
        if (!sub.isEmpty()) {
            L.items.push_back(gap(10 * s));
            L.items.push_back(line(sub, 11, 400, cardViewAlpha(T, 0.75)));
        }
        if (wifi) {
            L.items.push_back(gap(10 * s));
            // The chip shows the network name alone; the password is printed on the classic card's
            // strip. The name keeps its digits as typed.
            CardViewItem chip = line(QStringLiteral("Wi-Fi: ") + f.wifiSsid, 11, 600, A);
            chip.kind = CardViewItem::wifiChip;
            chip.fill = cardViewAlpha(A, 0.08);
            chip.padX = 10 * s;
            chip.padY = 4 * s;
            chip.radius = 6 * s;
            chip.icon = 13 * s;
            chip.iconGap = 4 * s;
            chip.iconColour = A;
            L.items.push_back(chip);
        }
    } else if (f.templateName == QLatin1String("modern_badge")) {
        L.width = 270 * s;
        L.margin = 22 * s;
        L.radius = f.borderRadius * s;
        L.fill = B;
        L.border = cardViewAlpha(A, 0.4);
        L.borderWidth = 2 * s;
        L.shadow = cardViewAlpha(A, 0.15);
        L.shadowDy = 8 * s;
        L.shadowBlur = 20 * s;
        // A text line is built first for its font and colour and then turned into a pill. No
        // border colour is set, and the painter takes the invalid colour to mean no outline.
        CardViewItem pill = line(title, 14, 700, A);
        pill.kind = CardViewItem::pill;
        pill.fill = cardViewAlpha(A, 0.15);
        pill.padX = 12 * s;
        pill.padY = 6 * s;
        pill.radius = 16 * s;
        L.items.push_back(pill);
        L.items.push_back(gap(14 * s));
        L.items.push_back(codeItem((qrSize - 20) * s, 0, 0, QColor()));
        L.items.push_back(gap(14 * s));
        L.items.push_back(line(sub.isEmpty() ? QStringLiteral("اسکن کنید و لذت ببرید") : sub, 12, 500, T));
        if (f.showTableInfo) {
            L.items.push_back(gap(4 * s));
            L.items.push_back(line(scope, 11, 400, cardViewAlpha(T, 0.6)));
        }
    } else if (f.templateName == QLatin1String("sticker_round")) {
        // The disc has a fixed size and its code a fixed edge of 130 units, so `qrSize` has no
        // effect here. The height does not follow the text either; a long title makes the column
        // grow towards the rim from the centre.
        L.circle = true;
        L.width = 260 * s;
        L.height = 260 * s;
        L.margin = 16 * s;
        L.fill = B;
        L.border = A;
        L.borderWidth = 3 * s;
        L.shadow = cardViewAlpha(Qt::black, 0.08);
        L.shadowDy = 4 * s;
        L.shadowBlur = 14 * s;
        L.items.push_back(line(title, 13, 700, T));
        L.items.push_back(gap(6 * s));
        L.items.push_back(codeItem(130 * s, 0, 0, QColor()));
        L.items.push_back(gap(6 * s));
        L.items.push_back(line(sub.isEmpty() ? QStringLiteral("سفارش آنلاین") : sub, 11, 600, A));
    } else if (f.templateName == QLatin1String("minimal_border")) {
        // No shadow is set, so the padding stays 0 and the reported size is the card itself. The
        // subheader is not shown on this template.
        L.width = 260 * s;
        L.margin = 18 * s;
        L.radius = f.borderRadius * s;
        L.fill = B;
        L.border = cardViewAlpha(T, 0.2);
        L.borderWidth = 1 * s;
        L.items.push_back(codeItem((qrSize - 30) * s, 0, 0, QColor()));
        L.items.push_back(gap(12 * s));
        L.items.push_back(line(title, 14, 700, T));
        if (f.showTableInfo) {
            L.items.push_back(gap(2 * s));
            L.items.push_back(line(scope, 11, 400, cardViewAlpha(T, 0.6)));
        }
    } else {
        // The classic card, for "classic_card" and any other template.
        L.tpl = QStringLiteral("classic_card");
        L.width = 280 * s;
        L.margin = 20 * s;
        L.radius = f.borderRadius * s;
        L.fill = B;
        L.border = cardViewAlpha(grey, 0.15);
        L.borderWidth = 1.5 * s;
        L.shadow = cardViewAlpha(Qt::black, 0.06);
        L.shadowDy = 4 * s;
        L.shadowBlur = 16 * s;
        if (f.showVenueLogo) {
            CardViewItem emblem;
            emblem.kind = CardViewItem::emblem;
            emblem.icon = 24 * s;
            emblem.padX = 6 * s;
            emblem.fill = cardViewAlpha(A, 0.1);
            emblem.iconColour = A;
            // The emblem is not measured later, so its height is set here: the icon plus its
            // padding above and below, 24 + 2 * 6 = 36 units. The painter derives the disc from
            // the same two fields, and they have to change together.
            emblem.height = 24 * s + 12 * s;
            L.items.push_back(emblem);
            L.items.push_back(gap(8 * s));
        }
        L.items.push_back(line(title, 18, 700, T));
        if (!sub.isEmpty()) {
            L.items.push_back(gap(4 * s));
            L.items.push_back(line(sub, 11, 400, cardViewAlpha(T, 0.7)));
        }
        // The badge needs a table number or name that is not empty. The other templates that show
        // the scope line go by the switch alone.
        const bool hasTable =
            (code.tableNumber && !code.tableNumber->isEmpty()) || (code.tableName && !code.tableName->isEmpty());
        if (f.showTableInfo && hasTable) {
            L.items.push_back(gap(10 * s));
            CardViewItem badge = line(scope, 11, 600, A);
            badge.kind = CardViewItem::badge;
            badge.fill = cardViewAlpha(A, 0.12);
            badge.border = cardViewAlpha(A, 0.3);
            badge.padX = 10 * s;
            badge.padY = 4 * s;
            badge.radius = 20 * s;
            L.items.push_back(badge);
        }
        L.items.push_back(gap(14 * s));
        L.items.push_back(codeItem((qrSize - 30) * s, 10 * s, 12 * s, cardViewAlpha(grey, 0.15)));
        if (wifi) {
            L.items.push_back(gap(12 * s));
            // Typed into a phone as it stands: the Wi-Fi line keeps its own digits.
            QString text = QStringLiteral("وایفای: ") + f.wifiSsid;
            if (!f.wifiPassword.isEmpty()) text += QStringLiteral(" | رمز: ") + f.wifiPassword;
            CardViewItem strip = line(text, 11, 400, cardViewAlpha(T, 0.85));
            strip.kind = CardViewItem::wifiStrip;
            strip.fill = cardViewAlpha(T, 0.05);
            strip.padX = 10 * s;
            strip.padY = 6 * s;
            strip.radius = 8 * s;
            strip.icon = 14 * s;
            strip.iconGap = 6 * s;
            strip.iconColour = A;
            L.items.push_back(strip);
        }
        if (f.showPowerWatermark) {
            L.items.push_back(gap(10 * s));
            CardViewItem mark = line(QStringLiteral("Powered by "), 9.35, 400, cardViewAlpha(T, 0.4));
            mark.kind = CardViewItem::watermark;
            // line() scales its size itself, whereas this second font is made directly and has to
            // be multiplied by the scale here.
            mark.second = {QStringLiteral("Qiro"), cardViewFont(9.35 * s, 700), A};
            L.items.push_back(mark);
        }
    }
    // Heights of the column's pieces, then of the card.
    const double inner = L.width - 2 * L.margin;
    // The width offered to the text is the column less padding and icon, so long lines wrap and
    // the piece grows. A boxed code is its edge plus two margins: on the classic card with 200 at
    // scale 1, 170 + 2 * 10 = 190.
    const auto measure = [&](CardViewItem &item) {
        switch (item.kind) {
        case CardViewItem::gap:
        case CardViewItem::emblem: break;
        case CardViewItem::text: item.height = cardViewTextHeight(item.line, inner); break;
        case CardViewItem::code: item.height = item.qr + 2 * item.boxMargin; break;
        case CardViewItem::badge:
        case CardViewItem::pill:
            item.height = cardViewTextHeight(item.line, inner - 2 * item.padX) + 2 * item.padY;
            break;
        case CardViewItem::wifiStrip:
        case CardViewItem::wifiChip:
            item.height =
                std::max(item.icon, cardViewTextHeight(item.line, inner - 2 * item.padX - item.icon - item.iconGap)) +
                2 * item.padY;
            break;
        case CardViewItem::watermark: item.height = QFontMetricsF(item.line.font).height(); break;
        }
    };
    double column = 0;
    for (CardViewItem &item : L.items) {
        measure(item);
        column += item.height;
    }
    if (!L.band.empty()) {
        double band = 0;
        for (CardViewItem &item : L.band) {
            // The 32 units are 16 on each side, and the 24 added below are 12 above and 12 under
            // the text. paintQrCardView starts the band's lines at those same offsets, so the two
            // places must change together.
            if (item.kind == CardViewItem::text) item.height = cardViewTextHeight(item.line, L.width - 32 * s);
            band += item.height;
        }
        L.bandHeight = band + 24 * s;
    }
    // The round sticker keeps the height it was given; the other cards grow with their content.
    if (!L.circle) L.height = L.bandHeight + column + 2 * L.margin;
    // Room for the shadow at its furthest, rounded up to whole units. The classic card at scale 1
    // gets 16 + 4 = 20, so its 280 width is reported as 320.
    L.pad = std::ceil(L.shadowBlur + L.shadowDy);
    return L;
}

void cardViewDrawText(QPainter &p, const CardViewText &t, const QRectF &box) {
    p.setFont(t.font);
    p.setPen(t.colour);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, t.text);
}

} // namespace

// Measures without encoding, so it gives a size even for a code that paintQrCardView then refuses
// to paint.
QSizeF qrCardViewSize(const QrCode &code, const QrConfig &config, double scale, double qrSize) {
    const CardViewLayout L = cardViewLayout(code, config, scale, qrSize);
    return QSizeF(L.width + 2 * L.pad, L.height + 2 * L.pad);
}

// `topLeft` is the corner of the padded area that qrCardViewSize reports; the card itself starts
// `pad` further in. Returns false before touching the painter when the code cannot be encoded. The
// order is shadow, fill, band, border, then the column, so the border runs over the band's edge.
bool paintQrCardView(QPainter &painter, const QPointF &topLeft, const QrCode &code, const QrConfig &config,
                     double scale, double qrSize, const QImage &logo) {
    const std::optional<QrMatrix> matrix = encodeForDesign(code.landingLink(), config.design);
    if (!matrix) return false;
    const CardViewLayout L = cardViewLayout(code, config, scale, qrSize);
    const double s = scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF card(topLeft + QPointF(L.pad, L.pad), QSizeF(L.width, L.height));
    QPainterPath shape;
    if (L.circle)
        shape.addEllipse(card);
    else
        shape.addRoundedRect(card, L.radius, L.radius);
    cardViewShadow(painter, shape, L.shadow, L.shadowDy, L.shadowBlur);
    if (L.fill.alpha() > 0) painter.fillPath(shape, L.fill);
    double y = card.top();
    if (!L.band.empty()) {
        const QRectF bandRect(card.topLeft(), QSizeF(card.width(), L.bandHeight));
        painter.fillPath(cornerPath(bandRect, L.bandRadius, L.bandRadius, 0, 0), L.bandFill);
        double by = bandRect.top() + 12 * s;
        for (const CardViewItem &item : L.band) {
            if (item.kind == CardViewItem::text)
                cardViewDrawText(painter, item.line,
                                 QRectF(card.left() + 16 * s, by, card.width() - 32 * s, item.height));
            by += item.height;
        }
        y = bandRect.bottom();
    }
    if (L.borderWidth > 0) {
        painter.setPen(QPen(L.border, L.borderWidth));
        painter.setBrush(Qt::NoBrush);
        // Moving the line inwards by half its width keeps all of it on the card, and reducing the
        // radius by the same amount keeps it parallel to the card's edge.
        const double h = L.borderWidth / 2;
        if (L.circle)
            painter.drawEllipse(card.adjusted(h, h, -h, -h));
        else
            painter.drawRoundedRect(card.adjusted(h, h, -h, -h), std::max(0.0, L.radius - h),
                                    std::max(0.0, L.radius - h));
    }
    const double left = card.left() + L.margin, inner = card.width() - 2 * L.margin;
    // Summed again from the measured heights, because the layout does not keep the total; the
    // round sticker needs it to start half a column above the centre.
    double column = 0;
    for (const CardViewItem &item : L.items)
        column += item.height;
    // The sticker centres its column in the disc; the others start under the margin.
    y = L.circle ? card.center().y() - column / 2 : y + L.margin;
    const double cx = card.center().x();
    for (const CardViewItem &item : L.items) {
        const QRectF row(left, y, inner, item.height);
        switch (item.kind) {
        case CardViewItem::gap: break;
        case CardViewItem::text: cardViewDrawText(painter, item.line, row); break;
        case CardViewItem::emblem: {
            const double d = item.icon + 2 * item.padX;
            const QRectF disc(cx - d / 2, y, d, d);
            painter.setPen(Qt::NoPen);
            painter.setBrush(item.fill);
            painter.drawEllipse(disc);
            paintMenuGlyph(painter, disc.adjusted(item.padX, item.padX, -item.padX, -item.padX), item.iconColour);
            break;
        }
        case CardViewItem::code: {
            const double side = item.qr + 2 * item.boxMargin;
            const QRectF box(cx - side / 2, y, side, side);
            // A margin above 0 marks a code with its own bordered box. Without one the code sits
            // straight on the card's fill.
            if (item.boxMargin > 0) {
                QPainterPath plate;
                plate.addRoundedRect(box, item.boxRadius, item.boxRadius);
                if (item.fill.alpha() > 0) painter.fillPath(plate, item.fill);
                painter.setPen(QPen(item.boxBorder, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(plate);
            } else if (L.bare && item.fill.alpha() > 0) {
                QPainterPath plate;
                plate.addRoundedRect(card, L.radius, L.radius);
                painter.fillPath(plate, item.fill);
            }
            // Taking the margin off again leaves exactly `qr` for the code. That margin is part of
            // the light border around it, and paintQr adds none.
            paintQr(painter, box.adjusted(item.boxMargin, item.boxMargin, -item.boxMargin, -item.boxMargin), *matrix,
                    config.design, logo);
            break;
        }
        case CardViewItem::badge:
        case CardViewItem::pill: {
            const QFontMetricsF fm(item.line.font);
            // The shape hugs its text until it reaches the column's width; beyond that the text
            // wraps, and the height was measured for that narrower width.
            const double w = std::min(inner, fm.horizontalAdvance(item.line.text) + 2 * item.padX);
            const QRectF pill(cx - w / 2, y, w, item.height);
            painter.setPen(item.border.isValid() ? QPen(item.border, 1) : QPen(Qt::NoPen));
            painter.setBrush(item.fill);
            // The radius is limited to half the height, which gives round ends: a badge 24 high
            // uses 12, not its nominal 20.
            painter.drawRoundedRect(pill, std::min(item.radius, item.height / 2),
                                    std::min(item.radius, item.height / 2));
            cardViewDrawText(painter, item.line, pill.adjusted(item.padX, item.padY, -item.padX, -item.padY));
            break;
        }
        case CardViewItem::wifiStrip:
        case CardViewItem::wifiChip: {
            const QFontMetricsF fm(item.line.font);
            // The extra unit stops a line that just fits from wrapping through rounding. A name
            // too long for the column is held to the width the height was measured with.
            const double textW =
                std::min(inner - 2 * item.padX - item.icon - item.iconGap, fm.horizontalAdvance(item.line.text) + 1);
            const double content = item.icon + item.iconGap + textW;
            // The strip's background spans the whole column while the chip's follows its content;
            // in both the icon and text are centred as a group.
            const double w = item.kind == CardViewItem::wifiStrip ? inner : content + 2 * item.padX;
            const QRectF box(cx - w / 2, y, w, item.height);
            painter.setPen(Qt::NoPen);
            painter.setBrush(item.fill);
            painter.drawRoundedRect(box, item.radius, item.radius);
            // The sign on the reading side (right), the text after it.
            const double start = cx + content / 2;
            cardViewWifiGlyph(painter,
                              QRectF(start - item.icon, box.center().y() - item.icon / 2, item.icon, item.icon),
                              item.iconColour);
            cardViewDrawText(painter, item.line,
                             QRectF(start - item.icon - item.iconGap - textW, box.top(), textW, box.height()));
            break;
        }
        case CardViewItem::watermark: {
            // "Powered by " then "Qiro", left to right, as one centred line.
            const QFontMetricsF a(item.line.font), b(item.second.font);
            // The trailing space in "Powered by " is part of the first width and forms the gap
            // before the second word. The two are measured apart because their weights differ.
            const double wa = a.horizontalAdvance(item.line.text), wb = b.horizontalAdvance(item.second.text);
            const double x0 = cx - (wa + wb) / 2;
            painter.setFont(item.line.font);
            painter.setPen(item.line.colour);
            // AlignAbsolute keeps left as left; in a right-to-left layout Qt would otherwise
            // mirror the alignment.
            painter.drawText(QRectF(x0, y, wa + 1, item.height), Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute,
                             item.line.text);
            painter.setFont(item.second.font);
            painter.setPen(item.second.colour);
            painter.drawText(QRectF(x0 + wa, y, wb + 1, item.height),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute, item.second.text);
            break;
        }
        }
        y += item.height;
    }
    painter.restore();
    return true;
}

QImage renderQrCardView(const QrCode &code, const QrConfig &config, double scale, double qrSize, double pixelRatio,
                        const QImage &logo) {
    const QSizeF size = qrCardViewSize(code, config, scale, qrSize);
    // A code that cannot be encoded gives a null image, so the painter's result needs no check
    // further down.
    if (!encodeForDesign(code.landingLink(), config.design)) return {};
    QImage image((size * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The card is laid out in logical units and enlarged by the painter. paintQr reads this factor
    // to size its module stamps, so the code is rendered at full resolution and not scaled up.
    painter.scale(pixelRatio, pixelRatio);
    paintQrCardView(painter, QPointF(0, 0), code, config, scale, qrSize, logo);
    painter.end();
    // Set once painting is over. Had the image carried the ratio from the start, Qt would have
    // scaled the painter by it as well, on top of the explicit scale above.
    image.setDevicePixelRatio(pixelRatio);
    return image;
}

} // namespace qiro::app::qr

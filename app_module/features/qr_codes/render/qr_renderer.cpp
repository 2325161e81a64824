#include "features/qr_codes/render/qr_renderer.h"

#include "common/text/persian_digits.h"

#include <QConicalGradient>
#include <QFont>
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

const QColor kDefaultFg = QColor(0x1E, 0x29, 0x3B);

QRecLevel toQrencodeLevel(QrLevel level) {
    switch (level) {
    case QrLevel::L: return QR_ECLEVEL_L;
    case QrLevel::M: return QR_ECLEVEL_M;
    case QrLevel::Q: return QR_ECLEVEL_Q;
    case QrLevel::H: return QR_ECLEVEL_H;
    }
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
    int bits = (16 * version + 128) * version + 64;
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
    const int modules = 4 * version + 17;
    const QrHole hole = qrLogoHole(modules, ratio);
    const double a = hole.side;
    const double touched = (a / 2 + 1) * (a / 4 + 1);
    return touched <= 0.6 * correctableShare(level) * codewordsOf(version);
}

double clampedRatio(double ratio) { return std::clamp(ratio, 0.15, 0.3); }

QBrush moduleBrush(const QrDesignConfig &design, const QRectF &square, const QColor &fg) {
    if (!design.gradient.enabled) return QBrush(fg);
    QList<QColor> colors;
    for (const QString &c : design.gradient.effectiveColors())
        colors << parseHexColor(c, fg);
    if (colors.size() < 2) colors << fg;
    QGradientStops stops;
    const bool ownStops = design.gradient.stops && design.gradient.stops->size() == size_t(colors.size());
    for (int i = 0; i < colors.size(); ++i) {
        const double at = ownStops ? std::clamp((*design.gradient.stops)[size_t(i)], 0.0, 1.0)
                                   : double(i) / double(colors.size() - 1);
        stops << QGradientStop(at, colors[i]);
    }
    const QPointF centre = square.center();
    if (design.gradient.type == QLatin1String("radial")) {
        QRadialGradient g(centre, 0.8 * std::min(square.width(), square.height()));
        g.setStops(stops);
        return QBrush(g);
    }
    if (design.gradient.type == QLatin1String("sweep")) {
        // Qt's conical gradient turns counter-clockwise on screen; the sweep
        // runs clockwise from three o'clock, so its stops are read backwards.
        QGradientStops turned;
        for (auto it = stops.crbegin(); it != stops.crend(); ++it)
            turned << QGradientStop(1.0 - it->first, it->second);
        QConicalGradient g(centre, 0);
        g.setStops(turned);
        return QBrush(g);
    }
    const int degrees = ((design.gradient.angle % 360) + 360) % 360;
    const double a = degrees * M_PI / 180.0;
    const double hx = square.width() / 2, hy = square.height() / 2;
    QLinearGradient g(centre + QPointF(-std::cos(a) * hx, -std::sin(a) * hy),
                      centre + QPointF(std::cos(a) * hx, std::sin(a) * hy));
    g.setStops(stops);
    return QBrush(g);
}

void addModule(QPainterPath &path, const QRectF &cell, const QString &style) {
    const double x = cell.width();
    if (style == QLatin1String("dots") || style == QLatin1String("circle")) {
        path.addEllipse(cell.center(), 0.44 * x, 0.44 * x);
    } else if (style == QLatin1String("rounded")) {
        path.addRoundedRect(cell.adjusted(0.08 * x, 0.08 * x, -0.08 * x, -0.08 * x), 0.35 * x, 0.35 * x);
    } else if (style == QLatin1String("extra_rounded") || style == QLatin1String("squircle")) {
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
    QBrush frame(fg), ball(fg);
    if (design.customEyeColors.enabled) {
        frame = QBrush(parseHexColor(design.customEyeColors.frameColor, fg));
        ball = QBrush(parseHexColor(design.customEyeColors.ballColor, fg));
    } else if (design.gradient.enabled && design.gradient.applyToEyes) {
        frame = modules;
        ball = modules;
    }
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

void paintLogo(QPainter &painter, const QRectF &square, const QrDesignConfig &design, const QImage &logo) {
    const QrLogoConfig &cfg = design.logo;
    // Without a picture and without an address the hole stays empty.
    if (logo.isNull() && !cfg.url) return;
    const double side = square.width() * clampedRatio(cfg.sizeRatio);
    const QRectF box(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QColor plate = parseHexColor(cfg.backgroundColor, Qt::white);
    // Design pixels are those of a 300 px code.
    const double unit = square.width() / 300.0;
    painter.save();
    painter.setPen(Qt::NoPen);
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
            widen.setWidth(2 * i * unit);
            widen.setJoinStyle(Qt::RoundJoin);
            painter.fillPath(widen.createStroke(dropped).united(dropped), QColor(0, 0, 0, int(255 * 0.08 / kRings)));
        }
        painter.fillPath(plateShape, plate);
    }
    const double pad = std::clamp(cfg.padding, 2, 12) * unit;
    const QRectF content = box.adjusted(pad, pad, -pad, -pad);
    QPainterPath clip;
    const double radius = cfg.backgroundStyle == QLatin1String("circle") ? side : 6;
    clip.addRoundedRect(content, radius, radius);
    painter.setClipPath(clip);
    if (!logo.isNull()) {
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

bool qrCutsLogoHole(const QrDesignConfig &design) { return design.logo.enabled; }

QrHole qrLogoHole(int modules, double sizeRatio) {
    const int k = static_cast<int>(std::ceil(modules * clampedRatio(sizeRatio)));
    const int s = (modules - k) / 2;
    return QrHole{s, k + 1};
}

std::optional<QrMatrix> encodeQr(const QString &text, QrLevel level, std::optional<double> holeRatio) {
    const QByteArray bytes = text.toUtf8();
    int minVersion = 0;
    while (minVersion <= 40) {
        std::unique_ptr<QRcode, void (*)(QRcode *)> code(
            QRcode_encodeData(bytes.size(), reinterpret_cast<const unsigned char *>(bytes.constData()), minVersion,
                              toQrencodeLevel(level)),
            QRcode_free);
        if (!code) return std::nullopt;
        if (holeRatio && !holeFits(code->version, level, *holeRatio)) {
            if (code->version >= 40) return std::nullopt;
            minVersion = code->version + 1;
            continue;
        }
        QrMatrix m;
        m.size = code->width;
        m.version = code->version;
        m.level = level;
        m.dark.resize(static_cast<size_t>(code->width * code->width));
        for (size_t i = 0; i < m.dark.size(); ++i)
            m.dark[i] = code->data[i] & 1;
        return m;
    }
    return std::nullopt;
}

std::optional<QrMatrix> encodeForDesign(const QString &text, const QrDesignConfig &design) {
    const QString data = text.isEmpty() ? qrPublicWebBase() : text;
    std::optional<double> hole;
    if (qrCutsLogoHole(design)) hole = design.logo.sizeRatio;
    return encodeQr(data, qrLevelFor(design), hole);
}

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

    QrHole hole;
    if (qrCutsLogoHole(design)) hole = qrLogoHole(n, design.logo.sizeRatio);
    const auto inHole = [&](int r, int c) {
        return hole.side > 0 && r >= hole.start && r < hole.start + hole.side && c >= hole.start &&
               c < hole.start + hole.side;
    };
    const auto drawn = [&](int r, int c) {
        if ((r < 7 && c < 7) || (r < 7 && c >= n - 7) || (r >= n - 7 && c < 7)) return false;
        return !inHole(r, c) && matrix.at(r, c);
    };
    if (painter.device() && painter.device()->devType() == QInternal::Image) {
        // On a picture: one module shape stamped on a layer of whole pixels
        // per module, coloured in one fill and laid over the square. A path
        // of every module costs several times as much to fill.
        const double scale = painter.transform().m11();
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
            lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            lp.fillRect(layer.rect(), moduleBrush(design, QRectF(layer.rect()), fg));
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(square, layer);
    } else {
        QPainterPath modules;
        modules.setFillRule(Qt::WindingFill);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (drawn(r, c))
                    addModule(modules, QRectF(square.left() + c * cell, square.top() + r * cell, cell, cell),
                              design.dotStyle);
        painter.fillPath(modules, brush);
    }
    paintEye(painter, square.topLeft(), cell, design, brush, fg, QStringLiteral("top_left"));
    paintEye(painter, square.topLeft() + QPointF((n - 7) * cell, 0), cell, design, brush, fg,
             QStringLiteral("top_right"));
    paintEye(painter, square.topLeft() + QPointF(0, (n - 7) * cell), cell, design, brush, fg,
             QStringLiteral("bottom_left"));
    if (design.logo.enabled) paintLogo(painter, square, design, logo);
    painter.restore();
}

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
    const double margin = quietZone ? sidePx * 4.0 / (matrix->size + 8) : 0.0;
    paintQr(painter, QRectF(margin, margin, sidePx - 2 * margin, sidePx - 2 * margin), *matrix, design, logo);
    painter.end();
    return image;
}

bool paintQrCard(QPainter &painter, const QRectF &rect, const QrCode &code, const QrConfig &config,
                 const QImage &logo) {
    const std::optional<QrMatrix> matrix = encodeForDesign(code.landingLink(), config.design);
    if (!matrix) return false;
    const QrCardFrameConfig &f = config.cardFrame;
    const double r = rect.width() / 320.0;
    const auto at = [&](double x, double y) { return rect.topLeft() + QPointF(x * r, y * r); };
    const QColor frameBg = parseHexColor(f.frameBgColor, Qt::white);
    const QColor text = parseHexColor(f.frameTextColor, QColor(0x0F, 0x17, 0x2A));
    const QColor accent = parseHexColor(f.accentColor, QColor(0x25, 0x63, 0xEB));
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
        QFont font = painter.font();
        font.setPixelSize(std::max(1, int(std::lround(size * r))));
        font.setWeight(QFont::Weight(weight));
        painter.setFont(font);
        painter.setPen(colour);
        const QRectF box(rect.left(), rect.top() + y * r - size * r, rect.width(), size * r * 2);
        painter.drawText(box, Qt::AlignCenter, line);
    };
    const auto centred = [&](const QString &line, double y, double size, int weight, const QColor &colour) {
        centredAsIs(common::toPersianDigits(line), y, size, weight, colour);
    };
    const auto withAlpha = [](QColor c, double alpha) {
        c.setAlphaF(alpha);
        return c;
    };
    const QString title = f.headerText.isEmpty() ? code.name : f.headerText;
    const QColor codeBg = parseHexColor(config.design.bgColor, Qt::white);
    // The code on its own fill (when not transparent), `q` units wide, its top at `top`.
    const auto codeAt = [&](double q, double top) {
        const QRectF square(at((320 - q) / 2, top), QSizeF(q * r, q * r));
        if (codeBg.alpha() > 0) painter.fillRect(square.adjusted(-4 * r, -4 * r, 4 * r, 4 * r), codeBg);
        paintQr(painter, square, *matrix, config.design, logo);
    };
    if (f.templateName == QLatin1String("sticker_round")) {
        // A round sticker: title, a small code and one line, on a ringed disc.
        const QRectF disc(at(10, 70), QSizeF(300 * r, 300 * r));
        QPainterPath circle;
        circle.addEllipse(disc);
        painter.fillPath(circle, frameBg);
        painter.setPen(QPen(accent, 3 * r));
        painter.drawEllipse(disc.adjusted(1.5 * r, 1.5 * r, -1.5 * r, -1.5 * r));
        centred(title, 118, 13, 700, text);
        codeAt(150, 140);
        centred(f.subheaderText.isEmpty() ? QStringLiteral("سفارش آنلاین") : f.subheaderText, 312, 11, 600, accent);
        painter.restore();
        return true;
    }
    QPainterPath frame;
    frame.addRoundedRect(rect, radius, radius);
    painter.fillPath(frame, frameBg);
    if (f.templateName == QLatin1String("modern_badge")) {
        painter.setPen(QPen(withAlpha(accent, 0.4), 2 * r));
        painter.drawPath(frame);
        // The title in an accent pill.
        QFont font = painter.font();
        font.setPixelSize(std::max(1, int(std::lround(14 * r))));
        font.setWeight(QFont::Bold);
        const double pillW = std::min(280.0, QFontMetricsF(font).horizontalAdvance(title) / r + 24);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(at((320 - pillW) / 2, 26), QSizeF(pillW * r, 30 * r)), 15 * r, 15 * r);
        painter.fillPath(pill, withAlpha(accent, 0.15));
        centred(title, 41, 14, 700, accent);
        codeAt(230, 76);
        centred(f.subheaderText.isEmpty() ? QStringLiteral("اسکن کنید و لذت ببرید") : f.subheaderText, 340, 12, 500,
                text);
        if (f.showTableInfo) centred(code.scopeDisplayName(), 366, 11, 400, withAlpha(text, 0.6));
        painter.restore();
        return true;
    }
    if (f.templateName == QLatin1String("minimal_border")) {
        painter.setPen(QPen(withAlpha(text, 0.2), 1 * r));
        painter.drawPath(frame);
        codeAt(240, 50);
        centred(title, 330, 14, 700, text);
        if (f.showTableInfo) centred(code.scopeDisplayName(), 354, 11, 400, withAlpha(text, 0.6));
        painter.restore();
        return true;
    }
    QColor stroke = accent;
    stroke.setAlphaF(0.3);
    painter.setPen(QPen(stroke, 2 * r));
    painter.drawPath(frame);
    const bool tent = f.templateName == QLatin1String("table_tent");
    if (tent) {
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
    if (f.showWifiInfo && !f.wifiSsid.isEmpty()) {
        QString wifi = QStringLiteral("وایفای: ") + f.wifiSsid;
        if (!f.wifiPassword.isEmpty()) wifi += QStringLiteral(" | رمز: ") + f.wifiPassword;
        centredAsIs(wifi, top + q + 48, 10, 600, accent);
    }
    if (f.showPowerWatermark) {
        QColor faint = text;
        faint.setAlphaF(0.4);
        centred(QStringLiteral("ساخته‌شده با کیرو"), 440 - 16, 9, 400, faint);
    }
    painter.restore();
    return true;
}

QImage renderQrCard(const QrCode &code, const QrConfig &config, double pixelRatio, const QImage &logo) {
    const bool bare = config.cardFrame.templateName == QLatin1String("none");
    const int w = static_cast<int>((bare ? 300 : 320) * pixelRatio);
    const int h = static_cast<int>((bare ? 300 : 440) * pixelRatio);
    if (!encodeForDesign(code.landingLink(), config.design)) return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintQrCard(painter, QRectF(0, 0, w, h), code, config, logo);
    painter.end();
    return image;
}

} // namespace qiro::app::qr

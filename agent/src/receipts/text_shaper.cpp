#include "receipts/text_shaper.h"

#include "receipts/raster_math.h"
#include "receipts/receipt_limits.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace qiro::agent::receipts {
namespace {

// Texts are shaped at one fixed pixel size and scaled: unhinted shaping is
// linear in the size, and Qt then keeps one font engine per face instead of
// one per size a payload may ask for.
constexpr qreal kShapingPixelSize = 128.0;
constexpr qreal kUnlimitedWidth = 8.0e6;
// A glyph larger than this (font sizes are clamped far below) is not drawn.
constexpr int kMaxGlyphSide = 2048;

QFont receipt_font(const FontContext &context, bool bold) {
    QFont font(QString::fromStdString(context.family()));
    font.setPixelSize(static_cast<int>(kShapingPixelSize));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setStretch(QFont::Unstretched);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setKerning(true);
    return font;
}

QTextOption text_option() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LayoutDirectionAuto); // each paragraph by its first strong letter
    return option;
}

// Hard line breaks end a paragraph; each paragraph gets its own direction.
// Other control characters are dropped: they print nothing, and the faces'
// missing-glyph box is for letters.
QStringList paragraphs(const QString &text) {
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QChar(u'\r'), QChar(u'\n'));
    normalised.replace(QChar(QChar::ParagraphSeparator), QChar(u'\n'));
    normalised.removeIf([](QChar c) { return c.category() == QChar::Other_Control && c != u'\n' && c != u'\t'; });
    return normalised.split(QChar(u'\n'));
}

// Where no installed font covers a letter (Syriac or Devanagari on a machine
// without such fonts), Qt lays it out with a stand-in engine that has no face
// behind it: its description is empty, so asking for its family reads an
// empty list, and its glyph is a solid square. Such letters are drawn as our
// own missing-glyph box instead.
bool has_face(const QRawFont &font) { return font.isValid() && font.pixelSize() > 0; }

// The face name of the letters laid out without a face; no real face's name
// ends this way.
constexpr const char *kMissingFace = "|missing|";

std::string face_name(const QRawFont &font) {
    if (!has_face(font)) return kMissingFace;
    return (font.familyName() + u'|' + font.styleName() + u'|' + QString::number(font.weight()) + u'|' +
            QString::number(static_cast<int>(font.style())))
        .toStdString();
}

std::uint32_t float_bits(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The missing-glyph box, in shaping pixels: a hollow rectangle standing on
// the baseline that fills most of the letter's advance.
QPainterPath missing_glyph_outline(qreal advance) {
    constexpr qreal em = kShapingPixelSize;
    const qreal inset = std::clamp(advance, 0.0, em) * 0.12;
    const qreal width = std::max(advance - 2 * inset, em * 0.2);
    const qreal stroke = std::min(em * 0.06, width / 4);
    const QRectF outer(inset, -em * 0.7, width, em * 0.7);
    QPainterPath path;
    path.addRect(outer);
    path.addRect(outer.adjusted(stroke, stroke, -stroke, -stroke));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

// An outline in shaping pixels at the wanted size, shifted by its
// quarter-pixel phase, filled with antialiasing into 8-bit coverage.
std::shared_ptr<const GlyphImage> rasterise_outline(const QPainterPath &outline, qreal scale, int phase) {
    auto image = std::make_shared<GlyphImage>();
    if (outline.isEmpty()) return image;
    QTransform transform;
    transform.translate(phase / 4.0, 0.0);
    transform.scale(scale, scale);
    QPainterPath path = transform.map(outline);
    const QRectF bounds = path.boundingRect();
    const int left = static_cast<int>(std::floor(bounds.left()));
    const int top = static_cast<int>(std::floor(bounds.top()));
    const int right = static_cast<int>(std::ceil(bounds.right()));
    const int bottom = static_cast<int>(std::ceil(bounds.bottom()));
    const int w = right - left;
    const int h = bottom - top;
    if (w <= 0 || h <= 0 || w > kMaxGlyphSide || h > kMaxGlyphSide) return image;

    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(-left, -top);
        painter.fillPath(path, QColor(0, 0, 0, 255));
    }
    image->left = left;
    image->top = top;
    image->width = static_cast<std::uint32_t>(w);
    image->height = static_cast<std::uint32_t>(h);
    image->coverage.resize(static_cast<std::size_t>(w) * h);
    for (int row = 0; row < h; ++row)
        std::memcpy(image->coverage.data() + static_cast<std::size_t>(row) * w, mask.constScanLine(row),
                    static_cast<std::size_t>(w));
    return image;
}

std::shared_ptr<const GlyphImage> rasterise_glyph(const QRawFont &font, quint32 glyph, qreal scale, int phase) {
    // The stand-in engine advances a whole em for each letter.
    if (!has_face(font)) return rasterise_outline(missing_glyph_outline(kShapingPixelSize), scale, phase);
    QPainterPath outline = font.pathForGlyph(glyph);
    // Glyph 0 is a face's own mark for a letter it lacks; the embedded faces
    // leave it blank, which would drop the letter without a trace.
    if (glyph == 0 && outline.isEmpty()) {
        const QList<QPointF> advances = font.advancesForGlyphIndexes(QList<quint32>{0});
        return rasterise_outline(missing_glyph_outline(advances.value(0).x()), scale, phase);
    }
    outline.setFillRule(Qt::WindingFill);
    return rasterise_outline(outline, scale, phase);
}

struct PlacedLine {
    QTextLayout *layout = nullptr;
    int index = 0;
    double top = 0.0; // in output pixels
};

} // namespace

namespace {

ShapedText shape_uncached(FontContext &context, std::string_view text, float font_size, float line_height,
                          float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre);

template <class T>
void append_bytes(std::string &out, const T &value) {
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

ShapedText shape_text(FontContext &context, std::string_view text, float font_size, float line_height,
                      float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre) {
    std::string key;
    key.reserve(text.size() + 24);
    append_bytes(key, font_size);
    append_bytes(key, line_height);
    append_bytes(key, layout_width);
    append_bytes(key, clip_width);
    key.push_back(static_cast<char>((bold ? 1 : 0) | (right ? 2 : 0) | (centre ? 4 : 0)));
    key.append(text);
    {
        std::lock_guard lock(context.shaped_cache_mutex);
        if (auto hit = context.shaped_cache().find(key)) return *hit;
    }
    auto shaped = std::make_shared<ShapedText>(
        shape_uncached(context, text, font_size, line_height, layout_width, bold, clip_width, right, centre));
    ShapedText out = *shaped;
    std::lock_guard lock(context.shaped_cache_mutex);
    context.shaped_cache().insert(key, std::move(shaped));
    return out;
}

namespace {

ShapedText shape_uncached(FontContext &context, std::string_view text, float font_size, float line_height,
                          float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre) {
    std::unique_lock system_lock(context.font_system_mutex);
    std::unique_lock cache_lock(context.glyph_cache_mutex);

    ShapedText shaped;
    const double line = line_height;
    const std::uint32_t one_line = u32(std::ceil(line_height));
    if (!(font_size > 0.0f) || !std::isfinite(font_size) || !std::isfinite(line_height)) {
        shaped.height = one_line;
        return shaped;
    }

    const qreal scale = static_cast<qreal>(font_size) / kShapingPixelSize;
    const qreal width_at_shaping_size = std::max<qreal>(0.0, std::isfinite(layout_width) ? layout_width : 0.0f) / scale;
    const QFont font = receipt_font(context, bold);
    const QTextOption option = text_option();
    const QStringList paras = paragraphs(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));

    // Lay every paragraph out first, so the height is known before any glyph
    // is rasterised and an absurd text can be refused cheaply.
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<PlacedLine> lines;
    bool too_large = false;
    for (const QString &para : paras) {
        auto layout = std::make_unique<QTextLayout>(para, font);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (;;) {
            QTextLine tl = layout->createLine();
            if (!tl.isValid()) break;
            tl.setLineWidth(std::min(width_at_shaping_size, kUnlimitedWidth));
            const double top = static_cast<double>(lines.size()) * line;
            lines.push_back(PlacedLine{layout.get(), tl.lineNumber(), top});
            if (lines.size() > kMaxReceiptHeightDots || top > kMaxReceiptHeightDots) {
                too_large = true;
                break;
            }
        }
        layout->endLayout();
        layouts.push_back(std::move(layout));
        if (too_large) break;
    }

    const double bottom = static_cast<double>(lines.size()) * line;
    shaped.height = std::max(u32(std::ceil(bottom)), one_line);
    if (too_large) {
        shaped.height = std::numeric_limits<std::uint32_t>::max();
        return shaped;
    }

    GlyphCache &cache = context.glyph_cache();
    for (const PlacedLine &placed : lines) {
        const QTextLine tl = placed.layout->lineAt(placed.index);
        const QList<QGlyphRun> runs = tl.glyphRuns();
        qreal left_r = std::numeric_limits<qreal>::max();
        for (const QGlyphRun &run : runs)
            for (const QPointF &p : run.positions())
                left_r = std::min(left_r, p.x());
        if (left_r == std::numeric_limits<qreal>::max()) continue; // no glyphs

        const double line_width = tl.naturalTextWidth() * scale;
        const double free = static_cast<double>(clip_width) - line_width;
        double offset = 0.0;
        if (centre)
            offset = std::max(free * 0.5, 0.0);
        else if (right && free > 0.0)
            offset = free;

        const double ascent = tl.ascent() * scale;
        const double descent = tl.descent() * scale;
        // The glyphs' box is centred in the line, as tall scripts overflow it.
        const double baseline_f = placed.top + (line - (ascent + descent)) / 2.0 + ascent;
        const std::int64_t baseline = i32(baseline_f);

        for (const QGlyphRun &run : runs) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            const bool face_missing = !has_face(raw);
            const std::uint32_t face = context.face_id(face_name(raw));
            for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
                const double px = (positions[g].x() - left_r) * scale + offset;
                const double quarters = std::round(px * 4.0);
                if (!(std::fabs(quarters) < 4.0e9)) continue;
                const auto q = static_cast<std::int64_t>(quarters);
                const std::int64_t ix = (q >= 0) ? q / 4 : -((-q + 3) / 4);
                const int phase = static_cast<int>(q - ix * 4);
                const std::int64_t dy = std::llround((positions[g].y() - tl.ascent()) * scale);

                // Every missing letter draws the same box.
                const quint32 glyph = face_missing ? 0 : indexes[g];
                const GlyphCacheKey key{face, glyph, float_bits(font_size), static_cast<std::uint8_t>(phase)};
                std::shared_ptr<const GlyphImage> image = cache.find(key);
                if (!image) {
                    image = rasterise_glyph(raw, glyph, scale, phase);
                    cache.insert(key, image);
                }
                if (image->width == 0) continue;

                const std::int64_t ox = ix + image->left;
                const std::int64_t oy = baseline + dy + image->top;
                for (std::uint32_t r = 0; r < image->height; ++r) {
                    const std::int64_t y = oy + r;
                    if (y < 0 || y > std::numeric_limits<std::int32_t>::max()) continue;
                    const std::uint8_t *row = image->coverage.data() + static_cast<std::size_t>(r) * image->width;
                    for (std::uint32_t c = 0; c < image->width; ++c) {
                        if (row[c] == 0) continue;
                        const std::int64_t x = ox + c;
                        if (x < 0 || x >= static_cast<std::int64_t>(clip_width)) continue;
                        shaped.pixels.push_back(
                            CoveragePixel{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), row[c]});
                    }
                }
                if (shaped.pixels.size() > kMaxShapedPixels) {
                    shaped.pixels.clear();
                    shaped.pixels.shrink_to_fit();
                    shaped.height = std::numeric_limits<std::uint32_t>::max();
                    return shaped;
                }
            }
        }
    }
    return shaped;
}

} // namespace

float measure_text(FontContext &context, std::string_view text, float font_size, bool bold) {
    const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (trimmed.isEmpty()) return 0.0f;
    if (!(font_size > 0.0f) || !std::isfinite(font_size)) return 0.0f;

    std::unique_lock system_lock(context.font_system_mutex);
    const qreal scale = static_cast<qreal>(font_size) / kShapingPixelSize;
    const QFont font = receipt_font(context, bold);
    const QTextOption option = text_option();
    double widest = 0.0;
    for (const QString &para : paragraphs(trimmed)) {
        QTextLayout layout(para, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine tl = layout.createLine();
            if (!tl.isValid()) break;
            tl.setLineWidth(kUnlimitedWidth);
            widest = std::max(widest, static_cast<double>(tl.naturalTextWidth()) * scale);
        }
        layout.endLayout();
    }
    return static_cast<float>(widest);
}

} // namespace qiro::agent::receipts

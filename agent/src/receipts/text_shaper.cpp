#include "receipts/text_shaper.h"

#include "common/fonts/fonts.h"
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

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qiro::agent::receipts {
namespace {

constexpr qreal kShapingPixelSize = FontContext::kShapingPixelSize;
constexpr qreal kUnlimitedWidth = 8.0e6;
// A glyph larger than this (font sizes are clamped far below) is not drawn.
constexpr int kMaxGlyphSide = 2048;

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
    image->stride = (image->width + kGlyphRowBlock - 1) / kGlyphRowBlock * kGlyphRowBlock;
    image->coverage.assign(static_cast<std::size_t>(image->stride) * h, 0);
    for (int row = 0; row < h; ++row)
        std::memcpy(image->coverage.data() + static_cast<std::size_t>(row) * image->stride, mask.constScanLine(row),
                    static_cast<std::size_t>(w));
    image->inked = static_cast<std::uint32_t>(
        std::count_if(image->coverage.begin(), image->coverage.end(), [](auto c) { return c; }));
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

// Puts the glyphs of one text in place, one after another in drawing order,
// whichever way the line was laid out.
class GlyphPlacer {
public:
    GlyphPlacer(FontContext &context, float font_size, std::uint32_t clip_width, TextGlyphs &out)
        : cache_(context.glyph_cache()),
          font_size_(font_size),
          scale_(static_cast<qreal>(font_size) / kShapingPixelSize),
          clip_(clip_width),
          out_(out) {}

    qreal scale() const { return scale_; }

    enum class Placed { Done, Full, NoFace };

    // dx: the glyph's x less the line's leftmost glyph x, dy: its y less the
    // line's ascent, both in shaping pixels. raw() gives the face a glyph not
    // cached yet is drawn from (null: none here). Full once the text holds
    // more pixels than one text may.
    template <class Face>
    Placed place(Face &&raw, bool face_missing, std::uint32_t face, quint32 index, double dx, double offset,
                 double dy_shaping, std::int64_t baseline) {
        const double px = dx * scale_ + offset;
        const double quarters = std::round(px * 4.0);
        if (!(std::fabs(quarters) < 4.0e9)) return Placed::Done;
        const auto q = static_cast<std::int64_t>(quarters);
        const std::int64_t ix = (q >= 0) ? q / 4 : -((-q + 3) / 4);
        const int phase = static_cast<int>(q - ix * 4);
        const std::int64_t dy = std::llround(dy_shaping * scale_);

        // Every missing letter draws the same box.
        const quint32 glyph = face_missing ? 0 : index;
        const GlyphCacheKey key{face, glyph, float_bits(font_size_), static_cast<std::uint8_t>(phase)};
        std::shared_ptr<const GlyphImage> image = cache_.find(key);
        if (!image) {
            const QRawFont *font = raw();
            if (!font) return Placed::NoFace;
            image = rasterise_glyph(*font, glyph, scale_, phase);
            cache_.insert(key, image);
        }
        if (image->width == 0) return Placed::Done;

        const std::int64_t ox = ix + image->left;
        const std::int64_t oy = baseline + dy + image->top;
        const std::size_t inked = inked_within(*image, ox, oy);
        if (inked > 0) {
            out_.ink_bottom = std::max<std::int64_t>(out_.ink_bottom, oy + image->height);
            out_.glyphs.push_back(PlacedGlyph{std::move(image), ox, oy});
            out_.inked += inked;
        }
        return out_.inked <= kMaxShapedPixels ? Placed::Done : Placed::Full;
    }

private:
    std::size_t inked_within(const GlyphImage &image, std::int64_t ox, std::int64_t oy) const {
        const std::int64_t clip = clip_;
        const std::int64_t y_max = std::numeric_limits<std::int32_t>::max();
        if (ox >= 0 && ox + image.width <= clip && oy >= 0 && oy + image.height <= y_max) return image.inked;
        std::size_t n = 0;
        for (std::uint32_t r = 0; r < image.height; ++r) {
            const std::int64_t y = oy + r;
            if (y < 0 || y > y_max) continue;
            const std::uint8_t *row = image.coverage.data() + static_cast<std::size_t>(r) * image.stride;
            for (std::uint32_t c = 0; c < image.width; ++c) {
                const std::int64_t x = ox + c;
                if (row[c] != 0 && x >= 0 && x < clip) ++n;
            }
        }
        return n;
    }

    GlyphCache &cache_;
    float font_size_;
    qreal scale_;
    std::uint32_t clip_;
    TextGlyphs &out_;
};

// Offset of a line of line_width output pixels in clip_width.
double line_offset(double line_width, std::uint32_t clip_width, bool right, bool centre) {
    const double free = static_cast<double>(clip_width) - line_width;
    if (centre) return std::max(free * 0.5, 0.0);
    if (right && free > 0.0) return free;
    return 0.0;
}

void saturate(TextGlyphs &shaped) {
    shaped.glyphs.clear();
    shaped.glyphs.shrink_to_fit();
    shaped.inked = 0;
    shaped.ink_bottom = 0;
    shaped.height = std::numeric_limits<std::uint32_t>::max();
}

// Any text, laid out by Qt as a whole: paragraphs, wrapping, every script
// and direction, fallback fonts.
void shape_by_layout(FontContext &context, const QString &text, float font_size, float line_height, float layout_width,
                     bool bold, bool right, bool centre, TextGlyphs &shaped) {
    const double line = line_height;
    const qreal scale = static_cast<qreal>(font_size) / kShapingPixelSize;
    const qreal width_at_shaping_size = std::max<qreal>(0.0, std::isfinite(layout_width) ? layout_width : 0.0f) / scale;
    const QFont font = context.shaping_font(bold);
    const QTextOption option = text_option();
    const QStringList paras = paragraphs(text);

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
    shaped.height = std::max(u32(std::ceil(bottom)), shaped.height);
    if (too_large) {
        saturate(shaped);
        return;
    }

    GlyphPlacer placer(context, font_size, shaped.clip_width, shaped);
    for (const PlacedLine &placed : lines) {
        const QTextLine tl = placed.layout->lineAt(placed.index);
        const QList<QGlyphRun> runs = tl.glyphRuns();
        qreal left_r = std::numeric_limits<qreal>::max();
        for (const QGlyphRun &run : runs)
            for (const QPointF &p : run.positions())
                left_r = std::min(left_r, p.x());
        if (left_r == std::numeric_limits<qreal>::max()) continue; // no glyphs

        const double offset = line_offset(tl.naturalTextWidth() * scale, shaped.clip_width, right, centre);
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
                if (placer.place([&raw] { return &raw; }, face_missing, face, indexes[g], positions[g].x() - left_r,
                                 offset, positions[g].y() - tl.ascent(), baseline) != GlyphPlacer::Placed::Done) {
                    saturate(shaped);
                    return;
                }
            }
        }
    }
}

} // namespace

// A word shaped alone at the shaping size, in 1/64 pixels (Qt's fixed-point
// unit, so sums of them are exact): what a line needs to place it anywhere.
struct ShapedWord {
    struct Glyph {
        quint32 index = 0;
        std::int32_t x = 0; // from the word's left edge
        std::int32_t y = 0; // from the baseline
    };
    bool composable = false;
    std::int32_t width = 0;    // the advances
    std::int32_t overhang = 0; // ink past them at the word's end, which a line's measure adds when it ends there
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    // No raw font: that belongs to the thread that shaped the word, and its
    // FreeType face ends with the thread, while the word stays cached.
    std::uint32_t face = 0;
    std::vector<Glyph> glyphs;
};

namespace {

// Texts on one line in one face are put together from their words, shaped
// once each: Persian words whole (their letters join across the word; a space
// joins nothing), numbers digit by digit (the faces neither kern nor join a
// digit with a digit or a sign; signs together may kern, so they shape
// together). Bidi is resolved here for the characters this
// allows, the way Qt resolves it: no Latin letters, no explicit embeddings or
// mirrored brackets, single spaces inside. Anything else is laid out whole.

constexpr std::int32_t kFixedOne = 64; // Qt's fixed-point unit

bool is_number_sign(char16_t c) {
    switch (c) {
    case u',':
    case u'.':
    case u'/':
    case u':':
    case u'-':
    case u'+':
    case u'%':
    case u'\u066A':
    case u'\u066B':
    case u'\u066C': // Arabic percent sign, decimal and thousands separators
        return true;
    default: return false;
    }
}

bool is_number_character(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'\u0660' && c <= u'\u0669') || (c >= u'\u06F0' && c <= u'\u06F9') ||
           is_number_sign(c);
}

// Resolved bidi types of the characters allowed.
enum class Bidi : std::uint8_t { L, R, EN, AN, CS, ES, ET, ON, WS };

struct Piece {
    qsizetype from = 0;
    qsizetype length = 0;
    std::uint8_t level = 0;
    std::shared_ptr<const ShapedWord> word;
    std::int32_t x = 0;
};

// Buffers a thread's texts are composed in, kept from one text to the next:
// a receipt's new texts each asked for a handful of small vectors.
struct ComposeScratch {
    std::vector<Bidi> types;
    std::vector<bool> letters;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> piece_levels;
    std::vector<std::size_t> order;
    std::vector<std::pair<std::int32_t, std::size_t>> items;
    std::vector<Piece> ordered;
};

// One grown by a long text is let go at the next.
ComposeScratch &compose_scratch() {
    thread_local ComposeScratch scratch;
    if (scratch.types.capacity() > 4096 || scratch.ordered.capacity() > 1024) scratch = ComposeScratch{};
    return scratch;
}

// The levels of the text's characters into `levels`; false when the text is
// not made only of what this resolves.
bool bidi_levels(const QString &text, ComposeScratch &scratch) {
    const qsizetype n = text.size();
    if (n == 0 || text.front() == u' ' || text.back() == u' ') return false;
    std::vector<Bidi> &t = scratch.types;
    t.assign(static_cast<std::size_t>(n), Bidi::L);
    std::vector<bool> &letter = scratch.letters; // right-to-left letters, their marks and joiners
    letter.assign(static_cast<std::size_t>(n), false);
    bool rtl = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const auto k = static_cast<std::size_t>(i);
        if (c.isSurrogate()) return false;
        switch (c.direction()) {
        case QChar::DirAL:
        case QChar::DirR:
            t[k] = Bidi::R;
            letter[k] = true;
            rtl = true;
            break;
        case QChar::DirNSM: // a mark takes its letter's type
            if (i == 0 || !letter[k - 1]) return false;
            t[k] = Bidi::R;
            letter[k] = true;
            break;
        case QChar::DirBN: // a joiner inside a word
            if ((c != u'\u200C' && c != u'\u200D') || i == 0 || i + 1 == n || !letter[k - 1]) return false;
            if (const auto d = text[i + 1].direction(); d != QChar::DirAL && d != QChar::DirR) return false;
            t[k] = Bidi::R;
            letter[k] = true;
            break;
        case QChar::DirEN: t[k] = Bidi::EN; break;
        case QChar::DirAN: t[k] = Bidi::AN; break;
        case QChar::DirCS: t[k] = Bidi::CS; break;
        case QChar::DirES: t[k] = Bidi::ES; break;
        case QChar::DirET: t[k] = Bidi::ET; break;
        case QChar::DirON:
            if (c.hasMirrored()) return false;
            t[k] = Bidi::ON;
            break;
        case QChar::DirWS:
            if (c != u' ' || text[i - 1] == u' ') return false;
            t[k] = Bidi::WS;
            break;
        default: return false; // Latin letters, embeddings, isolates, tabs, breaks
        }
    }
    // W2: a number after an Arabic letter is an Arabic number (every
    // right-to-left letter allowed here is Arabic script).
    bool after_letter = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == Bidi::R) after_letter = true;
        if (t[i] == Bidi::EN && after_letter) t[i] = Bidi::AN;
    }
    // Hebrew letters are R, not AL: they leave European numbers alone.
    if (after_letter)
        for (qsizetype i = 0; i < n; ++i)
            if (text[i].direction() == QChar::DirR) return false;
    // W4: one separator between two numbers of a kind joins them.
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i] == Bidi::ES && t[i - 1] == Bidi::EN && t[i + 1] == Bidi::EN)
            t[i] = Bidi::EN;
        else if (t[i] == Bidi::CS && t[i - 1] == t[i + 1] && (t[i - 1] == Bidi::EN || t[i - 1] == Bidi::AN))
            t[i] = t[i - 1];
    }
    // W5: terminators next to a European number belong to it.
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] != Bidi::ET) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < t.size() && t[end] == Bidi::ET)
            ++end;
        if ((i > 0 && t[i - 1] == Bidi::EN) || (end < t.size() && t[end] == Bidi::EN))
            std::fill(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(end),
                      Bidi::EN);
        i = end;
    }
    // W6: the other separators are neutral; W7: with no letter the paragraph
    // runs left to right, and its European numbers are left-to-right text.
    for (Bidi &b : t) {
        if (b == Bidi::ES || b == Bidi::ET || b == Bidi::CS) b = Bidi::ON;
        if (b == Bidi::EN && !rtl) b = Bidi::L;
    }
    // N1, N2: neutrals between two of one direction take it (numbers count as
    // right to left), others the paragraph's.
    const Bidi paragraph = rtl ? Bidi::R : Bidi::L;
    const auto strong = [](Bidi b) { return b == Bidi::L ? Bidi::L : Bidi::R; };
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] != Bidi::ON && t[i] != Bidi::WS) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < t.size() && (t[end] == Bidi::ON || t[end] == Bidi::WS))
            ++end;
        const Bidi before = i == 0 ? paragraph : strong(t[i - 1]);
        const Bidi after = end == t.size() ? paragraph : strong(t[end]);
        std::fill(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(end),
                  before == after ? before : paragraph);
        i = end;
    }
    // I1, I2.
    std::vector<std::uint8_t> &levels = scratch.levels;
    levels.resize(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (rtl)
            levels[i] = t[i] == Bidi::R ? 1 : 2;
        else
            levels[i] = t[i] == Bidi::L ? 0 : (t[i] == Bidi::R ? 1 : 2);
    }
    return true;
}

// Visual order of items with these levels (rule L2).
void visual_order(const std::vector<std::uint8_t> &levels, std::vector<std::size_t> &order) {
    order.resize(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::uint8_t highest = 0;
    std::uint8_t lowest_odd = 255;
    for (std::uint8_t l : levels) {
        highest = std::max(highest, l);
        if (l % 2) lowest_odd = std::min(lowest_odd, l);
    }
    for (int level = highest; level >= lowest_odd && level > 0; --level) {
        for (std::size_t i = 0; i < order.size();) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < order.size() && levels[order[end]] >= level)
                ++end;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
}

std::optional<QTextLine> single_line(QTextLayout &layout, const QString &text, const QFont &font, bool rtl) {
    layout.setText(text);
    layout.setFont(font);
    QTextOption option = text_option();
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(kUnlimitedWidth);
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (!line.isValid() || more) return std::nullopt;
    return line;
}

std::optional<std::int32_t> fixed(qreal v) {
    const qreal scaled = v * kFixedOne;
    if (!(std::fabs(scaled) < 1.0e9) || scaled != std::round(scaled)) return std::nullopt;
    return static_cast<std::int32_t>(scaled);
}

// Shapes a word alone; it is composable when it came out on one line in the
// receipts' own face, in the direction asked, at whole fixed-point places.
// face_out, when given, gets the raw font it came out in.
ShapedWord shape_word(FontContext &context, const QString &text, bool bold, bool rtl, QRawFont *face_out = nullptr) {
    ShapedWord word;
    QTextLayout layout;
    layout.setCacheEnabled(true); // or the glyphs are shaped again for their runs
    const std::optional<QTextLine> line = single_line(layout, text, context.shaping_font(bold), rtl);
    if (!line) return word;
    const auto width = fixed(line->horizontalAdvance());
    const auto natural = fixed(line->naturalTextWidth());
    const auto ascent = fixed(line->ascent());
    const auto descent = fixed(line->descent());
    if (!width || !natural || !ascent || !descent || *natural < *width) return word;
    const QString family = QString::fromStdString(context.family());
    std::optional<std::string> face;
    for (const QGlyphRun &run : line->glyphRuns()) {
        const QRawFont raw = run.rawFont();
        if (!has_face(raw) || raw.familyName() != family) return word;
        if (run.flags().testFlag(QGlyphRun::RightToLeft) != rtl) return word;
        const std::string name = face_name(raw);
        if (face && *face != name) return word;
        face = name;
        if (face_out) *face_out = raw;
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (indexes.size() != positions.size()) return word;
        for (qsizetype g = 0; g < indexes.size(); ++g) {
            const auto x = fixed(positions[g].x());
            const auto y = fixed(positions[g].y() - line->ascent());
            if (!x || !y) return word;
            word.glyphs.push_back(ShapedWord::Glyph{indexes[g], *x, *y});
        }
    }
    if (!face || word.glyphs.empty()) return word;
    word.face = context.face_id(*face);
    word.width = *width;
    word.overhang = *natural - *width;
    word.ascent = *ascent;
    word.descent = *descent;
    word.composable = true;
    return word;
}

// A space ends a line's measured width, so it is measured between two
// letters: "ب ب" less two of "ب".
ShapedWord shape_space(FontContext &context, bool bold) {
    const ShapedWord letter = shape_word(context, QStringLiteral("\u0628"), bold, true);
    ShapedWord pair = shape_word(context, QStringLiteral("\u0628 \u0628"), bold, true);
    ShapedWord space;
    if (!letter.composable || !pair.composable || letter.glyphs.size() != 1 || pair.glyphs.size() != 3) return space;
    space = pair;
    const ShapedWord::Glyph middle = pair.glyphs[1]; // logical order: letter, space, letter
    space.glyphs = {ShapedWord::Glyph{middle.index, middle.x - letter.width, middle.y}};
    space.width = pair.width - 2 * letter.width;
    space.overhang = 0;
    return space;
}

// The receipts' face of one weight as this thread's font engine has it,
// looked up on first need and dropped with the call that needed it: a raw
// font must not outlive its thread, and the caches do.
class LocalFace {
public:
    LocalFace(FontContext &context, bool bold) : context_(context), bold_(bold) {}

    // A letter laid out in the face, and the face; null when Qt did not lay
    // it out in the receipts' face.
    const QRawFont *find() {
        if (!raw_) { // most calls need none: their glyphs are cached
            raw_.emplace();
            letter_ = shape_word(context_, QStringLiteral("\u0628"), bold_, true, &*raw_);
            found_ = letter_.composable && raw_->pixelSize() == kShapingPixelSize;
        }
        return found_ ? &*raw_ : nullptr;
    }
    const ShapedWord &letter() const { return letter_; }

    // The face, when it is the one of that id (the id the caches know it by).
    const QRawFont *get(std::uint32_t face) {
        const QRawFont *raw = find();
        return raw && letter_.face == face ? raw : nullptr;
    }

private:
    FontContext &context_;
    bool bold_;
    bool found_ = false;
    ShapedWord letter_;
    std::optional<QRawFont> raw_;
};

} // namespace

// A Persian word costs a text layout around it when Qt shapes it, several
// times what HarfBuzz (the engine Qt shapes with) takes for the word itself.
// So new words are shaped here the way Qt shapes a word alone: the same
// face's tables, scale (1/64 pixels, y down), direction, script, language
// and features, glyphs put in Qt's order and places. A word with anything
// this does not cover goes to Qt as before.
struct WordShaper {
    // The face Qt lays the receipts' words out in, read from its own file:
    // no thread's font engine behind it, so it serves every thread.
    std::uint32_t face = 0;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    hb_face_t *hb_face = nullptr;
    hb_font_t *hb_font = nullptr;
    hb_buffer_t *buffer = nullptr;
    // Ink past a glyph's advance as Qt measures it, by glyph; kUnknown until asked.
    static constexpr std::int32_t kUnknown = std::numeric_limits<std::int32_t>::min();
    std::vector<std::int32_t> overhangs;

    ~WordShaper() {
        hb_buffer_destroy(buffer);
        hb_font_destroy(hb_font);
        hb_face_destroy(hb_face);
    }
};

void WordShaperDeleter::operator()(WordShaper *shaper) const { delete shaper; }

namespace {

// True when the raw font reads every table of the file as it is there.
bool reads_as(const QRawFont &raw, hb_blob_t *file) {
    hb_face_t *face = hb_face_create(file, 0);
    std::array<hb_tag_t, 64> tags{};
    auto count = static_cast<unsigned int>(tags.size());
    const unsigned int total = hb_face_get_table_tags(face, 0, &count, tags.data());
    bool same = total > 0 && total == count;
    for (unsigned int i = 0; same && i < count; ++i) {
        const hb_tag_t tag = tags[i];
        const char name[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                              static_cast<char>(tag)};
        hb_blob_t *table = hb_face_reference_table(face, tag);
        unsigned int length = 0;
        const char *bytes = hb_blob_get_data(table, &length);
        const QByteArray read = raw.fontTable(name);
        same = static_cast<unsigned int>(read.size()) == length && std::memcmp(read.constData(), bytes, length) == 0;
        hb_blob_destroy(table);
    }
    hb_face_destroy(face);
    return same;
}

// The embedded file Qt made the raw font from; null when none reads the same.
hb_blob_t *embedded_file_of(const QRawFont &raw) {
    // The likely face first: comparing one reads its pages.
    const bool heavy = raw.weight() >= 600;
    const std::array<const char *, 4> weights = heavy ? std::array{"Bold", "SemiBold", "Medium", "Regular"}
                                                      : std::array{"Regular", "Medium", "SemiBold", "Bold"};
    for (const char *weight : weights) {
        // The embedded bytes themselves: a copy of each face stayed with the
        // shapers for as long as the agent ran.
        auto *data = new QByteArray(common::fonts::fontData(false, QString::fromLatin1(weight)));
        if (data->isEmpty()) {
            delete data;
            continue;
        }
        hb_blob_t *blob =
            hb_blob_create(data->constData(), static_cast<unsigned int>(data->size()), HB_MEMORY_MODE_READONLY, data,
                           [](void *bytes) { delete static_cast<QByteArray *>(bytes); });
        if (reads_as(raw, blob)) return blob;
        hb_blob_destroy(blob);
    }
    return nullptr;
}

// The shaper of one weight, from a letter Qt laid out in it; null when that
// did not come out in the receipts' face.
WordShaper *word_shaper(FontContext &context, bool bold, LocalFace &local) {
    auto &slot = context.word_shaper(bold);
    if (slot) return slot->hb_font ? slot.get() : nullptr;
    slot.reset(new WordShaper);
    const QRawFont *raw = local.find();
    if (!raw) return nullptr;
    hb_blob_t *file = embedded_file_of(*raw);
    if (!file) return nullptr;
    WordShaper &shaper = *slot;
    shaper.face = local.letter().face;
    shaper.ascent = local.letter().ascent;
    shaper.descent = local.letter().descent;
    shaper.hb_face = hb_face_create(file, 0);
    hb_blob_destroy(file);
    hb_font_t *font = hb_font_create(shaper.hb_face);
    hb_ot_font_set_funcs(font);
    const int scale = static_cast<int>(kShapingPixelSize) * kFixedOne;
    hb_font_set_scale(font, scale, -scale);
    hb_font_set_ppem(font, static_cast<unsigned int>(kShapingPixelSize), static_cast<unsigned int>(kShapingPixelSize));
    shaper.buffer = hb_buffer_create();
    shaper.overhangs.assign(static_cast<std::size_t>(hb_face_get_glyph_count(shaper.hb_face)), WordShaper::kUnknown);
    if (!hb_buffer_allocation_successful(shaper.buffer)) {
        hb_font_destroy(font);
        return nullptr;
    }
    shaper.hb_font = font;
    return &shaper;
}

// Letters, marks and signs of the Arabic blocks, and the joiners: a word of
// these that starts with a letter is one Arabic item for Qt.
bool shapes_directly(const QString &text) {
    if (text.isEmpty() || text.front().script() != QChar::Script_Arabic || !text.front().isLetter()) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool arabic = (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) ||
                            (u >= 0x08A0 && u <= 0x08FF) || (u >= 0xFB50 && u <= 0xFDFF) ||
                            (u >= 0xFE70 && u <= 0xFEFF);
        if (!arabic && u != 0x200C && u != 0x200D) return false;
    }
    return true;
}

// What Qt adds to a line's measure when the glyph ends it: the ink right of
// its advance, with the engine's whole-pixel box and advance.
std::int32_t glyph_overhang(WordShaper &shaper, std::uint32_t glyph, LocalFace &local) {
    if (glyph >= shaper.overhangs.size()) return WordShaper::kUnknown;
    std::int32_t &known = shaper.overhangs[glyph];
    if (known != WordShaper::kUnknown) return known;
    const QRawFont *raw = local.get(shaper.face);
    if (!raw) return WordShaper::kUnknown;
    const QRectF box = raw->boundingRect(glyph);
    const QList<QPointF> advances = raw->advancesForGlyphIndexes(QList<quint32>{glyph});
    if (advances.size() != 1) return WordShaper::kUnknown;
    const auto advance = fixed(advances[0].x());
    const auto ink_right = fixed(box.x() + box.width());
    if (!advance || !ink_right || *advance < 0) return WordShaper::kUnknown;
    // The engine's box keeps the advance rounded to a whole pixel.
    const std::int32_t whole_advance = (*advance + kFixedOne / 2) / kFixedOne * kFixedOne;
    known = std::max(0, *ink_right - whole_advance);
    return known;
}

// A right-to-left word shaped alone, as shape_word lays it out; nothing
// when Qt must do it.
std::optional<ShapedWord> shape_word_directly(FontContext &context, const QString &text, bool bold, LocalFace &local) {
    if (!shapes_directly(text)) return std::nullopt;
    WordShaper *shaper = word_shaper(context, bold, local);
    if (!shaper) return std::nullopt;
    // Qt gives a character the face lacks to another font, before shaping
    // could compose or decompose it into ones the face has.
    for (const QChar c : text) {
        hb_codepoint_t glyph = 0;
        if (!hb_font_get_nominal_glyph(shaper->hb_font, c.unicode(), &glyph) || glyph == 0) return std::nullopt;
    }
    hb_buffer_t *buffer = shaper->buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t *>(text.utf16()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
    hb_buffer_set_language(buffer, hb_language_get_default());
    // Qt asks for kerning by the font's setting (on) and nothing else.
    const hb_feature_t kerning{HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    static const char *const shapers[] = {"ot", "fallback", nullptr};
    if (!hb_shape_full(shaper->hb_font, buffer, &kerning, 1, shapers)) return std::nullopt;
    // Qt takes the glyphs in reading order and places them leftwards from
    // the word's width.
    hb_buffer_reverse(buffer);
    unsigned int count = 0;
    const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    if (count == 0) return std::nullopt;
    std::int64_t width = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // A letter the face lacks: Qt takes another font for it.
        if (infos[i].codepoint == 0) return std::nullopt;
        width += positions[i].x_advance;
    }
    if (width < 0 || width > std::numeric_limits<std::int32_t>::max() / 4) return std::nullopt;
    ShapedWord word;
    word.glyphs.reserve(count);
    std::int64_t x = width;
    // Qt measures the overhang of the first glyph of the last character's cluster.
    std::uint32_t last_cluster = infos[0].cluster;
    std::uint32_t last_glyph = infos[0].codepoint;
    for (unsigned int i = 0; i < count; ++i) {
        x -= positions[i].x_advance;
        word.glyphs.push_back(ShapedWord::Glyph{infos[i].codepoint,
                                                static_cast<std::int32_t>(x + positions[i].x_offset),
                                                static_cast<std::int32_t>(positions[i].y_offset)});
        if (infos[i].cluster > last_cluster) {
            last_cluster = infos[i].cluster;
            last_glyph = infos[i].codepoint;
        }
    }
    const std::int32_t overhang = glyph_overhang(*shaper, last_glyph, local);
    if (overhang == WordShaper::kUnknown) return std::nullopt;
    word.face = shaper->face;
    word.width = static_cast<std::int32_t>(width);
    word.overhang = overhang;
    word.ascent = shaper->ascent;
    word.descent = shaper->descent;
    word.composable = true;
    context.count_word_shaped_directly();
    return word;
}

std::shared_ptr<const ShapedWord> cached_word(FontContext &context, const QString &text, qsizetype from,
                                              qsizetype length, bool bold, bool rtl, LocalFace &local) {
    // This thread's own key, as the composing buffers above.
    thread_local std::u16string key;
    if (key.capacity() > 1024) std::u16string().swap(key);
    key.clear();
    key.push_back(static_cast<char16_t>((bold ? 1 : 0) | (rtl ? 2 : 0)));
    key.append(reinterpret_cast<const char16_t *>(text.constData()) + from, static_cast<std::size_t>(length));
    WordCache &cache = context.word_cache();
    if (auto hit = cache.find(key)) return hit;
    const QString piece = text.mid(from, length);
    std::optional<ShapedWord> direct = rtl ? shape_word_directly(context, piece, bold, local) : std::nullopt;
    auto word =
        std::make_shared<const ShapedWord>(direct                         ? std::move(*direct)
                                           : piece == QStringLiteral(" ") ? shape_space(context, bold)
                                                                          : shape_word(context, piece, bold, rtl));
    cache.insert(key, word);
    return word;
}

// The text's pieces placed on one line, in drawing order (items in visual
// order, each item's words in reading order, as Qt hands out glyph runs).
// Needs font_system_mutex and glyph_cache_mutex. Empty when the text is not
// made of composable words.
struct ComposedLine {
    std::vector<Piece> pieces;
    std::int32_t width = 0; // what Qt's line measures: the advances and the last word's overhang
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
};

std::optional<ComposedLine> compose_line(FontContext &context, const QString &text, bool bold, LocalFace &local) {
    ComposeScratch &scratch = compose_scratch();
    if (!bidi_levels(text, scratch)) return std::nullopt;
    const std::vector<std::uint8_t> *levels = &scratch.levels;
    ComposedLine line;
    const qsizetype n = text.size();
    line.pieces.reserve(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n;) {
        const std::uint8_t level = (*levels)[static_cast<std::size_t>(i)];
        const bool rtl = level % 2;
        qsizetype end = i + 1;
        if (rtl && text[i] != u' ') {
            while (end < n && text[end] != u' ' && (*levels)[static_cast<std::size_t>(end)] == level)
                ++end;
            // A word starts with its letter; a leading sign would shape in
            // another script alone than after the words before it.
            const auto d = text[i].direction();
            if (d != QChar::DirAL && d != QChar::DirR) return std::nullopt;
        } else if (!rtl && text[i] != u' ') {
            if (!is_number_character(text[i].unicode())) return std::nullopt;
            // Signs next to each other may kern ("//"): they shape as one.
            if (is_number_sign(text[i].unicode()))
                while (end < n && is_number_sign(text[end].unicode()) &&
                       (*levels)[static_cast<std::size_t>(end)] == level)
                    ++end;
        }
        line.pieces.push_back(Piece{i, end - i, level, nullptr, 0});
        i = end;
    }
    std::vector<std::uint8_t> &piece_levels = scratch.piece_levels;
    piece_levels.clear();
    for (Piece &piece : line.pieces) {
        piece.word = cached_word(context, text, piece.from, piece.length, bold, piece.level % 2, local);
        if (!piece.word->composable) return std::nullopt;
        piece_levels.push_back(piece.level);
        line.ascent = std::max(line.ascent, piece.word->ascent);
        line.descent = std::max(line.descent, piece.word->descent);
    }
    std::int64_t x = 0;
    visual_order(piece_levels, scratch.order);
    for (std::size_t v : scratch.order) {
        line.pieces[v].x = static_cast<std::int32_t>(x);
        x += line.pieces[v].word->width;
        if (x > std::numeric_limits<std::int32_t>::max() / 2) return std::nullopt;
    }
    line.width = static_cast<std::int32_t>(x) + line.pieces.back().word->overhang;
    // Items (runs of one level) left to right; inside one, reading order.
    std::vector<std::pair<std::int32_t, std::size_t>> &items = scratch.items; // leftmost x, first piece
    items.clear();
    for (std::size_t p = 0; p < line.pieces.size(); ++p) {
        if (p > 0 && line.pieces[p].level == line.pieces[p - 1].level) {
            items.back().first = std::min(items.back().first, line.pieces[p].x);
            continue;
        }
        items.emplace_back(line.pieces[p].x, p);
    }
    std::sort(items.begin(), items.end());
    std::vector<Piece> &ordered = scratch.ordered;
    ordered.clear();
    for (const auto &[left, first] : items)
        for (std::size_t p = first; p < line.pieces.size() && line.pieces[p].level == line.pieces[first].level; ++p)
            ordered.push_back(std::move(line.pieces[p]));
    line.pieces.swap(ordered);
    ordered.clear();
    return line;
}

// The composed line, or false when the text must be laid out whole.
bool shape_composed(FontContext &context, const QString &text, float font_size, float line_height, float layout_width,
                    bool bold, bool right, bool centre, TextGlyphs &shaped) {
    LocalFace local(context, bold);
    const std::optional<ComposedLine> line = compose_line(context, text, bold, local);
    if (!line) return false;
    const qreal scale = static_cast<qreal>(font_size) / kShapingPixelSize;
    const qreal width_at_shaping_size = std::max<qreal>(0.0, std::isfinite(layout_width) ? layout_width : 0.0f) / scale;
    // Well clear of the width: Qt breaks a line somewhat before its glyphs'
    // advances reach it (overhanging ink counts).
    if (static_cast<qreal>(line->width) / kFixedOne + kShapingPixelSize / 2 >
        std::min(width_at_shaping_size, kUnlimitedWidth))
        return false;

    std::int64_t left = std::numeric_limits<std::int64_t>::max();
    std::size_t glyphs = 0;
    for (const Piece &piece : line->pieces) {
        glyphs += piece.word->glyphs.size();
        for (const ShapedWord::Glyph &g : piece.word->glyphs)
            left = std::min<std::int64_t>(left, piece.x + g.x);
    }
    shaped.glyphs.reserve(glyphs);

    const double line_px = line_height;
    const double offset =
        line_offset(static_cast<qreal>(line->width) / kFixedOne * scale, shaped.clip_width, right, centre);
    const qreal ascent_r = static_cast<qreal>(line->ascent) / kFixedOne;
    const double ascent = ascent_r * scale;
    const double descent = static_cast<qreal>(line->descent) / kFixedOne * scale;
    const double baseline_f = (line_px - (ascent + descent)) / 2.0 + ascent;
    const std::int64_t baseline = i32(baseline_f);
    shaped.height = std::max(u32(std::ceil(line_px)), shaped.height);

    GlyphPlacer placer(context, font_size, shaped.clip_width, shaped);
    const qreal left_r = static_cast<qreal>(left) / kFixedOne;
    for (const Piece &piece : line->pieces) {
        for (const ShapedWord::Glyph &g : piece.word->glyphs) {
            const qreal x = static_cast<qreal>(piece.x + g.x) / kFixedOne;
            const qreal y = static_cast<qreal>(line->ascent + g.y) / kFixedOne;
            const auto placed = placer.place([&local, face = piece.word->face] { return local.get(face); }, false,
                                             piece.word->face, g.index, x - left_r, offset, y - ascent_r, baseline);
            if (placed == GlyphPlacer::Placed::Full) {
                saturate(shaped);
                return true;
            }
            if (placed == GlyphPlacer::Placed::NoFace) { // this thread lays the face out otherwise: Qt's way
                shaped.glyphs.clear();
                shaped.inked = 0;
                shaped.ink_bottom = 0;
                return false;
            }
        }
    }
    return true;
}

// A cache key built in this thread's own string, kept from one text to the
// next (most texts of a receipt are found, and their keys were allocated for
// nothing); one grown past a few kilobytes by a long text is let go.
std::string &reused_key() {
    thread_local std::string key;
    if (key.capacity() > 4096) std::string().swap(key);
    key.clear();
    return key;
}

template <class T>
void append_bytes(std::string &out, const T &value) {
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

TextGlyphs shape_uncached(FontContext &context, std::string_view text, float font_size, float line_height,
                          float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre,
                          bool compose) {
    TextGlyphs shaped;
    shaped.clip_width = clip_width;
    shaped.height = u32(std::ceil(line_height));
    if (!(font_size > 0.0f) || !std::isfinite(font_size) || !std::isfinite(line_height)) return shaped;

    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::unique_lock system_lock(context.font_system_mutex);
    std::unique_lock cache_lock(context.glyph_cache_mutex);
    if (compose && shape_composed(context, string, font_size, line_height, layout_width, bold, right, centre, shaped))
        return shaped;
    shape_by_layout(context, string, font_size, line_height, layout_width, bold, right, centre, shaped);
    return shaped;
}

} // namespace

std::shared_ptr<const TextGlyphs> shape_glyphs(FontContext &context, std::string_view text, float font_size,
                                               float line_height, float layout_width, bool bold,
                                               std::uint32_t clip_width, bool right, bool centre) {
    std::string &key = reused_key();
    append_bytes(key, font_size);
    append_bytes(key, line_height);
    append_bytes(key, layout_width);
    append_bytes(key, clip_width);
    key.push_back(static_cast<char>((bold ? 1 : 0) | (right ? 2 : 0) | (centre ? 4 : 0)));
    key.append(text);
    {
        std::lock_guard lock(context.shaped_cache_mutex);
        if (auto hit = context.shaped_cache().find(key)) return hit;
    }
    auto shaped = std::make_shared<const TextGlyphs>(
        shape_uncached(context, text, font_size, line_height, layout_width, bold, clip_width, right, centre, true));
    std::lock_guard lock(context.shaped_cache_mutex);
    context.shaped_cache().insert(key, shaped);
    return shaped;
}

ShapedText shape_text(FontContext &context, std::string_view text, float font_size, float line_height,
                      float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre) {
    return pixels_of(
        *shape_glyphs(context, text, font_size, line_height, layout_width, bold, clip_width, right, centre));
}

ShapedText shape_text_whole(FontContext &context, std::string_view text, float font_size, float line_height,
                            float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre) {
    return pixels_of(
        shape_uncached(context, text, font_size, line_height, layout_width, bold, clip_width, right, centre, false));
}

namespace {

// The width at the shaping size of a trimmed, non-empty text.
double measure_unscaled(FontContext &context, const QString &trimmed, bool bold) {
    std::unique_lock system_lock(context.font_system_mutex);
    {
        // The cached words are shared with shaping and guarded by the glyph
        // cache's lock: read without it they race a shaping thread's insert.
        std::unique_lock cache_lock(context.glyph_cache_mutex);
        LocalFace local(context, bold);
        if (const std::optional<ComposedLine> line = compose_line(context, trimmed, bold, local))
            return static_cast<double>(static_cast<qreal>(line->width) / kFixedOne);
    }
    const QFont font = context.shaping_font(bold);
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
            widest = std::max(widest, static_cast<double>(tl.naturalTextWidth()));
        }
        layout.endLayout();
    }
    return widest;
}

} // namespace

float measure_text(FontContext &context, std::string_view text, float font_size, bool bold) {
    if (!(font_size > 0.0f) || !std::isfinite(font_size)) return 0.0f;
    // Nothing but ASCII white space measures 0 without any lock; other
    // white space is trimmed below, with the same answer.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); })) return 0.0f;
    // Widths scale with the size (shaping is unhinted), so one entry serves
    // every size.
    const qreal scale = static_cast<qreal>(font_size) / kShapingPixelSize;
    std::string &key = reused_key();
    key.push_back(bold ? '\1' : '\0');
    key.append(text);
    {
        std::lock_guard lock(context.shaped_cache_mutex);
        if (const std::optional<double> width = context.measure_cache().find(key))
            return static_cast<float>(std::max(0.0, *width * scale));
    }
    const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    const double width = trimmed.isEmpty() ? 0.0 : measure_unscaled(context, trimmed, bold);
    {
        std::lock_guard lock(context.shaped_cache_mutex);
        context.measure_cache().insert(key, width);
    }
    return static_cast<float>(std::max(0.0, width * scale));
}

} // namespace qiro::agent::receipts

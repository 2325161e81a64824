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

// Blends one glyph into the text's pixels: `px` is its pen position in
// output pixels, `y_from_ascent` its vertical offset in shaping pixels.
// False when the text holds too many pixels (then marked as refused).
bool draw_glyph(GlyphCache &cache, ShapedText &shaped, const QRawFont &raw, bool face_missing, std::uint32_t face,
                quint32 glyph_index, double px, double y_from_ascent, std::int64_t baseline, float font_size,
                qreal scale, std::uint32_t clip_width) {
    const double quarters = std::round(px * 4.0);
    if (!(std::fabs(quarters) < 4.0e9)) return true;
    const auto q = static_cast<std::int64_t>(quarters);
    const std::int64_t ix = (q >= 0) ? q / 4 : -((-q + 3) / 4);
    const int phase = static_cast<int>(q - ix * 4);
    const std::int64_t dy = std::llround(y_from_ascent * scale);

    // Every missing letter draws the same box.
    const quint32 glyph = face_missing ? 0 : glyph_index;
    const GlyphCacheKey key{face, glyph, float_bits(font_size), static_cast<std::uint8_t>(phase)};
    std::shared_ptr<const GlyphImage> image = cache.find(key);
    if (!image) {
        image = rasterise_glyph(raw, glyph, scale, phase);
        cache.insert(key, image);
    }
    if (image->width == 0) return true;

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
            shaped.pixels.push_back(CoveragePixel{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), row[c]});
        }
    }
    if (shaped.pixels.size() > kMaxShapedPixels) {
        shaped.pixels.clear();
        shaped.pixels.shrink_to_fit();
        shaped.height = std::numeric_limits<std::uint32_t>::max();
        return false;
    }
    return true;
}

struct PlacedLine {
    QTextLayout *layout = nullptr;
    int index = 0;
    double top = 0.0; // in output pixels
};

} // namespace

namespace {

ShapedText shape_uncached(FontContext &context, std::string_view text, float font_size, float line_height,
                          float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre,
                          bool words_allowed, bool *by_words);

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
    bool by_words = false;
    auto shaped = std::make_shared<ShapedText>(shape_uncached(context, text, font_size, line_height, layout_width, bold,
                                                              clip_width, right, centre, true, &by_words));
    ShapedText out = *shaped;
    // A text with figures put together from shaped words (an amount, an
    // order number) rarely comes again and is cheap to put together again:
    // it does not push the names and labels out of the cache.
    if (by_words) {
        const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        if (std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); })) return out;
    }
    std::lock_guard lock(context.shaped_cache_mutex);
    context.shaped_cache().insert(key, std::move(shaped));
    return out;
}

namespace {

// ---------------------------------------------------------------- words
// Most receipt texts are one line of words: item names, amounts, labels.
// Those are put together from words shaped once (digits one by one) in the
// order the bidi rules give whole words, with the same pen positions the
// whole line would get. Anything else (several lines, wrapping, brackets or
// punctuation that take their direction from their neighbours, tabs, runs of
// spaces) is laid out whole.

enum class WordKind { Rtl, Ltr, Number };

struct WordToken {
    QString text;
    WordKind kind = WordKind::Ltr;
};

bool is_digit_direction(QChar::Direction d) { return d == QChar::DirEN || d == QChar::DirAN; }

std::optional<WordKind> word_kind(QStringView word) {
    bool rtl = false, ltr = false, digits = false, other = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        if (c.isSurrogate() || c.category() == QChar::Other_Control) return std::nullopt;
        const QChar::Direction d = c.direction();
        if (d == QChar::DirAL || d == QChar::DirR)
            rtl = true;
        else if (d == QChar::DirL)
            ltr = true;
        else if (is_digit_direction(d))
            digits = true;
        else if (d == QChar::DirCS) {
            // A separator counts with the number only between two digits.
            if (i == 0 || i + 1 == word.size() || !is_digit_direction(word[i - 1].direction()) ||
                !is_digit_direction(word[i + 1].direction()))
                return std::nullopt;
            other = true;
        } else if (d != QChar::DirNSM && d != QChar::DirBN)
            return std::nullopt;
    }
    if (rtl + ltr + digits != 1) return std::nullopt;
    if (other && !digits) return std::nullopt;
    if (rtl) return WordKind::Rtl;
    if (ltr) return WordKind::Ltr;
    return WordKind::Number;
}

std::optional<std::vector<WordToken>> split_words(const QString &text) {
    if (text.isEmpty() || text.front() == u' ' || text.back() == u' ') return std::nullopt;
    std::vector<WordToken> words;
    for (const QStringView part : QStringView(text).split(u' ')) {
        if (part.isEmpty()) return std::nullopt; // two spaces in a row
        const auto kind = word_kind(part);
        if (!kind) return std::nullopt;
        words.push_back(WordToken{part.toString(), *kind});
    }
    return words;
}

// Bidi levels of the words and the spaces between them, the rules applied to
// whole words; then the visual order. Needs a strong word to set the
// paragraph's direction unless there is one word only.
std::optional<std::vector<int>> visual_order(const std::vector<WordToken> &words, std::vector<int> &levels) {
    const std::size_t n = words.size();
    int paragraph = -1;
    for (const WordToken &w : words)
        if (w.kind != WordKind::Number) {
            paragraph = w.kind == WordKind::Rtl ? 1 : 0;
            break;
        }
    if (paragraph < 0) {
        if (n != 1) return std::nullopt;
        paragraph = 0;
    }
    // Each word's resolved strong side (true: right-to-left) and level.
    std::vector<bool> rtl_side(n);
    std::vector<int> word_level(n);
    bool last_strong_rtl = paragraph == 1;
    for (std::size_t i = 0; i < n; ++i) {
        switch (words[i].kind) {
        case WordKind::Rtl:
            rtl_side[i] = true;
            word_level[i] = 1;
            last_strong_rtl = true;
            break;
        case WordKind::Ltr:
            rtl_side[i] = false;
            word_level[i] = paragraph == 0 ? 0 : 2;
            last_strong_rtl = false;
            break;
        case WordKind::Number:
            // After a left-to-right letter a number is left-to-right text;
            // otherwise it stays a number, drawn left to right above it.
            rtl_side[i] = last_strong_rtl;
            word_level[i] = last_strong_rtl ? 2 : (paragraph == 0 ? 0 : 2);
            break;
        }
    }
    // Tokens: word, space, word, ...; a space between two sides that agree
    // takes theirs, else the paragraph's.
    levels.assign(2 * n - 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        levels[2 * i] = word_level[i];
        if (i + 1 == n) break;
        const bool rtl = rtl_side[i] == rtl_side[i + 1] ? rtl_side[i] : paragraph == 1;
        levels[2 * i + 1] = rtl ? 1 : (paragraph == 0 ? 0 : 2);
    }
    std::vector<int> order(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    const int highest = *std::max_element(levels.begin(), levels.end());
    for (int level = highest; level >= 1; --level) {
        std::size_t i = 0;
        while (i < order.size()) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && levels[order[j]] >= level)
                ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

std::shared_ptr<const ShapedWord> shape_word(FontContext &context, const QFont &font, const QString &word, bool bold) {
    const QString key = (bold ? QStringLiteral("b|") : QStringLiteral("r|")) + word;
    if (auto hit = context.shaped_words().find(key)) return hit;
    auto shaped = std::make_shared<ShapedWord>();
    QTextLayout layout(word, font);
    layout.setTextOption(text_option());
    layout.beginLayout();
    QTextLine tl = layout.createLine();
    if (tl.isValid()) tl.setLineWidth(kUnlimitedWidth);
    layout.endLayout();
    if (!tl.isValid() || layout.lineCount() != 1) return nullptr;
    // A lone space has no natural width (it trails); its advance is what
    // it adds between two words.
    shaped->advance = tl.horizontalAdvance();
    shaped->overhang = std::max(0.0, tl.naturalTextWidth() - shaped->advance);
    shaped->ascent = tl.ascent();
    shaped->descent = tl.descent();
    for (const QGlyphRun &run : tl.glyphRuns()) {
        ShapedWordRun out;
        out.font = run.rawFont();
        out.glyphs = run.glyphIndexes();
        out.positions = run.positions();
        for (QPointF &p : out.positions)
            p = QPointF(p.x() - tl.x(), p.y() - tl.ascent());
        shaped->runs.push_back(std::move(out));
    }
    context.shaped_words().insert(key, shaped);
    return shaped;
}

// A word as drawn: a number from its digits and separators one by one, so
// that every amount reuses the same few shapes.
struct WordPieces {
    std::vector<std::shared_ptr<const ShapedWord>> pieces; // left to right
    double advance = 0.0;
    double overhang = 0.0; // of its last letter
};

std::optional<WordPieces> word_pieces(FontContext &context, const QFont &font, const WordToken &word, bool bold) {
    WordPieces out;
    if (word.kind == WordKind::Number) {
        for (const QChar c : word.text) {
            auto piece = shape_word(context, font, QString(c), bold);
            if (!piece) return std::nullopt;
            out.advance += piece->advance;
            out.overhang = piece->overhang;
            out.pieces.push_back(std::move(piece));
        }
    } else {
        auto piece = shape_word(context, font, word.text, bold);
        if (!piece) return std::nullopt;
        out.advance = piece->advance;
        out.overhang = piece->overhang;
        out.pieces.push_back(std::move(piece));
    }
    return out;
}

// The word path of shape_uncached; none when the text needs the whole layout.
std::optional<ShapedText> shape_by_words(FontContext &context, const QString &text, float font_size, float line_height,
                                         qreal width_at_shaping_size, bool bold, std::uint32_t clip_width, bool right,
                                         bool centre) {
    const auto words = split_words(text);
    if (!words) return std::nullopt;
    std::vector<int> levels;
    const auto order = visual_order(*words, levels);
    if (!order) return std::nullopt;

    const QFont font = receipt_font(context, bold);
    const auto space = shape_word(context, font, QStringLiteral(" "), bold);
    if (!space) return std::nullopt;
    std::vector<WordPieces> pieces;
    pieces.reserve(words->size());
    double width = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    for (const WordToken &word : *words) {
        auto p = word_pieces(context, font, word, bold);
        if (!p) return std::nullopt;
        width += p->advance;
        for (const auto &piece : p->pieces) {
            ascent = std::max(ascent, piece->ascent);
            descent = std::max(descent, piece->descent);
        }
        pieces.push_back(std::move(*p));
    }
    // The natural width: every advance, and what the last letter (in
    // reading order) reaches past its own.
    width += static_cast<double>(words->size() - 1) * space->advance + pieces.back().overhang;
    if (words->size() > 1) {
        ascent = std::max(ascent, space->ascent);
        descent = std::max(descent, space->descent);
    }
    // Wider than the line: the whole layout wraps it.
    if (!(width < std::min(width_at_shaping_size, kUnlimitedWidth))) return std::nullopt;

    // Pen positions of the line, left to right.
    struct Placed {
        const ShapedWordRun *run;
        double x;
    };
    // Glyphs go out as the whole layout lists them (the blending of
    // overlapping ink rounds in that order): runs of one level left to
    // right, and inside a right-to-left run in reading order.
    std::vector<std::vector<Placed>> by_token(order->size());
    double pen = 0.0;
    for (const int token : *order) {
        std::vector<Placed> &out = by_token[static_cast<std::size_t>(token)];
        const std::vector<std::shared_ptr<const ShapedWord>> one_space{space};
        const auto &word_pieces_of = token % 2 == 1 ? one_space : pieces[static_cast<std::size_t>(token / 2)].pieces;
        for (const auto &piece : word_pieces_of) {
            for (const ShapedWordRun &run : piece->runs)
                out.push_back(Placed{&run, pen});
            pen += piece->advance;
        }
    }
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < order->size();) {
        std::size_t j = i;
        const int level = levels[static_cast<std::size_t>((*order)[i])];
        while (j < order->size() && levels[static_cast<std::size_t>((*order)[j])] == level)
            ++j;
        for (std::size_t k = 0; k < j - i; ++k) {
            const std::size_t at = level % 2 == 1 ? j - 1 - k : i + k;
            const auto &token = by_token[static_cast<std::size_t>((*order)[at])];
            placed.insert(placed.end(), token.begin(), token.end());
        }
        i = j;
    }

    ShapedText shaped;
    const double line = line_height;
    shaped.height = u32(std::ceil(line_height));
    qreal left_r = std::numeric_limits<qreal>::max();
    for (const Placed &p : placed)
        for (const QPointF &pos : p.run->positions)
            left_r = std::min(left_r, p.x + pos.x());
    if (left_r == std::numeric_limits<qreal>::max()) return shaped; // no glyphs

    const qreal scale = static_cast<qreal>(font_size) / kShapingPixelSize;
    const double line_width = width * scale;
    const double free = static_cast<double>(clip_width) - line_width;
    double offset = 0.0;
    if (centre)
        offset = std::max(free * 0.5, 0.0);
    else if (right && free > 0.0)
        offset = free;
    const double ascent_px = ascent * scale;
    const double descent_px = descent * scale;
    const double baseline_f = (line - (ascent_px + descent_px)) / 2.0 + ascent_px;
    const std::int64_t baseline = i32(baseline_f);

    std::unique_lock cache_lock(context.glyph_cache_mutex);
    GlyphCache &cache = context.glyph_cache();
    for (const Placed &p : placed) {
        const QRawFont &raw = p.run->font;
        const bool face_missing = !has_face(raw);
        const std::uint32_t face = context.face_id(face_name(raw));
        const QList<quint32> &indexes = p.run->glyphs;
        const QList<QPointF> &positions = p.run->positions;
        for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
            const double px = (p.x + positions[g].x() - left_r) * scale + offset;
            if (!draw_glyph(cache, shaped, raw, face_missing, face, indexes[g], px, positions[g].y(), baseline,
                            font_size, scale, clip_width))
                return shaped;
        }
    }
    return shaped;
}

ShapedText shape_uncached(FontContext &context, std::string_view text, float font_size, float line_height,
                          float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre,
                          bool words_allowed, bool *by_words) {
    std::unique_lock system_lock(context.font_system_mutex);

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
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (words_allowed) {
        if (auto from_words = shape_by_words(context, whole, font_size, line_height, width_at_shaping_size, bold,
                                             clip_width, right, centre)) {
            *by_words = true;
            return std::move(*from_words);
        }
    }
    std::unique_lock cache_lock(context.glyph_cache_mutex);
    const QStringList paras = paragraphs(whole);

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
                if (!draw_glyph(cache, shaped, raw, face_missing, face, indexes[g], px, positions[g].y() - tl.ascent(),
                                baseline, font_size, scale, clip_width))
                    return shaped;
            }
        }
    }
    return shaped;
}

} // namespace

ShapedText shape_text_whole(FontContext &context, std::string_view text, float font_size, float line_height,
                            float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre) {
    bool by_words = false;
    return shape_uncached(context, text, font_size, line_height, layout_width, bold, clip_width, right, centre, false,
                          &by_words);
}

float measure_text(FontContext &context, std::string_view text, float font_size, bool bold) {
    const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (trimmed.isEmpty()) return 0.0f;
    if (!(font_size > 0.0f) || !std::isfinite(font_size)) return 0.0f;

    std::unique_lock system_lock(context.font_system_mutex);
    const qreal scale = static_cast<qreal>(font_size) / kShapingPixelSize;
    const QFont font = receipt_font(context, bold);
    if (const auto words = split_words(trimmed)) {
        double width = 0.0;
        double overhang = 0.0;
        bool whole = true;
        for (const WordToken &word : *words) {
            const auto pieces = word_pieces(context, font, word, bold);
            if (!pieces) {
                whole = false;
                break;
            }
            width += pieces->advance;
            overhang = pieces->overhang;
        }
        const auto space = shape_word(context, font, QStringLiteral(" "), bold);
        if (whole && space) {
            width += static_cast<double>(words->size() - 1) * space->advance + overhang;
            return static_cast<float>(width * scale);
        }
    }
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

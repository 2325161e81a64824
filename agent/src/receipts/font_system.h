#pragma once

// The process's one font system for receipts: the embedded Vazirmatn faces
// in Qt's font database (HarfBuzz shaping, bidi, fallback to installed
// fonts) and a bounded cache of rasterised glyphs.

#include "receipts/shaped_text.h"

#include <QFont>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qiro::agent::receipts {

struct GlyphCacheKey {
    std::uint32_t face = 0; // FontContext::face_id
    std::uint32_t glyph = 0;
    std::uint32_t size_bits = 0; // the pixel size's float bits
    std::uint8_t phase = 0;      // quarter-pixel horizontal phase, 0..3

    bool operator==(const GlyphCacheKey &) const = default;
};

struct GlyphCacheKeyHash {
    std::size_t operator()(const GlyphCacheKey &k) const noexcept;
};

// Keys seen once lately, by their hash, so that a cache takes a key on its
// second sighting: texts and words that come once (a customer's name, an
// order's totals) then never push out the ones every receipt has. Of fixed
// size: a newer key may take an older one's place, which only delays that
// key's entry.
class SeenOnce {
public:
    // True when the key was seen before (which it then forgets); otherwise
    // remembers it.
    bool seen_before(std::size_t hash) {
        hash |= 1; // 0 marks a free place
        std::size_t &place = places_[hash % places_.size()];
        if (place == hash) {
            place = 0;
            return true;
        }
        place = hash;
        return false;
    }

private:
    std::array<std::size_t, 4096> places_{};
};

// Least recently used glyphs are dropped once the cache holds more than its
// byte budget, so a long-lived font system does not grow without bound.
class GlyphCache {
public:
    explicit GlyphCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    std::shared_ptr<const GlyphImage> find(const GlyphCacheKey &key);
    void insert(const GlyphCacheKey &key, std::shared_ptr<const GlyphImage> image);

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::size_t max_bytes() const { return max_bytes_; }
    std::uint64_t hits() const { return hits_; }
    std::uint64_t misses() const { return misses_; }

private:
    struct Entry {
        std::shared_ptr<const GlyphImage> image;
        std::size_t cost = 0;
        std::uint64_t used = 0; // the use count when last asked for
    };
    // Drops the least recently used glyphs (never the newest) down to three
    // quarters of the budget: a hit then only stamps its entry, where a list
    // kept in order cost a relinking on every glyph placed.
    void shrink(const GlyphCacheKey &newest);

    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
    std::uint64_t uses_ = 0;
    std::unordered_map<GlyphCacheKey, Entry, GlyphCacheKeyHash> entries_;
    // The entries found lately, by their hash, in one small array: a receipt
    // places the same few hundred glyphs over and over, and the map's look-up
    // reached nodes spread over the heap for each. Emptied whenever an entry
    // goes (the map keeps its nodes in place otherwise).
    struct Recent {
        GlyphCacheKey key;
        Entry *entry = nullptr;
        std::shared_ptr<const GlyphImage> image; // the entry's
        std::uint64_t used = 0;                  // the entry's stamp, kept here until it goes back
    };
    static constexpr std::size_t kRecentSlots = 1024;
    std::vector<Recent> recent_ = std::vector<Recent>(kRecentSlots);
};

// Texts already laid out, by everything that decides their pixels (the
// text, size, line height, widths, weight and alignment), as glyph images and
// their places. A hit costs no shaping and no glyph look-up; a miss is put
// together from the word cache below, so this cache only saves that step for
// the texts that repeat (labels, column titles, item names). Least recently
// used entries go once it holds more than its budget.
class ShapedTextCache {
public:
    explicit ShapedTextCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    std::shared_ptr<const TextGlyphs> find(const std::string &key);
    // Kept from the second time the text comes.
    void insert(const std::string &key, std::shared_ptr<const TextGlyphs> shaped);
    std::size_t bytes() const { return bytes_; }

private:
    SeenOnce seen_;
    struct Entry {
        std::string key;
        std::shared_ptr<const TextGlyphs> shaped;
        std::size_t cost = 0;
    };
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> lru_; // front: most recently used
    std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
};

// One word (or one digit or sign of a number) shaped at the shaping size,
// defined where texts are shaped.
struct ShapedWord;

// Words shaped once and placed again in every text that has them: a venue's
// item names, the templates' labels and the digits of every amount. Its size
// is counted in words, so it holds a whole menu whatever the orders are;
// least recently used words go past it (and are shaped again when they come
// back).
class WordCache {
public:
    explicit WordCache(std::size_t max_words) : max_words_(max_words) {}

    // Null when the word was never shaped (or went); a word that cannot be
    // put together with others is stored too, as such.
    std::shared_ptr<const ShapedWord> find(const std::u16string &key);
    // Kept from the second time the word comes. The last few words that came
    // once are held aside meanwhile: a text is often measured and then drawn,
    // and its new words would be shaped twice.
    void insert(const std::u16string &key, std::shared_ptr<const ShapedWord> word);
    std::size_t size() const { return entries_.size(); }
    std::size_t max_words() const { return max_words_; }
    std::uint64_t misses() const { return misses_; }

private:
    struct Entry {
        std::u16string key;
        std::shared_ptr<const ShapedWord> word;
    };
    void keep(const std::u16string &key, std::shared_ptr<const ShapedWord> word);

    SeenOnce seen_;
    std::size_t max_words_;
    std::uint64_t misses_ = 0;
    std::list<Entry> lru_; // front: most recently used
    std::unordered_map<std::u16string, std::list<Entry>::iterator> entries_;
    struct Aside {
        std::size_t hash = 0;
        Entry entry;
    };
    std::array<Aside, 16> aside_;
    std::size_t next_aside_ = 0;
};

// HarfBuzz's state for shaping new words in one weight directly, defined
// where texts are shaped.
struct WordShaper;
struct WordShaperDeleter {
    void operator()(WordShaper *shaper) const;
};

// Widths of measured texts at the shaping size, by weight and text: the
// layouts measure the same labels and names on every receipt. Bounded in
// texts; least recently used ones go past it.
class MeasureCache {
public:
    explicit MeasureCache(std::size_t max_texts) : max_texts_(max_texts) {}

    std::optional<double> find(const std::string &key);
    void insert(const std::string &key, double width);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string key;
        double width = 0.0;
    };
    std::size_t max_texts_;
    std::list<Entry> lru_; // front: most recently used
    std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
};

class FontContext {
public:
    static constexpr std::size_t kDefaultShapedCacheBytes = 2u * 1024 * 1024;
    static constexpr std::size_t kDefaultGlyphCacheBytes = 8u * 1024 * 1024;
    // A menu of several hundred items, with their words in both weights, the
    // templates' labels and the digits and signs of amounts; a few hundred
    // bytes a word.
    static constexpr std::size_t kDefaultWordCacheWords = 8192;
    static constexpr std::size_t kDefaultMeasureCacheTexts = 4096;

    // Registers the embedded faces (once per process). Needs a QGuiApplication.
    explicit FontContext(std::size_t glyph_cache_bytes = kDefaultGlyphCacheBytes,
                         std::size_t word_cache_words = kDefaultWordCacheWords);

    // Family the receipts are set in.
    const std::string &family() const { return family_; }

    // Texts are shaped at one fixed pixel size and scaled: unhinted shaping is
    // linear in the size, and Qt then keeps one font engine per face instead
    // of one per size a payload may ask for.
    static constexpr int kShapingPixelSize = 128;
    // The receipts' font at the shaping size, made once: a font made anew
    // looks its face up again on every text. Used under font_system_mutex.
    const QFont &shaping_font(bool bold) const { return bold ? bold_ : regular_; }

    // Lock order: font_system_mutex, then glyph_cache_mutex.
    std::mutex font_system_mutex;
    std::mutex glyph_cache_mutex;

    // Guarded by font_system_mutex.
    WordCache &word_cache() { return words_; }
    // Made on first use; guarded by font_system_mutex.
    std::unique_ptr<WordShaper, WordShaperDeleter> &word_shaper(bool bold) { return word_shapers_[bold ? 1 : 0]; }
    // Words shaped by HarfBuzz directly rather than laid out by Qt.
    std::uint64_t words_shaped_directly() const { return words_shaped_directly_; }
    void count_word_shaped_directly() { ++words_shaped_directly_; }

    // Guarded by glyph_cache_mutex.
    GlyphCache &glyph_cache() { return cache_; }
    // A small id per distinct face seen (embedded or fallback); guarded by
    // glyph_cache_mutex.
    std::uint32_t face_id(const std::string &face_name);

    // Taken alone (never with the two above held).
    std::mutex shaped_cache_mutex;
    // Guarded by shaped_cache_mutex.
    ShapedTextCache &shaped_cache() { return shaped_; }
    MeasureCache &measure_cache() { return measures_; }

private:
    std::string family_;
    QFont regular_;
    QFont bold_;
    GlyphCache cache_;
    std::unordered_map<std::string, std::uint32_t> face_ids_;
    ShapedTextCache shaped_{kDefaultShapedCacheBytes};
    MeasureCache measures_{kDefaultMeasureCacheTexts};
    WordCache words_;
    std::unique_ptr<WordShaper, WordShaperDeleter> word_shapers_[2];
    std::uint64_t words_shaped_directly_ = 0;
};

// The shared font system of the process: built on the first call, the same
// handle afterwards. Needs a QGuiApplication.
std::shared_ptr<FontContext> build_font_system();

} // namespace qiro::agent::receipts

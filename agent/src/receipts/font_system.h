#pragma once

// The process's one font system for receipts: the embedded Vazirmatn faces
// in Qt's font database (HarfBuzz shaping, bidi, fallback to installed
// fonts) and a bounded cache of rasterised glyphs.

#include "receipts/shaped_text.h"
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qiro::agent::receipts {

// Antialiased 8-bit coverage of one glyph, placed relative to its pen
// position on the baseline.
struct GlyphImage {
    std::int32_t left = 0;
    std::int32_t top = 0; // offset of the first row from the baseline (negative: above)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> coverage;
};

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
        GlyphCacheKey key;
        std::shared_ptr<const GlyphImage> image;
        std::size_t cost = 0;
    };
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
    std::list<Entry> lru_; // front: most recently used
    std::unordered_map<GlyphCacheKey, std::list<Entry>::iterator, GlyphCacheKeyHash> entries_;
};

// Texts already shaped, by everything that decides their pixels (the text,
// size, line height, widths, weight and alignment). Receipts repeat most of
// their texts (labels, column titles, item names, prices), and shaping is
// most of a render's time. Least recently used entries go once the cache
// holds more than its budget.
class ShapedTextCache {
public:
    explicit ShapedTextCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    std::shared_ptr<const ShapedText> find(const std::string &key);
    void insert(const std::string &key, std::shared_ptr<const ShapedText> shaped);
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const ShapedText> shaped;
        std::size_t cost = 0;
    };
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> lru_; // front: most recently used
    std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
};

class FontContext {
public:
    static constexpr std::size_t kDefaultShapedCacheBytes = 16u * 1024 * 1024;
    static constexpr std::size_t kDefaultGlyphCacheBytes = 8u * 1024 * 1024;

    // Registers the embedded faces (once per process). Needs a QGuiApplication.
    explicit FontContext(std::size_t glyph_cache_bytes = kDefaultGlyphCacheBytes);

    // Family the receipts are set in.
    const std::string &family() const { return family_; }

    // Lock order: font_system_mutex, then glyph_cache_mutex.
    std::mutex font_system_mutex;
    std::mutex glyph_cache_mutex;

    // Guarded by glyph_cache_mutex.
    GlyphCache &glyph_cache() { return cache_; }
    // A small id per distinct face seen (embedded or fallback); guarded by
    // glyph_cache_mutex.
    std::uint32_t face_id(const std::string &face_name);

    // Taken alone (never with the two above held).
    std::mutex shaped_cache_mutex;
    // Guarded by shaped_cache_mutex.
    ShapedTextCache &shaped_cache() { return shaped_; }

private:
    std::string family_;
    GlyphCache cache_;
    std::unordered_map<std::string, std::uint32_t> face_ids_;
    ShapedTextCache shaped_{kDefaultShapedCacheBytes};
};

// The shared font system of the process: built on the first call, the same
// handle afterwards. Needs a QGuiApplication.
std::shared_ptr<FontContext> build_font_system();

} // namespace qiro::agent::receipts

#include "receipts/font_system.h"

#include "common/fonts/fonts.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <stdexcept>

namespace qiro::agent::receipts {

Q_LOGGING_CATEGORY(lcReceiptFonts, "qiro_print_agent_lib::receipts::fonts")

std::size_t GlyphCacheKeyHash::operator()(const GlyphCacheKey &k) const noexcept {
    std::uint64_t h = k.face;
    h = h * 0x9E3779B97F4A7C15ull ^ k.glyph;
    h = h * 0x9E3779B97F4A7C15ull ^ k.size_bits;
    h = h * 0x9E3779B97F4A7C15ull ^ k.phase;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

std::shared_ptr<const GlyphImage> GlyphCache::find(const GlyphCacheKey &key) {
    Recent &recent = recent_[GlyphCacheKeyHash{}(key) % kRecentSlots];
    if (recent.entry == nullptr || !(recent.key == key)) {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            ++misses_;
            return nullptr;
        }
        if (recent.entry) recent.entry->used = std::max(recent.entry->used, recent.used);
        recent = Recent{key, &it->second, it->second.image, 0};
    }
    ++hits_;
    recent.used = ++uses_;
    return recent.image;
}

void GlyphCache::insert(const GlyphCacheKey &key, std::shared_ptr<const GlyphImage> image) {
    const std::size_t cost =
        sizeof(GlyphCacheKey) + sizeof(Entry) + sizeof(GlyphImage) + (image ? image->coverage.size() : 0);
    auto [it, inserted] = entries_.try_emplace(key);
    if (!inserted) bytes_ -= it->second.cost;
    it->second = Entry{std::move(image), cost, ++uses_};
    // A slot that had the entry's former image has it no longer.
    if (Recent &recent = recent_[GlyphCacheKeyHash{}(key) % kRecentSlots]; recent.entry == &it->second)
        recent = Recent{};
    bytes_ += cost;
    if (bytes_ > max_bytes_) shrink(key);
}

void GlyphCache::shrink(const GlyphCacheKey &newest) {
    // The stamps of the entries found lately go back to them first.
    for (Recent &recent : recent_)
        if (recent.entry) recent.entry->used = std::max(recent.entry->used, recent.used);
    std::fill(recent_.begin(), recent_.end(), Recent{});
    std::vector<std::pair<std::uint64_t, GlyphCacheKey>> by_use;
    by_use.reserve(entries_.size());
    for (const auto &[key, entry] : entries_)
        by_use.emplace_back(entry.used, key);
    std::sort(by_use.begin(), by_use.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[used, key] : by_use) {
        if (bytes_ <= max_bytes_ / 4 * 3) break;
        if (key == newest) continue;
        auto it = entries_.find(key);
        bytes_ -= it->second.cost;
        entries_.erase(it);
    }
}

std::shared_ptr<const TextGlyphs> ShapedTextCache::find(const std::string &key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->shaped;
}

void ShapedTextCache::insert(const std::string &key, std::shared_ptr<const TextGlyphs> shaped) {
    const std::size_t cost = sizeof(Entry) + sizeof(TextGlyphs) + 2 * key.size() +
                             (shaped ? shaped->glyphs.size() * sizeof(PlacedGlyph) : 0);
    if (cost > max_bytes_ / 8) return; // one huge text must not flush the others
    if (!seen_.seen_before(std::hash<std::string>{}(key))) return;
    if (auto it = entries_.find(key); it != entries_.end()) {
        bytes_ -= it->second->cost;
        lru_.erase(it->second);
        entries_.erase(it);
    }
    lru_.push_front(Entry{key, std::move(shaped), cost});
    entries_.emplace(key, lru_.begin());
    bytes_ += cost;
    while (bytes_ > max_bytes_ && lru_.size() > 1) {
        const Entry &last = lru_.back();
        bytes_ -= last.cost;
        entries_.erase(last.key);
        lru_.pop_back();
    }
}

std::shared_ptr<const ShapedWord> WordCache::find(const std::u16string &key) {
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->word;
    }
    const std::size_t hash = std::hash<std::u16string>{}(key);
    for (Aside &aside : aside_) {
        if (!aside.entry.word || aside.hash != hash || aside.entry.key != key) continue;
        // Its second time: kept from now on.
        std::shared_ptr<const ShapedWord> word = std::move(aside.entry.word);
        aside = Aside{};
        seen_.seen_before(hash); // forgets it
        keep(key, word);
        return word;
    }
    ++misses_;
    return nullptr;
}

void WordCache::insert(const std::u16string &key, std::shared_ptr<const ShapedWord> word) {
    const std::size_t hash = std::hash<std::u16string>{}(key);
    if (!seen_.seen_before(hash)) {
        aside_[next_aside_] = Aside{hash, Entry{key, std::move(word)}};
        next_aside_ = (next_aside_ + 1) % aside_.size();
        return;
    }
    keep(key, std::move(word));
}

void WordCache::keep(const std::u16string &key, std::shared_ptr<const ShapedWord> word) {
    if (auto it = entries_.find(key); it != entries_.end()) {
        lru_.erase(it->second);
        entries_.erase(it);
    }
    lru_.push_front(Entry{key, std::move(word)});
    entries_.emplace(key, lru_.begin());
    while (entries_.size() > max_words_ && lru_.size() > 1) {
        entries_.erase(lru_.back().key);
        lru_.pop_back();
    }
}

std::optional<double> MeasureCache::find(const std::string &key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->width;
}

void MeasureCache::insert(const std::string &key, double width) {
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second->width = width;
        lru_.splice(lru_.begin(), lru_, it->second);
        return;
    }
    lru_.push_front(Entry{key, width});
    entries_.emplace(key, lru_.begin());
    while (entries_.size() > max_texts_ && lru_.size() > 1) {
        entries_.erase(lru_.back().key);
        lru_.pop_back();
    }
}

FontContext::FontContext(std::size_t glyph_cache_bytes, std::size_t word_cache_words)
    : cache_(glyph_cache_bytes), words_(word_cache_words) {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        throw std::logic_error("The receipt font system needs a QGuiApplication");
    QElapsedTimer timer;
    timer.start();
    // The window's faces come with the window.
    common::fonts::registerFonts(common::fonts::Faces::Receipt);
    family_ = common::fonts::kFamily;
    for (QFont *font : {&regular_, &bold_}) {
        *font = QFont(QString::fromStdString(family_));
        font->setPixelSize(kShapingPixelSize);
        font->setWeight(font == &bold_ ? QFont::Bold : QFont::Normal);
        font->setStyle(QFont::StyleNormal);
        font->setStretch(QFont::Unstretched);
        font->setHintingPreference(QFont::PreferNoHinting);
        font->setStyleStrategy(QFont::PreferOutline);
        font->setKerning(true);
    }
    qCDebug(lcReceiptFonts) << "Font system ready:" << QFontDatabase::families().size() << "families in"
                            << timer.elapsed() << "ms";
}

std::uint32_t FontContext::face_id(const std::string &face_name) {
    auto [it, inserted] = face_ids_.try_emplace(face_name, static_cast<std::uint32_t>(face_ids_.size()));
    return it->second;
}

std::shared_ptr<FontContext> build_font_system() {
    static std::mutex mutex;
    static std::shared_ptr<FontContext> shared;
    std::lock_guard lock(mutex);
    if (!shared) shared = std::make_shared<FontContext>();
    return shared;
}

} // namespace qiro::agent::receipts

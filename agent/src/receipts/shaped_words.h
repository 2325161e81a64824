#pragma once

// Words shaped once at the shaping size and reused in every text they occur
// in: a new order's receipt repeats the menu's item names and is made of the
// same ten digits, so only a word never seen before is shaped. The cache is
// bounded by the number of words (a menu's vocabulary), not by orders.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace qiro::agent::receipts {

struct ShapedWordRun {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions; // pen positions in shaping pixels, the word starting at x = 0
};

struct ShapedWord {
    std::vector<ShapedWordRun> runs;
    double advance = 0.0;  // shaping pixels, to the next word's pen position
    double overhang = 0.0; // ink past the advance when it ends a line (the natural width adds it)
    double ascent = 0.0;
    double descent = 0.0;
};

class ShapedWordCache {
public:
    explicit ShapedWordCache(std::size_t max_words) : max_words_(max_words) {}

    std::shared_ptr<const ShapedWord> find(const QString &key);
    void insert(const QString &key, std::shared_ptr<const ShapedWord> word);
    std::size_t size() const { return entries_.size(); }
    std::size_t max_words() const { return max_words_; }

private:
    struct Entry {
        QString key;
        std::shared_ptr<const ShapedWord> word;
    };
    std::size_t max_words_;
    std::list<Entry> lru_; // front: most recently used
    QHash<QString, std::list<Entry>::iterator> entries_;
};

} // namespace qiro::agent::receipts

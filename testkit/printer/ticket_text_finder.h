#pragma once

// Finds a text on a printed ticket by its dots. The text is set by the print
// agent's own shaping and rasteriser (same faces, size and weight, one line)
// and its exact dot pattern is looked for on the ticket: a match means those
// very glyphs were printed there, with no guessing at letters.
//
// Glyphs are placed at quarter-pixel phases, so a text's dots depend on where
// within a pixel its line starts. The agent starts a left-aligned line at a
// whole pixel and ends a right-aligned one at a whole pixel, so the dots of
// such a text are the same wherever it sits; a centred line can start on a
// whole or a half pixel, and both forms are tried.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

namespace qiro::testkit {

enum class TicketTextAlign { Left, Center, Right };

struct TicketTextStyle {
    float size = 18.0f; // pixels, after the printer's font scale
    bool bold = false;
    TicketTextAlign align = TicketTextAlign::Right;
};

class TicketTextFinder {
public:
    // A ticket as the printer simulator decodes it: a dot wherever grey < 128.
    explicit TicketTextFinder(const QImage &ticket);

    // The inked boxes of every place the text is printed, top to bottom.
    QList<QRect> find(const QString &text, const TicketTextStyle &style) const;
    bool contains(const QString &text, const TicketTextStyle &style) const { return !find(text, style).isEmpty(); }

    // The text's dots alone, cropped to its ink (black on white); `halfPixel`
    // starts the line half a pixel in (the other form of a centred line).
    // Needs a QGuiApplication.
    static QImage render(const QString &text, const TicketTextStyle &style, bool halfPixel = false);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    bool inkAt(int x, int y) const { return ink_[static_cast<std::size_t>(y) * width_ + x] != 0; }
    void findPattern(const QImage &pattern, QList<QRect> &out) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> ink_;
};

} // namespace qiro::testkit

#include "testkit/printer/ticket_text_finder.h"

#include "receipts/font_system.h"
#include "receipts/raster_canvas.h"
#include "receipts/text_shaper.h"

#include <algorithm>

namespace qiro::testkit {

namespace {

namespace receipts = qiro::agent::receipts;

// Wide enough for any one-line text; even, so a centred line starts on the
// same pixel phase as in an even-width cell.
constexpr std::uint32_t kClip = 4096;

receipts::Alignment toAlignment(TicketTextAlign align) {
    switch (align) {
    case TicketTextAlign::Left: return receipts::Alignment::Left;
    case TicketTextAlign::Center: return receipts::Alignment::Center;
    case TicketTextAlign::Right: break;
    }
    return receipts::Alignment::Right;
}

} // namespace

TicketTextFinder::TicketTextFinder(const QImage &ticket) : width_(ticket.width()), height_(ticket.height()) {
    const QImage grey = ticket.convertToFormat(QImage::Format_Grayscale8);
    ink_.resize(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < width_; ++x)
            ink_[static_cast<std::size_t>(y) * width_ + x] = row[x] < 128 ? 1 : 0;
    }
}

QImage TicketTextFinder::render(const QString &text, const TicketTextStyle &style, bool halfPixel) {
    const auto fonts = receipts::build_font_system();
    const QByteArray utf8 = text.toUtf8();
    const std::uint32_t clip = kClip + (halfPixel ? 1 : 0);
    const float line = style.size * 1.35f;
    const receipts::ShapedText shaped =
        receipts::shape_text(*fonts, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                             style.size, line, static_cast<float>(clip), style.bold, clip, toAlignment(style.align));
    if (shaped.pixels.empty() || shaped.height == 0 || shaped.height > 4096) return {};

    // Blended as the agent blends a text onto its canvas, then cut to 1 bit.
    receipts::ReceiptCanvas canvas(clip, shaped.height);
    receipts::blend_coverage(canvas, shaped, 0, 0);
    int left = int(canvas.width), right = -1, top = int(canvas.height), bottom = -1;
    for (std::uint32_t y = 0; y < canvas.height; ++y)
        for (std::uint32_t x = 0; x < canvas.width; ++x)
            if (canvas.at(x, y) < 128) {
                left = std::min(left, int(x));
                right = std::max(right, int(x));
                top = std::min(top, int(y));
                bottom = std::max(bottom, int(y));
            }
    if (right < 0) return {};
    QImage out(right - left + 1, bottom - top + 1, QImage::Format_Grayscale8);
    for (int y = 0; y < out.height(); ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x)
            row[x] = canvas.at(std::uint32_t(left + x), std::uint32_t(top + y)) < 128 ? 0 : 255;
    }
    return out;
}

void TicketTextFinder::findPattern(const QImage &pattern, QList<QRect> &out) const {
    const int pw = pattern.width(), ph = pattern.height();
    if (pw == 0 || ph == 0 || pw > width_ || ph > height_) return;
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(pw) * ph);
    for (int y = 0; y < ph; ++y) {
        const uchar *row = pattern.constScanLine(y);
        for (int x = 0; x < pw; ++x)
            dots[static_cast<std::size_t>(y) * pw + x] = row[x] < 128 ? 1 : 0;
    }
    // The first dot of the top row anchors each try; the box is cropped to
    // its ink, so the top row has one.
    const int anchor = int(std::find(dots.begin(), dots.begin() + pw, 1) - dots.begin());
    for (int y = 0; y + ph <= height_; ++y) {
        for (int x = 0; x + pw <= width_; ++x) {
            if (!inkAt(x + anchor, y)) continue;
            bool same = true;
            for (int py = 0; py < ph && same; ++py) {
                const std::uint8_t *want = dots.data() + static_cast<std::size_t>(py) * pw;
                const std::uint8_t *have = ink_.data() + static_cast<std::size_t>(y + py) * width_ + x;
                same = std::equal(want, want + pw, have);
            }
            if (same) out.push_back(QRect(x, y, pw, ph));
        }
    }
}

QList<QRect> TicketTextFinder::find(const QString &text, const TicketTextStyle &style) const {
    QList<QRect> found;
    findPattern(render(text, style, false), found);
    if (style.align == TicketTextAlign::Center) {
        QList<QRect> other;
        findPattern(render(text, style, true), other);
        for (const QRect &r : other)
            if (!found.contains(r)) found.push_back(r);
        std::sort(found.begin(), found.end(), [](const QRect &a, const QRect &b) {
            return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
        });
    }
    return found;
}

} // namespace qiro::testkit

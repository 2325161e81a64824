#include "testkit/printer/paper_roll.h"

#include <algorithm>

namespace qiro::testkit {

namespace {

using Kind = EscPosCommand::Kind;

constexpr uchar kWhite = 255;
constexpr uchar kBlack = 0;
constexpr uchar kTextGrey = 160;
constexpr uchar kBoldGrey = 64;

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(kWhite);
    return image;
}

QImage rasterPatch(const EscPosCommand &c) {
    const int mode = c.value & 0x03; // 48..51 mean the same as 0..3
    const int xMul = (mode & 1) ? 2 : 1;
    const int yMul = (mode & 2) ? 2 : 1;
    const int dots = c.bytesPerRow * 8;
    QImage image = blank(dots * xMul, c.rows * yMul);
    const QByteArray data = c.rasterData();
    const auto *bits = reinterpret_cast<const uchar *>(data.constData());
    for (int row = 0; row < c.rows; ++row) {
        const uchar *src = bits + qsizetype(row) * c.bytesPerRow;
        for (int sy = 0; sy < yMul; ++sy) {
            uchar *line = image.scanLine(row * yMul + sy);
            for (int x = 0; x < dots; ++x) {
                if (src[x / 8] & (0x80 >> (x % 8))) {
                    for (int sx = 0; sx < xMul; ++sx)
                        line[x * xMul + sx] = kBlack;
                }
            }
        }
    }
    return image;
}

// UTF-8 continuation bytes do not start a character.
int characterCount(const QByteArray &text) {
    return int(std::count_if(text.begin(), text.end(), [](char ch) { return (uchar(ch) & 0xC0) != 0x80; }));
}

} // namespace

bool PaperRoll::apply(const EscPosCommand &c) {
    switch (c.kind) {
    case Kind::Init:
        line_.clear();
        align_ = 0;
        emphasis_ = false;
        charSize_ = 0;
        return false;
    case Kind::Text: line_ << Run{c.bytes, emphasis_, ((charSize_ >> 4) & 7) + 1, (charSize_ & 7) + 1}; return false;
    case Kind::LineFeed: {
        const int height = lineHeight();
        flushLine();
        sheet_.y += height;
        return false;
    }
    case Kind::FeedLines:
        flushLine();
        sheet_.y += c.value * kLineHeightDots;
        return false;
    case Kind::FeedDots:
        flushLine();
        sheet_.y += c.value;
        return false;
    case Kind::Align: align_ = qBound(0, c.value, 2); return false;
    case Kind::Emphasis: emphasis_ = c.value != 0; return false;
    case Kind::CharSize: charSize_ = c.value; return false;
    case Kind::Raster: {
        // Lenient: text still waiting for LF is printed first instead of being dropped.
        flushLine();
        Patch patch{sheet_.y, 0, rasterPatch(c)};
        const int height = patch.image.height();
        sheet_.widestBand = qMax(sheet_.widestBand, patch.image.width());
        addPatch(std::move(patch));
        sheet_.y += height;
        return false;
    }
    case Kind::Cut: {
        flushLine();
        if (c.cutFeed > 0) sheet_.y += c.cutFeed;
        tickets_ << render(sheet_);
        sheet_ = Sheet{};
        return true;
    }
    case Kind::CarriageReturn:
    case Kind::RealtimeStatus:
    case Kind::TransmitStatus:
    case Kind::Unknown: return false;
    }
    return false;
}

QImage PaperRoll::uncut() const {
    if (sheet_.patches.isEmpty() && sheet_.y == 0) return {};
    return render(sheet_);
}

QImage PaperRoll::whole() const {
    QList<QImage> parts = tickets_;
    const QImage rest = uncut();
    if (!rest.isNull()) parts << rest;
    int width = 0;
    int height = 0;
    for (const auto &part : parts) {
        width = qMax(width, part.width());
        height += part.height();
    }
    if (width == 0 || height == 0) return {};
    QImage image = blank(width, height);
    int y = 0;
    for (const auto &part : parts) {
        for (int row = 0; row < part.height(); ++row)
            std::copy_n(part.constScanLine(row), part.width(), image.scanLine(y + row));
        y += part.height();
    }
    return image;
}

void PaperRoll::clear() { *this = PaperRoll{}; }

int PaperRoll::lineHeight() const {
    int height = kLineHeightDots;
    for (const auto &run : line_)
        height = qMax(height, kLineHeightDots * run.heightMul);
    return height;
}

void PaperRoll::flushLine() {
    if (line_.isEmpty()) return;
    int width = 0;
    for (const auto &run : line_)
        width += characterCount(run.text) * kCharWidthDots * run.widthMul;
    QImage image = blank(qMax(width, 1), lineHeight());
    int x = 0;
    for (const auto &run : line_) {
        const int cw = kCharWidthDots * run.widthMul;
        const int ch = kLineHeightDots * run.heightMul;
        const uchar grey = run.emphasis ? kBoldGrey : kTextGrey;
        for (char byte : run.text) {
            if ((uchar(byte) & 0xC0) == 0x80) continue;
            if (byte != ' ') {
                // Box on the baseline, one dot of margin around it.
                const int top = image.height() - ch + 1;
                for (int yy = top; yy < image.height() - 1; ++yy)
                    std::fill_n(image.scanLine(yy) + x + 1, cw - 2, grey);
            }
            x += cw;
        }
    }
    addPatch(Patch{sheet_.y, align_, std::move(image)});
    line_.clear();
}

void PaperRoll::addPatch(Patch patch) {
    sheet_.bottom = qMax(sheet_.bottom, patch.y + patch.image.height());
    sheet_.patches << std::move(patch);
}

QImage PaperRoll::render(const Sheet &sheet) {
    int width = sheet.widestBand;
    if (width == 0) {
        width = kDefaultWidthDots;
        for (const auto &patch : sheet.patches)
            width = qMax(width, patch.image.width());
    }
    const int height = qMax(sheet.y, sheet.bottom);
    if (height == 0) return {};
    QImage image = blank(width, height);
    for (const auto &patch : sheet.patches) {
        const int w = qMin(patch.image.width(), width);
        const int x = patch.align == 0 ? 0 : patch.align == 1 ? (width - w) / 2 : width - w;
        for (int row = 0; row < patch.image.height(); ++row) {
            const uchar *src = patch.image.constScanLine(row);
            uchar *dst = image.scanLine(patch.y + row) + x;
            // Overprinting keeps the darker dot.
            for (int i = 0; i < w; ++i)
                dst[i] = qMin(dst[i], src[i]);
        }
    }
    return image;
}

} // namespace qiro::testkit

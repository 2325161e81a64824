// qiro_service_day_tickets: reads the order number off printed kitchen tickets.
// The number sits under the label "شماره سفارش" in the header's right cell,
// centred and bold; its ink is cut out and compared dot for dot with each
// candidate number as the agent's own renderer sets it (both phases of a
// centred line). One JSON line per ticket: {"png", "number"} (null: unread).

#include "testkit/printer/ticket_text_finder.h"

#include "common/json/json.h"

#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

using qiro::common::json::Json;
using qiro::testkit::TicketTextAlign;
using qiro::testkit::TicketTextFinder;
using qiro::testkit::TicketTextStyle;

namespace {

struct Ink {
    int w = 0, h = 0;
    std::vector<std::uint8_t> dots;
    bool at(int x, int y) const { return dots[std::size_t(y) * w + x] != 0; }
    bool operator==(const Ink &o) const { return w == o.w && h == o.h && dots == o.dots; }
    bool operator<(const Ink &o) const { return w != o.w ? w < o.w : h != o.h ? h < o.h : dots < o.dots; }
};

Ink inkOf(const QImage &image, QRect area = {}) {
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    if (area.isNull()) area = g.rect();
    area = area.intersected(g.rect());
    Ink ink;
    ink.w = area.width();
    ink.h = area.height();
    ink.dots.resize(std::size_t(std::max(0, ink.w * ink.h)));
    for (int y = 0; y < ink.h; ++y) {
        const uchar *row = g.constScanLine(area.top() + y);
        for (int x = 0; x < ink.w; ++x)
            ink.dots[std::size_t(y) * ink.w + x] = row[area.left() + x] < 128 ? 1 : 0;
    }
    return ink;
}

// The ink cut to its box; rows inked nearly across (a frame's line) are dropped first.
Ink trimmed(Ink in) {
    for (int y = 0; y < in.h; ++y) {
        int n = 0;
        for (int x = 0; x < in.w; ++x)
            n += in.at(x, y);
        if (n * 10 > in.w * 9)
            for (int x = 0; x < in.w; ++x)
                in.dots[std::size_t(y) * in.w + x] = 0;
    }
    int l = in.w, r = -1, t = in.h, b = -1;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            if (in.at(x, y)) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
    Ink out;
    if (r < 0) return out;
    out.w = r - l + 1;
    out.h = b - t + 1;
    out.dots.resize(std::size_t(out.w * out.h));
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            out.dots[std::size_t(y) * out.w + x] = in.at(l + x, t + y);
    return out;
}

std::optional<QRect> findFirst(const Ink &hay, const Ink &needle, int maxRows) {
    if (needle.w == 0 || needle.w > hay.w || needle.h > hay.h) return std::nullopt;
    int anchor = 0;
    while (anchor < needle.w && !needle.at(anchor, 0))
        ++anchor;
    for (int y = 0; y + needle.h <= std::min(hay.h, maxRows); ++y)
        for (int x = 0; x + needle.w <= hay.w; ++x) {
            if (!hay.at(x + anchor, y)) continue;
            bool same = true;
            for (int py = 0; py < needle.h && same; ++py)
                same = std::equal(needle.dots.begin() + std::ptrdiff_t(py) * needle.w,
                                  needle.dots.begin() + std::ptrdiff_t(py + 1) * needle.w,
                                  hay.dots.begin() + std::ptrdiff_t(y + py) * hay.w + x);
            if (same) return QRect(x, y, needle.w, needle.h);
        }
    return std::nullopt;
}

QString persianDigits(int n) {
    QString s = QString::number(n);
    for (QChar &c : s)
        c = QChar(0x06F0 + (c.unicode() - '0'));
    return s;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int maxNumber = 2000;
    if (args.size() >= 2 && args[0] == QLatin1String("--max-number")) {
        maxNumber = args[1].toInt();
        args = args.mid(2);
    }
    const TicketTextStyle label{12.5f, false, TicketTextAlign::Center};
    const TicketTextStyle number{18.0f, true, TicketTextAlign::Center};
    const Ink labelInks[] = {trimmed(inkOf(TicketTextFinder::render(QStringLiteral("شماره سفارش"), label, false))),
                             trimmed(inkOf(TicketTextFinder::render(QStringLiteral("شماره سفارش"), label, true)))};
    std::map<Ink, int> numbers;
    for (int n = 1; n <= maxNumber; ++n)
        for (bool half : {false, true})
            numbers.emplace(trimmed(inkOf(TicketTextFinder::render(persianDigits(n), number, half))), n);
    for (const QString &png : args) {
        Json line = Json::object({{"png", png.toStdString()}, {"number", nullptr}});
        const QImage image(png);
        if (!image.isNull()) {
            const Ink ticket = inkOf(image);
            std::optional<QRect> at;
            for (const Ink &labelInk : labelInks)
                if (!at) at = findFirst(ticket, labelInk, 120);
            if (qEnvironmentVariableIsSet("SD_TICKETS_DEBUG")) std::fprintf(stderr, "label found %d\n", at ? 1 : 0);
            if (at) {
                const QRect below(at->left() - 4, at->bottom() + 1, at->width() + 8, 28);
                const Ink cut = trimmed(inkOf(image, below));
                if (const auto it = numbers.find(cut); it != numbers.end()) line["number"] = it->second;
            }
        }
        std::printf("%s\n", line.dump().c_str());
    }
    return 0;
}

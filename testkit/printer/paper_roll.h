#pragma once

#include "testkit/printer/escpos_command.h"

#include <QImage>

namespace qiro::testkit {

// The printed paper of one printer: decoded commands are applied in order,
// each cut ends a ticket. Images are 8-bit grey: 0 is a printed dot, 255 blank
// paper. Raster bands are exact; text is drawn crudely as one grey box per
// character (12x24 dots, scaled by GS !), enough to see where it went.
class PaperRoll {
public:
    static constexpr int kLineHeightDots = 24; // LF and ESC d n
    static constexpr int kCharWidthDots = 12;
    static constexpr int kDefaultWidthDots = 576; // a ticket without any raster band

    // True when the command cut the paper.
    bool apply(const EscPosCommand &command);

    int ticketCount() const { return int(tickets_.size()); }
    // One image per cut; its width is the widest raster band in it. A cut
    // with nothing before it gives a null image.
    QList<QImage> tickets() const { return tickets_; }
    // What was printed after the last cut (null when nothing).
    QImage uncut() const;
    // Every ticket and the uncut part stacked top to bottom, padded white on the right.
    QImage whole() const;

    void clear();

private:
    struct Patch {
        int y = 0;
        int align = 0; // 0 left, 1 centre, 2 right
        QImage image;
    };
    struct Sheet {
        QList<Patch> patches;
        int y = 0;      // print position
        int bottom = 0; // lowest dot drawn so far
        int widestBand = 0;
    };
    struct Run {
        QByteArray text;
        bool emphasis = false;
        int widthMul = 1;
        int heightMul = 1;
    };

    int lineHeight() const;
    void flushLine();
    void addPatch(Patch patch);
    static QImage render(const Sheet &sheet);

    Sheet sheet_;
    QList<QImage> tickets_;
    QList<Run> line_;
    int align_ = 0;
    bool emphasis_ = false;
    int charSize_ = 0;
};

} // namespace qiro::testkit

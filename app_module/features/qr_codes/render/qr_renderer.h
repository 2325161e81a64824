#pragma once

// Drawing of a designed QR code: the encoder's module matrix painted with the
// design's module and eye shapes, colours or gradient and the centre logo.
// Holes (the eyes' inner ring, the logo's square) are cut out of the drawing,
// so a transparent background shows through them; whenever a logo hole is cut
// the code is encoded at level Q or H and at a version whose error correction
// covers the hole.

#include "features/qr_codes/data/qr_models.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace qiro::app::qr {

enum class QrLevel { L, M, Q, H };

struct QrMatrix {
    int size = 0; // modules per side
    int version = 0;
    QrLevel level = QrLevel::M;
    std::vector<unsigned char> dark; // row-major
    bool at(int row, int col) const { return dark[static_cast<size_t>(row * size + col)] != 0; }
};

// The level asked for ("l", "m", "q", "h" in any case); otherwise H with the
// logo on and M with it off. A cut logo hole raises L and M to Q.
QrLevel qrLevelFor(const QrDesignConfig &design);
// Whether the design cuts a hole for a logo in the middle.
bool qrCutsLogoHole(const QrDesignConfig &design);

// Byte mode at `level`, the smallest version that holds the text (and, with a
// hole of `holeRatio`, one whose error correction covers the hole). None when
// the text does not fit any version.
std::optional<QrMatrix> encodeQr(const QString &text, QrLevel level, std::optional<double> holeRatio = std::nullopt);
// The matrix a design draws for the text (empty text: the public address).
std::optional<QrMatrix> encodeForDesign(const QString &text, const QrDesignConfig &design);

// The logo hole in modules: first row/column and the side. Side 0 without one.
struct QrHole {
    int start = 0;
    int side = 0;
};
QrHole qrLogoHole(int modules, double sizeRatio);

// Paints the code into `square` (no quiet zone): background when it is not
// transparent, the modules, the three eyes with their inner ring cut out, and
// the logo plate with `logo` (or the menu glyph) when the logo is on.
void paintQr(QPainter &painter, const QRectF &square, const QrMatrix &matrix, const QrDesignConfig &design,
             const QImage &logo = {});

// A bare code of `sidePx`, four light modules of quiet zone included when
// `quietZone` is set. Null image when the text cannot be encoded.
QImage renderQrImage(const QString &text, const QrDesignConfig &design, int sidePx, bool quietZone = true,
                     const QImage &logo = {});

// The card a screen shows of a code, in its template's layout (classic card,
// table tent, modern badge, round sticker, minimal border, or the code alone):
// every length times `scale`, the code `qrSize` before the layout's reduction.
// Its size follows its content; the picture keeps room for the card's shadow.
QSizeF qrCardViewSize(const QrCode &code, const QrConfig &config, double scale, double qrSize);
// The card with its shadow room, drawn from `topLeft`; false when the link cannot be encoded.
bool paintQrCardView(QPainter &painter, const QPointF &topLeft, const QrCode &code, const QrConfig &config,
                     double scale, double qrSize, const QImage &logo = {});
QImage renderQrCardView(const QrCode &code, const QrConfig &config, double scale, double qrSize, double pixelRatio,
                        const QImage &logo = {});

// The exported card of a code (320 x 440 at ratio 1): the table tent's band or
// the plain header, the code, the call to scan, Wi-Fi and the watermark.
QImage renderQrCard(const QrCode &code, const QrConfig &config, double pixelRatio = 1.0, const QImage &logo = {});
// Paints the card into `rect` (any size with the card's proportions).
bool paintQrCard(QPainter &painter, const QRectF &rect, const QrCode &code, const QrConfig &config,
                 const QImage &logo = {});

} // namespace qiro::app::qr

#pragma once

// Output of a batch of codes: PNG images (the framed card or the bare code
// with its quiet zone) in the design, a ZIP of them, and sheets of labels on
// A4 pages for a PDF file or a printer, in plain black at level L. A code that cannot be encoded is left out and named
// in the result, so the screen can say which were skipped.

#include "features/qr_codes/data/qr_models.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPrinter;

namespace qiro::app::qr {

struct QrSheetLayout {
    int perPage = 4;
    int columns = 2;
    double rowRatio = 0.75;
    double qrSide = 120; // points
    bool single = false;
    // "single", "2x2", "2x3", "3x4"; anything else reads as "2x2".
    static QrSheetLayout named(const QString &name);
};

struct QrBatchResult {
    QByteArray bytes;    // the PDF or ZIP
    int written = 0;     // codes in it
    QStringList skipped; // names of the codes left out
    int pages = 0;       // PDF pages
};

// "N کد ..." and, when some were left out, which.
QString qrBatchSummary(const QrBatchResult &result);

// The PNG of one code; none when it cannot be encoded.
// `logo`: the centre picture when the design has its logo on.
std::optional<QByteArray> renderQrPng(const QrCode &code, const QrConfig &config, bool qrOnly, double pixelRatio = 1,
                                      const QImage &logo = {});

// One image per code, "NN_name_code.png" (NN its place in the list from 01);
// "jpeg" or "jpg" gives JPEG entries on white, "NN_name_code.jpg".
using QrProgress = std::function<void(int current, int total)>;
QrBatchResult exportQrZip(const std::vector<QrCode> &codes, const QrConfig &config, bool qrOnly, double pixelRatio = 1,
                          const QrProgress &progress = {}, const QImage &logo = {},
                          const QString &imageFormat = QStringLiteral("png"));

// Sheets of labels on `device` (A4 portrait); the device's pages are added.
QrBatchResult paintQrSheets(QPagedPaintDevice &device, const std::vector<QrCode> &codes, const QrConfig &config,
                            const QString &layout, bool cutLines, const QImage &logo = {});
// The same sheets as a PDF file's bytes.
QrBatchResult exportQrPdf(const std::vector<QrCode> &codes, const QrConfig &config, const QString &layout,
                          bool cutLines, const QImage &logo = {});

} // namespace qiro::app::qr

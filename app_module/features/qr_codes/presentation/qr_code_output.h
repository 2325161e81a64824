#pragma once

// What the code's page, its card and the studio share: reading one code for a page, and putting
// its picture in a PNG file or on an A4 page.

#include "features/qr_codes/data/qr_models.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

class QPrinter;

namespace qiro::app::qr {

class QrCodesRepository;

struct QrCodeLoad {
    std::optional<QrCode> code;
    QString error; // the words to show when the code could not be read
};

// The kept copy when there is one, else the cloud's.
QCoro::Task<QrCodeLoad> loadQrCode(QrCodesRepository &codes, QString id);

// The file name offered for a code's picture ("<name>.png").
QString qrImageFileName(const QString &codeName);

// Writes `image` as a PNG; false when it could not be encoded or written.
bool writeQrPng(const QImage &image, const QString &path);

// An A4 page, whole, named "QR_<name>.pdf", for the print dialog.
void setUpQrPrinter(QPrinter &printer, const QString &codeName);

// `image` 320 points wide (or less, to fit) in the middle of the page inside 2 cm margins;
// false when nothing could be drawn.
bool printQrImage(QPrinter &printer, const QImage &image);

} // namespace qiro::app::qr

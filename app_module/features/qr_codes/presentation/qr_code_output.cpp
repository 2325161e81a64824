/*
 * Turns a QR code into something a page can show, save or print. loadQrCode turns a failed read
 * into words inside its result, so a caller checks `error` rather than catching. The PNG and print
 * helpers take a finished QImage and answer false on failure, leaving the message to the caller.
 */
#include "features/qr_codes/presentation/qr_code_output.h"

#include "common/async/abandoned.h"
#include "core/errors/app_error.h"
#include "features/qr_codes/data/qr_codes_repository.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace qiro::app::qr {

QCoro::Task<QrCodeLoad> loadQrCode(QrCodesRepository &codes, QString id) {
    QrCodeLoad out;
    try {
        out.code = co_await codes.cachedDetail(id);
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is not a failed read: it passes on here, or the last handler would
        // turn it into an error text.
        throw;
    } catch (const AppError &e) {
        out.error = e.message();
    } catch (...) {
        out.error = QStringLiteral("QR پیدا نشد.");
    }
    co_return out;
}

QString qrImageFileName(const QString &codeName) {
    const QString safe = qrSafeFileName(codeName);
    return safe.isEmpty() ? QStringLiteral("qr_code.png") : safe + QStringLiteral(".png");
}

bool writeQrPng(const QImage &image, const QString &path) {
    QByteArray png;
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // The PNG is complete in memory before the file is opened, so a failed encoding does not touch
    // a file already at `path`.
    if (png.isEmpty()) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

void setUpQrPrinter(QPrinter &printer, const QString &codeName) {
    const QString safe = qrSafeFileName(codeName);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("QR_") + (safe.isEmpty() ? QStringLiteral("code") : safe) +
                       QStringLiteral(".pdf"));
}

bool printQrImage(QPrinter &printer, const QImage &image) {
    QPainter p;
    if (image.isNull() || !p.begin(&printer)) return false;
    // From here on the painter works in points of 1/72 inch: at 1200 dpi one unit is about 16.7
    // dots.
    const double points = printer.resolution() / 72.0;
    p.scale(points, points);
    constexpr double pageW = 595.28, pageH = 841.89, margin = 56.69;
    QSizeF size(320, 320.0 * image.height() / image.width());
    // Only a tall picture shrinks here: 400 by 1200 first becomes 320 by 960, then about 243 by
    // 728.5 to stay inside the margins.
    size = size.scaled(QSizeF(std::min(320.0, pageW - 2 * margin), pageH - 2 * margin), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF((pageW - size.width()) / 2, (pageH - size.height()) / 2), size), image);
    p.end();
    return true;
}

} // namespace qiro::app::qr

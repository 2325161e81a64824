#include "core/platform/camera/barcode_scanner.h"

#include <QtConcurrent/QtConcurrentRun>

#include <zbar.h>

#include "core/platform/camera/qt_camera_barcode_scanner.h"

namespace qiro::app {

QList<ScannedCode> decodeQrCodes(const QImage &image) {
    using namespace zbar; // the C API, wrapped in a namespace when seen from C++
    QList<ScannedCode> codes;
    if (image.isNull()) return codes;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // zbar wants tightly packed rows.
    QByteArray pixels;
    pixels.reserve(gray.width() * gray.height());
    for (int y = 0; y < gray.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(gray.constScanLine(y)), gray.width());

    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, unsigned(gray.width()), unsigned(gray.height()));
    zbar_image_set_data(zimage, pixels.constData(), unsigned(pixels.size()), nullptr);
    if (zbar_scan_image(scanner, zimage) > 0) {
        for (const zbar_symbol_t *s = zbar_image_first_symbol(zimage); s; s = zbar_symbol_next(s)) {
            const char *data = zbar_symbol_get_data(s);
            ScannedCode code;
            if (data) code.rawValue = QString::fromUtf8(data, int(zbar_symbol_get_data_length(s)));
            codes << code;
        }
    }
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return codes;
}

namespace {
BarcodeScanner::Factory &factory() {
    static BarcodeScanner::Factory f;
    return f;
}
} // namespace

BarcodeScanner::BarcodeScanner(QObject *parent) : QObject(parent) {
    qRegisterMetaType<BarcodeCapture>();
    connect(&watcher_, &QFutureWatcher<QList<ScannedCode>>::finished, this, &BarcodeScanner::decoded);
}

BarcodeScanner::~BarcodeScanner() { watcher_.waitForFinished(); }

std::unique_ptr<BarcodeScanner> BarcodeScanner::create() {
    if (factory()) return factory()();
    return std::make_unique<QtCameraBarcodeScanner>();
}

void BarcodeScanner::setFactory(Factory f) { factory() = std::move(f); }

void BarcodeScanner::setState(State state, const QString &error) {
    if (state == state_ && error == error_) return;
    state_ = state;
    error_ = error;
    emit stateChanged();
}

void BarcodeScanner::processFrame(const QImage &frame) {
    frame_ = frame;
    emit frameChanged();
    if (decoding_) return;
    decoding_ = true;
    watcher_.setFuture(QtConcurrent::run([frame] { return decodeQrCodes(frame); }));
}

void BarcodeScanner::decoded() {
    decoding_ = false;
    const QList<ScannedCode> codes = watcher_.result();
    QStringList key;
    for (const ScannedCode &c : codes)
        key << c.rawValue.value_or(QString());
    // A code that stays in view is reported once; an empty frame forgets it.
    if (key == lastReported_) return;
    lastReported_ = key;
    if (codes.isEmpty()) return;
    emit detected(BarcodeCapture{codes});
}

} // namespace qiro::app

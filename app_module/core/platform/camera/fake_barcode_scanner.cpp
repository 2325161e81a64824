#include "core/platform/camera/fake_barcode_scanner.h"

#include <QImageReader>

#include <stdexcept>

namespace qiro::app {

void FakeBarcodeScanner::start() {
    ++startCalls;
    if (!unavailableReason.isEmpty())
        setState(State::unavailable, unavailableReason);
    else
        setState(State::running);
}

void FakeBarcodeScanner::stop() {
    ++stopCalls;
    if (state() == State::running) setState(State::idle);
}

QCoro::Task<void> FakeBarcodeScanner::toggleTorch() {
    ++torchCalls;
    if (torchFails) throw std::runtime_error("torch failed");
    co_return;
}

bool FakeBarcodeScanner::feedImageFile(const QString &path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return false;
    processFrame(image);
    return true;
}

} // namespace qiro::app

#pragma once

#include "core/platform/camera/barcode_scanner.h"

namespace qiro::app {

// A scanner without a camera: tests feed it image files (or pictures) that
// go through the same frame path as camera frames.
class FakeBarcodeScanner : public BarcodeScanner {
    Q_OBJECT
public:
    explicit FakeBarcodeScanner(QObject *parent = nullptr) : BarcodeScanner(parent) {}

    void start() override;
    void stop() override;
    QCoro::Task<void> toggleTorch() override;

    // Loads an image file and hands it on as a frame; false when unreadable.
    bool feedImageFile(const QString &path);
    // Reports a detection as the decoder would.
    void emitDetection(const BarcodeCapture &capture) { emit detected(capture); }

    // Set before start(): the camera cannot be used, for this reason.
    QString unavailableReason;
    bool torchFails = false;
    int torchCalls = 0;
    int startCalls = 0;
    int stopCalls = 0;
};

} // namespace qiro::app

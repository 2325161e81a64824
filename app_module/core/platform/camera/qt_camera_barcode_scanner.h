#pragma once

#include <QPointer>

#include <memory>

#include "core/platform/camera/barcode_scanner.h"

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace qiro::app {

// The desktop camera through Qt Multimedia: the default video input feeds
// its frames to the decoder. Without a camera, or when it fails, the scanner
// is unavailable with the reason.
class QtCameraBarcodeScanner : public BarcodeScanner {
    Q_OBJECT
public:
    explicit QtCameraBarcodeScanner(QObject *parent = nullptr);
    ~QtCameraBarcodeScanner() override;

    void start() override;
    void stop() override;
    QCoro::Task<void> toggleTorch() override;

private:
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QVideoSink> sink_;
};

} // namespace qiro::app

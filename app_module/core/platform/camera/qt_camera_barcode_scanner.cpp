#include "core/platform/camera/qt_camera_barcode_scanner.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace qiro::app {

QtCameraBarcodeScanner::QtCameraBarcodeScanner(QObject *parent) : BarcodeScanner(parent) {}

QtCameraBarcodeScanner::~QtCameraBarcodeScanner() { stop(); }

void QtCameraBarcodeScanner::start() {
    if (camera_) return;
    const auto inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty()) {
        setState(State::unavailable, QStringLiteral("no camera"));
        return;
    }
    session_ = std::make_unique<QMediaCaptureSession>();
    camera_ = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    sink_ = std::make_unique<QVideoSink>();
    session_->setCamera(camera_.get());
    session_->setVideoSink(sink_.get());
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid()) processFrame(frame.toImage());
    });
    connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error != QCamera::NoError) setState(State::unavailable, text);
    });
    camera_->start();
    if (camera_->error() != QCamera::NoError) {
        setState(State::unavailable, camera_->errorString());
        return;
    }
    setState(State::running);
}

void QtCameraBarcodeScanner::stop() {
    if (camera_) camera_->stop();
    if (session_) {
        session_->setVideoSink(nullptr);
        session_->setCamera(nullptr);
    }
    sink_.reset();
    camera_.reset();
    session_.reset();
    if (state() == State::running) setState(State::idle);
}

QCoro::Task<void> QtCameraBarcodeScanner::toggleTorch() {
    if (!camera_ || state() != State::running) co_return;
    const QCamera::TorchMode next = camera_->torchMode() == QCamera::TorchOn ? QCamera::TorchOff : QCamera::TorchOn;
    if (camera_->isTorchModeSupported(next)) camera_->setTorchMode(next);
    co_return;
}

} // namespace qiro::app

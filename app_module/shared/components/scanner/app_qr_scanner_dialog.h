#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "core/platform/camera/barcode_scanner.h"

class QAbstractButton;
class QVariantAnimation;

namespace qiro::app {

class QiroModalRoute;

// The live camera square: the picture cropped to cover, the corner brackets,
// the moving laser line, or the error panel when the camera cannot be used.
class ScannerCameraView : public QWidget {
    Q_OBJECT
public:
    ScannerCameraView(BarcodeScanner *scanner, QVariantAnimation *laser, QWidget *parent = nullptr);
    bool showsError() const;
    // The laser line's centre height for a progress t (0..1) in a box of height h.
    static qreal laserCentre(qreal t, qreal h) { return 0.12 * h + (0.88 * h - 0.12 * h) * t; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPointer<BarcodeScanner> scanner_;
    QVariantAnimation *laser_;
};

// Reads a QR code with the camera and closes with its trimmed text; closing
// it any other way gives none.
class AppQrScannerDialog : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHint = QStringLiteral("کد QR را در کادر روبرو قرار دهید");

    explicit AppQrScannerDialog(QString title, QWidget *parent = nullptr);
    ~AppQrScannerDialog() override;

    static QCoro::Task<std::optional<QString>> show(QWidget *context, QString title);
    // Opens the dialog and returns its route at once (tests drive it).
    static QiroModalRoute *open(QWidget *context, AppQrScannerDialog *dialog);
    // The card's height limit in a window of the given height.
    static int maxCardHeight(int windowHeight) { return std::min(int(windowHeight * 0.78), 520); }

    BarcodeScanner *scanner() const { return scanner_.get(); }
    bool isHandled() const { return handled_; }
    bool torchOn() const { return torchOn_; }
    QAbstractButton *closeButton() const { return close_; }
    QAbstractButton *torchButton() const { return torch_; }
    ScannerCameraView *cameraView() const { return camera_; }
    QVariantAnimation *laserAnimation() const { return laser_; }

    void onDetect(const BarcodeCapture &capture);
    QCoro::Task<void> toggleTorch();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    int squareSide(int width, int height) const;
    QString title_;
    std::unique_ptr<BarcodeScanner> scanner_;
    QVariantAnimation *laser_;
    ScannerCameraView *camera_;
    QAbstractButton *close_;
    QAbstractButton *torch_;
    QWidget *titleLabel_;
    QWidget *hintLabel_;
    bool handled_ = false;
    bool torchOn_ = false;
    bool started_ = false;
};

} // namespace qiro::app

#pragma once

// The printable card of one QR code, with the studio, the image and the printed page under it.

#include "features/qr_codes/data/qr_models.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;

namespace qiro::app {
class AppServices;
namespace tables {
struct TablesOutput;
} // namespace tables
} // namespace qiro::app

namespace qiro::app::qr {

// The printable card of one code as it will look on paper, with the studio,
// the PNG image and the printed page under it.
class QrCodePreviewCard : public QWidget {
    Q_OBJECT
public:
    QrCodePreviewCard(const QrCode &code, AppServices &app, tables::TablesOutput &output, QWidget *parent = nullptr);
    // The card as a PNG at four times its size ("<name>.png").
    void exportImage();
    // The card alone on an A4 page, through the print dialog ("QR_<name>.pdf").
    void printCard();
    // The design studio for this code ("/qr-codes/:id/design").
    void openStudio();
    // Runs before the studio opens (a sheet closes itself first).
    std::function<void()> beforeStudio;
    // The design's logo picture once loaded from its address (null before, or when it failed).
    const QImage &logo() const { return logo_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showOutput(const QString &text, bool failed);
    void showCard(QLabel *preview);

    QrCode code_;
    QImage logo_;
    AppServices &app_;
    tables::TablesOutput &output_;
    QWidget *actions_ = nullptr;
    QLabel *output_label_ = nullptr;
};

} // namespace qiro::app::qr

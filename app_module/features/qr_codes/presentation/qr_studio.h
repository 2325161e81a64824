#pragma once

// The design studio of a code's look (modules, eyes, colours, gradient, logo,
// level, the card's template and texts) with its live preview, and the page
// "/qr-codes/:id/design" that opens it for one code: its stored design to
// start from, its card as a PNG or a printed page, and the design kept as a
// preset. The page never writes the design back to the code.

#include "features/qr_codes/data/qr_models.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qiro::app {
class AppServices;
namespace tables {
struct TablesOutput;
}
} // namespace qiro::app

namespace qiro::app::qr {

class QrCodesRepository;

struct QrStudioDeps {
    QrCodesRepository &codes;
    AppServices &app;
};

class QrStudio : public QWidget {
    Q_OBJECT
public:
    explicit QrStudio(QrStudioDeps deps, QWidget *parent = nullptr);

    const QrConfig &design() const { return config_; }
    void setDesign(const QrConfig &config);
    const QImage &logo() const { return logo_; }
    void setLogo(const QImage &logo);
    // The code the preview shows.
    void setSample(const QrCode &code);
    const QrCode &sample() const { return sample_; }
    // The label sheet's layout: "3x4", "2x3", "2x2" or "single".
    QString sheetLayout() const;

signals:
    void designChanged();
    // What a preset save or a logo pick came to.
    void reported(const QString &text, bool failed);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void readControls();
    void refreshPreview();

    QrStudioDeps d_;
    QrConfig config_;
    QImage logo_;
    QrCode sample_;
    QBoxLayout *layout_ = nullptr;
    QLabel *preview_ = nullptr;
    QComboBox *dots_ = nullptr;
    QComboBox *frames_ = nullptr;
    QComboBox *balls_ = nullptr;
    QComboBox *level_ = nullptr;
    QComboBox *template_ = nullptr;
    QComboBox *sheet_ = nullptr;
    QLineEdit *fg_ = nullptr;
    QLineEdit *bg_ = nullptr;
    QCheckBox *gradient_ = nullptr;
    QCheckBox *logoOn_ = nullptr;
    QCheckBox *transparent_ = nullptr;
    QDoubleSpinBox *logoSize_ = nullptr;
    QLineEdit *header_ = nullptr;
    QLineEdit *subheader_ = nullptr;
    QCheckBox *tableInfo_ = nullptr;
    QCheckBox *wifi_ = nullptr;
    QLineEdit *wifiSsid_ = nullptr;
    QLineEdit *wifiPassword_ = nullptr;
    QCheckBox *watermark_ = nullptr;
};

struct QrStudioPageDeps {
    QrCodesRepository &codes;
    AppServices &app;
    tables::TablesOutput &output;
};

class QrStudioPage : public QWidget {
    Q_OBJECT
public:
    QrStudioPage(QrStudioPageDeps deps, QString id, QWidget *parent = nullptr);

    QCoro::Task<void> reload();
    const std::optional<QrCode> &code() const { return code_; }
    QrStudio *studio() const { return studio_; }
    // The card in the studio's design at four times its size ("<name>.png").
    void exportImage();
    // The card alone on an A4 page, through the print dialog ("QR_<name>.pdf").
    void printCard();

signals:
    void loaded();
    void finished(const QString &text);

private:
    void rebuild();
    void showOutput(const QString &text, bool failed);

    QrStudioPageDeps d_;
    QString id_;
    std::optional<QrCode> code_;
    QString error_;
    bool loading_ = true;
    QVBoxLayout *body_ = nullptr;
    QrStudio *studio_ = nullptr;
};

} // namespace qiro::app::qr

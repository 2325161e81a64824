#pragma once

// The design studio of a code's look and its card: the presets bar, a live
// preview (the printable card or the bare code) and five categories of controls
// (pattern, colours and gradient, logo, card frame, output). The studio never
// writes the design back to the code: what is not exported or kept as a preset
// is dropped with the page.

#include "features/qr_codes/data/qr_models.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace qiro::app {
class AppServices;
class ChipRow;
} // namespace qiro::app

namespace qiro::app::qr {

class QrCodesRepository;

// The code the studio shows when it is given none.
QrCode qrStudioSampleCode();
// The colours the studio offers.
const QStringList &qrForegroundPalette();
const QStringList &qrBackgroundPalette();
// A gradient stop's label: "پله ۱ (رنگ آغازین)", "پله N (رنگ پایانی)", "پله i (رنگ میانی)".
QString qrGradientStopLabel(int index, int count);
// The first preset with the design's module shape and card template; empty when none.
QString qrMatchingPresetId(const std::vector<QrPreset> &presets, const QrConfig &config);
// "17%" for 0.175: the percentage truncated.
QString qrLogoSizeLabel(double ratio);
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

    // 0 pattern, 1 colours, 2 logo, 3 frame, anything else the output.
    int category() const { return category_; }
    void setCategory(int category);
    // The printable card (true) or the bare code.
    bool cardMode() const { return cardMode_; }
    void setCardMode(bool card);
    // What the preview shows now, at `ratio` times its size on screen.
    QImage previewImage(double ratio) const;

    const std::vector<QrPreset> &presets() const { return presets_; }
    bool presetsReady() const { return presetsReady_; }
    QString selectedPresetId() const { return qrMatchingPresetId(presets_, config_); }
    // The preset's whole design becomes the working one.
    void applyPreset(const QrPreset &preset);
    QCoro::Task<void> loadPresets();
    // Keeps the working design as a preset, then reads the list again.
    QCoro::Task<void> savePreset(QString name, std::optional<QString> description, bool isDefault);
    void openSavePresetDialog();

    // The output section's three ways out; the page that holds the studio sets them.
    struct Actions {
        std::function<void()> exportImage;
        std::function<void()> printCard;
        std::function<void()> batch;
    };
    void setActions(Actions actions);
    void setExporting(bool exporting);
    // The built-in sample stands for no code: its PNG and single card are
    // offered disabled, saying so; the batch sheet and presets still work.
    void setTemplateOnly(bool templateOnly);
    bool templateOnly() const { return templateOnly_; }

signals:
    void designChanged();
    // What a preset save or a logo pick came to.
    void reported(const QString &text, bool failed);

private:
    // The one write path of the design; `rebuild` redraws the controls too
    // (a text field being typed in keeps them).
    void updateConfig(const std::function<void(QrConfig &)> &change, bool rebuild = true);
    void rebuildPresetBar();
    void rebuildPills();
    void rebuildSection();
    void refreshPreview();
    QWidget *patternSection();
    QWidget *colourSection();
    QWidget *logoSection();
    QWidget *frameSection();
    QWidget *outputSection();
    void pickLogo();

    QrStudioDeps d_;
    QrConfig config_;
    QImage logo_;
    QrCode sample_;
    int category_ = 0;
    bool cardMode_ = true;
    bool exporting_ = false;
    bool templateOnly_ = false;
    std::vector<QrPreset> presets_;
    bool presetsReady_ = false;
    Actions actions_;
    QVBoxLayout *presetBox_ = nullptr;
    QLabel *preview_ = nullptr;
    ChipRow *pills_ = nullptr;
    QVBoxLayout *section_ = nullptr;
    QWidget *modeCard_ = nullptr;
    QWidget *modeQr_ = nullptr;
};

} // namespace qiro::app::qr

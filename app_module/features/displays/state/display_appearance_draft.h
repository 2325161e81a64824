#pragma once

// The display page's editable copy of a display's configuration: the
// configuration as last loaded or saved, and the edited one. Saving sends
// only what differs (`diffPayload`).

#include "features/displays/data/display_models.h"

#include <QObject>

namespace qiro::app::displays {

class DisplayAppearanceDraft : public QObject {
    Q_OBJECT
public:
    explicit DisplayAppearanceDraft(DisplayConfiguration configuration, QObject *parent = nullptr)
        : QObject(parent), saved_(configuration), current_(std::move(configuration)) {}

    const DisplayConfiguration &saved() const { return saved_; }
    const DisplayConfiguration &current() const { return current_; }
    bool isDirty() const { return !diffPayload().empty(); }
    Json diffPayload() const { return saved_.diff(current_); }

    void updateLayout(const QString &code);
    void updateTheme(const QString &code);
    void updateShowPrices(bool on);
    void updateShowUnavailableItems(bool on);
    void updateRefreshInterval(qint64 seconds);
    void updateShowImages(bool on) { setTheme("show_images", on); }
    void updateShowDescriptions(bool on) { setTheme("show_descriptions", on); }
    void updateShowDietaryTags(bool on) { setTheme("show_dietary_tags", on); }
    void updateFontScale(std::optional<double> scale);
    void updateShowVendorInfoBox(bool on) { setStyle("show_vendor_info_box", on); }
    void updateShowFoodShowcase(bool on) { setStyle("show_food_showcase", on); }
    void updateFoodShowcaseSide(const QString &side) { setStyle("food_showcase_side", side.toStdString()); }
    // Page and rail speed together; none clears both.
    void updateMovementSpeed(const std::optional<QString> &speed);
    void updateAutoTour(std::optional<bool> on);
    void updateManualPauseMs(std::optional<qint64> ms);
    void setBundledBackground(const QString &assetName);
    void setCustomImageUrl(const QString &url);
    void setNoBackground();
    void clearBackgroundToInherit();
    void updateBackgroundBlurRadius(double radius);
    void updateBackgroundOverlayOpacity(double opacity);

    void resetToOriginal();
    // A reloaded configuration becomes the saved one; the keys edited here and
    // not saved keep their edited values.
    void rebase(DisplayConfiguration reloaded);
    void commitSaved(DisplayConfiguration configuration);

signals:
    void changed();

private:
    void replace(DisplayConfiguration next) {
        current_ = std::move(next);
        emit changed();
    }
    void setStyle(const char *key, const Json &value);
    void setTheme(const char *key, const Json &value);
    DisplayBackgroundSettings baseBackground() const {
        return current_.background.value_or(DisplayBackgroundSettings{});
    }

    DisplayConfiguration saved_;
    DisplayConfiguration current_;
};

} // namespace qiro::app::displays

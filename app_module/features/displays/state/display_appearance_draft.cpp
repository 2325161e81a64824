#include "features/displays/state/display_appearance_draft.h"

namespace qiro::app::displays {

void DisplayAppearanceDraft::updateLayout(const QString &code) {
    if (current_.layout == code) return;
    DisplayConfiguration next = current_;
    next.layout = code;
    next.settings = next.settings.with("mode", code.toStdString());
    replace(std::move(next));
}

void DisplayAppearanceDraft::updateTheme(const QString &code) {
    if (current_.theme == code) return;
    DisplayConfiguration next = current_;
    next.theme = code;
    next.settings = next.settings.with("palette_name", code.toStdString());
    replace(std::move(next));
}

void DisplayAppearanceDraft::updateShowPrices(bool on) {
    if (current_.showPrices == on) return;
    DisplayConfiguration next = current_;
    next.showPrices = on;
    replace(std::move(next));
}

void DisplayAppearanceDraft::updateShowUnavailableItems(bool on) {
    if (current_.showUnavailableItems == on) return;
    DisplayConfiguration next = current_;
    next.showUnavailableItems = on;
    replace(std::move(next));
}

void DisplayAppearanceDraft::updateRefreshInterval(qint64 seconds) {
    if (current_.refreshIntervalSeconds == seconds) return;
    DisplayConfiguration next = current_;
    next.refreshIntervalSeconds = seconds;
    replace(std::move(next));
}

void DisplayAppearanceDraft::updateFontScale(std::optional<double> scale) {
    setTheme("font_scale", scale ? Json(*scale) : Json());
}

void DisplayAppearanceDraft::updateMovementSpeed(const std::optional<QString> &speed) {
    DisplayConfiguration next = current_;
    const Json v = speed ? Json(speed->toStdString()) : Json();
    next.settings = next.settings.with("page_transition_speed", v).with("rail_speed", v);
    replace(std::move(next));
}

void DisplayAppearanceDraft::updateAutoTour(std::optional<bool> on) { setStyle("auto_tour", on ? Json(*on) : Json()); }

void DisplayAppearanceDraft::updateManualPauseMs(std::optional<qint64> ms) {
    setStyle("manual_pause_ms", ms ? Json(*ms) : Json());
}

void DisplayAppearanceDraft::setBundledBackground(const QString &assetName) {
    DisplayConfiguration next = current_;
    next.background = baseBackground()
                          .with("type", "image")
                          .with("asset_name", assetName.toStdString())
                          .with("image_url", Json())
                          .with("video_url", Json());
    replace(std::move(next));
}

void DisplayAppearanceDraft::setCustomImageUrl(const QString &url) {
    DisplayConfiguration next = current_;
    next.background = baseBackground()
                          .with("type", "image")
                          .with("image_url", url.toStdString())
                          .with("asset_name", Json())
                          .with("video_url", Json());
    replace(std::move(next));
}

void DisplayAppearanceDraft::setNoBackground() {
    DisplayConfiguration next = current_;
    next.background = DisplayBackgroundSettings{};
    replace(std::move(next));
}

void DisplayAppearanceDraft::clearBackgroundToInherit() {
    DisplayConfiguration next = current_;
    next.background.reset();
    replace(std::move(next));
}

void DisplayAppearanceDraft::updateBackgroundBlurRadius(double radius) {
    DisplayConfiguration next = current_;
    next.background = baseBackground().with("blur_radius", radius);
    replace(std::move(next));
}

void DisplayAppearanceDraft::updateBackgroundOverlayOpacity(double opacity) {
    DisplayConfiguration next = current_;
    next.background = baseBackground().with("overlay_opacity", opacity);
    replace(std::move(next));
}

void DisplayAppearanceDraft::resetToOriginal() { replace(saved_); }

void DisplayAppearanceDraft::rebase(DisplayConfiguration reloaded) {
    const Json edits = diffPayload();
    DisplayConfiguration next = reloaded;
    if (edits.contains("layout")) next.layout = current_.layout;
    if (edits.contains("theme")) next.theme = current_.theme;
    if (edits.contains("show_prices")) next.showPrices = current_.showPrices;
    if (edits.contains("show_unavailable_items")) next.showUnavailableItems = current_.showUnavailableItems;
    if (edits.contains("refresh_interval_seconds")) next.refreshIntervalSeconds = current_.refreshIntervalSeconds;
    next.settings =
        next.settings.with("palette_name", next.theme.toStdString()).with("mode", next.layout.toStdString());
    const Json settings = edits.value("settings", Json::object());
    for (const auto *section : {"style", "theme"}) {
        const Json keys = settings.value(section, Json::object());
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const std::string &k = it.key();
            if (section[0] == 's') {
                if (k == "showbox")
                    next.settings.showbox = current_.settings.showbox;
                else if (k == "price_leader")
                    next.settings.priceLeader = current_.settings.priceLeader;
                else
                    next.settings = next.settings.with(k.c_str(), current_.settings.values.value(k, Json()));
            } else {
                next.themeSettings = next.themeSettings.with(k.c_str(), current_.themeSettings.values.value(k, Json()));
            }
        }
    }
    if (settings.contains("background")) next.background = current_.background;
    saved_ = std::move(reloaded);
    replace(std::move(next));
}

void DisplayAppearanceDraft::commitSaved(DisplayConfiguration configuration) {
    saved_ = configuration;
    replace(std::move(configuration));
}

void DisplayAppearanceDraft::setStyle(const char *key, const Json &value) {
    DisplayConfiguration next = current_;
    next.settings = next.settings.with(key, value);
    replace(std::move(next));
}

void DisplayAppearanceDraft::setTheme(const char *key, const Json &value) {
    DisplayConfiguration next = current_;
    next.themeSettings = next.themeSettings.with(key, value);
    replace(std::move(next));
}

} // namespace qiro::app::displays

/*
 * Converts the theme choice to a stored name and back: the constructor takes the saved name as its
 * first value, and setThemeMode() publishes a mode before writing it.
 */
#include "core/state/theme_controller.h"

#include <QDebug>

#include "core/storage/preferences_storage.h"

namespace qiro::app {

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light: return QStringLiteral("light");
    case ThemeMode::Dark: return QStringLiteral("dark");
    case ThemeMode::System: break;
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromName(const QString &name) {
    if (name == u"light") return ThemeMode::Light;
    if (name == u"dark") return ThemeMode::Dark;
    return ThemeMode::System;
}

ThemeController::ThemeController(PreferencesStorage &preferences, QObject *parent)
    : ValueState<ThemeMode>(themeModeFromName(preferences.themeMode().value_or(QString())), parent),
      preferences_(preferences) {}

void ThemeController::setThemeMode(ThemeMode mode) {
    set(mode);
    // A failed write is only logged: the new mode stays in force for this run.
    if (!preferences_.setThemeMode(themeModeName(mode))) {
        qWarning().noquote() << "[ThemeController] theme mode not stored:" << themeModeName(mode);
    }
}

} // namespace qiro::app

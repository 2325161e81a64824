#pragma once

#include <QString>

#include "core/state/value_state.h"

namespace qiro::app {

class PreferencesStorage;

enum class ThemeMode { Light, Dark, System };

QString themeModeName(ThemeMode mode);            // "light", "dark", "system"
ThemeMode themeModeFromName(const QString &name); // anything but "light"/"dark" is System

// The light / dark / system choice, kept in the preferences. A change applies
// at once; the preference write follows.
class ThemeController : public ValueState<ThemeMode> {
public:
    explicit ThemeController(PreferencesStorage &preferences, QObject *parent = nullptr);

    void setThemeMode(ThemeMode mode);

private:
    PreferencesStorage &preferences_;
};

} // namespace qiro::app

#pragma once

// The settings page's rows about the app's own update: the check (or the
// ready package's sheet), the background download switch and the beta channel.

#include "features/settings/presentation/settings_widgets.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>

class QWidget;

namespace qiro::app {
class AppUpdateNotifier;
} // namespace qiro::app

namespace qiro::app::settings {

// What the rows need of the update feature; given once the update is installed.
struct SettingsUpdateHooks {
    AppUpdateNotifier *notifier = nullptr; // none: no update rows
    // Opens the update sheet for the offered release.
    std::function<void()> openUpdateSheet;
    // The beta opt-in sheet: true only when the user confirmed.
    std::function<QCoro::Task<bool>()> askBetaOptIn;
};

// The rows, in order; `page` is where toasts show, `alive` turns false when it goes.
QList<SettingsItem> buildSettingsUpdateRows(const SettingsUpdateHooks &hooks, QWidget *page,
                                            std::shared_ptr<bool> alive, QWidget *parent);

} // namespace qiro::app::settings

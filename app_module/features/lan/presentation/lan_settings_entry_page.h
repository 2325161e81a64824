#pragma once

// The settings list's entry for the LAN devices page.

#include <QWidget>

#include <functional>

namespace qiro::app::lan {

// The settings list's entry for the LAN devices page, in its management
// group, for a station whose settings page does not exist yet; the full
// settings page, once installed, takes "/settings" over.
class LanSettingsEntryPage : public QWidget {
    Q_OBJECT
public:
    explicit LanSettingsEntryPage(std::function<void(const QString &)> open, QWidget *parent = nullptr);
};

} // namespace qiro::app::lan

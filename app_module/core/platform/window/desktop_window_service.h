#pragma once

#include "core/platform/window/desktop_window.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace qiro::common {
class MethodChannelEnd;
}

namespace qiro::app {

// The app's handle on its main window: set it up and show it once it is
// ready, set its title, and ask the host for the caption colours. None of
// the operations fails towards the caller: errors are logged.
class DesktopWindowManager {
public:
    virtual ~DesktopWindowManager() = default;
    virtual void initialize() = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setTitleBarColor(const QColor &color, bool isDark) = 0;

    // 0xRRGGBB of a colour, each component rounded to the nearest of 0..255;
    // alpha is dropped.
    static qint64 packTitleBarColor(const QColor &color);
};

// Over the main window and the host's "qiro/native_window" channel (none:
// no host answers, which is logged like any other failure).
//
// With a placement file, the window comes back where the user left it: its
// size and place (when they still fit a screen) and its maximised state,
// written shortly after each change.
class IoDesktopWindowManager : public QObject, public DesktopWindowManager {
    Q_OBJECT
public:
    IoDesktopWindowManager(DesktopWindow &window, common::MethodChannelEnd *channel, QString placementFile = {});
    void initialize() override;
    void setTitle(const QString &title) override;
    void setTitleBarColor(const QColor &color, bool isDark) override;

    // Where a kept frame goes on these work areas (at least the minimum size);
    // none when too little of it lies on any of them.
    static std::optional<QRect> restoredFrame(const QRect &kept, const QList<QRect> &areas, const QSize &minimum);
    // Writes the current placement now (also done shortly after each change).
    void savePlacement();

private:
    void restorePlacement();

    DesktopWindow &window_;
    common::MethodChannelEnd *channel_;
    QString placementFile_;
    QTimer saveTimer_;
    bool restoring_ = false;
};

} // namespace qiro::app

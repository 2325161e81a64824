#pragma once

#include "core/platform/window/desktop_window.h"

#include <QColor>
#include <QString>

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
class IoDesktopWindowManager : public DesktopWindowManager {
public:
    IoDesktopWindowManager(DesktopWindow &window, common::MethodChannelEnd *channel);
    void initialize() override;
    void setTitle(const QString &title) override;
    void setTitleBarColor(const QColor &color, bool isDark) override;

private:
    DesktopWindow &window_;
    common::MethodChannelEnd *channel_;
};

} // namespace qiro::app

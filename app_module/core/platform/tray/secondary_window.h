#pragma once

#include <QRect>

#include <functional>
#include <memory>

namespace qiro::app {

// A secondary top-level window of the app (the tray pop-up): the controller
// its creator keeps. The window itself talks to the main window through the
// inter-window hub under its id.
class SecondaryWindow {
public:
    virtual ~SecondaryWindow() = default;
    virtual qint64 windowId() const = 0;
    virtual void setFrame(const QRect &frame) = 0;
    virtual QRect frame() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
};

// Creates a hidden secondary window with an id and its creation arguments
// (the JSON text of a map); throws when it cannot.
using SecondaryWindowFactory =
    std::function<std::unique_ptr<SecondaryWindow>(qint64 windowId, const QString &argumentsJson)>;

} // namespace qiro::app

#pragma once

#include "core/platform/tray/secondary_window.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace qiro::app {

class DesktopTrayPopupView;
class InterWindowHub;

// The tray pop-up's top-level window: a borderless, rounded panel that stays
// above other windows, has no taskbar button, and hides itself when it loses
// activation or a mouse button is pressed anywhere outside it (the press
// still reaches what is under the pointer).
class TrayPopupPanelWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerEllipse = 16;

    TrayPopupPanelWindow(qint64 windowId, const QVariantMap &arguments, InterWindowHub *hub);
    ~TrayPopupPanelWindow() override;
    DesktopTrayPopupView *view() const { return view_; }
    void hidePanel();
    // The rounded region of a panel of `size`.
    static QRegion roundedRegion(const QSize &size);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    DesktopTrayPopupView *view_ = nullptr;
    bool hiding_ = false;
};

// The controller of one panel window for the tray service.
class DesktopTrayPopupWindow : public SecondaryWindow {
public:
    DesktopTrayPopupWindow(qint64 windowId, const QVariantMap &arguments, InterWindowHub *hub);
    ~DesktopTrayPopupWindow() override;
    qint64 windowId() const override { return id_; }
    void setFrame(const QRect &frame) override;
    QRect frame() const override;
    void show() override;
    void hide() override;
    bool isVisible() const override;
    TrayPopupPanelWindow *window() const { return window_; }

private:
    qint64 id_;
    QPointer<TrayPopupPanelWindow> window_;
};

// The secondary-window facility the tray service uses for its pop-up.
SecondaryWindowFactory trayPopupWindowFactory(InterWindowHub &hub);

// The creation arguments as a map (the JSON text of an object; anything else
// gives an empty map).
QVariantMap popupArgumentsFromJson(const QString &json);

} // namespace qiro::app

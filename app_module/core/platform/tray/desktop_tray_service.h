#pragma once

#include "core/platform/tray/inter_window_hub.h"
#include "core/platform/tray/secondary_window.h"
#include "core/platform/tray/tray_icon.h"
#include "core/platform/window/desktop_window.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

// Keeps the app in the notification area: the tray icon and its tooltip, the
// main window that only hides when closed, the pop-up panel next to the
// pointer on a tray click (fed with the current status), the panel's actions
// (show the window, navigate, leave the app) and the orderly exit.
class DesktopTrayService : public QObject {
    Q_OBJECT
public:
    static constexpr int kPopupWidth = 280;
    static constexpr int kPopupHeight = 225;
    static constexpr int kPopupHeightWithPending = 270;
    static constexpr int kPointerGap = 6;
    static constexpr int kEdgeMargin = 8;
    static constexpr QRect kPopupCreationFrame{0, 0, 340, 420};

    struct Options {
        QString iconPath; // default: data/assets/icons/app_icon.ico beside the program, else the built-in logo
        std::function<void(int)> exitProcess; // default: QCoreApplication::exit
    };
    struct Status {
        std::optional<bool> isOnline;
        std::optional<int> pendingOrdersCount;
        std::optional<QString> readyUpdateVersion;
        std::optional<QString> restaurantName;
        // The branch this station works for; the panel names it.
        std::optional<QString> branchName;
        // The app's theme, which the panel follows.
        std::optional<bool> isDark;
    };

    DesktopTrayService(DesktopWindow &window, std::unique_ptr<TrayIcon> tray, InterWindowHub &hub,
                       SecondaryWindowFactory popupFactory, Options options = {}, QObject *parent = nullptr);
    ~DesktopTrayService() override;

    void initialize();
    void updateStatus(const Status &status = {});
    void showAnchoredTrayPopup();
    void showAndFocusWindow();
    void exitApplication();
    void onWindowClose();
    void setNavigationCallback(std::function<void(const QString &route)> callback) { navigate_ = std::move(callback); }

    bool isInitialized() const { return initialized_; }
    TrayIcon &trayIcon() const { return *tray_; }
    SecondaryWindow *popup() const { return popup_.get(); }
    std::optional<QString> restaurantName() const { return restaurantName_; }
    bool isOnline() const { return online_; }
    int pendingOrdersCount() const { return pending_; }
    std::optional<QString> readyUpdateVersion() const { return readyUpdate_; }

    static QString toolTipFor(const std::optional<QString> &restaurantName, int pendingOrdersCount,
                              const std::optional<QString> &readyUpdateVersion);
    // The pop-up's frame for a pointer in a work area; throws when the area
    // is too small to keep the margins.
    static QRect anchoredPopupFrame(const QPoint &pointer, const QRect &area, int pendingOrdersCount);
    // The creation arguments of the pop-up (JSON text).
    QString popupCreationArguments() const;

private:
    QVariant handleCall(const QString &method, const QVariant &arguments);
    void ensureTrayPopupWindow();
    QVariantMap statusArguments(bool withUpdate) const;

    DesktopWindow &window_;
    std::unique_ptr<TrayIcon> tray_;
    InterWindowHub &hub_;
    SecondaryWindowFactory popupFactory_;
    Options options_;
    bool initialized_ = false;
    std::function<void(const QString &)> navigate_;
    std::unique_ptr<SecondaryWindow> popup_;
    std::optional<QString> restaurantName_;
    std::optional<QString> branchName_;
    bool dark_ = false;
    bool online_ = true;
    int pending_ = 0;
    std::optional<QString> readyUpdate_;
};

} // namespace qiro::app

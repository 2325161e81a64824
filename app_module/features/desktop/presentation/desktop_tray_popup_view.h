#pragma once

#include <QColor>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace qiro::app {

class InterWindowHub;

// The panel's colours, taken from the app's light or dark theme: the panel
// is a window of its own, told the app's theme rather than sitting in it.
struct TrayPopupPalette {
    QColor background, border, text, muted, hover;
    QColor warning, onWarning, online, danger;
    static TrayPopupPalette forTheme(bool dark);
};

// The tray pop-up's screen: the restaurant, the branch, the online state,
// the pending orders, three actions and a full exit. Every action first hides
// the panel, then asks the main window to act (window 0 on the hub).
class DesktopTrayPopupView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    // `hideWindow` hides the panel's window (without waiting) and tells
    // whether it was shown.
    DesktopTrayPopupView(qint64 windowId, const QVariantMap &arguments, InterWindowHub *hub,
                         std::function<bool()> hideWindow, QWidget *parent = nullptr);
    ~DesktopTrayPopupView() override;

    qint64 windowId() const { return windowId_; }
    QString restaurantName() const { return restaurantName_; }
    QString branchName() const { return branchName_; }
    bool isOnline() const { return isOnline_; }
    int pendingOrdersCount() const { return pending_; }
    const TrayPopupPalette &trayPalette() const { return palette_; }

    // "update_status" from the main window: present keys replace, null keeps.
    void applyStatus(const QVariantMap &status);
    // The window lost the focus.
    void onWindowBlur();
    void handleAction(const QString &method, const QVariantMap &arguments = {});

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void hideWindow();
    void rebuild();

    qint64 windowId_;
    InterWindowHub *hub_;
    std::function<bool()> hideWindow_;
    QString restaurantName_;
    QString branchName_;
    bool isOnline_ = true;
    int pending_ = 0;
    TrayPopupPalette palette_ = TrayPopupPalette::forTheme(true);
    QWidget *content_ = nullptr;
};

} // namespace qiro::app

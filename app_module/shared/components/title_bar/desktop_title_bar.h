#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace qiro::app {

class WindowManager;
}
class QVariantAnimation;
namespace qiro::app {

// The app's own window caption, 36 high and always laid out left to right:
// logo, "Qiro Vendor" and the workspace, a drag area that moves the window
// (double-click maximizes or restores) and the window buttons. On Windows
// and Linux the buttons are minimize, maximize/restore and close at the
// right end; on macOS three small circles at the left end.
class DesktopTitleBar : public QWidget {
    Q_OBJECT
public:
    enum class Platform { linuxDesktop, windowsDesktop, macDesktop, other };
    static constexpr int kHeight = 36;
    static constexpr int kButtonWidth = 46;

    DesktopTitleBar(WindowManager &windowManager, QString title = QStringLiteral("Qiro Vendor"),
                    QString workspaceName = {}, Platform platform = currentPlatform(), QWidget *parent = nullptr);
    ~DesktopTitleBar() override;

    static Platform currentPlatform();

    void setWorkspaceName(const QString &name);
    bool isMaximized() const { return maximized_; }
    QString hoveredButton() const { return hovered_; }
    int rebuildCount() const { return rebuilds_; }

    // A call on the native window channel ("onHoverChanged" with "button").
    void handleNativeWindowCall(const QString &method, const QVariantMap &arguments);

    QAbstractButton *minimizeButton() const { return minimize_; }
    QAbstractButton *maximizeButton() const { return maximize_; }
    QAbstractButton *closeButton() const { return close_; }
    QWidget *dragArea() const { return drag_; }
    QWidget *workspaceLabel() const { return workspace_; }

    // The bar's colours follow a theme switch over 200 ms.
    static constexpr int kSurfaceMs = 200;
    QColor shownBackground() const;
    QColor shownBorder() const;
    QVariantAnimation *surfaceAnimation() const { return surface_; }
    // How far a window button's hover colours are shown (0 .. 1).
    static qreal buttonHoverAmount(QAbstractButton *button);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;
    bool event(QEvent *e) override;

private:
    void setMaximized(bool on);
    void toggleMaximize();
    void syncButtons();
    void followTheme();
    qreal surfaceProgress() const;

    WindowManager &wm_;
    Platform platform_;
    bool maximized_ = false;
    QString hovered_ = QStringLiteral("none");
    int rebuilds_ = 0;
    QAbstractButton *minimize_ = nullptr;
    QAbstractButton *maximize_ = nullptr;
    QAbstractButton *close_ = nullptr;
    QWidget *drag_ = nullptr;
    QWidget *workspace_ = nullptr;
    QVariantAnimation *surface_;
    bool surfaceKnown_ = false;
    QColor fromBackground_, toBackground_, fromBorder_, toBorder_;
};

} // namespace qiro::app

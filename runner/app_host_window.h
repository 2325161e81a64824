#pragma once

#include "common/desktop/method_channel.h"

#include <QColor>
#include <QMainWindow>

#include <optional>

namespace qiro::runner {

// The runner's main window: frameless, filled by the app's root view, whose
// own title bar is the caption. The window reports which caption button the
// pointer is over ("onHoverChanged" on "qiro/native_window"), takes the
// caption colour the app asks for ("setTitleBarColor"), and tells the app
// once when the session ends the program ("shutdown" on
// "qiro/windows_servicing").
class AppHostWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 36;
    static constexpr int kButtonWidth = 46;
    enum class Hit { outside, caption, minimize, maximize, close };

    explicit AppHostWindow(common::NativeMessenger &messenger, QWidget *parent = nullptr);
    ~AppHostWindow() override;

    // Where a point (window coordinates) falls in the caption strip: the
    // buttons sit at the right end, from right to left close, maximize,
    // minimize; `scale` is the device pixels per logical pixel of `point`.
    static Hit captionHitTest(const QPoint &point, int width, qreal scale = 1.0);
    static QString hoverName(Hit hit);

    // Handler of "qiro/native_window" calls from the app.
    common::MethodResult handleNativeWindowCall(const QString &method, const QVariant &arguments);
    std::optional<QColor> captionColor() const { return captionColor_; }
    std::optional<bool> captionDark() const { return captionDark_; }
    QString hoverState() const { return hover_; }

    // Shows the window (restored when minimised) and gives it the focus,
    // without keeping it above other windows.
    void bringToFront();
    // Asks the app to shut down gracefully, once; false when it was already
    // asked or has no handler.
    bool requestServicingShutdown();

signals:
    // The window really closed (a close that nothing refused); hiding it is no close.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setHover(const QString &name);

    common::NativeMessenger &messenger_;
    std::optional<QColor> captionColor_;
    std::optional<bool> captionDark_;
    QString hover_ = QStringLiteral("none");
    bool shutdownSent_ = false;
};

// The program ends when its main window closes, and only then: a window that
// hides in the tray, or another window that closes meanwhile, leaves it running.
void quitWhenClosed(AppHostWindow &window);

} // namespace qiro::runner

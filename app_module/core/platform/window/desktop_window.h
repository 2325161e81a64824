#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <QWidget>

namespace qiro::app {

// How the app's main window is set up once it is ready to show.
struct DesktopWindowOptions {
    bool hiddenTitleBar = true; // the app draws its own caption
    QSize size{1280, 800};
    bool centre = true;
    QSize minimumSize{900, 600};
    bool skipTaskbar = false;
};

// The app's handle on its main top-level window, for the desktop services:
// states, placement, title, showing and hiding, and a close that can be
// turned into a request (the tray keeps the app running).
class DesktopWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual Qt::WindowStates states() const = 0;
    virtual void setStates(Qt::WindowStates states) = 0;
    virtual void applyOptions(const DesktopWindowOptions &options) = 0;
    virtual QRect geometry() const = 0;
    // The frame of the window when it is neither maximised nor full screen.
    virtual QRect normalGeometry() const { return geometry(); }
    virtual void setGeometry(const QRect &frame) = 0;
    // The usable areas of the screens (without panels and docks).
    virtual QList<QRect> workAreas() const = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual bool isVisible() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Raises the window and gives it the keyboard focus; never keeps it on top.
    virtual void focus() = 0;
    // With prevent-close on, closing the window emits closeRequested() instead.
    virtual void setPreventClose(bool on) = 0;
    virtual bool preventClose() const = 0;
    // Closes the window for good.
    virtual void destroy() = 0;

signals:
    void closeRequested();
    // Moved, resized, maximised or restored.
    void placementChanged();
};

// Over a real top-level QWidget.
class QtDesktopWindow : public DesktopWindow {
    Q_OBJECT
public:
    explicit QtDesktopWindow(QWidget *window, QObject *parent = nullptr);
    Qt::WindowStates states() const override;
    void setStates(Qt::WindowStates states) override;
    void applyOptions(const DesktopWindowOptions &options) override;
    QRect geometry() const override;
    QRect normalGeometry() const override;
    void setGeometry(const QRect &frame) override;
    QList<QRect> workAreas() const override;
    QString title() const override;
    void setTitle(const QString &title) override;
    bool isVisible() const override;
    void show() override;
    void hide() override;
    void focus() override;
    void setPreventClose(bool on) override { preventClose_ = on; }
    bool preventClose() const override { return preventClose_; }
    void destroy() override;
    QWidget *widget() const { return window_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window_;
    bool preventClose_ = false;
};

// Keeps a state of its own and records every call, for tests.
class FakeDesktopWindow : public DesktopWindow {
    Q_OBJECT
public:
    using DesktopWindow::DesktopWindow;
    Qt::WindowStates windowStates = Qt::WindowNoState;
    QRect frame{10, 10, 1280, 720};
    QRect workArea{0, 0, 1920, 1040};
    QSize minimumSize;
    bool frameless = false;
    bool visible = false;
    bool focused = false;
    bool destroyed = false;
    bool prevent = false;
    QString windowTitle;
    QStringList calls;

    Qt::WindowStates states() const override { return windowStates; }
    void setStates(Qt::WindowStates s) override;
    void applyOptions(const DesktopWindowOptions &options) override;
    QRect geometry() const override { return frame; }
    void setGeometry(const QRect &f) override;
    QList<QRect> workAreas() const override { return {workArea}; }
    QString title() const override { return windowTitle; }
    void setTitle(const QString &title) override;
    bool isVisible() const override { return visible; }
    void show() override;
    void hide() override;
    void focus() override;
    void setPreventClose(bool on) override;
    bool preventClose() const override { return prevent; }
    void destroy() override;
    // The user closes the window: true when it closed.
    bool userClose();
};

} // namespace qiro::app

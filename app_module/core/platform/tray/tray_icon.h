#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace qiro::app {

// The notification-area icon and the screen facts the tray pop-up is placed by.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Throws std::runtime_error when the desktop has no tray.
    virtual void setIcon(const QString &path) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual QString toolTip() const = 0;
    // The icon's own menu (the app puts no items in it).
    virtual void popUpContextMenu() = 0;
    virtual void destroy() = 0;
    virtual QPoint cursorPosition() const = 0;
    // The primary display's work area, none when it is not reported, and its full size.
    virtual std::optional<QRect> primaryWorkArea() const = 0;
    virtual QSize primaryScreenSize() const = 0;

signals:
    // A left or right button press on the icon.
    void pressed();
};

// QSystemTrayIcon; the icon is created on first use.
class QtTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    explicit QtTrayIcon(QObject *parent = nullptr);
    ~QtTrayIcon() override;
    void setIcon(const QString &path) override;
    void setToolTip(const QString &text) override;
    QString toolTip() const override { return toolTip_; }
    void popUpContextMenu() override;
    void destroy() override;
    QPoint cursorPosition() const override;
    std::optional<QRect> primaryWorkArea() const override;
    QSize primaryScreenSize() const override;

private:
    QSystemTrayIcon &icon();
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString toolTip_;
};

class FakeTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    using TrayIcon::TrayIcon;
    bool available = true;
    QString iconPath;
    QString tip;
    int menuOpens = 0;
    bool destroyed = false;
    QPoint cursor{1800, 1020};
    std::optional<QRect> workArea = QRect(0, 0, 1920, 1040);
    QSize screenSize{1920, 1080};

    void setIcon(const QString &path) override;
    void setToolTip(const QString &text) override { tip = text; }
    QString toolTip() const override { return tip; }
    void popUpContextMenu() override { ++menuOpens; }
    void destroy() override { destroyed = true; }
    QPoint cursorPosition() const override { return cursor; }
    std::optional<QRect> primaryWorkArea() const override { return workArea; }
    QSize primaryScreenSize() const override { return screenSize; }
    void press() { emit pressed(); }
};

} // namespace qiro::app

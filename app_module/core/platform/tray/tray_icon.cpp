#include "core/platform/tray/tray_icon.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace qiro::app {

QtTrayIcon::QtTrayIcon(QObject *parent) : TrayIcon(parent) {}

QtTrayIcon::~QtTrayIcon() = default;

QSystemTrayIcon &QtTrayIcon::icon() {
    if (!icon_) {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) throw std::runtime_error("no system tray on this desktop");
        icon_ = std::make_unique<QSystemTrayIcon>();
        menu_ = std::make_unique<QMenu>();
        icon_->setContextMenu(menu_.get());
        connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) emit pressed();
        });
    }
    return *icon_;
}

void QtTrayIcon::setIcon(const QString &path) {
    QSystemTrayIcon &tray = icon();
    QIcon image(path);
    if (image.isNull() || !QFile::exists(path)) image = QGuiApplication::windowIcon();
    tray.setIcon(image);
    // The window and the task bar show the same picture as the tray.
    if (QGuiApplication::windowIcon().isNull() && !image.isNull()) QGuiApplication::setWindowIcon(image);
    tray.show();
}

void QtTrayIcon::setToolTip(const QString &text) {
    toolTip_ = text;
    if (icon_) icon_->setToolTip(text);
}

void QtTrayIcon::popUpContextMenu() {
    if (menu_) menu_->popup(QCursor::pos());
}

void QtTrayIcon::destroy() {
    if (icon_) icon_->hide();
    icon_.reset();
    menu_.reset();
}

QPoint QtTrayIcon::cursorPosition() const { return QCursor::pos(); }

std::optional<QRect> QtTrayIcon::primaryWorkArea() const {
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    return screen->availableGeometry();
}

QSize QtTrayIcon::primaryScreenSize() const {
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

void FakeTrayIcon::setIcon(const QString &path) {
    if (!available) throw std::runtime_error("no system tray on this desktop");
    iconPath = path;
}

} // namespace qiro::app

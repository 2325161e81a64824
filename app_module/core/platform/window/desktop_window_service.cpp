#include "core/platform/window/desktop_window_service.h"

#include "common/desktop/method_channel.h"

#include <QDebug>
#include <QVariantMap>

#include <cmath>
#include <stdexcept>

namespace qiro::app {

namespace {
void logLine(const char *what, const QString &error) {
    qDebug().noquote() << QStringLiteral("[_IoDesktopWindowManager] %1: %2").arg(QLatin1String(what), error);
}
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }
} // namespace

qint64 DesktopWindowManager::packTitleBarColor(const QColor &color) {
    const QColor rgb = color.toRgb();
    // std::round rounds halves away from zero.
    const auto byte = [](float component) { return static_cast<qint64>(std::round(component * 255.0f)); };
    return byte(rgb.redF()) * 65536 + byte(rgb.greenF()) * 256 + byte(rgb.blueF());
}

IoDesktopWindowManager::IoDesktopWindowManager(DesktopWindow &window, common::MethodChannelEnd *channel)
    : window_(window), channel_(channel) {}

void IoDesktopWindowManager::initialize() {
    try {
        // Out of full screen, maximised and minimised first, so the window
        // ends up at the given size, centred, whatever it started as.
        window_.setStates(Qt::WindowNoState);
        window_.applyOptions(DesktopWindowOptions{});
        window_.show();
        window_.focus();
    } catch (const std::exception &e) {
        logLine("Window manager init error", errorText(e));
    }
}

void IoDesktopWindowManager::setTitle(const QString &title) {
    try {
        window_.setTitle(title);
    } catch (const std::exception &e) {
        logLine("Set title error", errorText(e));
    }
}

void IoDesktopWindowManager::setTitleBarColor(const QColor &color, bool isDark) {
    try {
        if (channel_ == nullptr) throw std::runtime_error("No host for the native window channel");
        const QVariantMap arguments{{QStringLiteral("backgroundColor"), packTitleBarColor(color)},
                                    {QStringLiteral("isDark"), isDark}};
        const auto result = channel_->invokeMethod(QString::fromLatin1(common::channels::kNativeWindow),
                                                   QStringLiteral("setTitleBarColor"), arguments);
        if (!result.ok()) throw std::runtime_error(result.describe().toStdString());
    } catch (const std::exception &e) {
        logLine("Set title bar color error", errorText(e));
    }
}

} // namespace qiro::app

/*
 * Prepares and shows the main window, keeps its placement in a small JSON file and sends caption
 * colours to the host over a method channel. initialize() applies the default options, lays the
 * kept placement over them and only then shows the window. Later changes arrive as
 * placementChanged(), which starts a timer that ends in savePlacement(). The window and the
 * channel are borrowed, so both must outlive the manager. Exceptions in the public window and
 * caption calls end in the log.
 */
#include "core/platform/window/desktop_window_service.h"

#include "core/errors/network_exception_mapper.h"

#include "common/desktop/method_channel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QVariantMap>

#include <algorithm>

#include <cmath>
#include <stdexcept>

namespace qiro::app {

namespace {
// Both placeholders are filled by one arg() call, so a %1 inside the error text stays as it is.
void logLine(const char *what, const QString &error) {
    qDebug().noquote() << QStringLiteral("[_IoDesktopWindowManager] %1: %2").arg(QLatin1String(what), error);
}
} // namespace

// Red lands in the highest byte and blue in the lowest: components 18, 52 and 86 give 18 * 65536 +
// 52 * 256 + 86 = 1193046, which is 0x123456.
qint64 DesktopWindowManager::packTitleBarColor(const QColor &color) {
    const QColor rgb = color.toRgb();
    // std::round rounds halves away from zero.
    const auto byte = [](float component) { return static_cast<qint64>(std::round(component * 255.0f)); };
    return byte(rgb.redF()) * 65536 + byte(rgb.greenF()) * 256 + byte(rgb.blueF());
}

IoDesktopWindowManager::IoDesktopWindowManager(DesktopWindow &window, common::MethodChannelEnd *channel,
                                               QString placementFile)
    : window_(window), channel_(channel), placementFile_(std::move(placementFile)) {
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(500);
    connect(&saveTimer_, &QTimer::timeout, this, &IoDesktopWindowManager::savePlacement);
    if (!placementFile_.isEmpty())
        connect(&window_, &DesktopWindow::placementChanged, this, [this] {
            // start() restarts a running timer, so a drag with many changes leads to one write,
            // 500 ms after the last of them.
            if (!restoring_) saveTimer_.start();
        });
}

void IoDesktopWindowManager::initialize() {
    try {
        // Out of full screen, maximised and minimised first, so the window
        // ends up at the given size, centred, whatever it started as.
        window_.setStates(Qt::WindowNoState);
        window_.applyOptions(DesktopWindowOptions{});
        // Comes after applyOptions(), whose size and centring it overrides, and before show(), so
        // the window does not appear in one place and then jump.
        restorePlacement();
        window_.show();
        window_.focus();
    } catch (const std::exception &e) {
        logLine("Window manager init error", errorText(e));
    }
}

std::optional<QRect> IoDesktopWindowManager::restoredFrame(const QRect &kept, const QList<QRect> &areas,
                                                           const QSize &minimum) {
    // Missing or non-numeric fields in the file read as 0, which makes an invalid rectangle and
    // ends here.
    if (!kept.isValid()) return std::nullopt;
    // The first area with enough overlap wins, even if a later one shares more. With an area of
    // 1920x1040 at the origin and a minimum of 900x600, a kept 800x500 at (1800, 100) shares
    // 120x500, grows to 900x600 and moves left to (1020, 100).
    for (const QRect &area : areas) {
        const QRect shared = area.intersected(kept);
        // Enough of it on this screen to take hold of.
        if (shared.width() < 100 || shared.height() < 50) continue;
        // Never smaller than the window may be.
        QRect frame(kept.topLeft(), kept.size().expandedTo(minimum));
        // Capping the size to the area comes before the clamps, because std::clamp needs its upper
        // bound not to be below the lower one. The + 1 is there because QRect::right() is left +
        // width - 1.
        frame.setWidth(std::min(frame.width(), area.width()));
        frame.setHeight(std::min(frame.height(), area.height()));
        frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() - frame.width() + 1));
        frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() - frame.height() + 1));
        return frame;
    }
    return std::nullopt;
}

void IoDesktopWindowManager::restorePlacement() {
    if (placementFile_.isEmpty()) return;
    QFile file(placementFile_);
    if (!file.open(QIODevice::ReadOnly)) return;
    // Text that does not parse, including a longer file cut off at 4096 bytes, gives an empty
    // object and so no placement.
    const QJsonObject kept = QJsonDocument::fromJson(file.read(4096)).object();
    const QRect frame(kept.value(QStringLiteral("x")).toInt(), kept.value(QStringLiteral("y")).toInt(),
                      kept.value(QStringLiteral("width")).toInt(), kept.value(QStringLiteral("height")).toInt());
    const auto placed = restoredFrame(frame, window_.workAreas(), DesktopWindowOptions{}.minimumSize);
    if (!placed) return;
    // Changes signalled while the kept placement is applied must not start the save timer.
    restoring_ = true;
    // The normal frame is set before maximising, so that leaving the maximised state returns to
    // it.
    window_.setGeometry(*placed);
    if (kept.value(QStringLiteral("maximized")).toBool()) window_.setStates(Qt::WindowMaximized);
    restoring_ = false;
}

void IoDesktopWindowManager::savePlacement() {
    if (placementFile_.isEmpty()) return;
    const Qt::WindowStates states = window_.states();
    // A minimised or full-screen window says nothing about where it should open.
    if (states & (Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    const QRect frame = window_.normalGeometry();
    if (!frame.isValid()) return;
    const QJsonObject kept{{QStringLiteral("x"), frame.x()},
                           {QStringLiteral("y"), frame.y()},
                           {QStringLiteral("width"), frame.width()},
                           {QStringLiteral("height"), frame.height()},
                           {QStringLiteral("maximized"), bool(states & Qt::WindowMaximized)}};
    QDir().mkpath(QFileInfo(placementFile_).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the earlier placement intact.
    QSaveFile file(placementFile_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(kept).toJson(QJsonDocument::Compact));
    file.commit();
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
        // A missing channel is raised as an exception so that it takes the same path to the log as
        // a failed call.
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

/*
 * Ties a frameless window to the app through named message channels. Calls from the app set the
 * caption colour and the dark flag, while pointer events seen by an application-wide filter become
 * hover reports going the other way. A report is sent only when the remembered button name
 * changes. Closing and session shutdown are separate paths: an accepted close emits a signal that
 * can end the program, and shutdown is a request sent to the app at most once per window. The
 * messenger is held by reference and must outlive the window.
 */
#include "app_host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace qiro::runner {

AppHostWindow::AppHostWindow(common::NativeMessenger &messenger, QWidget *parent)
    : QMainWindow(parent), messenger_(messenger) {
    setObjectName(QStringLiteral("qiroHostWindow"));
    setWindowTitle(QStringLiteral("Qiro Vendor"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    // First placement; the app's window manager settles size and position.
    setGeometry(10, 10, 1280, 720);
    messenger_.host().setMethodCallHandler(
        QString::fromLatin1(common::channels::kNativeWindow),
        [this](const QString &method, const QVariant &arguments) { return handleNativeWindowCall(method, arguments); });
    // Installed on the application because mouse events go to the child widget under the pointer,
    // not to the window.
    qApp->installEventFilter(this);
}

// The handler captured this window, so it is replaced by an empty one before the window is gone.
AppHostWindow::~AppHostWindow() {
    qApp->removeEventFilter(this);
    messenger_.host().setMethodCallHandler(QString::fromLatin1(common::channels::kNativeWindow), {});
}

// Ranges include their left end and exclude their right. For width 1280 and scale 1.5 the strip is
// 54 high and a button 69 wide, so close starts at 1211, maximize at 1142 and minimize at 1073. An
// x outside the window still counts as caption; only y gives outside.
AppHostWindow::Hit AppHostWindow::captionHitTest(const QPoint &point, int width, qreal scale) {
    if (scale <= 0) scale = 1;
    const int strip = static_cast<int>(std::trunc(kStripHeight * scale));
    const int button = static_cast<int>(std::trunc(kButtonWidth * scale));
    if (point.y() < 0 || point.y() >= strip) return Hit::outside;
    const int x = point.x();
    if (x >= width - button && x < width) return Hit::close;
    if (x >= width - 2 * button && x < width - button) return Hit::maximize;
    if (x >= width - 3 * button && x < width - 2 * button) return Hit::minimize;
    return Hit::caption;
}

// Caption and outside share "none", so moving between them causes no report.
QString AppHostWindow::hoverName(Hit hit) {
    switch (hit) {
    case Hit::close: return QStringLiteral("close");
    case Hit::maximize: return QStringLiteral("maximize");
    case Hit::minimize: return QStringLiteral("minimize");
    default: return QStringLiteral("none");
    }
}

common::MethodResult AppHostWindow::handleNativeWindowCall(const QString &method, const QVariant &arguments) {
    if (method != QLatin1String("setTitleBarColor")) return common::MethodResult::notImplemented();
    if (arguments.typeId() != QMetaType::QVariantMap) return common::MethodResult::success();
    const QVariantMap map = arguments.toMap();
    if (map.contains(QStringLiteral("backgroundColor"))) {
        const QVariant value = map.value(QStringLiteral("backgroundColor"));
        // The type is checked first because toLongLong would also convert text such as "12".
        const bool integral = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                              value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong;
        // The masks keep the low 24 bits: 0xFF112233 becomes 0x112233, and a negative number such
        // as -1 becomes white.
        const auto rgb = integral ? static_cast<quint32>(value.toLongLong() & 0xFFFFFFFF) : 0u;
        captionColor_ = QColor::fromRgb(rgb & 0xFFFFFF);
        // No system caption here: the colour fills what shows behind the
        // app's own bar while the window is resized.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, *captionColor_);
        setPalette(palette);
    }
    if (map.contains(QStringLiteral("isDark")) && map.value(QStringLiteral("isDark")).typeId() == QMetaType::Bool)
        captionDark_ = map.value(QStringLiteral("isDark")).toBool();
    return common::MethodResult::success();
}

void AppHostWindow::setHover(const QString &name) {
    if (name == hover_) return;
    // Stored before the call, so code that runs during it already sees the new name.
    hover_ = name;
    messenger_.host().invokeMethod(QString::fromLatin1(common::channels::kNativeWindow),
                                   QStringLiteral("onHoverChanged"), QVariantMap{{QStringLiteral("button"), name}});
}

bool AppHostWindow::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::HoverMove || type == QEvent::Enter) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget != nullptr && widget->window() == this) {
            // The cast holds because all three event types tested above are single-point events.
            const auto *pointer = static_cast<QSinglePointEvent *>(event);
            // The event's own position is relative to the watched child, so the global one is
            // mapped to this window.
            const QPoint local = mapFromGlobal(pointer->globalPosition().toPoint());
            setHover(hoverName(captionHitTest(local, width())));
        }
    } else if (type == QEvent::Leave && watched == this) {
        // Only a Leave of the window itself resets the hover; one from a child may just mean the
        // pointer moved to a sibling.
        setHover(QStringLiteral("none"));
    }
    return QMainWindow::eventFilter(watched, event);
}

void AppHostWindow::bringToFront() {
    // Clears only the minimised bit, so a maximised window comes back maximised.
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    if (QWindow *handle = windowHandle()) handle->requestActivate();
}

void AppHostWindow::closeEvent(QCloseEvent *event) {
    // The base class runs first, so that the event's final answer is known before closed is
    // emitted.
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

void quitWhenClosed(AppHostWindow &window) {
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &AppHostWindow::closed, qApp, &QApplication::quit, Qt::QueuedConnection);
}

bool AppHostWindow::requestServicingShutdown() {
    if (shutdownSent_) return false;
    // Set before the call and kept even when no handler answers, so a second request returns false
    // in both cases.
    shutdownSent_ = true;
    const auto result = messenger_.host().invokeMethod(QString::fromLatin1(common::channels::kWindowsServicing),
                                                       QStringLiteral("shutdown"));
    return result.kind != common::MethodResult::Kind::missingHandler;
}

} // namespace qiro::runner

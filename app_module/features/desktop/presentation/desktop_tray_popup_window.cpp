/*
 * Builds the tray pop-up's window around its view and wraps it in a controller that a factory
 * hands out as a SecondaryWindow. The factory parses the JSON arguments; the controller owns the
 * parentless panel, and the panel owns the view. The view's hide callback and a press outside the
 * panel both go through hidePanel, while a lost activation is passed to the view first. The
 * application-wide event filter is installed by the panel's show event and removed by its hide
 * event.
 */
#include "features/desktop/presentation/desktop_tray_popup_window.h"

#include "core/platform/tray/inter_window_hub.h"
#include "features/desktop/presentation/desktop_tray_popup_view.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace qiro::app {

QVariantMap popupArgumentsFromJson(const QString &json) {
    if (json.trimmed().isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}

TrayPopupPanelWindow::TrayPopupPanelWindow(qint64 windowId, const QVariantMap &arguments, InterWindowHub *hub)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("tray_popup_window"));
    setAttribute(Qt::WA_TranslucentBackground);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tray service sizes the panel; the content never stretches it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // The callback holds a QPointer, which reads null once the panel is destroyed, so a late call
    // returns false instead of touching it.
    QPointer<TrayPopupPanelWindow> self(this);
    view_ = new DesktopTrayPopupView(
        windowId, arguments, hub,
        [self]() -> bool {
            if (!self || !self->isVisible()) return false;
            self->hidePanel();
            return true;
        },
        this);
    layout->addWidget(view_);
}

TrayPopupPanelWindow::~TrayPopupPanelWindow() { qApp->removeEventFilter(this); }

QRegion TrayPopupPanelWindow::roundedRegion(const QSize &size) {
    QPainterPath path;
    // The radius is half of kCornerEllipse, 16 / 2 = 8, and the rectangle is one pixel larger each
    // way: a 280 x 300 panel gives 281 x 301.
    path.addRoundedRect(QRectF(0, 0, size.width() + 1, size.height() + 1), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

void TrayPopupPanelWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0) setMask(roundedRegion(size()));
}

bool TrayPopupPanelWindow::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
        // Watch presses anywhere in the app while shown.
        qApp->installEventFilter(this);
        break;
    case QEvent::Hide: qApp->removeEventFilter(this); break;
    case QEvent::WindowDeactivate:
        // Not for the deactivation that hiding the panel itself causes.
        if (isVisible() && !hiding_) view_->onWindowBlur();
        break;
    default: break;
    }
    return QWidget::event(event);
}

// The flag stays up for the whole of hide(), so event() does not forward a WindowDeactivate
// delivered during that call.
void TrayPopupPanelWindow::hidePanel() {
    hiding_ = true;
    hide();
    hiding_ = false;
}

bool TrayPopupPanelWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (!frameGeometry().contains(press->globalPosition().toPoint())) hidePanel();
    }
    return QWidget::eventFilter(watched, event); // the press goes on
}

DesktopTrayPopupWindow::DesktopTrayPopupWindow(qint64 windowId, const QVariantMap &arguments, InterWindowHub *hub)
    : id_(windowId), window_(new TrayPopupPanelWindow(windowId, arguments, hub)) {}

// The panel has no parent, so it is deleted here; if it is already gone, the QPointer is null and
// the delete does nothing.
DesktopTrayPopupWindow::~DesktopTrayPopupWindow() { delete window_.data(); }

void DesktopTrayPopupWindow::setFrame(const QRect &frame) {
    if (window_) window_->setGeometry(frame);
}

QRect DesktopTrayPopupWindow::frame() const { return window_ ? window_->geometry() : QRect(); }

void DesktopTrayPopupWindow::show() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Focus goes to the view, not the panel, because the view is what handles key presses.
    window_->view()->setFocus();
}

void DesktopTrayPopupWindow::hide() {
    if (window_) window_->hide();
}

bool DesktopTrayPopupWindow::isVisible() const { return window_ && window_->isVisible(); }

// The hub is captured by reference and passed on as a pointer, so it must outlive the factory and
// the windows made with it.
SecondaryWindowFactory trayPopupWindowFactory(InterWindowHub &hub) {
    return [&hub](qint64 windowId, const QString &argumentsJson) -> std::unique_ptr<SecondaryWindow> {
        return std::make_unique<DesktopTrayPopupWindow>(windowId, popupArgumentsFromJson(argumentsJson), &hub);
    };
}

} // namespace qiro::app

#include "common/widgets/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace qiro::common {

namespace {

QPointer<WheelGuard> installedGuard;

bool isGuardedKind(const QWidget *w) {
    if (qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)) return true;
    // A scroll bar is a slider too, and the wheel is what it is for.
    return qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w);
}

// A number never follows the wheel, focused or not: the wheel that scrolls a
// form over a port just typed changed it unseen (9200 became 9196).
bool isNumberField(const QWidget *w) {
    return qobject_cast<const QAbstractSpinBox *>(w) && !qobject_cast<const QDateTimeEdit *>(w);
}

// A wheel that lands on a guarded input gives it the focus before any filter
// sees the event (Qt::WheelFocus): keep the click and tab focus only.
void dropWheelFocus(QWidget *w) {
    if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
}

// Hands the wheel to the nearest parent that takes it; the parents get a copy
// each in their own coordinates, as Qt's own propagation would give them.
void passToParents(QWidget *from, QWheelEvent *wheel) {
    QPointF position = wheel->position();
    for (QWidget *w = from; w && !w->isWindow(); w = w->parentWidget()) {
        position += w->pos();
        QWidget *parent = w->parentWidget();
        if (!parent) break;
        QWheelEvent copy(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                         wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                         wheel->pointingDevice());
        copy.setTimestamp(wheel->timestamp());
        copy.ignore();
        QCoreApplication::sendEvent(parent, &copy);
        if (copy.isAccepted()) return;
        if (parent->testAttribute(Qt::WA_NoMousePropagation)) return;
    }
}

} // namespace

void WheelGuard::install() {
    if (installedGuard || !qApp) return;
    installedGuard = new WheelGuard(qApp);
    qApp->installEventFilter(installedGuard);
    // Inputs made before the guard came.
    for (QWidget *w : QApplication::allWidgets())
        if (isGuardedKind(w)) dropWheelFocus(w);
}

bool WheelGuard::isInstalled() { return !installedGuard.isNull(); }

bool WheelGuard::holdsWheelFrom(const QWidget *widget) {
    return widget && isGuardedKind(widget) && (isNumberField(widget) || !widget->hasFocus());
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::Wheel) return false;
    if (!watched->isWidgetType()) return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!isGuardedKind(w)) return false;
    dropWheelFocus(w);
    if (type != QEvent::Wheel || !holdsWheelFrom(w)) return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    passToParents(w, wheel);
    // Taken here: Qt's own propagation would hand it to the parents a second time.
    wheel->accept();
    return true;
}

} // namespace qiro::common

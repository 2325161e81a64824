/*
 * Tells focus that came from a key press from focus that Qt passed on by itself. An
 * application-wide event filter restarts a timer at each Tab or Backtab press, and a Tab focus
 * reason counts only while that timer reads under 500 ms. Shortcut focus needs no timer.
 */
#include "shared/widgets/keyboard_focus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>

namespace qiro::app {

namespace {

class TabPressWatch : public QObject {
public:
    static TabPressWatch *instance() {
        static TabPressWatch *watch = [] {
            auto *w = new TabPressWatch;
            // The lambda runs once, so the application object must exist by the first call for the
            // filter to be installed.
            if (QCoreApplication *app = QCoreApplication::instance()) {
                w->setParent(app);
                app->installEventFilter(w);
            }
            return w;
        }();
        return watch;
    }
    bool justPressed() const { return since_.isValid() && since_.elapsed() < 500; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) since_.start();
        }
        // The base returns false, so the watched key press still reaches its target.
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer since_;
};

} // namespace

void KeyboardFocus::watch() { TabPressWatch::instance(); }

bool KeyboardFocus::isFromKeyboard(const QFocusEvent *event) {
    if (!event) return false;
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ShortcutFocusReason) return true;
    return (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
           TabPressWatch::instance()->justPressed();
}

} // namespace qiro::app

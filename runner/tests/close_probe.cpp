// A runner-shaped program for the host window test: its main window hides on
// close (as the app's tray keeps it), another window opens and closes, then
// the main window closes for real. It prints what it lived through.
#include "app_host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include <cstdio>

namespace {

// Stands in for the app's window service while the tray holds the window.
class HideOnClose : public QObject {
public:
    bool on = true;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (on && event->type() == QEvent::Close) {
            event->ignore();
            static_cast<QWidget *>(watched)->hide();
            return true;
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    qiro::common::NativeMessenger messenger;
    qiro::runner::AppHostWindow window(messenger);
    qiro::runner::quitWhenClosed(window);
    HideOnClose hide;
    window.installEventFilter(&hide);
    window.show();
    QWidget other;
    QTimer::singleShot(50, &app, [&] {
        window.close();
        std::printf("hidden=%d\n", window.isVisible() ? 0 : 1);
        other.show();
    });
    QTimer::singleShot(150, &app, [&] { other.close(); });
    QTimer::singleShot(400, &app, [&] {
        std::printf("alive after another window closed\n");
        std::fflush(stdout);
        hide.on = false;
        window.close();
    });
    // Never reached when the close ends the loop.
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(3); });
    const int rc = QApplication::exec();
    std::printf("ended %d\n", rc);
    return rc;
}

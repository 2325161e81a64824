#include "qiro/app_entry.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>

#include "app/startup.h"
#include "common/fonts/fonts.h"
#include "main/root_view.h"
#include "shared/components/qiro_toast.h"

using namespace qiro::app;

extern "C" QIRO_APP_EXPORT int qiro_app_main(QiroAppHost *host, int argc, char **argv) {
    if (host == nullptr || host->abiVersion != kQiroAppAbiVersion || host->window == nullptr) {
        qCritical("[AppEntry] host contract mismatch");
        return 2;
    }
    const auto families = qiro::common::fonts::registerFonts();
    if (families.contains(QString::fromLatin1(qiro::common::fonts::kFamily))) {
        QApplication::setFont(QFont(QString::fromLatin1(qiro::common::fonts::kFamily), 10));
    }
    QApplication::setLayoutDirection(Qt::RightToLeft);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LaunchArguments launch = LaunchArguments::parse(arguments);
    QMainWindow *window = host->window;
    if (launch.trayPopup) {
        // The tray's pop-up instance shows only its own view.
        auto *label = new QLabel(QStringLiteral("Qiro"), window);
        label->setObjectName(QStringLiteral("qiroTrayPopup"));
        window->setCentralWidget(label);
        return 0;
    }

    CompositionRootOptions options;
    options.window = window;
    options.notify = [window](const QString &kind, const QString &title, const QString &message, int ms) {
        if (kind == QLatin1String("warning"))
            QiroToast::showWarning(message, title, window, std::chrono::milliseconds(ms));
        else
            QiroToast::showInfo(title, window, message);
    };
    QiroToast::setRootWindow(window);

    StartupPlatform platform;
    platform.initWindow = [window] {
        window->resize(1280, 800);
        window->setMinimumSize(900, 600);
        if (QScreen *screen = window->screen()) {
            const QRect area = screen->availableGeometry();
            window->move(area.center() - window->rect().center());
        }
    };
    platform.setTitle = [window](const QString &title) { window->setWindowTitle(title); };
    auto root = runMainStartup(std::move(options), platform);
    // The app draws its own caption (the root view's title bar).
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setCentralWidget(new RootView(std::move(root), window));
    return 0;
}

#include "qiro/app_entry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QScreen>
#include <QUrl>

#include "app/startup.h"
#include "common/desktop/method_channel.h"
#include "common/fonts/fonts.h"
#include "common/text/qt_translations.h"
#include "common/time/local_time_zone.h"
#include "common/update/package_extract.h"
#include "core/device/package_info.h"
#include "core/theme/app_theme.h"
#include "features/desktop/presentation/desktop_tray_popup_view.h"
#include "main/root_view.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/qiro_toast_service.h"

using namespace qiro::app;

namespace {

// The installed tree is the folder above bin/ when it carries the product
// file. A run against a cloud on this machine (the stand-in of `make run`)
// may name the key that signs its releases; no other run can.
AppUpdateOptions appUpdateOptionsFromEnvironment() {
    AppUpdateOptions update;
    QDir tree(QCoreApplication::applicationDirPath());
    tree.cdUp();
    if (QFile::exists(tree.filePath(QString::fromLatin1(qiro::common::update::kProductFileName))))
        update.installDir = tree.absolutePath();
    update.appPath = QCoreApplication::applicationFilePath();
    const QUrl server(qEnvironmentVariable("SERVER_BASE_URL").trimmed());
    const QHostAddress host(server.host());
    const bool localCloud =
        server.isValid() && (server.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback()));
    if (localCloud) {
        update.rootKey = qEnvironmentVariable("QIRO_DEV_UPDATE_ROOT_KEY").trimmed().toLatin1();
        update.allowLoopbackHttp = true;
    }
    return update;
}

} // namespace

extern "C" QIRO_APP_EXPORT int qiro_app_main(QiroAppHost *host, int argc, char **argv) {
    if (host == nullptr || host->abiVersion != kQiroAppAbiVersion || host->window == nullptr) {
        qCritical("[AppEntry] host contract mismatch");
        return 2;
    }
    qiro::common::pinLocalTimeZoneFile();
    const auto families = qiro::common::fonts::registerFonts();
    if (families.contains(QString::fromLatin1(qiro::common::fonts::kFamily))) {
        QApplication::setFont(QFont(QString::fromLatin1(qiro::common::fonts::kFamily), 10));
    }
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The release this tree is (its product file after an update), for every part that names it.
    QApplication::setApplicationVersion(qiro::app::PackageInfo::current().version);
    // Qt's own dialogs and menus (the file dialog, a text field's context menu) in Persian.
    if (!qiro::common::installQtTranslations())
        qWarning("[AppEntry] Qt's Persian translations are not installed; its dialogs stay in English");

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LaunchArguments launch = LaunchArguments::parse(arguments);
    // Both kinds of instance draw with the same themes, made once.
    AppTheme::prewarm();
    QMainWindow *window = host->window;
    if (launch.trayPopup) {
        // A process started for the tray's pop-up shows only its view; the
        // main window lives in another process here, so its actions only hide it.
        QVariantMap arguments;
        if (launch.popupArguments.is_object())
            arguments = QJsonDocument::fromJson(QByteArray::fromStdString(launch.popupArguments.dump()))
                            .object()
                            .toVariantMap();
        auto *view = new DesktopTrayPopupView(
            launch.windowId, arguments, nullptr,
            [window] {
                const bool shown = window->isVisible();
                window->hide();
                return shown;
            },
            window);
        window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window->setAttribute(Qt::WA_TranslucentBackground);
        window->setCentralWidget(view);
        window->resize(DesktopTrayPopupView::kWidth, 225);
        return 0;
    }

    CompositionRootOptions options;
    options.window = window;
    // This desktop station serves its branch's LAN (QIRO_LAN_HUB narrows it).
    options.lanHub = lan::LanHubOptions::fromEnvironment();
    // Its LAN role (QIRO_LAN_ROLE) and discovery (QIRO_LAN_DISCOVERY).
    options.lanServices = lan::LanServicesOptions::fromEnvironment();
    if (host->messenger != nullptr) options.desktop.nativeChannel = &host->messenger->app();
    options.notify = [window](const QString &kind, const QString &title, const QString &message, int ms) {
        if (kind == QLatin1String("warning"))
            QiroToast::showWarning(message, title, window, std::chrono::milliseconds(ms));
        else
            QiroToast::showInfo(title, window, message);
    };
    QiroToast::setRootWindow(window);
    // Undo, error and short notices in the product's own toasts.
    options.toasts = std::make_unique<QiroToastService>();
    options.appUpdate = appUpdateOptionsFromEnvironment();

    // The desktop services of the composition root set the window up.
    StartupPlatform platform;
    auto root = runMainStartup(std::move(options), platform);
    // The app draws its own caption (the root view's title bar).
    if (!window->windowFlags().testFlag(Qt::FramelessWindowHint)) window->setWindowFlag(Qt::FramelessWindowHint, true);
    auto *view = new RootView(std::move(root), window);
    window->setCentralWidget(view);
    return 0;
}

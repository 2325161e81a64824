#include "qiro/app_entry.h"

#include <QApplication>
#include <QFont>
#include <QMainWindow>

#include "common/fonts/fonts.h"
#include "main/root_view.h"

extern "C" QIRO_APP_EXPORT int qiro_app_main(QiroAppHost *host, int /*argc*/, char ** /*argv*/) {
    if (host == nullptr || host->abiVersion != kQiroAppAbiVersion || host->window == nullptr) {
        qCritical("[AppEntry] host contract mismatch");
        return 2;
    }
    const auto families = qiro::common::fonts::registerFonts();
    if (families.contains(QString::fromLatin1(qiro::common::fonts::kFamily))) {
        QApplication::setFont(QFont(QString::fromLatin1(qiro::common::fonts::kFamily), 10));
    }
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The app draws its own caption (the root view's title bar).
    host->window->setWindowFlag(Qt::FramelessWindowHint, true);
    host->window->setCentralWidget(new qiro::app::RootView(host->window));
    return 0;
}

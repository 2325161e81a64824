#include "core/platform/url_launcher/url_launcher.h"

#include <QDesktopServices>

namespace qiro::app {

bool UrlLauncher::isWebLink(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool DesktopUrlLauncher::launch(const QUrl &url) { return isWebLink(url) && QDesktopServices::openUrl(url); }

} // namespace qiro::app

#include "core/platform/url_launcher/url_launcher.h"

#include <QDesktopServices>

#include <algorithm>

namespace qiro::app {

bool UrlLauncher::isWebLink(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool UrlLauncher::isPhoneLink(const QUrl &url) {
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("tel")) return false;
    const QString number = url.path();
    return !number.isEmpty() &&
           std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool UrlLauncher::dial(const QUrl &phoneLink) { return isPhoneLink(phoneLink) && QDesktopServices::openUrl(phoneLink); }

bool DesktopUrlLauncher::launch(const QUrl &url) { return isWebLink(url) && QDesktopServices::openUrl(url); }

} // namespace qiro::app

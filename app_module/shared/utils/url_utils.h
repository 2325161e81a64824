#pragma once

#include <QString>

#include <optional>

namespace qiro::app {

// Turns the media paths the cloud sends into URLs the app can load.
class UrlUtils {
public:
    // Nothing stays nothing and "" stays ""; ".avif" becomes ".webp"; a
    // relative path joins the API base URL; an absolute URL on a development
    // host is rebased onto the API base URL with its own path; any other
    // absolute URL is returned as it is.
    static std::optional<QString> getFullUrl(const std::optional<QString> &url);
    static QString getFullUrl(const QString &url);
    static QString normalizeWebUrl(const QString &url) { return url; }

    // The API base URL in use (the compiled environment's unless replaced).
    static QString apiBaseUrl();
    // Replaces it (a composition root running against another cloud, tests);
    // an empty text restores the compiled one.
    static void setApiBaseUrl(const QString &url);
};

} // namespace qiro::app

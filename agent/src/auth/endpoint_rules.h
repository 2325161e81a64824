#pragma once

// Rules for the cloud endpoints the agent keeps.

#include <QString>

namespace qiro::agent {

// Begins, compared in lower case, with http, https, ws or wss, "://" and
// localhost, 127.0.0.1, 0.0.0.0 or [::1].
bool isDevelopmentUrl(const QString &url);

// "ws://localhost..." or "ws://127.0.0.1..." ending in ":8000" or ":8080"
// becomes "ws://localhost:8081" (the local realtime server's port); any other
// value is returned unchanged. Exact, case-sensitive.
QString correctLoopbackWsUrl(const QString &url);

// Every trailing "/" removed.
QString withoutTrailingSlashes(QString url);

// "https://" -> "wss://", "http://" -> "ws://" (byte for byte), else unchanged.
QString wsUrlForServerUrl(const QString &serverUrl);

} // namespace qiro::agent

#pragma once

// Cloud request URLs: the base URL without its trailing "/", then the route.
// Ids and cursors that come from the LAN or the cloud are percent-encoded so
// they stay one path segment or one query value.

#include <QString>

namespace qiro::agent {

QString cloudUrl(const QString &baseUrl, const QString &route);

// Everything but the unreserved characters is percent-encoded. Empty, "." and
// ".." cannot be one segment safely: AgentError::internal naming `what`.
QString encodePathSegment(const QString &value, const QString &what);
QString encodeQueryValue(const QString &value);

} // namespace qiro::agent

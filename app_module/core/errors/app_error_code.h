#pragma once

#include <QString>

namespace qiro::app {

// The kinds of failure of a cloud call.
enum class AppErrorCode {
    unauthenticated,
    permissionDenied,
    notFound,
    validation,
    upgradeRequired,
    rateLimited,
    badRequest,
    serverError,
    networkError,
};

// "unauthenticated", "permissionDenied", ...
QString appErrorCodeName(AppErrorCode code);
// "AppErrorCode.unauthenticated": the form used in log lines.
QString appErrorCodeText(AppErrorCode code);

} // namespace qiro::app

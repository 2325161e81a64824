#include "core/errors/app_error_code.h"

namespace qiro::app {

QString appErrorCodeName(AppErrorCode code) {
    switch (code) {
    case AppErrorCode::unauthenticated: return QStringLiteral("unauthenticated");
    case AppErrorCode::permissionDenied: return QStringLiteral("permissionDenied");
    case AppErrorCode::notFound: return QStringLiteral("notFound");
    case AppErrorCode::validation: return QStringLiteral("validation");
    case AppErrorCode::upgradeRequired: return QStringLiteral("upgradeRequired");
    case AppErrorCode::rateLimited: return QStringLiteral("rateLimited");
    case AppErrorCode::badRequest: return QStringLiteral("badRequest");
    case AppErrorCode::serverError: return QStringLiteral("serverError");
    case AppErrorCode::networkError: return QStringLiteral("networkError");
    }
    return QStringLiteral("unknown");
}

QString appErrorCodeText(AppErrorCode code) { return QStringLiteral("AppErrorCode.") + appErrorCodeName(code); }

} // namespace qiro::app

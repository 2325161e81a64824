#include "core/errors/offline_sync_queued_exception.h"

namespace qiro::app {

OfflineSyncQueuedException::OfflineSyncQueuedException() : message_(noticeText()), what_(message_.toStdString()) {}

QString OfflineSyncQueuedException::noticeText() {
    return QStringLiteral("شما آفلاین هستید. برای اعمال تغییرات باید به اینترنت متصل شوید.");
}

} // namespace qiro::app

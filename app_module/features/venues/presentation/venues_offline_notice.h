#pragma once

#include "shared/components/qiro_toast.h"

#include <QString>
#include <QWidget>

namespace qiro::app {

// A change kept on this device until the cloud can be reached again: a
// notice, not an error; it goes out by itself later.
inline void offlineNotice(QWidget *context, const QString &message) {
    QiroToast::showWarning(message, QStringLiteral("ذخیره در دستگاه"), context);
}

} // namespace qiro::app

#pragma once

#include <QString>

namespace qiro::app {

// The update's messages name the system the app runs on.
inline QString onThisPlatform(QString text) {
#ifdef Q_OS_WIN
    return text;
#else
    return text.replace(QStringLiteral("ویندوز"), QStringLiteral("لینوکس"));
#endif
}

} // namespace qiro::app

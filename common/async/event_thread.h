#pragma once

// Whether the caller runs on the application's event thread, where objects
// that belong to it may be touched directly. Without an application (a
// test, or the program ending) every thread counts as that thread.

#include <QCoreApplication>
#include <QThread>

namespace qiro::common {

inline bool onEventThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace qiro::common

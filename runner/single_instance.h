#pragma once

#include "common/desktop/local_single_instance.h"

#include <QObject>
#include <QStringList>

namespace qiro::runner {

// One runner per user session. The first instance listens on a local socket
// named after the user and the session; a later start sends it its arguments
// and a show request, then exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr auto kShowMessage = "WM_QIRO_SHOW_INSTANCE";

    explicit SingleInstance(QObject *parent = nullptr);

    // Socket name for this user and session.
    static QString serverName();

    // True when this process is the first instance (and now listens).
    // False when another instance took the request.
    bool claimOrHandOver(const QStringList &arguments) { return instance_.claimOrHandOver(arguments); }

signals:
    void showRequested(const QStringList &arguments);

private:
    common::LocalSingleInstance instance_;
};

// A start whose first argument is exactly "multi_window" hosts a secondary
// window of a running app: it neither takes nor checks the lock.
bool isSecondaryWindowStart(const QStringList &arguments);

} // namespace qiro::runner

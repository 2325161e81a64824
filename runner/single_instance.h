#pragma once

#include <QLocalServer>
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
    bool claimOrHandOver(const QStringList &arguments);

signals:
    void showRequested(const QStringList &arguments);

private:
    void onNewConnection();
    QLocalServer server_;
};

} // namespace qiro::runner

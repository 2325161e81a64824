#pragma once

#include "core/platform/notifications/desktop_notifier.h"

#include <QDBusConnection>
#include <QHash>

namespace qiro::app {

// Notices through the org.freedesktop.Notifications service of a bus.
class FreedesktopNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    explicit FreedesktopNotifier(QDBusConnection bus, QObject *parent = nullptr);

    // Whether the bus is up and the service answers on it.
    static bool isAvailable(const QDBusConnection &bus);

    void setup(const QString &appName) override;
    QCoro::Task<void> post(Notice notice) override;

private slots:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onClosed(uint serverId, uint reason);

private:
    QDBusConnection bus_;
    QString appName_;
    QHash<uint, QString> ids_; // the server's id -> ours
};

} // namespace qiro::app

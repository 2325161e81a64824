#include "core/platform/notifications/desktop_notifier.h"

#include "common/log/log.h"
#include "core/platform/notifications/freedesktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QPointer>
#include <QVariantMap>

#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace qiro::app {

QCoro::Task<void> LoggingDesktopNotifier::post(Notice notice) {
    // A notice's id and title can carry a peer's text (a worker's order id): quoted.
    qInfo().noquote() << "[DesktopNotifier]" << (appName_.isEmpty() ? QString() : appName_ + u':')
                      << common::log::quoted(notice.id) << common::log::quoted(notice.title);
    co_return;
}

QCoro::Task<void> FakeDesktopNotifier::post(Notice notice) {
    if (failPosting) throw std::runtime_error("posting refused");
    posted.append(std::move(notice));
    co_return;
}

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject *parent)
    : DesktopNotifier(parent), bus_(std::move(bus)) {
    bus_.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

bool FreedesktopNotifier::isAvailable(const QDBusConnection &bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kService);
    if (registered.isValid() && registered.value()) return true;
    // A notification daemon may also be started on demand by the bus.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

void FreedesktopNotifier::setup(const QString &appName) {
    if (!bus_.isConnected()) throw std::runtime_error("no session bus");
    appName_ = appName;
}

QCoro::Task<void> FreedesktopNotifier::post(Notice notice) {
    QStringList actions;
    // "default" is what a click on the notice itself invokes.
    actions << QStringLiteral("default") << QString();
    for (int i = 0; i < notice.buttons.size(); ++i)
        actions << QString::number(i) << notice.buttons.at(i);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << appName_ << uint(0) << QString() << notice.title << notice.body << actions << QVariantMap() << int(-1);
    QPointer<FreedesktopNotifier> self(this);
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    QDBusPendingReply<uint> reply = *watcher;
    watcher->deleteLater();
    if (reply.isError()) throw std::runtime_error(reply.error().message().toStdString());
    if (self) self->ids_.insert(reply.value(), notice.id);
}

void FreedesktopNotifier::onActionInvoked(uint serverId, const QString &actionKey) {
    const auto it = ids_.constFind(serverId);
    if (it == ids_.constEnd()) return;
    bool ok = false;
    const int button = actionKey == QLatin1String("default") ? -1 : actionKey.toInt(&ok);
    if (actionKey != QLatin1String("default") && !ok) return;
    emit activated(*it, button);
}

void FreedesktopNotifier::onClosed(uint serverId, uint) { ids_.remove(serverId); }

std::unique_ptr<DesktopNotifier> createPlatformDesktopNotifier() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (FreedesktopNotifier::isAvailable(bus)) return std::make_unique<FreedesktopNotifier>(bus);
    qInfo().noquote() << "[DesktopNotifier] no notification service on the session bus; notices go to the log";
    return std::make_unique<LoggingDesktopNotifier>();
}

} // namespace qiro::app

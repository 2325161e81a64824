#include "core/networking/network_online_notifier.h"

#include "core/networking/network_service.h"

namespace qiro::app {

NetworkOnlineNotifier::NetworkOnlineNotifier(NetworkService &service, QObject *parent)
    : ValueState<bool>(service.cloudAvailable(), parent) {
    connect(&service, &NetworkService::connectivityChanged, this, [this](bool available) { set(available); });
}

IsOfflineState::IsOfflineState(const NetworkOnlineNotifier &online, QObject *parent)
    : DerivedState<bool>([&online] { return !online.value(); }, {&online}, parent) {}

} // namespace qiro::app

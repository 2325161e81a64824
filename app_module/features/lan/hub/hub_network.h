#pragma once

// The hub's own IPv4 networks: the addresses it reports and the subnets its
// peers must come from. Virtual adapters (containers, VPN tunnels, bridges
// of virtual machines) are never served nor advertised.

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <vector>

namespace qiro::app::lan {

struct HubNetworkAddress {
    QString interfaceName;
    QHostAddress ip;
    int prefixLength = 32;
};

// docker0, veth1234, tun0, br-xxxx, virbr0, vboxnet0, vmnet8...
bool isVirtualAdapterName(const QString &interfaceName);
// Up, IPv4, neither loopback nor link-local (169.254.), not virtual; in
// interface order, then address order.
std::vector<HubNetworkAddress> listHubNetworkAddresses();
QStringList hubAddressTexts(const std::vector<HubNetworkAddress> &addresses);
// The first private-looking address ("192.168.", "10.", "172."), else the
// first, else "127.0.0.1".
QString primaryHubAddress(const QStringList &addresses);
// Loopback, or an IPv4 address inside one of `own` subnets.
bool isHubPeerAllowed(const QHostAddress &peer, const std::vector<HubNetworkAddress> &own);

} // namespace qiro::app::lan

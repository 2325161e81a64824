#pragma once

// The agent's LAN IPv4 address and the destinations of its UDP beacon,
// chosen from the machine's interfaces. The pure choosers take the interface
// list so they can be tested with any machine's interfaces.

#include <QHostAddress>
#include <QString>

#include <utility>
#include <vector>

namespace qiro::agent {

struct InterfaceAddress {
    QString name;
    QHostAddress address;
};

using SocketTarget = std::pair<QHostAddress, quint16>;

inline constexpr quint16 kLanBeaconPort = 9601;

// One entry per interface address, in the system's order.
std::vector<InterfaceAddress> systemInterfaceAddresses();
// The IPv4 address of the interface that carries the default route (from
// /proc/net/route); empty when there is none.
QString systemDefaultLocalAddress();

// Skips loopback and virtual adapters (tunnels, WSL, Docker, ZeroTier ...);
// prefers the first 192.168/16 or 10/8 address, else the first kept one;
// else `fallback`, else "127.0.0.1".
QString chooseLanIpv4(const std::vector<InterfaceAddress> &interfaces, const QString &fallback);
// Chosen anew on every call: an address that changed shows at the next question.
QString primaryLanIpv4();
// The address the agent tells the cloud and the app to reach it on: loopback
// while its presence is kept to loopback (it then listens there only), else
// the primary LAN address.
QString reportedLanIpv4();

// 255.255.255.255 first, then each local /24's .255, once each.
std::vector<SocketTarget> chooseBeaconTargets(const std::vector<InterfaceAddress> &interfaces,
                                              quint16 port = kLanBeaconPort);
std::vector<SocketTarget> lanBeaconTargets();

} // namespace qiro::agent

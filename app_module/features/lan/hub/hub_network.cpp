/*
 * Decides which of this machine's IPv4 addresses the hub works with and which peers may reach it.
 * listHubNetworkAddresses() yields address and prefix pairs; isHubPeerAllowed() tests a peer
 * against them, while the text helpers serve for reporting an address.
 */
#include "features/lan/hub/hub_network.h"

#include <QNetworkInterface>

namespace qiro::app::lan {

// Matches by prefix, ignoring case: "wg0" and "br-1a2b" are virtual, a plain bridge "br0" is not.
bool isVirtualAdapterName(const QString &interfaceName) {
    static const QStringList prefixes{QStringLiteral("docker"),  QStringLiteral("veth"),   QStringLiteral("tun"),
                                      QStringLiteral("tap"),     QStringLiteral("br-"),    QStringLiteral("virbr"),
                                      QStringLiteral("vboxnet"), QStringLiteral("vmnet"),  QStringLiteral("cni"),
                                      QStringLiteral("flannel"), QStringLiteral("podman"), QStringLiteral("lxc"),
                                      QStringLiteral("lxd"),     QStringLiteral("zt"),     QStringLiteral("wg")};
    const QString name = interfaceName.trimmed().toLower();
    for (const QString &p : prefixes)
        if (name.startsWith(p)) return true;
    return false;
}

std::vector<HubNetworkAddress> listHubNetworkAddresses() {
    std::vector<HubNetworkAddress> out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (!iface.flags().testFlag(QNetworkInterface::IsUp)) continue;
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
        // The type test also catches virtual adapters whose names are not in the list.
        if (isVirtualAdapterName(iface.name()) || iface.type() == QNetworkInterface::Virtual) continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback()) continue;
            if (ip.toString().startsWith(QLatin1String("169.254."))) continue;
            // An unknown prefix length is negative. It becomes 32, which narrows the subnet to the
            // address itself instead of opening it to others.
            out.push_back(HubNetworkAddress{iface.name(), ip, entry.prefixLength() < 0 ? 32 : entry.prefixLength()});
        }
    }
    return out;
}

QStringList hubAddressTexts(const std::vector<HubNetworkAddress> &addresses) {
    QStringList out;
    for (const HubNetworkAddress &a : addresses)
        out << a.ip.toString();
    return out;
}

QString primaryHubAddress(const QStringList &addresses) {
    if (addresses.isEmpty()) return QStringLiteral("127.0.0.1");
    for (const QString &a : addresses)
        if (a.startsWith(QLatin1String("192.168.")) || a.startsWith(QLatin1String("10.")) ||
            a.startsWith(QLatin1String("172.")))
            return a;
    return addresses.first();
}

bool isHubPeerAllowed(const QHostAddress &peer, const std::vector<HubNetworkAddress> &own) {
    if (peer.isNull()) return false;
    if (peer.isLoopback()) return true;
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4); // also a v4-mapped IPv6 address
    // A genuine IPv6 peer ends here, as the own subnets are all IPv4.
    if (!isV4) return false;
    const QHostAddress ip(v4);
    for (const HubNetworkAddress &a : own)
        if (ip.isInSubnet(a.ip, a.prefixLength)) return true;
    return false;
}

} // namespace qiro::app::lan

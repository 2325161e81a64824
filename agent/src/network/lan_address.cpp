#include "network/lan_address.h"
#include "network/presence_mode.h"

#include <QFile>
#include <QNetworkInterface>

#include <algorithm>

namespace qiro::agent {

namespace {

bool isVirtualAdapter(const QString &name) {
    static const char *const skipped[] = {"singbox", "tun", "tap", "wsl", "vethernet", "docker", "zerotier"};
    const QString lower = name.toLower();
    return std::any_of(std::begin(skipped), std::end(skipped),
                       [&](const char *s) { return lower.contains(QLatin1String(s)); });
}

bool isIpv4(const QHostAddress &a) { return a.protocol() == QAbstractSocket::IPv4Protocol; }

} // namespace

std::vector<InterfaceAddress> systemInterfaceAddresses() {
    std::vector<InterfaceAddress> out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            out.push_back({iface.humanReadableName(), entry.ip()});
    return out;
}

QString systemDefaultLocalAddress() {
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly)) return {};
    routes.readLine(); // header
    while (!routes.atEnd()) {
        const QList<QByteArray> cols = routes.readLine().simplified().split(' ');
        if (cols.size() < 2 || cols[1] != "00000000") continue;
        const QNetworkInterface iface = QNetworkInterface::interfaceFromName(QString::fromLatin1(cols[0]));
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            if (isIpv4(entry.ip())) return entry.ip().toString();
    }
    return {};
}

QString chooseLanIpv4(const std::vector<InterfaceAddress> &interfaces, const QString &fallback) {
    std::vector<QHostAddress> kept;
    for (const InterfaceAddress &entry : interfaces) {
        if (!isIpv4(entry.address) || (entry.address.toIPv4Address() >> 24) == 127 || isVirtualAdapter(entry.name))
            continue;
        kept.push_back(entry.address);
    }
    for (const QHostAddress &a : kept) {
        const quint32 v = a.toIPv4Address();
        if ((v >> 16) == 0xC0A8 || (v >> 24) == 10) return a.toString();
    }
    if (!kept.empty()) return kept.front().toString();
    return fallback.isEmpty() ? QStringLiteral("127.0.0.1") : fallback;
}

QString reportedLanIpv4() {
    if (presenceModeFromEnvironment() == PresenceMode::Loopback) return QStringLiteral("127.0.0.1");
    return primaryLanIpv4();
}

QString primaryLanIpv4() { return chooseLanIpv4(systemInterfaceAddresses(), systemDefaultLocalAddress()); }

std::vector<SocketTarget> chooseBeaconTargets(const std::vector<InterfaceAddress> &interfaces, quint16 port) {
    std::vector<SocketTarget> out{{QHostAddress(QStringLiteral("255.255.255.255")), port}};
    for (const InterfaceAddress &entry : interfaces) {
        if (!isIpv4(entry.address)) continue;
        const quint32 v = entry.address.toIPv4Address();
        if ((v >> 24) == 127 || (v >> 16) == 0xA9FE) continue;
        const SocketTarget target{QHostAddress((v & 0xFFFFFF00u) | 0xFFu), port};
        if (std::find(out.begin(), out.end(), target) == out.end()) out.push_back(target);
    }
    return out;
}

std::vector<SocketTarget> lanBeaconTargets() { return chooseBeaconTargets(systemInterfaceAddresses()); }

} // namespace qiro::agent

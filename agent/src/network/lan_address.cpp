#include "network/lan_address.h"
#include "network/presence_mode.h"

#include <QFile>
#include <QNetworkInterface>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

#ifdef Q_OS_LINUX
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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
    return cachedPrimaryLanIpv4();
}

QString primaryLanIpv4() { return chooseLanIpv4(systemInterfaceAddresses(), systemDefaultLocalAddress()); }

namespace {

// Tells whether the machine's links, IPv4 addresses or routes changed since
// the last question. Without a route socket it never knows: the age alone
// then decides.
class AddressChanges {
public:
    AddressChanges() {
#ifdef Q_OS_LINUX
        m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (m_fd < 0) return;
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
#endif
    }
    ~AddressChanges() {
#ifdef Q_OS_LINUX
        if (m_fd >= 0) ::close(m_fd);
#endif
    }
    AddressChanges(const AddressChanges &) = delete;
    AddressChanges &operator=(const AddressChanges &) = delete;

    // Reads what the kernel told meanwhile; a full queue counts as a change.
    bool changedSinceLastAsked() {
        bool changed = false;
#ifdef Q_OS_LINUX
        if (m_fd < 0) return false;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0) {
                changed = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) changed = true; // ENOBUFS: notices were lost
            break;
        }
#endif
        return changed;
    }

private:
    int m_fd = -1;
};

} // namespace

QString cachedPrimaryLanIpv4() {
    static std::mutex lock;
    static AddressChanges changes;
    static std::optional<QString> address;
    static std::chrono::steady_clock::time_point lookedUp;
    std::lock_guard guard(lock);
    const auto now = std::chrono::steady_clock::now();
    // Asked first: a change told while we look up is seen next time.
    const bool changed = changes.changedSinceLastAsked();
    if (!address || changed || now - lookedUp >= kLanAddressMaxAge) {
        address = primaryLanIpv4();
        lookedUp = now;
    }
    return *address;
}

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

#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qiro::app {

enum class NetworkLinkKind { wifi, ethernet, mobile, other };

// The links that carry traffic now, as the operating system sees them.
class NetworkKindPlatform {
public:
    virtual ~NetworkKindPlatform() = default;
    // The kinds of the links that are up; none when the system could not be asked.
    virtual std::optional<QList<NetworkLinkKind>> activeLinks() const = 0;

    // Unmetered: a Wi-Fi or Ethernet link is among the active ones. A failed
    // query counts as unmetered, so a broken reading never holds updates back.
    bool isUnmetered() const;
};

// Linux: the kernel's interface folders under /sys/class/net. An interface
// counts while its operstate is "up" (or "unknown" with a carrier); its kind
// comes from DEVTYPE in its uevent ("wlan", "wwan"), a "wireless" or
// "phy80211" entry, and ARPHRD_ETHER on a real device for Ethernet. Loopback
// and virtual devices (bridges, veth, tunnels) are not links.
class LinuxNetworkKindPlatform : public NetworkKindPlatform {
public:
    explicit LinuxNetworkKindPlatform(QString sysClassNet = QStringLiteral("/sys/class/net"))
        : root_(std::move(sysClassNet)) {}
    std::optional<QList<NetworkLinkKind>> activeLinks() const override;

private:
    QString root_;
};

// Says what a test tells it.
class FakeNetworkKindPlatform : public NetworkKindPlatform {
public:
    std::optional<QList<NetworkLinkKind>> activeLinks() const override {
        ++asked;
        return links;
    }
    std::optional<QList<NetworkLinkKind>> links = QList<NetworkLinkKind>{NetworkLinkKind::wifi};
    mutable int asked = 0;
};

} // namespace qiro::app

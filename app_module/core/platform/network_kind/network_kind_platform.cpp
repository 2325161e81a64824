#include "core/platform/network_kind/network_kind_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qiro::app {

namespace {

QByteArray firstLineOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readLine().trimmed();
}

QByteArray devTypeOf(const QString &interfaceDir) {
    QFile file(interfaceDir + QStringLiteral("/uevent"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("DEVTYPE=")) return line.mid(8);
    }
    return {};
}

} // namespace

bool NetworkKindPlatform::isUnmetered() const {
    const auto links = activeLinks();
    if (!links) return true;
    return links->contains(NetworkLinkKind::wifi) || links->contains(NetworkLinkKind::ethernet);
}

std::optional<QList<NetworkLinkKind>> LinuxNetworkKindPlatform::activeLinks() const {
    const QDir root(root_);
    if (!root.exists()) return std::nullopt;
    QList<NetworkLinkKind> kinds;
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString dir = root.filePath(name);
        const QByteArray state = firstLineOf(dir + QStringLiteral("/operstate"));
        const bool up = state == "up" || (state == "unknown" && firstLineOf(dir + QStringLiteral("/carrier")) == "1");
        if (!up) continue;
        const QByteArray type = firstLineOf(dir + QStringLiteral("/type"));
        if (type == "772") continue; // ARPHRD_LOOPBACK
        const QByteArray devType = devTypeOf(dir);
        // A physical interface has a "device" link; bridges, veth and tunnels do not.
        const bool physical = QFileInfo::exists(dir + QStringLiteral("/device"));
        if (devType == "wlan" || QFileInfo::exists(dir + QStringLiteral("/wireless")) ||
            QFileInfo::exists(dir + QStringLiteral("/phy80211")))
            kinds << NetworkLinkKind::wifi;
        else if (devType == "wwan")
            kinds << NetworkLinkKind::mobile;
        else if (type == "1" && physical && devType.isEmpty())
            kinds << NetworkLinkKind::ethernet;
        else if (physical)
            kinds << NetworkLinkKind::other;
    }
    return kinds;
}

} // namespace qiro::app

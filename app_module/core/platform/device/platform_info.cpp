#include "core/platform/device/platform_info.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <stdexcept>

namespace qiro::app {

namespace {

std::shared_ptr<PlatformInfo> &currentInfo() {
    static std::shared_ptr<PlatformInfo> info = std::make_shared<LinuxPlatformInfo>();
    return info;
}

} // namespace

DeviceFacts LinuxPlatformInfo::deviceFacts() const {
    // The kernel's release gives the version numbers, as the NT version does elsewhere.
    static const QRegularExpression majorMinor(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const auto match = majorMinor.match(QSysInfo::kernelVersion());
    if (!match.hasMatch()) throw std::runtime_error("kernel version unreadable");
    DeviceFacts facts;
    facts.osVersion = match.captured(1) + QLatin1Char('.') + match.captured(2);
    facts.productName = QSysInfo::prettyProductName();
    facts.computerName = QSysInfo::machineHostName();
    return facts;
}

QString LinuxPlatformInfo::operatingSystemVersion() const {
    const QString text = QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    if (text.trimmed().isEmpty()) throw std::runtime_error("os version unavailable");
    return text.trimmed();
}

QString LinuxPlatformInfo::hostName() const {
    const QString host = QSysInfo::machineHostName();
    if (host.isEmpty()) throw std::runtime_error("host name unavailable");
    return host;
}

DeviceFacts FakePlatformInfo::deviceFacts() const {
    if (failDeviceFacts) throw std::runtime_error("device facts unavailable");
    return facts;
}

QString FakePlatformInfo::operatingSystemVersion() const {
    if (failOsVersion) throw std::runtime_error("os version unavailable");
    return osVersionText;
}

QString FakePlatformInfo::hostName() const {
    if (failHostName) throw std::runtime_error("host name unavailable");
    return host;
}

PlatformInfo &platformInfo() { return *currentInfo(); }

void setPlatformInfo(std::shared_ptr<PlatformInfo> info) {
    currentInfo() = info ? std::move(info) : std::make_shared<LinuxPlatformInfo>();
}

QString getHostname() {
    try {
        return platformInfo().hostName();
    } catch (...) {
        return {};
    }
}

QString getOsVersion() {
    try {
        return platformInfo().operatingSystemVersion();
    } catch (...) {
        return {};
    }
}

} // namespace qiro::app

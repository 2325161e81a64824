#pragma once

#include <QString>

#include <memory>

namespace qiro::app {

// Facts the operating system gives about this computer. Every getter may
// throw when the platform cannot give the fact; callers fall back.
struct DeviceFacts {
    QString osVersion;   // major and minor version numbers joined by "."
    QString productName; // the OS product name ("Debian GNU/Linux 12 (bookworm)")
    QString computerName;
};

class PlatformInfo {
public:
    virtual ~PlatformInfo() = default;

    // The structured device facts; throws when they cannot be read.
    virtual DeviceFacts deviceFacts() const = 0;
    // The OS version text as the platform words it; throws on failure.
    virtual QString operatingSystemVersion() const = 0;
    // The machine's host name; throws on failure.
    virtual QString hostName() const = 0;
};

// The real facts of this machine (uname, os-release, host name).
class LinuxPlatformInfo final : public PlatformInfo {
public:
    DeviceFacts deviceFacts() const override;
    QString operatingSystemVersion() const override;
    QString hostName() const override;
};

// Fixed answers for tests; a fact set to fail throws.
class FakePlatformInfo final : public PlatformInfo {
public:
    DeviceFacts facts;
    QString osVersionText;
    QString host;
    bool failDeviceFacts = false;
    bool failOsVersion = false;
    bool failHostName = false;

    DeviceFacts deviceFacts() const override;
    QString operatingSystemVersion() const override;
    QString hostName() const override;
};

// The platform layer in use for this process (LinuxPlatformInfo unless replaced).
PlatformInfo &platformInfo();
// Replaces it (tests); nullptr restores the real one.
void setPlatformInfo(std::shared_ptr<PlatformInfo> info);

// The host name, or "" when the platform fails to give it.
QString getHostname();
// The OS version text, or "" when the platform fails to give it.
QString getOsVersion();

} // namespace qiro::app

#pragma once

#include "core/device/package_info.h"

#include <QString>

#include <functional>

namespace qiro::app {

class PlatformInfo;

// The app's and the device's facts, built once per process at start-up, and
// the "User-Agent" text made from them.
struct AppDeviceInfoService {
    QString appVersion;
    QString buildNumber;
    QString platform; // "Windows", or "Unknown" when the device facts cannot be read
    QString osVersion;
    QString deviceModel;
    QString deviceName;
    QString userAgent;
    QString abi; // "x64"

    // Builds the process-wide record on the first call and returns it; later
    // calls return the same record. Never throws: unreadable facts fall back.
    static const AppDeviceInfoService &initialize();
    static const AppDeviceInfoService &initialize(const PlatformInfo &platform,
                                                  const std::function<PackageInfo()> &packageInfo);
    // The built record; before initialize() a fresh fallback record each time.
    static AppDeviceInfoService instance();
    static bool isInitialized();
    // Forgets the built record (tests).
    static void resetForTests();

    // Printable ASCII only, runs of blanks collapsed, trimmed; `fallback` when empty.
    static QString sanitizeAscii(const QString &text, const QString &fallback);
    static QString sanitizeOsVersion(const QString &text);
    static QString buildUserAgent(const QString &appName, const QString &version, const QString &build,
                                  const QString &model, const QString &platform, const QString &osVersion);
    static AppDeviceInfoService createFallback();

    friend bool operator==(const AppDeviceInfoService &, const AppDeviceInfoService &) = default;
};

} // namespace qiro::app

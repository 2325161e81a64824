#include "core/device/app_device_info_service.h"

#include "core/platform/device/platform_info.h"

#include <QRegularExpression>

#include <optional>

namespace qiro::app {

namespace {

std::optional<AppDeviceInfoService> &stored() {
    static std::optional<AppDeviceInfoService> record;
    return record;
}

const QString kDefaultAppName = QStringLiteral("QiroVendor");
const QString kDefaultVersion = QStringLiteral("0.2.0");
const QString kDefaultBuild = QStringLiteral("1");

} // namespace

QString AppDeviceInfoService::sanitizeAscii(const QString &text, const QString &fallback) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7E) out.append(c);
    }
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    out.replace(blanks, QStringLiteral(" "));
    out = out.trimmed();
    return out.isEmpty() ? fallback : out;
}

QString AppDeviceInfoService::sanitizeOsVersion(const QString &text) {
    static const QRegularExpression disallowed(QStringLiteral("[^A-Za-z0-9_.\\-\\s]"));
    QString cleaned = text;
    cleaned.remove(disallowed);
    return sanitizeAscii(cleaned.trimmed(), QString());
}

QString AppDeviceInfoService::buildUserAgent(const QString &appName, const QString &version, const QString &build,
                                             const QString &model, const QString &platform, const QString &osVersion) {
    QString platformPart = platform;
    if (!osVersion.isEmpty()) platformPart += QLatin1Char(' ') + osVersion;
    QString modelPart;
    if (!model.isEmpty() && model != QLatin1String("Unknown Device")) modelPart = QStringLiteral("; ") + model;
    const QString agent = appName + QLatin1Char('/') + version + QLatin1Char('+') + build + QStringLiteral(" (") +
                          platformPart + modelPart + QLatin1Char(')');
    return sanitizeAscii(agent, QStringLiteral("QiroVendor/0.2.0+1 (Generic Platform)"));
}

AppDeviceInfoService AppDeviceInfoService::createFallback() {
    AppDeviceInfoService r;
    r.appVersion = kDefaultVersion;
    r.buildNumber = kDefaultBuild;
    r.platform = QStringLiteral("Windows");
    r.osVersion = QString();
    r.deviceModel = QStringLiteral("Windows PC");
    r.deviceName = QStringLiteral("Device");
    r.abi = QStringLiteral("x64");
    r.userAgent = buildUserAgent(kDefaultAppName, kDefaultVersion, kDefaultBuild, r.deviceModel, r.platform, QString());
    return r;
}

const AppDeviceInfoService &AppDeviceInfoService::initialize() {
    return initialize(platformInfo(), &PackageInfo::current);
}

const AppDeviceInfoService &AppDeviceInfoService::initialize(const PlatformInfo &platform,
                                                             const std::function<PackageInfo()> &packageInfo) {
    if (stored()) return *stored();

    // The cloud keys on the client family, so the platform stays "Windows"
    // while the facts themselves are this machine's.
    QString osVersion, deviceModel, deviceName, platformName;
    try {
        const DeviceFacts facts = platform.deviceFacts();
        osVersion = facts.osVersion;
        deviceModel = facts.productName.isEmpty() ? QStringLiteral("Windows PC") : facts.productName;
        deviceName = facts.computerName;
        platformName = QStringLiteral("Windows");
    } catch (...) {
        try {
            osVersion = sanitizeOsVersion(platform.operatingSystemVersion());
            deviceName = QStringLiteral("Unknown");
            deviceModel = QStringLiteral("Windows PC");
            platformName = QStringLiteral("Windows");
        } catch (...) {
            deviceName = QStringLiteral("Unknown");
            deviceModel = QStringLiteral("Unknown Device");
            osVersion = QString();
            platformName = QStringLiteral("Unknown");
        }
    }

    QString appName = kDefaultAppName, version = kDefaultVersion, build = kDefaultBuild;
    try {
        const PackageInfo package = packageInfo ? packageInfo() : PackageInfo::current();
        if (!package.appName.isEmpty()) appName = package.appName;
        if (!package.version.isEmpty()) version = package.version;
        if (!package.buildNumber.isEmpty()) build = package.buildNumber;
    } catch (...) {
    }

    AppDeviceInfoService r;
    appName = sanitizeAscii(appName, kDefaultAppName);
    r.appVersion = sanitizeAscii(version, kDefaultVersion);
    r.buildNumber = sanitizeAscii(build, kDefaultBuild);
    r.platform = sanitizeAscii(platformName, QStringLiteral("Unknown"));
    r.osVersion = sanitizeAscii(osVersion, QString());
    r.deviceModel = sanitizeAscii(deviceModel, r.platform + QStringLiteral(" Device"));
    r.deviceName = sanitizeAscii(deviceName, r.platform + QStringLiteral(" Device"));
    r.userAgent = buildUserAgent(appName, r.appVersion, r.buildNumber, r.deviceModel, r.platform, r.osVersion);
    r.abi = QStringLiteral("x64");
    stored() = r;
    return *stored();
}

AppDeviceInfoService AppDeviceInfoService::instance() {
    if (stored()) return *stored();
    return createFallback();
}

bool AppDeviceInfoService::isInitialized() { return stored().has_value(); }

void AppDeviceInfoService::resetForTests() { stored().reset(); }

} // namespace qiro::app

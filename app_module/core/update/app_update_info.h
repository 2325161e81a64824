#pragma once

#include "common/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qiro::app {

// A release the update check offers. Version numbers and the breaking flag
// come from the signed manifest, never from the plain answer.
struct AppUpdateInfo {
    std::optional<std::int64_t> releaseId;
    bool hasUpdate = false;
    bool isBreaking = false;
    QString installedVersion = QStringLiteral("0.1.0");
    int installedBuildNumber = 1;
    QString latestVersion = QStringLiteral("0.1.0");
    int latestBuildNumber = 1;
    QString minSupportedVersion = QStringLiteral("0.1.0");
    int minSupportedBuildNumber = 1;
    QString title = QStringLiteral("بروزرسانی جدید قیرو");
    QStringList changelog;
    QString breakingReason = QStringLiteral(
        "نسخه فعلی شما دیگر پشتیبانی نمی‌شود. لطفاً جهت ادامه کار، برنامه را به آخرین نسخه بروزرسانی کنید.");
    QString releaseDate;
    QString downloadUrl;
    std::int64_t fileSize = 0;
    QString fileSizeFormatted = QStringLiteral("۰ مگابایت");
    std::optional<QString> sha1;
    QString sha256; // empty: absent
    std::optional<QString> packageName;
    QString installerType; // empty: absent
    QString abi = QStringLiteral("arm64-v8a");
    QString platform = QStringLiteral("android");
    QString channel = QStringLiteral("stable");
    // The signed release this record was verified from; absent: nothing to install.
    std::optional<common::json::Json> signedRelease;

    // Throws std::invalid_argument on a wrongly typed number or flag.
    static AppUpdateInfo fromJson(const common::json::Json &json);
    // The record's keys in their order; the signed release is not written, an absent field is null.
    common::json::Json toJson() const;
    // The package's extension: the installer type, else the download path's, else the platform's.
    QString resolvedExtension() const;
    // platform:abi:version+build:ext, and on Windows :channel:sha256 ("null" when absent).
    QString releaseKey() const;
    QString stagedFileName() const;
};

// The package that lies ready, kept in the preferences across restarts.
struct StagedUpdateRecord {
    std::optional<std::int64_t> releaseId;
    QString channel = QStringLiteral("stable");
    QString version = QStringLiteral("0.1.0");
    int buildNumber = 1;
    QString platform = QStringLiteral("android");
    QString abi = QStringLiteral("arm64-v8a");
    QString filePath;
    std::int64_t fileSize = 0;
    QString sha1;
    QString sha256;
    QString packageName;
    QString installerType;
    QString downloadUrl;
    QString title = QStringLiteral("بروزرسانی جدید قیرو");
    QStringList changelog;
    bool isBreaking = false;
    bool verified = false;
    QDateTime downloadedAt;
    std::optional<common::json::Json> signedRelease;

    // Throws std::invalid_argument on a wrongly typed number or flag.
    static StagedUpdateRecord fromJson(const common::json::Json &json);
    common::json::Json toJson() const;
    bool matchesRelease(const AppUpdateInfo &info) const;
    // Newer than the app at this version and build.
    bool isNewerThan(int buildNumber, const QString &version) const;
    // -1, 0 or 1; "+build" and "-pre" suffixes are ignored, a part that is not a number counts as 0.
    static int compareSemanticVersions(const QString &a, const QString &b);
};

QString sanitizeUpdateSegment(const QString &text);

} // namespace qiro::app

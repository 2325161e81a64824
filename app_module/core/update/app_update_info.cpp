/*
 * Converts update offers and staged-update records between JSON and structs, and answers questions
 * about them: the file extension, the release key and file name, which version is newer, and
 * whether a staged file belongs to an offer. Reading fills missing members from defaults or, for
 * some, from a second member name, while flags and numbers the lenient helpers reject end the
 * parse with std::invalid_argument. Records are written by StagedUpdateRecord::toJson() and read
 * back by its fromJson(), so a member renamed in one has to change in the other too.
 * matchesRelease() then ties such a record to a current AppUpdateInfo.
 */
#include "core/update/app_update_info.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <stdexcept>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using common::json::Json;

namespace {

// Handed to flagOr() as its failure handler. It throws instead of returning a substitute, so the
// caller gets no half-read struct.
[[noreturn]] void notAFlag(std::string_view key, std::string_view) {
    throw std::invalid_argument("not a flag: " + std::string(key));
}

// Turns the helper's problem text into one of two messages: exactly "is not a number" gives "not a
// number: file_size", and other text gives "out of range: file_size".
[[noreturn]] void badNumber(std::string_view key, std::string_view problem) {
    throw std::invalid_argument(std::string(problem == "is not a number" ? "not a number: " : "out of range: ") +
                                std::string(key));
}

// Whole numbers up to 9e15 (what a double holds exactly), cut toward zero.
constexpr lenient::Bounds kExactWhole{.low = -9e15, .high = 9e15};

// A changelog line of any kind, in its text form (null -> "null").
constexpr lenient::TextRule kAnyLine{.kinds = lenient::TextKinds::anyValue};

// Takes the changelog as a list or as a single text with line breaks. The text "Fix A\n\n  Fix B "
// gives the two lines "Fix A" and "Fix B", blank lines dropped. A missing member, or another kind
// such as a number or an object, gives an empty list.
QStringList changelogOf(const Json &json) {
    const Json *value = lenient::member(json, "changelog");
    QStringList lines;
    if (!value) return lines;
    if (value->is_array()) {
        lines = lenient::textList(json, "changelog", kAnyLine);
    } else if (value->is_string()) {
        for (const QString &line : QString::fromStdString(value->get<std::string>()).split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty()) lines << trimmed;
        }
    }
    return lines;
}

} // namespace

// A whole run of other characters becomes one underscore: "1.2 (beta)" turns into "1.2_beta_".
// Empty text stays empty.
QString sanitizeUpdateSegment(const QString &text) {
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString out = text;
    out.replace(others, QStringLiteral("_"));
    return out;
}

AppUpdateInfo AppUpdateInfo::fromJson(const Json &json) {
    AppUpdateInfo info;
    if (const Json *id = lenient::member(json, "release_id")) {
        // Stricter than the other numbers: a text such as "12" is refused here before numberOr()
        // sees it. With no member at all, releaseId stays unset, which is not the same as 0.
        if (!id->is_number()) throw std::invalid_argument("not a number: release_id");
        info.releaseId = std::int64_t(lenient::numberOr(json, "release_id", 0, badNumber, kExactWhole));
    }
    // Missing means no update: only a verified offer says otherwise.
    info.hasUpdate = lenient::flagOr(json, "has_update", false, notAFlag);
    info.isBreaking = lenient::flagOr(json, "is_breaking", false, notAFlag);
    // The inner call supplies the fallback, so "installed_version" wins over "current_version",
    // and the struct's default comes last. The latest version below works the same way with
    // "version".
    info.installedVersion = lenient::textFormOr(json, "installed_version",
                                                lenient::textFormOr(json, "current_version", info.installedVersion));
    info.installedBuildNumber =
        static_cast<int>(std::int64_t(lenient::numberOr(json, "installed_build_number", 1, badNumber, kExactWhole)));
    info.latestVersion =
        lenient::textFormOr(json, "latest_version", lenient::textFormOr(json, "version", info.latestVersion));
    // The inner numberOr() is an argument and so runs first, even when "latest_build_number" is
    // present: a bad "build_number" throws in either case. With neither member the build is 1.
    info.latestBuildNumber = static_cast<int>(std::int64_t(
        lenient::numberOr(json, "latest_build_number",
                          lenient::numberOr(json, "build_number", 1, badNumber, kExactWhole), badNumber, kExactWhole)));
    info.minSupportedVersion = lenient::textFormOr(json, "min_supported_version", info.minSupportedVersion);
    info.minSupportedBuildNumber = static_cast<int>(
        std::int64_t(lenient::numberOr(json, "min_supported_build_number", 1, badNumber, kExactWhole)));
    info.title = lenient::textFormOr(json, "title", info.title);
    info.changelog = changelogOf(json);
    info.breakingReason = lenient::textFormOr(json, "breaking_reason", info.breakingReason);
    info.releaseDate = lenient::textFormOr(json, "release_date", QString());
    info.downloadUrl = lenient::textFormOr(json, "download_url", QString());
    info.fileSize = std::int64_t(lenient::numberOr(json, "file_size", 0, badNumber, kExactWhole));
    info.fileSizeFormatted = lenient::textFormOr(json, "file_size_formatted", info.fileSizeFormatted);
    // sha1 and packageName are optionals, set only when the member is there, so toJson() can write
    // null for an unset one and a text for one that is merely empty.
    if (lenient::member(json, "sha1")) info.sha1 = lenient::textFormOr(json, "sha1", QString());
    info.sha256 = lenient::textFormOr(json, "sha256", QString());
    if (lenient::member(json, "package_name")) info.packageName = lenient::textFormOr(json, "package_name", QString());
    info.installerType = lenient::textFormOr(json, "installer_type", QString());
    info.abi = lenient::textFormOr(json, "abi", info.abi);
    info.platform = lenient::textFormOr(json, "platform", info.platform);
    info.channel = lenient::textFormOr(json, "channel", info.channel);
    return info;
}

Json AppUpdateInfo::toJson() const {
    const auto text = [](const QString &t) { return Json(t.toStdString()); };
    const auto optionalText = [](const std::optional<QString> &t) { return t ? Json(t->toStdString()) : Json(); };
    // Writes null for empty text, so sha256 and installer_type do not appear as "". The text()
    // form above keeps empty strings, and optionalText() gives null only for an unset value.
    const auto presentText = [](const QString &t) { return t.isEmpty() ? Json() : Json(t.toStdString()); };
    Json changes = Json::array();
    for (const QString &line : changelog)
        changes.push_back(line.toStdString());
    Json out = Json::object();
    out["release_id"] = releaseId ? Json(*releaseId) : Json();
    out["channel"] = text(channel);
    out["has_update"] = hasUpdate;
    out["is_breaking"] = isBreaking;
    out["installed_version"] = text(installedVersion);
    out["installed_build_number"] = installedBuildNumber;
    out["latest_version"] = text(latestVersion);
    out["latest_build_number"] = latestBuildNumber;
    out["min_supported_version"] = text(minSupportedVersion);
    out["min_supported_build_number"] = minSupportedBuildNumber;
    out["title"] = text(title);
    out["changelog"] = changes;
    out["breaking_reason"] = text(breakingReason);
    out["release_date"] = text(releaseDate);
    out["download_url"] = text(downloadUrl);
    out["file_size"] = fileSize;
    out["file_size_formatted"] = text(fileSizeFormatted);
    out["sha1"] = optionalText(sha1);
    out["sha256"] = presentText(sha256);
    out["package_name"] = optionalText(packageName);
    out["installer_type"] = presentText(installerType);
    out["abi"] = text(abi);
    out["platform"] = text(platform);
    return out;
}

// Settles the extension in three steps: the stated installer type, the ending of the download
// path, then the platform. An installerType of " MSI " gives "msi" whatever the address says.
// Without one, a path ending in "App-2.0.TAR.GZ" gives "tar.gz", and a query after it does not
// matter because only the path is tested. If neither helps, "windows" gives "exe" and an unknown
// platform gives "apk".
QString AppUpdateInfo::resolvedExtension() const {
    const QString type = installerType.trimmed().toLower();
    if (!type.isEmpty()) return type;
    // A malformed address is invalid in strict mode and counts as an empty path, which matches no
    // ending and leaves the choice to the platform.
    const QUrl url(downloadUrl, QUrl::StrictMode);
    const QString path = url.isValid() ? url.path().toLower() : QString();
    if (path.endsWith(QLatin1String(".tar.gz"))) return QStringLiteral("tar.gz");
    // The dot is part of the test: "/files/my.apk" matches "apk", "/files/myapk" does not.
    for (const char *ext : {"apk", "aab", "exe", "msi", "zip", "appimage", "deb", "rpm", "dmg", "pkg"})
        if (path.endsWith(QLatin1Char('.') + QLatin1String(ext))) return QString::fromLatin1(ext);
    const QString os = platform.toLower();
    if (os == QLatin1String("windows")) return QStringLiteral("exe");
    if (os == QLatin1String("linux")) return QStringLiteral("appimage");
    if (os == QLatin1String("macos")) return QStringLiteral("dmg");
    return QStringLiteral("apk");
}

QString AppUpdateInfo::releaseKey() const {
    // Platform "android", abi "arm64-v8a", version "2.1.0", build 14 and an apk give
    // "android:arm64-v8a:2.1.0+14:apk".
    QString key = platform + QLatin1Char(':') + abi + QLatin1Char(':') + latestVersion + QLatin1Char('+') +
                  QString::number(latestBuildNumber) + QLatin1Char(':') + resolvedExtension();
    // On Windows the channel and checksum join the key, so two packages with the same version and
    // build but different checksums get different keys. An empty checksum shows as the word
    // "null".
    if (platform.toLower() == QLatin1String("windows"))
        key += QLatin1Char(':') + channel + QLatin1Char(':') + (sha256.isEmpty() ? QStringLiteral("null") : sha256);
    return key;
}

QString AppUpdateInfo::stagedFileName() const {
    // Version "2.1.0", build 14, abi "arm64-v8a" and type "apk" give
    // "qiro_vendor_2.1.0_14_arm64-v8a.apk". The text parts are sanitized one by one, so a "/" in a
    // version becomes "_" and adds no folder to the name.
    return QStringLiteral("qiro_vendor_") + sanitizeUpdateSegment(latestVersion) + QLatin1Char('_') +
           QString::number(latestBuildNumber) + QLatin1Char('_') + sanitizeUpdateSegment(abi) + QLatin1Char('.') +
           sanitizeUpdateSegment(installerType);
}

StagedUpdateRecord StagedUpdateRecord::fromJson(const Json &json) {
    StagedUpdateRecord record;
    if (lenient::member(json, "release_id"))
        record.releaseId = std::int64_t(lenient::numberOr(json, "release_id", 0, badNumber, kExactWhole));
    // The bundle's name in the record; a record an earlier build staged names it "qiro_release".
    const Json *bundle = lenient::member(json, "qiro_windows_release");
    if (!bundle) bundle = lenient::member(json, "qiro_release");
    // A bundle that is not an object is passed over and signedRelease stays unset;
    // matchesRelease() then sees its parts as null.
    if (bundle && bundle->is_object()) record.signedRelease = *bundle;
    record.channel = lenient::textFormOr(json, "channel", record.channel);
    record.version = lenient::textFormOr(json, "version", record.version);
    record.buildNumber =
        static_cast<int>(std::int64_t(lenient::numberOr(json, "build_number", 1, badNumber, kExactWhole)));
    record.platform = lenient::textFormOr(json, "platform", record.platform);
    record.abi = lenient::textFormOr(json, "abi", record.abi);
    record.filePath = lenient::textFormOr(json, "file_path", QString());
    record.fileSize = std::int64_t(lenient::numberOr(json, "file_size", 0, badNumber, kExactWhole));
    record.sha1 = lenient::textFormOr(json, "sha1", QString());
    record.sha256 = lenient::textFormOr(json, "sha256", QString());
    record.packageName = lenient::textFormOr(json, "package_name", QString());
    record.installerType = lenient::textFormOr(json, "installer_type", QString());
    record.downloadUrl = lenient::textFormOr(json, "download_url", QString());
    record.isBreaking = lenient::flagOr(json, "is_breaking", false, notAFlag);
    record.title = lenient::textFormOr(json, "title", record.title);
    // Only a list is a changelog here; the record is ours, written by toJson.
    record.changelog = lenient::textList(json, "changelog", kAnyLine);
    record.downloadedAt = QDateTime::fromString(lenient::textFormOr(json, "downloaded_at", QString()), Qt::ISODate);
    // A missing or unreadable time is replaced by the moment of reading, so downloadedAt is valid
    // from here on.
    if (!record.downloadedAt.isValid()) record.downloadedAt = QDateTime::currentDateTime();
    // A record without this member counts as not verified.
    record.verified = lenient::flagOr(json, "verified", false, notAFlag);
    return record;
}

Json StagedUpdateRecord::toJson() const {
    const auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? Json(nullptr) : Json(text.toStdString());
    };
    Json json = Json::object();
    json["release_id"] = releaseId ? Json(*releaseId) : Json(nullptr);
    // Written only under the current name, and left out altogether when there is no bundle.
    if (signedRelease) json["qiro_windows_release"] = *signedRelease;
    json["channel"] = channel.toStdString();
    json["version"] = version.toStdString();
    json["build_number"] = buildNumber;
    json["platform"] = platform.toStdString();
    json["abi"] = abi.toStdString();
    json["file_path"] = filePath.toStdString();
    json["file_size"] = fileSize;
    json["sha1"] = textOrNull(sha1);
    json["sha256"] = textOrNull(sha256);
    json["package_name"] = textOrNull(packageName);
    json["installer_type"] = textOrNull(installerType);
    json["download_url"] = downloadUrl.toStdString();
    json["is_breaking"] = isBreaking;
    json["title"] = title.toStdString();
    Json lines = Json::array();
    for (const QString &line : changelog)
        lines.push_back(line.toStdString());
    json["changelog"] = lines;
    // Qt::ISODate carries no milliseconds, so the time read back is cut to whole seconds.
    json["downloaded_at"] = downloadedAt.toString(Qt::ISODate).toStdString();
    json["verified"] = verified;
    return json;
}

// Compares number by number and returns -1, 0 or 1: "1.10.0" ranks above "1.9.3" because 10 is
// more than 9 in the second place, where a text comparison would say the opposite.
int StagedUpdateRecord::compareSemanticVersions(const QString &a, const QString &b) {
    const auto parts = [](const QString &text) {
        QString core = text.trimmed();
        // Everything from the first "+" or "-" is cut, so "2.0.0-beta.1+7" compares as 2.0.0 and
        // ranks equal to the final 2.0.0.
        core = core.section(QLatin1Char('+'), 0, 0).section(QLatin1Char('-'), 0, 0);
        QList<int> numbers;
        for (const QString &part : core.split(QLatin1Char('.'))) {
            bool ok = false;
            const int n = part.toInt(&ok);
            // A part that is not a whole number counts as 0: "v1.2" is read as 0.2.
            numbers << (ok ? n : 0);
        }
        return numbers;
    };
    const QList<int> x = parts(a), y = parts(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        // The shorter version is filled up with zeros, so "1.2" equals "1.2.0".
        const int l = i < x.size() ? x[i] : 0, r = i < y.size() ? y[i] : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

bool StagedUpdateRecord::isNewerThan(int build, const QString &installedVersion) const {
    const int order = compareSemanticVersions(installedVersion, version);
    // The build number only breaks ties. With 2.0.0 installed at build 14, a record of 2.0.0 build
    // 15 is newer, one of build 14 is not, and one of 1.9.0 build 99 is not either.
    return order < 0 || (order == 0 && build < buildNumber);
}

bool StagedUpdateRecord::matchesRelease(const AppUpdateInfo &info) const {
    // Versions must agree as exact text here, unlike in isNewerThan(): "1.2" and "1.2.0" do not
    // match. Platform and abi ignore case, the channel does not.
    if (version != info.latestVersion || buildNumber != info.latestBuildNumber) return false;
    if (platform.toLower() != info.platform.toLower() || abi.toLower() != info.abi.toLower()) return false;
    // Every platform here installs a signed package, so the signed parts must agree on each.
    if (channel != info.channel) return false;
    // Picks the payload of one signed part, so bundles that differ only in other members still
    // match. A missing bundle, part or payload gives null, and null equals null when both sides
    // lack it; the checksum is compared in every case.
    const auto part = [](const std::optional<Json> &bundle, const char *name) -> Json {
        if (!bundle || !bundle->is_object() || !bundle->contains(name) || !(*bundle)[name].is_object()) return nullptr;
        return (*bundle)[name].value("payload_b64", Json(nullptr));
    };
    return part(signedRelease, "key_list") == part(info.signedRelease, "key_list") &&
           part(signedRelease, "manifest") == part(info.signedRelease, "manifest") &&
           sha256.trimmed().toLower() == info.sha256.trimmed().toLower();
}

} // namespace qiro::app

#include "core/update/app_update_service.h"

#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/update/update_texts.h"

#include <QRegularExpression>

namespace qiro::app {

using common::json::Json;
using common::update::UpdateMetadataError;

AppUpdateService::AppUpdateService(ApiClient &api, UpdateFileStore &files, common::update::QiroRelease release,
                                   common::update::KeyListFloor floor, InstalledApp installed)
    : api_(api),
      files_(files),
      release_(std::move(release)),
      floor_(std::move(floor)),
      installed_(std::move(installed)) {}

void AppUpdateService::refuse() const { throw UpdateMetadataError(release_.profile().invalidMessage.toStdString()); }

void AppUpdateService::acceptKeyList(const Json &keyList) { floor_.accept(release_.verifyKeyList(keyList)); }

QCoro::Task<AppUpdateInfo> AppUpdateService::checkForUpdate(QString channel) {
    const auto &profile = release_.profile();
    Json query = Json::object();
    query["version"] = installed_.version.toStdString();
    query["build"] = QString::number(installed_.buildNumber).toStdString();
    query["abi"] = profile.abi.toStdString();
    query["platform"] = profile.platform.toStdString();
    query["channel"] = channel.toStdString();
    query["update_capability"] = profile.capability.toStdString();
    const QString path = QStringLiteral("v1/app/check-update");
    const ApiResponse<> answer = co_await api_.get(path, query, false);
    if (!answer.data.is_object())
        throw AppError(AppErrorCode::serverError, QStringLiteral("قالب اطلاعات بروزرسانی برنامه معتبر نیست."));
    const Json checked = signedInfo(answer.data, channel);
    AppUpdateInfo info = AppUpdateInfo::fromJson(checked);
    const QString releaseKey = profile.releaseKey;
    if (info.hasUpdate) info.signedRelease = checked.at(releaseKey.toStdString());
    co_return info;
}

Json AppUpdateService::signedInfo(Json answer, const QString &channel) {
    const auto &profile = release_.profile();
    const std::string keyListKey = profile.keyListKey.toStdString();
    const std::string releaseKey = profile.releaseKey.toStdString();
    const bool hasKeyList = answer.contains(keyListKey) && !answer[keyListKey].is_null();
    if (hasKeyList) acceptKeyList(answer[keyListKey]);
    const auto offer = answer.find("has_update");
    // Only an explicit true is an offer; anything else is no update.
    if (offer == answer.end() || !offer->is_boolean() || !offer->get<bool>()) {
        answer["has_update"] = false;
        answer["is_breaking"] = false;
        return answer;
    }
    if (!answer.contains(releaseKey) || !answer[releaseKey].is_object() || !hasKeyList) refuse();
    const Json &bundle = answer[releaseKey];
    const Json manifest = release_.verify(bundle, channel, installed_.buildNumber, installed_.version);
    acceptKeyList(bundle.at("key_list"));
    const Json &topKeyList = answer[keyListKey];
    if (!bundle.at("key_list").is_object() || !topKeyList.is_object() ||
        bundle.at("key_list").value("payload_b64", Json()) != topKeyList.value("payload_b64", Json()))
        refuse();
    if (answer.value("installer_type", Json()) != Json(profile.installerType.toStdString())) refuse();
    if (answer.value("sha256", Json()) != manifest.at("sha256")) refuse();
    if (answer.value("file_size", Json()) != manifest.at("file_size")) refuse();
    answer["latest_version"] = manifest.at("version");
    answer["latest_build_number"] = manifest.at("build_number");
    bool breaking = manifest.at("is_breaking").get<bool>();
    if (!breaking && manifest.at("min_supported_version").is_string()) {
        breaking = release_.compare(installed_.version, installed_.buildNumber,
                                    QString::fromStdString(manifest.at("min_supported_version").get<std::string>()),
                                    manifest.at("min_supported_build_number").get<int>()) < 0;
    }
    answer["is_breaking"] = breaking;
    answer["platform"] = profile.platform.toStdString();
    answer["abi"] = profile.abi.toStdString();
    answer["channel"] = channel.toStdString();
    return answer;
}

QCoro::Task<StagedDownloadResult> AppUpdateService::downloadAndStageUpdate(UpdateDownloadCancelToken &token,
                                                                           AppUpdateInfo release,
                                                                           DownloadProgress progress) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (release.installerType != release_.profile().installerType || !hex.match(release.sha256.trimmed()).hasMatch())
        throw AppError(AppErrorCode::serverError,
                       onThisPlatform(QStringLiteral("فایل بروزرسانی ویندوز یا شناسه اعتبارسنجی آن معتبر نیست.")));
    // Every platform: a release without a signed bundle is never downloaded.
    if (!release.signedRelease || !release.signedRelease->is_object()) refuse();
    const Json manifest =
        release_.verify(*release.signedRelease, release.channel, installed_.buildNumber, installed_.version);
    acceptKeyList(release.signedRelease->at("key_list"));
    if (Json(release.sha256.toStdString()) != manifest.at("sha256") ||
        Json(release.fileSize) != manifest.at("file_size"))
        refuse();
    const QUrl url = resolveEffectiveDownloadUri(release.downloadUrl);
    const QString fileName = release.stagedFileName();
    const QString sha = QString::fromStdString(manifest.at("sha256").get<std::string>());
    const std::int64_t size = manifest.at("file_size").get<std::int64_t>();
    co_return co_await files_.downloadAndVerify(token, sha, size, fileName, progress, url);
}

bool AppUpdateService::verifyStagedRecord(const StagedUpdateRecord &record) {
    try {
        if (record.installerType != release_.profile().installerType) return false;
        if (!record.signedRelease || !record.signedRelease->is_object()) return false;
        const Json manifest =
            release_.verify(*record.signedRelease, record.channel, installed_.buildNumber, installed_.version);
        acceptKeyList(record.signedRelease->at("key_list"));
        if (Json(record.sha256.toStdString()) != manifest.at("sha256") ||
            Json(record.fileSize) != manifest.at("file_size") ||
            Json(record.version.toStdString()) != manifest.at("version") ||
            Json(record.buildNumber) != manifest.at("build_number"))
            return false;
        return UpdateFileStore::verifyFileIntegrity(record.sha256, record.fileSize, record.filePath);
    } catch (const UpdateMetadataError &) {
        return false;
    }
}

QUrl AppUpdateService::resolveEffectiveDownloadUri(const QString &downloadUrl) const {
    const QString text = downloadUrl.trimmed();
    const QUrl base = api_.buildUri(QString());
    if (text.isEmpty()) return base;
    const QUrl given(text, QUrl::StrictMode);
    if (!given.isValid())
        throw AppError(AppErrorCode::serverError, QStringLiteral("آدرس دانلود فایل بروزرسانی در دسترس نیست."));
    if (!given.scheme().isEmpty()) return given;
    QUrl root = base;
    if (!root.path().endsWith(QLatin1Char('/'))) root.setPath(root.path() + QLatin1Char('/'));
    return root.resolved(QUrl(text.startsWith(QLatin1Char('/')) ? text.mid(1) : text));
}

bool AppUpdateService::mayOpenInBrowser(const AppUpdateInfo &release) const {
    try {
        if (!release.hasUpdate || !release.signedRelease) return false;
        release_.verify(*release.signedRelease, release.channel, installed_.buildNumber, installed_.version);
        return files_.policy().permits(resolveEffectiveDownloadUri(release.downloadUrl));
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace qiro::app

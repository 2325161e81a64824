#include "core/update/app_update_notifier.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/update/qiro_release.h"
#include "core/errors/app_error.h"
#include "core/storage/shared_preferences.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(qiroUpdateLog, "qiro.update")

namespace qiro::app {

using common::update::UpdateMetadataError;

namespace {

QString messageOf(const std::exception &e) {
    if (const auto *app = dynamic_cast<const AppError *>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace

bool AppUpdateState::isReadyToInstall() const {
    if (!updateInfo || !updateInfo->hasUpdate) return false;
    if (!stagedRecord || !stagedRecord->verified || stagedRecord->filePath.isEmpty()) return false;
    return status == AppUpdateStatus::downloaded || status == AppUpdateStatus::installing;
}

bool AppUpdateState::shouldBlockApp() const {
    // Only a verified release can block: the signed bundle is present only then.
    return updateInfo && updateInfo->hasUpdate && updateInfo->isBreaking && updateInfo->signedRelease.has_value();
}

AppUpdateNotifier::AppUpdateNotifier(AppUpdateService &service, SharedPreferences &preferences, QObject *parent)
    : QObject(parent), service_(service), preferences_(preferences) {
    const auto channel = preferences_.getString(QString::fromLatin1(kReleaseChannelPreference));
    if (channel && (*channel == QLatin1String("beta") || *channel == QLatin1String("stable")))
        state_.releaseChannel = *channel;
}

AppUpdateNotifier::~AppUpdateNotifier() { cancelDownload(); }

void AppUpdateNotifier::setState(AppUpdateState state) {
    state_ = std::move(state);
    emit stateChanged();
}

void AppUpdateNotifier::storeRecord(const std::optional<StagedUpdateRecord> &record) {
    const QString key = QString::fromLatin1(kStagedRecordPreference);
    if (!record) {
        preferences_.remove(key);
        return;
    }
    preferences_.setString(key, QString::fromStdString(common::json::dumpOrdered(record->toJson())));
}

void AppUpdateNotifier::hydrate() {
    const auto text = preferences_.getString(QString::fromLatin1(kStagedRecordPreference));
    if (!text) return;
    try {
        const StagedUpdateRecord record = StagedUpdateRecord::fromJson(common::json::parseStrict(text->toUtf8()));
        if (!service_.verifyStagedRecord(record)) {
            storeRecord(std::nullopt);
            service_.files().cleanupStaleArtifacts();
            return;
        }
        AppUpdateState next = state_;
        AppUpdateInfo info;
        info.hasUpdate = true;
        info.latestVersion = record.version;
        info.latestBuildNumber = record.buildNumber;
        info.platform = record.platform;
        info.channel = record.channel;
        info.sha256 = record.sha256;
        info.fileSize = record.fileSize;
        info.installerType = record.installerType;
        info.title = record.title;
        info.changelog = record.changelog;
        info.signedRelease = record.signedRelease;
        info.isBreaking =
            record.signedRelease && service_.release().isBreaking(*record.signedRelease, service_.installed().version,
                                                                  service_.installed().buildNumber);
        next.updateInfo = info;
        next.stagedRecord = record;
        next.status = AppUpdateStatus::downloaded;
        setState(std::move(next));
    } catch (const std::exception &e) {
        qCWarning(qiroUpdateLog).noquote() << "staged update dropped:" << e.what();
        storeRecord(std::nullopt);
    }
}

QCoro::Task<void> AppUpdateNotifier::checkForUpdate(bool silent) {
    if (checking_ || installing_) co_return;
    checking_ = true;
    const bool downloading = state_.status == AppUpdateStatus::downloading;
    if (!downloading) {
        AppUpdateState next = state_;
        next.status = AppUpdateStatus::checking;
        next.errorMessage.clear();
        setState(std::move(next));
    }
    try {
        const QString channel = state_.releaseChannel;
        AppUpdateInfo info = co_await service_.checkForUpdate(channel);
        checking_ = false;
        AppUpdateState next = state_;
        next.upgradeNotice = false;
        if (!info.hasUpdate) {
            next.updateInfo.reset();
            if (!downloading) next.status = AppUpdateStatus::initial;
            setState(std::move(next));
            co_return;
        }
        const bool sameStaged = next.stagedRecord && next.stagedRecord->matchesRelease(info);
        next.updateInfo = info;
        if (!downloading) next.status = sameStaged ? AppUpdateStatus::downloaded : AppUpdateStatus::available;
        setState(std::move(next));
        if (!sameStaged && !downloading && (info.isBreaking || silent)) co_await downloadUpdate(true);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const std::exception &e) {
        checking_ = false;
        const bool refused = dynamic_cast<const UpdateMetadataError *>(&e) != nullptr;
        qCWarning(qiroUpdateLog).noquote() << "update check failed:" << e.what();
        AppUpdateState next = state_;
        if (!downloading) {
            // Refused signed metadata is reported even by a silent check.
            next.status = silent && !refused ? AppUpdateStatus::initial : AppUpdateStatus::error;
            next.errorMessage = silent && !refused ? QString() : messageOf(e);
            if (refused) next.updateInfo.reset();
        }
        setState(std::move(next));
    }
}

QCoro::Task<void> AppUpdateNotifier::downloadUpdate(bool silent) {
    if (!state_.updateInfo || !state_.updateInfo->hasUpdate) co_return;
    if (download_) {
        // The running download serves the same release: make it visible.
        if (!silent && state_.isSilentDownload) {
            AppUpdateState next = state_;
            next.isSilentDownload = false;
            setState(std::move(next));
        }
        co_return;
    }
    const AppUpdateInfo info = *state_.updateInfo;
    auto token = std::make_shared<UpdateDownloadCancelToken>();
    download_ = token;
    {
        AppUpdateState next = state_;
        next.status = AppUpdateStatus::downloading;
        next.isSilentDownload = silent;
        next.downloadProgress = 0;
        next.errorMessage.clear();
        setState(std::move(next));
    }
    QPointer<AppUpdateNotifier> self(this);
    const DownloadProgress progress = [self](double fraction, std::int64_t received, std::int64_t total) {
        if (!self) return;
        AppUpdateState next = self->state_;
        next.downloadProgress = fraction;
        next.receivedBytes = received;
        next.totalBytes = total;
        self->setState(std::move(next));
    };
    try {
        const StagedDownloadResult result = co_await service_.downloadAndStageUpdate(*token, info, progress);
        if (!self) co_return;
        download_.reset();
        AppUpdateState next = state_;
        next.status = AppUpdateStatus::verifying;
        setState(next);
        StagedUpdateRecord record;
        record.channel = info.channel;
        record.version = info.latestVersion;
        record.buildNumber = info.latestBuildNumber;
        record.platform = info.platform;
        record.filePath = result.filePath;
        record.fileSize = result.fileSize;
        record.sha256 = info.sha256;
        record.installerType = info.installerType;
        record.title = info.title;
        record.changelog = info.changelog;
        record.isBreaking = info.isBreaking;
        record.verified = true;
        record.downloadedAt = QDateTime::currentDateTime();
        record.signedRelease = info.signedRelease;
        storeRecord(record);
        service_.files().cleanupStaleArtifacts(result.filePath);
        next.stagedRecord = record;
        next.status = AppUpdateStatus::downloaded;
        next.downloadProgress = 1;
        next.isSilentDownload = false;
        setState(std::move(next));
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const std::exception &e) {
        if (!self) co_return;
        download_.reset();
        const bool wasSilent = state_.isSilentDownload;
        const bool cancelled = dynamic_cast<const UpdateDownloadCancelledException *>(&e) != nullptr;
        qCWarning(qiroUpdateLog).noquote() << "update download ended:" << e.what();
        AppUpdateState next = state_;
        next.isSilentDownload = false;
        next.status = wasSilent || cancelled ? AppUpdateStatus::available : AppUpdateStatus::error;
        next.errorMessage = wasSilent || cancelled ? QString() : messageOf(e);
        setState(std::move(next));
    }
}

QCoro::Task<void> AppUpdateNotifier::installUpdate() {
    if (installing_ || !state_.stagedRecord || !installer_) co_return;
    const StagedUpdateRecord record = *state_.stagedRecord;
    // The package is checked once more right before it is handed over.
    if (!service_.verifyStagedRecord(record)) {
        storeRecord(std::nullopt);
        AppUpdateState next = state_;
        next.stagedRecord.reset();
        next.status = AppUpdateStatus::error;
        next.errorMessage = service_.release().profile().invalidMessage;
        setState(std::move(next));
        co_return;
    }
    installing_ = true;
    AppUpdateState next = state_;
    next.status = AppUpdateStatus::installing;
    setState(next);
    bool started = false;
    try {
        started = co_await installer_(record);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const std::exception &e) {
        next.errorMessage = messageOf(e);
    }
    installing_ = false;
    if (started) {
        if (beforeExit_) beforeExit_();
        co_return;
    }
    next.status = AppUpdateStatus::downloaded;
    if (next.errorMessage.isEmpty()) next.errorMessage = QStringLiteral("نصب بروزرسانی آغاز نشد.");
    setState(std::move(next));
}

bool AppUpdateNotifier::canOpenInBrowser() const {
    const auto &info = state_.updateInfo;
    return browserOpener_ && info && info->hasUpdate && info->signedRelease && !info->downloadUrl.isEmpty();
}

bool AppUpdateNotifier::openInBrowser() {
    if (!canOpenInBrowser()) return false;
    try {
        return browserOpener_(QUrl(state_.updateInfo->downloadUrl));
    } catch (const std::exception &e) {
        qCWarning(qiroUpdateLog).noquote() << "opening the download in the browser failed:" << e.what();
        return false;
    }
}

void AppUpdateNotifier::postpone() {
    if (state_.shouldBlockApp()) return;
    AppUpdateState next = state_;
    next.isPostponed = true;
    if (next.status == AppUpdateStatus::available) next.status = AppUpdateStatus::postponed;
    setState(std::move(next));
}

QCoro::Task<void> AppUpdateNotifier::setReleaseChannel(QString channel) {
    if (channel != QLatin1String("beta") && channel != QLatin1String("stable")) co_return;
    if (channel == state_.releaseChannel) co_return;
    cancelDownload();
    preferences_.setString(QString::fromLatin1(kReleaseChannelPreference), channel);
    AppUpdateState next;
    next.releaseChannel = channel;
    setState(std::move(next));
    co_await checkForUpdate(false);
}

void AppUpdateNotifier::onUpgradeRequired(std::optional<common::json::Json>) {
    // The answer's data is unsigned: it only starts a signed check.
    AppUpdateState next = state_;
    next.upgradeNotice = true;
    setState(std::move(next));
    common::spawn(checkForUpdate(true), QStringLiteral("update check after 426"));
}

void AppUpdateNotifier::cancelDownload() {
    if (download_) download_->cancel();
}

} // namespace qiro::app

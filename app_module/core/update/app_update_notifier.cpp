/*
 * Drives an app update from the check through the download to the start of the installer, and
 * publishes its progress as one AppUpdateState. After construction, state changes go through
 * setState, which works out again whether the signed release is current and then emits
 * stateChanged. A check puts an offer in the state and may spawn an automatic download; a finished
 * download is saved as a staged record, from which hydrate can rebuild the offer after a restart.
 * The checking_ and installing_ flags and the download_ token keep runs from overlapping. State
 * can change during a co_await, so results are compared with the current channel, token or release
 * key before they are applied.
 */
#include "core/update/app_update_notifier.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/update/qiro_release.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/storage/shared_preferences.h"
#include "core/update/update_texts.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(qiroUpdateLog, "qiro.update")

namespace qiro::app {

QString appUpdateStatusName(AppUpdateStatus status) {
    switch (status) {
    case AppUpdateStatus::initial: return QStringLiteral("initial");
    case AppUpdateStatus::checking: return QStringLiteral("checking");
    case AppUpdateStatus::available: return QStringLiteral("available");
    case AppUpdateStatus::downloading: return QStringLiteral("downloading");
    case AppUpdateStatus::verifying: return QStringLiteral("verifying");
    case AppUpdateStatus::downloaded: return QStringLiteral("downloaded");
    case AppUpdateStatus::installing: return QStringLiteral("installing");
    case AppUpdateStatus::postponed: return QStringLiteral("postponed");
    case AppUpdateStatus::error: return QStringLiteral("error");
    }
    // Reached only for a value that is none of the enumerators above; the result is then an empty
    // string.
    return {};
}

using common::json::Json;
using common::update::UpdateMetadataError;

namespace {

const QString kRefusedText = onThisPlatform(QStringLiteral("اعتبار بروزرسانی ویندوز تایید نشد."));
const QString kExpiredText = onThisPlatform(QStringLiteral("اعتبار بروزرسانی ویندوز به پایان رسیده است."));

// A transport failure's own text is the network stack's, in English: the
// screens say what it means instead.
QString downloadFailureText(const std::exception &e) {
    // Only an AppError with a code other than networkError keeps its own message. Any other
    // exception fails the cast, leaves app null and gets the connection text below.
    const auto *app = dynamic_cast<const AppError *>(&e);
    if (app && app->code() != AppErrorCode::networkError) return app->message();
    return QStringLiteral("خطا در دریافت فایل بروزرسانی. لطفاً اتصال اینترنت خود را بررسی کنید.");
}

} // namespace

// A breaking release is never ready in this sense, even when its package is staged;
// hasStagedPackage covers both kinds. signedReleaseCurrent is the value from the last setState,
// not a fresh check of the clock.
bool AppUpdateState::isReadyToInstall() const {
    if (!updateInfo || !updateInfo->hasUpdate || updateInfo->isBreaking || !signedReleaseCurrent) return false;
    return hasStagedPackage();
}

bool AppUpdateState::hasStagedPackage() const {
    if (!updateInfo || !updateInfo->hasUpdate) return false;
    if (!stagedRecord || !stagedRecord->verified || stagedRecord->filePath.isEmpty()) return false;
    // A verified record alone is not enough: the status must agree, so a record left in a state
    // that shows an error does not count as staged.
    return status == AppUpdateStatus::downloaded || status == AppUpdateStatus::installing;
}

bool AppUpdateState::shouldBlockApp() const {
    // Only a verified release can block: the signed bundle is present only then.
    return updateInfo && updateInfo->hasUpdate && updateInfo->isBreaking && updateInfo->signedRelease.has_value();
}

// Loads the saved settings straight into state_, so no stateChanged is emitted for them. clock_
// reads the member options_ because the parameter has already been moved from, so options_ has to
// be initialised before clock_.
AppUpdateNotifier::AppUpdateNotifier(AppUpdateService &service, SharedPreferences &preferences, Options options,
                                     QObject *parent)
    : QObject(parent),
      service_(service),
      preferences_(preferences),
      options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : common::systemClock()) {
    // A stored value other than beta or stable is ignored, and the state keeps its default
    // channel.
    const auto channel = preferences_.getString(QString::fromLatin1(kReleaseChannelPreference));
    if (channel && (*channel == QLatin1String("beta") || *channel == QLatin1String("stable")))
        state_.releaseChannel = *channel;
    // With nothing stored, automatic download is on and is not limited to Wi-Fi.
    state_.autoDownloadEnabled = preferences_.getBool(QString::fromLatin1(kAutoDownloadPreference)).value_or(true);
    state_.wifiOnlyEnabled = preferences_.getBool(QString::fromLatin1(kWifiOnlyPreference)).value_or(false);
}

AppUpdateNotifier::~AppUpdateNotifier() {
    // The timer's callback holds a plain this, so the timer is released before the object goes
    // away.
    expiry_.reset();
    cancelDownload();
}

QString AppUpdateNotifier::latestVersion() const {
    return state_.updateInfo ? state_.updateInfo->latestVersion : QStringLiteral("unknown");
}

// Usage events are optional: without a tracker nothing happens, and a tracker that throws a
// standard exception costs only a log line, so the update flow around the call goes on.
void AppUpdateNotifier::trackAction(const QString &event, const QString &entityId, const Json &metadata) {
    if (!options_.tracker) return;
    try {
        options_.tracker->trackAction(event, entityId, QStringLiteral("app_update"), metadata);
    } catch (const std::exception &e) {
        qCWarning(qiroUpdateLog).noquote() << "usage event" << event << "not recorded:" << e.what();
    }
}

void AppUpdateNotifier::trackClick(const QString &entityId, const Json &metadata) {
    if (!options_.tracker) return;
    try {
        options_.tracker->trackClick(entityId, QStringLiteral("app_update"), metadata);
    } catch (const std::exception &e) {
        qCWarning(qiroUpdateLog).noquote() << "usage click" << entityId << "not recorded:" << e.what();
    }
}

void AppUpdateNotifier::trackView(const QString &entityId, const Json &metadata) {
    if (!options_.tracker) return;
    try {
        options_.tracker->trackView(entityId, QStringLiteral("app_update"), metadata);
    } catch (const std::exception &e) {
        qCWarning(qiroUpdateLog).noquote() << "usage view" << entityId << "not recorded:" << e.what();
    }
}

// Replaces the running expiry timer with one for this release. An absent release only disarms,
// which is how callers end the watch on an offer they drop.
void AppUpdateNotifier::scheduleExpiry(const std::optional<Json> &signedRelease) {
    expiry_.reset();
    if (!signedRelease) return;
    QDateTime at;
    try {
        at = service_.release().expiresAt(*signedRelease);
    } catch (const std::exception &) {
        return; // a release without a readable end never verified
    }
    if (!at.isValid()) return;
    // An end already in the past is clamped to zero: a release that ended 5 seconds ago gives
    // -5000 ms, which becomes 0, so it expires at once through the same timer path.
    const qint64 left = std::max<qint64>(0, clock_.now().msecsTo(at));
    expiry_ = clock_.createTimer();
    // The callback needs its own copy, since the argument is a reference that may be gone when the
    // timer fires. expire compares this copy with the offer then in the state.
    const Json release = *signedRelease;
    expiry_->onTimeout([this, release] { expire(release); });
    expiry_->start(std::chrono::milliseconds(left), true);
}

void AppUpdateNotifier::expire(const Json &signedRelease) {
    // An offer replaced since the timer was armed is not this one's to end.
    if (!state_.updateInfo || state_.updateInfo->signedRelease != signedRelease) return;
    // The cancelled download may still come back later. It then finds no updateInfo and returns
    // without touching the error state set here.
    cancelDownload();
    AppUpdateState next = state_;
    next.status = AppUpdateStatus::error;
    next.updateInfo.reset();
    next.stagedRecord.reset();
    next.isSilentDownload = false;
    next.errorMessage = kExpiredText;
    setState(std::move(next));
}

// Takes the new state by value, so callers copy state_, change the copy and hand it over. Whatever
// they put in signedReleaseCurrent is overwritten; without an offer, or with an unsigned one, it
// becomes true. state_ is replaced before the signal, so slots already read the new values.
void AppUpdateNotifier::setState(AppUpdateState state) {
    state.signedReleaseCurrent = !state.updateInfo || !state.updateInfo->signedRelease ||
                                 service_.release().isCurrent(*state.updateInfo->signedRelease);
    state_ = std::move(state);
    emit stateChanged();
}

// Touches only the preferences entry. Package files are cleared separately through
// cleanupStaleArtifacts.
void AppUpdateNotifier::storeRecord(const std::optional<StagedUpdateRecord> &record) {
    const QString key = QString::fromLatin1(kStagedRecordPreference);
    if (!record) {
        preferences_.remove(key);
        return;
    }
    preferences_.setString(key, QString::fromStdString(common::json::dumpOrdered(record->toJson())));
}

// Restores the staged package of an earlier run. The record must pass three tests in turn:
// channel, version, then verification of the package. Failing one removes the entry and clears the
// files. The channel test relies on the release channel the constructor has loaded.
void AppUpdateNotifier::hydrate() {
    const auto text = preferences_.getString(QString::fromLatin1(kStagedRecordPreference));
    if (!text) return;
    try {
        const StagedUpdateRecord record = StagedUpdateRecord::fromJson(common::json::parseStrict(text->toUtf8()));
        // A signed package of the other channel is not offered on this one.
        if (record.signedRelease && record.channel != state_.releaseChannel) {
            storeRecord(std::nullopt);
            service_.files().cleanupStaleArtifacts();
            return;
        }
        // A package of this release or an older one: the app already runs it.
        if (!record.isNewerThan(service_.installed().buildNumber, service_.installed().version)) {
            trackAction(QStringLiteral("app_update_upgrade_completed"), record.version,
                        Json{{"build_number", record.buildNumber}});
            storeRecord(std::nullopt);
            service_.files().cleanupStaleArtifacts();
            return;
        }
        // The stored verified flag is not enough, because the file may have changed or vanished
        // between runs.
        if (!service_.verifyStagedRecord(record)) {
            storeRecord(std::nullopt);
            service_.files().cleanupStaleArtifacts();
            return;
        }
        AppUpdateState next = state_;
        // The offer is rebuilt from what the record holds. Fields not set here, such as the
        // release date and the minimum supported version, keep the defaults of AppUpdateInfo.
        AppUpdateInfo info;
        info.hasUpdate = true;
        info.latestVersion = record.version;
        info.releaseId = record.releaseId;
        info.latestBuildNumber = record.buildNumber;
        info.platform = record.platform;
        info.abi = record.abi;
        info.downloadUrl = record.downloadUrl;
        info.channel = record.channel;
        info.sha256 = record.sha256;
        info.fileSize = record.fileSize;
        info.installerType = record.installerType;
        info.title = record.title;
        info.changelog = record.changelog;
        info.signedRelease = record.signedRelease;
        // Worked out anew from the signed release against the installed version, not taken from
        // the stored isBreaking flag. A record without a signed release is never breaking.
        info.isBreaking =
            record.signedRelease && service_.release().isBreaking(*record.signedRelease, service_.installed().version,
                                                                  service_.installed().buildNumber);
        next.updateInfo = info;
        next.stagedRecord = record;
        next.status = AppUpdateStatus::downloaded;
        setState(std::move(next));
        scheduleExpiry(record.signedRelease);
    } catch (const std::exception &e) {
        // Unreadable JSON or a wrongly typed field ends here. Removing the entry keeps the same
        // failure from coming back at the next start.
        qCWarning(qiroUpdateLog).noquote() << "staged update dropped:" << e.what();
        storeRecord(std::nullopt);
    }
}

// Returns the offer, or nothing when there is no update. While a check or an installation runs, it
// returns the present offer without asking the service. On failure a silent check returns nothing,
// while a visible one throws again after the state has been updated.
QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateNotifier::checkForUpdate(bool silent) {
    if (checking_ || installing_) co_return state_.updateInfo;
    checking_ = true;
    // A silent check leaves a running download on screen as it is.
    const bool busy = state_.status == AppUpdateStatus::downloading || state_.status == AppUpdateStatus::verifying;
    // A package that is ready to install also keeps its status, so a check does not take the
    // install option off the screen.
    const bool keepStatus = busy || state_.isReadyToInstall();
    if (!keepStatus) {
        AppUpdateState next = state_;
        next.status = AppUpdateStatus::checking;
        next.errorMessage.clear();
        setState(std::move(next));
    }
    // Copied because setReleaseChannel may change the state's channel during the wait; the copy is
    // what the answer is compared with.
    const QString channel = state_.releaseChannel;
    try {
        AppUpdateInfo info = co_await service_.checkForUpdate(channel);
        checking_ = false;
        // An answer for another channel, or one that comes during an installation, is stale.
        if (channel != state_.releaseChannel || installing_) co_return state_.updateInfo;
        // An answer without an update passes nothing, which disarms the timer of the earlier
        // offer.
        scheduleExpiry(info.hasUpdate ? info.signedRelease : std::nullopt);
        preferences_.setInt(QString::fromLatin1(kLastCheckPreference), clock_.now().toMSecsSinceEpoch());
        trackAction(QStringLiteral("app_update_check"), info.hasUpdate ? info.latestVersion : QStringLiteral("unknown"),
                    Json{{"silent", silent},
                         {"has_update", info.hasUpdate},
                         {"is_breaking", info.isBreaking},
                         {"platform", info.platform.isEmpty() ? service_.release().profile().platform.toStdString()
                                                              : info.platform.toStdString()},
                         {"channel", channel.toStdString()}});
        // Copied only after the wait, so progress or settings that changed in the meantime are
        // kept.
        AppUpdateState next = state_;
        next.upgradeNotice = false;
        if (!info.hasUpdate) {
            storeRecord(std::nullopt);
            service_.files().cleanupStaleArtifacts();
            next.updateInfo.reset();
            next.stagedRecord.reset();
            next.downloadProgress = 0;
            next.receivedBytes = next.totalBytes = 0;
            next.isSilentDownload = false;
            next.errorMessage.clear();
            if (!busy) next.status = AppUpdateStatus::initial;
            setState(std::move(next));
            co_return std::nullopt;
        }
        // The package is reused only if it belongs to the offered release and its file still
        // verifies; otherwise it is dropped below and may be downloaded again.
        const bool sameStaged = next.stagedRecord && next.stagedRecord->matchesRelease(info) &&
                                service_.verifyStagedRecord(*next.stagedRecord);
        next.updateInfo = info;
        if (sameStaged) {
            next.status = AppUpdateStatus::downloaded;
            next.downloadProgress = 1;
            next.isSilentDownload = false;
            next.isPostponed = false;
            setState(std::move(next));
            co_return info;
        }
        // A download of another release is cancelled; its result is not waited for.
        const bool sameDownload = downloadKey_ == info.releaseKey();
        if (download_ && !sameDownload) {
            download_->cancel();
            // Clearing the token at once lets downloadUpdate start the new release while the old
            // download is still winding down. The old one compares tokens, so it cannot clear the
            // new one's.
            download_.reset();
        }
        // downloadKey_ outlives the download that set it, so an equal key counts only while the
        // status says a download is under way.
        const bool keepDownload = busy && sameDownload;
        if (!keepDownload) {
            next.status = AppUpdateStatus::available;
            next.isPostponed = false;
            next.isSilentDownload = false;
            next.errorMessage.clear();
            if (next.stagedRecord) next.stagedRecord.reset();
        }
        setState(std::move(next));
        // A breaking release is fetched even when automatic download is off. The download is
        // spawned, not awaited, so the check returns its offer without waiting for the bytes.
        if (!keepDownload && (state_.autoDownloadEnabled || info.isBreaking) && !info.downloadUrl.isEmpty())
            common::spawn(startAutomaticDownload(), QStringLiteral("update download"));
        co_return info;
    } catch (const common::WaitAbandoned &) {
        // Rethrown ahead of the general handler, so an abandoned wait is not turned into an error
        // state.
        throw;
    } catch (const std::exception &e) {
        checking_ = false;
        const bool refused = dynamic_cast<const UpdateMetadataError *>(&e) != nullptr;
        qCWarning(qiroUpdateLog).noquote() << "update check failed:" << e.what();
        if (refused) {
            // Refused signed metadata is reported even by a silent check, and nothing staged stays.
            storeRecord(std::nullopt);
            scheduleExpiry(std::nullopt);
            // Starts from an empty state, so the offer, the staged record and the progress all go;
            // only the user's settings are carried over.
            AppUpdateState next;
            next.status = AppUpdateStatus::error;
            next.errorMessage = kRefusedText;
            next.autoDownloadEnabled = state_.autoDownloadEnabled;
            next.wifiOnlyEnabled = state_.wifiOnlyEnabled;
            next.releaseChannel = state_.releaseChannel;
            cancelDownload();
            setState(std::move(next));
        } else if (!keepStatus) {
            // A failed check falls back to initial without a message when silent and shows an
            // error otherwise. A running download or a ready package is left as it was.
            AppUpdateState next = state_;
            next.status = silent ? AppUpdateStatus::initial : AppUpdateStatus::error;
            next.errorMessage = silent ? QString() : userMessage(e);
            setState(std::move(next));
        }
        if (!silent) throw;
    }
    co_return std::nullopt;
}

// The Wi-Fi setting holds back only releases that are not breaking. With the setting on and a
// metered network, a normal release waits and a breaking one is fetched. Without an isUnmetered
// callback the network counts as unmetered.
bool AppUpdateNotifier::mayDownloadAutomatically(const AppUpdateInfo &release) const {
    if (release.downloadUrl.isEmpty()) return false;
    if (release.isBreaking || !state_.wifiOnlyEnabled) return true;
    return !options_.isUnmetered || options_.isUnmetered();
}

// The network rule applies only on this path; a direct call of downloadUpdate does not ask it.
QCoro::Task<void> AppUpdateNotifier::startAutomaticDownload() {
    if (!state_.updateInfo || !state_.updateInfo->hasUpdate) co_return;
    if (!mayDownloadAutomatically(*state_.updateInfo)) {
        qCInfo(qiroUpdateLog) << "automatic update download waits for an unmetered network";
        co_return;
    }
    co_await downloadUpdate(true);
}

// Switching on may start a download for the present offer at once. Switching off affects later
// automatic starts and does not stop a running download.
void AppUpdateNotifier::setAutoDownloadEnabled(bool enabled) {
    preferences_.setBool(QString::fromLatin1(kAutoDownloadPreference), enabled);
    AppUpdateState next = state_;
    next.autoDownloadEnabled = enabled;
    setState(std::move(next));
    trackAction(QStringLiteral("app_update_preference_changed"), QStringLiteral("auto_download"),
                Json{{"enabled", enabled}});
    // A staged package, breaking or not, is never fetched again.
    if (enabled && state_.updateInfo && state_.updateInfo->hasUpdate && !state_.hasStagedPackage() &&
        state_.status != AppUpdateStatus::downloading)
        common::spawn(startAutomaticDownload(), QStringLiteral("update download"));
}

QCoro::Task<void> AppUpdateNotifier::onConnectivityRestored() {
    if (!state_.autoDownloadEnabled) co_return;
    if (!state_.updateInfo || !state_.updateInfo->hasUpdate) {
        // The check starts its own automatic download when it finds a release, so nothing more is
        // started here.
        const auto info = co_await checkForUpdate(true);
        Q_UNUSED(info);
        co_return;
    }
    if (state_.hasStagedPackage() || state_.status == AppUpdateStatus::downloading ||
        state_.status == AppUpdateStatus::verifying)
        co_return;
    // Picks up an offer whose download failed or was held back earlier; the network rule is asked
    // again.
    co_await startAutomaticDownload();
}

// Fetches the present offer, then saves and publishes it as the staged package. Failures end in
// the state and not at the caller, except an abandoned wait. A set download_ means one is already
// running, and no second one is started.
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
    // Copied because the offer in the state can be replaced or removed during the download; the
    // copy is also what the outcome is compared with.
    const AppUpdateInfo info = *state_.updateInfo;
    auto token = std::make_shared<UpdateDownloadCancelToken>();
    download_ = token;
    downloadKey_ = info.releaseKey();
    const std::string platform = info.platform.toStdString();
    trackAction(silent ? QStringLiteral("app_update_silent_download_start")
                       : QStringLiteral("app_update_download_start"),
                info.latestVersion,
                Json{{"platform", platform},
                     {"installed_version", service_.installed().version.toStdString()},
                     {"is_breaking", info.isBreaking}});
    {
        AppUpdateState next = state_;
        next.status = AppUpdateStatus::downloading;
        next.isSilentDownload = silent;
        next.downloadProgress = 0;
        next.errorMessage.clear();
        setState(std::move(next));
    }
    // The notifier may be destroyed while the download runs. The progress callback and the code
    // after the wait test this pointer before they touch a member.
    QPointer<AppUpdateNotifier> self(this);
    const DownloadProgress progress = [self](double fraction, std::int64_t received, std::int64_t total) {
        if (!self) return;
        // Each report starts from the state as it is now, so a change made meanwhile, such as a
        // silent download turned visible, is not undone.
        AppUpdateState next = self->state_;
        next.downloadProgress = fraction;
        next.receivedBytes = received;
        next.totalBytes = total;
        self->setState(std::move(next));
    };
    try {
        const StagedDownloadResult result = co_await service_.downloadAndStageUpdate(*token, info, progress);
        if (!self) co_return;
        // A newer download may have put its own token here by now, and that one must stay.
        if (download_ == token) download_.reset();
        // The offer ended (expired, refused, replaced) while the bytes came.
        if (!state_.updateInfo || state_.updateInfo->releaseKey() != info.releaseKey()) co_return;
        AppUpdateState next = state_;
        next.status = AppUpdateStatus::verifying;
        // Passes a copy, because next is used again below for the downloaded state.
        setState(next);
        StagedUpdateRecord record;
        record.releaseId = info.releaseId;
        record.channel = info.channel;
        record.version = info.latestVersion;
        record.buildNumber = info.latestBuildNumber;
        record.platform = info.platform;
        record.abi = info.abi;
        record.filePath = result.filePath;
        record.fileSize = result.fileSize;
        record.sha256 = info.sha256;
        record.installerType = info.installerType;
        record.downloadUrl = info.downloadUrl;
        record.title = info.title;
        record.changelog = info.changelog;
        record.isBreaking = info.isBreaking;
        record.verified = true;
        record.downloadedAt = clock_.now();
        record.signedRelease = info.signedRelease;
        // The record is saved before the old files are cleared, and the cleanup is given the new
        // package's path so that it is kept.
        storeRecord(record);
        service_.files().cleanupStaleArtifacts(result.filePath);
        next.stagedRecord = record;
        next.status = AppUpdateStatus::downloaded;
        next.downloadProgress = 1;
        next.isSilentDownload = false;
        setState(std::move(next));
        trackAction(silent ? QStringLiteral("app_update_silent_download_complete")
                           : QStringLiteral("app_update_download_complete"),
                    info.latestVersion,
                    Json{{"platform", platform},
                         {"file_path", result.filePath.toStdString()},
                         {"file_size", result.fileSize},
                         {"resumed_from_bytes", result.resumedFrom},
                         {"installer_type", info.installerType.toStdString()}});
        if (!info.isBreaking)
            trackAction(QStringLiteral("app_update_ready_staged"), info.latestVersion,
                        Json{{"platform", platform}, {"installer_type", info.installerType.toStdString()}});
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const std::exception &e) {
        if (!self) co_return;
        if (download_ == token) download_.reset();
        if (!state_.updateInfo || state_.updateInfo->releaseKey() != info.releaseKey()) co_return;
        // Read from the state and not from the parameter: a download started silently may have
        // been made visible since, and its failure then has to be shown.
        const bool wasSilent = state_.isSilentDownload;
        const bool cancelled = dynamic_cast<const UpdateDownloadCancelledException *>(&e) != nullptr;
        qCWarning(qiroUpdateLog).noquote() << "update download ended:" << e.what();
        AppUpdateState next = state_;
        next.isSilentDownload = false;
        // After a silent failure or a cancellation the release is simply on offer again, without a
        // message.
        next.status = wasSilent || cancelled ? AppUpdateStatus::available : AppUpdateStatus::error;
        next.errorMessage = wasSilent || cancelled ? QString() : downloadFailureText(e);
        setState(std::move(next));
    }
}

// Hands the staged package to the installer callback. It does nothing without a record or a
// callback, or while an installation is running.
QCoro::Task<void> AppUpdateNotifier::installUpdate() {
    if (installing_ || !state_.stagedRecord || !installer_) co_return;
    // A copy, since the state may be replaced while the installer is awaited.
    const StagedUpdateRecord record = *state_.stagedRecord;
    trackAction(QStringLiteral("app_update_install_attempt"), latestVersion(),
                Json{{"platform", record.platform.toStdString()}, {"file_path", record.filePath.toStdString()}});
    // The package is checked once more right before it is handed over.
    if (!service_.verifyStagedRecord(record)) {
        storeRecord(std::nullopt);
        AppUpdateState next = state_;
        next.stagedRecord.reset();
        next.status = AppUpdateStatus::error;
        next.errorMessage = kRefusedText;
        setState(std::move(next));
        co_return;
    }
    // Set before the wait, so a second call returns at once, new checks are turned away and the
    // answer of a running check is discarded.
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
        next.errorMessage = userMessage(e);
    }
    installing_ = false;
    if (started) {
        trackAction(QStringLiteral("app_update_installer_launched"), record.version,
                    Json{{"platform", record.platform.toStdString()}, {"status", "launchedInstaller"}});
        // Runs only once the installer has started. The status stays at installing from here on.
        if (beforeExit_) beforeExit_();
        co_return;
    }
    // The record is still in the state, so returning to downloaded lets the user try the
    // installation again.
    next.status = AppUpdateStatus::downloaded;
    // The general text is used only when there is no message yet, so the text of a thrown error is
    // kept.
    if (next.errorMessage.isEmpty())
        next.errorMessage = onThisPlatform(QStringLiteral("نصب بروزرسانی ویندوز انجام نشد."));
    setState(std::move(next));
}

// Changes the message alone; the status and the staged package stay as they are.
void AppUpdateNotifier::noteInstallOutcome(const QString &message) {
    AppUpdateState next = state_;
    next.errorMessage = message;
    setState(std::move(next));
}

bool AppUpdateNotifier::canOpenInBrowser() const {
    const auto &info = state_.updateInfo;
    if (!browserOpener_ || !info || !info->hasUpdate || info->downloadUrl.trimmed().isEmpty()) return false;
    // The link goes to the system's browser only over https, for a release whose
    // signed metadata still verifies, at the API's host or an allowed one.
    if (!service_.mayOpenInBrowser(*info)) return false;
    try {
        // The scheme is tested on the resolved address, not on the raw downloadUrl. An address
        // that cannot be resolved counts as not openable.
        return service_.resolveEffectiveDownloadUri(info->downloadUrl).scheme() == QLatin1String("https");
    } catch (const std::exception &) {
        return false;
    }
}

bool AppUpdateNotifier::openInBrowser() {
    // Asked again at the moment of opening, since the offer may have changed since the button was
    // drawn; it also guarantees that updateInfo is set below.
    if (!canOpenInBrowser()) return false;
    try {
        const QUrl url = service_.resolveEffectiveDownloadUri(state_.updateInfo->downloadUrl);
        trackAction(
            QStringLiteral("app_update_browser_download"), latestVersion(),
            Json{{"url", url.toString().toStdString()}, {"version", state_.updateInfo->latestVersion.toStdString()}});
        return browserOpener_(url);
    } catch (const std::exception &e) {
        qCWarning(qiroUpdateLog).noquote() << "opening the download in the browser failed:" << e.what();
        return false;
    }
}

void AppUpdateNotifier::postpone() {
    // A verified breaking release cannot be put off.
    if (state_.shouldBlockApp()) return;
    trackAction(QStringLiteral("app_update_postpone"), latestVersion(), Json::object());
    AppUpdateState next = state_;
    next.isPostponed = true;
    // Only a release that is merely on offer changes its status. A running download or a staged
    // package keeps its own and just carries the isPostponed mark.
    if (next.status == AppUpdateStatus::available) next.status = AppUpdateStatus::postponed;
    setState(std::move(next));
}

QCoro::Task<void> AppUpdateNotifier::setReleaseChannel(QString channel) {
    // Case is ignored and anything unknown falls back to stable: "BETA" becomes beta, "nightly"
    // becomes stable.
    channel = channel.toLower() == QLatin1String("beta") ? QStringLiteral("beta") : QStringLiteral("stable");
    if (channel == state_.releaseChannel) co_return;
    cancelDownload();
    scheduleExpiry(std::nullopt);
    preferences_.setString(QString::fromLatin1(kReleaseChannelPreference), channel);
    storeRecord(std::nullopt);
    // The offer, record and progress belong to the old channel and are dropped. This must come
    // before the check below, which reads the channel from the state.
    AppUpdateState next;
    next.releaseChannel = channel;
    next.autoDownloadEnabled = state_.autoDownloadEnabled;
    next.wifiOnlyEnabled = state_.wifiOnlyEnabled;
    setState(std::move(next));
    trackAction(QStringLiteral("app_update_channel_changed"), channel, Json{{"channel", channel.toStdString()}});
    service_.files().cleanupStaleArtifacts();
    // A visible check, so its failure is thrown on to the caller.
    const auto info = co_await checkForUpdate(false);
    Q_UNUSED(info);
}

void AppUpdateNotifier::onUpgradeRequired(std::optional<common::json::Json>) {
    // The answer's data is unsigned: it only starts a signed check.
    AppUpdateState next = state_;
    // Stays set until a check brings an answer, which clears it in checkForUpdate.
    next.upgradeNotice = true;
    setState(std::move(next));
    common::spawn(checkSilently(), QStringLiteral("update check after 426"));
}

// Discards the result, so the check can be spawned as a task without a value.
QCoro::Task<void> AppUpdateNotifier::checkSilently() {
    const auto info = co_await checkForUpdate(true);
    Q_UNUSED(info);
}

// Only signals the token and does not wait. download_ stays set until the download coroutine ends
// or a check for another release clears it.
void AppUpdateNotifier::cancelDownload() {
    if (download_) download_->cancel();
}

} // namespace qiro::app

#pragma once

#include "common/async/clock_fwd.h"
#include "core/update/app_update_info.h"
#include "core/update/app_update_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

class InteractionTracker;
class SharedPreferences;

enum class AppUpdateStatus {
    initial,
    checking,
    available,
    downloading,
    verifying,
    downloaded,
    installing,
    postponed,
    error
};

// The status as the enumeration names it ("downloading"): for logs and the
// developer tools, never a user's text.
QString appUpdateStatusName(AppUpdateStatus status);

struct AppUpdateState {
    AppUpdateStatus status = AppUpdateStatus::initial;
    std::optional<AppUpdateInfo> updateInfo;
    std::optional<StagedUpdateRecord> stagedRecord;
    double downloadProgress = 0;
    std::int64_t receivedBytes = 0;
    std::int64_t totalBytes = 0;
    QString errorMessage;
    bool isSilentDownload = false;
    bool isPostponed = false;
    QString releaseChannel = QStringLiteral("stable");
    bool autoDownloadEnabled = true; // download offered releases in the background
    bool wifiOnlyEnabled = false;    // ... and only on an unmetered network (never written here)
    // The cloud answered 426: a signed check runs; until a verified release
    // says breaking, this is only a notice.
    bool upgradeNotice = false;
    // Whether the offered release's signed bundle, if it has one, is still current.
    bool signedReleaseCurrent = true;

    bool isReadyToInstall() const;
    // A verified package is staged and may be handed to the installer (also a
    // breaking one, which the mandatory screen installs).
    bool hasStagedPackage() const;
    bool shouldBlockApp() const;
    bool isBetaChannel() const { return releaseChannel == QLatin1String("beta"); }
};

struct AppUpdateNotifierOptions {
    // Time for the offer's expiry and the last check; the system's when none.
    common::Clock *clock = nullptr;
    // Usage events of the update flow; none: not recorded.
    InteractionTracker *tracker = nullptr;
    // Whether the current network is unmetered; none: it is.
    std::function<bool()> isUnmetered;
};

// The state machine of the app's own update: checks, background downloads,
// staging, and the hand-off to the installer at a safe point.
class AppUpdateNotifier : public QObject {
    Q_OBJECT
public:
    // Starts the installer for a staged package; true once it acknowledged.
    using Installer = std::function<QCoro::Task<bool>(StagedUpdateRecord)>;

    using Options = AppUpdateNotifierOptions;

    AppUpdateNotifier(AppUpdateService &service, SharedPreferences &preferences, Options options = {},
                      QObject *parent = nullptr);
    ~AppUpdateNotifier() override;

    const AppUpdateState &state() const { return state_; }
    // The version this program is.
    QString installedVersion() const { return service_.installed().version; }
    void setInstaller(Installer installer) { installer_ = std::move(installer); }
    // Runs before the app exits for the installer (saves and closes).
    void setBeforeExit(std::function<void()> hook) { beforeExit_ = std::move(hook); }
    // Opens a link in the system's browser; false when it could not.
    void setBrowserOpener(std::function<bool(const QUrl &)> opener) { browserOpener_ = std::move(opener); }
    // The browser fallback: only a release that verified offers its download link.
    bool canOpenInBrowser() const;
    bool openInBrowser();

    // The offered release, or none. A visible check passes its failure on;
    // a silent one never does. While another check or an installation runs,
    // gives what the state holds.
    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate(bool silent);
    QCoro::Task<void> checkSilently();
    QCoro::Task<void> downloadUpdate(bool silent);
    // A download the app starts by itself: skipped on a metered network while
    // Wi-Fi-only is on, unless the release is breaking.
    QCoro::Task<void> startAutomaticDownload();
    // Whether an automatic download of this release may start now.
    bool mayDownloadAutomatically(const AppUpdateInfo &release) const;
    QCoro::Task<void> installUpdate();
    void postpone();
    QCoro::Task<void> setReleaseChannel(QString channel);
    void setAutoDownloadEnabled(bool enabled);
    // The network came back: check again, or resume the offered download.
    QCoro::Task<void> onConnectivityRestored();
    // The data of an HTTP 426: forces a signed check, never blocks by itself.
    void onUpgradeRequired(std::optional<common::json::Json> payload);
    // Adopts a staged package kept from an earlier run when it still verifies.
    void hydrate();
    void cancelDownload();
    // The last installation failed after the app had closed: the screens say so.
    void noteInstallOutcome(const QString &message);
    // Development previews and screenshots: shows a state as it is given.
    void previewState(AppUpdateState state) { setState(std::move(state)); }
    // A usage event of the update screens (entity type "app_update").
    void trackClick(const QString &entityId, const common::json::Json &metadata);
    void trackView(const QString &entityId, const common::json::Json &metadata);
    void trackAction(const QString &event, const QString &entityId, const common::json::Json &metadata);

signals:
    void stateChanged();

private:
    void setState(AppUpdateState state);
    void storeRecord(const std::optional<StagedUpdateRecord> &record);
    // Arms the one-shot timer of the offered signed release's end; none disarms it.
    void scheduleExpiry(const std::optional<common::json::Json> &signedRelease);
    void expire(const common::json::Json &signedRelease);
    QString latestVersion() const;

    AppUpdateService &service_;
    SharedPreferences &preferences_;
    Installer installer_;
    std::function<void()> beforeExit_;
    std::function<bool(const QUrl &)> browserOpener_;
    Options options_;
    common::Clock &clock_;
    std::unique_ptr<common::Timer> expiry_;
    AppUpdateState state_;
    std::shared_ptr<UpdateDownloadCancelToken> download_;
    QString downloadKey_; // the release the latest download serves
    bool checking_ = false;
    bool installing_ = false;
};

inline constexpr const char *kStagedRecordPreference = "qiro.vendor.app_update.staged_record";
inline constexpr const char *kReleaseChannelPreference = "qiro.vendor.app_update.release_channel";
inline constexpr const char *kAutoDownloadPreference = "qiro.vendor.app_update.auto_download";
inline constexpr const char *kWifiOnlyPreference = "qiro.vendor.app_update.wifi_only";
inline constexpr const char *kLastCheckPreference = "qiro.vendor.app_update.last_check_at";

} // namespace qiro::app

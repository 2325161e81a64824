#pragma once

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
    // The cloud answered 426: a signed check runs; until a verified release
    // says breaking, this is only a notice.
    bool upgradeNotice = false;

    bool isReadyToInstall() const;
    bool shouldBlockApp() const;
    bool isBetaChannel() const { return releaseChannel == QLatin1String("beta"); }
};

// The state machine of the app's own update: checks, background downloads,
// staging, and the hand-off to the installer at a safe point.
class AppUpdateNotifier : public QObject {
    Q_OBJECT
public:
    // Starts the installer for a staged package; true once it acknowledged.
    using Installer = std::function<QCoro::Task<bool>(StagedUpdateRecord)>;

    AppUpdateNotifier(AppUpdateService &service, SharedPreferences &preferences, QObject *parent = nullptr);
    ~AppUpdateNotifier() override;

    const AppUpdateState &state() const { return state_; }
    void setInstaller(Installer installer) { installer_ = std::move(installer); }
    // Runs before the app exits for the installer (saves and closes).
    void setBeforeExit(std::function<void()> hook) { beforeExit_ = std::move(hook); }
    // Opens a link in the system's browser; false when it could not.
    void setBrowserOpener(std::function<bool(const QUrl &)> opener) { browserOpener_ = std::move(opener); }
    // The browser fallback: only a release that verified offers its download link.
    bool canOpenInBrowser() const;
    bool openInBrowser();

    QCoro::Task<void> checkForUpdate(bool silent);
    QCoro::Task<void> downloadUpdate(bool silent);
    QCoro::Task<void> installUpdate();
    void postpone();
    QCoro::Task<void> setReleaseChannel(QString channel);
    // The data of an HTTP 426: forces a signed check, never blocks by itself.
    void onUpgradeRequired(std::optional<common::json::Json> payload);
    // Adopts a staged package kept from an earlier run when it still verifies.
    void hydrate();
    void cancelDownload();
    // Development previews and screenshots: shows a state as it is given.
    void previewState(AppUpdateState state) { setState(std::move(state)); }

signals:
    void stateChanged();

private:
    void setState(AppUpdateState state);
    void storeRecord(const std::optional<StagedUpdateRecord> &record);

    AppUpdateService &service_;
    SharedPreferences &preferences_;
    Installer installer_;
    std::function<void()> beforeExit_;
    std::function<bool(const QUrl &)> browserOpener_;
    AppUpdateState state_;
    std::shared_ptr<UpdateDownloadCancelToken> download_;
    bool checking_ = false;
    bool installing_ = false;
};

inline constexpr const char *kStagedRecordPreference = "qiro.vendor.app_update.staged_record";
inline constexpr const char *kReleaseChannelPreference = "qiro.vendor.app_update.release_channel";

} // namespace qiro::app

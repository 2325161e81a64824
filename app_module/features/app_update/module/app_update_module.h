#pragma once

#include "core/platform/network_kind/network_kind_platform.h"
#include "core/update/app_update_notifier.h"
#include "core/update/update_check_schedule.h"
#include "features/app_update/presentation/update_views.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include <functional>
#include <memory>

class QWidget;

namespace qiro::app {

class AppServices;

struct AppUpdateOptions {
    // The key that signs key lists: the build setting unless a test or a
    // development run gives its own. Empty: no check is ever started.
    QByteArray rootKey;
    QString dataDir;    // the app's per-user support folder: updates, floor, journal
    QString installDir; // the tree the helper replaces
    QString helperPath; // "qiro-update-helper" beside the app when empty
    QString appPath;    // what the helper starts again
    // The process whose exit the helper waits for before the swap: this
    // process unless a test stands another one in for the app's exit.
    qint64 exitingPid = 0;
    QStringList allowedDownloadHosts;
    bool allowLoopbackHttp = false; // tests and the stand-in cloud only
    QWidget *window = nullptr;      // null: no overlay (tests of the state alone)
    // Which kind of network carries traffic (Wi-Fi-only downloads); the
    // kernel's interface facts when none.
    std::shared_ptr<NetworkKindPlatform> networkKind;
    // How the helper is started (tests may wrap it); default: a detached process.
    std::function<bool(const QString &program, const QStringList &arguments, qint64 *pid)> startHelper;
};

// Installs the update service, its state machine, the overlay over the window
// and the hand-off to the update helper.
class AppUpdateModule {
public:
    static std::unique_ptr<AppUpdateModule> install(AppServices &app, AppUpdateOptions options);
    ~AppUpdateModule();

    AppUpdateNotifier &notifier() { return *notifier_; }
    AppUpdateService &service() { return *service_; }
    UpdateOverlayHost *overlay() { return overlay_; }
    UpdateCheckSchedule &schedule() { return *schedule_; }
    NetworkKindPlatform &networkKind() { return *options_.networkKind; }
    const AppUpdateOptions &options() const { return options_; }
    QString journalPath() const;
    // The first check after start (silent, forced) and the repeat; does nothing without a key.
    void start();
    // The app's graceful shutdown, run before it exits for the installer; the
    // process ends anyway 4 s later when it has not ended it.
    void setBeforeExit(std::function<QCoro::Task<void>()> shutdown) { shutdown_ = std::move(shutdown); }

    // The hand-off: request file, helper started, its acknowledgement awaited,
    // commit written. True when the helper took over and the app should exit;
    // an AppError in Persian when it would not.
    QCoro::Task<bool> handOff(StagedUpdateRecord record);

    static QByteArray builtInRootKey();

private:
    AppUpdateModule(AppServices &app, AppUpdateOptions options);
    struct LastAttempt {
        bool confirmed = false; // this start runs the version the helper installed
        QString message;        // why it failed, for the user
    };
    // What the helper reported from the last attempt, once, as usage events;
    // what the user should hear of it.
    std::optional<LastAttempt> reportLastAttempt();

    AppServices &app_;
    AppUpdateOptions options_;
    std::unique_ptr<UpdateFileStore> files_;
    std::unique_ptr<AppUpdateService> service_;
    std::unique_ptr<AppUpdateNotifier> notifier_;
    std::unique_ptr<UpdateCheckSchedule> schedule_;
    QPointer<UpdateOverlayHost> overlay_; // a child of the window, which may go first
    std::function<QCoro::Task<void>()> shutdown_;
};

} // namespace qiro::app

#include "features/app_update/module/app_update_module.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "common/update/key_list_floor.h"
#include "common/update/update_journal.h"
#include "core/analytics/interaction_tracker.h"
#include "core/device/app_device_info_service.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/platform/networking/http_client.h"
#include "core/platform/supervisor/desktop_print_agent_supervisor.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/storage/shared_preferences.h"
#include "core/ui_presentation/toast_service.h"
#include "core/update/update_texts.h"
#include "features/app_update/presentation/update_views.h"
#include "features/feature_kit/app_services.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(qiroUpdateModuleLog, "qiro.update.module")

namespace qiro::app {

using common::json::Json;
using common::update::UpdateJournal;

namespace {

// The helper gives up at 85 s before it acknowledges; the app waits past that.
constexpr int kAcknowledgeWaitMs = 90000;
constexpr int kShutdownWaitMs = 4000;
// The helper's last outcome already reported (its process id and stage).
const QString kReportedAttemptPreference = QStringLiteral("qiro.vendor.app_update.reported_attempt");

// What the user reads when the helper would not take the package.
QString helperRefusalText(const QString &outcome) {
    if (outcome == QLatin1String("busy")) return QStringLiteral("بروزرسانی دیگری در حال نصب است.");
    // "refused": a journal written by an earlier helper.
    if (outcome == QLatin1String("untrusted") || outcome == QLatin1String("refused"))
        return onThisPlatform(QStringLiteral("اعتبار فایل بروزرسانی ویندوز تایید نشد."));
    if (outcome == QLatin1String("no-install")) return QStringLiteral("مسیر نصب قیرو شناسایی نشد.");
    return onThisPlatform(
        QStringLiteral("آماده‌سازی نصب بروزرسانی ویندوز انجام نشد."));
}

// Whether a process still runs: an ended one not yet reaped (a zombie) does not.
bool processRuns(qint64 pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return !(close > 0 && close + 2 < line.size() && line.at(close + 2) == 'Z');
}

// The helper's first words, kept for the log when its preparation fails.
constexpr qint64 kHelperOutputKept = 2048;

// The paths of this installation never reach the log, each named by what it
// is (in this order: a path inside another goes first); nor do keys, digests
// and tokens, which are long unbroken runs.
QString redactedHelperOutput(const QByteArray &bytes, const QList<std::pair<QString, QString>> &paths) {
    static const QRegularExpression secret(QStringLiteral("[A-Za-z0-9+/=_-]{24,}"));
    QString text = QString::fromUtf8(bytes);
    for (const auto &[path, name] : paths)
        if (!path.isEmpty()) text.replace(path, name);
    text.replace(secret, QStringLiteral("[redacted]"));
    return text.simplified();
}

// What the user reads at the next start when the helper's installation failed.
QString installOutcomeText(const QString &outcome) {
    // "read-only": a journal written by an earlier helper.
    if (outcome == QLatin1String("writability_failed") || outcome == QLatin1String("read-only"))
        return QStringLiteral("بررسی دسترسی نوشتن در پوشه نصب قیرو انجام نشد. دوباره تلاش کنید.");
    if (outcome == QLatin1String("restart_required"))
        return onThisPlatform(QStringLiteral(
            "برای تکمیل بروزرسانی، ویندوز را راه‌اندازی مجدد کنید."));
    if (outcome == QLatin1String("cancelled"))
        return QStringLiteral("مجوز نصب تایید نشد. می‌توانید دوباره تلاش کنید.");
    return QStringLiteral(
        "نصب بروزرسانی کامل نشد. می‌توانید دوباره تلاش کنید.");
}

// Waits on the app's clock without blocking the loop.
QCoro::Task<void> pauseOn(common::Clock &clock, int ms) {
    auto timer = clock.createTimer();
    common::Timer *raw = timer.get();
    raw->start(std::chrono::milliseconds(ms), true);
    co_await qCoro(raw, &common::Timer::timeout);
}

// Ends a helper still running and waits up to 2 s for it to go, so that its
// last words (its exit line) reach the log. False when it had ended already.
QCoro::Task<bool> endHelper(qint64 pid, common::Clock &clock) {
    if (!processRuns(pid)) co_return false;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    for (int waited = 0; waited < 2000 && processRuns(pid); waited += 50)
        co_await pauseOn(clock, 50);
    co_return true;
}

QCoro::Task<void> runShutdown(std::function<QCoro::Task<void>()> shutdown, std::shared_ptr<bool> done) {
    try {
        co_await shutdown();
    } catch (const std::exception &e) {
        qCWarning(qiroUpdateModuleLog).noquote() << "shutdown before the update:" << e.what();
    }
    *done = true;
}

// The app's own shutdown ends the process once its services are closed; when
// it takes longer than 4 s or fails, the process ends here.
QCoro::Task<void> exitForInstaller(std::function<QCoro::Task<void>()> shutdown, common::Clock &clock) {
    if (shutdown) {
        auto done = std::make_shared<bool>(false);
        common::spawn(runShutdown(std::move(shutdown), done), QStringLiteral("shutdown before the update"));
        for (int waited = 0; waited < kShutdownWaitMs && !*done; waited += 50)
            co_await pauseOn(clock, 50);
    }
    co_await pauseOn(clock, 250);
    QCoreApplication::exit(0);
}

// The journal of the last attempt, taken once: none while a helper still holds
// its lock (the journal stays for a later start); an attempt left "pending"
// by a helper that was killed reads as interrupted. The journal is deleted.
std::optional<UpdateJournal> consumeJournal(const QString &journalPath) {
    const auto first = UpdateJournal::read(journalPath);
    if (!first) return std::nullopt;
    const QString lockPath = QFileInfo(journalPath).absoluteDir().filePath(QStringLiteral("update-helper.lock"));
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    auto journal = UpdateJournal::read(journalPath);
    if (journal && journal->helperPid != first->helperPid) journal.reset();
    if (journal && journal->outcome == QLatin1String("pending")) {
        journal->stage = QStringLiteral("failed");
        journal->outcome = QStringLiteral("interrupted");
    }
    if (journal) QFile::remove(journalPath);
    ::close(fd);
    return journal;
}

} // namespace

QByteArray AppUpdateModule::builtInRootKey() { return QByteArrayLiteral(QIRO_UPDATE_ROOT_PUBLIC_KEY); }

AppUpdateModule::AppUpdateModule(AppServices &app, AppUpdateOptions options)
    : app_(app), options_(std::move(options)) {}

AppUpdateModule::~AppUpdateModule() {
    schedule_.reset();
    if (notifier_) notifier_->cancelDownload();
    delete overlay_.data();
}

std::unique_ptr<AppUpdateModule> AppUpdateModule::install(AppServices &app, AppUpdateOptions options) {
    std::unique_ptr<AppUpdateModule> module(new AppUpdateModule(app, std::move(options)));
    AppUpdateModule &m = *module;
    if (m.options_.rootKey.isEmpty()) m.options_.rootKey = builtInRootKey();
    if (m.options_.dataDir.isEmpty()) m.options_.dataDir = QDir::temp().filePath(QStringLiteral("qiro-update"));
    QDir().mkpath(m.options_.dataDir);
    ApiClient &api = app.cloud().apiClient();
    const QUrl base = api.buildUri(QString());
    const DownloadAddressPolicy policy{.apiHost = base.host(),
                                       .allowedHosts = m.options_.allowedDownloadHosts,
                                       .allowLoopbackHttp = m.options_.allowLoopbackHttp};
    m.files_ = std::make_unique<UpdateFileStore>(QDir(m.options_.dataDir).filePath(QStringLiteral("updates")),
                                                 api.http().inner(), policy);
    const auto profile = common::update::ReleaseProfile::native();
    // The facts of this installation (read once; the module is built before
    // the start-up step that would otherwise read them).
    const AppDeviceInfoService device = AppDeviceInfoService::initialize();
    bool numeric = false;
    const int build = device.buildNumber.toInt(&numeric);
    common::Clock &clock = app.clock();
    // Signed releases end on the app's clock, the same one the offer's expiry timer runs on.
    const common::update::QiroRelease::Now now = [&clock] { return clock.now(); };
    m.service_ = std::make_unique<AppUpdateService>(
        api, *m.files_, common::update::QiroRelease(profile, m.options_.rootKey, now),
        common::update::KeyListFloor(QDir(m.options_.dataDir).filePath(QStringLiteral("update-key-floor")), profile),
        InstalledApp{device.appVersion, numeric && build > 0 ? build : 1});
    if (!m.options_.networkKind) m.options_.networkKind = std::make_shared<LinuxNetworkKindPlatform>();
    const std::shared_ptr<NetworkKindPlatform> networkKind = m.options_.networkKind;
    m.notifier_ = std::make_unique<AppUpdateNotifier>(
        *m.service_, app.sharedPreferences(),
        AppUpdateNotifier::Options{.clock = &clock, .tracker = &app.interactionTracker(), .isUnmetered = [networkKind] {
                                       return networkKind->isUnmetered();
                                   }});
    NetworkService &network = app.cloud().networkService();
    m.schedule_ = std::make_unique<UpdateCheckSchedule>(*m.notifier_, clock, app.sharedPreferences(),
                                                        [&network] { return network.cloudAvailable(); });
    QObject::connect(&network, &NetworkService::connectivityChanged, m.schedule_.get(),
                     [schedule = m.schedule_.get()](bool online) { schedule->onConnectivityChanged(online); });
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, m.schedule_.get(),
                         [schedule = m.schedule_.get()](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) schedule->onForeground();
                         });
    AppUpdateModule *self = &m;
    m.notifier_->setInstaller([self](StagedUpdateRecord record) { return self->handOff(std::move(record)); });
    m.notifier_->setBeforeExit([self] {
        common::spawn(exitForInstaller(self->shutdown_, self->app_.clock()), QStringLiteral("exit for the update"));
    });
    m.notifier_->setBrowserOpener([&app](const QUrl &url) {
        UrlLauncher &launcher = app.urlLauncher();
        return launcher.canLaunch(url) && launcher.launch(url);
    });
    if (m.options_.window) m.overlay_ = new UpdateOverlayHost(*m.notifier_, m.options_.window);
    return module;
}

QString AppUpdateModule::journalPath() const {
    return QDir(options_.dataDir).filePath(QStringLiteral("update-journal.json"));
}

std::optional<AppUpdateModule::LastAttempt> AppUpdateModule::reportLastAttempt() {
    // An installation in place loses its previous tree before the journal goes.
    common::update::confirmInstalledUpdate(journalPath(), options_.installDir);
    const auto journal = consumeJournal(journalPath());
    // The runner marks an installation it starts from "confirmed" before this runs.
    const bool installed =
        journal && (journal->stage == QLatin1String("installed") || journal->stage == QLatin1String("confirmed"));
    if (!journal || (journal->stage != QLatin1String("failed") && !installed)) return std::nullopt;
    SharedPreferences &preferences = app_.sharedPreferences();
    const QString attempt =
        QStringLiteral("%1:%2").arg(journal->helperPid).arg(installed ? QStringLiteral("installed") : journal->stage);
    if (preferences.getString(kReportedAttemptPreference) == attempt) return std::nullopt;
    preferences.setString(kReportedAttemptPreference, attempt);
    const InstalledApp &running = service_->installed();
    const bool confirmed = installed && journal->version == running.version && journal->build == running.buildNumber;
    if (!confirmed)
        qCWarning(qiroUpdateModuleLog).noquote() << "last update failed:" << journal->outcome << journal->message;
    InteractionTracker &tracker = app_.interactionTracker();
    const QString platform = service_->release().profile().platform;
    tracker.trackAction(QStringLiteral("app_update_windows_outcome"), platform, QStringLiteral("app_update"),
                        Json{{"outcome", confirmed ? std::string("confirmed") : journal->outcome.toStdString()},
                             {"version", journal->version.toStdString()},
                             {"build", journal->build}});
    if (confirmed)
        tracker.trackAction(QStringLiteral("app_update_upgrade_completed"), running.version,
                            QStringLiteral("app_update"),
                            Json{{"installed_version", running.version.toStdString()},
                                 {"installed_build", running.buildNumber},
                                 {"previous_staged_version", journal->version.toStdString()}});
    // Refusals before the app exited were shown then; only an installation
    // that went wrong after it is news at this start.
    // The older names are those of journals an earlier helper wrote.
    static const QStringList beforeExit{
        QStringLiteral("busy"),        QStringLiteral("untrusted"),        QStringLiteral("no-install"),
        QStringLiteral("interrupted"), QStringLiteral("shutdown_timeout"), QStringLiteral("refused"),
        QStringLiteral("no-parent"),   QStringLiteral("not-committed"),    QStringLiteral("app-not-exited")};
    const bool afterExit = !beforeExit.contains(journal->outcome);
    if (!confirmed && !afterExit) return std::nullopt;
    return LastAttempt{confirmed, confirmed ? QString() : installOutcomeText(journal->outcome)};
}

void AppUpdateModule::start() {
    // What the helper reported from the last attempt reaches this start.
    const auto last = reportLastAttempt();
    if (last && options_.window) {
        ToastService &toasts = app_.toastService();
        if (last->confirmed)
            toasts.showMinimal(options_.window, QStringLiteral("قیرو به نسخه ") +
                                                    common::toPersianDigits(service_->installed().version) +
                                                    QStringLiteral(" بروزرسانی شد."));
        else
            toasts.showError(options_.window, QStringLiteral("خطا در بروزرسانی"), last->message);
    }
    if (options_.rootKey.isEmpty()) return;
    notifier_->hydrate();
    if (last && !last->confirmed) notifier_->noteInstallOutcome(last->message);
    schedule_->start();
}

QCoro::Task<bool> AppUpdateModule::handOff(StagedUpdateRecord record) {
    if (!QFileInfo(record.filePath).isFile())
        throw AppError(AppErrorCode::serverError, QStringLiteral("فایل نصبی بروزرسانی یافت نشد."));
    static const QRegularExpression digest(QStringLiteral("^[0-9A-F]{64}$"));
    if (!digest.match(record.sha256.trimmed().toUpper()).hasMatch())
        throw AppError(AppErrorCode::serverError,
                       onThisPlatform(QStringLiteral("اطلاعات اعتبارسنجی بروزرسانی ویندوز در دسترس نیست.")));
    // A program that runs from no installed tree (a build folder) has nothing to replace.
    if (options_.installDir.isEmpty())
        throw AppError(AppErrorCode::serverError, helperRefusalText(QStringLiteral("no-install")));
    const QString journal = journalPath();
    QFile::remove(journal);
    Json request = Json::object();
    request["record"] = record.toJson();
    request["install_dir"] = options_.installDir.toStdString();
    request["app_path"] = options_.appPath.toStdString();
    request["parent_pid"] = options_.exitingPid > 0 ? options_.exitingPid : static_cast<qint64>(::getpid());
    request["root_key"] = options_.rootKey.toStdString();
    request["floor_path"] = QDir(options_.dataDir).filePath(QStringLiteral("update-key-floor")).toStdString();
    request["journal"] = journal.toStdString();
    request["running_version"] = service_->installed().version.toStdString();
    request["running_build"] = service_->installed().buildNumber;
    // A running print agent is asked to reach its safe point before the swap.
    request["agent_instance"] = DesktopPrintAgentSupervisor::agentSocketName().toStdString();
    const QString requestPath = QDir(options_.dataDir).filePath(QStringLiteral("update-request.json"));
    {
        QSaveFile out(requestPath);
        const QByteArray bytes = QByteArray::fromStdString(common::json::dumpOrdered(request));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw AppError(AppErrorCode::serverError, helperRefusalText(QString()));
    }
    QString helper = options_.helperPath;
    if (helper.isEmpty())
        helper = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qiro-update-helper"));
    const QStringList arguments{QStringLiteral("--request"), requestPath};
    // The helper outlives the app, so it runs detached; its output goes to a file the app reads on a failure.
    const QString outputPath = QDir(options_.dataDir).filePath(QStringLiteral("update-helper-output.log"));
    QFile::remove(outputPath);
    qint64 pid = 0;
    bool started = false;
    if (options_.startHelper) {
        started = options_.startHelper(helper, arguments, &pid);
    } else {
        QProcess process;
        process.setProgram(helper);
        process.setArguments(arguments);
        process.setStandardOutputFile(outputPath, QIODevice::Append);
        process.setStandardErrorFile(outputPath, QIODevice::Append);
        started = process.startDetached(&pid);
    }
    if (!started) throw AppError(AppErrorCode::serverError, helperRefusalText(QString()));
    const auto alive = [&] { return processRuns(pid); };
    common::Clock &clock = app_.clock();
    // A preparation that fails ends the helper, logs what it said and leaves no request behind.
    const auto failed = [&](const QString &text, const QString &ended) {
        QFile out(outputPath);
        QByteArray said;
        qint64 total = 0;
        if (out.open(QIODevice::ReadOnly)) {
            total = out.size();
            said = out.read(qint64(1) << 20);
            out.close();
        }
        // The helper's last line names its exit code, when it has ended on its own.
        static const QRegularExpression exitLine(QStringLiteral("exit=(-?\\d+)\\s*$"));
        const auto code = exitLine.match(QString::fromUtf8(said));
        const QList<std::pair<QString, QString>> paths{
            {record.filePath, QStringLiteral("<package>")},
            {requestPath, QStringLiteral("<attempt>")},
            {QFileInfo(journal).absolutePath(), QStringLiteral("<app-data>")},
            {options_.appPath, QStringLiteral("<app>")}};
        qCWarning(qiroUpdateModuleLog).noquote()
            << "update helper preparation failed; helper" << ended << "exit code"
            << (code.hasMatch() ? code.captured(1) : QStringLiteral("unknown")) << "output bytes" << total
            << "output:" << redactedHelperOutput(said.left(kHelperOutputKept), paths);
        QFile::remove(outputPath);
        QFile::remove(requestPath);
        return AppError(AppErrorCode::serverError, text);
    };
    // The helper verifies on its own and answers in the journal.
    QString failure;
    for (int waited = 0; waited < kAcknowledgeWaitMs; waited += 100) {
        const auto state = UpdateJournal::read(journal);
        if (state && state->stage == QLatin1String("failed")) {
            qCWarning(qiroUpdateModuleLog).noquote() << "update helper refused:" << state->outcome << state->message;
            failure = helperRefusalText(state->outcome);
            break;
        }
        if (!state && !options_.startHelper && waited > 1000 && !alive()) {
            failure = onThisPlatform(QStringLiteral(
                "فرایند آماده‌سازی نصب بروزرسانی ویندوز متوقف شد."));
            break;
        }
        if (state && state->stage == QLatin1String("acknowledged")) {
            // A helper that answered and then ended cannot install: nothing is committed to it.
            if (!options_.startHelper && !alive()) {
                failure = helperRefusalText(QString());
                break;
            }
            UpdateJournal commit = *state;
            commit.stage = QStringLiteral("committed");
            if (!commit.write(journal))
                throw AppError(AppErrorCode::serverError,
                               onThisPlatform(QStringLiteral("ثبت وضعیت نصب بروزرسانی ویندوز انجام نشد.")));
            co_return true;
        }
        co_await pauseOn(clock, 100);
    }
    if (failure.isEmpty())
        failure = onThisPlatform(QStringLiteral(
            "آماده‌سازی نصب بروزرسانی ویندوز بیش از حد طول کشید."));
    QString ended = QStringLiteral("not started here");
    if (!options_.startHelper)
        ended = co_await endHelper(pid, clock) ? QStringLiteral("ended by the app") : QStringLiteral("had ended");
    throw failed(failure, ended);
}

} // namespace qiro::app

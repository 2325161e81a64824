#include "update_helper/update_helper.h"

#include "common/desktop/local_single_instance.h"
#include "common/desktop/print_agent_instance.h"
#include "common/json/json.h"
#include "common/json/lenient.h"
#include "common/update/file_digest.h"
#include "common/update/key_list_floor.h"
#include "common/update/package_extract.h"
#include "common/update/qiro_release.h"
#include "common/update/update_journal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace lenient = qiro::common::json::lenient;

namespace qiro::runner {

using common::json::Json;
using common::update::UpdateJournal;

namespace {

class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard &) = delete;
    FdGuard &operator=(const FdGuard &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool processAlive(qint64 pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// The product every package of this app names in its product file.
const QString kProductName = QStringLiteral("qiro");

// Whether the process runs from the file `program`: its executable, or, for a
// script, the script its interpreter runs (the first argument).
bool runsFrom(qint64 pid, const QString &program) {
    const QString wanted = QFileInfo(program).canonicalFilePath();
    if (pid <= 0 || wanted.isEmpty()) return false;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    if (QFileInfo(proc + QStringLiteral("/exe")).canonicalFilePath() == wanted) return true;
    QFile cmdline(proc + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    return args.size() > 1 && !args.at(1).isEmpty() &&
           QFileInfo(QFile::decodeName(args.at(1))).canonicalFilePath() == wanted;
}

bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()> &done) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// renameat2(RENAME_EXCHANGE) swaps both names in one step; where the file
// system lacks it, two renames (the tree is briefly absent).
bool exchangeTrees(const QString &a, const QString &b) {
    const QByteArray pa = QFile::encodeName(a);
    const QByteArray pb = QFile::encodeName(b);
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, pa.constData(), AT_FDCWD, pb.constData(), RENAME_EXCHANGE) == 0) return true;
#endif
    const QByteArray parked = pa + ".swap";
    if (::rename(pa.constData(), parked.constData()) != 0) return false;
    if (::rename(pb.constData(), pa.constData()) != 0) {
        ::rename(parked.constData(), pa.constData());
        return false;
    }
    return ::rename(parked.constData(), pb.constData()) == 0;
}

// A launcher that waits for the app (the stand-in's run script) names a file
// through QIRO_RELAUNCH_PID_FILE: it holds the process that carries the app
// on, this helper until the new version runs, then that version.
void noteSuccessor(qint64 pid) {
    const QString path = qEnvironmentVariable("QIRO_RELAUNCH_PID_FILE");
    if (path.isEmpty() || pid <= 0) return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::number(pid) + '\n');
}

// Lines a support person reads after a failed preparation: the attempt, each
// stage as it begins, the installer's exit, and where a failure happened.
// Beside the journal, one attempt per file. Writing is best effort.
class PreparationLog {
public:
    explicit PreparationLog(QString path) : path_(std::move(path)) {}
    void append(const QString &line, bool replace = false) const {
        QFile file(path_);
        const auto mode = QIODevice::WriteOnly | (replace ? QIODevice::Truncate : QIODevice::Append);
        if (file.open(mode)) file.write(line.toUtf8() + '\n');
    }

private:
    QString path_;
};

} // namespace

QString preparationLogPath(const QString &journalPath) {
    return QFileInfo(journalPath)
        .absoluteDir()
        .filePath(common::update::ReleaseProfile::native().platform + QStringLiteral("-update-preparation.log"));
}

int runUpdateHelper(const QString &requestPath, const UpdateHelperOptions &options) {
    QElapsedTimer began;
    began.start();
    QFile requestFile(requestPath);
    if (!requestFile.open(QIODevice::ReadOnly)) return 2;
    Json request;
    try {
        request = common::json::parseStrict(requestFile.read(1 << 20));
    } catch (const std::exception &) {
        return 2;
    }
    const QString journalPath = lenient::textOr(request, "journal");
    const QString installDir = QDir::cleanPath(lenient::textOr(request, "install_dir"));
    if (journalPath.isEmpty()) return 2;
    UpdateJournal journal;
    journal.helperPid = QCoreApplication::applicationPid();
    const PreparationLog log(preparationLogPath(journalPath));
    QString stage = QStringLiteral("lock");
    // `errorType`: the kind of error that stopped the stage, for the log; empty
    // for the answers that are no error (busy, untrusted, the app's waits).
    const auto fail = [&](const QString &outcome, const QString &message, int code, const char *errorType = nullptr) {
        if (errorType) log.append(QStringLiteral("failed: ") + stage + QLatin1Char(' ') + QLatin1String(errorType));
        journal.stage = QStringLiteral("failed");
        journal.outcome = outcome;
        journal.message = message;
        journal.write(journalPath);
        return code;
    };

    const auto enter = [&](const char *name) {
        stage = QString::fromLatin1(name);
        log.append(stage);
    };

    // One helper at a time. The log is this attempt's once the lock is ours
    // (the attempt is known by this helper's process id, as in the journal);
    // a helper turned away leaves the running attempt's log alone.
    const QString lockPath = QFileInfo(journalPath).absoluteDir().filePath(QStringLiteral("update-helper.lock"));
    FdGuard lock(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return fail(QStringLiteral("busy"), QStringLiteral("another update is being installed"), 1);
    log.append(QStringLiteral("attempt=%1\n%2").arg(journal.helperPid).arg(stage), true);

    // The process that asked must be the app itself, running from its program file.
    enter("parent");
    const qint64 parent = request.value("parent_pid", qint64{0});
    if (!runsFrom(parent, lenient::textOr(request, "app_path")))
        return fail(QStringLiteral("failed"), QStringLiteral("Unexpected parent executable"), 4, "RuntimeError");
    if (installDir.isEmpty() || installDir == QLatin1String("/") || !QFileInfo(installDir).isDir())
        return fail(QStringLiteral("no-install"), QStringLiteral("no installed tree to replace"), 4, "RuntimeError");

    // Our own verification: the signed bundle, the floor, and the digest of
    // the very descriptor we extract from.
    enter("verification");
    const auto profile = common::update::ReleaseProfile::native();
    QByteArray rootKey = QByteArrayLiteral(QIRO_UPDATE_ROOT_PUBLIC_KEY);
    if (rootKey.isEmpty())
        rootKey = lenient::textOr(request, "root_key").toLatin1(); // builds without a key: tests, stand-in
    const common::update::QiroRelease release(profile, rootKey);
    const Json record = request.value("record", Json::object());
    const QString packagePath = lenient::textOr(record, "file_path");
    FdGuard package(::open(QFile::encodeName(packagePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    Json manifest;
    try {
        // The record names its bundle "qiro_windows_release"; one staged by an
        // earlier build of this app still carries it as "qiro_release".
        const char *bundleKey = record.contains("qiro_windows_release") ? "qiro_windows_release" : "qiro_release";
        if (!record.contains(bundleKey))
            throw common::update::UpdateMetadataError(profile.invalidMessage.toStdString());
        manifest = release.verify(record.at(bundleKey), lenient::textOr(record, "channel"),
                                  request.value("running_build", 1), lenient::textOr(request, "running_version"));
        common::update::KeyListFloor floor(lenient::textOr(request, "floor_path"), profile);
        floor.accept(release.verifyKeyList(record.at(bundleKey).at("key_list")));
    } catch (const std::exception &e) {
        return fail(QStringLiteral("untrusted"), QString::fromUtf8(e.what()), 1);
    }
    journal.version = QString::fromStdString(manifest.at("version").get<std::string>());
    journal.build = manifest.at("build_number").get<int>();
    struct stat info {};
    if (package.get() < 0 || ::fstat(package.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(QStringLiteral("failed"), QStringLiteral("package missing"), 5, "IOError");
    const auto digests = common::update::digestFileDescriptor(package.get());
    if (!digests || digests->size != manifest.at("file_size").get<std::int64_t>() ||
        digests->sha256 != manifest.at("sha256").get<std::string>())
        return fail(QStringLiteral("untrusted"), QStringLiteral("package differs from its signed digest"), 1);
    // The package must name this product, before the app is asked to close.
    const auto product = common::update::readPackageProduct(package.get());
    if (!product || product->name.trimmed().compare(kProductName, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("untrusted"), QStringLiteral("package names another product"), 1);

    // A preparation that took this long has kept the user waiting too long;
    // the app gives up on it shortly after.
    if (began.elapsed() >= options.preparationLimit.count())
        return fail(QStringLiteral("failed"), QStringLiteral("Update preparation timed out"), 13, "RuntimeError");

    enter("journal");
    journal.stage = QStringLiteral("acknowledged");
    journal.outcome = QStringLiteral("pending");
    if (!journal.write(journalPath)) {
        log.append(QStringLiteral("failed: journal IOError"));
        return 6;
    }
    // From the acknowledgement on, the request is ours to remove, whatever
    // the outcome. It goes before the app is started again, so that a new
    // attempt's request is never taken for this one's.
    bool requestRemoved = false;
    const auto removeRequest = [&] {
        if (requestRemoved) return;
        requestRemoved = true;
        requestFile.close();
        QFile::remove(requestPath);
    };
    struct RemoveOnExit {
        std::function<void()> run;
        ~RemoveOnExit() { run(); }
    } removeOnExit{removeRequest};
    noteSuccessor(QCoreApplication::applicationPid());
    // The app commits (saves, closes) and exits.
    const bool committed = waitUntil(options.commitWait, [&] {
        const auto now = UpdateJournal::read(journalPath);
        return now && now->stage == QLatin1String("committed");
    });
    if (!committed) return fail(QStringLiteral("interrupted"), QStringLiteral("the app did not commit"), 1);
    if (!waitUntil(options.exitWait, [&] { return !processAlive(parent); }))
        return fail(QStringLiteral("shutdown_timeout"), QStringLiteral("the app did not exit"), 1);

    // From here the app has gone: whatever becomes of the installation, the
    // user gets an app back (the new version, or the old one untouched).
    const auto relaunch = [&] {
        const QString app = lenient::textOr(request, "app_path");
        if (!options.relaunch || app.isEmpty()) return;
        QProcess process;
        removeRequest();
        process.setProgram(app);
        process.setWorkingDirectory(installDir);
        QStringList env = QProcess::systemEnvironment();
        env << QStringLiteral("QIRO_UPDATE_JOURNAL=") + journalPath;
        process.setEnvironment(env);
        qint64 pid = 0;
        if (process.startDetached(&pid)) noteSuccessor(pid);
    };
    const auto failAfterExit = [&](const QString &outcome, const QString &message, int code,
                                   const char *errorType = nullptr) {
        const int result = fail(outcome, message, code, errorType);
        relaunch();
        return result;
    };
    // The install folder and its parent (the swap renames both) must be
    // writable without elevation, which this system never asks for.
    enter("writability");
    const QFileInfo installInfo(installDir);
    const QString parentDir = installInfo.absolutePath();
    if (::access(QFile::encodeName(parentDir).constData(), W_OK) != 0 ||
        ::access(QFile::encodeName(installDir).constData(), W_OK) != 0)
        return failAfterExit(QStringLiteral("writability_failed"), QStringLiteral("the install folder is not writable"),
                             9, "PermissionError");
    // The release may have expired while the app was closing.
    const QDateTime expiresAt =
        QDateTime::fromString(QString::fromStdString(manifest.value("expires_at", std::string())), Qt::ISODate);
    if (!expiresAt.isValid() || expiresAt <= QDateTime::currentDateTimeUtc())
        return failAfterExit(QStringLiteral("writability_failed"), QStringLiteral("Update metadata expired"), 9,
                             "RuntimeError");
    struct statvfs space {};
    if (::statvfs(QFile::encodeName(parentDir).constData(), &space) == 0) {
        const auto freeBytes = static_cast<std::int64_t>(space.f_bavail) * static_cast<std::int64_t>(space.f_frsize);
        if (freeBytes < digests->size * 4)
            return failAfterExit(QStringLiteral("no-space"), QStringLiteral("not enough free space"), 10, "IOError");
    }

    enter("installer_launch");

    // The print agent finishes the ticket it prints, keeps the rest queued, and exits.
    std::function<bool()> stopAgent = options.stopPrintAgent;
    const QString agentInstance = lenient::textOr(request, "agent_instance");
    if (!stopAgent && !agentInstance.isEmpty()) {
        stopAgent = [agentInstance, limit = options.exitWait] {
            if (!common::LocalSingleInstance::isAnswering(agentInstance)) return true;
            common::LocalSingleInstance::sendRequest(agentInstance, common::kPrintAgentShowMessage,
                                                     {QString::fromLatin1(common::kPrintAgentInstallUpdateArgument)});
            return waitUntil(limit, [&] { return !common::LocalSingleInstance::isAnswering(agentInstance); });
        };
    }
    if (stopAgent && !stopAgent())
        return failAfterExit(QStringLiteral("agent-busy"), QStringLiteral("the print agent did not stop"), 11,
                             "RuntimeError");

    const QString staged = installDir + QStringLiteral(".new");
    const QString previous = installDir + QStringLiteral(".previous");
    QDir(staged).removeRecursively();
    if (!QDir().mkpath(staged))
        return failAfterExit(QStringLiteral("failed"), QStringLiteral("cannot create the new tree"), 9, "IOError");
    const auto extracted = common::update::extractPackage(package.get(), staged);
    if (!extracted.ok || !extracted.product ||
        extracted.product->name.trimmed().compare(kProductName, Qt::CaseInsensitive) != 0 ||
        extracted.product->version != journal.version || extracted.product->build != journal.build) {
        QDir(staged).removeRecursively();
        log.append(QStringLiteral("installer exit=5"));
        return failAfterExit(
            QStringLiteral("failed"),
            extracted.ok ? QStringLiteral("package names another product or version") : extracted.error, 5);
    }
    if (!exchangeTrees(installDir, staged)) {
        QDir(staged).removeRecursively();
        log.append(QStringLiteral("installer exit=12"));
        return failAfterExit(QStringLiteral("swap-failed"), QStringLiteral("the trees could not be exchanged"), 12);
    }
    // The old tree stays as "<install>.previous" until the new version starts.
    QDir(previous).removeRecursively();
    ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(previous).constData());
    log.append(QStringLiteral("installer exit=0"));
    journal.stage = QStringLiteral("installed");
    journal.outcome = QStringLiteral("installed");
    journal.message.clear();
    journal.write(journalPath);
    relaunch();
    return 0;
}

} // namespace qiro::runner

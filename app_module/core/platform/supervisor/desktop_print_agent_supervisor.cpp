#include "core/platform/supervisor/desktop_print_agent_supervisor.h"

#include "core/services/print_agent_launcher.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/desktop/local_single_instance.h"

#include <QCoreApplication>
#include <QCoro/QCoroLocalSocket>
#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

#include <unistd.h>

namespace qiro::app {

namespace {
void logLine(const QString &line) { qDebug().noquote() << QStringLiteral("[DesktopPrintAgentSupervisor] ") + line; }

// The network namespace a /proc entry names ("net:[4026531840]"); empty when unreadable.
QByteArray networkNamespaceOf(const QString &nsLink) {
    char target[128];
    const QByteArray path = QFile::encodeName(nsLink);
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}
} // namespace

QStringList DesktopPrintAgentSupervisor::executableNames() {
    return {QStringLiteral("qiro_print_agent"), QStringLiteral("qiro-print-agent")};
}

DesktopPrintAgentSupervisor::DesktopPrintAgentSupervisor(Options options) : options_(std::move(options)) {
    if (options_.agentSocket.isEmpty()) options_.agentSocket = agentSocketName();
    if (!options_.isAgentAlive) {
        options_.isAgentAlive = [socket = options_.agentSocket]() -> QCoro::Task<bool> {
            co_return common::LocalSingleInstance::isAnswering(socket);
        };
    }
    if (!options_.isProcessRunning) {
        // An agent process counts only when it answers on its local port in
        // this session's network: one in another namespace (or a hung one)
        // would otherwise keep this session's agent from being started again.
        options_.isProcessRunning = [](const QStringList &programs) {
            return processTableHasAgent(programs, ::getuid()) && localPortAnswers(kAgentPort);
        };
    }
    if (!options_.start) {
        options_.start = [](const QString &program, const QStringList &arguments, const QString &workingDirectory) {
            return QProcess::startDetached(program, arguments, workingDirectory);
        };
    }
}

DesktopPrintAgentSupervisor::DesktopPrintAgentSupervisor() : DesktopPrintAgentSupervisor(Options{}) {}

DesktopPrintAgentSupervisor::~DesktopPrintAgentSupervisor() { *alive_ = false; }

QString DesktopPrintAgentSupervisor::agentDataFolder() {
    // Where the agent's own QStandardPaths::AppLocalDataLocation points: its
    // organisation and program name under the user's data folder.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .absoluteFilePath(QStringLiteral("Qiro/qiro_print_agent"));
}

QString DesktopPrintAgentSupervisor::agentSocketName() { return common::printAgentInstanceName(agentDataFolder()); }

QCoro::Task<bool> DesktopPrintAgentSupervisor::probeHealth(QString baseUrl, std::chrono::milliseconds timeout) {
    QString base = baseUrl.trimmed();
    if (!base.startsWith(QLatin1String("http://")) && !base.startsWith(QLatin1String("https://")))
        base.prepend(QStringLiteral("http://"));
    if (base.endsWith(u'/')) base.chop(1);
    QUrl url(base);
    if (url.port() < 0) url.setPort(9500);
    url.setPath(url.path() + QStringLiteral("/v1/health"));
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    co_await reply.get();
    co_return reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

bool DesktopPrintAgentSupervisor::localPortAnswers(quint16 port, std::chrono::milliseconds timeout) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool answered = socket.waitForConnected(static_cast<int>(timeout.count()));
    socket.abort();
    return answered;
}

bool DesktopPrintAgentSupervisor::processTableHasAgent(const QStringList &programs, uid_t uid,
                                                       const QString &procRoot) {
    if (programs.isEmpty()) return false;
    const QDir proc(procRoot);
    // Only a process in this session's network namespace can serve this session.
    const QByteArray ownNetwork = networkNamespaceOf(QStringLiteral("/proc/self/ns/net"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric) continue;
        // A process's folder belongs to the user it runs as.
        if (QFileInfo(proc.filePath(pid)).ownerId() != uid) continue;
        QString program = QFile::symLinkTarget(proc.filePath(pid + QStringLiteral("/exe")));
        if (program.isEmpty()) continue;
        // An agent whose file was replaced by an update still runs.
        if (program.endsWith(QLatin1String(" (deleted)"))) program.chop(10);
        if (!programs.contains(program)) continue;
        if (!ownNetwork.isEmpty() && networkNamespaceOf(proc.filePath(pid + QStringLiteral("/ns/net"))) != ownNetwork)
            continue;
        return true;
    }
    return false;
}

QCoro::Task<bool> DesktopPrintAgentSupervisor::isAgentAlive() {
    try {
        // A copy: the supervisor may go while the probe waits.
        const AliveProbe probe = options_.isAgentAlive;
        co_return co_await probe();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("health check error: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

bool DesktopPrintAgentSupervisor::isProcessRunning(const QStringList &programs) const {
    try {
        return options_.isProcessRunning(programs);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("process list error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

QStringList DesktopPrintAgentSupervisor::candidateFolders() const {
    // Where an installation puts the agent: beside this program, below it, beside
    // its folder, then the per-user and system program folders the environment
    // names. Folders found from the working directory (development builds) are
    // never searched: whoever starts the app would choose which program runs.
    const QString folder =
        options_.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options_.programFolder;
    const QDir here(folder);
    QStringList folders{here.absolutePath(), here.absoluteFilePath(QStringLiteral("print-agent")),
                        QDir::cleanPath(here.absoluteFilePath(QStringLiteral("../print-agent")))};
    const auto environment = [this](const char *name) {
        return options_.environment ? options_.environment(QString::fromLatin1(name)) : qEnvironmentVariable(name);
    };
    const QString local = environment("LOCALAPPDATA");
    if (!local.isEmpty()) folders << QDir(local).absoluteFilePath(QStringLiteral("Programs/Qiro Print Agent"));
    for (const char *programs : {"ProgramFiles", "ProgramFiles(x86)"}) {
        const QString root = environment(programs);
        if (!root.isEmpty()) folders << QDir(root).absoluteFilePath(QStringLiteral("Qiro Print Agent"));
    }
    return folders;
}

std::optional<QString>
DesktopPrintAgentSupervisor::locateExecutablePath(const std::optional<QString> &customPath) const {
    if (customPath && !customPath->trimmed().isEmpty()) {
        const auto check = PrintAgentLauncher::check(*customPath);
        if (check.ok) return check.canonicalPath;
        if (QFileInfo::exists(*customPath))
            logLine(QStringLiteral("Not starting %1: %2").arg(*customPath, check.reason));
    }
    for (const QString &folder : candidateFolders()) {
        for (const QString &name : executableNames()) {
            const QString path = QDir(folder).filePath(name);
            if (!QFileInfo::exists(path)) continue;
            const auto check = PrintAgentLauncher::check(path);
            if (check.ok) return check.canonicalPath;
            logLine(QStringLiteral("Not starting %1: %2").arg(path, check.reason));
        }
    }
    return std::nullopt;
}

QStringList DesktopPrintAgentSupervisor::installedPrograms(const std::optional<QString> &customPath) const {
    QStringList programs;
    const auto add = [&programs](const QString &path) {
        if (!QFileInfo::exists(path)) return;
        const auto check = PrintAgentLauncher::check(path);
        if (check.ok && !programs.contains(check.canonicalPath)) programs << check.canonicalPath;
    };
    if (customPath && !customPath->trimmed().isEmpty()) add(*customPath);
    for (const QString &folder : candidateFolders())
        for (const QString &name : executableNames())
            add(QDir(folder).filePath(name));
    return programs;
}

bool DesktopPrintAgentSupervisor::launch(const QString &path, const QStringList &arguments) {
    logLine(QStringLiteral("Launching Print Agent: ") + path);
    bool started = false;
    QString error = QStringLiteral("the process did not start");
    try {
        started = options_.start(path, arguments, QFileInfo(path).absolutePath());
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!started) logLine(QStringLiteral("Failed to launch Print Agent: ") + error);
    return started;
}

QCoro::Task<bool> DesktopPrintAgentSupervisor::ensureRunning(std::optional<QString> customPath) {
    stoppedByUser_ = false;
    const std::shared_ptr<bool> alive = alive_;
    const bool answered = co_await isAgentAlive();
    if (!*alive) co_return false;
    if (answered) {
        logLine(QStringLiteral("Print Agent is already active at http://127.0.0.1:9500."));
        co_return true;
    }
    if (isProcessRunning(installedPrograms(customPath))) {
        logLine(QStringLiteral("Print Agent process is already starting/running."));
        co_return true;
    }
    const auto path = locateExecutablePath(customPath);
    if (!path) {
        logLine(QStringLiteral("Print Agent executable not found in candidate paths."));
        co_return false;
    }
    co_return launch(*path, {QStringLiteral("--minimized")});
}

void DesktopPrintAgentSupervisor::keepRunning(std::function<bool()> enabled,
                                              std::function<std::optional<QString>()> customPath) {
    keepEnabled_ = std::move(enabled);
    keepPath_ = std::move(customPath);
    if (!recheckTimer_) {
        common::Clock &clock = options_.clock ? *options_.clock : common::systemClock();
        recheckTimer_ = clock.createTimer();
        recheckTimer_->onTimeout([this] { recheck(); });
    }
    recheckTimer_->start(options_.recheckInterval);
}

bool DesktopPrintAgentSupervisor::isKeepingRunning() const { return recheckTimer_ && recheckTimer_->isActive(); }

void DesktopPrintAgentSupervisor::recheck() {
    // One check at a time: a slow one is not stacked on.
    if (checking_ || stoppedByUser_ || (keepEnabled_ && !keepEnabled_())) return;
    checking_ = true;
    std::optional<QString> path = keepPath_ ? keepPath_() : std::nullopt;
    common::spawn(
        [this, alive = alive_, path]() -> QCoro::Task<void> {
            const bool running = co_await ensureRunning(path);
            Q_UNUSED(running);
            if (*alive) checking_ = false;
        },
        QStringLiteral("print agent check"));
}

bool DesktopPrintAgentSupervisor::stopAgent() {
    if (!common::LocalSingleInstance::sendRequest(options_.agentSocket, QByteArray(kShowMessage),
                                                  {QString::fromLatin1(common::kPrintAgentQuitArgument)})) {
        logLine(QStringLiteral("No Print Agent of this user answered the stop request."));
        return false;
    }
    stoppedByUser_ = true;
    logLine(QStringLiteral("Asked the Print Agent to stop."));
    return true;
}

bool DesktopPrintAgentSupervisor::showAgentWindow(const std::optional<QString> &customPath) {
    if (common::LocalSingleInstance::sendRequest(options_.agentSocket, QByteArray(kShowMessage))) {
        logLine(QStringLiteral("Asked the Print Agent to show its window."));
        return true;
    }
    const auto path = locateExecutablePath(customPath);
    if (!path) {
        logLine(QStringLiteral("Print Agent executable not found in candidate paths."));
        return false;
    }
    // Started without "--minimized": it opens with its window shown.
    return launch(*path, {});
}

QCoro::Task<DesktopPrintAgentSupervisor::PairingCodeAnswer>
DesktopPrintAgentSupervisor::requestPairingCode(std::chrono::milliseconds timeout) {
    PairingCodeAnswer out;
    const auto alive = alive_;
    QLocalSocket socket;
    const QString name = options_.agentSocket;
    const bool connected = co_await qCoro(socket).connectToServer(name, QIODevice::ReadWrite, timeout);
    if (!*alive || !connected) co_return out;
    const QByteArray request = QByteArray(kShowMessage) + '\n' +
                               QJsonDocument(QJsonArray{QString::fromLatin1(common::kPrintAgentPairingCodeArgument)})
                                   .toJson(QJsonDocument::Compact) +
                               '\n';
    socket.write(request);
    // The agent answers one line once its session shows (a cloud round trip).
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const bool more = co_await qCoro(socket).waitForReadyRead(left);
        if (!*alive) co_return out;
        if (!more) break;
    }
    if (!socket.canReadLine()) {
        logLine(QStringLiteral("The Print Agent gave no pairing code."));
        co_return out;
    }
    const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
    out.answered = true;
    out.paired = answer.value(QStringLiteral("paired")).toBool();
    out.code = answer.value(QStringLiteral("pairing_identifier")).toString().trimmed();
    socket.abort();
    co_return out;
}

} // namespace qiro::app

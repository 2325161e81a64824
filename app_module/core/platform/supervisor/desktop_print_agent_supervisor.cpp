#include "core/platform/supervisor/desktop_print_agent_supervisor.h"

#include "core/services/print_agent_launcher.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QUrl>

#include <memory>

namespace qiro::app {

namespace {
void logLine(const QString &line) { qDebug().noquote() << QStringLiteral("[DesktopPrintAgentSupervisor] ") + line; }
} // namespace

QStringList DesktopPrintAgentSupervisor::executableNames() {
    return {QStringLiteral("qiro_print_agent"), QStringLiteral("qiro-print-agent")};
}

DesktopPrintAgentSupervisor::DesktopPrintAgentSupervisor(Options options) : options_(std::move(options)) {
    if (!options_.isAgentAlive) options_.isAgentAlive = [] { return probeHealth(QString::fromLatin1(kAgentAddress)); };
    if (!options_.isProcessRunning) options_.isProcessRunning = [] { return processTableHasAgent(); };
    if (!options_.start) {
        options_.start = [](const QString &program, const QStringList &arguments, const QString &workingDirectory) {
            return QProcess::startDetached(program, arguments, workingDirectory);
        };
    }
}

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

bool DesktopPrintAgentSupervisor::processTableHasAgent(const QString &procRoot) {
    QStringList names;
    for (const QString &name : executableNames())
        names << name.toLower();
    const auto matches = [&names](const QString &text) {
        const QString lower = text.toLower();
        for (const QString &name : names)
            if (lower.contains(name)) return true;
        return false;
    };
    const QDir proc(procRoot);
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric) continue;
        QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && matches(QString::fromLocal8Bit(comm.readAll()).trimmed())) return true;
        // The command name is cut at 15 characters; the program file is whole.
        QFile cmdline(proc.filePath(pid + QStringLiteral("/cmdline")));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray program = cmdline.readAll().split('\0').value(0);
            if (!program.isEmpty() && matches(QFileInfo(QString::fromLocal8Bit(program)).fileName())) return true;
        }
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

bool DesktopPrintAgentSupervisor::isProcessRunning() const {
    try {
        return options_.isProcessRunning();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("process list error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

QStringList DesktopPrintAgentSupervisor::candidateFolders() const {
    // Only where an installation puts the agent: beside this program. Build
    // and development folders are never searched, so a half-built agent
    // from a checkout is never started.
    const QString folder =
        options_.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options_.programFolder;
    return {QDir(folder).absolutePath(), QDir(folder).absoluteFilePath(QStringLiteral("print-agent"))};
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

QCoro::Task<bool> DesktopPrintAgentSupervisor::ensureRunning(std::optional<QString> customPath) {
    const std::shared_ptr<bool> alive = alive_;
    const bool answered = co_await isAgentAlive();
    if (!*alive) co_return false;
    if (answered) {
        logLine(QStringLiteral("Print Agent is already active at %1.").arg(QLatin1String(kAgentAddress)));
        co_return true;
    }
    if (isProcessRunning()) {
        logLine(QStringLiteral("Print Agent process is already starting/running."));
        co_return true;
    }
    const auto path = locateExecutablePath(customPath);
    if (!path) {
        logLine(QStringLiteral("Print Agent executable not found in candidate paths."));
        co_return false;
    }
    logLine(QStringLiteral("Launching Print Agent: ") + *path);
    bool started = false;
    QString error = QStringLiteral("the process did not start");
    try {
        started = options_.start(*path, {QStringLiteral("--minimized")}, QFileInfo(*path).absolutePath());
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!started) {
        logLine(QStringLiteral("Failed to launch Print Agent: ") + error);
        co_return false;
    }
    co_return true;
}

} // namespace qiro::app

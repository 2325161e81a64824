#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

// Makes sure the local print agent runs: when it does not answer its health
// check and its process is not listed, the installed agent (beside this
// program, or at the path the preferences name) is started detached with
// "--minimized". It acts only when called: there is no watchdog.
class DesktopPrintAgentSupervisor {
public:
    static constexpr auto kAgentAddress = "http://127.0.0.1:9500";
    static constexpr std::chrono::milliseconds kProbeTimeout{2500};

    using AliveProbe = std::function<QCoro::Task<bool>()>;
    using ProcessCheck = std::function<bool()>;
    using Starter =
        std::function<bool(const QString &program, const QStringList &arguments, const QString &workingDirectory)>;

    struct Options {
        AliveProbe isAgentAlive;       // default: GET /v1/health on kAgentAddress
        ProcessCheck isProcessRunning; // default: the process table
        Starter start;                 // default: a detached process
        QString programFolder;         // default: the folder of the running program
    };

    // The agent's program names, in the order they are tried.
    static QStringList executableNames();

    explicit DesktopPrintAgentSupervisor(Options options = {});
    ~DesktopPrintAgentSupervisor() { *alive_ = false; }

    // True when the agent answers, its process is listed, or it was started.
    QCoro::Task<bool> ensureRunning(std::optional<QString> customPath = std::nullopt);
    QCoro::Task<bool> isAgentAlive();
    bool isProcessRunning() const;
    // The preference's path when it passes the launch checks, else the first
    // installed agent in the candidate folders that passes them; none else.
    std::optional<QString> locateExecutablePath(const std::optional<QString> &customPath) const;
    // The folders searched, in order: the program's own and its "print-agent".
    QStringList candidateFolders() const;

    // A health request to `baseUrl` + "/v1/health" ("http://" and port 9500
    // added when missing): true only for status 200 within the time-out.
    static QCoro::Task<bool> probeHealth(QString baseUrl, std::chrono::milliseconds timeout = kProbeTimeout);
    // Whether a listed process runs one of the names (its command name or
    // program file, compared case-insensitively), read from /proc.
    static bool processTableHasAgent(const QString &procRoot = QStringLiteral("/proc"));

private:
    Options options_;
    // Cleared on destruction: a check still waiting on the network then ends.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app

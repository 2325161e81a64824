#pragma once

#include "common/async/clock_fwd.h"
#include "common/desktop/print_agent_instance.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace qiro::app {

// Makes sure this user's print agent runs: when the agent's single-instance
// socket of this user and session does not answer, and no process of this
// user runs one of the installed agent programs, the installed agent (beside
// this program, or at the path the preferences name) is started detached with
// "--minimized". Another user's agent on the same machine does not count:
// its socket carries its own user id and its process another owner.
class DesktopPrintAgentSupervisor {
public:
    static constexpr auto kAgentAddress = "http://127.0.0.1:9500";
    static constexpr quint16 kAgentPort = 9500;
    static constexpr std::chrono::milliseconds kProbeTimeout{2500};
    // The agent's single-instance request that brings its window forward.
    static constexpr auto kShowMessage = common::kPrintAgentShowMessage;

    using AliveProbe = std::function<QCoro::Task<bool>()>;
    // Whether a process of this user runs one of these program files.
    using ProcessCheck = std::function<bool(const QStringList &programs)>;
    using Starter =
        std::function<bool(const QString &program, const QStringList &arguments, const QString &workingDirectory)>;

    struct Options {
        AliveProbe isAgentAlive;       // default: this user's agent socket answers
        ProcessCheck isProcessRunning; // default: the process table, by program file and user id
        Starter start;                 // default: a detached process
        QString programFolder;         // default: the folder of the running program
        // An environment variable's value (the installation folders); default: the process's own.
        std::function<QString(const QString &name)> environment;
        QString agentSocket;            // default: agentSocketName()
        common::Clock *clock = nullptr; // for keepRunning(); default: the system clock
        std::chrono::milliseconds recheckInterval{std::chrono::seconds(30)};
    };

    // The agent's program names, in the order they are tried.
    static QStringList executableNames();

    DesktopPrintAgentSupervisor();
    explicit DesktopPrintAgentSupervisor(Options options);
    ~DesktopPrintAgentSupervisor();

    // True when this user's agent answers, its process runs, or it was started.
    QCoro::Task<bool> ensureRunning(std::optional<QString> customPath = std::nullopt);
    // Checks again every recheckInterval while `enabled` says so, so an agent
    // that ended (or never came up) is started again while the app runs.
    void keepRunning(std::function<bool()> enabled, std::function<std::optional<QString>()> customPath);
    bool isKeepingRunning() const;
    // Brings this user's agent window forward over its single-instance
    // socket; when no agent of this user answers, starts the installed one
    // with its window shown. False when neither worked.
    bool showAgentWindow(const std::optional<QString> &customPath = std::nullopt);

    QCoro::Task<bool> isAgentAlive();

    // What this user's agent answered when asked for its pairing code.
    struct PairingCodeAnswer {
        bool answered = false; // false: no agent of this user answered in time
        bool paired = false;   // the agent is paired already
        QString code;          // the code it shows; empty without a session
    };
    static constexpr std::chrono::milliseconds kPairingCodeTimeout{20000};
    // Asks this user's agent, over its single-instance socket, to open a
    // pairing session and tell the code it shows.
    QCoro::Task<PairingCodeAnswer> requestPairingCode(std::chrono::milliseconds timeout = kPairingCodeTimeout);
    // Asks this user's agent over its single-instance socket to end. Until the
    // next ensureRunning() the periodic check leaves it stopped: the user
    // stopped it. False when no agent of this user answered.
    bool stopAgent();
    bool isProcessRunning(const QStringList &programs) const;
    // The preference's path when it passes the launch checks, else the first
    // installed agent in the candidate folders that passes them; none else.
    std::optional<QString> locateExecutablePath(const std::optional<QString> &customPath) const;
    // Every agent program that passes the launch checks (canonical paths).
    QStringList installedPrograms(const std::optional<QString> &customPath) const;
    // The folders searched, in order: the program's own and its "print-agent".
    QStringList candidateFolders() const;

    // The agent's data folder for this user (where the agent keeps its
    // database) and the single-instance socket the agent derives from it.
    static QString agentDataFolder();
    static QString agentSocketName();

    // A health request to `baseUrl` + "/v1/health" ("http://" and port 9500
    // added when missing): true only for status 200 within the time-out.
    // Any user's agent answers it, so it is not how the supervisor decides.
    static QCoro::Task<bool> probeHealth(QString baseUrl, std::chrono::milliseconds timeout = kProbeTimeout);
    // Whether a process owned by `uid` in this process's network namespace
    // runs one of `programs` (compared with the process's program file, read
    // from /proc).
    static bool processTableHasAgent(const QStringList &programs, uid_t uid,
                                     const QString &procRoot = QStringLiteral("/proc"));

    // Whether something accepts a connection on 127.0.0.1:`port` in this
    // process's network.
    static bool localPortAnswers(quint16 port, std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

private:
    bool launch(const QString &path, const QStringList &arguments);
    void recheck();

    Options options_;
    std::unique_ptr<common::Timer> recheckTimer_;
    std::function<bool()> keepEnabled_;
    std::function<std::optional<QString>()> keepPath_;
    bool checking_ = false;
    bool stoppedByUser_ = false;
    // Cleared on destruction: a check still waiting then ends.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app

#pragma once

// One agent per user session: the first start listens on a local socket
// named after the user, the session and the data folder; a later start asks
// it to show its window (or, started with --pair, to start pairing) and ends.

#include "common/desktop/local_single_instance.h"
#include "common/desktop/print_agent_instance.h"

#include <QObject>
#include <QString>

namespace qiro::agent {

class AgentSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kShowMessage = common::kPrintAgentShowMessage;
    // The argument a later start passes on to ask for a pairing session.
    static constexpr const char *kPairArgument = "--pair";
    // What the update helper sends before it replaces the installed tree.
    static constexpr const char *kInstallUpdateArgument = common::kPrintAgentInstallUpdateArgument;

    explicit AgentSingleInstance(QString name, QObject *parent = nullptr);

    // The name the app looks for too (common::printAgentInstanceName).
    static QString serverName(const QString &dataDir);

    // True when this process is the first instance and now listens; false
    // when a running instance took the request (to pair when `pair`).
    bool claimOrHandOver(bool pair = false);
    const QString &name() const { return m_instance.name(); }

signals:
    void showRequested();
    // Another start asked for a pairing session (and the window).
    void pairRequested();
    // The update helper asks the agent to reach its safe point and exit.
    void installUpdateRequested();
    // The app's settings asked the agent to end.
    void quitRequested();
    // This user's app asks for the pairing code the agent shows (it opens a
    // pairing session when none is on screen); `answer` takes the JSON line.
    void pairingCodeRequested(const qiro::common::LocalSingleInstance::Answer &answer);

private:
    common::LocalSingleInstance m_instance;
};

} // namespace qiro::agent

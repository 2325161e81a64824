#pragma once

// How the print agent's single-instance socket is named and what it is told:
// the agent listens under this name and the app finds it (and asks it to show
// its window) by the same rule, so the two cannot drift apart.

#include "common/desktop/local_single_instance.h"

#include <QDir>
#include <QString>

namespace qiro::common {

// The request that brings the running agent's window forward.
inline constexpr const char *kPrintAgentShowMessage = "QIRO_PRINT_AGENT_SHOW";
// The argument of that request that asks the agent to finish its running
// jobs, flush its outbox and exit, so an update can replace it.
inline constexpr const char *kPrintAgentInstallUpdateArgument = "--install-update";
// The argument sent with it that asks the running agent to end.
inline constexpr const char *kPrintAgentQuitArgument = "--quit";

// The argument that asks the running agent for the pairing code it shows: it
// opens a pairing session (or keeps the one on screen) and answers on the same
// connection with one JSON line, {"pairing_identifier": code} or
// {"paired": true}. The socket is this user's only, so the code stays with
// the programs of the user who will confirm it.
inline constexpr const char *kPrintAgentPairingCodeArgument = "--pairing-code";

// "qiro-print-agent-<uid>-<hash of session and data folder>". The data
// folder keeps separate installations (and test homes) apart.
inline QString printAgentInstanceName(const QString &dataDir) {
    return LocalSingleInstance::serverName(QStringLiteral("qiro-print-agent"), QDir(dataDir).absolutePath().toUtf8());
}

} // namespace qiro::common

#pragma once

// The agent's start: storage, credentials, cloud client, print queue, cloud
// link loops, local HTTP server, LAN presence, heartbeat and maintenance.

#include "app_state/app_state.h"

#include <QHostAddress>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qiro::agent {

struct SetupOptions {
    QString dataDir; // empty: the platform's local application-data folder
    QString logDir;  // empty: "logs" in the data folder
    // The store's and the queue's time (tests give a FakeClock); null: the
    // system clock. Must outlive the state.
    common::Clock *clock = nullptr;
};

// The local server's candidate ports: the setting "local_server_ports"
// (comma separated; "0" lets the system choose), else 9500, 9550, 9551,
// 9580, 19500.
std::vector<quint16> localServerCandidatePorts(const DbPool *pool);
// The setting "local_server_address", else every IPv4 interface.
QHostAddress localServerAddress(const DbPool *pool);

// Throws AgentError when the database or the credentials cannot be loaded;
// the agent then does not start.
std::shared_ptr<AppState> setup_agent(const SetupOptions &options = {});

// Starts the heartbeat loop with a clone of the shutdown token.
void start_heartbeat(const std::shared_ptr<AppState> &state);

// Tells the state's listener (the shell) when the stored jobs, the realtime
// link or the cloud's answers change, instead of anyone polling for them.
void followStateChanges(const std::shared_ptr<AppState> &state);

} // namespace qiro::agent

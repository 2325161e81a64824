#pragma once

// The agent's icon for the window and the tray, with a dot that tells its
// state, and the Persian one-line summary of that state.

#include "ui/agent_status_model.h"

#include <QIcon>
#include <QString>

namespace qiro::agent::ui {

enum class AgentIconState { Unpaired, Connected, Disconnected, PrinterError };

AgentIconState iconStateFor(const AgentStatusModel &model);
QIcon agentIcon(AgentIconState state);
QString stateSummary(const AgentStatusModel &model);
QString trayToolTip(const AgentStatusModel &model);

} // namespace qiro::agent::ui

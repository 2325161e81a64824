#pragma once

// Registers every window command under its name on a registry, reading the
// camelCase arguments and handing each body the command context.

#include "commands/agent_commands.h"
#include "commands/command_registry.h"

namespace qiro::agent {

void registerAgentCommands(CommandRegistry &registry, CommandContext context);

} // namespace qiro::agent

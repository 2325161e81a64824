/*
 * Keeps command handlers by name and runs one on request, turning its JSON result or a standard
 * exception's text into a CommandOutcome.
 */
#include "commands/command_registry.h"

#include "db/agent_error.h"

namespace qiro::agent {

CommandRegistry::CommandRegistry(QObject *parent) : QObject(parent) {}

// Adding a name a second time replaces its handler.
void CommandRegistry::add(const QString &name, Handler handler) { m_handlers[name] = std::move(handler); }

bool CommandRegistry::has(const QString &name) const { return m_handlers.count(name) != 0; }

QStringList CommandRegistry::names() const {
    QStringList out;
    for (const auto &[name, _] : m_handlers)
        out << name;
    return out;
}

QCoro::Task<CommandOutcome> CommandRegistry::invoke(QString name, common::json::Json args) {
    const auto it = m_handlers.find(name);
    if (it == m_handlers.end()) co_return CommandOutcome::failure(QStringLiteral("Unknown command: %1").arg(name));
    Handler handler = it->second; // the map may change while the command runs
    try {
        // args lives in this coroutine's frame, so the reference given to the handler stays valid
        // while the command is suspended.
        common::json::Json result = co_await handler(args);
        co_return CommandOutcome::success(std::move(result));
    } catch (const AgentError &e) {
        co_return CommandOutcome::failure(e.toString());
    } catch (const std::exception &e) {
        co_return CommandOutcome::failure(QString::fromUtf8(e.what()));
    }
}

} // namespace qiro::agent

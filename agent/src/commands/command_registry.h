#pragma once

// The seam between the agent's window and its commands: the window invokes a
// command by name with its arguments as one JSON object and receives either
// the command's JSON result or one error text. Tests drive the commands here.

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace qiro::agent {

struct CommandOutcome {
    bool ok = false;
    common::json::Json value; // the result, when ok
    QString error;            // the error text, when not ok

    static CommandOutcome success(common::json::Json v) { return {true, std::move(v), {}}; }
    static CommandOutcome failure(QString text) { return {false, nullptr, std::move(text)}; }
};

class CommandRegistry : public QObject {
    Q_OBJECT
public:
    // A command receives its arguments object; it answers its result, or
    // throws (an AgentError's text, or the argument error) to fail the call.
    using Handler = std::function<QCoro::Task<common::json::Json>(const common::json::Json &args)>;

    explicit CommandRegistry(QObject *parent = nullptr);

    void add(const QString &name, Handler handler);
    bool has(const QString &name) const;
    QStringList names() const;

    // Runs the named command; an unknown name or a thrown error comes back as
    // a failed outcome, never as an exception.
    QCoro::Task<CommandOutcome> invoke(QString name, common::json::Json args = common::json::Json::object());

    // The window's one event: something the status page shows has changed.
    void notifyAgentStateChanged() { emit agentStateChanged(); }

signals:
    void agentStateChanged();

private:
    std::map<QString, Handler> m_handlers;
};

} // namespace qiro::agent

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace qiro::app {

// Starts the print agent from a path kept in the preferences, after checking
// that the path is safe to run: an existing regular file, executable, owned by
// this user or root, and writable by nobody else. Anything else is logged and
// skipped. The agent supervisor of the desktop integration replaces this
// with its full process management.
class PrintAgentLauncher {
public:
    struct Check {
        bool ok = false;
        QString reason;        // why the path is refused
        QString canonicalPath; // the file that will run (symbolic links resolved)
    };
    using Starter = std::function<bool(const QString &program, const QStringList &arguments)>;

    explicit PrintAgentLauncher(Starter starter = {});

    static Check check(const QString &path);
    // Starts the agent detached with "--minimized"; false when refused or when
    // the start failed. Never waits for the agent.
    bool launch(const QString &path) const;

    // Where the agent is looked for when the preferences name no path: next to
    // the app's own program.
    static QString defaultExecutablePath();

private:
    Starter starter_;
};

} // namespace qiro::app

/*
 * Builds the desktop services, first settling how the supervisor starts the print agent when the
 * options leave that open.
 */
#include "features/desktop/module/desktop_module.h"

namespace qiro::app {

std::unique_ptr<DesktopServices> DesktopModule::install(QWidget *window, DesktopServicesOptions options,
                                                        const PrintAgentLauncher::Starter &agentStarter) {
    if (!options.supervisor.start && agentStarter) {
        // The supervisor's starter takes a third string; agentStarter has no place for it, so it
        // is dropped.
        options.supervisor.start = [starter = agentStarter](const QString &program, const QStringList &arguments,
                                                            const QString &) { return starter(program, arguments); };
    }
    return std::make_unique<DesktopServices>(window, std::move(options));
}

} // namespace qiro::app

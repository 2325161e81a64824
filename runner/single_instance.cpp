/*
 * Gives the shared local-socket instance lock the runner's own name and forwards its show
 * requests, connected at construction, before any claim can make it listen.
 */
#include "single_instance.h"

namespace qiro::runner {

SingleInstance::SingleInstance(QObject *parent) : QObject(parent), instance_(serverName(), kShowMessage) {
    connect(&instance_, &common::LocalSingleInstance::showRequested, this, &SingleInstance::showRequested);
}

QString SingleInstance::serverName() { return common::LocalSingleInstance::serverName(QStringLiteral("qiro-runner")); }

bool isSecondaryWindowStart(const QStringList &arguments) {
    return !arguments.isEmpty() && arguments.first() == QLatin1String("multi_window");
}

} // namespace qiro::runner

#include "shell/single_instance.h"

#include <QDir>

namespace qiro::agent {

AgentSingleInstance::AgentSingleInstance(QString name, QObject *parent)
    : QObject(parent), m_instance(std::move(name), kShowMessage) {
    connect(&m_instance, &common::LocalSingleInstance::showRequested, this, &AgentSingleInstance::showRequested);
}

QString AgentSingleInstance::serverName(const QString &dataDir) {
    return common::LocalSingleInstance::serverName(QStringLiteral("qiro-print-agent"),
                                                   QDir(dataDir).absolutePath().toUtf8());
}

} // namespace qiro::agent

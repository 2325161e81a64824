/*
 * Turns messages from later launches into signals of the running agent. A launch carrying the
 * pairing-code argument is routed to a signal that passes on an answer object; other launches
 * become exactly one request signal.
 */
#include "shell/single_instance.h"

namespace qiro::agent {

AgentSingleInstance::AgentSingleInstance(QString name, QObject *parent)
    : QObject(parent), m_instance(std::move(name), kShowMessage) {
    m_instance.setAnsweredArguments({QString::fromLatin1(common::kPrintAgentPairingCodeArgument)});
    connect(&m_instance, &common::LocalSingleInstance::answerRequested, this,
            [this](const QStringList &, const common::LocalSingleInstance::Answer &answer) {
                emit pairingCodeRequested(answer);
            });
    // The order sets the priority: install wins over quit, quit over pair, and a launch with none
    // of these arguments just shows the window.
    connect(&m_instance, &common::LocalSingleInstance::showRequested, this, [this](const QStringList &arguments) {
        if (arguments.contains(QLatin1String(kInstallUpdateArgument)))
            emit installUpdateRequested();
        else if (arguments.contains(QLatin1String(common::kPrintAgentQuitArgument)))
            emit quitRequested();
        else if (arguments.contains(QLatin1String(kPairArgument)))
            emit pairRequested();
        else
            emit showRequested();
    });
}

// Only the pairing wish is handed over; an empty list ends up as showRequested.
bool AgentSingleInstance::claimOrHandOver(bool pair) {
    return m_instance.claimOrHandOver(pair ? QStringList{QString::fromLatin1(kPairArgument)} : QStringList{});
}

QString AgentSingleInstance::serverName(const QString &dataDir) { return common::printAgentInstanceName(dataDir); }

} // namespace qiro::agent

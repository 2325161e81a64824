#pragma once

// One agent per user session: the first start listens on a local socket
// named after the user, the session and the data folder; a later start asks
// it to show its window and ends.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace qiro::agent {

class AgentSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kShowMessage = "QIRO_PRINT_AGENT_SHOW";

    // `name`: the socket name; empty means serverName(dataDir).
    explicit AgentSingleInstance(QString name, QObject *parent = nullptr);

    // "qiro-print-agent-<uid>-<hash of session and data folder>". The data
    // folder keeps separate installations (and test homes) apart.
    static QString serverName(const QString &dataDir);

    // True when this process is the first instance and now listens; false
    // when a running instance took the show request.
    bool claimOrHandOver();
    const QString &name() const { return m_name; }

signals:
    void showRequested();

private:
    void onNewConnection();
    QString m_name;
    QLocalServer m_server;
};

} // namespace qiro::agent

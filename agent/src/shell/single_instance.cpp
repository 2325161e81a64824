#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace qiro::agent {

namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr qint64 kMaxMessageBytes = 256;

QString sessionKey() {
    // XDG_SESSION_ID names the login session; a display is the next best thing.
    for (const char *var : {"XDG_SESSION_ID", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const QByteArray value = qgetenv(var);
        if (!value.isEmpty()) return QString::fromLocal8Bit(value);
    }
    return QStringLiteral("console");
}

} // namespace

AgentSingleInstance::AgentSingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {
    connect(&m_server, &QLocalServer::newConnection, this, &AgentSingleInstance::onNewConnection);
}

QString AgentSingleInstance::serverName(const QString &dataDir) {
    const QByteArray key = sessionKey().toUtf8() + '\n' + QDir(dataDir).absolutePath().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("qiro-print-agent-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

bool AgentSingleInstance::claimOrHandOver() {
    // Two starts at the same moment must not both become the first instance.
    QLockFile lock(QDir::temp().filePath(m_name + QStringLiteral(".lock")));
    lock.setStaleLockTime(10000);
    lock.tryLock(kConnectTimeoutMs * 3);

    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        socket.write(QByteArray(kShowMessage) + '\n');
        socket.waitForBytesWritten(kConnectTimeoutMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
        return false;
    }
    // No one answered: a socket file left by a crashed instance may remain.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_name))
        qWarning("[AgentSingleInstance] cannot listen on %s: %s", qPrintable(m_name),
                 qPrintable(m_server.errorString()));
    return true;
}

void AgentSingleInstance::onNewConnection() {
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine().trimmed();
            if (line == kShowMessage) emit showRequested();
            socket->disconnectFromServer();
        });
    }
}

} // namespace qiro::agent

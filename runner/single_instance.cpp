#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <unistd.h>

namespace qiro::runner {

namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr int kMaxMessageBytes = 64 * 1024;

QString sessionKey() {
    // XDG_SESSION_ID names the login session; a display is the next best thing.
    for (const char *var : {"XDG_SESSION_ID", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const QByteArray value = qgetenv(var);
        if (!value.isEmpty()) return QString::fromLocal8Bit(value);
    }
    return QStringLiteral("console");
}
} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

QString SingleInstance::serverName() {
    const QByteArray digest =
        QCryptographicHash::hash(sessionKey().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("qiro-runner-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

bool SingleInstance::claimOrHandOver(const QStringList &arguments) {
    const QString name = serverName();
    // Two starts at the same moment must not both become the first instance.
    QLockFile lock(QDir::temp().filePath(name + QStringLiteral(".lock")));
    lock.setStaleLockTime(5000);
    lock.tryLock(kConnectTimeoutMs * 3);

    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        QJsonDocument doc(QJsonArray::fromStringList(arguments));
        QByteArray message = QByteArray(kShowMessage) + '\n' + doc.toJson(QJsonDocument::Compact) + '\n';
        socket.write(message);
        socket.waitForBytesWritten(kConnectTimeoutMs);
        socket.disconnectFromServer();
        return false;
    }
    // No one answered: a socket file left by a crashed instance may remain.
    QLocalServer::removeServer(name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name)) {
        qWarning("[SingleInstance] cannot listen on %s: %s", qPrintable(name), qPrintable(server_.errorString()));
    }
    return true;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            const QByteArray head = socket->readLine().trimmed();
            if (head != kShowMessage) {
                socket->abort();
                return;
            }
            QStringList args;
            if (socket->canReadLine()) {
                const auto doc = QJsonDocument::fromJson(socket->readLine());
                for (const auto &v : doc.array())
                    args << v.toString();
            }
            emit showRequested(args);
        });
    }
}

} // namespace qiro::runner

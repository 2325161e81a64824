#include "common/desktop/local_single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <unistd.h>

namespace qiro::common {

namespace {
constexpr int kConnectTimeoutMs = 2000;
constexpr qint64 kMaxMessageBytes = 64 * 1024;
// How long a connection waits for its answer.
constexpr int kAnswerTimeoutMs = 30000;
} // namespace

LocalSingleInstance::LocalSingleInstance(QString name, QByteArray showMessage, QObject *parent)
    : QObject(parent), name_(std::move(name)), showMessage_(std::move(showMessage)) {
    connect(&server_, &QLocalServer::newConnection, this, &LocalSingleInstance::onNewConnection);
}

QString LocalSingleInstance::sessionKey() {
    // XDG_SESSION_ID names the login session; a display is the next best thing.
    for (const char *var : {"XDG_SESSION_ID", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const QByteArray value = qgetenv(var);
        if (!value.isEmpty()) return QString::fromLocal8Bit(value);
    }
    return QStringLiteral("console");
}

QString LocalSingleInstance::serverName(const QString &prefix, const QByteArray &extra) {
    QByteArray key = sessionKey().toUtf8();
    if (!extra.isEmpty()) key += '\n' + extra;
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(::getuid()).arg(QString::fromLatin1(digest));
}

bool LocalSingleInstance::sendRequest(const QString &name, const QByteArray &showMessage,
                                      const QStringList &arguments) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    QByteArray message = showMessage + '\n';
    if (!arguments.isEmpty())
        message += QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
    socket.write(message);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

bool LocalSingleInstance::isAnswering(const QString &name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    socket.abort();
    return true;
}

bool LocalSingleInstance::claimOrHandOver(const QStringList &arguments) {
    // Two starts at the same moment must not both become the first instance.
    QLockFile lock(QDir::temp().filePath(name_ + QStringLiteral(".lock")));
    lock.setStaleLockTime(10000);
    lock.tryLock(kConnectTimeoutMs * 3);

    if (sendRequest(name_, showMessage_, arguments)) return false;
    // No one answered: a socket file left by a crashed instance may remain.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name_))
        qWarning("[SingleInstance] cannot listen on %s: %s", qPrintable(name_), qPrintable(server_.errorString()));
    return true;
}

void LocalSingleInstance::onNewConnection() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            // The sender writes the request in one piece: the show line, then
            // its arguments as one JSON line when it has any.
            if (!socket->canReadLine()) return;
            const QByteArray head = socket->readLine().trimmed();
            if (head != showMessage_) {
                socket->abort();
                return;
            }
            QStringList args;
            if (socket->canReadLine()) {
                for (const auto &v : QJsonDocument::fromJson(socket->readLine()).array())
                    args << v.toString();
            }
            const bool wantsAnswer =
                std::any_of(args.begin(), args.end(), [this](const QString &a) { return answered_.contains(a); });
            if (!wantsAnswer) {
                socket->disconnectFromServer();
                emit showRequested(args);
                return;
            }
            QPointer<QLocalSocket> open(socket);
            QTimer::singleShot(kAnswerTimeoutMs, socket, [open] {
                if (open) open->disconnectFromServer();
            });
            const Answer answer = [open](const QByteArray &line) {
                if (!open || open->state() != QLocalSocket::ConnectedState) return;
                open->write(line + '\n');
                open->flush();
                open->disconnectFromServer();
            };
            emit answerRequested(args, answer);
        });
    }
}

} // namespace qiro::common

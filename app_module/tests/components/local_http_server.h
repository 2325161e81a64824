/*
 * Answers requests from Qt signals, so a test must keep the event loop running while it waits for
 * a reply. Each connection's bytes gather until its header is complete; then the path is logged
 * and looked up among the registered answers. An answer is read at that moment, so it must be
 * registered before its request arrives.
 */
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// A tiny HTTP/1.1 server on 127.0.0.1 for image and tile tests: fixed
// answers by path, 404 otherwise, one request per connection.
class LocalHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        // The body with no length, then zeros for as long as the client reads.
        bool endless = false;
    };
    LocalHttpServer() {
        // Port 0 lets the system pick a free port, which url() reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    buffers_[s] += s->readAll();
                    const QByteArray &b = buffers_[s];
                    // A header may arrive in pieces; until its blank line comes, the bytes wait
                    // for the next readyRead.
                    if (!b.contains("\r\n\r\n")) return;
                    const QList<QByteArray> first = b.left(b.indexOf("\r\n")).split(' ');
                    // "GET /a.png?x=1 HTTP/1.1" gives "/a.png?x=1": a query is part of the lookup
                    // key.
                    const QByteArray path = first.size() > 1 ? first[1] : QByteArray("/");
                    paths_.append(QString::fromUtf8(path));
                    const Answer a = answers_.value(QString::fromUtf8(path), Answer{404, "text/plain", "not found"});
                    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) +
                                      (a.status == 200 ? " OK" : " Not Found") + "\r\nContent-Type: " + a.contentType;
                    if (!a.endless) head += "\r\nContent-Length: " + QByteArray::number(a.body.size());
                    head += "\r\nConnection: close\r\n\r\n";
                    // Ends the life of `b`, which refers into this hash.
                    buffers_.remove(s);
                    s->write(head + a.body);
                    if (a.endless) {
                        // Refilling only below 64 KiB queued keeps memory bounded however slowly
                        // the client reads.
                        QObject::connect(s, &QTcpSocket::bytesWritten, s, [s] {
                            if (s->bytesToWrite() < 65536) s->write(QByteArray(65536, '\0'));
                        });
                        return;
                    }
                    // Closes only after the queued bytes are written.
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    void answer(const QString &path, Answer a) { answers_[path] = std::move(a); }
    QString url(const QString &path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    const QStringList &paths() const { return paths_; }

private:
    QTcpServer server_;
    QHash<QString, Answer> answers_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    QStringList paths_;
};

#pragma once
// A CUPS scheduler of the test's own on 127.0.0.1: configuration, spool and
// logs in a temporary folder, queues made with lpadmin. Needs root (cupsd
// runs its jobs as user lp) and the cups package.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qiro::agent::test {

class CupsServer {
public:
    CupsServer() = default;
    ~CupsServer() { stop(); }
    CupsServer(const CupsServer &) = delete;
    CupsServer &operator=(const CupsServer &) = delete;

    // Empty when this machine can run one; otherwise why not.
    static QString unavailableReason();

    bool start(QString *error);
    void stop();

    quint16 port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString ippUri(const QString &queue) const;
    // A raw queue whose device is `deviceUri`.
    bool addQueue(const QString &name, const QString &deviceUri, QString *error);
    bool lpadmin(const QStringList &args, QString *error);
    QString errorLog() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace qiro::agent::test

#include "cups_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qiro::agent::test {

namespace {

QString findTool(const QString &name) {
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 p = probe.serverPort();
    probe.close();
    return p;
}

bool writeFile(const QString &path, const QByteArray &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

QString CupsServer::unavailableReason() {
    if (::geteuid() != 0) return QStringLiteral("cupsd needs root to run its jobs as user lp");
    if (findTool(QStringLiteral("cupsd")).isEmpty() || findTool(QStringLiteral("lpadmin")).isEmpty())
        return QStringLiteral("cupsd or lpadmin not installed (Debian package cups)");
    if (!::getpwnam("lp")) return QStringLiteral("no user lp");
    return {};
}

bool CupsServer::start(QString *error) {
    m_dir = std::make_unique<QTemporaryDir>();
    const QString root = m_dir->path();
    ::chmod(root.toUtf8().constData(), 0755);
    const passwd *lp = ::getpwnam("lp");
    const group *lpGroup = ::getgrnam("lp");
    for (const char *sub : {"root", "spool", "cache", "state", "tmp", "log"}) {
        const QString p = root + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(p);
        if (QByteArray(sub) != "root" && QByteArray(sub) != "log")
            ::chown(p.toUtf8().constData(), lp->pw_uid, lpGroup ? lpGroup->gr_gid : lp->pw_gid);
        ::chmod(p.toUtf8().constData(), 0775);
    }
    // cupsd answers TLS on its port with a self-signed certificate it makes
    // here on first use.
    const QString keychain = root + QStringLiteral("/root/ssl");
    QDir().mkpath(keychain);
    ::chown(keychain.toUtf8().constData(), 0, lpGroup ? lpGroup->gr_gid : lp->pw_gid);
    ::chmod(keychain.toUtf8().constData(), 0770);
    m_port = freePort();
    const QByteArray conf =
        QStringLiteral("Listen 127.0.0.1:%1\n"
                       "Browsing Off\n"
                       "BrowseLocalProtocols none\n"
                       "DefaultAuthType None\n"
                       "WebInterface No\n"
                       "LogLevel info\n"
                       "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                       "<Location /admin>\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
            .arg(m_port)
            .toUtf8();
    const QByteArray files = QStringLiteral("User lp\nGroup lp\n"
                                            "ServerRoot %1/root\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                            "StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/log/error_log\n"
                                            "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                            "Printcap %1/state/printcap\nFileDevice No\n")
                                 .arg(root)
                                 .toUtf8();
    if (!writeFile(root + QStringLiteral("/cupsd.conf"), conf) ||
        !writeFile(root + QStringLiteral("/cups-files.conf"), files)) {
        *error = QStringLiteral("cannot write the configuration");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(findTool(QStringLiteral("cupsd")),
                     {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                      QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    if (!m_process->waitForStarted(5000)) {
        *error = QStringLiteral("cupsd did not start: ") + m_process->errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (m_process->state() != QProcess::Running) {
            *error = QStringLiteral("cupsd ended: ") + QString::fromUtf8(m_process->readAll()) + errorLog();
            return false;
        }
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_port);
        if (s.waitForConnected(200)) return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("cupsd did not open its port: ") + errorLog();
    return false;
}

void CupsServer::stop() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}

QString CupsServer::ippUri(const QString &queue) const {
    return QStringLiteral("ipp://127.0.0.1:%1/printers/%2").arg(m_port).arg(queue);
}

bool CupsServer::lpadmin(const QStringList &args, QString *error) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(findTool(QStringLiteral("lpadmin")),
            QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1:%1").arg(m_port)} + args);
    if (!p.waitForFinished(15000) || p.exitCode() != 0) {
        *error = QStringLiteral("lpadmin failed: ") + QString::fromUtf8(p.readAll());
        return false;
    }
    return true;
}

bool CupsServer::addQueue(const QString &name, const QString &deviceUri, QString *error) {
    return lpadmin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri}, error);
}

QString CupsServer::errorLog() const {
    if (!m_dir) return {};
    QFile f(m_dir->path() + QStringLiteral("/log/error_log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace qiro::agent::test

#include "shell/launch_at_logon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace qiro::agent {

XdgAutostart::XdgAutostart(QString executable, QString configHome)
    : m_executable(std::move(executable)), m_configHome(std::move(configHome)) {
    if (m_configHome.isEmpty()) m_configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString XdgAutostart::filePath() const {
    return QDir(m_configHome).filePath(QStringLiteral("autostart/qiro-print-agent.desktop"));
}

QString XdgAutostart::quoteExecArgument(const QString &argument) {
    // Desktop Entry rules: inside double quotes, ", `, $ and \ take a
    // backslash; a literal % is written %% (field codes).
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QString XdgAutostart::desktopEntry(const QString &executable) {
    // The file format escapes backslashes once more on top of the Exec
    // quoting.
    QString exec = quoteExecArgument(executable) + QStringLiteral(" --minimized");
    exec.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Qiro Print Agent\n"
                          "Name[fa]=عامل چاپ کیرو\n"
                          "Comment=Prints the venue's receipts and kitchen tickets\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec);
}

bool XdgAutostart::isEnabled() const { return QFile::exists(filePath()); }

bool XdgAutostart::isCurrent() const {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    return QString::fromUtf8(file.readAll()) == desktopEntry(m_executable);
}

void XdgAutostart::setEnabled(bool enabled) {
    const QString path = filePath();
    if (!enabled) {
        if (QFile::exists(path) && !QFile::remove(path))
            throw std::runtime_error(("Cannot remove " + path).toStdString());
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error(("Cannot create the folder of " + path).toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
    file.write(desktopEntry(m_executable).toUtf8());
    if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
}

} // namespace qiro::agent

/*
 * Builds one program's desktop entry as text and keeps it as a file under the autostart folder of
 * the configuration home. The constructor settles that folder once, and each file operation
 * derives its path from it. Writing and checking both go through render(), so the entry compared
 * is the entry that would be written.
 */
#include "common/desktop/xdg_autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace qiro::common {

XdgAutostartEntry::XdgAutostartEntry(Desktop desktop, QString configHome)
    : desktop_(std::move(desktop)), configHome_(std::move(configHome)) {
    if (configHome_.isEmpty()) configHome_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString XdgAutostartEntry::filePath() const {
    return QDir(configHome_).filePath(QStringLiteral("autostart/") + desktop_.fileName);
}

// The backslashes go in character by character and the percent signs are doubled afterwards over
// the whole text, so neither step disturbs the other. The argument a$b 5% becomes "a\$b 5%%",
// outer quotes included.
QString XdgAutostartEntry::quoteExecArgument(const QString &argument) {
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

// The executable is quoted even when it is a plain word, and an empty argument becomes "" so that
// it keeps its place. After the last step the quoted "a\$b" stands in the file as "a\\$b".
QString XdgAutostartEntry::execLine(const QString &executable, const QStringList &arguments) {
    QString exec = quoteExecArgument(executable);
    for (const QString &argument : arguments) {
        // Plain words stay bare ("--minimized"); anything else is quoted.
        bool plain = !argument.isEmpty();
        for (const QChar c : argument)
            plain = plain && (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'=' || c == u'.' || c == u'/');
        exec += u' ' + (plain ? argument : quoteExecArgument(argument));
    }
    // The file format escapes backslashes once more on top of the Exec quoting.
    exec.replace(u'\\', QStringLiteral("\\\\"));
    return exec;
}

QString XdgAutostartEntry::render(const Desktop &d) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\n").arg(d.name);
    // Both values go in with one arg() call, so a %2 inside the locale is not taken for a
    // placeholder.
    for (const auto &[locale, name] : d.localizedNames)
        text += QStringLiteral("Name[%1]=%2\n").arg(locale, name);
    if (!d.comment.isEmpty()) text += QStringLiteral("Comment=%1\n").arg(d.comment);
    text += QStringLiteral("Exec=%1\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
                .arg(execLine(d.executable, d.arguments));
    return text;
}

bool XdgAutostartEntry::exists() const { return QFile::exists(filePath()); }

std::optional<QString> XdgAutostartEntry::read() const {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// A missing or unreadable file reads as nullopt, which equals no text, so it counts as not
// current.
bool XdgAutostartEntry::isCurrent() const { return read() == render(desktop_); }

void XdgAutostartEntry::write() const { writeText(render(desktop_)); }

void XdgAutostartEntry::writeText(const QString &text) const {
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error(("Cannot create the folder of " + path).toStdString());
    // QSaveFile writes to a temporary file and commit() renames it over the old one, so a failure
    // leaves the previous entry whole. A failed write also makes commit() fail.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
    file.write(text.toUtf8());
    if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
}

void XdgAutostartEntry::remove() const {
    const QString path = filePath();
    if (QFile::exists(path) && !QFile::remove(path)) throw std::runtime_error(("Cannot remove " + path).toStdString());
}

} // namespace qiro::common

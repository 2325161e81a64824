#include "core/platform/autostart/desktop_autostart_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <stdexcept>

namespace qiro::app {

namespace {

void logLine(const QString &line) { qDebug().noquote() << QStringLiteral("[DesktopAutostartService] ") + line; }

QString entryFileName(const QString &appName) {
    QString name = appName.toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    name.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
    return (name.isEmpty() ? QStringLiteral("qiro-vendor") : name) + QStringLiteral(".desktop");
}

// The Exec value as written in the file (file-level backslash escapes undone).
QString unescapeFileValue(const QString &value) {
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size() && value[i + 1] == u'\\') ++i;
        out += value[i];
    }
    return out;
}

// The Exec quoting of one argument undone.
QString unquoteExec(const QString &quoted) {
    QString out;
    for (int i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == u'\\' && i + 1 < quoted.size()) ++i;
        out += quoted[i];
    }
    return out.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace

std::optional<QString> migrateStartupExec(const QString &entryExec, const QString &executablePath,
                                          const QStringList &formerNames) {
    const QString value = unescapeFileValue(entryExec);
    const QString folder = QFileInfo(executablePath).absolutePath();
    for (const QString &former : formerNames) {
        const QString oldPath = QDir(folder).filePath(former);
        qsizetype matched = -1;
        const QString quoted = common::XdgAutostartEntry::quoteExecArgument(oldPath);
        if (value.startsWith(quoted, Qt::CaseInsensitive)) {
            matched = quoted.size();
        } else if (value.startsWith(oldPath, Qt::CaseInsensitive)) {
            matched = oldPath.size();
        } else if (value.startsWith(u'"')) {
            // A quoted path with other escapes: compare what it means.
            const qsizetype close = value.indexOf(QRegularExpression(QStringLiteral("(?<!\\\\)\"")), 1);
            if (close > 0 && unquoteExec(value.mid(1, close - 1)).compare(oldPath, Qt::CaseInsensitive) == 0)
                matched = close + 1;
        }
        if (matched < 0) continue;
        if (matched < value.size() && !value[matched].isSpace()) continue;
        QString rewritten = common::XdgAutostartEntry::execLine(executablePath, {});
        return rewritten + unescapeFileValue(value.mid(matched)).replace(u'\\', QStringLiteral("\\\\"));
    }
    return std::nullopt;
}

QStringList DesktopAutostartService::formerExecutableNames() {
    // The program's name before it became "Qiro", then that of the early
    // development builds.
    return {QStringLiteral("qiro_vendor"), QStringLiteral("qiro_vendor_app")};
}

DesktopAutostartService::DesktopAutostartService(Options options) : options_(std::move(options)) {}

QString DesktopAutostartService::filePath() const { return entry_ ? entry_->filePath() : QString(); }

void DesktopAutostartService::initialize() {
    try {
        // A display name left unset reads back as the bare application name: the product's name then.
        const QString display = QGuiApplication::applicationDisplayName();
        const bool displaySet = display != QCoreApplication::applicationName();
        appName_ = options_.appName ? *options_.appName : (displaySet ? display : QString());
        if (appName_.trimmed().isEmpty()) appName_ = QStringLiteral("Qiro Vendor");
        QString executable = options_.executablePath;
        if (executable.isEmpty()) executable = QCoreApplication::applicationFilePath();
        if (executable.isEmpty()) throw std::runtime_error("the running program's path is unknown");
        const QString resolved = QFileInfo(executable).canonicalFilePath();
        if (!resolved.isEmpty()) executable = resolved;

        common::XdgAutostartEntry::Desktop desktop;
        desktop.fileName = entryFileName(appName_);
        desktop.name = appName_;
        desktop.comment = QStringLiteral("Restaurant and café back office");
        desktop.executable = executable;
        desktop.arguments = {QStringLiteral("--minimized")};
        auto entry = std::make_unique<common::XdgAutostartEntry>(desktop, options_.configHome);

        if (QFileInfo(executable).fileName().toLower() == QLatin1String("qiro")) {
            try {
                if (const auto text = entry->read()) {
                    QStringList lines = text->split(u'\n');
                    bool changed = false;
                    for (QString &line : lines) {
                        if (!line.startsWith(QStringLiteral("Exec="))) continue;
                        if (auto exec = migrateStartupExec(line.mid(5), executable, formerExecutableNames())) {
                            line = QStringLiteral("Exec=") + *exec;
                            changed = true;
                        }
                    }
                    if (changed) entry->writeText(lines.join(u'\n'));
                }
            } catch (const std::exception &e) {
                logLine(QStringLiteral("Startup migration error: ") + QString::fromUtf8(e.what()));
            }
        }
        // Only prepared: the entry is neither added nor removed here.
        entry_ = std::move(entry);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Init error: ") + QString::fromUtf8(e.what()));
    }
}

bool DesktopAutostartService::isEnabled() const {
    if (!entry_) return false;
    try {
        return entry_->exists();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("isEnabled error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool DesktopAutostartService::setEnabled(bool enabled) {
    if (!entry_) return false;
    try {
        if (enabled)
            entry_->write();
        else
            entry_->remove();
        return isEnabled();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("setEnabled error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace qiro::app

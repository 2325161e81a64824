/*
 * Gates a detached process start behind a chain of file tests. launch() runs check() afresh on
 * each call and hands the starter the resolved path from the verdict, not the path it was given.
 * The first test that fails ends check() with a reason, which launch() logs.
 */
#include "core/services/print_agent_launcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace qiro::app {

PrintAgentLauncher::PrintAgentLauncher(Starter starter) : starter_(std::move(starter)) {
    // An empty std::function would throw when called, so launch() relies on this default being set
    // here.
    if (!starter_) {
        starter_ = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

PrintAgentLauncher::Check PrintAgentLauncher::check(const QString &path) {
    Check out;
    if (path.trimmed().isEmpty()) {
        out.reason = QStringLiteral("no path");
        return out;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        out.reason = QStringLiteral("does not exist");
        return out;
    }
    // Links are resolved before the tests below, so they and the start use the same name; the
    // result is empty if the file has vanished since exists().
    out.canonicalPath = info.canonicalFilePath();
    struct stat st {};
    if (out.canonicalPath.isEmpty() || ::stat(QFile::encodeName(out.canonicalPath).constData(), &st) != 0) {
        out.reason = QStringLiteral("cannot be read");
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.reason = QStringLiteral("is not a regular file");
        return out;
    }
    if (::access(QFile::encodeName(out.canonicalPath).constData(), X_OK) != 0) {
        out.reason = QStringLiteral("is not executable");
        return out;
    }
    // Mode 0775 is refused for its group write bit, while 0755 passes.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        out.reason = QStringLiteral("is writable by other users");
        return out;
    }
    // Uid 0 passes too, so an agent installed by root starts for an ordinary user.
    if (st.st_uid != ::getuid() && st.st_uid != 0) {
        out.reason = QStringLiteral("belongs to another user, who can change it");
        return out;
    }
    out.ok = true;
    return out;
}

bool PrintAgentLauncher::launch(const QString &path) const {
    const Check verdict = check(path);
    if (!verdict.ok) {
        qWarning().noquote() << QStringLiteral("[PrintAgentLauncher] not starting %1: %2").arg(path, verdict.reason);
        return false;
    }
    if (!starter_(verdict.canonicalPath, {QStringLiteral("--minimized")})) {
        qWarning().noquote() << QStringLiteral("[PrintAgentLauncher] could not start %1").arg(verdict.canonicalPath);
        return false;
    }
    qInfo().noquote() << QStringLiteral("[PrintAgentLauncher] started %1").arg(verdict.canonicalPath);
    return true;
}

QString PrintAgentLauncher::defaultExecutablePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qiro_print_agent"));
}

} // namespace qiro::app

#include "lib/env_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qiro::agent {

QString envFileName() {
    const QString name = qEnvironmentVariable("ENV_FILE").trimmed();
    return name.isEmpty() ? QStringLiteral(".env.prod") : name;
}

QStringList envFileCandidates(const QString &fileName, const QString &executableDir, const QString &workingDir) {
    QStringList out;
    if (!executableDir.isEmpty()) out << QDir(executableDir).filePath(fileName);
    out << QDir(workingDir).filePath(fileName);
    out << QDir(QDir(workingDir).filePath(QStringLiteral("dev"))).filePath(fileName);
    return out;
}

EnvFileLoad loadEnvFile(const QStringList &candidates) {
    EnvFileLoad result;
    for (const QString &candidate : candidates) {
        if (!QFileInfo(candidate).isFile()) continue;
        QFile file(candidate);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        result.path = candidate;
        static const QRegularExpression nameRule(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        while (!file.atEnd()) {
            QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            if (line.startsWith(QLatin1String("export "))) line = line.mid(7).trimmed();
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0) continue;
            const QString name = line.left(eq).trimmed();
            QString value = line.mid(eq + 1).trimmed();
            if (!nameRule.match(name).hasMatch()) continue;
            if (value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"')) ||
                                      (value.startsWith(u'\'') && value.endsWith(u'\''))))
                value = value.mid(1, value.size() - 2);
            if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
                result.kept << name;
                continue;
            }
            qputenv(name.toLocal8Bit().constData(), value.toUtf8());
            result.applied << name;
        }
        break;
    }
    return result;
}

EnvFileLoad loadEnvFile() {
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return loadEnvFile(envFileCandidates(envFileName(), exeDir, QDir::currentPath()));
}

} // namespace qiro::agent

#pragma once

// The agent's environment file: fills in the process environment before
// anything reads it, never replacing a variable that is already set.

#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::agent {

// The file's name: ENV_FILE, else ".env.prod".
QString envFileName();
// Where it is looked for, in order: beside the executable, the working
// directory, then the development folder "dev" under the working directory.
QStringList envFileCandidates(const QString &fileName, const QString &executableDir, const QString &workingDir);

struct EnvFileLoad {
    std::optional<QString> path; // the file loaded, if any
    QStringList applied;         // names set from it
    QStringList kept;            // names already set in the environment
};

// Loads the first existing candidate. Lines are NAME=VALUE; blank lines and
// lines starting with "#" are skipped, an "export " prefix is allowed, and a
// value in matching single or double quotes loses them.
EnvFileLoad loadEnvFile(const QStringList &candidates);
EnvFileLoad loadEnvFile(); // the candidates of this process

} // namespace qiro::agent

#pragma once

#include <QString>

namespace qiro::app {

// A branch's name after a text that would put "شعبه" before it: names such as
// "شعبه مرکزی" already carry the word, and "شعبه شعبه مرکزی" reads as a slip.
inline QString branchPhrase(const QString &name) {
    static const QString word = QStringLiteral("شعبه");
    const QString trimmed = name.trimmed();
    if (trimmed.startsWith(word) && (trimmed.size() == word.size() || trimmed.at(word.size()).isSpace() ||
                                     trimmed.at(word.size()) == QChar(0x200C)))
        return trimmed;
    return word + QLatin1Char(' ') + trimmed;
}

} // namespace qiro::app

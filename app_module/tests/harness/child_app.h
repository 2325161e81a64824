#pragma once

// This test program run again as a child (an app killed and started again),
// driven by lines: the child writes what it reached on its standard output,
// the test writes commands to its standard input.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace apptest {

struct ChildApp {
    QProcess process;
    QByteArray out;

    // Runs this program with `args`; its errors go to the test's own.
    void start(const QStringList &args) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        process.start(QCoreApplication::applicationFilePath(), args);
    }
    // Whether the child wrote `line` within `ms`; false at once when it ended without.
    bool waitFor(const QByteArray &line, int ms = 90000) {
        return QTest::qWaitFor([&] { return out.contains(line) || process.state() == QProcess::NotRunning; }, ms) &&
               out.contains(line);
    }
    // The rest of the first line that holds `word`, after it.
    QByteArray lineAfter(const QByteArray &word) const {
        const qsizetype at = out.indexOf(word);
        if (at < 0) return {};
        const qsizetype end = out.indexOf('\n', at);
        return out.mid(at + word.size(), end < 0 ? -1 : end - at - word.size()).trimmed();
    }
    void send(const char *line) { process.write(QByteArray(line) + '\n'); }
};

} // namespace apptest

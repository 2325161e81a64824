#pragma once

// Process logging through Qt's message handler. Each line reads
// "[2024-05-01 10:20:30 INFO target] message" (local time), passes redact()
// and goes to every sink.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace qiro::common::log {

inline constexpr qint64 kDefaultMaxFileBytes = 5242880;

class Sink {
public:
    virtual ~Sink() = default;
    // `line` has no trailing newline.
    virtual void write(const QString &line) = 0;
};

class StderrSink final : public Sink {
public:
    void write(const QString &line) override;
};

// Appends to <folder>/<name>. When a line would take the file past maxBytes,
// the file becomes <name>.1 (older ones shift to .2 ... .keep; the oldest is
// dropped) and a new file starts.
class RotatingFileSink final : public Sink {
public:
    RotatingFileSink(QString folder, QString name, qint64 maxBytes = kDefaultMaxFileBytes, int keep = 5);
    ~RotatingFileSink() override;
    void write(const QString &line) override;
    QString filePath() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

struct Options {
    // Used for messages without a logging category ("default").
    QString target = QStringLiteral("qiro");
    QtMsgType minLevel = QtDebugMsg;
    bool toStderr = true;
    // When set, a RotatingFileSink on <fileFolder>/<fileName>.
    QString fileFolder;
    QString fileName = QStringLiteral("agent.log");
    qint64 maxFileBytes = kDefaultMaxFileBytes;
    int keepFiles = 5;
    std::vector<std::shared_ptr<Sink>> extraSinks;
};

// Installs the handler (replacing a previous install). Thread-safe writes.
void install(const Options &options);
// Restores the handler that was active before the first install().
void uninstall();

// Replaces bearer tokens and the JSON string values of token, secret,
// password, key, refresh_token, device_secret and access_token with
// "[REDACTED]".
QString redact(QString text);

// A value from outside (a peer's header, query or body) as it goes into a
// log line: in double quotes, with quotes, backslashes and control
// characters (newlines too) escaped, cut after `maxChars` characters. A peer
// can then neither end the line nor make one of its own.
QString quoted(QStringView text, qsizetype maxChars = 200);

// "ERROR", "WARN", "INFO", "DEBUG".
QString levelName(QtMsgType type);
// One line without newline; the message is redacted.
QString formatLine(QtMsgType type, const QString &target, const QString &message,
                   const QDateTime &localTime = QDateTime::currentDateTime());

} // namespace qiro::common::log

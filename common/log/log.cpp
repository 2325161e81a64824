/*
 * Turns Qt's log messages into redacted single lines and writes them to a set of sinks. install()
 * publishes the sinks and settings as one shared config and puts messageHandler in place. Each
 * message copies the config pointer under a short lock, is formatted without a lock, then is
 * written under a second one. uninstall() puts the earlier handler back and drops the config.
 */
#include "common/log/log.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <limits>

namespace qiro::common::log {

namespace {

// QtMsgType does not number its levels by severity (QtInfoMsg has the highest value), so levels
// are compared through this ranking instead of directly.
int severity(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return 0;
    case QtInfoMsg: return 1;
    case QtWarningMsg: return 2;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 4;
    }
    return 4;
}

using SinkList = std::vector<std::shared_ptr<Sink>>;

// What a line is written with, replaced whole by install(): a line formats
// with the copy it took, outside every lock.
struct HandlerConfig {
    QString target;
    QtMsgType minLevel = QtDebugMsg;
    SinkList sinks;
};

struct HandlerState {
    // Guards the fields below; held only to copy or replace them.
    QMutex mutex;
    bool installed = false;
    QtMessageHandler previous = nullptr;
    // Null before install() and after uninstall(); messages are then dropped.
    std::shared_ptr<const HandlerConfig> config;
    // Held while the sinks write one line, so the lines of all threads reach
    // every sink whole and in one order. The line is ready before it is
    // taken: the agent's threads log every job, and a lock held across the
    // formatting (time zone, redaction, encoding) kept them waiting.
    QMutex writeMutex;
};

// Built on first use, so a message logged during static initialization already finds it.
HandlerState &handlerState() {
    static HandlerState state;
    return state;
}

// One flag per thread, so a thread busy writing does not divert the messages of the others.
thread_local bool t_inHandler = false;

QString lineText(QtMsgType type, const QString &target, const QString &message, const QString &stamp) {
    // The arguments go in through a single arg() call, so a "%1" inside the message is not taken
    // for a placeholder.
    return QStringLiteral("[%1 %2 %3] %4").arg(stamp, levelName(type), target, redact(message));
}

// "yyyy-MM-dd HH:mm:ss" of the local time now. Qt's local time looks the zone
// up again on every call; the text changes once a second, so each thread
// keeps the last one (as plain bytes: a line logged while the program ends
// may come after the thread's objects are gone).
QString localStamp() {
    struct Cached {
        // No real time has this value, so a thread's first call fills the cache.
        qint64 second = std::numeric_limits<qint64>::min();
        // Exactly as long as "2024-05-01 10:20:30", with no terminating zero; readers must pass
        // the length.
        char text[19] = {};
    };
    thread_local Cached cached;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != cached.second) {
        const QByteArray text =
            QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        // A text of another length does not fit the buffer, so it is returned without being
        // cached.
        if (text.size() != qsizetype(sizeof cached.text)) return QString::fromLatin1(text);
        std::memcpy(cached.text, text.constData(), sizeof cached.text);
        cached.second = second;
    }
    return QString::fromLatin1(cached.text, qsizetype(sizeof cached.text));
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    HandlerState &state = handlerState();
    if (t_inHandler) {
        // A sink logged while writing: do not recurse into the sinks.
        std::fprintf(stderr, "%s\n", redact(message).toUtf8().constData());
        return;
    }
    // Set before writeMutex is taken: the mutex is not recursive, so a sink that logs would
    // otherwise wait for a lock its own thread holds.
    t_inHandler = true;
    std::shared_ptr<const HandlerConfig> config;
    {
        QMutexLocker lock(&state.mutex);
        // The copied pointer keeps the config and its sinks alive for this line, even if install()
        // or uninstall() swaps them meanwhile.
        config = state.config;
    }
    if (config && !config->sinks.empty() && severity(type) >= severity(config->minLevel)) {
        // Qt gives plain qDebug() and similar calls the category "default"; those and a null
        // category take the configured target.
        const bool hasCategory = context.category && qstrcmp(context.category, "default") != 0;
        const QString target = hasCategory ? QString::fromUtf8(context.category) : config->target;
        const QString line = lineText(type, target, message, localStamp());
        QMutexLocker lock(&state.writeMutex);
        for (const auto &sink : config->sinks)
            sink->write(line);
    }
    t_inHandler = false;
}

} // namespace

void StderrSink::write(const QString &line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

struct RotatingFileSink::Impl {
    // Guards the file and its size, so write() does not depend on the handler's lock.
    QMutex mutex;
    QString folder;
    QString name;
    qint64 maxBytes;
    int keep;
    QFile file;
    // Length of the open file, set by open() and advanced by write(), which compares it with the
    // limit.
    qint64 size = 0;

    // Index 0 is the current file, such as "agent.log"; index 2 is "agent.log.2".
    QString path(int index) const {
        const QString base = QDir(folder).filePath(name);
        return index == 0 ? base : QStringLiteral("%1.%2").arg(base).arg(index);
    }

    bool open(QIODevice::OpenMode mode) {
        QDir().mkpath(folder);
        file.setFileName(path(0));
        // WriteOnly alone would truncate; Append keeps what an earlier run wrote, and size then
        // starts at the existing length.
        if (!file.open(mode | QIODevice::WriteOnly)) return false;
        size = file.size();
        return true;
    }

    void rotate() {
        // Closed first, because a QFile has to be closed before it is named and opened again.
        file.close();
        if (keep <= 0) {
            QFile::remove(path(0));
        } else {
            QFile::remove(path(keep));
            // Goes from old to new because QFile::rename does not overwrite. With keep = 3: .3 is
            // removed, .2 becomes .3, .1 becomes .2, then the current file becomes .1.
            for (int i = keep - 1; i >= 1; --i)
                QFile::rename(path(i), path(i + 1));
            QFile::rename(path(0), path(1));
        }
        // Truncate makes the new file start empty even if the old one could not be moved away.
        open(QIODevice::Truncate);
    }
};

RotatingFileSink::RotatingFileSink(QString folder, QString name, qint64 maxBytes, int keep)
    : d(std::make_unique<Impl>()) {
    d->folder = std::move(folder);
    d->name = std::move(name);
    d->maxBytes = maxBytes > 0 ? maxBytes : kDefaultMaxFileBytes;
    d->keep = keep;
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
RotatingFileSink::~RotatingFileSink() = default;

void RotatingFileSink::write(const QString &line) {
    QMutexLocker lock(&d->mutex);
    const QByteArray bytes = line.toUtf8() + '\n';
    // The file is opened by the first line. If that fails the line is lost, and the next one tries
    // again.
    if (!d->file.isOpen() && !d->open(QIODevice::Append)) return;
    // With maxBytes 100 and size 90, a line of 10 bytes including its newline still fits and one
    // of 11 rotates. An empty file is not rotated, so a line longer than the limit is written
    // whole.
    if (d->size > 0 && d->size + bytes.size() > d->maxBytes) d->rotate();
    // rotate() may have failed to open the new file.
    if (!d->file.isOpen()) return;
    const qint64 written = d->file.write(bytes);
    d->file.flush();
    if (written > 0) d->size += written;
}

QString RotatingFileSink::filePath() const { return d->path(0); }

void install(const Options &options) {
    HandlerState &state = handlerState();
    std::vector<std::shared_ptr<Sink>> sinks;
    if (options.toStderr) sinks.push_back(std::make_shared<StderrSink>());
    if (!options.fileFolder.isEmpty())
        sinks.push_back(std::make_shared<RotatingFileSink>(options.fileFolder, options.fileName, options.maxFileBytes,
                                                           options.keepFiles));
    sinks.insert(sinks.end(), options.extraSinks.begin(), options.extraSinks.end());
    auto config = std::make_shared<HandlerConfig>();
    config->target = options.target;
    config->minLevel = options.minLevel;
    config->sinks = std::move(sinks);
    {
        QMutexLocker lock(&state.mutex);
        // Published before the handler goes in, so the first message already finds its sinks.
        state.config = std::move(config);
    }
    QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    QMutexLocker lock(&state.mutex);
    // Only the first install keeps the earlier handler; a repeated one gets messageHandler itself
    // back, and uninstall() would then restore that.
    if (!state.installed) {
        state.previous = previous;
        state.installed = true;
    }
}

void uninstall() {
    HandlerState &state = handlerState();
    QMutexLocker lock(&state.mutex);
    if (!state.installed) return;
    // A null previous handler makes Qt return to its default one.
    qInstallMessageHandler(state.previous);
    state.installed = false;
    state.previous = nullptr;
    state.config.reset();
}

QString redact(QString text) {
    static const QRegularExpression bearer(QStringLiteral(R"(\b(bearer)\s+[A-Za-z0-9\-._~+/=]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QString keys = QStringLiteral("token|secret|password|key|refresh_token|device_secret|access_token");
    // The quotes on both sides match whole keys only, so "token_count" is left alone. The value
    // pattern steps over escaped quotes to reach the closing one: {"token":"a\"b"} becomes
    // {"token":"[REDACTED]"}.
    static const QRegularExpression plain(QStringLiteral(R"re(("(?:%1)"\s*:\s*)"(?:[^"\\]|\\.)*")re").arg(keys),
                                          QRegularExpression::CaseInsensitiveOption);
    // The same inside a quoted string, as QDebug prints it: {\"token\":\"abc\"}
    static const QRegularExpression escaped(
        QStringLiteral(R"re((\\"(?:%1)\\"\s*:\s*)\\"(?:[^"\\]|\\\\|\\[^"])*\\")re").arg(keys),
        QRegularExpression::CaseInsensitiveOption);
    // A cheap search that spares the regular expressions on lines they cannot match.
    if (text.contains(QLatin1Char('"'))) {
        text.replace(plain, QStringLiteral(R"re(\1"[REDACTED]")re"));
        text.replace(escaped, QStringLiteral(R"re(\1\"[REDACTED]\")re"));
    }
    if (text.contains(QLatin1String("bearer"), Qt::CaseInsensitive))
        text.replace(bearer, QStringLiteral("\\1 [REDACTED]"));
    return text;
}

QString levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return QStringLiteral("DEBUG");
    case QtInfoMsg: return QStringLiteral("INFO");
    case QtWarningMsg: return QStringLiteral("WARN");
    case QtCriticalMsg:
    case QtFatalMsg: return QStringLiteral("ERROR");
    }
    return QStringLiteral("ERROR");
}

QString formatLine(QtMsgType type, const QString &target, const QString &message, const QDateTime &localTime) {
    return lineText(type, target, message, localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString quoted(QStringView text, qsizetype maxChars) {
    QString out;
    out.reserve(std::min(text.size(), maxChars) + 8);
    out += u'"';
    qsizetype taken = 0;
    for (const QChar c : text) {
        // Counts characters of the input, not of the escaped output. With maxChars 3, "abcdef"
        // gives "abc..." while "abc" ends the loop without dots.
        if (taken++ >= maxChars) {
            out += QStringLiteral("...");
            break;
        }
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            // Backslashes are escaped too, so a backslash and "n" in the input stay distinct from
            // a real newline.
            out += u'\\';
            out += c;
        } else if (u == u'\n') {
            out += QStringLiteral("\\n");
        } else if (u == u'\r') {
            out += QStringLiteral("\\r");
        } else if (u == u'\t') {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || u == 0x85) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace qiro::common::log

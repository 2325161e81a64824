#pragma once

// One instance of a program per user session. The first start listens on a
// local socket (user-only access); a later start sends it a show request
// with its arguments and steps back. A lock file keeps two starts at the
// same moment from both becoming the first.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace qiro::common {

class LocalSingleInstance : public QObject {
    Q_OBJECT
public:
    // `showMessage`: the first line of a show request; other lines are refused.
    LocalSingleInstance(QString name, QByteArray showMessage, QObject *parent = nullptr);

    // The login session's key: XDG_SESSION_ID, else the display, else "console".
    static QString sessionKey();
    // "<prefix>-<uid>-<16 hex digits of SHA-256 over the session and `extra`>".
    static QString serverName(const QString &prefix, const QByteArray &extra = {});

    // True when this process is the first instance and now listens; false
    // when a running instance took the show request.
    bool claimOrHandOver(const QStringList &arguments = {});
    // Sends a show request to the instance listening on `name`, as a later
    // start does; false when none listens there.
    static bool sendRequest(const QString &name, const QByteArray &showMessage, const QStringList &arguments = {});
    // Whether an instance listens on `name` (a connection that sends nothing).
    static bool isAnswering(const QString &name);
    const QString &name() const { return name_; }
    bool isListening() const { return server_.isListening(); }
    // Requests carrying one of these arguments keep their connection open and
    // come as answerRequested instead of showRequested.
    void setAnsweredArguments(QStringList arguments) { answered_ = std::move(arguments); }
    using Answer = std::function<void(const QByteArray &line)>;

signals:
    void showRequested(const QStringList &arguments);
    // `answer` writes one line back and closes the connection; unanswered, the
    // connection closes after a while and the asker hears nothing.
    void answerRequested(const QStringList &arguments, const qiro::common::LocalSingleInstance::Answer &answer);

private:
    void onNewConnection();
    QString name_;
    QByteArray showMessage_;
    QStringList answered_;
    QLocalServer server_;
};

} // namespace qiro::common

#pragma once

// A response body written over time: each write() goes out as one chunk
// ("Transfer-Encoding: chunked"), finish() ends the body. Writes made before the
// server has sent the head are kept and sent with it. For server-sent events
// use sendEvent(). Lives on the server's thread.

#include <QByteArray>
#include <QList>
#include <QObject>

namespace qiro::common::http {

namespace detail {
class StreamSink {
public:
    virtual ~StreamSink() = default;
    virtual void writeStreamChunk(const QByteArray &data) = 0;
    virtual void endStream() = 0;
    virtual void abortStream() = 0;
};
} // namespace detail

class HttpStream : public QObject {
    Q_OBJECT
public:
    explicit HttpStream(QObject *parent = nullptr);
    ~HttpStream() override;

    // False once the stream is finished, aborted or the peer has gone.
    bool write(const QByteArray &data);
    // One event: "event:" and "id:" lines when given, one "data:" line per
    // line of `data`, then an empty line.
    bool sendEvent(const QByteArray &data, const QByteArray &event = {}, const QByteArray &id = {});
    // ": text" line; keeps idle connections alive.
    bool sendComment(const QByteArray &text);
    // Ends the body; the connection goes on with its next request.
    void finish();
    // Cuts the connection without ending the body, once what was written is out.
    void abort();

    bool isOpen() const { return m_state == State::Pending || m_state == State::Attached; }

    // Used by the server.
    void attach(detail::StreamSink *sink);
    void detach();

Q_SIGNALS:
    // Finished, aborted or the peer went away.
    void closed();

private:
    enum class State { Pending, Attached, Finished, Closed };
    void markClosed(State state);

    State m_state = State::Pending;
    detail::StreamSink *m_sink = nullptr;
    QList<QByteArray> m_pending;
    bool m_finishRequested = false;
    bool m_abortRequested = false;
};

} // namespace qiro::common::http

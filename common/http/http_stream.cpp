#include "common/http/http_stream.h"

namespace qiro::common::http {

HttpStream::HttpStream(QObject *parent) : QObject(parent) {}

HttpStream::~HttpStream() = default;

bool HttpStream::write(const QByteArray &data) {
    if (!isOpen() || m_finishRequested || m_abortRequested) return false;
    if (data.isEmpty()) return true; // an empty chunk would end the body
    if (m_state == State::Pending)
        m_pending.append(data);
    else
        m_sink->writeStreamChunk(data);
    return true;
}

bool HttpStream::sendEvent(const QByteArray &data, const QByteArray &event, const QByteArray &id) {
    QByteArray text;
    if (!event.isEmpty()) text += "event: " + event + '\n';
    if (!id.isEmpty()) text += "id: " + id + '\n';
    QByteArray normalized = data;
    normalized.replace("\r\n", "\n");
    normalized.replace('\r', '\n');
    for (const QByteArray &line : normalized.split('\n'))
        text += "data: " + line + '\n';
    text += '\n';
    return write(text);
}

bool HttpStream::sendComment(const QByteArray &text) { return write(": " + text + "\n\n"); }

void HttpStream::finish() {
    if (!isOpen() || m_finishRequested || m_abortRequested) return;
    if (m_state == State::Pending) {
        m_finishRequested = true;
        return;
    }
    detail::StreamSink *sink = m_sink;
    markClosed(State::Finished);
    sink->endStream();
}

void HttpStream::abort() {
    if (!isOpen() || m_abortRequested) return;
    if (m_state == State::Pending) {
        m_abortRequested = true;
        return;
    }
    detail::StreamSink *sink = m_sink;
    markClosed(State::Closed);
    sink->abortStream();
}

void HttpStream::attach(detail::StreamSink *sink) {
    if (m_state != State::Pending) return;
    m_sink = sink;
    m_state = State::Attached;
    const QList<QByteArray> pending = std::exchange(m_pending, {});
    for (const QByteArray &chunk : pending)
        sink->writeStreamChunk(chunk);
    if (m_abortRequested) {
        markClosed(State::Closed);
        sink->abortStream();
    } else if (m_finishRequested) {
        markClosed(State::Finished);
        sink->endStream();
    }
}

void HttpStream::detach() {
    if (m_state == State::Finished || m_state == State::Closed) return;
    markClosed(State::Closed);
}

void HttpStream::markClosed(State state) {
    m_state = state;
    m_sink = nullptr;
    m_pending.clear();
    Q_EMIT closed();
}

} // namespace qiro::common::http

#pragma once

// What a handler answers: status, reason, ordered headers and body bytes, or a
// stream written over time (chunked body, e.g. server-sent events).

#include "common/http/http_headers.h"

#include <QByteArray>

#include <memory>

namespace qiro::common::http {

class HttpStream;

// Standard reason phrase ("Not Found"), "Unknown" for codes without one.
QByteArray reasonPhrase(int status);

struct HttpResponse {
    int status = 200;
    QByteArray reason;   // empty: the standard phrase
    HttpHeaders headers; // written in this order; the server adds Content-Length / Connection
    QByteArray body;
    std::shared_ptr<HttpStream> stream; // set: the body is streamed (chunked) instead of `body`
    bool closeConnection = false;       // send "Connection: close" and close after writing
    bool dropConnection = false;        // close the connection without answering (tests of failures)

    static HttpResponse withStatus(int status);
    static HttpResponse text(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static HttpResponse json(int status, QByteArray body);
    static HttpResponse bytes(int status, QByteArray body, QByteArray contentType);
    // A chunked body that the stream writes; `contentType` is sent as is.
    static HttpResponse streamed(std::shared_ptr<HttpStream> stream, QByteArray contentType, int status = 200);
    // Server-sent events: 200, "text/event-stream", "Cache-Control: no-cache".
    static HttpResponse eventStream(std::shared_ptr<HttpStream> stream);
    static HttpResponse drop();

    HttpResponse &withHeader(QByteArray name, QByteArray value) {
        headers.add(std::move(name), std::move(value));
        return *this;
    }
};

} // namespace qiro::common::http

#include "common/http/http_response.h"

#include "common/http/http_stream.h"

#include <http_parser.h>

namespace qiro::common::http {

QByteArray reasonPhrase(int status) {
    const char *phrase = http_status_str(static_cast<http_status>(status));
    if (!phrase || qstrcmp(phrase, "<unknown>") == 0) return QByteArrayLiteral("Unknown");
    return QByteArray(phrase);
}

HttpResponse HttpResponse::withStatus(int status) {
    HttpResponse r;
    r.status = status;
    return r;
}

HttpResponse HttpResponse::text(int status, QByteArray body, QByteArray contentType) {
    HttpResponse r;
    r.status = status;
    r.headers.add("Content-Type", std::move(contentType));
    r.body = std::move(body);
    return r;
}

HttpResponse HttpResponse::json(int status, QByteArray body) {
    return bytes(status, std::move(body), "application/json");
}

HttpResponse HttpResponse::bytes(int status, QByteArray body, QByteArray contentType) {
    HttpResponse r;
    r.status = status;
    r.headers.add("Content-Type", std::move(contentType));
    r.body = std::move(body);
    return r;
}

HttpResponse HttpResponse::streamed(std::shared_ptr<HttpStream> stream, QByteArray contentType, int status) {
    HttpResponse r;
    r.status = status;
    r.headers.add("Content-Type", std::move(contentType));
    r.stream = std::move(stream);
    return r;
}

HttpResponse HttpResponse::eventStream(std::shared_ptr<HttpStream> stream) {
    HttpResponse r = streamed(std::move(stream), "text/event-stream");
    r.headers.add("Cache-Control", "no-cache");
    return r;
}

HttpResponse HttpResponse::drop() {
    HttpResponse r;
    r.dropConnection = true;
    return r;
}

} // namespace qiro::common::http

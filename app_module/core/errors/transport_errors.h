#pragma once

#include <QString>

#include <chrono>
#include <stdexcept>

namespace qiro::app {

// A failure of the HTTP transport itself (refused connection, failed name
// lookup, reset, TLS): the client's own exception.
class HttpClientException : public std::runtime_error {
public:
    explicit HttpClientException(const QString &message, QString url = {});
    const QString &url() const { return url_; }

private:
    QString url_;
};

// An operation that did not complete within its limit.
class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_;
};

} // namespace qiro::app

#include "core/errors/transport_errors.h"

namespace qiro::app {

HttpClientException::HttpClientException(const QString &message, QString url)
    : std::runtime_error(("ClientException: " + message).toStdString()), url_(std::move(url)) {}

TimeoutError::TimeoutError(std::chrono::milliseconds limit)
    : std::runtime_error("TimeoutException after " + std::to_string(limit.count()) + " ms"), limit_(limit) {}

} // namespace qiro::app

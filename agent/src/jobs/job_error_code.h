#pragma once
// Job error codes, the retry schedule and the rules that decide whether a
// failure is retried.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>

namespace qiro::agent::JobErrorCode {
inline constexpr const char *JOB_EXPIRED = "JOB_EXPIRED";
inline constexpr const char *CRASH_RECOVERY = "CRASH_RECOVERY";
inline constexpr const char *RESTART_RECONCILIATION_REQUIRED = "RESTART_RECONCILIATION_REQUIRED";
inline constexpr const char *MAX_RETRIES_EXCEEDED = "MAX_RETRIES_EXCEEDED";
inline constexpr const char *PRINTER_NOT_FOUND = "PRINTER_NOT_FOUND";
inline constexpr const char *PROBE_ERROR = "PROBE_ERROR";
inline constexpr const char *PRINTER_UNAVAILABLE = "PRINTER_UNAVAILABLE";
inline constexpr const char *ORDER_NOT_APPROVED = "ORDER_NOT_APPROVED";
inline constexpr const char *DUPLICATE_PRINT_SUPPRESSED = "DUPLICATE_PRINT_SUPPRESSED";
inline constexpr const char *JOB_PAYLOAD_INVALID = "JOB_PAYLOAD_INVALID";
inline constexpr const char *PDF_HASH_MISMATCH = "PDF_HASH_MISMATCH";
inline constexpr const char *PDF_DOWNLOAD_FAILED = "PDF_DOWNLOAD_FAILED";
inline constexpr const char *SUBMIT_FAILED = "SUBMIT_FAILED";
inline constexpr const char *SUBMIT_PERMANENT_ERROR = "SUBMIT_PERMANENT_ERROR";
inline constexpr const char *UNSUPPORTED_SCHEMA_VERSION = "UNSUPPORTED_SCHEMA_VERSION";
inline constexpr const char *MANUAL_CANCEL = "MANUAL_CANCEL";
inline constexpr const char *LOCATION_MISMATCH = "LOCATION_MISMATCH";
inline constexpr const char *UNAUTHORIZED = "UNAUTHORIZED";
// A PDF job routed to a printer that can only take raster receipts.
inline constexpr const char *UNSUPPORTED_DOCUMENT_FORMAT = "UNSUPPORTED_DOCUMENT_FORMAT";
} // namespace qiro::agent::JobErrorCode

namespace qiro::agent {

inline constexpr qint32 kMaxJobAttempts = 5;

// Base delay by attempt (5 s, 5 s, 15 s, 30 s, 60 s, 120 s, then 300 s) plus
// a uniform jitter of 0 to 999 ms.
std::chrono::milliseconds retry_delay(std::uint32_t attempt);
std::chrono::milliseconds retry_base_delay(std::uint32_t attempt);
QDateTime next_attempt_time(std::uint32_t attempt, const QDateTime &now);

// "Permanent" or "Config" in the error's text.
bool isPermanentSubmitError(const QString &errorText);
// "connect", "timeout" or "HTTP" in the error's text.
bool isTransientDownloadError(const QString &errorText);

} // namespace qiro::agent

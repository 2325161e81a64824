#pragma once

// The app's client of a print agent's local HTTP API: health, status, key
// check with the agent's identity, and job submission. It keeps no state
// besides one optional local key.

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace qiro::app::printers {

using Json = common::json::Json;

// Who the agent says it is, for the key it was asked with.
struct PrintAgentIdentity {
    bool authenticated = false;
    std::optional<QString> deviceId;
    std::optional<QString> vendorId;
    std::optional<QString> branchId;
};

// The agent answered 401 or 403 to a key check or a job.
class PrintAgentAuthException : public std::runtime_error {
public:
    explicit PrintAgentAuthException(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// No answer in time: the job may or may not have been taken.
class PrintAgentTimeoutException : public std::runtime_error {
public:
    explicit PrintAgentTimeoutException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Any other failure of a status read or a job.
class PrintAgentRequestException : public std::runtime_error {
public:
    explicit PrintAgentRequestException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Where a job the agent took stands: its state ("RECEIVED" ... "CONFIRMED",
// "RETRY_WAIT", "FAILED"...) and the error the agent stored on it.
struct AgentJobStatus {
    QString state;
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;

    // Printed, or the agent gave up on it; nothing will change any more.
    bool isFinal() const;
    bool isPrinted() const;
};

class QiroPrintAgentClient {
public:
    static constexpr std::chrono::milliseconds kAliveTimeout{2500};
    static constexpr std::chrono::milliseconds kStatusTimeout{4000};
    static constexpr std::chrono::milliseconds kJobTimeout{5000};
    static constexpr std::chrono::milliseconds kVerifyAuthTimeout{3000};

    explicit QiroPrintAgentClient(std::optional<QString> localKey = std::nullopt);

    const std::optional<QString> &localKey() const { return localKey_; }
    QiroPrintAgentClient withAgentKey(std::optional<QString> key) const;

    // "http://" in front when missing, one trailing "/" dropped, port 9500
    // when the address names none.
    static QString normalizeBaseUrl(const QString &address);

    QCoro::Task<bool> isAlive(QString address, std::chrono::milliseconds timeout = kAliveTimeout) const;
    QCoro::Task<Json> getStatus(QString address, std::optional<QString> key = std::nullopt,
                                bool explicitKey = false) const;
    // Throws only PrintAgentAuthException; every other problem gives nothing.
    QCoro::Task<std::optional<PrintAgentIdentity>> verifyIdentity(QString address, std::optional<QString> key,
                                                                  std::chrono::milliseconds timeout) const;
    QCoro::Task<bool> verifyAuth(QString address, std::optional<QString> key) const;
    // The agent's unauthenticated self-description ("/api/lan/health"): who
    // it says it is before any key is sent to it. Nothing on any failure.
    QCoro::Task<std::optional<Json>> describe(QString address, std::chrono::milliseconds timeout) const;
    // The agent's job id, else the envelope's own "id".
    QCoro::Task<QString> submitJob(QString address, Json envelope, std::optional<QString> key) const;
    // A taken job's state; nothing when the agent does not know the job or
    // does not answer (the same exceptions as getStatus for a refused key).
    QCoro::Task<std::optional<AgentJobStatus>> jobStatus(QString address, QString jobId,
                                                         std::optional<QString> key) const;

private:
    std::optional<QString> localKey_;
    std::shared_ptr<QNetworkAccessManager> network_;
};

} // namespace qiro::app::printers

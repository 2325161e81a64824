#pragma once
// IPP/1.1 over HTTP through libcups: the exchange every IPP request of the
// agent uses, the printer probe, and the status names used in messages.

#include "domain/printer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace qiro::agent {

struct IppOptions {
    std::chrono::milliseconds connectTimeout{10000};
    // How long the printer may stay silent while we wait for its answer;
    // keeps a printer lock from being held for ever.
    std::chrono::milliseconds answerTimeout{30000};
    // Where the certificate first seen for each "ipps" host is kept; empty:
    // "ipp-certificates" in the agent's data folder.
    QString certificateFolder;
};

// The HTTP URL a printer URI is reached at: ipp -> http (default port 631),
// ipps -> https (443), port always written, empty path "/"; any other URI
// unchanged. Nullopt with `reason` when the text is no URI.
std::optional<QString> ippHttpUrl(const QString &uri, QString *reason = nullptr);

// "SuccessfulOk", "ServerErrorBusy", ... or "UnknownStatusCode".
QString ippStatusName(int statusCode);
bool ippStatusIsSuccess(int statusCode);

inline constexpr int kMaxIppUriBytes = 1023;

// Never fails: every problem lands in the result's error.
QCoro::Task<IppProbeResult> probe_ipp_uri(QString uri, IppOptions options = {});

// One Print-Job: answers the IPP status code; throws a description (as
// std::runtime_error) when the exchange itself fails.
int ippPrintJobBlocking(const QString &uri, const QByteArray &document, const QString &format,
                        const IppOptions &options);

} // namespace qiro::agent

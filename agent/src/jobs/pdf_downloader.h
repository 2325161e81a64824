#pragma once
// Fetches a PDF job's document into the print-artifacts folder, proves it
// against its SHA-256 and reuses a verified file of the same digest.

#include "domain/server_print_job.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QUrl;

namespace qiro::agent {

struct PdfDownloaderOptions {
    std::chrono::milliseconds requestTimeout{30000};
    int maxRedirects = 10;
    // Tests only: lets loopback destinations through (never private ones).
    bool allowLoopback = false;
};

inline constexpr std::uint64_t kMaxPdfBytes = 52428800;

class PdfDownloader {
public:
    explicit PdfDownloader(QString artifactsDir, PdfDownloaderOptions options = {});
    ~PdfDownloader();

    // The verified file's path; throws AgentError.
    QCoro::Task<QString> download(PdfPayload payload);

    const QString &artifactsDir() const { return m_dir; }

    // Why this address may not be fetched from, or nullopt.
    static bool isForbiddenAddress(const QHostAddress &address, bool allowLoopback);

private:
    QCoro::Task<void> checkDestination(const QUrl &url);

    QString m_dir;
    PdfDownloaderOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

void purge_orphaned_temp_files(const QString &folder);
// `now` defaults to the current time.
void purge_expired_pdf_artifacts(const QString &folder, std::optional<QDateTime> now = std::nullopt);

} // namespace qiro::agent

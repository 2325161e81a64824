#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkReply;

namespace qiro::app {

class HttpClient;

// Where a package may come from: https to the API's host or a host on the
// allowed list; plain http only to a loopback address when tests allow it.
struct DownloadAddressPolicy {
    QString apiHost;
    QStringList allowedHosts;
    bool allowLoopbackHttp = false;

    bool permits(const QUrl &url) const;
};

class UpdateDownloadCancelledException : public std::runtime_error {
public:
    UpdateDownloadCancelledException() : std::runtime_error("Update download was cancelled.") {}
};

// Shared by the controller and the running attempt; cancel() aborts the
// transfer in flight.
class UpdateDownloadCancelToken {
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }
    void attach(QNetworkReply *reply);
    void detach() { reply_.clear(); }

private:
    bool cancelled_ = false;
    QPointer<QNetworkReply> reply_;
};

struct StagedDownloadResult {
    QString filePath;
    std::int64_t fileSize = 0;
    std::int64_t resumedFrom = 0;
};

using DownloadProgress = std::function<void(double fraction, std::int64_t received, std::int64_t total)>;

// Keeps update packages in the updates folder: downloads with resume, never
// past the signed size, verifies size and SHA-256, removes stale files.
class UpdateFileStore {
public:
    UpdateFileStore(QString updatesDir, HttpClient &http, DownloadAddressPolicy policy);

    const QString &updatesDir() const { return dir_; }
    DownloadAddressPolicy &policy() { return policy_; }

    // `expectedSize` and `sha256` come from the verified manifest.
    QCoro::Task<StagedDownloadResult> downloadAndVerify(UpdateDownloadCancelToken &token, QString sha256,
                                                        std::int64_t expectedSize, QString fileName,
                                                        DownloadProgress progress, QUrl url);
    static bool verifyFileIntegrity(const QString &sha256, std::int64_t expectedSize, const QString &path);
    void cleanupStaleArtifacts(const QString &keepPath = {});
    // Free bytes where the package goes; tests may replace it.
    std::function<std::int64_t(const QString &dir)> freeSpace;

    static std::optional<std::int64_t> resolveTotalBytes(std::optional<std::int64_t> length,
                                                         const QByteArray &contentRange, std::int64_t resumeOffset,
                                                         int status);

private:
    QCoro::Task<StagedDownloadResult> attempt(bool restartAllowed, UpdateDownloadCancelToken &token, QString sha256,
                                              std::int64_t expectedSize, QString packagePath, DownloadProgress progress,
                                              QUrl url, std::int64_t offset);

    QString dir_;
    HttpClient &http_;
    DownloadAddressPolicy policy_;
};

} // namespace qiro::app

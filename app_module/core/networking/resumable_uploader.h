#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace qiro::app {

class ApiClient;

// Uploads one file to the media staging area in 512 KiB chunks, resuming
// from what the cloud says it holds, and answers the upload id.
class ResumableUploader {
public:
    using Progress = std::function<void(double fraction, int done, int total)>;

    static constexpr qsizetype kChunkSize = 524288;
    static constexpr qsizetype kMaxBytes = 8388608;
    static constexpr int kMaxAttempts = 5;

    explicit ResumableUploader(ApiClient &client, qsizetype chunkSize = kChunkSize, qsizetype maxBytes = kMaxBytes);

    // Nothing for empty input. Throws AppError (size, confirmation) or the
    // error that ended the upload.
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, Progress onProgress = {});

    static bool isTransientError(const std::exception_ptr &error);
    // A random version-4 UUID from the system's cryptographic source.
    static QString generateUploadId();

private:
    ApiClient &client_;
    qsizetype chunkSize_;
    qsizetype maxBytes_;
};

} // namespace qiro::app

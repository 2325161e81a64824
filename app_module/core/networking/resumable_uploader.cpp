#include "core/networking/resumable_uploader.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/json/lenient.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"

#include <QRandomGenerator>

#include <cmath>
#include <set>

namespace qiro::app {

namespace lenient = common::json::lenient;

namespace {

// The status members may also sit in a "data" object of the payload.
bool isCompleted(const Json &payload) { return lenient::atOrWithin(payload, "completed", "data") == Json(true); }

AppError notConfirmed() {
    return AppError(AppErrorCode::validation, QStringLiteral("آپلود به صورت کامل در سرور تایید نشد."));
}

} // namespace

ResumableUploader::ResumableUploader(ApiClient &client, qsizetype chunkSize, qsizetype maxBytes)
    : client_(client), chunkSize_(chunkSize), maxBytes_(maxBytes) {}

bool ResumableUploader::isTransientError(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        if (auto status = e.statusCode()) {
            if (*status == 429 || *status >= 500) return true;
            if (*status >= 400 && *status <= 499) return false;
        }
        return e.code() == AppErrorCode::networkError || e.code() == AppErrorCode::rateLimited ||
               e.code() == AppErrorCode::serverError;
    } catch (...) {
        return true;
    }
}

QString ResumableUploader::generateUploadId() {
    quint8 b[16];
    QRandomGenerator::system()->generate(std::begin(b), std::end(b));
    b[6] = quint8((b[6] & 0x0F) | 0x40); // version 4
    b[8] = quint8((b[8] & 0x3F) | 0x80); // variant 10xx
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(b), 16).toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
                               hex.mid(20, 12));
}

QCoro::Task<std::optional<QString>> ResumableUploader::uploadBytes(QByteArray bytes, Progress onProgress) {
    if (bytes.isEmpty()) co_return std::nullopt;
    if (bytes.size() > maxBytes_) {
        const auto megabytes = std::llround(double(maxBytes_) / 1048576.0);
        throw AppError(AppErrorCode::validation, QStringLiteral("حجم فایل بیش از حد مجاز است (حداکثر ") +
                                                     QString::number(megabytes) + QStringLiteral(" مگابایت)."));
    }
    auto report = [&](double fraction, int done, int total) {
        if (onProgress) onProgress(fraction, done, total);
    };
    const int total = int((bytes.size() + chunkSize_ - 1) / chunkSize_);
    const QString uploadId = generateUploadId();
    const QString statusPath = QStringLiteral("/v1/vendor/media/upload-status/") + uploadId;

    std::set<int> received;
    {
        std::exception_ptr failure;
        try {
            const ApiResponse<> status = co_await client_.get(statusPath);
            if (isCompleted(status.data)) {
                report(1.0, total, total);
                co_return uploadId;
            }
            const Json &chunks = lenient::atOrWithin(status.data, "received_chunks", "data");
            if (chunks.is_array()) {
                for (const auto &index : chunks) {
                    if (const auto n = common::json::checkedNumber<int>(index, common::json::Fraction::truncate))
                        received.insert(*n);
                }
            }
        } catch (const common::WaitAbandoned &) {
            throw; // the app is closing: no retry, no next chunk
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !isTransientError(failure)) std::rethrow_exception(failure);
    }

    bool confirmed = false;
    for (int index = 0; index < total; ++index) {
        if (received.count(index)) {
            report(double(index + 1) / total, index + 1, total);
            continue;
        }
        const QByteArray chunk = bytes.mid(qsizetype(index) * chunkSize_, chunkSize_);
        QMap<QString, QString> fields{{QStringLiteral("upload_id"), uploadId},
                                      {QStringLiteral("chunk_index"), QString::number(index)},
                                      {QStringLiteral("total_chunks"), QString::number(total)}};
        // Every argument is named: GCC 12 destroys a temporary inside a co_await
        // expression twice, and a built file name is a heap string.
        const QString chunkPath = QStringLiteral("/v1/vendor/media/upload-chunk");
        const QString fieldName = QStringLiteral("chunk");
        const QString fileName = QStringLiteral("chunk_%1.part").arg(index);
        for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
            std::exception_ptr failure;
            std::optional<ApiResponse<>> answer;
            try {
                answer = co_await client_.postMultipart(chunkPath, chunk, fieldName, fileName, fields);
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (!isTransientError(failure) || attempt == kMaxAttempts) std::rethrow_exception(failure);
                const std::chrono::milliseconds wait(2000 * attempt);
                co_await client_.clock().sleep(wait);
                continue;
            }
            if (answer->data.is_null()) continue; // a spent attempt; the final status query decides
            report(double(index + 1) / total, index + 1, total);
            if (isCompleted(answer->data)) confirmed = true;
            break;
        }
    }

    if (!confirmed) {
        std::exception_ptr failure;
        bool completed = false;
        try {
            const ApiResponse<> status = co_await client_.get(statusPath);
            completed = isCompleted(status.data);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !isTransientError(failure)) std::rethrow_exception(failure);
        if (!completed) throw notConfirmed();
    }
    co_return uploadId;
}

} // namespace qiro::app

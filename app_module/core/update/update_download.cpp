#include "core/update/update_download.h"

#include "common/async/clock.h"
#include "common/update/file_digest.h"
#include "core/errors/app_error.h"
#include "core/networking/reply_wait.h"
#include "core/platform/networking/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QStorageInfo>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(qiroUpdateFilesLog, "qiro.update.files")

namespace qiro::app {

namespace {

constexpr std::chrono::milliseconds kUpdateStallTimeout{60000};

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (!reply) return;
        reply->abort();
        reply->deleteLater();
    }
};

AppError downloadRefused(const QString &why) {
    qCWarning(qiroUpdateFilesLog).noquote() << "download refused:" << why;
    return AppError(AppErrorCode::serverError,
                    QStringLiteral("فایل بروزرسانی دریافتی با اطلاعات امضاشده همخوانی ندارد. لطفاً مجدداً تلاش کنید."));
}

bool isLoopbackHost(const QString &host) {
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool DownloadAddressPolicy::permits(const QUrl &url) const {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme == QLatin1String("http")) return allowLoopbackHttp && isLoopbackHost(host);
    if (scheme != QLatin1String("https")) return false;
    if (!apiHost.isEmpty() && host == apiHost.toLower()) return true;
    for (const QString &allowed : allowedHosts)
        if (host == allowed.toLower()) return true;
    return false;
}

void UpdateDownloadCancelToken::cancel() {
    cancelled_ = true;
    if (reply_) reply_->abort();
    reply_.clear();
}

void UpdateDownloadCancelToken::attach(QNetworkReply *reply) {
    reply_ = reply;
    if (cancelled_ && reply) reply->abort();
}

UpdateFileStore::UpdateFileStore(QString updatesDir, HttpClient &http, DownloadAddressPolicy policy)
    : dir_(std::move(updatesDir)), http_(http), policy_(std::move(policy)) {
    freeSpace = [](const QString &dir) -> std::int64_t { return QStorageInfo(dir).bytesAvailable(); };
}

bool UpdateFileStore::verifyFileIntegrity(const QString &sha256, std::int64_t expectedSize, const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= 0) return false;
    if (expectedSize > 0 && info.size() != expectedSize) return false;
    const QString expected = sha256.trimmed().toLower();
    if (expected.isEmpty()) return false; // every package is signed: no digest, no package
    const auto digests = common::update::digestFile(path);
    return digests && QString::fromStdString(digests->sha256) == expected;
}

std::optional<std::int64_t> UpdateFileStore::resolveTotalBytes(std::optional<std::int64_t> length,
                                                               const QByteArray &contentRange,
                                                               std::int64_t resumeOffset, int status) {
    if (status == 206 && !contentRange.isEmpty()) {
        bool ok = false;
        const qint64 total = contentRange.mid(contentRange.lastIndexOf('/') + 1).trimmed().toLongLong(&ok);
        if (ok && total > 0) return total;
    }
    if (length && *length > 0) return status == 206 ? *length + resumeOffset : *length;
    return std::nullopt;
}

void UpdateFileStore::cleanupStaleArtifacts(const QString &keepPath) {
    QDir dir(dir_);
    if (!dir.mkpath(QStringLiteral("."))) return;
    const QString keep = keepPath.isEmpty() ? QString() : QDir::cleanPath(keepPath);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = QDir::cleanPath(entry.absoluteFilePath());
        if (!keep.isEmpty() && (path == keep || path == keep + QStringLiteral(".part"))) continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

QCoro::Task<StagedDownloadResult> UpdateFileStore::downloadAndVerify(UpdateDownloadCancelToken &token, QString sha256,
                                                                     std::int64_t expectedSize, QString fileName,
                                                                     DownloadProgress progress, QUrl url) {
    if (expectedSize <= 0 || sha256.trimmed().isEmpty())
        throw downloadRefused(QStringLiteral("no signed size or digest"));
    if (!policy_.permits(url)) throw downloadRefused(QStringLiteral("address not allowed: ") + url.toString());
    if (fileName.contains(QLatin1Char('/')) || fileName.startsWith(QLatin1Char('.')))
        throw downloadRefused(QStringLiteral("bad file name"));
    QDir().mkpath(dir_);
    const QString packagePath = QDir(dir_).filePath(fileName);
    const QString partialPath = packagePath + QStringLiteral(".part");
    if (QFile::exists(packagePath)) {
        if (verifyFileIntegrity(sha256, expectedSize, packagePath)) {
            if (progress) progress(1.0, expectedSize, expectedSize);
            co_return StagedDownloadResult{packagePath, expectedSize, expectedSize};
        }
        QFile::remove(packagePath);
    }
    std::int64_t partial = QFileInfo(partialPath).exists() ? QFileInfo(partialPath).size() : 0;
    if (partial > expectedSize) {
        QFile::remove(partialPath);
        partial = 0;
    } else if (partial == expectedSize) {
        if (verifyFileIntegrity(sha256, expectedSize, partialPath)) {
            QFile::remove(packagePath);
            QFile::rename(partialPath, packagePath);
            if (progress) progress(1.0, partial, partial);
            co_return StagedDownloadResult{packagePath, partial, partial};
        }
        QFile::remove(partialPath);
        partial = 0;
    }
    co_return co_await attempt(true, token, sha256, expectedSize, packagePath, progress, url, partial);
}

QCoro::Task<StagedDownloadResult> UpdateFileStore::attempt(bool restartAllowed, UpdateDownloadCancelToken &token,
                                                           QString sha256, std::int64_t expectedSize,
                                                           QString packagePath, DownloadProgress progress, QUrl url,
                                                           std::int64_t offset) {
    if (token.isCancelled()) throw UpdateDownloadCancelledException();
    const QString partialPath = packagePath + QStringLiteral(".part");
    if (freeSpace && freeSpace(dir_) < expectedSize - offset)
        throw AppError(AppErrorCode::serverError,
                       QStringLiteral("فضای کافی برای دریافت فایل بروزرسانی روی دیسک وجود ندارد."));
    HttpRequest request{.method = "GET", .url = url, .headers = {}, .body = {}};
    if (offset > 0) request.headers.set("Range", "bytes=" + QByteArray::number(static_cast<qint64>(offset)) + '-');
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(http_.send(request));
    token.attach(reply.get());
    struct Detach {
        UpdateDownloadCancelToken &token;
        ~Detach() { token.detach(); }
    } detach{token};

    const bool headArrived = co_await waitForReply(reply.get(), ReplyStage::Head, http_.clock(), kUpdateStallTimeout);
    if (token.isCancelled()) throw UpdateDownloadCancelledException();
    if (!headArrived) throw AppError(AppErrorCode::networkError, QStringLiteral("Update download timed out"));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) throw AppError(AppErrorCode::networkError, HttpClient::transportErrorText(reply.get()));
    if (status == 416 && offset > 0 && restartAllowed) {
        QFile::remove(partialPath);
        reply.reset();
        co_return co_await attempt(false, token, sha256, expectedSize, packagePath, progress, url, 0);
    }
    if (status < 200 || status > 299)
        throw AppError(AppErrorCode::networkError,
                       QStringLiteral("خطا در دریافت فایل دانلود از سرور (کد %1)").arg(status), status);
    const bool resume = status == 206 && offset > 0;
    const QByteArray contentRange = reply->rawHeader("Content-Range");
    if (status == 206) {
        // The range must start where our bytes end, or the file is spliced wrong.
        const QByteArray expectedStart = "bytes " + QByteArray::number(static_cast<qint64>(offset)) + '-';
        if (!resume || !contentRange.startsWith(expectedStart)) throw downloadRefused(QStringLiteral("wrong range"));
    }
    std::optional<std::int64_t> length;
    const QVariant lengthHeader = reply->header(QNetworkRequest::ContentLengthHeader);
    if (lengthHeader.isValid()) length = lengthHeader.toLongLong();
    const std::int64_t start = resume ? offset : 0;
    const auto total = resolveTotalBytes(length, contentRange, start, status);
    if (total && *total != expectedSize) throw downloadRefused(QStringLiteral("announced size differs"));
    if (length && start + *length != expectedSize) throw downloadRefused(QStringLiteral("announced length differs"));

    QFile file(partialPath);
    if (!file.open(resume ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate)))
        throw AppError(AppErrorCode::serverError,
                       QStringLiteral("ذخیره فایل بروزرسانی روی این رایانه ممکن نشد. فضای خالی دیسک را بررسی کنید."));
    std::int64_t count = start;
    // A report at least every 100 ms, or on a change of 0.01; the last report
    // starts at the clock's beginning, so the first chunk is always reported.
    double lastFraction = -1;
    std::optional<std::chrono::steady_clock::time_point> lastReportAt;
    const auto report = [&](bool force) {
        const double fraction = std::clamp(static_cast<double>(count) / static_cast<double>(expectedSize), 0.0, 1.0);
        const auto now = http_.clock().steadyNow();
        const bool due = !lastReportAt || now - *lastReportAt >= std::chrono::milliseconds(100);
        if (progress && (force || due || std::abs(fraction - lastFraction) >= 0.01)) {
            lastFraction = fraction;
            lastReportAt = now;
            progress(fraction, count, expectedSize);
        }
    };
    if (count > 0) report(true);
    for (;;) {
        if (token.isCancelled()) throw UpdateDownloadCancelledException();
        if (reply->bytesAvailable() == 0 && reply->isFinished()) break;
        if (reply->bytesAvailable() == 0) {
            const bool more = co_await waitForReply(reply.get(), ReplyStage::Data, http_.clock(), kUpdateStallTimeout);
            if (token.isCancelled()) throw UpdateDownloadCancelledException();
            if (!more) throw AppError(AppErrorCode::networkError, QStringLiteral("Update download stalled"));
            continue;
        }
        const QByteArray chunk = reply->read(std::min<qint64>(reply->bytesAvailable(), 1 << 20));
        if (count + chunk.size() > expectedSize) {
            // More than the signed size: stop reading and drop what came.
            reply.reset();
            file.close();
            QFile::remove(partialPath);
            throw downloadRefused(QStringLiteral("more bytes than signed"));
        }
        if (file.write(chunk) != chunk.size())
            throw AppError(
                AppErrorCode::serverError,
                QStringLiteral("ذخیره فایل بروزرسانی روی این رایانه ممکن نشد. فضای خالی دیسک را بررسی کنید."));
        count += chunk.size();
        report(false);
    }
    file.close();
    if (reply->error() != QNetworkReply::NoError)
        throw AppError(AppErrorCode::networkError, HttpClient::transportErrorText(reply.get()));
    if (token.isCancelled()) throw UpdateDownloadCancelledException();
    // A connection closed before the body's end can finish the reply without
    // an error (the peer's close and its last bytes read together): the bytes
    // that came stay as the partial file for the next attempt to resume.
    if (count < expectedSize) throw AppError(AppErrorCode::networkError, QStringLiteral("Update download ended early"));
    report(true);
    if (!verifyFileIntegrity(sha256, expectedSize, partialPath)) {
        qCWarning(qiroUpdateFilesLog) << "Downloaded update checksum/size verification failed; removing partial file.";
        QFile::remove(partialPath);
        throw AppError(
            AppErrorCode::serverError,
            QStringLiteral("اعتبارسنجی فایل بروزرسانی با خطا مواجه شد (عدم تطابق چکسام). لطفاً مجدداً تلاش کنید."));
    }
    QFile::remove(packagePath);
    if (!QFile::rename(partialPath, packagePath))
        throw AppError(AppErrorCode::serverError,
                       QStringLiteral("ذخیره فایل بروزرسانی روی این رایانه ممکن نشد. فضای خالی دیسک را بررسی کنید."));
    co_return StagedDownloadResult{packagePath, expectedSize, offset};
}

} // namespace qiro::app

/*
 * Fetches a PDF by URL into a folder where a document is stored under its SHA-256, and returns the
 * path only after the content has matched that digest. A download checks the payload's fields,
 * then the destination, then the copy on disk, and only then asks the network, following redirects
 * by hand so that each new target passes the destination check. The body goes to a temporary file
 * and is hashed as it arrives; a match renames it into place. Network replies stay on the event
 * thread, while disk work and name lookups of a download go to the blocking pool. The two purge
 * functions tidy the same kind of folder.
 */
#include "jobs/pdf_downloader.h"

#include "common/async/notifier.h"
#include "db/agent_error.h"
#include "printers/blocking_io.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace qiro::agent {

Q_LOGGING_CATEGORY(pdfLog, "qiro_print_agent_lib::jobs::pdf_downloader")

namespace {

AgentError payloadInvalid(const QString &message) {
    return AgentError::printer(QStringLiteral("JOB_PAYLOAD_INVALID"), message);
}

// Sets *ok on every path, so the caller can tell an unreadable file from one whose digest differs;
// only the latter is deleted from the cache.
QString hashFile(const QString &path, bool *ok) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) {
        *ok = false;
        return {};
    }
    *ok = true;
    return QString::fromLatin1(h.result().toHex());
}

// Accepts lower case only, so callers convert first. The text becomes a file name, and this test
// keeps separators and dots out of it.
bool isHex64(const QString &s) {
    if (s.size() != 64) return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

} // namespace

// True means refuse. An address that is neither IPv4 nor IPv6, such as a null one, is refused as
// well.
bool PdfDownloader::isForbiddenAddress(const QHostAddress &input, bool allowLoopback) {
    QHostAddress address = input;
    bool ok = false;
    const quint32 mapped = address.toIPv4Address(&ok);
    if (address.protocol() == QAbstractSocket::IPv6Protocol && ok)
        return true; // IPv4-mapped IPv6: refuse rather than guess what it reaches
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v = mapped;
        const quint32 a = v >> 24, b = (v >> 16) & 0xff;
        // Answered apart from the other ranges because allowLoopback opens loopback alone; private
        // networks stay refused with it set.
        if (a == 127) return !allowLoopback;
        // Besides the private ranges this covers link-local 169.254, the shared carrier range
        // 100.64 to 100.127, and everything from 224 up, which is multicast, reserved and
        // broadcast.
        return a == 0 || a == 10 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
               (a == 192 && b == 168) || (a == 100 && b >= 64 && b <= 127) || a >= 224;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        // Must come before the loop below: ::1 also starts with twelve zero bytes, so the loop
        // would refuse it even where loopback is allowed.
        if (address.isLoopback()) return !allowLoopback;
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        if (address == QHostAddress(QHostAddress::AnyIPv6)) return true;
        // The mask drops the lowest bit, so both fc and fd match: 0xfd & 0xfe is 0xfc.
        if ((v6[0] & 0xfe) == 0xfc) // unique local fc00::/7
            return true;
        if (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80) // link-local fe80::/10
            return true;
        if (v6[0] == 0xff) // multicast
            return true;
        bool compat = true; // ::a.b.c.d (deprecated IPv4-compatible)
        for (int i = 0; i < 12; ++i)
            compat = compat && v6[i] == 0;
        return compat;
    }
    return true;
}

PdfDownloader::PdfDownloader(QString artifactsDir, PdfDownloaderOptions options)
    : m_dir(std::move(artifactsDir)), m_options(options), m_nam(std::make_unique<QNetworkAccessManager>()) {
    // With automatic redirects Qt would contact the next host before checkDestination had seen it.
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

PdfDownloader::~PdfDownloader() = default;

// Returns normally if the URL may be requested and throws otherwise. A refused destination is a
// payload error, while a failed name lookup is an internal one. Plain http passes the scheme test
// for two local spellings only, and still needs allowLoopback to get past the address rule.
QCoro::Task<void> PdfDownloader::checkDestination(const QUrl &url) {
    const QString scheme = url.scheme();
    const QString host = url.host();
    const bool https = scheme == QLatin1String("https");
    const bool localHttp =
        scheme == QLatin1String("http") && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
    if (!https && !localHttp)
        throw payloadInvalid(QStringLiteral("PDF download URL must use HTTPS: %1").arg(url.toString()));
    QHostAddress literal;
    if (literal.setAddress(host)) {
        if (isForbiddenAddress(literal, m_options.allowLoopback))
            throw payloadInvalid(
                QStringLiteral("PDF download from private or loopback destination is forbidden: %1").arg(host));
        co_return;
    }
    // A name may point anywhere: hold every address it resolves to to the
    // same rule before anything is sent.
    const QString name = host;
    // The lookup blocks, so it runs on the pool, with its own copy of the name.
    auto blockingWork8 = [name]() { return QHostInfo::fromName(name); };
    const QHostInfo info = co_await runBlocking(std::move(blockingWork8));
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        throw AgentError::internal(
            QStringLiteral("Failed to connect to PDF URL: cannot resolve %1: %2").arg(host, info.errorString()));
    // One forbidden address refuses the host, even when the others are public.
    for (const QHostAddress &a : info.addresses())
        if (isForbiddenAddress(a, m_options.allowLoopback))
            throw payloadInvalid(
                QStringLiteral("PDF download from private or loopback destination is forbidden: %1 (%2)")
                    .arg(a.toString(), host));
}

QCoro::Task<QString> PdfDownloader::download(PdfPayload payload) {
    // Turns away an oversized document before any work. This is only the declared size; the count
    // kept while streaming limits what really arrives.
    if (payload.size_bytes > kMaxPdfBytes)
        throw payloadInvalid(QStringLiteral("PDF size exceeds 50 MB limit: %1 bytes").arg(payload.size_bytes));
    if (payload.content_type != QLatin1String("application/pdf"))
        throw payloadInvalid(
            QStringLiteral("Invalid content type: expected 'application/pdf', got '%1'").arg(payload.content_type));
    // Every file-system call runs on the blocking pool: hashing a cached 50 MB
    // document or a slow disk must not hold the agent's event thread.
    const QString folder = m_dir;
    if (!co_await runBlocking([folder]() { return QDir().mkpath(folder); }))
        throw AgentError::io(QStringLiteral("Cannot create folder %1").arg(m_dir));
    // Digests are compared as exact text and toHex() writes lower case. It also gives one file
    // name per document, however the payload spelled the hash.
    const QString expected = payload.sha256.toLower();
    if (!isHex64(expected))
        throw AgentError::printer(QStringLiteral("PDF_HASH_MISMATCH"),
                                  QStringLiteral("SHA-256 mismatch: invalid SHA-256 format '%1'. Must be exactly 64 "
                                                 "hexadecimal characters.")
                                      .arg(payload.sha256));
    QUrl url(payload.url, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw payloadInvalid(
            QStringLiteral("Invalid PDF URL: %1")
                .arg(url.isValid() ? QStringLiteral("relative URL without a base") : url.errorString()));
    // Comes before the cache look-up, so a payload with a refused URL fails even if its document
    // is already on disk.
    co_await checkDestination(url);

    const QString finalPath = QDir(m_dir).filePath(expected + QStringLiteral(".pdf"));
    // The stored file is hashed again on each use. A wrong digest deletes it and leads to a new
    // download; a file that cannot be read is left in place and counts as a miss.
    const bool cached = co_await runBlocking([finalPath, expected]() {
        if (!QFileInfo::exists(finalPath)) return false;
        bool ok = false;
        const QString digest = hashFile(finalPath, &ok);
        if (ok && digest == expected) return true;
        if (ok) {
            qCWarning(pdfLog).noquote() << "Cached PDF hash mismatch or corrupted, deleting:" << finalPath;
            QFile::remove(finalPath);
        }
        return false;
    });
    if (cached) {
        qCInfo(pdfLog).noquote() << "PDF cache hit and hash verified for:" << expected;
        co_return finalPath;
    }

    qCInfo(pdfLog).noquote() << "Downloading PDF from:" << payload.url;
    QPointer<QNetworkReply> reply;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    // One request per pass. The loop is left only with a 2xx reply whose headers are in and whose
    // body is still to be read.
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        request.setTransferTimeout(static_cast<int>(m_options.requestTimeout.count()));
        reply = m_nam->get(request);
        // The previous hop's reply lives until its deferred deletion, so its handler is dropped
        // here; it would otherwise act on the current reply.
        QObject::disconnect(&deadline, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&deadline, &QTimer::timeout, reply, [&]() {
            timedOut = true;
            reply->abort();
        });
        // Restarted for each hop and left running after the loop, so the last hop's limit covers
        // its body too. The transfer timeout above reacts to a stalled transfer, this one also to
        // a slow but steady one.
        deadline.start(m_options.requestTimeout);
        {
            // Headers arrive, or the request ends without any.
            common::Notifier headers;
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&headers]() { headers.notify(); });
            QObject::connect(reply, &QNetworkReply::finished, reply, [&headers]() { headers.notify(); });
            if (!reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                co_await headers.wait();
            // Both handlers refer to the local notifier, which ends with this block while the
            // reply lives on.
            QObject::disconnect(reply, &QNetworkReply::metaDataChanged, reply, nullptr);
            QObject::disconnect(reply, &QNetworkReply::finished, reply, nullptr);
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means the request ended before any response, for example on a refused
        // connection or a timeout.
        if (!status.isValid()) {
            if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
            const QString why = timedOut ? QStringLiteral("timeout after %1 ms").arg(m_options.requestTimeout.count())
                                         : reply->errorString();
            reply->deleteLater();
            throw AgentError::internal(QStringLiteral("Failed to connect to PDF URL: %1").arg(why));
        }
        const int code = status.toInt();
        // A 3xx without a Location header falls through to the status check below and fails there.
        if (code >= 300 && code < 400 && reply->hasRawHeader("Location")) {
            const QUrl next = url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
            reply->abort();
            reply->deleteLater();
            // With a maximum of 3, the redirects seen at hops 0, 1 and 2 are followed; a fourth,
            // at hop 3, gives 3 + 1 > 3 and throws.
            if (hop + 1 > m_options.maxRedirects)
                throw AgentError::internal(QStringLiteral("Failed to connect to PDF URL: too many redirects"));
            url = next;
            co_await checkDestination(url);
            continue;
        }
        if (code < 200 || code > 299) {
            const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            reply->abort();
            reply->deleteLater();
            throw AgentError::internal(
                QStringLiteral("PDF download failed with status: %1 %2").arg(code).arg(reason).trimmed());
        }
        break;
    }

    // The random name keeps two downloads of the same document from writing to one file, and the
    // shared folder keeps the final rename within one directory.
    const QString tmpPath =
        QDir(m_dir).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp"));
    auto tmp = std::make_shared<QFile>(tmpPath);
    QString openError;
    if (!co_await runBlocking([tmp, &openError]() {
            if (tmp->open(QIODevice::WriteOnly | QIODevice::Truncate)) return true;
            openError = tmp->errorString();
            return false;
        })) {
        reply->abort();
        reply->deleteLater();
        throw AgentError::io(QStringLiteral("%1: %2").arg(tmpPath, openError));
    }
    auto discardTmp = [tmp]() -> QCoro::Task<void> {
        co_await runBlocking([tmp]() {
            tmp->close();
            tmp->remove();
        });
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::uint64_t total = 0;
    QString failure;
    bool tooLarge = false;
    {
        // Read on the event thread, written on the blocking pool one piece
        // at a time; what arrives meanwhile waits in the reply's buffer.
        common::Notifier more;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&more]() { more.notify(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [&more]() { more.notify(); });
        for (;;) {
            // Taken before the read: an empty read with this flag set means the body is drained.
            // If it is not set, the loop waits for more data or the end.
            const bool finished = reply->isFinished();
            const QByteArray chunk = reply->read(1024 * 1024);
            if (!chunk.isEmpty()) {
                total += static_cast<std::uint64_t>(chunk.size());
                // Checked before the piece is hashed or written, so no more than the limit reaches
                // the disk. A body of exactly kMaxPdfBytes passes.
                if (total > kMaxPdfBytes) {
                    tooLarge = true;
                    reply->abort();
                    break;
                }
                hash.addData(chunk);
                QString writeError;
                if (!co_await runBlocking([tmp, chunk, &writeError]() {
                        if (tmp->write(chunk) == chunk.size()) return true;
                        writeError = tmp->errorString();
                        return false;
                    })) {
                    failure = writeError;
                    reply->abort();
                    break;
                }
                // Reads again without waiting, since the buffer may hold more than one piece and
                // no further signal need come for it.
                continue;
            }
            if (finished) break;
            co_await more.wait();
        }
        QObject::disconnect(reply, &QNetworkReply::readyRead, reply, nullptr);
        QObject::disconnect(reply, &QNetworkReply::finished, reply, nullptr);
    }
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    // Aborting the reply sets an error on it too, so the two aborts made in the loop are excluded
    // and report their own cause. A deadline abort stays in and gets the timeout text.
    const bool broken = reply->error() != QNetworkReply::NoError && !tooLarge && failure.isEmpty();
    // Copied now because the reply may be deleted while the clean-up below is awaited.
    const QString brokenText = reply->errorString();
    reply->deleteLater();
    if (tooLarge) {
        co_await discardTmp();
        throw AgentError::internal(QStringLiteral("PDF size exceeded 50 MB limit during download"));
    }
    if (!failure.isEmpty()) {
        co_await discardTmp();
        throw AgentError::io(failure);
    }
    if (broken) {
        co_await discardTmp();
        throw AgentError::internal(
            QStringLiteral("Error streaming PDF chunk: %1")
                .arg(timedOut ? QStringLiteral("timeout after %1 ms").arg(m_options.requestTimeout.count())
                              : brokenText));
    }
    QString flushError;
    // Buffered bytes may reach the disk only here, so a full disk can first show up at this point;
    // close() returns no result to test.
    if (!co_await runBlocking([tmp, &flushError]() {
            const bool flushed = tmp->flush();
            if (!flushed) flushError = tmp->errorString();
            tmp->close();
            return flushed;
        })) {
        co_await discardTmp();
        throw AgentError::io(flushError);
    }
    const QString got = QString::fromLatin1(hash.result().toHex());
    if (got != expected) {
        co_await discardTmp();
        throw AgentError::printer(QStringLiteral("PDF_HASH_MISMATCH"),
                                  QStringLiteral("SHA-256 mismatch. Expected %1, got %2").arg(expected, got));
    }
    // QFile::rename does not overwrite, so an existing file has to go first. The result of the
    // removal is ignored because there is usually nothing to remove.
    if (!co_await runBlocking([tmpPath, finalPath]() {
            QFile::remove(finalPath);
            return QFile::rename(tmpPath, finalPath);
        }))
        throw AgentError::io(QStringLiteral("Cannot rename %1 to %2").arg(tmpPath, finalPath));
    qCInfo(pdfLog).noquote() << "Successfully downloaded and verified PDF:" << expected;
    co_return finalPath;
}

// Looks at the suffix and not at the age, so a download under way could lose its file; call it
// while none is running.
void purge_orphaned_temp_files(const QString &folder) {
    QDir dir(folder);
    if (!dir.exists()) return;
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (fi.isFile() && fi.suffix() == QLatin1String("tmp")) {
            qCInfo(pdfLog).noquote() << "Purging orphaned temp file:" << fi.filePath();
            QFile::remove(fi.filePath());
        }
    }
}

// Age counts from the last modification, and a cache hit only reads the file, so frequent use does
// not extend its stay. nowArg replaces the current time when given.
void purge_expired_pdf_artifacts(const QString &folder, std::optional<QDateTime> nowArg) {
    QDir dir(folder);
    if (!dir.exists()) return;
    const QDateTime now = nowArg ? *nowArg : QDateTime::currentDateTimeUtc();
    // In seconds: 14 days of 86400.
    constexpr qint64 kMaxAge = 1209600;
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!fi.isFile() || fi.suffix() != QLatin1String("pdf")) continue;
        const QDateTime modified = fi.lastModified();
        // A missing or future time gives no usable age, so the file is kept.
        if (!modified.isValid() || modified > now) continue;
        if (modified.msecsTo(now) > kMaxAge * 1000) {
            qCInfo(pdfLog).noquote() << "Purging expired PDF artifact:" << fi.filePath();
            QFile::remove(fi.filePath());
        }
    }
}

} // namespace qiro::agent

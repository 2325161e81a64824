/*
 * Fetches pictures and hands them out decoded or as raw bytes. load() answers at once when the URL
 * is unusable or cached; otherwise it parks the callback in waiting_, and the first request for a
 * URL runs start(), which decodes, caches, answers the parked callbacks and then emits finished.
 * fetch() wraps that path in a coroutine. fetchBytes() goes round both the cache and the waiting
 * list with a request of its own.
 */
#include "shared/components/network_image_loader.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QImageReader>
#include <QNetworkReply>

#include "core/networking/resumable_uploader.h"

#include <memory>

namespace qiro::app {

NetworkImageLoader::NetworkImageLoader(qint64 cacheBytes, QObject *parent) : QObject(parent) {
    cache_.setMaxCost(cacheBytes);
    nam_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

NetworkImageLoader &NetworkImageLoader::shared() {
    // Never deleted, so static destruction at exit does not tear down its network manager after
    // the application object is gone.
    static NetworkImageLoader *loader = new NetworkImageLoader;
    return *loader;
}

std::optional<QImage> NetworkImageLoader::cached(const QUrl &url) const {
    // The cache owns the object and may evict it on a later insert; the returned copy shares the
    // pixels and stays valid.
    if (auto *img = cache_.object(url.toString())) return *img;
    return std::nullopt;
}

void NetworkImageLoader::load(const QUrl &url, QObject *receiver, std::function<void(const QImage &)> done) {
    if (!url.isValid() || url.isEmpty()) {
        done(QImage());
        return;
    }
    if (auto img = cached(url)) {
        done(*img);
        return;
    }
    const QString key = url.toString();
    // Read before the append: operator[] creates the entry, so afterwards even the first request
    // would look as if a download were running.
    const bool running = waiting_.contains(key);
    waiting_[key].append({QPointer<QObject>(receiver), std::move(done)});
    if (!running) start(url);
}

void NetworkImageLoader::start(const QUrl &url) {
    ++downloads_;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    QNetworkReply *reply = nam_.get(req);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        QImage image;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means the reply carries no HTTP status, as with a file or data URL.
        if (reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300))) {
            QByteArray bytes = reply->readAll();
            QBuffer buf(&bytes);
            buf.open(QIODevice::ReadOnly);
            QImageReader reader(&buf);
            reader.setAutoTransform(true);
            image = reader.read();
            if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        const QString key = url.toString();
        // The cost is in bytes: a 1000 x 500 picture at 4 bytes a pixel costs 2,000,000. insert()
        // drops an entry above the whole limit, but the waiters still get the local image.
        if (!image.isNull()) cache_.insert(key, new QImage(image), std::max<qint64>(1, image.sizeInBytes()));
        // Taken out before any callback runs, since a callback may call load() for the same URL
        // and must not alter the list being walked.
        const auto waiters = waiting_.take(key);
        for (const auto &[receiver, done] : waiters)
            if (receiver) done(image);
        emit finished(url, image);
    });
}

QCoro::Task<QImage> NetworkImageLoader::fetch(QUrl url) {
    if (auto img = cached(url)) co_return *img;
    struct State {
        QImage image;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    load(url, this, [state](const QImage &img) {
        state->image = img;
        state->done = true;
    });
    // Skipped when load() answered at once. finished fires for other URLs too, so those are waited
    // through; start() runs the callbacks before it emits, so the state is filled by then.
    while (!state->done) {
        const auto [u, img] = co_await qCoro(this, &NetworkImageLoader::finished);
        if (u == url) break;
    }
    co_return state->image;
}

QCoro::Task<std::optional<QByteArray>> NetworkImageLoader::fetchBytes(QUrl url) {
    if (!url.isValid() || url.isEmpty()) co_return std::nullopt;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    // Its caller waits on it (a save): a stalled host must end in a failure, not a wait without end.
    req.setTransferTimeout(30000);
    QPointer<QNetworkReply> reply = nam_.get(req);
    // The body is taken as it arrives and the download ends once it passes what
    // the upload it goes on to would refuse: a host sending without end cannot
    // fill the memory.
    struct Body {
        QByteArray bytes;
        bool tooLarge = false;
    };
    auto body = std::make_shared<Body>();
    QNetworkReply *r = reply.data();
    connect(r, &QNetworkReply::readyRead, r, [r, body] {
        if (body->tooLarge) return;
        // Reads at most one byte past the limit: with a limit of 10 and 8 bytes held it asks for
        // 3, and reaching 11 proves the body too large.
        body->bytes += r->read(ResumableUploader::kMaxBytes + 1 - body->bytes.size());
        if (body->bytes.size() > ResumableUploader::kMaxBytes) {
            body->tooLarge = true;
            body->bytes.clear();
            // Aborted once this signal returns: abort() emits finished, which would
            // resume the waiting save inside the reply's own readyRead.
            QMetaObject::invokeMethod(
                r, [r] { r->abort(); }, Qt::QueuedConnection);
        }
    });
    co_await qCoro(r, &QNetworkReply::finished);
    if (!reply) co_return std::nullopt;
    reply->deleteLater();
    if (body->tooLarge) co_return std::nullopt;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status >= 300)))
        co_return std::nullopt;
    QByteArray bytes = std::move(body->bytes);
    // Picks up what no readyRead delivered. This tail has not passed the handler's size check, so
    // the total is checked again.
    bytes += reply->readAll();
    if (bytes.size() > ResumableUploader::kMaxBytes) co_return std::nullopt;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    if (bytes.isEmpty() || !QImageReader(&buf).canRead()) co_return std::nullopt;
    co_return bytes;
}

} // namespace qiro::app

/*
 * Fetches map tiles over HTTP and hands each one as an image to everyone waiting for it. A load is
 * answered from the cache if possible; otherwise it joins the exchange already running for that
 * URL or starts a new one. Sending, the retry pause and the deadline all work on one shared
 * exchange record, and success, failure and timeout all end in the same finishing step. Its done
 * flag makes whatever fires later return without effect.
 */
#include "shared/components/map_tile_client.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace qiro::app {

// State of one URL's fetch, shared by the timer and reply lambdas that capture it. The Qt objects
// are held by QPointer because they are deleted through the event loop and may be gone before the
// record is.
struct MapTileClient::Exchange {
    QUrl url;
    QString key;
    int attempts = 0;
    bool done = false;
    QPointer<QNetworkReply> reply;
    QPointer<QTimer> deadline;
    QPointer<QTimer> pause;
};

MapTileClient::MapTileClient(Settings settings, QObject *parent) : QObject(parent), settings_(std::move(settings)) {
    // The cost unit is bytes: a 256 x 256 tile at 4 bytes per pixel costs 262144, so 128 of them
    // fit.
    cache_.setMaxCost(32ll * 1024 * 1024);
    nam_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

MapTileClient::MapTileClient(QObject *parent) : MapTileClient(Settings(), parent) {}

MapTileClient::~MapTileClient() = default;

MapTileClient &MapTileClient::shared() {
    // Allocated once and never deleted, so its network manager is not torn down during static
    // destruction, when the application object may already be gone.
    static MapTileClient *client = new MapTileClient;
    return *client;
}

void MapTileClient::configure(Settings settings) {
    settings_ = std::move(settings);
    // A key of blanks becomes empty here, and send() then leaves out both key headers.
    settings_.apiKey = settings_.apiKey.trimmed();
}

// `done` runs before this returns when the URL is invalid or the tile is cached, and later from
// finish() otherwise. Callers must cope with both orders.
void MapTileClient::load(const QUrl &url, QObject *receiver, std::function<void(const QImage &)> done) {
    if (!url.isValid() || url.isEmpty()) {
        done(QImage());
        return;
    }
    const QString key = url.toString();
    if (auto *img = cache_.object(key)) {
        done(*img);
        return;
    }
    // Has to be read before the next line, which creates the entry. Three views asking for one URL
    // during its download make three waiters but a single request.
    const bool running = waiting_.contains(key);
    waiting_[key].append({QPointer<QObject>(receiver), std::move(done)});
    if (running) return;
    auto exchange = std::make_shared<Exchange>();
    exchange->url = url;
    exchange->key = key;
    // One budget for the whole exchange, the retry included.
    auto *deadline = new QTimer(this);
    deadline->setSingleShot(true);
    exchange->deadline = deadline;
    connect(deadline, &QTimer::timeout, this, [this, exchange] {
        if (exchange->done) return;
        const QString seconds = QString::number(double(settings_.budget.count()) / 1000.0);
        finish(exchange, QImage(),
               QStringLiteral("Tile request timed out after %1s: %2").arg(seconds, exchange->url.toString()));
    });
    // The timer is not restarted by a retry. With the default 4000 ms budget and 500 ms pause, a
    // first attempt that fails at 3.8 s gets no second one, as the deadline comes before the pause
    // ends.
    deadline->start(settings_.budget);
    send(exchange);
}

void MapTileClient::send(const std::shared_ptr<Exchange> &exchange) {
    ++exchange->attempts;
    ++sent_;
    QNetworkRequest request(exchange->url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    request.setRawHeader("User-Agent", settings_.userAgent);
    // The key is the map service's: no other tile server ever sees it.
    const QString host = exchange->url.host();
    if (!settings_.apiKey.isEmpty() && !settings_.keyDomain.isEmpty() &&
        host.contains(settings_.keyDomain, Qt::CaseInsensitive)) {
        request.setRawHeader("X-Gavrel-Key", settings_.apiKey.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + settings_.apiKey.toUtf8());
    }
    QNetworkReply *reply = nam_.get(request);
    exchange->reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, exchange, reply] {
        reply->deleteLater();
        // Reached with done set when finish() aborts a running reply, since abort() emits finished
        // as well.
        if (exchange->done) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const auto error = reply->error();
        // Status 0 means that no HTTP answer arrived. Such a failure is retried like 503 and 504,
        // but a cancelled request is not; a 404 fails at once.
        const bool transportFailure = status == 0 && error != QNetworkReply::NoError;
        const bool cancelled = error == QNetworkReply::OperationCanceledError;
        const bool retryable = status == 503 || status == 504 || (transportFailure && !cancelled);
        // send() has already counted the current attempt, so the first failure sees 1 and the
        // second sees 2, which allows one retry.
        if (retryable && exchange->attempts < 2) {
            auto *pause = new QTimer(this);
            pause->setSingleShot(true);
            exchange->pause = pause;
            connect(pause, &QTimer::timeout, this, [this, exchange, pause] {
                pause->deleteLater();
                if (!exchange->done) send(exchange);
            });
            pause->start(settings_.retryDelay);
            return;
        }
        if (error != QNetworkReply::NoError || status < 200 || status >= 300) {
            finish(exchange, QImage(),
                   status ? QStringLiteral("Tile request answered %1: %2").arg(status).arg(exchange->url.toString())
                          : reply->errorString());
            return;
        }
        QByteArray bytes = reply->readAll();
        // The buffer reads from `bytes` without copying, so `bytes` has to outlive the reader.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        // Premultiplied ARGB is the format QPainter's raster engine draws fastest, so the
        // conversion is paid once here and not at each repaint.
        if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        finish(exchange, image,
               image.isNull() ? QStringLiteral("Tile not decodable: ") + exchange->url.toString() : QString());
    });
}

void MapTileClient::finish(const std::shared_ptr<Exchange> &exchange, const QImage &image, const QString &error) {
    // Set before abort() below, whose finished signal would otherwise run the reply handler as if
    // this were a normal answer.
    exchange->done = true;
    if (exchange->deadline) exchange->deadline->deleteLater();
    if (exchange->pause) exchange->pause->deleteLater();
    if (exchange->reply && exchange->reply->isRunning()) exchange->reply->abort();
    if (!error.isEmpty()) {
        lastError_ = error;
        qDebug().noquote() << "[MapTileClient]" << error;
    }
    // The cache owns the copy and may drop it at once if it exceeds the limit, so the waiters are
    // given `image` and not the cached object.
    if (!image.isNull()) cache_.insert(exchange->key, new QImage(image), std::max<qint64>(1, image.sizeInBytes()));
    // The list is taken out before any callback runs, so a callback may call load() for the same
    // URL without changing the list being walked. Waiters whose receiver has been destroyed are
    // skipped.
    const auto waiters = waiting_.take(exchange->key);
    for (const auto &[receiver, done] : waiters)
        if (receiver) done(image);
}

} // namespace qiro::app

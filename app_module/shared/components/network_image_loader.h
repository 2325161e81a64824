#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qiro::app {

// Loads pictures over HTTP(S), decodes them off the byte stream with Qt's
// image plugins (PNG, JPEG, WebP, SVG...) and keeps recent ones in a cache
// bounded in bytes. Requests for the same URL share one download.
class NetworkImageLoader : public QObject {
    Q_OBJECT
public:
    explicit NetworkImageLoader(qint64 cacheBytes = 64ll * 1024 * 1024, QObject *parent = nullptr);

    // The process-wide loader of the app's image views.
    static NetworkImageLoader &shared();

    std::optional<QImage> cached(const QUrl &url) const;
    // Calls `done` with the image, or a null image when loading failed.
    void load(const QUrl &url, QObject *receiver, std::function<void(const QImage &)> done);
    QCoro::Task<QImage> fetch(QUrl url);
    // The picture's file as served, for sending it on unchanged (a decode and
    // re-encode would change its format and size); none when the download
    // failed, the body is larger than the media upload takes
    // (`ResumableUploader::kMaxBytes`, the download stops there) or it is no
    // picture Qt reads.
    QCoro::Task<std::optional<QByteArray>> fetchBytes(QUrl url);

    qint64 cacheBytesUsed() const { return cache_.totalCost(); }
    qint64 cacheBytesLimit() const { return cache_.maxCost(); }
    int downloadsStarted() const { return downloads_; }
    void clear() { cache_.clear(); }

signals:
    void finished(const QUrl &url, const QImage &image);

private:
    void start(const QUrl &url);
    QNetworkAccessManager nam_;
    QCache<QString, QImage> cache_;
    QHash<QString, QList<std::pair<QPointer<QObject>, std::function<void(const QImage &)>>>> waiting_;
    int downloads_ = 0;
};

} // namespace qiro::app

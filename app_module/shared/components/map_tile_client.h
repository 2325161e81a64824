#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace qiro::app {

// The map tiles' HTTP client: the map service's key goes only to the map
// service's own host, a busy (503, 504) or failed request is tried once more
// after a short pause, and the whole exchange is bounded, so a stalled tile
// server never keeps a map waiting. Decoded tiles are kept in a bounded cache;
// a tile that failed is not, so a later redraw asks for it again.
class MapTileClient : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString apiKey;
        // A request whose host contains this text carries the key.
        QString keyDomain;
        QByteArray userAgent = "QiroVendorApp/1.0 (ir.qiro.vendor; support@qiro.ir)";
        std::chrono::milliseconds budget{4000};
        std::chrono::milliseconds retryDelay{500};
    };

    explicit MapTileClient(QObject *parent = nullptr);
    explicit MapTileClient(Settings settings, QObject *parent = nullptr);
    ~MapTileClient() override;

    // The client of the app's map views; the composition root gives it the key.
    static MapTileClient &shared();
    void configure(Settings settings);
    const Settings &settings() const { return settings_; }

    // Calls `done` with the tile, or a null image when it could not be had.
    void load(const QUrl &url, QObject *receiver, std::function<void(const QImage &)> done);

    int requestsSent() const { return sent_; }
    QString lastError() const { return lastError_; }

private:
    struct Exchange;
    void send(const std::shared_ptr<Exchange> &exchange);
    void finish(const std::shared_ptr<Exchange> &exchange, const QImage &image, const QString &error);

    Settings settings_;
    QNetworkAccessManager nam_;
    QCache<QString, QImage> cache_;
    QHash<QString, QList<std::pair<QPointer<QObject>, std::function<void(const QImage &)>>>> waiting_;
    int sent_ = 0;
    QString lastError_;
};

} // namespace qiro::app

#pragma once

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::app {

class NetworkImageLoader;

struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoPoint &) const = default;
};

// Web Mercator with 256 px tiles.
class WebMercator {
public:
    static constexpr int kTileSize = 256;
    static constexpr double kMaxLatitude = 85.05112878;
    // World pixel position of a point at a zoom level.
    static QPointF project(const GeoPoint &p, double zoom);
    static GeoPoint unproject(QPointF world, double zoom);
    static QPoint tileOf(const GeoPoint &p, int zoom);
    // "{z}/{x}/{y}" (and "{s}" for a subdomain) filled in.
    static QString tileUrl(const QString &tmpl, int z, int x, int y, const QString &subdomain = QStringLiteral("a"));
};

// A small map: tiles from URL templates (the next template is tried when a
// tile fails), markers and a polygon layer, optionally non-interactive.
class TileMapView : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        GeoPoint position;
        QColor color;
        // Given: a 22 px dot of the colour with a white ring and this text in
        // bold white (a corner's number), instead of the pin.
        QString label;
    };
    struct Polygon {
        QList<GeoPoint> points;
        QColor fill;
        QColor stroke;
        qreal strokeWidth = 2;
    };

    explicit TileMapView(QStringList urlTemplates, QWidget *parent = nullptr, NetworkImageLoader *loader = nullptr);

    void setCenter(const GeoPoint &c);
    void setZoom(double z);
    // The zooms the view keeps to (a picker's 4 to 18); default 1 to 19.
    void setZoomLimits(double minimum, double maximum) {
        minZoom_ = minimum;
        maxZoom_ = maximum;
        setZoom(zoom_);
    }
    GeoPoint center() const { return center_; }
    double zoom() const { return zoom_; }
    void setInteractive(bool i) {
        interactive_ = i;
        setCursor(i ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
    bool isInteractive() const { return interactive_; }
    const QList<Marker> &markers() const { return markers_; }
    void setMarkers(QList<Marker> m) {
        markers_ = std::move(m);
        update();
    }
    void setPolygons(QList<Polygon> p) {
        polygons_ = std::move(p);
        update();
    }

    // Screen position of a point in this view, and back.
    QPointF toScreen(const GeoPoint &p) const;
    GeoPoint toGeo(QPointF screen) const;

    int tilesLoaded() const { return int(tiles_.size()); }
    // Tiles no template could serve; they are not asked for again.
    int tilesFailed() const { return int(failed_.size()); }
    QStringList requestedUrls() const { return requested_; }

signals:
    void centerChanged(const GeoPoint &c);
    void zoomChanged(double zoom);
    void tapped(const GeoPoint &at);
    void tilesChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void wheelEvent(QWheelEvent *) override;

private:
    void requestTile(int z, int x, int y, int templateIndex);
    QStringList templates_;
    NetworkImageLoader *loader_; // none: the shared tile client
    GeoPoint center_{35.6892, 51.3890};
    double zoom_ = 15;
    double minZoom_ = 1, maxZoom_ = 19;
    bool interactive_ = true;
    QList<Marker> markers_;
    QList<Polygon> polygons_;
    QHash<QString, QImage> tiles_; // "z/x/y"
    QSet<QString> pending_;
    QSet<QString> failed_;
    QStringList requested_;
    QPointF pressPos_;
    QPointF pressCenterWorld_;
    bool dragging_ = false;
};

// The chosen point on a small map, or an invitation to choose one.
class AppLocationPickerField : public QWidget {
    Q_OBJECT
public:
    AppLocationPickerField(QStringList tileTemplates, QWidget *parent = nullptr);
    void setPoint(std::optional<GeoPoint> p);
    void setLabel(const QString &label);
    void setTitle(const QString &title);
    void setHint(const QString &hint);
    void setMapHeight(int height);
    void setZoom(double zoom) { map_->setZoom(zoom); }
    QString label() const { return label_; }
    QString title() const { return title_; }
    QString hint() const { return hint_; }
    int mapHeight() const { return mapHeight_; }
    std::optional<GeoPoint> point() const { return point_; }
    void setEnabledField(bool e);
    TileMapView *map() const { return map_; }
    QWidget *clearButton() const { return clear_; }

signals:
    void tapped();
    void cleared();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void relayout();
    QRect boxRect() const;
    std::optional<GeoPoint> point_;
    bool enabled_ = true;
    QString label_ = QStringLiteral("موقعیت روی نقشه");
    QString title_ = QStringLiteral("انتخاب موقعیت روی نقشه");
    QString hint_ = QStringLiteral("برای مشخص کردن موقعیت دقیق روی نقشه ضربه بزنید");
    int mapHeight_ = 150;
    TileMapView *map_;
    QWidget *clear_;
    QWidget *pin_;
};

// A read-only map card with "show on the map".
class AppLocationPreviewCard : public QWidget {
    Q_OBJECT
public:
    AppLocationPreviewCard(GeoPoint point, QStringList tileTemplates, QString label = QStringLiteral("موقعیت روی نقشه"),
                           int height = 140, QWidget *parent = nullptr, double zoom = 15);
    TileMapView *map() const { return map_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString label_;
    int mapHeight_;
    TileMapView *map_;
    QWidget *pin_;
};

} // namespace qiro::app

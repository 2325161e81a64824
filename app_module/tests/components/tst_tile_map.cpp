/*
 * Checks the map widgets by driving them as a user would and reading back state, URLs and pixels.
 * The projection is tested first on bare numbers, since the later pixel checks derive their
 * expected positions from it. Tiles come from an in-process HTTP server where an answer matters;
 * elsewhere the URL points at a loopback port and the test needs no tile. Requests finish through
 * the event loop, so tests wait with QTRY macros before they sample anything that depends on a
 * reply.
 */
#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QSignalSpy>
#include <QtTest>

#include "core/theme/app_theme.h"
#include "local_http_server.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/tile_map_view.h"

using namespace qiro::app;

namespace {
// PNG is lossless, so a pixel painted from this tile can be compared for exact equality; a lossy
// format would need a tolerance.
QByteArray solidTile(QColor c) {
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the table
// for the slot of the same name, which then runs once per row.
class TestTileMap : public QObject {
    Q_OBJECT
private slots:
    void mercator_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QPointF>("tile"); // fractional tile coordinates
        // At zoom 0 the whole world is one tile, so latitude 0, longitude 0 falls in its middle.
        QTest::newRow("origin z0") << 0.0 << 0.0 << 0 << QPointF(0.5, 0.5);
        // The x value is (51.3890 + 180) / 360 * 2^15 = 21061.54. The whole part names the tile
        // and the fraction is the position inside it.
        QTest::newRow("tehran z15") << 35.6892 << 51.3890 << 15 << QPointF(21061.54097777778, 12902.425273114086);
        QTest::newRow("london z10") << 51.5074 << -0.1278 << 10 << QPointF(511.63648, 340.506135158393);
    }
    void mercator() {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(int, zoom);
        QFETCH(QPointF, tile);
        // project returns world pixels, so dividing by the tile size gives the fractional tile
        // units of the table. The tolerance of 1e-6 tile is about 0.00026 px.
        const QPointF w = WebMercator::project({lat, lon}, zoom) / WebMercator::kTileSize;
        QVERIFY(qAbs(w.x() - tile.x()) < 1e-6);
        QVERIFY(qAbs(w.y() - tile.y()) < 1e-6);
        const GeoPoint back = WebMercator::unproject(WebMercator::project({lat, lon}, zoom), zoom);
        QVERIFY(qAbs(back.latitude - lat) < 1e-9);
        QVERIFY(qAbs(back.longitude - lon) < 1e-9);
        // int() cuts toward zero, which equals rounding down here because tile coordinates are not
        // negative: 511.636 becomes tile 511.
        QCOMPARE(WebMercator::tileOf({lat, lon}, zoom), QPoint(int(tile.x()), int(tile.y())));
    }

    // The numbers are passed as zoom, x, y. Distinct values make a swapped pair show up in the
    // result, and {s} is expected to become the subdomain a.
    void urlTemplate() {
        QCOMPARE(WebMercator::tileUrl(QStringLiteral("https://{s}.tiles/{z}/{x}/{y}.png"), 3, 4, 5),
                 QStringLiteral("https://a.tiles/3/4/5.png"));
    }

    // Only the centre tile under /tiles is given an answer. The first template gets no image, so a
    // blue tile on screen proves that the second template was tried.
    void previewFromLocalServerWithFallback() {
        LocalHttpServer server;
        const GeoPoint tehran{35.6892, 51.3890};
        const QPoint t = WebMercator::tileOf(tehran, 15);
        server.answer(QStringLiteral("/tiles/15/%1/%2.png").arg(t.x()).arg(t.y()),
                      {200, "image/png", solidTile(QColor(0, 0, 255))});
        // The loader is declared before root, so it is destroyed after it. The map belongs to root
        // and was handed a pointer to the loader, which must stay valid until the map is gone.
        NetworkImageLoader loader;
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *map = new TileMapView({server.url("/primary/{z}/{x}/{y}.png"), server.url("/tiles/{z}/{x}/{y}.png")},
                                    &root, &loader);
        map->setInteractive(false);
        map->setCenter(tehran);
        map->setZoom(15);
        map->setMarkers({{tehran, QColor(0xEF4444)}});
        const GeoPoint ne = map->toGeo(QPointF(10, 10));
        Q_UNUSED(ne);
        map->resize(300, 200);
        root.resize(300, 200);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // One loaded tile is enough to wait for: the server has an image for the centre tile
        // alone, so this count means the blue tile has arrived.
        QTRY_VERIFY(map->tilesLoaded() >= 1);
        const QString primary = server.url(QStringLiteral("/primary/15/%1/%2.png").arg(t.x()).arg(t.y()));
        const QString fallback = server.url(QStringLiteral("/tiles/15/%1/%2.png").arg(t.x()).arg(t.y()));
        QVERIFY(map->requestedUrls().contains(primary));
        QVERIFY(map->requestedUrls().contains(fallback));
        // The centre coordinate must land in the middle of the 300 x 200 widget.
        QCOMPARE(map->toScreen(tehran), QPointF(150, 100));
        const QImage shot = map->grab().toImage();
        // The centre's tile is blue; tiles nobody serves keep the theme's grey.
        const QPointF centreInTile = (WebMercator::project(tehran, 15) / 256 - QPointF(t)) * 256;
        // Finds the middle of the centre tile on screen. Tehran lies about (138, 109) px into its
        // tile, so the tile's corner is at (12, -9) and its middle at (140, 119), inside the
        // widget.
        const QPoint blueSpot = QPoint(150, 100) - centreInTile.toPoint() + QPoint(128, 128);
        if (QRect(0, 0, 300, 200).contains(blueSpot)) QCOMPARE(shot.pixelColor(blueSpot), QColor(0, 0, 255));
        // The tile's left edge is at 150 - 138 = 12. Sampling two pixels to either side, at 10 and
        // 14, pins the edge down without depending on the boundary pixel itself.
        const int tileLeft = 150 - centreInTile.toPoint().x();
        QVERIFY(tileLeft > 2);
        QCOMPARE(shot.pixelColor(tileLeft - 2, 100), AppTheme::light().colors.surfaceContainerHighest);
        QCOMPARE(shot.pixelColor(tileLeft + 2, 100), QColor(0, 0, 255));
        // Marker drawn at the centre (red above the point).
        QCOMPARE(shot.pixelColor(150, 90).red() > 200, true);
        // A non-interactive preview ignores drags.
        QTest::mousePress(map, Qt::LeftButton, {}, QPoint(150, 100));
        QTest::mouseMove(map, QPoint(50, 50));
        QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(map->center(), tehran);
    }

    // The map service's style follows the theme; other templates are left alone.
    void styleFollowsTheTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("style");
        QTest::newRow("light") << false << "/hot/";
        QTest::newRow("dark") << true << "/dark/";
    }
    void styleFollowsTheTheme() {
        QFETCH(bool, dark);
        QFETCH(QString, style);
        NetworkImageLoader loader;
        QWidget root;
        // The theme is applied to root before the map exists, so the first URLs are already built
        // with the right style.
        AppTheme::apply(&root, dark ? AppTheme::dark() : AppTheme::light());
        auto *map = new TileMapView({QStringLiteral("http://127.0.0.1:1/{style}/{z}/{x}/{y}.png")}, &root, &loader);
        map->resize(200, 200);
        root.resize(200, 200);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTRY_VERIFY(!map->requestedUrls().isEmpty());
        // The requested URLs are enough for this check and no reply is needed. A leftover brace
        // would mean that some placeholder was not filled in.
        for (const QString &url : map->requestedUrls())
            QVERIFY2(url.contains(style) && !url.contains(u'{'), qPrintable(url));
    }

    void polygonLayerAndPan() {
        NetworkImageLoader loader;
        TileMapView map({QStringLiteral("http://127.0.0.1:1/{z}/{x}/{y}.png")}, nullptr, &loader);
        map.resize(200, 200);
        map.setZoom(12);
        const GeoPoint c = map.center();
        // Screen corners are turned into coordinates only after size and zoom are set, because
        // toGeo depends on both. They go round the square in order; swapping two neighbours would
        // make the outline cross itself.
        const GeoPoint a = map.toGeo({50, 50}), b = map.toGeo({150, 50}), d = map.toGeo({150, 150}),
                       e = map.toGeo({50, 150});
        map.setPolygons({{{a, b, d, e}, QColor(0, 200, 0), QColor(0, 100, 0), 2}});
        const QImage img = map.grab().toImage();
        // (100, 120) is inside the square from 50 to 150 and clear of its 2 px outline, while (20,
        // 20) is outside it and shows the bare background.
        QCOMPARE(img.pixelColor(100, 120), QColor(0, 200, 0));
        QCOMPARE(img.pixelColor(20, 20), AppTheme::light().colors.surfaceContainerHighest);
        // Interactive drag moves the centre by the drag in pixels.
        map.show();
        QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(100, 100));
        // Built by hand so that the held-buttons field carries the left button, which is what
        // marks a move as a drag. The changed-button field is NoButton, as for any move.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 100), map.mapToGlobal(QPointF(60, 100)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&map, &move);
        QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(60, 100));
        // Dragging from x 100 to 60 pulls the map 40 px left. The old centre, once at 100, is now
        // at 60, and the new centre lies further east.
        QVERIFY(map.center().longitude > c.longitude);
        QVERIFY(qAbs(map.toScreen(c).x() - 60) < 0.5);
    }

    void failedTilesAreNotAskedAgain() {
        LocalHttpServer server; // answers 404 to every tile
        NetworkImageLoader loader;
        TileMapView map({server.url("/none/{z}/{x}/{y}.png")}, nullptr, &loader);
        map.setZoom(3);
        map.resize(300, 200);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QTRY_VERIFY(map.tilesFailed() > 0);
        // Waits until every request has failed. Counting earlier would let a late first request
        // look like a repeat.
        QTRY_COMPARE(map.tilesFailed(), int(map.requestedUrls().size()));
        const int asked = int(map.requestedUrls().size());
        // repaint paints at once, and processEvents then gives any request started by that paint a
        // chance to run. A tile asked for again would raise the count.
        for (int i = 0; i < 3; ++i) {
            map.repaint();
            QCoreApplication::processEvents();
        }
        QCOMPARE(int(map.requestedUrls().size()), asked);
        QCOMPARE(map.tilesLoaded(), 0);
    }

    void pickerFieldStatesAndTaps() {
        QWidget root;
        root.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&root, AppTheme::light());
        root.resize(400, 300);
        auto *field = new AppLocationPickerField({QStringLiteral("http://127.0.0.1:1/{z}/{x}/{y}.png")}, &root);
        field->resize(400, field->height());
        root.show();
        QSignalSpy taps(field, &AppLocationPickerField::tapped);
        QSignalSpy clears(field, &AppLocationPickerField::cleared);
        // No point: the invitation box reacts only while enabled.
        QCOMPARE(field->height(), 72);
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(200, 30));
        QCOMPARE(taps.count(), 1);
        field->setEnabledField(false);
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(200, 30));
        QCOMPARE(taps.count(), 1);
        field->setEnabledField(true);
        // A point: label, a map box of the given height, a clear button above the tap area.
        field->setPoint(GeoPoint{35.7, 51.4});
        // 22 px of label plus the default map height of 150; below, only the second term changes
        // with setMapHeight.
        QCOMPARE(field->height(), 22 + 150);
        field->setMapHeight(200);
        QCOMPARE(field->height(), 22 + 200);
        QVERIFY(!field->map()->isInteractive());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(field->map()->center(), (GeoPoint{35.7, 51.4}));
        // isVisible is true only when the ancestors are shown too, so root must be shown before
        // this.
        QVERIFY(field->clearButton()->isVisible());
        QTest::mouseClick(field->clearButton(), Qt::LeftButton, {}, QPoint(15, 15));
        QCOMPARE(clears.count(), 1);
        // The tap count must stay at 1: a press on the clear button may not also count as a tap on
        // the map under it.
        QCOMPARE(taps.count(), 1);
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(200, 120));
        QCOMPARE(taps.count(), 2);
        // Disabled: no clear button, no tap.
        field->setEnabledField(false);
        QVERIFY(!field->clearButton()->isVisible());
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(200, 120));
        QCOMPARE(taps.count(), 2);
    }

    void previewCardMapAreaTaps() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::dark());
        auto *card =
            new AppLocationPreviewCard(GeoPoint{35.7, 51.4}, {QStringLiteral("http://127.0.0.1:1/{z}/{x}/{y}.png")},
                                       QStringLiteral("موقعیت روی نقشه"), 140, &root, 14);
        card->resize(360, card->height());
        root.resize(360, 200);
        root.show();
        // A 36 px header above the 140 px map, so y 18 is in the header and y 160 is on the map.
        QCOMPARE(card->height(), 36 + 140);
        QCOMPARE(card->map()->zoom(), 14.0);
        QVERIFY(!card->map()->isInteractive());
        QSignalSpy taps(card, &AppLocationPreviewCard::tapped);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(180, 18)); // header
        QCOMPARE(taps.count(), 0);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 160)); // anywhere on the map
        QCOMPARE(taps.count(), 1);
        const GeoPoint before = card->map()->center();
        // The drag is sent to the card itself, over the map area, and must leave the map's centre
        // where it was.
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(180, 100));
        QTest::mouseMove(card, QPoint(100, 60));
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(100, 60));
        QCOMPARE(card->map()->center(), before);
    }
};

// The test class is declared in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestTileMap)
#include "tst_tile_map.moc"

/*
 * Drives a MapTileClient against a FakeCloud and judges it by the image it delivers, the requests
 * the cloud recorded and its last error. A Fixture ties the two together: it serves one canned PNG
 * at a fixed path, and its load() turns the client's callback into a plain return value. A test
 * scripts refusals, drops or delays on the cloud before it calls load(), since they apply to the
 * next requests for that path. The data-driven tests build a fresh Fixture for each row, so counts
 * and remembered tiles do not carry over.
 */
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QtTest>

#include "shared/components/map_tile_client.h"
#include "testkit/cloud/fake_cloud.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::testkit::CannedAnswer;
using qiro::testkit::FakeCloud;

namespace {

QByteArray pngTile() {
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(0, 120, 0));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

const QString kTile = QStringLiteral("/hot/15/1/2.png");

// The cloud is declared before the client, so it is built first and destroyed last: the client
// never outlives the server it talks to.
struct Fixture {
    FakeCloud cloud;
    MapTileClient client;

    explicit Fixture(MapTileClient::Settings s = {}) : client(withShortPauses(std::move(s))) {
        cloud.answer("GET", kTile, CannedAnswer::bytes(pngTile(), "image/png", false));
    }
    // Overrides whatever retryDelay the caller set. It is static because it runs in the
    // initialiser list, before the client exists.
    static MapTileClient::Settings withShortPauses(MapTileClient::Settings s) {
        s.retryDelay = 20ms;
        return s;
    }
    QUrl url() const { return QUrl(cloud.baseUrl().toString() + kTile); }

    // The tile, or a null image when the client gave up.
    QImage load() {
        bool done = false;
        QImage got;
        QObject receiver;
        client.load(url(), &receiver, [&](const QImage &img) {
            got = img;
            done = true;
        });
        // Waiting runs the event loop, which the answer needs to arrive. After 10 s without a
        // callback the result is still a null image, the same as a refusal, and the warning is
        // what tells the two apart.
        if (!QTest::qWaitFor([&] { return done; }, 10000)) qWarning() << "tile never answered";
        return got;
    }
    int sent() const { return int(cloud.requestsTo(kTile).size()); }
};

} // namespace

class MapTileClientTest : public QObject {
    Q_OBJECT
private slots:
    // The map service's key goes to its own host only; every tile names the app.
    void keyOnlyForTheMapService_data() {
        QTest::addColumn<QString>("keyDomain");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("keyed");
        QTest::newRow("map service host") << "127.0.0.1"
                                          << "k-123" << true;
        QTest::newRow("another host") << "map.example"
                                      << "k-123" << false;
        // The host matches here, so the empty key alone must keep both headers away.
        QTest::newRow("no key") << "127.0.0.1"
                                << "" << false;
    }
    void keyOnlyForTheMapService() {
        QFETCH(QString, keyDomain);
        QFETCH(QString, key);
        QFETCH(bool, keyed);
        MapTileClient::Settings s;
        s.keyDomain = keyDomain;
        s.apiKey = key;
        Fixture f(s);
        QVERIFY(!f.load().isNull());
        const auto requests = f.cloud.requestsTo(kTile);
        QCOMPARE(requests.size(), 1);
        const auto &r = requests.front();
        QVERIFY(r.header("User-Agent").startsWith("QiroVendorApp/1.0 ("));
        // QByteArray() compares equal to any empty array, so an unkeyed row passes when the header
        // has no content.
        QCOMPARE(r.header("X-Gavrel-Key"), keyed ? key.toUtf8() : QByteArray());
        QCOMPARE(r.header("Authorization"), keyed ? "Bearer " + key.toUtf8() : QByteArray());
        QVERIFY(!r.rawQuery.contains("key"));
    }

    // A busy server or a lost connection is tried once more; any other refusal is final.
    void retriesOnce_data() {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("503 once") << 503 << 1 << 2 << true;
        QTest::newRow("504 once") << 504 << 1 << 2 << true;
        // Both permitted attempts meet a 503, so the load ends after 2 requests with no image.
        QTest::newRow("503 twice") << 503 << 2 << 2 << false;
        QTest::newRow("500") << 500 << 1 << 1 << false;
        QTest::newRow("404") << 404 << 1 << 1 << false;
        QTest::newRow("dropped once") << 0 << 1 << 2 << true;
    }
    void retriesOnce() {
        QFETCH(int, status);
        QFETCH(int, times);
        QFETCH(int, requests);
        QFETCH(bool, loaded);
        Fixture f;
        if (status)
            f.cloud.failNext(kTile, status, times);
        else
            f.cloud.dropNext(kTile, times);
        QCOMPARE(!f.load().isNull(), loaded);
        QCOMPARE(f.sent(), requests);
        // A tile that failed is not remembered: the next redraw asks again.
        if (!loaded) {
            // The scripted failures are used up by now, so the cloud answers with the canned tile.
            // For "503 twice" the count goes from 2 to 3.
            QVERIFY(!f.load().isNull());
            QCOMPARE(f.sent(), requests + 1);
        } else {
            // A loaded tile comes back without reaching the cloud: after "503 once" the count
            // stays at 2.
            QVERIFY(!f.load().isNull());
            QCOMPARE(f.sent(), requests);
        }
    }

    // A stalled server holds a tile no longer than the budget.
    void stalledServerTimesOut() {
        MapTileClient::Settings s;
        s.budget = 300ms;
        Fixture f(s);
        // The delay is ten times the budget, yet shorter than the 10 s that load() waits. The
        // error text checked below proves that the client itself gave up.
        f.cloud.delayNext(kTile, 3s);
        QVERIFY(f.load().isNull());
        QVERIFY2(f.client.lastError().startsWith(QStringLiteral("Tile request timed out after 0.3s")),
                 qPrintable(f.client.lastError()));
    }
};

QTEST_MAIN(MapTileClientTest)
#include "tst_map_tile_client.moc"

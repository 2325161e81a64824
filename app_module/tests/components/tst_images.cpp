/*
 * Tests how pictures are fetched, cached, limited in size and shown, against a local HTTP server
 * that each test fills with its own answers. The loader is tested first by itself, for decoding,
 * cache use and the byte limit, and then behind AppNetworkImage, whose state must follow the load.
 * The last test needs no server: it checks which URL is chosen for a picture and the sizes worked
 * out for icons and avatars.
 */
#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QtTest>

#include "common/async/wait_for.h"
#include "core/networking/resumable_uploader.h"
#include "core/theme/app_theme.h"
#include "local_http_server.h"
#include "shared/components/app_images.h"
#include "shared/components/network_image_loader.h"
#include "shared/utils/url_utils.h"
#include "test_async.h"

using namespace qiro::app;

namespace {
// Makes real image bytes in memory, so the tests need no picture files. A failed write only logs a
// warning and returns what was written so far; the test that uses the bytes then fails at its own
// checks.
QByteArray encode(const QImage &img, const char *format) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    // Highest quality, so a lossy format such as WebP keeps colours close enough for the narrow
    // tolerance used later.
    w.setQuality(100);
    if (!w.write(img)) qWarning() << "encode failed" << w.errorString();
    return bytes;
}
} // namespace

class TestImages : public QObject {
    Q_OBJECT
private slots:
    void loadsTransparentFailedAndWebp() {
        LocalHttpServer server;
        QImage transparent(8, 8, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        // One half-transparent pixel in a clear picture shows that partial alpha survives, not
        // just fully clear or fully opaque pixels.
        transparent.setPixelColor(2, 2, QColor(255, 0, 0, 128));
        server.answer("/t.png", {200, "image/png", encode(transparent, "png")});
        QImage solid(16, 10, QImage::Format_RGB32);
        solid.fill(QColor(0x5EBB9D));
        server.answer("/f.webp", {200, "image/webp", encode(solid, "webp")});
        // Status and content type both claim a picture, so only decoding can reveal that the body
        // is not one.
        server.answer("/broken.png", {200, "image/png", "not an image"});

        NetworkImageLoader loader(1024 * 1024);
        const QImage a = qiro::common::waitFor(loader.fetch(QUrl(server.url("/t.png"))));
        QCOMPARE(a.size(), QSize(8, 8));
        QCOMPARE(a.pixelColor(0, 0).alpha(), 0);
        // One step of slack allows for rounding when alpha is converted on the way.
        QVERIFY(qAbs(a.pixelColor(2, 2).alpha() - 128) <= 1);

        const QImage w = qiro::common::waitFor(loader.fetch(QUrl(server.url("/f.webp"))));
        QCOMPARE(w.size(), QSize(16, 10));
        QVERIFY(qAbs(w.pixelColor(5, 5).green() - 0xBB) <= 4);

        // No answer was registered for this path. A failed request and an undecodable body must
        // end the same way, as a null image.
        QVERIFY(qiro::common::waitFor(loader.fetch(QUrl(server.url("/missing.png")))).isNull());
        QVERIFY(qiro::common::waitFor(loader.fetch(QUrl(server.url("/broken.png")))).isNull());

        // Cached: a second fetch makes no request.
        const int before = loader.downloadsStarted();
        QVERIFY(!qiro::common::waitFor(loader.fetch(QUrl(server.url("/t.png")))).isNull());
        QCOMPARE(loader.downloadsStarted(), before);
        QVERIFY(loader.cacheBytesUsed() > 0);
    }

    void cacheIsBounded() {
        LocalHttpServer server;
        QImage big(64, 64, QImage::Format_ARGB32);
        big.fill(Qt::red);
        for (int i = 0; i < 6; ++i)
            server.answer(QStringLiteral("/%1.png").arg(i), {200, "image/png", encode(big, "png")});
        // Room for three pictures: 64 * 64 pixels at 4 bytes are 16384 bytes each, 49152 in total.
        // Six are fetched, so the early ones have to make way.
        NetworkImageLoader loader(3 * 64 * 64 * 4);
        for (int i = 0; i < 6; ++i)
            qiro::common::waitFor(loader.fetch(QUrl(server.url(QStringLiteral("/%1.png").arg(i)))));
        // Staying under the limit is not enough, as an empty cache would too; the next two checks
        // require that the newest picture is kept and the first one dropped.
        QVERIFY(loader.cacheBytesUsed() <= loader.cacheBytesLimit());
        QVERIFY(loader.cached(QUrl(server.url("/5.png"))).has_value());
        QVERIFY(!loader.cached(QUrl(server.url("/0.png"))).has_value());
    }

    // A picture fetched to be uploaded again is refused once it passes what
    // the upload takes, also when the host never ends it.
    void fetchBytesStopsAtTheUploadLimit_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("endless");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("small") << qint64(0) << false << true;
        QTest::newRow("at the limit") << qint64(ResumableUploader::kMaxBytes) << false << true;
        QTest::newRow("one byte past") << qint64(ResumableUploader::kMaxBytes + 1) << false << false;
        QTest::newRow("no length, without end") << qint64(0) << true << false;
    }
    // The body is compared byte for byte when the fetch is allowed, so the padding must come back
    // too, not only the picture.
    void fetchBytesStopsAtTheUploadLimit() {
        QFETCH(qint64, size);
        QFETCH(bool, endless);
        QFETCH(bool, fetched);
        QImage solid(16, 16, QImage::Format_RGB32);
        solid.fill(Qt::darkCyan);
        // The real picture comes first and zero bytes fill it up to the wanted size. A size of 0
        // leaves the picture as it is.
        QByteArray body = encode(solid, "png");
        // Bytes after the picture's end: readers stop at its last chunk.
        if (size > body.size()) body.append(QByteArray(size - body.size(), '\0'));
        LocalHttpServer server;
        server.answer("/p.png", {200, "image/png", body, endless});
        NetworkImageLoader loader(1024 * 1024);
        // Started without blocking, so the wait below can give up after 20 seconds if an endless
        // answer is never cut off.
        const auto got = startTask(loader.fetchBytes(QUrl(server.url("/p.png"))));
        QVERIFY(QTest::qWaitFor([&] { return got->done; }, 20000));
        // Two optionals are nested: the outer one is filled when the task ends, the inner one is
        // empty when the fetch was refused. The outer one may be read only after done is true.
        QCOMPARE(got->value->has_value(), fetched);
        if (fetched) QCOMPARE(**got->value, body);
    }

    void widgetStates() {
        LocalHttpServer server;
        QImage solid(20, 20, QImage::Format_RGB32);
        solid.fill(Qt::blue);
        server.answer("/ok.png", {200, "image/png", encode(solid, "png")});
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *img = new AppNetworkImage(&root);
        img->resize(80, 80);
        img->setUrl(QUrl(server.url("/ok.png")));
        // Must already hold when setUrl() returns. The loaded and failed states need the event
        // loop, so those are polled.
        QCOMPARE(img->state(), AppNetworkImage::State::loading);
        QTRY_COMPARE(img->state(), AppNetworkImage::State::loaded);
        img->setUrl(QUrl(server.url("/nope.png")));
        QTRY_COMPARE(img->state(), AppNetworkImage::State::failed);
        // An empty URL has nothing to wait for, so the placeholder is back at once, even after a
        // failure.
        img->setUrl(QUrl());
        QCOMPARE(img->state(), AppNetworkImage::State::placeholder);
    }

    void choices() {
        // 80 * 0.38 = 30.4. With an unbounded width the finite side counts, 60 * 0.38 = 22.8, and
        // for 30 the product 11.4 is raised to the floor of 16.
        QCOMPARE(AppNetworkImage::placeholderIconSize(80, 80), 30.4);
        QVERIFY(qAbs(AppNetworkImage::placeholderIconSize(qInf(), 60) - 22.8) < 1e-9);
        QCOMPARE(AppNetworkImage::placeholderIconSize(30, 30), 16.0);
        FoodImageSource s;
        s.thumbnailUrl = QString();
        s.foodImageUrl = QStringLiteral("food.png");
        s.venueId = QStringLiteral("v1");
        auto venue = [](const QString &id) -> std::optional<QString> {
            return id == "v1" ? std::optional<QString>(QStringLiteral("venue.png")) : std::nullopt;
        };
        // An empty thumbnail ends the search: the venue's fallback wins. Media
        // paths are made absolute against the cloud's base URL.
        const auto full = [](const char *p) { return UrlUtils::getFullUrl(QString::fromLatin1(p)); };
        QVERIFY(full("venue.png").startsWith(QStringLiteral("http")));
        QCOMPARE(AppFoodImage::resolveUrl(s, venue), full("venue.png"));
        // reset() leaves no thumbnail at all, unlike the present but empty one above, so the
        // search goes on to the food's own picture.
        s.thumbnailUrl.reset();
        QCOMPARE(AppFoodImage::resolveUrl(s, venue), full("food.png"));
        FoodImageSource none;
        none.foodFallbackImageUrl = QStringLiteral("fb.png");
        QCOMPARE(AppFoodImage::resolveUrl(none, venue), full("fb.png"));
        // An own resolver (a media host of the page) replaces it.
        AppFoodImage::setUrlResolver([](const QString &p) { return QStringLiteral("x:") + p; });
        QCOMPARE(AppFoodImage::resolveUrl(none, venue), QStringLiteral("x:fb.png"));
        // The resolver is static and would stay in force for later calls, so the default is put
        // back.
        AppFoodImage::setUrlResolver({});
        QCOMPARE(AppUserAvatar::firstLetter(QStringLiteral("  سارا")), QStringLiteral("س"));
        // An e followed by a combining accent is two code units but one letter; taking only the
        // first unit would lose the accent.
        QCOMPARE(AppUserAvatar::firstLetter(QStringLiteral("e\u0301clair")), QStringLiteral("e\u0301"));
        QCOMPARE(AppUserAvatar::letterSizeFor(100), 32.0);
        QCOMPARE(AppUserAvatar::iconSizeFor(20), 14.0);
        QCOMPARE(AppUserAvatar::cornerRadiusFor(38), 12.0);
        QCOMPARE(AppIngredientAvatar::iconSizeFor(68), 32.0);
    }
};

QTEST_MAIN(TestImages)
#include "tst_images.moc"

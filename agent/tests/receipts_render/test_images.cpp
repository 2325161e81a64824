// The image asset store, PNG decoding to grey, and print preparation.

#include "db/agent_error.h"
#include "receipts/image_asset_store.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace qiro::agent::receipts;
using render_test::png_of;

namespace {

// The default format has an alpha channel, so a transparent colour stays transparent in the
// picture. Grayscale8 gives a picture with one grey channel instead.
QImage solid(int w, int h, QColor colour, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

GreyImage grey(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
    return GreyImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, value)};
}

// An empty picture passes too, which is why printSize checks the pixel count first.
bool only_black_and_white(const GreyImage &image) {
    return std::all_of(image.pixels.begin(), image.pixels.end(), [](auto p) { return p == 0 || p == 255; });
}

} // namespace

class ImagesTest : public QObject {
    Q_OBJECT

private slots:
    void saveListLoad() {
        QTemporaryDir tmp;
        AssetStore store(tmp.path());
        // The constructor alone creates the folder; nothing has been saved yet.
        QVERIFY(QFileInfo(tmp.path() + "/assets/images").isDir());

        // A space and an underscore sanitise alike: the second upload replaces the first.
        store.save_image("logo main", png_of(solid(4, 2, Qt::black)));
        const QString path = store.save_image("logo_main", png_of(solid(6, 3, Qt::white)));
        QCOMPARE(QFileInfo(path).fileName(), QString("logo_main.png"));
        // Loading cleans the id the same way as saving does, so the name with a space finds
        // logo_main.png. The width of 6 shows that the second upload is the one left.
        auto loaded = store.load_image("logo main");
        QVERIFY(loaded);
        QCOMPARE(loaded->width, 6u);
        QCOMPARE(int(loaded->pixels[0]), 255);

        // Persian letters and digits survive the cleaning, while the dot becomes an underscore, as
        // the list below shows.
        store.save_image("لوگو۱.v2", png_of(solid(1, 1, Qt::black)));
        store.save_image("", png_of(solid(1, 1, Qt::black))); // ".png": stored, never listed
        store.save_image("not-a-png", QByteArray("hello"));   // stored as is
        // Put into the folder directly, past save_image. It must stay out of the list, because its
        // extension is in capitals.
        QFile capitals(tmp.path() + "/assets/images/HAND.PNG");
        QVERIFY(capitals.open(QIODevice::WriteOnly));
        capitals.write(png_of(solid(1, 1, Qt::black)));
        capitals.close();

        auto ids = store.list_images();
        // Sorted first so that the check does not depend on the order in which the folder is read.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (std::vector<std::string>{"logo_main", "not-a-png", "لوگو۱_v2"}));

        // Listing goes by file name and loading by content, so an id may be listed and still load
        // nothing.
        QVERIFY(!store.load_image("not-a-png"));
        QVERIFY(!store.load_image("missing"));
        QVERIFY(store.load_image("لوگو۱.v2"));
    }

    void saveFailureIsAnIoError() {
        QTemporaryDir tmp;
        QFile blocker(tmp.path() + "/assets");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        // Stands outside the try block: the constructor must not throw when it cannot make its
        // folder. The error comes from the save instead.
        AssetStore store(tmp.path());
        try {
            store.save_image("logo", QByteArray("x"));
            QFAIL("save_image should fail");
        } catch (const qiro::agent::AgentError &e) {
            QCOMPARE(e.kind(), qiro::agent::AgentError::Kind::Io);
            QVERIFY(e.toString().startsWith("I/O error: "));
            // Something has to follow the prefix, so that the message carries a reason.
            QVERIFY(e.toString().size() > QString("I/O error: ").size());
        }
        // With no folder to read, the list is empty and nothing is thrown.
        QVERIFY(store.list_images().empty());
    }

    void decodeToGrey_data() {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<int>("expected");
        // Luma weights of 0.2126, 0.7152 and 0.0722 give 54.2, 182.4 and 18.4 for the three pure
        // colours, hence 54, 182 and 18.
        QTest::newRow("red, BT.709") << png_of(solid(2, 2, QColor(255, 0, 0))) << 54;
        QTest::newRow("green") << png_of(solid(2, 2, QColor(0, 255, 0))) << 182;
        QTest::newRow("blue") << png_of(solid(2, 2, QColor(0, 0, 255))) << 18;
        QTest::newRow("8-bit grey kept") << png_of(solid(2, 2, QColor(77, 77, 77), QImage::Format_Grayscale8)) << 77;
        // Transparent pixels lie on white paper, whatever colour they store.
        QTest::newRow("transparent black") << png_of(solid(2, 2, QColor(0, 0, 0, 0))) << 255;
        // Alpha 128 lets 127 parts in 255 of the white paper through black, hence 127.
        QTest::newRow("half transparent black") << png_of(solid(2, 2, QColor(0, 0, 0, 128))) << 127;
        QTest::newRow("opaque black") << png_of(solid(2, 2, QColor(0, 0, 0, 255))) << 0;
    }
    void decodeToGrey() {
        QFETCH(QByteArray, png);
        QFETCH(int, expected);
        auto image = decode_png_grey(png);
        QVERIFY(image);
        QCOMPARE(image->width, 2u);
        QCOMPARE(image->height, 2u);
        for (auto p : image->pixels)
            QCOMPARE(int(p), expected);
    }

    void decodeRefusesOtherData() {
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            solid(4, 4, Qt::black).save(&buffer, "JPG");
        }
        // Where Qt has no JPEG writer the buffer would stay empty, and the refusal below would
        // then prove nothing about JPEG data.
        QVERIFY(!jpeg.isEmpty());
        QVERIFY(!decode_png_grey(jpeg));
        const QByteArray png = png_of(solid(64, 64, Qt::red));
        QVERIFY(!decode_png_grey(png.left(png.size() / 2))); // truncated
        QVERIFY(!decode_png_grey(QByteArray()));
    }

    void printSize_data() {
        QTest::addColumn<int>("sw");
        QTest::addColumn<int>("sh");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("limit"); // -1: none
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        // 401 * 576 / 800 = 288.72, rounded to 289.
        QTest::newRow("shrunk to paper") << 800 << 401 << 576 << -1 << 576 << 289;
        QTest::newRow("never enlarged") << 300 << 100 << 576 << -1 << 300 << 100;
        QTest::newRow("loose height limit") << 800 << 400 << 576 << 1000 << 576 << 288;
        // Here the height decides: 400 down to 100 is a quarter, so the width falls to 200
        // although 576 would fit.
        QTest::newRow("tight height limit") << 800 << 400 << 576 << 100 << 200 << 100;
        QTest::newRow("at least one pixel") << 1000 << 1 << 10 << -1 << 10 << 1;
        QTest::newRow("zero width asked") << 50 << 50 << 0 << -1 << 1 << 1;
    }
    void printSize() {
        QFETCH(int, sw);
        QFETCH(int, sh);
        QFETCH(int, maxWidth);
        QFETCH(int, limit);
        QFETCH(int, w);
        QFETCH(int, h);
        std::optional<std::uint32_t> height_limit;
        // The table's columns are plain ints, so -1 stands for "no limit" and leaves the optional
        // unset.
        if (limit >= 0) height_limit = static_cast<std::uint32_t>(limit);
        const GreyImage prepared = prepare_print_image(grey(sw, sh, 200), maxWidth, height_limit);
        QCOMPARE(int(prepared.width), w);
        QCOMPARE(int(prepared.height), h);
        QCOMPARE(prepared.pixels.size(), static_cast<std::size_t>(w) * h);
        QVERIFY(only_black_and_white(prepared));
    }

    void ditherThreshold() {
        // One pixel has no neighbours to pass an error to or take one from, so these two lines
        // show the bare threshold: 128 turns white, 127 black.
        QCOMPARE(int(prepare_print_image(grey(1, 1, 128), 10, {}).pixels[0]), 255);
        QCOMPARE(int(prepare_print_image(grey(1, 1, 127), 10, {}).pixels[0]), 0);
    }

    void midGreyDithersToAMix() {
        const GreyImage out = prepare_print_image(grey(64, 64, 127), 64, {});
        // A grey of 127 is about half black. Of 4096 pixels, more than 1638 and fewer than 2457
        // may be black, so the exact pattern is left open.
        const auto black = std::count(out.pixels.begin(), out.pixels.end(), std::uint8_t{0});
        QVERIFY2(black > 64 * 64 * 4 / 10 && black < 64 * 64 * 6 / 10, qPrintable(QString::number(black)));
    }

    void ditherSpreadsErrorForwardOnly() {
        // 100 then 200: the first goes black with error 100, of which 43 reaches
        // the second (7/16, truncated), which stays white.
        GreyImage image{3, 1, {100, 200, 0}};
        dither_floyd_steinberg(image);
        // The second pixel becomes 200 + 43 = 243 and turns white with an error of -12. That
        // leaves the last pixel, already 0, black.
        QCOMPARE(image.pixels, (std::vector<std::uint8_t>{0, 255, 0}));
        // Negative error darkens the neighbours, but not past the threshold here.
        GreyImage neg{2, 2, {200, 255, 255, 255}};
        // 200 turns white with an error of -55. The right neighbour gets 7/16 of it, about -24,
        // and falls to 231; the one below gets 5/16, about -17, and falls to 238. Both stay well
        // above 128.
        dither_floyd_steinberg(neg);
        QCOMPARE(neg.pixels, (std::vector<std::uint8_t>{255, 255, 255, 255}));
    }

    void lanczosKeepsFlatAreasFlatAndStepsSharp() {
        // The filter's weights must add up to exactly one at each position, even at the borders
        // and with an uneven ratio. Otherwise a flat 90 would drift to 89 or 91.
        const GreyImage flat = resize_lanczos3(grey(800, 300, 90), 576, 216);
        QVERIFY(std::all_of(flat.pixels.begin(), flat.pixels.end(), [](auto p) { return p == 90; }));

        GreyImage step = grey(100, 10, 255);
        for (std::uint32_t y = 0; y < 10; ++y)
            for (std::uint32_t x = 0; x < 50; ++x)
                step.pixels[y * 100 + x] = 0;
        // The step at column 50 of 100 falls between columns 24 and 25 of the result. Those two
        // are left unchecked; one column further out the values must be nearly pure. Lanczos
        // weights go below zero, so the far ends also show that no ripple remains there.
        const GreyImage half = resize_lanczos3(step, 50, 5);
        QCOMPARE(int(half.pixels[0]), 0);
        QCOMPARE(int(half.pixels[49]), 255);
        QVERIFY(half.pixels[23] < 10 && half.pixels[26] > 245);
    }
};

QTEST_GUILESS_MAIN(ImagesTest)
#include "test_images.moc"

// Designed codes decode to their landing links: every level, logo size, eye
// and module shape, versions up to 10, transparent backgrounds included; the
// bare PNG keeps a quiet zone; the ZIP and the PDF say which codes were left out.

#include "core/platform/camera/barcode_scanner.h"
#include "features/qr_codes/render/qr_export.h"
#include "features/qr_codes/render/qr_renderer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>
#include <QtTest>

#include <zip.h>

using namespace qiro::app;
using namespace qiro::app::qr;

namespace {

// As a phone sees it: on white paper, whatever the image's transparency.
QStringList decodedTexts(const QImage &image) {
    // Twenty pixels of white are added on each side, so the image is 40 wider and taller and is
    // drawn at (20, 20). A code that fills its image to the edge still gets a margin for the
    // scanner, and transparent pixels turn white instead of staying undefined.
    QImage paper(image.size() + QSize(40, 40), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter p(&paper);
    p.drawImage(20, 20, image);
    // Painting has to end before the scanner reads the pixels of the same image.
    p.end();
    QStringList out;
    // Found codes without a text are dropped. Callers compare the result with a one-element list,
    // so finding nothing, finding two codes or reading another text each fails the test.
    for (const ScannedCode &code : decodeQrCodes(paper))
        if (code.rawValue) out << *code.rawValue;
    return out;
}

// Pads the fixed link prefix with letters until the text reaches the length listed for the
// version. The prefix is already 24 characters long, so versions 1 and 2 return it bare. Version 3
// adds 16 letters, starting at 'Y' because 24 % 26 is 24, then 'Z', then 'A' again. The leading 0
// lets the version index the table directly; valid arguments are 0 to 10.
QString textOfVersion(int version) {
    // Byte capacities at level M of versions 1..10, less a little.
    static const int capacity[] = {0, 12, 24, 40, 60, 82, 104, 120, 150, 180, 210};
    QString text = QStringLiteral("https://menu.qiro.ir/qr/");
    while (text.size() < capacity[version])
        text += QChar(char16_t(u'A' + text.size() % 26));
    return text;
}

// One name fills the id, the name and the table number, so a test that needs them to differ must
// overwrite them afterwards. The public link stays unset, which makes landingLink() build the
// address from the code.
QrCode tableCode(const QString &name, const QString &code) {
    QrCode c;
    c.id = name;
    c.name = name;
    c.type = QStringLiteral("table");
    c.tableNumber = name;
    c.code = code;
    return c;
}

// The caller owns both the document and the buffer because the document reads from the buffer
// after loading: the buffer must stay open while pages are rendered. It also lets the caller ask
// the document for its page count afterwards. Page sizes are in points of 1/72 inch, so a factor
// of 4 gives 4 * 72 = 288 dots per inch.
QImage pdfPage(const QByteArray &pdf, int page, QPdfDocument &doc, QBuffer &buffer) {
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    doc.load(&buffer);
    const QSizeF pts = doc.pagePointSize(page);
    return doc.render(page, (pts * 4).toSize()); // 288 dpi
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row. QFETCH looks
// columns up by name and type, so a column renamed or retyped on one side must change on the other
// too.
class QrRenderTest : public QObject {
    Q_OBJECT

private slots:
    // Builds 100 rows: each of the five levels has 5 rows without a logo and 15 with one (three
    // ratios by five versions). The styles are not crossed with these but picked from the row
    // number, which keeps the table small. The values streamed into a row must follow the order of
    // the addColumn calls.
    void designedCodesDecode_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("dots");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("ball");
        QTest::addColumn<QString>("background");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("gradient");
        const QStringList frames{"square", "rounded", "extra_rounded", "circle", "leaf"};
        const QStringList balls{"square", "rounded", "circle", "diamond"};
        const QStringList dots{"square", "rounded", "dots", "extra_rounded", "fluid", "diamond"};
        int row = 0;
        // "x" names no level, so its rows go through the fallback that levelForTheDesign checks: H
        // with a logo, M without.
        for (const QString level : {"L", "M", "Q", "H", "x"})
            for (const bool logo : {false, true})
                for (const double ratio : {0.15, 0.22, 0.3})
                    for (const int version : {1, 3, 5, 7, 10}) {
                        // The ratio only matters when there is a logo, so one ratio is enough
                        // without it. The skip comes before the row counter moves, and so the
                        // styles advance only with rows that are really added.
                        if (!logo && ratio != 0.22) continue;
                        // The version also repeats every five rows, so a plain row % 5 would tie
                        // each frame to one version for good. Adding row / 5 shifts the pairing by
                        // one per group: row 0 takes frame 0, while row 5, again version 1, takes
                        // (5 + 1) % 5 = 1.
                        const QString frame = frames[(row + row / 5) % frames.size()];
                        const QString ball = balls[(row + row / 3) % balls.size()];
                        const QString dot = dots[row % dots.size()];
                        // Colours are written alpha first, so #00FFFFFF is white at zero opacity.
                        // One row in three, starting with row 0, has this background.
                        const QString bg = row % 3 == 0 ? QStringLiteral("#00FFFFFF") : QStringLiteral("#FFFFFF");
                        // The gradient is on for rows 1, 5, 9 and so on. It is not part of the
                        // row's printed name, so a failing row's number is needed to tell whether
                        // it had one.
                        QTest::addRow("%s logo=%d r=%.2f v%d %s/%s/%s bg=%s", qPrintable(level), int(logo), ratio,
                                      version, qPrintable(dot), qPrintable(frame), qPrintable(ball), qPrintable(bg))
                            << level << logo << ratio << dot << frame << ball << bg << version << (row % 4 == 1);
                        ++row;
                    }
    }
    void designedCodesDecode() {
        QFETCH(QString, level);
        QFETCH(bool, logo);
        QFETCH(double, ratio);
        QFETCH(QString, dots);
        QFETCH(QString, frame);
        QFETCH(QString, ball);
        QFETCH(QString, background);
        QFETCH(int, version);
        QFETCH(bool, gradient);
        QrDesignConfig design;
        design.errorCorrectionLevel = level;
        design.logo.enabled = logo;
        design.logo.sizeRatio = ratio;
        design.logo.url = QString(); // the menu glyph on its plate
        design.dotStyle = dots;
        design.eyeFrameStyle = frame;
        design.eyeBallStyle = ball;
        design.bgColor = background;
        design.gradient.enabled = gradient;
        design.gradient.colors = {"#1E293B", "#2563EB"};
        const QString text = textOfVersion(version);

        // Encoded here only to look at the level chosen; renderQrImage below takes the text and
        // the design, not this matrix.
        const std::optional<QrMatrix> matrix = encodeForDesign(text, design);
        QVERIFY(matrix);
        // Holds also for the rows that ask for L or M: a logo covers modules, and the level must
        // be raised for the lost ones to be recovered.
        if (logo) QVERIFY2(matrix->level == QrLevel::Q || matrix->level == QrLevel::H, "a cut hole needs Q or H");
        const QImage image = renderQrImage(text, design, 480, true);
        QCOMPARE(decodedTexts(image), QStringList{text});
    }

    void transparentBackgroundLeavesTheEyeHoleOpen() {
        QrDesignConfig design;
        // Alpha 00 makes the background fully transparent, so a pixel nothing was painted on keeps
        // alpha 0, which is what the check below looks for.
        design.bgColor = QStringLiteral("#00000000");
        // A square frame paints the very corner of the eye. With a rounded one, the corner module
        // sampled at the end could be partly clear.
        design.eyeFrameStyle = QStringLiteral("square");
        design.logo.enabled = false;
        const QString text = QStringLiteral("https://menu.qiro.ir/qr/T1");
        const std::optional<QrMatrix> m = encodeForDesign(text, design);
        QVERIFY(m);
        // The side is chosen to give whole pixels: the matrix plus four quiet modules on each
        // side, at 10 pixels a module. Module k of the code then starts at pixel (4 + k) * 10, so
        // the opening is sampled at 55 and the ring at 45, both in the middle of a module.
        const QImage image = renderQrImage(text, design, (m->size + 8) * 10, true);
        // The middle of the ring's opening (module 1.5, 1.5 of the eye) is clear.
        const int at = (4 + 1) * 10 + 5;
        QCOMPARE(qAlpha(image.pixel(at, at)), 0);
        // The ring itself is painted.
        QVERIFY(qAlpha(image.pixel(4 * 10 + 5, 4 * 10 + 5)) > 200);
    }

    // A sweep starts at three o'clock and turns clockwise on screen: the modules
    // just below the centre's line to the right are still in the first colour,
    // those just above it already in the last.
    void sweepTurnsClockwise() {
        QrDesignConfig design;
        design.logo.enabled = false;
        // Square modules fill their cell, so the centre of a dark one shows the gradient's colour
        // without a blended edge.
        design.dotStyle = QStringLiteral("square");
        design.gradient.enabled = true;
        design.gradient.type = QStringLiteral("sweep");
        design.gradient.colors = {QStringLiteral("#FF0000"), QStringLiteral("#0000FF")};
        const std::optional<QrMatrix> m = encodeForDesign(QStringLiteral("https://menu.qiro.ir/qr/T1"), design);
        QVERIFY(m);
        // The image is exactly the matrix at 20 pixels a module, with no quiet zone, so the centre
        // of module (row, c) lies at c * 20 + 10 across and row * 20 + 10 down.
        const int n = m->size, cell = 20;
        QImage image(n * cell, n * cell, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it is filled before painting.
        image.fill(Qt::white);
        QPainter painter(&image);
        paintQr(painter, QRectF(image.rect()), *m, design);
        painter.end();
        // Returns the colour of the first dark module to the right of the centre in a row, or an
        // invalid colour if there is none. For a matrix of 25 the centre is module 12: the scan
        // covers columns 14 to 23, and the rows asked for are 13 (below) and 11 (above). Starting
        // two columns out keeps the samples close to the three o'clock line.
        const auto darkRightOfCentre = [&](int row) {
            for (int c = n / 2 + 2; c < n - 1; ++c)
                if (m->at(row, c)) return image.pixelColor(c * cell + cell / 2, row * cell + cell / 2);
            return QColor();
        };
        const QColor below = darkRightOfCentre(n / 2 + 1), above = darkRightOfCentre(n / 2 - 1);
        QVERIFY(below.isValid() && above.isValid());
        // The factor of 3 leaves room for the blend. The sample furthest into the sweep is two
        // columns right and one row down, about 27 degrees of the 360, where red still far
        // outweighs blue. The row above mirrors this at the end of the turn.
        QVERIFY2(below.red() > 3 * below.blue(), qPrintable(below.name()));
        QVERIFY2(above.blue() > 3 * above.red(), qPrintable(above.name()));
    }

    // The logo's plate lifts off the code with a faint shadow below it, inside the hole.
    void logoPlateCastsAShadow() {
        // The logo switch and its size are left at their defaults, and the geometry below counts
        // on them: a logo that is on, with a plate 0.22 of the side. Changing those defaults moves
        // the sampled points.
        QrDesignConfig design;
        design.logo.url = QString();
        const QString text = QStringLiteral("https://menu.qiro.ir/qr/T1");
        const int side = 600;
        const QImage image = renderQrImage(text, design, side, false);
        QVERIFY(!image.isNull());
        // With a side of 600 the plate is 132 pixels wide and centred, so it spans 234 to 366. The
        // samples on the vertical middle line fall at 369, three pixels below it, and at 231 - 4 =
        // 227, seven above.
        const double plate = side * 0.22;
        const int x = side / 2, below = int(side / 2 + plate / 2 + 3), above = int(side / 2 - plate / 2 - 3);
        const int shade = qGray(image.pixel(x, below));
        // Bounded on both sides: 252 or more would mean hardly any shadow, 215 or less a heavy one
        // or a dark module standing where the hole should be. The point above the plate must be
        // pure white, so the shadow may not spread upwards that far.
        QVERIFY2(shade < 252 && shade > 215, qPrintable(QString::number(shade)));
        QCOMPARE(qGray(image.pixel(x, above - 4)), 255);
    }

    // The rules in the rows: the letter's case does not matter; a logo lifts L and M to Q but
    // leaves H alone; without a logo L is kept; an unknown or empty level becomes H with a logo
    // and M without. The enum travels as int so that the column needs no registered type.
    void levelForTheDesign_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<int>("level");
        QTest::newRow("lower-case q") << "q" << false << int(QrLevel::Q);
        QTest::newRow("L kept without a hole") << "L" << false << int(QrLevel::L);
        QTest::newRow("L raised with a hole") << "L" << true << int(QrLevel::Q);
        QTest::newRow("M raised with a hole") << "M" << true << int(QrLevel::Q);
        QTest::newRow("H kept") << "H" << true << int(QrLevel::H);
        QTest::newRow("unknown, logo") << "Z" << true << int(QrLevel::H);
        QTest::newRow("unknown, no logo") << "" << false << int(QrLevel::M);
    }
    void levelForTheDesign() {
        QFETCH(QString, asked);
        QFETCH(bool, logo);
        QFETCH(int, level);
        QrDesignConfig design;
        design.errorCorrectionLevel = asked;
        design.logo.enabled = logo;
        QCOMPARE(int(qrLevelFor(design)), level);
    }

    void barePngHasAQuietZone() {
        QrConfig config;
        // Opaque white, because the margin is compared pixel by pixel with exact white.
        config.design.bgColor = QStringLiteral("#FFFFFF");
        config.design.logo.enabled = false;
        const QrCode code = tableCode(QStringLiteral("T1"), QStringLiteral("QRO-1"));
        const std::optional<QByteArray> png = renderQrPng(code, config, true);
        QVERIFY(png);
        const QImage image = QImage::fromData(*png, "PNG");
        QCOMPARE(image.size(), QSize(300, 300));
        const std::optional<QrMatrix> m = encodeForDesign(code.landingLink(), config.design);
        // Four modules of the side, which covers the matrix plus eight. For a matrix of 29 that is
        // 300 * 4 / 37 = 32.4, cut to 32, less one row for a blended edge: 31 rows are checked.
        // Only the top margin is compared this way; the decoding below depends on the other sides
        // as well.
        const int quiet = int(300 * 4.0 / (m->size + 8)) - 1;
        for (int y = 0; y < quiet; ++y)
            for (int x = 0; x < 300; ++x)
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
        // Decoded as is, without the white paper around it.
        QStringList direct;
        // Unlike decodedTexts, a code found without a text is kept as an empty entry, so it fails
        // the comparison instead of vanishing.
        for (const ScannedCode &c : decodeQrCodes(image.convertToFormat(QImage::Format_RGB32)))
            direct << c.rawValue.value_or(QString());
        QCOMPARE(direct, QStringList{code.landingLink()});
    }

    // Seven template names by two backgrounds make 14 rows. "unknown" matches no template and must
    // still give a card that can be read.
    void cardTemplatesDecode_data() {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("background");
        for (const char *t :
             {"classic_card", "table_tent", "modern_badge", "sticker_round", "minimal_border", "none", "unknown"})
            for (const char *bg : {"#FFFFFF", "#00FFFFFF"})
                QTest::addRow("%s bg=%s", t, bg) << QString::fromLatin1(t) << QString::fromLatin1(bg);
    }
    void cardTemplatesDecode() {
        QFETCH(QString, templateName);
        QFETCH(QString, background);
        QrConfig config;
        config.cardFrame.templateName = templateName;
        // Table and Wi-Fi lines are both switched on so that the card is decoded with its extra
        // text around the code.
        config.cardFrame.showTableInfo = true;
        config.cardFrame.showWifiInfo = true;
        config.cardFrame.wifiSsid = QStringLiteral("cafe");
        config.design.bgColor = background;
        config.design.logo.url = QString();
        const QrCode code = tableCode(QStringLiteral("5"), QStringLiteral("QRT-0005"));
        const QImage card = renderQrCard(code, config, 2.0);
        QVERIFY(!card.isNull());
        QCOMPARE(decodedTexts(card), QStringList{code.landingLink()});
        // The card a screen shows, at the preview's scale and code size.
        const QImage view = renderQrCardView(code, config, 1.0, 190, 2.0);
        QVERIFY(!view.isNull());
        QCOMPARE(decodedTexts(view), QStringList{code.landingLink()});
    }

    // Each template's width (plus room for its shadow on both sides): every
    // length follows the scale but the margin of the code alone.
    void cardViewsFollowTheirTemplate_data() {
        // Widths are written as body plus twice the shadow's room, so a wrong one shows which part
        // moved. At half scale the classic card gives 140 + 20 = 160, half of 320. The code alone
        // keeps its 32 of margin: 95 + 32 = 127, not 111. A name that matches no template, such as
        // "poster", is measured as the classic card.
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("width");
        QTest::newRow("classic") << "classic_card" << 1.0 << 280.0 + 2 * 20;
        QTest::newRow("classic at half") << "classic_card" << 0.5 << 140.0 + 2 * 10;
        QTest::newRow("another text: classic") << "poster" << 1.0 << 280.0 + 2 * 20;
        QTest::newRow("table tent") << "table_tent" << 1.0 << 270.0 + 2 * 24;
        QTest::newRow("modern badge") << "modern_badge" << 1.0 << 270.0 + 2 * 28;
        QTest::newRow("sticker") << "sticker_round" << 1.0 << 260.0 + 2 * 18;
        QTest::newRow("minimal border, no shadow") << "minimal_border" << 1.0 << 260.0;
        QTest::newRow("code alone") << "none" << 1.0 << 190.0 + 32;
        QTest::newRow("code alone at half") << "none" << 0.5 << 95.0 + 32;
    }
    void cardViewsFollowTheirTemplate() {
        QFETCH(QString, templateName);
        QFETCH(double, scale);
        QFETCH(double, width);
        QrConfig config;
        config.cardFrame.templateName = templateName;
        const QrCode code = tableCode(QStringLiteral("5"), QStringLiteral("QRT-0005"));
        const QSizeF size = qrCardViewSize(code, config, scale, 190);
        QCOMPARE(size.width(), width);
        // The sticker is round, so its view must be as high as it is wide.
        if (templateName == QLatin1String("sticker_round")) QCOMPARE(size.height(), width);
        // The classic card shows the table's badge only for a code with a table.
        if (templateName == QLatin1String("classic_card") && scale == 1.0) {
            // The copy differs from the first code only in having no table, so the lost height can
            // only come from the badge. The check runs at scale 1.0 alone because the second size
            // is measured at that scale.
            QrCode branch = code;
            branch.type = QStringLiteral("branch");
            branch.tableNumber.reset();
            QVERIFY(qrCardViewSize(branch, config, 1.0, 190).height() < size.height());
        }
    }

    // The card writes its name and table in Persian digits, and the Wi-Fi
    // line as typed: "میز 12" draws as "میز ۱۲" would, "cafe2" unchanged.
    void cardWritesPersianDigitsButKeepsTheWifiLine() {
        QrConfig config;
        config.cardFrame.templateName = QStringLiteral("classic_card");
        config.cardFrame.showTableInfo = true;
        config.cardFrame.showWifiInfo = true;
        config.design.logo.url = QString();
        // The two codes share the id and the code text, so their QR modules are equal and only the
        // written name and table number can make the cards differ. The copy is taken before the
        // table numbers are set, so each code gets its own number below.
        QrCode latin = tableCode(QStringLiteral("میز 12"), QStringLiteral("QRT-0012"));
        QrCode persian = latin;
        persian.name = QStringLiteral("میز ۱۲");
        persian.tableNumber = QStringLiteral("۱۲");
        latin.tableNumber = QStringLiteral("12");
        config.cardFrame.wifiSsid = QStringLiteral("cafe2");
        const QImage a = renderQrCard(latin, config, 1.0);
        // Compares whole images: one digit drawn in another script would already make them
        // unequal.
        QCOMPARE(renderQrCard(persian, config, 1.0), a);
        QrConfig persianWifi = config;
        persianWifi.cardFrame.wifiSsid = QStringLiteral("cafe۲");
        // The opposite check for the Wi-Fi name: if its digits were converted as well, "cafe2" and
        // "cafe۲" would draw the same and the images would be equal.
        QVERIFY(renderQrCard(latin, persianWifi, 1.0) != a);
    }

    // The design in force: the code's own (any value but null, a value that
    // is no map being the default design), else its preset's, else the default.
    void designInForce_data() {
        QTest::addColumn<QByteArray>("custom");
        QTest::addColumn<QString>("dotStyle");
        // A fragment without outer braces: a row puts "{" and its custom_config before it and "}"
        // after it. Each source has its own dot style (classy for the code's own, dots for the
        // preset, rounded for the default), so the result tells which one was used.
        const QByteArray preset = R"("preset":{"id":"p","config":{"design":{"dot_style":"dots"}}})";
        QTest::newRow("own design") << QByteArray(R"({"custom_config":{"design":{"dot_style":"classy"}},)") + preset +
                                           "}"
                                    << "classy";
        QTest::newRow("own, no map") << QByteArray(R"({"custom_config":"x",)") + preset + "}"
                                     << "rounded";
        QTest::newRow("null: the preset's") << QByteArray(R"({"custom_config":null,)") + preset + "}"
                                            << "dots";
        QTest::newRow("neither") << QByteArray("{}") << "rounded";
    }
    void designInForce() {
        QFETCH(QByteArray, custom);
        QFETCH(QString, dotStyle);
        const QrCode code = QrCode::fromJson(qiro::common::json::Json::parse(custom.toStdString()));
        QCOMPARE(code.effectiveConfig().design.dotStyle, dotStyle);
    }

    // One field of a read design, by its place in the written form.
    void modelReadings_data() {
        // The config is read and written back, and the pointer picks one value from the written
        // form, so a row covers both directions. Expected values are parsed as JSON too: "\"12\""
        // stands for the text 12 and would not equal the number.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("number as text") << QByteArray("{\"card_frame\":{\"header_text\":12}}")
                                        << "/card_frame/header_text" << QByteArray("\"12\"");
        QTest::newRow("empty text stays")
            << QByteArray("{\"card_frame\":{\"header_text\":\"\"}}") << "/card_frame/header_text" << QByteArray("\"\"");
        QTest::newRow("angle drops its fraction") << QByteArray("{\"design\":{\"gradient\":{\"angle\":45.9}}}")
                                                  << "/design/gradient/angle" << QByteArray("45");
        QTest::newRow("padding keeps its fraction")
            << QByteArray("{\"design\":{\"logo\":{\"padding\":6.5}}}") << "/design/logo/padding" << QByteArray("6.5");
        // A gradient's list never comes out with a single colour here: the one given is doubled,
        // which paints as a plain colour.
        QTest::newRow("one colour read twice") << QByteArray("{\"design\":{\"gradient\":{\"colors\":[\"#111111\"]}}}")
                                               << "/design/gradient/colors" << QByteArray("[\"#111111\",\"#111111\"]");
        // Blank entries do not count as colours. With both gone nothing is left to double, so the
        // default pair is used.
        QTest::newRow("blank colours read as the defaults")
            << QByteArray("{\"design\":{\"gradient\":{\"colors\":[\" \",\"\"]}}}") << "/design/gradient/colors"
            << QByteArray("[\"#1E293B\",\"#0F172A\"]");
        QTest::newRow("trimmed colours") << QByteArray(
                                                "{\"design\":{\"gradient\":{\"colors\":[\" #AAAAAA \",\"#BBBBBB\"]}}}")
                                         << "/design/gradient/colors" << QByteArray("[\"#AAAAAA\",\"#BBBBBB\"]");
        // The written start_color is the first entry of the list. The given #000000 is lost once a
        // list is present.
        QTest::newRow("the list wins over start")
            << QByteArray(
                   "{\"design\":{\"gradient\":{\"start_color\":\"#000000\",\"colors\":[\"#A1A1A1\",\"#B2B2B2\",\"#C3C3C3\"]}}}")
            << "/design/gradient/start_color" << QByteArray("\"#A1A1A1\"");
        QTest::newRow("start from the list") << QByteArray("{\"design\":{\"gradient\":{\"colors\":[\"#A1A1A1\"]}}}")
                                             << "/design/gradient/start_color" << QByteArray("\"#A1A1A1\"");
        // Only a real JSON true or false sets a flag; another type leaves the default. The
        // defaults differ, so "true" as text gives false for the Wi-Fi line, while 0 gives true
        // for the table line.
        QTest::newRow("text true is no flag (off)") << QByteArray("{\"card_frame\":{\"show_wifi_info\":\"true\"}}")
                                                    << "/card_frame/show_wifi_info" << QByteArray("false");
        QTest::newRow("0 is no flag (on)") << QByteArray("{\"card_frame\":{\"show_table_info\":0}}")
                                           << "/card_frame/show_table_info" << QByteArray("true");
    }
    void modelReadings() {
        QFETCH(QByteArray, config);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, expected);
        using qiro::common::json::Json;
        const Json out = QrConfig::fromJson(Json::parse(config.toStdString())).toJson();
        QCOMPARE(out.at(Json::json_pointer(pointer.toStdString())), Json::parse(expected.toStdString()));
    }

    // Numbers are strict where texts and flags are lenient: a text, a boolean or a list in a
    // number's place throws, and one bad entry in the stops fails the whole read. A caller of
    // fromJson must therefore expect JsonError even for well-formed JSON.
    void nonNumberFailsTheRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("angle") << QByteArray("{\"design\":{\"gradient\":{\"angle\":\"45\"}}}");
        QTest::newRow("a stop") << QByteArray("{\"design\":{\"gradient\":{\"stops\":[0,\"1\"]}}}");
        QTest::newRow("size ratio") << QByteArray("{\"design\":{\"logo\":{\"size_ratio\":true}}}");
        QTest::newRow("border radius") << QByteArray("{\"card_frame\":{\"border_radius\":\"16\"}}");
        QTest::newRow("card width") << QByteArray("{\"print_layout\":{\"card_width_mm\":[90]}}");
    }
    void nonNumberFailsTheRead() {
        QFETCH(QByteArray, json);
        using qiro::common::json::Json;
        QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError, QrConfig::fromJson(Json::parse(json.toStdString())));
        // A null is only absent.
        QCOMPARE(QrConfig::fromJson(Json::parse("{\"design\":{\"gradient\":{\"angle\":null}}}")).design.gradient.angle,
                 45);
    }

    void hexColours_data() {
        // Three digits are doubled, so F becomes FF. The "#" is optional and blanks are trimmed.
        // Four digits are read as one number, 0x00001234, so alpha and red are 0, green is 0x12
        // and blue 0x34. Empty or non-hex text gives the caller's fallback, here the unlikely
        // colour (1, 2, 3) so that it cannot be taken for a parsed one.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("three digits") << "FFF" << QColor(255, 255, 255, 255);
        QTest::newRow("alpha first") << "80FF0000" << QColor(255, 0, 0, 128);
        QTest::newRow("lower case, # and blanks") << " #1e293b " << QColor(0x1E, 0x29, 0x3B, 255);
        QTest::newRow("no hex") << "blue" << QColor(1, 2, 3);
        QTest::newRow("four digits are transparent") << "1234" << QColor(0, 0x12, 0x34, 0);
        QTest::newRow("empty") << "" << QColor(1, 2, 3);
    }
    void hexColours() {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QCOMPARE(parseHexColor(text, QColor(1, 2, 3)).rgba(), colour.rgba());
    }

    void landingLink_data() {
        QTest::addColumn<QString>("publicUrl");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("link");
        QTest::newRow("given") << "https://x.example/t/1"
                               << "C1"
                               << "https://x.example/t/1";
        // An empty or blank link counts as set: the public web address, not the code's.
        QTest::newRow("blank counts as set") << "  "
                                             << "C1"
                                             << "https://menu.qiro.ir";
        QTest::newRow("empty counts as set") << ""
                                             << "C1"
                                             << "https://menu.qiro.ir";
        QTest::newRow("no link, a code") << "<none>"
                                         << "C1"
                                         << "https://menu.qiro.ir/qr/C1";
        QTest::newRow("neither") << "<none>"
                                 << ""
                                 << "https://menu.qiro.ir";
    }
    void landingLink() {
        QFETCH(QString, publicUrl);
        QFETCH(QString, code);
        QFETCH(QString, link);
        QrCode c;
        if (publicUrl != QLatin1String("<none>")) c.publicUrl = publicUrl;
        c.code = code;
        QCOMPARE(c.landingLink(), link);
    }

    void zipHoldsEveryCodeAndNamesTheSkipped() {
        std::vector<QrCode> codes;
        for (int i = 1; i <= 3; ++i)
            codes.push_back(tableCode(QStringLiteral("میز %1").arg(i), QStringLiteral("QRO-%1").arg(i)));
        // A QR symbol holds at most 2953 bytes, so a link with 4000 characters cannot be encoded
        // and this code must be skipped. It goes in second place, between codes that work, to show
        // that the export carries on after it.
        QrCode tooLong = tableCode(QStringLiteral("بلند"), QString(4000, u'x'));
        codes.insert(codes.begin() + 1, tooLong);
        QrConfig config;
        config.design.bgColor = QStringLiteral("#00000000");
        config.design.gradient.enabled = true;
        config.design.eyeFrameStyle = QStringLiteral("rounded");
        QList<int> progress;
        // Progress counts places in the list, not files written: the skipped code still reports
        // its turn, giving 1 to 4 while only three entries are written.
        const QrBatchResult zip = exportQrZip(codes, config, false, 1, [&](int i, int) { progress << i; });
        QCOMPARE(progress, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(zip.written, 3);
        QCOMPARE(zip.skipped, QStringList{QStringLiteral("بلند")});
        QVERIFY(qrBatchSummary(zip).contains(QStringLiteral("بلند")));

        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(zip.bytes);
        // libzip opens the archive by its path, so the bytes must have left the file's buffer
        // before zip_open reads it.
        file.flush();
        int err = 0;
        zip_t *archive = zip_open(file.fileName().toUtf8().constData(), ZIP_RDONLY, &err);
        QVERIFY(archive);
        QCOMPARE(zip_get_num_entries(archive, 0), zip_int64_t(3));
        // Named by place in the list: the skipped second one keeps its number.
        const QStringList names{QStringLiteral("01_میز_1_QRO-1.png"), QStringLiteral("03_میز_2_QRO-2.png"),
                                QStringLiteral("04_میز_3_QRO-3.png")};
        for (zip_int64_t i = 0; i < 3; ++i) {
            zip_stat_t st;
            zip_stat_index(archive, zip_uint64_t(i), 0, &st);
            QCOMPARE(QString::fromUtf8(st.name), names[int(i)]);
            zip_uint8_t os = 0;
            zip_uint32_t attributes = 0;
            zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &os, &attributes);
            // For entries made on Unix the upper 16 bits of the attributes hold the file mode. The
            // shift binds tighter than the mask, so this keeps the permission bits: 0644, readable
            // by everyone and writable by the owner, once the archive is unpacked.
            QCOMPARE(attributes >> 16 & 0777, 0644u);
            // The size in the stat is the unpacked one, so the buffer takes the whole PNG in a
            // single read.
            QByteArray bytes(qsizetype(st.size), '\0');
            zip_file_t *f = zip_fopen_index(archive, zip_uint64_t(i), 0);
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
            const QImage card = QImage::fromData(bytes, "PNG");
            const int n = i == 0 ? 1 : int(i) + 1;
            QCOMPARE(decodedTexts(card), QStringList{QStringLiteral("https://menu.qiro.ir/qr/QRO-%1").arg(n)});
        }
        zip_close(archive);
    }

    void zipEntryNames_data() {
        // The tested code is third in the list, hence the 03 in each name. Blanks become
        // underscores, brackets and the exclamation mark go, and Persian letters and digits and
        // the hyphen stay. A missing name is replaced by "qr"; a missing code is left out together
        // with its underscore. The format's case does not matter, and JPEG gets the extension jpg.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("entry");
        QTest::newRow("punctuation") << QStringLiteral("میز ۵ (سالن)!") << QStringLiteral("QRO-8KM72P")
                                     << QStringLiteral("png") << QStringLiteral("03_میز_۵_سالن_QRO-8KM72P.png");
        QTest::newRow("no name") << QString() << QStringLiteral("QRO-7") << QStringLiteral("png")
                                 << QStringLiteral("03_qr_QRO-7.png");
        QTest::newRow("no code") << QStringLiteral("بار") << QString() << QStringLiteral("png")
                                 << QStringLiteral("03_بار.png");
        QTest::newRow("jpeg") << QStringLiteral("تراس") << QStringLiteral("QRO-9") << QStringLiteral("JPEG")
                              << QStringLiteral("03_تراس_QRO-9.jpg");
    }

    void zipEntryNames() {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, format);
        QFETCH(QString, entry);
        std::vector<QrCode> codes{tableCode(QStringLiteral("الف"), QStringLiteral("A1")),
                                  tableCode(QStringLiteral("ب"), QStringLiteral("B1")), tableCode(name, code)};
        // A link of its own lets the row without a code be decoded against the same text as the
        // others.
        codes[2].publicUrl = QStringLiteral("https://menu.qiro.ir/qr/third");
        QrConfig config;
        config.cardFrame.templateName = QStringLiteral("none");
        const QrBatchResult zip = exportQrZip(codes, config, true, 1, {}, {}, format);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(zip.bytes);
        file.flush();
        int err = 0;
        zip_t *archive = zip_open(file.fileName().toUtf8().constData(), ZIP_RDONLY, &err);
        QVERIFY(archive);
        zip_stat_t st;
        // Indexes start at 0, so 2 is the third entry. A zero result means the entry exists and st
        // has been filled, which the name and size below rely on.
        QCOMPARE(zip_stat_index(archive, 2, 0, &st), 0);
        QCOMPARE(QString::fromUtf8(st.name), entry);
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(archive, 2, 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        zip_close(archive);
        // The entry holds what its extension says, and reads as the code's link.
        const QByteArray kind = entry.endsWith(QLatin1String(".jpg")) ? "JPEG" : "PNG";
        const QImage image = QImage::fromData(bytes, kind.constData());
        QVERIFY(!image.isNull());
        QCOMPARE(decodedTexts(image.convertToFormat(QImage::Format_RGB32)),
                 QStringList{QStringLiteral("https://menu.qiro.ir/qr/third")});
    }

    void pdfSheetOfTwelveDecodes() {
        std::vector<QrCode> codes;
        // Thirteen codes are one more than a 3x4 sheet holds, so a second page has to begin. Only
        // the first page is rendered and decoded below; the thirteenth code is covered by the
        // counts.
        for (int i = 1; i <= 13; ++i)
            codes.push_back(tableCode(QStringLiteral("میز %1").arg(i), QStringLiteral("QRO-%1").arg(i)));
        QrConfig config;
        // Colours are switched on in the design so that the search for coloured pixels below has
        // something to catch.
        config.design.gradient.enabled = true;
        config.design.eyeFrameStyle = QStringLiteral("rounded");
        config.design.bgColor = QStringLiteral("#00000000");
        const QrBatchResult pdf = exportQrPdf(codes, config, QStringLiteral("3x4"), true);
        QCOMPARE(pdf.written, 13);
        QCOMPARE(pdf.pages, 2);
        QPdfDocument doc;
        QBuffer buffer;
        QImage page = pdfPage(pdf.bytes, 0, doc, buffer);
        // The page count is known only after pdfPage has loaded the document.
        QCOMPARE(doc.pageCount(), 2);
        // Label by label, as a phone reads one at a time.
        const double px = page.width() / 595.28, cell = (595.28 - 40) / 3;
        QStringList found;
        for (int i = 0; i < 12; ++i) {
            // Cells are square and run row by row. Label 4 is in column 1, row 1, so it starts at
            // 20 + 185.09 = 205.09 points both across and down, near pixel 820.
            const QRect r(int((20 + (i % 3) * cell) * px), int((20 + (i / 3) * cell) * px), int(cell * px),
                          int(cell * px));
            found += decodedTexts(page.copy(r));
        }
        // Both lists are sorted as text, where QRO-10 comes before QRO-2, so they match whatever
        // the reading order. The place of a label on the sheet is therefore not checked.
        found.sort();
        // Plain black on white, whatever the design's colours.
        int coloured = 0;
        const QImage rgb = page.convertToFormat(QImage::Format_RGB32);
        // Every third pixel in both directions is enough to meet a coloured module, at a ninth of
        // the work.
        for (int y = 0; y < rgb.height(); y += 3)
            for (int x = 0; x < rgb.width(); x += 3) {
                const QColor c = rgb.pixelColor(x, y);
                // Greys have equal channels, so the soft edges of black shapes pass. A difference
                // above 24 from blue, in red or in green, counts as colour.
                if (qAbs(c.red() - c.blue()) > 24 || qAbs(c.green() - c.blue()) > 24) ++coloured;
            }
        QCOMPARE(coloured, 0);
        QStringList expected;
        for (int i = 1; i <= 12; ++i)
            expected << QStringLiteral("https://menu.qiro.ir/qr/QRO-%1").arg(i);
        expected.sort();
        QCOMPARE(found, expected);
    }
};

// Supplies main() with the Qt application object that drawing text needs. The moc file is included
// after it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(QrRenderTest)
#include "tst_qr_render.moc"

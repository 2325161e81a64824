// The ticket text finder on tickets the agent's own compiler and rasteriser
// render: it finds the texts a ticket prints, at the place they are printed,
// and nothing that is not on it.

#include "testkit/printer/ticket_text_finder.h"

#include "common/fonts/fonts.h"
#include "receipts/receipt_compiler.h"
#include "receipts/receipt_rasterizer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

using qiro::testkit::TicketTextAlign;
using qiro::testkit::TicketTextFinder;
using qiro::testkit::TicketTextStyle;
namespace receipts = qiro::agent::receipts;

namespace {

// The figures here are what the rows of findsWhatTheTicketPrints_data rest on: two lattes at 95000
// give the line total of 190000, and the almond milk modifier hangs on the latte alone. Changing a
// name, price or quantity means changing those rows too.
receipts::Json samplePayload() {
    receipts::Json latte = {{"name", "لاته"}, {"quantity", 2}, {"unit_price", 95000}};
    latte["modifiers"] = receipts::Json::array({{{"name", "شیر بادام"}, {"quantity", 1}}});
    receipts::Json cake = {{"name", "کیک شکلاتی"}, {"quantity", 1}, {"unit_price", 25000}};
    return {{"order_number", "17"}, {"table", "4"}, {"items", receipts::Json::array({latte, cake})}};
}

// The ticket as a 58 mm printer gets it: 1-bit rows, a dot where a bit is set.
QImage renderTicket(const std::string &kind) {
    const receipts::ReceiptDocument doc = receipts::compile_receipt(kind, samplePayload(), 384, 0, 0);
    receipts::RenderContext context{receipts::build_font_system(), nullptr};
    const receipts::RasterizedReceipt r = receipts::rasterize_receipt(context, doc);
    QImage image(int(r.width), int(r.height), QImage::Format_Grayscale8);
    // Rows in the packed bitmap are padded to whole bytes: 384 dots take 48 bytes, 385 would take
    // 49.
    const std::size_t stride = (r.width + 7) / 8;
    for (std::uint32_t y = 0; y < r.height; ++y)
        for (std::uint32_t x = 0; x < r.width; ++x) {
            // The highest bit of a byte is the leftmost dot. For x = 10 that is byte 1 of the row
            // with mask 0x80 >> 2, or 0x20.
            const bool dot = r.packed[y * stride + x / 8] & (0x80 >> (x % 8));
            // QImage pads its rows by its own rule, so the target row comes from scanLine and not
            // from the packed stride. Only 0 and 255 are ever written, which exactDotsOnly relies
            // on when it inverts a pixel.
            image.scanLine(int(y))[x] = dot ? 0 : 255;
        }
    return image;
}

TicketTextStyle style(float size, TicketTextAlign align) { return TicketTextStyle{size, false, align}; }

} // namespace

// Both tickets are rendered once in initTestCase, which Qt Test runs before the other slots, and
// are then shared. The tests must leave them unchanged; those that need a different picture draw
// or edit a copy.
class TicketTextFinderTest : public QObject {
    Q_OBJECT

    QImage m_kitchen, m_receipt;

private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        m_kitchen = renderTicket("kitchen_ticket");
        m_receipt = renderTicket("classic_boxed_receipt");
        // A failure here makes Qt Test skip all the test functions, so none of them has to check
        // for a null ticket.
        QVERIFY(!m_kitchen.isNull() && !m_receipt.isNull());
    }

    // Each row names a ticket, a text with its style, and whether the finder must report it. The
    // alignment travels as an int and is cast back in the test.
    void findsWhatTheTicketPrints_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("size");
        QTest::addColumn<int>("align");
        QTest::addColumn<bool>("printed");
        const int right = int(TicketTextAlign::Right), centre = int(TicketTextAlign::Center);
        // Kitchen item grid: 18 px, names right, quantities centred, no prices.
        QTest::newRow("kitchen name") << "kitchen"
                                      << "لاته" << 18.0f << right << true;
        QTest::newRow("kitchen second name") << "kitchen"
                                             << "کیک شکلاتی" << 18.0f << right << true;
        QTest::newRow("kitchen modifier") << "kitchen"
                                          << "  + شیر بادام" << 18.0f << right << true;
        QTest::newRow("kitchen quantity") << "kitchen"
                                          << "۲" << 18.0f << centre << true;
        // The latte's price is in the payload, so this row shows that the kitchen ticket leaves it
        // out, not that the data lacks it.
        QTest::newRow("kitchen no unit price") << "kitchen"
                                               << "۹۵٬۰۰۰" << 18.0f << centre << false;
        QTest::newRow("kitchen item not ordered") << "kitchen"
                                                  << "چای ماسالا" << 18.0f << right << false;
        // The same name is found at 18 px above; only the size differs, so size has to count in a
        // match.
        QTest::newRow("kitchen name at another size") << "kitchen"
                                                      << "لاته" << 15.0f << right << false;
        // Receipt item grid: 15 px, prices centred.
        QTest::newRow("receipt name") << "receipt"
                                      << "کیک شکلاتی" << 15.0f << right << true;
        QTest::newRow("receipt unit price") << "receipt"
                                            << "۹۵٬۰۰۰" << 15.0f << centre << true;
        QTest::newRow("receipt line total") << "receipt"
                                            << "۱۹۰٬۰۰۰" << 15.0f << centre << true;
        // One digit away from the 95,000 that is printed, so a merely similar text must not pass.
        QTest::newRow("receipt price not charged") << "receipt"
                                                   << "۹۶٬۰۰۰" << 15.0f << centre << false;
        QTest::newRow("receipt item not ordered") << "receipt"
                                                  << "چای ماسالا" << 15.0f << right << false;
    }
    void findsWhatTheTicketPrints() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(float, size);
        QFETCH(int, align);
        QFETCH(bool, printed);
        const TicketTextFinder finder(kind == QLatin1String("kitchen") ? m_kitchen : m_receipt);
        QCOMPARE(finder.contains(text, style(size, TicketTextAlign(align))), printed);
    }

    // A text is found where it is: moved on a larger sheet, its box moves
    // with it; a name on an item row shares the row with its quantity (the
    // grid's last column, to the name's left: the grid reads right to left).
    void findsThePlace() {
        const TicketTextStyle name = style(18, TicketTextAlign::Right);
        const QList<QRect> before = TicketTextFinder(m_kitchen).find(QStringLiteral("لاته"), name);
        // Exactly one hit is required, so that first() is valid and the two boxes compared below
        // belong to the same printed name.
        QCOMPARE(before.size(), 1);

        // The extra 40 columns and 25 rows exceed the offset of 31 and 17, so the whole ticket
        // fits and nothing is clipped.
        QImage sheet(m_kitchen.width() + 40, m_kitchen.height() + 25, QImage::Format_Grayscale8);
        sheet.fill(255);
        // The temporary painter is destroyed at the end of this statement, so drawing has ended
        // before the finder reads the sheet.
        QPainter(&sheet).drawImage(QPoint(31, 17), m_kitchen);
        const QList<QRect> after = TicketTextFinder(sheet).find(QStringLiteral("لاته"), name);
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first(), before.first().translated(31, 17));

        const QList<QRect> twos =
            TicketTextFinder(m_kitchen).find(QStringLiteral("۲"), style(18, TicketTextAlign::Center));
        // Other quantities may match as well, so one suitable hit is enough. Two row ranges
        // overlap when each starts no later than the other ends: rows 104 to 118 overlap rows 100
        // to 120.
        QVERIFY(std::any_of(twos.begin(), twos.end(), [&](const QRect &q) {
            return q.top() <= before.first().bottom() && q.bottom() >= before.first().top() &&
                   q.right() < before.first().left();
        }));
    }

    // One stray dot inside the text's box, or one missing, and it is no match.
    void exactDotsOnly() {
        const TicketTextStyle name = style(18, TicketTextAlign::Right);
        // With no hit, value(0) yields a null rectangle, which the isValid check turns into a test
        // failure.
        const QRect box = TicketTextFinder(m_kitchen).find(QStringLiteral("کیک شکلاتی"), name).value(0);
        QVERIFY(box.isValid());
        const QImage pattern = TicketTextFinder::render(QStringLiteral("کیک شکلاتی"), name);
        QCOMPARE(pattern.size(), box.size());
        QPoint blank(-1, -1), dot(-1, -1);
        // Every pixel overwrites one of the two points, which leaves the last light and the last
        // dark pixel of the pattern. Since pattern and box have equal size, these points can be
        // added directly to the box's corner.
        for (int y = 0; y < pattern.height(); ++y)
            for (int x = 0; x < pattern.width(); ++x)
                (qGray(pattern.pixel(x, y)) < 128 ? dot : blank) = QPoint(x, y);
        // Each round starts from a fresh copy, so exactly one pixel differs from the real ticket:
        // first an added dot, then a removed one.
        for (const QPoint &p : {blank, dot}) {
            QImage changed = m_kitchen.convertToFormat(QImage::Format_Grayscale8);
            uchar &v = changed.scanLine(box.top() + p.y())[box.left() + p.x()];
            v = 255 - v;
            QVERIFY(!TicketTextFinder(changed).contains(QStringLiteral("کیک شکلاتی"), name));
        }
    }
};

QTEST_MAIN(TicketTextFinderTest)
#include "ticket_text_finder_test.moc"

// What the kitchen reads: an order made into the app's kitchen payload,
// rendered by the print agent's own compiler and rasteriser, sent as ESC/POS
// and decoded by the printer simulator's decoder onto paper.

#include "features/printers/runtime/print_job_envelope.h"
#include "printers/receipt_raster.h"
#include "receipts/font_system.h"
#include "receipts/receipt_compiler.h"
#include "testkit/printer/escpos_decoder.h"
#include "testkit/printer/paper_roll.h"
#include "testkit/printer/ticket_text_finder.h"

#include "qiro_test_paths.h"

#include <QDir>
#include <QGuiApplication>
#include <QtTest>

using qiro::app::orders::Order;
using qiro::app::printers::PrintJobMapper;
using qiro::app::printers::TicketNames;
using qiro::testkit::EscPosDecoder;
using qiro::testkit::PaperRoll;
using qiro::testkit::TicketTextAlign;
using qiro::testkit::TicketTextFinder;
using qiro::testkit::TicketTextStyle;
using Json = qiro::common::json::Json;

namespace {

constexpr std::uint32_t k80mm = 576, k58mm = 384;

Order kebabOrder(std::optional<int> number, const char *id = "3f2a9c1b-77e4-4d1a-9a55-0c8e2b1f6d10") {
    Json j = Json::object({{"id", id},
                           {"branch_id", "b1"},
                           {"status", "confirmed"},
                           {"fulfillment_type", "dine_in"},
                           {"order_source", "pos_app"}});
    if (number) j["order_number"] = *number;
    Json kebab = Json::object({{"id", "it-1"}, {"food_name", "کباب کوبیده"}, {"quantity", 2}, {"notes", "بدون پیاز"}});
    kebab["modifiers"] = Json::array(
        {Json::object({{"id", "m1"}, {"modifier_name", "سس تند"}, {"modifier_group_name", "سس"}, {"quantity", 1}})});
    Json dough = Json::object({{"id", "it-2"}, {"food_name", "دوغ"}, {"quantity", 1}});
    j["items"] = Json::array({kebab, dough});
    return Order::fromJson(j);
}

// The kitchen ticket as the printer prints it.
QImage printedKitchenTicket(const Order &order, std::uint32_t width, float fontScale = 1.0f) {
    TicketNames names;
    names.venueName = QStringLiteral("کافه قیرو");
    const Json payload = PrintJobMapper::toKitchenTicketPayload(order, names);
    auto document = qiro::agent::receipts::compile_receipt("kitchen_ticket", payload, width, 0, 0);
    document.font_scale = fontScale;
    const auto raster = qiro::agent::rasterizeForPrinter(qiro::agent::receipts::build_font_system(), document);
    PaperRoll roll;
    for (const auto &command : EscPosDecoder::decodeAll(qiro::agent::escPosTicket(raster, true, true, 3)))
        roll.apply(command);
    if (roll.ticketCount() != 1) return {};
    const QImage ticket = roll.tickets().first();
    const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    ticket.save(dir + QStringLiteral("/kitchen_ticket_%1.png").arg(width));
    return ticket;
}

TicketTextStyle gridCell(TicketTextAlign align, bool bold = false) { return TicketTextStyle{18.0f, bold, align}; }

} // namespace

class KitchenTicketTest : public QObject {
    Q_OBJECT
private slots:
    void eachModifierOnceAndTheItemsOwnNote() {
        const TicketTextFinder ticket(printedKitchenTicket(kebabOrder(12), k80mm));
        QVERIFY(ticket.width() > 0);
        // The modifier is a "+" line under its dish, once; the note follows,
        // the customer's own words, not the modifier again.
        QCOMPARE(ticket.find(QStringLiteral("  + سس تند"), gridCell(TicketTextAlign::Right)).size(), 1);
        QVERIFY(!ticket.contains(QStringLiteral("  • سس تند"), gridCell(TicketTextAlign::Right)));
        QCOMPARE(ticket.find(QStringLiteral("  • بدون پیاز"), gridCell(TicketTextAlign::Right)).size(), 1);
        QCOMPARE(ticket.find(QStringLiteral("کباب کوبیده"), gridCell(TicketTextAlign::Right)).size(), 1);
    }

    void titleKeepsItsNonJoiner() {
        const TicketTextFinder ticket(printedKitchenTicket(kebabOrder(12), k80mm));
        const TicketTextStyle title{15.0f, true, TicketTextAlign::Center};
        QCOMPARE(ticket.find(QStringLiteral("سفارش آماده\u200cسازی"), title).size(), 1);
        QVERIFY(!ticket.contains(QStringLiteral("سفارش آماده"
                                                "سازی"),
                                 title)); // the text without its joiner
    }

    // The table's number and the next label stand apart on both sides of the
    // header's divider: "۲" must not read as part of "نوع تحویل:".
    void tableNumberStandsApartFromTheServiceLabel() {
        Json j = Json::object({{"id", "o-table"},
                               {"branch_id", "b1"},
                               {"status", "confirmed"},
                               {"fulfillment_type", "dine_in"},
                               {"table_name", "2"},
                               {"order_number", 12}});
        j["items"] = Json::array({Json::object({{"id", "i1"}, {"food_name", "دوغ"}, {"quantity", 1}})});
        const QImage image = printedKitchenTicket(Order::fromJson(j), k80mm);
        const TicketTextFinder ticket(image);
        const auto label =
            ticket.find(QStringLiteral("نوع تحویل:"), TicketTextStyle{15.0f, true, TicketTextAlign::Right});
        QCOMPARE(label.size(), 1);
        const auto numbers = ticket.find(QStringLiteral("۲"), TicketTextStyle{15.0f, true, TicketTextAlign::Left});
        const auto beside = std::find_if(numbers.begin(), numbers.end(), [&](const QRect &n) {
            return n.top() <= label.first().bottom() && n.bottom() >= label.first().top();
        });
        QVERIFY(beside != numbers.end());
        QVERIFY2(beside->left() - label.first().right() >= 16,
                 qPrintable(QString::number(beside->left() - label.first().right())));
    }

    void numberColumnStandsAtTheRight() {
        const QImage image = printedKitchenTicket(kebabOrder(12), k80mm);
        const TicketTextFinder ticket(image);
        const auto hash = ticket.find(QStringLiteral("#"), gridCell(TicketTextAlign::Center, true));
        QCOMPARE(hash.size(), 1);
        QVERIFY2(hash.first().left() > image.width() * 3 / 4, qPrintable(QString::number(hash.first().left())));
        // The quantity column is at the left, beside the dish's line.
        const auto quantity = ticket.find(QStringLiteral("تعداد"), gridCell(TicketTextAlign::Center, true));
        QCOMPARE(quantity.size(), 1);
        QVERIFY(quantity.first().right() < image.width() / 4);
    }

    void referenceWithoutNumberFitsA58mmRoll() {
        // No number: the ticket shows the order's short id, whole, on a narrow roll.
        // The widest letters an id has: no digit among them.
        const Order order = kebabOrder(std::nullopt, "bdcafedb-77e4-4d1a-9a55-0c8e2b1f6d10");
        const QString reference = QStringLiteral("BDCAFEDB");
        QCOMPARE(order.shortId(), reference);
        // A printer set to a larger font: the reference is set smaller to fit.
        const TicketTextFinder ticket(printedKitchenTicket(order, k58mm, 1.25f));
        int found = 0;
        for (float size = 22.0f; size >= 8.0f && found == 0; size -= 1.0f)
            found = int(ticket.find(reference, TicketTextStyle{size, true, TicketTextAlign::Center}).size());
        QCOMPARE(found, 1);
        QVERIFY(TicketTextFinder(printedKitchenTicket(order, k58mm))
                    .contains(reference, TicketTextStyle{18.0f, true, TicketTextAlign::Center}));
    }
};

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    KitchenTicketTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kitchen_ticket.moc"

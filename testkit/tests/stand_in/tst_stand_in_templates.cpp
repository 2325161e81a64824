// The receipt templates the stand-in serves, compiled by the agent's own
// compiler as a fetched template would be.

#include "receipts/receipt_compiler.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QTemporaryDir>
#include <QtTest>

namespace tk = qiro::testkit;
using qiro::agent::receipts::compile_receipt;
using qiro::agent::receipts::ReceiptBlock;

class StandInTemplatesTest : public QObject {
    Q_OBJECT
private slots:
    // The sample bar ticket prints the order number and the quantities in Persian digits.
    void barTicketShowsPersianDigits();
};

void StandInTemplatesTest::barTicketShowsPersianDigits() {
    QTemporaryDir dir;
    tk::StandInCloud::Options options;
    options.dataDirectory = dir.path();
    options.quiet = true;
    // The temporary directory is declared before the cloud that is given its path, so it is
    // removed only after the cloud is destroyed.
    tk::StandInCloud cloud(options);
    tk::installDefaultRoutes(cloud);
    const auto &templates = tk::standInPrinterState(cloud).templates;
    // A template without a "kind" reads as an empty string and is passed over.
    const auto bar = std::find_if(templates.begin(), templates.end(),
                                  [](const auto &t) { return t.value("kind", std::string()) == "bar_ticket"; });
    QVERIFY(bar != templates.end());
    // Going through text gives a plain nlohmann::json, whichever JSON type the template list
    // holds.
    const nlohmann::json source = nlohmann::json::parse((*bar)["template_json"].dump());
    const auto payload = nlohmann::json::parse(
        R"({"ticket_number":"#213","items":[{"name":"لاته","quantity":2},{"name":"چای","quantity":10}]})");
    const auto doc = compile_receipt("bar_ticket", payload, 576, 0, 0, &source);
    // Blocks other than text are skipped, so the comparison covers the texts and their order. The
    // payload has Latin digits, and "#213", 2 and 10 must come out as ۲۱۳, ۲ and ۱۰.
    QStringList texts;
    for (const ReceiptBlock &b : doc.blocks)
        if (const auto *t = b.get_if<ReceiptBlock::Text>()) texts << QString::fromStdString(t->text);
    QCOMPARE(texts,
             QStringList({QStringLiteral("بار - سفارش #۲۱۳"), QStringLiteral("۲ x لاته"), QStringLiteral("۱۰ x چای")}));
}

// The test inspects compiled blocks and draws nothing, so an application object without a GUI is
// enough.
QTEST_GUILESS_MAIN(StandInTemplatesTest)
#include "tst_stand_in_templates.moc"

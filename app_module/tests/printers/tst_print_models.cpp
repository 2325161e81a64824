/*
 * Pins down how the print records are read from JSON and written back: routing rules, printers,
 * agent devices and the printers an agent reports. Table text is parsed, given to a model's
 * fromJson, and the record is then checked field by field or written out again and compared as
 * text. A slot ending in _data fills the table for the slot of the same name, which runs once per
 * row. The tests share no state. The pairing key gets special care throughout: it may be read from
 * input, but what is written must not contain it.
 */
#include "features/printers/data/print_models.h"
#include "features/printers/domain/print_readiness.h"

#include <QtTest>

using namespace qiro::app::printers;
namespace cj = qiro::common::json;

namespace {
// The tables hold Persian names, so the text is turned into UTF-8 bytes before it is parsed.
Json parse(const QString &text) { return cj::parseStrict(text.toUtf8()); }
// Comparing text instead of Json values makes key order and number form part of the expectation: a
// port read as 9500.0 has to come out as 9500.
QString dump(const Json &json) { return QString::fromStdString(cj::dumpOrdered(json)); }
} // namespace

class PrintModelsTest : public QObject {
    Q_OBJECT
private slots:
    void ruleWritesKeysInOrder_data();
    void ruleWritesKeysInOrder();
    void ruleReads_data();
    void ruleReads();
    void recordsRejectWrongTypes_data();
    void recordsRejectWrongTypes();
    void routingSignature_data();
    void routingSignature();
    void printerNeverWritesPairingKey();
    void deviceReadsAndRegistryRoundTrip();
    void agentPrinterDefaults();
};

// Each row pairs an input with the complete text that toJson has to give, so an added, lost or
// moved key fails the row.
void PrintModelsTest::ruleWritesKeysInOrder_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Nothing is written in three ways: the id, vendor, branch and printer ids become empty text,
    // the names and template fields become null, and device_id is left out altogether. Copies fall
    // back to 1, so a bare rule still prints.
    QTest::newRow("empty input: defaults, no device key")
        << "{}"
        << R"({"id":"","vendor_id":"","branch_id":"","printer_id":"","agent_printer_id":null,"printer_name":null,)"
           R"("template_id":null,"template_kind":null,"fulfillment_types":[],"order_sources":[],"copies":1,)"
           R"("is_active":true,"print_on_paid":false,"paid_print_behavior":"both"})";
    // The input keys stand in exactly the reverse of the output order, so a writer that kept the
    // input's order would fail. Numbers in text places are converted: vendor_id 12 becomes "12"
    // and the 7 in the list becomes "7".
    QTest::newRow("full rule keeps values, numbers as text")
        << R"({"paid_print_behavior":"pending_only","print_on_paid":true,"is_active":false,"copies":2,
             "order_sources":["pos"],"fulfillment_types":["dine_in",7],"template_kind":"kitchen","template_id":"t1",
             "printer_name":"آشپزخانه","agent_printer_id":"ap-1","device_id":"dev-1","printer_id":"p-1",
             "branch_id":"brn-0001","vendor_id":12,"id":"r-1"})"
        << R"({"id":"r-1","vendor_id":"12","branch_id":"brn-0001","printer_id":"p-1","device_id":"dev-1",)"
           R"("agent_printer_id":"ap-1","printer_name":"آشپزخانه","template_id":"t1","template_kind":"kitchen",)"
           R"("fulfillment_types":["dine_in","7"],"order_sources":["pos"],"copies":2,"is_active":false,)"
           R"("print_on_paid":true,"paid_print_behavior":"pending_only"})";
    // A rule tolerates a top-level list and reads it as an empty object. A device given a list
    // throws instead, as recordsRejectWrongTypes checks.
    QTest::newRow("not a map reads as defaults")
        << "[1,2]"
        << R"({"id":"","vendor_id":"","branch_id":"","printer_id":"","agent_printer_id":null,"printer_name":null,)"
           R"("template_id":null,"template_kind":null,"fulfillment_types":[],"order_sources":[],"copies":1,)"
           R"("is_active":true,"print_on_paid":false,"paid_print_behavior":"both"})";
}

void PrintModelsTest::ruleWritesKeysInOrder() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    const auto rule = PrintRoutingRuleModel::fromJson(parse(in));
    QCOMPARE(dump(rule.toJson()), out);
    // Reading the written form must give an equal record. In the first row this means that a null
    // name and a missing device_id both come back as absent, not as empty text.
    QCOMPARE(PrintRoutingRuleModel::fromJson(rule.toJson()), rule);
}

// A rule can carry the same value flat and inside a nested printer object. Once that object is
// there, it replaces the flat name and agent id even where it lacks them: the first row has both
// flat values and ends with neither.
void PrintModelsTest::ruleReads_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("printerName");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("agentPrinterId");
    QTest::addColumn<int>("copies");
    // "<none>" marks an absent value.
    QTest::newRow("printer object without name hides the flat name")
        << R"({"printer_name":"flat","agent_printer_id":"flat-ap","device_id":"flat-dev","printer":{"device_id":"d2"}})"
        << "<none>"
        << "d2"
        << "<none>" << 1;
    // Three levels compete for the device id, and the deepest wins: device.id d3 is taken over the
    // printer object's own d2.
    QTest::newRow("device object wins over printer device_id")
        << R"({"printer":{"name":"بار","agent_printer_id":"ap","device_id":"d2","device":{"id":"d3"}}})"
        << "بار"
        << "d3"
        << "ap" << 1;
    // A fraction is cut, not rounded: 2.7 copies become 2. It still counts as a number, while "2"
    // as text is refused further down.
    QTest::newRow("flat keys without printer object")
        << R"({"printer_name":"flat","agent_printer_id":"flat-ap","device_id":"flat-dev","copies":2.7})"
        << "flat"
        << "flat-dev"
        << "flat-ap" << 2;
    // An explicit null reads like a missing key, both for a number and for the nested object, and
    // does not count as a wrong type.
    QTest::newRow("null copies defaults") << R"({"copies":null,"printer":null})"
                                          << "<none>"
                                          << "<none>"
                                          << "<none>" << 1;
}

void PrintModelsTest::ruleReads() {
    QFETCH(QString, in);
    QFETCH(QString, printerName);
    QFETCH(QString, deviceId);
    QFETCH(QString, agentPrinterId);
    QFETCH(int, copies);
    const auto rule = PrintRoutingRuleModel::fromJson(parse(in));
    // Table cells are plain strings, so an absent value needs a marker of its own; otherwise it
    // could not be told from empty text.
    const auto show = [](const OptText &v) { return v.value_or(QStringLiteral("<none>")); };
    QCOMPARE(show(rule.printerName), printerName);
    QCOMPARE(show(rule.deviceId), deviceId);
    QCOMPARE(show(rule.agentPrinterId), agentPrinterId);
    QCOMPARE(rule.copies, copies);
}

// Every input is well-formed JSON with a value of the wrong type. The kind column picks the model
// that has to refuse it.
void PrintModelsTest::recordsRejectWrongTypes_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("in");
    QTest::newRow("rule copies as text") << "rule"
                                         << R"({"copies":"2"})";
    // No truthiness: 1 is not taken for true.
    QTest::newRow("rule active as number") << "rule"
                                           << R"({"is_active":1})";
    QTest::newRow("printer default as text") << "printer"
                                             << R"({"is_default":"true"})";
    // Strictness differs by record. A device refuses a numeric id, while a rule turns vendor_id 12
    // into text and a printer does the same with agent_printer_id 5.
    QTest::newRow("device id as number") << "device"
                                         << R"({"id":7})";
    QTest::newRow("device printers not a list") << "device"
                                                << R"({"id":"d","printers":{}})";
    QTest::newRow("device printer not an object") << "device"
                                                  << R"({"id":"d","printers":["p"]})";
    QTest::newRow("device port as text") << "device"
                                         << R"({"local_port":"9500"})";
    QTest::newRow("device not an object") << "device"
                                          << "[]";
    // The fault sits in a nested printer, yet the whole device is refused; the bad entry is not
    // skipped.
    QTest::newRow("agent printer name as number") << "device"
                                                  << R"({"printers":[{"name":3}]})";
}

void PrintModelsTest::recordsRejectWrongTypes() {
    QFETCH(QString, kind);
    QFETCH(QString, in);
    // Parsed outside the throwing checks, so an error in the table's own JSON cannot pass for the
    // expected refusal by the model.
    const Json json = parse(in);
    if (kind == "rule")
        QVERIFY_THROWS_EXCEPTION(cj::JsonError, PrintRoutingRuleModel::fromJson(json));
    else if (kind == "printer")
        QVERIFY_THROWS_EXCEPTION(cj::JsonError, PrintAgentPrinterModel::fromJson(json));
    else
        QVERIFY_THROWS_EXCEPTION(cj::JsonError, PrintAgentDeviceModel::fromJson(json));
}

// Two rules have the same signature when they would route the same orders to the same printer in
// the same way. Each row gives two rules and says whether their signatures agree.
void PrintModelsTest::routingSignature_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // Left without its closing brace on purpose: each row appends its own keys and closes the
    // object, or adds just the brace.
    const QString base = R"({"branch_id":"b1","printer_id":"p1")";
    QTest::newRow("copies, active, id and names play no part")
        << base + R"(,"id":"r1","copies":1,"is_active":true,"printer_name":"x","device_id":"d1"})"
        << base + R"(,"id":"r2","copies":3,"is_active":false,"printer_name":"y","device_id":"d2"})" << true;
    QTest::newRow("empty behaviour counts as both")
        << base + R"(,"paid_print_behavior":""})" << base + R"(,"paid_print_behavior":"both"})" << true;
    // List entries are trimmed, blanks dropped and repeats merged, so " dine_in ", "dine_in" and
    // "" amount to one dine_in. The order of entries does not count either.
    QTest::newRow("lists normalised")
        << base + R"(,"fulfillment_types":[" dine_in ","dine_in",""],"order_sources":["takeaway","dine_in"]})"
        << base + R"(,"fulfillment_types":["dine_in"],"order_sources":["dine_in","takeaway"]})" << true;
    QTest::newRow("absent template id counts as empty, kind trimmed")
        << base + R"(,"template_id":"","template_kind":" kitchen "})" << base + R"(,"template_kind":"kitchen"})"
        << true;
    QTest::newRow("blank kind counts as absent") << base + R"(,"template_kind":"  "})" << base + "}" << true;
    QTest::newRow("different printer") << base + "}"
                                       << R"({"branch_id":"b1","printer_id":"p2"})" << false;
    QTest::newRow("different branch") << base + "}"
                                      << R"({"branch_id":"b2","printer_id":"p1"})" << false;
    QTest::newRow("different kind") << base + R"(,"template_kind":"bar"})" << base + R"(,"template_kind":"kitchen"})"
                                    << false;
    QTest::newRow("print on paid") << base + R"(,"print_on_paid":true})" << base + "}" << false;
    QTest::newRow("behaviour") << base + R"(,"paid_print_behavior":"pending_only"})" << base + "}" << false;
    // An empty source list is not the same as a list naming pos, so narrowing a rule changes its
    // signature.
    QTest::newRow("extra source") << base + R"(,"order_sources":["pos"]})" << base + "}" << false;
}

void PrintModelsTest::routingSignature() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    const auto ra = PrintRoutingRuleModel::fromJson(parse(a));
    const auto rb = PrintRoutingRuleModel::fromJson(parse(b));
    QCOMPARE(ra.hasSameRoutingSignature(rb), same);
    // Asked from both sides, because the answer must not depend on which rule is compared with
    // which.
    QCOMPARE(rb.hasSameRoutingSignature(ra), same);
}

void PrintModelsTest::printerNeverWritesPairingKey() {
    const auto printer = PrintAgentPrinterModel::fromJson(parse(
        R"({"id":"p1","device_id":"d1","name":"صندوق","device_local_pairing_key":"secret-key","is_default":true,
            "device_local_ip":"127.0.0.1","agent_printer_id":5})"));
    // Reading does keep the key; without this check, the later test for its absence could pass
    // merely because it was never read.
    QCOMPARE(printer.deviceLocalPairingKey, OptText(QStringLiteral("secret-key")));
    const Json out = printer.toJson();
    QCOMPARE(dump(out), QString(R"({"id":"p1","device_id":"d1","name":"صندوق","device_name":null,)"
                                R"("device_local_ip":"127.0.0.1","branch_id":null,"branch_name":null,)"
                                R"("agent_printer_id":"5","endpoint_type":null,"is_active":true,"is_default":true})"));
    // The count guards against an extra key of any name, and the search after it against the key's
    // value turning up under another one.
    QCOMPARE(out.size(), std::size_t(11));
    QVERIFY(!dump(out).contains("secret-key"));
    auto back = PrintAgentPrinterModel::fromJson(out);
    QVERIFY(!back.deviceLocalPairingKey);
    // The written form lost the key by design, so it is put back by hand; the comparison then
    // shows that every other compared field survived.
    back.deviceLocalPairingKey = printer.deviceLocalPairingKey;
    QCOMPARE(back, printer);
}

void PrintModelsTest::deviceReadsAndRegistryRoundTrip() {
    // The input mixes awkward values: location_id and branch_id disagree and location_id wins, the
    // name is missing and gets a default, the port is a whole number written as 9500.0, and an
    // unreadable created_at becomes absent instead of an error. An empty printer object is still a
    // valid printer.
    const auto device = PrintAgentDeviceModel::fromJson(parse(
        R"({"id":"dev-1","vendor_id":"ven-0001","location_id":"brn-0001","branch_id":"brn-0002","local_ip":"127.0.0.1",
            "local_port":9500.0,"local_pairing_key":"secret-key","is_online":true,"last_seen_at":"2026-12-17T08:30:00Z",
            "created_at":"not a time","printers":[{"id":"ap-1","name":"صندوق","reachable":false},{}]})"));
    QCOMPARE(device.branchId, QStringLiteral("brn-0001"));
    QCOMPARE(device.name, QStringLiteral("سرویس چاپ"));
    QCOMPARE(device.localPort, std::optional<int>(9500));
    QVERIFY(device.lastSeenAt);
    QVERIFY(!device.createdAt);
    QCOMPARE(device.printers.size(), std::size_t(2));
    QVERIFY(!device.printers[0].reachable);

    // The registry form leaves out the pairing key and the printers, and writes times with
    // milliseconds, so 08:30:00Z becomes 08:30:00.000Z.
    const Json registry = device.registryJson();
    QCOMPARE(dump(registry),
             QString(R"({"id":"dev-1","vendor_id":"ven-0001","branch_id":"brn-0001","branch_name":null,)"
                     R"("name":"سرویس چاپ","platform":null,"app_version":null,"installation_id":null,)"
                     R"("local_ip":"127.0.0.1","local_port":9500,"mdns_name":null,"is_online":true,"is_active":true,)"
                     R"("last_seen_at":"2026-12-17T08:30:00.000Z","created_at":null})"));
    const auto back = PrintAgentDeviceModel::fromJson(registry);
    QVERIFY(back.printers.empty());
    QVERIFY(!back.localPairingKey);
    // Only the two parts the registry form omits are cleared; everything else has to survive the
    // round trip. A field added to the device but forgotten in registryJson would show here if the
    // comparison covers it.
    auto expected = device;
    expected.printers.clear();
    expected.localPairingKey.reset();
    QCOMPARE(back.lastSeenAt->toMSecsSinceEpoch(), device.lastSeenAt->toMSecsSinceEpoch());
    QCOMPARE(back, expected);
}

void PrintModelsTest::agentPrinterDefaults() {
    // An empty object is a usable printer: it counts as reachable and enabled until its agent says
    // otherwise. Only the id has no default, since none can be made up.
    const auto p = AgentPrinterInfo::fromJson(Json::object());
    QCOMPARE(p.role, QStringLiteral("cashier"));
    QCOMPARE(p.name, QStringLiteral("چاپگر"));
    QVERIFY(p.reachable && p.enabled && !p.id);
}

QTEST_GUILESS_MAIN(PrintModelsTest)
#include "tst_print_models.moc"

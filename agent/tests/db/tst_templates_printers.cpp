#include "tst_templates_printers.h"

#include "db/printer_configs.h"
#include "db/template_store.h"
#include "domain/uuid_text.h"

#include <QtTest>

using namespace qiro::agent;
using namespace qiro::agent::test;
namespace json = qiro::common::json;

namespace {

const QString kT1 = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kT2 = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kT3 = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString kVendor = QStringLiteral("44444444-4444-4444-8444-444444444444");

ServerReceiptTemplate tmpl(const QString &id, const QString &kind, std::optional<QString> vendor, bool isDefault,
                           std::optional<QString> updatedAt, json::Json body = json::Json::array()) {
    ServerReceiptTemplate t;
    t.id = id;
    t.vendor_id = std::move(vendor);
    t.name = "n-" + id.left(2);
    t.kind = kind;
    t.is_default = isDefault;
    t.schema_version = 1;
    t.template_json = std::move(body);
    t.updated_at = std::move(updatedAt);
    return t;
}

QString errorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const AgentError &e) {
        return e.toString();
    } catch (const json::JsonError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

PrinterConfig printer(const QString &id, bool enabled) {
    PrinterConfig c;
    c.id = *parseUuid(id);
    c.name = "Printer " + id.left(1);
    c.endpoint = PrinterEndpoint::ipp("ipp://127.0.0.1:631/printers/x");
    c.paper = PaperProfile::custom(72.5f);
    c.printable_width_px = 560;
    c.font_scale = 1.25f;
    c.enabled = enabled;
    return c;
}

} // namespace

void TstTemplatesPrinters::init() { m_db = std::make_unique<TestDatabase>(); }

void TstTemplatesPrinters::cleanup() { m_db.reset(); }

void TstTemplatesPrinters::serverTemplateForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("object, keys in any order")
        << R"({"template_json":{"a":1},"kind":"k","is_default":false,"schema_version":3,"name":"n","id":"x","extra":1})"
        << "";
    QTest::newRow("array of eight") << R"(["x",null,"n","k",true,1,[1],"2024"])"
                                    << "";
    QTest::newRow("array of seven") << R"(["x",null,"n","k",true,1,[1]])"
                                    << "invalid length 7";
    QTest::newRow("is_default as 1")
        << R"({"id":"x","name":"n","kind":"k","is_default":1,"schema_version":1,"template_json":1})"
        << "is_default";
    QTest::newRow("fraction version")
        << R"({"id":"x","name":"n","kind":"k","is_default":true,"schema_version":1.5,"template_json":1})"
        << "schema_version";
    QTest::newRow("missing template") << R"({"id":"x","name":"n","kind":"k","is_default":true,"schema_version":1})"
                                      << "missing field `template_json`";
    QTest::newRow("not a record") << R"("x")"
                                  << "expected struct ServerReceiptTemplate";
    QTest::newRow("a number") << "7"
                              << "invalid type: integer, expected struct ServerReceiptTemplate";
}

void TstTemplatesPrinters::serverTemplateForms() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    const QString got = errorOf([&] { ServerReceiptTemplate::fromJson(json::parseStrict(text.toStdString())); });
    if (error.isEmpty())
        QVERIFY2(got.isEmpty(), qPrintable(got));
    else
        QVERIFY2(got.contains(error), qPrintable(got));
}

void TstTemplatesPrinters::templateListIsASequence() {
    QCOMPARE(errorOf([] { ServerReceiptTemplate::listFromJson(json::parseStrict("null")); }),
             QStringLiteral("invalid type: null, expected a sequence"));
    QCOMPARE(ServerReceiptTemplate::listFromJson(json::parseStrict("[]")).size(), std::size_t(0));
}

void TstTemplatesPrinters::upsertReplacesEveryColumn() {
    upsertReceiptTemplate(m_db->pool, tmpl(kT1, "kitchen_ticket", kVendor, true, "2024-01-01T00:00:00+00:00"));
    upsertReceiptTemplate(m_db->pool, tmpl(kT2, "kitchen_ticket", std::nullopt, false, "2024-01-01T00:00:00+00:00"));
    upsertReceiptTemplate(m_db->pool, tmpl(kT1, "bar_ticket", std::nullopt, false, std::nullopt, json::Json("{{x}}")));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM receipt_templates"), 2);
    QCOMPARE(m_db->text(("SELECT kind || is_default || COALESCE(vendor_id, '-') || template_json || updated_at FROM "
                         "receipt_templates WHERE id = '" +
                         kT1 + "'")
                            .toStdString()),
             QStringLiteral("bar_ticket0-\"{{x}}\"2024-05-01T10:00:00+00:00"));
    QCOMPARE(m_db->text(("SELECT kind FROM receipt_templates WHERE id = '" + kT2 + "'").toStdString()),
             QStringLiteral("kitchen_ticket"));
}

void TstTemplatesPrinters::templateJsonValues() {
    cacheReceiptTemplates(m_db->pool, {tmpl(kT1, "a", std::nullopt, false, std::nullopt, json::Json("text")),
                                       tmpl(kT2, "b", std::nullopt, false, std::nullopt, json::Json(nullptr))});
    QCOMPARE(findReceiptTemplate(m_db->pool, "a")->template_json, json::Json("text"));
    QCOMPARE(m_db->text(("SELECT template_json FROM receipt_templates WHERE id = '" + kT2 + "'").toStdString()),
             QStringLiteral("null"));
    QVERIFY(findReceiptTemplate(m_db->pool, "b")->template_json.is_null());
    m_db->exec(
        ("UPDATE receipt_templates SET template_json = '{broken', vendor_id = 'nope', schema_version = 4294967298 "
         "WHERE id = '" +
         kT1 + "'")
            .toStdString());
    const auto record = findReceiptTemplate(m_db->pool, "a");
    QVERIFY(record->template_json.is_null());
    QCOMPARE(record->vendor_id, std::nullopt);
    QCOMPARE(record->schema_version, 2);
}

void TstTemplatesPrinters::findPicksVendorThenDefaultThenNewest() {
    upsertReceiptTemplate(m_db->pool, tmpl(kT1, "k", std::nullopt, true, "2024-03-01T00:00:00+00:00"));
    upsertReceiptTemplate(m_db->pool, tmpl(kT2, "k", kVendor, false, "2024-01-01T00:00:00+00:00"));
    QCOMPARE(uuidText(findReceiptTemplate(m_db->pool, "k")->id), kT2);
    upsertReceiptTemplate(m_db->pool, tmpl(kT3, "k", kVendor, false, "2024-02-01T00:00:00+00:00"));
    QCOMPARE(uuidText(findReceiptTemplate(m_db->pool, "k")->id), kT3);
    QCOMPARE(findReceiptTemplate(m_db->pool, "K"), std::nullopt);
}

void TstTemplatesPrinters::listFailsOnAnUnreadableRow() {
    upsertReceiptTemplate(m_db->pool, tmpl(kT1, "b", std::nullopt, false, std::nullopt));
    upsertReceiptTemplate(m_db->pool, tmpl("bad-id", "a", std::nullopt, false, std::nullopt));
    QVERIFY(
        errorOf([&] { listReceiptTemplates(m_db->pool); }).startsWith("Internal error: Invalid template UUID in DB: "));
    QVERIFY(errorOf([&] {
                findReceiptTemplate(m_db->pool, "a");
            }).startsWith("Internal error: Invalid template UUID in DB: "));
    QVERIFY(findReceiptTemplate(m_db->pool, "b"));
    deleteReceiptTemplate(m_db->pool, "bad-id");
    QCOMPARE(listReceiptTemplates(m_db->pool).size(), std::size_t(1));
}

void TstTemplatesPrinters::deleteAnswersTrue() { QVERIFY(deleteReceiptTemplate(m_db->pool, "no-such-id")); }

void TstTemplatesPrinters::saveCustomTemplate() {
    SaveCustomTemplateInput input;
    input.id = "  ";
    input.name = "Mine";
    input.kind = "kitchen_ticket";
    input.template_json = json::parseStrict(R"([{"Feed":{"lines":1}}])");
    input.is_default = true;
    const SavedTemplateResult saved = qiro::agent::saveCustomTemplate(m_db->pool, input);
    QVERIFY(parseUuid(saved.id));
    QCOMPARE(
        json::dumpOrdered(saved.toJson()),
        R"({"id":")" + saved.id.toStdString() +
            R"(","name":"Mine","kind":"kitchen_ticket","is_default":true,"template_json":[{"Feed":{"lines":1}}],"updated_at":"2024-05-01T10:00:00+00:00"})");
    const auto listed = listReceiptTemplates(m_db->pool);
    QCOMPARE(listed.size(), std::size_t(1));
    QCOMPARE(json::dumpOrdered(SavedTemplateResult::fromRecord(listed[0]).toJson()), json::dumpOrdered(saved.toJson()));
    QCOMPARE(m_db->scalar("SELECT vendor_id IS NULL AND schema_version = 1 FROM receipt_templates"), 1);
}

void TstTemplatesPrinters::saveInputForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("object without id") << R"({"name":"n","kind":"k","template_json":[],"is_default":false})"
                                       << "";
    QTest::newRow("array of six") << R"([null,"n","k",[],false,2])"
                                  << "";
    QTest::newRow("is_default 1") << R"({"name":"n","kind":"k","template_json":[],"is_default":1})"
                                  << "is_default";
    QTest::newRow("no name") << R"({"kind":"k","template_json":[],"is_default":false})"
                             << "missing field `name`";
}

void TstTemplatesPrinters::saveInputForms() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    const QString got = errorOf([&] { SaveCustomTemplateInput::fromJson(json::parseStrict(text.toStdString())); });
    if (error.isEmpty())
        QVERIFY2(got.isEmpty(), qPrintable(got));
    else
        QVERIFY2(got.contains(error), qPrintable(got));
}

void TstTemplatesPrinters::printerConfigRoundTrip() {
    PrinterConfig config = printer("aaaaaaaa-0000-4000-8000-000000000001", true);
    config.system_name = "EPSON";
    config.endpoint = PrinterEndpoint::escPosTcp("127.0.0.1", 9100, "epson_tm_t20");
    savePrinterConfig(m_db->pool, config);
    QCOMPARE(
        m_db->text("SELECT endpoint_type || ' ' || endpoint_json || ' ' || paper_profile_json || ' ' || font_scale "
                   "FROM printer_configs"),
        QStringLiteral(
            R"(escpos_tcp {"type":"esc_pos_tcp","host":"127.0.0.1","port":9100,"profile_id":"epson_tm_t20"} {"type":"custom","width_mm":72.5,"height_mm":null} 1.25)"));
    const auto read = getPrinterConfig(m_db->pool, config.id);
    QVERIFY(read);
    QCOMPARE(read->endpoint, config.endpoint);
    QCOMPARE(read->paper, config.paper);
    QCOMPARE(read->font_scale, std::optional<float>(1.25f));
    QCOMPARE(read->printable_width_px, std::optional<quint32>(560));
    QCOMPARE(read->system_name, std::optional<QString>("EPSON"));
    QCOMPARE(read->created_at, m_db->clock->now());
    QVERIFY(deletePrinterConfig(m_db->pool, config.id));
    QVERIFY(!deletePrinterConfig(m_db->pool, config.id));
}

void TstTemplatesPrinters::printerConfigLookups() {
    const PrinterConfig on = printer("aaaaaaaa-0000-4000-8000-000000000001", true);
    const PrinterConfig off = printer("bbbbbbbb-0000-4000-8000-000000000002", false);
    savePrinterConfig(m_db->pool, on);
    savePrinterConfig(m_db->pool, off);
    QVERIFY(getPrinterConfig(m_db->pool, off.id));
    QCOMPARE(getEnabledPrinterConfig(m_db->pool, off.id), std::nullopt);
    QVERIFY(getEnabledPrinterConfig(m_db->pool, on.id));
    const auto all = selectPrinterConfigs(m_db->pool);
    QCOMPARE(all.size(), std::size_t(2));
    QCOMPARE(all[0].id, on.id); // storage order
    // Ids are compared as stored text.
    m_db->exec("UPDATE printer_configs SET id = upper(id) WHERE enabled = 0");
    QCOMPARE(getPrinterConfig(m_db->pool, off.id), std::nullopt);
}

void TstTemplatesPrinters::printerConfigRowProblems_data() {
    QTest::addColumn<QString>("update");
    QTest::addColumn<QString>("error"); // empty: reads
    QTest::newRow("endpoint type disagrees")
        << "endpoint_type = 'ipp', endpoint_json = '{\"type\":\"system_queue\",\"queue_name\":\"Q\"}'"
        << "";
    QTest::newRow("bad updated_at") << "updated_at = 'tomorrow'"
                                    << "";
    QTest::newRow("null scale and spacing") << "font_scale = NULL, line_spacing_px = NULL"
                                            << "";
    QTest::newRow("broken endpoint") << "endpoint_json = '{\"type\":\"esc_pos_tcp\"}'"
                                     << "Internal error: Invalid endpoint JSON: missing field `host`";
    QTest::newRow("broken paper") << "paper_profile_json = 'x'"
                                  << "Internal error: Invalid paper profile JSON: ";
    QTest::newRow("bad id") << "id = 'p1'"
                            << "Internal error: Invalid printer UUID: ";
    QTest::newRow("text in integer column") << "margin_left_px = 'wide'"
                                            << "Database error: ";
}

void TstTemplatesPrinters::printerConfigRowProblems() {
    QFETCH(QString, update);
    QFETCH(QString, error);
    savePrinterConfig(m_db->pool, printer("aaaaaaaa-0000-4000-8000-000000000001", true));
    const PrinterConfig other = printer("bbbbbbbb-0000-4000-8000-000000000002", true);
    savePrinterConfig(m_db->pool, other);
    m_db->exec(("UPDATE printer_configs SET " + update + " WHERE name = 'Printer a'").toStdString());
    const QString got = errorOf([&] { selectPrinterConfigs(m_db->pool); });
    if (error.isEmpty()) {
        QVERIFY2(got.isEmpty(), qPrintable(got));
        const auto configs = selectPrinterConfigs(m_db->pool);
        if (update.startsWith("endpoint_type")) QCOMPARE(configs[0].endpoint.type, PrinterEndpoint::Type::SystemQueue);
        if (update.startsWith("updated_at")) QCOMPARE(configs[0].updated_at, m_db->clock->now());
        if (update.startsWith("font_scale")) QVERIFY(!configs[0].font_scale && !configs[0].line_spacing_px);
    } else {
        QVERIFY2(got.startsWith(error), qPrintable(got));
    }
    QVERIFY(getPrinterConfig(m_db->pool, other.id)); // other rows stay readable
}

QTEST_GUILESS_MAIN(TstTemplatesPrinters)

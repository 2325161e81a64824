/*
 * Checks how the agent's domain records are read from JSON and written back, mostly by comparing
 * exact text, which pins member order, explicit nulls and number forms. Table-driven tests take
 * their rows from the matching _data slot. Reject tests run the read through readError and look
 * for a part of the message. The tests share no state, so each can run alone.
 */
#include "tst_domain_records.h"

#include "common/json/json.h"
#include "domain/device.h"
#include "domain/printer.h"
#include "domain/printer_profile.h"
#include "domain/server_print_job.h"
#include "domain/uuid_text.h"

#include <QtTest>

using namespace qiro::agent;
namespace json = qiro::common::json;

namespace {

// The expected texts depend on the member order of this dump, so a toJson that reorders its
// members fails here even when the values are equal.
std::string dump(const Json &value) { return json::dumpOrdered(value); }

// Gives the message of a JsonError, or a null string when the read succeeds, so a reject test then
// fails because its message is not found. Other exception types are not caught and leave the
// helper.
QString readError(const std::function<void()> &read) {
    try {
        read();
    } catch (const json::JsonError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

// Each row pairs an input with the text expected after one read and one write. Widths are written
// as floats, so 72 comes back as 72.0, and a height that was left out comes back as an explicit
// null.
void TstDomainRecords::paperProfileReads_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("members before the tag") << R"({"width_mm": 72, "type": "custom"})"
                                            << R"({"type":"custom","width_mm":72.0,"height_mm":null})";
    // A fixed kind does not even check the type of members it has no use for: the text "x" as a
    // width is no error here, and it is dropped on writing.
    QTest::newRow("fixed kind skips other members") << R"({"type": "a4", "width_mm": "x", "n": 1})"
                                                    << R"({"type":"a4"})";
    // In the array form the tag comes first and the custom members follow by position, here 80 as
    // the width and null as the height. Writing gives the object form again.
    QTest::newRow("array form") << R"(["custom", 80, null])"
                                << R"({"type":"custom","width_mm":80.0,"height_mm":null})";
    // 0.1 has no exact float value, so the writer has to give the shortest digits that read back
    // as the same float. Widening to double first would show extra digits such as
    // 0.10000000149011612.
    QTest::newRow("shortest float") << R"({"type":"custom","width_mm":57.5,"height_mm":0.1})"
                                    << R"({"type":"custom","width_mm":57.5,"height_mm":0.1})";
    // White space around the document is accepted, while other text after it is rejected in the
    // table below.
    QTest::newRow("thermal") << R"(  {"type":"thermal58mm"}  )"
                             << R"({"type":"thermal58mm"})";
    // The largest finite float still reads and keeps its digits; 1e39 in the reject table lies
    // beyond it.
    QTest::newRow("largest float") << R"({"type":"custom","width_mm":3.4028235e+38,"height_mm":null})"
                                   << R"({"type":"custom","width_mm":3.4028235e+38,"height_mm":null})";
}

void TstDomainRecords::paperProfileReads() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    const PaperProfile paper = PaperProfile::fromJsonText(text.toStdString());
    QCOMPARE(QString::fromStdString(dump(paper.toJson())), written);
}

// The messages are matched as parts of the error text, so a row may give just the telling piece.
// The first row spells out the whole list of accepted tags, which pins their order too.
void TstDomainRecords::paperProfileRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Tags are matched by exact case.
    QTest::newRow("capital tag")
        << R"({"type":"Thermal58mm"})"
        << "unknown variant `Thermal58mm`, expected one of `thermal58mm`, `thermal80mm`, `a4`, `custom`";
    QTest::newRow("underscore tag") << R"({"type":"thermal_58mm"})"
                                    << "unknown variant `thermal_58mm`";
    // A fixed kind in array form consists of the tag alone, so one further element is already a
    // wrong length.
    QTest::newRow("array with extra") << R"(["a4", 1])"
                                      << "invalid length 1";
    // A repeated key is an error even when both values agree, so no reader has to choose between
    // the first and the last.
    QTest::newRow("tag twice") << R"({"type":"a4","type":"a4"})"
                               << "duplicate key";
    QTest::newRow("no tag") << R"({"width_mm":1})"
                            << "missing field `type`";
    // A custom paper needs its width, while its height may be missing, as the "members before the
    // tag" row shows.
    QTest::newRow("custom without width") << R"({"type":"custom"})"
                                          << "missing field `width_mm`";
    // As an infinity it would be written as null and never read again.
    QTest::newRow("width beyond a float") << R"({"type":"custom","width_mm":1e39})"
                                          << "field `width_mm`: value 1e+39 is out of range";
    // The range check also holds on the negative side and for the optional member.
    QTest::newRow("height beyond a float") << R"({"type":"custom","width_mm":80,"height_mm":-1e39})"
                                           << "field `height_mm`: value -1e+39 is out of range";
    QTest::newRow("trailing text") << R"({"type":"a4"} x)"
                                   << "trailing";
    // A bare tag is not taken as a short form of the object.
    QTest::newRow("string") << R"("a4")"
                            << "expected PaperProfile";
}

void TstDomainRecords::paperProfileRejects() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    const QString error = readError([&] { PaperProfile::fromJsonText(text.toStdString()); });
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TstDomainRecords::endpointReadsAndTypes() {
    // The tag stands in the middle of the input and "name" is not a member of the endpoint. The
    // written text puts the tag first and leaves the unknown member out.
    const auto esc = PrinterEndpoint::fromJsonText(
        R"({"host":"10.0.0.5","name":"x","type":"esc_pos_tcp","port":9100,"profile_id":"star_tsp100"})");
    QCOMPARE(esc.type, PrinterEndpoint::Type::EscPosTcp);
    // The name given by endpointType differs from the JSON tag by one underscore: escpos_tcp here,
    // esc_pos_tcp in the stored form. Mixing them up breaks either the summary or the reading of
    // saved endpoints.
    QCOMPARE(esc.endpointType(), QStringLiteral("escpos_tcp"));
    QCOMPARE(QString::fromStdString(dump(esc.toJson())),
             QStringLiteral(R"({"type":"esc_pos_tcp","host":"10.0.0.5","port":9100,"profile_id":"star_tsp100"})"));
    const auto queue = PrinterEndpoint::fromJsonText(R"(["system_queue","Kitchen"])");
    QCOMPARE(queue.queue_name, QStringLiteral("Kitchen"));
    QCOMPARE(queue.endpointType(), QStringLiteral("system_queue"));
    QCOMPARE(PrinterEndpoint::fromJsonText(R"({"type":"ipp","uri":"ipp://127.0.0.1/p"})").uri,
             QStringLiteral("ipp://127.0.0.1/p"));
}

void TstDomainRecords::endpointRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The port is inserted as raw JSON, so a row can put in a fraction or a quoted string as well
    // as a number.
    const QString base = R"({"type":"esc_pos_tcp","host":"h","profile_id":"p","port":%1})";
    QTest::newRow("no profile") << R"({"type":"esc_pos_tcp","host":"h","port":9100})"
                                << "missing field `profile_id`";
    QTest::newRow("fraction port") << base.arg("9100.5") << "port";
    // 65535 is the largest 16-bit port, so 65536 is the first value that must fail instead of
    // wrapping round to 0.
    QTest::newRow("port too large") << base.arg("65536") << "out of range";
    QTest::newRow("negative port") << base.arg("-1") << "out of range";
    QTest::newRow("string port") << base.arg("\"9100\"") << "expected integer";
    QTest::newRow("tag twice") << R"({"type":"ipp","uri":"u","type":"ipp"})"
                               << "duplicate key";
}

void TstDomainRecords::endpointRejects() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    const QString error = readError([&] { PrinterEndpoint::fromJsonText(text.toStdString()); });
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TstDomainRecords::defaultPrintableWidth() {
    // The thermal kinds have their own widths. A custom paper of 58 mm gives 576 and not the 384
    // of thermal58mm, so here the kind decides and not the millimetres.
    QCOMPARE(PaperProfile::thermal58mm().defaultPrintableWidthPx(), 384u);
    QCOMPARE(PaperProfile::thermal80mm().defaultPrintableWidthPx(), 576u);
    QCOMPARE(PaperProfile::custom(58).defaultPrintableWidthPx(), 576u);
}

void TstDomainRecords::printerConfigAndSummaryForms() {
    PrinterConfig config;
    // Given in capitals, the id must come out in lower case in the texts below.
    config.id = *parseUuid(u"6F9619FF-8B86-D011-B42D-00C04FC964FF");
    config.name = QStringLiteral("آشپزخانه");
    config.endpoint = PrinterEndpoint::escPosTcp("127.0.0.1", 9100, "generic_80mm_203dpi");
    config.paper = PaperProfile::thermal80mm();
    // 1.25 is exact in binary, so its text does not depend on rounding.
    config.font_scale = 1.25f;
    config.line_spacing_px = -2;
    config.created_at = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // One time has whole seconds and the other a half second: the first is written without a
    // fraction, the second as .500.
    config.updated_at = config.created_at.addMSecs(500);
    const std::string compact = dump(config.toJson());
    QVERIFY2(compact.find(R"("id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","name":"آشپزخانه","system_name":null)") !=
                 std::string::npos,
             compact.c_str());
    // Optional members without a value are written as null and not left out. The closing brace in
    // the expected text also fixes updated_at as the last member.
    QVERIFY(
        compact.find(
            R"("printable_width_px":null,"margin_left_px":null,"margin_right_px":null,"font_scale":1.25,"line_spacing_px":-2,"enabled":true,"created_at":"2024-01-02T03:04:05+00:00","updated_at":"2024-01-02T03:04:05.500+00:00"})") !=
        std::string::npos);
    const std::string indented = config.toIndentedJson();
    QVERIFY(indented.find("\n  \"line_spacing_px\": -2,\n") != std::string::npos);

    // The second argument ends up as "reachable". "enabled" comes from the config, which this test
    // leaves at its default of true.
    const auto summary = PrinterSummary::fromConfig(config, false);
    QCOMPARE(
        QString::fromStdString(dump(summary.toJson())),
        QStringLiteral(
            R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","name":"آشپزخانه","endpoint_type":"escpos_tcp","enabled":true,"reachable":false})"));
}

void TstDomainRecords::probeAndDiscoveryForms() {
    // The driver is a null QString, which must be written as null and not as an empty text.
    DiscoveredSystemPrinter printer{QStringLiteral("Q"), QString(), true, false, QStringLiteral("ready")};
    QCOMPARE(
        QString::fromStdString(dump(printer.toJson())),
        QStringLiteral(R"({"name":"Q","system_driver":null,"is_default":true,"is_shared":false,"state":"ready"})"));
    // A latency of 0 is a measured value and must stay apart from an absent one, which is written
    // as null in the IPP result below.
    PrinterProbeResult probe{true, 0u, std::nullopt};
    QCOMPARE(QString::fromStdString(dump(probe.toJson())),
             QStringLiteral(R"({"is_reachable":true,"latency_ms":0,"error":null})"));
    // A default result reads as unreachable, and its list of formats is an empty array where the
    // other unset members are null.
    IppProbeResult ipp;
    QCOMPARE(
        QString::fromStdString(dump(ipp.toJson())),
        QStringLiteral(
            R"({"is_reachable":false,"latency_ms":null,"printer_make_and_model":null,"printer_state":null,"supported_formats":[],"error":null})"));
}

void TstDomainRecords::printerProfiles() {
    const auto profiles = builtinPrinterProfiles();
    QCOMPARE(profiles.size(), std::size_t(6));
    const Json list = jsonList(profiles);
    // The first profile is also the one findPrinterProfile falls back to further down.
    QCOMPARE(list.at(0).at("id").get<std::string>(), std::string("generic_80mm_203dpi"));
    for (const auto &p : list)
        QCOMPARE(p.at("raster_mode").get<std::string>(), std::string("gs_v0"));
    QCOMPARE(
        QString::fromStdString(dump(starTsp100Profile().toJson())),
        QStringLiteral(
            R"json({"id":"star_tsp100","display_name":"Star Micronics TSP100 / TSP650 (80mm)","paper_width_mm":80,"printable_width_px":576,"dpi":203,"columns_normal":48,"supports_cut":true,"supports_partial_cut":true,"supports_cash_drawer":true,"feed_before_cut":4,"raster_mode":"gs_v0"})json"));
    // The lookup is exact: no id, an empty id, another case, a leading space and an unknown id
    // each end at the generic 80 mm profile. A caller therefore gets a usable profile and no sign
    // that its id was not found.
    for (const std::optional<QString> &id :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("GENERIC_80MM_203DPI"),
          std::optional<QString>(" star_tsp100"), std::optional<QString>("nope")})
        QCOMPARE(findPrinterProfile(id).id, QStringLiteral("generic_80mm_203dpi"));
    const auto small = findPrinterProfile(QStringLiteral("generic_58mm_203dpi"));
    QCOMPARE(small.printable_width_px, 384u);
    QVERIFY(!small.supports_partial_cut);
}

void TstDomainRecords::pairingRecords() {
    PairingSessionInfo info{"pid", "2024-01-01T00:00:00Z", std::nullopt, "pending", "https://x", "<svg/>"};
    QCOMPARE(
        QString::fromStdString(dump(info.toJson())),
        QStringLiteral(
            R"({"pairing_identifier":"pid","expires_at":"2024-01-01T00:00:00Z","expires_in":null,"status":"pending","server_url":"https://x","qr_svg":"<svg/>"})"));
    // Zero seconds left is a value of its own and must not turn into null like the unset member
    // above.
    info.expires_in = 0;
    QVERIFY(dump(info.toJson()).find(R"("expires_in":0)") != std::string::npos);
    // The three factories keep "paired" and "status" in step: only completed sets paired to true
    // and fills the two ids, and only failed carries an error text.
    QCOMPARE(QString::fromStdString(dump(PollPairingResult::pending().toJson())),
             QStringLiteral(R"({"paired":false,"status":"pending","device_id":null,"location_id":null,"error":null})"));
    QCOMPARE(QString::fromStdString(dump(PollPairingResult::failed("boom").toJson())),
             QStringLiteral(R"({"paired":false,"status":"error","device_id":null,"location_id":null,"error":"boom"})"));
    QCOMPARE(QString::fromStdString(dump(PollPairingResult::completed("d", "l").toJson())),
             QStringLiteral(R"({"paired":true,"status":"paired","device_id":"d","location_id":"l","error":null})"));
}

void TstDomainRecords::serverPrintJobReads() {
    // The input leaves out copies and priority, sets expires_at and payload to null and adds
    // print_stage, which the reader must tolerate.
    const Json value = json::parseStrict(R"({"id":"j1","schema_version":2,"location_id":"loc","kind":"kitchen_ticket",
        "created_at":"2024-03-01T12:00:00+03:30","expires_at":null,"payload":null,"print_stage":"x"})");
    const ServerPrintJob job = ServerPrintJob::fromJson(value);
    QCOMPARE(job.copies, 1);
    QCOMPARE(job.priority, 100);
    QCOMPARE(job.schema_version, 2);
    // 12:00 at an offset of +03:30 is 08:30 in UTC.
    QCOMPARE(job.created_at, QDateTime(QDate(2024, 3, 1), QTime(8, 30), Qt::UTC));
    QVERIFY(!job.expires_at);
    // A null payload is accepted because the member is present; leaving the member out is an error
    // in the table below.
    QVERIFY(job.payload.is_null());
}

void TstDomainRecords::serverPrintJobRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The base text holds the required members. A row adds one through %1 or edits a copy with
    // replace, and since arg returns a new string the base stays the same for the next row.
    const QString base =
        R"({"id":"j","schema_version":1,"location_id":"l","kind":"k","created_at":"2024-01-01T00:00:00Z","payload":{}%1})";
    QTest::newRow("copies null") << base.arg(R"(,"copies":null)") << "copies";
    // 1.0 equals 1 as a number but is still refused, because the version must be written as an
    // integer.
    QTest::newRow("fraction version") << base.arg("").replace(R"("schema_version":1)", R"("schema_version":1.0)")
                                      << "schema_version";
    QTest::newRow("no payload") << base.arg("").replace(R"(,"payload":{})", "") << "missing field `payload`";
    QTest::newRow("time without offset") << base.arg("").replace("00:00:00Z", "00:00:00") << "created_at";
    // A number is not converted into a text id.
    QTest::newRow("numeric id") << base.arg("").replace(R"("id":"j")", R"("id":5)") << "field `id`";
    QTest::newRow("not an object") << "[1]"
                                   << "expected struct ServerPrintJob";
}

void TstDomainRecords::serverPrintJobRejects() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    const QString error = readError([&] { ServerPrintJob::fromJson(json::parseStrict(text.toStdString())); });
    QVERIFY2(error.contains(message), qPrintable(error));
}

// The members with a default or a time: what they read as, or the whole
// error text (the server client logs it with the job it skips).
void TstDomainRecords::serverPrintJobMembers_data() {
    QTest::addColumn<QString>("members");
    QTest::addColumn<QString>("outcome");
    // 12:00:00.250 at -01:00 becomes 13:00:00.250 in UTC, so the milliseconds survive the
    // conversion. A negative priority is allowed.
    QTest::newRow("given")
        << R"("copies":3,"priority":-1,"created_at":"2024-03-01T12:00:00.250-01:00","expires_at":"2024-03-02T00:00:00Z")"
        << "3|-1|2024-03-01T13:00:00.250Z|2024-03-02T00:00:00.000Z";
    // A space in place of the T and a small z are accepted in times. Copies and priority fall back
    // to 1 and 100, and the dash stands for an absent expiry.
    QTest::newRow("defaults") << R"("created_at":"2024-03-01 12:00:00z")"
                              << "1|100|2024-03-01T12:00:00.000Z|-";
    QTest::newRow("created_at missing") << ""
                                        << "missing field `created_at`";
    QTest::newRow("created_at null") << R"("created_at":null)"
                                     << "field `created_at`: expected string, got null";
    QTest::newRow("created_at number") << R"("created_at":20240301)"
                                       << "field `created_at`: expected string, got integer 20240301";
    QTest::newRow("created_at without offset")
        << R"("created_at":"2024-03-01T12:00:00")"
        << R"(field `created_at`: invalid date and time: invalid RFC 3339 time "2024-03-01T12:00:00": missing time zone)";
    QTest::newRow("expires_at month 13")
        << R"("created_at":"2024-03-01T12:00:00Z","expires_at":"2024-13-01T00:00:00Z")"
        << R"(field `expires_at`: invalid date and time: invalid RFC 3339 time "2024-13-01T00:00:00Z": month 13 out of range)";
    QTest::newRow("expires_at flag") << R"("created_at":"2024-03-01T12:00:00Z","expires_at":false)"
                                     << "field `expires_at`: expected string, got boolean false";
    // The default applies only to a member that is left out; an explicit null is a type error.
    QTest::newRow("copies null") << R"("created_at":"2024-03-01T12:00:00Z","copies":null)"
                                 << "field `copies`: expected integer, got null";
    QTest::newRow("copies text") << R"("created_at":"2024-03-01T12:00:00Z","copies":"2")"
                                 << "field `copies`: expected integer, got string";
    // 2147483647 is the largest 32-bit integer, so this is the first value beyond it.
    QTest::newRow("priority beyond 32 bits") << R"("created_at":"2024-03-01T12:00:00Z","priority":2147483648)"
                                             << "field `priority`: value 2147483648 is out of range";
}

void TstDomainRecords::serverPrintJobMembers() {
    QFETCH(QString, members);
    QFETCH(QString, outcome);
    // The comma is added only when a row has members. Without that check the empty row would be
    // broken JSON and would test the parser instead of the missing member.
    const QString text = QStringLiteral(R"({"id":"j","schema_version":1,"location_id":"l","kind":"k","payload":{}%1})")
                             .arg(members.isEmpty() ? QString() : ',' + members);
    // Holds either the values joined by bars or the error text, so a single exact comparison
    // covers both kinds of row.
    QString got;
    try {
        const ServerPrintJob job = ServerPrintJob::fromJson(json::parseStrict(text.toStdString()));
        const auto iso = [](const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); };
        got = QStringLiteral("%1|%2|%3|%4")
                  .arg(job.copies)
                  .arg(job.priority)
                  .arg(iso(job.created_at), job.expires_at ? iso(*job.expires_at) : QStringLiteral("-"));
    } catch (const json::JsonError &e) {
        got = QString::fromUtf8(e.what());
    }
    QCOMPARE(got, outcome);
}

void TstDomainRecords::jobListFailsAsAWhole() {
    // Only the middle job lacks its kind, yet the whole list is refused and the valid jobs around
    // it are not returned.
    const Json list = json::parseStrict(R"([
        {"id":"a","schema_version":1,"location_id":"l","kind":"k","created_at":"2024-01-01T00:00:00Z","payload":{}},
        {"id":"b","schema_version":1,"location_id":"l","created_at":"2024-01-01T00:00:00Z","payload":{}},
        {"id":"c","schema_version":1,"location_id":"l","kind":"k","created_at":"2024-01-01T00:00:00Z","payload":{}}])");
    QVERIFY(readError([&] { ServerPrintJob::listFromJson(list); }).contains("missing field `kind`"));
    // The reader takes the bare array; a body that wraps it in an object has to be unwrapped by
    // the caller first.
    QCOMPARE(readError([&] { ServerPrintJob::listFromJson(json::parseStrict(R"({"jobs":[]})")); }),
             QStringLiteral("invalid type: object, expected a sequence"));
}

void TstDomainRecords::pdfPayload() {
    // A size of zero is valid, while the negative size below must fail and not wrap round to a
    // huge unsigned number.
    QCOMPARE(PdfPayload::fromJson(
                 json::parseStrict(R"({"url":"u","sha256":"s","content_type":"application/pdf","size_bytes":0})"))
                 .size_bytes,
             std::uint64_t(0));
    QVERIFY(!readError([&] {
                 PdfPayload::fromJson(
                     json::parseStrict(R"({"url":"u","sha256":"s","content_type":"c","size_bytes":-1})"));
             }).isEmpty());
}

void TstDomainRecords::uuidForms() {
    const QString canonical = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    // Capitals, missing hyphens, braces and the URN prefix are spellings of one id, and each is
    // written back in the hyphened lower-case form.
    for (const QString &form : {canonical, canonical.toUpper(), QStringLiteral("6f9619ff8b86d011b42d00c04fc964ff"),
                                "{" + canonical + "}", "urn:uuid:" + canonical})
        QCOMPARE(uuidText(*parseUuid(form)), canonical);
    // The nil UUID has to parse as a value; taking it for a failure would leave nothing to
    // dereference here.
    QCOMPARE(uuidText(*parseUuid(nilUuidText())), nilUuidText());
    QString error;
    QVERIFY(!parseUuid(u"abc", &error));
    QVERIFY(error.contains("invalid length"));
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TstDomainRecords)

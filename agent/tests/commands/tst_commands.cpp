// The window commands through the registry the agent's set-up creates:
// refusals as a table, the exact records the window reads, pairing against
// the fake cloud's pairing routes, a test print on the printer simulator
// against its preview, and the diagnostics bundle.

#include "agent_fixture.h"

#include "db/jobs.h"
#include "db/printer_configs.h"
#include "domain/uuid_text.h"
#include "testkit/printer/printer_simulator.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroNetworkReply>

#include <zip.h>

#include <map>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::testkit::PrinterSimulator;

// Calls the window's commands by name on one real agent and checks their answers, the database, a
// simulated printer and the fake cloud. The agent starts once, before the first test, and stops
// after the last, so printers, jobs, keys and settings carry over from test to test. Tests run in
// the order they are written, and some depend on it: the starting pairing key is read before it is
// rotated. Most tests therefore find their own records by id or name, and restore what they
// switch. The macro compares dumped texts, so the order of members counts.
#define QCOMPARE_JSON(actual, expected) QCOMPARE(dump(actual), dump(expected))

namespace {

// Answers the vendor's confirmation the way the app will post it.
int confirmPairing(quint16 port, const QString &code, const QByteArray &bearer, const QByteArray &body) {
    // Each call has a manager of its own, so no connection is kept between confirmations.
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/v1/vendor/print-agents/pairings/%2/confirm").arg(port).arg(code)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // An empty bearer leaves the header out altogether; that is how the test asks as someone who
    // is not signed in.
    if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer);
    QNetworkReply *reply = network.post(request, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    // A reply that has already finished will not signal again, and waiting for it would cost the
    // full ten seconds. The wait turns the event loop, which the cloud in this process needs in
    // order to answer.
    if (!reply->isFinished()) done.wait(10000);
    // Without an HTTP answer, as after a time-out, the attribute is empty and the result is 0,
    // which matches none of the expected codes.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// Builds the whole argument object of save_printer_config, with the printer under "input". The
// port is usually that of a simulator, or one where nothing listens.
Json escposInput(const QString &name, quint16 port) {
    Json in = Json::object();
    in["name"] = name.toStdString();
    in["endpoint_type"] = "escpos_tcp";
    in["host"] = "127.0.0.1";
    in["port"] = port;
    in["paper_profile"] = "thermal_80mm";
    in["enabled"] = true;
    return Json::object({{"input", in}});
}

QImage imageOfDataUrl(const std::string &url) {
    const QString text = QString::fromStdString(url);
    const QString prefix = QStringLiteral("data:image/png;base64,");
    // Any other prefix gives a null image, whose width is 0, so the callers' width checks fail
    // without a check of their own.
    if (!text.startsWith(prefix)) return {};
    return QImage::fromData(QByteArray::fromBase64(text.mid(prefix.size()).toLatin1()), "PNG");
}

// Lists names in the archive's own order, which the bundle test compares. An archive that cannot
// be opened gives an empty list.
QStringList zipEntries(const QString &path) {
    QStringList names;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_close(archive);
    return names;
}

// Returns the unpacked bytes of one entry. A missing entry and an unreadable archive both give an
// empty array, so a search for text in it fails.
QByteArray zipEntry(const QString &path, const char *name) {
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(archive, name, 0, &st) == 0) {
        zip_file_t *file = zip_fopen(archive, name, 0);
        // The size in the entry's record is the unpacked one, so the buffer fits the whole content
        // before a single read fills it.
        out.resize(static_cast<qsizetype>(st.size));
        zip_fread(file, out.data(), st.size);
        zip_fclose(file);
    }
    zip_close(archive);
    return out;
}

} // namespace

// Holds the agent and the silent peers for the whole run. Anything a test saves and does not
// delete is still there for the tests after it.
class CommandsTest : public QObject {
    Q_OBJECT

    AgentFixture agent;
    // Put into its mode by initTestCase; the probe test uses its port for a connection that is
    // never completed.
    PrinterSimulator blackhole;
    QTcpServer silentIpp; // accepts and never answers
    // Accepted connections are kept here open and unread, so the client sees a connection but no
    // answer.
    QList<QTcpSocket *> silentClients;
    QString artifacts; // the downloads folder the set-up cleaned

    // Leftovers of an earlier run in the downloads folder, aged as named.
    void seedArtifacts() {
        // This must run after the agent's start has pointed XDG_CACHE_HOME into the temporary
        // home. Worked out any earlier, the path would be the real user's cache folder.
        artifacts = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                        .filePath(QStringLiteral("print-artifacts"));
        // Making "sub" makes the folder above it as well.
        QDir().mkpath(QDir(artifacts).filePath(QStringLiteral("sub")));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const qint64 fourteenDays = 14 * 24 * 3600;
        // The ages sit 60 seconds either side of the limit of 1209600 seconds, so the time the
        // start takes cannot move recent.pdf across it. notes.txt is old but of another type,
        // upper.TMP tests the case of the ending, and the files in "sub" test that the cleaning
        // stays in the top folder.
        const std::pair<const char *, qint64> files[] = {{"fresh.tmp", 0},
                                                         {"old.pdf", fourteenDays + 60},
                                                         {"recent.pdf", fourteenDays - 60},
                                                         {"notes.txt", 90 * 86400},
                                                         {"upper.TMP", 0},
                                                         {"sub/inner.tmp", 0},
                                                         {"sub/old.pdf", 90 * 86400}};
        for (const auto &[name, age] : files) {
            QFile f(QDir(artifacts).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.flush(); // a later flush would stamp the file again
            // The age is counted back from one moment taken before the loop, so all files share
            // the same reference.
            QVERIFY(f.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(agent.home.isValid());
        // The hook is set before the start, which calls it once the folders are in the environment
        // and before the agent is built.
        agent.beforeSetup = [this] { seedArtifacts(); };
        // Port 0 lets the system pick a free one; the probe test asks the server for it later.
        QVERIFY(silentIpp.listen(QHostAddress::LocalHost, 0));
        connect(&silentIpp, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *s = silentIpp.nextPendingConnection())
                silentClients << s;
        });
        IppOptions ipp;
        // One second for each step keeps the probe of the silent server short.
        ipp.connectTimeout = std::chrono::milliseconds(1000);
        ipp.answerTimeout = std::chrono::milliseconds(1000);
        agent.start(ipp);
        blackhole.setMode(PrinterSimulator::Mode::Blackhole);
    }

    // The stop cancels the agent's work, turns the event loop for a moment, and then drops the
    // shell before the state.
    void cleanupTestCase() { agent.stop(); }

    // The start cleans the downloads folder before the queue can use it: every
    // ".tmp" file goes, a ".pdf" past fourteen days goes, nothing else is touched.
    void startPurgesDownloadLeftovers() {
        // An empty path would mean the hook never ran, and QDir would then list the current folder
        // instead.
        QVERIFY(!artifacts.isEmpty());
        QDir dir(artifacts);
        QStringList left = dir.entryList(QDir::Files, QDir::Name);
        // From the top folder fresh.tmp went for its ending and old.pdf for its age. upper.TMP
        // stays because the ending is matched with its case.
        QCOMPARE(left, QStringList({"notes.txt", "recent.pdf", "upper.TMP"}));
        QVERIFY(dir.exists(QStringLiteral("sub/inner.tmp")));
        QVERIFY(dir.exists(QStringLiteral("sub/old.pdf")));
    }

    void everyCommandIsRegistered() {
        // Only presence is checked. The registry may hold more, such as the log-on commands tested
        // further down.
        const QStringList expected = {"get_agent_status",
                                      "reconnect_server",
                                      "get_diagnostics_summary",
                                      "get_suggested_roles",
                                      "get_local_pairing_key",
                                      "rotate_local_pairing_key",
                                      "list_recent_jobs",
                                      "export_diagnostics",
                                      "start_pairing_session",
                                      "poll_pairing_session",
                                      "retry_job",
                                      "cancel_job",
                                      "reconcile_job",
                                      "list_printer_configs",
                                      "list_printer_profiles",
                                      "list_system_printers",
                                      "save_printer_config",
                                      "delete_printer_config",
                                      "probe_printer",
                                      "probe_ipp_printer",
                                      "test_print",
                                      "submit_test_job",
                                      "preview_sample_receipt",
                                      "render_receipt_preview",
                                      "get_job_preview",
                                      "get_builtin_template_presets",
                                      "list_custom_templates",
                                      "render_template_preview",
                                      "save_custom_template",
                                      "delete_custom_template",
                                      "export_diagnostics_bundle",
                                      "unpair_device"};
        for (const QString &name : expected)
            QVERIFY2(agent.registry().has(name), qPrintable(name));
    }

    // Each refusal: the command, its arguments, and a text the answer holds.
    void refusals_data() {
        // The expected text is looked for inside the answer, so a row can name just the part that
        // matters, such as the argument in backquotes.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("expected");
        const QString blackholePrinter = QStringLiteral("{\"input\":{\"name\":\"Bar\",\"endpoint_type\":\"escpos_tcp\","
                                                        "\"host\":\"127.0.0.1\",\"port\":%1,\"paper_profile\":\"a4\","
                                                        "\"enabled\":true}}")
                                             .arg(blackhole.port());
        QTest::newRow("missing argument") << "retry_job"
                                          << "{}"
                                          << "`jobId`";
        // The number is not turned into text and then tried as an id; the argument itself is
        // refused.
        QTest::newRow("argument of the wrong type") << "retry_job"
                                                    << "{\"jobId\":7}"
                                                    << "`jobId`";
        QTest::newRow("job id not a uuid") << "retry_job"
                                           << "{\"jobId\":\"not-a-uuid\"}"
                                           << "invalid length";
        // A well-formed id gets past the reading of arguments, so this answer comes from the
        // search for the job.
        QTest::newRow("unknown job") << "retry_job"
                                     << "{\"jobId\":\"00000000-0000-4000-8000-000000000001\"}"
                                     << "Configuration error: Job 00000000-0000-4000-8000-000000000001 not found";
        QTest::newRow("cancel without job id") << "cancel_job"
                                               << "{}"
                                               << "`jobId`";
        QTest::newRow("cancel with a bad id") << "cancel_job"
                                              << "{\"jobId\":\"not-a-uuid\"}"
                                              << "invalid length";
        QTest::newRow("cancel of an unknown job")
            << "cancel_job"
            << "{\"jobId\":\"00000000-0000-4000-8000-000000000004\"}"
            << "Configuration error: Job 00000000-0000-4000-8000-000000000004 not found";
        // No such job exists either, yet the answer names the argument: arguments are read before
        // the job is looked up.
        QTest::newRow("reconcile without wasPrinted") << "reconcile_job"
                                                      << "{\"jobId\":\"00000000-0000-4000-8000-000000000005\"}"
                                                      << "`wasPrinted`";
        // "yes" is not taken for true. A guess here would decide whether a ticket is printed
        // again.
        QTest::newRow("reconcile with wasPrinted as text")
            << "reconcile_job"
            << "{\"jobId\":\"00000000-0000-4000-8000-000000000005\",\"wasPrinted\":\"yes\"}"
            << "`wasPrinted`";
        QTest::newRow("reconcile with a bad id") << "reconcile_job"
                                                 << "{\"jobId\":\"x\",\"wasPrinted\":true}"
                                                 << "invalid length";
        QTest::newRow("input missing") << "save_printer_config"
                                       << "{}"
                                       << "`input`";
        QTest::newRow("input without name")
            << "save_printer_config"
            << "{\"input\":{\"endpoint_type\":\"ipp\",\"paper_profile\":\"a4\",\"enabled\":true}}"
            << "`name`";
        QTest::newRow("input without enabled")
            << "save_printer_config"
            << "{\"input\":{\"name\":\"A\",\"endpoint_type\":\"ipp\",\"paper_profile\":\"a4\"}}"
            << "`enabled`";
        // A port has 16 bits. 70000 must be refused, not cut down to 70000 - 65536 = 4464.
        QTest::newRow("port out of range") << "save_printer_config"
                                           << "{\"input\":{\"name\":\"A\",\"endpoint_type\":\"escpos_tcp\",\"port\":"
                                              "70000,\"paper_profile\":\"a4\",\"enabled\":true}}"
                                           << "`port`";
        // Endpoint types are matched with their case, unlike the pairing codes further down.
        QTest::newRow("endpoint type in capitals")
            << "save_printer_config"
            << "{\"input\":{\"name\":\"A\",\"endpoint_type\":\"ESCPOS_TCP\",\"paper_profile\":\"a4\",\"enabled\":true}}"
            << "Unsupported endpoint type";
        // A name of blanks counts as empty, although the text itself is three characters long.
        QTest::newRow("blank queue name") << "save_printer_config"
                                          << "{\"input\":{\"name\":\"A\",\"endpoint_type\":\"system_queue\",\"queue_"
                                             "name\":\"   \",\"paper_profile\":\"a4\",\"enabled\":true}}"
                                          << "OS print queue name cannot be empty";
        QTest::newRow("no ipp uri")
            << "save_printer_config"
            << "{\"input\":{\"name\":\"A\",\"endpoint_type\":\"ipp\",\"paper_profile\":\"a4\",\"enabled\":true}}"
            << "IPP URI cannot be empty";
        QTest::newRow("test print on an unknown printer") << "test_print"
                                                          << "{\"printerId\":\"00000000-0000-4000-8000-000000000002\"}"
                                                          << "Printer not found";
        // The same situation as the row before, but this command words it differently and with a
        // prefix; the two texts are not shared.
        QTest::newRow("probe of an unknown printer") << "probe_printer"
                                                     << "{\"id\":\"00000000-0000-4000-8000-000000000003\"}"
                                                     << "Internal error: Printer configuration not found";
        QTest::newRow("delete with a bad id") << "delete_printer_config"
                                              << "{\"id\":\"x\"}"
                                              << "invalid length";
        // The preview takes any text as a job id, so the refusal is about the missing job and not
        // about the form of the id.
        QTest::newRow("preview of an unknown job") << "get_job_preview"
                                                   << "{\"jobId\":\"cloud-42\"}"
                                                   << "کار چاپی با شناسه 'cloud-42' یافت نشد";
        QTest::newRow("poll without identifier") << "poll_pairing_session"
                                                 << "{}"
                                                 << "`pairingIdentifier`";
        QTest::newRow("template preview without template") << "render_template_preview"
                                                           << "{\"input\":{}}"
                                                           << "`template_json`";
        // The id is checked although every other member is present; previewsAndTemplates later
        // finds no template left over from this row.
        QTest::newRow("template save with a bad id")
            << "save_custom_template"
            << "{\"input\":{\"id\":\"abc\",\"name\":\"n\",\"kind\":\"k\",\"template_json\":[],\"is_default\":false}}"
            << "invalid length";
        QTest::newRow("bundle without path") << "export_diagnostics_bundle"
                                             << "{}"
                                             << "`destPath`";
        // A name the registry does not know comes back as a failed outcome, the same way as any
        // other refusal.
        QTest::newRow("unknown command") << "print_everything"
                                         << "{}"
                                         << "Unknown command: print_everything";
        Q_UNUSED(blackholePrinter);
    }

    void refusals() {
        QFETCH(QString, command);
        QFETCH(QString, args);
        QFETCH(QString, expected);
        // The registry is asked directly and not through call, since call would log the refusal
        // and return only a null value.
        const CommandOutcome out = agent.invoke(command, qiro::common::json::parseStrict(args.toStdString()));
        // When a command succeeds against expectation, its value is shown to explain why.
        QVERIFY2(!out.ok, qPrintable(dump(out.value)));
        QVERIFY2(out.error.contains(expected), qPrintable(out.error));
    }

    // A printer that never completes the connection: the probe answers
    // unreachable with the time-out, and an IPP printer that never answers
    // likewise; neither fails the command.
    void probeTimeouts() {
        // Saving succeeds although nothing at that port completes a connection; only a probe or a
        // print finds that out.
        Json saved =
            agent.call(QStringLiteral("save_printer_config"), escposInput(QStringLiteral("Silent"), blackhole.port()));
        QVERIFY(saved.is_object());
        const Json probe = agent.call(QStringLiteral("probe_printer"), Json::object({{"id", saved["id"]}}));
        // The whole record is compared. The 3000 ms belong to this kind of probe and are not the
        // one second set for IPP in initTestCase.
        QCOMPARE(dump(probe),
                 QStringLiteral(
                     "{\"is_reachable\":false,\"latency_ms\":null,\"error\":\"Connection timed out after 3000ms\"}"));
        agent.call(QStringLiteral("delete_printer_config"), Json::object({{"id", saved["id"]}}));

        // Here the connection is accepted and the answer is what never comes, so this tests the
        // other time limit.
        const Json ipp = agent.call(
            QStringLiteral("probe_ipp_printer"),
            Json::object(
                {{"uri", QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(silentIpp.serverPort()).toStdString()}}));
        QCOMPARE_JSON(ipp["is_reachable"], Json(false));
        // Only the type of the error is fixed, not its wording.
        QVERIFY(ipp["error"].is_string());
        // Even an empty address gives a record with an error in it, not a failed command, so the
        // window can show it beside the field.
        const Json invalid = agent.call(QStringLiteral("probe_ipp_printer"), parse("{\"uri\":\"\"}"));
        QVERIFY(QString::fromStdString(invalid["error"].get<std::string>()).startsWith("Invalid IPP URI: "));
    }

    // The records the window reads, member by member.
    void recordShapes() {
        const Json status = agent.call(QStringLiteral("get_agent_status"));
        // The names are compared in order, so a member that is added, lost or moved shows up here.
        QCOMPARE(keysOf(status),
                 QStringList({"app_version", "installation_id", "device_id", "location_id", "device_name",
                              "pairing_state", "connection_state", "pending_jobs_count", "active_jobs_count",
                              "total_jobs_today", "server_url", "lan_ip", "local_port", "local_pairing_key",
                              "rest_status", "ws_status", "last_ws_error"}));
        QCOMPARE_JSON(status["pairing_state"], Json("unpaired"));
        QCOMPARE_JSON(status["connection_state"], Json("disconnected"));
        QVERIFY(status["device_id"].is_null());
        // The key comes from LOCAL_AGENT_KEY, set when the agent starts. It holds only until
        // localKeyRotation, which is written after this test.
        QCOMPARE_JSON(status["local_pairing_key"], Json(kLanKey));
        // The agent was asked for port 0, so the number is known only after the start and is taken
        // from its state.
        QCOMPARE_JSON(status["local_port"], Json(agent.state->lanPort));

        const Json summary = agent.call(QStringLiteral("get_diagnostics_summary"));
        QCOMPARE(keysOf(summary),
                 QStringList({"app_version", "os", "arch", "device_id", "installation_id", "db_path", "db_size_bytes",
                              "wal_enabled", "total_jobs_stored", "log_dir", "uptime_seconds"}));
        QVERIFY(summary["db_size_bytes"].get<quint64>() > 0);
        // The system it really runs on, not a fixed one.
#if defined(Q_OS_LINUX)
        QCOMPARE_JSON(summary["os"], Json("linux"));
#endif
        QCOMPARE_JSON(summary["arch"], Json(QSysInfo::currentCpuArchitecture().toStdString()));

        const Json profiles = agent.call(QStringLiteral("list_printer_profiles"));
        QCOMPARE(profiles.size(), std::size_t(6));
        // One profile is pinned in full. Its 384 dots over 32 columns make 12 dots a column, and
        // at 203 dots an inch they cover about 48 mm of the 58 mm paper.
        QCOMPARE(dump(profiles[1]),
                 QStringLiteral("{\"id\":\"generic_58mm_203dpi\",\"display_name\":\"Generic ESC/POS 58mm (203 DPI)\","
                                "\"paper_width_mm\":58,\"printable_width_px\":384,\"dpi\":203,\"columns_normal\":32,"
                                "\"supports_cut\":true,\"supports_partial_cut\":false,\"supports_cash_drawer\":true,"
                                "\"feed_before_cut\":3,\"raster_mode\":\"gs_v0\"}"));

        // The input is awkward on purpose: an id in capitals, blanks around the address, a paper
        // name in capitals, and a host that an IPP printer does not use.
        Json in =
            parse("{\"input\":{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"name\":\"Kitchen\","
                  "\"endpoint_type\":\"ipp\",\"uri\":\" ipp://printer.local/ipp/print \",\"paper_profile\":\"A4\","
                  "\"font_scale\":1.25,\"enabled\":false,\"host\":\"ignored\"}}");
        const Json saved = agent.call(QStringLiteral("save_printer_config"), in);
        // The id comes back in small letters, the address keeps its blanks, and the host is
        // dropped. "A4" in capitals is not recognized and falls back to the 80 mm paper without an
        // error.
        QCOMPARE(dump(saved),
                 QStringLiteral(
                     "{\"id\":\"6f9619ff-8b86-d011-b42d-00c04fc964ff\",\"name\":\"Kitchen\",\"system_name\":null,"
                     "\"endpoint_type\":\"ipp\",\"endpoint_display\":\" ipp://printer.local/ipp/print \","
                     "\"paper_profile\":\"Thermal 80mm\",\"printable_width_px\":null,\"margin_left_px\":null,"
                     "\"margin_right_px\":null,\"font_scale\":1.25,\"line_spacing_px\":null,\"profile_id\":null,"
                     "\"host\":null,\"port\":null,\"queue_name\":null,\"uri\":\" ipp://printer.local/ipp/print \","
                     "\"enabled\":false,\"status\":\"configured\",\"latency_ms\":null,\"last_print_at\":null}"));
        QCOMPARE_JSON(agent.call(QStringLiteral("delete_printer_config"), Json::object({{"id", saved["id"]}})),
                      Json(true));
        // Deleting the same id again also answers true: the command promises that the printer is
        // gone, not that it was there.
        QCOMPARE_JSON(agent.call(QStringLiteral("delete_printer_config"), Json::object({{"id", saved["id"]}})),
                      Json(true));

        // Before any heartbeat reply: the registry's own role names, in its order.
        QCOMPARE(dump(agent.call(QStringLiteral("get_suggested_roles"))), QStringLiteral("[\"صندوق\",\"آشپزخانه\","
                                                                                         "\"بار\",\"فاکتور\",\"مشتری\","
                                                                                         "\"پیک\",\"سفارش\"]"));
    }

    // A custom paper survives an edit that keeps it ("custom"); other printers
    // cannot be given one that way.
    void editingKeepsACustomPaper() {
        // Written straight to the store, because the save command has no way to set a custom
        // paper, as the end of this test shows.
        PrinterConfig config;
        config.id = QUuid::createUuid();
        config.name = QStringLiteral("Label");
        config.endpoint =
            PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), 9, QStringLiteral("generic_80mm_203dpi"));
        config.paper = PaperProfile::custom(72.0f);
        // The shared agent keeps this printer and the one created below, so later tests cannot
        // rely on a fixed number of printers.
        savePrinterConfig(agent.state->pool, config);
        const QString id = uuidText(config.id);

        Json in = parse("{\"input\":{\"name\":\"Label 2\",\"endpoint_type\":\"escpos_tcp\",\"host\":\"127.0.0.1\","
                        "\"port\":9,\"paper_profile\":\"custom\",\"enabled\":true}}");
        // The id makes this an edit. With it, "custom" means that the stored paper stays, and the
        // 72 mm survive.
        in["input"]["id"] = id.toStdString();
        QCOMPARE_JSON(agent.call(QStringLiteral("save_printer_config"), in)["paper_profile"], Json("Custom (72mm)"));

        // Without the id the same input creates a printer. There is no paper to keep, so "custom"
        // falls back to 80 mm.
        in["input"].erase("id");
        QCOMPARE_JSON(agent.call(QStringLiteral("save_printer_config"), in)["paper_profile"], Json("Thermal 80mm"));
    }

    // The agent starts at log-on unless the user turned it off.
    void launchAtLogon() {
        // No command has been sent yet, so it was the start that switched this on.
        QVERIFY(agent.launch->enabled);
        QCOMPARE_JSON(agent.call(QStringLiteral("get_launch_at_logon")), Json(true));
        // The command answers with the new state, hence false for a change that worked.
        QCOMPARE_JSON(agent.call(QStringLiteral("set_launch_at_logon"), parse("{\"enabled\":false}")), Json(false));
        QVERIFY(!agent.launch->enabled);
        // The choice is also stored as a setting, so it does not rest on the platform's switch
        // alone.
        QCOMPARE(agent.state->auth->settings().getSetting(QStringLiteral("launch_at_logon")),
                 std::optional<QString>(QStringLiteral("false")));
        // Text is refused instead of being read as a yes or no.
        const CommandOutcome bad = agent.invoke(QStringLiteral("set_launch_at_logon"), parse("{\"enabled\":\"yes\"}"));
        QVERIFY(!bad.ok && bad.error.contains("`enabled`"));
        // Turned on again, so the shared agent ends this test as it began.
        QCOMPARE_JSON(agent.call(QStringLiteral("set_launch_at_logon"), parse("{\"enabled\":true}")), Json(true));
        QVERIFY(agent.launch->enabled);
    }

    void systemPrintersComeFromThePlatform() {
        DiscoveredSystemPrinter p;
        p.name = QStringLiteral("Front desk");
        p.is_default = true;
        p.state = QStringLiteral("ready");
        // No driver is set, and it must show as null in the record, not go missing.
        agent.systemPrinters->printers = {p};
        QCOMPARE(
            dump(agent.call(QStringLiteral("list_system_printers"))),
            QStringLiteral("[{\"name\":\"Front desk\",\"system_driver\":null,\"is_default\":true,\"is_shared\":false,"
                           "\"state\":\"ready\"}]"));
        agent.systemPrinters->failure = QStringLiteral("Cannot reach the print system: refused");
        const CommandOutcome out = agent.invoke(QStringLiteral("list_system_printers"));
        QVERIFY(!out.ok);
        // The platform's text reaches the window as it is, without the prefix that other errors
        // carry.
        QCOMPARE(out.error, QStringLiteral("Cannot reach the print system: refused"));
        // Cleared because the lister is shared by the whole run.
        agent.systemPrinters->failure.clear();
    }

    void localKeyRotation() {
        QSignalSpy changed(&agent.registry(), &CommandRegistry::agentStateChanged);
        // Two rotations in a row show that each makes a new key, and that the later one is in
        // force.
        const Json first = agent.call(QStringLiteral("rotate_local_pairing_key"));
        const Json second = agent.call(QStringLiteral("rotate_local_pairing_key"));
        QVERIFY(first.is_string() && second.is_string());
        // 36 characters is the length of a UUID written with its hyphens: 32 digits and 4 hyphens.
        QCOMPARE(first.get<std::string>().size(), std::size_t(36));
        QVERIFY(first != second);
        QCOMPARE_JSON(agent.call(QStringLiteral("get_local_pairing_key")), second);
        // The old key stops working at once. Every client that still holds it has to be given the
        // new one.
        QVERIFY(!agent.state->auth->verifyLocalKey(QString::fromStdString(first.get<std::string>())));
        QVERIFY(agent.state->auth->verifyLocalKey(QString::fromStdString(second.get<std::string>())));
        // This setting holds its quotation marks, six characters in all, while launch_at_logon is
        // stored as plain text. Code that reads one must not assume the form of the other.
        QCOMPARE(agent.state->auth->settings().getSetting(QStringLiteral("local_pairing_key_rotated")),
                 std::optional<QString>(QStringLiteral("\"true\"")));
    }

    // Registration, a vendor's confirmation through the cloud's route, the
    // poll that completes it, the status afterwards, and unpairing.
    void pairingThroughTheCloud() {
        QSignalSpy changed(&agent.registry(), &CommandRegistry::agentStateChanged);
        // The cloud hears which printers answer a probe now, not only which are set up.
        PrinterSimulator live;
        // This printer's port is open for the whole test, so the probe made during registration
        // reaches it.
        const Json up =
            agent.call(QStringLiteral("save_printer_config"), escposInput(QStringLiteral("Up"), live.port()));
        quint16 closedPort = 0;
        {
            // The server takes a free port and gives it up at the end of the block. Nothing
            // listens there afterwards, so the probe is refused quickly instead of timing out.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            closedPort = gone.serverPort();
        }
        const Json down =
            agent.call(QStringLiteral("save_printer_config"), escposInput(QStringLiteral("Down"), closedPort));
        // The command registers the agent with the cloud and returns what the window shows: the
        // code, its expiry and the picture to scan.
        const Json session = agent.call(QStringLiteral("start_pairing_session"));
        QCOMPARE(keysOf(session),
                 QStringList({"pairing_identifier", "expires_at", "expires_in", "status", "server_url", "qr_svg"}));
        const QString code = QString::fromStdString(session["pairing_identifier"].get<std::string>());
        QCOMPARE(code.size(), 6);
        QCOMPARE_JSON(session["status"], Json("pending"));
        QCOMPARE_JSON(session["server_url"], Json(agent.cloudUrl().toStdString()));
        QVERIFY(QString::fromStdString(session["qr_svg"].get<std::string>()).contains("<svg"));
        const auto registered = agent.cloud.requestsTo(QStringLiteral("/v1/print-agent/register"));
        // One call makes one registration. Later tests add more requests to this list, so the
        // count is right only here.
        QCOMPARE(registered.size(), 1);
        // An agent without a pairing has no token yet, so registration must go out without one.
        QVERIFY(registered[0].header("authorization").isEmpty());
        QCOMPARE(keysOf(registered[0].json()),
                 QStringList({"installation_id", "device_name", "platform", "app_version", "local_ip", "local_port",
                              "mdns_name", "local_pairing_key", "printers"}));
        // Keyed by id, because printers left by earlier tests are reported as well.
        std::map<std::string, bool> reachable;
        // Held in a variable of its own so that the record outlives the loop that walks through
        // one of its members.
        const Json body = registered[0].json();
        for (const Json &p : body["printers"])
            reachable[p["id"].get<std::string>()] = p["reachable"].get<bool>();
        // Looking up with at() also proves that the printer was in the report at all; a missing id
        // would throw.
        QVERIFY(reachable.at(up["id"].get<std::string>()));
        QVERIFY(!reachable.at(down["id"].get<std::string>()));
        // Both are removed before pairing goes on, the live one while its simulator still exists.
        for (const Json &p : {up, down})
            agent.call(QStringLiteral("delete_printer_config"), Json::object({{"id", p["id"]}}));

        // Not yet confirmed; another identifier is not asked about at all.
        QCOMPARE(
            dump(agent.call(QStringLiteral("poll_pairing_session"),
                            Json::object({{"pairingIdentifier", code.toStdString()}}))),
            QStringLiteral(
                "{\"paired\":false,\"status\":\"pending\",\"device_id\":null,\"location_id\":null,\"error\":null}"));
        QCOMPARE_JSON(
            agent.call(QStringLiteral("poll_pairing_session"), parse("{\"pairingIdentifier\":\"OTHER1\"}"))["status"],
            Json("pending"));
        // Two polls but only one request: the unknown identifier was answered as pending without
        // asking the cloud.
        QCOMPARE(agent.cloud.requestsTo(QStringLiteral("/v1/print-agent/token")).size(), 1);

        // The vendor side: signed in, with a branch.
        QCOMPARE(confirmPairing(agent.cloud.port(), code, {}, "{\"branch_id\":\"branch-1\"}"), 401);
        // The vendor is signed in, but without a branch there is nothing to pair the agent to.
        QCOMPARE(confirmPairing(agent.cloud.port(), code, "vendor-v1", "{}"), 422);
        QCOMPARE(confirmPairing(agent.cloud.port(), QStringLiteral("ZZZZZZ"), "vendor-v1", "{\"branch_id\":\"b\"}"),
                 404);
        // The code is sent in small letters and accepted, so a vendor may type it either way. The
        // three refusals before it did not use it up.
        QCOMPARE(confirmPairing(agent.cloud.port(), code.toLower(), "vendor-v1", "{\"branch_id\":\"branch-1\"}"), 200);

        // This poll finds the confirmation, stores the pairing and returns the device's ids.
        const Json paired = agent.call(QStringLiteral("poll_pairing_session"),
                                       Json::object({{"pairingIdentifier", code.toStdString()}}));
        QCOMPARE_JSON(paired["paired"], Json(true));
        QCOMPARE_JSON(paired["location_id"], Json("branch-1"));
        // The cloud's own record is checked too, not only what the agent says about itself.
        const auto device = agent.pairing->device(QString::fromStdString(paired["device_id"].get<std::string>()));
        QVERIFY(device.has_value());
        // The vendor is the one whose token confirmed the code, which shows that the pairing took
        // its owner from the sign-in.
        QCOMPARE(device->vendorId, QStringLiteral("v1"));
        // At least one signal, since pairing may change the state in several steps. The window
        // relies on it to read the status again.
        QVERIFY(changed.count() >= 1);

        // Consumed: the slot is empty, so a further poll is pending without asking.
        QCOMPARE_JSON(agent.call(QStringLiteral("poll_pairing_session"),
                                 Json::object({{"pairingIdentifier", code.toStdString()}}))["status"],
                      Json("pending"));

        const Json status = agent.call(QStringLiteral("get_agent_status"));
        QCOMPARE_JSON(status["pairing_state"], Json("paired"));
        QCOMPARE_JSON(status["device_id"], paired["device_id"]);
        QCOMPARE_JSON(status["location_id"], Json("branch-1"));

        // The heartbeat the reconnection wakes merges the cloud's role names
        // into the registry's (numbers skipped), in byte order from then on.
        agent.cloud.answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/heartbeat"), 200,
                               QByteArray("{\"suggested_roles\":[\"\u06a9\u0627\u0646\u062a\u0631\",5,\"bar\"]}"));
        // The cloud's answer is prepared first, so that the heartbeat this wakes cannot arrive
        // before it.
        const Json reconnected = agent.call(QStringLiteral("reconnect_server"));
        // The heartbeat comes in its own time, so the list is polled. Seven names plus two new
        // ones make nine. In byte order "bar" leads, and the names starting with پ and ک come
        // last, which is not their alphabetical place.
        QTRY_COMPARE_WITH_TIMEOUT(dump(agent.call(QStringLiteral("get_suggested_roles"))),
                                  QStringLiteral("[\"bar\",\"آشپزخانه\",\"بار\",\"سفارش\",\"صندوق\","
                                                 "\"فاکتور\",\"مشتری\",\"پیک\",\"کانتر\"]"),
                                  15000);
        QCOMPARE_JSON(reconnected["pairing_state"], Json("paired"));

        const Json unpaired = agent.call(QStringLiteral("unpair_device"));
        QCOMPARE_JSON(unpaired["pairing_state"], Json("unpaired"));
        QVERIFY(unpaired["device_id"].is_null());
        // The command may answer before the cloud has been told, so the deletion is awaited on the
        // cloud's side.
        QTRY_VERIFY_WITH_TIMEOUT(agent.pairing->device(device->deviceId)->deleted, 10000);
    }

    // The cloud forgets a session after its expiry: the poll reports it and
    // the vendor can no longer confirm it.
    void expiredPairingSession() {
        // A new session after the unpairing, so this also shows that an agent can register again.
        const Json session = agent.call(QStringLiteral("start_pairing_session"));
        const QString code = QString::fromStdString(session["pairing_identifier"].get<std::string>());
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
        // Only the cloud's pairing store moves an hour ahead. The agent's clock stays, so the
        // expiry must come from the cloud's answer.
        agent.pairing->setNow([later] { return later; });
        const Json poll = agent.call(QStringLiteral("poll_pairing_session"),
                                     Json::object({{"pairingIdentifier", code.toStdString()}}));
        // The expiry is told inside a normal answer, as a status with an error text. The command
        // does not fail, so the window's polling can end on the status.
        QCOMPARE(dump(poll), QStringLiteral("{\"paired\":false,\"status\":\"error\",\"device_id\":null,"
                                            "\"location_id\":null,\"error\":\"Configuration error: Pairing "
                                            "session has expired\"}"));
        QCOMPARE(confirmPairing(agent.cloud.port(), code, "vendor-v1", "{\"branch_id\":\"b\"}"), 410);
        // The same answer without HTTP: the rule lies in the store, not only in the route.
        QCOMPARE(agent.pairing->confirmCode(code, QStringLiteral("v1"), QStringLiteral("b")), 410);
        // The clock is put back because the store lives as long as the agent.
        agent.pairing->setNow([] { return QDateTime::currentDateTimeUtc(); });
        const Json status = agent.call(QStringLiteral("get_agent_status"));
        QCOMPARE_JSON(status["pairing_state"], Json("unpaired"));
    }

    // A test print reaches the printer through the queue, and the paper
    // matches the job's preview dot for dot.
    void testPrintMatchesItsPreview() {
        PrinterSimulator printer;
        const Json saved =
            agent.call(QStringLiteral("save_printer_config"), escposInput(QStringLiteral("Counter"), printer.port()));
        // The display text is built from host and port, so the port chosen by the simulator shows
        // in it.
        QCOMPARE_JSON(saved["endpoint_display"],
                      Json(QStringLiteral("127.0.0.1:%1").arg(printer.port()).toStdString()));
        // True here does not mean printed; the ticket is made by the queue afterwards, so the test
        // waits for the cut.
        QCOMPARE_JSON(agent.call(QStringLiteral("test_print"), Json::object({{"printerId", saved["id"]}})), Json(true));
        // The cut ends a ticket. Before it the simulator could hold only part of the picture.
        QVERIFY(printer.waitForCut(1, 30000));

        Json job;
        // The printer can be finished before the job's new state is stored, so the list is polled.
        // Until a match is found the job stays null and the check fails.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Kept in a variable, so the list lives through the loop that reads it.
                const Json jobs = agent.call(QStringLiteral("list_recent_jobs"));
                for (const Json &j : jobs)
                    if (j["kind"] == Json("test_print") &&
                        (j["state"] == Json("SUBMITTED") || j["state"] == Json("CONFIRMED")))
                        job = j;
                return job.is_object();
            }(),
            30000);
        QCOMPARE(keysOf(job),
                 QStringList({"id", "server_job_id", "kind", "target_printer_id", "template_id", "printer_role",
                              "printer_name", "state", "copies", "priority", "attempt_count", "last_error_code",
                              "last_error_message", "server_created_at", "received_at", "completed_at"}));
        QCOMPARE_JSON(job["printer_name"], Json("Counter"));
        QCOMPARE_JSON(job["priority"], Json(150));
        // The job was made on the agent, and this prefix fills the place of an id given by the
        // cloud.
        QVERIFY(QString::fromStdString(job["server_job_id"].get<std::string>()).startsWith("test-"));

        // The preview is drawn from the stored job, which is why it can be held against the paper.
        const Json preview = agent.call(QStringLiteral("get_job_preview"), Json::object({{"jobId", job["id"]}}));
        QCOMPARE_JSON(preview["printer_name"], Json("Counter"));
        QVERIFY(preview["error"].is_null());
        const QImage picture = imageOfDataUrl(preview["png_base64"].get<std::string>());
        const QImage ticket = printer.tickets().first();
        // 576 dots is the printable width of the 80 mm paper; the 58 mm profile has 384.
        QCOMPARE(picture.width(), 576);
        QCOMPARE(ticket.width(), picture.width());
        // The paper may be longer than the picture, for instance through feeding before the cut,
        // but never shorter.
        QVERIFY(ticket.height() >= picture.height());
        int differing = 0, inked = 0;
        for (int y = 0; y < ticket.height(); ++y) {
            for (int x = 0; x < ticket.width(); ++x) {
                const bool dot = qGray(ticket.pixel(x, y)) < 128;
                // Below the end of the preview every dot must be white. The height is tested
                // first, so no pixel outside the picture is read.
                const bool expected = y < picture.height() && qGray(picture.pixel(x, y)) < 128;
                if (dot != expected) ++differing;
                if (dot) ++inked;
            }
        }
        // Two blank pictures would also agree in every dot, so there must be real ink before the
        // comparison says anything.
        QVERIFY(inked > 1000);
        QCOMPARE(differing, 0);

        // The role form queues a job for the role with no printer.
        const Json roleJob = agent.call(QStringLiteral("submit_test_job"), parse("{\"printerRole\":\"kitchen\"}"));
        QVERIFY(roleJob.is_string());
    }

    // While the agent gets ready for the end of the session it takes no job,
    // a test print included, and stores nothing.
    void testPrintWhileServicing() {
        // The length is taken just before, because earlier tests have left jobs in the list.
        const std::size_t before = agent.call(QStringLiteral("list_recent_jobs")).size();
        agent.state->orchestrator->set_servicing(true);
        const CommandOutcome out = agent.invoke(QStringLiteral("submit_test_job"), parse("{\"printerRole\":\"bar\"}"));
        // Switched back before any check. A failing check leaves the function, and the shared
        // agent would then refuse every job after it.
        agent.state->orchestrator->set_servicing(false);
        QVERIFY(!out.ok);
        QCOMPARE(out.error, QStringLiteral("Internal error: Print Agent servicing in progress"));
        // The refusal comes before the job is stored, so no entry is left that could print later.
        QCOMPARE(agent.call(QStringLiteral("list_recent_jobs")).size(), before);
    }

    // A printer's stored width is previewed as stored, up to the widest a
    // printer prints; any wider number (the store takes any 32-bit value) is
    // drawn at that width, not refused or drawn as a huge picture.
    void printerPreviewWidthIsCapped_data() {
        // 64 bits wide, because the largest row, 4294967295, does not fit a signed 32-bit column.
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("drawn");
        QTest::newRow("narrow, as stored") << qint64(150) << 150;
        QTest::newRow("widest printed") << qint64(2000) << 2000;
        // Together with the row before, this pins the edge: 2000 is drawn as it is, and 2001 is
        // the first to be cut.
        QTest::newRow("above the widest") << qint64(2001) << 2000;
        QTest::newRow("above the renderer's limit") << qint64(4294967295) << 2000;
    }
    void printerPreviewWidthIsCapped() {
        QFETCH(qint64, stored);
        QFETCH(int, drawn);
        // The margin is nearly as wide as the narrowest row: 150 dots less 140 leave 10 to draw
        // in.
        Json input = parse("{\"name\":\"Wide\",\"endpoint_type\":\"escpos_tcp\",\"host\":\"127.0.0.1\","
                           "\"port\":9100,\"paper_profile\":\"thermal_80mm\",\"margin_left_px\":140,"
                           "\"enabled\":true}");
        input["printable_width_px"] = stored;
        const Json saved = agent.call(QStringLiteral("save_printer_config"), Json::object({{"input", input}}));
        // The stored number comes back uncut. The cap applies to the drawing only, and saving must
        // not change what the user entered.
        QCOMPARE_JSON(saved["printable_width_px"], Json(stored));
        const Json rendered = agent.call(
            QStringLiteral("render_receipt_preview"),
            Json::object({{"input", Json::object({{"printer_id", saved["id"]}, {"kind", "kitchen_ticket"}})}}));
        QCOMPARE_JSON(rendered["width_px"], Json(drawn));
        // The margin is reported as stored in every row, even where the width was cut.
        QCOMPARE_JSON(rendered["margin_left_px"], Json(140));
        // The picture is measured as well, so the reported width cannot differ from what was
        // drawn.
        QCOMPARE(imageOfDataUrl(rendered["png_base64"].get<std::string>()).width(), drawn);
        // Removed, so that the next row starts without a printer of this name.
        agent.call(QStringLiteral("delete_printer_config"), Json::object({{"id", saved["id"]}}));
    }

    void previewsAndTemplates() {
        const Json narrow = agent.call(QStringLiteral("preview_sample_receipt"),
                                       parse("{\"kind\":\"kitchen_ticket\",\"paperWidth\":\"58mm\"}"));
        QCOMPARE(imageOfDataUrl(narrow.get<std::string>()).width(), 384);
        // Only "58mm" exactly is narrow paper.
        for (const char *paper : {"58MM", " 58mm", "80mm", ""}) {
            const Json wide = agent.call(QStringLiteral("preview_sample_receipt"),
                                         Json::object({{"kind", "kitchen_ticket"}, {"paperWidth", paper}}));
            // Capitals, a leading blank and an empty text all give the wide paper without an
            // error, so a misspelt width goes unnoticed.
            QVERIFY2(imageOfDataUrl(wide.get<std::string>()).width() == 576, paper);
        }

        // An unknown printer and a payload that is not JSON both fall back to defaults: 576 dots
        // and the standard receipt. The window can draw a preview from unfinished input.
        const Json rendered = agent.call(QStringLiteral("render_receipt_preview"),
                                         parse("{\"input\":{\"printer_id\":\"nope\",\"payload_json\":\"{bad\"}}"));
        QCOMPARE(keysOf(rendered),
                 QStringList({"width_px", "height_px", "margin_left_px", "margin_right_px", "kind", "png_base64"}));
        QCOMPARE_JSON(rendered["width_px"], Json(576));
        QCOMPARE_JSON(rendered["kind"], Json("classic_boxed_receipt"));

        const Json presets = agent.call(QStringLiteral("get_builtin_template_presets"));
        QCOMPARE(presets.size(), std::size_t(6));
        // The order of the presets is fixed: this one is last of the six.
        QCOMPARE_JSON(presets[5]["kind"], Json("test_print"));
        QVERIFY(presets[0]["template_json"].is_array() && !presets[0]["template_json"].empty());

        // The preset's own template is drawn under a kind named in the request, and the answer
        // must carry the requested kind.
        Json templateInput = Json::object(
            {{"input", Json::object({{"template_json", presets[0]["template_json"]}, {"kind", "kitchen_ticket"}})}});
        const Json preview = agent.call(QStringLiteral("render_template_preview"), templateInput);
        QCOMPARE_JSON(preview["kind"], Json("kitchen_ticket"));

        // There is no id, so this creates a template; the answer brings the id that the later
        // steps use.
        Json save = Json::object({{"input", Json::object({{"name", "Mine"},
                                                          {"kind", "kitchen_ticket"},
                                                          {"template_json", presets[0]["template_json"]},
                                                          {"is_default", true}})}});
        const Json saved = agent.call(QStringLiteral("save_custom_template"), save);
        QCOMPARE(keysOf(saved), QStringList({"id", "name", "kind", "is_default", "template_json", "updated_at"}));
        const Json listed = agent.call(QStringLiteral("list_custom_templates"));
        // Exactly one shows that nothing was stored by the previews above or by the refused save
        // in the refusals table.
        QCOMPARE(listed.size(), std::size_t(1));
        QCOMPARE_JSON(listed[0]["id"], saved["id"]);
        // Stored with its members in key order; answered as sent.
        Json unordered =
            Json::object({{"input", Json::object({{"name", "Order"},
                                                  {"kind", "bar_ticket"},
                                                  {"template_json", parse("[{\"type\":\"text\",\"b\":1,\"a\":2}]")},
                                                  {"is_default", false}})}});
        // The members are sent as type, b, a, out of order on purpose, to tell the answer from the
        // stored text.
        const Json kept = agent.call(QStringLiteral("save_custom_template"), unordered);
        QCOMPARE(QString::fromStdString(kept["template_json"].dump()),
                 QStringLiteral("[{\"type\":\"text\",\"b\":1,\"a\":2}]"));
        {
            // Read from the table itself, since a command's answer would not show the stored text.
            // The block gives the connection back before the next command runs.
            auto lease = agent.state->pool.reader();
            auto st = lease->prepare("SELECT template_json FROM receipt_templates WHERE id = ?");
            st.bindAll(kept["id"].get<std::string>());
            QVERIFY(st.step());
            // The same element in key order: a, b, type. Equal templates therefore have equal
            // stored texts, whatever order they were sent in.
            QCOMPARE(st.qtextAt(0), QStringLiteral("[{\"a\":2,\"b\":1,\"type\":\"text\"}]"));
        }
        agent.call(QStringLiteral("delete_custom_template"), Json::object({{"id", kept["id"]}}));
        QCOMPARE_JSON(agent.call(QStringLiteral("delete_custom_template"), Json::object({{"id", saved["id"]}})),
                      Json(true));
        QCOMPARE_JSON(agent.call(QStringLiteral("list_custom_templates")), Json::array());
    }

    // A failed job goes back to the queue; one a restart cut off stays until
    // it is reconciled.
    void retryOfAFailedJob() {
        PrinterSimulator refusing;
        // A printer that turns connections away makes the job fail fast, without waiting for a
        // time-out.
        refusing.setMode(PrinterSimulator::Mode::Refuse);
        const Json saved =
            agent.call(QStringLiteral("save_printer_config"), escposInput(QStringLiteral("Off"), refusing.port()));
        // The printer's id is passed where a role is expected, and the job goes to that one
        // printer.
        const Json id = agent.call(QStringLiteral("submit_test_job"), Json::object({{"printerRole", saved["id"]}}));
        QVERIFY(id.is_string());
        // The queue stops retrying it once the printer is gone.
        agent.call(QStringLiteral("delete_printer_config"), Json::object({{"id", saved["id"]}}));
        // Puts the job into a chosen state behind the queue's back. Marking the job as touched is
        // needed because the list of recent jobs is what stateOf reads.
        auto setJob = [&](const char *state, const char *code) {
            auto lease = agent.state->pool.writer();
            lease->prepare("UPDATE print_jobs SET state = ?, last_error_code = ? WHERE id = ?")
                .bindAll(std::string(state), std::string(code), id.get<std::string>())
                .exec();
            // As every writer of a job does: what the window shows follows.
            agent.state->pool.touchJob(QUuid::fromString(QString::fromStdString(id.get<std::string>())));
        };
        // Reads the state as the window sees it. A job that is not listed gives an empty text,
        // which is none of the settled states.
        auto stateOf = [&] {
            for (const Json &j : agent.call(QStringLiteral("list_recent_jobs")))
                if (j["id"] == id) return QString::fromStdString(j["state"].get<std::string>());
            return QString();
        };
        // Settled: waiting or given up, not in the worker's hands.
        const QStringList settled = {QStringLiteral("RETRY_WAIT"), QStringLiteral("FAILED"),
                                     QStringLiteral("WAITING_FOR_PRINTER")};
        // The hand-made changes must wait until the worker has let go of the job, or its own
        // result could overwrite them.
        QTRY_VERIFY_WITH_TIMEOUT(settled.contains(stateOf()), 20000);
        // With this error nobody knows whether the ticket came out, so a plain retry could print
        // it twice.
        setJob("FAILED", "RESTART_RECONCILIATION_REQUIRED");
        const CommandOutcome refused = agent.invoke(QStringLiteral("retry_job"), Json::object({{"jobId", id}}));
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.startsWith("Configuration error: Job was in-flight during application restart."),
                 qPrintable(refused.error));
        // The refusal must leave the job as it was, still open to be reconciled.
        QCOMPARE(stateOf(), QStringLiteral("FAILED"));

        // Counts the job's events instead of reading its state, because the queue may take the job
        // and move it on before the test looks. A missing row gives -1.
        auto validatedEvents = [&] {
            auto lease = agent.state->pool.reader();
            auto st = lease->prepare("SELECT COUNT(*) FROM job_events WHERE job_id = ? AND state = 'VALIDATED'");
            st.bindAll(id.get<std::string>());
            return st.step() ? st.int64At(0) : std::int64_t(-1);
        };
        // The job was validated when it was first queued, so only a rise in the count proves the
        // retry.
        const std::int64_t before = validatedEvents();
        // The same state with another error: the error code alone decides whether the retry is
        // allowed.
        setJob("FAILED", "PRINTER_NOT_FOUND");
        QCOMPARE_JSON(agent.call(QStringLiteral("retry_job"), Json::object({{"jobId", id}})), Json(true));
        // Back in the queue: the move is recorded as the job's event.
        QVERIFY(validatedEvents() >= before + 1);
    }

    // The operator's actions through the window's table: a queued job is taken
    // out, one being submitted is not; a job a restart cut off is settled only
    // when it carries that error, and not printed sends it back to the queue.
    void operatorJobActions() {
        // The start is the same as in the test before: a refused job whose printer is then
        // deleted, so that it comes to rest.
        PrinterSimulator refusing;
        refusing.setMode(PrinterSimulator::Mode::Refuse);
        const Json saved =
            agent.call(QStringLiteral("save_printer_config"), escposInput(QStringLiteral("Ops"), refusing.port()));
        const Json id = agent.call(QStringLiteral("submit_test_job"), Json::object({{"printerRole", saved["id"]}}));
        QVERIFY(id.is_string());
        agent.call(QStringLiteral("delete_printer_config"), Json::object({{"id", saved["id"]}}));
        const std::string jobId = id.get<std::string>();
        struct Row {
            QString state, code, message;
        };
        // Reads straight from the table, because the error code and message must match as stored.
        // A missing job gives empty texts.
        auto row = [&] {
            auto lease = agent.state->pool.reader();
            auto st = lease->prepare("SELECT state, last_error_code, last_error_message FROM print_jobs WHERE id = ?");
            st.bindAll(jobId);
            return st.step() ? Row{st.qtextAt(0), st.qtextAt(1), st.qtextAt(2)} : Row{};
        };
        const QStringList settled = {QStringLiteral("RETRY_WAIT"), QStringLiteral("FAILED"),
                                     QStringLiteral("WAITING_FOR_PRINTER")};
        // Halting stops new claims only, so a job already with the worker has to settle first.
        QTRY_VERIFY_WITH_TIMEOUT(settled.contains(row().state), 20000);
        // The queue takes nothing while the states are set by hand.
        agent.state->orchestrator->halt_new_claims();
        // The guard runs on every way out, a failed check included. Without it the shared agent
        // would take no more jobs. Claims resume before the wake, so the wake finds the queue
        // open.
        auto resume = qScopeGuard([&] {
            agent.state->orchestrator->resume_claims();
            agent.state->orchestrator->wake();
        });
        // Unlike the helper in the test before, this one does not mark the job as touched; the
        // states here are read from the table and not from the window's list.
        auto setJob = [&](const char *state, const char *code) {
            auto lease = agent.state->pool.writer();
            lease->prepare("UPDATE print_jobs SET state = ?, last_error_code = ? WHERE id = ?")
                .bindAll(std::string(state), std::string(code), jobId)
                .exec();
        };
        const Json cancel = Json::object({{"jobId", id}});

        // In this state data may already be on its way to the printer, so taking the job out could
        // not stop the ticket.
        setJob("SUBMITTING", "");
        const CommandOutcome busy = agent.invoke(QStringLiteral("cancel_job"), cancel);
        QVERIFY(!busy.ok);
        QCOMPARE(busy.error, QStringLiteral("Configuration error: Cannot cancel a job currently being submitted to "
                                            "the physical print backend"));
        QCOMPARE(row().state, QStringLiteral("SUBMITTING"));

        // Nothing has been sent for a job that waits for its printer, so it can still be taken
        // out.
        setJob("WAITING_FOR_PRINTER", "PRINTER_UNAVAILABLE");
        QCOMPARE_JSON(agent.call(QStringLiteral("cancel_job"), cancel), Json(true));
        QCOMPARE(row().state, QStringLiteral("CANCELLED"));
        // The old printer error is replaced, so the job afterwards says why it ended and not what
        // it was waiting for.
        QCOMPARE(row().code, QStringLiteral("MANUAL_CANCEL"));
        QCOMPARE(row().message, QStringLiteral("Job cancelled by operator"));

        // The state is the right one but the error is another: this job is known to have failed,
        // so there is nothing to settle.
        setJob("FAILED", "MAX_RETRIES_EXCEEDED");
        const CommandOutcome ineligible =
            agent.invoke(QStringLiteral("reconcile_job"), Json::object({{"jobId", id}, {"wasPrinted", true}}));
        QVERIFY(!ineligible.ok);
        QVERIFY2(ineligible.error.startsWith(QStringLiteral("Configuration error: Job %1 is not eligible for "
                                                            "reconciliation.")
                                                 .arg(QString::fromStdString(jobId))),
                 qPrintable(ineligible.error));
        QCOMPARE(row().state, QStringLiteral("FAILED"));

        setJob("FAILED", "RESTART_RECONCILIATION_REQUIRED");
        QCOMPARE_JSON(agent.call(QStringLiteral("reconcile_job"), Json::object({{"jobId", id}, {"wasPrinted", false}})),
                      Json(true));
        // Not printed leads back to the queue. It stays there to be read because claims are
        // halted.
        QCOMPARE(row().state, QStringLiteral("VALIDATED"));
        // The error is cleared. Were it kept, the job would look as if it still needed settling.
        QCOMPARE(row().code, QString());
        QCOMPARE(row().message, QStringLiteral("Operator verified missing physical output; queued for clean retry"));

        setJob("FAILED", "RESTART_RECONCILIATION_REQUIRED");
        QCOMPARE_JSON(agent.call(QStringLiteral("reconcile_job"), Json::object({{"jobId", id}, {"wasPrinted", true}})),
                      Json(true));
        // Printed ends the job without sending anything, since the paper is already there.
        QCOMPARE(row().state, QStringLiteral("CONFIRMED"));
        QCOMPARE(row().message, QStringLiteral("Operator confirmed physical print output"));
        // A finished job is left as it is.
        QCOMPARE_JSON(agent.call(QStringLiteral("cancel_job"), cancel), Json(true));
        // Cancelling answered true and changed nothing, so the answer alone does not tell that a
        // job was cancelled.
        QCOMPARE(row().state, QStringLiteral("CONFIRMED"));
    }

    void diagnosticsBundle() {
        // The test writes its own log file, so the folder may not exist yet.
        QDir().mkpath(agent.state->logDir);
        QFile log(QDir(agent.state->logDir).filePath(QStringLiteral("agent.log")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("[2026-01-01 10:00:00 INFO qiro_print_agent] a line of the log\n");
        // Closed before the export, so the line has left the buffer when the command reads the
        // file.
        log.close();
        // The printer serves as a marker to look for in the bundle. Nothing is printed to it, so
        // the port needs no listener.
        agent.call(QStringLiteral("save_printer_config"), escposInput(QStringLiteral("Bundle printer"), 9));

        // The test does not create the folder "out"; the command has to.
        const QString dest = agent.home.filePath(QStringLiteral("out/bundle.zip"));
        QCOMPARE_JSON(
            agent.call(QStringLiteral("export_diagnostics_bundle"), Json::object({{"destPath", dest.toStdString()}})),
            Json(dest.toStdString()));
        // Both the names and their order in the archive are fixed.
        QCOMPARE(zipEntries(dest),
                 QStringList({"system_info.txt", "printers.json", "database_stats.txt", "application.log"}));
        const Json printers = qiro::common::json::parseStrict(zipEntry(dest, "printers.json"));
        QVERIFY(printers.is_array());
        // Each entry holds the configuration under "config", beside its probe.
        const auto entry = std::find_if(printers.begin(), printers.end(), [](const Json &p) {
            return p.contains("config") && p["config"].value("name", std::string()) == "Bundle printer";
        });
        // Searched by name, because earlier tests left other printers in the store and the
        // position is not known.
        QVERIFY(entry != printers.end());
        // A probe is there for this printer too, although the test starts no printer for it.
        QVERIFY(entry->contains("probe"));
        QVERIFY(zipEntry(dest, "application.log").contains("a line of the log"));
        // Finding the label also proves that the entry was read, as a missing one would give no
        // bytes.
        QVERIFY(zipEntry(dest, "system_info.txt").contains("installation_id: "));
        QVERIFY(zipEntry(dest, "database_stats.txt").contains("print_jobs: "));
        QVERIFY(!zipEntry(dest, "system_info.txt").contains(kLanKey));

        // This form takes no path: it writes beside the logs, under a fixed name, and returns
        // where.
        const Json path = agent.call(QStringLiteral("export_diagnostics"));
        QCOMPARE_JSON(path,
                      Json(QDir(agent.state->logDir).filePath(QStringLiteral("diagnostics-bundle.zip")).toStdString()));
        // The same four entries as in the bundle written to a chosen path.
        QCOMPARE(zipEntries(QString::fromStdString(path.get<std::string>())).size(), 4);
    }
};

// Unlike the realtime link's test, this one uses the full application main, as it also works with
// pictures.
QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"

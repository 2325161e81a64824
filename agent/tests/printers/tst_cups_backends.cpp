// The IPP backend and probe, and the system-queue backend, against a CUPS
// scheduler started here on loopback whose queue feeds a printer simulator.

#include "common/async/wait_for.h"
#include "cups_server.h"
#include "db/agent_error.h"
#include "printer_test_support.h"
#include "printers/escpos_tcp_backend.h"
#include "printers/ipp/ipp_client.h"
#include "printers/ipp/ipp_printer_backend.h"
#include "printers/receipt_raster.h"
#include "printers/system/cups_print_queue.h"
#include "printers/system/fake_system_print_queue.h"
#include "printers/system/system_printer_backend.h"
#include "receipts/png_encoder.h"
#include "testkit/printer/printer_simulator.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

using namespace qiro::agent;
using qiro::common::waitFor;
using qiro::testkit::PrinterSimulator;

namespace {

using testing::errorOf;

receipts::ReceiptDocument receipt(std::optional<receipts::CutMode> cut = std::nullopt) {
    return testing::oneLineReceipt("میز ۴", cut);
}

PrinterConfig configFor(PrinterEndpoint endpoint) {
    PrinterConfig c;
    c.id = QUuid::createUuid();
    c.name = QStringLiteral("Printer");
    c.endpoint = std::move(endpoint);
    return c;
}

// Answers each IPP request with the next scripted status (an HTTP status
// when above 0xffff is not the point: `httpStatus` set answers that instead).
class FakeIppPrinter : public QObject {
public:
    std::vector<int> statuses;
    int httpStatus = 200;
    int requests = 0;
    QTcpServer server;

    FakeIppPrinter() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0) return;
                    if (buffer->left(headerEnd).toLower().contains("expect: 100-continue") &&
                        !buffer->contains("HTTP/1.1 100")) {
                        s->write("HTTP/1.1 100 Continue\r\n\r\n");
                        buffer->append("HTTP/1.1 100"); // answered once
                    }
                    if (!buffer->contains("\r\n0\r\n\r\n")) return;
                    buffer->clear();
                    answer(s);
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

private:
    void answer(QTcpSocket *s) {
        const int status = requests < int(statuses.size()) ? statuses[requests] : 0;
        ++requests;
        QByteArray ipp;
        ipp.append(char(1)).append(char(1)).append(char(status >> 8)).append(char(status & 0xff));
        ipp.append(QByteArray("\x00\x00\x00\x01\x01", 5));
        auto attr = [&](char tag, const QByteArray &name, const QByteArray &value) {
            ipp.append(tag).append(char(0)).append(char(name.size())).append(name);
            ipp.append(char(0)).append(char(value.size())).append(value);
        };
        attr(0x47, "attributes-charset", "utf-8");
        attr(0x48, "attributes-natural-language", "en");
        ipp.append(char(3));
        QByteArray http =
            QByteArray("HTTP/1.1 ") + QByteArray::number(httpStatus) + (httpStatus == 200 ? " OK" : " Not Found");
        if (httpStatus != 200) ipp.clear();
        http += "\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(ipp.size()) +
                "\r\nConnection: close\r\n\r\n";
        s->write(http + ipp);
        s->disconnectFromHost();
    }
};

} // namespace

class TestCupsBackends : public QObject {
    Q_OBJECT
    std::unique_ptr<test::CupsServer> m_cups;
    std::unique_ptr<PrinterSimulator> m_sim;

private slots:
    void initTestCase() {
        m_sim = std::make_unique<PrinterSimulator>();
        const QString reason = test::CupsServer::unavailableReason();
        if (!reason.isEmpty()) return;
        m_cups = std::make_unique<test::CupsServer>();
        QString error;
        QVERIFY2(m_cups->start(&error), qPrintable(error));
        const QString device = QStringLiteral("socket://127.0.0.1:%1").arg(m_sim->port());
        QVERIFY2(m_cups->addQueue(QStringLiteral("Kitchen"), device, &error), qPrintable(error));
    }
    void cleanupTestCase() {
        if (m_cups) m_cups->stop();
    }
    void init() {
        if (!m_cups) QSKIP(qPrintable(test::CupsServer::unavailableReason()));
        m_sim->reset();
    }

    // libcups is not linked: the first IPP request loads it.
    void libcupsLoadsAtFirstUse() {
        const auto loaded = [] {
            void *h = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
            if (h) dlclose(h);
            return h != nullptr;
        };
        QVERIFY(!loaded());
        const IppProbeResult ok = waitFor(probe_ipp_uri(m_cups->ippUri(QStringLiteral("Kitchen"))));
        QVERIFY2(ok.is_reachable, qPrintable(ok.error.value_or(QString())));
        QVERIFY(loaded());
    }

    // An "ipps" printer's self-signed certificate is kept the first time and
    // held to afterwards: another device answering at that host is refused.
    void ippsKeepsTheFirstCertificate() {
        QTemporaryDir folder;
        IppOptions options;
        options.certificateFolder = folder.filePath(QStringLiteral("certificates"));
        const QString uri = QStringLiteral("ipps://127.0.0.1:%1/printers/Kitchen").arg(m_cups->port());
        for (int round = 0; round < 2; ++round) {
            const IppProbeResult ok = waitFor(probe_ipp_uri(uri, options));
            QVERIFY2(ok.is_reachable, qPrintable(ok.error.value_or(QString())));
        }
        QCOMPARE(QDir(options.certificateFolder).entryList(QDir::Files).size(), 1);

        // Another scheduler on the same host makes a certificate of its own.
        test::CupsServer other;
        QString error;
        QVERIFY2(other.start(&error), qPrintable(error));
        const IppProbeResult refused =
            waitFor(probe_ipp_uri(QStringLiteral("ipps://127.0.0.1:%1/printers/Kitchen").arg(other.port()), options));
        QVERIFY(!refused.is_reachable);
        QVERIFY2(refused.error.value_or(QString()).contains(QLatin1String("differs from the one first trusted")),
                 qPrintable(refused.error.value_or(QString())));

        // Its own first visit, in a folder of its own, is trusted.
        IppOptions fresh;
        fresh.certificateFolder = folder.filePath(QStringLiteral("other"));
        const IppProbeResult first =
            waitFor(probe_ipp_uri(QStringLiteral("ipps://127.0.0.1:%1/printers/none").arg(other.port()), fresh));
        QVERIFY2(!first.error.value_or(QString()).contains(QLatin1String("TLS")),
                 qPrintable(first.error.value_or(QString())));
    }

    void ippUrlMapping_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("url");
        QTest::newRow("ipp default port") << "ipp://printer.local/ipp/print"
                                          << "http://printer.local:631/ipp/print";
        QTest::newRow("ipp own port") << "ipp://printer.local:8631/ipp/print"
                                      << "http://printer.local:8631/ipp/print";
        QTest::newRow("ipps") << "ipps://p.example/x"
                              << "https://p.example:443/x";
        QTest::newRow("empty path") << "ipp://10.0.0.5"
                                    << "http://10.0.0.5:631/";
        QTest::newRow("http unchanged") << "http://p.example/ipp"
                                        << "http://p.example/ipp";
    }
    void ippUrlMapping() {
        QFETCH(QString, uri);
        QFETCH(QString, url);
        QCOMPARE(ippHttpUrl(uri).value_or(QString()), url);
    }

    void statusNames() {
        QCOMPARE(ippStatusName(0x0507), QStringLiteral("ServerErrorBusy"));
        QCOMPARE(ippStatusName(0x0408), QStringLiteral("ClientErrorRequestEntityTooLong"));
        QCOMPARE(ippStatusName(0x040A), QStringLiteral("ClientErrorDocumentFormatNotSupported"));
        QCOMPARE(ippStatusName(0x0003), QStringLiteral("UnknownStatusCode"));
        QVERIFY(ippStatusIsSuccess(1) && ippStatusIsSuccess(2) && !ippStatusIsSuccess(3));
    }

    void ippCopiesStopAtTheFirstRefusal() {
        FakeIppPrinter printer;
        printer.statuses = {0x0000, 0x0507, 0x0000};
        IppPrinterBackend backend(receipts::build_font_system());
        const PrinterConfig config =
            configFor(PrinterEndpoint::ipp(QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(printer.port())));
        const PrintDocument doc = receipt();
        QCOMPARE(
            errorOf([&] { waitFor(backend.submit(config, doc, 3)); }),
            QStringLiteral("Printer error [PRINTER_IPP_REJECTED]: IPP printer returned error status: ServerErrorBusy"));
        QCOMPARE(printer.requests, 2); // the third copy is never sent
        printer.requests = 0;
        printer.statuses = {0x0001, 0x0002};
        waitFor(backend.submit(config, doc, 2));
        printer.requests = 0;
        printer.statuses = {0x0003};
        QCOMPARE(errorOf([&] { waitFor(backend.submit(config, doc, 1)); }),
                 QStringLiteral(
                     "Printer error [PRINTER_IPP_REJECTED]: IPP printer returned error status: UnknownStatusCode"));
        printer.requests = 0;
        printer.httpStatus = 404;
        const QString notFound = errorOf([&] { waitFor(backend.submit(config, doc, 1)); });
        QVERIFY2(notFound.startsWith(
                     QStringLiteral(
                         "Printer error [PRINTER_IPP_ERROR]: IPP submission to 'ipp://127.0.0.1:%1/ipp/print' failed: ")
                         .arg(printer.port())),
                 qPrintable(notFound));
        QVERIFY2(notFound.endsWith(QStringLiteral("HTTP request error: 404")), qPrintable(notFound));
    }

    void ippProbeOfARealScheduler() {
        const IppProbeResult ok = waitFor(probe_ipp_uri(m_cups->ippUri(QStringLiteral("Kitchen"))));
        QVERIFY2(ok.is_reachable, qPrintable(ok.error.value_or(QString())));
        QVERIFY(ok.latency_ms && !ok.error);
        QCOMPARE(ok.printer_state.value_or(QString()), QStringLiteral("3"));
        QVERIFY(std::find(ok.supported_formats.begin(), ok.supported_formats.end(),
                          QStringLiteral("application/octet-stream")) != ok.supported_formats.end());

        const IppProbeResult missing = waitFor(probe_ipp_uri(m_cups->ippUri(QStringLiteral("nope"))));
        QVERIFY(!missing.is_reachable && missing.latency_ms);
        QCOMPARE(*missing.error, QStringLiteral("IPP request failed with status: ClientErrorNotFound"));
        QVERIFY(!missing.printer_state && missing.supported_formats.empty());

        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close();
        const IppProbeResult refused = waitFor(probe_ipp_uri(QStringLiteral("ipp://127.0.0.1:%1/x").arg(port)));
        QVERIFY(!refused.is_reachable && !refused.latency_ms);
        QVERIFY2(refused.error->startsWith(QStringLiteral("IPP connection failed: ")), qPrintable(*refused.error));

        const IppProbeResult bad = waitFor(probe_ipp_uri(QStringLiteral("ipp://bad host/x")));
        QVERIFY(bad.error->startsWith(QStringLiteral("Invalid IPP URI: ")));
        // Parsed, but no scheme or no host: the exchange is what fails.
        for (const QString &uri : {QStringLiteral("printer.local/ipp"), QStringLiteral("ipp:///x")}) {
            const IppProbeResult unreachable = waitFor(probe_ipp_uri(uri));
            QVERIFY2(unreachable.error->startsWith(QStringLiteral("IPP connection failed: ")),
                     qPrintable(*unreachable.error));
        }
        const IppProbeResult tooLong =
            waitFor(probe_ipp_uri(QStringLiteral("ipp://127.0.0.1/") + QString(1024 - 16, QLatin1Char('a'))));
        QVERIFY(tooLong.error->startsWith(QStringLiteral("Failed to build IPP Get-Attributes operation: ")));
    }

    void silentPrinterAnswerIsBounded() {
        // Accepts the connection, never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        IppOptions options;
        options.answerTimeout = std::chrono::milliseconds(800);
        QElapsedTimer timer;
        timer.start();
        const IppProbeResult r =
            waitFor(probe_ipp_uri(QStringLiteral("ipp://127.0.0.1:%1/ipp").arg(silent.serverPort()), options));
        QVERIFY(!r.is_reachable);
        QVERIFY2(r.error->startsWith(QStringLiteral("IPP connection failed: ")), qPrintable(*r.error));
        QVERIFY2(timer.elapsed() < 10000, QByteArray::number(timer.elapsed()).constData());
        IppPrinterBackend backend(receipts::build_font_system(), options);
        const PrinterConfig config =
            configFor(PrinterEndpoint::ipp(QStringLiteral("ipp://127.0.0.1:%1/ipp").arg(silent.serverPort())));
        const PrintDocument doc = receipt();
        QVERIFY(errorOf([&] {
                    waitFor(backend.submit(config, doc, 1));
                }).startsWith(QStringLiteral("Printer error [PRINTER_IPP_ERROR]: IPP submission to '")));
    }

    void ippBackendPrintsPngAndPdfCopies() {
        IppPrinterBackend backend(receipts::build_font_system());
        const PrinterConfig config = configFor(PrinterEndpoint::ipp(m_cups->ippUri(QStringLiteral("Kitchen"))));
        QCOMPARE(waitFor(backend.probe(config)), PrinterStatus::Online);
        const PrintDocument doc = receipt();
        const SubmitResult r = waitFor(backend.submit(config, doc, 2));
        QCOMPARE(r.backend, QStringLiteral("ipp"));
        QCOMPARE(r.target, QStringLiteral("IPP (%1)").arg(m_cups->ippUri(QStringLiteral("Kitchen"))));
        QVERIFY(!r.submission_id && !r.confirmed);
        // The raw queue hands each job's bytes on unchanged: the PNG, twice.
        const QByteArray png =
            receipts::encode_png(rasterizeForPrinter(backend.fonts(), std::get<receipts::ReceiptDocument>(doc)));
        QVERIFY(m_sim->waitForBytes(2 * png.size(), 20000));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->connectionCount(), 2, 10000);
        for (const auto &c : m_sim->connections())
            QCOMPARE(c.bytes, png);

        m_sim->reset();
        QTemporaryDir dir;
        const QString pdfPath = dir.filePath(QStringLiteral("doc.pdf"));
        QFile f(pdfPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray pdf = "%PDF-1.4\n% test document\n%%EOF\n";
        f.write(pdf);
        f.close();
        const PrintDocument pdfDoc = PdfDocument{pdfPath};
        waitFor(backend.submit(config, pdfDoc, 0));
        QVERIFY(m_sim->waitForBytes(pdf.size(), 20000));
        QCOMPARE(m_sim->connections().front().bytes, pdf);

        const PrintDocument gone = PdfDocument{dir.filePath(QStringLiteral("gone.pdf"))};
        QVERIFY(errorOf([&] { waitFor(backend.submit(config, gone, 1)); }).startsWith(QStringLiteral("I/O error: ")));
        const PrinterConfig missing = configFor(PrinterEndpoint::ipp(m_cups->ippUri(QStringLiteral("nope"))));
        QCOMPARE(waitFor(backend.probe(missing)), PrinterStatus::Offline);
        QCOMPARE(errorOf([&] { waitFor(backend.submit(missing, doc, 3)); }),
                 QStringLiteral(
                     "Printer error [PRINTER_IPP_REJECTED]: IPP printer returned error status: ClientErrorNotFound"));
        const PrinterConfig badUri = configFor(PrinterEndpoint::ipp(QStringLiteral("ipp://bad host/")));
        QVERIFY(errorOf([&] {
                    waitFor(backend.submit(badUri, doc, 1));
                }).startsWith(QStringLiteral("Printer error [INVALID_IPP_URI]: Invalid IPP URI 'ipp://bad host/': ")));
        const PrinterConfig noScheme = configFor(PrinterEndpoint::ipp(QStringLiteral("printer.local/ipp")));
        QVERIFY(errorOf([&] { waitFor(backend.submit(noScheme, doc, 1)); })
                    .startsWith(QStringLiteral(
                        "Printer error [PRINTER_IPP_ERROR]: IPP submission to 'printer.local/ipp' failed: ")));
        const PrinterConfig tcp = configFor(PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), 1, {}));
        QCOMPARE(errorOf([&] { waitFor(backend.probe(tcp)); }),
                 QStringLiteral("Internal error: Invalid endpoint type for IppPrinterBackend"));
    }

    void systemQueueOnCups() {
        auto queues = std::make_shared<CupsPrintQueue>(m_cups->host(), m_cups->port());
        SystemPrinterBackend backend(receipts::build_font_system(), queues);
        // Found ignoring ASCII case, as the queue name is typed by hand.
        const PrinterConfig config = configFor(PrinterEndpoint::systemQueue(QStringLiteral("kitchen")));
        QCOMPARE(waitFor(backend.probe(config)), PrinterStatus::Online);
        QCOMPARE(waitFor(backend.probe(configFor(PrinterEndpoint::systemQueue(QStringLiteral("absent"))))),
                 PrinterStatus::Offline);
        const PrintDocument doc = receipt(receipts::CutMode::Full);
        SubmitResult r;
        QCOMPARE(errorOf([&] { r = waitFor(backend.submit(config, doc, 1)); }), QString());
        QCOMPARE(r.backend, QStringLiteral("system_queue"));
        QCOMPARE(r.target, QStringLiteral("OS Spooler (kitchen)"));
        QVERIFY(r.submission_id && r.submission_id->toLongLong() > 0);
        const QByteArray ticket =
            escPosTicket(rasterizeForPrinter(backend.fonts(), std::get<receipts::ReceiptDocument>(doc)), true, true, 3);
        QVERIFY(ticket.endsWith(QByteArray("\n\n\n\x1d\x56\x00", 6)));
        QVERIFY(m_sim->waitForBytes(ticket.size(), 20000));
        QCOMPARE(m_sim->connections().front().bytes, ticket);
        QCOMPARE(m_sim->tickets().size(), 1);

        const PrintDocument plain = receipt();
        QVERIFY(escPosTicket(rasterizeForPrinter(backend.fonts(), std::get<receipts::ReceiptDocument>(plain)), true,
                             true, 3)
                    .endsWith(QByteArray("\n\n\n\x1d\x56\x42\x00", 7)));
        QVERIFY(
            errorOf([&] {
                waitFor(backend.submit(configFor(PrinterEndpoint::systemQueue(QStringLiteral("absent"))), doc, 1));
            }) ==
            QStringLiteral("Printer error [PRINTER_OS_QUEUE_NOT_FOUND]: OS print queue 'absent' not found on system"));
    }

    void systemQueueRulesOnFake() {
        auto fake = std::make_shared<FakeSystemPrintQueue>();
        fake->addQueue({QStringLiteral("Front Desk"), QStringLiteral("FD-01"), SystemQueueInfo::State::Ready, true});
        fake->addQueue({QStringLiteral("Paused"), QStringLiteral("P"), SystemQueueInfo::State::Paused, false});
        fake->addQueue({QStringLiteral("Busy"), QStringLiteral("B"), SystemQueueInfo::State::Printing, false});
        SystemPrinterBackend backend(receipts::build_font_system(), fake);
        QCOMPARE(waitFor(backend.probe(configFor(PrinterEndpoint::systemQueue(QStringLiteral("front desk"))))),
                 PrinterStatus::Online);
        QCOMPARE(waitFor(backend.probe(configFor(PrinterEndpoint::systemQueue(QStringLiteral("fd-01"))))),
                 PrinterStatus::Online);
        QCOMPARE(waitFor(backend.probe(configFor(PrinterEndpoint::systemQueue(QStringLiteral("Paused"))))),
                 PrinterStatus::Offline);
        QCOMPARE(waitFor(backend.probe(configFor(PrinterEndpoint::systemQueue(QStringLiteral("Busy"))))),
                 PrinterStatus::Online);

        const PrinterConfig front = configFor(PrinterEndpoint::systemQueue(QStringLiteral("front desk")));
        const PrintDocument doc = receipt();
        const SubmitResult three = waitFor(backend.submit(front, doc, 3));
        QCOMPARE(fake->documents().size(), std::size_t(3));
        QCOMPARE(*three.submission_id, QString::number(fake->documents().back().jobId));
        waitFor(backend.submit(front, doc, 0));
        QCOMPARE(fake->documents().size(), std::size_t(4));

        fake->failRawDocument(6, QStringLiteral("spooler refused"));
        QCOMPARE(
            errorOf([&] { waitFor(backend.submit(front, doc, 3)); }),
            QStringLiteral(
                "Printer error [PRINTER_OS_QUEUE_ERROR]: Failed to submit to OS queue 'front desk': spooler refused"));
        QCOMPARE(fake->documents().size(), std::size_t(5)); // the copy before the failure stays spooled

        const PrintDocument pdf = PdfDocument{QStringLiteral("/tmp/a.pdf")};
        const SubmitResult p = waitFor(backend.submit(front, pdf, 2));
        QCOMPARE(p.target, QStringLiteral("Windows PDF Spooler (front desk)"));
        QVERIFY(!p.submission_id);
        // The PDF way matches the name only, not the system name.
        QCOMPARE(errorOf([&] {
                     waitFor(backend.submit(configFor(PrinterEndpoint::systemQueue(QStringLiteral("fd-01"))), pdf, 1));
                 }),
                 QStringLiteral("Printer error [WINDOWS_PRINTER_NOT_FOUND]: Windows printer queue 'fd-01' not found"));
        fake->setEnumerateError(QStringLiteral("spooler down"));
        QCOMPARE(errorOf([&] { waitFor(backend.submit(front, pdf, 1)); }),
                 QStringLiteral(
                     "Printer error [WINDOWS_PRINTER_ENUM_ERROR]: Failed to enumerate Windows printers: spooler down"));
    }
};

QTEST_MAIN(TestCupsBackends)
#include "tst_cups_backends.moc"

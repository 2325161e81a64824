// ESC/POS command stream and the raw TCP backend against the printer simulator.

#include "common/async/wait_for.h"
#include "db/agent_error.h"
#include "printer_test_support.h"
#include "printers/blocking_io.h"
#include "printers/escpos_builder.h"
#include "printers/escpos_tcp_backend.h"
#include "testkit/printer/printer_simulator.h"

#include <QtTest>

using namespace qiro::agent;
using qiro::common::waitFor;
using qiro::testkit::PrinterSimulator;

namespace {

using testing::errorOf;

receipts::ReceiptDocument receipt(std::optional<receipts::CutMode> cut = std::nullopt) {
    return testing::oneLineReceipt("سفارش ۱۲", cut);
}

PrinterConfig tcpPrinter(quint16 port, QString profile = {}) {
    PrinterConfig c;
    c.id = QUuid::createUuid();
    c.name = QStringLiteral("Bar");
    c.endpoint = PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), port, std::move(profile));
    return c;
}

} // namespace

class TestEscPosTcp : public QObject {
    Q_OBJECT
private slots:
    void rasterBands_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("blankBottom");
        QTest::addColumn<QList<int>>("bands");
        QTest::addColumn<int>("bytesPerRow");
        QTest::newRow("576x600, 10 blank") << 576 << 600 << 10 << QList<int>{255, 255, 80} << 72;
        QTest::newRow("577 wide") << 577 << 3 << 0 << QList<int>{3} << 73;
        QTest::newRow("8 wide") << 8 << 1 << 0 << QList<int>{1} << 1;
        QTest::newRow("255 rows") << 16 << 255 << 0 << QList<int>{255} << 2;
        QTest::newRow("256 rows") << 16 << 256 << 0 << QList<int>{255, 1} << 2;
        QTest::newRow("all blank") << 16 << 10 << 10 << QList<int>{} << 2;
        QTest::newRow("height 0") << 16 << 0 << 0 << QList<int>{} << 2;
        QTest::newRow("width 0") << 0 << 5 << 0 << QList<int>{} << 0;
    }
    void rasterBands() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, blankBottom);
        QFETCH(QList<int>, bands);
        QFETCH(int, bytesPerRow);
        QByteArray data(bytesPerRow * height, '\0');
        for (int r = 0; bytesPerRow > 0 && r < height - blankBottom; ++r)
            data[r * bytesPerRow] = static_cast<char>(r % 2 ? 0x80 : 0x01);
        EscPosBuilder b;
        b.rasterImage(width, height, data);
        QByteArray expected;
        int row = 0;
        for (int n : bands) {
            expected.append("\x1d\x76\x30\x00", 4);
            expected.append(char(bytesPerRow & 0xff)).append(char(bytesPerRow >> 8)).append(char(n)).append('\0');
            expected.append(data.mid(row * bytesPerRow, n * bytesPerRow));
            row += n;
        }
        QCOMPARE(b.bytes().toHex(' '), expected.toHex(' '));
    }

    void blankTopRowAndShortData() {
        EscPosBuilder b;
        const QByteArray data = QByteArray("\x00\x00\xff\x01", 4);
        b.rasterImage(16, 2, data);
        QCOMPARE(b.bytes(), QByteArray("\x1d\x76\x30\x00\x02\x00\x02\x00\x00\x00\xff\x01", 12));
        EscPosBuilder shortData;
        shortData.rasterImage(16, 3, data); // never reads past the data
        QVERIFY(shortData.bytes().isEmpty());
    }

    void feedsAndCuts() {
        QCOMPARE(EscPosBuilder().feedAndCut(true, 3).bytes(), QByteArray("\n\n\n\x1d\x56\x42\x00", 7));
        QCOMPARE(EscPosBuilder().feedAndCut(false, 0).bytes(), QByteArray("\x1d\x56\x00", 3));
        QVERIFY(EscPosBuilder().feed(0).bytes().isEmpty());
    }

    void ticketEndings_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("cut"); // -1 none, 0 full, 1 partial
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("58mm no cut") << "generic_58mm_203dpi" << -1 << QByteArray("\n\n\n\x1d\x56\x00", 6);
        QTest::newRow("star no cut") << "star_tsp100" << -1 << QByteArray("\n\n\n\n\x1d\x56\x42\x00", 8);
        QTest::newRow("unknown profile") << "no_such" << -1 << QByteArray("\n\n\n\x1d\x56\x42\x00", 7);
        QTest::newRow("58mm asks partial") << "generic_58mm_203dpi" << 1 << QByteArray("\n\n\n\x1d\x56\x42\x00", 7);
    }
    void ticketEndings() {
        QFETCH(QString, profile);
        QFETCH(int, cut);
        QFETCH(QByteArray, ending);
        std::optional<receipts::CutMode> mode;
        if (cut >= 0) mode = cut ? receipts::CutMode::Partial : receipts::CutMode::Full;
        const QByteArray ticket = EscPosTcpBackend::receiptTicket(tcpPrinter(9100, profile).endpoint, receipt(mode));
        QVERIFY(ticket.startsWith("\x1b\x40"));
        QVERIFY(ticket.contains(QByteArray("\x1d\x76\x30\x00", 4)));
        QVERIFY2(ticket.endsWith(ending), ticket.right(10).toHex(' ').constData());
    }

    void submitCopiesOnOneConnection_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("printed");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("negative") << -2 << 1;
    }
    void submitCopiesOnOneConnection() {
        QFETCH(int, copies);
        QFETCH(int, printed);
        PrinterSimulator sim;
        EscPosTcpBackend backend;
        const PrinterConfig config = tcpPrinter(sim.port(), QStringLiteral("generic_80mm_203dpi"));
        const PrintDocument doc = receipt();
        const QByteArray ticket =
            EscPosTcpBackend::receiptTicket(config.endpoint, std::get<receipts::ReceiptDocument>(doc));
        const SubmitResult r = waitFor(backend.submit(config, doc, static_cast<quint32>(copies)));
        QCOMPARE(r.backend, QStringLiteral("escpos_tcp"));
        QCOMPARE(r.target, QStringLiteral("ESC/POS TCP (127.0.0.1:%1)").arg(sim.port()));
        QVERIFY(!r.submission_id && !r.confirmed);
        QVERIFY(sim.waitForClosed(1));
        QCOMPARE(sim.connectionCount(), 1);
        QCOMPARE(sim.connections().front().bytes, ticket.repeated(printed));
        QCOMPARE(sim.tickets().size(), printed);
    }

    void probeAnswersOnlineOrOffline() {
        PrinterSimulator sim;
        EscPosTcpBackend backend(std::chrono::milliseconds(300));
        QCOMPARE(waitFor(backend.probe(tcpPrinter(sim.port()))), PrinterStatus::Online);
        const auto reachable =
            waitFor(probeTcpPrinter(QStringLiteral("127.0.0.1"), sim.port(), std::chrono::milliseconds(300)));
        QVERIFY(reachable.is_reachable && reachable.latency_ms && !reachable.error);
        sim.setMode(PrinterSimulator::Mode::Refuse);
        QCOMPARE(waitFor(backend.probe(tcpPrinter(sim.port()))), PrinterStatus::Offline);
        const auto refused =
            waitFor(probeTcpPrinter(QStringLiteral("127.0.0.1"), sim.port(), std::chrono::milliseconds(300)));
        QVERIFY(!refused.is_reachable && !refused.latency_ms);
        QVERIFY2(refused.error->startsWith(QStringLiteral("Connection refused / error: ")), qPrintable(*refused.error));
    }

    void deadPrinterFailsWithinItsTimeouts() {
        PrinterSimulator sim;
        sim.setMode(PrinterSimulator::Mode::Blackhole);
        EscPosTcpBackend backend(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
        const PrinterConfig config = tcpPrinter(sim.port());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(waitFor(backend.probe(config)), PrinterStatus::Offline);
        const auto probe =
            waitFor(probeTcpPrinter(QStringLiteral("127.0.0.1"), sim.port(), std::chrono::milliseconds(300)));
        QCOMPARE(*probe.error, QStringLiteral("Connection timed out after 300ms"));
        const PrintDocument doc = receipt();
        const QString text = errorOf([&] { waitFor(backend.submit(config, doc, 8)); });
        QCOMPARE(text, QStringLiteral("Internal error: Connection to printer at 127.0.0.1:%1 timed out after 300ms")
                           .arg(sim.port()));
        QVERIFY(timer.elapsed() < 5000);
    }

    void stalledPrinterWriteTimesOut() {
        PrinterSimulator sim;
        sim.setMode(PrinterSimulator::Mode::Stall, 1000);
        EscPosTcpBackend backend(std::chrono::milliseconds(1000), std::chrono::milliseconds(400));
        const PrinterConfig config = tcpPrinter(sim.port());
        // Far more than the socket buffers hold.
        const PrintDocument doc = receipt();
        const QString text = errorOf([&] { waitFor(backend.submit(config, doc, 4000)); });
        QCOMPARE(text, QStringLiteral("Internal error: Write to printer at 127.0.0.1:%1 timed out").arg(sim.port()));
    }

    // A printer that takes the connection and never reads: the ticket fits
    // in the socket buffers, so every write succeeds, yet nothing was
    // printed. The submission fails once the printer has not taken the
    // bytes within the time allowed.
    void printerThatNeverReadsIsNotReportedPrinted() {
        PrinterSimulator sim;
        sim.setMode(PrinterSimulator::Mode::NeverRead);
        EscPosTcpBackend backend(std::chrono::milliseconds(1000), std::chrono::milliseconds(300));
        const PrinterConfig config = tcpPrinter(sim.port());
        const PrintDocument doc = receipt();
        const QString text = errorOf([&] { waitFor(backend.submit(config, doc, 8)); });
        QCOMPARE(text, QStringLiteral("Internal error: Write to printer at 127.0.0.1:%1 timed out").arg(sim.port()));
        QCOMPARE(sim.totalBytes(), 0);
        // The limit grows with what was sent.
        QCOMPARE(EscPosTcpBackend::drainLimit(std::chrono::milliseconds(300), 16 * 1024 * 10).count(), 10300);
    }

    // A printer that stops reading (out of paper) and later reads again: the
    // ticket given up on is dropped from the socket when the submission
    // fails, so it does not come out when the printer reads again.
    void ticketGivenUpOnNeverComesOut() {
        PrinterSimulator sim;
        sim.setMode(PrinterSimulator::Mode::Pause);
        EscPosTcpBackend backend(std::chrono::milliseconds(1000), std::chrono::milliseconds(300));
        const PrinterConfig config = tcpPrinter(sim.port());
        const PrintDocument doc = receipt(receipts::CutMode::Full);
        const QByteArray ticket =
            EscPosTcpBackend::receiptTicket(config.endpoint, std::get<receipts::ReceiptDocument>(doc));
        const QString text = errorOf([&] { waitFor(backend.submit(config, doc, 3)); });
        QCOMPARE(text, QStringLiteral("Internal error: Write to printer at 127.0.0.1:%1 timed out").arg(sim.port()));
        QVERIFY(isWriteFailure(text) && !isConnectFailure(text));
        QCOMPARE(waitFor(backend.checkIntake(config)), IntakeCheck::NoAnswer);
        sim.resumeReading();
        QVERIFY(sim.waitForClosed(2));
        QTest::qWait(300); // time for anything still on its way
        QCOMPARE(sim.cutCount(), 0);
        QVERIFY2(sim.totalBytes() < ticket.size(), QByteArray::number(sim.totalBytes()).constData());
        // Reading again: the status query is answered, and the next ticket prints whole.
        QCOMPARE(waitFor(backend.checkIntake(config)), IntakeCheck::Reading);
        waitFor(backend.submit(config, doc, 1));
        QVERIFY(sim.waitForCut(1));
        QTest::qWait(200);
        QCOMPARE(sim.cutCount(), 1);
        sim.setMode(PrinterSimulator::Mode::Refuse);
        QCOMPARE(waitFor(backend.checkIntake(config)), IntakeCheck::Unreachable);
    }

    void blockingCallPastItsDeadlineIsAbandoned() {
        auto slow = []() {
            QThread::msleep(1500);
            return 1;
        };
        QCOMPARE(errorOf([&] { waitFor(runBlocking(std::move(slow), std::chrono::milliseconds(200))); }),
                 QStringLiteral("Internal error: Printer operation timed out after 200ms"));
        auto quick = []() { return 7; };
        QCOMPARE(waitFor(runBlocking(std::move(quick), std::chrono::milliseconds(2000))), 7);
    }

    void refusedPrinterAndWrongDocuments() {
        PrinterSimulator sim;
        sim.setMode(PrinterSimulator::Mode::Refuse);
        EscPosTcpBackend backend;
        const PrintDocument doc = receipt();
        const PrintDocument pdfDoc = PdfDocument{"/tmp/x.pdf"};
        const PrinterConfig config = tcpPrinter(sim.port());
        QVERIFY(
            errorOf([&] { waitFor(backend.submit(config, doc, 1)); })
                .startsWith(
                    QStringLiteral("Internal error: Failed to connect to printer at 127.0.0.1:%1: ").arg(sim.port())));
        // A PDF cannot come out of a raw receipt printer: a permanent failure,
        // nothing sent.
        sim.setMode(PrinterSimulator::Mode::Normal);
        const QString pdf = errorOf([&] { waitFor(backend.submit(config, pdfDoc, 1)); });
        QVERIFY2(pdf.startsWith(QStringLiteral("Configuration error: PDF documents cannot be printed")),
                 qPrintable(pdf));
        QCOMPARE(sim.connectionCount(), 0);
        PrinterConfig ipp = tcpPrinter(1);
        ipp.endpoint = PrinterEndpoint::ipp(QStringLiteral("ipp://127.0.0.1/x"));
        QCOMPARE(errorOf([&] { waitFor(backend.probe(ipp)); }),
                 QStringLiteral("Internal error: EscPosTcpBackend only supports EscPosTcp endpoints"));
    }
};

QTEST_MAIN(TestEscPosTcp)
#include "tst_escpos_tcp.moc"

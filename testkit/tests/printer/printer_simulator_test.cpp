/*
 * Tests a simulated ESC/POS receipt printer from three sides: decoding a byte stream into
 * commands, laying those commands out as paper, and serving the whole over TCP. The table-driven
 * tests build streams from hex strings and raster bands, then compare the result with command
 * descriptions, ticket sizes or status bytes. The decoding and layout tests need no network, while
 * the others construct their own printer and talk to it through plain client sockets. Because the
 * printer works on its own thread, these tests wait for a cut, a byte count or a closed connection
 * before they read its records.
 */
#include "testkit/printer/escpos_decoder.h"
#include "testkit/printer/paper_roll.h"
#include "testkit/printer/printer_simulator.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace qiro::testkit;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the test strings only
// separate commands. Plain text has to be appended outside this call.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Builds a GS v 0 raster command: a mode byte, then width in bytes and height in rows, each low
// byte first. Width counts bytes, not dots, so band(2, 3, ...) is 16 dots wide, carries 02 00 03
// 00 and needs exactly 6 data bytes.
QByteArray band(int bytesPerRow, int rows, const QByteArray &data, char mode = 0) {
    Q_ASSERT(data.size() == bytesPerRow * rows);
    QByteArray out = hex("1d7630");
    out += mode;
    out += char(bytesPerRow & 0xFF);
    out += char(bytesPerRow >> 8);
    out += char(rows & 0xFF);
    out += char(rows >> 8);
    return out + data;
}

// The leftmost dot is the highest bit of its byte. With 2 bytes per row, x=9 and y=1 reads byte
// 1*2+1=3 and tests mask 0x40. The caller must keep x inside the row, since a larger x reads into
// the next one.
bool dotSet(const QByteArray &data, int bytesPerRow, int x, int y) {
    return uchar(data[y * bytesPerRow + x / 8]) & (0x80 >> (x % 8));
}

// Connects, sends and waits until the printer has it all.
void send(PrinterSimulator &printer, QTcpSocket &client, const QByteArray &bytes) {
    client.connectToHost(printer.address(), printer.port());
    QVERIFY(client.waitForConnected(2000));
    client.write(bytes);
    // waitForBytesWritten also returns false when nothing is left to write, so an already empty
    // buffer counts as success. A failing QVERIFY returns from this helper only; the calling test
    // goes on running.
    QVERIFY(client.waitForBytesWritten(2000) || client.bytesToWrite() == 0);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row.
class PrinterSimulatorTest : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void paperLayout_data();
    void paperLayout();
    void receiptOverTcp();
    void statusAnswer_data();
    void statusAnswer();
    void faultMode_data();
    void faultMode();
    void connectionsKeptApart();
};

void PrinterSimulatorTest::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // Descriptions give raster width in dots, so 2 bytes become 16 and 3 bytes become 24.
    QTest::newRow("ticket") << hex("1b40") + band(2, 1, hex("f00f")) + band(3, 2, hex("ffffff000000")) +
                                   hex("1b6402 1d564200")
                            << QStringList{"init", "raster 16x1", "raster 24x2", "feed_lines 2", "cut partial feed 0"};
    // A line feed ends a text run and is reported as its own command, so the blank line shows up
    // as a second lf with no text before it.
    QTest::newRow("notice text") << hex("1b40") + "QIRO PRINT JOB\nUnsupported\n\n" + hex("1d5600")
                                 << QStringList{
                                        "init",    "text \"QIRO PRINT JOB\"", "lf", "text \"Unsupported\"", "lf", "lf",
                                        "cut full"};
    // Each letter here takes two bytes, so the byte-at-a-time pass splits every letter across two
    // feeds and must still give one text command.
    QTest::newRow("utf8 text") << QByteArray("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85\x0a")
                               << QStringList{QString::fromUtf8("text \"سلام\""), "lf"};
    // Parameters count the same as a number or as an ASCII digit: 0x32 is '2' and gives align 2,
    // 0x30 is '0' and gives emphasis 0.
    QTest::newRow("styles") << hex("1b6101 1b6132 1b4501 1b4530 1d2111")
                            << QStringList{"align 1", "align 2", "emphasis 1", "emphasis 0", "char_size 0x11"};
    // 00 and 30 are full cuts, 01 and 31 partial ones. 41 and 42 take one more byte, the feed
    // before the cut, so 41 05 is a full cut after 5.
    QTest::newRow("cuts") << hex("1d5600 1d5601 1d5630 1d5631 1d564105 1d564200")
                          << QStringList{"cut full",    "cut partial",     "cut full",
                                         "cut partial", "cut full feed 5", "cut partial feed 0"};
    QTest::newRow("feeds") << hex("1b6403 1b4a28 0d 0a") << QStringList{"feed_lines 3", "feed_dots 40", "cr", "lf"};
    QTest::newRow("status requests") << hex("100401 100404 1d7201 1d7231")
                                     << QStringList{"dle_eot 1", "dle_eot 4", "gs_r 1", "gs_r 1"};
    // An unknown command must still consume the right number of bytes, or its parameters would
    // turn into text. ESC p takes three parameters, and the final A shows that decoding resumes
    // cleanly afterwards.
    QTest::newRow("unknown") << hex("00 1b700019fa 1b7a 1d7a") + "A"
                             << QStringList{"unknown 00", "unknown 1B 70 00 19 FA", "unknown 1B 7A", "unknown 1D 7A",
                                            "text \"A\""};
    // The description keeps the size as sent and adds the mode; the enlargement happens only when
    // the band is laid out on paper.
    QTest::newRow("double density raster") << band(1, 1, hex("80"), 3) << QStringList{"raster 8x1 m=3"};
    // The header announces 2*3=6 data bytes but only 4 follow, so all 12 bytes come back as one
    // truncated command.
    QTest::newRow("raster cut off") << hex("1d763000 0200 0300 ffffffff")
                                    << QStringList{"unknown 1D 76 30 00 02 00 03 00 FF FF FF FF truncated"};
    QTest::newRow("cut cut off") << hex("1b40 1d5642") << QStringList{"init", "unknown 1D 56 42 truncated"};
}

// Same commands whether the stream arrives whole or a byte at a time, and no byte is lost.
void PrinterSimulatorTest::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);

    const QList<EscPosCommand> whole = EscPosDecoder::decodeAll(bytes);
    QCOMPARE(describeAll(whole), expected);

    EscPosDecoder decoder;
    QList<EscPosCommand> chunked;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        chunked += decoder.feed(bytes.mid(i, 1));
    // An unfinished command or a text run at the end of the stream is still pending here, because
    // more bytes could extend it. Without finish() the last text of the "unknown" row would be
    // missing.
    chunked += decoder.finish();
    QCOMPARE(describeAll(chunked), expected);

    QByteArray joined;
    for (const auto &c : chunked) {
        // Offsets count from the start of the stream, not of the chunk. Each must equal the bytes
        // joined so far, which rules out gaps and overlaps between commands.
        QCOMPARE(c.offset, joined.size());
        joined += c.bytes;
    }
    QCOMPARE(joined, bytes);
}

void PrinterSimulatorTest::paperLayout_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QSize>>("tickets");
    QTest::addColumn<QSize>("uncut");

    const QByteArray dot1 = band(1, 1, hex("80"));
    const QByteArray dot2 = band(1, 2, hex("8080"));
    // The height adds up as 2 band rows, 24 for the line feed, 10 for the dot feed and 2*24=48 for
    // the two-line feed, 84 in all.
    QTest::newRow("line and dot feeds") << dot2 + hex("0a 1b4a0a 1b6402 1d5600") << QList<QSize>{{8, 2 + 24 + 10 + 48}}
                                        << QSize();
    // The cut's own feed belongs to the ticket being cut: 1 band row plus 5 gives 6.
    QTest::newRow("feed then cut") << dot1 + hex("1d564105") << QList<QSize>{{8, 6}} << QSize();
    // Mode 3 doubles both directions, so 8x2 dots become 16x4.
    QTest::newRow("quadruple density") << band(1, 2, hex("8080"), 3) + hex("1d5600") << QList<QSize>{{16, 4}}
                                       << QSize();
    QTest::newRow("widest band sets width")
        << band(2, 1, hex("ffff")) + dot1 + hex("1d5601") << QList<QSize>{{16, 2}} << QSize();
    // Width is worked out per ticket, so the second one is 8 wide although the first was 16. What
    // follows the last cut stays in uncut().
    QTest::newRow("two tickets and a rest") << band(2, 1, hex("ffff")) + hex("1d5600") + dot2 + hex("1d5600") + dot1
                                            << QList<QSize>{{16, 1}, {8, 2}} << QSize(8, 1);
    QTest::newRow("text only") << QByteArray("HI\n") + hex("1d5600") << QList<QSize>{{PaperRoll::kDefaultWidthDots, 24}}
                               << QSize();
    QTest::newRow("double height text") << hex("1d2101") + "HI\n" + hex("1d5600")
                                        << QList<QSize>{{PaperRoll::kDefaultWidthDots, 48}} << QSize();
    // Text reaches the paper only with its line feed, so init discards the pending HI. The cut
    // still yields a ticket, a null one.
    QTest::newRow("init drops unprinted text")
        << QByteArray("HI") + hex("1b40 1d5600") << QList<QSize>{QSize()} << QSize();
}

void PrinterSimulatorTest::paperLayout() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QSize>, tickets);
    QFETCH(QSize, uncut);

    PaperRoll paper;
    for (const auto &c : EscPosDecoder::decodeAll(bytes))
        paper.apply(c);
    QList<QSize> sizes;
    // A null QImage reports size 0x0 while a default QSize is -1x-1, so null images are mapped to
    // QSize() to match the table.
    for (const auto &t : paper.tickets())
        sizes << (t.isNull() ? QSize() : t.size());
    QCOMPARE(sizes, tickets);
    QCOMPARE(paper.uncut().isNull() ? QSize() : paper.uncut().size(), uncut);
}

// Init, two bands of different widths, a feed and a cut, sent over TCP: the
// command list is exact and the ticket holds the bands dot for dot.
void PrinterSimulatorTest::receiptOverTcp() {
    const QByteArray a = hex("f00f 8001 ffff");              // 16 dots x 3 rows
    const QByteArray b = hex("aa5501 000000 ffffff 123456"); // 24 dots x 4 rows
    const QByteArray stream = hex("1b40") + band(2, 3, a) + band(3, 4, b) + hex("1b6402 1d564200");

    PrinterSimulator printer;
    // The spy must exist before anything is sent, or an early cut would go unrecorded.
    QSignalSpy cuts(&printer, &PrinterSimulator::ticketCut);
    QTcpSocket client;
    send(printer, client, stream);
    QVERIFY(printer.waitForCut(1));

    QCOMPARE(describeAll(printer.commands()),
             (QStringList{"init", "raster 16x3", "raster 24x4", "feed_lines 2", "cut partial feed 0"}));
    QCOMPARE(printer.connections().value(0).bytes, stream);

    const QList<QImage> tickets = printer.tickets();
    // This check also guards the index below, since a failed QCOMPARE leaves the test before
    // tickets[0] is read.
    QCOMPARE(tickets.size(), 1);
    const QImage ticket = tickets[0];
    QCOMPARE(ticket.size(), QSize(24, 3 + 4 + 2 * PaperRoll::kLineHeightDots));
    // Rows 0 to 2 come from band a, rows 3 to 6 from band b, and the fed lines below are white.
    // The x < 16 guard keeps the area right of the narrower band white: without it, x=16 at y=0
    // would read a[2], the first byte of the next row.
    for (int y = 0; y < ticket.height(); ++y) {
        for (int x = 0; x < ticket.width(); ++x) {
            bool black = false;
            if (y < 3)
                black = x < 16 && dotSet(a, 2, x, y);
            else if (y < 7)
                black = dotSet(b, 3, x, y - 3);
            QVERIFY2(qGray(ticket.pixel(x, y)) == (black ? 0 : 255),
                     qPrintable(QStringLiteral("dot %1,%2").arg(x).arg(y)));
        }
    }

    // QImage equality also depends on the pixel format, and a PNG may load in another one, hence
    // the conversion. The whole paper equals the ticket because there is just one and nothing
    // follows its cut.
    QCOMPARE(QImage::fromData(printer.paperPng(), "PNG").convertToFormat(QImage::Format_Grayscale8), ticket);
    QTemporaryDir dir;
    QVERIFY(printer.savePng(dir.filePath("paper.png")));
    QCOMPARE(QImage(dir.filePath("paper.png")).convertToFormat(QImage::Format_Grayscale8), ticket);
    // Polling keeps the event loop running, so the check holds even if the signal reaches the spy
    // after waitForCut has returned.
    QTRY_COMPARE(cuts.size(), 1);
    QCOMPARE(cuts[0][0].toInt(), 0);
}

void PrinterSimulatorTest::statusAnswer_data() {
    using C = PrinterSimulator::Condition;
    QTest::addColumn<C>("condition");
    // -1 means no override; other values are sent as the status byte.
    QTest::addColumn<int>("override");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("answer");

    // 0x12 is the base of the DLE EOT answers, and conditions add bits to it: 0x08 for the offline
    // printer (0x1A), 0x20 for the paper-out cause (0x32), 0x04 for the open cover (0x16).
    QTest::newRow("ready printer") << C::Ready << -1 << hex("100401") << 0x12;
    QTest::newRow("ready roll") << C::Ready << -1 << hex("100404") << 0x12;
    QTest::newRow("paper out printer") << C::PaperOut << -1 << hex("100401") << 0x1A;
    QTest::newRow("paper out cause") << C::PaperOut << -1 << hex("100402") << 0x32;
    // Paper out includes the near-end bits: 0x12 + 0x0C + 0x60 = 0x7E, while near end alone gives
    // 0x1E.
    QTest::newRow("paper out roll") << C::PaperOut << -1 << hex("100404") << 0x7E;
    QTest::newRow("near end roll") << C::PaperNearEnd << -1 << hex("100404") << 0x1E;
    QTest::newRow("cover open printer") << C::CoverOpen << -1 << hex("100401") << 0x1A;
    QTest::newRow("cover open cause") << C::CoverOpen << -1 << hex("100402") << 0x16;
    // GS r answers carry no 0x12 base, so a ready printer sends a plain zero byte, which is still
    // a reply.
    QTest::newRow("gs r ready") << C::Ready << -1 << hex("1d7201") << 0x00;
    QTest::newRow("gs r paper out") << C::PaperOut << -1 << hex("1d7231") << 0x0F;
    QTest::newRow("override") << C::Ready << 0x55 << hex("100404") << 0x55;
}

void PrinterSimulatorTest::statusAnswer() {
    QFETCH(PrinterSimulator::Condition, condition);
    QFETCH(int, override);
    QFETCH(QByteArray, request);
    QFETCH(int, answer);

    PrinterSimulator printer;
    printer.setCondition(condition);
    if (override >= 0) printer.setStatusOverride(quint8(override));
    QTcpSocket client;
    send(printer, client, request);
    // The reply may already have been buffered during the waits in send(). waitForReadyRead waits
    // for new data only, so the buffer is checked first.
    QVERIFY(client.bytesAvailable() > 0 || client.waitForReadyRead(2000));
    const QByteArray reply = client.readAll();
    QCOMPARE(reply, QByteArray(1, char(answer)));
    QCOMPARE(printer.connections().value(0).answered, reply);
}

void PrinterSimulatorTest::faultMode_data() {
    using M = PrinterSimulator::Mode;
    QTest::addColumn<M>("mode");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<qint64>("payload");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<qint64>("recorded"); // -1: no connection reached the printer

    const qint64 small = 64 * 1024;
    // Must exceed what the socket buffers on both ends can absorb; otherwise the client would get
    // rid of all its bytes and a stall would look like "accepted".
    const qint64 huge = 32 * 1024 * 1024;
    QTest::newRow("normal") << M::Normal << qint64(0) << small << "accepted" << small;
    QTest::newRow("stall at once") << M::Stall << qint64(0) << huge << "stalled" << qint64(0);
    QTest::newRow("stall after 100") << M::Stall << qint64(100) << huge << "stalled" << qint64(100);
    QTest::newRow("close after 100") << M::CloseEarly << qint64(100) << small << "closed" << qint64(100);
    QTest::newRow("close at once") << M::CloseEarly << qint64(0) << small << "closed" << qint64(0);
    QTest::newRow("reset") << M::Reset << qint64(0) << small << "closed" << qint64(0);
    QTest::newRow("refuse") << M::Refuse << qint64(0) << small << "refused" << qint64(-1);
    QTest::newRow("blackhole") << M::Blackhole << qint64(0) << small << "hangs" << qint64(-1);
}

// Each fault as a plain TCP client sees it; afterwards the printer recovers on the same port.
void PrinterSimulatorTest::faultMode() {
    QFETCH(PrinterSimulator::Mode, mode);
    QFETCH(qint64, after);
    QFETCH(qint64, payload);
    QFETCH(QString, outcome);
    QFETCH(qint64, recorded);

    PrinterSimulator printer;
    const quint16 port = printer.port();
    printer.setMode(mode, after);

    QTcpSocket client;
    client.connectToHost(printer.address(), port);
    QString seen;
    // An unexpected error ends up in seen as its text, so the failing comparison shows the cause.
    if (!client.waitForConnected(1000)) {
        // The printer runs on its own thread: a reset can land before the
        // client has seen its connect complete. The printer took the connection.
        seen = printer.connectionCount() > 0                               ? "closed"
               : client.error() == QAbstractSocket::ConnectionRefusedError ? "refused"
               : client.error() == QAbstractSocket::SocketTimeoutError     ? "hangs"
                                                                           : client.errorString();
    } else {
        client.write(QByteArray(payload, 'A'));
        QDeadlineTimer deadline(1500);
        // A false result from a 50 ms wait is no failure here. The loop ends when the buffer is
        // empty, the connection is gone or the deadline has passed.
        while (!deadline.hasExpired() && client.state() == QAbstractSocket::ConnectedState && client.bytesToWrite() > 0)
            client.waitForBytesWritten(50);
        // The state is tested first, so a lost connection counts as closed whatever is left to
        // write. With all bytes handed over, a close may still be on its way, hence the last 300
        // ms wait.
        if (client.state() != QAbstractSocket::ConnectedState)
            seen = "closed";
        else if (client.bytesToWrite() > 0)
            seen = "stalled";
        else
            seen = client.waitForDisconnected(300) ? "closed" : "accepted";
    }
    QCOMPARE(seen, outcome);

    if (recorded < 0) {
        QCOMPARE(printer.connectionCount(), 0);
    } else {
        QVERIFY(printer.waitForConnections(1));
        QVERIFY(printer.waitForBytes(recorded));
        const PrinterConnection c = printer.connections().value(0);
        // Equality shows that the printer took no more than its limit, for example 100 bytes out
        // of 64 KiB.
        QCOMPARE(c.bytes.size(), recorded);
        if (outcome == "closed") {
            // Has to run before client.abort() below, while the printer is the only side that has
            // ended the connection.
            QVERIFY(printer.waitForClosed(1));
            QVERIFY(!printer.connections().value(0).closedByPeer);
        }
    }

    // abort() drops the unsent bytes, up to 32 MiB after a stall, instead of trying to flush them.
    client.abort();
    printer.reset();
    QCOMPARE(printer.mode(), PrinterSimulator::Mode::Normal);
    QCOMPARE(printer.connectionCount(), 0);
    QTcpSocket again;
    send(printer, again, hex("1b40"));
    QVERIFY(printer.waitForBytes(2));
    QCOMPARE(printer.port(), port);
}

void PrinterSimulatorTest::connectionsKeptApart() {
    PrinterSimulator printer;
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(printer.address(), printer.port());
    QVERIFY(first.waitForConnected(2000));
    // Waiting for the first connection before opening the second fixes the order of the records,
    // so index 0 below is the first client.
    QVERIFY(printer.waitForConnections(1));
    second.connectToHost(printer.address(), printer.port());
    QVERIFY(second.waitForConnected(2000));
    QVERIFY(printer.waitForConnections(2));

    // Interleaved writes must not mix in the records.
    second.write(hex("1b40") + "second");
    QVERIFY(second.waitForBytesWritten(2000));
    first.write(hex("1b40") + "first\n");
    QVERIFY(first.waitForBytesWritten(2000));
    // Completes a line that was begun before the other client wrote. With shared decoder state,
    // the two texts would run together.
    second.write(hex("0a1d5600"));
    QVERIFY(second.waitForBytesWritten(2000));
    QVERIFY(printer.waitForCut(1));
    first.disconnectFromHost();
    second.disconnectFromHost();
    // Once both connections have closed, their records are complete and can be compared byte for
    // byte.
    QVERIFY(printer.waitForClosed(2));

    const QList<PrinterConnection> connections = printer.connections();
    QCOMPARE(connections.size(), 2);
    QCOMPARE(connections[0].bytes, hex("1b40") + "first\n");
    QCOMPARE(describeAll(connections[0].commands), (QStringList{"init", "text \"first\"", "lf"}));
    QCOMPARE(connections[1].bytes, hex("1b40") + "second" + hex("0a1d5600"));
    QCOMPARE(describeAll(connections[1].commands), (QStringList{"init", "text \"second\"", "lf", "cut full"}));
    for (const auto &c : connections) {
        QVERIFY(c.closedByPeer);
        QVERIFY(c.openedAt <= c.closedAt);
    }
    QVERIFY(connections[0].openedAt <= connections[1].openedAt);
    // Cuts are counted across the whole printer, and only the second client sent one.
    QCOMPARE(printer.cutCount(), 1);
}

// Runs on a core application without a GUI, so no display is needed; QImage works without one. The
// moc include is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PrinterSimulatorTest)
#include "printer_simulator_test.moc"

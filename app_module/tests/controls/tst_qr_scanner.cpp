/*
 * Tests scanning at two levels. The decoding test runs a rendered code through a fake camera's
 * frame path and waits for the detected signal. The dialog tests skip decoding: they replace the
 * scanner factory, let the dialog create its scanner, then inject detections, torch failures or a
 * missing camera through the fake. Results are read from the pending task of show(), or from the
 * dialog itself when it was opened with open().
 */
#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "../components/sheet_test_util.h"
#include "../components/test_async.h"
#include "common/fonts/fonts.h"
#include "core/platform/camera/fake_barcode_scanner.h"
#include "core/platform/haptics/haptic_feedback.h"
#include "core/theme/app_theme.h"
#include "qr_test_util.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"

using namespace qiro::app;

namespace {
// Every scanner the dialog makes is a fake the test can reach.
struct FakeScanners {
    // The dialog owns the scanner, so this only watches it. QPointer turns null when the scanner
    // is deleted, which lets a test see that the camera was released.
    QPointer<FakeBarcodeScanner> last;
    // Copied into each scanner as it is made, so it has to be set before the dialog opens.
    QString unavailable;
    FakeScanners() {
        // The factory captures `this`, so the destructor removes it before the object goes away.
        BarcodeScanner::setFactory([this] {
            auto s = std::make_unique<FakeBarcodeScanner>();
            s->unavailableReason = unavailable;
            last = s.get();
            return s;
        });
    }
    ~FakeScanners() { BarcodeScanner::setFactory({}); }
};

// Builds one detection event. A nullopt entry is a code without readable text, while an empty list
// is an event with no codes at all.
BarcodeCapture capture(std::initializer_list<std::optional<QString>> codes) {
    BarcodeCapture c;
    for (const auto &t : codes)
        c.barcodes.append(ScannedCode{t});
    return c;
}
} // namespace

class TestQrScanner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // libqrencode draws the code, the fake camera feeds the PNG file through
    // the frame path, zbar reads it back.
    void decodesRenderedCodeThroughFramePath_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("pairing link") << "https://qiro.app/pair?code=ab12cd";
        QTest::newRow("persian text") << QStringLiteral("کد نمایشگر ۴۲");
    }
    void decodesRenderedCodeThroughFramePath() {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString file = dir.filePath("code.png");
        QVERIFY(renderQrCode(text).save(file));
        FakeBarcodeScanner scanner;
        QSignalSpy spy(&scanner, &BarcodeScanner::detected);
        scanner.start();
        QVERIFY(scanner.feedImageFile(file));
        QVERIFY(!scanner.lastFrame().isNull());
        // Decoding finishes after feedImageFile() has returned, so the result needs a running
        // event loop to arrive.
        QVERIFY(spy.wait(10000));
        const auto got = spy.first().first().value<BarcodeCapture>();
        QCOMPARE(got.barcodes.size(), 1);
        QCOMPARE(got.barcodes.first().rawValue, std::optional<QString>(text));
        // The same code still in view is not reported again; after it left
        // the view it is.
        QVERIFY(scanner.feedImageFile(file));
        // The decode must be over before the count is checked; otherwise 1 would hold merely
        // because the second result had not come yet.
        QTRY_VERIFY(!scanner.isDecoding());
        QCOMPARE(spy.size(), 1);
        QImage blank(200, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        // A frame without a code tells the scanner that the code has left the view. It is decoded
        // to the end before the code is fed again, so the two frames can't overlap.
        scanner.processFrame(blank);
        QTRY_VERIFY(!scanner.isDecoding());
        QVERIFY(scanner.feedImageFile(file));
        QTRY_COMPARE(spy.size(), 2);
    }

    void dialogAcceptsFirstUsableCode_data() {
        QTest::addColumn<QList<BarcodeCapture>>("detections");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces only ignored, then trimmed")
            << QList<BarcodeCapture>{capture({QStringLiteral("   ")}), capture({QStringLiteral("  AB12  ")})} << "AB12";
        QTest::newRow("two codes: the first")
            << QList<BarcodeCapture>{capture({QStringLiteral("ONE"), QStringLiteral("TWO")})} << "ONE";
        QTest::newRow("no text, empty, then a code")
            << QList<BarcodeCapture>{capture({std::nullopt}), capture({}), capture({QStringLiteral("X")})} << "X";
        QTest::newRow("later codes ignored")
            << QList<BarcodeCapture>{capture({QStringLiteral("FIRST")}), capture({QStringLiteral("SECOND")})}
            << "FIRST";
    }
    void dialogAcceptsFirstUsableCode() {
        QFETCH(QList<BarcodeCapture>, detections);
        QFETCH(QString, expected);
        FakeScanners fakes;
        ScopedFakeHaptics haptics;
        SheetTestWindow win(800);
        auto pending = startTask(AppQrScannerDialog::show(&win.w, QStringLiteral("اسکن کد کیوآر نمایشگر")));
        // The scanner may not exist yet right after show(), so the pointer is tested before the
        // state.
        QTRY_VERIFY(fakes.last && fakes.last->state() == BarcodeScanner::State::running);
        // The detections are sent back to back with no wait between them, so SECOND reaches a
        // dialog that has already taken FIRST.
        for (const auto &d : detections)
            fakes.last->emitDetection(d);
        QTRY_VERIFY(pending->done);
        QCOMPARE(*pending->value, std::optional<QString>(expected));
        // Exactly one impact: ignored detections, before or after the accepted one, must not add
        // another.
        QCOMPARE(haptics.fake.calls, QStringList{"mediumImpact"});
    }

    void closingGivesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("barrier") << "barrier";
        QTest::newRow("escape") << "escape";
    }
    void closingGivesNothing() {
        QFETCH(QString, how);
        FakeScanners fakes;
        SheetTestWindow win(800);
        auto pending = startTask(AppQrScannerDialog::show(&win.w, QStringLiteral("اسکن")));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        QVERIFY(route);
        // Waits until the dialog is fully open, so that clicks on the button and barrier hit their
        // final positions.
        QTRY_COMPARE(route->animationValue(), 1.0);
        auto *dialog = route->findChild<AppQrScannerDialog *>();
        if (how == "close")
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        else if (how == "barrier")
            clickBarrier(route);
        else
            QTest::keyClick(route, Qt::Key_Escape);
        QTRY_VERIFY(pending->done);
        QVERIFY(!pending->value->has_value());
        QTRY_VERIFY(fakes.last.isNull()); // the camera went away with the dialog
    }

    void cardHeightLimit_data() {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("limit");
        // The limit is not a fixed share of the window: 390 is 78% of 500, while 520 is 65% of
        // 800.
        QTest::newRow("500 high: 390") << 500 << 390;
        QTest::newRow("800 high: 520") << 800 << 520;
    }
    void cardHeightLimit() {
        QFETCH(int, windowHeight);
        QFETCH(int, limit);
        QCOMPARE(AppQrScannerDialog::maxCardHeight(windowHeight), limit);
        FakeScanners fakes;
        SheetTestWindow win(1280, windowHeight);
        // open() returns the route and not a task, so the test has to pop it itself.
        QiroModalRoute *route = AppQrScannerDialog::open(&win.w, new AppQrScannerDialog(QStringLiteral("اسکن")));
        QTRY_COMPARE(route->animationValue(), 1.0);
        // The limit is an upper bound and the card may be smaller. It is measured after the
        // animation, at its final size.
        QVERIFY(route->contentGeometry().height() <= limit);
        QVERIFY(route->contentGeometry().width() <= 480);
        route->pop();
    }

    void torchMarkFollowsTheCall() {
        FakeScanners fakes;
        SheetTestWindow win(800);
        auto *dialog = new AppQrScannerDialog(QStringLiteral("اسکن"));
        QiroModalRoute *route = AppQrScannerDialog::open(&win.w, dialog);
        QTRY_VERIFY(fakes.last);
        // No real torch on the fake: the mark still flips with the call.
        QTest::mouseClick(dialog->torchButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog->torchOn());
        QCOMPARE(fakes.last->torchCalls, 1);
        fakes.last->torchFails = true;
        QTest::mouseClick(dialog->torchButton(), Qt::LeftButton);
        // Waiting for the second call proves that the failing request was made. The mark is on
        // from before, so checking it alone would pass even if the click did nothing.
        QTRY_COMPARE(fakes.last->torchCalls, 2);
        QVERIFY(dialog->torchOn()); // an error leaves the mark as it was
        route->pop();
    }

    void unavailableCameraShowsTheErrorView() {
        FakeScanners fakes;
        // Set before the dialog opens, because the factory hands the reason over when it makes the
        // scanner.
        fakes.unavailable = QStringLiteral("no camera");
        SheetTestWindow win(800);
        auto *dialog = new AppQrScannerDialog(QStringLiteral("اسکن"));
        QiroModalRoute *route = AppQrScannerDialog::open(&win.w, dialog);
        QTRY_VERIFY(dialog->cameraView()->showsError());
        QVERIFY(route->isVisible()); // stays open until closed
        route->pop();
    }

    // The first argument is the progress from 0 to 1, the second the length swept. The centre
    // moves linearly over 76% of it: at 0.5 it stands at 12% + 38% = 50%, which is 100 of 200.
    void laserSweepsBetween12And88Percent() {
        QCOMPARE(ScannerCameraView::laserCentre(0, 100), 12.0);
        QCOMPARE(ScannerCameraView::laserCentre(1, 100), 88.0);
        QCOMPARE(ScannerCameraView::laserCentre(0.5, 200), 100.0);
    }
};

QTEST_MAIN(TestQrScanner)
#include "tst_qr_scanner.moc"

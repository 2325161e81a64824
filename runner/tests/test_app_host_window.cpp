// The runner's host window on its own: caption geometry, the caption colour
// the app asks for, hover reports, bring-to-front and the session's end.
#include "app_host_window.h"
#include "single_instance.h"

#include <QProcess>
#include <QtTest>

using qiro::common::MethodResult;
using qiro::common::NativeMessenger;
using qiro::runner::AppHostWindow;
using Hit = AppHostWindow::Hit;

// Lets QtTest carry a Hit through its data table, in addColumn and QFETCH.
Q_DECLARE_METATYPE(AppHostWindow::Hit)

class TestAppHostWindow : public QObject {
    Q_OBJECT
private slots:
    void captionHitTest_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<Hit>("hit");
        // A 1280 wide client: close 1234..1279, maximize 1188..1233, minimize 1142..1187.
        QTest::newRow("close, right end") << QPoint(1279, 0) << 1.0 << Hit::close;
        // y 35 is the last row of the 36 high strip; "below the strip" tests 36, the first row
        // outside it.
        QTest::newRow("close, left end") << QPoint(1234, 35) << 1.0 << Hit::close;
        QTest::newRow("maximize") << QPoint(1233, 10) << 1.0 << Hit::maximize;
        QTest::newRow("maximize, left end") << QPoint(1188, 10) << 1.0 << Hit::maximize;
        QTest::newRow("minimize") << QPoint(1142, 10) << 1.0 << Hit::minimize;
        QTest::newRow("caption") << QPoint(1141, 10) << 1.0 << Hit::caption;
        QTest::newRow("caption, left") << QPoint(0, 0) << 1.0 << Hit::caption;
        QTest::newRow("below the strip") << QPoint(1250, 36) << 1.0 << Hit::outside;
        // x 1290 lies beyond the close button's right end, so no button matches and the strip's
        // default answer remains.
        QTest::newRow("past the right") << QPoint(1290, 10) << 1.0 << Hit::caption;
        // At 150 %: a 54 high strip and 69 wide buttons.
        QTest::newRow("150%, strip") << QPoint(1250, 53) << 1.5 << Hit::close;
        QTest::newRow("150%, below") << QPoint(1250, 54) << 1.5 << Hit::outside;
        // x 1210 is the last column of maximize, as close starts at 1280 - 69 = 1211.
        QTest::newRow("150%, maximize") << QPoint(1280 - 70, 5) << 1.5 << Hit::maximize;
        // x 1141 is the last column of minimize, as maximize starts at 1280 - 138 = 1142.
        QTest::newRow("150%, minimize") << QPoint(1280 - 139, 5) << 1.5 << Hit::minimize;
    }
    void captionHitTest() {
        QFETCH(QPoint, point);
        QFETCH(qreal, scale);
        QFETCH(Hit, hit);
        // The width is fixed at 1280, and every x in the table is chosen for it.
        QCOMPARE(AppHostWindow::captionHitTest(point, 1280, scale), hit);
    }

    // The steps share one window and build on each other: the last checks rely on the dark flag
    // set by the call before them.
    void titleBarColourCall() {
        NativeMessenger messenger;
        AppHostWindow window(messenger);
        // Sends from the app's end of the messenger, so the channel name and the handler
        // registered by the constructor are tested along with the method itself.
        auto call = [&](const QString &method, const QVariant &args) {
            return messenger.app().invokeMethod(QStringLiteral("qiro/native_window"), method, args);
        };
        // Not a map: success, nothing changes.
        QVERIFY(call(QStringLiteral("setTitleBarColor"), QStringLiteral("x")).ok());
        QVERIFY(!window.captionColor() && !window.captionDark());
        QVERIFY(call(QStringLiteral("setTitleBarColor"),
                     QVariantMap{{"backgroundColor", qint64(0x112233)}, {"isDark", true}})
                    .ok());
        QCOMPARE(*window.captionColor(), QColor(0x11, 0x22, 0x33));
        QCOMPARE(*window.captionDark(), true);
        // A non-boolean dark flag is ignored; a non-integer colour counts as 0.
        QVERIFY(call(QStringLiteral("setTitleBarColor"), QVariantMap{{"backgroundColor", "red"}, {"isDark", 1}}).ok());
        // "red" is text, so the colour becomes 0, and black replaces the earlier 0x112233.
        QCOMPARE(*window.captionColor(), QColor(Qt::black));
        // The number 1 is an int and not a bool, so the earlier true stays.
        QCOMPARE(*window.captionDark(), true);
        QCOMPARE(call(QStringLiteral("maximize"), {}).kind, MethodResult::Kind::notImplemented);
    }

    void hoverIsReportedOncePerChange() {
        NativeMessenger messenger;
        AppHostWindow window(messenger);
        auto *content = new QWidget(&window);
        // Without tracking, Qt delivers move events only while a mouse button is held.
        content->setMouseTracking(true);
        // The central widget fills the window, so positions in content are also window positions.
        window.setCentralWidget(content);
        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList reports;
        messenger.app().setMethodCallHandler(QStringLiteral("qiro/native_window"),
                                             [&](const QString &method, const QVariant &args) {
                                                 reports << method + u':' + args.toMap().value("button").toString();
                                                 return MethodResult::success();
                                             });
        QTest::mouseMove(content, QPoint(1260, 10)); // close
        QTest::mouseMove(content, QPoint(1200, 10)); // maximize
        // Both 1200 and 1210 lie in maximize's 1188..1233, so the name is unchanged and nothing is
        // sent.
        QTest::mouseMove(content, QPoint(1210, 12)); // still maximize
        QTest::mouseMove(content, QPoint(600, 300)); // the page
        // The move to the page has already set "none", so this Leave must add no second report.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&window, &leave);
        // Four moves and one Leave give three reports, one for each real change.
        QCOMPARE(reports, (QStringList{"onHoverChanged:close", "onHoverChanged:maximize", "onHoverChanged:none"}));
    }

    void bringToFrontRestoresWithoutStayingOnTop_data() {
        QTest::addColumn<bool>("minimized");
        QTest::newRow("hidden in the tray") << false;
        QTest::newRow("minimised") << true;
    }
    void bringToFrontRestoresWithoutStayingOnTop() {
        QFETCH(bool, minimized);
        NativeMessenger messenger;
        AppHostWindow window(messenger);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Hidden and minimised are different states: show() alone brings back the first, while the
        // second also needs its minimised bit cleared.
        if (minimized)
            window.showMinimized();
        else
            window.hide();
        window.bringToFront();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The native window keeps flags of its own, so they are checked besides the widget's.
        QVERIFY(!window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // Hiding the window in the tray and closing some other window leave the
    // program running; the main window's own close ends it.
    void onlyTheMainWindowsCloseEndsTheProgram() {
        // The probe runs as a separate process because the close it tests quits its application,
        // which would disturb this test's own event loop.
        QProcess probe;
        auto env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the probe open its windows without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(RUNNER_CLOSE_PROBE), {});
        // Longer than the probe's own limit of 5000 ms, after which it exits with 3. A close that
        // fails to end the loop therefore shows up as "ended 3" in the output and not as a timeout
        // here.
        QVERIFY(probe.waitForFinished(15000));
        const QByteArray out = probe.readAllStandardOutput();
        // The window was hidden by its close and the event loop went on, as the next line of
        // output confirms.
        QVERIFY2(out.contains("hidden=1"), out.constData());
        QVERIFY2(out.contains("alive after another window closed"), out.constData());
        QVERIFY2(out.contains("ended 0"), out.constData());
        QCOMPARE(probe.exitCode(), 0);
    }

    void shutdownIsSentOnce() {
        NativeMessenger messenger;
        AppHostWindow window(messenger);
        // No handler in the app: the runner ends the program itself.
        QVERIFY(!window.requestServicingShutdown());
        // A second window is needed because the first has used up its single request, even though
        // nobody answered it.
        AppHostWindow other(messenger);
        int shutdowns = 0;
        messenger.app().setMethodCallHandler(QStringLiteral("qiro/windows_servicing"),
                                             [&](const QString &method, const QVariant &) {
                                                 if (method == QLatin1String("shutdown")) ++shutdowns;
                                                 return MethodResult::success();
                                             });
        // True means that a handler was there to take the request; the runner then gives the app
        // time to finish instead of quitting at once.
        QVERIFY(other.requestServicingShutdown());
        QVERIFY(!other.requestServicingShutdown());
        // The refused second request must not reach the app at all, so the handler has counted one
        // call.
        QCOMPARE(shutdowns, 1);
    }

    void secondaryWindowStart_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("secondary");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("pop-up") << QStringList{"multi_window", "1", "{}"} << true;
        // The comparison is exact, so other letter case makes it an ordinary start.
        QTest::newRow("letter case") << QStringList{"Multi_Window", "1"} << false;
        // Only the first argument is looked at; the same word further on has no effect.
        QTest::newRow("second argument") << QStringList{"--minimized", "multi_window"} << false;
    }
    void secondaryWindowStart() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, secondary);
        QCOMPARE(qiro::runner::isSecondaryWindowStart(arguments), secondary);
    }
};

// Creates the application object before the tests run; the window's constructor needs it to
// install its event filter.
QTEST_MAIN(TestAppHostWindow)
#include "test_app_host_window.moc"

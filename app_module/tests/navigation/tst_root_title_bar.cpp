// Loads the real app module the way the runner does and drives the title bar
// it puts on the frameless host window.
#include "qiro_test_paths.h"
#include <QAbstractButton>
#include <QLibrary>
#include <QMainWindow>
#include <QtTest>

#include "qiro/app_entry.h"

// The single slot runs as one sequence on one window, so a failed check ends the test and the
// later steps do not run.
class TestRootTitleBar : public QObject {
    Q_OBJECT
private slots:
    void titleBarDrivesTheHostWindow() {
        // The library is loaded by path at run time, so a load failure shows up as the loader's
        // own error text.
        QLibrary library(qiro_test_paths::binDir() + QStringLiteral("/data/libapp.so"));
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        // The cast is unchecked: the exported symbol must have exactly the signature of
        // QiroAppMainFn. A symbol that is not found resolves to null, which the next check
        // catches.
        auto entry = reinterpret_cast<QiroAppMainFn>(library.resolve(kQiroAppEntrySymbol));
        QVERIFY(entry);
        QMainWindow window;
        window.resize(1280, 800);
        QiroAppHost host{kQiroAppAbiVersion, &window};
        QCOMPARE(entry(&host, 0, nullptr), 0);
        // Checked before show(), because the entry call itself has to set the flag; changing
        // window flags later would hide a visible window.
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QWidget *bar = window.findChild<QWidget *>(QStringLiteral("desktop_title_bar"));
        QVERIFY(bar);
        QCOMPARE(bar->mapTo(&window, QPoint(0, 0)).y(), 0);
        auto *maximize = window.findChild<QAbstractButton *>(QStringLiteral("desktop_title_bar_maximize"));
        auto *close = window.findChild<QAbstractButton *>(QStringLiteral("desktop_title_bar_close"));
        QVERIFY(maximize && close);
        // In the right-to-left app the window buttons stay at the right end.
        QVERIFY(close->mapTo(&window, QPoint(close->width(), 0)).x() >= window.width() - 1);

        maximize->setFocus(Qt::TabFocusReason);
        QTest::keyClick(maximize, Qt::Key_Space);
        // Window state may change some turns after the key press, so the state and the tooltip are
        // polled.
        QTRY_VERIFY(window.isMaximized());
        QTRY_COMPARE(maximize->toolTip(), QStringLiteral("بازگردانی"));
        QTest::keyClick(maximize, Qt::Key_Space);
        QTRY_VERIFY(!window.isMaximized());

        // Closing comes last because it hides the window the earlier steps need.
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestRootTitleBar)
#include "tst_root_title_bar.moc"

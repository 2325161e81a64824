#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>
#include <QtWidgets>

#include "common/fonts/fonts.h"
#include "core/platform/window/window_manager.h"
#include "core/theme/app_theme.h"
#include "shared/components/title_bar/desktop_title_bar.h"

using namespace qiro::app;

namespace {

struct Bar {
    QWidget root;
    FakeWindowManager wm;
    DesktopTitleBar *bar;
    explicit Bar(DesktopTitleBar::Platform platform = DesktopTitleBar::Platform::linuxDesktop,
                 QString workspace = QStringLiteral("شعبه ونک")) {
        root.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&root, AppTheme::light());
        auto *l = new QVBoxLayout(&root);
        l->setContentsMargins(0, 0, 0, 0);
        bar = new DesktopTitleBar(wm, QStringLiteral("Qiro Vendor"), std::move(workspace), platform, &root);
        l->addWidget(bar);
        l->addStretch(1);
        root.resize(800, 200);
        root.show();
        QTest::qWaitForWindowExposed(&root);
    }
};

} // namespace

class TestTitleBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qiro::common::fonts::registerFonts(); }

    // Tab reaches each window button; Space and Enter press it.
    void keyboard() {
        Bar b;
        b.root.activateWindow();
        b.bar->minimizeButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(b.bar->minimizeButton()->hasFocus());
        QTest::keyClick(b.bar->minimizeButton(), Qt::Key_Space);
        QTRY_COMPARE(b.wm.calls, QStringList({QStringLiteral("minimize")}));
        // Minimized: the same button restores.
        QTest::keyClick(b.bar->minimizeButton(), Qt::Key_Return);
        QTRY_COMPARE(b.wm.calls.last(), QStringLiteral("restore"));

        QTest::keyClick(b.bar->minimizeButton(), Qt::Key_Tab);
        QVERIFY(b.bar->maximizeButton()->hasFocus());
        QTest::keyClick(b.bar->maximizeButton(), Qt::Key_Space);
        QTRY_COMPARE(b.wm.calls.last(), QStringLiteral("maximize"));
        QVERIFY(b.bar->isMaximized());
        QTest::keyClick(b.bar->maximizeButton(), Qt::Key_Enter);
        QTRY_COMPARE(b.wm.calls.last(), QStringLiteral("unmaximize"));

        QTest::keyClick(b.bar->maximizeButton(), Qt::Key_Tab);
        QVERIFY(b.bar->closeButton()->hasFocus());
        QTest::keyClick(b.bar->closeButton(), Qt::Key_Space);
        QTRY_VERIFY(b.wm.closed);
    }

    void dragAndDoubleClick() {
        Bar b;
        QTest::mousePress(b.bar->dragArea(), Qt::LeftButton);
        QCOMPARE(b.wm.calls, QStringList({QStringLiteral("startDragging")}));
        QTest::mouseDClick(b.bar->dragArea(), Qt::LeftButton);
        QVERIFY(b.wm.calls.contains(QStringLiteral("maximize")));
        QVERIFY(b.bar->isMaximized());
        QTest::mouseDClick(b.bar->dragArea(), Qt::LeftButton);
        QVERIFY(!b.bar->isMaximized());
    }

    // Changes the system makes show on the maximize button.
    void followsSystemMaximize() {
        Bar b;
        QCOMPARE(b.bar->maximizeButton()->toolTip(), QStringLiteral("بزرگ کردن"));
        b.wm.systemSetMaximized(true);
        QVERIFY(b.bar->isMaximized());
        QCOMPARE(b.bar->maximizeButton()->toolTip(), QStringLiteral("بازگردانی"));
        b.wm.systemSetMaximized(false);
        QCOMPARE(b.bar->maximizeButton()->toolTip(), QStringLiteral("بزرگ کردن"));
    }

    void hoverReport() {
        Bar b;
        b.bar->handleNativeWindowCall(QStringLiteral("onHoverChanged"),
                                      {{QStringLiteral("button"), QStringLiteral("close")}});
        QCOMPARE(b.bar->hoveredButton(), QStringLiteral("close"));
        QCOMPARE(b.bar->rebuildCount(), 1);
        b.bar->handleNativeWindowCall(QStringLiteral("onHoverChanged"),
                                      {{QStringLiteral("button"), QStringLiteral("close")}});
        QCOMPARE(b.bar->rebuildCount(), 1); // the same report twice: no rebuild
        b.bar->handleNativeWindowCall(QStringLiteral("setTitleBarColor"),
                                      {{QStringLiteral("button"), QStringLiteral("minimize")}});
        QCOMPARE(b.bar->hoveredButton(), QStringLiteral("close"));
        b.bar->handleNativeWindowCall(QStringLiteral("onHoverChanged"), {});
        QCOMPARE(b.bar->hoveredButton(), QStringLiteral("none"));
    }

    // Right to left app, left to right bar: buttons at the right end, the
    // title group at the left; a blank workspace shows nothing.
    void layoutAndWorkspace() {
        Bar b;
        QCOMPARE(b.bar->height(), DesktopTitleBar::kHeight);
        QVERIFY(b.bar->closeButton()->geometry().right() >= b.bar->width() - 2);
        QVERIFY(b.bar->minimizeButton()->x() < b.bar->maximizeButton()->x());
        QVERIFY(b.bar->workspaceLabel()->x() < b.bar->dragArea()->x());
        QVERIFY(b.bar->workspaceLabel()->isVisible());
        Bar blank(DesktopTitleBar::Platform::linuxDesktop, QStringLiteral("   "));
        QVERIFY(!blank.bar->workspaceLabel()->isVisible());
        Bar other(DesktopTitleBar::Platform::other);
        QCOMPARE(other.bar->height(), 0);
        Bar mac(DesktopTitleBar::Platform::macDesktop);
        QVERIFY(mac.bar->closeButton()->x() < mac.bar->dragArea()->x());
        QTest::mouseClick(mac.bar->maximizeButton(), Qt::LeftButton);
        QCOMPARE(mac.wm.calls.last(), QStringLiteral("maximize"));
    }

    void edges() {
        const QSize s(800, 600);
        QCOMPARE(WindowManager::edgesAt({2, 300}, s), Qt::Edges(Qt::LeftEdge));
        QCOMPARE(WindowManager::edgesAt({799, 599}, s), Qt::Edges(Qt::RightEdge | Qt::BottomEdge));
        QCOMPARE(WindowManager::edgesAt({400, 300}, s), Qt::Edges());
    }

    // The real window manager on a real (offscreen) window.
    void qtWindowManager() {
        QWidget window;
        QtWindowManager wm(&window);
        QSignalSpy max(&wm, &WindowManager::maximized);
        QSignalSpy unmax(&wm, &WindowManager::unmaximized);
        window.show();
        wm.maximize();
        QTRY_VERIFY(wm.isMaximized());
        QTRY_COMPARE(max.count(), 1);
        wm.unmaximize();
        QTRY_COMPARE(unmax.count(), 1);
        wm.close();
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestTitleBar)
#include "tst_title_bar.moc"

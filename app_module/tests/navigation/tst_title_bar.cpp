/*
 * Drives the desktop title bar through keyboard, mouse, native hover reports and theme changes,
 * mostly against a fake window manager that records each request by name. Requests flow from the
 * bar to the manager, while state changes made by the system flow back and must show on the
 * maximize button. The real window manager gets tests of its own for edge detection, resize
 * cursors and state signals. The colour test swaps a global animation setting and must put it back
 * before it ends.
 */
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>
#include <QtWidgets>

#include "common/fonts/fonts.h"
#include "core/platform/window/window_manager.h"
#include "core/theme/app_theme.h"
#include "shared/components/title_bar/desktop_title_bar.h"
#include "shared/responsive/app_animation_settings.h"

using namespace qiro::app;

namespace {

// A shown window with a title bar on top, ready to use once constructed. The bar belongs to root
// through Qt's parent ownership, so nothing here deletes it.
struct Bar {
    QWidget root;
    FakeWindowManager wm;
    DesktopTitleBar *bar;
    explicit Bar(DesktopTitleBar::Platform platform = DesktopTitleBar::Platform::linuxDesktop,
                 QString workspace = QStringLiteral("شعبه ونک")) {
        // Set on the root before the bar exists, so the bar has to fix its own direction instead
        // of inheriting this one.
        root.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&root, AppTheme::light());
        auto *l = new QVBoxLayout(&root);
        l->setContentsMargins(0, 0, 0, 0);
        bar = new DesktopTitleBar(wm, QStringLiteral("Qiro Vendor"), std::move(workspace), platform, &root);
        l->addWidget(bar);
        // The stretch takes the spare height, so the bar keeps its own height at the top of a
        // window 200 high.
        l->addStretch(1);
        root.resize(800, 200);
        root.show();
        // Focus, visibility and geometry checks need a window that is really on screen.
        QTest::qWaitForWindowExposed(&root);
    }
};

} // namespace

class TestTitleBar : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots, so label sizes come from the app's fonts throughout.
    void initTestCase() { qiro::common::fonts::registerFonts(); }

    // Tab reaches each window button; Space and Enter press it.
    void keyboard() {
        Bar b;
        // A widget reports focus only while its window is active.
        b.root.activateWindow();
        b.bar->minimizeButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(b.bar->minimizeButton()->hasFocus());
        QTest::keyClick(b.bar->minimizeButton(), Qt::Key_Space);
        // The whole list is compared here, which also shows that building the bar and focusing a
        // button sent no request.
        QTRY_COMPARE(b.wm.calls, QStringList({QStringLiteral("minimize")}));
        // Minimized: the same button restores.
        QTest::keyClick(b.bar->minimizeButton(), Qt::Key_Return);
        QTRY_COMPARE(b.wm.calls.last(), QStringLiteral("restore"));

        // Tab order follows the visual order: minimize, maximize, close.
        QTest::keyClick(b.bar->minimizeButton(), Qt::Key_Tab);
        QVERIFY(b.bar->maximizeButton()->hasFocus());
        QTest::keyClick(b.bar->maximizeButton(), Qt::Key_Space);
        QTRY_COMPARE(b.wm.calls.last(), QStringLiteral("maximize"));
        QVERIFY(b.bar->isMaximized());
        // Key_Enter is the keypad key and Key_Return, used above, the main one; the buttons must
        // answer both.
        QTest::keyClick(b.bar->maximizeButton(), Qt::Key_Enter);
        QTRY_COMPARE(b.wm.calls.last(), QStringLiteral("unmaximize"));

        QTest::keyClick(b.bar->maximizeButton(), Qt::Key_Tab);
        QVERIFY(b.bar->closeButton()->hasFocus());
        QTest::keyClick(b.bar->closeButton(), Qt::Key_Space);
        QTRY_VERIFY(b.wm.closed);
    }

    void dragAndDoubleClick() {
        Bar b;
        // The press alone starts the drag; no release is sent.
        QTest::mousePress(b.bar->dragArea(), Qt::LeftButton);
        QCOMPARE(b.wm.calls, QStringList({QStringLiteral("startDragging")}));
        QTest::mouseDClick(b.bar->dragArea(), Qt::LeftButton);
        // The presses inside a simulated double click can record more drags, so the order and
        // number of calls are left open.
        QVERIFY(b.wm.calls.contains(QStringLiteral("maximize")));
        QVERIFY(b.bar->isMaximized());
        QTest::mouseDClick(b.bar->dragArea(), Qt::LeftButton);
        QVERIFY(!b.bar->isMaximized());
    }

    // Changes the system makes show on the maximize button.
    void followsSystemMaximize() {
        Bar b;
        QCOMPARE(b.bar->maximizeButton()->toolTip(), QStringLiteral("بزرگ کردن"));
        // The change comes from the window manager without a request from the bar, so state and
        // tooltip can only follow through its notification.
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
        // Another method name with a valid button argument: it must be ignored, so the hover stays
        // on close.
        b.bar->handleNativeWindowCall(QStringLiteral("setTitleBarColor"),
                                      {{QStringLiteral("button"), QStringLiteral("minimize")}});
        QCOMPARE(b.bar->hoveredButton(), QStringLiteral("close"));
        // A report without a button means the pointer has left them all.
        b.bar->handleNativeWindowCall(QStringLiteral("onHoverChanged"), {});
        QCOMPARE(b.bar->hoveredButton(), QStringLiteral("none"));
    }

    // Right to left app, left to right bar: buttons at the right end, the
    // title group at the left; a blank workspace shows nothing.
    void layoutAndWorkspace() {
        Bar b;
        QCOMPARE(b.bar->height(), DesktopTitleBar::kHeight);
        // right() is x + width - 1, so a button flush with the end gives bar width - 1. The check
        // allows one more pixel.
        QVERIFY(b.bar->closeButton()->geometry().right() >= b.bar->width() - 2);
        QVERIFY(b.bar->minimizeButton()->x() < b.bar->maximizeButton()->x());
        QVERIFY(b.bar->workspaceLabel()->x() < b.bar->dragArea()->x());
        QVERIFY(b.bar->workspaceLabel()->isVisible());
        // Only spaces: the label must test the trimmed text, not just whether the string is empty.
        Bar blank(DesktopTitleBar::Platform::linuxDesktop, QStringLiteral("   "));
        QVERIFY(!blank.bar->workspaceLabel()->isVisible());
        // On a platform that is not one of the desktop ones the bar takes no space at all.
        Bar other(DesktopTitleBar::Platform::other);
        QCOMPARE(other.bar->height(), 0);
        Bar mac(DesktopTitleBar::Platform::macDesktop);
        // Here the buttons sit before the drag area, at the left, and still send their requests
        // through the same manager.
        QVERIFY(mac.bar->closeButton()->x() < mac.bar->dragArea()->x());
        QTest::mouseClick(mac.bar->maximizeButton(), Qt::LeftButton);
        QCOMPARE(mac.wm.calls.last(), QStringLiteral("maximize"));
    }

    void edges() {
        const QSize s(800, 600);
        QCOMPARE(WindowManager::edgesAt({2, 300}, s), Qt::Edges(Qt::LeftEdge));
        // Position 799, 599 is the last pixel of an 800 by 600 window, and both edges are reported
        // together as a corner.
        QCOMPARE(WindowManager::edgesAt({799, 599}, s), Qt::Edges(Qt::RightEdge | Qt::BottomEdge));
        QCOMPARE(WindowManager::edgesAt({400, 300}, s), Qt::Edges());
    }

    // The mouse over an edge or a corner of the frameless window shows the
    // matching resize cursor; elsewhere, and on a maximized window, none.
    void edgeCursor_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("shape");
        QTest::newRow("left") << QPoint(2, 300) << int(Qt::SizeHorCursor);
        QTest::newRow("right") << QPoint(797, 300) << int(Qt::SizeHorCursor);
        QTest::newRow("top") << QPoint(400, 0) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << QPoint(400, 596) << int(Qt::SizeVerCursor);
        QTest::newRow("top left") << QPoint(1, 1) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom right") << QPoint(799, 599) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top right") << QPoint(798, 3) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom left") << QPoint(4, 595) << int(Qt::SizeBDiagCursor);
        QTest::newRow("just inside") << QPoint(5, 5) << int(Qt::ArrowCursor);
        QTest::newRow("middle") << QPoint(400, 300) << int(Qt::ArrowCursor);
    }
    void edgeCursor() {
        QFETCH(QPoint, pos);
        QFETCH(int, shape);
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        // The label covers the whole window, so the widget below the pointer gets no move events
        // without a pressed button. The cursor must therefore not depend on them.
        auto *child = new QLabel(QStringLiteral("content"), &window); // a widget that does not track the mouse
        child->setGeometry(window.rect());
        window.resize(800, 600);
        child->resize(800, 600);
        // Declared after the window it points to, so it is destroyed first.
        auto wm = std::make_unique<QtWindowManager>(&window);
        wm->enableEdgeResize();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Sends the move to the native window object rather than to a widget, with no button held.
        // sendEvent() returns after delivery, so the cursor can be checked at once.
        const auto moveTo = [&window](QPoint local) {
            QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(window.mapToGlobal(local)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.windowHandle(), &move);
        };
        moveTo(pos);
        QCOMPARE(int(wm->edgeCursor()), shape);
        if (shape == Qt::ArrowCursor) {
            // Override cursors form a stack for the whole application; null means it is empty.
            QVERIFY(!QGuiApplication::overrideCursor());
            return;
        }
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(int(QGuiApplication::overrideCursor()->shape()), shape);
        // Back to the middle: the override goes, and only ours was pushed.
        moveTo({400, 300});
        QCOMPARE(int(wm->edgeCursor()), int(Qt::ArrowCursor));
        // Had the edge pushed the cursor twice, a single removal would leave one behind and this
        // would fail.
        QVERIFY(!QGuiApplication::overrideCursor());
        // Leaving the window from an edge takes it off too.
        moveTo(pos);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window.windowHandle(), &leave);
        QVERIFY(!QGuiApplication::overrideCursor());
        // A maximized window has no edges to drag.
        wm->maximize();
        QTRY_VERIFY(wm->isMaximized());
        // The same point gives the top left resize cursor in the normal state, so only the
        // maximized state can explain the arrow.
        moveTo({1, 1});
        QCOMPARE(int(wm->edgeCursor()), int(Qt::ArrowCursor));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A theme switch moves the bar's colours over 200 ms; the window buttons'
    // hover colours over 100 ms. With animations off both jump.
    void coloursAnimate() {
        FakeAnimationSettings motion;
        AppAnimationSettings::setCurrent(&motion);
        // The setting is a global pointer to the local motion object. The guard is declared after
        // motion, so it clears the pointer first; the bar, declared later still, is gone by then.
        auto restore = qScopeGuard([] { AppAnimationSettings::setCurrent(nullptr); });
        Bar b;
        const QColor light = AppTheme::light().scaffoldBackground, dark = AppTheme::dark().scaffoldBackground;
        QCOMPARE(b.bar->shownBackground(), light);
        AppTheme::apply(&b.root, AppTheme::dark());
        QVariantAnimation *surface = b.bar->surfaceAnimation();
        QCOMPARE(surface->duration(), DesktopTitleBar::kSurfaceMs);
        // Paused and stepped by hand, so the colours depend on the set time and not on how fast
        // the test runs.
        surface->pause();
        surface->setCurrentTime(0);
        QCOMPARE(b.bar->shownBackground().rgba(), light.rgba());
        surface->setCurrentTime(100);
        // Halfway through, at 100 of 200 ms, the colour must be a true mix and equal neither end.
        QVERIFY(b.bar->shownBackground() != light && b.bar->shownBackground() != dark);
        surface->setCurrentTime(200);
        QCOMPARE(b.bar->shownBackground().rgba(), dark.rgba());
        // This constructor ignores any alpha in the number, so the half opacity is set separately.
        QColor darkBorder(0x384950);
        darkBorder.setAlphaF(0.5);
        QCOMPARE(b.bar->shownBorder().rgba(), darkBorder.rgba());

        b.bar->handleNativeWindowCall(QStringLiteral("onHoverChanged"),
                                      {{QStringLiteral("button"), QStringLiteral("close")}});
        // The hover animation is a named child of the button and is looked up after the report
        // that starts it.
        auto *hover =
            b.bar->closeButton()->findChild<QVariantAnimation *>(QStringLiteral("desktop_title_bar_button_hover"));
        QVERIFY(hover);
        QCOMPARE(hover->duration(), 100);
        hover->pause();
        hover->setCurrentTime(50);
        // Half of the 100 ms gives about 0.5; the tolerance absorbs rounding.
        QVERIFY(qAbs(DesktopTitleBar::buttonHoverAmount(b.bar->closeButton()) - 0.5) < 0.01);
        hover->setCurrentTime(100);
        QCOMPARE(DesktopTitleBar::buttonHoverAmount(b.bar->closeButton()), 1.0);

        // From here on no time is stepped and nothing is awaited: the new values must be in place
        // as soon as each call returns.
        motion.setDisabled(true);
        AppTheme::apply(&b.root, AppTheme::light());
        QCOMPARE(b.bar->shownBackground().rgba(), light.rgba());
        // The empty report clears the hover, so the amount drops from 1.0 straight to 0.0.
        b.bar->handleNativeWindowCall(QStringLiteral("onHoverChanged"), {});
        QCOMPARE(DesktopTitleBar::buttonHoverAmount(b.bar->closeButton()), 0.0);
    }

    // The real window manager on a real (offscreen) window.
    void qtWindowManager() {
        QWidget window;
        QtWindowManager wm(&window);
        // Both spies are attached before the window is shown, so a stray signal during show()
        // would raise the counts.
        QSignalSpy max(&wm, &WindowManager::maximized);
        QSignalSpy unmax(&wm, &WindowManager::unmaximized);
        window.show();
        wm.maximize();
        QTRY_VERIFY(wm.isMaximized());
        // Exactly one signal per change, even if the platform reports the state more than once
        // before the check.
        QTRY_COMPARE(max.count(), 1);
        wm.unmaximize();
        QTRY_COMPARE(unmax.count(), 1);
        wm.close();
        // close() acts at once, so this check needs no polling.
        QVERIFY(!window.isVisible());
    }
};

// Generates main(). The include after it brings in the meta-object code, needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestTitleBar)
#include "tst_title_bar.moc"

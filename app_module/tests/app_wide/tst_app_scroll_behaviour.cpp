/*
 * Checks that starting the app's root view gives plain scroll areas a gliding wheel and mouse
 * dragging. The behaviour must be absent first and present once the window runs; an ordinary
 * QScrollArea made after that is then scrolled by one wheel notch and by a drag.
 */
#include "harness/app_window_harness.h"
#include "shared/responsive/qiro_scroll_controller.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

using namespace qiro::app;
using namespace apptest;

class TestAppScrollBehaviour : public QObject {
    Q_OBJECT
private slots:
    // The root view puts the behaviour on the application: a plain scroll
    // view made anywhere afterwards glides on the wheel and follows a mouse drag.
    void theRootViewInstallsIt() {
        QVERIFY(!qApp->findChild<QiroAppScrollBehavior *>(QString(), Qt::FindDirectChildrenOnly));
        Harness h;
        WindowRun run(h);
        QVERIFY(qApp->findChild<QiroAppScrollBehavior *>(QString(), Qt::FindDirectChildrenOnly));

        QScrollArea area;
        auto *content = new QWidget;
        content->setFixedSize(600, 5000);
        area.setWidget(content);
        area.resize(700, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QWheelEvent wheel(QPointF(50, 50), area.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Marks the event as coming from the window system. It then goes through notify(), because
        // sendEvent() would clear the mark.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(area.viewport(), &wheel);
        const SmoothScrollPosition *glide = QiroAppScrollBehavior::wrapperPosition(&area);
        QVERIFY(glide->pendingTarget());
        // The target is known at once, while the bar gets there over time, hence the retrying
        // check that follows.
        QCOMPARE(*glide->pendingTarget(), 100.0);
        QTRY_COMPARE(area.verticalScrollBar()->value(), 100);

        QWindow *window = area.windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(300, 300));
        for (int y = 280; y >= 100; y -= 20)
            QTest::mouseMove(window, QPoint(300, y));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(300, 100));
        // The bar stood at 100. The drag expects 180 more, the distance from the first move at y =
        // 280 to the last at y = 100; the first 20 pixels after the press at 300 do not count.
        QCOMPARE(area.verticalScrollBar()->value(), 100 + 180);
    }
};

QTEST_MAIN(TestAppScrollBehaviour)
#include "tst_app_scroll_behaviour.moc"

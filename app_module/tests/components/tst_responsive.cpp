/*
 * Tests how the interface adapts to its width and how it scrolls: the width classes, the centred
 * container, eased wheel steps, and the app-wide behaviour that adds wheel easing and drag
 * scrolling to ordinary scroll areas. Wheel tests pass invented timestamps, since the size of a
 * step depends on the time between events. Mouse drags go through the QWindow rather than to a
 * widget, so that application-wide handling sees them as it sees real input. Tests that rely on
 * the app-wide behaviour call install themselves, and repeated calls return the same value, so no
 * test depends on an earlier one for it.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "core/theme/app_theme.h"
#include "shared/components/app_reorderable_list_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/app_responsive_container.h"
#include "shared/responsive/qiro_scroll_controller.h"
#include "shared/widgets/app_card.h"

using namespace qiro::app;

namespace {
// A view that zooms on the wheel and pans both ways in its own viewport filter.
class OwnPointerFilter : public QObject {
public:
    // Watches the viewport rather than the area, because a scroll area receives its wheel and
    // mouse input there. The area is borrowed and must outlive its use in the filter.
    explicit OwnPointerFilter(QScrollArea *area) : area_(area) { area->viewport()->installEventFilter(this); }
    int wheels = 0;

protected:
    // Returning true consumes the event, so the scroll area's own handling does not run for wheel,
    // press or move. Releases fall through to the default. me is meaningful only in the two mouse
    // cases.
    bool eventFilter(QObject *, QEvent *e) override {
        auto *me = static_cast<QMouseEvent *>(e);
        switch (e->type()) {
        case QEvent::Wheel: ++wheels; return true;
        case QEvent::MouseButtonPress: last_ = me->globalPosition().toPoint(); return true;
        case QEvent::MouseMove: {
            // Moves by the distance since the last event, on both axes. The distance is subtracted
            // so that the content follows the pointer: 15 to the left raises the horizontal value
            // by 15.
            const QPoint by = me->globalPosition().toPoint() - last_;
            last_ = me->globalPosition().toPoint();
            area_->horizontalScrollBar()->setValue(area_->horizontalScrollBar()->value() - by.x());
            area_->verticalScrollBar()->setValue(area_->verticalScrollBar()->value() - by.y());
            return true;
        }
        default: return false;
        }
    }

private:
    QScrollArea *area_;
    QPoint last_;
};

// Counts the releases that reach a widget and returns false, so the widget still handles them
// itself.
class ReleaseCounter : public QObject {
public:
    explicit ReleaseCounter(QWidget *w) { w->installEventFilter(this); }
    int releases = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonRelease) ++releases;
        return false;
    }
};
} // namespace

class TestResponsive : public QObject {
    Q_OBJECT
private slots:
    // Each limit belongs to the wider class: 600 is already tablet, 1024 desktop and 1440 wide.
    // The fractional rows make sure widths are not rounded up, since 599.9 must stay mobile.
    void breakpoints_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("value");
        QTest::newRow("599.9") << 599.9 << true << false << "mobile";
        QTest::newRow("600") << 600.0 << false << false << "tablet";
        QTest::newRow("1023.9") << 1023.9 << false << false << "tablet";
        QTest::newRow("1024") << 1024.0 << false << true << "desktop";
        QTest::newRow("1440") << 1440.0 << false << true << "wide";
        // Ordered comparisons with NaN are false, so this row fixes the side on which an undefined
        // width falls: the narrow one.
        QTest::newRow("NaN") << std::nan("") << true << false << "mobile";
    }
    void breakpoints() {
        QFETCH(double, width);
        QFETCH(bool, compact);
        QFETCH(bool, desktop);
        QFETCH(QString, value);
        QCOMPARE(AppBreakpoints::isCompact(width), compact);
        // Must be the exact opposite of isCompact, for NaN too, so that a layout choosing between
        // the two always finds one that applies.
        QCOMPARE(AppBreakpoints::isTabletOrDesktop(width), !compact);
        QCOMPARE(AppBreakpoints::isDesktop(width), desktop);
        QCOMPARE(AppBreakpoints::value<QString>(width, "mobile", "tablet", "desktop", "wide"), value);
    }

    // Below the maximum of 1408 the child fills the container. Above it the child keeps 1408 and
    // is centred: at 1920 it starts at (1920 - 1408) / 2 = 256.
    void containerWidth() {
        auto *child = new QLabel(QStringLiteral("x"));
        AppResponsiveContainer c(child, 1408);
        c.show();
        c.resize(1000, 100);
        QCOMPARE(child->width(), 1000);
        c.resize(1920, 100);
        QCOMPARE(child->width(), 1408);
        QCOMPARE(child->x(), (1920 - 1408) / 2);
    }

    // The second argument of pointerScroll is the event time in milliseconds. Steps add to the
    // pending target, not to the offset currently shown, so quick notches are not lost while an
    // animation is still running.
    void wheelSmoothing() {
        QScrollArea area;
        auto *content = new QWidget;
        content->setFixedSize(200, 5000);
        area.setWidget(content);
        area.resize(200, 400);
        area.show();
        auto *ctl = new QiroScrollController(&area, 300);
        // The initial offset given to the controller must be in effect at once, as the first
        // target of 400 is 300 + 100.
        QCOMPARE(area.verticalScrollBar()->value(), 300);
        SmoothScrollPosition *pos = ctl->position();
        pos->pointerScroll(100, 10000); // long after the last event: 1.0x
        QCOMPARE(*pos->pendingTarget(), 400.0);
        pos->pointerScroll(100, 10100); // 100 ms later: 1.25x from the pending target
        // 400 + 100 * 1.25 = 525.
        QCOMPARE(*pos->pendingTarget(), 525.0);
        QCOMPARE(pos->lastAnimationMs(), 220);
        pos->pointerScroll(400, 10400);
        // A step of 400 has further to go and gets a longer animation, 264 ms against 220 ms.
        QCOMPARE(pos->lastAnimationMs(), 264);
        // A drag clears the pending target: the next step starts from the offset.
        pos->drag();
        QVERIFY(!pos->pendingTarget());
        // Read instead of assumed, since the drag stops the animation wherever it happens to be.
        const int now = area.verticalScrollBar()->value();
        pos->pointerScroll(10, 20000);
        QCOMPARE(*pos->pendingTarget(), double(now + 10));
        // The pending target is cleared when the animation arrives, so its absence is the sign
        // that the final offset can be read.
        QTRY_VERIFY(!pos->pendingTarget());
        QCOMPARE(area.verticalScrollBar()->value(), now + 10);
        // Clamped at the end of the range.
        pos->pointerScroll(1e6, 30000);
        // The target itself is limited, not just the scroll bar. Otherwise a step back would first
        // have to work off the distance beyond the end.
        QCOMPARE(*pos->pendingTarget(), double(area.verticalScrollBar()->maximum()));
    }

    // A time of 50 lies within 150 ms of zero. If the absence of an earlier event were stored as
    // time 0, this first step would count as a quick follow-up and give 125 instead of 100.
    void firstNotchIsPlain() {
        QScrollArea area;
        auto *content = new QWidget;
        content->setFixedSize(200, 5000);
        area.setWidget(content);
        area.resize(200, 400);
        auto *ctl = new QiroScrollController(&area);
        // Event clocks may start near zero: the first step still moves by delta.
        ctl->position()->pointerScroll(100, 50);
        QCOMPARE(*ctl->position()->pendingTarget(), 100.0);
        ctl->position()->pointerScroll(100, 250); // 200 ms later: plain again
        QCOMPARE(*ctl->position()->pendingTarget(), 200.0);
    }

    // The range is 0 to 1000 and a positive delta scrolls towards the end. Having 0.5 or less left
    // in that direction counts as being there already, so 999.5 is declined and 999.4 accepted.
    // Only the side being scrolled to matters: 1000 still accepts a step up.
    void wrapperRules_data() {
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("trackpad");
        QTest::addColumn<bool>("smooth");
        QTest::addColumn<bool>("handled");
        QTest::newRow("plain") << 100.0 << 50.0 << false << false << true;
        QTest::newRow("trackpad") << 100.0 << 50.0 << true << false << false;
        QTest::newRow("smooth position") << 100.0 << 50.0 << false << true << false;
        QTest::newRow("zero") << 0.0 << 50.0 << false << false << false;
        QTest::newRow("at the end") << 100.0 << 999.5 << false << false << false;
        QTest::newRow("0.6 from the end") << 100.0 << 999.4 << false << false << true;
        QTest::newRow("up at the start") << -100.0 << 0.5 << false << false << false;
        QTest::newRow("up from the end") << -100.0 << 1000.0 << false << false << true;
    }
    void wrapperRules() {
        QFETCH(double, delta);
        QFETCH(double, value);
        QFETCH(bool, trackpad);
        QFETCH(bool, smooth);
        QFETCH(bool, handled);
        QCOMPARE(QiroAppScrollBehavior::canHandle(delta, value, 0, 1000, trackpad, smooth), handled);
        // Minimum and maximum are equal here, so even a proper wheel step is declined.
        QVERIFY(!QiroAppScrollBehavior::canHandle(100, 0, 0, 0, false, false)); // nothing to scroll
    }

    // Areas without a controller glide in windows 600+ wide; narrow windows
    // and areas with a controller are left alone.
    void appBehaviour() {
        QiroAppScrollBehavior::install();
        QCOMPARE(QiroAppScrollBehavior::install(), QiroAppScrollBehavior::install());
        QWidget win;
        win.resize(700, 400);
        auto *area = new QScrollArea(&win);
        area->setGeometry(0, 0, 700, 400);
        auto *content = new QWidget;
        content->setFixedSize(600, 5000);
        area->setWidget(content);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        // Builds a wheel event of a plain mouse: no pixel delta and no scroll phase, with 120 per
        // notch. A negative angle scrolls down, so positive notches raise the offset. Setting the
        // timestamp controls the gap between events without waiting.
        auto wheel = [&](int notches, ulong ts) {
            QWheelEvent e(QPointF(50, 50), area->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            e.setTimestamp(ts);
            QApplication::sendEvent(area->viewport(), &e);
        };
        wheel(1, 1000);
        // Fetched after the first wheel event and then kept, so the later checks follow the same
        // position object.
        SmoothScrollPosition *pos = QiroAppScrollBehavior::wrapperPosition(area);
        QCOMPARE(*pos->pendingTarget(), 100.0);
        wheel(1, 1100); // within 150 ms: 1.25x from the target
        // 100 + 100 * 1.25 = 225. The next event has the same timestamp, so its gap is 0 and only
        // the plain 100 is added, giving 325.
        QCOMPARE(*pos->pendingTarget(), 225.0);
        wheel(1, 1100); // 0 ms: plain
        QCOMPARE(*pos->pendingTarget(), 325.0);
        QTRY_VERIFY(!pos->pendingTarget());
        QCOMPARE(area->verticalScrollBar()->value(), 325);
        // A press forgets the target.
        wheel(1, 5000);
        QTest::mousePress(area->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!pos->pendingTarget());
        QTest::mouseRelease(area->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        // Narrow window: the toolkit's own jump.
        win.resize(599, 400);
        area->resize(599, 400);
        area->verticalScrollBar()->setValue(0);
        wheel(1, 9000);
        // The position object still exists after the window has become narrow, but it must not
        // take the step. The offset has changed right after the event, without an animation.
        QVERIFY(!pos->pendingTarget());
        QVERIFY(area->verticalScrollBar()->value() > 0);
    }

    // A view that opts out keeps its own wheel (in the middle of its range too)
    // and its diagonal drag.
    void ownPointerOptOut() {
        // Both properties are needed, as one keeps the wheel and the other the mouse drag. The
        // content is larger than the area in both directions, so that a diagonal pan can show on
        // both bars.
        QiroAppScrollBehavior::install();
        QWidget win;
        win.resize(700, 400);
        auto *area = new QScrollArea(&win);
        area->setGeometry(0, 0, 400, 400);
        auto *content = new QWidget;
        content->setFixedSize(2000, 3000);
        area->setWidget(content);
        area->setProperty(kKeepsMouseDragProperty, true);
        area->setProperty(kKeepsWheelProperty, true);
        OwnPointerFilter own(area);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        area->horizontalScrollBar()->setValue(500);
        area->verticalScrollBar()->setValue(500);
        // From 500 there is room both ways, so neither step could be ignored merely for being at
        // an end. One step down and one up might cancel out in the offset, which is why the events
        // seen by the filter are counted as well.
        for (int notches : {1, -1}) {
            QWheelEvent e(QPointF(50, 50), area->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &e);
        }
        QCOMPARE(own.wheels, 2);
        QCOMPARE(area->verticalScrollBar()->value(), 500);
        // The window handle exists only once the window has been created, so it is read after
        // show.
        QWindow *window = win.windowHandle();
        const QPoint start = area->viewport()->mapTo(&win, QPoint(200, 200));
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(window, start + QPoint(-60, -100) * i / 4);
        QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(-60, -100));
        // Four moves of (-15, -25) add up to (-60, -100), giving 500 + 60 and 500 + 100. No
        // movement is lost to a drag threshold, and neither axis is locked.
        QCOMPARE(area->horizontalScrollBar()->value(), 560);
        QCOMPARE(area->verticalScrollBar()->value(), 600);
    }

    // A drag that turns into a pan swallows the real release, so the pressed
    // widget gets one when the pan starts: a reorder item held on a machine
    // with a short start-drag distance is never lifted mid-scroll, and a
    // pressable card around a strip stops being pressed (and its long press).
    void panEndsThePress_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("reorder item, start-drag distance 4") << "reorder";
        QTest::newRow("pressable card around a strip") << "card";
    }
    void panEndsThePress() {
        QFETCH(QString, fixture);
        QiroAppScrollBehavior::install();
        // The start-drag distance is global to the application. The guard restores it on every way
        // out, including the early return of a failed check, so later tests do not run with 4.
        const int distance = QApplication::startDragDistance();
        QApplication::setStartDragDistance(4);
        auto restore = qScopeGuard([distance] { QApplication::setStartDragDistance(distance); });
        QWidget win;
        AppTheme::apply(&win, AppTheme::light());
        win.resize(700, 400);
        QAbstractScrollArea *area = nullptr;
        QWidget *pressed = nullptr;    // where the press lands
        QWidget *keepsPress = nullptr; // what must see a release
        AppReorderableListView *list = nullptr;
        AppCard *card = nullptr;
        QPoint move;
        // A list of 20 rows of 60 in a height of 400 can pan vertically. The move of -36 arrives
        // in steps of 6, so already the first step is longer than the start-drag distance of 4.
        if (fixture == "reorder") {
            list = new AppReorderableListView(&win);
            list->setContentPadding({0, 0, 0, 0});
            list->setItems(20, [](int) {
                auto *w = new QWidget;
                w->setFixedHeight(60);
                return w;
            });
            list->setGeometry(0, 0, 400, 400);
            area = list;
            move = QPoint(0, -36);
        } else {
            // The strip scrolls sideways inside a card that reacts to presses. The press lands on
            // the strip's content, but the card around it is what must be told that the press is
            // over.
            card = new AppCard(&win);
            card->setTappable(true);
            card->setLongPressable(true);
            card->setGeometry(0, 0, 600, 300);
            auto *strip = new QScrollArea;
            auto *row = new QWidget;
            row->setFixedSize(2000, 80);
            strip->setWidget(row);
            strip->setFixedHeight(100);
            card->contentLayout()->addWidget(strip);
            area = strip;
            move = QPoint(-36, 0);
        }
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        if (list)
            pressed = keepsPress = list->itemAt(2);
        else {
            pressed = qobject_cast<QScrollArea *>(area)->widget();
            keepsPress = card;
        }
        // Installed before the press, so that a release made up at the start of the pan is counted
        // too.
        ReleaseCounter released(keepsPress);
        // The sender and its signal are chosen at run time from two unrelated classes, so the spy
        // uses the string form. The cast gives both branches the common type QObject.
        QSignalSpy ended(list ? static_cast<QObject *>(list) : card,
                         list ? SIGNAL(pointerEnded()) : SIGNAL(longPressed()));
        QScrollBar *bar = fixture == "reorder" ? area->verticalScrollBar() : area->horizontalScrollBar();
        const int before = bar->value();
        QWindow *window = win.windowHandle();
        // Computed once in window coordinates. The pressed widget moves with the content during
        // the pan, so mapping again for each step would distort the path.
        const QPoint start = pressed->mapTo(&win, QPoint(100, 30));
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(window, start + move * i / 6);
        QVERIFY(bar->value() != before); // the drag still scrolls
        QCOMPARE(released.releases, 1);  // before the real release comes
        if (list) QVERIFY(ended.count() > 0);
        QTest::mouseRelease(window, Qt::LeftButton, {}, start + move);
        // Still one: the real release is swallowed by the pan, and the widget must not see a
        // second one.
        QCOMPARE(released.releases, 1);
        if (list)
            QVERIFY(!list->isDragging());
        else
            QCOMPARE(ended.count(), 0);
    }

    // A mouse drags a list like a finger; a widget that keeps the drag (text)
    // keeps it, and a short move is still a tap.
    void mouseDrag_data() {
        // scrolled is the travel of the pointer, not the final change of the offset, from which
        // the test takes off the first step. A move of 3 stays below the threshold and counts as a
        // tap. The move of (-120, -10) is mostly sideways, so a vertical list ignores it.
        QTest::addColumn<QString>("on");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("scrolled");
        QTest::addColumn<int>("clicks");
        QTest::newRow("background") << "background" << QPoint(0, -120) << 120 << 0;
        QTest::newRow("button: scrolls, no tap") << "button" << QPoint(0, -120) << 120 << 0;
        QTest::newRow("button: short move taps") << "button" << QPoint(0, -3) << 0 << 1;
        QTest::newRow("text field keeps it") << "field" << QPoint(0, -120) << 0 << 0;
        QTest::newRow("across a vertical list") << "background" << QPoint(-120, -10) << 0 << 0;
    }
    void mouseDrag() {
        QFETCH(QString, on);
        QFETCH(QPoint, move);
        QFETCH(int, scrolled);
        QFETCH(int, clicks);
        QiroAppScrollBehavior::install();
        QScrollArea area;
        auto *content = new QWidget;
        content->setFixedSize(300, 3000);
        auto *button = new QPushButton(QStringLiteral("b"), content);
        button->setGeometry(20, 20, 200, 60);
        auto *field = new QLineEdit(QStringLiteral("some text"), content);
        field->setGeometry(20, 100, 200, 30);
        area.setWidget(content);
        area.resize(320, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Starting in the middle leaves room on both sides, so a result of 0 cannot come from
        // having reached an end.
        area.verticalScrollBar()->setValue(500);
        // Pressed at the same spot of the screen after the scroll.
        button->move(20, 520);
        field->move(20, 600);
        int tapped = 0;
        connect(button, &QPushButton::clicked, &area, [&] { ++tapped; });
        // The background point (250, 700) is to the right of the button and the field, which end
        // at x = 220, and appears 200 below the top of the view after the scroll to 500.
        QWidget *target = on == "button" ? static_cast<QWidget *>(button) : on == "field" ? field : content;
        // In the window's own coordinates: the pressed widget moves as the list scrolls.
        const QPoint start = target->mapTo(&area, on == "background" ? QPoint(250, 700) : QPoint(100, 10));
        // Through the window, as the window system delivers them.
        QWindow *window = area.windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(window, start + move * i / 6);
        QTest::mouseRelease(window, Qt::LeftButton, {}, start + move);
        // The first of the six steps is used up in deciding that the press is a drag. Of 120 the
        // list therefore scrolls 120 - 20 = 100, and where nothing should scroll the expected
        // value stays 0.
        QCOMPARE(area.verticalScrollBar()->value() - 500, scrolled - (scrolled ? scrolled / 6 : 0));
        QCOMPARE(tapped, clicks);
        // The button must not stay pressed when its release was swallowed by the scrolling, in
        // addition to not being clicked.
        QVERIFY(!button->isDown());
    }
};

QTEST_MAIN(TestResponsive)
#include "tst_responsive.moc"

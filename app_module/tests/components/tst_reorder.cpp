/*
 * Tests drag reordering at three levels: the index and offset arithmetic of ReorderEngine, the
 * list view that turns mouse events into a drag, and the page body that adds columns, margins,
 * edge scrolling and the app-wide drag count. The arithmetic tests run from data tables and need
 * no window. Tests that perform a drag build small rows of fixed height, feed press, move and
 * release through send, and poll with the QTRY macros, because the hold delay and the animations
 * need a running event loop. Padding is set to zero or to known margins so that expected positions
 * can be worked out by hand.
 */
#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <QScrollBar>

#include "core/state/reorder_drag_state_notifier.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_reorderable_list_view.h"
#include "shared/components/reorder_engine.h"

using namespace qiro::app;

Q_DECLARE_METATYPE(std::vector<qiro::app::ReorderEngine::ListItem>)

namespace {
// Lays five rows of 100 end to end, so row i starts at i * 100 and has its middle at i * 100 + 50.
// The expected numbers of the insert tests rest on that spacing.
std::vector<ReorderEngine::ListItem> fiveRows() {
    std::vector<ReorderEngine::ListItem> v;
    for (int i = 0; i < 5; ++i)
        v.push_back({i, qreal(i * 100), 100, true});
    return v;
}

// Delivers one event synchronously and straight to the given widget, without hit testing by the
// window, so the caller decides who receives it. buttons is the state after the event: LeftButton
// for a press or a move, NoButton for a release.
void send(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    // The global point is taken from where the widget is at this moment. Two calls with the same
    // local point differ globally if the widget has moved in between.
    const QPointF global = w->mapToGlobal(QPointF(local));
    QMouseEvent e(type, QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

// Qt Test runs the private slots by itself. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row, where QFETCH must repeat the column's exact name
// and type.
class TestReorder : public QObject {
    Q_OBJECT
private slots:
    // expected is a gap, counted with the dragged row still in place: 3 means in front of row 3.
    // proxyStart is the leading edge of the dragged copy, which is 100 long. At 160 the copy of
    // row 1 ends at 260, past the middle of row 2 at 250, so the gap is 3. At 20 its start lies in
    // the first half of row 0, so the gap is 0.
    void listInsertIndex_data() {
        QTest::addColumn<int>("drag");
        QTest::addColumn<qreal>("proxyStart");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<int>("expected");
        QTest::newRow("not moved") << 1 << 100.0 << false << 1;
        QTest::newRow("over first half of item 0") << 1 << 20.0 << false << 0;
        QTest::newRow("past item 2") << 1 << 160.0 << false << 3;
        QTest::newRow("just after item 3") << 1 << 280.0 << false << 4;
        QTest::newRow("end of list") << 1 << 360.0 << false << 5;
        // The result does not keep growing with the position. At 360 the copy ends at 460, past
        // the middle of row 4, and the gap is 5; at 460 the expected value is 4 again.
        QTest::newRow("beyond the end") << 1 << 460.0 << false << 4;
        QTest::newRow("up from 3 over item 1") << 3 << 120.0 << false << 1;
        QTest::newRow("reversed over item 2 end") << 1 << 170.0 << true << 2;
    }
    void listInsertIndex() {
        QFETCH(int, drag);
        QFETCH(qreal, proxyStart);
        QFETCH(bool, reversed);
        QFETCH(int, expected);
        QCOMPARE(ReorderEngine::listInsertIndex(fiveRows(), drag, drag, proxyStart, 100, reversed), expected);
    }

    // offsets holds the shift of each row while the gap is open. Dragging 1 to gap 4 moves rows 2
    // and 3 back by the extent of 100, and row 4 stays because the gap lies in front of it.
    // Dragging 3 to gap 1 pushes rows 1 and 2 forward instead. The dragged row itself gets 0.
    void gapOffsets_data() {
        QTest::addColumn<int>("drag");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QList<qreal>>("offsets");
        QTest::newRow("down 1->4") << 1 << 4 << QList<qreal>{0, 0, -100, -100, 0};
        QTest::newRow("up 3->1") << 3 << 1 << QList<qreal>{0, 100, 100, 0, 0};
        QTest::newRow("in place") << 2 << 2 << QList<qreal>{0, 0, 0, 0, 0};
    }
    void gapOffsets() {
        QFETCH(int, drag);
        QFETCH(int, gap);
        QFETCH(QList<qreal>, offsets);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ReorderEngine::gapOffset(i, drag, gap, 100, false), offsets[i]);
        // A reversed list flips the sign: row 2 in the drag from 1 to 4 shifts by +100 here,
        // against -100 in the table.
        QCOMPARE(ReorderEngine::gapOffset(2, 1, 4, 100, true), 100.0);
    }

    // Four cells of 100 by 100 in two columns, with item 1 dragged. insert is the slot nearest to
    // the copy's centre. reportTo is the index given to listeners, one higher than the slot when
    // the item moves forward: slot 3 is reported as 4, slot 0 as 0.
    void grid_data() {
        QTest::addColumn<QPointF>("proxyCentre");
        QTest::addColumn<int>("insert");
        QTest::addColumn<int>("reportTo"); // -1: nothing reported
        QTest::newRow("onto slot 3") << QPointF(150, 150) << 3 << 4;
        QTest::newRow("onto slot 0") << QPointF(40, 60) << 0 << 0;
        // The point is 50 away from the centres of both slot 0 and slot 1. The centre recorded
        // first wins, so the order of the list passed in matters.
        QTest::newRow("tie picks first recorded") << QPointF(100, 50) << 0 << 0;
        QTest::newRow("own slot") << QPointF(150, 50) << 1 << -1;
    }
    void grid() {
        QFETCH(QPointF, proxyCentre);
        QFETCH(int, insert);
        QFETCH(int, reportTo);
        const std::vector<std::pair<int, QPointF>> centres{
            {0, {50, 50}}, {1, {150, 50}}, {2, {50, 150}}, {3, {150, 150}}};
        const int got = ReorderEngine::gridInsertIndex(proxyCentre, centres, {}, std::nullopt, 1, 4);
        QCOMPARE(got, insert);
        const auto report = ReorderEngine::reorderReport(1, got, true);
        // Presence is compared before the value, since a drop on the own slot yields an empty
        // optional that must not be dereferenced.
        QCOMPARE(report.has_value(), reportTo >= 0);
        if (report) QCOMPARE(report->second, reportTo);
        // The others shift into the freed slots.
        QCOMPARE(ReorderEngine::gridSlot(2, 1, 3), 1);
        // Item 0 lies outside the moved range from 1 to 3 and keeps its slot. In a drag from 2 to
        // 0 it is inside the range and makes room by going from slot 0 to slot 1.
        QCOMPARE(ReorderEngine::gridSlot(0, 1, 3), 0);
        QCOMPARE(ReorderEngine::gridSlot(0, 2, 0), 1);
    }

    // For a list the gap itself is reported. A gap equal to the row's own index gives no report,
    // while 2 to 3 does give one. With 1 to 4 the row lands between rows 3 and 4, at final index
    // 3, so a receiver that removes the row first has to allow for the shift.
    void listReports() {
        QCOMPARE(ReorderEngine::reorderReport(2, 2, false).has_value(), false);
        QCOMPARE(*ReorderEngine::reorderReport(2, 3, false), std::make_pair(2, 3));
        QCOMPARE(*ReorderEngine::reorderReport(1, 4, false), std::make_pair(1, 4));
        // These stand in for measured rows, starting at i * 100 and 100 long, so drop positions
        // can be computed without any widget.
        auto offsetAt = [](int i) { return qreal(i * 100); };
        auto extentAt = [](int) { return qreal(100); };
        QCOMPARE(ReorderEngine::listDropPosition(4, 1, false, 5, 100, offsetAt, extentAt), 400.0);
        QCOMPARE(ReorderEngine::listDropPosition(2, 1, false, 5, 100, offsetAt, extentAt), 100.0);
        QCOMPARE(ReorderEngine::listDropPosition(0, 2, false, 5, 100, offsetAt, extentAt), -100.0);
    }

    // The rectangle is 100 by 100, and its far edges count as well as its near ones. With a bottom
    // limit of 500 the top may be at most 400, so 480 becomes 400. With a right limit of 200 the
    // left may be at most 100, so 150 becomes 100.
    void boundary_data() {
        QTest::addColumn<QRectF>("in");
        QTest::addColumn<QPointF>("topLeft");
        QTest::newRow("inside") << QRectF(20, 100, 100, 100) << QPointF(20, 100);
        QTest::newRow("above") << QRectF(20, -50, 100, 100) << QPointF(20, 0);
        QTest::newRow("below") << QRectF(20, 480, 100, 100) << QPointF(20, 400);
        QTest::newRow("right") << QRectF(150, 100, 100, 100) << QPointF(100, 100);
        QTest::newRow("left") << QRectF(-30, 100, 100, 100) << QPointF(10, 100);
    }
    void boundary() {
        QFETCH(QRectF, in);
        QFETCH(QPointF, topLeft);
        // The order is top, bottom, left, right. The left limit of 10 differs from the top limit
        // of 0, so swapped axes would show up in the results.
        const ClampedListDragBoundaryDelegate b{0, 500, 10, 200};
        QCOMPARE(b.nearestPositionWithinBoundary(in).topLeft(), topLeft);
    }

    // Walks one whole drag through real widgets: a press that is too short, a held press, the
    // moves, the open gap and the drop. Rows are 60 high without padding, so row 1 covers 60 to
    // 120.
    void pressMoveReleaseThroughWidget() {
        QWidget win;
        AppTheme::apply(&win, AppTheme::light());
        win.resize(400, 600);
        AppReorderableListView view(&win);
        view.setContentPadding({0, 0, 0, 0});
        view.setItems(5, [](int i) {
            auto *w = new QWidget;
            w->setFixedHeight(60);
            w->setObjectName(QStringLiteral("item%1").arg(i));
            return w;
        });
        view.setGeometry(0, 0, 400, 600);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        // Both spies must exist before the first press, since a spy records only what is emitted
        // after its creation.
        QSignalSpy started(&view, &AppReorderableListView::reorderStarted);
        QSignalSpy moved(&view, &AppReorderableListView::reordered);
        QWidget *item = view.itemAt(1);
        // A press released before 250 ms starts nothing.
        send(item, QEvent::MouseButtonPress, {200, 30}, Qt::LeftButton);
        QTest::qWait(100);
        send(item, QEvent::MouseButtonRelease, {200, 30}, Qt::NoButton);
        // Waits past the moment at which the hold would have completed, 350 ms after the press in
        // total. A hold timer that the release had failed to stop would fire in this time and be
        // counted.
        QTest::qWait(250);
        QCOMPARE(started.count(), 0);
        // Held: the drag starts, the item below slides up to open the gap.
        send(item, QEvent::MouseButtonPress, {200, 30}, Qt::LeftButton);
        // Polls while the event loop runs, as the hold delay has to elapse before the drag begins.
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toInt(), 1);
        for (int dy = 10; dy <= 130; dy += 10)
            send(item, QEvent::MouseMove, {200, 30 + dy}, Qt::LeftButton);
        // After 130 of travel the copy covers 190 to 250. That is past the middle of row 3 at 210
        // but short of the middle of row 4 at 270, so the gap is 4. The -1 makes a missing index
        // fail the comparison instead of being dereferenced.
        QCOMPARE(view.insertIndex().value_or(-1), 4);
        // The shift is animated, so the first check polls for the final value. Row 3 moves for the
        // same gap and is read directly afterwards.
        QTRY_COMPARE(view.itemOffset(2).y(), -60.0);
        QCOMPARE(view.itemOffset(3).y(), -60.0);
        QCOMPARE(view.itemOffset(4).y(), 0.0);
        send(item, QEvent::MouseButtonRelease, {200, 160}, Qt::NoButton);
        QTRY_COMPARE(moved.count(), 1);
        QCOMPARE(moved.first().at(0).toInt(), 1);
        QCOMPARE(moved.first().at(1).toInt(), 4);
        QVERIFY(!view.isDragging());
        // The offsets belong to the drag only. Once the new order is reported they must be back at
        // zero, or the rows would stay displaced by the gap.
        QCOMPARE(view.itemOffset(2).y(), 0.0);
    }

    // A screen reader meets each entry as one container with the action
    // "Reorder", which changes nothing.
    void eachEntryOffersReorder() {
        AppReorderableListView view;
        QSignalSpy moved(&view, &AppReorderableListView::reordered);
        view.setItems(3, [](int) { return new QWidget; });
        // Qt keeps the returned interface in its own cache, so the test must not delete it.
        QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(view.itemAt(1));
        QVERIFY(entry);
        QCOMPARE(entry->role(), QAccessible::Grouping);
        QVERIFY(entry->actionInterface());
        QVERIFY(entry->actionInterface()->actionNames().contains(QStringLiteral("Reorder")));
        entry->actionInterface()->doAction(QStringLiteral("Reorder"));
        QCOMPARE(moved.count(), 0);
        // The view itself stays a plain scroll area to a screen reader.
        QVERIFY(QAccessible::queryAccessibleInterface(&view)->role() != QAccessible::Grouping);
    }

    // While dragging, the items are drawn from pictures taken at the start:
    // a moved item shows at its new place, and every item is back (live and
    // shown) after the drop.
    void dragPaintsItemsFromPictures() {
        QWidget win;
        AppTheme::apply(&win, AppTheme::light());
        win.resize(400, 600);
        AppReorderableListView view(&win);
        view.setContentPadding({0, 0, 0, 0});
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
        view.setItems(4, [&](int i) {
            auto *w = new QWidget;
            w->setFixedHeight(60);
            // A plain QWidget does not paint its palette's window colour unless this is set, and
            // the pixel checks depend on the colour being there.
            w->setAutoFillBackground(true);
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, colours[i]);
            w->setPalette(pal);
            return w;
        });
        view.setGeometry(0, 0, 400, 600);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QWidget *item = view.itemAt(0);
        send(item, QEvent::MouseButtonPress, {200, 30}, Qt::LeftButton);
        QTRY_VERIFY(view.isDragging());
        for (int dy = 10; dy <= 70; dy += 10)
            send(item, QEvent::MouseMove, {200, 30 + dy}, Qt::LeftButton);
        // Dragging row 0 down by 70 opens the gap below row 1, which slides from 60 up to 0.
        // Waiting for the end of that animation keeps the picture from being taken halfway.
        QTRY_COMPARE(view.itemOffset(1).y(), -60.0);
        QVERIFY(!view.itemAt(1)->isVisible()); // drawn from its picture
        // The image is in device pixels, so y is scaled by the device pixel ratio. x can stay
        // unscaled because each row has one colour over its full width. The samples at 30 and 150
        // are the middles of the first and third place, and the dragged copy at 70 to 130 covers
        // neither.
        const QImage shot = view.viewport()->grab().toImage();
        QCOMPARE(QColor(shot.pixelColor(20, 30 * shot.devicePixelRatio())), QColor(Qt::green)); // item 1, moved up
        QCOMPARE(QColor(shot.pixelColor(20, 150 * shot.devicePixelRatio())), QColor(Qt::blue)); // item 2 in place
        send(item, QEvent::MouseButtonRelease, {200, 100}, Qt::NoButton);
        QTRY_VERIFY(!view.isDragging());
        QTRY_VERIFY(view.itemAt(1)->isVisible());
        // The loop includes row 0, the one that was dragged.
        for (int i = 0; i < 4; ++i)
            QVERIFY(view.itemAt(i)->isVisible());
    }

    // Page body: columns by width, centring margin, and the boundary it hands
    // to the engine.
    void bodyLayout_data() {
        // The grid depends on the width of the window, not of the list: a list of 600 in a window
        // of 900 still gets columns, while 899 does not. Beyond 1440 the rest is split into two
        // side margins, so 1640 gives (1640 - 1440) / 2 = 100.
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("list");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<int>("side");
        QTest::newRow("899") << 899 << 899 << false << 0;
        QTest::newRow("900 window") << 900 << 600 << true << 0;
        QTest::newRow("1440") << 1440 << 1440 << true << 0;
        QTest::newRow("1640") << 1640 << 1640 << true << 100;
    }
    void bodyLayout() {
        QFETCH(int, window);
        QFETCH(int, list);
        QFETCH(bool, grid);
        QFETCH(int, side);
        QWidget win;
        win.resize(window, 600);
        AppReorderableList body(nullptr, &win);
        body.setContentPadding({16, 12, 16, 16});
        body.setGridItemHeight(168);
        body.setItems(4, [](int) {
            auto *w = new QWidget;
            w->setFixedHeight(60);
            return w;
        });
        body.setGeometry(0, 0, list, 600);
        QCOMPARE(body.view()->isGrid(), grid);
        QCOMPARE(body.sideMargin(), side);
        // The centring margin is added to the caller's own padding: at 1640 the left side is 16 +
        // 100 = 116.
        QCOMPARE(body.adjustedPadding().left(), 16 + side);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        const auto b = body.dragBoundary();
        QVERIFY(b);
        // The drag area leaves out the top padding of 12 but keeps the bottom padding of 16, hence
        // 588 of the 600.
        QCOMPARE(b->maxBottom - b->minTop, 600.0 - 12);
        // Sideways limits exist only in the grid; in a single column the left limit stays empty.
        QCOMPARE(b->minLeft.has_value(), grid);
    }

    // A drag counts once in the app-wide state and is released exactly once,
    // also when the page goes away mid-drag.
    void dragStateBalanced() {
        // Declared first so that it outlives the window and the page, because the page still
        // lowers the count while it is being destroyed.
        ReorderDragStateNotifier state;
        QWidget win;
        AppTheme::apply(&win, AppTheme::light());
        win.resize(400, 600);
        auto *body = new AppReorderableList(&state, &win);
        body->setContentPadding({0, 0, 0, 0});
        body->setGeometry(0, 0, 400, 600);
        body->setItems(5, [](int) {
            auto *w = new QWidget;
            w->setFixedHeight(60);
            return w;
        });
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QSignalSpy ended(body, &AppReorderableList::reorderEnded);
        QSignalSpy moved(body, &AppReorderableList::reordered);
        QWidget *item = body->view()->itemAt(0);
        send(item, QEvent::MouseButtonPress, {200, 30}, Qt::LeftButton);
        QTRY_VERIFY(body->isDragActive());
        QCOMPARE(state.activeDrags(), 1);
        // Pages appended during the drag keep it.
        body->setItemCount(8);
        // Growing from 5 to 8 entries leaves the dragged index valid, which is why the drag may go
        // on. The later shrink to 3 is treated differently.
        QVERIFY(body->view()->isDragging());
        for (int dy = 10; dy <= 70; dy += 10)
            send(item, QEvent::MouseMove, {200, 30 + dy}, Qt::LeftButton);
        send(item, QEvent::MouseButtonRelease, {200, 100}, Qt::NoButton);
        QTRY_COMPARE(moved.count(), 1);
        QCOMPARE(state.activeDrags(), 0);
        // Gives work queued by the release a chance to run before the end signals are counted.
        QTest::qWait(20);
        QCOMPARE(ended.count(), 1); // the post-release step adds no second end
        // Removing entries cancels a running drag.
        send(body->view()->itemAt(1), QEvent::MouseButtonPress, {200, 30}, Qt::LeftButton);
        QTRY_VERIFY(body->view()->isDragging());
        // The dragged entry 1 would still exist among three, yet the drag is cancelled. No release
        // was sent, so the shrink alone has to end it.
        body->setItemCount(3);
        QVERIFY(!body->view()->isDragging());
        // Closing the page mid-drag lowers the count by exactly one.
        send(body->view()->itemAt(0), QEvent::MouseButtonPress, {200, 30}, Qt::LeftButton);
        QTRY_VERIFY(body->isDragActive());
        state.startDrag(); // another list's drag
        // One drag belongs to this page and one to the direct startDrag call.
        QCOMPARE(state.activeDrags(), 3 - 1);
        // The destructor must give back the page's own drag and no more. The other one remains, so
        // the count is 1 and the shared value stays true.
        delete body;
        QCOMPARE(state.activeDrags(), 1);
        QVERIFY(state.value());
    }

    // One tick scrolls by 4 at the limit and by 18 far beyond it, upwards near the top and
    // downwards near the bottom. offset matters only through its difference from startOffset: 500
    // to 496 means a step of -4.
    void autoScroll_data() {
        QTest::addColumn<qreal>("pointerY"); // relative to the list's top
        QTest::addColumn<int>("startOffset");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("nearEndCalls");
        // Top limit: top + 12 padding + 90 = 102.
        QTest::newRow("top at the limit") << 102.0 << 500 << 496 << 0;
        QTest::newRow("top deep") << -60.0 << 500 << 482 << 0;
        QTest::newRow("middle") << 300.0 << 500 << 500 << 0;
        // Bottom limit: 600 - 90 = 510.
        QTest::newRow("bottom at the limit") << 510.0 << 500 << 504 << 0;
        QTest::newRow("bottom deep") << 700.0 << 500 << 518 << 0;
        // 2000 is a marker, not a position. The test replaces it with 200 before the end of the
        // range and still expects a step of 18.
        QTest::newRow("near the end") << 700.0 << 2000 << 2018 << 1;
    }
    void autoScroll() {
        QFETCH(qreal, pointerY);
        QFETCH(int, startOffset);
        QFETCH(int, offset);
        QFETCH(int, nearEndCalls);
        QWidget win;
        win.resize(400, 600);
        AppReorderableList body(nullptr, &win);
        body.setContentPadding({0, 12, 0, 0});
        body.setGeometry(0, 0, 400, 600);
        body.setItems(40, [](int) {
            auto *w = new QWidget;
            w->setFixedHeight(70);
            return w;
        });
        int nearEnd = 0;
        body.setOnNearEnd([&] { ++nearEnd; });
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QScrollBar *bar = body.view()->verticalScrollBar();
        const int max = bar->maximum();
        // 40 rows of 70 in a height of 600 leave a range of about 2200. The guard keeps a start at
        // 500 far from the end, so that the near-end callback stays silent there.
        QVERIFY(max > 2100);
        const int start = startOffset == 2000 ? max - 200 : startOffset;
        bar->setValue(start);
        // The pointer is given in global coordinates, so the list's own top on the screen is added
        // to pointerY.
        body.setPointerPositionForTest(QPointF(10, body.mapToGlobal(QPoint(0, 0)).y() + pointerY));
        // Without a drag the check does nothing.
        body.autoScrollTick();
        QCOMPARE(bar->value(), start);
        // The engine reports a drag start (the check runs only while dragging).
        emit body.view()->reorderStarted(0);
        // Pointer and scroll value are set again after the start signal, so the measured tick
        // begins from known values whatever the handler of that signal did.
        body.setPointerPositionForTest(QPointF(10, body.mapToGlobal(QPoint(0, 0)).y() + pointerY));
        bar->setValue(start);
        body.autoScrollTick();
        QCOMPARE(bar->value(), start + (offset - startOffset));
        QCOMPARE(nearEnd, nearEndCalls);
    }

    // A card names its drag area: only its right quarter starts a drag.
    void dragZone() {
        // The rows are 400 wide, so the right quarter begins at x = 300: a press at 100 is outside
        // and one at 390 inside. Row 1 is marked none and must refuse even the press at 390.
        QWidget win;
        win.resize(400, 400);
        AppReorderableListView view(&win);
        view.setGeometry(0, 0, 400, 400);
        view.setContentPadding({0, 0, 0, 0});
        view.setItems(2, [](int i) {
            auto *w = new QWidget;
            w->setFixedHeight(80);
            w->setProperty("qiroDragZone", i == 0 ? QStringLiteral("rightQuarter") : QStringLiteral("none"));
            return w;
        });
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QSignalSpy started(&view, &AppReorderableListView::reorderStarted);
        send(view.itemAt(0), QEvent::MouseButtonPress, {100, 40}, Qt::LeftButton);
        // Longer than the 250 ms hold, so a drag that was allowed would have started by now.
        QTest::qWait(320);
        QCOMPARE(started.count(), 0);
        send(view.itemAt(0), QEvent::MouseButtonRelease, {100, 40}, Qt::NoButton);
        send(view.itemAt(1), QEvent::MouseButtonPress, {390, 40}, Qt::LeftButton);
        QTest::qWait(320);
        QCOMPARE(started.count(), 0);
        send(view.itemAt(1), QEvent::MouseButtonRelease, {390, 40}, Qt::NoButton);
        send(view.itemAt(0), QEvent::MouseButtonPress, {390, 40}, Qt::LeftButton);
        QTRY_COMPARE(started.count(), 1);
        // A list moves the copy only along its axis.
        send(view.itemAt(0), QEvent::MouseButtonRelease, {390, 40}, Qt::NoButton);
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReorder)
#include "tst_reorder.moc"

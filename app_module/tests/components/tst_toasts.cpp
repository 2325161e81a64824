/*
 * Checks toast texts, timing, placement and the undo flow on a fake clock, so that seconds of
 * display time pass in one call. A test installs the clock before it shows a toast, advances it to
 * trigger timeouts, and removes it at the end because the clock is a local variable. Exit
 * animations and deletion still need the real event loop, which is why those checks wait with QTRY
 * macros. Lambdas that bump counters show which callbacks ran and how often.
 */
#include <QApplication>
#include <QtTest>

#include "common/async/clock.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "core/undo/undo_delete_manager.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/qiro_toast_service.h"

using namespace qiro::app;
using namespace std::chrono_literals;

class TestToasts : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so fonts and theme are ready for every toast
    // shown later.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void sanitize_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<bool>("isNull");
        // Blank input gives no value rather than an empty string; the expected text of this row is
        // not compared.
        QTest::newRow("spaces") << "   "
                                << "" << true;
        QTest::newRow("exception prefix") << "Exception: خطا"
                                          << "خطا" << false;
        // The prefix is removed in the middle of a text too, and the words before it stay.
        QTest::newRow("inner exception") << "ذخیره نشد: Exception: خطا"
                                         << "ذخیره نشد: خطا" << false;
        // Each wrapper is replaced by its second argument with outer spaces trimmed, while the
        // text between the wrappers is kept.
        QTest::newRow("two wrappers") << "AppError(networkError, اتصال قطع شد) و AppError(server_error,  خطای سرور )"
                                      << "اتصال قطع شد و خطای سرور" << false;
        QTest::newRow("plain") << "  سلام  "
                               << "سلام" << false;
    }
    void sanitize() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(bool, isNull);
        const auto r = QiroToast::sanitizeMessage(in);
        QCOMPARE(!r.has_value(), isNull);
        if (r) QCOMPARE(*r, out);
    }

    // Lets an undo toast run out. Only the timeout callback may fire: running out counts neither
    // as an undo nor as a dismissal.
    void undoToastThenCommit() {
        qiro::common::FakeClock clock;
        QiroToast::setClock(&clock);
        QWidget w;
        w.resize(800, 600);
        w.show();
        int timeouts = 0, undos = 0, dismissals = 0;
        QiroToastItem *item = QiroToast::showUndo(
            &w, QStringLiteral("پیتزا مخصوص حذف شد"), [&] { ++dismissals; }, [&] { ++timeouts; }, [&] { ++undos; });
        QVERIFY(item);
        // The toast deletes itself later. A QPointer turns null at that moment, so the test can
        // see it without touching a dead object.
        QPointer<QiroToastItem> guard(item);
        // Bottom start corner: bottom right in a right-to-left window.
        w.setLayoutDirection(Qt::RightToLeft);
        auto *content = item->findChild<QiroUndoToastWidget *>();
        QVERIFY(content);
        QCOMPARE(content->ringValue(), 1.0);
        clock.advance(2500ms);
        // The ring shows the share of time left: 1 - 2500 / 5000 = 0.5. The second advance then
        // reaches exactly 5000 ms and fires the timeout.
        QVERIFY(qAbs(content->ringValue() - 0.5) < 0.01);
        QCOMPARE(timeouts, 0);
        clock.advance(2500ms);
        QCOMPARE(timeouts, 1);
        QCOMPARE(undos, 0);
        QCOMPARE(dismissals, 0);
        QTRY_VERIFY(!guard);
        QiroToast::setClock(nullptr);
    }

    void undoPressRunsUndoOnce() {
        qiro::common::FakeClock clock;
        QiroToast::setClock(&clock);
        QWidget w;
        w.resize(800, 600);
        w.show();
        int timeouts = 0, undos = 0;
        QiroToastItem *item = QiroToast::showUndo(
            &w, QStringLiteral("حذف شد"), {}, [&] { ++timeouts; }, [&] { ++undos; });
        auto *content = item->findChild<QiroUndoToastWidget *>();
        // The click goes to the content widget, so the button's rectangle is used in that widget's
        // own coordinates.
        QTest::mouseClick(content, Qt::LeftButton, {}, content->undoButtonRect().center());
        QCOMPARE(undos, 1);
        // Twice the toast's 5 s life. A timeout still pending after the undo would fire here and
        // commit a deletion the user took back.
        clock.advance(10s);
        QCOMPARE(timeouts, 0);
        QCOMPARE(undos, 1);
        QiroToast::setClock(nullptr);
    }

    // The undo-delete manager shows our undo bar and commits when it runs out,
    // or restores on undo.
    void undoManagerCommitsAfterToast() {
        qiro::common::FakeClock clock;
        QiroToast::setClock(&clock);
        QWidget w;
        w.resize(800, 600);
        w.show();
        QiroToastService toasts;
        // The manager gets the same fake clock as the toasts, so one advance moves both and they
        // cannot drift apart.
        UndoDeleteManager manager(toasts, nullptr, clock);
        int commits = 0, removed = 0, restored = 0;
        UndoDeleteManager::Request r;
        r.entityId = QStringLiteral("f1");
        r.entityName = QStringLiteral("پیتزا");
        r.entityType = QStringLiteral("food");
        // onCommit returns a Task, and co_return is what makes this lambda a coroutine. It has
        // nothing to wait for, so it just counts and ends.
        r.onCommit = [&]() -> QCoro::Task<void> {
            ++commits;
            co_return;
        };
        r.onRemove = [&] { ++removed; };
        r.onRestore = [&] { ++restored; };
        manager.scheduleDelete(&w, r);
        // The item is removed right inside scheduleDelete, before any time passes; only the commit
        // waits for the toast.
        QCOMPARE(removed, 1);
        auto shown = QiroToast::visibleToasts(&w);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->kind(), ToastKind::undo);
        clock.advance(std::chrono::milliseconds(5000));
        QTRY_COMPARE(commits, 1);
        QCOMPARE(restored, 0);
        // Goes past the deadline to show that the commit is not run a second time.
        clock.advance(std::chrono::milliseconds(1000));
        QCOMPARE(commits, 1);
        QTRY_COMPARE(QiroToast::visibleToasts(&w).size(), 0);

        // Undo: restored, never committed.
        r.entityId = QStringLiteral("f2");
        // The request is reused with a new id, and the counters carry on from the first part:
        // commits must stay at 1 while restored goes from 0 to 1.
        manager.scheduleDelete(&w, r);
        auto *content = QiroToast::visibleToasts(&w).first()->findChild<QiroUndoToastWidget *>();
        QTest::mouseClick(content, Qt::LeftButton, {}, content->undoButtonRect().center());
        QCOMPARE(restored, 1);
        // 6000 ms is beyond the 5000 ms limit, so a commit that undo had failed to cancel would
        // show up here.
        clock.advance(std::chrono::milliseconds(6000));
        QCOMPARE(commits, 1);
        QiroToast::setClock(nullptr);
    }

    // The undo bar leaves with its exit animation: counted as gone at once,
    // still drawn while it fades, then deleted. The round button is announced
    // as "بازگردانی"; a code dismissal through the service runs no action.
    void undoBarExitAndHandle() {
        qiro::common::FakeClock clock;
        QiroToast::setClock(&clock);
        QWidget w;
        w.resize(800, 600);
        w.show();
        int undos = 0, timeouts = 0;
        QiroToastItem *item = QiroToast::showUndo(
            &w, QStringLiteral("حذف شد"), {}, [&] { ++timeouts; }, [&] { ++undos; });
        QPointer<QiroToastItem> guard(item);
        auto *content = item->findChild<QiroUndoToastWidget *>();
        QCOMPARE(content->undoButton()->accessibleName(), QStringLiteral("بازگردانی"));
        QTest::mouseClick(content->undoButton(), Qt::LeftButton);
        QCOMPARE(undos, 1);
        // Finished and visible are separate states: the item leaves the visibleToasts list at
        // once, yet the widget remains on screen for its 350 ms exit animation.
        QVERIFY(item->isFinished());
        QCOMPARE(QiroToast::visibleToasts(&w).size(), 0);
        QVERIFY(item->isVisible());
        QCOMPARE(item->exitAnimation()->duration(), 350);
        QTRY_VERIFY(!guard);
        clock.advance(6s);
        QCOMPARE(timeouts, 0);

        QiroToastService service;
        int serviceActions = 0;
        ToastService::UndoActions actions;
        // All three callbacks share one counter, so a final value of 0 proves that none of them
        // ran.
        actions.onUndo = [&] { ++serviceActions; };
        actions.onTimeout = [&] { ++serviceActions; };
        actions.onDismissed = [&] { ++serviceActions; };
        QPointer<ToastHandle> handle = service.showUndo(&w, QStringLiteral("حذف شد"), actions);
        QVERIFY(handle);
        QCOMPARE(QiroToast::visibleToasts(&w).size(), 1);
        QPointer<QiroToastItem> shown(QiroToast::visibleToasts(&w).first());
        handle->dismiss();
        QCOMPARE(QiroToast::visibleToasts(&w).size(), 0);
        QTRY_VERIFY(!shown);
        // Advancing past the toast's life after it is gone checks that dismissing it also ended
        // its countdown.
        clock.advance(6s);
        QCOMPARE(serviceActions, 0);
        QiroToast::setClock(nullptr);
    }

    void standardToasts() {
        qiro::common::FakeClock clock;
        QiroToast::setClock(&clock);
        QWidget w;
        w.resize(900, 600);
        w.show();
        QiroToast::showWarning(QStringLiteral("پیام"), QStringLiteral("هشدار"), &w, 8s);
        QiroToast::showError(QStringLiteral("خطا"), &w, QStringLiteral("   "));
        auto toasts = QiroToast::visibleToasts(&w);
        QCOMPARE(toasts.size(), 2);
        // The warning keeps the 8 s it was given, while the error, shown without a duration, gets
        // 5 s.
        QCOMPARE(toasts[0]->duration(), 8000ms);
        QCOMPARE(toasts[1]->duration(), 5000ms);
        // Stacked at the top centre, 400 wide.
        QCOMPARE(toasts[0]->width(), 400);
        // Centred in the 900 px window: (900 - 400) / 2 = 250. The later toast sits below the
        // earlier one.
        QCOMPARE(toasts[0]->x(), 250);
        QVERIFY(toasts[1]->y() > toasts[0]->y());
        // After 5 s the error runs out and the warning has 3 s left, which the next advance uses
        // up.
        clock.advance(5s);
        QTRY_COMPARE(QiroToast::visibleToasts(&w).size(), 1);
        clock.advance(3s);
        QTRY_COMPARE(QiroToast::visibleToasts(&w).size(), 0);
        // A closed screen still gets its toast on the root window.
        QWidget *gone = new QWidget;
        QiroToast::setRootWindow(&w);
        // The widget passed in was never shown, so the toast goes to the root window, which must
        // be set before this call. It therefore does not depend on the widget deleted below.
        QiroToast::showSuccess(gone, std::nullopt, QStringLiteral("ذخیره شد"));
        QCOMPARE(QiroToast::visibleToasts(&w).size(), 1);
        delete gone;
        // The root window is a local of this test, so the static setting is cleared before the
        // window is destroyed.
        QiroToast::setRootWindow(nullptr);
        QiroToast::setClock(nullptr);
    }
};

QTEST_MAIN(TestToasts)
#include "tst_toasts.moc"

/*
 * Drives the Jalali date picker, the time picker, the flow that chains them and the form field
 * that opens it, through keys, clicks, a drag and direct wheel turns. Tests of the starting state
 * build a dialog without opening it. The others open it as a modal route on a shown window, let
 * the wheels come to rest, then read the selection or the route's result. A fixed clock makes
 * today 1404/03/25, so expected years and days are constants. Wheel items count from 0 while
 * months and days count from 1: month 3 is item 2.
 */
#include <QApplication>
#include <QLabel>
#include <QVariantAnimation>
#include <QtTest>

#include "../components/test_async.h"
#include "common/async/clock.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/pickers/app_time_picker_dialog.h"
#include "shared/components/pickers/app_wheel_picker.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/pickers/persian_date_time_picker.h"
#include "shared/components/pickers/picker_parts.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/responsive/app_animation_settings.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"

using namespace qiro::app;
using qiro::common::FakeClock;

// The data tables store this type in QVariant columns, so it has to be a known metatype before the
// first addColumn or QFETCH names it. The macro specialises a Qt template and therefore stands
// outside any namespace.
Q_DECLARE_METATYPE(std::optional<qiro::app::JalaliDateTime>)

namespace {

// 1404/03/25 10:30 in Tehran (UTC+3:30).
QDateTime nowUtc() { return QDateTime(QDate(2025, 6, 15), QTime(7, 0), Qt::UTC); }
// Month and day are 1-based here, unlike wheel items. Without a time the value is midnight, which
// matters when it serves as a minimum.
JalaliDateTime jd(int y, int m, int d, QTime t = QTime(0, 0)) { return {{y, m, d}, t}; }

// Host for the modal routes. It is shown at once because a child widget counts as visible, and can
// take focus, only while its window is shown. A test that needs a tighter space resizes it before
// opening the dialog.
struct Window {
    QWidget w;
    Window() {
        w.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&w, AppTheme::light());
        w.resize(1024, 800);
        w.show();
    }
};

// Null means either that no route is open or that the top dialog is of another type. Tests of the
// two-step flow rely on this: waiting for a non-null time dialog is waiting for the date step to
// give way to it.
template <class D>
D *topDialog(QWidget *window) {
    auto *route = QiroModalRoute::top(window);
    return route ? qobject_cast<D *>(route->content()) : nullptr;
}

// Spins the event loop until the wheel rests, for up to 5 seconds. Reading a selection earlier
// could catch an item the wheel is merely passing. On a timeout the failure is recorded and only
// this helper returns, so the calling test carries on to its next line.
void settle(AppWheelPicker *w) { QTRY_VERIFY_WITH_TIMEOUT(!w->isAnimating(), 5000); }

} // namespace

// One clock serves the whole class and no test moves it, so the order of the tests does not affect
// what today is. Dialogs receive its address, which is why it is a member and not a local of one
// test.
class TstDateTimePickers : public QObject {
    Q_OBJECT
    FakeClock clock{nowUtc()};

    // Returns a dialog without a parent. A test that does not open it keeps it in a unique_ptr;
    // the others hand it to open().
    PersianDatePickerDialog *makeDate(std::optional<JalaliDateTime> initial, std::optional<JalaliDateTime> min,
                                      bool permanent = false) {
        PersianDatePickerDialog::Options o;
        o.initialDate = initial;
        o.minDate = min;
        o.title = QStringLiteral("تاریخ");
        o.allowPermanent = permanent;
        o.clock = &clock;
        return new PersianDatePickerDialog(o);
    }

private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
        // Guards the constants used below. The clock is fixed in UTC but the pickers work in local
        // time, so in a zone such as UTC-8, where 07:00 UTC is still the evening before, this
        // fails first and explains the later mismatches.
        QCOMPARE(JalaliDateTime::fromLocal(clock.now().toLocalTime()).date, (JalaliDate{1404, 3, 25}));
    }

    // Wheel ranges and the starting day.
    void dateInitialState_data() {
        QTest::addColumn<std::optional<JalaliDateTime>>("initial");
        QTest::addColumn<std::optional<JalaliDateTime>>("min");
        QTest::addColumn<int>("minYear");
        QTest::addColumn<int>("maxYear");
        QTest::addColumn<JalaliDate>("selected");
        QTest::addColumn<bool>("todayShown");
        using O = std::optional<JalaliDateTime>;
        // Today's year is 1404, so the wheel runs from 1404 - 1 = 1403 to 1404 + 15 = 1419.
        QTest::newRow("no minimum: today, last year to 15 ahead")
            << O() << O() << 1403 << 1419 << JalaliDate{1404, 3, 25} << true;
        // The range moves with the minimum: it starts at 1425 and ends at 1425 + 15 = 1440. Today
        // lies before it and is not offered.
        QTest::newRow("minimum far ahead")
            << O() << O(jd(1425, 2, 3)) << 1425 << 1440 << JalaliDate{1425, 2, 3} << false;
        QTest::newRow("initial before minimum starts at minimum")
            << O(jd(1404, 1, 1)) << O(jd(1404, 6, 10)) << 1404 << 1419 << JalaliDate{1404, 6, 10} << false;
        // Only the year is pulled in, from 1450 to 1419; month 5 and day 5 stay as given.
        QTest::newRow("initial year beyond the wheel is clamped")
            << O(jd(1450, 5, 5)) << O() << 1403 << 1419 << JalaliDate{1419, 5, 5} << true;
        // The minimum is 18:00 and the clock says 10:30, so the present moment is before it. Today
        // remains valid because the check goes by day, not by time.
        QTest::newRow("minimum later today: today still offered")
            << O() << O(jd(1404, 3, 25, QTime(18, 0))) << 1404 << 1419 << JalaliDate{1404, 3, 25} << true;
    }
    // The dialog is never opened, so everything read here must already be settled by its
    // constructor.
    void dateInitialState() {
        QFETCH(std::optional<JalaliDateTime>, initial);
        QFETCH(std::optional<JalaliDateTime>, min);
        QFETCH(int, minYear);
        QFETCH(int, maxYear);
        QFETCH(JalaliDate, selected);
        QFETCH(bool, todayShown);
        std::unique_ptr<PersianDatePickerDialog> d(makeDate(initial, min));
        QCOMPARE(d->minYear(), minYear);
        QCOMPARE(d->maxYear(), maxYear);
        // Both end years are on the wheel, hence the + 1: 1403 to 1419 gives 17 items.
        QCOMPARE(d->yearWheel()->itemCount(), maxYear - minYear + 1);
        QCOMPARE(d->currentJalali().date, selected);
        QCOMPARE(d->isTodayValid(), todayShown);
        QCOMPARE(d->yearWheel()->selectedItem(), selected.year - minYear);
        QCOMPARE(d->monthWheel()->selectedItem(), selected.month - 1);
        QCOMPARE(d->dayWheel()->selectedItem(), selected.day - 1);
    }

    // The day wheel offers exactly the days of the month.
    void monthGrid_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        QTest::newRow("first half") << 1404 << 1 << 31;
        QTest::newRow("month 6") << 1404 << 6 << 31;
        QTest::newRow("month 7") << 1404 << 7 << 30;
        QTest::newRow("esfand of a leap year") << 1403 << 12 << 30;
        QTest::newRow("esfand of a common year") << 1404 << 12 << 29;
        // Where Qt's own Jalali system and the equinox calendar part ways.
        QTest::newRow("esfand 1436") << 1436 << 12 << 30;
        QTest::newRow("esfand 1437") << 1437 << 12 << 29;
    }
    void monthGrid() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, days);
        // The minimum at the start of the tested year puts that year on the wheel. Without it the
        // range would end at 1419, and the rows for 1436 and 1437 would be clamped to another year
        // and measure the wrong month.
        std::unique_ptr<PersianDatePickerDialog> d(makeDate(jd(year, month, 1), jd(year, 1, 1)));
        QCOMPARE(d->currentMonthLength(), days);
        QCOMPARE(d->dayWheel()->itemCount(), days);
        QCOMPARE(d->dayWheel()->maxIndex(), days - 1);
    }

    // Before the minimum nothing can be chosen, by drag, key or clamp.
    void minimumLimits() {
        Window win;
        auto *d = makeDate(jd(1404, 8, 20), jd(1404, 5, 10));
        PersianDatePickerDialog::open(&win.w, d);
        QVERIFY(d->isMonthDisabled(4) && !d->isMonthDisabled(5));
        QVERIFY(!d->isDayDisabled(1)); // month 8 is after the minimum's month
        // Month wheel: Home goes to the minimum's month, not to the first.
        d->monthWheel()->setFocus();
        // The dialog opens on month 8. The lowest month in reach is 5, item 4, and the Up key
        // after it must find nowhere further to go.
        QTest::keyClick(d->monthWheel(), Qt::Key_Home);
        settle(d->monthWheel());
        QCOMPARE(d->selectedMonth(), 5);
        QTest::keyClick(d->monthWheel(), Qt::Key_Up);
        settle(d->monthWheel());
        QCOMPARE(d->selectedMonth(), 5);
        // In the minimum's month, the days before its day are out of reach.
        QVERIFY(d->isDayDisabled(9) && !d->isDayDisabled(10));
        // Day 10 is item 9. This bound applies only now that the month wheel stands on the
        // minimum's month.
        QCOMPARE(d->dayWheel()->minIndex(), 9);
        d->dayWheel()->setFocus();
        QTest::keyClick(d->dayWheel(), Qt::Key_Home);
        settle(d->dayWheel());
        QCOMPARE(d->selectedDay(), 10);
        // A drag upwards past the bound is refused and settles on the bound.
        const QPoint c = d->dayWheel()->rect().center();
        QTest::mousePress(d->dayWheel(), Qt::LeftButton, {}, c);
        // The move is built by hand so that it reports the left button as held, which is what
        // makes it part of a drag. It goes 200 pixels down, pulling earlier days towards the
        // centre.
        QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(0, 200)), d->dayWheel()->mapToGlobal(QPointF(c)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(d->dayWheel(), &move);
        QTest::mouseRelease(d->dayWheel(), Qt::LeftButton, {}, c + QPoint(0, 200));
        settle(d->dayWheel());
        QCOMPARE(d->selectedDay(), 10);
        // A later year frees every month; turning back to the minimum's year raises the month.
        d->yearWheel()->animateToItem(1);
        settle(d->yearWheel());
        QCOMPARE(d->selectedYear(), 1405);
        QVERIFY(!d->isMonthDisabled(1));
        // Item 1 is month 2, allowed in 1405 but before the minimum in 1404. That sets up the
        // correction checked after the year turns back.
        d->monthWheel()->animateToItem(1);
        settle(d->monthWheel());
        QCOMPARE(d->selectedMonth(), 2);
        d->yearWheel()->animateToItem(0);
        settle(d->yearWheel());
        // The month wheel is moved as a consequence of the year change, so it is waited for
        // second. Selection and wheel item are then both checked, since the two could drift apart.
        settle(d->monthWheel());
        QCOMPARE(d->selectedYear(), 1404);
        QCOMPARE(d->selectedMonth(), 5);
        QCOMPARE(d->monthWheel()->selectedItem(), 4);
    }

    // Month 6 has 31 days and month 7, item 6, has 30. Day 31 therefore falls back to 30, and the
    // day wheel must lose its last item and rest on item 29.
    void dayFollowsShorterMonth() {
        Window win;
        auto *d = makeDate(jd(1404, 6, 31), std::nullopt);
        PersianDatePickerDialog::open(&win.w, d);
        d->monthWheel()->animateToItem(6);
        settle(d->monthWheel());
        settle(d->dayWheel());
        QCOMPARE(d->selectedMonth(), 7);
        QCOMPARE(d->selectedDay(), 30);
        QCOMPARE(d->dayWheel()->selectedItem(), 29);
        QCOMPARE(d->dayWheel()->itemCount(), 30);
    }

    // Keyboard only: arrows turn the focused wheel, Tab moves on, Enter confirms.
    void keyboardPicksADate() {
        Window win;
        PersianDatePickerDialog::Options o;
        o.initialDate = jd(1404, 3, 25);
        o.title = QStringLiteral("تاریخ");
        o.clock = &clock;
        // The dialog is looked up right after the task starts, so show() has to open it before it
        // first waits. Focus arrives later and is polled for.
        auto pending = startTask(PersianDatePickerDialog::show(&win.w, o));
        auto *d = topDialog<PersianDatePickerDialog>(&win.w);
        QVERIFY(d);
        QTRY_VERIFY(d->dayWheel()->hasFocus());
        QTest::keyClick(d->dayWheel(), Qt::Key_Down);
        QTest::keyClick(d->dayWheel(), Qt::Key_Down);
        settle(d->dayWheel());
        QTest::keyClick(d->dayWheel(), Qt::Key_Tab);
        QTRY_VERIFY(d->monthWheel()->hasFocus());
        QTest::keyClick(d->monthWheel(), Qt::Key_Up);
        settle(d->monthWheel());
        QTest::keyClick(d->monthWheel(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(pending->done, 5000);
        // The outer optional says the task delivered a value, the inner one that the user chose
        // something. A dismissed dialog would fill the first and leave the second empty.
        QVERIFY(pending->value && *pending->value);
        // Two steps down take day 25 to 27 and one step up takes month 3 to 2, with the year left
        // alone.
        QCOMPARE((*pending->value)->date->date, (JalaliDate{1404, 2, 27}));
        QVERIFY(!(*pending->value)->isPermanent);
    }

    // The selected style moves to the newly centred item over 200 ms (ease
    // in-out); with animations off, and on the time wheels, it jumps.
    void wheelItemStyleMoves() {
        FakeAnimationSettings motion;
        AppAnimationSettings::setCurrent(&motion);
        // A failed check returns from the test at once. The guard still runs then, so the global
        // setting does not keep pointing at the local object above.
        auto restore = qScopeGuard([] { AppAnimationSettings::setCurrent(nullptr); });
        Window win;
        auto *d = makeDate(jd(1404, 3, 10), std::nullopt);
        PersianDatePickerDialog::open(&win.w, d);
        AppWheelPicker *day = d->dayWheel();
        day->jumpToItem(10); // day 11
        QVariantAnimation *style = day->styleAnimation();
        // Runs the first transition to its end, so that the next one starts from a known state
        // with item 10 fully emphasised.
        style->setCurrentTime(style->duration());
        QCOMPARE(day->itemEmphasis(10), 1.0);
        day->jumpToItem(11);
        QCOMPARE(style->duration(), PersianDatePickerDialog::kItemStyleMs);
        QCOMPARE(style->state(), QAbstractAnimation::Running);
        // Paused, the animation no longer follows real time, and each setCurrentTime below gives
        // the same value on a slow machine as on a fast one.
        style->pause();
        style->setCurrentTime(0);
        QCOMPARE(day->itemEmphasis(11), 0.0);
        QCOMPARE(day->itemEmphasis(10), 1.0);
        style->setCurrentTime(100); // the curve's middle
        QVERIFY(qAbs(day->itemEmphasis(11) - 0.5) < 0.02);
        QVERIFY(qAbs(day->itemEmphasis(10) - 0.5) < 0.02);
        // A quarter of the 200 ms would give 0.25 on a straight line, so a smaller value shows the
        // curve starts slowly.
        style->setCurrentTime(50); // ease-in: slower than linear at first
        QVERIFY(day->itemEmphasis(11) < 0.25);
        style->setCurrentTime(200);
        QCOMPARE(day->itemEmphasis(11), 1.0);
        QCOMPARE(day->itemEmphasis(10), 0.0);

        motion.setDisabled(true);
        day->jumpToItem(12);
        QCOMPARE(style->state(), QAbstractAnimation::Stopped);
        QCOMPARE(day->itemEmphasis(12), 1.0);
        QCOMPARE(day->itemEmphasis(11), 0.0);

        // Animations are switched on again so that the stopped animation below is due to the time
        // wheel itself and not to the setting.
        motion.setDisabled(false);
        auto *t = new AppTimePickerDialog(AppTimePickerDialog::Options{});
        AppTimePickerDialog::open(&win.w, t);
        t->hourWheel()->jumpToItem(5);
        QCOMPARE(t->hourWheel()->styleAnimation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(t->hourWheel()->itemEmphasis(5), 1.0);
    }

    // 16 from the window's sides, 24 from its top and bottom when the dialog
    // is taller than the window allows.
    void dialogKeepsItsMargins_data() {
        QTest::addColumn<bool>("date");
        QTest::newRow("date") << true;
        QTest::newRow("time") << false;
    }
    void dialogKeepsItsMargins() {
        QFETCH(bool, date);
        Window win;
        win.w.resize(390, 420);
        QWidget *dialog = nullptr;
        if (date) {
            auto *d = makeDate(std::nullopt, std::nullopt);
            PersianDatePickerDialog::open(&win.w, d);
            dialog = d;
        } else {
            auto *t = new AppTimePickerDialog(AppTimePickerDialog::Options{});
            AppTimePickerDialog::open(&win.w, t);
            dialog = t;
        }
        // 358 is the window's 390 less 16 on each side, and 48 is the 24 above and below. The
        // dialog must want more than the remaining 372, or the vertical margins would not be put
        // to the test.
        QVERIFY(dialog->heightForWidth(358) > 420 - 48); // taller than the room it gets
        QTRY_VERIFY(dialog->isVisible());
        QTRY_COMPARE(dialog->mapTo(&win.w, QPoint(0, 0)).y(), 24);
        const QRect r(dialog->mapTo(&win.w, QPoint(0, 0)), dialog->size());
        // QRect counts its last pixel as inside, so bottom() and right() are one less than the
        // edge: 395 and 373.
        QCOMPARE(r.bottom(), 420 - 24 - 1);
        QCOMPARE(r.left(), 16);
        QCOMPARE(r.right(), 390 - 16 - 1);
    }

    void todayPermanentAndDismissals() {
        Window win;
        // Today turns all three wheels.
        auto *d = makeDate(jd(1410, 9, 9), std::nullopt, true);
        PersianDatePickerDialog::open(&win.w, d);
        d->todayChip()->tap();
        settle(d->yearWheel());
        settle(d->monthWheel());
        settle(d->dayWheel());
        QCOMPARE(d->currentJalali().date, (JalaliDate{1404, 3, 25}));
        // With no minimum the wheel starts at 1403, so 1404 is item 1.
        QCOMPARE(d->yearWheel()->selectedItem(), 1);
        QVERIFY(d->summaryText().contains(QStringLiteral("خرداد")));
        // Permanent: no date.
        auto *route = QiroModalRoute::of(d);
        auto pending = startTask(route->result());
        d->permanentButton()->click();
        QTRY_VERIFY(pending->done);
        const auto r = PersianDatePickerDialog::resultFrom(*pending->value);
        // A permanent choice is a result without a date, unlike the dismissals below, which yield
        // no result at all.
        QVERIFY(r && r->isPermanent && !r->date && !r->toDateTime());

        // Close icon, cancel and the barrier give nothing.
        for (int way = 0; way < 3; ++way) {
            auto *dd = makeDate(std::nullopt, std::nullopt);
            auto *rr = PersianDatePickerDialog::open(&win.w, dd);
            auto p = startTask(rr->result());
            if (way == 0) dd->closeButton()->click();
            if (way == 1) dd->cancelButton()->click();
            // The click goes to the route itself, at a corner point that the dialog's margins keep
            // clear.
            if (way == 2) QTest::mouseClick(rr, Qt::LeftButton, {}, QPoint(3, 3));
            QTRY_VERIFY(p->done);
            // The three ways share one loop, so the message carries the number of the one that
            // failed.
            QVERIFY2(!PersianDatePickerDialog::resultFrom(*p->value), qPrintable(QString::number(way)));
        }
    }

    // Confirming the minimum's own day keeps the minimum's time of day.
    void confirmKeepsMinimumTime() {
        Window win;
        // The minimum is the current day at 10:30. The date wheels hold no time, so a result at
        // midnight would lie before the minimum although its day is allowed.
        const JalaliDateTime min = jd(1404, 3, 25, QTime(10, 30));
        auto *d = makeDate(std::nullopt, min);
        auto *route = PersianDatePickerDialog::open(&win.w, d);
        auto p = startTask(route->result());
        d->confirmButton()->click();
        QTRY_VERIFY(p->done);
        const auto r = PersianDatePickerDialog::resultFrom(*p->value);
        QVERIFY(r && r->date);
        QCOMPARE(*r->date, min);
        QCOMPARE(r->toDateTime()->time(), QTime(10, 30));
    }

    void timeInitialText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::newRow("hour only") << "7" << 7 << 0;
        QTest::newRow("seconds ignored") << "10:15:00" << 10 << 15;
        QTest::newRow("minute only") << ":30" << 9 << 30;
        // Each part is clamped by itself: 25 becomes 23 and 75 becomes 59. A part that is missing
        // or not a number takes its default instead, 9 for the hour and 0 for the minute.
        QTest::newRow("out of range clamps") << "25:75" << 23 << 59;
        QTest::newRow("letters") << "ab:cd" << 9 << 0;
        QTest::newRow("empty") << "" << 9 << 0;
        QTest::newRow("spaces trimmed") << " 8 : 05 " << 8 << 5;
    }
    // Checks the parser alone and then a dialog built from the same text, so a fault in either
    // shows separately. Hours and minutes start at 0, so here the wheel item equals the value.
    void timeInitialText() {
        QFETCH(QString, text);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QCOMPARE(AppTimePickerDialog::resolveInitialTime(std::nullopt, text), (TimeOfDay{hour, minute}));
        AppTimePickerDialog::Options o;
        o.initialTimeText = text;
        AppTimePickerDialog d(o);
        QCOMPARE(d.selectedHour(), hour);
        QCOMPARE(d.selectedMinute(), minute);
        QCOMPARE(d.hourWheel()->selectedItem(), hour);
        QCOMPARE(d.minuteWheel()->selectedItem(), minute);
    }

    // Only the hour is out of range, so 26 becomes 23 and the minutes stay 10. The header and the
    // description are written with Persian digits.
    void timeOfDayAboveRangeOpensAt23() {
        AppTimePickerDialog::Options o;
        o.initialTime = TimeOfDay{26, 10};
        AppTimePickerDialog d(o);
        QCOMPARE(d.selectedHour(), 23);
        QCOMPARE(d.liveHeader(), QStringLiteral("۲۳:۱۰"));
        QCOMPARE(d.liveDescription(), QStringLiteral("ساعت ۲۳ و ۱۰ دقیقه"));
    }

    // A quick choice moves both wheels; the items they pass change nothing.
    void presetMovesBothWheels() {
        Window win;
        AppTimePickerDialog::Options o;
        o.initialTime = TimeOfDay{8, 30};
        o.clock = &clock;
        auto *d = new AppTimePickerDialog(o);
        auto *route = AppTimePickerDialog::open(&win.w, d);
        QSignalSpy hourItems(d->hourWheel(), &AppWheelPicker::selectedItemChanged);
        d->applyPreset({20, 0});
        QVERIFY(d->isApplyingPreset());
        // The selection jumps to the target at once while the wheels are still turning. The hours
        // they pass must not overwrite it, which is why the same check is repeated after they
        // stop.
        QCOMPARE(d->selectedHour(), 20);
        QVERIFY(d->presetChips().at(3)->isSelected());
        QTRY_VERIFY(!d->isApplyingPreset());
        QVERIFY(hourItems.count() > 1); // it passed the hours between
        QCOMPARE(d->selectedHour(), 20);
        QCOMPARE(d->selectedMinute(), 0);
        // The same time again starts nothing and leaves the wheels free at once.
        d->applyPreset({20, 0});
        // Checked without waiting: with no wheel to move there is no animation whose end could
        // clear the flag.
        QVERIFY(!d->isApplyingPreset());
        // "Now" and then the keyboard.
        d->applyCurrentTime();
        QTRY_VERIFY(!d->isApplyingPreset());
        // 07:00 UTC on the fixed clock is 10:30 only at UTC+3:30, so this check needs the tests to
        // run in Tehran's time zone.
        QCOMPARE(d->selectedHour(), 10);
        QCOMPARE(d->selectedMinute(), 30);
        d->minuteWheel()->setFocus();
        QTest::keyClick(d->minuteWheel(), Qt::Key_Down);
        settle(d->minuteWheel());
        auto p = startTask(route->result());
        QTest::keyClick(d->minuteWheel(), Qt::Key_Enter);
        QTRY_VERIFY(p->done);
        const auto r = AppTimePickerDialog::resultFrom(*p->value);
        QVERIFY(r);
        QCOMPARE(*r, (AppTimePickerResult{10, 31, false}));
        QCOMPARE(r->toTimeString(), QStringLiteral("10:31"));
    }

    // The text "8:5" comes back as "08:05": padded to two digits and in ASCII, although the dialog
    // itself displays Persian digits.
    void timeStringIsAscii() {
        Window win;
        auto p = startTask(AppTimePickerDialog::showTimeString(&win.w, QStringLiteral("8:5"), QStringLiteral("t")));
        auto *d = topDialog<AppTimePickerDialog>(&win.w);
        // Opened alone, the dialog has no step to return to, so there is no back button and the
        // pill offers the current time. In the date and time flow the same pill leads back to the
        // date.
        QVERIFY(d && !d->headerBackButton());
        QCOMPARE(d->actionPill()->label(), QStringLiteral("اکنون"));
        d->confirmButton()->click();
        QTRY_VERIFY(p->done);
        QCOMPARE(p->value->value_or(QString()), QStringLiteral("08:05"));
    }

    // Back from the time to the date, another day, then a time.
    void dateTimeFlowWithStepBack() {
        Window win;
        const QDateTime initial(QDate(2025, 6, 15), QTime(14, 45), Qt::LocalTime); // 1404/03/25
        auto p = startTask(AppPersianDateTimePicker::pick(&win.w, QStringLiteral("d"), initial, initial.addDays(-10),
                                                          QStringLiteral("t"), &clock));
        auto *date = topDialog<PersianDatePickerDialog>(&win.w);
        QVERIFY(date);
        QVERIFY(!date->permanentButton());
        date->confirmButton()->click();
        QTRY_VERIFY(topDialog<AppTimePickerDialog>(&win.w));
        auto *time = topDialog<AppTimePickerDialog>(&win.w);
        QCOMPARE(time->selectedHour(), 14);
        QVERIFY(time->headerBackButton());
        // This choice is meant to be lost: after the step back the time dialog must open on
        // 14:45's hour again, not on 8.
        time->applyPreset({8, 0});
        QTRY_VERIFY(!time->isApplyingPreset());
        time->actionPill()->tap(); // "مرحله قبل"
        QTRY_VERIFY(topDialog<PersianDatePickerDialog>(&win.w));
        // Looked up anew, because the earlier pointer belongs to a dialog that has already been
        // confirmed and closed.
        date = topDialog<PersianDatePickerDialog>(&win.w);
        QCOMPARE(date->currentJalali().date, (JalaliDate{1404, 3, 25}));
        date->dayWheel()->animateToItem(26);
        settle(date->dayWheel());
        date->confirmButton()->click();
        QTRY_VERIFY(topDialog<AppTimePickerDialog>(&win.w));
        time = topDialog<AppTimePickerDialog>(&win.w);
        QCOMPARE(time->selectedHour(), 14); // the first initial time again
        time->applyPreset({20, 0});
        QTRY_VERIFY(!time->isApplyingPreset());
        time->confirmButton()->click();
        QTRY_VERIFY(p->done);
        QVERIFY(p->value && *p->value);
        const QDateTime picked = **p->value;
        // Item 26 is day 27, two days after 1404/03/25, which makes 15 June into 17 June.
        QCOMPARE(picked, QDateTime(QDate(2025, 6, 17), QTime(20, 0), Qt::LocalTime));
        QCOMPARE(picked.time().second(), 0);
        QCOMPARE(picked.timeSpec(), Qt::LocalTime);
    }

    // Cancelling the time step also discards the date already confirmed: the task finishes, but
    // its inner value is empty. The real current time is fine as a start here because no date is
    // compared.
    void dateTimeFlowDismissed() {
        Window win;
        auto p = startTask(AppPersianDateTimePicker::pick(&win.w, {}, QDateTime::currentDateTime(), {}, {}, &clock));
        QVERIFY(topDialog<PersianDatePickerDialog>(&win.w));
        topDialog<PersianDatePickerDialog>(&win.w)->confirmButton()->click();
        QTRY_VERIFY(topDialog<AppTimePickerDialog>(&win.w));
        topDialog<AppTimePickerDialog>(&win.w)->cancelButton()->click();
        QTRY_VERIFY(p->done);
        QVERIFY(p->value && !*p->value);
    }

    void fieldShowsValueAndClears() {
        Window win;
        std::vector<std::optional<QDateTime>> changes;
        auto *field = new PersianDateTimePickerField(
            QStringLiteral("شروع"), std::nullopt, [&](std::optional<QDateTime> v) { changes.push_back(v); },
            QStringLiteral("انتخاب کنید"), QDateTime(QDate(2025, 1, 1), QTime(0, 0)), true, &win.w);
        field->setClock(&clock);
        // A child created after its window is shown stays hidden until shown itself, and the
        // visibility checks on the clear button depend on it.
        field->show();
        QVERIFY(!field->clearButton()->isVisible());
        QCOMPARE(field->displayText(), QStringLiteral("انتخاب کنید"));
        QVERIFY(field->findChild<QWidget *>(QStringLiteral("date_time_field_required")));
        field->setValue(QDateTime(QDate(2025, 6, 15), QTime(9, 5), Qt::LocalTime));
        QCOMPARE(field->displayText(), QStringLiteral("۱۴۰۴/۰۳/۲۵ - ۰۹:۰۵"));
        QVERIFY(field->clearButton()->isVisible());
        field->clearButton()->click();
        // A count of one also shows that setValue() above did not call the callback; only the
        // user's clearing did, with an empty value.
        QCOMPARE(changes.size(), size_t(1));
        QVERIFY(!changes[0]);
        QVERIFY(!QiroModalRoute::top(&win.w)); // clearing opens nothing
        // A tap opens the date step titled after the label; dismissing reports nothing.
        QTest::keyClick(field->box(), Qt::Key_Space);
        QTRY_VERIFY(topDialog<PersianDatePickerDialog>(&win.w));
        // The title is found by object name and joins a fixed prefix to the field's label.
        QCOMPARE(topDialog<PersianDatePickerDialog>(&win.w)
                     ->findChild<QLabel *>(QStringLiteral("date_picker_title"))
                     ->text(),
                 QStringLiteral("انتخاب تاریخ شروع"));
        topDialog<PersianDatePickerDialog>(&win.w)->dismiss();
        QTRY_VERIFY(!QiroModalRoute::top(&win.w));
        QCOMPARE(changes.size(), size_t(1));
    }
};

// Widgets need a QApplication, which this macro creates. The moc include after it is required
// because the test class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TstDateTimePickers)
#include "tst_date_time_pickers.moc"

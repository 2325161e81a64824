/*
 * Checks operating-hours logic at two levels. Table rows go straight to detectConflicts and
 * fromJson, with no widget involved. The editor tests build an Editor, which shows an
 * OperatingHoursSelector in a window and records what its callback reports, then act on chips,
 * cards and dialogs and compare the recorded list. Each editor test first waits for report number
 * 1, which arrives only once the event loop runs; the later exact counts depend on that wait.
 */
#include <QCheckBox>
#include <QLabel>
#include <QtTest>

#include "../components/test_async.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/pickers/app_time_picker_dialog.h"
#include "shared/components/pickers/operating_hours_selector.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;

namespace {

// isOvernight is left at its default here, even for 20:00 to 02:00. The overnight rows below
// therefore show that detectConflicts works from the two times, as the flag is the same in all the
// slots.
OperatingHourSlot slot(int day, const char *start, const char *end, bool active = true, const char *title = nullptr,
                       const char *id = nullptr) {
    OperatingHourSlot s;
    s.dayOfWeek = day;
    s.startsAt = QString::fromLatin1(start);
    s.endsAt = QString::fromLatin1(end);
    s.isActive = active;
    // A null title leaves the optional unset, which is not the same as an empty string:
    // copyToOtherDays compares against an unset one. UTF-8 is needed for Persian titles, while
    // times and ids are plain ASCII.
    if (title) s.title = QString::fromUtf8(title);
    if (id) s.id = QString::fromLatin1(id);
    return s;
}

OperatingHoursTexts shiftTexts() {
    OperatingHoursTexts t;
    t.dayTitlePrefix = QStringLiteral("ساعات کاری روز");
    t.slotLabel = QStringLiteral("شیفت");
    t.addLabelPrefix = QStringLiteral("افزودن شیفت به");
    t.emptyTitle = QStringLiteral("این روز تعطیل است");
    t.emptyMessage = QStringLiteral("برای این روز شیفتی ثبت نشده است");
    t.timePickerTitle = QStringLiteral("انتخاب ساعت کاری");
    return t;
}

// What the selector last told its owner. The count tells a repeated report from none at all, and
// valid starts as true, so a false can only have come from the callback.
struct Report {
    int count = 0;
    QList<OperatingHourSlot> last;
    bool valid = true;
};

// Owns the window, and through it the selector, which is a child of the window and goes with it.
// The callback captures this; that holds because the QWidget member makes an Editor impossible to
// copy or move.
struct Editor {
    QWidget window;
    Report report;
    OperatingHoursSelector *editor;
    explicit Editor(QList<OperatingHourSlot> list, bool editable = true) {
        window.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&window, AppTheme::light());
        window.resize(700, 900);
        editor = new OperatingHoursSelector(
            std::move(list),
            [this](const QList<OperatingHourSlot> &l, bool valid) {
                ++report.count;
                report.last = l;
                report.valid = valid;
            },
            shiftTexts(), editable, &window);
        // No layout manages the selector, so it gets its size by hand, leaving 20 spare in each
        // direction of the 700 by 900 window.
        editor->resize(680, 880);
        window.show();
    }
};

} // namespace

using ConflictMap = QMap<int, QString>;
// Lets addColumn and QFETCH carry a list of slots. The macro has to stand outside any namespace,
// hence the qualified name.
Q_DECLARE_METATYPE(QList<qiro::app::OperatingHourSlot>)

class TstOperatingHours : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // Overlaps, midnight and the previous evening, as messages per day.
    void conflicts_data() {
        QTest::addColumn<QList<OperatingHourSlot>>("list");
        QTest::addColumn<ConflictMap>("expected");
        using L = QList<OperatingHourSlot>;
        using M = QMap<int, QString>;
        // The message names the start times of the two slots, 09:00 and 11:00, not the shared
        // stretch from 11:00 to 12:00.
        QTest::newRow("overlap on monday")
            << L{slot(1, "09:00", "12:00"), slot(1, "11:00", "14:00")}
            << M{{1, QStringLiteral("تداخل شیفت در روز دوشنبه (بین بازه ۰۹:۰۰ و ۱۱:۰۰)")}};
        // An end is exclusive: 12:00 against 12:00 is no overlap. A day without conflict has no
        // key in the map, rather than an empty message.
        QTest::newRow("touching ranges") << L{slot(1, "09:00", "12:00"), slot(1, "12:00", "15:00")} << M{};
        QTest::newRow("inactive takes no part")
            << L{slot(1, "09:00", "12:00"), slot(1, "11:00", "14:00", false)} << M{};
        // All three pairs overlap, but a day holds one message. The pair 09:00 and 10:00 comes
        // last and replaces those that name 08:00.
        QTest::newRow("three overlapping: the last pair is named")
            << L{slot(2, "08:00", "13:00"), slot(2, "09:00", "14:00"), slot(2, "10:00", "15:00")}
            << M{{2, QStringLiteral(
                         "تداخل شیفت در روز سه‌شنبه (بین بازه ۰۹:۰۰ و ۱۰:۰۰)")}};
        // On its own day the first slot counts as 20:00 to 24:00, so 21:00 to 23:00 lies inside
        // it. Taking the end as 02:00 of the same day would miss this.
        QTest::newRow("overnight counts to midnight")
            << L{slot(2, "20:00", "02:00"), slot(2, "21:00", "23:00")}
            << M{{2, QStringLiteral(
                         "تداخل شیفت در روز سه‌شنبه (بین بازه ۲۰:۰۰ و ۲۱:۰۰)")}};
        // Tuesday's slot leaves 00:00 to 02:00 on Wednesday, and 01:00 falls within it. The
        // message is filed under day 3, where the morning slot is, and names the day before.
        QTest::newRow("previous evening spills into the morning")
            << L{slot(2, "20:00", "02:00"), slot(3, "01:00", "05:00")}
            << M{{3,
                  QStringLiteral(
                      "شیفت بامداد امروز با بازه شب گذشته (سه‌شنبه) تداخل دارد.")}};
        QTest::newRow("morning after the spill ends") << L{slot(2, "20:00", "02:00"), slot(3, "02:00", "05:00")} << M{};
        // Days run from 0 for Sunday to 6 for Saturday, so the day before 0 must wrap to 6.
        QTest::newRow("saturday night into sunday")
            << L{slot(6, "22:00", "03:00"), slot(0, "02:00", "06:00")}
            << M{{0, QStringLiteral("شیفت بامداد امروز با بازه شب گذشته (شنبه) تداخل دارد.")}};
        // Friday has two faults: its own slots share 05:00 to 06:00, and Thursday's slot runs
        // until 04:00, past the 01:00 start. Only the message about the previous evening remains.
        QTest::newRow("spill replaces a same-day message")
            << L{slot(4, "23:00", "04:00"), slot(5, "01:00", "06:00"), slot(5, "05:00", "07:00")}
            << M{{5,
                  QStringLiteral(
                      "شیفت بامداد امروز با بازه شب گذشته (پنج‌شنبه) تداخل دارد.")}};
        // The starts are named in list order, so 10:00 comes before 09:00; they are not sorted by
        // time.
        QTest::newRow("equal times are not overnight and overlap")
            << L{slot(1, "10:00", "10:00"), slot(1, "09:00", "11:00")}
            << M{{1, QStringLiteral("تداخل شیفت در روز دوشنبه (بین بازه ۱۰:۰۰ و ۰۹:۰۰)")}};
        // "0900" is read as 00:00, which makes the slot 00:00 to 10:00 and lets it meet 00:00 to
        // 01:00. The message still shows the text as given, only with Persian digits.
        QTest::newRow("no colon counts as midnight")
            << L{slot(1, "0900", "10:00"), slot(1, "00:00", "01:00")}
            << M{{1, QStringLiteral("تداخل شیفت در روز دوشنبه (بین بازه ۰۹۰۰ و ۰۰:۰۰)")}};
    }
    void conflicts() {
        QFETCH(QList<OperatingHourSlot>, list);
        // A bare QMap<int, QString> would be split at its comma into two macro arguments, so the
        // alias is used.
        QFETCH(ConflictMap, expected);
        QCOMPARE(operating_hours::detectConflicts(list), expected);
    }

    void slotRecordFromJson() {
        const auto s = OperatingHourSlot::fromJson(qiro::common::json::parseStrict(
            R"({"id":"a1","day_of_week":2,"starts_at":"20:00","ends_at":"02:00","title":null})"));
        QCOMPARE(s.id.value_or(QString()), QStringLiteral("a1"));
        // The JSON has neither an active nor an overnight flag: a slot is active unless told
        // otherwise, and 02:00 being earlier than 20:00 makes it overnight. A null title is read
        // as unset.
        QVERIFY(s.isActive && s.isOvernight && !s.title);
        const auto copy = s.copyWith(4, QStringLiteral("08:00"));
        QCOMPARE(copy.dayOfWeek, 4);
        QVERIFY(copy.isOvernight); // kept, not recomputed
        QCOMPARE(OperatingHourSlot::fromJson(s.toJson()), s);
    }

    // Without the cloud's flag, a slot runs past midnight when it ends earlier on the clock.
    void overnightByTheClock_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("overnight");
        // Compared as text, "17:00" sorts before "9:00" and would look overnight; the hours have
        // to be compared as numbers.
        QTest::newRow("one-digit hour, day shift") << "9:00"
                                                   << "17:00" << false;
        QTest::newRow("seconds kept") << "09:00:00"
                                      << "17:30:00" << false;
        // The reverse trap: as text, "2:00" sorts after "20:00", so a text comparison would miss
        // the overnight slot.
        QTest::newRow("past midnight") << "20:00"
                                       << "2:00" << true;
        QTest::newRow("equal") << "10:00"
                               << "10:00" << false;
    }
    void overnightByTheClock() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, overnight);
        qiro::common::json::Json j = qiro::common::json::Json::object();
        j["day_of_week"] = 1;
        j["starts_at"] = from.toStdString();
        j["ends_at"] = to.toStdString();
        QCOMPARE(OperatingHourSlot::fromJson(j).isOvernight, overnight);
    }

    // The editor reports after the first frame, and after each edit.
    void editsAreReported() {
        Editor e({slot(1, "09:00", "12:00", true, nullptr, "x"), slot(1, "11:00", "14:00", true, "صبح")});
        QTRY_COMPARE(e.report.count, 1);
        QVERIFY(!e.report.valid);
        // Chips are indexed by day number, not by place in the week: index 1 is Monday although
        // the week starts on Saturday.
        QVERIFY(e.editor->dayChips().at(1)->findChild<QWidget *>(QStringLiteral("day_conflict_mark")));
        // Saturday, where the week starts and the editor opens: empty, copy disabled.
        QVERIFY(e.editor->emptyBox());
        QVERIFY(!e.editor->copyButton()->isEnabled());
        e.editor->dayChips().at(1)->setFocus();
        QTest::keyClick(e.editor->dayChips().at(1), Qt::Key_Space);
        QCOMPARE(e.editor->selectedDay(), 1);
        QVERIFY(e.editor->warningBox());
        QCOMPARE(e.editor->warningBox()->findChild<QLabel *>(QStringLiteral("conflict_message"))->text(),
                 QStringLiteral("تداخل شیفت در روز دوشنبه (بین بازه ۰۹:۰۰ و ۱۱:۰۰)"));
        // Titles: the untitled first slot counts its place, a titled one shows its title.
        const auto titles = [&] {
            QStringList out;
            for (QWidget *c : e.editor->slotCards())
                out << c->findChild<QLabel *>(QStringLiteral("slot_title"))->text();
            return out;
        };
        QCOMPARE(titles(), (QStringList{QStringLiteral("شیفت ۱"), QStringLiteral("صبح")}));
        // Removing one clears the conflict.
        e.editor->removeShift(1);
        // No waiting here: an edit reports before the call returns, unlike the first report.
        QCOMPARE(e.report.count, 2);
        QVERIFY(e.report.valid);
        QVERIFY(!e.editor->warningBox());
        QVERIFY(e.editor->dayChips().at(1)->findChild<QWidget *>(QStringLiteral("day_active_mark")));
        // A new range goes to the end with the default times.
        e.editor->addButton()->click();
        QCOMPARE(e.report.count, 3);
        QCOMPARE(e.report.last.size(), 2);
        QCOMPARE(e.report.last.last().title.value_or(QString()), QStringLiteral("شیفت کاری"));
        QCOMPARE(e.report.last.last().startsAt, QStringLiteral("09:00"));
        QVERIFY(!e.report.valid); // 09:00-17:00 overlaps 09:00-12:00
        // The parent handing back what it was told adopts nothing and reports nothing.
        e.editor->setSlots(e.report.last);
        // Gives a late report time to arrive, so that an unchanged count means something.
        QTest::qWait(20);
        QCOMPARE(e.report.count, 3);
    }

    // A time picked in the dialog replaces that end of that slot.
    void timeBoxOpensThePicker() {
        // Day 6 is the day the editor opens on, so the card is there without choosing a chip.
        Editor e({slot(6, "09:00", "17:00")});
        QTRY_COMPARE(e.report.count, 1);
        auto *end = e.editor->slotCards().at(0)->findChild<QWidget *>(QStringLiteral("slot_end"));
        QTest::mouseClick(end, Qt::LeftButton);
        QTRY_VERIFY(QiroModalRoute::top(&e.window));
        auto *picker = qobject_cast<AppTimePickerDialog *>(QiroModalRoute::top(&e.window)->content());
        QVERIFY(picker);
        // 17 shows that the dialog was opened with the slot's end, not its start of 9.
        QCOMPARE(picker->selectedHour(), 17);
        picker->applyPreset({23, 59});
        // The preset takes time to apply. Confirming waits for its end, so that the time taken is
        // 23:59.
        QTRY_VERIFY(!picker->isApplyingPreset());
        picker->confirmButton()->click();
        QTRY_COMPARE(e.report.count, 2);
        QCOMPARE(e.report.last.at(0).endsAt, QStringLiteral("23:59"));
    }

    void readOnlyEditor() {
        Editor e({slot(6, "20:00", "02:00")}, false);
        QTRY_COMPARE(e.report.count, 1);
        // Without editing, the add and remove buttons do not exist, while the copy button stays
        // and is disabled.
        QVERIFY(!e.editor->addButton());
        QVERIFY(!e.editor->copyButton()->isEnabled());
        QVERIFY(!e.editor->findChild<QWidget *>(QStringLiteral("slot_remove")));
        auto *pill = e.editor->findChild<QWidget *>(QStringLiteral("overnight_pill"));
        QVERIFY(pill);
        // "نیمه‌شب" with its non-joiner: without it the heh joins the sheen.
        QCOMPARE(pill->accessibleName(), QStringLiteral("عبور از نیمه\u200cشب (تا صبح روز بعد)"));
        QTest::mouseClick(e.editor->slotCards().at(0)->findChild<QWidget *>(QStringLiteral("slot_start")),
                          Qt::LeftButton);
        // An absent dialog proves nothing until the event loop has had time to open one.
        QTest::qWait(20);
        QVERIFY(!QiroModalRoute::top(&e.window));
    }

    // Copying replaces the chosen days with the source day's slots, in tick order.
    void copyToOtherDays() {
        Editor e({slot(6, "08:00", "12:00", true, "صبح", "s1"), slot(6, "13:00", "17:00", false, nullptr, "s2"),
                  slot(1, "10:00", "11:00"), slot(5, "10:00", "11:00")});
        QTRY_COMPARE(e.report.count, 1);
        e.editor->copyButton()->click();
        QTRY_VERIFY(QiroModalRoute::top(&e.window));
        auto *dialog = qobject_cast<OperatingHoursCopyDialog *>(QiroModalRoute::top(&e.window)->content());
        QVERIFY(dialog);
        // The source day has no check box, so the lookup gives null for 6.
        QVERIFY(!dialog->checkBoxFor(6));
        QVERIFY(!dialog->confirmButton()->isEnabled());
        // Ticking 5 and 1 gives 5, 1. Unticking 5 drops it and ticking it again appends it, hence
        // 1, 5.
        dialog->checkBoxFor(5)->setChecked(true);
        dialog->checkBoxFor(1)->setChecked(true);
        dialog->checkBoxFor(5)->setChecked(false);
        dialog->checkBoxFor(5)->setChecked(true); // goes to the end again
        QCOMPARE(dialog->chosenDays(), (QList<int>{1, 5}));
        dialog->confirmButton()->click();
        QTRY_COMPARE(e.report.count, 2);
        const auto &l = e.report.last;
        // Saturday keeps its two slots, and Monday and Friday lose their one each for two copies:
        // 2 + 2 + 2 = 6. The source comes first, then the days in tick order.
        QCOMPARE(l.size(), 6);
        QCOMPARE(l.at(2).dayOfWeek, 1);
        // A copy keeps the id of its source, so ids repeat across days in the reported list.
        QCOMPARE(l.at(2).id.value_or(QString()), QStringLiteral("s1"));
        QCOMPARE(l.at(3).dayOfWeek, 1);
        // Inactive slots are copied too, and stay inactive.
        QVERIFY(!l.at(3).isActive);
        QCOMPARE(l.at(4).dayOfWeek, 5);
        QCOMPARE(l.at(5).title, std::optional<QString>());
        // Cancelling changes nothing.
        e.editor->copyButton()->click();
        QTRY_VERIFY(QiroModalRoute::top(&e.window));
        dialog = qobject_cast<OperatingHoursCopyDialog *>(QiroModalRoute::top(&e.window)->content());
        dialog->cancelButton()->click();
        QTRY_VERIFY(!QiroModalRoute::top(&e.window));
        QTest::qWait(20);
        QCOMPARE(e.report.count, 2);
    }
};

QTEST_MAIN(TstOperatingHours)
#include "tst_operating_hours.moc"

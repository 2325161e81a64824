/*
 * Drives the filter sheet in two ways: as a modal whose pending result ends on apply, reset or a
 * barrier click, and as a bare widget whose values are read and set directly. The helpers at the
 * top build new field objects on each call, so edits in one test can't reach another. A typical
 * test passes fields in, changes them through a control or setValue(), then compares the sheet's
 * value map or the finished result with what the controls show. Fonts and theme are set up once,
 * before the other tests run.
 */
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "../components/sheet_test_util.h"
#include "../components/test_async.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/inputs/app_range_slider.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;

namespace {
// Builds a choice field with `options` entries in total, counting the null-valued "all" entry at
// index 0. For the others value and index are the same number, and the tests use this to go from a
// chip or segment to its expected value.
std::shared_ptr<ChoiceFilterField> choice(const QString &key, int options, FilterFieldLayoutMode mode,
                                          QVariant initial = {}) {
    auto f = std::make_shared<ChoiceFilterField>();
    f->key = key;
    f->label = QStringLiteral("وضعیت");
    f->layoutMode = mode;
    f->initialValue = initial;
    f->options.append(FilterOption{QStringLiteral("همه"), QVariant(), AppIcon::none});
    // Starts at 1 because the "all" entry already counts: options = 3 gives the values null, 1 and
    // 2.
    for (int i = 1; i < options; ++i)
        f->options.append(FilterOption{QStringLiteral("گزینه %1").arg(i), i});
    return f;
}

// One field of each built-in kind. Only the status choice has an initial value (2, its last
// option); the switch and the range start out null, which the untouched-apply test depends on.
FilterFields sampleFields() {
    auto sw = std::make_shared<SwitchFilterField>();
    sw->key = QStringLiteral("available");
    sw->label = QStringLiteral("فقط موجود");
    sw->subtitle = QStringLiteral("غذاهای ناموجود نمایش داده نشوند");
    auto range = std::make_shared<RangeSliderFilterField>();
    range->key = QStringLiteral("price");
    range->label = QStringLiteral("محدوده قیمت");
    // Only the upper end is set. The tests expect ranges that begin at 0, so they also pin the
    // field's default lower end.
    range->max = 1000000;
    return {choice(QStringLiteral("status"), 3, FilterFieldLayoutMode::adaptive, 2), sw, range};
}
} // namespace

// Qt Test runs the private slots as tests in the order of declaration. A slot ending in _data is
// not a test itself: it fills the table for the slot with the same name, which then runs once per
// row.
class TestFilterSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void choiceControlByLayout_data() {
        // The enums travel through the table as int, a type QFETCH can read without further
        // registration, and are cast back where they are used.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("control");
        using C = ChoiceFilterField::Control;
        // The option counts include "all". In adaptive mode 4 is the last count shown as a bar and
        // 5 the first shown as a chip row; the wrap and segmented rows show that an explicit mode
        // decides whatever the count.
        QTest::newRow("adaptive 4: bar") << int(FilterFieldLayoutMode::adaptive) << 4 << int(C::segmentedBar);
        QTest::newRow("adaptive 5: chip row") << int(FilterFieldLayoutMode::adaptive) << 5 << int(C::chipRow);
        QTest::newRow("wrap 2: chips") << int(FilterFieldLayoutMode::wrap) << 2 << int(C::wrappedChips);
        QTest::newRow("segmented 6: bar") << int(FilterFieldLayoutMode::segmented) << 6 << int(C::segmentedBar);
    }
    void choiceControlByLayout() {
        QFETCH(int, mode);
        QFETCH(int, options);
        QFETCH(int, control);
        auto f = choice(QStringLiteral("k"), options, FilterFieldLayoutMode(mode));
        QCOMPARE(int(f->control()), control);
        // The braces fill the sheet's parameters in order: title, one left at its default, the
        // fields, then optionally the apply and reset callbacks.
        QiroFilterBottomSheet sheet({QStringLiteral("فیلتر"), {}, {f}});
        QWidget *c = sheet.controlFor(QStringLiteral("k"));
        // Comparing two booleans checks both directions: the bar must be there for segmentedBar
        // and must be absent for the other controls. The scroll area check below does the same for
        // chipRow.
        QCOMPARE(qobject_cast<AppSlidingTabBar *>(c) != nullptr,
                 control == int(ChoiceFilterField::Control::segmentedBar));
        QCOMPARE(c->findChild<QScrollArea *>() != nullptr, control == int(ChoiceFilterField::Control::chipRow));
    }

    // Untouched, every key comes back with its initial value (nulls too); the
    // range shows the full span but stays null.
    void applyUntouchedReturnsInitialValues() {
        SheetTestWindow win(600);
        // The task ends only when the sheet closes. The route is looked up right after this
        // without a wait, so the sheet has to be pushed before startTask() returns.
        auto pending = startTask(QiroFilterBottomSheet::show(&win.w, sampleFields(), QStringLiteral("فیلتر غذاها")));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        QVERIFY(route);
        auto *slider = route->findChild<AppRangeSlider *>();
        QCOMPARE(slider->values(), (RangeValues{0, 1000000}));
        QCOMPARE(route->findChild<AppSwitch *>()->value(), false);
        QTest::mouseClick(route->findChild<AppButton *>(QStringLiteral("filter_apply")), Qt::LeftButton);
        QTRY_VERIFY(pending->done);
        // Two optionals are nested here: the outer one is filled when the task finishes, the inner
        // one is the sheet's answer. value() throws if the sheet was dismissed without one.
        const QVariantMap got = pending->value->value();
        // QVariantMap sorts its keys, so the expected order is alphabetical and not the order of
        // the fields.
        QCOMPARE(got.keys(), (QStringList{"available", "price", "status"}));
        QCOMPARE(got.value("status"), QVariant(2));
        QVERIFY(got.value("price").isNull());
        QVERIFY(got.value("available").isNull());
    }

    void editsThenApply() {
        SheetTestWindow win(1280);
        auto pending = startTask(QiroFilterBottomSheet::show(&win.w, sampleFields(), QStringLiteral("فیلتر")));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        auto *sheet = route->findChild<QiroFilterBottomSheet *>();
        auto *bar = qobject_cast<AppSlidingTabBar *>(sheet->controlFor("status"));
        // Segment 0 is the "all" entry, so this click replaces the initial 2 with null.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentRect(0).center().toPoint());
        route->findChild<AppSwitch *>()->toggle();
        QCOMPARE(bar->selectedIndex(), 0);
        QTest::mouseClick(route->findChild<AppButton *>(QStringLiteral("filter_apply")), Qt::LeftButton);
        QTRY_VERIFY(pending->done);
        const QVariantMap got = pending->value->value();
        QVERIFY(got.value("status").isNull()); // "all"
        QCOMPARE(got.value("available"), QVariant(true));
    }

    // Choosing is not a toggle: a tap on the selected chip leaves the value at 3, and only a tap
    // on another chip moves the selection.
    void tappingSelectedChipKeepsIt() {
        auto f = choice(QStringLiteral("k"), 6, FilterFieldLayoutMode::wrap, 3);
        QiroFilterBottomSheet sheet({QStringLiteral("فیلتر"), {}, {f}});
        // The six chips stand for null and 1 to 5 in option order, so chips[3] carries the value
        // 3.
        const auto chips = sheet.controlFor("k")->findChildren<AppSelectableChip *>();
        QCOMPARE(chips.size(), 6);
        QVERIFY(chips[3]->isSelected());
        // Showing the sheet lays the chips out, so the simulated clicks have real positions to aim
        // at.
        sheet.show();
        QTest::mouseClick(chips[3], Qt::LeftButton);
        QCOMPARE(sheet.values().value("k"), QVariant(3));
        QVERIFY(chips[3]->isSelected());
        QTest::mouseClick(chips[1], Qt::LeftButton);
        QCOMPARE(sheet.values().value("k"), QVariant(1));
        QVERIFY(!chips[3]->isSelected() && chips[1]->isSelected());
    }

    void resetAndDismiss_data() {
        QTest::addColumn<bool>("reset");
        QTest::newRow("reset") << true;
        QTest::newRow("dismiss after edits") << false;
    }
    void resetAndDismiss() {
        QFETCH(bool, reset);
        SheetTestWindow win(600);
        auto pending = startTask(QiroFilterBottomSheet::show(&win.w, sampleFields(), QStringLiteral("فیلتر")));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        auto *sheet = route->findChild<QiroFilterBottomSheet *>();
        sheet->setValue("available", true);
        // Waits for the opening animation to end, so that the click lands on settled geometry.
        QTRY_COMPARE(route->animationValue(), 1.0);
        if (reset)
            QTest::mouseClick(route->findChild<AppButton *>(QStringLiteral("filter_reset")), Qt::LeftButton);
        else
            clickBarrier(route);
        QTRY_VERIFY(pending->done);
        if (reset) {
            // A reset answers with a map holding just this marker key, not with field values.
            // Callers tell it from an ordinary apply with isReset().
            QCOMPARE(*pending->value, std::optional<QVariantMap>(QVariantMap{{"__is_reset__", true}}));
            QVERIFY(QiroFilterBottomSheet::isReset(**pending->value));
        } else {
            QVERIFY(!pending->value->has_value()); // no prompt, no change
        }
    }

    // Moving the range slider's start thumb writes the range into the sheet's values.
    void rangeSliderEditsTheValue() {
        QiroFilterBottomSheet sheet({QStringLiteral("فیلتر"), {}, sampleFields()});
        auto *slider = sheet.findChild<AppRangeSlider *>();
        QVERIFY(slider);
        // One key press moves the start thumb from 0 to 10000, a hundredth of the 1000000 span.
        // The price, null until then, becomes a range with both ends written.
        QTest::keyClick(slider->track(), Qt::Key_Up);
        QCOMPARE(sheet.values().value("price").value<FilterRange>(), (FilterRange{10000, 1000000}));
        QCOMPARE(slider->values(), (RangeValues{10000, 1000000}));
    }

    // Reset clears and does not go back to the initial values: status began at 2 and ends null,
    // the switch becomes false and not null, and the price becomes the full span and not null.
    void resetClearsEveryField() {
        bool resetCalled = false;
        QiroFilterBottomSheet sheet({QStringLiteral("فیلتر"), {}, sampleFields(), {}, [&] { resetCalled = true; }});
        sheet.setValue("available", true);
        sheet.setValue("price", QVariant::fromValue(FilterRange{10, 20}));
        sheet.reset();
        QVERIFY(resetCalled);
        QVERIFY(sheet.values().value("status").isNull());
        QCOMPARE(sheet.values().value("available"), QVariant(false));
        QCOMPARE(sheet.values().value("price").value<FilterRange>(), (FilterRange{0, 1000000}));
        QCOMPARE(sheet.findChild<AppRangeSlider *>()->values(), (RangeValues{0, 1000000}));
    }

    void appliedMapIsACopy() {
        QVariantMap received;
        QiroFilterBottomSheet sheet(
            {QStringLiteral("فیلتر"), {}, sampleFields(), [&](const QVariantMap &m) { received = m; }});
        sheet.apply();
        // An edit after apply() stays in the sheet; the map received earlier still holds the
        // initial 2.
        sheet.setValue("status", 1);
        QCOMPARE(received.value("status"), QVariant(2));
    }

    void customFieldChecksItsType() {
        auto f = std::make_shared<CustomFilterField>();
        f->key = QStringLiteral("date");
        f->valueType = QMetaType::fromType<QString>();
        int built = 0;
        f->builder = [&](const QVariant &, std::function<void(const QVariant &)>) {
            ++built;
            return new QWidget;
        };
        // The widgets are built without a parent, so the unique_ptrs own them. A string matches
        // valueType and a null is accepted for any field value not set yet; both reach the
        // builder, while the int 42 throws.
        std::unique_ptr<QWidget> ok(f->buildWidget(QStringLiteral("today"), {}));
        std::unique_ptr<QWidget> none(f->buildWidget(QVariant(), {}));
        QCOMPARE(built, 2);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, f->buildWidget(42, {}));
    }

    // A custom field shows each new value: its own change (from a control
    // inside it, which must survive the call) and a reset build it again.
    void customFieldShowsEachNewValue() {
        auto f = std::make_shared<CustomFilterField>();
        f->key = QStringLiteral("date");
        f->valueType = QMetaType::fromType<QString>();
        f->initialValue = QStringLiteral("today");
        f->builder = [](const QVariant &value, std::function<void(const QVariant &)> onChanged) -> QWidget * {
            auto *b = new QPushButton(value.toString());
            b->setObjectName(QStringLiteral("custom_value"));
            // The button is the connection's context object, so the connection ends with it.
            // onChanged is captured by copy because the builder's own parameter is gone by the
            // time of a click.
            QObject::connect(b, &QPushButton::clicked, b, [b, onChanged] {
                onChanged(QStringLiteral("custom"));
                // onChanged makes the sheet build a replacement for this very button. Deleting the
                // old one at once would leave b dangling here, so its deletion has to be deferred.
                b->setText(b->text()); // still alive after the call
            });
            return b;
        };
        QiroFilterBottomSheet sheet({QStringLiteral("فیلتر"), {}, {f}});
        // A replaced button can still be a child of the sheet until its deferred deletion runs, so
        // hidden ones are skipped. isHidden() is used because the sheet itself is never shown,
        // which would make isVisible() false for every button.
        auto shown = [&] {
            const auto buttons = sheet.findChildren<QPushButton *>(QStringLiteral("custom_value"));
            for (QPushButton *b : buttons)
                if (!b->isHidden()) return b->text();
            return QString();
        };
        QCOMPARE(shown(), QStringLiteral("today"));
        sheet.findChild<QPushButton *>(QStringLiteral("custom_value"))->click();
        QCOMPARE(sheet.values().value(QStringLiteral("date")).toString(), QStringLiteral("custom"));
        QCOMPARE(shown(), QStringLiteral("custom"));
        sheet.setValue(QStringLiteral("date"), QStringLiteral("yesterday"));
        QCOMPARE(shown(), QStringLiteral("yesterday"));
        // Deferred deletions wait for the event loop, which doesn't run here, so they are
        // delivered by hand. Of the buttons built for "today", "custom" and "yesterday", one must
        // remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(sheet.findChildren<QPushButton *>(QStringLiteral("custom_value")).size(), 1);
    }
};

// Supplies main() with the application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFilterSheet)
#include "tst_filter_sheet.moc"

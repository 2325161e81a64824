/*
 * Takes pictures of the pickers and input fields, once for each row of theme and width. Dialogs go
 * through shootThemedWindow, whose callback opens the dialog over a window and returns its route;
 * inline fields go through shootComponent, whose callback fills a layout. The tests check only
 * that a picture was produced, not how it looks. The date and time dialogs read a fixed clock, so
 * their pictures do not change with the day they are taken.
 */
#include <QApplication>
#include <QtTest>

#include "../components/screenshot_util.h"
#include "common/async/clock.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/app_amount_text_field.h"
#include "shared/components/inputs/app_price_adjustment_field.h"
#include "shared/components/inputs/app_range_slider.h"
#include "shared/components/pickers/app_time_picker_dialog.h"
#include "shared/components/pickers/app_wheel_picker.h"
#include "shared/components/pickers/operating_hours_selector.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/pickers/persian_date_time_picker.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/responsive/app_animation_settings.h"

using namespace qiro::app;

namespace {

// Stands at 15 June 2025, which is 1404/3/25 in the Jalali calendar, the initial date of the first
// dialog below. Being static, it outlives the dialogs that are given its address.
qiro::common::FakeClock &fakeClock() {
    static qiro::common::FakeClock c(QDateTime(QDate(2025, 6, 15), QTime(7, 0), Qt::UTC));
    return c;
}

// A window with a dialog opened over it (nothing behind), shot once the
// dialog's entrance ended.
WindowShot overDialog(int height = 760) {
    // Designated initializers must follow the order in which WindowShot declares its members, so a
    // new one has to go in its proper place.
    return {.height = height,
            .column = false,
            .shown = WindowShot::Shown::nothing,
            .settle = WindowShot::Settle::routesRisen,
            .exitMs = 0};
}

// A gallery's build, then the gallery shown and given time for the fields'
// first-frame formatting to run.
std::function<void(QWidget *, QVBoxLayout *)> afterFirstFrame(std::function<void(QWidget *, QVBoxLayout *)> build) {
    // The closure takes over build by move, because it runs only later, when shootComponent calls
    // it and the argument is long gone.
    return [build = std::move(build)](QWidget *root, QVBoxLayout *l) {
        build(root, l);
        // Showing must come before the wait, as there is no first frame for a hidden widget.
        // Without both, a field could be shot with its text as given, such as 1250000 without
        // grouping.
        root->show();
        QTest::qWait(30);
    };
}

// Title and id stay unset, so the cards of these slots are numbered by place rather than named.
OperatingHourSlot slot(int day, const char *start, const char *end, bool active = true) {
    OperatingHourSlot s;
    s.dayOfWeek = day;
    s.startsAt = QString::fromLatin1(start);
    s.endsAt = QString::fromLatin1(end);
    s.isActive = active;
    return s;
}

} // namespace

class TstPickerScreenshots : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first row, so fonts and theme are ready before any widget is measured
    // or drawn.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // Supplies the dark and width columns that gallery fetches; gallery runs again in full for
    // each row.
    void gallery_data() { addScreenshotRows(); }
    void gallery() {
        QFETCH(bool, dark);
        QFETCH(int, width);

        // An empty result means that no picture was made. The minimum is the 20th and the selected
        // day the 25th, so the dialog has both allowed and barred days near the selection.
        QVERIFY(!shootThemedWindow("picker_date_dialog", dark, width, overDialog(), {}, [](QWidget *w) {
                     PersianDatePickerDialog::Options o;
                     o.title = QStringLiteral("تاریخ انقضای دسترسی");
                     o.allowPermanent = true;
                     o.minDate = JalaliDateTime{{1404, 3, 20}, QTime(0, 0)};
                     o.initialDate = JalaliDateTime{{1404, 3, 25}, QTime(0, 0)};
                     o.clock = &fakeClock();
                     return PersianDatePickerDialog::open(w, new PersianDatePickerDialog(o));
                 }).isEmpty());

        // A short window: the dialog keeps 24 from its top and bottom.
        QVERIFY(!shootThemedWindow("picker_date_dialog_short", dark, width, overDialog(440), {}, [](QWidget *w) {
                     PersianDatePickerDialog::Options o;
                     o.title = QStringLiteral("تاریخ شروع");
                     // No initial or minimum date is set here, so the clock is the only source of
                     // a date in these options.
                     o.clock = &fakeClock();
                     return PersianDatePickerDialog::open(w, new PersianDatePickerDialog(o));
                 }).isEmpty());

        // The day wheel halfway through moving the selected style to the next day.
        {
            FakeAnimationSettings motion;
            // Set before the dialog is built, so that the wheel's style animation runs under these
            // settings rather than those of the machine.
            AppAnimationSettings::setCurrent(&motion);
            QVERIFY(!shootThemedWindow("picker_wheel_style", dark, width, overDialog(), {}, [](QWidget *w) {
                         PersianDatePickerDialog::Options o;
                         o.title = QStringLiteral("تاریخ");
                         o.initialDate = JalaliDateTime{{1404, 3, 12}, QTime(0, 0)};
                         o.clock = &fakeClock();
                         auto *d = new PersianDatePickerDialog(o);
                         QiroModalRoute *route = PersianDatePickerDialog::open(w, d);
                         // Items count from 0: the initial day 12 is item 11, so item 12 is day
                         // 13, the next day. The jump starts the style animation and has to come
                         // first, since a stopped animation cannot be paused.
                         d->dayWheel()->jumpToItem(12);
                         d->dayWheel()->styleAnimation()->pause();
                         // The animation is paused before its time is set, so it holds at 100 ms
                         // however long the dialog's entrance takes.
                         d->dayWheel()->styleAnimation()->setCurrentTime(100);
                         return route;
                     }).isEmpty());
            // The settings were given the address of a local, so they are reset before motion goes
            // out of scope. The shots after this one no longer use it.
            AppAnimationSettings::setCurrent(nullptr);
        }

        QVERIFY(!shootThemedWindow("picker_time_dialog", dark, width, overDialog(), {}, [](QWidget *w) {
                     AppTimePickerDialog::Options o;
                     o.title = QStringLiteral("انتخاب ساعت شروع");
                     o.initialTime = TimeOfDay{12, 0};
                     // Adds the way back to the date, which the time dialog has when it is the
                     // second step after a date.
                     o.showBackToDate = true;
                     o.clock = &fakeClock();
                     return AppTimePickerDialog::open(w, new AppTimePickerDialog(o));
                 }).isEmpty());

        QVERIFY(!shootThemedWindow("picker_operating_hours_copy", dark, width, overDialog(), {}, [](QWidget *w) {
                     // Day 2, Tuesday, is the source of the copy, so the dialog offers the other
                     // days.
                     return OperatingHoursCopyDialog::open(w, new OperatingHoursCopyDialog(2));
                 }).isEmpty());

        const QString field = shootComponent(
            "picker_date_time_field", dark, width, afterFirstFrame([](QWidget *root, QVBoxLayout *l) {
                // One field without a value, which shows its placeholder, and below it one with a
                // value, so that both states are in a single picture.
                auto *empty =
                    new PersianDateTimePickerField(QStringLiteral("شروع ناموجودی"), std::nullopt, {},
                                                   QStringLiteral("انتخاب تاریخ و ساعت"), QDateTime(), true, root);
                l->addWidget(empty);
                // The time is given as local, so the field reads 18:30 in whatever zone the
                // machine runs. A UTC value would shift with the zone.
                auto *set = new PersianDateTimePickerField(
                    QStringLiteral("پایان ناموجودی"), QDateTime(QDate(2025, 6, 15), QTime(18, 30), Qt::LocalTime), {},
                    QStringLiteral("انتخاب تاریخ و ساعت"), QDateTime(), false, root);
                l->addWidget(set);
            }));
        // shootComponent returns the path of the picture, so the check here looks for the file
        // itself.
        QVERIFY(QFile::exists(field));

        const QString hours =
            shootComponent("picker_operating_hours", dark, width, afterFirstFrame([](QWidget *root, QVBoxLayout *l) {
                               OperatingHoursTexts t;
                               t.dayTitlePrefix = QStringLiteral("ساعات کاری روز");
                               t.slotLabel = QStringLiteral("شیفت");
                               t.addLabelPrefix = QStringLiteral("افزودن شیفت به");
                               t.emptyTitle = QStringLiteral("این روز تعطیل است");
                               t.emptyMessage = QStringLiteral("برای این روز هنوز شیفتی تعریف نشده است");
                               t.timePickerTitle = QStringLiteral("انتخاب ساعت کاری");
                               // The editor opens on Saturday, which has no slots here, so the
                               // picture shows the empty box while the chips carry the marks.
                               // Sunday is in conflict, as 09:00 to 12:00 meets 11:00 to 14:00.
                               // Its night slot ends at 02:00, well before Monday's 10:00, so
                               // Monday is merely active.
                               auto *editor = new OperatingHoursSelector(
                                   {slot(0, "09:00", "12:00"), slot(0, "11:00", "14:00"), slot(0, "20:00", "02:00"),
                                    slot(1, "10:00", "18:00"), slot(3, "08:00", "16:00", false)},
                                   {}, t, true, root);
                               l->addWidget(editor);
                               auto *readOnly = new OperatingHoursSelector({}, {}, t, false, root);
                               // Has to happen before the shot. It moves the read-only editor to
                               // Friday, so the two editors in the picture differ in the selected
                               // day as well.
                               readOnly->selectDay(5);
                               l->addWidget(readOnly);
                           }));
        QVERIFY(QFile::exists(hours));

        const QString inputs = shootComponent(
            "inputs_amount_range_price", dark, width, afterFirstFrame([](QWidget *root, QVBoxLayout *l) {
                // The scales are shared pointers, so the options copied into the field keep them
                // alive after this callback returns.
                auto kg = std::make_shared<UnitScale>();
                kg->name = QStringLiteral("کیلوگرم");
                kg->symbol = QStringLiteral("kg");
                kg->isBase = true;
                auto g = std::make_shared<UnitScale>();
                g->name = QStringLiteral("گرم");
                // A multiplier is relative to the base scale: one gram is 0.001 kilogram, so the
                // 12.5 entered below would be 12500 grams.
                g->multiplier = 0.001;
                AppAmountTextField::Options price;
                price.label = QStringLiteral("قیمت فروش");
                price.unitText = QStringLiteral("تومان");
                price.useGrouping = true;
                // The controller is a child of root, as the field is, so both live until the
                // gallery is destroyed.
                l->addWidget(
                    new AppAmountTextField(new AppTextController(QStringLiteral("1250000"), root), price, root));
                AppAmountTextField::Options stock;
                stock.label = QStringLiteral("موجودی");
                stock.useGrouping = false;
                stock.scale = kg;
                // The selected scale is the same kg object that stands in this list, not an equal
                // copy.
                stock.scales = {kg, g};
                stock.onScaleChanged = [](const UnitScaleRef &) {};
                stock.helperText = QStringLiteral("مقدار را در واحد انتخاب شده وارد کنید");
                l->addWidget(new AppAmountTextField(new AppTextController(QStringLiteral("12.5"), root), stock, root));
                l->addWidget(new AppRangeSlider({150000, 800000}, 1000000, {}, QStringLiteral("تومان"), root));
                auto *relative =
                    new AppPriceAdjustmentField(250000, PricingOverrideType::relative, std::nullopt, {}, true, root);
                // The sign is held apart from the text: it is flipped by this call, and the amount
                // set next is a plain 20000.
                relative->toggleSign();
                relative->relativeValueController()->setText(QStringLiteral("20000"));
                l->addWidget(relative);
                // All three price fields share the base of 250000. This one replaces it with
                // 230000, while the last has no override value and passes nullopt.
                l->addWidget(
                    new AppPriceAdjustmentField(250000, PricingOverrideType::absolute, 230000, {}, true, root));
                l->addWidget(
                    new AppPriceAdjustmentField(250000, PricingOverrideType::base, std::nullopt, {}, true, root));
            }));
        QVERIFY(QFile::exists(inputs));
    }
};

// Supplies main for this test program. The class with Q_OBJECT sits in a .cpp file, so its
// generated moc code has to be included after it.
QTEST_MAIN(TstPickerScreenshots)
#include "tst_picker_screenshots.moc"

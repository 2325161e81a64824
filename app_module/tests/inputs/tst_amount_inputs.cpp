/*
 * Checks the amount, price adjustment and range inputs by building them in small windows, feeding
 * them text, taps, drags and keys, and reading back what they show and report. Table-driven tests
 * pair a `_data` function, which fills rows, with a function of the same name that runs once a row
 * with fresh widgets. Text goes in through a controller and comes back reformatted in it. Prices
 * and ranges come back through callbacks that append to a local list, so the checks look at its
 * last entry or its size.
 */
#include <QLineEdit>
#include <QtTest>

#include "../components/test_async.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/app_amount_text_field.h"
#include "shared/components/inputs/app_price_adjustment_field.h"
#include "shared/components/inputs/app_range_slider.h"
#include "shared/components/inputs/input_parts.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/search_select.h"
#include "shared/utils/money_formatter.h"

using namespace qiro::app;

// Lets the enum be a column of the `effectivePrice` table, which Qt Test stores as metatype
// values. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(qiro::app::PricingOverrideType)

namespace {
// The window is already on screen when a test adds its field. Qt keeps a child added to a visible
// parent hidden until told otherwise, so the tests call `show()` on the field themselves. Fields
// made with `w` as parent are deleted with it.
struct Window {
    QWidget w;
    Window() {
        w.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&w, AppTheme::light());
        w.resize(600, 800);
        w.show();
    }
};

// Both parameters are taken by value so that the coroutine's frame keeps them alive while it is
// suspended. The flag turns true once the task has run to its end, and stays false if the task
// throws.
QCoro::Task<void> runAndFlag(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

// The names are narrow literals holding Persian text, hence `fromUtf8`. With the defaults the
// result is a fixed factor that is not the base unit.
UnitScaleRef scale(const char *name, double multiplier, bool base = false, bool variable = false,
                   const char *symbol = "") {
    auto s = std::make_shared<UnitScale>();
    s->name = QString::fromUtf8(name);
    s->symbol = QString::fromUtf8(symbol);
    s->multiplier = multiplier;
    s->isBase = base;
    s->isVariable = variable;
    return s;
}
} // namespace

class TstAmountInputs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, so the fonts are there before any widget
    // measures its text.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // A chosen chip's fill and the slider's thumb and ring, as painted in
    // each theme.
    void chosenChipAndThumbColours_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("chipFill");
        QTest::newRow("light") << false << QColor(0xEAF7F3);
        QTest::newRow("dark") << true << QColor(0x0A2B24);
    }
    void chosenChipAndThumbColours() {
        QFETCH(bool, dark);
        QFETCH(QColor, chipFill);
        QWidget root;
        root.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&root, dark ? AppTheme::dark() : AppTheme::light());
        root.resize(400, 200);
        // The chip and track are made before `root.show()`, so they appear with it and need no
        // `show()` of their own.
        auto *chip = new AppSelectableChip(QStringLiteral("فعال"), true, &root);
        chip->setGeometry(10, 10, 140, 36);
        auto *track = new RangeSliderTrack(&root);
        track->setGeometry(10, 80, 300, 40);
        track->setRange(1000, {200, 800});
        root.show();
        // The grab waits until the window is really exposed, so that layout and theme have settled
        // before pixels are read.
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const QImage shot = root.grab().toImage();
        // Inside the pill, clear of the label and its border.
        const QRect pill = chip->geometry();
        // The chip is a direct child of `root`, so its geometry is already in the image's
        // coordinates. The sampled point is x = 10 + 70 = 80, y = 10 + 5 = 15.
        QCOMPARE(shot.pixelColor(pill.left() + pill.width() / 2, pill.top() + 5).rgb(), chipFill.rgb());
        // `thumbCentre` answers in the track's own coordinates, so the track's position is added
        // to reach the image's. Thumb 0 is the start of the range, here 200.
        const QPoint thumb = (track->thumbCentre(0) + QPointF(track->pos())).toPoint();
        QCOMPARE(shot.pixelColor(thumb).rgb(), QColor(0xE0E0E0).rgb());
        // Eight pixels right of the centre lies on the ring. A change of the thumb's size moves
        // this point off it.
        QCOMPARE(shot.pixelColor(thumb + QPoint(8, 0)).rgb(), QColor(0xBDBDBD).rgb());
    }

    // What the amount field shows for what code or the user put in.
    void amountDisplay_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("grouping");
        QTest::addColumn<QString>("shown");
        QTest::newRow("latin digits grouped") << "1250000" << true << "۱٬۲۵۰٬۰۰۰";
        QTest::newRow("persian digits grouped") << "۱۲۵۰۰۰۰" << true << "۱٬۲۵۰٬۰۰۰";
        // The Arabic-Indic digits typed here are other characters than the Persian ones expected,
        // although some look alike. The expected texts also use the Arabic thousands and decimal
        // marks, not a Latin comma and dot, so take care when retyping them.
        QTest::newRow("arabic-indic digits") << "٤٥٠٠" << true << "۴٬۵۰۰";
        QTest::newRow("latin separators dropped") << "1,250,000" << true << "۱٬۲۵۰٬۰۰۰";
        QTest::newRow("quantity ungrouped") << "12500" << false << "۱۲۵۰۰";
        QTest::newRow("decimal point") << "12.5" << false << "۱۲٫۵";
        QTest::newRow("slash as decimal point") << "12/5" << false << "۱۲٫۵";
        QTest::newRow("no sign") << "-5" << true << "۵";
        QTest::newRow("letters dropped") << "12a3" << true << "۱۲۳";
    }
    void amountDisplay() {
        QFETCH(QString, typed);
        QFETCH(bool, grouping);
        QFETCH(QString, shown);
        Window win;
        AppTextController controller;
        AppAmountTextField::Options o;
        o.useGrouping = grouping;
        o.unitText = QStringLiteral("تومان");
        auto *f = new AppAmountTextField(&controller, o, &win.w);
        f->show();
        controller.setText(typed);
        // The field writes its formatted text back into the controller it was given, so the
        // controller is what gets compared. The check retries, which allows the rewrite to come
        // after `setText` returns.
        QTRY_COMPARE(controller.text(), shown);
        // The window runs right to left, but the line edit must not, or digits and separators
        // would be laid out in the wrong order.
        QCOMPARE(f->textField()->lineEdit()->layoutDirection(), Qt::LeftToRight);
    }

    // The amounts a price input stands for, and the final price.
    void cleanNumeric_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped persian") << "۱۲٬۰۰۰" << 12000.0;
        QTest::newRow("latin commas") << "12,000" << 12000.0;
        QTest::newRow("persian decimal") << "۱۲٫۵" << 12.5;
        QTest::newRow("slash decimal") << "12/5" << 12.5;
        QTest::newRow("arabic comma and spaces") << " ١٢،٠٠٠ " << 12000.0;
        // Empty and unreadable text both count as 0 rather than as an error, so a caller can't
        // tell them from a typed zero.
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("unreadable") << "abc" << 0.0;
    }
    void cleanNumeric() {
        QFETCH(QString, text);
        QFETCH(double, value);
        // QCOMPARE allows doubles a small relative difference. Against 0 that allowance is nil, so
        // the last two rows need an exact 0.
        QCOMPARE(AppPriceAdjustmentField::cleanNumeric(text), value);
    }

    void effectivePrice_data() {
        QTest::addColumn<PricingOverrideType>("type");
        QTest::addColumn<bool>("percentage");
        QTest::addColumn<bool>("increase");
        QTest::addColumn<QString>("input");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("finalText");
        QTest::newRow("base") << PricingOverrideType::base << false << true << "" << 100000.0
                              << "قیمت نهایی قابل پرداخت: ۱۰۰٬۰۰۰ تومان";
        QTest::newRow("absolute") << PricingOverrideType::absolute << false << true << "85000" << 85000.0
                                  << "قیمت نهایی قابل پرداخت: ۸۵٬۰۰۰ تومان";
        QTest::newRow("absolute empty is 0")
            << PricingOverrideType::absolute << false << true << "" << 0.0 << "قیمت نهایی قابل پرداخت: ۰ تومان";
        QTest::newRow("amount up") << PricingOverrideType::relative << false << true << "15000" << 115000.0
                                   << "قیمت نهایی قابل پرداخت: ۱۱۵٬۰۰۰ تومان";
        // 10 percent of 100000 is 10000, taken off to give 90000. The next row would come to
        // 100000 - 150000 = -50000, which is held at 0.
        QTest::newRow("percent down") << PricingOverrideType::relative << true << false << "10" << 90000.0
                                      << "قیمت نهایی قابل پرداخت: ۹۰٬۰۰۰ تومان";
        QTest::newRow("150 percent down stops at 0")
            << PricingOverrideType::relative << true << false << "150" << 0.0 << "قیمت نهایی قابل پرداخت: ۰ تومان";
    }
    void effectivePrice() {
        QFETCH(PricingOverrideType, type);
        QFETCH(bool, percentage);
        QFETCH(bool, increase);
        QFETCH(QString, input);
        QFETCH(double, price);
        QFETCH(QString, finalText);
        Window win;
        QList<PriceAdjustmentResult> reports;
        auto *f = new AppPriceAdjustmentField(
            100000, PricingOverrideType::base, std::nullopt, [&](PriceAdjustmentResult r) { reports << r; }, true,
            &win.w);
        f->show();
        QVERIFY(reports.isEmpty()); // nothing at creation
        // The order matters. The toggles flip the starting state of amount and increase, and
        // changing the unit empties the typed change, so the text goes in last.
        f->setPricingType(type);
        if (percentage) f->toggleUnit();
        if (!increase) f->toggleSign();
        // The fixed price and the relative change have separate controllers. The base type uses
        // neither, and its row types nothing.
        AppTextController *c =
            type == PricingOverrideType::absolute ? f->fixedPriceController() : f->relativeValueController();
        if (type != PricingOverrideType::base) c->setText(input);
        // `last()` needs a filled list. The base row sets the type the field already has, so that
        // call too must report at once.
        QTRY_COMPARE(reports.last().effectivePrice, price);
        QCOMPARE(reports.last().type, type);
        QCOMPARE(f->finalPriceText(), finalText);
    }

    void priceFieldModes() {
        Window win;
        QList<PriceAdjustmentResult> reports;
        auto *f = new AppPriceAdjustmentField(
            100000, PricingOverrideType::absolute, 12000, [&](PriceAdjustmentResult r) { reports << r; }, true, &win.w);
        f->show();
        QCOMPARE(f->fixedPriceController()->text(), QStringLiteral("۱۲٬۰۰۰"));
        QCOMPARE(f->behaviorText(), QStringLiteral("قیمت ثابت و مستقل از قیمت پایه کاتالوگ"));
        // Switching the relative unit empties the change and reports the base price.
        f->setPricingType(PricingOverrideType::relative);
        // 5000 is an amount. Read as a percentage it would mean something else entirely, so the
        // toggle clears it, and a change of nothing leaves the base price of 100000.
        f->relativeValueController()->setText(QStringLiteral("5000"));
        f->toggleUnit();
        QCOMPARE(f->relativeValueController()->text(), QString());
        QCOMPARE(reports.last().effectivePrice, 100000.0);
        QCOMPARE(f->behaviorText(), QStringLiteral("افزایش درصدی روی قیمت پایه کاتالوگ"));
        // A new base price reports; the same one does not.
        const auto before = reports.size();
        // The count is compared rather than the last price, since a repeated report would carry
        // the same price and go unnoticed.
        f->setBasePrice(100000);
        QCOMPARE(reports.size(), before);
        f->setBasePrice(200000);
        // The change is still empty, so the final price is the new base itself.
        QCOMPARE(reports.last().effectivePrice, 200000.0);
        // Disabled: the selector and toggles ignore taps, the price still shows.
        f->setFieldEnabled(false);
        f->setPricingType(PricingOverrideType::base);
        f->toggleSign();
        // The sign is tried both through the method and through a tap on its widget, because
        // either way in has to respect the disabled state.
        f->signToggle()->tap();
        QCOMPARE(f->pricingType(), PricingOverrideType::relative);
        QVERIFY(f->isPositive());
        QVERIFY(f->finalPriceText().contains(QStringLiteral("۲۰۰٬۰۰۰")));
        QVERIFY(!f->relativeField()->isEnabled());
    }

    void unitChipAndPicker() {
        Window win;
        auto kg = scale("کیلوگرم", 1, true, false, "kg");
        auto g = scale("گرم", 0.001);
        auto box = scale("کارتن", 12000, false, true);
        UnitScaleRef chosen;
        AppAmountTextField::Options o;
        o.scale = kg;
        o.scales = {kg, g, box};
        o.onScaleChanged = [&](const UnitScaleRef &s) { chosen = s; };
        AppTextController c;
        auto *f = new AppAmountTextField(&c, o, &win.w);
        f->show();
        QCOMPARE(f->effectiveScaleText(), QStringLiteral("کیلوگرم"));
        QVERIFY(f->effectiveIsSelectable());
        QVERIFY(f->showsScaleChip());
        // The picker rows tell each factor against the base scale.
        const auto items = AppAmountTextField::scaleItems(o.scales, kg.get());
        QCOMPARE(items.at(0).subtitle, QStringLiteral("واحد پایه ذخیره انبار (ضریب ۱)"));
        QCOMPARE(items.at(1).subtitle, QStringLiteral("ضریب ثابت: 0.001 kg"));
        QCOMPARE(items.at(2).subtitle, QStringLiteral("بسته‌بندی متغیر (ضریب در بارنامه)"));
        // With no base scale nothing follows the factor, but the space after it stays, so the
        // trailing blank in the expected text counts.
        QCOMPARE(AppAmountTextField::scaleItems({scale("بسته", 1000)}, nullptr).at(0).subtitle,
                 QStringLiteral("ضریب ثابت: 1000 "));
        // A factor finer than a millionth keeps its digits.
        QCOMPARE(AppAmountTextField::scaleItems({scale("میلی‌گرم", 0.0000001)}, kg.get()).at(0).subtitle,
                 QStringLiteral("ضریب ثابت: 0.0000001 kg"));
        // Choosing in the picker hands the record back; the field keeps nothing.
        auto tapped = std::make_shared<bool>(false);
        // `handleScaleTap` finishes after the picker has been answered. Waiting for it here would
        // block the test before it could choose, so it is spawned and its end is read from the
        // flag.
        qiro::common::spawn(runAndFlag(f->handleScaleTap(), tapped), QStringLiteral("test"));
        QTRY_VERIFY(SearchSelectDialog::topView(&win.w));
        auto *view = SearchSelectDialog::topView(&win.w);
        QVERIFY(!view->hasSearchBox());
        // Row ids are positions in `o.scales` written as text: "0" is the kilogram, "1" the gram.
        QVERIFY(view->rowShowsSelected(QStringLiteral("0")));
        view->toggleSelection(QStringLiteral("1"));
        QTRY_VERIFY(*tapped);
        // This compares shared pointers, so the callback must hand back the very record from the
        // list, not an equal copy.
        QCOMPARE(chosen, g);
        QCOMPARE(f->effectiveScaleText(), QStringLiteral("کیلوگرم"));
        // One scale: plain text unless forced; no text and no scale: no unit.
        AppAmountTextField::Options one;
        one.scale = kg;
        one.scales = {kg};
        one.onScaleChanged = [](const UnitScaleRef &) {};
        AppAmountTextField single(nullptr, one);
        QVERIFY(!single.showsScaleChip());
        QVERIFY(single.unitWidget());
        // The flag outweighs the count of scales: the same single scale now gets a chip.
        one.isScaleSelectable = true;
        AppAmountTextField forced(nullptr, one);
        QVERIFY(forced.showsScaleChip());
        AppAmountTextField none(nullptr, AppAmountTextField::Options());
        QVERIFY(!none.unitWidget());
    }

    void unitScaleFromJson() {
        const auto s = UnitScale::fromJson(
            qiro::common::json::parseStrict(R"({"id":"u1","name":"گرم","symbol":"g","multiplier":"x"})"));
        // A multiplier that is not a number falls back to 1, and the absent flags read as false.
        QCOMPARE(s.multiplier, 1.0);
        QVERIFY(!s.isBase && !s.isVariable);
        QCOMPARE(UnitScale::fromJson(qiro::common::json::parseStrict(R"({"multiplier":0.5})")).multiplier, 0.5);
    }

    // Range slider: clamping for the track, the given values in the box.
    void rangeSliderCases_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("trackStart");
        QTest::addColumn<double>("trackEnd");
        QTest::addColumn<double>("trackMax");
        QTest::addColumn<QString>("maxLabel");
        QTest::newRow("inside") << 1000.0 << 5000.0 << 10000.0 << 1000.0 << 5000.0 << 10000.0 << "۱۰٬۰۰۰ تومان";
        // The track takes a maximum of 1 when given 0, so its span is never empty, while the label
        // still tells the real 0.
        QTest::newRow("max of 0") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 1.0 << "۰ تومان";
        // Both ends are pulled down to the maximum of 10000. In the row after, the end of 1000
        // lies below the start and is raised to 5000.
        QTest::newRow("start above max") << 20000.0 << 30000.0 << 10000.0 << 10000.0 << 10000.0 << 10000.0
                                         << "۱۰٬۰۰۰ تومان";
        QTest::newRow("end below start") << 5000.0 << 1000.0 << 10000.0 << 5000.0 << 5000.0 << 10000.0
                                         << "۱۰٬۰۰۰ تومان";
    }
    void rangeSliderCases() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, max);
        QFETCH(double, trackStart);
        QFETCH(double, trackEnd);
        QFETCH(double, trackMax);
        QFETCH(QString, maxLabel);
        AppRangeSlider s({start, end}, max, {});
        QCOMPARE(s.track()->shown(), (RangeValues{trackStart, trackEnd}));
        QCOMPARE(s.track()->max(), trackMax);
        // The box keeps the value given: for a start of 20000 it reads 20000 though the thumb
        // stands at 10000.
        QCOMPARE(s.startText(), MoneyFormatter::formatPrice(start));
        QCOMPARE(s.minLabel(), QStringLiteral("۰ تومان"));
        QCOMPARE(s.maxLabel(), maxLabel);
    }

    // Drags and keys report ranges on the 100-step grid.
    void rangeSliderDragAndKeys() {
        Window win;
        QList<RangeValues> reports;
        AppRangeSlider *s = nullptr;
        // `s` is declared beforehand because the callback captures it by reference and uses it
        // once reports arrive, after the assignment. Handing the range back through `setValues`
        // plays the owner's part.
        s = new AppRangeSlider(
            {0, 1000}, 1000,
            [&](RangeValues v) {
                reports << v;
                s->setValues(v);
            },
            QStringLiteral("تومان"), &win.w);
        s->resize(540, s->sizeHint().height());
        s->show();
        RangeSliderTrack *t = s->track();
        // Right to left: the start thumb sits at the right end.
        QVERIFY(t->thumbCentre(0).x() > t->thumbCentre(1).x());
        QTest::mousePress(t, Qt::LeftButton, {}, t->thumbCentre(0).toPoint());
        // The move is built by hand so that it carries the left button as held, which makes it a
        // drag rather than a hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(t->width() / 2.0 + 3, 20), t->mapToGlobal(QPointF(0, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t, &move);
        QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(t->width() / 2 + 3, 20));
        QVERIFY(!reports.isEmpty());
        for (const RangeValues &r : reports) {
            // A range of 1000 in 100 steps gives steps of 10, so 480 passes and 487 would not. The
            // end must stay put while the start is dragged.
            QCOMPARE(std::fmod(r.start, 10.0), 0.0);
            QCOMPARE(r.end, 1000.0);
        }
        // The drop is three pixels off the middle, so the start lands near 500; two steps of
        // leeway cover that and the rounding.
        QVERIFY(std::abs(s->values().start - 500) <= 20);
        // Keyboard: Up raises the active thumb a step, Tab moves to the other one.
        t->setFocus();
        const double before = s->values().start;
        QTest::keyClick(t, Qt::Key_Up);
        QCOMPARE(s->values().start, before + 10);
        QTest::keyClick(t, Qt::Key_Tab);
        QCOMPARE(t->activeThumb(), 1);
        // Home would send the end thumb to the minimum, but the start stands in its way and stops
        // it there.
        QTest::keyClick(t, Qt::Key_Home);
        QCOMPARE(s->values().end, s->values().start); // never below the start
    }
};

// Supplies `main` with the application object that widgets need. The include below is required
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstAmountInputs)
#include "tst_amount_inputs.moc"

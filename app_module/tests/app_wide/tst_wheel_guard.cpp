/*
 * Checks that a wheel turned over an input scrolls the form around it and does not change the
 * input's value by accident. The first test starts the app's root view, which installs the guard
 * on the application; the later tests use that same guard, so the first must run before them. Each
 * test puts an input into a Form, sends one notch through wheelOver() and compares the input's
 * value and the form's scroll position.
 */
#include "common/widgets/wheel_guard.h"
#include "harness/app_window_harness.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

#include <functional>
#include <memory>

using namespace qiro::app;
using qiro::common::WheelGuard;
using namespace apptest;

namespace {

// A form taller than its scroll area: a name field first (it takes the
// focus when the window comes up), the input under it.
struct Form {
    // The area sits on the stack and takes over content, and with it the name field and the input,
    // so nothing here needs deleting.
    QScrollArea area;
    QWidget *content = new QWidget;
    QLineEdit *name = new QLineEdit;
    QWidget *input = nullptr;
    // Takes ownership of the widget through the layout, so it must be created on the heap.
    explicit Form(QWidget *made) : input(made) {
        auto *column = new QVBoxLayout(content);
        column->addWidget(name);
        column->addWidget(input);
        // Makes the content far taller than the 240 pixel area; without it the bar would have no
        // range and no wheel could scroll the form.
        column->addSpacing(2000);
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.resize(320, 240);
        area.show();
    }
    // A new form starts at 0, so a value above 0 means that the wheel reached the scroll area.
    int scrolled() const { return area.verticalScrollBar()->value(); }
};

// One notch down, delivered as the window system delivers it: spontaneous,
// so Qt's own focus-on-wheel and propagation to the parents take part.
void wheelOver(QWidget *w) {
    const QPointF local = QRectF(w->rect()).center();
    QWheelEvent wheel(local, w->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // notify() is called directly because sendEvent() would reset the spontaneous mark set above.
    qApp->notify(w, &wheel);
}

using MakeInput = std::function<QWidget *()>;
using ReadValue = std::function<QVariant(QWidget *)>;

} // namespace

// Data rows carry functions, not widgets: each input is created when its row runs and belongs to
// that row's form.
Q_DECLARE_METATYPE(MakeInput)
Q_DECLARE_METATYPE(ReadValue)

class TestWheelGuard : public QObject {
    Q_OBJECT
private slots:
    // The root view puts the guard on the application: a combo made anywhere
    // afterwards, even in a window of its own, lets the form scroll.
    void theRootViewInstallsIt() {
        // Must hold before the harness starts, or the check after it would not show that the root
        // view did the installing.
        QVERIFY(!WheelGuard::isInstalled());
        Harness h;
        WindowRun run(h);
        QVERIFY(WheelGuard::isInstalled());
        auto *combo = new QComboBox;
        combo->addItems({QStringLiteral("درصد"), QStringLiteral("مبلغ ثابت"), QStringLiteral("ارسال رایگان")});
        Form form(combo);
        QVERIFY(QTest::qWaitForWindowExposed(&form.area));
        wheelOver(combo);
        // The combo starts at index 0 and has entries below, so a notch down that it accepted
        // would have moved it to 1.
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(form.scrolled() > 0);
    }

    void everyKindOfInput_data() {
        QTest::addColumn<MakeInput>("make");
        QTest::addColumn<ReadValue>("value");
        QTest::addColumn<bool>("focusedTakesIt");
        QTest::newRow("combo box") << MakeInput([] {
            auto *c = new QComboBox;
            c->addItems({QStringLiteral("۱"), QStringLiteral("۲"), QStringLiteral("۳")});
            // The middle entry leaves room on both sides, so an unchanged index means the wheel
            // was held back and not that the list had ended. The other inputs start away from
            // their limits for the same reason.
            c->setCurrentIndex(1);
            return c;
        }) << ReadValue([](QWidget *w) { return QVariant(static_cast<QComboBox *>(w)->currentIndex()); })
                                   << true;
        QTest::newRow("editable combo box") << MakeInput([] {
            auto *c = new QComboBox;
            c->setEditable(true);
            c->addItems({QStringLiteral("۱"), QStringLiteral("۲"), QStringLiteral("۳")});
            c->setCurrentIndex(1);
            return c;
        }) << ReadValue([](QWidget *w) { return QVariant(static_cast<QComboBox *>(w)->currentIndex()); })
                                            << true;
        // Number fields are the ones expected to leave the wheel to the form even with the focus,
        // hence false here and for the double spin box.
        QTest::newRow("spin box") << MakeInput([] {
            auto *s = new QSpinBox;
            s->setRange(0, 100);
            s->setValue(15);
            return s;
        }) << ReadValue([](QWidget *w) { return QVariant(static_cast<QSpinBox *>(w)->value()); })
                                  << false;
        QTest::newRow("double spin box") << MakeInput([] {
            auto *s = new QDoubleSpinBox;
            s->setRange(0, 100);
            s->setValue(15);
            return s;
        }) << ReadValue([](QWidget *w) { return QVariant(static_cast<QDoubleSpinBox *>(w)->value()); })
                                         << false;
        QTest::newRow("date and time") << MakeInput([] {
            return new QDateTimeEdit(QDateTime(QDate(2026, 3, 10), QTime(12, 30)));
        }) << ReadValue([](QWidget *w) { return QVariant(static_cast<QDateTimeEdit *>(w)->dateTime()); })
                                       << true;
        QTest::newRow("date") << MakeInput([] { return new QDateEdit(QDate(2026, 3, 10)); })
                              << ReadValue([](QWidget *w) { return QVariant(static_cast<QDateEdit *>(w)->date()); })
                              << true;
        QTest::newRow("time") << MakeInput([] { return new QTimeEdit(QTime(12, 30)); })
                              << ReadValue([](QWidget *w) { return QVariant(static_cast<QTimeEdit *>(w)->time()); })
                              << true;
        QTest::newRow("slider") << MakeInput([] {
            auto *s = new QSlider(Qt::Horizontal);
            s->setRange(0, 100);
            s->setValue(50);
            return s;
        }) << ReadValue([](QWidget *w) { return QVariant(static_cast<QSlider *>(w)->value()); })
                                << true;
        QTest::newRow("dial") << MakeInput([] {
            auto *d = new QDial;
            d->setRange(0, 100);
            d->setValue(50);
            return d;
        }) << ReadValue([](QWidget *w) { return QVariant(static_cast<QDial *>(w)->value()); })
                              << true;
    }
    // Without the focus the wheel scrolls the form and leaves the value (and
    // gives no focus); with it a choice, date or slider takes the wheel, and a
    // number still leaves it to the form.
    void everyKindOfInput() {
        QFETCH(MakeInput, make);
        QFETCH(ReadValue, value);
        QFETCH(bool, focusedTakesIt);
        // Nothing in this test installs the guard; it relies on theRootViewInstallsIt(), which Qt
        // Test runs first because it is declared first.
        QVERIFY(WheelGuard::isInstalled());
        Form form(make());
        QVERIFY(QTest::qWaitForWindowExposed(&form.area));
        QWidget *input = form.input;
        const QVariant before = value(input);

        wheelOver(input);
        QCOMPARE(value(input), before);
        // Inputs with Qt's wheel focus policy would take the focus from a notch, and the next
        // notch would then count as meant for them.
        QVERIFY(!input->hasFocus());
        const int scrolled = form.scrolled();
        QVERIFY(scrolled > 0);

        // Back to the top, so that the last check measures the second notch alone.
        form.area.verticalScrollBar()->setValue(0);
        form.area.activateWindow();
        // A widget has the keyboard focus only inside the active window, so the window is
        // activated before the focus is set and waited for.
        QApplication::setActiveWindow(&form.area);
        input->setFocus(Qt::TabFocusReason);
        QVERIFY(QTest::qWaitFor([&] { return input->hasFocus(); }, 2000));
        wheelOver(input);
        // Exactly one side may react. A focused slider leaves 50 and the form stays at 0; a
        // focused spin box stays at 15 and the form scrolls.
        QCOMPARE(value(input) != before, focusedTakesIt);
        QCOMPARE(form.scrolled() > 0, !focusedTakesIt);
    }

    // Scroll bars are sliders too, and stay what the wheel is for.
    void scrollBarsKeepTheWheel() {
        // Only fills the form; the wheel goes to the bar.
        auto *combo = new QComboBox;
        Form form(combo);
        QVERIFY(QTest::qWaitForWindowExposed(&form.area));
        QScrollBar *bar = form.area.verticalScrollBar();
        // QScrollBar shares its base class with QSlider, so a guard that matched on that base
        // would stop the bar from scrolling.
        QVERIFY(!WheelGuard::holdsWheelFrom(bar));
        wheelOver(bar);
        QVERIFY(form.scrolled() > 0);
    }
};

QTEST_MAIN(TestWheelGuard)
#include "tst_wheel_guard.moc"

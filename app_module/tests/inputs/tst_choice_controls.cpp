/*
 * Drives the chip, switch and radio controls with simulated mouse clicks and checks what they
 * report, draws and measure. A test builds a control inside a themed right-to-left window,
 * installs a callback that appends to a local list, clicks, and then compares that list and the
 * control's getters. The controls ask for a value through the callback, and the tests then set the
 * new state themselves where they need it. Getters that follow an animation are polled with
 * QTRY_COMPARE once the window is visible, and read directly when the value has to be there at
 * once.
 */
#include <QApplication>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/widgets/app_skeleton.h"

using namespace qiro::app;

namespace {

// Themed right-to-left parent for the control under test. It lives on the test's stack, so the
// widgets parented to it are destroyed when the test ends. Nothing is visible until the test calls
// root.show().
struct Window {
    QWidget root;
    explicit Window(bool dark = false) {
        root.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&root, dark ? AppTheme::dark() : AppTheme::light());
        root.resize(390, 400);
    }
    // Hands ownership of w to root and returns it with its own type, so a control can be created
    // and placed in one expression. Call it before root.show(): Qt does not show a child that is
    // added to a window already visible.
    template <class W>
    W *place(W *w, QRect geometry) {
        w->setParent(&root);
        w->setGeometry(geometry);
        return w;
    }
};

// Points spread over a widget: corners and centre.
QList<QPoint> spots(const QWidget *w) {
    // The inset keeps the corner points inside the widget. For a 360 by 72 card they are (3,3),
    // (356,3), (3,68) and (356,68), with the centre at (179,35).
    const QRect r = w->rect().adjusted(3, 3, -3, -3);
    return {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()};
}

} // namespace

class TestChoiceControls : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test. Fonts come first because the size hints
    // compared below depend on text widths.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void chipReportsWantedState_data() {
        QTest::addColumn<bool>("selected");
        QTest::newRow("off asks on") << false;
        QTest::newRow("on asks off") << true;
    }
    void chipReportsWantedState() {
        QFETCH(bool, selected);
        Window w;
        auto *chip = w.place(new AppSelectableChip(QStringLiteral("فعال"), selected), QRect(10, 10, 120, 32));
        QList<bool> asked;
        chip->setOnSelected([&](bool v) { asked << v; });
        w.root.show();
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        // One click gives one report, and it carries the opposite of the current state: an
        // unselected chip asks for true.
        QCOMPARE(asked, QList<bool>{!selected});
        QCOMPARE(chip->isSelected(), selected); // the page decides
        // Clearing the callback must be allowed, and the second click then adds nothing, so the
        // list keeps its single entry.
        chip->setOnSelected(nullptr);
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        QCOMPARE(asked.size(), 1);
    }

    // Room for the checkmark is reserved as soon as it is enabled, so selecting a chip only
    // changes the mark's opacity and does not push its neighbours aside.
    void chipWidthStableAndCheckFades() {
        Window w;
        auto *chip = w.place(new AppSelectableChip(QStringLiteral("در انتظار پرداخت"), false), QRect(10, 10, 200, 32));
        chip->setShowCheckmark(true);
        chip->setIcon(AppIcon::clock);
        const QSize off = chip->sizeHint();
        QCOMPARE(chip->checkOpacity(), 0.0);
        chip->setSelected(true); // hidden: no animation
        QCOMPARE(chip->sizeHint(), off);
        QCOMPARE(chip->checkOpacity(), 1.0);
        chip->setShowCheckmark(false);
        // Shows that the room really was reserved: without the checkmark the same chip gets
        // narrower than it was while unselected.
        QVERIFY(chip->sizeHint().width() < off.width());
    }

    void chipSkeleton() {
        Window w;
        // Without padding the factory returns the AppSkeleton itself, so the cast succeeds. With
        // margins it returns a wrapper that holds the skeleton, and the hint grows by them: 4 + 60
        // + 4 = 68 wide, still 32 high.
        auto *a = qobject_cast<AppSkeleton *>(AppSelectableChip::skeleton(0.1, 80, std::nullopt, &w.root));
        QVERIFY(a);
        QCOMPARE(a->sizeHint(), QSize(80, 32));
        QCOMPARE(a->shape(), SkeletonShape::pill);
        QCOMPARE(a->phaseOffset(), 0.1);
        QWidget *padded = AppSelectableChip::skeleton(0.2, 60, QMargins(4, 0, 4, 0), &w.root);
        QVERIFY(padded->findChild<AppSkeleton *>());
        QCOMPARE(padded->sizeHint(), QSize(68, 32));
    }

    void switchTapAndDisabled() {
        Window w;
        auto *sw = w.place(new AppSwitch(false), QRect(10, 10, 52, 32));
        w.root.show();
        QList<bool> asked;
        QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
        QVERIFY(asked.isEmpty()); // no callback: disabled
        const ThemeData &t = AppTheme::light();
        // Without a callback the off colours are drawn faded, the track at 0.35 and the thumb at
        // 0.5 opacity. Installing a callback brings back the full track colour below.
        QCOMPARE(sw->trackColor(), withOpacity(QColor(0xE2E8F0), 0.35));
        QCOMPARE(sw->thumbColor(), withOpacity(QColor(0x94A3B8), 0.5));
        sw->setOnChanged([&](bool v) { asked << v; });
        QCOMPARE(sw->trackColor(), QColor(0xE2E8F0));
        QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
        QCOMPARE(asked, QList<bool>{true});
        // The colours are compared straight after the setters although the window is visible, so
        // the getters have to give the settled colour and not a step of an animation.
        sw->setValue(true);
        QCOMPARE(sw->trackColor(), QColor(0x5EBB9D));
        QCOMPARE(sw->thumbColor(), QColor(Qt::white));
        sw->setActiveColor(t.colors.error);
        QCOMPARE(sw->trackColor(), t.colors.error);
    }

    // The whole card toggles, and only while it is interactive.
    void switchCardTapAnywhere_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withCallback");
        QTest::addColumn<bool>("toggles");
        // The last column is true only when the card is enabled and also has a callback; either
        // one missing must block the tap.
        QTest::newRow("interactive") << true << true << true;
        QTest::newRow("disabled") << false << true << false;
        QTest::newRow("no callback") << true << false << false;
    }
    void switchCardTapAnywhere() {
        QFETCH(bool, enabled);
        QFETCH(bool, withCallback);
        QFETCH(bool, toggles);
        Window w;
        auto *card =
            w.place(new AppSwitchCard(QStringLiteral("پذیرش سفارش"),
                                      QStringLiteral("سفارش‌ها خودکار پذیرفته شوند"), true),
                    QRect(10, 10, 360, 72));
        QList<bool> asked;
        if (withCallback) card->setOnChanged([&](bool v) { asked << v; });
        card->setEnabled(enabled);
        w.root.show();
        for (const QPoint &p : spots(card))
            QTest::mouseClick(card, Qt::LeftButton, {}, p);
        // The switch itself too.
        QTest::mouseClick(card->switchControl(), Qt::LeftButton, {}, card->switchControl()->rect().center());
        // Five spots on the card plus one click on the switch make six. A click on the switch
        // reported by both the switch and the card would give seven.
        QCOMPARE(asked.size(), toggles ? 6 : 0);
        // The card starts on and is never given a new value, so each request is for false. A card
        // that flipped itself would alternate between false and true.
        for (bool v : asked)
            QCOMPARE(v, false);
        QCOMPARE(card->switchControl()->isInteractive(), toggles);
        QCOMPARE(card->cursor().shape(), toggles ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void switchListTileRowTap() {
        Window w;
        auto *tile = w.place(new AppSwitchListTile(QStringLiteral("اعلان‌ها"), false), QRect(0, 0, 390, 56));
        tile->setSubtitle(QStringLiteral("دریافت اعلان سفارش جدید"));
        w.root.show();
        QList<bool> asked;
        // The point is in the middle of the row, and the first click comes before a callback
        // exists, so it must leave the list empty.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(200, 28));
        QVERIFY(asked.isEmpty());
        tile->setOnChanged([&](bool v) { asked << v; });
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(200, 28));
        QCOMPARE(asked, QList<bool>{true});
    }

    void radioTapsEvenWhenSelected() {
        Window w;
        // The radio's own value equals the group value, so it starts selected. Clicking it must
        // still report that value.
        auto *r = w.place(new AppRadio("pending", QStringLiteral("pending")), QRect(10, 10, 20, 20));
        w.root.show();
        QStringList got;
        r->setOnChanged([&](const QString &v) { got << v; });
        QVERIFY(r->isSelected());
        QTest::mouseClick(r, Qt::LeftButton, {}, r->rect().center());
        QCOMPARE(got, QStringList{"pending"});
        // Visible: the dot animates in rather than jumping.
        r->setGroupValue(QStringLiteral("confirmed"));
        // Wait for the dot to vanish completely before selecting again; otherwise the check for a
        // scale below 1.0 would not start from a known state.
        QTRY_COMPARE(r->dotScale(), 0.0);
        r->setGroupValue(QStringLiteral("pending"));
        // Read before the event loop runs again. Polling here would let the animation finish and
        // miss the point of the check.
        QVERIFY(r->dotScale() < 1.0);
        QTRY_COMPARE(r->dotScale(), 1.0);
    }

    // While the theme reveal takes its pictures, radios jump to their end.
    void radioSnapsDuringThemeReveal() {
        auto *content = new QWidget;
        content->setLayoutDirection(Qt::RightToLeft);
        QiroThemeRevealHost host(content);
        AppTheme::apply(&host, AppTheme::light());
        host.resize(200, 100);
        auto *r = new AppRadio("a", std::nullopt, content);
        r->setGeometry(10, 10, 20, 20);
        host.show();
        auto reveal = host.startReveal(
            host.mapToGlobal(QPoint(5, 5)), [&] { AppTheme::apply(&host, AppTheme::dark()); }, true);
        // The group value may only change once the host is in its reveal phase, since that is when
        // the radio has to skip its animation. The scale is therefore compared without waiting.
        QTRY_VERIFY(host.phase() == QiroThemeTransitionPhase::reveal);
        r->setGroupValue(QStringLiteral("a"));
        QCOMPARE(r->dotScale(), 1.0);
        // Ends the reveal while the host, which the theme callback captures by reference, still
        // exists.
        host.cancel();
    }

    void radioCardTapAnywhere_data() {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }
    void radioCardTapAnywhere() {
        QFETCH(bool, enabled);
        Window w;
        // Its value is "confirmed" while the group holds "pending", so the card starts unselected,
        // and stays so through the clicks because nothing updates the group.
        auto *card = w.place(new AppRadioCard("confirmed", QStringLiteral("pending"), QStringLiteral("تأیید شده"),
                                              QStringLiteral("سفارش پذیرفته شد"), AppIcon::checkCircleOutline),
                             QRect(10, 10, 360, 64));
        QStringList got;
        card->setOnChanged([&](const QString &v) { got << v; });
        card->setEnabled(enabled);
        w.root.show();
        QVERIFY(!card->isSelected());
        for (const QPoint &p : spots(card))
            QTest::mouseClick(card, Qt::LeftButton, {}, p);
        QTest::mouseClick(card->radio(), Qt::LeftButton, {}, card->radio()->rect().center());
        QCOMPARE(got.size(), enabled ? 6 : 0);
        // The guard matters: first() must not be called on the empty list that the disabled row
        // leaves.
        if (enabled) QCOMPARE(got.first(), QStringLiteral("confirmed"));
        card->setGroupValue(QStringLiteral("confirmed"));
        QVERIFY(card->isSelected());
        // The window is visible, so the border colour is polled until it reaches the selected
        // colour.
        QTRY_COMPARE(card->borderColor(), QColor(0x5EBB9D));
    }
};

// Supplies main() with a QApplication. The moc include after it is needed because a Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TestChoiceControls)
#include "tst_choice_controls.moc"

/*
 * Checks the app's buttons, icon button, filter button and switch by building each one, driving it
 * with test events and comparing its colours, geometry and tap counts with fixed values. A slot
 * whose name ends in _data fills a table, and the slot of the same name then runs once per row,
 * reading the row with QFETCH. The window is built afresh in every run, so no state passes from
 * one test to the next, apart from the fonts and theme prepared once at the start. Tap counts live
 * in local variables that the callbacks capture by reference.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_switch.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"

using namespace qiro::app;

// Lets a test table hold the enum in a column and QFETCH read it back by type. The macro has to
// stand at global scope, so it can't move into the unnamed namespace below.
Q_DECLARE_METATYPE(AppButtonType)

namespace {
// A themed top-level window for the widget under test. Tests pass &h.w as the parent, so the
// window deletes the widgets they create with new when the Host goes out of scope.
struct Host {
    QWidget w;
    explicit Host(int width = 400, bool dark = false) {
        // Right to left is the default for the tests here; a test about direction sets its own on
        // w afterwards.
        w.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&w, dark ? AppTheme::dark() : AppTheme::light());
        w.resize(width, 200);
    }
};
} // namespace

class TestButtons : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first test. The label and font checks below measure real
    // text, so the fonts have to be registered by then.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // The spinner takes the colour of its type; the button keeps its size and
    // ignores taps while loading.
    void loadingKeepsSizeAndIgnoresTaps_data() {
        QTest::addColumn<AppButtonType>("type");
        // Holds the name of a colour role, not a colour. The test turns "primary" and "error" into
        // those colours and reads any other text as onPrimary, so a misspelt name here would be
        // compared with onPrimary.
        QTest::addColumn<QString>("spinner");
        QTest::newRow("primary") << AppButtonType::primary << "onPrimary";
        QTest::newRow("secondary") << AppButtonType::secondary << "primary";
        QTest::newRow("outline") << AppButtonType::outline << "primary";
        QTest::newRow("text") << AppButtonType::text << "primary";
        QTest::newRow("danger") << AppButtonType::danger << "onPrimary";
        QTest::newRow("dangerText") << AppButtonType::dangerText << "error";
        QTest::newRow("dangerOutline") << AppButtonType::dangerOutline << "error";
        QTest::newRow("success") << AppButtonType::success << "onPrimary";
        QTest::newRow("ai") << AppButtonType::ai << "onPrimary";
    }
    // Takes one button through idle, loading and idle again. The size hint and the tap count are
    // compared across the change, so both the layout and the callback are covered.
    void loadingKeepsSizeAndIgnoresTaps() {
        QFETCH(AppButtonType, type);
        QFETCH(QString, spinner);
        Host h;
        int taps = 0;
        auto *b = new AppButton(QStringLiteral("ذخیره تغییرات"), type, AppIcon::check, &h.w);
        b->setOnPressed([&] { ++taps; });
        h.w.show();
        // At its own size the label is whole.
        b->resize(b->sizeHint());
        QVERIFY(!b->isLabelElided());
        // Taken before loading starts: if the spinner changed the size hint, a layout around the
        // button would shift when loading begins.
        const QSize before = b->sizeHint();
        b->setLoading(true);
        QCOMPARE(b->sizeHint(), before);
        // It also shows that the zero taps below come from the loading state, not from a disabled
        // widget that drops its input.
        QVERIFY(b->isEnabled()); // keeps its enabled look
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::keyClick(b, Qt::Key_Space);
        QCOMPARE(taps, 0);
        const ColorScheme &s = AppTheme::light().colors;
        const QColor want = spinner == "primary" ? s.primary : spinner == "error" ? s.error : s.onPrimary;
        QCOMPARE(b->spinnerColor(), want);
        // The same click now counts once. Without this step a callback that was never connected
        // would also pass the zero check above.
        b->setLoading(false);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // Reads colours straight from the buttons' getters, so nothing has to be shown or painted. A
    // transparent colour in a triple means that the style has no background or no border of its
    // own.
    void styleTable() {
        Host h;
        const ColorScheme &s = AppTheme::light().colors;
        // Returns background, foreground and border in that order. It never calls setOnPressed,
        // and the enabled colours are still expected; the disabled look comes from passing an
        // empty callback, as the next test does.
        auto colorsOf = [&](AppButtonType t) {
            auto *b = new AppButton(QStringLiteral("x"), t, AppIcon::none, &h.w);
            return std::tuple{b->backgroundColor(), b->foregroundColor(), b->borderColor()};
        };
        QCOMPARE(colorsOf(AppButtonType::primary), std::tuple(s.primary, QColor(Qt::white), QColor(Qt::transparent)));
        QCOMPARE(colorsOf(AppButtonType::secondary),
                 std::tuple(s.surfaceContainerHighest, s.onSurface, QColor(Qt::transparent)));
        QCOMPARE(colorsOf(AppButtonType::outline), std::tuple(QColor(Qt::transparent), s.onSurface, s.outlineVariant));
        QCOMPARE(colorsOf(AppButtonType::danger), std::tuple(s.error, s.onError, QColor(Qt::transparent)));
        QCOMPARE(colorsOf(AppButtonType::dangerOutline), std::tuple(QColor(Qt::transparent), s.error, s.error));
        // For these last two styles only the background, the first entry of the triple, is
        // compared, and with a literal colour instead of one from the scheme.
        QCOMPARE(std::get<0>(colorsOf(AppButtonType::success)), QColor(0x5E, 0xBB, 0x9D));
        QCOMPARE(std::get<0>(colorsOf(AppButtonType::ai)), QColor(0x7C, 0x3A, 0xED));
    }

    void withoutActionShowsDisabledLook() {
        Host h;
        auto *b = new AppButton(QStringLiteral("ادامه"), AppButtonType::primary, AppIcon::none, &h.w);
        // An empty callback disables the button, which is why isEnabled turns false without a
        // setEnabled call.
        b->setOnPressed({});
        QVERIFY(!b->isEnabled());
        const ColorScheme &s = AppTheme::light().colors;
        // Both colours are the scheme's onSurface at reduced opacity, 12% behind and 38% in front,
        // so the primary type no longer shows in them.
        QCOMPARE(b->backgroundColor(), withOpacity(s.onSurface, 0.12));
        QCOMPARE(b->foregroundColor(), withOpacity(s.onSurface, 0.38));
    }

    void longLabelKeepsBothIcons() {
        Host h(200);
        auto *b = new AppButton(QStringLiteral("برچسبی بسیار بسیار طولانی برای یک دکمه کوچک در صفحه"),
                                AppButtonType::outline, AppIcon::add, &h.w);
        b->setTrailingIcon(AppIcon::chevronEnd);
        // The geometry is set by hand because the size hint would give the label all the room it
        // asks for; 200 px forces it to be cut.
        b->setGeometry(0, 0, 200, 48);
        h.w.show();
        QVERIFY(b->isLabelElided());
        // Both 20 px icons and their gaps still fit beside the cut label.
        const QRectF label = b->labelRect();
        // With one pixel of tolerance the label may start at 47 at the earliest and end at 153 at
        // the latest, which leaves it at most 106 of the 200 px.
        QVERIFY(label.left() >= 20 + 20 + 8 - 1);
        QVERIFY(label.right() <= 200 - 20 - 20 - 8 + 1);
    }

    // Full width fills the space, a maximum width limits it after that, and
    // the alignment places the limited button (ignored without a maximum).
    void widthRules_data() {
        QTest::addColumn<bool>("fullWidth");
        QTest::addColumn<int>("maxWidth");
        // Alignment flags travel as an int. Zero in this column or in maxWidth means that the test
        // doesn't call that setter at all.
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("wantWidth");
        QTest::addColumn<int>("wantX");
        QTest::newRow("full width") << true << 0 << 0 << 1000 << 0;
        QTest::newRow("alignment without max is ignored") << true << 0 << int(Qt::AlignLeft) << 1000 << 0;
        QTest::newRow("full 320 left") << true << 320 << int(Qt::AlignLeft) << 320 << 0;
        // The free space is 1000 - 320 = 680 px: all of it lies to the left here, and half of it,
        // 340, in the centred row.
        QTest::newRow("full 320 right") << true << 320 << int(Qt::AlignRight) << 320 << 680;
        QTest::newRow("full 320 centre") << true << 320 << int(Qt::AlignHCenter) << 320 << 340;
    }
    void widthRules() {
        QFETCH(bool, fullWidth);
        QFETCH(int, maxWidth);
        QFETCH(int, alignment);
        QFETCH(int, wantWidth);
        QFETCH(int, wantX);
        QWidget w;
        // Qt layouts swap left and right alignment in a right-to-left widget, so this direction
        // keeps the x values in the table literal.
        w.setLayoutDirection(Qt::LeftToRight);
        AppTheme::apply(&w, AppTheme::light());
        auto *l = new QVBoxLayout(&w);
        // Without this the style's default margins would take space from the 1000 px and shift
        // every expected x.
        l->setContentsMargins(0, 0, 0, 0);
        auto *b = new AppButton(QStringLiteral("ثبت"), AppButtonType::primary);
        b->setFullWidth(fullWidth);
        if (maxWidth > 0) b->setMaxWidth(maxWidth);
        if (alignment) b->setAlignment(Qt::Alignment(alignment));
        AppButton::addTo(l, b);
        w.resize(1000, 100);
        w.show();
        // Lets pending layout work finish, so that the width and x read next are final.
        QCoreApplication::processEvents();
        QCOMPARE(b->width(), wantWidth);
        QCOMPARE(b->x(), wantX);
    }

    // The icon button's tint and icon colour for each state; only an
    // interactive one runs its action.
    void iconButtonStates_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<qreal>("layer");
        QTest::addColumn<qreal>("iconAlpha");
        // Also serves as a flag: a row with 1 expects the pointing hand cursor, a row with 0 the
        // arrow.
        QTest::addColumn<int>("calls");
        QTest::newRow("rest") << "rest" << 0.0 << 1.0 << 1;
        QTest::newRow("hover") << "hover" << AppIconButton::kHoverOpacity << 1.0 << 1;
        QTest::newRow("pressed") << "pressed" << AppIconButton::kPressedOpacity << 1.0 << 1;
        QTest::newRow("disabled") << "disabled" << 0.0 << AppIconButton::kDisabledOpacity << 0;
        QTest::newRow("no action") << "noAction" << 0.0 << AppIconButton::kDisabledOpacity << 0;
    }
    void iconButtonStates() {
        QFETCH(QString, state);
        QFETCH(qreal, layer);
        QFETCH(qreal, iconAlpha);
        QFETCH(int, calls);
        Host h;
        int called = 0;
        auto *b = new AppIconButton(
            AppIcon::close, 20, 36, [](const ThemeData &t) { return t.colors.primary; }, &h.w);
        b->setOnPressed([&called] { ++called; });
        h.w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.w));
        QEvent leave(QEvent::Leave); // wherever the pointer starts
        QCoreApplication::sendEvent(b, &leave);
        if (state == "hover") {
            // The hover is a made-up event sent straight to the button, so the real pointer
            // doesn't move. (18, 18) is half of the 36 given to the constructor.
            QEnterEvent enter(QPointF(18, 18), QPointF(18, 18), QPointF(18, 18));
            QCoreApplication::sendEvent(b, &enter);
        } else if (state == "pressed") {
            b->setDown(true);
        } else if (state == "disabled") {
            b->setEnabled(false);
        } else if (state == "noAction") {
            b->setOnPressed({});
        }
        QCOMPARE(b->stateLayerOpacity(), layer);
        // Opacity and colour are compared apart: alpha is stored rounded, so it gets a tolerance,
        // while rgb() leaves alpha out and can be compared exactly.
        QVERIFY(qAbs(b->iconColor().alphaF() - iconAlpha) < 0.01);
        QCOMPARE(b->iconColor().rgb(), AppTheme::light().colors.primary.rgb());
        // Releases the button held down in the "pressed" row, so that the click below is a full
        // press and release in each state.
        b->setDown(false);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QCOMPARE(called, calls);
        QCOMPARE(b->cursor().shape(), calls ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    // Space, Enter and Return press the icon button; the tooltip names it.
    void iconButtonKeyboard() {
        Host h;
        int called = 0;
        auto *b = new AppIconButton(AppIcon::close, 20, 36, {}, &h.w);
        b->setTooltip(QStringLiteral("بستن"));
        b->setOnPressed([&called] { ++called; });
        h.w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.w));
        QCOMPARE(b->accessibleName(), QStringLiteral("بستن"));
        QCOMPARE(b->toolTip(), QStringLiteral("بستن"));
        b->setFocus(Qt::TabFocusReason);
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(b, key);
        // Waits for the count, since a key press may run the action a little later. Three keys
        // have to give exactly three calls.
        QTRY_COMPARE(called, 3);
    }

    // The "on" thumb stands at the end of the line: the right in left to
    // right, the left in right to left.
    void switchThumbFollowsDirection_data() {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("thumbX");
        QTest::newRow("ltr on") << false << true << 36;
        QTest::newRow("ltr off") << false << false << 16;
        QTest::newRow("rtl on") << true << true << 16;
        QTest::newRow("rtl off") << true << false << 36;
    }
    // Grabs the switch and looks at two pixels, one where the thumb should be and one at the
    // mirrored place, where the bare track should show.
    void switchThumbFollowsDirection() {
        QFETCH(bool, rtl);
        QFETCH(bool, on);
        QFETCH(int, thumbX);
        Host h;
        h.w.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *s = new AppSwitch(on, &h.w);
        s->setOnChanged([](bool) {});
        s->resize(s->sizeHint());
        h.w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.w));
        const QImage img = s->grab().toImage();
        const qreal dpr = img.devicePixelRatio();
        // Positions are logical, but the grabbed image has device pixels: at a ratio of 2, the
        // point (36, 16) is read at (72, 32).
        const auto at = [&](int x) { return img.pixelColor(int(x * dpr), int(16 * dpr)); };
        // Adds up the differences of the three channels, so a sum below 30, about 10 a channel,
        // still counts as the same colour.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 30;
        };
        QVERIFY(near(at(thumbX), s->thumbColor()));
        // The mirrored point: 52 - 36 = 16 and the reverse, so the two x values in the table swap
        // places. Checking it rules out a thumb colour that covers both ends.
        QVERIFY(near(at(52 - thumbX), s->trackColor()));
    }

    void filterButtonBadge_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("badge");
        QTest::newRow("active no count: dot") << true << 0 << int(AppFilterButton::Badge::dot);
        QTest::newRow("active 3: count") << true << 3 << int(AppFilterButton::Badge::count);
        QTest::newRow("inactive 3: none") << false << 3 << int(AppFilterButton::Badge::none);
    }
    // The badge's place is checked only where there is one; the height, tooltip, font and tap have
    // to hold in all three rows.
    void filterButtonBadge() {
        QFETCH(bool, active);
        QFETCH(int, count);
        QFETCH(int, badge);
        Host h;
        int taps = 0;
        auto *b = new AppFilterButton([&] { ++taps; }, &h.w);
        b->setActive(active, count);
        b->resize(b->sizeHint());
        h.w.show();
        QCOMPARE(int(b->badge()), badge);
        QCOMPARE(b->height(), 44);
        QCOMPARE(b->toolTip(), QStringLiteral("فیلترها"));
        if (b->badge() != AppFilterButton::Badge::none) {
            // Top-start: the top-right corner in right-to-left.
            QCOMPARE(qRound(b->badgeRect().right()), b->width());
            QCOMPARE(b->badgeRect().top(), 0.0);
        }
        QVERIFY(b->badgeFont().family().contains(QStringLiteral("FD")));
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }
};

// Supplies main with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"

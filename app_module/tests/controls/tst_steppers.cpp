/*
 * Checks two quantity steppers: a floating pill laid over a page next to a card, and an inline one
 * that expands and collapses in place. The pill is covered from its geometry up: the pure
 * placement function, then the visible bounds it has to respect, then a live overlay driven by
 * simulated clicks. The inline stepper is checked per quantity and then through a collapse and a
 * new expansion. Callbacks are lambdas that count into locals, so a test can compare what was
 * reported with what the widget shows.
 */
#include <QApplication>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/platform/haptics/haptic_feedback.h"
#include "core/theme/app_theme.h"
#include "shared/components/header/qiro_header_layout.h"
#include "shared/components/inputs/steppers/app_floating_stepper_overlay.h"
#include "shared/components/inputs/steppers/app_inline_quantity_stepper.h"
#include "shared/utils/money_formatter.h"

using namespace qiro::app;

namespace {
// Counts presses that reach it (the page under the overlay).
class Page : public QWidget {
public:
    int presses = 0;

protected:
    // The base handler is not called, so the press stays accepted and is counted once.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};
} // namespace

class TestSteppers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // Pill 190 x 52: above or below the card by the room on each side, kept
    // inside the bounds and 16 from the window's sides.
    void placement_data() {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QRectF>("viewport");
        QTest::addColumn<qreal>("windowWidth");
        QTest::addColumn<bool>("above");
        QTest::addColumn<QPointF>("topLeft");
        const QRectF v(0, 0, 400, 800);
        // The pill is centred on the card and stands 8 from it. The card's centre is x 200, so
        // left is 200 - 95 = 105; its bottom is 120, so top is 128.
        QTest::newRow("top card, 300 below: below")
            << QRectF(100, 20, 200, 100) << QRectF(0, 0, 400, 420) << 400.0 << false << QPointF(105, 128);
        // Above the card the pill's own height counts too: 200 - 8 - 52 = 140.
        QTest::newRow("40 below, 200 above: above")
            << QRectF(100, 200, 200, 100) << QRectF(0, 0, 400, 340) << 400.0 << true << QPointF(105, 140);
        // Centred on x 350 the pill would start at 255 and run past the window, so left is held at
        // 400 - 16 - 190 = 194.
        QTest::newRow("right edge: left at 194")
            << QRectF(300, 300, 100, 100) << v << 400.0 << false << QPointF(194, 408);
        QTest::newRow("left edge: left at 16") << QRectF(0, 300, 60, 100) << v << 400.0 << false << QPointF(16, 408);
        // Room below is 40 and above 10, so the side is below, though the pill does not fit there.
        // Top would be 158; it is pulled up to 190 - 52 - 4 = 134 and overlaps the card.
        QTest::newRow("little room: kept inside the bounds")
            << QRectF(100, 110, 200, 40) << QRectF(0, 100, 400, 90) << 400.0 << false << QPointF(105, 134);
        // Room above is 50 and below 10. Above the card top would be 170 - 60 = 110, which the
        // bounds push down to 120 + 4 = 124.
        QTest::newRow("under a header inset: never above it + 4")
            << QRectF(100, 170, 200, 40) << QRectF(0, 120, 400, 100) << 400.0 << true << QPointF(105, 124);
    }
    void placement() {
        QFETCH(QRectF, anchor);
        QFETCH(QRectF, viewport);
        QFETCH(qreal, windowWidth);
        QFETCH(bool, above);
        QFETCH(QPointF, topLeft);
        const auto p = placeFloatingStepper(anchor, viewport, windowWidth);
        QCOMPARE(p.above, above);
        QCOMPARE(p.rect.topLeft(), topLeft);
        QCOMPARE(p.rect.size(), QSizeF(190, 52));
        QVERIFY(p.rect.top() >= viewport.top() + 4);
    }

    void viewportBoundsFollowHeaderAndScrollArea() {
        QWidget window;
        window.resize(400, 800);
        auto *scroll = new QScrollArea(&window);
        // The area starts at 100, below the inset of 60 passed later, so its own top decides the
        // bound. The content is 1200 high, yet the bottom must be that of the 600 high area.
        scroll->setGeometry(0, 100, 400, 600);
        auto *inner = new QWidget;
        inner->resize(400, 1200);
        scroll->setWidget(inner);
        window.show();
        const QRectF b = resolveVisibleViewportBounds(inner, 60);
        // The viewport's y adds the scroll area's frame, whose width depends on the style.
        QCOMPARE(b.top(), 100.0 + scroll->viewport()->y());
        QCOMPARE(b.bottom(), 100.0 + scroll->viewport()->y() + scroll->viewport()->height());
        // The window lies in no scroll area, so the inset alone sets the top.
        QCOMPARE(resolveVisibleViewportBounds(&window, 60).top(), 60.0);
    }

    // Under a page header scope the pill keeps below the scope's content
    // inset; an inset the caller passes takes its place.
    void viewportBoundsFollowHeaderScope() {
        QWidget window;
        window.resize(400, 800);
        auto *body = new QWidget;
        auto *scope = new QiroHeaderScope(body, 160, 12, 160, &window);
        scope->setGeometry(window.rect());
        window.show();
        QCOMPARE(resolveVisibleViewportBounds(body).top(), 160.0);
        // The scope's inset is read at each call, so a header that shrinks from 160 to 90 moves
        // the bound without further notice.
        scope->setValues(90, 12, 90);
        QCOMPARE(resolveVisibleViewportBounds(body).top(), 90.0);
        QCOMPARE(resolveVisibleViewportBounds(body, 40).top(), 40.0);
        // The window is the scope's parent and not inside it, so the inset does not apply.
        QCOMPARE(resolveVisibleViewportBounds(&window).top(), 0.0);
    }

    void overlayCountsLocallyAndStaysOpenAtZero() {
        // Has to exist before the overlay opens, because opening already gives the mediumImpact
        // checked below.
        ScopedFakeHaptics haptics;
        Page page;
        AppTheme::apply(&page, AppTheme::light());
        page.setLayoutDirection(Qt::RightToLeft);
        page.resize(400, 800);
        page.show();
        QList<int> changes;
        int inc = 0, dec = 0;
        // The minus callback comes before the plus callback here; AppInlineQuantityStepper takes
        // them the other way round. Both are std::function-like lambdas without arguments, so a
        // swap would still compile.
        auto *view = showFloatingStepperOverlay(
            &page, 1, [&] { ++dec; }, [&] { ++inc; }, [&](int q) { changes << q; }, QRectF(100, 300, 200, 100), 45000);
        QVERIFY(view);
        QCOMPARE(haptics.fake.calls, QStringList{"mediumImpact"});
        QVERIFY(view->showsDelete());
        // Clicks start only after the opening animation has come to rest.
        QTRY_COMPARE(view->controller()->state(), QAbstractAnimation::Stopped);
        QTest::mouseClick(view, Qt::LeftButton, {}, view->decrementRect().center().toPoint());
        // Nothing in the test hands a quantity back, so the view keeps the count itself and the
        // callbacks only report it.
        QCOMPARE(view->quantity(), 0);
        QCOMPARE(view->centreText(), QStringLiteral("افزودن"));
        QVERIFY(!view->decrementEnabled());
        QVERIFY(view->isVisible() && !view->isDismissing());
        QTest::mouseClick(view, Qt::LeftButton, {}, view->decrementRect().center().toPoint());
        QCOMPARE(dec, 1); // a disabled minus does nothing
        QTest::mouseClick(view, Qt::LeftButton, {}, view->incrementRect().center().toPoint());
        QCOMPARE(view->quantity(), 1);
        QCOMPARE(view->priceText(), MoneyFormatter::formatPriceWithCurrency(45000));
        QCOMPARE(view->centreText(), QStringLiteral("۱ عدد"));
        // Two changes from three clicks: 1 to 0, then 0 to 1. The click on the disabled minus
        // reports nothing and gives no selectionClick either.
        QCOMPARE(changes, (QList<int>{0, 1}));
        QCOMPARE(inc, 1);
        QCOMPARE(haptics.fake.calls.count("selectionClick"), 2);
    }

    void tapOutsideClosesAndReachesThePage() {
        Page page;
        AppTheme::apply(&page, AppTheme::light());
        page.resize(400, 800);
        page.show();
        // The view deletes itself once it has closed; QPointer turns null then, which the last
        // check waits for. Empty callbacks are allowed.
        QPointer<FloatingStepperOverlayView> view = showFloatingStepperOverlay(
            &page, 2, {}, {}, {}, QRectF(page.mapToGlobal(QPoint(100, 300)), QSizeF(200, 100)), 1000);
        QVERIFY(view);
        // The click is sent to the page itself, at a point outside the card. The overlay has to
        // notice it and start closing without taking it from the page.
        QTest::mouseClick(&page, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(page.presses, 1);
        QVERIFY(view->isDismissing());
        QCOMPARE(view->controller()->duration(), 180);
        QTRY_VERIFY(view.isNull());
    }

    void inlineStepperStates_data() {
        QTest::addColumn<int>("quantity");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("count");
        // At 0 the collapsed stepper already holds the text and tooltip of quantity 1.
        QTest::newRow("0 collapsed") << 0 << false << QStringLiteral("حذف از سبد") << QStringLiteral("۱");
        QTest::newRow("1 delete") << 1 << true << QStringLiteral("حذف از سبد") << QStringLiteral("۱");
        QTest::newRow("2 minus") << 2 << true << QStringLiteral("کاهش تعداد") << QStringLiteral("۲");
        QTest::newRow("12 minus") << 12 << true << QStringLiteral("کاهش تعداد") << QStringLiteral("۱۲");
    }
    void inlineStepperStates() {
        QFETCH(int, quantity);
        QFETCH(bool, expanded);
        QFETCH(QString, tooltip);
        QFETCH(QString, count);
        QWidget w;
        AppTheme::apply(&w, AppTheme::light());
        w.setLayoutDirection(Qt::RightToLeft);
        int inc = 0, dec = 0;
        auto *s = new AppInlineQuantityStepper(
            quantity, [&] { ++inc; }, [&] { ++dec; }, QStringLiteral("افزودن یک عدد"), &w);
        w.show();
        // The widget keeps one size collapsed or expanded, so a change of quantity does not shift
        // what stands around it.
        QCOMPARE(s->size(), QSize(116, 42));
        QCOMPARE(s->isExpanded(), expanded);
        QCOMPARE(s->decrementTooltip(), tooltip);
        // Shown figures are Persian digits.
        QCOMPARE(s->countText(), count);
        // Read right after show: a stepper starts in its final state, and only a later setQuantity
        // animates.
        QCOMPARE(s->expandValue(), expanded ? 1.0 : 0.0);
        // Content aligns to the end of the box: the left in right-to-left.
        QCOMPARE(s->containerRect().left(), 0.0);
        QTest::mouseClick(s, Qt::LeftButton, {}, s->plusRect().center().toPoint());
        QTest::mouseClick(s, Qt::LeftButton, {}, s->decrementRect().center().toPoint());
        QCOMPARE(inc, 1);
        QCOMPARE(dec, expanded ? 1 : 0); // collapsed: only the plus button takes taps
    }

    void collapseKeepsShowingTheLastCount() {
        QWidget w;
        AppTheme::apply(&w, AppTheme::light());
        auto *s = new AppInlineQuantityStepper(1, {}, {}, QStringLiteral("افزودن یک عدد"), &w);
        w.show();
        s->setQuantity(0);
        QVERIFY(!s->isExpanded());
        // The count stays at 1 while the box closes, so no 0 flashes up on the way.
        QCOMPARE(s->shownCount(), 1);
        QCOMPARE(s->animation()->state(), QAbstractAnimation::Running);
        // Collapsing plays the expand animation backwards.
        QCOMPARE(s->animation()->direction(), QAbstractAnimation::Backward);
        QTRY_COMPARE(s->animation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(s->expandValue(), 0.0);
        s->setQuantity(3);
        // On the way up the new count shows at once, before the expansion has finished.
        QCOMPARE(s->shownCount(), 3);
        QTRY_COMPARE(s->expandValue(), 1.0);
    }
};

QTEST_MAIN(TestSteppers)
#include "tst_steppers.moc"

// The order screens' own rules: the filled-in status history, the source
// badge's reading of sources, the cancel sheet's stock defaults and the
// business-date bounds of the list's date presets.

#include <QVariantAnimation>
#include <QtTest>

#include "features/orders/presentation/order_badges.h"
#include "features/orders/presentation/order_cancel_sheet.h"
#include "features/orders/presentation/order_card.h"
#include "features/orders/presentation/order_detail_sheet.h"
#include "features/orders/presentation/order_payment_actions.h"
#include "features/orders/presentation/order_status_timeline.h"
#include "features/orders/state/orders_filter.h"

#include "common/async/clock.h"
#include "core/theme/app_theme.h"
#include "tests/components/animation_clock.h"

using namespace qiro::app::orders;
using qiro::app::AppIcon;

namespace {
// Orders are placed at 11:00 and looked at from 13:00. Since no expected time below is 13:00, a
// step that wrongly took the current time would show at once.
const QDateTime kPlaced(QDate(2026, 12, 17), QTime(11, 0));
const QDateTime kNow(QDate(2026, 12, 17), QTime(13, 0));

// The status doubles as the id, so steps are distinct as long as a history doesn't repeat a
// status.
OrderStatusHistory step(const QString &to, const QDateTime &at) {
    OrderStatusHistory h;
    h.id = to;
    h.toStatus = to;
    h.createdAt = at;
    return h;
}

// Flattens a history to text such as "pending@11:00 confirmed@12:00", so one comparison covers the
// steps, their order and their times, and a failure prints both sequences readably.
QString timelineText(const std::vector<OrderStatusHistory> &list) {
    QStringList out;
    for (const auto &h : list)
        out << h.toStatus + u'@' + h.createdAt.time().toString(QStringLiteral("HH:mm"));
    return out.join(u' ');
}
} // namespace

// The slots fall into three groups: plain rules checked by value, widgets driven through a test
// clock, and filter state driven through a fake clock. Each test builds its own objects, so the
// order of the slots doesn't matter.
class OrderViewsTest : public QObject {
    Q_OBJECT
private slots:
    void timeline_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("stored"); // to@HH:mm
        QTest::addColumn<bool>("accepted");      // accepted 12:00, completed 12:30
        QTest::addColumn<QString>("expected");
        // Known times anchor the missing steps: preparing comes one minute after acceptance at
        // 12:00, and ready five minutes before completion at 12:30.
        QTest::newRow("delivered, no history, with times")
            << "delivered"
            << "pos_app" << QStringList{} << true
            << "pending@11:00 confirmed@12:00 preparing@12:01 ready@12:25 delivered@12:30";
        // With neither time known, the steps are spread from the placing time instead: confirmed
        // at once, then preparing, ready and delivered after 1, 15 and 20 minutes.
        QTest::newRow("delivered, no history, no times")
            << "delivered"
            << "pos_app" << QStringList{} << false
            << "pending@11:00 confirmed@11:00 preparing@11:01 ready@11:15 delivered@11:20";
        QTest::newRow("waiting payment online") << "waiting_payment"
                                                << "customer_web" << QStringList{} << false << "waiting_payment@11:00";
        // Same status as the row above, but a phone order opens with pending; the waiting_payment
        // step is expected for the customer_web source.
        QTest::newRow("waiting payment by phone") << "waiting_payment"
                                                  << "phone" << QStringList{} << false << "pending@11:00";
        QTest::newRow("lone pending, now confirmed")
            << "confirmed"
            << "pos_app" << QStringList{"pending@11:00"} << true << "pending@11:00 confirmed@12:00";
        // The stored pending step gets the current status added and nothing between, so no
        // confirmed step appears. The time is 12:30, which is the completedAt set by the test, not
        // the acceptedAt of 12:00.
        QTest::newRow("lone pending, now preparing")
            << "preparing"
            << "pos_app" << QStringList{"pending@11:00"} << true << "pending@11:00 preparing@12:30";
        // A pending step is put between the two stored ones, at the placing time of 11:00, and the
        // stored times stay as they are.
        QTest::newRow("paid online step") << "confirmed"
                                          << "customer_web" << QStringList{"waiting_payment@11:00", "confirmed@11:10"}
                                          << false << "waiting_payment@11:00 pending@11:00 confirmed@11:10";
        // A history that starts late gets its missing first step: pending goes in front at 11:00,
        // while the stored 11:05 is kept.
        QTest::newRow("stored confirmed only")
            << "confirmed"
            << "pos_app" << QStringList{"confirmed@11:05"} << false << "pending@11:00 confirmed@11:05";
        // The order's status differs from the last stored step, yet nothing is appended, because
        // waiting_payment comes before pending and would make the history run backwards.
        QTest::newRow("history ends pending, order waits for payment")
            << "waiting_payment"
            << "pos_app" << QStringList{"pending@11:00"} << false << "pending@11:00";
    }
    void timeline() {
        QFETCH(QString, status);
        QFETCH(QString, source);
        QFETCH(QStringList, stored);
        QFETCH(bool, accepted);
        QFETCH(QString, expected);
        Order o;
        o.id = QStringLiteral("o1");
        o.status = status;
        o.orderSource = source;
        o.createdAt = kPlaced;
        // One flag sets both times, so the rows cover an order with acceptance and completion
        // known, or with neither.
        if (accepted) {
            o.acceptedAt = QDateTime(kPlaced.date(), QTime(12, 0));
            o.completedAt = QDateTime(kPlaced.date(), QTime(12, 30));
        }
        // Each stored entry must hold one "@" between status and time; without it parts[1] would
        // not exist.
        for (const QString &s : stored) {
            const auto parts = s.split(u'@');
            o.statusHistories.push_back(
                step(parts[0], QDateTime(kPlaced.date(), QTime::fromString(parts[1], QStringLiteral("HH:mm")))));
        }
        QCOMPARE(timelineText(resolveTimelineHistories(o, kNow)), expected);
    }

    // Separates a reason that is absent from one that is present but empty: the first gets the
    // default text, the second is kept as an empty string.
    void cancelledWithoutReasonGetsTheDefault() {
        Order o;
        o.status = QStringLiteral("cancelled");
        o.createdAt = kPlaced;
        auto list = resolveTimelineHistories(o, kNow);
        QCOMPARE(list.back().reason.value_or(QString()), QStringLiteral("لغو سفارش"));
        o.cancellationReason = QString();
        list = resolveTimelineHistories(o, kNow);
        // The fallback "none" makes an absent reason fail here. With an empty fallback, absent and
        // empty would look the same.
        QCOMPARE(list.back().reason.value_or(QStringLiteral("none")), QString());
    }

    void sourceBadge_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<AppIcon>("icon");
        // The source matches after trimming and lowering the case, so " QR_MENU " is recognised.
        QTest::newRow("qr in capitals and blanks") << " QR_MENU "
                                                   << ""
                                                   << "dine_in"
                                                   << "اسکن سر میز (مشتری)" << AppIcon::qrScanner;
        // An unknown source becomes its own label with blanks and capitals untouched, although
        // known ones are matched loosely. " Kiosk2 " must not be taken for "kiosk" either.
        QTest::newRow("unknown kept as passed") << " Kiosk2 "
                                                << ""
                                                << "dine_in"
                                                << " Kiosk2 " << AppIcon::receiptLong;
        // Two blanks are not an empty string, so the test passes them on as a real table value.
        // Ignoring them is up to sourceBadgeInfo, which then goes by the delivery mode.
        QTest::newRow("blank table is no table") << "online_web"
                                                 << "  "
                                                 << "delivery"
                                                 << "آنلاین دلیوری (مشتری)" << AppIcon::deliveryScooter;
        // Same source and mode as the row above, but the real table number "12" turns the delivery
        // badge into the table scan one.
        QTest::newRow("table wins over mode") << "online_web"
                                              << "12"
                                              << "delivery"
                                              << "اسکن سر میز (مشتری)" << AppIcon::qrScanner;
        QTest::newRow("take_away in capitals") << "customer_web"
                                               << ""
                                               << "TAKE_AWAY"
                                               << "آنلاین بیرون‌بر (مشتری)" << AppIcon::shoppingBag;
        QTest::newRow("customer website") << "web"
                                          << ""
                                          << "dine_in"
                                          << "وب‌سایت مشتری (آنلاین)" << AppIcon::language;
        QTest::newRow("vendor online") << "online_app"
                                       << ""
                                       << "dine_in"
                                       << "ثبت آنلاین فروشنده" << AppIcon::business;
        QTest::newRow("phone") << "phone"
                               << ""
                               << "dine_in"
                               << "سفارش تلفنی" << AppIcon::phone;
        QTest::newRow("kiosk") << "kiosk"
                               << ""
                               << "dine_in"
                               << "کیوسک سالن" << AppIcon::tv;
    }
    void sourceBadge() {
        QFETCH(QString, source);
        QFETCH(QString, table);
        QFETCH(QString, mode);
        QFETCH(QString, label);
        QFETCH(AppIcon, icon);
        // An empty column stands for no table at all, which lets the rows tell an absent table
        // from a blank one.
        const std::optional<QString> t = table.isEmpty() ? std::nullopt : std::optional(table);
        QCOMPARE(sourceBadgeInfo(source, t, mode).label, label);
        QCOMPARE(sourceBadgeInfo(source, t, mode).icon, icon);
    }

    // Unlike the source badge, these lookups do no trimming or change of case: "Pending" is not
    // "pending", and the unknown value comes back as the label.
    void statusAndModeBadgesCompareExactly() {
        QCOMPARE(statusBadgeInfo(QStringLiteral("approved")).label, QStringLiteral("approved"));
        QCOMPARE(statusBadgeInfo(QStringLiteral("Pending")).label, QStringLiteral("Pending"));
        QCOMPARE(fulfillmentBadgeInfo(QStringLiteral("take_away")).label, QStringLiteral("take_away"));
        // Each status and service mode with its own icon; an unknown mode reads as a receipt.
        QCOMPARE(statusBadgeInfo(QStringLiteral("waiting_payment")).icon, AppIcon::payments);
        QCOMPARE(statusBadgeInfo(QStringLiteral("cancelled")).icon, AppIcon::cancelCircle);
        QCOMPARE(fulfillmentBadgeInfo(QStringLiteral("dine_in")).icon, AppIcon::restaurant);
        // take_away falls through to the receipt icon here, whereas the source badge test accepts
        // "TAKE_AWAY" as a pick-up mode. The two lookups don't share their rules.
        QCOMPARE(fulfillmentBadgeInfo(QStringLiteral("take_away")).icon, AppIcon::receiptLong);
        // The next step after waiting_payment skips pending and goes straight to confirmed. A
        // status outside the known flow has no next step, so the result is empty.
        QCOMPARE(nextOrderStatus(QStringLiteral("waiting_payment")).value_or(QString()), QStringLiteral("confirmed"));
        QVERIFY(!nextOrderStatus(QStringLiteral("approved")));
    }

    // The three items differ in id and name alone, so any difference in their defaults comes from
    // the name. Both a Persian and an English drink name must be recognised.
    void cancelDefaults() {
        Order o;
        o.status = QStringLiteral("preparing");
        OrderItem pizza, drink, juice;
        pizza.id = QStringLiteral("a");
        pizza.name = QStringLiteral("پیتزا");
        drink.id = QStringLiteral("b");
        drink.name = QStringLiteral("نوشابه قوطی");
        juice.id = QStringLiteral("c");
        juice.name = QStringLiteral("Watermelon Juice");
        o.items = {pizza, drink, juice};
        auto d = defaultDispositions(o);
        QCOMPARE(d["a"], QStringLiteral("mark_as_waste"));
        QCOMPARE(d["b"], QStringLiteral("return_to_inventory"));
        QCOMPARE(d["c"], QStringLiteral("return_to_inventory"));
        // Before preparation starts nothing has been used up, so even the pizza goes back to the
        // inventory; in preparing the same line was waste.
        o.status = QStringLiteral("confirmed");
        QCOMPARE(defaultDispositions(o)["a"], QStringLiteral("return_to_inventory"));
        // Lines sharing an id share a disposition; a line without one goes back to the inventory.
        o.items.push_back(pizza);
        std::map<QString, QString> some{{QStringLiteral("a"), QStringLiteral("mark_as_waste")}};
        const auto entries = dispositionEntries(o, some);
        // There is one entry per order line, not per id: a, b, c and the repeated a give four.
        // Entry 3 takes the choice made for "a", while entry 1 has no choice in the map and gets
        // the default.
        QCOMPARE(entries.size(), std::size_t(4));
        QCOMPARE(entries[3]["action"], "mark_as_waste");
        QCOMPARE(entries[1]["action"], "return_to_inventory");
    }

    // The chosen look eases in over 150 ms and back out; a toggle built hidden starts at its end state.
    // The lines unfold in 280 ms: the height first, the lines fading in after a fifth of the way;
    // folding, they are gone before the last quarter. A second press while it runs is ignored.
    void cardUnfoldsThenFades() {
        // When opening, opacity stays 0 up to 0.2 and then climbs to 1, so 0.6 lies halfway and
        // must be near the middle. When folding, a value of 0.75 is still fully opaque.
        QCOMPARE(unfoldOpacity(0.2, true), 0.0);
        QCOMPARE(unfoldOpacity(1.0, true), 1.0);
        QVERIFY(unfoldOpacity(0.6, true) > 0.3 && unfoldOpacity(0.6, true) < 0.7);
        QCOMPARE(unfoldOpacity(0.75, false), 1.0);
        QCOMPARE(unfoldOpacity(0.0, false), 0.0);

        // Declared before the card, so it is destroyed after it and the animations never outlive
        // the clock that drives them.
        AnimationTestClock clock;
        Order o;
        o.id = QStringLiteral("ord-1");
        OrderItem latte;
        latte.name = QStringLiteral("لاته");
        latte.quantity = 2;
        latte.unitPrice = 40000;
        OrderItemModifier shot;
        shot.name = QStringLiteral("شات اضافه");
        shot.quantity = 2;
        latte.modifiers = {shot};
        // Two lines, each with quantity 2 and one modifier of quantity 2. This is what lets the
        // chip count below tell lines from quantities.
        o.items = {latte, latte};
        OrderCard card(o, {}, false, QDateTime::currentDateTime());
        card.resize(420, 300);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.itemsOpacity(), 0.0);
        card.toggleExpanded();
        clock.settle(40); // inside the first fifth: taller, not yet showing
        QVERIFY(card.isAnimating());
        QCOMPARE(card.itemsOpacity(), 0.0);
        // About 40 of 280 ms have passed. If this press were taken, the card would fold again and
        // isExpanded would be false after the wait.
        card.toggleExpanded(); // ignored while running
        clock.settle(300);
        QVERIFY(card.isExpanded());
        QCOMPARE(card.itemsOpacity(), 1.0);
        // One chip per choice, with its count.
        const auto chips = card.findChildren<QWidget *>(QStringLiteral("order_line_modifier"));
        // One chip for each of the two lines. Counting by the modifier's quantity would give 4,
        // and by the line's quantity as well 8.
        QCOMPARE(chips.size(), qsizetype(2));
        card.toggleExpanded();
        clock.settle(300);
        QVERIFY(!card.isExpanded());
        QCOMPARE(card.itemsOpacity(), 0.0);
    }

    // The print button's pulse rises for 750 ms and falls back over the next 750, never jumping.
    void printPulseBreathes() {
        AnimationTestClock clock;
        QObject owner;
        // The owner is passed as parent, and it outlives the checks below because it sits on the
        // stack of this test.
        QVariantAnimation *pulse = makePrintPulse(&owner);
        pulse->start();
        clock.settle(740);
        QVERIFY(pulse->currentValue().toReal() > 0.95);
        clock.settle(30); // just past the top: still near it, not back at the start
        QVERIFY(pulse->currentValue().toReal() > 0.95);
        // Adds up to 1470 ms, some 30 ms before the end of the fall, so the value must be near its
        // low end.
        clock.settle(700);
        QVERIFY(pulse->currentValue().toReal() < 0.45);
        // At 1510 ms a new round has begun. A value still below 0.45 shows that the pulse turns
        // round at the bottom instead of jumping to the top.
        clock.settle(40);
        QVERIFY(pulse->currentValue().toReal() < 0.45);
        // At 2210 ms the second round is about 40 ms short of its top, which shows that the pulse
        // repeats by itself.
        clock.settle(700);
        QVERIFY(pulse->currentValue().toReal() > 0.95);
    }

    void dispositionToggleEases() {
        AnimationTestClock clock;
        QWidget host;
        // The host owns the toggle as its parent and deletes it, so the test must not.
        auto *waste = new DispositionToggle(DispositionToggle::Kind::waste, &host);
        // Selected before the host is shown, so the highlight is at 1.0 at once and needs no clock
        // step.
        waste->setSelected(true);
        QCOMPARE(waste->highlight(), 1.0);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        waste->setSelected(false);
        // 64 ms falls inside the 150 ms fade, so the value must lie strictly between the ends;
        // with the 120 ms that follow, 184 ms are past and the fade is over.
        clock.settle(64);
        QVERIFY(waste->highlight() > 0.0 && waste->highlight() < 1.0);
        clock.settle(120);
        QCOMPARE(waste->highlight(), 0.0);
        int pressed = 0;
        waste->setOnPressed([&pressed] { ++pressed; });
        QTest::mouseClick(waste, Qt::LeftButton);
        QTest::keyClick(waste, Qt::Key_Space);
        // A mouse click and the space key each count once. A handler that ran on both press and
        // release would give more than 2.
        QCOMPARE(pressed, 2);
        waste->setSelected(true);
        clock.settle(180); // 150 ms, and a frame for the fade to join the running clock
        QCOMPARE(waste->highlight(), 1.0);
    }

    // A chosen toggle fills with its own tone (green to return, red for waste), not the chips' primary;
    // a plain one keeps the surface.
    void dispositionToggleFillsWithItsTone_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("chosen");
        // The enum travels through the table as an int and is cast back in the test.
        QTest::newRow("return chosen") << int(DispositionToggle::Kind::returnToInventory) << true;
        QTest::newRow("waste chosen") << int(DispositionToggle::Kind::waste) << true;
        QTest::newRow("waste plain") << int(DispositionToggle::Kind::waste) << false;
    }
    void dispositionToggleFillsWithItsTone() {
        QFETCH(int, kind);
        QFETCH(bool, chosen);
        QWidget host;
        auto *toggle = new DispositionToggle(DispositionToggle::Kind(kind), &host);
        // The host is never shown, so the toggle takes its end state directly and the grab below
        // sees the final colour, not a frame of the fade.
        toggle->setSelected(chosen);
        toggle->resize(toggle->sizeHint());
        const QImage shot = toggle->grab().toImage();
        // Inside the pill's rounded end, clear of the icon and the label.
        const QColor fill = shot.pixelColor(6, shot.height() / 2);
        const qiro::app::ThemeData &t = qiro::app::AppTheme::of(toggle);
        // An unselected toggle expects the plain surface whatever its kind; the kind matters once
        // it is chosen.
        const QColor want = !chosen ? t.colors.surface
                            : DispositionToggle::Kind(kind) == DispositionToggle::Kind::waste
                                ? dangerTint(t).background
                                : successTint(t).background;
        // Adds up the differences of the three channels and allows 12 in total: 4 + 4 + 4 still
        // passes, while 13 in a single channel fails. Alpha is not compared.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
        };
        QVERIFY2(near(fill, want), qPrintable(fill.name() + QStringLiteral(" != ") + want.name()));
    }

    void cardFieldKeepsTheLastFour_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // The blanks between the groups are dropped, and of the remaining digits the last four are
        // sent behind the mask.
        QTest::newRow("full number") << "6037 9912 3456 7890"
                                     << "•••• 7890";
        // Persian digits have to be converted, not just cut: the expected text ends in Latin 1234.
        QTest::newRow("persian digits") << "۶۰۳۷۹۹۱۲۳۴۵۶۱۲۳۴"
                                        << "•••• 1234";
        QTest::newRow("four digits") << "1234"
                                     << "•••• 1234";
        QTest::newRow("empty") << ""
                               << "";
    }
    void cardFieldKeepsTheLastFour() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        PaymentEntry e;
        e.amount = 1000;
        e.card = typed;
        // Just the amount and the card are set on the entry, so the "pending" checked below is
        // what paymentRequest sends when no other status has been picked.
        const auto body = paymentRequest(e);
        // The fallback is an empty string, so for an empty field the test accepts a missing
        // card_pan as well as an empty one.
        QCOMPARE(QString::fromStdString(body.value("card_pan", std::string())), sent);
        QCOMPARE(body.contains("target_status"), false);
        QCOMPARE(body["advance_to_status"], "pending");
    }

    void datePresetsAtTheDayBoundary_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const QDate day(2026, 12, 17);
        // The business day turns at 04:00, so 02:00 on the 17th still belongs to the 16th. The
        // next row shows that 04:00 itself already counts as the new day.
        QTest::newRow("today before 04:00")
            << QDateTime(day, QTime(2, 0)) << int(OrderDatePreset::today) << "2026-12-16"
            << "2026-12-16";
        QTest::newRow("today at 04:00") << QDateTime(day, QTime(4, 0)) << int(OrderDatePreset::today) << "2026-12-17"
                                        << "2026-12-17";
        QTest::newRow("yesterday") << QDateTime(day, QTime(10, 0)) << int(OrderDatePreset::yesterday) << "2026-12-16"
                                   << "2026-12-16";
        // Both ends are included: the 11th to the 17th makes seven days, today among them.
        QTest::newRow("last 7 days") << QDateTime(day, QTime(10, 0)) << int(OrderDatePreset::last7Days) << "2026-12-11"
                                     << "2026-12-17";
        QTest::newRow("all") << QDateTime(day, QTime(10, 0)) << int(OrderDatePreset::all) << ""
                             << "";
    }
    void datePresetsAtTheDayBoundary() {
        QFETCH(QDateTime, now);
        QFETCH(int, preset);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const auto [f, t] = resolveDateRange(OrderDatePreset(preset), now);
        // An absent bound reads as an empty string here, which is how the "all" row states that
        // neither end is limited.
        QCOMPARE(f.value_or(QString()), from);
        QCOMPARE(t.value_or(QString()), to);
    }

    // Offline pages narrow by price; the slider's top end bounds nothing.
    void priceBoundsOnStoredOrders_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QList<double>>("kept");
        QTest::newRow("no bounds") << 0.0 << 2000000.0 << QList<double>{50000, 150000, 2500000};
        // 2000000 is the slider's end and means no ceiling, so the order of 2500000 stays in. A
        // ceiling of 1000000, in the next row, does remove it.
        QTest::newRow("floor, top at the end") << 100000.0 << 2000000.0 << QList<double>{150000, 2500000};
        QTest::newRow("floor and ceiling") << 100000.0 << 1000000.0 << QList<double>{150000};
        QTest::newRow("ceiling only") << 0.0 << 100000.0 << QList<double>{50000};
    }
    void priceBoundsOnStoredOrders() {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QList<double>, kept);
        std::vector<Order> orders;
        for (double total : {50000.0, 150000.0, 2500000.0}) {
            Order o;
            o.id = QString::number(total);
            o.total = total;
            orders.push_back(o);
        }
        OrdersFilterState f = OrdersFilterState::initial(kNow);
        f.priceFrom = from;
        f.priceTo = to;
        QList<double> got;
        // The results are compared as a list, so the orders kept must also stay in their original
        // sequence.
        for (const Order &o : applySearchAndPrice(orders, f))
            got << o.total;
        QCOMPARE(got, kept);
    }

    void activeFilterCount() {
        OrdersFilterNotifier filter([] { return kNow; });
        QCOMPARE(filter.state().activeFilterCount(), 0);
        OrdersFilterNotifier::Filters f;
        f.fulfillmentType = QStringLiteral("takeaway");
        f.priceRange = std::make_pair(100000.0, 2000000.0);
        filter.setFilters(f);
        // The price range counts as one filter although it has two ends, and the service type is
        // the other.
        QCOMPARE(filter.state().activeFilterCount(), 2);
        filter.setDatePreset(OrderDatePreset::all);
        // Leaving the default date scope counts as a filter too, even when the new preset is
        // "all".
        QCOMPARE(filter.state().activeFilterCount(), 3);
        filter.setStatus(QStringLiteral("pending"));
        // Picking a status leaves the count at 3, because the status is not part of it.
        QCOMPARE(filter.state().activeFilterCount(), 3);
        // A custom range with only a start clears the end.
        f = {};
        f.datePreset = OrderDatePreset::custom;
        f.dateFrom = QStringLiteral("2026-12-01");
        filter.setFilters(f);
        QCOMPARE(filter.state().dateFrom.value_or(QString()), QStringLiteral("2026-12-01"));
        QVERIFY(!filter.state().dateTo);
    }

    // An app left open past 04:00 moves to the new business day by itself,
    // unless the user picked dates of their own.
    void dateScopeFollowsTheClock_data() {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("fromBefore");
        QTest::addColumn<QString>("fromAfter");
        // -1 means that no preset is picked, so the notifier keeps its default. At 03:58 on the
        // 17th, today is still the 16th.
        QTest::newRow("default today") << -1 << "2026-12-16"
                                       << "2026-12-17";
        QTest::newRow("picked yesterday") << int(OrderDatePreset::yesterday) << "2026-12-15"
                                          << "2026-12-16";
        QTest::newRow("picked last 7 days") << int(OrderDatePreset::last7Days) << "2026-12-10"
                                            << "2026-12-11";
        // Dates the user typed in must stay, so before and after are equal; the test takes that
        // equality as its sign that no change is expected.
        QTest::newRow("picked custom dates") << int(OrderDatePreset::custom) << "2026-12-01"
                                             << "2026-12-01";
    }
    void dateScopeFollowsTheClock() {
        QFETCH(int, preset);
        QFETCH(QString, fromBefore);
        QFETCH(QString, fromAfter);
        // Starts two minutes before the turn of the day. The filter reads this clock by reference,
        // so the clock is declared first and is destroyed last.
        qiro::common::FakeClock clock(QDateTime(QDate(2026, 12, 17), QTime(3, 58)));
        OrdersFilterNotifier filter([&clock] { return clock.now(); });
        filter.followDayEnd(clock);
        if (preset == int(OrderDatePreset::custom)) {
            OrdersFilterNotifier::Filters f;
            f.datePreset = OrderDatePreset::custom;
            f.dateFrom = QStringLiteral("2026-12-01");
            f.dateTo = QStringLiteral("2026-12-02");
            filter.setFilters(f);
        } else if (preset >= 0) {
            filter.setDatePreset(OrderDatePreset(preset));
        }
        QCOMPARE(filter.state().dateFrom.value_or(QString()), fromBefore);
        // The spy is attached after the preset has been picked, so signals from the setup are not
        // counted.
        QSignalSpy changed(&filter, &OrdersFilterNotifier::changed);
        clock.advance(std::chrono::minutes(1)); // 03:59: still the same business day
        QCOMPARE(changed.count(), 0);
        clock.advance(std::chrono::minutes(1)); // 04:00
        QCOMPARE(filter.state().dateFrom.value_or(QString()), fromAfter);
        // The move to the new day is announced once, and for custom dates not at all.
        QCOMPARE(changed.count(), fromBefore == fromAfter ? 0 : 1);
        // A clock jump is taken when the list asks again.
        clock.setNow(QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
        // refreshDay returns whether the dates moved: true for the presets that follow the day,
        // false for custom dates even though the clock has jumped to the 20th.
        QCOMPARE(filter.refreshDay(), fromBefore != fromAfter);
        // Back to the default after a reset, which follows the clock again.
        filter.reset();
        QCOMPARE(filter.state().dateFrom.value_or(QString()), QStringLiteral("2026-12-20"));
    }
};

// Widgets are created and shown here, so the test needs a full QApplication, which this macro sets
// up.
QTEST_MAIN(OrderViewsTest)
#include "tst_order_views.moc"

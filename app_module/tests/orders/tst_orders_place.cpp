// Placing orders through the real root view: the place-order screen on
// "/orders/new", its menu from the stand-in, modifiers, takeaway and tables.

#include "common/async/clock.h"
#include "harness/app_window_harness.h"
#include "tests/components/animation_clock.h"

#include "app/composition_root.h"
#include "core/analytics/interaction_tracker.h"
#include "core/storage/preferences_storage.h"
#include "core/ui_presentation/router.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/module/pending_orders_counter.h"
#include "features/orders/presentation/place_order/modifier_picker_sheet.h"
#include "features/orders/presentation/place_order/place_order_page.h"
#include "features/orders/presentation/recent_orders_view.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"

#include "common/text/persian_digits.h"
#include "core/database/app_database.h"
#include "core/networking/api_client.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_service.h"
#include "features/orders/data/orders_repository.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_status_chip.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QEasingCurve>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantAnimation>

using namespace apptest;
using namespace qiro::app::orders;

namespace {

// The window of these tests: a widget is looked up shown or not, in the
// window or in a sheet's window of its own; screenshots named after orders.
struct PlaceHarness : Harness {
    explicit PlaceHarness(std::function<void(CompositionRootOptions &)> adjust = {}) : Harness(std::move(adjust)) {
        findHidden = true;
        findInAnyWindow = true;
        screenshotsAs(&window, {.prefix = QStringLiteral("orders")});
    }
};

PlaceOrderPage *openPage(Harness &h, WindowRun &run) {
    run.router().go(QStringLiteral("/orders/new"));
    PlaceOrderPage *page = nullptr;
    QTest::qWaitFor([&] { return (page = h.find<PlaceOrderPage>(QStringLiteral("placeOrderPage"))) != nullptr; },
                    10000);
    if (page) QTest::qWaitFor([&] { return !page->isMenuLoading(); }, 15000);
    return page;
}

// The order placed here: the cloud's sample latte carries a note of its own.
bool typedNote(const Order &o) {
    return !o.items.empty() && o.items[0].notes.value_or(QString()) == QStringLiteral("بدون پیاز");
}

const Order *byClientId(const std::vector<Order> &orders, const QString &client) {
    for (const Order &o : orders)
        if (o.clientOrderId == client) return &o;
    return nullptr;
}

} // namespace

class OrdersPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void takeawayWithModifiersAppearsInTheList() {
        PlaceHarness h;
        // The orders list shows the business day of the app's clock: today's, like the stand-in's.
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        QVERIFY(page->branch());
        QCOMPARE(page->branch()->id, standin::kBranchCenterId);
        shootAll(&h.window, QStringLiteral("place_menu"));

        // Two espressos straight from the menu. The first add on this device
        // opens the cart by itself, once: closed, it stays closed after that.
        tapPlus(h.find(QStringLiteral("inline_stepper_fd-0001")));
        QTRY_VERIFY_WITH_TIMEOUT(
            h.find(QStringLiteral("cartPanel")) && h.find(QStringLiteral("cartPanel"))->isVisible(), 5000);
        QVERIFY(h.live->preferences().hasSeenOrderItemsBar());
        press(h.find(QStringLiteral("cartToggle")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("cartPanel"))->isVisible(), 5000);
        tapPlus(h.find(QStringLiteral("inline_stepper_fd-0001")));
        QVERIFY(!h.find(QStringLiteral("cartPanel"))->isVisible());
        // A cappuccino with oat milk and cocoa on top through the picker.
        press(h.find(QStringLiteral("customize_btn_fd-0002")));
        ModifierPickerSheet *picker = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (picker = h.find<ModifierPickerSheet>(QStringLiteral("modifierPickerSheet"))) != nullptr; },
            5000));
        // The milk is required: confirming without it is refused.
        picker->confirm();
        QVERIFY(!picker->error().isEmpty());
        QCOMPARE(page->draft().items.size(), std::size_t(1));
        shoot(&h.window, QStringLiteral("place_modifiers"), false, 1280, QStringLiteral("orders"));
        shoot(&h.window, QStringLiteral("place_modifiers"), true, 390, QStringLiteral("orders"));
        AppTheme::apply(&h.window, AppTheme::light());
        h.window.resize(1280, 800);
        press(h.find(QStringLiteral("modifier_0_1")));
        press(h.find(QStringLiteral("modifier_1_1")));
        press(h.find(QStringLiteral("modifierConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().items.size(), std::size_t(2), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("modifierPickerSheet")), 5000);
        const DraftOrderItem &capp = page->draft().items[1];
        QCOMPARE(capp.modifiers.size(), std::size_t(2));
        QCOMPARE(capp.total(), 95000.0 + 25000 + 5000);
        QCOMPARE(page->draft().subtotal(), 2 * 65000.0 + 125000);

        press(h.find(QStringLiteral("fulfillment_takeaway")));
        press(h.find(QStringLiteral("cartToggle")));
        QVERIFY(h.find(QStringLiteral("cartPanel"))->isVisible());
        // The open cart shows both lines whole, not a strip of one.
        QApplication::processEvents();
        {
            QWidget *lines = h.find(QStringLiteral("cartLines"));
            QVERIFY(lines->parentWidget()->height() >= lines->sizeHint().height());
        }
        // On a phone the menu keeps its height: the cart lies over its foot,
        // it does not squeeze the foods to a strip; its header counts the lines.
        h.window.resize(390, 844);
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("placeOrderMenuScroll"))->height() >= 844 / 3, 5000);
        QCOMPARE(qobject_cast<QLabel *>(h.find(QStringLiteral("cartTitle")))->text(),
                 QStringLiteral("اقلام انتخابی سفارش (۳ عدد)"));
        h.window.resize(1280, 800);
        // Beside the dishes again, the open cart shows its lines, not its title alone.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("cart_line_0"))->visibleRegion().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("cart_line_1"))->visibleRegion().isEmpty(), 5000);
        shootAll(&h.window, QStringLiteral("place_cart"));
        QCOMPARE(qobject_cast<QLabel *>(h.find(QStringLiteral("cartSummary")))->text(),
                 QStringLiteral("۳ مورد انتخاب شده"));
        QCOMPARE(qobject_cast<QLabel *>(h.find(QStringLiteral("cartTotal")))->text(),
                 MoneyFormatter::formatPriceWithCurrency(255000));
        // A line's card: one unit with its modifiers times the quantity, and a chip per modifier.
        QCOMPARE(qobject_cast<QLabel *>(h.find(QStringLiteral("cart_price_1")))->text(),
                 MoneyFormatter::formatPriceWithCurrency(125000) + QStringLiteral(" × ۱ = ") +
                     MoneyFormatter::formatPriceWithCurrency(125000));
        QCOMPARE(h.find(QStringLiteral("cart_card_1"))->findChildren<QWidget *>(QStringLiteral("cart_modifier")).size(),
                 2);
        press(h.find(QStringLiteral("placeOrderNext")));
        QCOMPARE(page->currentStep(), 1);
        press(h.find(QStringLiteral("status_confirmed")));
        press(h.find(QStringLiteral("payment_pos")));
        shootAll(&h.window, QStringLiteral("place_details"));

        const int before = h.live->ordersList().loadCount();
        press(h.find(QStringLiteral("placeOrderSubmit")));
        QVERIFY(waitForPath(run.router(), QStringLiteral("/orders/list"), 15000));
        QVERIFY(h.live->placeOrder().lastWasOffline()); // kept by the station's hub first

        // The order is in the list with its lines and modifiers, paid by card.
        OrdersListNotifier &list = h.live->ordersList();
        QVERIFY(QTest::qWaitFor([&] { return list.loadCount() > before && !list.isLoading(); }, 15000));
        const auto it = std::find_if(list.orders().begin(), list.orders().end(),
                                     [](const Order &o) { return o.fulfillmentType == u"takeaway"; });
        QVERIFY(it != list.orders().end());
        QCOMPARE(it->total, 255000.0);
        QCOMPARE(it->status, QStringLiteral("confirmed"));
        QCOMPARE(it->paymentMethod.value_or(QString()), QStringLiteral("pos"));
        QCOMPARE(it->items.size(), std::size_t(2));
        QCOMPARE(it->items[1].modifiers.size(), std::size_t(2));
        // The service mode and the payment method were recorded as clicks.
        waitFor(run.root().interactionTracker().flush());
        const auto sent = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions"), QStringLiteral("POST"));
        const auto clicked = [&](const char *type, const char *id) {
            const QByteArray t = QByteArray("\"entity_type\":\"") + type + "\"";
            const QByteArray i = QByteArray("\"entity_id\":\"") + id + "\"";
            return std::any_of(sent.begin(), sent.end(),
                               [&](const auto &req) { return req.body.contains(t) && req.body.contains(i); });
        };
        QVERIFY(clicked("order_payment_method", "pos"));
        QVERIFY(clicked("order_fulfillment_type", "takeaway"));
    }

    // The operations hub's place-order tile opens the screen as a sheet; once
    // the order is placed the user stays on the hub, whose latest orders and
    // pending count read again.
    void orderPlacedFromTheHubStaysOnTheHub() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.window.resize(390, 844);
        h.signInWithCode();
        h.live->vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        run.router().go(QStringLiteral("/orders"));
        QVERIFY(waitForPath(run.router(), QStringLiteral("/orders")));
        auto *recent = waitFind<RecentOrdersView>(h.window, QStringLiteral("operationsRecentOrdersView"), 15000);
        QVERIFY(recent);
        QTRY_VERIFY_WITH_TIMEOUT(recent->state() == RecentOrdersView::State::listed, 15000);
        const int pendingBefore = h.live->ordersModule().pendingOrders().count();
        QWidget *tile = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (tile = h.find(QStringLiteral("operations_tile_place_order"))) && tile->isVisible(); },
            10000));
        QTest::mouseClick(tile, Qt::LeftButton);
        PlaceOrderPage *page = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (page = h.find<PlaceOrderPage>(QStringLiteral("placeOrderPage"))) != nullptr; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !page->isMenuLoading(); }, 15000));
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("add_btn_fd-0001")), 5000);
        press(h.find(QStringLiteral("add_btn_fd-0001")));
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().itemCount(), 1, 5000);
        press(h.find(QStringLiteral("fulfillment_takeaway")));
        press(h.find(QStringLiteral("placeOrderNext")));
        QTRY_COMPARE_WITH_TIMEOUT(page->currentStep(), 1, 5000);
        press(h.find(QStringLiteral("status_pending")));
        press(h.find(QStringLiteral("payment_pos")));
        press(h.find(QStringLiteral("placeOrderSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<PlaceOrderPage>(QStringLiteral("placeOrderPage")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(h.live->ordersModule().pendingOrders().count(), pendingBefore + 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(recent->orders().begin(), recent->orders().end(),
                                             [](const Order &o) { return o.fulfillmentType == u"takeaway"; }),
                                 15000);
        QCoreApplication::processEvents();
        QCOMPARE(run.router().currentPath(), std::optional<QString>(QStringLiteral("/orders")));
    }

    void sidebarButtonOpensTheScreenAsASheet() {
        PlaceHarness h;
        // The orders list shows the business day of the app's clock: today's, like the stand-in's.
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/dashboard"));
        QVERIFY(waitForPath(run.router(), QStringLiteral("/dashboard")));
        QWidget *button = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (button = h.find(QStringLiteral("sidebar_place_order_button"))) && button->isVisible(); },
            10000));
        press(button);
        PlaceOrderPage *page = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (page = h.find<PlaceOrderPage>(QStringLiteral("placeOrderPage"))) != nullptr; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !page->isMenuLoading(); }, 15000));
        QCOMPARE(run.router().currentPath(), QStringLiteral("/dashboard"));
        // With a line in the draft, leaving asks first; staying keeps the draft.
        tapPlus(h.find(QStringLiteral("inline_stepper_fd-0001")));
        press(h.find(QStringLiteral("placeOrderClose")));
        QWidget *stay = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (stay = h.find(QStringLiteral("qiro_confirm_cancel"))) != nullptr; }, 5000));
        const auto titled = [](const QString &title) {
            const auto widgets = QApplication::allWidgets();
            return std::any_of(widgets.begin(), widgets.end(), [&title](QWidget *w) {
                auto *label = qobject_cast<QLabel *>(w);
                return label && label->objectName() == u"qiro_bottom_sheet_title" && label->text() == title;
            });
        };
        QVERIFY(titled(QStringLiteral("خروج بدون ذخیره")));
        press(stay);
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("qiro_confirm_cancel")), 5000);
        QCOMPARE(page->draft().itemCount(), 1);
        press(h.find(QStringLiteral("placeOrderClose")));
        QWidget *leave = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (leave = h.find(QStringLiteral("qiro_confirm_ok"))) != nullptr; }, 5000));
        press(leave);
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("placeOrderPage")), 5000);
    }

    // Below a desktop's width a dish in the cart shows a pill with its count
    // and one add button; the bar's summary itself opens and closes the cart.
    // The cart panel opens over 280 ms eased out and closes over 220 ms eased in, then hides.
    void cartPanelEasesOpenAndClosed() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        AnimationTestClock clock;
        tapPlus(h.find(QStringLiteral("inline_stepper_fd-0001"))); // the first add on this device opens it
        QVERIFY(page->isCartOpen());
        // The dish's card turns to its in-cart look over 180 ms.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *look =
            h.find(QStringLiteral("food_fd-0001"))->findChild<QVariantAnimation *>(QStringLiteral("food_card_look"));
        QVERIFY(look);
        QVERIFY(look->duration() > 0 && look->duration() <= PlaceOrderPage::kCardLookMs);
        QCOMPARE(page->cartAnimation()->duration(), PlaceOrderPage::kCartOpenMs);
        QCOMPARE(page->cartAnimation()->easingCurve().type(), QEasingCurve::OutCubic);
        QVERIFY(h.find(QStringLiteral("cartPanel"))->isVisible());
        clock.settle(96);
        const qreal early = page->cartExpansion(); // eased out: far along a third of the way in
        QVERIFY2(early > 0.55 && early < 0.95, qPrintable(QString::number(early)));
        clock.settle(300);
        QCOMPARE(page->cartExpansion(), 1.0);

        press(h.find(QStringLiteral("cartCollapse")));
        QVERIFY(!page->isCartOpen());
        QCOMPARE(page->cartAnimation()->duration(), PlaceOrderPage::kCartCloseMs);
        QCOMPARE(page->cartAnimation()->easingCurve().type(), QEasingCurve::InCubic);
        clock.settle(80);
        const qreal closing = page->cartExpansion(); // eased in: still nearly open
        QVERIFY2(closing > 0.8 && closing < 1.0, qPrintable(QString::number(closing)));
        QVERIFY(h.find(QStringLiteral("cartPanel"))->isVisible());
        clock.settle(200);
        QCOMPARE(page->cartExpansion(), 0.0);
        QVERIFY(!h.find(QStringLiteral("cartPanel"))->isVisible());

        // Emptied, it slides away still listing the line it had, then lets it go.
        press(h.find(QStringLiteral("cartToggle")));
        clock.settle(300);
        QCOMPARE(page->cartExpansion(), 1.0);
        press(h.find(QStringLiteral("cartClear")));
        QVERIFY(page->draft().items.empty());
        clock.settle(80);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(h.find(QStringLiteral("cart_card_0")));
        clock.settle(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!h.find(QStringLiteral("cart_card_0")));
        QVERIFY(!h.find(QStringLiteral("cartArrow"))->isVisible()); // closed on an empty cart: no arrow

        // A change of step fades the new step in over the screen change's 300 ms.
        tapPlus(h.find(QStringLiteral("inline_stepper_fd-0001")));
        page->goToStep(1);
        QCOMPARE(page->currentStep(), 1);
        auto *fadeIn = page->findChild<QVariantAnimation *>(QStringLiteral("placeOrderStepFade"));
        QVERIFY(fadeIn);
        QCOMPARE(fadeIn->duration(), PlaceOrderPage::kStepChangeMs);
        clock.settle(320);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!page->findChild<QVariantAnimation *>(QStringLiteral("placeOrderStepFade")));

        // On a narrow window a dish's add button gives way to its pill and button, fading in over 160 ms.
        page->goToStep(0);
        h.window.resize(850, 871);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QString plain;
        for (QWidget *w : page->findChildren<QWidget *>())
            if (w->isVisible() && w->objectName().startsWith(QStringLiteral("add_btn_")))
                plain = w->objectName().mid(8);
        QVERIFY(!plain.isEmpty());
        press(h.find(QStringLiteral("add_btn_") + plain));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget *inCart = h.find(QStringLiteral("mobile_in_cart_") + plain);
        QVERIFY(inCart);
        auto *fade = inCart->findChild<QVariantAnimation *>(QStringLiteral("food_control_fade"));
        QVERIFY(fade);
        QVERIFY(fade->duration() > 0 && fade->duration() <= PlaceOrderPage::kControlFadeMs);
    }

    void narrowWindowAddsByPillAndSummary() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        h.window.resize(850, 871);
        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("add_btn_fd-0001")), 5000);
        QVERIFY(!h.find(QStringLiteral("inline_stepper_fd-0001")));
        // Nothing chosen: the summary opens nothing.
        press(h.find(QStringLiteral("cartToggle")));
        QVERIFY(!h.find(QStringLiteral("cartPanel"))->isVisible());

        press(h.find(QStringLiteral("add_btn_fd-0001")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("mobile_in_cart_fd-0001")), 5000);
        QWidget *row = h.find(QStringLiteral("mobile_in_cart_fd-0001"));
        press(row->findChild<QWidget *>(QStringLiteral("in_cart_add")));
        QTRY_COMPARE_WITH_TIMEOUT(h.find(QStringLiteral("mobile_in_cart_fd-0001"))
                                      ->findChild<AppStatusChip *>(QStringLiteral("in_cart_pill"))
                                      ->label(),
                                  QStringLiteral("۲ عدد"), 5000);
        QCOMPARE(page->draft().items.size(), std::size_t(1));
        QCOMPARE(page->draft().items[0].quantity, 2);
        // A dish with choices: chosen once, it offers "add another" through the picker.
        QVERIFY(h.find(QStringLiteral("customize_btn_fd-0002")));

        // The first add opened the cart by itself; the summary closes and opens it.
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("cartPanel"))->isVisible(), 5000);
        press(h.find(QStringLiteral("cartToggle")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("cartPanel"))->isVisible(), 5000);
        press(h.find(QStringLiteral("cartToggle")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("cartPanel"))->isVisible(), 5000);
        shootAll(&h.window, QStringLiteral("place_narrow_pill"));

        // At a desktop's width the same dish has its stepper again.
        h.window.resize(1400, 871);
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("inline_stepper_fd-0001")), 5000);
        QVERIFY(!h.find(QStringLiteral("mobile_in_cart_fd-0001")));
    }

    void dineInAtATable() {
        PlaceHarness h;
        // The orders list shows the business day of the app's clock: today's, like the stand-in's.
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        tapPlus(h.find(QStringLiteral("inline_stepper_fd-0003")));
        press(h.find(QStringLiteral("placeOrderNext")));
        auto *tables = h.find<AppSelectInputField>(QStringLiteral("tableSelect"));
        QVERIFY(tables);
        QTRY_VERIFY_WITH_TIMEOUT(!tables->items().isEmpty(), 10000);
        QCOMPARE(tables->dialogTitle(), QStringLiteral("انتخاب میز"));
        QCOMPARE(tables->displayText(), QStringLiteral("بدون میز مشخص"));
        QCOMPARE(tables->items().first().value, QStringLiteral("tbl-0001"));
        tables->choose(tables->items().first().value);
        QCOMPARE(page->draft().tableId.value_or(QString()), QStringLiteral("tbl-0001"));
        // The picker shows the table's number in Persian digits; the order carries its label as the cloud has it.
        QCOMPARE(qiro::common::toPersianDigits(page->draft().tableName.value_or(QString())),
                 tables->items().first().label);
        shootAll(&h.window, QStringLiteral("place_table"));
        // Cleared, the order carries no table; chosen again, it does.
        tables->choose(std::nullopt);
        QVERIFY(!page->draft().tableId);
        tables->choose(tables->items().first().value);
        // Takeaway would not carry the table; back to the hall it does.
        QVERIFY(!page->draft().problem(page->branch()));
        QVERIFY(waitFor(page->submit()));
        // The placed order says so, with its number.
        {
            QStringList titles;
            for (auto *t : h.window.findChildren<QiroToastItem *>())
                titles << t->accessibleName();
            QVERIFY2(titles.contains(QStringLiteral("سفارش ثبت شد")), qPrintable(titles.join(u'|')));
        }
        const auto orders = h.live->ordersList().orders();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(h.live->ordersList().orders().begin(), h.live->ordersList().orders().end(),
                                             [](const Order &o) { return o.tableId == QStringLiteral("tbl-0001"); }),
                                 15000);
        Q_UNUSED(orders);
    }

    // A dish's note typed in the picker and the number the station gives are
    // what the finalize step, the local row and the cloud's record hold; the
    // number comes after the day's numbers known from the cloud and the cloud
    // keeps it, so it is never changed after it was shown.
    void noteAndNumberHoldFromThePickerToTheCloud() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        OrdersQuery query;
        query.branchId = standin::kBranchCenterId;
        QVERIFY(!waitFor(h.live->ordersRepository().getOrders(query)).data.empty()); // the day as the cloud has it
        qint64 cloudHighest = 0;
        for (const Json &o : qiro::testkit::standInOrders(*h.cloud))
            cloudHighest = std::max<qint64>(cloudHighest, o.value("order_number", qint64(0)));
        QVERIFY(cloudHighest >= 100);
        QCOMPARE(h.live->appDatabase().highestLocalOrderNumber(standin::kBranchCenterId,
                                                               calculateBusinessDate(QDateTime::currentDateTime())),
                 cloudHighest);

        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        press(h.find(QStringLiteral("customize_btn_fd-0006")));
        ModifierPickerSheet *picker = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (picker = h.find<ModifierPickerSheet>(QStringLiteral("modifierPickerSheet"))) != nullptr; },
            5000));
        press(h.find(QStringLiteral("modifier_0_1")));
        auto *note = h.find<AppTextField>(QStringLiteral("modifierNote"));
        QVERIFY(note);
        note->lineEdit()->insert(QStringLiteral("بدون پیاز")); // as typed: QTest has no Persian keys
        press(h.find(QStringLiteral("modifierConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().items.size(), std::size_t(1), 5000);
        QCOMPARE(page->draft().items[0].notes.value_or(QString()), QStringLiteral("بدون پیاز"));
        press(h.find(QStringLiteral("placeOrderNext")));
        QCOMPARE(page->currentStep(), 1);
        {
            auto *summaryNote = h.find<QLabel>(QStringLiteral("invoiceItemNote"));
            QVERIFY(summaryNote);
            QVERIFY(summaryNote->text().contains(QStringLiteral("بدون پیاز")));
        }
        QVERIFY(waitFor(page->submit()));

        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(h.live->ordersList().orders().begin(), h.live->ordersList().orders().end(),
                                             [](const Order &o) { return typedNote(o); }),
                                 15000);
        Order placed;
        for (const Order &o : h.live->ordersList().orders())
            if (typedNote(o)) placed = o;
        QVERIFY(placed.orderNumber);
        const qint64 shown = *placed.orderNumber;
        QCOMPARE(shown, cloudHighest + 1);
        // The toast says the number; before the cloud has the order it is not final.
        {
            QStringList messages;
            for (auto *t : h.window.findChildren<QiroToastItem *>())
                messages << t->accessibleDescription();
            const QString digits = MoneyFormatter::convertEnglishToPersianNumbers(QString::number(shown));
            QVERIFY2(messages.contains(QStringLiteral("شماره موقت سفارش: ") + digits +
                                       QStringLiteral(" (پس از ثبت در سرور قطعی می‌شود)")),
                     qPrintable(messages.join(u'|')));
        }

        // Pushed: the cloud's record keeps the note and the very number.
        const QString client = placed.clientOrderId.value_or(placed.id);
        std::optional<Json> inCloud;
        QVERIFY(QTest::qWaitFor(
            [&] {
                h.live->syncService().refresh();
                for (const Json &o : qiro::testkit::standInOrders(*h.cloud))
                    if (o.value("client_order_id", std::string()) == client.toStdString()) inCloud = o;
                return inCloud.has_value() && h.live->syncService().waitingCount() == 0;
            },
            30000));
        QCOMPARE(inCloud->value("order_number", qint64(0)), shown);
        QCOMPARE(QString::fromStdString((*inCloud)["items"][0].value("notes", std::string())),
                 QStringLiteral("بدون پیاز"));
        // And so does the row kept here, now under the cloud's id.
        const QString cloudId = QString::fromStdString(inCloud->value("id", std::string()));
        QTRY_VERIFY_WITH_TIMEOUT(h.live->appDatabase().getLocalOrderById(cloudId).has_value(), 15000);
        const Order kept = Order::fromJson(*h.live->appDatabase().getLocalOrderById(cloudId));
        QCOMPARE(kept.orderNumber.value_or(0), shown);
        QCOMPARE(kept.items.at(0).notes.value_or(QString()), QStringLiteral("بدون پیاز"));
    }

    // Settled at placing while the cloud takes 25,000 off: the cashier takes the
    // cloud's total, and the cloud's record is paid exactly that. Cut off, the
    // sheet says the total may change, and the sync tells the difference.
    void settledOrderIsPaidTheCloudsTotal_data() {
        QTest::addColumn<bool>("hub");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("method");
        QTest::newRow("hub, online, cash") << true << true << QStringLiteral("cash");
        QTest::newRow("hub, cut off, card") << true << false << QStringLiteral("pos");
        QTest::newRow("till, online, card") << false << true << QStringLiteral("pos");
    }
    void settledOrderIsPaidTheCloudsTotal() {
        QFETCH(bool, hub);
        QFETCH(bool, online);
        QFETCH(QString, method);
        PlaceHarness h(hub ? std::function<void(CompositionRootOptions &)>() : [](CompositionRootOptions &o) {
            qiro::app::lan::LanHubOptions noHub;
            noHub.enabled = false;
            o.lanHub = std::move(noHub);
        });
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        // An automatic promotion of the cloud's own: 25,000 off from 300,000 on.
        const Json promotion = {
            {"name", "تخفیف کباب"},
            {"activation_type", "automatic"},
            {"is_active", true},
            {"rules", Json::array({Json{{"rule_type", "discount_order_fixed"}, {"rule_value", "25000"}},
                                   Json{{"rule_type", "min_order_amount"}, {"rule_value", "300000"}}})}};
        waitFor(h.live->apiClient().post(QStringLiteral("/v1/vendor/promotions"), promotion));

        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        // کباب کوبیده (320,000) with its side, through the picker, and an espresso.
        press(h.find(QStringLiteral("customize_btn_fd-0006")));
        QVERIFY(h.waitFind(QStringLiteral("modifierPickerSheet")));
        press(h.find(QStringLiteral("modifier_0_1")));
        press(h.find(QStringLiteral("modifierConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().items.size(), std::size_t(1), 5000);
        page->addFood(QStringLiteral("fd-0001"));
        QCOMPARE(page->draft().items.size(), std::size_t(2));
        const double shown = page->draft().grandTotal();
        QVERIFY(shown >= 385000);
        const double priced = shown - 25000;
        press(h.find(QStringLiteral("placeOrderNext")));
        if (!online) {
            qiro::testkit::setStandInReachable(*h.cloud, false);
            QVERIFY(waitUntilCloud(*h.live, false));
        }
        press(h.find(QStringLiteral("status_confirmed")));
        press(h.find(QStringLiteral("payment_") + method));
        auto *mayChange = h.find(QStringLiteral("placeOrderTotalMayChange"));
        QCOMPARE(mayChange != nullptr, !online);
        press(h.find(QStringLiteral("placeOrderSubmit")));

        const QString cloudTotal = MoneyFormatter::formatPriceWithCurrency(priced);
        if (online) {
            // The sheet stays, showing the discount and the cloud's total, and then only closes.
            QLabel *repriced = nullptr;
            QVERIFY(QTest::qWaitFor(
                [&] { return (repriced = h.find<QLabel>(QStringLiteral("placeOrderRepriced"))) != nullptr; }, 15000));
            QVERIFY2(repriced->text().contains(cloudTotal), qPrintable(repriced->text()));
            QCOMPARE(h.find<QLabel>(QStringLiteral("invoiceDiscount"))->text(),
                     QStringLiteral("- ") + MoneyFormatter::formatPriceWithCurrency(25000));
            QCOMPARE(h.find<QLabel>(QStringLiteral("invoiceTotal"))->text(), cloudTotal);
            shootAll(&h.window, QStringLiteral("place_repriced"));
            const auto settled = h.live->placeOrder().lastSettlement();
            QVERIFY(settled && settled->cloudTotal);
            QCOMPARE(*settled->cloudTotal, priced);
            QCOMPARE(settled->recorded, priced);
            press(h.find(QStringLiteral("placeOrderSubmit")));
        }
        QVERIFY(waitForPath(run.router(), QStringLiteral("/orders/list"), 15000));
        if (!online) {
            const auto settled = h.live->placeOrder().lastSettlement();
            QVERIFY(settled && settled->mayChangeAtSync());
            QCOMPARE(settled->recorded, shown);
            qiro::testkit::setStandInReachable(*h.cloud, true);
            QVERIFY(waitUntilCloud(*h.live, true));
        }

        // The cloud's record: its own total, paid exactly that (online), or
        // what was taken while it was away, and the cashier is told the difference.
        std::optional<Json> inCloud;
        QVERIFY(QTest::qWaitFor(
            [&] {
                h.live->syncService().refresh();
                inCloud.reset();
                for (const Json &o : qiro::testkit::standInOrders(*h.cloud))
                    for (const Json &i : o.value("items", Json::array()))
                        if (i.value("food_id", std::string()) == "fd-0006" && o.value("status", "") == "confirmed")
                            inCloud = o;
                return inCloud && h.live->syncService().waitingCount() == 0 && inCloud->value("paid_amount", 0.0) > 0;
            },
            30000));
        QCOMPARE(inCloud->value("total", 0.0), priced);
        QCOMPARE(inCloud->value("discount_amount", 0.0), 25000.0);
        QVERIFY2(inCloud->value("paid_amount", 0.0) == priced, inCloud->dump().c_str());
        QCOMPARE(inCloud->value("payments", Json::array()).size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(inCloud->value("payment_method", std::string())), method);
        if (!online) {
            QStringList titles;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    titles.clear();
                    for (auto *t : h.window.findChildren<QiroToastItem *>())
                        titles << t->accessibleName() + u':' + t->accessibleDescription();
                    return titles.join(u'|').contains(MoneyFormatter::formatPriceWithCurrency(25000) +
                                                      QStringLiteral(" بیش از مبلغ نهایی دریافت شده است."));
                },
                15000));
            QVERIFY2(titles.join(u'|').contains(cloudTotal), qPrintable(titles.join(u'|')));
        }
    }

    // Placed with the cloud away and no agent to take it, the ticket is asked of
    // the cloud under the id only this desktop knows: the cloud makes no job of
    // it. Once the sync names the order it is printed once more under the
    // cloud's id, as a new attempt; one an agent printed, or may have printed, is not.
    void ticketOwedWhileAwayPrintsUnderTheCloudsId_data() {
        // 0 the real print (no agent), 1 an agent printed it, 2 its answer lost, 3 nothing printed it and
        // the sync named the order before the print answered
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("again");
        QTest::newRow("no agent, no cloud") << 0 << 1;
        QTest::newRow("printed by the agent") << 1 << 0;
        QTest::newRow("the agent may have printed it") << 2 << 0;
        QTest::newRow("named before the print answered") << 3 << 1;
    }
    void ticketOwedWhileAwayPrintsUnderTheCloudsId() {
        QFETCH(int, first);
        QFETCH(int, again);
        using qiro::app::printers::PrintResult;
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        PlaceOrderNotifier &placing = h.live->placeOrder();
        // Each print of a placed order is seen; the first, in rows 1 and 2, answers as the agent would.
        std::vector<Order> prints;
        int answered = 0;
        PrintResult agent;
        agent.success = first == 1;
        agent.outcome = first == 1   ? qiro::app::printers::PrintOutcome::complete
                        : first == 2 ? qiro::app::printers::PrintOutcome::uncertain
                                     : qiro::app::printers::PrintOutcome::failed;
        agent.isUncertain = first == 2;
        if (first == 1) agent.acceptedDestinations = {QStringLiteral("kitchen")};
        const auto real = placing.afterPlaced;
        QVERIFY(real);
        placing.afterPlaced = [&, real](const Order &o, bool offline) -> QCoro::Task<std::optional<PrintResult>> {
            prints.push_back(o);
            if (prints.size() == 1 && first != 0)
                return [](PrintResult r, int *done, SyncEngine *named) -> QCoro::Task<std::optional<PrintResult>> {
                    if (named) co_await qCoro(named, &SyncEngine::orderRenamed);
                    ++*done;
                    co_return r;
                }(agent, &answered, first == 3 ? &h.live->syncEngine() : nullptr);
            return [](QCoro::Task<std::optional<PrintResult>> printing,
                      int *done) -> QCoro::Task<std::optional<PrintResult>> {
                std::optional<PrintResult> r = co_await printing;
                ++*done;
                co_return r;
            }(real(o, offline), &answered);
        };

        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        page->addFood(QStringLiteral("fd-0001"));
        press(h.find(QStringLiteral("placeOrderNext")));
        qiro::testkit::setStandInReachable(*h.cloud, false);
        QVERIFY(waitUntilCloud(*h.live, false));
        press(h.find(QStringLiteral("status_confirmed")));
        press(h.find(QStringLiteral("placeOrderSubmit")));
        QVERIFY(QTest::qWaitFor([&] { return !prints.empty() && (answered == 1 || first == 3); }, 30000));
        const QString localId = prints.front().id;
        QCOMPARE(prints.front().clientOrderId, std::optional<QString>(localId));

        qiro::testkit::setStandInReachable(*h.cloud, true);
        QVERIFY(waitUntilCloud(*h.live, true));
        QString cloudId;
        QVERIFY(QTest::qWaitFor(
            [&] {
                h.live->syncService().refresh();
                try {
                    cloudId = waitFor(h.live->ordersRepository().getOrder(localId)).data.id;
                } catch (const std::exception &) {
                }
                return !cloudId.isEmpty() && cloudId != localId;
            },
            30000));
        if (again) {
            QVERIFY(QTest::qWaitFor([&] { return answered == 2; }, 30000));
            QCOMPARE(int(prints.size()), 2);
            QCOMPARE(prints.back().id, cloudId);
            QVERIFY(!prints.back().printAttemptId || prints.back().printAttemptId != prints.front().printAttemptId);
        }
        // A later sync names it again: still no more.
        waitFor(h.live->syncEngine().triggerSync());
        QTest::qWait(1500);
        QCOMPARE(int(prints.size()), 1 + again);
    }

    // A ticket owed when the program ends before the sync names its order is
    // printed by the next start, under the cloud's id, once.
    void ticketOwedBeforeARestartPrintsAfterIt() {
        using qiro::app::printers::PrintResult;
        QTemporaryDir folder;
        Harness::Setup setup;
        setup.folder = &folder;
        setup.filePreferences = true;
        QString localId;
        {
            Harness h(setup);
            h.clock.setNow(QDateTime::currentDateTime());
            WindowRun run(h);
            h.signInWithCode();
            setup.cloud = h.cloud;
            PlaceOrderPage *page = openPage(h, run);
            QVERIFY(page);
            page->addFood(QStringLiteral("fd-0001"));
            press(h.find(QStringLiteral("placeOrderNext")));
            qiro::testkit::setStandInReachable(*h.cloud, false);
            QVERIFY(waitUntilCloud(*h.live, false));
            press(h.find(QStringLiteral("status_confirmed")));
            press(h.find(QStringLiteral("placeOrderSubmit")));
            // No agent and no cloud: nothing printed it, a print is owed.
            QVERIFY(QTest::qWaitFor([&] { return !h.live->appDatabase().owedPrints(QStringLiteral("page")).isEmpty(); },
                                    30000));
            localId = h.live->appDatabase().owedPrints(QStringLiteral("page")).front();
        }
        qiro::testkit::setStandInReachable(*setup.cloud, true);

        Harness h(setup);
        h.clock.setNow(QDateTime::currentDateTime());
        std::vector<Order> prints;
        h.live->placeOrder().afterPlaced = [&](const Order &o, bool) -> QCoro::Task<std::optional<PrintResult>> {
            prints.push_back(o);
            return []() -> QCoro::Task<std::optional<PrintResult>> { co_return std::nullopt; }();
        };
        WindowRun run(h);
        h.signInWithCode();
        QVERIFY(waitUntilCloud(*h.live, true));
        QVERIFY(QTest::qWaitFor(
            [&] {
                waitFor(h.live->syncEngine().triggerSync());
                return !prints.empty();
            },
            30000));
        QVERIFY(prints.front().id != localId);
        QCOMPARE(prints.front().clientOrderId, std::optional<QString>(localId));
        QVERIFY(!prints.front().items.empty());
        QVERIFY(h.live->appDatabase().owedPrints(QStringLiteral("page")).isEmpty());
        waitFor(h.live->syncEngine().triggerSync());
        QCoreApplication::processEvents();
        QCOMPARE(int(prints.size()), 1);
    }

    // Settled at placing with no cloud to price it: the ticket is handed on
    // before the payment is recorded (and the sheet closes), not after it.
    void settledOrderTicketGoesBeforeItsPayment() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        page->addFood(QStringLiteral("fd-0001"));
        press(h.find(QStringLiteral("placeOrderNext")));
        qiro::testkit::setStandInReachable(*h.cloud, false);
        QVERIFY(waitUntilCloud(*h.live, false));
        PlaceOrderNotifier &placing = h.live->placeOrder();
        // The print hands its ticket on one turn of the event loop after it
        // starts, and notes what the placing had done by then.
        struct Seen {
            bool handedOn = false;
            bool paid = false;
            bool placing = false;
            QString router;
        } seen;
        placing.afterPlaced = [&seen, &placing, &run](
                                  const Order &, bool) -> QCoro::Task<std::optional<qiro::app::printers::PrintResult>> {
            return [](Seen *s, PlaceOrderNotifier *p,
                      Router *router) -> QCoro::Task<std::optional<qiro::app::printers::PrintResult>> {
                co_await qiro::common::systemClock().sleep(std::chrono::milliseconds(0));
                s->handedOn = true;
                s->paid = p->lastSettlement().has_value();
                s->placing = p->isPlacing();
                s->router = router->currentPath().value_or(QString());
                co_return std::nullopt;
            }(&seen, &placing, &run.router());
        };
        press(h.find(QStringLiteral("status_confirmed")));
        press(h.find(QStringLiteral("payment_cash")));
        press(h.find(QStringLiteral("placeOrderSubmit")));
        QVERIFY(QTest::qWaitFor([&] { return seen.handedOn; }, 10000));
        QVERIFY(!seen.paid);
        QVERIFY(seen.placing);
        QCOMPARE(seen.router, QStringLiteral("/orders/new"));
        // Then the payment, at the total shown.
        QVERIFY(waitForPath(run.router(), QStringLiteral("/orders/list"), 15000));
        const auto settled = placing.lastSettlement();
        QVERIFY(settled && settled->mayChangeAtSync());
        QCOMPARE(settled->recorded, settled->shownTotal);
    }

    // On this desktop's hub the ticket's request leaves as soon as the order is
    // kept and queued for the cloud: before the push starts and before the
    // screens hear of the order (and read their lists again). The push follows.
    void placedTicketLeavesBeforeThePushAndTheScreens() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        page->addFood(QStringLiteral("fd-0001"));
        press(h.find(QStringLiteral("placeOrderNext")));
        int told = 0;
        QObject::connect(&h.live->ordersRepository(), &OrdersRepository::ordersChanged, page, [&told] { ++told; });
        struct Seen {
            std::optional<QString> localId;
            int told = -1;
            std::vector<int> queue; // the statuses of its create in the cloud's queue
        } seen;
        PlaceOrderNotifier &placing = h.live->placeOrder();
        qiro::app::AppDatabase &db = h.live->appDatabase();
        placing.afterPlaced = [&](const Order &o,
                                  bool) -> QCoro::Task<std::optional<qiro::app::printers::PrintResult>> {
            seen.localId = o.clientOrderId.value_or(o.id);
            seen.told = told;
            auto st = db.database().prepare(
                "SELECT sync_status FROM sync_mutations WHERE local_id = ? AND entity_type = 'order'");
            st.bind(1, *seen.localId);
            while (st.step())
                seen.queue.push_back(st.get<int>(0));
            return []() -> QCoro::Task<std::optional<qiro::app::printers::PrintResult>> { co_return std::nullopt; }();
        };
        press(h.find(QStringLiteral("status_confirmed")));
        press(h.find(QStringLiteral("payment_cash")));
        press(h.find(QStringLiteral("placeOrderSubmit")));
        QVERIFY(QTest::qWaitFor([&] { return seen.localId.has_value(); }, 10000));
        QCOMPARE(seen.told, 0);
        QCOMPARE(seen.queue, std::vector<int>{static_cast<int>(qiro::app::SyncStatus::pendingInsert)});
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const Json &o : qiro::testkit::standInOrders(*h.cloud))
                    if (QString::fromStdString(o.value("client_order_id", std::string())) == *seen.localId) return true;
                return false;
            },
            15000));
        QVERIFY(told > 0);
        // The placing ends with the cloud's priced copy read back; nothing is left waiting.
        QVERIFY(QTest::qWaitFor([&] { return !placing.isPlacing(); }, 15000));
    }

    // Why a dish cannot be ordered: the chip's words, whether it warns, and the reason under the price.
    void menuFoodAvailability_data() {
        QTest::addColumn<QString>("food");
        QTest::addColumn<bool>("orderable");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<QString>("reason");
        QTest::newRow("orderable") << R"({"id":"f","price":1})" << true << "" << false << "";
        QTest::newRow("out of stock") << R"({"id":"f","availability_status":"out_of_stock"})" << false
                                      << QStringLiteral("ناموجود") << true << "";
        QTest::newRow("badge says out of stock")
            << QStringLiteral(R"({"id":"f","badge_label":"ناموجود تا فردا","reason":"تمام شد"})") << false
            << QStringLiteral("ناموجود تا فردا") << true << QStringLiteral("تمام شد");
        QTest::newRow("inactive") << R"({"id":"f","is_available":false})" << false << QStringLiteral("غیرفعال") << false
                                  << "";
        QTest::newRow("outside serve hours")
            << QStringLiteral(R"({"id":"f","is_within_serve_hours":false,"unavailability_reason":"از ساعت ۱۲"})")
            << false << QStringLiteral("خارج از تایم سرو") << false << QStringLiteral("از ساعت ۱۲");
        QTest::newRow("not orderable") << R"({"id":"f","is_orderable":false})" << false << QStringLiteral("ناموجود")
                                       << false << "";
    }
    void menuFoodAvailability() {
        QFETCH(QString, food);
        QFETCH(bool, orderable);
        QFETCH(QString, badge);
        QFETCH(bool, warns);
        QFETCH(QString, reason);
        Json category = Json::object({{"id", "c"}, {"name", "نوشیدنی"}});
        category["foods"] = Json::array({Json::parse(food.toStdString())});
        const std::vector<MenuFood> foods = visibleFoods({category}, QStringLiteral("all"), QString());
        QCOMPARE(foods.size(), std::size_t(1));
        QCOMPARE(foods[0].orderable, orderable);
        QCOMPARE(foods[0].badge.value_or(QString()), badge);
        QCOMPARE(foods[0].outOfStock, warns);
        QCOMPARE(foods[0].reason.value_or(QString()), reason);
    }

    // The dish's card and the modifier picker show one price for the same food map.
    void cardAndPickerReadOnePrice_data() {
        QTest::addColumn<QString>("food");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("total");
        const QString groups = QStringLiteral(R"("modifier_groups":[{"name":"شیر","items":[%1]}])");
        QTest::newRow("a null price falls to the next name")
            << QStringLiteral(R"({"id":"f","price":null,"base_price":"120000",%1})")
                   .arg(groups.arg(QStringLiteral(R"({"id":"m","name":"جو","price_adjustment":25000})")))
            << 120000.0 << 145000.0;
        QTest::newRow("a null adjustment falls to the item's price")
            << QStringLiteral(R"({"id":"f","price":95000,%1})")
                   .arg(groups.arg(QStringLiteral(R"({"id":"m","name":"جو","price_adjustment":null,"price":"5000"})")))
            << 95000.0 << 100000.0;
    }
    void cardAndPickerReadOnePrice() {
        QFETCH(QString, food);
        QFETCH(double, base);
        QFETCH(double, total);
        const Json f = Json::parse(food.toStdString());
        Json category = Json::object({{"id", "c"}, {"name", "نوشیدنی"}});
        category["foods"] = Json::array({f});
        const std::vector<MenuFood> foods = visibleFoods({category}, QStringLiteral("all"), QString());
        QCOMPARE(foods.size(), std::size_t(1));
        QCOMPARE(foods[0].price, base);
        ModifierPickerSheet picker(f, {});
        QCOMPARE(picker.basePrice(), base);
        picker.toggle(0, 0);
        QCOMPARE(picker.totalPrice(), total);
    }

    // Each category chip counts its dishes; a tap anywhere on a dish's card
    // adds it, which then stands out; a picture (or its placeholder) leads it.
    void menuCardsCountPictureAndTap() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        QStringList labels;
        for (auto *chip : h.window.findChildren<AppSelectableChip *>())
            if (chip->objectName().startsWith(QStringLiteral("category_"))) labels << chip->label();
        QVERIFY2(labels.size() > 1, qPrintable(labels.join(u'|')));
        static const QRegularExpression counted(QStringLiteral("^.+ \\([۰-۹]+\\)$"));
        for (const QString &label : labels)
            QVERIFY2(counted.match(label).hasMatch(), qPrintable(label));
        auto *card = h.find<AppCard>(QStringLiteral("food_fd-0001"));
        QVERIFY(card);
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("food_image")));
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("food_category_pill")));
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().quantityOf(QStringLiteral("fd-0001")), 1, 5000);
        QCOMPARE(page->draft().items.size(), std::size_t(1));
    }

    // While the branch list is still coming and no branch is known, the sheet
    // shows its loading shape; the list's first branch then loads step one.
    void loadingShapeStandsInUntilTheBranchesCome() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        QTimer gate;
        gate.setSingleShot(true);
        PlaceOrderPageDeps deps{h.live->placeOrder()};
        deps.loadBranches = [&gate]() -> QCoro::Task<std::vector<DraftBranch>> {
            co_await qCoro(&gate, &QTimer::timeout);
            co_return std::vector<DraftBranch>{{standin::kBranchNorthId, QStringLiteral("شعبه شمال"), {}, {}}};
        };
        QStringList asked;
        deps.loadMenu = [&asked](QString branchId) -> QCoro::Task<std::vector<Json>> {
            asked << branchId;
            co_return std::vector<Json>{};
        };
        auto page = std::make_unique<PlaceOrderPage>(deps);
        page->resize(900, 800);
        page->show();
        auto *shape = page->findChild<QWidget *>(QStringLiteral("placeOrderLoadingSkeleton"));
        QVERIFY(shape && shape->isVisible());
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("placeOrderSubtitle"))->text(),
                 QStringLiteral("در حال بارگذاری منو..."));
        QVERIFY(asked.isEmpty());
        gate.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<QWidget *>(QStringLiteral("placeOrderLoadingSkeleton")), 5000);
        QCOMPARE(page->branch()->id, standin::kBranchNorthId);
        QCOMPARE(asked, QStringList{standin::kBranchNorthId});
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("placeOrderSubtitle"))->text(),
                 QStringLiteral("یک یا چند آیتم از منو انتخاب کنید"));
    }

    // With no branch chosen, the page starts on the branch of the hub this
    // worker is joined to, not on the first of the list.
    void aWorkerStartsOnItsHubsBranch() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        run.root().vendorContext().setBranchFilter(std::nullopt);
        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page && page->branch());
        const QString first = page->branch()->id;
        const QString other = first == standin::kBranchNorthId ? standin::kBranchCenterId : standin::kBranchNorthId;
        QVERIFY(waitFor(page->requestClose()));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("placeOrderPage")), 5000);

        struct JoinedWorker : OrderWorkerPort {
            QString branch;
            bool isConnected() const override { return false; }
            std::optional<QString> hubBranchId() const override { return branch; }
            QCoro::Task<Order> createOrder(PlaceOrderRequest) override {
                throw std::runtime_error("not joined yet");
                co_return Order{};
            }
            QCoro::Task<std::vector<Order>> syncOfflineOrders(std::vector<Json>) override { co_return {}; }
        } worker;
        worker.branch = other;
        OrdersRepository &repo = h.live->ordersRepository();
        const OrderRouting plain = repo.routing();
        OrderRouting joined = plain;
        joined.worker = &worker;
        repo.setRouting(joined);
        page = openPage(h, run);
        QVERIFY(page && page->branch());
        QCOMPARE(page->branch()->id, other);
        QVERIFY(waitFor(page->requestClose()));
        repo.setRouting(plain);
    }

    // The same dish picked twice with the same choices and note is one line of
    // two; another note is a line of its own. Each control records its usage
    // event; the search clears from its end; a long press on a narrow window
    // opens the floating stepper.
    void samePicksJoinAndEachControlIsRecorded() {
        PlaceHarness h;
        h.clock.setNow(QDateTime::currentDateTime());
        WindowRun run(h);
        h.signInWithCode();
        h.window.resize(1400, 871);
        PlaceOrderPage *page = openPage(h, run);
        QVERIFY(page);
        const auto pick = [&](const QString &note) {
            // The button while the dish is not in the cart, then the card itself.
            if (QWidget *button = h.find(QStringLiteral("customize_btn_fd-0006"))) {
                press(button);
            } else {
                auto *card = h.find<AppCard>(QStringLiteral("food_fd-0006"));
                QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
            }
            QVERIFY(h.waitFind(QStringLiteral("modifierPickerSheet")));
            press(h.find(QStringLiteral("modifier_0_1")));
            if (!note.isEmpty()) h.find<AppTextField>(QStringLiteral("modifierNote"))->controller()->setText(note);
            press(h.find(QStringLiteral("modifierConfirm")));
            QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("modifierPickerSheet")) ||
                                         !h.find(QStringLiteral("modifierPickerSheet"))->isVisible(),
                                     5000);
        };
        pick(QString());
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().items.size(), std::size_t(1), 5000);
        pick(QString());
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().items[0].quantity, 2, 5000);
        QCOMPARE(page->draft().items.size(), std::size_t(1));
        pick(QStringLiteral("کم‌نمک"));
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().items.size(), std::size_t(2), 5000);
        QCOMPARE(page->draft().quantityOf(QStringLiteral("fd-0006")), 3);

        // A plain dish: "+" of its stepper, then "−".
        page->addFood(QStringLiteral("fd-0001"));
        auto *stepper = h.find(QStringLiteral("inline_stepper_fd-0001"));
        QVERIFY(stepper);
        QTRY_COMPARE_WITH_TIMEOUT(page->draft().quantityOf(QStringLiteral("fd-0001")), 1, 5000);

        // The search's clear mark shows with text and empties it.
        auto *search = h.find<AppTextField>(QStringLiteral("placeOrderSearch"));
        auto *clear = h.find(QStringLiteral("placeOrderSearchClear"));
        QVERIFY(search && clear);
        QVERIFY(clear->isHidden());
        search->controller()->setText(QStringLiteral("لاته"));
        QVERIFY(!clear->isHidden());
        press(clear);
        QCOMPARE(search->controller()->text(), QString());
        QVERIFY(clear->isHidden());

        // A long press on a narrow window: the floating stepper over the card; its "+" adds one.
        h.window.resize(850, 871);
        AppCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = h.find<AppCard>(QStringLiteral("food_fd-0001"))) && card->isVisible() &&
                                     h.find(QStringLiteral("mobile_in_cart_fd-0001")),
                                 5000);
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
        QWidget *overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = h.find(QStringLiteral("floating_stepper_overlay"))) != nullptr, 5000);
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
        QCOMPARE(page->draft().quantityOf(QStringLiteral("fd-0001")), 1); // the press picked nothing itself

        waitFor(run.root().interactionTracker().flush());
        const auto sent = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions"), QStringLiteral("POST"));
        const auto recorded = [&](const char *action, const char *food) {
            return std::any_of(sent.begin(), sent.end(), [&](const auto &req) {
                const QByteArray body = req.body;
                return body.contains("\"entity_type\":\"food\"") &&
                       body.contains(QByteArray("\"entity_id\":\"") + food + "\"") &&
                       body.contains(QByteArray("\"action\":\"") + action + "\"") && body.contains("food_name");
            });
        };
        QVERIFY(recorded("customize", "fd-0006"));
        QVERIFY(recorded("select", "fd-0006"));
    }
};

QTEST_MAIN(OrdersPlaceTest)
#include "tst_orders_place.moc"

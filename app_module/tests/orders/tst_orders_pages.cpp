// The orders pages in the real root view against the stand-in cloud: the
// list, its filter, the detail with its status moves, cancelling, recording a
// payment, realtime updates and refused orders.

#include "app/lan_hub_parts.h"
#include "features/lan/hub_orders/hub_orders.h"
#include "harness/app_window_harness.h"
#include "qiro_test_paths.h"
#include "shared/components/navigation/speed_dial.h"

#include "common/text/persian_digits.h"
#include "core/networking/api_client.h"
#include "core/networking/network_service.h"
#include "core/realtime/realtime_service.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/data/order_event_burst.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/module/orders_module.h"
#include "features/orders/module/pending_orders_counter.h"
#include "features/orders/presentation/order_cancel_sheet.h"
#include "features/orders/presentation/order_card.h"
#include "features/orders/presentation/order_detail_sheet.h"
#include "features/orders/presentation/order_payment_actions.h"
#include "features/orders/presentation/orders_filter_sheet.h"
#include "features/orders/presentation/orders_list_page.h"
#include "features/orders/presentation/recent_orders_view.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/domain/order_printing.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

#include <set>

using namespace apptest;
using namespace qiro::app::orders;
using Json = qiro::common::json::Json;

namespace {

constexpr int kWait = 15000;

bool hasPersianDigit(const QString &s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9; });
}

bool hasLatinDigit(const QString &s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<Order> byStatus(const std::vector<Order> &orders, const QString &status) {
    for (const Order &o : orders)
        if (o.status == status) return o;
    return std::nullopt;
}

Json lastBody(StandInCloud &cloud, const QString &pathPart) {
    const auto requests = cloud.fake().requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        if (it->path.contains(pathPart)) return qiro::common::json::parseStrict(it->body);
    return Json();
}

// Waits until the cloud got a request under `pathPart` whose body has key = value.
bool sent(StandInCloud &cloud, const QString &pathPart, const char *key, const std::string &value) {
    return QTest::qWaitFor(
        [&] {
            const Json body = lastBody(cloud, pathPart);
            return body.is_object() && body.contains(key) && body[key].is_string() && body[key] == value;
        },
        kWait);
}

// The station is its branch's hub: a status change is the hub's at once and
// reaches the cloud as a queued change. Waits for the pushed change to
// `status` and answers its data.
Json pushedStatus(StandInCloud &cloud, const std::string &status) {
    Json found;
    QTest::qWaitFor(
        [&] {
            for (const auto &r : cloud.fake().requests()) {
                if (r.path != u"/v1/vendor/sync/push") continue;
                const Json body = qiro::common::json::parseStrict(r.body);
                for (const Json &m : body.value("mutations", Json::array()))
                    if (m.value("action", std::string()) == "update_status" && m.contains("data") &&
                        m["data"].value("status", std::string()) == status)
                        found = m["data"];
            }
            return !found.is_null();
        },
        kWait);
    return found;
}

// A payment recorded here reaches the cloud as a queued change: the data of
// the last one pushed, null when none was.
Json pushedPayment(StandInCloud &cloud) {
    Json found;
    for (const auto &r : cloud.fake().requests()) {
        if (r.path != u"/v1/vendor/sync/push") continue;
        const Json body = qiro::common::json::parseStrict(r.body);
        for (const Json &m : body.value("mutations", Json::array()))
            if (m.value("action", std::string()) == "record_payment" && m.contains("data")) found = m["data"];
    }
    return found;
}

// The app signed in on the orders list of the centre branch, wall clock now.
struct OrdersRun {
    Harness h;
    std::unique_ptr<WindowRun> run;
    OrdersListPage *page = nullptr;

    OrdersRun() {
        h.clock.setNow(QDateTime::currentDateTime());
        run = std::make_unique<WindowRun>(h);
        h.signInWithCode();
        root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    }
    CompositionRoot &root() { return run->root(); }
    OrdersListNotifier &list() { return root().ordersList(); }

    // False, with a warning naming the step that never came.
    bool openList() {
        run->router().go(QStringLiteral("/orders/list"));
        if (!waitForPath(run->router(), QStringLiteral("/orders/list"))) {
            qWarning("openList: the route stayed on %s", qPrintable(run->router().currentPath().value_or(QString())));
            return false;
        }
        // A venue or branch list that failed while the cloud was away shows the guard's retry: press it.
        auto *guard = waitFind<RequiredContextGuard>(h.window, QStringLiteral("ordersRouteGuard"), kWait);
        if (!guard) {
            qWarning("openList: no route guard");
            return false;
        }
        // The guard's lists and the first load follow the cloud; on a loaded machine they take longer than one wait.
        (void)QTest::qWaitFor(
            [&] {
                if (guard->showing() == RequiredContextGuard::Showing::error) guard->retry();
                return guard->showing() == RequiredContextGuard::Showing::child;
            },
            3 * kWait);
        page = waitFind<OrdersListPage>(h.window, QStringLiteral("orders_list_page"), kWait);
        if (!page) {
            qWarning("openList: no list page; the guard shows %d", int(guard->showing()));
            return false;
        }
        if (!QTest::qWaitFor([&] { return list().loadCount() > 0 && !list().isLoading(); }, 3 * kWait)) {
            qWarning("openList: the list never loaded (%d loads, loading %d)", int(list().loadCount()),
                     int(list().isLoading()));
            return false;
        }
        return true;
    }
    bool listed(int n) {
        return QTest::qWaitFor([&] { return !list().isLoading() && page->shownCount() == n; }, kWait);
    }
    OrderCard *card(const QString &orderId) {
        OrderCard *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (auto *c : page->findChildren<OrderCard *>(QStringLiteral("order_card")))
                    if (c->order().id == orderId && c->isVisible()) found = c;
                return found != nullptr;
            },
            kWait);
        return found;
    }
    // Waits until the listed order reaches a status.
    // The window a rush of order events waits for its reading runs out (a
    // reading an event asked within it runs now).
    void quietSpell() { h.clock.advance(OrderEventBurst::kWindow); }
    // Waits for an event of `type`, then lets its window run out.
    bool heardThenQuiet(const QSignalSpy &events, NotificationType type) {
        const bool heard = QTest::qWaitFor(
            [&] {
                for (const QList<QVariant> &args : events)
                    if (args.value(0).value<NotificationPayload>().type == type) return true;
                return false;
            },
            kWait);
        QCoreApplication::processEvents();
        quietSpell();
        return heard;
    }
    bool reaches(const QString &id, const QString &status) {
        return QTest::qWaitFor(
            [&] {
                const Order *o = list().find(id);
                return o && o->status == status;
            },
            kWait);
    }
};

// Printing as the printers side will provide it: a readiness and a record of prints.
struct FakePrinting : qiro::app::printers::OrderPrinting {
    qiro::app::printers::PrintReadinessEvaluation readiness;
    QStringList printed; // order id and attempt id
    QCoro::Task<std::optional<qiro::app::printers::PrintResult>> handleOrderPlaced(Order, bool) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<qiro::app::printers::PrintResult>> handleOrderPaidPending(Order) override {
        co_return std::nullopt;
    }
    QCoro::Task<> handleOrderStatusChanged(Order, bool, QString) override { co_return; }
    QCoro::Task<qiro::app::printers::PrintResult> printManual(Order order, QString attemptId) override {
        printed << order.id + u' ' + attemptId;
        qiro::app::printers::PrintResult r;
        r.success = true;
        co_return r;
    }
    QCoro::Task<qiro::app::printers::PrintReadinessEvaluation> evaluateOrder(Order) override { co_return readiness; }
};

} // namespace

class OrdersPagesTest : public QObject {
    Q_OBJECT
private slots:
    // As the program runs: the whole application right to left.
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void listShowsTodaysOrdersAndFilters();
    void detailMovesAnOrderThroughItsStatuses();
    void cancelWithReasonAndStock();
    void paymentKeepsOnlyTheCardsLastDigits();
    void waitingPaymentSendsTheReason();
    void realtimeStatusChangeAppearsWithoutRefresh();
    void refusedOrderIsShownAndDiscarded();
    void printGoesThroughTheOrderPrintingSeam();
    void offlineChangesShowAtOnceAndWait();
    void waitersOrderIsMarkedUntilConfirmed();
    void countFollowsTheList_data();
    void countFollowsTheList();
    void pendingFilterListsWhatIsKeptHereWithTheCloudAway();
    void dateScopeIconFollowsThePreset();
    void searchFieldKeepsTheFocusWhileTyping();
    void busyDayScrollsToItsLastOrder();
    void narrowListScrollsItsHeaderAndClearsTheBottomBar_data();
    void narrowListScrollsItsHeaderAndClearsTheBottomBar();
    void detailShowsItsOwnLoadingAndFailure();
    void detailFollowsAChangeOfAnOrderTheListDoesNotHold();
    void detailTimingFollowsTheServiceAndTheCourier_data();
    void detailTimingFollowsTheServiceAndTheCourier();
    void operationsHubShowsTodaysLatestOrders();
};

void OrdersPagesTest::listShowsTodaysOrdersAndFilters() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    // Placing an order is the shell's speed dial, not a button of the page's own.
    const std::optional<SpeedDialConfig> dial = r.root().speedDialOptions().value();
    QVERIFY(dial && std::any_of(dial->options.begin(), dial->options.end(),
                                [](const SpeedDialOption &o) { return o.label == QStringLiteral("ثبت سفارش"); }));
    auto *count = waitFind<QLabel>(*r.page, QStringLiteral("orders_count"), kWait);
    QVERIFY(count);
    QCOMPARE(count->text(), QStringLiteral("۳ سفارش"));
    // Amounts and counts in Persian digits.
    for (auto *total : r.page->findChildren<QLabel *>(QStringLiteral("order_total"))) {
        QVERIFY2(hasPersianDigit(total->text()) && !hasLatinDigit(total->text()), qPrintable(total->text()));
        // Worded in runs: the numbers bold and larger, the unit words smaller, " تومان" last.
        auto *spans = dynamic_cast<OrderTotalLabel *>(total);
        QVERIFY(spans && spans->runs().size() >= 2);
        QCOMPARE(spans->runs().last().text, QStringLiteral(" تومان"));
        for (const qiro::app::StyledRun &run : spans->runs()) {
            const bool number = hasPersianDigit(run.text);
            QCOMPARE(run.format.fontWeight() >= QFont::Bold, number);
            QCOMPARE(run.format.font().pixelSize(),
                     int(number ? OrderTotalLabel::kNumberSize : OrderTotalLabel::kUnitSize));
        }
        QVERIFY(spans->sizeHint().width() > 0);
    }
    QVERIFY(r.page->dateNoticeText().startsWith(QStringLiteral("سفارش‌های امروز (")));
    QVERIFY(hasPersianDigit(r.page->dateNoticeText()));
    shootAll(&r.h.window, QStringLiteral("list"), QStringLiteral("orders"));

    // The card's lines unfold; a second press inside the animation is ignored.
    const std::optional<Order> pending = byStatus(r.page->shownOrders(), QStringLiteral("pending"));
    QVERIFY(pending);
    OrderCard *card = r.card(pending->id);
    QVERIFY(card && card->toggleChip());
    tap(card->toggleChip());
    tap(card->toggleChip());
    QTRY_VERIFY_WITH_TIMEOUT(!card->isAnimating(), kWait);
    QVERIFY(card->isExpanded());
    // The order changes (confirmed elsewhere): its card is made again and stays unfolded.
    (void)qiro::common::waitFor(r.list().changeStatus(pending->id, QStringLiteral("confirmed"), std::nullopt));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY_WITH_TIMEOUT(r.card(pending->id) && r.card(pending->id)->order().status == u"confirmed", kWait);
    QVERIFY(r.card(pending->id)->isExpanded());
    shootAll(&r.h.window, QStringLiteral("list_unfolded"), QStringLiteral("orders"));

    // A status chip asks the cloud again; search narrows by the food's name.
    tap(waitFind(*r.page, QStringLiteral("orders_status_preparing"), kWait));
    QVERIFY(r.listed(1));
    QCOMPARE(r.page->shownOrders()[0].status, QStringLiteral("preparing"));
    QCOMPARE(r.list().query().status.value_or(QString()), QStringLiteral("preparing"));
    tap(waitFind(*r.page, QStringLiteral("orders_status_all"), kWait));
    QVERIFY(r.listed(3));
    r.root().ordersFilter().setSearchQuery(QStringLiteral("کیک"));
    QVERIFY(r.listed(1));
    QCOMPARE(r.page->shownOrders()[0].status, QStringLiteral("delivered"));
    // The count stays the cloud's for the day: the search narrows only the cards.
    QCOMPARE(waitFind<QLabel>(*r.page, QStringLiteral("orders_count"), kWait)->text(), QStringLiteral("۳ سفارش"));
    r.root().ordersFilter().setSearchQuery(std::nullopt);
    QVERIFY(r.listed(3));

    // The filter sheet: takeaway and a price floor count as two active filters.
    r.page->openFilterSheet();
    auto *sheetFrame = waitFind(r.h.window, QStringLiteral("orders_filter_sheet"), kWait);
    QVERIFY(sheetFrame);
    shootAll(&r.h.window, QStringLiteral("filter"), QStringLiteral("orders"));
    auto *sheet = r.h.window.findChild<qiro::app::QiroFilterBottomSheet *>(QStringLiteral("orders_filter_sheet"));
    QVERIFY(sheet);
    sheet->setValue(QStringLiteral("fulfillmentType"), QStringLiteral("takeaway"));
    sheet->setValue(QStringLiteral("priceRange"), QVariant::fromValue(qiro::app::FilterRange{100000, 2000000}));
    // A custom range: the date button that holds a date is framed in the primary colour, the other is not.
    {
        const QVariant today = sheet->values().value(QStringLiteral("dateFilter"));
        sheet->setValue(QStringLiteral("dateFilter"),
                        QVariant::fromValue(
                            OrderDateFilterValue{OrderDatePreset::custom, QStringLiteral("2026-12-20"), std::nullopt}));
        AppButton *from = nullptr;
        AppButton *to = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((from = r.h.window.findChild<AppButton *>(QStringLiteral("custom_from"))) &&
                                     (to = r.h.window.findChild<AppButton *>(QStringLiteral("custom_to"))),
                                 kWait);
        const ThemeData &theme = AppTheme::of(from);
        QCOMPARE(from->borderColor(), theme.colors.primary);
        QCOMPARE(to->borderColor(), theme.dividerColor);
        // The start reads as a span of days, the end as one day.
        QCOMPARE(from->leadingIcon(), AppIcon::dateRange);
        QCOMPARE(to->leadingIcon(), AppIcon::event);
        shootAll(&r.h.window, QStringLiteral("filter_custom"), QStringLiteral("orders"));
        sheet->setValue(QStringLiteral("dateFilter"), today);
    }
    sheet->apply();
    QTRY_COMPARE_WITH_TIMEOUT(r.root().ordersFilter().state().activeFilterCount(), 2, kWait);
    QCOMPARE(r.list().query().fulfillmentType.value_or(QString()), QStringLiteral("takeaway"));
    QVERIFY(r.listed(0));
    QVERIFY(waitFind(*r.page, QStringLiteral("orders_empty"), kWait));
    r.root().ordersFilter().reset();
    QVERIFY(r.listed(3));
}

void OrdersPagesTest::detailMovesAnOrderThroughItsStatuses() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    QVERIFY(r.page->isWide());
    const QString id = byStatus(r.page->shownOrders(), QStringLiteral("pending"))->id;
    tap(r.card(id));
    auto *pane = waitFind(*r.page, QStringLiteral("order_detail_pane"), kWait);
    QVERIFY(pane);
    QCOMPARE(r.page->selectedId().value_or(QString()), id);
    // The line's own note ("no sugar") shows under it.
    auto *note = waitFind<QLabel>(*pane, QStringLiteral("order_detail_item_note"), kWait);
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("یادداشت: بدون شکر"));
    // No print agent for this branch: the print button says why not.
    QVERIFY(waitFind<OrderPrintButton>(*pane, QStringLiteral("order_print_button"), kWait));
    // The pane builds its button again when the order changes: the one shown is asked each time.
    const auto printState = [&]() -> int {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *button = r.page->findChild<OrderPrintButton *>(QStringLiteral("order_print_button"));
        return button ? int(button->state()) : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(printState(), int(OrderPrintButton::State::notReady), kWait);
    for (bool dark : {false, true})
        shoot(&r.h.window, QStringLiteral("detail"), dark, 1280, QStringLiteral("orders"));
    // Narrower than 1024 the order opens in a full-screen sheet.
    r.h.window.resize(390, 800);
    QTRY_VERIFY_WITH_TIMEOUT(!r.page->isWide(), kWait);
    r.page->openOrder(*r.list().find(id));
    auto *modal = waitFind<qiro::app::QiroBottomSheet>(r.h.window, QStringLiteral("order_detail_modal"), kWait);
    QVERIFY(modal);
    QVERIFY(waitFind(*modal, QStringLiteral("order_advance_button"), kWait));
    for (bool dark : {false, true})
        shoot(&r.h.window, QStringLiteral("detail"), dark, 390, QStringLiteral("orders"));
    modal->closeWith(std::nullopt);
    AppTheme::apply(&r.h.window, AppTheme::light());
    r.h.window.resize(1280, 800);
    QTRY_VERIFY_WITH_TIMEOUT(r.page->isWide() && r.page->findChild<QWidget *>(QStringLiteral("order_detail_pane")),
                             kWait);

    // Confirming a pending order asks for the preparation time: 20 + 10.
    // The screenshots resized the window: the pane was built again.
    tap(waitFind<AppButton>(*r.page, QStringLiteral("order_advance_button"), kWait));
    auto *chip = waitFind<AppSelectableChip>(r.h.window, QStringLiteral("prep_chip_30"), kWait);
    QVERIFY(chip);
    {
        // Laid out right to left as on screen, the plus stands before the ten ("+۱۰"), not after it.
        const QString label = chip->label();
        QTextLayout layout(label, chip->font());
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const int plus = int(label.indexOf(u'+'));
        QVERIFY(plus > 0);
        // In a left-to-right run the plus's leading edge is left of the digit after it.
        QVERIFY2(line.cursorToX(plus) < line.cursorToX(plus + 1), qPrintable(label));
    }
    // The minutes in Latin digits; the "+۱۰" is the fixed text's own.
    QCOMPARE(chip->label(), QStringLiteral("30 دقیقه (\u200E+۱۰)"));
    tap(chip);
    auto *prepConfirm = waitFind<AppButton>(r.h.window, QStringLiteral("prep_confirm"), kWait);
    QCOMPARE(prepConfirm->text(), QStringLiteral("تایید (30 دقیقه)"));
    tap(prepConfirm);
    // The confirmation starts at the press, while the sheet is still on its way out.
    QVERIFY(r.list().find(id));
    QCOMPARE(r.list().find(id)->status, QStringLiteral("confirmed"));
    QVERIFY(r.h.window.findChild<QWidget *>(QStringLiteral("order_prep_sheet")));
    const Json confirmed = pushedStatus(*r.h.cloud, "confirmed");
    QVERIFY(!confirmed.is_null());
    QCOMPARE(confirmed.value("prep_time_minutes", 0), 30);
    QTRY_COMPARE_WITH_TIMEOUT(r.list().find(id)->vendorAdjustedPrepMinutes.value_or(0), qint64(30), kWait);

    const QStringList steps = {QStringLiteral("preparing"), QStringLiteral("ready"), QStringLiteral("delivered")};
    for (const QString &next : steps) {
        auto *detail = r.page->findChild<OrderDetailSheet *>(QStringLiteral("order_detail_sheet"));
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->isUpdating(), kWait);
        tap(waitFind<AppButton>(*r.page, QStringLiteral("order_advance_button"), kWait));
        const Json change = pushedStatus(*r.h.cloud, next.toStdString());
        QVERIFY2(!change.is_null(), qPrintable(next));
        QVERIFY(r.reaches(id, next));
        QVERIFY(!change.contains("prep_time_minutes"));
    }
    // Each change said it was made.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (auto *t : r.h.window.findChildren<qiro::app::QiroToastItem *>())
                if (t->accessibleName() == QStringLiteral("وضعیت سفارش به «تحویل داده شده» تغییر کرد.")) return true;
            return false;
        }(),
        kWait);
    // Delivered: no footer, and the timeline shows every step.
    QTRY_VERIFY_WITH_TIMEOUT(!findShown(*r.page, QStringLiteral("order_detail_footer")), kWait);
    auto *detail = r.page->findChild<OrderDetailSheet *>(QStringLiteral("order_detail_sheet"));
    QVERIFY(detail);
    QCOMPARE(detail->shownOrder()->status, QStringLiteral("delivered"));

    // Tapping the selected card again clears the pane.
    tap(r.card(id));
    QVERIFY(waitFind(*r.page, QStringLiteral("orders_no_selection"), kWait));
}

void OrdersPagesTest::cancelWithReasonAndStock() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    // A preparing order goes straight to the stock sheet.
    const QString id = byStatus(r.page->shownOrders(), QStringLiteral("preparing"))->id;
    tap(r.card(id));
    tap(waitFind<AppButton>(*r.page, QStringLiteral("order_cancel_button"), kWait));
    auto *sheet = waitFind(r.h.window, QStringLiteral("order_cancel_sheet"), kWait);
    QVERIFY(sheet);
    shootAll(&r.h.window, QStringLiteral("cancel"), QStringLiteral("orders"));
    sheet = waitFind(r.h.window, QStringLiteral("order_cancel_sheet"), kWait);
    // The espresso is cooked: waste by default; turned back to the inventory here.
    auto *line = waitFind(*sheet, QStringLiteral("cancel_line_0"), kWait);
    QVERIFY(line);
    auto *notice = waitFind(*sheet, QStringLiteral("cancel_notice_icon"), kWait);
    QVERIFY(notice);
    QCOMPARE(qobject_cast<AppIconView *>(notice)->icon(), AppIcon::deleteOutline);
    auto *kind = qobject_cast<AppIconView *>(waitFind(*line, QStringLiteral("line_kind_icon"), kWait));
    QVERIFY(kind);
    QCOMPARE(kind->icon(), AppIcon::dinnerDining);
    auto *back = line->findChild<DispositionToggle *>(QStringLiteral("line_return"));
    auto *waste = line->findChild<DispositionToggle *>(QStringLiteral("line_waste"));
    QVERIFY(back && !back->isSelected() && waste->isSelected());
    tap(back);
    QVERIFY(back->isSelected() && !waste->isSelected());
    const auto chips = sheet->findChildren<AppSelectableChip *>(QStringLiteral("cancel_reason_chip"));
    QCOMPARE(chips.size(), 4);
    tap(chips[3]);
    tap(waitFind<AppButton>(*sheet, QStringLiteral("cancel_sheet_submit"), kWait));
    QVERIFY(sent(*r.h.cloud, QStringLiteral("/cancel"), "inventory_disposition", "custom"));
    QVERIFY(r.reaches(id, QStringLiteral("cancelled")));
    const Json body = lastBody(*r.h.cloud, QStringLiteral("/cancel"));
    QCOMPARE(body.value("reason", std::string()), std::string("عدم حضور مشتری"));
    QCOMPARE(body.value("inventory_disposition", std::string()), std::string("custom"));
    QCOMPARE(body["items"][0].value("action", std::string()), std::string("return_to_inventory"));
    QCOMPARE(r.list().find(id)->cancellationReason.value_or(QString()), QStringLiteral("عدم حضور مشتری"));
    // The detail says why, in a red box with an info icon.
    auto *reasonBox = waitFind(*r.page, QStringLiteral("order_cancel_reason"), kWait);
    QVERIFY(reasonBox);
    QVERIFY(reasonBox->findChild<QWidget *>(QStringLiteral("order_cancel_reason_icon")));

    // A confirmed order asks a question; an empty reason is the staff's default.
    const QString pending = byStatus(r.page->shownOrders(), QStringLiteral("pending"))->id;
    (void)qiro::common::waitFor(r.list().changeStatus(pending, QStringLiteral("confirmed"), std::nullopt));
    tap(r.card(pending));
    QTRY_COMPARE_WITH_TIMEOUT(r.page->selectedId().value_or(QString()), pending, kWait);
    tap(waitFind<AppButton>(*waitFind(*r.page, QStringLiteral("order_detail_pane"), kWait),
                            QStringLiteral("order_cancel_button"), kWait));
    // Its lines may also go through the stock sheet: the link stands at the dialog's left edge.
    auto *stock = waitFind<AppButton>(r.h.window, QStringLiteral("question_extra"), kWait);
    QVERIFY(stock);
    QCOMPARE(stock->text(), QStringLiteral("مدیریت وضعیت اقلام انبار"));
    QWidget *question = stock->parentWidget();
    QVERIFY(stock->geometry().left() < question->width() / 4);
    tap(waitFind<AppButton>(r.h.window, QStringLiteral("question_confirm"), kWait));
    QVERIFY(sent(*r.h.cloud, QStringLiteral("/cancel"), "inventory_disposition", "auto"));
    QVERIFY(r.reaches(pending, QStringLiteral("cancelled")));
    const Json dialog = lastBody(*r.h.cloud, QStringLiteral("/cancel"));
    QCOMPARE(dialog.value("reason", std::string()), std::string("لغو توسط پرسنل"));
    QCOMPARE(dialog.value("inventory_disposition", std::string()), std::string("auto"));
}

void OrdersPagesTest::paymentKeepsOnlyTheCardsLastDigits() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    const Order order = *byStatus(r.page->shownOrders(), QStringLiteral("pending"));
    tap(r.card(order.id));
    tap(waitFind<AppButton>(*r.page, QStringLiteral("order_record_payment"), kWait));
    auto *sheet = waitFind(r.h.window, QStringLiteral("order_payment_sheet"), kWait);
    QVERIFY(sheet);
    // The order's number and its total, a bullet between them.
    auto *subtitle = sheet->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_subtitle"));
    QVERIFY(subtitle);
    QVERIFY2(subtitle->text().startsWith(QStringLiteral("سفارش ")) &&
                 subtitle->text().contains(QStringLiteral(" • ")) &&
                 subtitle->text().endsWith(QStringLiteral(" تومان")),
             qPrintable(subtitle->text()));
    auto *amount = waitFind<AppTextField>(*sheet, QStringLiteral("payment_amount"), kWait);
    QVERIFY(amount);
    // The whole remaining amount, in Persian digits with grouping.
    QCOMPARE(amount->controller()->text(), QStringLiteral("۱۹۰٬۰۰۰"));
    auto *card = waitFind<AppTextField>(*sheet, QStringLiteral("payment_card"), kWait);
    card->controller()->setText(QStringLiteral("6037-9912-3456-7890"));
    QApplication::processEvents();
    QCOMPARE(card->controller()->text(), QStringLiteral("•••• ۷۸۹۰"));
    shootAll(&r.h.window, QStringLiteral("payment"), QStringLiteral("orders"));
    sheet = waitFind(r.h.window, QStringLiteral("order_payment_sheet"), kWait);
    amount = waitFind<AppTextField>(*sheet, QStringLiteral("payment_amount"), kWait);

    // Zero, or a text that reads as infinity, is refused under the field and nothing is sent.
    for (const QString &refused : {QStringLiteral("0"), QStringLiteral("inf"), QStringLiteral("1e999")}) {
        amount->controller()->setText(refused);
        r.h.cloud->fake().clearRequests();
        tap(waitFind<AppButton>(*sheet, QStringLiteral("payment_submit"), kWait));
        QVERIFY2(amount->shownError().has_value(), qPrintable(refused));
        QVERIFY(lastBody(*r.h.cloud, QStringLiteral("/payments")).is_null());
        QVERIFY(pushedPayment(*r.h.cloud).is_null());
    }

    amount->controller()->setText(QStringLiteral("۱۰۰٬۰۰۰"));
    tap(waitFind<AppSelectableChip>(*sheet, QStringLiteral("payment_method_cash"), kWait));
    tap(waitFind<AppButton>(*sheet, QStringLiteral("payment_submit"), kWait));
    // Kept on the stored order and queued: the cloud hears of it from the queue.
    QVERIFY(r.reaches(order.id, QStringLiteral("confirmed")));
    Json body;
    QVERIFY(QTest::qWaitFor([&] { return !(body = pushedPayment(*r.h.cloud)).is_null(); }, kWait));
    QVERIFY(lastBody(*r.h.cloud, QStringLiteral("/payments")).is_null());
    QCOMPARE(body.value("amount", 0.0), 100000.0);
    QCOMPARE(body.value("payment_method", std::string()), std::string("cash"));
    QCOMPARE(body.value("card_pan", std::string()), std::string("•••• 7890"));
    QCOMPARE(body.value("advance_to_status", std::string()), std::string("confirmed"));
    QVERIFY(QString::fromStdString(body.value("operation_id", std::string())).startsWith(QStringLiteral("pay_")));
    QVERIFY(r.h.cloud->fake().requests().size() > 0);
    for (const auto &req : r.h.cloud->fake().requests())
        QVERIFY(!req.body.contains("6037"));

    // The detail shows the partial payment and the masked card only.
    auto *pane = waitFind(*r.page, QStringLiteral("order_detail_pane"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(pane->findChild<QWidget *>(QStringLiteral("payment_card_row")), kWait);
    auto *row = pane->findChild<QWidget *>(QStringLiteral("payment_card_row"));
    auto *value = row->findChild<QLabel *>(QStringLiteral("summary_value"));
    QCOMPARE(value->text(), QStringLiteral("•••• ۷۸۹۰"));
    QTRY_COMPARE_WITH_TIMEOUT(r.list().find(order.id)->paidAmount, 100000.0, kWait);

    // The rest, as offered: the sheet shows the payment itself; no toast repeats it.
    auto *detail = r.page->findChild<OrderDetailSheet *>(QStringLiteral("order_detail_sheet"));
    QVERIFY(detail);
    tap(waitFind<AppButton>(*r.page, QStringLiteral("order_record_payment"), kWait));
    sheet = waitFind(r.h.window, QStringLiteral("order_payment_sheet"), kWait);
    tap(waitFind<AppButton>(*sheet, QStringLiteral("payment_submit"), kWait));
    QTRY_COMPARE_WITH_TIMEOUT(r.list().find(order.id)->paidAmount, 190000.0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!detail->isUpdating(), kWait);
    for (auto *toast : r.h.window.findChildren<qiro::app::QiroToastItem *>())
        QVERIFY2(toast->accessibleName() != QStringLiteral("پرداخت ثبت شد."), "a toast repeats the payment");
}

void OrdersPagesTest::waitingPaymentSendsTheReason() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    const QString id = byStatus(r.page->shownOrders(), QStringLiteral("pending"))->id;
    tap(r.card(id));
    tap(waitFind<AppButton>(*r.page, QStringLiteral("order_mark_waiting_payment"), kWait));
    auto *field = waitFind<AppTextField>(r.h.window, QStringLiteral("question_field"), kWait);
    QVERIFY(field);
    field->controller()->setText(QStringLiteral("  منتظر تسویه سر میز  "));
    tap(waitFind<AppButton>(r.h.window, QStringLiteral("question_confirm"), kWait));
    QVERIFY(sent(*r.h.cloud, QStringLiteral("/mark-waiting-payment"), "reason", "منتظر تسویه سر میز"));
    QVERIFY(r.reaches(id, QStringLiteral("waiting_payment")));
    auto *detail = r.page->findChild<OrderDetailSheet *>(QStringLiteral("order_detail_sheet"));
    QVERIFY(detail);
    QTRY_VERIFY_WITH_TIMEOUT(!detail->isUpdating(), kWait);
}

void OrdersPagesTest::realtimeStatusChangeAppearsWithoutRefresh() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    const QString channel =
        QStringLiteral("private-vendor.") + standin::kVendorId + QStringLiteral(".branch.") + standin::kBranchCenterId;
    QVERIFY(r.h.cloud->fake().waitForSubscription(channel, kWait));
    const QString id = byStatus(r.page->shownOrders(), QStringLiteral("preparing"))->id;
    const int loads = r.list().loadCount();

    // Another device moves the order on through the cloud; nothing here asks for the list.
    auto *other = new QNetworkAccessManager(this);
    QNetworkRequest request(
        QUrl(r.h.cloud->baseUrl().toString() + QStringLiteral("/v1/vendor/orders/") + id + QStringLiteral("/status")));
    request.setRawHeader("Authorization",
                         "Bearer " + r.root().authController().session()->accessToken.value_or(QString()).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QSignalSpy events(&r.root().realtimeService(), &RealtimeService::eventReceived);
    QNetworkReply *reply = other->sendCustomRequest(request, "PATCH", R"({"status":"ready"})");
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWait);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(r.heardThenQuiet(events, NotificationType::orderStatusChanged));
    QVERIFY(r.reaches(id, QStringLiteral("ready")));
    QVERIFY(r.list().loadCount() > loads);
    QTRY_VERIFY_WITH_TIMEOUT(r.card(id) && r.card(id)->order().status == u"ready", kWait);

    // A new order placed elsewhere appears too.
    Json order = Json::object();
    order["branch_id"] = standin::kBranchCenterId.toStdString();
    order["items"] = Json::array({Json::object({{"food_name", "چای"}, {"quantity", 1}, {"unit_price", 30000.0}})});
    order["total"] = 30000.0;
    QNetworkRequest post(QUrl(r.h.cloud->baseUrl().toString() + QStringLiteral("/v1/vendor/orders")));
    post.setRawHeader("Authorization", request.rawHeader("Authorization"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    events.clear();
    QNetworkReply *placed = other->post(post, QByteArray::fromStdString(order.dump()));
    QTRY_VERIFY_WITH_TIMEOUT(placed->isFinished(), kWait);
    QVERIFY(r.heardThenQuiet(events, NotificationType::newOrder));
    QVERIFY(r.listed(4));
}

void OrdersPagesTest::refusedOrderIsShownAndDiscarded() {
    OrdersRun r;
    // Kept while the cloud was unreachable, then refused when sent.
    PlaceOrderRequest bad;
    bad.branchId = QStringLiteral("brn-unknown");
    bad.status = QStringLiteral("pending");
    PlaceOrderItemRequest item;
    item.foodName = QStringLiteral("لاته");
    item.quantity = 1;
    item.unitPrice = 95000;
    item.totalPrice = 95000;
    bad.items = {item};
    bad.total = 95000;
    qiro::testkit::setStandInReachable(*r.h.cloud, false);
    QVERIFY(waitFor(r.root().placeOrder().placeOrder(bad)));
    qiro::testkit::setStandInReachable(*r.h.cloud, true);
    waitFor(r.root().syncEngine().triggerSync());
    QCOMPARE(r.root().ordersRepository().refusedCreates().size(), std::size_t(1));
    // And one queued create that cannot be read.
    Json data = Json::object({{"branch_id", "brn-0001"}, {"items", "not a list"}});
    r.root().syncEngine().localTransport().queueMutation(qiro::app::SyncMutationEnvelope::create(
        QStringLiteral("create"), QStringLiteral("order"), QStringLiteral("local-broken"), data,
        qiro::app::SyncStrategy::hubFirst));
    QVERIFY(r.openList());

    auto *section = waitFind(*r.page, QStringLiteral("orders_refused_section"), kWait);
    QVERIFY(section);
    auto *message = waitFind<QLabel>(*section, QStringLiteral("order_refused_message"), kWait);
    QVERIFY(message && message->text().contains(QStringLiteral("شعبه انتخاب‌شده معتبر نیست.")));
    QTRY_VERIFY_WITH_TIMEOUT(section->findChild<QWidget *>(QStringLiteral("orders_unreadable_notice")), kWait);
    shoot(&r.h.window, QStringLiteral("list_refused"), false, 1280, QStringLiteral("orders"));
    // The refused order is not among the ordinary ones and is not sent again by itself.
    for (const Order &o : r.page->shownOrders())
        QVERIFY(o.branchId != u"brn-unknown");
    tap(waitFind<AppButton>(*section, QStringLiteral("refused_discard"), kWait));
    QTRY_VERIFY_WITH_TIMEOUT(r.root().ordersRepository().refusedCreates().empty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!r.page->findChild<QWidget *>(QStringLiteral("refused_order_card")) ||
                                 !r.page->findChild<QWidget *>(QStringLiteral("refused_order_card"))->isVisible(),
                             kWait);
    // The unreadable one stays, visible.
    QCOMPARE(r.root().ordersRepository().unreadableCreates(), QStringList{QStringLiteral("local-broken")});
    QVERIFY(waitFind(*r.page, QStringLiteral("orders_unreadable_notice"), kWait));
}

void OrdersPagesTest::printGoesThroughTheOrderPrintingSeam() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    const Order order = *byStatus(r.page->shownOrders(), QStringLiteral("pending"));
    FakePrinting printing;
    QStringList setups;
    OrdersPageDeps deps{r.list(), r.root().ordersFilter(), r.root().vendorContext()};
    deps.printing = [&printing] { return &printing; };
    deps.setupPrintRoutes = [&setups](QWidget *, QString branch, Order) { setups << branch; };

    // Ready: the button says so and a print by hand is a forced print with a new attempt id.
    printing.readiness = {qiro::app::printers::PrintReadinessStatus::ready,
                          QStringLiteral("آماده چاپ (چاپگر آشپزخانه)")};
    auto *ready = new OrderDetailSheet(deps, order.id, order, true);
    r.page->layout()->addWidget(ready);
    auto *button = ready->findChild<OrderPrintButton *>(QStringLiteral("order_print_button"));
    QTRY_COMPARE_WITH_TIMEOUT(button->state(), OrderPrintButton::State::ready, kWait);
    QCOMPARE(button->toolTip(), QStringLiteral("چاپ فیش (آماده چاپ (چاپگر آشپزخانه))"));
    waitFor(ready->printByHand());
    QCOMPARE(printing.printed.size(), 1);
    QVERIFY(printing.printed[0].startsWith(order.id + u' ') && printing.printed[0].size() > order.id.size() + 30);
    delete ready;

    // No printers: pressing the button leads to the route set-up for the order's branch.
    printing.readiness = {qiro::app::printers::PrintReadinessStatus::noPrinters,
                          QStringLiteral("چاپگری برای این شعبه ثبت نشده است.")};
    auto *notReady = new OrderDetailSheet(deps, order.id, order, true);
    r.page->layout()->addWidget(notReady);
    button = notReady->findChild<OrderPrintButton *>(QStringLiteral("order_print_button"));
    QTRY_COMPARE_WITH_TIMEOUT(button->state(), OrderPrintButton::State::notReady, kWait);
    QCOMPARE(button->toolTip(), QStringLiteral("چاپگری برای این شعبه ثبت نشده است. (کلیک برای تنظیم)"));
    button->press();
    QCOMPARE(setups, QStringList{order.branchId});
    QCOMPARE(printing.printed.size(), 1);
    delete notReady;
}

namespace {
// Whether the visible card of an order carries the waiting mark now (cards
// are made again as the list changes: looked up afresh every time).
std::optional<bool> cardWaits(OrdersListPage *page, const QString &orderId) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto *c : page->findChildren<OrderCard *>(QStringLiteral("order_card")))
        if (c->order().id == orderId && c->isVisible())
            return findShown(*c, QStringLiteral("order_waiting_sync")) != nullptr;
    return std::nullopt;
}

} // namespace

void OrdersPagesTest::offlineChangesShowAtOnceAndWait() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    const QString id = byStatus(r.page->shownOrders(), QStringLiteral("pending"))->id;
    qiro::testkit::setStandInReachable(*r.h.cloud, false);
    QVERIFY(waitUntilCloud(r.root(), false));

    // Confirmed with the cloud cut: on the card at once, marked as waiting.
    (void)qiro::common::waitFor(r.list().changeStatus(id, QStringLiteral("confirmed"), std::nullopt));
    QCOMPARE(r.list().find(id)->status, QStringLiteral("confirmed"));
    QTRY_VERIFY_WITH_TIMEOUT(cardWaits(r.page, id) == std::optional<bool>(true), kWait);
    QVERIFY(r.root().syncEngine().localTransport().waitingCount() == 1);
    for (bool dark : {false, true})
        for (int width : {390, 1280})
            shoot(&r.h.window, QStringLiteral("offline_waiting"), dark, width, QStringLiteral("orders"));
    AppTheme::apply(&r.h.window, AppTheme::light());
    r.h.window.resize(1280, 800);

    // The detail of an order while the cloud is away: read from this PC.
    tap(r.card(id));
    auto *pane = waitFind(*r.page, QStringLiteral("order_detail_pane"), kWait);
    QVERIFY(pane);
    for (bool dark : {false, true})
        shoot(&r.h.window, QStringLiteral("offline_detail"), dark, 1280, QStringLiteral("orders"));
    AppTheme::apply(&r.h.window, AppTheme::light());

    // The cloud returns: the change is sent once and the mark goes.
    qiro::testkit::setStandInReachable(*r.h.cloud, true);
    QVERIFY(waitUntilCloud(r.root(), true));
    QTRY_VERIFY_WITH_TIMEOUT(r.root().syncEngine().localTransport().waitingCount() == 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!r.list().isWaiting(id), kWait);
    QCOMPARE(r.h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/sync/push")).size(), 1);
    r.list().invalidate();
    QVERIFY(r.reaches(id, QStringLiteral("confirmed")));
    QTRY_VERIFY_WITH_TIMEOUT(cardWaits(r.page, id) == std::optional<bool>(false), kWait);
}

namespace {
// The card of an order known by its id or its client order id, and its mark.
OrderCard *cardOf(OrdersListPage *page, const QString &key) {
    for (auto *c : page->findChildren<OrderCard *>(QStringLiteral("order_card")))
        if (c->isVisible() && (c->order().id == key || c->order().clientOrderId == key)) return c;
    return nullptr;
}
QWidget *awaitsMark(OrdersListPage *page, const QString &key) {
    OrderCard *card = cardOf(page, key);
    return card ? card->findChild<QWidget *>(QStringLiteral("order_awaits_confirm")) : nullptr;
}
} // namespace

// A waiter's order reaches the station's list through its hub marked as
// waiting for the till, until it is confirmed here; an order the cashier
// placed here pending carries no such mark.
void OrdersPagesTest::waitersOrderIsMarkedUntilConfirmed() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    Json body = Json::object({{"client_order_id", "waiter-mark-1"}, {"status", "pending"}});
    body["branch_id"] = standin::kBranchCenterId.toStdString();
    body["table_number"] = "7";
    body["fulfillment_type"] = "dine_in";
    body["items"] = Json::array({Json::object({{"name", "چای"}, {"unit_price", 40000}, {"quantity", 1}})});
    // As the hub's route tags a worker's order.
    body["origin"] = "worker";
    body["initiator_role"] = "worker";
    body["is_local_initiator"] = false;
    body["device_id"] = "tablet-1";
    body["placed_by_device_id"] = "tablet-1";
    qiro::app::lan::HubCaller waiter;
    waiter.deviceId = QStringLiteral("tablet-1");
    waiter.role = QStringLiteral("waiter");
    waiter.vendorId = standin::kVendorId;
    waiter.branchIds = {standin::kBranchCenterId};
    (void)waitFor(r.root().lanHubParts().orders().onCreateOrder(body, waiter));
    QVERIFY(r.listed(4));
    QTRY_VERIFY_WITH_TIMEOUT(awaitsMark(r.page, QStringLiteral("waiter-mark-1")), kWait);
    auto *mark = qobject_cast<QWidget *>(awaitsMark(r.page, QStringLiteral("waiter-mark-1")));
    QVERIFY(mark && mark->isVisible());

    PlaceOrderRequest own;
    own.branchId = standin::kBranchCenterId;
    own.status = QStringLiteral("pending");
    PlaceOrderItemRequest item;
    item.foodId = QStringLiteral("food-latte");
    item.foodName = QStringLiteral("لاته");
    item.quantity = 1;
    item.unitPrice = item.totalPrice = 95000;
    own.items = {item};
    own.subtotal = own.total = 95000;
    const std::optional<Order> placed = waitFor(r.root().placeOrder().placeOrder(own));
    QVERIFY(placed);
    QVERIFY(r.listed(5));
    const QString ownKey = placed->clientOrderId.value_or(placed->id);
    QTRY_VERIFY_WITH_TIMEOUT(cardOf(r.page, ownKey), kWait);
    QCOMPARE(cardOf(r.page, ownKey)->order().status, QStringLiteral("pending"));
    QVERIFY(!awaitsMark(r.page, ownKey));
    shootAll(&r.h.window, QStringLiteral("waiter_order_marked"), QStringLiteral("orders"));

    // Confirmed here: the mark goes.
    const Order *listed = r.list().find(QStringLiteral("waiter-mark-1"));
    QVERIFY(listed);
    (void)waitFor(r.list().changeStatus(listed->id, QStringLiteral("confirmed"), std::nullopt));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY_WITH_TIMEOUT(!awaitsMark(r.page, QStringLiteral("waiter-mark-1")), kWait);
    QVERIFY(r.list().find(QStringLiteral("waiter-mark-1")));
    shootAll(&r.h.window, QStringLiteral("waiter_order_confirmed"), QStringLiteral("orders"));
}

void OrdersPagesTest::countFollowsTheList_data() {
    QTest::addColumn<bool>("offline");
    QTest::newRow("online") << false;
    QTest::newRow("offline") << true;
}

// Each order placed here is in the count line as soon as its card shows,
// with the cloud there or away.
void OrdersPagesTest::countFollowsTheList() {
    QFETCH(bool, offline);
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    if (offline) {
        qiro::testkit::setStandInReachable(*r.h.cloud, false);
        QVERIFY(waitUntilCloud(r.root(), false));
    }
    auto *count = waitFind<QLabel>(*r.page, QStringLiteral("orders_count"), kWait);
    QVERIFY(count);
    for (int n = 1; n <= 3; ++n) {
        PlaceOrderRequest order;
        order.branchId = standin::kBranchCenterId;
        order.status = QStringLiteral("pending");
        PlaceOrderItemRequest item;
        item.foodId = QStringLiteral("food-latte");
        item.foodName = QStringLiteral("لاته");
        item.quantity = n;
        item.unitPrice = 95000;
        item.totalPrice = 95000 * n;
        order.items = {item};
        order.subtotal = order.total = 95000 * n;
        QVERIFY(waitFor(r.root().placeOrder().placeOrder(order)));
        QVERIFY(r.listed(3 + n));
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), qiro::common::toPersianDigits(3 + n) + QStringLiteral(" سفارش"),
                                  kWait);
        QCOMPARE(r.page->renderedCards(), 3 + n);
    }
    if (offline) shoot(&r.h.window, QStringLiteral("count_offline"), false, 1280, QStringLiteral("orders"));
}

// The station with the cloud cut: the pending chip lists the pending orders
// this computer keeps, the one that reached the cloud and the one placed
// since. When the business day turns at 04:00 with the cloud still away, the
// day's pending list is empty: the empty state shows (not the offline view)
// and its way to every day lists the order still waiting, to be confirmed.
void OrdersPagesTest::pendingFilterListsWhatIsKeptHereWithTheCloudAway() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    QVERIFY(r.root().lanHub().server().isRunning());
    const auto place = [&]() -> std::optional<Order> {
        PlaceOrderRequest order;
        order.branchId = standin::kBranchCenterId;
        order.status = QStringLiteral("pending");
        PlaceOrderItemRequest item;
        item.foodId = QStringLiteral("food-latte");
        item.foodName = QStringLiteral("لاته");
        item.quantity = 1;
        item.unitPrice = item.totalPrice = 95000;
        order.items = {item};
        order.subtotal = order.total = 95000;
        return waitFor(r.root().placeOrder().placeOrder(order));
    };
    const auto shownKeys = [&] {
        QStringList keys;
        for (const Order &o : r.page->shownOrders())
            keys << o.id << o.clientOrderId.value_or(QString());
        return keys;
    };
    const auto keyOf = [](const Order &o) { return o.clientOrderId.value_or(o.id); };
    const auto allListed = [&](const QStringList &keys) {
        return !r.list().isLoading() &&
               std::all_of(keys.begin(), keys.end(), [&](const QString &k) { return shownKeys().contains(k); });
    };

    int loads = r.list().loadCount();
    tap(waitFind<AppSelectableChip>(*r.page, QStringLiteral("orders_status_pending"), kWait));
    QTRY_VERIFY_WITH_TIMEOUT(r.list().loadCount() > loads && !r.list().isLoading(), kWait);
    const std::optional<Order> online = place();
    QVERIFY(online);
    QTRY_VERIFY_WITH_TIMEOUT(r.root().syncEngine().localTransport().waitingCount() == 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(allListed({keyOf(*online)}), kWait);

    qiro::testkit::setStandInReachable(*r.h.cloud, false);
    QVERIFY(waitUntilCloud(r.root(), false));
    const std::optional<Order> offline = place();
    QVERIFY(offline);
    r.list().invalidate();
    const QStringList keys{keyOf(*online), keyOf(*offline)};
    QTRY_VERIFY2_WITH_TIMEOUT(allListed(keys), qPrintable(shownKeys().join(u' ')), kWait);
    QVERIFY(!findShown(*r.page, QStringLiteral("orders_offline")));
    for (const Order &o : r.page->shownOrders())
        QCOMPARE(o.status, QStringLiteral("pending"));
    const QString confirmedId = r.list().find(keys[0])->id;
    (void)waitFor(r.list().changeStatus(confirmedId, QStringLiteral("confirmed"), std::nullopt));
    QVERIFY(r.reaches(confirmedId, QStringLiteral("confirmed")));

    // The next business day starts; the filter follows it on its minute tick.
    loads = r.list().loadCount();
    r.h.clock.setNow(QDateTime(QDate::currentDate().addDays(1), QTime(4, 0, 30)));
    r.h.clock.advance(std::chrono::minutes(1));
    // Past the jump the reads wait on this clock (the cloud's retries): those waits are let run out.
    const auto loadedAfter = [&](int before) {
        return QTest::qWaitFor(
            [&] {
                if (r.h.clock.pendingSleepers() > 0) r.h.clock.advance(std::chrono::seconds(1));
                return r.list().loadCount() > before && !r.list().isLoading();
            },
            kWait);
    };
    QVERIFY(loadedAfter(loads));
    QTRY_VERIFY_WITH_TIMEOUT(r.page->shownCount() == 0, kWait);
    QVERIFY(!findShown(*r.page, QStringLiteral("orders_offline")));
    EmptyStateView *none = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((none = findShown<EmptyStateView>(*r.page, QStringLiteral("orders_empty"))) != nullptr,
                             kWait);
    AppButton *viewAll = none->actionButton();
    QVERIFY(viewAll && viewAll->isVisible());
    QCOMPARE(viewAll->text(), QStringLiteral("مشاهده همه سفارش‌ها"));
    loads = r.list().loadCount();
    tap(viewAll);
    QCOMPARE(r.root().ordersFilter().state().datePreset, OrderDatePreset::all);
    QVERIFY(loadedAfter(loads));
    QTRY_VERIFY2_WITH_TIMEOUT(allListed({keys[1]}), qPrintable(shownKeys().join(u' ')), kWait);
    QVERIFY(!shownKeys().contains(keys[0]) && !shownKeys().contains(confirmedId));
    const QString waitingId = r.list().find(keys[1])->id;
    (void)waitFor(r.list().changeStatus(waitingId, QStringLiteral("confirmed"), std::nullopt));
    QVERIFY(r.reaches(waitingId, QStringLiteral("confirmed")));
}

// Today, the day before, a span of days, every day: each preset its own icon.
void OrdersPagesTest::dateScopeIconFollowsThePreset() {
    OrdersRun r;
    QVERIFY(r.openList());
    const std::pair<OrderDatePreset, AppIcon> rows[] = {
        {OrderDatePreset::today, AppIcon::today},         {OrderDatePreset::yesterday, AppIcon::history},
        {OrderDatePreset::last7Days, AppIcon::dateRange}, {OrderDatePreset::last30Days, AppIcon::dateRange},
        {OrderDatePreset::custom, AppIcon::dateRange},    {OrderDatePreset::all, AppIcon::allInclusive},
        {OrderDatePreset::today, AppIcon::today},
    };
    for (const auto &[preset, icon] : rows) {
        r.root().ordersFilter().setDatePreset(preset);
        QTRY_COMPARE_WITH_TIMEOUT(
            waitFind<AppButton>(*r.page, QStringLiteral("orders_date_scope"), kWait)->leadingIcon(), icon, kWait);
    }
}

// Each letter narrows the list and builds the header again; the letters
// that follow still reach the field, as the keyboard sends them.
void OrdersPagesTest::searchFieldKeepsTheFocusWhileTyping() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    auto *field = r.page->findChild<QLineEdit *>(QStringLiteral("app_page_header_search_field"));
    QVERIFY(field);
    r.h.window.activateWindow();
    QApplication::setActiveWindow(&r.h.window);
    field->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), kWait);
    for (const QChar c : QStringLiteral("کیک")) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::sendKeyEvent(QTest::Click, focused, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    QCOMPARE(field->text(), QStringLiteral("کیک"));
    QVERIFY(field->hasFocus());
    QVERIFY(r.listed(1));
    // Letters that match nothing: the empty view takes the list's place, and
    // the field keeps the focus still.
    for (const QChar c : QStringLiteral("zz")) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::sendKeyEvent(QTest::Click, focused, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    QVERIFY(r.listed(0));
    QCOMPARE(field->text(), QStringLiteral("کیکzz"));
    QVERIFY(field->hasFocus());
}

void OrdersPagesTest::busyDayScrollsToItsLastOrder() {
    OrdersRun r;
    // 500 orders more today, placed straight on the cloud.
    Json body = Json::object();
    body["branch_id"] = standin::kBranchCenterId.toStdString();
    body["status"] = "pending";
    body["order_source"] = "pos_app";
    body["items"] = Json::array({Json::object({{"food_id", "food-latte"},
                                               {"food_name", "لاته"},
                                               {"quantity", 1},
                                               {"unit_price", 95000},
                                               {"total_price", 95000}})});
    body["total"] = 95000;
    for (int i = 0; i < 500; ++i) {
        body["client_order_id"] = QStringLiteral("busy-%1").arg(i).toStdString();
        (void)qiro::common::waitFor(r.root().apiClient().post(QStringLiteral("/v1/vendor/orders"), body));
    }
    QVERIFY(r.openList());
    QTRY_VERIFY_WITH_TIMEOUT(r.page->shownCount() >= 15, kWait);
    QVERIFY(r.list().pages().hasMore());
    auto *scroll = waitFind<QScrollArea>(*r.page, QStringLiteral("orders_scroll"), kWait);
    QVERIFY(scroll);
    // Scrolled to the end again and again: pages follow until the day's first order.
    QVERIFY(QTest::qWaitFor(
        [&] {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return r.page->renderedCards() == 503 && !r.list().pages().hasMore();
        },
        120000));
    QCOMPARE(r.page->shownCount(), 503);
    QCOMPARE(waitFind<QLabel>(*r.page, QStringLiteral("orders_count"), kWait)->text(), QStringLiteral("۵۰۳ سفارش"));
    // The last card is the first order of the day (a sample order placed before the busy ones).
    const std::vector<Order> shownNow = r.page->shownOrders();
    OrderCard *last = r.card(shownNow.back().id);
    QVERIFY(last);
    scroll->ensureWidgetVisible(last);
    QTRY_VERIFY_WITH_TIMEOUT(!last->visibleRegion().isEmpty(), kWait);
    std::set<QString> ids;
    for (const Order &o : shownNow)
        ids.insert(o.id);
    QCOMPARE(ids.size(), size_t(503)); // no order twice
    // The pending dot of the side bar and of the bottom navigation: 501 orders wait
    // (the cloud's total of today's pending orders of the branch).
    r.quietSpell();
    QTRY_COMPARE_WITH_TIMEOUT(r.root().ordersModule().pendingOrders().count(), 501, kWait);
    for (bool dark : {false, true})
        for (int width : {390, 1280})
            shoot(&r.h.window, QStringLiteral("busy_day_pending_dot"), dark, width, QStringLiteral("orders"));
}

void OrdersPagesTest::narrowListScrollsItsHeaderAndClearsTheBottomBar_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("phone") << 390;
    QTest::newRow("narrow window") << 850;
}

void OrdersPagesTest::narrowListScrollsItsHeaderAndClearsTheBottomBar() {
    QFETCH(int, width);
    OrdersRun r;
    // Short and narrow: three orders overflow the view.
    r.h.window.resize(width, 560);
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    QTRY_VERIFY_WITH_TIMEOUT(!r.page->isWide(), kWait);
    auto *scroll = waitFind<QScrollArea>(*r.page, QStringLiteral("orders_scroll"), kWait);
    auto *search = waitFind(*r.page, QStringLiteral("orders_search_bar"), kWait);
    auto *bar = waitFind(r.h.window, QStringLiteral("qiro_bottom_nav_capsule"), kWait);
    QVERIFY(scroll && search && bar);
    const int searchTop = search->mapTo(&r.h.window, QPoint()).y();
    QTRY_VERIFY_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum() > 0, kWait);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    // The header scrolls with the orders rather than standing over them.
    QVERIFY(search->mapTo(&r.h.window, QPoint()).y() < searchTop);
    // At the end the last card stands clear of the bottom bar and the floating button over it.
    OrderCard *last = r.card(r.page->shownOrders().back().id);
    QVERIFY(last);
    const int lastBottom = last->mapTo(&r.h.window, QPoint(0, last->height())).y();
    const int barTop = bar->mapTo(&r.h.window, QPoint()).y();
    QVERIFY2(lastBottom + 56 <= barTop, qPrintable(QStringLiteral("%1 / %2").arg(lastBottom).arg(barTop)));
    // Nor does it end under the speed dial or the assistant's button.
    const QRect lastRect(last->mapTo(&r.h.window, QPoint()), last->size());
    for (const QString &name : {QStringLiteral("speed_dial_fab"), QStringLiteral("ai_fab")})
        if (QWidget *fab = findShown<QWidget>(r.h.window, name)) {
            const QRect fabRect(fab->mapTo(&r.h.window, QPoint()), fab->size());
            QVERIFY2(!lastRect.intersects(fabRect), qPrintable(name));
        }
    shoot(&r.h.window, QStringLiteral("narrow_end"), false, width, QStringLiteral("orders"));
}

void OrdersPagesTest::detailShowsItsOwnLoadingAndFailure() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
    QDir().mkpath(dir);
    // An order known nowhere: loading while the cloud is asked (painted at
    // once, before its answer), then the failure with the offline text.
    std::vector<std::unique_ptr<QWidget>> panels;
    std::vector<OrderDetailSheet *> sheets;
    for (bool dark : {false, true}) {
        OrdersPageDeps deps{r.list(), r.root().ordersFilter(), r.root().vendorContext()};
        panels.emplace_back(OrderDetailSheet::embeddedPanel(deps, QStringLiteral("ord-unknown"), std::nullopt, {}));
        QWidget *panel = panels.back().get();
        AppTheme::apply(panel, dark ? AppTheme::dark() : AppTheme::light());
        panel->resize(480, 640);
        panel->show();
        auto *sheet = panel->findChild<OrderDetailSheet *>(QStringLiteral("order_detail_sheet"));
        QVERIFY(sheet);
        sheets.push_back(sheet);
        QCOMPARE(sheet->detailState(), OrderDetailSheet::DetailState::loading);
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("order_detail_loading")));
        panel->grab().save(dir + QStringLiteral("orders_detail_loading_%1_480.png").arg(dark ? "dark" : "light"));
    }
    for (size_t i = 0; i < sheets.size(); ++i) {
        OrderDetailSheet *sheet = sheets[i];
        QTRY_VERIFY_WITH_TIMEOUT(sheet->detailState() == OrderDetailSheet::DetailState::failed, kWait);
        auto *failed = waitFind(*sheet, QStringLiteral("order_detail_failed"), kWait);
        QVERIFY(failed);
        bool saysWhy = false;
        for (auto *l : failed->findChildren<QLabel *>())
            saysWhy = saysWhy || l->text() == QStringLiteral("سفارش مورد نظر در حالت آفلاین یافت نشد.");
        QVERIFY(saysWhy);
        QVERIFY(waitFind(*sheet, QStringLiteral("order_detail_retry"), kWait));
        QApplication::processEvents();
        panels[i]->grab().save(dir + QStringLiteral("orders_detail_failed_%1_480.png").arg(i ? "dark" : "light"));
    }
    // A listed order opened by its id alone: read in full, no failure shown.
    const QString id = r.list().orders().front().id;
    OrdersPageDeps deps{r.list(), r.root().ordersFilter(), r.root().vendorContext()};
    std::unique_ptr<QWidget> known(OrderDetailSheet::embeddedPanel(deps, id, std::nullopt, {}));
    auto *sheet = known->findChild<OrderDetailSheet *>(QStringLiteral("order_detail_sheet"));
    QTRY_VERIFY_WITH_TIMEOUT(sheet->detailState() == OrderDetailSheet::DetailState::loaded, kWait);
    QVERIFY(sheet->shownOrder());
    QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("order_detail_failed")));
}

void OrdersPagesTest::detailTimingFollowsTheServiceAndTheCourier_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("deliveryColumn");
    QTest::newRow("delivery by car") << QStringLiteral("delivery") << QStringLiteral("car")
                                     << int(qiro::app::AppIcon::car) << true;
    QTest::newRow("delivery by bicycle") << QStringLiteral("delivery") << QStringLiteral("bicycle")
                                         << int(qiro::app::AppIcon::bicycle) << true;
    QTest::newRow("takeaway, a motorbike") << QStringLiteral("takeaway") << QStringLiteral("motorcycle")
                                           << int(qiro::app::AppIcon::deliveryScooter) << false;
}

// The timing card: the preparation minutes (20 without an estimate), the delivery
// column beside them for a delivery, and the courier's vehicle icon; the status
// badge at the header's end beside the print button.
void OrdersPagesTest::detailTimingFollowsTheServiceAndTheCourier() {
    QFETCH(QString, service);
    QFETCH(QString, vehicle);
    QFETCH(int, icon);
    QFETCH(bool, deliveryColumn);
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    Order order = r.page->shownOrders().front();
    order.id = QStringLiteral("ord-not-stored");
    order.clientOrderId.reset();
    order.fulfillmentType = service;
    order.estimatedPrepMinutes.reset();
    order.vendorAdjustedPrepMinutes.reset();
    order.estimatedDeliveryMinutes = 25;
    OrderCourier courier;
    courier.name = QStringLiteral("رضا");
    courier.vehicleType = vehicle;
    order.courier = courier;
    OrdersPageDeps deps{r.list(), r.root().ordersFilter(), r.root().vendorContext()};
    auto *sheet = new OrderDetailSheet(deps, order.id, order, true);
    r.page->layout()->addWidget(sheet);
    auto *timing = waitFind(*sheet, QStringLiteral("order_detail_timing"), kWait);
    QVERIFY(timing);
    QStringList captions;
    for (auto *l : timing->findChildren<QLabel *>(QStringLiteral("summary_value")))
        captions << l->accessibleName() + QStringLiteral("=") + l->text();
    QVERIFY2(captions.contains(QStringLiteral("مدت آماده‌سازی تخمینی=20 دقیقه")),
             qPrintable(captions.join(u'|')));
    QCOMPARE(captions.contains(QStringLiteral("مدت ارسال و پیک=25 دقیقه")), deliveryColumn);
    // The item count and each line's quantity in Latin digits too.
    QStringList texts;
    for (auto *l : sheet->findChildren<QLabel *>())
        texts << l->text();
    QVERIFY2(texts.contains(QStringLiteral("اقلام سفارش (%1)").arg(order.items.size())), qPrintable(texts.join(u'|')));
    QVERIFY(!order.items.empty());
    QVERIFY(texts.contains(QString::number(order.items.front().quantity) + QStringLiteral("×")));
    auto *courierRow = waitFind(*sheet, QStringLiteral("order_detail_courier"), kWait);
    QVERIFY(courierRow);
    QCOMPARE(courierRow->property("vehicleIcon").toInt(), icon);
    delete sheet;
}

void OrdersPagesTest::detailFollowsAChangeOfAnOrderTheListDoesNotHold() {
    OrdersRun r;
    QVERIFY(r.openList());
    QVERIFY(r.listed(3));
    const QString id = byStatus(r.page->shownOrders(), QStringLiteral("preparing"))->id;
    // The list now holds only pending orders (as after a reload to page 1 of a busy day).
    tap(waitFind(*r.page, QStringLiteral("orders_status_pending"), kWait));
    QVERIFY(r.listed(1));
    QVERIFY(!r.list().find(id));
    OrdersPageDeps deps{r.list(), r.root().ordersFilter(), r.root().vendorContext()};
    std::unique_ptr<QWidget> panel(OrderDetailSheet::embeddedPanel(deps, id, std::nullopt, {}));
    panel->resize(480, 720);
    panel->show();
    auto *sheet = panel->findChild<OrderDetailSheet *>(QStringLiteral("order_detail_sheet"));
    QTRY_VERIFY_WITH_TIMEOUT(sheet->detailState() == OrderDetailSheet::DetailState::loaded, kWait);
    QCOMPARE(sheet->shownOrder()->status, QStringLiteral("preparing"));
    tap(waitFind<AppButton>(*panel.get(), QStringLiteral("order_advance_button"), kWait));
    QVERIFY(!pushedStatus(*r.h.cloud, "ready").is_null());
    // The sheet shows the answer, and offers the next step rather than the one just taken.
    QTRY_COMPARE_WITH_TIMEOUT(sheet->shownOrder()->status, QStringLiteral("ready"), kWait);
    auto *advance = waitFind<AppButton>(*panel.get(), QStringLiteral("order_advance_button"), kWait);
    QVERIFY(advance);
    QCOMPARE(advance->text(), QStringLiteral("تحویل سفارش"));

    // An order the list held when it changed, and that its next load leaves out
    // (confirmed under the pending chip): the sheet keeps showing the answer.
    const QString pending = r.page->shownOrders().front().id;
    std::unique_ptr<QWidget> second(OrderDetailSheet::embeddedPanel(deps, pending, *r.list().find(pending), {}));
    second->resize(480, 720);
    second->show();
    auto *other = second->findChild<OrderDetailSheet *>(QStringLiteral("order_detail_sheet"));
    QTRY_VERIFY_WITH_TIMEOUT(other->detailState() == OrderDetailSheet::DetailState::loaded, kWait);
    (void)qiro::common::waitFor(r.list().changeStatus(pending, QStringLiteral("confirmed"), std::nullopt));
    r.list().invalidate();
    r.quietSpell();
    QTRY_VERIFY_WITH_TIMEOUT(!r.list().isLoading() && !r.list().find(pending), kWait);
    QCoreApplication::processEvents();
    QVERIFY(other->shownOrder());
    QCOMPARE(other->shownOrder()->status, QStringLiteral("confirmed"));
    QVERIFY(!other->findChild<QWidget *>(QStringLiteral("order_detail_failed")));
}

void OrdersPagesTest::operationsHubShowsTodaysLatestOrders() {
    OrdersRun r;
    // Narrow: the operations hub stays (wide, it leads to the list).
    r.h.window.resize(390, 800);
    r.run->router().go(QStringLiteral("/orders"));
    QVERIFY(waitForPath(r.run->router(), QStringLiteral("/orders")));
    auto *recent = waitFind<RecentOrdersView>(r.h.window, QStringLiteral("operationsRecentOrdersView"), kWait);
    QVERIFY(recent);
    QTRY_VERIFY_WITH_TIMEOUT(recent->state() == RecentOrdersView::State::listed, kWait);
    QCOMPARE(recent->orders().size(), size_t(3));
    // The pending dot: one of today's sample orders waits.
    QTRY_COMPARE_WITH_TIMEOUT(r.root().ordersModule().pendingOrders().count(), 1, kWait);
    auto *ordersTile = waitFind<AppShortcutCard>(r.h.window, QStringLiteral("operationsTile:/orders/list"), kWait);
    QVERIFY(ordersTile);
    QTRY_VERIFY_WITH_TIMEOUT(ordersTile->showsBeacon(), kWait);
    for (bool dark : {false, true}) {
        for (QWidget *w = recent; w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                break;
            }
        shoot(&r.h.window, QStringLiteral("operations_recent"), dark, 390, QStringLiteral("orders"));
    }
    AppTheme::apply(&r.h.window, AppTheme::light());

    // An order placed on another device shows up here without a visit to the list.
    const QString channel =
        QStringLiteral("private-vendor.") + standin::kVendorId + QStringLiteral(".branch.") + standin::kBranchCenterId;
    QVERIFY(r.h.cloud->fake().waitForSubscription(channel, kWait));
    Json order = Json::object();
    order["branch_id"] = standin::kBranchCenterId.toStdString();
    order["items"] = Json::array({Json::object({{"food_name", "چای"}, {"quantity", 1}, {"unit_price", 30000.0}})});
    order["total"] = 30000.0;
    auto *other = new QNetworkAccessManager(this);
    QNetworkRequest post(QUrl(r.h.cloud->baseUrl().toString() + QStringLiteral("/v1/vendor/orders")));
    post.setRawHeader("Authorization",
                      "Bearer " + r.root().authController().session()->accessToken.value_or(QString()).toUtf8());
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QSignalSpy events(&r.root().realtimeService(), &RealtimeService::eventReceived);
    QNetworkReply *placed = other->post(post, QByteArray::fromStdString(order.dump()));
    QTRY_VERIFY_WITH_TIMEOUT(placed->isFinished(), kWait);
    QVERIFY(r.heardThenQuiet(events, NotificationType::newOrder));
    QTRY_COMPARE_WITH_TIMEOUT(recent->orders().size(), size_t(4), kWait);
}

QTEST_MAIN(OrdersPagesTest)
#include "tst_orders_pages.moc"

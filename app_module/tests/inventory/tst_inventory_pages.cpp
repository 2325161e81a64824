// The inventory's pages and sheets driven through the real composition root
// and router against the stand-in cloud: what each write sends, refusals
// under their fields, delete with undo, paging, and the screenshots.

#include "harness/page_actions.h"
#include "inventory_harness.h"
#include "tests/components/animation_clock.h"

#include "common/async/spawn.h"

#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_typography.h"
#include "features/inventory/module/inventory_module.h"
#include "features/inventory/presentation/ingredients_list_page.h"
#include "features/inventory/presentation/inventory_analytics_page.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_charts.h"
#include "features/inventory/presentation/inventory_dashboard_page.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/presentation/stock_sheets.h"
#include "features/inventory/state/inventory_state.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_cards.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/inputs/app_amount_text_field.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/page_states.h"

#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

using namespace inventory_test;
namespace inv = qiro::app::inventory;

// QtTest stores a table column as a QVariant, so Json must be a known metatype before
// addColumn<Json> and QFETCH(Json) compile. The data slots for adjustments, transfer cards and
// transaction cards depend on it. The macro specialises a Qt template, so it has to stay at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Json)

namespace {

using apptest::fill;
using apptest::press;
using apptest::runDialOption;
using apptest::sheetTitle;

// Gives an empty string when no such label exists yet, so a polling check can call it again and
// again while a page is still building. A missing label and a blank one look the same here, so
// compare the result with real text.
QString labelText(Harness &h, const QString &name) {
    auto *l = h.find<QLabel>(name);
    return l ? l->text() : QString();
}

// Every label's text inside a widget that it would show, in layout order.
QStringList textsIn(QWidget *w) {
    QStringList out;
    // isVisibleTo asks whether the label would show if the widget were shown. The card tests read
    // cards that are not on screen, where isVisible would be false for each label; lines inside a
    // closed card are still left out, because their parent is hidden.
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisibleTo(w)) out << l->text();
    return out;
}

bool anyStartsWith(const QStringList &texts, const QString &prefix) {
    for (const QString &t : texts)
        if (t.startsWith(prefix)) return true;
    return false;
}

// Builds an ingredient that can go straight into a stock document without the picker. Its one
// scale is both the whole category and the base unit, so a typed amount is already in base units:
// 2.5 typed goes out as quantity 2.5 in stockDocumentChecks.
inv::Ingredient gramIngredient(const QString &id, const QString &name) {
    inv::Ingredient i;
    i.id = id;
    i.name = name;
    inv::UnitCategory c;
    c.id = QStringLiteral("uc-weight");
    inv::UnitScale g;
    g.id = QStringLiteral("us-gram");
    g.name = QStringLiteral("گرم");
    g.symbol = QStringLiteral("g");
    g.isBase = true;
    c.scales = {g};
    c.baseScale = g;
    i.unitCategory = c;
    return i;
}

// Delivers the move straight to the widget and returns once it is handled, so a chart's selection
// can be read on the next line. The point is in the widget's own coordinates and the real mouse
// cursor is not touched.
void hover(QWidget *w, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}
// The counterpart of hover: a chart drops its selection and its texts on this event, and without
// it the last hovered item would stay selected for the next check.
void leave(QWidget *w) {
    QEvent gone(QEvent::Leave);
    QCoreApplication::sendEvent(w, &gone);
}

// A branch's figures as the charts are given them.
inv::InventoryAnalytics chartFigures(int trendDays, double lastConsumption) {
    // The figures fit together so that the chart tests can work out what they expect. Consumption
    // 750 and waste 250 split 75 to 25, and 250 over 750 is the ratio of 33.3. The slow movers are
    // left empty on purpose of the checks that read that list's empty text.
    inv::InventoryAnalytics a;
    a.summary.totalInventoryValue = 1000;
    a.summary.periodConsumptionValue = 750;
    a.summary.periodWasteValue = 250;
    a.summary.wasteToConsumptionRatio = 33.3;
    // The two totals, 600 and 400, make up the inventory value of 1000, and 60 and 40 are their
    // shares in per cent. The pie test relies on this when it points at the ring and expects the
    // first item to cover 60 % of it.
    a.topValuableItems = {{QStringLiteral("گوشت"), QStringLiteral("گرم"), 500, 600, 60},
                          {QStringLiteral("برنج"), QStringLiteral("گرم"), 0, 400, 40}};
    // Days count up from the 10th, so 10 + i has two digits without padding; more than 22 days
    // would run past the month's end. Each day has consumption 50 and waste 10, except that the
    // last day takes lastConsumption, which lets a caller set the chart's largest value alone.
    for (int i = 0; i < trendDays; ++i)
        a.trends.push_back(
            {QStringLiteral("2026-12-%1").arg(10 + i), i == trendDays - 1 ? lastConsumption : 50.0, 10.0});
    a.fastMovingItems = {{}};
    a.fastMovingItems[0].name = QStringLiteral("گوشت");
    return a;
}

// Where the sign at `signAt` is drawn against the digits after it in a
// right-to-left line: true when it stands on their right, where reading starts.
bool signReadsFirst(const QString &text, int signAt, int digits) {
    // Runs the text through Qt's own bidirectional layout and compares where the glyphs land,
    // since the order of characters in the string says nothing about the order on screen. The font
    // is the one for figures, and the line is 400 wide so that these short texts stay on one line.
    QTextLayout layout(text, AppTypography::figures(14));
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLineWidth(400);
    layout.endLayout();
    QRectF sign, number;
    // A range of characters can come back as several glyph runs, so their rectangles are united.
    // For the number, `digits` counts the characters after the sign including a decimal sign: 2.5
    // counts as 3.
    for (const QGlyphRun &run : layout.glyphRuns(signAt, 1))
        sign |= run.boundingRect();
    for (const QGlyphRun &run : layout.glyphRuns(signAt + 1, digits))
        number |= run.boundingRect();
    // Both rectangles must hold something, otherwise a sign or number that drew no glyphs could
    // pass for a right order. The one pixel of slack allows for glyph boxes that touch or slightly
    // overlap.
    return !sign.isEmpty() && !number.isEmpty() && sign.center().x() > number.right() - 1;
}

// The ingredients list's one speed dial option: a new ingredient.
void runIngredientsDial(Harness &h) {
    // A failed check in here leaves only this helper, not the test that called it. Both callers
    // therefore wait for the form sheet right afterwards and stop there if the option did not open
    // it.
    auto *dial = h.find<SpeedDialRegistrar>(QStringLiteral("ingredients_speed_dial"));
    QVERIFY2(dial, "no speed dial");
    QCOMPARE(dial->config().options.size(), 1);
    QCOMPARE(dial->config().options.first().label, QStringLiteral("ماده اولیه جدید"));
    // Calls the option's action directly, without opening the dial. The size and label checks
    // above make sure that the first option is the one meant.
    dial->config().options.first().onTap();
}

// The title and text of each toast shown now (a toast paints them and names them for screen readers).
QStringList toastTexts(Harness &h) {
    QStringList out;
    for (qiro::app::QiroToastItem *t : qiro::app::QiroToast::visibleToasts(&h.window)) {
        out << t->accessibleName();
        // The description is added only when there is one, so a toast with a bare title gives
        // exactly one entry. adjustmentRefusal depends on that: comparing the whole list with a
        // single title also shows that the toast carries no detail.
        if (!t->accessibleDescription().isEmpty()) out << t->accessibleDescription();
    }
    return out;
}

// Goes through the router, so the route's tab and branch are read as they are in the app. Null
// means that the page did not appear; callers check for it before they use the pointer.
inv::InventoryDashboardPage *openDashboard(Harness &h, const QString &route) {
    h.view->router().go(route);
    auto *page = h.waitFind<inv::InventoryDashboardPage>(QStringLiteral("inventory_dashboard_page"));
    if (!page) return nullptr;
    // The page exists before its data does. The wait ends when the loading view is gone or after
    // 10 seconds, and its outcome is not reported, so a test that needs a certain row or tab waits
    // for that as well.
    QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("inventory_loading")) == nullptr; }, 10000);
    return page;
}

} // namespace

// QtTest runs the private slots in the order written and feeds a slot from the one with the same
// name plus "_data", once per row. Tests that need the app make their own Harness and sign in, so
// no stock, request log or toast carries over from one test or row to the next; the card and chart
// tests build their widgets directly.
class InventoryPagesTest : public QObject {
    Q_OBJECT

private slots:
    void dashboardTabsFromTheRoute_data() {
        QTest::addColumn<QString>("route");
        // The tab travels as an int, which QtTest can store and print without the enum being
        // registered as a metatype.
        QTest::addColumn<int>("tab");
        QTest::newRow("stock") << "/inventory" << int(inv::InventoryTab::stock);
        QTest::newRow("shipments") << "/inventory?tab=shipments" << int(inv::InventoryTab::transfers);
        // Analytics is a page of its own, at /inventory/analytics, so as a tab name it is unknown
        // and the dashboard opens on stock. The row above shows that the address says "shipments"
        // where the enum says transfers.
        QTest::newRow("analytics is no tab") << "/inventory?tab=analytics" << int(inv::InventoryTab::stock);
        QTest::newRow("transactions path") << "/inventory/transactions" << int(inv::InventoryTab::transactions);
    }
    void dashboardTabsFromTheRoute() {
        QFETCH(QString, route);
        QFETCH(int, tab);
        Harness h;
        h.signIn();
        auto *page = openDashboard(h, route);
        QVERIFY(page);
        QCOMPARE(int(page->selectedTab()), tab);
        // None of the routes names a branch, so the page has to settle on one by itself. That
        // depends on loaded data, hence the polling.
        QTRY_COMPARE_WITH_TIMEOUT(page->resolvedBranchId(), standin::kBranchCenterId, 10000);
        // The transactions tab has no search: no stray field shows over the page.
        const bool searches = tab != int(inv::InventoryTab::transactions);
        // Counts the fields on show rather than those that exist, because a tab that is not
        // selected may keep its search field hidden in the page.
        const auto shownFields = [page] {
            int n = 0;
            for (QLineEdit *field : page->findChildren<QLineEdit *>())
                n += field->isVisible() ? 1 : 0;
            return n;
        };
        QTest::qWait(200); // widgets added to a shown layout show on the next turn
        // On the transactions tab the expected count is 0, which would hold at once if it were
        // asked too early. The fixed wait above gives a stray field the time to appear before the
        // count is trusted.
        QTRY_COMPARE_WITH_TIMEOUT(shownFields(), searches ? 1 : 0, 3000);
    }

    // Stock with its decimals, the ledger grouped by order, load more, and the screenshots.
    void dashboardShowsTheBranch() {
        Harness h;
        h.signIn();
        auto *page = openDashboard(h, QStringLiteral("/inventory"));
        QVERIFY(page);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("inventory_stock_row_ing-salt")));
        // The stored price is 0.4 per gram. Rounding to whole units would show it as 0, so the
        // label has to keep the fraction.
        QCOMPARE(labelText(h, QStringLiteral("inventory_stock_price_ing-salt")),
                 QStringLiteral("قیمت اولیه: ۰٫۴ تومان"));
        shootAll(&h.window, QStringLiteral("dashboard_stock"));
        // The header keeps one action; the two writes are the speed dial's.
        auto *dial = h.find<SpeedDialRegistrar>(QStringLiteral("inventory_speed_dial"));
        QVERIFY(dial);
        QCOMPARE(dial->config().options.size(), 2);
        QVERIFY(!h.find<QWidget>(QStringLiteral("inventory_new_document")));
        // A pull reloads the branch list with the branch's lists.
        const auto branchReads = [&] {
            return h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/lookups/branches")).size();
        };
        // Opening the page has already read the branches, so the number of reads is taken first
        // and compared as a difference.
        const auto branchesBefore = branchReads();
        // waitFor runs the refresh to its end before it returns, so the count can be compared at
        // once. Asking for exactly one more read also catches a refresh that loads the branches
        // twice.
        qiro::common::waitFor(page->refresh());
        QCOMPARE(branchReads(), branchesBefore + 1);
        // The count is plain digits: the rows the search and filter let through.
        QVERIFY(h.find<AppSelectableChip>(QStringLiteral("inventory_stock_filter_all"))
                    ->label()
                    .startsWith(QStringLiteral("همه (")));
        page->selectTab(inv::InventoryTab::transfers);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("inventory_transfers_tab")));
        // A document's head opens its lines.
        QWidget *head = nullptr;
        // The ids of the documents are not known beforehand, so the first visible head is found by
        // its name's prefix. The lambda is called anew on each try and stores its find in `head`,
        // which is still null as long as the tab has no documents on show.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QWidget *w : h.window.findChildren<QWidget *>())
                    if (w->objectName().startsWith(QStringLiteral("inventory_transfer_head_")) && w->isVisible())
                        return (head = w) != nullptr;
                return false;
            }(),
            10000);
        // What follows the prefix in the object name is the document's id, and the lines widget is
        // named with the same id. The group heads further down are handled in the same way.
        const QString transferId = head->objectName().mid(int(qstrlen("inventory_transfer_head_")));
        press(head);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("inventory_transfer_lines_") + transferId));
        shootAll(&h.window, QStringLiteral("dashboard_transfers"));

        page->selectTab(inv::InventoryTab::transactions);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("inventory_transactions_tab")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find<AppButton>(QStringLiteral("inventory_transactions_more")), 10000);
        // This is the module's own list for the branch with no type filter, kept by reference.
        // Reading it again after the button is pressed shows the second page added to the first:
        // 20 entries, then 40.
        inv::TransactionsList &tx =
            h.root().inventoryModule().state().transactions({standin::kBranchCenterId, std::nullopt, false});
        QCOMPARE(int(tx.valueOrNull()->items.size()), 20);
        bool orderTitle = false;
        for (QLabel *l : h.window.findChildren<QLabel *>())
            orderTitle = orderTitle || l->text().startsWith(QStringLiteral("مصرف سفارش شماره "));
        QVERIFY(orderTitle);
        // An order's consumption opens to one row per ingredient.
        QWidget *groupHead = nullptr;
        // Takes the first head of an order's consumption and keeps it; later matches are skipped
        // by the null check. There must be one on the first page of 20 entries, as it is looked
        // for before more are loaded.
        for (QWidget *w : h.window.findChildren<QWidget *>())
            if (!groupHead && w->objectName().startsWith(QStringLiteral("inventory_group_head_order_consumption_")))
                groupHead = w;
        QVERIFY(groupHead);
        const QString groupKey = groupHead->objectName().mid(int(qstrlen("inventory_group_head_")));
        press(groupHead);
        auto *members = h.waitFind<QWidget>(QStringLiteral("inventory_group_members_") + groupKey);
        QVERIFY(members);
        // The opened rows carry the stock figure with a value that depends on the data, so only
        // the start of the text is checked.
        QVERIFY(anyStartsWith(textsIn(members), QStringLiteral("موجودی: ")));
        shootAll(&h.window, QStringLiteral("dashboard_transactions"));
        press(h.find<AppButton>(QStringLiteral("inventory_transactions_more")));
        QTRY_COMPARE_WITH_TIMEOUT(int(tx.valueOrNull()->items.size()), 40, 10000);
        const auto asked =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transactions"));
        // The 40 items show that the list grew; this shows that it grew by asking for page 2 and
        // not by reading the first page with a larger size.
        QCOMPARE(asked.last().queryValue(u"page"), QStringLiteral("2"));

        // The inbound filter leaves price set-ups out.
        page->setTransactionType(QStringLiteral("inbound"));
        // The request log already holds the earlier reads, so last() has something to return from
        // the first try on. Polling goes on until the newest request is the filtered one.
        QTRY_VERIFY_WITH_TIMEOUT(
            h.cloud->fake()
                    .requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transactions"))
                    .last()
                    .queryValue(u"exclude_price_setups") == QLatin1String("1"),
            10000);
    }

    // The stock tab makes its cards a step at a time; the list's end makes the next step.
    void stockCardsComeInSteps() {
        Harness h;
        h.signIn();
        inv::InventoryRepository &repo = h.root().inventoryModule().repository();
        // The ingredients are made before the dashboard opens, so its first load already has them.
        // Each gets a price in the centre branch, which is the branch the page shows.
        for (int i = 0; i < 30; ++i)
            qiro::common::waitFor(repo.createIngredient(Json::object(
                {{"name", QStringLiteral("ماده %1").arg(i + 1).toStdString()},
                 {"branch_prices", Json::array({Json::object({{"branch_id", standin::kBranchCenterId.toStdString()},
                                                              {"unit_price", 10}})})}})));
        auto *page = openDashboard(h, QStringLiteral("/inventory"));
        QVERIFY(page);
        const int kStep = 24; // the cards made at once
        // The last part of the pattern allows no underscore after the id, so
        // "inventory_stock_row_ing-salt" counts as a card while a widget inside it, named with a
        // further "_" part, would not.
        const QRegularExpression card(QStringLiteral("^inventory_stock_row_ing-[^_]+$"));
        const auto cards = [&] { return int(h.window.findChildren<QWidget *>(card).size()); };
        QTRY_COMPARE_WITH_TIMEOUT(cards(), kStep, 10000);
        QScrollBar *bar = h.find<QScrollArea>(QStringLiteral("inventory_dashboard_scroll"))->verticalScrollBar();
        // Until the layout has run the scroll range is 0, and moving the bar to its maximum would
        // then not move it at all, so the list's end would not be reached.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 5000);
        // Short of the end: nothing more yet.
        bar->setValue(0);
        QCOMPARE(cards(), kStep);
        bar->setValue(bar->maximum());
        QTRY_COMPARE_WITH_TIMEOUT(cards(), 39, 5000);
    }

    // At the list's end the last card clears the floating buttons over the page's bottom corners,
    // which stand above the bottom bar on a narrow window.
    void lastStockCardClearsTheFloatingButtons_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("clearance");
        using Metrics = qiro::app::QiroBottomNavigationMetrics;
        // On a wide window only the floating button's own space has to stay free. The narrow row
        // adds the bottom bar's space, because there the button stands above the bar.
        QTest::newRow("wide") << 1280 << Metrics::kFab;
        QTest::newRow("narrow") << 600 << Metrics::kBarSpace + Metrics::kFab;
    }
    void lastStockCardClearsTheFloatingButtons() {
        QFETCH(int, width);
        QFETCH(int, clearance);
        Harness h(width);
        h.signIn();
        QVERIFY(openDashboard(h, QStringLiteral("/inventory")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("inventory_stock_row_ing-salt")));
        const QRegularExpression card(QStringLiteral("^inventory_stock_row_ing-[^_]+$"));
        QScrollBar *bar = h.find<QScrollArea>(QStringLiteral("inventory_dashboard_scroll"))->verticalScrollBar();
        QWidget *viewport = h.find<QScrollArea>(QStringLiteral("inventory_dashboard_scroll"))->viewport();
        int room = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Scrolls to the end again on each try. Cards made on the way make the list
                // longer, and a single scroll would leave the view at what used to be the end.
                bar->setValue(bar->maximum());
                int lowest = 0;
                // Takes the lowest bottom edge among the visible cards, measured in the viewport.
                // What is left below it is the room that the floating buttons need.
                for (QWidget *w : h.window.findChildren<QWidget *>(card))
                    if (w->isVisible()) lowest = std::max(lowest, w->mapTo(viewport, QPoint(0, w->height())).y());
                room = viewport->height() - lowest;
                // With no card laid out yet, `lowest` is 0 and the room would be the whole
                // viewport, which would pass at once. Asking for a card and for a real scroll
                // range rules that out.
                return lowest > 0 && bar->maximum() > 0 && room >= clearance;
            }(),
            5000);
    }

    // A search that matches nothing shows its empty view where the tab's own
    // scroll had it: a column of the view over a stretch, the view without
    // the button a search hides (nor the gap above it).
    void stockEmptyViewSitsAsBefore() {
        Harness h;
        h.signIn();
        auto *page = openDashboard(h, QStringLiteral("/inventory"));
        QVERIFY(page);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("inventory_stock_row_ing-salt")));
        // The text matches no ingredient, so the list is empty because of the search and not for
        // want of stock; the wording of the title checked below belongs to that case.
        page->setSearchText(QStringLiteral("هیچ ماده‌ای چنین نیست"));
        auto *title = h.waitFind<QLabel>(QStringLiteral("inventory_stock_empty_title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("موردی یافت نشد"));
        QWidget *viewport = h.find<QScrollArea>(QStringLiteral("inventory_dashboard_scroll"))->viewport();

        // A reference column is laid out by the same Qt layout code, so the expected position
        // comes from real text heights and not from a fixed number. WA_DontShowOnScreen lets the
        // widget be shown and laid out without a window appearing.
        QWidget before;
        before.setAttribute(Qt::WA_DontShowOnScreen);
        before.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&before);
        // These margins and the spacing of 8 are the expected layout itself. A change to the tab's
        // own spacing has to be made here too, or the positions below part.
        column->setContentsMargins(16, 12, 16, 16);
        column->setSpacing(8);
        auto *view = new qiro::app::EmptyStateView(QStringLiteral("موردی یافت نشد"),
                                                   QStringLiteral("با فیلتر یا عبارت دیگری جستجو کنید."),
                                                   qiro::app::AppIcon::inventory);
        column->addWidget(view);
        column->addStretch();
        // Same size as the viewport: the width decides how the text wraps, and the height how much
        // is left to the stretch below the view.
        before.resize(viewport->size());
        before.show();
        // Each title is measured from the top of its own container, so the two numbers compare
        // directly. It is polled because the page may still be laying out after the search.
        QTRY_COMPARE_WITH_TIMEOUT(title->mapTo(viewport, QPoint(0, 0)).y(),
                                  view->titleLabel()->mapTo(&before, QPoint(0, 0)).y(), 5000);
    }

    // Without a branch the empty stock view offers no first delivery: it would have nowhere to go.
    void stockEmptyViewWithoutABranch() {
        Harness h;
        h.signIn();
        inv::InventoryPageDeps deps = h.root().inventoryModule().pageDeps({}, std::nullopt);
        // Checked first so that the missing button at the end can be put down to the missing
        // branch. A user without the right to manage would be another reason for it.
        QVERIFY(deps.canManage());
        // Only this copy of the dependencies is changed. The page is then made by hand with it,
        // since the router would build the page with the module's own branch list.
        deps.branches = [] { return QList<inv::InventoryBranch>{}; };
        auto *page = new inv::InventoryDashboardPage(deps, inv::InventoryTab::stock, std::nullopt, h.view);
        page->resize(h.view->size());
        page->show();
        QVERIFY(page->resolvedBranchId().isEmpty());
        auto *title = h.waitFind<QLabel>(QStringLiteral("inventory_stock_empty_title"));
        QVERIFY(title);
        QTRY_VERIFY_WITH_TIMEOUT(title->isVisible(), 5000);
        QCOMPARE(title->text(), QStringLiteral("موجودی این شعبه ثبت نشده است"));
        auto *list = page->findChild<qiro::app::PagedListPage *>(QStringLiteral("inventory_stock_list"));
        // The button has to exist for the next check to mean something: it is made, but kept
        // hidden.
        QVERIFY(list && list->emptyView()->actionButton());
        // isVisible is also false for a button on a page that is not shown. The title was seen to
        // be visible above, so here it speaks about the button.
        QVERIFY(!list->emptyView()->actionButton()->isVisible());
    }

    // Counting a row sends the counted stock; its price only when its text changed.
    void adjustmentSendsWhatChanged_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<Json>("expected");
        // An empty price stands for a field left alone. The body expected then has no unit_price
        // at all; sending the shown 0.4 back would fail the comparison.
        QTest::newRow("count only") << QString()
                                    << Json::parse(R"({"ingredient_id": "ing-salt", "quantity_on_hand": 2500.0})");
        QTest::newRow("new price") << QStringLiteral("۰٫۵")
                                   << Json::parse(R"({"ingredient_id": "ing-salt", "unit_price": 0.5,
                                                      "quantity_on_hand": 2500.0})");
    }
    void adjustmentSendsWhatChanged() {
        QFETCH(QString, price);
        QFETCH(Json, expected);
        Harness h;
        h.signIn();
        QVERIFY(openDashboard(h, QStringLiteral("/inventory")));
        press(h.waitFind<QWidget>(QStringLiteral("inventory_stock_row_ing-salt")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("inventory_adjustment_sheet")));
        QCOMPARE(h.find<AppTextField>(QStringLiteral("adjustment_price"))->text(), QStringLiteral("۰٫۴"));
        // The count is the shared amount field, its unit the base unit.
        auto *count = qobject_cast<AppAmountTextField *>(
            h.find<AppTextField>(QStringLiteral("adjustment_quantity"))->parentWidget());
        QVERIFY(count);
        QCOMPARE(count->effectiveScaleText(), QStringLiteral("گرم"));
        QCOMPARE(h.find<AppTextField>(QStringLiteral("adjustment_quantity"))->label(),
                 QStringLiteral("موجودی واقعی انبار (گرم)"));
        // The hint's decimal point is a plain ".".
        QCOMPARE(h.find<AppTextField>(QStringLiteral("adjustment_quantity"))->editor()->accessibleDescription(),
                 QStringLiteral("مثال: ۲۵.۵"));
        // With a price shown but nothing typed there is no change to send, so saving is off until
        // one of the two fields differs.
        QVERIFY(!h.find<AppButton>(QStringLiteral("adjustment_save"))->isEnabled());
        if (price.isEmpty()) shootAll(&h.window, QStringLiteral("adjustment_sheet"));
        // Typed with Persian digits and a thousands separator, as a user would enter it. The form
        // has to read it as 2500.0, which is what the expected body holds.
        fill(h.find<AppTextField>(QStringLiteral("adjustment_quantity")), QStringLiteral("۲٬۵۰۰"));
        if (!price.isEmpty()) fill(h.find<AppTextField>(QStringLiteral("adjustment_price")), price);
        press(h.find<AppButton>(QStringLiteral("adjustment_save")));
        const QString path = QStringLiteral("/v1/vendor/branches/brn-0001/inventory/adjustments");
        QVERIFY(h.cloud->fake().waitForRequest(path));
        // Compares the whole body, so a field too many fails just as a wrong value does.
        QCOMPARE(h.bodiesTo(path, QStringLiteral("POST")).first(), expected);
        // The sheet closes and the row shows the counted stock; no toast tells it.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("inventory_adjustment_sheet")), 10000);
        QCOMPARE(toastTexts(h).size(), 0);
        // The row writes the count without a separator, "۲۵۰۰", although it was typed as "۲٬۵۰۰";
        // the text comes from the stock row, not from the input.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(h, QStringLiteral("inventory_stock_quantity_ing-salt")),
                                  QStringLiteral("۲۵۰۰ گرم"), 10000);
    }

    // A refused count: the toast says only that it failed, the cloud's word stays under
    // its field, and the sheet keeps what was typed; a fraction is typed with a ".".
    void adjustmentRefusal() {
        Harness h;
        h.signIn();
        QVERIFY(openDashboard(h, QStringLiteral("/inventory")));
        const QString path = QStringLiteral("/v1/vendor/branches/brn-0001/inventory/adjustments");
        // Set up before the sheet is saved, and for POST only, so reads go through as usual. The
        // error is keyed by quantity_on_hand, the name used in the request body, and the form has
        // to bring it to the field that sent it.
        h.cloud->fake().failNext(
            path, 422, 1,
            R"({"message": "The given data was invalid.", "errors": {"quantity_on_hand": ["مقدار نامعتبر است."]}})",
            QStringLiteral("POST"));
        press(h.waitFind<QWidget>(QStringLiteral("inventory_stock_row_ing-salt")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("inventory_adjustment_sheet")));
        fill(h.find<AppTextField>(QStringLiteral("adjustment_quantity")), QStringLiteral("۲.۵"));
        press(h.find<AppButton>(QStringLiteral("adjustment_save")));
        QVERIFY(h.cloud->fake().waitForRequest(path));
        QCOMPARE(h.bodiesTo(path, QStringLiteral("POST")).first(),
                 Json::parse(R"({"ingredient_id": "ing-salt", "quantity_on_hand": 2.5})"));
        // The toast comes only after the answer has been handled, so waiting for it means that the
        // field's error and the open sheet below are read in their final state.
        QTRY_VERIFY_WITH_TIMEOUT(!toastTexts(h).isEmpty(), 10000);
        QCOMPARE(toastTexts(h), QStringList{QStringLiteral("خطا در ثبت تعدیل")});
        auto *quantity = h.find<AppTextField>(QStringLiteral("adjustment_quantity"));
        QVERIFY(h.find<QWidget>(QStringLiteral("inventory_adjustment_sheet")));
        QCOMPARE(quantity->shownError().value_or(QString()), QStringLiteral("مقدار نامعتبر است."));
        // Compares the value and not the text, because the field may write the typed "۲.۵" in its
        // own form with another decimal sign.
        QVERIFY(qiro::app::number_text::asDoubleOrNull(quantity->text()) == 2.5);
    }

    // A counted stock starts as the amount field writes it, and an untouched row has nothing to save.
    void adjustmentStartingCount_data() {
        QTest::addColumn<double>("stock");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fraction") << 2.5 << QStringLiteral("۲٫۵");
        QTest::newRow("whole") << 1500.0 << QStringLiteral("۱٬۵۰۰");
        QTest::newRow("large fraction") << 23700.5 << QStringLiteral("۲۳٬۷۰۰٫۵");
    }
    void adjustmentStartingCount() {
        QFETCH(double, stock);
        QFETCH(QString, shown);
        Harness h;
        h.signIn();
        // The row is put together here rather than read from the cloud, so that the starting stock
        // is exactly the number in the table.
        inv::BranchInventory row;
        row.id = QStringLiteral("inv-salt");
        row.branchId = standin::kBranchCenterId;
        row.quantityOnHand = stock;
        auto salt = std::make_shared<inv::Ingredient>();
        salt->id = QStringLiteral("ing-salt");
        salt->name = QStringLiteral("نمک");
        row.ingredient = salt;
        const inv::InventoryPageDeps deps = h.root().inventoryModule().pageDeps({}, std::nullopt);
        QWidget *host = h.view;
        // Spawned and not waited for, so the test can go on and read the sheet. The coroutine can
        // still be running after this statement, which is why it holds copies of the host pointer,
        // the dependencies and the row.
        qiro::common::spawn(
            [host, deps, row]() -> QCoro::Task<void> {
                co_await inv::showAdjustmentSheet(host, deps, standin::kBranchCenterId, row);
            },
            QStringLiteral("adjustment"));
        auto *quantity = h.waitFind<AppTextField>(QStringLiteral("adjustment_quantity"));
        QVERIFY(quantity);
        // The field writes the count in its own form once it has settled.
        QTRY_COMPARE_WITH_TIMEOUT(quantity->text(), shown, 5000);
        // Reads the shown text back to a number, so the separators must not change the value:
        // "۲۳٬۷۰۰٫۵" has to give 23700.5. The fallback of -1 equals none of the table's stocks, so
        // unreadable text fails.
        QCOMPARE(qiro::app::number_text::asDoubleOrNull(quantity->text()).value_or(-1), stock);
        // Untouched, the row has nothing to save.
        QVERIFY(!h.find<AppButton>(QStringLiteral("adjustment_save"))->isEnabled());
    }

    // The list shows the card its placeholder draws, two abreast on a wide
    // window and one a row on a narrow one; a tap opens the ingredient.
    void ingredientsListCards_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("evenHeight"); // the grid's cards are 110 high
        QTest::newRow("wide") << 1280 << 2 << true;
        QTest::newRow("narrow") << 700 << 1 << false;
    }
    void ingredientsListCards() {
        QFETCH(int, width);
        QFETCH(int, columns);
        Harness h(width);
        h.signIn();
        h.view->router().go(QStringLiteral("/ingredients"));
        // Finds the card by its object name as a plain widget and then casts, as the test needs
        // the card's own type for its height and its inner tappable card.
        auto *rice =
            dynamic_cast<qiro::app::IngredientCard *>(h.waitFind<QWidget>(QStringLiteral("ingredient_card_ing-rice")));
        QVERIFY(rice);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ingredient_card_ing-salt")));
        // Counts the different left edges among the visible cards, which is the number of columns
        // however many rows there are: two abreast give two edges, one a row gives one.
        const auto lefts = [&] {
            QSet<int> xs;
            for (QWidget *w :
                 h.window.findChildren<QWidget *>(QRegularExpression(QStringLiteral("^ingredient_card_ing-"))))
                if (w->isVisible()) xs.insert(w->mapTo(&h.window, QPoint(0, 0)).x());
            return int(xs.size());
        };
        QTRY_COMPARE_WITH_TIMEOUT(lefts(), columns, 5000);
        // The count header reads in Latin digits.
        const int cards =
            h.window.findChildren<QWidget *>(QRegularExpression(QStringLiteral("^ingredient_card_ing-[^_]+$"))).size();
        QTRY_COMPARE_WITH_TIMEOUT(labelText(h, QStringLiteral("ingredients_count")),
                                  QString::number(cards) + QStringLiteral(" ماده اولیه"), 5000);
        QFETCH(bool, evenHeight);
        // Works in both directions: on the wide window the card must be exactly 110 high, and on
        // the narrow one its height must be something else.
        QCOMPARE(rice->height() == 110, evenHeight);
        QVERIFY(h.find<QWidget>(QStringLiteral("ingredient_card_options_ing-rice")));
        // The card's price is the one the branch stock shows: a price per gram keeps its fraction.
        QVERIFY(textsIn(h.find<QWidget>(QStringLiteral("ingredient_card_ing-salt")))
                    .contains(QStringLiteral("قیمت پایه: ۰٫۴ تومان")));
        press(rice->card());
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ingredient_form_sheet")));
    }

    // A new ingredient priced per kilogram, then an edit of its name only, a
    // refusal under its field and a delete that waits for the undo time.
    void ingredientFormWrites() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/ingredients"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ingredient_card_ing-rice")));
        shootAll(&h.window, QStringLiteral("ingredients_list"));
        runIngredientsDial(h);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ingredient_form_sheet")));
        // The spaces around the name are deliberate; the body expected below has the name without
        // them.
        fill(h.find<AppTextField>(QStringLiteral("ingredient_form_name")), QStringLiteral(" آرد نول "));
        // Typed and not saved: closing asks first.
        QVERIFY(!h.find<inv::IngredientFormSheet>(QStringLiteral("ingredient_form_sheet"))->canPop());
        auto *category = h.waitFind<AppSelectInputField>(QStringLiteral("ingredient_form_category"));
        QVERIFY(category);
        category->choose(QStringLiteral("uc-weight"));
        QTest::qWait(50); // the choice rebuilds the section on the next turn
        // The price unit at the field's start chooses another unit.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(h, QStringLiteral("ingredient_form_price_unit_brn-0001")),
                                  QStringLiteral("گرم ▾"), 5000);
        press(h.waitFind<QWidget>(QStringLiteral("ingredient_form_price_unit_brn-0001")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("search_select_dialog")));
        QCOMPARE(labelText(h, QStringLiteral("search_select_title")),
                 QStringLiteral("انتخاب واحد قیمت‌گذاری"));
        // Searching leaves only the kilogram row, so the test does not depend on the order in
        // which the units are listed.
        fill(h.find<AppTextField>(QStringLiteral("search_select_search")), QStringLiteral("کیلوگرم"));
        QWidget *kilo = nullptr;
        // The dialog is still filtering when this is first asked. `kilo` is cleared on each try so
        // that a row seen earlier and hidden since is not kept, and a count of exactly one means
        // that the filter has done its work.
        const auto oneRowShown = [&] {
            kilo = nullptr;
            int shown = 0;
            for (QWidget *row : h.window.findChildren<QWidget *>(QStringLiteral("search_select_row")))
                if (row->isVisible()) {
                    ++shown;
                    kilo = row;
                }
            return shown == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(oneRowShown(), 5000);
        press(kilo);
        // The confirm button is pressed only where it is on show; without one, the press on the
        // row has already made the choice.
        if (auto *confirm = h.find<QWidget>(QStringLiteral("search_select_confirm")); confirm && confirm->isVisible())
            press(confirm);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(h, QStringLiteral("ingredient_form_price_unit_brn-0001")),
                                  QStringLiteral("کیلوگرم ▾"), 5000);
        // The price is typed per kilogram. It is stored per gram, so 45,000 divided by 1,000 goes
        // out as 45.0.
        fill(h.find<AppTextField>(QStringLiteral("ingredient_form_price_brn-0001")), QStringLiteral("۴۵٬۰۰۰"));
        shootAll(&h.window, QStringLiteral("ingredient_form_new"));
        press(h.find<AppButton>(QStringLiteral("ingredient_form_save")));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/ingredients"), 10000, 1));
        // The wait above looks at the path, this one at the method too, so first() below has a
        // POST body to read.
        QTRY_VERIFY_WITH_TIMEOUT(
            !h.bodiesTo(QStringLiteral("/v1/vendor/ingredients"), QStringLiteral("POST")).isEmpty(), 10000);
        // The venue was not chosen in this test, yet it is sent. The price per gram goes out
        // twice, for the branch and as the ingredient's own unit_price, and both have to be
        // converted.
        QCOMPARE(h.bodiesTo(QStringLiteral("/v1/vendor/ingredients"), QStringLiteral("POST")).first(),
                 Json::parse(R"({"name": "آرد نول", "unit_category_id": "uc-weight", "venue_id": "vnu-0001",
                     "is_infinite": false, "branch_prices": [{"branch_id": "brn-0001", "unit_price": 45.0}],
                     "unit_price": 45.0})"));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ingredient_form_sheet")), 10000);
        // The sheet closing is the whole answer: no toast of its own.
        QCOMPARE(toastTexts(h), QStringList{});

        // Salt: only its name changes; its branch prices go as stored (0.4 stays 0.4).
        auto *list = h.find<inv::IngredientsListPage>(QStringLiteral("ingredients_list_page"));
        QVERIFY(list);
        list->openForm(QStringLiteral("ing-salt"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ingredient_form_sheet")));
        QCOMPARE(h.find<AppTextField>(QStringLiteral("ingredient_form_price_brn-0001"))->text(), QStringLiteral("۰٫۴"));
        shootAll(&h.window, QStringLiteral("ingredient_form_edit"));
        // The name belongs to the ingredient saved a moment ago in this same test, so the steps
        // cannot be reordered without losing the refusal.
        fill(h.find<AppTextField>(QStringLiteral("ingredient_form_name")), QStringLiteral("آرد نول")); // taken: refused
        press(h.find<AppButton>(QStringLiteral("ingredient_form_save")));
        auto *name = h.find<AppTextField>(QStringLiteral("ingredient_form_name"));
        QTRY_VERIFY_WITH_TIMEOUT(name->shownError().has_value(), 10000);
        QCOMPARE(*name->shownError(),
                 QStringLiteral("ماده اولیه‌ای با این نام وجود دارد."));
        // Typing a new name in the same sheet shows that a refused save leaves the form usable,
        // with the other values still in place.
        fill(h.find<AppTextField>(QStringLiteral("ingredient_form_name")), QStringLiteral("نمک دریا"));
        press(h.find<AppButton>(QStringLiteral("ingredient_form_save")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ingredient_form_sheet")), 10000);
        const QList<Json> puts = h.bodiesTo(QStringLiteral("/v1/vendor/ingredients/ing-salt"), QStringLiteral("PUT"));
        // The refused save and the accepted one both reached the cloud, so two requests are right;
        // only the last one is compared in full.
        QCOMPARE(puts.size(), 2);
        // Both branch prices go out, 0.4 and 0.45, though the test touched neither. Passing them
        // through a rounded or converted text would show up here as another number.
        QCOMPARE(puts.last(), Json::parse(R"({"name": "نمک دریا", "unit_category_id": "uc-weight",
                                              "is_infinite": false, "branch_prices": [
                                              {"branch_id": "brn-0001", "unit_price": 0.4},
                                              {"branch_id": "brn-0002", "unit_price": 0.45}], "unit_price": 0.4})"));

        // Delete with undo: nothing goes before the undo time ends.
        list->openForm(QStringLiteral("ing-onion"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ingredient_form_sheet")));
        press(h.find<AppButton>(QStringLiteral("ingredient_form_delete")));
        auto *confirm = h.waitFind<AppConfirmDialog>(QString());
        QVERIFY(confirm);
        press(confirm->confirmButton());
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ingredient_form_sheet")), 10000);
        // The card goes as soon as the delete is confirmed, while the request is still being held
        // back for the undo.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ingredient_card_ing-onion")), 10000);
        const QString onion = QStringLiteral("/v1/vendor/ingredients/ing-onion");
        // Time moves on the harness clock, so the test does not sit through the delay. At 5,000 ms
        // there must be no DELETE yet, and by 5,500 ms there must be one.
        h.clock.advance(std::chrono::milliseconds(5000));
        // Lets anything that came due with the clock step run first. Without this the empty log
        // below could just mean that a request was waiting its turn.
        QApplication::processEvents();
        QVERIFY(h.cloud->fake().requestsTo(onion, QStringLiteral("DELETE")).isEmpty());
        h.clock.advance(std::chrono::milliseconds(500));
        QVERIFY(h.cloud->fake().waitForRequest(onion));
        // One DELETE and no more: a delete that fired from two places would be seen here.
        QCOMPARE(int(h.cloud->fake().requestsTo(onion, QStringLiteral("DELETE")).size()), 1);
    }

    // Save waits for the picture; a new pick drops the earlier staged id.
    void pictureUpload() {
        Harness h;
        h.signIn();
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = h.dir.filePath(QStringLiteral("salt.png"));
        image.save(path);
        // One answer for each of the two picks. Both give the same file, so a different staged id
        // the second time comes from a new upload and not from a different picture.
        h.picker->answers << PickedImageFile{path} << PickedImageFile{path};
        inv::InventoryModule &module = h.root().inventoryModule();
        // The ingredient has an id, so the form edits it and saves with PUT. The lambda refers to
        // `module`, which outlives the sheet's building because it belongs to the harness.
        const std::function<QWidget *()> builder = [&] {
            inv::Ingredient salt;
            salt.id = QStringLiteral("ing-salt");
            salt.name = QStringLiteral("نمک");
            salt.unitCategoryId = QStringLiteral("uc-weight");
            return new inv::IngredientFormSheet(module.pageDeps({}, std::nullopt), salt);
        };
        QWidget *host = h.view;
        qiro::common::spawn([host, builder]() -> QCoro::Task<void> { co_await QiroBottomSheet::show(host, builder); },
                            QStringLiteral("form"));
        auto *sheet = h.waitFind<inv::IngredientFormSheet>(QStringLiteral("ingredient_form_sheet"));
        QVERIFY(sheet);
        // The box opens the chooser; the gallery gives the file.
        const auto chooseFromGallery = [&] {
            QVERIFY(QTest::qWaitFor([&] { return h.find<AppImagePickerSheet>() != nullptr; }, 5000));
            press(h.find<AppImagePickerSheet>()->galleryCard());
        };
        // Picking waits for the chooser to be answered, and it is the test that answers it, so it
        // has to be spawned; waiting for it here would block before the next line.
        qiro::common::spawn(sheet->pickPicture(), QStringLiteral("pick"));
        chooseFromGallery();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->isUploading(), 5000);
        // Saving during the upload would send the form without the picture's id, so the button
        // stays off until the upload has ended.
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isUploading(), 10000);
        QVERIFY(sheet->stagedUploadId().has_value());
        QVERIFY(sheet->saveButton()->isEnabled());
        const QString first = *sheet->stagedUploadId();
        qiro::common::spawn(sheet->pickPicture(), QStringLiteral("pick again"));
        // With a picture on show the chooser also offers its removal.
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppImagePickerSheet>() != nullptr; }, 5000));
        QVERIFY(h.find<AppImagePickerSheet>()->removeButton());
        press(h.find<AppImagePickerSheet>()->galleryCard());
        QTRY_VERIFY_WITH_TIMEOUT(sheet->isUploading(), 5000);
        // The first id is dropped when the second upload starts, not when it ends. In between
        // there is no id, so the replaced picture cannot be sent.
        QVERIFY(!sheet->stagedUploadId().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isUploading(), 10000);
        const QString second = *sheet->stagedUploadId();
        QVERIFY(second != first);
        press(sheet->saveButton());
        const QString salt = QStringLiteral("/v1/vendor/ingredients/ing-salt");
        QTRY_VERIFY_WITH_TIMEOUT(!h.bodiesTo(salt, QStringLiteral("PUT")).isEmpty(), 10000);
        // The body must carry the id from the second upload. Comparing with `second`, already
        // known to differ from `first`, rules out a form that held on to the old one.
        QCOMPARE(h.bodiesTo(salt, QStringLiteral("PUT")).first()["staged_upload_id"], Json(second.toStdString()));
        // Saved, the form closes.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<inv::IngredientFormSheet>(QStringLiteral("ingredient_form_sheet")), 10000);
    }

    // Each type has its own page, title and button; a document switched from
    // transfer back to inbound still sends the destination chosen; the picker offers
    // ingredients past the first hundred; the line's box shows the sum; the
    // save carries its key, closes and says so.
    void stockDocumentSendsItsOwnType() {
        Harness h;
        h.signIn();
        // The ingredients are added before the dashboard opens. With 120 of them, number 117 lies
        // past the first hundred, so finding it shows that the picker is not limited to one page
        // of that size.
        qiro::testkit::addStandInIngredients(*h.cloud, 120, QStringLiteral("قلم انبار "));
        QVERIFY(openDashboard(h, QStringLiteral("/inventory")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find<SpeedDialRegistrar>(QStringLiteral("inventory_speed_dial")), 10000);
        QVERIFY(runDialOption(h.find<SpeedDialRegistrar>(QStringLiteral("inventory_speed_dial")),
                              QStringLiteral("ثبت حواله و سند جدید")));
        auto *sheet = h.waitFind<inv::StockDocumentSheet>(QStringLiteral("stock_document_sheet"));
        QVERIFY(sheet);
        QCOMPARE(sheetTitle(sheet), QStringLiteral("ثبت ورود بار جدید به انبار"));
        // Nothing typed yet: nothing to save.
        QVERIFY(!sheet->isFormDirty());
        auto *save = h.find<AppButton>(QStringLiteral("stock_document_save"));
        // The same button serves all document types: its pointer is kept through the switches
        // below, and only its text changes with the type.
        QVERIFY(!save->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("ثبت و افزایش موجودی انبار"));
        press(h.waitFind<AppSelectableChip>(QStringLiteral("stock_document_type_transfer")));
        // The transfer's own page, under its own header and icon.
        QTRY_COMPARE(sheetTitle(sheet), QStringLiteral("ثبت حواله انتقال بین شعب"));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("stock_document_icon_transfer")));
        QCOMPARE(save->text(), QStringLiteral("ثبت و انتقال به شعبه مقصد"));
        // Choosing another type already counts as a change, before there are any lines.
        QVERIFY(sheet->isFormDirty());
        // A transfer to its own branch is refused before anything goes.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->ingredientsLoaded(), 10000);
        sheet->setDestination(QStringLiteral("brn-0002"));
        shootAll(&h.window, QStringLiteral("stock_document_sheet"));
        // The sheet's own back step goes to the type shown before.
        QVERIFY(sheet->popScreen());
        QTRY_COMPARE(sheet->type(), QStringLiteral("inbound"));
        QTRY_COMPARE(sheetTitle(sheet), QStringLiteral("ثبت ورود بار جدید به انبار"));
        press(h.waitFind<AppButton>(QStringLiteral("stock_document_pick_first")));
        SearchSelectDialogView *picker = nullptr;
        // The assignment sits inside the polled condition: topView gives null until the dialog is
        // up, and once the check passes `picker` points at it.
        QTRY_VERIFY_WITH_TIMEOUT((picker = SearchSelectDialog::topView(&h.window)) != nullptr, 10000);
        QCOMPARE(picker->title(), QStringLiteral("انتخاب ماده اولیه برای بارنامه"));
        picker->setSearchText(QStringLiteral("قلم انبار 117"));
        QVERIFY(picker->shownValues().contains(QStringLiteral("ing-bulk-0117")));
        picker->toggleSelection(QStringLiteral("ing-bulk-0117"));
        QTRY_COMPARE_WITH_TIMEOUT(sheet->lineCount(), 1, 10000);
        // The same ingredient again is refused; it is not offered either.
        inv::Ingredient again;
        again.id = QStringLiteral("ing-bulk-0117");
        // Adding goes past the picker here, so this checks the sheet's own guard against the same
        // ingredient twice.
        sheet->addIngredient(again);
        QCOMPARE(sheet->lineCount(), 1);
        auto *amount = h.find<AppAmountTextField>(QStringLiteral("stock_document_line_0_quantity"));
        QVERIFY(amount);
        amount->textField()->controller()->setText(QStringLiteral("۳"));
        // Spawned because the scale dialog waits for a choice that the test itself makes two steps
        // later.
        qiro::common::spawn(amount->handleScaleTap(), QStringLiteral("scale"));
        SearchSelectDialogView *scales = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((scales = SearchSelectDialog::topView(&h.window)) != nullptr, 10000);
        scales->toggleSelection(QStringLiteral("1")); // gram, kilogram, sack: by place
        // The dialog has to be gone before the cost is typed, so that the chosen scale is in place
        // when the sum is worked out.
        QTRY_VERIFY_WITH_TIMEOUT(!SearchSelectDialog::topView(&h.window), 10000);
        // The cost is typed per kilogram like the amount. With 1,000 grams to the kilogram, 20,000
        // goes out as a unit_cost of 20.0 per gram.
        fill(h.find<AppTextField>(QStringLiteral("stock_document_line_0_cost")), QStringLiteral("۲۰٬۰۰۰"));
        QTRY_COMPARE_WITH_TIMEOUT(labelText(h, QStringLiteral("stock_document_line_0_calc_text")),
                                  QStringLiteral("محاسبه نهایی در انبار: ۳ کیلوگرم = ۳٬۰۰۰ گ"), 5000);
        QVERIFY(labelText(h, QStringLiteral("stock_document_line_0_calc_total"))
                    .startsWith(QStringLiteral("ارزش کل این قلم: ")));
        // isHidden looks at the label's own flag, so the answer does not depend on whether its
        // parents are on show at the moment.
        QVERIFY(!h.find<QLabel>(QStringLiteral("stock_document_line_0_base_price"))->isHidden());
        shootAll(&h.window, QStringLiteral("stock_document_line"));
        press(save);
        const QString path = QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transfers");
        QTRY_VERIFY_WITH_TIMEOUT(!h.bodiesTo(path, QStringLiteral("POST")).isEmpty(), 10000);
        // The line keeps what was typed next to what it comes to: scale_quantity 3.0 times
        // scale_multiplier 1000.0 is quantity 3000.0 in the base unit.
        QCOMPARE(h.bodiesTo(path, QStringLiteral("POST")).first(),
                 // The destination chosen under "transfer" is still sent after the type changed.
                 Json::parse(R"({"type": "inbound", "destination_branch_id": "brn-0002",
                     "items": [{"ingredient_id": "ing-bulk-0117", "unit_scale_id": "us-kilo",
                     "scale_name": "کیلوگرم", "scale_quantity": 3.0, "scale_multiplier": 1000.0, "quantity": 3000.0,
                     "unit_cost": 20.0}]})"));
        // Only the header's presence is checked. Its value is made by the app, so the test cannot
        // know it.
        QVERIFY(!h.cloud->fake().requestsTo(path, QStringLiteral("POST")).first().header("Idempotency-Key").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("stock_document_sheet")), 10000);
    }

    // Refusals before sending, in their order.
    void stockDocumentChecks() {
        Harness h;
        h.signIn();
        QVERIFY(openDashboard(h, QStringLiteral("/inventory")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find<SpeedDialRegistrar>(QStringLiteral("inventory_speed_dial")), 10000);
        QVERIFY(runDialOption(h.find<SpeedDialRegistrar>(QStringLiteral("inventory_speed_dial")),
                              QStringLiteral("ثبت حواله و سند جدید")));
        auto *sheet = h.waitFind<inv::StockDocumentSheet>(QStringLiteral("stock_document_sheet"));
        QVERIFY(sheet);
        const QString path = QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transfers");
        sheet->setType(QStringLiteral("transfer"));
        // Each save is run to its end before the form changes again, so a request that a refusal
        // failed to stop would be in the log by the time it is read below.
        qiro::common::waitFor(sheet->save()); // no items
        sheet->addIngredient(gramIngredient(QStringLiteral("ing-rice"), QStringLiteral("برنج ایرانی")));
        // The document leaves from brn-0001, the dashboard's branch, so this makes source and
        // destination the same.
        sheet->setDestination(QStringLiteral("brn-0001"));
        qiro::common::waitFor(sheet->save()); // the source again: refused
        sheet->setDestination(QStringLiteral("brn-0002"));
        auto *amount = h.find<AppAmountTextField>(QStringLiteral("stock_document_line_0_quantity"));
        amount->textField()->controller()->setText(QStringLiteral("۰"));
        qiro::common::waitFor(sheet->save()); // not above zero
        // One look at the log covers the three refusals so far: no lines, the source as its own
        // destination, and an amount of zero.
        QVERIFY(h.bodiesTo(path, QStringLiteral("POST")).isEmpty());
        // Choosing the destination as the source clears the destination.
        sheet->setSource(QStringLiteral("brn-0002"));
        amount->textField()->controller()->setText(QStringLiteral("۲٫۵"));
        qiro::common::waitFor(sheet->save());
        QVERIFY(h.bodiesTo(path, QStringLiteral("POST")).isEmpty());
        sheet->setDestination(QStringLiteral("brn-0001"));
        qiro::common::waitFor(sheet->save());
        // The path names the source branch, which is brn-0002 by now, while the destination
        // travels in the body. With the two swapped from the start of the test, this shows that
        // both follow the form.
        const QString north = QStringLiteral("/v1/vendor/branches/brn-0002/inventory/transfers");
        QTRY_VERIFY_WITH_TIMEOUT(!h.bodiesTo(north, QStringLiteral("POST")).isEmpty(), 10000);
        const Json body = h.bodiesTo(north, QStringLiteral("POST")).first();
        QCOMPARE(body["destination_branch_id"], Json("brn-0001"));
        // Gram is the base unit, so the typed 2.5 goes out unchanged, and the Persian decimal sign
        // has been read as one.
        QCOMPARE(body["items"][0]["quantity"], Json(2.5));
    }

    // A stock document's card: its title, kind, count, value and lines.
    void transferCard_data() {
        // Columns in order: the document as the cloud sends it, whether its card starts open, the
        // title, whether it has a chip for its kind, its value, and then texts that must and must
        // not be there.
        QTest::addColumn<Json>("document");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("kindChip");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        const QStringList none;
        QTest::newRow("inbound with notes")
            << Json::parse(R"({"id": "d1", "type": "inbound", "notes": "بار صبح", "items": []})") << false
            << QStringLiteral("بار صبح") << false << QStringLiteral("فاقد قیمت")
            << QStringList{QStringLiteral("۰ قلم کالا")} << none;
        // Empty notes are treated like missing ones: the title falls back to the kind's own
        // wording and is not left blank.
        QTest::newRow("inbound with empty notes")
            << Json::parse(R"({"id": "d2", "type": "inbound", "notes": "", "items": []})") << false
            << QStringLiteral("ورود بار به انبار") << false << QStringLiteral("فاقد قیمت") << none << none;
        // The inbound row takes its notes as title; a transfer has notes here too, but where it
        // goes from and to comes first.
        QTest::newRow("transfer shows its route over notes")
            << Json::parse(R"({"id": "d3", "type": "transfer", "notes": "ارسال عصر",
                               "branch": {"id": "b1", "name": "مرکزی"},
                               "destination_branch": {"id": "b2", "name": "شمال"}, "items": []})")
            << false << QStringLiteral("مرکزی ➔ شمال") << true << QStringLiteral("فاقد قیمت") << none << none;
        // With no unit cost on any line there is nothing to add up, so the card says that it has
        // no price and leaves out the total at the foot, although the lines themselves are listed.
        QTest::newRow("three unpriced lines, open")
            << Json::parse(R"({"id": "d4", "type": "waste", "created_at": "2026-12-10T08:00:00Z", "items": [
                               {"id": "l1", "quantity": 2}, {"id": "l2", "quantity": 3}, {"id": "l3", "quantity": 4}]})")
            << true << QStringLiteral("ثبت ضایعات انبار") << true << QStringLiteral("فاقد قیمت")
            << QStringList{QStringLiteral("۳ قلم کالا"), QStringLiteral("بدون قیمت واحد"), QStringLiteral("،")}
            << QStringList{QStringLiteral("مجموع ارزش سند/حواله:")};
        // The value is 24 times 5,000, the base quantity and not the two boxes, plus 1 times 0,
        // which makes 120,000. The free line shows a price of 0; a cost of zero is a price, unlike
        // a missing one.
        QTest::newRow("a box scale and a free line, open")
            << Json::parse(R"({"id": "d5", "type": "inbound", "items": [
                               {"id": "l1", "quantity": 24, "scale_quantity": 2, "scale_name": "جعبه", "unit_cost": 5000},
                               {"id": "l2", "quantity": 1, "unit_cost": 0}]})")
            << true << QStringLiteral("ورود بار به انبار") << false << QStringLiteral("۱۲۰٬۰۰۰ تومان")
            << QStringList{QStringLiteral("۲ جعبه"), QStringLiteral("= ۲۴ "), QStringLiteral("قیمت واحد پایه: ۰ تومان"),
                           QStringLiteral("مجموع ارزش سند/حواله:")}
            << none;
        QTest::newRow("no lines, open") << Json::parse(R"({"id": "d6", "type": "dispatch", "items": []})") << true
                                        << QStringLiteral("انبار ➔ آشپزخانه/بخش مصرف") << true
                                        << QStringLiteral("فاقد قیمت")
                                        << QStringList{QStringLiteral("اقلامی برای این سند/حواله ثبت نشده است.")}
                                        << QStringList{QStringLiteral("جزئیات کامل"), QStringLiteral("،")};
    }
    void transferCard() {
        QFETCH(Json, document);
        QFETCH(bool, expanded);
        QFETCH(QString, title);
        QFETCH(bool, kindChip);
        QFETCH(QString, value);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        // Goes through the app's own parser, so absent fields such as branch, notes or costs reach
        // the card as they would from the cloud.
        const inv::InventoryTransfer t = inv::InventoryTransfer::fromJson(document);
        int toggled = 0;
        // The card has no parent widget, so the unique_ptr owns it and deletes it at the end of
        // each row.
        std::unique_ptr<QWidget> card(inv::buildTransferCard(
            t, expanded, [&] { ++toggled; }, [] {}));
        const auto text = [&](const QString &name) {
            auto *l = card->findChild<QLabel *>(name);
            return l ? l->text() : QString();
        };
        QCOMPARE(text(QStringLiteral("inventory_transfer_title_") + t.id), title);
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("inventory_transfer_kind_") + t.id) != nullptr, kindChip);
        QCOMPARE(text(QStringLiteral("inventory_transfer_value_") + t.id), value);
        const QStringList texts = textsIn(card.get());
        // A wanted text may be the start of a label or a part of one, since many labels end in a
        // figure or a unit.
        for (const QString &want : shown)
            QVERIFY2(anyStartsWith(texts, want) || texts.join(u'|').contains(want), qPrintable(want));
        // An unwanted text is compared with whole labels, so the table has to give it exactly as
        // the card would write it.
        for (const QString &never : absent)
            QVERIFY2(!texts.contains(never), qPrintable(never));
        // The lines widget exists in a closed card too, so it is its visibility within the card
        // that tells the two states apart.
        QCOMPARE(
            card->findChild<QWidget *>(QStringLiteral("inventory_transfer_lines_") + t.id)->isVisibleTo(card.get()),
            expanded);
        card->resize(600, 400);
        auto *head = card->findChild<QWidget *>(QStringLiteral("inventory_transfer_head_") + t.id);
        QTest::mouseClick(head, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(toggled, 1);
    }

    // A card opens and closes in place: the chevron turns and the lines grow
    // and fade over their times, and the page is only told the new state.
    void cardsOpenInPlace() {
        // The clock is set up before the card so that the card's animations run on it, and time
        // then moves only when settle is called.
        AnimationTestClock clock;
        const inv::InventoryTransfer t = inv::InventoryTransfer::fromJson(
            Json::parse(R"({"id": "d9", "type": "inbound", "items": [{"id": "l1", "quantity": 2},
                                                                  {"id": "l2", "quantity": 3}]})"));
        int toggled = 0;
        std::unique_ptr<QWidget> card(inv::buildTransferCard(
            t, false, [&] { ++toggled; }, [] {}));
        card->resize(600, 400);
        // Unlike transferCard, this test really shows the card: it asks isVisible, which needs a
        // shown window.
        card->show();
        QApplication::processEvents();
        auto *head = card->findChild<QWidget *>(QStringLiteral("inventory_transfer_head_d9"));
        auto *lines = card->findChild<QWidget *>(QStringLiteral("inventory_transfer_lines_d9"));
        // The head can hold other icons, such as the kind's; the chevron is the last of them.
        auto *chevron = head->findChildren<inv::InventoryIcon *>().last();
        QVERIFY(!lines->isVisible());
        QTest::mouseClick(head, Qt::LeftButton, {}, QPoint(5, 5));
        // The card opens by itself. The callback only counts here and does not rebuild anything,
        // and the lines are visible all the same.
        QCOMPARE(toggled, 1);
        QVERIFY(lines->isVisible());
        // Part way through, at 112 ms: the chevron must be somewhere between 0 and 180 degrees and
        // the lines lower than their full height. A card that jumped to its end state would fail
        // both.
        clock.settle(112);
        QVERIFY2(chevron->angle() > 0 && chevron->angle() < 180, qPrintable(QString::number(chevron->angle())));
        QVERIFY(lines->maximumHeight() < lines->sizeHint().height());
        clock.settle(200);
        QCOMPARE(chevron->angle(), 180.0);
        QVERIFY(chevron->turned());
        QVERIFY(lines->isVisible());
        // The height limit used for growing is lifted at the end. Were it left at the measured
        // height, lines that need more room later would be cut off.
        QCOMPARE(lines->maximumHeight(), QWIDGETSIZE_MAX);
        QTest::mouseClick(head, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(toggled, 2);
        // The lines can only be hidden once they have shrunk; hiding them on the click would cut
        // the movement short.
        QVERIFY(lines->isVisible()); // shrinking, not gone yet
        clock.settle(300);
        QVERIFY(!lines->isVisible());
        QCOMPARE(chevron->angle(), 0.0);
    }

    // A sign reads first in a right-to-left line: on the number's right, not
    // between the number and its unit ("میلی‌لیتر ۱۰۰۰-" read the sign last).
    void signsReadFirst_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("digits");
        QTest::addColumn<bool>("first");
        // The left-to-right marks around the sign put it between number and unit.
        QTest::newRow("marked left to right")
            << QStringLiteral("\u200E-۹۴۰\u200E میلی‌لیتر") << 3 << false;
        QTest::newRow("stock row deficit")
            << inv::quantityWithUnit(-1000, QStringLiteral("میلی‌لیتر")) << 4 << true;
        // The movement's size is given as a positive number and its direction apart, so the minus
        // sign comes from the `false` and not from the value.
        QTest::newRow("movement out") << inv::signedQuantityWithUnit(940, false, QStringLiteral("میلی‌لیتر"))
                                      << 3 << true;
        QTest::newRow("movement in") << inv::signedQuantityWithUnit(2.5, true, QStringLiteral("کیلوگرم")) << 3 << true;
        QTest::newRow("locale minus") << inv::signFirst(MoneyFormatter::formatQuantity(-1000)) + QStringLiteral(" گرم")
                                      << 5 << true;
    }
    void signsReadFirst() {
        QFETCH(QString, text);
        QFETCH(int, digits);
        QFETCH(bool, first);
        // Looks for a hyphen, a plus or the true minus sign U+2212, since the texts come from
        // different formatters. The first match is the sign, and the characters after it are
        // measured as the number.
        const int signAt = int(text.indexOf(QRegularExpression(QStringLiteral("[-+\u2212]"))));
        QVERIFY2(signAt >= 0, qPrintable(text));
        QVERIFY2(signReadsFirst(text, signAt, digits) == first, qPrintable(text));
        // The magnitude keeps its Persian digits.
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[0-9]"))));
    }

    // A ledger event's card: one movement compact, several with totals and rows.
    void transactionCard_data() {
        QTest::addColumn<Json>("transactions");
        QTest::addColumn<bool>("boxIn");
        QTest::addColumn<bool>("boxOut");
        QTest::addColumn<QStringList>("shown");
        const Json gram = Json::parse(R"({"id": "ing-salt", "name": "نمک", "unit_category": {"id": "uc-weight",
            "name": "وزن", "scales": [{"id": "us-gram", "name": "گرم", "symbol": "g", "multiplier": 1, "is_base": true}]}})");
        // The ingredient is put into the set-up by the next line rather than written inside it,
        // which keeps the nested unit category out of this text.
        Json setup = Json::parse(R"([{"id": "t1", "type": "price_setup", "is_price_setup": true, "quantity_delta": 0,
            "unit_price_snapshot": 120000, "reference_type": "initial_setup"}])");
        setup[0]["ingredient"] = gram;
        // A price set-up moves no stock, its delta being 0, yet it gets the incoming box, because
        // its price is what there is to show.
        QTest::newRow("price set-up, single")
            << setup << true << false
            << QStringList{QStringLiteral("قیمت واحد ثبت شده: ۱۲۰٬۰۰۰ تومان / "), QStringLiteral("ثبت قیمت اولیه")};
        // Totals are kept by direction: 2 times 15,000 is 30,000 coming back and 1 times 10,000 is
        // 10,000 going out as waste. The order number in the title, 57, comes from the notes and
        // not from the reference id 7.
        QTest::newRow("cancelled order, both ways")
            << Json::parse(R"([{"id": "t2", "type": "reversal", "quantity_delta": 2, "unit_price_snapshot": 15000,
                                "reference_type": "order", "reference_id": "7", "notes": "Order 57"},
                               {"id": "t3", "type": "waste", "quantity_delta": -1, "unit_price_snapshot": 10000,
                                "reference_type": "order", "reference_id": "7"}])")
            << true << true
            << QStringList{QStringLiteral("لغو سفارش شماره ۵۷"), QStringLiteral("۲ قلم ماده اولیه"),
                           QStringLiteral("۳۰٬۰۰۰ تومان"), QStringLiteral("۱۰٬۰۰۰ تومان")};
        // Without prices there is nothing to total, so neither box is made. Without notes the
        // title has no order number, and a movement without an ingredient still gets a row, under
        // a general name.
        QTest::newRow("no prices, no totals")
            << Json::parse(R"([{"id": "t4", "type": "consumption", "quantity_delta": -2, "reference_type": "order",
                                "reference_id": "8"},
                               {"id": "t5", "type": "consumption", "quantity_delta": -3, "reference_type": "order",
                                "reference_id": "8"}])")
            << false << false << QStringList{QStringLiteral("مصرف سفارش"), QStringLiteral("ماده ناشناخته")};
        // A delta of 0 has no sign of its own, so the row's minus has to come from the type being
        // waste. Only the outgoing box appears, as both movements are losses.
        QTest::newRow("waste of nothing stays a movement in a row")
            << Json::parse(R"([{"id": "t6", "type": "waste", "quantity_delta": 0, "unit_price_snapshot": 500,
                                "reference_type": "order", "reference_id": "9"},
                               {"id": "t7", "type": "waste", "quantity_delta": -1, "unit_price_snapshot": 500,
                                "reference_type": "order", "reference_id": "9"}])")
            << false << true << QStringList{QStringLiteral("\u200F-۰"), QStringLiteral("ضایعات سفارش")};
    }
    void transactionCard() {
        QFETCH(Json, transactions);
        QFETCH(bool, boxIn);
        QFETCH(bool, boxOut);
        QFETCH(QStringList, shown);
        std::vector<inv::InventoryTransaction> list;
        for (const Json &j : transactions)
            list.push_back(inv::InventoryTransaction::fromJson(j));
        const auto groups = inv::InventoryTransactionGroup::fromTransactionsList(list);
        // The movements of each row share their reference, so they must fall into one group.
        // front() below relies on there being one.
        QCOMPARE(int(groups.size()), 1);
        // Built open, so that the member rows count as visible for textsIn.
        std::unique_ptr<QWidget> card(inv::buildTransactionGroupCard(groups.front(), true, [] {}));
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("inventory_summary_in")) != nullptr, boxIn);
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("inventory_summary_out")) != nullptr, boxOut);
        const QString all = textsIn(card.get()).join(u'|');
        for (const QString &want : shown)
            QVERIFY2(all.contains(want), qPrintable(want + QStringLiteral(" in ") + all));
        // A single movement has nothing to open.
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("inventory_group_members_") + groups.front().groupKey) !=
                     nullptr,
                 groups.front().isMultiItem());
    }

    void wasteGrades_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("grade");
        QTest::newRow("5") << 5.0 << QStringLiteral("بازدهی بهینه (عالی)");
        // The limits are inclusive: 5 is still the best grade and 15 still the middle one, while
        // 15.1 is already the worst.
        QTest::newRow("15") << 15.0 << QStringLiteral("نیاز به پایش (متوسط)");
        QTest::newRow("15.1") << 15.1 << QStringLiteral("ضایعات بالا (بحرانی)");
        // Comparisons with NaN are false, so a ratio that could not be worked out falls through to
        // the worst grade and does not pass for a good one.
        QTest::newRow("not a number") << std::nan("") << QStringLiteral("ضایعات بالا (بحرانی)");
    }
    void wasteGrades() {
        QFETCH(double, ratio);
        QFETCH(QString, grade);
        QCOMPARE(inv::wasteGrade(ratio).text, grade);
    }

    // Ten days keep the last seven; the axis tops out a fifth above the largest value, 120 at least.
    void trendKeepsAWeek() {
        std::vector<inv::InventoryTrendPoint> ten;
        // Days are padded to two digits, as dates in this form are. The one large value, 500 on
        // the tenth day, is put in the waste column, so the axis has to look at both series.
        for (int d = 1; d <= 10; ++d)
            ten.push_back({QStringLiteral("2026-12-%1").arg(d, 2, 10, QLatin1Char('0')), 50.0, d == 10 ? 500.0 : 0});
        const auto kept = inv::keptTrendPoints(ten);
        QCOMPARE(int(kept.size()), 7);
        QCOMPARE(kept.front().date, QStringLiteral("2026-12-04"));
        // Leaves out the last point. The largest value is then 50, a fifth more is 60, and the
        // lower limit of 120 takes over. With the last point back, 500 and a fifth make 600.
        QCOMPARE(inv::trendAxisTop({kept.begin(), kept.end() - 1}), 120.0);
        QCOMPARE(inv::trendAxisTop(kept), 600.0);
    }

    // The edit form's two screens, its unchanged state, the venue, and what an edit sends.
    void ingredientFormScreens() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/ingredients"));
        auto *list = h.waitFind<inv::IngredientsListPage>(QStringLiteral("ingredients_list_page"));
        QVERIFY(list);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ingredient_card_ing-salt")));
        // The second argument opens the form on screen 1, the figures, instead of on the fields.
        list->openForm(QStringLiteral("ing-salt"), 1);
        auto *sheet = h.waitFind<inv::IngredientFormSheet>(QStringLiteral("ingredient_form_sheet"));
        QVERIFY(sheet);
        QCOMPARE(sheet->activeScreen(), 1);
        QVERIFY(h.waitFind<EntityMetricView>(QStringLiteral("ingredient_form_metrics")));
        shootAll(&h.window, QStringLiteral("ingredient_form_stats"));
        sheet->showScreen(0);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ingredient_form_name")));
        // Moving between the screens builds the fields, and filling them with the stored values
        // must not count as typing.
        QVERIFY(!sheet->isFormDirty());
        QVERIFY(!sheet->saveButton()->isEnabled());
        // A price typed and erased again is no change.
        auto *price = h.find<AppTextField>(QStringLiteral("ingredient_form_price_brn-0001"));
        const QString shown = price->text();
        price->controller()->setText(shown + QStringLiteral("۵"));
        QVERIFY(sheet->isFormDirty());
        // The form compares with what it started from. A flag set at the first key press would
        // stay set here and leave the save button on.
        price->controller()->setText(shown);
        QVERIFY(!sheet->isFormDirty());
        // With the vendor's one venue there is no select; a saved ingredient
        // without a venue is not given one behind the user's back.
        auto *venues = h.find<VenueSelectorField>(QStringLiteral("ingredient_form_venues"));
        QVERIFY(venues);
        QVERIFY(!venues->select());
        // Gives a field that settles a moment later the time to do so; a venue filled in on its
        // own would make the form dirty only then.
        QTest::qWait(50);
        QVERIFY(!sheet->isFormDirty());
        price->controller()->setText(shown + QStringLiteral("۵"));
        QVERIFY(sheet->isFormDirty());
        QVERIFY(!sheet->canPop());
        press(sheet->saveButton());
        const QString salt = QStringLiteral("/v1/vendor/ingredients/ing-salt");
        QTRY_VERIFY_WITH_TIMEOUT(!h.bodiesTo(salt, QStringLiteral("PUT")).isEmpty(), 10000);
        // Saving a change of price must not give the ingredient a venue that it did not have, so
        // the key has to be missing altogether.
        QVERIFY(!h.bodiesTo(salt, QStringLiteral("PUT")).first().contains("venue_id"));
    }

    // The venue select offers the vendor's venue list (a venue without a
    // branch too), shows a refusal under itself, and the form stays still
    // while a save runs.
    void ingredientFormVenues() {
        Harness h;
        // Added before the sign-in so that the app loads two venues. With only one there is no
        // select at all, as ingredientFormScreens checks. No branch is made for it, which is the
        // case that a list drawn from the branches would miss.
        h.cloud->db().exec("INSERT INTO venues (id, vendor_id, name) VALUES ('vnu-0002', 'ven-0001', 'انبار مرکزی');");
        h.signIn();
        h.view->router().go(QStringLiteral("/ingredients"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ingredient_card_ing-rice")));
        runIngredientsDial(h);
        auto *sheet = h.waitFind<inv::IngredientFormSheet>(QStringLiteral("ingredient_form_sheet"));
        QVERIFY(sheet);
        auto *venues = h.find<VenueSelectorField>(QStringLiteral("ingredient_form_venues"));
        QVERIFY(venues);
        QTRY_VERIFY_WITH_TIMEOUT(venues->select() != nullptr, 10000);
        QCOMPARE(venues->params().venues.size(), 2);
        venues->select()->choose(QStringLiteral("vnu-0002"));
        QTest::qWait(50);
        fill(h.find<AppTextField>(QStringLiteral("ingredient_form_name")), QStringLiteral("شکر قهوه‌ای"));
        // A save before the categories arrive stops at its own warning.
        QTRY_VERIFY_WITH_TIMEOUT(h.find<AppSelectInputField>(QStringLiteral("ingredient_form_category")) &&
                                     h.find<AppSelectInputField>(QStringLiteral("ingredient_form_category"))->value(),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->saveButton()->isEnabled(), 5000);
        const QString path = QStringLiteral("/v1/vendor/ingredients");
        // Stands for the cloud refusing the chosen venue. The select has its own error text, apart
        // from the text fields, so this way of showing a refusal needs its own check.
        h.cloud->fake().failNext(
            path, 422, 1, R"({"message": "مجموعه نامعتبر است.", "errors": {"venue_id": ["مجموعه نامعتبر است."]}})",
            QStringLiteral("POST"));
        press(sheet->saveButton());
        QTRY_VERIFY_WITH_TIMEOUT(venues->select() && venues->select()->errorText().has_value(), 10000);
        QCOMPARE(*venues->select()->errorText(), QStringLiteral("مجموعه نامعتبر است."));
        shootAll(&h.window, QStringLiteral("ingredient_form_venue_refused"));

        // Holds the answer back for 1.5 seconds, so the form can be looked at while the save is
        // still running. Without it the sheet might be closed before the checks below.
        h.cloud->fake().delayNext(path, std::chrono::milliseconds(1500), 1, QStringLiteral("POST"));
        press(sheet->saveButton());
        auto *name = h.find<AppTextField>(QStringLiteral("ingredient_form_name"));
        // Read right after the press, so the fields have to be locked as the save starts; a later
        // lock would let a user type into a form that is already on its way.
        QVERIFY(!name->isEnabled());
        QVERIFY(!venues->select()->isEnabled());
        QVERIFY(!h.find<AppTextField>(QStringLiteral("ingredient_form_price_brn-0001"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ingredient_form_sheet")), 10000);
        const QList<Json> posts = h.bodiesTo(path, QStringLiteral("POST"));
        QVERIFY(!posts.isEmpty());
        // The log also holds the refused request, so the last one is the save that went through.
        QCOMPARE(posts.last().value("venue_id", std::string()), std::string("vnu-0002"));
    }

    // Lines come and go; the document sends only those left, and an
    // ingredient made from the picker joins the document and is tracked.
    void stockDocumentLines() {
        Harness h;
        h.signIn();
        QVERIFY(openDashboard(h, QStringLiteral("/inventory")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find<SpeedDialRegistrar>(QStringLiteral("inventory_speed_dial")), 10000);
        QVERIFY(runDialOption(h.find<SpeedDialRegistrar>(QStringLiteral("inventory_speed_dial")),
                              QStringLiteral("ثبت حواله و سند جدید")));
        auto *sheet = h.waitFind<inv::StockDocumentSheet>(QStringLiteral("stock_document_sheet"));
        QVERIFY(sheet);
        // The sheet loads its ingredients by itself; lines are added and the picker opened only
        // when that has ended.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->ingredientsLoaded(), 10000);
        sheet->addIngredient(gramIngredient(QStringLiteral("ing-rice"), QStringLiteral("برنج ایرانی")));
        // Once there is a line, this button opens the picker; the empty document has another one,
        // used in stockDocumentSendsItsOwnType.
        press(h.waitFind<AppButton>(QStringLiteral("stock_document_add_line")));
        SearchSelectDialogView *picker = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picker = SearchSelectDialog::topView(&h.window)) != nullptr, 10000);
        QVERIFY(!picker->shownValues().contains(QStringLiteral("ing-rice")));
        // The search has no match to choose, and its text is handed on: the quick form below
        // starts with it as the new ingredient's name.
        picker->setSearchText(QStringLiteral("زیره سبز"));
        qiro::common::spawn(picker->handleQuickCreate(), QStringLiteral("quick create"));
        auto *quick = h.waitFind<QWidget>(QStringLiteral("ingredient_quick_sheet"));
        QVERIFY(quick);
        QCOMPARE(h.find<AppTextField>(QStringLiteral("ingredient_quick_name"))->text(), QStringLiteral("زیره سبز"));
        press(h.find<AppButton>(QStringLiteral("ingredient_quick_create")));
        QTRY_COMPARE_WITH_TIMEOUT(sheet->lineCount(), 2, 10000);
        // Removes the rice, the first line. The line that stays keeps its number, so its amount
        // field is still named with 1 and not renumbered to 0.
        press(h.find<QWidget>(QStringLiteral("stock_document_line_0_remove")));
        QCOMPARE(sheet->lineCount(), 1);
        h.find<AppAmountTextField>(QStringLiteral("stock_document_line_1_quantity"))
            ->textField()
            ->controller()
            ->setText(QStringLiteral("۲"));
        press(h.find<AppButton>(QStringLiteral("stock_document_save")));
        const QString path = QStringLiteral("/v1/vendor/branches/brn-0001/inventory/transfers");
        QTRY_VERIFY_WITH_TIMEOUT(!h.bodiesTo(path, QStringLiteral("POST")).isEmpty(), 10000);
        const Json items = h.bodiesTo(path, QStringLiteral("POST")).first()["items"];
        QCOMPARE(int(items.size()), 1);
        // The new ingredient's id is given by the cloud and not known here, so it is enough that
        // the one line left is not the removed rice.
        QVERIFY(items[0]["ingredient_id"] != Json("ing-rice"));
        // Tracked events are sent in batches, so flush pushes out what is waiting; looking at the
        // log before that could find nothing.
        qiro::common::waitFor(h.root().interactionTracker().flush());
        bool tracked = false;
        // Searches each request's whole text for the sheet's name, so the check does not depend on
        // where in the event the name stands.
        for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions")))
            tracked = tracked || QString::fromStdString(r.json().dump()).contains(QStringLiteral("quick_create_sheet"));
        QVERIFY(tracked);
    }

    // Without the inventory right a page is only its notice, named after its section, with no dial.
    void withoutTheRightOnlyTheNotice_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("dial");
        QTest::newRow("ingredients") << "/ingredients"
                                     << "مواد اولیه و انبار"
                                     << "ingredients_speed_dial";
        QTest::newRow("dashboard") << "/inventory"
                                   << "انبار و موجودی"
                                   << "inventory_speed_dial";
    }
    void withoutTheRightOnlyTheNotice() {
        QFETCH(QString, route);
        QFETCH(QString, section);
        QFETCH(QString, dial);
        Harness h;
        // Signs in as a waiter, whose stored rights do not cover the inventory.
        // analyticsNeedsItsOwnRight uses the same account after changing those rights.
        h.signInWithCode(standin::kWaiterPhone);
        h.view->router().go(route);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("unauthorized_page_view")));
        QCOMPARE(labelText(h, QStringLiteral("unauthorized_title")), UnauthorizedPageView::titleFor(section));
        // The dial is registered apart from the page's content, so the notice alone does not show
        // that it is gone. Left in place, it would still offer the writes.
        QVERIFY(!h.find<SpeedDialRegistrar>(dial));
        // Its button leads to the dashboard though the page named no way there.
        auto *back = h.find<QAbstractButton>(QStringLiteral("unauthorized_dashboard"));
        QVERIFY(back);
        back->click();
        QTRY_COMPARE(h.view->router().location(), QStringLiteral("/dashboard"));
    }

    // Each inventory route waits for the sign-in context behind its guard,
    // with a stand-in titled as the Parts give it.
    void routesStandInWhileTheContextLoads_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("loading");
        QTest::addColumn<QString>("title");
        QTest::newRow("stock") << "/inventory"
                               << "inventoryLoadingPage" << QStringLiteral("انبار");
        QTest::newRow("transactions") << "/inventory/transactions"
                                      << "inventoryLoadingPage" << QStringLiteral("انبار");
        QTest::newRow("analytics") << "/inventory/analytics"
                                   << "inventoryAnalyticsLoadingPage" << QStringLiteral("تحلیل موجودی انبار");
        QTest::newRow("ingredients") << "/ingredients"
                                     << "ingredientsLoadingPage" << QStringLiteral("مواد اولیه");
    }
    void routesStandInWhileTheContextLoads() {
        QFETCH(QString, route);
        QFETCH(QString, loading);
        QFETCH(QString, title);
        Harness h;
        h.signIn();
        h.view->router().go(route);
        // Does not use openDashboard, which waits until loading is over; here the loading page is
        // what is looked for.
        QTRY_VERIFY_WITH_TIMEOUT(h.find<QWidget>(QStringLiteral("inventoryRouteGuard")), 10000);
        // Found without a wait as soon as the guard is there. The loading page is replaced when
        // the context arrives, so a later look could miss it.
        auto *stand = h.find<QWidget>(loading);
        QVERIFY2(stand, qPrintable(loading));
        auto *heading = stand->findChild<QLabel *>(QStringLiteral("inventory_loading_title"));
        QVERIFY(heading);
        QCOMPARE(heading->text(), title);
    }

    // The analytics frame asks for the analytics right as well: a stock keeper
    // without it sees the dashboard but not the analytics.
    void analyticsNeedsItsOwnRight() {
        Harness h;
        // Written to the database before the sign-in, so that the session starts with these
        // rights: both inventory rights, but not the one for analytics.
        auto grant = h.cloud->db().prepare("UPDATE staff SET permissions = ? WHERE user_id = ?");
        grant.bind(1, QStringLiteral(R"(["inventory.view","inventory.manage"])")).bind(2, standin::kWaiterUserId);
        grant.step();
        h.signInWithCode(standin::kWaiterPhone);
        // The dashboard has to open first. It shows that the new rights work, so the refusal that
        // follows is about analytics and not about the whole section.
        QVERIFY(openDashboard(h, QStringLiteral("/inventory?branchId=brn-0001")));
        QVERIFY(!h.find<QWidget>(QStringLiteral("unauthorized_page_view")));
        h.view->router().go(QStringLiteral("/inventory/analytics?branchId=brn-0001"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("unauthorized_page_view")));
        QVERIFY(!h.find<QWidget>(QStringLiteral("inventory_analytics_capital")));
    }

    // The charts grow in on Qt's animation clock and follow the pointer: the
    // pie and the legend share one selection, the bars select a day with its
    // date and tooltip, and the velocity toggle cross-fades its lists.
    void analyticsChartsFollowThePointer() {
        AnimationTestClock clock;
        QWidget host;
        host.resize(900, 1600);
        auto *header = new QWidget;
        auto *layout = new QVBoxLayout(&host);
        layout->addWidget(inv::buildInventoryAnalyticsContent(chartFigures(10, 500), header));
        host.show();
        QApplication::processEvents();
        auto *pie = host.findChild<inv::InventoryValuePie *>();
        auto *bars = host.findChild<inv::InventoryTrendBars *>();
        auto *split = host.findChild<inv::InventorySplitBar *>();
        QVERIFY(pie && bars && split);
        // Nothing has moved yet, as the clock stands still until the first settle.
        QCOMPARE(split->weights(), std::make_pair(0, 0));
        clock.settle(100);
        QVERIFY(pie->progress() > 0 && pie->progress() < 1);
        // Mid-growth the grey filler takes the rest of the ring: no item under it.
        const QPointF c = QRectF(pie->rect()).center();
        hover(pie, c + QPointF(-46, -4));
        QCOMPARE(pie->selectedIndex(), -1);
        // Together with the first step this makes 800 ms, after which the charts stand at their
        // full size and the bar at 75 to 25, from 750 consumed and 250 wasted.
        clock.settle(700);
        QCOMPARE(pie->progress(), 1.0);
        QCOMPARE(bars->progress(), 1.0);
        QCOMPARE(split->weights(), std::make_pair(75, 25));

        // 60 % from the top clockwise is the first item, the rest the second.
        hover(pie, c + QPointF(46, 4));
        QCOMPARE(pie->selectedIndex(), 0);
        QCOMPARE(pie->centreText(), QStringLiteral("۶۰٪"));
        hover(pie, c + QPointF(-46, -4));
        QCOMPARE(pie->selectedIndex(), 1);
        hover(pie, c); // the hole
        QCOMPARE(pie->selectedIndex(), -1);
        hover(pie, c + QPointF(46, 4));
        leave(pie);
        QCOMPARE(pie->selectedIndex(), -1);
        QVERIFY(pie->centreText().isEmpty());
        auto *row = host.findChild<QWidget *>(QStringLiteral("inventory_analytics_legend_1"));
        // Pressing a legend row selects its slice and pressing it again lets go. The pie is asked
        // for the result, which shows that the two share one selection.
        press(row);
        QCOMPARE(pie->selectedIndex(), 1);
        press(row);
        QCOMPARE(pie->selectedIndex(), -1);

        // Ten days keep the last seven, the first of them at the left whatever the direction.
        QCOMPARE(bars->axisTop(), 600.0);
        auto *day = host.findChild<QLabel *>(QStringLiteral("inventory_analytics_trend_day"));
        // Ten days starting from the 10th keep the 13th to the 19th, so the left edge is the 13th.
        // That the first day stands on the left has to hold in a right-to-left app too.
        hover(bars, QPointF(10, bars->height() / 2.0));
        QCOMPARE(bars->selectedIndex(), 0);
        QVERIFY2(day->text().startsWith(QStringLiteral("تاریخ: ")), qPrintable(day->text()));
        QCOMPARE(day->text(), QStringLiteral("تاریخ: ") + AppDateFormatter::formatJalaliFullNamed(QDate(2026, 12, 13)));
        // Ten pixels from the right edge is the last day, on the right-hand one of its two bars,
        // which is the waste of 10.
        hover(bars, QPointF(bars->width() - 10, bars->height() / 2.0));
        QCOMPARE(bars->selectedIndex(), 6);
        QCOMPARE(bars->tooltipText(), QStringLiteral("ضایعات: ") + MoneyFormatter::formatPriceWithCurrency(10));
        // Seven days share the width, so the middle of the last one is at 13/14 of it. Six pixels
        // to the left of that lies its other bar, the consumption of 500.
        hover(bars, QPointF(bars->width() * 13.0 / 14 - 6, bars->height() / 2.0));
        QCOMPARE(bars->tooltipText(), QStringLiteral("مصرف: ") + MoneyFormatter::formatPriceWithCurrency(500));
        leave(bars);
        QCOMPARE(bars->selectedIndex(), -1);
        QVERIFY(bars->tooltipText().isEmpty());
        QVERIFY(day->text().isEmpty());

        // The toggle's look moves over 150 ms; the lists cross-fade over 250 ms.
        auto *fast = host.findChild<inv::VelocityToggleButton *>(QStringLiteral("inventory_analytics_fast"));
        auto *slow = host.findChild<inv::VelocityToggleButton *>(QStringLiteral("inventory_analytics_slow"));
        auto *fastList = host.findChild<QWidget *>(QStringLiteral("inventory_analytics_fast_list"));
        auto *slowList = host.findChild<QWidget *>(QStringLiteral("inventory_analytics_slow_list"));
        QCOMPARE(fast->activeness(), 1.0);
        QCOMPARE(fast->textColour(), QColor(Qt::white));
        host.findChild<QScrollArea *>()->ensureWidgetVisible(slowList);
        QApplication::processEvents();
        press(slow);
        // Both moves start rather than jump: the old list is still there, fading.
        QVERIFY(slow->isActive() && slow->activeness() < 1);
        QVERIFY(fastList->isVisible() && slowList->isVisible());
        // 300 ms is past both times, so colours and lists have reached their end.
        clock.settle(300);
        QCOMPARE(slow->activeness(), 1.0);
        QCOMPARE(fast->activeness(), 0.0);
        QCOMPARE(slow->fillColour(), ThemeContextX::warningText(AppTheme::of(slow)));
        QVERIFY(!fastList->isVisible());
        QVERIFY(slowList->isVisible());
        // chartFigures gives no slow movers, so the list shows its message for that case.
        QVERIFY(textsIn(slowList).contains(QStringLiteral("هیچ قلم کالای راکدی یافت نشد. گردش انبار مطلوب است!")));
    }

    // The trend axis never ends below 120, the palette comes round after six
    // colours, and items without value leave the value card empty.
    void chartScalesAndEmptyValueCard_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("last");
        QTest::addColumn<double>("top");
        // 80 and a fifth make 96, below the limit, so the axis ends at 120. Values take over from
        // 100 upwards, where a fifth more reaches 120.
        QTest::newRow("all below 100") << 3 << 80.0 << 120.0;
        QTest::newRow("largest 500") << 3 << 500.0 << 600.0;
    }
    void chartScalesAndEmptyValueCard() {
        QFETCH(int, days);
        QFETCH(double, last);
        QFETCH(double, top);
        // Three days are fewer than seven, so the list is kept whole and the last day's value is
        // still in it.
        inv::InventoryTrendBars bars(inv::keptTrendPoints(chartFigures(days, last).trends));
        QCOMPARE(bars.axisTop(), top);
        const ThemeData &t = AppTheme::of(&bars);
        QCOMPARE(inv::valuePaletteColour(6, t), inv::valuePaletteColour(0, t));
        // The sixth colour must differ from the first; otherwise a shorter palette could also
        // satisfy the line above.
        QVERIFY(inv::valuePaletteColour(5, t) != inv::valuePaletteColour(0, t));
        // Nothing left out: no total, an empty ring is no ring.
        inv::InventoryAnalytics none = chartFigures(days, last);
        // The items stay in the list and only their values go, so the card has to decide by the
        // total and not by whether there are items.
        for (auto &i : none.topValuableItems)
            i.totalValue = 0;
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->addWidget(inv::buildInventoryAnalyticsContent(none, new QWidget));
        QVERIFY(!host.findChild<inv::InventoryValuePie *>());
        QVERIFY(host.findChild<QWidget *>(QStringLiteral("inventory_analytics_value_empty")));
    }

    void analyticsPage() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/inventory/analytics?branchId=brn-0001"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("inventory_analytics_capital"), 15000));
        QVERIFY(h.find<QWidget>(QStringLiteral("inventory_analytics_trend_chart")));
        // The grade reads the ratio the cloud computed; the week's bars follow.
        QVERIFY(h.find<QWidget>(QStringLiteral("inventory_analytics_grade")));
        QCOMPARE(labelText(h, QStringLiteral("inventory_analytics_trend_title")), QStringLiteral("روند ۷ روز اخیر"));
        const QString rate = labelText(h, QStringLiteral("inventory_analytics_waste_rate"));
        QVERIFY(rate.startsWith(QStringLiteral("نرخ ضایعات: ")));
        // A fraction reads with the Persian decimal sign, never a Latin point or digit.
        static const QRegularExpression latin(QStringLiteral("[0-9.]"));
        QVERIFY2(!rate.contains(latin), qPrintable(rate));
        shootAll(&h.window, QStringLiteral("analytics"));
        // Fast movers first; the toggle shows the idle stock instead.
        QVERIFY(h.find<QWidget>(QStringLiteral("inventory_analytics_fast_list"))->isVisible());
        press(h.find<QWidget>(QStringLiteral("inventory_analytics_slow")));
        // The lists cross-fade in real time here, without the test clock, so the old one is still
        // visible for a moment after the press.
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("inventory_analytics_fast_list"))->isVisible());
        QVERIFY(h.find<QWidget>(QStringLiteral("inventory_analytics_slow_list"))->isVisible());
        // The consumption card with its grade and the week's bars.
        auto *trend = h.find<QWidget>(QStringLiteral("inventory_analytics_trend_chart"));
        // Walks up to the nearest scroll area around the chart and stops there, so that the chart
        // is brought into view for the screenshot. If the chart were in none, the loop would end
        // at the top without doing anything.
        for (QWidget *p = trend->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                area->ensureWidgetVisible(trend, 0, 0);
                break;
            }
        shootAll(&h.window, QStringLiteral("analytics_consumption"));
    }
};

// Makes a QApplication, which widgets need, and runs the slots above. The class is declared in a
// .cpp file, so its moc output has to be included after it.
QTEST_MAIN(InventoryPagesTest)
#include "tst_inventory_pages.moc"

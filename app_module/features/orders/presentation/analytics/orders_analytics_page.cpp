/*
 * Fetches order figures per filter selection, caches them and builds the analytics screen's body
 * from the cached result. A build asks the state for the selection's entry; the first request for
 * a selection inserts an empty entry and starts a load, and the finished load emits a signal that
 * passes through the page context and leads to another build. That second build finds the entry
 * filled and shows cards, an empty notice or an error. A refresh reloads the same entry in place.
 * The factory at the end joins the page to callbacks supplied by its host.
 */
#include "orders_analytics_page.h"

#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "features/orders/presentation/analytics/orders_analytics_cards.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/page_states.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qiro::app::orders {

namespace {
// One cache key per branch and date range. An absent branch and an empty one give the same key:
// with dates A and B both become "|A|B".
QString keyOf(const AnalyticsFilterSelection &s) {
    return s.branchId.value_or(QString()) + u'|' + s.dateFrom + u'|' + s.dateTo;
}

// Loading blocks in place of the cards, pulsing together.
QWidget *skeleton() {
    auto *group = new AppSkeletonGroup;
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);
    for (int h : {180, 210, 175, 190, 170}) {
        auto *block = new AppSkeleton(-1, h);
        block->setObjectName(QStringLiteral("analyticsSkeleton"));
        block->setMaximumWidth(1408);
        col->addWidget(block);
    }
    return group;
}
} // namespace

OrdersAnalyticsState::OrdersAnalyticsState(Loader loader, QObject *parent)
    : QObject(parent), loader_(std::move(loader)) {}

// The entry goes into the map before the load starts, so a rebuild during the load finds it and
// doesn't start another. Calling this from every build is therefore cheap.
const OrdersAnalyticsState::Entry &OrdersAnalyticsState::watch(const AnalyticsFilterSelection &selection) {
    const QString key = keyOf(selection);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        it = entries_.emplace(key, Entry{}).first;
        load(key, selection);
    }
    return it->second;
}

// Reloads only a selection that has already been watched; for an unknown key it does nothing. The
// old data or error stays in the entry until the answer replaces it, so the cards remain on view
// during a refresh.
void OrdersAnalyticsState::invalidate(const AnalyticsFilterSelection &selection) {
    const QString key = keyOf(selection);
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    it->second.loading = true;
    load(key, selection);
}

// The selection is taken by value because the task may outlive the caller's copy.
void OrdersAnalyticsState::load(const QString &key, AnalyticsFilterSelection selection) {
    QPointer<OrdersAnalyticsState> self(this);
    common::spawn(
        [self, key, selection]() -> QCoro::Task<void> {
            if (!self) co_return;
            // A copy of the loader keeps the callable alive across the await even if the state is
            // destroyed meanwhile.
            auto loader = self->loader_;
            // Starting from a fresh entry means a finished load holds either data or an error, not
            // both.
            Entry result;
            result.loading = false;
            try {
                const QString branchId = selection.branchId.value_or(QString());
                OrdersAnalytics figures = co_await loader(branchId, selection.dateFrom, selection.dateTo);
                result.data = std::move(figures);
            } catch (const std::exception &e) {
                result.error = userErrorText(e);
            }
            // The state may have been destroyed during the await, so it is checked again before
            // the map is touched.
            if (!self) co_return;
            Entry &entry = self->entries_[key];
            // A failed reload keeps nothing stale: the error is what the tab shows.
            entry = std::move(result);
            emit self->changed();
        },
        QStringLiteral("orders analytics"));
}

OrdersAnalyticsPage::OrdersAnalyticsPage(std::optional<QString> branchId, OrdersAnalyticsState::Loader loader,
                                         AnalyticsPageContext *context, InteractionTracker &tracker,
                                         common::Clock &clock, QWidget *parent)
    : QWidget(parent), state_(new OrdersAnalyticsState(std::move(loader), this)), context_(context) {
    // The page takes ownership of the context, which is then destroyed with it.
    context_->setParent(this);
    setObjectName(QStringLiteral("ordersAnalyticsPage"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    AnalyticsPageScaffold::Params p;
    p.title = QStringLiteral("درآمد و سفارش‌ها");
    p.currentPath = QStringLiteral("/orders/analytics");
    p.analyticsKey = QStringLiteral("orders_analytics");
    p.initialBranchId = std::move(branchId);
    QPointer<OrdersAnalyticsPage> self(this);
    p.onRefresh = [self](AnalyticsFilterSelection selection) -> QCoro::Task<void> {
        // Starts the reload without waiting for its answer; the new figures arrive through the
        // state's changed signal.
        if (self && selection.branchId) self->state_->invalidate(selection);
        co_return;
    };
    p.builder = [self](QWidget *, const AnalyticsFilterSelection &selection, QWidget *header) -> QWidget * {
        return self ? self->buildBody(selection, header) : new QWidget;
    };
    scaffold_ = new AnalyticsPageScaffold(std::move(p), *context_, tracker, clock);
    col->addWidget(scaffold_);
    // New figures: the frame builds the body again, as it does when what it reads changes.
    connect(state_, &OrdersAnalyticsState::changed, context_, &AnalyticsPageContext::changed);
}

QCoro::Task<void> OrdersAnalyticsPage::refresh() { co_await scaffold_->refresh(); }

// Room left under the last card: a window 899 wide gets 108, one 900 wide gets 16.
int OrdersAnalyticsPage::bottomSpace() const { return window() && window()->width() < 900 ? 108 : 16; }

void OrdersAnalyticsPage::resizeEvent(QResizeEvent *event) {
    // The spacers are found by object name, so the name here must match the one set in buildBody.
    QWidget::resizeEvent(event);
    // The body is built once per answer; the window's width may change after it.
    for (QWidget *spacer : findChildren<QWidget *>(QStringLiteral("orders_analytics_bottom_space")))
        spacer->setFixedHeight(bottomSpace());
}

QWidget *OrdersAnalyticsPage::buildBody(const AnalyticsFilterSelection &selection, QWidget *header) {
    QList<QWidget *> sections;
    // Returns before watch, so nothing is loaded until there is a branch.
    if (!selection.branchId || selection.branchId->isEmpty()) {
        sections << new EmptyStateView(QStringLiteral("شعبه‌ای یافت نشد"),
                                       QStringLiteral("لطفاً ابتدا یک شعبه برای این مجموعه ایجاد کنید."),
                                       AppIcon::storefront);
        return AnalyticsPageScaffold::scrollBody(header, sections);
    }
    const auto &entry = state_->watch(selection);
    // Neither is set only before the first answer. The loading flag isn't consulted here, so a
    // refresh doesn't bring the skeleton back.
    if (!entry.data && !entry.error) {
        sections << skeleton();
    } else if (entry.error) {
        // A refresh after a failure keeps the failure in view until its answer.
        sections << new EmptyStateView(QStringLiteral("خطا در دریافت اطلاعات"), *entry.error, AppIcon::errorOutline);
    } else if (entry.data && entry.data->summary.totalOrders == 0) {
        sections << new EmptyStateView(
            QStringLiteral("داده‌ای وجود ندارد"),
            QStringLiteral("در بازه زمانی انتخاب‌شده سفارشی ثبت نشده است."),
            AppIcon::receiptLong);
    } else if (entry.data) {
        const OrdersAnalytics &a = *entry.data;
        sections << revenueKpiSummaryCard(a.summary);
        if (!a.dailyRevenue.empty()) {
            sections << dailyRevenueLineChart(a.dailyRevenue, a.isWeekly());
            sections << ordersCountBarChart(a.dailyRevenue, a.isWeekly());
        }
        if (!a.fulfillmentBreakdown.empty() || !a.sourceBreakdown.empty()) {
            auto *row = new QWidget;
            const bool both = !a.fulfillmentBreakdown.empty() && !a.sourceBreakdown.empty();
            // Side by side only when both charts exist and the page is at least 700 wide at build
            // time; at 699 they stack. Equal stretch gives them equal shares.
            QBoxLayout *layout = both && width() >= 700 ? static_cast<QBoxLayout *>(new QHBoxLayout(row))
                                                        : static_cast<QBoxLayout *>(new QVBoxLayout(row));
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(AppSpacing::md);
            if (!a.fulfillmentBreakdown.empty()) layout->addWidget(fulfillmentPieChart(a.fulfillmentBreakdown), 1);
            if (!a.sourceBreakdown.empty()) layout->addWidget(orderSourcePieChart(a.sourceBreakdown), 1);
            sections << row;
        }
        if (!a.topItems.empty()) sections << topSellingItemsCard(a.topItems);
        if (!a.hourlyDistribution.empty()) sections << hourlyHeatmapCard(a.hourlyDistribution);
        // The card is null when no point has an average above zero, and a null must not reach the
        // section list.
        if (QWidget *aov = aovTrendCard(a.aovTrend)) sections << aov;
    }
    auto *spacer = new QWidget;
    spacer->setObjectName(QStringLiteral("orders_analytics_bottom_space"));
    spacer->setFixedHeight(bottomSpace());
    sections << spacer;
    return AnalyticsPageScaffold::scrollBody(header, sections, 12);
}

} // namespace qiro::app::orders

#include "features/orders/presentation/analytics/orders_analytics_route.h"

namespace qiro::app::orders {

// The context starts without a parent and is handed to the page, which owns it from then on.
QWidget *createOrdersAnalyticsPage(OrdersAnalyticsRouteDeps deps, std::function<void()> *branchesChanged) {
    auto *context = new FunctionAnalyticsContext;
    context->canViewModule = deps.canView;
    // The callback is captured by copy since deps ends with this function. Without one, the result
    // is an empty list that counts as loaded data.
    context->branches = [list = deps.branches] {
        QList<BranchLookupItem> out;
        if (list)
            for (const AnalyticsBranch &b : list())
                out << BranchLookupItem{b.id, b.name, b.venueId, b.venueName};
        return AsyncValue<QList<BranchLookupItem>>::data(out);
    };
    context->offline = deps.offline;
    context->go = deps.go;
    auto *page = new OrdersAnalyticsPage(deps.branchId, deps.load, context, deps.tracker, deps.clock);
    // The host may pass null if it has no branch changes to report. Otherwise it receives a
    // function it can still call after the page is gone: the guard is then null and the call does
    // nothing.
    if (branchesChanged) {
        QPointer<FunctionAnalyticsContext> guard(context);
        *branchesChanged = [guard] {
            if (guard) guard->notify();
        };
    }
    return page;
}

} // namespace qiro::app::orders

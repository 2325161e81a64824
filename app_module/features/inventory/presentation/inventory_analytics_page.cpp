#include "features/inventory/presentation/inventory_analytics_page.h"

#include "common/async/clock.h"
#include "core/theme/app_typography.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/inventory_state.h"
#include "shared/components/analytics_page_scaffold.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <set>

namespace qiro::app::inventory {

namespace {

// The analytics page's view of the app.
class InventoryAnalyticsContext : public AnalyticsPageContext {
public:
    std::function<bool(const QString &)> canViewModule;
    std::function<QList<InventoryBranch>()> branches;
    std::function<bool()> offline;
    std::function<void(const QString &)> go;

    bool canView(const QString &code) const override { return !canViewModule || canViewModule(code); }
    AsyncValue<QList<BranchLookupItem>> branchesLookup() const override {
        QList<BranchLookupItem> out;
        if (branches)
            for (const InventoryBranch &b : branches()) {
                BranchLookupItem item;
                item.id = b.id;
                item.name = b.name;
                out << item;
            }
        return AsyncValue<QList<BranchLookupItem>>::data(out);
    }
    bool isOffline() const override { return offline && offline(); }
    void showOperationSidebar(QWidget *, const QString &) override {
        if (go) go(QStringLiteral("/inventory"));
    }
    void openSettings() override {
        if (go) go(QStringLiteral("/settings"));
    }
    void goBack(const QString &fallback) override {
        if (go) go(fallback);
    }
    void goToDashboard() override {
        if (go) go(QStringLiteral("/dashboard"));
    }
    void notify() { emit changed(); }
};

QChartView *chartView(QChart *chart, const ThemeData &theme, int height) {
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setLabelColor(theme.colors.onSurface);
    chart->legend()->setFont(AppTypography::font(11));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(height);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    view->setLayoutDirection(Qt::LeftToRight); // axes read left to right; labels stay Persian
    return view;
}

AppCard *analyticsCard(const QString &name, const QString &title, const QString &subtitle) {
    auto *card = new AppCard(nullptr, {16, 14, 16, 14});
    card->setObjectName(name);
    QVBoxLayout *v = card->contentLayout();
    v->setSpacing(8);
    v->addWidget(invLabel(title, AppTypography::font(15, 700)));
    if (!subtitle.isEmpty()) v->addWidget(invLabel(subtitle, AppTypography::font(12), roles::onSurfaceVariant));
    return card;
}

QString percentText(double value) { return persianDigits(QString::number(value, 'f', 1)) + QStringLiteral("٪"); }

void styleAxis(QAbstractAxis *axis, const ThemeData &theme) {
    axis->setLabelsColor(theme.colors.onSurfaceVariant);
    axis->setLabelsFont(AppTypography::figures(10));
    axis->setGridLineColor(theme.dividerColor);
    axis->setLinePenColor(theme.dividerColor);
}

} // namespace

QWidget *buildInventoryAnalyticsContent(const InventoryAnalytics &a, QWidget *header) {
    const ThemeData &theme = AppTheme::of(header);
    QList<QWidget *> sections;
    const InventoryKpiSummary &s = a.summary;

    // Capital and health.
    AppCard *capital = analyticsCard(QStringLiteral("inventory_analytics_capital"), QStringLiteral("ارزش سرمایه انبار"),
                                     QStringLiteral("مجموع بهای اقلام موجود در انبار"));
    auto *cv = capital->contentLayout();
    auto *value = invLabel(MoneyFormatter::formatPrice(s.totalInventoryValue) + QStringLiteral(" تومان"),
                           AppTypography::figures(24, 800), [](const ThemeData &t) { return t.colors.primary; });
    value->setObjectName(QStringLiteral("inventory_analytics_total_value"));
    cv->addWidget(value);
    cv->addWidget(invLabel(persianDigits(QString::number(s.totalItemsCount)) + QStringLiteral(" قلم کالا"),
                           AppTypography::figures(12), roles::onSurfaceVariant));
    auto *health = new QHBoxLayout;
    health->addWidget(new AppStatusChip(persianDigits(QString::number(s.inStockItemsCount)) + QStringLiteral(" موجود"),
                                        AppStatusChipType::success, AppIcon::checkCircleOutline));
    health->addWidget(new AppStatusChip(
        persianDigits(QString::number(s.outOfStockItemsCount)) + QStringLiteral(" اتمام"),
        s.outOfStockItemsCount > 0 ? AppStatusChipType::warning : AppStatusChipType::neutral, AppIcon::minusCircle));
    health->addWidget(new AppStatusChip(
        persianDigits(QString::number(s.deficitItemsCount)) + QStringLiteral(" دارای کسری"),
        s.deficitItemsCount > 0 ? AppStatusChipType::error : AppStatusChipType::neutral, AppIcon::warningRounded));
    health->addStretch();
    cv->addLayout(health);
    sections << capital;

    // The period's flows.
    auto *flows = new QWidget;
    auto *fl = new QHBoxLayout(flows);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(12);
    AppCard *consumption =
        analyticsCard(QStringLiteral("inventory_analytics_consumption"), QStringLiteral("مصرف دوره"), {});
    consumption->contentLayout()->addWidget(
        new AppStatusChip(QStringLiteral("سفارش‌ها"), AppStatusChipType::info));
    consumption->contentLayout()->addWidget(
        invLabel(MoneyFormatter::formatPrice(s.periodConsumptionValue) + QStringLiteral(" تومان"),
                 AppTypography::figures(18, 700)));
    AppCard *waste = analyticsCard(QStringLiteral("inventory_analytics_waste"), QStringLiteral("ضایعات دوره"), {});
    auto *ratio =
        new AppStatusChip(percentText(s.wasteToConsumptionRatio) + QStringLiteral(" نرخ"),
                          s.wasteToConsumptionRatio > 10 ? AppStatusChipType::error : AppStatusChipType::warning);
    ratio->setObjectName(QStringLiteral("inventory_analytics_waste_ratio"));
    waste->contentLayout()->addWidget(ratio);
    waste->contentLayout()->addWidget(invLabel(
        MoneyFormatter::formatPrice(s.periodWasteValue) + QStringLiteral(" تومان"), AppTypography::figures(18, 700)));
    fl->addWidget(consumption, 1);
    fl->addWidget(waste, 1);
    sections << flows;

    // Value shares.
    AppCard *shares = analyticsCard(QStringLiteral("inventory_analytics_value_chart"), QStringLiteral("سهم ارزش اقلام"),
                                    QStringLiteral("اقلامی که بیشترین ارزش انبار را دارند"));
    if (a.topValuableItems.empty()) {
        shares->contentLayout()->addWidget(invLabel(QStringLiteral("هنوز کالایی با ارزش در انبار نیست."),
                                                    AppTypography::font(13), roles::onSurfaceVariant));
    } else {
        auto *pie = new QPieSeries;
        pie->setHoleSize(0.45);
        for (const InventoryValuableItem &i : a.topValuableItems) {
            QPieSlice *slice = pie->append(i.name + QStringLiteral(" ") + percentText(i.sharePercentage), i.totalValue);
            slice->setLabelVisible(false);
        }
        auto *chart = new QChart;
        chart->addSeries(pie);
        chart->legend()->setAlignment(Qt::AlignBottom);
        shares->contentLayout()->addWidget(chartView(chart, theme, 240));
    }
    sections << shares;

    // Consumption against waste, per day.
    AppCard *trend =
        analyticsCard(QStringLiteral("inventory_analytics_trend_chart"), QStringLiteral("مصرف در برابر ضایعات"),
                      QStringLiteral("ارزش مصرف و ضایعات در هر روز (تومان)"));
    if (!a.trends.empty()) {
        auto *use = new QLineSeries;
        use->setName(QStringLiteral("مصرف"));
        auto *lost = new QLineSeries;
        lost->setName(QStringLiteral("ضایعات"));
        double top = 1;
        QDateTime first, last;
        for (const InventoryTrendPoint &p : a.trends) {
            const QDateTime day = QDate::fromString(p.date, Qt::ISODate).startOfDay();
            if (!day.isValid()) continue;
            if (!first.isValid()) first = day;
            last = day;
            use->append(double(day.toMSecsSinceEpoch()), p.consumptionValue);
            lost->append(double(day.toMSecsSinceEpoch()), p.wasteValue);
            top = std::max({top, p.consumptionValue, p.wasteValue});
        }
        use->setPen(QPen(toneForeground(MovementTone::blue, theme), 2));
        lost->setPen(QPen(toneForeground(MovementTone::red, theme), 2));
        auto *chart = new QChart;
        chart->addSeries(use);
        chart->addSeries(lost);
        auto *x = new QDateTimeAxis;
        x->setFormat(QStringLiteral("MM/dd"));
        x->setRange(first, last.isValid() ? last : first.addDays(1));
        x->setTickCount(std::min<int>(8, std::max<int>(2, int(a.trends.size()))));
        auto *y = new QValueAxis;
        y->setRange(0, top * 1.1);
        y->setLabelFormat(QStringLiteral("%.0f"));
        styleAxis(x, theme);
        styleAxis(y, theme);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        for (QLineSeries *series : {use, lost}) {
            series->attachAxis(x);
            series->attachAxis(y);
        }
        chart->legend()->setAlignment(Qt::AlignTop);
        trend->contentLayout()->addWidget(chartView(chart, theme, 260));
    }
    sections << trend;

    // Fast and slow movers.
    AppCard *velocity =
        analyticsCard(QStringLiteral("inventory_analytics_velocity"), QStringLiteral("سرعت گردش کالا"),
                      QStringLiteral("پرمصرف‌ترین و کم‌گردش‌ترین اقلام دوره"));
    auto *vv = velocity->contentLayout();
    if (a.fastMovingItems.empty() && a.slowMovingItems.empty()) {
        vv->addWidget(invLabel(QStringLiteral("در این دوره گردشی ثبت نشده است."), AppTypography::font(13),
                               roles::onSurfaceVariant));
    } else {
        if (!a.fastMovingItems.empty()) {
            auto *set = new QBarSet(QStringLiteral("ارزش مصرف (تومان)"));
            set->setColor(toneForeground(MovementTone::blue, theme));
            QStringList names;
            double top = 1;
            for (auto it = a.fastMovingItems.rbegin(); it != a.fastMovingItems.rend(); ++it) {
                *set << it->totalCost;
                names << it->name;
                top = std::max(top, it->totalCost);
            }
            auto *series = new QHorizontalBarSeries;
            series->append(set);
            auto *chart = new QChart;
            chart->addSeries(series);
            auto *cats = new QBarCategoryAxis;
            cats->append(names);
            auto *values = new QValueAxis;
            values->setRange(0, top * 1.1);
            values->setLabelFormat(QStringLiteral("%.0f"));
            styleAxis(cats, theme);
            cats->setLabelsFont(AppTypography::font(11));
            styleAxis(values, theme);
            chart->addAxis(cats, Qt::AlignLeft);
            chart->addAxis(values, Qt::AlignBottom);
            series->attachAxis(cats);
            series->attachAxis(values);
            chart->legend()->hide();
            vv->addWidget(chartView(chart, theme, 40 + 34 * int(names.size())));
        }
        if (!a.slowMovingItems.empty()) {
            vv->addWidget(invLabel(QStringLiteral("کم‌گردش‌ها"), AppTypography::font(13, 600)));
            for (const InventorySlowMovingItem &i : a.slowMovingItems)
                vv->addWidget(invLabel(i.name + QStringLiteral(": ") + quantityWithUnit(i.quantityOnHand, i.unit) +
                                           QStringLiteral(" · ") + MoneyFormatter::formatPrice(i.totalValue) +
                                           QStringLiteral(" تومان"),
                                       AppTypography::figures(12), roles::onSurfaceVariant));
        }
    }
    sections << velocity;
    return AnalyticsPageScaffold::scrollBody(header, sections);
}

QWidget *createInventoryAnalyticsPage(InventoryAnalyticsRouteDeps deps, std::function<void()> *branchesChanged) {
    auto *context = new InventoryAnalyticsContext;
    const InventoryPageDeps page = deps.page;
    context->canViewModule = [page](const QString &code) {
        return code == QLatin1String("analytics") ? page.canView() : true;
    };
    context->branches = page.branches;
    context->offline = deps.offline;
    context->go = deps.go;
    InventoryState *state = &deps.page.state;
    AnalyticsPageScaffold::Params p;
    p.title = QStringLiteral("تحلیل موجودی انبار");
    p.currentPath = QStringLiteral("/inventory/analytics");
    p.analyticsKey = QStringLiteral("inventory_analytics");
    p.initialBranchId = deps.branchId;
    p.onRefresh = [state](AnalyticsFilterSelection sel) -> QCoro::Task<void> {
        if (sel.branchId) state->analytics({*sel.branchId, sel.dateFrom, sel.dateTo}).invalidate();
        co_return;
    };
    QPointer<InventoryAnalyticsContext> notifyContext(context);
    auto watched = std::make_shared<std::set<AnalyticsKey>>();
    p.builder = [state, notifyContext, watched](QWidget *, const AnalyticsFilterSelection &sel,
                                                QWidget *header) -> QWidget * {
        if (!sel.branchId || sel.branchId->isEmpty()) {
            auto *empty = new EmptyStateView(QStringLiteral("شعبه‌ای یافت نشد"),
                                             QStringLiteral("لطفاً ابتدا یک شعبه برای این مجموعه ایجاد کنید."),
                                             AppIcon::storefront);
            return AnalyticsPageScaffold::scrollBody(header, {empty});
        }
        AnalyticsState &result = state->analytics({*sel.branchId, sel.dateFrom, sel.dateTo});
        // The body is built again when this key's result moves.
        const AnalyticsKey watchedKey{*sel.branchId, sel.dateFrom, sel.dateTo};
        if (notifyContext && watched->insert(watchedKey).second)
            QObject::connect(&result, &StateBase::changed, notifyContext, [notifyContext] {
                if (notifyContext) notifyContext->notify();
            });
        result.ensureLoaded();
        if (const InventoryAnalytics *value = result.valueOrNull())
            return buildInventoryAnalyticsContent(*value, header);
        if (sel.isOffline)
            return AnalyticsPageScaffold::scrollBody(
                header, {new EmptyStateView(QStringLiteral("عدم اتصال به اینترنت"),
                                            QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."),
                                            AppIcon::cloudOff)});
        if (result.state().hasError()) {
            const AnalyticsKey key{*sel.branchId, sel.dateFrom, sel.dateTo};
            return AnalyticsPageScaffold::scrollBody(
                header,
                {new EmptyStateView(QStringLiteral("خطا در بارگذاری تحلیل انبار"),
                                    QStringLiteral("امکان برقراری ارتباط با سرور برای دریافت تحلیل موجودی وجود ندارد."),
                                    AppIcon::errorOutline, QStringLiteral("تلاش مجدد"),
                                    [state, key] { state->analytics(key).invalidate(); })});
        }
        auto *loading = new SectionLoadingView();
        loading->setObjectName(QStringLiteral("inventory_analytics_loading"));
        return AnalyticsPageScaffold::scrollBody(header, {loading});
    };
    auto *scaffold = new AnalyticsPageScaffold(std::move(p), *context, *deps.page.tracker, *deps.page.clock);
    scaffold->setObjectName(QStringLiteral("inventory_analytics_page"));
    context->setParent(scaffold);
    // Each arrival of a result builds the body again through the context's change.
    QPointer<InventoryAnalyticsContext> guard(context);
    if (branchesChanged)
        *branchesChanged = [guard] {
            if (guard) guard->notify();
        };
    return scaffold;
}

} // namespace qiro::app::inventory

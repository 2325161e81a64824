/*
 * Frames an analytics page with a header of branch and period chips, a body from the caller's
 * builder and pull to refresh. The chosen branch and day count live in branchId_ and days_;
 * rebuild() turns them into selection_, then makes a new header and body from it. A chip tap or a
 * change signal from the page context leads back to rebuild(), so the widgets are replaced rather
 * than updated. Without the view permission, a refusal view takes the place of header and body.
 */
#include "shared/components/analytics_page_scaffold.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "common/async/clock.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_responsive_container.h"
#include "shared/responsive/qiro_scroll_controller.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// Each value is the number of days subtracted from today and also the figure on its chip.
constexpr int kPeriods[] = {7, 30, 90};

// Completes at once, so the refresh indicator still gets a task to await when the page has no
// onRefresh.
QCoro::Task<void> nothingToRefresh() { co_return; }

// The viewport is left unfilled so that the background drawn in paintEvent() shows through. A
// horizontal area hides both bars; a vertical one keeps its vertical bar.
QScrollArea *plainScrollArea(Qt::Orientation orientation) {
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    if (orientation == Qt::Vertical) {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return area;
}

} // namespace

// ---- Selection ----------------------------------------------------------------------

QString AnalyticsFilterSelection::formatDay(const QDate &day) {
    // Month and day are padded to two digits, so 5 March 2024 gives 2024-03-05. An invalid QDate
    // reports zeros and gives 0-00-00.
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// The range ends today and starts the given number of days earlier: with today 2024-03-10 and 7
// days it runs from 2024-03-03 to 2024-03-10.
AnalyticsFilterSelection AnalyticsFilterSelection::make(std::optional<QString> branchId, const QDate &today, int days,
                                                        bool offline) {
    AnalyticsFilterSelection s;
    s.branchId = std::move(branchId);
    s.dateFrom = formatDay(today.addDays(-days));
    s.dateTo = formatDay(today);
    s.isOffline = offline;
    return s;
}

// ---- Scaffold -----------------------------------------------------------------------

AnalyticsPageScaffold::AnalyticsPageScaffold(Params params, AnalyticsPageContext &context, InteractionTracker &tracker,
                                             common::Clock &clock, QWidget *parent)
    : QWidget(parent), p_(std::move(params)), ctx_(context), tracker_(tracker), clock_(clock) {
    setObjectName(QStringLiteral("analytics_page_scaffold"));
    branchId_ = p_.initialBranchId;

    // selection_ is read when a refresh starts, not when the callback is made, so a refresh uses
    // the filters of the latest rebuild. The indicator must exist before the first rebuild(),
    // which sets its child.
    indicator_ = new QiroRefreshIndicator(
        [this]() -> QCoro::Task<void> {
            if (!p_.onRefresh) return nothingToRefresh();
            return p_.onRefresh(selection_);
        },
        this);
    indicator_->setDisplacement(44);
    indicator_->setStrokeWidth(2.6);
    indicator_->setEdgeOffset(0);
    safeZone_ = new StatusBarSafeZone(this);

    connect(&ctx_, &AnalyticsPageContext::changed, this, [this] {
        dependenciesChanged();
        rebuild();
    });
    // The first pass is run by hand; later ones come from the context's changed signal.
    dependenciesChanged();
    rebuild();
}

QDate AnalyticsPageScaffold::today() const { return clock_.now().toLocalTime().date(); }

// Records the page view once per scaffold, however often the context changes. The flag is set
// before the timer is queued, so a second change before it fires adds no second record. The branch
// is reported as "all" while branchId_ is empty, even though rebuild() then shows the first
// branch.
void AnalyticsPageScaffold::dependenciesChanged() {
    if (viewRecorded_) return;
    viewRecorded_ = true;
    // After the first build, and only while the page still exists.
    QTimer::singleShot(0, this,
                       [this] { tracker_.trackView(branchId_.value_or(QStringLiteral("all")), p_.analyticsKey); });
}

QString AnalyticsPageScaffold::periodLabel(int days) {
    return MoneyFormatter::convertEnglishToPersianNumbers(QString::number(days)) + QStringLiteral(" روز");
}

// Uses the same today() and days_ as the selection made in rebuild(), so the text and the queried
// range have to change together.
QString AnalyticsPageScaffold::rangeText() const {
    const QDate end = today();
    return AppDateFormatter::formatJalaliMonthDay(QVariant::fromValue(end.addDays(-days_))) + QStringLiteral(" تا ") +
           AppDateFormatter::formatJalaliMonthDay(QVariant::fromValue(end));
}

// Derives the whole page from the context, branchId_ and days_. The order matters: selection_ is
// set before buildHeader(), whose branch chips compare against it, and the header exists before
// the builder that places it.
void AnalyticsPageScaffold::rebuild() {
    ++builds_;
    if (!ctx_.canView(QStringLiteral("analytics"))) {
        indicator_->setChild(nullptr);
        indicator_->hide();
        // With no header, branchChips() and periodChips() return empty lists while access is
        // refused.
        header_ = nullptr;
        // Repeated rebuilds without permission keep the existing refusal view.
        if (!unauthorized_) {
            unauthorized_ = new UnauthorizedPageView(
                p_.title, [this] { ctx_.goToDashboard(); }, this);
            unauthorized_->setGeometry(rect());
            unauthorized_->show();
        }
        safeZone_->raise();
        return;
    }
    if (unauthorized_) {
        // deleteLater() only acts once control returns to the event loop, so the view is hidden
        // now to keep it off the restored page.
        unauthorized_->hide();
        unauthorized_->deleteLater();
        unauthorized_ = nullptr;
    }

    const auto lookup = ctx_.branchesLookup();
    // While the lookup holds no data the list is empty: the header has no branch chips, and the
    // selection carries branchId_ as it is, possibly unset.
    const QList<BranchLookupItem> branches = lookup.isData() ? lookup.value() : QList<BranchLookupItem>{};
    std::optional<QString> branch = branchId_;
    // The fallback stays local and is not written to branchId_, so until the user picks a branch,
    // each rebuild takes the first one of the current list.
    if (!branch && !branches.isEmpty()) branch = branches.first().id;
    selection_ = AnalyticsFilterSelection::make(branch, today(), days_, ctx_.isOffline());

    QWidget *header = buildHeader(branches);
    header_ = header;
    // The builder receives the header and has to place it in the body it returns. With no builder,
    // or a null result, the header alone goes into a plain scrolling body.
    QWidget *body = p_.builder ? p_.builder(this, selection_, header) : nullptr;
    if (!body) body = scrollBody(header, {});
    indicator_->setChild(body);
    indicator_->setGeometry(rect());
    indicator_->show();
    // The indicator was just shown again with a new child, so the strip is put back on top of it.
    safeZone_->raise();
}

QWidget *AnalyticsPageScaffold::buildHeader(const QList<BranchLookupItem> &branches) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("analytics_header_content"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, AppSpacing::sm);
    col->setSpacing(AppSpacing::sm);

    AppPageHeaderTopBar::Params bar;
    bar.title = p_.title;
    bar.leadingType = AppPageHeaderLeadingType::automatic;
    bar.onMenu = [this] { showDomainSidebar(); };
    bar.showThemeToggle = false;
    bar.showSettingsAction = true;
    bar.applyTopSafeArea = false;
    bar.insets = QMargins(16, 0, 16, 0);
    bar.location = p_.currentPath;
    bar.onSettings = [this] { ctx_.openSettings(); };
    bar.onDefaultBack = [this](const QString &fallback) { ctx_.goBack(fallback); };
    col->addWidget(new AppPageHeaderTopBar(std::move(bar)));

    // With a single branch there is nothing to choose, so the chip row is left out.
    if (branches.size() > 1) {
        auto *area = plainScrollArea(Qt::Horizontal);
        area->setObjectName(QStringLiteral("analytics_branch_chips"));
        area->setFixedHeight(38);
        auto *row = new QWidget;
        row->setAutoFillBackground(false);
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(AppSpacing::insets(AppSpacing::lg, 0));
        rl->setSpacing(AppSpacing::sm);
        for (const auto &b : branches) {
            auto *chip = new AppSelectableChip(b.name, selection_.branchId == b.id, row);
            chip->setObjectName(QStringLiteral("analytics_branch_") + b.id);
            chip->setIcon(AppIcon::storefront);
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // the row scrolls instead of squeezing
            // Copied because the callback outlives the loop variable.
            const QString id = b.id;
            chip->setOnSelected([this, id](bool wanted) {
                // A tap that would deselect the chip is ignored, so a branch cannot be switched
                // off, only replaced by another.
                if (wanted) selectBranch(id);
            });
            rl->addWidget(chip);
        }
        rl->addStretch(1);
        area->setWidget(row);
        row->setAutoFillBackground(false);
        col->addWidget(area);
    }

    auto *periodRow = new QWidget;
    periodRow->setObjectName(QStringLiteral("analytics_period_row"));
    auto *pl = new QHBoxLayout(periodRow);
    pl->setContentsMargins(AppSpacing::insets(AppSpacing::lg, 0));
    pl->setSpacing(AppSpacing::sm);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(AppSpacing::xxs);
    auto *caption = new ThemedLabel(QStringLiteral("بازه زمانی:"), AppTypography::font(14, 700), roles::onSurface);
    labels->addWidget(caption);
    auto *range = new ThemedLabel(rangeText(), AppTypography::figures(13, 500), roles::primary);
    range->setObjectName(QStringLiteral("analytics_range_text"));
    labels->addWidget(range);
    pl->addLayout(labels);
    pl->addStretch(1);
    for (int d : kPeriods) {
        auto *chip = new AppSelectableChip(periodLabel(d), d == days_, periodRow);
        chip->setObjectName(QStringLiteral("analytics_period_%1").arg(d));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The flag is ignored because selectDaysRange() already returns early for the current
        // period.
        chip->setOnSelected([this, d](bool) { selectDaysRange(d); });
        pl->addWidget(chip);
    }
    col->addWidget(periodRow);

    AppPageHeader::Params hp;
    // The top bar is already part of the custom content, so the header's own one gets no leading
    // button.
    hp.topBar.leadingType = AppPageHeaderLeadingType::none;
    hp.customContent = content;
    auto *header = new AppPageHeader(std::move(hp));
    // scrollBody() wraps its sections with the same maximum width, which keeps them in line with
    // the header.
    auto *section = new AppResponsiveContainer(header, kHeaderMaxWidth);
    section->setObjectName(QStringLiteral("analytics_header"));
    return section;
}

// Stacks the header and the sections in one scroll area, and the layouts take over the widgets
// passed in. A null header or an empty section list is skipped; the final stretch keeps short
// content at the top.
QWidget *AnalyticsPageScaffold::scrollBody(QWidget *header, const QList<QWidget *> &sections, int spacing) {
    auto *area = plainScrollArea(Qt::Vertical);
    area->setObjectName(QStringLiteral("analytics_body"));
    auto *host = new QWidget;
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, AppSpacing::lg);
    col->setSpacing(0);
    if (header) col->addWidget(header);
    if (!sections.isEmpty()) {
        auto *inner = new QWidget;
        auto *il = new QVBoxLayout(inner);
        il->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg, 0);
        il->setSpacing(spacing);
        for (QWidget *s : sections)
            il->addWidget(s);
        col->addWidget(new AppResponsiveContainer(inner, kHeaderMaxWidth));
    }
    col->addStretch(1);
    area->setWidget(host);
    host->setAutoFillBackground(false); // setWidget turns it on
    new QiroScrollController(area);
    return area;
}

// days_ changes before rebuild() because the selection, the range text and the chip states are all
// derived from it. Choosing 30 days is tracked as "30d" under the page's key with "_range" added.
void AnalyticsPageScaffold::selectDaysRange(int days) {
    if (days == days_) return;
    days_ = days;
    rebuild();
    tracker_.trackClick(QStringLiteral("%1d").arg(days), p_.analyticsKey + QStringLiteral("_range"));
}

void AnalyticsPageScaffold::selectBranch(const QString &branchId) {
    // Compares with the branch in effect, not with branchId_: choosing the first branch while it
    // is only the fallback changes nothing and leaves branchId_ unset.
    if (selection_.branchId == branchId) return;
    branchId_ = branchId;
    rebuild();
    tracker_.trackClick(branchId, p_.analyticsKey + QStringLiteral("_branch"));
}

void AnalyticsPageScaffold::showDomainSidebar() { ctx_.showOperationSidebar(this, p_.currentPath); }

// Goes through the indicator, so a refresh from code runs the same callback as a pull.
QCoro::Task<void> AnalyticsPageScaffold::refresh() { return indicator_->refresh(); }

QList<AppSelectableChip *> AnalyticsPageScaffold::branchChips() const {
    QList<AppSelectableChip *> out;
    if (!header_) return out;
    // Both chip kinds share one type and differ only by object name prefix, so renaming them in
    // buildHeader() would empty these lists.
    for (auto *c : header_->findChildren<AppSelectableChip *>())
        if (c->objectName().startsWith(QLatin1String("analytics_branch_"))) out.append(c);
    return out;
}

QList<AppSelectableChip *> AnalyticsPageScaffold::periodChips() const {
    QList<AppSelectableChip *> out;
    if (!header_) return out;
    for (auto *c : header_->findChildren<AppSelectableChip *>())
        if (c->objectName().startsWith(QLatin1String("analytics_period_"))) out.append(c);
    return out;
}

// These children are in no layout, so their geometry has to follow the page here. The strip takes
// the new width but keeps its own height.
void AnalyticsPageScaffold::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    indicator_->setGeometry(rect());
    if (unauthorized_) unauthorized_->setGeometry(rect());
    safeZone_->setGeometry(0, 0, width(), safeZone_->height());
}

void AnalyticsPageScaffold::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

} // namespace qiro::app

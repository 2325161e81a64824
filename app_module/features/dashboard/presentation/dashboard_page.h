#pragma once

// The page at "/dashboard": the greeting, today's graded vitals and the
// orders, finance and stock cards of the selected branch (for a role that may
// see analytics), the catalog launchpad while the catalog is empty, waiter
// mode's launch card, the catalog and location shortcuts and the feedback
// banner. It paints from the summary already held and rebuilds when the
// vendor context, the connection or the width class changes; new figures of
// the summary go into the cards already shown, unless they change which cards
// are shown.
// After onboarding it queues the welcome sheet; otherwise it tells the
// tutorial it was shown, and again when today's analytics cards arrive.

#include "features/dashboard/presentation/simulation_card.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qiro::app {
class AppServices;
class QiroRefreshIndicator;
struct ShellHooks;
} // namespace qiro::app

namespace qiro::app::dashboard {

class DashboardSummaries;
class TodayFinanceCard;
class TodayInventoryQuickCard;
class TodayOrdersStatusGrid;
class TodayPendingOrdersBanner;
class TodayVitalCarousel;

struct DashboardPageDeps {
    AppServices &app;
    DashboardSummaries &summaries;
    // Sets the orders list's filter to a status (none: any) and the branch before opening it.
    std::function<void(std::optional<QString> status, std::optional<QString> branchId)> filterOrders;
    std::shared_ptr<ShellHooks> hooks;
    std::optional<QString> location;
    bool showOnboardingSuccess = false;
    // The catalog setup wizard and the menu import as sheets over the page; true on success.
    std::function<QCoro::Task<bool>(QWidget *context)> openCatalogWizard;
    std::function<QCoro::Task<bool>(QWidget *context)> openCatalogImport;
    // True the first time it is asked in a session: the welcome sheet comes once per onboarding.
    std::function<bool()> claimOnboardingWelcome;
    // The developers' card's tutorial.
    SimulationTutorial simulationTutorial;
};

class DashboardPage : public QWidget {
    Q_OBJECT
public:
    explicit DashboardPage(DashboardPageDeps deps, QWidget *parent = nullptr);
    ~DashboardPage() override;

    // Rebuilds now (the rebuilds that follow changes are queued).
    void rebuild();
    // The pull to refresh: the vendor context, the summary and the foods count; ends when they are in.
    QCoro::Task<void> refresh();
    // The launchpad's actions: the sheet, then the foods count and summary again on success.
    QCoro::Task<void> openAddCatalogWizard();
    QCoro::Task<void> openCatalogImport();
    // Queues the welcome sheet after onboarding.
    void showOnboardingSuccessSheet();
    TodayVitalCarousel *carousel() const;
    QiroRefreshIndicator *refreshIndicator() const { return pull_; }
    int rebuildCount() const { return rebuilds_; }
    // New figures put into the cards shown, without a rebuild.
    int figureUpdateCount() const { return figureUpdates_; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    // What a build lays out, from the same inputs as rebuild(): while it stays
    // the same, new figures need no new cards.
    struct Layout {
        bool offline = false;
        bool emptyCatalog = false;
        bool analytics = false;
        bool mayOrders = false;
        bool mayInventory = false;
        bool mayManageMenus = false;
        std::optional<QString> branch;
        int widthClass = -1;
        // No summary, its skeleton, its error box, its cards, or only the carousel.
        enum class Summary { none, skeleton, error, cards, carouselOnly } summary = Summary::none;
        bool carouselShown = false;
        bool pendingBanner = false;
        bool operator==(const Layout &) const = default;
    };
    Layout layoutNow();
    void scheduleRebuild();
    // The summary changed: its figures go into the cards shown when the layout stays.
    void scheduleFigures();
    void queueBuild(bool figuresOnly);
    bool updateFigures();
    void noteSummaryShown(bool loadedNow);
    void go(const QString &route);
    void afterFirstFrame();
    // The tutorial is asked only while the dashboard itself is the current route.
    bool onDashboardRoute() const;
    void reportPageView();
    QCoro::Task<void> openCatalogSheet(bool import);
    int widthClass() const;

    DashboardPageDeps d_;
    QScrollArea *scroll_ = nullptr;
    QiroRefreshIndicator *pull_ = nullptr;
    QWidget *content_ = nullptr;
    QPointer<TodayVitalCarousel> carousel_;
    QPointer<TodayPendingOrdersBanner> banner_;
    QPointer<TodayOrdersStatusGrid> grid_;
    QPointer<TodayFinanceCard> finance_;
    QPointer<TodayInventoryQuickCard> stock_;
    std::optional<Layout> built_;
    int carouselIndex_ = 0;
    int builtClass_ = -1;
    int rebuilds_ = 0;
    int figureUpdates_ = 0;
    bool queued_ = false;
    bool wholePage_ = false; // a queued build must lay the page out again
    bool stale_ = false;     // changed while not shown
    bool firstFrameDone_ = false;
    bool summaryLoaded_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::dashboard

#pragma once

// The page at "/dashboard": the greeting, today's graded vitals and the
// orders, finance and stock cards of the selected branch (for a role that may
// see analytics), the catalog launchpad while the catalog is empty, waiter
// mode's launch card, the catalog and location shortcuts and the feedback
// banner. It paints from the summary already held and rebuilds when the
// summary, the vendor context, the connection or the width class changes.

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
struct ShellHooks;
} // namespace qiro::app

namespace qiro::app::dashboard {

class DashboardSummaries;
class TodayVitalCarousel;

struct DashboardPageDeps {
    AppServices &app;
    DashboardSummaries &summaries;
    // Sets the orders list's filter to a status (none: any) and the branch before opening it.
    std::function<void(std::optional<QString> status, std::optional<QString> branchId)> filterOrders;
    std::shared_ptr<ShellHooks> hooks;
    std::optional<QString> location;
    bool showOnboardingSuccess = false;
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
    // Where the assistant's floating button stands (empty until a feature fills it).
    QWidget *assistantSlot() const { return assistantSlot_; }
    TodayVitalCarousel *carousel() const;
    int rebuildCount() const { return rebuilds_; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void scheduleRebuild();
    void go(const QString &route);
    void placeAssistant();
    int widthClass() const;

    DashboardPageDeps d_;
    QScrollArea *scroll_ = nullptr;
    QWidget *content_ = nullptr;
    QPointer<TodayVitalCarousel> carousel_;
    QWidget *assistantSlot_ = nullptr;
    int carouselIndex_ = 0;
    int builtClass_ = -1;
    int rebuilds_ = 0;
    bool queued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::dashboard

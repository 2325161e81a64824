#pragma once

// A branch's stock figures for 7, 30 or 90 days: the capital in stock and its
// health, the period's consumption and waste, and three charts (value shares,
// consumption against waste per day, fast and slow movers).

#include "features/inventory/data/inventory_models.h"
#include "features/inventory/presentation/inventory_page_deps.h"

#include <QWidget>

namespace qiro::app {
class AnalyticsPageScaffold;
}

namespace qiro::app::inventory {

struct InventoryAnalyticsRouteDeps {
    InventoryPageDeps page;
    std::optional<QString> branchId;
    std::function<bool()> offline;
    std::function<void(const QString &)> go;
};

// The page; `branchesChanged` is set to a call that tells it the branch list moved.
QWidget *createInventoryAnalyticsPage(InventoryAnalyticsRouteDeps deps, std::function<void()> *branchesChanged);

// The grade of a waste-to-consumption ratio (a percentage): its text and
// whether it reads as good (1), to watch (0) or critical (-1).
struct WasteGrade {
    QString text;
    int level = 0;
};
WasteGrade wasteGrade(double ratio);
// The last seven trend points, and the top of their value axis.
std::vector<InventoryTrendPoint> keptTrendPoints(const std::vector<InventoryTrendPoint> &points);
double trendAxisTop(const std::vector<InventoryTrendPoint> &kept);

// The figures as the page lays them out (also the benchmark's and the screenshots' body).
QWidget *buildInventoryAnalyticsContent(const InventoryAnalytics &analytics, QWidget *header);

} // namespace qiro::app::inventory

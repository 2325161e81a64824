// The waiter's floor with 300 tables and 500 open orders: the data merged
// into entries and the grid painted (target: 30 ms a refresh), and the 10 s
// clock tick, which repaints the seating timers alone.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "core/theme/app_theme.h"
#include "features/waiter/data/waiter_floor.h"
#include "features/waiter/presentation/waiter_pages.h"

using namespace qiro::app;
using namespace qiro::app::waiter;
using Json = qiro::common::json::Json;

namespace {

std::vector<tables::TableModel> benchTables(const QDateTime &now) {
    std::vector<tables::TableModel> out;
    for (int i = 1; i <= 300; ++i) {
        Json t = Json::object({{"id", "t" + std::to_string(i)},
                               {"table_number", std::to_string(i)},
                               {"capacity", 2 + i % 6},
                               {"branch_id", "b"},
                               {"table_group_id", "g" + std::to_string(i % 6)}});
        if (i % 3 == 0)
            t["active_session"] =
                Json::object({{"id", "s" + std::to_string(i)},
                              {"status", "occupied"},
                              {"occupied_seats", 1 + i % 4},
                              {"seated_at", now.addSecs(-60 * (i % 80)).toString(Qt::ISODate).toStdString()}});
        out.push_back(tables::TableModel::fromJson(t));
    }
    return out;
}

// `round` moves every bill, so each refresh shows every tile anew.
std::vector<Order> benchOrders(int round = 0) {
    std::vector<Order> out;
    for (int i = 0; i < 500; ++i) {
        Json o = Json::object(
            {{"id", "o" + std::to_string(i)},
             {"table_id", "t" + std::to_string(1 + i % 300)},
             {"status", i % 7 == 0 ? "ready" : "preparing"},
             {"fulfillment_type", "dine_in"},
             {"total", 150000 + 1000 * round},
             {"items", Json::array({Json::object({{"id", "i"}, {"food_name", "کباب"}, {"quantity", 1}})})}});
        out.push_back(Order::fromJson(o));
    }
    return out;
}

void BM_WaiterFloorRefresh(benchmark::State &state) {
    const QDateTime now = QDateTime::currentDateTime();
    const auto tablesList = benchTables(now);
    const auto ordersList = benchOrders();
    QWidget window;
    window.resize(1280, 800);
    AppTheme::apply(&window, AppTheme::light());
    auto *grid = new WaiterFloorGrid(&window);
    grid->resize(1240, 8000);
    QImage image(1240, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        std::vector<WaiterTableSession> floor = buildFloor(tablesList, ordersList);
        grid->setEntries(filterFloor(floor, WaiterFloorFilter{}), now);
        grid->resize(1240, grid->heightForWidth(1240));
        // What a refresh paints: the tiles in sight of an 800-high window.
        QPainter p(&image);
        grid->render(&p, QPoint(), QRegion(0, 0, 1240, 800));
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_WaiterFloorRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same refresh when every table's bill moved since the last one: no
// tile's picture can be reused.
void BM_WaiterFloorRefreshEveryTileNew(benchmark::State &state) {
    const QDateTime now = QDateTime::currentDateTime();
    const auto tablesList = benchTables(now);
    std::vector<std::vector<Order>> rounds;
    for (int r = 0; r < 21; ++r)
        rounds.push_back(benchOrders(r));
    QWidget window;
    window.resize(1280, 800);
    AppTheme::apply(&window, AppTheme::light());
    auto *grid = new WaiterFloorGrid(&window);
    grid->resize(1240, 8000);
    QImage image(1240, 800, QImage::Format_ARGB32_Premultiplied);
    size_t round = 0;
    for (auto _ : state) {
        std::vector<WaiterTableSession> floor = buildFloor(tablesList, rounds[round++ % rounds.size()]);
        grid->setEntries(filterFloor(floor, WaiterFloorFilter{}), now);
        grid->resize(1240, grid->heightForWidth(1240));
        QPainter p(&image);
        grid->render(&p, QPoint(), QRegion(0, 0, 1240, 800));
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_WaiterFloorRefreshEveryTileNew)->Unit(benchmark::kMillisecond)->Iterations(20);

// One tick: what the grid marks dirty is the timers' area, a small share of
// the floor; the figure is the time to paint that area.
void BM_WaiterClockTick(benchmark::State &state) {
    QDateTime now = QDateTime::currentDateTime();
    QWidget window;
    window.resize(1280, 800);
    AppTheme::apply(&window, AppTheme::light());
    auto *grid = new WaiterFloorGrid(&window);
    grid->setEntries(buildFloor(benchTables(now), benchOrders()), now);
    grid->resize(1240, grid->heightForWidth(1240));
    QImage image(1240, 800, QImage::Format_ARGB32_Premultiplied);
    QRegion timers;
    for (int i = 0; i < int(grid->entries().size()); ++i)
        if (grid->entries()[size_t(i)].hasActiveSession() && grid->timerRect(i).bottom() < 800)
            timers += grid->timerRect(i);
    for (auto _ : state) {
        now = now.addSecs(10);
        grid->tick(now);
        QPainter p(&image);
        grid->render(&p, QPoint(), timers);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["timer_area_share"] = [&] {
        qint64 area = 0;
        for (const QRect &r : timers)
            area += qint64(r.width()) * r.height();
        return double(area) / (double(grid->width()) * grid->height());
    }();
}
BENCHMARK(BM_WaiterClockTick)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Opening the app's local database file when it already caches 50,000 rows:
// the connection with its pragmas, the schema check and a first read, as the
// app does at start-up.

#include "common/sqlite/database.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/database/local_menu_tree_builder.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace qiro::app;
using qiro::common::json::Json;

namespace {

constexpr int kRows = 50000;

// 50,000 rows over the catalog and the local tables, written once.
struct CachedFile {
    QTemporaryDir dir;
    FixedAppPaths paths{dir.path(), dir.path(), dir.path()};

    CachedFile() {
        auto connection = createDatabaseConnection(paths);
        AppDatabase db(*connection);
        db.transaction([&] {
            for (int i = 0; i < kRows; ++i) {
                const QString id = QStringLiteral("row-%1").arg(i);
                switch (i % 4) {
                case 0:
                    db.insert(FoodsCompanion{.id = id,
                                             .vendorId = QStringLiteral("ven-0001"),
                                             .name = QStringLiteral("غذای %1").arg(i),
                                             .slug = id,
                                             .basePrice = QStringLiteral("125000"),
                                             .categories = std::optional<std::vector<Category>>(std::vector<Category>{
                                                 Category::fromJson(Json{{"id", "cat-1"}, {"name", "گرم"}})})});
                    break;
                case 1:
                    db.insert(CategoriesCompanion{.id = id,
                                                  .vendorId = QStringLiteral("ven-0001"),
                                                  .name = QStringLiteral("دسته %1").arg(i),
                                                  .slug = id});
                    break;
                case 2: {
                    Json order = Json::object();
                    order["id"] = id.toStdString();
                    order["status"] = "delivered";
                    order["fulfillment_type"] = "dine_in";
                    order["order_source"] = "pos_app";
                    order["placed_at"] = "2026-12-17T08:00:00Z";
                    order["items"] = Json::array({Json{{"name", "چای"}, {"quantity", 2}}});
                    db.upsertLocalOrder(order);
                    break;
                }
                default:
                    db.upsertLocalTable(
                        Json{{"id", id.toStdString()}, {"branch_id", "brn-0001"}, {"table_number", std::to_string(i)}});
                }
            }
        });
    }
};

CachedFile &cachedFile() {
    static CachedFile file;
    return file;
}

void BM_OpenWith50kCachedRows(benchmark::State &state) {
    CachedFile &file = cachedFile();
    for (auto _ : state) {
        auto connection = createDatabaseConnection(file.paths);
        AppDatabase db(*connection);
        auto st = db.database().prepare("SELECT COUNT(*) FROM sync_mutations");
        st.step();
        benchmark::DoNotOptimize(st.get<std::int64_t>(0));
    }
}
BENCHMARK(BM_OpenWith50kCachedRows)->Unit(benchmark::kMillisecond);

// The first whole-table read the offline menu needs, on a fresh opening.
void BM_OpenAndBuildMenuTree(benchmark::State &state) {
    CachedFile &file = cachedFile();
    for (auto _ : state) {
        auto connection = createDatabaseConnection(file.paths);
        AppDatabase db(*connection);
        benchmark::DoNotOptimize(buildLocalMenuTreeFromDatabase(db, QStringLiteral("ven-0001")));
    }
}
BENCHMARK(BM_OpenAndBuildMenuTree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Intake and state-transition throughput on a real agent.db file (WAL,
// synchronous FULL: every commit reaches the disk).

#include "common/json/json.h"
#include "db/database.h"
#include "db/intake.h"
#include "db/jobs.h"
#include "domain/server_print_job.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <vector>

using namespace qiro::agent;
namespace json = qiro::common::json;

namespace {

ServerPrintJob job(std::int64_t n, bool withAttempt) {
    ServerPrintJob j;
    j.id = QStringLiteral("bench-%1").arg(n);
    j.location_id = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    j.kind = QStringLiteral("kitchen_ticket");
    j.created_at = QDateTime::currentDateTimeUtc();
    j.payload = json::parseStrict(R"({"order":{"number":"A-17","items":[{"name":"Kabab","qty":2,"price":450000},
        {"name":"Doogh","qty":1,"price":60000}],"total":960000},"branch":"Tajrish"})");
    if (withAttempt) j.payload["attempt_id"] = "attempt-" + std::to_string(n);
    return j;
}

// New jobs, each with its own attempt id (the LAN route's usual case).
void BM_IntakeNewJob(benchmark::State &state) {
    QTemporaryDir dir;
    const DbPool pool = initDatabase(dir.filePath("agent.db")).pool;
    std::int64_t n = 0;
    for (auto _ : state) {
        const IntakeResult result = ingestPrintJob(pool, job(n++, true));
        benchmark::DoNotOptimize(result.created);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntakeNewJob)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same job delivered again (answered from the store, nothing written).
void BM_IntakeRepeatedDelivery(benchmark::State &state) {
    QTemporaryDir dir;
    const DbPool pool = initDatabase(dir.filePath("agent.db")).pool;
    for (std::int64_t i = 0; i < 1000; ++i)
        ingestPrintJob(pool, job(i, true));
    std::int64_t n = 0;
    for (auto _ : state) {
        const IntakeResult result = ingestPrintJob(pool, job(n++ % 1000, true));
        benchmark::DoNotOptimize(result.created);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntakeRepeatedDelivery)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One state transition with its job event and outbox row.
void BM_StateTransition(benchmark::State &state) {
    QTemporaryDir dir;
    const DbPool pool = initDatabase(dir.filePath("agent.db")).pool;
    std::vector<QUuid> ids;
    for (std::int64_t i = 0; i < 64; ++i) {
        const QUuid id = ingestPrintJob(pool, job(i, true)).job.id;
        updateJobState(pool, id, JobState::VALIDATED);
        ids.push_back(id);
    }
    json::Json body = json::Json::object();
    body["event_id"] = "e";
    body["state"] = "rendering";
    body["details"] = json::Json::object();
    std::int64_t n = 0;
    for (auto _ : state) {
        const QUuid &id = ids[static_cast<std::size_t>(n % 64)];
        const JobState target = (n / 64) % 2 == 0 ? JobState::RENDERING : JobState::VALIDATED;
        benchmark::DoNotOptimize(transitionJobState(pool, id, target, {}, body));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateTransition)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

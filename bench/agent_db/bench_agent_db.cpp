// Intake and state-transition throughput on a real agent.db file (WAL,
// synchronous FULL: every commit reaches the disk).

#include "common/json/json.h"
#include "db/database.h"
#include "db/intake.h"
#include "db/jobs.h"
#include "domain/server_print_job.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFuture>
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

// CPU time of this process's "job intake" thread so far, in ns.
double intakeThreadCpuNs() {
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "job intake") continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
        if (stat.open(QIODevice::ReadOnly)) return stat.readAll().split(' ').value(0).toDouble();
    }
    return 0;
}

// Jobs that arrive together, as fifty LAN clients send them: each group is
// stored by the intake's batcher and waited for until it is on disk. The
// store already holds a few thousand jobs, so the random keys land in an
// index of some depth. CPU time counts every thread of the process: the
// batcher's work under the writer is what a group of clients waits for.
// The file lives in memory where the machine has /dev/shm, so the figure is
// that work and not a shared disk's syncs.
void BM_IntakeBatch(benchmark::State &state) {
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/qiro-intake-bench-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/qiro-intake-bench-XXXXXX"));
    const DbPool pool = initDatabase(dir.filePath("agent.db")).pool;
    IntakeBatcher batcher(pool);
    const auto group = static_cast<std::int64_t>(state.range(0));
    std::int64_t n = 0;
    const auto storeGroup = [&] {
        std::vector<QFuture<IntakeOutcome>> pending;
        pending.reserve(static_cast<std::size_t>(group));
        for (std::int64_t i = 0; i < group; ++i)
            pending.push_back(batcher.submit(job(n++, true)));
        for (QFuture<IntakeOutcome> &f : pending)
            benchmark::DoNotOptimize(f.result().result);
    };
    while (n < 5000)
        storeGroup();
    const double before = intakeThreadCpuNs();
    for (auto _ : state)
        storeGroup();
    state.SetItemsProcessed(state.iterations() * group);
    // The batcher's own time a job: what the writer is held for.
    state.counters["batcher_us_per_job"] =
        (intakeThreadCpuNs() - before) / 1000.0 / static_cast<double>(state.iterations() * group);
}
BENCHMARK(BM_IntakeBatch)->Arg(25)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();

// Cost of the strict reader and canonical writer against plain nlohmann, and
// of the log redaction step on a typical line.

#include "common/json/json.h"
#include "common/log/log.h"

#include <benchmark/benchmark.h>

using qiro::common::json::Json;

namespace {

std::string sampleDocument(int items) {
    Json doc = Json::object();
    doc["device_id"] = "2b0c5f3e-8f7e-4c55-9d1a-6a2f0d1e9b77";
    Json jobs = Json::array();
    for (int i = 0; i < items; ++i) {
        jobs.push_back({{"id", i},
                        {"status", "queued"},
                        {"total", 125000.5 + i},
                        {"lines", {{{"name", "چای"}, {"qty", 2}}, {{"name", "Latte"}, {"qty", 1}}}}});
    }
    doc["jobs"] = std::move(jobs);
    return doc.dump();
}

void BM_ParseStrict(benchmark::State &state) {
    const std::string text = sampleDocument(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qiro::common::json::parseStrict(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseStrict)->Arg(10)->Arg(1000);

void BM_ParseNlohmann(benchmark::State &state) {
    const std::string text = sampleDocument(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseNlohmann)->Arg(10)->Arg(1000);

void BM_DumpSorted(benchmark::State &state) {
    const Json doc = Json::parse(sampleDocument(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(qiro::common::json::dumpSorted(doc));
}
BENCHMARK(BM_DumpSorted)->Arg(10)->Arg(1000);

void BM_Redact(benchmark::State &state) {
    const QString line = QStringLiteral(
        R"(POST /v1/print-agent/token/refresh body {"refresh_token":"abc.def","device_id":"x"} Authorization: Bearer eyJhbGciOi.J9)");
    for (auto _ : state)
        benchmark::DoNotOptimize(qiro::common::log::redact(line));
}
BENCHMARK(BM_Redact);

} // namespace

BENCHMARK_MAIN();

// Verifying a package reads it once as a stream; the file is made in the
// benchmark's own temporary folder and deleted at the end.

#include "common/update/file_digest.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

constexpr std::int64_t kPackageBytes = std::int64_t{300} * 1000 * 1000;

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_StreamedSha256(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("package.zip"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the package");
            return;
        }
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + (i >> 9));
        for (std::int64_t written = 0; written < kPackageBytes; written += static_cast<std::int64_t>(block.size()))
            file.write(block.data(),
                       static_cast<qint64>(std::min<std::int64_t>(kPackageBytes - written, block.size())));
    }
    const long before = peakResidentKb();
    for (auto _ : state) {
        const auto digests = qiro::common::update::digestFile(path);
        benchmark::DoNotOptimize(digests);
        if (!digests || digests->size != kPackageBytes) state.SkipWithError("digest failed");
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
    state.counters["peak_rss_mb"] = static_cast<double>(peakResidentKb()) / 1024.0;
    state.counters["rss_growth_mb"] = static_cast<double>(peakResidentKb() - before) / 1024.0;
    QFile::remove(path);
}

} // namespace

BENCHMARK(BM_StreamedSha256)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();

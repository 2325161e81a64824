// The offline queue under load: 10,000 changes queued, then drained to the
// stand-in cloud on loopback in batches. "queue_us_per_change" is what the
// queue itself costs (writing, marking, settling, id rewrites): the whole
// time less the time spent inside the pushes. "enqueue_us_per_change" is
// the part spent writing each change to the queue as it is made.

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/sync/cloud_sync_transport.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qiro::app;
using qiro::common::waitFor;

namespace {

constexpr int kChanges = 10000;

struct AlwaysOnline : CloudReachability {
    bool cloudAvailable() const override { return true; }
};

// Times the pushes of the transport it wraps.
struct TimedTransport : SyncTransport {
    explicit TimedTransport(SyncTransport &inner) : inner(inner) {}
    QString name() const override { return inner.name(); }
    bool isAvailable() const override { return inner.isAvailable(); }
    QCoro::Task<SyncBatchResult> pushBatch(std::vector<SyncMutationEnvelope> batch) override {
        QElapsedTimer t;
        t.start();
        SyncBatchResult r = co_await inner.pushBatch(std::move(batch));
        nanos += t.nsecsElapsed();
        ++pushes;
        co_return r;
    }
    SyncTransport &inner;
    qint64 nanos = 0;
    int pushes = 0;
};

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<qiro::testkit::StandInCloud> cloud;
    std::unique_ptr<CompositionRoot> root;

    Setup() {
        qiro::testkit::StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        cloud = std::make_unique<qiro::testkit::StandInCloud>(o);
        qiro::testkit::installDefaultRoutes(*cloud);
        CompositionRootOptions ro;
        ro.env = AppEnv::forBaseUrl(cloud->baseUrl().toString());
        ro.paths = std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")));
        ro.secureStorage = std::make_unique<FakeSecureStorage>();
        ro.agentStarter = [](const QString &, const QStringList &) { return true; };
        root = std::make_unique<CompositionRoot>(std::move(ro));
        waitFor(root->authController().bootstrap());
        const AuthSession session = waitFor(root->authRepository().signinWithPassword(
            qiro::testkit::standin::kOwnerPhone, qiro::testkit::standin::kOwnerPassword));
        waitFor(root->authController().setSession(session));
        root->syncService(); // the app's own engine stays idle: nothing is queued through it
    }
};

Setup *setup = nullptr;

void BM_QueueAndDrain10k(benchmark::State &state) {
    AlwaysOnline online;
    LocalDbTransport local(setup->root->appDatabase());
    CloudSyncTransport cloud(setup->root->apiClient(), online);
    TimedTransport timed(cloud);
    qiro::common::FakeClock clock;
    SyncEngine engine(SyncEngine::Deps{local, timed, timed, online, nullptr, {}, clock});
    int round = 0;
    double queueUs = 0;
    double enqueueUs = 0;
    for (auto _ : state) {
        ++round;
        timed.nanos = 0;
        timed.pushes = 0;
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < kChanges; ++i) {
            Json data = Json::object();
            data["id"] = QStringLiteral("temp_%1_%2").arg(round).arg(i).toStdString();
            data["name"] = "چای ماسالا";
            data["base_price"] = "85000";
            local.queueMutation(SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("Food"),
                                                             QStringLiteral("temp_%1_%2").arg(round).arg(i), data,
                                                             SyncStrategy::cloudFirst, SyncTargetDestination::cloud));
        }
        enqueueUs += static_cast<double>(total.nsecsElapsed()) / 1e3 / kChanges;
        waitFor(engine.triggerSync());
        const qint64 elapsed = total.nsecsElapsed();
        if (local.waitingCount() != 0) state.SkipWithError("queue not drained");
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
        queueUs += static_cast<double>(elapsed - timed.nanos) / 1e3 / kChanges;
        state.counters["pushes"] = timed.pushes;
        state.counters["push_ms"] = static_cast<double>(timed.nanos) / 1e6;
    }
    // Each change is queued in a transaction of its own (durable at once);
    // settling a batch is a few transactions for all of its changes.
    state.counters["queue_us_per_change"] = queueUs / static_cast<double>(round);
    state.counters["enqueue_us_per_change"] = enqueueUs / static_cast<double>(round);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChanges);
}
BENCHMARK(BM_QueueAndDrain10k)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Setup s;
    setup = &s;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setup = nullptr;
    return 0;
}

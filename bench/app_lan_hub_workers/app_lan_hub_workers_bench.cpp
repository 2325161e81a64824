// The signed-in station (the real composition root) serves its branch's hub
// on 127.0.0.1 with 20 workers' sockets open. Each round one worker sends an
// order; two figures per round, with the internet cut:
//   round trip: from the worker's request to the hub's answer at the worker;
//   announced:  from that request to the last of the other 19 sockets
//               hearing "new_order" (stored, numbered, announced).
// The workers live on a thread of their own, as other devices would: on the
// station's thread their reading would be timed as the hub's work.
// Reported as counters: p50 and p99 in ms of each. A second benchmark has
// all 20 send at once.
// The station's thread waits for a round in a plain event loop, as the app's
// own loop does: QTest::qWaitFor sleeps 10 ms between its passes, and the
// hub would then read each request and socket event up to 10 ms late.

#include "tests/lan/lan_hub_fixture.h"

#include "common/time/local_time_zone.h"
#include "core/networking/network_service.h"
#include "features/lan/module/lan_hub_module.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <vector>

using namespace qiro::lantest;

namespace {

constexpr int kWorkers = 20;

QByteArray orderBody(int n) {
    Json body = Json::object();
    body["client_order_id"] =
        QStringLiteral("bench-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(n).toStdString();
    body["status"] = "pending";
    body["items"] = Json::array({Json::object({{"name", "چای"}, {"unit_price", 120000}, {"quantity", 2}})});
    return QByteArray::fromStdString(body.dump());
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

// The 20 tablets: their sockets and the sender's HTTP client, on the
// workers' thread. A round is started from the benchmark's thread and its
// figures read there once `done` is set.
class Tablets : public QObject {
public:
    Tablets(QUrl hub, WorkerHeaders who) : hub_(std::move(hub)), who_(std::move(who)) {}

    void open() {
        for (int i = 0; i < kWorkers; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QUrl url = hub_;
            url.setScheme(QStringLiteral("ws"));
            url.setPath(QStringLiteral("/api/lan/ws"));
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("device_id"), QStringLiteral("tablet-%1").arg(i + 1));
            query.addQueryItem(QStringLiteral("vendor_id"), who_.vendorId);
            query.addQueryItem(QStringLiteral("branch_id"), who_.branchId);
            query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(who_.token)));
            url.setQuery(query);
            QWebSocket *s = socket.get();
            connect(s, &QWebSocket::connected, this, [this] { ++opened; });
            connect(s, &QWebSocket::textMessageReceived, this, [this, i](const QString &m) {
                if (!m.contains(QLatin1String("\"new_order\""))) return;
                if (rush_) {
                    if (++heardAll_ == kWorkers * kWorkers) {
                        allAnnouncedMs = double(timer_.nsecsElapsed()) / 1e6;
                        finishAll();
                    }
                    return;
                }
                if (i == 0) return; // the sender does not count itself
                if (++heard_ == kWorkers - 1) finishAnnounce();
            });
            s->open(url);
            sockets_.push_back(std::move(socket));
        }
        manager_ = std::make_unique<QNetworkAccessManager>();
    }

    void close() {
        sockets_.clear();
        manager_.reset();
        managers_.clear();
    }

    // Every tablet sends one order at the same moment, each on a client of
    // its own (one client opens at most six connections to a host). The
    // round ends when every answer is in and every socket heard all of them.
    void sendAll(int round) {
        rush_ = true;
        heardAll_ = 0;
        answered_ = 0;
        allReplies.clear();
        allAnnouncedMs = -1;
        failedStatus = 0;
        if (managers_.empty())
            for (int i = 0; i < kWorkers; ++i)
                managers_.push_back(std::make_unique<QNetworkAccessManager>());
        timer_.start();
        for (int i = 0; i < kWorkers; ++i) {
            QUrl url = hub_;
            url.setPath(QStringLiteral("/api/lan/orders"));
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setRawHeader("X-Qiro-Vendor-Id", who_.vendorId.toUtf8());
            request.setRawHeader("X-Qiro-Branch-Id", who_.branchId.toUtf8());
            request.setRawHeader("X-Qiro-Device-Id", QStringLiteral("tablet-%1").arg(i + 1).toUtf8());
            request.setRawHeader("Authorization", "Bearer " + who_.token.toUtf8());
            QNetworkReply *reply = managers_[std::size_t(i)]->post(request, orderBody(round * kWorkers + i));
            connect(reply, &QNetworkReply::finished, this, [this, reply] {
                allReplies.push_back(double(timer_.nsecsElapsed()) / 1e6);
                const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (code != 200 && code != 201) failedStatus = code;
                reply->readAll();
                reply->deleteLater();
                ++answered_;
                finishAll();
            });
        }
    }

    std::vector<double> allReplies;
    double allAnnouncedMs = -1;
    int failedStatus = 0;

    void send(int round) {
        rush_ = false;
        heard_ = 0;
        replyMs = announceMs = -1;
        status = 0;
        timer_.start();
        QUrl url = hub_;
        url.setPath(QStringLiteral("/api/lan/orders"));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("X-Qiro-Vendor-Id", who_.vendorId.toUtf8());
        request.setRawHeader("X-Qiro-Branch-Id", who_.branchId.toUtf8());
        request.setRawHeader("X-Qiro-Device-Id", "tablet-1");
        request.setRawHeader("Authorization", "Bearer " + who_.token.toUtf8());
        QNetworkReply *reply = manager_->post(request, orderBody(round));
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            replyMs = double(timer_.nsecsElapsed()) / 1e6;
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->readAll();
            reply->deleteLater();
            if (announceMs >= 0) finish();
        });
    }

    // Set before `send`: the station's loop that waits for the round.
    QEventLoop *waiting = nullptr;

    std::atomic<int> opened{0};
    std::atomic<bool> done{false};
    double replyMs = -1;
    double announceMs = -1;
    int status = 0;

private:
    void finishAnnounce() {
        announceMs = double(timer_.nsecsElapsed()) / 1e6;
        if (replyMs >= 0) finish();
    }

    void finish() {
        done = true;
        if (waiting) QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
    }

    void finishAll() {
        if (answered_ == kWorkers && allAnnouncedMs >= 0) finish();
    }

    QUrl hub_;
    WorkerHeaders who_;
    std::vector<std::unique_ptr<QWebSocket>> sockets_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QElapsedTimer timer_;
    int heard_ = 0;
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers_;
    bool rush_ = false;
    int heardAll_ = 0;
    int answered_ = 0;
};

// The signed-in station with the cloud cut and the 20 tablets' sockets
// open, or an error for the benchmark.
struct Sitting {
    std::unique_ptr<HubStation> station;
    QThread thread;
    std::unique_ptr<Tablets> tablets;
    QString error;

    Sitting() {
        qiro::app::lan::LanHubOptions hub = qiro::app::lan::LanHubOptions::loopbackOnly();
        hub.socketsPerPerson = kWorkers; // twenty tablets signed in as one waiter
        // The stand-in cloud on a thread of its own, as a cloud away from the station.
        station = std::make_unique<HubStation>(std::move(hub), true, std::nullopt, true);
        if (!station->waitRunning()) {
            error = QStringLiteral("the hub did not start");
            return;
        }
        const QString token = station->token(standin::kWaiterPhone, standin::kWaiterPassword);
        // The stand-in cloud shares this process: with it answering, each round
        // would also time its handling of the sync push and its realtime echo.
        // Cut after the token is vouched for, the figure is the hub's own path.
        const HubReply first =
            hubRequest(station->hubUrl(), "GET", QStringLiteral("/api/lan/orders?limit=1"), station->worker(token));
        if (first.status != 200) {
            error = QStringLiteral("the hub refused the waiter");
            return;
        }
        station->cutCloud();
        // The station notices within a ping or two that the cloud is gone (its
        // clock here is the test's, so it is asked now): from then on it queues
        // the orders' pushes instead of trying each one.
        for (int i = 0; i < 2; ++i)
            qiro::common::waitFor(station->root->networkService().checkReachability(false));
        if (station->root->networkService().cloudAvailable()) {
            error = QStringLiteral("the station still takes the cloud for reachable");
            return;
        }
        thread.start();
        tablets = std::make_unique<Tablets>(station->hubUrl(), station->worker(token));
        tablets->moveToThread(&thread);
        Tablets *t = tablets.get();
        QMetaObject::invokeMethod(t, [t] { t->open(); });
        if (!QTest::qWaitFor([t] { return t->opened == kWorkers; }, 15000))
            error = QStringLiteral("a worker's socket did not open");
    }

    ~Sitting() {
        if (tablets) {
            Tablets *t = tablets.get();
            QMetaObject::invokeMethod(
                t, [t] { t->close(); }, Qt::BlockingQueuedConnection);
        }
        thread.quit();
        thread.wait();
    }

    // Runs `start` on the tablets' thread and waits in a plain event loop
    // until the round ended (false after 5 s).
    template <class Start>
    bool round(Start start) {
        Tablets *t = tablets.get();
        t->done = false;
        QEventLoop waiting;
        QTimer::singleShot(5000, &waiting, &QEventLoop::quit);
        QMetaObject::invokeMethod(t, [t, &waiting, start] {
            t->waiting = &waiting;
            start(*t);
        });
        waiting.exec();
        QMetaObject::invokeMethod(
            t, [t] { t->waiting = nullptr; }, Qt::BlockingQueuedConnection);
        return t->done.load();
    }
};

void BM_OrderAnnouncedToNineteenWorkers(benchmark::State &state) {
    Sitting sitting;
    if (!sitting.error.isEmpty()) {
        state.SkipWithError(qPrintable(sitting.error));
        return;
    }
    Tablets &tablets = *sitting.tablets;
    std::vector<double> replies, announced;
    int round = 0;
    for (auto _ : state) {
        ++round;
        if (!sitting.round([round](Tablets &t) { t.send(round); }) ||
            (tablets.status != 200 && tablets.status != 201)) {
            state.SkipWithError(qPrintable(QStringLiteral("round %1: answer %2").arg(round).arg(tablets.status)));
            return;
        }
        replies.push_back(tablets.replyMs);
        announced.push_back(tablets.announceMs);
        state.SetIterationTime(std::max(tablets.replyMs, tablets.announceMs) / 1000.0);
    }
    state.counters["announced_p50_ms"] = percentile(announced, 0.50);
    state.counters["announced_p99_ms"] = percentile(announced, 0.99);
    state.counters["round_trip_p50_ms"] = percentile(replies, 0.50);
    state.counters["round_trip_p99_ms"] = percentile(replies, 0.99);
    state.counters["workers"] = kWorkers;
}
BENCHMARK(BM_OrderAnnouncedToNineteenWorkers)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// All 20 tablets send an order at the same moment (a rush at the tills):
// each order's round trip, and the time until every socket heard all 20.
void BM_TwentyOrdersAtOnce(benchmark::State &state) {
    Sitting sitting;
    if (!sitting.error.isEmpty()) {
        state.SkipWithError(qPrintable(sitting.error));
        return;
    }
    Tablets &tablets = *sitting.tablets;
    std::vector<double> replies, announced;
    int round = 0;
    for (auto _ : state) {
        ++round;
        if (!sitting.round([round](Tablets &t) { t.sendAll(round); }) || tablets.failedStatus != 0) {
            state.SkipWithError(qPrintable(QStringLiteral("round %1: answer %2").arg(round).arg(tablets.failedStatus)));
            return;
        }
        replies.insert(replies.end(), tablets.allReplies.begin(), tablets.allReplies.end());
        announced.push_back(tablets.allAnnouncedMs);
        state.SetIterationTime(tablets.allAnnouncedMs / 1000.0);
    }
    state.counters["all_announced_p50_ms"] = percentile(announced, 0.50);
    state.counters["all_announced_p99_ms"] = percentile(announced, 0.99);
    state.counters["round_trip_p50_ms"] = percentile(replies, 0.50);
    state.counters["round_trip_p99_ms"] = percentile(replies, 0.99);
    state.counters["workers"] = kWorkers;
}
BENCHMARK(BM_TwentyOrdersAtOnce)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // As the app's entry does: otherwise each local-time conversion stats /etc/localtime.
    qiro::common::pinLocalTimeZoneFile();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

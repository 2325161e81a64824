// A streamed reply of 20,000 characters in 2,000 pieces through the real
// client, the chat's conversation and its sheet: the UI thread's time per
// piece (goal: 2 ms, no full re-layout per piece), the typewriter's time per
// 22 ms tick, and the process's memory after each of ten replies (it should
// stay flat).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "common/async/clock.h"
#include "common/http/http_stream.h"
#include "features/assistant/data/ai_chat_repository.h"
#include "features/assistant/presentation/ai_chat_sheet.h"
#include "features/assistant/state/ai_chat_notifier.h"
#include "tests/errors/task_runner.h"
#include "tests/networking/client_fixture.h"

using namespace qiro::app;
using namespace qiro::app::assistant;
using namespace std::chrono_literals;
using qiro::common::http::HttpResponse;
using qiro::common::http::HttpStream;
using Json = qiro::common::json::Json;
using CloudRequest = qiro::common::http::HttpRequest;

namespace {

constexpr int kPieces = 2000;
constexpr int kPieceLength = 10;

// Ten characters a piece, Persian words with Markdown now and then.
QString pieceText(int i) {
    static const QStringList words = {QStringLiteral("فروش "), QStringLiteral("**ویژه** "),
                                      QStringLiteral("غذا "),  QStringLiteral("- مورد\n"),
                                      QStringLiteral("منوی "), QStringLiteral("امروز\n\n")};
    QString t;
    while (t.size() < kPieceLength)
        t += words[(i + t.size()) % words.size()];
    return t.left(kPieceLength);
}

qint64 residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLongLong() * 4;
}

void BM_StreamedReply(benchmark::State &state) {
    qiro::common::FakeClock clock;
    testing::ClientFixture f(clock);
    // Each piece is written on its own turn of the event loop.
    f.cloud.answerWith("POST", "/v1/vendor/ai/chat/stream", [](const CloudRequest &) {
        auto stream = std::make_shared<HttpStream>();
        auto next = std::make_shared<int>(0);
        auto *timer = new QTimer(stream.get());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, stream.get(), [stream, next, timer] {
            if (*next < kPieces) {
                const Json delta = {{"text", pieceText(*next).toStdString()}};
                stream->write("event: delta\ndata: " + QByteArray::fromStdString(delta.dump()) + "\n\n");
                ++*next;
                return;
            }
            timer->stop();
            stream->write("event: done\ndata: {\"conversation_id\":\"c\"}\n\n");
            stream->finish();
        });
        timer->start();
        return HttpResponse::eventStream(stream);
    });
    AiChatRepository repo(*f.client);
    AiChatNotifier chat({repo});
    // Timed from before the conversation changes to after the sheet has followed it.
    QElapsedTimer piece;
    qint64 pieceNs = 0, worstNs = 0;
    int changes = 0;
    QObject::connect(&chat, &AiChatNotifier::messagesChanged, &chat, [&] { piece.start(); });
    AiChatSheet sheet(AiChatSheetDeps{chat, AiChatViewDeps{clock, nullptr, {}}, nullptr});
    sheet.resize(760, 800);
    sheet.QWidget::show();
    QObject::connect(&chat, &AiChatNotifier::messagesChanged, &chat, [&] {
        const qint64 ns = piece.nsecsElapsed();
        pieceNs += ns;
        worstNs = std::max(worstNs, ns);
        ++changes;
    });
    QList<qint64> memory;
    qint64 tickNs = 0, ticks = 0;
    for (auto _ : state) {
        for (int reply = 0; reply < 10; ++reply) {
            auto sent = testing::start(chat.sendMessage(QStringLiteral("گزارش")));
            testing::pumpUntil([&] { return sent->done; }, 120000);
            // The typewriter catches up on the test clock; each tick renders the shown part.
            QElapsedTimer t;
            for (int i = 0; i < 400; ++i) {
                t.start();
                clock.advance(22ms);
                tickNs += t.nsecsElapsed();
                ++ticks;
            }
            QApplication::processEvents();
            chat.clearConversationWithUndo(&sheet);
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            memory << residentKb();
        }
    }
    state.counters["ui_ms_per_piece"] = changes ? pieceNs / 1e6 / changes : 0;
    state.counters["ui_ms_worst_piece"] = worstNs / 1e6;
    state.counters["typewriter_ms_per_tick"] = ticks ? tickNs / 1e6 / ticks : 0;
    state.counters["rss_kb_first_reply"] = memory.value(0);
    state.counters["rss_kb_tenth_reply"] = memory.value(9);
}
BENCHMARK(BM_StreamedReply)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

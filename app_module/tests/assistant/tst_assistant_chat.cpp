// The assistant's chat below the screen: the event-stream rules line by line,
// one answer in many chunkings through the real client, the conversation's
// outcomes (deltas, done, error, a stream that stalls or ends empty on the
// test clock) and the refresh of what the assistant changed.

#include "common/async/clock.h"
#include "common/http/http_stream.h"
#include "core/errors/app_error.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/cache_invalidation_hub.h"
#include "features/assistant/data/ai_chat_repository.h"
#include "features/assistant/data/ai_image_repository.h"
#include "features/assistant/data/ai_sse_parser.h"
#include "features/assistant/presentation/ai_before_after_slider.h"
#include "features/assistant/presentation/ai_chat_sheet.h"
#include "features/assistant/presentation/ai_chat_text.h"
#include "features/assistant/presentation/ai_chat_widgets.h"
#include "features/assistant/presentation/ai_enhance_sheet.h"
#include "features/assistant/state/ai_chat_notifier.h"
#include "shared/components/app_text_field.h"
#include "tests/errors/task_runner.h"
#include "tests/networking/client_fixture.h"

#include <QAreaSeries>
#include <QChartView>
#include <QCoro/QCoroAsyncGenerator>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include "core/theme/app_theme.h"
#include "qiro_test_paths.h"

using namespace qiro::app;
using namespace qiro::app::assistant;
using namespace qiro::app::testing;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::http::HttpResponse;
using qiro::common::http::HttpStream;
using Json = qiro::common::json::Json;
using CloudRequest = qiro::common::http::HttpRequest;

namespace {

// Events written as one short text each, so a table can name them.
QString describe(const AiSseEvent &event) {
    // A missing error code prints as "-", so a row can tell an event without a code from one with
    // an empty code. The last branch uses std::get, which throws if the variant ever holds a kind
    // not handled above it.
    if (const auto *d = std::get_if<AiSseDelta>(&event)) return QStringLiteral("delta[") + d->text + u']';
    if (const auto *e = std::get_if<AiSseError>(&event))
        return QStringLiteral("error[") + e->message + u'|' + e->code.value_or(QStringLiteral("-")) + u']';
    const auto &done = std::get<AiSseDone>(event);
    // The two-argument arg() fills %1 and %2 in one pass, then each later call takes the lowest
    // marker left: %3 gets the action count and %4 the suggestions. Swapping those two calls would
    // swap the fields. An empty done event reads "done[||0 actions|]".
    return QStringLiteral("done[%1|%2|%3 actions|%4]")
        .arg(done.conversationId, done.replyText)
        .arg(done.executedActions.size())
        .arg(done.followUpSuggestions.join(u','));
}

// One parser takes the whole list, because the event name and the collected data must carry over
// from line to line. feed() yields at most one event per line, and nothing is called after the
// last line, so a block that is still open leaves no trace in the result.
QStringList feedLines(const QStringList &lines) {
    AiSseParser parser;
    QStringList out;
    for (const QString &line : lines)
        if (auto event = parser.feed(line)) out << describe(*event);
    return out;
}

// Takes the generator by value so that it lives in this coroutine's frame; a reference to the
// caller's temporary would dangle after the first suspension. An exception raised while the stream
// is read leaves through the returned task, which is why callers look at the error before the
// value.
QCoro::Task<QStringList> collectEvents(QCoro::AsyncGenerator<AiSseEvent> events) {
    QStringList out;
    QCORO_FOREACH(const AiSseEvent &event, events) { out << describe(event); }
    co_return out;
}

// Writes the chunks one after another from the event loop, then ends the body.
HttpResponse chunkedAnswer(const QList<QByteArray> &chunks, bool finish = true) {
    // The stream is shared between the response and the timers' lambdas, so it lives at least
    // until the last timer has fired. With finish set to false no timer ends the body, and the
    // reader is left with an open stream that has gone quiet.
    auto stream = std::make_shared<HttpStream>();
    // The delays add up to keep the chunks in order and in separate turns of the event loop: three
    // chunks are written at 5, 10 and 15 ms and the body ends at 20 ms. This is real time, so
    // moving a FakeClock does not bring a chunk closer.
    int delay = 0;
    for (const QByteArray &chunk : chunks)
        QTimer::singleShot(delay += 5, stream.get(), [stream, chunk] { stream->write(chunk); });
    if (finish) QTimer::singleShot(delay + 5, stream.get(), [stream] { stream->finish(); });
    return HttpResponse::eventStream(stream);
}

// Cuts by bytes, not characters, so a piece may end inside a UTF-8 letter. The last piece may be
// shorter: ten bytes by three give 3, 3, 3 and 1. The size must be above zero or the loop does not
// advance; an empty text gives no pieces.
QList<QByteArray> splitEvery(const QByteArray &text, int size) {
    QList<QByteArray> out;
    for (qsizetype at = 0; at < text.size(); at += size)
        out << text.mid(at, size);
    return out;
}

// The cuts are byte offsets from the start of the text and must ascend, since each piece runs from
// the cut before it. Cuts 2 and 5 in eight bytes give pieces of 2, 3 and 3 bytes, one piece more
// than there are cuts.
QList<QByteArray> splitAt(const QByteArray &text, const QList<qsizetype> &cuts) {
    QList<QByteArray> out;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        out << text.mid(from, cut - from);
        from = cut;
    }
    out << text.mid(from);
    return out;
}

// One answer, CR LF line ends, words with their spaces and a Persian word.
const QByteArray kAnswer = QByteArray("event: delta\r\ndata: {\"text\":\"Hello\"}\r\n\r\n") +
                           "event: delta\r\ndata: {\"text\":\" world\"}\r\n\r\n" +
                           "event: delta\r\ndata: {\"text\":\" سلام\"}\r\n\r\n" +
                           "event: done\r\ndata: {\"conversation_id\":\"c-1\",\"reply_text\":\"\"}\r\n\r\n";

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The tests share no members: each builds its own clock, scripted cloud and widgets,
// so one can be changed or run alone without regard to the others. Time limits and animations are
// mostly driven by moving a FakeClock, while streamed bytes and the network need the real event
// loop to turn.
class TestAssistantChat : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs raw lines, already without their line ends, with the events they must yield
    // in the notation of describe(). An empty string in the list stands for the empty line that
    // closes a block.
    void parserRules_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("events");
        // The space before "world" lies inside the JSON string and has to survive, or the words of
        // a streamed reply would run together. The trimming in the next row applies to the field
        // around the JSON, not to the text within it.
        QTest::newRow("spaces kept in deltas") << QStringList{"event: delta", "data: {\"text\":\"Hello\"}",  "",
                                                              "event: delta", "data: {\"text\":\" world\"}", ""}
                                               << QStringList{"delta[Hello]", "delta[ world]"};
        // The name is recognised with spaces around the line and none after the colon. The data is
        // not JSON, and under the name delta it is then taken as the text itself, which makes the
        // trimming visible in the result.
        QTest::newRow("field values are trimmed")
            << QStringList{"  event:delta ", "data:  two spaces  ", ""} << QStringList{"delta[two spaces]"};
        // The object is cut between a key's colon and its value, where JSON allows white space, so
        // a line break put between the halves does no harm. Parsing each data line by itself would
        // find two broken objects instead.
        QTest::newRow("halves of one object join")
            << QStringList{"event: delta", "data: {\"text\":", "data: \"joined\"}", ""} << QStringList{"delta[joined]"};
        // The block with "y" has no event name but still becomes a delta, since its object has a
        // text. The last two blocks prove the reset: "not json" counts as a delta under that name,
        // and the same data after the tab line yields nothing because the name is gone.
        QTest::newRow("a line of spaces ends a block and resets the name")
            << QStringList{"event: delta", "data: {\"text\":\"x\"}", "   ", "data: {\"text\":\"y\"}", "",
                           "event: delta", "data: not json",         "\t",  "data: not json",         ""}
            << QStringList{"delta[x]", "delta[y]", "delta[not json]"};
        QTest::newRow("two data lines join with a line break")
            << QStringList{"event: delta", "data: first", "data: second", ""} << QStringList{"delta[first\nsecond]"};
        QTest::newRow("plain text without an event name is dropped")
            << QStringList{"data: not json", ""} << QStringList{};
        // The first empty line closes a block that has gathered no data, and such a block must not
        // produce an empty event. The delta after it shows that the skipped fields leave nothing
        // behind in the parser.
        QTest::newRow("comments and ids emit nothing")
            << QStringList{": keep-alive", "id: 7", "retry: 10", "", "event: delta", "data: {\"text\":\"x\"}", ""}
            << QStringList{"delta[x]"};
        QTest::newRow("done with an empty object")
            << QStringList{"event: done", "data: {}", ""} << QStringList{"done[||0 actions|]"};
        // For a block without a name the object's keys decide, and text is looked at before
        // reply_text. The first object holds both and gives the delta "a"; the second holds the
        // reply alone and gives a done event with "b".
        QTest::newRow("default event: text is a delta, reply_text a done")
            << QStringList{"data: {\"text\":\"a\",\"reply_text\":\"b\"}", "", "data: {\"reply_text\":\"b\"}", ""}
            << QStringList{"delta[a]", "done[|b|0 actions|]"};
        // Without a message the event carries the general Persian error text, while the code is
        // passed on unchanged, so the user has something to read and the caller can still tell the
        // cases apart.
        QTest::newRow("error with a code only") << QStringList{"event: error", "data: {\"code\":\"quota\"}", ""}
                                                << QStringList{"error[خطا در پردازش هوش مصنوعی.|quota]"};
        // A null executed_actions counts as missing, so tool_results is read in its place. Of its
        // two entries the bare 3 is no object and is skipped, which leaves one action. In the
        // suggestions the number 1 is kept as the text "1", hence "1,x".
        QTest::newRow("done reads tool_results and follow-ups")
            << QStringList{"event: done",
                           "data: {\"executed_actions\":null,\"tool_results\":[{\"tool\":\"create_food\"},3],"
                           "\"follow_up_suggestions\":[1,\"x\"]}",
                           ""}
            << QStringList{"done[||1 actions|1,x]"};
        // An event is given out by the empty line that ends its block, not by its data line. Text
        // cut off before that line is therefore not passed on half read.
        QTest::newRow("a block left open is dropped")
            << QStringList{"event: delta", "data: {\"text\":\"x\"}"} << QStringList{};
    }
    void parserRules() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, events);
        QCOMPARE(feedLines(lines), events);
    }

    // Each row carries the same bytes and must lead to the same events; what differs is where the
    // network would have cut them. The offsets are searched for rather than written down, so they
    // stay right when the answer's text changes.
    void chunkings_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        const qsizetype crlf = kAnswer.indexOf("\r\n") + 1;      // between CR and LF
        // The offset points to the second byte of a Persian letter, which UTF-8 writes in two.
        // Decoding each chunk by itself would turn both halves into replacement characters; the
        // bytes have to be put together before they are decoded.
        const qsizetype letter = kAnswer.indexOf("سلام") + 1;    // inside a two-byte letter
        // The four bytes found are CR LF CR LF, and three past their start is the place between
        // the last CR and its LF. A reader that took the lone CR and the later LF for two line
        // ends would see one empty line too many.
        const qsizetype blank = kAnswer.indexOf("\r\n\r\n") + 3; // inside the empty line
        QTest::newRow("whole") << QList<QByteArray>{kAnswer};
        QTest::newRow("a byte at a time") << splitEvery(kAnswer, 1);
        QTest::newRow("three bytes") << splitEvery(kAnswer, 3);
        QTest::newRow("CR and LF apart") << splitAt(kAnswer, {crlf});
        QTest::newRow("inside a letter") << splitAt(kAnswer, {letter});
        // The cuts ascend because the first empty line comes before the Persian word. They give
        // four pieces, the third of which is a single byte: the second half of a letter.
        QTest::newRow("inside the empty line") << splitAt(kAnswer, {blank, letter, letter + 1});
    }
    void chunkings() {
        QFETCH(QList<QByteArray>, chunks);
        FakeClock clock;
        ClientFixture f(clock);
        // The handler keeps its own copy of the chunks because it runs later, when the request
        // reaches the scripted cloud. It builds a new stream for each request, so a finished body
        // is not handed out twice.
        f.cloud.answerWith("POST", "/v1/vendor/ai/chat/stream",
                           [chunks](const CloudRequest &) { return chunkedAnswer(chunks); });
        AiChatRepository repo(*f.client);
        auto events = start(collectEvents(repo.streamMessage(QStringLiteral("hi"), std::nullopt)));
        QVERIFY(pumpUntil([&] { return events->done; }));
        // The error is looked at before the value is dereferenced, since a task that failed has no
        // list to compare.
        QVERIFY(!events->error);
        QCOMPARE(*events->value,
                 QStringList({"delta[Hello]", "delta[ world]", "delta[ سلام]", "done[c-1||0 actions|]"}));
        // The question is sent without a conversation, and the body must then leave
        // conversation_id out altogether; a null or an empty string under that key would fail the
        // comparison.
        QCOMPARE(f.cloud.requestsTo("/v1/vendor/ai/chat/stream").value(0).json(), Json({{"message", "hi"}}));
    }

    // What the chat holds after an answer: the reply, the error bubble, the flags.
    void conversationOutcomes_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("contents"); // after the question: every message's text
        QTest::addColumn<QString>("conversation");
        // This text ends its lines with LF alone, where the answer used for the chunkings has CR
        // LF, so both kinds of line end pass through the real client. The trailing space of "Hi "
        // is what makes the joined reply "Hi there".
        const QByteArray delta =
            "event: delta\ndata: {\"text\":\"Hi \"}\n\nevent: delta\ndata: {\"text\":\"there\"}\n\n";
        QTest::newRow("deltas then done without text")
            << (delta + "event: done\ndata: {\"conversation_id\":\"c-9\"}\n\n") << QStringList{"Hi there"} << "c-9";
        // A done event with its own text has the last word: "Hi there" was already streamed and
        // must give way to "Final", not be joined with it. The row above shows the other case,
        // where a done event without text leaves the streamed reply alone.
        QTest::newRow("done text replaces the streamed one")
            << (delta + "event: done\ndata: {\"reply_text\":\"Final\"}\n\n") << QStringList{"Final"} << "";
        // A body that closes after some text counts as a finished answer: the reply stays and no
        // error bubble is added. Compare the last row, where the body closes before any text has
        // come and an error is shown.
        QTest::newRow("ends after text without done") << delta << QStringList{"Hi there"} << "";
        // The "!" marks an error bubble in the expected list. It is the one message after the
        // question here, so the empty reply that was waiting for text must not stay on beside it.
        QTest::newRow("error before text") << QByteArray("event: error\ndata: {\"message\":\"سهمیه تمام شد\"}\n\n")
                                           << QStringList{"!سهمیه تمام شد"} << "";
        // The error object is empty, so the general text appears. What had been streamed keeps its
        // own bubble above the error; a failure does not take away words the user has already
        // read.
        QTest::newRow("error after text")
            << (delta + "event: error\ndata: {}\n\n") << QStringList{"Hi there", "!خطا در پردازش هوش مصنوعی."} << "";
        QTest::newRow("ends empty") << QByteArray(": nothing\n\n") << QStringList{"!" + kAiGenericFailure} << "";
    }
    void conversationOutcomes() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, contents);
        QFETCH(QString, conversation);
        FakeClock clock;
        ClientFixture f(clock);
        // Seven-byte chunks cut through field names and JSON strings, so the outcomes do not
        // depend on events arriving whole.
        f.cloud.answerWith("POST", "/v1/vendor/ai/chat/stream",
                           [answer](const CloudRequest &) { return chunkedAnswer(splitEvery(answer, 7)); });
        AiChatRepository repo(*f.client);
        AiChatNotifier chat({repo});
        auto sent = start(chat.sendMessage(QStringLiteral("  question  ")));
        // start() has run the send up to its first wait and the event loop has not turned since.
        // The question, trimmed, and the empty reply must already be there, because the screen
        // shows both before the cloud has answered.
        QCOMPARE(chat.messages().size(), 2);
        QCOMPARE(chat.messages()[0].content, QStringLiteral("question"));
        QVERIFY(chat.isStreaming());
        QVERIFY(pumpUntil([&] { return sent->done; }));
        QVERIFY(!sent->error);
        QStringList shown;
        // The question at index 0 is skipped and each later message is written as its text, with
        // "!" in front of an error. Comparing the whole list also catches a leftover or doubled
        // bubble.
        for (const auto &m : chat.messages().mid(1))
            shown << (m.isError ? QStringLiteral("!") : QString()) + m.content;
        QCOMPARE(shown, contents);
        QVERIFY(!chat.isStreaming());
        // This holds for the failing rows too: once the answer has ended, by whatever way, the
        // question no longer counts as provisional. A missing conversation id is compared as an
        // empty string.
        QVERIFY(!chat.messages()[0].isOptimistic);
        QCOMPARE(chat.conversationId().value_or(QString()), conversation);
    }

    // A stream that stops sending ends after 120 s of the test clock with
    // the network error; the partial reply stays above it.
    void stalledStreamEndsWithNetworkError() {
        FakeClock clock;
        ClientFixture f(clock);
        f.cloud.answerWith("POST", "/v1/vendor/ai/chat/stream", [](const CloudRequest &) {
            // The false leaves the body open after one delta. If the stream were finished, the
            // answer would end normally and the time limit would have nothing to do.
            return chunkedAnswer({"event: delta\ndata: {\"text\":\"Part\"}\n\n"}, false);
        });
        AiChatRepository repo(*f.client);
        AiChatNotifier chat({repo});
        auto sent = start(chat.sendMessage(QStringLiteral("q")));
        // The delta travels in real time, so the test waits for it before moving the clock;
        // otherwise the silence measured would be the one before the first text. value(1) gives an
        // empty message instead of failing while the reply is not there yet.
        QVERIFY(pumpUntil([&] { return chat.messages().value(1).content == u"Part"; }));
        clock.advance(119s);
        // Turning the event loop at 119 s gives a limit that fires too early the chance to show
        // itself. Without this the two checks below could pass merely because its effect had not
        // been delivered. The one second added after them makes exactly 120.
        QCoreApplication::processEvents();
        QVERIFY(!sent->done);
        QVERIFY(chat.isStreaming());
        clock.advance(1s);
        QVERIFY(pumpUntil([&] { return sent->done; }));
        // Question, partial reply and error bubble. The partial reply must also drop its streaming
        // flag, or it would look as if more text were still on its way.
        QCOMPARE(chat.messages().size(), 3);
        QCOMPARE(chat.messages()[1].content, QStringLiteral("Part"));
        QVERIFY(!chat.messages()[1].isStreaming);
        QVERIFY(chat.messages()[2].isError);
        QCOMPARE(chat.messages()[2].content, AppError::requestTimeoutMessage());
    }

    // Successful writes refresh each domain once; a failed one refreshes nothing.
    void doneRefreshesWhatChanged() {
        FakeClock clock;
        ClientFixture f(clock);
        // Four actions, three domains: the two foods must be folded into one refresh, the
        // ingredient gives another, and the modifier group, whose status is not success, gives
        // none.
        const Json done = {{"conversation_id", "c-2"},
                           {"executed_actions",
                            Json::array({Json{{"tool", "create_food"}, {"status", "success"}},
                                         Json{{"tool", "create_food"}, {"status", "success"}},
                                         Json{{"tool", "create_ingredient"}, {"status", "success"}},
                                         Json{{"tool", "create_modifier_group"}, {"status", "validation_error"}}})}};
        f.cloud.answerWith("POST", "/v1/vendor/ai/chat/stream", [done](const CloudRequest &) {
            return chunkedAnswer({"event: done\ndata: " + QByteArray::fromStdString(done.dump()) + "\n\n"});
        });
        ApiCacheService cache;
        CacheInvalidationRegistry registry(cache);
        QStringList groups;
        // The trace reports effects as text, and the ones that start with "group:" are kept for
        // counting. It has to be set before the message is sent, since the refreshes happen while
        // the done event is handled.
        registry.setTrace([&](const QString &effect) {
            if (effect.startsWith(u"group:")) groups << effect;
        });
        AiChatRepository repo(*f.client);
        AiChatNotifier chat({repo, &registry});
        auto sent = start(chat.sendMessage(QStringLiteral("make two foods")));
        QVERIFY(pumpUntil([&] { return sent->done; }));
        // count() compares whole strings, so the paths must match to the letter, including their
        // prefix: foods stand under /v1, ingredients and modifier groups under /api/v1. A wrong
        // path in the zero check would pass without testing anything.
        QCOMPARE(groups.count(QStringLiteral("group:/v1/vendor/foods")), 1);
        QCOMPARE(groups.count(QStringLiteral("group:/api/v1/vendor/ingredients")), 1);
        QCOMPARE(groups.count(QStringLiteral("group:/api/v1/vendor/modifier-groups")), 0);
        QCOMPARE(chat.conversationId().value_or(QString()), QStringLiteral("c-2"));

        // The next question carries the conversation.
        auto again = start(chat.sendMessage(QStringLiteral("more")));
        QVERIFY(pumpUntil([&] { return again->done; }));
        // Index 1 is the second request. The id came from the first done event, and the notifier
        // adds it by itself; the caller passes the text alone.
        QCOMPARE(f.cloud.requestsTo("/v1/vendor/ai/chat/stream").value(1).json(),
                 Json({{"message", "more"}, {"conversation_id", "c-2"}}));
        // Spaces only send nothing.
        auto blank = start(chat.sendMessage(QStringLiteral("   ")));
        // The task still completes, it just has nothing to do. The request count stays at 2, so
        // the text is trimmed and found empty before anything reaches the cloud.
        QVERIFY(pumpUntil([&] { return blank->done; }));
        QCOMPARE(f.cloud.requestsTo("/v1/vendor/ai/chat/stream").size(), 2);
    }

    void actionReadings_data() {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("validChart");
        // No total is given, so the number comes from the length of the list, and the page falls
        // back to 1. Both appear in Persian digits. With a total of zero, in the next row, the
        // title changes and the action is hidden.
        QTest::newRow("query_foods counts its list") << QByteArray(R"({"tool":"query_foods","data":{"foods":[1,2]}})")
                                                     << "یافتن ۲ غذا در کاتالوگ (صفحه ۱)" << true << false;
        QTest::newRow("query_foods none") << QByteArray(R"({"tool":"query_foods","data":{"total":0}})")
                                          << "استعلام کاتالوگ (موردی یافت نشد)" << false << false;
        QTest::newRow("create_food nested name")
            << QByteArray(R"({"tool":"create_food","data":{"food":{"name":"کباب"}}})") << "ایجاد غذای «کباب»" << true
            << false;
        // The title names both sides when it can. With the category alone it falls back to the
        // general wording rather than showing a sentence with an empty pair of quotes.
        QTest::newRow("attach with one name")
            << QByteArray(R"({"tool":"attach_category_to_menu","data":{"category_name":"x"}})")
            << "اتصال دسته‌بندی به منو" << true << false;
        // Two points are too few for a line, though two bars are enough in the next row. The
        // summary has nothing else to show, so with its chart ruled out the action is hidden as
        // well.
        QTest::newRow("line chart needs three points")
            << QByteArray(R"({"tool":"get_sales_analytics_summary","data":{"chart":{"type":"line","points":[1,2]}}})")
            << "گزارش تحلیل و آمار فروش" << false << false;
        QTest::newRow("bar chart of two")
            << QByteArray(
                   R"({"tool":"get_popular_items_report","data":{"sort_by":"revenue","metrics":[{}],"chart":{"type":"bar","bars":[1,2]}}})")
            << "گزارش غذاهای پرفروش" << true << true;
        // The metrics would be worth a card for another tool; here the tool itself decides that
        // nothing is shown. An unknown tool goes the other way: it gets a general title and stays
        // visible.
        QTest::newRow("guide is hidden") << QByteArray(R"({"tool":"get_app_guide","data":{"metrics":[{}]}})")
                                         << "راهنمای کار با سیستم" << false << false;
        QTest::newRow("unknown tool") << QByteArray(R"({"tool":"x_y"})") << "عملیات سیستمی" << true << false;
    }
    void actionReadings() {
        QFETCH(QByteArray, action);
        QFETCH(QString, title);
        QFETCH(bool, visible);
        QFETCH(bool, validChart);
        const auto a = AiExecutedAction::fromJson(qiro::common::json::parseStrict(action));
        QCOMPARE(a.displayName(), title);
        QCOMPARE(a.isVisibleToUser(), visible);
        QCOMPARE(a.hasValidChart(), validChart);
        // None of the rows has a status, so each of them also checks the fallback "unknown", which
        // keeps a missing status from being read as a success.
        QCOMPARE(a.status, QStringLiteral("unknown"));
    }

    void replyText_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shown");
        QTest::newRow("json reply") << QStringLiteral("{\"reply_text\":\" سلام \"}") << QStringLiteral("سلام");
        // The C++ literal holds a backslash and an n, the JSON escape for a line break. The object
        // is cut off and cannot be parsed, yet its reply string is complete, so that string is
        // decoded alone and the escape becomes a real line break.
        QTest::newRow("broken json keeps the reply string")
            << QStringLiteral("{\"reply_text\": \"خط\\nدوم\", \"x\": ") << QStringLiteral("خط\nدوم");
        // JSON knows no escape \q, so here even the reply string cannot be decoded. The characters
        // between its quotes are then shown unchanged, which is better for the reader than the raw
        // object around them.
        QTest::newRow("broken json, undecodable string: its body as written")
            << QStringLiteral("{\"reply_text\": \"a\\qb\", ") << QStringLiteral("a\\qb");
        // Two clean-ups meet in one text: the sentence that names the tool goes together with the
        // empty lines after it, and the double space inside the remaining sentence shrinks to one.
        QTest::newRow("leaked tool call and blank lines")
            << QStringLiteral("اجرای دستور `create_food`\n\n\n\nغذا  ساخته شد") << QStringLiteral("غذا ساخته شد");
        QTest::newRow("four line feeds become two") << QStringLiteral("a\n\n\n\nb") << QStringLiteral("a\n\nb");
    }
    void replyText() {
        QFETCH(QString, content);
        QFETCH(QString, shown);
        QCOMPARE(sanitizeReplyContent(content), shown);
    }

    // The step grows with the number passed in, though not in one fixed proportion: 1000 gives 50
    // and 950 gives 48, a twentieth with 47.5 taken up, while 150 gives 6, a twenty-fifth. Even 5
    // gives 1, so a short text still moves forward.
    void typewriterRules() {
        QCOMPARE(typewriterStep(1000), 50);
        QCOMPARE(typewriterStep(950), 48);
        QCOMPARE(typewriterStep(150), 6);
        QCOMPARE(typewriterStep(30), 2);
        QCOMPARE(typewriterStep(5), 1);
        // The second argument asks for the typing mark. In an open fence the mark goes before the
        // added closing line; put after it, it would fall outside the code block. Balanced text
        // without the mark comes back unchanged, and an empty text stays empty even when the mark
        // is asked for.
        QCOMPARE(balanceMarkdown(QStringLiteral("a ```code"), true), QStringLiteral("a ```code ▋\n```"));
        QCOMPARE(balanceMarkdown(QStringLiteral("**bold"), false), QStringLiteral("**bold**"));
        // Markers are counted without overlap: "***" opens one bold run, "````" one fence.
        QCOMPARE(balanceMarkdown(QStringLiteral("***half"), false), QStringLiteral("***half**"));
        QCOMPARE(balanceMarkdown(QStringLiteral("````x"), false), QStringLiteral("````x\n```"));
        QCOMPARE(balanceMarkdown(QString(), true), QString());
        // An emoji of several code points is one character.
        const QString family = QStringLiteral("a👨‍👩‍👧b");
        // The string holds ten UTF-16 units: a, b and eight for the three people and the two
        // joiners between them. Typing by units would show broken halves or split the family into
        // its members, so the prefix of two must end after the whole emoji.
        QCOMPARE(graphemeCount(family), 3);
        QCOMPARE(graphemePrefix(family, 2), QStringLiteral("a👨‍👩‍👧"));
        const auto proposal =
            menuProposalOf(QStringLiteral("پیشنهاد: دسته «نوشیدنی» به منوی «اصلی» متصل شود. آیا مایلید؟"));
        // The result is optional and must be checked before it is dereferenced below. Both names
        // are taken from their quotes and put into a sentence that can be sent as the user's
        // answer. The words for category and menu without quoted names, as in the last check, make
        // no proposal.
        QVERIFY(proposal);
        QCOMPARE(
            menuAttachSentence(*proposal),
            QStringLiteral("دسته‌بندی «نوشیدنی» را به منوی «اصلی» متصل کن"));
        QVERIFY(!menuProposalOf(QStringLiteral("دسته و منو آماده است")));
        // Only https links may open, and only after the user agrees.
        QVERIFY(AiMarkdownView::mayOpen(QUrl(QStringLiteral("https://qiro.example/a"))));
        // Each address has a scheme other than https, plain http included. The address is passed
        // as the failure message, since the loop would otherwise not tell which of them was let
        // through.
        for (const char *url : {"http://example.com", "file:///etc/passwd", "javascript:alert(1)", "qiro://x"})
            QVERIFY2(!AiMarkdownView::mayOpen(QUrl(QString::fromLatin1(url))), url);
    }

    // A text typed out piece by piece ends as the same document as the whole
    // text rendered at once, though finished paragraphs are laid out once.
    void growingMarkdownMatchesWhole_data() {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("paragraphs and heading")
            << QStringLiteral("# فروش امروز\n\nفروش **خوب** بود.\n\nدومین بند با `کد`.\n\nپایان");
        // An empty line does not prove that a block is finished: the next item or quoted line may
        // still belong to it. Laying out "- یک" as final would turn one list into two, and this
        // shows in the document's markdown.
        QTest::newRow("list and quote stay whole")
            << QStringLiteral("موارد:\n\n- یک\n\n- دو\n\n> نقل\n\n> ادامه\n\nبعد از نقل");
        QTest::newRow("numbered list") << QStringLiteral("مراحل\n\n1. اول\n\n2. دوم\n\nتمام");
        // The empty line between a and b lies inside the fence and must not be taken for the end
        // of a block. The table at the end goes through stages where its first line is still
        // ordinary text.
        QTest::newRow("blank lines inside a fence")
            << QStringLiteral("کد:\n\n```\na\n\nb\n```\n\nپس از کد\n\n| a | b |\n|---|---|\n| 1 | 2 |");
    }
    void growingMarkdownMatchesWhole() {
        QFETCH(QString, markdown);
        qiro::common::FakeClock clock;
        AiMarkdownView grown(AiChatViewDeps{clock, nullptr, {}});
        // Feeds every prefix in turn, one UTF-16 unit longer each time, so the view passes through
        // all half-written states, such as a bold marker with one star or a fence without its end.
        for (qsizetype n = 1; n <= markdown.size(); ++n)
            grown.setMarkdownText(markdown.left(n));
        AiMarkdownView whole(AiChatViewDeps{clock, nullptr, {}});
        whole.setMarkdownText(markdown);
        // The plain text shows lost or doubled paragraphs; the markdown below also shows
        // differences in structure, such as a split list or a heading that became a paragraph.
        QCOMPARE(grown.document()->toPlainText(), whole.document()->toPlainText());
        QCOMPARE(grown.document()->toMarkdown(), whole.document()->toMarkdown());
        // A text that no longer extends the shown one starts over.
        grown.setMarkdownText(QStringLiteral("تازه"));
        QCOMPARE(grown.document()->toPlainText(), QStringLiteral("تازه"));
    }

    // The sheet over a scripted cloud: the streamed reply typed out on the
    // test clock, each card kind, the follow-up chips and the confirmation
    // card; the list follows only the message that changed.
    void sheetShowsEachCardKind() {
        FakeClock clock;
        ClientFixture f(clock);
        // The chart has three points, the least a line needs to be shown. The second of them, with
        // the value 6 and no formatted text, is the one the tooltip check further down points at.
        const Json sales = Json::parse(R"({"tool":"get_sales_analytics_summary","status":"success","data":{
            "presentation_modes":["analytics_summary","metrics"],"period_label":"۷ روز","total_sales":"۴۱٬۹۰۰٬۰۰۰ تومان",
            "total_orders":312,"changes":{"total_sales":12.5},
            "metrics":[{"label":"سفارش","value":"۳۱۲"},{"label":"میانگین","value":"۱۳۴ هزار"}],
            "chart":{"type":"line","title":"فروش روزانه","points":[{"label":"ش","value":4},{"label":"ی","value":6},{"label":"د","value":5}]}}})");
        const Json popular = Json::parse(R"({"tool":"get_popular_items_report","status":"success","data":{
            "presentation_modes":["popular_items"],"popular_items":[{"name":"پیتزا","quantity":86,"revenue":"۱۵ میلیون"},
            {"name":"برگر","quantity":71,"revenue":"۱۲ میلیون"}],
            "chart":{"type":"bar","bars":[{"label":"پیتزا","value":86},{"label":"برگر","value":71}]}}})");
        const Json stock = Json::parse(R"({"tool":"get_inventory_analytics_summary","status":"success","data":{
            "total_inventory_value":"۱۸ میلیون تومان","low_stock_items":[{"name":"پنیر","quantity":"۱ کیلو"}],
            "presentation_modes":["inventory_summary"],
            "chart":{"type":"pie","slices":[{"label":"لبنیات","value":38},{"label":"گوشت","value":34}]}}})");
        // This answer asks for a carousel and brings foods for one, on purpose: the check after
        // the third question is that a food just made still gets none.
        const Json food = Json::parse(R"({"tool":"create_food","status":"success","data":{"name":"برگر دوبل",
            "presentation_modes":["highlight","carousel"],"highlight":{"id":"f1","name":"برگر دوبل","formatted_price":"۲۲۰٬۰۰۰ تومان"},
            "foods":[{"name":"برگر دوبل","price":"۲۲۰٬۰۰۰"},{"name":"برگر کلاسیک","price":"۱۸۰٬۰۰۰"}]}})");
        const QList<std::pair<QString, Json>> answers = {
            {QStringLiteral("## گزارش فروش\n\nفروش **۱۲٪** بیشتر بود.\n\n1. پیتزا\n2. برگر"),
             Json::array({sales, popular})},
            {QStringLiteral("ارزش انبار **۱۸ میلیون** است."), Json::array({stock})},
            {QStringLiteral("غذای «برگر دوبل» ساخته شد."), Json::array({food})},
            {QStringLiteral(
                 "پیشنهاد می‌کنم دسته «نوشیدنی» به منوی «اصلی» متصل شود. آیا مایلید؟"),
             Json::array()},
        };
        // The counter is shared because the handler's captures are constant inside it and the
        // handler may be copied; a plain int could not be counted up there.
        auto turn = std::make_shared<int>(0);
        f.cloud.answerWith("POST", "/v1/vendor/ai/chat/stream", [answers, turn](const CloudRequest &) {
            // Five questions are asked with four answers at hand. The one sent by the confirmation
            // button is turn 4, and 4 modulo 4 brings back the sales answer.
            const auto &[reply, actions] = answers[*turn % answers.size()];
            ++*turn;
            QByteArray sse;
            // Cuts the reply into deltas of four UTF-16 units. The texts hold no character that
            // needs two units, so no delta ends in half a character; an emoji added to an answer
            // could be split here.
            for (qsizetype at = 0; at < reply.size(); at += 4)
                sse += "event: delta\ndata: " +
                       QByteArray::fromStdString(Json{{"text", reply.mid(at, 4).toStdString()}}.dump()) + "\n\n";
            // The done event has no reply_text, so what the sheet shows is the text put together
            // from the deltas.
            const Json done = {{"conversation_id", "c-1"},
                               {"executed_actions", actions},
                               {"follow_up_suggestions", Json::array({"گزارش ماه قبل", "وضعیت انبار"})}};
            sse += "event: done\ndata: " + QByteArray::fromStdString(done.dump()) + "\n\n";
            return chunkedAnswer(splitEvery(sse, 5));
        });
        AiChatRepository repo(*f.client);
        AiChatNotifier chat({repo});
        // The window is declared after the clock and the chat and owns the sheet, so it is
        // destroyed first, and the sheet goes while both still exist. Moving it above them would
        // turn that order round.
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *sheet = new AiChatSheet(AiChatSheetDeps{chat, AiChatViewDeps{clock, nullptr, {}}, nullptr}, &window);
        layout->addWidget(sheet);
        window.resize(760, 900);
        window.show();
        // A spinner while the sheet comes in, then the suggestions.
        QVERIFY(sheet->isEntering());
        QVERIFY(sheet->entranceSpinner()->isVisible());
        QVERIFY(!sheet->emptyState()->isVisible());
        clock.advance(300ms);
        QVERIFY(!sheet->entranceSpinner()->isVisible());
        QVERIFY(sheet->emptyState()->isVisible());
        // Saves the window in both themes at a narrow and a wide size, four pictures for each
        // name. They are for looking at and are not compared. The light theme and the 760 by 900
        // size are put back afterwards, because the scroll checks depend on the window's size.
        const auto shoot = [&](const QString &name) {
            for (bool dark : {false, true})
                for (int width : {390, 1280}) {
                    AppTheme::apply(&window, dark ? AppTheme::dark() : AppTheme::light());
                    window.resize(width, 900);
                    // Lets the new theme and width reach the layout before the picture is taken;
                    // without it the grab could still show the old arrangement.
                    QApplication::processEvents();
                    const QString out = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
                    QDir().mkpath(out);
                    window.grab().save(out + QStringLiteral("assistant_sheet_%1_%2_%3.png")
                                                 .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                 .arg(width));
                }
            AppTheme::apply(&window, AppTheme::light());
            window.resize(760, 900);
        };
        shoot(QStringLiteral("empty"));
        const auto ask = [&](const QString &text) {
            const qsizetype before = chat.messages().size();
            sheet->inputBar()->field()->setPlainText(text);
            QTest::mouseClick(sheet->inputBar()->sendButton(), Qt::LeftButton);
            QVERIFY(sheet->isBusy());
            QVERIFY(!sheet->inputBar()->sendButton()->isEnabled());
            // The count alone would be true at once, since question and empty reply are added when
            // the message is sent. Waiting for the busy state to end as well makes sure the whole
            // answer has arrived.
            QVERIFY(pumpUntil([&] { return chat.messages().size() == before + 2 && !sheet->isBusy(); }));
            AiChatBubble *reply = sheet->bubbleOf(chat.messages().last().id);
            QVERIFY(reply);
            // Typed out on the test clock, a few characters a tick.
            QCOMPARE(reply->typewriter()->visibleCount(), 0);
            clock.advance(22ms);
            QVERIFY(reply->typewriter()->visibleCount() > 0);
            // The bound of 300 ticks, 6.6 s on the test clock, turns a typewriter that does not
            // finish into a failed check instead of an endless loop.
            for (int i = 0; i < 300 && !reply->typewriter()->isCompleted(); ++i)
                clock.advance(22ms);
            QVERIFY(reply->typewriter()->isCompleted());
            QCoreApplication::processEvents();
        };
        ask(QStringLiteral("گزارش فروش"));
        for (const char *name : {"ai_dependency_chain", "ai_sales_card", "ai_metrics_strip", "ai_chart_card_line",
                                 "ai_chart_card_bar", "ai_popular_card", "ai_follow_ups"})
            QVERIFY2(window.findChild<QWidget *>(QString::fromLatin1(name)), name);
        // A point without a formatted value tells its own value, wherever on the line the pointer rests.
        auto *line = window.findChild<QWidget *>(QStringLiteral("ai_chart_card_line"));
        auto *view = line->findChild<QChartView *>();
        QVERIFY(view && !view->chart()->series().isEmpty());
        auto *area = qobject_cast<QAreaSeries *>(view->chart()->series().front());
        QVERIFY(area);
        // The signal is sent by hand in place of a real pointer. The x value 1.1 is nearest to
        // index 1, the point labelled "ی" with the value 6, and the y value of 2.5 is not the one
        // shown.
        emit area->hovered(QPointF(1.1, 2.5), true);
        QCOMPARE(line->toolTip(), QStringLiteral("ی\n6 تومان"));
        shoot(QStringLiteral("sales"));
        // Back to the newest message in a 300 ms glide that eases out.
        QScrollBar *bar = sheet->messageArea()->verticalScrollBar();
        // Makes sure there is something to scroll; with a bar that has no range the comparisons
        // after the glide would mean nothing.
        QVERIFY(bar->maximum() > 200);
        bar->setValue(0);
        sheet->scrollToBottom();
        QCoreApplication::processEvents();
        clock.advance(48ms);
        // Eased out: a sixth of the time has gone more than three tenths of the way.
        QVERIFY(bar->value() > bar->maximum() * 3 / 10);
        QVERIFY(bar->value() < bar->maximum());
        // Together with the 48 ms before it this makes 308 ms, just past the end of the glide, so
        // the bar must stand exactly at its maximum.
        clock.advance(260ms);
        QCOMPARE(bar->value(), bar->maximum());
        // After the first question the chat holds two messages, so the last one is index 1. The
        // pointer is kept to show later that a new answer does not rebuild this bubble.
        AiChatBubble *first = sheet->bubbleOf(chat.messages().last().id);
        ask(QStringLiteral("انبار"));
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("ai_inventory_card")));
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("ai_chart_card_pie")));
        // The earlier reply kept its bubble and stays whole.
        QCOMPARE(sheet->bubbleOf(chat.messages()[1].id), first);
        QVERIFY(first->typewriter()->isCompleted());
        shoot(QStringLiteral("inventory"));
        ask(QStringLiteral("بساز"));
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("ai_highlight_card")));
        // Foods go into a carousel only for a food query, not for a food just made.
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("ai_food_carousel")));
        shoot(QStringLiteral("food"));
        ask(QStringLiteral("منو"));
        auto *confirm = window.findChild<QAbstractButton *>(QStringLiteral("ai_confirmation_confirm"));
        QVERIFY(confirm);
        shoot(QStringLiteral("confirmation"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // The button sends by itself, so the input bar's helper is not used here. Four questions
        // with their replies make 8 messages; the fifth pair makes 10, and its question stands at
        // index 8.
        QVERIFY(pumpUntil([&] { return !sheet->isBusy() && chat.messages().size() == 10; }));
        QCOMPARE(
            chat.messages()[8].content,
            QStringLiteral("دسته‌بندی «نوشیدنی» را به منوی «اصلی» متصل کن"));
    }

    // The input bar: what may be sent, how the button shows it, Enter and Shift+Enter.
    // What an action's card holds, by its tool, outcome and data.
    // The comparison: a tap sets the split by its place, the corner labels fade over 150 ms
    // to what the split shows, and the handle stays whole inside the box.
    void beforeAfterSliderTaps_data() {
        // The split is x divided by the width of 300: a tap at 150 gives 0.5. The rightmost pixel
        // is 299, so the split there is 299/300 and not quite 1, and the source's label must be
        // gone all the same.
        QTest::addColumn<int>("x"); // of a 300 px box
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("aiLabel");
        QTest::addColumn<bool>("sourceLabel");
        QTest::newRow("right edge: all generated, no source label") << 299 << 299.0 / 300 << true << false;
        QTest::newRow("left edge: all source, no AI label") << 0 << 0.0 << false << true;
        QTest::newRow("middle: both labels") << 150 << 0.5 << true << true;
    }
    void beforeAfterSliderTaps() {
        QFETCH(int, x);
        QFETCH(double, position);
        QFETCH(bool, aiLabel);
        QFETCH(bool, sourceLabel);
        qiro::common::FakeClock clock;
        QWidget host;
        // The address for the generated picture is empty, so nothing is loaded and the slider is
        // ready at once. That keeps the network out of the label checks.
        AiBeforeAfterSlider slider(QImage(), QUrl(), clock, &host);
        slider.resize(300, 300);
        QVERIFY(!slider.isLoadingAfter());
        // At first the generated picture covers 88 %: its label shows, the source's does not.
        QCOMPARE(slider.aiLabelOpacity(), 1.0);
        QCOMPARE(slider.sourceLabelOpacity(), 0.0);
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(x, 150));
        QCOMPARE(slider.position(), position);
        clock.advance(std::chrono::milliseconds(80));
        // Part of the way after 80 ms (neither fade is done), there after 160.
        QVERIFY(slider.sourceLabelOpacity() < 1 && slider.aiLabelOpacity() > 0);
        clock.advance(std::chrono::milliseconds(80));
        QCOMPARE(slider.aiLabelOpacity(), aiLabel ? 1.0 : 0.0);
        QCOMPARE(slider.sourceLabelOpacity(), sourceLabel ? 1.0 : 0.0);
        // Drawn at the edges without the handle leaving the box (it paints; nothing to crash on).
        QImage frame(slider.size(), QImage::Format_ARGB32);
        slider.render(&frame);
    }

    // While the generated picture comes, a spinner turns over its side; a failed load says so.
    void beforeAfterSliderLoads() {
        qiro::common::FakeClock clock;
        QTcpServer closed; // a port that answers nothing: listened on, then shut
        // Listening without naming a port lets the system choose a free one. Once the server is
        // closed the number belongs to nobody here, so the connection is expected to be refused
        // quickly, without a host outside the machine.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        AiBeforeAfterSlider slider(QImage(), QUrl(QStringLiteral("http://127.0.0.1:%1/x.png").arg(port)), clock);
        slider.resize(200, 200);
        QVERIFY(slider.isLoadingAfter());
        // The load goes through the real network stack, which the test clock does not drive, so
        // this waits in real time for up to ten seconds.
        QVERIFY(QTest::qWaitFor([&] { return !slider.isLoadingAfter(); }, 10000));
        QVERIFY(slider.afterFailed());
    }

    void actionCardParts_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("shown"); // names and texts that must be there
        QTest::addColumn<QStringList>("absent");
        // 1200 stands in for the missing formatted sum, and the other figures appear as zeros. A
        // zero count of dine-in orders and a best day with zero sales say nothing, so both are
        // left out instead of being shown as 0.
        QTest::newRow("sales without formatted figures falls back to the numbers")
            << QByteArray(R"({"tool":"get_sales_analytics_summary","status":"success","data":{"total_sales":1200,)"
                          R"("takeaway_count":3,"dine_in_count":0,"peak_sales_day":{"total_sales":0}}})")
            << QStringList{"ai_sales_card", "1200 تومان", "0 تومان", "0 از 0", "بیرون‌بر: 3"}
            << QStringList{"ai_sales_peak", "سالن: 0"};
        QTest::newRow("best day with its order count")
            << QByteArray(R"({"tool":"get_sales_analytics_summary","status":"success","data":{"total_sales":5,)"
                          R"("peak_sales_day":{"total_sales":5,"day_name_fa":"شنبه","formatted_sales":"۵ تومان",)"
                          R"("orders_count":2}}})")
            << QStringList{"ai_sales_peak",
                           "پرفروش‌ترین روز: شنبه (۵ تومان) — 2 فاکتور"}
            << QStringList{};
        // Text that holds a number counts as one, even with spaces around it: " 7 " is above zero
        // and brings up the best day. Its order count of "0" drops the part after the dash. The
        // flag and the object must not be printed as raw JSON.
        QTest::newRow("counts as text; flags and objects are no counts")
            << QByteArray(R"({"tool":"get_sales_analytics_summary","status":"success","data":{"total_sales":1,)"
                          R"("takeaway_count":"2","delivery_count":true,"dine_in_count":{"n":1},)"
                          R"("peak_sales_day":{"total_sales":" 7 ","day_name_fa":"شنبه","formatted_sales":"x",)"
                          R"("orders_count":"0"}}})")
            << QStringList{"بیرون‌بر: 2", "پرفروش‌ترین روز: شنبه (x)"}
            << QStringList{"پیک: true", R"(سالن: {"n":1})"};
        // Number parsers often accept "inf" and "nan", and infinity would even pass a test for
        // being above zero. Such values have to be turned away on their own account, while the
        // rest of the card still appears.
        QTest::newRow("text that is no finite number is no count")
            << QByteArray(R"({"tool":"get_sales_analytics_summary","status":"success","data":{"total_sales":1,)"
                          R"("takeaway_count":"inf","delivery_count":"nan","peak_sales_day":{"total_sales":"inf"}}})")
            << QStringList{"ai_sales_card"} << QStringList{"بیرون‌بر: inf", "پیک: nan", "ai_sales_peak"};
        // The list is cut after five entries, so the eighth name must not appear. The first entry
        // has neither a name nor a quantity, and shows the substitute name and its total_quantity
        // of 4.
        QTest::newRow("popular items by revenue, five of eight")
            << QByteArray(R"({"tool":"get_popular_items_report","status":"success","data":{"sort_by":"revenue",)"
                          R"("popular_items":[{"total_quantity":4},{},{},{},{},{},{},{"name":"هشتم"}]}})")
            << QStringList{"ai_popular_card", "اقلام پرفروش • بیشترین درآمد", "غذای نامشخص", "4 عدد"}
            << QStringList{"هشتم"};
        QTest::newRow("stock without counts, waste of nothing")
            << QByteArray(R"({"tool":"get_inventory_analytics_summary","status":"success","data":{)"
                          R"("total_inventory_value":5,"formatted_waste_value":"0 تومان"}})")
            << QStringList{"ai_inventory_card", "5 تومان", "شعبه", "ارزش ریالی انبار"}
            << QStringList{"ضایعات: 0 تومان"};
        // The changes object says which lines to write, and the values come from the fields beside
        // it. The price is told as old and new in one line, so the plain price label must not
        // appear as well.
        QTest::newRow("a food's price and status changed")
            << QByteArray(R"({"tool":"update_food","status":"success","data":{"changes":{"base_price":1,)"
                          R"("availability_status":1},"previous_formatted_price":"۱","formatted_price":"۲",)"
                          R"("availability_status":"out_of_stock"}})")
            << QStringList{"تغییر قیمت: ۱ ➔ ۲", "وضعیت: ناموجود شد"} << QStringList{"قیمت: "};
        // The validation error does not hide the foods that came with it. The two messages for the
        // same field are joined by a space behind a single bullet.
        QTest::newRow("foods of a query in a carousel, failed or not")
            << QByteArray(R"({"tool":"query_foods","status":"validation_error","data":{"foods":[{"name":"آش"}]},)"
                          R"("errors":{"name":["نام لازم است.","کوتاه است."]}})")
            << QStringList{"ai_food_carousel", "نیازمند تکمیل", "• نام لازم است. کوتاه است."} << QStringList{};
        // The tool is unknown and the action failed, yet the strip is shown, since the
        // presentation mode asks for it. A metric without a label shows its value alone.
        QTest::newRow("metrics, labelled or not")
            << QByteArray(
                   R"({"tool":"x","status":"failed","data":{"presentation_modes":["metrics"],)"
                   R"("metrics":[{"key":"orders_count","label":"سفارش‌ها","value":"۸"},{"value":"۳"}]}})")
            << QStringList{"ai_metrics_strip", "ai_metric_chip", "سفارش‌ها: ", "۸", "۳"} << QStringList{};
        QTest::newRow("a chart without a title")
            << QByteArray(R"({"tool":"get_sales_analytics_summary","status":"success","data":{"chart":{"type":"bar",)"
                          R"("bars":[{"label":"a","value":1},{"label":"b","value":2}]}}})")
            << QStringList{"ai_chart_card_bar", "نمودار تحلیلی"} << QStringList{};
        QTest::newRow("a line chart's subtitle")
            << QByteArray(R"({"tool":"get_sales_analytics_summary","status":"success","data":{"chart":{"type":"line",)"
                          R"("title":"فروش","subtitle":"هفت روز","points":[{"value":1},{"value":3},{"value":2}]}}})")
            << QStringList{"ai_chart_card_line", "فروش", "هفت روز"} << QStringList{"نمودار تحلیلی"};
    }

    // Chart colours: a token matched exactly, else the palette by the entry's place, in the chart's theme.
    void chartColours_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("colour");
        // The token decides even though an index is given: 3 would choose another palette colour.
        // The index matters once the token is empty or not recognised, as with "Amber", whose
        // capital letter sends it to the palette's first entry.
        QTest::newRow("primary") << false << "primary" << 3 << QColor(0x5EBB9D);
        QTest::newRow("blue is sky") << false << "blue" << 0 << QColor(0x0284C7);
        QTest::newRow("purple token") << false << "purple" << 0 << QColor(0x7C3AED);
        QTest::newRow("case counts") << false << "Amber" << 0 << QColor(0x5EBB9D);
        QTest::newRow("palette's fifth is not the token's purple") << false << "" << 4 << QColor(0x8B5CF6);
        // The palette has six colours, so index 6 comes round to index 0, the same green that
        // "Amber" got above.
        QTest::newRow("palette wraps at six") << false << "x" << 6 << QColor(0x5EBB9D);
        QTest::newRow("the dark theme's own sky") << true << "sky" << 0 << QColor(0x38BDF8);
        QTest::newRow("the dark theme's own palette") << true << "" << 3 << QColor(0x34D399);
    }
    void chartColours() {
        QFETCH(bool, dark);
        QFETCH(QString, token);
        QFETCH(int, index);
        QFETCH(QColor, colour);
        QCOMPARE(aiChartColour(dark ? AppTheme::dark() : AppTheme::light(), token, index), colour);
    }
    void actionCardParts() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        const AiExecutedAction action = AiExecutedAction::fromJson(Json::parse(json.toStdString()));
        QWidget host;
        AppTheme::apply(&host, AppTheme::light());
        qiro::common::FakeClock clock;
        AiChatViewDeps deps{clock};
        // The card is built as a child of the host, which deletes it at the end of the test.
        QWidget *card = buildActionCard(action, deps, &host);
        QStringList texts;
        for (QWidget *w : card->findChildren<QWidget *>()) {
            texts << w->objectName();
            // Labels in rich text are reduced to what the user reads, so the rows can name plain
            // words without knowing the markup around them.
            if (auto *l = qobject_cast<QLabel *>(w))
                texts << (l->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(l->text()).toPlainText()
                                                          : l->text());
        }
        // findChildren() lists what is below the card but not the card itself, and some of the
        // expected names belong to the card.
        texts << card->objectName();
        // contains() on a list of strings compares whole entries, so a row must give a label's
        // complete text, spaces at the end included. The same goes for the absent texts: a longer
        // label that merely contains one of them does not fail the row.
        for (const QString &want : shown)
            QVERIFY2(texts.contains(want), qPrintable(want + QStringLiteral(" in ") + texts.join(u'|')));
        for (const QString &not_ : absent)
            QVERIFY2(!texts.contains(not_), qPrintable(not_));
    }

    void inputBar_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("sent"); // empty: nothing sent
        QTest::newRow("spaces only: grey, nothing sent") << "   " << false << "";
        QTest::newRow("a word among spaces: violet, sent trimmed")
            << QStringLiteral("  سلام  ") << false << QStringLiteral("سلام");
        QTest::newRow("while a reply streams: spinner, nothing sent") << QStringLiteral("سلام") << true << "";
    }
    void inputBar() {
        QFETCH(QString, typed);
        QFETCH(bool, loading);
        QFETCH(QString, sent);
        FakeClock clock;
        AiChatInputBar bar(clock);
        bar.resize(600, 120);
        bar.show();
        QSignalSpy sends(&bar, &AiChatInputBar::sendRequested);
        // Read before anything is typed, this is the colour of the button at rest. The end colours
        // below are compared with it, so the test does not tie itself to one shade of grey.
        const QColor grey = bar.sendColour();
        bar.field()->setPlainText(typed);
        bar.setLoading(loading);
        // A row says through its expected text whether sending is allowed; an empty one means that
        // neither the button nor Enter may send. The button, the colour and the signal count are
        // all checked against this one value.
        const bool sendable = !sent.isEmpty();
        QCOMPARE(bar.sendButton()->isEnabled(), sendable);
        QCOMPARE(bar.textField()->isEnabled(), !loading);
        QCOMPARE(bar.showsSpinner(), loading);
        // The colour eases over 200 ms of the clock.
        clock.advance(100ms);
        // Halfway through the 200 ms the colour must have left grey without having reached violet.
        // A button that switched at once, or that had not started, would fail here.
        if (sendable) QVERIFY(bar.sendColour() != grey && bar.sendColour() != QColor(0x7C3AED));
        clock.advance(100ms);
        QCOMPARE(bar.sendColour(), sendable ? QColor(0x7C3AED) : grey);
        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(sends.size(), sendable ? 1 : 0);
        // Sending clears the field, and the emptied field must switch the button off again, so
        // that a second press does not send the same text twice.
        if (sendable) {
            QCOMPARE(sends.first().first().toString(), sent);
            QCOMPARE(bar.field()->toPlainText(), QString());
            QVERIFY(!bar.sendButton()->isEnabled());
        }
    }

    // Shift+Enter starts a new line; the field grows to four lines, no further.
    void inputBarGrowsToFourLines() {
        FakeClock clock;
        AiChatInputBar bar(clock);
        bar.resize(600, 200);
        bar.show();
        QSignalSpy sends(&bar, &AiChatInputBar::sendRequested);
        bar.field()->insertPlainText(QStringLiteral("یک"));
        QCoreApplication::processEvents();
        // Entry n holds the height for n + 1 lines: index 0 is one line, index 3 four lines, and
        // indexes 4 and 5 are the fifth and sixth, which must add nothing.
        QList<int> heights{bar.textField()->sizeHint().height()};
        for (int line = 0; line < 5; ++line) {
            QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
            bar.field()->insertPlainText(QStringLiteral("خط"));
            // The size hint follows the document's layout, so pending events are worked off before
            // it is read; otherwise an entry could still describe the previous line count.
            QCoreApplication::processEvents();
            heights << bar.textField()->sizeHint().height();
        }
        QCOMPARE(sends.size(), 0);
        QCOMPARE(bar.field()->toPlainText().count(u'\n'), 5);
        QVERIFY(heights[1] > heights[0]);
        QVERIFY(heights[3] > heights[2]);
        QCOMPARE(heights[4], heights[3]); // four lines and no more
        QCOMPARE(heights[5], heights[3]);
        // Key_Enter is the key on the number pad, a different code from the Key_Return used above,
        // and it has to send as well. The five line breaks inside the text must survive the
        // trimming.
        QTest::keyClick(bar.field(), Qt::Key_Enter);
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends.first().first().toString().count(u'\n'), 5);
    }

    void imageRequestBodies() {
        AiImageCustomizationOptions options;
        // Clearing the mood shows that an option without a value is left out of the body. The
        // empty third argument of generateBody() is dropped in the same way, while the two flags
        // are written even when false.
        options.lightingMood = QString();
        options.customNotes = QStringLiteral("روشن");
        const Json body = AiImageRepository::generateBody(QStringLiteral("f1"), options, QString(),
                                                          QStringLiteral("/media/a.png"), QStringLiteral("t1"));
        // Compares the written text rather than the parsed object, so the order of the keys is
        // part of the check. Moving a field in generateBody() fails here even though the cloud
        // would read the same data.
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral(R"({"food_id":"f1","template_id":"t1","source_image_url":"/media/a.png",)"
                                R"("options":{"preserve_plate":true,"add_steam":false,"custom_notes":"روشن"}})"));
        // Missing fields are filled in, such as the category "general", and an empty picture
        // address is read as none. A field that is present with the wrong type is handled more
        // strictly and raises an error, as the lines below show.
        const auto t = AiImageTemplate::fromJson(Json{{"id", "t"}, {"image_url", ""}});
        QCOMPARE(t.category, QStringLiteral("general"));
        QCOMPARE(t.thumbnailUrl, QString());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, AiImageTemplate::fromJson(Json{{"id", "t"}, {"title", 3}}));
        // A value of another type fails the template: a numeric id, a fractional count.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, AiImageTemplate::fromJson(Json{{"id", 7}}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 AiImageTemplate::fromJson(Json{{"id", "t"}, {"usage_count", 2.5}}));
        QCOMPARE(AiImageTemplate::fromJson(Json{{"id", "t"}, {"sort_order", 4}}).sortOrder, 4);
    }

    // A template list that failed to load stays as it is when a template is
    // added: the new one is the cloud's, not put into a list never read.
    void templatesFailedToLoadStayAsTheyAre() {
        FakeClock clock;
        ClientFixture f(clock);
        // The read is refused while the write further down succeeds, so the two outcomes can be
        // told apart: the list has failed, and the new template still exists in the cloud.
        f.cloud.answerJson("GET", "/v1/vendor/ai/image-templates", 422, R"({"message":"x"})");
        f.cloud.answerJson("POST", "/v1/vendor/ai/image-templates", 201,
                           R"({"data":{"id":"mine","title":"میز","is_system":false}})");
        AiImageRepository repo(*f.client);
        AiImageTemplates templates(repo);
        templates.ensureLoaded();
        QVERIFY(pumpUntil([&] { return !templates.isLoading(); }));
        QVERIFY(templates.hasFailed());
        auto added =
            start(templates.addCustomTemplate(QStringLiteral("1:1"), QStringLiteral("plates"), QStringLiteral("a.jpg"),
                                              QByteArray("jpg"), QString(), QStringLiteral("میز")));
        QVERIFY(pumpUntil([&] { return added->done; }));
        QVERIFY(!added->error);
        // The caller gets the created template back although the list does not take it in. Putting
        // it there would show a list of one, as if the user had no other templates.
        QCOMPARE(added->value->id, QStringLiteral("mine"));
        QVERIFY(templates.templates().isEmpty());
    }
};

// The macro creates the application object that the widgets in these tests need and runs the
// slots. The class with Q_OBJECT is defined in a source file, so its generated code has to be
// included below it, or the test would not link.
QTEST_MAIN(TestAssistantChat)
#include "tst_assistant_chat.moc"

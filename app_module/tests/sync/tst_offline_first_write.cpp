/*
 * Runs offline-first writes and reads of a menu against a real local database and a scripted cloud
 * call, and checks which side answers. A write tries its cloud function, and on an allowed failure
 * keepLocally inserts the row and hands back a change for the sync engine to queue. The rig counts
 * the calls and reads the queue table directly, so each test can compare the answer with what was
 * stored. Failures travel as exception pointers built by failureOf and are turned back into short
 * texts, so the data tables can name both the cause and the outcome.
 */
#include <QtTest>

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/sqlite/sqlite_error.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/sync/offline_first_read.h"
#include "core/sync/offline_first_write.h"
#include "core/sync/sync_engine.h"
#include "sync_test_support.h"

#include <QCoro/QCoroTimer>

using namespace qiro::app;
using qiro::common::FakeClock;
using qiro::common::waitFor;

namespace {

using MenuWrite = OfflineFirstWrite<MenuEntity>;

// A local database with its sync queue and engine; the sync's own routes are
// fakes, and the cloud counts as away unless a test says otherwise.
struct OfflineWriteRig {
    // Declaration order matters from here to the engine: paths needs the directory, the connection
    // needs paths, the database needs the connection and the local transport needs the database.
    // Destruction runs the other way, so the engine goes before everything it was given.
    FakeClock clock;
    QTemporaryDir dir;
    FixedAppPaths paths{dir.path()};
    DatabaseConnection connection{paths};
    AppDatabase db{connection};
    LocalDbTransport local{db};
    synctest::FakeTransport cloudSync{QStringLiteral("cloud")};
    synctest::FakeTransport hubSync{QStringLiteral("hub")};
    synctest::FakeReachability net;
    // Built in the constructor body, after the hub and the reachability have been set to away, so
    // the engine meets them in that state from its start.
    std::unique_ptr<SyncEngine> engine;

    int cloudCalls = 0;
    int keepCalls = 0;

    OfflineWriteRig() {
        hubSync.available = false;
        net.available = false;
        // The engine gets the same fake clock that keepMenu passes to its envelopes, so both take
        // their times from one source.
        engine = std::make_unique<SyncEngine>(SyncEngine::Deps{local, cloudSync, hubSync, net, nullptr, {}, clock});
    }

    // "entity/action/local id" of every queue row, with the row's "name".
    QStringList queued() {
        QStringList out;
        // No order is asked for, so the row order is SQLite's choice. The tests here expect at
        // most one row; comparing several would need an ORDER BY.
        auto st = db.database().prepare("SELECT entity_type, action, local_id, payload FROM sync_mutations");
        while (st.step()) {
            const Json payload = qiro::common::json::parseStrict(st.get<QString>(3).toStdString());
            // A payload without a "name" gives an empty text, and the entry then ends in a space
            // after the local id.
            out << QStringLiteral("%1/%2/%3 %4")
                       .arg(st.get<QString>(0), st.get<QString>(1), st.get<QString>(2),
                            QString::fromStdString(payload.value("name", std::string())));
        }
        return out;
    }
    int menuRows(const QString &id) {
        return int(db.select<MenuEntity>(AppDatabase::menus(), QStringLiteral("id = ?"), {id}).size());
    }

    // A new menu kept here: its row, and its create for the queue.
    KeptChange<MenuEntity> keepMenu(const QString &id, const QString &name) {
        // Counted before the insert, so a call whose insert throws is counted too.
        ++keepCalls;
        MenuEntity m;
        m.id = id;
        m.name = name;
        m.slug = name;
        // Plain insert mode makes a duplicate id an error instead of replacing the row. The "apply
        // fails" rows of changeNotKept depend on that.
        db.insert(m.toCompanion(), InsertMode::Insert);
        Json data = Json::object({{"name", name.toStdString()}});
        auto change = SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("Menu"), id, data,
                                                   SyncStrategy::cloudFirst, SyncTargetDestination::cloud, &clock);
        // Only the menu row has been written at this point. Queueing the change is left to the
        // write being tested, so a queue entry proves that the write passed it on.
        return {std::move(m), std::move(change)};
    }
};

// The cloud's side of the write: after a turn of the event loop, its answer
// or its failure.
QCoro::Task<ApiResponse<MenuEntity>> cloudCall(int *calls, std::exception_ptr failure, QString answerId) {
    // Counted on entry, so a failing call counts as well. The failure and the id are taken by
    // value because the coroutine still needs them after it suspends; the counter is a pointer and
    // must outlive the task.
    ++*calls;
    // Suspending here makes the caller really wait and resume, instead of receiving a task that is
    // already finished.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (failure) std::rethrow_exception(failure);
    MenuEntity m;
    m.id = answerId;
    m.name = QStringLiteral("from the cloud");
    co_return ApiResponse<MenuEntity>{std::move(m)};
}

// Turns a table word into an exception: "network" is an AppError without an HTTP answer,
// "unreadable" is a plain runtime_error, and anything else is read as a status number, so "422"
// becomes the error for a 422 response. A misspelt word would become status 0.
std::exception_ptr failureOf(const QString &kind) {
    if (kind == u"network") return std::make_exception_ptr(AppError(AppErrorCode::networkError, QStringLiteral("x")));
    if (kind == u"unreadable") return std::make_exception_ptr(std::runtime_error("unreadable answer"));
    const Json body = Json::object({{"message", "refused"}});
    return std::make_exception_ptr(AppError::fromResponse(kind.toInt(), body));
}

// The failure a write threw, as "status code" or the text of another error.
QString thrownBy(MenuWrite &write) {
    try {
        waitFor(write.run());
    } catch (const AppError &e) {
        // The status wins over the code name, so a refused call reads "422", while a network
        // failure, which has no status, reads "networkError".
        return e.statusCode() ? QString::number(*e.statusCode()) : appErrorCodeName(e.code());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("nothing thrown");
}

// What a read answered, as "cloud", "local" or the failure it threw.
QString readOutcome(const OfflineFirstRead<MenuEntity> &read) {
    try {
        const auto answer = waitFor(read.run());
        // The prefix comes from the answer's own isOffline flag and the id from its data, so one
        // text checks both the source and the record.
        return answer.isOffline ? QStringLiteral("local ") + answer.data.id : QStringLiteral("cloud ") + answer.data.id;
    } catch (const qiro::common::WaitAbandoned &) {
        // Has its own clause so that an abandoned wait shows up as a distinct outcome and not as a
        // failure of the cloud.
        return QStringLiteral("abandoned");
    } catch (const AppError &e) {
        return e.statusCode() ? QString::number(*e.statusCode()) : appErrorCodeName(e.code());
    }
}

} // namespace

// Each test builds its own rig or counters, so no rows or counts carry over. Qt Test runs a slot
// once per row of the slot with the same name plus "_data"; the column names there must match the
// QFETCH names.
class OfflineFirstWriteTest : public QObject {
    Q_OBJECT

private slots:
    void cloudAnswerIsTheAnswer() {
        OfflineWriteRig rig;
        MenuWrite write{
            .cloud = [&] { return cloudCall(&rig.cloudCalls, nullptr, QStringLiteral("mnu-7")); },
            .keepLocally = [&] { return rig.keepMenu(QStringLiteral("temp_1"), QStringLiteral("شام")); },
            .sync = rig.engine.get(),
        };
        // The rig's reachability says away, yet the write still calls its cloud function. The
        // presence of that function, not the sync's view of the network, decides whether the cloud
        // is tried.
        const auto answer = waitFor(write.run());
        QVERIFY(!answer.isOffline);
        QCOMPARE(answer.data.id, QStringLiteral("mnu-7"));
        QCOMPARE(rig.keepCalls, 0);
        QCOMPARE(rig.queued(), QStringList());
    }

    // Which failures of the cloud keep the change here and queue it, by rule;
    // any other reaches the caller as it was thrown, with nothing kept.
    void failureDecidesWhetherTheChangeIsKept_data() {
        QTest::addColumn<QString>("failure");    // "away": no cloud call at all
        QTest::addColumn<bool>("unlessRefused"); // else only network failures
        QTest::addColumn<bool>("kept");
        // Labels for the second column, to keep the rows readable: net is the rule that accepts
        // network failures only, unlessRefused the wider one for writes that may be repeated.
        const bool net = false;
        const bool unlessRefused = true;
        QTest::newRow("network failure") << "network" << net << true;
        QTest::newRow("cloud known away") << "away" << net << true;
        QTest::newRow("validation refused") << "422" << net << false;
        QTest::newRow("server error") << "500" << net << false;
        QTest::newRow("session expired") << "401" << net << false;
        QTest::newRow("unreadable answer") << "unreadable" << net << false;
        QTest::newRow("idempotent: network failure") << "network" << unlessRefused << true;
        // Under the wider rule an answer from the cloud does not always count as a refusal: 500,
        // 401, 408 and 429 keep the change, while 422, 404 and 403 below do not. The same 500 and
        // 401 are passed on under the narrow rule.
        QTest::newRow("idempotent: server error") << "500" << unlessRefused << true;
        QTest::newRow("idempotent: session expired") << "401" << unlessRefused << true;
        QTest::newRow("idempotent: request time-out") << "408" << unlessRefused << true;
        QTest::newRow("idempotent: too many requests") << "429" << unlessRefused << true;
        QTest::newRow("idempotent: validation refused") << "422" << unlessRefused << false;
        QTest::newRow("idempotent: not found") << "404" << unlessRefused << false;
        QTest::newRow("idempotent: forbidden") << "403" << unlessRefused << false;
        // An unreadable answer is kept under neither rule, as the matching row above shows.
        QTest::newRow("idempotent: unreadable answer") << "unreadable" << unlessRefused << false;
    }
    void failureDecidesWhetherTheChangeIsKept() {
        QFETCH(QString, failure);
        QFETCH(bool, unlessRefused);
        QFETCH(bool, kept);
        OfflineWriteRig rig;
        // "away" gives a null pointer, which leaves write.cloud unset below. That is how a write
        // is told there is no cloud to try.
        const std::exception_ptr thrown = failure == u"away" ? nullptr : failureOf(failure);
        MenuWrite write{
            .keepLocally = [&] { return rig.keepMenu(QStringLiteral("temp_1"), QStringLiteral("شام")); },
            .sync = rig.engine.get(),
            .fallback = unlessRefused ? OfflineFallback::unlessRefused : OfflineFallback::networkFailure,
        };
        if (thrown) write.cloud = [&] { return cloudCall(&rig.cloudCalls, thrown, QStringLiteral("mnu-7")); };

        if (kept) {
            const auto answer = waitFor(write.run());
            QVERIFY(answer.isOffline);
            QCOMPARE(answer.data.id, QStringLiteral("temp_1"));
            QCOMPARE(answer.data.name, QStringLiteral("شام"));
            QCOMPARE(rig.menuRows(QStringLiteral("temp_1")), 1);
            QCOMPARE(rig.queued(), QStringList{QStringLiteral("Menu/create/temp_1 شام")});
        } else {
            // The status text makes the full round: "422" is parsed by failureOf and printed again
            // by thrownBy, so it can be compared with the table word. The unreadable case is
            // compared by its exception text.
            QCOMPARE(thrownBy(write), failure == u"unreadable" ? QStringLiteral("unreadable answer") : failure);
            QCOMPARE(rig.keepCalls, 0);
            QCOMPARE(rig.menuRows(QStringLiteral("temp_1")), 0);
            QCOMPARE(rig.queued(), QStringList());
        }
        // Exactly one call when the cloud is tried and none when it is away, so a silent retry
        // inside the write would fail here.
        QCOMPARE(rig.cloudCalls, thrown ? 1 : 0);
    }

    // A read answers from the local copy only for the failures its rule
    // allows and only when the copy has the record; a wait abandoned at
    // shutdown never falls back.
    void readFallsBackOnlyWhenAllowed_data() {
        QTest::addColumn<QString>("failure"); // empty: the cloud answers
        QTest::addColumn<bool>("anyFailure"); // else only network failures
        QTest::addColumn<bool>("copyHasIt");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("kept"); // cloud answers copied here
        QTest::newRow("cloud answers") << "" << false << true << "cloud mnu-7" << 1;
        QTest::newRow("network failure") << "network" << false << true << "local mnu-local" << 0;
        QTest::newRow("network failure, no copy") << "network" << false << false << "networkError" << 0;
        QTest::newRow("refused") << "422" << false << true << "422" << 0;
        QTest::newRow("server error, any failure") << "500" << true << true << "local mnu-local" << 0;
        // Uses the most permissive settings, any failure allowed and a copy present, so only the
        // kind of the exception can stop the fallback.
        QTest::newRow("abandoned") << "abandoned" << true << true << "abandoned" << 0;
    }
    void readFallsBackOnlyWhenAllowed() {
        QFETCH(QString, failure);
        QFETCH(bool, anyFailure);
        QFETCH(bool, copyHasIt);
        QFETCH(QString, outcome);
        QFETCH(int, kept);
        int cloudCalls = 0, keepCalls = 0;
        // An empty word means no failure: the null pointer makes cloudCall answer with mnu-7.
        const std::exception_ptr thrown = failure.isEmpty() ? nullptr
                                          : failure == u"abandoned"
                                              ? std::make_exception_ptr(qiro::common::WaitAbandoned{})
                                              : failureOf(failure);
        OfflineFirstRead<MenuEntity> read{
            .cloud = [&] { return cloudCall(&cloudCalls, thrown, QStringLiteral("mnu-7")); },
            .keep = [&](const ApiResponse<MenuEntity> &) { ++keepCalls; },
            .local = [&]() -> std::optional<ApiResponse<MenuEntity>> {
                if (!copyHasIt) return std::nullopt;
                MenuEntity m;
                m.id = QStringLiteral("mnu-local");
                return ApiResponse<MenuEntity>{m, std::nullopt, nullptr, true};
            },
        };
        // Left unset, fallsBackOn allows any failure to use the copy; the table's anyFailure rows
        // test exactly that default.
        if (!anyFailure)
            read.fallsBackOn = [](const std::exception_ptr &e) {
                try {
                    // An exception pointer can be inspected only by throwing it again. The
                    // catch-all turns every other type into "do not fall back", so nothing escapes
                    // the predicate.
                    std::rethrow_exception(e);
                } catch (const AppError &error) {
                    return error.code() == AppErrorCode::networkError;
                } catch (...) {
                    return false;
                }
            };
        QCOMPARE(readOutcome(read), outcome);
        // One call in every row: the read goes to the cloud first even when a local copy exists.
        QCOMPARE(cloudCalls, 1);
        // Only a cloud answer is handed to keep; an answer that came from the copy is not stored
        // again.
        QCOMPARE(keepCalls, kept);
    }

    // The cloud could not be reached, but the change cannot be kept: the
    // cloud's failure (or the local one) reaches the caller, or the last
    // call's answer when the write has one. Nothing is queued either way.
    void changeNotKept_data() {
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("lastCall");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("declined") << "declined" << false << "networkError";
        QTest::newRow("no queue") << "no queue" << false << "networkError";
        QTest::newRow("local apply fails") << "apply fails" << false << "local error";
        // The last three rows repeat the first three causes with a last call set. Its answer then
        // replaces each failure, the local SQLite error included.
        QTest::newRow("declined, last call") << "declined" << true << "mnu-late";
        QTest::newRow("no queue, last call") << "no queue" << true << "mnu-late";
        QTest::newRow("local apply fails, last call") << "apply fails" << true << "mnu-late";
    }
    void changeNotKept() {
        QFETCH(QString, why);
        QFETCH(bool, lastCall);
        QFETCH(QString, outcome);
        OfflineWriteRig rig;
        // The id is taken already: the local insert fails in SQLite.
        if (why == u"apply fails") rig.keepMenu(QStringLiteral("temp_1"), QStringLiteral("ناهار"));
        // One row in the "apply fails" case, from the insert just above, and none in the others.
        // Comparing with this number at the end shows that the write neither added nor removed a
        // row.
        const int rowsBefore = rig.menuRows(QStringLiteral("temp_1"));
        const std::exception_ptr network = failureOf(QStringLiteral("network"));
        int lateCalls = 0;
        MenuWrite write{
            .cloud = [&] { return cloudCall(&rig.cloudCalls, network, QStringLiteral("mnu-7")); },
            .keepLocally = [&]() -> std::optional<KeptChange<MenuEntity>> {
                // An empty result declines the change. The lambda names its return type because
                // its two returns have different types and it could not be deduced.
                if (why == u"declined") return std::nullopt;
                return rig.keepMenu(QStringLiteral("temp_1"), QStringLiteral("شام"));
            },
            .sync = why == u"no queue" ? nullptr : rig.engine.get(),
        };
        if (lastCall) write.whenNotKept = [&] { return cloudCall(&lateCalls, nullptr, QStringLiteral("mnu-late")); };

        if (lastCall) {
            const auto answer = waitFor(write.run());
            QVERIFY(!answer.isOffline);
            QCOMPARE(answer.data.id, outcome);
            QCOMPARE(lateCalls, 1);
        } else if (why == u"apply fails") {
            // Checked by exception type, because "local error" in the table is only a label and is
            // not compared.
            QVERIFY_THROWS_EXCEPTION(qiro::common::sqlite::SqliteError, waitFor(write.run()));
        } else {
            QCOMPARE(thrownBy(write), outcome);
        }
        QCOMPARE(rig.menuRows(QStringLiteral("temp_1")), rowsBefore);
        QCOMPARE(rig.queued(), QStringList());
    }

    // With the cloud's sync route up, an awaited push has gone out when the
    // answer comes; a push in the background does not hold the answer.
    void answerWaitsForThePushOnlyWhenAsked() {
        OfflineWriteRig rig;
        // Raising the reachability is enough to open the cloud route, since the fake transport is
        // available by default. The hub stays away.
        rig.net.available = true;
        const std::exception_ptr network = failureOf(QStringLiteral("network"));
        MenuWrite write{
            .cloud = [&] { return cloudCall(&rig.cloudCalls, network, QStringLiteral("mnu-7")); },
            .keepLocally = [&] { return rig.keepMenu(QStringLiteral("temp_1"), QStringLiteral("شام")); },
            .sync = rig.engine.get(),
        };
        QVERIFY(waitFor(write.run()).isOffline);
        // Read straight after the write returned, without waiting, so the push must have happened
        // before the answer.
        QCOMPARE(rig.cloudSync.pushedIds(), QStringList{QStringLiteral("temp_1/create")});
        QCOMPARE(rig.queued(), QStringList()); // settled by the push

        // Holds the next push at the gate, which makes the difference between waiting and not
        // waiting visible.
        rig.cloudSync.hold = true;
        MenuWrite background{
            .cloud = [&] { return cloudCall(&rig.cloudCalls, network, QStringLiteral("mnu-8")); },
            .keepLocally = [&] { return rig.keepMenu(QStringLiteral("temp_2"), QStringLiteral("صبحانه")); },
            .sync = rig.engine.get(),
            .push = QueuedPush::inBackground,
        };
        QVERIFY(waitFor(background.run()).isOffline);
        // The write has answered while its push is still parked: one push held, and its row still
        // in the queue.
        QCOMPARE(rig.cloudSync.held, 1);
        QCOMPARE(rig.queued(), QStringList{QStringLiteral("Menu/create/temp_2 صبحانه")});
        // Releases the parked push. The row is settled in later turns of the event loop, so the
        // next check has to poll.
        rig.cloudSync.gate.notifyAll();
        QTRY_COMPARE(rig.queued(), QStringList());
        QCOMPARE(rig.cloudSync.pushedIds().last(), QStringLiteral("temp_2/create"));
    }
};

// No windows are needed, only an event loop for the timers and the waits.
QTEST_GUILESS_MAIN(OfflineFirstWriteTest)
#include "tst_offline_first_write.moc"

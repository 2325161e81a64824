/*
 * Tests the SQLite wrapper against real database files in a temporary directory. The tests go from
 * one connection (binds, decoding, cached and moved statements) to transactions competing for the
 * write lock, then to a pool shared by threads, and last to a connection that gathers its log
 * writes. Paths come from a shared counter, so no test meets another's data and their order does
 * not matter. Where a commit has to be proved, a second connection or a copy of the files is read,
 * not the connection that wrote it.
 */
#include "common/sqlite/connection_pool.h"
#include "common/sqlite/database.h"
#include "common/sqlite/statement.h"
#include "common/sqlite/transaction.h"

#include <sqlite3.h>

#include <csignal>
#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace qiro::common::sqlite;

class TstSqlite : public QObject {
    Q_OBJECT

private:
    // Removes the directory and the databases in it when the test object is destroyed, after the
    // last test has closed its connections.
    QTemporaryDir m_dir;
    // Counts up and is never reset, so names run db1.sqlite, db2.sqlite and so on, for copies as
    // well.
    int m_seq = 0;
    std::string freshPath() { return m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_seq)).toStdString(); }

    // First column of the first row, or -1 when there is no row; a COUNT(*) can never be -1, so
    // the two can't be confused. The statement ends on return, and its read with it, so the
    // connection holds no snapshot that would block a later checkpoint.
    static std::int64_t scalar(Database &db, const char *sql) {
        Statement st = db.prepare(sql);
        if (!st.step()) return -1;
        return st.get<std::int64_t>(0);
    }

    // A copy of the files as they are now: what a process killed right now
    // leaves on disk.
    std::string copyOfFiles(const std::string &path) {
        const std::string copy = freshPath();
        // The -shm file is left out on purpose: it is only an index of the log, which SQLite
        // rebuilds on opening. QFile::copy does not overwrite, so the target has to be a fresh
        // path.
        for (const char *suffix : {"", "-wal"}) {
            const QString from = QString::fromStdString(path + suffix);
            if (QFile::exists(from)) QFile::copy(from, QString::fromStdString(copy + suffix));
        }
        return copy;
    }

private slots:
    void openAppliesWalAndForeignKeys() {
        Database db = Database::open(freshPath());
        QCOMPARE(db.pragmaValue("journal_mode"), std::string("wal"));
        QVERIFY(db.foreignKeys());
        QCOMPARE(db.pragmaValue("busy_timeout"), std::string("5000"));
    }

    void openFailsWithClearMessage() {
        try {
            // SQLite creates a missing database file but not its missing directories, so this open
            // can't succeed.
            Database::open(m_dir.filePath("missing/dir/x.db").toStdString());
            QFAIL("open should fail");
        } catch (const SqliteError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("unable to open database file"), e.what());
            QCOMPARE(e.code(), 14); // SQLITE_CANTOPEN
        }
    }

    void typedBindsRoundTrip() {
        Database db = Database::open(freshPath());
        db.exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)");
        // Each value would show a particular loss: 1 << 40 does not fit 32 bits, the text has
        // non-ASCII letters and quotes, the blob starts with a zero byte that would end a C
        // string, and the empty optional has to become NULL.
        db.prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)")
            .bindAll(std::int64_t(1) << 40, 2.5, QStringLiteral("سلام \"q\""), Blob{QByteArray("\0\1\2", 3)},
                     std::optional<QString>())
            .exec();
        QCOMPARE(db.changes(), 1);
        Statement st = db.prepare("SELECT * FROM t");
        QVERIFY(st.step());
        QCOMPARE(st.get<std::int64_t>("i"), std::int64_t(1) << 40);
        QCOMPARE(st.get<double>("r"), 2.5);
        QCOMPARE(st.get<QString>("s"), QStringLiteral("سلام \"q\""));
        QCOMPARE(st.get<QByteArray>("b"), QByteArray("\0\1\2", 3));
        QCOMPARE(st.get<std::optional<QString>>("n"), std::nullopt);
        // An optional around a column that has a value gives the value itself, the counterpart of
        // the NULL read above.
        QCOMPARE(st.get<std::optional<std::int64_t>>("i"), std::optional<std::int64_t>(std::int64_t(1) << 40));
        QVERIFY(!st.step());
    }

    void emptyTextIsNotNull() {
        Database db = Database::open(freshPath());
        Statement st = db.prepare("SELECT ?");
        // SQLite binds NULL when it is handed a null text pointer, so empty text needs a non-null
        // pointer to stay text. A NULL would come back here as an empty optional.
        st.bindAll(std::string());
        QVERIFY(st.step());
        const auto value = st.get<std::optional<QString>>(0);
        QVERIFY(value.has_value());
        QVERIFY(value->isEmpty());
    }

    void strictDecoding_data() {
        // A row names the column to read, the C++ type to read it as, and a part of the error text
        // that must result.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing column") << "nope"
                                        << "text"
                                        << "no column found for name: nope";
        QTest::newRow("null as required") << "n"
                                          << "text"
                                          << "unexpected null";
        QTest::newRow("text as integer") << "s"
                                         << "int"
                                         << "expected INTEGER, found TEXT";
        QTest::newRow("integer as text") << "i"
                                         << "text"
                                         << "expected TEXT, found INTEGER";
        QTest::newRow("out of 32-bit range") << "big"
                                             << "int32"
                                             << "out of range";
    }
    void strictDecoding() {
        QFETCH(QString, column);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        Database db = Database::open(freshPath());
        // 5000000000 is above 2147483647, the largest 32-bit value, but fits SQLite's 64-bit
        // integers, so only the narrow read of it has to fail.
        Statement st = db.prepare("SELECT 1 AS i, 'x' AS s, NULL AS n, 5000000000 AS big");
        QVERIFY(st.step());
        const std::string name = column.toStdString();
        try {
            // The result is dropped, as the call is expected to throw. Kinds other than "text" and
            // "int" fall through to the 32-bit read.
            if (kind == "text")
                st.get<QString>(name);
            else if (kind == "int")
                st.get<std::int64_t>(name);
            else
                st.get<std::int32_t>(name);
            QFAIL("decode should fail");
        } catch (const SqliteError &e) {
            QVERIFY(e.isDecodeError());
            QVERIFY2(QString::fromUtf8(e.what()).contains(expected), e.what());
        }
    }

    void prepareRejectsTrailingStatement() {
        Database db = Database::open(freshPath());
        // SQLite compiles just the first statement of a text and hands back the rest; without a
        // check SELECT 2 would be dropped silently.
        QVERIFY_THROWS_EXCEPTION(SqliteError, db.prepare("SELECT 1; SELECT 2"));
        // A closing semicolon and blanks are not a second statement. An exception here would fail
        // the test.
        db.prepare("SELECT 1;  ");
    }

    void cachedStatementIsReusedAndReset() {
        Database db = Database::open(freshPath());
        db.exec("CREATE TABLE t (v INTEGER)");
        for (int i = 0; i < 3; ++i) {
            // Goes back to the cache at the end of each turn, so the next turn has to find it
            // reset and ready for a new value. The turns store 0, 1 and 2.
            Statement st = db.prepareCached("INSERT INTO t (v) VALUES (?)");
            st.bindAll(i).exec();
        }
        sqlite3_stmt *first = nullptr;
        {
            Statement st = db.prepareCached("SELECT COUNT(*) FROM t");
            // The raw handle is kept only for comparing; the wrapper still owns it.
            first = st.handle();
            QVERIFY(st.step()); // left mid-result on purpose
        }
        // The inner block has ended and returned the first lease, so the same text must give the
        // same handle.
        Statement again = db.prepareCached("SELECT COUNT(*) FROM t");
        QCOMPARE(again.handle(), first);
        QCOMPARE(again.sql(), std::string("SELECT COUNT(*) FROM t"));
        // COUNT(*) has a single row, already taken above. Without a reset on return, this step
        // would find the end and not a row.
        QVERIFY(again.step());
        QCOMPARE(again.get<std::int64_t>(0), 3);
    }

    // Statements moved over others, cached or not, with texts too long for
    // the string's own buffer: each goes back or is finalised once.
    void movedStatementsKeepTheirText() {
        Database db = Database::open(freshPath());
        db.exec("CREATE TABLE t (v INTEGER, w INTEGER)");
        const std::string longSelect = "SELECT v, w FROM t WHERE v >= 0 AND w >= 0 ORDER BY v";
        const std::string longCount = "SELECT COUNT(*) FROM t WHERE v >= 0 AND w >= 0 AND v < 100";
        Statement plain = db.prepare(longSelect);
        // Move assignment has to release the statement held before and take over the new one
        // together with its text.
        plain = db.prepare(longCount);
        QCOMPARE(plain.sql(), longCount);
        Statement cached = db.prepareCached(longSelect);
        cached = db.prepareCached(longCount);
        QCOMPARE(cached.sql(), longCount);
        // A cached statement replaces an uncached one: the old one is to be finalised, while the
        // new one must still go back to the cache later.
        plain = std::move(cached);
        QCOMPARE(plain.sql(), longCount);
        QVERIFY(plain.step());
        QCOMPARE(plain.get<std::int64_t>(0), 0);
        // The target is in mid-result here, and the text asked for is the one displaced from the
        // cached variable earlier, so it can be leased again.
        plain = db.prepareCached(longSelect);
        QCOMPARE(plain.sql(), longSelect);
    }

    void transactionRollsBackUnlessCommitted() {
        Database db = Database::open(freshPath());
        db.exec("CREATE TABLE t (v INTEGER)");
        {
            // Never committed, so leaving the block undoes the insert.
            Transaction tx(db);
            db.exec("INSERT INTO t VALUES (1)");
        }
        {
            Transaction tx(db);
            db.exec("INSERT INTO t VALUES (2)");
            tx.commit();
            // The transaction has ended though tx is still in scope; its destructor then has
            // nothing to roll back.
            QVERIFY(!db.inTransaction());
        }
        // Joins the surviving values, so the result tells which row stayed; a count of 1 would
        // not.
        Statement st = db.prepare("SELECT group_concat(v) FROM t");
        QVERIFY(st.step());
        QCOMPARE(st.get<QString>(0), QStringLiteral("2"));
    }

    // BEGIN IMMEDIATE takes the write lock at once: a second writer waits
    // (busy timeout), then gets a busy error after the bounded retries.
    void immediateTransactionHoldsWriteLock() {
        const std::string path = freshPath();
        Database a = Database::open(path);
        a.exec("CREATE TABLE t (v INTEGER)");
        // Short waits and few retries, so that the expected failure comes quickly.
        Database::Options quick;
        quick.busyTimeout = std::chrono::milliseconds(20);
        quick.busyRetries = 2;
        Database b = Database::open(path, quick);

        Transaction held(a);
        try {
            // The constructor itself takes the write lock, so the busy error comes from this line.
            Transaction blocked(b);
            QFAIL("second immediate transaction should be busy");
        } catch (const SqliteError &e) {
            QVERIFY(e.isBusy());
        }
        // A reader still sees the last committed state under WAL.
        Statement st = b.prepare("SELECT COUNT(*) FROM t");
        QVERIFY(st.step());
        held.commit();
        // The row of st is still open, so b keeps its read snapshot. It can turn to writing
        // because held committed no change; a write in held would make the snapshot stale and
        // BEGIN IMMEDIATE fail as busy.
        Transaction now(b);
        now.commit();
    }

    // Busy that clears within the retry bound is absorbed.
    void busyRetryRecoversWhenLockIsReleased() {
        const std::string path = freshPath();
        Database a = Database::open(path);
        a.exec("CREATE TABLE t (v INTEGER)");
        Database::Options quick;
        quick.busyTimeout = std::chrono::milliseconds(5);
        quick.busyRetries = 8; // pauses of 10, 20, 40, ... ms
        Database b = Database::open(path, quick);

        auto held = std::make_unique<Transaction>(a);
        std::thread releaser([&] {
            // The first three pauses add up to 10 + 20 + 40 = 70 ms, so a lock freed after about
            // 60 ms is reached well before the eight retries are used up.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            // Commits on another thread than the one that began; the main thread leaves this
            // connection alone until the join.
            held->commit();
        });
        Transaction tx(b);
        b.exec("INSERT INTO t VALUES (1)");
        tx.commit();
        releaser.join();
    }

    void poolServesThreadsWithOneWriter() {
        ConnectionPool::Options options;
        // The limit includes the writer, which leaves at most two readers for the three reading
        // threads, so they have to share.
        options.maxConnections = 3;
        ConnectionPool pool(freshPath(), options);
        pool.writer()->exec("CREATE TABLE t (v INTEGER)");

        // Threads only count their failures and the main thread checks the sum after the joins. An
        // exception leaving a std::thread would end the process.
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            // t is captured by value because the loop changes it while the threads run.
            threads.emplace_back([&, t] {
                try {
                    for (int i = 0; i < 50; ++i) {
                        if (t % 2 == 0) {
                            // Declared before the transaction so that it is destroyed after it:
                            // the connection goes back only once the transaction is over.
                            auto lease = pool.writer();
                            Transaction tx(*lease);
                            lease->prepareCached("INSERT INTO t VALUES (?)").bindAll(i).exec();
                            tx.commit();
                        } else {
                            auto lease = pool.reader();
                            Statement st = lease->prepareCached("SELECT COUNT(*) FROM t");
                            st.step();
                        }
                    }
                } catch (...) {
                    ++failures;
                }
            });
        }
        for (auto &th : threads)
            th.join();
        QCOMPARE(failures.load(), 0);
        QVERIFY(pool.openConnections() <= 3);
        Statement st = pool.reader()->prepare("SELECT COUNT(*) FROM t");
        QVERIFY(st.step());
        // Threads 0, 2 and 4 write 50 rows each: 3 × 50 = 150.
        QCOMPARE(st.get<std::int64_t>(0), 150);
    }

    // An idle reader is closed and an old one replaced; the writer stays.
    void readersRetireByIdleTimeAndAge() {
        auto at = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        ConnectionPool::Options options;
        options.maxConnections = 3;
        options.readerIdleTimeout = std::chrono::seconds(600);
        options.readerLifetime = std::chrono::seconds(1800);
        options.testReadersBeforeLease = true;
        // The pool reads its time from this variable, captured by reference, so adding to it makes
        // hours pass without waiting.
        options.now = [&at] { return at; };
        ConnectionPool pool(freshPath(), options);
        pool.writer()->exec("CREATE TABLE t (v INTEGER)");
        {
            auto a = pool.reader();
            // Both leases are held at once, which forces a second reader; with the writer that
            // makes the three connections counted below.
            auto b = pool.reader();
        }
        QCOMPARE(pool.openConnections(), 3);
        at += std::chrono::seconds(599);
        Database *kept = nullptr;
        {
            auto a = pool.reader(); // still within its idle time
            kept = &a.db();
        }
        QCOMPARE(pool.openConnections(), 3);
        // Now 600 s after the start: one reader has been idle for the whole timeout, the kept one
        // for 1 s.
        at += std::chrono::seconds(1);
        // The other reader sat 600 s unused: closed; the one just used stays.
        {
            auto a = pool.reader();
            QCOMPARE(&a.db(), kept);
            QCOMPARE(pool.openConnections(), 2);
        }
        // Past its lifetime the reader is replaced, however busy it was.
        for (int i = 0; i < 4; ++i) {
            at += std::chrono::seconds(300);
            pool.reader()->prepare("SELECT COUNT(*) FROM t").step();
        }
        // The writer and the replacement; the old reader no longer counts.
        QCOMPARE(pool.openConnections(), 2);
        auto fresh = pool.reader();
        QVERIFY(&fresh.db() != kept);
        fresh->prepare("SELECT COUNT(*) FROM t").step();
    }

    void readersAreQueryOnly() {
        ConnectionPool pool(freshPath(), {});
        // The table has to exist, or the insert below would fail for naming an unknown table and
        // prove nothing about writing.
        pool.writer()->exec("CREATE TABLE t (v INTEGER)");
        QVERIFY_THROWS_EXCEPTION(SqliteError, pool.reader()->exec("INSERT INTO t VALUES (1)"));
    }

    void poolTimesOutWhenNoConnectionFrees() {
        ConnectionPool::Options options;
        options.acquireTimeout = std::chrono::milliseconds(50);
        std::atomic<long long> reported{0};
        options.slowWaitThreshold = std::chrono::milliseconds(10);
        options.slowWaitHandler = [&](std::chrono::milliseconds waited) { reported = waited.count(); };
        ConnectionPool pool(freshPath(), options);
        auto held = pool.writer();
        // The holder asking again would wait for itself: refused at once.
        try {
            pool.writer();
            QFAIL("a second writer lease on the same thread should be refused");
        } catch (const SqliteError &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains("already held by this thread"));
        }
        // Another thread waits, then gives up with a busy error.
        std::string outcome;
        // A different thread, so the refusal for the same thread does not apply and the wait runs
        // its full 50 ms. The outcome is a plain string because it is read only after the join.
        std::thread other([&] {
            try {
                pool.writer();
                outcome = "leased";
            } catch (const SqliteError &e) {
                outcome = e.isBusy() ? std::string(e.what()) : "not busy";
            }
        });
        other.join();
        QCOMPARE(QString::fromStdString(outcome),
                 QStringLiteral("pool timed out while waiting for an open connection"));
        // Released within the timeout: the waiter gets it and the slow wait is reported.
        std::atomic<bool> leased{false};
        std::thread waiter([&] {
            try {
                leased = static_cast<bool>(pool.writer());
            } catch (...) {
            }
        });
        // 20 ms lies between the 10 ms that count as slow and the 50 ms at which the waiter would
        // give up.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Assigning an empty lease returns the writer to the pool.
        held = {};
        waiter.join();
        QVERIFY(leased);
        QVERIFY(reported >= 10);
    }

    // Commits through the gathering VFS are whole in the files when they
    // return: another connection sees each at once, and a copy of the files
    // taken then holds it. Rows: small commits, commits larger than what is
    // gathered at once, a cache small enough that pages reach the log before
    // the commit (frames written again in place), and a log emptied or
    // started again by another connection between commits.
    void gatheredLogHoldsEveryCommit_data() {
        // A zero cachePages or an empty checkpointBetween leaves that step out.
        QTest::addColumn<int>("rowsPerCommit");
        QTest::addColumn<int>("rowBytes");
        QTest::addColumn<int>("cachePages");
        QTest::addColumn<QString>("checkpointBetween");
        QTest::addColumn<QString>("synchronous");
        QTest::addColumn<int>("growBytes"); // added to rowBytes at each commit
        const QString none;
        QTest::newRow("small commits") << 1 << 200 << 0 << none << QStringLiteral("NORMAL") << 0;
        QTest::newRow("small commits, synced") << 1 << 200 << 0 << none << QStringLiteral("FULL") << 0;
        QTest::newRow("commits past the gathered size") << 60 << 5000 << 0 << none << QStringLiteral("NORMAL") << 0;
        // 80 rows of 3000 bytes are about 240 kB, far more than a cache of 10 pages holds, so
        // SQLite has to write pages out before the commit.
        QTest::newRow("pages spilled before the commit") << 80 << 3000 << 10 << none << QStringLiteral("NORMAL") << 0;
        QTest::newRow("log emptied between commits")
            << 20 << 2000 << 0 << QStringLiteral("TRUNCATE") << QStringLiteral("NORMAL") << 0;
        QTest::newRow("log started again between commits")
            << 20 << 2000 << 0 << QStringLiteral("RESTART") << QStringLiteral("NORMAL") << 0;
        // One page more at each commit: one of them ends where the gathered
        // frames reach their most.
        QTest::newRow("commits one page longer each")
            << 1 << 96 * 1024 << 0 << none << QStringLiteral("NORMAL") << 4096;
    }

    void gatheredLogHoldsEveryCommit() {
        QFETCH(int, rowsPerCommit);
        QFETCH(int, rowBytes);
        QFETCH(int, cachePages);
        QFETCH(QString, checkpointBetween);
        QFETCH(QString, synchronous);
        QFETCH(int, growBytes);
        const std::string path = freshPath();
        Database::Options gathered;
        gathered.gatherLogWrites = true;
        Database writer = Database::open(path, gathered);
        // Without a sync of the log at commit, as the agent's writer commits.
        writer.exec("PRAGMA synchronous = " + synchronous.toStdString());
        if (cachePages > 0) writer.exec("PRAGMA cache_size = " + std::to_string(cachePages));
        // The writer must not checkpoint by itself: commits then stay in the log, and only the
        // rows that ask for it have the log emptied or restarted, by the other connection.
        writer.exec("PRAGMA wal_autocheckpoint = 0");
        writer.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, k TEXT UNIQUE, v BLOB)");
        // Opened without gathering, so it sees only what the writer has really handed over.
        Database other = Database::open(path);
        int rows = 0;
        // The growing row runs 20 commits, from 98304 bytes to 98304 + 19 × 4096 = 176128, to pass
        // through each size between. The others run 12.
        for (int commit = 0; commit < (growBytes > 0 ? 20 : 12); ++commit) {
            {
                Transaction tx(writer);
                Statement insert = writer.prepare("INSERT INTO t (k, v) VALUES (?, randomblob(?))");
                Statement touch = writer.prepare("UPDATE t SET v = randomblob(?) WHERE id = ?");
                for (int i = 0; i < rowsPerCommit; ++i) {
                    // Commit and row number make the key unique; the last part only scatters the
                    // text. The second row of the first commit, with rows at 1, gets 7919 % 1009 =
                    // 856, so "0:1:856".
                    insert.bindAll(std::to_string(commit) + ":" + std::to_string(i) + ":" +
                                       std::to_string(rows * 7919 % 1009),
                                   rowBytes + commit * growBytes);
                    insert.exec();
                    insert.reset();
                    // Pages changed again later in the same commit (not in
                    // the growing row, whose commits must grow by one page).
                    if (rows > 0 && i % 7 == 0 && growBytes == 0) {
                        // Ids run from 1 without gaps, so rows / 2 + 1 is always an existing row:
                        // id 1 when rows is 1, id 11 when it is 20.
                        touch.bindAll(rowBytes, rows / 2 + 1);
                        touch.exec();
                        touch.reset();
                    }
                    ++rows;
                }
                tx.commit();
            }
            QCOMPARE(scalar(other, "SELECT COUNT(*) FROM t"), rows);
            // Opening the copy makes SQLite recover from the copied log alone, so a commit still
            // held in the writer's memory would be missing from the count.
            Database copy = Database::open(copyOfFiles(path));
            QCOMPARE(scalar(copy, "SELECT COUNT(*) FROM t"), rows);
            // Also finds damaged pages and an index that disagrees with its table, which a right
            // count can hide.
            QCOMPARE(copy.pragmaValue("integrity_check"), std::string("ok"));
            if (!checkpointBetween.isEmpty()) {
                int log = 0, copied = 0;
                const int how = checkpointBetween == QLatin1String("TRUNCATE") ? SQLITE_CHECKPOINT_TRUNCATE
                                                                               : SQLITE_CHECKPOINT_RESTART;
                // Run from the other connection, so the writer finds the log changed by someone
                // else at its next commit. SQLITE_OK needs every reader and writer to be finished,
                // which holds as their statements and the transaction have gone out of scope.
                QCOMPARE(sqlite3_wal_checkpoint_v2(other.handle(), nullptr, how, &log, &copied), SQLITE_OK);
            }
        }
        QCOMPARE(writer.pragmaValue("integrity_check"), std::string("ok"));
    }

    // A log that cannot be written fails the commit, as without gathering:
    // nothing of it is seen, and the next commit once it can be written
    // stores as usual.
    void gatheredLogFailsTheCommitItCannotWrite() {
        const std::string path = freshPath();
        Database::Options gathered;
        gathered.gatherLogWrites = true;
        Database writer = Database::open(path, gathered);
        writer.exec("PRAGMA wal_autocheckpoint = 0");
        writer.exec("PRAGMA synchronous = NORMAL");
        writer.exec("CREATE TABLE t (v BLOB)");
        writer.exec("INSERT INTO t VALUES (randomblob(100))");
        Database other = Database::open(path);
        const qint64 logNow = QFileInfo(QString::fromStdString(path + "-wal")).size();
        QVERIFY(logNow > 0);

        // Files stop growing past the log's size now.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit capped = saved;
        // Only the soft limit is lowered, so it can be raised again without privileges. The 4096
        // bytes of room are far too few for the six rows of 3000 bytes below.
        capped.rlim_cur = static_cast<rlim_t>(logNow + 4096);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &capped), 0);
        bool failed = false;
        try {
            // Inside the try, so whether the insert or the commit throws, the transaction is
            // destroyed before the handler runs.
            Transaction tx(writer);
            writer.exec("INSERT INTO t SELECT randomblob(3000) FROM (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 "
                        "UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6)");
            tx.commit();
        } catch (const SqliteError &) {
            failed = true;
        }
        // The limit holds for the whole process and a failed check returns at once, so it is
        // lifted before the outcome is checked.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, previous);
        QVERIFY(failed);
        QCOMPARE(scalar(other, "SELECT COUNT(*) FROM t"), 1);

        writer.exec("INSERT INTO t VALUES (randomblob(5000))");
        // The row from before the limit and the one just stored; none of the six.
        QCOMPARE(scalar(other, "SELECT COUNT(*) FROM t"), 2);
        QCOMPARE(other.pragmaValue("integrity_check"), std::string("ok"));
    }

    void leaseReturnedInsideTransactionIsRolledBack() {
        ConnectionPool pool(freshPath(), {});
        pool.writer()->exec("CREATE TABLE t (v INTEGER)");
        {
            auto lease = pool.writer();
            // Begun by plain SQL with no Transaction object, so only the return of the lease can
            // end it. Unlike prepare, exec takes several statements.
            lease->exec("BEGIN IMMEDIATE; INSERT INTO t VALUES (1)");
        }
        auto lease = pool.writer();
        QVERIFY(!lease->inTransaction());
        Statement st = lease->prepare("SELECT COUNT(*) FROM t");
        QVERIFY(st.step());
        // Zero rows shows that the open transaction was undone, not committed.
        QCOMPARE(st.get<std::int64_t>(0), 0);
    }
};

// Needs an event-capable application object but no display. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstSqlite)
#include "tst_sqlite.moc"

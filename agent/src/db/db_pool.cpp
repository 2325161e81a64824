#include "db/db_pool.h"

#include "db/thread_niceness.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <pthread.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace qiro::agent {

Q_LOGGING_CATEGORY(lcDbPool, "qiro_print_agent_lib::db")

struct DbPool::State {
    QString path;
    std::unique_ptr<common::sqlite::ConnectionPool> pool;
    common::Clock *clock = nullptr;
    std::mutex intakeLock;
    std::mutex listenerLock;
    std::function<void()> jobsChanged;
    DueJobIndex dueJobs;
    JobActivity activity;
    mutable std::mutex intakeWritesLock;
    std::condition_variable intakeWritesDone;
    int intakeWrites = 0;
    int intakeSyncs = 0;
    // When a job was last handed to the intake or written by it.
    std::chrono::steady_clock::time_point lastIntake;
    // The log's length after the writer's last commit.
    std::atomic<int> logFrames{0};

    // Checkpoints of the log on a connection and thread of their own. Left
    // to the writer, every thousandth page of log made one commit wait for
    // two syncs and the copy into the database, and a client's answer with it.
    std::mutex checkpointLock;
    std::condition_variable checkpointWake;
    bool checkpointDue = false;
    bool checkpointStop = false;
    // A commit since the log was last emptied, other work since the last
    // rest, and when the last of either was.
    bool logInUse = false;
    bool restDue = false;
    std::chrono::steady_clock::time_point lastCommit;
    std::function<void()> onRest;
    std::thread checkpointer;
    // Syncs the log apart from the commits (WAL file stores only); stopped
    // first when the pool closes.
    std::unique_ptr<LogSync> logSync;

    ~State();
    void startCheckpoints(common::sqlite::Database &writer);
    void runCheckpoints();
    void checkpoint(std::optional<common::sqlite::Database> &own, int mode);
    void releaseWriterCache();
    bool intakeWaiting() const;
    std::optional<std::chrono::steady_clock::time_point> intakeBusyUntil() const;
    static int onLogCommitted(void *state, sqlite3 *, const char *, int frames);
    static int pollReadersGone(void *state, int tries);
    // Set while the emptying at rest runs: its waits give way to the intake.
    std::atomic<bool> yieldToIntake{false};
};

namespace {
// The log's size at which SQLite's own automatic checkpoint would start.
constexpr int kCheckpointFrames = 1000;
// Past this many frames a checkpoint that could not copy the whole log
// waits for the readers and starts the log again from its beginning: passive
// ones alone left a 20,000-job drain with a log of gigabytes, every reader's
// snapshot pinning its end. 8,000 pages of 4 KiB keep it near 32 MiB.
constexpr int kRestartFrames = 8000;
// The most a restart copies itself (1,000 pages, 4 MiB).
constexpr int kRestartLeftFrames = 1000;
// Past this (56 MiB) it restarts whatever is left to copy.
constexpr int kMostFrames = 14000;
// The log's hard bound (about 60 MiB): a commit that leaves it longer runs
// the restart itself before its writer is handed on. The checkpoint thread
// starved of CPU let a writer running flat out take the log past 96 MiB.
constexpr int kHardFrames = 15000;
// What a log started again keeps on disk; the rest is cut off. As much as a
// busy log reaches before it starts again (kRestartFrames): the next commits
// then write into blocks the file already has, where a log cut to 4 MiB had
// its file grown anew at every restart, each sync of it waiting for the
// file system's own records as well. At rest the log is emptied whatever this says.
constexpr const char *kLogSizeLimit = "PRAGMA journal_size_limit = 33554432";
// The writer's page cache (16 MiB; SQLite's default is 2 MiB). A queue of
// 20,000 jobs spreads its random keys over more index pages than 2 MiB hold,
// and every step then read them back from the file; the cache fills only
// as far as the store is used, and is handed back at rest.
constexpr const char *kWriterCache = "PRAGMA cache_size = -16384";
// Quiet this long after the last commit, the log is emptied (to one page).
constexpr std::chrono::milliseconds kRestAfter{1500};
// A checkpoint due while jobs are being stored waits until the intake has
// been quiet this long: its copy into the database and the database's sync
// shared the disk with the log's syncs every client's answer waits for, and
// a copy of 300-400 ms held the answers of a whole batch behind it. Within
// kRestartFrames only: past that the log's bound comes first.
constexpr std::chrono::milliseconds kIntakeQuiet{200};
// The most a sync only the queue's moves need waits for a job being stored.
constexpr std::chrono::milliseconds kSyncHoldMost{10};
// A restart waits this long for readers and the writer, then tries later.
constexpr int kRestartBusyMs = 250;
// ...looking again this often: SQLite's own busy wait sleeps 1, 2, 5, 10,
// 15 ms and on, and a restart holds the pool's writer, so every job waiting
// to be stored waited out those sleeps long after the last reader had gone.
constexpr int kRestartPollUs = 200;

} // namespace

// The emptying at rest gives way to a job being stored: it tries again once
// quiet, where its wait for a reader held that job's answer as long.
int DbPool::State::pollReadersGone(void *state, int tries) {
    const auto *s = static_cast<const State *>(state);
    if (s->yieldToIntake.load(std::memory_order_relaxed) && s->intakeWaiting()) return 0;
    if (tries * kRestartPollUs >= kRestartBusyMs * 1000) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(kRestartPollUs));
    return 1;
}

// Told by SQLite after each commit of the writer, with the log's length.
// Asked again after every commit past the mark, as SQLite's own checkpoint
// would: asked less often, the log grew past what a checkpoint let start
// again, and the syncs of a growing file cost the intake more than the
// checkpoints' own.
int DbPool::State::onLogCommitted(void *state, sqlite3 *db, const char *name, int frames) {
    auto *s = static_cast<State *>(state);
    s->logFrames.store(frames, std::memory_order_relaxed);
    if (frames >= kHardFrames) {
        // Back-pressure: this thread holds the writer, so no commit comes in
        // while it copies and waits for the readers (its busy time-out).
        int logFrames = 0, copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_RESTART, &logFrames, &copied);
        if (rc == SQLITE_OK)
            frames = 0;
        else
            qCWarning(lcDbPool).noquote()
                << "The job store's log is past its bound and could not start again:" << sqlite3_errstr(rc) << "("
                << copied << "of" << logFrames << "pages copied)";
    }
    {
        std::lock_guard lock(s->checkpointLock);
        s->lastCommit = std::chrono::steady_clock::now();
        const bool wasQuiet = !s->logInUse && !s->restDue;
        s->logInUse = s->restDue = true;
        // A quiet thread learns when to rest; a busy one needs no wake.
        if (frames < kCheckpointFrames && !wasQuiet) return SQLITE_OK;
        if (frames >= kCheckpointFrames) s->checkpointDue = true;
    }
    s->checkpointWake.notify_one();
    return SQLITE_OK;
}

void DbPool::State::startCheckpoints(common::sqlite::Database &writer) {
    if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))) return;
    if (writer.pragmaValue("journal_mode") != "wal") return;
    writer.exec(kLogSizeLimit);
    writer.exec(kWriterCache);
    logSync = std::make_unique<LogSync>(QFile::encodeName(path).toStdString() + "-wal");
    logSync->holdWhile([this] { return intakeWaiting(); }, kSyncHoldMost);
    checkpointer = std::thread([this] {
        pthread_setname_np(pthread_self(), "checkpoint");
        yieldToTheIntake();
        runCheckpoints();
    });
    sqlite3_wal_hook(writer.handle(), &State::onLogCommitted, this);
}

void DbPool::State::runCheckpoints() {
    std::optional<common::sqlite::Database> own;
    for (;;) {
        int mode = SQLITE_CHECKPOINT_PASSIVE;
        bool rest = false;
        std::function<void()> restListener;
        {
            std::unique_lock lock(checkpointLock);
            // Sleeps without a time-out at rest; after commits or other work,
            // until the agent has been quiet for a moment.
            for (;;) {
                if (checkpointStop) return;
                if (checkpointDue) {
                    const auto busyUntil =
                        logFrames.load(std::memory_order_relaxed) < kRestartFrames ? intakeBusyUntil() : std::nullopt;
                    if (!busyUntil) break;
                    checkpointWake.wait_until(lock, *busyUntil);
                    continue;
                }
                if (!logInUse && !restDue) {
                    checkpointWake.wait(lock);
                    continue;
                }
                const auto restAt = lastCommit + kRestAfter;
                if (std::chrono::steady_clock::now() >= restAt) {
                    rest = true;
                    break;
                }
                checkpointWake.wait_until(lock, restAt);
            }
            checkpointDue = false;
            if (rest) {
                if (logInUse) mode = SQLITE_CHECKPOINT_TRUNCATE;
                logInUse = restDue = false;
                restListener = onRest;
            }
        }
        if (mode != SQLITE_CHECKPOINT_PASSIVE || !rest) checkpoint(own, mode);
        if (rest) releaseWriterCache();
        if (restListener) restListener();
    }
}

namespace {

// An emptied log is started again at once, while nobody waits: the first
// commit into an empty log writes its header and syncs it on the writer, and
// after a quiet spell that commit is the first batch of a room of clients
// posting at once (2-5 ms more for all of them). One page written back as it
// is does it; it stays in the log until the next rest copies it.
void startLogAgain(common::sqlite::Database &own) {
    try {
        const std::string version = own.pragmaValue("user_version");
        own.exec("PRAGMA user_version = " + (version.empty() ? std::string("0") : version));
    } catch (const std::exception &e) {
        qCWarning(lcDbPool).noquote() << "The job store's emptied log could not be started again:" << e.what();
    }
}

} // namespace

void DbPool::State::checkpoint(std::optional<common::sqlite::Database> &own, int mode) {
    try {
        if (!own) {
            common::sqlite::Database::Options options;
            options.create = false;
            options.foreignKeys = false;
            options.busyTimeout = std::chrono::milliseconds(kRestartBusyMs);
            own.emplace(common::sqlite::Database::open(QFile::encodeName(path).toStdString(), options));
            own->exec(kLogSizeLimit);
            sqlite3_busy_handler(own->handle(), &State::pollReadersGone, this);
        }
        // A restart or an emptying holds the pool's writer: waiting for
        // SQLite's write lock by polling missed every gap between two commits.
        const auto withWriter = [&](int how) {
            auto lease = pool->writer();
            yieldToIntake.store(how == SQLITE_CHECKPOINT_TRUNCATE, std::memory_order_relaxed);
            const int rc = sqlite3_wal_checkpoint_v2(own->handle(), nullptr, how, nullptr, nullptr);
            yieldToIntake.store(false, std::memory_order_relaxed);
            if (rc == SQLITE_OK && how == SQLITE_CHECKPOINT_TRUNCATE) startLogAgain(*own);
            return rc;
        };
        int logFrames = 0, copied = 0;
        int rc = SQLITE_OK;
        if (mode == SQLITE_CHECKPOINT_PASSIVE) {
            // Passive: copies what no reader still needs, never waits for the writer.
            rc = sqlite3_wal_checkpoint_v2(own->handle(), nullptr, mode, &logFrames, &copied);
            // The restart copies what is left while every writer waits: only
            // once little is (a whole log's copy under a loaded disk held the
            // intake past its five seconds).
            if (rc == SQLITE_OK &&
                ((logFrames >= kRestartFrames && logFrames - copied <= kRestartLeftFrames) || logFrames >= kMostFrames))
                rc = withWriter(SQLITE_CHECKPOINT_RESTART);
        } else {
            rc = withWriter(mode);
        }
        if (rc == SQLITE_BUSY && mode == SQLITE_CHECKPOINT_TRUNCATE) {
            // A reader or a commit came in between: try again once quiet.
            std::lock_guard lock(checkpointLock);
            logInUse = true;
            lastCommit = std::chrono::steady_clock::now();
        } else if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
            qCWarning(lcDbPool).noquote() << "Checkpoint of the job store failed:" << sqlite3_errstr(rc);
        }
    } catch (const std::exception &e) {
        qCWarning(lcDbPool).noquote() << "Checkpoint of the job store failed:" << e.what();
        own.reset();
    }
}

bool DbPool::State::intakeWaiting() const {
    std::lock_guard lock(intakeWritesLock);
    return intakeWrites > 0;
}

// Until when a checkpoint should wait for the intake; none when it is quiet.
std::optional<std::chrono::steady_clock::time_point> DbPool::State::intakeBusyUntil() const {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(intakeWritesLock);
    // Answers held by a slow sync stop the clients posting; a checkpoint
    // started then would only slow that sync further.
    if (intakeWrites > 0 || intakeSyncs > 0) return now + kIntakeQuiet;
    const auto quietAt = lastIntake + kIntakeQuiet;
    if (now < quietAt) return quietAt;
    return std::nullopt;
}

// At rest the writer's cache goes back to the heap (and the heap to the
// system, through the rest listener that follows).
void DbPool::State::releaseWriterCache() {
    try {
        auto lease = pool->writer();
        sqlite3_db_release_memory(lease->handle());
    } catch (const std::exception &) {
        // The writer is busy after all: the next rest hands it back.
    }
}

DbPool::State::~State() {
    logSync.reset();
    if (!checkpointer.joinable()) return;
    // The writer checkpoints by itself again for as long as it stays open.
    try {
        auto lease = pool->writer();
        sqlite3_wal_autocheckpoint(lease->handle(), kCheckpointFrames);
    } catch (const std::exception &) {
        // It closes with this state; closing checkpoints the log.
    }
    {
        std::lock_guard lock(checkpointLock);
        checkpointStop = true;
    }
    checkpointWake.notify_all();
    checkpointer.join();
}

DbPool DbPool::create(const QString &path, common::Clock *clock, const Options &options) {
    const QString folder = QFileInfo(path).path();
    if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder))
        throw AgentError::io(QStringLiteral("could not create the folder \"%1\"").arg(folder));

    common::sqlite::ConnectionPool::Options poolOptions;
    poolOptions.maxConnections = options.maxConnections;
    poolOptions.acquireTimeout = options.acquireTimeout;
    poolOptions.database.busyTimeout = options.busyTimeout;
    // A commit's frames reach the log in a few writes instead of two a page:
    // the writer spent 40 % of its time in those calls while jobs came in.
    poolOptions.database.gatherLogWrites = true;
    // The readers answer the window and the previews; the pages they read
    // again are few, and four full caches stayed with the agent at rest.
    poolOptions.readerCacheKib = 512;
    // Readers beyond the writer close after ten idle minutes and are replaced
    // after half an hour; each is checked before it is handed out.
    poolOptions.readerIdleTimeout = std::chrono::seconds(600);
    poolOptions.readerLifetime = std::chrono::seconds(1800);
    poolOptions.testReadersBeforeLease = true;
    poolOptions.slowWaitHandler = [](std::chrono::milliseconds waited) {
        qCWarning(lcDbPool).noquote() << "Waited" << waited.count() << "ms for a database connection";
    };

    DbPool pool;
    pool.d = std::make_shared<State>();
    pool.d->path = path;
    pool.d->clock = clock ? clock : &common::systemClock();
    dbCall([&] {
        pool.d->pool =
            std::make_unique<common::sqlite::ConnectionPool>(QFile::encodeName(path).toStdString(), poolOptions);
        // Hand one connection out and back, as any caller would get it.
        auto lease = pool.d->pool->writer();
        lease->prepare("SELECT 1").step();
        pool.d->startCheckpoints(*lease);
    });
    return pool;
}

const QString &DbPool::path() const { return d->path; }

common::sqlite::ConnectionPool::Lease DbPool::writer() const {
    return dbCall([&] { return d->pool->writer(); });
}

common::sqlite::ConnectionPool::Lease DbPool::reader() const {
    return dbCall([&] { return d->pool->reader(); });
}

common::Clock &DbPool::clock() const { return *d->clock; }

QDateTime DbPool::now() const { return d->clock->now().toUTC(); }

std::mutex &DbPool::intakeLock() const { return d->intakeLock; }

void DbPool::setJobsChangedListener(std::function<void()> listener) const {
    std::lock_guard lock(d->listenerLock);
    d->jobsChanged = std::move(listener);
}

void DbPool::notifyJobsChanged() const {
    if (!d) return;
    std::function<void()> listener;
    {
        std::lock_guard lock(d->listenerLock);
        listener = d->jobsChanged;
    }
    if (listener) listener();
}

void DbPool::setRestListener(std::function<void()> listener) const {
    std::lock_guard lock(d->checkpointLock);
    d->onRest = std::move(listener);
}

void DbPool::noteActivity() const {
    if (!d || !d->checkpointer.joinable()) return;
    {
        std::lock_guard lock(d->checkpointLock);
        d->restDue = true;
        d->lastCommit = std::chrono::steady_clock::now();
    }
    d->checkpointWake.notify_one();
}

bool DbPool::syncsLogApart() const { return d && d->logSync; }

void DbPool::afterLogSync(LogSync::Done done, bool needsSync, bool mayWait) const {
    d->logSync->after(std::move(done), needsSync, mayWait);
}

const LogSync *DbPool::logSync() const { return d ? d->logSync.get() : nullptr; }

void DbPool::addIntakeWrites(int count) const {
    if (!d) return;
    {
        std::lock_guard lock(d->intakeWritesLock);
        d->intakeWrites += count;
        d->lastIntake = std::chrono::steady_clock::now();
    }
    if (count < 0) d->intakeWritesDone.notify_all();
}

void DbPool::addIntakeSyncs(int count) const {
    if (!d) return;
    std::lock_guard lock(d->intakeWritesLock);
    d->intakeSyncs += count;
    d->lastIntake = std::chrono::steady_clock::now();
}

void DbPool::waitForIntakeWrites(std::chrono::milliseconds limit) const {
    if (!d) return;
    std::unique_lock lock(d->intakeWritesLock);
    d->intakeWritesDone.wait_for(lock, limit, [&] { return d->intakeWrites <= 0; });
}

bool DbPool::intakeWritesWaiting() const { return d && d->intakeWaiting(); }

DueJobIndex &DbPool::dueJobs() const { return d->dueJobs; }

JobActivity &DbPool::activity() const { return d->activity; }

void DbPool::touchJob(const QUuid &id) const {
    if (!d) return;
    d->dueJobs.touch(id);
    d->activity.touched(id);
}

void DbPool::jobStored(const QUuid &id, const QString &state, const std::optional<QString> &nextAttemptAt) const {
    if (d) d->dueJobs.stored(id, state, nextAttemptAt);
}

} // namespace qiro::agent

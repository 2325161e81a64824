#include "db/db_pool.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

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
    mutable std::mutex intakeWritesLock;
    std::condition_variable intakeWritesDone;
    int intakeWrites = 0;
};

DbPool DbPool::create(const QString &path, common::Clock *clock, const Options &options) {
    const QString folder = QFileInfo(path).path();
    if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder))
        throw AgentError::io(QStringLiteral("could not create the folder \"%1\"").arg(folder));

    common::sqlite::ConnectionPool::Options poolOptions;
    poolOptions.maxConnections = options.maxConnections;
    poolOptions.acquireTimeout = options.acquireTimeout;
    poolOptions.database.busyTimeout = options.busyTimeout;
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

void DbPool::addIntakeWrites(int count) const {
    if (!d) return;
    {
        std::lock_guard lock(d->intakeWritesLock);
        d->intakeWrites += count;
    }
    if (count < 0) d->intakeWritesDone.notify_all();
}

void DbPool::waitForIntakeWrites(std::chrono::milliseconds limit) const {
    if (!d) return;
    std::unique_lock lock(d->intakeWritesLock);
    d->intakeWritesDone.wait_for(lock, limit, [&] { return d->intakeWrites <= 0; });
}

DueJobIndex &DbPool::dueJobs() const { return d->dueJobs; }

void DbPool::touchJob(const QUuid &id) const {
    if (d) d->dueJobs.touch(id);
}

} // namespace qiro::agent

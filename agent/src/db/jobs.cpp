#include "db/jobs.h"

#include "common/sqlite/transaction.h"
#include "db/stored_time.h"
#include "db/thread_niceness.h"
#include "domain/uuid_text.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <pthread.h>

#include <algorithm>

namespace qiro::agent {

Q_LOGGING_CATEGORY(lcJobs, "qiro_print_agent_lib::db::jobs")

namespace json = common::json;
using common::sqlite::Database;
using common::sqlite::Statement;
using common::sqlite::Transaction;

namespace {

std::optional<PrintJobRecord> jobById(Database &db, const QUuid &jobId, const QDateTime &now) {
    Statement st = db.prepareCached("SELECT * FROM print_jobs WHERE id = ?");
    st.bindAll(uuidText(jobId));
    if (!st.step()) return std::nullopt;
    return PrintJobRecord::fromRow(PrintJobRow::fromRow(st), now);
}

std::int64_t count(Database &db, const char *sql) {
    Statement st = db.prepareCached(sql);
    st.step();
    return st.int64At(0);
}

std::string detailsJson(const TransitionArgs &args) {
    json::Json details = json::Json::object();
    details["error_code"] = args.error_code->toStdString();
    details["error_message"] = args.error_message.value_or(QString()).toStdString();
    return json::dumpOrdered(details);
}

} // namespace

std::optional<PrintJobRecord> getJob(const DbPool &pool, const QUuid &jobId) {
    return dbCall([&] {
        auto lease = pool.reader();
        return jobById(*lease, jobId, pool.now());
    });
}

std::optional<PrintJobRecord> findJobByServerJobId(const DbPool &pool, const QString &serverJobId) {
    const QDateTime now = pool.now();
    std::optional<PrintJobRecord> direct;
    std::optional<QString> aliasTarget;
    dbCall([&] {
        auto lease = pool.reader();
        {
            Statement st = lease->prepareCached("SELECT * FROM print_jobs WHERE server_job_id = ?");
            st.bindAll(serverJobId);
            if (st.step()) {
                direct = PrintJobRecord::fromRow(PrintJobRow::fromRow(st), now);
                return;
            }
        }
        Statement alias = lease->prepareCached("SELECT job_id FROM print_job_delivery_aliases WHERE server_job_id = ?");
        alias.bindAll(serverJobId);
        if (alias.step()) aliasTarget = alias.get<QString>(0);
    });
    if (direct || !aliasTarget) return direct;
    const auto jobId = parseUuid(*aliasTarget);
    if (!jobId) return std::nullopt;
    return getJob(pool, *jobId);
}

static QDate utcDay(const DbPool &pool) { return pool.now().toUTC().date(); }

std::optional<JobQueueCounts> keptJobQueueCounts(const DbPool &pool) { return pool.activity().counts(utcDay(pool)); }

JobQueueCounts jobQueueCounts(const DbPool &pool) {
    // "Today" is the current UTC calendar day, as the cloud and the other
    // agents count it, whatever the machine's zone.
    const QDate today = utcDay(pool);
    if (const auto kept = pool.activity().counts(today)) return *kept;
    QElapsedTimer took;
    took.start();
    const QString dayStart = storedTime(today.startOfDay(Qt::UTC));
    const QString dayEnd = storedTime(today.addDays(1).startOfDay(Qt::UTC));
    return dbCall([&] {
        // Read with the writer held: no store can fall between the read and its keeping.
        auto lease = pool.writer();
        JobQueueCounts counts;
        counts.queued = count(*lease, "SELECT COUNT(*) FROM print_jobs WHERE state IN ('RECEIVED', 'VALIDATED', "
                                      "'WAITING_FOR_PRINTER', 'READY', 'RETRY_WAIT')");
        counts.in_flight = count(*lease, "SELECT COUNT(*) FROM print_jobs WHERE state IN ('RENDERING', 'SUBMITTING')");
        Statement st = lease->prepareCached(
            "SELECT COUNT(*) FROM print_jobs WHERE state IN ('SUBMITTED', 'CONFIRMED') "
            "AND julianday(completed_at) >= julianday(?) AND julianday(completed_at) < julianday(?)");
        st.bindAll(dayStart, dayEnd);
        st.step();
        counts.completed_today = st.int64At(0);
        pool.activity().keepCounts(counts, today);
        qCInfo(lcJobs).noquote() << QStringLiteral("Queue counts read from the store in %1 ms").arg(took.elapsed());
        return counts;
    });
}

namespace {

JobList queryJobsOn(Database &db, const QDateTime &now, std::string_view clauses,
                    const std::function<void(Statement &)> &bind) {
    JobList out;
    dbCall([&] {
        Database *lease = &db;
        Statement st = lease->prepare("SELECT * FROM print_jobs " + std::string(clauses));
        if (bind) bind(st);
        const int idColumn = st.findColumn("id");
        while (st.step()) {
            try {
                out.jobs.push_back(PrintJobRecord::fromRow(PrintJobRow::fromRow(st), now));
            } catch (const std::exception &e) {
                UnreadableJobRow bad;
                if (idColumn >= 0 && !st.isNull(idColumn)) bad.id = st.qtextAt(idColumn);
                if (const auto *agentError = dynamic_cast<const AgentError *>(&e))
                    bad.error = agentError->toString();
                else
                    bad.error = AgentError::database(QString::fromUtf8(e.what())).toString();
                qCWarning(lcJobs).noquote() << "Skipping unreadable job row" << bad.id << ":" << bad.error;
                out.unreadable.push_back(std::move(bad));
            }
        }
    });
    return out;
}

} // namespace

JobList queryJobs(const DbPool &pool, std::string_view clauses, const std::function<void(Statement &)> &bind) {
    const QDateTime now = pool.now();
    auto lease = dbCall([&] { return pool.reader(); });
    return queryJobsOn(*lease, now, clauses, bind);
}

JobList listRecentJobs(const DbPool &pool, int limit) {
    if (limit < 0) limit = 0;
    JobList out;
    if (auto kept = pool.activity().recent(std::size_t(limit))) {
        out.jobs = std::move(*kept);
        return out;
    }
    const bool keep = std::size_t(limit) <= JobActivity::kRecent;
    const int read = keep ? int(JobActivity::kRecent) : limit;
    const QDateTime now = pool.now();
    // With the writer held, as the stores that move the kept list are told.
    auto lease = dbCall([&] { return keep ? pool.writer() : pool.reader(); });
    out = queryJobsOn(*lease, now, "ORDER BY received_at DESC LIMIT ?", [read](Statement &st) { st.bindAll(read); });
    if (keep && out.unreadable.empty()) pool.activity().keepRecent(out.jobs);
    if (out.jobs.size() > std::size_t(limit)) out.jobs.resize(std::size_t(limit));
    for (PrintJobRecord &job : out.jobs)
        job.payload_json.clear();
    return out;
}

namespace {

// One transition on an open write transaction: checks the move, writes the
// row, its event and the outbox row, and reads the job back.
PrintJobRecord applyTransitionOn(Database &db, const QDateTime &now, const QUuid &jobId, JobState newState,
                                 const TransitionArgs &args, const std::optional<json::Json> &eventBody,
                                 JobState *before) {
    const QString id = uuidText(jobId);
    PrintJobRow row = dbCall([&] {
        Statement st = db.prepareCached("SELECT * FROM print_jobs WHERE id = ?");
        st.bindAll(id);
        if (!st.step())
            throw common::sqlite::SqliteError(common::sqlite::kNoRowMessage, 12, common::sqlite::kNoRowCode);
        return PrintJobRow::fromRow(st);
    });

    const JobState current = parseJobState(row.state).value_or(JobState::FAILED);
    *before = current;
    if (!isLegalTransition(current, newState, row.last_error_code)) {
        if (current == JobState::FAILED && newState == JobState::CONFIRMED)
            throw AgentError::internal(
                QStringLiteral("Illegal state transition from Failed to Confirmed for job %1: "
                               "only jobs with RESTART_RECONCILIATION_REQUIRED may be reconciled")
                    .arg(id));
        throw AgentError::internal(QStringLiteral("Illegal state transition from %1 to %2 for job %3")
                                       .arg(jobStateText(current), jobStateText(newState), id));
    }

    // Retention blanks the payload of a job finished more than 14 days
    // ago; printing it again would give an empty receipt.
    if (current == JobState::FAILED && newState == JobState::VALIDATED && row.payload_json == QLatin1String("{}") &&
        row.completed_at && *row.completed_at < sqliteDateTime(now.addDays(-kPayloadRetentionDays))) {
        throw AgentError::config(QStringLiteral("%1: job %2 cannot be printed again: its payload was removed "
                                                "after %3 days of retention")
                                     .arg(QLatin1String(kPayloadPrunedCode), id)
                                     .arg(kPayloadRetentionDays));
    }

    std::optional<std::string> bodyText;
    if (eventBody) {
        try {
            bodyText = json::dumpSorted(*eventBody);
        } catch (const std::exception &e) {
            throw AgentError::internal(QStringLiteral("Failed to serialize outbox event: ") +
                                       QString::fromUtf8(e.what()));
        }
    }

    const QString stamp = storedTime(now);
    const std::int64_t attempts =
        row.attempt_count + (newState == JobState::SUBMITTING && current != JobState::SUBMITTING ? 1 : 0);
    const std::optional<QString> printerConfig =
        args.printer_config_id ? std::optional<QString>(uuidText(*args.printer_config_id)) : row.printer_config_id;
    const std::optional<QString> backend = args.backend_name ? args.backend_name : row.backend_name;
    const std::optional<QString> completed =
        isCompletionState(newState) ? std::optional<QString>(stamp) : row.completed_at;
    const std::optional<QString> details =
        args.error_code ? std::optional<QString>(QString::fromStdString(detailsJson(args))) : std::nullopt;

    // The row as it is written: the answer is made from it, not read back.
    row.state = jobStateText(newState);
    row.attempt_count = attempts;
    row.next_attempt_at = storedTime(args.next_attempt_at);
    row.last_error_code = args.error_code;
    row.last_error_message = args.error_message;
    row.printer_config_id = printerConfig;
    row.backend_name = backend;
    row.updated_at = stamp;
    row.completed_at = completed;
    return dbCall([&] {
        db.prepareCached("UPDATE print_jobs SET state = ?, attempt_count = ?, next_attempt_at = ?, "
                         "last_error_code = ?, last_error_message = ?, printer_config_id = ?, backend_name = ?, "
                         "updated_at = ?, completed_at = ? WHERE id = ?")
            .bindAll(row.state, row.attempt_count, row.next_attempt_at, row.last_error_code, row.last_error_message,
                     row.printer_config_id, row.backend_name, row.updated_at, row.completed_at, id)
            .exec();
        if (db.changes() != 1) throw AgentError::internal(QStringLiteral("Updated job could not be retrieved"));
        db.prepareCached("INSERT INTO job_events (id, job_id, state, details_json, created_at) VALUES (?, ?, ?, ?, ?)")
            .bindAll(newUuidText(), id, jobStateText(newState), details, stamp)
            .exec();
        if (bodyText) {
            db.prepareCached("INSERT INTO pending_server_events (id, server_job_id, body_json, attempt_count, "
                             "next_attempt_at, created_at) VALUES (?, ?, ?, 0, NULL, ?)")
                .bindAll(newUuidText(), row.server_job_id, *bodyText, stamp)
                .exec();
        }
        return PrintJobRecord::fromRow(row, now);
    });
}

PrintJobRecord applyTransition(const DbPool &pool, const QUuid &jobId, JobState newState, const TransitionArgs &args,
                               const std::optional<json::Json> &eventBody) {
    const QDateTime now = pool.now();
    auto lease = pool.writer();
    Database &db = *lease;
    // The write lock is taken at BEGIN: the legality test sees the state
    // the move replaces, and nothing can make the UPDATE fail as busy.
    std::optional<Transaction> tx;
    dbCall([&] { tx.emplace(db); });
    JobState before = JobState::FAILED;
    PrintJobRecord updated = applyTransitionOn(db, now, jobId, newState, args, eventBody, &before);
    dbCall([&] { tx->commit(); });
    pool.jobStored(jobId, jobStateText(newState), storedTime(args.next_attempt_at));
    pool.activity().recorded(updated, before, now.toUTC().date());
    pool.notifyJobsChanged();
    return updated;
}

} // namespace

PrintJobRecord transitionJobState(const DbPool &pool, const QUuid &jobId, JobState newState, const TransitionArgs &args,
                                  const std::optional<json::Json> &eventBody) {
    return applyTransition(pool, jobId, newState, args, eventBody);
}

PrintJobRecord updateJobState(const DbPool &pool, const QUuid &jobId, JobState newState, const TransitionArgs &args) {
    return applyTransition(pool, jobId, newState, args, std::nullopt);
}

int makeWaitingJobsDue(const DbPool &pool, const QUuid &printerConfigId, const QString &errorCode) {
    const std::vector<QString> changed = dbCall([&] {
        auto lease = pool.writer();
        Statement st = lease->prepareCached("UPDATE print_jobs SET next_attempt_at = NULL WHERE state = 'RETRY_WAIT' "
                                            "AND printer_config_id = ? AND last_error_code = ? RETURNING id");
        st.bindAll(uuidText(printerConfigId), errorCode);
        std::vector<QString> ids;
        while (st.step())
            ids.push_back(st.qtextAt(0));
        st.reset();
        for (const QString &id : ids) {
            pool.jobStored(QUuid::fromString(id), QStringLiteral("RETRY_WAIT"), std::nullopt);
            // Known in full: read again, the kept list cost a scan and sort
            // of the whole table at every probe of a dead printer.
            pool.activity().madeDue(QUuid::fromString(id));
        }
        return ids;
    });
    if (!changed.empty()) pool.notifyJobsChanged();
    return static_cast<int>(changed.size());
}

// ---------------------------------------------------------------------------

struct JobCommitQueue::Request {
    QUuid jobId;
    JobState state = JobState::RECEIVED;
    TransitionArgs args;
    std::optional<json::Json> body;
    bool durable = true;
    bool rides = false;
    std::chrono::steady_clock::time_point submitted;
    QPromise<Outcome> promise;
};

// A committed batch, waiting to be answered.
struct JobCommitQueue::Settled {
    std::vector<std::unique_ptr<Request>> requests;
    std::vector<Outcome> outcomes;
    std::exception_ptr error; // the whole batch failed
};

JobCommitQueue::JobCommitQueue(DbPool pool, std::chrono::milliseconds rideMost)
    : m_pool(std::move(pool)), m_rideMost(rideMost) {
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "job commits");
        yieldToTheIntake();
        loop();
    });
}

JobCommitQueue::~JobCommitQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
    // Batches handed to the log's sync are answered before the queue goes.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_awaitingSync.load() == 0; });
}

QFuture<JobCommitQueue::Outcome> JobCommitQueue::submit(const QUuid &jobId, JobState newState, TransitionArgs args,
                                                        std::optional<json::Json> eventBody, bool durable, bool rides) {
    auto request = std::make_unique<Request>();
    request->jobId = jobId;
    request->state = newState;
    request->args = std::move(args);
    request->body = std::move(eventBody);
    request->durable = durable;
    request->rides = rides && !durable;
    request->submitted = std::chrono::steady_clock::now();
    request->promise.start();
    QFuture<Outcome> future = request->promise.future();
    const bool wake = !request->rides;
    {
        std::lock_guard lock(m_mutex);
        if (wake) ++m_awaited;
        m_pending.push_back(std::move(request));
    }
    if (wake) m_changed.notify_one();
    return future;
}

void JobCommitQueue::loop() {
    for (;;) {
        std::vector<std::unique_ptr<Request>> batch;
        {
            std::unique_lock lock(m_mutex);
            // Steps that ride alone wait for company: each commit of its own
            // wrote the job's row and index pages again, and took the writer
            // from the intake as often.
            for (;;) {
                if (m_stopping || (m_awaited > 0 && !m_pending.empty())) break;
                if (m_pending.empty()) {
                    m_changed.wait(lock);
                    continue;
                }
                const auto due = m_pending.front()->submitted + m_rideMost;
                if (std::chrono::steady_clock::now() >= due) break;
                m_changed.wait_until(lock, due);
            }
            if (m_pending.empty()) return; // stopping with nothing left
            while (!m_pending.empty() && batch.size() < kMaxBatch) {
                if (!m_pending.front()->rides) --m_awaited;
                batch.push_back(std::move(m_pending.front()));
                m_pending.pop_front();
            }
        }
        commitBatch(batch);
        if (batch.empty()) continue;
        // Left for the intake: these go first next time, in their order.
        std::lock_guard lock(m_mutex);
        for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
            if (!(*it)->rides) ++m_awaited;
            m_pending.push_front(std::move(*it));
        }
    }
}

// The waiting transitions in one transaction: one write of the log (and one
// sync of it when any of them must be durable) for all of them. Each runs
// under a savepoint of its own, so a refused move fails alone. Where the
// store syncs its log apart, the commit never syncs while it holds the
// writer: a durable batch is answered after the log's next sync, and the
// intake's writes never wait behind it.
void JobCommitQueue::commitBatch(std::vector<std::unique_ptr<Request>> &batch) {
    const bool apart = m_pool.syncsLogApart();
    auto done = std::make_shared<Settled>();
    // The moves taken into `done` so far leave `batch`; the rest stay there.
    auto take = [&](std::size_t i) {
        done->requests.push_back(std::move(batch[i]));
        done->outcomes.emplace_back();
    };
    auto takeRest = [&] {
        for (std::size_t i = done->requests.size(); i < batch.size(); ++i)
            take(i);
    };
    m_pool.waitForIntakeWrites(kIntakeWait);
    try {
        const QDateTime now = m_pool.now();
        auto lease = m_pool.writer();
        Database &db = *lease;
        // Without a sync of its own a commit still survives the process
        // being killed; a later sync makes it durable with the others.
        const bool syncsItself =
            !apart && std::any_of(batch.begin(), batch.end(), [](const auto &r) { return r->durable; });
        dbCall([&] { db.exec(syncsItself ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL"); });
        try {
            std::vector<JobState> befores(batch.size(), JobState::FAILED);
            std::optional<Transaction> tx;
            dbCall([&] { tx.emplace(db); });
            for (std::size_t i = 0; i < batch.size(); ++i) {
                // Once a job waits to be stored, the rest of the batch waits
                // for the next turn instead of that client for all of it.
                if (i > 0 && m_pool.intakeWritesWaiting()) break;
                take(i);
                Request &r = *done->requests[i];
                Outcome &outcome = done->outcomes[i];
                dbCall([&] { db.prepareCached("SAVEPOINT job_transition").exec(); });
                try {
                    outcome.job = applyTransitionOn(db, now, r.jobId, r.state, r.args, r.body, &befores[i]);
                    dbCall([&] { db.prepareCached("RELEASE job_transition").exec(); });
                } catch (...) {
                    outcome.error = std::current_exception();
                    dbCall([&] {
                        db.exec("ROLLBACK TO job_transition");
                        db.exec("RELEASE job_transition");
                    });
                }
            }
            dbCall([&] { tx->commit(); });
            const QDate today = now.toUTC().date();
            for (std::size_t i = 0; i < done->requests.size(); ++i)
                if (!done->outcomes[i].error) {
                    m_pool.jobStored(done->requests[i]->jobId, jobStateText(done->requests[i]->state),
                                     storedTime(done->requests[i]->args.next_attempt_at));
                    m_pool.activity().recorded(*done->outcomes[i].job, befores[i], today);
                }
        } catch (...) {
            done->error = std::current_exception();
        }
        if (!syncsItself) {
            try {
                db.exec("PRAGMA synchronous = FULL");
            } catch (const std::exception &) {
                // The connection keeps NORMAL; the next writer sets its own mode.
            }
        }
    } catch (...) {
        done->error = std::current_exception();
    }
    // A failed batch fails all it was given.
    if (done->error) takeRest();
    batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(done->requests.size()));

    // Answers keep the order of the commits: a batch that needs no sync
    // waits for the durable ones before it all the same.
    const bool durable =
        std::any_of(done->requests.begin(), done->requests.end(), [](const auto &r) { return r->durable; });
    const bool waitForSync = apart && !done->error && durable;
    if (!waitForSync && m_awaitingSync.load() == 0) {
        settle(*done, std::nullopt);
        return;
    }
    m_awaitingSync.fetch_add(1);
    m_pool.afterLogSync(
        [this, done](const std::optional<AgentError> &syncFailure) {
            settle(*done, syncFailure);
            {
                std::lock_guard lock(m_mutex);
                m_awaitingSync.fetch_sub(1);
            }
            m_changed.notify_all();
        },
        waitForSync, /*mayWait=*/true);
}

void JobCommitQueue::settle(Settled &done, const std::optional<AgentError> &syncFailure) {
    // A failed sync fails every move of its batch: none of them is known
    // to be on disk.
    std::exception_ptr error = done.error;
    if (!error && syncFailure) error = std::make_exception_ptr(*syncFailure);
    for (std::size_t i = 0; i < done.requests.size(); ++i) {
        Outcome out = std::move(done.outcomes[i]);
        if (error) {
            out.job.reset();
            out.error = error;
        }
        done.requests[i]->promise.addResult(std::move(out));
        done.requests[i]->promise.finish();
    }
    if (!done.error) m_pool.notifyJobsChanged();
}

} // namespace qiro::agent

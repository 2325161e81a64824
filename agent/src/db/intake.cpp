#include "db/intake.h"

#include "common/sqlite/transaction.h"
#include "db/jobs.h"
#include "db/stored_time.h"
#include "domain/uuid_text.h"

#include <QLoggingCategory>
#include <QScopeGuard>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace qiro::agent {

Q_LOGGING_CATEGORY(lcIntake, "qiro_print_agent_lib::db::jobs")

namespace json = common::json;
using common::sqlite::Database;
using common::sqlite::Statement;
using common::sqlite::Transaction;

namespace {

constexpr const char *kDestinationCondition = "(target_printer_id = ? OR printer_role = ? OR (? = 'default' AND "
                                              "target_printer_id IS NULL AND printer_role IS NULL))";

// Derived delivery ids tried before giving up.
constexpr int kMaxDeliveryIdCandidates = 100;

struct Match {
    PrintJobRecord record;
    QString serverJobId;
};

std::optional<std::string> attemptOfStoredPayload(const QString &payloadJson) {
    try {
        return payloadAttemptId(json::parseStrict(payloadJson.toStdString()));
    } catch (const std::exception &) {
        return std::nullopt; // text that is no JSON counts as null
    }
}

std::optional<PrintJobRecord> jobOn(Database &db, const QString &id, const QDateTime &now) {
    Statement st = db.prepareCached("SELECT * FROM print_jobs WHERE id = ?");
    st.bindAll(id);
    if (!st.step()) return std::nullopt;
    return PrintJobRecord::fromRow(PrintJobRow::fromRow(st), now);
}

// A delivery id, directly or through an alias.
std::optional<PrintJobRecord> findByServerJobIdOn(Database &db, const QString &serverJobId, const QDateTime &now) {
    std::optional<QString> aliasTarget;
    {
        Statement st = db.prepareCached("SELECT * FROM print_jobs WHERE server_job_id = ?");
        st.bindAll(serverJobId);
        if (st.step()) return PrintJobRecord::fromRow(PrintJobRow::fromRow(st), now);
    }
    {
        Statement alias = db.prepareCached("SELECT job_id FROM print_job_delivery_aliases WHERE server_job_id = ?");
        alias.bindAll(serverJobId);
        if (alias.step()) aliasTarget = alias.get<QString>(0);
    }
    if (!aliasTarget) return std::nullopt;
    const auto jobId = parseUuid(*aliasTarget);
    if (!jobId) return std::nullopt;
    return jobOn(db, uuidText(*jobId), now);
}

std::optional<Match> findByAttempt(Database &db, const ServerPrintJob &job, const std::string &attemptId,
                                   const QString &destination, const QDateTime &now, bool legacyAttempts) {
    return dbCall([&]() -> std::optional<Match> {
        Database *lease = &db;
        {
            // The index is named: statistics taken while the table was a few
            // rows (the first maintenance pass of a new store) had this
            // look-up scan the whole table for every job until the next.
            static const std::string kByAttempt =
                std::string("SELECT * FROM print_jobs INDEXED BY idx_print_jobs_attempt_dest WHERE attempt_id = ? AND "
                            "kind = ? AND ") +
                kDestinationCondition + " ORDER BY received_at DESC LIMIT 1";
            Statement st = lease->prepareCached(kByAttempt);
            st.bindAll(attemptId, job.kind, destination, destination, destination);
            if (st.step()) {
                PrintJobRow row = PrintJobRow::fromRow(st);
                return Match{PrintJobRecord::fromRow(row, now), row.server_job_id};
            }
        }
        // Jobs stored before the attempt column existed carry it only in
        // their payload.
        if (!legacyAttempts) return std::nullopt;
        static const std::string kPayloadOnly =
            std::string("SELECT * FROM print_jobs INDEXED BY idx_print_jobs_attempt_dest WHERE kind = ? AND "
                        "attempt_id IS NULL AND ") +
            kDestinationCondition + " ORDER BY received_at DESC LIMIT 50";
        Statement scan = lease->prepareCached(kPayloadOnly);
        scan.bindAll(job.kind, destination, destination, destination);
        while (scan.step()) {
            std::optional<PrintJobRecord> record;
            PrintJobRow row;
            try {
                row = PrintJobRow::fromRow(scan);
                record = PrintJobRecord::fromRow(row, now);
            } catch (const std::exception &) {
                continue;
            }
            if (attemptOfStoredPayload(row.payload_json) == attemptId)
                return Match{std::move(*record), row.server_job_id};
        }
        return std::nullopt;
    });
}

json::Json reconciliationBody(const QDateTime &now) {
    json::Json details = json::Json::object();
    details["reconciliation"] = "delivery_alias_convergence";
    details["source"] = "cloud_delivery_after_lan_completion";
    json::Json body = json::Json::object();
    body["event_id"] = newUuidText().toStdString();
    body["state"] = "confirmed";
    body["occurred_at"] = storedTime(now).toStdString();
    body["details"] = std::move(details);
    return body;
}

void recordAlias(Database &db, const ServerPrintJob &job, const Match &match, const QDateTime &now) {
    const QString aliasTime = storedTime(now);
    Database *lease = &db;
    dbCall([&] {
        lease
            ->prepareCached("INSERT OR IGNORE INTO print_job_delivery_aliases (server_job_id, job_id, created_at) "
                            "VALUES (?, ?, ?)")
            .bindAll(job.id, uuidText(match.record.id), aliasTime)
            .exec();
    });
    if (match.record.state != JobState::CONFIRMED) return;
    // Tell the cloud its delivery was already printed through another one.
    std::string bodyText;
    try {
        bodyText = json::dumpSorted(reconciliationBody(now));
    } catch (const std::exception &) {
        bodyText.clear();
    }
    // One row per delivery that meets the confirmed job: the cloud goes on
    // delivering until one of them reaches it.
    const QString eventId = newUuidText();
    try {
        lease
            ->prepareCached("INSERT OR IGNORE INTO pending_server_events (id, server_job_id, body_json, attempt_count, "
                            "next_attempt_at, created_at) VALUES (?, ?, ?, 0, NULL, ?)")
            .bindAll(eventId, job.id, bodyText, aliasTime)
            .exec();
    } catch (const std::exception &e) {
        // Not the delivery's failure: the alias stands and the job is answered.
        // Logged all the same, as no other trace of the lost event is left.
        qCWarning(lcIntake).noquote() << "Could not queue the reconciliation event of" << job.id << ":" << e.what();
    }
}

bool sameAttempt(const std::optional<std::string> &a, const std::optional<std::string> &b) {
    return a == b; // both absent, or both present and equal byte for byte
}

// What a job's row needs that no look-up in the store changes: made before
// the writer is taken (on the caller's thread for a batch), so the writer's
// time goes to the store alone.
struct PreparedIntake {
    std::optional<std::string> attemptId;
    QString destination;
    QString jobId;   // the row's id, should the job be new
    QString eventId; // its first event's
    QString locationId;
    std::string payloadUtf8; // bound as it is: no conversion under the writer
    QString payloadText;
    std::optional<AgentError> payloadError;
    QString serverCreatedAt;
    std::optional<QString> expiresAt;
};

// `payload` is the job's: a copy, or the job's own taken out of it.
PreparedIntake prepareIntake(const ServerPrintJob &job, json::Json payload) {
    PreparedIntake p;
    p.attemptId = payloadAttemptId(payload);
    p.destination = job.target_printer_id ? *job.target_printer_id
                    : job.printer_id      ? *job.printer_id
                    : job.printer_role    ? *job.printer_role
                                          : QStringLiteral("default");
    p.jobId = newUuidText();
    p.eventId = newUuidText();
    p.locationId = uuidText(parseUuid(job.location_id).value_or(QUuid()));
    try {
        p.payloadUtf8 = json::dumpSorted(std::move(payload));
        p.payloadText = QString::fromStdString(p.payloadUtf8);
    } catch (const std::exception &e) {
        p.payloadError =
            AgentError::internal(QStringLiteral("Failed to serialize payload: ") + QString::fromUtf8(e.what()));
    }
    p.serverCreatedAt = storedTime(job.created_at);
    p.expiresAt = storedTime(job.expires_at);
    return p;
}

IntakeResult storeNewJob(Database &db, const QDateTime &clockNow, const QString &now, const ServerPrintJob &job,
                         const PreparedIntake &prepared, const QString &deliveryId) {
    if (prepared.payloadError) throw *prepared.payloadError;
    const bool supported = job.schema_version == 1;
    const JobState state = supported ? JobState::RECEIVED : JobState::FAILED;
    const std::optional<QString> errorCode =
        supported ? std::nullopt : std::optional<QString>(QString::fromLatin1(kUnsupportedSchemaVersion));
    const std::optional<QString> errorMessage =
        supported ? std::nullopt
                  : std::optional<QString>(QStringLiteral("Unsupported schema_version: %1").arg(job.schema_version));
    // The row exactly as written; the answer is read from it instead of from
    // the table, which cost the writer more than the insert.
    PrintJobRow row;
    row.id = prepared.jobId;
    row.server_job_id = deliveryId;
    row.schema_version = job.schema_version;
    row.location_id = prepared.locationId;
    row.kind = job.kind;
    row.target_printer_id = job.target_printer_id ? job.target_printer_id : job.printer_id;
    row.template_id = job.template_id;
    row.printer_role = job.printer_role;
    row.payload_json = prepared.payloadText;
    row.copies = job.copies;
    row.priority = job.priority;
    row.state = jobStateText(state);
    row.last_error_code = errorCode;
    row.last_error_message = errorMessage;
    row.server_created_at = prepared.serverCreatedAt;
    row.expires_at = prepared.expiresAt;
    row.received_at = now;
    row.updated_at = now;
    if (prepared.attemptId) row.attempt_id = QString::fromStdString(*prepared.attemptId);

    dbCall([&] {
        db.prepareCached("INSERT INTO print_jobs (id, server_job_id, schema_version, location_id, kind, "
                         "target_printer_id, template_id, printer_role, payload_json, copies, priority, state, "
                         "attempt_count, next_attempt_at, last_error_code, last_error_message, server_created_at, "
                         "expires_at, received_at, updated_at, attempt_id) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, NULL, ?, ?, ?, ?, ?, ?, ?)")
            .bindAll(row.id, row.server_job_id, row.schema_version, row.location_id, row.kind, row.target_printer_id,
                     row.template_id, row.printer_role, prepared.payloadUtf8, row.copies, row.priority, row.state,
                     row.last_error_code, row.last_error_message, row.server_created_at, row.expires_at,
                     row.received_at, row.updated_at, prepared.attemptId)
            .exec();
        db.prepareCached("INSERT INTO job_events (id, job_id, state, details_json, created_at) VALUES (?, ?, ?, ?, ?)")
            .bindAll(prepared.eventId, prepared.jobId, row.state, "{\"source\":\"server_intake\"}", now)
            .exec();
    });
    return IntakeResult{PrintJobRecord::fromRow(row, clockNow), true};
}

} // namespace

std::optional<std::string> payloadAttemptId(const json::Json &payload) {
    if (!payload.is_object()) return std::nullopt;
    for (const char *key : {"attempt_id", "attemptId"}) {
        const auto it = payload.find(key);
        if (it != payload.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

namespace {

// Whether the store holds jobs from before the attempt column, whose attempt
// only their payload carries. Every job stored since fills the column from
// the payload, so none appear later; when none are left the intake skips
// their scan. Unreadable payloads count as such jobs.
bool holdsPayloadOnlyAttempts(const DbPool &pool) {
    try {
        auto lease = pool.reader();
        Statement st = lease->prepare("SELECT 1 FROM print_jobs WHERE attempt_id IS NULL AND "
                                      "(json_type(payload_json, '$.attempt_id') = 'text' OR "
                                      "json_type(payload_json, '$.attemptId') = 'text') LIMIT 1");
        return st.step();
    } catch (const std::exception &e) {
        qCWarning(lcIntake).noquote() << "Could not tell whether older jobs carry attempts in their payload:"
                                      << e.what();
        return true;
    }
}

// Every look-up and write of one job on one connection, inside the caller's
// transaction. `nowText` is `now` as stored.
IntakeResult ingestOn(Database &db, const QDateTime &now, const QString &nowText, const ServerPrintJob &job,
                      const PreparedIntake &prepared, bool legacyAttempts = true) {
    const std::optional<std::string> &attemptId = prepared.attemptId;
    const QString &destination = prepared.destination;

    if (attemptId) {
        if (auto match = findByAttempt(db, job, *attemptId, destination, now, legacyAttempts)) {
            if (match->serverJobId != job.id) recordAlias(db, job, *match, now);
            return IntakeResult{std::move(match->record), false};
        }
    }

    auto found = dbCall([&] { return findByServerJobIdOn(db, job.id, now); });
    if (!found) return storeNewJob(db, now, nowText, job, prepared, job.id);
    if (sameAttempt(attemptOfStoredPayload(found->payload_json), attemptId))
        return IntakeResult{std::move(*found), false};

    // A new print of a job already stored under this id. A delivery id
    // derived earlier for the same attempt (or for another delivery without
    // one) is that same print again: a sender that retries after a lost
    // answer gets the stored print, not a failure for a ticket that came
    // out. A derived id taken by another print moves on to the next free one
    // rather than refusing the new print.
    const QString base = job.id + u'_' + (attemptId ? QString::fromStdString(*attemptId) : QStringLiteral("reprint"));
    for (int n = 1; n <= kMaxDeliveryIdCandidates; ++n) {
        const QString candidate = n == 1 ? base : base + u'_' + QString::number(n);
        auto existing = dbCall([&] { return findByServerJobIdOn(db, candidate, now); });
        if (!existing) return storeNewJob(db, now, nowText, job, prepared, candidate);
        if (sameAttempt(attemptOfStoredPayload(existing->payload_json), attemptId))
            return IntakeResult{std::move(*existing), false};
    }
    throw AgentError::database(
        QStringLiteral("no free delivery id for job %1 after %2 reprints").arg(job.id).arg(kMaxDeliveryIdCandidates));
}

} // namespace

IntakeResult ingestPrintJob(const DbPool &pool, const ServerPrintJob &job) {
    std::lock_guard intakeLock(pool.intakeLock());
    const QDateTime now = pool.now();
    const PreparedIntake prepared = prepareIntake(job, job.payload);
    auto lease = pool.writer();
    std::optional<Transaction> tx;
    dbCall([&] { tx.emplace(*lease); });
    IntakeResult result = ingestOn(*lease, now, storedTime(now), job, prepared);
    dbCall([&] { tx->commit(); });
    if (result.created) {
        // The window's list takes the row as written; only the due set reads it.
        pool.dueJobs().touch(result.job.id);
        pool.activity().recorded(result.job, std::nullopt, now.toUTC().date());
    }
    pool.notifyJobsChanged();
    return result;
}

// ---------------------------------------------------------------- batches

namespace {

// Waits until `queue` holds work or `stopping` is set, then takes all of it;
// empty only when stopping with nothing left.
template <class T>
std::deque<T> takeAll(std::mutex &mutex, std::condition_variable &wake, const bool &stopping, std::deque<T> &queue) {
    std::deque<T> taken;
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return stopping || !queue.empty(); });
    taken.swap(queue);
    return taken;
}

} // namespace

struct IntakeBatcher::State {
    struct Pending {
        ServerPrintJob job;
        PreparedIntake prepared;
        common::Handoff<IntakeOutcome>::Sender answer;
    };
    // A batch written to the log, waiting for its sync.
    struct Written {
        std::deque<Pending> batch;
        std::vector<IntakeOutcome> outcomes;
    };
    DbPool pool;
    Gate gate;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Pending> queue;
    bool stopping = false;
    std::thread thread;
    // With the log synced apart: batches handed to the pool's sync and not
    // yet answered.
    bool syncApart = false;
    bool legacyAttempts = true;
    std::mutex syncMutex;
    std::condition_variable syncDone;
    int awaitingSync = 0;

    // Takes whoever is waiting as soon as the writer is free: no timer
    // gathers a batch, the batch is what came while the last one was written.
    void run() {
        for (;;) {
            std::deque<Pending> batch = takeAll(mutex, wake, stopping, queue);
            if (batch.empty()) return;
            std::vector<IntakeOutcome> outcomes(batch.size());
            std::optional<AgentError> failure = writeBatch(batch, outcomes);
            const int count = static_cast<int>(batch.size());
            // Counted as awaiting the sync before it stops counting as unwritten,
            // so the checkpoints never see the intake idle in between.
            if (syncApart && !failure) pool.addIntakeSyncs(count);
            pool.addIntakeWrites(-count);
            if (syncApart && !failure) {
                {
                    std::lock_guard lock(syncMutex);
                    ++awaitingSync;
                }
                auto written = std::make_shared<Written>(Written{std::move(batch), std::move(outcomes)});
                pool.afterLogSync([this, written, count](const std::optional<AgentError> &syncFailure) {
                    pool.addIntakeSyncs(-count);
                    finish(written->batch, written->outcomes, syncFailure);
                    {
                        std::lock_guard lock(syncMutex);
                        --awaitingSync;
                    }
                    syncDone.notify_all();
                });
                continue;
            }
            finish(batch, outcomes, failure);
        }
    }

    // Every batch handed to the sync is answered before the state goes.
    void waitForSyncs() {
        std::unique_lock lock(syncMutex);
        syncDone.wait(lock, [&] { return awaitingSync == 0; });
    }

    // Each job of the batch inside the open transaction. Without savepoints
    // it stops at the first job that fails and says so.
    bool writeJobs(Database &db, std::deque<Pending> &batch, std::vector<IntakeOutcome> &outcomes, const QDateTime &now,
                   const QString &nowText, bool savepoints) {
        for (std::size_t i = 0; i < batch.size(); ++i) {
            outcomes[i].job_id = batch[i].job.id;
            // Prepared once: two statements a job, under the writer.
            if (savepoints) dbCall([&] { db.prepareCached("SAVEPOINT intake_job").exec(); });
            try {
                outcomes[i].result = ingestOn(db, now, nowText, batch[i].job, batch[i].prepared, legacyAttempts);
                if (savepoints) dbCall([&] { db.prepareCached("RELEASE intake_job").exec(); });
            } catch (const AgentError &e) {
                outcomes[i].error = e;
            } catch (const std::exception &e) {
                outcomes[i].error = AgentError::internal(QString::fromUtf8(e.what()));
            }
            if (!outcomes[i].error) continue;
            if (!savepoints) return false;
            dbCall([&] { db.exec("ROLLBACK TO intake_job; RELEASE intake_job"); });
        }
        return true;
    }

    std::optional<AgentError> writeBatch(std::deque<Pending> &batch, std::vector<IntakeOutcome> &outcomes) {
        std::optional<AgentError> failure;
        try {
            std::shared_lock<std::shared_mutex> gateLock;
            if (gate.mutex) gateLock = std::shared_lock(*gate.mutex);
            if (gate.refuse) failure = gate.refuse();
            if (!failure) {
                std::lock_guard intakeLock(pool.intakeLock());
                const QDateTime now = pool.now();
                const QString nowText = storedTime(now);
                auto lease = pool.writer();
                Database &db = *lease;
                // With the log synced apart, the commit only writes it.
                if (syncApart) dbCall([&] { db.exec("PRAGMA synchronous = NORMAL"); });
                const auto fullAgain = qScopeGuard([&] {
                    if (!syncApart) return;
                    try {
                        db.exec("PRAGMA synchronous = FULL");
                    } catch (const std::exception &) {
                        // Every writer of the connection sets its own mode first.
                    }
                });
                std::optional<Transaction> tx;
                dbCall([&] { tx.emplace(db); });
                // Written first as one: a savepoint a job had SQLite copy every
                // page the job changed, a fifth of the writer's time. A job that
                // fails has the batch written again, each job on its own
                // savepoint, so that it leaves the others.
                if (!writeJobs(db, batch, outcomes, now, nowText, false)) {
                    dbCall([&] { tx->rollback(); });
                    std::fill(outcomes.begin(), outcomes.end(), IntakeOutcome{});
                    dbCall([&] { tx.emplace(db); });
                    writeJobs(db, batch, outcomes, now, nowText, true);
                }
                dbCall([&] { tx->commit(); }); // one write of the log for the whole batch
                const QDate today = now.toUTC().date();
                for (const IntakeOutcome &outcome : outcomes)
                    if (!outcome.error && outcome.result && outcome.result->created)
                        pool.activity().recorded(outcome.result->job, std::nullopt, today);
            }
        } catch (const AgentError &e) {
            failure = e;
        } catch (const std::exception &e) {
            failure = AgentError::internal(QString::fromUtf8(e.what()));
        }
        return failure;
    }

    // Answers a batch once it is durable (or has failed).
    void finish(std::deque<Pending> &batch, std::vector<IntakeOutcome> &outcomes,
                const std::optional<AgentError> &failure) {
        // The window's kept list had each new row as written at its commit:
        // touched there as well, it was read again from the whole table (with
        // the writer held) at the next look, after every batch.
        if (!failure)
            for (const IntakeOutcome &outcome : outcomes)
                if (outcome.result && outcome.result->created) pool.dueJobs().touch(outcome.result->job.id);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            IntakeOutcome &outcome = outcomes[i];
            outcome.job_id = batch[i].job.id;
            if (failure) {
                outcome.result.reset();
                outcome.error = failure;
            }
            if (outcome.error)
                qCWarning(lcIntake).noquote()
                    << "Failed to ingest job" << outcome.job_id << ":" << outcome.error->toString();
            batch[i].answer.send(std::move(outcome));
        }
        if (!failure) pool.notifyJobsChanged();
    }
};

IntakeBatcher::IntakeBatcher(DbPool pool, Gate gate) : d(std::make_unique<State>()) {
    d->pool = std::move(pool);
    d->gate = std::move(gate);
    d->syncApart = d->pool.syncsLogApart();
    d->thread = std::thread([state = d.get()] {
        pthread_setname_np(pthread_self(), "job intake"); // for profiles and stack dumps
        state->legacyAttempts = holdsPayloadOnlyAttempts(state->pool);
        state->run();
    });
}

IntakeBatcher::~IntakeBatcher() {
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    d->thread.join(); // what was queued is still stored and answered
    d->waitForSyncs();
}

common::Handoff<IntakeOutcome> IntakeBatcher::submit(ServerPrintJob job) {
    // The batch writes the payload's text: the job no longer needs its own.
    json::Json payload = std::move(job.payload);
    PreparedIntake prepared = prepareIntake(job, std::move(payload));
    auto [answer, outcome] = common::Handoff<IntakeOutcome>::make();
    State::Pending pending{std::move(job), std::move(prepared), std::move(answer)};
    d->pool.addIntakeWrites(1);
    {
        std::lock_guard lock(d->mutex);
        d->queue.push_back(std::move(pending));
    }
    d->wake.notify_one();
    return outcome;
}

std::vector<IntakeOutcome> ingestPrintJobs(const DbPool &pool, const std::vector<ServerPrintJob> &jobs) {
    std::vector<IntakeOutcome> outcomes;
    outcomes.reserve(jobs.size());
    for (const ServerPrintJob &job : jobs) {
        IntakeOutcome outcome;
        outcome.job_id = job.id;
        try {
            outcome.result = ingestPrintJob(pool, job);
        } catch (const AgentError &e) {
            outcome.error = e;
        } catch (const std::exception &e) {
            outcome.error = AgentError::internal(QString::fromUtf8(e.what()));
        }
        if (outcome.error)
            qCWarning(lcIntake).noquote() << "Failed to ingest job" << job.id << ":" << outcome.error->toString();
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

bool storedRunnableJob(const std::vector<IntakeOutcome> &outcomes) {
    for (const IntakeOutcome &outcome : outcomes)
        if (outcome.result && outcome.result->created && isRunnableState(outcome.result->job.state)) return true;
    return false;
}

} // namespace qiro::agent

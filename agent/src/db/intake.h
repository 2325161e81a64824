#pragma once

// The one way a print job enters the store. A repeated delivery (same
// attempt, kind and destination; or the same delivery id) is answered with
// the stored job instead of a second row.

#include "common/async/handoff.h"
#include "db/agent_error.h"
#include "db/db_pool.h"
#include "db/print_job_record.h"
#include "domain/server_print_job.h"

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace qiro::agent {

struct IntakeResult {
    PrintJobRecord job;
    bool created = false; // true only when this call stored the row
};

// Runs under the pool's intake lock from the first look-up to the last
// write. Throws AgentError.
IntakeResult ingestPrintJob(const DbPool &pool, const ServerPrintJob &job);

// The outcome of one job of a delivery.
struct IntakeOutcome {
    QString job_id; // the incoming id
    std::optional<IntakeResult> result;
    std::optional<AgentError> error;
};

// Stores jobs off the calling thread, each batch of those that arrive
// together in one transaction: concurrent intakes share one sync to disk
// instead of queueing for one each. In a WAL file store the log is synced by
// the pool's own sync (DbPool::afterLogSync), so the next batch is written
// while the last one reaches the disk. A job's hand-off is sent once its
// batch is durable or has failed; a job that fails leaves the others of its
// batch stored.
struct IntakeGate {
    // Held shared while a batch is stored.
    std::shared_mutex *mutex = nullptr;
    // Under that lock: an error refuses the whole batch.
    std::function<std::optional<AgentError>()> refuse;
};

class IntakeBatcher {
public:
    using Gate = IntakeGate;
    explicit IntakeBatcher(DbPool pool, Gate gate = {});
    ~IntakeBatcher();
    IntakeBatcher(const IntakeBatcher &) = delete;
    IntakeBatcher &operator=(const IntakeBatcher &) = delete;

    common::Handoff<IntakeOutcome> submit(ServerPrintJob job);

private:
    struct State;
    std::unique_ptr<State> d;
};

// Every job of a request or list, one after the other; a job that fails is
// reported and never stops the others.
std::vector<IntakeOutcome> ingestPrintJobs(const DbPool &pool, const std::vector<ServerPrintJob> &jobs);

// True when at least one outcome newly stored a job the queue can run.
bool storedRunnableJob(const std::vector<IntakeOutcome> &outcomes);

// The attempt id of a payload: "attempt_id", else "attemptId", when a
// string; nullopt otherwise (the empty string is a valid attempt id).
std::optional<std::string> payloadAttemptId(const common::json::Json &payload);

inline constexpr const char *kUnsupportedSchemaVersion = "UNSUPPORTED_SCHEMA_VERSION";

// The most copies one job prints. A kitchen asks for a handful; a larger
// number is a mistake that would run a printer for hours.
inline constexpr qint32 kMaxCopies = 20;

} // namespace qiro::agent

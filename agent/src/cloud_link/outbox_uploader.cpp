/*
 * Posts the rows of pending_server_events to the cloud and deletes those it took. While the agent
 * is paired, run() alternates between runPass(), which sends the due rows and gives failed ones a
 * later next_attempt_at, and a sleep whose length outboxWait() derives from the table.
 * flush_pending_events() sends the same selection once but leaves the schedule of failed rows
 * alone. The table is the queue: a pass hands nothing to the next one except through its rows.
 */
#include "cloud_link/outbox_uploader.h"

#include "common/time/rfc3339.h"
#include "db/outbox.h"
#include "domain/uuid_text.h"
#include "jobs/job_error_code.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOutbox, "qiro_print_agent_lib::server::outbox_uploader")

namespace qiro::agent {

namespace {

// Times are compared as text, which matches their order in time only while all values share one
// UTC layout; hence the toUTC() before each one is bound or stored. A NULL time is due at once.
constexpr const char *kDueRowsSql = "SELECT * FROM pending_server_events\n"
                                    "WHERE next_attempt_at IS NULL OR next_attempt_at <= ?\n"
                                    "ORDER BY created_at ASC\n"
                                    "LIMIT ?";

// The rows are copied out in full, so the reader lease is given up before the first post is
// awaited.
std::vector<PendingServerEventRow> selectDueRows(const DbPool &pool, const QDateTime &now, int limit) {
    return dbCall([&] {
        auto lease = pool.reader();
        auto statement = lease->prepare(kDueRowsSql);
        statement.bindAll(common::time::formatRfc3339(now.toUTC()), limit);
        std::vector<PendingServerEventRow> rows;
        while (statement.step())
            rows.push_back(PendingServerEventRow::fromRow(statement));
        return rows;
    });
}

// How long the loop may sleep: a spacing when rows are due now, until the
// earliest retry otherwise; none (until woken) when the outbox is empty.
std::optional<std::chrono::milliseconds> outboxWait(const DbPool &pool, std::chrono::milliseconds spacing) {
    struct Next {
        std::int64_t dueNow = 0;
        QString earliest;
    };
    const QDateTime now = pool.now();
    const Next next = dbCall([&] {
        auto lease = pool.reader();
        // The SUM over a condition counts the rows for which it holds, and MIN skips NULL times.
        // One statement gives both values, so they describe the same state of the table.
        auto statement = lease->prepare("SELECT SUM(next_attempt_at IS NULL OR next_attempt_at <= ?), "
                                        "MIN(next_attempt_at) FROM pending_server_events");
        statement.bindAll(common::time::formatRfc3339(now.toUTC()));
        Next out;
        if (statement.step()) {
            out.dueNow = statement.int64At(0); // NULL (no rows) reads as 0
            if (!statement.isNull(1)) out.earliest = statement.qtextAt(1);
        }
        return out;
    });
    // Rows can still be due after a pass, for instance beyond the batch limit. 120 due rows go out
    // as 50, 50 and 20 with the spacing between the passes.
    if (next.dueNow > 0) return spacing;
    if (next.earliest.isEmpty()) return std::nullopt;
    const QDateTime at = common::time::parseRfc3339(next.earliest);
    // An unreadable time must not leave the loop asleep without a limit, so it falls back to the
    // spacing.
    if (!at.isValid()) return spacing;
    // The extra millisecond puts the wake just past the due time. With a spacing of 5000 ms, a
    // retry 20 s ahead gives 20001 ms, and one 2 s ahead gives 5000 ms.
    return std::max(spacing, std::chrono::milliseconds(now.msecsTo(at) + 1));
}

} // namespace

std::shared_ptr<OutboxUploader> OutboxUploader::create(DbPool pool, std::shared_ptr<ServerClient> client,
                                                       common::CancellationToken shutdown, CloudLinkSettings settings) {
    std::shared_ptr<OutboxUploader> uploader(new OutboxUploader);
    uploader->m_pool = std::move(pool);
    // The client must not be null: the connect below reaches the auth manager through it.
    uploader->m_client = std::move(client);
    uploader->m_shutdown = std::move(shutdown);
    uploader->m_settings = settings;
    std::weak_ptr<OutboxUploader> weak = uploader;
    uploader->m_shutdown.onCancel([weak] {
        if (auto self = weak.lock()) self->m_wake.notifyAll();
    });
    // A pairing (or its end) decides whether there is anything to send.
    uploader->m_authConnection =
        QObject::connect(&uploader->m_client->auth(), &AuthManager::authEventSent, [weak](AuthEvent) {
            if (auto self = weak.lock()) self->m_wake.notify();
        });
    return uploader;
}

// The clamp keeps the cast in range: a negative count becomes 0, and anything above 1000 gets the
// delay for 1000.
std::chrono::milliseconds OutboxUploader::retryDelay(qint64 attempts) {
    return retry_delay(static_cast<std::uint32_t>(std::clamp<qint64>(attempts, 0, 1000)));
}

// A failed delete is not reported to the caller. The row keeps its old attempt time and therefore
// stays due for the next pass.
void OutboxUploader::deleteRow(const QString &id) {
    try {
        dbCall([&] {
            auto lease = m_pool.writer();
            auto statement = lease->prepare("DELETE FROM pending_server_events WHERE id = ?");
            statement.bindAll(id);
            statement.exec();
        });
    } catch (const std::exception &) {
        // The row stays and is posted again later; the cloud takes repeats.
    }
}

// A row leaves the outbox only once the cloud took it; an event the client
// will not send under this pairing stays, like any other failure.
QCoro::Task<bool> OutboxUploader::post(QString serverJobId, common::json::Json body, QString *error) {
    // The job id and the body are parameters by value, so they live in this frame during the wait.
    // The error pointer leads into the awaiting caller's frame and is written only when the result
    // is false.
    auto self = shared_from_this();
    try {
        co_await m_client->postJobEvent(serverJobId, std::move(body));
        co_return true;
    } catch (const AgentError &failure) {
        *error = failure.toString();
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
    }
    co_return false;
}

// Tests neither the pairing nor the shutdown token, so it can still run after the loop was told to
// end.
QCoro::Task<void> OutboxUploader::flush_pending_events() {
    auto self = shared_from_this();
    const QDateTime now = m_pool.now();
    // Not inside a try: a failed selection reaches the caller, whereas runPass() logs it and
    // returns.
    const std::vector<PendingServerEventRow> rows = selectDueRows(m_pool, now, kBatchSize);
    std::vector<PendingServerEvent> events;
    for (const auto &row : rows) {
        try {
            events.push_back(PendingServerEvent::fromRow(row, now));
        } catch (const AgentError &error) {
            // One unreadable row must not keep the others from the cloud.
            qCWarning(lcOutbox).noquote()
                << QStringLiteral("Skipping unreadable outbox event %1: %2").arg(row.id, error.toString());
        }
    }
    // One post at a time keeps the events in created_at order, except that a failed one is passed
    // over and goes out later.
    for (auto &event : events) {
        QString error;
        if (!co_await post(event.server_job_id, std::move(event.body), &error)) {
            qCWarning(lcOutbox).noquote()
                << QStringLiteral("Failed to flush status event for job %1: %2").arg(event.server_job_id, error);
            continue;
        }
        deleteRow(uuidText(event.id));
    }
}

QCoro::Task<void> OutboxUploader::runPass() {
    auto self = shared_from_this();
    const QDateTime now = m_pool.now();
    std::vector<PendingServerEventRow> rows;
    try {
        rows = selectDueRows(m_pool, now, kBatchSize);
    } catch (const std::exception &error) {
        qCWarning(lcOutbox).noquote()
            << QStringLiteral("Failed to read the outbox: %1").arg(QString::fromUtf8(error.what()));
        co_return;
    }
    // Capturing by reference works because the lambda is called only inside this coroutine's
    // frame. The delay counts from a fresh now(), not from the start of the pass, since earlier
    // posts may have taken long.
    auto postpone = [&](const PendingServerEventRow &row, std::chrono::milliseconds delay) {
        try {
            dbCall([&] {
                auto lease = m_pool.writer();
                auto statement = lease->prepare("UPDATE pending_server_events SET attempt_count = attempt_count + 1, "
                                                "next_attempt_at = ? WHERE id = ?");
                statement.bindAll(common::time::formatRfc3339(m_pool.now().toUTC().addMSecs(delay.count())), row.id);
                statement.exec();
            });
        } catch (const std::exception &error) {
            qCWarning(lcOutbox).noquote() << QStringLiteral("Failed to reschedule outbox event %1: %2")
                                                 .arg(row.id, QString::fromUtf8(error.what()));
        }
    };
    for (const auto &row : rows) {
        // Tested before each row, so a shutdown waits for one post at most; the rows not reached
        // stay due.
        if (m_shutdown.isCancelled()) co_return;
        PendingServerEvent event;
        try {
            event = PendingServerEvent::fromRow(row, now);
        } catch (const AgentError &error) {
            // Kept for inspection until the retention clean-up; it waits the
            // longest delay so it never holds back the rows behind it.
            qCWarning(lcOutbox).noquote()
                << QStringLiteral("Unreadable outbox event %1: %2").arg(row.id, error.toString());
            postpone(row, m_settings.outboxRetryMax);
            continue;
        }
        QString error;
        if (!co_await post(event.server_job_id, std::move(event.body), &error)) {
            // row.attempt_count was read before this failure, so adding 1 matches what postpone()
            // stores: the first failure finds 0, asks for retryDelay(1) and leaves 1 in the row.
            const auto delay = retryDelay(row.attempt_count + 1);
            qCWarning(lcOutbox).noquote() << QStringLiteral("Failed to upload status event for job %1 (attempt %2): %3")
                                                 .arg(row.server_job_id)
                                                 .arg(row.attempt_count + 1)
                                                 .arg(error);
            postpone(row, delay);
            continue;
        }
        deleteRow(row.id);
    }
}

OutboxUploader::~OutboxUploader() { QObject::disconnect(m_authConnection); }

QCoro::Task<void> OutboxUploader::run() {
    auto self = shared_from_this();
    while (!m_shutdown.isCancelled()) {
        // Unpaired, or nothing waiting: asleep until a job's change, a
        // pairing or the shutdown wakes it.
        std::optional<std::chrono::milliseconds> wait;
        if (m_client->auth().pairingState() == PairingState::Paired) {
            co_await runPass();
            try {
                // Worked out after the pass, so that it sees the attempt times just written.
                wait = outboxWait(m_pool, m_settings.outboxInterval);
            } catch (const std::exception &) {
                // With the table unreadable, an empty wait would sleep until someone wakes the
                // loop; the normal spacing tries again by itself.
                wait = m_settings.outboxInterval;
            }
        }
        if (m_shutdown.isCancelled()) break;
        if (wait)
            co_await m_wake.wait(*wait);
        else
            co_await m_wake.wait();
    }
}

} // namespace qiro::agent

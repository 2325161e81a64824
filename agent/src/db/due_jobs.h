#pragma once

// The runnable jobs in the order the scheduler takes them, kept in memory:
// a look at the queue costs what changed since the last one, not a read and
// sort of every waiting row. The stored rows stay the truth: every committed
// change of a job's state or due time is told here while the writer is still
// held (so in commit order), and a change told only by the job's id
// (`touch`) makes the next look read that row again.

#include "common/sqlite/database.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qiro::agent {

struct DueJob {
    QUuid id;
    std::optional<QDateTime> expires_at;
};

// What picks a job's printer: the jobs of one route go to the same printer.
struct DueRoute {
    std::optional<QUuid> printer_config_id;
    std::optional<QUuid> target_printer_id;
    std::optional<QString> printer_role;

    QString key() const;
};

class DueJobIndex {
    // priority descending, then created, received and the row's order.
    using Order = std::tuple<std::int64_t, QString, QString, std::int64_t, QUuid>;

public:
    // Where a walk over the due jobs stands: the place of the last one seen.
    class Cursor {
    public:
        Cursor() = default;

    private:
        friend class DueJobIndex;
        std::optional<Order> m_after;
    };

    // Forgets what it knew and reads every runnable job; from then on it
    // follows the changes it is told of. Claims are kept.
    void rebuild(common::sqlite::Database &db);
    bool isActive() const;

    // The stored row of a job changed in a way not told here (committed):
    // read at the next look, or when its task releases it.
    void touch(const QUuid &id);
    // A committed change of a job's state and due time (none: due at once),
    // told by the writer before it lets the next writer in.
    void stored(const QUuid &id, const QString &state, const std::optional<QString> &nextAttemptAt);
    // A task holds the job: it is passed over until released.
    void claim(const QUuid &id);
    void release(const QUuid &id);

    // Reads what changed (touched rows, rows stored since the last look) and
    // moves the waiting jobs due by `nowText` among the due ones.
    // `readNewRows`: also rows added by a way that does not tell the index
    // (a scan of the rows added since; the tellers' rows come in anyway).
    void refresh(common::sqlite::Database &db, const QString &nowText, bool readNewRows = true);
    // Rows told by id only wait to be read.
    bool hasTouched() const;
    // Only the clock: moves the waiting jobs due by `nowText`, reading nothing.
    void advance(const QString &nowText);
    // The due jobs not held by a task, best first.
    std::vector<DueJob> due() const;
    // The best due job after the cursor's place, and the cursor moved onto
    // it: a walk costs a look-up per job, however many are due, and jobs
    // claimed meanwhile are simply not found again.
    std::optional<DueJob> nextDue(Cursor &cursor) const;
    // The routes that have due jobs, by key.
    std::vector<std::pair<QString, DueRoute>> dueRoutes() const;
    // The best due job of any of these routes (by key).
    std::optional<DueJob> firstDueOf(const std::vector<QString> &routeKeys) const;
    // Whether one of these routes has a due job ahead of this one.
    bool dueBefore(const QUuid &id, const std::vector<QString> &routeKeys) const;
    // The job's task found its printer: its stores name it from now on.
    void routed(const QUuid &id, const QUuid &printerConfigId);
    // When the earliest waiting job falls due.
    std::optional<QDateTime> nextDueTime() const;
    // Runnable jobs known (due, waiting or held).
    std::size_t size() const;
    bool hasDue() const;

private:
    struct UuidHash {
        std::size_t operator()(const QUuid &id) const noexcept { return qHash(id); }
    };
    using Waiting = std::set<std::pair<QString, QUuid>>;
    struct RouteDue {
        DueRoute route;
        std::set<Order> due;
    };
    using Routes = std::map<QString, RouteDue>;
    struct Slot {
        Order order;
        DueRoute route;
        QString routeKey;
        QString nextAttemptAt; // empty: due at once
        std::optional<QDateTime> expiresAt;
        bool runnable = true;
        // Changed by a way not told while held: read again on release.
        bool stale = false;
        enum class Place { None, Due, Waiting } place = Place::None;
        std::set<Order>::iterator dueAt;
        std::set<Order>::iterator routeDueAt;
        Waiting::iterator waitingAt;
    };
    void forget(const QUuid &id);
    void unplace(Slot &slot);
    void place(Slot &slot);
    void placeDue(Slot &slot);
    void readRow(common::sqlite::Statement &st);
    void moveFallenDue(const QString &nowText);
    void takeInbox(); // with m_mutex held

    mutable std::mutex m_mutex;
    bool m_active = false;
    std::int64_t m_lastRowId = 0;
    // The time of the last look: what a change told between looks is
    // placed against (a job falling due meanwhile moves at the next look).
    QString m_nowText;
    std::unordered_map<QUuid, Slot, UuidHash> m_slots;
    std::set<Order> m_due;
    // The same jobs by route, so a printer's next job is found without
    // passing the others' jobs.
    Routes m_routes;
    Waiting m_waiting;
    std::unordered_set<QUuid, UuidHash> m_claimed;
    std::unordered_set<QUuid, UuidHash> m_touched;
    // Touches wait here, under a lock of their own, until the next look or
    // release takes them: told from the thread that answers stored jobs,
    // they waited out every refresh reading rows under the index's lock, and
    // with them the next sync of the log.
    mutable std::mutex m_inboxMutex;
    std::unordered_set<QUuid, UuidHash> m_inbox; // a job touched again is read once
};

} // namespace qiro::agent

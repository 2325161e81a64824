#pragma once

// The runnable jobs in the order the scheduler takes them, kept in memory:
// a look at the queue costs what changed since the last one, not a read and
// sort of every waiting row. The stored rows stay the truth: a change only
// names the job (`touch`), and the next look reads that row again.

#include "common/sqlite/database.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace qiro::agent {

struct DueJob {
    QUuid id;
    std::optional<QDateTime> expires_at;
};

class DueJobIndex {
public:
    // Forgets what it knew and reads every runnable job; from then on it
    // follows the changes it is told of. Claims are kept.
    void rebuild(common::sqlite::Database &db);
    bool isActive() const;

    // The stored row of a job changed (committed): read at the next look.
    void touch(const QUuid &id);
    // A task holds the job: it is passed over until released.
    void claim(const QUuid &id);
    void release(const QUuid &id);

    // Reads what changed (touched rows, rows stored since the last look) and
    // moves the waiting jobs due by `nowText` among the due ones.
    void refresh(common::sqlite::Database &db, const QString &nowText);
    // The due jobs not held by a task, best first.
    std::vector<DueJob> due() const;
    // When the earliest waiting job falls due.
    std::optional<QDateTime> nextDueTime() const;
    // Runnable jobs known (due, waiting or held).
    std::size_t size() const;
    bool hasDue() const;

private:
    // priority descending, then created, received and the row's order.
    using Order = std::tuple<std::int64_t, QString, QString, std::int64_t, QUuid>;
    struct Slot {
        Order order;
        QString nextAttemptAt; // empty: due at once
        std::optional<QDateTime> expiresAt;
        bool due = false;
    };
    void forget(const QUuid &id);
    void place(const QUuid &id, Slot slot, const QString &nowText);
    void readRow(common::sqlite::Statement &st, const QString &nowText);

    mutable std::mutex m_mutex;
    bool m_active = false;
    std::int64_t m_lastRowId = 0;
    std::map<QUuid, Slot> m_slots;
    std::set<Order> m_due;
    std::set<std::pair<QString, QUuid>> m_waiting;
    std::set<QUuid> m_claimed;
    std::set<QUuid> m_touched;
};

} // namespace qiro::agent

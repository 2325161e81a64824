#include "db/due_jobs.h"

#include "common/sqlite/statement.h"
#include "db/stored_time.h"

namespace qiro::agent {

using common::sqlite::Database;
using common::sqlite::Statement;

namespace {

constexpr const char *kDueColumns =
    "SELECT rowid, id, state, priority, server_created_at, received_at, next_attempt_at, expires_at FROM print_jobs ";

bool isRunnableText(const QString &state) {
    return state == QLatin1String("RECEIVED") || state == QLatin1String("VALIDATED") ||
           state == QLatin1String("WAITING_FOR_PRINTER") || state == QLatin1String("RETRY_WAIT");
}

} // namespace

void DueJobIndex::rebuild(Database &db) {
    // The clock is applied at the next refresh; here every row is placed
    // as waiting or due against an empty "now" and sorted out then.
    std::lock_guard lock(m_mutex);
    m_slots.clear();
    m_due.clear();
    m_waiting.clear();
    m_touched.clear();
    m_active = true;
    m_lastRowId = 0;
    {
        Statement max = db.prepareCached("SELECT MAX(rowid) FROM print_jobs");
        if (max.step() && !max.isNull(0)) m_lastRowId = max.int64At(0);
    }
    Statement st = db.prepareCached(std::string(kDueColumns) +
                                    "WHERE state IN ('RECEIVED', 'VALIDATED', 'WAITING_FOR_PRINTER', 'RETRY_WAIT')");
    while (st.step())
        readRow(st, QString());
}

bool DueJobIndex::isActive() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

void DueJobIndex::touch(const QUuid &id) {
    std::lock_guard lock(m_mutex);
    if (m_active) m_touched.insert(id);
}

void DueJobIndex::claim(const QUuid &id) {
    std::lock_guard lock(m_mutex);
    forget(id);
    m_claimed.insert(id);
}

void DueJobIndex::release(const QUuid &id) {
    std::lock_guard lock(m_mutex);
    m_claimed.erase(id);
    if (m_active) m_touched.insert(id);
}

void DueJobIndex::forget(const QUuid &id) {
    const auto it = m_slots.find(id);
    if (it == m_slots.end()) return;
    if (it->second.due)
        m_due.erase(it->second.order);
    else
        m_waiting.erase({it->second.nextAttemptAt, id});
    m_slots.erase(it);
}

void DueJobIndex::place(const QUuid &id, Slot slot, const QString &nowText) {
    slot.due = slot.nextAttemptAt.isEmpty() || (!nowText.isEmpty() && slot.nextAttemptAt <= nowText);
    if (slot.due)
        m_due.insert(slot.order);
    else
        m_waiting.insert({slot.nextAttemptAt, id});
    m_slots.insert_or_assign(id, std::move(slot));
}

// One row of kDueColumns: placed when runnable and not held by a task.
void DueJobIndex::readRow(Statement &st, const QString &nowText) {
    const std::int64_t rowId = st.int64At(0);
    m_lastRowId = std::max(m_lastRowId, rowId);
    const QUuid id = QUuid::fromString(st.qtextAt(1));
    if (id.isNull() || m_claimed.count(id)) return;
    forget(id);
    if (!isRunnableText(st.qtextAt(2))) return;
    Slot slot;
    slot.order = Order{-st.int64At(3), st.qtextAt(4), st.qtextAt(5), rowId, id};
    if (!st.isNull(6)) slot.nextAttemptAt = st.qtextAt(6);
    if (!st.isNull(7)) slot.expiresAt = parseStoredTime(st.qtextAt(7));
    place(id, std::move(slot), nowText);
}

void DueJobIndex::refresh(Database &db, const QString &nowText) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    std::set<QUuid> touched;
    touched.swap(m_touched);
    if (!touched.empty()) {
        static const std::string byId = std::string(kDueColumns) + "WHERE id = ?";
        Statement st = db.prepareCached(byId);
        for (const QUuid &id : touched) {
            if (m_claimed.count(id)) continue; // read again when released
            st.reset();
            st.bindAll(id.toString(QUuid::WithoutBraces));
            if (st.step())
                readRow(st, nowText);
            else
                forget(id);
        }
    }
    // Rows stored by any other way than the ones that tell us.
    {
        Statement st = db.prepareCached(std::string(kDueColumns) + "WHERE rowid > ? ORDER BY rowid");
        st.bindAll(m_lastRowId);
        while (st.step())
            readRow(st, nowText);
    }
    // Waiting jobs that fell due (and, after a rebuild, every row's first
    // placing against the clock).
    while (!m_waiting.empty() && !nowText.isEmpty() && m_waiting.begin()->first <= nowText) {
        const QUuid id = m_waiting.begin()->second;
        m_waiting.erase(m_waiting.begin());
        Slot &slot = m_slots.at(id);
        slot.due = true;
        m_due.insert(slot.order);
    }
}

std::vector<DueJob> DueJobIndex::due() const {
    std::lock_guard lock(m_mutex);
    std::vector<DueJob> out;
    out.reserve(m_due.size());
    for (const Order &order : m_due) {
        const QUuid &id = std::get<4>(order);
        out.push_back(DueJob{id, m_slots.at(id).expiresAt});
    }
    return out;
}

std::optional<QDateTime> DueJobIndex::nextDueTime() const {
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) return std::nullopt;
    return parseStoredTime(m_waiting.begin()->first);
}

std::size_t DueJobIndex::size() const {
    std::lock_guard lock(m_mutex);
    return m_slots.size() + m_claimed.size();
}

bool DueJobIndex::hasDue() const {
    std::lock_guard lock(m_mutex);
    return !m_due.empty();
}

} // namespace qiro::agent

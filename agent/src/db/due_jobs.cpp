/*
 * Keeps the runnable print jobs in memory in pick order, so the next one is found without a query.
 * After rebuild has loaded them, touch and stored report changes, and refresh reads touched and
 * new rows from the database. A slot sits in the due sets (overall and per route), in the waiting
 * set by its next attempt, or in none, as while it is claimed. claim takes a job out of the sets;
 * release puts it back or has it read again. m_mutex guards this state, and the inbox has a lock
 * of its own.
 */
#include "db/due_jobs.h"

#include "common/sqlite/statement.h"
#include "db/stored_time.h"

namespace qiro::agent {

using common::sqlite::Database;
using common::sqlite::Statement;

namespace {

// readRow takes these columns by number, 0 to 10, so their order must change in both places.
// Callers append the WHERE clause.
constexpr const char *kDueColumns =
    "SELECT rowid, id, state, priority, server_created_at, received_at, next_attempt_at, expires_at, "
    "printer_config_id, target_printer_id, printer_role FROM print_jobs ";

// Must name the same states as the query in rebuild: one added only here is missed by rebuild, one
// added only there is dropped by readRow.
bool isRunnableText(const QString &state) {
    return state == QLatin1String("RECEIVED") || state == QLatin1String("VALIDATED") ||
           state == QLatin1String("WAITING_FOR_PRINTER") || state == QLatin1String("RETRY_WAIT");
}

std::optional<QUuid> uuidAt(Statement &st, int column) {
    if (st.isNull(column)) return std::nullopt;
    const QUuid id = QUuid::fromString(st.qtextAt(column));
    if (id.isNull()) return std::nullopt;
    return id;
}

} // namespace

// With only the role "label" the key is "||rlabel", with no role "||". The r keeps an empty role
// ("||r") apart from a missing one.
QString DueRoute::key() const {
    const auto text = [](const std::optional<QUuid> &id) {
        return id ? id->toString(QUuid::WithoutBraces) : QString();
    };
    return text(printer_config_id) + QLatin1Char('|') + text(target_printer_id) + QLatin1Char('|') +
           (printer_role ? QLatin1Char('r') + *printer_role : QString());
}

void DueJobIndex::rebuild(Database &db) {
    // Rows are placed against the time of the last look (none after start)
    // and sorted out by the next refresh.
    std::lock_guard lock(m_mutex);
    {
        // Committed before this read: it finds them.
        std::lock_guard inbox(m_inboxMutex);
        m_inbox.clear();
    }
    // m_claimed is left alone: tasks may still hold those jobs, and place keeps them out of the
    // sets until release.
    m_slots.clear();
    m_due.clear();
    m_routes.clear();
    m_waiting.clear();
    m_touched.clear();
    m_active = true;
    m_lastRowId = 0;
    {
        // The highest rowid in any state, so the next refresh does not read old rows as new. An
        // empty table gives NULL and leaves 0.
        Statement max = db.prepareCached("SELECT MAX(rowid) FROM print_jobs");
        if (max.step() && !max.isNull(0)) m_lastRowId = max.int64At(0);
    }
    Statement st = db.prepareCached(std::string(kDueColumns) +
                                    "WHERE state IN ('RECEIVED', 'VALIDATED', 'WAITING_FOR_PRINTER', 'RETRY_WAIT')");
    while (st.step())
        readRow(st);
}

bool DueJobIndex::isActive() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

// Takes the inbox lock only, so the caller does not wait while refresh reads under m_mutex. Where
// both are held, m_mutex is taken first.
void DueJobIndex::touch(const QUuid &id) {
    std::lock_guard lock(m_inboxMutex);
    m_inbox.insert(id);
}

void DueJobIndex::takeInbox() {
    std::unordered_set<QUuid, UuidHash> taken;
    {
        std::lock_guard lock(m_inboxMutex);
        taken.swap(m_inbox);
    }
    if (!m_active) return;
    for (const QUuid &id : taken) {
        if (m_claimed.count(id)) {
            // Its release reads it again: a job without a slot always, one
            // with a slot once marked.
            if (auto it = m_slots.find(id); it != m_slots.end()) it->second.stale = true;
            continue;
        }
        m_touched.insert(id);
    }
}

void DueJobIndex::stored(const QUuid &id, const QString &state, const std::optional<QString> &nextAttemptAt) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    const bool runnable = isRunnableText(state);
    const bool held = m_claimed.count(id) > 0;
    const auto it = m_slots.find(id);
    if (it == m_slots.end()) {
        // Not known here (its order is not): read it, unless its release
        // will.
        if (runnable && !held) m_touched.insert(id);
        return;
    }
    Slot &slot = it->second;
    slot.runnable = runnable;
    slot.nextAttemptAt = nextAttemptAt.value_or(QString());
    if (held) return; // placed when released
    if (!runnable)
        forget(id);
    else
        place(slot);
}

// Only the placing goes. The slot stays, so dueBefore still knows its order and release can place
// it again without a read.
void DueJobIndex::claim(const QUuid &id) {
    std::lock_guard lock(m_mutex);
    m_claimed.insert(id);
    if (auto it = m_slots.find(id); it != m_slots.end()) unplace(it->second);
}

void DueJobIndex::release(const QUuid &id) {
    std::lock_guard lock(m_mutex);
    // Must run before the id leaves m_claimed, so a touch still in the inbox marks the slot stale.
    // Otherwise the slot would be placed with its old values and could be picked before the next
    // read.
    takeInbox();
    m_claimed.erase(id);
    if (!m_active) return;
    const auto it = m_slots.find(id);
    if (it == m_slots.end() || it->second.stale) {
        if (it != m_slots.end()) it->second.stale = false;
        m_touched.insert(id);
        return;
    }
    if (!it->second.runnable)
        m_slots.erase(it);
    else
        place(it->second);
}

// Erases through the iterators kept in the slot; slot.place tells which of them are valid.
// slot.routeKey must still be the key it was placed under.
void DueJobIndex::unplace(Slot &slot) {
    if (slot.place == Slot::Place::Due) {
        m_due.erase(slot.dueAt);
        const auto route = m_routes.find(slot.routeKey);
        route->second.due.erase(slot.routeDueAt);
        // A route stays only while it has a due job: firstDueOf and dueBefore take its first
        // element without checking.
        if (route->second.due.empty()) m_routes.erase(route);
    } else if (slot.place == Slot::Place::Waiting)
        m_waiting.erase(slot.waitingAt);
    slot.place = Slot::Place::None;
}

void DueJobIndex::place(Slot &slot) {
    unplace(slot);
    const QUuid &id = std::get<4>(slot.order);
    if (!slot.runnable || m_claimed.count(id)) return;
    // Times are compared as text, so the stored format must sort in time order. While m_nowText is
    // empty, a job with a next attempt waits whatever its time.
    const bool due = slot.nextAttemptAt.isEmpty() || (!m_nowText.isEmpty() && slot.nextAttemptAt <= m_nowText);
    if (due) {
        placeDue(slot);
    } else {
        slot.waitingAt = m_waiting.insert({slot.nextAttemptAt, id}).first;
        slot.place = Slot::Place::Waiting;
    }
}

void DueJobIndex::placeDue(Slot &slot) {
    slot.dueAt = m_due.insert(slot.order).first;
    RouteDue &route = m_routes[slot.routeKey];
    if (route.due.empty()) route.route = slot.route;
    slot.routeDueAt = route.due.insert(slot.order).first;
    slot.place = Slot::Place::Due;
}

void DueJobIndex::forget(const QUuid &id) {
    const auto it = m_slots.find(id);
    if (it == m_slots.end()) return;
    unplace(it->second);
    m_slots.erase(it);
}

// One row of kDueColumns: kept when runnable, and placed unless a task
// holds it.
void DueJobIndex::readRow(Statement &st) {
    const std::int64_t rowId = st.int64At(0);
    m_lastRowId = std::max(m_lastRowId, rowId);
    const QUuid id = QUuid::fromString(st.qtextAt(1));
    if (id.isNull()) return;
    // Drops the old slot and its placings first: emplace below would leave an existing slot
    // unchanged, and a job no longer runnable must go.
    forget(id);
    if (!isRunnableText(st.qtextAt(2))) return;
    Slot slot;
    // The priority is negated so that higher ones sort first: 10 becomes -10 and comes before 0.
    // The id comes last and leads from a set entry back to its slot.
    slot.order = Order{-st.int64At(3), st.qtextAt(4), st.qtextAt(5), rowId, id};
    if (!st.isNull(6)) slot.nextAttemptAt = st.qtextAt(6);
    if (!st.isNull(7)) slot.expiresAt = parseStoredTime(st.qtextAt(7));
    slot.route.printer_config_id = uuidAt(st, 8);
    slot.route.target_printer_id = uuidAt(st, 9);
    if (!st.isNull(10)) slot.route.printer_role = st.qtextAt(10);
    slot.routeKey = slot.route.key();
    place(m_slots.emplace(id, std::move(slot)).first->second);
}

void DueJobIndex::refresh(Database &db, const QString &nowText, bool readNewRows) {
    std::lock_guard lock(m_mutex);
    takeInbox();
    if (!m_active) return;
    m_nowText = nowText;
    std::unordered_set<QUuid, UuidHash> touched;
    touched.swap(m_touched);
    try {
        // Rows stored by any other way than the ones that tell us (and new
        // ones, which are touched as well: read once).
        if (readNewRows) {
            Statement st = db.prepareCached(std::string(kDueColumns) + "WHERE rowid > ? ORDER BY rowid");
            st.bindAll(m_lastRowId);
            while (st.step()) {
                readRow(st);
                touched.erase(QUuid::fromString(st.qtextAt(1)));
            }
        }
        if (!touched.empty()) {
            static const std::string byId = std::string(kDueColumns) + "WHERE id = ?";
            Statement st = db.prepareCached(byId);
            while (!touched.empty()) {
                // Copied, and erased from touched only once dealt with: when a read throws, this
                // id and the remaining ones go back to m_touched.
                const QUuid id = *touched.begin();
                if (m_claimed.count(id)) { // read when released
                    if (auto it = m_slots.find(id); it != m_slots.end()) it->second.stale = true;
                    touched.erase(touched.begin());
                    continue;
                }
                st.reset();
                st.bindAll(id.toString(QUuid::WithoutBraces));
                if (st.step())
                    readRow(st);
                else
                    forget(id);
                touched.erase(touched.begin());
            }
        }
    } catch (...) {
        // Read again at the next look.
        m_touched.insert(touched.begin(), touched.end());
        throw;
    }
    moveFallenDue(nowText);
}

bool DueJobIndex::hasTouched() const {
    std::lock_guard lock(m_mutex);
    if (!m_touched.empty()) return true;
    std::lock_guard inbox(m_inboxMutex);
    return m_active && !m_inbox.empty();
}

// Needs no query. A job already due stays due even when nowText is earlier than before.
void DueJobIndex::advance(const QString &nowText) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    m_nowText = nowText;
    moveFallenDue(nowText);
}

// Waiting jobs that fell due (and, after a rebuild, every row's first
// placing against the clock).
void DueJobIndex::moveFallenDue(const QString &nowText) {
    while (!m_waiting.empty() && !nowText.isEmpty() && m_waiting.begin()->first <= nowText) {
        Slot &slot = m_slots.at(m_waiting.begin()->second);
        // The slot's waitingAt is invalid after this, so placeDue is called directly; place would
        // erase through it a second time.
        m_waiting.erase(m_waiting.begin());
        placeDue(slot);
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

std::optional<DueJob> DueJobIndex::nextDue(Cursor &cursor) const {
    std::lock_guard lock(m_mutex);
    // The jobs passed are mostly claimed by now, so the first left is
    // mostly the one sought; a search only when some were passed over.
    auto it = m_due.begin();
    // If the last job given is still first, upper_bound steps past it; if it was claimed, the new
    // first is mostly the next already. A job that falls due ahead of the cursor is not given by
    // it any more.
    if (cursor.m_after && it != m_due.end() && !(*cursor.m_after < *it)) it = m_due.upper_bound(*cursor.m_after);
    if (it == m_due.end()) return std::nullopt;
    // A copy and not an iterator, since a claim may erase the entry between two calls.
    cursor.m_after = *it;
    const QUuid &id = std::get<4>(*it);
    return DueJob{id, m_slots.at(id).expiresAt};
}

std::vector<std::pair<QString, DueRoute>> DueJobIndex::dueRoutes() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<QString, DueRoute>> out;
    out.reserve(m_routes.size());
    for (const auto &[key, route] : m_routes)
        out.emplace_back(key, route.route);
    return out;
}

// The set of a route is sorted, so comparing the first entries is enough; the cost follows the
// number of keys, not of jobs.
std::optional<DueJob> DueJobIndex::firstDueOf(const std::vector<QString> &routeKeys) const {
    std::lock_guard lock(m_mutex);
    const Order *best = nullptr;
    for (const QString &key : routeKeys) {
        const auto it = m_routes.find(key);
        if (it == m_routes.end()) continue;
        const Order &head = *it->second.due.begin();
        if (!best || head < *best) best = &head;
    }
    if (!best) return std::nullopt;
    const QUuid &id = std::get<4>(*best);
    return DueJob{id, m_slots.at(id).expiresAt};
}

// Works for a claimed job too, as its slot keeps the order. The job itself does not count as
// earlier, and an unknown id gives false.
bool DueJobIndex::dueBefore(const QUuid &id, const std::vector<QString> &routeKeys) const {
    std::lock_guard lock(m_mutex);
    const auto slot = m_slots.find(id);
    if (slot == m_slots.end()) return false;
    for (const QString &key : routeKeys) {
        const auto it = m_routes.find(key);
        if (it != m_routes.end() && *it->second.due.begin() < slot->second.order) return true;
    }
    return false;
}

void DueJobIndex::routed(const QUuid &id, const QUuid &printerConfigId) {
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(id);
    if (it == m_slots.end() || it->second.route.printer_config_id == printerConfigId) return;
    Slot &slot = it->second;
    const Slot::Place was = slot.place;
    // Must come before the key changes, as unplace finds the route by the old one.
    unplace(slot);
    slot.route.printer_config_id = printerConfigId;
    slot.routeKey = slot.route.key();
    // A job in no set, such as a claimed one, only gets the new route; release places it.
    if (was != Slot::Place::None) place(slot);
}

std::optional<QDateTime> DueJobIndex::nextDueTime() const {
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) return std::nullopt;
    return parseStoredTime(m_waiting.begin()->first);
}

// Claimed jobs count once, with or without a slot: three slots, one of them claimed, and one
// claimed id without a slot make 4.
std::size_t DueJobIndex::size() const {
    std::lock_guard lock(m_mutex);
    std::size_t heldWithoutSlot = 0;
    for (const QUuid &id : m_claimed)
        if (!m_slots.count(id)) ++heldWithoutSlot;
    return m_slots.size() + heldWithoutSlot;
}

bool DueJobIndex::hasDue() const {
    std::lock_guard lock(m_mutex);
    return !m_due.empty();
}

} // namespace qiro::agent

/*
 * Turns fetched tables and orders into the entries of the waiter's floor and works out what is
 * shown from them. buildFloor groups the open dine-in orders by table, and fromTable merges each
 * table's share with the seating recorded on it. The filter, the counts and the join checks then
 * read those entries without changing them. Cart prices, food availability read from JSON and
 * distances stand apart from the floor. The functions work on the values passed in; they send no
 * requests and keep no shared state.
 */
#include "features/waiter/data/waiter_floor.h"

#include "core/theme/app_theme.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace qiro::app::waiter {

namespace {

// Blank text counts as missing, so a name made of spaces does not block the fallbacks that rely on
// this test.
bool waiterFloorHasText(const OptText &t) { return t && !t->trimmed().isEmpty(); }

QString waiterFloorLower(const OptText &t) { return t ? t->toLower() : QString(); }

} // namespace

// An order is open unless its status is one of three closed words, so an empty or unknown status
// counts as open. Case and outer blanks are ignored: " Completed " is closed.
bool isOpenOrderStatus(const QString &status) {
    const QStringView s = QStringView(status).trimmed();
    const auto is = [s](QStringView closed) { return s.compare(closed, Qt::CaseInsensitive) == 0; };
    return !is(u"cancelled") && !is(u"completed") && !is(u"delivered");
}

QString waiterStatusLabel(WaiterTableStatus status) {
    switch (status) {
    case WaiterTableStatus::available: return QStringLiteral("آزاد");
    case WaiterTableStatus::occupied: return QStringLiteral("مشغول");
    case WaiterTableStatus::billRequested: return QStringLiteral("درخواست صورتحساب");
    case WaiterTableStatus::needsCleaning: return QStringLiteral("نیازمند نظافت");
    case WaiterTableStatus::reserved: return QStringLiteral("رزرو شده");
    }
    // Reached only by a value outside the cases above. Without a default branch, compilers can
    // warn when a new status has no case.
    return {};
}

QColor waiterStatusColour(WaiterTableStatus status, const ThemeData &theme) {
    switch (status) {
    case WaiterTableStatus::available: return theme.status.active;
    case WaiterTableStatus::occupied: return theme.status.warning;
    case WaiterTableStatus::billRequested: return theme.hues.violet;
    case WaiterTableStatus::needsCleaning: return theme.hues.slate;
    case WaiterTableStatus::reserved: return theme.hues.sky;
    }
    // A value outside the cases gets the colour of a free table.
    return theme.status.active;
}

// ---- one entry ----

WaiterTableSession WaiterTableSession::fromTable(const TableModel &table, std::vector<Order> orders) {
    WaiterTableSession e;
    e.table = table;
    // These values stand for a table without a seating; the duration is replaced below when there
    // is one.
    e.durationMinutes = table.seatingDurationMinutes;
    e.isJoinedChild = table.isJoinedChild;
    e.joinedParentTableId = table.joinedParentTableId;
    e.joinedParentTableNumber = table.joinedParentTableNumber;
    // buildFloor has already left closed orders out, but the rule is kept here too, so it holds
    // for whatever list is passed in.
    std::erase_if(orders, [](const Order &o) { return !isOpenOrderStatus(o.status); });
    if (const auto &s = table.activeSession) {
        // An empty id becomes no id, because hasActiveSession and planJoin test only whether one
        // is present.
        e.sessionId = s->id.isEmpty() ? std::nullopt : OptText(s->id);
        e.status = s->status;
        // A free table seats nobody, whatever the seating still records. With no
        // guest count an occupied table seats one, the other statuses none.
        if (s->status != WaiterTableStatus::available) {
            // Occupied with 0 recorded seats gives 1. Reserved with 0 leaves the count unset, and
            // guestCountOr then answers with the caller's number.
            if (s->occupiedSeats > 0)
                e.occupiedSeats = s->occupiedSeats;
            else if (s->status == WaiterTableStatus::occupied)
                e.occupiedSeats = 1;
        }
        e.durationMinutes = s->sessionDurationMinutes;
        e.waiterName = s->leadWaiterName;
        e.customerName = s->customerName;
        e.customerPhone = s->customerPhone;
        e.notes = s->tableNotes;
        e.seatedAt = s->seatedAt;
        e.actions = s->actions;
        e.joinedTableIds = s->joinedTableIds;
        e.joinedTables = s->joinedTables;
        // The seating's flag alone is not enough: a cluster needs at least one joined table and
        // must not be a child itself, so an entry is never both.
        e.isJoinedCluster = !table.isJoinedChild && s->isJoinedCluster && !s->joinedTableIds.isEmpty();
        // The seating's own copies first; a fetched copy with its lines
        // replaces one in place, a new order follows. A closed order the
        // seating still lists is left out: it would be billed, and paid in
        // cash when the table is released.
        std::vector<Order> merged;
        for (const Order &o : s->orders)
            if (isOpenOrderStatus(o.status)) merged.push_back(o);
        // If the seating holds A and B, and the fetch brings B with lines and C, the result is A,
        // the fetched B, C. A fetched B without lines leaves the seating's copy in place.
        for (Order &o : orders) {
            auto same = std::find_if(merged.begin(), merged.end(), [&](const Order &m) { return m.id == o.id; });
            if (same == merged.end())
                merged.push_back(std::move(o));
            else if (!o.items.empty())
                *same = std::move(o);
        }
        e.orders = std::move(merged);
    }
    // A table without a seating is free and lists no orders, whatever was placed on it.
    // What the seating lacks comes from its first order.
    if (!e.orders.empty()) {
        const Order &first = e.orders.front();
        if (!waiterFloorHasText(e.customerName)) e.customerName = first.customerName;
        if (!waiterFloorHasText(e.customerPhone)) e.customerPhone = first.customerPhone;
        if (!waiterFloorHasText(e.notes)) e.notes = first.customerNotes;
        // An invalid creation time is not taken over; seatedAt then stays empty and elapsedMinutes
        // gives 0.
        if (!e.seatedAt && first.createdAt.isValid()) e.seatedAt = first.createdAt;
    }
    return e;
}

int WaiterTableSession::elapsedMinutes(const QDateTime &now) const {
    std::optional<QDateTime> from = seatedAt;
    if (!from && !orders.empty() && orders.front().createdAt.isValid()) from = orders.front().createdAt;
    if (!from || !from->isValid()) return 0;
    // Whole minutes, with the rest cut off: 119 seconds give 1.
    return static_cast<int>(from->secsTo(now) / 60);
}

bool WaiterTableSession::hasActiveSession() const {
    // One of the three is enough, so a reserved table or one waiting to be cleaned counts even
    // with no session id and no orders.
    return sessionId.has_value() || !orders.empty() || status != WaiterTableStatus::available;
}

double WaiterTableSession::runningTotal() const {
    double sum = 0;
    for (const Order &o : orders)
        sum += o.total;
    // The seating's own figure is used only when the orders add up to nothing; the two are never
    // added together.
    if (sum > 0) return sum;
    if (table.activeSession && table.activeSession->activeOrdersTotal > 0)
        return table.activeSession->activeOrdersTotal;
    return 0;
}

int WaiterTableSession::totalItemCount() const {
    int lines = 0;
    for (const Order &o : orders)
        lines += static_cast<int>(o.items.size());
    // Lines are counted, not portions: one line with quantity 3 counts as 1. If no order carries
    // lines, the number of orders is given instead, and with no orders the seating's own count.
    if (lines > 0) return lines;
    if (!orders.empty()) return static_cast<int>(orders.size());
    if (table.activeSession && table.activeSession->activeOrdersCount > 0)
        return table.activeSession->activeOrdersCount;
    return 0;
}

QString WaiterTableSession::displayName() const {
    if (waiterFloorHasText(table.name)) return *table.name;
    return QStringLiteral("میز ") + table.tableNumber;
}

int WaiterTableSession::effectiveCapacity() const {
    if (isJoinedCluster && table.activeSession && table.activeSession->totalCapacity)
        return *table.activeSession->totalCapacity;
    // A cluster without a recorded total also ends here, with the main table's own capacity. A
    // table that records none counts as seating 4.
    return table.capacity.value_or(4);
}

QString WaiterTableSession::tableNumbers() const {
    if (isJoinedCluster && table.activeSession && waiterFloorHasText(table.activeSession->allTableNumbers))
        return *table.activeSession->allTableNumbers;
    return table.tableNumber;
}

int WaiterTableSession::guestCountOr(int whenNone) const {
    if (occupiedSeats) return *occupiedSeats;
    return whenNone;
}

// ---- the floor ----

std::vector<WaiterTableSession> buildFloor(const std::vector<TableModel> &tables, const std::vector<Order> &orders) {
    // The open dine-in orders by their table, in their order.
    QHash<QString, std::vector<const Order *>> byTable;
    for (const Order &o : orders) {
        if (!o.tableId || o.tableId->isEmpty() || !isOpenOrderStatus(o.status)) continue;
        // An empty type passes as dine-in; any other type is left out even when the order names a
        // table.
        if (!o.fulfillmentType.isEmpty() && o.fulfillmentType != u"dine_in") continue;
        // The hash holds pointers into the caller's orders, which must not change until the floor
        // is built. An order is copied only when a table collects it.
        byTable[*o.tableId].push_back(&o);
    }
    std::vector<WaiterTableSession> floor;
    floor.reserve(tables.size());
    for (const TableModel &t : tables) {
        // The table's own orders, then those of the tables joined into its seating; each order once.
        QStringList ids{t.id};
        // ids starts with the table itself, so a seating that lists its own table or repeats a
        // joined one does not add it again.
        if (t.activeSession)
            for (const QString &joined : t.activeSession->joinedTableIds)
                if (!ids.contains(joined)) ids << joined;
        std::vector<Order> own;
        QSet<QString> collected;
        for (const QString &id : std::as_const(ids)) {
            const auto it = byTable.constFind(id);
            if (it == byTable.constEnd()) continue;
            for (const Order *o : it.value()) {
                if (collected.contains(o->id)) continue;
                collected.insert(o->id);
                own.push_back(*o);
            }
        }
        floor.push_back(WaiterTableSession::fromTable(t, std::move(own)));
    }
    return floor;
}

bool WaiterFloorFilter::accepts(const WaiterTableSession &e) const {
    if (section != kWaiterAllSections) {
        // A table without a group reads as an empty id, which the ungrouped section accepts and a
        // named section refuses.
        const QString group = e.table.tableGroupId.value_or(QString());
        if (section == kWaiterUngrouped ? !group.isEmpty() : group != section) return false;
    }
    if (status && e.status != *status) return false;
    // Both sides are compared in lower case, so " VIP " finds a table named "Vip 2". A blank
    // search accepts whatever passed the section and status tests.
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return true;
    if (e.displayName().toLower().contains(needle) || e.table.tableNumber.toLower().contains(needle) ||
        waiterFloorLower(e.customerName).contains(needle))
        return true;
    // An entry is also found through its joined tables, so searching for the number of a joined
    // table leads to the table that holds the seating.
    if (e.isJoinedCluster && e.tableNumbers().toLower().contains(needle)) return true;
    for (const JoinedTableInfo &j : e.joinedTables)
        if (j.tableNumber.toLower().contains(needle) || waiterFloorLower(j.name).contains(needle)) return true;
    return false;
}

std::vector<WaiterTableSession> filterFloor(const std::vector<WaiterTableSession> &floor,
                                            const WaiterFloorFilter &filter) {
    std::vector<WaiterTableSession> out;
    for (const WaiterTableSession &e : floor)
        if (filter.accepts(e)) out.push_back(e);
    return out;
}

int WaiterFloorMetrics::countOf(WaiterTableStatus status) const {
    switch (status) {
    case WaiterTableStatus::available: return availableCount;
    case WaiterTableStatus::occupied: return occupiedCount;
    case WaiterTableStatus::billRequested: return billRequestedCount;
    case WaiterTableStatus::needsCleaning: return needsCleaningCount;
    case WaiterTableStatus::reserved: return reservedCount;
    }
    return 0;
}

WaiterFloorMetrics WaiterFloorMetrics::of(const std::vector<WaiterTableSession> &floor) {
    WaiterFloorMetrics m;
    // Entries are counted, not seatings: tables joined into one group count one by one here and
    // under their own statuses.
    m.totalCount = static_cast<int>(floor.size());
    for (const WaiterTableSession &e : floor) {
        switch (e.status) {
        case WaiterTableStatus::available: ++m.availableCount; break;
        case WaiterTableStatus::occupied: ++m.occupiedCount; break;
        case WaiterTableStatus::billRequested: ++m.billRequestedCount; break;
        case WaiterTableStatus::needsCleaning: ++m.needsCleaningCount; break;
        case WaiterTableStatus::reserved: ++m.reservedCount; break;
        }
    }
    return m;
}

// ---- the cart ----

double WaiterCartLine::unitPrice() const {
    // A modifier quantity below 1 counts as 1. A base of 100 with a modifier of 10 taken twice and
    // one of 5 with quantity 0 gives 100 + 20 + 5 = 125.
    double unit = basePrice;
    for (const auto &m : modifiers)
        unit += m.priceAdjustment * std::max(1, m.quantity);
    return unit;
}

orders::PlaceOrderItemRequest WaiterCartLine::toRequest() const {
    orders::PlaceOrderItemRequest r;
    r.foodId = foodId;
    r.quantity = quantity;
    r.foodName = name;
    // As the till sends a line: the food's own price, its modifiers only in the line's total.
    r.unitPrice = basePrice;
    // With a base of 100, a modifier of 10 and quantity 2 this is 200; the 20 for the modifier is
    // not part of it.
    r.subtotal = basePrice * quantity;
    r.totalPrice = total();
    r.notes = notes;
    r.modifiers = modifiers;
    return r;
}

// Stops at the first non-empty nested list, found either on a group or on one of its items.
// Members that are missing or of another kind count as having none, so unexpected data gives false
// and not an exception.
bool foodHasChildGroups(const Json &food) {
    if (!food.is_object() || !food.contains("modifier_groups") || !food["modifier_groups"].is_array()) return false;
    const auto nonEmptyList = [](const Json &j, const char *key) {
        // The JSON library does not allow reading an absent key from a const object, so contains
        // has to come before each [].
        return j.is_object() && j.contains(key) && j[key].is_array() && !j[key].empty();
    };
    for (const Json &group : food["modifier_groups"]) {
        if (nonEmptyList(group, "child_groups")) return true;
        if (!group.is_object() || !group.contains("items") || !group["items"].is_array()) continue;
        for (const Json &item : group["items"])
            if (nonEmptyList(item, "child_modifier_groups") || nonEmptyList(item, "child_groups")) return true;
    }
    return false;
}

WaiterFoodAvailability waiterFoodAvailability(const Json &food) {
    WaiterFoodAvailability a;
    // Anything but an object gets the default values of the struct.
    if (!food.is_object()) return a;
    const auto text = [&](const char *key) {
        if (!food.contains(key) || food[key].is_null()) return QString();
        const Json &v = food[key];
        // Text is taken without its quotes, while another kind is given in its JSON form: the
        // number 3 becomes "3".
        return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    };
    // Only a literal false counts; a missing key, null or 0 does not.
    const auto isFalse = [&](const char *key) { return food.contains(key) && food[key] == Json(false); };
    const QString status = text("availability_status");
    const bool withinHours = !isFalse("is_within_serve_hours");
    // The labels meant for unavailability come first, and the general ones fill in where those are
    // empty. The reason below follows the same rule.
    QString badge = text("unavailability_badge_label");
    if (badge.isEmpty()) badge = text("badge_label");
    a.reason = text("unavailability_reason");
    if (a.reason.isEmpty()) a.reason = text("reason");
    // The badge counts as much as the status: if it contains the word this function itself shows
    // for out of stock, the food is out of stock whatever the status says.
    const bool outOfStock = status == u"out_of_stock" || badge.contains(QStringLiteral("ناموجود"));
    const bool inactive = status == u"unavailable" || status == u"inactive" || isFalse("is_available");
    a.available = !outOfStock && !inactive;
    // When the key is present only a literal true allows ordering, so null refuses. When it is
    // absent, availability decides.
    const bool orderable = food.contains("is_orderable") ? food["is_orderable"] == Json(true) : a.available;
    // Serving hours limit ordering but not availability: outside them a food stays available,
    // cannot be ordered and gets the hours badge below.
    a.canOrder = a.available && orderable && withinHours;
    // The first matching cause picks the badge, and only out of stock sets the warning. A food
    // refused only by is_orderable gets no badge here.
    if (outOfStock) {
        a.badge = badge.isEmpty() ? QStringLiteral("ناموجود") : badge;
        a.warning = true;
    } else if (inactive) {
        a.badge = badge.isEmpty() ? QStringLiteral("غیرفعال") : badge;
    } else if (!withinHours) {
        a.badge = badge.isEmpty() ? QStringLiteral("خارج از تایم سرو") : badge;
    }
    return a;
}

// ---- joins ----

WaiterJoinPlan planJoin(const WaiterTableSession &primary, const WaiterTableSession &secondary) {
    // The first check that fails ends the plan with its message. A plan with a refusal carries no
    // ids, so callers can tell the two outcomes apart.
    WaiterJoinPlan plan;
    if (secondary.table.id == primary.table.id) {
        plan.refusal = QStringLiteral("یک میز را نمی‌توان با خودش ادغام کرد.");
        return plan;
    }
    if (primary.isJoinedChild) {
        plan.refusal = QStringLiteral("این میز خود به میز دیگری پیوسته است؛ از میز اصلی گروه اقدام کنید.");
        return plan;
    }
    if (secondary.isJoinedCluster) {
        plan.refusal = QStringLiteral("میز ") + secondary.table.tableNumber +
                       QStringLiteral(" خود سرگروه میزهای دیگری است؛ ابتدا آن گروه را تفکیک کنید.");
        return plan;
    }
    if (secondary.isJoinedChild) {
        plan.refusal =
            QStringLiteral("میز ") + secondary.table.tableNumber + QStringLiteral(" به گروه دیگری پیوسته است.");
        return plan;
    }
    // The status is not tested: a reserved table with no session id and no open orders may be
    // joined.
    if (secondary.sessionId || !secondary.orders.empty()) {
        plan.refusal = QStringLiteral("میز ") + secondary.table.tableNumber +
                       QStringLiteral(" مهمان یا سفارش باز دارد؛ ابتدا آن را تسویه و آزاد کنید.");
        return plan;
    }
    // The plan lists the whole group, not only the new table. The primary keeps its joined tables
    // in two places, so both are read and each id is taken once: a primary with T2 that adds T3
    // gives T2, T3.
    for (const QString &id : primary.joinedTableIds)
        if (!plan.secondaryIds.contains(id)) plan.secondaryIds << id;
    for (const JoinedTableInfo &j : primary.joinedTables)
        if (!j.id.isEmpty() && !plan.secondaryIds.contains(j.id)) plan.secondaryIds << j.id;
    if (plan.secondaryIds.contains(secondary.table.id)) {
        plan.refusal = QStringLiteral("این میز از پیش در این گروه است.");
        // The ids gathered above are dropped again to keep a refused plan empty.
        plan.secondaryIds.clear();
        return plan;
    }
    plan.secondaryIds << secondary.table.id;
    return plan;
}

WaiterJoinStart joinStartValues(const WaiterTableSession &primary, const WaiterTableSession &secondary) {
    // Reserved tables and those waiting to be cleaned are not busy, so two of them do not start a
    // seating at once.
    const auto busy = [](const WaiterTableSession &e) {
        return e.status == WaiterTableStatus::occupied || e.status == WaiterTableStatus::billRequested;
    };
    WaiterJoinStart start;
    start.seatImmediately = busy(primary) || busy(secondary);
    // A busy table without a recorded count adds one guest, any other adds none.
    const int present = primary.guestCountOr(busy(primary) ? 1 : 0) + secondary.guestCountOr(busy(secondary) ? 1 : 0);
    // Kept at 1 or more, because std::clamp needs an upper bound that is not below its lower one.
    const int capacity = std::max(1, primary.effectiveCapacity() + secondary.effectiveCapacity());
    // With nobody present the start value is half the joint capacity, so 4 and 4 seats give 4. Ten
    // guests on those 8 seats are cut to 8, and a capacity of 1 halves to 0 and is raised to 1.
    start.guestCount = std::clamp(present < 1 ? capacity / 2 : present, 1, capacity);
    return start;
}

// ---- distances ----

double waiterDistanceMetres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kEarthRadius = 6378137.0;
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double dLat = (lat2 - lat1) * kRad;
    const double dLon = (lon2 - lon1) * kRad;
    // The haversine formula on a sphere, with inputs in degrees: a is 0 for equal points and 1 for
    // opposite ones. One degree of longitude on the equator gives about 111,319 metres.
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

QString waiterDistanceText(double metres) {
    // The limit is tested before rounding: 1540 is shown as 1.5 kilometres, but 999.6 as 1000
    // metres.
    if (metres >= 1000) return QString::number(metres / 1000.0, 'f', 1) + QStringLiteral(" کیلومتر");
    return QString::number(static_cast<qint64>(std::llround(metres))) + QStringLiteral(" متر");
}

} // namespace qiro::app::waiter

/*
 * Turns dining tables, their seatings and actions, and table groups with their menus and printers
 * from JSON into structs and back. Reading is field by field: a missing or unusable value mostly
 * becomes an empty text, a default or an unset optional, and nested records go to their own
 * reader, so a table reads its session, which in turn reads its orders and actions. A few fields
 * take their fallback from one read earlier in the same function, so the order of those lines
 * matters. Writing puts required fields out every time and leaves unset optionals out. The status,
 * time and number-order helpers hold no state.
 */
#include "features/tables/data/table_models.h"

#include <QTimeZone>

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"
#include "common/text/persian_digits.h"
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::tables {

namespace cj = common::json;

namespace {

std::string tableStd(const QString &text) { return text.toStdString(); }

// An unset value leaves its key out instead of writing null; a value that is set but empty is
// still written, as an empty string.
void putText(Json &out, const char *key, const OptText &value) {
    if (value) out[key] = tableStd(*value);
}

// Same rule as putText: an unset time leaves no key. A set one goes through tableTimeText, so the
// times of sessions and actions share one format.
void putTime(Json &out, const char *key, const OptTime &value) {
    if (value) out[key] = tableStd(tableTimeText(*value));
}

} // namespace

// The counterpart of waiterStatusFromText, so the two lists of texts must stay in step: a status
// added here alone would be written, then read back as available. The switch has no default, which
// lets a compiler warn when an enumerator is not handled.
QString waiterStatusText(WaiterTableStatus status) {
    switch (status) {
    case WaiterTableStatus::occupied: return QStringLiteral("occupied");
    case WaiterTableStatus::billRequested: return QStringLiteral("bill_requested");
    case WaiterTableStatus::needsCleaning: return QStringLiteral("needs_cleaning");
    case WaiterTableStatus::reserved: return QStringLiteral("reserved");
    case WaiterTableStatus::available: break;
    }
    // Reached for available, and also for a value outside the enum.
    return QStringLiteral("available");
}

WaiterTableStatus waiterStatusFromText(const QString &text) {
    if (text == QLatin1String("occupied")) return WaiterTableStatus::occupied;
    if (text == QLatin1String("bill_requested")) return WaiterTableStatus::billRequested;
    if (text == QLatin1String("needs_cleaning")) return WaiterTableStatus::needsCleaning;
    if (text == QLatin1String("reserved")) return WaiterTableStatus::reserved;
    return WaiterTableStatus::available;
}

// Usable as a sort comparison, because numbers form one block ahead of all names. For example "2"
// comes before "10", and "10" before "A1". "02" and "2" are equal by value, so neither is before
// the other and only a stable sort keeps their order.
bool tableNumberBefore(const QString &a, const QString &b) {
    bool aNumber = false, bNumber = false;
    // Digits are converted and spaces trimmed for the number test only. Empty text, mixed text
    // such as "12B" and a number too large for 64 bits all fail the conversion and count as names.
    const qlonglong x = common::toAsciiDigits(a).trimmed().toLongLong(&aNumber);
    const qlonglong y = common::toAsciiDigits(b).trimmed().toLongLong(&bNumber);
    if (aNumber && bNumber) return x < y;
    // Exactly one side is a number here, and that side goes first: true when it is a, false when
    // it is b.
    if (aNumber != bNumber) return aNumber;
    // Both are names, compared as given, untrimmed and case-sensitive, by character code and not
    // by the rules of a language.
    return a < b;
}

QString tableTimeText(const QDateTime &time) {
    // The second test catches a time that carries a time zone object which is UTC; by its spec
    // alone it would fall through to the local form and lose the "Z".
    if (time.timeSpec() == Qt::UTC || time.timeZone() == QTimeZone::utc())
        return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    // A time in some other zone is converted to this machine's local time first, so its own offset
    // does not appear in the text.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// ---- session action ----

TableSessionActionModel TableSessionActionModel::fromJson(const Json &json) {
    TableSessionActionModel a;
    a.id = lenient::textFormOr(json, "id");
    a.tableSessionId = lenient::textFormOr(json, "table_session_id");
    a.tableId = lenient::textFormOr(json, "table_id");
    a.actionType = lenient::textFormOr(json, "action_type");
    a.actionLabel = lenient::textFormOr(json, "action_label");
    a.employeeId = lenient::textForm(json, "employee_id");
    a.employeeName = lenient::textForm(json, "employee_name");
    // Metadata is kept whole, without looking inside, but only when it is an object; a list, a
    // text or a number under this key leaves it unset.
    if (const Json *m = lenient::member(json, "metadata"); m && m->is_object()) a.metadata = *m;
    a.notes = lenient::textForm(json, "notes");
    a.createdAt = lenient::dateTime(json, "created_at");
    return a;
}

Json TableSessionActionModel::toJson() const {
    Json j = Json::object();
    j["id"] = tableStd(id);
    j["table_session_id"] = tableStd(tableSessionId);
    j["table_id"] = tableStd(tableId);
    j["action_type"] = tableStd(actionType);
    j["action_label"] = tableStd(actionLabel);
    putText(j, "employee_id", employeeId);
    putText(j, "employee_name", employeeName);
    if (metadata) j["metadata"] = *metadata;
    putText(j, "notes", notes);
    putTime(j, "created_at", createdAt);
    return j;
}

// ---- session ----

TableSessionModel TableSessionModel::fromJson(const Json &json) {
    TableSessionModel s;
    s.id = lenient::textFormOr(json, "id");
    s.tableId = lenient::textFormOr(json, "table_id");
    // A status that is not text keeps the field's default, available, which is also what an
    // unknown text gives.
    if (const Json *v = lenient::member(json, "status"); v && v->is_string())
        s.status = waiterStatusFromText(QString::fromStdString(v->get<std::string>()));
    s.occupiedSeats = lenient::truncated<int>(json, "occupied_seats", lenient::NumericText::accepted).value_or(0);
    // With no usable number the length is 90 minutes, the same as the field's own default and the
    // one TableModel uses for its seating duration.
    s.sessionDurationMinutes =
        lenient::truncated<int>(json, "session_duration_minutes", lenient::NumericText::accepted).value_or(90);
    s.leadWaiterId = lenient::textForm(json, "lead_waiter_id");
    s.leadWaiterName = lenient::textForm(json, "lead_waiter_name");
    s.customerName = lenient::textForm(json, "customer_name");
    s.customerPhone = lenient::textForm(json, "customer_phone");
    s.tableNotes = lenient::textForm(json, "table_notes");
    s.seatedAt = lenient::dateTime(json, "seated_at");
    s.endedAt = lenient::dateTime(json, "ended_at");
    s.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    // Ids as text whatever their kind; a null keeps its place as "".
    s.joinedTableIds =
        lenient::textList(json, "joined_table_ids", {.kinds = lenient::TextKinds::anyValue, .nullAsEmpty = true});
    // Every element is a row here, one that is no object a blank one.
    if (const Json *joined = lenient::array(json, "joined_tables"))
        for (const Json &t : *joined)
            s.joinedTables.push_back(JoinedTableInfo::fromJson(t));
    // No fallback here, unlike the seat count above: unset means the capacity is not known, and
    // toJson then leaves the key out instead of claiming 0.
    s.totalCapacity = lenient::truncated<int>(json, "total_capacity", lenient::NumericText::accepted);
    s.allTableNumbers = lenient::textForm(json, "all_table_numbers");
    // The fallback looks at joinedTableIds, so that list must be read first. With no flag given,
    // two joined ids make this true and an empty list makes it false; a flag that is given wins
    // over the list.
    s.isJoinedCluster =
        lenient::flagOr(json, "is_joined_cluster", !s.joinedTableIds.isEmpty(), lenient::refuseAsJsonError);
    s.activeOrdersCount =
        lenient::truncated<int>(json, "active_orders_count", lenient::NumericText::accepted).value_or(0);
    s.activeOrdersTotal = lenient::number(json, "active_orders_total", lenient::NumericText::accepted).value_or(0);
    // An element that is no object is replaced by an empty one before Order reads it, so the order
    // still takes its place and the list keeps its length.
    if (const Json *list = lenient::array(json, "orders"))
        for (const Json &o : *list)
            s.orders.push_back(orders::Order::fromJson(o.is_object() ? o : Json::object()));
    if (const Json *list = lenient::array(json, "actions"))
        for (const Json &a : *list)
            s.actions.push_back(TableSessionActionModel::fromJson(a));
    return s;
}

Json TableSessionModel::toJson() const {
    Json j = Json::object();
    j["id"] = tableStd(id);
    j["table_id"] = tableStd(tableId);
    j["status"] = tableStd(waiterStatusText(status));
    j["occupied_seats"] = occupiedSeats;
    j["session_duration_minutes"] = sessionDurationMinutes;
    putText(j, "lead_waiter_id", leadWaiterId);
    putText(j, "lead_waiter_name", leadWaiterName);
    putText(j, "customer_name", customerName);
    putText(j, "customer_phone", customerPhone);
    putText(j, "table_notes", tableNotes);
    putTime(j, "seated_at", seatedAt);
    putTime(j, "ended_at", endedAt);
    j["is_active"] = isActive;
    // Created as an array on purpose: a plain Json is null, and with no ids to push it would go
    // out as null instead of []. The other lists below start the same way.
    Json ids = Json::array();
    for (const QString &id : joinedTableIds)
        ids.push_back(tableStd(id));
    j["joined_table_ids"] = std::move(ids);
    Json joined = Json::array();
    for (const JoinedTableInfo &t : joinedTables)
        joined.push_back(t.toJson());
    j["joined_tables"] = std::move(joined);
    if (totalCapacity) j["total_capacity"] = *totalCapacity;
    putText(j, "all_table_numbers", allTableNumbers);
    // Written even when it was worked out from the joined ids, so a reader of this output gets the
    // result and need not derive it.
    j["is_joined_cluster"] = isJoinedCluster;
    j["active_orders_count"] = activeOrdersCount;
    j["active_orders_total"] = activeOrdersTotal;
    Json orderList = Json::array();
    for (const orders::Order &o : orders)
        orderList.push_back(o.toJson());
    j["orders"] = std::move(orderList);
    Json actionList = Json::array();
    for (const TableSessionActionModel &a : actions)
        actionList.push_back(a.toJson());
    j["actions"] = std::move(actionList);
    return j;
}

// ---- table ----

TableModel TableModel::fromJson(const Json &json) {
    TableModel t;
    t.id = lenient::textFormOr(json, "id");
    t.tableNumber = lenient::textFormOr(json, "table_number");
    t.name = lenient::textForm(json, "name");
    t.branchId = lenient::textFormOr(json, "branch_id");
    t.venueId = lenient::textForm(json, "venue_id");
    t.tableGroupId = lenient::textForm(json, "table_group_id");
    t.branchName = lenient::textForm(lenient::at(json, "branch"), "name");
    t.tableGroupName = lenient::textForm(json, "table_group_name");
    // The name inside the nested table_group wins; the flat table_group_name read just before
    // stays only when the nested one gives nothing.
    if (OptText nested = lenient::textForm(lenient::at(json, "table_group"), "name")) t.tableGroupName = nested;
    t.capacity = lenient::truncated<int>(json, "capacity", lenient::NumericText::accepted);
    t.seatingDurationMinutes =
        lenient::truncated<int>(json, "seating_duration_minutes", lenient::NumericText::accepted).value_or(90);
    t.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    t.isJoinedChild = lenient::flagOr(json, "is_joined_child", false, lenient::refuseAsJsonError);
    t.joinedParentTableId = lenient::textForm(json, "joined_parent_table_id");
    t.joinedParentTableNumber = lenient::textForm(json, "joined_parent_table_number");
    // Must come before the two order figures below, which fall back on the session. Anything but
    // an object means no session, and an error thrown while reading the session fails the whole
    // table.
    if (const Json *s = lenient::member(json, "active_session"); s && s->is_object())
        t.activeSession = TableSessionModel::fromJson(*s);
    // The table's own figure wins, even when it is 0. If it is missing, a session with 3 active
    // orders gives 3, and a table without a session gives 0.
    t.activeOrdersCount = lenient::truncated<int>(json, "active_orders_count", lenient::NumericText::accepted)
                              .value_or(t.activeSession ? t.activeSession->activeOrdersCount : 0);
    t.activeOrdersTotal = lenient::number(json, "active_orders_total", lenient::NumericText::accepted)
                              .value_or(t.activeSession ? t.activeSession->activeOrdersTotal : 0);
    return t;
}

Json TableModel::toJson() const {
    Json j = Json::object();
    j["id"] = tableStd(id);
    j["table_number"] = tableStd(tableNumber);
    putText(j, "name", name);
    j["branch_id"] = tableStd(branchId);
    putText(j, "venue_id", venueId);
    putText(j, "table_group_id", tableGroupId);
    putText(j, "branch_name", branchName);
    putText(j, "table_group_name", tableGroupName);
    if (capacity) j["capacity"] = *capacity;
    j["seating_duration_minutes"] = seatingDurationMinutes;
    j["is_active"] = isActive;
    j["is_joined_child"] = isJoinedChild;
    putText(j, "joined_parent_table_id", joinedParentTableId);
    putText(j, "joined_parent_table_number", joinedParentTableNumber);
    // A free table has no active_session key at all, while the two order figures that follow are
    // written in either case.
    if (activeSession) j["active_session"] = activeSession->toJson();
    j["active_orders_count"] = activeOrdersCount;
    j["active_orders_total"] = activeOrdersTotal;
    return j;
}

// ---- table group ----

TableGroupMenuModel TableGroupMenuModel::fromJson(const Json &json) {
    TableGroupMenuModel m;
    // The row's own id comes first; branch_menu_id fills in when there is none, and if both are
    // missing the id is empty.
    m.id = lenient::textForm(json, "id").value_or(lenient::textFormOr(json, "branch_menu_id"));
    m.name = lenient::textForm(json, "display_name");
    // The plain name is used only when display_name gave nothing.
    if (!m.name) m.name = lenient::textForm(json, "name");
    // Accepts true, a number equal to 1 and the text "1". Everything else counts as false,
    // including 2 and the text "true".
    const auto oneLike = [](const Json &v) {
        return v == Json(true) || (v.is_number() && v.get<double>() == 1) || v == Json("1");
    };
    // Three cases: a boolean is taken as it is, a missing flag is looked for in the pivot object,
    // and any other value is judged by oneLike. The pivot is not consulted once the menu has its
    // own flag, so "0" here beside a pivot value of 1 gives false. Unlike is_active in the other
    // records, a value that is not a boolean does not raise an error.
    const Json *flag = lenient::member(json, "show_online");
    if (flag && flag->is_boolean()) {
        m.showOnline = flag->get<bool>();
    } else if (!flag) {
        const Json *pivot = lenient::member(json, "pivot");
        const Json *pivotFlag = pivot && pivot->is_object() ? lenient::member(*pivot, "show_online") : nullptr;
        // With no pivot, or a pivot without the flag, the pointer is null and the menu is not
        // shown online.
        m.showOnline = pivotFlag && oneLike(*pivotFlag);
    } else {
        m.showOnline = oneLike(*flag);
    }
    return m;
}

Json TableGroupMenuModel::toJson() const {
    Json j = Json::object();
    j["id"] = tableStd(id);
    j["show_online"] = showOnline;
    return j;
}

TableGroupPrinterAssignmentModel TableGroupPrinterAssignmentModel::fromJson(const Json &json) {
    TableGroupPrinterAssignmentModel p;
    p.id = lenient::textForm(json, "id");
    p.printerId = lenient::textFormOr(json, "printer_id");
    p.printerName = lenient::textForm(json, "printer_name");
    p.deviceId = lenient::textForm(json, "device_id");
    p.deviceName = lenient::textForm(json, "device_name");
    p.templateId = lenient::textFormOr(json, "template_id");
    p.templateName = lenient::textForm(json, "template_name");
    p.templateKind = lenient::textForm(json, "template_kind");
    // One copy when the count is missing; the fallback replaces only an absent value, not a low
    // one.
    p.copies = lenient::truncated<int>(json, "copies", lenient::NumericText::accepted).value_or(1);
    p.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    return p;
}

Json TableGroupPrinterAssignmentModel::toJson() const {
    Json j = Json::object();
    // An assignment without an id goes out without the key, whereas printer_id and template_id are
    // written even when empty.
    putText(j, "id", id);
    j["printer_id"] = tableStd(printerId);
    putText(j, "printer_name", printerName);
    putText(j, "device_id", deviceId);
    putText(j, "device_name", deviceName);
    j["template_id"] = tableStd(templateId);
    putText(j, "template_name", templateName);
    putText(j, "template_kind", templateKind);
    j["copies"] = copies;
    j["is_active"] = isActive;
    return j;
}

TableGroupModel TableGroupModel::fromJson(const Json &json) {
    TableGroupModel g;
    g.id = lenient::textFormOr(json, "id");
    g.vendorId = lenient::textFormOr(json, "vendor_id");
    g.venueId = lenient::textForm(json, "venue_id");
    g.branchId = lenient::textFormOr(json, "branch_id");
    g.name = lenient::textFormOr(json, "name");
    g.description = lenient::textForm(json, "description");
    g.sortOrder = lenient::truncated<int>(json, "sort_order", lenient::NumericText::accepted).value_or(0);
    g.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    // A menu given by its id alone is a menu with just that id.
    if (const Json *menus = lenient::array(json, "branch_menus"))
        for (const Json &menu : *menus) {
            // Nulls are dropped, so there can be fewer menus than array elements. For example,
            // [null, 12, {"id": "5"}] gives two menus.
            if (menu.is_null()) continue;
            if (menu.is_object()) {
                g.branchMenus.push_back(TableGroupMenuModel::fromJson(menu));
            } else {
                // Nothing but the id is known here, so the name stays unset and showOnline keeps
                // its default, false.
                TableGroupMenuModel plain;
                plain.id = lenient::textFormValue(menu).value_or(QString());
                g.branchMenus.push_back(plain);
            }
        }
    g.printers = lenient::listOf<TableGroupPrinterAssignmentModel>(json, "printers");
    g.tablesCount = lenient::truncated<int>(json, "tables_count", lenient::NumericText::accepted);
    g.branchName = lenient::textForm(lenient::at(json, "branch"), "name");
    // Both stamps stay as text and are not parsed, so toJson writes them back as they were read,
    // without the reformatting that session times get.
    g.createdAt = lenient::textForm(json, "created_at");
    g.updatedAt = lenient::textForm(json, "updated_at");
    return g;
}

Json TableGroupModel::toJson() const {
    Json j = Json::object();
    j["id"] = tableStd(id);
    j["vendor_id"] = tableStd(vendorId);
    putText(j, "venue_id", venueId);
    j["branch_id"] = tableStd(branchId);
    j["name"] = tableStd(name);
    putText(j, "description", description);
    j["sort_order"] = sortOrder;
    j["is_active"] = isActive;
    // Menus go out as objects whichever way they came in: one read from a bare id is written with
    // that id and show_online false.
    Json menus = Json::array();
    for (const TableGroupMenuModel &m : branchMenus)
        menus.push_back(m.toJson());
    j["branch_menus"] = std::move(menus);
    Json assigned = Json::array();
    for (const TableGroupPrinterAssignmentModel &p : printers)
        assigned.push_back(p.toJson());
    j["printers"] = std::move(assigned);
    if (tablesCount) j["tables_count"] = *tablesCount;
    putText(j, "branch_name", branchName);
    putText(j, "created_at", createdAt);
    putText(j, "updated_at", updatedAt);
    return j;
}

} // namespace qiro::app::tables

#include "features/tables/data/table_models.h"

#include <QTimeZone>

#include <cmath>

namespace qiro::app::tables {

namespace cj = common::json;

namespace {

QString tableModelDump(const Json &value) { return QString::fromStdString(cj::dumpOrdered(value)); }

const Json *tableField(const Json &obj, const char *key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

// A value's text form: 12 reads as "12".
OptText tableText(const Json &obj, const char *key) {
    const Json *v = tableField(obj, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    if (v->is_number_integer()) return QString::number(v->get<qint64>());
    if (v->is_number_unsigned()) return QString::number(v->get<quint64>());
    if (v->is_number_float()) return QString::number(v->get<double>(), 'g', 17);
    if (v->is_boolean()) return v->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return tableModelDump(*v);
}

std::optional<int> tableInteger(const Json &obj, const char *key) {
    const Json *v = tableField(obj, key);
    if (!v) return std::nullopt;
    if (v->is_number()) return cj::checkedNumber<int>(*v, cj::Fraction::truncate);
    if (v->is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v->get<std::string>()).trimmed().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<double> tableDecimal(const Json &obj, const char *key) {
    const Json *v = tableField(obj, key);
    if (!v) return std::nullopt;
    if (v->is_number()) {
        const double d = v->get<double>();
        if (std::isfinite(d)) return d;
        return std::nullopt;
    }
    if (v->is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v->get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

bool tableFlag(const Json &obj, const char *key, bool fallback) {
    const Json *v = tableField(obj, key);
    if (!v) return fallback;
    if (!v->is_boolean()) throw cj::JsonError(std::string("\"") + key + "\" is not a boolean");
    return v->get<bool>();
}

OptTime tableTime(const Json &obj, const char *key) {
    const Json *v = tableField(obj, key);
    if (!v || !v->is_string()) return std::nullopt;
    const QDateTime t = QDateTime::fromString(QString::fromStdString(v->get<std::string>()), Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// The name of a nested object ("branch": {"name": ...}) when it is not null.
OptText tableNestedName(const Json &obj, const char *key) {
    const Json *nested = tableField(obj, key);
    if (!nested || !nested->is_object()) return std::nullopt;
    return tableText(*nested, "name");
}

const Json &tableListOf(const Json &obj, const char *key) {
    static const Json empty = Json::array();
    const Json *v = tableField(obj, key);
    return v && v->is_array() ? *v : empty;
}

std::string tableStd(const QString &text) { return text.toStdString(); }

void putText(Json &out, const char *key, const OptText &value) {
    if (value) out[key] = tableStd(*value);
}

void putTime(Json &out, const char *key, const OptTime &value) {
    if (value) out[key] = tableStd(tableTimeText(*value));
}

} // namespace

QString waiterStatusText(WaiterTableStatus status) {
    switch (status) {
    case WaiterTableStatus::occupied: return QStringLiteral("occupied");
    case WaiterTableStatus::billRequested: return QStringLiteral("bill_requested");
    case WaiterTableStatus::needsCleaning: return QStringLiteral("needs_cleaning");
    case WaiterTableStatus::reserved: return QStringLiteral("reserved");
    case WaiterTableStatus::available: break;
    }
    return QStringLiteral("available");
}

WaiterTableStatus waiterStatusFromText(const QString &text) {
    if (text == QLatin1String("occupied")) return WaiterTableStatus::occupied;
    if (text == QLatin1String("bill_requested")) return WaiterTableStatus::billRequested;
    if (text == QLatin1String("needs_cleaning")) return WaiterTableStatus::needsCleaning;
    if (text == QLatin1String("reserved")) return WaiterTableStatus::reserved;
    return WaiterTableStatus::available;
}

QString tableTimeText(const QDateTime &time) {
    if (time.timeSpec() == Qt::UTC || time.timeZone() == QTimeZone::utc())
        return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// ---- session action ----

TableSessionActionModel TableSessionActionModel::fromJson(const Json &json) {
    TableSessionActionModel a;
    a.id = tableText(json, "id").value_or(QString());
    a.tableSessionId = tableText(json, "table_session_id").value_or(QString());
    a.tableId = tableText(json, "table_id").value_or(QString());
    a.actionType = tableText(json, "action_type").value_or(QString());
    a.actionLabel = tableText(json, "action_label").value_or(QString());
    a.employeeId = tableText(json, "employee_id");
    a.employeeName = tableText(json, "employee_name");
    if (const Json *m = tableField(json, "metadata"); m && m->is_object()) a.metadata = *m;
    a.notes = tableText(json, "notes");
    a.createdAt = tableTime(json, "created_at");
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
    s.id = tableText(json, "id").value_or(QString());
    s.tableId = tableText(json, "table_id").value_or(QString());
    if (const Json *v = tableField(json, "status"); v && v->is_string())
        s.status = waiterStatusFromText(QString::fromStdString(v->get<std::string>()));
    s.occupiedSeats = tableInteger(json, "occupied_seats").value_or(0);
    s.sessionDurationMinutes = tableInteger(json, "session_duration_minutes").value_or(90);
    s.leadWaiterId = tableText(json, "lead_waiter_id");
    s.leadWaiterName = tableText(json, "lead_waiter_name");
    s.customerName = tableText(json, "customer_name");
    s.customerPhone = tableText(json, "customer_phone");
    s.tableNotes = tableText(json, "table_notes");
    s.seatedAt = tableTime(json, "seated_at");
    s.endedAt = tableTime(json, "ended_at");
    s.isActive = tableFlag(json, "is_active", true);
    for (const Json &id : tableListOf(json, "joined_table_ids")) {
        if (id.is_string())
            s.joinedTableIds << QString::fromStdString(id.get<std::string>());
        else
            s.joinedTableIds << tableText(Json::object({{"v", id}}), "v").value_or(QString());
    }
    for (const Json &t : tableListOf(json, "joined_tables"))
        s.joinedTables.push_back(JoinedTableInfo::fromJson(t));
    s.totalCapacity = tableInteger(json, "total_capacity");
    s.allTableNumbers = tableText(json, "all_table_numbers");
    s.isJoinedCluster = tableFlag(json, "is_joined_cluster", !s.joinedTableIds.isEmpty());
    s.activeOrdersCount = tableInteger(json, "active_orders_count").value_or(0);
    s.activeOrdersTotal = tableDecimal(json, "active_orders_total").value_or(0);
    for (const Json &o : tableListOf(json, "orders"))
        s.orders.push_back(orders::Order::fromJson(o.is_object() ? o : Json::object()));
    for (const Json &a : tableListOf(json, "actions"))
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
    t.id = tableText(json, "id").value_or(QString());
    t.tableNumber = tableText(json, "table_number").value_or(QString());
    t.name = tableText(json, "name");
    t.branchId = tableText(json, "branch_id").value_or(QString());
    t.venueId = tableText(json, "venue_id");
    t.tableGroupId = tableText(json, "table_group_id");
    t.branchName = tableNestedName(json, "branch");
    t.tableGroupName = tableText(json, "table_group_name");
    if (OptText nested = tableNestedName(json, "table_group")) t.tableGroupName = nested;
    t.capacity = tableInteger(json, "capacity");
    t.seatingDurationMinutes = tableInteger(json, "seating_duration_minutes").value_or(90);
    t.isActive = tableFlag(json, "is_active", true);
    t.isJoinedChild = tableFlag(json, "is_joined_child", false);
    t.joinedParentTableId = tableText(json, "joined_parent_table_id");
    t.joinedParentTableNumber = tableText(json, "joined_parent_table_number");
    if (const Json *s = tableField(json, "active_session"); s && s->is_object())
        t.activeSession = TableSessionModel::fromJson(*s);
    t.activeOrdersCount =
        tableInteger(json, "active_orders_count").value_or(t.activeSession ? t.activeSession->activeOrdersCount : 0);
    t.activeOrdersTotal =
        tableDecimal(json, "active_orders_total").value_or(t.activeSession ? t.activeSession->activeOrdersTotal : 0);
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
    if (activeSession) j["active_session"] = activeSession->toJson();
    j["active_orders_count"] = activeOrdersCount;
    j["active_orders_total"] = activeOrdersTotal;
    return j;
}

// ---- table group ----

TableGroupMenuModel TableGroupMenuModel::fromJson(const Json &json) {
    TableGroupMenuModel m;
    m.id = tableText(json, "id").value_or(tableText(json, "branch_menu_id").value_or(QString()));
    m.name = tableText(json, "display_name");
    if (!m.name) m.name = tableText(json, "name");
    const auto oneLike = [](const Json &v) {
        return v == Json(true) || (v.is_number() && v.get<double>() == 1) || v == Json("1");
    };
    const Json *flag = tableField(json, "show_online");
    if (flag && flag->is_boolean()) {
        m.showOnline = flag->get<bool>();
    } else if (!flag) {
        const Json *pivot = tableField(json, "pivot");
        const Json *pivotFlag = pivot && pivot->is_object() ? tableField(*pivot, "show_online") : nullptr;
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
    p.id = tableText(json, "id");
    p.printerId = tableText(json, "printer_id").value_or(QString());
    p.printerName = tableText(json, "printer_name");
    p.deviceId = tableText(json, "device_id");
    p.deviceName = tableText(json, "device_name");
    p.templateId = tableText(json, "template_id").value_or(QString());
    p.templateName = tableText(json, "template_name");
    p.templateKind = tableText(json, "template_kind");
    p.copies = tableInteger(json, "copies").value_or(1);
    p.isActive = tableFlag(json, "is_active", true);
    return p;
}

Json TableGroupPrinterAssignmentModel::toJson() const {
    Json j = Json::object();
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
    g.id = tableText(json, "id").value_or(QString());
    g.vendorId = tableText(json, "vendor_id").value_or(QString());
    g.venueId = tableText(json, "venue_id");
    g.branchId = tableText(json, "branch_id").value_or(QString());
    g.name = tableText(json, "name").value_or(QString());
    g.description = tableText(json, "description");
    g.sortOrder = tableInteger(json, "sort_order").value_or(0);
    g.isActive = tableFlag(json, "is_active", true);
    for (const Json &menu : tableListOf(json, "branch_menus")) {
        if (menu.is_null()) continue;
        if (menu.is_object()) {
            g.branchMenus.push_back(TableGroupMenuModel::fromJson(menu));
        } else {
            TableGroupMenuModel plain;
            plain.id = tableText(Json::object({{"v", menu}}), "v").value_or(QString());
            g.branchMenus.push_back(plain);
        }
    }
    for (const Json &printer : tableListOf(json, "printers"))
        if (printer.is_object()) g.printers.push_back(TableGroupPrinterAssignmentModel::fromJson(printer));
    g.tablesCount = tableInteger(json, "tables_count");
    g.branchName = tableNestedName(json, "branch");
    g.createdAt = tableText(json, "created_at");
    g.updatedAt = tableText(json, "updated_at");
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

#pragma once

// The rights each of the hub's routes and events asks of a worker: any one
// of a list lets the person in (owners and admins always). Every route names
// its list; branch membership alone opens nothing. A read asks what the
// screen that reads it asks on the worker.

#include <QString>
#include <QStringList>

namespace qiro::app::lan::hub_rights {

// Waiter mode: its floor, menu and orders.
inline const QStringList kWaiterMode{QStringLiteral("waiter.access"), QStringLiteral("orders.manage"),
                                     QStringLiteral("orders.view"), QStringLiteral("tables.view")};

// Orders: listed to whoever sees them; placed by a waiter or an order
// manager; changed (status, payment) by an order manager only.
inline const QStringList kOrdersRead = kWaiterMode;
inline const QStringList kOrdersCreate{QStringLiteral("orders.manage"), QStringLiteral("waiter.access")};
inline const QStringList kOrdersManage{QStringLiteral("orders.manage")};
inline const QStringList kOrdersPrint{QStringLiteral("orders.manage"), QStringLiteral("waiter.access")};

// Tables: the floor as waiter mode or the tables page read it; seatings.
inline const QStringList kTablesRead = kWaiterMode + QStringList{QStringLiteral("tables.manage")};
inline const QStringList kTablesSeat{QStringLiteral("tables.manage"), QStringLiteral("waiter.access")};

// The menu, as waiter mode and the menus page read it.
inline const QStringList kMenuRead =
    kWaiterMode + QStringList{QStringLiteral("menus.view"), QStringLiteral("menus.manage")};

// Printers and print rules: read by the printers page and by whoever prints
// orders; rules changed by printer or order managers.
inline const QStringList kPrintersRead{QStringLiteral("printers.view"), QStringLiteral("printers.manage"),
                                       QStringLiteral("orders.manage"), QStringLiteral("waiter.access")};
inline const QStringList kPrintRulesWrite{QStringLiteral("printers.manage"), QStringLiteral("orders.manage")};

// The worker socket: whoever may read any of the hub's data. Each event then
// goes only to those who may read what it tells (eventRights).
inline QStringList socketRights() {
    QStringList all = kTablesRead + kMenuRead + kPrintersRead;
    all.removeDuplicates();
    return all;
}

// The rights an event's reader needs: order events the orders', table
// events the floor's, printer events the printers'.
inline QStringList eventRights(const QString &event) {
    if (event == QLatin1String("new_order") || event.startsWith(QLatin1String("order_"))) return kOrdersRead;
    if (event.startsWith(QLatin1String("table_"))) return kTablesRead;
    if (event.startsWith(QLatin1String("print"))) return kPrintersRead;
    return socketRights();
}

} // namespace qiro::app::lan::hub_rights

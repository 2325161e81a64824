/*
 * Carries the tables repository's reads and seating writes to the worker client. Reads go through
 * fetch, which picks the client's call by path and filters the rows again; each seating write has
 * its own method that passes its arguments on and returns the client's JSON.
 */
#include "features/lan/coordinator/hub_tables_worker_link.h"

#include <stdexcept>

namespace qiro::app::lan {

QCoro::Task<bool> HubTablesWorkerLink::waitForConnection() {
    // Only a link on its way to a hub it knows waits (at most the worker's 1.5 s).
    if (worker_.state() == LanConnectionState::connecting && (worker_.pinnedHub() || worker_.connectedHub()))
        co_return co_await worker_.waitForConnection();
    // In other states, or while connecting with no known hub, the answer is immediate and tells
    // only how things stand now.
    co_return worker_.isConnected();
}

QCoro::Task<std::optional<std::vector<Json>>> HubTablesWorkerLink::fetch(QString path, QString branchId,
                                                                         QString search) {
    std::optional<std::vector<Json>> rows;
    // A path other than the table groups one is read as the tables list, so a further list needs
    // its own branch here.
    if (path == QLatin1String("/api/lan/table-groups"))
        rows = co_await worker_.fetchTableGroups(branchId, search);
    else
        rows = co_await worker_.fetchTables(branchId, search);
    // A missing answer stays nullopt and does not become an empty list, so the caller can tell it
    // from a branch without tables.
    if (!rows) co_return std::nullopt;
    // The hub answers its branch's whole list; the search applies here too.
    const Json list(*rows);
    co_return matching(list, branchId, search);
}

QCoro::Task<Json> HubTablesWorkerLink::send(QByteArray method, QString path, Json body) {
    // Every route the repository uses has its own call below.
    Q_UNUSED(body);
    throw std::logic_error(("no seating route for " + method + ' ' + path.toUtf8()).toStdString());
    // Never reached, but it makes this function a coroutine. Without it the exception would leave
    // at the call itself and not at the caller's co_await.
    co_return Json();
}

// Nothing is caught here or in the writes below, so a failure in the client reaches the repository
// as it was thrown.
QCoro::Task<Json> HubTablesWorkerLink::startSession(QString tableId, Json body) {
    Json data = co_await worker_.startTableSession(tableId, body);
    co_return data;
}

QCoro::Task<Json> HubTablesWorkerLink::releaseTable(QString tableId) {
    Json data = co_await worker_.releaseTable(tableId);
    co_return data;
}

QCoro::Task<Json> HubTablesWorkerLink::joinTables(QString primaryId, QStringList secondaryIds, int guestCount,
                                                  QString status) {
    Json data = co_await worker_.joinTables(primaryId, secondaryIds, guestCount, status);
    co_return data;
}

QCoro::Task<Json> HubTablesWorkerLink::unjoinTable(QString primaryId, QString tableId) {
    Json data = co_await worker_.unjoinTable(primaryId, tableId);
    co_return data;
}

QCoro::Task<Json> HubTablesWorkerLink::extendTime(QString sessionId, int totalMinutes) {
    Json data = co_await worker_.extendTableTime(sessionId, totalMinutes);
    co_return data;
}

QCoro::Task<Json> HubTablesWorkerLink::updateSession(QString sessionId, Json body) {
    Json data = co_await worker_.updateTableSession(sessionId, body);
    co_return data;
}

} // namespace qiro::app::lan

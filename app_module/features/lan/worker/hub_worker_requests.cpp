// The worker's reads of the branch's data from its hub (tables, sections, the
// menu tree, printers and print rules), the print-rule writes and the seating
// writes. Every request goes to the connected, checked hub only (`send`).

#include "common/json/json.h"
#include "common/json/lenient_lists.h"
#include "core/networking/api_path.h"
#include "core/storage/shared_preferences.h"
#include "features/lan/worker/hub_worker_client.h"

#include <QDebug>
#include <QUrl>

#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {
namespace {

// Turns the raw rows of a list answer into models, keeping their order. A row that isn't an object
// is skipped, so the result can be shorter than the list: [{...}, 7, {...}] gives two records. An
// exception from fromJson isn't caught here; it ends in the calling method's catch, which gives up
// the whole list.
template <class T>
std::vector<T> requestsRecords(const Json &list) {
    std::vector<T> out;
    for (const Json &row : list)
        if (row.is_object()) out.push_back(T::fromJson(row));
    return out;
}

} // namespace

// Asks the identity callback each time, so the answer follows the session instead of being kept.
// The callback may be unset, and calling an empty one would throw, hence the test first. No
// callback and no branch both give an empty string, which the callers read as "no branch known".
QString HubWorkerClient::sessionBranch() const {
    return identity_.branchId ? identity_.branchId().value_or(QString()) : QString();
}

// Stamps the body, in place, with who is acting. Keys of the same name that the caller put in are
// overwritten.
void HubWorkerClient::addActor(Json &body) const {
    // Setting a member by name throws on an array or a plain value, so anything that isn't an
    // object is dropped for an empty one first.
    if (!body.is_object()) body = Json::object();
    body["device_id"] = identity_.deviceId.toStdString();
    body["actor_device_id"] = identity_.deviceId.toStdString();
    // The employee key is left out altogether when there is no callback, no employee or an empty
    // id, so the hub never gets an empty actor_employee_id.
    if (identity_.employeeId)
        if (const auto e = identity_.employeeId(); e && !e->isEmpty()) body["actor_employee_id"] = e->toStdString();
}

// ---- tables, sections, menu tree ----

QCoro::Task<std::optional<std::vector<Json>>> HubWorkerClient::fetchList(QString path, QString branchId, QString search,
                                                                         QString cachePrefix, const char *logPrefix) {
    // From here on the resolved branch serves the query, the `send` call and the cache key alike,
    // so a caller that passes no branch still gets all three for the session's branch.
    if (branchId.isEmpty()) branchId = sessionBranch();
    const QString trimmed = search.trimmed();
    QStringList query;
    if (!branchId.isEmpty()) query << QStringLiteral("branch_id=") + apiQueryValue(branchId);
    if (!trimmed.isEmpty()) query << QStringLiteral("search=") + apiQueryValue(trimmed);
    // Only parameters with a value are joined. Branch "b1" and search " 4 " on /api/lan/tables
    // give /api/lan/tables?branch_id=b1&search=4, and with neither the path goes out without a
    // question mark.
    const QString full = query.isEmpty() ? path : path + u'?' + query.join(u'&');
    try {
        const QByteArray method = "GET";
        const std::optional<Json> none;
        const Reply reply = co_await send(method, full, none, options_.requestLimit, branchId);
        // No value means the hub gave no usable list. An empty vector is a different answer: the
        // hub replied and has no rows. Callers must keep the two apart.
        if (reply.status != 200) co_return std::nullopt;
        const Json answer = reply.json();
        // `rows` is a pointer to the list inside `answer`, so `answer` has to stay a named local
        // until the rows are copied out below.
        const Json *rows = lenient::array(answer, "data");
        if (!rows) co_return std::nullopt;
        if (!branchId.isEmpty()) writeList(cachePrefix + branchId, *rows);
        co_return std::vector<Json>(rows->begin(), rows->end());
    } catch (const std::exception &e) {
        // Whatever throws above ends here, be it the request, a body that isn't JSON or the cache
        // write. The caller sees only the missing value; the reason goes to the debug log.
        qDebug().noquote() << QString::fromLatin1(logPrefix) + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// Leaves the branch fallback, the query, the cache write and the error handling to fetchList, and
// hands the rows back as raw JSON, not as models.
QCoro::Task<std::optional<std::vector<Json>>> HubWorkerClient::fetchTables(QString branchId, QString search) {
    const QString path = QStringLiteral("/api/lan/tables");
    const QString cache = kTablesCachePrefix;
    auto rows =
        co_await fetchList(path, branchId, search, cache, "[LanWorkerClient] Failed to fetch tables from Hub: ");
    co_return rows;
}

// Works as fetchTables does, with its own path, cache prefix and log text. A change to how either
// list is asked for belongs in fetchList.
QCoro::Task<std::optional<std::vector<Json>>> HubWorkerClient::fetchTableGroups(QString branchId, QString search) {
    const QString path = QStringLiteral("/api/lan/table-groups");
    const QString cache = kTableGroupsCachePrefix;
    auto rows =
        co_await fetchList(path, branchId, search, cache, "[LanWorkerClient] Failed to fetch table groups from Hub: ");
    co_return rows;
}

// Doesn't go through fetchList because the answer's "data" is one object, not an array. The branch
// is used as the caller gave it, without the session fallback, and the tree isn't written to the
// cache here.
QCoro::Task<std::optional<Json>> HubWorkerClient::fetchMenuTree(QString branchId) {
    try {
        const QString path = QStringLiteral("/api/lan/menu-tree?branch_id=") + apiQueryValue(branchId);
        const QByteArray method = "GET";
        const std::optional<Json> none;
        const Reply reply = co_await send(method, path, none, options_.requestLimit, branchId);
        if (reply.status != 200) co_return std::nullopt;
        const Json answer = reply.json();
        const Json *data = lenient::object(answer, "data");
        if (!data) co_return std::nullopt;
        // Copies the tree out, since `data` points into `answer`, which ends with this coroutine.
        co_return *data;
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Failed to fetch menu tree from Hub: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// ---- printers and print rules ----

QCoro::Task<std::optional<std::vector<printers::PrintAgentPrinterModel>>>
HubWorkerClient::fetchPrinters(QString branchId, bool force) {
    // Without a hub no request is built. The caller gets the same missing value as for a failed
    // request and can't tell the two apart.
    if (!isConnected()) co_return std::nullopt;
    try {
        QString path = QStringLiteral("/api/lan/printers?branch_id=") + apiQueryValue(branchId);
        // The path already has its question mark from branch_id, so the flag can be added with an
        // ampersand.
        if (force) path += QStringLiteral("&force_refresh=true");
        const QByteArray method = "GET";
        const std::optional<Json> none;
        const Reply reply = co_await send(method, path, none, options_.requestLimit, branchId);
        if (reply.status != 200) co_return std::nullopt;
        // Unlike the pointer lookups elsewhere, dataList gives an optional that holds the list by
        // value, so the temporary made by reply.json() may go away after this line.
        const std::optional<Json> list = lenient::dataList(reply.json());
        if (!list) co_return std::nullopt;
        // The raw rows are stored before they become models. The cache therefore also gets rows
        // that requestsRecords skips, and it is already written if a conversion throws and the
        // caller gets no value.
        if (!branchId.isEmpty()) writeList(kPrintersCachePrefix + branchId, *list);
        co_return requestsRecords<printers::PrintAgentPrinterModel>(*list);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Error fetching printers from Hub: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// Same course as fetchPrinters, without the forced refresh. An empty branch isn't replaced by the
// session's here, and the cache write below depends on that.
QCoro::Task<std::optional<std::vector<printers::PrintRoutingRuleModel>>>
HubWorkerClient::fetchPrintRules(QString branchId) {
    if (!isConnected()) co_return std::nullopt;
    try {
        const QString path = QStringLiteral("/api/lan/printers/rules?branch_id=") + apiQueryValue(branchId);
        const QByteArray method = "GET";
        const std::optional<Json> none;
        const Reply reply = co_await send(method, path, none, options_.requestLimit, branchId);
        if (reply.status != 200) co_return std::nullopt;
        const std::optional<Json> list = lenient::dataList(reply.json());
        if (!list) co_return std::nullopt;
        // Without a branch nothing is stored: the hub answers for the one
        // branch it serves, and keeping that answer as every branch's rules
        // would wipe the rules this device holds for the venue's other branches.
        if (!branchId.isEmpty()) writeList(kRulesCachePrefix + branchId, *list);
        co_return requestsRecords<printers::PrintRoutingRuleModel>(*list);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Error fetching print rules from Hub: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// Sends the rule as given, without the actor fields that seating writes carry. The result is the
// rule as the hub returns it, so use that one and not the rule passed in. The cached rule list
// isn't updated by this method.
QCoro::Task<std::optional<printers::PrintRoutingRuleModel>> HubWorkerClient::createPrintRule(Json rule) {
    if (!isConnected()) co_return std::nullopt;
    try {
        // The rule's own branch goes first; the session's branch stands in only when the rule
        // gives none.
        const QString branch = lenient::textForm(rule, "branch_id").value_or(sessionBranch());
        const std::optional<Json> body = rule;
        const QByteArray method = "POST";
        const QString path = QStringLiteral("/api/lan/printers/rules");
        // Rule writes have a fixed limit of five seconds and don't follow options_.requestLimit as
        // the reads do.
        const std::chrono::milliseconds limit = std::chrono::seconds(5);
        const Reply reply = co_await send(method, path, body, limit, branch);
        if (reply.status != 200 && reply.status != 201) co_return std::nullopt;
        const Json answer = reply.json();
        const Json *data = lenient::object(answer, "data");
        // A success status without a "data" object also gives no value. A missing result therefore
        // doesn't prove that the hub stored nothing; the same holds for a time-out. Read the rules
        // again before repeating the call.
        if (!data) co_return std::nullopt;
        co_return printers::PrintRoutingRuleModel::fromJson(*data);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Error creating print rule on Hub: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// Counterpart of createPrintRule for an existing rule: the id travels in the path, the changes in
// the body, and 200 is the one status taken as success. Here too the cached rule list is left as
// it was.
QCoro::Task<std::optional<printers::PrintRoutingRuleModel>> HubWorkerClient::updatePrintRule(QString ruleId,
                                                                                             Json rule) {
    if (!isConnected()) co_return std::nullopt;
    try {
        const QString branch = lenient::textForm(rule, "branch_id").value_or(sessionBranch());
        const std::optional<Json> body = rule;
        const QString path = idPath(QStringLiteral("/api/lan/printers/rules/"), ruleId);
        const QByteArray method = "PATCH";
        const std::chrono::milliseconds limit = std::chrono::seconds(5);
        const Reply reply = co_await send(method, path, body, limit, branch);
        if (reply.status != 200) co_return std::nullopt;
        const Json answer = reply.json();
        const Json *data = lenient::object(answer, "data");
        if (!data) co_return std::nullopt;
        co_return printers::PrintRoutingRuleModel::fromJson(*data);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Error updating print rule on Hub: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// The branch is only handed to `send`; it is neither in the path nor in a body. True means the hub
// confirmed the deletion, false covers no connection, another status, an exception and an explicit
// denial.
QCoro::Task<bool> HubWorkerClient::deletePrintRule(QString ruleId, QString branchId) {
    if (!isConnected()) co_return false;
    try {
        const QString path = idPath(QStringLiteral("/api/lan/printers/rules/"), ruleId);
        const QByteArray method = "DELETE";
        const std::optional<Json> none;
        const std::chrono::milliseconds limit = std::chrono::seconds(5);
        const Reply reply = co_await send(method, path, none, limit, branchId);
        if (reply.status != 200 && reply.status != 204) co_return false;
        Json answer;
        // This inner try is needed because a 204 reply has no body to parse. Without it the parse
        // error would reach the outer catch and a finished deletion would be reported as failed.
        try {
            answer = reply.json();
        } catch (const std::exception &) {
            co_return true; // an empty or unreadable body still confirms
        }
        // Only an explicit boolean false denies the deletion. {"success": false} gives false,
        // while {}, [] and {"success": "no"} give true, because the status has already confirmed
        // it.
        const auto success = answer.is_object() ? answer.find("success") : answer.end();
        co_return !(answer.is_object() && success != answer.end() && success->is_boolean() && !success->get<bool>());
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Error deleting print rule on Hub: " + QString::fromUtf8(e.what());
        co_return false;
    }
}

// The hub answers a preset with a list of rules, not a single one, so this write ends like
// fetchPrintRules: store the list, then return it as models.
QCoro::Task<std::optional<std::vector<printers::PrintRoutingRuleModel>>>
HubWorkerClient::applyPrintPreset(Json preset) {
    if (!isConnected()) co_return std::nullopt;
    try {
        const QString branch = lenient::textForm(preset, "branch_id").value_or(sessionBranch());
        const std::optional<Json> body = preset;
        const QByteArray method = "POST";
        const QString path = QStringLiteral("/api/lan/printers/presets");
        const std::chrono::milliseconds limit = std::chrono::seconds(6);
        const Reply reply = co_await send(method, path, body, limit, branch);
        if (reply.status != 200 && reply.status != 201) co_return std::nullopt;
        const std::optional<Json> list = lenient::dataList(reply.json());
        if (!list) co_return std::nullopt;
        // Uses the same key as fetchPrintRules, so the list stored for this branch is replaced by
        // the one the preset produced. Without a branch nothing is stored, for the reason given
        // there.
        if (!branch.isEmpty()) writeList(kRulesCachePrefix + branch, *list);
        co_return requestsRecords<printers::PrintRoutingRuleModel>(*list);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Error applying print preset on Hub: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// ---- seating ----

QCoro::Task<Json> HubWorkerClient::seatingWrite(QByteArray method, QString path, Json body, std::vector<int> success,
                                                QString ownText) {
    // Seating writes report failure by throwing, unlike the reads and rule writes above, which
    // return no value. A HubRefusal means the hub answered and said no; the other exceptions mean
    // there was no hub, no reply or no usable answer.
    if (!isConnected()) throw std::runtime_error(kNoHubSeatingText.toStdString());
    // Must come before the copy into `sent`, or the request would leave without the actor fields.
    addActor(body);
    const std::optional<Json> sent = body;
    const QString branch = sessionBranch();
    const std::chrono::milliseconds limit = std::chrono::seconds(5);
    const Reply reply = co_await send(method, path, sent, limit, branch);
    // No answer (time-out, refused connection): the caller tries its next way.
    if (reply.status == 0) throw std::runtime_error(reply.error.toStdString());
    const Json answer = reply.json(); // not JSON: fails the call
    // Parsing and this check come before the status check, so a refusal is raised only for a JSON
    // object. An error page in plain text fails in reply.json() instead, whatever its status.
    if (!answer.is_object()) throw std::runtime_error(ownText.toStdString());
    // The caller's list decides which statuses are success. With {200}, a 409 carrying {"error":
    // "busy"} throws HubRefusal(409, "busy"); with no error text in the answer, ownText takes its
    // place.
    if (std::find(success.begin(), success.end(), reply.status) == success.end())
        throw HubRefusal(reply.status, lenient::textForm(answer, "error").value_or(ownText));
    const Json *data = lenient::object(answer, "data");
    // Unwraps the answer when it has a "data" object; otherwise the whole answer is returned, for
    // example {"success": true}. Callers can't rely on either shape alone.
    co_return data ? *data : answer;
}

// A session that isn't an object is sent as an empty one. The actor fields are added later in
// seatingWrite and win over keys of the same name in the session. Both 200 and 201 count as
// success here, unlike in the other seating calls.
QCoro::Task<Json> HubWorkerClient::startTableSession(QString tableId, Json session) {
    Json body = session.is_object() ? session : Json::object();
    const QByteArray method = "POST";
    const QString path = idPath(QStringLiteral("/api/lan/tables/"), tableId, QStringLiteral("/sessions"));
    const std::vector<int> success{200, 201};
    const QString ownText = QStringLiteral("خطا در ثبت نوبت میز در هاب محلی");
    Json answer = co_await seatingWrite(method, path, body, success, ownText);
    co_return answer;
}

// The body is fixed to status "completed", so the caller chooses only the table. Failures come out
// as the exceptions of seatingWrite.
QCoro::Task<Json> HubWorkerClient::releaseTable(QString tableId) {
    Json body = Json::object({{"status", "completed"}});
    const QByteArray method = "POST";
    const QString path = idPath(QStringLiteral("/api/lan/tables/"), tableId, QStringLiteral("/release"));
    const std::vector<int> success{200};
    const QString ownText = QStringLiteral("خطا در آزادسازی میز در هاب محلی");
    Json answer = co_await seatingWrite(method, path, body, success, ownText);
    co_return answer;
}

// The primary table is named in the path and the others in the body. An empty list is still sent,
// as [], and neither the guest count nor the status is checked here.
QCoro::Task<Json> HubWorkerClient::joinTables(QString primaryTableId, QStringList secondaryTableIds, int guestCount,
                                              QString status) {
    Json ids = Json::array();
    for (const QString &id : secondaryTableIds)
        ids.push_back(id.toStdString());
    Json body = Json::object();
    body["secondary_table_ids"] = ids;
    body["guest_count"] = guestCount;
    body["status"] = status.toStdString();
    const QByteArray method = "POST";
    const QString path = idPath(QStringLiteral("/api/lan/tables/"), primaryTableId, QStringLiteral("/join"));
    const std::vector<int> success{200};
    const QString ownText = QStringLiteral("خطا در ادغام میزها در هاب محلی");
    Json answer = co_await seatingWrite(method, path, body, success, ownText);
    co_return answer;
}

QCoro::Task<Json> HubWorkerClient::unjoinTable(QString primaryTableId, QString tableId) {
    Json body = Json::object();
    // An empty id leaves the key out instead of sending an empty string, so the request then names
    // only the primary table.
    if (!tableId.isEmpty()) body["table_id"] = tableId.toStdString();
    const QByteArray method = "POST";
    const QString path = idPath(QStringLiteral("/api/lan/tables/"), primaryTableId, QStringLiteral("/unjoin"));
    const std::vector<int> success{200};
    const QString ownText = QStringLiteral("خطا در تفکیک میز در هاب محلی");
    Json answer = co_await seatingWrite(method, path, body, success, ownText);
    co_return answer;
}

// Addressed by the session's id, not the table's, so the two mustn't be mixed up. The minutes are
// passed on as given, with no range check here.
QCoro::Task<Json> HubWorkerClient::extendTableTime(QString sessionId, int minutes) {
    Json body = Json::object({{"session_duration_minutes", minutes}});
    const QByteArray method = "POST";
    const QString path = idPath(QStringLiteral("/api/lan/table-sessions/"), sessionId, QStringLiteral("/extend-time"));
    const std::vector<int> success{200};
    const QString ownText = QStringLiteral("خطا در تمدید زمان میز در هاب محلی");
    Json answer = co_await seatingWrite(method, path, body, success, ownText);
    co_return answer;
}

// Takes a session id like extendTableTime, and prepares the body like startTableSession: anything
// but an object becomes an empty one, which still goes out with the actor fields.
QCoro::Task<Json> HubWorkerClient::updateTableSession(QString sessionId, Json session) {
    Json body = session.is_object() ? session : Json::object();
    const QByteArray method = "PATCH";
    const QString path = idPath(QStringLiteral("/api/lan/table-sessions/"), sessionId);
    const std::vector<int> success{200};
    const QString ownText = QStringLiteral("خطا در ویرایش نوبت میز در هاب محلی");
    Json answer = co_await seatingWrite(method, path, body, success, ownText);
    co_return answer;
}

} // namespace qiro::app::lan

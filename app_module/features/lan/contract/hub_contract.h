#pragma once

// The seams between the LAN hub's server and the parts that hold its data
// (orders, tables and sessions, print rules and printers). Each part is a
// plain object that adds its routes through HubRoutes and announces changes
// through HubEvents; the server owns admission, the socket and the stream.

#include "common/http/http_request.h"
#include "common/http/http_response.h"
#include "core/realtime/lan_event_sources.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace qiro::app::lan {

// The signed-in session this station serves as the branch's hub.
struct HubScope {
    QString vendorId;
    QString branchId;
    QString deviceId; // this station's device id
    QString userId;
    QString employeeId;
    QString vendorName;
    QString venueId;
    QString venueName;
    QString branchName;
};

// Who asks: a worker whose bearer token the cloud vouched for, or this
// station itself (no device id, every right).
struct HubCaller {
    QString deviceId; // the worker's X-Qiro-Device-Id; empty for the station
    QString userId;
    QString employeeId;
    QString employeeName;
    QString role; // "owner", "admin", "waiter", ...
    QStringList permissions;
    QString vendorId;      // the token's vendor
    QStringList branchIds; // the token's branches

    static HubCaller station();
    bool isStation() const { return m_station; }
    bool isOwnerOrAdmin() const;
    // True for the station, an owner or admin, or a holder of any of `names`
    // (an empty list asks for nothing beyond admission).
    bool hasAnyPermission(const QStringList &names) const;
    // "origin" and "initiator_role" of the events this caller starts.
    QString origin() const { return m_station ? QStringLiteral("local_desktop") : QStringLiteral("worker"); }
    QString initiatorRole() const { return m_station ? QStringLiteral("hub") : QStringLiteral("worker"); }

private:
    bool m_station = false;
};

using HubHandler = std::function<QCoro::Task<common::http::HttpResponse>(common::http::HttpRequest, HubCaller)>;

// Routes under "/api/lan/" behind the hub's admission: the peer's address,
// its vendor and branch headers and its verified token were checked before
// the handler runs, and the caller holds one of `anyOf` (empty: any worker
// of the branch). A refused caller gets 403 without reaching the handler.
class HubRoutes {
public:
    virtual ~HubRoutes() = default;
    virtual void add(const QString &method, const QString &path, QStringList anyOf, HubHandler handler) = 0;
};

class HubEvents {
public:
    virtual ~HubEvents() = default;
    // To every connected worker and to the hub's own event stream.
    virtual void broadcastEvent(const LanEventPayload &event) = 0;
    // A data-less notice that the hub's order set changed.
    virtual void notifyOrdersChanged() = 0;
    // The station's device id, for "actor_device_id" when the station acts.
    virtual QString hubDeviceId() const = 0;
};

// A part of the hub that keeps state for the signed-in account.
class HubPart {
public:
    virtual ~HubPart() = default;
    // Before the hub listens: read what the local database holds.
    virtual QCoro::Task<> load() = 0;
    // At sign-out, after the server stopped and its requests ended.
    virtual void clearAccountData() = 0;
};

// A request the hub refuses, raised before anything changed; the route
// answers `status` (400, 404, 409 ...) with the message.
class HubRequestError : public std::runtime_error {
public:
    HubRequestError(int status, const QString &message)
        : std::runtime_error(message.toStdString()), status_(status), message_(message) {}
    int status() const { return status_; }
    const QString &message() const { return message_; }

private:
    int status_;
    QString message_;
};

// The JSON bodies every route answers with.
common::http::HttpResponse hubData(int status, const common::json::Json &data);
common::http::HttpResponse hubError(int status, const QString &message);

// What a worker is told when its request cannot be served.
inline const QString kHubBadBodyText = QStringLiteral("بدنه درخواست یک شیء JSON معتبر نیست.");
inline const QString kHubBadDataText = QStringLiteral("داده\u200cهای درخواست معتبر نیست.");
inline const QString kHubInternalText = QStringLiteral("هاب محلی در انجام درخواست با خطا روبه\u200cرو شد.");
inline const QString kHubOtherBranchText = QStringLiteral("این هاب فقط به شعبه خود پاسخ می\u200cدهد.");

// A request's JSON body. Empty is {} when `emptyIsObject`; text that is not
// JSON (not UTF-8, a lone surrogate, ...) or JSON that is no object throws
// HubRequestError 500 with kHubBadBodyText, never the parser's words.
common::json::Json hubJsonBody(const QByteArray &body, bool emptyIsObject = true);

// The branch a route answers for: always the hub's own. A request that asks
// for another one (`?branch_id=`; empty or "all" ask for nothing) is refused
// with HubRequestError 403.
QString hubRequestBranch(const common::http::HttpRequest &request, const HubScope &scope);

// The reply to a route's failure: a HubRequestError's status and text; a
// value of the wrong kind in the body 500 with kHubBadDataText; anything else
// 500 with kHubInternalText (every 500 goes to the log, quoted).
common::http::HttpResponse hubFailure(const std::exception &error);

} // namespace qiro::app::lan

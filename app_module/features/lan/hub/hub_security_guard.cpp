/*
 * Decides whether an HTTP request or a WebSocket handshake may enter the hub. Both validators
 * compare the vendor and branch the client names with scope_ and then hand the token to
 * admitToken(). That asks the verifier who the worker is and lets recheck() compare the worker's
 * own vendor and branches with the scope. The result carries either a caller or a refusal text.
 */
#include "features/lan/hub/hub_security_guard.h"

#include "common/log/log.h"

#include <QDebug>

namespace qiro::app::lan {
namespace {

// Blanks alone become an empty text, which the callers treat like a header that was not sent.
QString guardHeader(const common::http::HttpRequest &r, const char *name) {
    return QString::fromUtf8(r.header(name)).trimmed();
}

} // namespace

// Vendor and branch are replaced even when absent, so an update without them clears them and the
// validators refuse until they are set again. The other fields keep their value when absent.
void HubSecurityGuard::updateScope(const HubScopeUpdate &u) {
    scope_.vendorId = u.vendorId.value_or(QString());
    scope_.branchId = u.branchId.value_or(QString());
    if (u.deviceId) scope_.deviceId = *u.deviceId;
    if (u.userId) scope_.userId = *u.userId;
    if (u.employeeId) scope_.employeeId = *u.employeeId;
    if (u.vendorName) scope_.vendorName = *u.vendorName;
    if (u.venueId) scope_.venueId = *u.venueId;
    if (u.venueName) scope_.venueName = *u.venueName;
    if (u.branchName) scope_.branchName = *u.branchName;
}

// Verifies the token first and checks the scope second. The arguments are taken by value because
// the coroutine may be suspended in verify() after the caller's strings are gone.
QCoro::Task<HubAdmission> HubSecurityGuard::admitToken(QString token, QString deviceId) {
    HubAdmission admission;
    const HubWorkerVerifier::Outcome outcome = co_await verifier_.verify(token);
    if (!outcome.identity) {
        admission.refusal = outcome.refusal;
        co_return admission;
    }
    const HubCaller caller = callerOf(*outcome.identity, deviceId);
    // The scope may have changed during the wait: read it now.
    if (const std::optional<QString> refusal = recheck(caller)) {
        admission.refusal = *refusal;
        co_return admission;
    }
    admission.caller = caller;
    co_return admission;
}

// The device id is what the client stated; the rest comes from the identity the verifier returned.
HubCaller HubSecurityGuard::callerOf(const HubWorkerIdentity &who, const QString &deviceId) {
    HubCaller caller;
    caller.deviceId = deviceId;
    caller.userId = who.userId;
    caller.employeeId = who.employeeId;
    caller.employeeName = who.employeeName;
    caller.role = who.role();
    caller.permissions = who.permissions;
    caller.vendorId = who.vendorId;
    caller.branchIds = who.branchIds;
    return caller;
}

// Returns the refusal text, or nothing when the caller may pass. It reads the present scope and
// needs no token, so a caller admitted earlier can be tested again after a scope change. A station
// passes without a check.
std::optional<QString> HubSecurityGuard::recheck(const HubCaller &caller) const {
    if (caller.isStation()) return std::nullopt;
    // The test for empty matters on an unlinked hub, where two empty vendor ids would otherwise be
    // equal.
    if (caller.vendorId.isEmpty() || caller.vendorId != scope_.vendorId) {
        qWarning().noquote() << "[HubSecurityGuard] Token of another vendor refused";
        return kVendorMismatchText;
    }
    if (scope_.branchId.isEmpty()) return kNoBranchText;
    // Owners and admins skip the branch list alone. They still need the right vendor and a hub
    // with a branch: with scope branch "b2", a worker of "b1" is refused and an owner passes.
    if (!caller.isOwnerOrAdmin() && !caller.branchIds.contains(scope_.branchId)) {
        qWarning().noquote() << "[HubSecurityGuard] Token of another branch refused";
        return kBranchMismatchText;
    }
    return std::nullopt;
}

// The local checks come before the token, so a request for another vendor or branch costs no
// verification. Their order also fixes which text a client gets when several things are wrong.
QCoro::Task<HubAdmission> HubSecurityGuard::validateHttpRequest(common::http::HttpRequest request) {
    HubAdmission refused;
    if (scope_.vendorId.isEmpty()) {
        refused.refusal = kNotLinkedText;
        co_return refused;
    }
    const QString vendor = guardHeader(request, "X-Qiro-Vendor-Id");
    if (vendor.isEmpty()) {
        refused.refusal = kNoVendorHeaderText;
        co_return refused;
    }
    if (vendor != scope_.vendorId) {
        qWarning().noquote() << "[HubSecurityGuard] Vendor mismatch! Expected: " +
                                    common::log::quoted(scope_.vendorId) +
                                    ", Received: " + common::log::quoted(vendor) + " from " +
                                    request.peerAddress.toString();
        refused.refusal = kVendorMismatchText;
        co_return refused;
    }
    if (scope_.branchId.isEmpty()) {
        refused.refusal = kNoBranchText;
        co_return refused;
    }
    const QString branch = guardHeader(request, "X-Qiro-Branch-Id");
    // The branch header is optional. Without it, the branches in the token decide in recheck().
    if (!branch.isEmpty() && branch != scope_.branchId) {
        qWarning().noquote() << "[HubSecurityGuard] Branch mismatch! Expected: " +
                                    common::log::quoted(scope_.branchId) + ", Received: " + common::log::quoted(branch);
        refused.refusal = kBranchMismatchText;
        co_return refused;
    }
    const QString authorization = QString::fromUtf8(request.header("Authorization"));
    if (!authorization.startsWith(QLatin1String("Bearer "))) {
        refused.refusal = kInvalidAuthText;
        co_return refused;
    }
    // 7 is the length of "Bearer " with its blank, matched above with exact case.
    const QString token = authorization.mid(7).trimmed();
    const QString device = guardHeader(request, "X-Qiro-Device-Id");
    HubAdmission admission = co_await admitToken(token, device);
    co_return admission;
}

// Same sequence as for HTTP with its own refusal texts, but a missing vendor and a wrong one are
// not told apart.
QCoro::Task<HubAdmission> HubSecurityGuard::validateWebSocketHandshake(common::http::HttpRequest request) {
    HubAdmission refused;
    if (scope_.vendorId.isEmpty()) {
        refused.refusal = kWsNotConfiguredText;
        co_return refused;
    }
    // The query comes first because browsers cannot set their own headers on a WebSocket
    // handshake. A query value that is present but empty still wins over the header, and is then
    // refused as a mismatch.
    const QString vendor = request.hasQuery(u"vendor_id") ? request.queryValue(u"vendor_id").trimmed()
                                                          : guardHeader(request, "X-Qiro-Vendor-Id");
    if (vendor.isEmpty() || vendor != scope_.vendorId) {
        qWarning().noquote() << "[HubSecurityGuard] WS Vendor mismatch! Expected: " +
                                    common::log::quoted(scope_.vendorId) + ", Received: " + common::log::quoted(vendor);
        refused.refusal = kWsVendorText;
        co_return refused;
    }
    if (scope_.branchId.isEmpty()) {
        refused.refusal = kNoBranchText;
        co_return refused;
    }
    const QString branch = request.hasQuery(u"branch_id") ? request.queryValue(u"branch_id").trimmed()
                                                          : guardHeader(request, "X-Qiro-Branch-Id");
    if (!branch.isEmpty() && branch != scope_.branchId) {
        qWarning().noquote() << "[HubSecurityGuard] WS Branch mismatch! Expected: " +
                                    common::log::quoted(scope_.branchId) + ", Received: " + common::log::quoted(branch);
        refused.refusal = kWsBranchText;
        co_return refused;
    }
    // The token is read from the query alone; an Authorization header is not looked at here.
    const QString token = request.queryValue(u"token").trimmed();
    const QString device = request.queryValue(u"device_id");
    HubAdmission admission = co_await admitToken(token, device);
    co_return admission;
}

} // namespace qiro::app::lan

#pragma once

// Admission to the hub: the scope it serves, and the checks of an HTTP
// request and of a worker socket's handshake. Vendor, branch and device
// headers are public (beacons and the health route show them), so only the
// bearer token the cloud vouched for makes a caller.

#include "features/lan/contract/hub_contract.h"
#include "features/lan/hub/hub_worker_verifier.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qiro::app::lan {

// Each member given replaces the scope's; vendor and branch are always replaced.
struct HubScopeUpdate {
    std::optional<QString> vendorId;
    std::optional<QString> branchId;
    std::optional<QString> deviceId;
    std::optional<QString> userId;
    std::optional<QString> employeeId;
    std::optional<QString> vendorName;
    std::optional<QString> venueId;
    std::optional<QString> venueName;
    std::optional<QString> branchName;
};

struct HubAdmission {
    std::optional<HubCaller> caller; // admitted
    QString refusal;                 // otherwise, the text of the 403
};

class HubSecurityGuard {
public:
    static inline const QString kNotLinkedText =
        QStringLiteral("هاب محلی هنوز به کسب‌وکار متصل نشده است.");
    static inline const QString kNoVendorHeaderText =
        QStringLiteral("شناسه کسب‌وکار در سرآیند درخواست یافت نشد.");
    static inline const QString kVendorMismatchText =
        QStringLiteral("عدم تطابق کسب‌وکار. اتصال مجاز نمی‌باشد.");
    static inline const QString kBranchMismatchText =
        QStringLiteral("عدم تطابق شعبه. اتصال مجاز نمی‌باشد.");
    static inline const QString kInvalidAuthText = QStringLiteral("احراز هویت سرآیند درخواست نامعتبر است.");
    static inline const QString kWsNotConfiguredText = QStringLiteral("هاب محلی پیکربندی نشده است.");
    static inline const QString kWsVendorText = QStringLiteral("شناسه کسب‌وکار هماهنگ نیست.");
    static inline const QString kWsBranchText = QStringLiteral("شناسه شعبه هماهنگ نیست.");
    // The station is on "all branches" of a vendor with several: no branch to serve.
    static inline const QString kNoBranchText =
        QStringLiteral("هاب محلی هنوز شعبه\u200cای ندارد؛ در ایستگاه یک شعبه انتخاب کنید.");

    explicit HubSecurityGuard(HubWorkerVerifier &verifier) : verifier_(verifier) {}

    void updateScope(const HubScopeUpdate &update);
    const HubScope &scope() const { return scope_; }

    QCoro::Task<HubAdmission> validateHttpRequest(common::http::HttpRequest request);
    QCoro::Task<HubAdmission> validateWebSocketHandshake(common::http::HttpRequest request);
    // An open socket's person against the scope as it is now (after a
    // switch of branch or vendor): none when it may stay, else the refusal.
    std::optional<QString> recheck(const HubCaller &caller) const;

    HubWorkerVerifier &verifier() const { return verifier_; }
    // The caller a verified person makes, on `deviceId`.
    static HubCaller callerOf(const HubWorkerIdentity &who, const QString &deviceId);

private:
    // The token's person, checked against the hub's vendor and branch.
    QCoro::Task<HubAdmission> admitToken(QString token, QString deviceId);

    HubWorkerVerifier &verifier_;
    HubScope scope_;
};

} // namespace qiro::app::lan

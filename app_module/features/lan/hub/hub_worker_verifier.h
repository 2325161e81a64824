#pragma once

// Who a worker's bearer token belongs to, as the cloud says. The hub asks the
// cloud ("GET /v1/vendor/me" with only that token) and keeps the answer by
// the token's SHA-256, never the token: fresh for 10 minutes, trusted for 12
// hours while the cloud cannot be reached. A refusal of the cloud is kept for
// 60 s; checks of one token at the same time share one request.

#include "common/async/clock.h"
#include "common/async/shared_task.h"
#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qiro::app {
class HttpClient;
class SharedPreferences;
} // namespace qiro::app

namespace qiro::app::lan {

using common::json::Json;

// The worker the cloud vouched for.
struct HubWorkerIdentity {
    QString userId;
    QString employeeId;
    QString employeeName;
    QString vendorId;
    QStringList roles; // lower-case names
    QStringList permissions;
    QStringList branchIds; // the branches the person is assigned to

    bool isOwnerOrAdmin() const;
    // The first role the hub knows the person by ("owner", "waiter"...).
    QString role() const;
    // The data of a "/v1/vendor/me" answer.
    static HubWorkerIdentity fromCloud(const Json &data);
    Json toJson() const;
    static HubWorkerIdentity fromJson(const Json &json);
};

// One answer of the cloud about a token.
struct CloudIdentityAnswer {
    enum class Kind { verified, refused, unreachable };
    Kind kind = Kind::unreachable;
    HubWorkerIdentity identity; // when verified
};

using CloudIdentityFetch = std::function<QCoro::Task<CloudIdentityAnswer>(QString token)>;

// Asks the cloud at `baseUrl` with a client of its own that sends the bearer
// token and nothing else: no refresh, no sign-out on a 401, no app headers.
CloudIdentityFetch bareCloudIdentityFetch(HttpClient &http, std::function<QString()> baseUrl);

class HubWorkerVerifier {
public:
    static constexpr std::chrono::minutes kFreshFor{10};
    static constexpr std::chrono::hours kOfflineFor{12};
    static constexpr std::chrono::seconds kRefusalKeptFor{60};
    // Under the cache prefix: wiped with the account's data.
    static inline const QString kStoreKey = QStringLiteral("qiro.vendor.cache.lan_hub_workers");

    static inline const QString kInvalidText = QStringLiteral("احراز هویت سرآیند درخواست نامعتبر است.");
    static inline const QString kCloudUnreachableText =
        QStringLiteral("سرور ابری در دسترس نیست و این دستگاه پیش از این در هاب تأیید نشده است. "
                       "پس از برقراری اینترنت دوباره وصل شوید.");

    struct Outcome {
        std::optional<HubWorkerIdentity> identity;
        QString refusal; // when no identity
    };

    HubWorkerVerifier(CloudIdentityFetch fetch, common::Clock &clock, SharedPreferences *store = nullptr);
    ~HubWorkerVerifier();
    HubWorkerVerifier(const HubWorkerVerifier &) = delete;
    HubWorkerVerifier &operator=(const HubWorkerVerifier &) = delete;

    QCoro::Task<Outcome> verify(QString token) { return verify(std::move(token), kFreshFor); }
    // An answer older than `freshFor` (at most kFreshFor) is asked of the cloud again.
    QCoro::Task<Outcome> verify(QString token, std::chrono::milliseconds freshFor);
    // Forgets every answer (memory and store).
    void clear();
    // Requests made to the cloud so far.
    int cloudRequests() const { return requests_; }
    static QString tokenHash(const QString &token);

private:
    struct Known {
        HubWorkerIdentity identity;
        qint64 verifiedAtMs = 0;
    };
    void loadStore();
    void saveStore();
    qint64 nowMs() const;

    CloudIdentityFetch fetch_;
    common::Clock &clock_;
    SharedPreferences *store_;
    bool loaded_ = false;
    std::map<QString, Known> known_;
    std::map<QString, qint64> refusedAtMs_;
    std::map<QString, std::unique_ptr<common::SharedTask<CloudIdentityAnswer>>> flights_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int requests_ = 0;
};

} // namespace qiro::app::lan

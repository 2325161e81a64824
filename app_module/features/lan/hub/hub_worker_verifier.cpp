/*
 * Turns a worker's bearer token into an identity by asking the cloud, and remembers the answers.
 * verify() goes from the cheapest source to the dearest: a recent refusal, a fresh known identity,
 * then a cloud request, with an older known identity as the fallback when the cloud gives no
 * answer. Known identities are kept in known_ under the token's hash and mirrored to the
 * preferences store; refusals stay in memory. HubWorkerIdentity reads the cloud's answer with
 * fromCloud() and its own stored form with fromJson().
 */
#include "features/lan/hub/hub_worker_verifier.h"

#include "core/platform/networking/http_client.h"
#include "core/storage/shared_preferences.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {
namespace {

// Names and ids come as text or numbers, once each; roles, permissions and
// branches also as objects.
lenient::TextRule verifierRule(std::string_view objectKey = {}) {
    return {
        .kinds = lenient::TextKinds::textAndNumbers, .keepEmpty = false, .keepRepeats = false, .objectKey = objectKey};
}

Json verifierList(const QStringList &list) {
    // Starts as an array so that an empty list is written as [] and not as null.
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

bool HubWorkerIdentity::isOwnerOrAdmin() const {
    // The match is exact and relies on fromCloud() having lowercased the roles.
    return roles.contains(QStringLiteral("owner")) || roles.contains(QStringLiteral("admin"));
}

QString HubWorkerIdentity::role() const {
    if (roles.contains(QStringLiteral("owner"))) return QStringLiteral("owner");
    if (roles.contains(QStringLiteral("admin"))) return QStringLiteral("admin");
    // With neither owner nor admin the first role listed counts; value(0) gives an empty string
    // when there are none.
    return roles.value(0);
}

HubWorkerIdentity HubWorkerIdentity::fromCloud(const Json &data) {
    HubWorkerIdentity w;
    // objectAt() returns references, so this empty object must live as long as they do. A missing
    // or wrongly typed section reads as empty, and the fields taken from it stay blank.
    const Json none = Json::object();
    const auto objectAt = [&data, &none](const char *key) -> const Json & {
        if (!data.is_object()) return none;
        const auto it = data.find(key);
        return it != data.end() && it->is_object() ? *it : none;
    };
    const Json &user = objectAt("user");
    const Json &vendor = objectAt("vendor");
    const Json &employee = objectAt("employee");
    w.userId = lenient::idOr(user, "id");
    w.vendorId = lenient::idOr(vendor, "id");
    if (w.vendorId.isEmpty()) w.vendorId = lenient::idOr(user, "vendor_id");
    w.employeeId = lenient::idOr(employee, "id");
    // Trimming removes the joining space when one or both parts are missing, so an employee
    // without a name yields an empty text and the user's name is tried.
    QString name = (lenient::idOr(employee, "first_name") + u' ' + lenient::idOr(employee, "last_name")).trimmed();
    if (name.isEmpty()) name = (lenient::idOr(user, "first_name") + u' ' + lenient::idOr(user, "last_name")).trimmed();
    w.employeeName = name;
    for (const QString &r : lenient::textList(data, "roles", verifierRule("name")))
        w.roles << r.trimmed().toLower();
    if (const QString r = lenient::idOr(employee, "role"); !r.isEmpty() && !w.roles.contains(r.toLower()))
        w.roles << r.trimmed().toLower();
    w.permissions = lenient::textList(data, "permissions", verifierRule("name"));
    w.branchIds = lenient::textList(employee, "assigned_branch_ids", verifierRule());
    // Branches are merged from several places without repeats: ids 3 and 5, objects with ids 5 and
    // 8, and a branch_id of 3 give 3, 5, 8.
    for (const QString &b : lenient::textList(employee, "assigned_branches", verifierRule("id")))
        if (!w.branchIds.contains(b)) w.branchIds << b;
    for (const QString &b : {lenient::idOr(employee, "branch_id"), lenient::idOr(data, "branch_id")})
        if (!b.isEmpty() && !w.branchIds.contains(b)) w.branchIds << b;
    return w;
}

// The keys must stay in step with fromJson(), which reads these entries back after a restart. The
// time of verification is not part of the identity; saveStore() adds it to the same object.
Json HubWorkerIdentity::toJson() const {
    Json j = Json::object();
    j["user_id"] = userId.toStdString();
    j["employee_id"] = employeeId.toStdString();
    j["employee_name"] = employeeName.toStdString();
    j["vendor_id"] = vendorId.toStdString();
    j["roles"] = verifierList(roles);
    j["permissions"] = verifierList(permissions);
    j["branch_ids"] = verifierList(branchIds);
    return j;
}

HubWorkerIdentity HubWorkerIdentity::fromJson(const Json &json) {
    HubWorkerIdentity w;
    w.userId = lenient::idOr(json, "user_id");
    w.employeeId = lenient::idOr(json, "employee_id");
    w.employeeName = lenient::idOr(json, "employee_name");
    w.vendorId = lenient::idOr(json, "vendor_id");
    w.roles = lenient::textList(json, "roles", verifierRule());
    w.permissions = lenient::textList(json, "permissions", verifierRule());
    w.branchIds = lenient::textList(json, "branch_ids", verifierRule());
    return w;
}

CloudIdentityFetch bareCloudIdentityFetch(HttpClient &http, std::function<QString()> baseUrl) {
    // The client is captured by reference and must outlive the returned function. The base address
    // is asked for on each call, so a change applies to the next request.
    return [&http, baseUrl](QString token) -> QCoro::Task<CloudIdentityAnswer> {
        CloudIdentityAnswer answer;
        QString base = baseUrl ? baseUrl() : QString();
        while (base.endsWith(u'/'))
            base.chop(1);
        HttpRequest request;
        request.method = "GET";
        request.url = QUrl(base + QStringLiteral("/v1/vendor/me"));
        request.headers.set("Accept", "application/json");
        request.headers.set("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *raw = nullptr;
        try {
            raw = http.send(request);
        } catch (const std::exception &) {
            co_return answer; // the client is closed: as if unreachable
        }
        // deleteLater() leaves the deletion to the event loop, as a reply must not be deleted
        // while one of its own signals is being handled. The holder covers every way out of the
        // coroutine.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) {
            if (r) r->deleteLater();
        });
        co_await qCoro(raw).waitForFinished();
        // Without an HTTP response the attribute is invalid and reads as 0, which falls below 200
        // and so is not taken for a refusal.
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = raw->readAll();
        // These statuses count as a verdict on the token. A 500 does not, so trouble in the cloud
        // leaves a worker's known identity usable.
        if (status == 401 || status == 403 || status == 404 || status == 422) {
            answer.kind = CloudIdentityAnswer::Kind::refused;
            co_return answer;
        }
        if (status < 200 || status >= 300) co_return answer; // no answer, 5xx, 408, 429: unknown
        try {
            const Json doc = common::json::parseStrict(body);
            const auto inner = doc.is_object() ? doc.find("data") : doc.end();
            // Accepts the identity either wrapped in a "data" member or as the whole document.
            const Json data = doc.is_object() && inner != doc.end() ? *inner : doc;
            answer.identity = HubWorkerIdentity::fromCloud(data);
            // A readable answer without a user id names nobody and is a refusal, whereas a body
            // that is not JSON counts as unreachable.
            answer.kind = answer.identity.userId.isEmpty() ? CloudIdentityAnswer::Kind::refused
                                                           : CloudIdentityAnswer::Kind::verified;
        } catch (const std::exception &) {
            answer.kind = CloudIdentityAnswer::Kind::unreachable;
        }
        co_return answer;
    };
}

HubWorkerVerifier::HubWorkerVerifier(CloudIdentityFetch fetch, common::Clock &clock, SharedPreferences *store)
    : fetch_(std::move(fetch)), clock_(clock), store_(store) {}

// A verify() still waiting holds its own share of this flag and reads it on resuming, before it
// touches any member.
HubWorkerVerifier::~HubWorkerVerifier() { *alive_ = false; }

QString HubWorkerVerifier::tokenHash(const QString &token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 HubWorkerVerifier::nowMs() const { return clock_.now().toMSecsSinceEpoch(); }

void HubWorkerVerifier::loadStore() {
    if (loaded_) return;
    // Set before reading, so a missing or broken store is tried only once.
    loaded_ = true;
    if (!store_) return;
    const auto text = store_->getString(kStoreKey);
    if (!text || text->isEmpty()) return;
    try {
        const Json doc = common::json::parseStrict(text->toUtf8());
        if (!doc.is_object()) return;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (!it->is_object()) continue;
            const auto at = common::json::checkedNumber<qint64>(it->value("verified_at_ms", Json()));
            // Without a valid time the entry's age cannot be judged, so it is skipped. Old entries
            // are loaded here, but verify() compares their age before using them.
            if (!at) continue;
            known_[QString::fromStdString(it.key())] = Known{HubWorkerIdentity::fromJson(*it), *at};
        }
    } catch (const std::exception &) {
        // An unreadable store only costs a new check with the cloud.
    }
}

void HubWorkerVerifier::saveStore() {
    if (!store_) return;
    const qint64 now = nowMs();
    const qint64 keep = std::chrono::duration_cast<std::chrono::milliseconds>(kOfflineFor).count();
    Json doc = Json::object();
    for (auto it = known_.begin(); it != known_.end();) {
        // The limit mirrors the one in verify(): at exactly kOfflineFor an identity is no longer
        // usable there and is dropped here.
        if (now - it->second.verifiedAtMs >= keep) {
            it = known_.erase(it);
            continue;
        }
        Json entry = it->second.identity.toJson();
        entry["verified_at_ms"] = it->second.verifiedAtMs;
        doc[it->first.toStdString()] = entry;
        ++it;
    }
    store_->setString(kStoreKey, QString::fromStdString(common::json::dumpOrdered(doc)));
}

void HubWorkerVerifier::clear() {
    known_.clear();
    refusedAtMs_.clear();
    // Marks the store as loaded so that the next verify() does not read it again after everything
    // was forgotten.
    loaded_ = true;
    if (store_) store_->remove(kStoreKey);
}

QCoro::Task<HubWorkerVerifier::Outcome> HubWorkerVerifier::verify(QString token, std::chrono::milliseconds freshFor) {
    Outcome outcome;
    token = token.trimmed();
    if (token.isEmpty()) {
        outcome.refusal = kInvalidText;
        co_return outcome;
    }
    loadStore();
    const QString key = tokenHash(token);
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    // A token refused recently is answered without a request, so a worker that keeps retrying does
    // not reach the cloud each time. Once the time is up the refusal is forgotten and the token is
    // checked anew.
    if (const auto r = refusedAtMs_.find(key); r != refusedAtMs_.end()) {
        if (nowMs() - r->second < ms(kRefusalKeptFor)) {
            outcome.refusal = kInvalidText;
            co_return outcome;
        }
        refusedAtMs_.erase(r);
    }
    // The caller can shorten the fresh period but not extend it past kFreshFor. With freshFor 0,
    // even an entry verified this very millisecond fails the test 0 < 0 and the cloud is asked.
    const qint64 fresh = std::min<qint64>(freshFor.count(), ms(kFreshFor));
    if (const auto k = known_.find(key); k != known_.end() && nowMs() - k->second.verifiedAtMs < fresh) {
        outcome.identity = k->second.identity;
        co_return outcome;
    }

    // One task object is kept per token hash, so calls with the same token go through the same
    // one.
    auto &flight = flights_[key];
    if (!flight) flight = std::make_unique<common::SharedTask<CloudIdentityAnswer>>();
    const std::shared_ptr<bool> alive = alive_;
    const common::SharedTask<CloudIdentityAnswer>::Factory ask = [this, alive,
                                                                  token]() -> QCoro::Task<CloudIdentityAnswer> {
        if (*alive) ++requests_;
        // The fetch is a coroutine that uses its function object's captures, so a local copy keeps
        // them alive while it waits, even if the verifier is destroyed meanwhile.
        const CloudIdentityFetch fetch = fetch_;
        const CloudIdentityAnswer answer = co_await fetch(token);
        co_return answer;
    };
    const CloudIdentityAnswer answer = co_await flight->run(ask);
    // The verifier may have been destroyed during the wait, so no member may be touched. The
    // outcome then carries neither an identity nor a refusal text.
    if (!*alive) co_return outcome;

    switch (answer.kind) {
    case CloudIdentityAnswer::Kind::verified:
        known_[key] = Known{answer.identity, nowMs()};
        saveStore();
        outcome.identity = answer.identity;
        break;
    case CloudIdentityAnswer::Kind::refused:
        // Dropping the identity here and from the store keeps a refused token from being admitted
        // later through the offline fallback.
        known_.erase(key);
        refusedAtMs_[key] = nowMs();
        saveStore();
        outcome.refusal = kInvalidText;
        break;
    case CloudIdentityAnswer::Kind::unreachable:
        // known_ is searched again because it may have changed during the wait. The verified time
        // is not renewed, so the offline allowance runs from the cloud's last confirmation and not
        // from the last use.
        if (const auto k = known_.find(key); k != known_.end() && nowMs() - k->second.verifiedAtMs < ms(kOfflineFor))
            outcome.identity = k->second.identity;
        else
            outcome.refusal = kCloudUnreachableText;
        break;
    }
    co_return outcome;
}

} // namespace qiro::app::lan

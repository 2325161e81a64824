#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "common/text/persian_digits.h"
#include "testkit/stand_in_cloud/auth_route_helpers.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QRandomGenerator>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// An empty optional becomes JSON null rather than an empty string, so a client can tell an unset
// field from a blank one.
Json optText(const std::optional<QString> &t) { return t ? Json(s(*t)) : Json(); }

// Checks for NULL before reading, so a NULL column stays distinct from empty text on its way to
// optText.
std::optional<QString> textColumn(const common::sqlite::Statement &st, int i) {
    if (st.isNull(i)) return std::nullopt;
    return st.get<QString>(i);
}

// Gives 64 hex characters, two for each of the 32 random bytes.
QString randomToken() {
    // The bytes may start uninitialized because the next line overwrites the whole buffer: 32 / 4
    // = 8 words of 32 bits. Keep the length a multiple of 4, or the last bytes would never be
    // filled.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

// The picture and tax id the settings routes keep (null when none).
Json extraColumn(StandInCloud &cloud, const QString &owner, const char *column) {
    // The column name is joined into the SQL because a placeholder can bind a value but not a
    // name. So column must be a literal from this code, as in the calls below, and never text from
    // a request.
    const std::string sql = std::string("SELECT ") + column + " FROM profile_extras WHERE owner_id = ?";
    auto st = cloud.db().prepare(sql.c_str());
    st.bind(1, owner);
    // A missing row and a NULL column give the same null answer.
    if (!st.step() || st.isNull(0)) return nullptr;
    return s(st.get<QString>(0));
}

// An unknown user gives null and leaves *vendorId as the caller had it. The pointer may be null
// when the caller has no use for the vendor.
Json userJson(StandInCloud &cloud, const QString &userId, QString *vendorId) {
    auto st = cloud.db().prepare(
        "SELECT id, first_name, last_name, username, phone_number, email, vendor_id FROM users WHERE id = ?");
    st.bind(1, userId);
    if (!st.step()) return nullptr;
    Json u = Json::object();
    u["id"] = s(st.get<QString>(0));
    u["first_name"] = optText(textColumn(st, 1));
    u["last_name"] = optText(textColumn(st, 2));
    u["username"] = optText(textColumn(st, 3));
    u["phone_number"] = optText(textColumn(st, 4));
    u["email"] = optText(textColumn(st, 5));
    u["avatar_url"] = extraColumn(cloud, userId, "avatar_url");
    u["is_active"] = true;
    u["must_change_password"] = false;
    u["banned_at"] = nullptr;
    // Hands back the vendor id from the row already read, which saves accountJson a second query.
    if (vendorId) *vendorId = st.get<QString>(6);
    return u;
}

Json vendorJson(StandInCloud &cloud, const QString &vendorId) {
    auto st = cloud.db().prepare("SELECT id, name, company_name, status, onboarding_status, owner_user_id, created_at "
                                 "FROM vendors WHERE id = ?");
    st.bind(1, vendorId);
    if (!st.step()) return nullptr;
    Json v = Json::object();
    v["id"] = s(st.get<QString>(0));
    v["name"] = s(st.get<QString>(1));
    v["company_name"] = optText(textColumn(st, 2));
    // profile_extras is keyed by owner_id, which holds a vendor id here and a user id in userJson.
    v["tax_id"] = extraColumn(cloud, vendorId, "tax_id");
    v["status"] = optText(textColumn(st, 3));
    v["onboarding_status"] = optText(textColumn(st, 4));
    v["owner_user_id"] = optText(textColumn(st, 5));
    v["created_at"] = optText(textColumn(st, 6));
    return v;
}

// The expiry times stay QDateTime so that the row (in seconds) and the answer (as ISO text) are
// made from the same instants.
struct Tokens {
    QString access;
    QString refresh;
    QDateTime accessExpires;
    QDateTime refreshExpires;
};

// Stores both tokens in one row, so revoking by either of them ends the pair. The insert does not
// name the revoked column, so it takes the table's default.
Tokens issueTokens(StandInCloud &cloud, const QString &userId) {
    Tokens t{randomToken(), randomToken(), cloud.now().addSecs(cloud.accessTokenSeconds()),
             cloud.now().addSecs(cloud.refreshTokenSeconds())};
    auto st = cloud.db().prepare("INSERT INTO tokens (access_token, refresh_token, user_id, access_expires_at, "
                                 "refresh_expires_at) VALUES (?, ?, ?, ?, ?)");
    st.bind(1, t.access).bind(2, t.refresh).bind(3, userId);
    // Stored as whole seconds since the epoch, so the queries can compare expiry as plain
    // integers.
    st.bind(4, static_cast<std::int64_t>(t.accessExpires.toSecsSinceEpoch()));
    st.bind(5, static_cast<std::int64_t>(t.refreshExpires.toSecsSinceEpoch()));
    st.step();
    return t;
}

Json authJson(const Tokens &t) {
    Json a = Json::object();
    a["access_token"] = s(t.access);
    a["token_type"] = "Bearer";
    a["expires_at"] = s(t.accessExpires.toString(Qt::ISODate));
    a["refresh_token"] = s(t.refresh);
    a["refresh_expires_at"] = s(t.refreshExpires.toString(Qt::ISODate));
    return a;
}

} // namespace

namespace authroutes {

// Digits of any script to ASCII, separators dropped.
QString normalizePhone(QString phone) {
    // For example "۰۹۱۲ ۳۴۵-۶۷۸۹" becomes "09123456789". Spaces and hyphens are dropped anywhere
    // in the text; other signs, such as a leading plus, stay.
    phone = common::toAsciiDigits(std::move(phone));
    phone.remove(u' ');
    phone.remove(u'-');
    return phone.trimmed();
}

// Text that does not parse and JSON that is not an object both end as an empty object, so the
// handlers can look up fields without checking the shape first.
Json body(const HttpRequest &r) {
    try {
        auto j = common::json::parseStrict(r.body);
        return j.is_object() ? j : Json::object();
    } catch (const std::exception &) {
        return Json::object();
    }
}

// The account part of a session answer: user, vendor, roles and settings.
Json accountJson(StandInCloud &cloud, const QString &userId) {
    QString vendorId;
    Json data = Json::object();
    data["user"] = userJson(cloud, userId, &vendorId);
    data["vendor"] = vendorJson(cloud, vendorId);
    data["employee"] = nullptr;
    data["branch_id"] = nullptr;
    // These values describe an owner and hold unless a staff row is found below, which replaces
    // the role, permissions, branch and level.
    data["roles"] = Json::array({"owner"});
    data["permissions"] = Json::array();
    data["highest_role_level"] = 100;
    // Staff answer as employees of their branches, with their permissions.
    auto staff = cloud.db().prepare("SELECT role, branch_ids, permissions FROM staff WHERE user_id = ?");
    staff.bind(1, userId);
    if (staff.step()) {
        // Json::parse throws on malformed text, so branch_ids and permissions must be stored as
        // valid JSON.
        const Json branches = Json::parse(staff.get<QString>(1).toStdString());
        Json employee = Json::object();
        employee["id"] = s(QStringLiteral("emp-") + userId);
        employee["user_id"] = s(userId);
        // The check keeps a null user null: indexing it by key here would turn it into an object.
        employee["first_name"] = data["user"].is_object() ? data["user"]["first_name"] : Json(nullptr);
        employee["last_name"] = data["user"].is_object() ? data["user"]["last_name"] : Json(nullptr);
        employee["role"] = s(staff.get<QString>(0));
        // The first assigned branch becomes the current one, so ["b1", "b2"] gives "b1", and an
        // empty list gives null.
        employee["branch_id"] = branches.empty() ? Json(nullptr) : branches[0];
        employee["assigned_branch_ids"] = branches;
        data["employee"] = employee;
        data["branch_id"] = employee["branch_id"];
        data["roles"] = Json::array({s(staff.get<QString>(0))});
        data["permissions"] = Json::parse(staff.get<QString>(2).toStdString());
        data["highest_role_level"] = 10;
    }
    // A vendor that has not finished its set-up is sent to the onboarding.
    const Json &vendor = data["vendor"];
    // Only the exact text "pending" asks for onboarding; a null vendor or a null status counts as
    // done. The order of the tests matters, because a null vendor cannot be looked into and
    // get<std::string> throws on a value that is not text.
    const bool done = !vendor.is_object() || !vendor["onboarding_status"].is_string() ||
                      vendor["onboarding_status"].get<std::string>() != "pending";
    data["onboarding_required"] = !done;
    data["onboarding_status"] = done ? "completed" : "pending";
    data["next_step"] = nullptr;
    // Points the client's live connection at this same process, with the key, port and socket URL
    // taken from the running cloud.
    Json realtime = Json::object();
    realtime["driver"] = "reverb";
    realtime["app_key"] = s(cloud.fake().appKey());
    realtime["host"] = "127.0.0.1";
    realtime["port"] = cloud.port();
    realtime["scheme"] = "http";
    realtime["ws_url"] = s(cloud.webSocketUrl().toString());
    data["realtime"] = realtime;
    return data;
}

// The match is on exact text, so callers pass the number through normalizePhone first.
std::optional<QString> userByPhone(StandInCloud &cloud, const QString &phone) {
    auto st = cloud.db().prepare("SELECT id FROM users WHERE phone_number = ?");
    st.bind(1, phone);
    if (!st.step()) return std::nullopt;
    return st.get<QString>(0);
}

Json fieldErrors(const char *fieldName, const QString &message) {
    Json e = Json::object();
    e[fieldName] = Json::array({s(message)});
    return e;
}

Json sessionJson(StandInCloud &cloud, const QString &userId) {
    Json data = Json::object();
    // Each call adds a new token row and leaves the user's earlier sessions as they are.
    data["auth"] = authJson(issueTokens(cloud, userId));
    const Json account = accountJson(cloud, userId);
    // The account's keys are copied to the top level beside "auth", so accountJson must not gain a
    // key of that name or it would overwrite the tokens.
    for (auto it = account.begin(); it != account.end(); ++it)
        data[it.key()] = it.value();
    return data;
}

std::optional<HttpResponse> refusePhone(StandInCloud &cloud, const QString &phone) {
    QString message;
    if (phone.isEmpty())
        message = QStringLiteral("شماره موبایل الزامی است.");
    else if (!userByPhone(cloud, phone))
        message = QStringLiteral("کاربری با این شماره یافت نشد.");
    else
        return std::nullopt;
    // The same message goes out twice, as the answer's general message and under the phone_number
    // field.
    return StandInCloud::error(422, message, fieldErrors("phone_number", message));
}

} // namespace authroutes

void installAuthRoutes(StandInCloud &cloud) {
    using namespace authroutes;
    FakeCloud &f = cloud.fake();
    // The handlers capture this pointer and run after the function has returned, so the cloud must
    // outlive them.
    StandInCloud *c = &cloud;

    f.answerWith("POST", "/v1/vendor/otp/request", [c](const HttpRequest &r) {
        const QString phone = normalizePhone(lenient::textFormOr(body(r), "phone_number"));
        if (auto refused = refusePhone(*c, phone)) return *refused;
        // The upper bound is exclusive, so codes run from 10000 to 99999 and have five digits with
        // no leading zero.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000, 100000));
        auto st = c->db().prepare("INSERT OR REPLACE INTO otp_codes (phone_number, code, expires_at) VALUES (?, ?, ?)");
        st.bind(1, phone).bind(2, code).bind(3, static_cast<std::int64_t>(c->now().addSecs(300).toSecsSinceEpoch()));
        st.step();
        // The answer does not contain the code; this line is where it can be read.
        c->say(QStringLiteral("[StandInCloud] one-time code for %1: %2").arg(phone, code));
        Json data = Json::object();
        // Must agree with the 300 seconds added to expires_at above.
        data["expires_in"] = 300;
        data["resend_in"] = 60;
        return StandInCloud::ok(data, QStringLiteral("کد تایید ارسال شد."));
    });

    f.answerWith("POST", "/v1/vendor/otp/verify", [c](const HttpRequest &r) {
        const Json b = body(r);
        const QString phone = normalizePhone(lenient::textFormOr(b, "phone_number"));
        // The code gets the same clean-up as the phone number, so one typed in Persian digits
        // matches the ASCII digits stored.
        const QString code = normalizePhone(lenient::textFormOr(b, "code"));
        auto st = c->db().prepare("SELECT code, expires_at FROM otp_codes WHERE phone_number = ?");
        st.bind(1, phone);
        const QString wrong = QStringLiteral("کد وارد شده صحیح نیست یا منقضی شده است.");
        // The row is stepped to before its columns are read. An unknown number, a wrong code and
        // an expired one share one answer. A code that expires at second 1300 is still accepted at
        // 1300 and refused at 1301.
        if (!st.step() || st.get<QString>(0) != code ||
            st.get<std::int64_t>(1) < static_cast<std::int64_t>(c->now().toSecsSinceEpoch()))
            return StandInCloud::error(422, wrong, fieldErrors("code", wrong));
        // The code is used up before the session is made, so it signs in once.
        auto del = c->db().prepare("DELETE FROM otp_codes WHERE phone_number = ?");
        del.bind(1, phone);
        del.step();
        const auto user = userByPhone(*c, phone);
        if (!user) return StandInCloud::error(422, wrong, fieldErrors("code", wrong));
        c->say(QStringLiteral("[StandInCloud] %1 signed in with a one-time code").arg(phone));
        return StandInCloud::ok(sessionJson(*c, *user));
    });

    f.answerWith("POST", "/v1/vendor/signin", [c](const HttpRequest &r) {
        const Json b = body(r);
        const QString identifier = normalizePhone(lenient::textFormOr(b, "identifier"));
        // ?1 stands in three places, so one bind compares the identifier with phone number,
        // username and email alike.
        auto st = c->db().prepare(
            "SELECT id FROM users WHERE (phone_number = ?1 OR username = ?1 OR email = ?1) AND password = ?2");
        st.bind(1, identifier).bind(2, lenient::textFormOr(b, "password"));
        if (!st.step()) return StandInCloud::error(422, QStringLiteral("نام کاربری یا رمز عبور اشتباه است."));
        return StandInCloud::ok(sessionJson(*c, st.get<QString>(0)));
    });

    // Always refuses: a user row carries a single vendor_id, so the session already names its
    // vendor.
    f.answerWith("POST", "/v1/vendor/select-vendor", [](const HttpRequest &) {
        return StandInCloud::error(422, QStringLiteral("انتخاب مجموعه لازم نیست."));
    });

    f.answerWith("POST", "/v1/vendor/refresh", [c](const HttpRequest &r) {
        const QString refresh = lenient::textFormOr(body(r), "refresh_token");
        auto st = c->db().prepare(
            "SELECT user_id FROM tokens WHERE refresh_token = ? AND revoked = 0 AND refresh_expires_at > ?");
        st.bind(1, refresh).bind(2, static_cast<std::int64_t>(c->now().toSecsSinceEpoch()));
        // An empty token is refused before the query runs. Unknown, revoked and expired tokens
        // find no row and get the same 401.
        if (refresh.isEmpty() || !st.step()) return StandInCloud::error(401, QStringLiteral("نشست منقضی شده است."));
        const QString user = st.get<QString>(0);
        // The old row is revoked before the new pair is issued, so a refresh token works once.
        auto revoke = c->db().prepare("UPDATE tokens SET revoked = 1 WHERE refresh_token = ?");
        revoke.bind(1, refresh);
        revoke.step();
        // Like the cloud, a refresh answers with the new tokens only.
        Json data = Json::object();
        data["auth"] = authJson(issueTokens(*c, user));
        return StandInCloud::ok(data);
    });

    f.answerWith("GET", "/v1/vendor/me", [c](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        return StandInCloud::ok(accountJson(*c, *user));
    });

    f.answerWith("POST", "/v1/vendor/signout", [c](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        // A row holds both tokens, so either one is enough to find the session.
        auto st = c->db().prepare("UPDATE tokens SET revoked = 1 WHERE refresh_token = ? OR access_token = ?");
        // Skips the 7 characters of "Bearer " to leave the bare token.
        QString access = QString::fromUtf8(r.header("authorization")).mid(7).trimmed();
        st.bind(1, lenient::textFormOr(body(r), "refresh_token")).bind(2, access);
        st.step();
        return StandInCloud::ok(nullptr, QStringLiteral("خروج انجام شد."));
    });
}

} // namespace qiro::testkit

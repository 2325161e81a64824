/*
 * Turns account replies into session records, writes and reads the session's own JSON form, and
 * answers questions about expiry, names and roles. AuthSession::fromApi reads a cloud reply,
 * filling some gaps from a fallback session, while toJson and fromJson form a round trip of their
 * own. Both paths share the readers of the nested user, vendor, employee and realtime records, so
 * those must understand the cloud's keys as well as the ones their own toJson writes. Expiry times
 * stay as the text received and are parsed at each check against a time the caller passes in.
 */
#include "features/auth/domain/auth_session.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include "shared/utils/url_utils.h"

#include <QRegularExpression>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace jsonread {

// Accepts the forms a flag may arrive in: true, a number other than zero, or exactly "true" or
// "1". Null, lists, objects and other texts, "True" and "yes" among them, are false.
bool boolValue(const Json &value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<qint64>() != 0;
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) {
        const auto s = value.get<std::string>();
        return s == "true" || s == "1";
    }
    return false;
}

// An entry without a text form becomes the text "null" instead of being dropped, so the result is
// as long as the list. A value that is no list gives an empty one.
QStringList asStringList(const Json &value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const auto &e : value)
        out << lenient::textFormValue(e).value_or(QStringLiteral("null"));
    return out;
}

} // namespace jsonread

using namespace jsonread;

namespace {

// Absent becomes JSON null, so the toJson methods write a fixed set of keys.
Json opt(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(); }

// Ids of a list: a map's "id", a text itself, null or a map without id nothing.
void addIds(const Json &list, QStringList &out) {
    if (!list.is_array()) return;
    for (const auto &e : list) {
        if (e.is_null()) continue;
        if (e.is_object()) {
            if (auto id = lenient::textForm(e, "id")) out << *id;
            continue;
        }
        // The dereference relies on null having been skipped above.
        out << *lenient::textFormValue(e);
    }
}

Json stringList(const QStringList &list) {
    Json out = Json::array();
    for (const auto &s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

// Looks for the avatar first, then reads the plain fields. Several fields are accepted in both
// snake_case and camelCase.
AuthUser AuthUser::fromJson(const Json &json) {
    AuthUser u;
    const Json &profileValue = lenient::at(json, "profile");
    const std::optional<Json> profile = profileValue.is_object() ? std::optional<Json>(profileValue) : std::nullopt;

    std::optional<QString> avatar;
    if (profile) {
        // Order of the avatar sources: the profile's own address if not empty, then the profile's
        // media, then the top-level "avatar_url".
        if (auto a = lenient::textForm(*profile, "avatar_url"); a && !a->isEmpty()) {
            avatar = a;
        } else if (const Json &media = lenient::at(*profile, "media"); media.is_array()) {
            const Json *chosen = nullptr;
            const Json *firstAvatar = nullptr;
            // The first avatar entry of variant thumbnail or medium wins and ends the search. With
            // original, medium, thumbnail in that order, medium is taken; with only an original,
            // that one is.
            for (const auto &e : media) {
                if (!e.is_object()) continue;
                const auto type = lenient::textForm(e, "type").value_or(QString());
                if (type != QLatin1String("profile_avatar") && type != QLatin1String("avatar")) continue;
                if (!firstAvatar) firstAvatar = &e;
                const auto variant = lenient::textForm(e, "variant").value_or(QString());
                if (variant == QLatin1String("thumbnail") || variant == QLatin1String("medium")) {
                    chosen = &e;
                    break;
                }
            }
            if (!chosen) chosen = firstAvatar;
            // No entry is marked as an avatar: the first of the list is used, if it is an object.
            if (!chosen && !media.empty() && media.front().is_object()) chosen = &media.front();
            if (chosen) avatar = lenient::textForm(*chosen, "file_url");
        }
    }
    // This is also the source when reading back what toJson wrote, since that has a top-level
    // address and no profile.
    if ((!avatar || avatar->isEmpty()) && lenient::listed(json, "avatar_url"))
        avatar = lenient::textForm(json, "avatar_url");

    u.id = lenient::textForm(json, "id");
    u.firstName = lenient::textForm(json, {"first_name", "firstName"});
    // The profile fills in a name only where the user record has none; a name found at the top
    // level is not replaced.
    if (!u.firstName && profile) u.firstName = lenient::textForm(*profile, {"first_name", "firstName"});
    u.lastName = lenient::textForm(json, {"last_name", "lastName"});
    if (!u.lastName && profile) u.lastName = lenient::textForm(*profile, {"last_name", "lastName"});
    u.username = lenient::textForm(json, "username");
    u.phoneNumber = lenient::textForm(json, {"phone_number", "phoneNumber"});
    u.email = lenient::textForm(json, "email");
    // A user read back from toJson passes here a second time, with the result of the first pass as
    // input.
    u.avatarUrl = UrlUtils::getFullUrl(avatar);
    // A null "is_active" counts as missing and lets "isActive" decide. There a null means unknown,
    // and with neither key the field keeps its default.
    if (!lenient::at(json, "is_active").is_null()) {
        u.isActive = boolValue(lenient::at(json, "is_active"));
    } else if (lenient::listed(json, "isActive")) {
        const Json &v = lenient::at(json, "isActive");
        u.isActive = v.is_null() ? std::nullopt : std::optional<bool>(boolValue(v));
    }
    // Here the presence of the key decides, not its value: a null "must_change_password" reads as
    // false, and the camelCase key is not consulted.
    u.mustChangePassword = lenient::listed(json, "must_change_password")
                               ? boolValue(lenient::at(json, "must_change_password"))
                               : boolValue(lenient::at(json, "mustChangePassword"));
    u.bannedAt = lenient::textForm(json, {"banned_at", "bannedAt"});
    return u;
}

// Uses the snake_case keys that fromJson reads; a renamed key must change in both.
Json AuthUser::toJson() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["first_name"] = opt(firstName);
    j["last_name"] = opt(lastName);
    j["username"] = opt(username);
    j["phone_number"] = opt(phoneNumber);
    j["email"] = opt(email);
    j["avatar_url"] = opt(avatarUrl);
    j["is_active"] = isActive ? Json(*isActive) : Json();
    j["must_change_password"] = mustChangePassword;
    j["banned_at"] = opt(bannedAt);
    return j;
}

VendorInfo VendorInfo::fromJson(const Json &json) {
    VendorInfo v;
    v.id = lenient::textForm(json, "id");
    v.name = lenient::textForm(json, "name");
    v.companyName = lenient::textForm(json, {"company_name", "companyName"});
    v.taxId = lenient::textForm(json, {"tax_id", "taxId"});
    v.status = lenient::textForm(json, "status");
    v.onboardingStatus = lenient::textForm(json, {"onboarding_status", "onboardingStatus"});
    v.ownerUserId = lenient::textForm(json, {"owner_user_id", "ownerUserId"});
    v.createdAt = lenient::textForm(json, {"created_at", "createdAt"});
    return v;
}

Json VendorInfo::toJson() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["name"] = opt(name);
    j["company_name"] = opt(companyName);
    j["tax_id"] = opt(taxId);
    j["status"] = opt(status);
    j["onboarding_status"] = opt(onboardingStatus);
    j["owner_user_id"] = opt(ownerUserId);
    j["created_at"] = opt(createdAt);
    return j;
}

// The two arguments differ: the company name is always replaced, even by nothing, while an absent
// tax id keeps the old one. copyWith("A", nullopt) changes only the name.
VendorInfo VendorInfo::copyWith(std::optional<QString> company, std::optional<QString> tax) const {
    VendorInfo v = *this;
    v.companyName = std::move(company);
    if (tax) v.taxId = std::move(tax);
    return v;
}

EmployeeInfo EmployeeInfo::fromJson(const Json &json) {
    EmployeeInfo e;
    // "branch_ids" is read only when "assigned_branch_ids" is missing or null; an empty list there
    // counts as an answer.
    const Json *assigned = &lenient::at(json, "assigned_branch_ids");
    if (assigned->is_null()) assigned = &lenient::at(json, "branch_ids");
    if (assigned->is_array()) {
        for (const auto &x : *assigned)
            if (!x.is_null()) e.assignedBranchIds << *lenient::textFormValue(x);
    }
    // Branches given as records are added to the plain ids. With ids ["a"], a record with id "b"
    // and "branch_id" "a", the result is a, b.
    addIds(lenient::at(json, "assigned_branches"), e.assignedBranchIds);
    if (lenient::listed(json, "branch_id")) {
        // The employee's own branch joins the assigned ones unless it is already among them.
        if (auto b = lenient::textForm(json, "branch_id"); b && !e.assignedBranchIds.contains(*b))
            e.assignedBranchIds << *b;
    }
    const Json &venues = lenient::at(json, "assigned_venues");
    // Either key may hold records or plain ids, as addIds takes both.
    addIds(venues.is_null() ? lenient::at(json, "assigned_venue_ids") : venues, e.assignedVenueIds);
    e.id = lenient::textForm(json, "id");
    e.branchId = lenient::textForm(json, "branch_id");
    return e;
}

Json EmployeeInfo::toJson() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["branch_id"] = opt(branchId);
    j["assigned_branch_ids"] = stringList(assignedBranchIds);
    j["assigned_venue_ids"] = stringList(assignedVenueIds);
    return j;
}

RealtimeConfig RealtimeConfig::fromJson(const Json &json) {
    RealtimeConfig r;
    r.driver = lenient::textForm(json, "driver");
    r.appKey = lenient::textForm(json, {"app_key", "appKey"});
    r.host = lenient::textForm(json, "host");
    // A port written as text is accepted like a number.
    r.port = lenient::integer(json, "port", lenient::NumericText::accepted);
    r.scheme = lenient::textForm(json, "scheme");
    r.wsUrl = lenient::textForm(json, {"ws_url", "wsUrl"});
    return r;
}

// "appKey" and "wsUrl" are written in camelCase; fromJson takes that spelling beside the cloud's.
Json RealtimeConfig::toJson() const {
    Json j = Json::object();
    j["driver"] = opt(driver);
    j["appKey"] = opt(appKey);
    j["host"] = opt(host);
    j["port"] = port ? Json(*port) : Json();
    j["scheme"] = opt(scheme);
    j["wsUrl"] = opt(wsUrl);
    return j;
}

OtpRequestResponse OtpRequestResponse::fromJson(const Json &json) {
    OtpRequestResponse r;
    // Out of range reads as absent, like another type.
    if (const Json &e = lenient::at(json, "expires_in"); e.is_number_integer())
        r.expiresIn = common::json::checkedNumber<int>(e).value_or(r.expiresIn);
    if (const Json &s = lenient::at(json, "resend_in"); s.is_number_integer())
        r.resendIn = common::json::checkedNumber<int>(s).value_or(r.resendIn);
    return r;
}

AuthSession AuthSession::fromApi(const Json &reply, const std::optional<AuthSession> &fallback) {
    // The readers take a reply or an "auth" that is no object as one without members.
    const Json &auth = lenient::at(reply, "auth");
    AuthSession s;
    // Each token field is looked up on its own: in "auth", then at the top of the reply, then in
    // the fallback. A refresh reply with just a new access token thus keeps the earlier refresh
    // token.
    const auto token = [&](std::string_view key, const std::optional<QString> &fb) {
        if (auto t = lenient::textForm(auth, key)) return t;
        if (auto t = lenient::textForm(reply, key)) return t;
        return fb;
    };
    s.accessToken = token("access_token", fallback ? fallback->accessToken : std::nullopt);
    s.tokenType = token("token_type", fallback ? fallback->tokenType : std::nullopt);
    s.expiresAt = token("expires_at", fallback ? fallback->expiresAt : std::nullopt);
    s.refreshToken = token("refresh_token", fallback ? fallback->refreshToken : std::nullopt);
    s.refreshExpiresAt = token("refresh_expires_at", fallback ? fallback->refreshExpiresAt : std::nullopt);
    // Present, of whatever kind: a record, empty where it is no object.
    if (lenient::present(reply, "user")) s.user = AuthUser::fromJson(lenient::objectOr(reply, "user"));
    if (lenient::present(reply, "vendor")) s.vendor = VendorInfo::fromJson(lenient::objectOr(reply, "vendor"));
    if (lenient::present(reply, "employee")) s.employee = EmployeeInfo::fromJson(lenient::objectOr(reply, "employee"));
    // From here to the role level, as with user, vendor and employee above, only the reply counts.
    // A caller that wants to keep earlier values has to merge them itself.
    s.branchId = lenient::textForm(reply, "branch_id");
    s.roles = lenient::arrayOr(reply, "roles");
    s.permissions = asStringList(lenient::at(reply, "permissions"));
    s.highestRoleLevel = lenient::integer(reply, "highest_role_level", lenient::NumericText::accepted);
    // A listed key overrides the fallback even when its value is null, which reads as false.
    if (lenient::listed(reply, "onboarding_required"))
        s.onboardingRequired = boolValue(lenient::at(reply, "onboarding_required"));
    else
        s.onboardingRequired = fallback ? fallback->onboardingRequired : false;
    s.onboardingStatus = lenient::textForm(reply, "onboarding_status");
    if (!s.onboardingStatus && fallback) s.onboardingStatus = fallback->onboardingStatus;
    s.nextStep = lenient::textForm(reply, "next_step");
    if (!s.nextStep && fallback) s.nextStep = fallback->nextStep;
    // The realtime settings are taken over whole or not at all; single members are not mixed with
    // the fallback's.
    if (const Json &rt = lenient::at(reply, "realtime"); rt.is_object())
        s.realtimeConfig = RealtimeConfig::fromJson(rt);
    else if (fallback)
        s.realtimeConfig = fallback->realtimeConfig;
    return s;
}

// Reads the camelCase keys of toJson, not a cloud reply. A user, vendor or employee that is no
// object stays absent, where fromApi makes an empty record of it.
AuthSession AuthSession::fromJson(const Json &json) {
    AuthSession s;
    s.accessToken = lenient::textForm(json, "accessToken");
    s.tokenType = lenient::textForm(json, "tokenType");
    s.expiresAt = lenient::textForm(json, "expiresAt");
    s.refreshToken = lenient::textForm(json, "refreshToken");
    s.refreshExpiresAt = lenient::textForm(json, "refreshExpiresAt");
    if (const Json &u = lenient::at(json, "user"); u.is_object()) s.user = AuthUser::fromJson(u);
    if (const Json &v = lenient::at(json, "vendor"); v.is_object()) s.vendor = VendorInfo::fromJson(v);
    if (const Json &e = lenient::at(json, "employee"); e.is_object()) s.employee = EmployeeInfo::fromJson(e);
    s.branchId = lenient::textForm(json, "branchId");
    s.roles = lenient::arrayOr(json, "roles");
    s.permissions = asStringList(lenient::at(json, "permissions"));
    s.highestRoleLevel = lenient::integer(json, "highestRoleLevel", lenient::NumericText::accepted);
    s.onboardingRequired = boolValue(lenient::at(json, "onboardingRequired"));
    s.onboardingStatus = lenient::textForm(json, "onboardingStatus");
    s.nextStep = lenient::textForm(json, "nextStep");
    if (const Json &rt = lenient::at(json, "realtimeConfig"); rt.is_object())
        s.realtimeConfig = RealtimeConfig::fromJson(rt);
    return s;
}

// Counterpart of fromJson: a field added to one must be added to the other or it is lost in the
// round trip. Absent records are written as null, which fromJson reads as absent again.
Json AuthSession::toJson() const {
    Json j = Json::object();
    j["accessToken"] = opt(accessToken);
    j["tokenType"] = opt(tokenType);
    j["expiresAt"] = opt(expiresAt);
    j["refreshToken"] = opt(refreshToken);
    j["refreshExpiresAt"] = opt(refreshExpiresAt);
    j["user"] = user ? user->toJson() : Json();
    j["vendor"] = vendor ? vendor->toJson() : Json();
    j["employee"] = employee ? employee->toJson() : Json();
    j["branchId"] = opt(branchId);
    j["roles"] = roles;
    j["permissions"] = stringList(permissions);
    j["highestRoleLevel"] = highestRoleLevel ? Json(*highestRoleLevel) : Json();
    j["onboardingRequired"] = onboardingRequired;
    j["onboardingStatus"] = opt(onboardingStatus);
    j["nextStep"] = opt(nextStep);
    j["realtimeConfig"] = realtimeConfig ? realtimeConfig->toJson() : Json();
    return j;
}

std::optional<QDateTime> parseUtcDateTime(const std::optional<QString> &raw) {
    if (!raw || raw->trimmed().isEmpty()) return std::nullopt;
    QString t = raw->trimmed();
    // Turns "2024-05-01 10:00:00" into the ISO form with a T.
    if (t.contains(u' ') && !t.contains(u'T')) t.replace(t.indexOf(u' '), 1, u'T');
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d{2}(:?\\d{2})?)$"));
    // The match must lie after the T, because the end of a plain date looks like an offset: in
    // "2024-05-01" the pattern finds "-01". In "2024-05-01T10:00:00+03:30" it starts at 19, behind
    // the T at 10, and counts as a zone.
    const bool hasZone =
        zone.match(t).hasMatch() && t.indexOf(u'T') >= 0 && zone.match(t).capturedStart() > t.indexOf(u'T');
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) return std::nullopt;
    if (hasZone) return dt.toUTC();
    // Qt reads a time without a zone as local time. Keeping its date and clock but labelling them
    // UTC makes 10:00:00 mean 10:00 UTC on every PC, whatever its own zone.
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

// True from just after 75 seconds before the expiry: for 10:00:00, later than 09:58:45. A missing
// or unreadable expiry gives false, so it does not prompt a refresh by itself.
bool AuthSession::isAccessTokenExpiringSoon(const QDateTime &now) const {
    const auto at = parseUtcDateTime(expiresAt);
    if (!at) return false;
    return now > at->addSecs(-75);
}

// Has no margin: at the exact moment of expiry the token still counts as valid, and an unknown
// expiry counts as not expired.
bool AuthSession::isRefreshTokenExpired(const QDateTime &now) const {
    const auto at = parseUtcDateTime(refreshExpiresAt);
    if (!at) return false;
    return now > *at;
}

// First and last name, whichever are filled, joined by a space; then the phone number, the email
// and at last a general Persian word for a user.
QString AuthSession::userDisplayName() const {
    QStringList parts;
    if (user) {
        if (user->firstName && !user->firstName->isEmpty()) parts << *user->firstName;
        if (user->lastName && !user->lastName->isEmpty()) parts << *user->lastName;
    }
    const QString name = parts.join(u' ');
    if (!name.isEmpty()) return name;
    if (user && user->phoneNumber) return *user->phoneNumber;
    if (user && user->email) return *user->email;
    return QStringLiteral("کاربر");
}

// Ignores case and outer blanks, so " Owner " matches. An unknown code gives nothing, and the
// caller chooses what to show.
std::optional<QString> AuthSession::persianRoleName(const QString &code) {
    const QString c = code.trimmed().toLower();
    if (c == QLatin1String("owner")) return QStringLiteral("مالک");
    if (c == QLatin1String("admin")) return QStringLiteral("مدیر ارشد");
    if (c == QLatin1String("manager")) return QStringLiteral("سرپرست");
    if (c == QLatin1String("cashier")) return QStringLiteral("صندوقدار");
    if (c == QLatin1String("waiter")) return QStringLiteral("گارسون");
    if (c == QLatin1String("kitchen")) return QStringLiteral("آشپزخانه");
    return std::nullopt;
}

QString AuthSession::roleDisplayName() const {
    // Owner and admin read in Persian; any other role shows as the cloud wrote it.
    const QString owner = QStringLiteral("مالک");
    // Shorter than the word persianRoleName gives for the same code.
    const QString admin = QStringLiteral("مدیر");
    // An absent level equals neither number, so the decision then passes to the role list.
    if (highestRoleLevel == 100 || highestRoleLevel == 1) return owner;
    // The first role that yields a text decides, and later ones are not looked at. A record with
    // only a code other than owner or admin yields none: for a code "waiter" followed by a name
    // "Cashier" the result is "Cashier".
    for (const auto &r : roles) {
        if (r.is_object()) {
            const QString code = lenient::textForm(r, "code").value_or(QString()).trimmed().toLower();
            const QString name = lenient::textForm(r, "name").value_or(QString()).trimmed();
            const auto level = lenient::integer(r, "level", lenient::NumericText::accepted);
            if (code == QLatin1String("owner") || name.toLower() == QLatin1String("owner") || level == 100)
                return owner;
            if (code == QLatin1String("admin") || name.toLower() == QLatin1String("admin")) return admin;
            if (!name.isEmpty()) return name;
        } else if (r.is_string()) {
            const QString t = QString::fromStdString(r.get<std::string>()).trimmed();
            if (t.toLower() == QLatin1String("owner")) return owner;
            if (t.toLower() == QLatin1String("admin")) return admin;
            if (!t.isEmpty()) return t;
        }
    }
    // No role gave a text: a session with an employee record shows the word for staff, one without
    // it counts as the owner's.
    return employee ? QStringLiteral("کارمند") : owner;
}

} // namespace qiro::app

// The settings area's routes: the profile (name and picture), the business
// profile (a tax id the cloud checks), the credentials change behind a code
// printed on the console, and the account's sessions (this device and two
// others that can be ended). The picture and tax id live in their own table;
// ended sample sessions and pending codes are kept across restarts.

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/auth_route_helpers.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <map>
#include <set>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;
using namespace authroutes;
using common::json::Json;

namespace {

// State shared by the handlers below. Revoked sessions and codes are keyed by user id, while
// tokens are keyed by the token itself, because the credentials route receives only the token and
// must find the user from it.
struct SettingsStore {
    std::map<QString, std::set<QString>> revoked;         // user -> ended sample sessions
    std::map<QString, std::pair<QString, qint64>> codes;  // user -> code, expiry (epoch seconds)
    std::map<QString, std::pair<QString, qint64>> tokens; // one-time token -> user, expiry
};

// A made-up session shown beside the real one. A null deviceName is sent as JSON null, and
// minutesAgo sets how far before the cloud's clock the last use is reported.
struct SampleSession {
    const char *id;
    const char *deviceName;
    const char *platform;
    const char *userAgent;
    int minutesAgo;
};

// Each id must start with "ses-sample": the DELETE route uses that prefix to tell an already ended
// sample from the current session, whose id is "ses-" and a row number.
const SampleSession kSampleSessions[] = {
    {"ses-sample-android", "Galaxy A54", "android", "QiroVendor/1.4.0+12 (Android 14; Galaxy A54)", 2},
    {"ses-sample-web", nullptr, "web", "Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0", 3 * 60},
};

// The upper bound is excluded, so the result runs from 10000 to 99999 and has five digits without
// any zero padding.
QString settingsRandomDigits() { return QString::number(QRandomGenerator::system()->bounded(10000, 100000)); }

// Fills 24 bytes as six 32-bit words and writes them as 48 hex characters. The byte count must
// stay a multiple of four, or the division would leave the last bytes uninitialized.
QString settingsRandomToken() {
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

// Gives nothing both for an unknown user and for a user whose phone number is NULL, so the caller
// needs just one fallback.
std::optional<QString> phoneOf(StandInCloud &cloud, const QString &userId) {
    auto st = cloud.db().prepare("SELECT phone_number FROM users WHERE id = ?");
    st.bind(1, userId);
    if (!st.step() || st.isNull(0)) return std::nullopt;
    return st.get<QString>(0);
}

QString vendorIdOf(StandInCloud &cloud, const QString &userId) {
    auto st = cloud.db().prepare("SELECT vendor_id FROM users WHERE id = ?");
    st.bind(1, userId);
    return st.step() ? st.get<QString>(0) : QString();
}

// Writes one column of the owner's row and leaves the others as they are. The owner is a user id
// for the picture and a vendor id for the tax id, so both kinds of row share this table.
void setExtra(StandInCloud &cloud, const QString &owner, const char *column, const std::optional<QString> &value) {
    // The UPDATE below changes nothing when the row is missing, so an empty row is put in first.
    // For an owner who already has one, the primary key makes this insert do nothing.
    auto ins = cloud.db().prepare("INSERT OR IGNORE INTO profile_extras (owner_id) VALUES (?)");
    ins.bind(1, owner);
    ins.step();
    // `column` is one of this file's own names, never outside input.
    const std::string sql = std::string("UPDATE profile_extras SET ") + column + " = ? WHERE owner_id = ?";
    auto st = cloud.db().prepare(sql.c_str());
    // No value stores NULL, which is how a picture or tax id is removed.
    if (value)
        st.bind(1, *value);
    else
        st.bind(1, nullptr);
    st.bind(2, owner);
    st.step();
}

// Counts back from the cloud's own clock, not the system's, so the times agree with the expiries
// set here. With 180 minutes, a clock at 12:00 gives 09:00.
Json isoMinutesAgo(StandInCloud &cloud, int minutes) {
    return s(cloud.now().addSecs(-60LL * minutes).toString(Qt::ISODate));
}

} // namespace

// Creates the table and the shared store, registers how that store is saved and restored, then
// adds the routes. The handlers keep plain pointers to the cloud and the store, so both must
// outlive them.
void installSettingsRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    cloud.db().exec("CREATE TABLE IF NOT EXISTS profile_extras (owner_id TEXT PRIMARY KEY, avatar_url TEXT, "
                    "tax_id TEXT)");
    auto store = std::make_shared<SettingsStore>();
    // The handlers hold only the raw pointer taken below, so the cloud shares ownership; otherwise
    // the store would be destroyed when this function returns.
    cloud.keepAlive(store);
    SettingsStore *st = store.get();
    keepStateInDatabase(
        cloud, QStringLiteral("settings_routes"),
        [st] {
            // JSON has no set type, so each user's ended ids are written as an array. One user
            // with one ended session becomes {"u1": ["ses-sample-web"]}.
            Json revoked = Json::object();
            for (const auto &[user, ids] : st->revoked) {
                Json list = Json::array();
                for (const auto &id : ids)
                    list.push_back(s(id));
                revoked[s(user)] = std::move(list);
            }
            Json codes = Json::object();
            for (const auto &[user, code] : st->codes)
                codes[s(user)] = {{"code", s(code.first)}, {"expires_at", code.second}};
            // Tokens are left out, so a restart drops them and the user has to verify a new code.
            // The key names must match those read in the restoring function below.
            return Json{{"revoked_sessions", revoked}, {"credential_codes", codes}};
        },
        [st](const Json &saved) {
            // The default objects let saved state that lacks either key load as having no entries.
            // Inserting into a set also makes repeated ids harmless.
            const Json revoked = saved.value("revoked_sessions", Json::object());
            for (const auto &[user, ids] : revoked.items())
                for (const auto &id : ids)
                    st->revoked[QString::fromStdString(user)].insert(QString::fromStdString(id.get<std::string>()));
            const Json codes = saved.value("credential_codes", Json::object());
            for (const auto &[user, code] : codes.items())
                st->codes[QString::fromStdString(user)] = {QString::fromStdString(code.value("code", std::string())),
                                                           code.value("expires_at", qint64(0))};
        });

    f.answerWith("PUT", "/v1/vendor/profile", [c](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        const Json b = body(r);
        // Trimming comes before the check, so a first name made only of spaces is refused like a
        // missing one.
        const QString first = lenient::textFormOr(b, "first_name").trimmed();
        if (first.isEmpty())
            return StandInCloud::error(422, QStringLiteral("نام الزامی است."),
                                       fieldErrors("first_name", QStringLiteral("نام الزامی است.")));
        const QString last = lenient::textFormOr(b, "last_name").trimmed();
        auto upd = c->db().prepare("UPDATE users SET first_name = ?, last_name = ? WHERE id = ?");
        upd.bind(1, first);
        // An empty or absent last name is stored as NULL, which means that leaving the field out
        // of the request clears the saved name.
        if (last.isEmpty())
            upd.bind(2, nullptr);
        else
            upd.bind(2, last);
        upd.bind(3, *user);
        upd.step();
        // A staged upload wins over remove_avatar when both are sent. With neither, the picture
        // stays as it was.
        const QString staged = lenient::textFormOr(b, "avatar_staged_upload_id");
        if (!staged.isEmpty()) {
            // The id must belong to a stored media file before it becomes part of the picture's
            // path, so an unknown id is answered with 422 and no path is written.
            auto media = c->db().prepare("SELECT 1 FROM media_files WHERE id = ?");
            media.bind(1, staged);
            if (!media.step())
                return StandInCloud::error(
                    422, QStringLiteral("تصویر بارگذاری نشده است."),
                    fieldErrors("avatar_staged_upload_id", QStringLiteral("تصویر بارگذاری نشده است.")));
            setExtra(*c, *user, "avatar_url", QStringLiteral("/stand-in-media/") + staged);
        } else if (b.value("remove_avatar", false)) {
            setExtra(*c, *user, "avatar_url", std::nullopt);
        }
        c->say(QStringLiteral("[StandInCloud] profile of %1 saved").arg(*user));
        return StandInCloud::ok(accountJson(*c, *user), QStringLiteral("پروفایل ذخیره شد."));
    });

    f.answerWith("PUT", "/v1/vendor/profile/business", [c](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        const Json b = body(r);
        const QString name = lenient::textFormOr(b, "company_name").trimmed();
        if (name.isEmpty())
            return StandInCloud::error(422, QStringLiteral("نام تجاری الزامی است."),
                                       fieldErrors("company_name", QStringLiteral("نام تجاری الزامی است.")));
        const QString tax = lenient::textFormOr(b, "tax_id").trimmed();
        // Takes 10 or 11 ASCII digits, so 1234567890 passes and 123456789 does not. An empty tax
        // id skips this check and clears the stored one.
        static const QRegularExpression taxShape(QStringLiteral("^[0-9]{10,11}$"));
        if (!tax.isEmpty() && !taxShape.match(tax).hasMatch()) {
            const QString message = QStringLiteral("شناسه اقتصادی باید ۱۰ یا ۱۱ رقم باشد.");
            return StandInCloud::error(422, message, fieldErrors("tax_id", message));
        }
        // The company name and tax id belong to the vendor, not to the user, so a change made by
        // one user applies to everyone under the same vendor.
        const QString vendor = vendorIdOf(*c, *user);
        auto upd = c->db().prepare("UPDATE vendors SET company_name = ? WHERE id = ?");
        upd.bind(1, name).bind(2, vendor);
        upd.step();
        setExtra(*c, vendor, "tax_id", tax.isEmpty() ? std::nullopt : std::optional<QString>(tax));
        return StandInCloud::ok(accountJson(*c, *user),
                                QStringLiteral("اطلاعات کسب‌وکار ذخیره شد."));
    });

    f.answerWith("POST", "/v1/vendor/profile/credentials-otp/request", [c, st](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        const QString code = settingsRandomDigits();
        // A new request overwrites the user's earlier code, so only the latest one can be
        // verified. The 300 seconds here and expires_in in the answer must be changed together.
        st->codes[*user] = {code, c->now().addSecs(300).toSecsSinceEpoch()};
        // The console is where the tester reads the code. A user without a phone number is named
        // by id instead.
        c->say(
            QStringLiteral("[StandInCloud] credentials code for %1: %2").arg(phoneOf(*c, *user).value_or(*user), code));
        return StandInCloud::ok(Json{{"expires_in", 300}, {"resend_in", 60}}, QStringLiteral("کد تایید ارسال شد."));
    });

    f.answerWith("POST", "/v1/vendor/profile/credentials-otp/verify", [c, st](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        const QString code = normalizePhone(lenient::textFormOr(body(r), "code"));
        const QString wrong = QStringLiteral("کد تایید نامعتبر است.");
        const auto it = st->codes.find(*user);
        // A missing, a different and an expired code get the same answer. The expiry second itself
        // still counts: a code made at 1000 expires at 1300, passes at 1300 and fails at 1301.
        if (it == st->codes.end() || it->second.first != code || it->second.second < c->now().toSecsSinceEpoch())
            return StandInCloud::error(422, wrong, fieldErrors("code", wrong));
        // A code works once; from here on the token stands for the verified user, for ten minutes.
        st->codes.erase(it);
        const QString token = settingsRandomToken();
        st->tokens[token] = {*user, c->now().addSecs(600).toSecsSinceEpoch()};
        return StandInCloud::ok(Json{{"token", s(token)}});
    });

    f.answerWith("PUT", "/v1/vendor/profile/credentials", [c, st](const HttpRequest &r) {
        // The bearer value here is the one-time token from the verify route, not the session's
        // access token, so authenticatedUser is not used and the user comes from the token's
        // entry.
        const QByteArray header = r.header("authorization");
        const QString token = header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)).trimmed() : QString();
        const auto it = st->tokens.find(token);
        if (token.isEmpty() || it == st->tokens.end() || it->second.second < c->now().toSecsSinceEpoch())
            return StandInCloud::error(401, QStringLiteral("توکن تغییر مشخصات نامعتبر است."));
        // Copied, because the map entry it comes from is erased further down while the id is still
        // needed.
        const QString user = it->second.first;
        const Json b = body(r);
        const QString username = lenient::textFormOr(b, "username").trimmed();
        // The password is not trimmed, unlike the username, so spaces at its ends count as part of
        // it.
        const QString password = lenient::textFormOr(b, "password");
        if (username.isEmpty() && password.isEmpty())
            return StandInCloud::error(422, QStringLiteral("نام کاربری یا کلمه عبور لازم است."));
        // Either field may be sent alone; an empty one means that value stays unchanged.
        if (!username.isEmpty()) {
            static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
            if (!shape.match(username).hasMatch()) {
                const QString message = QStringLiteral("نام کاربری تنها شامل حروف انگلیسی، اعداد و زیرخط است.");
                return StandInCloud::error(422, message, fieldErrors("username", message));
            }
            // The user's own row is left out, so sending the current username again is not
            // reported as taken.
            auto taken = c->db().prepare("SELECT 1 FROM users WHERE username = ? AND id <> ?");
            taken.bind(1, username).bind(2, user);
            if (taken.step()) {
                const QString message = QStringLiteral("این نام کاربری قبلاً گرفته شده است.");
                return StandInCloud::error(422, message, fieldErrors("username", message));
            }
        }
        if (!password.isEmpty()) {
            if (password.size() < 8) {
                const QString message = QStringLiteral("کلمه عبور باید حداقل ۸ کاراکتر باشد.");
                return StandInCloud::error(422, message, fieldErrors("password", message));
            }
            if (password != lenient::textFormOr(b, "password_confirmation")) {
                const QString message = QStringLiteral("تاییدیه کلمه عبور مطابقت ندارد.");
                return StandInCloud::error(422, message, fieldErrors("password_confirmation", message));
            }
        }
        // The token is spent only after every check has passed, so a refused username or password
        // can be corrected and sent again with the same token. The updates also wait until here,
        // so a bad password can't leave a changed username behind.
        st->tokens.erase(it);
        if (!username.isEmpty()) {
            auto upd = c->db().prepare("UPDATE users SET username = ? WHERE id = ?");
            upd.bind(1, username).bind(2, user);
            upd.step();
        }
        if (!password.isEmpty()) {
            auto upd = c->db().prepare("UPDATE users SET password = ? WHERE id = ?");
            upd.bind(1, password).bind(2, user);
            upd.step();
        }
        c->say(QStringLiteral("[StandInCloud] sign-in details of %1 changed").arg(user));
        return StandInCloud::ok(nullptr, QStringLiteral("مشخصات ورود به‌روزرسانی شد."));
    });

    // Lists the calling session first, then the sample sessions this user has not ended.
    f.answerWith("GET", "/v1/vendor/profile/sessions", [c, st](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        const QString access = QString::fromUtf8(r.header("authorization")).mid(7).trimmed();
        // The current session's id is built from the row number of its access token, so row 12
        // gives "ses-12". The number 7 above is the length of "Bearer ".
        auto row = c->db().prepare("SELECT rowid FROM tokens WHERE access_token = ?");
        row.bind(1, access);
        const QString currentId = row.step() ? QStringLiteral("ses-%1").arg(row.get<std::int64_t>(0)) : QString();
        Json list = Json::array();
        list.push_back({{"id", s(currentId)},
                        {"device_id", nullptr},
                        {"device_name", nullptr},
                        {"platform", "linux"},
                        {"user_agent", s(QString::fromUtf8(r.header("user-agent")))},
                        {"is_current", true},
                        {"last_used_at", isoMinutesAgo(*c, 0)},
                        {"created_at", isoMinutesAgo(*c, 30)},
                        {"expires_at", nullptr}});
        // Indexing creates an empty set for a user who has ended nothing, so the reference is
        // valid in that case too.
        const auto &revoked = st->revoked[*user];
        for (const SampleSession &sample : kSampleSessions) {
            if (revoked.count(QString::fromLatin1(sample.id))) continue;
            list.push_back({{"id", sample.id},
                            {"device_id", nullptr},
                            {"device_name", sample.deviceName ? Json(sample.deviceName) : Json()},
                            {"platform", sample.platform},
                            {"user_agent", sample.userAgent},
                            {"is_current", false},
                            {"last_used_at", isoMinutesAgo(*c, sample.minutesAgo)},
                            {"created_at", isoMinutesAgo(*c, 60 * 24 * 3)},
                            {"expires_at", nullptr}});
        }
        return StandInCloud::ok(list);
    });

    f.answerWith("DELETE", "/v1/vendor/profile/sessions/{id}", [c, st](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        // Only a sample that is still open can be ended here. A second DELETE for the same one
        // finds it in the set, falls through both checks and gets 404.
        for (const SampleSession &sample : kSampleSessions)
            if (id == QLatin1String(sample.id) && !st->revoked[*user].count(id)) {
                st->revoked[*user].insert(id);
                c->say(QStringLiteral("[StandInCloud] session %1 ended").arg(id));
                return StandInCloud::ok(nullptr, QStringLiteral("نشست خاتمه یافت."));
            }
        // Sample ids also start with "ses-", so they are excluded here. An id such as "ses-12"
        // gets 422, because the current device's session can't be ended through this route.
        if (id.startsWith(QLatin1String("ses-")) && !id.startsWith(QLatin1String("ses-sample")))
            return StandInCloud::error(
                422, QStringLiteral("نشست همین دستگاه را نمی‌توان از اینجا بست."));
        return notFound();
    });

    // Marks the samples as ended for this user only and leaves the calling session alone.
    // Repeating the call succeeds again, since inserting an id already in the set changes nothing.
    f.answerWith("POST", "/v1/vendor/profile/sessions/revoke-others", [c, st](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        for (const SampleSession &sample : kSampleSessions)
            st->revoked[*user].insert(QString::fromLatin1(sample.id));
        return StandInCloud::ok(nullptr, QStringLiteral("سایر نشست‌ها خاتمه یافتند."));
    });
}

} // namespace qiro::testkit

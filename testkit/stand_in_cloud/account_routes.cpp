#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/auth_route_helpers.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QRandomGenerator>

#include <set>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;
using namespace authroutes;

namespace {

constexpr int kResetCodeSeconds = 600;
// Wrong guesses a recovery code survives; then it is dropped and a new one is needed.
constexpr int kResetAttempts = 5;

const char *kAccountSchema = R"SQL(
CREATE TABLE IF NOT EXISTS password_resets (phone_number TEXT PRIMARY KEY, code TEXT NOT NULL,
  expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0);
INSERT OR IGNORE INTO vendors VALUES ('ven-0100', 'مجموعه جدید', NULL, 'active', 'pending', 'usr-0100',
  '2026-12-01T09:00:00Z');
INSERT OR IGNORE INTO users VALUES ('usr-0100', NULL, NULL, '09130000000', NULL, NULL, 'qiro-new-1234', 'ven-0100');
)SQL";

QString newAccountId(const char *prefix) {
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
}

void addError(Json &errors, const std::string &key, const QString &message) { errors[key] = Json::array({s(message)}); }

HttpResponse validationFailed(const Json &errors) {
    QString first = QStringLiteral("اطلاعات وارد شده معتبر نیست.");
    for (auto it = errors.begin(); it != errors.end(); ++it) {
        first = QString::fromStdString(it.value()[0].get<std::string>());
        break;
    }
    return StandInCloud::error(422, first, errors);
}

void installPasswordReset(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;

    f.answerWith("POST", "/v1/vendor/forgot-password", [c](const HttpRequest &r) {
        const QString phone = normalizePhone(lenient::textFormOr(body(r), "phone_number"));
        if (auto refused = refusePhone(*c, phone)) return *refused;
        const QString code = QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
        auto st = c->db().prepare(
            "INSERT OR REPLACE INTO password_resets (phone_number, code, expires_at, attempts) VALUES (?, ?, ?, 0)");
        st.bind(1, phone).bind(2, code);
        st.bind(3, static_cast<std::int64_t>(c->now().addSecs(kResetCodeSeconds).toSecsSinceEpoch()));
        st.step();
        c->say(QStringLiteral("[StandInCloud] password recovery code for %1: %2").arg(phone, code));
        return StandInCloud::ok(nullptr, QStringLiteral("کد بازیابی ارسال شد."));
    });

    f.answerWith("POST", "/v1/vendor/reset-password", [c](const HttpRequest &r) {
        const Json b = body(r);
        const QString phone = normalizePhone(lenient::textFormOr(b, "phone_number"));
        const QString token = normalizePhone(lenient::textFormOr(b, "token"));
        const QString password = lenient::textFormOr(b, "password");
        const QString confirmation = lenient::textFormOr(b, "password_confirmation");
        Json errors = Json::object();
        if (phone.isEmpty()) addError(errors, "phone_number", QStringLiteral("شماره موبایل الزامی است."));
        if (token.isEmpty()) addError(errors, "token", QStringLiteral("کد بازیابی الزامی است."));
        if (password.size() < 8)
            addError(errors, "password", QStringLiteral("رمز عبور باید حداقل ۸ کاراکتر باشد."));
        else if (password != confirmation)
            addError(errors, "password_confirmation", QStringLiteral("تکرار رمز عبور مطابقت ندارد."));
        if (!errors.empty()) return validationFailed(errors);

        const QString wrong = QStringLiteral("کد بازیابی نامعتبر یا منقضی شده است.");
        auto st = c->db().prepare("SELECT code, expires_at, attempts FROM password_resets WHERE phone_number = ?");
        st.bind(1, phone);
        if (!st.step()) return StandInCloud::error(422, wrong, fieldErrors("token", wrong));
        const bool expired = st.get<std::int64_t>(1) < static_cast<std::int64_t>(c->now().toSecsSinceEpoch());
        if (expired || st.get<QString>(0) != token) {
            auto bump =
                c->db().prepare(st.get<std::int64_t>(2) + 1 >= kResetAttempts || expired
                                    ? "DELETE FROM password_resets WHERE phone_number = ?"
                                    : "UPDATE password_resets SET attempts = attempts + 1 WHERE phone_number = ?");
            bump.bind(1, phone);
            bump.step();
            return StandInCloud::error(422, wrong, fieldErrors("token", wrong));
        }
        const auto user = userByPhone(*c, phone);
        if (!user) return StandInCloud::error(422, wrong, fieldErrors("token", wrong));
        auto set = c->db().prepare("UPDATE users SET password = ? WHERE id = ?");
        set.bind(1, password).bind(2, *user);
        set.step();
        auto del = c->db().prepare("DELETE FROM password_resets WHERE phone_number = ?");
        del.bind(1, phone);
        del.step();
        // Sessions signed in with the old password end.
        auto revoke = c->db().prepare("UPDATE tokens SET revoked = 1 WHERE user_id = ?");
        revoke.bind(1, *user);
        revoke.step();
        c->say(QStringLiteral("[StandInCloud] %1 set a new password").arg(phone));
        return StandInCloud::ok(nullptr, QStringLiteral("رمز عبور با موفقیت تغییر کرد."));
    });
}

void installOnboarding(StandInCloud &cloud) {
    StandInCloud *c = &cloud;
    cloud.fake().answerWith("PUT", "/v1/vendor/onboarding", [c](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        if (!user) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const Json b = body(r);
        const QString required = QStringLiteral("این فیلد الزامی است.");
        Json errors = Json::object();
        const std::pair<const char *, const char *> texts[] = {
            {"profile", "first_name"}, {"profile", "last_name"}, {"venue", "name"},  {"branch", "name"},
            {"branch", "address"},     {"branch", "province"},   {"branch", "city"},
        };
        for (const auto &[outer, inner] : texts)
            if (lenient::textFormOr(b.value(outer, Json()), inner).trimmed().isEmpty())
                addError(errors, std::string(outer) + '.' + inner, required);
        static const std::set<std::string> known{"restaurant",    "cafe",           "fast_food",
                                                 "bakery_pastry", "juice_icecream", "catering"};
        const Json *types = nullptr;
        if (auto v = b.find("venue"); v != b.end() && v->is_object())
            if (auto t = v->find("types"); t != v->end() && t->is_array()) types = &*t;
        if (!types || types->empty())
            addError(errors, "venue.types", QStringLiteral("حداقل یک نوع فعالیت انتخاب کنید."));
        else
            for (const Json &t : *types)
                if (!t.is_string() || !known.count(t.get<std::string>()))
                    addError(errors, "venue.types", QStringLiteral("نوع فعالیت نامعتبر است."));

        auto vendorSt = c->db().prepare("SELECT vendor_id FROM users WHERE id = ?");
        vendorSt.bind(1, *user);
        if (!vendorSt.step()) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const QString vendor = vendorSt.get<QString>(0);
        const QString venueName = lenient::textFormOr(b.value("venue", Json()), "name").trimmed();
        // Venue names are unique within a vendor.
        auto same = c->db().prepare("SELECT 1 FROM venues WHERE vendor_id = ? AND name = ?");
        same.bind(1, vendor).bind(2, venueName);
        if (!venueName.isEmpty() && same.step())
            addError(errors, "venue.name", QStringLiteral("مجموعه‌ای با این نام وجود دارد."));
        if (!errors.empty()) return validationFailed(errors);

        auto names = c->db().prepare("UPDATE users SET first_name = ?, last_name = ? WHERE id = ?");
        names.bind(1, lenient::textFormOr(b.value("profile", Json()), "first_name").trimmed())
            .bind(2, lenient::textFormOr(b.value("profile", Json()), "last_name").trimmed())
            .bind(3, *user);
        names.step();
        const QString venueId = newAccountId("vnu-");
        auto venue = c->db().prepare("INSERT INTO venues (id, vendor_id, name) VALUES (?, ?, ?)");
        venue.bind(1, venueId).bind(2, vendor).bind(3, venueName);
        venue.step();
        auto branch = c->db().prepare(
            "INSERT INTO branches (id, venue_id, name, latitude, longitude, is_active) VALUES (?, ?, ?, ?, ?, 1)");
        branch.bind(1, newAccountId("brn-"))
            .bind(2, venueId)
            .bind(3, lenient::textFormOr(b.value("branch", Json()), "name").trimmed());
        if (const auto lat = lenient::number(b.value("branch", Json()), "latitude"))
            branch.bind(4, *lat);
        else
            branch.bind(4, nullptr);
        if (const auto lng = lenient::number(b.value("branch", Json()), "longitude"))
            branch.bind(5, *lng);
        else
            branch.bind(5, nullptr);
        branch.step();
        auto done = c->db().prepare(
            "UPDATE vendors SET onboarding_status = 'completed', company_name = COALESCE(company_name, ?) WHERE id = ?");
        done.bind(1, venueName).bind(2, vendor);
        done.step();
        c->say(QStringLiteral("[StandInCloud] vendor %1 finished its set-up with the venue %2").arg(vendor, venueName));
        return StandInCloud::ok(accountJson(*c, *user), QStringLiteral("راهاندازی انجام شد."));
    });
}

} // namespace

void installAccountRoutes(StandInCloud &cloud) {
    cloud.db().exec(kAccountSchema);
    installPasswordReset(cloud);
    installOnboarding(cloud);
}

} // namespace qiro::testkit

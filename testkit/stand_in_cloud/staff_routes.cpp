// The stand-in's staff: the vendor's employees (added by phone with a one-time
// code printed on the console), the permission catalogue grouped by module,
// the vendor's roles, and an activity log that records every change made here
// with its old and new values, on top of a few hundred sample entries. An
// employee's roles become the permissions their sign-in carries (the `staff`
// rows the session routes read). Kept in the stand-in's SQLite file.

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/auth_route_helpers.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QVariant>

#include <algorithm>
#include <set>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;
using common::json::Json;

namespace {

// The i-th newest sample log entry: every three hours back from ten minutes
// ago, with the first three kept inside today (local time) whatever the hour,
// so the log always opens on a morning of changes.
QDateTime sampleLogTime(const QDateTime &now, int i) {
    // At 04:00 local time the wanted times for i = 0, 1, 2 are 03:50, 00:50 and 21:50 of the day
    // before. The floors below are 03:00, 02:00 and 01:00, so the result is 03:50, 02:00 and
    // 01:00, all today and still in falling order.
    const QDateTime wanted = now.addSecs(-qint64(i) * 3 * 3600 - 600);
    // From the fourth entry on the plain three-hour step holds: i = 3 lies 9 hours 10 minutes
    // back, which may be yesterday. It is older than the wanted time of i = 2, so the order stays
    // unbroken where the two rules meet.
    if (i >= 3) return wanted;
    const QDateTime midnight(now.toLocalTime().date(), QTime(0, 0));
    const qint64 sinceMidnight = midnight.msecsTo(now);
    // The floors sit at three, two and one quarters of the day so far. Taking the later of the two
    // times only ever moves an entry forward, and since both sequences fall as i grows, the larger
    // one falls too.
    return std::max(wanted, midnight.addMSecs(sinceMidnight * (3 - i) / 4));
}

// UTC with milliseconds and a trailing "Z", the same text form stfInstant() produces, so stamps
// made here and expiry dates sent by a client can be parsed the same way.
QString stfNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Falls back to the id itself, so a branch outside the sample still shows some text instead of an
// empty name.
QString stfBranchName(const QString &id) {
    const QString name = standin::branchName(id);
    return name.isEmpty() ? id : name;
}

// The catalogue: a view and a manage permission for every group, and the
// waiter's own app.
struct StfGroup {
    // Serves twice: as the prefix of the permission names ("orders" gives "orders.view" and
    // "orders.manage") and as the `group` value the permissions are sorted under.
    const char *key;
    const char *caption;
};
// The order of this table decides the permission ids, see stfPermissions(). Saved roles hold those
// ids, so a group inserted, moved or removed here makes roles already in the database point at
// other permissions.
const StfGroup kStfGroups[] = {
    {"venues", "مجموعه‌ها"},
    {"branches", "شعب"},
    {"tables", "میزها"},
    {"qr_codes", "کدهای QR"},
    {"menus", "منوها"},
    {"orders", "سفارش‌ها"},
    {"displays", "نمایشگرها"},
    {"inventory", "انبار"},
    {"analytics", "گزارش‌ها"},
    {"employees", "کارمندان"},
    {"business_profile", "پروفایل کسب‌وکار"},
    {"media", "رسانه‌ها"},
};

// Ids are numbered in the order of the add() calls: venues.view is prm-001, venues.manage prm-002,
// and orders, the sixth group, gets prm-011 and prm-012. The twelve groups take 24 ids and
// waiter.access gets prm-025. A new permission keeps the old ids intact only if it is added after
// that last call.
Json stfPermissions() {
    Json out = Json::array();
    int n = 0;
    const auto add = [&](const QString &name, const QString &label, const char *group) {
        // The number is padded to three digits with zeros. It is raised before use, so the first
        // id ends in 001.
        out.push_back(Json::object({{"id", s(QStringLiteral("prm-%1").arg(++n, 3, 10, QChar(u'0')))},
                                    {"name", s(name)},
                                    {"label", s(label)},
                                    {"description", nullptr},
                                    {"group", group}}));
    };
    for (const StfGroup &g : kStfGroups) {
        const QString key = QString::fromLatin1(g.key);
        const QString caption = QString::fromUtf8(g.caption);
        add(key + QStringLiteral(".view"), QStringLiteral("مشاهده ") + caption, g.key);
        add(key + QStringLiteral(".manage"), QStringLiteral("مدیریت ") + caption, g.key);
    }
    add(QStringLiteral("waiter.access"), QStringLiteral("ورود به برنامه گارسون"), "waiter");
    return out;
}

// One store holds everything the staff routes work on, as JSON values in nearly the shape the
// routes return. The handlers share it through a shared_ptr, while the free functions at the end
// of the file reach the same object through a property of the cloud. Rows refer to each other by
// id only, so whoever removes a role must also clear its id from the employees.
struct StaffStore {
    // Built from the table above at every start and left out of snapshot(), so the catalogue
    // always follows the code while roles and employees follow the database.
    Json permissions = stfPermissions();
    Json roles = Json::array();
    Json employees = Json::array();
    Json logs = Json::array(); // newest first
    // One counter for users, roles and log entries together, so the numbers within one prefix have
    // gaps. The first id drawn in a fresh store ends in 101. It is saved with the rest, because a
    // counter that began anew after a restart would hand out ids already in use.
    int counter = 100;

    // The counter is raised first and the number is not padded: "rol-" gives "rol-101", which
    // cannot meet the seeded "rol-0001" form.
    QString nextId(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++counter); }

    // Gives an empty text for a name the catalogue lacks. permissionIds() puts that text in the
    // role's list as it is, and it matches no permission later, so the names used in seed() must
    // be spelled exactly as stfPermissions() builds them.
    QString permissionId(const QString &name) const {
        for (const Json &p : permissions)
            if (lenient::idOr(p, "name") == name) return lenient::idOr(p, "id");
        return {};
    }
    Json permissionIds(std::initializer_list<const char *> names) const {
        Json out = Json::array();
        for (const char *n : names)
            out.push_back(s(permissionId(QString::fromLatin1(n))));
        return out;
    }

    // Fills an empty store. It appends and clears nothing, so it must run once only, and before
    // restore(), which replaces the seeded lists with the saved ones.
    void seed() {
        // `code` and `description` may be null and then become JSON null. Level 100 is what marks
        // a role as protected: it cannot be deleted, and an update leaves its name and permissions
        // alone.
        const auto role = [&](const char *id, const char *name, const char *code, int level, const char *description,
                              bool system, Json ids) {
            roles.push_back(Json::object({{"id", id},
                                          {"vendor_id", s(standin::kVendorId)},
                                          {"name", name},
                                          {"code", code ? Json(code) : Json(nullptr)},
                                          {"level", level},
                                          {"description", description ? Json(description) : Json(nullptr)},
                                          {"is_active", true},
                                          {"is_system", system},
                                          {"is_protected", level == 100},
                                          {"permission_ids", ids},
                                          {"created_at", "2026-01-10T09:00:00.000Z"},
                                          {"updated_at", "2026-01-10T09:00:00.000Z"}}));
        };
        // The owner role gets a copy of the ids, not a rule meaning "everything". Once roles are
        // restored from the database, the list is the one that was saved, whatever the catalogue
        // has gained since.
        Json all = Json::array();
        for (const Json &p : permissions)
            all.push_back(p["id"]);
        role("rol-0001", "Owner", "owner", 100, nullptr, true, all);
        role("rol-0002", "مدیر شعبه", "manager", 50,
             "اداره شعبه، سفارش‌ها، میزها و انبار", false,
             permissionIds({"orders.view", "orders.manage", "tables.view", "tables.manage", "inventory.view",
                            "inventory.manage", "menus.view", "analytics.view"}));
        role("rol-0003", "گارسون", "waiter", 10, "ثبت سفارش سر میز", false,
             permissionIds({"waiter.access", "orders.view", "tables.view"}));
        // This role has no code, so syncSession() writes its name as the role text of the sign-in
        // instead.
        role("rol-0004", "صندوقدار", nullptr, 20, "صندوق و پرداخت سفارش‌ها", false,
             permissionIds({"orders.view", "orders.manage", "tables.view"}));
        // The employee id is always "emp-" plus the user id. entry() builds the actor's
        // employee_id by the same rule without looking the employee up, so the two must stay alike
        // or log entries would no longer match their employee.
        const auto employee = [&](const QString &userId, const char *roleId, const QString &branch) {
            employees.push_back(
                Json::object({{"id", s(QStringLiteral("emp-") + userId)},
                              {"vendor_id", s(standin::kVendorId)},
                              {"user_id", s(userId)},
                              {"is_active", true},
                              {"expires_at", nullptr},
                              {"branch_ids", branch.isEmpty() ? Json::array() : Json::array({s(branch)})},
                              {"venue_ids", Json::array()},
                              {"role_ids", Json::array({roleId})},
                              {"created_at", "2026-01-12T09:00:00.000Z"},
                              {"updated_at", "2026-01-12T09:00:00.000Z"}}));
        };
        // The empty branch text gives an empty branch list. For employees other than the owner,
        // syncSession() reads such a list as both sample branches.
        employee(standin::kOwnerUserId, "rol-0001", {});
        employee(standin::kWaiterUserId, "rol-0003", standin::kBranchCenterId);
        employee(QStringLiteral("usr-0102"), "rol-0003", standin::kBranchNorthId);
        seedLogs(300);
    }

    // Sample entries spread over the last six weeks, newest first.
    void seedLogs(int count) {
        struct Kind {
            const char *category, *action, *title;
        };
        // Nine kinds, and the loop below picks one with i % 9, so a kind added or removed here
        // needs that number changed with it.
        const Kind kinds[] = {
            {"auth", "auth.signin", "ورود به پنل"},           {"catalog", "food.update", "ویرایش غذا"},
            {"orders", "order.create", "ثبت سفارش"},          {"inventory", "inventory.adjust", "تعدیل موجودی"},
            {"settings", "settings.update", "تغییر تنظیمات"}, {"catalog", "food.create", "افزودن غذا"},
            {"venues", "branch.update", "ویرایش شعبه"},       {"orders", "order.status_update", "تغییر وضعیت سفارش"},
            {"printers", "printer.delete", "حذف چاپگر"},
        };
        // Read once, so that all entries are spaced from the same moment and cannot overlap
        // through time passing inside the loop.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        std::vector<Json> made;
        for (int i = 0; i < count; ++i) {
            const Kind &k = kinds[i % 9];
            // Two of three entries are the owner's. Nine is a multiple of three, so a kind always
            // has the same actor: kinds 1, 4 and 7 (food.update, settings.update,
            // order.status_update) fall to the waiter. The branch switches with every entry and,
            // nine being odd, each kind moves to the other branch in the next round.
            const bool owner = i % 3 != 1;
            // entry() stamps the current time and an empty id. Both are overwritten below.
            Json e = entry(k.category, k.action, QString::fromUtf8(k.title),
                           owner ? standin::kOwnerUserId : standin::kWaiterUserId,
                           i % 2 ? standin::kBranchCenterId : standin::kBranchNorthId);
            e["created_at"] = s(sampleLogTime(now, i).toString(Qt::ISODateWithMs));
            // The shape of `properties` depends on the category: a change carries "old" and "new"
            // objects, an order carries its number and total. standInEmployeeRankings() adds up
            // that `total`. Kinds without a branch here keep null.
            const QString category = QString::fromLatin1(k.category);
            if (category == QLatin1String("catalog"))
                e["properties"] = Json::object({{"old", Json::object({{"name", "لاته"}, {"price", 95000 + i * 100}})},
                                                {"new", Json::object({{"name", "لاته"}, {"price", 98000 + i * 100}})}});
            else if (category == QLatin1String("inventory"))
                e["properties"] =
                    Json::object({{"old", Json::object({{"quantity_on_hand", 12}})},
                                  {"new", Json::object({{"quantity_on_hand", 9}, {"reason", "ضایعات"}})}});
            else if (category == QLatin1String("orders"))
                e["properties"] = Json::object({{"order_number", 1000 + i}, {"total", 240000}});
            else if (category == QLatin1String("settings"))
                e["properties"] = Json::object(
                    {{"old", Json::object({{"is_active", false}})}, {"new", Json::object({{"is_active", true}})}});
            // Numbers run down as i goes up, so the newest entry has the highest id: with 300
            // entries i = 0 is log-00300 and i = 299 is log-00001.
            e["id"] = s(QStringLiteral("log-%1").arg(count - i, 5, 10, QChar(u'0')));
            made.push_back(std::move(e));
        }
        // Entries go to the end of the list, newest of the batch first. The list must therefore be
        // empty beforehand, or these would land behind older ones and break the order the log
        // route pages through.
        for (Json &e : made)
            logs.push_back(std::move(e));
    }

    // The pointer leads into the array itself, so a handler can edit the row in place. It is good
    // only until that array grows, shrinks or is replaced. Null means no row has the id, and every
    // caller has to check for it.
    Json *find(Json &list, const QString &id) {
        for (Json &item : list)
            if (lenient::idOr(item, "id") == id) return &item;
        return nullptr;
    }
    // Looks at active and inactive employees alike, which is how the routes recognise a person who
    // was deactivated earlier and is being added again.
    Json *employeeOfUser(const QString &userId) {
        for (Json &e : employees)
            if (lenient::idOr(e, "user_id") == userId) return &e;
        return nullptr;
    }

    // The common form of a log entry, used for the samples and for real changes. It knows only the
    // two sample people by name and sets no `vendor_id`. recordStandInActivity() fills in both
    // from the database, while sample entries stay without a vendor and are counted as the sample
    // vendor's.
    Json entry(const char *category, const char *action, const QString &title, const QString &actorUser,
               const QString &branch) {
        // Placeholder values for an actor who is neither of the two sample users. They remain in a
        // recorded entry when the user has no name, or holds no role that can be found.
        Json actor = Json::object({{"name", "کاربر"}, {"phone_number", nullptr}, {"role_name", "مالک"}});
        actor["employee_id"] = s(QStringLiteral("emp-") + actorUser);
        actor["user_id"] = s(actorUser);
        if (actorUser == standin::kOwnerUserId) {
            actor["name"] = "سارا احمدی";
            actor["phone_number"] = s(standin::kOwnerPhone);
        } else if (actorUser == standin::kWaiterUserId) {
            actor["name"] = "رضا کریمی";
            actor["phone_number"] = s(standin::kWaiterPhone);
            actor["role_name"] = "گارسون";
        }
        // A branch is written as an object with id and name, or as null when the entry belongs to
        // no branch.
        return Json::object(
            {{"id", ""},
             {"category", category},
             {"action", action},
             {"title", s(title)},
             {"description", ""},
             {"properties", nullptr},
             {"device_model", "Qiro Desktop"},
             {"platform", "linux"},
             {"platform_version", "6.1"},
             {"app_version", "2.4.0"},
             {"created_at", s(stfNow())},
             {"actor", actor},
             {"branch", branch.isEmpty() ? Json(nullptr)
                                         : Json::object({{"id", s(branch)}, {"name", s(stfBranchName(branch))}})}});
    }

    // Whole copies of the lists. A field added to the store needs a line here and one in
    // restore(), or it returns to its seeded value after a restart.
    Json snapshot() const {
        return Json::object({{"roles", roles}, {"employees", employees}, {"logs", logs}, {"counter", counter}});
    }
    // A key missing from the saved state keeps what the store holds now, so a state saved before a
    // list existed still loads and gets the seeded content for it.
    void restore(const Json &saved) {
        roles = saved.value("roles", roles);
        employees = saved.value("employees", employees);
        logs = saved.value("logs", logs);
        counter = saved.value("counter", counter);
    }
};

// A date-time as the cloud keeps it: UTC with "Z"; a text without a zone is local time.
std::optional<QString> stfInstant(const Json &v) {
    // Null, numbers and absent values give nullopt, just as an unreadable text does. Callers tell
    // them apart by asking is_string(): text without a result is refused, anything else means no
    // expiry.
    if (!v.is_string()) return std::nullopt;
    const QString text = QString::fromStdString(v.get<std::string>());
    // Both forms are tried, with and without milliseconds. "2026-05-01T12:00:00+03:30" comes out
    // as "2026-05-01T08:30:00.000Z".
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Takes what it can from a list sent by a client or kept in the store: a value that is not an
// array gives an empty list and items that are not text are dropped. Order and duplicates stay as
// they were.
QStringList stfIds(const Json &v) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const Json &x : v)
        if (x.is_string()) out << QString::fromStdString(x.get<std::string>());
    return out;
}

// The way back to JSON. Called around stfIds() it leaves an array of texts only, which is how
// lists from request bodies are cleaned before they are stored.
Json stfIdArray(const QStringList &ids) {
    Json out = Json::array();
    for (const QString &id : ids)
        out.push_back(s(id));
    return out;
}

} // namespace

void installStaffRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<StaffStore>();
    // Seeding comes before the store is tied to the database, since restore() falls back to the
    // seeded value for each key the saved state lacks.
    st->seed();
    keepStateInDatabase(
        cloud, QStringLiteral("staff_routes"), [st] { return st->snapshot(); },
        [&st](const Json &saved) { st->restore(saved); });
    // The property set at the end of this function is a raw pointer that owns nothing, so the
    // store has to live as long as the cloud does.
    cloud.keepAlive(st);
    FakeCloud &f = cloud.fake();
    // The handlers capture with [=]. Through this pointer they copy an address and not the cloud
    // itself.
    StandInCloud *c = &cloud;

    // Gives an empty object when no such user exists, so callers read the fields with value() or
    // idOr() and a default instead of expecting them.
    const auto userRow = [c](const QString &userId) {
        auto q = c->db().prepare("SELECT first_name, last_name, phone_number, vendor_id FROM users WHERE id = ?");
        q.bind(1, userId);
        Json u = Json::object();
        if (!q.step()) return u;
        u["first_name"] = q.isNull(0) ? Json(nullptr) : Json(s(q.get<QString>(0)));
        u["last_name"] = q.isNull(1) ? Json(nullptr) : Json(s(q.get<QString>(1)));
        u["phone_number"] = q.isNull(2) ? Json(nullptr) : Json(s(q.get<QString>(2)));
        u["vendor_id"] = s(q.get<QString>(3));
        return u;
    };
    // Turns a stored role into the one sent out. The permissions are listed in catalogue order,
    // not in the order the role holds them, and an id the catalogue does not know is left out.
    // Nothing is written back, so these extra fields never reach the database.
    const auto roleOut = [st](const Json &r) {
        Json out = r;
        Json perms = Json::array();
        const QStringList ids = stfIds(r["permission_ids"]);
        for (const Json &p : st->permissions)
            if (ids.contains(lenient::idOr(p, "id"))) perms.push_back(p);
        out["permissions"] = perms;
        // Counts holders whose account is active. One whose access has expired but who was not
        // deactivated is still counted.
        int count = 0;
        for (const Json &e : st->employees)
            if (stfIds(e["role_ids"]).contains(lenient::idOr(r, "id")) && e.value("is_active", true)) ++count;
        out["employees_count"] = count;
        return out;
    };
    // An empty expiry means access without an end, and a text that cannot be parsed counts as not
    // expired. stfInstant() always writes milliseconds, which is the form read here.
    const auto isExpired = [](const Json &e) {
        const QString at = lenient::idOr(e, "expires_at");
        if (at.isEmpty()) return false;
        const QDateTime t = QDateTime::fromString(at, Qt::ISODateWithMs);
        return t.isValid() && t < QDateTime::currentDateTimeUtc();
    };
    // Joins the stored employee with the user's name and phone, the branch names and the roles.
    // The stored row keeps ids only, so a renamed role or user shows up at the next read without
    // touching the employee.
    const auto employeeOut = [st, userRow, isExpired, c](const Json &e) {
        const Json u = userRow(lenient::idOr(e, "user_id"));
        Json out = Json::object();
        out["id"] = e["id"];
        out["vendor_id"] = e["vendor_id"];
        out["user_id"] = e["user_id"];
        const QString first = lenient::idOr(u, "first_name"), last = lenient::idOr(u, "last_name");
        // Trimming removes the joining space when the first or the last name is missing, and
        // leaves an empty text when both are.
        out["full_name"] = s((first + u' ' + last).trimmed());
        out["first_name"] = u.value("first_name", Json());
        out["last_name"] = u.value("last_name", Json());
        out["phone_number"] = u.value("phone_number", Json());
        out["avatar_url"] = nullptr;
        out["is_active"] = e.value("is_active", true);
        out["expires_at"] = e.value("expires_at", Json());
        // Worked out on each read, so an employee turns expired in the lists without any write at
        // that moment.
        out["is_expired"] = isExpired(e);
        const bool owner = lenient::idOr(e, "user_id") == standin::kOwnerUserId;
        out["is_owner"] = owner;
        // True when the user's own row names a different vendor than the employment does.
        // syncSession() makes the same comparison to decide whether it may touch the person's
        // sign-in.
        out["has_own_vendor"] = !owner && lenient::idOr(u, "vendor_id") != lenient::idOr(e, "vendor_id");
        Json branches = Json::array(), venues = Json::array(), roles = Json::array();
        for (const QString &b : stfIds(e["branch_ids"]))
            branches.push_back(Json::object({{"id", s(b)}, {"name", s(stfBranchName(b))}}));
        for (const QString &v : stfIds(e["venue_ids"]))
            venues.push_back(Json::object({{"id", s(v)}, {"name", v == standin::kVenueId ? "کافه نارنج" : s(v)}}));
        // A role id without a role is passed over, so the list can be shorter than `role_ids`.
        for (const QString &r : stfIds(e["role_ids"]))
            if (Json *role = st->find(st->roles, r))
                roles.push_back(Json::object({{"id", (*role)["id"]},
                                              {"name", (*role)["name"]},
                                              {"code", (*role)["code"]},
                                              {"level", (*role)["level"]}}));
        out["assigned_branches"] = branches;
        out["assigned_venues"] = venues;
        out["roles"] = roles;
        out["created_at"] = e["created_at"];
        out["updated_at"] = e["updated_at"];
        (void)c;
        return out;
    };
    // What the employee's sign-in carries: the permissions of their roles
    // while the account is active and not expired, and their branches.
    const auto syncSession = [st, c, isExpired](const Json &e) {
        const QString user = lenient::idOr(e, "user_id");
        // The owner's sign-in is not derived from roles, so no change made through these routes
        // rewrites it.
        if (user == standin::kOwnerUserId) return;
        // A person with a vendor of their own keeps signing in to it.
        auto own = c->db().prepare("SELECT vendor_id FROM users WHERE id = ?");
        own.bind(1, user);
        // Without a users row nothing is written either, which is why a new person must be
        // inserted into `users` before this is called.
        if (!own.step() || own.get<QString>(0) != lenient::idOr(e, "vendor_id")) return;
        QStringList names;
        // The role text when none of the employee's role ids leads to a role.
        QString roleText = QStringLiteral("employee");
        // An inactive or expired employee still gets a row, but with an empty permission list.
        // That is what takes the access away; the old row is overwritten rather than deleted.
        const bool usable = e.value("is_active", true) && !isExpired(e);
        for (const QString &r : stfIds(e["role_ids"]))
            if (Json *role = st->find(st->roles, r)) {
                // The first role found names the sign-in, by its code or, lacking one, by its
                // name: an employee with roles rol-0004 and rol-0003 is not called "waiter" but by
                // the name of rol-0004. Permissions, in contrast, are gathered from all the roles.
                if (roleText == QLatin1String("employee"))
                    roleText = lenient::idOr(*role, "code").isEmpty() ? lenient::idOr(*role, "name")
                                                                      : lenient::idOr(*role, "code");
                // Comes after the role text is chosen, so a blocked employee keeps the role label
                // while gaining no permissions. An inactive role adds none for its holders.
                if (!usable || !role->value("is_active", true)) continue;
                // Names, not ids, go into the sign-in. The check against `names` keeps a
                // permission shared by two roles, such as orders.view, from being listed twice.
                for (const QString &pid : stfIds((*role)["permission_ids"]))
                    for (const Json &p : st->permissions)
                        if (lenient::idOr(p, "id") == pid && !names.contains(lenient::idOr(p, "name")))
                            names << lenient::idOr(p, "name");
            }
        QStringList branches = stfIds(e["branch_ids"]);
        // No assigned branch means no limit, spelled out as the two sample branches, so the stored
        // list is never empty.
        if (branches.isEmpty()) branches = {standin::kBranchCenterId, standin::kBranchNorthId};
        // The whole row is written anew each time, so nothing of earlier roles or branches
        // survives a change.
        auto q = c->db().prepare(
            "INSERT OR REPLACE INTO staff (user_id, role, branch_ids, permissions) VALUES (?, ?, ?, ?)");
        q.bind(1, user)
            .bind(2, roleText)
            .bind(3, QString::fromStdString(stfIdArray(branches).dump()))
            .bind(4, QString::fromStdString(stfIdArray(names).dump()));
        q.step();
    };
    // Handlers report a change through here once it has been made. recordStandInActivity() finds
    // the store by the property set at the end of this function, and handlers run only after that.
    const auto log = [c](const HttpRequest &r, const char *category, const char *action, const QString &title,
                         const QString &description, Json properties) {
        StandInActivity a;
        // A request without a recognised user is booked on the owner, so the entry always has an
        // actor.
        a.userId = c->authenticatedUser(r).value_or(standin::kOwnerUserId);
        a.category = QString::fromLatin1(category);
        a.action = QString::fromLatin1(action);
        a.title = title;
        a.description = description;
        a.properties = std::move(properties);
        recordStandInActivity(*c, a);
    };

    // ---- employees ----
    f.answerWith("GET", "/v1/vendor/employees", [=](const HttpRequest &r) {
        // The vendor comes from the request's sign-in and filters everything that follows. Every
        // route below begins with this check.
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        Json out = Json::array();
        // Deactivated employees are listed too, marked by `is_active`.
        for (const Json &e : st->employees)
            if (lenient::idOr(e, "vendor_id") == *vendor) out.push_back(employeeOut(e));
        return StandInCloud::ok(out);
    });
    f.answerWith("POST", "/v1/vendor/employees/check-phone", [=](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        // The phone is brought to one form before each lookup. The routes that store a code, check
        // it and search for the user all do the same, otherwise one number typed in two ways would
        // not match.
        const QString phone = authroutes::normalizePhone(lenient::idOr(bodyOf(r), "phone_number"));
        // For an unknown phone these two fields are the whole answer. The two employee flags are
        // added only when a user is found.
        Json data = Json::object({{"exists", false}, {"user", nullptr}});
        if (const auto user = authroutes::userByPhone(*c, phone)) {
            const Json u = userRow(*user);
            data["exists"] = true;
            data["user"] = Json::object({{"id", s(*user)},
                                         {"first_name", u.value("first_name", Json())},
                                         {"last_name", u.value("last_name", Json())},
                                         {"phone_number", s(phone)},
                                         {"avatar_url", nullptr},
                                         {"has_own_vendor", lenient::idOr(u, "vendor_id") != *vendor},
                                         {"own_vendors_count", lenient::idOr(u, "vendor_id") != *vendor ? 1 : 0}});
            // Kept as two flags because the cases differ later: adding an active employee is
            // refused, while an inactive one is taken back.
            const Json *e = st->employeeOfUser(*user);
            data["is_already_employee"] = e && e->value("is_active", true);
            data["is_inactive_employee"] = e && !e->value("is_active", true);
        }
        return StandInCloud::ok(data);
    });
    f.answerWith("POST", "/v1/vendor/employees/request-otp", [=](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const QString phone = authroutes::normalizePhone(lenient::idOr(bodyOf(r), "phone_number"));
        if (phone.size() < 10) return invalid("phone_number", QStringLiteral("شماره موبایل نامعتبر است."));
        // The upper bound is excluded, so the code runs from 10000 to 99999 and always has five
        // digits without a leading zero.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000, 100000));
        auto q = c->db().prepare("INSERT OR REPLACE INTO otp_codes (phone_number, code, expires_at) VALUES (?, ?, ?)");
        // The 300 seconds must agree with the `expires_in` sent below. The time comes from the
        // cloud's clock, and the route that checks the code asks the same clock.
        q.bind(1, phone).bind(2, code).bind(3, static_cast<std::int64_t>(c->now().addSecs(300).toSecsSinceEpoch()));
        q.step();
        // The only place the code appears: the answer does not contain it, and whoever tests the
        // sign-up reads it from the console.
        c->say(QStringLiteral("[StandInCloud] one-time code for %1: %2").arg(phone, code));
        return StandInCloud::ok(Json::object({{"expires_in", 300}, {"resend_in", 60}}),
                                QStringLiteral("کد تایید ارسال شد."));
    });
    f.answerWith("POST", "/v1/vendor/employees", [=](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        const Json b = bodyOf(r);
        const QString phone = authroutes::normalizePhone(lenient::idOr(b, "phone_number"));
        const QString wrong = QStringLiteral("کد تایید نامعتبر یا منقضی شده است.");
        auto code = c->db().prepare("SELECT code, expires_at FROM otp_codes WHERE phone_number = ?");
        code.bind(1, phone);
        // step() has to succeed before the columns can be read, so it stands first in the
        // condition. A missing, wrong or outdated code gives the same message. A code whose last
        // second is now is still accepted.
        if (!code.step() || code.get<QString>(0) != lenient::idOr(b, "otp_code") ||
            code.get<std::int64_t>(1) < static_cast<std::int64_t>(c->now().toSecsSinceEpoch()))
            return invalid("otp_code", wrong);
        // A code that matched is removed at once, so it cannot add a second employee.
        auto used = c->db().prepare("DELETE FROM otp_codes WHERE phone_number = ?");
        used.bind(1, phone);
        used.step();
        std::optional<QString> user = authroutes::userByPhone(*c, phone);
        if (!user) {
            // A new person is created under this vendor, which lets syncSession() write their
            // sign-in. Someone who already exists keeps their row and with it their own vendor and
            // names; the names in the body are then not used.
            user = st->nextId("usr-");
            auto add = c->db().prepare(
                "INSERT INTO users (id, first_name, last_name, phone_number, vendor_id) VALUES (?, ?, ?, ?, ?)");
            add.bind(1, *user).bind(2, lenient::idOr(b, "first_name")).bind(3, lenient::idOr(b, "last_name"));
            add.bind(4, phone).bind(5, *vendor);
            add.step();
        }
        Json *existing = st->employeeOfUser(*user);
        // Only an active employee blocks the phone. An inactive record goes on and is overwritten
        // further down.
        if (existing && existing->value("is_active", true))
            return invalid("phone_number", QStringLiteral("این شماره قبلاً به عنوان کارمند ثبت شده است."));
        Json e = Json::object({{"id", s(QStringLiteral("emp-") + *user)},
                               {"vendor_id", s(*vendor)},
                               {"user_id", s(*user)},
                               {"is_active", true},
                               {"expires_at", nullptr},
                               {"branch_ids", stfIdArray(stfIds(b.value("branch_ids", Json())))},
                               {"venue_ids", stfIdArray(stfIds(b.value("venue_ids", Json())))},
                               {"role_ids", stfIdArray(stfIds(b.value("role_ids", Json())))},
                               {"created_at", s(stfNow())},
                               {"updated_at", s(stfNow())}});
        if (b.contains("expires_at")) {
            const auto at = stfInstant(b["expires_at"]);
            // Text that is no date is refused, while null passes and leaves the access open-ended.
            if (b["expires_at"].is_string() && !at)
                return invalid("expires_at", QStringLiteral("تاریخ انقضا نامعتبر است."));
            if (at) e["expires_at"] = s(*at);
        }
        // Taking someone back replaces the old record in place. The id comes out the same, as it
        // is built from the user id, so earlier log entries still point to this person, but roles,
        // branches and dates start from the new request.
        if (existing)
            *existing = e;
        else
            st->employees.push_back(e);
        // The sign-in row is written before the answer, so the new employee's next sign-in finds
        // it.
        syncSession(e);
        const Json out = employeeOut(e);
        log(r, "employees", "employee.create", QStringLiteral("افزودن کارمند"), lenient::idOr(out, "full_name"),
            Json::object({{"new", Json::object({{"phone_number", s(phone)},
                                                {"expires_at", e["expires_at"]},
                                                {"role_ids", e["role_ids"]},
                                                {"branch_ids", e["branch_ids"]}})}}));
        return StandInCloud::ok(out, QStringLiteral("کارمند افزوده شد."));
    });
    f.answerWith("PATCH", "/v1/vendor/employees/{id}", [=](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        Json *e = st->find(st->employees, r.param(QStringLiteral("id")));
        // An employee of another vendor gets the same answer as one that does not exist.
        if (!e || lenient::idOr(*e, "vendor_id") != *vendor) return notFound();
        const Json b = bodyOf(r);
        Json before = Json::object(), after = Json::object();
        // Applies one field and notes its old and new value, but only when they differ. Sending
        // `is_active` true for an active employee leaves `after` empty, and then no log entry is
        // made.
        const auto change = [&](const char *key, const Json &value) {
            if ((*e)[key] == value) return;
            before[key] = (*e)[key];
            after[key] = value;
            (*e)[key] = value;
        };
        // Handled first because it is the only field that can be refused: at the point of
        // returning an error nothing in the record has been changed yet.
        if (b.contains("expires_at")) {
            const auto at = stfInstant(b["expires_at"]);
            if (b["expires_at"].is_string() && !at)
                return invalid("expires_at", QStringLiteral("تاریخ انقضا نامعتبر است."));
            // A null, or anything else that is not text, clears the expiry.
            change("expires_at", at ? Json(s(*at)) : Json(nullptr));
        }
        // Values of the wrong type here and in the lists below are passed over without an error,
        // and the stored value stays.
        if (b.contains("is_active") && b["is_active"].is_boolean()) change("is_active", b["is_active"]);
        for (const char *key : {"branch_ids", "venue_ids", "role_ids"})
            if (b.contains(key) && b[key].is_array()) change(key, stfIdArray(stfIds(b[key])));
        (*e)["updated_at"] = s(stfNow());
        // Runs even when no field changed, after all of them are stored, because it reads roles,
        // branches, activity and expiry from the record.
        syncSession(*e);
        const Json out = employeeOut(*e);
        if (!after.empty())
            log(r, "employees", "employee.update", QStringLiteral("ویرایش دسترسی کارمند"),
                lenient::idOr(out, "full_name"), Json::object({{"old", before}, {"new", after}}));
        return StandInCloud::ok(out);
    });
    // Nothing is removed: the record is marked inactive, so the log keeps its employee and the
    // person can be added again later.
    f.answerWith("DELETE", "/v1/vendor/employees/{id}", [=](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        Json *e = st->find(st->employees, r.param(QStringLiteral("id")));
        if (!e || lenient::idOr(*e, "vendor_id") != *vendor) return notFound();
        // Compares the user, not the role, so the owner cannot be deactivated here whatever roles
        // the record holds.
        if (lenient::idOr(*e, "user_id") == standin::kOwnerUserId)
            return StandInCloud::error(
                422, QStringLiteral("مالک مجموعه را نمی‌توان غیرفعال کرد."));
        (*e)["is_active"] = false;
        (*e)["updated_at"] = s(stfNow());
        // With `is_active` now false this leaves a sign-in row without permissions, so the flag
        // must be set first.
        syncSession(*e);
        log(r, "employees", "employee.deactivate", QStringLiteral("غیرفعال‌سازی کارمند"),
            lenient::idOr(employeeOut(*e), "full_name"),
            Json::object(
                {{"old", Json::object({{"is_active", true}})}, {"new", Json::object({{"is_active", false}})}}));
        return StandInCloud::ok(nullptr, QStringLiteral("کارمند غیرفعال شد."));
    });

    // ---- permissions and roles ----
    f.answerWith("GET", "/v1/vendor/permissions", [=](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        return StandInCloud::ok(st->permissions);
    });
    f.answerWith("GET", "/v1/vendor/roles", [=](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        Json out = Json::array();
        for (const Json &role : st->roles)
            if (lenient::idOr(role, "vendor_id") == *vendor) out.push_back(roleOut(role));
        return StandInCloud::ok(out);
    });
    // Returns the refusal to send, or nullopt when the body may be used. A new role must have a
    // name. An update may leave the name out, but a name that is sent cannot be blank.
    const auto checkRole = [st](const Json &b, bool create) -> std::optional<HttpResponse> {
        if (create || b.contains("name")) {
            if (lenient::idOr(b, "name").trimmed().isEmpty())
                return invalid("name", QStringLiteral("نام نقش الزامی است."));
        }
        if (b.contains("permission_ids")) {
            // One unknown id refuses the whole request, and since callers run this check before
            // storing anything, a role never ends up with half of a faulty list.
            for (const QString &id : stfIds(b["permission_ids"])) {
                bool known = false;
                for (const Json &p : st->permissions)
                    known = known || lenient::idOr(p, "id") == id;
                if (!known) return invalid("permission_ids", QStringLiteral("دسترسی نامعتبر است."));
            }
        }
        return std::nullopt;
    };
    // A change of a role reaches the sign-in of everyone who holds it.
    const auto syncHolders = [st, syncSession](const QString &roleId) {
        // syncSession() writes to the database and not to the employee list, so the loop can go on
        // over the list while it runs.
        for (const Json &e : st->employees)
            if (stfIds(e["role_ids"]).contains(roleId)) syncSession(e);
    };
    f.answerWith("POST", "/v1/vendor/roles", [=](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        const Json b = bodyOf(r);
        // For a new role the name is required, hence the `true`.
        if (auto refused = checkRole(b, true)) return *refused;
        // Roles made here get the lowest seeded level and neither code nor protection, whatever
        // the body says. No sign-in needs refreshing, as no employee can hold an id that was just
        // drawn.
        Json role = Json::object({{"id", s(st->nextId("rol-"))},
                                  {"vendor_id", s(*vendor)},
                                  {"name", s(lenient::idOr(b, "name").trimmed())},
                                  {"code", nullptr},
                                  {"level", 10},
                                  {"description", b.value("description", Json())},
                                  {"is_active", true},
                                  {"is_system", false},
                                  {"is_protected", false},
                                  {"permission_ids", stfIdArray(stfIds(b.value("permission_ids", Json())))},
                                  {"created_at", s(stfNow())},
                                  {"updated_at", s(stfNow())}});
        st->roles.push_back(role);
        log(r, "employees", "role.create", QStringLiteral("ایجاد نقش"), lenient::idOr(role, "name"),
            Json::object({{"new", Json::object({{"name", role["name"]}, {"description", role["description"]}})}}));
        return StandInCloud::ok(roleOut(role));
    });
    f.answerWith("PUT", "/v1/vendor/roles/{id}", [=](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        Json *role = st->find(st->roles, r.param(QStringLiteral("id")));
        if (!role || lenient::idOr(*role, "vendor_id") != *vendor) return notFound();
        const Json b = bodyOf(r);
        if (auto refused = checkRole(b, false)) return *refused;
        // For a protected role a sent name or permission list is passed over without an error. The
        // description can still be edited.
        const bool owner = role->value("is_protected", false);
        Json before = Json::object(), after = Json::object();
        // The same bookkeeping as for employees: only real differences reach `before` and `after`,
        // and with none of them no log entry is written.
        const auto change = [&](const char *key, const Json &value) {
            if ((*role)[key] == value) return;
            before[key] = (*role)[key];
            after[key] = value;
            (*role)[key] = value;
        };
        if (!owner && b.contains("name")) change("name", s(lenient::idOr(b, "name").trimmed()));
        if (b.contains("description")) change("description", b["description"]);
        if (!owner && b.contains("permission_ids")) change("permission_ids", stfIdArray(stfIds(b["permission_ids"])));
        (*role)["updated_at"] = s(stfNow());
        // Follows the edits, because syncSession() looks the role up in the store and must find
        // the new permissions there.
        syncHolders(lenient::idOr(*role, "id"));
        if (!after.empty())
            log(r, "employees", "role.update", QStringLiteral("ویرایش نقش"), lenient::idOr(*role, "name"),
                Json::object({{"old", before}, {"new", after}}));
        return StandInCloud::ok(roleOut(*role));
    });
    f.answerWith("DELETE", "/v1/vendor/roles/{id}", [=](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        Json *role = st->find(st->roles, id);
        if (!role || lenient::idOr(*role, "vendor_id") != *vendor) return notFound();
        if (role->value("is_protected", false))
            return StandInCloud::error(422, QStringLiteral("نقش مالک قابل حذف نیست."));
        // Copied before the erase, which leaves `role` pointing at a row that has moved or gone.
        // The log entry below still needs the name.
        const QString name = lenient::idOr(*role, "name");
        st->roles.erase(std::remove_if(st->roles.begin(), st->roles.end(),
                                       [&](const Json &x) { return lenient::idOr(x, "id") == id; }),
                        st->roles.end());
        for (Json &e : st->employees) {
            // The id is taken out of every holder, active or not. The shortened list must be
            // stored before syncSession() reads the employee, so that the sign-in loses the
            // permissions this role gave. A holder with no role left gets an empty permission
            // list.
            QStringList ids = stfIds(e["role_ids"]);
            if (ids.removeAll(id) > 0) {
                e["role_ids"] = stfIdArray(ids);
                syncSession(e);
            }
        }
        log(r, "employees", "role.delete", QStringLiteral("حذف نقش"), name,
            Json::object({{"old", Json::object({{"name", s(name)}})}}));
        return StandInCloud::ok(nullptr, QStringLiteral("نقش حذف شد."));
    });

    // ---- activity log ----
    f.answerWith("GET", "/v1/vendor/activity-logs", [=](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        // A page that is zero, negative or not a number becomes page 1.
        const int page = std::max(1, r.queryValue(u"page", QStringLiteral("1")).toInt());
        int per = r.queryValue(u"per_page", QStringLiteral("20")).toInt();
        // Sizes outside 1 to 100 fall back to 20 and are not cut to the nearest limit: asking for
        // 500 gives 20 entries.
        if (per <= 0 || per > 100) per = 20;
        const QString employee = r.queryValue(u"employee_id");
        const QString category = r.queryValue(u"category");
        const QString search = r.queryValue(u"search").trimmed().toLower();
        const QString fromText = r.queryValue(u"from_date");
        // Stays invalid when no date is sent, and the loop takes an invalid date as "no limit".
        QDateTime from;
        if (!fromText.isEmpty()) {
            from = QDateTime::fromString(fromText, Qt::ISODateWithMs);
            if (!from.isValid()) from = QDateTime::fromString(fromText, Qt::ISODate);
            if (!from.isValid()) return invalid("from_date", QStringLiteral("تاریخ نامعتبر است."));
        }
        // Pointers instead of copies, as only one page of the hits is sent. They stay good because
        // nothing changes the log while this handler runs.
        std::vector<const Json *> hits;
        for (const Json &e : st->logs) {
            // Entries of older stores carry no vendor: they are the sample café's.
            if (lenient::idOr(e, "vendor_id", standin::kVendorId) != *vendor) continue;
            if (!employee.isEmpty() && lenient::idOr(e["actor"], "employee_id") != employee) continue;
            if (!category.isEmpty() && lenient::idOr(e, "category") != category) continue;
            // One search text is tried on title, description and actor name, and a hit in any of
            // them is enough. Both sides are lower-cased.
            if (!search.isEmpty() && !lenient::idOr(e, "title").toLower().contains(search) &&
                !lenient::idOr(e, "description").toLower().contains(search) &&
                !lenient::idOr(e["actor"], "name").toLower().contains(search))
                continue;
            // Compared as moments in time, not as text. An entry made exactly at `from` is kept.
            if (from.isValid() && QDateTime::fromString(lenient::idOr(e, "created_at"), Qt::ISODateWithMs) < from)
                continue;
            hits.push_back(&e);
        }
        const int total = static_cast<int>(hits.size());
        // Rounds up: 45 hits at 20 a page give (45 + 19) / 20 = 3. An empty result still reports
        // one page.
        const int last = std::max(1, (total + per - 1) / per);
        Json data = Json::array();
        // With those 45 hits page 3 sends the hits 40 to 44. Page 4 would start at 60, past the
        // limit of 45, so the loop does not run and the list is empty.
        for (int i = (page - 1) * per; i < std::min(total, page * per); ++i)
            data.push_back(*hits[size_t(i)]);
        const Json body = Json::object(
            {{"data", data},
             {"meta",
              Json::object({{"current_page", page}, {"per_page", per}, {"total", total}, {"last_page", last}})}});
        return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
    });

    // Long lists for the benchmarks (never part of the sample).
    cloud.setProperty("qiro_staff_store", QVariant::fromValue(static_cast<void *>(st.get())));
}

void addStandInEmployees(StandInCloud &cloud, int count) {
    // The property is missing until installStaffRoutes() has run, and then the pointer is null and
    // the call does nothing. The cast is not checked, so the property must hold a StaffStore and
    // nothing else.
    auto *st = static_cast<StaffStore *>(cloud.property("qiro_staff_store").value<void *>());
    if (!st) return;
    for (int i = 0; i < count; ++i) {
        // Index 0 becomes usr-b00000 with the phone 09350000000 and the last name "1". The "b"
        // keeps these ids apart from the ones nextId() draws.
        const QString user = QStringLiteral("usr-b%1").arg(i, 5, 10, QChar(u'0'));
        // A user already there is left as is, so a database kept from an earlier run does not stop
        // the loop.
        auto add =
            cloud.db().prepare("INSERT OR IGNORE INTO users (id, first_name, last_name, phone_number, vendor_id) "
                               "VALUES (?, ?, ?, ?, ?)");
        add.bind(1, user).bind(2, QStringLiteral("کارمند")).bind(3, QString::number(i + 1));
        add.bind(4, QStringLiteral("0935%1").arg(i, 7, 10, QChar(u'0'))).bind(5, standin::kVendorId);
        add.step();
        // Goes straight into the list, without syncSession() or a log entry. These employees
        // therefore show up in the lists but get no `staff` row until a later change to them or
        // their role.
        st->employees.push_back(Json::object({{"id", s(QStringLiteral("emp-") + user)},
                                              {"vendor_id", s(standin::kVendorId)},
                                              {"user_id", s(user)},
                                              {"is_active", true},
                                              {"expires_at", nullptr},
                                              {"branch_ids", Json::array({s(standin::kBranchCenterId)})},
                                              {"venue_ids", Json::array()},
                                              {"role_ids", Json::array({"rol-0003"})},
                                              {"created_at", s(stfNow())},
                                              {"updated_at", s(stfNow())}}));
    }
}

// Every change ends up here, and other routes can use it for their own. It starts from the common
// form of entry(), then replaces the guessed actor with what the users, roles and branches say at
// this moment. The entry keeps those names, so a later renaming does not alter the history.
void recordStandInActivity(StandInCloud &cloud, const StandInActivity &a) {
    auto *st = static_cast<StaffStore *>(cloud.property("qiro_staff_store").value<void *>());
    if (!st) return;
    // The Latin-1 buffers live until the end of this statement. That is long enough, since entry()
    // copies the texts into JSON.
    Json e =
        st->entry(a.category.toLatin1().constData(), a.action.toLatin1().constData(), a.title, a.userId, a.branchId);
    // Who acted, as the users and roles hold them now.
    // A user who signed up may have no name yet.
    auto q = cloud.db().prepare("SELECT COALESCE(first_name, ''), COALESCE(last_name, ''), phone_number, "
                                "COALESCE(vendor_id, '') FROM users WHERE id = ?");
    q.bind(1, a.userId);
    // Used when the user has no row at all. Otherwise the entry belongs to the vendor in the
    // user's row, and only that vendor sees it in the log.
    QString vendor = standin::kVendorId;
    if (q.step()) {
        const QString name = (q.get<QString>(0) + u' ' + q.get<QString>(1)).trimmed();
        // An empty name leaves the one entry() put there.
        if (!name.isEmpty()) e["actor"]["name"] = s(name);
        e["actor"]["phone_number"] = q.isNull(2) ? Json(nullptr) : Json(s(q.get<QString>(2)));
        vendor = q.get<QString>(3);
    }
    // Someone who is not an employee keeps the id entry() built from the user id, although no
    // employee with that id exists.
    if (const Json *employee = st->employeeOfUser(a.userId)) {
        e["actor"]["employee_id"] = (*employee)["id"];
        QStringList names;
        // All roles are named, joined with the Persian comma. The owner role is recognised by its
        // code and shown in Persian, as its stored name is the English "Owner".
        for (const QString &roleId : stfIds((*employee)["role_ids"]))
            if (const Json *role = st->find(st->roles, roleId))
                names << (lenient::idOr(*role, "code") == QLatin1String("owner") ? QStringLiteral("مالک")
                                                                                 : lenient::idOr(*role, "name"));
        if (!names.isEmpty()) e["actor"]["role_name"] = s(names.join(QStringLiteral("، ")));
    }
    if (!a.branchId.isEmpty()) {
        // The database knows branches beyond the sample and their present names. Without a row the
        // name set by entry() remains.
        auto b = cloud.db().prepare("SELECT name FROM branches WHERE id = ?");
        b.bind(1, a.branchId);
        if (b.step()) e["branch"] = Json::object({{"id", s(a.branchId)}, {"name", s(b.get<QString>(0))}});
    }
    // The extra "n" sets recorded entries apart from the samples: log-n101 against log-00300.
    e["id"] = s(st->nextId("log-n"));
    e["vendor_id"] = s(vendor);
    e["description"] = s(a.description);
    e["properties"] = a.properties;
    // Put at the front, since the list is kept newest first and the log route sends it in that
    // order without sorting.
    st->logs.insert(st->logs.begin(), e);
}

void addStandInActivityEntries(StandInCloud &cloud, int count) {
    auto *st = static_cast<StaffStore *>(cloud.property("qiro_staff_store").value<void *>());
    if (!st) return;
    // Replaces the log instead of adding to it: recorded changes go as well, and afterwards there
    // are exactly `count` sample entries. seedLogs() relies on the list being empty.
    st->logs = Json::array();
    st->seedLogs(count);
}

// The employees' rows of the ranking report, counted from the activity log:
// every entry an employee made, the order entries among them and their totals. An
// employee without entries has no row (the figures tab shows its empty text).
Json standInEmployeeRankings(StandInCloud &cloud, const QString &vendor) {
    auto *st = static_cast<StaffStore *>(cloud.property("qiro_staff_store").value<void *>());
    Json items = Json::array();
    if (!st) return items;
    struct Tally {
        int entries = 0, orders = 0;
        double revenue = 0;
    };
    // Keyed by the actor's employee_id, which is also the id of the employee rows looked up below.
    // Entries by people who are not employees are tallied too but find no row.
    QHash<QString, Tally> tally;
    // Starts at 1, so the score below never divides by zero.
    int most = 1;
    for (const Json &e : st->logs) {
        if (!e.contains("actor") || !e["actor"].is_object()) continue;
        Tally &t = tally[lenient::idOr(e["actor"], "employee_id")];
        ++t.entries;
        most = std::max(most, t.entries);
        if (lenient::idOr(e, "category") == QLatin1String("orders")) {
            ++t.orders;
            // Only a numeric total is added. An order entry without one still counts as an order.
            if (e["properties"].is_object() && e["properties"].value("total", Json()).is_number())
                t.revenue += e["properties"]["total"].get<double>();
        }
    }
    // Rows come in the order of the employee list, not sorted by score. Deactivated employees are
    // included if they have entries.
    for (const Json &e : st->employees) {
        if (lenient::idOr(e, "vendor_id") != vendor) continue;
        const QString id = lenient::idOr(e, "id");
        const auto it = tally.constFind(id);
        if (it == tally.constEnd()) continue;
        auto q = cloud.db().prepare("SELECT first_name, last_name FROM users WHERE id = ?");
        q.bind(1, lenient::idOr(e, "user_id"));
        QString name;
        if (q.step()) name = (q.get<QString>(0) + u' ' + q.get<QString>(1)).trimmed();
        // Scores run from just above 30 up to 100 for the busiest. With only the 300 sample
        // entries the owner has 200 and the waiter 100, which gives 100 and 30 + 70 * 100 / 200 =
        // 65. The factor 70.0 keeps the division from being done in whole numbers.
        items.push_back(Json::object({{"id", s(id)},
                                      {"name", s(name)},
                                      {"utility_score", 30.0 + 70.0 * it->entries / most},
                                      {"views_count", 0},
                                      {"clicks_count", it->entries},
                                      {"orders_count", it->orders},
                                      {"total_revenue", it->revenue}}));
    }
    return items;
}

} // namespace qiro::testkit

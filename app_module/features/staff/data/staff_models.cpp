/*
 * Translates staff data between the server's JSON and the models: employees, their roles,
 * permissions and phone checks come in through the fromJson functions, and the body functions
 * build what a create or an update sends. Reading forgives missing members by using defaults,
 * while members read with the refused handler throw StaffParseError when their kind is wrong. The
 * display functions turn codes and groups into Persian labels, with a fallback for values they
 * don't know. The functions share no mutable state, so they can be called in any order.
 */
#include "features/staff/data/staff_models.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"

#include "shared/utils/url_utils.h"

#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::staff {

namespace {

// A member of the wrong kind fails the record.
[[noreturn]] void refused(std::string_view key, std::string_view problem) {
    // The message reads as the problem, a colon and the member's key. It never returns, so the
    // readers that take it as a handler need no value from it.
    throw StaffParseError(std::string(problem) + ": " + std::string(key));
}

// Ties a permission group to its module and its Persian label; permissionModuleOf and
// permissionGroupLabel both search these rows.
struct StaffGroupRow {
    const char *group;
    const char *module;
    const char *label;
};
// The group names are unique, so row order doesn't affect a lookup. A module written here also
// needs a case in permissionModuleLabel, or it gets the label for other sections.
const StaffGroupRow kStaffGroupRows[] = {
    {"venues", "locations", "مجموعه‌ها و سالن‌ها"},
    {"branches", "locations", "شعب و ساعات کاری"},
    {"tables", "locations", "میزها و گروه‌بندی"},
    {"qr_codes", "locations", "کدهای QR"},
    {"menus", "catalog", "منو، دسته‌بندی و غذاها"},
    {"orders", "operations", "سفارش‌ها"},
    {"displays", "operations", "نمایشگرهای دیجیتال"},
    {"inventory", "operations", "انبار و موجودی"},
    {"analytics", "operations", "آمار و گزارش‌های تحلیلی"},
    {"employees", "employees", "کارمندان و دسترسی‌ها"},
    {"business_profile", "settings", "پروفایل کسب‌وکار"},
    {"vendors", "settings", "اطلاعات مجموعه"},
    {"media", "settings", "تصاویر و رسانه‌ها"},
    {"icon_packs", "settings", "بسته‌های آیکون"},
};

} // namespace

// Owner is tested before admin, so a role with code admin and level 100 shows as the owner. The
// code must match exactly, while the name is compared without regard to case.
QString EmployeeRoleAssignment::displayName() const {
    if (code == QLatin1String("owner") || name.toLower() == QLatin1String("owner") || level == 100)
        return QStringLiteral("مالک");
    if (code == QLatin1String("admin") || name.toLower() == QLatin1String("admin")) return QStringLiteral("مدیر");
    return name;
}

EmployeeModel EmployeeModel::fromJson(const Json &json) {
    EmployeeModel e;
    e.id = lenient::textFormOr(json, "id");
    e.vendorId = lenient::textFormOr(json, "vendor_id");
    e.fullName = lenient::textFormOr(json, "full_name");
    e.phoneNumber = lenient::textForm(json, "phone_number");
    // The avatar: its own key, the profile's, then the profile's media.
    const Json *profile = lenient::object(json, "profile");
    std::optional<QString> avatar = lenient::textForm(json, "avatar_url");
    // Asked only when the employee's own key gave no value; an empty text counts as a value here,
    // but still lets the media search below run.
    if (!avatar && profile) avatar = lenient::textForm(*profile, "avatar_url");
    const Json *media = profile ? lenient::array(*profile, "media") : nullptr;
    if ((!avatar || avatar->isEmpty()) && media) {
        // A thumbnail or medium variant ends the search at once, while another variant is only
        // held in case none follows. With an original first and a thumbnail second, the
        // thumbnail's file_url wins.
        for (const Json &item : *media) {
            if (!item.is_object()) continue;
            const QString type = lenient::textFormOr(item, "type");
            if (type != QLatin1String("profile_avatar") && type != QLatin1String("avatar")) continue;
            const QString variant = lenient::textFormOr(item, "variant");
            if (variant == QLatin1String("thumbnail") || variant == QLatin1String("medium")) {
                avatar = lenient::textForm(item, "file_url");
                break;
            }
            if (!avatar) avatar = lenient::textForm(item, "file_url");
        }
        // With no avatar found by type, the first media item serves, whatever its type.
        if (!avatar && !media->empty() && (*media)[0].is_object()) avatar = lenient::textForm((*media)[0], "file_url");
    }
    e.avatarUrl = UrlUtils::getFullUrl(avatar);
    e.isActive = lenient::flagOr(json, "is_active", true, refused);
    e.expiresAt = lenient::dateTime(json, "expires_at");
    // Kept unparsed beside the parsed time, since an unchanged expiry is sent back by
    // updateEmployeeBody as the stored value, not as a reformatted one.
    e.expiresAtRaw = lenient::at(json, "expires_at");
    e.isExpired = lenient::flagOr(json, "is_expired", false, refused);
    e.isOwner = lenient::flagOr(json, "is_owner", false, refused);
    e.hasOwnVendor = lenient::flagOr(json, "has_own_vendor", false, refused);
    e.assignedBranches = lenient::listOf<EmployeeBranchAssignment, QList<EmployeeBranchAssignment>>(
        json, "assigned_branches", lenient::Rows::skipBad, refused, [](const Json &b) {
            return EmployeeBranchAssignment{lenient::textFormOr(b, "id"), lenient::textFormOr(b, "name")};
        });
    e.assignedVenues = lenient::listOf<EmployeeVenueAssignment, QList<EmployeeVenueAssignment>>(
        json, "assigned_venues", lenient::Rows::skipBad, refused, [](const Json &v) {
            return EmployeeVenueAssignment{lenient::textFormOr(v, "id"), lenient::textFormOr(v, "name")};
        });
    // A role without a level gets 0 here, which never reads as the owner's 100.
    e.roles = lenient::listOf<EmployeeRoleAssignment, QList<EmployeeRoleAssignment>>(
        json, "roles", lenient::Rows::skipBad, refused, [](const Json &r) {
            return EmployeeRoleAssignment{lenient::textFormOr(r, "id"), lenient::textFormOr(r, "name"),
                                          lenient::textForm(r, "code"),
                                          lenient::integerOr<qint64>(r, "level", 0, refused)};
        });
    // The result is dropped on purpose: the call only checks the member's kind, so a wrong one
    // still fails the record.
    lenient::array(json, "own_vendors", refused);
    e.createdAt = lenient::dateTime(json, "created_at");
    e.updatedAt = lenient::dateTime(json, "updated_at");
    return e;
}

// A name of blanks only counts as missing, then the phone number stands in, then a general word
// for an employee.
QString EmployeeModel::displayName() const {
    const QString trimmed = fullName.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    if (phoneNumber && !phoneNumber->isEmpty()) return *phoneNumber;
    return QStringLiteral("کارمند");
}

// The texts carry the enum's name as a prefix, so renaming an enumerator doesn't change them by
// itself. With no default label, a compiler can warn about an enumerator that has no case.
QString toString(EmployeeScopeMode mode) {
    switch (mode) {
    case EmployeeScopeMode::vendorWide: return QStringLiteral("EmployeeScopeMode.vendorWide");
    case EmployeeScopeMode::specificVenues: return QStringLiteral("EmployeeScopeMode.specificVenues");
    case EmployeeScopeMode::specificBranches: return QStringLiteral("EmployeeScopeMode.specificBranches");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// Venues win over branches: an employee with one venue and two branches is specificVenues. Only
// when both lists are empty is the scope the whole vendor.
EmployeeScopeMode scopeModeOf(const EmployeeModel &employee) {
    if (!employee.assignedVenues.isEmpty()) return EmployeeScopeMode::specificVenues;
    if (!employee.assignedBranches.isEmpty()) return EmployeeScopeMode::specificBranches;
    return EmployeeScopeMode::vendorWide;
}

// Trimming removes the joining space when one part is missing, so a last name alone comes out
// without a leading blank.
QString CheckPhoneUser::fullName() const {
    return (firstName.value_or(QString()) + u' ' + lastName.value_or(QString())).trimmed();
}

CheckPhoneResult CheckPhoneResult::fromJson(const Json &data) {
    CheckPhoneResult r;
    // An answer that isn't an object gives the default result instead of an error.
    if (!data.is_object()) return r;
    r.exists = lenient::flagOr(data, "exists", false, refused);
    // These two flags aren't kept; they are read so that a wrong kind is refused. The same goes
    // for the two vendor members of the user below.
    lenient::flagOr(data, "is_already_employee", false, refused);
    lenient::flagOr(data, "is_inactive_employee", false, refused);
    if (const Json *found = lenient::object(data, "user")) {
        const Json &user = *found;
        lenient::flagOr(user, "has_own_vendor", false, refused);
        lenient::integerOr<qint64>(user, "own_vendors_count", 0, refused);
        r.user = CheckPhoneUser{lenient::textFormOr(user, "id"), lenient::textForm(user, "first_name"),
                                lenient::textForm(user, "last_name")};
    }
    return r;
}

PermissionModel PermissionModel::fromJson(const Json &json) {
    PermissionModel p;
    p.id = lenient::textFormOr(json, "id");
    p.name = lenient::textFormOr(json, "name");
    p.label = lenient::textFormOr(json, "label");
    p.description = lenient::textForm(json, "description");
    // The default has no row in kStaffGroupRows, so such a permission also falls into the general
    // module and gets the fallback labels.
    p.group = lenient::textFormOr(json, "group", QStringLiteral("general"));
    return p;
}

// Compares the whole group name, case included: qr_codes gives locations, and a name without a row
// gives general.
QString permissionModuleOf(const QString &group) {
    for (const StaffGroupRow &row : kStaffGroupRows)
        if (group == QLatin1String(row.group)) return QString::fromLatin1(row.module);
    return QStringLiteral("general");
}

QString permissionGroupLabel(const QString &group) {
    // The label is read as UTF-8 because it is Persian; the group and module columns are plain
    // ASCII, so Latin-1 is enough for them.
    for (const StaffGroupRow &row : kStaffGroupRows)
        if (group == QLatin1String(row.group)) return QString::fromUtf8(row.label);
    return QStringLiteral("سایر دسترسی‌ها");
}

// The names tested here must stay equal to the module column of kStaffGroupRows. The general
// module has no case of its own and takes the last label.
QString permissionModuleLabel(const QString &module) {
    if (module == QLatin1String("locations")) return QStringLiteral("مکان‌ها و شعب");
    if (module == QLatin1String("catalog")) return QStringLiteral("منو و کاتالوگ");
    if (module == QLatin1String("operations")) return QStringLiteral("سفارش‌ها، انبار و عملیات");
    if (module == QLatin1String("employees")) return QStringLiteral("کارمندان و دسترسی‌ها");
    if (module == QLatin1String("settings")) return QStringLiteral("تنظیمات و رسانه");
    return QStringLiteral("سایر بخش‌ها");
}

// Worked out from the group on each call, so these follow a changed group and nothing needs
// refreshing.
QString PermissionModel::moduleGroup() const { return permissionModuleOf(group); }
QString PermissionModel::moduleGroupLabel() const { return permissionModuleLabel(moduleGroup()); }
QString PermissionModel::groupLabel() const { return permissionGroupLabel(group); }

VendorRoleModel VendorRoleModel::fromJson(const Json &json) {
    VendorRoleModel r;
    r.id = lenient::textFormOr(json, "id");
    r.vendorId = lenient::textFormOr(json, "vendor_id");
    r.name = lenient::textFormOr(json, "name");
    r.code = lenient::textForm(json, "code");
    // A missing level becomes 10 here, unlike the 0 of an employee's role assignment.
    r.level = lenient::integerOr<qint64>(json, "level", 10, refused);
    r.description = lenient::textForm(json, "description");
    r.isActive = lenient::flagOr(json, "is_active", true, refused);
    r.isSystem = lenient::flagOr(json, "is_system", false, refused);
    r.isProtected = lenient::flagOr(json, "is_protected", false, refused);
    r.employeesCount = lenient::integerOr<qint64>(json, "employees_count", 0, refused);
    // The permission records and the id list are read from separate members; neither is filled in
    // from the other.
    r.permissions = lenient::listOf<PermissionModel, QList<PermissionModel>>(
        json, "permissions", lenient::Rows::skipBad, refused, &PermissionModel::fromJson);
    r.permissionIds = lenient::textList(json, "permission_ids", refused, {.kinds = lenient::TextKinds::anyValue});
    r.createdAt = lenient::dateTime(json, "created_at");
    r.updatedAt = lenient::dateTime(json, "updated_at");
    return r;
}

// One sign is enough. A protected role counts as the owner even when its code, name and level say
// otherwise, a test that EmployeeRoleAssignment doesn't make.
bool VendorRoleModel::isOwner() const {
    return code == QLatin1String("owner") || isProtected || name.toLower() == QLatin1String("owner") || level == 100;
}

QString VendorRoleModel::displayName() const {
    if (isOwner()) return QStringLiteral("مالک");
    if (code == QLatin1String("admin") || name.toLower() == QLatin1String("admin")) return QStringLiteral("مدیر");
    return name;
}

// The owner's fixed text replaces a stored description; other roles without one give an empty
// text.
QString VendorRoleModel::displayDescription() const {
    if (isOwner())
        return QStringLiteral(
            "مالک مجموعه با دسترسی کامل به تمامی بخش‌ها و امکانات");
    return description.value_or(QString());
}

// Elements that aren't objects are skipped, and data that isn't an array gives an empty list. A
// member refused inside an employee throws through this loop, so no partial list is returned.
QList<EmployeeModel> employeesFromJson(const Json &data) {
    QList<EmployeeModel> out;
    if (!data.is_array()) return out;
    for (const Json &item : data)
        if (item.is_object()) out << EmployeeModel::fromJson(item);
    return out;
}

// Skips like employeesFromJson, but PermissionModel::fromJson uses no refused handler, so a wrong
// kind there raises no StaffParseError.
QList<PermissionModel> permissionsFromJson(const Json &data) {
    QList<PermissionModel> out;
    if (!data.is_array()) return out;
    for (const Json &item : data)
        if (item.is_object()) out << PermissionModel::fromJson(item);
    return out;
}

// Skips and throws in the same way as employeesFromJson.
QList<VendorRoleModel> rolesFromJson(const Json &data) {
    QList<VendorRoleModel> out;
    if (!data.is_array()) return out;
    for (const Json &item : data)
        if (item.is_object()) out << VendorRoleModel::fromJson(item);
    return out;
}

// Converts to UTC before formatting, which is what makes the appended Z true: 12:00 at an offset
// of +03:30 becomes 08:30:00.000Z.
QString utcIsoText(const QDateTime &at) {
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

namespace {
// Starts from an explicit array, so an empty list gives [] and not null. The order of the ids is
// kept.
Json staffIdArray(const QStringList &ids) {
    Json out = Json::array();
    for (const QString &id : ids)
        out.push_back(id.toStdString());
    return out;
}
} // namespace

// The phone number and the code are always present; the other members are left out when empty, so
// a new employee's body never carries an empty name or list.
Json createEmployeeBody(const NewEmployee &e) {
    Json body = Json::object();
    body["phone_number"] = e.phoneNumber.toStdString();
    body["otp_code"] = e.otpCode.toStdString();
    if (!e.firstName.isEmpty()) body["first_name"] = e.firstName.toStdString();
    if (!e.lastName.isEmpty()) body["last_name"] = e.lastName.toStdString();
    if (e.expiresAt) body["expires_at"] = utcIsoText(*e.expiresAt).toStdString();
    // An absent list and an empty one are treated alike here, while updateEmployeeBody sends an
    // empty list as [].
    if (e.branchIds && !e.branchIds->isEmpty()) body["branch_ids"] = staffIdArray(*e.branchIds);
    if (e.venueIds && !e.venueIds->isEmpty()) body["venue_ids"] = staffIdArray(*e.venueIds);
    if (e.roleIds && !e.roleIds->isEmpty()) body["role_ids"] = staffIdArray(*e.roleIds);
    return body;
}

// Writes the same five members on each update, whatever has changed, so the caller must fill in
// the whole of u.
Json updateEmployeeBody(const EmployeeUpdate &u) {
    Json body = Json::object();
    switch (u.expiry.kind) {
    case ExpiryChange::Kind::unchanged:
        // The stored value goes back exactly as it came: re-reading its fields
        // as local time would move it by the zone's offset.
        body["expires_at"] = u.expiry.stored;
        break;
    // An explicit null, so that removing the expiry differs from leaving the member out.
    case ExpiryChange::Kind::cleared: body["expires_at"] = nullptr; break;
    case ExpiryChange::Kind::set: body["expires_at"] = utcIsoText(u.expiry.at).toStdString(); break;
    }
    body["is_active"] = u.isActive;
    body["branch_ids"] = staffIdArray(u.branchIds);
    body["venue_ids"] = staffIdArray(u.venueIds);
    body["role_ids"] = staffIdArray(u.roleIds);
    return body;
}

// An absent description is left out, but an empty one is sent as an empty text. The permission ids
// always go, as [] when there are none.
Json createRoleBody(const QString &name, const std::optional<QString> &description, const QStringList &permissionIds) {
    Json body = Json::object();
    body["name"] = name.toStdString();
    if (description) body["description"] = description->toStdString();
    body["permission_ids"] = staffIdArray(permissionIds);
    return body;
}

// An absent argument leaves its member out of the body; with none given the body is an empty
// object. An empty id list is still sent, as [].
Json updateRoleBody(const std::optional<QString> &name, const std::optional<QString> &description,
                    const std::optional<QStringList> &permissionIds) {
    Json body = Json::object();
    if (name) body["name"] = name->toStdString();
    // None: unchanged, left out; an emptied one goes as null, so the save clears it.
    if (description) body["description"] = description->isEmpty() ? Json(nullptr) : Json(description->toStdString());
    if (permissionIds) body["permission_ids"] = staffIdArray(*permissionIds);
    return body;
}

// Counts months from zero so that the division carries into the year: month 11 plus 3 gives n =
// 13, so one year on and month 2. Division truncates toward zero, so this holds for months that
// keep n at zero or above.
JalaliDate jalaliMonthsAhead(const JalaliDate &today, int months) {
    const int n = today.month - 1 + months;
    JalaliDate out;
    out.year = today.year + n / 12;
    out.month = n % 12 + 1;
    // Cut to the target month's length, which needs the new year and month set first: day 31 of
    // month 6, one month ahead, becomes day 30 of month 7.
    out.day = std::min(today.day, JalaliCalendar::monthLength(out.year, out.month));
    return out;
}

} // namespace qiro::app::staff

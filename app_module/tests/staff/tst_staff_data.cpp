// Staff and activity log records: what the cloud's answers read as, the exact
// request bodies of the writes (an untouched expiry goes back unchanged, a new
// one in UTC with "Z", a cleared description as null), the role form's view
// rule (no grant kept that the form shows unticked), the expiry months and the
// activity log's query, texts and day groups.

#include <QtTest>

#include "core/calendar/jalali_calendar.h"
#include "features/activity_log/data/activity_log_models.h"
#include "features/activity_log/presentation/activity_log_texts.h"
#include "features/staff/data/role_permissions.h"
#include "features/staff/data/staff_models.h"

using namespace qiro::app;
using namespace qiro::app::staff;
using Json = qiro::common::json::Json;
namespace act = qiro::app::activity;

namespace {

// Goes through the JSON reader, so these permissions are read like received ones. The label
// repeats the name, which is enough because the tests that use it look at names and groups.
PermissionModel perm(const char *id, const char *name, const char *group) {
    return PermissionModel::fromJson(Json{{"id", id}, {"name", name}, {"label", name}, {"group", group}});
}

// Tests refer to these by position, so new entries belong at the end. The orders group has a view
// permission and two that depend on it, tables has one of each, and waiter has no view permission.
QList<PermissionModel> catalogue() {
    return {perm("p1", "orders.view", "orders"),   perm("p2", "orders.manage", "orders"),
            perm("p3", "orders.cancel", "orders"), perm("p4", "tables.view", "tables"),
            perm("p5", "tables.manage", "tables"), perm("p6", "waiter.access", "waiter")};
}

// Compact text without spaces. Comparing bodies as text also pins the order of their members, so
// writing the same fields in another order fails.
QString dumped(const Json &j) { return QString::fromStdString(j.dump()); }

} // namespace

// The tests work on values alone: JSON text is read into models, or models are written to JSON,
// and the outcome is compared. Time zones are given as fixed offsets where an exact UTC text is
// expected, so those rows do not depend on the machine's own zone.
class StaffDataTest : public QObject {
    Q_OBJECT

private slots:
    // The column picks which of two employees the test builds, since the record itself would be
    // awkward to hold in a table.
    void createEmployeeBody_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("body");
        QTest::newRow("bare: names, expiry and empty lists left out")
            << 0 << QStringLiteral(R"({"phone_number":"09121234567","otp_code":"12345"})");
        QTest::newRow("everything, expiry in UTC with Z")
            << 1
            << QStringLiteral(
                   R"({"phone_number":"09121234567","otp_code":"12345","first_name":"نگار",)"
                   R"("last_name":"رضایی","expires_at":"2026-02-20T20:30:00.000Z","branch_ids":["brn-0001"],)"
                   R"("role_ids":["rol-0003"]})");
    }
    void createEmployeeBody() {
        QFETCH(int, which);
        QFETCH(QString, body);
        NewEmployee e;
        e.phoneNumber = QStringLiteral("09121234567");
        e.otpCode = QStringLiteral("12345");
        // Roles and venues are set but empty, while branches are not set at all. The expected body
        // shows that both cases leave the member out.
        if (which == 0) {
            e.roleIds = QStringList();
            e.venueIds = QStringList();
        } else {
            e.firstName = QStringLiteral("نگار");
            e.lastName = QStringLiteral("رضایی");
            // Local midnight in Tehran's winter (+03:30) is 20:30 UTC the day before.
            e.expiresAt = QDateTime(QDate(2026, 2, 21), QTime(0, 0), QTimeZone(12600));
            // Venues are left unset in this case too, so the full body has no "venue_ids" member.
            e.branchIds = QStringList{QStringLiteral("brn-0001")};
            e.roleIds = QStringList{QStringLiteral("rol-0003")};
        }
        // The namespace has to be written out: inside the class the plain name finds this test
        // slot, which hides the free function of the same name.
        QCOMPARE(dumped(staff::createEmployeeBody(e)), body);
    }

    // The kinds are 0 for an untouched expiry, 1 for a cleared one and 2 for a newly chosen date.
    // The last column is raw JSON, so texts carry their own quotes and null has none.
    void updateEmployeeBody_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expires");
        QTest::newRow("untouched instant goes back as it came")
            << 0 << QStringLiteral("2026-03-01T20:30:00.000Z") << QStringLiteral(R"("2026-03-01T20:30:00.000Z")");
        // The stored text keeps its +03:30 offset and is not rewritten in UTC, so saving another
        // field cannot alter the expiry by a change of format.
        QTest::newRow("untouched offset text too")
            << 0 << QStringLiteral("2026-03-01T23:59:00+03:30") << QStringLiteral(R"("2026-03-01T23:59:00+03:30")");
        QTest::newRow("untouched, none stored") << 0 << QString() << QStringLiteral("null");
        QTest::newRow("cleared") << 1 << QStringLiteral("2026-03-01T20:30:00.000Z") << QStringLiteral("null");
        // Midnight on 20 April at +03:30 is 20:30 UTC on 19 April, so the date in the body is a
        // day earlier than the one chosen.
        QTest::newRow("new date in UTC with Z") << 2 << QString() << QStringLiteral(R"("2026-04-19T20:30:00.000Z")");
    }
    void updateEmployeeBody() {
        QFETCH(int, kind);
        QFETCH(QString, stored);
        QFETCH(QString, expires);
        Json record = Json{{"id", "emp-1"}};
        // Without a stored value the member is present and null, not missing.
        record["expires_at"] = stored.isEmpty() ? Json(nullptr) : Json(stored.toStdString());
        const EmployeeModel employee = EmployeeModel::fromJson(record);
        EmployeeUpdate u;
        // Taken from the parsed employee, so the model has to keep the original text of the expiry
        // next to the time it reads from it; the time alone could not give back the offset.
        if (kind == 0) u.expiry = ExpiryChange::unchangedFrom(employee);
        if (kind == 1) u.expiry = ExpiryChange::clear();
        if (kind == 2) u.expiry = ExpiryChange::setTo(QDateTime(QDate(2026, 4, 20), QTime(0, 0), QTimeZone(12600)));
        u.isActive = false;
        u.branchIds = {QStringLiteral("brn-0001")};
        u.roleIds = {QStringLiteral("rol-0003"), QStringLiteral("rol-0004")};
        // Venues were not set on the update and still go out as an empty list, unlike in the
        // create body, where an empty list is left out. Being inactive is likewise written as
        // false.
        QCOMPARE(dumped(staff::updateEmployeeBody(u)),
                 QStringLiteral(R"({"expires_at":)") + expires +
                     QStringLiteral(R"(,"is_active":false,"branch_ids":["brn-0001"],"venue_ids":[],)"
                                    R"("role_ids":["rol-0003","rol-0004"]})"));
    }

    // The bodies are already built while the table is filled, so the test itself merely compares
    // two texts.
    void roleBodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("create with a description")
            << dumped(createRoleBody(QStringLiteral("گارسون"), QStringLiteral("سالن"), {QStringLiteral("p1")}))
            << QStringLiteral(R"({"name":"گارسون","description":"سالن","permission_ids":["p1"]})");
        // An absent description is left out, but an empty permission list is sent as [].
        QTest::newRow("create without one, no permissions")
            << dumped(createRoleBody(QStringLiteral("گارسون"), std::nullopt, {}))
            << QStringLiteral(R"({"name":"گارسون","permission_ids":[]})");
        // Three states of the description are told apart on update: a text is sent as it is, an
        // empty text becomes null, and an absent one leaves the member out.
        QTest::newRow("update with the description cleared sends null")
            << dumped(updateRoleBody(QStringLiteral("گارسون"), QString(), QStringList{QStringLiteral("p1")}))
            << QStringLiteral(R"({"name":"گارسون","description":null,"permission_ids":["p1"]})");
        QTest::newRow("update with the description untouched leaves it out")
            << dumped(updateRoleBody(QStringLiteral("گارسون"), std::nullopt, QStringList{QStringLiteral("p1")}))
            << QStringLiteral(R"({"name":"گارسون","permission_ids":["p1"]})");
        // Name and permissions are absent and so do not appear in the body at all; an empty
        // permission list would be a different request.
        QTest::newRow("owner role: description only")
            << dumped(updateRoleBody(std::nullopt, QStringLiteral("x"), std::nullopt))
            << QStringLiteral(R"({"description":"x"})");
    }
    void roleBodies() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(body, expected);
    }

    // The name shown is the trimmed full name, then the phone number, then the general word for an
    // employee. The role labels are joined with commas so that one text checks their wording,
    // number and order.
    void employeeRecords_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("roles");
        QTest::addColumn<bool>("active");
        QTest::newRow("blank name, no phone") << R"({"full_name":"  "})"
                                              << "کارمند"
                                              << "" << true;
        QTest::newRow("blank name, phone") << R"({"full_name":" ","phone_number":"0912"})"
                                           << "0912"
                                           << "" << true;
        // Five list items give four labels. "OWNER" is recognised by name, "Cashier" by its level
        // of 100, "Admin" gets its translated label, "گارسون" stays as written, and the number 3
        // is skipped because it is not a record.
        QTest::newRow("role names") << R"({"full_name":" سارا ","is_active":false,"roles":[{"name":"OWNER"},)"
                                       R"({"name":"Cashier","level":100},{"name":"Admin"},{"name":"گارسون"},3]})"
                                    << "سارا"
                                    << "مالک,مالک,مدیر,گارسون" << false;
    }
    void employeeRecords() {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(QString, roles);
        QFETCH(bool, active);
        const EmployeeModel e = EmployeeModel::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(e.displayName(), name);
        QStringList labels;
        for (const auto &r : e.roles)
            labels << r.displayName();
        QCOMPARE(labels.join(u','), roles);
        QCOMPARE(e.isActive, active);
        // None of the rows mentions these flags, so each must read as false when missing, whereas
        // a missing active flag reads as true.
        QVERIFY(!e.isExpired && !e.isOwner && !e.hasOwnVendor);
    }

    // The first record is valid and the second has a text where a flag belongs. The whole list
    // fails; no shortened list is returned that would look complete.
    void strictReadsFailWholeLists() {
        QVERIFY_THROWS_EXCEPTION(StaffParseError,
                                 employeesFromJson(Json::parse(R"([{"id":"a"},{"id":"b","is_active":"yes"}])")));
        QVERIFY_THROWS_EXCEPTION(StaffParseError, rolesFromJson(Json::parse(R"([{"id":"r","level":"10"}])")));
        // A single record where a list was expected counts as no employees and is not an error, so
        // the strictness applies to the records inside a list.
        QVERIFY(employeesFromJson(Json::parse(R"({"id":"a"})")).isEmpty());
        // The lenient side of the same reader: null reads as an empty list, an item that is no
        // object is skipped, and an expiry that cannot be read as a date becomes no expiry. None
        // of these throws.
        const EmployeeModel e = EmployeeModel::fromJson(
            Json::parse(R"({"assigned_venues":null,"assigned_branches":[1,{"id":"b","name":"n"}],"expires_at":"x"})"));
        QVERIFY(e.assignedVenues.isEmpty());
        QCOMPARE(e.assignedBranches.size(), 1);
        QVERIFY(!e.expiresAt);
        // The scope is worked out from the assignments: no venue but one branch means access to
        // specific branches.
        QVERIFY(scopeModeOf(e) == EmployeeScopeMode::specificBranches);
        // The null pointer converts to a JSON null, so an answer without content reads as a phone
        // number that does not exist yet.
        QVERIFY(!CheckPhoneResult::fromJson(nullptr).exists);
        QVERIFY_THROWS_EXCEPTION(StaffParseError, EmployeeModel::fromJson(Json::parse(R"({"own_vendors":"v"})")));
        QVERIFY_THROWS_EXCEPTION(StaffParseError,
                                 VendorRoleModel::fromJson(Json::parse(R"({"name":"x","permission_ids":"p1"})")));
    }

    // The thumbnail is wanted even though the large picture comes first in the list.
    void avatarFromProfileMedia() {
        const Json both = Json::parse(R"({"profile":{"media":[{"type":"avatar","variant":"large","file_url":"/a.png"},)"
                                      R"({"type":"avatar","variant":"thumbnail","file_url":"/b.png"}]}})");
        QVERIFY(EmployeeModel::fromJson(both).avatarUrl->endsWith(QLatin1String("/b.png")));
        // Works on a copy; removing the item at index 1 leaves the large picture, which is then
        // used instead. Only the end of the address is compared, so whatever is put in front of
        // the path does not matter.
        Json first = both;
        first["profile"]["media"].erase(1);
        QVERIFY(EmployeeModel::fromJson(first).avatarUrl->endsWith(QLatin1String("/a.png")));
    }

    void rolesAndPermissions() {
        const auto role = [](const char *json) { return VendorRoleModel::fromJson(Json::parse(json)); };
        // A role without a level gets 10, so it is not taken for an owner, whose level is 100 in
        // the next check.
        QCOMPARE(role(R"({"name":"x"})").level, 10);
        QCOMPARE(role(R"({"name":"x","level":100})").displayName(), QStringLiteral("مالک"));
        // The protected flag alone is enough to make a role the owner's, whatever its name and
        // with no level given.
        QVERIFY(role(R"({"name":"x","is_protected":true})").isOwner());
        QCOMPARE(role(R"({"name":"Admin"})").displayName(), QStringLiteral("مدیر"));
        // Numbers are turned into text and repeated ids are kept, so the list stays as received in
        // length and order.
        QCOMPARE(role(R"({"name":"x","permission_ids":["p1",7,"p1"]})").permissionIds, (QStringList{"p1", "7", "p1"}));
        QVERIFY(role(R"({"name":"x","permission_ids":null})").permissionIds.isEmpty());
        const PermissionModel general = PermissionModel::fromJson(Json::parse(R"({"name":"x.run"})"));
        // A permission without a group falls into "general", which has two labels: one as a group
        // of permissions and another as a module heading.
        QCOMPARE(general.group, QStringLiteral("general"));
        QCOMPARE(general.groupLabel(), QStringLiteral("سایر دسترسی‌ها"));
        QCOMPARE(general.moduleGroupLabel(), QStringLiteral("سایر بخش‌ها"));
        QVERIFY(perm("a", "orders.view", "orders").isReadOnly());
        QVERIFY(perm("a", "orders.manage", "orders").isManage());
        // Six permissions in three groups give three modules. Their order is fixed by the checks:
        // operations for orders, then locations for tables, then the module that holds waiter.
        const QList<PermissionModule> modules = groupPermissionsByModule(catalogue());
        QCOMPARE(modules.size(), 3);
        QCOMPARE(modules[0].key, QStringLiteral("operations"));
        QCOMPARE(modules[1].key, QStringLiteral("locations"));
        QCOMPARE(modules[2].groups[0].key, QStringLiteral("waiter"));
    }

    void viewRuleAndHiddenGrants() {
        const QList<PermissionModel> c = catalogue();
        // A stored role holding a manage permission without its group's view.
        RolePermissionSelection s(c, false, {QStringLiteral("p2"), QStringLiteral("p4")});
        // The role holds p2 but not p1, the view permission of the same group. The form therefore
        // shows p2 locked and without a tick, although it is in the selection.
        QVERIFY(s.isLocked(c[1]) && !s.isTicked(c[1]));
        // Names the grants that are held but not visible in the form; p4 is not among them,
        // because it is itself the view permission of its group.
        QCOMPARE(s.hiddenGrants(), QStringList{QStringLiteral("p2")});
        QCOMPARE(s.idsToSave(), QStringList({"p2", "p4"})); // kept and sent
        s.toggle(c[2]);                                     // locked: nothing
        QVERIFY(!s.isSelected(QStringLiteral("p3")));
        s.toggle(c[0]); // the view unlocks the group; the kept grant shows again
        QVERIFY(s.isTicked(c[1]));
        QVERIFY(s.hiddenGrants().isEmpty());
        s.toggle(c[2]);
        // New picks are added at the end, so the order tells the history: p2 and p4 were stored,
        // p1 and p3 were ticked here in that order.
        QCOMPARE(s.selected(), QStringList({"p2", "p4", "p1", "p3"}));
        s.toggle(c[0]); // clearing the view clears its manage permissions
        // p2 goes as well, although it had survived while hidden. Missing the view from the start
        // keeps a grant, whereas clearing the view by hand removes it. The tables group is
        // untouched.
        QCOMPARE(s.selected(), QStringList{QStringLiteral("p4")});
        // Nothing of the group is selected at this point, so the first call selects all three; the
        // second finds them all selected and clears them.
        s.toggleAll({c[0], c[1], c[2]});
        QVERIFY(s.allSelected({c[0], c[1], c[2]}));
        s.toggleAll({c[0], c[1], c[2]});
        QCOMPARE(s.selected(), QStringList{QStringLiteral("p4")});
        // A group without a view permission ticks on its own.
        s.toggle(c[5]);
        QVERIFY(s.isTicked(c[5]) && !s.isLocked(c[5]));
        // The owner's form shows everything ticked and ignores taps. The ticks come from the flag
        // and not from the selection, which stays empty.
        RolePermissionSelection owner(c, true, {});
        owner.toggle(c[0]);
        QVERIFY(owner.selected().isEmpty() && owner.isTicked(c[1]));
    }

    // The expected day has no column; the test derives it from the length of the target month.
    void monthsAhead_data() {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("months");
        QTest::addColumn<int>("ey");
        QTest::addColumn<int>("em");
        // Month 6 has 31 days and month 7 has 30, so the 31st becomes the 30th of month 7 and does
        // not spill over into month 8.
        QTest::newRow("31 of month 6, one month") << 1403 << 6 << 31 << 1 << 1403 << 7;
        // 11 + 3 = 14, which is month 2 of the following year; day 15 exists there and stays.
        QTest::newRow("month 11, three months") << 1403 << 11 << 15 << 3 << 1404 << 2;
        QTest::newRow("30 of month 11, one month") << 1403 << 11 << 30 << 1 << 1403 << 12;
        // 1403 is a leap year whose last month has 30 days, while that of 1404 has 29, so the day
        // becomes 29. The row above stays within 1403 and keeps its 30.
        QTest::newRow("30 of month 12, one year") << 1403 << 12 << 30 << 12 << 1404 << 12;
    }
    void monthsAhead() {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(int, months);
        QFETCH(int, ey);
        QFETCH(int, em);
        const JalaliDate out = jalaliMonthsAhead(JalaliDate{y, m, d}, months);
        QCOMPARE(out.year, ey);
        QCOMPARE(out.month, em);
        // The day is limited to the length of the month reached. Working that out here from the
        // calendar keeps the rows short and ties both to the same month lengths.
        QCOMPARE(out.day, std::min(d, JalaliCalendar::monthLength(ey, em)));
        QVERIFY(out.isValid());
    }

    void activityEntries() {
        // Passed in as the time for entries without one, so the check can compare with an exact
        // value and not with a clock that has moved on.
        const QDateTime now = QDateTime::currentDateTime();
        const act::ActivityLogModel bare = act::ActivityLogModel::fromJson(Json::object(), now);
        QCOMPARE(bare.createdAt, now);
        QCOMPARE(bare.actor.name, QStringLiteral("کاربر ناشناس"));
        QCOMPARE(bare.actor.roleName, QStringLiteral("کارمند"));
        QCOMPARE(bare.category, QStringLiteral("general"));
        // Members of the wrong kind are refused, in contrast to missing ones, which get defaults:
        // a number as id, a text as branch and a number as actor each throw.
        QVERIFY_THROWS_EXCEPTION(act::ActivityLogParseError, act::ActivityLogModel::fromJson(Json{{"id", 12}}));
        QVERIFY_THROWS_EXCEPTION(act::ActivityLogParseError, act::ActivityLogModel::fromJson(Json{{"branch", "x"}}));
        QVERIFY_THROWS_EXCEPTION(act::ActivityLogParseError, act::ActivityLogModel::fromJson(Json{{"actor", 1}}));
        QVERIFY_THROWS_EXCEPTION(act::ActivityLogParseError,
                                 act::ActivityLogModel::fromJson(Json::parse(R"({"properties":[1]})")));
        // Null counts as missing for both members; the properties stay null and do not become an
        // empty object.
        QVERIFY(
            act::ActivityLogModel::fromJson(Json::parse(R"({"properties":null,"actor":null})")).properties.is_null());
        QCOMPARE(
            act::ActivityLogModel::fromJson(Json::parse(R"({"properties":{"new":{"a":1}}})")).properties["new"]["a"],
            1);
        const act::ActivityLogModel e = act::ActivityLogModel::fromJson(
            Json::parse(R"({"created_at":"2026-01-01T10:00:00Z","branch":{"id":"b","name":"n"}})"));
        // Date-times are compared as moments, so this holds although one side is in UTC and the
        // other in local time. The next check pins the conversion to local time, which an equal
        // moment alone would not show.
        QCOMPARE(e.createdAt, QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(e.createdAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(e.branch->name, QStringLiteral("n"));
    }

    // Numbers, with or without decimals, null and a missing block are accepted; a text, a flag or
    // a list in place of a number is refused.
    void activityMetaKinds_data() {
        QTest::addColumn<QString>("meta");
        QTest::addColumn<bool>("fails");
        QTest::newRow("numbers") << R"({"current_page":1,"last_page":3,"total":41})" << false;
        QTest::newRow("decimals and nulls") << R"({"current_page":1.0,"last_page":null})" << false;
        QTest::newRow("no meta") << "null" << false;
        QTest::newRow("page as text") << R"({"current_page":"1"})" << true;
        QTest::newRow("total as a flag") << R"({"total":true})" << true;
        QTest::newRow("last page as a list") << R"({"last_page":[3]})" << true;
    }
    void activityMetaKinds() {
        QFETCH(QString, meta);
        QFETCH(bool, fails);
        // A flag is used because the rows differ in whether they throw. Just the one exception
        // type is caught, so an error of another kind escapes and fails the test instead of
        // passing as a refusal.
        bool threw = false;
        try {
            act::checkActivityLogsMeta(Json::parse(meta.toStdString()));
        } catch (const act::ActivityLogParseError &) {
            threw = true;
        }
        QCOMPARE(threw, fails);
    }

    // Page and page size are expected as texts. Filters that are not set have no member at all.
    void activityQuery_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("query");
        QTest::newRow("nothing") << QString() << QString() << QString() << R"({"page":"2","per_page":"20"})";
        // The three spaces do reach the filter, unlike the null text of the row before, and are
        // trimmed to nothing when the query is built, so no empty search is sent.
        QTest::newRow("spaces only clear the search") << "   "
                                                      << ""
                                                      << ""
                                                      << R"({"page":"2","per_page":"20"})";
        QTest::newRow("trimmed search, order of members")
            << " لاته "
            << "catalog"
            << "emp-1"
            << R"({"page":"2","per_page":"20","employee_id":"emp-1","category":"catalog","search":"لاته"})";
    }
    void activityQuery() {
        QFETCH(QString, search);
        QFETCH(QString, category);
        QFETCH(QString, employee);
        QFETCH(QString, query);
        act::ActivityLogsFilterState f;
        // Tests for null and not for empty, so that a search of blanks is still handed over and
        // the trimming is left to the code being checked.
        if (!search.isNull()) f.searchQuery = search;
        if (!category.isEmpty()) f.category = category;
        if (!employee.isEmpty()) f.employeeId = employee;
        QCOMPARE(dumped(act::activityLogsQuery(2, f)), query);
    }

    void activityFilterCountAndRanges() {
        act::ActivityLogsFilterState f;
        f.searchQuery = QStringLiteral("x");
        // The search text is not counted as a filter; the category, the employee and the date
        // range below add one each.
        QCOMPARE(act::activeFiltersCount(f), 0);
        f.category = QStringLiteral("auth");
        f.employeeId = QStringLiteral("e");
        f.dateFilterKey = QStringLiteral("7days");
        QCOMPARE(act::activeFiltersCount(f), 3);
        // Given to the seconds and milliseconds so that the ranges can be told apart: "today" cuts
        // back to midnight, the others keep the time of day.
        const QDateTime now(QDate(2026, 5, 10), QTime(15, 20, 5, 250));
        // The text is read back into a time before comparing, so the check is about the moment and
        // works in whatever zone the machine uses.
        const QDateTime today =
            QDateTime::fromString(*act::fromDateFor(QStringLiteral("today"), now), Qt::ISODateWithMs);
        QCOMPARE(today, QDateTime(QDate(2026, 5, 10), QTime(0, 0)));
        QVERIFY(act::fromDateFor(QStringLiteral("7days"), now)->endsWith(u'Z'));
        // 2592000 seconds are 30 x 86400, counted back from the exact time and not from midnight.
        QCOMPARE(QDateTime::fromString(*act::fromDateFor(QStringLiteral("30days"), now), Qt::ISODateWithMs),
                 now.addSecs(-2592000));
        // A custom range has no start that could be derived from the key, so the answer is absent.
        QVERIFY(!act::fromDateFor(QStringLiteral("custom"), now));
    }

    // The same action is shown by an icon on the card and another on the sheet. The sheet knows
    // fewer: "store", "item.remove" and "x.patch" have their own icon on the card but plain
    // history on the sheet.
    void activityWords_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("colour");
        QTest::newRow("store") << "store"
                               << "add"
                               << "history"
                               << "#168a52";
        // The action contains both "auth" and "signout"; "auth" is tested first and gives the
        // login icon. The next row has "signout" without "auth" and gets the logout icon.
        QTest::newRow("auth before signout") << "auth.signout"
                                             << "login"
                                             << "login"
                                             << "#5ebb9d";
        QTest::newRow("signout") << "user.signout"
                                 << "logout"
                                 << "logout"
                                 << "#5ebb9d";
        // Actions are matched by the letters they contain and not by whole words: "maintain" holds
        // "ai" and takes that colour, while its icons remain the general ones.
        QTest::newRow("ai inside a word") << "maintain"
                                          << "history"
                                          << "history"
                                          << "#7c3aed";
        QTest::newRow("remove") << "item.remove"
                                << "delete"
                                << "history"
                                << "#ef4444";
        QTest::newRow("patch") << "x.patch"
                               << "edit"
                               << "history"
                               << "#f59e0b";
    }
    void activityWords() {
        QFETCH(QString, action);
        QFETCH(QString, card);
        QFETCH(QString, sheet);
        QFETCH(QString, colour);
        QCOMPARE(act::cardActionIcon(action), card);
        QCOMPARE(act::sheetActionIcon(action), sheet);
        // The colours in the table are those of the light theme, so a change to its palette shows
        // up here as well.
        QCOMPARE(act::actionColour(action, AppTheme::light()).name(), colour);
    }

    void activityChangesAndGroups() {
        // The two sides overlap on purpose only in part: "is_active" is missing from the new
        // values and "notes" from the old ones.
        const Json props = Json::parse(R"({"old":{"price":95000,"name":"لاته","is_active":true},)"
                                       R"("new":{"price":98000,"name":"","notes":"x"}})");
        const QList<act::ChangeRow> rows = act::changeRows(props);
        // One row for each field found on either side: first price, name and is_active in the
        // order of the old values, then notes, which appears in the new ones alone.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].label, QStringLiteral("قیمت پایه"));
        QVERIFY(rows[0].before.contains(QStringLiteral("۹۵")));
        // An empty text is worded differently from a field that is absent: name is there but
        // empty, whereas is_active, checked next, is not there at all.
        QCOMPARE(rows[1].after, QStringLiteral("خالی"));
        QCOMPARE(rows[2].after, QStringLiteral("ثبت نشده"));
        QCOMPARE(rows[2].before, QStringLiteral("فعال / بله"));
        QCOMPARE(rows[3].before, QStringLiteral("ثبت نشده"));
        QVERIFY(act::changeRows(Json::parse(R"({"old":{},"new":{}})")).isEmpty());
        // Counts read in Persian digits, a whole one without its ".0".
        QCOMPARE(act::formatLogValue(QStringLiteral("quantity_on_hand"), Json::parse("16980.0")),
                 QStringLiteral("۱۶٬۹۸۰"));
        QCOMPARE(act::formatLogValue(QStringLiteral("quantity"), Json::parse("2.5")), QStringLiteral("۲٫۵"));
        // Platform names that have no label of their own pass through with their spelling
        // unchanged.
        QCOMPARE(act::platformLabel(QStringLiteral("Windows")), QStringLiteral("Windows"));
        QCOMPARE(act::platformLabel(QStringLiteral("beos")), QStringLiteral("beos"));

        // Fixed in the afternoon, so that going back an hour for entry "d" stays on the same day
        // whatever time the test is run.
        const QDateTime now(QDate(2026, 5, 10), QTime(15, 0));
        const auto at = [](const char *id, const QDateTime &t) {
            act::ActivityLogModel e;
            e.id = QString::fromLatin1(id);
            e.createdAt = t;
            return e;
        };
        // The last entry belongs to today although two older ones stand before it. It has to join
        // the first group, which shows that grouping goes by day and not by runs of neighbours.
        const QList<act::DateGroup> groups = act::groupByDate(
            {at("a", now), at("b", now.addDays(-1)), at("c", now.addDays(-5)), at("d", now.addSecs(-3600))}, now);
        QCOMPARE(groups.size(), 3);
        // The title goes on after the bracket, and just its beginning is compared; the title for
        // yesterday, below, is compared whole.
        QVERIFY(groups[0].title.startsWith(QStringLiteral("امروز (")));
        QCOMPARE(groups[0].entries.size(), 2);
        QCOMPARE(groups[1].title, QStringLiteral("دیروز"));
        QVERIFY(!groups[2].title.isEmpty());
    }
};

QTEST_MAIN(StaffDataTest)
#include "tst_staff_data.moc"

/*
 * Checks the app's non-visual auth and navigation rules: where a route guard sends a user, which
 * page lies above another, how server JSON becomes a session or lookup item, and how permissions,
 * phone numbers and server URLs are read. Table tests take their rows from a twin function, while
 * the other tests build their input inline. Most parsing tests pass literal JSON through
 * parseStrict into a type's fromApi or fromJson and compare single fields. Every test builds its
 * own sessions and contexts, so no test depends on another having run first.
 */
#include <QtTest>

#include "app/route_guards.h"
#include "core/ui_presentation/route_paths.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/domain/lookup_items.h"
#include "features/auth/domain/vendor_context_state.h"
#include "features/auth/state/auth_controller.h"

using namespace qiro::app;
using qiro::common::json::parseStrict;

// Lets Qt Test store this struct in a table column and fetch it back by type. The macro
// specialises a Qt template, so it has to stand at global scope, outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(RouteGuardInputs)

namespace {

// Builds a session with a token, an active user and role level 100, the state in which the guards
// have nothing to object to. The edit runs last, so it can overwrite or reset any default, even
// the user. It is tested before the call because invoking an empty std::function throws.
AuthSession sessionWith(std::function<void(AuthSession &)> edit = {}) {
    AuthSession s;
    s.accessToken = QStringLiteral("tok");
    AuthUser u;
    u.id = QStringLiteral("u1");
    u.isActive = true;
    s.user = u;
    s.highestRoleLevel = 100;
    if (edit) edit(s);
    return s;
}

// The role level lives in two places, the session and the vendor context. Passing owner as false
// leaves only the context level unset; the session still carries 100 unless the edit resets it, so
// a case without owner rights must do both.
RouteGuardInputs signedIn(std::function<void(AuthSession &)> edit = {}, bool owner = true) {
    RouteGuardInputs in;
    in.splashCompleted = true;
    in.session = sessionWith(std::move(edit));
    if (owner) in.context.highestRoleLevel = 100;
    return in;
}

} // namespace

// Qt Test runs each private slot as a test, except the ones ending in _data. Such a slot is called
// first to fill the table, then the slot with the same name minus the suffix runs once per row.
class AuthModelTest : public QObject {
    Q_OBJECT

private slots:
    // ---- route guards, as a table ----
    void guards_data() {
        // Column names and types must match the QFETCH lines in guards(), and each row must stream
        // its values in this column order.
        QTest::addColumn<QString>("location");
        QTest::addColumn<RouteGuardInputs>("inputs");
        QTest::addColumn<QString>("expected"); // "" stays

        RouteGuardInputs loading;
        loading.authLoading = true;
        RouteGuardInputs signedOut;
        signedOut.splashCompleted = true;
        // Differs from signedOut only in splashCompleted, which is why "/" stays put for this one
        // and leads to /signin for the other.
        RouteGuardInputs splashing;

        QTest::newRow("loading shows anything") << "/dashboard" << loading << "";
        QTest::newRow("signed out on code page stays") << "/otp-verify" << signedOut << "";
        QTest::newRow("signed out on foods") << "/foods" << signedOut << "/signin";
        QTest::newRow("splash still playing") << "/" << splashing << "";
        QTest::newRow("splash done, signed out") << "/" << signedOut << "/signin";
        QTest::newRow("splash done, signed in") << "/" << signedIn() << "/dashboard";
        const auto onboarding = signedIn([](AuthSession &s) { s.onboardingRequired = true; });
        QTest::newRow("onboarding from dashboard") << "/dashboard" << onboarding << "/onboarding";
        QTest::newRow("onboarding from signin") << "/signin" << onboarding << "/onboarding";
        // Onboarding outranks the splash: a signed-in user who still has to onboard leaves "/" at
        // once, although a signed-out user with the same splash flag waits there.
        RouteGuardInputs onboardingSplash = onboarding;
        onboardingSplash.splashCompleted = false;
        QTest::newRow("onboarding before splash ends") << "/" << onboardingSplash << "/onboarding";
        // The query must not count when the guard compares paths. If it did, the onboarding page
        // would be redirected to itself.
        QTest::newRow("onboarding stays") << "/onboarding?x=1" << onboarding << "";
        QTest::newRow("onboarding done") << "/onboarding" << signedIn() << "/dashboard";
        QTest::newRow("signed in on signin") << "/signin" << signedIn() << "/dashboard";
        QTest::newRow("signed in on reset") << "/reset-password" << signedIn() << "/dashboard";
        // Both conditions are set to fix their order: the ban wins, so even the inactive page
        // passes this user on to /account-unavailable. Dereferencing the user is fine here because
        // sessionWith fills it before the edit runs.
        const auto bannedInactive = signedIn([](AuthSession &s) {
            s.user->bannedAt = QStringLiteral("2025-01-01");
            s.user->isActive = false;
        });
        QTest::newRow("banned and inactive") << "/account-inactive" << bannedInactive << "/account-unavailable";
        QTest::newRow("banned stays") << "/account-unavailable" << bannedInactive << "";
        // Inactive comes before a forced password change. The user is held on /account-inactive,
        // and sent there from other pages, instead of being asked for a new password.
        const auto inactiveMustChange = signedIn([](AuthSession &s) {
            s.user->isActive = false;
            s.user->mustChangePassword = true;
        });
        QTest::newRow("inactive before password") << "/account-inactive" << inactiveMustChange << "";
        QTest::newRow("inactive on settings") << "/settings" << inactiveMustChange << "/account-inactive";
        QTest::newRow("account page of a good account stays") << "/account-inactive" << signedIn() << "";
        // Without a user record there is no ban or activity flag to judge, so the token and role
        // level are enough to let the page through.
        QTest::newRow("no user skips status") << "/foods" << signedIn([](AuthSession &s) { s.user.reset(); }) << "";
        // Neither session nor context has a role level and no permission is set, so each guarded
        // area must refuse. The fallback depends on the area: waiter and display pages lead to
        // /dashboard, support and business profile pages to /settings.
        const auto staff = signedIn([](AuthSession &s) { s.highestRoleLevel.reset(); }, false);
        QTest::newRow("no waiter right") << "/waiter/select-branch" << staff << "/dashboard";
        QTest::newRow("no displays right") << "/displays/pair" << staff << "/dashboard";
        QTest::newRow("no support right") << "/support/tickets" << staff << "/settings";
        QTest::newRow("no business profile right") << "/settings/business-profile" << staff << "/settings";
        // Works on a copy, so staff itself keeps no permissions. The single tables.view permission
        // in the context is enough for the waiter area, without any role level.
        auto waiter = staff;
        waiter.context.permissions = {QStringLiteral("tables.view")};
        QTest::newRow("waiter with tables.view") << "/waiter" << waiter << "";
        QTest::newRow("owner anywhere") << "/displays/pair" << signedIn() << "";
    }
    void guards() {
        QFETCH(QString, location);
        QFETCH(RouteGuardInputs, inputs);
        QFETCH(QString, expected);
        const auto target = RouteGuards::decide(location, inputs);
        // The guard returns an empty optional when the user may stay. That becomes a null QString,
        // which compares equal to the "" used in the table.
        QCOMPARE(target.value_or(QString()), expected);
    }

    void parentPaths_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("parent");
        // The parent follows the app's page hierarchy and is not the path minus its last segment:
        // editing a menu goes back three segments to the branch, and a branch goes back past the
        // vendor id to the list.
        QTest::newRow("branch menu edit") << "/branches/ven/bra/menus/mnu/edit" << false << "/branches/ven/bra";
        QTest::newRow("branch") << "/branches/ven/bra" << false << "/branches";
        // The parent can sit under another root. The group id is carried over from the item path
        // and the item id is dropped.
        QTest::newRow("modifier item") << "/modifier-items/grp/itm" << false << "/modifier-groups/grp";
        QTest::newRow("food edit") << "/foods/fd/edit" << false << "/foods/fd";
        QTest::newRow("lan devices") << "/settings/lan-devices" << false << "/settings";
        QTest::newRow("support") << "/support" << false << "/dashboard";
        QTest::newRow("root") << "/" << false << "/dashboard";
        // Only the layout differs between these two rows: the narrow one goes back to /orders, the
        // desktop one to /dashboard.
        QTest::newRow("inventory narrow") << "/inventory" << false << "/orders";
        QTest::newRow("inventory desktop") << "/inventory" << true << "/dashboard";
        QTest::newRow("code page") << "/otp-verify?phone_number=1" << false << "/signin";
    }
    void parentPaths() {
        QFETCH(QString, location);
        QFETCH(bool, desktop);
        QFETCH(QString, parent);
        QCOMPARE(RoutePaths::getParentPath(location, desktop), parent);
    }

    void speedDialAndHubs() {
        QVERIFY(!RoutePaths::suppressesShellSpeedDial(QStringLiteral("/employees")));
        // The bare /support hub keeps the speed dial while /support/tickets below it loses it, so
        // a plain prefix match on /support would break one of these two checks. The query on the
        // sessions page has no effect.
        QVERIFY(!RoutePaths::suppressesShellSpeedDial(QStringLiteral("/support")));
        QVERIFY(RoutePaths::suppressesShellSpeedDial(QStringLiteral("/support/tickets")));
        QVERIFY(RoutePaths::suppressesShellSpeedDial(QStringLiteral("/settings/sessions?x=1")));
        QVERIFY(!RoutePaths::suppressesShellSpeedDial(QStringLiteral("/foods")));
        QCOMPARE(RoutePaths::hubIndexForPath(QStringLiteral("/catalog")), std::optional<int>(1));
        QCOMPARE(RoutePaths::hubIndexForPath(QStringLiteral("/foods")), std::nullopt);
    }

    // ---- the session record ----
    void sessionFromApiPrefersAuthAndKeepsFallback() {
        // The old session supplies what the response leaves out, so a token refresh that returns
        // only a few fields does not wipe the refresh token, the onboarding flag or the realtime
        // settings.
        AuthSession old;
        old.refreshToken = QStringLiteral("r-old");
        old.refreshExpiresAt = QStringLiteral("2030-01-01T00:00:00Z");
        old.onboardingRequired = true;
        RealtimeConfig rt;
        rt.host = QStringLiteral("h");
        old.realtimeConfig = rt;
        const auto s = AuthSession::fromApi(
            parseStrict(R"({"auth":{"access_token":"a-auth"},"access_token":"a-top","expires_at":"x"})"), old);
        // The choice is made field by field. The nested auth object wins for the access token, yet
        // expires_at is still picked up from the top level because auth does not have it. The text
        // "x" is kept as it came, since reading the session does not parse the date.
        QCOMPARE(s.accessToken, std::optional<QString>("a-auth"));
        QCOMPARE(s.expiresAt, std::optional<QString>("x"));
        QCOMPARE(s.refreshToken, std::optional<QString>("r-old"));
        QVERIFY(s.onboardingRequired);
        QCOMPARE(s.realtimeConfig, old.realtimeConfig);
        QVERIFY(!s.user && s.roles.empty());
        // With no old session to fall back on, a missing onboarding flag means false.
        QVERIFY(!AuthSession::fromApi(parseStrict(R"({"user":{"id":1}})")).onboardingRequired);
    }

    void sessionJsonRoundTrip() {
        // The input mixes types on purpose: a numeric id, 1 for a flag, and text for the role
        // level and port. They must come out as text, bool and integers.
        const auto s = AuthSession::fromApi(parseStrict(R"({
            "auth":{"access_token":"a","refresh_token":"r","expires_at":"2030-01-01 10:00:00"},
            "user":{"id":42,"first_name":"سارا","phone_number":"0912","is_active":1,"profile":{"avatar_url":"media/a.png"}},
            "vendor":{"id":"v","company_name":"کافه"},
            "employee":{"id":"e","assigned_branch_ids":["b1"],"assigned_branches":[{"id":"b2"}],"branch_id":"b1"},
            "roles":[{"code":"manager","name":" Admin "}],"permissions":["menus.manage"],"highest_role_level":"7",
            "onboarding_required":"true","realtime":{"app_key":"k","port":"6001"}})"));
        QCOMPARE(s.user->id, std::optional<QString>("42"));
        QCOMPARE(s.user->isActive, std::optional<bool>(true));
        // Ids are merged from the id list, the branch objects and the single branch_id, with
        // duplicates dropped: b1, then b2, then b1 again gives b1, b2.
        QCOMPARE(s.employee->assignedBranchIds, QStringList({"b1", "b2"}));
        QCOMPARE(s.highestRoleLevel, std::optional<qint64>(7));
        // The name is trimmed and matched without regard to case, so " Admin " gets the Persian
        // label for admin even though the code says manager.
        QCOMPARE(s.roleDisplayName(), QStringLiteral("مدیر"));
        QCOMPARE(s.realtimeConfig->port, std::optional<qint64>(6001));
        // toJson and fromJson must mirror each other. A field written but not read back, or the
        // reverse, shows up here as far as the session's equality compares it.
        QCOMPARE(AuthSession::fromJson(s.toJson()), s);
    }

    void readingRules() {
        using namespace jsonread;
        // Text is matched strictly: "True" with a capital is not true, while "1" is. Any
        // conversion that ignores case would change this. Null is not true, and the number 2 is.
        QVERIFY(!boolValue(parseStrict(R"("True")")));
        QVERIFY(!boolValue(nullptr));
        QVERIFY(boolValue(2));
        QVERIFY(boolValue(parseStrict(R"("1")")));
        // The lifetime is not read from text: "120" is passed over and the default of 300 is used.
        QCOMPARE(OtpRequestResponse::fromJson(parseStrict(R"({"expires_in":"120"})")).expiresIn, 300);
    }

    // A role level, a realtime port and a role's level: an exact integer, or text of one.
    void wholeNumberFields_data() {
        // Holds raw JSON source that is spliced into a document, so the quotes around a text value
        // are part of the cell.
        QTest::addColumn<QByteArray>("v");
        QTest::addColumn<QVariant>("expected"); // invalid: absent
        QTest::newRow("integer") << QByteArray("7") << QVariant(qint64(7));
        QTest::newRow("text") << QByteArray(R"("7")") << QVariant(qint64(7));
        QTest::newRow("text with blanks") << QByteArray(R"(" -7 ")") << QVariant(qint64(-7));
        QTest::newRow("largest") << QByteArray("9223372036854775807") << QVariant(qint64(9223372036854775807));
        // One above the largest qint64. The value must be dropped, neither wrapped to a negative
        // number nor clamped to the maximum.
        QTest::newRow("past i64") << QByteArray("9223372036854775808") << QVariant();
        QTest::newRow("text past i64") << QByteArray(R"("9223372036854775808")") << QVariant();
        // Written with a decimal point, the number is a float to JSON and is refused even though
        // its value is whole. Table capacity, tested further down, is more lenient.
        QTest::newRow("whole float") << QByteArray("7.0") << QVariant();
        QTest::newRow("fraction") << QByteArray("7.5") << QVariant();
        QTest::newRow("text of a fraction") << QByteArray(R"("7.5")") << QVariant();
        QTest::newRow("empty text") << QByteArray(R"("")") << QVariant();
        QTest::newRow("flag") << QByteArray("true") << QVariant();
        QTest::newRow("null") << QByteArray("null") << QVariant();
        QTest::newRow("object") << QByteArray(R"({"level":7})") << QVariant();
        QTest::newRow("list") << QByteArray("[7]") << QVariant();
    }
    void wholeNumberFields() {
        QFETCH(QByteArray, v);
        QFETCH(QVariant, expected);
        const auto want = expected.isValid() ? std::optional<qint64>(expected.toLongLong()) : std::nullopt;
        // Puts the same value in both fields, so one row checks that role level and port follow
        // the same rule.
        const auto s =
            AuthSession::fromApi(parseStrict("{\"highest_role_level\":" + v + ",\"realtime\":{\"port\":" + v + "}}"));
        QCOMPARE(s.highestRoleLevel, want);
        // An unreadable port must not discard the whole realtime record. The check also protects
        // the next line, since QVERIFY leaves the test on failure before the optional is
        // dereferenced.
        QVERIFY(s.realtimeConfig);
        QCOMPARE(s.realtimeConfig->port, want);
        // The stored form uses camelCase keys where the server uses snake_case, but the number
        // rule is the same.
        QCOMPARE(AuthSession::fromJson(parseStrict("{\"highestRoleLevel\":" + v + "}")).highestRoleLevel, want);
    }

    // The empty employee object matters: with it, a session without a usable role is labelled as
    // staff, so the owner label can only come from the level. The text "100" reads as 100 and
    // names the owner; 100.0 is a float, counts as absent and falls through to the staff label.
    void roleLevelNamesTheOwner() {
        const auto named = [](const char *role) {
            return AuthSession::fromApi(parseStrict(QByteArray(R"({"employee":{},"roles":[)") + role + "]}"))
                .roleDisplayName();
        };
        QCOMPARE(named(R"({"level":"100"})"), QStringLiteral("مالک"));
        QCOMPARE(named(R"({"level":100.0})"), QStringLiteral("کارمند"));
    }

    // A table's capacity takes the whole part of a number; text holds digits only.
    void tableCapacity_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QVariant>("expected"); // invalid: absent
        QTest::newRow("integer") << QByteArray("4") << QVariant(qint64(4));
        QTest::newRow("float") << QByteArray("4.9") << QVariant(qint64(4));
        // Truncation goes toward zero: -4.9 gives -4, where rounding down would give -5.
        QTest::newRow("negative float") << QByteArray("-4.9") << QVariant(qint64(-4));
        QTest::newRow("text with blanks") << QByteArray(R"(" 6 ")") << QVariant(qint64(6));
        QTest::newRow("text of a fraction") << QByteArray(R"("6.5")") << QVariant();
        QTest::newRow("past i64") << QByteArray("9223372036854775808") << QVariant();
        QTest::newRow("flag") << QByteArray("true") << QVariant();
        QTest::newRow("object") << QByteArray(R"({"n":4})") << QVariant();
    }
    void tableCapacity() {
        QFETCH(QByteArray, value);
        QFETCH(QVariant, expected);
        const auto want = expected.isValid() ? std::optional<qint64>(expected.toLongLong()) : std::nullopt;
        QCOMPARE(TableLookupItem::fromJson(parseStrict("{\"capacity\":" + value + "}")).capacity, want);
    }

    // Lists of ids and permissions keep each value's text: a number as its JSON.
    void listTexts() {
        const auto s = AuthSession::fromApi(parseStrict(R"({
            "permissions":["a",12,18446744073709551615,2.5,true,null,{"x":1}],
            "employee":{"id":"e","assigned_branch_ids":[5,"b",null]}})"));
        // The third number is 2^64 - 1, too large for qint64 and not exact as a double, so it
        // survives only if its digits are kept. Null stays in the list as the text "null", and an
        // object becomes compact JSON.
        QCOMPARE(s.permissions, QStringList({"a", "12", "18446744073709551615", "2.5", "true", "null", R"({"x":1})"}));
        // Branch ids treat null differently from permissions: the entry is left out.
        QCOMPARE(s.employee->assignedBranchIds, QStringList({"5", "b"}));
    }

    // A branch's position and a zone's fee: a number, or text of one.
    void decimalFields_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QVariant>("expected"); // invalid: absent
        QTest::newRow("number") << QByteArray("35.5") << QVariant(35.5);
        QTest::newRow("integer") << QByteArray("51") << QVariant(51.0);
        // 2^53 + 1 has no exact double. It lies halfway between two neighbours and rounds to the
        // even one, 2^53, so losing the last digit is the expected result here.
        QTest::newRow("integer past 2^53") << QByteArray("9007199254740993") << QVariant(9007199254740992.0);
        QTest::newRow("text") << QByteArray(R"("35.5")") << QVariant(35.5);
        QTest::newRow("text with blanks") << QByteArray(R"("  -35.5 ")") << QVariant(-35.5);
        QTest::newRow("text with exponent") << QByteArray(R"("1e2")") << QVariant(100.0);
        QTest::newRow("words") << QByteArray(R"("north")") << QVariant();
        // No position or fee from text that is no finite number.
        QTest::newRow("text nan") << QByteArray(R"("nan")") << QVariant();
        QTest::newRow("text inf") << QByteArray(R"("-inf")") << QVariant();
        QTest::newRow("empty text") << QByteArray(R"("")") << QVariant();
        QTest::newRow("flag") << QByteArray("true") << QVariant();
        QTest::newRow("null") << QByteArray("null") << QVariant();
        QTest::newRow("object") << QByteArray(R"({"v":1})") << QVariant();
    }
    void decimalFields() {
        QFETCH(QByteArray, value);
        QFETCH(QVariant, expected);
        const auto want = expected.isValid() ? std::optional<double>(expected.toDouble()) : std::nullopt;
        const auto b =
            BranchLookupItem::fromJson(parseStrict("{\"latitude\":" + value + ",\"longitude\":" + value + "}"));
        QCOMPARE(b.latitude, want);
        QCOMPARE(b.longitude, want);
        // The fee is a plain number, not an optional, so whatever leaves a coordinate absent gives
        // a fee of 0.
        QCOMPARE(DeliveryZoneLookupItem::fromJson(parseStrict("{\"delivery_fee\":" + value + "}")).deliveryFee,
                 want.value_or(0));
    }

    void expiryOnServerTime() {
        // A timestamp without a zone is taken as UTC, not as the device's local time. One with an
        // offset is converted: 12:00 at +03:30 is 08:30 UTC.
        QCOMPARE(parseUtcDateTime(QStringLiteral("2025-03-01 12:00:00")),
                 std::optional<QDateTime>(QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC)));
        QCOMPARE(parseUtcDateTime(QStringLiteral("2025-03-01T12:00:00+03:30")),
                 std::optional<QDateTime>(QDateTime(QDate(2025, 3, 1), QTime(8, 30), Qt::UTC)));
        AuthSession s;
        s.expiresAt = QStringLiteral("2025-03-01T12:00:00Z");
        const QDateTime at(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
        // The current time is passed in, so the result does not depend on the clock. A token
        // counts as expiring before its real end: with 76 seconds left it is still good, with 74
        // it is not, which puts the margin between those two.
        QVERIFY(!s.isAccessTokenExpiringSoon(at.addSecs(-76)));
        QVERIFY(s.isAccessTokenExpiringSoon(at.addSecs(-74)));
    }

    void roleNames() {
        AuthSession s;
        // A role text or name other than owner and admin is shown as it came.
        s.roles = parseStrict(R"([" cashier "])");
        // Surrounding blanks are removed, but the text is otherwise left alone.
        QCOMPARE(s.roleDisplayName(), QStringLiteral("cashier"));
        s.roles = parseStrict(R"([{"code":"waiter","name":"waiter"}])");
        QCOMPARE(s.roleDisplayName(), QStringLiteral("waiter"));
        s.roles = parseStrict(R"([" Admin "])");
        QCOMPARE(s.roleDisplayName(), QStringLiteral("مدیر"));
        // When an entry has both, the name is shown and not the code.
        s.roles = parseStrict(R"([{"code":"host","name":"میزبان سالن"}])");
        QCOMPARE(s.roleDisplayName(), QStringLiteral("میزبان سالن"));
        // With no roles the label depends on the employee record: a session without one is named
        // as the owner, and the same session with one, set just below, as staff.
        s.roles = qiro::common::json::Json::array();
        QCOMPARE(s.roleDisplayName(), QStringLiteral("مالک"));
        s.employee = EmployeeInfo{};
        QCOMPARE(s.roleDisplayName(), QStringLiteral("کارمند"));
    }

    // ---- permissions ----
    void permissions() {
        VendorContextState owner;
        // Level 100 alone grants everything, even a resource name that no permission list
        // mentions.
        owner.highestRoleLevel = 100;
        QVERIFY(owner.canManage(QStringLiteral("anything")));
        VendorContextState menus;
        menus.permissions = {QStringLiteral("menus.manage")};
        // The manage permission includes viewing the same resource, but it does not reach across
        // to another one.
        QVERIFY(menus.canView(QStringLiteral("menus")) && menus.canManage(QStringLiteral("menus")));
        QVERIFY(!menus.canView(QStringLiteral("orders")));
        // An owner code inside a role object does not grant owner rights when the level is
        // missing.
        VendorContextState mapOwner;
        mapOwner.roles = parseStrict(R"([{"code":"owner"}])");
        QVERIFY(!mapOwner.isOwnerOrAdmin());
        VendorContextState vendors;
        vendors.permissions = {QStringLiteral("vendors.view")};
        // Business profile has no permission of its own in this list; vendors.view opens it.
        QVERIFY(vendors.canView(QStringLiteral("business_profile")));
    }

    // ---- lookups and small helpers ----
    void lookupItems() {
        // Ids are normalised to text, and a table without a name is shown by its number.
        const auto t = TableLookupItem::fromJson(parseStrict(R"({"id":5,"table_number":7})"));
        QCOMPARE(t.id, QStringLiteral("5"));
        QCOMPARE(t.name, QStringLiteral("7"));
        // Even a bare number in place of an object yields an item with the default table name.
        // Receipt templates are stricter and throw on the input below, so code that reads them has
        // to expect the exception.
        QCOMPARE(TableLookupItem::fromJson(parseStrict("3")).name, QStringLiteral("میز"));
        QVERIFY_THROWS_EXCEPTION(LookupFormatError,
                                 ReceiptTemplateLookupItem::fromJson(parseStrict(R"({"is_default":1})")));
        const auto b = BranchLookupItem::fromJson(parseStrict(R"({"id":"b","latitude":"35.5"})"));
        QCOMPARE(b.latitude, std::optional<double>(35.5));
        QCOMPARE(b.name, QStringLiteral("شعبه"));
    }

    void phoneCandidates() {
        // Persian digits become ASCII digits, and spaces and hyphens are dropped. A leading plus
        // is kept, as the next check shows.
        QCOMPARE(AuthPhoneMemory::extractPhoneCandidate(QStringLiteral("۰۹۱۲ ۳۴۵-۶۷۸۹")),
                 QStringLiteral("09123456789"));
        // A number pasted with no-break spaces is still a number.
        QCOMPARE(AuthPhoneMemory::extractPhoneCandidate(QStringLiteral("+98\u00A0912\u00A0345\u00A06789")),
                 QStringLiteral("+989123456789"));
        // Input that is not a phone number gives an empty string, so an email or user name is not
        // taken for one.
        QCOMPARE(AuthPhoneMemory::extractPhoneCandidate(QStringLiteral("sara@example.com")), QString());
        QCOMPARE(AuthPhoneMemory::extractPhoneCandidate(QStringLiteral("sara")), QString());
    }

    void normalizedServers() {
        // Compares two normalised spellings with each other instead of a fixed result. Scheme
        // case, loopback IP versus localhost and a trailing slash must not make one server look
        // like two.
        QCOMPARE(AuthController::normalizeApiUrl(QStringLiteral("HTTP://127.0.0.1:8000/api/")),
                 AuthController::normalizeApiUrl(QStringLiteral("http://localhost:8000/api")));
        // Counterpart to the check above: normalising must not go so far that different hosts
        // become equal.
        QVERIFY(AuthController::normalizeApiUrl(QStringLiteral("https://a.example")) !=
                AuthController::normalizeApiUrl(QStringLiteral("https://b.example")));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AuthModelTest)
#include "tst_auth_model.moc"

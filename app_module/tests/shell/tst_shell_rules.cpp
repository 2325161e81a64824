/*
 * Checks the shell's navigation rules in two ways: tables of paths run against plain rule classes,
 * and real widgets driven through their public methods. The history tests replay a list of visited
 * locations through one helper, then ask for the back step or the highlighted hub. The widget
 * tests share a fake navigation context whose lists of denied rights decide what is locked and
 * whose logs show where a tap led or which warning it raised. Changing that context has no effect
 * on a sidebar until its changed signal is emitted, so the tests set fields first and emit
 * afterwards. Animations are jumped to a chosen time or waited for, and some tests also save
 * screenshots that no check reads.
 */
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QtTest>

#include "qiro_test_paths.h"

#include "core/theme/app_theme.h"
#include "core/ui_presentation/route_paths.h"
#include "features/shell/domain/shell_history.h"
#include "features/shell/domain/shell_hubs.h"
#include "features/shell/domain/sidebar_navigation_item.h"
#include "features/shell/presentation/hub_pages.h"
#include "features/shell/presentation/hub_swipe_container.h"
#include "features/shell/presentation/side_navigation.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/responsive/app_animation_settings.h"

using namespace qiro::app;
using Kind = ShellHistory::BackStep::Kind;

// Lets the enum be a column type in the back step table, since Qt Test stores each cell through
// the meta-type system. The macro specialises a Qt template, so it has to stand at global scope
// and before the first use of the type.
Q_DECLARE_METATYPE(Kind)

namespace {

// Feeds visited locations ("/settings?from=/foods") to a history in order.
ShellHistory visit(const QStringList &locations) {
    // The last location is the page on screen afterwards; the ones before it are what the history
    // may hold. Feeding nothing leaves a fresh history.
    ShellHistory h;
    for (const QString &location : locations) {
        // The query is split off because the history takes the path and the origin separately:
        // "/settings?from=/tables" is followed as "/settings" with origin "/tables". A location
        // without "from" passes an empty origin.
        const QUrl url(location);
        h.follow(url.path(), QUrlQuery(url.query()).queryItemValue(QStringLiteral("from")), false);
    }
    return h;
}

// A role with some rights missing; records where it was sent and what it was told.
class RoleNavigation : public ShellNavigationContext {
public:
    // Built on empty services, so whatever the widgets learn about rights, the path or pending
    // orders comes from the overrides below.
    RoleNavigation() : ShellNavigationContext(ShellServices{}) {}
    // Empty denied lists mean full rights, so a test names just what it takes away. The view and
    // manage rights are separate: denying one leaves the other. The two logs keep call order and
    // are not cleared between steps of a test.
    QStringList deniedView, deniedManage, gone, warnings;
    // Going somewhere only adds to the log and leaves this path as it is, so a test that needs the
    // sidebar on another page has to tell the sidebar itself.
    QString path = QStringLiteral("/dashboard");
    bool canView(const QString &m) const override { return !deniedView.contains(m); }
    bool canManage(const QString &m) const override { return !deniedManage.contains(m); }
    // A plain number without a signal: after changing it a test must emit changed() for the
    // sidebar to read it again.
    int pending = 0;
    QString currentPath() const override { return path; }
    int pendingOrdersCount() const override { return pending; }
    void go(const QString &l) override { gone << l; }
    void showAccessWarning(QWidget *, const QString &message) override { warnings << message; }
};

// The context keeps a pointer to the navigation object, so that object has to outlive the page.
// The tests declare it first, which makes it the last to be destroyed.
HubPageContext hubContext(RoleNavigation &nav) { return HubPageContext{ShellServices{}, &nav, {}}; }

// Titles come out in tile order, so comparing the result with a list pins both which tiles are
// locked and how they are arranged.
QStringList lockedTiles(ShortcutHubPage *page) {
    QStringList out;
    for (AppShortcutCard *card : page->tiles()) {
        if (card->isLocked()) out << card->title();
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot with the same name without that ending, so the two must be renamed together, and the column
// names must match the QFETCH names.
class ShellRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Two lookups are compared for each path: the hub a page belongs to, and the hub whose own
    // address the path is. "/orders" gives 0 for both, while "/orders/list" belongs to hub 0 but
    // is not the hub page itself, so the second is -1.
    void hubIndexForPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("hub"); // -1: none
        QTest::addColumn<int>("exactHub");
        QTest::newRow("orders hub") << "/orders" << 0 << 0;
        QTest::newRow("orders list") << "/orders/list" << 0 << -1;
        QTest::newRow("inventory analytics") << "/inventory/analytics" << 0 << -1;
        QTest::newRow("printers") << "/printers" << 0 << -1;
        QTest::newRow("catalog hub") << "/catalog" << 1 << 1;
        QTest::newRow("icon packs") << "/catalog/icon-packs" << 1 << -1;
        QTest::newRow("food detail") << "/foods/12/edit" << 1 << -1;
        QTest::newRow("modifier item") << "/modifier-items/g/i" << 1 << -1;
        QTest::newRow("ingredients") << "/ingredients" << 1 << -1;
        QTest::newRow("dashboard") << "/dashboard" << 2 << 2;
        QTest::newRow("locations hub") << "/locations" << 3 << 3;
        QTest::newRow("branch menu") << "/branches/v/b/menus/new" << 3 << -1;
        QTest::newRow("table groups") << "/table-groups" << 3 << -1;
        QTest::newRow("qr codes") << "/qr-codes/new" << 3 << -1;
        QTest::newRow("settings has no hub") << "/settings" << -1 << -1;
        QTest::newRow("profile has no hub") << "/profile" << -1 << -1;
        QTest::newRow("delivery is an operations page") << "/delivery-management" << 0 << -1;
    }
    void hubIndexForPath() {
        QFETCH(QString, path);
        QFETCH(int, hub);
        QFETCH(int, exactHub);
        // An absent index becomes -1, which lets one int column express both a hub and no hub.
        QCOMPARE(ShellHubs::indexForPath(path).value_or(-1), hub);
        QCOMPARE(RoutePaths::hubIndexForPath(path).value_or(-1), exactHub);
        // Round trip: the address of the hub found must lead back to the same index, which keeps
        // the two tables of hubs in the same order. Rows without a hub are left out because there
        // is no address to ask for.
        if (hub >= 0) QCOMPARE(RoutePaths::hubIndexForPath(ShellHubs::hubPath(hub)).value_or(-1), hub);
    }

    // In each row the last visit is the page the user goes back from. The fallback is the address
    // the page itself offers, and the kind tells how the target is to be reached: by an ordinary
    // move, by sliding onto a hub, or by a prompt to leave.
    void backStep_data() {
        QTest::addColumn<QStringList>("visits");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("target");
        // An empty text marks a row without a fallback; the test turns it into an absent optional
        // before the call.
        const QString none;
        QTest::newRow("dashboard asks to leave")
            << QStringList{"/dashboard"} << false << none << Kind::exitPrompt << "/dashboard";
        QTest::newRow("wide dashboard asks too")
            << QStringList{"/foods", "/dashboard"} << true << none << Kind::exitPrompt << "/dashboard";
        // Leaving one hub for the dashboard has a kind of its own, distinct from sliding a page
        // back onto its hub.
        QTest::newRow("other hub goes to the dashboard hub")
            << QStringList{"/dashboard", "/catalog"} << false << none << Kind::dashboardHub << "/dashboard";
        // The entry before "/foods" is "/catalog", which is a hub address, so the answer is a
        // slide onto the hub. In the next row the entry before is "/foods", an ordinary page, so
        // the answer is a plain move.
        QTest::newRow("narrow page slides back onto its hub")
            << QStringList{"/dashboard", "/catalog", "/foods"} << false << none << Kind::popToHub << "/catalog";
        QTest::newRow("narrow page before a page goes to it")
            << QStringList{"/catalog", "/foods", "/foods/7"} << false << none << Kind::go << "/foods";
        // The entries before "/printers" are "/dashboard", "/foods" and "/orders". Read from the
        // newest, "/orders" is a hub and is passed over, so the step lands on "/foods".
        QTest::newRow("wide skips hub entries")
            << QStringList{"/dashboard", "/foods", "/orders", "/printers"} << true << none << Kind::go << "/foods";
        // On a narrow screen the same visit slides back onto "/orders", as a later row shows. On a
        // wide one the parent hub is not used as a target and the dashboard takes its place.
        QTest::newRow("wide empty history: parent hub means dashboard")
            << QStringList{"/printers"} << true << none << Kind::go << "/dashboard";
        QTest::newRow("wide hub target with a fallback goes to the fallback")
            << QStringList{"/printers"} << true << "/orders/list" << Kind::go << "/orders/list";
        QTest::newRow("narrow empty history: parent hub")
            << QStringList{"/printers"} << false << none << Kind::popToHub << "/orders";
        QTest::newRow("empty history takes the fallback")
            << QStringList{"/foods/9"} << false << "/menus" << Kind::go << "/menus";
        // The origin comes in with the location itself, so a page opened directly from a link
        // still has somewhere to return to although nothing was visited before it.
        QTest::newRow("empty history takes the origin parameter")
            << QStringList{"/foods/9?from=/menus/2"} << false << none << Kind::go << "/menus/2";
        QTest::newRow("settings returns where it was opened")
            << QStringList{"/dashboard", "/foods", "/settings"} << false << none << Kind::go << "/foods";
        QTest::newRow("settings opened with an origin parameter")
            << QStringList{"/settings?from=/tables"} << true << none << Kind::go << "/tables";
        // Settings pages belong to no hub, so with no history and no origin the step ends on the
        // dashboard hub instead of a parent.
        QTest::newRow("settings page opened first returns to the dashboard hub")
            << QStringList{"/settings/sessions"} << false << none << Kind::popToHub << "/dashboard";
        QTest::newRow("settings page back to the page before")
            << QStringList{"/foods", "/settings/sessions"} << false << none << Kind::go << "/foods";
        // The second visit to "/foods" drops the first one and "/menus" after it, leaving
        // "/dashboard". Moving on to "/bundles" then records "/foods" again, and that is the entry
        // the step returns to.
        QTest::newRow("revisit cut the history") << QStringList{"/dashboard", "/foods", "/menus", "/foods", "/bundles"}
                                                 << false << none << Kind::go << "/foods";
    }
    void backStep() {
        QFETCH(QStringList, visits);
        QFETCH(bool, wide);
        QFETCH(QString, fallback);
        QFETCH(Kind, kind);
        QFETCH(QString, target);
        ShellHistory h = visit(visits);
        // The step must be asked for with the same path and origin the history was last given, so
        // the final location is taken apart the same way as during the visits.
        const QUrl last(visits.last());
        const auto step = h.back(last.path(), QUrlQuery(last.query()).queryItemValue(QStringLiteral("from")),
                                 fallback.isEmpty() ? std::nullopt : std::optional<QString>(fallback), wide);
        QCOMPARE(step.kind, kind);
        QCOMPARE(step.target, target);
        // The hub index carries meaning for this kind alone. Reading the optional directly is fine
        // here because the rows of this kind all target a hub address: "/catalog", "/orders" or
        // "/dashboard".
        if (kind == Kind::popToHub) QCOMPARE(step.hubIndex, *RoutePaths::hubIndexForPath(target));
    }

    void historyRecordsAndForgets() {
        // The dashboard empties it; a revisit cuts back; a back step is not recorded.
        ShellHistory h = visit({"/foods", "/menus", "/dashboard", "/foods", "/menus", "/bundles"});
        // Reaching "/dashboard" throws away "/foods" and "/menus". The next three moves each
        // record the page being left, so "/bundles", still on screen, is not among the entries.
        QCOMPARE(h.entries(), (QStringList{"/dashboard", "/foods", "/menus"}));
        // "/foods" is already an entry, so it and everything after it go; "/bundles", the page
        // being left, is not added either.
        h.follow(QStringLiteral("/foods"), QString(), false);
        QCOMPARE(h.entries(), (QStringList{"/dashboard"}));
        const auto step = h.back(QStringLiteral("/foods"), QString(), std::nullopt, true);
        QCOMPARE(step.target, QStringLiteral("/dashboard"));
        // The back call has marked the next move as its own result. The move is therefore not
        // recorded, even though it goes to "/menus" and not to the step's target, and the list
        // stays empty.
        h.follow(QStringLiteral("/menus"), QString(), false);
        QVERIFY(h.entries().isEmpty());
        // Never more than 50 paths.
        ShellHistory many;
        for (int i = 0; i < 80; ++i)
            many.follow(QStringLiteral("/foods/%1").arg(i), QString(), false);
        // Eighty moves record 79 pages, since "/foods/79" is still on screen. Keeping the newest
        // 50 drops "/foods/0" to "/foods/28", so the oldest entry left is "/foods/29".
        QCOMPARE(many.entries().size(), ShellHistory::kMaxEntries);
        QCOMPARE(many.entries().first(), QStringLiteral("/foods/29"));
    }

    void settingsHighlightsItsOrigin() {
        ShellHistory h = visit({"/dashboard", "/foods", "/settings"});
        // Settings has no hub of its own, so the highlight stays with the page it was opened from:
        // "/foods" belongs to hub 1.
        QCOMPARE(h.currentIndex(), 1);
        QCOMPARE(h.settingsOrigin(), std::optional<QString>("/foods"));
        // Called for its effect and not its answer: it tells the history that the next move is a
        // step back. Leaving settings that way must drop the remembered origin.
        h.back(QStringLiteral("/settings"), QString(), std::nullopt, false);
        h.follow(QStringLiteral("/foods"), QString(), false);
        QVERIFY(!h.settingsOrigin());
        // A later visit computes the origin afresh.
        h.follow(QStringLiteral("/tables"), QString(), false);
        h.follow(QStringLiteral("/settings"), QString(), false);
        QCOMPARE(h.settingsOrigin(), std::optional<QString>("/tables"));
        // The new origin "/tables" belongs to hub 3, which shows that nothing of the earlier
        // "/foods" origin remained.
        QCOMPARE(h.currentIndex(), 3);
        // Without any origin the dashboard is highlighted.
        ShellHistory fresh = visit({"/profile"});
        // "/profile" belongs to no hub and gives no origin, so the index is 2, the dashboard's.
        QCOMPARE(fresh.currentIndex(), 2);
    }

    // The expected list holds the keys of the pages that light up, not of their groups. An empty
    // list means that no entry claims the path.
    void sidebarActiveEntry_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("active"); // the active leaf entries
        QTest::newRow("orders hub marks orders") << "/orders" << QStringList{"orders"};
        QTest::newRow("table groups mark tables") << "/table-groups" << QStringList{"tables"};
        QTest::newRow("modifier items mark modifier groups")
            << "/modifier-items/a/b/edit" << QStringList{"modifier-groups"};
        // Both inventory rows with a longer name guard against a double highlight: the general
        // "inventory" entry must not light up as well, although these paths also begin with
        // "/inventory".
        QTest::newRow("inventory analytics only") << "/inventory/analytics" << QStringList{"inventory_analytics"};
        QTest::newRow("inventory transactions only")
            << "/inventory/transactions/3" << QStringList{"inventory_transactions"};
        QTest::newRow("other inventory pages") << "/inventory/items/4" << QStringList{"inventory"};
        QTest::newRow("foods prefix needs a slash") << "/foodsx" << QStringList{};
        QTest::newRow("food detail") << "/foods/12" << QStringList{"foods"};
        QTest::newRow("dashboard") << "/dashboard" << QStringList{"dashboard"};
    }
    void sidebarActiveEntry() {
        QFETCH(QString, path);
        QFETCH(QStringList, active);
        QStringList got;
        // Walks the two levels of the tree and collects each match, not just the first, so an
        // entry that lights up by mistake makes the comparison at the end fail.
        for (const auto &top : SidebarNavigationItem::tree()) {
            // An entry on the top level without children, such as a direct link, counts as a page.
            // Groups are checked apart, since they would otherwise add their own key to the
            // result.
            if (!top.isGroup() && top.isActiveFor(path)) got << top.key;
            for (const auto &child : top.children) {
                if (child.isActiveFor(path)) got << child.key;
            }
            // A group is active exactly when one of its pages is.
            if (top.isGroup()) {
                const bool any = std::any_of(top.children.begin(), top.children.end(),
                                             [&](const auto &c) { return c.isActiveFor(path); });
                QCOMPARE(top.isActiveFor(path), any);
            }
        }
        QCOMPARE(got, active);
    }

    void sidebarLocksFollowModules() {
        // Entries open to every role carry no module.
        for (const char *key : {"dashboard", "printers", "profile", "settings"})
            QVERIFY2(!SidebarNavigationItem::find(QString::fromLatin1(key))->module, key);
        QCOMPARE(SidebarNavigationItem::find(QStringLiteral("employees"))->module, std::optional<QString>("employees"));
        // The activity log has no module of its own and shares the one for employees, so denying
        // "employees" locks both rows. The sidebar test further down relies on this.
        QCOMPARE(SidebarNavigationItem::find(QStringLiteral("activity_logs"))->module,
                 std::optional<QString>("employees"));
    }

    // A group's pages fade in or out over 200 ms while the chevron turns; with
    // animations off the change is immediate.
    void sideBarGroupMotion_data() {
        // The two flags make four rows: each direction once with an animation to step through and
        // once with motion switched off.
        QTest::addColumn<bool>("opening");
        QTest::addColumn<bool>("motionOff");
        QTest::newRow("opens") << true << false;
        QTest::newRow("closes") << false << false;
        QTest::newRow("opens, motion off") << true << true;
        QTest::newRow("closes, motion off") << false << true;
    }
    void sideBarGroupMotion() {
        QFETCH(bool, opening);
        QFETCH(bool, motionOff);
        // Order of declaration matters: the settings object is registered by address, and the
        // guard declared after it withdraws that address before the object dies. The window comes
        // later still, so its widgets are gone before the settings are restored.
        FakeAnimationSettings motion;
        motion.setDisabled(motionOff);
        AppAnimationSettings::setCurrent(&motion);
        auto restore = qScopeGuard([] { AppAnimationSettings::setCurrent(nullptr); });
        RoleNavigation nav;
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(SideNavigation::kWidth, 900);
        // The window owns the sidebar and deletes it. The navigation context is only referred to,
        // and it is declared before the window so that it outlives the sidebar.
        auto *side = new SideNavigation(ShellServices{}, nav, &window);
        side->resize(SideNavigation::kWidth, 900);
        window.show();
        const QString team = QStringLiteral("team");
        // Closing needs an open group to start from. Jumping the animation to its end saves the
        // wait; with motion off there may be no animation, hence the null check.
        if (!opening) {
            side->toggleGroup(team, false);
            if (QVariantAnimation *a = side->groupAnimation(team)) a->setCurrentTime(a->duration());
            QTRY_COMPARE(side->groupProgress(team), 1.0);
        }
        side->toggleGroup(team, false);
        // The set of open groups changes at the toggle itself, before any fading, so it states
        // where the group is heading and not how far it has got.
        QCOMPARE(side->expandedGroups().contains(team), opening);
        QVariantAnimation *anim = side->groupAnimation(team);
        // With motion off the end state must hold as soon as the toggle returns. Nothing here
        // waits or runs the event loop, so a change that arrived later would fail.
        if (motionOff) {
            QVERIFY(!anim || anim->state() == QAbstractAnimation::Stopped);
            QCOMPARE(side->groupProgress(team), opening ? 1.0 : 0.0);
            // row() gives null for a page that is not in the list, so turning the pointer into a
            // bool tells whether the page is listed.
            QCOMPARE(bool(side->row(QStringLiteral("employees"))), opening);
            return;
        }
        QVERIFY(anim);
        QCOMPARE(anim->duration(), SideNavigation::kGroupMotionMs);
        QCOMPARE(anim->endValue().toReal(), opening ? 1.0 : 0.0);
        // Halfway the pages are half faded and half their height.
        anim->pause();
        // 100 of the 200 ms is half the way in both directions, 0 to 1 or 1 to 0, so one expected
        // value serves both. The pause before it keeps the running clock from moving the progress
        // on while the checks and screenshots take place.
        anim->setCurrentTime(100);
        QCOMPARE(side->groupProgress(team), 0.5);
        SidebarGroupBody *body = side->groupBody(team);
        QVERIFY(body);
        // Whole-number halving: a full height of 161 would expect 80, so the body has to round its
        // height down as well.
        QCOMPARE(body->height(), body->fullHeight() / 2);
        // Also holds while closing: the pages stay in the list until the fade has finished.
        QVERIFY(side->row(QStringLiteral("employees")));
        if (opening) {
            for (bool dark : {false, true}) {
                AppTheme::apply(&window, dark ? AppTheme::dark() : AppTheme::light());
                // Lets the theme change and any pending layout take effect before the window is
                // drawn into the picture. The animation is paused, so it does not advance
                // meanwhile.
                QApplication::processEvents();
                QDir().mkpath(qiro_test_paths::binaryDir() + QStringLiteral("/screenshots"));
                window.grab().save(
                    qiro_test_paths::binaryDir() +
                    QStringLiteral("/screenshots/shell_sidebar_group_fading_%1_280.png").arg(dark ? "dark" : "light"));
            }
        }
        // Continues from the halfway point, so what is left is about 100 ms; the next check polls
        // until the animation has stopped by itself.
        anim->resume();
        QTRY_COMPARE(anim->state(), QAbstractAnimation::Stopped);
        QCOMPARE(side->groupProgress(team), opening ? 1.0 : 0.0);
        // A closed group's pages leave the list once faded out.
        QCOMPARE(bool(side->row(QStringLiteral("employees"))), opening);
        if (opening) QCOMPARE(side->groupBody(team)->height(), side->groupBody(team)->fullHeight());
    }

    // Opening a group lower down keeps the list where the user scrolled it.
    void sideBarKeepsItsPlaceWhenAGroupOpens() {
        RoleNavigation nav;
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        // A low window, so that the open groups overflow it and the list has something to scroll.
        window.resize(SideNavigation::kWidth, 520);
        auto *side = new SideNavigation(ShellServices{}, nav, &window);
        side->resize(SideNavigation::kWidth, 520);
        window.show();
        // Both groups open all the way first: while a group still grows, the
        // list keeps putting back the place it had before that group opened.
        for (const char *key : {"locations", "catalog"}) {
            side->toggleGroup(QString::fromLatin1(key), false);
            if (QVariantAnimation *a = side->groupAnimation(QString::fromLatin1(key))) a->setCurrentTime(a->duration());
            QTRY_COMPARE(side->groupProgress(QString::fromLatin1(key)), 1.0);
        }
        // The list is found by its object name, which makes that name part of what the sidebar
        // must keep.
        auto *list = side->findChild<QScrollArea *>(QStringLiteral("sideNavigationList"));
        QVERIFY(list);
        QScrollBar *bar = list->verticalScrollBar();
        // Polls because the range grows once the layout has run. Without a range of more than 200
        // px there would be too little scrolling for the check to mean much.
        QTRY_VERIFY(bar->maximum() > 200);
        QTest::qWait(50); // the rebuilds' own restoring of the place has run
        bar->setValue(bar->maximum());
        // Read back from the bar, not assumed, because the bar limits what it is given to its
        // range.
        const int before = bar->value();
        QVERIFY(before > 0);
        side->toggleGroup(QStringLiteral("team"), false);
        if (QVariantAnimation *a = side->groupAnimation(QStringLiteral("team"))) a->setCurrentTime(a->duration());
        QTRY_COMPARE(side->groupProgress(QStringLiteral("team")), 1.0);
        QTest::qWait(50);
        // Opening the third group makes the list longer and raises the maximum, but the position
        // must neither follow the new end nor jump to the top. The wait before this gives a late
        // correction time to show up.
        QCOMPARE(bar->value(), before);
    }

    // The list is built again when what it shows moves (the pending dot, a
    // right), not on every count of a busy hour.
    void sideBarFollowsThePendingDotNotTheCount() {
        RoleNavigation nav;
        QWidget window;
        auto *side = new SideNavigation(ShellServices{}, nav, &window);
        window.show();
        // Rows exist only while their group is open, so the group has to be opened before the row
        // for orders can be looked up.
        side->toggleGroup(QStringLiteral("operations"), false);
        QVERIFY(!side->row(QStringLiteral("orders"))->hasBadge());
        nav.pending = 1;
        emit nav.changed();
        // Looked up after the first count because going from 0 to 1 changes what the list shows;
        // this pointer is then the reference for the comparison below.
        SidebarRow *orders = side->row(QStringLiteral("orders"));
        QVERIFY(orders->hasBadge());
        for (int n : {2, 3, 40}) {
            nav.pending = n;
            emit nav.changed();
        }
        // The same address proves that the list was not built again: 1, 2, 3 and 40 pending orders
        // all show the same dot.
        QCOMPARE(side->row(QStringLiteral("orders")), orders);
        nav.deniedView = {QStringLiteral("orders")};
        emit nav.changed();
        QVERIFY(side->row(QStringLiteral("orders"))->isLocked());
        // Both causes are withdrawn before a single signal, so one refresh has to pick up the
        // count and the right together.
        nav.pending = 0;
        nav.deniedView.clear();
        emit nav.changed();
        QVERIFY(!side->row(QStringLiteral("orders"))->hasBadge());
        QVERIFY(!side->row(QStringLiteral("orders"))->isLocked());
    }

    void sideBarLocksAndWarns() {
        RoleNavigation nav;
        // Two different rights are taken: viewing employees, which locks rows, and managing
        // orders, which removes a button but leaves the orders row usable.
        nav.deniedView = {QStringLiteral("employees")};
        nav.deniedManage = {QStringLiteral("orders")};
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *side = new SideNavigation(ShellServices{}, nav, &window);
        window.show();
        // Without the manage right on orders there is no place-order button.
        QVERIFY(!side->placeOrderButton());
        // The groups are opened first because a closed group's rows cannot be looked up, and the
        // checks below call straight through the returned pointers.
        side->toggleGroup(QStringLiteral("team"), false);
        side->toggleGroup(QStringLiteral("account"), false);
        side->toggleGroup(QStringLiteral("operations"), false);
        QVERIFY(side->row(QStringLiteral("employees"))->isLocked());
        QVERIFY(side->row(QStringLiteral("activity_logs"))->isLocked());
        for (const char *open : {"dashboard", "printers", "profile", "settings"})
            QVERIFY2(!side->row(QString::fromLatin1(open))->isLocked(), open);
        window.resize(SideNavigation::kWidth, 900);
        side->resize(SideNavigation::kWidth, 900);
        for (bool dark : {false, true}) {
            AppTheme::apply(&window, dark ? AppTheme::dark() : AppTheme::light());
            QApplication::processEvents();
            QDir().mkpath(qiro_test_paths::binaryDir() + QStringLiteral("/screenshots"));
            window.grab().save(
                qiro_test_paths::binaryDir() +
                QStringLiteral("/screenshots/shell_sidebar_locked_%1_280.png").arg(dark ? "dark" : "light"));
        }
        // A locked row still takes the tap, but answers with a warning that names the row and
        // sends the user nowhere.
        side->row(QStringLiteral("activity_logs"))->tap();
        QVERIFY(nav.gone.isEmpty());
        QCOMPARE(nav.warnings, QStringList{NavigationContext::accessWarningText(
                                   QStringLiteral("تاریخچه فعالیت‌ها"))});
        side->row(QStringLiteral("printers"))->tap();
        QCOMPARE(nav.gone, QStringList{"/printers"});

        // The group of the page on screen stays open; another opens and closes.
        side->syncPath(QStringLiteral("/orders"));
        QVERIFY(side->row(QStringLiteral("orders"))->isActive());
        // With true passed for the group of the page on screen, the toggle leaves it open. The
        // next call passes false for a group that is open from before, and that one closes.
        side->toggleGroup(QStringLiteral("operations"), true);
        QVERIFY(side->expandedGroups().contains(QStringLiteral("operations")));
        side->toggleGroup(QStringLiteral("team"), false);
        QVERIFY(!side->expandedGroups().contains(QStringLiteral("team")));

        // Giving the right back is enough to bring the button in, without building a new sidebar.
        nav.deniedManage.clear();
        emit nav.changed();
        QVERIFY(side->placeOrderButton());
    }

    // While the vendor has no food yet the place-order button is grey and
    // takes no taps; it comes back once a food exists.
    void placeOrderWaitsForAFood() {
        // Here the role has the manage right, so the button exists from the start and is merely
        // disabled; without the right it would not be there, as the test before shows.
        RoleNavigation nav;
        bool empty = true;
        QObject source;
        ShellServices services;
        // Reads the variable anew at each call, so changing the local flag later changes the
        // answer. The flag and the source object are declared before the window and so outlive the
        // sidebar that asks.
        services.emptyCatalogMode = [&empty] { return empty; };
        // The object's own name change serves as the catalogue's signal, which spares a class with
        // a signal of its own. Passing the context to connect ends the connection when that
        // context is destroyed.
        services.watchEmptyCatalog = [&source](QObject *context, std::function<void()> onChange) {
            QObject::connect(&source, &QObject::objectNameChanged, context, onChange);
        };
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *side = new SideNavigation(services, nav, &window);
        window.resize(SideNavigation::kWidth, 900);
        window.show();
        QWidget *button = side->placeOrderButton();
        QVERIFY(button);
        QVERIFY(!button->isEnabled());
        empty = false;
        // The signal fires because the name differs from the one before; setting the same name
        // twice would notify nobody. The button changes in place, so the pointer taken earlier is
        // used again.
        source.setObjectName(QStringLiteral("food added"));
        QVERIFY(button->isEnabled());
    }

    void hubTilesLockByRight() {
        RoleNavigation nav;
        nav.deniedView = {QStringLiteral("menus"), QStringLiteral("tables"), QStringLiteral("branches")};
        nav.deniedManage = {QStringLiteral("orders")};
        // The page has no parent, so the unique pointer owns it, and it is destroyed before the
        // navigation object it points to.
        std::unique_ptr<ShortcutHubPage> catalog(createCatalogHubPage(hubContext(nav)));
        QCOMPARE(lockedTiles(catalog.get()).size(), 9); // all behind "menus"
        // Tiles are numbered from 0, so this is the second one. The warning is expected to name
        // the tile that was tapped.
        catalog->handleTap(1);
        QCOMPARE(nav.warnings.last(),
                 NavigationContext::accessWarningText(QStringLiteral("دسته‌بندی‌ها")));
        catalog->handleTap(3);
        QCOMPARE(nav.warnings.last(),
                 NavigationContext::accessWarningText(QStringLiteral("پکیج‌های تخفیفی (Bundles)")));

        std::unique_ptr<ShortcutHubPage> locations(createLocationsHubPage(hubContext(nav)));
        QCOMPARE(lockedTiles(locations.get()), (QStringList{"شعبه‌ها", "میزها"}));
        locations->handleTap(2);
        QCOMPARE(nav.warnings.last(),
                 NavigationContext::accessWarningText(QStringLiteral("میزها و بخش‌ها")));
        locations->handleTap(0);
        QCOMPARE(nav.gone, QStringList{"/venues"});

        // View without manage on orders: the list is open, placing an order is not.
        std::unique_ptr<ShortcutHubPage> operations(createOperationsHubPage(hubContext(nav)));
        QCOMPARE(lockedTiles(operations.get()),
                 (QStringList{"ثبت سفارش", "انبار", "تحلیل موجودی انبار", "درآمد و سفارش‌ها",
                              "تراکنش‌ها", "پیک و ارسال"}));
        // The right missing here is to manage and not to view, so the message must name the action
        // and must not speak of viewing, which the role is allowed to do.
        operations->handleTap(1);
        QVERIFY(nav.warnings.last().contains(QStringLiteral("«ثبت سفارش»")));
        QVERIFY(!nav.warnings.last().contains(QStringLiteral("مشاهده")));
        operations->handleTap(6);
        operations->handleTap(0);
        QCOMPARE(nav.gone, (QStringList{"/venues", "/printers", "/orders/list"}));
        // Two warnings came from the catalogue page and one each from the locations and operations
        // pages; the taps on open tiles added none.
        QCOMPARE(nav.warnings.size(), 4);
    }

    // The rows fit two rules with a floor each. Finishing a move takes (1 - t) x 220 ms but at
    // least 70: 0.25 gives 165, while 0.9 gives 22 and so 70. Returning takes t x 180 ms but at
    // least 60: 0.9 gives 162, while 0.25 gives 45 and so 60.
    void pagerDurations_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("commitMs");
        QTest::addColumn<int>("returnMs");
        QTest::newRow("quarter") << 0.25 << 165 << 60;
        QTest::newRow("almost done") << 0.9 << 70 << 162;
        QTest::newRow("barely moved") << 0.2 << 176 << 60;
        QTest::newRow("over half") << 0.6 << 88 << 108;
        QTest::newRow("all the way") << 1.0 << 70 << 180;
    }
    void pagerDurations() {
        QFETCH(double, t);
        QFETCH(int, commitMs);
        QFETCH(int, returnMs);
        QCOMPARE(HubSwipeContainer::commitDurationMs(t), commitMs);
        QCOMPARE(HubSwipeContainer::returnDurationMs(t), returnMs);
    }

    void pagerDrags() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        // The width is the scale for the drags below: progress is the distance divided by 400, so
        // 100 px is 0.25.
        window.resize(400, 700);
        QList<int> settled;
        auto *pager = new HubSwipeContainer(
            1, [](int i) -> QWidget * { return new QLabel(QString::number(i)); }, [&](int i) { settled << i; },
            &window);
        pager->resize(400, 700);
        window.show();
        // Pages count as visited once they are needed; at the start that is the opening page
        // alone.
        QCOMPARE(pager->visitedPages(), QSet<int>{1});

        // Less than 2 px starts nothing; the release calls nothing.
        pager->onDragStart(200);
        pager->onDragUpdate(201);
        QVERIFY(!pager->isTransitioning());
        pager->onDragEnd(0);
        QVERIFY(settled.isEmpty());
        QCOMPARE(pager->currentPage(), 1);

        // Right to left: dragging to the right heads for the next hub; a
        // release at a quarter commits without speed.
        pager->onDragStart(100);
        pager->onDragUpdate(200);
        QVERIFY(pager->isTransitioning());
        QCOMPARE(pager->toPage(), 2);
        QCOMPARE(pager->progress(), 0.25);
        // Speed 0, so distance alone decides, and 0.25 is already enough to go on. The remaining
        // three quarters take 0.75 x 220 = 165 ms.
        pager->onDragEnd(0);
        QCOMPARE(pager->lastAnimationMs(), 165);
        QVERIFY(QTest::qWaitFor([&] { return !settled.isEmpty(); }, 5000));
        QCOMPARE(settled, QList<int>{2});
        // Once settled, the target has become the current page and the progress starts again from
        // 0.
        QCOMPARE(pager->progress(), 0.0);
        QCOMPARE(pager->currentPage(), 2);

        // A fifth of the way returns unless it is flung towards the target.
        pager->onDragStart(100);
        pager->onDragUpdate(180);
        // 80 of 400 px is 0.2, under the quarter, and a speed of 100 does not count as a fling.
        // The way back would take 0.2 x 180 = 36 ms and is raised to 60.
        pager->onDragEnd(100);
        QCOMPARE(pager->lastAnimationMs(), 60);
        // A return reports nothing through the callback, so the wait has to watch the settling
        // flag instead.
        QVERIFY(QTest::qWaitFor([&] { return !pager->isSettling(); }, 5000));
        QCOMPARE(settled, QList<int>{2});
        pager->onDragStart(100);
        pager->onDragUpdate(180);
        // The same distance with a speed of 400 goes through to hub 3, so the speed alone makes
        // the difference.
        pager->onDragEnd(400);
        QVERIFY(QTest::qWaitFor([&] { return settled.size() == 2; }, 5000));
        QCOMPARE(settled.last(), 3);

        // Past the last hub nothing moves and the release comes to rest.
        pager->onDragStart(100);
        pager->onDragUpdate(300);
        QVERIFY(!pager->isTransitioning());
        // The finger moved 200 px, half the width, yet the progress is held to a fifth at most:
        // the page gives a little without heading anywhere.
        QVERIFY(pager->progress() <= 0.2);
        // Even a fast release cannot leave the last hub, and the page is back at rest when the
        // call returns, with no animation to wait for.
        pager->onDragEnd(1000);
        QCOMPARE(pager->progress(), 0.0);
        QCOMPARE(pager->currentPage(), 3);

        // A drag that interrupts a settle orphans it.
        pager->jumpToTab(1);
        QCOMPARE(settled.size(), 2); // jumps report nothing
        pager->onDragStart(100);
        pager->onDragUpdate(300);
        pager->onDragEnd(0);
        // Takes hold of the pager while the move to hub 2 is still running. From then on the end
        // of that move must not be reported.
        pager->onDragStart(300);
        pager->onDragCancel();
        // The interrupted move had half its way left, 0.5 x 220 = 110 ms, so after 400 ms a
        // callback that was still alive would have fired.
        QTest::qWait(400);
        QCOMPARE(settled.size(), 2);
        QCOMPARE(pager->currentPage(), 1);
        QCOMPARE(pager->visitedPages(), (QSet<int>{1, 2, 3}));
    }

    void pagerMovesByCode() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        QList<int> settled;
        auto *pager = new HubSwipeContainer(
            1, [](int i) -> QWidget * { return new QLabel(QString::number(i)); }, [&](int i) { settled << i; },
            &window);
        pager->resize(400, 700);
        window.show();
        // Going back to the page being left takes t x 220 ms.
        pager->onDragStart(0);
        pager->onDragUpdate(160);
        // 160 of 400 px. Cancelling the drag afterwards leaves the pager standing at this point,
        // which is where the move by code picks up.
        QCOMPARE(pager->progress(), 0.4);
        pager->onDragCancel();
        pager->animateToTab(1);
        // 0.4 x 220 = 88 ms, not the 0.4 x 180 = 72 ms of a released drag. Unlike such a return,
        // this move also reports the page it ends on, although that page was current before.
        QCOMPARE(pager->lastAnimationMs(), 88);
        QVERIFY(QTest::qWaitFor([&] { return !settled.isEmpty(); }, 5000));
        QCOMPARE(settled, QList<int>{1});
        // Mid-transition, a move starts from the nearer page.
        pager->onDragStart(0);
        pager->onDragUpdate(240);
        pager->animateToTab(3);
        // At 240 of 400 px the pager is 0.6 of the way to hub 2, so hub 2 is nearer than hub 1 and
        // becomes the start of the move to 3.
        QCOMPARE(pager->fromPage(), 2);
        QVERIFY(QTest::qWaitFor([&] { return settled.size() == 2; }, 5000));
        QCOMPARE(settled.last(), 3);
        QCOMPARE(pager->lastAnimationMs(), 240);
        // Out of range, or to the page shown, does nothing.
        pager->animateToTab(7);
        pager->animateToTab(3);
        pager->jumpToTab(-1);
        QVERIFY(!pager->isSettling());
        QCOMPARE(settled.size(), 2);
    }
};

// Supplies main() with an application object, which the widgets need. The moc output is included
// after it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(ShellRulesTest)
#include "tst_shell_rules.moc"

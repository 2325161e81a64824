/*
 * Checks the page header widgets and the path table that configures them, as a Qt Test executable.
 * Lookups go through the static registry and compare whole configurations, while widget tests put
 * a header into a shown Window and read which buttons are visible. The leading button rule is
 * tested three times: as a pure function, at the width where it switches, and while a router
 * changes location under a live header. Widgets built with new are handed to Window, which owns
 * them from then on. The top inset used by the last test is process-wide, so that test sets it
 * back to zero.
 */
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <QtWidgets>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "shared/components/app_back_button.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/header/qiro_header_config.h"
#include "shared/components/header/qiro_header_layout.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"

using namespace qiro::app;

// These enums are column types in the data tables below, which need them known to Qt's meta-type
// system. The macro has to stand outside any namespace, so it names the types in full.
Q_DECLARE_METATYPE(qiro::app::QiroHeaderLeadingType)
Q_DECLARE_METATYPE(qiro::app::AppPageHeaderLeadingType)
Q_DECLARE_METATYPE(qiro::app::AppPageHeaderTopBar::Leading)

namespace {

using L = QiroHeaderLeadingType;

// A window of a given width holding `w`, shown so the header reads its size.
struct Window {
    // Held by value, so leaving a test's scope destroys the window and, through the layout's
    // parenting, the widget passed in. Tests therefore never delete that widget, and anything it
    // refers to must be declared before the Window.
    QWidget root;
    explicit Window(int width, QWidget *w) {
        AppTheme::apply(&root, AppTheme::light());
        auto *l = new QVBoxLayout(&root);
        l->addWidget(w);
        root.resize(width, 400);
        root.show();
        // Handles the events queued by show() so the child has its size, and its visibility can be
        // read, on the next line of the test.
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestHeader : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the widgets below are all built with the fonts already
    // registered.
    void initTestCase() { qiro::common::fonts::registerFonts(); }

    // The built-in table: each path's title, leading control, buttons, height and area.
    void registry_data() {
        // The order of the columns is the order of the values streamed into the rows. registry()
        // fetches them by name and type, so a renamed or retyped column must change in both
        // places.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("title");
        QTest::addColumn<L>("leading");
        QTest::addColumn<bool>("theme");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("area");
        QTest::newRow("dashboard hub") << "/dashboard"
                                       << "داشبورد" << L::none << false << true << 72.0 << "dashboard";
        QTest::newRow("orders hub") << "/orders"
                                    << "عملیات" << L::none << false << true << 72.0 << "orders";
        // The query and the fragment take no part in the lookup: this location must give the row
        // for /orders/list, with its menu button and a height of 120.
        QTest::newRow("orders list with query") << "/orders/list?status=pending#top"
                                                << "سفارش‌ها" << L::menu << false << true << 120.0 << "orders";
        // One extra slash is enough to miss the table. /orders has no leading control, but
        // /orders/ falls back to a back button at the default height of 72.
        QTest::newRow("trailing slash is no row") << "/orders/"
                                                  << "" << L::back << false << true << 72.0 << "";
        QTest::newRow("foods") << "/foods"
                               << "کاتالوگ" << L::menu << false << true << 200.0 << "catalog";
        QTest::newRow("delivery") << "/delivery-management"
                                  << "مدیریت پیک و ارسال" << L::back << false << true << 220.0 << "delivery";
        QTest::newRow("table groups share tables")
            << "/table-groups"
            << "مدیریت میزها و بخش‌ها" << L::menu << false << true << 120.0 << "venues";
        QTest::newRow("modifier items share groups")
            << "/modifier-items"
            << "گزینه‌های انتخابی" << L::menu << false << true << 120.0 << "catalog";
        QTest::newRow("venues") << "/venues"
                                << "مجموعه‌ها" << L::menu << false << true << 90.0 << "venues";
        QTest::newRow("printers") << "/printers"
                                  << "سرویس چاپ" << L::menu << false << true << 124.0 << "orders";
        QTest::newRow("transactions") << "/inventory/transactions"
                                      << "گردش انبار" << L::back << false << true << 168.0 << "orders";
        // The settings page swaps the two actions: it shows the theme toggle and drops the button
        // that would lead to itself. Its child page below shows neither.
        QTest::newRow("settings toggle only here") << "/settings"
                                                   << "تنظیمات" << L::back << true << false << 72.0 << "";
        QTest::newRow("settings child") << "/settings/lan-devices"
                                        << "شبکه محلی" << L::back << false << false << 72.0 << "";
        QTest::newRow("support") << "/support"
                                 << "مرکز پشتیبانی و راهنمایی" << L::back << false << false << 172.0 << "support";
        // The lookup is exact and does not go by prefix. /foods/12 gets the fallback back button
        // and 72, not the menu button and 200 of /foods.
        QTest::newRow("food detail") << "/foods/12"
                                     << "" << L::back << false << true << 72.0 << "";
    }
    void registry() {
        QFETCH(QString, location);
        QFETCH(QString, title);
        QFETCH(L, leading);
        QFETCH(bool, theme);
        QFETCH(bool, settings);
        QFETCH(double, height);
        QFETCH(QString, area);
        const QiroHeaderConfig c = QiroHeaderRegistry::getDefaultConfigForPath(location);
        QCOMPARE(c.title, title);
        QCOMPARE(c.leadingType, leading);
        QCOMPARE(c.showThemeToggle, theme);
        QCOMPARE(c.showSettingsAction, settings);
        // No row expects -1, so a configuration without a height fails here instead of passing by
        // accident.
        QCOMPARE(c.expandedHeight.value_or(-1), height);
        QCOMPARE(c.sectionKey.value_or(QString()), area);
        QCOMPARE(c.toolbarHeight, 44.0);
        // The height shortcut must agree with the full configuration, so both are compared with
        // the same column.
        QCOMPARE(QiroHeaderRegistry::getHeightForPath(location), height);
    }

    // Equal configurations must hash alike, or they could not serve as keys in a hash. After the
    // change only equality is checked, because two different values may still share a hash. The
    // last comparison shows that two paths can share one whole configuration.
    void configEqualityAndHash() {
        const QiroHeaderConfig a = QiroHeaderRegistry::getDefaultConfigForPath(QStringLiteral("/menus"));
        QiroHeaderConfig b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.sectionKey = QStringLiteral("venues");
        QVERIFY(!(a == b));
        QCOMPARE(QiroHeaderRegistry::getDefaultConfigForPath(QStringLiteral("/tables")),
                 QiroHeaderRegistry::getDefaultConfigForPath(QStringLiteral("/table-groups")));
    }

    void coordinatorFollowsRoute() {
        QiroHeaderCoordinator coordinator;
        // Before any route is set the coordinator has no path, yet its value can already be read:
        // no leading control and the default height of 72.
        QVERIFY(!coordinator.currentRoutePath());
        QCOMPARE(coordinator.value().title, QString());
        QCOMPARE(coordinator.value().leadingType, L::none);
        QCOMPARE(coordinator.value().expandedHeight.value_or(0), 72.0);
        QSignalSpy spy(&coordinator, &StateBase::changed);
        coordinator.setRoutePath(QStringLiteral("/orders/list?page=2"));
        QCOMPARE(coordinator.currentRoutePath().value_or(QString()), QStringLiteral("/orders/list"));
        QCOMPARE(coordinator.value().title, QStringLiteral("سفارش‌ها"));
        coordinator.setRoutePath(QStringLiteral("/orders/list"));
        // Both calls are counted: the first with ?page=2, which is cut from the stored path, and
        // the second with the path that is already current.
        QCOMPARE(spy.count(), 2); // the same path publishes again
    }

    // What the leading slot shows: type x wide x hub x a menu action.
    void leading_data() {
        using T = AppPageHeaderLeadingType;
        using S = AppPageHeaderTopBar::Leading;
        // The rows spell out the rule. A menu type gives the menu button on a narrow window, and
        // on a wide one nothing on a hub and back elsewhere. The automatic type gives back off a
        // hub; on a hub it gives the menu button if the window is narrow and an onMenu exists,
        // otherwise nothing.
        QTest::addColumn<T>("type");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("hub");
        QTest::addColumn<bool>("onMenu");
        QTest::addColumn<S>("shows");
        // An explicit menu type shows its button even without an onMenu, unlike the automatic type
        // on a hub two rows further on.
        QTest::newRow("menu narrow") << T::menu << false << false << false << S::menu;
        QTest::newRow("menu wide list page") << T::menu << true << false << true << S::back;
        QTest::newRow("menu wide hub") << T::menu << true << true << true << S::none;
        QTest::newRow("auto hub without onMenu") << T::automatic << false << true << false << S::none;
        QTest::newRow("auto hub with onMenu narrow") << T::automatic << false << true << true << S::menu;
        QTest::newRow("auto hub with onMenu wide") << T::automatic << true << true << true << S::none;
        QTest::newRow("auto list page any width") << T::automatic << true << false << true << S::back;
        QTest::newRow("back") << T::back << true << true << false << S::back;
        QTest::newRow("none") << T::none << false << false << true << S::none;
        // A custom leading widget is not one of the built-in buttons, so the rule answers none
        // even though an onMenu is given.
        QTest::newRow("custom") << T::custom << false << false << true << S::none;
    }
    void leading() {
        QFETCH(AppPageHeaderLeadingType, type);
        QFETCH(bool, wide);
        QFETCH(bool, hub);
        QFETCH(bool, onMenu);
        QFETCH(AppPageHeaderTopBar::Leading, shows);
        // The rule is a static function of four values, so these cases need neither a window nor a
        // router.
        QCOMPARE(AppPageHeaderTopBar::leadingFor(type, wide, hub, onMenu), shows);
    }

    // The same rule through a real window at 899 and 900 wide.
    void leadingFollowsWindowWidth() {
        // 900 is the first wide width. At 899 /foods keeps its menu button, at 900 it changes to
        // back, and /catalog at 900 shows neither because it is a hub.
        for (const auto &[width, location, expectBack, expectMenu] :
             {std::tuple{899, "/foods", false, true}, std::tuple{900, "/foods", true, false},
              std::tuple{900, "/catalog", false, false}}) {
            AppPageHeader::Params p;
            p.topBar.title = QStringLiteral("کاتالوگ");
            p.topBar.leadingType = AppPageHeaderLeadingType::menu;
            p.topBar.location = QString::fromLatin1(location);
            auto *header = new AppPageHeader(std::move(p));
            // The window lives for one pass of the loop, so the next width starts with a newly
            // built header. isVisible() is true only when the ancestors are shown too, which is
            // why a bare header would not do.
            Window win(width, header);
            QCOMPARE(header->topBar()->backButton()->isVisible(), expectBack);
            QCOMPARE(header->topBar()->menuButton()->isVisible(), expectMenu);
            // Without an onMenu the menu button is shown disabled.
            QVERIFY(!header->topBar()->menuButton()->isEnabled());
        }
    }

    // A page is built while the router still names the page it leaves: on a
    // narrow window a settings page opened from the dashboard hub must still
    // get its back button once the location is its own.
    void leadingFollowsTheLocation() {
        QList<RouteDefinition> routes;
        for (const QString &path : {QStringLiteral("/dashboard"), QStringLiteral("/settings")}) {
            RouteDefinition d;
            d.path = path;
            d.builder = [](const RouteMatch &) { return new QWidget; };
            routes.append(d);
        }
        Router router(routes, QStringLiteral("/dashboard"));
        router.start();
        // Declared before the window, as is the router, so the header that points to them is
        // destroyed first.
        AppPageHeaderServices services;
        services.router = &router;
        AppPageHeader::Params p;
        p.topBar.title = QStringLiteral("تنظیمات");
        p.topBar.leadingType = AppPageHeaderLeadingType::automatic;
        // No location is set in the parameters here, so the header has to learn it from the
        // router.
        p.topBar.services = &services;
        auto *header = new AppPageHeader(std::move(p));
        // 850 is below the wide limit of 900, so the narrow half of the rule applies.
        Window win(850, header);
        QVERIFY(!header->topBar()->backButton()->isVisible()); // on a hub, without onMenu
        router.go(QStringLiteral("/settings"));
        // Nothing processes events between go() and this check, so the header must update its
        // button within the call.
        QVERIFY(header->topBar()->backButton()->isVisible());
    }

    // Rows and their gaps: title only, + search and chips, + summary.
    void headerRows() {
        AppPageHeader::Params only;
        only.topBar.title = QStringLiteral("منوها");
        // The list has one gap for each row shown: one entry for the title alone, four once
        // search, chips and summary are added.
        QCOMPARE(AppPageHeader(std::move(only)).gaps(), QList<int>({8}));

        AppPageHeader::Params full;
        full.topBar.title = QStringLiteral("منوها");
        // The braces fill the search bar's Params by position, so reordering its members would
        // break this line.
        full.searchBar = new AppPageHeaderSearchBar({nullptr, QStringLiteral("جستجو"), {}, [](const QString &) {}});
        full.chips = new AppPageHeaderChips(new QWidget);
        full.summary = new AppPageHeaderSummary(new QWidget);
        QCOMPARE(AppPageHeader(std::move(full)).gaps(), QList<int>({8, 8, 4, 8}));
    }

    void trailingActions() {
        AppPageHeaderTopBar::Params none;
        none.showSettingsAction = false;
        // With no action left to show, the row itself is not created, and actionsRow() returns
        // null instead of an empty widget.
        QVERIFY(!AppPageHeaderTopBar(std::move(none)).actionsRow());

        AppPageHeaderTopBar::Params both;
        // Only the toggle is switched on, yet the settings button is expected as well: it is shown
        // by default.
        both.showThemeToggle = true;
        AppPageHeaderTopBar bar(std::move(both));
        QVERIFY(bar.themeToggle() && bar.settingsButton());
        auto *row = bar.actionsRow()->layout();
        // -1 means not found. A missing toggle fails the first half of the check below and a
        // missing settings button the second, so one condition covers presence and order.
        int toggleAt = -1, settingsAt = -1;
        for (int i = 0; i < row->count(); ++i) {
            if (row->itemAt(i)->widget() == static_cast<QWidget *>(bar.themeToggle())) toggleAt = i;
            if (row->itemAt(i)->widget() == bar.settingsButton()) settingsAt = i;
        }
        QVERIFY(toggleAt >= 0 && toggleAt < settingsAt);
    }

    void searchBar() {
        QStringList changes;
        QStringList order;
        AppPageHeaderSearchBar::Params p;
        p.hintText = QStringLiteral("جستجوی غذا");
        // The callbacks write to locals by reference. Those locals are declared before the window,
        // so they outlive the bar that calls them.
        p.onChanged = [&](const QString &t) {
            changes << t;
            order << QStringLiteral("changed");
        };
        p.onClear = [&] { order << QStringLiteral("clear"); };
        p.showFilterButton = true; // no onFilterPressed: stays hidden
        auto *bar = new AppPageHeaderSearchBar(std::move(p));
        Window win(390, bar);
        QVERIFY(!bar->filterButton());
        QVERIFY(!bar->clearButton()->isVisible());
        for (const QString &ch : {QStringLiteral("ک"), QStringLiteral("ب")}) {
            // The event carries the letter as its text and goes straight to the field, so the test
            // depends on neither keyboard focus nor the keyboard layout.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
            QApplication::sendEvent(bar->field(), &press);
        }
        QCOMPARE(changes, QStringList({QStringLiteral("ک"), QStringLiteral("کب")}));
        QVERIFY(bar->clearButton()->isVisible());
        // Typing has already logged two changes; without this reset they would stand in front of
        // the order being tested.
        order.clear();
        QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
        // onClear runs before onChanged, and onChanged then reports the emptied text, so a
        // listener to changes alone still learns of the clearing.
        QCOMPARE(order, QStringList({QStringLiteral("clear"), QStringLiteral("changed")}));
        QCOMPARE(changes.last(), QString());
        QVERIFY(!bar->clearButton()->isVisible());

        // An equal initial value leaves text and cursor alone.
        bar->field()->setText(QStringLiteral("پیتزا"));
        // Setting the text puts the cursor at the end, position 5 for this word. A cursor still at
        // 2 afterwards proves the equal value was not written again.
        bar->field()->setCursorPosition(2);
        bar->setInitialValue(QStringLiteral("پیتزا"));
        QCOMPARE(bar->field()->cursorPosition(), 2);
        bar->setInitialValue(QStringLiteral("سالاد"));
        QCOMPARE(bar->field()->text(), QStringLiteral("سالاد"));
    }

    // The counterpart to the hidden button in the previous test: the filter button needs both
    // showFilterButton and an onFilterPressed.
    void filterButtonShownWithAction() {
        int opened = 0;
        AppPageHeaderSearchBar::Params p;
        p.hintText = QStringLiteral("جستجو");
        p.onChanged = [](const QString &) {};
        p.showFilterButton = true;
        p.onFilterPressed = [&] { ++opened; };
        p.isFilterActive = true;
        p.activeFilterCount = 2;
        auto *bar = new AppPageHeaderSearchBar(std::move(p));
        Window win(390, bar);
        // The app's one filter button, with its count badge.
        auto *filter = qobject_cast<AppFilterButton *>(bar->filterButton());
        QVERIFY(filter);
        QCOMPARE(filter->badge(), AppFilterButton::Badge::count);
        QCOMPARE(filter->activeCount(), 2);
        QTest::mouseClick(filter, Qt::LeftButton);
        QCOMPARE(opened, 1);
        // The bar updates the existing button, so the pointer taken before stays good for reading
        // the new badge.
        bar->setFilterActive(false, 0);
        QCOMPARE(filter->badge(), AppFilterButton::Badge::none);
    }

    // Overlays inside a header layout start below 160; outside, below the top inset plus 12.
    void headerScope() {
        QWidget *body = nullptr;
        QiroHeaderLayout::Params p;
        p.config = QiroHeaderRegistry::getDefaultConfigForPath(QStringLiteral("/menus"));
        p.routePath = QStringLiteral("/menus?tab=2");
        p.bodyBuilder = [&](QWidget *, double inset) {
            body = new QWidget;
            // Keeps the inset handed to the builder on the body itself, so it can be checked after
            // the layout has been built.
            body->setProperty("inset", inset);
            return body;
        };
        auto *layout = new QiroHeaderLayout(std::move(p));
        Window win(390, layout);
        QVERIFY(body);
        QCOMPARE(body->property("inset").toDouble(), 0.0);
        QCOMPARE(QiroHeaderScope::contentTopFor(body), 160.0);
        QCOMPARE(headerScopeTopInset(body).value_or(-1), 160.0); // what the card options overlay reads
        // The two lookups differ outside a layout: this one gives no value, while contentTopFor
        // falls back to the system inset, zero here, plus 12.
        QVERIFY(!headerScopeTopInset(&win.root));
        QCOMPARE(layout->scope()->spacing(), 12.0);
        QCOMPARE(QiroHeaderScope::contentTopFor(&win.root), 12.0);
        QCOMPARE(layout->resolvedRoutePath().value_or(QString()), QStringLiteral("/menus"));
        QCOMPARE(layout->header()->topBar()->menuButton()->isVisible(), true);
        // A header layout by itself is not a shell scope, so its body does not count as managed.
        QVERIFY(!QiroShellHeaderScope::isManaged(body));

        // An equal config does not sync again; another title does.
        const int syncs = layout->headerSyncRequests();
        layout->setConfig(QiroHeaderRegistry::getDefaultConfigForPath(QStringLiteral("/menus")));
        QCOMPARE(layout->headerSyncRequests(), syncs);
        // Starts from the current configuration, so the title is the one difference and the extra
        // sync can have no other cause.
        QiroHeaderConfig other = layout->config();
        other.title = QStringLiteral("دیگر");
        layout->setConfig(other);
        QCOMPARE(layout->headerSyncRequests(), syncs + 1);
    }

    void shellScope() {
        auto *inner = new QWidget;
        QiroShellHeaderScope scope(inner, true, false);
        QVERIFY(QiroShellHeaderScope::isManaged(inner));
        QVERIFY(QiroShellHeaderScope::canHeaderSync(inner));
        QSignalSpy spy(&scope, &QiroShellHeaderScope::changed);
        // Equal flags must stay silent. The next call changes both flags at once and still signals
        // one time.
        scope.setFlags(true, false);
        QCOMPARE(spy.count(), 0);
        scope.setFlags(false, true);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!QiroShellHeaderScope::isManaged(new QWidget));
    }

    void safeZone() {
        StatusBarSafeZone none;
        QCOMPARE(none.height(), 0);
        QVERIFY(none.isHidden());
        // The inset is static and has to be set before the zone is built, since its height is
        // checked right after construction.
        StatusBarSafeZone::setSystemTopInset(24);
        StatusBarSafeZone phone;
        QCOMPARE(phone.height(), 24);
        AppPageHeaderTopBar::Params p;
        p.applyTopSafeArea = true;
        // The 44 toolbar, the 24 inset and 8 more add up to 76.
        QCOMPARE(AppPageHeaderTopBar(std::move(p)).height(), 44 + 24 + 8);
        StatusBarSafeZone::setSystemTopInset(0);
    }
};

// Supplies main() with a QApplication. The moc include has to follow because the class with
// Q_OBJECT is declared in a .cpp.
QTEST_MAIN(TestHeader)
#include "tst_header.moc"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QtTest>

#include "harness/app_window_harness.h"

#include "core/networking/cached_api_client.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/splash_completed.h"
#include "features/catalog/presentation/icon_packs_list_page.h"
#include "features/feature_kit/guarded_loading_page.h"
#include "features/foods/presentation/foods_loading_pages.h"
#include "features/orders/presentation/orders_list_page.h"
#include "features/shell/presentation/placeholder_pages.h"
#include "features/shell/presentation/protected_shell.h"
#include "features/venues/module/venues_module.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/header/qiro_header_layout.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/widgets/app_skeleton.h"

using namespace qiro::app;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

// Every route of the app's table, opened by the real root view: where each
// location lands after the redirects, the pattern that matched and the page
// its builder made. The table is filled by the features' installers, so a
// route lost, shadowed by another pattern or given another page shows here.

namespace {

// One expected outcome, held as UTF-8 text because a page may carry a Persian title; check()
// decodes each field with fromUtf8 before comparing. The rows are filled by position, so the four
// fields must keep this order, which is also the order check() prints.
struct Row {
    // What is handed to the router, query included. The query is not part of the landing path:
    // "/table-groups?venue=1" is expected to land on plain "/tables".
    const char *location;
    const char *path;    // where it lands
    const char *pattern; // empty: no route matched
    // Must equal the text fingerprint() builds, character for character; renaming a page's class
    // or object name therefore changes the rows that show it.
    const char *page;    // the page's class, object name, placeholder title and header switch
};

using apptest::shootAll;

// Past the splash, on the sign-in page; the LAN hub the root chooses, the
// fake clock's own time and the platform's direction, as these tests were written for.
struct Harness : apptest::PageHarness {
    // The width decides which layout the app shows, so a test picks it for the routes it expects:
    // 1280 for the wide window, 400 for the narrow one.
    explicit Harness(int width)
        : apptest::PageHarness(Options{.width = width,
                                       .lanHub = true,
                                       .clockAtNow = false,
                                       .rightToLeft = false,
                                       .shots = {.prefix = QStringLiteral("routes")}}) {
        // Checked here so that no test starts navigating while the session is still being
        // restored, when a location could land differently from its row.
        QVERIFY(!root().authController().isLoading());
    }
    // This body runs before the base harness is destroyed, so the root view still exists and open
    // modals can be closed while their host is alive. The host may be absent, hence the test for
    // null.
    ~Harness() {
        if (ModalHost *modals = root().modalHost()) modals->closeAll();
    }

    // Returns once the router has arrived on the dashboard, not merely once the code was accepted.
    // Tests navigate right after this call, and a redirect to the dashboard that came later would
    // replace the location they had opened.
    void signIn() {
        signInWithCode();
        // The wait runs the event loop so the sign-in's replies can be handled, and gives up after
        // ten seconds. The current path is optional; while there is none the comparison is simply
        // false and the wait goes on.
        QVERIFY(QTest::qWaitFor([&] { return router().currentPath() == QStringLiteral("/dashboard"); }, 10000));
    }

    // The page on screen: inside the shell, the shell's page.
    QWidget *page() {
        // The router's view is a stack whose current widget is the page on screen. A view of
        // another type gives null here, and so does an empty stack below; callers then get null,
        // which fingerprint() writes as "none".
        auto *stack = qobject_cast<QStackedWidget *>(router().view());
        QWidget *top = stack ? stack->currentWidget() : nullptr;
        // The protected shell is only the frame around signed-in pages. Without this step each
        // page shown inside it would be reported as the same ProtectedShell; pages outside it,
        // such as sign-in, are returned as they are.
        if (auto *shell = qobject_cast<ProtectedShell *>(top)) return shell->currentPage();
        return top;
    }

    // Opens each location; answers the rows that differ, written as rows.
    QStringList check(const QList<Row> &rows) {
        // Differences are gathered instead of stopping at the first, so one run shows all the rows
        // a change to the table has touched.
        QStringList wrong;
        for (const Row &row : rows) {
            // The rows share one router and run in order, so each location is opened from wherever
            // the row before it landed.
            router().go(QString::fromUtf8(row.location));
            // Read straight after go(), with no turn of the event loop between, so the redirects
            // and the building of the page must be done when go() returns. A step that became
            // asynchronous would make the row describe the previous page.
            const std::optional<RouteMatch> match = router().currentMatch();
            const QString path = router().currentPath().value_or(QString());
            // No match gives an empty pattern, which equals the empty string in the
            // "/no/such/page" row of the signed-in table.
            const QString pattern = match ? match->pattern : QString();
            // The qualifier is needed: the local variable is in scope within its own initializer
            // and hides the method of the same name.
            const QString page = fingerprint(this->page());
            if (path != QString::fromUtf8(row.path) || pattern != QString::fromUtf8(row.pattern) ||
                page != QString::fromUtf8(row.page)) {
                // The actual values are put in the form of a Row initializer, so an intended
                // change can be copied into the table. All four values go into a single arg()
                // call, which fills the markers in one pass; a value that itself holds a percent
                // sign and a digit is not expanded again.
                wrong << QStringLiteral("{\"%1\", \"%2\", \"%3\", \"%4\"},").arg(row.location, path, pattern, page);
                // noquote() keeps the text as it is; otherwise the debug stream would add quotes
                // and escape those already in the row.
                qInfo().noquote() << "route table row:" << wrong.last();
            }
            // Forms a route opens over its list wait for the event loop: let them come, then close them.
            QTest::qWait(1);
            // A form left open here would still lie over the window when the next row is opened.
            if (ModalHost *modals = root().modalHost()) modals->closeAll();
        }
        // Empty when all rows match, which is what the callers verify.
        return wrong;
    }

    // Builds the text from the class name, "#" and the object name, then any extras. For "/foods"
    // the guard gives "qiro::app::RequiredContextGuard#foodsRouteGuard", its two children add
    // "[QWidget#foodsLoadingPage,qiro::app::FoodsListPage#foods_list_page]", and there is no
    // "+switch" because no branch selector is found below it.
    static QString fingerprint(QWidget *page) {
        if (!page) return QStringLiteral("none");
        // The meta-object names the nearest class that declares Q_OBJECT. A page built from a
        // plain QWidget, or from a subclass without the macro, reads "QWidget", so the object name
        // is what tells such pages apart.
        QString s = QString::fromLatin1(page->metaObject()->className());
        // A widget without an object name is written as its class alone, with no "#".
        if (!page->objectName().isEmpty()) s += u'#' + page->objectName();
        // Placeholder routes can share one class and one object name; the title shows which page
        // the placeholder stands for, as in ":تغییر رمز عبور اجباری".
        if (auto *placeholder = qobject_cast<PlaceholderWorkspacePage *>(page)) s += u':' + placeholder->title();
        // A guard names the page it holds and its stand-in.
        if (qobject_cast<RequiredContextGuard *>(page)) {
            QStringList inner;
            // Direct children only, or the widgets nested inside the held page would be listed as
            // well. Both children are listed whether or not they are showing, so the text is the
            // same during loading and after it, and check() need not wait for data. Their order is
            // that of the guard's child list: in the rows, the loading page comes before the real
            // one.
            for (QWidget *child : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                inner << fingerprint(child);
            s += u'[' + inner.join(u',') + u']';
        }
        // This search goes through all descendants, so a selector anywhere in the page's header is
        // found. On the dashboard it makes the text
        // "qiro::app::dashboard::DashboardPage#dashboardPage+switch".
        if (page->findChild<QWidget *>(QStringLiteral("headerBranchVenueSelector"))) s += QStringLiteral("+switch");
        return s;
    }
};

} // namespace

// Each test that opens the app builds its own Harness, so the account, the router and prepared
// answers do not carry over from one test to the next. A slot whose name ends in _data fills the
// table for the slot with the same name without that ending, so both must be renamed together.
class RouteTableTest : public QObject {
    Q_OBJECT

private slots:
    // Without an account only the sign-in, code, forgotten password and reset pages open as
    // themselves. Everything else in the table lands on "/signin", even "/no/such/page", which
    // shows the no-route page once signed in. The reset row also proves that the phone number in
    // the query reaches the page, since it is part of the page's object name.
    void signedOut() {
        Harness h(1280);
        const QList<Row> rows{
            {"/", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/signin", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/otp-verify?phone_number=09120000000", "/otp-verify", "/otp-verify",
             "qiro::app::OtpVerifyPage#otpVerifyPage"},
            {"/forgot-password", "/forgot-password", "/forgot-password",
             "qiro::app::ForgotPasswordPage#forgotPasswordPage"},
            {"/reset-password?phone_number=09120000000", "/reset-password", "/reset-password",
             "qiro::app::ResetPasswordPage#reset_password_direct_09120000000"},
            {"/onboarding", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/account-unavailable", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/account-inactive", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/password-change-required", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/waiter", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/waiter/select-branch", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/dashboard", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/foods", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
            {"/no/such/page", "/signin", "/signin", "qiro::app::SigninPage#signinPage"},
        };
        const QStringList wrong = h.check(rows);
        // The message is the joined list of actual rows, so a failure shows the differences
        // without a search through the log.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // Wide windows go from the hubs to the dashboard and the orders list; narrow ones show them.
    void signedIn_data() {
        // The column name and type must match the QFETCH in signedIn(); Qt Test looks the value up
        // by name and stops on another type.
        QTest::addColumn<int>("width");
        // The two widths lie on either side of the 900 that signedIn() uses to choose its expected
        // hub rows.
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 400;
    }
    // Runs the whole table once per width. The first rows cover locations that redirect a
    // signed-in user or lie outside the feature pages, the middle ones depend on the width, and
    // the long remainder is expected to be the same for both.
    void signedIn() {
        QFETCH(int, width);
        Harness h(width);
        // Must come before check(): without an account the guarded locations would all land on the
        // sign-in page.
        h.signIn();
        QList<Row> rows{
            {"/", "/dashboard", "/dashboard", "qiro::app::dashboard::DashboardPage#dashboardPage+switch"},
            {"/signin", "/dashboard", "/dashboard", "qiro::app::dashboard::DashboardPage#dashboardPage+switch"},
            {"/onboarding", "/dashboard", "/dashboard", "qiro::app::dashboard::DashboardPage#dashboardPage+switch"},
            {"/account-inactive", "/account-inactive", "/account-inactive",
             "qiro::app::AccountStatusPage#accountStatusPage"},
            {"/password-change-required", "/password-change-required", "/password-change-required",
             "qiro::app::PlaceholderWorkspacePage#placeholderWorkspacePage:تغییر رمز عبور اجباری"},
            {"/waiter", "/waiter", "/waiter",
             "qiro::app::RequiredContextGuard#waiterRouteGuard[QWidget#waiterLoadingPage,qiro::app::waiter::WaiterFloorPage#waiter_floor_page]"},
            {"/waiter/select-branch", "/waiter/select-branch", "/waiter/select-branch",
             "qiro::app::RequiredContextGuard#waiterBranchRouteGuard[QWidget#waiterBranchLoadingPage,qiro::app::waiter::WaiterBranchPage#waiter_branch_page]"},
            {"/dashboard", "/dashboard", "/dashboard", "qiro::app::dashboard::DashboardPage#dashboardPage+switch"},
        };
        // This chooses only what is expected; the app makes its own choice from the window. At
        // 1280, "/orders" must land on "/orders/list" and the other two hubs on the dashboard. At
        // 400 the same three locations must stay where they are and show a hub page.
        if (width >= 900)
            rows << QList<Row>{
                {"/locations", "/dashboard", "/dashboard", "qiro::app::dashboard::DashboardPage#dashboardPage+switch"},
                {"/catalog", "/dashboard", "/dashboard", "qiro::app::dashboard::DashboardPage#dashboardPage+switch"},
                {"/orders", "/orders/list", "/orders/list",
                 "qiro::app::RequiredContextGuard#ordersRouteGuard[qiro::app::orders::OrdersLoadingPage#ordersLoadingPage,qiro::app::orders::OrdersListPage#orders_list_page]"},
            };
        else
            rows << QList<Row>{
                {"/locations", "/locations", "/locations", "qiro::app::ShortcutHubPage#locationsHubPage"},
                {"/catalog", "/catalog", "/catalog", "qiro::app::ShortcutHubPage#catalogHubPage"},
                {"/orders", "/orders", "/orders",
                 "qiro::app::RequiredContextGuard#operationsHubGuard[QWidget#operationsLoadingPage,qiro::app::ShortcutHubPage#operationsHubPage]"},
            };
        // Several rows guard against shadowing. "/venues/new", "/displays/pair" and "/foods/new"
        // would also fit the ":id" patterns beside them, so the expected pattern shows that the
        // literal route won. Many ids, such as "q1" or "g1", only have to fill their place in the
        // pattern, since the fingerprint names the guard and its children and not the loaded data.
        // The last row is a location without a route: it keeps its own path, has an empty pattern
        // and shows NoRoutePage.
        rows
            << QList<Row>{
                   {"/orders/list", "/orders/list", "/orders/list",
                    "qiro::app::RequiredContextGuard#ordersRouteGuard[qiro::app::orders::OrdersLoadingPage#ordersLoadingPage,qiro::app::orders::OrdersListPage#orders_list_page]"},
                   {"/delivery-management", "/delivery-management", "/delivery-management",
                    "qiro::app::RequiredContextGuard#deliveryRouteGuard[QWidget#required_context_loading,qiro::app::delivery::DeliveryManagementPage#delivery_management_page]"},
                   {"/venues", "/venues", "/venues", "qiro::app::VenuesListPage#venuesListPage"},
                   {"/venues/new", "/venues/new", "/venues/new", "qiro::app::VenuesListPage#venuesListPage"},
                   {"/venues/vnu-0001", "/venues/vnu-0001", "/venues/:id", "qiro::app::VenuesListPage#venuesListPage"},
                   {"/venues/vnu-0001/appearance", "/venues/vnu-0001/appearance", "/venues/:id/appearance",
                    "qiro::app::VenueAppearancePage#venueAppearancePage"},
                   {"/qr-codes", "/qr-codes", "/qr-codes",
                    "qiro::app::RequiredContextGuard#qrCodesRouteGuard[qiro::app::QiroHeaderLayout#qrCodesLoadingPage,qiro::app::qr::QrCodesPage#qr_codes_page]"},
                   {"/qr-codes/new", "/qr-codes/new", "/qr-codes/new",
                    "qiro::app::RequiredContextGuard#qrCodeNewRouteGuard[QLabel#qrCodeNewLoadingPage,QScrollArea#qr_code_new_page]"},
                   {"/qr-codes/q1", "/qr-codes/q1", "/qr-codes/:id",
                    "qiro::app::RequiredContextGuard#qrCodeDetailRouteGuard[QLabel#qrCodeDetailLoadingPage,qiro::app::qr::QrCodeDetailPage#qr_code_detail_page]"},
                   {"/qr-codes/q1/design", "/qr-codes/q1/design", "/qr-codes/:id/design",
                    "qiro::app::RequiredContextGuard#qrStudioRouteGuard[QLabel#qrStudioLoadingPage,qiro::app::qr::QrStudioPage#qr_studio_page]"},
                   {"/tables", "/tables", "/tables",
                    "qiro::app::RequiredContextGuard#tablesRouteGuard[QLabel#tablesLoadingPage,qiro::app::tables::TablesPage#tables_page]"},
                   {"/table-groups", "/tables", "/tables",
                    "qiro::app::RequiredContextGuard#tablesRouteGuard[QLabel#tablesLoadingPage,qiro::app::tables::TablesPage#tables_page]"},
                   {"/table-groups?venue=1", "/tables", "/tables",
                    "qiro::app::RequiredContextGuard#tablesRouteGuard[QLabel#tablesLoadingPage,qiro::app::tables::TablesPage#tables_page]"},
                   {"/branches", "/branches", "/branches",
                    "qiro::app::RequiredContextGuard#branchesRouteGuard[qiro::app::BranchesLoadingPage#branchesLoadingPage,qiro::app::BranchesListPage#branchesListPage]"},
                   {"/branches/new/vnu-0001", "/branches/new/vnu-0001", "/branches/new/:venueId",
                    "qiro::app::RequiredContextGuard#branchRouteGuard[QWidget#required_context_loading,qiro::app::BranchesListPage#branchesListPage]"},
                   {"/branches/vnu-0001/brn-0001", "/branches/vnu-0001/brn-0001", "/branches/:venueId/:branchId",
                    "qiro::app::RequiredContextGuard#branchRouteGuard[qiro::app::QiroHeaderLayout#branchDetailLoadingPage,qiro::app::BranchesListPage#branchesListPage]"},
                   {"/branches/vnu-0001/brn-0001/edit", "/branches/vnu-0001/brn-0001/edit",
                    "/branches/:venueId/:branchId/edit",
                    "qiro::app::RequiredContextGuard#branchRouteGuard[qiro::app::QiroHeaderLayout#branchEditLoadingPage,qiro::app::BranchesListPage#branchesListPage]"},
                   {"/branches/vnu-0001/brn-0001/overrides", "/branches/vnu-0001/brn-0001/overrides",
                    "/branches/:venueId/:branchId/overrides",
                    "qiro::app::RequiredContextGuard#branchRouteGuard[qiro::app::QiroHeaderLayout#branchOverridesLoadingPage,qiro::app::BranchesListPage#branchesListPage]"},
                   {"/branches/vnu-0001/brn-0001/menus/new", "/branches/vnu-0001/brn-0001/menus/new",
                    "/branches/:venueId/:branchId/menus/new",
                    "qiro::app::RequiredContextGuard#branchRouteGuard[QWidget#required_context_loading,qiro::app::BranchesListPage#branchesListPage]"},
                   {"/branches/vnu-0001/brn-0001/menus/bm1/edit", "/branches/vnu-0001/brn-0001/menus/bm1/edit",
                    "/branches/:venueId/:branchId/menus/:branchMenuId/edit",
                    "qiro::app::RequiredContextGuard#branchRouteGuard[QWidget#required_context_loading,qiro::app::BranchesListPage#branchesListPage]"},
                   {"/branches/vnu-0001/brn-0001/menus/bm1/timings", "/branches/vnu-0001/brn-0001/menus/bm1/timings",
                    "/branches/:venueId/:branchId/menus/:branchMenuId/timings",
                    "qiro::app::RequiredContextGuard#branchRouteGuard[qiro::app::QiroHeaderLayout#branchMenuTimingsLoadingPage,qiro::app::BranchesListPage#branchesListPage]"},
                   {"/displays", "/displays", "/displays",
                    "qiro::app::RequiredContextGuard#displaysRouteGuard[QWidget#displaysLoadingPage,qiro::app::displays::DisplaysListPage#displays_list_page]"},
                   {"/displays/pair", "/displays/pair", "/displays/pair",
                    "qiro::app::RequiredContextGuard#displaysRouteGuard[QWidget#required_context_loading,qiro::app::displays::PairDisplayPage#pair_display_page]"},
                   {"/displays/d1", "/displays/d1", "/displays/:id",
                    "qiro::app::RequiredContextGuard#displaysRouteGuard[QWidget#displayDetailLoadingPage,qiro::app::displays::DisplayDetailPage#display_detail_page]"},
                   {"/displays/d1/setup", "/displays/d1/setup", "/displays/:id/setup",
                    "qiro::app::RequiredContextGuard#displaysRouteGuard[QWidget#required_context_loading,qiro::app::displays::DisplaySetupPage#display_setup_page]"},
                   {"/foods", "/foods", "/foods",
                    "qiro::app::RequiredContextGuard#foodsRouteGuard[QWidget#foodsLoadingPage,qiro::app::FoodsListPage#foods_list_page]"},
                   {"/foods/new", "/foods/new", "/foods/new",
                    "qiro::app::RequiredContextGuard#foodsRouteGuard[QWidget#required_context_loading,qiro::app::FoodsListPage#foods_list_page]"},
                   {"/foods/fd-0001", "/foods/fd-0001", "/foods/:id",
                    "qiro::app::RequiredContextGuard#foodsRouteGuard[QWidget#foodDetailLoadingPage,qiro::app::FoodDetailPage#food_detail_page]"},
                   {"/foods/fd-0001/edit", "/foods/fd-0001/edit", "/foods/:id/edit",
                    "qiro::app::RequiredContextGuard#foodsRouteGuard[QWidget#foodEditLoadingPage,qiro::app::FoodsListPage#foods_list_page]"},
                   {"/foods/fd-0001/formula", "/foods/fd-0001/formula", "/foods/:id/formula",
                    "qiro::app::RequiredContextGuard#foodsRouteGuard[QWidget#foodEditLoadingPage,qiro::app::FoodsListPage#foods_list_page]"},
                   {"/catalog/import", "/catalog/import", "/catalog/import",
                    "qiro::app::RequiredContextGuard#catalogRouteGuard[qiro::app::catalog::MenusLoadingPage#menusLoadingPage,qiro::app::catalog::MenusListPage#menusListPage]"},
                   {"/catalog/icon-packs", "/catalog/icon-packs", "/catalog/icon-packs",
                    "qiro::app::RequiredContextGuard#catalogRouteGuard[qiro::app::catalog::IconPacksLoadingPage#iconPacksLoadingPage,qiro::app::catalog::IconPacksListPage#icon_packs_list_page]"},
                   {"/bundles", "/bundles", "/bundles",
                    "qiro::app::RequiredContextGuard#bundlesRouteGuard[QWidget#bundlesLoadingPage,qiro::app::BundlesListPage#bundles_list_page]"},
                   {"/bundles/new", "/bundles/new", "/bundles/new",
                    "qiro::app::RequiredContextGuard#bundlesRouteGuard[QWidget#bundlesLoadingPage,qiro::app::BundlesListPage#bundles_list_page]"},
                   {"/bundles/b1", "/bundles/b1", "/bundles/:id",
                    "qiro::app::RequiredContextGuard#bundlesRouteGuard[QWidget#bundlesLoadingPage,qiro::app::BundlesListPage#bundles_list_page]"},
                   {"/bundles/b1/edit", "/bundles/b1/edit", "/bundles/:id/edit",
                    "qiro::app::RequiredContextGuard#bundlesRouteGuard[QWidget#bundlesLoadingPage,qiro::app::BundlesListPage#bundles_list_page]"},
                   {"/menus", "/menus", "/menus",
                    "qiro::app::RequiredContextGuard#catalogRouteGuard[qiro::app::catalog::MenusLoadingPage#menusLoadingPage,qiro::app::catalog::MenusListPage#menusListPage]"},
                   {"/menus/new", "/menus/new", "/menus/new",
                    "qiro::app::RequiredContextGuard#catalogRouteGuard[QWidget#menuNewLoadingPage,qiro::app::catalog::MenusListPage#menusListPage]"},
                   {"/menus/mnu-0001", "/menus/mnu-0001", "/menus/:id",
                    "qiro::app::RequiredContextGuard#catalogRouteGuard[QWidget#menuDetailLoadingPage,qiro::app::catalog::MenuDetailPage#menuDetailPage]"},
                   {"/menus/mnu-0001/edit", "/menus/mnu-0001/edit", "/menus/:id/edit",
                    "qiro::app::RequiredContextGuard#catalogRouteGuard[QWidget#menuEditLoadingPage,qiro::app::catalog::MenusListPage#menusListPage]"},
                   {"/categories", "/categories", "/categories",
                    "qiro::app::RequiredContextGuard#catalogRouteGuard[qiro::app::catalog::CategoriesLoadingPage#categoriesLoadingPage,qiro::app::catalog::CategoriesListPage#categoriesListPage]"},
                   {"/categories/new",
                    "/categories/new", "/categories/new", "qiro::app::RequiredContextGuard#catalogRouteGuard[qiro::app::catalog::CategoriesLoadingPage#categoriesLoadingPage,qiro::app::catalog::CategoriesListPage#categoriesListPage]"},
                   {"/categories/cat-0001", "/categories/cat-0001", "/categories/:id",
                    "qiro::app::RequiredContextGuard#catalogRouteGuard[QWidget#categoryDetailLoadingPage,qiro::app::catalog::CategoryDetailPage#categoryDetailPage]"},
                   {"/categories/cat-0001/edit", "/categories/cat-0001/edit", "/categories/:id/edit",
                    "qiro::app::RequiredContextGuard#catalogRouteGuard[QWidget#categoryEditLoadingPage,qiro::app::catalog::CategoriesListPage#categoriesListPage]"},
                   {"/dietary-tags", "/dietary-tags", "/dietary-tags",
                    "qiro::app::RequiredContextGuard#foodsRouteGuard[QWidget#dietaryTagsLoadingPage,qiro::app::DietaryTagsListPage#dietary_tags_list_page]"},
                   {"/dietary-tags/new", "/dietary-tags/new", "/dietary-tags/new",
                    "qiro::app::RequiredContextGuard#foodsRouteGuard[QWidget#required_context_loading,qiro::app::DietaryTagsListPage#dietary_tags_list_page]"},
                   {"/dietary-tags/t1", "/dietary-tags/t1", "/dietary-tags/:id",
                    "qiro::app::RequiredContextGuard#foodsRouteGuard[QWidget#dietaryTagEditLoadingPage,qiro::app::DietaryTagsListPage#dietary_tags_list_page]"},
                   {"/modifier-groups", "/modifier-groups", "/modifier-groups",
                    "qiro::app::RequiredContextGuard#modifiersRouteGuard[QWidget#modifiersLoadingPage,qiro::app::modifiers::ModifierGroupsListPage#modifier_groups_list_page]"},
                   {"/modifier-groups/new", "/modifier-groups/new", "/modifier-groups/new",
                    "qiro::app::RequiredContextGuard#modifiersRouteGuard[QWidget#modifiersLoadingPage,qiro::app::modifiers::ModifierGroupsListPage#modifier_groups_list_page]"},
                   {"/modifier-groups/g1", "/modifier-groups/g1", "/modifier-groups/:id",
                    "qiro::app::RequiredContextGuard#modifiersRouteGuard[QWidget#modifierGroupLoadingPage,qiro::app::modifiers::ModifierGroupDetailPage#modifier_group_detail_page]"},
                   {"/modifier-groups/g1/edit", "/modifier-groups/g1/edit", "/modifier-groups/:id/edit",
                    "qiro::app::RequiredContextGuard#modifiersRouteGuard[QWidget#modifierGroupLoadingPage,qiro::app::modifiers::ModifierGroupDetailPage#modifier_group_detail_page]"},
                   {"/modifier-groups/g1/items/new", "/modifier-groups/g1/items/new", "/modifier-groups/:id/items/new",
                    "qiro::app::RequiredContextGuard#modifiersRouteGuard[QWidget#modifierGroupLoadingPage,qiro::app::modifiers::ModifierGroupDetailPage#modifier_group_detail_page]"},
                   {"/modifier-items/g1/i1", "/modifier-items/g1/i1", "/modifier-items/:groupId/:itemId",
                    "qiro::app::RequiredContextGuard#modifierItemRouteGuard[qiro::app::QiroHeaderLayout#modifierItemLoadingPage,qiro::app::modifiers::ModifierItemDetailPage#modifier_item_detail_page]"},
                   {"/modifier-items/g1/i1/edit", "/modifier-items/g1/i1/edit", "/modifier-items/:groupId/:itemId/edit",
                    "qiro::app::RequiredContextGuard#modifierItemRouteGuard[qiro::app::QiroHeaderLayout#modifierItemEditLoadingPage,qiro::app::modifiers::ModifierItemDetailPage#modifier_item_detail_page]"},
                   {"/modifier-items/g1/i1/child-groups/new", "/modifier-items/g1/i1/child-groups/new",
                    "/modifier-items/:groupId/:itemId/child-groups/new",
                    "qiro::app::RequiredContextGuard#modifierItemRouteGuard[QWidget#required_context_loading,qiro::app::modifiers::ModifierItemDetailPage#modifier_item_detail_page]"},
                   {"/modifier-items/g1/i1/child-groups/c1/edit", "/modifier-items/g1/i1/child-groups/c1/edit",
                    "/modifier-items/:groupId/:itemId/child-groups/:childGroupId/edit",
                    "qiro::app::RequiredContextGuard#modifierItemRouteGuard[qiro::app::QiroHeaderLayout#modifierItemEditLoadingPage,qiro::app::modifiers::ModifierItemDetailPage#modifier_item_detail_page]"},
                   {"/promotions", "/promotions", "/promotions",
                    "qiro::app::RequiredContextGuard#promotionsRouteGuard[qiro::app::promotions::PromotionsLoadingPage#promotionsLoadingPage,qiro::app::promotions::PromotionsListPage#promotions_page]"},
                   {"/ingredients", "/ingredients", "/ingredients",
                    "qiro::app::RequiredContextGuard#inventoryRouteGuard[QWidget#ingredientsLoadingPage,qiro::app::inventory::IngredientsListPage#ingredients_list_page]"},
                   {"/inventory", "/inventory", "/inventory",
                    "qiro::app::RequiredContextGuard#inventoryRouteGuard[QWidget#inventoryLoadingPage,qiro::app::inventory::InventoryDashboardPage#inventory_dashboard_page]"},
                   {"/inventory/analytics", "/inventory/analytics", "/inventory/analytics",
                    "qiro::app::RequiredContextGuard#inventoryRouteGuard[QWidget#inventoryAnalyticsLoadingPage,qiro::app::AnalyticsPageScaffold#inventory_analytics_page]"},
                   {"/orders/analytics", "/orders/analytics", "/orders/analytics",
                    "qiro::app::orders::OrdersAnalyticsPage#ordersAnalyticsPage"},
                   {"/inventory/transactions", "/inventory/transactions", "/inventory/transactions",
                    "qiro::app::RequiredContextGuard#inventoryRouteGuard[QWidget#inventoryLoadingPage,qiro::app::inventory::InventoryDashboardPage#inventory_dashboard_page]"},
                   {"/settings", "/settings", "/settings", "qiro::app::settings::SettingsPage#settingsPage"},
                   {"/settings/notifications", "/settings/notifications", "/settings/notifications",
                    "qiro::app::settings::NotificationSettingsPage#notificationSettingsPage"},
                   {"/profile", "/profile", "/profile", "qiro::app::settings::ProfilePage#profilePage"},
                   {"/settings/business-profile", "/settings/business-profile", "/settings/business-profile",
                    "qiro::app::settings::BusinessProfilePage#businessProfilePage"},
                   {"/settings/sessions", "/settings/sessions", "/settings/sessions",
                    "qiro::app::settings::ActiveSessionsPage#activeSessionsPage"},
                   {"/settings/lan-devices", "/settings/lan-devices", "/settings/lan-devices",
                    "qiro::app::lan::LanDevicesPage#lanDevicesPage"},
                   {"/employees", "/employees", "/employees", "qiro::app::staff::EmployeesListPage#employees_page"},
                   {"/activity-logs", "/activity-logs", "/activity-logs",
                    "qiro::app::activity::ActivityLogsPage#activity_logs_page"},
                   {"/printers", "/printers", "/printers", "qiro::app::printers::PrintersPage#printersPage"},
                   {"/support", "/support", "/support", "qiro::app::support::SupportHubPage#support_hub_page"},
                   {"/orders/new", "/orders/new", "/orders/new", "qiro::app::orders::PlaceOrderPage#placeOrderPage"},
                   {"/no/such/page", "/no/such/page", "", "qiro::app::NoRoutePage#noRoutePage"},
               };
        // Rows that open a form over a list, such as "/foods/new", rely on check() to close it
        // before the next row.
        const QStringList wrong = h.check(rows);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // The list pages register their speed dial's actions with the shell and
    // refresh on a pull; the dial's labels follow the page shown.
    void listPagesSpeedDialAndRefresh_data() {
        // String literals streamed into a QString column are stored as QString, which is why the
        // rows below need no wrapping. The labels are given as a QStringList outright, to match
        // the type the test fetches.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("refresh");
        // The labels are compared as a whole list, so their number and order count as well as
        // their words.
        QTest::newRow("foods") << "/foods"
                               << QStringList{"افزودن غذا", "افزودن دسته‌بندی", "واردسازی هوشمند منو"}
                               << "foods_refresh";
        QTest::newRow("dietary tags") << "/dietary-tags" << QStringList{"افزودن برچسب"} << "dietary_tags_refresh";
        QTest::newRow("icon packs") << "/catalog/icon-packs" << QStringList{"بارگذاری آیکون جدید", "ایجاد بسته جدید"}
                                    << "iconPacksRefresh";
        QTest::newRow("menus") << "/menus" << QStringList{"افزودن منو"} << "menusRefresh";
        QTest::newRow("categories") << "/categories" << QStringList{"افزودن دسته‌بندی"}
                                    << "categoriesRefresh";
        QTest::newRow("venues") << "/venues" << QStringList{"افزودن مجموعه"} << "venuesRefresh";
        QTest::newRow("branches") << "/branches" << QStringList{"افزودن شعبه"} << "branchesRefresh";
    }
    // Follows one list page through its life: its actions arrive in the shared notifier, the shell
    // shows the button for them, and leaving the page takes them away again.
    void listPagesSpeedDialAndRefresh() {
        QFETCH(QString, route);
        QFETCH(QStringList, labels);
        QFETCH(QString, refresh);
        Harness h(1280);
        h.signIn();
        h.router().go(route);
        // The notifier belongs to the root and not to a page, so this reference stays good across
        // the navigation at the end of the test.
        SpeedDialOptionsNotifier &dial = h.root().speedDialOptions();
        // Reads the labels afresh on each call. With no configuration set it answers an empty
        // list, which differs from all the expected ones, so the wait below simply goes on.
        const auto shown = [&] {
            QStringList out;
            if (const auto &config = dial.value())
                for (const SpeedDialOption &o : config->options)
                    out << o.label;
            return out;
        };
        // A page may register its actions only after its data or its guard is ready, so the labels
        // are awaited and not read once. Waiting for the exact list also passes over any left by
        // the page shown before.
        QVERIFY(QTest::qWaitFor([&] { return shown() == labels; }, 10000));
        // The search covers all descendants, so the indicator is found by its object name even
        // when the page on screen is a guard with the list inside it.
        QVERIFY(h.page()->findChild<QiroRefreshIndicator *>(refresh));
        // The shell shows the dial's button on the page.
        auto *shell =
            qobject_cast<ProtectedShell *>(qobject_cast<QStackedWidget *>(h.router().view())->currentWidget());
        QVERIFY(shell);
        // The configuration and the button are separate: the labels can be set before the shell
        // has shown anything, so visibility gets a wait of its own.
        QVERIFY(QTest::qWaitFor([&] { return shell->speedDial()->isVisible(); }, 5000));
        // The data tag becomes part of the picture's name, with spaces replaced: "dietary tags"
        // gives "dietary_tags".
        shootAll(&h.window, QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        // Away from the page its actions leave with it.
        h.router().go(QStringLiteral("/dashboard"));
        // Actions that outlived their page would offer, for example, adding a food while the
        // dashboard is shown. The removal may take some turns of the event loop, hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return !dial.hasConfig(); }, 5000));
    }

    // A venue without a branch yet counts as a venue: a venue's page shows,
    // while one branch's page asks for the branch.
    void venueWithoutBranch() {
        // Uses two guarded routes with different needs: "/branches" is satisfied by a venue alone,
        // while "/orders/list" also needs a branch.
        Harness h(1280);
        // Set before signIn(), so the empty list is already in place for any read of the branches
        // that follows the sign-in. The venues keep their usual answer.
        h.cloud->fake().answerJson("GET", "/v1/vendor/lookups/branches", 200, R"({"data":[]})");
        h.signIn();
        // Answers null when the page is not a guard, so each use is verified before the result is
        // touched. The pointer belongs to the page on screen; it is not used again after the next
        // navigation.
        const auto guardOn = [&](const QString &location) {
            h.router().go(location);
            return qobject_cast<RequiredContextGuard *>(h.page());
        };
        RequiredContextGuard *venuePage = guardOn(QStringLiteral("/branches"));
        QVERIFY(venuePage);
        // The guard may still be showing its loading page at this point; QTRY_COMPARE runs the
        // event loop and tries again until the value fits or its time is up.
        QTRY_COMPARE(venuePage->showing(), RequiredContextGuard::Showing::child);
        RequiredContextGuard *branchPage = guardOn(QStringLiteral("/orders/list"));
        QVERIFY(branchPage);
        QTRY_COMPARE(branchPage->showing(), RequiredContextGuard::Showing::missing);
        // Telling which context is missing matters here: a guard that asked for the venue would
        // also show "missing". The expected value is wrapped in std::optional because QCOMPARE
        // wants the same type on both sides.
        QCOMPARE(branchPage->failedOrMissing(), std::optional(RequiredContextType::branch));
    }

    // A list of the current account that has items is ready: while it reads
    // again, the guarded page stays on screen instead of the loading stand-in.
    void reloadWithItemsKeepsThePage_data() {
        // "list" names the reading that is kept slow, "location" a guarded page that depends on
        // it, and "route" the request to delay. The three have to agree, or the delay would hold
        // up a list the guard is not being tested for.
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("route");
        QTest::newRow("venues") << "venues"
                                << "/branches"
                                << "/v1/vendor/venues";
        QTest::newRow("branches") << "branches"
                                  << "/orders/list"
                                  << "/v1/vendor/lookups/branches";
    }
    // Brings a guard to its ready state, makes both lists read again with one of them slow, and
    // checks the guard while that read is under way and after it. In the "venues" case the
    // branches settle first; in the "branches" case the venues do.
    void reloadWithItemsKeepsThePage() {
        QFETCH(QString, list);
        QFETCH(QString, location);
        QFETCH(QString, route);
        Harness h(1280);
        h.signIn();
        h.router().go(location);
        auto *guard = qobject_cast<RequiredContextGuard *>(h.page());
        QVERIFY(guard);
        // The starting point has to be the real page. From the loading page, the later checks
        // could not tell a page that was kept from one that had never appeared.
        QTRY_COMPARE(guard->showing(), RequiredContextGuard::Showing::child);
        auto &venues = h.root().venuesModule().feature().venuesList();
        BranchesLookup &branches = h.root().branchesLookup();
        const bool slowVenues = list == u"venues";
        // The two lists have different types, so one side is cast to the shared base and the other
        // converts to it. That gives a single reference whose loadSettled signal can be watched in
        // either case.
        AsyncStateBase &other = slowVenues ? static_cast<AsyncStateBase &>(branches) : venues;
        // Asks the list under test, so with "branches" it reads the lookup and with "venues" the
        // venues list.
        const auto slowReading = [&] { return slowVenues ? venues.isLoading() : branches.isLoading(); };
        // Both lists read again; the other one settles first, so the guard
        // looks again while this one still reads.
        for (const char *path : {"/v1/vendor/venues", "/v1/vendor/lookups/branches"})
            h.root().cloud().cachedApiClient().invalidateCacheGroup(QString::fromLatin1(path));
        h.cloud->fake().delayNext(route, std::chrono::milliseconds(1500));
        // Created before the invalidations, so a list that settles quickly cannot slip past before
        // the spy is listening.
        QSignalSpy otherSettled(&other, &AsyncStateBase::loadSettled);
        venues.invalidate();
        branches.invalidate();
        QTRY_VERIFY(otherSettled.count() > 0);
        // Proves that the moment is the right one: if the delayed list had finished too, the next
        // comparison would say nothing about reading with items on screen. The 1500 milliseconds
        // leave room for the other list to settle first.
        QVERIFY(slowReading());
        QCOMPARE(guard->showing(), RequiredContextGuard::Showing::child);
        // A longer limit than usual, because the delay alone takes 1.5 seconds of it.
        QTRY_VERIFY_WITH_TIMEOUT(!slowReading(), 10000);
        // Checked once more at the end, since the finished read makes the guard look again and
        // must leave the page in place.
        QCOMPARE(guard->showing(), RequiredContextGuard::Showing::child);
    }

    // The timings route waits behind the timings page's own skeleton, not a generic outline.
    void timingsRouteWaitsBehindItsSkeleton() {
        // No wait is needed after the navigation: the guard holds its loading page as a child from
        // the start, so it can be found whether or not it is the one showing.
        Harness h(1280);
        h.signIn();
        h.router().go(QStringLiteral("/branches/vnu-0001/brn-0001/menus/bm1/timings"));
        auto *guard = qobject_cast<RequiredContextGuard *>(h.page());
        QVERIFY(guard);
        auto *loading = guard->findChild<QWidget *>(QStringLiteral("branchMenuTimingsLoadingPage"));
        QVERIFY(loading);
        // Two checks are needed, as the page could hold both outlines: this one asks for the
        // skeleton made for the timings, the next rules out the shared detail skeleton by its
        // object name.
        QVERIFY(loading->findChild<QWidget *>(QStringLiteral("branchMenuTimingsSkeleton")));
        QVERIFY(!loading->findChild<QWidget *>(QStringLiteral("detailLoadingSkeleton")));
    }

    // The stand-ins the routes show while the sign-in and the venues load.
    void loadingPages_data() {
        // The name both selects the page in loadingPages() and ends the picture's name, so a new
        // row also needs a branch there. A name without one gets the tag edit page.
        QTest::addColumn<QString>("name");
        QTest::newRow("foods") << "foods";
        QTest::newRow("dietary tags") << "dietary_tags";
        QTest::newRow("icon packs") << "icon_packs";
        QTest::newRow("orders") << "orders";
        QTest::newRow("tag edit") << "tag_edit";
        QTest::newRow("branch detail") << "branch_detail";
        QTest::newRow("modifier item") << "modifier_item";
    }
    // A placeholder names the page over its heading and says why it waits.
    void placeholderNamesItsPage() {
        // Uses the forced password change, a route whose page is a placeholder for a signed-in
        // account.
        Harness h(1280);
        h.signIn();
        h.router().go(QStringLiteral("/password-change-required"));
        // Waits for the placeholder's type, so that the labels are read from it and not from the
        // dashboard left behind.
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<PlaceholderWorkspacePage *>(h.page()); }, 5000));
        QStringList texts;
        // Hidden and empty labels are left out: the test is about what can be read on screen, and
        // a text held by an invisible label must not satisfy it.
        for (QLabel *l : h.page()->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty()) texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("تغییر رمز عبور اجباری")));
        QVERIFY(texts.contains(QStringLiteral("در انتظار تکمیل backend")));
        shootAll(&h.window, QStringLiteral("placeholder"));
    }

    // Needs no account and no router. The pages are built by the same helpers and classes whose
    // names appear in the route rows, so their look can be checked without catching the short time
    // they are on screen in the app.
    void loadingPages() {
        QFETCH(QString, name);
        QMainWindow window;
        // Only the branch that is chosen runs, so one page is created per row and none is left
        // without an owner. The names are tested in turn; "tag_edit" has no test of its own and is
        // served by the last branch.
        QWidget *page =
            name == QLatin1String("foods")          ? foodsLoadingPage()
            : name == QLatin1String("dietary_tags") ? dietaryTagsLoadingPage()
            : name == QLatin1String("icon_packs")   ? static_cast<QWidget *>(new catalog::IconPacksLoadingPage)
            : name == QLatin1String("orders")       ? static_cast<QWidget *>(new orders::OrdersLoadingPage)
            : name == QLatin1String("branch_detail")
                ? guardedLoadingPage(QStringLiteral("branchDetailLoadingPage"), QStringLiteral("جزئیات شعبه"),
                                     QStringLiteral("/branches/vnu-0001/brn-0001"), DetailLoadingKind::cover)
            : name == QLatin1String("modifier_item")
                ? guardedLoadingPage(QStringLiteral("modifierItemLoadingPage"), QStringLiteral("جزئیات افزودنی"),
                                     QStringLiteral("/modifier-items/g1/i1"), DetailLoadingKind::fields)
                : foodsRouteLoadingPage(QStringLiteral("dietaryTagEditLoadingPage"), QStringLiteral("ویرایش"),
                                        foodsDetailSkeleton(FoodsDetailLoading::fields));
        // The window takes ownership of the page here and deletes it when the test function ends.
        window.setCentralWidget(page);
        window.show();
        // The name "branch_detail" gives a picture called "loading_branch_detail". The prefix is
        // passed by hand because there is no Harness here whose options would supply it.
        shootAll(&window, QStringLiteral("loading_") + name, QStringLiteral("routes")); // a window of its own
        // Needs the show() above: a child widget counts as visible only once its window has been
        // shown.
        QVERIFY(page->isVisible());
        // A detail's outline: its blocks shimmer as one group, under the page's header.
        if (auto *layout = qobject_cast<QiroHeaderLayout *>(page)) {
            // Reached only by pages that are a QiroHeaderLayout. The route rows give that class
            // for the branch detail and modifier item pages, while the food pages and the tag edit
            // page are plain widgets there and skip these checks. No leading control is expected
            // in the header while the page is loading.
            QCOMPARE(layout->config().leadingType, QiroHeaderLeadingType::none);
            // The blocks are then looked for inside this group and not in the whole page, so one
            // that had been placed outside it would be missing from the count.
            auto *group = page->findChild<AppSkeletonGroup *>(QStringLiteral("detailLoadingSkeleton"));
            QVERIFY(group);
            // Both kinds of outline used here, cover and fields, are expected to have three
            // blocks. Adding or removing one in either changes this number.
            QCOMPARE(group->findChildren<AppSkeleton *>().size(), 3);
        }
    }
};

// Supplies main() with a QApplication and runs the private slots of the class. Because a class
// with Q_OBJECT is declared in a .cpp, its generated moc code has to be included at the end, after
// the class is known.
QTEST_MAIN(RouteTableTest)
#include "tst_route_table.moc"

/*
 * Checks which view a page shows while the data it depends on is loading, failed, empty or ready,
 * and how the page scaffold around it pads, scrolls and refreshes. The guard tests set fields on a
 * stub source, build a guard on it, then change the fields and call notify() to see the view move
 * on. The scaffold tests fill a Params value, move it into the scaffold and read back gaps, scroll
 * ranges or callback counts. Smaller tests cover titles, the delayed entrance and the offline
 * indicator. Each test builds its own widgets, and only the font registration is shared.
 */
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <QtWidgets>

#include "../analytics_page/test_support.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/navigation/qiro_bottom_navigation.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"

using namespace qiro::app;
using Status = RequiredContextGuard::Status;
using Showing = RequiredContextGuard::Showing;

// addColumn and QFETCH keep Status in a QVariant, which needs this registration. It stands at
// global scope with the fully qualified name because it specializes a Qt template.
Q_DECLARE_METATYPE(qiro::app::RequiredContextGuard::Status)

namespace {

// Lists made by list() carry this scope unless told otherwise. It has to match the scope the stub
// starts with, or the guard would treat those lists as belonging to another vendor.
const QString kScope = QStringLiteral("user:1|vendor:1");

RequiredContextList list(bool loading, bool error, bool items, std::optional<QString> scope = kScope) {
    return RequiredContextList{loading, error, items, std::move(scope)};
}

// A minimum height, unlike a plain resize, stops a layout from squeezing the widget, so the scroll
// range follows from the number passed in. The caller's layout or scroll area takes ownership.
QWidget *tallContent(int height) {
    auto *w = new QWidget;
    w->setMinimumHeight(height);
    return w;
}

} // namespace

class TestScaffoldGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qiro::common::fonts::registerFonts(); }

    // The rows fix an order of precedence. Items in the current scope win even during a refresh,
    // then loading wins over an old error, then an error wins over items of another scope. Only a
    // finished, error-free, empty list in scope counts as missing.
    void contextStatus_data() {
        QTest::addColumn<bool>("needed");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("items");
        QTest::addColumn<bool>("currentScope");
        QTest::addColumn<Status>("status");
        // The loading flag is set on purpose: it must have no effect when the list is not needed.
        QTest::newRow("not needed") << false << true << false << false << true << Status::ready;
        QTest::newRow("items in scope") << true << false << false << true << true << Status::ready;
        QTest::newRow("refreshing with items") << true << true << false << true << true << Status::ready;
        QTest::newRow("loading") << true << true << false << false << true << Status::loading;
        QTest::newRow("retrying after error") << true << true << true << false << true << Status::loading;
        QTest::newRow("error") << true << false << true << false << true << Status::error;
        QTest::newRow("error of older scope") << true << false << true << true << false << Status::error;
        QTest::newRow("empty in scope") << true << false << false << false << true << Status::missing;
        // Nothing is loading or failed here, yet the status is loading: items from another scope
        // must not be shown, nor reported as missing, until the right list arrives.
        QTest::newRow("other vendor's items") << true << false << false << true << false << Status::loading;
    }
    void contextStatus() {
        QFETCH(bool, needed);
        QFETCH(bool, loading);
        QFETCH(bool, error);
        QFETCH(bool, items);
        QFETCH(bool, currentScope);
        QFETCH(Status, status);
        std::optional<RequiredContextList> value;
        // A list that is not needed is passed as an empty optional, so its other flags never reach
        // contextStatus().
        if (needed) value = list(loading, error, items);
        QCOMPARE(RequiredContextGuard::contextStatus(value, currentScope), status);
    }

    // Authentication is still loading here, but with no requirement set the guard has nothing to
    // wait for. sessionStates() has the same loading flag with a venue required and gets the
    // loading view.
    void nothingRequiredShowsChildAtOnce() {
        StubRequiredContextSource src;
        src.loadingAuth = true;
        auto *child = new QWidget;
        RequiredContextGuard guard({child}, src);
        QCOMPARE(guard.showing(), Showing::child);
        QCOMPARE(guard.currentView(), child);
    }

    void missingVenueLeadsToVenues() {
        StubRequiredContextSource src;
        // Loaded, no error and no items, in the current scope: the combination that
        // contextStatus() calls missing.
        src.venueList = list(false, false, false);
        RequiredContextGuard guard({new QWidget, true}, src);
        QCOMPARE(guard.showing(), Showing::missing);
        auto *modal = guard.findChild<AppRequiredContextModal *>();
        QVERIFY(modal);
        QVERIFY(modal->findChild<QLabel *>(QStringLiteral("required_context_title"))->text() ==
                QStringLiteral("نیاز به ایجاد مجموعه"));
        modal->manageButton()->click();
        modal->backButton()->click();
        // One exact list checks both targets, their order, and that neither click navigated twice.
        QCOMPARE(src.navigations, QStringList({QStringLiteral("/venues"), QStringLiteral("/dashboard")}));
    }

    // Venue first: while venues load the guard waits, then shows the branch card.
    void venueBeforeBranch() {
        StubRequiredContextSource src;
        src.venueList = list(true, false, false);
        // The branch list is already known to be empty, so a guard that checked branches without
        // waiting for venues would show the missing card too early.
        src.branchList = list(false, false, false);
        auto *loading = new QWidget;
        RequiredContextGuard guard({new QWidget, true, true, false, loading}, src);
        QCOMPARE(guard.currentView(), loading);
        // Venues now have items, which leaves the branch list as the first unmet requirement.
        src.venueList = list(false, false, true);
        src.notify();
        QCOMPARE(guard.showing(), Showing::missing);
        QCOMPARE(guard.failedOrMissing(), std::optional(RequiredContextType::branch));
    }

    void vendorSwitchWaitsForReload() {
        StubRequiredContextSource src;
        auto *child = new QWidget;
        RequiredContextGuard guard({child, true}, src);
        QCOMPARE(guard.currentView(), child);
        src.scope = QStringLiteral("user:1|vendor:2"); // the list still holds vendor 1's venues
        // Only the session's scope changed. The list still has items, so comparing scopes is the
        // one thing that can move the guard from child to loading.
        src.notify();
        QCOMPARE(guard.showing(), Showing::loading);
        src.venueList = list(false, false, true, QStringLiteral("user:1|vendor:2"));
        src.notify();
        // The pointer is compared, so the guard has to keep the same child alive through the
        // loading phase instead of dropping or rebuilding it.
        QCOMPARE(guard.currentView(), child);
    }

    void sessionStates() {
        StubRequiredContextSource src;
        auto *child = new QWidget;
        // The stub's venue list is left at its ready default, so the loading views below come from
        // the session state and not from the list.
        src.loadingAuth = true;
        RequiredContextGuard guard({child, true}, src);
        QCOMPARE(guard.showing(), Showing::loading);
        src.loadingAuth = false;
        src.complete = false; // no token or vendor yet
        src.notify();
        QCOMPARE(guard.showing(), Showing::loading);
        // With no session at all the guard stops waiting and shows the child, although a venue is
        // still required.
        src.session = false;
        src.notify();
        QCOMPARE(guard.showing(), Showing::child);
    }

    void retryReloadsOnlyTheFailedList() {
        // The recorder takes the clock, so the clock is declared first and outlives it.
        qiro::common::FakeClock clock;
        UsageRecorder usage(clock);
        StubRequiredContextSource src;
        src.branchList = list(false, true, false);
        RequiredContextGuard guard({new QWidget, true, true}, src, &usage.tracker);
        QCOMPARE(guard.showing(), Showing::error);
        // The lookup goes by object name and the cast is unchecked, so this name must belong to an
        // AppErrorState.
        auto *error =
            static_cast<AppErrorState *>(guard.findChild<QWidget *>(QStringLiteral("required_context_error")));
        QVERIFY(error && error->retryButton());
        error->retryButton()->click();
        // Venues are required too but loaded well, so a retry must leave them alone.
        QCOMPARE(src.invalidated, QList<RequiredContextType>({RequiredContextType::branch}));
        QCOMPARE(usage.events(), QStringList({QStringLiteral("click|required_context_retry|branch")}));
    }

    void unauthorizedTitles() {
        // An empty name gives the general sentence; any other name is put in quotation marks at
        // its start.
        QCOMPARE(UnauthorizedPageView::titleFor(QString()), QStringLiteral("این بخش در دسترس شما نیست"));
        QCOMPARE(UnauthorizedPageView::titleFor(QStringLiteral("میزها")), QStringLiteral("«میزها» در دسترس شما نیست"));
    }

    void sideInset() {
        // The inset centres a column of at most 1440: (1600 - 1440) / 2 = 80 on each side. At 390
        // the same sum would be negative, so the result stays at 0.
        QCOMPARE(AppScrollablePageScaffold::sideInsetFor(1600), 80);
        QCOMPARE(AppScrollablePageScaffold::sideInsetFor(1440), 0);
        QCOMPARE(AppScrollablePageScaffold::sideInsetFor(390), 0);
    }

    // The layout changes between 899 and 900. Below it the scrollable padding is 92 + 16 = 108,
    // plus 64 with a floating button, which makes 172. From 900 on it is 16, or 88 with the
    // button. The content padding ignores the button in all four rows.
    void bottomPadding_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fab");
        QTest::addColumn<double>("scrollable");
        QTest::addColumn<double>("content");
        // Starting each sum with 92.0 makes it a double. A row value must have exactly the
        // column's type, so a plain int would be rejected.
        QTest::newRow("899 with fab") << 899 << true << 92.0 + 64 + 16 << 108.0;
        QTest::newRow("899 without fab") << 899 << false << 92.0 + 16 << 108.0;
        QTest::newRow("900 with fab") << 900 << true << 88.0 << 16.0;
        QTest::newRow("900 without fab") << 900 << false << 16.0 << 16.0;
    }
    void bottomPadding() {
        QFETCH(int, width);
        QFETCH(bool, fab);
        QFETCH(double, scrollable);
        QFETCH(double, content);
        QWidget window;
        // The window is never shown; the width given here is all the padding functions have to go
        // by.
        window.resize(width, 600);
        QCOMPARE(QiroBottomNavigation::scrollableBottomPadding(&window, fab), scrollable);
        QCOMPARE(QiroBottomNavigation::bottomContentPadding(&window), content);

        AppScrollablePageScaffold::Params p;
        p.header = new QWidget;
        p.child = new QWidget;
        p.reserveBottomNavigation = true;
        if (fab) p.floatingActionButton = new QWidget;
        // The window is the parent, so it deletes the scaffold. The gap must equal what the static
        // function gives for the same width and button.
        auto *scaffold = new AppScrollablePageScaffold(std::move(p), &window);
        QCOMPARE(scaffold->bottomGap(), scrollable);
    }

    void fillsViewportHasNoGap() {
        QWidget window;
        window.resize(600, 600);
        AppScrollablePageScaffold::Params p;
        p.header = new QWidget;
        p.child = new QWidget;
        p.reserveBottomNavigation = true;
        p.fillsViewport = true;
        // Declared after the window, so it is destroyed first and leaves its parent before the
        // parent cleans up its children.
        AppScrollablePageScaffold scaffold(std::move(p), &window);
        QCOMPARE(scaffold.bottomGap(), 0.0);
        // The spacer must be absent altogether, not just zero pixels high.
        QVERIFY(!scaffold.findChild<QWidget *>(QStringLiteral("app_scrollable_page_bottom_gap")));
    }

    // A list 150 taller than the view asks for more on its first scroll; a
    // list that fits never does; a nested horizontal list does not count.
    void loadMore() {
        // Before any extra spacing, the tall case stacks 50 + 40 + 550 = 640 pixels in a window
        // 500 high and must scroll. The short case needs 50 + 40 + 300 = 390 and fits.
        for (const auto &[extra, expectCalls] : {std::pair{150, true}, std::pair{-100, false}}) {
            QWidget window;
            AppTheme::apply(&window, AppTheme::light());
            int calls = 0;
            auto *chips = new QScrollArea;
            chips->setWidget(tallContent(10));
            // Far wider than the window, so the chips have a real horizontal range; without one,
            // setValue(200) would be clamped and test nothing.
            chips->widget()->setMinimumWidth(3000);
            chips->setFixedHeight(40);
            AppScrollablePageScaffold::Params p;
            p.header = new QWidget;
            p.header->setFixedHeight(50);
            p.slivers = {chips, tallContent(400 + extra)};
            p.onLoadMore = [&] { ++calls; };
            auto *scaffold = new AppScrollablePageScaffold(std::move(p), &window);
            auto *l = new QVBoxLayout(&window);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(scaffold);
            window.resize(400, 500);
            window.show();
            // Lets the layout settle, so the scroll ranges are computed before they are used.
            QCoreApplication::processEvents();
            chips->horizontalScrollBar()->setValue(200);
            // Proves two things: showing the page asked for nothing, and neither did the sideways
            // scroll.
            QCOMPARE(calls, 0);
            QScrollBar *bar = scaffold->scrollArea()->verticalScrollBar();
            // One pixel is enough to count as a scroll. With a maximum of 0 the bar cannot move,
            // so the short case goes without one.
            if (bar->maximum() > 0) bar->setValue(1);
            QCOMPARE(calls > 0, expectCalls);
        }
    }

    void refreshThroughIndicator() {
        int refreshed = 0;
        AppScrollablePageScaffold::Params p;
        p.header = new QWidget;
        p.slivers = {};
        p.child = new QLabel(QStringLiteral("محتوا"));
        // The counter is captured by reference, so it must outlive the task. The body never
        // suspends.
        p.onRefresh = [&]() -> QCoro::Task<void> {
            ++refreshed;
            co_return;
        };
        AppScrollablePageScaffold scaffold(std::move(p));
        QVERIFY(scaffold.refreshIndicator());
        QCOMPARE(scaffold.refreshIndicator()->displacement(), 44);
        // Waits for the refresh task to finish, so the count below is final.
        qiro::common::waitFor(scaffold.refreshIndicator()->refresh());
        QCOMPARE(refreshed, 1);
        QVERIFY(scaffold.findChild<QLabel *>()); // the child, since slivers are empty
    }

    void smoothEntrance() {
        // No route animation: the content one turn later.
        QiroSmoothEntrance plain([](QWidget *) { return new QLabel(QStringLiteral("آماده")); }, new QWidget);
        // Even without an animation the content must not be built inside the constructor.
        QVERIFY(!plain.isReady());
        QTRY_VERIFY(plain.isReady());
        // The label is built without a name, so the name must come from the entrance.
        QCOMPARE(plain.content()->objectName(), QStringLiteral("full_content"));

        // A running entrance: the placeholder until it completes.
        QVariantAnimation anim;
        anim.setDuration(50);
        anim.setStartValue(0.0);
        anim.setEndValue(1.0);
        // Started before the entrance is built, so the entrance finds it already running.
        anim.start();
        QiroSmoothEntrance pushed([](QWidget *) { return new QLabel(QStringLiteral("آماده")); }, new QWidget, &anim);
        // Gives the entrance the event turn that was enough in the case above; the running
        // animation has to hold it back.
        QCoreApplication::processEvents();
        QVERIFY(!pushed.isReady());
        QTRY_VERIFY_WITH_TIMEOUT(pushed.isReady(), 5000);
    }

    void offlineIndicator() {
        // The callback decides whether there is a button: without one there is nothing to press,
        // so no action button is made.
        AppOfflineIndicator without;
        QVERIFY(!without.view()->actionButton());
        QCOMPARE(without.view()->icon(), AppIcon::wifiOff);
        int retried = 0;
        AppOfflineIndicator with([&] { ++retried; });
        QVERIFY(with.view()->actionButton());
        with.view()->actionButton()->click();
        QCOMPARE(retried, 1);
    }
};

QTEST_MAIN(TestScaffoldGuard)
#include "tst_scaffold_guard.moc"

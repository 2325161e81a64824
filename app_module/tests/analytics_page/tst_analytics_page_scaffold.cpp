/*
 * Tests the analytics page scaffold as a user meets it: branch and period chips, header buttons,
 * the permission view, date ranges and refreshing. Page builds a shown window around a scaffold
 * with a stub context, a fake clock and a usage recorder, and notes each selection passed to the
 * builder and to the refresh task. Tests change the context and call notify(), or tap a control,
 * then compare those notes with the scaffold's own state. A rebuild can leave old widgets behind
 * until settle() has run, so look widgets up after it.
 */
#include <QApplication>
#include <QLabel>
#include <QtTest>

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "harness/page_actions.h"
#include "shared/components/analytics_page_scaffold.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_button.h"
#include "test_support.h"

using namespace qiro::app;
using qiro::common::FakeClock;

// Lets QtTest carry optional strings as a data column; addColumn and QFETCH need the type to be
// known to QVariant.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Local noon: the page reads the day in local time.
const QDateTime kToday(QDate(2025, 3, 21), QTime(12, 0), Qt::LocalTime);

// Ids run from b1 to bn, and n = 0 gives an empty list. The tests name branches by these ids.
QList<BranchLookupItem> branchList(int n) {
    QList<BranchLookupItem> out;
    for (int i = 1; i <= n; ++i) {
        BranchLookupItem b;
        b.id = QStringLiteral("b%1").arg(i);
        b.name = QStringLiteral("شعبه %1").arg(i);
        out << b;
    }
    return out;
}

// A page on the scaffold in a shown window, with its context, clock and
// usage log; remembers every selection its builder was given.
struct Page {
    // Order matters: members are destroyed from the last to the first, so the window, which owns
    // the scaffold, goes before the context, usage log and clock that the scaffold was given.
    FakeClock clock{kToday};
    UsageRecorder usage{clock};
    StubAnalyticsPageContext ctx;
    QWidget window;
    AnalyticsPageScaffold *scaffold = nullptr;
    QList<AnalyticsFilterSelection> built;
    QList<AnalyticsFilterSelection> refreshed;
    std::shared_ptr<bool> holdRefresh = std::make_shared<bool>(false);

    explicit Page(QList<BranchLookupItem> branches = {}, std::optional<QString> initial = std::nullopt,
                  bool allowed = true) {
        // Set before the scaffold is created, so that its first build already sees the branches
        // and the permission.
        ctx.branches = AsyncValue<QList<BranchLookupItem>>::data(branches);
        ctx.allowAnalytics = allowed;
        window.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&window, AppTheme::light());
        window.resize(390, 700);
        AnalyticsPageScaffold::Params p;
        p.title = QStringLiteral("درآمد و سفارش‌ها");
        p.currentPath = QStringLiteral("/orders/analytics");
        p.analyticsKey = QStringLiteral("orders_analytics");
        p.initialBranchId = initial;
        p.builder = [this](QWidget *, const AnalyticsFilterSelection &s, QWidget *header) {
            // The size of this list tells whether the builder ran, and its last entry is what the
            // body on screen was built from.
            built << s;
            return AnalyticsPageScaffold::scrollBody(header, {new QLabel(QStringLiteral("بدنه"))});
        };
        auto hold = holdRefresh;
        p.onRefresh = [this, hold](AnalyticsFilterSelection s) -> QCoro::Task<void> {
            refreshed << s;
            // Holds the refresh open while the flag is set. It polls on the system clock because
            // the fake one moves only when a test moves it, so ending it needs a running event
            // loop.
            while (*hold)
                co_await qiro::common::systemClock().sleep(std::chrono::milliseconds(5));
        };
        scaffold = new AnalyticsPageScaffold(std::move(p), ctx, usage.tracker, clock, &window);
        scaffold->resize(window.size());
        window.show();
        settle();
    }

    // Does not check that the chip is shown. After a rebuild call settle() first, or use
    // shownChip(), so as not to get one from the old body.
    AppSelectableChip *chip(const QString &name) { return scaffold->findChild<AppSelectableChip *>(name); }
    // A shown chip, once the old body left after a rebuild.
    AppSelectableChip *shownChip(const QString &name) {
        settle();
        return apptest::findShown<AppSelectableChip>(*scaffold, name);
    }
};

} // namespace

class TestAnalyticsPageScaffold : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, so that fonts and theme are ready when the first Page is built.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void selectedBranch_data() {
        QTest::addColumn<int>("branches");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("initial");
        QTest::addColumn<std::optional<QString>>("expected");
        // The number of chips is checked apart from the branch, since a branch can be selected
        // with no chips on show.
        QTest::addColumn<int>("chips");
        const std::optional<QString> none;
        QTest::newRow("one branch: no chips, that branch") << 1 << "data" << none << std::optional<QString>("b1") << 0;
        QTest::newRow("two branches: chips, first") << 2 << "data" << none << std::optional<QString>("b1") << 2;
        QTest::newRow("initial wins over first")
            << 3 << "data" << std::optional<QString>("b3") << std::optional<QString>("b3") << 3;
        QTest::newRow("no branches, no initial") << 0 << "data" << none << none << 0;
        // b9 is not among the branches, but while the list is loading the initial id is kept as it
        // is.
        QTest::newRow("loading keeps initial")
            << 2 << "loading" << std::optional<QString>("b9") << std::optional<QString>("b9") << 0;
        // The error value still carries the two earlier branches, and even so none may be
        // selected.
        QTest::newRow("failed list: no branch") << 2 << "error" << none << none << 0;
    }
    void selectedBranch() {
        QFETCH(int, branches);
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, initial);
        QFETCH(std::optional<QString>, expected);
        QFETCH(int, chips);
        Page page(branchList(branches), initial);
        // The page has first been built with loaded data, so these rows test the change to loading
        // or error. In the error row b1 was selected before and must be given up.
        if (status != "data") {
            page.ctx.branches = status == "loading"
                                    ? AsyncValue<QList<BranchLookupItem>>::loading()
                                    : AsyncValue<QList<BranchLookupItem>>::error(
                                          std::make_exception_ptr(std::runtime_error("503")), branchList(branches));
            page.ctx.notify();
            settle();
        }
        QCOMPARE(page.scaffold->selection().branchId, expected);
        QCOMPARE(page.built.last().branchId, expected);
        const auto shown = page.scaffold->branchChips();
        QCOMPARE(shown.size(), chips);
        for (auto *c : shown)
            QCOMPARE(c->isSelected(), expected && c->objectName().endsWith(*expected));
    }

    void choicesSendEventsAndRebuild() {
        Page page(branchList(3));
        // The view is logged with "all" because no initial branch was given, although b1 is the
        // one selected by default.
        QCOMPARE(page.usage.events(), QStringList{"view|orders_analytics|all"});

        // The period already chosen: no event, no rebuild.
        const int builds = page.scaffold->buildCount();
        // 30 days is the period a new page starts with.
        apptest::tap(page.shownChip(QStringLiteral("analytics_period_30")));
        QCOMPARE(page.scaffold->buildCount(), builds);
        QCOMPARE(page.usage.events().size(), 1);

        apptest::tap(page.shownChip(QStringLiteral("analytics_period_7")));
        QCOMPARE(page.scaffold->selectedDays(), 7);
        // Counted from the saved number, so a tap that rebuilt twice would fail too.
        QCOMPARE(page.scaffold->buildCount(), builds + 1);
        settle();
        QVERIFY(page.chip(QStringLiteral("analytics_period_7"))->isSelected());
        QVERIFY(!page.chip(QStringLiteral("analytics_period_30"))->isSelected());

        // Tapping the selected branch does nothing; another one selects it.
        apptest::tap(page.shownChip(QStringLiteral("analytics_branch_b1")));
        // Still one build more than at the start: the tap on b1, already selected, added none.
        QCOMPARE(page.scaffold->buildCount(), builds + 1);
        apptest::tap(page.shownChip(QStringLiteral("analytics_branch_b2")));
        QCOMPARE(page.scaffold->selection().branchId, std::optional<QString>("b2"));
        QCOMPARE(page.built.last().branchId, std::optional<QString>("b2"));

        // A later change of the app state rebuilds but records no second view.
        page.ctx.notify();
        settle();
        // Compares the whole log in order, which also proves that the taps on choices already made
        // left no event.
        QCOMPARE(page.usage.events(), (QStringList{"view|orders_analytics|all", "click|orders_analytics_range|7d",
                                                   "click|orders_analytics_branch|b2"}));
    }

    void viewUsesInitialBranch() {
        Page page(branchList(2), QStringLiteral("b2"));
        // With an initial branch the view carries its id instead of "all".
        QCOMPARE(page.usage.events(), QStringList{"view|orders_analytics|b2"});
    }

    void headerActionsReachTheShell() {
        Page page;
        // Not a hub page: the automatic leading control is the back button.
        auto *back = page.scaffold->findChild<QWidget *>(QStringLiteral("app_page_header_back"));
        auto *menu = page.scaffold->findChild<QWidget *>(QStringLiteral("app_page_header_menu"));
        QVERIFY(back && back->isVisible() && !menu->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QTest::mouseClick(page.scaffold->findChild<QWidget *>(QStringLiteral("app_page_header_settings")),
                          Qt::LeftButton);
        // The stub context records navigation instead of performing it, so the order of the two
        // clicks can be checked.
        QCOMPARE(page.ctx.navigations, (QStringList{"back:", "/settings"}));
        page.scaffold->showDomainSidebar();
        QCOMPARE(page.ctx.sidebarOpenedFor, QStringList{"/orders/analytics"});
    }

    void withoutPermissionOnlyUnauthorizedView() {
        Page page(branchList(2), std::nullopt, false);
        QVERIFY(page.scaffold->isUnauthorized());
        // The builder must not run at all without permission, so the page body is never created
        // behind the unauthorized view.
        QVERIFY(page.built.isEmpty());
        QVERIFY(page.scaffold->branchChips().isEmpty());
        auto *view = page.scaffold->findChild<UnauthorizedPageView *>();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("unauthorized_title"))->text(),
                 QStringLiteral("«درآمد و سفارش‌ها» در دسترس شما نیست"));
        QTest::mouseClick(view->dashboardButton(), Qt::LeftButton);
        QCOMPARE(page.ctx.navigations, QStringList{"/dashboard"});

        // Granted later: the page appears.
        page.ctx.allowAnalytics = true;
        // The permission is read again on notify(), and the build happens within that call, so no
        // settle() is needed before the checks.
        page.ctx.notify();
        QVERIFY(!page.scaffold->isUnauthorized());
        QCOMPARE(page.built.size(), 1);
        // An empty title gives the general sentence instead of empty quotation marks.
        QCOMPARE(UnauthorizedPageView::titleFor(QString()), QStringLiteral("این بخش در دسترس شما نیست"));
    }

    void datesFollowClockAndPeriod_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QDate>("fromDay");
        // The start is today minus the number of days: 21 March less 7 is 14 March.
        QTest::newRow("7") << 7 << "2025-03-14" << QDate(2025, 3, 14);
        QTest::newRow("30") << 30 << "2025-02-19" << QDate(2025, 2, 19);
        // 90 days back from 21 March 2025 passes January and ends on 21 December 2024.
        QTest::newRow("90 crosses the year") << 90 << "2024-12-21" << QDate(2024, 12, 21);
    }
    void datesFollowClockAndPeriod() {
        QFETCH(int, days);
        QFETCH(QString, from);
        QFETCH(QDate, fromDay);
        Page page;
        page.scaffold->selectDaysRange(days);
        QCOMPARE(page.scaffold->selection().dateFrom, from);
        QCOMPARE(page.scaffold->selection().dateTo, QStringLiteral("2025-03-21"));
        // The end of the range can be a fixed text because 21 March 2025 is the first day of
        // Farvardin; the start goes through the formatter as it differs per row.
        const QString range = AppDateFormatter::formatJalaliMonthDay(QVariant::fromValue(fromDay)) +
                              QStringLiteral(" تا ") + QStringLiteral("۱ فروردین");
        QCOMPARE(page.scaffold->rangeText(), range);
        settle();
        QCOMPARE(page.scaffold->findChild<QLabel *>(QStringLiteral("analytics_range_text"))->text(), range);

        // After midnight the next build moves "today" on.
        page.clock.setNow(kToday.addDays(1));
        page.ctx.offline = true;
        page.ctx.notify();
        QCOMPARE(page.built.last().dateTo, QStringLiteral("2025-03-22"));
        QCOMPARE(page.built.last().dateFrom, AnalyticsFilterSelection::formatDay(fromDay.addDays(1)));
        QVERIFY(page.built.last().isOffline);
    }

    void refreshAwaitsTaskWithLastSelection() {
        Page page(branchList(2));
        page.scaffold->selectDaysRange(90);
        *page.holdRefresh = true;
        // The hold flag is already set, so the task stays open and the state during a refresh can
        // be checked.
        auto run = startVoid(page.scaffold->refresh());
        QVERIFY(page.scaffold->refreshIndicator()->isRefreshing());
        QCOMPARE(page.refreshed.size(), 1);
        // The task gets the selection as it is now, with 90 days, not the one the page opened
        // with.
        QCOMPARE(page.refreshed.first(), page.scaffold->selection());
        // A second pull while one runs starts nothing.
        auto again = startVoid(page.scaffold->refresh());
        // The second call ends while the first is still held, so it does not wait for it.
        QTRY_VERIFY(*again);
        QCOMPARE(page.refreshed.size(), 1);
        // Long enough for several 5 ms polls, which shows the first refresh is really waiting for
        // the flag.
        QTest::qWait(30);
        QVERIFY(!*run);
        *page.holdRefresh = false;
        QTRY_VERIFY(*run);
        QVERIFY(!page.scaffold->refreshIndicator()->isRefreshing());
    }

    void wheelPastTopRefreshes() {
        Page page;
        auto *indicator = page.scaffold->refreshIndicator();
        auto *viewport = page.scaffold->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport"));
        QVERIFY(viewport);
        for (int i = 0; i < 2; ++i) {
            // One upward wheel notch of 120, sent straight to the viewport while the content is
            // already at its top. Two of them must lead to a single refresh.
            QWheelEvent e(QPointF(20, 200), viewport->mapToGlobal(QPointF(20, 200)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
        }
        QTRY_COMPARE(page.refreshed.size(), 1);
        QTRY_VERIFY(!indicator->isRefreshing());
    }
};

// Needs the full QApplication, as the tests show real widgets and click on them.
QTEST_MAIN(TestAnalyticsPageScaffold)
#include "tst_analytics_page_scaffold.moc"
